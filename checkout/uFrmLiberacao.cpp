/*
 * Asks for a user name and password and closes with a release only for a user whose TIPO_USUARIO
 * is low enough. Enter in the name moves on to the next field, and Enter in the password or the
 * confirm button runs EdtSenhaEnter, which looks up the user, compares the password and then
 * checks the type. The result is left in sOk and sIDUsuario, to be read after exec() returns. Each
 * way out without a release goes through reject(), which clears both.
 */
#include "checkout/uFrmLiberacao.h"

#include "catalog/uDMClientes.h"
#include "checkout/uFrameConfirmaCancela.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/Dialogs.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFrmLiberacao::TFrmLiberacao(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmLiberacao"));
    setWindowTitle(QStringLiteral("Liberação"));
    auto* grade = new QGridLayout(this);
    // Whoever releases reads first what for.
    LblOperacao = new QLabel(QStringLiteral("Liberação de supervisor"), this);
    LblOperacao->setObjectName(QStringLiteral("LblOperacao"));
    QFont negrito = LblOperacao->font();
    negrito.setBold(true);
    LblOperacao->setFont(negrito);
    grade->addWidget(LblOperacao, 0, 0, 1, 3);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setMinimumSize(120, 80);
    grade->addWidget(Image1, 1, 0, 3, 1);
    grade->addWidget(new QLabel(QStringLiteral("Usuário"), this), 1, 1);
    EdtUsuario = new QLineEdit(this);
    EdtUsuario->setObjectName(QStringLiteral("EdtUsuario"));
    grade->addWidget(EdtUsuario, 1, 2);
    grade->addWidget(new QLabel(QStringLiteral("Senha"), this), 2, 1);
    EdtSenha = new QLineEdit(this);
    EdtSenha->setObjectName(QStringLiteral("EdtSenha"));
    // Every typed character shows as "#".
    EdtSenha->setEchoMode(QLineEdit::Password);
    EdtSenha->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
    grade->addWidget(EdtSenha, 2, 2);
    for (QLineEdit* e : { EdtUsuario, EdtSenha })
        e->installEventFilter(this);

    // For a mouse, and to tell a newcomer what Enter and Esc do.
    grade->addWidget(FrameConfirmaCancela(this, BtnConfirmar, BtnCancelar), 4, 0, 1, 3);
    // FrameConfirmaCancela sets BtnConfirmar and BtnCancelar, so the connections must follow that
    // call.
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] { RunGuarded([this] { EdtSenhaEnter(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, &TFrmLiberacao::reject);
}

void TFrmLiberacao::SetOperacao(const QString& Operacao)
{
    LblOperacao->setText(QStringLiteral("Liberação de supervisor para: ") + Operacao);
}

void TFrmLiberacao::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    EdtUsuario->setFocus();
}

// Handles Esc and Enter for both fields. Returning true stops the key there; passed on, Enter
// could press a default button of the dialog. Other keys continue to the base class.
bool TFrmLiberacao::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        if (tecla == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            if (watched == EdtSenha) {
                RunGuarded([this] { EdtSenhaEnter(); });
            } else {
                // Both Enter keys are handed over as character 13, the carriage return
                // EnterMudaCampo is given to move the focus.
                QChar key(13);
                EnterMudaCampo(this, key);
            }
            return true;
        }
    }
    return TFrmPadrao::eventFilter(watched, event);
}

void TFrmLiberacao::reject()
{
    // Esc, "Cancelar", the title bar or a user who may not release: no release.
    sOk = false;
    // Cleared before the base call ends the dialog, so no user ID from an earlier release survives
    // a refusal.
    sIDUsuario = 0;
    TFrmPadrao::reject();
}

// An unknown user or a wrong password keeps the window open with the faulty field selected. The
// name is looked up in capitals, "maria" as "MARIA", while the password comparison is
// case-sensitive.
void TFrmLiberacao::EdtSenhaEnter()
{
    if (!DmClientes->Dados_Usuarios(EdtUsuario->text().toUpper())) {
        MessageDlg(QStringLiteral("Usuário não encontrado. Tente novamente!"), mtWarning, { mbOK });
        EdtUsuario->selectAll();
        EdtUsuario->setFocus();
        return;
    }
    TClientDataSet* u = DmClientes->CdsUsuarios;
    if (EmbaralhaTexto(u->FieldByName(QStringLiteral("SENHA"))->AsString(), cChaveSistema) != EdtSenha->text()) {
        MessageDlg(QStringLiteral("Senha Inválida. Tente novamente!"), mtWarning, { mbOK });
        EdtSenha->selectAll();
        EdtSenha->setFocus();
        return;
    }
    // Types 0 and 1 release; type 2 and above get the warning and the window closes.
    if (u->FieldByName(QStringLiteral("TIPO_USUARIO"))->AsInteger() < 2) {
        // Both results are set before accept(), which hands control back to the caller.
        sOk = true;
        sIDUsuario = u->FieldByName(QStringLiteral("ID"))->AsInteger();
        accept();
        return;
    }
    MessageDlg(
        QStringLiteral("A liberação deve ser realizada por um administrador ou supervisor!"), mtWarning, { mbOK });
    reject();
}
