// The connection module: config.ini created on the first start, its keys read with their defaults,
// the main connection published as gConexao, a failed start reported (a database missing or in
// use in plain words, an unforeseen failure with "Erro: ") and the program's end requested; a
// database of another schema version refused untouched; the back-office connection on request.
#include "core/uDmConexao.h"
#include "core/uLibrary.h"
#include "platform/db/SQLStatement.h"
#include "platform/db/Schema.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/GTestUi.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/DonoDoBancoTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Gives each test a program folder of its own and replaces the program's end by a counter, so a
// failed start can be watched without ending the test program. A test writes its database and
// config.ini first and then creates TDmConexao, whose constructor does the whole start.
class DmConexao : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, so the number grows over the tests of one run and no two share a folder: prog1,
        // prog2 and so on.
        static int n = 0;
        FPasta = QStringLiteral("%1/prog%2").arg(TestTempFolder()).arg(++n);
        ASSERT_TRUE(QDir().mkpath(FPasta + "/Dados"));
        SetProgramFolder(FPasta);
        // The hook is a static member and outlives the fixture. The lambda put there holds this,
        // so the former hook must come back before the fixture is destroyed.
        FHookAnterior = TDmConexao::OnTerminaAplicacao;
        TDmConexao::OnTerminaAplicacao = [this] { ++FTerminos; };
    }
    void TearDown() override
    {
        TDmConexao::OnTerminaAplicacao = FHookAnterior;
        SetProgramFolder(QString());
        // Checked after the test body, when its modules are destroyed: a destroyed module must not
        // leave gConexao pointing at its connection.
        EXPECT_EQ(gConexao, nullptr);
    }
    // A database of the program's schema in the program's Dados folder.
    QString CriaBanco(const QString& nome) const
    {
        // The database is made under a numbered name, conexao1.fdb and so on, and then moved to
        // the name the test wants, so one test can make several.
        static int n = 0;
        const QString feito = NewTestDatabase(QStringLiteral("conexao%1.fdb").arg(++n));
        const QString destino = FPasta + "/Dados/" + nome;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a QString.
        EXPECT_TRUE(QFile::rename(feito, destino)) << qPrintable(destino);
        return destino;
    }
    // Replaces the whole file. A failed ASSERT here leaves this helper but not the test that
    // called it.
    void EscreveConfig(const QByteArray& texto) const
    {
        QFile f(FPasta + "/config.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
    }

    QString FPasta;
    int FTerminos = 0;
    std::function<void()> FHookAnterior;
};

TEST_F(DmConexao, FirstStartWritesConfigIniAndConnectsToTheDefaultDatabase)
{
    // No config.ini is written, so the database must lie where the default path points.
    CriaBanco("DADOS.GDB");
    TScriptedDialogs dialogs;
    {
        // The inner block destroys the module before the file is read back below, so the checks
        // see what a finished run leaves.
        TDmConexao dm;
        EXPECT_TRUE(dm.ConexaoDBX.Connected());
        EXPECT_EQ(gConexao, &dm.ConexaoDBX);
        EXPECT_EQ(dm.ConexaoDBX.Params.Database, FPasta + "/Dados/DADOS.GDB");
        EXPECT_EQ(dm.ConexaoDBX.Params.User_Name, QStringLiteral("SYSDBA"));
        EXPECT_FALSE(dm.ConexaoVORMAK.Connected());
        EXPECT_EQ(FTerminos, 0);
    }
    EXPECT_TRUE(dialogs.Records().isEmpty());
    TIniFile ini(FPasta + "/config.ini");
    EXPECT_EQ(ini.ReadSections(), QStringList({ "DADOS" }));
    EXPECT_EQ(ini.ReadSection("DADOS"), QStringList({ "PATH", "PATHV15", "USUARIO", "SENHA" }));
    EXPECT_EQ(ini.ReadString("DADOS", "PATH", ""), FPasta + "/Dados/DADOS.GDB");
    // The back-office path is written too, although BASE.GDB does not exist here and its
    // connection stays closed.
    EXPECT_EQ(ini.ReadString("DADOS", "PATHV15", ""), FPasta + "/Dados/BASE.GDB");
    EXPECT_EQ(ini.ReadString("DADOS", "USUARIO", ""), QStringLiteral("SYSDBA"));
    EXPECT_EQ(ini.ReadString("DADOS", "SENHA", "").isEmpty(), false); // the default password, not printed
    // It holds the password: readable by its owner only.
    struct stat st = {};
    // The Qt file classes are passed over for the system's own stat, which gives the mode bits as
    // they are on disk.
    ASSERT_EQ(::stat(QFile::encodeName(FPasta + "/config.ini").constData(), &st), 0);
    // The mask 0777 drops the file-type bits and keeps the permissions; 0600 is read and write for
    // the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DmConexao, MissingDatabaseIsToldWithHowToCreateItAndRequestsTheEnd)
{
    const QString banco = FPasta + "/Dados/DADOS.GDB";
    TScriptedDialogs dialogs;
    // The expectation must stand before the module is created, since the message comes from within
    // the constructor.
    dialogs.ExpectContaining(mtError, "O banco de dados \"" + banco + "\" não existe.\r\n");
    {
        TDmConexao dm;
        EXPECT_FALSE(dm.ConexaoDBX.Connected());
        EXPECT_EQ(gConexao, nullptr);
    }
    EXPECT_EQ(dialogs.Pending(), 0);
    // ASSERT, because first() below needs a list that is not empty.
    ASSERT_EQ(dialogs.Records().size(), 1);
    const QString texto = dialogs.Records().first().Text;
    EXPECT_TRUE(texto.contains("crie-o com o programa tivenco-initdb (\"tivenco-initdb " + banco
        + "\" cria um banco "
          "vazio; com --demo, o de demonstração, que o ./run cria sozinho)"))
        << qPrintable(texto);
    // A shop whose file vanished reads that its last backup can be put back, and where it is told how.
    EXPECT_TRUE(texto.contains(QString::fromUtf8("Se ele existia e sumiu, restaure nesse caminho a última cópia de "
                                                 "segurança dele (o README do programa diz como, em \"Restoring a "
                                                 "backup\").")))
        << qPrintable(texto);
    // The engine's own wording must not reach the user along with the plain one.
    EXPECT_FALSE(texto.contains("I/O error")) << qPrintable(texto);
    EXPECT_FALSE(QFileInfo::exists(banco));
    // Hidden entries are listed as well, so a half-made database or any other file left by the
    // failed attempt would show.
    EXPECT_EQ(QDir(FPasta + "/Dados").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(FTerminos, 1);
    EXPECT_TRUE(QFile::exists(FPasta + "/config.ini")); // written before the attempt
}

// What a refusal must leave as it was: the tables and columns, and the rows of the version table
// and of a table of the shop.
QStringList Retrato(const QString& banco)
{
    // The connection is local to the call, so the picture taken before the start does not hold the
    // database through a connection of its own while the module tries to open it.
    TSQLConnection conn;
    conn.Params.Database = banco;
    conn.Open();
    TSQLStatement st(&conn);
    QStringList r;
    // Runs one query and adds one string for each row, its columns joined by a bar: the company
    // inserted below becomes "1|Loja".
    auto ler = [&](const QString& sql) {
        st.Execute(sql);
        while (st.Next()) {
            QStringList linha;
            for (int i = 0; i < st.ColumnCount(); ++i)
                linha << st.Value(i).toString();
            r << linha.join('|');
        }
    };
    // The system table lists each column with its table, domain and position. Sorting by the first
    // two makes the order repeatable, so two pictures can be compared as plain lists; TRIM takes
    // off the padding of the names.
    ler("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$FIELD_NAME), TRIM(RDB$FIELD_SOURCE), RDB$FIELD_POSITION "
        "FROM RDB$RELATION_FIELDS ORDER BY 1, 2");
    ler("SELECT COUNT(*) FROM RDB$RELATIONS");
    ler("SELECT VERSAO, DEMO FROM VERSAO_BANCO");
    ler("SELECT ID, RAZAO_SOCIAL FROM EMPRESA");
    return r;
}

TEST_F(DmConexao, AnotherSchemaVersionIsRefusedWithOneMessageAndLeftUntouched)
{
    // One version below the program's and one just above it: neither an older nor a newer database
    // may be opened.
    for (int versao : { 0, kSchemaVersion + 1 }) {
        SCOPED_TRACE(versao);
        // The second round needs the name free, as QFile::rename does not overwrite an existing
        // file.
        QFile::remove(FPasta + "/Dados/DADOS.GDB");
        const QString banco = CriaBanco("DADOS.GDB");
        {
            // The block ends this connection before the picture is taken and the module starts.
            TSQLConnection conn;
            conn.Params.Database = banco;
            conn.Open();
            TSQLStatement st(&conn);
            st.Execute(QStringLiteral("UPDATE VERSAO_BANCO SET VERSAO = %1").arg(versao));
            // A row of the shop's own data, so that the comparison covers more than the structure
            // and the version number.
            st.Execute("INSERT INTO EMPRESA (ID, RAZAO_SOCIAL) VALUES (1, 'Loja')");
        }
        const QStringList antes = Retrato(banco);
        TScriptedDialogs dialogs;
        dialogs.Expect(mtError,
            QStringLiteral("Banco de dados na versão %1; este programa requer a versão %2.")
                .arg(versao)
                .arg(kSchemaVersion));
        // The counter belongs to the fixture and not to the round; without this the second round
        // would count 2.
        FTerminos = 0;
        {
            TDmConexao dm;
            EXPECT_FALSE(dm.ConexaoDBX.Connected());
            EXPECT_EQ(gConexao, nullptr);
        }
        EXPECT_EQ(dialogs.Pending(), 0);
        EXPECT_EQ(dialogs.Records().size(), 1);
        EXPECT_EQ(FTerminos, 1);
        // Compared after the module is gone, so a change made while closing would be seen as well.
        EXPECT_EQ(Retrato(banco), antes);
    }
}

TEST_F(DmConexao, AnIncompleteConfigIniIsNotCompleted)
{
    CriaBanco("OUTRO.GDB");
    // Only PATH is given, and it names a database other than the default, so a connection proves
    // that the file was read.
    const QByteArray texto = "[DADOS]\r\nPATH=" + (FPasta + "/Dados/OUTRO.GDB").toUtf8() + "\r\n";
    EscreveConfig(texto);
    TScriptedDialogs dialogs;
    {
        TDmConexao dm;
        EXPECT_TRUE(dm.ConexaoDBX.Connected());
        EXPECT_EQ(dm.sPathV15, FPasta + "/Dados/BASE.GDB"); // defaults in memory only
        EXPECT_EQ(dm.sUser, QStringLiteral("SYSDBA"));
    }
    QFile f(FPasta + "/config.ini");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte by byte: the missing keys were not added, nor was the text written again in
    // another form.
    EXPECT_EQ(f.readAll(), texto);
}

// A configuration that is not text at all stops the start naming the file, nothing opened and
// the file kept; one that reads but names no usable database says why.
TEST_F(DmConexao, AConfigIniThatIsNotTextStopsTheStartNamingTheFile)
{
    CriaBanco("DADOS.GDB"); // the default a silent fallback would sell into
    // 37 is odd, so the first 256 steps give each byte value once (11, 48, 85 and so on) and the
    // next 256 repeat them. The content thus holds NUL, control and high bytes in a fixed order,
    // the same in each run.
    QByteArray lixo;
    for (int i = 0; i < 512; ++i)
        lixo += char((i * 37 + 11) % 256);
    // The explicit length keeps the NULs, at the first of which the array would otherwise end. It
    // counts 19 written characters and the literal's own closing NUL.
    for (const QByteArray& conteudo : { lixo, QByteArray("[DADOS]\r\nPATH=\0\0\0\r\n", 20) }) {
        // Shown as hex, because the bytes themselves cannot be printed in a failure message.
        SCOPED_TRACE(conteudo.left(16).toHex().constData());
        EscreveConfig(conteudo);
        FTerminos = 0;
        TScriptedDialogs dialogs;
        dialogs.ExpectContaining(mtError, "config.ini");
        {
            TDmConexao dm;
            EXPECT_FALSE(dm.ConexaoDBX.Connected());
            EXPECT_EQ(gConexao, nullptr);
        }
        EXPECT_EQ(dialogs.Pending(), 0);
        ASSERT_EQ(dialogs.Records().size(), 1);
        // The message must give the full path, not just the file name expected above.
        EXPECT_TRUE(dialogs.Records().first().Text.contains(FPasta + "/config.ini"));
        EXPECT_EQ(FTerminos, 1);
        QFile f(FPasta + "/config.ini");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file is the user's to repair, so it must not be replaced by one with defaults.
        EXPECT_EQ(f.readAll(), conteudo);
    }
}

TEST_F(DmConexao, AConfigIniNamingNoDatabaseStopsTheStartWithItsReason)
{
    QFile texto(FPasta + "/Dados/leiame.txt");
    ASSERT_TRUE(texto.open(QIODevice::WriteOnly));
    texto.write("not a database\n");
    texto.close();
    // Each row pairs a content with the kind of dialog and a piece of its text. The second path is
    // 200 * 1024 = 204800 characters, far beyond what a file system takes as a name, and ends in
    // the general "Erro: " warning instead of an explained error.
    const struct {
        QByteArray conteudo;
        TMsgDlgType tipo;
        const char* trecho;
    } casos[] = {
        // A file the engine opens but cannot read as a database is told in plain words.
        { "[DADOS]\r\nPATH=" + texto.fileName().toUtf8() + "\r\n", mtError,
            "não pôde ser lido: o arquivo está incompleto (cortado), danificado ou não é um banco de dados." },
        { "[DADOS]\r\nPATH=" + QByteArray(200 * 1024, 'x') + "\r\n", mtWarning, "Erro: " },
    };
    for (const auto& [conteudo, tipo, trecho] : casos) {
        // Cut to 60 bytes, or the long path would flood the failure message.
        SCOPED_TRACE(conteudo.left(60).constData());
        EscreveConfig(conteudo);
        FTerminos = 0;
        TScriptedDialogs dialogs;
        dialogs.ExpectContaining(tipo, QString::fromUtf8(trecho));
        {
            TDmConexao dm;
            EXPECT_FALSE(dm.ConexaoDBX.Connected());
        }
        EXPECT_EQ(dialogs.Pending(), 0);
        EXPECT_EQ(FTerminos, 1);
        QFile f(FPasta + "/config.ini");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), conteudo);
    }
    // The text file named as the database is read again: the attempt to open it must not have
    // written to it.
    QFile depois(texto.fileName());
    ASSERT_TRUE(depois.open(QIODevice::ReadOnly));
    EXPECT_EQ(depois.readAll(), "not a database\n");
}

// Another program holding the database is told as such, never as a file to restore; once it is
// closed the program opens the same file.
TEST_F(DmConexao, ADatabaseAnotherProgramHoldsIsToldInUseNotDamaged)
{
    const QString banco = CriaBanco("DADOS.GDB");
    // The other program gets a folder of its own for its locks.
    const QString travas = FPasta + "/travas-do-outro";
    ASSERT_TRUE(QDir().mkpath(travas));
    {
        TDonoDoBanco outro(banco, travas);
        // Without this check a holder that failed to attach would let the module connect, and the
        // failure would seem to be the module's.
        ASSERT_TRUE(outro.Anexado()) << outro.Saida().toStdString();
        TScriptedDialogs dialogs;
        dialogs.ExpectContaining(mtError,
            "O banco de dados \"" + banco
                + "\" está em uso por outro programa: feche-o antes e tente de novo.\r\nO banco de dados local "
                  "atende um programa de cada vez");
        {
            TDmConexao dm;
            EXPECT_FALSE(dm.ConexaoDBX.Connected());
            EXPECT_EQ(gConexao, nullptr);
        }
        EXPECT_EQ(dialogs.Pending(), 0);
        ASSERT_EQ(dialogs.Records().size(), 1);
        EXPECT_FALSE(dialogs.Records().first().Text.contains("Restaure")) << qPrintable(dialogs.Records().first().Text);
        EXPECT_EQ(FTerminos, 1);
    }
    // The holder ended with the block above, so the same file must now open, with no dialog
    // expected.
    TScriptedDialogs dialogs;
    {
        TDmConexao dm;
        EXPECT_TRUE(dm.ConexaoDBX.Connected());
    }
    EXPECT_TRUE(dialogs.Records().isEmpty());
}

TEST_F(DmConexao, BackOfficeConnectionOnRequest)
{
    CriaBanco("DADOS.GDB");
    CriaBanco("BASE.GDB");
    // Declared before the module, so it is destroyed after it and still takes any dialog raised
    // while the module closes.
    TScriptedDialogs dialogs;
    TDmConexao dm;
    EXPECT_TRUE(dm.ConectaBancoVORMAK());
    EXPECT_TRUE(dm.ConectaBancoVORMAK()); // a second call reconnects
    EXPECT_TRUE(dm.ConexaoVORMAK.Connected());
    EXPECT_EQ(dm.ConexaoVORMAK.Params.Database, FPasta + "/Dados/BASE.GDB");

    // The path is taken from the member at the call, so changing it is enough to send the next
    // connection elsewhere.
    dm.sPathV15 = FPasta + "/Dados/NAOEXISTE.GDB";
    dialogs.ExpectContaining(mtCustom, "NAOEXISTE.GDB");
    EXPECT_FALSE(dm.ConectaBancoVORMAK());
    EXPECT_EQ(dialogs.Pending(), 0);
    // The connection made earlier with the good path is not kept after the failed attempt.
    EXPECT_FALSE(dm.ConexaoVORMAK.Connected());
    EXPECT_TRUE(dm.ConexaoDBX.Connected()); // the main connection is not affected
    EXPECT_EQ(gConexao, &dm.ConexaoDBX);
}

TEST_F(DmConexao, WrongPasswordOnTheServerShowsTheServersMessageAndRequestsTheEnd)
{
    QString why;
    // A machine without a server skips the test instead of failing it.
    if (!EnsureTestServer(&why))
        GTEST_SKIP() << "no test server: " << qPrintable(why);
    const QString banco = NewServerDatabase(QStringLiteral("CONEXAO.FDB"));
    // Writes a config.ini that differs between the two starts in the password alone, so the
    // outcome can depend on nothing else in it.
    auto config = [&](const QString& senha) {
        EscreveConfig("[DADOS]\r\nPATH=" + banco.toUtf8() + "\r\nUSUARIO=" + TestServerUser().toUtf8()
            + "\r\nSENHA=" + senha.toUtf8() + "\r\n");
    };
    // One letter added makes the password wrong whatever the real one is.
    config(TestServerPassword() + "x");
    TScriptedDialogs dialogs;
    // The server's text is passed on behind "Erro: ", as a warning and not as one of the explained
    // errors.
    dialogs.ExpectContaining(mtWarning, "Erro: Your user name and password are not defined");
    {
        TDmConexao dm;
        EXPECT_FALSE(dm.ConexaoDBX.Connected());
    }
    EXPECT_EQ(dialogs.Pending(), 0);
    EXPECT_EQ(FTerminos, 1);

    // The right password connects through the same fixed parameters.
    config(TestServerPassword());
    // Drops the record of the first start, so the empty list below speaks for the second one.
    dialogs.Clear();
    {
        TDmConexao dm;
        EXPECT_TRUE(dm.ConexaoDBX.Connected());
        EXPECT_EQ(gConexao, &dm.ConexaoDBX);
    }
    EXPECT_TRUE(dialogs.Records().isEmpty());
    // Still the 1 of the failed start: the good one requested no end.
    EXPECT_EQ(FTerminos, 1);
}

} // namespace
