#pragma once
// TFrmEmiCupom: the sale screen. A sale is opened, filled, closed and cancelled here, and the
// terminal's side operations start here. Codes typed or scanned go into a queue that a timer
// drains one code per tick, so a scanner never waits for a slow registration.

#include "core/uFrmPadrao.h"
#include "platform/sys/DateTime.h"

#include <QList>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTimer;
class TClientDataSet;
struct TEstadoFechamento;
enum class TFscECFEstado;

extern bool gListaPedidos; // the current closing is a one-off plain order list

class TFrmEmiCupom : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmEmiCupom(QWidget* parent = nullptr);
    ~TFrmEmiCupom() override;

    // ---- Controls
    QLabel *Image1, *PnInforma, *PnProduto, *EdtPreco, *EdtQuant, *EdtTotalItem, *EdtTotalCupom, *ImgProduto, *LbTroco,
        *LbDescontoItem, *LbDav;
    QLineEdit* EdtProduto;
    QPlainTextEdit *Memo, *MemoXML;
    QList<QLabel*> LabelsTeclas; // the clickable key labels, in screen order
    QStatusBar* StatusBar1;
    QList<QLabel*> Panels; // the six panels of StatusBar1
    QTimer* TimerItens;
    TClientDataSet* CdsListaProd;
    QMenu* PopupMenu1;

    // ---- Actions and menu entries
    QAction *ActIncluirCupom, *ActIncluirItem, *ActConsultaProd, *ActFechamentoCupom, *ActCancelarCupom,
        *ActCancelarItem, *ActAcionarGaveta, *ActFecharMesa, *ActImprimirDAV, *ActTEFAdm, *ActEncerrar,
        *ActLePesoBalanca, *ActAbastecimento, *ActMenuFiscal, *ActEmitirCupomVidaLink, *ActPrevenda, *ActVendaTEF;
    QAction *MnuFecharMesa, *MnuImprimirDAV, *MnuAbastecimento, *MnuMenuFiscal, *ConsultarPreco1, *AtivarDesconto1,
        *NotaManual1, *RecargaPrePago1, *ListaPedidos1;
    QMenu* MnuOpcoesNFCe;

    // ---- State
    QString aux2;
    QString sNotaManual;
    QString sNotaEletronica;
    bool sDAV = false;
    bool sMesa = false;
    // Set by Ctrl+Alt+D: the next item asks its discount or surcharge (LbDescontoItem shows it).
    bool xAtivaDesconto = false;
    bool xFechamento = false;
    double pPesoBalanca = 0;
    double xValDesc = 0;
    double xValAcres = 0;
    bool xPercentual = false;
    bool JaHouveErroFechamento = false;
    // The SAT's clock was found far from this computer's and the cashier told so: once per screen.
    bool xRelogioSATAvisado = false;
    int PausaFilaMs = 500; // the pause after each registration that paces the queue
    // The fiscal-printer finishing's pauses: each payment's progress text, and before a retry.
    int PausaRegistroECFMs = 1000;
    int PausaNovaTentativaECFMs = 3000;

    // ---- Set-up, close and locks
    void FormShow();
    // True when the screen may close (the open order answered for).
    bool FormCloseQuery();
    void FormClose();
    void HabilitaAcoes(bool pAtivo);
    bool Bloqueado(); // the lock message when sControleECFAtivo is set
    void AvisaContingenciaPendente();
    void DesconfirmaPagamentos();

    // ---- Handlers
    void ActIncluirCupomExecute();
    bool IdentificaCliente();
    void ActIncluirItemExecute();
    void ActConsultaProdExecute();
    // The product chosen in the search: its bar code after whatever the field holds, queued.
    void ProdutoEscolhido(int pIDProduto);
    void ActFechamentoCupomExecute();
    void ActCancelarCupomExecute();
    void ActCancelarItemExecute();
    void ActAcionarGavetaExecute();
    void ActFecharMesaExecute();
    void ActImprimirDAVExecute();
    // The items of the loaded table or pre-sale order shown (and, on the fiscal printer,
    // registered); pDAV: each item saved again and its product found by bar code. False when the
    // printer refused one and the document was cancelled (uFrmEmiCupom_Mesas.cpp).
    bool CarregaItensMesaDAV(bool pDAV);
    void ActTEFAdmExecute();
    // The empty sale after the administrative function (checkout/uFrmEmiCupom_TEF.cpp).
    void LimpaVendaTEF();
    void ActEncerrarExecute();
    void ActLePesoBalancaExecute();
    void ActAbastecimentoExecute();
    void ActMenuFiscalExecute();
    void ActEmitirCupomVidaLinkExecute();
    void ActPrevendaExecute();
    void ConsultarPreco1Click();
    void AtivarDesconto1Click();
    // Arms or clears the discount of the next item, and its sign on the screen.
    void MarcaDescontoItem(bool pAtiva);
    void NotaManual1Click();
    void RecargaPrePago1Click();
    void ListaPedidos1Click();
    void EdtProdutoEnter();
    void EdtProdutoExit();
    void TimerItensTimer();
    // Appends a code to the queue (automatico: built by the fuel screen).
    void EnfileiraCodigo(const QString& pCodigo, bool pAutomatico);

    // ---- Receipt view and totals
    void ImprimeItemTela();
    // pTotalCupom: the order's total of items when the caller has just read it.
    void AtualizaTotaisTela(bool pZerar, std::optional<double> pTotalCupom = std::nullopt);
    void CarregaPedidoTela(int pID);
    static QString RetornaLetraTributo(int pTributacao, double pAliquota);

    // Esc: the question, then the close.
    void reject() override;

    // ---- Cancelling documents and items (uFrmEmiCupom_Cancelamento.cpp)
    // pSemConfirmacao skips the question (the callers that undo a receipt of their own).
    // pEstoqueMovido false: the order was marked confirmed without its stock ever moving (a table
    // on the house), so the cancellation returns none.
    void CancelarDocumentoECF(bool pSemConfirmacao, int pIDUsuario, bool pEstoqueMovido = true);
    void CancelarNFCe(int pIDUsuario);
    // pSemConfirmacao skips the question (the closing's cancellation of a CF-e whose card was undone).
    void CancelarVendaSAT(int pIDUsuario, bool pSemConfirmacao = false);
    // The order, items and payments emptied, the receipt view and labels back to a free till.
    void LimpaTelaVenda();
    // After a cancellation: note numbers cleared and the next-sale helpers.
    void AposCancelamento();
    // The open order abandoned by that user: cancelled, nothing sent to any device.
    void CancelaPedidoAberto(int pIDUsuario);
    // Why the open order must not be cancelled without the device: it holds its document's key,
    // or the device answers its session as a sale issued, or cannot tell. Empty when it may be.
    QString MotivoPedidoEmitido();
    // The tax-burden shares of the current item (items dataset) from the current NCM rates.
    void CargaTributariaItem(double& pFederal, double& pEstadual, double& pMunicipal);

    // ---- Document utilities of the NFC-e / CF-e submenu (uFrmEmiCupom_Documentos.cpp)
    QAction *InutilizarNumeracao1, *VerificarStatusServico1, *GerarArquivoPDF1, *ReenviarPendentes1,
        *EmitirContingencia1;
    void InutilizarNumeracao1Click();
    void VerificarStatusServico1Click();
    void GerarArquivoPDF1Click();
    void ReenviarPendentes1Click();
    void EmitirContingencia1Click();

    // A closing's wait text in the progress label, painted at once; the screen keeps painting.
    void ProgressoFechamento(const QString& texto);

    // The screen's menu at that point of the screen (once, however many requests ask for it).
    void AbreMenuTela(const QPoint& Onde);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- The closing's phases, in their order (uFrmEmiCupom_Fechamento.cpp)
    class TBloqueioEntrada; // input to this screen dropped while a document is issued
    // False, after the operator's message, when the order cannot be closed yet.
    bool FechamentoPermitido();
    // The fiscal printer holds an open coupon and answers; false after the warning.
    bool ECFProntoParaFechamento();
    // The payments window (skipped for an issued order); false when the operator gave up.
    bool ConfirmaPagamentosFechamento(bool pJaEmitido, TEstadoFechamento& pEstado);
    // Card and cheque rows: slip data typed, linked cards through TEF; false when the operator
    // gave up, with the screen given back.
    bool ProcessaCartoesFechamento(int pID, int pTipoTef, bool pJaEmitido, TEstadoFechamento& pEstado);
    // The document of that kind; its outcome in pEstado.Sucesso.
    void EmiteDocumentoFechamento(int pTipoDoc, int pID, TEstadoFechamento& pEstado, TBloqueioEntrada& pBloqueio);
    // A CF-e moment (the SAT's clock) more than an hour from this computer's is told to the
    // cashier, once per screen.
    void AvisaRelogioSAT(TDateTime pMomentoCFe);
    // The after-emission steps of a successful document, or the failure's message.
    void ConcluiEmissaoFechamento(
        int pTipoDoc, int pID, bool pJaConcluido, TEstadoFechamento& pEstado, TBloqueioEntrada& pBloqueio);
    // The issued CF-e or NFC-e of order pID cancelled after its card transactions were undone,
    // the operator told why.
    void CancelaDocumentoCartaoDesfeito(int pTipoDoc, int pID);
    // The screen back to a free register and the next sale's helpers.
    void LiberaCaixaFechamento(int pTipoDoc, TBloqueioEntrada& pBloqueio);
    // The fiscal-printer coupon's finishing (uFrmEmiCupom_FechamentoECF.cpp): its outcome in
    // pEstado.Sucesso, or pEstado.Abandonado when the operator gave up; pBloqueia blocks (true)
    // or frees the input.
    void EmiteCupomECF(TEstadoFechamento& pEstado, const std::function<void(bool)>& pBloqueia);
    QString NomeFormaECF(int pTipoDocumento) const; // the terminal's printer payment name
    TFscECFEstado EstadoECFSemFalha() const; // estDesconhecido when the printer does not answer
    // This terminal's order of that coupon on this printer, neither confirmed nor cancelled; 0
    // when none. A COO alone repeats across terminals and printers.
    int PedidoPendenteECF(int pCOO);
    // On show with the printer free: a coupon it closed or cancelled whose order was left open
    // by a stop is answered for (the sale finished, or the order cancelled).
    void RecuperaCupomECFLivre();
    // On show with a coupon open: the order's items the printer never registered are removed.
    void DescartaItensForaDoCupom();

    void MensagemProd(const QString& texto);
    QString FormatoDec() const;
    int DecimaisTela() const;
    bool FMostrou = false;
    bool FFechando = false;
};
