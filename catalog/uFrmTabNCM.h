#pragma once
// TFrmTabNCM: picks an NCM code of the local table by part of its description.

#include "catalog/uListaPropria.h"
#include "core/uFrmPadrao.h"

class QLineEdit;
class TClientDataSet;
class TDBGrid;

class TFrmTabNCM : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmTabNCM(QWidget* parent = nullptr);
    ~TFrmTabNCM() override;

    QString sCodigo;
    int sExcecao = 0;

    QLineEdit* EdtDescricao;
    TDBGrid* GridNCM;
    TClientDataSet* CdsNCM;

    // Leaving the description box: the codes whose description holds the text.
    void EdtDescricaoExit();
    // Enter or a double click on a row.
    void GridNCMEscolhe();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TListaPropria FListaPropria;
};
