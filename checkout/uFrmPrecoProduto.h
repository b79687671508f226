#pragma once
// TFrmPrecoProduto: shows a product's description and sale price without touching the sale.

#include "core/uFrmPadrao.h"

class QLineEdit;

class TFrmPrecoProduto : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmPrecoProduto(QWidget* parent = nullptr);

    QLineEdit *EdtCodigo, *EdtDescricao, *EdtPreco;

    // Looks the typed code up: up to six characters a product id, else a bar code padded to 13.
    void ConsultaPreco();
    void EdtCodigoExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
