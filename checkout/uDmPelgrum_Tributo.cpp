// The tax of an order: each item's ICMS (or ICMS under substitution), PIS, COFINS and IPI from its
// product's rate row for the delivery state, then the order's sums.

#include "catalog/uDmProdutos.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// One order item as read, with its product's rates. The rows are copied here so that the reading
// query can be closed before the same items are updated and the rate dataset is moved from product
// to product.
struct TItemTributo {
    QString UF;
    int ID = 0;
    int IDProduto = 0;
    double ValorTotal = 0, MVA = 0, AliqIPI = 0, AliqPIS = 0, AliqCOFINS = 0;
};

} // namespace

// Reads the items, works out and stores each item's taxes, writes the sums to the order, signs the
// changed rows again and commits. False means that nothing was changed, whether a module is
// absent, the transaction can't start or a step fails. pCST and pCFOP go to the order's own row;
// the items take theirs from the rate rows.
bool TDmPelgrum::CalcularTributoPedido(int pIDPedido, const QString& pCST, const QString& pCFOP)
{
    if (!gConexao || !DmProdutos)
        return false;
    // Every item and the order change together, or nothing does.
    std::optional<TScopedTransaction> transacao;
    try {
        // The optional is declared outside the main try block so that its handler can end the
        // transaction with reset(). A transaction that can't start has nothing to undo and returns
        // at once.
        transacao.emplace(*gConexao);
    } catch (const Exception&) {
        return false;
    }
    try {
        std::vector<TItemTributo> itens;
        {
            // The joins are inner ones: an item whose product row does not exist is not read and
            // keeps its former taxes. Cancelled items are read and recalculated too; they are left
            // out later, in the sums.
            auto qry = Consulta({ "select p.uf_end_entrega as uf,i.id,i.idproduto,",
                "i.quantidade,i.valor,i.desconto,i.acrescimo,", "i.valor_total,pr.mva,pr.aliquota_ipi,",
                "pr.aliquota_pis,pr.aliquota_cofins", "from pedido p, pedido_itens i, produtos pr",
                "where i.idpedido = p.id", "and pr.id = i.idproduto", "and p.id = :pID" });
            qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
            for (qry->Open(); !qry->Eof(); qry->Next()) {
                TItemTributo i;
                // The state is a search key for the rate row, so padding blanks are removed.
                i.UF = qry->FieldByName(QStringLiteral("UF"))->AsString().trimmed();
                i.ID = qry->FieldByName(QStringLiteral("ID"))->AsInteger();
                i.IDProduto = qry->FieldByName(QStringLiteral("IDPRODUTO"))->AsInteger();
                i.ValorTotal = qry->FieldByName(QStringLiteral("VALOR_TOTAL"))->AsFloat();
                i.MVA = qry->FieldByName(QStringLiteral("MVA"))->AsFloat();
                i.AliqIPI = qry->FieldByName(QStringLiteral("ALIQUOTA_IPI"))->AsFloat();
                i.AliqPIS = qry->FieldByName(QStringLiteral("ALIQUOTA_PIS"))->AsFloat();
                i.AliqCOFINS = qry->FieldByName(QStringLiteral("ALIQUOTA_COFINS"))->AsFloat();
                itens.push_back(i);
            }
            qry->Close();
        }

        // One statement serves every item, so each pass must set all of its parameters; one left
        // out would carry the previous item's value.
        auto grava = Consulta({ "update pedido_itens i set", "i.cst = :pCST,", "i.cfop = :pCFOP,", "i.MVA = :pMVA,",
            "i.aliq_icms = :pAliqICMS,", "i.base_icms = :pBaseICMS,", "i.valor_icms = :pValICMS,",
            "i.reducao_base = :pReducao,", "i.aliq_icms_st = :pAliqST,", "i.base_icms_st = :pBaseST,",
            "i.valor_icms_st = :pValST,", "i.valor_pis = :ValPis,", "i.valor_cofins = :pValCofins,",
            "i.valor_ipi = :pValIpi", "where i.id = :pID" });
        // Dados_Produto_Aliquota loads this shared dataset, so the pointer stays the same while
        // its row changes with each item.
        TClientDataSet* aliquota = DmProdutos->CdsProduto_Aliquota;
        for (const TItemTributo& i : itens) {
            // Declared inside the loop so that each item starts from zero. An item with no rate
            // row for the state is still updated, with empty codes and zero taxes, which clears
            // what an earlier calculation left.
            QString cst, cfop;
            double aliqICMS = 0, baseICMS = 0, valICMS = 0, reducao = 0, aliqST = 0, baseST = 0, valST = 0;
            double pis = 0, cofins = 0, ipi = 0;
            if (DmProdutos->Dados_Produto_Aliquota(i.IDProduto, i.UF)) {
                cst = aliquota->FieldByName(QStringLiteral("CST"))->AsString();
                cfop = aliquota->FieldByName(QStringLiteral("CFOP"))->AsString();
                aliqICMS = aliquota->FieldByName(QStringLiteral("ALIQUOTA"))->AsFloat();
                // An item of 200.00 at 18 gets a base of 200.00 and ICMS of 36.00; at rate zero
                // the base stays zero too.
                if (aliqICMS > 0) {
                    baseICMS = i.ValorTotal;
                    valICMS = i.ValorTotal * aliqICMS / 100;
                    reducao = aliquota->FieldByName(QStringLiteral("REDUCAO_BASE"))->AsFloat();
                }
                // Tax already paid under substitution: the item carries the substitution, not ICMS.
                if (cst.mid(1, 2) == QStringLiteral("60")) {
                    // The rate must be copied before the ICMS fields are zeroed below.
                    aliqST = aliqICMS;
                    if (aliqST > 0) {
                        // The margin raises the base before the rate applies: 200.00 with an MVA
                        // of 40 adds 80.00, the base becomes 280.00, and 18 percent of it gives
                        // 50.40.
                        const double mva = i.MVA * i.ValorTotal / 100;
                        baseST = i.ValorTotal + mva;
                        valST = baseST * aliqST / 100;
                    }
                    aliqICMS = 0;
                    baseICMS = 0;
                    valICMS = 0;
                }
                // These three use the item's total and the product's own rates, whatever the CST:
                // 200.00 at a PIS rate of 1.65 gives 3.30. They still depend on a rate row having
                // been found.
                pis = i.AliqPIS * i.ValorTotal / 100;
                cofins = i.AliqCOFINS * i.ValorTotal / 100;
                ipi = i.AliqIPI * i.ValorTotal / 100;
            }
            grava->ParamByName(QStringLiteral("pCST"))->SetAsString(cst);
            grava->ParamByName(QStringLiteral("pCFOP"))->SetAsString(cfop);
            grava->ParamByName(QStringLiteral("pMVA"))->SetAsFloat(i.MVA);
            grava->ParamByName(QStringLiteral("pAliqICMS"))->SetAsFloat(aliqICMS);
            grava->ParamByName(QStringLiteral("pBaseICMS"))->SetAsFloat(baseICMS);
            grava->ParamByName(QStringLiteral("pValICMS"))->SetAsFloat(valICMS);
            grava->ParamByName(QStringLiteral("pReducao"))->SetAsFloat(reducao);
            grava->ParamByName(QStringLiteral("pAliqST"))->SetAsFloat(aliqST);
            grava->ParamByName(QStringLiteral("pBaseST"))->SetAsFloat(baseST);
            grava->ParamByName(QStringLiteral("pValST"))->SetAsFloat(valST);
            grava->ParamByName(QStringLiteral("ValPis"))->SetAsFloat(pis);
            grava->ParamByName(QStringLiteral("pValCofins"))->SetAsFloat(cofins);
            grava->ParamByName(QStringLiteral("pValIpi"))->SetAsFloat(ipi);
            grava->ParamByName(QStringLiteral("pID"))->SetAsInteger(i.ID);
            grava->ExecSQL();
        }
        // The rate dataset belongs to the product module, so it is not left open on the last
        // item's row.
        if (aliquota->Active())
            aliquota->Close();

        // A cancelled item is not part of the document: its taxes are not the order's, as in the
        // sums every save of the order writes.
        auto somas = Consulta({ "select sum(i.base_icms) as base_icms,", "sum(i.valor_icms) as valor_icms,",
            "sum(i.reducao_base) as reducao_base,", "sum(i.base_icms_st) as base_icms_st,",
            "sum(i.valor_icms_st) as valor_icms_st,", "sum(i.valor_pis) as valor_pis,",
            "sum(i.valor_cofins) as valor_cofins,", "sum(i.valor_ipi) as valor_ipi", "from pedido_itens i",
            "where i.idpedido = :pID", "and i.cancelado = 'N'" });
        // Runs inside the same transaction, so it adds up the item values just written.
        somas->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
        somas->Open();
        // Sums without grouping return a row even when no item matches, so an order with just
        // cancelled items also passes through here.
        if (!somas->Eof()) {
            auto pedido = Consulta({ "update pedido p set", "p.CST = :pCST,", "p.CFOP = :pCFOP,",
                "p.base_icms = :pBase_Icms,", "p.valor_icms = :pValor_icms,", "p.base_icms_st = :pBase_icms_st,",
                "p.valor_icms_st = :pValor_icms_st,", "p.valor_pis = :pValor_pis,", "p.valor_cofins = :pValor_cofins,",
                "p.valor_ipi = :pValor_ipi", "where p.id = :pID" });
            pedido->ParamByName(QStringLiteral("pCST"))->SetAsString(pCST);
            pedido->ParamByName(QStringLiteral("pCFOP"))->SetAsString(pCFOP);
            // Pairs each parameter of the order update with the column of the sums that feeds it;
            // the names must match the two statements, as they are looked up at run time.
            static const std::pair<const char*, const char*> kSomas[]
                = { { "pBase_Icms", "BASE_ICMS" }, { "pValor_icms", "VALOR_ICMS" }, { "pBase_icms_st", "BASE_ICMS_ST" },
                      { "pValor_icms_st", "VALOR_ICMS_ST" }, { "pValor_pis", "VALOR_PIS" },
                      { "pValor_cofins", "VALOR_COFINS" }, { "pValor_ipi", "VALOR_IPI" } };
            for (const auto& [parametro, soma] : kSomas)
                pedido->ParamByName(QString::fromUtf8(parametro))
                    ->SetAsFloat(somas->FieldByName(QString::fromUtf8(soma))->AsFloat());
            // Closed after the loop has copied the values into the parameters, not before.
            somas->Close();
            pedido->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
            pedido->ExecSQL();
        } else
            somas->Close();

        // The signatures cover stored values, so they are renewed after the last update and before
        // the commit; otherwise rows and signatures could part.
        ReassinaLinhas(*gConexao, QStringLiteral("pedido"), ColunasAssinadasPedido(QStringLiteral("pedido")),
            QStringLiteral("id"), pIDPedido);
        // Selected by order and not by item, which takes in the cancelled items that were updated
        // as well.
        ReassinaLinhas(
            *gConexao, QStringLiteral("pedido_itens"), QStringLiteral("*"), QStringLiteral("idpedido"), pIDPedido);
        transacao->Commit();
    } catch (const std::exception&) {
        transacao.reset(); // rolled back; a failure to do so changes nothing for the caller
        return false;
    }

    // The order's datasets, when they hold this order unchanged, read what is now stored, so
    // that their next save signs the new values.
    if (CdsPedidos->Active() && !CdsPedidos->IsEmpty() && CdsPedidosID->AsInteger() == pIDPedido
        && CdsPedidos->State() == TDataSetState::dsBrowse && CdsPedidos->ChangeCount() == 0)
        Dados_Pedido(pIDPedido, 0);
    // The items are checked apart from the header, since one dataset may have pending edits while
    // the other has none. Reloading over pending edits would lose them, so such a dataset is left
    // as it is.
    if (CdsPedidoItens->Active() && !CdsPedidoItens->IsEmpty() && CdsPedidoItensIDPEDIDO->AsInteger() == pIDPedido
        && CdsPedidoItens->State() == TDataSetState::dsBrowse && CdsPedidoItens->ChangeCount() == 0) {
        // Loading again moves the cursor, so the current item is remembered and found again for
        // the screen.
        const int atual = CdsPedidoItensID->AsInteger();
        Dados_PedidoItens(pIDPedido);
        CdsPedidoItens->Locate(QStringLiteral("ID"), atual);
    }
    return true;
}
