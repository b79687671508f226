#pragma once
// TFrmIdenticaCliente: names the customer of the sale about to open and leaves it in
// gClienteCupom. The Ctrl+Alt+M check shared by the sale screen's dialogs lives here too.

#include "core/uFrmPadrao.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// Ctrl+Alt+M: the Menu Fiscal window after the checks of TFuncoesPAF::AbreMenuFiscal.
// ApenasImpressoraLivre (the sale screen): nothing while a document is open on a fiscal printer
// that answers.
void VerificaMenuFiscalDialogo(bool ApenasImpressoraLivre = false);

class TFrmIdenticaCliente : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmIdenticaCliente(QWidget* parent = nullptr);

    int IDCLiente = 0;
    bool sOK = false;

    QLineEdit *EdtCliente, *EdtEndereco, *EdtNumero, *EdtComplemento, *EdtBairro, *EdtCidade, *EdtCep, *EdtCPF,
        *EdtIdentidade, *EdtPlaca, *EdtOdometro;
    QComboBox* ComboUF;
    QPushButton *BtnConfirmar, *BtnCancelar, *BtnSelecionar;

    void CarregaClientePadrao();
    void BtnConfirmarClick(); // F2
    void BtnCancelarClick(); // F3
    void BtnSelecionarClick(); // F4
    // False (after the warning) when the CPF entry holds no valid document.
    bool EdtCPFExit();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
};
