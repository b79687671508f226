#pragma once
// TFrmProdPosto: the fuel products by nozzle, to pick the product of a dispensing registered by
// hand while the controller is out of reach.

#include "core/uFrmPadrao.h"

#include <memory>

class TClientDataSet;
class TDataSetProvider;
class TDBGrid;
class TSQLQuery;

class TFrmProdPosto : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmProdPosto(QWidget* parent = nullptr);
    ~TFrmProdPosto() override;

    int sIDProd = 0; // the chosen product; 0 none
    TDBGrid* DBGrid1 = nullptr;
    TClientDataSet* DsDescontinuidade = nullptr;

    // Enter in the grid.
    void Escolhe();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<TSQLQuery> FQry;
    std::unique_ptr<TDataSetProvider> FDsp;
    std::unique_ptr<TClientDataSet> FCds;
};
