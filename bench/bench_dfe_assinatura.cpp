// Signing and verifying a 100-item NFC-e (about 100 KB) with the OpenSSL back-end, beside
// xmlsec1 signing the same template as a whole process. Goal: under 5 ms per document each.

#include "fiscal/nfce/FscDFeOpenSSL.h"
#include "tests/support/DFeTeste.h"
#include "tests/support/TestPki.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

const QByteArray& NotaGrande()
{
    // Built on the first call and then kept, so all three benchmarks work on the same bytes.
    static const QByteArray nota = dfeteste::Nota(100, "PEDIDO 123;OBRIGADO PELA PREFERENCIA", 350);
    return nota;
}

TDFeSSL& Fachada()
{
    static TDFeSSL ssl;
    static bool pronto = false;
    // The library, the password and the PFX are set before the certificate is loaded. The flag is
    // raised last, so a load that throws is tried again on the next call instead of leaving a
    // half-prepared object in use.
    if (!pronto) {
        ssl.SetSSLLib(libOpenSSL);
        ssl.SetSenha(TTestPki::Instancia().Senha);
        ssl.SetDadosPFX(TTestPki::Instancia().ECNPJ.Pfx);
        ssl.CarregarCertificado();
        pronto = true;
    }
    return ssl;
}

void BM_Assinar(benchmark::State& state)
{
    TDFeSSL& ssl = Fachada();
    for (auto _ : state)
        benchmark::DoNotOptimize(ssl.Assinar(NotaGrande(), QStringLiteral("NFe"), QStringLiteral("infNFe")));
    state.counters["bytes"] = double(NotaGrande().size());
}

void BM_Verificar(benchmark::State& state)
{
    TDFeSSL& ssl = Fachada();
    // Signed once before the loop, so only the verification is timed.
    const QByteArray assinado = ssl.Assinar(NotaGrande(), QStringLiteral("NFe"), QStringLiteral("infNFe"));
    QString msg;
    for (auto _ : state)
        if (!ssl.VerificarAssinatura(assinado, msg, QStringLiteral("infNFe")))
            state.SkipWithError("assinatura inválida");
}

void BM_XmlSec1Processo(benchmark::State& state)
{
    TDFeSSL& ssl = Fachada();
    // The note with a signature block inserted but not signed: xmlsec1 fills it in and writes the
    // result to the other file, so the template serves for every pass.
    const QString modelo = dfeteste::GravarTemp(
        QStringLiteral("modelo.xml"), ssl.SSLClass()->InserirSignature(NotaGrande(), QStringLiteral("NFe"), true, {}));
    const QString saida = dfeteste::GravarTemp(QStringLiteral("saida.xml"), {});
    // The --id-attr option tells xmlsec1 that Id is an identifier on infNFe; without a DTD it
    // could not resolve the signature's reference to that element.
    const QStringList args { QStringLiteral("--sign"), QStringLiteral("--pkcs12"),
        TTestPki::Instancia().ECNPJ.ArquivoPfx, QStringLiteral("--pwd"),
        QString::fromLatin1(TTestPki::Instancia().Senha), QStringLiteral("--id-attr:Id"), QStringLiteral("infNFe"),
        QStringLiteral("--output"), saida, modelo };
    // The time includes starting the process and reading its files. Compare the wall time here, as
    // the CPU time covers this process and not the child.
    for (auto _ : state)
        if (dfeteste::Executar(QStringLiteral("xmlsec1"), args) != 0)
            state.SkipWithError("xmlsec1 falhou");
}

BENCHMARK(BM_Assinar)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Verificar)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_XmlSec1Processo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
