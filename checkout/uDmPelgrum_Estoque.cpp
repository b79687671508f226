// What a finished sale leaves outside the order: the instalments of a credit payment and the stock
// of the products sold.

#include "catalog/uDmProdutos.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

#include <ibase.h>

bool TDmPelgrum::Gerar_Contas(int fTipo, int fIDPedido, int fIDOS, int fIDContato, int fQuantPagtos,
    const QString& fFormaPag, const QString& fContato, const QString& fDocContato, TDateTime fDataBase, double fValor)
{
    // A payment means without a count still owes its amount: one instalment.
    const int parcelas = qMax(1, fQuantPagtos);
    // The day list is checked before anything is written, so a bad one loses no half set of rows
    // and the operator learns why the receivables are missing.
    QList<int> dias;
    try {
        for (int i = 1; i <= parcelas; ++i)
            dias << RetornaNumeroPosicao(i, fFormaPag);
    } catch (const Exception&) {
        MessageDlg(
            QStringLiteral("Os prazos da forma de pagamento (\"%1\") não são uma lista de dias como 30/60/90. As "
                           "parcelas do pedido %2 não foram geradas.")
                .arg(fFormaPag)
                .arg(fIDPedido),
            mtWarning, { mbOK });
        return false;
    }
    try {
        if (!CdsContas->Active())
            Dados_Contas(0);
        for (int i = 1; i <= parcelas; ++i) {
            CdsContas->Append();
            CdsContasIDPEDIDO->SetAsInteger(fIDPedido);
            CdsContasIDOS->SetAsInteger(fIDOS);
            CdsContasIDCONTATO->SetAsInteger(fIDContato);
            CdsContasTIPO->SetAsInteger(fTipo);
            CdsContasNUMCONTA->SetAsString(ZerosEsquerda(QString::number(fIDPedido), 10));
            CdsContasSERIE->SetAsInteger(i);
            CdsContasDATA_VENC->SetAsDateTime(TDateTime(double(fDataBase) + dias[i - 1]));
            CdsContasVALOR_CONTA->SetAsFloat(fValor);
            CdsContasCONTATO->SetAsString(fContato);
            CdsContasDOC_CONTATO->SetAsString(fDocContato);
            CdsContas->Post();
        }
        const bool gravou = GravaAlteracoes(CdsContas);
        CdsContas->Close();
        return gravou;
    } catch (const Exception&) {
        if (CdsContas->Active()) {
            CdsContas->CancelUpdates();
            CdsContas->Close();
        }
        return false;
    }
}

namespace {

// Adds the signed quantity to the product's own stock in one statement, so two terminals selling
// the same product never lose one another's movement, and signs the row again in the same
// transaction: the row stays locked from the change to the signature, so the signature covers the
// stock that is stored.
void MovimentaProduto(int IDProduto, double Quantidade)
{
    for (int tentativa = 1;; ++tentativa) {
        // Rolled back at the end of a try that did not commit, before the next one starts.
        TScopedTransaction transacao(*gConexao);
        try {
            TSQLQuery qry;
            qry.SetSQLConnection(gConexao);
            for (const char* linha : { "update produtos set",
                     "produtos.estoque = coalesce(produtos.estoque, 0) + :pQuant,", "produtos.data_estoque = :pData,",
                     "produtos.hora_estoque = :pHora,", "produtos.sincronizado = 'N'", "where produtos.id = :pID" })
                qry.SQL().Add(QString::fromUtf8(linha));
            qry.ParamByName(QStringLiteral("pQuant"))->SetAsFloat(Quantidade);
            qry.ParamByName(QStringLiteral("pData"))->SetAsDateTime(DataAtual());
            qry.ParamByName(QStringLiteral("pHora"))->SetAsDateTime(HoraAtual());
            qry.ParamByName(QStringLiteral("pID"))->SetAsInteger(IDProduto);
            qry.ExecSQL();
            // Read inside this transaction: the row as it now stands.
            if (DmProdutos->Dados_Produto(IDProduto)) {
                TSQLQuery assina;
                assina.SetSQLConnection(gConexao);
                assina.SQL().Add(
                    QStringLiteral("update produtos set produtos.md5registro = :pMD5 where produtos.id = :pID"));
                assina.ParamByName(QStringLiteral("pMD5"))->SetAsString(GeraMD5Registro(DmProdutos->CdsProdutos));
                assina.ParamByName(QStringLiteral("pID"))->SetAsInteger(IDProduto);
                assina.ExecSQL();
            }
            DmProdutos->CdsProdutos->Close();
            transacao.Commit();
            return;
        } catch (const EFirebirdError& e) {
            // Another terminal changed the row at the same moment: run again on what it left.
            if (!e.HasCode(isc_update_conflict) || tentativa >= 100)
                throw;
        }
    }
}

// One product's stock moved, in both counters, with its movement row; the movement rows are
// saved together by the caller.
void Movimenta(int fTipoMov, int IDProduto, double Quantidade)
{
    const double delta = fTipoMov == 0 ? -Quantidade : Quantidade;
    MovimentaProduto(IDProduto, delta);
    MovimentaEstoqueEmpresa(IDProduto, gIDEmpresa, delta);
    TDmProdutos* prod = DmProdutos;
    prod->CdsMovimentoEst->Append();
    prod->CdsMovimentoEstIDPRODUTO->SetAsInteger(IDProduto);
    prod->CdsMovimentoEstQUANTIDADE->SetAsFloat(delta);
    prod->CdsMovimentoEst->Post();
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
                Movimenta(fTipoMov, id, quant);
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
                    Movimenta(fTipoMov, componente, quantidade);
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
        // One save for every movement row instead of one per item; a failed one dooms the
        // transaction, whose commit then raises.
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
