#pragma once
// TFrmLiberacao: the supervisor release. A user name and password of an administrator or a
// supervisor (TIPO_USUARIO below 2) give the release; sOk and sIDUsuario say whether and by whom.
// It says what it releases; Enter and Esc drive it, and its two buttons do the same; failed
// attempts keep it open.

#include "core/uFrmPadrao.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TFrmLiberacao : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmLiberacao(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* LblOperacao; // what the release is for
    QLineEdit* EdtUsuario;
    QLineEdit* EdtSenha;
    QPushButton* BtnConfirmar; // as Enter in the password
    QPushButton* BtnCancelar; // as Esc
    bool sOk = false;
    int sIDUsuario = 0;

    // The operation the release is asked for, shown above the fields ("Fechamento do caixa").
    void SetOperacao(const QString& Operacao);

    // Enter in the password field: the check.
    void EdtSenhaEnter();

    // Closed without a release, however.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
