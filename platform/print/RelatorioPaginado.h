#pragma once
// A list report in pages: on every page the title band and the column titles, then as many rows
// as fit, and the page number at the foot. Layouts are code; sizes are pixels at 96 per inch.

#include "platform/print/BandReport.h"

#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;
class QPrinter;

struct TColunaRelatorio {
    QString Titulo;
    int Largura = 80; // pixels
    TRLAlign Alinhamento = TRLAlign::Left;
};

struct TTextoRelatorio {
    QString Texto;
    QRectF Caixa; // pixels from the top-left of the printable area
    bool Negrito = false;
    TRLAlign Alinhamento = TRLAlign::Left;
    QString Banda; // "Titulo", "Colunas", "Detalhe", "Rodape"
};

struct TPaginaRelatorio {
    QList<TTextoRelatorio> Textos;
};

class TRelatorioPaginado {
public:
    QString Titulo;
    QList<TColunaRelatorio> Colunas;
    QList<QStringList> Linhas; // one text per column
    double PaperWidthMM = 210;
    double PaperHeightMM = 297;
    QMarginsF MarginsMM { 10, 10, 10, 10 };
    int AlturaTitulo = 32;
    int AlturaColunas = 20;
    int AlturaLinha = 16;
    int AlturaRodape = 18;

    // The pages with every text placed; one page at least (the titles alone when there is no row).
    QList<TPaginaRelatorio> Paginar() const;
    // Rows that fit under the titles of one page (at least one).
    int LinhasPorPagina() const;

    // These raise Exception with the reason when the output cannot be made.
    void ExportPDF(const QString& FileName) const;
    void Print(QPrinter& Printer) const;

private:
    void Pintar(QPainter& Painter, const TPaginaRelatorio& Pagina, double Escala) const;
};

// Shows the report in a modal preview, from which the operator prints.
void VisualizarRelatorio(const TRelatorioPaginado& Relatorio);
