/*
 * Declares a stock window that keeps its own dataset and reads sIDProduto when shown, so the
 * caller sets it first.
 */
#pragma once
// TFrmEstoqueLoja: the stock of one product in every company.

#include "catalog/uListaPropria.h"
#include "core/uFrmPadrao.h"

class TClientDataSet;
class TDBGrid;

class TFrmEstoqueLoja : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmEstoqueLoja(QWidget* parent = nullptr);
    ~TFrmEstoqueLoja() override;

    int sIDProduto = 0;

    TDBGrid* GridEstoque;
    TClientDataSet* CdsEstoqueLoja;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // CdsEstoqueLoja points to the dataset held here.
    TListaPropria FListaPropria;
};
