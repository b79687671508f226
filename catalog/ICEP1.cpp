/*
 * Calls the two remote operations of a street lookup service over SOAP. The constructor fixes
 * endpoint, namespace, encoding, CA file and time-out in FServico; each query sends its named
 * parameters through SoapChamar and returns the response's "return" value as unparsed text.
 */
#include "catalog/ICEP1.h"

ICEP::ICEP(const QString& Endereco, const QString& ArquivoCA, int TimeOutMs)
    : FServico(SoapServico(Endereco, QStringLiteral("/wscep/wsCEP.exe/soap/ICEP"), QStringLiteral("urn:CEPIntf-ICEP"),
        QStringLiteral("utf-8"), ArquivoCA, TimeOutMs))
{
}

QString ICEP::LogradourosPorCep(const QString& CEP)
{
    return SoapChamar(FServico, QStringLiteral("LogradourosPorCep"), { { QStringLiteral("CEP"), CEP } })
        .value(QStringLiteral("return"));
}

QString ICEP::LogradourosPorNome(const QString& Descricao, const QString& UF, const QString& TotalRegistrosRetorno)
{
    return SoapChamar(FServico, QStringLiteral("LogradourosPorNome"),
        { { QStringLiteral("Descricao"), Descricao }, { QStringLiteral("UF"), UF },
            { QStringLiteral("TotalRegistrosRetorno"), TotalRegistrosRetorno } })
        .value(QStringLiteral("return"));
}
