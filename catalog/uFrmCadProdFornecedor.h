#pragma once
// TFrmCadProdFornecedor: the suppliers of one product, with the last purchase price and date.

#include "core/uFrmCadPadrao.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QTabWidget;
class TClientDataSet;
class TDataSetProvider;
class TDBGrid;
class TDBLookupComboBinder;
class TSQLQuery;

class TFrmCadProdFornecedor : public TFrmCadPadrao {
    Q_OBJECT
public:
    explicit TFrmCadProdFornecedor(QWidget* parent = nullptr);
    ~TFrmCadProdFornecedor() override;

    int sIDProduto = 0;

    QTabWidget* PageControl;
    TDBGrid* GridFornecedores;
    QLineEdit *EdtID, *EdtIDProduto, *EdtValorCompra, *EdtDataUltCompra;
    QComboBox* CbxFornecedor;
    TClientDataSet* CdsFornecedores; // contacts that are suppliers

    // The supplier drop-down's list.
    void CarregaFornecedores();
    void ActIncluirExecute() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDBLookupComboBinder* FLista = nullptr;
    std::unique_ptr<TSQLQuery> FQry;
    std::unique_ptr<TDataSetProvider> FDsp;
    std::unique_ptr<TClientDataSet> FCds;
};
