#pragma once
// TFrmRecargaPre: prepaid phone top-ups sold through the TEF manager, one complete transaction per
// confirmation; the window stays open for the next until Cancelar. While it is open the TEF
// progress texts show in its PnInforma; closing gives the progress label back.

#include "core/uFrmPadrao.h"

#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmRecargaPre : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmRecargaPre(QWidget* parent = nullptr);
    ~TFrmRecargaPre() override;

    QLineEdit* EdtDDD1;
    QLineEdit* EdtCelular1;
    QLineEdit* EdtDDD2;
    QLineEdit* EdtCelular2;
    QLineEdit* EdtCEP;
    QLabel* PnInforma;
    QAction* ActConfirmar;
    QAction* ActCancelar;
    QPushButton* BtnConfirmar;
    QPushButton* BtnCancelar;

    void FormShow();
    void ActConfirmarExecute();
    void ActCancelarExecute();

    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DevolvePainel();
    void ProntoParaNova();
    QPointer<QLabel> FPainelAnterior;
    bool FPainelTomado = false;
};
