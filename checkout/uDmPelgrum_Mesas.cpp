// Restaurant tables of the main data module: the table, open-account and item datasets, the
// conference text, and the closing of an account into an order. Waiters keep adding items on
// other machines while a cashier closes a table, so every row an order takes is stamped with it
// in the closing's own transaction, and only stamped rows are billed.

#include "catalog/uDMClientes.h"
#include "catalog/uDmProdutos.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <ibase.h>

namespace {

// Falls back to 2 decimals, as the item rules do, when there is no module or no PAFECF object. The
// module pointer is tested first because this is a free function that may not assume it.
int DecimaisMesas()
{
    return DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gDecimais : 2;
}

// Empty without a PAFECF object. The closing uses this value twice: it is stored in the new order
// and later compared to tell this terminal's orders from another's.
QString CaixaMesas()
{
    return DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gCaixa : QString();
}

// The account's rows are held by another terminal's order still being sold.
class EMesaOutroCaixa : public Exception {
public:
    using Exception::Exception;
};

const char* const cLinhaMesa1 = "-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*";
const char* const cLinhaMesa2 = "-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-**-*-**-*-*-*";

} // namespace

// Needs gConexao to be set. Datasets come first, then their fields, then the events, since each
// step uses what the one before it created.
void TDmPelgrum::CriaDadosMesas()
{
    CriaTrio(QStringLiteral("Mesas"), QStringLiteral("MESAS"), { QStringLiteral("select * from mesas") }, QryMesas,
        DspMesas, CdsMesas);
    CriaTrio(QStringLiteral("MesasAbertas"), QStringLiteral("MESAS_ABERTAS"),
        { QStringLiteral("select * from mesas_abertas"), QStringLiteral("where mesas_abertas.status = 0") },
        QryMesasAbertas, DspMesasAbertas, CdsMesasAbertas);
    // Here id_mesa is the id of the open account, not of the physical table: the scroll event
    // below passes MESAS_ABERTAS.ID. In MESAS_ABERTAS the column of the same name holds the table
    // itself.
    CriaTrio(QStringLiteral("MesasItens"), QStringLiteral("MESAS_ITENS"),
        { QStringLiteral("select * from mesas_itens"), QStringLiteral("where mesas_itens.id_mesa = :pID") },
        QryMesasItens, DspMesasItens, CdsMesasItens);
    // Created without SQL text; TextoConferenciaMesa sets it each time it runs.
    QryMesasItensAgrupa = new TSQLQuery(this);
    QryMesasItensAgrupa->SetName(QStringLiteral("QryMesasItensAgrupa"));
    QryMesasItensAgrupa->SetSQLConnection(gConexao);
    CdsMesasItensAgrupa = new TClientDataSet(this);
    CdsMesasItensAgrupa->SetName(QStringLiteral("CdsMesasItensAgrupa"));
    CdsMesasItensAgrupa->SetProvider(DspMesasItens);

    CdsMesasID = Campo<TIntegerField>(CdsMesas, "ID", 0, true);
    CdsMesasNUMERO_MESA = Campo<TStringField>(CdsMesas, "NUMERO_MESA", 20);
    CdsMesasDESCRICAO = Campo<TStringField>(CdsMesas, "DESCRICAO", 50);

    CdsMesasAbertasID = Campo<TIntegerField>(CdsMesasAbertas, "ID", 0, true);
    CdsMesasAbertasID_MESA = Campo<TIntegerField>(CdsMesasAbertas, "ID_MESA", 0, true);
    CdsMesasAbertasDATA = Campo<TSQLTimeStampField>(CdsMesasAbertas, "DATA");
    CdsMesasAbertasHORA = Campo<TSQLTimeStampField>(CdsMesasAbertas, "HORA");
    CdsMesasAbertasVALOR = Campo<TFloatField>(CdsMesasAbertas, "VALOR");
    CdsMesasAbertasCER_CONFERENCIA = Campo<TIntegerField>(CdsMesasAbertas, "CER_CONFERENCIA");
    CdsMesasAbertasSTATUS = Campo<TIntegerField>(CdsMesasAbertas, "STATUS", 0, true);
    CdsMesasAbertasID_MESA_ORIGEM = Campo<TIntegerField>(CdsMesasAbertas, "ID_MESA_ORIGEM");
    CdsMesasAbertasNUMERO_MESA = Campo<TStringField>(CdsMesasAbertas, "NUMERO_MESA", 20);
    CdsMesasAbertasCOO = Campo<TIntegerField>(CdsMesasAbertas, "COO");

    CdsMesasItensID = Campo<TIntegerField>(CdsMesasItens, "ID", 0, true);
    CdsMesasItensID_MESA = Campo<TIntegerField>(CdsMesasItens, "ID_MESA", 0, true);
    CdsMesasItensID_PRODUTO = Campo<TIntegerField>(CdsMesasItens, "ID_PRODUTO", 0, true);
    CdsMesasItensQUANT = Campo<TFloatField>(CdsMesasItens, "QUANT");
    CdsMesasItensPRECO_UNIT = Campo<TFloatField>(CdsMesasItens, "PRECO_UNIT");
    CdsMesasItensPRECO_TOTAL = Campo<TFloatField>(CdsMesasItens, "PRECO_TOTAL");
    CdsMesasItensCANCELADO = Campo<TStringField>(CdsMesasItens, "CANCELADO", 1);
    CdsMesasItensID_MESA_ORIGEM = Campo<TIntegerField>(CdsMesasItens, "ID_MESA_ORIGEM");
    CdsMesasItensDESCRICAO = Campo<TStringField>(CdsMesasItens, "DESCRICAO", 50);
    CdsMesasItensNUMERO_MESA_ORIG = Campo<TStringField>(CdsMesasItens, "NUMERO_MESA_ORIG", 20);
    CdsMesasItensIDPEDIDO = Campo<TIntegerField>(CdsMesasItens, "IDPEDIDO");
    CdsMesasItensTRANSFERIDA = Campo<TStringField>(CdsMesasItens, "TRANSFERIDA", 30);
    // Not a column of the table: its text is set in the calculation event, from the table of
    // origin.
    CdsMesasItensTRANSFERIDA->SetFieldKind(TFieldKind::fkCalculated);
    CdsMesasItensINFORMA = Campo<TStringField>(CdsMesasItens, "INFORMA", 50);
    CdsMesasItensINFORMA->SetFieldKind(TFieldKind::fkCalculated);

    // These names must match the columns returned by SQLMesasItensAgrupa. The field pointers are
    // not kept, so readers look the fields up by name.
    Campo<TIntegerField>(CdsMesasItensAgrupa, "ID_MESA");
    Campo<TIntegerField>(CdsMesasItensAgrupa, "ID_PRODUTO");
    Campo<TStringField>(CdsMesasItensAgrupa, "DESCRICAO", 50);
    Campo<TFloatField>(CdsMesasItensAgrupa, "QUANT");
    Campo<TFloatField>(CdsMesasItensAgrupa, "PRECO_UNIT");
    Campo<TFloatField>(CdsMesasItensAgrupa, "PRECO_TOTAL");
    Campo<TStringField>(CdsMesasItensAgrupa, "CANCELADO", 1);

    CdsMesasAbertas->OnNewRecord = [this](TDataSet* d) { CdsMesasAbertasNewRecord(d); };
    // Makes the item dataset follow the account: moving to another account reopens the items for
    // it.
    CdsMesasAbertas->AfterScroll = [this](TDataSet* d) { CdsMesasAbertasAfterScroll(d); };
    CdsMesasItens->OnNewRecord = [this](TDataSet* d) { CdsMesasItensNewRecord(d); };
    CdsMesasItens->OnCalcFields = [this](TDataSet* d) { CdsMesasItensCalcFields(d); };
    // Copies the handler as it is now, so this line has to come after the item dataset's own
    // assignment.
    CdsMesasItensAgrupa->OnNewRecord = CdsMesasItens->OnNewRecord;
}

// ---- Openers ----

bool TDmPelgrum::Dados_Mesa()
{
    Prepara(CdsMesas, QryMesas);
    return Abre(CdsMesas);
}

// A zero date means no day limit: every account with status 0 is listed. With a date, accounts
// opened on or before it are listed.
bool TDmPelgrum::Dados_MesasAbertas(TDateTime pDataBase)
{
    QStringList sql { QStringLiteral("select * from mesas_abertas"), QStringLiteral("where mesas_abertas.status = 0") };
    // The day is bound: a date written into the text would depend on the regional format.
    if (double(pDataBase) > 0)
        sql << QStringLiteral("and mesas_abertas.data <= :pData");
    Prepara(CdsMesasAbertas, QryMesasAbertas, sql);
    // The parameter exists only when its clause was added, so this test must stay the same as the
    // one above.
    if (double(pDataBase) > 0)
        CdsMesasAbertas->Params().ParamByName(QStringLiteral("pData"))->SetAsDateTime(pDataBase);
    return Abre(CdsMesasAbertas);
}

// pID is an account id. Callers without a current account pass 0, the same value a new item gets
// in that case.
bool TDmPelgrum::Dados_MesasItens(int pID)
{
    Prepara(CdsMesasItens, QryMesasItens);
    CdsMesasItens->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    return Abre(CdsMesasItens);
}

// Returns the id of the open account, not of the table, and 0 when the table has none open. The
// cast gives the parameter a length of its own, so a typed number longer than the column finds
// nothing rather than failing as too long.
int TDmPelgrum::LocalizaIDMesa(const QString& pNumMesa)
{
    auto qry = Consulta({ QStringLiteral("select m.id from mesas_abertas m"),
        QStringLiteral("where m.numero_mesa = cast(:pNumero as varchar(1000))"), QStringLiteral("and m.status = 0") });
    qry->ParamByName(QStringLiteral("pNumero"))->SetAsString(pNumMesa);
    qry->Open();
    return qry->Eof() ? 0 : qry->Fields(0)->AsInteger();
}

// ---- Dataset events ----

void TDmPelgrum::CdsMesasNewRecord(TDataSet*)
{
    CdsMesasID->SetAsInteger(RetornaProximoID(MesasTableName()));
}

// Status 0 is what the open-account queries filter on, so a new account shows up in them as soon
// as it is saved.
void TDmPelgrum::CdsMesasAbertasNewRecord(TDataSet*)
{
    CdsMesasAbertasID->SetAsInteger(RetornaProximoID(QStringLiteral("MESAS_ABERTAS")));
    CdsMesasAbertasDATA->SetAsDateTime(DataAtual());
    CdsMesasAbertasHORA->SetAsDateTime(HoraAtual());
    CdsMesasAbertasSTATUS->SetAsInteger(0);
}

void TDmPelgrum::CdsMesasAbertasAfterScroll(TDataSet*)
{
    // An empty list has no current id to read; asking for 0 replaces the items of the account
    // shown before.
    Dados_MesasItens(CdsMesasAbertas->IsEmpty() ? 0 : CdsMesasAbertasID->AsInteger());
}

void TDmPelgrum::CdsMesasItensNewRecord(TDataSet*)
{
    CdsMesasItensID->SetAsInteger(RetornaProximoID(QStringLiteral("MESAS_ITENS")));
    // The item joins the account the list stands on, so the list must be on the right record
    // before an item is appended. With no list open, or an empty one, the id is 0.
    CdsMesasItensID_MESA->SetAsInteger(
        CdsMesasAbertas->Active() && !CdsMesasAbertas->IsEmpty() ? CdsMesasAbertasID->AsInteger() : 0);
    // Needed by the grouped query: in SQL a null is neither equal to nor different from 'S', so an
    // item without this value would drop out of the conference.
    CdsMesasItensCANCELADO->SetAsString(QStringLiteral("N"));
}

void TDmPelgrum::CdsMesasItensCalcFields(TDataSet*)
{
    // The origin is zero or null on an item that was never moved, and the text then stays blank.
    if (CdsMesasItensID_MESA_ORIGEM->AsInteger() > 0)
        CdsMesasItensTRANSFERIDA->SetAsString(
            QStringLiteral("Mesa Transf. ") + CdsMesasItensNUMERO_MESA_ORIG->AsString());
}

// ---- Conference ----

QStringList TDmPelgrum::SQLMesasItensAgrupa(bool SoLivres)
{
    // Adds up the items of one account per product and unit price. Two of a product at 5,00 and
    // one more at 5,00 become one row of 3 and 15,00; another at 6,00 gets a row of its own.
    // Cancelled items are left out.
    QStringList sql { QStringLiteral("select mesas_itens.id_mesa, mesas_itens.id_produto, produtos.descricao, "
                                     "sum(mesas_itens.quant) as quant, "),
        QStringLiteral(" mesas_itens.preco_unit, sum(mesas_itens.preco_total) as preco_total, mesas_itens.cancelado "),
        QStringLiteral("from mesas_itens inner join produtos on (mesas_itens.id_produto = produtos.id) "),
        QStringLiteral("where mesas_itens.id_mesa = :pID"), QStringLiteral("and mesas_itens.cancelado <> 'S'") };
    // Despite its name, the flag restricts the result to rows stamped with the given order. A
    // caller passing true must bind pIDPedido as well as pID.
    if (SoLivres)
        sql << QStringLiteral("and mesas_itens.idpedido = :pIDPedido");
    // Each selected column that is not a sum has to be listed here, or the database refuses the
    // query.
    sql << QStringLiteral("group by mesas_itens.id_produto,   produtos.descricao,mesas_itens.id_mesa, "
                          "mesas_itens.preco_unit, mesas_itens.cancelado")
        << QStringLiteral(" order by mesas_itens.id_produto ");
    return sql;
}

// Builds the text for the account the open-account list stands on and returns it; sending it to a
// printer or screen is the caller's part. Nothing is written to the database.
QString TDmPelgrum::TextoConferenciaMesa()
{
    // Closed and emptied first, since the same query object serves every call and its text would
    // otherwise grow.
    QryMesasItensAgrupa->Close();
    QryMesasItensAgrupa->SQL().Clear();
    for (const QString& l : SQLMesasItensAgrupa(false))
        QryMesasItensAgrupa->SQL().Add(l);
    // The text was built with false, so pID is its only parameter.
    QryMesasItensAgrupa->ParamByName(QStringLiteral("pID"))->SetAsInteger(CdsMesasAbertasID->AsInteger());
    QryMesasItensAgrupa->Open();

    const QString crlf = QStringLiteral("\r\n");
    QString t = crlf + crlf + QLatin1String(cLinhaMesa1) + crlf;
    t += QStringLiteral(" Mesa ") + CdsMesasAbertasNUMERO_MESA->AsString() + QStringLiteral(":   ")
        + DateTimeToStr(Now()) + crlf;
    t += QLatin1String(cLinhaMesa2) + crlf;
    t += QStringLiteral("Produto(s)      |Qtd|     |Vl.unit|        |SubTotal|") + crlf + QLatin1String(cLinhaMesa1);
    // Summed in Currency rather than double, so the cents of many rows add up exactly.
    Currency total;
    for (; !QryMesasItensAgrupa->Eof(); QryMesasItensAgrupa->Next()) {
        const double quant = QryMesasItensAgrupa->FieldByName(QStringLiteral("QUANT"))->AsFloat();
        const double subtotal = QryMesasItensAgrupa->FieldByName(QStringLiteral("PRECO_TOTAL"))->AsFloat();
        // A row of no quantity has no unit price to show; nothing is divided by zero.
        const double unitario = quant != 0 ? subtotal / quant : 0;
        // Each product takes two lines, the code with the description and then quantity, unit
        // price and subtotal, closed by a dashed line.
        t += crlf + QryMesasItensAgrupa->FieldByName(QStringLiteral("ID_PRODUTO"))->AsString() + QStringLiteral(" - ")
            + QryMesasItensAgrupa->FieldByName(QStringLiteral("DESCRICAO"))->AsString();
        t += crlf + QStringLiteral("Quantidade: ") + FloatToStr(quant) + QStringLiteral("  ")
            + QStringLiteral(" X  R$: ") + FormatFloat(QStringLiteral("0.00"), unitario) + QStringLiteral("  ")
            + QStringLiteral(" = R$ ") + FormatFloat(QStringLiteral("0.00"), subtotal);
        t += crlf + QString(89, QLatin1Char('-'));
        // The printed total comes from the rows just listed, not from the account's stored VALOR.
        total += Currency(subtotal);
    }
    t += crlf + QStringLiteral("VALOR TOTAL DO PEDIDO  -> R$ ") + FormatCurr(QStringLiteral("0.00"), total);
    return t;
}

// ---- Closing an account into an order ----

int TDmPelgrum::RegistraFechamentoMesa(int pIDMesa)
{
    // Returns the id of the order created, or 0 when the account no longer exists or another
    // terminal holds it. Any other failure leaves by exception, with the order datasets reopened
    // on id 0 so no half-built order stays in them.
    Dados_Pedido(0, 0);
    Dados_PedidoItens(0);
    Dados_PedidoFP(0, false);
    const QString caixa = CaixaMesas();
    // Each pass is a complete attempt with its own transaction. It ends by a return or an
    // exception; only an update conflict leads to another pass.
    for (int tentativa = 1;; ++tentativa) {
        try {
            // Declared inside the try, so an exception destroys it, and rolls it back, before any
            // handler below runs. The handlers therefore reset the datasets after the database is
            // back where it was.
            TScopedTransaction transacao(*gConexao);
            // The account's row is the closing's lock: a second cashier waits here for the first.
            auto trava = Consulta({ QStringLiteral("update mesas_abertas set status = status"),
                QStringLiteral("where mesas_abertas.id = :pID") });
            // Setting the status to itself changes no data; the write alone holds the row until
            // this transaction ends.
            trava->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDMesa);
            trava->ExecSQL();
            auto conta = Consulta(
                { QStringLiteral("select * from mesas_abertas"), QStringLiteral("where mesas_abertas.id = :pID") });
            // Read after the lock, so the value, date and counters copied into the order cannot be
            // changed by another closing before the commit.
            conta->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDMesa);
            conta->Open();
            if (conta->Eof())
                return 0;

            // Orders that took rows before: a cancelled one gives them back; this terminal's own
            // order left open with nothing sent for it (a crash) is cancelled and gives them back;
            // another terminal's open order keeps them.
            auto tomados = Consulta({ QStringLiteral("select distinct i.idpedido, p.caixa, p.cancelado, "
                                                     "p.confirmada, p.numerosessao, p.chave_nfe, p.id"),
                QStringLiteral("from mesas_itens i left join pedido p on p.id = i.idpedido"),
                QStringLiteral("where i.id_mesa = :pID and i.idpedido is not null") });
            // The left join keeps rows whose order no longer exists; for those p.id comes back
            // null, which is what the existence test below relies on.
            tomados->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDMesa);
            tomados->Open();
            // Orders are only sorted into lists here and updated after the loop, so all of them
            // are judged before anything is changed. Say order 40 is cancelled, 41 confirmed and
            // 42 open on this terminal with nothing sent: 40 and 42 give their rows back, 42 is
            // also cancelled, and 41 keeps its rows.
            QList<int> liberar, cancelar;
            for (; !tomados->Eof(); tomados->Next()) {
                const int idPedido = tomados->Fields(0)->AsInteger();
                const bool existe = !tomados->Fields(6)->IsNull();
                // These orders need no change themselves; only their rows are given back.
                if (!existe || tomados->Fields(2)->AsString() == QStringLiteral("S")) {
                    liberar << idPedido;
                    continue;
                }
                if (tomados->Fields(3)->AsString() == QStringLiteral("S"))
                    continue; // sold: its rows stay billed
                // Both signs are required: no session number and a blank key. If either is present
                // the order is not cancelled here, even on this terminal.
                const bool nadaEnviado
                    = tomados->Fields(4)->AsInteger() == 0 && tomados->Fields(5)->AsString().trimmed().isEmpty();
                if (tomados->Fields(1)->AsString() == caixa && nadaEnviado) {
                    // Goes into both lists: cancelling the order does not by itself clear the
                    // stamp on its rows.
                    cancelar << idPedido;
                    liberar << idPedido;
                    continue;
                }
                // Leaves the transaction uncommitted, so the whole closing stops with nothing
                // written; its handler tells the operator and returns 0.
                throw EMesaOutroCaixa(QStringLiteral("Esta mesa está sendo fechada no caixa %1. Verifique!")
                                          .arg(tomados->Fields(1)->AsString()));
            }
            tomados->Close();
            for (int id : cancelar) {
                auto cancela = Consulta(
                    { QStringLiteral("update pedido set cancelado = 'S'"), QStringLiteral("where pedido.id = :pID") });
                cancela->ParamByName(QStringLiteral("pID"))->SetAsInteger(id);
                cancela->ExecSQL();
                // The cancelled flag has just changed the order, so its signature is worked out
                // again in the same transaction.
                AjustarMD5Pedido(id);
            }
            for (int id : liberar) {
                // Limited to this account: rows of another account that carry the same order keep
                // their stamp. Rows set to null here are picked up again by the stamping below.
                auto libera = Consulta({ QStringLiteral("update mesas_itens set idpedido = null"),
                    QStringLiteral("where mesas_itens.idpedido = :pPed and mesas_itens.id_mesa = :pID") });
                libera->ParamByName(QStringLiteral("pPed"))->SetAsInteger(id);
                libera->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDMesa);
                libera->ExecSQL();
            }

            // Reopened after the cancellations, so each attempt appends to order datasets in the
            // same starting state.
            Dados_Pedido(0, 0);
            Dados_PedidoItens(0);
            Dados_PedidoFP(0, false);
            CdsPedidos->Append();
            // IDCLIENTE is read straight after the append, before anything here sets it, so it is
            // the customer a new order starts with. If that contact is not found, its data is not
            // copied.
            if (DmClientes && DmClientes->Dados_Contato(CdsPedidosIDCLIENTE->AsInteger()))
                PreencheDadosCliente(0);
            // The order carries the day and time the account was opened, not those of the closing.
            const TDateTime data = conta->FieldByName(QStringLiteral("DATA"))->AsDateTime();
            const TDateTime hora = conta->FieldByName(QStringLiteral("HORA"))->AsDateTime();
            CdsPedidosDATA_PEDIDO->SetAsDateTime(data);
            CdsPedidosDATA_ENTREGA->SetAsDateTime(data);
            CdsPedidosHORA_PEDIDO->SetAsDateTime(hora);
            CdsPedidosHORA_ENTREGA->SetAsDateTime(hora);
            CdsPedidosVALOR->SetAsFloat(conta->FieldByName(QStringLiteral("VALOR"))->AsFloat());
            CdsPedidosVALOR_TOTAL->SetAsFloat(conta->FieldByName(QStringLiteral("VALOR"))->AsFloat());
            CdsPedidosCER->SetAsInteger(conta->FieldByName(QStringLiteral("CER_CONFERENCIA"))->AsInteger());
            CdsPedidosCOO_CONF_MESA->SetAsInteger(conta->FieldByName(QStringLiteral("COO"))->AsInteger());
            // This is the account's id, not the id of the physical table.
            CdsPedidosID_MESA->SetAsInteger(pIDMesa);
            // What a later closing compares to decide whether an unfinished order belongs to this
            // terminal.
            CdsPedidosCAIXA->SetAsString(caixa);
            conta->Close();
            // The order is saved before the items are touched because the stamp below needs its id
            // to exist. Abort ends in the last handler, which resets the datasets and passes it
            // on.
            if (!GravaAlteracoes(CdsPedidos))
                Abort();
            const int idPedido = CdsPedidosID->AsInteger();

            // The rows taken are those stamped now, inside this transaction: an item a waiter adds
            // from here on stays free for the table's next account.
            auto carimba = Consulta({ QStringLiteral("update mesas_itens set idpedido = :pPed"),
                QStringLiteral("where mesas_itens.id_mesa = :pID and mesas_itens.idpedido is null") });
            // The null test leaves the rows of orders already sold alone, so they are not billed
            // twice.
            carimba->ParamByName(QStringLiteral("pPed"))->SetAsInteger(idPedido);
            carimba->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDMesa);
            carimba->ExecSQL();

            // Grouped, the order gets one item per product and price, without cancelled rows.
            // Ungrouped, it gets one item per row, cancelled ones included, with their flag copied
            // further down. Cancelled rows are stamped in both cases.
            const bool agrupa = PAFECF && PAFECF->gAgrupaVenda;
            auto itens = Consulta({});
            itens->SQL().SetText((agrupa ? SQLMesasItensAgrupa(true)
                                         : QStringList { QStringLiteral("select * from mesas_itens"),
                                             QStringLiteral("where mesas_itens.id_mesa = :pID"),
                                             QStringLiteral("and mesas_itens.idpedido = :pIDPedido"),
                                             QStringLiteral("order by mesas_itens.id") })
                                     .join(QLatin1Char('\n')));
            // Both texts use the same two parameters, so this binding serves either choice.
            itens->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDMesa);
            itens->ParamByName(QStringLiteral("pIDPedido"))->SetAsInteger(idPedido);
            itens->Open();
            // Opened for the new order before the loop, since each pass adds an item to this
            // dataset and then edits it.
            Dados_PedidoItens(idPedido);
            const int dec = DecimaisMesas();
            TDmProdutos* prod = DmProdutos;
            for (; !itens->Eof(); itens->Next()) {
                const int idProduto = itens->FieldByName(QStringLiteral("ID_PRODUTO"))->AsInteger();
                // InsereItemCupom is given a quantity but no product, so the product and its NCM
                // row are loaded first. A missing product stops the closing and undoes the whole
                // order rather than billing it without that item.
                if (!prod->Dados_Produto(idProduto))
                    throw Exception(QStringLiteral("Produto %1 não encontrado.").arg(idProduto));
                prod->Dados_NCM(prod->CdsProdutosCODIGO_NCM->AsString(), prod->CdsProdutosEXCECAO_NCM->AsInteger());
                if (!InsereItemCupom(itens->FieldByName(QStringLiteral("QUANT"))->AsFloat(), 0, 0, false))
                    Abort();
                // The price is taken from the account row, so a product repriced after it was
                // served is still charged at the price noted on the table.
                CdsPedidoItens->Edit();
                CdsPedidoItensVALOR->SetAsFloat(itens->FieldByName(QStringLiteral("PRECO_UNIT"))->AsFloat());
                CdsPedidoItensVALOR_TOTAL->SetAsFloat(itens->FieldByName(QStringLiteral("PRECO_TOTAL"))->AsFloat());
                CdsPedidoItensCANCELADO->SetAsString(itens->FieldByName(QStringLiteral("CANCELADO"))->AsString());
                if (!GravaAlteracoes(CdsPedidoItens))
                    Abort();
                // Worked out from the item as it stands after the save, at the terminal's
                // decimals, as the base for the tax burden.
                const double base
                    = ValorCobradoItem(CdsPedidoItensQUANTIDADE->AsFloat(), CdsPedidoItensVALOR->AsFloat(),
                        CdsPedidoItensDESCONTO->AsFloat(), CdsPedidoItensACRESCIMO->AsFloat(), dec)
                          .ToDouble();
                // A product without an NCM row adds nothing to the tax burden and does not stop
                // the sale.
                const bool ncm = prod->CdsNCM->Active() && !prod->CdsNCM->IsEmpty();
                const double nacional = ncm ? prod->CdsNCMALIQ_NACIONAL->AsFloat() : 0;
                const double estadual = ncm ? prod->CdsNCMALIQ_ESTADUAL->AsFloat() : 0;
                CdsPedidos->Edit();
                // Accumulates over the items: a base of 50 with a national rate of 10 and a state
                // rate of 18 adds 5 + 9 = 14.
                CdsPedidosVALOR_CARGA_TRIB->SetAsFloat(
                    CdsPedidosVALOR_CARGA_TRIB->AsFloat() + base * nacional / 100 + base * estadual / 100);
                if (!GravaAlteracoes(CdsPedidos))
                    Abort();
            }
            // Order, stamps, cancellations and items become visible to the other terminals
            // together at this point; any exit before it takes all of them back.
            transacao.Commit();
            return idPedido;
        } catch (const EFirebirdError& e) {
            // The first cashier's closing changed the account while this one waited: read again
            // what it left.
            Dados_Pedido(0, 0);
            Dados_PedidoItens(0);
            Dados_PedidoFP(0, false);
            // Only an update conflict is worth repeating, and the twentieth failed attempt is
            // passed on. Other database errors leave at the first one.
            if (!e.HasCode(isc_update_conflict) || tentativa >= 20)
                throw;
        } catch (const EMesaOutroCaixa& e) {
            // The datasets are reset before the message opens, so the rejected closing is already
            // cleared while the operator reads it.
            Dados_Pedido(0, 0);
            Dados_PedidoItens(0);
            Dados_PedidoFP(0, false);
            MessageDlg(e.Message(), mtWarning, { mbOK });
            return 0;
        } catch (...) {
            // Catches Abort, a missing product and whatever else was raised, resets the datasets
            // and passes the same exception on, so the caller still sees the failure.
            Dados_Pedido(0, 0);
            Dados_PedidoItens(0);
            Dados_PedidoFP(0, false);
            throw;
        }
    }
}

// Called with an account id once its order is sold. Items that no order took move to a new open
// account at the same table. Returns false when an error was shown to the operator; a conflict
// with another terminal is raised instead.
bool TDmPelgrum::EncerraMesaVendida(int pIDMesa)
{
    // Both are declared outside the action because the notice after it needs them.
    int movidos = 0;
    QString numero;
    try {
        // Inside the closing's action a row another terminal holds runs all of that again.
        ExecutaAcaoConcorrente([&] {
            // The action may run more than once, and a count left from an undone run would
            // announce items that were not moved.
            movidos = 0;
            AtualizaStatusMesa(pIDMesa, 3);
            auto conta = Consulta({ QStringLiteral("select id_mesa, numero_mesa from mesas_abertas"),
                QStringLiteral("where mesas_abertas.id = :pID") });
            conta->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDMesa);
            conta->Open();
            // Without the account's row nothing is moved and the count stays 0, so there is no
            // notice either.
            if (!conta->Eof()) {
                // Here id_mesa is the physical table; the new account must carry this one and not
                // pIDMesa, which is the account being closed.
                const int idMesa = conta->Fields(0)->AsInteger();
                numero = conta->Fields(1)->AsString();
                conta->Close();
                // Cancelled items count as rows to move but add nothing to the value. Free rows of
                // 10, 20 and a cancelled 5 give a count of 3 and a value of 30.
                auto livres = Consulta({ QStringLiteral("select count(*), sum(case when cancelado = 'S' then 0 else "
                                                        "preco_total end) from mesas_itens"),
                    QStringLiteral("where mesas_itens.id_mesa = :pID and mesas_itens.idpedido is null") });
                livres->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDMesa);
                livres->Open();
                movidos = livres->Fields(0)->AsInteger();
                const double valor = livres->Fields(1)->AsFloat();
                livres->Close();
                if (movidos > 0) {
                    // Opened only when something is left over, so a table with all its items
                    // billed gets no empty account.
                    const int nova = RetornaProximoID(QStringLiteral("MESAS_ABERTAS"));
                    // Inserted with status 0 and the same table number, so LocalizaIDMesa can find
                    // it under the number the waiters already use.
                    auto abre = Consulta({ QStringLiteral("insert into mesas_abertas (id, id_mesa, data, hora, valor, "
                                                          "cer_conferencia, status, numero_mesa, coo)"),
                        QStringLiteral("values (:pID, :pMesa, :pData, :pHora, :pValor, 0, 0, :pNumero, 0)") });
                    abre->ParamByName(QStringLiteral("pID"))->SetAsInteger(nova);
                    abre->ParamByName(QStringLiteral("pMesa"))->SetAsInteger(idMesa);
                    // The new account starts now; it does not inherit the day and time of the one
                    // just closed.
                    abre->ParamByName(QStringLiteral("pData"))->SetAsDateTime(DataAtual());
                    abre->ParamByName(QStringLiteral("pHora"))->SetAsDateTime(HoraAtual());
                    abre->ParamByName(QStringLiteral("pValor"))->SetAsFloat(valor);
                    abre->ParamByName(QStringLiteral("pNumero"))->SetAsString(numero);
                    abre->ExecSQL();
                    // Uses the same condition as the count above. Rows stamped with an order stay
                    // with the old account, which keeps the link between the sale and its items.
                    auto move = Consulta({ QStringLiteral("update mesas_itens set id_mesa = :pNova"),
                        QStringLiteral("where mesas_itens.id_mesa = :pID and mesas_itens.idpedido is null") });
                    move->ParamByName(QStringLiteral("pNova"))->SetAsInteger(nova);
                    move->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDMesa);
                    move->ExecSQL();
                }
            }
        });
    } catch (const Exception& e) {
        // A conflict must not end as a message here: it has to reach whoever can run the whole
        // action again.
        if (ConflitoDaAcao(e))
            throw;
        MessageDlg(e.Message(), mtError, { mbOK });
        return false;
    }
    // Once, when the closing that moved them stands.
    if (movidos > 0)
        AvisaAoGravar([numero] {
            MessageDlg(
                QStringLiteral("Itens lançados na mesa %1 durante o fechamento ficaram em uma nova conta aberta.")
                    .arg(numero.trimmed()),
                mtInformation, { mbOK });
        });
    // Also the result when nothing had to be moved.
    return true;
}
