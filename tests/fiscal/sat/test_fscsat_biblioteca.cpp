// The binding of the SAT device library: loading by name, the documented failures, unloading.
#include "tests/support/SatSimTeste.h"
#include "fiscal/sat/FscSAT.h"
#include "platform/sys/ProgramFolder.h"

#include <QFileInfo>
#include <dlfcn.h>

using namespace satteste;

namespace {

// Whether the process still holds the library.
bool Carregada(const QString& arquivo)
{
    // RTLD_NOLOAD makes dlopen return a handle only when the library is already in the process, so
    // asking does not load it. A handle obtained this way adds a reference; without the dlclose
    // below the library would stay resident and later checks for its absence would fail.
    void* h = dlopen(QFile::encodeName(arquivo).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// The cast gives null when the component's current class is not a TFscSATDinamico, so the first
// test asserts on the result before using it.
TFscSATDinamico* Binding(TFscSAT& sat)
{
    return qobject_cast<TFscSATDinamico*>(sat.SATClass());
}

// Each test gets a new component set to the stdcall model, with no library name and not
// initialised; the test picks the file and calls Inicializar itself. The activation code comes
// from the hook, which a test may replace between calls.
class FscSATBiblioteca : public ::testing::Test {
protected:
    void SetUp() override
    {
        sat.SetModelo(satDinamico_stdcall);
        sat.Config()->SetEhUTF8(true);
        sat.OnGetcodigoDeAtivacao = [](QByteArray& c) { c = kCodigoAtivacao; };
    }
    Dispositivo dev;
    TFscSAT sat;
};

TEST_F(FscSATBiblioteca, LoadsTheSimulatorAndUnloadingClearsEverything)
{
    sat.SetNomeDLL(SimuladorLib());
    // This has to hold before loading, or the residence check after Inicializar would prove
    // nothing. It also relies on earlier tests in the same process having released the library.
    ASSERT_FALSE(Carregada(SimuladorLib()));
    sat.Inicializar();
    EXPECT_TRUE(sat.Inicializado());
    ASSERT_NE(Binding(sat), nullptr);
    EXPECT_TRUE(Binding(sat)->Carregada());
    EXPECT_TRUE(Carregada(SimuladorLib()));

    // ConsultarSAT passes only the session number; the device echoes it.
    sat.OnGetNumeroSessao = [](int& n) { n = 4242; };
    EXPECT_EQ(sat.ConsultarSAT(), "4242|08000|SAT em operação||");

    // A second Inicializar loads nothing again.
    sat.Inicializar();
    // One DesInicializar has to undo two Inicializar calls. Had the repeated call taken a second
    // reference to the library, it would still be resident at the check below.
    sat.DesInicializar();
    EXPECT_FALSE(sat.Inicializado());
    EXPECT_FALSE(Binding(sat)->AlgumaCarregada());
    EXPECT_FALSE(Carregada(SimuladorLib()));
    EXPECT_EQ(sat.Resposta().RetornoStr(), "");

    // And it loads again afterwards.
    sat.Inicializar();
    EXPECT_TRUE(Binding(sat)->Carregada());
}

TEST_F(FscSATBiblioteca, MissingFileIsReportedBeforeAnyLookup)
{
    sat.SetNomeDLL("/nao/existe/libsat.so");
    try {
        sat.Inicializar();
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Arquivo não encontrado: /nao/existe/libsat.so");
    }
    EXPECT_FALSE(sat.Inicializado());
    EXPECT_FALSE(Binding(sat)->AlgumaCarregada());
}

TEST_F(FscSATBiblioteca, LibraryLackingOneFunctionStopsAtIt)
{
    sat.SetNomeDLL(SimuladorIncompletoLib());
    try {
        sat.Inicializar();
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Erro ao carregar a função: ExtrairLogs na Biblioteca: " + SimuladorIncompletoLib());
    }
    EXPECT_FALSE(sat.Inicializado());
    // The functions before it stay resolved; none is usable through the component.
    EXPECT_TRUE(Binding(sat)->AlgumaCarregada());
    // AlgumaCarregada is true as soon as some function is resolved, while Carregada needs the
    // whole set. After a load that stopped halfway the two differ, and Inicializado stays false.
    EXPECT_FALSE(Binding(sat)->Carregada());
    EXPECT_THROW(sat.ConsultarSAT(), EFscSATErro);
}

TEST_F(FscSATBiblioteca, AfterAFailedLoadAnotherFileIsLoadedWhole)
{
    sat.SetNomeDLL(SimuladorIncompletoLib());
    EXPECT_THROW(sat.Inicializar(), EFscSATErro);
    ASSERT_TRUE(Binding(sat)->AlgumaCarregada());

    sat.SetNomeDLL(SimuladorLib());
    sat.Inicializar();
    EXPECT_TRUE(Binding(sat)->Carregada());
    // Changing the file must also release the half-loaded library; otherwise functions resolved
    // from it could be kept and mixed with those of the new one.
    EXPECT_FALSE(Carregada(SimuladorIncompletoLib()));
    // ConsultarSAT comes before the missing function: it must be the new library's.
    sat.OnGetNumeroSessao = [](int& n) { n = 77; };
    EXPECT_EQ(sat.ConsultarSAT(), "77|08000|SAT em operação||");
}

TEST_F(FscSATBiblioteca, AFileThatIsNoLibraryFailsAtTheFirstFunction)
{
    const QString arquivo = dev.Arquivo("libsat.so");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists, so the missing-file check passes and the failure moves on to the first
    // function looked up, AssociarAssinatura, which the message names.
    f.write("não é uma biblioteca");
    f.close();
    // A name ending in a slash is taken as a folder and gets the default libsat.so appended, which
    // gives the path of the file just written.
    sat.SetNomeDLL(dev.Pasta() + "/");
    EXPECT_EQ(sat.NomeDLL(), arquivo);
    try {
        sat.Inicializar();
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Erro ao carregar a função: AssociarAssinatura na Biblioteca: " + arquivo);
    }
    EXPECT_FALSE(sat.Inicializado());
}

TEST_F(FscSATBiblioteca, ARelativeNameIsLookedForNextToTheProgram)
{
    // The program folder is state shared by the whole process, so it is set back to an empty
    // string at the end and later tests do not resolve names against the simulator's folder.
    SetProgramFolder(QFileInfo(SimuladorLib()).absolutePath());
    sat.SetNomeDLL(QFileInfo(SimuladorLib()).fileName());
    sat.Inicializar();
    EXPECT_TRUE(Binding(sat)->Carregada());
    sat.DesInicializar();
    SetProgramFolder(QString());
}

TEST_F(FscSATBiblioteca, ActivationCodeIsAskedAtEachCallAndTheNewCodeGoesTwice)
{
    sat.SetNomeDLL(SimuladorLib());
    sat.Config()->SetEhUTF8(true);
    sat.Inicializar();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 0);
    sat.AtivarSAT(1, "44555666000199", 35);
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 4000);
    // An empty first argument passes the configured code; the device checks the confirmation.
    sat.TrocarCodigoDeAtivacao("", 1, "codigo-novo");
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 18000);
    sat.ConsultarStatusOperacional();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 10001); // the old code no longer opens it
    sat.OnGetcodigoDeAtivacao = [](QByteArray& c) { c = "codigo-novo"; };
    sat.ConsultarStatusOperacional();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 10000);
}

TEST(FscSATModelo, ModelsAndTheirClasses)
{
    TFscSAT sat;
    EXPECT_EQ(sat.Modelo(), satNenhum);
    EXPECT_EQ(sat.ModeloStr(), "Não Definido");
    try {
        sat.Inicializar();
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Modelo de SAT não definido");
    }
    // Every operation of the base class is not implemented.
    try {
        sat.SATClass()->EnviarDadosVenda("<CFe/>");
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_TRUE(
            e.Message().startsWith("Procedure: EnviarDadosVenda \r\n não implementada para o SAT: Não Definido"));
    }
    EXPECT_THROW(sat.SATClass()->LoadDLLFunctions(), EFscSATErro);

    sat.SetModelo(satDinamico_cdecl);
    EXPECT_EQ(sat.ModeloStr(), "Emulador_SAT_Dinamico_cdecl");
    EXPECT_NE(qobject_cast<TFscSATDinamico_cdecl*>(sat.SATClass()), nullptr);
    sat.SetModelo(satDinamico_stdcall);
    EXPECT_EQ(sat.ModeloStr(), "Emulador_SAT_Dinamico");
    EXPECT_NE(qobject_cast<TFscSATDinamico_stdcall*>(sat.SATClass()), nullptr);
    EXPECT_EQ(qobject_cast<TFscSATDinamico_cdecl*>(sat.SATClass()), nullptr);

    sat.SetNomeDLL(SimuladorLib());
    sat.Inicializar();
    try {
        // With the library in use, a different model is refused. The call below with the current
        // model is accepted and leaves the component initialised.
        sat.SetModelo(satDinamico_cdecl);
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Não é possível mudar o Modelo com o SAT Inicializado");
    }
    sat.SetModelo(satDinamico_stdcall); // the same model changes nothing
    EXPECT_TRUE(sat.Inicializado());
}

TEST(FscSATModelo, DeviceClassNeedsTheSATComponentAsOwner)
{
    TComponent outro;
    try {
        // The constructor throws for an owner that is not a TFscSAT, so the object never comes
        // into being and needs no clean-up.
        TFscSATDinamico_stdcall c(&outro);
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Essa Classe deve ser instanciada por TFscSAT");
    }
}

TEST(FscSATModelo, LibraryFileName)
{
    struct Caso {
        const char* dado;
        const char* esperado;
    };
    const Caso casos[] = {
        { "/opt/sat/", "/opt/sat/libsat.so" },
        { "  /opt/sat/libmarca.so  ", "/opt/sat/libmarca.so" },
        { "", "libsat.so" },
        { "   ", "libsat.so" },
        { "sat\\", "sat\\libsat.so" },
    };
    for (const Caso& c : casos) {
        TFscSAT sat;
        // A name is set first so that the blank rows prove something: they must replace "x" with
        // libsat.so, not leave the old value standing.
        sat.SetNomeDLL("x");
        sat.SetNomeDLL(QString::fromLatin1(c.dado));
        EXPECT_EQ(sat.NomeDLL().toStdString(), c.esperado) << c.dado;
    }
}

} // namespace
