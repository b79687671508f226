/*
 * Sends one HTTP/1.1 GET or POST over a Qt socket and waits for the whole answer, keeping
 * connections open for later calls. A request picks a channel (TLS settings, proxy and idle
 * sockets) from a per-thread list, takes a live idle socket for the same origin or opens a new
 * one, writes the request and runs a local event loop. Arriving bytes feed an incremental parser
 * whose state ends that loop. The socket returns to its channel only after a complete answer that
 * allows reuse. Failures come back as fields of the response.
 */
#include "platform/net/HttpPost.h"

#include "TivencoVersao.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <deque>
#include <sys/socket.h>

namespace {

// Bounds the whole header block, and separately each trailer line of a chunked body.
constexpr qsizetype kMaxCabecalho = 64 * 1024;
// Checked against the announced size before the bytes are gathered, and against the running total
// when no length is announced.
constexpr qint64 kMaxCorpo = 64 * 1024 * 1024;
constexpr qsizetype kMaxLinhaBloco = 1024;

} // namespace

// Invalid is a final state: the buffer is dropped and the connection is marked as not reusable.
THttpLeitor::TEstado THttpLeitor::Erro(const char* motivo)
{
    FMotivo = QString::fromUtf8(motivo);
    FManter = false;
    FBuffer.clear();
    return FEstado = Invalido;
}

// After a complete answer, further bytes turn the result invalid, since they belong to no request.
// Empty input leaves the state as it is, and an invalid state stays invalid.
THttpLeitor::TEstado THttpLeitor::Alimentar(const QByteArray& dados)
{
    if (FEstado != Lendo)
        return dados.isEmpty() || FEstado == Invalido ? FEstado : Erro("dados depois da resposta");
    FBuffer += dados;
    return Avancar();
}

// A closed connection is a proper end only for a body that has neither a length nor chunks. With
// either of them the answer was cut short and becomes an error. An answer already complete keeps
// its state and only loses the right to reuse the connection.
THttpLeitor::TEstado THttpLeitor::FimDaConexao()
{
    FManter = false;
    if (FEstado != Lendo)
        return FEstado;
    if (FCabecalhoLido && FAteOFim)
        return FEstado = Completo;
    return Erro("conexão encerrada antes do fim da resposta");
}

// With its end not yet in the buffer, a line is already longer than the limit only when even an
// end starting at the buffer's last bytes would leave it so: the verdict then never depends on
// where the bytes were split.
bool THttpLeitor::LinhaJaPassa(qsizetype tamanhoDoFim, qsizetype limite) const
{
    // With a limit of 1024 and a two-byte end, 1025 bytes still pass, because the last one may be
    // the "\r" of a 1024-byte line; 1026 bytes fail.
    return FBuffer.size() - (tamanhoDoFim - 1) > limite;
}

// Bytes may come one at a time: the search resumes where the last one stopped.
qsizetype THttpLeitor::AcharFim(QByteArrayView fim)
{
    // Steps back by the length of the end less one, so that an end split between two reads is
    // found: after 10 bytes that finish in "\r", the search for "\r\n" resumes at index 9.
    const qsizetype p = FBuffer.indexOf(fim, qMax<qsizetype>(0, FVisto - (fim.size() - 1)));
    FVisto = p < 0 ? FBuffer.size() : 0; // a found line is taken off the buffer's front
    return p;
}

// Moves what is available, up to the bytes still owed, from the buffer to the body. True means
// nothing more is owed, which holds at once for a length of zero.
bool THttpLeitor::TomarRestante()
{
    const qint64 n = qMin<qint64>(FRestante, FBuffer.size());
    FCorpo += FBuffer.left(n);
    FBuffer.remove(0, n);
    FRestante -= n;
    return FRestante == 0;
}

THttpLeitor::TEstado THttpLeitor::Avancar()
{
    // Each pass consumes one finished element (header block, chunk size, chunk data, line end,
    // trailer line) and goes on with what is left, so several elements in one read are all
    // handled. Lendo is returned when the next element is not yet whole; the parser's fields hold
    // the position until the next call.
    for (;;) {
        if (!FCabecalhoLido) {
            const qsizetype fim = AcharFim("\r\n\r\n");
            if (fim < 0 ? LinhaJaPassa(4, kMaxCabecalho) : fim > kMaxCabecalho)
                return Erro("cabeçalho HTTP grande demais");
            if (fim < 0)
                return Lendo;
            // Splitting at "\n" leaves a "\r" at the end of the lines; the trimming below removes
            // it.
            const QList<QByteArray> linhas = FBuffer.left(fim).split('\n');
            FBuffer.remove(0, fim + 4);
            const QByteArray inicio = linhas.first().trimmed();
            // In "HTTP/1.1 200 OK" the minor version is at index 7, the space at 8 and the code at
            // 9 to 11, so 12 characters are the shortest valid line.
            if (!inicio.startsWith("HTTP/1.") || inicio.size() < 12 || inicio.at(8) != ' ')
                return Erro("linha de status HTTP inválida");
            bool ok = false;
            const int status = inicio.mid(9, 3).toInt(&ok);
            if (!ok || status < 100 || status > 999 || (inicio.size() > 12 && inicio.at(12) != ' '))
                return Erro("linha de status HTTP inválida");
            const bool http10 = inicio.at(7) == '0';
            qint64 tamanho = -1;
            bool chunked = false, fechar = false, manter = false;
            for (qsizetype i = 1; i < linhas.size(); ++i) {
                const QByteArray& l = linhas.at(i);
                const qsizetype dp = l.indexOf(':');
                if (dp <= 0)
                    return Erro("cabeçalho HTTP inválido");
                const QByteArray nome = l.left(dp).trimmed().toLower();
                const QByteArray valor = l.mid(dp + 1).trimmed().toLower();
                if (nome == "content-length") {
                    const qint64 n = valor.toLongLong(&ok);
                    // A repeated header is accepted only when its values agree, since two
                    // different lengths leave the end of the body undecided. The plus sign is
                    // refused separately because the number conversion would accept it.
                    if (!ok || n < 0 || valor.startsWith('+') || (tamanho >= 0 && tamanho != n))
                        return Erro("Content-Length inválido");
                    tamanho = n;
                } else if (nome == "transfer-encoding")
                    chunked = valor.endsWith("chunked");
                else if (nome == "connection") {
                    fechar = fechar || valor.contains("close");
                    manter = valor.contains("keep-alive");
                }
            }
            if (status < 200 && status != 101)
                continue; // interim answer: the real one follows
            FStatus = status;
            FCabecalhoLido = true;
            // HTTP/1.1 keeps the connection unless "close" is given; HTTP/1.0 keeps it only on
            // "keep-alive". In both, "close" wins when the two appear.
            FManter = http10 ? manter && !fechar : !fechar;
            if (status == 204 || status == 304 || status == 101) // no body: anything after it is foreign
                return FBuffer.isEmpty() ? (FEstado = Completo) : Erro("dados depois da resposta");
            // Chunked framing takes precedence over a Content-Length in the same header.
            if (chunked)
                FChunked = true;
            else if (tamanho >= 0) {
                if (tamanho > kMaxCorpo)
                    return Erro("resposta grande demais");
                FRestante = tamanho;
            } else {
                // With neither framing, only the closing of the connection marks the end of the
                // body, so the connection cannot serve another request.
                FAteOFim = true;
                FManter = false;
            }
        }
        if (FAteOFim) {
            if (FCorpo.size() + FBuffer.size() > kMaxCorpo)
                return Erro("resposta grande demais");
            FCorpo += FBuffer;
            FBuffer.clear();
            // Stays in Lendo however much arrives; FimDaConexao completes this kind of body.
            return Lendo;
        }
        if (!FChunked) {
            if (!TomarRestante())
                return Lendo;
            return FBuffer.isEmpty() ? (FEstado = Completo) : Erro("dados depois da resposta");
        }
        // For "5\r\nhello\r\n0\r\n\r\n": Tamanho reads 5, Dados copies "hello", FimDados drops the
        // line end, Tamanho reads 0, and Trailer meets the empty line and completes the answer.
        switch (FParte) {
        case Tamanho: {
            const qsizetype fim = AcharFim("\r\n");
            if (fim < 0 ? LinhaJaPassa(2, kMaxLinhaBloco) : fim > kMaxLinhaBloco)
                return Erro("tamanho de bloco inválido");
            if (fim < 0)
                return Lendo;
            // A chunk extension after ";" is ignored: "1A;x=1" gives 26.
            const QByteArray hex = FBuffer.left(fim).split(';').first().trimmed();
            FBuffer.remove(0, fim + 2);
            bool ok = false;
            const qint64 n = hex.toLongLong(&ok, 16);
            // At most 15 hexadecimal digits keep the value below 2^60, so adding it to the body
            // size below cannot overflow.
            if (!ok || n < 0 || hex.size() > 15 || hex.startsWith('+') || hex.startsWith('-'))
                return Erro("tamanho de bloco inválido");
            if (FCorpo.size() + n > kMaxCorpo)
                return Erro("resposta grande demais");
            FRestante = n;
            FParte = n == 0 ? Trailer : Dados;
            break;
        }
        case Dados:
            if (!TomarRestante())
                return Lendo;
            FParte = FimDados;
            break;
        case FimDados:
            if (FBuffer.size() < 2)
                return Lendo;
            if (!FBuffer.startsWith("\r\n"))
                return Erro("bloco sem fim de linha");
            FBuffer.remove(0, 2);
            FParte = Tamanho;
            break;
        case Trailer: {
            const qsizetype fim = AcharFim("\r\n");
            if (fim < 0 ? LinhaJaPassa(2, kMaxCabecalho) : fim > kMaxCabecalho)
                return Erro("cabeçalho HTTP grande demais");
            if (fim < 0)
                return Lendo;
            // Trailer fields are discarded; an empty line, found at position 0, ends the answer.
            FBuffer.remove(0, fim + 2);
            if (fim == 0)
                return FBuffer.isEmpty() ? (FEstado = Completo) : Erro("dados depois da resposta");
            break;
        }
        }
    }
}

namespace {

// Reading the system store costs about 100 ms; it does not change while the program runs.
const QList<QSslCertificate>& CasDoSistema()
{
    static const QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
    return cas;
}

// Connections are kept open between calls, which is what makes a call cheap; each client
// certificate, CA file, protocol and proxy has connections of its own, so a pooled connection
// never carries another certificate's session.
struct TCanal {
    // Digest of the settings the channel was made from; requests with equal settings share the
    // channel.
    QByteArray Chave;
    QSslConfiguration Ssl;
    QNetworkProxy Proxy;
    struct TLivre {
        QString Origem;
        // Becomes null if the socket is destroyed elsewhere; deleting a null pointer does nothing,
        // so the clean-up loops need no test.
        QPointer<QTcpSocket> Socket;
    };
    std::deque<TLivre> Livres;
};

struct TCanais {
    // A deque keeps references to the other elements valid when one is added at the back or
    // removed at the front, which the reference returned by Canal relies on.
    std::deque<TCanal> Lista;
    void Limpar()
    {
        // The sockets are created without a parent, so nothing else deletes them.
        for (TCanal& c : Lista)
            for (TCanal::TLivre& l : c.Livres)
                delete l.Socket.data();
        Lista.clear();
    }
    ~TCanais() { Limpar(); }
};

TCanais& Canais()
{
    thread_local TCanais canais; // sockets belong to the thread that made them
    return canais;
}

// The main thread's sockets go while the application (and its TLS back end) still exists.
bool FimRegistrado = false;

void ApagarCanaisDoPrincipal()
{
    Canais().Limpar();
    // Lets an application object created later in the same process register the clean-up again.
    FimRegistrado = false;
}

// The modification time and size of the CA file are part of the key, so a replaced file leads to a
// new channel instead of one that still holds the old certificates.
QByteArray ChaveDoCanal(const THttpPedido& p, const QByteArray& certDER, const QByteArray& chaveDER)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    const QFileInfo ca(p.ArquivoCA);
    for (const QByteArray& parte : { certDER, chaveDER, p.ArquivoCA.toUtf8(),
             QByteArray::number(ca.exists() ? ca.lastModified().toMSecsSinceEpoch() : 0),
             QByteArray::number(ca.exists() ? ca.size() : 0), QByteArray(p.SomenteTLS12 ? "1" : "0"),
             p.ProxyHost.trimmed().toUtf8(), p.ProxyPort.toUtf8(), p.ProxyUser.toUtf8(), p.ProxyPass.toUtf8() }) {
        // The length prefix keeps neighbouring parts apart: "ab","c" is hashed as "2:ab1:c" and
        // "a","bc" as "1:a2:bc".
        h.addData(QByteArray::number(parte.size()) + ':');
        h.addData(parte);
    }
    return h.result();
}

TCanal& Canal(const THttpPedido& p)
{
    TCanais& canais = Canais();
    // A certificate without its key, or a key without its certificate, counts as no client
    // certificate.
    const bool comCert = !p.CertificadoDER.isEmpty() && !p.ChavePrivadaDER.isEmpty();
    const QByteArray certDER = comCert ? p.CertificadoDER : QByteArray();
    QByteArray chaveDER = comCert ? p.ChavePrivadaDER : QByteArray();
    const QByteArray chave = ChaveDoCanal(p, certDER, chaveDER);
    for (TCanal& c : canais.Lista)
        if (c.Chave == chave) {
            chaveDER.fill('\0');
            return c;
        }
    // A thread keeps at most four channels. The one created first goes, even if it was used
    // recently, and its idle sockets go with it; references to it are dead from here on.
    if (canais.Lista.size() >= 4) {
        for (TCanal::TLivre& l : canais.Lista.front().Livres)
            delete l.Socket.data();
        canais.Lista.pop_front();
    }
    QCoreApplication* app = QCoreApplication::instance();
    // Only the main thread needs the routine, which Qt runs while the application object is being
    // destroyed. In other threads the thread_local destructor does the clean-up when the thread
    // ends. The flag prevents a second registration.
    if (app && app->thread() == QThread::currentThread() && !FimRegistrado) {
        qAddPostRoutine(ApagarCanaisDoPrincipal);
        FimRegistrado = true;
    }

    TCanal c;
    c.Chave = chave;
    // NoProxy is set explicitly because a socket left at its default follows the application-wide
    // proxy.
    c.Proxy = p.ProxyHost.trimmed().isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy)
                                              : QNetworkProxy(QNetworkProxy::HttpProxy, p.ProxyHost.trimmed(),
                                                  quint16(p.ProxyPort.toUInt()), p.ProxyUser, p.ProxyPass);
    c.Ssl = QSslConfiguration::defaultConfiguration();
    c.Ssl.setProtocol(p.SomenteTLS12 ? QSsl::TlsV1_2 : QSsl::TlsV1_2OrLater);
    c.Ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QList<QSslCertificate> cas = CasDoSistema();
    // The file is tried in both encodings; the one that does not fit adds no certificates. What it
    // holds is added to the system's authorities and does not replace them.
    if (!p.ArquivoCA.isEmpty())
        cas += QSslCertificate::fromPath(p.ArquivoCA, QSsl::Pem) + QSslCertificate::fromPath(p.ArquivoCA, QSsl::Der);
    c.Ssl.setCaCertificates(cas);
    if (comCert) {
        c.Ssl.setLocalCertificate(QSslCertificate(certDER, QSsl::Der));
        // The key is read as RSA in DER form, so a key of another kind does not load here.
        c.Ssl.setPrivateKey(QSslKey(chaveDER, QSsl::Rsa, QSsl::Der));
    }
    chaveDER.fill('\0');
    canais.Lista.push_back(std::move(c));
    return canais.Lista.back();
}

// An idle connection the server has closed (or that holds stray bytes) must not take a request:
// the request would be lost with no way to tell whether the server saw it.
bool Viva(QTcpSocket* s)
{
    if (!s || s->state() != QAbstractSocket::ConnectedState || s->bytesAvailable() > 0)
        return false;
    char c;
    // Peeks at the descriptor below Qt without waiting and without consuming the byte. A "would
    // block" error means open and quiet, zero means the peer has closed, and a positive count
    // means bytes that Qt has not read yet.
    const auto n = ::recv(int(s->socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0)
        return false;
    // TLS records after the handshake (session tickets, a closing alert): let the socket read them.
    s->waitForReadyRead(0);
    // After that read the connection is fit only if no application data came out and nothing more
    // is queued; a closing seen by the second peek returns 0 and fails the test.
    return s->state() == QAbstractSocket::ConnectedState && s->bytesAvailable() == 0
        && ::recv(int(s->socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT) < 0;
}

// Returns a socket that the caller now owns, or null when the origin has no live one. Dead sockets
// met on the way are deleted.
QTcpSocket* TomarLivre(TCanal& canal, const QString& origem)
{
    for (auto it = canal.Livres.begin(); it != canal.Livres.end(); ++it)
        if (it->Origem == origem) {
            QTcpSocket* s = it->Socket.data();
            // The entry leaves the list before it is tested, which invalidates the iterator; hence
            // the search restarts by recursion. Each round removes one entry, so it ends.
            canal.Livres.erase(it);
            if (Viva(s))
                return s;
            delete s;
            return TomarLivre(canal, origem);
        }
    return nullptr;
}

// Translates socket errors to the QNetworkReply codes that InternalErrorCode uses for the other
// failures too, so callers compare against one set of values.
int CodigoDoErro(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyProtocolError:
        return QNetworkReply::UnknownProxyError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

namespace {

// Blocks the caller until an answer, an error or the time limit. The nested event loop still
// delivers timers and socket events, so another request may run on this thread in the meantime.
THttpResposta RequisitarHttp(const THttpPedido& Pedido, bool Obter)
{
    THttpResposta r;
    const QUrl url(Pedido.URL);
    const QString esquema = url.scheme().toLower();
    const bool https = esquema == u"https";
    // Refused before a channel is looked up, so a bad address cannot push a useful channel out of
    // the list.
    if (!url.isValid() || url.host().isEmpty() || (!https && esquema != u"http")) {
        r.InternalErrorCode = QNetworkReply::ProtocolUnknownError;
        r.Erro = QStringLiteral("Endereço inválido: %1").arg(Pedido.URL);
        return r;
    }
    const quint16 porta = quint16(url.port(https ? 443 : 80));
    const QString origem = esquema + QStringLiteral("://") + url.host() + u':' + QString::number(porta);
    TCanal& canal = Canal(Pedido);
    // Copied because the reference may no longer be valid after the wait; the channel is found
    // again by this key.
    const QByteArray chaveDoCanal = canal.Chave;

    QTcpSocket* s = TomarLivre(canal, origem);
    if (!s) {
        if (https) {
            auto* ssl = new QSslSocket;
            ssl->setSslConfiguration(canal.Ssl);
            s = ssl;
        } else
            s = new QTcpSocket;
        // The proxy has to be set before the connection starts. Connecting only begins here and
        // finishes inside the event loop.
        s->setProxy(canal.Proxy);
        if (https)
            static_cast<QSslSocket*>(s)->connectToHostEncrypted(url.host(), porta);
        else
            s->connectToHost(url.host(), porta);
    }
    // Each TLS record goes out at once: waiting for the peer's delayed acknowledgement of the
    // previous one costs tens of milliseconds on every request larger than one record.
    QEventLoop loop;
    // Set now for a reused socket, and again on connection for a new one, which has no descriptor
    // to apply it to yet.
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(
        s, &QAbstractSocket::connected, &loop, [s] { s->setSocketOption(QAbstractSocket::LowDelayOption, 1); });

    // Only the encoded path and query go into the request line; a fragment in the address is not
    // sent.
    QByteArray alvo = url.path(QUrl::FullyEncoded).toLatin1();
    if (alvo.isEmpty())
        alvo = "/";
    if (url.hasQuery())
        alvo += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray pedido
        = (Obter ? "GET " : "POST ") + alvo + " HTTP/1.1\r\nHost: " + url.host(QUrl::FullyEncoded).toLatin1();
    // The port is named only when the address gives one; otherwise port() returns -1 and the
    // scheme's default is understood.
    if (url.port() > 0)
        pedido += ':' + QByteArray::number(porta);
    if (Obter)
        pedido += "\r\nUser-Agent: Tivenco/" TIVENCO_VERSAO "\r\nAccept: */*\r\nConnection: keep-alive\r\n\r\n";
    else {
        const QString tipo
            = Pedido.ContentType.isEmpty() ? QStringLiteral("application/soap+xml; charset=utf-8") : Pedido.ContentType;
        pedido += "\r\nContent-Type: " + tipo.toUtf8() + "\r\nUser-Agent: Tivenco/" TIVENCO_VERSAO "\r\n";
        if (!Pedido.SoapAction.isEmpty())
            pedido += "SOAPAction: \"" + Pedido.SoapAction.toUtf8() + "\"\r\n";
        // Head and body are joined in one buffer, with the length taken from the same Corpo that
        // is appended.
        pedido += "Content-Length: " + QByteArray::number(Pedido.Corpo.size()) + "\r\nConnection: keep-alive\r\n\r\n"
            + Pedido.Corpo;
    }

    THttpLeitor leitor;
    QTimer limite;
    limite.setSingleShot(true);
    // Qt's default coarse timer may be off by up to five percent.
    limite.setTimerType(Qt::PreciseTimer);
    bool esgotado = false;
    QAbstractSocket::SocketError erro = QAbstractSocket::UnknownSocketError;
    QString textoErro;
    QObject::connect(&limite, &QTimer::timeout, &loop, [&] {
        esgotado = true;
        loop.quit();
    });
    // Bytes after a complete answer stay in the socket, which is then not reused.
    QObject::connect(s, &QIODevice::readyRead, &loop, [&] {
        if (leitor.Estado() == THttpLeitor::Lendo && leitor.Alimentar(s->readAll()) != THttpLeitor::Lendo)
            loop.quit();
    });
    QObject::connect(s, &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError e) {
        // When the server closes, the bytes still in the socket are parsed before the parser is
        // told of the end. A body that runs until the close is then a success, and no error is
        // recorded.
        if (e == QAbstractSocket::RemoteHostClosedError && leitor.Estado() == THttpLeitor::Lendo) {
            leitor.Alimentar(s->readAll());
            if (leitor.FimDaConexao() == THttpLeitor::Completo) {
                loop.quit();
                return;
            }
        }
        // Keeps the first error, as later ones tend to be its consequences.
        if (textoErro.isEmpty()) {
            erro = e;
            textoErro = s->errorString();
        }
        loop.quit();
    });
    QObject::connect(s, &QAbstractSocket::disconnected, &loop, [&] {
        // Covers a disconnection the error handler has not already settled; once the parser has
        // left Lendo, this only ends the loop.
        if (leitor.Estado() == THttpLeitor::Lendo) {
            leitor.Alimentar(s->readAll());
            leitor.FimDaConexao();
        }
        loop.quit();
    });
    // One limit covers what remains of connecting, the handshake, sending and receiving; it does
    // not restart when data arrives. Zero or a negative value gives 5000 ms.
    limite.start(Pedido.TimeOut > 0 ? Pedido.TimeOut : 5000);
    // On a new socket Qt holds these bytes until the connection, and with TLS the handshake, is
    // ready.
    s->write(pedido);
    // A signal may already have fired, and quit() has no effect on a loop that is not yet running;
    // without this test the call would sit until the time limit. Mouse and keyboard events are
    // held back so that the user cannot start another action in the middle of the call.
    if (leitor.Estado() == THttpLeitor::Lendo && textoErro.isEmpty())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    limite.stop();

    // Complete means that a whole HTTP answer was read, whatever its status: a 500 arrives here
    // too, and the caller has to look at HTTPResultCode.
    if (leitor.Estado() == THttpLeitor::Completo && !esgotado) {
        r.Completa = true;
        r.HTTPResultCode = leitor.Status();
        r.Corpo = leitor.Corpo();
    } else if (esgotado) {
        r.InternalErrorCode = QNetworkReply::TimeoutError;
        r.Erro = QStringLiteral("Tempo de espera esgotado (%1 ms)").arg(Pedido.TimeOut);
    } else if (!textoErro.isEmpty()) {
        r.InternalErrorCode = CodigoDoErro(erro);
        r.Erro = textoErro;
    } else {
        // Reached when no socket error was recorded: the parser refused the answer, or the
        // connection ended before the answer did.
        r.InternalErrorCode = QNetworkReply::ProtocolFailure;
        r.Erro = QStringLiteral("Resposta HTTP inválida: %1").arg(leitor.Motivo());
    }

    // The handlers capture locals of this call by reference, and the socket may outlive it in the
    // channel. All of them use the loop as context, so this one call removes them, also before
    // abort() below can emit signals.
    s->disconnect(&loop);
    // The channel may have been dropped by a call made while this one waited.
    TCanal* dono = nullptr;
    for (TCanal& c : Canais().Lista)
        if (c.Chave == chaveDoCanal)
            dono = &c;
    // If the channel is gone there is nowhere to keep the socket, and it is closed like one whose
    // answer failed.
    if (r.Completa && leitor.ManterConexao() && dono && s->state() == QAbstractSocket::ConnectedState) {
        dono->Livres.push_back({ origem, s });
        // At most eight idle sockets per channel, counted over all origins; the one that has
        // waited longest is closed.
        if (dono->Livres.size() > 8) {
            delete dono->Livres.front().Socket.data();
            dono->Livres.pop_front();
        }
    } else {
        // abort() closes at once and discards unsent data, so a failed request does not wait for
        // the peer.
        s->abort();
        delete s;
    }
    return r;
}

} // namespace

THttpResposta HttpPost(const THttpPedido& Pedido)
{
    return RequisitarHttp(Pedido, false);
}

THttpResposta HttpGet(const THttpPedido& Pedido)
{
    return RequisitarHttp(Pedido, true);
}

// Copies only the address, CA file, proxy and time limit; the certificate, key and TLS version
// fields keep the defaults of THttpPedido.
THttpResposta HttpGet(const QString& URL, const THttpConexao& Conexao)
{
    THttpPedido pedido;
    pedido.URL = URL;
    pedido.ArquivoCA = Conexao.ArquivoCA;
    pedido.ProxyHost = Conexao.ProxyHost;
    pedido.ProxyPort = Conexao.ProxyPort;
    pedido.ProxyUser = Conexao.ProxyUser;
    pedido.ProxyPass = Conexao.ProxyPass;
    pedido.TimeOut = Conexao.TimeOut;
    return HttpGet(pedido);
}
