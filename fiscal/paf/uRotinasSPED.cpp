#include "fiscal/paf/uRotinasSPED.h"

#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"

namespace rotinas_sped {

QString TextoCds(TClientDataSet& cds, const char* campo)
{
    if (!cds.Active() || cds.IsEmpty())
        return QString();
    TField* f = cds.FindField(QLatin1String(campo));
    return f ? f->AsString().trimmed() : QString();
}

qint64 CodigoMunicipio(const QString& texto)
{
    return texto.trimmed().isEmpty() ? 0 : StrToInt(texto.trimmed());
}

bool StatusAceito(TSQLQuery& q)
{
    const QString s = q.FieldByName(QStringLiteral("status_nfe"))->AsString().trimmed();
    return s.isEmpty() || s == QLatin1String("100");
}

qint64 NumeroDocumento(const QString& texto)
{
    bool ok = false;
    const qint64 n = texto.trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(texto.trimmed()));
    return n;
}

void ParamsDia(TSQLQuery& q, TDateTime primeiro, TDateTime ultimo)
{
    q.ParamByName(QStringLiteral("pDatai"))->SetAsDate(TDateTime(double(qint64(primeiro.Value()))));
    q.ParamByName(QStringLiteral("pDataLimite"))->SetAsDate(IncDay(TDateTime(double(qint64(ultimo.Value()))), 1));
}

} // namespace rotinas_sped
