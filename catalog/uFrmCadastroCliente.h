#pragma once
// TFrmCadastroCliente: the record window of one contact, on the people module's CdsContatos.
// Opened by the customer list, which hands it the address chooser and the additional-contacts
// window it creates beside it.

#include "core/uFrmCadPadrao.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QCheckBox;
class TFrmSelEndereco;
class TFrmContatosADC;

class TFrmCadastroCliente : public TFrmCadPadrao {
    Q_OBJECT
public:
    explicit TFrmCadastroCliente(QWidget* parent = nullptr);

    int sIDCliente = 0;
    bool sCadNFe = false;
    QString xNOME, xENDERECO, xNUM_END, xBAIRRO_END, xCIDADE_END, xCEP_END, xTELEFONE, xCNPJ_CPF, xINSC_RG,
        xCOMPLEMENTO, xUF_END, xCODCIDADE;

    TFrmSelEndereco* FrmSelEndereco = nullptr;
    TFrmContatosADC* FrmContatosADC = nullptr;

    QTabWidget* PageControl;
    QLineEdit *EdtID, *EdtNome, *EdtCep, *EdtEndereco, *EdtNumero, *EdtComplemento, *EdtBairro, *EdtCidade,
        *EdtCodCidade, *EdtTelefone, *EdtTelefax, *EdtCelular, *EdtCNPJ, *EdtInscRG, *EdtDataCad;
    QComboBox *CbxUF, *CbxTipoContato;
    QCheckBox* ChkAtivo;
    QLineEdit *EdtCepEnt, *EdtEndEnt, *EdtNumEnt, *EdtBairroEnt, *EdtCidadeEnt, *EdtComplEnt;
    QComboBox* CbxUFEnt;
    QLineEdit *EdtLocalTrab, *EdtEndTrab, *EdtTelTrab, *EdtPai, *EdtMae, *EdtDataNasc, *EdtLimite, *EdtContato,
        *EdtEmail, *EdtSite;
    QPlainTextEdit* MemObservacoes;
    QPushButton *BtnBuscaEnd, *BtnContatosADC, *BtnConfirmar, *BtnCancelar;

    void ActConfirmarExecute() override;
    void ActCancelarExecute() override;

    // Leaving the boxes; each returns False when it warned.
    bool EdtCNPJExit();
    bool EdtCepExit(bool Entrega);
    bool EdtCodCidadeExit();
    // Ctrl+K.
    void BuscaEndereco();
    // Ctrl+F2.
    void ContatosAdicionais();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    // The main address's municipality code, from its city and state.
    void CodigoDoMunicipio();
};
