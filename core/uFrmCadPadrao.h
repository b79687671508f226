#pragma once
// TFrmCadPadrao: the base of the record windows. The F-key actions insert, delete, confirm and
// cancel on the dataset DataWork points at, saving straight to the database through the commit
// helper; the window cannot be closed while a row is being inserted or edited.

#include "core/uFrmPadrao.h"

class QAction;
class TClientDataSet;

class TFrmCadPadrao : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmCadPadrao(QWidget* parent = nullptr);

    // The dataset the actions work on; each descendant points it at its own.
    TClientDataSet* DataWork = nullptr;

    QAction* ActIncluir;
    QAction* ActExcluir;
    QAction* ActConfirmar;
    QAction* ActCancelar;
    QAction* ActPesquisar;
    QAction* ActRelatorio;
    QAction* ActEncerrar;

    // Descendants add their steps and call these.
    virtual void ActIncluirExecute();
    virtual void ActExcluirExecute();
    virtual void ActConfirmarExecute();
    virtual void ActCancelarExecute();
    virtual void ActPesquisarExecute() { }
    virtual void ActRelatorioExecute() { }
    virtual void ActEncerrarExecute();

    // True while DataWork is inserting or editing.
    bool Editando() const;

protected:
    // Refuses to close while a row is being inserted or edited.
    bool FormClose();
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
};
