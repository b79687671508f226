#pragma once
// The main data module with the order tables emptied, company 1 configured (default customer 1,
// seller 2, payment means 3, document type 4; classification 10 for the fiscal printer, 11 for
// the other documents) and the sale classifications below, numbered orders on.

#include "catalog/uDmProdutos.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "platform/comp/FscECF.h"
#include "tests/support/DmPelgrumTeste.h"
#include "tests/support/GlobalTeste.h"

#include <memory>

class CheckoutTeste : public DmPelgrumTeste {
protected:
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        for (const char* tabela :
            { "PEDIDO", "PEDIDO_ITENS", "PEDIDO_FORMAPAG", "PEDIDO_COMPOSICAO_ITEM", "CONTAS", "CHEQUES" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        for (const char* gerador : { "PEDIDO_ID", "PEDIDO_ITENS_ID", "PEDIDO_FORMAPAG_ID", "CONTAS_ID", "CHEQUES_ID",
                 "NUMPV_ID", "NUMDAV_ID" })
            gConexao->ExecuteDirect(QStringLiteral("set generator %1 to 0").arg(QLatin1String(gerador)));
        Executa("insert into CONFIG (ID_EMPRESA, CLIENTE_PADRAO, VENDEDOR_PADRAO, CLASSIFICA_PADRAO, CLASSIFICA_NFCE, "
                "FORMAPAG_PADRAO, TIPODOC_PADRAO) values (1, 1, 2, 10, 11, 3, 4)");
        // Id, kind, model, nature, return flag.
        for (const char* linha : { "10, 0, '2D', 'VENDA ECF', 'N'", "11, 0, '59', 'VENDA CF-E', 'N'",
                 "12, 2, '2D', 'PRE-VENDA', 'N'", "13, 3, '55', 'DAV', 'N'", "14, 4, '55', 'DAV-OS', 'N'",
                 "15, 0, '55', 'DEVOLUCAO', 'S'", "16, 0, '55', 'VENDA NFE', ''" })
            Executa(QStringLiteral("insert into CLASSIFICACAO (ID, TIPO, MODELO, NATOP, DEVOLUCAO, TIPO_MOVIMENTO, "
                                   "APROPRIAR_ICMS_AP) values (%1, 1, 'N')")
                        .arg(QLatin1String(linha)));
        gIDEmpresa = 1;
        gNumPedSeq = QStringLiteral("S");
        FTipoDoc.Instala(2);
    }

    void TearDown() override
    {
        gNumPedSeq.clear();
        FTipoDoc.Restaura();
        DmPelgrumTeste::TearDown();
    }

    // The module on first use, with the company's configuration open.
    TDmPelgrum* Dm()
    {
        const bool novo = !FDm;
        TDmPelgrum* dm = DmPelgrumTeste::Dm();
        if (novo)
            dm->Dados_Config(1);
        return dm;
    }

    TGlobalTeste<int> FTipoDoc { gTipoDocFiscal };
};

// The same with the auxiliary and product modules, for the item rules and the stock.
class CheckoutProdutosTeste : public CheckoutTeste {
protected:
    void SetUp() override
    {
        CheckoutTeste::SetUp();
        for (const char* tabela : { "ESTOQUE", "MOVIMENTO_EST", "PRODUTO_COMPOSTO" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        gEstoqueNegativo = QStringLiteral("S");
        gPermitirValorNegativo = QStringLiteral("S");
        gAtualizarPreco = QStringLiteral("N");
        gControlarEstComp = QStringLiteral("S");
        FAuxiliar.Cria();
        Dm();
        FProdutos.Cria();
    }

    void TearDown() override
    {
        FProdutos.Libera();
        FDm.Libera();
        FAuxiliar.Libera();
        for (QString* g : { &gEstoqueNegativo, &gPermitirValorNegativo, &gAtualizarPreco, &gControlarEstComp })
            g->clear();
        CheckoutTeste::TearDown();
    }

    // A product with its company stock row; the tax columns as given, the rest null.
    void Produto(int id, double estoque, const QString& outros = {}, const QString& valores = {})
    {
        Executa(QStringLiteral("insert into PRODUTOS (ID, DESCRICAO, ESTOQUE, CONTROLAR_ESTOQUE, COMBUSTIVEL, "
                               "TIPOPROD%3) values (%1, 'PRODUTO %1', %2, 'S', 'N', 0%4)")
                    .arg(id)
                    .arg(estoque)
                    .arg(outros.isEmpty() ? QString() : QStringLiteral(", ") + outros)
                    .arg(valores.isEmpty() ? QString() : QStringLiteral(", ") + valores));
        Executa(QStringLiteral("insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (%1, 1, %1, %2)")
                    .arg(id)
                    .arg(estoque));
    }

    // A new order of classification 11 saved, its item dataset open.
    int NovoPedido()
    {
        TDmPelgrum* dm = Dm();
        dm->Dados_Pedido(0, 0);
        dm->CdsPedidos->Append();
        EXPECT_TRUE(GravaAlteracoes(dm->CdsPedidos));
        const int id = dm->CdsPedidosID->AsInteger();
        dm->Dados_PedidoItens(id);
        return id;
    }

    TModuloTeste<TDmAuxiliar> FAuxiliar { DmAuxiliar };
    TModuloTeste<TDmProdutos> FProdutos { DmProdutos };
};

// Kind 0 against the virtual fiscal printer of the module DmFsc, its files in that folder: the day
// opened by an X reading, the terminal file holding the printer's serial and grand total.
inline TFscECF* PreparaECFVirtual(const QString& pasta)
{
    gTipoDocFiscal = 0;
    TFscECF* ecf = DmFsc->FscECF1;
    ecf->SetPasta(pasta);
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    paf->gModeloECF = 17;
    EXPECT_TRUE(paf->AbrePortaSerial());
    ecf->LeituraX();
    paf->CapturaDadosECF();
    paf->AtualizaINI(false);
    return ecf;
}
