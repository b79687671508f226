#pragma once
// TFrmEstoqueLoja: the stock of one product in every company.

#include "core/uFrmPadrao.h"

#include <memory>

class TClientDataSet;
class TDataSetProvider;
class TDBGrid;
class TSQLQuery;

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
    std::unique_ptr<TSQLQuery> FQry;
    std::unique_ptr<TDataSetProvider> FDsp;
    std::unique_ptr<TClientDataSet> FCds;
};
