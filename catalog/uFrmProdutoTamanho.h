#pragma once
// TFrmProdutoTamanho: the product sizes; in pick mode it hands back the chosen one, in edit mode
// Enter saves the list. A new size takes the next number.

#include "core/uFrmPadrao.h"

class TDBGrid;

class TFrmProdutoTamanho : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmProdutoTamanho(QWidget* parent = nullptr);
    ~TFrmProdutoTamanho() override;

    bool sApenasConsulta = false;
    int sIDTamanho = 0;
    QString xTamanho;

    TDBGrid* GridTamanhos;

    // Enter or a double click on a row.
    void GridTamanhosEscolhe();

protected:
    void showEvent(QShowEvent* event) override;
};
