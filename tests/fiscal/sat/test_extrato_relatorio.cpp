// The CF-e extract as a report: real PDF files read back with poppler and zbar, the paper the
// report asks for, its HTML export and a print through a private CUPS server.
#include "ExtratoTeste.h"
#include "fiscal/sat/FscSATExtratoFortesFr.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/PdfTeste.h"
#include "tests/support/PrivateCups.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>

using namespace extratoteste;
using namespace pdfteste;

namespace {

// An extract set to export a PDF into a folder of its own. The folder is declared first, so it is
// removed after the report object is gone, together with the files made in it.
struct Extrato {
    QTemporaryDir dir;
    TFscSATExtratoFortes ext;
    QString pdf;
    Extrato()
    {
        pdf = dir.filePath(QStringLiteral("extrato.pdf"));
        ext.Filtro = fiPDF;
        ext.SetNomeArquivo(pdf);
    }
};

} // namespace

// Reads the finished file back as a user's tools would: the text, the embedded font, the page size
// and the codes as scanned symbols.
TEST(TFscSATExtratoFortes, PdfHoldsTheTextAndTheCodes)
{
    Sat sat("tpAmb=1\n");
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe cfe;
    sat.Vender(VendaApp(), cfe);

    Extrato e;
    e.ext.ImprimirExtrato(&cfe);
    ASSERT_TRUE(QFileInfo::exists(e.pdf));
    const QString t = TextoPDF(e.pdf);
    // The report formats some fields differently from the receipt printer: the CNPJ in bare
    // digits, the extract number without leading zeros and the quantity with four decimals even
    // when it is whole.
    for (const char* esperado : { "MERCADO SÃO JOSÉ", "EMPRESA DE TESTE DO SIMULADOR LTDA", "RUA DAS FLORES, 100",
             "CENTRO - SÃO JOSÉ - 01001-000", "CNPJ:11222333000181 IE:111222333444 IM:12345", "Extrato N°: 123",
             "CUPOM FISCAL ELETRÔNICO - SAT", "CPF/CNPJ Consumidor: 123.456.789-09", "Razão Social/Nome: José da Silva",
             "#|COD|DESC|QTD|UN| VL UN R$|(VLTR R$)*| VL ITEM R$", "0001 Café torrado 2,0000 kg X 3,990",
             "0002 Pão de queijo 1,2500 un X 10,000", "Valor Líquido", "TOTAL R$ 19,98", "Dinheiro 20,00",
             "Troco R$ 0,02", "OBSERVAÇÕES DO CONTRIBUINTE", "Obrigado", "Volte sempre",
             "Valor aproximado dos Tributos deste Cupom 3,10", "SAT N°: 900004019", "12/12/2026 10:00:00",
             "3526 1211 2223 3300 0181 5990 0004 0190 0012 3123 4565", "Projeto Fsc" })
        EXPECT_TRUE(t.contains(QString::fromUtf8(esperado))) << esperado << "\n" << t.toStdString();
    // Arial is drawn with its metric-compatible stand-in.
    EXPECT_TRUE(Rodar(QStringLiteral("pdffonts"), { e.pdf }).contains(QStringLiteral("LiberationSans")));
    // The sum is 1495 px; at 96 px to the inch that is 395.6 mm, rounded to 396 before the 50 mm
    // are added.
    EXPECT_EQ(PaginaMM(e.pdf), QSize(80, 446)); // 2 items: (2 x 2 x 204 + 264 + 331 + 84) px -> 396 mm + 50

    // The codes are decoded from the file, which shows that they can be scanned and not merely
    // that an image is present.
    const QStringList s = Simbolos(e.pdf, e.dir.path());
    const QString chave = cfe.infCFe.ID;
    EXPECT_TRUE(s.contains(QStringLiteral("QR-Code:") + chave + QStringLiteral("|20261212100000|19.98|12345678909|")
        + cfe.ide.assinaturaQRCODE))
        << s.join('\n').toStdString();
    // The key is split into two bar codes of 22 digits on the 80 mm paper, as on a narrow receipt
    // printer.
    EXPECT_TRUE(s.contains(QStringLiteral("CODE-128:") + chave.left(22))) << s.join('\n').toStdString();
    EXPECT_TRUE(s.contains(QStringLiteral("CODE-128:") + chave.mid(22))) << s.join('\n').toStdString();
}

TEST(TFscSATExtratoFortes, PaperHeights)
{
    struct Caso {
        int itens;
        int mm;
    };
    // Each item adds 2 x 204 px, about 108 mm: 18 more items take 1309 to 3252. The 29th would
    // lead to 3360 but the page stays at 3276, so the height has a ceiling. The page keeps the
    // same formula with the QR code turned off.
    for (const Caso c : { Caso { 10, 1309 }, Caso { 28, 3252 }, Caso { 29, 3276 } }) {
        SCOPED_TRACE(c.itens);
        Sat sat("tpAmb=1\n");
        ASSERT_TRUE(sat.Pronto());
        dfeCFe::TCFe cfe;
        sat.Vender(VendaApp(c.itens), cfe);
        Extrato e;
        e.ext.ImprimeQRCode = false;
        e.ext.ImprimirExtrato(&cfe);
        EXPECT_EQ(PaginaMM(e.pdf), QSize(80, c.mm));
    }
    // Runs the cancellation in both environments; the flag gives the device's settings and the
    // expected differences.
    for (const bool homologacao : { false, true }) {
        SCOPED_TRACE(homologacao);
        Sat sat(homologacao ? "" : "tpAmb=1\n");
        ASSERT_TRUE(sat.Pronto());
        dfeCFe::TCFe cfe;
        sat.Vender(VendaApp(), cfe);
        dfeCFeCanc::TCFeCanc canc;
        sat.Cancelar(cfe, canc);
        Extrato e;
        e.ext.ImprimirExtratoCancelamento(&cfe, &canc);
        // The test banner makes the homologation page 22 mm taller.
        EXPECT_EQ(PaginaMM(e.pdf), QSize(80, homologacao ? 284 : 262));
        const QString t = TextoPDF(e.pdf);
        EXPECT_TRUE(t.contains(QStringLiteral("CANCELAMENTO")));
        EXPECT_TRUE(t.contains(QStringLiteral("DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO")));
        EXPECT_TRUE(t.contains(QStringLiteral("DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO")));
        EXPECT_TRUE(t.contains(homologacao ? QStringLiteral("Extrato N°: 000000") : QStringLiteral("Extrato N°: 124")))
            << t.toStdString();
        // Comparing with the flag checks both directions: the banner must be there in homologation
        // and must be absent in production.
        EXPECT_EQ(t.contains(QStringLiteral("= T E S T E =")), homologacao);
        EXPECT_EQ(t.contains(QString(45, QLatin1Char('>'))), homologacao);
    }
}

TEST(TFscSATExtratoFortes, HomologationSummaryAndNotes)
{
    Sat sat;
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe cfe;
    sat.Vender(VendaApp(), cfe);
    cfe.Emit.cRegTrib = RTSimplesNacional;
    auto& obs = cfe.InfAdic.obsFisco.Add();
    obs.xCampo = QStringLiteral("xCampo1");
    obs.xTexto = QStringLiteral("texto um");

    Extrato e;
    e.ext.ImprimirExtrato(&cfe);
    const QString completo = TextoPDF(e.pdf);
    EXPECT_TRUE(completo.contains(QStringLiteral("Extrato N°: 000000")));
    EXPECT_TRUE(completo.contains(QStringLiteral("= T E S T E =")));
    // Here the Simples Nacional note comes after the authority's notes.
    const qsizetype nota = completo.indexOf(QStringLiteral("xCampo1-texto um"));
    const qsizetype simples
        = completo.indexOf(QStringLiteral("ICMS a ser recolhido conforme LC 123/2006 - Simples Nacional"));
    EXPECT_GT(nota, 0);
    EXPECT_GT(simples, nota);
    for (const char* presente : { "#|COD", "0001 Café torrado", "Subtotal", "Descontos", "* Valor Aproximado" })
        EXPECT_TRUE(completo.contains(QString::fromUtf8(presente))) << presente;

    // Written to the same file name, so the summary replaces the full extract, whose text has
    // already been read into completo.
    e.ext.ImprimirExtratoResumido(&cfe);
    const QString resumo = TextoPDF(e.pdf);
    // The search is case-sensitive, which keeps the item footnote "* Valor Aproximado" apart from
    // the tax total "Valor aproximado dos Tributos", a line that the summary retains.
    for (const char* ausente :
        { "#|COD", "0001 Café torrado", "Valor Líquido", "Subtotal", "Descontos", "* Valor Aproximado" })
        EXPECT_FALSE(resumo.contains(QString::fromUtf8(ausente))) << ausente;
    for (const char* presente : { "TOTAL R$ 19,98", "Dinheiro 20,00", "Troco R$", "xCampo1-texto um",
             "Simples Nacional", "Valor aproximado dos Tributos deste Cupom", "SAT N°: 900004019" })
        EXPECT_TRUE(resumo.contains(QString::fromUtf8(presente))) << presente;
}

TEST(TFscSATExtratoFortes, BareFileNameLandsNextToTheProgram)
{
    Sat sat("tpAmb=1\n");
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe cfe;
    sat.Vender(VendaApp(), cfe);
    // The process number keeps test runs at the same time from using one another's file, as the
    // program folder is shared.
    const QString nome = QStringLiteral("extrato-teste-%1.pdf").arg(QCoreApplication::applicationPid());
    const QString esperado = QDir(ProgramFolder()).filePath(nome);
    // A file left by an earlier run would make the existence check pass without a new export.
    QFile::remove(esperado);
    TFscSATExtratoFortes ext;
    ext.Filtro = fiPDF;
    ext.SetNomeArquivo(nome);
    ext.PrinterName = QStringLiteral("impressora-que-nao-existe"); // not used by an export
    ext.ImprimirExtrato(&cfe);
    EXPECT_TRUE(QFileInfo::exists(esperado));
    EXPECT_FALSE(TextoPDF(esperado).isEmpty());
    QFile::remove(esperado);
}

TEST(TFscSATExtratoFortes, HtmlExportAndFailures)
{
    Sat sat("tpAmb=1\n");
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe cfe;
    sat.Vender(VendaApp(), cfe);
    QTemporaryDir dir;
    TFscSATExtratoFortes ext;
    ext.Filtro = fiHTML;
    ext.SetNomeArquivo(dir.filePath(QStringLiteral("extrato.html")));
    ext.ImprimirExtrato(&cfe);
    QFile f(dir.filePath(QStringLiteral("extrato.html")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    // The angle brackets on both sides require the text to be the whole content of an element, not
    // part of a longer one.
    EXPECT_TRUE(html.contains(QStringLiteral(">MERCADO SÃO JOSÉ<")));
    EXPECT_TRUE(html.contains(QStringLiteral(">CUPOM FISCAL ELETRÔNICO - SAT<")));
    EXPECT_TRUE(html.contains(QStringLiteral(">TOTAL R$<")));
    // The images are embedded as data, so the page needs no files beside it.
    EXPECT_GE(html.count(QStringLiteral("src=\"data:image/png;base64,")), 3); // two bar codes and the QR code

    // A file that cannot be written and a printer that does not exist are reported.
    ext.Filtro = fiPDF;
    // The missing folders are not created; the export raises an exception.
    ext.SetNomeArquivo(dir.filePath(QStringLiteral("nao/existe/extrato.pdf")));
    EXPECT_THROW(ext.ImprimirExtrato(&cfe), Exception);
    // Without an export filter the report goes to a printer, and now the name that an export
    // ignores has to exist.
    ext.Filtro = fiNenhum;
    ext.PrinterName = QStringLiteral("impressora-que-nao-existe");
    try {
        ext.ImprimirExtrato(&cfe);
        FAIL() << "printed to a printer that does not exist";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Impressora \"impressora-que-nao-existe\" não encontrada"));
    }
}

TEST(TFscSATExtratoFortes, PrintReachesACupsQueue)
{
    Sat sat("tpAmb=1\n");
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe cfe;
    sat.Vender(VendaApp(), cfe);
    // Must be in place before the extract prints and has to live until the job has been read.
    TPrivateCups cups;
    const QString arquivo = cups.AddQueue(QStringLiteral("extrato"));
    TFscSATExtratoFortes ext;
    ext.PrinterName = QStringLiteral("extrato");
    ext.ImprimirExtrato(&cfe);
    // Printing is asynchronous, so the job is waited for. Either PDF or PostScript is accepted as
    // the form in which it reaches the queue.
    const QByteArray job = cups.WaitJobCount(arquivo, 1);
    EXPECT_TRUE(job.startsWith("%PDF") || job.startsWith("%!PS"))
        << job.left(40).toStdString() << cups.ErrorLog().toStdString();
}

// The preview and the print dialog: closing them prints nothing; confirming the dialog prints.
TEST(TFscSATExtratoFortes, PreviewAndPrintDialog)
{
    Sat sat("tpAmb=1\n");
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe cfe;
    sat.Vender(VendaApp(), cfe);
    TPrivateCups cups;
    // The extract gets no printer name in this test, so a confirmed print goes to this queue, the
    // one that was added.
    const QString arquivo = cups.AddQueue(QStringLiteral("padrao"), true);
    TFscSATExtratoFortes ext;

    {
        TModalDriver driver;
        // The answer must be registered before the call, because the dialog is modal and
        // ImprimirExtrato does not return until it closes.
        driver.OnNext<QPrintPreviewDialog>([](QPrintPreviewDialog* d) { d->reject(); });
        ext.MostrarPreview = true;
        ext.ImprimirExtrato(&cfe);
        // Zero pending answers proves that the dialog really opened. Without this check, a preview
        // that was skipped would look like one that was closed.
        EXPECT_EQ(driver.Pending(), 0);
    }
    ext.MostrarPreview = false;
    ext.MostrarSetup = true;
    {
        TModalDriver driver;
        driver.OnNext<QPrintDialog>([](QPrintDialog* d) { d->reject(); });
        ext.ImprimirExtrato(&cfe);
        EXPECT_EQ(driver.Pending(), 0);
    }
    // Checked before the confirmed print below, which creates this file.
    EXPECT_FALSE(QFileInfo::exists(arquivo)) << "a closed preview or print dialog printed";
    {
        TModalDriver driver;
        // The same settings as in the rejected case, so the user's answer is the one thing that
        // makes the difference.
        driver.OnNext<QPrintDialog>([](QPrintDialog* d) { d->accept(); });
        ext.ImprimirExtrato(&cfe);
        EXPECT_EQ(driver.Pending(), 0);
    }
    EXPECT_TRUE(cups.WaitJobCount(arquivo, 1).startsWith("%PDF")) << cups.ErrorLog().toStdString();
}
