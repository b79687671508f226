/*
 * Copies a document-level request field by field into the platform's POST request, adds the
 * charset to the MIME type, and returns the platform's reply unchanged.
 */
#include "fiscal/nfce/FscDFeHttp.h"

#include "fiscal/nfce/FscDFeCertificado.h"

TDFeHttpResposta DFeHttpPost(const TDFeHttpPedido& Pedido)
{
    THttpPedido p;
    p.URL = Pedido.URL;
    p.Corpo = Pedido.Corpo;
    p.SoapAction = Pedido.SoapAction;
    p.ContentType = (Pedido.MimeType.isEmpty() ? QStringLiteral("application/soap+xml") : Pedido.MimeType)
        + QStringLiteral("; charset=utf-8");
    // A certificate read without its private key is left out: a TLS client has to prove that it
    // holds the key.
    if (Pedido.Certificado && Pedido.Certificado->TemChavePrivada()) {
        p.CertificadoDER = Pedido.Certificado->CertificadoDER();
        p.ChavePrivadaDER = Pedido.Certificado->ChavePrivadaDER();
    }
    p.ArquivoCA = Pedido.ArquivoCA;
    p.ProxyHost = Pedido.ProxyHost;
    p.ProxyPort = Pedido.ProxyPort;
    p.ProxyUser = Pedido.ProxyUser;
    p.ProxyPass = Pedido.ProxyPass;
    p.TimeOut = Pedido.TimeOut;
    p.SomenteTLS12 = Pedido.SomenteTLS12;
    THttpResposta r = HttpPost(p);
    // The key leaves no copy behind in this frame.
    p.ChavePrivadaDER.fill('\0');
    return r;
}
