#pragma once
// TFrmClientes: the list of contacts (customers and suppliers, active or not), searched by code
// or by the beginning of the name; in pick mode it hands back the chosen contact.

#include "core/uFrmConsPadrao.h"
#include "platform/print/RelatorioPaginado.h"

class TFrmClientes : public TFrmConsPadrao {
    Q_OBJECT
public:
    explicit TFrmClientes(QWidget* parent = nullptr);

    bool sApenasConsulta = false;
    int sCodCli = 0;

    void ActNovoExecute() override;
    void ActAlterarExecute() override;
    void ActExcluirExecute() override;
    void ActImprimirExecute() override;
    void ActLocalizarExecute() override;

    // "Imprimir": every row of the current search.
    TRelatorioPaginado MontaRelatorio();

    // Enter or a double click on a row.
    void GridDadosEscolhe();

    // The search statement for a search type (0 "Código", 1 "Descrição") and the typed text,
    // with the value of :pOpcao; raises EConvertError for a code that is not a whole number.
    static QStringList SQLPesquisa(int TipoPesq, const QString& Texto, QVariant& Valor);

private:
    // The record window for the contact (0 a new one); the contact it saved, 0 when none.
    int AbreCadastro(int IDCliente);
    // The search again, on that contact's row when it is listed.
    void PesquisaNoContato(int IDCliente);
};
