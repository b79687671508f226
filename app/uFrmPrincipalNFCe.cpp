/*
 * Runs the main window: builds its toolbar, menu and status bar, carries out start-up and forwards
 * each command to one handler. A short timer starts the real work once the event loop runs:
 * pending card transactions, program data, login, company, product codes and finally the sale
 * screen. The register commands share a pattern, first checking that the register is open, then
 * loading it, printing and recording the movement. They work through DmPelgrum and its PAFECF
 * object. Ending always goes through TerminaAplicacao, which marks the window as ending and calls
 * a replaceable hook.
 */
#include "app/uFrmPrincipalNFCe.h"

#include "app/uDemonstracao.h"
#include "app/uFrmLoginUsuario.h"
#include "catalog/uDMClientes.h"
#include "catalog/uDmProdutos.h"
#include "checkout/uFrmAbreCaixa.h"
#include "checkout/uFrmLiberacao.h"
#include "checkout/uTEFVenda.h"
#include "core/uDmConexao.h"
#include "core/uDmPelgrum.h"
#include "core/uFrmImforma.h"
#include "core/uFrmMensageemProd.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "core/uMensagem.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Schema.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"
#include "platform/ui/FileDialogFit.h"
#include "platform/ui/FocusReturn.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// Assigned by main after the window is built, so it is still null while the constructor and
// FormCreate run.
TFrmPrincipalNFCe* FrmPrincipalNFCe = nullptr;

// A static hook told the name of each start-up step; left empty, Passo does nothing.
std::function<void(const QString& Passo)> TFrmPrincipalNFCe::OnPasso;
// Supplied by main before the window exists. It keeps this unit from depending on the sale screen.
std::function<void()> TFrmPrincipalNFCe::OnAbreTelaVenda;
// Every loop ends, modal ones too, and no window is asked to close: the program ends without the
// window's closing event, as a requested end does.
std::function<void()> TFrmPrincipalNFCe::OnTerminaAplicacao = [] {
    // The exit is queued, not called at once: the handler that asked for it finishes first, and
    // the event loop then ends. Without an application object nothing happens.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
};

namespace {

void Passo(const char* nome)
{
    if (TFrmPrincipalNFCe::OnPasso)
        TFrmPrincipalNFCe::OnPasso(QLatin1String(nome));
}

// An absent column or null dataset gives an empty string, so labels stay blank and numbers become
// 0 where the data is incomplete.
QString Coluna(TClientDataSet* Cds, const char* Nome)
{
    TField* f = Cds ? Cds->FindField(QLatin1String(Nome)) : nullptr;
    return f ? f->AsString() : QString();
}

QToolButton* Botao(QWidget* dono, const char* nome, const QString& legenda, int largura)
{
    auto* b = new QToolButton(dono);
    b->setObjectName(QLatin1String(nome));
    b->setText(legenda);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // At least the layout's width, wider where the font on this desktop needs it: a caption is
    // never clipped.
    b->setMinimumWidth(largura);
    // Fills the toolbar exactly: its height of 92 less the margins of 4 above and 4 below.
    b->setFixedHeight(84);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setAutoRaise(true);
    // Reached with Tab and pressed with Enter, like every button.
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// Without a hint the tooltip repeats the caption, but the status tip stays empty, so the caption
// is not also written to the status bar.
QAction* Acao(QObject* dono, const char* nome, const QString& legenda, const QString& dica = {})
{
    auto* a = new QAction(legenda, dono);
    a->setObjectName(QLatin1String(nome));
    a->setToolTip(dica.isEmpty() ? legenda : dica);
    a->setStatusTip(dica);
    return a;
}

// This terminal's open register when it is the current operator's (its opening date into
// DataCaixa); otherwise the operator is told why and False comes back.
bool CaixaDoOperador(TDateTime& DataCaixa)
{
    // Both the sale and the cash movements start here. VerificaCaixaAberto fills in the operator
    // and the opening date, and the date is what the caller then uses to load the register.
    QString operador;
    if (!DmPelgrum->VerificaCaixaAberto(operador, DataCaixa)) {
        MessageDlg(QStringLiteral("Não há caixa aberto para realização do procedimento!"), mtWarning, { mbOK });
        return false;
    }
    // Trimmed on both sides, so padding in a stored name does not make the same operator look like
    // another.
    if (operador.trimmed() != DmPelgrum->PAFECF->gOperador.trimmed()) {
        MessageDlg(QStringLiteral("Operador atual difere do operador do caixa aberto!"), mtWarning, { mbOK });
        return false;
    }
    return true;
}

// Whether the connected database is the demo's; False when it cannot tell.
bool BancoDemonstracao()
{
    // A failed read counts as an ordinary database, so the demo's card settings are not applied on
    // a guess.
    try {
        return DmConexao && ReadSchemaVersion(DmConexao->ConexaoDBX).Demo;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Builds all widgets and connections first and calls FormCreate last, because that step changes
// captions and shows the logo, and so needs them in place.
TFrmPrincipalNFCe::TFrmPrincipalNFCe(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmPrincipalNFCe"));
    setWindowTitle(QStringLiteral("TALVOREN 16 - EMISSOR DE NOTA FISCAL ELETRÔNICA"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    resize(867, 506);
    setStyleSheet(QStringLiteral("QMainWindow { background: white; }"));
    TEnterAsTab::PressButtonsOnEnter();
    TFocusReturn::Install();
    TFileDialogFit::Install();

    auto* centro = new QWidget(this);
    auto* coluna = new QVBoxLayout(centro);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(0);
    Panel1 = new QWidget(centro);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(92);
    auto* barra = new QHBoxLayout(Panel1);
    barra->setContentsMargins(2, 4, 2, 4);
    barra->setSpacing(0);
    SpeedButton1 = Botao(Panel1, "SpeedButton1", QStringLiteral("Abrir o Caixa"), 88);
    SpeedButton2 = Botao(Panel1, "SpeedButton2", QStringLiteral("Fechar o Caixa"), 88);
    SpeedButton3 = Botao(Panel1, "SpeedButton3", QStringLiteral("Registrar suprimento"), 100);
    SpeedButton4 = Botao(Panel1, "SpeedButton4", QStringLiteral("Registrar Sangria"), 88);
    SpeedButton5 = Botao(Panel1, "SpeedButton5", QStringLiteral("Emitir Doc Fiscal"), 88);
    SpeedButton9 = Botao(Panel1, "SpeedButton9", QStringLiteral("Sobre o Sistema"), 88);
    SpeedButton10 = Botao(Panel1, "SpeedButton10", QStringLiteral("Encerrar"), 88);
    for (QToolButton* b :
        { SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton9, SpeedButton10 })
        barra->addWidget(b);
    barra->addStretch();
    // Whether this terminal's register is open, in the toolbar's free end: the status bar's five
    // panels already fill a 1024-pixel screen.
    PnCaixa = new QLabel(Panel1);
    PnCaixa->setObjectName(QStringLiteral("PnCaixa"));
    PnCaixa->setMinimumWidth(120);
    PnCaixa->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    barra->addWidget(PnCaixa);
    barra->addSpacing(8);
    coluna->addWidget(Panel1);
    ImgLogoMarca = new QLabel(centro);
    ImgLogoMarca->setObjectName(QStringLiteral("ImgLogoMarca"));
    ImgLogoMarca->setScaledContents(true);
    // Stays hidden until CarregarConfiguracao finds an image, so no empty picture takes up the
    // centre.
    ImgLogoMarca->setVisible(false);
    coluna->addWidget(ImgLogoMarca, 1);
    coluna->addStretch();
    setCentralWidget(centro);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    // One width for each panel, in the order the rest of the code relies on: 0 date, 1 IP address,
    // 2 operator, 3 company, 4 version and hints.
    const int larguras[] = { 80, 80, 100, 200, 400 };
    for (int i = 0; i < 5; ++i) {
        auto* p = new QLabel(status);
        p->setObjectName(QStringLiteral("Panel%1").arg(i));
        // At least the layout's width and as wide as the text (a name is never cut); the hint
        // panel gives way on a narrow screen (1024 wide), so the register's panel stays whole.
        p->setMinimumWidth(i == 4 ? 150 : larguras[i]);
        if (i == 4)
            p->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Only the last panel stretches, so it alone takes the room the others leave.
        status->addPermanentWidget(p, i == 4 ? 1 : 0);
        StatusBar1.append(p);
    }
    setStatusBar(status);

    MenuNFCe = menuBar()->addMenu(QStringLiteral("Menu NFC-e"));
    MenuNFCe->setObjectName(QStringLiteral("MenuNFCe"));
    AbrirCaixa1 = Acao(this, "AbrirCaixa1", QStringLiteral("Abrir Caixa"));
    FecharCaixa1 = Acao(this, "FecharCaixa1", QStringLiteral("Fechar Caixa"));
    LanarSuprimento1 = Acao(this, "LanarSuprimento1", QStringLiteral("Lançar Suprimento"));
    EfetuarSangria1 = Acao(this, "EfetuarSangria1", QStringLiteral("Efetuar Sangria"));
    PDV1 = Acao(this, "PDV1", QStringLiteral("NFC-e"));
    MenuNFCe->addActions({ AbrirCaixa1, FecharCaixa1, LanarSuprimento1, EfetuarSangria1, PDV1 });
    SobreoAplicativo1 = Acao(this, "SobreoAplicativo1", QStringLiteral("Sobre o Aplicativo"));
    Encerrar2 = Acao(this, "Encerrar2", QStringLiteral("Encerrar"));
    menuBar()->addAction(SobreoAplicativo1);
    menuBar()->addAction(Encerrar2);

    ActCupomFiscal = Acao(this, "ActCupomFiscal", QString(), QStringLiteral("Emissão de Cupons Fiscais"));
    ActEncerrar = Acao(this, "ActEncerrar", QString(), QStringLiteral("Encerrar o Aplicativo"));
    ActEncerrar->setShortcut(QKeySequence(Qt::Key_F10));
    // F10 acts only while this window is the active one, so it does not end the program from a
    // dialog in front of it.
    ActEncerrar->setShortcutContext(Qt::WindowShortcut);
    addAction(ActEncerrar); // of the actions, only its key reaches the operator
    ActSangria = Acao(this, "ActSangria", QString(), QStringLiteral("Efetuar Sangria"));
    ActSuprimento = Acao(this, "ActSuprimento", QString(), QStringLiteral("Lançar Suprimento"));
    ActAbreCaixa = Acao(this, "ActAbreCaixa", QStringLiteral("Abrir Caixa"));
    ActFechaCaixa = Acao(this, "ActFechaCaixa", QStringLiteral("Fechar Caixa"));
    ActSintegra = Acao(this, "ActSintegra", QString(), QStringLiteral("Emitir o Sintegra"));

    // Toolbar buttons, menu items and actions forward to one handler per command.
    auto liga = [this](std::initializer_list<QObject*> fontes, void (TFrmPrincipalNFCe::*comando)()) {
        // The sources mix buttons and actions, which signal differently: clicked for one,
        // triggered for the other. The casts pick the right one, and an object of neither kind is
        // left unconnected.
        for (QObject* f : fontes) {
            // The member pointer is captured by value because it is used long after liga has
            // returned. RunGuarded wraps each command, so the handlers need no catch of their own.
            auto executa = [this, comando] { RunGuarded([this, comando] { (this->*comando)(); }); };
            if (auto* b = qobject_cast<QToolButton*>(f))
                connect(b, &QToolButton::clicked, this, executa);
            else if (auto* a = qobject_cast<QAction*>(f))
                connect(a, &QAction::triggered, this, executa);
        }
    };
    liga({ SpeedButton5, PDV1, ActCupomFiscal }, &TFrmPrincipalNFCe::btVendasClick);
    liga({ SpeedButton4, EfetuarSangria1, ActSangria }, &TFrmPrincipalNFCe::btSangriaClick);
    liga({ SpeedButton3, LanarSuprimento1, ActSuprimento }, &TFrmPrincipalNFCe::btSuprimentoClick);
    liga({ SpeedButton1, AbrirCaixa1, ActAbreCaixa }, &TFrmPrincipalNFCe::ActAbreCaixaExecute);
    liga({ SpeedButton2, FecharCaixa1, ActFechaCaixa }, &TFrmPrincipalNFCe::ActFechaCaixaExecute);
    connect(SpeedButton9, &QToolButton::clicked, this, [this] { SobreoAplicativo1Click(); });
    connect(SobreoAplicativo1, &QAction::triggered, this, [this] { SobreoAplicativo1Click(); });
    for (QAction* a : { Encerrar2, ActEncerrar })
        connect(a, &QAction::triggered, this, [this] { ActEncerrarExecute(); });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { ActEncerrarExecute(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // A tenth of a second, counted from construction. The timeout is delivered by the event loop,
    // which main enters after showing the window, so the start-up has a visible window behind it.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();

    FormCreate();
}

// Clears the global only if it still points to this window, so destroying one window does not cut
// off another.
TFrmPrincipalNFCe::~TFrmPrincipalNFCe()
{
    if (FrmPrincipalNFCe == this)
        FrmPrincipalNFCe = nullptr;
}

void TFrmPrincipalNFCe::CarregarConfiguracao()
{
    const QString fundo = ProgramFile(QStringLiteral("imagens/fundosys.jpg"));
    if (!QFileInfo::exists(fundo))
        return;
    ImgLogoMarca->setPixmap(QPixmap(fundo));
    ImgLogoMarca->setVisible(true);
}

// Settings that must be ready before the window shows. The default settings file is created only
// where none exists, then read like any other, so the first run and later runs take their values
// the same way.
void TFrmPrincipalNFCe::FormCreate()
{
    // A provisional company; start-up replaces it with the register's and the login with the
    // chosen one.
    gIDEmpresa = 1;
    CarregarConfiguracao();
    TFuncoesPAF* paf = DmPelgrum ? DmPelgrum->PAFECF : nullptr;
    if (paf && !QFileInfo::exists(TFuncoesPAF::NomeArquivoINI())) {
        // Done before the default file is written, so that the demo's card settings are what goes
        // into it.
        if (BancoDemonstracao())
            AjustaTEFDemonstracao(*paf);
        paf->CriaArquivoINIPadrao();
    }
    if (paf)
        paf->LeArquivoINI();
    // Maximised where a window manager places it; without one the state is not applied, so the
    // window starts at the screen's size anyway.
    if (QScreen* tela = screen())
        setGeometry(tela->availableGeometry());
    // Added to the state rather than set alone, so other state flags survive.
    setWindowState(windowState() | Qt::WindowMaximized);
    // Set after the settings are read, so it prevails over them. The cDocECF branches below run
    // only where this global has been changed since.
    gTipoDocFiscal = cDocSAT;
    SpeedButton3->setText(QStringLiteral("Registrar\nsuprimento"));
    SpeedButton4->setText(QStringLiteral("Registrar\nsangria"));
    SpeedButton5->setText(QStringLiteral("Emitir Doc.\nFiscal"));
}

void TFrmPrincipalNFCe::showEvent(QShowEvent* event)
{
    // The terminal's desktop is driven by keys: the focused button shows it from the start. Set
    // here, since showing a window clears it.
    setAttribute(Qt::WA_KeyboardFocusChange);
    QMainWindow::showEvent(event);
    // A window gets this event each time it is shown again, for instance when main brings it back
    // for a second start. Without the flag, the texts of the status bar would be reset each time.
    if (!FMostrada) {
        FMostrada = true;
        FormShow();
    }
}

void TFrmPrincipalNFCe::FormShow()
{
    if (DmPelgrum && DmPelgrum->PAFECF)
        DmPelgrum->PAFECF->ArqTemp = ProgramFile(QStringLiteral("INTPOS.001"));
    StatusBar1[0]->setText(FormatDateTime(FormatSettings.ShortDateFormat, DataAtual()));
    StatusBar1[1]->setText(QStringLiteral("IP: ") + RetornaIPLocal());
    // The version shares its panel with the hints: the first hint shown replaces it.
    StatusBar1[4]->setText(
        QStringLiteral("Aplicativo para Emissão de Documento Fiscal - Versão: ") + RetornaVersaoExe());
    // The keyboard starts on the sale command.
    if (!focusWidget())
        SpeedButton5->setFocus();
}

// Asks the database anew on each call, so the label follows the books and not the last command.
// Without a data module the register is shown as closed. Called at start-up and after each command
// that may open or close the register.
void TFrmPrincipalNFCe::AtualizaSituacaoCaixa()
{
    QString operador;
    TDateTime data;
    const bool aberto = DmPelgrum && DmPelgrum->VerificaCaixaAberto(operador, data);
    PnCaixa->setText(aberto
            ? QStringLiteral("Caixa aberto: ") + operador.trimmed() + QStringLiteral(" em ") + DateToStr(data)
            : QStringLiteral("Caixa fechado"));
    PnCaixa->setStyleSheet(aberto ? QStringLiteral("color: darkgreen; font-weight: bold;")
                                  : QStringLiteral("color: darkred; font-weight: bold;"));
}

// Takes the status tips before QMainWindow would show them as a temporary message, and sends them
// to the last panel. The empty tip sent when the pointer leaves an item blanks that panel.
bool TFrmPrincipalNFCe::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TFrmPrincipalNFCe::ShowHint(const QString& Hint)
{
    StatusBar1[4]->setText(Hint);
}

void TFrmPrincipalNFCe::TerminaAplicacao()
{
    // Set before the hook is called. It stops Timer1Timer from opening the sale screen and
    // closeEvent from asking again. The default hook only queues the exit, so callers must return
    // by themselves.
    FTerminando = true;
    if (OnTerminaAplicacao)
        OnTerminaAplicacao();
}

// The start-up sequence, run once. Work behind the waiting message comes first, then the login,
// then what depends on the operator and company. Each failed stage returns before the next, so the
// sale screen is reached only with a logged-in operator and a loaded company.
void TFrmPrincipalNFCe::Timer1Timer()
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    {
        // The inner block bounds the message's life: it is gone before the login window opens.
        TFormMensagem aguarde(QStringLiteral("Aguarde... enquanto o sistema é inicializado!"), 550, 150, Qt::white,
            QColor(192, 192, 192), false);
        Passo("Aguarde");
        aguarde.mostrar();
        repaint();
        // Stopped before the long steps. A dialog opened by one of them runs its own event loop,
        // and another timeout there would start the whole sequence a second time.
        Timer1->stop();
        try {
            Passo("RetornaIDEmpresaCaixa");
            // The register's own company is loaded for settling its pending card transactions. The
            // number goes back to 1 afterwards, and the login sets the one to work for.
            gIDEmpresa = paf->RetornaIDEmpresaCaixa();
            Passo("CarregaDadosEmpresa");
            if (DmPelgrum->Dados_Empresa(gIDEmpresa))
                DmPelgrum->CarregaDadosEmpresa();
            // The card transactions an interrupted sale left with the manager are settled
            // before anything else is sold.
            Passo("RetornaUltimoPedido");
            // The label inside the waiting message is passed along, or null when the message has
            // no window.
            ResolvePendenciasTEFInicio(aguarde.janela() ? aguarde.janela()->findChild<QLabel*>() : nullptr);
            gIDEmpresa = 1;
            paf->sControleECFAtivo = 0;
            // The demo's software-house record names the version of the program that runs it.
            if (DmConexao && ReadSchemaVersion(DmConexao->ConexaoDBX).Demo)
                GravaVersaoDemonstracao(DmConexao->ConexaoDBX);
            Passo("GeraMD5PAFECF");
            paf->gMD5 = paf->GeraMD5PAFECF();
            Passo("Dados_DadosTecnicos");
            // Read after the demo's version has been written, so gVERSAO and the window title
            // carry the new one.
            if (DmPelgrum->Dados_DadosTecnicos()) {
                TClientDataSet* t = DmPelgrum->CdsDadosTecnicos;
                paf->gNOME_EXECUTAVEL = Coluna(t, "PAFECF");
                paf->gNOME_APLICACAO = Coluna(t, "DENOMINACAO");
                paf->gVERSAO = Coluna(t, "VERSAO");
                paf->gRazao_social = Coluna(t, "EMPRESA");
            }
            setWindowTitle(QStringLiteral("Emissor de Documento Fiscal - versão ") + paf->gVERSAO);
            // A failed TEF answer left by an earlier run is removed.
            if (paf->gTEF || paf->gCartoes > 0)
                paf->Verifica_Campo9();
        } catch (const std::exception& e) {
            // The message would otherwise stay until the end of the block, in front of the error
            // shown next.
            aguarde.destruir();
            Passo("Erro");
            ShowException(e);
            // Leaves the whole sequence, not just the block: no login and no sale after a failed
            // start-up.
            return;
        }
    }

    Passo("Login");
    auto login = std::make_unique<TFrmLoginUsuario>();
    login->sOK = false;
    login->sSelEmpresa = true;
    login->exec();
    // Covers both cancelling and the third wrong password, since either leaves sOK false.
    if (!login->sOK) {
        TerminaAplicacao();
        return;
    }
    RetomaTeclado();
    // The login left this dataset on the user it accepted; the operator's data is taken from that
    // row.
    TClientDataSet* usuarios = DmClientes->CdsUsuarios;
    StatusBar1[2]->setText(Coluna(usuarios, "NOME_USUAIO"));
    paf->gIDOperador = Coluna(usuarios, "ID").toInt();
    paf->gOperador = Coluna(usuarios, "USUARIO");
    paf->gNomeOperador = Coluna(usuarios, "NOME_USUAIO");

    // Loaded a second time because the operator may have chosen a company other than the
    // register's.
    if (DmPelgrum->Dados_Empresa(gIDEmpresa)) {
        StatusBar1[3]->setText(Coluna(DmPelgrum->CdsEmpresa, "RAZAO_SOCIAL"));
        DmPelgrum->CarregaDadosEmpresa();
    } else {
        MessageDlg(QStringLiteral("Não foi encontrado dados da configuração da empresa!"), mtWarning, { mbOK });
        TerminaAplicacao();
        // Nothing more once the end is requested: no import, no sale screen.
        return;
    }

    // The import runs only when the query finds no product codes, so normally on the first start
    // alone.
    if (!DmProdutos->Dados_NCM()) {
        Passo("ImportaDadosTabelaNCM");
        ComMensagemAguarde(QStringLiteral("Aguarde... Importando registro da tabela NCM!"),
            [] { DmProdutos->ImportaDadosTabelaNCM(); });
    }
    // The end may have been requested while the import was running; the sale screen must not open
    // after that.
    if (FTerminando)
        return;
    // Guarded on its own: if the label cannot be refreshed, the sale screen is still opened.
    RunGuarded([this] { AtualizaSituacaoCaixa(); });
    Passo("btVendasClick");
    btVendasClick();
}

// Gives the keyboard back to the main window after the login closes. A widget that already has the
// focus keeps it; only with none does the sale button take it.
void TFrmPrincipalNFCe::RetomaTeclado()
{
    activateWindow();
    if (!focusWidget())
        SpeedButton5->setFocus(Qt::OtherFocusReason);
    setAttribute(Qt::WA_KeyboardFocusChange);
    // The activation and the paint settle now, before the long steps; keys typed meanwhile wait
    // for the window that will be up when they are read.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Opens the sale screen after the checks. No open register, another operator's register or
// query-only mode stops the sale; an old opening date and a high balance only warn, and the sale
// goes on.
void TFrmPrincipalNFCe::btVendasClick()
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    TDateTime dataCaixa;
    if (!CaixaDoOperador(dataCaixa))
        return;
    // Only the days are compared. A register opened on the 10th at 08:00 gives no warning later
    // that day, and gives one from the 11th on.
    if (DataAtual() > DateOf(dataCaixa))
        MessageDlg(QStringLiteral("Assim que possível confira o caixa e realize o fechamento, A DATA ATUAL É "
                                  "DIFERENTE DA DATA DE ABERTURA!"),
            mtWarning, { mbOK });
    if (!DmPelgrum->Dados_Caixa(dataCaixa, false))
        return;
    if (paf->sControleECFAtivo != 0) {
        MessageDlg(QStringLiteral("Sistema habilitado apenas para consultas!"), mtWarning, { mbOK });
        return;
    }
    // Compared as money: a balance equal to the limit asks for nothing.
    if (Currency(paf->RetornaSaldoCaixa(paf->gCaixa, dataCaixa)) > Currency(paf->gValorSangria)) {
        TFrmMensageemProd aviso(this);
        aviso.PnMensagem->setText(QStringLiteral("É necessário a realização de sangria no caixa!"));
        aviso.exec();
    }
    Passo("TFrmEmiCupom");
    if (OnAbreTelaVenda)
        OnAbreTelaVenda();
    // Refreshed after the sale screen closes, as the register may have changed meanwhile.
    AtualizaSituacaoCaixa();
}

// Adds one cash movement, "D" for money out and "C" for money in. CdsCaixa must already stand on
// the right register, so every caller loads it with Dados_Caixa first.
void TFrmPrincipalNFCe::GravaMovimento(const QString& Historico, const QString& DC, double Valor)
{
    DmPelgrum->Dados_CaixaMov(0);
    TClientDataSet* mov = DmPelgrum->CdsCaixaMov;
    mov->Append();
    // Cut to 50 characters, prefix included. "SANGRIA DE CAIXA- MOTIVO: " takes 26 of them, which
    // leaves 24 for the reason typed.
    DmPelgrum->CdsCaixaMovHISTORICO->SetAsString(Historico.left(50));
    DmPelgrum->CdsCaixaMovORIGEM->SetAsString(QStringLiteral("MOVIMENTO"));
    DmPelgrum->CdsCaixaMovDC->SetAsString(DC);
    DmPelgrum->CdsCaixaMovVALOR->SetAsFloat(Valor);
    GravaAlteracoes(mov);
}

// Withdrawal and supply share these steps; the flag chooses the texts, the receipt and the
// direction of the entry. Everything is checked and asked before anything is printed or recorded,
// so a return on the way leaves no trace.
void TFrmPrincipalNFCe::MovimentoCaixa(bool Sangria)
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    TDateTime dataCaixa;
    if (!CaixaDoOperador(dataCaixa))
        return;
    // CdsCaixa stays on this register: the movement below is written to it.
    if (!DmPelgrum->Dados_Caixa(dataCaixa, true))
        return;
    // The fiscal printer needs more than an open register: it must not be in query-only mode, and
    // its fiscal day must be open.
    if (gTipoDocFiscal == cDocECF) {
        if (paf->sControleECFAtivo != 0) {
            MessageDlg(QStringLiteral("Sistema habilitado apenas para consultas!"), mtWarning, { mbOK });
            return;
        }
        if (!paf->VerificaJornadaFiscal()) {
            MessageDlg(QStringLiteral("É necessário abrir a jornada fiscal!!!"), mtWarning, { mbOK });
            return;
        }
    }
    // Money opens as money; the box opens with it selected, so typing replaces it.
    QString texto = FormatFloat(QStringLiteral("0.00"), 0);
    if (!InputQuery(Sangria ? QStringLiteral("Sangria no Caixa") : QStringLiteral("Suprimento no CAIXA"),
            QStringLiteral("Valor"), texto))
        return;
    QString motivo;
    // The answer of this box is not tested: leaving it keeps the reason empty and the movement
    // goes on. Only the amount box cancels the operation.
    InputQuery(Sangria ? QStringLiteral("Sangria") : QStringLiteral("SUPRIMENTO"),
        Sangria ? QStringLiteral("Informe o MOTIVO:") : QStringLiteral("Informe a ORIGEM:"), motivo);
    // The test below is written as !(valor > 0) because a NaN fails every comparison and would
    // slip through valor <= 0. isfinite turns away infinity as well.
    double valor = 0;
    // Nothing leaves or enters the till for an amount of 0 or less.
    if (!TryStrToFloat(texto.trimmed(), valor) || !(valor > 0) || !std::isfinite(valor)) {
        MessageDlg(QStringLiteral("O Valor informado é inválido!"), mtWarning, { mbOK });
        return;
    }
    // Turned to text with two decimals and back, so the receipt and the recorded row show the same
    // amount: 10.456 becomes 10.46 in both.
    texto = FormatFloat(QStringLiteral("0.00"), valor);
    valor = StrToFloat(texto);
    if (gTipoDocFiscal == cDocECF) {
        // Printing comes before recording: if it throws, GravaMovimento is not reached.
        if (Sangria) {
            paf->EfetuaSangria(texto);
            paf->EmiteGerencialSangria(paf->gCaixa, paf->gOperador, Now(), valor);
        } else {
            paf->EfetuaSuprimento(texto);
        }
        paf->AtualizaINI(false);
    } else if (Sangria) {
        paf->EmiteGerencialSangriaNFCe(paf->gCaixa, paf->gOperador, Now(), valor, motivo);
    } else {
        paf->EmiteGerencialSSuprimentoNFCe(paf->gCaixa, paf->gOperador, Now(), valor, motivo);
    }
    // The row goes to this terminal's open register whatever day it was opened on: money that
    // moves is never left unrecorded.
    if (Sangria)
        GravaMovimento(QStringLiteral("SANGRIA DE CAIXA- MOTIVO: ") + motivo, QStringLiteral("D"), valor);
    else
        GravaMovimento(QStringLiteral("SUPRIMENTO DE CAIXA- MOTIVO: ") + motivo, QStringLiteral("C"), valor);
}

void TFrmPrincipalNFCe::btSangriaClick()
{
    MovimentoCaixa(true);
}

void TFrmPrincipalNFCe::btSuprimentoClick()
{
    MovimentoCaixa(false);
}

// Opens a register for today. The dialog edits the record loaded here and reports through its
// result and sValor; an opening amount is then recorded as a supply movement.
void TFrmPrincipalNFCe::ActAbreCaixaExecute()
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    if (gTipoDocFiscal == cDocECF && !paf->VerificaJornadaFiscal()) {
        MessageDlg(
            QStringLiteral("A jornada fiscal esta fechada no ECF. Favor abrir caixa pela opção!"), mtWarning, { mbOK });
        return;
    }
    QString operador;
    TDateTime dataCaixa;
    // One open register per terminal: an earlier one has to be closed first, even if it belongs to
    // the same operator.
    if (DmPelgrum->VerificaCaixaAberto(operador, dataCaixa)) {
        MessageDlg(QStringLiteral("O caixa esta aberto para ") + operador + QStringLiteral(" na data ")
                + DateToStr(dataCaixa) + QStringLiteral(". Proceda o fechamento!"),
            mtWarning, { mbOK });
        return;
    }
    TFrmAbreCaixa janela(this);
    DmClientes->Dados_Funcionario();
    // The dialog works on this dataset, so it is loaded before the window is shown.
    DmPelgrum->Dados_Caixa(DataAtual(), true);
    janela.exec();
    // Closed by its frame: the new row is dropped, as the cancel button does.
    TClientDataSet* caixa = DmPelgrum->CdsCaixa;
    // A record the dialog saved is no longer in insert or edit state, so only unfinished entries
    // are dropped.
    if (caixa->State() == TDataSetState::dsInsert || caixa->State() == TDataSetState::dsEdit)
        caixa->Cancel();
    if (janela.sValor > 0) {
        if (gTipoDocFiscal == cDocECF)
            paf->EfetuaSuprimento(FormatFloat(QStringLiteral("0.00"), janela.sValor));
        // Loaded again so that the movement is attached to the register just opened; if it is not
        // found, no movement is written.
        if (DmPelgrum->Dados_Caixa(DataAtual(), true))
            GravaMovimento(QStringLiteral("SUPRIMENTO DE CAIXA"), QStringLiteral("C"), janela.sValor);
        paf->AtualizaINI(false);
    }
    AtualizaSituacaoCaixa();
    // Only a register the dialog saved gets the word of success.
    if (janela.result() != QDialog::Accepted)
        return;
    MessageDlg(QStringLiteral("Caixa aberto com sucesso!"), mtInformation, { mbOK });
    // Opening again means nothing now: the keys go on to the sale.
    SpeedButton5->setFocus(Qt::OtherFocusReason);
}

// Closes the open register in stages: who is asking, a release, the counted money, a last
// confirmation, and only then printing and recording. Turning back at any of these questions
// leaves the register open and unchanged.
void TFrmPrincipalNFCe::ActFechaCaixaExecute()
{
    QString operador;
    TDateTime dataCaixa;
    if (!DmPelgrum->VerificaCaixaAberto(operador, dataCaixa)) {
        MessageDlg(QStringLiteral("Não há caixa aberto para o fechamento!"), mtWarning, { mbOK });
        return;
    }
    // Unlike the sale and the cash movements, closing is allowed to another operator, after a
    // confirmation.
    if (operador.trimmed() != DmPelgrum->PAFECF->gOperador.trimmed()
        && !PedeConfirmacao(
            QStringLiteral("Operador atual difere do operador do caixa aberto. Prosseguir mesmo assim?")))
        return;
    if (!DmPelgrum->Dados_Caixa(dataCaixa, true))
        return;
    TFrmLiberacao liberacao(this);
    liberacao.SetOperacao(QStringLiteral("Fechamento do caixa"));
    // The release dialog answers through sOk, so closing it in any other way also stops here.
    liberacao.exec();
    if (!liberacao.sOk)
        return;
    // Copied out of the counting dialog because it is destroyed at the end of the block, before
    // the confirmation appears.
    double dinheiro, cartao, cheque, outros;
    {
        TFrmFechaCaixa contagem(this);
        contagem.exec();
        dinheiro = contagem.sDinheiro;
        cartao = contagem.sCartao;
        cheque = contagem.sCheque;
        outros = contagem.sOutros;
    }
    // Each part becomes Currency before the sum, so the total adds up as money; in double, 0.10 +
    // 0.20 is not exactly 0.30.
    const Currency total = Currency(dinheiro) + Currency(cartao) + Currency(cheque) + Currency(outros);
    // A total of zero or less ends the command without a message. This also covers a counting
    // dialog that was left with nothing entered.
    if (total <= Currency())
        return;
    if (!PedeConfirmacao(QStringLiteral("Confirma o fechamento do caixa aberto para ") + operador))
        return;
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    if (gTipoDocFiscal == cDocECF) {
        paf->EfetuaSangria(FormatFloat(QStringLiteral("0.00"), total.ToDouble()));
        if (paf->gGerFechaCaixa)
            paf->ImprimirFechamentoCaixa(paf->gOperador, operador, total.ToDouble());
    }
    // The whole counted total leaves the register as a withdrawal first; the closing record then
    // keeps the four amounts apart.
    GravaMovimento(QStringLiteral("SANGRIA DE CAIXA - Fechamento"), QStringLiteral("D"), total.ToDouble());
    DmPelgrum->GravaFechamentoCaixaDiario(dataCaixa, dinheiro, cartao, cheque, outros);
    AtualizaSituacaoCaixa();
    // Judged by the books: a save that gave up has said so already, and the register stays open.
    QString aindaAberto;
    TDateTime dataAberto;
    // The register is looked up again instead of trusting that the save worked. Success means that
    // no open one is found.
    const bool fechado = !DmPelgrum->VerificaCaixaAberto(aindaAberto, dataAberto);
    // Stands before the return below, so on a fiscal printer the X reading is printed whether or
    // not the closing was saved.
    if (gTipoDocFiscal == cDocECF && paf->gLXFechaCaixa)
        paf->LeituraX(false, QString());
    if (!fechado)
        return;
    MessageDlg(QStringLiteral("Caixa fechado com sucesso!"), mtInformation, { mbOK });
    // Closing again means nothing now: the keys go on to the next register's opening.
    SpeedButton1->setFocus(Qt::OtherFocusReason);
}

void TFrmPrincipalNFCe::CancelarDocumentoNoFiscal1Click()
{
    DmPelgrum->PAFECF->CancelarCupomNaoFiscal();
}

void TFrmPrincipalNFCe::CadastrarAliquotanoECF1Click()
{
    QString aliquota;
    if (!InputQuery(QStringLiteral("Cadastrar aliquota"), QStringLiteral("Aliquota"), aliquota))
        return;
    // The block covers the number conversion as well as the printer, so text that is no number
    // ends in the same message as a refused rate.
    try {
        // 18 becomes "1800".
        const QString digitos = SomenteNumeros(FormatFloat(QStringLiteral("0.00"), StrToFloat(aliquota.trimmed())));
        DmPelgrum->PAFECF->AdicionarAliquotaECF(digitos, 0);
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao cadastrar aliquota!!!"), mtWarning, { mbOK });
    }
}

void TFrmPrincipalNFCe::CadastrarFormadePagamentonaImpressora1Click()
{
    QString descricao;
    if (!InputQuery(QStringLiteral("Cadastrar Forma de Pagamento"), QStringLiteral("Descricao"), descricao))
        return;
    // Only a failure is reported; a form of payment that was accepted gives no message.
    try {
        DmPelgrum->PAFECF->AdicionarFormaPagtoECF(descricao);
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao cadastrar forma de pagamento!!!"), mtWarning, { mbOK });
    }
}

void TFrmPrincipalNFCe::SobreoAplicativo1Click()
{
    TFrmImforma janela(this);
    janela.exec();
}

void TFrmPrincipalNFCe::ActEncerrarExecute()
{
    if (!PodeEncerrar())
        return;
    TerminaAplicacao();
}

// Answers whether the program may end. With no data module or no open register it says yes without
// asking, so the question appears only when there is something to lose sight of.
bool TFrmPrincipalNFCe::PodeEncerrar()
{
    // Leaving with this terminal's register open is asked first, as leaving the sale screen is.
    QString operador;
    TDateTime data;
    if (!DmPelgrum || !DmPelgrum->VerificaCaixaAberto(operador, data))
        return true;
    return PedeConfirmacao(QStringLiteral("O caixa deste terminal está aberto para ") + operador.trimmed()
        + QStringLiteral(". Deseja realmente encerrar o aplicativo?"));
}

// Handles both the operator's closing and one made by the program. spontaneous() is true only when
// the window system sent the event, so a close() from code is not questioned, nor is one after the
// end was already requested.
void TFrmPrincipalNFCe::closeEvent(QCloseEvent* event)
{
    // Closed by the operator through the title bar: the same question as the leave command.
    if (event->spontaneous() && !FTerminando && !PodeEncerrar()) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    // The operator closed the window: the printer's serial port is released.
    if (DmPelgrum && DmPelgrum->PAFECF)
        RunGuarded([] { DmPelgrum->PAFECF->FechaPortaSerial(); });
    QMainWindow::closeEvent(event);
    // The program ends only if the base class accepted the closing too. The serial port was
    // released under RunGuarded, so trouble with the printer does not keep the window from
    // closing.
    if (event->isAccepted())
        TerminaAplicacao();
}
