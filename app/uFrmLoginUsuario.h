#pragma once
// TFrmLoginUsuario: the operator's login: login, password and the company to work for, checked
// against the users table. The caller reads sOK after the modal window closes.

#include "core/uFrmPadrao.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmLoginUsuario : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmLoginUsuario(QWidget* parent = nullptr);

    bool sOK = false;
    bool sSelEmpresa = true;
    int sContador = 0;

    QLabel* Image1;
    QGroupBox* GrpDados;
    QLabel* LblUsuario;
    QLabel* LblSenha;
    QLabel* LblEmpresa;
    QLineEdit* EdtUsuario;
    QLineEdit* EdtSenha;
    QComboBox* ComboEmpresa;
    QPushButton* BtnConfirmar;
    QPushButton* BtnCancelar;

    void FormShow();
    void BtnConfirmarClick();
    void BtnCancelarClick();
    // The user and the password typed, and a company chosen where the list shows.
    bool DadosPreenchidos() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
