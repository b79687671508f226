// The list report in pages: titles repeated on every page, rows split where the page ends.
#include "platform/print/RelatorioPaginado.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Picks one band's texts in the order the page holds them, which the checks on the first and last
// detail text depend on.
QStringList Textos(const TPaginaRelatorio& p, const QString& banda)
{
    QStringList t;
    for (const TTextoRelatorio& x : p.Textos)
        if (x.Banda == banda)
            t << x.Texto;
    return t;
}

TEST(RelatorioPaginado, TitlesOnEveryPageAndRowsSplitAtThePageEnd)
{
    TRelatorioPaginado r;
    r.Titulo = "Relatório de Clientes";
    r.Colunas = { { "Código", 50, TRLAlign::Right }, { "Nome", 200 } };
    // A4 less 10 mm top and bottom is 277 mm, 1046.9 px; less 32 + 20 + 18 of bands: 976.9 px, 61 rows of 16.
    EXPECT_EQ(r.LinhasPorPagina(), 61);
    struct Caso {
        int linhas;
        QList<int> porPagina;
    };
    // No rows still make one page, with titles and footer; 61 rows fill a page without opening an
    // empty second one, and 62 push one row over.
    const Caso casos[] = { { 0, { 0 } }, { 3, { 3 } }, { 61, { 61 } }, { 62, { 61, 1 } }, { 130, { 61, 61, 8 } } };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.linhas);
        r.Linhas.clear();
        for (int i = 1; i <= c.linhas; ++i)
            r.Linhas << QStringList { QString::number(i), QStringLiteral("CLIENTE %1").arg(i) };
        const QList<TPaginaRelatorio> paginas = r.Paginar();
        // Stops here on a wrong page count, since the loop below indexes porPagina by page.
        ASSERT_EQ(paginas.size(), c.porPagina.size());
        int proxima = 1;
        for (qsizetype p = 0; p < paginas.size(); ++p) {
            EXPECT_EQ(Textos(paginas[p], "Titulo"), QStringList { "Relatório de Clientes" });
            EXPECT_EQ(Textos(paginas[p], "Colunas"), QStringList({ "Código", "Nome" }));
            EXPECT_EQ(Textos(paginas[p], "Rodape"),
                QStringList { QStringLiteral("Página %1 de %2").arg(p + 1).arg(paginas.size()) });
            const QStringList detalhe = Textos(paginas[p], "Detalhe");
            // A row gives one text per column, so a full page of 61 rows holds 122.
            ASSERT_EQ(detalhe.size(), 2 * c.porPagina[p]);
            if (!detalhe.isEmpty()) {
                EXPECT_EQ(detalhe.first(), QString::number(proxima));
                EXPECT_EQ(detalhe.last(), QStringLiteral("CLIENTE %1").arg(proxima + c.porPagina[p] - 1));
            }
            // With 130 rows the pages start at rows 1, 62 and 123, and the second ends at 62 + 61
            // - 1 = 122.
            proxima += c.porPagina[p];
        }
    }
    // The first detail row sits under the titles; the footer at the foot.
    const TPaginaRelatorio primeira = r.Paginar().first();
    // These texts come from the 130 rows the last case left in r.
    for (const TTextoRelatorio& t : primeira.Textos) {
        if (t.Banda == u"Detalhe" && t.Texto == u"1") {
            // The row's top is 32 + 20 = 52, below the two title bands; 50 is the first column's
            // width and 16 the row height.
            EXPECT_EQ(t.Caixa, QRectF(0, 52, 50, 16));
        }
        if (t.Banda == u"Rodape") {
            EXPECT_NEAR(t.Caixa.bottom(), 277 * kPixelsPorMM, 0.01);
        }
    }

    QTemporaryDir pasta;
    const QString pdf = pasta.filePath("rel.pdf");
    r.ExportPDF(pdf);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));
}

} // namespace
