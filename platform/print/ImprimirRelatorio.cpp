#include "platform/print/ImprimirRelatorio.h"

#include "platform/print/BandReport.h"
#include "platform/sys/Exceptions.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

void ImprimirRelatorio(TBandReport& Relatorio, const QString& Impressora, int Copias, bool Preview, bool Dialogo)
{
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
