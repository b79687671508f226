// The discount/surcharge dialog of a sale item.

#include "checkout/uFrmRegistraDescAcres.h"

#include "checkout/uFrmIdenticaCliente.h"
#include "platform/sys/Format.h"
#include "platform/ui/Actions.h"
#include "platform/ui/AmountValidator.h"
#include "platform/ui/Dialogs.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Builds a titled box with one radio button per item and hands the new button group back through
// grupo; the box owns both. The ids follow the list from 0, and the click handlers compare
// checkedId() with them, so reordering the items changes what a choice means.
QGroupBox* Radio(QWidget* dono, const char* nome, const char* titulo, QButtonGroup*& grupo,
    std::initializer_list<const char*> itens, int inicial)
{
    auto* caixa = new QGroupBox(QString::fromUtf8(titulo), dono);
    caixa->setObjectName(QString::fromUtf8(nome));
    auto* lay = new QVBoxLayout(caixa);
    grupo = new QButtonGroup(caixa);
    int i = 0;
    for (const char* item : itens) {
        auto* r = new QRadioButton(QString::fromUtf8(item), caixa);
        r->setObjectName(QStringLiteral("%1_%2").arg(QString::fromUtf8(nome)).arg(i));
        grupo->addButton(r, i);
        lay->addWidget(r);
        r->setChecked(i == inicial);
        ++i;
    }
    return caixa;
}

} // namespace

TFrmRegistraDescAcres::TFrmRegistraDescAcres(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmRegistraDescAcres"));
    setWindowTitle(QStringLiteral("Desconto/Acrescimo"));
    // Ids from these lists: 0 is Acrescimo and 1 Desconto, 0 is Real and 1 Percentual. The dialog
    // starts as a discount in money.
    RadioAplicar = Radio(this, "RadioAplicar", " Aplicar ", GrupoAplicar, { "Acrescimo", "Desconto" }, 1);
    RadioTipo = Radio(this, "RadioTipo", " Tipo ", GrupoTipo, { "Real", "Percentual" }, 0);
    GrpValor = new QGroupBox(QStringLiteral(" Valor "), this);
    GrpValor->setObjectName(QStringLiteral("GrpValor"));
    EdtValor = new QLineEdit(GrpValor);
    EdtValor->setObjectName(QStringLiteral("EdtValor"));
    // A minus can be typed: a negative value is refused with its own message.
    TAmountValidator::Attach(EdtValor, true);
    (new QVBoxLayout(GrpValor))->addWidget(EdtValor);
    BtnConfirmar = new QPushButton(QStringLiteral("Confirmar"), this);
    BtnConfirmar->setObjectName(QStringLiteral("BtnConfirmar"));
    BtnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    // Qt makes the push buttons of a dialog auto-default, and Enter would then press one of them;
    // here Enter belongs to eventFilter.
    BtnConfirmar->setAutoDefault(false);
    BtnCancelar->setAutoDefault(false);
    auto* radios = new QHBoxLayout;
    radios->addWidget(RadioAplicar);
    radios->addWidget(RadioTipo);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(BtnConfirmar);
    botoes->addWidget(BtnCancelar);
    auto* raiz = new QVBoxLayout(this);
    raiz->addLayout(radios);
    raiz->addWidget(GrpValor);
    raiz->addLayout(botoes);
    connect(GrupoTipo, &QButtonGroup::idClicked, this, [this](int) { RadioTipoClick(); });
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnConfirmarClick(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnCancelarClick(); }); });
    NewAction(this, QStringLiteral("ActMenuFiscal"), QString(),
        ShortCut(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier), [] { VerificaMenuFiscalDialogo(); });
    EdtValor->installEventFilter(this);
}

// Each showing starts again from 0,00, selected so that the first key replaces it. The radio
// choices are not touched and stay as last set.
void TFrmRegistraDescAcres::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    EdtValor->setText(QStringLiteral("0,00"));
    EdtValor->setFocus();
    EdtValor->selectAll();
}

// Only the caption follows the type; a number already typed stays and is then read as the other
// kind.
void TFrmRegistraDescAcres::RadioTipoClick()
{
    GrpValor->setTitle(GrupoTipo->checkedId() == 1 ? QStringLiteral(" Percentual ") : QStringLiteral(" Valor "));
}

bool TFrmRegistraDescAcres::EdtValorExit()
{
    double valor = 0;
    if (!TryStrToFloat(EdtValor->text().trimmed(), valor)) {
        MessageDlg(QStringLiteral("Valor inválido!"), mtError, { mbOK });
        return false;
    }
    if (valor < 0) {
        MessageDlg(QStringLiteral("O valor não pode ser negativo!"), mtWarning, { mbOK });
        EdtValor->setFocus();
        EdtValor->selectAll();
        return false;
    }
    return true;
}

// The results are cleared before the text is read, so a text that is no number leaves zeros behind
// and the dialog open.
void TFrmRegistraDescAcres::BtnConfirmarClick()
{
    xValDesc = 0;
    xValAcres = 0;
    xPercentual = false;
    double valor = 0;
    if (!TryStrToFloat(EdtValor->text().trimmed(), valor)) {
        MessageDlg(QStringLiteral("Valor inválido!"), mtError, { mbOK });
        return;
    }
    // At most one of the two amounts is filled: 10,00 with Desconto and Percentual gives xValDesc
    // 10, xValAcres 0 and xPercentual true.
    xPercentual = GrupoTipo->checkedId() == 1;
    if (GrupoAplicar->checkedId() == 0)
        xValAcres = valor;
    else if (GrupoAplicar->checkedId() == 1)
        xValDesc = valor;
    accept();
}

// The amounts go back to zero so that a caller reading them after a cancel finds no discount or
// surcharge.
void TFrmRegistraDescAcres::BtnCancelarClick()
{
    xValDesc = 0;
    xValAcres = 0;
    reject();
}

bool TFrmRegistraDescAcres::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the value confirms it, as "Confirmar" does once the value is accepted.
    if (watched == EdtValor && event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            // The check comes first, so a refused value shows its message and keeps the dialog
            // open.
            RunGuarded([this] {
                if (EdtValorExit())
                    BtnConfirmarClick();
            });
            // The key is consumed here, otherwise the dialog would handle the same Enter again.
            return true;
        }
    }
    // Only leaving by Tab or mouse checks the value. The message box itself takes the focus for
    // another reason, which would otherwise start the check again, and a hidden dialog has nothing
    // to check.
    if (watched == EdtValor && event->type() == QEvent::FocusOut && isVisible()) {
        const auto motivo = static_cast<QFocusEvent*>(event)->reason();
        if (motivo == Qt::TabFocusReason || motivo == Qt::BacktabFocusReason || motivo == Qt::MouseFocusReason)
            RunGuarded([this] { EdtValorExit(); });
    }
    return TFrmPadrao::eventFilter(watched, event);
}
