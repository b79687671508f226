#pragma once
// TFrmConsPadrao: the base of the list windows: a search bar, a grid over a query of its own and
// the list's buttons. Descendants write the query in their search action, open CdsConsulta and
// open their record window from "Novo" and "Alterar", calling the base handlers first.

#include "core/uFrmPadrao.h"

#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class TClientDataSet;
class TDataSetProvider;
class TDBGrid;
class TSQLQuery;

class TFrmConsPadrao : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmConsPadrao(QWidget* parent = nullptr);
    ~TFrmConsPadrao() override;

    QComboBox* CbxTipoPesq;
    QLineEdit* EdtLocalizar;
    QPushButton* SbLocalizar;
    TDBGrid* GridDados;
    TSQLQuery* QryConsulta;
    TDataSetProvider* DspConsulta;
    TClientDataSet* CdsConsulta; // the grid shows it
    QPushButton* BtnNovo;
    QPushButton* BtnAlterar;
    QPushButton* BtnExcluir;
    QPushButton* BtnImprimir;
    QPushButton* BtnFechar;

    QAction* ActNovo;
    QAction* ActAlterar;
    QAction* ActExcluir;
    QAction* ActImprimir;
    QAction* ActLocalizar;
    QAction* ActFechar;

    virtual void ActNovoExecute() { }
    virtual void ActAlterarExecute() { }
    virtual void ActExcluirExecute() { }
    virtual void ActImprimirExecute() { }
    virtual void ActLocalizarExecute() { }
    virtual void ActFecharExecute();

    // Sorts the list by the clicked column (data columns only).
    void GridDadosTitleClick(int Column);

protected:
    // Puts the query on the main connection and the chain on it; the list starts empty.
    virtual void FormShow();
    // Closes the list's dataset.
    virtual void FormClose();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

    // Whether the search type or text differ from those of the list shown (true while no list
    // is open): leaving the search box searches only then.
    bool PesquisaMudou() const;

private:
    // Enter or Down in the search box: a search when the criteria changed, then the keys go to
    // the rows (or stay in the box, its text selected, when none was found).
    void VaiParaLista();
    int FTipoPesquisado = -1;
    QString FTextoPesquisado;

    // The query chain belongs to the window; the members above name its parts.
    std::unique_ptr<TSQLQuery> FQry;
    std::unique_ptr<TDataSetProvider> FDsp;
    std::unique_ptr<TClientDataSet> FCds;
};
