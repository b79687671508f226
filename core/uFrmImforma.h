#pragma once
// TFrmImforma: the about window: the product picture, the product with its reseller, and how to
// reach support.

#include "core/uFrmPadrao.h"

class QLabel;
class QPushButton;

class TFrmImforma : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmImforma(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* LblProduto;
    QLabel* LblTecnico;
    QLabel* LblTelefone;
    QLabel* LblEmail;
    QPushButton* BitBtn1;

    void BitBtn1Click();
};

// The picture shown when the program's folder has none of its own: the product's name on a
// plain background, of the given size.
QPixmap FiguraPadrao(const QSize& Tamanho, const QString& Texto);
// The picture of the program's folder (name matched without case), or a null pixmap when the
// file is missing or cannot be read.
QPixmap FiguraDoPrograma(const QString& Relativo);
