#pragma once
// The simulated authority's reading of HTTP requests: one request taken off the front of the
// bytes received so far. Outside input: any bytes give a request, a wait for more, or a refusal.

#include <QByteArray>
#include <QList>
#include <QString>

namespace sefazsim {

struct TPedidoHttp {
    QByteArray Caminho;
    QByteArray Cabecalhos; // request line and header lines, as received
    QByteArray Corpo;
    QString Acao; // from SOAPAction, else the content type's action parameter
};

enum class TLeitura { Incompleto, Pronto, Invalido };

constexpr qsizetype kMaxCabecalhoHttp = 64 * 1024;
constexpr qint64 kMaxCorpoHttp = 16 * 1024 * 1024;

inline QString AcaoDaRequisicao(const QByteArray& cabecalhos)
{
    QString acao;
    for (const QByteArray& l : cabecalhos.split('\n')) {
        const QByteArray linha = l.trimmed();
        const QByteArray baixa = linha.toLower();
        if (baixa.startsWith("soapaction:"))
            acao = QString::fromLatin1(linha.mid(11).trimmed()).remove(u'"');
        else if (baixa.startsWith("content-type:") && acao.isEmpty()) {
            const qsizetype p = baixa.indexOf("action=");
            if (p >= 0)
                acao = QString::fromLatin1(linha.mid(p + 7)).section(u';', 0, 0).remove(u'"').trimmed();
        }
    }
    return acao;
}

// Consumes the request from the front of buffer when it is complete; a refused request leaves the
// buffer as it was (the connection is to be closed).
inline TLeitura LerPedidoHttp(QByteArray& buffer, TPedidoHttp& pedido)
{
    const qsizetype fimCab = buffer.indexOf("\r\n\r\n");
    if (fimCab < 0)
        return buffer.size() > kMaxCabecalhoHttp ? TLeitura::Invalido : TLeitura::Incompleto;
    if (fimCab > kMaxCabecalhoHttp)
        return TLeitura::Invalido;
    const QByteArray cab = buffer.left(fimCab);
    const QList<QByteArray> linhas = cab.split('\n');
    const QList<QByteArray> inicio = linhas.first().trimmed().split(' ');
    if (inicio.size() != 3 || inicio[0].isEmpty() || !inicio[1].startsWith('/') || !inicio[2].startsWith("HTTP/1."))
        return TLeitura::Invalido;
    qint64 tamanho = -1;
    for (qsizetype i = 1; i < linhas.size(); ++i) {
        const QByteArray linha = linhas[i].trimmed().toLower();
        if (linha.startsWith("transfer-encoding:"))
            return TLeitura::Invalido; // SOAP clients send a length; chunked bodies are not served
        if (!linha.startsWith("content-length:"))
            continue;
        const QByteArray valor = linha.mid(15).trimmed();
        bool ok = !valor.isEmpty() && valor.size() <= 10;
        for (char c : valor)
            ok = ok && c >= '0' && c <= '9';
        const qint64 n = ok ? valor.toLongLong() : -1;
        if (n < 0 || n > kMaxCorpoHttp || (tamanho >= 0 && tamanho != n))
            return TLeitura::Invalido;
        tamanho = n;
    }
    if (tamanho < 0)
        tamanho = 0;
    if (buffer.size() - (fimCab + 4) < tamanho)
        return TLeitura::Incompleto;
    pedido.Caminho = inicio[1];
    pedido.Cabecalhos = cab;
    pedido.Corpo = buffer.mid(fimCab + 4, tamanho);
    pedido.Acao = AcaoDaRequisicao(cab);
    buffer.remove(0, fimCab + 4 + tamanho);
    return TLeitura::Pronto;
}

} // namespace sefazsim
