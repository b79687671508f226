/*
 * Runs the two dialogs that start and end a cash register session, plus the Enter key handling
 * they share. The opening dialog appends a row to the shared CdsCaixa when it is shown, lets bound
 * fields fill it, and then saves or discards it. The closing dialog works on a private in-memory
 * dataset with a single row and writes nothing to the database; its amounts leave through plain
 * members. In both, a caller reads the results after the dialog ends, and cancelling sets them to
 * zero.
 */
#include "checkout/uFrmAbreCaixa.h"

#include "catalog/uDMClientes.h"
#include "checkout/uEnterMudaCampo.h"
#include "checkout/uFrameConfirmaCancela.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/Actions.h"
#include "platform/ui/AmountValidator.h"
#include "platform/ui/DataBinders.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

bool EnterMudaCampoEvento(QDialog* janela, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // The cast holds only because the event type was checked first; other events reach this
    // function too.
    const int tecla = static_cast<QKeyEvent*>(event)->key();
    if (tecla != Qt::Key_Return && tecla != Qt::Key_Enter)
        return false;
    // Return and the keypad's Enter are both passed on as character 13, the carriage return.
    QChar key(13);
    EnterMudaCampo(janela, key);
    return true;
}

TFrmAbreCaixa::TFrmAbreCaixa(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmAbreCaixa"));
    setWindowTitle(QStringLiteral("Abre caixa"));
    auto* coluna = new QVBoxLayout(this);
    auto* grade = new QGridLayout;
    auto* lblFunc = new QLabel(QStringLiteral("Funcionario"), this);
    lblFunc->setObjectName(QStringLiteral("Label1"));
    auto* lblValor = new QLabel(QStringLiteral("Valor de Abertura"), this);
    lblValor->setObjectName(QStringLiteral("Label2"));
    ComboFuncionario = new QComboBox(this);
    ComboFuncionario->setObjectName(QStringLiteral("ComboFuncionario"));
    DbValor = new QLineEdit(this);
    DbValor->setObjectName(QStringLiteral("DbValor"));
    TAmountValidator::Attach(DbValor);
    grade->addWidget(lblFunc, 0, 0);
    grade->addWidget(ComboFuncionario, 1, 0);
    grade->addWidget(lblValor, 2, 0);
    grade->addWidget(DbValor, 3, 0);
    coluna->addLayout(grade);
    // Fills BtnConfirmar and BtnCancelar by reference, so it has to run before the connects below
    // use them.
    FrameConfirmaCancela1 = FrameConfirmaCancela(this, BtnConfirmar, BtnCancelar);
    coluna->addWidget(FrameConfirmaCancela1);
    // Only the two fields are filtered; Enter on a focused button still reaches the button.
    for (QWidget* w : std::initializer_list<QWidget*> { ComboFuncionario, DbValor })
        w->installEventFilter(this);
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnConfirmarClick(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnCancelarClick(); }); });
    NewAction(this, QStringLiteral("ActMenuFiscal"), QStringLiteral("Menu Fiscal"),
        QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_M), [] { VerificaMenuFiscalDialogo(); });
}

bool TFrmAbreCaixa::eventFilter(QObject* watched, QEvent* event)
{
    // When Enter is consumed the short circuit skips the base class filter, and the field never
    // sees the key.
    return EnterMudaCampoEvento(this, event) || TFrmPadrao::eventFilter(watched, event);
}

void TFrmAbreCaixa::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    FormShow();
}

// Prepares a new register row. It needs DmPelgrum and DmClientes to exist already, as neither is
// checked.
void TFrmAbreCaixa::FormShow()
{
    TClientDataSet* caixa = DmPelgrum->CdsCaixa;
    // The combo lists employees by NOME and stores the chosen ID in the row's IDFUNC.
    new TDBLookupComboBinder(ComboFuncionario, caixa, QStringLiteral("IDFUNC"), DmClientes->CdsFuncionarios,
        QStringLiteral("ID"), QStringLiteral("NOME"));
    new TDBEditBinder(DbValor, caixa, QStringLiteral("VALOR_ABERTURA"));
    // Reset on showing, so a float from an earlier use of the same window cannot be taken for this
    // one's.
    sValor = 0;
    caixa->Append();
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    // Terminal, serial and operator come from the running session, not from the screen. The
    // operator (IDOPERADOR) is kept apart from the employee picked in the combo (IDFUNC).
    DmPelgrum->CdsCaixaCAIXA->SetAsString(paf->gCaixa);
    DmPelgrum->CdsCaixaNUMSERIEFAB->SetAsString(paf->gSerial);
    DmPelgrum->CdsCaixaIDOPERADOR->SetAsInteger(paf->gIDOperador);
    ComboFuncionario->setFocus();
}

void TFrmAbreCaixa::BtnConfirmarClick()
{
    TClientDataSet* caixa = DmPelgrum->CdsCaixa;
    // Both sides are tested: the combo must show a choice and the row itself must hold an
    // employee.
    if (ComboFuncionario->currentIndex() < 0 || DmPelgrum->CdsCaixaIDFUNC->IsNull()) {
        MessageDlg(QStringLiteral("É necessário selefionar o funcinário!!!"), mtWarning, { mbOK });
        return;
    }
    caixa->Post();
    // A failed save leaves the window open with sValor still 0; it is accepted only once the row
    // is written.
    if (!GravaAlteracoes(caixa))
        return;
    sValor = DmPelgrum->CdsCaixaVALOR_ABERTURA->AsFloat();
    accept();
}

void TFrmAbreCaixa::BtnCancelarClick()
{
    TClientDataSet* caixa = DmPelgrum->CdsCaixa;
    // Drops the row being appended before the pending changes are handled; the result of that call
    // does not stop the window from closing.
    caixa->Cancel();
    GravaAlteracoes(caixa);
    sValor = 0;
    reject();
}

TFrmFechaCaixa::TFrmFechaCaixa(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmFechaCaixa"));
    setWindowTitle(QStringLiteral("Fechamento de Caixa"));
    CdsFechamento = new TClientDataSet;
    CdsFechamento->SetName(QStringLiteral("CdsFechamento"));
    for (const char* campo : { "DINHEIRO", "CARTAO", "CHEQUE", "OUTROS" })
        CdsFechamento->FieldDefs().Add(QLatin1String(campo), TFieldType::ftCurrency);
    CdsFechamento->CreateDataSet();
    // Money as money: "0,00", shown with the terminal's mask and typed without thousands.
    TFuncoesPAF* paf = DmPelgrum ? DmPelgrum->PAFECF : nullptr;
    // Without the main data module the dialog still works, with a default mask and two decimals.
    const QString mascara = paf ? paf->MascaraDinheiroTela() : QStringLiteral("###,###,###,##0.00");
    const int decimais = paf && paf->gDecimais > 0 ? paf->gDecimais : 2;
    for (int i = 0; i < CdsFechamento->FieldCount(); ++i) {
        CdsFechamento->Fields(i)->SetDisplayFormat(mascara);
        // Builds the typing format from the decimals: 2 gives "0.00" and 3 gives "0.000". A
        // gDecimais of 0 or less has already become 2.
        CdsFechamento->Fields(i)->SetEditFormat(QStringLiteral("0.") + QString(decimais, QLatin1Char('0')));
    }
    CdsFechamento->EmptyDataSet();
    // The single row starts with four zeros and is posted, so untouched fields read as 0 rather
    // than null.
    CdsFechamento->Append();
    for (const char* campo : { "DINHEIRO", "CARTAO", "CHEQUE", "OUTROS" })
        CdsFechamento->FieldByName(QLatin1String(campo))->SetAsFloat(0);
    CdsFechamento->Post();

    auto* coluna = new QVBoxLayout(this);
    auto* grade = new QGridLayout;
    struct Linha {
        const char* Rotulo;
        const char* Nome;
        const char* Campo;
        // A reference to the member pointer: assigning l.Edit in the loop below sets EdtDinheiro
        // and the others themselves.
        QLineEdit*& Edit;
    };
    Linha linhas[] = { { "VALOR EM DINHEIRO", "EdtDinheiro", "DINHEIRO", EdtDinheiro },
        { "VALOR EM CARTAO", "EdtCartao", "CARTAO", EdtCartao },
        { "VALOR EM CHEQUE", "EdtCheque", "CHEQUE", EdtCheque },
        { "OUTROS VALORES", "EdtOutros", "OUTROS", EdtOutros } };
    int i = 0;
    for (Linha& l : linhas) {
        grade->addWidget(new QLabel(QLatin1String(l.Rotulo), this), i, 0);
        l.Edit = new QLineEdit(this);
        l.Edit->setObjectName(QLatin1String(l.Nome));
        TAmountValidator::Attach(l.Edit);
        new TDBEditBinder(l.Edit, CdsFechamento, QLatin1String(l.Campo));
        l.Edit->installEventFilter(this);
        grade->addWidget(l.Edit, i, 1);
        ++i;
    }
    coluna->addLayout(grade);
    FrameConfirmaCancela1 = FrameConfirmaCancela(this, BtnConfirmar, BtnCancelar);
    coluna->addWidget(FrameConfirmaCancela1);
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnConfirmarClick(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnCancelarClick(); }); });
    NewAction(this, QStringLiteral("ActMenuFiscal"), QStringLiteral("Menu Fiscal"),
        QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_M), [] { VerificaMenuFiscalDialogo(); });
}

TFrmFechaCaixa::~TFrmFechaCaixa()
{
    // The binders go with their edits first; the dataset after them.
    for (QLineEdit* e : { EdtDinheiro, EdtCartao, EdtCheque, EdtOutros })
        delete e;
    // Created without an owner, so it must be deleted here by hand.
    delete CdsFechamento;
}

bool TFrmFechaCaixa::eventFilter(QObject* watched, QEvent* event)
{
    return EnterMudaCampoEvento(this, event) || TFrmPadrao::eventFilter(watched, event);
}

void TFrmFechaCaixa::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    // With the amount selected, the first digit typed replaces the zero.
    EdtDinheiro->selectAll();
    EdtDinheiro->setFocus();
}

void TFrmFechaCaixa::BtnConfirmarClick()
{
    // The row is in edit state only if an amount was being changed; posting stores that change
    // before the fields are read. With nothing typed there is nothing to post.
    if (CdsFechamento->State() == TDataSetState::dsEdit)
        CdsFechamento->Post();
    sDinheiro = CdsFechamento->FieldByName(QStringLiteral("DINHEIRO"))->AsFloat();
    sCartao = CdsFechamento->FieldByName(QStringLiteral("CARTAO"))->AsFloat();
    sCheque = CdsFechamento->FieldByName(QStringLiteral("CHEQUE"))->AsFloat();
    sOutros = CdsFechamento->FieldByName(QStringLiteral("OUTROS"))->AsFloat();
    accept();
}

void TFrmFechaCaixa::BtnCancelarClick()
{
    sDinheiro = sCartao = sCheque = sOutros = 0;
    reject();
}
