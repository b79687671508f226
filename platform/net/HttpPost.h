#pragma once
// HTTP(S) POST of a request body (or a GET), optionally with a TLS client certificate, waited on in a local
// event loop bounded by the time-out (windows keep painting; user input waits). The server is
// always verified: TLS 1.2 or later, its certificate against the system store plus an optional
// CA file, and its host name. Connections stay open between calls of the same settings.

#include <QByteArray>
#include <QString>

struct THttpPedido {
    QString URL;
    QByteArray Corpo;
    QString SoapAction; // sent as SOAPAction: "action" when not empty
    QString ContentType; // the whole header value; empty: "application/soap+xml; charset=utf-8"
    QByteArray CertificadoDER, ChavePrivadaDER; // the client certificate; empty: none
    QString ArquivoCA;
    QString ProxyHost, ProxyPort, ProxyUser, ProxyPass;
    int TimeOut = 5000;
    bool SomenteTLS12 = false; // exactly TLS 1.2 instead of 1.2 or later
};

struct THttpResposta {
    bool Completa = false; // an HTTP answer arrived (whatever its status)
    int HTTPResultCode = 0;
    int InternalErrorCode = 0; // the network layer's error (QNetworkReply codes) when no answer arrived
    QString Erro; // the network layer's text of that error
    QByteArray Corpo;
};

THttpResposta HttpPost(const THttpPedido& Pedido);
// The same road for a download: no body, so Corpo, SoapAction and ContentType are not sent.
THttpResposta HttpGet(const THttpPedido& Pedido);

// What a component that downloads a published table carries: its proxy, a CA file beside the
// system store and the bounded wait of the whole download.
struct THttpConexao {
    QString ProxyHost, ProxyPort, ProxyUser, ProxyPass;
    QString ArquivoCA;
    int TimeOut = 30000; // ms
};
THttpResposta HttpGet(const QString& URL, const THttpConexao& Conexao);

// Reads one HTTP/1.x answer from bytes as they arrive: interim 1xx answers skipped, the body
// delimited by Content-Length, chunked coding or the end of the connection.
class THttpLeitor {
public:
    enum TEstado { Lendo, Completo, Invalido };
    TEstado Alimentar(const QByteArray& dados);
    TEstado FimDaConexao(); // the peer closed: completes a body that runs to the end
    TEstado Estado() const { return FEstado; }
    int Status() const { return FStatus; }
    const QByteArray& Corpo() const { return FCorpo; }
    bool ManterConexao() const { return FManter; }
    QString Motivo() const { return FMotivo; }

private:
    TEstado Erro(const char* motivo);
    TEstado Avancar();
    bool LinhaJaPassa(qsizetype tamanhoDoFim, qsizetype limite) const;
    qsizetype AcharFim(QByteArrayView fim);
    bool TomarRestante(); // moves what the buffer holds of FRestante into the body; true when all came
    QByteArray FBuffer;
    QByteArray FCorpo;
    TEstado FEstado = Lendo;
    int FStatus = 0;
    bool FCabecalhoLido = false;
    enum TParte { Tamanho, Dados, FimDados, Trailer };
    bool FChunked = false;
    TParte FParte = Tamanho;
    bool FAteOFim = false;
    bool FManter = false;
    qint64 FRestante = 0; // of the body (Content-Length) or of the current chunk
    qsizetype FVisto = 0; // bytes at the buffer's front already searched for a line end
    QString FMotivo;
};
