// Printed outputs of the restaurant tables and the fiscal-printer runs over tables and pre-sales:
// the conference of an account (management report or raw print), the reports of open accounts
// and moved items, the issuing of the accounts left open and the cancelling of pending PVs.

#include "catalog/uDMClientes.h"
#include "catalog/uDmProdutos.h"
#include "checkout/uFechamentoVenda.h"
#include "checkout/uFrmCupomDAVPV.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/comp/FscECF.h"
#include "platform/db/SQLQuery.h"
#include "platform/print/RawPrint.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"
#include "printing/CharPrinter.h"

#include <cmath>

namespace {

const QString cTracosMesa(40, QLatin1Char('-'));

// The account's lines from its number to the end (the empty line included); the caller prints
// the title and the date line before them. Empty when the account does not exist.
QStringList LinhasConferenciaMesa(TSQLQuery& conta)
{
    // Reads the current row of conta, so the caller must have opened it and checked that it is not
    // at the end.
    QStringList l;
    l << QStringLiteral("Mesa No.: ") + conta.FieldByName(QStringLiteral("NUMERO_MESA"))->AsString().trimmed();
    l << cTracosMesa << QStringLiteral("Codigo   Descricao") << QStringLiteral("Quant.  x  Preco    =     Total")
      << cTracosMesa;
    auto itens = Consulta({ QStringLiteral("select * from mesas_itens"),
        QStringLiteral("where mesas_itens.id_mesa = :pID"), QStringLiteral("order by mesas_itens.id") });
    itens->ParamByName(QStringLiteral("pID"))->SetAsInteger(conta.FieldByName(QStringLiteral("ID"))->AsInteger());
    itens->Open();
    const QString tres = QStringLiteral("0.000");
    for (; !itens->Eof(); itens->Next()) {
        auto campo = [&itens](const char* nome) { return itens->FieldByName(QString::fromLatin1(nome)); };
        // A five-digit code, the three characters of the dash and 32 of the description make 40
        // columns, the width of the dashed rule.
        const QString produto = ZerosEsquerda(campo("ID_PRODUTO")->AsString(), 5);
        l << produto + QStringLiteral(" - ") + campo("DESCRICAO")->AsString().left(32);
        // The total is the stored PRECO_TOTAL, not a product worked out here: 2 units at 4,5 print
        // as 2.000 x 4.500 = 9.000, with the separator FormatFloat uses.
        l << FormatFloat(tres, campo("QUANT")->AsFloat()) + QStringLiteral("   x   ")
                + FormatFloat(tres, campo("PRECO_UNIT")->AsFloat()) + QStringLiteral("   =   ")
                + FormatFloat(tres, campo("PRECO_TOTAL")->AsFloat());
        // A cancelled item stays listed and gets a second line saying so. A transferred one gets
        // its own line too, so an item can take up to four lines.
        if (campo("CANCELADO")->AsString() == QStringLiteral("S"))
            l << QStringLiteral("Produto ") + produto + QStringLiteral(" - Cancelado");
        if (!campo("NUMERO_MESA_ORIG")->AsString().isEmpty())
            l << QStringLiteral("Produto ") + produto + QStringLiteral(" - Transf.da mesa: ")
                    + campo("NUMERO_MESA_ORIG")->AsString();
    }
    // The total comes from the account's VALOR and is not summed from the lines above, which
    // include the cancelled items.
    l << cTracosMesa
      << QStringLiteral("Total da Mesa: ")
            + FormatFloat(QStringLiteral("0.00"), conta.FieldByName(QStringLiteral("VALOR"))->AsFloat())
      << cTracosMesa << QString::fromUtf8("AGUARDE A EMISSÃO DO CUPOM FISCAL") << QString();
    return l;
}

// Hands over the opened query and its ownership. An unknown id gives a query already at its end,
// which the callers test before reading a field.
std::unique_ptr<TSQLQuery> ContaMesa(int pID)
{
    auto conta
        = Consulta({ QStringLiteral("select * from mesas_abertas"), QStringLiteral("where mesas_abertas.id = :pID") });
    conta->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    conta->Open();
    return conta;
}

// The coupon of the order loaded in the module opened on the fiscal printer and its items
// registered (pDAV: each item saved again and its product found by bar code); False, after the
// opening's message, when the printer refused the opening.
bool EmiteCupomPedidoECF(TDmPelgrum* dm, bool pDAV)
{
    TFuncoesPAF* paf = dm->PAFECF;
    // The customer data are refilled for this order before the coupon opens, so none of the
    // previous order's remain.
    dm->PreencheClienteCupomContato(dm->CdsPedidosIDCLIENTE->AsInteger());
    QString mensagem;
    if (!dm->IncluirCupomExecute(mensagem, true, false)) {
        if (!mensagem.isEmpty())
            MessageDlg(mensagem, mtError, { mbOK });
        return false;
    }
    for (dm->CdsPedidoItens->First(); !dm->CdsPedidoItens->Eof(); dm->CdsPedidoItens->Next()) {
        if (pDAV) {
            dm->CdsPedidoItens->Edit();
            GravaAlteracoes(dm->CdsPedidoItens);
            DmProdutos->Dados_Produto(dm->CdsPedidoItensEAN13->AsString());
        } else {
            DmProdutos->Dados_Produto(dm->CdsPedidoItensIDPRODUTO->AsInteger());
        }
        // An item that was not registered has no place on the coupon to cancel, so the rest of the
        // step is left out.
        if (!dm->RegistraItemECF(FormatFloat(QStringLiteral("0.000"), dm->CdsPedidoItensQUANTIDADE->AsFloat())))
            continue;
        paf->AtualizaINI(false);
        // The printer takes a cancelled item as a registration followed by its cancelling, so this
        // must come after RegistraItemECF. The item number goes with three digits: item 7 as 007.
        if (dm->CdsPedidoItensCANCELADO->AsString() == QStringLiteral("S"))
            paf->CancelarItemCupom(ZerosEsquerda(dm->CdsPedidoItensNUM_ITEM->AsString(), 3));
    }
    return true;
}

// False while a coupon is still open on the printer (its closing refused).
bool CupomFechadoECF()
{
    try {
        const TFscECFEstado e = EstadoECF();
        return e != TFscECFEstado::estVenda && e != TFscECFEstado::estPagamento;
    } catch (const Exception&) {
        // A printer that cannot be asked counts as not closed, so the callers take the cancelling
        // path instead of recording a sale.
        return false;
    }
}

// Printed through QLatin1String, so the text must stay plain ASCII; an accent in this UTF-8
// literal would come out as two wrong characters.
const char* const cTituloConferencia = "      * * * Conferencia de Mesa * * *      ";

} // namespace

// Prints the conference as a management report of the fiscal printer. An unknown account, or a
// report the printer will not open, ends it with nothing printed.
void TDmPelgrum::EmitirConferenciaMesa(int pID)
{
    auto conta = ContaMesa(pID);
    if (conta->Eof())
        return;
    TFuncoesPAF* paf = PAFECF;
    if (!paf->Abre_RelatorioGerencial(paf->gIndiceConfMesa))
        return;
    // Counted only once the report is open, so a refused opening does not use up a number.
    paf->IncrementaContadorCER();
    paf->ImprimeRelatorioGerencial(QLatin1String(cTituloConferencia));
    paf->ImprimeRelatorioGerencial(QStringLiteral("Data: ")
        + FormatDateTime(QStringLiteral("dd/mm/yyyy"), conta->FieldByName(QStringLiteral("DATA"))->AsDateTime())
        + QStringLiteral(" - ") + QStringLiteral("Hora: ")
        + FormatDateTime(QStringLiteral("hh:nn:ss"), conta->FieldByName(QStringLiteral("HORA"))->AsDateTime()));
    for (const QString& linha : LinhasConferenciaMesa(*conta))
        paf->ImprimeRelatorioGerencial(linha);
    paf->FechaRelatorioGerencial(1);
}

// The same conference for a terminal that prints raw text: the shared lines come from
// LinhasConferenciaMesa, and only the way out to the printer differs.
void TDmPelgrum::EmitirConferenciaMesaNFCe(int pID)
{
    auto conta = ContaMesa(pID);
    if (conta->Eof())
        return;
    TCharPrinter impressora;
    if (!impressora.OpenDoc(QStringLiteral("Conferência de Mesa")))
        return;
    impressora.SendData(QStringLiteral("\x1B\x40"));
    // The date and time here are those of the printing, whereas the management report shows the
    // account's own DATA and HORA.
    QStringList linhas { QLatin1String(cTituloConferencia),
        QStringLiteral("Data: ") + FormatDateTime(QStringLiteral("dd/mm/yyyy"), Date()) + QStringLiteral(" - Hora: ")
            + FormatDateTime(QStringLiteral("hh:nn:ss"), Now()) };
    linhas += LinhasConferenciaMesa(*conta);
    // The lines carry no line end of their own, so each gets one here.
    for (const QString& linha : linhas)
        impressora.SendData(linha + QStringLiteral("\r\n"));
    impressora.SendData(QStringLiteral("\x0C"));
    impressora.CloseDoc();
}

// Builds the coupon line that ties a sale to its table's conference. A pCER below 1 means that
// none was printed, and the line says so. With till 001, CER 12 and COO 345 it reads "ECF: 001 -
// Conferência de Mesa - CER nº 0012 - COO nº 000345".
QString TDmPelgrum::PrimeiraLinhaMesaECF(int pCER, int pCOO, int pIDMesa)
{
    if (pCER < 1)
        return QStringLiteral("Consumo da Mesa ") + RetornaNumeroMesa(pIDMesa)
            + QString::fromUtf8(" – SEM EMISSÃO DE CONFERÊNCIA DE MESA");
    // The till number is read from the global module and stays empty while that, or its PAFECF,
    // does not exist.
    const QString caixa = DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gCaixa : QString();
    return QStringLiteral("ECF: ") + caixa + QString::fromUtf8(" - Conferência de Mesa - ")
        + QString::fromUtf8("CER nº ") + ZerosEsquerda(QString::number(pCER), 4) + QString::fromUtf8(" - COO nº ")
        + ZerosEsquerda(QString::number(pCOO), 6);
}

// Pays the whole order in cash and closes its coupon. It returns nothing: the callers ask
// CupomFechadoECF afterwards. The cash row is saved before the printer is tried, so a caller whose
// coupon stays open has to deal with that row.
void TDmPelgrum::FechaCupomDinheiroECF(const QString& PrimeiraLinha)
{
    TFuncoesPAF* paf = PAFECF;
    Dados_PedidoFP(CdsPedidosID->AsInteger(), false);
    CdsPedidoFP->Append();
    CdsPedidoFPTIPO_DOCUMENTO->SetAsInteger(0);
    CdsPedidoFPDESCRICAO->SetAsString(QStringLiteral("Dinheiro"));
    CdsPedidoFPVALOR->SetAsFloat(CdsPedidosVALOR_TOTAL->AsFloat());
    CdsPedidoFPTROCO->SetAsFloat(0);
    CdsPedidoFPID_FORMAPAG_CUPOM->SetAsInteger(CdsPedidosID_FORMAPAG->AsInteger());
    GravaAlteracoes(CdsPedidoFP);
    // The printer gets the total after TruncaValor has fitted it to gDecimais, while the saved row
    // keeps the order's total as it is.
    const double valor = TruncaValor(paf->gDecimais, CdsPedidosVALOR_TOTAL->AsFloat()).ToDouble();
    const QString mensagem = MensagemFechamentoECFMesa(PrimeiraLinha);
    // The first line (the table's conference, the PV's number) reaches the roll only with a closed
    // coupon: a step the printer refused is tried once more before the caller gives up.
    bool subtotal = false, pago = false, fechado = false;
    for (int tentativa = 0; tentativa < 2 && !fechado; ++tentativa) {
        // Each flag remembers a step already done, so the second pass resumes at the refused one.
        // If the subtotal passed and the payment was refused, only the payment and the ending are
        // sent again; repeating a payment that had passed would register it twice.
        subtotal = subtotal || paf->IniciaFechamentoCupom(QStringLiteral("D"), QStringLiteral("0,00"));
        pago = pago || (subtotal && paf->RegistraFormaPagtoCupom(paf->gDINHEIRO, valor));
        fechado = pago && paf->TerminaFechamentoCupom(mensagem);
    }
}

// Closes the coupon of the loaded pre-sale with its PV number as first line. On False the coupon
// is still open or the printer's state unknown, the operator has been told, and the cancelling is
// left to the caller.
bool FechaCupomPrevendaECF()
{
    TDmPelgrum* dm = DmPelgrum;
    const int id = dm->CdsPedidosID->AsInteger();
    const QString numero = dm->CdsPedidosNUMPV->AsString();
    // The payment rows that exist before the closing are noted, so that the cash row it adds can
    // be told apart and removed if the coupon stays open.
    QList<int> pagamentos;
    dm->Dados_PedidoFP(id, false);
    for (dm->CdsPedidoFP->First(); !dm->CdsPedidoFP->Eof(); dm->CdsPedidoFP->Next())
        pagamentos << dm->CdsPedidoFPID->AsInteger();
    dm->FechaCupomDinheiroECF(QStringLiteral("PV") + numero);
    if (CupomFechadoECF())
        return true;
    // A coupon that never closed was never paid: no cash row for it.
    dm->Dados_PedidoFP(id, false);
    // Delete already brings the following row under the cursor, so Next is called only for a row
    // that is kept; calling it in both cases would skip rows.
    for (dm->CdsPedidoFP->First(); !dm->CdsPedidoFP->Eof();)
        if (pagamentos.contains(dm->CdsPedidoFPID->AsInteger()))
            dm->CdsPedidoFP->Next();
        else
            dm->CdsPedidoFP->Delete();
    GravaAlteracoes(dm->CdsPedidoFP);
    MessageDlg(QString::fromUtf8("Não foi possível fechar o cupom da pré-venda PV%1: ele será cancelado sem o "
                                 "número da pré-venda. Verifique o ECF!")
                   .arg(numero.trimmed()),
        mtWarning, { mbOK });
    return false;
}

void TDmPelgrum::PreencheClienteCupomContato(int pIDCliente)
{
    // Emptied first, so an unknown contact leaves a blank customer and not the one of the previous
    // coupon.
    gClienteCupom = TClienteCupom();
    if (!DmClientes || !DmClientes->Dados_Contato(pIDCliente))
        return;
    TDataSet* c = DmClientes->CdsContatos;
    auto texto = [c](const char* campo) { return c->FieldByName(QString::fromLatin1(campo))->AsString(); };
    // The ID is the default customer of the configuration, 0 when that is closed or empty;
    // pIDCliente only chooses the contact whose name, delivery address and documents follow.
    gClienteCupom.ID = CdsConfig->Active() && !CdsConfig->IsEmpty() ? CdsConfigCLIENTE_PADRAO->AsInteger() : 0;
    gClienteCupom.Cliente = texto("NOME");
    gClienteCupom.Endereco = texto("END_ENTREGA");
    gClienteCupom.Numero = texto("NUM_END_ENTREGA");
    gClienteCupom.Complemento = texto("COMPL_ENT");
    gClienteCupom.Bairro = texto("BAIRRO_END_ENTREGA");
    gClienteCupom.Cidade = texto("CID_END_ENTREGA");
    gClienteCupom.Cep = texto("CEP_END_ENTREGA");
    gClienteCupom.UF = texto("UF_END_ENT");
    gClienteCupom.CPF = texto("CNPJ_CPF");
    gClienteCupom.Identidade = texto("INSC_RG");
}

// Turns each account found for pData into an order, issues its coupon and closes it in cash, then
// reports the accounts still open. A refused opening or closing stops the run there, and the
// accounts already issued stay issued.
bool TDmPelgrum::LocalizaEmiteMesaAberta(TDateTime pData)
{
    TFuncoesPAF* paf = PAFECF;
    // The ids are copied before any work starts, because closing accounts changes the very list
    // being walked.
    QList<int> contas;
    if (Dados_MesasAbertas(pData))
        for (CdsMesasAbertas->First(); !CdsMesasAbertas->Eof(); CdsMesasAbertas->Next())
            contas << CdsMesasAbertasID->AsInteger();
    for (int conta : contas) {
        const int id = RegistraFechamentoMesa(conta);
        // An account that gave no order, or whose order cannot be loaded, is passed over and the
        // run goes on.
        if (id <= 0 || !Dados_Pedido(id, 0))
            continue;
        Dados_PedidoItens(id);
        Dados_PedidoFP(id, false);
        if (!EmiteCupomPedidoECF(this, false))
            return false;
        if (CdsPedidosVALOR_TOTAL->AsFloat() != 0) {
            FechaCupomDinheiroECF(PrimeiraLinhaMesaECF(
                CdsPedidosCER->AsInteger(), CdsPedidosCOO_CONF_MESA->AsInteger(), CdsPedidosID_MESA->AsInteger()));
            // A coupon the printer would not close is no sale: it is cancelled with its order and
            // the account stays open for the next run.
            if (!CupomFechadoECF()) {
                const QString mesa = RetornaNumeroMesa(CdsPedidosID_MESA->AsInteger()).trimmed();
                paf->CancelaCupomECF();
                paf->AtualizaINI(false);
                CdsPedidos->Edit();
                CdsPedidosCANCELADO->SetAsString(QStringLiteral("S"));
                GravaAlteracoes(CdsPedidos);
                MessageDlg(QString::fromUtf8("Não foi possível fechar o cupom da mesa %1. Verifique o ECF!").arg(mesa),
                    mtWarning, { mbOK });
                return false;
            }
            // Confirmed only after the printer has shown the coupon closed; set earlier, a failed
            // closing would leave an order that counts as sold.
            CdsPedidos->Edit();
            CdsPedidosCONFIRMADA->SetAsString(QStringLiteral("S"));
            GravaAlteracoes(CdsPedidos);
            // As after any sale: rows a waiter added meanwhile go to a new account of the table.
            if (CdsPedidosID_MESA->AsInteger() > 0)
                EncerraMesaVendida(CdsPedidosID_MESA->AsInteger());
            paf->AtualizaINI(false);
        } else {
            // An order worth nothing has no payment to close a coupon with, so the coupon opened
            // for it is cancelled and the order marked the same way.
            AtualizaStatusMesa(CdsPedidosID_MESA->AsInteger(), 2);
            paf->CancelaCupomECF();
            paf->AtualizaINI(false);
            CdsPedidos->Edit();
            CdsPedidosCANCELADO->SetAsString(QStringLiteral("S"));
            GravaAlteracoes(CdsPedidos);
        }
    }
    // The list is read again because the one from the start still holds the accounts just issued.
    if (Dados_MesasAbertas(TDateTime(0)))
        paf->MesasAbertas(CdsMesasAbertas);
    return false;
}

// Gives each pending pre-sale up to the day of pData a coupon that is closed in cash and then
// cancelled, so the printer has a record of it, and marks the order cancelled.
bool TDmPelgrum::LocalizaCancelaPrevendaPendente(TDateTime pData)
{
    TFuncoesPAF* paf = PAFECF;
    xSolucaoPendentes = true;
    // The destructor clears xSolucaoPendentes on each way out, the early returns and an exception
    // included.
    struct TFim {
        bool& f;
        ~TFim() { f = false; }
    } fim { xSolucaoPendentes };
    // Whole days are compared, since floor drops the time: a PV of 45000.75 still counts for a
    // pData of 45000.25, one of 45001.10 does not. The ids are gathered first because each order
    // loaded below is changed.
    QList<int> pendentes;
    if (Dados_DavPrevendaAbertos(2))
        for (CdsDavPV->First(); !CdsDavPV->Eof(); CdsDavPV->Next())
            if (std::floor(double(CdsDavPVDATA_PEDIDO->AsDateTime())) <= std::floor(double(pData)))
                pendentes << CdsDavPVID->AsInteger();
    for (int id : pendentes) {
        if (!Dados_Pedido(id, 0))
            continue;
        Dados_PedidoItens(id);
        Dados_PedidoFP(id, false);
        // The order is checked again once loaded: one that already has a coupon number, is not
        // confirmed or is already cancelled must not get a coupon.
        if (CdsPedidosCOO->AsInteger() != 0 || CdsPedidosCONFIRMADA->AsString() != QStringLiteral("S")
            || CdsPedidosCANCELADO->AsString() != QStringLiteral("N"))
            continue;
        if (!EmiteCupomPedidoECF(this, true))
            return false;
        // The outcome is kept and not acted on yet, because the coupon and the order have to be
        // cancelled whether the closing worked or not.
        const bool fechado = FechaCupomPrevendaECF();
        paf->CancelaCupomECF();
        paf->AtualizaINI(false);
        CdsPedidos->Edit();
        CdsPedidosCANCELADO->SetAsString(QStringLiteral("S"));
        GravaAlteracoes(CdsPedidos);
        // The operator sees the printer's fault before the next PV goes the same way.
        if (!fechado)
            return false;
    }
    return false;
}

// Prints the accounts of the dataset it is given, without filtering them, and leaves its cursor at
// the end. A null, closed or empty list opens no report, so no blank one comes out.
void TFuncoesPAF::MesasAbertas(TClientDataSet* pCdsMesas)
{
    if (!pCdsMesas || !pCdsMesas->Active() || pCdsMesas->IsEmpty())
        return;
    if (!Abre_RelatorioGerencial(gIndiceMesaAbr))
        return;
    ImprimeRelatorioGerencial(QStringLiteral("MESAS ABERTAS"));
    ImprimeRelatorioGerencial(QString());
    for (pCdsMesas->First(); !pCdsMesas->Eof(); pCdsMesas->Next())
        ImprimeRelatorioGerencial(QStringLiteral("Numero: ")
            + pCdsMesas->FieldByName(QStringLiteral("NUMERO_MESA"))->AsString().trimmed() + QStringLiteral(" ")
            + QStringLiteral("Data: ")
            + FormatDateTime(QStringLiteral("dd/mm/yyyy"), pCdsMesas->FieldByName(QStringLiteral("DATA"))->AsDateTime())
            + QStringLiteral(" ") + QStringLiteral("Hora: ")
            + FormatDateTime(QStringLiteral("hh:nn:ss"), pCdsMesas->FieldByName(QStringLiteral("HORA"))->AsDateTime()));
    FechaRelatorioGerencial(0);
}
