// The item rules of the main data module: what every order item passes before it is saved (values,
// stock, cost floor, margin, tax codes, bases and values, price update, fiscal counters, signature).

#include "catalog/uDmProdutos.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

#include <cmath>

namespace {

// Abort leaves by exception, as the noreturn mark requires, so a failed check needs no return of
// its own: none of the assignments after it run and the item is not posted.
[[noreturn]] void Recusa(const char* texto)
{
    MessageDlg(QString::fromUtf8(texto), mtWarning, { mbOK });
    Abort();
}

// Callers work in long double; the value narrows to double only here, on its way into TruncaValor.
double Corta(int decimais, long double valor)
{
    return TruncaValor(decimais, double(valor)).ToDouble();
}

// The tax situation without its origin digit.
QString Situacao(const QString& cst)
{
    // Skips the first character and takes at most two more: "060" gives "60". A two-character "60"
    // gives just "0", which matches none of the codes compared further down.
    return cst.mid(1, 2);
}

} // namespace

// Runs in three stages whose order matters: the refusals, the figures built on the product rows
// opened along the way, and last the signature over the finished record.
void TDmPelgrum::CdsPedidoItensBeforePost(TDataSet* DataSet)
{
    // With xAtMD5 set the item is only signed again: no check runs and its stored values stay as
    // they are.
    if (!xAtMD5) {
        const int decimais = PAFECF ? PAFECF->gDecimais : 2;
        const double quant = CdsPedidoItensQUANTIDADE->AsFloat();
        const double desconto = CdsPedidoItensDESCONTO->AsFloat();
        const double acrescimo = CdsPedidoItensACRESCIMO->AsFloat();
        const Currency valor(CdsPedidoItensVALOR->AsFloat());
        const Currency valorReal(CdsPedidoItensVALOR_REAL->AsFloat());
        // Discount and surcharge may be zero, price and quantity may not. The margin below divides
        // by the price, so this check also keeps that division defined.
        if (desconto < 0 || acrescimo < 0 || valor <= Currency() || quant <= 0)
            Recusa("Não é permitido valores negativos!!!");
        const int idProduto = CdsPedidoItensIDPRODUTO->AsInteger();
        // The stock lookup comes last in the condition, so it is not made when negative stock is
        // allowed or xSolucaoPendentes is set.
        if (gEstoqueNegativo == QStringLiteral("N") && !xSolucaoPendentes
            && !VerificaEstoqueSuficiente(idProduto, quant))
            Recusa("O produto não pode fica com estoque negativo. Verifique!!!");
        if (CdsPedidoItensIDPRODUTO->IsNull() || idProduto == 0)
            Recusa("É necessário selecionar o produto!!!");
        TDmProdutos* prod = DmProdutos;
        const bool porEstado
            = CdsPedidosTIPO_PEDIDO->AsInteger() == 0 && CdsPedidosMODELO->AsString().trimmed() == QStringLiteral("55");
        // Without the customer's state no state's rate applies (an empty state would list them all).
        const QString uf = CdsPedidosUF_END_ENTREGA->AsString().trimmed();
        // Besides testing that a rate exists, this call opens the state row that the codes,
        // reduction and ICMS rate are read from below, so it must come before them.
        if (porEstado && (uf.isEmpty() || !prod->Dados_Produto_Aliquota(idProduto, uf)))
            Recusa("É necessário cadastrar a aliquota do produto para o estado do cliente!!!");
        prod->Dados_Produto(idProduto);
        const Currency compra(prod->CdsProdutosPRECO_COMPRA->AsFloat());
        const Currency venda(prod->CdsProdutosPRECO_VENDA->AsFloat());
        const Currency margemLucro(prod->CdsProdutosMARGEM_LUCRO->AsFloat());
        // A price equal to the cost passes; only a lower one is refused.
        if (gPermitirValorNegativo == QStringLiteral("N") && valor < compra)
            Recusa("O Preco de Venda não pode ser menor que preço de compra!!!");
        // The margin is a share of the selling price, not of the cost: bought at 60 and sold at 80
        // gives 20 / 80 * 100 = 25. When the price equals VALOR_REAL the product's registered
        // margin is copied instead.
        if (valor != valorReal)
            CdsPedidoItensMARGEM->SetAsFloat(
                Corta(2, (long double)(valor - compra).ToDouble() / valor.ToDouble() * 100));
        else
            CdsPedidoItensMARGEM->SetAsFloat(Corta(2, margemLucro.ToDouble()));
        // Worked out on the figures' decimals, never in binary: 2 x 24,90 - 49,57 is 0,23, not 0,2299...
        const Currency total = ValorCobradoItem(quant, valor.ToDouble(), desconto, acrescimo, 4);
        // Kept to 4 decimals because the tax bases start from it; VALOR_COBRADO below is the same
        // sum at the configured decimals.
        CdsPedidoItensVALOR_TOTAL->SetAsFloat(total.ToDouble());
        CdsPedidoItensVALOR_COBRADO->SetAsFloat(
            ValorCobradoItem(quant, valor.ToDouble(), desconto, acrescimo, decimais).ToDouble());
        const long double bruto = total.ToDouble();

        // The source of the tax codes and rates: the customer's state row or the product itself.
        auto* R = prod->CdsProduto_Aliquota;
        const QString cstFonte
            = porEstado ? prod->CdsProduto_AliquotaCST->AsString() : prod->CdsProdutosCST_INTERNO->AsString();
        // Only a blank field is filled, so a code already on the item survives each later save.
        auto preenche = [](TField* item, TField* fonte) {
            if (item->AsString().trimmed().isEmpty())
                item->SetAsString(fonte->AsString());
        };
        preenche(CdsPedidoItensCST, porEstado ? R->FieldByName(QStringLiteral("CST")) : prod->CdsProdutosCST_INTERNO);
        preenche(
            CdsPedidoItensCSOSN, porEstado ? R->FieldByName(QStringLiteral("CSOSN")) : prod->CdsProdutosCSOSN_INTERNO);
        preenche(
            CdsPedidoItensCFOP, porEstado ? R->FieldByName(QStringLiteral("CFOP")) : prod->CdsProdutosCFOP_INTERNO);
        // Receipts print the unit the item was sold in, not the product's later one.
        preenche(CdsPedidoItensUNIDADE, prod->CdsProdutosUNIDADE);
        const double reducao
            = porEstado ? prod->CdsProduto_AliquotaREDUCAO_BASE->AsFloat() : prod->CdsProdutosREDUCAO_BASE->AsFloat();
        const double aliquotaIcms
            = porEstado ? prod->CdsProduto_AliquotaALIQUOTA->AsFloat() : prod->CdsProdutosALIQUOTA_ICMS->AsFloat();
        const double mva = prod->CdsProdutosMVA->AsFloat();
        CdsPedidoItensREDUCAO_BASE->SetAsFloat(reducao);
        CdsPedidoItensMVA->SetAsFloat(mva);
        long double base = bruto;
        // A total of 200,00 with a reduction of 30 leaves a base of 140,00. Without a reduction
        // the 4-decimal total is the base, uncut.
        if (reducao > 0)
            base = Corta(porEstado ? 2 : decimais, (100.0L - reducao) / 100.0L * base);
        // Reads the base by reference, so it must not be called before the reduction above is
        // applied. A null cst means the tax has no situation field to fill here. Base 140 at 18
        // gives 25,20.
        auto imposto = [&](TField* cst, const QString& valorCst, TField* campoBase, TField* campoAliq,
                           TField* campoValor, double aliquota) {
            if (cst)
                cst->SetAsString(valorCst);
            campoBase->SetAsFloat(double(base));
            campoAliq->SetAsFloat(aliquota);
            campoValor->SetAsFloat(Corta(decimais, base * aliquota / 100.0L));
        };
        imposto(CdsPedidoItensCST_PIS, prod->CdsProdutosCST_PIS->AsString(), CdsPedidoItensBASE_PIS,
            CdsPedidoItensALIQ_PIS, CdsPedidoItensVALOR_PIS, prod->CdsProdutosALIQUOTA_PIS->AsFloat());
        imposto(CdsPedidoItensCST_COFINS, prod->CdsProdutosCST_COFINS->AsString(), CdsPedidoItensBASE_COFINS,
            CdsPedidoItensALIQ_COFINS, CdsPedidoItensVALOR_COFINS, prod->CdsProdutosALIQUOTA_COFINS->AsFloat());
        imposto(nullptr, QString(), CdsPedidoItensBASE_IPI, CdsPedidoItensALIQ_IPI, CdsPedidoItensVALOR_IPI,
            prod->CdsProdutosALIQUOTA_IPI->AsFloat());
        // Cleared first because the item may have been saved before under another tax situation; a
        // branch not taken below would otherwise leave its old figures.
        for (TField* f : { CdsPedidoItensBASE_ICMS, CdsPedidoItensALIQ_ICMS, CdsPedidoItensVALOR_ICMS,
                 CdsPedidoItensBASE_ICMS_ST, CdsPedidoItensALIQ_ICMS_ST, CdsPedidoItensVALOR_ICMS_ST })
            f->SetAsFloat(0);
        const QString s = Situacao(cstFonte);
        // Code 10 enters both this branch and the next one; a code in neither list, such as 40,
        // keeps the zeros.
        if (s == QStringLiteral("00") || s == QStringLiteral("10") || s == QStringLiteral("20"))
            imposto(nullptr, QString(), CdsPedidoItensBASE_ICMS, CdsPedidoItensALIQ_ICMS, CdsPedidoItensVALOR_ICMS,
                aliquotaIcms);
        if (s == QStringLiteral("10") || s == QStringLiteral("60") || s == QStringLiteral("70")) {
            // The substitution value is the rate on the enlarged base, the own ICMS not deducted.
            const long double bst = base + base * mva / 100.0L;
            // Base 100 with an MVA of 40 and a rate of 18: the enlarged base is 140 and the value
            // 25,20.
            CdsPedidoItensBASE_ICMS_ST->SetAsFloat(double(bst));
            CdsPedidoItensALIQ_ICMS_ST->SetAsFloat(aliquotaIcms);
            CdsPedidoItensVALOR_ICMS_ST->SetAsFloat(Corta(decimais, aliquotaIcms * bst / 100.0L));
        }
        const Currency diferenca = valor > venda ? valor - venda : venda - valor;
        // The gap counts in either direction and must exceed one cent: against a registered 10,00,
        // a typed 10,01 changes nothing and 10,02 updates the product.
        if (xPrecoDigitado && gAtualizarPreco == QStringLiteral("S") && diferenca > Currency(0.01))
            AtualizaPrecoProduto(idProduto, 1, valor);
        CdsPedidoItensCOO->SetAsInteger(CdsPedidosCOO->AsInteger());
        CdsPedidoItensCCF->SetAsInteger(CdsPedidosCCF->AsInteger());
        CdsPedidoItensGNF->SetAsInteger(CdsPedidosGNF->AsInteger());
        CdsPedidoItensNUMSERIEECF->SetAsString(CdsPedidosNUMSERIEECF->AsString());
    }
    // Must stay the last assignment: a field changed after it would no longer agree with the
    // signature. It sits outside the condition so both paths sign.
    CdsPedidoItensMD5REGISTRO->SetAsString(GeraMD5Registro(DataSet));
}
