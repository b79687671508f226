/*
 * Lists the queues of the CUPS server, finds the default one and sends jobs of raw bytes. A job
 * goes through create, start document, write and finish in that order, and each failure copies the
 * library's last error at once, because the next CUPS call may replace it. The current printer is
 * only a name kept for the process: RawPrintJob doesn't consult it, so callers pass the queue
 * themselves.
 */
#include "platform/print/RawPrint.h"

#include <cups/cups.h>
#include <optional>

QStringList RawPrinterNames()
{
    QStringList names;
    // Asked of the server alone: the destination enumeration of the library would also
    // browse the network, which takes seconds.
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const attrs[] = { "printer-name" };
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, attrs);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        return names;
    // The response holds one printer-name per queue. The strings belong to the response, so they
    // are copied before ippDelete.
    for (ipp_attribute_t* attr = ippFindAttribute(response, "printer-name", IPP_TAG_NAME); attr;
         attr = ippFindNextAttribute(response, "printer-name", IPP_TAG_NAME))
        names << QString::fromUtf8(ippGetString(attr, 0, nullptr));
    ippDelete(response);
    return names;
}

QString RawDefaultPrinter()
{
    const char* name = cupsGetDefault2(CUPS_HTTP_DEFAULT);
    return name ? QString::fromUtf8(name) : QString();
}

TRawJobResult RawPrintJob(const QString& Printer, const QString& Title, const QByteArray& Data, QString& ErrorText)
{
    const QByteArray printer = Printer.toUtf8();
    const QByteArray title = Title.toUtf8();
    int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.constData(), title.constData(), 0, nullptr);
    if (job <= 0) {
        ErrorText = QString::fromUtf8(cupsLastErrorString());
        return TRawJobResult::NotCreated;
    }
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.constData(), job, title.constData(), CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE) {
        ErrorText = QString::fromUtf8(cupsLastErrorString());
        // The job already exists on the server, so it is cancelled rather than left waiting for a
        // document.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.constData(), job, 0);
        return TRawJobResult::NotDelivered;
    }
    // Empty Data skips the write, yet the document is still finished.
    if (!Data.isEmpty()
        && cupsWriteRequestData(CUPS_HTTP_DEFAULT, Data.constData(), size_t(Data.size())) != HTTP_STATUS_CONTINUE) {
        ErrorText = QString::fromUtf8(cupsLastErrorString());
        // The open request is ended first, as the cancel uses the same connection.
        cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.constData());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.constData(), job, 0);
        return TRawJobResult::NotDelivered;
    }
    // Statuses up to this one are IPP's successful ones, so ignored attributes, for instance,
    // still count as delivered.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ErrorText = QString::fromUtf8(cupsLastErrorString());
        return TRawJobResult::NotDelivered;
    }
    return TRawJobResult::Ok;
}

bool RawPrinterExists(const QString& Printer)
{
    const QString nome = Printer.trimmed();
    if (nome.isEmpty())
        return false;
    for (const QString& fila : RawPrinterNames())
        if (fila.compare(nome, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {
std::optional<QString> gImpressoraAtual; // none until first asked for or set
} // namespace

QString RawCurrentPrinter()
{
    // An empty default is stored too, so the server isn't asked again when it has none.
    if (!gImpressoraAtual)
        gImpressoraAtual = RawDefaultPrinter();
    return *gImpressoraAtual;
}

void SetRawCurrentPrinter(const QString& Printer)
{
    gImpressoraAtual = Printer;
}
