#pragma once
// The manager's reading of a request file: lines "CCC-SSS = value" separated by CR LF, complete
// only with the end line "999-999 = 0". Pure, so that any bytes can be fed to it.

#include <QByteArray>
#include <QList>
#include <QString>

namespace tefsim {

struct Campo {
    int codigo = 0;
    int sub = 0;
    QString valor;
    QString texto; // the whole line
};

struct Pedido {
    bool completo = false; // the end line was seen
    QList<Campo> campos;

    const Campo* acha(int codigo, int sub = -1) const
    {
        for (const Campo& c : campos)
            if (c.codigo == codigo && (sub < 0 || c.sub == sub))
                return &c;
        return nullptr;
    }
    QString valor(int codigo, int sub = 0) const
    {
        const Campo* c = acha(codigo, sub);
        return c ? c->valor : QString();
    }
    int conta(int codigo, int sub) const
    {
        int n = 0;
        for (const Campo& c : campos)
            n += c.codigo == codigo && c.sub == sub;
        return n;
    }
};

inline bool tresDigitos(QStringView s, int& n)
{
    if (s.size() != 3)
        return false;
    n = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        n = n * 10 + (c.unicode() - '0');
    }
    return true;
}

// Lines that do not follow the layout are left out of the fields (the checks then refuse the
// request for what it lacks).
inline Pedido lePedido(const QByteArray& bytes)
{
    Pedido p;
    const QString texto = QString::fromLatin1(bytes);
    for (QStringView linha : QStringView(texto).split(QLatin1Char('\n'))) {
        if (linha.endsWith(QLatin1Char('\r')))
            linha.chop(1);
        Campo c;
        if (linha.size() < 10 || linha.at(3) != QLatin1Char('-') || linha.mid(7, 3) != QLatin1String(" = ")
            || !tresDigitos(linha.left(3), c.codigo) || !tresDigitos(linha.mid(4, 3), c.sub))
            continue;
        c.valor = linha.mid(10).toString();
        c.texto = linha.toString();
        if (c.codigo == 999 && c.sub == 999 && c.valor == QLatin1String("0")) {
            p.completo = true;
            break;
        }
        p.campos.append(c);
    }
    return p;
}

} // namespace tefsim
