#pragma once
// The main data module with the order tables emptied, company 1 configured (default customer 1,
// seller 2, payment means 3, document type 4; classification 10 for the fiscal printer, 11 for
// the other documents) and the sale classifications below, numbered orders on.

#include "tests/support/DmPelgrumTeste.h"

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
        gTipoDocFiscal = 2;
    }

    void TearDown() override
    {
        gNumPedSeq.clear();
        gTipoDocFiscal = 0;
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
};
