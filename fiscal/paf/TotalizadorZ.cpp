#include "fiscal/paf/TotalizadorZ.h"

#include <QRegularExpression>

// A rate is reduced to its four digits whichever form it came in: "1800" and "01T1800" both give
// Aliquota with "1800". Blanks around the code are ignored.
TTotalizadorZ ClassificaTotalizadorZ(const QString& Codigo)
{
    const QString t = Codigo.trimmed();
    const QString u = t.toUpper();
    static const QRegularExpression quatroDigitos(QStringLiteral("^[0-9]{4}$"));
    static const QRegularExpression codigoC420(QStringLiteral("^[0-9]{2}T([0-9]{4})$"));
    static const QRegularExpression letraC420(QStringLiteral("^([FIN])[0-9]?$"));
    if (quatroDigitos.match(t).hasMatch())
        return { TTipoTotalizadorZ::Aliquota, t };
    if (const auto m = codigoC420.match(t); m.hasMatch())
        return { TTipoTotalizadorZ::Aliquota, m.captured(1) };
    if (const auto m = letraC420.match(t); m.hasMatch()) {
        switch (m.captured(1).at(0).unicode()) {
        case 'F':
            return { TTipoTotalizadorZ::Substituicao, {} };
        case 'I':
            return { TTipoTotalizadorZ::Isencao, {} };
        default:
            return { TTipoTotalizadorZ::NaoTributado, {} };
        }
    }
    // Compared in upper case, so "Can-T" is found as well.
    if (u == QLatin1String("CANC") || u == QLatin1String("CAN-T"))
        return { TTipoTotalizadorZ::Cancelamento, {} };
    if (u == QLatin1String("DESC") || u == QLatin1String("DT"))
        return { TTipoTotalizadorZ::Desconto, {} };
    if (u == QLatin1String("ACRE") || u == QLatin1String("AT"))
        return { TTipoTotalizadorZ::Acrescimo, {} };
    if (u == QLatin1String("OPNF"))
        return { TTipoTotalizadorZ::NaoFiscal, {} };
    // Service codes such as "FS1" or "01S0500" match nothing above and end here too.
    return {};
}

// Gives the service code in one spelling, or an empty text when the code is not a service's;
// callers test for that emptiness.
QString TotalizadorISS(const QString& Codigo)
{
    const QString u = Codigo.trimmed().toUpper();
    static const QRegularExpression aliquota(QStringLiteral("^[0-9]{2}S[0-9]{4}$"));
    static const QRegularExpression letras(QStringLiteral("^(FS|IS|NS)([0-9]?)$"));
    if (aliquota.match(u).hasMatch())
        return u;
    // A letter pair without a number takes 1: "FS" becomes "FS1", while "IS2" stays as it is.
    if (const auto m = letras.match(u); m.hasMatch())
        return m.captured(1) + (m.captured(2).isEmpty() ? QStringLiteral("1") : m.captured(2));
    // The one result in mixed case; SituacaoTributaria60A compares it exactly.
    if (u == QLatin1String("CAN-S"))
        return QStringLiteral("Can-S");
    if (u == QLatin1String("DS") || u == QLatin1String("AS"))
        return u;
    return {};
}

QString SituacaoTributaria60A(const QString& AliquotaTrib)
{
    // A service's cancellations and discounts join the day's own, as the printer's reading
    // already sums them.
    const QString iss = TotalizadorISS(AliquotaTrib);
    if (iss == QLatin1String("Can-S"))
        return QStringLiteral("CANC");
    if (iss == QLatin1String("DS"))
        return QStringLiteral("DESC");
    // "AS" is held back from "ISS": ClassificaTotalizadorZ does not know it, so it comes out below
    // as given.
    if (!iss.isEmpty() && iss != QLatin1String("AS"))
        return QStringLiteral("ISS");
    const TTotalizadorZ t = ClassificaTotalizadorZ(AliquotaTrib);
    switch (t.Tipo) {
    case TTipoTotalizadorZ::Aliquota:
        return t.Aliquota;
    case TTipoTotalizadorZ::Substituicao:
        return QStringLiteral("F");
    case TTipoTotalizadorZ::Isencao:
        return QStringLiteral("I");
    case TTipoTotalizadorZ::NaoTributado:
        return QStringLiteral("N");
    case TTipoTotalizadorZ::Cancelamento:
        return QStringLiteral("CANC");
    case TTipoTotalizadorZ::Desconto:
        return QStringLiteral("DESC");
    case TTipoTotalizadorZ::Acrescimo:
    case TTipoTotalizadorZ::NaoFiscal:
    case TTipoTotalizadorZ::Desconhecido:
        break;
    }
    // Surcharges, non-fiscal operations and unknown codes keep the caller's text, blanks and case
    // included.
    return AliquotaTrib;
}
