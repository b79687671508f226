// The fiscal-printer records of the main data module: the document log and the software-house
// record openers, and the new log row.
#include "platform/sys/Format.h"
#include "tests/support/DmPelgrumTeste.h"

namespace {

// Four log rows seeded in SetUp feed the record openers, which fill a dataset of the data module
// and return whether any row came. One opener exists in two forms, by ID and by period with an
// optional terminal; both fill CdsControleDoc, so each call replaces the rows of the one before.
// The other half concerns new rows: Append fills in the ID and the counters, and the table gets
// the row only when the changes are saved.
class DmPelgrumDocECF : public DmPelgrumTeste {
protected:
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        Executa("insert into CONTROLEDOCECF (ID, COO, SIGLA, DATA, CAIXA, IDEMPRESA) values (1, 10, 'RV', "
                "'2026-12-01', '001', 1)");
        Executa("insert into CONTROLEDOCECF (ID, COO, SIGLA, DATA, CAIXA, IDEMPRESA) values (2, 11, 'RG', "
                "'2026-12-05', '002', 1)");
        Executa("insert into CONTROLEDOCECF (ID, COO, SIGLA, DATA, CAIXA, IDEMPRESA) values (3, 12, 'CN', "
                "'2026-12-10', '001', 1)");
        Executa("insert into CONTROLEDOCECF (ID, COO, SIGLA, DATA, CAIXA, IDEMPRESA) values (4, 13, 'RV', "
                "'2026-12-11', '001', 1)");
        // The four rows carry fixed IDs that the sequence did not give out. Moving it to 100 keeps
        // the IDs drawn by later Append calls clear of them.
        Executa("alter sequence CONTROLEDOCECF_ID restart with 100");
    }
};

TEST_F(DmPelgrumDocECF, OneRowById)
{
    TDmPelgrum* dm = Dm();
    EXPECT_TRUE(dm->CdsControleDoc->IsEmpty()); // opened on id 0 at creation
    ASSERT_TRUE(dm->Dados_DocECF(2));
    EXPECT_EQ(dm->CdsControleDocSIGLA->AsString(), "RG");
    // No row has ID 0, so the result is false, yet the dataset stays open and empty instead of
    // closed.
    EXPECT_FALSE(dm->Dados_DocECF(0));
    EXPECT_TRUE(dm->CdsControleDoc->Active());
}

TEST_F(DmPelgrumDocECF, PeriodWithOrWithoutTerminal)
{
    TDmPelgrum* dm = Dm();
    const struct {
        TDateTime inicio, fim;
        const char* caixa;
        QStringList ids;
    } casos[] = {
        { EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 10), "", { "1", "2", "3" } },
        { EncodeDate(2026, 12, 1) + 0.75, EncodeDate(2026, 12, 10) + 0.75, "", { "1", "2", "3" } }, // date part only
        { EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 11), "001", { "1", "3", "4" } },
        { EncodeDate(2026, 12, 2), EncodeDate(2026, 12, 11), "002", { "2" } },
        { EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 31), "001' or '1'='1", {} },
        { EncodeDate(2026, 12, 12), EncodeDate(2026, 12, 31), "", {} },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caixa);
        // True is expected exactly when the case lists IDs. Terminal "001" from the 1st to the
        // 11th gives 1, 3 and 4, since row 2 belongs to "002". A terminal text with quotes is
        // matched as a plain value and finds nothing.
        EXPECT_EQ(dm->Dados_DocECF(c.inicio, c.fim, c.caixa), !c.ids.isEmpty());
        // Sorting by ID in the dataset makes the comparison independent of the order in which the
        // query delivers the rows.
        dm->CdsControleDoc->SetIndexFieldNames("ID");
        EXPECT_EQ(Coluna(dm->CdsControleDoc, "ID"), c.ids);
    }
}

// Dates are bound: with a dot as the regional date separator the period is the same.
TEST_F(DmPelgrumDocECF, RegionalDateSeparatorDoesNotChangeThePeriod)
{
    TDmPelgrum* dm = Dm();
    const TFormatSettings antes = FormatSettings;
    FormatSettings.DateSeparator = QLatin1Char('.');
    const bool achou = dm->Dados_DocECF(EncodeDate(2026, 12, 5), EncodeDate(2026, 12, 10), "");
    // The settings are global, so they are restored before the assertion, which would leave the
    // test on failure with the dot still set.
    FormatSettings = antes;
    ASSERT_TRUE(achou);
    dm->CdsControleDoc->SetIndexFieldNames("ID");
    EXPECT_EQ(Coluna(dm->CdsControleDoc, "ID"), QStringList({ "2", "3" }));
}

TEST_F(DmPelgrumDocECF, NewLogRowTakesTheTerminalCounters)
{
    TDmPelgrum* dm = Dm();
    gIDEmpresa = 2;
    // Four different values, so that a counter copied into the wrong field shows up.
    dm->PAFECF->gCOO = 120;
    dm->PAFECF->gGNF = 7;
    dm->PAFECF->gGRG = 8;
    dm->PAFECF->gCDC = 9;
    const int antes = Gerador("CONTROLEDOCECF_ID");
    dm->CdsControleDoc->Append();
    EXPECT_EQ(dm->CdsControleDocID->AsInteger(), antes + 1);
    EXPECT_EQ(dm->CdsControleDocIDEMPRESA->AsInteger(), 2);
    EXPECT_EQ(dm->CdsControleDocCOO->AsInteger(), 120);
    EXPECT_EQ(dm->CdsControleDocGNF->AsInteger(), 7);
    EXPECT_EQ(dm->CdsControleDocGRG->AsInteger(), 8);
    EXPECT_EQ(dm->CdsControleDocCDC->AsInteger(), 9);
    EXPECT_EQ(dm->CdsControleDocCAIXA->AsString(), "001");
    dm->CdsControleDocSIGLA->SetAsString("RV");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsControleDoc));
    EXPECT_EQ(Valor(QString("select COO from CONTROLEDOCECF where ID = %1").arg(antes + 1)).toInt(), 120);
}

TEST_F(DmPelgrumDocECF, SoftwareHouseRecord)
{
    TDmPelgrum* dm = Dm();
    EXPECT_FALSE(dm->Dados_DadosTecnicos());
    Executa("insert into DADOS_TECNICOS (ID, EMPRESA, DENOMINACAO, VERSAO, UF) values (1, 'SOFTHOUSE', 'TIVENCO', "
            "'1.2', 'SP')");
    ASSERT_TRUE(dm->Dados_DadosTecnicos());
    EXPECT_EQ(dm->CdsDadosTecnicosEMPRESA->AsString(), "SOFTHOUSE");
    EXPECT_EQ(dm->CdsDadosTecnicosVERSAO->AsString(), "1.2");
    EXPECT_EQ(dm->CdsDadosTecnicosUF->AsString(), "SP");
    const int antes = Gerador("DADOS_TECNICOS_ID");
    dm->CdsDadosTecnicos->Append();
    EXPECT_EQ(dm->CdsDadosTecnicosID->AsInteger(), antes + 1);
    // The appended row served only to show its ID; cancelling drops it unsaved.
    dm->CdsDadosTecnicos->Cancel();
}

} // namespace
