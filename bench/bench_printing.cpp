// Tag decoding and code-page encoding of a CF-e-sized receipt (60 lines, a Code 128 bar code
// and a QR code), per printer family. Goal: under 200 microseconds per receipt.

#include "printing/FscPosPrinter.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
// Builds the receipt as tagged text with CR LF between entries. Accented letters are included on
// purpose in the path of the code-page encoding, as plain ASCII would not exercise it.
QString Cupom()
{
    QStringList l;
    l << QStringLiteral("</zera></ce><n>MERCADO BOA VISTA LTDA</n>")
      << QStringLiteral("<c>Rua das Acácias, 1234 - Centro - São José/SC</c>")
      << QStringLiteral("CNPJ: 12.345.678/0001-95  IE: 254.123.456") << QStringLiteral("</linha_simples>")
      << QStringLiteral("<n>Extrato No. 000123</n>") << QStringLiteral("CUPOM FISCAL ELETRÔNICO - SAT")
      << QStringLiteral("</linha_simples></ae><c>");
    l << QStringLiteral("#|COD|DESC|QTD|UN|VL UN R$|(VL TR R$)*|VL ITEM R$");
    for (int i = 1; i <= 30; ++i) {
        // Item 1 gives "001 7891000000001 PRODUTO DE EXEMPLO NÚMERO 001 AÇÚCAR": the first arg
        // fills both %1 places, the second completes the code. With the quantity line below, 30
        // items make 60 lines.
        l << QStringLiteral("%1 789100000%2 PRODUTO DE EXEMPLO NÚMERO %1 AÇÚCAR")
                 .arg(i, 3, 10, QLatin1Char('0'))
                 .arg(i, 4, 10, QLatin1Char('0'));
        l << QStringLiteral("<ad>1,000 UN X 12,34 (1,23) 12,34</ad>");
    }
    // Ends the <c> opened before the column headings, so that tag spans all the items.
    l << QStringLiteral("</c></linha_simples>") << QStringLiteral("<e><n>TOTAL R$ 370,20</n></e>")
      << QStringLiteral("Dinheiro                                  400,00")
      << QStringLiteral("Troco R$                                   29,80")
      << QStringLiteral("</linha_simples></ce><c>Tributos aproximados Lei 12.741/2012 R$ 45,67</c>")
      << QStringLiteral("SAT No. 900004019") << QStringLiteral("12/12/2026 - 09:08:07")
      << QStringLiteral("<c>3526 1212 3456 7800 0195 5900 0900 0040 1900 0123 4567</c>")
      << QStringLiteral("<code128c>35261212345678000195590009000040190001234567</code128c>")
      << QStringLiteral("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error>"
                        "<qrcode>35261212345678000195590009000040190001234567|20261212090807|370.20||"
                        "OGYqXK8c4O2Pf7F0sH3Q8mJ2bRk5vT9wZa1cYdE6gHi7jKl8mNo9pQr0sTu1vWx2yZ3aBc4dEf5gHi6jKl7m"
                        "No8pQr9sTu0vWx1yZ2aBc3dEf4gHi5jKl6mNo7pQr8sTu9vWx0yZ1aBc2dEf3gHi4jKl5mNo6pQr7sTu8==</qrcode>")
      << QStringLiteral("</ae>Consulte o QR Code pelo aplicativo DE OLHO NA NOTA") << QStringLiteral("</corte_total>");
    return l.join(QStringLiteral("\r\n"));
}

// Built once, before main runs, so composing the text is in none of the timings.
const QString kCupom = Cupom();

std::unique_ptr<TFscPosPrinter> Impressora(TFscPosPrinterModelo Modelo)
{
    auto p = std::make_unique<TFscPosPrinter>();
    p->SetModelo(Modelo);
    p->SetPaginaDeCodigo(pc850);
    p->SetPorta(QStringLiteral("DLL"));
    // Takes the bytes the device would send and only marks them as used. It is set before Ativar,
    // so it is already in place during activation.
    p->Device()->HookEnviaString = [](const QByteArray& s) { benchmark::DoNotOptimize(s.constData()); };
    p->Ativar();
    return p;
}

// Encoding, decoding and hand-over of the whole receipt, as the extract prints it.
void BM_Imprimir(benchmark::State& state)
{
    // The argument is the model's enum value, supplied by the range registered below.
    auto p = Impressora(TFscPosPrinterModelo(state.range(0)));
    state.SetLabel(p->PosPrinterClass()->ModeloStr.toStdString());
    for (auto _ : state) {
        // The text is added again in each pass, so filling the buffer is timed together with
        // printing.
        p->Buffer().Add(kCupom);
        p->Imprimir(QString(), false, true, true, 1);
    }
}

// The tag decoding alone, on text already in the printer's code page.
void BM_Decodificar(benchmark::State& state)
{
    auto p = Impressora(TFscPosPrinterModelo(state.range(0)));
    state.SetLabel(p->PosPrinterClass()->ModeloStr.toStdString());
    // Encoded once outside the loop, in the pc850 chosen by Impressora, which leaves only the
    // decoding in the timing.
    const QByteArray texto = p->CodificarPaginaDeCodigo(kCupom);
    for (auto _ : state)
        benchmark::DoNotOptimize(p->TagProcessor().DecodificarTagsFormatacao(texto));
}

// The code-page encoding alone.
void BM_Codificar(benchmark::State& state)
{
    auto p = Impressora(ppEscPosEpson);
    // Replaces the pc850 set by Impressora with the page under test.
    p->SetPaginaDeCodigo(TFscPosPaginaCodigo(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(p->CodificarPaginaDeCodigo(kCupom));
}

// DenseRange runs every integer between the two values, both included, so it relies on the models
// being consecutive in the enum. One placed outside these ends would not be measured.
BENCHMARK(BM_Imprimir)->DenseRange(ppEscPosEpson, ppEscDiebold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decodificar)->DenseRange(ppEscPosEpson, ppEscDiebold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Codificar)->DenseRange(pcNone, pc1252)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Created before the benchmarks run, so it outlives the printers, which are local to each
    // benchmark function.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
