#pragma once
// SOAP 1.1 remote procedure calls in RPC style: the envelope of one operation with its text
// parameters, the call through the HTTP core, and the reading of the answer's out values.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

using TSoapParametros = QList<QPair<QString, QString>>;

struct TSoapServico {
    QString URL; // the endpoint
    QString Namespace; // of the operation elements
    QString Charset; // "ISO-8859-1" or "utf-8": of the envelope and the content type
    QString ArquivoCA; // CA file beside the system store
    int TimeOut = 10000; // ms
};

// A service at a provider's address (scheme, host and port; a trailing "/" ignored) and a path.
TSoapServico SoapServico(const QString& Endereco, const QString& Caminho, const QString& Namespace,
    const QString& Charset, const QString& ArquivoCA, int TimeOutMs);

// The envelope's bytes in the service's charset; a character the charset cannot hold goes as a
// numeric character reference.
QByteArray SoapEnvelope(const TSoapServico& Servico, const QString& Operacao, const TSoapParametros& Parametros);

// Reads an answer body by its declared encoding: True with the out values of the response
// element (by local name); False with the reason for a fault, a DTD, or anything not a SOAP
// answer.
bool SoapLerResposta(const QByteArray& Corpo, QMap<QString, QString>& Saida, QString& Erro);

// Calls the operation (SOAPAction "Namespace#Operacao") and gives its out values; raises
// Exception with the web failure (network, time-out, HTTP status, SOAP fault).
QMap<QString, QString> SoapChamar(
    const TSoapServico& Servico, const QString& Operacao, const TSoapParametros& Parametros);
