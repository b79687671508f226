// The stock of the products a sale, a cancellation or a day's close moves, and the day's stock
// record.

#include "catalog/uDmProdutos.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

#include <ibase.h>

namespace {

// Adds the signed quantity to the product's own stock and signs the row in one statement: a
// second change of the same row would make the engine keep one more version of it, written to
// disk at once. The signature is worked out from the row as read in this transaction with its new
// stock, and the statement changes the row only while it still holds the stock and signature read;
// a row another terminal changed in between is read again and moved on what that terminal left.
// The addition stays relative, so a change that slips in is never lost either.
void MovimentaProduto(int IDProduto, double Quantidade)
{
    TDmProdutos* prod = DmProdutos;
    TClientDataSet* produtos = prod->CdsProdutos;
    struct TFecha {
        TClientDataSet* cds;
        ~TFecha()
        {
            if (cds->State() != TDataSetState::dsBrowse && cds->Active())
                cds->Cancel();
            cds->Close();
        }
    } fecha { produtos };
    for (int tentativa = 1;; ++tentativa) {
        // The row the caller just read serves the first try.
        const bool lido = tentativa == 1 && produtos->Active() && produtos->State() == TDataSetState::dsBrowse
            && !produtos->IsEmpty() && prod->CdsProdutosID->AsInteger() == IDProduto;
        if (!lido && !prod->Dados_Produto(IDProduto))
            return; // no such product: nothing to move
        const double estoqueLido = prod->CdsProdutosESTOQUE->IsNull() ? 0 : prod->CdsProdutosESTOQUE->AsFloat();
        const QString md5Lido = prod->CdsProdutosMD5REGISTRO->AsString();
        const TDateTime data = DataAtual();
        // To the millisecond, as the column gives it back: the signature covers the stored value.
        const TDateTime hora = TDateTime::FromQDateTime(HoraAtual().ToQDateTime());
        produtos->Edit();
        prod->CdsProdutosESTOQUE->SetAsFloat(estoqueLido + Quantidade);
        prod->CdsProdutosDATA_ESTOQUE->SetAsDateTime(data);
        prod->CdsProdutosHORA_ESTOQUE->SetAsDateTime(hora);
        prod->CdsProdutosSINCRONIZADO->SetAsString(QStringLiteral("N"));
        const QString md5 = GeraMD5Registro(produtos);
        produtos->Cancel();
        try {
            TSQLQuery qry;
            qry.SetSQLConnection(gConexao);
            for (const char* linha : { "update produtos set",
                     "produtos.estoque = coalesce(produtos.estoque, 0) + :pQuant,", "produtos.data_estoque = :pData,",
                     "produtos.hora_estoque = :pHora,", "produtos.sincronizado = 'N',", "produtos.md5registro = :pMD5",
                     "where produtos.id = :pID", "and coalesce(produtos.estoque, 0) = :pEstoqueLido",
                     "and coalesce(produtos.md5registro, '') = :pMD5Lido" })
                qry.SQL().Add(QString::fromUtf8(linha));
            qry.ParamByName(QStringLiteral("pQuant"))->SetAsFloat(Quantidade);
            qry.ParamByName(QStringLiteral("pData"))->SetAsDateTime(data);
            qry.ParamByName(QStringLiteral("pHora"))->SetAsDateTime(hora);
            qry.ParamByName(QStringLiteral("pMD5"))->SetAsString(md5);
            qry.ParamByName(QStringLiteral("pID"))->SetAsInteger(IDProduto);
            qry.ParamByName(QStringLiteral("pEstoqueLido"))->SetAsFloat(estoqueLido);
            qry.ParamByName(QStringLiteral("pMD5Lido"))->SetAsString(md5Lido);
            qry.ExecSQL();
            if (qry.RowsAffected() > 0)
                return;
            if (tentativa >= 100)
                throw EDatabaseError(
                    QStringLiteral("O estoque do produto %1 mudou a cada tentativa de movimentá-lo.").arg(IDProduto));
        } catch (const EFirebirdError& e) {
            // Another terminal changed the row at the same moment: the failed statement changed
            // nothing; run again on what it left.
            if (!e.HasCode(isc_update_conflict) || tentativa >= 100)
                throw;
        }
    }
}

// One product's stock moved, in both counters; its movement row is noted for the caller, who
// appends the rows together.
void Movimenta(int fTipoMov, int IDProduto, double Quantidade, QList<QPair<int, double>>& Movimentos)
{
    const double delta = fTipoMov == 0 ? -Quantidade : Quantidade;
    MovimentaProduto(IDProduto, delta);
    MovimentaEstoqueEmpresa(IDProduto, gIDEmpresa, delta);
    Movimentos << qMakePair(IDProduto, delta);
}

} // namespace

bool TDmPelgrum::Movimenta_Estoque(int fTipoMov, TDataSet* fItens)
{
    TDmProdutos* prod = DmProdutos;
    bool ok = true;
    sErroEstoque.clear();
    // Each product read opens its stock row too, which the movements below never read (they
    // write it by statement): two queries per item saved, the row of the last product read once
    // at the end as the reads left it before.
    TClientDataSet* produtos = prod->CdsProdutos;
    struct TRestauraRolagem {
        TClientDataSet* cds;
        TDataSetNotifyEvent evento;
        ~TRestauraRolagem() { cds->AfterScroll = evento; }
    } restaura { produtos, produtos->AfterScroll };
    produtos->AfterScroll = nullptr;
    int ultimoLido = 0; // the last product moved
    QList<QPair<int, double>> movimentos; // product and signed quantity, in item order
    try {
        // The sale's stock moves whole or not at all: inside the closing's transaction a part of
        // it, else a transaction of its own.
        TScopedTransaction movimento(*gConexao);
        prod->Dados_MovimentoEst(0);
        for (fItens->First(); !fItens->Eof(); fItens->Next()) {
            const int id = fItens->FieldByName(QStringLiteral("IDPRODUTO"))->AsInteger();
            const double quant = fItens->FieldByName(QStringLiteral("QUANTIDADE"))->AsFloat();
            if (fItens->FieldByName(QStringLiteral("CANCELADO"))->AsString() != QStringLiteral("N")
                || !prod->Dados_Produto(id))
                continue;
            if (prod->CdsProdutosCONTROLAR_ESTOQUE->AsString() != QStringLiteral("S")
                || prod->CdsProdutosCOMBUSTIVEL->AsString() == QStringLiteral("S"))
                continue;
            const bool composto = prod->CdsProdutosTIPOPROD->AsInteger() == 1;
            if (!composto || gControlarEstComp != QStringLiteral("N")) {
                Movimenta(fTipoMov, id, quant, movimentos);
                ultimoLido = id;
            }
            if (composto) {
                // Read first: moving a component reloads the product datasets.
                QList<QPair<int, double>> componentes;
                prod->Dados_ProdComposto(id);
                for (prod->CdsProdutoComposto->First(); !prod->CdsProdutoComposto->Eof();
                     prod->CdsProdutoComposto->Next())
                    componentes << qMakePair(prod->CdsProdutoCompostoID_PRODUTO->AsInteger(),
                        prod->CdsProdutoCompostoQUANTIDADE->AsFloat() * quant);
                // The movement names the component whose stock moved.
                for (const auto& [componente, quantidade] : componentes) {
                    Movimenta(fTipoMov, componente, quantidade, movimentos);
                    ultimoLido = componente;
                }
            }
        }
        // The stock row the last product read would have opened: a moved product's dataset was
        // closed after its signature.
        produtos->AfterScroll = restaura.evento;
        if (restaura.evento && produtos->Active())
            restaura.evento(produtos);
        else if (restaura.evento && ultimoLido > 0)
            prod->Dados_Estoque(ultimoLido, gIDEmpresa);
        // The movement rows in item order, their keys drawn at once; one save for all of them
        // instead of one per item. A failed save dooms the transaction, whose commit then raises.
        struct TFimReserva {
            TDmProdutos* prod;
            ~TFimReserva() { prod->ReservaIDsMovimentoEst(0); }
        } fimReserva { prod };
        prod->ReservaIDsMovimentoEst(int(movimentos.size()));
        for (const auto& [produto, delta] : movimentos) {
            prod->CdsMovimentoEst->Append();
            prod->CdsMovimentoEstIDPRODUTO->SetAsInteger(produto);
            prod->CdsMovimentoEstQUANTIDADE->SetAsFloat(delta);
            prod->CdsMovimentoEst->Post();
        }
        if (prod->CdsMovimentoEst->ChangeCount() > 0)
            GravaAlteracoes(prod->CdsMovimentoEst);
        movimento.Commit();
    } catch (const Exception& e) {
        ok = false;
        sErroEstoque = e.Message();
    } catch (const std::exception& e) {
        ok = false;
        sErroEstoque = QString::fromLocal8Bit(e.what());
    }
    prod->CdsMovimentoEst->Close();
    return ok;
}

void TDmPelgrum::AtualizaEstoquedoDia()
{
    TDmProdutos* prod = DmProdutos;
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add(QStringLiteral("select pr.id from produtos pr"));
    qry.SQL().Add(QStringLiteral("where pr.combustivel = 'N'"));
    qry.Open();
    QList<int> ids;
    for (; !qry.Eof(); qry.Next())
        ids << qry.Fields(0)->AsInteger();
    for (int id : ids) {
        if (!prod->Dados_Produto(id) || prod->CdsProdutosCONTROLAR_ESTOQUE->AsString() != QStringLiteral("S"))
            continue;
        prod->Grava_EstoqueDia(id);
        if (prod->CdsProdutosTIPOPROD->AsInteger() == 1) {
            QList<int> componentes;
            prod->Dados_ProdComposto(id);
            for (prod->CdsProdutoComposto->First(); !prod->CdsProdutoComposto->Eof(); prod->CdsProdutoComposto->Next())
                componentes << prod->CdsProdutoCompostoID_PRODUTO->AsInteger();
            for (int c : componentes)
                if (prod->Dados_Produto(c))
                    prod->Grava_EstoqueDia(c);
        }
    }
    if (Dados_DadosTecnicos()) {
        CdsDadosTecnicos->Edit();
        CdsDadosTecnicosDATA_ESTOQUE->SetAsDateTime(gDataDocECF);
        CdsDadosTecnicosHORA_ESTOQUE->SetAsDateTime(gHoraDocECF);
        GravaAlteracoes(CdsDadosTecnicos);
    }
}
