#pragma once
// TFrmFecharCupom: the payments of the open order. Every payment added or removed is saved at once,
// so a closing abandoned later finds them again. TFrmValorFormaPag asks the amount of one payment;
// TFrmDadosPOS takes the data of a card paid on a stand-alone terminal.

#include "core/uFrmPadrao.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TClientDataSet;
class TDBGrid;

class TFrmValorFormaPag : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmValorFormaPag(QWidget* parent = nullptr);

    QLineEdit* EdtValor;
    QPushButton *BtnConfirmar, *BtnCancelar;
    bool sOK = false;
    double sValor = 0;

    // The amount offered when the window opens, focused and selected.
    void SetValor(double pValor);
    void BtnConfirmarClick();
};

class TFrmDadosPOS : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmDadosPOS(QWidget* parent = nullptr);

    QComboBox *CbxTipoOperacao, *CbxBandeiras;
    QLineEdit* EdtNSU;
    QPushButton* BtnOK;
    bool sOK = false;

    void FormShow();
    void BtnOKClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TFrmFecharCupom : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmFecharCupom(QWidget* parent = nullptr);
    ~TFrmFecharCupom() override;

    // ---- Controls
    QLineEdit *EdtValorProdutos, *EdtDesconto, *EdtAcrescimo, *EdtValorTotal, *EdtValorPago, *EdtRestante, *EdtTroco;
    QComboBox* CbxPrazo; // "Prazo de Pagamento": the payment means, positions CdsFormaPag
    QLabel* LblTeclaPrazo; // its key, beside it
    TDBGrid* GridPagamentos;
    QPushButton *BtnDinheiro, *BtnCheque, *BtnCartao, *BtnPromissoria, *BtnCarne, *BtnBoleto, *BtnOutras, *BtnConfirmar,
        *BtnCancelar;
    QAction *ActDinheiro, *ActCheque, *ActCartao, *ActPromissoria, *ActCarne, *ActBoleto, *ActOutras, *ActConfirmar,
        *ActCancelar, *ActExcluir;
    QAction* ActPrazo; // F8: the keys to "Prazo de Pagamento"
    TClientDataSet* CdsTotalPago; // one row: TATALPAGO and RESTANTE

    // ---- State
    int sFormaPag = 0;
    QString sVincular = QStringLiteral("N");
    bool sOK = false;
    double sTroco = 0;
    double sValorPago = 0;

    // ---- Handlers
    void FormShow();
    void EdtDescontoExit();
    void EdtAcrescimoExit();
    void ActDinheiroExecute();
    void ActChequeExecute();
    void ActCartaoExecute();
    void ActPromissoriaExecute();
    void ActCarneExecute();
    void ActBoletoExecute();
    void ActOutrasExecute();
    // Adds a payment of kind sFormaPag.
    void ActIncluirExecute();
    void ActConfirmarExecute();
    void ActCancelarExecute();
    void ActExcluirExecute();
    void CbxPrazoChange();

    // The description a payment row of that kind gets.
    static QString DescricaoFormaPag(int pTipo);

    void reject() override; // Esc: as F11

protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;

private:
    int IDPedido() const;
    double Pago() const;
    // TATALPAGO := paid; RESTANTE := cut total - cut paid, 0 when negative; the fields shown again.
    void AtualizaTotais();
    void Mostra();
    bool ValorCampo(QLineEdit* campo, double& valor) const;
    // The discount (desconto) or the surcharge typed in campo, checked and applied to the order.
    void AplicaAjuste(QLineEdit* campo, bool desconto);
    void CreditoExecute(int pTipo);
    bool FMostrou = false;
    bool FFechando = false;
};
