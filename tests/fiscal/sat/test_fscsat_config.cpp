// The SAT settings: folders, the path calculation and the names of the saved files.
#include "fiscal/sat/FscSAT.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ProgramFolder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Pins the program folder and the clock before each test, because default folders lie below the
// program folder and a path without a date takes the current month. Both are set through free
// functions rather than on the fixture, so TearDown has to undo them or they would reach later
// tests. GoogleTest builds a new fixture object per test, so settings changed on sat do not carry
// over.
class FscSATConfigTeste : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs after sat is constructed, so the default folders expected below hold only if the
        // program folder is looked up when they are read, not stored by the constructor.
        SetProgramFolder("/opt/tivenco");
        // December 2026 is where the 202612 level in the expected paths comes from.
        FreezeClock(TDateTime::FromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0))));
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        UnfreezeClock();
    }
    TFscSAT sat;
};

TEST_F(FscSATConfigTeste, DefaultsAndClear)
{
    TFscSATConfig* c = sat.Config();
    EXPECT_EQ(c->objectName(), "FscSATConfig");
    EXPECT_TRUE(c->IsSubComponent());
    EXPECT_EQ(c->infCFe_versaoDadosEnt(), 0.07);
    EXPECT_EQ(c->ide_tpAmb(), taHomologacao);
    EXPECT_EQ(c->emit_cRegTrib(), RTSimplesNacional);
    EXPECT_EQ(c->emit_cRegTribISSQN(), RTISSMicroempresaMunicipal);
    EXPECT_EQ(c->emit_indRatISSQN(), irSim);
    // The environment and the ISSQN regime set here differ from the defaults checked above, so a
    // Clear that skipped them would fail.
    c->Setemit_CNPJ("x");
    c->Setide_tpAmb(taProducao);
    c->Setemit_cRegTribISSQN(RTISSNenhum);
    c->SetPaginaDeCodigo(850);
    c->Clear();
    EXPECT_EQ(c->emit_CNPJ(), "");
    EXPECT_EQ(c->ide_tpAmb(), taHomologacao);
    EXPECT_EQ(c->emit_cRegTribISSQN(), RTISSMicroempresaMunicipal);
    EXPECT_EQ(c->PaginaDeCodigo(), 850); // Clear leaves the code page

    TFscSATConfigArquivos* a = sat.ConfigArquivos();
    EXPECT_EQ(a->objectName(), "FscSATConfigArquivos");
    EXPECT_EQ(a->PrefixoArqCFe(), "AD");
    EXPECT_EQ(a->PrefixoArqCFeCanc(), "ADC");
    // One expectation for five flags: it fails if any of them starts switched on, but does not
    // tell which.
    EXPECT_FALSE(a->SalvarCFe() || a->SalvarCFeCanc() || a->SalvarEnvio() || a->SepararPorCNPJ() || a->SepararPorMes());
}

TEST_F(FscSATConfigTeste, UTF8FlagFollowsTheCodePage)
{
    TFscSATConfig* c = sat.Config();
    c->SetPaginaDeCodigo(1252);
    // Switching the flag off while the page is not 65001 changes nothing, so 1252 stays.
    c->SetEhUTF8(false);
    EXPECT_EQ(c->PaginaDeCodigo(), 1252);
    c->SetEhUTF8(true);
    EXPECT_EQ(c->PaginaDeCodigo(), 65001);
    EXPECT_TRUE(c->EhUTF8());
    // Leaving UTF-8 gives 0, not the 1252 set earlier: the previous page is not remembered.
    c->SetEhUTF8(false);
    EXPECT_EQ(c->PaginaDeCodigo(), 0);
}

TEST_F(FscSATConfigTeste, SettingsNeedTheSATComponentAsOwner)
{
    TComponent outro;
    try {
        TFscSATConfig c(&outro);
        // FAIL returns from the test and throws nothing by default, so the catch below sees only
        // the constructor's own error.
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Dono de TFscSATConfig deve ser TFscSAT");
    }
    try {
        // Having no owner is refused just like having one of the wrong type.
        TFscSATConfigArquivos a(nullptr);
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Dono de TFscSATConfig deve ser TFscSAT");
    }
}

TEST_F(FscSATConfigTeste, FoldersAreStoredWithoutTrailingSeparatorsAndDefaultBelowTheProgram)
{
    TFscSATConfigArquivos* a = sat.ConfigArquivos();
    EXPECT_EQ(a->PastaEnvio(), "/opt/tivenco/Enviado");
    EXPECT_EQ(a->PastaCFeVenda(), "/opt/tivenco/Vendas");
    EXPECT_EQ(a->PastaCFeCancelamento(), "/opt/tivenco/Cancelamentos");
    // Outer blanks go first, then every trailing slash; the next case shows that a trailing
    // backslash is dropped as well.
    a->SetPastaCFeVenda("  /sat/Vendas//  ");
    EXPECT_EQ(a->PastaCFeVenda(), "/sat/Vendas");
    a->SetPastaCFeVenda("/sat/Vendas\\");
    EXPECT_EQ(a->PastaCFeVenda(), "/sat/Vendas");
    // An empty folder argument falls back to the sales folder, and CalcPath puts back the one
    // separator that the setter removed.
    EXPECT_EQ(a->CalcPath("", "", 0), "/sat/Vendas/");
    a->SetPastaEnvio("/sat/Env/");
    EXPECT_EQ(a->PastaEnvio(), "/sat/Env");
}

TEST_F(FscSATConfigTeste, PathCalculation)
{
    // A month other than the frozen one, so 202503 proves that the given date was used and 202612
    // that the clock was.
    const TDateTime marco = TDateTime::FromQDateTime(QDateTime(QDate(2025, 3, 4), QTime(9, 5, 7)));
    // The fields pasta, cnpj and data are the arguments of CalcPath; emitCNPJ goes into the
    // settings and counts only when cnpj is empty.
    struct Caso {
        const char* nome;
        bool porCNPJ, porMes;
        const char* pasta;
        const char* cnpj;
        TDateTime data;
        const char* emitCNPJ;
        const char* esperado;
    };
    // The month level is skipped when its text already occurs anywhere in the folder:
    // /arquivo202503/x gets no second 202503. The CNPJ is cut to its digits before it becomes a
    // level, so ../../etc/4455 adds only 4455 and cannot climb out of the folder, while ../.. has
    // no digits and adds nothing.
    const Caso casos[] = {
        { "no separation", false, false, "/x", "44555666000199", marco, "", "/x/" },
        { "empty folder: the sales folder", false, false, "", "", marco, "", "/sat/Vendas/" },
        { "CNPJ level", true, false, "/x", "44555666000199", marco, "", "/x/44555666000199/" },
        { "month level", false, true, "/x", "44555666000199", marco, "", "/x/202503/" },
        { "both: CNPJ first, month second", true, true, "/x", "44555666000199", marco, "",
            "/x/44555666000199/202503/" },
        { "month already in the folder", false, true, "/arquivo202503/x", "", marco, "", "/arquivo202503/x/" },
        { "no date: the current month", false, true, "/x", "", 0, "", "/x/202612/" },
        { "empty CNPJ: the setting's digits", true, false, "/x", "", marco, "44.555.666/0001-99",
            "/x/44555666000199/" },
        { "empty CNPJ and no setting: no level", true, false, "/x", "", marco, "", "/x/" },
        { "CNPJ from the device reduced to digits", true, false, "/x", "../../etc/4455", marco, "", "/x/4455/" },
        { "a CNPJ of no digits gives no level", true, false, "/x", "../..", marco, "", "/x/" },
        { "trailing separator kept once", true, true, "/x/", "1", marco, "", "/x/1/202503/" },
    };
    TFscSATConfigArquivos* a = sat.ConfigArquivos();
    a->SetPastaCFeVenda("/sat/Vendas");
    for (const Caso& c : casos) {
        // Both flags and the CNPJ setting are written for each row, so no row depends on the one
        // before it.
        a->SetSepararPorCNPJ(c.porCNPJ);
        a->SetSepararPorMes(c.porMes);
        sat.Config()->Setemit_CNPJ(QString::fromUtf8(c.emitCNPJ));
        EXPECT_EQ(a->CalcPath(c.pasta, c.cnpj, c.data).toStdString(), c.esperado) << c.nome;
    }
}

TEST_F(FscSATConfigTeste, OnCalcPathMayReplaceTheFolder)
{
    TFscSATConfigArquivos* a = sat.ConfigArquivos();
    a->SetSepararPorCNPJ(true);
    QString cnpjVisto;
    TDateTime dataVista;
    // The path comes by reference, so the handler can replace it; the date arrives as the caller
    // gave it, 0 here, not as the current month.
    sat.OnCalcPath = [&](QString& APath, const QString& ACNPJ, TDateTime AData) {
        cnpjVisto = ACNPJ;
        dataVista = AData;
        // The blanks check that the result is still trimmed and closed with a separator after the
        // handler. The CNPJ level is not added again, which would give /outra/123/123/.
        APath = "  /outra/" + ACNPJ + "  ";
    };
    EXPECT_EQ(a->CalcPath("/x", "123", 0), "/outra/123/");
    EXPECT_EQ(cnpjVisto, "123");
    EXPECT_EQ(dataVista.Value(), 0.0);
}

TEST_F(FscSATConfigTeste, FileNamesOfTheSavedDocuments)
{
    QTemporaryDir dir;
    TFscSATConfigArquivos* a = sat.ConfigArquivos();
    a->SetPastaCFeVenda(dir.filePath("Vendas"));
    a->SetSepararPorCNPJ(true);
    a->SetSepararPorMes(true);
    // CalcCFeNomeArq takes no CNPJ argument, so the CNPJ level in the expected name matches this
    // setting.
    sat.Config()->Setemit_CNPJ("44555666000199");
    // A name given by the caller: the folder is created with every level.
    const QString nome = sat.CalcCFeNomeArq(dir.filePath("Env"), "AD20261212100000-000777", "-env");
    EXPECT_EQ(nome, dir.filePath("Env/44555666000199/202612/AD20261212100000-000777-env.xml"));
    // Working out the name also creates the folders, so a caller can write the file straight away.
    EXPECT_TRUE(QDir(dir.filePath("Env/44555666000199/202612")).exists());
    // Without a name, the key of the document; none in memory is refused, nothing is written.
    try {
        sat.CalcCFeNomeArq("", "", "");
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Chave de acesso inválida para nome de arquivo: \"\"");
    }
    try {
        sat.CalcCFeCancNomeArq("", "", "");
        FAIL();
    } catch (const EFscSATErro& e) {
        // Only the start of the text is compared, so the part that quotes the key is left open
        // here.
        EXPECT_TRUE(e.Message().startsWith("Chave de acesso inválida"));
    }
}

} // namespace
