/*
 * Modal dialog that turns a typed authorisation number into a stored order. Consulting asks
 * PBMVidaLink1 in DmAuxiliar, whose Solicitacao keeps the answer outside the window; the medicines
 * are listed from it, and confirming reads that same object again, not the text on the screen. A
 * consultation therefore has to succeed before confirming can build anything. Confirming closes
 * the window with accept once sIDPedido is above zero; cancelling empties Solicitacao and puts the
 * id back to 0.
 */
#include "checkout/uFrmAutorizaVidaLink.h"

#include "checkout/uEnterMudaCampo.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/unitVidaLink.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/sys/Format.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

TFrmAutorizaVidaLink::TFrmAutorizaVidaLink(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmAutorizaVidaLink"));
    setWindowTitle(QStringLiteral("Autorização VidaLink"));
    auto* coluna = new QVBoxLayout(this);
    auto* linha = new QHBoxLayout;
    auto* rotulo = new QLabel(QStringLiteral("Nº da Autorização"), this);
    rotulo->setObjectName(QStringLiteral("Label1"));
    EdtAutorizacao = new QLineEdit(this);
    EdtAutorizacao->setObjectName(QStringLiteral("EdtAutorizacao"));
    BtnLocalizar = new QPushButton(QStringLiteral("Consultar"), this);
    BtnLocalizar->setObjectName(QStringLiteral("BtnLocalizar"));
    linha->addWidget(rotulo);
    linha->addWidget(EdtAutorizacao, 1);
    linha->addWidget(BtnLocalizar);
    coluna->addLayout(linha);
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setAcceptRichText(false);
    // The medicine list is plain text with its labels padded to 16 characters, so a fixed-width
    // font and no wrapping are what keep the values in one column.
    RichEdit1->setFont(QFont(QStringLiteral("Courier New"), 10));
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setMinimumSize(680, 360);
    coluna->addWidget(RichEdit1, 1);
    auto* botoes = new QHBoxLayout;
    BtnConfirma = new QPushButton(QStringLiteral("Confirmar"), this);
    BtnConfirma->setObjectName(QStringLiteral("BtnConfirma"));
    BtnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    botoes->addStretch();
    botoes->addWidget(BtnConfirma);
    botoes->addWidget(BtnCancelar);
    coluna->addLayout(botoes);
    // In a dialog, Enter in a line edit presses an auto-default button. With both properties off,
    // Enter in the number field is left to eventFilter and cannot consult or confirm by accident.
    for (QPushButton* b : { BtnLocalizar, BtnConfirma, BtnCancelar }) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(BtnLocalizar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnLocalizarClick(); }); });
    connect(BtnConfirma, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnConfirmaClick(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnCancelarClick(); }); });
    ActMenuFiscal = NewAction(this, QStringLiteral("ActMenuFiscal"), QStringLiteral("Menu Fiscal"),
        ShortCut(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier), [this] { ActMenuFiscalExecute(); });
    // eventFilter compares against this pointer, so the field has to exist before the filter is
    // installed.
    EdtAutorizacao->installEventFilter(this);
    FormCreate();
}

void TFrmAutorizaVidaLink::FormCreate()
{
    sIDPedido = 0;
}

void TFrmAutorizaVidaLink::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    FormShow();
}

void TFrmAutorizaVidaLink::FormShow()
{
    EdtAutorizacao->setFocus();
}

// The left side is evaluated first and only for the number field: when EnterMudaCampoEvento takes
// the key, the event stops here. Events it does not take, and those of other objects, go on to the
// base class.
bool TFrmAutorizaVidaLink::eventFilter(QObject* watched, QEvent* event)
{
    return (watched == EdtAutorizacao && EnterMudaCampoEvento(this, event)) || TFrmPadrao::eventFilter(watched, event);
}

void TFrmAutorizaVidaLink::ActMenuFiscalExecute()
{
    VerificaMenuFiscalDialogo();
}

void TFrmAutorizaVidaLink::BtnLocalizarClick()
{
    TPBMVidaLink* vl = DmAuxiliar->PBMVidaLink1;
    // A refused consultation leaves no earlier authorisation behind for "Confirmar" to build.
    if (!vl->VerificaAutorizacao(EdtAutorizacao->text())) {
        vl->Solicitacao.Limpa();
        return;
    }
    const QString dinheiro = QStringLiteral("0.00");
    for (int i = 0; i < vl->Solicitacao.Count(); ++i) {
        // Each medicine gives eleven lines: ten labelled values and a rule of 75 dashes that
        // separates it from the next one.
        const TMedicamentos& m = vl->Solicitacao.Items(i);
        for (const QString& l : { QStringLiteral("EAN...........: ") + m.Ean,
                 QStringLiteral("Qtd Autorizada: ") + FormatFloat(QStringLiteral("0"), m.Qtd_Autorizada),
                 QStringLiteral("Preço Medio...: ") + FormatFloat(dinheiro, m.Preco_Medio.ToDouble()),
                 QStringLiteral("Preço Venda...: ") + FormatFloat(dinheiro, m.Preco_Venda.ToDouble()),
                 QStringLiteral("Preço Vista...: ") + FormatFloat(dinheiro, m.Preco_AVista.ToDouble()),
                 QStringLiteral("Preço Receber.: ") + FormatFloat(dinheiro, m.Preco_AReceber.ToDouble()),
                 QStringLiteral("Vlr. Subsidio.: ") + FormatFloat(dinheiro, m.Valor_Subsidio.ToDouble()),
                 QStringLiteral("Vlr. Reembolso: ") + FormatFloat(dinheiro, m.Valor_Reembolso.ToDouble()),
                 QStringLiteral("% Reposição...: ") + FormatFloat(dinheiro, m.Percentual_Repos),
                 QStringLiteral("% Vidalink....: ") + FormatFloat(dinheiro, m.Percentual_VidaLink),
                 QString(75, QLatin1Char('-')) })
            RichEdit1->append(l);
    }
}

// Checks run from the cheapest to the one in DmPelgrum, and each refusal returns with the window
// open. The order is built only after all three have passed.
void TFrmAutorizaVidaLink::BtnConfirmaClick()
{
    const TSolicitacao& solicitacao = DmAuxiliar->PBMVidaLink1->Solicitacao;
    const QString autorizacao = solicitacao.Autorizacao;
    if (autorizacao.isEmpty()) {
        MessageDlg(QStringLiteral("É necessário selecionar uma autorização!"), mtWarning, { mbOK });
        return;
    }
    // An order without medicines would hold the authorisation for ever and sell nothing.
    if (solicitacao.Count() == 0) {
        MessageDlg(QStringLiteral("A autorização não possui medicamentos autorizados. Consulte novamente!"), mtWarning,
            { mbOK });
        return;
    }
    // True here means that a coupon was already issued for the number, so it refuses. The method
    // of the same name in PBMVidaLink1 has the other sense: there true lets the consultation go
    // on.
    if (DmPelgrum->VerificaAutorizacao(autorizacao)) {
        MessageDlg(QStringLiteral("Foi encontrado um cupom emitido para esta autorização!"), mtWarning, { mbOK });
        return;
    }
    sIDPedido = DmPelgrum->RegistraCupomAutorizaaco();
    // Nothing built (a medicine the shop does not have): the window stays for another try.
    if (sIDPedido > 0)
        accept();
}

void TFrmAutorizaVidaLink::BtnCancelarClick()
{
    // The request lives in DmAuxiliar and outlasts this window, so it is emptied here; otherwise
    // the cancelled authorisation would still be there for the next reader. The id goes to 0
    // because the caller can read it after the window closes.
    DmAuxiliar->PBMVidaLink1->Solicitacao.Limpa();
    sIDPedido = 0;
    reject();
}
