// The main window's start sequence and the operator's login, driven headless on a copy of the demo
// database: the steps in order, the caption and status panels, the NCM import only on an empty
// table, the ends of a failed login and of a missing company, an error in the sequence; the login's
// matching rules, its three attempts and the company chosen.
#include "TivencoVersao.h"
#include "app/uFrmLoginUsuario.h"
#include "app/uFrmPrincipalNFCe.h"
#include "app/uModulosDados.h"
#include "catalog/uDMClientes.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/comp/FscEAD.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/Schema.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/GTestUi.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/DialogoArquivoTeste.h"
#include "tests/support/ProgramaTeste.h"
#include "tests/support/TefSimTeste.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <utility>

namespace {

// Runs the program's start sequence in a folder and database of the test's own. A test changes the
// data with Executa, queues its dialog answers and window actions, and only then calls Inicia,
// because the modal login runs inside that call. What happened is read afterwards from FPassos,
// FTerminos and the window's panels.
class Principal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shared by every test of this fixture and of those derived from it, so the copies are
        // named PRINCIPAL1.FDB, PRINCIPAL2.FDB and so on. QFile::copy refuses to overwrite, so a
        // repeated name would fail the assertion below.
        static int n = 0;
        ASSERT_TRUE(FRaiz.isValid());
        ASSERT_TRUE(QDir(FRaiz.path()).mkpath("bin/Dados"));
        ASSERT_TRUE(QDir(FRaiz.path()).mkpath("bin/tabela"));
        FPasta = FRaiz.filePath("bin");
        FBanco = QStringLiteral("%1/PRINCIPAL%2.FDB").arg(TestTempFolder()).arg(++n);
        ASSERT_TRUE(QFile::copy(TProgramaTeste::ModeloDemo(), FBanco)); // a copy of its own
        // Set before any module or window is built, so that the terminal file, the digest file and
        // the tabela/ folder are found under FPasta rather than beside the test binary.
        SetProgramFolder(FPasta);
        QFile config(FPasta + "/config.ini");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[DADOS]\r\nPATH=" + FBanco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n");
        config.close();
        // The sequence signs its digest declaration with this key. Without it every run would stop
        // at the step after GeraMD5PAFECF, as the error test shows on purpose.
        TFscEAD::GeraChavePrivada(FPasta + "/chave_ead.pem");

        // Both hooks are static members of the window class and capture this fixture, so they must
        // not outlive it: TearDown clears this one and puts the saved handler back in the other.
        TFrmPrincipalNFCe::OnPasso = [this](const QString& p) { FPassos << p; };
        FTerminoAnterior = TFrmPrincipalNFCe::OnTerminaAplicacao;
        // Counts the request to end instead of carrying it out, so that a test can check how the
        // sequence ended and the test process goes on.
        TFrmPrincipalNFCe::OnTerminaAplicacao = [this] { ++FTerminos; };
    }
    void TearDown() override
    {
        // The window goes before the data modules it works on. The same order is kept wherever a
        // test resets the two by hand.
        FJanela.reset();
        FModulos.reset();
        TFrmPrincipalNFCe::OnPasso = nullptr;
        TFrmPrincipalNFCe::OnTerminaAplicacao = FTerminoAnterior;
        SetProgramFolder(QString());
        // The copy lives in the common test folder, not in FRaiz, so the temporary folder does not
        // remove it by itself. It is deleted after the modules have been destroyed.
        QFile::remove(FBanco);
    }

    // What a test changes in the data before the program starts.
    void Executa(const char* sql)
    {
        // A connection of its own, destroyed on return, so this works before any module exists.
        // The text is read as UTF-8, which is why callers that build it with arg() pass
        // toUtf8().constData().
        auto c = std::make_unique<TSQLConnection>();
        c->Params.Database = FBanco;
        c->Params.User_Name = QStringLiteral("SYSDBA");
        c->Open();
        c->ExecuteDirect(QString::fromUtf8(sql));
    }

    // Opens the modules, then the window, then runs the whole sequence before returning. A failed
    // assertion here only leaves this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE;
    // otherwise they would go on to use a null FJanela.
    void Inicia()
    {
        FModulos = std::make_unique<TModulosDados>();
        ASSERT_TRUE(FModulos->Conectado());
        FJanela = std::make_unique<TFrmPrincipalNFCe>();
        FJanela->show();
        FJanela->Timer1->stop(); // the test runs the sequence itself, once
        FJanela->Timer1Timer();
    }

    // Builds the action that fills in and confirms the login window. The texts are captured by
    // value because the action runs later, when the driver meets the window.
    static TModalDriver::TAction Entra(const QString& usuario, const QString& senha)
    {
        return [usuario, senha](QWidget* w) {
            auto* login = qobject_cast<TFrmLoginUsuario*>(w);
            ASSERT_NE(login, nullptr) << TModalDriver::Describe(w).toStdString();
            login->EdtUsuario->setText(usuario);
            login->EdtSenha->setText(senha);
            login->BtnConfirmar->click();
        };
    }

    // Valid only after Inicia has created the window. The panels are 0 the date, 1 the IP, 2 the
    // operator's name, 3 the company and 4 the program's version.
    QString Painel(int i) const { return FJanela->StatusBar1.at(i)->text(); }

    QTemporaryDir FRaiz;
    QString FPasta;
    QString FBanco;
    // The names reported through OnPasso, in order. A test that starts the program more than once
    // must clear it between runs.
    QStringList FPassos;
    int FTerminos = 0;
    std::function<void()> FTerminoAnterior;
    // Declared before the window: members are destroyed in reverse order, so the window would
    // still go first if the resets in TearDown were not reached.
    std::unique_ptr<TModulosDados> FModulos;
    std::unique_ptr<TFrmPrincipalNFCe> FJanela;
};

// The steps common to every run that gets as far as the login. Tests append what they expect after
// it, or compare with it alone when nothing may follow the login.
const QStringList cAteLogin { "Aguarde", "RetornaIDEmpresaCaixa", "CarregaDadosEmpresa", "RetornaUltimoPedido",
    "GeraMD5PAFECF", "Dados_DadosTecnicos", "Login" };

TEST_F(Principal, SequenceRunsInOrderAndLeavesTheCaptionAndPanelsFilled)
{
    // A shop's database: the caption names the version its software-house record gives.
    Executa("update VERSAO_BANCO set DEMO = 'N'");
    // A value unlike the program's own version, so that the caption and gVERSAO can only have
    // taken it from this record.
    Executa("update DADOS_TECNICOS set VERSAO = '9.8.7'");
    // The operator's register of today is open: the sequence ends at the sale screen.
    Executa(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, IDFUNC, IDEMPRESA, CAIXA, IDOPERADOR, FECHADO) "
                           "values (1, '%1', 1, 1, '001', 1, 'N')")
                .arg(FormatDateTime("yyyy-mm-dd", DataAtual()))
                .toUtf8()
                .constData());
    TScriptedDialogs dialogos;
    TModalDriver driver;
    // Typed in small letters on purpose: gOperador is expected as ADMIN further down.
    driver.OnNextModal(QStringLiteral("FrmLoginUsuario"), Entra("admin", "719"));
    ASSERT_NO_FATAL_FAILURE(Inicia());

    // The demo has its NCM rows.
    EXPECT_EQ(FPassos, cAteLogin + QStringList({ "btVendasClick", "TFrmEmiCupom" }));
    EXPECT_EQ(FJanela->windowTitle(), QStringLiteral("Emissor de Documento Fiscal - versão 9.8.7"));
    EXPECT_FALSE(FJanela->Timer1->isActive());
    EXPECT_EQ(FTerminos, 0);
    EXPECT_TRUE(dialogos.Records().isEmpty());

    EXPECT_EQ(Painel(0), FormatDateTime(FormatSettings.ShortDateFormat, DataAtual()));
    EXPECT_TRUE(Painel(1).startsWith(QStringLiteral("IP: ")));
    EXPECT_EQ(Painel(2), QStringLiteral("ADMINISTRADOR"));
    EXPECT_EQ(Painel(3), QStringLiteral("TIVENCO COMERCIO DEMONSTRACAO LTDA"));
    // This panel shows the version compiled into the program, while the caption shows the one from
    // the database, so the two may differ.
    EXPECT_EQ(Painel(4), QStringLiteral("Aplicativo para Emissão de Documento Fiscal - Versão: " TIVENCO_VERSAO));

    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    EXPECT_EQ(paf->gOperador, QStringLiteral("ADMIN"));
    EXPECT_EQ(paf->gNomeOperador, QStringLiteral("ADMINISTRADOR"));
    EXPECT_EQ(paf->gIDOperador, 1);
    EXPECT_EQ(paf->gVERSAO, QStringLiteral("9.8.7"));
    EXPECT_EQ(gIDEmpresa, 1);
    EXPECT_EQ(gTipoDocFiscal, 2);
    EXPECT_EQ(paf->sControleECFAtivo, 0);
    EXPECT_EQ(paf->ArqTemp, FPasta + QStringLiteral("/INTPOS.001"));
    // The digest kept in memory is that of the list file itself, so ArqMD5.txt must not be written
    // again after gMD5 has been taken.
    EXPECT_EQ(paf->gMD5, MD5Arquivo(FPasta + QStringLiteral("/ArqMD5.txt")));

    // The first start wrote the terminal file, for its owner only, and read it back.
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(FPasta + "/ArqVerifica.ini").constData(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(paf->gCaixa, QStringLiteral("001"));
    EXPECT_EQ(paf->gDecimais, 2);
}

TEST_F(Principal, WithoutTheSoftwareHouseRecordTheCaptionHasAnEmptyVersion)
{
    Executa("delete from DADOS_TECNICOS");
    TScriptedDialogs dialogos;
    // No register is open: the sale screen's gate says so.
    dialogos.Expect(mtWarning, QStringLiteral("Não há caixa aberto para realização do procedimento!"));
    TModalDriver driver;
    driver.OnNextModal(QStringLiteral("FrmLoginUsuario"), Entra("ADMIN", "719"));
    ASSERT_NO_FATAL_FAILURE(Inicia());
    EXPECT_EQ(FJanela->windowTitle(), QStringLiteral("Emissor de Documento Fiscal - versão "));
    // The sale step is reached but no TFrmEmiCupom follows it, since the gate's warning stops the
    // sale screen from opening.
    EXPECT_EQ(FPassos.last(), QStringLiteral("btVendasClick"));
}

TEST_F(Principal, EmptyNcmTableIsImportedAfterTheLoginAndBeforeTheSaleScreen)
{
    Executa("delete from NCM");
    // Placed in tabela/ because the file dialog is expected to open there; the action below picks
    // the file by its bare name.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TIVENCO_SOURCE_DIR "/tests/catalog/data/ibpt_pequena.csv"),
        FPasta + "/tabela/ibpt_pequena.csv"));
    TScriptedDialogs dialogos;
    TModalDriver driver;
    driver.OnNextModal(QStringLiteral("FrmLoginUsuario"), Entra("ADMIN", "719"));
    // Queued after the login action, in the order the windows appear: the import runs once the
    // operator is in.
    driver.OnNext<QFileDialog>([](QFileDialog* d) {
        EXPECT_TRUE(EscolheArquivo(d, QStringLiteral("ibpt_pequena.csv"))); // in the dialog's folder, tabela/
    });
    // The fixture's 12-field line is left out and said so.
    dialogos.Expect(mtWarning, QStringLiteral("Tabela IBPT: 3 linha(s) importada(s), 1 linha(s) ignorada(s)."));
    // No register is open: the sale screen's gate says so.
    dialogos.Expect(mtWarning, QStringLiteral("Não há caixa aberto para realização do procedimento!"));
    ASSERT_NO_FATAL_FAILURE(Inicia());
    EXPECT_EQ(FPassos, cAteLogin + QStringList({ "ImportaDadosTabelaNCM", "btVendasClick" }));
}

TEST_F(Principal, FailedOrCancelledLoginEndsTheProgram)
{
    // Each case brings a function rather than data, because the two need different window actions
    // and warnings queued on the driver and dialogs of their own round.
    struct {
        const char* Nome;
        std::function<void(TModalDriver&, TScriptedDialogs&)> Prepara;
    } casos[] = {
        { "cancelled",
            [](TModalDriver& d, TScriptedDialogs&) {
                d.OnNextModal([](QWidget* w) { TModalDriver::Click(w, QStringLiteral("BtnCancelar")); });
            } },
        { "three wrong passwords",
            [](TModalDriver& d, TScriptedDialogs& s) {
                // One warning for each click below, the third included: the attempt that closes
                // the window still says why.
                for (int i = 0; i < 3; ++i)
                    s.Expect(mtWarning, QStringLiteral("Usuário ou senha inválidos. Verifique!!!"));
                // All three clicks happen within one action. The window is expected to close
                // itself on the third, which lets the modal call return.
                d.OnNextModal([](QWidget* w) {
                    auto* login = qobject_cast<TFrmLoginUsuario*>(w);
                    login->EdtUsuario->setText("ADMIN");
                    login->EdtSenha->setText("000");
                    for (int i = 0; i < 3; ++i)
                        login->BtnConfirmar->click();
                });
            } },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        FPassos.clear();
        FTerminos = 0;
        // The previous round's window and modules are dropped, window first, before Inicia builds
        // new ones on the same database.
        FJanela.reset();
        FModulos.reset();
        TScriptedDialogs dialogos;
        TModalDriver driver;
        c.Prepara(driver, dialogos);
        ASSERT_NO_FATAL_FAILURE(Inicia());
        // Login is reported when the window is reached, not when it succeeds, so a failed login
        // leaves exactly the common steps.
        EXPECT_EQ(FPassos, cAteLogin);
        EXPECT_EQ(FTerminos, 1);
        EXPECT_TRUE(Painel(2).isEmpty());
    }
}

TEST_F(Principal, MissingCompanyEndsTheProgramWithoutTheImportOrTheSaleScreen)
{
    Executa("delete from NCM"); // an import would open a dialog no one answers
    TScriptedDialogs dialogos;
    dialogos.Expect(mtWarning, QStringLiteral("Não foi encontrado dados da configuração da empresa!"));
    TModalDriver driver;
    driver.OnNextModal([](QWidget* w) {
        auto* login = qobject_cast<TFrmLoginUsuario*>(w);
        // The list still shows the first company, but its item now carries the id 99. The user and
        // password are right, so the run gets past the login and fails on loading the company.
        login->ComboEmpresa->setItemData(0, 99); // a company that is not there
        Entra("ADMIN", "719")(w);
    });
    ASSERT_NO_FATAL_FAILURE(Inicia());
    EXPECT_EQ(FPassos, cAteLogin);
    EXPECT_EQ(FTerminos, 1);
    EXPECT_TRUE(FJanela->Terminando());
}

TEST_F(Principal, ErrorInTheSequenceIsShownAndTheMainWindowStays)
{
    QFile::remove(FPasta + "/chave_ead.pem"); // the digest declaration cannot be signed
    TScriptedDialogs dialogos;
    // Only the kind of message is fixed, not its text.
    dialogos.ExpectKind(mtError);
    TModalDriver driver; // no login window may open
    ASSERT_NO_FATAL_FAILURE(Inicia());
    // Login is missing from the list: the error ends the sequence before the operator is asked for
    // anything.
    EXPECT_EQ(FPassos,
        (QStringList { "Aguarde", "RetornaIDEmpresaCaixa", "CarregaDadosEmpresa", "RetornaUltimoPedido",
            "GeraMD5PAFECF", "Erro" }));
    // Unlike a failed login, an error does not ask for the program to end; the window stays and
    // the timer does not run the sequence again.
    EXPECT_EQ(FTerminos, 0);
    EXPECT_TRUE(FJanela->isVisible());
    EXPECT_FALSE(FJanela->Timer1->isActive());
    EXPECT_EQ(FJanela->windowTitle(), QStringLiteral("TALVOREN 16 - EMISSOR DE NOTA FISCAL ELETRÔNICA"));
    // The wait window is gone.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w != FJanela.get() && w->isVisible()) << TModalDriver::Describe(w).toStdString();
}

// ---- The login window on its own

class Login : public Principal {
protected:
    void SetUp() override
    {
        // Comes first because the inserts below need the database copy and its path. They in turn
        // run before the modules open.
        Principal::SetUp();
        // Maria's password has letters, to show it is compared exactly.
        Executa("insert into USUARIOS (ID, USUARIO, SENHA, ATIVO, TIPO_USUARIO, NOME_USUAIO, ID_PERFIL) "
                "values (2, 'Maria', 'Þýü', 'T', 1, 'MARIA DA SILVA', 1)");
        // A second company gives the list two entries, so that choosing one can be told from
        // taking the first.
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL) values (2, 'SEGUNDA LOJA')");
        // Inicia is not used here: the start sequence does not run and FJanela stays null, so
        // Painel must not be called in these tests.
        FModulos = std::make_unique<TModulosDados>();
        ASSERT_TRUE(FModulos->Conectado());
        FLogin = std::make_unique<TFrmLoginUsuario>();
    }
    void TearDown() override
    {
        // The login window goes before the modules, which the base class destroys.
        FLogin.reset();
        Principal::TearDown();
    }
    // The window is shown with show(), not exec(), so the click is handled before this returns and
    // sOK and the visibility can be read at once. The caller must have shown the window.
    void Tenta(const QString& usuario, const QString& senha)
    {
        FLogin->EdtUsuario->setText(usuario);
        FLogin->EdtSenha->setText(senha);
        FLogin->BtnConfirmar->click();
    }
    std::unique_ptr<TFrmLoginUsuario> FLogin;
};

TEST_F(Login, LoginInCapitalsPasswordExact)
{
    struct {
        const char* Usuario;
        const char* Senha;
        bool Entra;
    } casos[] = {
        { "maria", "Abc", true },
        { "MARIA", "Abc", true },
        { "Maria", "abc", false },
        { "maria", "ABC", false },
        { "admin", "719", true },
        { "ninguem", "719", false },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.Usuario) + "/" + c.Senha);
        TScriptedDialogs dialogos;
        if (!c.Entra)
            dialogos.Expect(mtWarning, QStringLiteral("Usuário ou senha inválidos. Verifique!!!"));
        FLogin->show();
        Tenta(QString::fromUtf8(c.Usuario), QString::fromUtf8(c.Senha));
        EXPECT_EQ(FLogin->sOK, c.Entra);
        EXPECT_EQ(FLogin->isVisible(), !c.Entra);
        // A refused login leaves the window up. Hiding it makes the next show() a new opening,
        // where the count of attempts starts over, so no row depends on the refusals before it.
        FLogin->hide();
    }
    // Typed text turns to capitals.
    FLogin->show();
    FLogin->EdtUsuario->clear();
    for (QChar ch : QStringLiteral("maria")) {
        // Each letter is sent as a key press with its small form as text, so the capitals can only
        // come from the field. For 'm' the key is Key_A + 12, which is Key_M.
        QKeyEvent tecla(QEvent::KeyPress, Qt::Key_A + (ch.unicode() - 'a'), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(FLogin->EdtUsuario, &tecla);
    }
    EXPECT_EQ(FLogin->EdtUsuario->text(), QStringLiteral("MARIA"));
}

TEST_F(Login, TwoWrongThenRightLogsInAndTheThirdWrongCloses)
{
    TScriptedDialogs dialogos;
    dialogos.Expect(mtWarning, QStringLiteral("Usuário ou senha inválidos. Verifique!!!"));
    dialogos.Expect(mtWarning, QStringLiteral("Usuário ou senha inválidos. Verifique!!!"));
    FLogin->show();
    Tenta("MARIA", "x");
    Tenta("MARIA", "y");
    EXPECT_TRUE(FLogin->isVisible());
    // The third attempt in this opening: two refusals must still leave room for a correct one.
    Tenta("MARIA", "Abc");
    EXPECT_TRUE(FLogin->sOK);
    EXPECT_FALSE(FLogin->isVisible());
    EXPECT_EQ(DmClientes->CdsUsuarios->FieldByName("ID")->AsInteger(), 2); // the user stays current
    EXPECT_EQ(gIDPerfilUsuario, 1);
    EXPECT_EQ(gTipoUsuario, 1);

    for (int i = 0; i < 3; ++i)
        dialogos.Expect(mtWarning, QStringLiteral("Usuário ou senha inválidos. Verifique!!!"));
    FLogin->show(); // shown again: the count starts over
    Tenta("MARIA", "x");
    Tenta("MARIA", "y");
    EXPECT_TRUE(FLogin->isVisible());
    Tenta("MARIA", "z");
    EXPECT_FALSE(FLogin->sOK);
    EXPECT_FALSE(FLogin->isVisible());
}

TEST_F(Login, DeactivatedUserIsRefusedAndItsAttemptsCount)
{
    // Made through a separate connection after the modules are open, so the test passes only if
    // the login sees the row as it now stands.
    Executa("update USUARIOS set ATIVO = 'F' where ID = 2");
    TScriptedDialogs dialogos;
    dialogos.Expect(mtWarning, QStringLiteral("Usuário Desativado. verifique!!!"));
    dialogos.Expect(mtWarning, QStringLiteral("Usuário Desativado. verifique!!!"));
    dialogos.Expect(mtWarning, QStringLiteral("Usuário ou senha inválidos. Verifique!!!"));
    FLogin->show();
    // The password is right; the refusal comes from ATIVO alone. The two refusals bring the count
    // to 2, and the wrong password for ADMIN makes it 3, which closes the window.
    Tenta("MARIA", "Abc");
    Tenta("MARIA", "Abc");
    EXPECT_TRUE(FLogin->isVisible()); // a deactivated user never closes the window
    EXPECT_FALSE(FLogin->sOK);
    Tenta("ADMIN", "errada");
    EXPECT_FALSE(FLogin->isVisible()); // the count was already at 3
    EXPECT_FALSE(FLogin->sOK);
}

TEST_F(Login, CompanyChosenOrTheFirstWhenTheListIsHidden)
{
    TScriptedDialogs dialogos;
    FLogin->show();
    ASSERT_EQ(FLogin->ComboEmpresa->count(), 2);
    EXPECT_TRUE(FLogin->ComboEmpresa->isVisible());
    EXPECT_EQ(FLogin->ComboEmpresa->currentText(), QStringLiteral("TIVENCO COMERCIO DEMONSTRACAO LTDA"));
    FLogin->ComboEmpresa->setCurrentIndex(FLogin->ComboEmpresa->findText(QStringLiteral("SEGUNDA LOJA")));
    Tenta("ADMIN", "719");
    ASSERT_TRUE(FLogin->sOK);
    EXPECT_EQ(gIDEmpresa, 2);

    FLogin = std::make_unique<TFrmLoginUsuario>();
    // Set before show(), since the window is expected to appear already without the list and at
    // its smaller height.
    FLogin->sSelEmpresa = false;
    FLogin->show();
    EXPECT_FALSE(FLogin->ComboEmpresa->isVisible());
    EXPECT_EQ(FLogin->height(), 314);
    Tenta("ADMIN", "719");
    ASSERT_TRUE(FLogin->sOK);
    // The login above left 2 in this global, so 1 shows that the second window chose the first
    // company itself.
    EXPECT_EQ(gIDEmpresa, 1);
}

// ---- The program as a process

const int cPrazo = 60000;

// Runs the real executable as a separate process, following it through the window names it writes
// to its error output.
TEST(Programa, ReachesTheLoginWindowAndEndsCleanlyOnSigterm)
{
    TProgramaTeste programa;
    auto p = programa.Inicia();
    QByteArray erros;
    ASSERT_TRUE(TProgramaTeste::EsperaJanela(*p, "FrmLoginUsuario", cPrazo, erros)) << erros.toStdString();
    EXPECT_TRUE(erros.contains("tivenco: janela FrmSplash")) << erros.toStdString();
    EXPECT_TRUE(erros.contains("tivenco: janela FrmPrincipalNFCe")) << erros.toStdString();
    // False here means that the 300 ms passed without the process ending.
    EXPECT_FALSE(p->waitForFinished(300)); // it stays up, waiting for the operator
    p->terminate();
    ASSERT_TRUE(p->waitForFinished(cPrazo));
    // On Unix terminate() sends SIGTERM. A process killed by it would be reported as CrashExit, so
    // this shows that the program caught the signal and left through its ordinary end.
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(programa.Pasta() + "/ArqMD5.txt"));
}

// Started where the environment names no locale (LANG=C, nothing else): the program's own start
// names the Brazilian one before the toolkit reads it, so that the toolkit's windows (file dialog,
// calendar) speak as the program does; a locale the environment names stays.
TEST(Programa, StartedWithTheCLocaleSpeaksBrazilianPortuguese)
{
    const char* const variaveis[] = { "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LC_TIME", "LANGUAGE", "LANG" };
    QList<QByteArray> antes;
    // Kept apart from the values because qgetenv gives an empty array both for an unset variable
    // and for an empty one, and the two must be restored differently.
    QList<bool> havia;
    for (const char* v : variaveis) {
        havia << qEnvironmentVariableIsSet(v);
        antes << qgetenv(v);
    }
    // A guard rather than code at the end: a failed ASSERT returns from the test at once, and the
    // changed locale would reach the tests that follow.
    const auto restaura = qScopeGuard([&] {
        for (int i = 0; i < int(std::size(variaveis)); ++i)
            if (havia[i])
                qputenv(variaveis[i], antes[i]);
            else
                qunsetenv(variaveis[i]);
    });
    for (const auto& [lang, esperado] :
        { std::pair { "C", "pt_BR" }, std::pair { "C.UTF-8", "pt_BR" }, std::pair { "en_US.UTF-8", "en_US" } }) {
        SCOPED_TRACE(lang);
        // LC_ALL and the other LC_ variables take precedence over LANG, and LANGUAGE can override
        // it for messages, so all are cleared before LANG alone is set.
        for (const char* v : variaveis)
            qunsetenv(v);
        qputenv("LANG", lang);
        TProgramaTeste programa;
        auto p = programa.Inicia();
        QByteArray erros;
        ASSERT_TRUE(TProgramaTeste::EsperaJanela(*p, "FrmLoginUsuario", cPrazo, erros)) << erros.toStdString();
        // The line end is part of the match, so the name must be exactly pt_BR or en_US, with no
        // suffix such as .UTF-8 after it.
        EXPECT_TRUE(erros.contains(QByteArray("tivenco: idioma ") + esperado + "\n")) << erros.toStdString();
        p->terminate();
        ASSERT_TRUE(p->waitForFinished(cPrazo));
    }
}

TEST(Programa, SecondCopyIsRefusedWhileTheFirstRunsAndAKilledCopyBlocksNothing)
{
    TProgramaTeste programa;
    auto primeiro = programa.Inicia();
    QByteArray erros;
    ASSERT_TRUE(TProgramaTeste::EsperaJanela(*primeiro, "FrmLoginUsuario", cPrazo, erros)) << erros.toStdString();

    // Started from the same TProgramaTeste as the first copy, while that one is still waiting at
    // its login.
    auto segundo = programa.Inicia();
    ASSERT_TRUE(segundo->waitForFinished(cPrazo));
    EXPECT_EQ(segundo->exitCode(), 1);
    const QByteArray erroSegundo = segundo->readAllStandardError();
    EXPECT_TRUE(erroSegundo.contains("Aplicativo ja esta em uso. Verifique!")) << erroSegundo.toStdString();
    EXPECT_FALSE(erroSegundo.contains("tivenco: janela")) << "the second copy opened a window";
    EXPECT_EQ(primeiro->state(), QProcess::Running);

    ::kill(pid_t(primeiro->processId()), SIGKILL);
    // SIGKILL cannot be caught, so the first copy had no chance to clean up. Whatever marks the
    // program as in use must not block a start once its owner is dead.
    ASSERT_TRUE(primeiro->waitForFinished(cPrazo));

    auto terceiro = programa.Inicia();
    // Still holds the first copy's output, including its login window; cleared so that the third
    // copy is judged by its own.
    erros.clear();
    EXPECT_TRUE(TProgramaTeste::EsperaJanela(*terceiro, "FrmLoginUsuario", cPrazo, erros)) << erros.toStdString();
    terceiro->terminate();
    ASSERT_TRUE(terceiro->waitForFinished(cPrazo));
    EXPECT_EQ(terceiro->exitCode(), 0);
}

// Card payment is set up by default only when both conditions hold: the database is marked as a
// demo and the manager's link is in tef/. The other two rows each take one of them away.
TEST_F(Principal, DemoTerminalTakesCardsThroughTheSimulatedManagerRunLinks)
{
    const struct {
        bool demo;
        bool link;
        bool tef;
    } casos[] = { { true, true, true }, { true, false, false }, { false, true, false } };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << "demo " << c.demo << " link " << c.link);
        // The defaults are chosen when this file is missing. Left from the round before, it would
        // be read back and hide the effect of the new row.
        QFile::remove(FPasta + "/ArqVerifica.ini");
        QDir(FPasta + "/tef").removeRecursively();
        if (c.link) {
            ASSERT_TRUE(QDir(FPasta).mkpath("tef"));
            ASSERT_TRUE(QFile::link(QStringLiteral("/bin/true"), FPasta + "/tef/Tef_dial.exe"));
        }
        Executa(c.demo ? "update VERSAO_BANCO set DEMO = 'S'" : "update VERSAO_BANCO set DEMO = 'N'");
        FModulos = std::make_unique<TModulosDados>();
        ASSERT_TRUE(FModulos->Conectado());
        // The terminal file is written at the first start and read back.
        FJanela = std::make_unique<TFrmPrincipalNFCe>();
        // The sequence is not run: creating the window is enough for the terminal's settings to be
        // written and loaded.
        TFuncoesPAF* paf = DmPelgrum->PAFECF;
        EXPECT_EQ(paf->gTEF, c.tef);
        EXPECT_EQ(paf->gCartoes, c.tef ? 2 : 0);
        EXPECT_EQ(paf->sTipoTef, 0);
        if (c.tef) {
            EXPECT_EQ(paf->gPathTEF, QStringLiteral("tef/"));
        }
        EXPECT_EQ(paf->gCaixa, QStringLiteral("001"));
        FJanela.reset();
        FModulos.reset();
    }
}

// The card transactions a stopped sale left with the TEF manager, settled by the start sequence
// itself before the login.
class PrincipalTEF : public Principal {
protected:
    void SetUp() override
    {
        // Shortens the program's waits to a hundredth, since the exchange with the manager
        // includes pauses. The scale is global, so TearDown sets it back to 1.
        ScaleSleeps(0.01);
        Principal::SetUp();
        // Written before the start, so the program reads these settings instead of making its
        // defaults, and looks for the manager in the simulator's folder.
        QFile ini(FPasta + "/ArqVerifica.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n[TEF]\r\nTEF=1\r\nNumCartoes=2\r\nTIPOTEF=0\r\nVIAS="
            "0\r\nPathTEFDial="
            + FGer.Pasta().toUtf8() + "\r\n");
        ini.close();
        FGer.Inicia();
    }
    void TearDown() override
    {
        Principal::TearDown();
        ScaleSleeps(1);
    }
    // This terminal's last order, 4,00 and 4,49 on two linked cards, as the closing left it.
    void Pedido(const char* confirmada, const char* cartao1, const char* cartao2, bool copias)
    {
        Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, CAIXA, CONFIRMADA, VALOR_TOTAL) values (9001, 1, "
                               "'001', '%1', 8.49)")
                    .arg(QLatin1String(confirmada))
                    .toUtf8()
                    .constData());
        // The amounts are in cents, as the manager's files carry them. "449" goes into the file as
        // it is and into the VALOR column as 449 / 100.0 = 4.49; with the other card's 4.00 it
        // makes the order's 8.49.
        const struct {
            int n;
            const char* rede;
            const char* nsu;
            const char* valor;
            const char* confirmado;
        } cartoes[] = { { 1, "VISA", "000001", "400", cartao1 }, { 2, "MASTER", "000002", "449", cartao2 } };
        for (const auto& c : cartoes) {
            Executa(
                QStringLiteral("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, VALOR, TROCO, DESCONTO, "
                               "TIPO_DOCUMENTO, CONFIRMADO, VINCULAR, TIPO_TEF, NOME_REDE, NSU_DOC) values (%1, 9001, "
                               "1, %2, 0, 0, 2, '%3', 'S', 'CREDITO', '%4', '%5')")
                    .arg(9000 + c.n)
                    .arg(QString::fromLatin1(c.valor).toInt() / 100.0)
                    .arg(QLatin1String(c.confirmado), QLatin1String(c.rede), QLatin1String(c.nsu))
                    .toUtf8()
                    .constData());
            // Skips only the kept copies. The payment rows above are still written, and the
            // manager's own record after the loop is set in either case.
            if (!copias)
                continue;
            // Kept by an older run that named no owner: the last order's.
            QFile f(FPasta + QStringLiteral("/INTPOS%1.001").arg(c.n));
            // One file per card, numbered by its position: INTPOS1.001 and INTPOS2.001.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("000-000 = CRT\r\n001-000 = 101010\r\n002-000 = 000000\r\n003-000 = ") + c.valor
                + "\r\n009-000 = 0\r\n010-000 = " + c.rede + "\r\n011-000 = 10\r\n012-000 = " + c.nsu
                + "\r\n027-000 = FIN" + c.nsu + "\r\n028-000 = 0\r\n030-000 = APROVADA\r\n");
        }
        FGer.Transacoes("000001;VISA;C;400\n000002;MASTER;P;449\n", 2);
    }
    // Starts the program to the sale screen's gate (no register open).
    void IniciaAteOCaixa(TScriptedDialogs& dialogos)
    {
        // Queued after whatever the test has already expected, because messages about the cards
        // come before the login and this one after it.
        dialogos.Expect(mtWarning, QStringLiteral("Não há caixa aberto para realização do procedimento!"));
        TModalDriver driver;
        driver.OnNextModal(QStringLiteral("FrmLoginUsuario"), Entra("ADMIN", "719"));
        ASSERT_NO_FATAL_FAILURE(Inicia());
        EXPECT_EQ(dialogos.Pending(), 0);
        EXPECT_EQ(FPassos, cAteLogin + QStringList({ "btVendasClick" }));
    }

    tefteste::Gerenciador FGer;
};

TEST_F(PrincipalTEF, PedidoNaoEmitidoDesfazOPendenteECancelaOConfirmado)
{
    // The order was never confirmed, card 1 was and card 2 was not, so the two need different
    // treatment: undoing for the pending card, cancelling for the confirmed one.
    Pedido("N", "S", "N", true);
    FGer.Roteiro("CNC linhas=0;mensagem=CANCELADA\n");
    TScriptedDialogs dialogos;
    // Before the login: the pending card undone, the confirmed one cancelled.
    dialogos
        .Expect(mtWarning, QString::fromUtf8("Cancelada a Transação\r\rRede:   MASTER\rNSU:    000002\rValor:  4,49"))
        .Expect(mtInformation, QStringLiteral("CANCELADA"));
    ASSERT_NO_FATAL_FAILURE(IniciaAteOCaixa(dialogos));
    // ATV precedes each request. NCN undoes the pending card, CNC cancels the confirmed one, and
    // the last CNF confirms the cancellation, which is a transaction of its own.
    EXPECT_EQ(FGer.Operacoes(), "ATV NCN ATV CNC ATV CNF");
    // 000001 goes from C to X and 000002 from P to D, while 000003 is the new entry made by the
    // cancellation, for the same 400 as the card it cancels.
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;X;400\n000002;MASTER;D;449\n000003;VISA;C;400\n");
    // Both copies must be gone once settled, or the next start would find the same transactions
    // waiting.
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS2.001"));
}

TEST_F(PrincipalTEF, VendaCompletaNaoEnviaNada)
{
    // Order and both cards confirmed, with no copy kept: nothing is left to settle, so the manager
    // must not receive even an ATV.
    Pedido("S", "S", "S", false);
    TScriptedDialogs dialogos;
    ASSERT_NO_FATAL_FAILURE(IniciaAteOCaixa(dialogos));
    EXPECT_EQ(FGer.Pedidos(), 0);
    EXPECT_EQ(FGer.Log(), "");
}

} // namespace
