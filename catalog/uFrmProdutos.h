#pragma once
// TFrmProdutos: the list of active products, searched by code or by part of the description; in
// pick mode it hands back the chosen product with its colour and size.

#include "core/uFrmConsPadrao.h"
#include "platform/print/RelatorioPaginado.h"

class QPushButton;

class TFrmProdutos : public TFrmConsPadrao {
    Q_OBJECT
public:
    explicit TFrmProdutos(QWidget* parent = nullptr);

    bool sApenasConsulta = false;
    bool sPermitirCombustivel = true;
    int registraMesa = 0;
    bool isFood = false;

    int sIDProd = 0;
    int xIDCor = 0;
    int xIDTamanho = 0;
    QString xNomeCor;
    QString xTamanho;

    QPushButton* BtnEstoqueLojas;
    QPushButton* BtnClonar;

    void ActNovoExecute() override;
    void ActAlterarExecute() override;
    void ActExcluirExecute() override;
    void ActImprimirExecute() override;
    void ActLocalizarExecute() override;

    // The search statement for a search type (0 "Código", 1 "Descrição") and the typed text, with
    // the value of its parameter (pID or pLoc); raises EConvertError for a code that is not a
    // whole number.
    static QStringList SQLPesquisa(
        int TipoPesq, const QString& Texto, int RegistraMesa, bool PermitirCombustivel, QVariant& Valor);

    // Enter or a double click on a row.
    void GridDadosEscolhe();
    // "Estoque Lojas" and "Clonar Produto".
    void EstoqueLojas();
    void ClonarProduto();
    // "Imprimir": the grid's columns over every row of the current search.
    TRelatorioPaginado MontaRelatorio();

protected:
    void FormShow() override;

private:
    void AbreCadastro(int IDProduto);
    // A restaurant table's choice of the first row.
    void EscolhaAutomatica();

    bool FEscolhaAutomatica = false;
    bool FMostrando = false;
    bool FPesquisando = false;
};
