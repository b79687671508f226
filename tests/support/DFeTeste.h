#pragma once
// Fixtures of the signing and transport tests: NFC-e 4.00 notes written by hand, the schema
// folder of the repository, a local HTTPS server and a runner for command-line tools.

#include "tests/support/TestPki.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslServer>
#include <QString>
#include <QStringList>

namespace dfeteste {

// How long a normal road waits for a simulated authority or service. The program's own time-out is
// a real authority's bound; a simulator sharing a loaded machine with the sanitizers may take longer,
// and only one that hangs reaches this. A test of the time-out itself uses a peer that never
// answers, with a time-out of its own.
constexpr int kEsperaSimuladorMs = 30000;
// A delay no test waits out (the simulators' AtrasoMs): the peer never answers.
inline const QByteArray kNuncaResponde = "AtrasoMs=600000\n";

inline const QByteArray kId = "NFe35261212345678000195650010000001231123456784";

// An unsigned NFC-e of the given number of items. infCpl as the writer leaves it: line breaks
// already turned into ";". Extra text per item makes the note bigger (benchmark).
QByteArray Nota(
    int itens = 1, const QByteArray& infCpl = "PEDIDO 123;OBRIGADO PELA PREFERENCIA", int textoExtraPorItem = 0);

QString PastaSchemas();
QString SchemaNFe();

// Runs a program; returns its exit code (-1 when it did not start) and its merged output.
int Executar(const QString& programa, const QStringList& argumentos, QByteArray* saida = nullptr);

QString GravarTemp(const QString& nome, const QByteArray& dados);

// An element's text, the first one from a position on; null when absent.
inline QByteArray TextoElemento(const QByteArray& xml, const QByteArray& tag, qsizetype de = 0)
{
    const QByteArray abre = "<" + tag + ">";
    const qsizetype a = xml.indexOf(abre, de);
    if (a < 0)
        return QByteArray();
    const qsizetype b = xml.indexOf("</" + tag + ">", a);
    return xml.mid(a + abre.size(), b - a - abre.size());
}

// HTTPS on 127.0.0.1 that requests the client certificate and answers a scripted status.
class TServidorHttps : public QObject {
public:
    explicit TServidorHttps(const TTestCertificado& certificado, bool somenteTLS11 = false);
    quint16 Porta() const { return FServidor.serverPort(); }
    QString Url(const QString& caminho = QStringLiteral("/ws/NFeAutorizacao4.asmx")) const;

    int Status = 200;
    QByteArray CorpoResposta = "<retorno>ok</retorno>";
    bool Responder = true;

    // The last request.
    QByteArray Cabecalhos;
    QByteArray Corpo;
    QSslCertificate CertificadoCliente;
    int Requisicoes = 0;

    // A header's value in the last request (names compared without regard to case).
    QByteArray Cabecalho(const QByteArray& nome) const;

private:
    QSslServer FServidor;
};

} // namespace dfeteste
