#pragma once
// Code tables of the converters (dfeConversao, dfeConversaoNFe): (texts[i], values[i]) pairs in
// the order that decides a tie, and the macros that make a converter pair over one table.

#include "fiscal/xml/dfeConversao.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace dfeTabela {

struct TTabela {
    QStringList textos;
    QList<int> valores;
};

// The ordinary table: one pair per value, in declaration order.
inline TTabela Ordinaria(const QStringList& textos)
{
    TTabela t { textos, {} };
    t.valores.reserve(textos.size());
    for (int i = 0; i < textos.size(); ++i)
        t.valores.append(i);
    return t;
}

inline QString Escrever(int valor, const TTabela& t)
{
    return EnumeradoToStr(valor, t.textos, t.valores);
}

inline int Ler(bool& ok, const QString& s, const TTabela& t)
{
    return StrToEnumerado(ok, s, t.textos, t.valores);
}

} // namespace dfeTabela

// The two functions of a pair over the table Tab_##ToStr().
#define DFE_PAR_FUNCOES(E, ToStr, StrTo)                                                                               \
    QString ToStr(E t)                                                                                                 \
    {                                                                                                                  \
        return dfeTabela::Escrever(int(t), Tab_##ToStr());                                                             \
    }                                                                                                                  \
    E StrTo(bool& ok, const QString& s)                                                                                \
    {                                                                                                                  \
        return E(dfeTabela::Ler(ok, s, Tab_##ToStr()));                                                                \
    }

// An ordinary converter pair over one table.
#define DFE_PAR(E, ToStr, StrTo, ...)                                                                                  \
    static const dfeTabela::TTabela& Tab_##ToStr()                                                                     \
    {                                                                                                                  \
        static const dfeTabela::TTabela t = dfeTabela::Ordinaria(QStringList { __VA_ARGS__ });                         \
        return t;                                                                                                      \
    }                                                                                                                  \
    DFE_PAR_FUNCOES(E, ToStr, StrTo)

// A converter pair over a table with its own pair order.
#define DFE_PAR_TAB(E, ToStr, StrTo, TEXTOS, VALORES)                                                                  \
    static const dfeTabela::TTabela& Tab_##ToStr()                                                                     \
    {                                                                                                                  \
        static const dfeTabela::TTabela t { QStringList TEXTOS, QList<int> VALORES };                                  \
        return t;                                                                                                      \
    }                                                                                                                  \
    DFE_PAR_FUNCOES(E, ToStr, StrTo)
