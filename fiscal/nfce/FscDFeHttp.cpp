#include "fiscal/nfce/FscDFeHttp.h"

#include "fiscal/nfce/FscDFeCertificado.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>
#include <QUrl>

TDFeHttpResposta DFeHttpPost(const TDFeHttpPedido& Pedido)
{
    TDFeHttpResposta r;
    // One manager per call: a pooled connection must never carry another certificate's session.
    QNetworkAccessManager nam;
    if (!Pedido.ProxyHost.trimmed().isEmpty())
        nam.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, Pedido.ProxyHost.trimmed(),
            quint16(Pedido.ProxyPort.toUInt()), Pedido.ProxyUser, Pedido.ProxyPass));
    else
        nam.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    QNetworkRequest req { QUrl(Pedido.URL) };
    const QString mime = Pedido.MimeType.isEmpty() ? QStringLiteral("application/soap+xml") : Pedido.MimeType;
    req.setHeader(QNetworkRequest::ContentTypeHeader, QString(mime + QStringLiteral("; charset=utf-8")).toUtf8());
    req.setHeader(QNetworkRequest::UserAgentHeader, QString());
    if (!Pedido.SoapAction.isEmpty())
        req.setRawHeader("SOAPAction", '"' + Pedido.SoapAction.toUtf8() + '"');
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    if (req.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setProtocol(Pedido.SomenteTLS12 ? QSsl::TlsV1_2 : QSsl::TlsV1_2OrLater);
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
        if (!Pedido.ArquivoCA.isEmpty())
            cas += QSslCertificate::fromPath(Pedido.ArquivoCA, QSsl::Pem)
                + QSslCertificate::fromPath(Pedido.ArquivoCA, QSsl::Der);
        ssl.setCaCertificates(cas);
        if (Pedido.Certificado && Pedido.Certificado->TemChavePrivada()) {
            ssl.setLocalCertificate(QSslCertificate(Pedido.Certificado->CertificadoDER(), QSsl::Der));
            QByteArray der = Pedido.Certificado->ChavePrivadaDER();
            ssl.setPrivateKey(QSslKey(der, QSsl::Rsa, QSsl::Der));
            der.fill('\0');
        }
        req.setSslConfiguration(ssl);
    }

    QNetworkReply* reply = nam.post(req, Pedido.Corpo);
    QEventLoop loop;
    QTimer limite;
    limite.setSingleShot(true);
    bool esgotado = false;
    QObject::connect(&limite, &QTimer::timeout, &loop, [&] {
        esgotado = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limite.start(Pedido.TimeOut > 0 ? Pedido.TimeOut : 5000);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    limite.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->isOpen())
        r.Corpo = reply->readAll();
    if (status.isValid() && !esgotado) {
        r.Completa = true;
        r.HTTPResultCode = status.toInt();
    } else {
        r.InternalErrorCode = esgotado ? int(QNetworkReply::TimeoutError) : int(reply->error());
        r.Erro
            = esgotado ? QStringLiteral("Tempo de espera esgotado (%1 ms)").arg(Pedido.TimeOut) : reply->errorString();
    }
    delete reply;
    return r;
}
