#pragma once
// TFrmAbreCaixa: the opening of the cash register: the employee and the opening float of a new
// register row of this terminal. sValor holds the float confirmed (0 when cancelled).

#include "core/uFrmPadrao.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

class TFrmAbreCaixa : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmAbreCaixa(QWidget* parent = nullptr);

    QComboBox* ComboFuncionario;
    QLineEdit* DbValor;
    QWidget* FrameConfirmaCancela1;
    QPushButton* BtnConfirmar;
    QPushButton* BtnCancelar;
    double sValor = 0;

    void FormShow();
    void BtnConfirmarClick();
    void BtnCancelarClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// TFrmFechaCaixa: the four amounts counted at the closing; all 0 when cancelled.
class TFrmFechaCaixa : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmFechaCaixa(QWidget* parent = nullptr);
    ~TFrmFechaCaixa() override;

    class TClientDataSet* CdsFechamento = nullptr;
    QLineEdit* EdtDinheiro;
    QLineEdit* EdtCartao;
    QLineEdit* EdtCheque;
    QLineEdit* EdtOutros;
    QWidget* FrameConfirmaCancela1;
    QPushButton* BtnConfirmar;
    QPushButton* BtnCancelar;
    double sDinheiro = 0, sCartao = 0, sCheque = 0, sOutros = 0;

    void BtnConfirmarClick();
    void BtnCancelarClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
