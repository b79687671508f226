#pragma once
// TFrmSelListaEstoque: builds the in-memory list of products for the Menu Fiscal's stock output.

#include "core/uFrmPadrao.h"

class TDBGrid;

class TFrmSelListaEstoque : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmSelListaEstoque(QWidget* parent = nullptr);
    ~TFrmSelListaEstoque() override;

    TDBGrid* GridLista;

    // "Incluir item" (Insert) and "Excluir Item" (Delete).
    void IncluirItem();
    void ExcluirItem();
};
