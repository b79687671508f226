#pragma once
// TFrmRegistraDescAcres: one discount or one surcharge for the next sale item, as an amount or a
// percentage.

#include "core/uFrmPadrao.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;

class TFrmRegistraDescAcres : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmRegistraDescAcres(QWidget* parent = nullptr);

    QGroupBox *RadioAplicar, *RadioTipo, *GrpValor;
    QButtonGroup *GrupoAplicar, *GrupoTipo; // item indexes as the radio groups': 0 first
    QLineEdit* EdtValor;
    QPushButton *BtnConfirmar, *BtnCancelar;

    double xValDesc = 0;
    double xValAcres = 0;
    bool xPercentual = false;

    void RadioTipoClick();
    // False (after its message) when the value is negative or no number.
    bool EdtValorExit();
    void BtnConfirmarClick();
    void BtnCancelarClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
