/*
 * Shows the login window and checks what is typed against the users table. Each showing refills
 * the company list and resets the result and the attempt counter, so one window can be used again.
 * Enter either moves to the next field or, from the password with everything filled, confirms. A
 * successful login stores company, profile and user type in globals before closing; the third
 * wrong attempt closes the window with sOK false.
 */
#include "app/uFrmLoginUsuario.h"

#include "catalog/uDMClientes.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/Dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A null dataset or an absent column gives an empty string, so the callers' toInt() yields 0
// instead of following a null pointer.
QString ColunaLogin(TClientDataSet* Cds, const char* Nome)
{
    TField* f = Cds ? Cds->FindField(QLatin1String(Nome)) : nullptr;
    return f ? f->AsString() : QString();
}

} // namespace

TFrmLoginUsuario::TFrmLoginUsuario(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmLoginUsuario"));
    setWindowTitle(QStringLiteral("TALVOREN 16 MORGENVALE"));
    // No title-bar buttons: the window closes through its two buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedHeight(191);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setText(QStringLiteral("TALVOREN 16"));
    coluna->addWidget(Image1);

    QFont fonte(QStringLiteral("Arial"));
    fonte.setPixelSize(16);
    fonte.setBold(true);
    GrpDados = new QGroupBox(this);
    GrpDados->setObjectName(QStringLiteral("GrpDados"));
    GrpDados->setFont(fonte);
    auto* grade = new QGridLayout(GrpDados);
    LblUsuario = new QLabel(QStringLiteral("Usuário"), GrpDados);
    LblSenha = new QLabel(QStringLiteral("Senha"), GrpDados);
    LblEmpresa = new QLabel(QStringLiteral("Empresa"), GrpDados);
    LblEmpresa->setObjectName(QStringLiteral("LblEmpresa"));
    EdtUsuario = new QLineEdit(GrpDados);
    EdtUsuario->setObjectName(QStringLiteral("EdtUsuario"));
    EdtSenha = new QLineEdit(GrpDados);
    EdtSenha->setObjectName(QStringLiteral("EdtSenha"));
    EdtSenha->setEchoMode(QLineEdit::Password);
    ComboEmpresa = new QComboBox(GrpDados);
    ComboEmpresa->setObjectName(QStringLiteral("ComboEmpresa"));
    // The drop-down list may be wider than the box itself, so long company names can be read in
    // it.
    ComboEmpresa->view()->setMinimumWidth(450);
    grade->addWidget(LblUsuario, 0, 0);
    grade->addWidget(EdtUsuario, 0, 1);
    grade->addWidget(LblSenha, 1, 0);
    grade->addWidget(EdtSenha, 1, 1);
    grade->addWidget(LblEmpresa, 2, 0);
    grade->addWidget(ComboEmpresa, 2, 1);
    coluna->addWidget(GrpDados);

    auto* rodape = new QHBoxLayout;
    BtnConfirmar = new QPushButton(QStringLiteral("Confirmar"), this);
    BtnConfirmar->setObjectName(QStringLiteral("BtnConfirmar"));
    BtnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    for (QPushButton* b : { BtnConfirmar, BtnCancelar }) {
        // Enter moves between the fields; it never presses a button by itself.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    rodape->addStretch();
    rodape->addWidget(BtnConfirmar);
    rodape->addWidget(BtnCancelar);
    coluna->addLayout(rodape);

    // textEdited is sent for the operator's typing but not for setText, so this handler does not
    // call itself. setText moves the cursor to the end; putting it back lets a letter be inserted
    // in the middle of a name.
    connect(EdtUsuario, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper()) {
            const int cursor = EdtUsuario->cursorPosition();
            EdtUsuario->setText(t.toUpper());
            EdtUsuario->setCursorPosition(cursor);
        }
    });
    // The fields' key presses pass through eventFilter before the widgets see them, which is how
    // Enter gets its meaning here.
    for (QWidget* w : std::initializer_list<QWidget*> { EdtUsuario, EdtSenha, ComboEmpresa })
        w->installEventFilter(this);
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnConfirmarClick(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { BtnCancelarClick(); });

    // A caller that wants no company list sets this to false after construction and before
    // showing, because FormShow is where it is read.
    sSelEmpresa = true;
    setFixedSize(481, 351);
}

// Takes Return and the keypad's Enter from the watched fields and answers true, so the widget does
// not act on them as well. All other events go on to the base class.
bool TFrmLoginUsuario::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            // The password typed, with the user and the company already there (the company list
            // starts on its first one): Enter logs in, no need to walk on to the button.
            if (watched == EdtSenha && DadosPreenchidos()) {
                RunGuarded([this] { BtnConfirmarClick(); });
                return true;
            }
            QChar key(13);
            EnterMudaCampo(this, key);
            return true;
        }
    }
    return TFrmPadrao::eventFilter(watched, event);
}

bool TFrmLoginUsuario::DadosPreenchidos() const
{
    // isVisibleTo asks whether the list would show with the window, so a list hidden by FormShow
    // does not hold up the login, while a shown one must have an item chosen.
    const bool empresa = !ComboEmpresa->isVisibleTo(this) || ComboEmpresa->currentIndex() >= 0;
    return !EdtUsuario->text().trimmed().isEmpty() && !EdtSenha->text().isEmpty() && empresa;
}

void TFrmLoginUsuario::showEvent(QShowEvent* event)
{
    // Runs before the base class handles the event, so the list and the sizes are set first.
    FormShow();
    TFrmPadrao::showEvent(event);
}

void TFrmLoginUsuario::FormShow()
{
    ComboEmpresa->clear();
    if (DmPelgrum->Dados_Empresa()) {
        TClientDataSet* empresas = DmPelgrum->CdsEmpresa;
        // The current record is noted before the loop moves the cursor. Record numbers start at 1
        // and list positions at 0: record 3 selects position 2, and qMax keeps a number of 0 from
        // selecting nothing.
        const int atual = empresas->RecNo();
        empresas->First();
        while (!empresas->Eof()) {
            // The name is what the operator sees; the ID travels as the item's data and is what
            // the login stores.
            ComboEmpresa->addItem(ColunaLogin(empresas, "RAZAO_SOCIAL"), ColunaLogin(empresas, "ID").toInt());
            empresas->Next();
        }
        empresas->First();
        ComboEmpresa->setCurrentIndex(qMax(0, atual - 1));
    }
    // The full layout is restored first and cut down afterwards, so a window once shown without
    // the list comes back right when it is shown with it.
    LblEmpresa->setVisible(true);
    ComboEmpresa->setVisible(true);
    GrpDados->setFixedHeight(116);
    setFixedSize(481, 351);
    if (!sSelEmpresa) {
        LblEmpresa->setVisible(false);
        ComboEmpresa->setVisible(false);
        GrpDados->setFixedHeight(82);
        setFixedSize(481, 314);
        // Holds until a login is confirmed: BtnConfirmarClick then sets the company from the list,
        // which stays filled even when hidden.
        gIDEmpresa = 1;
    }
    sOK = false;
    sContador = 0;
    EdtUsuario->setFocus();
}

void TFrmLoginUsuario::BtnConfirmarClick()
{
    // Counted before anything is checked. Wrong attempts 1 and 2 return to the user field; at 3
    // the test below fails and the window is rejected.
    ++sContador;
    bool senhaCerta = false;
    if (DmClientes->Dados_Usuarios(EdtUsuario->text().toUpper())) {
        TClientDataSet* u = DmClientes->CdsUsuarios;
        if (ColunaLogin(u, "ATIVO") == QLatin1String("F")) {
            MessageDlg(QStringLiteral("Usuário Desativado. verifique!!!"), mtWarning, { mbOK });
            sOK = false;
            EdtUsuario->setFocus();
            return;
        }
        // The password is never unscrambled: the typed one is scrambled and compared.
        senhaCerta = EmbaralhaTexto(EdtSenha->text(), cChaveSistema) == ColunaLogin(u, "SENHA");
    }
    if (senhaCerta) {
        TClientDataSet* u = DmClientes->CdsUsuarios;
        // Set before accept(), because the caller decides by sOK, not by the dialog's result, once
        // exec() returns.
        sOK = true;
        // With no item chosen the company becomes 0 rather than keeping an earlier value.
        gIDEmpresa = ComboEmpresa->currentIndex() >= 0 ? ComboEmpresa->currentData().toInt() : 0;
        gIDPerfilUsuario = ColunaLogin(u, "ID_PERFIL").toInt();
        gTipoUsuario = ColunaLogin(u, "TIPO_USUARIO").toInt();
        accept();
        return;
    }
    MessageDlg(QStringLiteral("Usuário ou senha inválidos. Verifique!!!"), mtWarning, { mbOK });
    if (sContador < 3) {
        EdtUsuario->setFocus();
        return;
    }
    sOK = false;
    reject();
}

void TFrmLoginUsuario::BtnCancelarClick()
{
    sOK = false;
    reject();
}
