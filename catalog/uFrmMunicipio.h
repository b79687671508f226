#pragma once
// TFrmMunicipio: finds the 7-digit IBGE code of a municipality by its state and part of its name.

#include "core/uFrmPadrao.h"

#include <memory>

class QComboBox;
class QLineEdit;
class TClientDataSet;
class TDataSetProvider;
class TDBGrid;
class TSQLQuery;

class TFrmMunicipio : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmMunicipio(QWidget* parent = nullptr);
    ~TFrmMunicipio() override;

    QString sCodCidade;

    QComboBox* CbxUF;
    QLineEdit* EdtCidade;
    TDBGrid* GridMunicipio;
    TClientDataSet* CdsMunicipio;

    // Leaving "Cidade": the municipalities of the state whose name holds the text.
    void EdtCidadeExit();
    // Enter or a double click on a row.
    void GridMunicipioEscolhe();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<TSQLQuery> FQry;
    std::unique_ptr<TDataSetProvider> FDsp;
    std::unique_ptr<TClientDataSet> FCds;
};
