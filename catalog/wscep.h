#pragma once
// cepwsdlPortType: the postal-code web service (SOAP 1.1 RPC, ISO-8859-1), at the provider's
// address followed by "/wscep.php".

#include "platform/net/SoapRpc.h"

#include <QString>

class cepwsdlPortType {
public:
    // Endereco: scheme, host and port of the provider.
    cepwsdlPortType(const QString& Endereco, const QString& ArquivoCA, int TimeOutMs);

    void ConsultarCEP(const QString& user, const QString& pass, const QString& cep, QString& endereco, QString& bairro,
        QString& cidade, QString& uf);
    void ObterCEP(const QString& user, const QString& pass, const QString& endereco, const QString& cidade,
        const QString& uf, int startrecord, int& qtdrecords, QString& cep_1, QString& bairro_1, QString& endereco_1,
        QString& cep_2, QString& bairro_2, QString& endereco_2, QString& cep_3, QString& bairro_3, QString& endereco_3);

    const TSoapServico& Servico() const { return FServico; }

private:
    TSoapServico FServico;
};
