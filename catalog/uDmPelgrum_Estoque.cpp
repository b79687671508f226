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

#include <algorithm>
#include <optional>

namespace {

// What the stock statement of one product needs from its row: the stock and signature read, and
// the row's new signature worked out from the row as read with its new stock.
struct TLeituraProduto {
    double EstoqueLido = 0;
    QString MD5Lido;
    TDateTime Data;
    TDateTime Hora;
    QString MD5;
};

// From the product row the product module holds.
TLeituraProduto LeProduto(double Quantidade)
{
    TDmProdutos* prod = DmProdutos;
    TClientDataSet* produtos = prod->CdsProdutos;
    TLeituraProduto l;
    l.EstoqueLido = prod->CdsProdutosESTOQUE->IsNull() ? 0 : prod->CdsProdutosESTOQUE->AsFloat();
    l.MD5Lido = prod->CdsProdutosMD5REGISTRO->AsString();
    l.Data = DataAtual();
    // To the millisecond, as the column gives it back: the signature covers the stored value.
    l.Hora = TDateTime::FromQDateTime(HoraAtual().ToQDateTime());
    produtos->Edit();
    prod->CdsProdutosESTOQUE->SetAsFloat(l.EstoqueLido + Quantidade);
    prod->CdsProdutosDATA_ESTOQUE->SetAsDateTime(l.Data);
    prod->CdsProdutosHORA_ESTOQUE->SetAsDateTime(l.Hora);
    prod->CdsProdutosSINCRONIZADO->SetAsString(QStringLiteral("N"));
    l.MD5 = GeraMD5Registro(produtos);
    produtos->Cancel();
    return l;
}

// Adds the signed quantity to the product's own stock and signs the row in one statement: a
// second change of the same row would make the engine keep one more version of it, written to
// disk at once. The statement changes the row only while it still holds the stock and signature
// read; a row another terminal changed since (and committed) is read again and moved on what that
// terminal left. The addition stays relative, so a change that slips in is never lost either. A
// row another terminal holds is the action's to answer (see ExecutaAcaoConcorrente): retried here
// it would keep the rows this transaction moved before locked.
void MovimentaProduto(int IDProduto, double Quantidade, std::optional<TLeituraProduto> Leitura)
{
    TDmProdutos* prod = DmProdutos;
    for (int tentativa = 1;; ++tentativa) {
        if (!Leitura) {
            if (!prod->Dados_Produto(IDProduto))
                return; // no such product: nothing to move
            Leitura = LeProduto(Quantidade);
        }
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        for (const char* linha : { "update produtos set", "produtos.estoque = coalesce(produtos.estoque, 0) + :pQuant,",
                 "produtos.data_estoque = :pData,", "produtos.hora_estoque = :pHora,", "produtos.sincronizado = 'N',",
                 "produtos.md5registro = :pMD5", "where produtos.id = :pID",
                 "and coalesce(produtos.estoque, 0) = :pEstoqueLido",
                 "and coalesce(produtos.md5registro, '') = :pMD5Lido" })
            qry.SQL().Add(QString::fromUtf8(linha));
        qry.ParamByName(QStringLiteral("pQuant"))->SetAsFloat(Quantidade);
        qry.ParamByName(QStringLiteral("pData"))->SetAsDateTime(Leitura->Data);
        qry.ParamByName(QStringLiteral("pHora"))->SetAsDateTime(Leitura->Hora);
        qry.ParamByName(QStringLiteral("pMD5"))->SetAsString(Leitura->MD5);
        qry.ParamByName(QStringLiteral("pID"))->SetAsInteger(IDProduto);
        qry.ParamByName(QStringLiteral("pEstoqueLido"))->SetAsFloat(Leitura->EstoqueLido);
        qry.ParamByName(QStringLiteral("pMD5Lido"))->SetAsString(Leitura->MD5Lido);
        qry.ExecSQL();
        if (qry.RowsAffected() > 0)
            return;
        if (tentativa >= 100)
            throw EDatabaseError(
                QStringLiteral("O estoque do produto %1 mudou a cada tentativa de movimentá-lo.").arg(IDProduto));
        Leitura.reset();
    }
}

// One product's movement: the signed quantity, and its row as read when it was the first
// movement of that product (a later one reads the row its predecessor left).
struct TMovimento {
    int Produto;
    double Delta;
    std::optional<TLeituraProduto> Leitura;
};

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
    // Inside the closing's (or a cancellation's) transaction a row another terminal holds is that
    // action's to answer, by running all of it again.
    const bool parte = gConexao->InTransaction();
    try {
        // The sale's stock moves whole or not at all: inside the closing's transaction a part of
        // it, else a transaction of its own.
        ExecutaAcaoConcorrente([&] {
            prod->Dados_MovimentoEst(0);
            QList<TMovimento> movimentos; // in item order
            int ultimoLido = 0; // the last product moved
            int mostrado = 0; // the product the module shows at the end; 0: none (a moved one is closed)
            const auto move = [&](int id, double quantidade, bool lido) {
                const double delta = fTipoMov == 0 ? -quantidade : quantidade;
                TMovimento m { id, delta, std::nullopt };
                const bool primeiro = std::none_of(
                    movimentos.cbegin(), movimentos.cend(), [id](const TMovimento& o) { return o.Produto == id; });
                if (primeiro && (lido || prod->Dados_Produto(id)))
                    m.Leitura = LeProduto(delta);
                movimentos << m;
                ultimoLido = id;
                mostrado = 0;
            };
            for (fItens->First(); !fItens->Eof(); fItens->Next()) {
                const int id = fItens->FieldByName(QStringLiteral("IDPRODUTO"))->AsInteger();
                const double quant = fItens->FieldByName(QStringLiteral("QUANTIDADE"))->AsFloat();
                if (fItens->FieldByName(QStringLiteral("CANCELADO"))->AsString() != QStringLiteral("N")
                    || !prod->Dados_Produto(id))
                    continue;
                mostrado = id;
                if (prod->CdsProdutosCONTROLAR_ESTOQUE->AsString() != QStringLiteral("S")
                    || prod->CdsProdutosCOMBUSTIVEL->AsString() == QStringLiteral("S"))
                    continue;
                const bool composto = prod->CdsProdutosTIPOPROD->AsInteger() == 1;
                if (!composto || gControlarEstComp != QStringLiteral("N"))
                    move(id, quant, true);
                if (composto) {
                    // Read first: reading a component reloads the product datasets.
                    QList<QPair<int, double>> componentes;
                    prod->Dados_ProdComposto(id);
                    for (prod->CdsProdutoComposto->First(); !prod->CdsProdutoComposto->Eof();
                         prod->CdsProdutoComposto->Next())
                        componentes << qMakePair(prod->CdsProdutoCompostoID_PRODUTO->AsInteger(),
                            prod->CdsProdutoCompostoQUANTIDADE->AsFloat() * quant);
                    // The movement names the component whose stock moved.
                    for (const auto& [componente, quantidade] : componentes)
                        move(componente, quantidade, false);
                }
            }
            // The rows are locked in one order, by product, so closings that share products queue
            // behind one another instead of each holding what the other waits for.
            QList<const TMovimento*> porProduto;
            for (const TMovimento& m : movimentos)
                porProduto << &m;
            std::stable_sort(porProduto.begin(), porProduto.end(),
                [](const TMovimento* a, const TMovimento* b) { return a->Produto < b->Produto; });
            for (const TMovimento* m : porProduto) {
                MovimentaProduto(m->Produto, m->Delta, m->Leitura);
                MovimentaEstoqueEmpresa(m->Produto, gIDEmpresa, m->Delta);
            }
            // The product module as the item-by-item movement left it: the last product read when
            // it moved nothing, else none.
            if (mostrado == 0)
                produtos->Close();
            else if (!produtos->Active() || produtos->IsEmpty() || prod->CdsProdutosID->AsInteger() != mostrado)
                prod->Dados_Produto(mostrado);
            // The stock row the last product read would have opened: a moved product's dataset
            // was closed after its signature.
            produtos->AfterScroll = restaura.evento;
            if (restaura.evento && produtos->Active())
                restaura.evento(produtos);
            else if (restaura.evento && ultimoLido > 0)
                prod->Dados_Estoque(ultimoLido, gIDEmpresa);
            produtos->AfterScroll = nullptr;
            // The movement rows in item order, their keys drawn at once; one save for all of them
            // instead of one per item. A failed save dooms the transaction, whose commit then
            // raises.
            struct TFimReserva {
                TDmProdutos* prod;
                ~TFimReserva() { prod->ReservaIDsMovimentoEst(0); }
            } fimReserva { prod };
            prod->ReservaIDsMovimentoEst(int(movimentos.size()));
            for (const TMovimento& m : movimentos) {
                prod->CdsMovimentoEst->Append();
                prod->CdsMovimentoEstIDPRODUTO->SetAsInteger(m.Produto);
                prod->CdsMovimentoEstQUANTIDADE->SetAsFloat(m.Delta);
                prod->CdsMovimentoEst->Post();
            }
            if (prod->CdsMovimentoEst->ChangeCount() > 0)
                GravaAlteracoes(prod->CdsMovimentoEst);
        });
    } catch (const EFirebirdError& e) {
        if (parte && e.LockConflict()) {
            prod->CdsMovimentoEst->Close();
            throw;
        }
        ok = false;
        sErroEstoque = e.Message();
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
