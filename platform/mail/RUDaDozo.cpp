/*
 * Builds one e-mail in memory and passes it to a callback that does the delivery. Preparar starts
 * from an empty message and fills it through the same Add methods that callers can use directly;
 * Send then gives the whole object to the callback. The callback is shared by all instances, so
 * SetEnvio has to run before the first Send.
 */
#include "platform/mail/RUDaDozo.h"

#include "platform/sys/Exceptions.h"

#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

namespace {
// Returned by reference so that SetEnvio can assign through it; built at first use, so start-up
// order does not matter.
TRUDaDozoEnvio& Envio()
{
    static TRUDaDozoEnvio envio;
    return envio;
}

// Recipients split on ";" (or "," when there is none); quotes group a part with the separator.
QStringList DividirDestinatarios(const QString& s)
{
    // One semicolon makes all commas plain text: "a,b;c" gives "a,b" and "c".
    const QChar sep = s.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');
    QStringList partes;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        while (i < n && s[i] == QLatin1Char(' '))
            ++i;
        QString parte;
        if (i < n && s[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (s[i] == QLatin1Char('"')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('"')) {
                        parte += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                parte += s[i++];
            }
            // Text after the closing quote joins the same part: "x;y" in quotes followed by z
            // gives x;y z.
            while (i < n && s[i] != sep)
                parte += s[i++];
        } else {
            while (i < n && s[i] != sep)
                parte += s[i++];
        }
        // At the end of the text this leaves i at n + 1, which the < tests tolerate.
        ++i; // the separator
        if (!parte.trimmed().isEmpty())
            partes.append(parte.trimmed());
    }
    return partes;
}
} // namespace

void TRUDaDozo::Clear()
{
    FPara.clear();
    FCopia.clear();
    FAnexos.clear();
    Subject.clear();
    Body.clear();
    AltBody.clear();
}

void TRUDaDozo::AddAddress(const QString& email, const QString& nome)
{
    FPara.append({ email, nome });
}

void TRUDaDozo::AddCC(const QString& email, const QString& nome)
{
    FCopia.append({ email, nome });
}

void TRUDaDozo::AddAttachment(const QByteArray& dados, const QString& nome)
{
    FAnexos.append({ nome, dados, QString() });
}

void TRUDaDozo::AddAttachmentFile(const QString& arquivo)
{
    // Nothing is read here, so the file must stay in place until the message is sent.
    FAnexos.append({ QFileInfo(arquivo).fileName(), QByteArray(), arquivo });
}

void TRUDaDozo::Preparar(const QString& para, const QString& assunto, const QStringList* mensagem,
    const QStringList* cc, const QStringList* anexos, QIODevice* documento, const QString& nomeDocumento)
{
    Clear();
    for (const QString& p : DividirDestinatarios(para))
        AddAddress(p);
    Subject = assunto;
    if (mensagem) {
        Body = mensagem->join(QStringLiteral("\r\n"));
        // Drops each stretch from "<" to the next ">": "<b>Total</b>: 5" becomes "Total: 5".
        static const QRegularExpression marcacao(QStringLiteral("<[^>]*>"));
        AltBody = QString(Body).remove(marcacao);
    }
    if (documento) {
        if (!documento->isOpen())
            documento->open(QIODevice::ReadOnly);
        // Rewinds, because a document just written is positioned at its end. The device is left
        // open for its owner.
        documento->seek(0);
        AddAttachment(documento->readAll(), nomeDocumento);
    }
    if (anexos)
        for (const QString& a : *anexos)
            AddAttachmentFile(a);
    if (cc)
        for (const QString& c : *cc)
            AddCC(c);
}

void TRUDaDozo::Send()
{
    if (!Envio())
        throw Exception(QStringLiteral("Nenhum servidor de envio de e-mail configurado"));
    Envio()(*this);
}

void TRUDaDozo::SetEnvio(TRUDaDozoEnvio envio)
{
    Envio() = std::move(envio);
}
