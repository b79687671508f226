/*
 * Turns pending fuel dispensings into cash orders and issues each as a coupon on the fiscal
 * printer. LocalizaEmiteAbastecPendente collects the ids and positions the list on one at a time;
 * RegistraCupomAbastPendente writes its order in a single transaction; the order is then reloaded
 * and EmiteCupomPendente prints, confirms and posts it. The steps hand data over mainly through
 * the current rows of shared data modules, so loads and positioning must keep their order. A
 * dispensing refused at registration is skipped, while a failure in issuing ends the run.
 */
#include "catalog/uDMClientes.h"
#include "catalog/uDmProdutos.h"
#include "checkout/uCupomAbastPendente.h"
#include "checkout/uLancamentosVenda.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fuel/uDmPosto.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

namespace cupomabastpendente {

namespace {

// The coupon's closing text for the order current in the module: its fuel lines padded and all
// marked automatic, unlike the sale's.
QString MensagemPendente(TDmPelgrum* dm)
{
    QString t;
    const QString nota = dm->CdsPedidosNUMERO_DOC->AsString().trimmed();
    // An order without a document number gets no "NF:" line rather than an empty one.
    if (!nota.isEmpty())
        t += QStringLiteral("NF: ") + nota + QStringLiteral("\r\n");
    t += lancamentosvenda::LinhasEncerrantes(dm->CdsPedidosID->AsInteger(), { true, true });
    t += lancamentosvenda::LinhaTributos(dm);
    t += QStringLiteral("Obrigado! Volte sempre!!!");
    return t;
}

// The order loaded in the module issued as one coupon and confirmed; false on any failure of the
// printer (the coupon then stays as the printer left it, for the sale's recovery).
bool EmiteCupomPendente(TDmPelgrum* dm)
{
    TFuncoesPAF* paf = dm->PAFECF;
    TDmProdutos* prod = DmProdutos;
    // The id is kept from the start because the stock and payment steps at the end need it after
    // the datasets have been used and reloaded.
    const int id = dm->CdsPedidosID->AsInteger();
    dm->PreencheClienteCupomContato(dm->CdsPedidosIDCLIENTE->AsInteger());
    QString mensagem;
    if (!dm->IncluirCupomExecute(mensagem, true, false)) {
        if (!mensagem.isEmpty())
            MessageDlg(mensagem, mtError, { mbOK });
        return false;
    }
    // Read only after IncluirCupomExecute: the caller lets through only orders whose COO is still
    // 0, so an earlier reading would mark the dispensings with no coupon number.
    const int coo = dm->CdsPedidosCOO->AsInteger();
    const QString nota = dm->CdsPedidosNUMERO_DOC->AsString().trimmed();
    for (dm->CdsPedidoItens->First(); !dm->CdsPedidoItens->Eof(); dm->CdsPedidoItens->Next()) {
        prod->Dados_Produto(dm->CdsPedidoItensEAN13->AsString());
        // An item the printer would not take leaves a coupon that cannot be paid: stop here.
        if (!dm->RegistraItemECF(FormatFloat(QStringLiteral("0.000"), dm->CdsPedidoItensQUANTIDADE->AsFloat())))
            return false;
        paf->AtualizaINI(false);
        if (dm->CdsPedidoItensCANCELADO->AsString() == QStringLiteral("S"))
            paf->CancelarItemCupom(ZerosEsquerda(dm->CdsPedidoItensNUM_ITEM->AsString(), 3));
        // Items that did not come from a pump have no positive id here and are left alone. The
        // dispensing receives the coupon number, the document number and the order's delivery date
        // and time, with the same status 4 that the order itself gets further down.
        const int abastecimento = dm->CdsPedidoItensID_ABASTECIMENTO->AsInteger();
        if (abastecimento > 0 && DmPosto)
            DmPosto->AlteraStatusAbastecimento(abastecimento, 4, coo, nota, dm->CdsPedidosDATA_ENTREGA->AsDateTime(),
                dm->CdsPedidosHORA_ENTREGA->AsDateTime());
    }
    // Each step runs only if the printer accepted the one before, and a refusal returns with the
    // order unconfirmed. The whole total is paid under the cash name, matching the single cash
    // payment that RegistraCupomAbastPendente records.
    if (!paf->IniciaFechamentoCupom(QStringLiteral("D"), QStringLiteral("0,00"))
        || !paf->RegistraFormaPagtoCupom(
            paf->gDINHEIRO, TruncaValor(paf->gDecimais, dm->CdsPedidosVALOR_TOTAL->AsFloat()).ToDouble())
        || !paf->TerminaFechamentoCupom(MensagemPendente(dm)))
        return false;
    paf->AtualizaINI(false);

    // The order is confirmed only now that the printer has closed the coupon. Any false returned
    // after this save concerns stock or payment posting, with the coupon already issued.
    dm->CdsPedidos->Edit();
    dm->CdsPedidosCONFIRMADA->SetAsString(QStringLiteral("S"));
    if (dm->CdsPedidosABASTECIMENTO->AsString() == QStringLiteral("S"))
        dm->CdsPedidosSTATUS_ABASTEC->SetAsInteger(4);
    if (!GravaAlteracoes(dm->CdsPedidos))
        return false;
    // Stock moves only when the order has a classification, that classification loads, and it is
    // flagged "S". Otherwise the step is skipped and does not count as a failure.
    if (dm->CdsPedidosID_CLASSIFICACAO->AsInteger() != 0
        && dm->Dados_PedidoClassificacao(0, dm->CdsPedidosID_CLASSIFICACAO->AsInteger(), false)
        && dm->CdsPedidoClassBAIXAR_ESTOQUE->AsString() == QStringLiteral("S")) {
        // The printing loop left the item dataset at its end, so the items are loaded afresh
        // before they are handed to the stock movement.
        dm->Dados_PedidoItens(id);
        if (!dm->Movimenta_Estoque(0, dm->CdsPedidoItens))
            return false;
    }
    // Paid on the printer like any coupon: the day's A2 takes it.
    if (!lancamentosvenda::LancaPagamentos(dm, id, true,
            QStringLiteral("EMISSAO DE CUPOM FISCAL No: ") + QString::number(dm->CdsPedidosCOO->AsInteger())))
        return false;
    // Kept last, after the confirmation and the postings; moved ahead of them it would work on the
    // order as it stood before those writes.
    dm->AjustarMD5Pedido(id);
    return true;
}

} // namespace

// Works on the current row of CdsAbastecimentos1, which the caller must have located. Returns the
// new order's id, or 0 when the dispensing is refused; an unknown nozzle, tank or product raises
// an exception before the commit.
int RegistraCupomAbastPendente(TDmPelgrum* dm)
{
    TDmPosto* posto = DmPosto;
    TDmProdutos* prod = DmProdutos;
    TScopedTransaction transacao(*gConexao);
    // Id 0 is loaded so that the new order does not start among the rows of an earlier one.
    dm->Dados_Pedido(0, 0);
    dm->Dados_PedidoItens(0);
    dm->Dados_PedidoFP(0, false);
    dm->CdsPedidos->Append();
    // The row has only just been appended, so IDCLIENTE can hold nothing but what the append
    // itself filled in.
    if (DmClientes && DmClientes->Dados_Contato(dm->CdsPedidosIDCLIENTE->AsInteger()))
        dm->PreencheDadosCliente(0);
    // One clock reading serves all four fields. With separate readings around midnight an order
    // could get the old day's date and a time just after 00:00.
    const TDateTime agora = Now();
    dm->CdsPedidosDATA_PEDIDO->SetAsDateTime(DateOf(agora));
    dm->CdsPedidosDATA_ENTREGA->SetAsDateTime(DateOf(agora));
    dm->CdsPedidosHORA_PEDIDO->SetAsDateTime(agora);
    dm->CdsPedidosHORA_ENTREGA->SetAsDateTime(agora);
    dm->CdsPedidosVALOR->SetAsFloat(0);
    dm->CdsPedidosVALOR_TOTAL->SetAsFloat(0);
    // This first save, with zero totals, puts the order in place before its item is inserted; the
    // real totals follow in a second save.
    if (!GravaAlteracoes(dm->CdsPedidos))
        Abort();
    const int id = dm->CdsPedidosID->AsInteger();

    double total = 0, federal = 0, estadual = 0, municipal = 0;
    QString nota;
    TClientDataSet* lista = posto->CdsAbastecimentos1;
    if (lista->Active() && !lista->IsEmpty()) {
        TAbastecimento a;
        a.ID = posto->CdsAbastecimentos1ID->AsInteger();
        a.Num_Bico = posto->CdsAbastecimentos1NUM_BICO->AsString();
        a.Data = posto->CdsAbastecimentos1DATA_ABAST->AsDateTime();
        a.Hora = posto->CdsAbastecimentos1HORA_ABASTEC->AsDateTime();
        a.Encerrante = posto->CdsAbastecimentos1ENCERRANTE->AsFloat();
        a.Litros = posto->CdsAbastecimentos1LITROS->AsFloat();
        a.Preco_Unit = posto->CdsAbastecimentos1PRECO_UNIT->AsFloat();
        a.Valor_Total = posto->CdsAbastecimentos1VALOR_TOTAL->AsFloat();
        a.NumeroDoc = posto->CdsAbastecimentos1NOTAFISCAL_NUM->AsString();
        total = a.Valor_Total;
        nota = a.NumeroDoc;
        // The product is reached by steps: the nozzle gives the pump and the tank, and the tank
        // gives the product. Each lookup depends on the row loaded by the one before.
        if (!posto->Dados_Bicos(a.Num_Bico))
            throw Exception(QStringLiteral("Bico ") + a.Num_Bico + QStringLiteral(" não cadastrado."));
        a.ID_Bico = posto->CdsBicosID->AsInteger();
        a.ID_Bomba = posto->CdsBicosID_BOMBA->AsInteger();
        a.ID_Tanque = posto->CdsBicosID_TANQUE->AsInteger();
        posto->Dados_Bomba(a.ID_Bomba);
        if (!posto->Dados_Tanque(a.ID_Tanque) || !prod->Dados_Produto(posto->CdsTanquesID_PRODUTO->AsInteger()))
            throw Exception(QStringLiteral("Produto do bico ") + a.Num_Bico + QStringLiteral(" não encontrado."));
        prod->Dados_NCM(prod->CdsProdutosCODIGO_NCM->AsString(), prod->CdsProdutosEXCECAO_NCM->AsInteger());
        // InsereItemCupom receives only the litres as a measure of the dispensing, so the full
        // record is placed in the global before the call.
        gAbastecimento = a;
        // Refused when another terminal took the dispensing: nothing of this order stays.
        if (!dm->InsereItemCupom(a.Litros, 0, 0, false)) {
            // The rollback undoes the database work, but the client datasets still hold the rows
            // in memory, so they are emptied as well. The 0 makes the caller go on to the next
            // dispensing.
            transacao.Rollback();
            dm->Dados_Pedido(0, 0);
            dm->Dados_PedidoItens(0);
            dm->Dados_PedidoFP(0, false);
            return 0;
        }
        // The tax base is taken from the item as it was inserted, with discount and surcharge, not
        // from the dispensing's total. A base of 200 at a rate of 10 gives 20. Without an NCM row
        // the three amounts stay at zero.
        const double base
            = ValorCobradoItem(dm->CdsPedidoItensQUANTIDADE->AsFloat(), dm->CdsPedidoItensVALOR->AsFloat(),
                dm->CdsPedidoItensDESCONTO->AsFloat(), dm->CdsPedidoItensACRESCIMO->AsFloat(), dm->PAFECF->gDecimais)
                  .ToDouble();
        if (prod->CdsNCM->Active() && !prod->CdsNCM->IsEmpty()) {
            federal = base * prod->CdsNCMALIQ_NACIONAL->AsFloat() / 100;
            estadual = base * prod->CdsNCMALIQ_ESTADUAL->AsFloat() / 100;
            municipal = base * prod->CdsNCMALIQ_MUNICIPAL->AsFloat() / 100;
        }
    }

    dm->CdsPedidos->Edit();
    dm->CdsPedidosVALOR->SetAsFloat(total);
    dm->CdsPedidosVALOR_TOTAL->SetAsFloat(total);
    dm->CdsPedidosNUMERO_DOC->SetAsString(nota);
    dm->CdsPedidosVALOR_CARGA_TRIB->SetAsFloat(federal);
    dm->CdsPedidosVAL_CARGA_FED->SetAsFloat(federal);
    dm->CdsPedidosVAL_CARGA_EST->SetAsFloat(estadual);
    dm->CdsPedidosVAL_CARGA_MUN->SetAsFloat(municipal);
    if (!GravaAlteracoes(dm->CdsPedidos))
        Abort();

    // Type 0 is the cash entry, with the full total and no change, so the recorded payment equals
    // what the printer is later told.
    dm->CdsPedidoFP->Append();
    dm->CdsPedidoFPTIPO_DOCUMENTO->SetAsInteger(0);
    dm->CdsPedidoFPDESCRICAO->SetAsString(QStringLiteral("Dinheiro"));
    dm->CdsPedidoFPVALOR->SetAsFloat(total);
    dm->CdsPedidoFPTROCO->SetAsFloat(0);
    dm->CdsPedidoFPID_FORMAPAG_CUPOM->SetAsInteger(dm->CdsPedidosID_FORMAPAG->AsInteger());
    if (!GravaAlteracoes(dm->CdsPedidoFP))
        Abort();
    // The transaction ends before anything is printed, so a printer failure later leaves a
    // registered but unconfirmed order instead of undoing it.
    transacao.Commit();
    return id;
}

bool LocalizaEmiteAbastecPendente(TDmPelgrum* dm, int)
{
    // The flag is up for the whole run, and the local guard lowers it on each exit, an exception
    // included. It sets false rather than the earlier value, so a nested run would lower it for
    // the outer one.
    dm->xSolucaoPendentes = true;
    struct TFimPendentes {
        bool& f;
        ~TFimPendentes() { f = false; }
    } fim { dm->xSolucaoPendentes };
    try {
        TDmPosto* posto = DmPosto;
        // Ids first: each order reloads the module's datasets.
        QList<int> pendentes;
        if (posto->Dados_Abastecimentos1(0, 0))
            for (posto->CdsAbastecimentos1->First(); !posto->CdsAbastecimentos1->Eof();
                 posto->CdsAbastecimentos1->Next())
                pendentes << posto->CdsAbastecimentos1ID->AsInteger();
        for (int abastecimento : pendentes) {
            // The row is searched again by id because the work on the previous order may have
            // moved the list. A dispensing no longer in it is skipped.
            if (!posto->CdsAbastecimentos1->Locate(QStringLiteral("ID"), abastecimento))
                continue;
            const int id = RegistraCupomAbastPendente(dm);
            if (id <= 0 || !dm->Dados_Pedido(id, 0))
                continue;
            dm->Dados_PedidoItens(id);
            dm->Dados_PedidoFP(id, false);
            // A coupon number already present means the order has had its coupon, so it is not
            // issued a second time.
            if (dm->CdsPedidosCOO->AsInteger() != 0)
                continue;
            // The run stops here because the failed coupon may still be open on the printer; the
            // remaining dispensings are not registered in this run.
            if (!EmiteCupomPendente(dm))
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace cupomabastpendente
