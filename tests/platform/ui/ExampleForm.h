#pragma once
// The record window of the worked example: bound edits, a masked date, a check box with S/N
// values, a combo of units, a lookup of groups, the list grid, the record keys F2 to F10 and
// Enter as Tab.

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TDmExemplo;

class TFrmExemplo : public QDialog {
    Q_OBJECT
public:
    explicit TFrmExemplo(TDmExemplo* dm, QWidget* parent = nullptr);

    QLineEdit* EdtCodigo;
    QLineEdit* EdtDescricao;
    QComboBox* CbxUnidade;
    QLineEdit* EdtPreco;
    QLineEdit* EdtQuantidade;
    QLineEdit* EdtTotal;
    QLineEdit* EdtDataCadastro;
    QCheckBox* ChkAtivo;
    QComboBox* CbxGrupo;
    TDBGrid* GridDados;

    QAction* ActIncluir;
    QAction* ActExcluir;
    QAction* ActConfirmar;
    QAction* ActCancelar;
    QAction* ActEncerrar;

    void ActIncluirExecute();
    void ActExcluirExecute();
    void ActConfirmarExecute();
    void ActCancelarExecute();
    void ActEncerrarExecute();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Esc closes through the same check

private:
    bool Editando() const;
    TDmExemplo* Dm;
};
