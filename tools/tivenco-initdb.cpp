// tivenco-initdb PATH [--demo] [--user NAME] [--password PASSWORD]
// Creates a Tivenco database at PATH (a file for the embedded engine, or host:path for a server)
// from db/schema/*.sql and, with --demo, loads db/demo.sql.

#include "platform/db/SQLConnection.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

int Usage()
{
    std::fprintf(stderr,
        "usage: tivenco-initdb PATH [--demo] [--user NAME] [--password PASSWORD]\n"
        "  PATH      database file, or host:/path, host/port:/path for a server\n"
        "  --demo    load the demo shop after the schema\n"
        "  user and password default to $ISC_USER (else SYSDBA) and $ISC_PASSWORD;\n"
        "  the embedded engine does not check them.\n"
        "  The scripts come from $TIVENCO_DB_DIR, else db/ next to this program,\n"
        "  else the source tree it was built from.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString path;
    bool demo = false;
    QString user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    QString password = qEnvironmentVariable("ISC_PASSWORD");
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--demo"))
            demo = true;
        else if (a == QLatin1String("--user") && i + 1 < args.size())
            user = args[++i];
        else if (a == QLatin1String("--password") && i + 1 < args.size())
            password = args[++i];
        else if (a.startsWith(QLatin1String("-")) || !path.isEmpty())
            return Usage();
        else
            path = a;
    }
    if (path.isEmpty())
        return Usage();
    if (!TSQLConnection::IsServerPath(path)) {
        if (QFileInfo::exists(path)) {
            std::fprintf(stderr, "tivenco-initdb: %s already exists; nothing done\n", qPrintable(path));
            return 1;
        }
        path = QFileInfo(path).absoluteFilePath();
    }
    try {
        const QString folder = DatabaseScriptsFolder();
        CreateDatabaseFromSchema(path, user, password, demo, folder);
        std::printf("tivenco-initdb: created %s from %s%s\n", qPrintable(path), qPrintable(folder),
            demo ? " with the demo data" : "");
    } catch (const Exception& e) {
        std::fprintf(stderr, "tivenco-initdb: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
