#pragma once
// ICEP: the street web service (SOAP 1.1 RPC, UTF-8), at the provider's address followed by
// "/wscep/wsCEP.exe/soap/ICEP". The server is verified like every other.

#include "platform/net/SoapRpc.h"

#include <QString>

class ICEP {
public:
    // Endereco: scheme, host and port of the provider.
    ICEP(const QString& Endereco, const QString& ArquivoCA, int TimeOutMs);

    QString LogradourosPorCep(const QString& CEP);
    // One street per line.
    QString LogradourosPorNome(const QString& Descricao, const QString& UF, const QString& TotalRegistrosRetorno);

    const TSoapServico& Servico() const { return FServico; }

private:
    TSoapServico FServico;
};
