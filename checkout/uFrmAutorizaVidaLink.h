#pragma once
// TFrmAutorizaVidaLink: looks a VidaLink authorisation up (Consultar), lists the medicines it
// covers, and builds the benefit order from it (Confirmar). sIDPedido holds the order's id; 0
// when none was built.

#include "core/uFrmPadrao.h"

class QAction;
class QLineEdit;
class QPushButton;
class QTextEdit;

class TFrmAutorizaVidaLink : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmAutorizaVidaLink(QWidget* parent = nullptr);

    QLineEdit* EdtAutorizacao;
    QPushButton* BtnLocalizar;
    QTextEdit* RichEdit1;
    QPushButton* BtnConfirma;
    QPushButton* BtnCancelar;
    QAction* ActMenuFiscal;
    int sIDPedido = 0;

    void FormCreate();
    void FormShow();
    void BtnLocalizarClick();
    void BtnConfirmaClick();
    void BtnCancelarClick();
    void ActMenuFiscalExecute();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
