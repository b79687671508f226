// tivenco-initdb PATH [--demo [--replace-old-demo]] [--user NAME] [--password PASSWORD]
// Creates a Tivenco database at PATH (a file for the embedded engine, or host:path for a server)
// from db/schema/*.sql and, with --demo, loads db/demo.sql, marks the database as the demo,
// signs the demo's rows as the program's own saves sign them, activates the demo's simulated SAT
// device with the demo company as the emitter it signs for and, when the program's folder has
// none, writes a throw-away EAD key there.
// A local database is built under a name of its own in its folder and moved to PATH only when
// whole, so a kill at any moment leaves what was there before; the engine keeps its lock files in
// the database's own lock folder, and a first contact that a dead process's lock stops is told, not
// waited for.

#include "app/uDemonstracao.h"
#include "core/uDmConexao.h"
#include "core/uDmFsc.h"
#include "platform/comp/FscEAD.h"
#include "platform/db/EngineLock.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLStatement.h"
#include "platform/db/Schema.h"
#include "platform/sys/Format.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int Usage()
{
    std::fprintf(stderr,
        "usage: tivenco-initdb PATH [--demo [--replace-old-demo]] [--user NAME] [--password PASSWORD]\n"
        "  PATH      database file, or host:/path, host/port:/path for a server\n"
        "  --demo    load the demo shop after the schema\n"
        "  --replace-old-demo  when PATH is a demo database of an older schema, create it again;\n"
        "            any other existing database is left as it is\n"
        "  user and password default to $ISC_USER (else SYSDBA) and $ISC_PASSWORD;\n"
        "  the embedded engine does not check them.\n"
        "  The scripts come from $TIVENCO_DB_DIR, else db/ next to this program,\n"
        "  else the source tree it was built from.\n");
    return 2;
}

// Which program the engine's first contact waits for.
void Aguardando(const QString& texto)
{
    std::fprintf(stderr, "tivenco-initdb: %s\n", texto.toUtf8().constData());
    std::fflush(stderr);
}

// The demo's signatures, device and key; a failure here leaves the database made and is only
// reported.
void PreparaDemonstracao(const QString& path, const QString& user, const QString& password)
{
    try {
        const QString chave = TDmFsc::ArquivoChaveEAD();
        if (!QFileInfo::exists(chave)) {
            TFscEAD::GeraChavePrivada(chave);
            std::printf("tivenco-initdb: throw-away EAD key written to %s\n", qPrintable(chave));
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "tivenco-initdb: warning: %s\n", qPrintable(e.Message()));
    }
    try {
        TSQLConnection conexao;
        conexao.Params.Database = path;
        conexao.Params.User_Name = user;
        conexao.Params.Password = password;
        conexao.Open();
        try {
            GravaVersaoDemonstracao(conexao);
            std::printf("tivenco-initdb: %d rows of the signed tables signed\n", AssinaRegistrosDemonstracao(conexao));
        } catch (const Exception& e) {
            std::fprintf(stderr, "tivenco-initdb: warning: demo rows not signed: %s\n", qPrintable(e.Message()));
        }
        std::printf("tivenco-initdb: %s\n", qPrintable(AtivaSATDemonstracao(conexao)));
    } catch (const Exception& e) {
        std::fprintf(stderr, "tivenco-initdb: warning: demo SAT not activated: %s\n", qPrintable(e.Message()));
    }
}

// With --replace-old-demo and an existing database: true when it is to be created again (the old
// file stays at its name until the new one replaces it); false when it stays.
bool OldDemoToReplace(const QString& path, const QString& user, const QString& password)
{
    TSchemaVersion v;
    {
        TSQLConnection conn;
        conn.Params.Database = path;
        conn.Params.User_Name = user;
        conn.Params.Password = password;
        bool aberto = false;
        try {
            RunEngineContact(
                path, [&] { conn.Open(); }, Aguardando);
            aberto = true;
            v = ReadSchemaVersion(conn);
            conn.Close();
        } catch (const EEngineHung&) {
            throw;
        } catch (const Exception& e) {
            // A file the program could not use either: told as the program tells it, and kept.
            const QString mensagem = TDmConexao::MensagemBancoInutilizavel(e, path, aberto);
            if (mensagem.isEmpty())
                throw;
            throw Exception(mensagem);
        }
    }
    if (!v.Demo || v.Versao >= kSchemaVersion) {
        std::printf(
            "tivenco-initdb: %s kept (schema version %d%s)\n", qPrintable(path), v.Versao, v.Demo ? ", demo" : "");
        return false;
    }
    std::printf("tivenco-initdb: demo database %s of schema version %d to be created again at version %d\n",
        qPrintable(path), v.Versao, kSchemaVersion);
    return true;
}

// The name a local database is built under, in its own folder, until it is whole.
QString NomeEmConstrucao(const QString& path)
{
    const QFileInfo f(path);
    return f.absolutePath() + QStringLiteral("/.") + f.fileName() + QStringLiteral(".novo");
}

// Puts the whole new file at its name in one step: a kill before it leaves what was there.
void PoeNoLugar(const QString& novo, const QString& path)
{
    if (::rename(QFile::encodeName(novo).constData(), QFile::encodeName(path).constData()) != 0)
        throw Exception(
            QStringLiteral("cannot move %1 to %2: %3").arg(novo, path, QString::fromLocal8Bit(std::strerror(errno))));
    // The new name is on disk before the tool says it is done.
    const int pasta = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (pasta >= 0) {
        ::fsync(pasta);
        ::close(pasta);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    UseCNumericLocale();
    // The rows are signed in the texts of numbers and dates the program will check them with.
    LoadFormatSettingsFromEnvironment();
    const QStringList args = app.arguments().mid(1);
    QString path;
    bool demo = false;
    bool replaceOldDemo = false;
    QString user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    QString password = qEnvironmentVariable("ISC_PASSWORD");
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--demo"))
            demo = true;
        else if (a == QLatin1String("--replace-old-demo"))
            replaceOldDemo = true;
        else if (a == QLatin1String("--user") && i + 1 < args.size())
            user = args[++i];
        else if (a == QLatin1String("--password") && i + 1 < args.size())
            password = args[++i];
        else if (a.startsWith(QLatin1String("-")) || !path.isEmpty())
            return Usage();
        else
            path = a;
    }
    if (path.isEmpty() || (replaceOldDemo && !demo))
        return Usage();
    if (!TSQLConnection::IsServerPath(path))
        path = QFileInfo(path).absoluteFilePath();
    try {
        // Found before anything is made, so that a missing folder loses nothing.
        const QString folder = DatabaseScriptsFolder();
        if (TSQLConnection::IsServerPath(path)) {
            CreateDatabaseFromSchema(path, user, password, demo, folder);
        } else {
            // Before the engine's first use: it keeps the database's own lock folder from then on.
            UseEngineLockFolderOf(path);
            // One tool at a time builds a database under its building name.
            const QByteArray travaCaminho
                = QFile::encodeName(EngineLockFolderOf(path) + QStringLiteral("/tivenco-initdb.lock"));
            const int trava = ::open(travaCaminho.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
            if (trava < 0 || ::flock(trava, LOCK_EX) != 0)
                throw Exception(
                    QStringLiteral("cannot lock %1: %2")
                        .arg(QString::fromLocal8Bit(travaCaminho), QString::fromLocal8Bit(std::strerror(errno))));
            if (QFileInfo::exists(path)) {
                if (!replaceOldDemo) {
                    std::fprintf(stderr, "tivenco-initdb: %s already exists; nothing done\n", qPrintable(path));
                    return 1;
                }
                if (!OldDemoToReplace(path, user, password))
                    return 0;
            }
            // What a killed run left under the building name is no database of anyone's.
            const QString novo = NomeEmConstrucao(path);
            QFile::remove(novo);
            RunEngineContact(
                path, [&] { TSQLConnection::CreateDatabase(novo, user, password); }, Aguardando);
            FillDatabaseFromSchema(novo, user, password, demo, folder);
            if (demo)
                PreparaDemonstracao(novo, user, password);
            PoeNoLugar(novo, path);
        }
        std::printf("tivenco-initdb: created %s from %s%s\n", qPrintable(path), qPrintable(folder),
            demo ? " with the demo data" : "");
        if (demo && TSQLConnection::IsServerPath(path))
            PreparaDemonstracao(path, user, password);
    } catch (const EEngineHung& e) {
        QString mensagem = e.Message();
        mensagem.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        std::fprintf(stderr, "tivenco-initdb: %s\n", mensagem.toUtf8().constData());
        std::fflush(stderr);
        // Closing the engine would wait on the same lock as the contact left behind.
        std::_Exit(1);
    } catch (const Exception& e) {
        QString mensagem = e.Message();
        mensagem.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        std::fprintf(stderr, "tivenco-initdb: %s\n", mensagem.toUtf8().constData());
        return 1;
    }
    return 0;
}
