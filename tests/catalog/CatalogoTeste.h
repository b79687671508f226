#pragma once
// The people and product modules on this test program's database, beside a main data module (the
// terminal's decimals and masks come from it), with a frozen clock and scripted dialogs.

#include "catalog/uDMClientes.h"
#include "catalog/uDmProdutos.h"
#include "core/uDmAuxiliar.h"
#include "tests/support/DmPelgrumTeste.h"

class CatalogoTeste : public DmPelgrumTeste {
protected:
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        for (const char* tabela :
            // Orders first: a contact named by an order cannot be deleted.
            { "PEDIDO_ITENS", "PEDIDO", "CONTATO", "CONTATO_ADC", "ENDERECO", "TIPOENDERECO", "COD_UF_IBGE", "COD_MUN_IBGE", "FUNCIONARIO",
                "USUARIOS", "USUARIOS_PERFIL", "USUARIOS_PERMISSOES", "USUARIOS_ITENS", "GRUPO", "SUBGRUPO", "NCM",
                "TAB_CEST", "PRODUTO_COMPOSTO", "PRODUTO_CORES", "ESTOQUE", "MOVIMENTO_EST" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        gTipoCalcPerc = 0;
        gMargemLucro = 0;
        gAtualizarPreco.clear();
        gIDEmpresa = 1;
        FAuxiliar.Cria();
        Dm();
        FClientes.Cria();
        FProdutos.Cria();
    }

    void TearDown() override
    {
        FProdutos.Libera();
        FClientes.Libera();
        FDm.Libera();
        FAuxiliar.Libera();
        DmPelgrumTeste::TearDown();
    }

    // A product row with the columns a sale reads; the rest null.
    void Produto(int id, const char* descricao, const char* ean, double estoque = 0, const char* ativo = "T")
    {
        Executa(QStringLiteral("insert into PRODUTOS (ID, DESCRICAO, EAN13, ESTOQUE, ATIVO, PRECO_VENDA) "
                               "values (%1, '%2', '%3', %4, '%5', 1)")
                    .arg(id)
                    .arg(QLatin1String(descricao), QLatin1String(ean))
                    .arg(estoque)
                    .arg(QLatin1String(ativo)));
    }

    void Estoque(int id, int empresa, int produto, double quantidade)
    {
        Executa(QStringLiteral("insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (%1, %2, %3, %4)")
                    .arg(id)
                    .arg(empresa)
                    .arg(produto)
                    .arg(quantidade));
    }

    TModuloTeste<TDmAuxiliar> FAuxiliar { DmAuxiliar };
    TModuloTeste<TDmClientes> FClientes { DmClientes };
    TModuloTeste<TDmProdutos> FProdutos { DmProdutos };
};
