/*
 * Lists and edits the extra contact people of one customer on two pages over the same dataset,
 * DmClientes->CdsContatosADC: a grid and a form bound to its columns. sIDContato has to be set
 * before the window is shown, because showEvent loads the rows by it; done() closes the dataset
 * again. The buttons only trigger the inherited actions, and after each action their state is
 * worked out anew from DataWork.
 */
#include "catalog/uFrmContatosADC.h"

#include "catalog/uDMClientes.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/DataBinders.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/EnterAsTab.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

TFrmContatosADC::TFrmContatosADC(QWidget* parent)
    : TFrmCadPadrao(parent)
{
    setObjectName(QStringLiteral("FrmContatosADC"));
    setWindowTitle(QStringLiteral("Contatos Adcionais"));
    resize(640, 360);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    GridContatos = new TDBGrid(this);
    GridContatos->setObjectName(QStringLiteral("GridContatos"));
    PageControl->addTab(GridContatos, QStringLiteral("Contatos Cadastrados"));
    auto* cadastro = new QWidget(this);
    auto* form = new QFormLayout(cadastro);
    // The editors are bound to the dataset here, so DmClientes must exist before this window is
    // created.
    TClientDataSet* cds = DmClientes->CdsContatosADC;
    auto edit = [&](const char* nome, const char* titulo, const char* campo) {
        auto* e = new QLineEdit(cadastro);
        e->setObjectName(QString::fromUtf8(nome));
        new TDBEditBinder(e, cds, QString::fromUtf8(campo));
        form->addRow(QString::fromUtf8(titulo), e);
        return e;
    };
    EdtID = edit("EdtID", "Código", "ID");
    EdtIDContato = edit("EdtIDContato", "Cliente", "ID_CONTATO");
    // The record's ID and its customer's ID are shown but cannot be typed over.
    EdtID->setReadOnly(true);
    EdtIDContato->setReadOnly(true);
    EdtNome = edit("EdtNome", "Nome do Contato", "NOME");
    EdtTelefone = edit("EdtTelefone", "Telefone", "TELEFONE");
    EdtRamal = edit("EdtRamal", "Ramal", "RAMAL");
    EdtEmail1 = edit("EdtEmail1", "Email principal", "EMAIL1");
    EdtEmail2 = edit("EdtEmail2", "Email Alternativo", "EMAIL2");
    EdtSite = edit("EdtSite", "Site", "SITE");
    PageControl->addTab(cadastro, QStringLiteral("Cadastro"));

    FrameBotoes = new QWidget(this);
    FrameBotoes->setObjectName(QStringLiteral("FrameBotoes"));
    auto* botoes = new QHBoxLayout(FrameBotoes);
    auto botao = [&](const char* nome, QAction* acao) {
        auto* b = new QPushButton(acao->text(), FrameBotoes);
        b->setObjectName(QString::fromUtf8(nome));
        // In a dialog an auto-default button would answer Enter, which TEnterAsTab is installed to
        // handle in this window.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, acao, &QAction::trigger);
        botoes->addWidget(b);
    };
    botao("BtnIncluir", ActIncluir);
    botao("BtnExcluir", ActExcluir);
    botao("BtnConfirmar", ActConfirmar);
    botao("BtnCancelar", ActCancelar);
    botao("BtnPesquisar", ActPesquisar);
    botao("BtnRelatorio", ActRelatorio);
    botao("BtnEncerrar", ActEncerrar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addWidget(FrameBotoes);
    // An action can change the state of the dataset, whichever way it was triggered. DataWork is
    // read when the action fires, since showEvent sets it only later.
    for (QAction* a : actions())
        connect(a, &QAction::triggered, this, [this] { HabilitaBotoesFrame(FrameBotoes, DataWork); });
    TEnterAsTab::Install(this);
}

TFrmContatosADC::~TFrmContatosADC()
{
    // The dataset belongs to the DmClientes module and not to this window, so the grid lets go of
    // it before being destroyed.
    GridContatos->SetDataSet(nullptr);
}

void TFrmContatosADC::showEvent(QShowEvent* event)
{
    TFrmCadPadrao::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimized window is
    // restored. Loading again then would disturb a record being edited.
    if (event->spontaneous())
        return;
    DataWork = DmClientes->CdsContatosADC;
    GridContatos->SetDataSet(DataWork);
    GridContatos->SetColumns({ { QStringLiteral("NOME"), QStringLiteral("Nome do Contato") },
        { QStringLiteral("TELEFONE"), QStringLiteral("Telefone") },
        { QStringLiteral("RAMAL"), QStringLiteral("Ramal") },
        { QStringLiteral("EMAIL1"), QStringLiteral("Email principal") },
        { QStringLiteral("EMAIL2"), QStringLiteral("Email Alternativo") },
        { QStringLiteral("SITE"), QStringLiteral("Site") } });
    RunGuarded([this] { DmClientes->Dados_ContatoADC(sIDContato); });
    PageControl->setCurrentIndex(0);
    // Comes after the load, because the buttons depend on the state the dataset is in by then.
    HabilitaBotoesFrame(FrameBotoes, DataWork);
}

void TFrmContatosADC::ActIncluirExecute()
{
    // The form page comes forward first, so that EdtNome is on the visible page when it gets the
    // focus.
    PageControl->setCurrentIndex(1);
    TFrmCadPadrao::ActIncluirExecute();
    EdtNome->setFocus();
}

void TFrmContatosADC::done(int r)
{
    // The dataset is closed only after the base class has finished, so whatever that does on
    // closing still finds it as it was.
    TFrmCadPadrao::done(r);
    if (DmClientes && DmClientes->CdsContatosADC)
        DmClientes->CdsContatosADC->Close();
}
