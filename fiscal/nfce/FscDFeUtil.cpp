#include "fiscal/nfce/FscDFeUtil.h"

QString FormatarChaveAcesso(const QString& Chave)
{
    QString digitos;
    for (const QChar c : Chave)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos += c;
    QString r;
    for (qsizetype i = 0; i < digitos.size(); i += 4) {
        if (!r.isEmpty())
            r += QLatin1Char(' ');
        r += digitos.mid(i, 4);
    }
    return r;
}
