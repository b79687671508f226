#include "fiscal/nfce/FscDFeHttp.h"

#include "fiscal/nfce/FscDFeCertificado.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <deque>

namespace {

// Reading the system store costs about 100 ms; it does not change while the program runs.
const QList<QSslCertificate>& CasDoSistema()
{
    static const QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
    return cas;
}

// A manager keeps its connections open between calls (keep-alive and TLS sessions), which is
// what makes a call cheap. Connections are pooled by host only, so each client certificate,
// CA file, protocol and proxy gets a manager of its own: a pooled connection never carries
// another certificate's session.
struct TCanal {
    QByteArray Chave;
    QPointer<QNetworkAccessManager> Nam;
    QSslConfiguration Ssl;
};

struct TCanais {
    std::deque<TCanal> Lista;
    ~TCanais()
    {
        for (TCanal& c : Lista)
            delete c.Nam.data();
    }
};

TCanais& Canais()
{
    thread_local TCanais canais; // managers belong to the thread that made them
    return canais;
}

// The main thread's managers go while the application (and its TLS back end) still exists.
bool FimRegistrado = false;

void ApagarCanaisDoPrincipal()
{
    TCanais& c = Canais();
    for (TCanal& canal : c.Lista)
        delete canal.Nam.data();
    c.Lista.clear();
    FimRegistrado = false;
}

QByteArray ChaveDoCanal(const TDFeHttpPedido& p, const QByteArray& certDER, const QByteArray& chaveDER)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    const QFileInfo ca(p.ArquivoCA);
    for (const QByteArray& parte : { certDER, chaveDER, p.ArquivoCA.toUtf8(),
             QByteArray::number(ca.exists() ? ca.lastModified().toMSecsSinceEpoch() : 0),
             QByteArray::number(ca.exists() ? ca.size() : 0), QByteArray(p.SomenteTLS12 ? "1" : "0"),
             p.ProxyHost.trimmed().toUtf8(), p.ProxyPort.toUtf8(), p.ProxyUser.toUtf8(), p.ProxyPass.toUtf8() }) {
        h.addData(QByteArray::number(parte.size()) + ':');
        h.addData(parte);
    }
    return h.result();
}

// Returned by value: a call made from inside another call's wait may drop an older channel.
TCanal Canal(const TDFeHttpPedido& p)
{
    TCanais& canais = Canais();
    const bool comCert = p.Certificado && p.Certificado->TemChavePrivada();
    const QByteArray certDER = comCert ? p.Certificado->CertificadoDER() : QByteArray();
    QByteArray chaveDER = comCert ? p.Certificado->ChavePrivadaDER() : QByteArray();
    const QByteArray chave = ChaveDoCanal(p, certDER, chaveDER);
    std::erase_if(canais.Lista, [](const TCanal& c) { return c.Nam.isNull(); });
    for (const TCanal& c : canais.Lista)
        if (c.Chave == chave) {
            chaveDER.fill('\0');
            return c;
        }
    if (canais.Lista.size() >= 4) {
        canais.Lista.front().Nam->deleteLater();
        canais.Lista.pop_front();
    }

    TCanal c;
    c.Chave = chave;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread() && !FimRegistrado) {
        qAddPostRoutine(ApagarCanaisDoPrincipal);
        FimRegistrado = true;
    }
    c.Nam = new QNetworkAccessManager;
    if (!p.ProxyHost.trimmed().isEmpty())
        c.Nam->setProxy(QNetworkProxy(
            QNetworkProxy::HttpProxy, p.ProxyHost.trimmed(), quint16(p.ProxyPort.toUInt()), p.ProxyUser, p.ProxyPass));
    else
        c.Nam->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    c.Ssl = QSslConfiguration::defaultConfiguration();
    c.Ssl.setProtocol(p.SomenteTLS12 ? QSsl::TlsV1_2 : QSsl::TlsV1_2OrLater);
    c.Ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QList<QSslCertificate> cas = CasDoSistema();
    if (!p.ArquivoCA.isEmpty())
        cas += QSslCertificate::fromPath(p.ArquivoCA, QSsl::Pem) + QSslCertificate::fromPath(p.ArquivoCA, QSsl::Der);
    c.Ssl.setCaCertificates(cas);
    c.Ssl.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (comCert) {
        c.Ssl.setLocalCertificate(QSslCertificate(certDER, QSsl::Der));
        c.Ssl.setPrivateKey(QSslKey(chaveDER, QSsl::Rsa, QSsl::Der));
    }
    chaveDER.fill('\0');
    canais.Lista.push_back(c);
    return c;
}

} // namespace

TDFeHttpResposta DFeHttpPost(const TDFeHttpPedido& Pedido)
{
    TDFeHttpResposta r;
    const TCanal canal = Canal(Pedido);

    QNetworkRequest req { QUrl(Pedido.URL) };
    const QString mime = Pedido.MimeType.isEmpty() ? QStringLiteral("application/soap+xml") : Pedido.MimeType;
    req.setHeader(QNetworkRequest::ContentTypeHeader, QString(mime + QStringLiteral("; charset=utf-8")).toUtf8());
    req.setRawHeader("User-Agent", "Tivenco/" TIVENCO_VERSAO);
    if (!Pedido.SoapAction.isEmpty())
        req.setRawHeader("SOAPAction", '"' + Pedido.SoapAction.toUtf8() + '"');
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (req.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        req.setSslConfiguration(canal.Ssl);

    QNetworkReply* reply = canal.Nam->post(req, Pedido.Corpo);
    QEventLoop loop;
    QTimer limite;
    limite.setSingleShot(true);
    limite.setTimerType(Qt::PreciseTimer);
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
