// The report engine: which bands print, how they stack and grow, and the codes it draws.
#include "platform/print/BandReport.h"
#include "platform/print/Code128.h"
#include "platform/print/QRCode.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using E = TReportElement;

TEST(Code128, SubsetCSymbols)
{
    // "12": start C (211232), the pair 12 (112232), check (105 + 1 x 12) mod 103 = 14 (122231), stop.
    const QVector<int> esperado = { 2, 1, 1, 2, 3, 2, 1, 1, 2, 2, 3, 2, 1, 2, 2, 2, 3, 1, 2, 3, 3, 1, 1, 1, 2 };
    EXPECT_EQ(Code128C(QStringLiteral("12")), esperado);
    // Every symbol is 11 modules wide and the stop 13: 22 digits are 11 pairs plus start and check.
    int soma = 0;
    for (int l : Code128C(QStringLiteral("3526121122233300018159")))
        soma += l;
    EXPECT_EQ(soma, 13 * 11 + 13);
    for (const char* ruim : { "", "123", "12a4", "１２" })
        EXPECT_TRUE(Code128C(QString::fromUtf8(ruim)).isEmpty()) << ruim;
}

TEST(QRCode, OnePixelPerModuleWithAQuietZone)
{
    const QImage img = QRCodeImagem(QStringLiteral("SÃO JOSÉ|123"));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), img.height());
    EXPECT_EQ((img.width() - 2 - 21) % 4, 0) << "a QR symbol is 21 + 4k modules";
    for (int i = 0; i < img.width(); ++i) {
        EXPECT_EQ(img.pixel(i, 0), qRgb(255, 255, 255));
        EXPECT_EQ(img.pixel(0, i), qRgb(255, 255, 255));
        EXPECT_EQ(img.pixel(i, img.height() - 1), qRgb(255, 255, 255));
    }
    // The finder pattern's dark corner sits right after the one-module quiet zone.
    EXPECT_EQ(img.pixel(1, 1), qRgb(0, 0, 0));
}

TEST(TBandReport, BandsSubDetailsAndGrowingMemos)
{
    TBandReport r;
    r.WidthPx = 302;
    r.MarginsMM = QMarginsF(2, 2, 2, 4);
    int registros = 0;

    TReportBand* cab = r.NewBand(QStringLiteral("cab"), 30);
    E* titulo = cab->Add(E::Label, QStringLiteral("Título"), 16, true, TRLAlign::Center);
    TReportBand* oculta = r.NewBand(QStringLiteral("oculta"));
    oculta->Add(E::Label, QStringLiteral("não sai"));
    oculta->BeforePrint = [] { return false; };

    TReportSubDetail* sub = r.NewSubDetail(QStringLiteral("itens"));
    sub->DataRecord = [&registros](int RecNo) {
        registros = RecNo;
        return RecNo <= 3;
    };
    TReportBand* det = r.NewBand(QStringLiteral("det"));
    E* memo = det->Add(E::Memo, QString(), 9);
    memo->Width = 100;
    E* total = det->Add(E::Label, QStringLiteral("9,99"), 9, false, TRLAlign::Right);
    total->SameRow = true;
    total->Left = 200;
    total->AnchorBottom = true;
    det->BeforePrint = [&] {
        memo->Text = registros == 2 ? QStringLiteral("uma descrição longa que não cabe numa linha só de cem pixels")
                                    : QStringLiteral("curta");
        return true;
    };
    TReportBand* resumo = r.NewBand(QStringLiteral("resumo"));
    resumo->Add(E::Label, QStringLiteral("fim"));
    sub->Details = { det };
    sub->Summaries = { resumo };

    r.Append(cab);
    r.Append(oculta);
    r.Append(sub);
    r.Prepare();

    QStringList textos;
    for (const TPlacedElement& p : r.Page())
        textos << p.Text;
    EXPECT_EQ(textos,
        QStringList({ "Título", "curta", "9,99", "uma descrição longa que não cabe numa linha só de cem pixels", "9,99",
            "curta", "9,99", "fim" }));
    const auto& pg = r.Page();
    EXPECT_EQ(pg[0].Element, titulo);
    EXPECT_DOUBLE_EQ(pg[1].Y, 30) << "the header keeps its least height";
    const double linha = pg[1].H;
    EXPECT_GT(pg[3].H, 2 * linha) << "the long memo grows";
    EXPECT_DOUBLE_EQ(pg[4].Y + pg[4].H, pg[3].Y + pg[3].H) << "the total sits at the bottom of its row";
    EXPECT_DOUBLE_EQ(pg[5].Y, pg[3].Y + pg[3].H) << "the next record starts below the grown memo";
    EXPECT_DOUBLE_EQ(r.ContentHeightPx(), pg[7].Y + pg[7].H);
    EXPECT_NEAR(pg[1].W, 100, 1e-9);
    EXPECT_NEAR(pg[0].W, 302 - 4 * kPixelsPorMM, 1e-9);
}

// A coloured text keeps its colour on the painted page and in the HTML; the rest stays black.
TEST(TBandReport, TextColour)
{
    TBandReport r;
    r.MarginsMM = QMarginsF(0, 0, 0, 0);
    TReportBand* b = r.NewBand(QStringLiteral("b"));
    E* vermelho = b->Add(E::Label, QStringLiteral("MMMMMMM"), 20, true);
    vermelho->Color = Qt::red;
    b->Add(E::Label, QStringLiteral("MMMMMMM"), 20, true);
    r.Append(b);
    r.Prepare();
    ASSERT_EQ(r.Page().size(), 2u);

    QImage img(r.WidthPx, int(r.ContentHeightPx()) + 2, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        r.Paint(p, 1.0);
    }
    // Pixels of a clearly red or clearly black shade (the glyph edges blend with the white).
    auto conta = [&img](double y0, double y1, bool Vermelho) {
        int n = 0;
        for (int y = int(y0); y < int(y1); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += Vermelho ? c.red() > 200 && c.green() < 60 && c.blue() < 60
                              : c.red() < 60 && c.green() < 60 && c.blue() < 60;
            }
        return n;
    };
    const TPlacedElement& a = r.Page()[0];
    const TPlacedElement& c = r.Page()[1];
    EXPECT_GT(conta(a.Y, a.Y + a.H, true), 0);
    EXPECT_EQ(conta(a.Y, a.Y + a.H, false), 0);
    EXPECT_GT(conta(c.Y, c.Y + c.H, false), 0);
    EXPECT_EQ(conta(c.Y, c.Y + c.H, true), 0);

    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("r.html"));
    r.ExportHTML(html);
    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString t = QString::fromUtf8(f.readAll());
    EXPECT_EQ(t.count(QStringLiteral(";color:#ff0000\">")), 1) << t.toStdString();
}
