/*
 * Lays out bands of elements on one page and draws that page on a painter, a PDF, a printer or as
 * HTML. A layout is built with NewBand, NewSubDetail and Add, and put in print order with Append.
 * Prepare must run next: it walks that order and PlaceBand turns each band into boxes in FPage,
 * with FAltura as the running bottom edge. The outputs only read FPage, so they share one geometry
 * in pixels at 96 per inch. PDF and printer go through Paint with a scale, while HTML writes text
 * as markup and borrows Paint for pictures and bar codes.
 */
#include "platform/print/BandReport.h"

#include "platform/print/Code128.h"
#include "platform/sys/Exceptions.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextStream>

// The band owns the element. The returned pointer stays good while more are added, since the
// vector moves only the unique_ptr, and the caller uses it to set the remaining fields.
TReportElement* TReportBand::Add(TReportElement::Kind Kind, const QString& Text, int FontPx, bool Bold, TRLAlign Align)
{
    auto e = std::make_unique<TReportElement>(Kind);
    e->Text = Text;
    e->FontPx = FontPx;
    e->Bold = Bold;
    e->Align = Align;
    // PlaceBand takes the height of a line from this field, and Paint draws the line through the
    // middle of it.
    if (Kind == TReportElement::DottedLine)
        e->Height = 5;
    Elements.push_back(std::move(e));
    return Elements.back().get();
}

TBandReport::TBandReport() = default;
TBandReport::~TBandReport() = default;

TReportBand* TBandReport::NewBand(const QString& Name, int MinHeight)
{
    // The report owns the band but does not print it until it is appended or listed in a
    // sub-detail.
    FBands.push_back(std::make_unique<TReportBand>(Name, MinHeight));
    return FBands.back().get();
}

TReportSubDetail* TBandReport::NewSubDetail(const QString& Name)
{
    FSubs.push_back(std::make_unique<TReportSubDetail>(Name));
    return FSubs.back().get();
}

void TBandReport::Append(TReportBand* Band)
{
    // Exactly one pointer of an item is set, and Prepare tells the two kinds apart by it.
    FOrder.push_back({ Band, nullptr });
}

void TBandReport::Append(TReportSubDetail* SubDetail)
{
    FOrder.push_back({ nullptr, SubDetail });
}

// With the default 302 px and side margins of 2 mm each: 302 - 4 * 3.78 = about 286.9 px.
double TBandReport::BandWidthPx() const
{
    return WidthPx - (MarginsMM.left() + MarginsMM.right()) * kPixelsPorMM;
}

// Serves both measuring in PlaceBand and drawing in Paint, so text fits the box computed for it.
// Qt needs a pixel size above zero, hence the lower bound.
QFont TBandReport::Font(const TReportElement& E) const
{
    QFont f(FontFamily);
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(qMax(1, E.FontPx));
    f.setBold(E.Bold);
    return f;
}

namespace {
// Shared by measuring and drawing as well, so a memo breaks its lines at the same places in both.
int Flags(const TReportElement& E)
{
    const int h = E.Align == TRLAlign::Center ? Qt::AlignHCenter
        : E.Align == TRLAlign::Right          ? Qt::AlignRight
                                              : Qt::AlignLeft;
    return h | Qt::AlignTop | (E.kind == TReportElement::Memo ? Qt::TextWordWrap : 0);
}
} // namespace

void TBandReport::PlaceBand(TReportBand& Band)
{
    // The handler runs before any element is read, so it can still change texts or visibility for
    // this printing. A skipped band takes no height and leaves no entry in FPlacedBands.
    if (Band.BeforePrint && !Band.BeforePrint())
        return;
    const double largura = BandWidthPx();
    const double topo = FAltura;
    double y = topo, linha = 0;
    bool primeiro = true;
    size_t inicioLinha = FPage.size();
    // Closes the current row. Its height is known only now, so bottom-anchored elements are moved
    // here: beside a memo 39 px high in a row at 100, a label 13 px high goes to 100 + 39 - 13 =
    // 126. With no row open it changes nothing.
    auto fecharLinha = [&] {
        for (size_t i = inicioLinha; i < FPage.size(); ++i)
            if (FPage[i].Element->AnchorBottom)
                FPage[i].Y = y + linha - FPage[i].H;
        y += linha;
        linha = 0;
        inicioLinha = FPage.size();
    };
    for (const auto& pe : Band.Elements) {
        const TReportElement& e = *pe;
        if (!e.Visible)
            continue;
        // Hidden elements were passed over above, so SameRow joins the last visible row. On the
        // first visible element it has no effect.
        if (!(e.SameRow && !primeiro))
            fecharLinha();
        primeiro = false;
        // Keeps the box inside the band: Left 200 and Width 120 in a band of 286.9 px leave a
        // width of 86.9.
        const double x = qBound(0.0, double(e.Left), largura);
        const double w = e.Width > 0 ? qMin(double(e.Width), largura - x) : largura - x;
        double h = 0;
        switch (e.kind) {
        case TReportElement::Label:
        case TReportElement::Memo: {
            const QFontMetricsF fm(Font(e));
            // The very tall rectangle lets the wrapped text take the height it needs. An empty
            // memo takes no room, while an empty label still keeps one line.
            if (e.kind == TReportElement::Memo)
                h = e.Text.isEmpty() ? 0 : fm.boundingRect(QRectF(0, 0, w, 1e6), Flags(e), e.Text).height();
            else
                h = fm.height();
            break;
        }
        case TReportElement::Image:
            h = e.Picture.isNull() ? 0 : (e.Height > 0 ? e.Height : e.Picture.height());
            break;
        default:
            h = e.Height;
        }
        // Text is copied, so a band repeated per record keeps each record's text. Font, colour,
        // alignment and picture are read through the element pointer when drawn, so every copy
        // shows their latest values.
        FPage.push_back({ &e, e.Text, x, y, w, h, &Band });
        linha = qMax(linha, h);
    }
    fecharLinha();
    // MinHeight only stretches: rows of 30 px in a band with a minimum of 40 move the bottom edge
    // by 40.
    FAltura = qMax(y, topo + Band.MinHeight);
    FPlacedBands.push_back({ &Band, topo, FAltura - topo });
}

// Starts from an empty page, so it can run again after the data changes. FPage points into the
// bands, which must outlive its use.
void TBandReport::Prepare()
{
    FPage.clear();
    FPlacedBands.clear();
    FAltura = 0;
    if (BeforePrint)
        BeforePrint();
    for (const Item& it : FOrder) {
        if (it.Band) {
            PlaceBand(*it.Band);
            continue;
        }
        TReportSubDetail& s = *it.Sub;
        // DataRecord is asked for 1, 2, 3 and so on until it returns false, each time before the
        // detail bands run their own handlers. Without a DataRecord there are no details, but the
        // summaries are still placed.
        for (int rec = 1; s.DataRecord && s.DataRecord(rec); ++rec)
            for (TReportBand* b : s.Details)
                PlaceBand(*b);
        for (TReportBand* b : s.Summaries)
            PlaceBand(*b);
    }
}

// Escala is device dots per layout pixel. Everything goes on one page, with no page breaks.
// Smoothing is off so that the edges of bars and picture modules are not blurred.
void TBandReport::Paint(QPainter& P, double Escala) const
{
    P.save();
    P.scale(Escala, Escala);
    P.setRenderHint(QPainter::SmoothPixmapTransform, false);
    P.setRenderHint(QPainter::Antialiasing, false);
    for (const TPlacedElement& pe : FPage) {
        const TReportElement& e = *pe.Element;
        const QRectF r(pe.X, pe.Y, pe.W, pe.H);
        switch (e.kind) {
        case TReportElement::Label:
        case TReportElement::Memo:
            P.setFont(Font(e));
            P.setPen(e.Color);
            P.drawText(r, Flags(e), pe.Text);
            break;
        case TReportElement::Image: {
            if (e.Picture.isNull())
                break;
            // Scaled to the box keeping its proportions, centred; modules stay sharp.
            QSizeF s = QSizeF(e.Picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
            if (e.Height <= 0)
                s = QSizeF(e.Picture.size()).boundedTo(r.size());
            // Spare room is shared between left and right only; the picture stays at the top of
            // its box.
            P.drawImage(QRectF(r.x() + (r.width() - s.width()) / 2, r.y(), s.width(), s.height()), e.Picture);
            break;
        }
        case TReportElement::Barcode128C: {
            // Code128C gives an empty list for digits it cannot encode, and then nothing is drawn.
            const QVector<int> larguras = Code128C(pe.Text);
            int total = 0;
            for (int l : larguras)
                total += l;
            if (total == 0)
                break;
            // Whole modules of at least one pixel; centred in its box.
            const double modulo = qMax(1.0, std::floor(r.width() / total));
            double x = r.x() + (r.width() - modulo * total) / 2;
            for (int i = 0; i < larguras.size(); ++i) {
                // Every symbol starts with a bar and all but the last have six widths, so even
                // positions are bars across the whole list.
                if (i % 2 == 0)
                    P.fillRect(QRectF(x, r.y(), modulo * larguras[i], r.height()), Qt::black);
                x += modulo * larguras[i];
            }
            break;
        }
        case TReportElement::DottedLine: {
            QPen pen(Qt::black, 1, Qt::DotLine);
            P.setPen(pen);
            const double y = r.y() + r.height() / 2;
            P.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
            break;
        }
        case TReportElement::Gap:
            break;
        }
    }
    P.restore();
}

void TBandReport::ExportPDF(const QString& FileName)
{
    QPdfWriter pdf(FileName);
    pdf.setTitle(Title);
    pdf.setCreator(QStringLiteral("Tivenco"));
    pdf.setResolution(300);
    pdf.setPageSize(
        QPageSize(QSizeF(PaperWidthMM, PaperHeightMM), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(MarginsMM, QPageLayout::Millimeter);
    QPainter p;
    if (!p.begin(&pdf))
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo \"%1\"").arg(FileName));
    // At 300 dots per inch the scale is 3.125. Page size and margins are set before begin() so
    // that they apply to the first page, and the margins put the painter's origin at the printable
    // area.
    Paint(p, pdf.resolution() / 96.0);
    p.end();
}

void TBandReport::Print(QPrinter& Printer)
{
    Printer.setDocName(Title);
    Printer.setColorMode(QPrinter::Color);
    Printer.setPageSize(
        QPageSize(QSizeF(PaperWidthMM, PaperHeightMM), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    Printer.setPageMargins(MarginsMM, QPageLayout::Millimeter);
    QPainter p;
    if (!Printer.isValid() || !p.begin(&Printer))
        throw Exception(QStringLiteral("Não foi possível imprimir em \"%1\"").arg(Printer.printerName()));
    Paint(p, Printer.resolution() / 96.0);
    p.end();
}

void TBandReport::ExportHTML(const QString& FileName)
{
    QString html;
    QTextStream o(&html);
    const double mm = kPixelsPorMM;
    o << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << Title.toHtmlEscaped()
      << "</title>\n<style>\nbody{margin:0;background:#fff}\n"
         ".pagina{position:relative;overflow:hidden;background:#fff;color:#000;font-family:Arial,'Liberation Sans',"
         "sans-serif}\n.e{position:absolute;white-space:pre-wrap;margin:0}\n</style></head><body>\n";
    o << QStringLiteral("<div class=\"pagina\" style=\"width:%1px;height:%2px;padding:%3px %4px %5px %6px\">\n")
             .arg(BandWidthPx(), 0, 'f', 0)
             .arg(PaperHeightMM * mm - (MarginsMM.top() + MarginsMM.bottom()) * mm, 0, 'f', 0)
             .arg(MarginsMM.top() * mm, 0, 'f', 0)
             .arg(MarginsMM.right() * mm, 0, 'f', 0)
             .arg(MarginsMM.bottom() * mm, 0, 'f', 0)
             .arg(MarginsMM.left() * mm, 0, 'f', 0);
    // Absolutely positioned boxes ignore the padding of the page, so the margins are added to each
    // position.
    const double ox = MarginsMM.left() * mm, oy = MarginsMM.top() * mm;
    for (const TPlacedElement& pe : FPage) {
        const TReportElement& e = *pe.Element;
        const QString caixa = QStringLiteral("left:%1px;top:%2px;width:%3px;height:%4px;")
                                  .arg(ox + pe.X, 0, 'f', 1)
                                  .arg(oy + pe.Y, 0, 'f', 1)
                                  .arg(pe.W, 0, 'f', 1)
                                  .arg(pe.H, 0, 'f', 1);
        switch (e.kind) {
        case TReportElement::Label:
        case TReportElement::Memo: {
            const char* alin = e.Align == TRLAlign::Center ? "center" : e.Align == TRLAlign::Right ? "right" : "left";
            o << "<p class=\"e\" style=\"" << caixa << "font-size:" << e.FontPx
              << "px;line-height:normal;text-align:" << alin << (e.Bold ? ";font-weight:bold" : "");
            if (e.Color != QColor(Qt::black))
                o << ";color:" << e.Color.name();
            o << "\">" << pe.Text.toHtmlEscaped() << "</p>\n";
            break;
        }
        case TReportElement::Image:
        case TReportElement::Barcode128C: {
            // Pictures and bar codes go in as PNG drawn at the page's own scale.
            QImage img(qMax(1, int(std::ceil(pe.W))), qMax(1, int(std::ceil(pe.H))), QImage::Format_RGB32);
            img.fill(Qt::white);
            {
                // The inner scope ends the painter before the image is saved. The temporary report
                // holds just this element, moved to the origin, so Paint draws it as on paper.
                QPainter p(&img);
                TBandReport so;
                so.FPage.push_back({ pe.Element, pe.Text, 0, 0, pe.W, pe.H, pe.Band });
                so.Paint(p, 1.0);
            }
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            o << "<img class=\"e\" style=\"" << caixa << "\" alt=\"" << pe.Text.toHtmlEscaped()
              << "\" src=\"data:image/png;base64," << QString::fromLatin1(png.toBase64()) << "\">\n";
            break;
        }
        case TReportElement::DottedLine:
            // The later height and top override those in caixa, which puts the line at mid-height
            // of its box as in Paint.
            o << "<div class=\"e\" style=\"" << caixa
              << "border-top:1px dotted #000;height:0;top:" << QString::number(oy + pe.Y + pe.H / 2, 'f', 1)
              << "px\"></div>\n";
            break;
        case TReportElement::Gap:
            break;
        }
    }
    o << "</div>\n</body></html>\n";
    // The file is opened only once the whole text is ready in memory.
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(html.toUtf8()) < 0)
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo \"%1\"").arg(FileName));
}
