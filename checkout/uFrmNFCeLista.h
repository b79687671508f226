#pragma once
// The small modal pickers over PEDIDO of the document utilities: the query runs when the window
// shows; double-click or Enter picks the current row into sIDPedido, Esc leaves it 0.

#include "core/uFrmPadrao.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/DataGrid.h"

#include <memory>

class TComponent;
class TSQLQuery;
class TDataSetProvider;

class TFrmNFCeLista : public TFrmPadrao {
    Q_OBJECT
public:
    // The query's lines and the grid's columns.
    TFrmNFCeLista(const QStringList& SQL, const QList<TGridColumn>& Colunas, QWidget* parent = nullptr);
    ~TFrmNFCeLista() override;

    TSQLQuery* QryLista = nullptr;
    TDataSetProvider* DspLista = nullptr;
    TClientDataSet* CdsLista = nullptr;
    TDBGrid* DBGrid1 = nullptr;
    int sIDPedido = 0;
    // The fields shown as dates and as money once the list is open.
    QStringList CamposData, CamposValor;

    // Opens the query on the shared connection and formats its fields.
    void AbreLista();
    // Double-click or Enter: the current row, when there is one and it may be picked.
    void EscolheLinha();

    void reject() override;

protected:
    // False keeps the window open (the refusal is told by the override).
    virtual bool PodeEscolher() { return true; }
    // The query's parameters, set before each opening.
    virtual void ParametrosLista() { }
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TComponent> FDados;
    bool FAberta = false;
};

// Dates "dd/mm/yyyy" with their edit mask and money with the terminal's mask, on the fields of an
// open list.
void FormataCamposLista(TClientDataSet* Cds, const QStringList& Datas, const QStringList& Valores);
