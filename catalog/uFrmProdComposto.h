#pragma once
// TFrmProdComposto: the components of a composite product, each with its quantity and its value
// at the component's purchase price.

#include "catalog/uListaPropria.h"
#include "core/uFrmCadPadrao.h"

class QComboBox;
class QLineEdit;
class QTabWidget;
class TClientDataSet;
class TDBGrid;
class TDBLookupComboBinder;

class TFrmProdComposto : public TFrmCadPadrao {
    Q_OBJECT
public:
    explicit TFrmProdComposto(QWidget* parent = nullptr);
    ~TFrmProdComposto() override;

    int sIdProduto = 0;

    QTabWidget* PageControl;
    TDBGrid* GridComposicao;
    QLineEdit *EdtID, *EdtIDProduto, *EdtQuantidade, *EdtDescricao, *EdtUnidade, *EdtValor;
    QComboBox* CbxProduto;
    TClientDataSet* CdsComponentes; // every product: the component drop-down

    void ActIncluirExecute() override;
    void ActConfirmarExecute() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDBLookupComboBinder* FListaProdutos = nullptr;
    TListaPropria FListaPropria;
};
