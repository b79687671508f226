/*
 * Filters a text down to its ASCII digits and computes a weighted check digit over such digits.
 */
#include "platform/sys/Digits.h"

QString SomenteDigitosASCII(QStringView Texto)
{
    QString r;
    r.reserve(Texto.size());
    for (QChar c : Texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r.append(c);
    return r;
}

int DigitoModulo11(QStringView Digitos, int PesoInicial, int PesoFinal)
{
    int soma = 0;
    int peso = PesoInicial;
    for (qsizetype i = Digitos.size() - 1; i >= 0; --i) {
        soma += (Digitos[i].unicode() - '0') * peso;
        peso = peso >= PesoFinal ? PesoInicial : peso + 1;
    }
    const int resto = soma % 11;
    // For "12" with weights 2 to 9 the sum is 2*2 + 1*3 = 7, giving 4.
    return resto < 2 ? 0 : 11 - resto;
}
