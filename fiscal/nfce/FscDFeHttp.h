#pragma once
// HTTPS POST of a SOAP envelope with the company certificate as the TLS client certificate,
// waited on in a local event loop bounded by the time-out. The server is always verified:
// TLS 1.2 or later, its certificate against the system store plus an optional CA file, and its
// host name.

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

struct TDFeHttpResposta {
    bool Completa = false; // an HTTP answer arrived (whatever its status)
    int HTTPResultCode = 0;
    int InternalErrorCode = 0; // the network layer's error when no answer arrived
    QString Erro; // the network layer's text of that error
    QByteArray Corpo;
};

TDFeHttpResposta DFeHttpPost(const TDFeHttpPedido& Pedido);
