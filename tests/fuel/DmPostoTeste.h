/*
 * Rebuilds the fuel tables before each test and creates the data module over them. SetUp runs the
 * base set-up, empties the tables, moves the id generators, inserts the station's rows if
 * FComDados asks for them, and only then creates the module; TearDown releases the module before
 * the base is taken down. A derived fixture chooses between a filled and an empty station by
 * changing the flag before it calls this SetUp. Tests then compare what the module returns with
 * the fixed rows, using Dia for the dates and Ids for the row sets.
 */
#pragma once
// The fuel data module on a database of its own, over a small station: two tanks (numbers 21
// and 22, products 10 and 11), two pumps (numbers 11 and 12), four nozzles "01" to "04" (the
// fourth inactive), dispensings on 9, 10 and 11 December 2026, held dispensings, meter
// discontinuities, seals, interventions, tank losses dated by the database's own clock, a
// communication-loss interval, the LMC book and two orders. The clock stands at 10 December
// 2026, 14:05:09.

#include "fuel/uDmPosto.h"
#include "tests/support/DmPelgrumTeste.h"
#include "tests/support/GlobalTeste.h"

#include <algorithm>
#include <memory>

// Fixture over the filled station. The rows of PreencheEstacao fit together by id, meter and date,
// so changing one of them usually means changing the rows that refer to it as well.
class DmPostoTeste : public DmPelgrumTeste {
protected:
    // Emptied one after another in this order. A table that PreencheEstacao fills has to be listed
    // here, or rows already in the database could clash with the fixed ids.
    static constexpr const char* kTabelas[] = { "ABASTECIMENTOS", "ABAST_PENDENTE", "BICOS_ABASTEC", "BOMBAS_ABASTEC",
        "TANQUES_ABASTEC", "BOMBAS_LACRES", "PLACAS_ABASTEC", "BICO_PERDAS", "TANQUE_PERDAS", "BICO_COMUNICA",
        "CONFIG_POSTO", "LIVRO_LMC", "LIVRO_LMC_PAG", "PEDIDO", "PEDIDO_ITENS" };

    // SetUp deletes whole tables, so the fixture asks for a database under its own name rather
    // than sharing one whose rows other tests may count on.
    QString Banco() override { return BancoProprio(QStringLiteral("posto.fdb")); }

    void SetUp() override
    {
        // Comes first because the statements below run on what the base fixture prepares.
        DmPelgrumTeste::SetUp();
        for (const char* t : kTabelas)
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        // The hand-written ids go no higher than 9. With the generators at 100, a row the module
        // adds takes its next id from above that: 101 for a step of 1, so it cannot collide and is
        // easy to tell from the fixed rows.
        for (const char* g : { "ABASTECIMENTOS_ID", "ABAST_PENDENTE_ID", "BICOS_ABASTEC_ID", "BOMBAS_ABASTEC_ID",
                 "TANQUES_ABASTEC_ID", "BOMBAS_LACRES_ID", "PLACAS_ABASTEC_ID", "BICO_PERDAS_ID", "TANQUE_PERDAS_ID",
                 "BICO_COMUNICA_ID", "CONFIG_POSTO_ID" })
            Executa(QStringLiteral("set generator %1 to 100").arg(QLatin1String(g)));
        // The deletes and generators above apply in both cases; only the rows depend on the flag.
        if (FComDados)
            PreencheEstacao();
        // Last, so that whatever the module reads while being created already comes from the
        // prepared tables.
        FPosto.Cria();
    }

    void TearDown() override
    {
        // The reverse of SetUp: the module goes while the base fixture it was created on still
        // stands.
        FPosto.Libera();
        DmPelgrumTeste::TearDown();
    }

    // The meters of nozzle "01" form a chain: dispensing 2 ends at 1030.5 after 20.5 litres, so it
    // begins at 1010, where dispensing 1 ended; dispensing 5 adds 15 and ends at 1045.5, the meter
    // in the nozzle's own row. Dispensing 6, marked 'S' in REMANECENTE, stands outside that chain
    // with 1040 at a later hour. Nozzle "02" runs from 550 to 600 in the same way. Dispensings 4
    // and 9 share date and time on nozzle "03", so only the meter, 2005 and 2010, or the id tells
    // which came first.
    void PreencheEstacao()
    {
        // Other rows are tied by arithmetic too. In BICO_PERDAS, EF plus VOLUME gives EA: 1000 + 5
        // = 1005. In PLACAS_ABASTEC, VESPEB is ENCERRANTE_IN less ENCERRANTE_OUT: 1025 - 1020 = 5,
        // and 1048 - 1050 = -2 for a meter that went back. Each order item repeats the meter of
        // the dispensing it names: item 1 has 1045.5 and dispensing 5. Inserts without a column
        // list rely on the table's column order, so a new column breaks them; in BICOS_ABASTEC the
        // tank id comes second and the pump id third.
        for (const char* sql :
            { "insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO, DESCRICAO, CAPACIDADE, EST_FISICO) values "
              "(1, 21, 10, 'TANQUE GASOLINA', 15000, 0)",
                "insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO, DESCRICAO, CAPACIDADE, EST_FISICO) values "
                "(2, 22, 11, 'TANQUE DIESEL', 10000, 0)",
                "insert into BOMBAS_ABASTEC (ID, DESCRICAO, BOMBA_NUMERO) values (1, 'BOMBA A', 11)",
                "insert into BOMBAS_ABASTEC (ID, DESCRICAO, BOMBA_NUMERO) values (2, 'BOMBA B', 12)",
                "insert into BICOS_ABASTEC values (1, 1, 1, '01', 6.29, 1045.5, '01', 'S')",
                "insert into BICOS_ABASTEC values (2, 2, 1, '02', 5.99, 600, '02', 'S')",
                "insert into BICOS_ABASTEC values (3, 1, 2, '03', 6.29, 2010, '03', 'S')",
                "insert into BICOS_ABASTEC values (4, 2, 2, '04', 5.99, 303, '04', 'N')",
                // Id, nozzle, meter, litres, status, coupon, note, issued on, at, dispensed on, at, generated.
                "insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, COO_CUPOM, "
                "NOTAFISCAL_NUM, DATA_EMISSAO, HORA_EMISSAO, DATA_ABAST, HORA_ABASTEC, REMANECENTE, IDPRODUTO) values "
                "(1, '01', 1010, 10, 1, null, null, null, null, '2026-12-09', '2026-12-09 08:00:00', 'N', 10)",
                "insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, COO_CUPOM, "
                "NOTAFISCAL_NUM, DATA_EMISSAO, HORA_EMISSAO, DATA_ABAST, HORA_ABASTEC, REMANECENTE, IDPRODUTO) values "
                "(2, '01', 1030.5, 20.5, 4, 123, null, '2026-12-10', '2026-12-10 09:00:00', '2026-12-10', "
                "'2026-12-10 08:30:00', 'N', 10)",
                "insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, COO_CUPOM, "
                "NOTAFISCAL_NUM, DATA_EMISSAO, HORA_EMISSAO, DATA_ABAST, HORA_ABASTEC, REMANECENTE, IDPRODUTO) values "
                "(3, '02', 550, 50, 3, null, '77', null, null, '2026-12-10', '2026-12-10 10:00:00', 'N', 11)",
                "insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, COO_CUPOM, "
                "NOTAFISCAL_NUM, DATA_EMISSAO, HORA_EMISSAO, DATA_ABAST, HORA_ABASTEC, REMANECENTE, IDPRODUTO) values "
                "(4, '03', 2005, 5, 2, null, null, null, null, '2026-12-10', '2026-12-10 11:00:00', 'N', 10)",
                "insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, COO_CUPOM, "
                "NOTAFISCAL_NUM, DATA_EMISSAO, HORA_EMISSAO, DATA_ABAST, HORA_ABASTEC, REMANECENTE, IDPRODUTO) values "
                "(5, '01', 1045.5, 15, 1, null, null, null, null, '2026-12-10', '2026-12-10 13:00:00', 'N', 10)",
                "insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, COO_CUPOM, "
                "NOTAFISCAL_NUM, DATA_EMISSAO, HORA_EMISSAO, DATA_ABAST, HORA_ABASTEC, REMANECENTE, IDPRODUTO) values "
                "(6, '01', 1040, 9.5, 1, null, null, null, null, '2026-12-10', '2026-12-10 14:00:00', 'S', 10)",
                "insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, COO_CUPOM, "
                "NOTAFISCAL_NUM, DATA_EMISSAO, HORA_EMISSAO, DATA_ABAST, HORA_ABASTEC, REMANECENTE, IDPRODUTO) values "
                "(7, '04', 303, 3, 3, 321, '78', '2026-12-11', '2026-12-11 10:00:00', '2026-12-11', "
                "'2026-12-11 09:00:00', 'N', 11)",
                "insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, COO_CUPOM, "
                "NOTAFISCAL_NUM, DATA_EMISSAO, HORA_EMISSAO, DATA_ABAST, HORA_ABASTEC, REMANECENTE, IDPRODUTO) values "
                "(8, '02', 600, 50, 3, null, '79', null, null, '2026-12-11', '2026-12-11 16:00:00', 'N', 11)",
                "insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, COO_CUPOM, "
                "NOTAFISCAL_NUM, DATA_EMISSAO, HORA_EMISSAO, DATA_ABAST, HORA_ABASTEC, REMANECENTE, IDPRODUTO) values "
                "(9, '03', 2010, 5, 1, 0, null, null, null, '2026-12-10', '2026-12-10 11:00:00', 'N', 10)",
                "insert into ABAST_PENDENTE (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, DATA_ABAST, "
                "HORA_ABASTEC, "
                "REMANECENTE) values (1, '01', 1100, 10, 1, '2026-12-10', '2026-12-10 13:30:00', 'N')",
                "insert into ABAST_PENDENTE (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, DATA_ABAST, "
                "HORA_ABASTEC, "
                "REMANECENTE) values (2, '01', 1120, 5.5, 1, '2026-12-10', '2026-12-10 13:40:00', 'N')",
                "insert into ABAST_PENDENTE (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, DATA_ABAST, "
                "HORA_ABASTEC, "
                "REMANECENTE) values (3, '02', 700, 4, 1, '2026-12-10', '2026-12-10 12:00:00', 'N')",
                // Id, nozzle, volume, pending, EF, holding, EA.
                "insert into BICO_PERDAS (ID, NUMBICO, VOLUME, PENDENTE, EF, TRAVA_ABAST, EA) values "
                "(1, '01', 5, 'S', 1000, 'S', 1005)",
                "insert into BICO_PERDAS (ID, NUMBICO, VOLUME, PENDENTE, EF, TRAVA_ABAST, EA) values "
                "(2, '01', 2, 'N', 1005, 'N', 1007)",
                "insert into BICO_PERDAS (ID, NUMBICO, VOLUME, PENDENTE, EF, TRAVA_ABAST, EA) values "
                "(3, '01', 1, 'S', 1007, 'N', 1008)",
                "insert into BICO_PERDAS (ID, NUMBICO, VOLUME, PENDENTE, EF, TRAVA_ABAST, EA) values "
                "(4, '02', 3, 'S', 500, 'S', 503)",
                "insert into BOMBAS_LACRES values (1, 1, 'L001', '2026-01-05 00:00:00')",
                "insert into BOMBAS_LACRES values (2, 1, 'L002', '2026-06-05 00:00:00')",
                "insert into BOMBAS_LACRES values (3, 2, 'L003', '2026-06-05 00:00:00')",
                "insert into PLACAS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, ID_BICO, DATA, HORA, ENCERRANTE_OUT, "
                "ENCERRANTE_IN, VESPEB) values (1, 1, 1, 1, '2026-12-10', '10:30:00', 1020, 1025, 5)",
                "insert into PLACAS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, ID_BICO, DATA, HORA, ENCERRANTE_OUT, "
                "ENCERRANTE_IN, VESPEB) values (2, 1, 1, 1, '2026-12-10', '15:00:00', 1050, 1048, -2)",
                "insert into PLACAS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, ID_BICO, DATA, HORA, ENCERRANTE_OUT, "
                "ENCERRANTE_IN, VESPEB) values (3, 1, 2, 3, '2026-12-09', '09:00:00', 1990, 2000, 10)",
                "insert into TANQUE_PERDAS values (1, current_date, 21, 4, 0, '01', 10, 'GASOLINA', 'N')",
                "insert into TANQUE_PERDAS values (2, current_date, 22, 2, 1, '02', 11, 'DIESEL', 'N')",
                "insert into TANQUE_PERDAS values (3, current_date - 1, 21, 1, 0, '03', 10, 'GASOLINA', 'N')",
                "insert into BICO_COMUNICA (ID, ID_BICO, COMUNICACAO, INICIO, NUM_BICO, EF, DATA_MOVIMENTO, IMPRESSO) "
                "values (1, 4, 1, '10:00:00', '04', 303, '2026-12-10', 0)",
                "insert into CONFIG_POSTO values (1, 0, '127.0.0.1', 1, 2001, 'N', 0, 0, 0, null)",
                "insert into LIVRO_LMC values (1, 100, '2025-01-01', '2025-12-31', 100, 1, 2, 3)",
                "insert into LIVRO_LMC values (2, 100, '2026-01-01', null, 40, null, null, null)",
                "insert into LIVRO_LMC_PAG values (1, 1, '2025-01-01', 10, 9000, 'GASOLINA')",
                "insert into LIVRO_LMC_PAG values (2, 1, '2026-12-09', 10, 8000, 'GASOLINA')",
                "insert into LIVRO_LMC_PAG values (2, 2, '2026-12-10', 10, 7900, 'GASOLINA')",
                // Order 1 live, order 2 cancelled.
                "insert into PEDIDO (ID, CANCELADO) values (1, 'N')",
                "insert into PEDIDO (ID, CANCELADO) values (2, 'S')",
                "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, CFOP, ID_BICO, EF, ID_ABASTECIMENTO) values "
                "(1, 1, 10, '5656', 1, 1045.5, 5)",
                "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, CFOP, ID_BICO, EF, ID_ABASTECIMENTO) values "
                "(2, 1, 10, '5929', 1, 1010, 1)",
                "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, CFOP, ID_BICO, EF, ID_ABASTECIMENTO) values "
                "(3, 2, 11, '5656', 2, 550, 3)" })
            Executa(QString::fromUtf8(sql));
    }

    // A day of the station's month: Dia(9) is 9 December 2026, the date of dispensing 1.
    static TDateTime Dia(int d) { return EncodeDate(2026, 12, d); }

    // The ids of the dataset's rows, in ascending order.
    static std::vector<int> Ids(TClientDataSet* cds, const char* campo = "ID")
    {
        // Stays empty when the dataset has no rows, so a test can compare the result with an empty
        // list.
        std::vector<int> ids;
        // The walk moves the dataset's own cursor and leaves it at the end. A test that then reads
        // fields of a certain row has to position the dataset again.
        for (cds->First(); !cds->Eof(); cds->Next())
            ids.push_back(cds->FieldByName(QString::fromLatin1(campo))->AsInteger());
        // Makes the comparison independent of the dataset's order, which therefore needs a check
        // of its own where it matters. Repeated ids are kept, so a row returned twice still shows.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Read once, in SetUp; a change made later in the test body has no effect.
    bool FComDados = true;
    // Built around DmPosto. Constructing the fixture does not call Cria; that waits for the end of
    // SetUp.
    TModuloTeste<TDmPosto> FPosto { DmPosto };
};

// The same module over empty fuel tables.
class DmPostoVazioTeste : public DmPostoTeste {
protected:
    // The tables are still emptied and the generators still set to 100, so the first row a test
    // causes to be added gets a predictable id.
    void SetUp() override
    {
        // Has to precede the base call, which reads the flag. The test framework constructs a new
        // fixture object for each test, so the value does not carry over.
        FComDados = false;
        DmPostoTeste::SetUp();
    }
};
