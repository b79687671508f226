// The sale screen's cancellations: F5 abandons the open order or cancels the last document of the
// terminal's kind; F6 cancels one item of the open order.

#include "catalog/uDmProdutos.h"
#include "checkout/uCancelamentoVenda.h"
#include "checkout/uFechamentoVenda.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmLiberacao.h"
#include "checkout/uFrmNFCeEmitida.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFrmMensageemProd.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "core/uMensagem.h"
#include "fiscal/nfce/uNFCeCancelamento.h"
#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/uSATConectado.h"
#include "fuel/uDmPosto.h"
#include "platform/comp/FscECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <cmath>
#include <utility>

namespace {

// The supervisor's release of the operation: the releasing user's id, 0 when refused.
int Liberacao(const QString& Operacao)
{
    TFrmLiberacao janela;
    janela.SetOperacao(Operacao);
    janela.exec();
    return janela.sOk ? janela.sIDUsuario : 0;
}

// Frees the busy lock on every way out.
struct TLiberaAcoes {
    TFrmEmiCupom* f;
    ~TLiberaAcoes() { f->HabilitaAcoes(true); }
};

// The order datasets of the screen end empty after a document cancellation, whatever happened.
struct TReabreVazios {
    ~TReabreVazios()
    {
        DmPelgrum->Dados_Pedido(0, 0);
        DmPelgrum->Dados_PedidoItens(0);
        DmPelgrum->Dados_PedidoFP(0, false);
    }
};

// F5 on an open order whose document was issued: refused, and the order stays on the screen for
// F4 to finish it. Cancelling the document belongs to the device's own cancellation.
bool RecusaPedidoEmitido(TFrmEmiCupom& tela)
{
    const QString motivo = tela.MotivoPedidoEmitido();
    if (motivo.isEmpty())
        return false;
    MessageDlg(motivo
            + QStringLiteral("\r\nO pedido não pode ser cancelado sem o documento fiscal: finalize-o com F4 e, se "
                             "preciso, cancele depois o documento emitido (F5 sem venda aberta)."),
        mtWarning, { mbOK });
    tela.EdtProduto->setFocus();
    return true;
}

// With the request committed the device may have cancelled the sale whatever the call reported:
// the opening and F5 both ask it under the request's session before anything else.
QString SATPodeTerCancelado(int pIDPedido, int pNumeroCFe)
{
    return QStringLiteral("\r\nO SAT pode ter cancelado a venda do pedido %1 (CF-e %2). Ele será consultado quando a "
                          "tela de venda abrir de novo ou no próximo F5, o que vier antes: o cancelamento que ele "
                          "tiver feito será gravado e avisado então, sem nada enviar de novo ao SAT.")
        .arg(pIDPedido)
        .arg(pNumeroCFe);
}

// A reason said as a sentence of its own, before the next one.
QString Frase(const QString& pTexto)
{
    const QString t = pTexto.trimmed();
    return t.isEmpty() || t.endsWith(QLatin1Char('.')) || t.endsWith(QLatin1Char('!')) || t.endsWith(QLatin1Char('?'))
        ? t
        : t + QLatin1Char('.');
}

QString NaoConsultouAntesDoCancelamento(const QString& pMotivo)
{
    return QStringLiteral("Não foi possível consultar o SAT antes do cancelamento: %1\r\nNada foi enviado ao SAT.")
        .arg(Frase(pMotivo));
}

// A session for the cancellation under which the device holds nothing: a request left under a
// session the device answers for with a sale could never be told from a cancellation not sent.
int SessaoLivreNoSAT(TFscSAT& pSat)
{
    for (int tentativa = 0; tentativa < 10; ++tentativa) {
        // Drawn by the component's rule, as every command's session is.
        const int n = pSat.GerarnumeroSessao();
        pSat.Resposta().Clear();
        pSat.ConsultarNumeroSessao(n);
        const int codigo = pSat.Resposta().codigoDeRetorno();
        if (codigo == 11003)
            return n;
        if (codigo / 1000 != 6 && codigo / 1000 != 7)
            throw Exception(NaoConsultouAntesDoCancelamento(pSat.Resposta().mensagemRetorno()));
    }
    throw Exception(QStringLiteral("Não foi possível sortear um número de sessão livre no SAT para o cancelamento."));
}

// The next session the component draws is that one, a number the rule already gave.
class TSessaoSATForcada {
public:
    TSessaoSATForcada(TFscSAT& pSat, int pSessao)
        : FSat(pSat)
        , FRegra(pSat.OnGetNumeroSessao)
    {
        pSat.OnGetNumeroSessao = [regra = FRegra, forcada = pSessao](int& n) mutable {
            // The rule drew and kept it, and the device holds nothing under it.
            if (forcada > 0) {
                n = std::exchange(forcada, 0);
                return;
            }
            if (regra)
                regra(n);
        };
    }
    ~TSessaoSATForcada() { FSat.OnGetNumeroSessao = FRegra; }
    TSessaoSATForcada(const TSessaoSATForcada&) = delete;
    TSessaoSATForcada& operator=(const TSessaoSATForcada&) = delete;

private:
    TFscSAT& FSat;
    TFscSATGetNumeroSessao FRegra;
};

// The sale's key that the cancellation CF-e of that key cancelled, as the books keep the device's
// answer (under the cancellation's key) or the component holds it; empty when neither knows that
// CF-e as a cancellation. Read by the keys' indexes only.
QString VendaCanceladaPor(const QString& pChave, TFscSAT& pSat)
{
    auto qry = Consulta(
        { "select x.arquivo_xml from nfe_xml x", "where x.chave_nfe = :pChave or x.chave_nfe = :pChaveCFe" });
    qry->ParamByName(QStringLiteral("pChave"))->SetAsString(pChave);
    qry->ParamByName(QStringLiteral("pChaveCFe"))->SetAsString(QStringLiteral("CFe") + pChave);
    qry->Open();
    if (!qry->Eof()) {
        static const QRegularExpression chCanc(QStringLiteral("chCanc=\"(?:CFe)?([0-9]{44})\""));
        const QRegularExpressionMatch m = chCanc.match(qry->Fields(0)->AsString());
        if (m.hasMatch())
            return m.captured(1);
    }
    if (SomenteNumeros(pSat.CFeCanc()->infCFe.ID) == pChave)
        return SomenteNumeros(pSat.CFeCanc()->infCFe.chCanc);
    return QString();
}

// The order whose sale the device's cancellation of that key cancelled, as the books recorded it
// (the cancellation's answer is kept under its key with the order's cancellation); 0 when they
// hold none.
int PedidoDoCancelamentoSAT(const QString& pChave, const QString& pVenda)
{
    const int id = pVenda.isEmpty() ? 0 : DmPelgrum->RetornaPedidoChaveSAT(pVenda);
    if (id <= 0)
        return 0;
    auto pedido = Consulta({ "select p.cancelado, p.chave_canc from pedido p", "where p.id = :pID" });
    pedido->ParamByName(QStringLiteral("pID"))->SetAsInteger(id);
    pedido->Open();
    return !pedido->Eof() && pedido->Fields(0)->AsString() == QLatin1String("S")
            && SomenteNumeros(pedido->Fields(1)->AsString()) == pChave
        ? id
        : 0;
}

// The question that names the sale the device will cancel, asked once the device has named its last
// CF-e and the books have found its order (current in the module). Another terminal's sale is said
// so: its money leaves this terminal's till.
QString PerguntaCancelamentoSAT(TDmPelgrum& dm, const QString& pChave, const dfeCFe::TCFe& pCFe)
{
    const int id = dm.CdsPedidosID->AsInteger();
    const QString caixa = dm.CdsPedidosCAIXA->AsString().trimmed();
    const QString deste = dm.PAFECF->gCaixa.trimmed();
    TDateTime momento = pCFe.ide.DataHora();
    if (momento.Value() == 0)
        momento = TDateTime(std::floor(dm.CdsPedidosDATA_PEDIDO->AsDateTime().Value())
            + std::fmod(dm.CdsPedidosHORA_PEDIDO->AsDateTime().Value(), 1.0));
    QString texto = QStringLiteral("Confirma o cancelamento da ultima venda?\r\n\r\nCF-e %1 do SAT de série %2 "
                                   "(chave %3)\r\nPedido %4%5, total R$ %6, emitido em %7.")
                        .arg(NumeroDaChave(pChave))
                        .arg(pChave.mid(22, 9), pChave)
                        .arg(id)
                        .arg(caixa.isEmpty() ? QString() : QStringLiteral(" do caixa ") + caixa,
                            FormatFloat(QStringLiteral("#,##0.00"), pCFe.Total.vCFe.ToDouble()),
                            FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), momento));
    if (!caixa.isEmpty() && caixa != deste)
        texto += QStringLiteral("\r\n\r\nAtenção: esta venda é do caixa %1 (pedido %2), não deste caixa %3; o SAT "
                                "ligado aqui é o que a emitiu. Se confirmar, o valor dela sai do caixa %3.")
                     .arg(caixa)
                     .arg(id)
                     .arg(deste);
    return texto;
}

// The question that names the note picked, as the CF-e's names its sale: its number and series, the
// order, its terminal, its total and when the authority stamped it (or the order's moment, for a
// note it has not stamped).
QString PerguntaCancelamentoNFCe(TDmPelgrum& dm)
{
    const QString chave = SomenteNumeros(dm.CdsPedidosCHAVE_NFE->AsString());
    const QString caixa = dm.CdsPedidosCAIXA->AsString().trimmed();
    const bool autorizada = dm.CdsPedidosDATA_AUTORIZA->AsDateTime().Value() != 0;
    const TDateTime momento = autorizada ? TDateTime(std::floor(dm.CdsPedidosDATA_AUTORIZA->AsDateTime().Value())
                                  + std::fmod(dm.CdsPedidosHORA_AUTORIZA->AsDateTime().Value(), 1.0))
                                         : TDateTime(std::floor(dm.CdsPedidosDATA_PEDIDO->AsDateTime().Value())
                                             + std::fmod(dm.CdsPedidosHORA_PEDIDO->AsDateTime().Value(), 1.0));
    return QStringLiteral("Confirma o cancelamento da NFCe Chave Nº: \r\n") + dm.CdsPedidosCHAVE_NFE->AsString()
        + QStringLiteral("\r\n\r\nNFC-e %1 da série %2\r\nPedido %3%4, total R$ %5, %6 em %7.")
              .arg(chave.mid(25, 9).toInt())
              .arg(chave.mid(22, 3).toInt())
              .arg(dm.CdsPedidosID->AsInteger())
              .arg(caixa.isEmpty() ? QString() : QStringLiteral(" do caixa ") + caixa,
                  FormatFloat(QStringLiteral("#,##0.00"), dm.CdsPedidosVALOR_TOTAL->AsFloat()),
                  autorizada ? QStringLiteral("autorizada") : QStringLiteral("emitida"),
                  FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), momento));
}

// The device's cancellation of its last sale, recorded whole on the order that holds the sale;
// pPergunta: the cashier confirms it once the sale is named.
void CancelaUltimaVendaSAT(TFscSAT& pSat, int pIDUsuario, bool pPergunta)
{
    TDmPelgrum* dm = DmPelgrum;
    // The device cancels the last CF-e it issued: its own status names it, whatever the component
    // holds, the order ids say (a pending order resent after a later sale) or a restart forgot.
    QString falha, ultima;
    if (!ConfirmaSATConectado(*dm, falha, &ultima))
        throw Exception(NaoConsultouAntesDoCancelamento(falha));
    if (ultima.isEmpty()) {
        MessageDlg(QStringLiteral("O SAT de série %1 não tem venda emitida a cancelar. Nada foi enviado ao SAT.")
                       .arg(dm->sSATSerie),
            mtWarning, { mbOK });
        return;
    }
    const int numero = NumeroDaChave(ultima);
    const int id = dm->RetornaPedidoChaveSAT(ultima);
    if (id <= 0) {
        const QString venda = VendaCanceladaPor(ultima, pSat);
        if (PedidoDoCancelamentoSAT(ultima, venda) > 0)
            MessageDlg(QStringLiteral("A última venda já esta cancelada."), mtWarning, { mbOK });
        else if (!venda.isEmpty()) {
            const int pedidoVenda = dm->RetornaPedidoChaveSAT(venda);
            MessageDlg(QStringLiteral("O último CF-e do SAT de série %1 é o CF-e %2 (chave %3), o cancelamento do CF-e "
                                      "%4 (chave %5%6), e nenhum pedido do banco de dados tem esse cancelamento "
                                      "gravado. Nada foi enviado ao SAT. Confira esse cancelamento no SAT.")
                           .arg(dm->sSATSerie)
                           .arg(numero)
                           .arg(ultima)
                           .arg(NumeroDaChave(venda))
                           .arg(venda,
                               pedidoVenda > 0 ? QStringLiteral(", pedido %1").arg(pedidoVenda)
                                               : QStringLiteral(", que nenhum pedido tem")),
                mtWarning, { mbOK });
        } else
            MessageDlg(QStringLiteral("O último CF-e do SAT de série %1 é o CF-e %2 (chave %3), e nenhum pedido do "
                                      "banco de dados tem esse CF-e, nem como venda nem como cancelamento: nada foi "
                                      "enviado ao SAT. Confira esse CF-e no SAT.")
                           .arg(dm->sSATSerie)
                           .arg(numero)
                           .arg(ultima),
                mtWarning, { mbOK });
        return;
    }
    if (!dm->Dados_Pedido(id, 0))
        throw Exception(QStringLiteral("Pedido %1 não encontrado. Nada foi enviado ao SAT.").arg(id));
    if (dm->CdsPedidosCANCELADO->AsString() != QStringLiteral("N")) {
        MessageDlg(QStringLiteral("A última venda já esta cancelada."), mtWarning, { mbOK });
        return;
    }
    // The sale as the device issued it: its answer stored with the order (or the component's, when
    // it holds that very CF-e).
    dfeCFe::TCFe alvo;
    if (!CFeSATGuardado(ultima, alvo)) {
        if (SomenteNumeros(pSat.CFe()->infCFe.ID) != ultima) {
            MessageDlg(QStringLiteral("O CF-e %1 da última venda do SAT (pedido %2, chave %3) não está guardado no "
                                      "banco de dados: o cancelamento não foi enviado ao SAT.")
                           .arg(numero)
                           .arg(id)
                           .arg(ultima),
                mtWarning, { mbOK });
            return;
        }
        alvo.Assign(*pSat.CFe());
    }
    if (const QString semCaixa = SemCaixaParaEstorno(id); !semCaixa.isEmpty()) {
        MessageDlg(semCaixa + QStringLiteral(" Nada foi enviado ao SAT."), mtWarning, { mbOK });
        return;
    }
    if (pPergunta && !PedeConfirmacao(PerguntaCancelamentoSAT(*dm, ultima, alvo)))
        return;
    // The session queries leave the CF-e they find in the component: the target goes in after.
    const int sessaoLivre = SessaoLivreNoSAT(pSat);
    pSat.CFe()->Assign(alvo);
    TSessaoSATForcada forcada(pSat, sessaoLivre);
    // The request and the session the device will answer under are on the committed order
    // before the device is called: a stop between its answer and the record below is settled
    // by a session query, never left a sale.
    int sessao = 0;
    bool solicitado = false;
    {
        TSessaoSATObservada observa(pSat, [&](int n) {
            GravaSolicitacaoCancelamento(id, pIDUsuario, n, dm->sSATSerie);
            solicitado = true;
            sessao = n;
        });
        pSat.Resposta().Clear();
        try {
            pSat.CancelarUltimaVenda();
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            ShowMessage(solicitado ? Frase(e.Message()) + SATPodeTerCancelado(id, numero) : e.Message());
            return;
        }
    }
    const TFscSATResposta& r = pSat.Resposta();
    const int codigo = r.codigoDeRetorno();
    if (codigo == 7000) {
        TCaixaDoCancelamento estorno;
        const int alvo = GravaRespostaCancelamentoSAT(pSat, id, pIDUsuario, sessao, {}, &estorno);
        try {
            pSat.ImprimirExtratoCancelamento();
        } catch (const Exception& e) {
            ShowMessage(e.Message());
        }
        if (alvo > 0)
            AvisaCaixaDoCancelamento(estorno, alvo);
        return;
    }
    // A refusal cancels nothing; any other answer leaves the request for the device to be asked.
    const bool recusa = codigo / 1000 == 7;
    if (recusa && solicitado)
        LimpaSolicitacaoCancelamento(id);
    const QString resposta = QStringLiteral("Messagem do retorno: ") + r.mensagemRetorno()
        + QStringLiteral("\r\nMensagem da seFaz: ") + r.mensagemSEFAZ();
    MessageDlg(recusa || !solicitado || r.mensagemSEFAZ().trimmed().isEmpty()
            ? resposta + (recusa || !solicitado ? QString() : SATPodeTerCancelado(id, numero))
            : Frase(resposta) + SATPodeTerCancelado(id, numero),
        mtWarning, { mbOK });
}

} // namespace

// ---- F5

void TFrmEmiCupom::ActCancelarCupomExecute()
{
    if (Bloqueado())
        return;
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    if (gTipoDocFiscal == cDocECF) {
        bool ligada = false;
        ComMensagemAguarde(QStringLiteral("Aguarde... Verificando estado da impressora!"),
            [&] { ligada = paf->VerificaImpressoraLigada(); });
        if (!ligada) {
            MessageDlg(QStringLiteral("A ECF esta desligada. Ligue-a antes de prosseguir!"), mtInformation, { mbOK });
            return;
        }
        QString mensagem;
        if (!paf->VerificacoesPAFECF(mensagem)) {
            MessageDlg(mensagem, mtWarning, { mbOK });
            paf->sControleECFAtivo = 2;
            throw EAbort();
        }
        if (DmFsc && DmFsc->FscECF1) {
            const TFscECFEstado estado = DmFsc->FscECF1->Estado();
            if ((estado == TFscECFEstado::estRelatorio || estado == TFscECFEstado::estNaoFiscal)
                && MessageDlg(QStringLiteral("Existe um gerencial aberto. Deseja fehcar agora?"), mtConfirmation,
                       { mbYes, mbNo })
                    == mrYes) {
                if (estado == TFscECFEstado::estRelatorio)
                    paf->FechaRelatorioGerencial(0);
                else
                    paf->FechaCupomNaoFiscalECF();
            }
        }
    }
    const int usuario = Liberacao(QStringLiteral("Cancelamento do documento fiscal"));
    if (usuario <= 0)
        return;
    switch (gTipoDocFiscal) {
    case cDocECF:
        CancelarDocumentoECF(false, usuario);
        break;
    case cDocNFCe:
        CancelarNFCe(usuario);
        break;
    case cDocSAT:
        CancelarVendaSAT(usuario);
        break;
    default:
        break;
    }
}

void TFrmEmiCupom::LimpaTelaVenda()
{
    TDmPelgrum* dm = DmPelgrum;
    dm->Dados_Pedido(0, 0);
    dm->Dados_PedidoItens(0);
    dm->Dados_PedidoFP(0, false);
    Memo->clear();
    AtualizaTotaisTela(false);
    PnInforma->setText(QStringLiteral("Caixa Livre"));
    PnProduto->clear();
    LbTroco->clear();
}

void TFrmEmiCupom::AposCancelamento()
{
    sNotaManual.clear();
    sNotaEletronica.clear();
    if (gTipoDocFiscal == cDocECF && DmPelgrum->sPostoAutomatico == QStringLiteral("S"))
        ActAbastecimentoExecute();
    else if (DmPelgrum->PAFECF->gTXTAutomatico)
        ActImprimirDAVExecute();
}

TSessaoSAT ConsultaSessaoSAT(int pSessao, QString& pFalha)
{
    TFscSAT* sat = DmFsc ? DmFsc->FscSAT1 : nullptr;
    if (!sat) {
        pFalha = QStringLiteral("O SAT não está configurado neste terminal.");
        return TSessaoSAT::Indefinida;
    }
    pFalha.clear();
    sat->Resposta().Clear();
    try {
        sat->ConsultarNumeroSessao(pSessao);
    } catch (const Exception& e) {
        pFalha = e.Message();
    } catch (const std::exception& e) {
        pFalha = QString::fromLocal8Bit(e.what());
    }
    if (pFalha.isEmpty())
        pFalha = sat->Resposta().mensagemRetorno();
    return SituacaoSessaoSAT(sat->Resposta().codigoDeRetorno());
}

QString TFrmEmiCupom::MotivoPedidoEmitido()
{
    TDmPelgrum* dm = DmPelgrum;
    const QString chave = dm->CdsPedidosCHAVE_NFE->AsString().trimmed();
    if (!chave.isEmpty())
        return QStringLiteral("O documento fiscal deste pedido já foi emitido (chave %1).").arg(chave);
    const int sessao = dm->CdsPedidosNUMEROSESSAO->AsInteger();
    if (sessao <= 0)
        return QString();
    // A session on the order means the device may have issued the sale before the answer was
    // stored: only the device can tell, and only by its own records whether the CF-e it holds
    // under the session is this order's (a session comes back after a thousand orders).
    QString falha;
    TEstadoFechamento estado;
    switch (RecuperaVendaSAT(dm->CdsPedidosID->AsInteger(), sessao, estado, falha)) {
    case TSessaoSAT::SemDocumento:
        if (!falha.isEmpty())
            MessageDlg(falha, mtInformation, { mbOK });
        return QString();
    case TSessaoSAT::Emitida:
        return QStringLiteral("O SAT já emitiu o CF-e deste pedido (sessão %1, chave %2).")
            .arg(sessao)
            .arg(estado.ChaveSAT);
    default:
        return QStringLiteral("Não foi possível consultar a sessão %1 no SAT: %2. O CF-e deste pedido pode ter "
                              "sido emitido.")
            .arg(sessao)
            .arg(falha);
    }
}

void TFrmEmiCupom::CancelaPedidoAberto(int pIDUsuario)
{
    TDmPelgrum* dm = DmPelgrum;
    const int id = dm->CdsPedidosID->AsInteger();
    // The order and its dispensings back to pending stand or fall together. A row another terminal
    // holds is waited for a bounded time; when the cancellation gives up, nothing of it stands and
    // the sale stays on show for the cashier to try again.
    try {
        ExecutaAcaoConcorrente(
            [&] {
                dm->CdsPedidos->Edit();
                dm->CdsPedidosIDUSUARIOCANC->SetAsInteger(pIDUsuario);
                dm->CdsPedidosCANCELADO->SetAsString(QStringLiteral("S"));
                if (!GravaRetornandoAbastecimentos(dm->CdsPedidos, dm->AbastecimentosDoPedido(id, 0)))
                    throw EAbort();
            },
            [&] { dm->Dados_Pedido(id, 0); });
    } catch (const Exception& e) {
        dm->Dados_Pedido(id, 0);
        if (!dynamic_cast<const EAbort*>(&e))
            ShowMessage(MensagemDesistencia(e));
        EdtProduto->setFocus();
        throw EAbort();
    }
    CdsListaProd->EmptyDataSet();
    LimpaTelaVenda();
    AposCancelamento();
}

void TFrmEmiCupom::CancelarDocumentoECF(bool pSemConfirmacao, int pIDUsuario, bool pEstoqueMovido)
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    const bool aberto = dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty();
    if (!aberto) {
        if (gTipoDocFiscal != cDocECF) {
            MessageDlg(
                QStringLiteral("Para cancelamento de documentos emitidos use a opção de NFCe!!!"), mtWarning, { mbOK });
            throw EAbort();
        }
        // A cancellation asked before whose answer never reached the order is settled first.
        const TSolicitacoesCancelamento antes = ResolveCancelamentosPendentes(cDocECF, true);
        if (antes.Gravadas > 0 || antes.Indefinidas > 0)
            throw EAbort();
        dm->Dados_Pedido(RetornaUltimoCOO(paf->gCaixa), 1);
        if (!dm->CdsPedidos->IsEmpty() && dm->CdsPedidosCANCELADO->AsString() == QStringLiteral("S")) {
            MessageDlg(QStringLiteral("Ultimo cupom já esta cancelado!!!"), mtWarning, { mbOK });
            throw EAbort();
        }
        if (!dm->CdsPedidos->IsEmpty())
            if (const QString semCaixa = SemCaixaParaEstorno(dm->CdsPedidosID->AsInteger()); !semCaixa.isEmpty()) {
                MessageDlg(semCaixa + QStringLiteral(" Nada foi enviado à impressora."), mtWarning, { mbOK });
                throw EAbort();
            }
    }
    if (!pSemConfirmacao && !PedeConfirmacao(QStringLiteral("Confirma o Cancelamento do documento?"))) {
        EdtProduto->setFocus();
        return;
    }
    CdsListaProd->EmptyDataSet();
    HabilitaAcoes(false);
    struct TFim {
        TFrmEmiCupom* f;
        ~TFim()
        {
            f->HabilitaAcoes(true);
            f->LimpaTelaVenda();
            f->sDAV = false;
            f->sMesa = false;
            DmPelgrum->PAFECF->AtualizaINI(false);
            const QString fundo = ProgramFolder() + QStringLiteral("/fundovenda.jpg");
            if (QFile::exists(fundo))
                f->ImgProduto->setPixmap(QPixmap(fundo));
            f->AposCancelamento();
            f->EdtProduto->setFocus();
        }
    } fim { this };
    const int id = dm->CdsPedidos->IsEmpty() ? 0 : dm->CdsPedidosID->AsInteger();
    const bool limpaNota = !sNotaManual.isEmpty() || !sNotaEletronica.isEmpty();
    if (gTipoDocFiscal == cDocECF) {
        // The request goes on the order before the printer is asked: a stop after its answer is
        // settled by what the printer shows, never left a sale.
        if (id > 0)
            GravaSolicitacaoCancelamento(id, pIDUsuario);
        if (!paf->CancelaCupomECF()) {
            // A printer that failed may still have done the work: its last document tells.
            const TSolicitacoesCancelamento depois
                = id > 0 ? ResolveCancelamentosPendentes(cDocECF, false, id) : TSolicitacoesCancelamento();
            if (depois.Gravadas > 0)
                return;
            if (depois.Indefinidas == 0)
                MessageDlg(QStringLiteral("Não foi possível cancelar o cupom!"), mtWarning, { mbOK });
            throw EAbort();
        }
    }
    // The printer cancelled a receipt that no order carries: nothing to write.
    if (id <= 0)
        return;
    try {
        AvisaCaixaDoCancelamento(GravaCancelamentoECF(id, pIDUsuario, pEstoqueMovido, limpaNota), id);
    } catch (const Exception& e) {
        AvisaCancelamentoNaoGravado(
            QStringLiteral("O cupom foi cancelado, mas o cancelamento não foi gravado no pedido %1").arg(id), e,
            gTipoDocFiscal == cDocECF);
    }
}

void TFrmEmiCupom::CancelarNFCe(int pIDUsuario)
{
    TDmPelgrum* dm = DmPelgrum;
    if (dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty() && RecusaPedidoEmitido(*this))
        return;
    // An open order whose cancellation gives up stays on the screen.
    if (dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty()) {
        CancelaPedidoAberto(pIDUsuario);
        return;
    }
    TReabreVazios reabre;
    // A cancellation asked before whose answer never reached the order is settled first.
    bool pendente = false;
    RunGuarded([&pendente] {
        const TSolicitacoesCancelamento antes = ResolveCancelamentosPendentes(cDocNFCe, true);
        pendente = antes.Gravadas > 0 || antes.Indefinidas > 0;
    });
    if (pendente) {
        LimpaTelaVenda();
        return;
    }
    int id = 0;
    {
        TFrmNFCeEmitida lista(this);
        lista.exec();
        id = lista.sIDPedido;
    }
    if (id <= 0 || !dm->Dados_Pedido(id, 0))
        return;
    if (const QString semCaixa = SemCaixaParaEstorno(id); !semCaixa.isEmpty()) {
        MessageDlg(semCaixa + QStringLiteral(" Nada foi enviado à SEFAZ."), mtWarning, { mbOK });
        return;
    }
    if (!PedeConfirmacao(PerguntaCancelamentoNFCe(*dm)))
        return;
    try {
        const int lote = FormatDateTime(QStringLiteral("nnss"), Now()).toInt();
        const QString justificativa = QStringLiteral("DESISTENCIA DO CLIENTE");
        PnInforma->setText(QStringLiteral("Cancelando a NFCe. Aguarde..."));
        nfcecancelamento::CancelaNFCePedido(*dm, id, pIDUsuario, justificativa, lote);
        LimpaTelaVenda();
        AposCancelamento();
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
}

void TFrmEmiCupom::CancelarVendaSAT(int pIDUsuario, bool pSemConfirmacao)
{
    TDmPelgrum* dm = DmPelgrum;
    if (dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty() && RecusaPedidoEmitido(*this))
        return;
    // An open order whose cancellation gives up stays on the screen.
    if (dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty()) {
        CancelaPedidoAberto(pIDUsuario);
        return;
    }
    TReabreVazios reabre;
    // The question comes once the device has named its last sale and the books have found it.
    PnInforma->setText(QStringLiteral("Cancelando a venda SAT. Aguarde..."));
    try {
        TFscSAT* sat = DmFsc ? DmFsc->FscSAT1 : nullptr;
        if (!sat)
            throw Exception(QStringLiteral("O SAT não está configurado neste terminal."));
        // A cancellation asked before whose answer never reached the order is settled first: the
        // device answers for it under its session, and cancels nothing twice.
        const TSolicitacoesCancelamento antes = ResolveCancelamentosPendentes(cDocSAT, true);
        if (antes.Gravadas == 0 && antes.Indefinidas == 0)
            CancelaUltimaVendaSAT(*sat, pIDUsuario, !pSemConfirmacao);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
    LimpaTelaVenda();
    gListaPedidos = false;
    AposCancelamento();
}

// ---- F6

void TFrmEmiCupom::CargaTributariaItem(double& pFederal, double& pEstadual, double& pMunicipal)
{
    TDmPelgrum* dm = DmPelgrum;
    TDmProdutos* prod = DmProdutos;
    const double base = ValorCobradoItem(dm->CdsPedidoItensQUANTIDADE->AsFloat(), dm->CdsPedidoItensVALOR->AsFloat(),
        dm->CdsPedidoItensDESCONTO->AsFloat(), dm->CdsPedidoItensACRESCIMO->AsFloat(), DecimaisTela())
                            .ToDouble();
    pFederal = pEstadual = pMunicipal = 0;
    if (prod && prod->CdsNCM->Active() && !prod->CdsNCM->IsEmpty()) {
        pFederal = prod->CdsNCM->FieldByName(QStringLiteral("ALIQ_NACIONAL"))->AsFloat() * base / 100;
        pEstadual = prod->CdsNCM->FieldByName(QStringLiteral("ALIQ_ESTADUAL"))->AsFloat() * base / 100;
        pMunicipal = prod->CdsNCM->FieldByName(QStringLiteral("ALIQ_MUNICIPAL"))->AsFloat() * base / 100;
    }
}

void TFrmEmiCupom::ActCancelarItemExecute()
{
    if (Bloqueado())
        return;
    TDmPelgrum* dm = DmPelgrum;
    if (!CdsListaProd->IsEmpty()) {
        MensagemProd(QStringLiteral("Aguarde o registro de todos os itens!"));
        EdtProduto->setFocus();
        throw EAbort();
    }
    if (Liberacao(QStringLiteral("Cancelamento de item")) <= 0)
        return;
    if (!dm->CdsPedidos->Active() || dm->CdsPedidos->IsEmpty()) {
        MessageDlg(QStringLiteral("Não há documento em aberto no ECF!"), mtWarning, { mbOK });
        throw EAbort();
    }
    QString numero;
    if (!InputQuery(QStringLiteral("Cancelar Item"), QStringLiteral("Numero do Item"), numero))
        return;
    bool ok = false;
    const int numItem = numero.trimmed().toInt(&ok);
    if (!ok) {
        MessageDlg(QStringLiteral("Numero do Item inválido!"), mtWarning, { mbOK });
        throw EAbort();
    }
    HabilitaAcoes(false);
    TLiberaAcoes libera { this };
    const QString item = ZerosEsquerda(QString::number(numItem), 3);
    const int idPedido = dm->CdsPedidosID->AsInteger();
    dm->Dados_PedidoItens(idPedido);
    const bool achou = dm->CdsPedidoItens->Locate(QStringLiteral("NUM_ITEM"), numItem);
    // Its burden left the order already: a second cancellation would take it again.
    if (achou && dm->CdsPedidoItensCANCELADO->AsString() == QStringLiteral("S")) {
        MessageDlg(QStringLiteral("O item ") + item + QStringLiteral(" já esta cancelado!"), mtWarning, { mbOK });
        throw EAbort();
    }
    if (gTipoDocFiscal == cDocECF && !dm->PAFECF->CancelarItemCupom(item)) {
        MessageDlg(QStringLiteral("Não foi possível cancelar o item!"), mtWarning, { mbOK });
        throw EAbort();
    }
    if (!achou)
        return;
    // The item, its dispensing back to pending and the order's burden stand or fall together. A
    // row another terminal holds is waited for a bounded time and the whole step runs again from
    // the rows as stored; when it gives up, nothing of it stands and the item stays on show.
    try {
        ExecutaAcaoConcorrente(
            [&] {
                if (!dm->CdsPedidoItens->Locate(QStringLiteral("NUM_ITEM"), numItem))
                    throw EAbort();
                dm->CdsPedidoItens->Edit();
                dm->CdsPedidoItensCANCELADO->SetAsString(QStringLiteral("S"));
                // Only this item's dispensing goes back to pending: the order's other ones stay sold.
                if (!GravaRetornandoAbastecimentos(dm->CdsPedidoItens, dm->AbastecimentosDoPedido(idPedido, numItem)))
                    throw EAbort();
                TDmProdutos* prod = DmProdutos;
                if (!prod || !prod->Dados_Produto(dm->CdsPedidoItensIDPRODUTO->AsInteger()))
                    return;
                prod->Dados_NCM(prod->CdsProdutosCODIGO_NCM->AsString(), prod->CdsProdutosEXCECAO_NCM->AsInteger());
                double fed = 0, est = 0, mun = 0;
                CargaTributariaItem(fed, est, mun);
                dm->CdsPedidos->Edit();
                // The same share the insertion added: the federal one on the fiscal printer, all
                // three on the electronic documents.
                dm->CdsPedidosVALOR_CARGA_TRIB->SetAsFloat(
                    dm->CdsPedidosVALOR_CARGA_TRIB->AsFloat() - (gTipoDocFiscal == cDocECF ? fed : fed + est + mun));
                dm->CdsPedidosVAL_CARGA_FED->SetAsFloat(dm->CdsPedidosVAL_CARGA_FED->AsFloat() - fed);
                dm->CdsPedidosVAL_CARGA_EST->SetAsFloat(dm->CdsPedidosVAL_CARGA_EST->AsFloat() - est);
                dm->CdsPedidosVAL_CARGA_MUN->SetAsFloat(dm->CdsPedidosVAL_CARGA_MUN->AsFloat() - mun);
                if (!GravaAlteracoes(dm->CdsPedidos))
                    throw EAbort();
            },
            [&] {
                dm->Dados_Pedido(idPedido, 0);
                dm->Dados_PedidoItens(idPedido);
            });
    } catch (const Exception& e) {
        dm->Dados_Pedido(idPedido, 0);
        dm->Dados_PedidoItens(idPedido);
        if (!dynamic_cast<const EAbort*>(&e))
            ShowMessage(MensagemDesistencia(e));
        EdtProduto->setFocus();
        throw EAbort();
    }
    Memo->appendPlainText(QStringLiteral("Item cancelado: ") + item);
    AtualizaTotaisTela(false);
    dm->PAFECF->AtualizaINI(false);
}
