// Round trips against the simulated authority on 127.0.0.1: one status call and one synchronous
// authorisation of a 30-item NFC-e, median of several, beside the time the simulator spent.
// Goal: the client's own share under 5 ms.

#include "fiscal/nfce/FscDFe.h"
#include "fiscal/nfce/dfePedidosNFe.h"
#include "tests/support/DFeTeste.h"
#include "tests/support/SefazSimTeste.h"
#include "tests/support/TestPki.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>

namespace {

// Takes its own copy, so sorting leaves the caller's order alone. With an even count it returns
// the upper of the two middle values; an empty list gives 0 instead of reading past the end.
double Mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Reads one number per line starting at line index desde and divides by 1000 to get the
// milliseconds the round trips use, so 2500 becomes 2.5. A log that can't be opened gives an empty
// list, which counts as zero earlier entries.
std::vector<double> TemposDoSimulador(const QString& arquivo, qsizetype desde)
{
    QFile f(arquivo);
    std::vector<double> r;
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const QList<QByteArray> linhas = f.readAll().split('\n');
    // A trailing newline leaves an empty last piece after the split; skipping it keeps a false 0
    // out of the median.
    for (qsizetype i = desde; i < linhas.size(); ++i)
        if (!linhas[i].isEmpty())
            r.push_back(linhas[i].toDouble() / 1000.0);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const TTestPki& pki = TTestPki::Instancia();
    dfeteste::TSefazSim sim;
    if (!sim.Iniciar())
        return 1;
    const QString estado = sim.Estado();

    TFscDFe dfe;
    TConfiguracoes* c = dfe.Configuracoes();
    c->Geral()->SetSSLLib(libOpenSSL);
    c->Certificados()->SetArquivoPFX(pki.ECNPJ.ArquivoPfx);
    c->Certificados()->SetSenha(pki.Senha);
    c->Certificados()->SetArquivoCA(pki.CA.ArquivoCertPEM);
    c->Arquivos()->SetIniServicos(sim.Servicos());
    auto url = [&](const char* servico) {
        return dfe.LerURLDeParams(
            QStringLiteral("NFCe"), QStringLiteral("SP"), taHomologacao, QString::fromLatin1(servico), 4.00);
    };
    // Stops inside the open xmlns value: each request appends its service name and the closing
    // quote.
    const QByteArray ns
        = "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
          "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/";
    const QByteArray status = ns
        + "NFeStatusServico4\"><consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
          "<tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ></nfeDadosMsg></soap12:Body></"
          "soap12:Envelope>";
    // Signed once, before any timer starts, so signing is no part of the measured round trip.
    const QByteArray nota = dfe.SSL().Assinar(dfeteste::Nota(30), QStringLiteral("NFe"), QStringLiteral("infNFe"));
    const QByteArray autorizacao = ns + "NFeAutorizacao4\">"
        + dfeNFe::TextoEnviNFe(QStringLiteral("4.00"), QStringLiteral("1"), true, true, { nota })
        + "</nfeDadosMsg></soap12:Body></soap12:Envelope>";

    const int n = 15;
    // Subtracts one median from the other, so the last figure is not the median of per-call
    // differences.
    auto medir = [&](const QByteArray& corpo, const QString& u, const char* nome) {
        std::vector<double> ida;
        // Entries already logged are counted first, so the simulator's median covers this series
        // alone: after 15 lines, reading resumes at index 15.
        const qsizetype antes = TemposDoSimulador(estado + QStringLiteral("/tempos.log"), 0).size();
        for (int i = 0; i < n; ++i) {
            // A fresh copy each round keeps corpo the same for the next send.
            QByteArray e = corpo;
            QElapsedTimer t;
            t.start();
            dfe.SSL().Enviar(e, u, QString());
            ida.push_back(t.nsecsElapsed() / 1e6);
        }
        const double total = Mediana(ida);
        const double simulador = Mediana(TemposDoSimulador(estado + QStringLiteral("/tempos.log"), antes));
        std::printf("%-32s round trip %7.2f ms   simulator %6.2f ms   client and transport %7.2f ms\n", nome, total,
            simulador, total - simulador);
    };
    medir(status, url("NfeStatusServico"), "status");
    // After the first call the same note meets the duplicate check: signature verified, then 204.
    medir(autorizacao, url("NfeAutorizacao"), "sync authorisation, 30 items");
    return 0;
}
