// tivenco-initdb PATH [--demo [--replace-old-demo]] [--user NAME] [--password PASSWORD]
// Creates a Tivenco database at PATH (a file for the embedded engine, or host:path for a server)
// from db/schema/*.sql and, with --demo, loads db/demo.sql, marks the database as the demo,
// signs the demo's rows as the program's own saves sign them, activates the demo's simulated SAT
// device with the demo company as the emitter it signs for and, when the program's folder has
// none, writes a throw-away EAD key there.

#include "app/uDemonstracao.h"
#include "core/uDmConexao.h"
#include "core/uDmFsc.h"
#include "platform/comp/FscEAD.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLStatement.h"
#include "platform/db/Schema.h"
#include "platform/sys/Format.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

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

// With --replace-old-demo and an existing database: true when it is to be created again (and
// has been dropped); false when it stays.
bool DropOldDemo(const QString& path, const QString& user, const QString& password)
{
    TSchemaVersion v;
    {
        TSQLConnection conn;
        conn.Params.Database = path;
        conn.Params.User_Name = user;
        conn.Params.Password = password;
        bool aberto = false;
        try {
            conn.Open();
            aberto = true;
            v = ReadSchemaVersion(conn);
            conn.Close();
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
    TSQLConnection::DropDatabase(path, user, password);
    std::printf("tivenco-initdb: demo database %s of schema version %d dropped to be created at version %d\n",
        qPrintable(path), v.Versao, kSchemaVersion);
    return true;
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
        // Found before an old demo is dropped, so that a missing folder loses nothing.
        const QString folder = DatabaseScriptsFolder();
        if (!TSQLConnection::IsServerPath(path) && QFileInfo::exists(path)) {
            if (!replaceOldDemo) {
                std::fprintf(stderr, "tivenco-initdb: %s already exists; nothing done\n", qPrintable(path));
                return 1;
            }
            if (!DropOldDemo(path, user, password))
                return 0;
        }
        CreateDatabaseFromSchema(path, user, password, demo, folder);
        std::printf("tivenco-initdb: created %s from %s%s\n", qPrintable(path), qPrintable(folder),
            demo ? " with the demo data" : "");
        if (demo)
            PreparaDemonstracao(path, user, password);
    } catch (const Exception& e) {
        QString mensagem = e.Message();
        mensagem.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        std::fprintf(stderr, "tivenco-initdb: %s\n", mensagem.toUtf8().constData());
        return 1;
    }
    return 0;
}
