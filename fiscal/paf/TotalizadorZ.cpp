#include "fiscal/paf/TotalizadorZ.h"

#include <QRegularExpression>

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
    if (u == QLatin1String("CANC") || u == QLatin1String("CAN-T"))
        return { TTipoTotalizadorZ::Cancelamento, {} };
    if (u == QLatin1String("DESC") || u == QLatin1String("DT"))
        return { TTipoTotalizadorZ::Desconto, {} };
    if (u == QLatin1String("ACRE") || u == QLatin1String("AT"))
        return { TTipoTotalizadorZ::Acrescimo, {} };
    if (u == QLatin1String("OPNF"))
        return { TTipoTotalizadorZ::NaoFiscal, {} };
    return {};
}
