/*
 * Splits a list of rows into pages of placed texts, then paints those pages on a PDF file or a
 * printer. Paginar does the whole layout in 96 per inch pixels without a device, and Pintar scales
 * the result to the resolution of the target, so both outputs break pages at the same rows.
 * ExportPDF and Print must give the device the same paper size and margins that Paginar subtracts,
 * or the boxes would not fit the printable area.
 */
#include "platform/print/RelatorioPaginado.h"

#include "platform/sys/Exceptions.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

int TRelatorioPaginado::LinhasPorPagina() const
{
    const double altura = (PaperHeightMM - MarginsMM.top() - MarginsMM.bottom()) * kPixelsPorMM;
    // With the default sizes at 96 pixels per inch, 277 mm are about 1046.9 pixels; less 70 for
    // the three bands, 976.9 / 16 gives 61 rows. The divisor and the result are held at 1 or more,
    // because Paginar divides by the result.
    const int cabem = int((altura - AlturaTitulo - AlturaColunas - AlturaRodape) / qMax(1, AlturaLinha));
    return qMax(1, cabem);
}

QList<TPaginaRelatorio> TRelatorioPaginado::Paginar() const
{
    const double largura = (PaperWidthMM - MarginsMM.left() - MarginsMM.right()) * kPixelsPorMM;
    const double altura = (PaperHeightMM - MarginsMM.top() - MarginsMM.bottom()) * kPixelsPorMM;
    const int porPagina = LinhasPorPagina();
    // Rounds up: with 61 rows to a page, 122 rows take 2 pages and 123 take 3. No rows would give
    // 0, which is raised to 1.
    const int paginas = qMax(1, int((Linhas.size() + porPagina - 1) / porPagina));
    QList<TPaginaRelatorio> lista;
    for (int p = 0; p < paginas; ++p) {
        TPaginaRelatorio pagina;
        pagina.Textos << TTextoRelatorio { Titulo, QRectF(0, 0, largura, AlturaTitulo), true, TRLAlign::Center,
            QStringLiteral("Titulo") };
        double x = 0;
        for (const TColunaRelatorio& c : Colunas) {
            pagina.Textos << TTextoRelatorio { c.Titulo, QRectF(x, AlturaTitulo, c.Largura, AlturaColunas), true,
                c.Alinhamento, QStringLiteral("Colunas") };
            x += c.Largura;
        }
        double y = AlturaTitulo + AlturaColunas;
        for (int i = p * porPagina; i < qMin(int(Linhas.size()), (p + 1) * porPagina); ++i) {
            x = 0;
            for (int k = 0; k < Colunas.size(); ++k) {
                // value(k) gives an empty text when a row has fewer texts than there are columns;
                // texts beyond the last column are not placed.
                pagina.Textos << TTextoRelatorio { Linhas[i].value(k), QRectF(x, y, Colunas[k].Largura, AlturaLinha),
                    false, Colunas[k].Alinhamento, QStringLiteral("Detalhe") };
                x += Colunas[k].Largura;
            }
            y += AlturaLinha;
        }
        // Placed from the bottom of the printable area, so the footer stays put on a last page
        // with few rows.
        pagina.Textos << TTextoRelatorio { QStringLiteral("Página %1 de %2").arg(p + 1).arg(paginas),
            QRectF(0, altura - AlturaRodape, largura, AlturaRodape), false, TRLAlign::Right, QStringLiteral("Rodape") };
        lista << pagina;
    }
    return lista;
}

void TRelatorioPaginado::Pintar(QPainter& Painter, const TPaginaRelatorio& Pagina, double Escala) const
{
    Painter.save();
    Painter.scale(Escala, Escala);
    for (const TTextoRelatorio& t : Pagina.Textos) {
        QFont fonte(QStringLiteral("Arial"));
        // Pixel sizes, unlike point sizes, grow with the painter's scale just as the boxes do.
        fonte.setPixelSize(t.Banda == u"Titulo" ? 16 : 11);
        fonte.setBold(t.Negrito);
        Painter.setFont(fonte);
        const int alinhamento = (t.Alinhamento == TRLAlign::Center         ? Qt::AlignHCenter
                                        : t.Alinhamento == TRLAlign::Right ? Qt::AlignRight
                                                                           : Qt::AlignLeft)
            | Qt::AlignVCenter;
        Painter.drawText(t.Caixa.adjusted(2, 0, -2, 0), alinhamento, t.Texto);
        if (t.Banda == u"Colunas")
            Painter.drawLine(t.Caixa.bottomLeft(), t.Caixa.bottomRight());
    }
    Painter.restore();
}

void TRelatorioPaginado::ExportPDF(const QString& FileName) const
{
    QPdfWriter pdf(FileName);
    pdf.setTitle(Titulo);
    pdf.setCreator(QStringLiteral("Tivenco"));
    pdf.setResolution(300);
    // Size and margins are set before the painter begins, so that the first page already has them.
    // ExactMatch keeps the given size instead of taking a standard one close to it.
    pdf.setPageSize(
        QPageSize(QSizeF(PaperWidthMM, PaperHeightMM), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(MarginsMM, QPageLayout::Millimeter);
    QPainter p;
    if (!p.begin(&pdf))
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo \"%1\"").arg(FileName));
    const QList<TPaginaRelatorio> paginas = Paginar();
    for (qsizetype i = 0; i < paginas.size(); ++i) {
        // The device opens with its first page, so a break is needed only before the later ones.
        if (i > 0)
            pdf.newPage();
        // 300 / 96 is 3.125, so a row of 16 pixels becomes 50 dots.
        Pintar(p, paginas[i], pdf.resolution() / 96.0);
    }
    p.end();
}

void TRelatorioPaginado::Print(QPrinter& Printer) const
{
    Printer.setDocName(Titulo);
    Printer.setPageSize(
        QPageSize(QSizeF(PaperWidthMM, PaperHeightMM), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    Printer.setPageMargins(MarginsMM, QPageLayout::Millimeter);
    QPainter p;
    if (!Printer.isValid() || !p.begin(&Printer))
        throw Exception(QStringLiteral("Não foi possível imprimir em \"%1\"").arg(Printer.printerName()));
    const QList<TPaginaRelatorio> paginas = Paginar();
    for (qsizetype i = 0; i < paginas.size(); ++i) {
        if (i > 0)
            Printer.newPage();
        Pintar(p, paginas[i], Printer.resolution() / 96.0);
    }
    p.end();
}

void VisualizarRelatorio(const TRelatorioPaginado& Relatorio)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer);
    preview.setObjectName(QStringLiteral("PreviewRelatorio"));
    // The preview may ask for the pages more than once, and each request paginates again and sets
    // the report's own paper size and margins. The captured reference stays valid because exec
    // blocks until the dialog closes.
    QObject::connect(
        &preview, &QPrintPreviewDialog::paintRequested, [&Relatorio](QPrinter* p) { Relatorio.Print(*p); });
    preview.exec();
}
