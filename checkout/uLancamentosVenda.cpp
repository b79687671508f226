/*
 * Builds the coupon's fuel and tax lines and records what an order's payments leave in the A2
 * totals, receivables and cash register. The functions keep no state of their own: they work
 * through the data sets of TDmPelgrum and the global gCdsEncerrantes, reloading them or moving
 * their cursors, so a caller cannot count on its row staying current. PagamentosNaOrdemECF walks
 * the CdsPedidoFP rows already open, while LancaPagamentos loads the order's itself. EstornaCaixa
 * takes back the cash movements LancaPagamentos wrote, for the balance that SaldoCaixaDoPedido
 * sums in the database.
 */
#include "checkout/uLancamentosVenda.h"

#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"

#include <QScopeGuard>
#include <algorithm>

namespace lancamentosvenda {

namespace {

const QString kFimLinhaLancamentos = QStringLiteral("\r\n");

// A meter reading as the coupon prints it: three decimals, zero-padded to 11.
QString EncerranteCupom(double v)
{
    // Padding never cuts: from 10000000 on, the text has 12 characters and goes out whole, wider
    // than the column.
    return FormatFloat(QStringLiteral("0.000"), v).rightJustified(11, QLatin1Char('0'));
}

} // namespace

QString LinhasEncerrantes(int IDPedido, const TFormaEncerrantes& Forma)
{
    // The data set outlives the call, so rows of an earlier order are cleared before this order's
    // are loaded.
    if (!gCdsEncerrantes)
        CriaCdsEncerrantes();
    gCdsEncerrantes->EmptyDataSet();
    CarregaEncerrantesPedido(gCdsEncerrantes, IDPedido, false);
    QString t;
    for (gCdsEncerrantes->First(); !gCdsEncerrantes->Eof(); gCdsEncerrantes->Next()) {
        const double ei = gCdsEncerrantes->FieldByName(QStringLiteral("EI"))->AsFloat();
        const double ef = gCdsEncerrantes->FieldByName(QStringLiteral("EF"))->AsFloat();
        const QString bico = gCdsEncerrantes->FieldByName(QStringLiteral("BICO"))->AsString();
        const bool automatico = Forma.SempreAutomatico
            || gCdsEncerrantes->FieldByName(QStringLiteral("AUTO"))->AsString() == QLatin1String("S");
        // The volume is the difference of the readings and is not padded: 100 and 125.5 give
        // 25.500 after the V.
        t += QStringLiteral("#CF:B") + (Forma.BicoDoisDigitos ? ZerosEsquerda(bico, 2) : bico) + QStringLiteral(" EI")
            + EncerranteCupom(ei) + QStringLiteral(" EF") + EncerranteCupom(ef) + QStringLiteral(" V")
            + FormatFloat(QStringLiteral("0.000"), ef - ei) + (automatico ? QStringLiteral("A") : QString())
            + kFimLinhaLancamentos;
    }
    return t;
}

QString LinhaTributos(TDmPelgrum* dm)
{
    const QString mascara = dm->PAFECF->gMascaraDec;
    return QStringLiteral("Val Aprox trib. Fed. R$") + FormatFloat(mascara, dm->CdsPedidosVAL_CARGA_FED->AsFloat())
        + QStringLiteral(" Est. R$") + FormatFloat(mascara, dm->CdsPedidosVAL_CARGA_EST->AsFloat())
        + QStringLiteral(" Mun. R$") + FormatFloat(mascara, dm->CdsPedidosVAL_CARGA_MUN->AsFloat())
        + QStringLiteral(" Fonte IBPT") + kFimLinhaLancamentos;
}

QList<int> PagamentosNaOrdemECF(TDmPelgrum* dm)
{
    // Two lists keep the original order within each group: rows 1 (with change), 2 and 3 (with
    // change) come out as 2, 1, 3.
    QList<int> semTroco, comTroco;
    for (dm->CdsPedidoFP->First(); !dm->CdsPedidoFP->Eof(); dm->CdsPedidoFP->Next())
        (Currency(dm->CdsPedidoFPTROCO->AsFloat()) > Currency() ? comTroco : semTroco)
            << dm->CdsPedidoFPID->AsInteger();
    return semTroco + comTroco;
}

bool LancaPagamentos(TDmPelgrum* dm, int IDPedido, bool RegistroA2, const QString& Historico)
{
    bool gravados = true;
    dm->Dados_FormaPagto();
    dm->Dados_PedidoFP(IDPedido, false);
    for (dm->CdsPedidoFP->First(); !dm->CdsPedidoFP->Eof(); dm->CdsPedidoFP->Next()) {
        if (RegistroA2)
            dm->GravaRegistroA2(Date(), dm->CdsPedidoFPDESCRICAO->AsString(), 1,
                dm->CdsPedidoFPVALOR->AsFloat() - dm->CdsPedidoFPTROCO->AsFloat(), true);
        // The A2 total is already written here, so a payment whose form is not found still counts
        // in it but creates no receivable or cash movement.
        if (!dm->CdsFormaPag->Locate(QStringLiteral("ID"), dm->CdsPedidoFPID_FORMAPAG_CUPOM->AsInteger()))
            continue;
        const double valor = dm->CdsPedidoFPVALOR->AsFloat();
        if (dm->CdsFormaPagGERAR_CONTA->AsString() == QLatin1String("S")) {
            // A method that creates instalments has at least one.
            const int parcelas = std::max(1, dm->CdsFormaPagQUANT_PAGTOS->AsInteger());
            // The last argument is the amount of one instalment, not the total: 300 in 3 passes
            // 100.
            dm->Gerar_Contas(0, IDPedido, 0, dm->CdsPedidosIDCLIENTE->AsInteger(), parcelas,
                dm->CdsFormaPagFORMA_PAGTO->AsString(), dm->CdsPedidosCLIENTE->AsString(), QString(),
                dm->CdsPedidosDATA_PEDIDO->AsDateTime(), valor / parcelas);
        }
        if (dm->CdsFormaPagMOVIMENO_CAIXA->AsString() == QLatin1String("S")) {
            dm->Dados_Caixa_Aberto();
            // Having no open register is not a failure: the result stays true, and a receivable
            // created above remains.
            if (dm->CdsCaixa->IsEmpty())
                continue;
            dm->Dados_CaixaMov(0);
            dm->CdsCaixaMov->Append();
            dm->CdsCaixaMovHISTORICO->SetAsString(Historico);
            dm->CdsCaixaMovORIGEM->SetAsString(QStringLiteral("MOVIMENTO"));
            dm->CdsCaixaMovDC->SetAsString(QStringLiteral("C"));
            // What stays in the drawer: the change went back to the customer.
            dm->CdsCaixaMovVALOR->SetAsFloat((Currency(valor) - Currency(dm->CdsPedidoFPTROCO->AsFloat())).ToDouble());
            dm->CdsCaixaMovIDPEDIDO->SetAsInteger(IDPedido);
            // The movement takes the register's opening date, so a sale after midnight stays with
            // the day the register was opened.
            dm->CdsCaixaMovDATA_MOV->SetAsDateTime(dm->CdsCaixaDATA_ABERTURA->AsDateTime());
            if (!GravaAlteracoes(dm->CdsCaixaMov))
                gravados = false;
        }
    }
    return gravados;
}

Currency SaldoCaixaDoPedido(int IDPedido)
{
    // An order without movements sums to null, which coalesce turns into 0. Credits of 80 and 20
    // with a debit of 30 give 70.
    auto qry = Consulta({ "select coalesce(sum(case when m.dc = 'D' then -m.valor else m.valor end), 0)",
        "from caixa_mov m", "where m.idpedido = :pID" });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(IDPedido);
    qry->Open();
    const Currency saldo(qry->Fields(0)->AsFloat());
    qry->Close();
    return saldo;
}

bool EstornaCaixa(TDmPelgrum* dm, int IDPedido, const QString& Historico, const QString& Caixa, bool* Lancado)
{
    if (Lancado)
        *Lancado = false;
    // Debiting the balance rather than the sale's total makes a repeated call harmless: after a
    // credit of 100 and a saved debit of 100 the balance is 0, and nothing more is written.
    const Currency saldo = SaldoCaixaDoPedido(IDPedido);
    if (saldo <= Currency(0))
        return true;
    // Another terminal's register is current only for this debit: the screen's own stays current.
    const bool outro = !Caixa.trimmed().isEmpty() && Caixa.trimmed() != dm->PAFECF->gCaixa.trimmed();
    // Set up before the register is switched, so every way out below brings this terminal's
    // register back, an exception included. The guard runs in a destructor, where an escaping
    // exception would end the program, hence the catch that drops it.
    const auto volta = qScopeGuard([dm, outro] {
        if (!outro)
            return;
        try {
            dm->Dados_Caixa_Aberto();
        } catch (const std::exception&) {
        }
    });
    dm->Dados_Caixa_Aberto(outro ? Caixa.trimmed() : QString());
    if (dm->CdsCaixa->IsEmpty())
        return true;
    dm->Dados_CaixaMov(0);
    dm->CdsCaixaMov->Append();
    dm->CdsCaixaMovHISTORICO->SetAsString(Historico);
    dm->CdsCaixaMovORIGEM->SetAsString(QStringLiteral("MOVIMENTO"));
    dm->CdsCaixaMovDC->SetAsString(QStringLiteral("D"));
    dm->CdsCaixaMovVALOR->SetAsFloat(saldo.ToDouble());
    dm->CdsCaixaMovIDPEDIDO->SetAsInteger(IDPedido);
    dm->CdsCaixaMovDATA_MOV->SetAsDateTime(dm->CdsCaixaDATA_ABERTURA->AsDateTime());
    if (!GravaAlteracoes(dm->CdsCaixaMov))
        return false;
    // Set only after the save, so a true result with Lancado false means there was nothing to
    // debit or no open register.
    if (Lancado)
        *Lancado = true;
    return true;
}

} // namespace lancamentosvenda
