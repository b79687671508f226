#pragma once
// TFrmLiberacao: the supervisor release. A user name and password of an administrator or a
// supervisor (TIPO_USUARIO below 2) give the release; sOk and sIDUsuario say whether and by whom.
// Enter and Esc drive it; failed attempts keep it open.

#include "core/uFrmPadrao.h"

class QLabel;
class QLineEdit;

class TFrmLiberacao : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmLiberacao(QWidget* parent = nullptr);

    QLabel* Image1;
    QLineEdit* EdtUsuario;
    QLineEdit* EdtSenha;
    bool sOk = false;
    int sIDUsuario = 0;

    // Enter in the password field: the check.
    void EdtSenhaEnter();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
