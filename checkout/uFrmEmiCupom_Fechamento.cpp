// The sale screen's closing (F4): payments, card data, the document of the current kind, the
// after-emission steps and the return to a free register.

#include "checkout/uCancelamentoVenda.h"
#include "checkout/uFechamentoVenda.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmEmiCupom_Bloqueio.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uTEFVenda.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFrmMensageemProd.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "core/uMensagem.h"
#include "fiscal/nfce/uNFCeCancelamento.h"
#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/FscSATExtratoClass.h"
#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/uSATConectado.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/comp/FscECF.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"
#include "printing/FscPosPrinter.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// The key of a sale answer, taken only when its field is "CFe" plus a well-formed 44-digit key and
// the answer carries the document of that key; empty otherwise. A malformed answer must not
// confirm the order under a key no document proves.
QString ChaveConferida(TFscSAT& sat)
{
    QString campo = sat.Resposta().RetornoLst().value(8).trimmed();
    if (campo.startsWith(QLatin1String("CFe")))
        campo.remove(0, 3);
    if (campo.size() != 44 || SomenteNumeros(campo) != campo || !ValidarChave(campo))
        return QString();
    if (sat.XMLRecebido().isEmpty())
        return QString();
    dfeCFe::TCFe lido;
    try {
        lido.SetXMLString(sat.XMLRecebido());
    } catch (const std::exception&) {
        return QString();
    }
    return lido.infCFe.ID == campo ? campo : QString();
}

// Whether the CF-e the device answered for a session holds the sale that was sent: the same
// terminal, items, subtotal adjustments and amount paid (the device fills the number and the
// moment). A repeated session would otherwise lend this order another sale's key.
bool MesmaVendaSAT(const dfeCFe::TCFe& pEnviado, const dfeCFe::TCFe& pRecebido)
{
    if (pEnviado.ide.numeroCaixa != pRecebido.ide.numeroCaixa || pEnviado.Det.Count() != pRecebido.Det.Count())
        return false;
    // Within what the written layout keeps: quantities to four decimals, amounts to the cent (a
    // price may be written with two or three).
    auto igual = [](double a, double b, double margem) { return std::abs(a - b) <= margem; };
    for (int i = 0; i < pEnviado.Det.Count(); ++i) {
        const dfeCFe::TProd& e = pEnviado.Det.Items(i).Prod;
        const dfeCFe::TProd& r = pRecebido.Det.Items(i).Prod;
        if (e.cProd.trimmed() != r.cProd.trimmed() || !igual(e.qCom.ToDouble(), r.qCom.ToDouble(), 0.00005)
            || !igual(e.vUnCom, r.vUnCom, 0.005) || !igual(e.vDesc.ToDouble(), r.vDesc.ToDouble(), 0.005)
            || !igual(e.vOutro.ToDouble(), r.vOutro.ToDouble(), 0.005))
            return false;
    }
    const dfeCFe::TDescAcrEntr& e = pEnviado.Total.DescAcrEntr;
    const dfeCFe::TDescAcrEntr& r = pRecebido.Total.DescAcrEntr;
    auto pago = [](const dfeCFe::TCFe& c) {
        Currency total;
        for (int i = 0; i < c.Pagto.Count(); ++i)
            total += c.Pagto.Items(i).vMP;
        return total.ToDouble();
    };
    return igual(e.vDescSubtot.ToDouble(), r.vDescSubtot.ToDouble(), 0.005)
        && igual(e.vAcresSubtot.ToDouble(), r.vAcresSubtot.ToDouble(), 0.005)
        && igual(pago(pEnviado), pago(pRecebido), 0.005);
}

// The moment kept beside a committed session, in the CF-e's own dEmi and hEmi form.
QString MomentoSessaoSAT(TDateTime pMomento)
{
    return FormatDateTime(QStringLiteral("yyyymmddhhnnss"), pMomento);
}

// Whether the device numbered the CF-e after the order's session was committed: its number lies
// ahead of the last one this terminal had stored of that device by then (pNumeros, the pairs
// committed with the session). A device the terminal had stored nothing of numbered none of its
// sales. Six-digit numbers wrap: ahead is less than half the range ahead, as the database keeps
// them. Only the device's own numbers count: its clock and the terminal's may be hours apart.
bool NumeradoAposSessaoSAT(const dfeCFe::TCFe& pRecebido, const QString& pNumeros)
{
    constexpr int kFaixa = 1000000;
    for (const QString& par : pNumeros.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList partes = par.split(QLatin1Char(':'));
        bool serieOk = false, numeroOk = false;
        const int serie = partes.value(0).toInt(&serieOk);
        const int ultimo = partes.value(1).toInt(&numeroOk);
        if (partes.size() != 2 || !serieOk || !numeroOk || serie != pRecebido.ide.nserieSAT)
            continue;
        const int adiante = ((pRecebido.ide.nCFe - ultimo) % kFaixa + kFaixa) % kFaixa;
        return adiante > 0 && adiante < kFaixa / 2;
    }
    return true;
}

enum class TDonoCFeSAT {
    Pedido, // the order's own CF-e
    OutraVenda, // another sale's: another basket, or numbered before the session was committed
    OutroPedido, // another order holds its key: never stored on a second one
};

// Whose is a CF-e the device answered for order pID's session, by the device's own records: the
// order's when it holds the sale that was sent (pEnviado) and the device numbered it after the
// session was committed (pNumeros); even then, a key another order holds (pOutro) is not taken.
// A session comes back to the draw after a thousand orders while the device may still answer
// for it with the old sale, which may hold the same basket.
TDonoCFeSAT DonoCFeSAT(
    int pID, const dfeCFe::TCFe& pEnviado, const dfeCFe::TCFe& pRecebido, const QString& pNumeros, int& pOutro)
{
    pOutro = 0;
    if (!MesmaVendaSAT(pEnviado, pRecebido) || !NumeradoAposSessaoSAT(pRecebido, pNumeros))
        return TDonoCFeSAT::OutraVenda;
    const int outro = DmPelgrum->RetornaPedidoChaveSAT(pRecebido.infCFe.ID);
    if (outro > 0 && outro != pID) {
        pOutro = outro;
        return TDonoCFeSAT::OutroPedido;
    }
    return TDonoCFeSAT::Pedido;
}

QString MensagemOutroPedidoSAT(const QString& pChave, int pOutro, int pID, int pSessao)
{
    return QStringLiteral("O CF-e da chave %1, que o SAT deu para a sessão %2, já está gravado no pedido %3 e não "
                          "pode ser gravado em um segundo pedido. O pedido %4 continua pendente: confira os dois "
                          "pedidos antes de reenviá-lo.")
        .arg(SomenteNumeros(pChave))
        .arg(pSessao)
        .arg(pOutro)
        .arg(pID);
}

// The serial of the device connected now (confirmed by its status before the call) when it is not
// the one the order's session was sent to (pNumeros, committed with the session); empty when it
// is, or when the session names none.
QString OutroSATDaSessao(const QString& pNumeros)
{
    TDmPelgrum* dm = DmPelgrum;
    const QString serie = TDmPelgrum::SerieSATSessao(pNumeros);
    if (serie.toInt() <= 0 || dm->sSATSerie.toInt() == serie.toInt())
        return QString();
    return dm->sSATSerie;
}

QString MensagemOutroSAT(int pID, int pSessao, const QString& pNumeros, const QString& pSerieAtual)
{
    return QStringLiteral("A venda do pedido %1 foi enviada ao SAT de série %2 (sessão %3), mas o SAT ligado agora é o "
                          "de série %4, que não sabe dela: a venda pode ter um CF-e emitido no SAT %2.")
        .arg(pID)
        .arg(TDmPelgrum::SerieSATSessao(pNumeros))
        .arg(pSessao)
        .arg(pSerieAtual);
}

bool EmiteCFeSAT(int pID, TEstadoFechamento& pEstado);
void ImprimeExtratoSAT();

} // namespace

QString MensagemCFeNaoGravado(int pID, const QString& pChave, const QString& pFalha)
{
    const QString chave = SomenteNumeros(pChave);
    return QStringLiteral(
        "O SAT emitiu o CF-e %1 desta venda (chave %2), mas a venda do pedido %3 não foi gravada%4.\r\n"
        "O CF-e é válido: não registre a venda de novo. Finalize-a pela opção de pendentes, que "
        "a grava com este mesmo CF-e.")
        .arg(chave.size() == 44 ? QString::number(chave.mid(31, 6).toInt()) : chave)
        .arg(chave)
        .arg(pID)
        .arg(pFalha.isEmpty() ? QString() : QStringLiteral(": ") + pFalha);
}

void TFrmEmiCupom::ActFechamentoCupomExecute()
{
    if (!FechamentoPermitido())
        return;
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    const int id = dm->CdsPedidosID->AsInteger();
    TFscPosPrinter* pos = DmFsc ? DmFsc->FscPosPrinter1 : nullptr;
    TEstadoFechamento estado;
    // The receipt printer is switched off whatever way the closing ends, except when the operator
    // gave up a fiscal-printer retry.
    const auto desativa = qScopeGuard([pos, &estado] {
        try {
            if (pos && !estado.Abandonado)
                pos->Desativar();
        } catch (const std::exception&) {
        }
    });

    TimerItens->stop();
    // The queue runs again whatever way the closing ends.
    const auto religa = qScopeGuard([this] {
        xFechamento = false;
        TimerItens->start();
    });

    // A CF-e or another kind for an order whose NFC-e may stand would be a second document for
    // one sale: such an order is closed as the NFC-e it holds.
    if (gTipoDocFiscal != cDocNFCe && PedidoComNFCe(id))
        gTipoDocFiscal = cDocNFCe;
    // An order that already holds its CF-e or NFC-e key was issued: its document is never sent
    // again, only the steps after the emission run.
    const bool jaEmitido = (gTipoDocFiscal == cDocSAT || gTipoDocFiscal == cDocNFCe)
        && !dm->CdsPedidosCHAVE_NFE->AsString().trimmed().isEmpty();
    const bool jaConfirmado = dm->CdsPedidosCONFIRMADA->AsString() == QStringLiteral("S");

    if (gTipoDocFiscal == cDocECF && !jaEmitido && !ECFProntoParaFechamento())
        return;

    // From the payments window on, the closing always ends with a one-off order list undone and
    // the document kind of the start-up.
    const auto restaura = qScopeGuard([] {
        gListaPedidos = false;
        gTipoDocFiscal = cDocSAT;
    });

    if (!ConfirmaPagamentosFechamento(jaEmitido, estado))
        return;
    xFechamento = true;
    HabilitaAcoes(false);
    TBloqueioEntrada bloqueio(this);
    const int tipoTef = paf->sTipoTef;
    const bool bloqueiaTef = tipoTef == 0 || tipoTef == 2;
    const int tipoDoc = gTipoDocFiscal;

    try {
        if (!ProcessaCartoesFechamento(id, tipoTef, jaEmitido, estado))
            return;

        if (JaHouveErroFechamento) {
            ProgressoFechamento(QStringLiteral("Verificando situação da ECF. Aguarde..."));
            paf->VerificaImpressoraLigada();
        }
        if (bloqueiaTef)
            bloqueio.Bloqueia();
        estado.Sucesso = true;

        if (!jaEmitido)
            EmiteDocumentoFechamento(tipoDoc, id, estado, bloqueio);
        if (estado.Abandonado)
            return;
        ConcluiEmissaoFechamento(tipoDoc, id, jaEmitido && jaConfirmado, estado, bloqueio);
        LiberaCaixaFechamento(tipoDoc, bloqueio);
    } catch (const EAbort&) {
        HabilitaAcoes(true);
    } catch (const std::exception& e) {
        // Nothing of a closing fails unseen: after the device's answer the order may already
        // hold its document, and the operator must know it was not finished.
        bloqueio.Libera();
        HabilitaAcoes(true);
        ShowException(e);
    }
}

bool TFrmEmiCupom::FechamentoPermitido()
{
    TDmPelgrum* dm = DmPelgrum;
    QString recusa;
    if (!dm->CdsPedidos->Active() || dm->CdsPedidos->IsEmpty())
        recusa = QStringLiteral("Não há registro para o fechamento!");
    else if (!dm->CdsPedidoItens->Active() || dm->CdsPedidoItens->IsEmpty())
        recusa = QStringLiteral("É necessário inserir itens antes do fechamento!");
    else if (!CdsListaProd->IsEmpty())
        recusa = QStringLiteral("Aguarde o registro de todos os itens!");
    else if (dm->CdsPedidosCANCELADO->AsString() == QLatin1String("S")) {
        // A cancelled order is no sale to finish: its document and its money are settled.
        recusa = QStringLiteral("O pedido %1 está cancelado: não há venda para finalizar.")
                     .arg(dm->CdsPedidosID->AsInteger());
        LimpaTelaVenda();
    }
    if (!recusa.isEmpty()) {
        MensagemProd(recusa);
        EdtProduto->setFocus();
        return false;
    }
    return true;
}

bool TFrmEmiCupom::ECFProntoParaFechamento()
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    if (paf->gVerEstadoECF) {
        QString aviso;
        ComMensagemAguarde(QStringLiteral("Aguarde... Verificando estado atual da ECFl!"), [&] {
            if (!paf->VerificaImpressoraLigada())
                aviso = QStringLiteral("Impressora desligada ou sem comunicação. verifique!");
            else if (EstadoECFSemFalha() == TFscECFEstado::estPagamento)
                aviso = QStringLiteral("O Cupom deverá ser cancelado!");
        });
        if (!aviso.isEmpty()) {
            MessageDlg(aviso, mtWarning, { mbOK });
            return false;
        }
    }
    if (EstadoECFSemFalha() != TFscECFEstado::estVenda) {
        MessageDlg(QStringLiteral("Não há cupom aberto na impressora!"), mtWarning, { mbOK });
        return false;
    }
    return true;
}

bool TFrmEmiCupom::ConfirmaPagamentosFechamento(bool pJaEmitido, TEstadoFechamento& pEstado)
{
    if (pJaEmitido) {
        pEstado.NumeroSessao = DmPelgrum->CdsPedidosNUMEROSESSAO->AsInteger();
        return true;
    }
    TFrmFecharCupom janela(this);
    janela.exec();
    if (!janela.sOK)
        return false;
    LbTroco->setText(QStringLiteral("Valor do troco: R$") + FormatFloat(QStringLiteral("0.00"), janela.sTroco));
    return true;
}

bool TFrmEmiCupom::ProcessaCartoesFechamento(int pID, int pTipoTef, bool pJaEmitido, TEstadoFechamento& pEstado)
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    const bool bloqueiaTef = pTipoTef == 0 || pTipoTef == 2;
    pEstado.Vinculados = ContaFormaPagVinculada(pID);
    dm->Dados_PedidoFP(pID, false);

    for (dm->CdsPedidoFP->First(); !pJaEmitido && !dm->CdsPedidoFP->Eof(); dm->CdsPedidoFP->Next()) {
        const int k = dm->CdsPedidoFPTIPO_DOCUMENTO->AsInteger();
        if (!(k == 1 || (k == 2 && dm->CdsPedidoFPCONFIRMADO->AsString() == QStringLiteral("N"))))
            continue;
        const bool vinculado = dm->CdsPedidoFPVINCULAR->AsString() == QStringLiteral("S");
        if (!vinculado && k == 2) {
            TFrmDadosPOS janelaPOS(this);
            janelaPOS.exec();
            if (!janelaPOS.sOK) {
                MessageDlg(QStringLiteral("Abortado pelo usuário. Tente novamente!"), mtWarning, { mbOK });
                EdtProduto->setFocus();
                HabilitaAcoes(true);
                return false;
            }
            dm->CdsPedidoFP->Edit();
            dm->CdsPedidoFPTIPO_TEF->SetAsString(
                janelaPOS.CbxTipoOperacao->currentIndex() == 1 ? QStringLiteral("DEBITO") : QStringLiteral("CREDITO"));
            dm->CdsPedidoFPNOME_REDE->SetAsString(janelaPOS.CbxBandeiras->currentText());
            dm->CdsPedidoFPNSU_DOC->SetAsString(janelaPOS.EdtNSU->text().trimmed());
            dm->CdsPedidoFPCONFIRMADO->SetAsString(QStringLiteral("S"));
            dm->CdsPedidoFPTROCO->SetAsFloat(0);
            dm->CdsPedidoFPDESCONTO->SetAsFloat(0);
            GravaAlteracoes(dm->CdsPedidoFP);
        } else if (vinculado && paf->gCartoes > 0) {
            Memo->setFocus();
            // Every walk numbers a linked row by its place among the order's linked rows.
            pEstado.Transacao = PosicaoVinculadaTEF(pID, dm->CdsPedidoFPID->AsInteger(), pTipoTef);
            while (!RealizaVendaTEF(k, pEstado.Transacao)) {
                if (!PedeConfirmacao(QStringLiteral("Erro ao realizar TEF. Tentar novamente?"))) {
                    // The approved ones must not stay with the manager; no document was issued.
                    ResolvePendenciasTEFPedido(pID, true, false);
                    dm->Dados_PedidoFP(pID, false);
                    EdtProduto->setFocus();
                    HabilitaAcoes(true);
                    xFechamento = false;
                    return false;
                }
            }
            const bool confirmaJa = bloqueiaTef && pEstado.Transacao < pEstado.Vinculados
                && paf->ConfirmaTransacao(pEstado.Transacao, QString());
            dm->CdsPedidoFP->Edit();
            dm->CdsPedidoFPTIPO_TEF->SetAsString(
                CodigoDebitoTEF(pTipoTef, paf->gCodTrans) ? QStringLiteral("DEBITO") : QStringLiteral("CREDITO"));
            // The last linked transaction stays open until the document is out; with TEF
            // kinds 0 and 2 the ones before it were confirmed above.
            dm->CdsPedidoFPCONFIRMADO->SetAsString(confirmaJa ? QStringLiteral("S") : QStringLiteral("N"));
            dm->CdsPedidoFPNOME_REDE->SetAsString(RedeColunaTEF(paf->gNomeRede));
            dm->CdsPedidoFPNSU_DOC->SetAsString(NSUColunaTEF(paf->gNSU));
            dm->CdsPedidoFPPARCELAS_TEF->SetAsInteger(paf->gParcelas);
            if (paf->gVrOriginalTEF > 0) {
                dm->CdsPedidoFPTROCO->SetAsFloat(paf->gVrSaqueTEF);
                dm->CdsPedidoFPDESCONTO->SetAsFloat(paf->gVrDescontoTEF);
                pEstado.DescontoTEF += paf->gVrDescontoTEF;
            }
            GravaAlteracoes(dm->CdsPedidoFP);
        }
    }
    return true;
}

void TFrmEmiCupom::EmiteDocumentoFechamento(
    int pTipoDoc, int pID, TEstadoFechamento& pEstado, TBloqueioEntrada& pBloqueio)
{
    switch (pTipoDoc) {
    case cDocSAT:
        pBloqueio.Libera();
        pEstado.Sucesso = EmiteCFeSAT(pID, pEstado);
        if (pEstado.Sucesso)
            AvisaRelogioSAT(pEstado.MomentoCFeSAT);
        break;
    case cDocNFCe:
        pBloqueio.Libera();
        pEstado.Sucesso = gEmiteNFCeFechamento && gEmiteNFCeFechamento(*this, pEstado);
        break;
    case cDocListaPedidos:
        try {
            DmPelgrum->ImprimirComprovanteNFrente(pID);
        } catch (const std::exception& e) {
            ShowException(e);
        }
        break;
    default:
        EmiteCupomECF(pEstado, [&pBloqueio](bool bloqueia) {
            if (bloqueia)
                pBloqueio.Bloqueia();
            else
                pBloqueio.Libera();
        });
        break;
    }
}

void TFrmEmiCupom::AvisaRelogioSAT(TDateTime pMomentoCFe)
{
    // The documents carry the device's moment; the sale's decisions rest on the device's numbers,
    // so the sale goes on and the cashier learns it once, not at every sale.
    constexpr double kUmaHora = 1.0 / 24;
    const double diferenca = pMomentoCFe - Now();
    if (xRelogioSATAvisado || pMomentoCFe <= 0 || std::abs(diferenca) <= kUmaHora)
        return;
    xRelogioSATAvisado = true;
    const int horas = std::max(1, int(std::lround(std::abs(diferenca) * 24)));
    const QString formato = QStringLiteral("dd/mm/yyyy hh:nn");
    ShowMessage(QStringLiteral("O relógio do SAT está %1 %2 em relação ao relógio deste computador (SAT: %3; "
                               "computador: %4).\r\nA venda foi registrada normalmente, mas os cupons fiscais saem "
                               "com a data e a hora do SAT: acerte o relógio do computador ou peça a revisão do SAT.")
                    .arg(horas == 1 ? QStringLiteral("1 hora") : QStringLiteral("%1 horas").arg(horas))
                    .arg(diferenca < 0 ? QStringLiteral("atrasado") : QStringLiteral("adiantado"))
                    .arg(FormatDateTime(formato, pMomentoCFe))
                    .arg(FormatDateTime(formato, Now())));
}

void TFrmEmiCupom::ConcluiEmissaoFechamento(
    int pTipoDoc, int pID, bool pJaConcluido, TEstadoFechamento& pEstado, TBloqueioEntrada& pBloqueio)
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    ProgressoFechamento(QStringLiteral("Concluindo o fechamento. Aguarde..."));
    if (pEstado.Sucesso && !pJaConcluido) {
        // Everything that follows from the document is one transaction: the device's answer on
        // the order, the confirmation, stock, receivables, cash and signatures stand or fall
        // together. A failure leaves the order unconfirmed with its committed session, which the
        // pending list shows and F4 finishes through the session query.
        if (!pEstado.FalhaAposEmitir.isEmpty())
            ShowMessage(pEstado.FalhaAposEmitir);
        // The CF-e the device issued or the NFC-e recorded for this sale (now or at an earlier
        // try): a record that fails leaves a valid document the cashier must not issue again.
        const QString chaveEmitida = pTipoDoc == cDocSAT && !pEstado.ChaveSAT.isEmpty() ? pEstado.ChaveSAT
            : pTipoDoc == cDocSAT || pTipoDoc == cDocNFCe ? SomenteNumeros(dm->CdsPedidosCHAVE_NFE->AsString())
                                                          : QString();
        bool avisado = false; // the cashier read why
        QString falha;
        try {
            GravaEmissaoFechamento(pID, pEstado);
        } catch (const EAbort&) {
            // A save that failed inside the transaction was shown already.
            pEstado.Sucesso = false;
            avisado = true;
        } catch (const std::exception& e) {
            pEstado.Sucesso = false;
            falha = MotivoFalhaGravacao(e);
            if (chaveEmitida.isEmpty()) {
                pBloqueio.Libera();
                ShowException(e);
            }
        }
        if (!pEstado.Sucesso) {
            // Nothing of the transaction stands: the screen shows the order as it is stored.
            dm->Dados_Pedido(pID, 0);
            if (!chaveEmitida.isEmpty()) {
                pBloqueio.Libera();
                const QString motivo = avisado ? QString() : falha;
                MessageDlg(pTipoDoc == cDocNFCe ? TDmPelgrum::AvisoNFCeNaoGravada(pID, chaveEmitida, motivo)
                                                : MensagemCFeNaoGravado(pID, chaveEmitida, motivo),
                    mtWarning, { mbOK });
                return;
            }
        } else {
            // Files and devices only after the commit: they can be made again from the rows.
            if (!pEstado.ChaveSAT.isEmpty())
                ImprimeExtratoSAT();
            try {
                pEstado.BloqueiaEntrada = [&pBloqueio](bool bloqueia) {
                    if (bloqueia)
                        pBloqueio.Bloqueia();
                    else
                        pBloqueio.Libera();
                };
                ExecutaPassosExternos(pEstado);
            } catch (const std::exception& e) {
                // The sale is finished: the operator learns which outside step was left undone.
                pBloqueio.Libera();
                ShowException(e);
            }
        }
    }
    if (pEstado.Sucesso)
        return;
    pBloqueio.Libera();
    switch (pTipoDoc) {
    case cDocECF:
        MessageDlg(QStringLiteral("O Cupom fiscal será cancelado!"), mtError, { mbOK });
        // The printer's coupon and the order go together: a cancelled coupon leaves no open order.
        if (paf->VerificaImpressoraLigada())
            CancelarDocumentoECF(true, 0);
        else
            MessageDlg(QStringLiteral("Não foi possível cancelar o cupom. ECF esta desligado!"), mtWarning, { mbOK });
        xFechamento = false;
        break;
    case cDocNFCe:
        if (pEstado.CartaoDesfeito)
            CancelaDocumentoCartaoDesfeito(pTipoDoc, pID);
        else if (!pEstado.NotaEncerrada)
            MensagemProd(QStringLiteral("Erro ao emitir a NFCe. Use a opção de pendentes!"));
        break;
    case cDocSAT:
        if (pEstado.CartaoDesfeito)
            CancelaDocumentoCartaoDesfeito(pTipoDoc, pID);
        else if (!pEstado.NadaEnviado)
            MensagemProd(QStringLiteral("Erro ao emitir o SAT. Use a opção de pendentes!"));
        break;
    default:
        MensagemProd(QStringLiteral("Erro ao emitir o comprovante!"));
        break;
    }
}

void TFrmEmiCupom::CancelaDocumentoCartaoDesfeito(int pTipoDoc, int pID)
{
    // As the fiscal printer's coupon is: no sale stands paid by a card the customer was not
    // charged for. The operator learns why before the cancellation's own messages.
    const QString motivo = QStringLiteral("O comprovante do cartão não foi impresso e a transação foi desfeita.\r\n");
    if (pTipoDoc == cDocSAT) {
        MessageDlg(motivo + QStringLiteral("O CF-e será cancelado!"), mtError, { mbOK });
        // The order on the screen is the device's last sale: cancelled as F5 cancels it.
        LimpaTelaVenda();
        CancelarVendaSAT(0, true);
        return;
    }
    MessageDlg(motivo + QStringLiteral("A NFC-e será cancelada!"), mtError, { mbOK });
    try {
        PnInforma->setText(QStringLiteral("Cancelando a NFCe. Aguarde..."));
        nfcecancelamento::CancelaNFCePedido(*DmPelgrum, pID, 0, QStringLiteral("TRANSACAO DO CARTAO DESFEITA"),
            FormatDateTime(QStringLiteral("nnss"), Now()).toInt());
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
    LimpaTelaVenda();
}

void TFrmEmiCupom::LiberaCaixaFechamento(int pTipoDoc, TBloqueioEntrada& pBloqueio)
{
    TDmPelgrum* dm = DmPelgrum;
    pBloqueio.Libera();
    HabilitaAcoes(true);
    dm->Dados_Pedido(0, 0);
    dm->Dados_PedidoItens(0);
    sDAV = false;
    sMesa = false;
    AtualizaTotaisTela(false);
    Memo->clear();
    PnInforma->setText(QStringLiteral("Caixa Livre"));
    PnProduto->clear();
    LbTroco->clear();
    sNotaManual.clear();
    sNotaEletronica.clear();
    const QString fundo = ProgramFolder() + QStringLiteral("/fundovenda.jpg");
    if (QFile::exists(fundo))
        ImgProduto->setPixmap(QPixmap(fundo));

    if (dm->sPostoAutomatico == QStringLiteral("S") && pTipoDoc == cDocECF)
        ActAbastecimentoExecute();
    else if (dm->PAFECF->gTXTAutomatico)
        ActImprimirDAVExecute();
    AvisaContingenciaPendente();
    xFechamento = false;
    EdtProduto->setFocus();
}

void TFrmEmiCupom::ProgressoFechamento(const QString& texto)
{
    PnInforma->setText(texto);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void GravaEmissaoFechamento(int pID, TEstadoFechamento& Estado)
{
    TDmPelgrum* dm = DmPelgrum;
    // A CF-e's record also keeps numbers ahead for the device's status, which the next closings
    // ask before their sale's session: it then commits nothing of its own. Only a transaction this
    // step commits itself can vouch for them.
    const bool reservaSessoes = !Estado.ChaveSAT.isEmpty() && !gConexao->InTransaction();
    QList<int> reservadas;
    // Another terminal's closing holding the same stock rows makes the whole step run again from
    // the order as stored, never one statement of it.
    ExecutaAcaoConcorrente(
        [&] {
            // First, before any row another terminal may want is held.
            if (reservaSessoes)
                reservadas = dm->ReservaSessoesSAT();
            if (!Estado.ChaveSAT.isEmpty()) {
                dm->Grava_DadosSAT(pID, Estado.ChaveSAT, Estado.CodigoSEFAZ, Estado.NumeroSessao);
                dm->GravaArquivoXML(Estado.ChaveSAT.toUtf8(), Estado.RetornoSAT);
            }
            // The order may have been reloaded by the emission.
            if (!dm->CdsPedidos->Active() || dm->CdsPedidos->IsEmpty() || dm->CdsPedidosID->AsInteger() != pID)
                dm->Dados_Pedido(pID, 0);
            ExecutaPosEmissao(Estado);
        },
        [&] { dm->Dados_Pedido(pID, 0); });
    dm->GuardaSessoesSATReservadas(reservadas);
}

TSessaoSAT RecuperaVendaSAT(int pID, int pSessao, TEstadoFechamento& Estado, QString& pFalha)
{
    TDmPelgrum* dm = DmPelgrum;
    TFscSAT* sat = DmFsc ? DmFsc->FscSAT1 : nullptr;
    if (!sat) {
        pFalha = QStringLiteral("O SAT não está configurado neste terminal.");
        return TSessaoSAT::Indefinida;
    }
    if (!dm->CdsPedidos->Active() || dm->CdsPedidos->IsEmpty() || dm->CdsPedidosID->AsInteger() != pID)
        dm->Dados_Pedido(pID, 0);
    // The device connected now, not the one this run saw last: a device swapped while the program
    // runs would answer for another's session.
    const QString numeros = dm->CdsPedidosNCFE_SESSAO->AsString().trimmed();
    if (!ConfirmaSATConectado(*dm, pFalha))
        return TSessaoSAT::Indefinida;
    const QString outroSAT = OutroSATDaSessao(numeros);
    // Another device is asked too (it may be the one that issued); its silence says nothing of
    // the sale.
    const auto semOutro = [&] {
        pFalha = MensagemOutroSAT(pID, pSessao, numeros, outroSAT)
            + QStringLiteral(" Ligue de novo o SAT %1 para saber.").arg(TDmPelgrum::SerieSATSessao(numeros));
        return TSessaoSAT::Indefinida;
    };
    const TSessaoSAT situacao = ConsultaSessaoSAT(pSessao, pFalha);
    if (!outroSAT.isEmpty() && situacao != TSessaoSAT::Emitida)
        return situacao == TSessaoSAT::SemDocumento ? semOutro() : situacao;
    if (situacao == TSessaoSAT::SemDocumento)
        pFalha.clear();
    if (situacao != TSessaoSAT::Emitida)
        return situacao;
    const QString chave = ChaveConferida(*sat);
    if (chave.isEmpty()) {
        pFalha = QStringLiteral("A resposta do SAT não traz um CF-e válido (sessão %1).").arg(pSessao);
        return TSessaoSAT::Indefinida;
    }
    const int codigoSEFAZ = sat->Resposta().codigoSEFAZ();
    const QByteArray retorno = sat->Resposta().RetornoStr().toUtf8();
    dfeCFe::TCFe recebido;
    recebido.Assign(*sat->CFe());
    // What the order would send, to compare with what the device holds; the component keeps the
    // device's CF-e afterwards, as the query left it.
    const bool gerado = dm->GerarSAT(pID);
    dfeCFe::TCFe enviado;
    enviado.Assign(*sat->CFe());
    sat->CFe()->Assign(recebido);
    if (!gerado) {
        pFalha = QStringLiteral("Não foi possível gerar o CF-e do pedido %1.").arg(pID);
        return TSessaoSAT::Indefinida;
    }
    int outro = 0;
    switch (DonoCFeSAT(pID, enviado, recebido, dm->CdsPedidosNCFE_SESSAO->AsString().trimmed(), outro)) {
    case TDonoCFeSAT::OutraVenda:
        if (!outroSAT.isEmpty())
            return semOutro();
        // Another sale under this session: this order was never issued.
        pFalha = QStringLiteral("A sessão %1 deste pedido foi usada antes por outra venda (CF-e %2), e o SAT "
                                "responde por ela com aquele CF-e: este pedido não tem CF-e emitido.")
                     .arg(pSessao)
                     .arg(chave);
        return TSessaoSAT::SemDocumento;
    case TDonoCFeSAT::OutroPedido:
        pFalha = MensagemOutroPedidoSAT(chave, outro, pID, pSessao);
        return TSessaoSAT::Indefinida;
    case TDonoCFeSAT::Pedido:
        break;
    }
    Estado.ChaveSAT = chave;
    Estado.NumeroSessao = pSessao;
    Estado.CodigoSEFAZ = codigoSEFAZ;
    Estado.RetornoSAT = retorno;
    return TSessaoSAT::Emitida;
}

TSessaoSAT SituacaoSessaoSAT(int pCodigoRetorno)
{
    if (pCodigoRetorno == 6000)
        return TSessaoSAT::Emitida;
    const int familia = pCodigoRetorno / 1000;
    if (pCodigoRetorno == 11003 || familia == 6)
        return TSessaoSAT::SemDocumento;
    // The answer of another kind of command (a status query, ...): the last command the device ran
    // under the number was neither a sale nor a cancellation. The order took the number before any
    // other command could draw it, so that command came first and the sale never reached the device.
    if (familia >= 4 && familia <= 18 && familia != 7 && familia != 11)
        return TSessaoSAT::SemDocumento;
    return TSessaoSAT::Indefinida;
}

namespace {

bool EmiteCFeSAT(int pID, TEstadoFechamento& pEstado)
{
    TDmPelgrum* dm = DmPelgrum;
    TFscSAT* sat = DmFsc->FscSAT1;
    if (!dm->GerarSAT(pID))
        return false;
    const int sessaoAnterior = dm->CdsPedidosNUMEROSESSAO->AsInteger();
    const QString numerosAnteriores = dm->CdsPedidosNCFE_SESSAO->AsString().trimmed();
    // What was built from the order, to compare with what the device answers and, when a session
    // query brings another sale, to send: the device's answer replaces the component's CF-e.
    dfeCFe::TCFe enviado;
    enviado.Assign(*sat->CFe());

    QString falhaAposEmitir;
    // The device connected now is asked for its status before anything is sent: a session names
    // the device that really receives it, and a resend asks the device that is there, not the one
    // the sale screen found at its opening (a device may be swapped while the program runs).
    {
        QString falha;
        if (!ConfirmaSATConectado(*dm, falha)) {
            ShowMessage(QStringLiteral("Não foi possível consultar o SAT antes do envio: %1. O CF-e não foi enviado.")
                            .arg(falha));
            pEstado.NadaEnviado = true;
            return false;
        }
    }
    // An earlier attempt drew a session for this order: the device may have issued it while the
    // order never learnt so. Its answer is asked for before anything is sent. When another device
    // than the session's is connected, it is asked too (it may be the one that issued, a swap
    // before the session's record); when it holds nothing of the sale, only the cashier, told the
    // session's device may hold a CF-e, may have a new one issued.
    bool recuperado = false;
    const bool consulta = sessaoAnterior > 0;
    const QString outroSAT = consulta ? OutroSATDaSessao(numerosAnteriores) : QString();
    if (consulta) {
        sat->Resposta().Clear();
        try {
            sat->ConsultarNumeroSessao(sessaoAnterior);
        } catch (const std::exception& e) {
            if (sat->Resposta().codigoDeRetorno() != 6000) {
                ShowException(e);
                return false;
            }
            falhaAposEmitir = ExceptionMessage(e);
        }
        const TSessaoSAT situacao = SituacaoSessaoSAT(sat->Resposta().codigoDeRetorno());
        recuperado = situacao == TSessaoSAT::Emitida;
        if (situacao == TSessaoSAT::Indefinida) {
            ShowMessage(QStringLiteral("Não foi possível consultar a sessão %1 no SAT: %2. O CF-e não foi enviado.")
                            .arg(sessaoAnterior)
                            .arg(sat->Resposta().mensagemRetorno()));
            return false;
        }
        int outro = 0;
        const TDonoCFeSAT dono
            = recuperado ? DonoCFeSAT(pID, enviado, *sat->CFe(), numerosAnteriores, outro) : TDonoCFeSAT::Pedido;
        if (recuperado && dono == TDonoCFeSAT::OutroPedido) {
            // The device holds a CF-e that may be this sale's, and another order holds its key:
            // neither a second order for it nor a second document for this sale.
            ShowMessage(MensagemOutroPedidoSAT(sat->CFe()->infCFe.ID, outro, pID, sessaoAnterior));
            return false;
        }
        if (recuperado && dono == TDonoCFeSAT::OutraVenda) {
            // Another sale answered under this session (a different basket, or numbered before
            // the session was this order's): this order was never issued, and gets a fresh session
            // (the rule refuses its old one while the order is pending).
            sat->DoLog(QStringLiteral("Sessão %1 do pedido %2 respondida com o CF-e de outra venda (%3): "
                                      "o pedido é enviado de novo com outra sessão.")
                           .arg(sessaoAnterior)
                           .arg(pID)
                           .arg(sat->Resposta().RetornoLst().value(8).trimmed()));
            recuperado = false;
            falhaAposEmitir.clear();
        }
        if (!recuperado)
            sat->CFe()->Assign(enviado);
        if (!recuperado && !outroSAT.isEmpty()) {
            const QString serie = TDmPelgrum::SerieSATSessao(numerosAnteriores);
            if (MessageDlg(MensagemOutroSAT(pID, sessaoAnterior, numerosAnteriores, outroSAT)
                        + QStringLiteral("\r\nConfira no SAT %1 se ele emitiu o CF-e desta venda antes de "
                                         "continuar.\r\n\r\nEmitir um novo CF-e desta venda no SAT %2? (Não: o "
                                         "pedido continua pendente.)")
                              .arg(serie, outroSAT),
                    mtConfirmation, { mbYes, mbNo })
                != mrYes)
                return false;
            sat->DoLog(QStringLiteral("Pedido %1 da sessão %2 do SAT %3 enviado ao SAT %4 por decisão do operador.")
                           .arg(pID)
                           .arg(sessaoAnterior)
                           .arg(serie, outroSAT));
        }
    }

    // The session this order holds on the database and the device's numbers committed with it:
    // the session its CF-e is stored under, whatever session an answer names.
    int sessaoGravada = sessaoAnterior;
    QString numerosGravados = numerosAnteriores;
    if (!recuperado) {
        // The session the device will answer under is on the committed order before the device is
        // called: a failure between its answer and the order's update is then found again by a
        // session query, never by a second document.
        dm->sSessaoSATNoPedido = true;
        const auto semRegistro = qScopeGuard([dm] { dm->sSessaoSATNoPedido = false; });
        TSessaoSATObservada observa(*sat, [dm, pID, &sessaoGravada, &numerosGravados](int n) {
            if (!dm->Dados_Pedido(pID, 0))
                throw Exception(QStringLiteral("Pedido não encontrado. O CF-e não foi enviado."));
            const QString numeros = dm->NumerosCFeSATSessao();
            dm->CdsPedidos->Edit();
            dm->CdsPedidosNUMEROSESSAO->SetAsInteger(n);
            dm->CdsPedidosHORA_SESSAO->SetAsString(MomentoSessaoSAT(Now()));
            dm->CdsPedidosNCFE_SESSAO->SetAsString(numeros);
            if (!GravaAlteracoes(dm->CdsPedidos))
                throw Exception(
                    QStringLiteral("Não foi possível gravar o número de sessão no pedido. O CF-e não foi enviado."));
            sessaoGravada = n;
            numerosGravados = numeros;
        });
        sat->Resposta().Clear();
        try {
            sat->EnviarDadosVenda();
        } catch (const std::exception& e) {
            // The device issued the CF-e and only its processing here failed: the answer stays.
            if (sat->Resposta().codigoDeRetorno() != 6000) {
                ShowException(e);
                return false;
            }
            falhaAposEmitir = ExceptionMessage(e);
        }
    }

    const TFscSATResposta& r = sat->Resposta();
    if (r.codigoDeRetorno() != 6000) {
        ShowMessage(QStringLiteral("Messagem do retorno: ") + r.mensagemRetorno()
            + QStringLiteral("\r\nMensagem da seFaz: ") + r.mensagemSEFAZ());
        return false;
    }
    const QString chave = ChaveConferida(*sat);
    if (chave.isEmpty()) {
        // The order stays pending with its session: the next F4 asks the device what it issued.
        ShowMessage(QStringLiteral("A resposta do SAT não traz um CF-e válido (sessão %1). O pedido continua "
                                   "pendente.%2")
                        .arg(sessaoGravada)
                        .arg(falhaAposEmitir.isEmpty() ? QString() : QStringLiteral("\r\n") + falhaAposEmitir));
        return false;
    }
    // A well-formed answer may still carry another sale: it confirms nothing unless it is this
    // order's, under the session the order holds.
    if (!recuperado) {
        int outro = 0;
        const TDonoCFeSAT dono = r.numeroSessao() > 0 && r.numeroSessao() != sessaoGravada
            ? TDonoCFeSAT::OutraVenda
            : DonoCFeSAT(pID, enviado, *sat->CFe(), numerosGravados, outro);
        if (dono == TDonoCFeSAT::OutroPedido) {
            sat->DoLog(QStringLiteral("Resposta da sessão %1 do pedido %2 com o CF-e do pedido %3 (%4).")
                           .arg(sessaoGravada)
                           .arg(pID)
                           .arg(outro)
                           .arg(chave));
            ShowMessage(MensagemOutroPedidoSAT(chave, outro, pID, sessaoGravada));
            return false;
        }
        if (dono == TDonoCFeSAT::OutraVenda) {
            sat->DoLog(QStringLiteral("Resposta da sessão %1 do pedido %2 com o CF-e de outra venda (%3).")
                           .arg(sessaoGravada)
                           .arg(pID)
                           .arg(chave));
            ShowMessage(QStringLiteral("A resposta do SAT traz o CF-e de outra venda (chave %1). O pedido continua "
                                       "pendente com a sessão %2.")
                            .arg(chave)
                            .arg(sessaoGravada));
            return false;
        }
    }
    // The answer is stored by the closing's one transaction that follows.
    pEstado.ChaveSAT = chave;
    pEstado.NumeroSessao = sessaoGravada;
    pEstado.CodigoSEFAZ = r.codigoSEFAZ();
    pEstado.RetornoSAT = r.RetornoStr().toUtf8();
    pEstado.FalhaAposEmitir = falhaAposEmitir;
    pEstado.MomentoCFeSAT = sat->CFe()->ide.DataHora();
    return true;
}

void ImprimeExtratoSAT()
{
    TDmPelgrum* dm = DmPelgrum;
    TFscSAT* sat = DmFsc->FscSAT1;
    try {
        if (dm->sSAT_EXT_RESUMIDO == QStringLiteral("S"))
            sat->ImprimirExtratoResumido();
        else {
            if (DmFsc->FscSATExtratoESCPOS1)
                DmFsc->FscSATExtratoESCPOS1->SoftwareHouse = QStringLiteral("CFe-SAT gerado por Tivenco ");
            sat->ImprimirExtrato();
        }
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

} // namespace
