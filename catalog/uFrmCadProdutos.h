#pragma once
// TFrmCadProdutos: the record window of one product, on the product module's CdsProdutos: codes,
// prices and their composition, taxes with the per-state rates, flags, colour and size, stock of
// the current company. The product list creates one for each use.

#include "core/uFrmCadPadrao.h"

#include <QVariant>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDBGrid;
class TDBLookupComboBinder;

class TFrmCadProdutos : public TFrmCadPadrao {
    Q_OBJECT
public:
    explicit TFrmCadProdutos(QWidget* parent = nullptr);
    ~TFrmCadProdutos() override;

    int sIDProduto = 0;
    bool sCadNFe = false;
    QString xDESCRICAO, xREFERENCIA, xEAN13, xUNIDADE, xCODIGO_NCM, xCODIGO_CEST, xCST_INTERNO, xCFOP_INTERNO,
        xUF_Fornec;
    double xALIQUOTA_ICMS = 0, xALIQUOTA_IPI = 0, xPRECO_COMPRA = 0, xREDUCAO_BASE = 0, xMVA = 0, xALIQUOTA_PIS = 0,
           xALIQUOTA_COFINS = 0, xQuantCompra = 0;

    QTabWidget* PageControl;
    QLineEdit *EdtID, *EdtDescricao, *EdtReferencia, *EdtEAN13, *EdtEmbalagem, *EdtCodNCM, *EdtExcecao, *EdtAliqICMS,
        *EdtAliqIPI, *EdtAliqPis, *EdtAliqCofins, *EdtMVA, *EdtRedBase, *EdtIndiceA, *EdtCFOP, *EdtPrecoCompra,
        *EdtMargem, *EdtPrecoVenda, *EdtDescMax, *EdtComissao, *EdtEstoque, *EdtFrete, *EdtCustoOper, *EdtOutrasDesp,
        *EdtAliqSimples, *EdtProdPrincipal, *EdtVidaUtil, *EdtMetragem;
    QComboBox *CbxGrupo, *CbxSubGrupo, *CbxUnidade, *CbxCest, *CbxCSTPis, *CbxCSTCofins, *CbxTipoProd, *CbxTributacao,
        *CbxCST, *CbxCSOSN, *CbxCor, *CbxTamanho;
    QCheckBox *ChkAtivo, *ChkFracionado, *ChkEditaDesc, *ChkCombustivel, *ChkBensConsumo, *ChkProdComponente,
        *ChkControlarEstoque, *ChkPesavel, *ChkGranel, *ChkItemCompor, *ChkIPPT, *ChkIAT;
    QGroupBox *GrpComissao, *GrpAtivoPermanente;
    QPlainTextEdit* MemFinalidade;
    TDBGrid* GridComissao;
    QLabel* ImgProduto;
    QPushButton *BtnCalcular, *BtnComposicao, *BtnFornecedores, *BtnGrupo, *BtnIsentar, *BtnImagem, *BtnCor,
        *BtnTamanho, *BtnConfirmar, *BtnCancelar;
    // "Aliquotas para NFe e NFCe"
    TDBGrid* GridAliquotas;
    QGroupBox* PnlAliquota;
    QComboBox *CbxAliqUF, *CbxAliqCFOP;
    QLineEdit *EdtAliqCST, *EdtAliqAliquota, *EdtAliqReducao, *EdtAliqCSOSN;
    QPushButton *BtnAliqConfirmar, *BtnAliqCancelar;

    void ActIncluirExecute() override;
    void ActConfirmarExecute() override;
    void ActCancelarExecute() override;
    // F6: another product through the list.
    void ActPesquisarExecute() override;
    // "Composição" and "F8 - Fornecedores".
    void Composicao();
    void Fornecedores();

    // The units of Unid.txt beside the program, written with the default ones when missing.
    static QStringList CarregaUnidades();
    // TRIBUTACAO for the in-state CST (its characters 2 and 3); -1 leaves it as it is.
    static int TributacaoDoCST(const QString& CST);

    // "Calcular Valores": the sale price into its box, three decimals.
    void CalcularValores();
    // Leaving the boxes; False when they warned and took the focus back.
    bool EdtEAN13Exit();
    bool EdtCodNCMExit();
    // "Isentar Trib/Aliq Simples": the defaults of tributos.ini.
    void IsentarTributos();
    // Ctrl+Alt+G and Ctrl+Alt+K.
    void AcertarEstoqueManual();
    void GerarDadosEstoque();
    // The per-state rates panel.
    void InserirAliquota();
    void EditarAliquota();
    void ConfirmarAliquota();
    void CancelarAliquota();
    void DeletarAliquota();
    // The fixed-asset group follows "Bens de Consumo".
    void AtualizaAtivoPermanente();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void MostraImagem();
    void HabilitaPainelAliquota(bool Habilitar);
    // The product row holds a change not saved: an edited product differs from the row as read, a
    // new one from the defaults it started with. Pending editor text counts.
    bool ProdutoAlterado();
    // The new product's values as the window started it, before anything was typed.
    void GuardaNovoProduto();
    QList<TDBLookupComboBinder*> FListas;
    QVariantList FNovoProduto;
};
