// Row signatures of the fiscal-printer tables, the daily payment totals and the small reads of
// the reductions Z and of the printer link.
#include "core/uDmAuxiliar.h"
#include "platform/sys/Exceptions.h"
#include "tests/support/DmPelgrumTeste.h"
#include "tests/support/GlobalTeste.h"

#include <functional>

namespace {

// Runs the data module against real tables: rows are posted through its datasets, changed behind
// its back by SQL, and read again through its methods. The tests count rows over whole tables, so
// SetUp empties the four tables that are counted or searched for the latest row.
class DmPelgrumRegistrosECF : public DmPelgrumTeste {
protected:
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        for (const char* tabela : { "REGISTRO60A", "REGISTRO60M", "PAF_REGISTRO_A2", "CONFIG_PDV" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        FAux.Cria();
        gIDEmpresa = 1;
    }

    void TearDown() override
    {
        // Undoes SetUp backwards: the auxiliary module goes while what the base class set up is
        // still there.
        FAux.Libera();
        DmPelgrumTeste::TearDown();
    }

    // A reduction posted through its dataset, with two totalisers; the reduction's id.
    int GravaReducao(const QString& serie, int crz, int cooFinal, const char* automatica = "N")
    {
        TDmPelgrum* dm = Dm();
        // No serial is assigned to the row below; the stored reduction takes it from here, so this
        // comes before the Append. The value stays changed after the call, and a test that depends
        // on the serial must set it again.
        dm->PAFECF->gSerial = serie;
        dm->Dados_60M(0);
        dm->Cds60M->Append();
        dm->Cds60MCONTADOR_REDUCAO->SetAsInteger(crz);
        dm->Cds60MCONTADOR_REINICIO->SetAsInteger(1);
        dm->Cds60MCOO_INICIAL->SetAsInteger(1);
        dm->Cds60MCOO_FINAL->SetAsInteger(cooFinal);
        dm->Cds60MVENDA_BRUTA->SetAsFloat(150.25);
        dm->Cds60MAUTOMATICA->SetAsString(automatica);
        EXPECT_TRUE(GravaAlteracoes(dm->Cds60M));
        // The id is not assigned here, so it can only be read once the row has been prepared and
        // posted.
        const int id = dm->Cds60MID->AsInteger();
        // Cds60M stays on the new reduction while the totalisers are added. They get only a rate
        // and a total here; TotaliserRowTakesTheReductionItBelongsTo checks that link, serial,
        // counters and date arrive from the reduction.
        dm->Dados_60A(id);
        for (const char* aliquota : { "1800", "OPNF" }) {
            dm->Cds60A->Append();
            dm->Cds60AALIQUOTA_TRIB->SetAsString(aliquota);
            dm->Cds60ATOTALIZADOR->SetAsFloat(75.5);
            EXPECT_TRUE(GravaAlteracoes(dm->Cds60A));
        }
        return id;
    }

    TModuloTeste<TDmAuxiliar> FAux { DmAuxiliar };
};

// The signature of a daily payment total, computed outside the program from the row's values
// in column order: "1" "10/12/2026" "DINHEIRO" "1" "12,5".
TEST_F(DmPelgrumRegistrosECF, DailyPaymentTotalsAddUpInOneRowSignedOverItsColumns)
{
    TDmPelgrum* dm = Dm();
    // The id is part of the signed text, so the fixed signature below holds only if the first row
    // gets ID 1.
    Executa("alter sequence PAF_REGISTRO_A2_ID restart with 0");
    const TDateTime hoje = EncodeDate(2026, 12, 10);
    dm->GravaRegistroA2(hoje, "DINHEIRO", 1, 10, true);
    // Same day, description and kind as the call before, so the amount joins that row: 10 + 2.5 =
    // 12.5, signed anew.
    dm->GravaRegistroA2(hoje, "DINHEIRO", 1, 2.5, true);
    EXPECT_EQ(Valor("select count(*) from PAF_REGISTRO_A2").toInt(), 1);
    EXPECT_EQ(Valor("select VALOR from PAF_REGISTRO_A2 where ID = 1").toDouble(), 12.5);
    EXPECT_EQ(
        Valor("select MD5REGISTRO from PAF_REGISTRO_A2 where ID = 1").toString(), "BEA794AD6B8A10145E90EE4E88403CF5");

    // Another description, or another document kind, is a row of its own.
    dm->GravaRegistroA2(hoje, "CARTAO", 1, 30, true);
    dm->GravaRegistroA2(hoje, "DINHEIRO", 3, 4, true);
    EXPECT_EQ(Valor("select count(*) from PAF_REGISTRO_A2").toInt(), 3);
    // A cancellation on a day without sales leaves a negative total.
    dm->GravaRegistroA2(hoje, "CHEQUE", 1, 7.25, false);
    // With false the amount is subtracted, and as CHEQUE has no row yet it starts from nothing: 0
    // - 7.25.
    EXPECT_EQ(Valor("select VALOR from PAF_REGISTRO_A2 where DESCRICAO = 'CHEQUE'").toDouble(), -7.25);
    // Text from the sale is bound, never part of the statement.
    dm->GravaRegistroA2(hoje, "X' or '1'='1", 1, 1, true);
    EXPECT_EQ(Valor("select count(*) from PAF_REGISTRO_A2").toInt(), 5);
    // Had the quote in the description ended the SQL text, the condition would have held for other
    // rows too and this total would have moved.
    EXPECT_EQ(Valor("select VALOR from PAF_REGISTRO_A2 where ID = 1").toDouble(), 12.5);
}

// For every signed table: clean passes, a direct change fails, re-posting passes again, an empty
// signature fails, a missing row fails.
TEST_F(DmPelgrumRegistrosECF, SignatureCheckOfEverySignedFiscalPrinterTable)
{
    TDmPelgrum* dm = Dm();
    const int id60m = GravaReducao("BE0123456789", 7, 40);
    dm->Dados_60A(id60m);
    const int id60a = dm->Cds60AID->AsInteger();
    dm->GravaRegistroA2(EncodeDate(2026, 12, 10), "DINHEIRO", 1, 10, true);
    // GravaRegistroA2 gives no id back; the table was emptied in SetUp, so the highest id is the
    // row just written.
    const int idA2 = Valor("select max(ID) from PAF_REGISTRO_A2").toInt();
    dm->Dados_DocECF(0);
    dm->CdsControleDoc->Append();
    dm->CdsControleDocSIGLA->SetAsString("RG");
    dm->CdsControleDocDATA->SetAsDateTime(EncodeDate(2026, 12, 10));
    ASSERT_TRUE(GravaAlteracoes(dm->CdsControleDoc));
    const int idDoc = dm->CdsControleDocID->AsInteger();
    dm->Dados_DadosTecnicos();
    dm->CdsDadosTecnicos->Append();
    dm->CdsDadosTecnicosEMPRESA->SetAsString("SOFTHOUSE");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsDadosTecnicos));
    const int idTec = dm->CdsDadosTecnicosID->AsInteger();

    // tipo, id and id1 are the arguments of VerificaMD5Registro, alteracao is the set clause of
    // the direct change, and reposta reopens the dataset that holds the row. The cases run in
    // order on shared data: the first one ends by deleting the reduction, so the totaliser's case
    // runs with its REGISTRO60M row gone.
    const struct {
        int tipo, id, id1;
        QString tabela, alteracao;
        std::function<void()> reposta;
    } casos[] = {
        { 5, id60m, 0, "REGISTRO60M", "VENDA_BRUTA = 999", [&] { dm->Dados_60M(id60m); } },
        { 6, id60m, id60a, "REGISTRO60A", "TOTALIZADOR = 1", [&] { dm->Dados_60M(id60m), dm->Dados_60A(id60m); } },
        { 7, idDoc, 0, "CONTROLEDOCECF", "COO = 12345", [&] { dm->Dados_DocECF(idDoc); } },
        { 4, 0, 0, "DADOS_TECNICOS", "EMPRESA = 'OUTRA'", [&] { dm->Dados_DadosTecnicos(); } },
        { 10, idA2, 0, "PAF_REGISTRO_A2", "VALOR = 11", [&] { dm->Dados_RegistroA2(idA2); } },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tabela.toStdString());
        // Kind 6 is keyed by the totaliser's id, not the reduction's. Kind 4 is checked without
        // any id, so its row is found through idTec.
        const QString chave = QString(" where ID = %1").arg(c.tipo == 6 ? c.id1 : c.tipo == 4 ? idTec : c.id);
        EXPECT_TRUE(dm->VerificaMD5Registro(c.tipo, c.id, c.id1));
        // Plain SQL bypasses the dataset, whose posting is what renews the signature, so the old
        // signature stays beside a new value.
        Executa("update " + c.tabela + " set " + c.alteracao + chave);
        EXPECT_FALSE(dm->VerificaMD5Registro(c.tipo, c.id, c.id1));

        c.reposta();
        TClientDataSet* cds = c.tipo == 5 ? dm->Cds60M
            : c.tipo == 6                 ? dm->Cds60A
            : c.tipo == 7                 ? dm->CdsControleDoc
            : c.tipo == 4                 ? dm->CdsDadosTecnicos
                                          : dm->CdsRegistroA2;
        if (c.tipo == 6) {
            // The reduction has two totalisers, and the one that was changed must be the current
            // row before it is edited.
            ASSERT_TRUE(cds->Locate("ID", c.id1));
        }
        // No field is touched: posting alone signs the row again over its present values. The
        // changed value stays in the row and now passes.
        cds->Edit();
        ASSERT_TRUE(GravaAlteracoes(cds));
        EXPECT_TRUE(dm->VerificaMD5Registro(c.tipo, c.id, c.id1));

        Executa("update " + c.tabela + " set MD5REGISTRO = ''" + chave);
        EXPECT_FALSE(dm->VerificaMD5Registro(c.tipo, c.id, c.id1));
        // Null is tried apart from the empty text, since the two reach the check as different
        // values.
        Executa("update " + c.tabela + " set MD5REGISTRO = null" + chave);
        EXPECT_FALSE(dm->VerificaMD5Registro(c.tipo, c.id, c.id1));
        Executa("delete from " + c.tabela + chave);
        EXPECT_FALSE(dm->VerificaMD5Registro(c.tipo, c.id, c.id1));
    }
    // Kinds outside the table read nothing and pass.
    EXPECT_TRUE(dm->VerificaMD5Registro(11, 1, 0));
    EXPECT_TRUE(dm->VerificaMD5Registro(-1, 1, 0));
}

TEST_F(DmPelgrumRegistrosECF, TotaliserRowTakesTheReductionItBelongsTo)
{
    TDmPelgrum* dm = Dm();
    const int id = GravaReducao("BE0123456789", 7, 40);
    dm->Dados_60A(id);
    ASSERT_EQ(dm->Cds60A->RecordCount(), 2);
    for (dm->Cds60A->First(); !dm->Cds60A->Eof(); dm->Cds60A->Next()) {
        EXPECT_EQ(dm->Cds60AID_REG60M->AsInteger(), id);
        EXPECT_EQ(dm->Cds60ASERIAECF->AsString(), "BE0123456789");
        EXPECT_EQ(dm->Cds60ACONTADOR_REDUCAO->AsInteger(), 7);
        EXPECT_EQ(dm->Cds60ACONTADOR_REINICIO->AsInteger(), 1);
        // GravaReducao sets no date, so this is the program's current day in the test.
        EXPECT_EQ(dm->Cds60ADATA_MOVIMENTO->AsDateTime(), EncodeDate(2026, 12, 10));
        EXPECT_EQ(dm->Cds60ACAIXA->AsString(), "001");
    }
    EXPECT_EQ(Valor(QString("select SINCRONIZADO from REGISTRO60M where ID = %1").arg(id)).toString(), "N");
    // Without a reduction the totaliser gets no key and is not stored.
    dm->Dados_60M(0);
    // With no reduction loaded there is nothing for the new totaliser to take its key from.
    dm->Dados_60A(0);
    dm->Cds60A->Append();
    EXPECT_TRUE(dm->Cds60AID->IsNull());
    // The refused post shows a message, so the expected dialog must be registered before the
    // attempt.
    FDialogos.ExpectKind(mtCustom);
    EXPECT_FALSE(GravaAlteracoes(dm->Cds60A));
    EXPECT_EQ(Valor("select count(*) from REGISTRO60A").toInt(), 2);
}

TEST_F(DmPelgrumRegistrosECF, ReductionReads)
{
    TDmPelgrum* dm = Dm();
    EXPECT_EQ(dm->RetornaDataUltimaRedZ(), TDateTime(0));
    GravaReducao("BE0123456789", 7, 40);
    GravaReducao("OUTRA0000001", 3, 900);
    Executa("update REGISTRO60M set DATA_MOVIMENTO = '2026-12-08' where CONTADOR_REDUCAO = 7");
    GravaReducao("BE0123456789", 8, 55, "S"); // issued by the printer on its own, today
    EXPECT_EQ(dm->RetornaDataUltimaRedZ(), EncodeDate(2026, 12, 10)); // the other printer's, same terminal
    Executa("delete from REGISTRO60M where SERIAECF = 'OUTRA0000001'");
    // Printer BE0123456789 still has a reduction of the 10th, but it was stored with AUTOMATICA
    // 'S' and is passed over; the answer is the 8th.
    EXPECT_EQ(dm->RetornaDataUltimaRedZ(), EncodeDate(2026, 12, 8));

    EXPECT_TRUE(dm->VerificaReducaoZGravada("7", "BE0123456789"));
    EXPECT_FALSE(dm->VerificaReducaoZGravada("7", "OUTRA0000001"));
    EXPECT_FALSE(dm->VerificaReducaoZGravada("7", "BE0123456789' or '1'='1"));
    // The counter comes as text and must be a whole number; anything else raises an error instead
    // of answering "not stored".
    EXPECT_THROW(dm->VerificaReducaoZGravada("sete", "BE0123456789"), EConvertError);
    EXPECT_TRUE(dm->Dados_60M("BE0123456789", 8));
    EXPECT_EQ(dm->Cds60MAUTOMATICA->AsString(), "S");
}

// The first COO after the last reduction of this printer, not of any printer.
TEST_F(DmPelgrumRegistrosECF, FirstCooFollowsThisPrintersLastReduction)
{
    TDmPelgrum* dm = Dm();
    dm->PAFECF->gSerial = "BE0123456789";
    EXPECT_EQ(dm->RetornaCOOInicialRegistro(), "1");
    GravaReducao("BE0123456789", 7, 40);
    GravaReducao("OUTRA0000001", 3, 900);
    // Needed again because GravaReducao left the serial of the other printer in gSerial.
    dm->PAFECF->gSerial = "BE0123456789";
    // The last reduction of this printer ended at COO 40, so the next is 41; taking any printer's
    // would give 901.
    EXPECT_EQ(dm->RetornaCOOInicialRegistro(), "41");
    dm->PAFECF->gSerial = "NOVA00000001";
    EXPECT_EQ(dm->RetornaCOOInicialRegistro(), "1");
}

TEST_F(DmPelgrumRegistrosECF, PrinterLinkStoredAndReadBack)
{
    TDmPelgrum* dm = Dm();
    TFuncoesPAF* paf = dm->PAFECF;
    paf->gSerial = "BE0123456789";
    paf->gPortaECF = "COM2";
    paf->gModeloECF = 17;
    paf->gBaudRateECF = 115200;
    paf->gDataBitsECF = 8;
    paf->gParityECF = 2;
    paf->gStopBitsECF = 1;
    paf->gHandShakingECF = 3;
    paf->gHardFlowECF = true;
    paf->gSoftFlowECF = false;
    dm->GravaConfigECFBanco();
    paf->gModeloECF = 2;
    dm->GravaConfigECFBanco(); // the first row is edited, not a second one added
    EXPECT_EQ(Valor("select count(*) from CONFIG_PDV").toInt(), 1);
    EXPECT_EQ(Valor("select HARDFLOW from CONFIG_PDV").toInt(), 1);

    // A fresh object, so the values checked below can only have come from the database. Model 2 is
    // the second save's.
    TFuncoesPAF lido;
    lido.CapturaConfigECFBanco();
    EXPECT_EQ(lido.gPortaECF, "COM2");
    EXPECT_EQ(lido.gModeloECF, 2);
    EXPECT_EQ(lido.gBaudRateECF, 115200);
    EXPECT_EQ(lido.gDataBitsECF, 8);
    EXPECT_EQ(lido.gParityECF, 2);
    EXPECT_EQ(lido.gStopBitsECF, 1);
    EXPECT_EQ(lido.gHandShakingECF, 3);
    EXPECT_TRUE(lido.gHardFlowECF);
    EXPECT_FALSE(lido.gSoftFlowECF);
}

TEST_F(DmPelgrumRegistrosECF, PartialTotalisersAreFourteenDigitGroups)
{
    TDmPelgrum* dm = Dm();
    // Groups are counted from 1 and their last two digits are the cents: 00000000012345 is 123.45.
    // The third group has only two digits and still counts as 0.99; the fourth lies past the end
    // of the text and gives 0.
    dm->PAFECF->gTotalizadores = "00000000012345"
                                 "00000000000100"
                                 "99";
    const struct {
        int posicao;
        double valor;
    } casos[] = { { 1, 123.45 }, { 2, 1.00 }, { 3, 0.99 }, { 4, 0 } };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.posicao);
        EXPECT_DOUBLE_EQ(dm->RetornaTotalAliquota(c.posicao), c.valor);
    }
    dm->PAFECF->gTotalizadores.clear();
    EXPECT_EQ(dm->RetornaTotalAliquota(1), 0);
}

TEST_F(DmPelgrumRegistrosECF, DatabaseStepAfterAnAutomaticReductionRuns)
{
    // Runs with no reduction stored and checks only that nothing is thrown, not what the step
    // changes.
    EXPECT_NO_THROW(Dm()->GravaReducaoZNaoAutomatica());
}

} // namespace
