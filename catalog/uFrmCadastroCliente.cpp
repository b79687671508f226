/*
 * Builds the three-page contact window and runs one edit of one row of DmClientes->CdsContatos.
 * Showing it loads the row for sIDCliente, or starts a new one; the bound boxes then work on that
 * row, and leaving certain boxes checks or completes what was typed. Confirming pushes pending
 * text, checks two required fields, posts, saves and accepts; cancelling goes through the base
 * class and closes. Both end in done(), which closes the shared data sets. The caller sets
 * sIDCliente and the x values before showing, and reads sIDCliente back after an accept.
 */
#include "catalog/uFrmCadastroCliente.h"

#include "catalog/uDMClientes.h"
#include "catalog/uDocumento.h"
#include "catalog/uFrmBuscaEnd.h"
#include "catalog/uFrmContatosADC.h"
#include "catalog/uFrmMunicipio.h"
#include "catalog/uFrmSelEndereco.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/Actions.h"
#include "platform/ui/DataBinders.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

// Only builds and binds the widgets. The rows are loaded by FormShow on each showing, because
// done() closes the data sets again.
TFrmCadastroCliente::TFrmCadastroCliente(QWidget* parent)
    : TFrmCadPadrao(parent)
{
    setObjectName(QStringLiteral("FrmCadastroCliente"));
    setWindowTitle(QStringLiteral("Cadastro de Clientes"));
    resize(720, 480);
    TClientDataSet* cds = DmClientes->CdsContatos;
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    QFormLayout* form = nullptr;
    QWidget* pagina = nullptr;
    // Moves pagina and form on to a new tab. The edit and uf helpers capture both by reference, so
    // a box lands on the page opened last, and calling them before the first novaPagina would use
    // null pointers.
    auto novaPagina = [&](const char* titulo) {
        pagina = new QWidget(this);
        form = new QFormLayout(pagina);
        PageControl->addTab(pagina, QString::fromUtf8(titulo));
    };
    auto edit = [&](const char* nome, const char* titulo, const char* campo) {
        auto* e = new QLineEdit(pagina);
        e->setObjectName(QString::fromUtf8(nome));
        new TDBEditBinder(e, cds, QString::fromUtf8(campo));
        form->addRow(QString::fromUtf8(titulo), e);
        return e;
    };
    // The state code is both the stored key and the text shown. The choices come from CdsUF, which
    // FormShow loads through Dados_UF.
    auto uf = [&](const char* nome, const char* campo) {
        auto* c = new QComboBox(pagina);
        c->setObjectName(QString::fromUtf8(nome));
        new TDBLookupComboBinder(
            c, cds, QString::fromUtf8(campo), DmClientes->CdsUF, QStringLiteral("UF"), QStringLiteral("UF"));
        form->addRow(QStringLiteral("UF"), c);
        return c;
    };

    novaPagina("Dados Pessoais");
    EdtID = edit("EdtID", "Código", "ID");
    EdtID->setReadOnly(true);
    EdtNome = edit("EdtNome", "Nome", "NOME");
    // setText moves the cursor to the end, so its place is saved first: typing "a" after the M of
    // "MRIA" leaves the cursor at 2, and it must still be at 2 in "MARIA". setText does not emit
    // textEdited, so the handler does not call itself.
    connect(EdtNome, &QLineEdit::textEdited, EdtNome, [this](const QString& t) {
        const int pos = EdtNome->cursorPosition();
        EdtNome->setText(t.toUpper());
        EdtNome->setCursorPosition(pos);
    });
    EdtCep = edit("EdtCep", "CEP", "CEP_END");
    EdtEndereco = edit("EdtEndereco", "Endereço", "ENDERECO");
    EdtNumero = edit("EdtNumero", "Numero", "NUM_END");
    EdtComplemento = edit("EdtComplemento", "Complemento", "COMPLEMENTO");
    EdtBairro = edit("EdtBairro", "Bairro", "BAIRRO_END");
    EdtCidade = edit("EdtCidade", "Cidade", "CIDADE_END");
    CbxUF = uf("CbxUF", "UF_END");
    EdtCodCidade = edit("EdtCodCidade", "Cod.IBGE", "CODCIDADE");
    EdtTelefone = edit("EdtTelefone", "Telefone", "TELEFONE");
    EdtTelefax = edit("EdtTelefax", "Telefax", "TELEFAX");
    EdtCelular = edit("EdtCelular", "Celular", "CELULAR");
    EdtCNPJ = edit("EdtCNPJ", "CNPJ/CPF", "CNPJ_CPF");
    EdtInscRG = edit("EdtInscRG", "I. Estadual/RG", "INSC_RG");
    EdtDataCad = edit("EdtDataCad", "Data Cadastro", "DATA_CAD");
    ChkAtivo = new QCheckBox(QStringLiteral("Ativo"), pagina);
    ChkAtivo->setObjectName(QStringLiteral("ChkAtivo"));
    new TDBCheckBoxBinder(ChkAtivo, cds, QStringLiteral("ATIVO"), QStringLiteral("T"), QStringLiteral("F"));
    form->addRow(QString(), ChkAtivo);
    CbxTipoContato = new QComboBox(pagina);
    CbxTipoContato->setObjectName(QStringLiteral("CbxTipoContato"));
    // The two lists pair up by position: CLIENTE is stored as C, FORNECEDOR as F, AMBOS as A. A
    // new type has to go into both at the same place.
    new TDBComboBoxBinder(CbxTipoContato, cds, QStringLiteral("TIPO_CONTATO"),
        { QStringLiteral("CLIENTE"), QStringLiteral("FORNECEDOR"), QStringLiteral("AMBOS") },
        { QStringLiteral("C"), QStringLiteral("F"), QStringLiteral("A") });
    form->addRow(QStringLiteral(" Tipo de Contato "), CbxTipoContato);
    BtnBuscaEnd = new QPushButton(QStringLiteral("Consultar Endereço na Internet"), pagina);
    BtnBuscaEnd->setObjectName(QStringLiteral("BtnBuscaEnd"));
    // Buttons in a dialog are auto-default, and Enter in a box would press one of them. Turning
    // that off leaves Enter to TEnterAsTab.
    BtnBuscaEnd->setAutoDefault(false);
    form->addRow(QString(), BtnBuscaEnd);
    // The button, the shortcut and the context menu below share this one action, so disabling or
    // changing it affects them together.
    QAction* actBusca
        = NewAction(this, QStringLiteral("ActBuscaEndereco"), QStringLiteral("Consultar Endereço na Internet"),
            ShortCut(Qt::Key_K, Qt::ControlModifier), [this] { BuscaEndereco(); });
    connect(BtnBuscaEnd, &QPushButton::clicked, actBusca, &QAction::trigger);
    // With the custom policy these two boxes show this menu in place of the standard cut, copy and
    // paste one.
    for (QLineEdit* e : { EdtCep, EdtEndereco }) {
        e->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(e, &QWidget::customContextMenuRequested, this, [actBusca, e](const QPoint& p) {
            QMenu menu;
            menu.addAction(actBusca);
            menu.exec(e->mapToGlobal(p));
        });
    }

    novaPagina("Endereço de Entrega");
    EdtCepEnt = edit("EdtCepEnt", "CEP", "CEP_END_ENTREGA");
    EdtEndEnt = edit("EdtEndEnt", "Endereco", "END_ENTREGA");
    EdtNumEnt = edit("EdtNumEnt", "Numero", "NUM_END_ENTREGA");
    EdtBairroEnt = edit("EdtBairroEnt", "Bairro", "BAIRRO_END_ENTREGA");
    EdtCidadeEnt = edit("EdtCidadeEnt", "Cidade", "CID_END_ENTREGA");
    CbxUFEnt = uf("CbxUFEnt", "UF_END_ENT");
    EdtComplEnt = edit("EdtComplEnt", "Complemento", "COMPL_ENT");

    novaPagina("Outros Dados");
    EdtLocalTrab = edit("EdtLocalTrab", "Local de Trabalho", "LOCAL_TRAB");
    EdtEndTrab = edit("EdtEndTrab", "End. Trabalho", "END_LOCAL_TRAB");
    EdtTelTrab = edit("EdtTelTrab", "Telefone Trabalho", "TELEFONE_TRAB");
    EdtPai = edit("EdtPai", "Nome do Pai", "FILIACAO_PAI");
    EdtMae = edit("EdtMae", "Nome da Mãe", "FILIACAO_MAE");
    EdtDataNasc = edit("EdtDataNasc", "Data de Nasc.", "DATA_NASC");
    EdtLimite = edit("EdtLimite", "Limite de Credito", "LIMITE_CRED");
    EdtContato = edit("EdtContato", "Contato", "CONTATO");
    EdtEmail = edit("EdtEmail", "Email Contato", "EMAIL");
    EdtSite = edit("EdtSite", "Site Contato", "SITE");
    MemObservacoes = new QPlainTextEdit(pagina);
    MemObservacoes->setObjectName(QStringLiteral("MemObservacoes"));
    form->addRow(QStringLiteral("Observações"), MemObservacoes);
    // The memo has no binder, so this handler carries its text into OBSERVACOES and FormShow
    // carries it back. It writes only during an edit and only when the text differs, so the field
    // is not set again to what it already holds.
    connect(MemObservacoes, &QPlainTextEdit::textChanged, this, [this] {
        TClientDataSet* c = DmClientes->CdsContatos;
        if (!Editando() || MemObservacoes->signalsBlocked())
            return;
        if (c->FieldByName(QStringLiteral("OBSERVACOES"))->AsString() != MemObservacoes->toPlainText())
            c->FieldByName(QStringLiteral("OBSERVACOES"))->SetAsString(MemObservacoes->toPlainText());
    });
    BtnContatosADC = new QPushButton(QStringLiteral("Ctrl+F2 - Contatos Adcionais"), pagina);
    BtnContatosADC->setObjectName(QStringLiteral("BtnContatosADC"));
    BtnContatosADC->setAutoDefault(false);
    form->addRow(QString(), BtnContatosADC);
    QAction* actADC = NewAction(this, QStringLiteral("ActContatosADC"), QStringLiteral("Ctrl+F2 - Contatos Adcionais"),
        ShortCut(Qt::Key_F2, Qt::ControlModifier), [this] { ContatosAdicionais(); });
    connect(BtnContatosADC, &QPushButton::clicked, actADC, &QAction::trigger);

    // Only confirming and cancelling are offered: the window is always opened from the list.
    for (QAction* a : { ActIncluir, ActExcluir, ActPesquisar, ActRelatorio })
        a->setEnabled(false);
    BtnConfirmar = new QPushButton(ActConfirmar->text(), this);
    BtnConfirmar->setObjectName(QStringLiteral("BtnConfirmar"));
    BtnCancelar = new QPushButton(ActCancelar->text(), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    for (QPushButton* b : { BtnConfirmar, BtnCancelar })
        b->setAutoDefault(false);
    connect(BtnConfirmar, &QPushButton::clicked, ActConfirmar, &QAction::trigger);
    connect(BtnCancelar, &QPushButton::clicked, ActCancelar, &QAction::trigger);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(BtnConfirmar);
    botoes->addWidget(BtnCancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(botoes);

    // These boxes have a check or a lookup on leaving. A box added here also needs its own branch
    // in eventFilter.
    for (QWidget* w : std::initializer_list<QWidget*> { EdtCNPJ, EdtCep, EdtCepEnt, EdtCodCidade })
        w->installEventFilter(this);
    TEnterAsTab::Install(this);
}

void TFrmCadastroCliente::showEvent(QShowEvent* event)
{
    TFrmCadPadrao::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimized
    // window. Running FormShow then would reload the row in the middle of the edit.
    if (!event->spontaneous())
        RunGuarded([this] { FormShow(); });
}

// Leaves the row in an edit state whatever was found: no row for sIDCliente gives an Append, an
// existing one an Edit. The field writes that follow depend on this.
void TFrmCadastroCliente::FormShow()
{
    TClientDataSet* cds = DmClientes->CdsContatos;
    DataWork = cds;
    DmClientes->Dados_UF();
    DmClientes->Dados_Contato(sIDCliente);
    PageControl->setCurrentIndex(0);
    if (cds->IsEmpty())
        cds->Append();
    else
        cds->Edit();
    // The x values are written over the loaded or new row, including those left empty, so the
    // caller has to fill the whole set. One address serves twice: xCEP_END goes to both CEP_END
    // and CEP_END_ENTREGA. CODCIDADE is taken from the caller and not looked up.
    if (sCadNFe) {
        const struct {
            const char* campo;
            const QString& valor;
        } valores[] = { { "NOME", xNOME }, { "ENDERECO", xENDERECO }, { "NUM_END", xNUM_END },
            { "BAIRRO_END", xBAIRRO_END }, { "CIDADE_END", xCIDADE_END }, { "CEP_END", xCEP_END },
            { "TELEFONE", xTELEFONE }, { "CNPJ_CPF", xCNPJ_CPF }, { "INSC_RG", xINSC_RG },
            { "COMPLEMENTO", xCOMPLEMENTO }, { "UF_END", xUF_END }, { "CODCIDADE", xCODCIDADE },
            { "END_ENTREGA", xENDERECO }, { "NUM_END_ENTREGA", xNUM_END }, { "BAIRRO_END_ENTREGA", xBAIRRO_END },
            { "CID_END_ENTREGA", xCIDADE_END }, { "CEP_END_ENTREGA", xCEP_END }, { "COMPL_ENT", xCOMPLEMENTO },
            { "UF_END_ENT", xUF_END } };
        for (const auto& v : valores)
            cds->FieldByName(QString::fromUtf8(v.campo))->SetAsString(v.valor);
    }
    // Without the blocker, loading would run the textChanged handler. A stored text with CR LF
    // line breaks reads back from the memo with LF alone, would compare as different, and would be
    // written to the row though nobody typed.
    const QSignalBlocker bloqueio(MemObservacoes);
    MemObservacoes->setPlainText(cds->FieldByName(QStringLiteral("OBSERVACOES"))->AsString());
    EdtNome->setFocus();
}

// An empty box passes here, so the operator can move on and fill it later; ActConfirmarExecute is
// what insists on a value.
bool TFrmCadastroCliente::EdtCNPJExit()
{
    if (!Editando() || EdtCNPJ->text().isEmpty())
        return true;
    if (DocumentoValido(EdtCNPJ->text()))
        return true;
    Dialogs().Warning(QStringLiteral("O Documento informado é inválido. Verifique!!!"));
    EdtCNPJ->setFocus();
    return false;
}

// Entrega selects the delivery address instead of the main one. True also covers the cases where
// nothing was filled in: an empty box, no address found, no chooser set, or a chooser left without
// OK.
bool TFrmCadastroCliente::EdtCepExit(bool Entrega)
{
    const QString cep = (Entrega ? EdtCepEnt : EdtCep)->text();
    if (cep.isEmpty())
        return true;
    // The test is on length: "12345678" has 8 characters and goes on to the lookup, "12345-678"
    // has 9 and is refused.
    if (cep.size() > 8) {
        Dialogs().Warning(QStringLiteral("No CEP deve ser informado apenas numeros!!!"));
        return false;
    }
    // The order matters: outside an edit no lookup is made, and Dados_Endereco has to run before
    // the chooser opens, since CdsEndereco is read afterwards.
    if (!Editando() || !DmClientes->Dados_Endereco(cep) || !FrmSelEndereco)
        return true;
    FrmSelEndereco->exec();
    if (!FrmSelEndereco->sOK)
        return true;
    TClientDataSet* cds = DmClientes->CdsContatos;
    // The three lists run in parallel and must keep the same order and length as the loop. At i =
    // 2 CIDADE goes to CIDADE_END, or to CID_END_ENTREGA for the delivery address.
    const char* const principal[] = { "ENDERECO", "BAIRRO_END", "CIDADE_END", "CEP_END", "UF_END" };
    const char* const entrega[]
        = { "END_ENTREGA", "BAIRRO_END_ENTREGA", "CID_END_ENTREGA", "CEP_END_ENTREGA", "UF_END_ENT" };
    const char* const origem[] = { "ENDERECO", "BAIRRO", "CIDADE", "CEP", "UF" };
    for (int i = 0; i < 5; ++i)
        cds->FieldByName(QString::fromUtf8(Entrega ? entrega[i] : principal[i]))
            ->SetAsString(DmClientes->CdsEndereco->FieldByName(QString::fromUtf8(origem[i]))->AsString());
    // CODCIDADE belongs to the main address, so a delivery postal code must not change it.
    if (!Entrega)
        CodigoDoMunicipio();
    return true;
}

// Reads the fields, not the boxes, and replaces any code already there. Callers must set the city
// and state fields first.
void TFrmCadastroCliente::CodigoDoMunicipio()
{
    // No address source sends the IBGE code: the municipality table knows it by name and state. A
    // city it does not know leaves the box empty, for the operator to pick it.
    DmClientes->CdsContatosCODCIDADE->SetAsString(DmClientes->CodigoMunicipio(
        DmClientes->CdsContatosCIDADE_END->AsString(), DmClientes->CdsContatosUF_END->AsString()));
}

// A typed code is checked against the municipality table; an empty box opens the municipality
// window instead. Closing that window without a choice leaves the field as it was and still
// returns true.
bool TFrmCadastroCliente::EdtCodCidadeExit()
{
    if (!Editando())
        return true;
    const QString codigo = EdtCodCidade->text();
    if (!codigo.isEmpty()) {
        if (DmClientes->Dados_CodCidade(codigo, true))
            return true;
        Dialogs().Warning(QStringLiteral("O código da cidade informado é inválido. Verifique!!!"));
        EdtCodCidade->setFocus();
        return false;
    }
    TFrmMunicipio municipio(this);
    municipio.exec();
    if (!municipio.sCodCidade.isEmpty())
        DmClientes->CdsContatosCODCIDADE->SetAsString(municipio.sCodCidade);
    EdtCodCidade->setFocus();
    return true;
}

// An empty sEndereco after the dialog means nothing was chosen, which is why it is cleared
// beforehand. The number and complement are not touched.
void TFrmCadastroCliente::BuscaEndereco()
{
    TFrmBuscaEnd busca(this);
    busca.sEndereco.clear();
    busca.exec();
    if (busca.sEndereco.isEmpty())
        return;
    TClientDataSet* cds = DmClientes->CdsContatos;
    // The fields can only be set in an edit state, and the shortcut may be used when the row is
    // not in one.
    if (!Editando())
        cds->Edit();
    DmClientes->CdsContatosCEP_END->SetAsString(busca.sCEP.toUpper());
    DmClientes->CdsContatosENDERECO->SetAsString(busca.sEndereco.toUpper());
    DmClientes->CdsContatosBAIRRO_END->SetAsString(busca.sBairro.toUpper());
    DmClientes->CdsContatosCIDADE_END->SetAsString(busca.sCidade.toUpper());
    DmClientes->CdsContatosUF_END->SetAsString(busca.sUF.toUpper());
    CodigoDoMunicipio();
}

void TFrmCadastroCliente::ContatosAdicionais()
{
    TClientDataSet* cds = DmClientes->CdsContatos;
    if (!cds->Active() || cds->IsEmpty()) {
        Dialogs().Warning(QStringLiteral("É necessário inserir contato antes dos adcionais!!!"));
        return;
    }
    if (!FrmContatosADC)
        return;
    FrmContatosADC->sIDContato = DmClientes->CdsContatosID->AsInteger();
    FrmContatosADC->exec();
}

// Each step that fails returns with the window still open, so the operator can correct the data
// and confirm again.
void TFrmCadastroCliente::ActConfirmarExecute()
{
    TClientDataSet* cds = DmClientes->CdsContatos;
    // Tests the field, not the box, so it relies on the pending text having been pushed by the
    // signal below. On failure it turns to the first page, because a box on a hidden tab cannot
    // take the focus.
    auto exige = [this](TField* campo, QLineEdit* caixa, const char* aviso) {
        if (!campo->AsString().isEmpty())
            return true;
        Dialogs().Warning(QString::fromUtf8(aviso));
        PageControl->setCurrentIndex(0);
        caixa->selectAll();
        caixa->setFocus();
        return false;
    };
    // A box still holding the focus has not written its text yet.
    if (Editando())
        Q_EMIT cds->UpdatingRecord();
    // The || stops at the first failure, so a row lacking both values gives one warning, for the
    // CNPJ/CPF.
    if (!exige(DmClientes->CdsContatosCNPJ_CPF, EdtCNPJ, "É necessário validar o CNPJ ou CPF do cliente!")
        || !exige(
            DmClientes->CdsContatosCODCIDADE, EdtCodCidade, "É necessário validar o codigo do município do cliente!"))
        return;
    if (Editando())
        cds->Post();
    if (!GravaAlteracoes(cds))
        return;
    // The ID has to be read before accept(), which runs done() and closes CdsContatos.
    sIDCliente = DmClientes->CdsContatosID->AsInteger();
    DmPelgrum->GravaPDVNaoSincronizado();
    accept();
}

void TFrmCadastroCliente::ActCancelarExecute()
{
    // The base cancel comes first, while the data sets are still open: close() leads through
    // reject() to done(), which closes them.
    TFrmCadPadrao::ActCancelarExecute();
    close();
}

void TFrmCadastroCliente::done(int r)
{
    TFrmCadPadrao::done(r);
    for (TClientDataSet* c : { DmClientes->CdsContatos, DmClientes->CdsUF, DmClientes->CdsEndereco })
        c->Close();
}

// Runs the exit checks before the box itself handles the focus loss, so the checks on the typed
// value read the box's text and not the field.
bool TFrmCadastroCliente::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && isVisible()) {
        const auto motivo = static_cast<QFocusEvent*>(event)->reason();
        // Only leaving by keyboard or mouse counts. A warning dialog taking the focus, or the
        // setFocus() calls in the checks, come with other reasons; without this test they could
        // set off further checks.
        if (motivo == Qt::TabFocusReason || motivo == Qt::BacktabFocusReason || motivo == Qt::MouseFocusReason) {
            if (watched == EdtCNPJ)
                RunGuarded([this] { EdtCNPJExit(); });
            else if (watched == EdtCep)
                RunGuarded([this] { EdtCepExit(false); });
            else if (watched == EdtCepEnt)
                RunGuarded([this] { EdtCepExit(true); });
            else if (watched == EdtCodCidade)
                RunGuarded([this] { EdtCodCidadeExit(); });
        }
    }
    // The event goes on even after a warning, so the box still completes its focus loss. The
    // checks' results are not used here; a check that wants the operator back calls setFocus()
    // itself.
    return TFrmCadPadrao::eventFilter(watched, event);
}
