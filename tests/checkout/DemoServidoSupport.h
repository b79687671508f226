#pragma once
// The demo shop on the test server, for the tests whose terminals are child processes: a copy of
// the demo database beside the server's other files, and a terminal's own config.ini naming it.

#include "tests/support/DbTestSupport.h"
#include "tests/support/ProgramaTeste.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

namespace demoservido {

// "host:path" of a fresh copy of the demo database named nome, served by the test server.
inline QString Banco(const QString& nome)
{
    QString porque;
    if (!EnsureTestServer(&porque)) {
        ADD_FAILURE() << porque.toStdString();
        return {};
    }
    // An empty database made through the server gives the folder it serves.
    const QString vazio = NewServerDatabase(nome + QStringLiteral(".VAZIO"), false);
    const qsizetype dois = vazio.indexOf(QLatin1Char(':'));
    const QString arquivo = QFileInfo(vazio.mid(dois + 1)).absolutePath() + QLatin1Char('/') + nome;
    QFile::remove(arquivo);
    if (!QFile::copy(TProgramaTeste::ModeloDemo(), arquivo)) {
        ADD_FAILURE() << "no copy of the demo database at " << arquivo.toStdString();
        return {};
    }
    // The server runs as a user of its own.
    QFile(arquivo).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
        | QFile::ReadOther | QFile::WriteOther);
    return vazio.left(dois + 1) + arquivo;
}

// config.ini of a terminal on that database: the server's user, its password from the
// environment the parent gave the terminal.
inline QByteArray Config(const QString& banco)
{
    return "[DADOS]\r\nPATH=" + banco.toUtf8() + "\r\nUSUARIO=" + TestServerUser().toUtf8() + "\r\nSENHA=\r\n";
}

} // namespace demoservido
