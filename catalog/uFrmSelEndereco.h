#pragma once
// TFrmSelEndereco: picks one of the cached addresses of a postal code (the people module's
// CdsEndereco, opened by the caller). Any key in the grid closes it; Enter chooses.

#include "core/uFrmPadrao.h"

class TDBGrid;

class TFrmSelEndereco : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmSelEndereco(QWidget* parent = nullptr);
    ~TFrmSelEndereco() override;

    bool sOK = false;
    TDBGrid* GridEndereco;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
