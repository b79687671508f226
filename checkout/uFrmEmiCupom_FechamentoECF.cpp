// The fiscal-printer coupon's finishing in the sale closing (document kind 0): subtotal, payments,
// closing text and a final check, resumed at the step where the printer stopped answering; and the
// closing text itself.

#include "checkout/uFechamentoVenda.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uLancamentosVenda.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/comp/FscECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QLabel>
#include <QLineEdit>

namespace FechamentoECF {

namespace {

// Steers the printer through the end of a coupon and brings stored orders and items back in line
// with what the printer reports. EmiteCupomECF keeps a step counter and passes its outcome through
// TEstadoFechamento: Sucesso gates each step, Abandonado tells that the cashier gave up. The text
// builders take their data from the records current in DmPelgrum, so the order must be loaded
// before they run. RecuperaCupomECFLivre looks up, through PedidoPendenteECF, the unconfirmed
// order of the printer's last coupon, then marks it cancelled or finishes the sale.
const QString cFimLinha = QStringLiteral("\r\n");

// The state programmes' lines (MG, DF, PB) for the order current in DmPelgrum.
QString LinhasProgramasEstaduais()
{
    TDmPelgrum* dm = DmPelgrum;
    const QString uf = dm->CdsEmpresaUF->AsString().trimmed().toUpper();
    // Digits only, so that the cuts by length below count digits and not punctuation.
    const QString cnpj = SomenteNumeros(dm->CdsEmpresaCNPJ_CPF->AsString());
    const TDateTime entrega = dm->CdsPedidosDATA_ENTREGA->AsDateTime();
    const double total = dm->CdsPedidosVALOR_TOTAL->AsFloat();
    QString t;
    // The identifier's first eight digits, the delivery date and the total run together without
    // separators; the cast to an integer leaves the total without cents.
    if (uf == QLatin1String("MG"))
        t += QStringLiteral("MINAS LEGAL: ") + cnpj.left(8) + FormatDateTime(QStringLiteral("ddmmyyyy"), entrega)
            + QString::number(qint64(TruncaValor(0, total).ToDouble())) + cFimLinha;
    // The tax burden is shown as a share of the total: 18 on a total of 120 gives 15.
    if (uf == QLatin1String("DF")) {
        // A zero total has no share to show: 0 rather than a division by it.
        const double percentual = total > 0 ? dm->CdsPedidosVALOR_CARGA_TRIB->AsFloat() * 100 / total : 0;
        t += QStringLiteral("ESTABELECIMENTO INCLUIDO NO PROGRAMA DE") + cFimLinha
            + QStringLiteral("CONCESSAO DE CREDITOS - LEI Nº 4.159/08") + cFimLinha
            + QStringLiteral("NOTA LEGAL: ICMS: ") + FormatFloat(QStringLiteral("0.00"), percentual) + cFimLinha;
    }
    // Stripping the formatted total to its digits leaves it in cents: 150.75 is written as 15075.
    if (uf == QLatin1String("PB"))
        t += QStringLiteral("PARAIBA LEGAL - RECEITA CIDADÃ") + cFimLinha + QStringLiteral("TORPEDO PREMIADO: ")
            + cnpj.left(14) + QLatin1Char(' ') + FormatDateTime(QStringLiteral("ddmmyyyy"), entrega) + QLatin1Char(' ')
            + SomenteNumeros(FormatFloat(QStringLiteral("0.00"), total)) + QLatin1Char(' ')
            + SomenteNumeros(dm->CdsPedidosCNPJCPF->AsString()) + cFimLinha;
    // Empty for a company in another state, so callers can append it unconditionally.
    return t;
}

} // namespace

} // namespace FechamentoECF

// Joins the optional lines in a fixed order, each ending its own line, and closes with the thanks.
// The order, its table and its vehicle are read from the current record, which EmiteCupomECF
// reloads just before calling.
QString MensagemFechamentoECF(bool pDAV, const QString& pNotaManual, const QString& pNotaEletronica)
{
    using namespace FechamentoECF;
    TDmPelgrum* dm = DmPelgrum;
    QString t;
    if (pDAV) {
        const QString pv = dm->CdsPedidosNUMPV->AsString();
        if (!pv.isEmpty())
            t += QStringLiteral("PV") + pv;
        else {
            const int classe = dm->CdsPedidosID_CLASSIFICACAO->AsInteger();
            // The type may be read only after the classification was loaded; an order without one,
            // or whose load fails, falls back to the plain DAV label.
            const bool os = classe != 0 && dm->Dados_PedidoClassificacao(0, classe, false)
                && dm->CdsPedidoClassTIPO->AsInteger() == 4;
            t += (os ? QStringLiteral("DAV-OS No.: ") : QStringLiteral("DAV")) + dm->CdsPedidosNUMDAV->AsString()
                + QLatin1Char(' ');
        }
        t += cFimLinha;
    }
    // A number made only of blanks counts as absent. The manual and the electronic note are tested
    // apart, so both lines can appear.
    if (!pNotaManual.trimmed().isEmpty())
        t += QStringLiteral("NF: ") + pNotaManual + cFimLinha;
    if (!pNotaEletronica.trimmed().isEmpty())
        t += QStringLiteral("NF: ") + pNotaEletronica + cFimLinha;
    if (!dm->CdsPedidosNAUTORIZA_VIDALINK->AsString().isEmpty())
        t += QStringLiteral("Autorização No.: ") + dm->CdsPedidosNAUTORIZA_VIDALINK->AsString() + cFimLinha;
    const int mesa = dm->CdsPedidosID_MESA->AsInteger();
    if (mesa > 0) {
        const int cer = dm->CdsPedidosCER->AsInteger();
        // A CER number of 1 or more means the table's check was printed, and the line cites it
        // with its COO; with 0 the line states that none was issued.
        if (cer >= 1)
            t += QStringLiteral("ECF: ") + dm->PAFECF->gCaixa + QStringLiteral(" - Conferência de Mesa - ")
                + QStringLiteral("CER nº ") + ZerosEsquerda(QString::number(cer), 4) + QStringLiteral(" - COO nº ")
                + ZerosEsquerda(QString::number(dm->CdsPedidosCOO_CONF_MESA->AsInteger()), 6) + cFimLinha;
        else
            t += QStringLiteral("Consumo da Mesa ") + RetornaNumeroMesa(mesa)
                + QStringLiteral(" – SEM EMISSÃO DE CONFERÊNCIA DE MESA") + cFimLinha;
    }
    if (dm->CdsPedidosABASTECIMENTO->AsString() == QStringLiteral("S"))
        t += lancamentosvenda::LinhasEncerrantes(dm->CdsPedidosID->AsInteger());
    t += LinhasProgramasEstaduais();
    if (!dm->CdsPedidosPLACA_VEIC->AsString().isEmpty())
        t += QStringLiteral("Placa: ") + dm->CdsPedidosPLACA_VEIC->AsString() + QStringLiteral(" - ")
            + QStringLiteral("Hodometro: ") + dm->CdsPedidosODOMETRO->AsString() + cFimLinha;
    t += lancamentosvenda::LinhaTributos(dm);
    t += QStringLiteral("Obrigado! Volte sempre!!!");
    return t;
}

// The shorter closing text for a table: the caller's first line, then the state and tax lines,
// without the order, note or vehicle lines.
QString MensagemFechamentoECFMesa(const QString& pPrimeiraLinha)
{
    using namespace FechamentoECF;
    return pPrimeiraLinha + cFimLinha + MensagemProgramasEstaduaisECF();
}

QString MensagemProgramasEstaduaisECF()
{
    using namespace FechamentoECF;
    return LinhasProgramasEstaduais() + lancamentosvenda::LinhaTributos(DmPelgrum);
}

// Expects pEstado.Sucesso to be true on entry: when it is false no step runs and the first round
// goes straight to the retry question. Returns normally in both outcomes, so the caller must look
// at pEstado.
void TFrmEmiCupom::EmiteCupomECF(TEstadoFechamento& pEstado, const std::function<void(bool)>& pBloqueia)
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    const int id = dm->CdsPedidosID->AsInteger();
    const bool bloqueiaTef = paf->sTipoTef == 0 || paf->sTipoTef == 2;
    // 1 is the subtotal, 2 the payments, 3 the closing text, 4 the end. 0 means that all was
    // printed but the printer failed the last check.
    int passo = 1;
    // Declared outside the loop so that it survives a retry; payments the printer already took are
    // not sent twice.
    int registrados = 1; // the position of the next payment row to register
    bool descontoSomado = false;

    while (passo < 4) {
        ProgressoFechamento(QStringLiteral("imprimindo o fechamento do cupom!"));
        if (passo == 1 && pEstado.Sucesso) {
            ProgressoFechamento(QStringLiteral("Subtotaliza o cupom fiscal!"));
            // Without discount or surcharge the subtotal still goes out, as a discount of zero.
            QString tipo = QStringLiteral("D");
            QString valor = FormatFloat(QStringLiteral("0.00"), 0);
            // The order's discount joins the card networks' once, however often the step runs.
            if (dm->CdsPedidosDESCONTO->AsFloat() > 0 && !descontoSomado) {
                pEstado.DescontoTEF += dm->CdsPedidosDESCONTO->AsFloat();
                descontoSomado = true;
            }
            // A discount travels as a negative value: 5 from the cards plus 10 from the order is
            // sent as -15.
            if (pEstado.DescontoTEF > 0)
                valor = FormatFloat(QStringLiteral("0.00"), -pEstado.DescontoTEF);
            if (dm->CdsPedidosACRESCIMO->AsFloat() > 0) {
                valor = FormatFloat(QStringLiteral("0.00"), dm->CdsPedidosACRESCIMO->AsFloat());
                tipo = QStringLiteral("A");
            }
            pEstado.Sucesso = paf->IniciaFechamentoCupom(tipo, valor);
            if (pEstado.Sucesso)
                passo = 2;
        }
        if (passo == 2 && pEstado.Sucesso) {
            ProgressoFechamento(QStringLiteral("Registra formas de pagamento!"));
            // Reloaded on every attempt; the saved position therefore refers to the list
            // PagamentosNaOrdemECF returns, not to the dataset's cursor.
            dm->Dados_PedidoFP(id, false);
            const QList<int> ordem = lancamentosvenda::PagamentosNaOrdemECF(dm);
            for (int posicao = 1; posicao <= ordem.size(); ++posicao) {
                if (!dm->CdsPedidoFP->Locate(QStringLiteral("ID"), ordem.at(posicao - 1)))
                    continue;
                ProgressoFechamento(QStringLiteral("Registrando ") + dm->CdsPedidoFPDESCRICAO->AsString());
                SleepProcessingEvents(PausaRegistroECFMs);
                // If the second of three payments fails, registrados stays at 2: the next attempt
                // passes over the first and resumes with the second.
                if (posicao != registrados)
                    continue;
                const int k = dm->CdsPedidoFPTIPO_DOCUMENTO->AsInteger();
                double valor = dm->CdsPedidoFPVALOR->AsFloat();
                // For a card the change is added and the row's discount taken off: 100 with change
                // 20 and discount 5 is registered as 115.
                if (k == 2)
                    valor += dm->CdsPedidoFPTROCO->AsFloat() - dm->CdsPedidoFPDESCONTO->AsFloat();
                valor = TruncaValor(paf->gDecimais, valor).ToDouble();
                pEstado.Sucesso = paf->RegistraFormaPagtoCupom(NomeFormaECF(k), valor);
                if (!pEstado.Sucesso)
                    break;
                // The payment's A2 waits for the order's confirmation: a coupon given up later
                // must leave the day's totals as they were.
                ++registrados;
            }
            if (pEstado.Sucesso)
                passo = 3;
        }
        if (passo == 3 && pEstado.Sucesso) {
            ProgressoFechamento(QStringLiteral("Conclui o fechamento do cupom!"));
            // The closing text reads the order's fields, so the header is loaded afresh before it
            // is built.
            dm->Dados_Pedido(id, 0);
            pEstado.Sucesso = paf->TerminaFechamentoCupom(MensagemFechamentoECF(sDAV, sNotaManual, sNotaEletronica));
            if (pEstado.Sucesso)
                passo = 4;
        }
        // Nothing is left to print at step 0; once the printer answers again, only the check below
        // is repeated.
        if (passo == 0)
            passo = 4;
        // Sucesso tells only that the last command was accepted. Step 0 instead of an earlier one
        // keeps a failure here from printing anything again.
        if (pEstado.Sucesso && passo == 4 && !paf->VerificaImpressoraLigada()) {
            pEstado.Sucesso = false;
            passo = 0;
        }
        if (pEstado.Sucesso)
            continue;

        // Called with false before the question and with true again only on a retry, so giving up
        // leaves the block released.
        if (bloqueiaTef)
            pBloqueia(false);
        JaHouveErroFechamento = true;
        if (!PedeConfirmacao(QStringLiteral("Impressora não responde, deseja tentar novamente"))) {
            dm->Dados_PedidoFP(id, false);
            // Asked once and kept: the same answer decides both the coupon's cancellation and the
            // message to switch the printer on.
            const bool ligada = paf->VerificaImpressoraLigada();
            // Cancels only a coupon waiting for payment. A state that cannot be read comes back as
            // unknown and cancels nothing.
            if (ligada && DmFsc && DmFsc->FscECF1 && EstadoECFSemFalha() == TFscECFEstado::estPagamento)
                CancelarDocumentoECF(true, 0);
            // The sale's approved cards must not stay with the manager. After the coupon's
            // cancellation: a card cancellation's receipt needs the printer free.
            if (paf->gCartoes > 0 && dm->Dados_PedidoFP(id, true))
                paf->VerificaResolvePendenciaTEF(dm->CdsPedidoFP, false, false);
            dm->Dados_PedidoFP(id, false);
            if (!ligada)
                PnInforma->setText(QStringLiteral("Ligue a impressora para fechar o cupom!"));
            HabilitaAcoes(true);
            EdtProduto->setFocus();
            xFechamento = false;
            // Sets giving up apart from an ordinary failure, since Sucesso is false in both.
            pEstado.Abandonado = true;
            return;
        }
        if (bloqueiaTef)
            pBloqueia(true);
        ProgressoFechamento(QStringLiteral("Aguarde... Preparando para iniciar nova tentativa!"));
        SleepProcessingEvents(PausaNovaTentativaECFMs);
        // While steps 1 to 3 are pending, a printer that is still silent makes the next round skip
        // them and ask again.
        pEstado.Sucesso = paf->VerificaImpressoraLigada();
    }
}

// Returns 0 when the printer fails to give its serial number or no order matches. Terminal and
// serial number are compared too, because another printer can have issued the same coupon number.
int TFrmEmiCupom::PedidoPendenteECF(int pCOO)
{
    QString serie;
    try {
        serie = DmFsc && DmFsc->FscECF1 ? DmFsc->FscECF1->NumSerie() : QString();
    } catch (const Exception&) {
        return 0;
    }
    auto qry = Consulta({ QStringLiteral("select max(p.id) from pedido p"), QStringLiteral("where p.coo = :pCOO"),
        QStringLiteral("and p.caixa = :pCaixa"), QStringLiteral("and p.numserieecf = :pSerie"),
        QStringLiteral("and coalesce(p.confirmada, 'N') = 'N'"),
        QStringLiteral("and coalesce(p.cancelado, 'N') = 'N'") });
    qry->ParamByName(QStringLiteral("pCOO"))->SetAsInteger(pCOO);
    qry->ParamByName(QStringLiteral("pCaixa"))->SetAsString(DmPelgrum->PAFECF->gCaixa);
    qry->ParamByName(QStringLiteral("pSerie"))->SetAsString(serie.left(30));
    qry->Open();
    // An aggregate without matching rows still returns one row, holding null, so the null test is
    // what detects that nothing was found.
    return qry->Eof() || qry->Fields(0)->IsNull() ? 0 : qry->Fields(0)->AsInteger();
}

void TFrmEmiCupom::RecuperaCupomECFLivre()
{
    TDmPelgrum* dm = DmPelgrum;
    TFscECF* ecf = DmFsc ? DmFsc->FscECF1 : nullptr;
    if (!ecf)
        return;
    TFscECFUltimoDocumento ultimo;
    try {
        ultimo = ecf->UltimoDocumento();
    } catch (const Exception&) {
        return;
    }
    // Any other kind of last document does not tell how a pending coupon ended, so the order is
    // left untouched.
    if (ultimo.Tipo != TFscECFTipoDocumento::CupomFechado && ultimo.Tipo != TFscECFTipoDocumento::CupomCancelado
        && ultimo.Tipo != TFscECFTipoDocumento::Cancelamento)
        return;
    const int id = PedidoPendenteECF(ultimo.COOCupom);
    if (id <= 0 || !dm->Dados_Pedido(id, 0))
        return;
    if (ultimo.Tipo != TFscECFTipoDocumento::CupomFechado) {
        // The printer cancelled the coupon: the order goes with it, nothing else happened.
        dm->CdsPedidos->Edit();
        dm->CdsPedidosCANCELADO->SetAsString(QStringLiteral("S"));
        GravaAlteracoes(dm->CdsPedidos);
    } else {
        // The coupon closed on paper: the sale is out, and is finished as the closing would have,
        // waiting a bounded time for rows another terminal holds.
        TEstadoFechamento estado;
        // An abort ends quietly, while other errors are shown; either way the external steps below
        // are skipped.
        try {
            GravaEmissaoFechamento(id, estado);
        } catch (const EAbort&) {
            estado.Sucesso = false;
        } catch (const std::exception& e) {
            estado.Sucesso = false;
            ShowMessage(MensagemFalhaGravacao(e));
        }
        // Receipts and slips follow only a sale that was recorded. They read the current order,
        // hence the reload; an exception there is shown and does not stop the cleanup below.
        if (estado.Sucesso) {
            dm->Dados_Pedido(id, 0);
            try {
                ExecutaPassosExternos(estado);
            } catch (const std::exception& e) {
                ShowException(e);
            }
        }
    }
    // Loading with id 0 leaves no recovered order behind as the current sale, whichever way the
    // recovery ended.
    dm->Dados_Pedido(0, 0);
    dm->Dados_PedidoItens(0);
    dm->Dados_PedidoFP(0, false);
}

// Compares the stored item numbers with the printer's last one: if the printer stopped at 3 and
// the order holds 1 to 4, item 4 is deleted.
void TFrmEmiCupom::DescartaItensForaDoCupom()
{
    TDmPelgrum* dm = DmPelgrum;
    int ultimo = 0;
    try {
        ultimo = DmFsc->FscECF1->NumUltItem();
    } catch (const Exception&) {
        // Leaving here matters: going on with ultimo at 0 would mark every numbered item as
        // surplus.
        return;
    }
    // Items stored whose registration the printer never answered: taken back as a refused one.
    QList<int> sobras;
    dm->Dados_PedidoItens(dm->CdsPedidosID->AsInteger());
    for (dm->CdsPedidoItens->First(); !dm->CdsPedidoItens->Eof(); dm->CdsPedidoItens->Next())
        if (dm->CdsPedidoItensNUM_ITEM->AsInteger() > ultimo)
            sobras << dm->CdsPedidoItensID->AsInteger();
    // The ids are gathered first so that no row is deleted while the dataset is being walked.
    for (int item : sobras)
        dm->ApagaRegistroItem(item);
}

// Gives the payment name configured for the printer; a type outside 0 to 5 is registered under
// gOUTROS.
QString TFrmEmiCupom::NomeFormaECF(int pTipoDocumento) const
{
    const TFuncoesPAF* paf = DmPelgrum->PAFECF;
    switch (pTipoDocumento) {
    case 0:
        return paf->gDINHEIRO;
    case 1:
        return paf->gCHEQUE;
    case 2:
        return paf->gCARTAO;
    case 3:
        return paf->gNP;
    case 4:
        return paf->gCARNE;
    case 5:
        return paf->gBOLETO;
    default:
        return paf->gOUTROS;
    }
}

// Turns a missing or failing printer into estDesconhecido, so the give-up path of EmiteCupomECF
// can test the state without an exception cutting its cleanup short.
TFscECFEstado TFrmEmiCupom::EstadoECFSemFalha() const
{
    try {
        return DmFsc && DmFsc->FscECF1 ? DmFsc->FscECF1->Estado() : TFscECFEstado::estDesconhecido;
    } catch (const Exception&) {
        return TFscECFEstado::estDesconhecido;
    }
}
