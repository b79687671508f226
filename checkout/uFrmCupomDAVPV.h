#pragma once
// TFrmCupomDAVPV: the open pre-sales (DAV and PV) to issue or cancel, and the import of pre-sale
// text files from the folder txt beside the program, by hand or by polling it every second. The
// caller reads sIDPedido and sCancelado after the modal show.

#include "core/uFrmPadrao.h"

#include <QDateTime>
#include <QHash>

class QAction;
class QPushButton;
class QTimer;
class TDBGrid;

// Fiscal printer: the PV loaded in DmPelgrum paid in cash and its coupon closed with its "PV" line
// (TDmPelgrum::FechaCupomDinheiroECF). When the printer would not close it, the cash row written
// for it is removed and the operator told that the coupon goes without that line; the caller
// cancels the coupon as ever. True when the coupon closed.
bool FechaCupomPrevendaECF();

class TFrmCupomDAVPV : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmCupomDAVPV(QWidget* parent = nullptr);

    int sIDPedido = 0; // the order chosen or imported; 0 none
    bool sCancelado = false; // the chosen PV is to be cancelled

    TDBGrid* DBGrid1 = nullptr;
    QTimer* Timer1 = nullptr;
    QPushButton *BtnImprimir = nullptr, *BtnCancelar = nullptr, *BtnAtualizar = nullptr, *BtnImportar = nullptr,
                *BtnFechar = nullptr;
    QAction *ActImprimir = nullptr, *ActCancelar = nullptr, *ActAtualizar = nullptr, *ActImportar = nullptr,
            *ActFechar = nullptr, *ActMenuFiscal = nullptr;

    void ActImprimirExecute();
    void ActCancelarExecute();
    void ActAtualizarExecute();
    void ActImportarExecute();
    void ActFecharExecute();
    void Timer1Timer();

    // The folder the pre-sale files come from.
    static QString PastaTXT();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AtualizaTimerImportacao();
    // The order datasets emptied before an import.
    static void LimpaPedido();
    // A file whose import failed is read again only once it changed: the failure is told once.
    struct TMarcaArquivo {
        qint64 Tamanho = -1;
        QDateTime Alterado;
        bool operator==(const TMarcaArquivo&) const = default;
    };
    QHash<QString, TMarcaArquivo> FFalhas;
    bool FMostrou = false;
};
