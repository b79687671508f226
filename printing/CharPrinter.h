#pragma once
// Raw text to the process's current printer: TPrinterStream is one raw print document, TCharPrinter
// writes text pieces to such a document. A printer that cannot be opened leaves the document
// closed and every write is ignored, so a slip simply does not print; callers that must know ask
// OpenDoc's answer.

#include <QByteArray>
#include <QString>
#include <memory>

class TPrinterStream {
public:
    // Opens the document on the printer at once.
    TPrinterStream(const QString& aPrinter, const QString& aTitle);
    // Ends the document: its bytes go to the printer as one job.
    ~TPrinterStream();
    TPrinterStream(const TPrinterStream&) = delete;
    TPrinterStream& operator=(const TPrinterStream&) = delete;

    // Count bytes of Buffer into the document; the number written (0 without a document).
    int Write(const char* Buffer, int Count);
    // Non-zero while a document is open.
    int Handle() const { return FHandle; }

private:
    void CreateHandle();
    void FreeHandle();
    QString fPrinter;
    QString fTitle;
    QByteArray FDados;
    int FHandle = 0;
};

class TCharPrinter {
public:
    TCharPrinter() = default;
    virtual ~TCharPrinter() = default;
    TCharPrinter(const TCharPrinter&) = delete;
    TCharPrinter& operator=(const TCharPrinter&) = delete;

    // Opens a document on the current printer unless one is open; True when a document is open
    // afterwards (False: no such printer, the pieces sent will be dropped).
    virtual bool OpenDoc(const QString& aTitle);
    // The text in the Windows-1252 code page, one byte per character, as one write; no line
    // break is added.
    void SendData(const QString& aData);
    // Ends the document (one print job); nothing when none is open.
    virtual void CloseDoc();

    TPrinterStream* PrintStream() const { return FStream.get(); }
    bool DocumentoAberto() const { return FStream && FStream->Handle() != 0; }

private:
    std::unique_ptr<TPrinterStream> FStream;
};

// Prints the lines, each in the Windows-1252 code page followed by CR LF, as one raw job on the
// named printer. A printer that cannot be opened is reported ("Impressora não encontrada. ...")
// and nothing prints; the answer says whether the job was handed to the printer.
bool ImprimeLinhasImpressora(const QString& Impressora, const QList<QByteArray>& Linhas);
