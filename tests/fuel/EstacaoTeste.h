#pragma once
// A station for the registration and capture tests on the fuel fixture's database: products 10
// (gasoline, 6.19) and 11 (diesel, 5.899) with 1000 litres in both counters, tanks 21 and 22,
// pumps 11 and 12, nozzles "01" to "04" ("04" inactive) with their last meters 1000, 2000, 3000
// and 4000, no dispensing yet; the terminal cuts prices to three decimals.

#include "tests/fuel/DmPostoTeste.h"

class EstacaoTeste : public DmPostoVazioTeste {
protected:
    void SetUp() override
    {
        DmPostoVazioTeste::SetUp();
        for (const char* t : { "ESTOQUE", "MOVIMENTO_EST", "ABAST_RECEBIDOS" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        for (const char* sql : {
                 "insert into PRODUTOS (ID, DESCRICAO, ESTOQUE, PRECO_VENDA, COMBUSTIVEL, CONTROLAR_ESTOQUE) values "
                 "(10, 'GASOLINA COMUM', 1000, 6.19, 'S', 'S')",
                 "insert into PRODUTOS (ID, DESCRICAO, ESTOQUE, PRECO_VENDA, COMBUSTIVEL, CONTROLAR_ESTOQUE) values "
                 "(11, 'OLEO DIESEL S10', 1000, 5.899, 'S', 'S')",
                 "insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (1, 0, 10, 1000)",
                 "insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (2, 0, 11, 1000)",
                 "insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO, DESCRICAO) values (1, 21, 10, 'T1')",
                 "insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO, DESCRICAO) values (2, 22, 11, 'T2')",
                 "insert into BOMBAS_ABASTEC (ID, DESCRICAO, BOMBA_NUMERO) values (1, 'BOMBA A', 11)",
                 "insert into BOMBAS_ABASTEC (ID, DESCRICAO, BOMBA_NUMERO) values (2, 'BOMBA B', 12)",
                 "insert into BICOS_ABASTEC values (1, 1, 1, '01', 6.19, 1000, '01', 'S')",
                 "insert into BICOS_ABASTEC values (2, 2, 1, '02', 5.899, 2000, '02', 'S')",
                 "insert into BICOS_ABASTEC values (3, 1, 2, '03', 6.19, 3000, '03', 'S')",
                 "insert into BICOS_ABASTEC values (4, 2, 2, '04', 5.899, 4000, '04', 'N')",
             })
            Executa(QString::fromLatin1(sql));
        Dm()->PAFECF->gDecimais = 3;
    }

    void TearDown() override
    {
        Executa(QStringLiteral("delete from PRODUTOS where ID in (10, 11)"));
        DmPostoVazioTeste::TearDown();
    }

    // A moment column of the one row the condition picks: "yyyy-mm-dd" and "hh:mm:ss".
    QString DiaDe(const char* coluna, const QString& deOnde)
    {
        return Valor(
            QStringLiteral("select cast(cast(%1 as date) as varchar(10)) from %2").arg(QLatin1String(coluna), deOnde))
            .toString();
    }
    QString HoraDe(const char* coluna, const QString& deOnde)
    {
        return Valor(
            QStringLiteral("select cast(cast(%1 as time) as varchar(13)) from %2").arg(QLatin1String(coluna), deOnde))
            .toString()
            .left(8);
    }
    double Num(const QString& sql) { return Valor(sql).toDouble(); }
    int Inteiro(const QString& sql) { return Valor(sql).toInt(); }
    // Stock of the product in the product row and in the company's row.
    std::pair<double, double> Estoque(int produto)
    {
        return { Num(QStringLiteral("select estoque from produtos where id = %1").arg(produto)),
            Num(QStringLiteral("select quantidade from estoque where idproduto = %1").arg(produto)) };
    }
};
