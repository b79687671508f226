#pragma once
// TFrmProdutoCores: the product colours; in pick mode it hands back the chosen one, in edit mode
// Enter saves the list.

#include "core/uFrmPadrao.h"

#include <functional>

class TClientDataSet;

class TDBGrid;

class TFrmProdutoCores : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmProdutoCores(QWidget* parent = nullptr);
    ~TFrmProdutoCores() override;

    bool sApenasConsulta = false;
    int sIDCor = 0;
    QString sNomeCor;

    TDBGrid* GridCores;

    // Enter or a double click on a row.
    void GridCoresEscolhe();

protected:
    void showEvent(QShowEvent* event) override;
};

// Edit mode of the colours and sizes windows: Enter asks, saves the list and reloads it.
void ConfirmaListaProduto(TClientDataSet* Cds, const std::function<void()>& Recarrega);
