#pragma once
// A small banded report engine: bands printed in order, sub-details repeating their bands once
// per record, bands that decide before printing whether they print, memos that grow with their
// text. Layouts are code. One prepared page is painted on a printer (a CUPS queue), a PDF file
// or written as HTML. Sizes are screen pixels at 96 per inch, as the layouts are designed.

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

inline constexpr double kPixelsPorMM = 3.7795275590551181103; // 96 per inch

enum class TRLAlign { Left, Center, Right };

class TReportElement {
public:
    enum Kind { Label, Memo, Image, Barcode128C, DottedLine, Gap };
    TReportElement(Kind K)
        : kind(K)
    {
    }

    Kind kind;
    QString Text; // label and memo text; bar code digits
    int FontPx = 11;
    bool Bold = false;
    QColor Color = Qt::black; // of label and memo text
    TRLAlign Align = TRLAlign::Left;
    // Horizontal place within the band; Width 0 reaches the band's right edge.
    int Left = 0;
    int Width = 0;
    // Image box, bar code and gap height; 0 for an image: its own size.
    int Height = 0;
    QImage Picture;
    bool Visible = true;
    // Shares the row of the element before it instead of starting a new one.
    bool SameRow = false;
    // Sits at the bottom of its row (a total beside a memo that grew).
    bool AnchorBottom = false;
};

class TReportBand {
public:
    explicit TReportBand(QString AName, int AMinHeight = 0)
        : Name(std::move(AName))
        , MinHeight(AMinHeight)
    {
    }
    TReportElement* Add(TReportElement::Kind Kind, const QString& Text = QString(), int FontPx = 11, bool Bold = false,
        TRLAlign Align = TRLAlign::Left);

    QString Name;
    int MinHeight;
    // Asked just before the band prints; false skips it.
    std::function<bool()> BeforePrint;
    std::vector<std::unique_ptr<TReportElement>> Elements;
};

// Detail bands once per record, then summary bands.
class TReportSubDetail {
public:
    explicit TReportSubDetail(QString AName)
        : Name(std::move(AName))
    {
    }
    QString Name;
    // Record numbers from 1; returns false when there is no such record (end of data).
    std::function<bool(int RecNo)> DataRecord;
    std::vector<TReportBand*> Details;
    std::vector<TReportBand*> Summaries;
};

// One placed piece of the prepared page, in pixels from the top-left of the printable area.
struct TPlacedElement {
    const TReportElement* Element;
    QString Text;
    double X, Y, W, H;
    const TReportBand* Band;
};

// One band as printed, in pixels from the top of the printable area.
struct TPlacedBand {
    const TReportBand* Band;
    double Y, H;
};

class TBandReport {
public:
    TBandReport();
    ~TBandReport();

    QString Title;
    QString FontFamily = QStringLiteral("Arial");
    int WidthPx = 302; // the whole paper width
    double PaperWidthMM = 80;
    double PaperHeightMM = 100;
    QMarginsF MarginsMM { 2, 2, 2, 20 };

    TReportBand* NewBand(const QString& Name, int MinHeight = 0);
    TReportSubDetail* NewSubDetail(const QString& Name);
    // The print order: bands and sub-details as they are appended.
    void Append(TReportBand* Band);
    void Append(TReportSubDetail* SubDetail);
    std::function<void()> BeforePrint;

    // Runs the handlers and places every element; the page the outputs below draw.
    void Prepare();
    const std::vector<TPlacedElement>& Page() const { return FPage; }
    const std::vector<TPlacedBand>& PlacedBands() const { return FPlacedBands; }
    double ContentHeightPx() const { return FAltura; }
    double BandWidthPx() const;

    // These raise Exception with the reason when the output cannot be made.
    void ExportPDF(const QString& FileName);
    void ExportHTML(const QString& FileName);
    void Print(QPrinter& Printer);
    void Paint(QPainter& Painter, double Escala) const;

private:
    struct Item {
        TReportBand* Band = nullptr;
        TReportSubDetail* Sub = nullptr;
    };
    void PlaceBand(TReportBand& Band);
    QFont Font(const TReportElement& E) const;

    std::vector<std::unique_ptr<TReportBand>> FBands;
    std::vector<std::unique_ptr<TReportSubDetail>> FSubs;
    std::vector<Item> FOrder;
    std::vector<TPlacedElement> FPage;
    std::vector<TPlacedBand> FPlacedBands;
    double FAltura = 0;
};
