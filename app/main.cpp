#include "platform/db/SQLConnection.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    LoadFormatSettingsFromEnvironment();

    // Start-up stand-in until the application shell lands: the database must open.
    TSQLConnection conn;
    conn.Params.Database = ProgramFile(QStringLiteral("Dados/DADOS.GDB"));
    conn.Params.User_Name = QStringLiteral("SYSDBA");
    try {
        conn.Open();
        conn.Close();
    } catch (const Exception& e) {
        std::fprintf(stderr, "Erro: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
