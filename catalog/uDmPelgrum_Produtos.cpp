// The main data module's purchase and commission handlers that read the product record.

#include "catalog/uDmProdutos.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"

#include <cmath>

void TDmPelgrum::CdsComprasItensBeforePost(TDataSet*)
{
    if (gAtualizarPreco == QLatin1String("S") && DmProdutos) {
        TClientDataSet* produtos = DmProdutos->CdsProdutos;
        // With no product row open the cost counts as 0, so a purchase value above 0.01 leads to
        // the price update.
        const double custo
            = produtos->Active() && !produtos->IsEmpty() ? DmProdutos->CdsProdutosPRECO_COMPRA->AsFloat() : 0;
        // Differences of up to a cent either way are ignored: 10.005 against 10.00 changes
        // nothing, 10.02 updates the product.
        if (std::fabs(CdsComprasItensVALOR->AsFloat() - custo) > 0.01)
            AtualizaPrecoProduto(CdsComprasItensIDPRODUTO->AsInteger(), 0, Currency(CdsComprasItensVALOR->AsFloat()));
    }
    // Outside the condition above, so it runs whatever gAtualizarPreco holds.
    AtualizaProdutoFornecedor(CdsComprasItensIDPRODUTO->AsInteger(), CdsComprasIDFORNECEDOR->AsInteger(),
        CdsComprasItensVALOR->AsFloat(), CdsComprasDATA_EMISSAO->AsDateTime());
}

void TDmPelgrum::CdsTabelaComissaoNewRecord(TDataSet*)
{
    CdsTabelaComissaoID->SetAsInteger(RetornaProximoID(QStringLiteral("TABELA_COMISSAO")));
    // Without a current product IDPRODUTO stays unset for the caller to fill.
    if (DmProdutos && DmProdutos->CdsProdutos->Active() && !DmProdutos->CdsProdutos->IsEmpty())
        CdsTabelaComissaoIDPRODUTO->SetAsInteger(DmProdutos->CdsProdutosID->AsInteger());
}
