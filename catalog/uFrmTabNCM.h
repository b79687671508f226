#pragma once
// TFrmTabNCM: picks an NCM code of the local table by part of its description.

#include "core/uFrmPadrao.h"

#include <memory>

class QLineEdit;
class TClientDataSet;
class TDataSetProvider;
class TDBGrid;
class TSQLQuery;

class TFrmTabNCM : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmTabNCM(QWidget* parent = nullptr);
    ~TFrmTabNCM() override;

    QString sCodigo;
    int sExcecao = 0;

    QLineEdit* EdtDescricao;
    TDBGrid* GridNCM;
    TClientDataSet* CdsNCM;

    // Leaving the description box: the codes whose description holds the text.
    void EdtDescricaoExit();
    // Enter or a double click on a row.
    void GridNCMEscolhe();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<TSQLQuery> FQry;
    std::unique_ptr<TDataSetProvider> FDsp;
    std::unique_ptr<TClientDataSet> FCds;
};
