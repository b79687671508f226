#pragma once
// TFrmCupomAbastecimento: the dispensings that can still be sold, while the capture polls the pump
// controller; the operator picks one for the sale, sends one to calibration or, while the
// controller is out of reach, registers one by hand.

#include "core/uFrmPadrao.h"

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class TCapturaAbastecimentos;
class TDBGrid;

class TFrmCupomAbastecimento : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmCupomAbastecimento(QWidget* parent = nullptr);
    ~TFrmCupomAbastecimento() override;

    TDBGrid* DBGrid1 = nullptr;
    QLabel* PnInforma = nullptr;
    QPushButton *BtnAfericao = nullptr, *BtnEmitirCupom = nullptr, *BtnAtualizar = nullptr, *BitBtn2 = nullptr,
                *BtnSemComunica = nullptr, *BtnEncerrar = nullptr;
    QAction *ActAfericao = nullptr, *ActEmitirCupom = nullptr, *ActAtualizar = nullptr, *ActEncerrar = nullptr,
            *ActMenuFiscal = nullptr;
    bool sPerdeConexao = true;
    // Opens the Menu Fiscal, modally: the window lives above this wing, so its opener sets it.
    std::function<void()> OnMenuFiscal;

    // The capture the window hosts (its timer is Timer1).
    TCapturaAbastecimentos* Captura() const { return FCaptura.get(); }

    void ActEmitirCupomExecute();
    void ActAfericaoExecute();
    void ActAtualizarExecute();
    void ActEncerrarExecute();
    void ActMenuFiscalExecute();
    void BitBtn2Click();
    void BtnSemComunicaClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormCloseQuery();
    // The list again, on the row it stood on when that row is still there.
    void Recarrega();
    // A refusal of the nozzle shared by the pick and the calibration; true when refused.
    bool BicoRecusado(const QString& NumBico, bool ContaAfericoes);
    // The application ends through the connection module's hook.
    void Termina();

    std::unique_ptr<TCapturaAbastecimentos> FCaptura;
    bool FFechado = false;
    bool FRecargaMarcada = false; // a read of the list is queued
};
