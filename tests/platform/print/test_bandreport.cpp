// The report engine: which bands print, how they stack and grow, and the codes it draws.
#include "platform/print/BandReport.h"
#include "platform/print/Code128.h"
#include "platform/print/QRCode.h"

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
