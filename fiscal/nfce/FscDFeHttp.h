#pragma once
// HTTPS POST of a SOAP envelope with the company certificate as the TLS client certificate, on
// the platform's HTTP core (server always verified, connections pooled per certificate).

#include "platform/net/HttpPost.h"

#include <QByteArray>
#include <QString>

class TDFeCertificadoX509;

struct TDFeHttpPedido {
    QString URL;
    QByteArray Corpo;
    QString SoapAction; // sent as SOAPAction: "action" when not empty
    QString MimeType; // "; charset=utf-8" is appended
    const TDFeCertificadoX509* Certificado = nullptr; // none: no client certificate
    QString ArquivoCA;
    QString ProxyHost, ProxyPort, ProxyUser, ProxyPass;
    int TimeOut = 5000;
    bool SomenteTLS12 = false; // exactly TLS 1.2 instead of 1.2 or later
};

using TDFeHttpResposta = THttpResposta;
using TDFeHttpLeitor = THttpLeitor;

TDFeHttpResposta DFeHttpPost(const TDFeHttpPedido& Pedido);
