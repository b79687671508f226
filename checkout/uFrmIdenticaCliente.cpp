// The customer identification of a sale.

#include "checkout/uFrmIdenticaCliente.h"

#include "catalog/uDMClientes.h"
#include "catalog/uDocumento.h"
#include "catalog/uFrmClientes.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/paf/uFrmMenuFiscal.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Does nothing when DmPelgrum or its PAFECF object is missing, so the shortcut is harmless before
// the data module exists. ApenasImpressoraLivre is handed on unchanged; the checks themselves are
// made by AbreMenuFiscal.
void VerificaMenuFiscalDialogo(bool ApenasImpressoraLivre)
{
    TFuncoesPAF* paf = DmPelgrum ? DmPelgrum->PAFECF : nullptr;
    if (!paf)
        return;
    // The window is built inside the callback, so it comes into being when AbreMenuFiscal calls
    // back, not before its checks. It lives on the callback's stack and is gone once exec()
    // returns.
    paf->AbreMenuFiscal(
        [] {
            TFrmMenuFiscal janela;
            janela.exec();
        },
        ApenasImpressoraLivre);
}

// Builds the form in code. The order of the edit() calls is the order of the rows on screen, with
// ComboUF placed between EdtCidade and EdtCep. Buttons and function keys run the same three
// handlers, so a change in a handler reaches both.
TFrmIdenticaCliente::TFrmIdenticaCliente(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmIdenticaCliente"));
    setWindowTitle(QStringLiteral("Identificação do Cliente"));
    // CustomizeWindowHint with the title hint alone leaves the window without a close button. The
    // ways out are therefore F2, F3 and Esc, which go through the handlers that settle
    // gClienteCupom.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* form = new QFormLayout;
    // Creates one labelled field. tamanho 0 leaves Qt's own default limit in place. The limit also
    // cuts text set by code: a district of 25 characters loaded into EdtBairro is kept to its
    // first 20, and BtnConfirmarClick copies that shortened text.
    auto edit = [this, form](const char* nome, const char* titulo, int tamanho) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromUtf8(nome));
        if (tamanho > 0)
            e->setMaxLength(tamanho);
        form->addRow(QString::fromUtf8(titulo), e);
        return e;
    };
    EdtCliente = edit("EdtCliente", "Nome do Cliente", 50);
    EdtEndereco = edit("EdtEndereco", "Endereço", 0);
    EdtNumero = edit("EdtNumero", "Numero", 10);
    EdtComplemento = edit("EdtComplemento", "Complemento", 20);
    EdtBairro = edit("EdtBairro", "Bairro", 20);
    EdtCidade = edit("EdtCidade", "Cidade", 20);
    ComboUF = new QComboBox(this);
    ComboUF->setObjectName(QStringLiteral("ComboUF"));
    form->addRow(QStringLiteral("UF"), ComboUF);
    EdtCep = edit("EdtCep", "CEP", 10);
    EdtCPF = edit("EdtCPF", "CPF", 0);
    EdtIdentidade = edit("EdtIdentidade", "Identidade", 0);
    EdtPlaca = edit("EdtPlaca", "Placa", 10);
    EdtOdometro = edit("EdtOdometro", "Odômetro", 10);
    // The plate is put in capitals while it is typed. textEdited fires on user edits but not on
    // setText, so the handler does not call itself; plates set by CarregaClientePadrao skip it for
    // the same reason. setText moves the cursor to the end, hence the saved position: "b" typed
    // inside "AC" leaves the cursor at 2, not at 3.
    connect(EdtPlaca, &QLineEdit::textEdited, EdtPlaca, [this](const QString& t) {
        const int pos = EdtPlaca->cursorPosition();
        EdtPlaca->setText(t.toUpper());
        EdtPlaca->setCursorPosition(pos);
    });
    // Lets eventFilter see the CPF field lose focus, which is what starts EdtCPFExit.
    EdtCPF->installEventFilter(this);

    auto botao = [this](const char* nome, const char* texto) {
        auto* b = new QPushButton(QString::fromUtf8(texto), this);
        b->setObjectName(QString::fromUtf8(nome));
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a field would
        // press one of them. Here Enter is meant to move between fields.
        b->setAutoDefault(false);
        return b;
    };
    BtnConfirmar = botao("BtnConfirmar", "F2 - Confirmar");
    BtnCancelar = botao("BtnCancelar", "F3 - Cancelar");
    BtnSelecionar = botao("BtnSelecionar", "F4 - Selecionar no Cadastro");
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnConfirmarClick(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnCancelarClick(); }); });
    connect(BtnSelecionar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnSelecionarClick(); }); });
    NewAction(this, QStringLiteral("ActConfirmar"), QString(), ShortCut(Qt::Key_F2), [this] { BtnConfirmarClick(); });
    NewAction(this, QStringLiteral("ActCancelar"), QString(), ShortCut(Qt::Key_F3), [this] { BtnCancelarClick(); });
    NewAction(this, QStringLiteral("ActSelecionar"), QString(), ShortCut(Qt::Key_F4), [this] { BtnSelecionarClick(); });
    NewAction(this, QStringLiteral("ActMenuFiscal"), QString(),
        ShortCut(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier), [] { VerificaMenuFiscalDialogo(); });

    auto* botoes = new QHBoxLayout;
    botoes->addWidget(BtnConfirmar);
    botoes->addWidget(BtnCancelar);
    botoes->addWidget(BtnSelecionar);
    auto* raiz = new QVBoxLayout(this);
    raiz->addLayout(form);
    raiz->addLayout(botoes);
    TEnterAsTab::Install(this);
}

// Fills the list of states first and the customer fields after it. The two steps have separate
// guards, and the default customer is loaded even when DmClientes or its CdsUF is missing.
void TFrmIdenticaCliente::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    if (DmClientes && DmClientes->CdsUF) {
        RunGuarded([this] {
            ComboUF->clear();
            TClientDataSet* uf = DmClientes->CdsUF;
            DmClientes->Dados_UF();
            for (uf->First(); !uf->Eof(); uf->Next())
                ComboUF->addItem(DmClientes->CdsUFUF->AsString());
            // Qt selects the first item added to an empty combo box. Without this reset,
            // BtnConfirmarClick would copy that state for a customer whose state nobody chose.
            ComboUF->setCurrentIndex(-1);
        });
    }
    RunGuarded([this] { CarregaClientePadrao(); });
}

// Puts the default customer back in gClienteCupom and then shows it. Used on opening and by
// BtnCancelarClick, so it changes the shared record as well as the screen.
void TFrmIdenticaCliente::CarregaClientePadrao()
{
    // Must come before the fields are filled: c below is a reference to gClienteCupom, and the
    // texts are read from what this call leaves there.
    DmPelgrum->PreencheClientPadraoRegistro();
    // 0 when the configuration is closed or empty. BtnConfirmarClick takes 0 as "no customer" and
    // asks for one.
    IDCLiente = DmPelgrum->CdsConfig->Active() && !DmPelgrum->CdsConfig->IsEmpty()
        ? DmPelgrum->CdsConfigCLIENTE_PADRAO->AsInteger()
        : 0;
    const TClienteCupom& c = gClienteCupom;
    EdtCliente->setText(c.Cliente);
    EdtEndereco->setText(c.Endereco);
    EdtCidade->setText(c.Cidade);
    EdtCep->setText(c.Cep);
    EdtCPF->setText(c.CPF);
    EdtIdentidade->setText(c.Identidade);
    EdtPlaca->setText(c.Placa);
    EdtOdometro->setText(c.Odometro);
    EdtNumero->setText(c.Numero);
    EdtComplemento->setText(c.Complemento);
    EdtBairro->setText(c.Bairro);
    // A record with this CPF is shown with name and CPF blank, ready for typing. Just the two
    // fields are emptied; gClienteCupom keeps its values until the dialog is confirmed.
    if (c.CPF == QStringLiteral("11111111111")) {
        EdtCliente->clear();
        EdtCPF->clear();
    }
    EdtCliente->setFocus();
}

// Checks the customer and the document, then writes gClienteCupom and closes. A failed check
// returns with the record untouched and the window open.
void TFrmIdenticaCliente::BtnConfirmarClick()
{
    if (IDCLiente == 0) {
        MessageDlg(QStringLiteral("É necessário selecionar o cliente padrão!"), mtWarning, { mbOK });
        // Choosing a customer here does not confirm the sale. The method returns afterwards, so
        // the user sees the loaded data and confirms again.
        BtnSelecionarClick();
        EdtCliente->selectAll();
        EdtCliente->setFocus();
        return;
    }
    auto copia = [this] {
        gClienteCupom.ID = IDCLiente;
        gClienteCupom.Cliente = EdtCliente->text();
        gClienteCupom.Endereco = EdtEndereco->text();
        gClienteCupom.Numero = EdtNumero->text();
        gClienteCupom.Complemento = EdtComplemento->text();
        gClienteCupom.Bairro = EdtBairro->text();
        gClienteCupom.Cidade = EdtCidade->text();
        gClienteCupom.Cep = EdtCep->text();
        gClienteCupom.CPF = EdtCPF->text();
        gClienteCupom.UF = ComboUF->currentText();
        gClienteCupom.Identidade = EdtIdentidade->text();
        gClienteCupom.Placa = EdtPlaca->text();
        gClienteCupom.Odometro = EdtOdometro->text();
    };
    // Outside cDocECF a blank document is accepted and a filled one must have 11 digits (CPF) or
    // 14 (CNPJ) and pass DocumentoValido. "123.456" has 6 digits and "abc" has none, so both are
    // refused. With cDocECF no document check is made here: a name or a CPF is enough to copy the
    // fields, and with both blank the default customer is restored.
    if (gTipoDocFiscal != cDocECF) {
        const QString digitos = SomenteNumeros(EdtCPF->text());
        if (!EdtCPF->text().trimmed().isEmpty()) {
            QString erro;
            if (digitos.size() == 11) {
                if (!DocumentoValido(digitos))
                    erro = QStringLiteral("O CPF informado é inválido!");
            } else if (digitos.size() == 14) {
                if (!DocumentoValido(digitos))
                    erro = QStringLiteral("O CNPJ informado é inválido!");
            } else if (!digitos.isEmpty() || !EdtCPF->text().trimmed().isEmpty()) {
                // Any other count is no document, and the SAT would refuse the whole sale.
                erro = QStringLiteral("O Documento informado (CPF ou CNPJ) é inválido. Verifique!!!");
            }
            if (!erro.isEmpty()) {
                MessageDlg(erro, mtWarning, { mbOK });
                EdtCliente->selectAll();
                EdtCliente->setFocus();
                return;
            }
        }
        copia();
    } else if (!EdtCPF->text().isEmpty() || !EdtCliente->text().isEmpty())
        copia();
    else
        DmPelgrum->PreencheClientPadraoRegistro();
    // Set before accept(), which ends the dialog's exec(), so the caller finds the result ready.
    sOK = true;
    accept();
}

void TFrmIdenticaCliente::BtnCancelarClick()
{
    sOK = false;
    CarregaClientePadrao();
    // The base method is called by its full name because this class's reject() itself calls
    // BtnCancelarClick; a plain reject() would recurse without end.
    QDialog::reject();
}

void TFrmIdenticaCliente::reject()
{
    // Esc leaves as F3 does: the default customer back in the record, no sale opened.
    RunGuarded([this] { BtnCancelarClick(); });
}

// Fills the form from the customer register. If the list closes without a choice, or the contact
// cannot be loaded, the fields and IDCLiente stay as they were. Plate and odometer are not taken
// from the register and keep what was typed.
void TFrmIdenticaCliente::BtnSelecionarClick()
{
    TFrmClientes lista(this);
    lista.sCodCli = 0;
    lista.sApenasConsulta = true;
    lista.exec();
    if (lista.sCodCli <= 0 || !DmClientes->Dados_Contato(lista.sCodCli))
        return;
    IDCLiente = lista.sCodCli;
    const TDmClientes& c = *DmClientes;
    EdtCliente->setText(c.CdsContatosNOME->AsString());
    EdtEndereco->setText(c.CdsContatosENDERECO->AsString());
    EdtNumero->setText(c.CdsContatosNUM_END->AsString());
    EdtComplemento->setText(c.CdsContatosCOMPLEMENTO->AsString());
    EdtBairro->setText(c.CdsContatosBAIRRO_END->AsString());
    EdtCidade->setText(c.CdsContatosCIDADE_END->AsString());
    // findText gives -1 for a state that is not in the list, which leaves the combo box without a
    // selection.
    ComboUF->setCurrentIndex(ComboUF->findText(c.CdsContatosUF_END->AsString()));
    EdtCep->setText(c.CdsContatosCEP_END->AsString());
    EdtCPF->setText(c.CdsContatosCNPJ_CPF->AsString());
    EdtIdentidade->setText(c.CdsContatosINSC_RG->AsString());
}

// A blank field passes only when the document type is cDocNFCe. On failure the text is selected
// and focus returns to the field, so typing replaces it.
bool TFrmIdenticaCliente::EdtCPFExit()
{
    const QString texto = EdtCPF->text().trimmed();
    const bool valido = texto.isEmpty() ? gTipoDocFiscal == cDocNFCe : DocumentoValido(texto);
    if (!valido) {
        MessageDlg(QStringLiteral("O Documento informado (CPF ou CNPJ) é inválido. Verifique!!!"), mtWarning, { mbOK });
        EdtCPF->selectAll();
        EdtCPF->setFocus();
    }
    return valido;
}

bool TFrmIdenticaCliente::eventFilter(QObject* watched, QEvent* event)
{
    // The check runs when the user leaves by Tab, Shift+Tab or mouse. Other reasons, such as
    // another window becoming active, are ignored; otherwise opening a dialog over this one would
    // itself raise the warning. isVisible() keeps it quiet while the window is hidden.
    if (watched == EdtCPF && event->type() == QEvent::FocusOut && isVisible()) {
        const auto motivo = static_cast<QFocusEvent*>(event)->reason();
        if (motivo == Qt::TabFocusReason || motivo == Qt::BacktabFocusReason || motivo == Qt::MouseFocusReason)
            RunGuarded([this] { EdtCPFExit(); });
    }
    return TFrmPadrao::eventFilter(watched, event);
}
