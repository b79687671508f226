// Helpers of the helper unit that reach windows, files and the running program.
#include "TivencoVersao.h"
#include "core/uLibrary.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QSaveFile>

// Key is changed in place, so the caller's key event carries the regional separator whether "." or
// "," was typed. The search goes through nested children too: one QLineEdit anywhere in the form
// is enough, whichever control has the focus.
void AjustaSeparadorDecimal(QWidget* Form, QChar& Key)
{
    if (!Form || (Key != QLatin1Char(',') && Key != QLatin1Char('.')))
        return;
    if (Form->findChild<QLineEdit*>())
        Key = FormatSettings.DecimalSeparator;
}

QString RetornaVersaoExe()
{
    QString versao = QCoreApplication::applicationVersion();
    if (versao.isEmpty())
        versao = QStringLiteral(TIVENCO_VERSAO);
    const QStringList partes = versao.split(QLatin1Char('.'));
    QStringList numeros;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint n = i < partes.size() ? partes.at(i).trimmed().toUInt(&ok) : 0;
        numeros.append(QString::number(ok ? n : 0));
    }
    return numeros.join(QLatin1Char('.'));
}

// An existing file keeps its contents and only has its rights narrowed. NewOnly makes the open
// fail if the file appeared after the first check; the second exists() accepts that case, so only
// a file that still does not exist raises the creation error.
void CriaArquivoPrivado(const QString& Arquivo)
{
    QFile f(Arquivo);
    const auto privado = QFile::ReadOwner | QFile::WriteOwner;
    // Created with the owner's rights from the start: never readable by others, even for a moment.
    if (!f.exists() && !f.open(QIODevice::WriteOnly | QIODevice::NewOnly, privado) && !f.exists())
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2").arg(Arquivo, f.errorString()));
    f.close();
    if (!f.setPermissions(privado))
        throw EInOutError(
            QStringLiteral("Não foi possível proteger o arquivo \"%1\": %2").arg(Arquivo, f.errorString()));
}

// Takes the first IPv4 address in the order the system lists the interfaces, so with several
// active networks the first listed wins.
QString RetornaIPLocal()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                return a.toString();
        }
    }
    // With no active network the caller still gets a well-formed address, the loopback one.
    return QStringLiteral("127.0.0.1");
}

// Drops the lines that begin with "EAD" and rewrites the rest with CRLF endings plus one closing
// blank line: "A\nEAD1\nB" becomes "A\r\nB\r\n\r\n". A file that does not exist is left alone
// without an error.
void RemoveAssinaturaEAD(const QString& Arquivo)
{
    QFile origem(Arquivo);
    if (!origem.exists())
        return;
    if (!origem.open(QIODevice::ReadOnly))
        throw EInOutError(
            QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(Arquivo, origem.errorString()));
    const QByteArray dados = origem.readAll();
    // Asked before close(), because a successful close clears the error state.
    const bool lido = origem.error() == QFileDevice::NoError;
    origem.close();
    if (!lido)
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo \"%1\"").arg(Arquivo));

    // The lines are kept as bytes: the signature mark is ASCII in every code page, and nothing else
    // of the file is touched.
    QByteArray mantido;
    qsizetype inicio = 0;
    while (inicio < dados.size()) {
        qsizetype fim = dados.indexOf('\n', inicio);
        // A last line without a line feed ends at the end of the data, and proximo then stops the
        // loop.
        const qsizetype proximo = fim < 0 ? dados.size() : fim + 1;
        if (fim < 0)
            fim = dados.size();
        QByteArray linha = dados.mid(inicio, fim - inicio);
        // The carriage return goes first, so LF and CRLF input both come out with exactly one
        // CRLF.
        if (linha.endsWith('\r'))
            linha.chop(1);
        if (!linha.startsWith("EAD")) {
            mantido.append(linha);
            mantido.append("\r\n");
        }
        inicio = proximo;
    }
    // An empty file, or one with nothing but signature lines, ends up empty, without the blank
    // line.
    if (!mantido.isEmpty())
        mantido.append("\r\n");

    // Replaced in one step: a failed write leaves the old file whole instead of a deleted one.
    QSaveFile destino(Arquivo);
    if (!destino.open(QIODevice::WriteOnly) || destino.write(mantido) != mantido.size() || !destino.commit())
        throw EInOutError(
            QStringLiteral("Não foi possível regravar o arquivo \"%1\": %2").arg(Arquivo, destino.errorString()));
}

// Acts only when the file name is exactly libsatsim.so, in whatever folder; a non-empty
// TIVENCO_SATSIM_DIR already in the environment is respected.
void PreparaSATSimulado(const QString& NomeDLL)
{
    if (QFileInfo(NomeDLL.trimmed()).fileName() != QLatin1String("libsatsim.so")
        || !qEnvironmentVariableIsEmpty("TIVENCO_SATSIM_DIR"))
        return;
    qputenv("TIVENCO_SATSIM_DIR", QFile::encodeName(QDir(ProgramFolder()).filePath(QStringLiteral("satsim"))));
}

// The default is a single space, not an empty text, so isEmpty() is false on it; trim the name
// before testing for a missing printer.
QString NomeImpressoraCupom()
{
    return TIniFile(ProgramFile(QStringLiteral("cupom.ini")))
        .ReadString(QStringLiteral("IMPRESSORA"), QStringLiteral("NOME"), QStringLiteral(" "));
}
