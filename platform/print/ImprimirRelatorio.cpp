#include "platform/print/ImprimirRelatorio.h"

#include "platform/print/BandReport.h"
#include "platform/sys/Exceptions.h"

#include <QCoreApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cups/cups.h>
#include <memory>

namespace {

// A printer made for a queue asks the print server for every queue, the queue's PPD and its
// options, which takes longer than drawing the job; the one made last is kept for the next job
// on the same queue. Printing is done by the GUI thread only.
struct TImpressoraPronta {
    QString Nome;
    QByteArray Identidade;
    std::unique_ptr<QPrinter> Printer;
};

TImpressoraPronta& ImpressoraPronta()
{
    static TImpressoraPronta pronta;
    return pronta;
}

// Released while the application and its print plug-in still exist.
void EsqueceImpressoraPronta()
{
    ImpressoraPronta() = TImpressoraPronta();
}

// What tells this queue from another one of the same name, asked of the server on each job (one
// request): the server, the queue's exact name, device, model and last configuration change.
// Empty when the server has no queue of that name.
QByteArray IdentidadeFila(const QString& Nome)
{
    const QByteArray nome = Nome.toUtf8();
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
            nome.constData())
        != HTTP_URI_STATUS_OK)
        return {};
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const attrs[]
        = { "printer-name", "device-uri", "printer-make-and-model", "printer-config-change-time" };
    ippAddStrings(
        request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(attrs)), nullptr, attrs);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QByteArray identidade;
    ipp_attribute_t* nomeFila = response ? ippFindAttribute(response, "printer-name", IPP_TAG_NAME) : nullptr;
    // The server matches names in any case; the queue asked for is the one of this exact name.
    if (nomeFila && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE
        && QByteArray(ippGetString(nomeFila, 0, nullptr)) == nome) {
        identidade = QByteArray(cupsServer()) + '\n';
        for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
            if (ippGetGroupTag(a) != IPP_TAG_PRINTER || !ippGetName(a))
                continue;
            char valor[1024];
            ippAttributeString(a, valor, sizeof valor);
            identidade += QByteArray(ippGetName(a)) + '=' + valor + '\n';
        }
    }
    ippDelete(response);
    return identidade;
}

QPrinter& ImpressoraDaFila(const QString& Nome)
{
    TImpressoraPronta& pronta = ImpressoraPronta();
    const QByteArray identidade = IdentidadeFila(Nome);
    if (identidade.isEmpty()) {
        EsqueceImpressoraPronta();
        throw Exception(QStringLiteral("Impressora \"%1\" não encontrada").arg(Nome));
    }
    if (!pronta.Printer || pronta.Nome != Nome || pronta.Identidade != identidade) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setPrinterName(Nome);
        static bool registrado = false;
        if (!registrado) {
            qAddPostRoutine(EsqueceImpressoraPronta);
            registrado = true;
        }
        pronta = TImpressoraPronta { Nome, identidade, std::move(printer) };
    }
    return *pronta.Printer;
}

} // namespace

void ImprimirRelatorio(TBandReport& Relatorio, const QString& Impressora, int Copias, bool Preview, bool Dialogo)
{
    if (!Impressora.isEmpty() && !Preview && !Dialogo) {
        QPrinter& printer = ImpressoraDaFila(Impressora);
        printer.setCopyCount(qMax(1, Copias));
        Relatorio.Prepare();
        try {
            Relatorio.Print(printer);
        } catch (...) {
            // Made again for the next job.
            EsqueceImpressoraPronta();
            throw;
        }
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!Impressora.isEmpty()) {
        if (QPrinterInfo::printerInfo(Impressora).isNull())
            throw Exception(QStringLiteral("Impressora \"%1\" não encontrada").arg(Impressora));
        printer.setPrinterName(Impressora);
    } else if (QPrinterInfo::defaultPrinter().isNull()) {
        throw Exception(QStringLiteral("Nenhuma impressora padrão definida"));
    }
    printer.setCopyCount(qMax(1, Copias));
    if (Preview) {
        QPrintPreviewDialog preview(&printer);
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [&Relatorio](QPrinter* p) {
            Relatorio.Prepare();
            Relatorio.Print(*p);
        });
        preview.exec();
        return;
    }
    if (Dialogo) {
        QPrintDialog dialogo(&printer);
        if (dialogo.exec() != QDialog::Accepted)
            return;
    }
    Relatorio.Prepare();
    Relatorio.Print(printer);
}
