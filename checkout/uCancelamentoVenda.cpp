/*
 * Records the cancellation of sales and settles those asked of a SAT device, the NFC-e authority
 * or a fiscal printer whose answer was not recorded. GravaSolicitacaoCancelamento marks the order
 * before the request goes out. The answer then leads to GravaCancelamentoPedido, through a wrapper
 * for the document type, or to LimpaSolicitacaoCancelamento when the sale stands. With no usable
 * answer the mark remains, and ResolveCancelamentosPendentes asks again later. The methods share
 * the pending columns of pedido and the order datasets of DmPelgrum, which are emptied after a
 * cancellation is written.
 */
#include "checkout/uCancelamentoVenda.h"

#include "checkout/uLancamentosVenda.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/nfce/uNFCeCancelamento.h"
#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/uSATConectado.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "fuel/uDmPosto.h"
#include "platform/comp/FscECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QList>
#include <QScopeGuard>

namespace {

// Gravada means the cancellation is in the books; Limpa, that the sale stands and the request was
// removed; Indefinida, that the answer or its recording failed and the request is kept; Alheia,
// that the coupon belongs to another printer and nothing was touched.
enum class TDesfecho { Gravada, Limpa, Indefinida, Alheia };

// The request is outside the order dataset: a statement writes it and the row is signed again.
void AtualizaSolicitacao(
    int pIDPedido, std::initializer_list<QString> pSQL, const std::function<void(TSQLQuery&)>& pParametros = {})
{
    // The statement and the new signature form one action, so a repeat caused by a lock runs both.
    // Every statement passed in must contain pID; pParametros sets whatever else it has.
    ExecutaAcaoConcorrente([&] {
        auto upd = Consulta(pSQL);
        if (pParametros)
            pParametros(*upd);
        upd->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
        upd->ExecSQL();
        DmPelgrum->ReassinaPedido(pIDPedido);
    });
}

// An order whose cancellation was asked and whose answer is not recorded.
struct TSolicitacao {
    int ID = 0;
    // canc_pendente holds the asking user's id, so one column both marks the request and says who
    // made it.
    int Usuario = 0;
    // Above zero for a request made to a SAT device, which is the first thing TipoDocSolicitacao
    // looks at.
    int SessaoSAT = 0;
    QString Chave;
    int COO = 0;
    QString SerieECF;
    QString Caixa; // the order's terminal
    QString SerieSAT; // the device the SAT request went to
    QString CaixaSolicitante; // the terminal where it was asked
};

// Infers the type from what the order holds, in order of precedence: a session, then a key of
// model 65, then a coupon number. An order with COO 120 and neither of the first two is an ECF
// one; -1 is none of the three types.
int TipoDocSolicitacao(const TSolicitacao& s)
{
    if (s.SessaoSAT > 0)
        return cDocSAT;
    if (ExtrairModeloChaveAcesso(s.Chave) == u"65")
        return cDocNFCe;
    return s.COO > 0 ? cDocECF : -1;
}

// This terminal's requests and every request sent to a SAT device (a device may be on another
// terminal now).
QList<TSolicitacao> Solicitacoes()
{
    // Written as IX_PEDIDO_CANC_PENDENTE's and IX_PEDIDO_SERIE_CANC's expressions, so that the
    // indexes find the requests alone; ordered by an expression, so that the engine sorts those few
    // instead of walking every order through the key's index to skip the sort.
    auto qry = Consulta({ "select p.id, p.canc_pendente, p.sessao_canc, p.chave_nfe, p.coo, p.numserieecf, p.caixa,",
        "p.serie_canc, p.caixa_canc", "from pedido p", "where iif(p.canc_pendente is null, null, p.caixa) = :pCaixa",
        "or iif(p.canc_pendente is null, null, p.serie_canc) > ''", "order by p.id + 0" });
    qry->ParamByName(QStringLiteral("pCaixa"))->SetAsString(DmPelgrum->PAFECF->gCaixa);
    qry->Open();
    // The rows are copied out before any is settled, because settling updates the same table and
    // columns this query selects by.
    QList<TSolicitacao> lista;
    for (; !qry->Eof(); qry->Next()) {
        TSolicitacao s;
        s.ID = qry->Fields(0)->AsInteger();
        s.Usuario = qry->Fields(1)->AsString().trimmed().toInt();
        // toInt gives 0 for an empty or non-numeric text, which the rest of the code reads as no
        // session.
        s.SessaoSAT = qry->Fields(2)->AsString().trimmed().toInt();
        s.Chave = qry->Fields(3)->AsString().trimmed();
        s.COO = qry->Fields(4)->AsInteger();
        s.SerieECF = qry->Fields(5)->AsString().trimmed();
        s.Caixa = qry->Fields(6)->AsString().trimmed();
        s.SerieSAT = qry->Fields(7)->AsString().trimmed();
        s.CaixaSolicitante = qry->Fields(8)->AsString().trimmed();
        lista << s;
    }
    return lista;
}

// The serial of the device connected now; empty when it does not answer.
QString SerieSATConectado()
{
    QString falha;
    // The serial is read only after the connection is confirmed. The reason for a failure is
    // dropped, since an unknown serial merely changes which requests ResolveCancelamentosPendentes
    // takes.
    return DmFsc && DmFsc->FscSAT1 && ConfirmaSATConectado(*DmPelgrum, falha) ? DmPelgrum->sSATSerie : QString();
}

// The extract of a cancellation settled after its F5: the sale's part from the cancelled sale as
// the books keep it, never whatever sale the component holds now.
void ImprimeExtratoCancelamento(TFscSAT& pSat, const QString& pVenda)
{
    dfeCFe::TCFe venda;
    // By now the cancellation is recorded, so a sale that cannot be read back costs only the
    // printout and a warning.
    if (!CFeSATGuardado(pVenda, venda)) {
        MessageDlg(QStringLiteral("O extrato do cancelamento não foi impresso: o CF-e %1 da venda cancelada (chave %2) "
                                  "não está guardado no banco de dados ou não pôde ser lido.")
                       .arg(NumeroDaChave(pVenda))
                       .arg(pVenda),
            mtWarning, { mbOK });
        return;
    }
    // Printing reads the sale from the component, so its current CF-e is set aside and put back
    // afterwards. A printing error is shown here and not passed on, which keeps the last Assign
    // from being skipped.
    dfeCFe::TCFe antes;
    antes.Assign(*pSat.CFe());
    pSat.CFe()->Assign(venda);
    try {
        pSat.ImprimirExtratoCancelamento();
    } catch (const std::exception& e) {
        ShowException(e);
    }
    pSat.CFe()->Assign(antes);
}

// Reads the one column directly, leaving the shared order datasets as they are; an unknown order
// gives an empty text.
QString CaixaDoPedido(int pIDPedido)
{
    auto qry = Consulta({ "select p.caixa from pedido p", "where p.id = :pID" });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
    qry->Open();
    return qry->Eof() ? QString() : qry->Fields(0)->AsString().trimmed();
}

// pSerie: the device connected now (empty: unknown). Only the device the request went to may tell
// that it holds no cancellation under its session.
TDesfecho ResolveSAT(const TSolicitacao& s, bool pAvisa, const QString& pSerie)
{
    TFscSAT* sat = DmFsc ? DmFsc->FscSAT1 : nullptr;
    QString falha;
    int codigo = 0;
    if (!sat)
        falha = QStringLiteral("O SAT não está configurado neste terminal.");
    else {
        // Cleared first, so that a query that raises cannot leave an earlier return code to be
        // taken for its own.
        sat->Resposta().Clear();
        try {
            sat->ConsultarNumeroSessao(s.SessaoSAT);
        } catch (const std::exception& e) {
            falha = ExceptionMessage(e);
        }
        codigo = sat->Resposta().codigoDeRetorno();
        if (falha.isEmpty())
            falha = sat->Resposta().mensagemRetorno();
    }
    // Only code 7000 is read as a cancellation found. In the 44 digits of the key, the nine from
    // index 22 are the device's serial, which is what the next test compares with the one recorded
    // in the request.
    QString chaveCanc = codigo == 7000 ? sat->CFeCanc()->infCFe.ID.trimmed() : QString();
    // Another device's cancellation under the same number is not this request's.
    if (!s.SerieSAT.isEmpty() && SomenteNumeros(chaveCanc).mid(22, 9) != s.SerieSAT)
        chaveCanc.clear();
    if (!chaveCanc.isEmpty()) {
        TCaixaDoCancelamento estorno;
        // The order written may differ from s.ID, since the device's document names the sale it
        // cancelled. Zero means the writing failed and the user has already been told, so the
        // outcome stays open.
        const int alvo = GravaRespostaCancelamentoSAT(*sat, s.ID, s.Usuario, s.SessaoSAT, s.CaixaSolicitante, &estorno);
        if (alvo == 0)
            return TDesfecho::Indefinida;
        // Without pAvisa the user hears only of money that did not leave the asking till; with it,
        // the whole outcome is told and the extract is printed.
        if (!pAvisa)
            AvisaCaixaDoCancelamento(estorno, alvo);
        else {
            const QString venda = SomenteNumeros(sat->CFeCanc()->infCFe.chCanc);
            const QString canc = SomenteNumeros(chaveCanc);
            MessageDlg(QStringLiteral("O SAT já havia cancelado a venda do pedido %1: o CF-e %2 (chave %3), cancelado "
                                      "pelo CF-e %4 (chave %5).")
                           .arg(alvo)
                           .arg(NumeroDaChave(venda))
                           .arg(venda)
                           .arg(NumeroDaChave(canc))
                           .arg(canc)
                    + QStringLiteral("\r\n") + TextoCancelamentoGravado(estorno),
                mtInformation, { mbOK });
            ImprimeExtratoCancelamento(*sat, venda);
        }
        return TDesfecho::Gravada;
    }
    // The session unknown to the device, a refusal recorded under it, or a sale's CF-e: the last
    // document under it is no cancellation, and the device was never asked to cancel under it
    // (a cancellation's session is drawn only where the device holds nothing).
    const bool limpa = codigo == 11003 || codigo == 6000 || (codigo / 1000 == 7 && codigo != 7000);
    // A code such as 7001 divides to 7 and counts as a refusal, while 7000 is excluded. If the
    // request recorded a serial, a different or unknown connected device cannot clear it; a
    // request without a serial accepts the answer of whichever device replied.
    if (limpa && (s.SerieSAT.isEmpty() || s.SerieSAT == pSerie)) {
        LimpaSolicitacaoCancelamento(s.ID);
        return TDesfecho::Limpa;
    }
    // The device did reply, but its reply cannot be applied to this request, so its own message
    // gives way to the doubt about which device is connected.
    if (!s.SerieSAT.isEmpty() && (limpa || codigo == 7000))
        falha = QStringLiteral("não se sabe se o SAT ligado aqui é o de série %1, a quem o cancelamento foi pedido.")
                    .arg(s.SerieSAT);
    MessageDlg(QStringLiteral("Não foi possível saber do SAT se a venda do pedido %1 foi cancelada (sessão %2): %3\r\n"
                              "Nada foi gravado; o SAT será consultado de novo quando a tela de venda abrir de novo "
                              "ou no próximo F5 sem venda aberta.")
                   .arg(s.ID)
                   .arg(s.SessaoSAT)
                   .arg(falha),
        mtWarning, { mbOK });
    return TDesfecho::Indefinida;
}

// Asks the authority about the order's key and turns the three possible situations into an
// outcome: cancelled is written to the books, not cancelled clears the request, and no answer
// keeps it with a warning.
TDesfecho ResolveNFCe(const TSolicitacao& s, bool pAvisa)
{
    nfcecancelamento::TResposta r;
    if (DmFsc && DmFsc->FscNFe1)
        r = nfcecancelamento::ConsultaCancelamentoNFCe(s.Chave);
    else
        r.Motivo = QStringLiteral("A NFCe não está configurada neste terminal.");
    switch (r.Situacao) {
    case nfcecancelamento::TSituacao::Cancelada: {
        TCaixaDoCancelamento estorno;
        try {
            // If the writing fails, the authority still holds the cancellation, so the outcome is
            // Indefinida and the request must survive for another attempt.
            estorno = GravaCancelamentoNFCe(s.ID, s.Usuario, r.cStat);
        } catch (const std::exception& e) {
            AvisaCancelamentoNaoGravado(QStringLiteral("A SEFAZ registrou o cancelamento da NFCe (chave %1), mas "
                                                       "ele não foi gravado no pedido %2")
                                            .arg(s.Chave)
                                            .arg(s.ID),
                e, true);
            return TDesfecho::Indefinida;
        }
        if (pAvisa)
            MessageDlg(QStringLiteral("A SEFAZ já havia registrado o cancelamento da NFCe do pedido %1 (chave %2).")
                           .arg(s.ID)
                           .arg(s.Chave)
                    + QStringLiteral("\r\n") + TextoCancelamentoGravado(estorno),
                mtInformation, { mbOK });
        else
            AvisaCaixaDoCancelamento(estorno, s.ID);
        return TDesfecho::Gravada;
    }
    // The sale stands at the authority, so only the request is removed and the order keeps its
    // stock and till entries.
    case nfcecancelamento::TSituacao::NaoCancelada:
        LimpaSolicitacaoCancelamento(s.ID);
        return TDesfecho::Limpa;
    case nfcecancelamento::TSituacao::SemResposta:
        break;
    }
    MessageDlg(QStringLiteral("Não foi possível saber da SEFAZ se a NFCe do pedido %1 foi cancelada (chave %2): %3\r\n"
                              "Nada foi gravado; a SEFAZ será consultada de novo quando a tela de venda abrir de "
                              "novo ou no próximo F5 sem venda aberta.")
                   .arg(s.ID)
                   .arg(s.Chave, r.Motivo),
        mtWarning, { mbOK });
    return TDesfecho::Indefinida;
}

TDesfecho ResolveECF(const TSolicitacao& s, bool pAvisa)
{
    TFscECF* ecf = DmFsc ? DmFsc->FscECF1 : nullptr;
    TFscECFUltimoDocumento ultimo;
    QString falha;
    // The order's serial is compared with the first 30 characters of the printer's, so a longer
    // one still matches. An order without a serial is judged by this printer. A missing printer
    // and a failed reading end in the same warning below.
    try {
        if (!ecf)
            throw Exception(QStringLiteral("A impressora fiscal não está configurada neste terminal."));
        // Another printer's coupon is not this one's to judge.
        if (!s.SerieECF.isEmpty() && ecf->NumSerie().left(30) != s.SerieECF)
            return TDesfecho::Alheia;
        ultimo = ecf->UltimoDocumento();
    } catch (const std::exception& e) {
        falha = ExceptionMessage(e);
    }
    if (!falha.isEmpty()) {
        MessageDlg(
            QStringLiteral("Não foi possível saber da impressora se o cupom %1 do pedido %2 foi cancelado: %3\r\n"
                           "Nada foi gravado; a impressora será consultada de novo quando a tela de venda abrir "
                           "de novo ou no próximo F5 sem venda aberta.")
                .arg(s.COO)
                .arg(s.ID)
                .arg(falha),
            mtWarning, { mbOK });
        return TDesfecho::Indefinida;
    }
    // Both the kind of document and the coupon must match. For COO 120, a cancellation of coupon
    // 120 counts; an uncancelled coupon 120 or a cancelled coupon 121 does not.
    const bool cancelado
        = (ultimo.Tipo == TFscECFTipoDocumento::CupomCancelado || ultimo.Tipo == TFscECFTipoDocumento::Cancelamento)
        && ultimo.COOCupom == s.COO;
    // The printer cancels only its last coupon, and prints nothing between a cancellation and the
    // next look at it: a last document about any other coupon means this one was not cancelled.
    if (!cancelado) {
        LimpaSolicitacaoCancelamento(s.ID);
        return TDesfecho::Limpa;
    }
    TCaixaDoCancelamento estorno;
    try {
        // Stock is to be returned if the order was confirmed, and the manual note's columns are
        // left as they are.
        estorno = GravaCancelamentoECF(s.ID, s.Usuario, true, false);
    } catch (const std::exception& e) {
        AvisaCancelamentoNaoGravado(
            QStringLiteral("A impressora cancelou o cupom %1, mas o cancelamento não foi gravado no pedido %2")
                .arg(s.COO)
                .arg(s.ID),
            e, true);
        return TDesfecho::Indefinida;
    }
    if (pAvisa)
        MessageDlg(QStringLiteral("A impressora já havia cancelado o cupom %1 do pedido %2.").arg(s.COO).arg(s.ID)
                + QStringLiteral("\r\n") + TextoCancelamentoGravado(estorno),
            mtInformation, { mbOK });
    else
        AvisaCaixaDoCancelamento(estorno, s.ID);
    return TDesfecho::Gravada;
}

} // namespace

// Marks the order cancelled and, if it was confirmed, returns its stock and takes its money out of
// a till, all in one repeatable action. Colunas adds the document's own columns before the save,
// and Registros adds further records after the books. In the result, Valor is the money to take
// out and Lancado the till it left, empty when nothing was posted.
TCaixaDoCancelamento GravaCancelamentoPedido(const TCancelamentoPedido& c)
{
    TDmPelgrum* dm = DmPelgrum;
    const QString deste = dm->PAFECF->gCaixa.trimmed();
    TCaixaDoCancelamento caixa;
    // Without an asking terminal the cancellation belongs to this one.
    caixa.Pedido = c.Caixa.trimmed().isEmpty() ? deste : c.Caixa.trimmed();
    // The order is loaded only to be written: the datasets end empty whatever happens, so that a
    // cancelled order is never left for the sale screen to take as its open sale.
    const auto esvazia = qScopeGuard([dm] {
        // Failures here are swallowed because the guard may run while another exception is on its
        // way; a second one leaving it would end the program.
        try {
            dm->Dados_Pedido(0, 0);
            dm->Dados_PedidoItens(0);
            dm->Dados_PedidoFP(0, false);
        } catch (const std::exception&) {
        }
    });
    // A row another terminal holds (a product's stock, the till) runs the whole record again from
    // the order as stored, never one statement of it, and gives up in time with nothing written.
    ExecutaAcaoConcorrente([&] {
        // Reset on every attempt, so that a repeated run does not report the till entry of the
        // attempt before it.
        caixa.Valor = Currency(0);
        caixa.Lancado.clear();
        // The request is removed in the same action as the cancellation, so one is not kept
        // without the other. It comes before the load, so that the dataset reads the row as
        // already updated and signed.
        AtualizaSolicitacao(c.IDPedido,
            { "update pedido p set p.canc_pendente = null, p.serie_canc = null, p.caixa_canc = null",
                "where p.id = :pID" });
        if (!dm->Dados_Pedido(c.IDPedido, 0) || dm->CdsPedidos->IsEmpty())
            throw Exception(QStringLiteral("Pedido %1 não encontrado.").arg(c.IDPedido));
        // Recorded already (by another road, or before a stop): the books moved once.
        if (dm->CdsPedidosCANCELADO->AsString() == QLatin1String("S"))
            return;
        // Decides below whether stock and till are moved back; an unconfirmed order only has its
        // own columns changed.
        const bool confirmada = dm->CdsPedidosCONFIRMADA->AsString() == QLatin1String("S");
        dm->CdsPedidos->Edit();
        dm->CdsPedidosIDUSUARIOCANC->SetAsInteger(c.IDUsuario);
        dm->CdsPedidosSTATUS_ABASTEC->SetAsInteger(0);
        dm->CdsPedidosCANCELADO->SetAsString(QStringLiteral("S"));
        // Must fall between Edit and the save, because the callback sets fields of the row being
        // edited.
        if (c.Colunas)
            c.Colunas();
        // A failed save was shown and dooms the transaction.
        if (!GravaRetornandoAbastecimentos(dm->CdsPedidos, dm->AbastecimentosDoPedido(c.IDPedido, 0)))
            throw EAbort();
        if (confirmada) {
            // Callers that pass false keep the stock as it is while the till is still reversed.
            // The items are loaded only when they are needed.
            if (c.EstoqueMovido) {
                dm->Dados_PedidoItens(c.IDPedido);
                if (!dm->Movimenta_Estoque(1, dm->CdsPedidoItens))
                    throw Exception(QStringLiteral("Não foi possível devolver o estoque do pedido %1: %2")
                                        .arg(c.IDPedido)
                                        .arg(dm->sErroEstoque));
            }
            // Read before the reversal, which is what takes this balance out; the messages to the
            // user need the amount as it was.
            caixa.Valor = lancamentosvenda::SaldoCaixaDoPedido(c.IDPedido);
            bool lancado = false;
            // Two answers in one call: a false return abandons the whole action, while lancado
            // says whether the asking till received the entry.
            if (!lancamentosvenda::EstornaCaixa(dm, c.IDPedido, c.Historico, caixa.Pedido, &lancado))
                throw EAbort();
            if (lancado)
                caixa.Lancado = caixa.Pedido;
            // The asking terminal's register closed since: the money leaves the one open here.
            else if (caixa.Valor > Currency(0) && caixa.Pedido != deste) {
                // Reached only with money to take out and two different tills. For R$ 50.00 asked
                // at till 02, now closed, and settled at till 01, Lancado becomes 01; if neither
                // is open it stays empty and the cancellation is recorded all the same.
                if (!lancamentosvenda::EstornaCaixa(
                        dm, c.IDPedido, c.HistoricoDeste.isEmpty() ? c.Historico : c.HistoricoDeste, deste, &lancado))
                    throw EAbort();
                if (lancado)
                    caixa.Lancado = deste;
            }
        }
        // Runs for unconfirmed orders too and receives that state, leaving the choice to the
        // callback. It is still inside the action, so an exception here stops the cancellation as
        // well.
        if (c.Registros)
            c.Registros(confirmada);
    });
    return caixa;
}

// Marks the order as having a cancellation in progress. It has to be called before the request
// leaves, so that an interruption between sending and recording leaves something for
// ResolveCancelamentosPendentes to find.
void GravaSolicitacaoCancelamento(int pIDPedido, int pIDUsuario, int pSessaoSAT, const QString& pSerieSAT)
{
    const QString serie = pSerieSAT.trimmed();
    // Serves the three statements below, so it sets just the parameters the chosen one has:
    // pSessao and pCaixa need a session, and pSerie needs a serial besides.
    const auto parametros = [pIDUsuario, pSessaoSAT, serie](TSQLQuery& q) {
        q.ParamByName(QStringLiteral("pUsuario"))->SetAsString(QString::number(pIDUsuario));
        if (pSessaoSAT <= 0)
            return;
        q.ParamByName(QStringLiteral("pSessao"))->SetAsString(QString::number(pSessaoSAT));
        if (!serie.isEmpty())
            q.ParamByName(QStringLiteral("pSerie"))->SetAsString(serie);
        q.ParamByName(QStringLiteral("pCaixa"))->SetAsString(DmPelgrum->PAFECF->gCaixa.trimmed());
    };
    // Without a session, the serial and asking terminal of an earlier SAT request are wiped. With
    // a session but no serial, null is stored, and the request is later matched by the order's own
    // terminal instead of by device.
    if (pSessaoSAT <= 0)
        AtualizaSolicitacao(pIDPedido,
            { "update pedido p set p.canc_pendente = :pUsuario, p.serie_canc = null, p.caixa_canc = null",
                "where p.id = :pID" },
            parametros);
    else if (serie.isEmpty())
        AtualizaSolicitacao(pIDPedido,
            { "update pedido p set p.canc_pendente = :pUsuario, p.sessao_canc = :pSessao, p.serie_canc = null,",
                "p.caixa_canc = :pCaixa", "where p.id = :pID" },
            parametros);
    else
        AtualizaSolicitacao(pIDPedido,
            { "update pedido p set p.canc_pendente = :pUsuario, p.sessao_canc = :pSessao, p.serie_canc = :pSerie,",
                "p.caixa_canc = :pCaixa", "where p.id = :pID" },
            parametros);
}

// Removes the mark while leaving the order's state alone. If the order is already cancelled, the
// case expression keeps its session, which belongs to the recorded cancellation; otherwise it
// yields null.
void LimpaSolicitacaoCancelamento(int pIDPedido)
{
    // The session goes with the request of an order that stays a sale: the device holds nothing
    // of it.
    AtualizaSolicitacao(pIDPedido,
        { "update pedido p set p.canc_pendente = null, p.serie_canc = null, p.caixa_canc = null,",
            "p.sessao_canc = case when p.cancelado = 'S' then p.sessao_canc end", "where p.id = :pID" });
}

// Prepares the common record for a SAT cancellation. pCaixa is the terminal where it was asked,
// empty for this one, and it can differ both from the order's terminal and from the one settling
// it now.
TCaixaDoCancelamento GravaCancelamentoSAT(
    int pIDPedido, int pIDUsuario, const QString& pChave, int pSessao, const QByteArray& pXML, const QString& pCaixa)
{
    TDmPelgrum* dm = DmPelgrum;
    // The device numbered the cancellation: a session committed from now on comes after it.
    dm->AnotaCFeSAT(pChave);
    TCancelamentoPedido c;
    c.IDPedido = pIDPedido;
    c.IDUsuario = pIDUsuario;
    // The money leaves the till where the cancellation was asked; another terminal's sale (its
    // device on that one) says both tills.
    const QString caixa = CaixaDoPedido(pIDPedido);
    const QString onde = pCaixa.trimmed().isEmpty() ? dm->PAFECF->gCaixa.trimmed() : pCaixa.trimmed();
    c.Caixa = onde;
    // An order of till 01 cancelled at till 01 gets the text with the session; cancelled at till
    // 02, it gets the one naming both tills. An order without a terminal counts as the first case.
    c.Historico = caixa.isEmpty() || caixa == onde
        ? QStringLiteral("CANCELAMENTO CFe: Pedido %1 Sessao= %2").arg(pIDPedido).arg(pSessao)
        : QStringLiteral("CANC. CFe: Pedido %1 (caixa %2) no caixa %3").arg(pIDPedido).arg(caixa, onde);
    // In this terminal's till, the asking one's closed: the history names where F5 was pressed.
    c.HistoricoDeste = QStringLiteral("CANC. CFe: Pedido %1 (caixa %2) F5 no caixa %3 fechado")
                           .arg(pIDPedido)
                           .arg(caixa.isEmpty() ? QStringLiteral("?") : caixa, onde);
    // A text over 60 characters is replaced by a wording without the second "caixa", six
    // characters shorter, so the till numbers at its end are kept whole.
    if (c.HistoricoDeste.size() > 60)
        c.HistoricoDeste = QStringLiteral("CANC. CFe: Pedido %1 (caixa %2) F5 no %3 fechado")
                               .arg(pIDPedido)
                               .arg(caixa.isEmpty() ? QStringLiteral("?") : caixa, onde);
    // These run later, inside GravaCancelamentoPedido, once the order is in edit. A session of
    // zero or less is stored as an empty text and not as "0".
    c.Colunas = [dm, pChave, pSessao] {
        dm->CdsPedidosCHAVE_CANC->SetAsString(pChave);
        dm->CdsPedidosSESSAO_CANC->SetAsString(pSessao > 0 ? QString::number(pSessao) : QString());
    };
    // The XML is filed under the cancellation's key, so both must be present. The confirmation is
    // ignored: the document exists whether or not the sale had reached the books.
    c.Registros = [dm, pChave, pXML](bool) {
        if (!pChave.isEmpty() && !pXML.isEmpty())
            dm->GravaArquivoXML(pChave.toUtf8(), pXML);
    };
    return GravaCancelamentoPedido(c);
}

// Leaves Caixa empty, so the money comes out of this terminal's till; the pending requests that
// lead here are limited to orders of this same terminal. The authority's status code goes into the
// order with the cancellation.
TCaixaDoCancelamento GravaCancelamentoNFCe(int pIDPedido, int pIDUsuario, int pStatus)
{
    TDmPelgrum* dm = DmPelgrum;
    TCancelamentoPedido c;
    c.IDPedido = pIDPedido;
    c.IDUsuario = pIDUsuario;
    c.Historico = QStringLiteral("CANCELAMENTO NFCe: Pedido %1").arg(pIDPedido);
    c.Colunas = [dm, pStatus] { dm->CdsPedidosSTATUS_NFE->SetAsString(QString::number(pStatus)); };
    return GravaCancelamentoPedido(c);
}

// pEstoqueMovido false leaves the stock as it is, and pLimpaNota also erases the document number
// and the manual note mark. No asking terminal is given, so this terminal's till is used.
TCaixaDoCancelamento GravaCancelamentoECF(int pIDPedido, int pIDUsuario, bool pEstoqueMovido, bool pLimpaNota)
{
    TDmPelgrum* dm = DmPelgrum;
    TCancelamentoPedido c;
    c.IDPedido = pIDPedido;
    c.IDUsuario = pIDUsuario;
    c.EstoqueMovido = pEstoqueMovido;
    c.Historico = QStringLiteral("CANCELAMENTO CUPOM: Pedido %1").arg(pIDPedido);
    c.Colunas = [dm, pLimpaNota] {
        if (!pLimpaNota)
            return;
        dm->CdsPedidosNUMERO_DOC->SetAsString(QString());
        dm->CdsPedidosNOTAMANUAL->SetAsString(QStringLiteral("N"));
    };
    // Only a confirmed order's payments are in the day's A2 (they join it with the confirmation).
    c.Registros = [dm, pIDPedido](bool pConfirmada) {
        if (!pConfirmada)
            return;
        // Each payment goes in net of its change: R$ 50.00 received with R$ 8.00 of change is
        // passed on as 42.00.
        dm->Dados_PedidoFP(pIDPedido, false);
        for (dm->CdsPedidoFP->First(); !dm->CdsPedidoFP->Eof(); dm->CdsPedidoFP->Next())
            dm->GravaRegistroA2(Date(), dm->CdsPedidoFPDESCRICAO->AsString(), 1,
                dm->CdsPedidoFPVALOR->AsFloat() - dm->CdsPedidoFPTROCO->AsFloat(), false);
    };
    return GravaCancelamentoPedido(c);
}

// Tells three outcomes apart: nothing to take out or taken from the asking till, taken from
// another till, and taken from none. An order number of zero or less gives a wording without the
// number, for messages that have already named it.
QString TextoCancelamentoGravado(const TCaixaDoCancelamento& pCaixa, int pIDPedido)
{
    const QString gravado = pIDPedido > 0 ? QStringLiteral("O cancelamento do pedido %1 foi gravado").arg(pIDPedido)
                                          : QStringLiteral("O cancelamento foi gravado no pedido");
    // Lancado equal to Pedido is the normal case. A zero balance lands here too, although Lancado
    // is then empty, because no money was missing from a till.
    if (pCaixa.Valor <= Currency(0) || pCaixa.Lancado == pCaixa.Pedido)
        return gravado + QStringLiteral(", com o estoque e o caixa.");
    const QString valor = FormatFloat(QStringLiteral("#,##0.00"), pCaixa.Valor.ToDouble());
    const QString deste = DmPelgrum->PAFECF->gCaixa.trimmed();
    if (!pCaixa.Lancado.isEmpty())
        return gravado
            + QStringLiteral(", com o estoque e o caixa. O caixa %1, onde o cancelamento foi pedido, está fechado: os "
                             "R$ %2 da venda saíram do caixa %3, deste terminal.")
                  .arg(pCaixa.Pedido, valor, pCaixa.Lancado);
    // Reached when money was due and neither till took it. If the asking till is this one, a
    // single closed till is named; otherwise both are.
    const QString fechados = pCaixa.Pedido == deste
        ? QStringLiteral("não há caixa aberto neste terminal (caixa %1)").arg(deste)
        : QStringLiteral("o caixa %1, onde o cancelamento foi pedido, e o caixa %2, deste terminal, estão fechados")
              .arg(pCaixa.Pedido, deste);
    return gravado
        + QStringLiteral(", com o estoque, mas os R$ %1 da venda não saíram de caixa nenhum: %2. Retire esse valor do "
                         "caixa à mão.")
              .arg(valor, fechados);
}

// Silent when the money left the asking till or there was none, so callers can use it after every
// recorded cancellation.
void AvisaCaixaDoCancelamento(const TCaixaDoCancelamento& pCaixa, int pIDPedido)
{
    if (pCaixa.Valor > Currency(0) && pCaixa.Lancado != pCaixa.Pedido)
        MessageDlg(TextoCancelamentoGravado(pCaixa, pIDPedido), mtWarning, { mbOK });
}

// Writes the cancellation the component holds and returns the order it was written to, or 0 after
// showing the failure itself. pEstorno is optional and is filled only on success.
int GravaRespostaCancelamentoSAT(
    TFscSAT& pSat, int pIDPedido, int pIDUsuario, int pSessao, const QString& pCaixa, TCaixaDoCancelamento* pEstorno)
{
    const QString chaveCanc = pSat.CFeCanc()->infCFe.ID.trimmed();
    // Declared outside the try so that the failure message names the order actually aimed at, even
    // after the sale's key has redirected it.
    int alvo = pIDPedido;
    try {
        // The device's cancellation names the sale it cancelled: that order's, whatever the request.
        if (const int dono = DmPelgrum->RetornaPedidoChaveSAT(pSat.CFeCanc()->infCFe.chCanc); dono > 0)
            alvo = dono;
        const TCaixaDoCancelamento estorno
            = GravaCancelamentoSAT(alvo, pIDUsuario, chaveCanc, pSessao, pSat.XMLRecebido(), pCaixa);
        if (pEstorno)
            *pEstorno = estorno;
        // When the device cancelled another order's sale, the request on the original order is
        // cleared, since that cancellation was not its own. An id of 0 means there is no request
        // to clear.
        if (pIDPedido > 0 && alvo != pIDPedido)
            LimpaSolicitacaoCancelamento(pIDPedido);
    } catch (const std::exception& e) {
        AvisaCancelamentoNaoGravado(
            QStringLiteral("O SAT cancelou a venda (chave %1), mas o cancelamento não foi gravado no pedido %2")
                .arg(chaveCanc)
                .arg(alvo),
            e, pIDPedido > 0);
        return 0;
    }
    return alvo;
}

// Finds a stored CF-e by key and reads it into a local object first. pCFe is assigned only when
// the document's own key equals the one asked for, so every false return leaves it unchanged.
bool CFeSATGuardado(const QString& pChave, dfeCFe::TCFe& pCFe)
{
    const QString digitos = SomenteNumeros(pChave);
    // An access key has 44 digits once letters and punctuation are dropped; anything else could
    // not match and is refused before the query.
    if (digitos.size() != 44)
        return false;
    auto qry = Consulta({ "select x.arquivo_xml from nfe_xml x", "where x.chave_nfe = :pChave" });
    qry->ParamByName(QStringLiteral("pChave"))->SetAsString(digitos);
    qry->Open();
    if (qry->Eof())
        return false;
    const QByteArray guardado = qry->Fields(0)->AsString().toUtf8().trimmed();
    QByteArray xml = guardado;
    // Text that starts with "<" is already the XML. Otherwise index 6 of the split is taken, and
    // an answer with fewer fields gives an empty value there instead of an error.
    if (!xml.startsWith('<')) {
        // The device's whole answer: the CF-e is its seventh field, in Base64.
        const auto decodificado = QByteArray::fromBase64Encoding(
            guardado.split('|').value(6).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decodificado)
            return false;
        xml = *decodificado;
    }
    dfeCFe::TCFe lido;
    try {
        lido.SetXMLString(xml);
    } catch (const std::exception&) {
        return false;
    }
    if (SomenteNumeros(lido.infCFe.ID) != digitos)
        return false;
    pCFe.Assign(lido);
    return true;
}

// An empty result means there is no obstacle: either the order has no balance in the till, or this
// terminal has an open register. Otherwise it returns the message to show.
QString SemCaixaParaEstorno(int pIDPedido)
{
    const Currency saldo = lancamentosvenda::SaldoCaixaDoPedido(pIDPedido);
    if (saldo <= Currency(0))
        return QString();
    const QString deste = DmPelgrum->PAFECF->gCaixa.trimmed();
    auto caixa = Consulta({ "select count(*) from caixa c", "where c.fechado = 'N' and c.caixa = :pCaixa" });
    caixa->ParamByName(QStringLiteral("pCaixa"))->SetAsString(deste);
    caixa->Open();
    if (caixa->Fields(0)->AsInteger() > 0)
        return QString();
    return QStringLiteral("Não há caixa aberto neste terminal (caixa %1), e a venda do pedido %2 deixou R$ %3 no "
                          "caixa: o cancelamento não teria de onde tirar esse valor. Abra o caixa e cancele de novo.")
        .arg(deste)
        .arg(pIDPedido)
        .arg(FormatFloat(QStringLiteral("#,##0.00"), saldo.ToDouble()));
}

void AvisaCancelamentoNaoGravado(const QString& pAviso, const std::exception& e, bool pProximoF5)
{
    // An EAbort is raised where the cause was already shown, as after a failed save, so the notice
    // ends in a full stop instead of repeating a reason.
    const bool abortado = dynamic_cast<const EAbort*>(&e) != nullptr;
    ShowMessage(pAviso + (abortado ? QStringLiteral(".") : QStringLiteral(": ") + ExceptionMessage(e))
        + (pProximoF5 ? QStringLiteral("\r\nEle será gravado quando a tela de venda abrir de novo ou no próximo F5 "
                                       "sem venda aberta.")
                      : QString()));
}

// Goes through the pending requests of one document type, or of one order when pIDPedido is above
// zero, and settles those this terminal can answer for. The result counts what was recorded and
// what is still unknown; cleared requests and coupons of another printer are not counted.
TSolicitacoesCancelamento ResolveCancelamentosPendentes(int pTipoDoc, bool pAvisaGravados, int pIDPedido)
{
    TSolicitacoesCancelamento resultado;
    const QString deste = DmPelgrum->PAFECF->gCaixa.trimmed();
    // The device is asked for its serial at most once per call, and only if some request names
    // one; serieLida is needed because an empty serial is also a valid finding.
    QString serie;
    bool serieLida = false;
    for (const TSolicitacao& s : Solicitacoes()) {
        if (TipoDocSolicitacao(s) != pTipoDoc || (pIDPedido > 0 && s.ID != pIDPedido))
            continue;
        if (pTipoDoc == cDocSAT && !s.SerieSAT.isEmpty()) {
            // Settled by the terminal that holds the device it went to now, whichever it is.
            if (!serieLida) {
                serie = SerieSATConectado();
                serieLida = true;
            }
            // With a known serial, only requests sent to that device pass. With none, the request
            // passes if this is the order's terminal or the one that asked, so that somebody is
            // warned that it is still open.
            if (serie.isEmpty() ? s.Caixa != deste && s.CaixaSolicitante != deste : serie != s.SerieSAT)
                continue;
        } else if (s.Caixa != deste)
            continue;
        TDesfecho d = TDesfecho::Indefinida;
        switch (pTipoDoc) {
        case cDocSAT:
            d = ResolveSAT(s, pAvisaGravados, serie);
            break;
        case cDocNFCe:
            d = ResolveNFCe(s, pAvisaGravados);
            break;
        case cDocECF:
            d = ResolveECF(s, pAvisaGravados);
            break;
        default:
            continue;
        }
        if (d == TDesfecho::Gravada)
            ++resultado.Gravadas;
        else if (d == TDesfecho::Indefinida)
            ++resultado.Indefinidas;
    }
    return resultado;
}

namespace nfcecancelamento {

// Runs an NFC-e cancellation from request to record and returns true only once it is in the books.
// A false return therefore covers both a refusal and a cancellation the authority may have
// registered, the second being left for ResolveCancelamentosPendentes.
bool CancelaNFCePedido(TDmPelgrum& dm, int pIDPedido, int pIDUsuario, const QString& pJustificativa, int pLote)
{
    if (!dm.Dados_Pedido(pIDPedido, 0) || dm.CdsPedidos->IsEmpty())
        return false;
    // Copied now because GravaCancelamentoNFCe empties the order datasets on its way out, and the
    // failure message still needs the key.
    const QString chave = dm.CdsPedidosCHAVE_NFE->AsString().trimmed();
    // Recorded before sending: should the program stop or the answer be lost, the order still
    // carries the request.
    GravaSolicitacaoCancelamento(pIDPedido, pIDUsuario);
    const TResposta r = EnviaCancelamentoNFCe(dm, pIDPedido, pJustificativa, pLote);
    switch (r.Situacao) {
    case TSituacao::Cancelada:
        try {
            AvisaCaixaDoCancelamento(GravaCancelamentoNFCe(pIDPedido, pIDUsuario, r.cStat), pIDPedido);
        } catch (const std::exception& e) {
            AvisaCancelamentoNaoGravado(QStringLiteral("A SEFAZ registrou o cancelamento da NFCe (chave %1), mas "
                                                       "ele não foi gravado no pedido %2")
                                            .arg(chave)
                                            .arg(pIDPedido),
                e, true);
            return false;
        }
        return true;
    case TSituacao::NaoCancelada:
        // A definite refusal means the sale stands, so the request goes before the reason is
        // shown; left in place, it would be asked about again for nothing.
        LimpaSolicitacaoCancelamento(pIDPedido);
        ShowMessage(r.Motivo);
        return false;
    case TSituacao::SemResposta:
        break;
    }
    ShowMessage(r.Motivo
        + QStringLiteral("\r\nA SEFAZ pode ter registrado o cancelamento: ela será consultada quando a tela de venda "
                         "abrir de novo ou no próximo F5 sem venda aberta, e nada foi gravado até lá."));
    return false;
}

} // namespace nfcecancelamento
