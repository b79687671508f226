// The dispensings' road through the sale: issued on a coupon or a note, pending again when the
// sale or the note is cancelled, and the dispensings a note item stands for.
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fuel/uDmPosto.h"
#include "platform/comp/FscECF.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"

#include <ibase.h>

namespace postovenda {

// Gives the printer's serial number, or an empty string when a module is absent, the model is 0 or
// the printer throws. The exception stops here so that a silent printer does not keep a dispensing
// from changing status.
QString SerieECF()
{
    if (!DmFsc || !DmPelgrum || DmPelgrum->PAFECF->gModeloECF == 0)
        return QString();
    try {
        return DmFsc->FscECF1->NumSerie();
    } catch (const Exception&) {
        return QString();
    }
}

} // namespace postovenda

// Loads the row by its id and overwrites its note, coupon, status and printer series. An id of
// zero or less, or one the load does not find, is skipped without an error. Status 1 with coupon 0
// and an empty note is how the callers here set a dispensing back to pending; a zero date leaves
// both emission fields as they were.
void TDmPosto::AlteraStatusAbastecimento(
    int pID, int pStatus, int pCOO, const QString& pNotaFiscal, TDateTime pDataEmissao, TDateTime pHoraEmissao)
{
    if (pID <= 0 || !Dados_Abastecimentos(0, pID))
        return;
    CdsAbastecimentos->Edit();
    CdsAbastecimentosNOTAFISCAL_NUM->SetAsString(pNotaFiscal.left(10));
    CdsAbastecimentosCOO_CUPOM->SetAsInteger(pCOO);
    CdsAbastecimentosSTATUS_ABASTEC->SetAsInteger(pStatus);
    CdsAbastecimentosNUMSERIEECF->SetAsString(postovenda::SerieECF().left(30));
    if (pDataEmissao > 0) {
        CdsAbastecimentosDATA_EMISSAO->SetAsDateTime(DateOf(pDataEmissao));
        CdsAbastecimentosHORA_EMISSAO->SetAsDateTime(pHoraEmissao);
    }
    CdsAbastecimentos->Post();
    // A failed save becomes an exception so that a caller with an open transaction leaves before
    // its Commit; GravaRetornandoAbastecimentos turns it back into a false result.
    if (!GravaAlteracoes(CdsAbastecimentos))
        throw EAbort();
}

void TDmPosto::RetornaStatusAbastecCupom(int pIDCupom)
{
    // The join drops items without a nozzle, and the ids are gathered and the query closed before
    // a row is changed.
    auto qry = Consulta({ QStringLiteral("select i.coo, i.id_abastecimento,b.bico_concentrador"),
        QStringLiteral("from pedido_itens i, bicos_abastec b"), QStringLiteral("where b.id = i.id_bico"),
        QStringLiteral("and i.idpedido = :pid") });
    qry->ParamByName(QStringLiteral("pid"))->SetAsInteger(pIDCupom);
    qry->Open();
    QList<int> ids;
    for (; !qry->Eof(); qry->Next())
        ids << qry->FieldByName(QStringLiteral("id_abastecimento"))->AsInteger();
    qry->Close();
    RetornaAbastecimentos(ids);
}

// Puts the whole list back to pending under a single Commit, so a failure on the third id leaves
// the first two uncommitted too. With ExcetoEmVendaViva, if dispensing 50 is on a cancelled order
// and also on a live one, the query finds the live item and 50 keeps its status.
void TDmPosto::RetornaAbastecimentos(const QList<int>& IDs, bool ExcetoEmVendaViva)
{
    TScopedTransaction transacao(*gConexao);
    // A null cancellation flag counts as not cancelled, and an item with CFOP 5929 does not count
    // as holding the dispensing.
    auto vendido = Consulta({ QStringLiteral("select first 1 i.id from pedido_itens i"),
        QStringLiteral("inner join pedido p on p.id = i.idpedido"), QStringLiteral("where i.id_abastecimento = :pID"),
        QStringLiteral("and coalesce(i.cfop, '') <> '5929'"), QStringLiteral("and coalesce(p.cancelado, 'N') = 'N'"),
        QStringLiteral("and coalesce(i.cancelado, 'N') <> 'S'") });
    for (int id : IDs) {
        bool emVenda = false;
        if (ExcetoEmVendaViva) {
            vendido->ParamByName(QStringLiteral("pID"))->SetAsInteger(id);
            vendido->Open();
            emVenda = !vendido->Eof();
            vendido->Close();
        }
        if (!emVenda)
            AlteraStatusAbastecimento(id, 1, 0, QString(), 0, 0);
    }
    transacao.Commit();
}

bool GravaRetornandoAbastecimentos(TClientDataSet* Cds, const QList<int>& Abastecimentos)
{
    if (Abastecimentos.isEmpty() || !DmPosto)
        return GravaAlteracoes(Cds);
    // On its own a row another terminal holds is waited for a bounded time, as by every write of
    // the till; inside an action the wait and the retry are the action's.
    TScopedTransaction transacao(*gConexao, std::nullopt, kEsperaBloqueio);
    // Saved first, because the search for a live sale reads the cancellation flags from the
    // database: in the other order the item being cancelled would still look live and keep its
    // dispensing.
    if (!GravaAlteracoes(Cds))
        return false;
    try {
        DmPosto->RetornaAbastecimentos(Abastecimentos, true);
    } catch (const EAbort&) {
        // A dispensing's save failed and was shown: the cancellation goes with it.
        return false;
    }
    transacao.Commit();
    return true;
}

// Moves the dispensings of an order to status 3 with the order's number and delivery date and
// time, or back to 1 on a cancellation. The rows are copied out first, then changed under one
// Commit.
void TDmPelgrum::VerificaAlteraStatusAbastecimento(int pIDPedido, bool Cancelamento)
{
    auto qry = Consulta({ QStringLiteral("select i.id_abastecimento, p.numero_doc, p.data_entrega, p.hora_entrega"),
        QStringLiteral("from pedido_itens i inner join pedido p on p.id = i.idpedido"),
        QStringLiteral("where i.idpedido = :pID"), QStringLiteral("and i.id_abastecimento > 0"),
        QStringLiteral("order by i.num_item") });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
    qry->Open();
    struct Item {
        int id;
        QString nota;
        TDateTime data, hora;
    };
    QList<Item> itens;
    for (; !qry->Eof(); qry->Next())
        itens << Item { qry->Fields(0)->AsInteger(), qry->Fields(1)->AsString(), qry->Fields(2)->AsDateTime(),
            qry->Fields(3)->AsDateTime() };
    qry->Close();
    TScopedTransaction transacao(*gConexao);
    for (const Item& i : itens) {
        if (Cancelamento)
            DmPosto->AlteraStatusAbastecimento(i.id, 1, 0, QString(), 0, 0);
        else
            DmPosto->AlteraStatusAbastecimento(i.id, 3, 0, i.nota, i.data, i.hora);
    }
    transacao.Commit();
}

void TDmPelgrum::VerificaGeraAbsProdCombustivel(int IDPedido, const QString& NumeroDoc)
{
    auto qry
        = Consulta({ QStringLiteral("select i.idproduto, i.quantidade, i.valor"), QStringLiteral("from pedido_itens i"),
            QStringLiteral("inner join produtos p on i.idproduto = p.id"), QStringLiteral("where i.idpedido = :pID"),
            QStringLiteral("and p.combustivel = 'S'"), QStringLiteral("and i.cfop = '5929'"),
            QStringLiteral("and (i.id_abastecimento is null or i.id_abastecimento = 0)"),
            QStringLiteral("order by i.num_item, i.id") });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(IDPedido);
    qry->Open();
    struct Item {
        int produto;
        double quantidade, valor;
    };
    QList<Item> itens;
    for (; !qry->Eof(); qry->Next())
        itens << Item { qry->Fields(0)->AsInteger(), qry->Fields(1)->AsFloat(), qry->Fields(2)->AsFloat() };
    qry->Close();
    TDmPosto* posto = DmPosto;
    for (const Item& i : itens) {
        // One dispensing per item: one per nozzle of the tank would take its litres from stock
        // once for each nozzle.
        const QString bico = RetornaBicoProduto(i.produto);
        if (bico.isEmpty())
            continue;
        const double encerrante = PAFECF->RetornaUltimoEncerranteBico(bico) + i.quantidade;
        posto->RegistraAbastecimentos(bico, FormatDateTime(QStringLiteral("dd/mm/yyyy"), Date()),
            FormatDateTime(QStringLiteral("hh:nn:ss"), Now()), encerrante, i.quantidade, i.valor,
            i.valor * i.quantidade, false, true, NumeroDoc);
        // Stored before the loop goes on, since the next item may fall on the same nozzle.
        posto->GravaEncerranteBico(bico, encerrante);
    }
}

bool TomaLinhaAbastecimento(TSQLQuery& Toma)
{
    try {
        Toma.ExecSQL();
    } catch (const EFirebirdError& e) {
        // Another terminal holds or changed the row: it is taken. Other errors stand.
        if (e.HasCode(isc_update_conflict) || e.HasCode(isc_deadlock) || e.HasCode(isc_lock_conflict))
            return false;
        throw;
    }
    return Toma.RowsAffected() == 1;
}

// Claims the dispensing in two steps of one transaction: the conditional update decides who gets
// it, then AlteraStatusAbastecimento fills in the coupon, the dates and the printer series. A row
// in status 3 with coupon 0 can be taken; one in status 4, or in status 1 with coupon 120, cannot.
bool TDmPosto::TomaAbastecimentoVenda(int pID, int pIDItem, int pCOO, TDateTime pDataEmissao, TDateTime pHoraEmissao)
{
    TScopedTransaction transacao(*gConexao);
    // One statement takes the row: of two terminals the second waits on the first's lock and then
    // finds it taken (or conflicts), never both.
    auto toma = Consulta({ QStringLiteral("update abastecimentos a set a.status_abastec = 4"),
        QStringLiteral("where a.id = :pID and a.status_abastec in (1, 3)"),
        QStringLiteral("and (a.coo_cupom is null or a.coo_cupom = 0)"),
        QStringLiteral("and not exists (select i.id from pedido_itens i"),
        QStringLiteral("inner join pedido p on p.id = i.idpedido"),
        QStringLiteral("where i.id_abastecimento = a.id and i.id <> :pIDItem"),
        QStringLiteral("and coalesce(i.cfop, '') <> '5929'"), QStringLiteral("and coalesce(p.cancelado, 'N') = 'N'"),
        QStringLiteral("and coalesce(i.cancelado, 'N') <> 'S')") });
    toma->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    // The sale's own item is left out of the search, or it would count as another sale and block
    // its own claim.
    toma->ParamByName(QStringLiteral("pIDItem"))->SetAsInteger(pIDItem);
    if (!TomaLinhaAbastecimento(*toma))
        return false;
    AlteraStatusAbastecimento(pID, 4, pCOO, QString(), pDataEmissao, pHoraEmissao);
    transacao.Commit();
    return true;
}
