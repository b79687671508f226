#pragma once
// TFrmFechaMesa: the open accounts of the restaurant's tables with their conference; F4 turns the
// chosen account into an order whose id the caller reads from sIDPedido.

#include "core/uFrmPadrao.h"

class QAction;
class QPlainTextEdit;
class QPushButton;
class TDBGrid;

class TFrmFechaMesa : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmFechaMesa(QWidget* parent = nullptr);

    int sIDPedido = 0; // the order made from the chosen account; 0 when none

    TDBGrid* DBGrid1 = nullptr;
    TDBGrid* DBGridItens = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton *BtnConferir = nullptr, *BtnImprimir = nullptr, *BtnEncerrar = nullptr, *BtnFechar = nullptr;
    QAction *ActConferir = nullptr, *ActImprimir = nullptr, *ActEncerrar = nullptr, *ActFecharMesa = nullptr,
            *ActMenuFiscal = nullptr;

    void ActConferirExecute();
    void ActImprimirExecute();
    void ActFecharMesaExecute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // An account is current and it has items.
    bool ContaComItens() const;
    bool FMostrou = false;
};
