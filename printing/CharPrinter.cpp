/*
 * Collects raw bytes in memory and submits them as one print job when the document ends.
 * TCharPrinter owns at most one TPrinterStream: OpenDoc creates it, SendData appends converted
 * text, and CloseDoc destroys it, which submits the job. ImprimeLinhasImpressora needs no stream
 * and submits its lines directly.
 */
#include "printing/CharPrinter.h"

#include "platform/print/RawPrint.h"
#include "platform/sys/CodePage.h"
#include "platform/ui/Dialogs.h"

TPrinterStream::TPrinterStream(const QString& aPrinter, const QString& aTitle)
    : fPrinter(aPrinter)
    , fTitle(aTitle)
{
    CreateHandle();
}

TPrinterStream::~TPrinterStream()
{
    FreeHandle();
}

void TPrinterStream::CreateHandle()
{
    FreeHandle();
    if (!RawPrinterExists(fPrinter))
        return;
    static int ultimo = 0;
    // The number only marks the document as open, so it must not be 0.
    FHandle = ++ultimo > 0 ? ultimo : (ultimo = 1);
    FDados.clear();
}

void TPrinterStream::FreeHandle()
{
    if (!FHandle)
        return;
    // Zeroed before the job goes out, so a second call finds nothing to send.
    FHandle = 0;
    // Spooler results are not examined: a slip that fails after its opening is not reported.
    QString erro;
    RawPrintJob(fPrinter, fTitle, FDados, erro);
    FDados.clear();
}

int TPrinterStream::Write(const char* Buffer, int Count)
{
    if (!FHandle || !Buffer || Count <= 0)
        return 0;
    FDados.append(Buffer, Count);
    return Count;
}

bool TCharPrinter::OpenDoc(const QString& aTitle)
{
    // A stream whose printer was missing is kept too, so CloseDoc must come before another
    // attempt.
    if (!FStream)
        FStream = std::make_unique<TPrinterStream>(RawCurrentPrinter(), aTitle);
    return DocumentoAberto();
}

void TCharPrinter::SendData(const QString& aData)
{
    if (!FStream)
        return;
    const QByteArray bytes = ToAnsi(aData);
    FStream->Write(bytes.constData(), int(bytes.size()));
}

void TCharPrinter::CloseDoc()
{
    FStream.reset();
}

bool ImprimeLinhasImpressora(const QString& Impressora, const QList<QByteArray>& Linhas)
{
    if (!RawPrinterExists(Impressora)) {
        ShowMessage(QStringLiteral("Impressora não encontrada. Defina em Configuraçòes de cupom"));
        return false;
    }
    QByteArray dados;
    for (const QByteArray& linha : Linhas)
        dados += linha + "\r\n";
    QString erro;
    return RawPrintJob(Impressora, QStringLiteral("Tivenco"), dados, erro) == TRawJobResult::Ok;
}
