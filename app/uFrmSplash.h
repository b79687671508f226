#pragma once
// TFrmSplash: the window shown while the program starts: one picture filling it, the shop's own
// picture when the program's folder has one.

#include "core/uFrmPadrao.h"

class QLabel;

class TFrmSplash : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget* parent = nullptr);

    QLabel* Image1;

    // Loads imagens/OdvinJPG.jpg when the program's folder has it; otherwise the default stays.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};
