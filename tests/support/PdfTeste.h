#pragma once
// PDF files read back as a person would: their text (pdftotext), page size (pdfinfo), fonts
// (pdffonts), and the bar and QR codes zbar finds on a 300 dpi rendering (pdftoppm).

#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

namespace pdfteste {

inline QString Rodar(const QString& Programa, const QStringList& Args, bool* Ok = nullptr)
{
    QProcess p;
    p.start(Programa, Args);
    const bool fim = p.waitForFinished(60000);
    if (Ok)
        *Ok = fim && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString TextoPDF(const QString& Arquivo)
{
    return Rodar(QStringLiteral("pdftotext"), { QStringLiteral("-raw"), Arquivo, QStringLiteral("-") });
}

// Page width and height in whole millimetres, from the PDF's page size in points.
inline QSize PaginaMM(const QString& Arquivo)
{
    const QString info = Rodar(QStringLiteral("pdfinfo"), { Arquivo });
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    if (!m.hasMatch())
        return QSize();
    return QSize(
        int(std::lround(m.captured(1).toDouble() * 25.4 / 72)), int(std::lround(m.captured(2).toDouble() * 25.4 / 72)));
}

// The first page rendered at Dpi into Base + ".png" (in grey unless Cores).
inline QString RenderizarPDF(const QString& Pdf, const QString& Base, int Dpi = 300, bool Cores = false)
{
    bool ok = false;
    QStringList args { QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-png"),
        QStringLiteral("-singlefile"), Pdf, Base };
    if (!Cores)
        args.prepend(QStringLiteral("-gray"));
    Rodar(QStringLiteral("pdftoppm"), args, &ok);
    EXPECT_TRUE(ok) << "pdftoppm";
    return Base + QStringLiteral(".png");
}

// Every symbol zbar finds on the rendered page, as "TYPE:data".
inline QStringList Simbolos(const QString& Pdf, const QString& Pasta)
{
    const QString png = RenderizarPDF(Pdf, Pasta + QStringLiteral("/pagina"));
    return Rodar(QStringLiteral("zbarimg"), { QStringLiteral("-q"), png }).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace pdfteste
