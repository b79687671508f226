/*
 * Splits a file's bytes at a fixed distance from the end into the signed part and the signature
 * line, tests the shape of both in memory, then has openssl recover the digest from the signature.
 * ConfereEAD runs openssl twice through RodaOpenSSL, first to derive the public key and then to
 * use it, with the files passed between them in a temporary folder that goes when the function
 * returns. An empty QString means success in both functions, so the first text that is not empty
 * ends the check and becomes its result.
 */
#include "tests/support/EadTeste.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString RodaOpenSSL(const QStringList& args, QByteArray* saida)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    // waitForFinished is also false when openssl could not be started, so a machine without it
    // gets an error text here, with nothing after the colon.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("openssl %1: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
    if (saida)
        *saida = p.readAllStandardOutput();
    return {};
}

} // namespace

QString ConfereEAD(const QByteArray& Conteudo, const QString& ChavePrivada)
{
    // "EAD", 256 digits and CR LF make 261 bytes: a content of 300 bytes leaves 39 signed ones.
    const qsizetype tamanhoLinha = 3 + 256 + 2;
    if (Conteudo.size() < tamanhoLinha)
        return QStringLiteral("file shorter than an EAD line");
    const QByteArray assinado = Conteudo.left(Conteudo.size() - tamanhoLinha);
    const QByteArray ead = Conteudo.right(tamanhoLinha);
    if (!ead.startsWith("EAD") || !ead.endsWith("\r\n"))
        return QStringLiteral("last line is no EAD line: ") + QString::fromLatin1(ead);
    if (!assinado.isEmpty() && !assinado.endsWith("\r\n"))
        return QStringLiteral("the line above the EAD does not end with CR LF");
    const QByteArray hex = ead.mid(3, 256);
    // fromHex skips characters that are not hexadecimal, so a bad digit makes the round trip
    // shorter or different. toHex writes lower case, hence the toLower() that lets upper-case
    // digits pass.
    if (QByteArray::fromHex(hex).toHex() != hex.toLower())
        return QStringLiteral("not 256 hexadecimal digits");
    QTemporaryDir pasta;
    const QString publica = pasta.filePath(QStringLiteral("publica.pem"));
    const QString cifra = pasta.filePath(QStringLiteral("ead.bin"));
    QFile f(cifra);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::fromHex(hex)) != 128)
        return QStringLiteral("cannot write ") + cifra;
    // Closing flushes the buffered bytes, which openssl reads by path below.
    f.close();
    if (QString erro = RodaOpenSSL({ "pkey", "-in", ChavePrivada, "-pubout", "-out", publica }, nullptr);
        !erro.isEmpty())
        return erro;
    QByteArray recuperado;
    if (QString erro
        = RodaOpenSSL({ "pkeyutl", "-verifyrecover", "-pubin", "-inkey", publica, "-in", cifra }, &recuperado);
        !erro.isEmpty())
        return erro;
    // The recovered data must be the 16 raw bytes of the MD5; a digest wrapped in an algorithm
    // identifier would not match.
    if (recuperado != QCryptographicHash::hash(assinado, QCryptographicHash::Md5))
        return QStringLiteral("the EAD does not recover the MD5 of the lines above it");
    return {};
}
