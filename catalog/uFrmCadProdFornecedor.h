#pragma once
// TFrmCadProdFornecedor: the suppliers of one product, with the last purchase price and date.

#include "catalog/uListaPropria.h"
#include "core/uFrmCadPadrao.h"

class QComboBox;
class QLineEdit;
class QTabWidget;
class TClientDataSet;
class TDBGrid;
class TDBLookupComboBinder;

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
    TListaPropria FListaPropria;
};
