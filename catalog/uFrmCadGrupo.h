#pragma once
// TFrmCadGrupo: the product groups and, on the second tab, the subgroups of the current group.

#include "core/uFrmCadPadrao.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TDBGrid;

class TFrmCadGrupo : public TFrmCadPadrao {
    Q_OBJECT
public:
    explicit TFrmCadGrupo(QWidget* parent = nullptr);
    ~TFrmCadGrupo() override;

    QTabWidget* PageControl;
    QLineEdit *EdtID, *EdtDescricao;
    QCheckBox *ChkAtivo, *ChkAtivoVenda;
    TDBGrid *GridGrupos, *GridSubGrupos;
    QLabel* LblGrupo;
    QPushButton* BtnConfirmarSubGrupos;

    // "Confirmar os Dados" and Enter in the subgroup grid.
    void ConfirmaSubGrupos();

protected:
    void showEvent(QShowEvent* event) override;
};
