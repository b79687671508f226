/*
 * Sells a prepaid phone top-up through the TEF manager, apart from any sale. Showing the window
 * loads the company, proposes its postal code and borrows the shared TEF message label, which is
 * given back when the window is done or destroyed. Confirming checks the number typed twice,
 * settles what an earlier exchange left, sends the request and reads the answer. An approved
 * top-up is recorded, then printed and confirmed, or given up if the printer fails and the
 * operator stops trying. The exchange uses copy 1 of the TEF files throughout, so its leftovers
 * must be settled before a new request and deleted after it.
 */
#include "checkout/uFrmRecargaPre.h"

#include "checkout/uEnterMudaCampo.h"
#include "checkout/uTEFVenda.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Dialogs.h"

#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const char* const kAguardandoRecarga = "Aguardando os dados para recarga";

QLineEdit* CampoRecarga(QWidget* dono, const char* nome, const QString& mascara)
{
    // The width counts the mask's characters before the ';': "00000-0000;_" gives ten digit widths
    // plus 24 pixels. A mask passed here must therefore contain the ';'.
    auto* e = new QLineEdit(dono);
    e->setObjectName(QLatin1String(nome));
    e->setInputMask(mascara);
    // Wide enough for what the mask holds, no wider.
    e->setMaximumWidth(
        e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * int(mascara.indexOf(QLatin1Char(';'))) + 24);
    return e;
}

// The text of a masked field as shown: literals kept, blanks dropped.
QString MostradoRecarga(const QLineEdit* e)
{
    return e->text().trimmed();
}

void SelecionaRecarga(QLineEdit* e)
{
    e->selectAll();
    e->setFocus();
}

} // namespace

TFrmRecargaPre::TFrmRecargaPre(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmRecargaPre"));
    setWindowTitle(QStringLiteral("Recarga de Pré pago"));
    auto* coluna = new QVBoxLayout(this);

    auto* grupoTel = new QGroupBox(QStringLiteral(" DDD + Nº do celular "), this);
    grupoTel->setObjectName(QStringLiteral("GroupBox1"));
    auto* linhaTel = new QHBoxLayout(grupoTel);
    EdtDDD1 = CampoRecarga(grupoTel, "EdtDDD1", QStringLiteral("00;_"));
    EdtCelular1 = CampoRecarga(grupoTel, "EdtCelular1", QStringLiteral("00000-0000;_"));
    linhaTel->addWidget(EdtDDD1);
    linhaTel->addWidget(EdtCelular1, 1);
    coluna->addWidget(grupoTel);

    // The second pair repeats area code and number, to be compared with the first before anything
    // is sent.
    auto* grupoConf = new QGroupBox(QStringLiteral("Conformação do dados "), this);
    grupoConf->setObjectName(QStringLiteral("GroupBox2"));
    auto* linhaConf = new QHBoxLayout(grupoConf);
    EdtDDD2 = CampoRecarga(grupoConf, "EdtDDD2", QStringLiteral("00;_"));
    EdtCelular2 = CampoRecarga(grupoConf, "EdtCelular2", QStringLiteral("00000-0000;_"));
    linhaConf->addWidget(EdtDDD2);
    linhaConf->addWidget(EdtCelular2, 1);
    coluna->addWidget(grupoConf);

    auto* grupoCEP = new QGroupBox(QStringLiteral(" CEP "), this);
    grupoCEP->setObjectName(QStringLiteral("GroupBox3"));
    auto* linhaCEP = new QHBoxLayout(grupoCEP);
    EdtCEP = CampoRecarga(grupoCEP, "EdtCEP", QStringLiteral("00000-000;_"));
    linhaCEP->addWidget(EdtCEP);
    coluna->addWidget(grupoCEP);

    auto* botoes = new QHBoxLayout;
    ActConfirmar = NewAction(this, QStringLiteral("ActConfirmar"), QStringLiteral("Confirmar"), QKeySequence(),
        [this] { ActConfirmarExecute(); });
    ActCancelar = NewAction(this, QStringLiteral("ActCancelar"), QStringLiteral("Cancelar"), QKeySequence(),
        [this] { ActCancelarExecute(); });
    BtnConfirmar = new QPushButton(QStringLiteral("Confirmar"), this);
    BtnConfirmar->setObjectName(QStringLiteral("BtnConfirmar"));
    BtnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    // In a dialog Enter would otherwise press a default button; here it has to move between the
    // fields.
    for (QPushButton* b : { BtnConfirmar, BtnCancelar }) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(BtnConfirmar, &QPushButton::clicked, ActConfirmar, &QAction::trigger);
    connect(BtnCancelar, &QPushButton::clicked, ActCancelar, &QAction::trigger);
    botoes->addStretch();
    botoes->addWidget(BtnConfirmar);
    botoes->addWidget(BtnCancelar);
    coluna->addLayout(botoes);

    // While the window is open PAFECF's Painel points to this label, so the TEF texts appear here.
    PnInforma = new QLabel(this);
    PnInforma->setObjectName(QStringLiteral("PnInforma"));
    PnInforma->setAlignment(Qt::AlignCenter);
    PnInforma->setFrameShape(QFrame::Panel);
    PnInforma->setFrameShadow(QFrame::Sunken);
    PnInforma->setMinimumHeight(28);
    coluna->addWidget(PnInforma);

    for (QLineEdit* e : { EdtDDD1, EdtCelular1, EdtDDD2, EdtCelular2, EdtCEP })
        e->installEventFilter(this);
    // Its fields are narrow: the window is as wide as its title needs, within the screen.
    int largura = LarguraDoTitulo(windowTitle());
    if (const QScreen* tela = screen())
        largura = qMin(largura, tela->availableGeometry().width());
    setMinimumWidth(largura);
}

TFrmRecargaPre::~TFrmRecargaPre()
{
    // Covers a window destroyed without passing through done(); otherwise the shared Painel would
    // go on pointing to a deleted label. A second call does nothing.
    DevolvePainel();
}

void TFrmRecargaPre::done(int r)
{
    // Accepting and rejecting both pass through here, so the label goes back whichever way the
    // window closes.
    DevolvePainel();
    TFrmPadrao::done(r);
}

// The label the TEF texts went to before: the sale screen's, which sets it only when shown.
void TFrmRecargaPre::DevolvePainel()
{
    if (!FPainelTomado)
        return;
    // The earlier label is restored only if Painel is still this window's; one set by someone else
    // in the meantime is left alone.
    FPainelTomado = false;
    if (DmPelgrum && DmPelgrum->PAFECF && DmPelgrum->PAFECF->Painel == PnInforma)
        DmPelgrum->PAFECF->Painel = FPainelAnterior.data();
}

bool TFrmRecargaPre::eventFilter(QObject* watched, QEvent* event)
{
    // EdtCEPKeyPress: Enter moves to the next field in all five.
    return EnterMudaCampoEvento(this, event) || TFrmPadrao::eventFilter(watched, event);
}

void TFrmRecargaPre::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    FormShow();
}

void TFrmRecargaPre::FormShow()
{
    TDmPelgrum* dm = DmPelgrum;
    // A company id above zero loads that company; zero or less leaves the choice to the call
    // without an id.
    if (gIDEmpresa > 0)
        dm->Dados_Empresa(gIDEmpresa);
    else
        dm->Dados_Empresa();
    // Taken once until given back: a second show would otherwise save this window's own label as
    // the earlier one.
    if (!FPainelTomado) {
        FPainelAnterior = dm->PAFECF->Painel;
        dm->PAFECF->Painel = PnInforma;
        FPainelTomado = true;
    }
    // Set before ProntoParaNova, which leaves the postal code alone, so it stays filled from one
    // top-up to the next.
    EdtCEP->setText(dm->CdsEmpresa->Active() && !dm->CdsEmpresa->IsEmpty() ? dm->CdsEmpresaCEP->AsString() : QString());
    ProntoParaNova();
}

void TFrmRecargaPre::ProntoParaNova()
{
    // Both copies of the number are emptied, so the next customer's number has to be typed and
    // repeated afresh.
    for (QLineEdit* e : { EdtDDD1, EdtCelular1, EdtDDD2, EdtCelular2 })
        e->clear();
    PnInforma->setText(QLatin1String(kAguardandoRecarga));
    EdtDDD1->setFocus();
}

void TFrmRecargaPre::ActCancelarExecute()
{
    reject();
}

void TFrmRecargaPre::ActConfirmarExecute()
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    // Digits alone are compared, so the mask's hyphen plays no part. A failed check returns with
    // the fields as typed and the doubtful one selected, before any TEF file is touched.
    if (SomenteNumeros(EdtDDD1->text()) != SomenteNumeros(EdtDDD2->text())) {
        MessageDlg(QStringLiteral("DDD diferente. Verifique!"), mtWarning, { mbOK });
        SelecionaRecarga(EdtDDD1);
        return;
    }
    if (SomenteNumeros(EdtCelular1->text()) != SomenteNumeros(EdtCelular2->text())) {
        MessageDlg(QStringLiteral("Nº do celular diferente. Verifique!"), mtWarning, { mbOK });
        SelecionaRecarga(EdtCelular1);
        return;
    }
    if (!ValidaCEP(SomenteNumeros(EdtCEP->text()))) {
        MessageDlg(QStringLiteral("CEP inválido. Verifique!"), mtWarning, { mbOK });
        SelecionaRecarga(EdtCEP);
        return;
    }
    if (!PedeConfirmacao(QStringLiteral("Confirma a recarga?")))
        return;

    // What an earlier exchange kept is settled first: copy 1 is about to be reused.
    if (!LiquidaCopiasTEF(QString())) {
        // Earlier copies could not be settled, so the top-up stops here with copy 1 untouched.
        ProntoParaNova();
        return;
    }
    paf->gDonoTEF = QStringLiteral("RECARGA");
    // Copy 1 is emptied before the request, so that nothing from an earlier exchange is there when
    // the answer is read.
    paf->ApagaArquivosTEF(1);
    paf->CarregarDadosPathTEF();
    // One restart of a stopped manager; the request goes whatever its answer.
    if (!paf->VerificaGerenciadorPadrao(QString())) {
        paf->RestauraAplicativo();
        MessageDlg(
            QStringLiteral("Gerenciador padrão desativado e será ativado automaticamente!"), mtWarning, { mbOK });
        paf->AbreGerenciadorPadrao();
    }

    // Starts as refused: unless reading the answer sets it, the code below takes the refusal path.
    bool aprovado = false;
    bool cheque = false;
    QString mensagem;
    try {
        paf->FuncaoVendaRecarga(
            SomenteNumeros(EdtDDD1->text()), SomenteNumeros(EdtCelular1->text()), SomenteNumeros(EdtCEP->text()));
        paf->AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, QString());
    } catch (const Exception& e) {
        // The request never reached the manager: nothing to settle.
        paf->ApagaArquivosTEF(1);
        MessageDlg(e.Message(), mtWarning, { mbOK });
        ProntoParaNova();
        return;
    }
    paf->RestauraAplicativo();
    // Two copies are printed only when both flags hold; either one alone gives a single copy.
    const int vias = paf->sTEFViaUnica && paf->gPossuiCampo29 ? 2 : 1;

    // A refusal has nothing to confirm or print: the files go, the manager's message is shown and
    // the window is ready again.
    if (!aprovado) {
        paf->ApagaArquivosTEF(1);
        paf->RestauraAplicativo();
        MessageDlg(mensagem, mtInformation, { mbOK });
        ProntoParaNova();
        return;
    }

    // Recorded as soon as it is approved, before printing, and as displayed: "98888-7777" is
    // stored with its hyphen while the request carried 988887777.
    dm->GravaDadosRecarga(MostradoRecarga(EdtDDD1), MostradoRecarga(EdtCelular1));
    // Type 0 holds this window's input while the transaction is settled; questions free it.
    const bool bloqueia = paf->sTipoTef == 0;
    // Does nothing for the other TEF types, so the calls below need not test the type. Each
    // message or question is preceded by an unlock.
    auto bloqueio = [this, bloqueia](bool ligado) {
        if (bloqueia)
            for (QWidget* w : std::initializer_list<QWidget*> {
                     EdtDDD1, EdtCelular1, EdtDDD2, EdtCelular2, EdtCEP, BtnConfirmar, BtnCancelar })
                w->setEnabled(!ligado);
    };
    bloqueio(true);
    // With no receipt lines there is no printing to wait for, so the transaction is confirmed at
    // once. Confirmation comes before the files are deleted.
    if (paf->gQuantLinhas < 1) {
        paf->ConfirmaTransacao(1, QString());
        paf->ApagaArquivosTEF(1);
        bloqueio(false);
        MessageDlg(mensagem, mtInformation, { mbOK });
    } else {
        paf->ExibeMensagem(2, mensagem);
        // Confirms only after a successful print. On failure the operator chooses: yes prints the
        // whole document again, no gives the copy up and leaves the loop without confirming.
        for (;;) {
            if (paf->ImprimeTransacaoTEFDocumento(1, vias, 1, QStringLiteral("0"), QStringLiteral("0"), 0)) {
                paf->ConfirmaTransacao(1, QString());
                break;
            }
            bloqueio(false);
            const bool denovo = PedeConfirmacao(QStringLiteral("Impressora não responde. Tentar novamente? "));
            bloqueio(true);
            if (denovo)
                continue;
            bloqueio(false);
            // The top-up is offered with TEF type 1 only: its manager has paid it already.
            DesisteCopiaAvulsaTEF(paf, 1);
            break;
        }
        // Reached by both ways out of the loop, so copy 1 is deleted only after it was confirmed
        // or given up.
        paf->ApagaArquivosTEF(1);
        paf->ApagaArquivosTemporariosTEF();
    }
    // Must come before ProntoParaNova, because a disabled field cannot take the focus it sets.
    // Repeating the unlock is harmless.
    bloqueio(false);
    ProntoParaNova();
}
