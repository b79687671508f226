/*
 * Wraps Currency and TDateTime values in QVariant, tests amounts and strings, and holds fixed
 * message texts as inline constants shared across sources.
 */
#pragma once
// Small pieces the NF-e writer's source files share.

#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"

#include <QString>
#include <QVariant>

namespace dfeNFe::nfew {

inline const QString kConteudoInvalido = QStringLiteral("Conteúdo inválido");
inline const QString kNenhumValor = QStringLiteral("Nenhum valor informado");
inline const QString kNumeroItem = QStringLiteral("Numero do item");

inline QVariant V(Currency c)
{
    return QVariant::fromValue(c);
}

inline QVariant V(TDateTime d)
{
    return QVariant::fromValue(d);
}

inline bool Positivo(Currency c)
{
    return c > Currency();
}

// A negative amount is neither Zero nor Positivo, so !Positivo cannot replace this test.
inline bool Zero(Currency c)
{
    return c.Raw() == 0;
}

// Whitespace alone counts as empty, as does a null string: " " gives true, " 0 " false.
inline bool Vazio(const QString& s)
{
    return s.trimmed().isEmpty();
}

} // namespace dfeNFe::nfew
