// The sale screen: layout, keys, locks, opening a sale, item entry and the receipt view.

#include "checkout/uFrmEmiCupom.h"

#include "catalog/uDmProdutos.h"
#include "catalog/uFrmProdutos.h"
#include "checkout/uCancelamentoVenda.h"
#include "checkout/uEspacoVenda.h"
#include "checkout/uFrmEmiCupom_Posto.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmPrecoProduto.h"
#include "checkout/uFrmRecargaPre.h"
#include "checkout/uFrmRegistraDescAcres.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFrmMensageemProd.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "core/uMensagem.h"
#include "fiscal/sat/FscSAT.h"
#include "fuel/uDmPosto.h"
#include "platform/comp/FscECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Dialogs.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

// Raised by ListaPedidos1Click just before it starts the closing, and lowered each time the sale
// screen is first shown.
bool gListaPedidos = false;

namespace {

const QString kBloqueado = QStringLiteral("Sistema bloqueado. Tenter entrar novamente!");

// A refusal of the item registration: its text goes to the red message bar.
struct ERecusaItem : Exception {
    using Exception::Exception;
};

// The terminal's company, chosen at login, and through the company's scroll its configuration;
// reading every company would leave the first one's configuration open.
void AbreEmpresaTerminal(TDmPelgrum* dm)
{
    if (gIDEmpresa > 0)
        dm->Dados_Empresa(gIDEmpresa);
    else
        dm->Dados_Empresa();
}

// Builds a label owned by dono. The size is in pixels, not points, so the text keeps its
// proportion to the fixed sizes of this layout. Without cor, no style sheet is set and the label
// keeps the colour of the palette.
QLabel* Rotulo(QWidget* dono, const char* nome, const QString& texto, const char* fonte, int px, bool negrito,
    const char* cor = nullptr)
{
    auto* l = new QLabel(texto, dono);
    l->setObjectName(QString::fromUtf8(nome));
    QFont f(QString::fromUtf8(fonte));
    f.setPixelSize(px);
    f.setBold(negrito);
    l->setFont(f);
    if (cor)
        l->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromUtf8(cor)));
    return l;
}

} // namespace

TFrmEmiCupom::TFrmEmiCupom(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmEmiCupom"));
    setWindowTitle(QStringLiteral("Emissor de Cupom Fiscal"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The size the layout was drawn for. The first show replaces it with the free area of the
    // screen.
    resize(1059, 688);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setGeometry(0, 0, 1059, 688);
    // The picture lies outside the layouts with a geometry of its own, so it has to go to the
    // bottom of the stack or it would cover the controls.
    Image1->lower();

    PnInforma = Rotulo(this, "PnInforma", QStringLiteral("Caixa Livre"), "Verdana", 35, true);
    PnInforma->setAlignment(Qt::AlignCenter);
    // 1020 wide on the layout's screen; narrower where the screen is (1024 x 768).
    PnInforma->setMinimumWidth(600);
    PnInforma->setMaximumWidth(1020);
    PnInforma->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    PnProduto = Rotulo(this, "PnProduto", QStringLiteral("Descrição do Produto"), "Verdana", 21, true);
    auto grande = [this](const char* nome, const char* texto) {
        QLabel* l = Rotulo(this, nome, QString::fromUtf8(texto), "Arial", 27, true, "red");
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    EdtPreco = grande("EdtPreco", "R$ 0.000");
    EdtQuant = grande("EdtQuant", "0.000");
    EdtTotalItem = grande("EdtTotalItem", "R$ 0.000");
    EdtTotalCupom = grande("EdtTotalCupom", "R$ 0.000");
    EdtProduto = new QLineEdit(this);
    EdtProduto->setObjectName(QStringLiteral("EdtProduto"));
    // Quantity, separator and code share these 20 characters: 12.500X7891234567890 is six plus one
    // plus thirteen and just fits.
    EdtProduto->setMaxLength(20);
    EdtProduto->installEventFilter(this);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    // The receipt view takes the height the screen has; the code field stays right under it.
    Memo->setMinimumSize(472, 200);
    Memo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    Memo->setFont(QFont(QStringLiteral("Courier New")));
    ImgProduto = new QLabel(this);
    ImgProduto->setObjectName(QStringLiteral("ImgProduto"));
    ImgProduto->setFixedSize(206, 152);
    ImgProduto->setScaledContents(true);
    LbTroco = new QLabel(this);
    LbTroco->setObjectName(QStringLiteral("LbTroco"));
    MemoXML = new QPlainTextEdit(this);
    MemoXML->setObjectName(QStringLiteral("MemoXML"));
    MemoXML->hide();

    // ---- Actions: the handlers run under the default exception handler.
    const auto ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    // Makes an action without putting it in a menu. A null h gives an empty function: ActVendaTEF
    // has no handler and exists to be enabled and disabled with the others.
    auto acao = [this](const char* nome, const char* caption, const QKeySequence& tecla, void (TFrmEmiCupom::*h)()) {
        return NewAction(this, QString::fromUtf8(nome), QString::fromUtf8(caption), tecla,
            h ? std::function<void()>([this, h] { (this->*h)(); }) : std::function<void()>());
    };
    ActIncluirCupom
        = acao("ActIncluirCupom", "Incluir Doc. Fiscal", ShortCut(Qt::Key_F2), &TFrmEmiCupom::ActIncluirCupomExecute);
    ActIncluirItem = acao("ActIncluirItem", "", QKeySequence(), &TFrmEmiCupom::ActIncluirItemExecute);
    ActConsultaProd
        = acao("ActConsultaProd", "Consultar Produto", ShortCut(Qt::Key_F3), &TFrmEmiCupom::ActConsultaProdExecute);
    ActFechamentoCupom = acao(
        "ActFechamentoCupom", "Fechar Doc. Fiscal", ShortCut(Qt::Key_F4), &TFrmEmiCupom::ActFechamentoCupomExecute);
    ActCancelarCupom = acao(
        "ActCancelarCupom", "Cancelar Doc. Fiscal", ShortCut(Qt::Key_F5), &TFrmEmiCupom::ActCancelarCupomExecute);
    ActCancelarItem
        = acao("ActCancelarItem", "Cancelar Item", ShortCut(Qt::Key_F6), &TFrmEmiCupom::ActCancelarItemExecute);
    ActAcionarGaveta
        = acao("ActAcionarGaveta", "Acionar Gaveta", ShortCut(Qt::Key_F7), &TFrmEmiCupom::ActAcionarGavetaExecute);
    ActFecharMesa = acao("ActFecharMesa", "Realizar Fechamento de mesas", ShortCut(Qt::Key_R, ctrlAlt),
        &TFrmEmiCupom::ActFecharMesaExecute);
    // F8 reaches the pre-sale print only when the table entry is unavailable.
    ActImprimirDAV
        = acao("ActImprimirDAV", "Imprimir Pedido DAV", ShortCut(Qt::Key_F8), &TFrmEmiCupom::ActImprimirDAVExecute);
    ActTEFAdm = acao("ActTEFAdm", "Efetuar TEF Administrativo", ShortCut(Qt::Key_F9), &TFrmEmiCupom::ActTEFAdmExecute);
    ActEncerrar
        = acao("ActEncerrar", "Encerrar Emissão de Cupom", ShortCut(Qt::Key_F10), &TFrmEmiCupom::ActEncerrarExecute);
    ActLePesoBalanca
        = acao("ActLePesoBalanca", "Lê Peso Balanca", ShortCut(Qt::Key_F11), &TFrmEmiCupom::ActLePesoBalancaExecute);
    ActAbastecimento = acao("ActAbastecimento", "Emitir Abastecimentos", ShortCut(Qt::Key_P, ctrlAlt),
        &TFrmEmiCupom::ActAbastecimentoExecute);
    ActMenuFiscal
        = acao("ActMenuFiscal", "Menu Fiscal", ShortCut(Qt::Key_M, ctrlAlt), &TFrmEmiCupom::ActMenuFiscalExecute);
    ActEmitirCupomVidaLink = acao("ActEmitirCupomVidaLink", "Emitir Cupom VidaLink", ShortCut(Qt::Key_V, ctrlAlt),
        &TFrmEmiCupom::ActEmitirCupomVidaLinkExecute);
    ActPrevenda = acao("ActPrevenda", "Processar Pré-vendas", QKeySequence(), &TFrmEmiCupom::ActPrevendaExecute);
    ActVendaTEF = acao("ActVendaTEF", "", QKeySequence(), nullptr);

    // ---- The popup menu: the actions plus the entries without action.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Unlike acao, this also adds the action to the popup menu, and h must not be null because it
    // is called without a check.
    auto entrada = [this](const char* nome, const char* caption, const QKeySequence& tecla, void (TFrmEmiCupom::*h)()) {
        QAction* a
            = NewAction(this, QString::fromUtf8(nome), QString::fromUtf8(caption), tecla, [this, h] { (this->*h)(); });
        PopupMenu1->addAction(a);
        return a;
    };
    for (QAction* a : { ActIncluirCupom, ActConsultaProd, ActFechamentoCupom, ActCancelarCupom, ActCancelarItem,
             ActAcionarGaveta, ActTEFAdm, ActEncerrar, ActLePesoBalanca })
        PopupMenu1->addAction(a);
    // Shares F8 with ActImprimirDAV. FormShow keeps the two from being visible together: the
    // restaurant setting shows this one and hides the other, and without it this one is hidden.
    // Two visible actions on one key would be ambiguous to Qt, and neither would run.
    MnuFecharMesa = entrada(
        "MnuFecharMesa", "Realizar Fechamento de mesas", ShortCut(Qt::Key_F8), &TFrmEmiCupom::ActFecharMesaExecute);
    MnuImprimirDAV
        = entrada("MnuImprimirDAV", "Imprimir Pedido DAV", ShortCut(Qt::Key_F12), &TFrmEmiCupom::ActImprimirDAVExecute);
    // The same object under a second name, not a copy: hiding or disabling ActAbastecimento also
    // changes the menu entry.
    MnuAbastecimento = ActAbastecimento;
    PopupMenu1->addAction(ActAbastecimento);
    // An entry of its own: hiding it outside kind 0 must not take the key away (a hidden action's
    // shortcut does not fire).
    MnuMenuFiscal = entrada("MnuMenuFiscal", "Menu Fiscal", QKeySequence(), &TFrmEmiCupom::ActMenuFiscalExecute);
    PopupMenu1->addAction(ActEmitirCupomVidaLink);
    PopupMenu1->addAction(ActPrevenda);
    ConsultarPreco1 = entrada("ConsultarPreco1", "Consultar preço do produto", ShortCut(Qt::Key_P, Qt::ControlModifier),
        &TFrmEmiCupom::ConsultarPreco1Click);
    AtivarDesconto1 = entrada("AtivarDesconto1", "Ativar Desconto/Acrescimo no Item", ShortCut(Qt::Key_D, ctrlAlt),
        &TFrmEmiCupom::AtivarDesconto1Click);
    NotaManual1 = entrada("NotaManual1", "Emitir cupom fiscal de nota manual", ShortCut(Qt::Key_E, ctrlAlt),
        &TFrmEmiCupom::NotaManual1Click);
    RecargaPrePago1 = entrada(
        "RecargaPrePago1", "Realiza recarga de pré pago", QKeySequence(), &TFrmEmiCupom::RecargaPrePago1Click);
    MnuOpcoesNFCe = PopupMenu1->addMenu(QStringLiteral("Opções de NFCe / CFe-SAT"));
    MnuOpcoesNFCe->setObjectName(QStringLiteral("MnuOpcoesNFCe"));
    // Like entrada, but for the submenu and without a key.
    auto documento = [this](const char* nome, const char* caption, void (TFrmEmiCupom::*h)()) {
        QAction* a = NewAction(
            this, QString::fromUtf8(nome), QString::fromUtf8(caption), QKeySequence(), [this, h] { (this->*h)(); });
        MnuOpcoesNFCe->addAction(a);
        return a;
    };
    InutilizarNumeracao1
        = documento("InutilizarNumeracao1", "Inutilizar numeração", &TFrmEmiCupom::InutilizarNumeracao1Click);
    VerificarStatusServico1 = documento(
        "VerificarStatusServico1", "Verificar o status do serviço", &TFrmEmiCupom::VerificarStatusServico1Click);
    GerarArquivoPDF1 = documento("GerarArquivoPDF1", "Gerar Arquivo PDF", &TFrmEmiCupom::GerarArquivoPDF1Click);
    ReenviarPendentes1 = documento(
        "ReenviarPendentes1", "Reenviar NFCe / CFe - SAT pendentes", &TFrmEmiCupom::ReenviarPendentes1Click);
    EmitirContingencia1
        = documento("EmitirContingencia1", "Emitir NFCe em contingência", &TFrmEmiCupom::EmitirContingencia1Click);
    ListaPedidos1
        = entrada("ListaPedidos1", "Lista de Pedidos", ShortCut(Qt::Key_F1), &TFrmEmiCupom::ListaPedidos1Click);
    // Covers a right click on the bare form. Clicks on its controls are caught by eventFilter, and
    // both ways end in AbreMenuTela.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { AbreMenuTela(mapToGlobal(p)); });
    // From the keyboard too: the Menu key and Shift+F10 open this menu under the code field, not
    // the field's edit menu.
    QAction* teclaMenu = NewAction(this, QStringLiteral("ActMenuTeclado"), QString(), QKeySequence(),
        [this] { AbreMenuTela(EdtProduto->mapToGlobal(EdtProduto->rect().bottomLeft())); });
    teclaMenu->setShortcuts({ QKeySequence(Qt::Key_Menu), ShortCut(Qt::Key_F10, Qt::ShiftModifier) });

    // The pharmacy benefit (Ctrl+Alt+V) is in uFrmEmiCupom_VidaLink.cpp, fuel (Ctrl+Alt+P) in
    // uFrmEmiCupom_Posto.cpp, tables (F8) and pre-sales (F12) in uFrmEmiCupom_Mesas.cpp, the closing
    // (F4) in uFrmEmiCupom_Fechamento.cpp, the cancellations (F5, F6) in uFrmEmiCupom_Cancelamento.cpp.

    // ---- Key labels, each running its action.
    struct TTecla {
        const char* nome;
        const char* texto;
        QAction* acao;
        bool vermelho;
    };
    // The order matters. FormShow reaches the F8 label as LabelsTeclas[6], and LbDav is taken as
    // the last one, so a new key label must not be put before F8 or after LbDav without changing
    // those two places.
    const TTecla teclas[] = { { "LbF2", "F2 - Abrir Doc. Fiscal", ActIncluirCupom, false },
        { "LbF3", "F3 - Consulta Produtos", ActConsultaProd, false },
        { "LbF4", "F4 - Fechar Doc.Fiscal", ActFechamentoCupom, false },
        { "LbF5", "F5 - Cancelar Doc. Fiscal", ActCancelarCupom, false },
        { "LbF6", "F6 - Cancela Item", ActCancelarItem, false },
        { "LbF7", "F7 - Acionar Gaveta", ActAcionarGaveta, false },
        { "LbF8", "F8 - Fechar Mesas", ActFecharMesa, true }, { "LbF9", "F9 - TEF Administrativo", ActTEFAdm, false },
        { "LbF10", "F10 - Fechar tela de emissão", ActEncerrar, false },
        { "LbF11", "F11 - Lê Peso Balanca", ActLePesoBalanca, false },
        { "LbDav", "F12 - Imprimir Pedido DAV", ActImprimirDAV, false } };
    for (const TTecla& t : teclas) {
        QLabel* l = Rotulo(this, t.nome, QString::fromUtf8(t.texto), "Arial", 13, true, t.vermelho ? "red" : nullptr);
        l->setCursor(Qt::PointingHandCursor);
        // The action travels with the label as a property. eventFilter reads it back on a mouse
        // release, so one piece of code serves every key label.
        l->setProperty("acao", QVariant::fromValue(static_cast<QObject*>(t.acao)));
        l->installEventFilter(this);
        LabelsTeclas << l;
    }
    LbDav = LabelsTeclas.last();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // The panels are used by position: 0 last document, 1 operator, 2 till or captured weight, 3
    // hint, 4 NFC-e mode or SAT state, 5 sale mode. Adding one in the middle would shift the texts
    // set elsewhere.
    for (int largura : { 130, 180, 80, 300, 200, 50 }) {
        auto* p = new QLabel(StatusBar1);
        // The hint panel gives way on a narrow screen (1024 wide): the mode stays whole.
        const bool dica = Panels.size() == 3;
        // Panel 3 is the flexible one: it may shrink to 100 and takes the stretch, while the other
        // panels keep their listed width as a minimum.
        p->setMinimumWidth(dica ? 100 : largura);
        if (dica)
            p->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        StatusBar1->addWidget(p, dica ? 1 : 0);
        Panels << p;
    }

    // ---- Arrangement.
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(PnInforma, 0, Qt::AlignHCenter);
    raiz->addWidget(PnProduto);
    auto* meio = new QHBoxLayout;
    auto* esquerda = new QVBoxLayout;
    esquerda->addWidget(Memo, 1);
    esquerda->addSpacing(6);
    // The title sits on its field.
    auto* titulo = Rotulo(this, "LblCodigo", QStringLiteral("Código do Produto"), "Arial", 15, true);
    titulo->setBuddy(EdtProduto);
    auto* codigo = new QVBoxLayout;
    codigo->setSpacing(1);
    codigo->addWidget(titulo);
    QFont fonteCodigo(QStringLiteral("Arial"));
    fonteCodigo.setPixelSize(21);
    fonteCodigo.setBold(true);
    EdtProduto->setFont(fonteCodigo);
    EdtProduto->setFixedWidth(472);
    codigo->addWidget(EdtProduto);
    esquerda->addLayout(codigo);
    meio->addLayout(esquerda);
    auto* valores = new QGridLayout;
    // Counts grid rows. Each of the four pairs takes two, caption then value, so they fill rows 0
    // to 7, the picture gets 8 and LbTroco 9.
    int linha = 0;
    for (auto [titulo, rotulo] : { std::pair { "Valor Unitário", EdtPreco }, std::pair { "Quantidade", EdtQuant },
             std::pair { "Total do Item", EdtTotalItem }, std::pair { "Total do Cupom Fiscal", EdtTotalCupom } }) {
        valores->addWidget(new QLabel(QString::fromUtf8(titulo), this), linha++, 0);
        valores->addWidget(rotulo, linha++, 0);
    }
    valores->addWidget(ImgProduto, linha++, 0, Qt::AlignRight);
    valores->addWidget(LbTroco, linha++, 0);
    // linha now points at the first unused row, which takes the spare height and keeps the values
    // together at the top.
    valores->setRowStretch(linha, 1);
    meio->addLayout(valores, 1);
    raiz->addLayout(meio, 1);
    auto* chaves = new QGridLayout;
    // Four labels to a row: the eleventh, index 10, lands in row 2, column 2.
    for (int i = 0; i < LabelsTeclas.size(); ++i)
        chaves->addWidget(LabelsTeclas[i], i / 4, i % 4);
    raiz->addLayout(chaves);
    raiz->addWidget(StatusBar1);

    // ---- The item queue and its timer.
    CdsListaProd = new TClientDataSet;
    CdsListaProd->FieldDefs().Add(QStringLiteral("codigo"), TFieldType::ftString, 30);
    // Marks a code queued by the program and not typed; ActIncluirItemExecute lets fuel through
    // only with this mark.
    CdsListaProd->FieldDefs().Add(QStringLiteral("automatico"), TFieldType::ftBoolean);
    if (!CdsListaProd->Active())
        CdsListaProd->CreateDataSet();
    CdsListaProd->EmptyDataSet();
    TimerItens = new QTimer(this);
    TimerItens->setObjectName(QStringLiteral("TimerItens"));
    // An idle screen picks up a typed code within about half a second. Typing stays quick because
    // the field only queues the code and the slow work is done from this timer.
    TimerItens->setInterval(500);
    connect(TimerItens, &QTimer::timeout, this, [this] { TimerItensTimer(); });
    TimerItens->start();

    // The window system turns the Menu key into a context-menu request to the focused control
    // (before the key itself): every control of the screen answers it with the screen's menu, not
    // an edit menu of its own.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->isWindow())
            w->installEventFilter(this);
}

// Expects global coordinates, so callers map a point of the form or of the code field first.
void TFrmEmiCupom::AbreMenuTela(const QPoint& Onde)
{
    // The key and the request of one press both arrive: the menu opens once.
    if (!PopupMenu1->isVisible())
        PopupMenu1->popup(Onde);
}

TFrmEmiCupom::~TFrmEmiCupom()
{
    delete CdsListaProd;
}

// Number format for prices. Falls back to two decimals while there is no data module or PAF
// object, or when no format is configured, so the labels can be filled at any time.
QString TFrmEmiCupom::FormatoDec() const
{
    TFuncoesPAF* paf = DmPelgrum ? DmPelgrum->PAFECF : nullptr;
    return paf && !paf->gFormatoDec.isEmpty() ? paf->gFormatoDec : QStringLiteral("0.00");
}

// Decimals for the value charged for an item. The fallback of 2 matches the 0.00 of FormatoDec;
// the two should be kept in step.
int TFrmEmiCupom::DecimaisTela() const
{
    TFuncoesPAF* paf = DmPelgrum ? DmPelgrum->PAFECF : nullptr;
    return paf ? paf->gDecimais : 2;
}

// Blocks until the message window is closed, while events go on being processed in its loop. That
// is why the item timer is stopped while an item is being registered.
void TFrmEmiCupom::MensagemProd(const QString& texto)
{
    TFrmMensageemProd janela(this);
    janela.PnMensagem->setText(texto);
    janela.exec();
}

// Tells the operator before returning true, so callers just return. The flag is raised by
// ActIncluirCupomExecute when the printer does not answer or the opening fails, and it holds for
// every kind of document.
bool TFrmEmiCupom::Bloqueado()
{
    if (DmPelgrum->PAFECF->sControleECFAtivo > 0) {
        MessageDlg(kBloqueado, mtWarning, { mbOK });
        return true;
    }
    return false;
}

// ---- Show and close

void TFrmEmiCupom::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    // The preparation belongs to the first show only. Running it again when the window is hidden
    // and shown would empty the order datasets in the middle of a sale.
    if (!FMostrou) {
        FMostrou = true;
        if (QScreen* tela = screen())
            setGeometry(tela->availableGeometry());
        RunGuarded([this] { FormShow(); });
    }
}

// Prepares the screen in a fixed order: what the configuration makes visible, empty datasets, the
// document kind, cancellations left pending, the printer's own state, and last the texts. Recovery
// comes after the pending cancellations so that an order already settled is not brought back as an
// open sale.
void TFrmEmiCupom::FormShow()
{
    gListaPedidos = false;
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    ComMensagemAguarde(QStringLiteral("Aguarde... inicializa a tela de emissão de cupom fiscal!"), [&] {
        const bool dav = paf->gDAVPV;
        LbDav->setVisible(dav);
        MnuImprimirDAV->setVisible(dav);
        ActImprimirDAV->setVisible(dav);
        AbreEmpresaTerminal(dm);
        // Without a company row the profile is empty. That differs from both Z and Y, so the
        // manual note entry stays visible.
        const QString perfil = dm->CdsEmpresa->Active() && !dm->CdsEmpresa->IsEmpty()
            ? dm->CdsEmpresaPERFIL_PAFECF->AsString()
            : QString();
        NotaManual1->setVisible(perfil != QStringLiteral("Z") && perfil != QStringLiteral("Y"));
        LabelsTeclas[6]->setVisible(paf->gRestaurante);
        ActFecharMesa->setVisible(paf->gRestaurante);
        MnuFecharMesa->setVisible(paf->gRestaurante);
        // Comes after the DAV settings on purpose: a restaurant hides the DAV entries even where
        // they are configured, which frees F8 for the tables.
        if (paf->gRestaurante) {
            LbDav->setVisible(false);
            MnuImprimirDAV->setVisible(false);
            ActImprimirDAV->setVisible(false);
        }
        ActAbastecimento->setVisible(paf->gPosto);
        MnuMenuFiscal->setVisible(gTipoDocFiscal == cDocECF);
        // RecargaPrePago1Click tests the same value again, so the two conditions must change
        // together.
        RecargaPrePago1->setVisible(paf->sTipoTef == 1);
        Panels[5]->setText(QStringLiteral("MODO: Normal"));
        // Lends the label to the PAF object, which does not own it. FormClose takes it back before
        // the window goes away; otherwise the pointer would be left dangling.
        paf->Painel = PnInforma;

        dm->Dados_Pedido(0, 0);
        dm->Dados_PedidoItens(0);
        dm->Dados_PedidoFP(0, false);
        if (DmProdutos) {
            DmProdutos->Dados_Produto(0);
            DmProdutos->Dados_NCM();
        }
        dm->Dados_FormaPagto();
        dm->Dados_Config(gIDEmpresa);

        if (gTipoDocFiscal == cDocNFCe) {
            static const char* const modos[] = { "MODO: Normal", "MODO: Contingência", "MODO: SCAN", "MODO: DPEC",
                "MODO: FSDA", "MODO: SVCAN", "MODO: SVCRS", "MODO: SVCSP", "MODO: OffLine" };
            // sFormas counts from 1 and the array from 0: 1 shows Normal, 2 Contingência and 9
            // OffLine. The range test guards the array; another value leaves the panel as it is.
            if (dm->sFormas >= 1 && dm->sFormas <= 9)
                Panels[4]->setText(QString::fromUtf8(modos[dm->sFormas - 1]));
            if (dm->sFormas != 1)
                MessageDlg(QStringLiteral(
                               "É importante ressaltar que a utilização de contingência off-line\r\ndeve se restringir "
                               "as situações de efetiva impossibilidade de\r\nautorização da NFC-e em tempo real, haja "
                               "vista que pode vir a\r\nrepresentar custos e riscos adicionais ao contribuinte."),
                    mtWarning, { mbOK });
            MnuOpcoesNFCe->menuAction()->setVisible(true);
            // Guarded on its own, so that a failed configuration does not stop the rest of the
            // preparation.
            if (DmFsc && DmFsc->FscNFe1)
                RunGuarded([dm] { dm->AtualizaConfigFsc(); });
            AvisaContingenciaPendente();
        }
        if (gTipoDocFiscal == cDocSAT && DmFsc && DmFsc->FscSAT1) {
            RunGuarded([dm] {
                dm->AjustaFscSAT();
                dm->ConfiguraRedeSAT();
                dm->PrepararImpressao();
                if (!DmFsc->FscSAT1->Inicializado())
                    DmFsc->FscSAT1->Inicializar();
            });
            // Read after the guarded block, whatever its result, so the panel shows the state of
            // the device and not that of the attempt.
            Panels[4]->setText(DmFsc->FscSAT1->Inicializado() ? QStringLiteral("SAT Inicializado")
                                                              : QStringLiteral("SAT não Inicializado"));
        }
        // A cancellation the last run asked for and never recorded: the document's keeper says
        // what came of it before anything else is sold or recovered, and the cashier is told which
        // sale a cancellation recorded now undid.
        RunGuarded([] { ResolveCancelamentosPendentes(gTipoDocFiscal, true); });
        // Whatever was settled, the screen starts with no order: a cancelled one is no open sale.
        dm->Dados_Pedido(0, 0);
        dm->Dados_PedidoItens(0);
        dm->Dados_PedidoFP(0, false);
        // The device's own numbers are what a session is judged by; CF-e it issued that the books
        // lack (a database put back from a copy) are named before anything is sold.
        if (gTipoDocFiscal == cDocSAT && DmFsc && DmFsc->FscSAT1 && DmFsc->FscSAT1->Inicializado())
            RunGuarded([dm] {
                // Without an answer from the device there is nothing to compare with the stored
                // orders, so no notice is given.
                if (!dm->ConsultaNumeracaoSAT())
                    return;
                const QString aviso = dm->AvisoCFeSATForaDosPedidos();
                if (!aviso.isEmpty())
                    MessageDlg(aviso, mtWarning, { mbOK });
            });
        sDAV = false;
        sMesa = false;
        xFechamento = false;
        Memo->clear();
        if (gTipoDocFiscal != cDocECF)
            EdtProduto->setFocus();
        else {
            // A printer that does not answer leaves nothing to recover here; the opening of the
            // next sale finds it out and locks the screen.
            TFscECFEstado estado = TFscECFEstado::estDesconhecido;
            // When the query throws, estado keeps estDesconhecido. It then enters the branch for
            // states other than free and sale, matches none of its three cases, and only the focus
            // is set.
            try {
                estado = EstadoECF();
            } catch (const Exception&) {
            }
            if (estado == TFscECFEstado::estLivre)
                RecuperaCupomECFLivre();
            if (estado == TFscECFEstado::estVenda) {
                // The printer still has a coupon open. Its number is used to look for the stored
                // order: when one is found the sale is put back on the screen, and when none is
                // found the coupon is cancelled, since nothing here could continue it.
                const int coo = DmFsc->FscECF1->NumCupom().toInt();
                const int pedido = PedidoPendenteECF(coo);
                if (pedido > 0 && dm->Dados_Pedido(pedido, 0)) {
                    // Has to come before the redraw, because CarregaPedidoTela shows every item
                    // that is still stored.
                    DescartaItensForaDoCupom();
                    CarregaPedidoTela(dm->CdsPedidosID->AsInteger());
                    DesconfirmaPagamentos();
                } else {
                    paf->CancelaCupomECF();
                    EdtProduto->setFocus();
                }
            } else if (estado != TFscECFEstado::estLivre) {
                if (estado == TFscECFEstado::estPagamento) {
                    // The order goes with the printer's receipt only when the printer cancelled it.
                    const int pedido = PedidoPendenteECF(DmFsc->FscECF1->NumCupom().toInt());
                    // The tests run from left to right: the printer cancels first, and only when
                    // it succeeds is the order loaded and marked. A refusal leaves the stored
                    // order untouched.
                    if (paf->CancelaCupomECF() && pedido > 0 && dm->Dados_Pedido(pedido, 0))
                        RunGuarded([dm, pedido] {
                            // Two functions are passed: the first marks the order and saves it
                            // together with its fuel supplies, the second reads the order again. A
                            // save that returns false is turned into EAbort so that the action
                            // does not count as done.
                            ExecutaAcaoConcorrente(
                                [dm, pedido] {
                                    dm->CdsPedidos->Edit();
                                    dm->CdsPedidosCANCELADO->SetAsString(QStringLiteral("S"));
                                    if (!GravaRetornandoAbastecimentos(
                                            dm->CdsPedidos, dm->AbastecimentosDoPedido(pedido, 0)))
                                        throw EAbort();
                                },
                                [dm, pedido] { dm->Dados_Pedido(pedido, 0); });
                        });
                    // A cancelled order is no open sale: the screen starts empty.
                    dm->Dados_Pedido(0, 0);
                    dm->Dados_PedidoItens(0);
                } else if (estado == TFscECFEstado::estRelatorio) {
                    // The printer cancels no management report: it is closed, as the opening of a
                    // sale closes one.
                    RunGuarded([] { DmFsc->FscECF1->FechaRelatorio(); });
                } else if (estado == TFscECFEstado::estNaoFiscal)
                    RunGuarded([paf] { paf->CancelarCupomNaoFiscal(); });
                EdtProduto->setFocus();
            }
        }
        AbreEmpresaTerminal(dm);
        // The item dataset is empty unless a sale was recovered, so this shows either zeros or the
        // last recovered item with its total.
        AtualizaTotaisTela(false);
        Panels[0]->setText(QStringLiteral("Ultimo Documento: "));
        Panels[1]->setText(QStringLiteral("Operador: ") + paf->gNomeOperador);
        Panels[2]->setText(QStringLiteral("PDV: ") + paf->gCaixa);
        Panels[3]->setText(QStringLiteral("Pressione Ctrl+Alt+M para o menu fiscal"));
        // Both the start picture and the one for products without their own. It is optional: if
        // the file is missing, the area stays as it is.
        const QString fundo = ProgramFolder() + QStringLiteral("/imagens/fundovenda.jpg");
        if (QFile::exists(fundo))
            ImgProduto->setPixmap(QPixmap(fundo));
    });
}

// Called on opening and on closing. It looks only while NFC-e is in its normal mode, sFormas 1; in
// another mode, or with another document, it returns at once.
void TFrmEmiCupom::AvisaContingenciaPendente()
{
    TDmPelgrum* dm = DmPelgrum;
    if (gTipoDocFiscal != cDocNFCe || dm->sFormas != 1)
        return;
    bool pendente = false;
    // Only a notice: a failed look-up is shown and keeps the screen neither from opening nor
    // from closing.
    if (RunGuarded([&] { pendente = dm->VerificaNFeContingencia(); }) && pendente)
        MensagemProd(QStringLiteral("Existe notas emitidas em contingência pendente de envio!"));
}

// Loads the payments of the current order and sets CONFIRMADO to N on each, saving row by row.
// Used when a sale is recovered whose coupon the printer still holds in item entry, so no payment
// in it can count as completed.
void TFrmEmiCupom::DesconfirmaPagamentos()
{
    TDmPelgrum* dm = DmPelgrum;
    dm->Dados_PedidoFP(dm->CdsPedidosID->AsInteger(), false);
    for (dm->CdsPedidoFP->First(); !dm->CdsPedidoFP->Eof(); dm->CdsPedidoFP->Next()) {
        dm->CdsPedidoFP->Edit();
        dm->CdsPedidoFP->FieldByName(QStringLiteral("CONFIRMADO"))->SetAsString(QStringLiteral("N"));
        GravaAlteracoes(dm->CdsPedidoFP);
    }
}

// Decides whether the screen may close, and cancels the open order when the operator agrees. True
// lets done go on. A coupon open in the fiscal printer refuses before the order is even looked at.
bool TFrmEmiCupom::FormCloseQuery()
{
    AvisaContingenciaPendente();
    if (gTipoDocFiscal == cDocECF && EstadoECF() == TFscECFEstado::estVenda) {
        MessageDlg(QStringLiteral("É necessário finalizar o cupom aberto!"), mtWarning, { mbOK });
        return false;
    }
    TDmPelgrum* dm = DmPelgrum;
    if (dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty()) {
        // An order whose document was issued is never cancelled here: it stays pending for F4.
        const QString motivo = MotivoPedidoEmitido();
        if (!motivo.isEmpty()) {
            MessageDlg(motivo
                    + QStringLiteral("\r\nO pedido não será cancelado: ele continua pendente para ser finalizado com "
                                     "F4 (\"Reenviar NFCe / CFe - SAT pendentes\")."),
                mtWarning, { mbOK });
            return true;
        }
        // Answering No keeps both the order and the screen; the sale has to be closed in the
        // ordinary way.
        if (!PedeConfirmacao(QStringLiteral("O lançamento em aberto será cancelado. Prosseguir?"))) {
            MessageDlg(QStringLiteral("Proceda o fechamento do lançamento!"), mtWarning, { mbOK });
            return false;
        }
        // The order is not deleted: it stays stored with CANCELADO set to S.
        dm->CdsPedidos->Edit();
        dm->CdsPedidosCANCELADO->SetAsString(QStringLiteral("S"));
        GravaAlteracoes(dm->CdsPedidos);
    }
    return true;
}

void TFrmEmiCupom::FormClose()
{
    TDmPelgrum* dm = DmPelgrum;
    // First of all, since a late tick would work on the datasets closed below.
    TimerItens->stop();
    for (TClientDataSet* cds : { dm->CdsPedidos, dm->CdsPedidoItens, dm->CdsPedidoFP, dm->CdsFormaPag })
        cds->Close();
    if (DmProdutos)
        DmProdutos->CdsProdutos->Close();
    CdsListaProd->EmptyDataSet();
    // Cleared only while it still points to this label. If another window has put its own label
    // there, that one must stay.
    if (dm->PAFECF && dm->PAFECF->Painel == PnInforma)
        dm->PAFECF->Painel = nullptr;
}

// The one way out: accept and reject of a dialog lead here as well. It asks FormCloseQuery, tidies
// up with FormClose and only then lets the base class end the modal loop.
void TFrmEmiCupom::done(int r)
{
    // The messages shown while closing process events, so a second request could arrive in
    // between; it is ignored.
    if (FFechando)
        return;
    // Starts as false, so an exception in the query, such as a printer that does not answer,
    // leaves the window open.
    bool pode = false;
    RunGuarded([&] { pode = FormCloseQuery(); });
    if (!pode)
        return;
    FFechando = true;
    RunGuarded([this] { FormClose(); });
    TFrmPadrao::done(r);
    FFechando = false;
}

void TFrmEmiCupom::reject()
{
    // Esc: the question first; No leaves the sale as it is.
    if (ApplicationMessageBox(QStringLiteral("Deseja realmente sair da Tela de Venda ?"), QStringLiteral("Atenção"),
            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        == IDYES)
        done(QDialog::Rejected);
}

// True does not switch everything on: the DAV, table and fuel actions also need their setting, so
// a call after each operation cannot enable what the configuration excludes. Callers pair false
// with true through a local object whose destructor makes the second call.
void TFrmEmiCupom::HabilitaAcoes(bool pAtivo)
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    for (QAction* a : { ActIncluirCupom, ActIncluirItem, ActFechamentoCupom, ActCancelarCupom, ActCancelarItem,
             ActAcionarGaveta, ActImprimirDAV, ActTEFAdm, ActEncerrar, ActVendaTEF, ActLePesoBalanca, ActConsultaProd,
             ActFecharMesa, ActPrevenda, ActAbastecimento }) {
        bool ativo = pAtivo;
        if (a == ActImprimirDAV)
            ativo = ativo && paf->gDAVPV && !paf->gRestaurante;
        else if (a == ActFecharMesa)
            ativo = ativo && paf->gRestaurante;
        else if (a == ActAbastecimento)
            ativo = ativo && paf->gPosto;
        a->setEnabled(ativo);
    }
}

// Watches the controls of the screen and handles three things: a context menu request on any of
// them, Enter and focus in the code field, and a mouse release on a key label. Returning true
// stops the event; the rest goes to the base class.
bool TFrmEmiCupom::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu) {
        auto* pedido = static_cast<QContextMenuEvent*>(event);
        // A request from the keyboard has no useful pointer position, so the menu opens at the
        // lower left corner of the code field.
        AbreMenuTela(pedido->reason() == QContextMenuEvent::Keyboard
                ? EdtProduto->mapToGlobal(EdtProduto->rect().bottomLeft())
                : pedido->globalPos());
        return true;
    }
    if (watched == EdtProduto) {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            // Qt reports the main key as Return and the keypad one as Enter. Taking the key here
            // also keeps the dialog from acting on it. Scanners that end a code with Enter come
            // this way too.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                RunGuarded([this] { EdtProdutoExit(); });
                return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            // The event is not consumed: after this handler the field still gets it and shows its
            // cursor.
            RunGuarded([this] { EdtProdutoEnter(); });
            // Entered from another control, not this window coming back to the front: closing the
            // fuel screen must not open it again.
            const Qt::FocusReason razao = static_cast<QFocusEvent*>(event)->reason();
            if (razao != Qt::ActiveWindowFocusReason && razao != Qt::PopupFocusReason)
                emicupomposto::AbreAbastecimentoAutomatico(*this);
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // Controls without the property give a null pointer and fall through to the base class. A
        // label whose action is disabled still swallows the click, without running anything.
        if (auto* a = qobject_cast<QAction*>(watched->property("acao").value<QObject*>())) {
            if (a->isEnabled())
                a->trigger();
            return true;
        }
    }
    return TFrmPadrao::eventFilter(watched, event);
}

// ---- Opening a sale

bool TFrmEmiCupom::IdentificaCliente()
{
    // The answer is the window's own sOK, read after the modal run; the dialog result of exec is
    // not used.
    TFrmIdenticaCliente janela(this);
    janela.exec();
    return janela.sOK;
}

// Opens a sale. The checks come first, in the order lock, storage space, printer, customer, and
// only then does IncluirCupomExecute create the order. Nothing is returned: ActIncluirItemExecute
// finds out whether it worked by looking whether CdsPedidos is still empty.
void TFrmEmiCupom::ActIncluirCupomExecute()
{
    if (Bloqueado())
        return;
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    // Before the printer opens a coupon or the customer is asked for: nothing of it could be kept.
    if (const QString semEspaco = SemEspacoParaVenda(); !semEspaco.isEmpty()) {
        // Waiting codes are dropped. Left in the queue, each of them would try the opening again
        // at its turn and repeat the message.
        CdsListaProd->EmptyDataSet();
        MessageDlg(semEspaco, mtError, { mbOK });
        EdtProduto->setFocus();
        return;
    }
    if (gTipoDocFiscal == cDocECF) {
        bool ligada = false;
        ComMensagemAguarde(QStringLiteral("Aguarde... verificando situação da ECF!"),
            [&] { ligada = paf->VerificaImpressoraLigada(); });
        if (!ligada) {
            // A row still being added or edited is posted first, so that the queue is back in
            // browse state before it is emptied.
            if (CdsListaProd->State() != TDataSetState::dsBrowse)
                CdsListaProd->Post();
            CdsListaProd->EmptyDataSet();
            // Locks the screen: from here on the actions that call Bloqueado refuse to run.
            paf->sControleECFAtivo = 1;
            MessageDlg(QStringLiteral("ECF não esta em linha ou desligada. verifique!"), mtWarning, { mbOK });
            return;
        }
        // A DAV or a table skips this test, so an order that is already loaded is no obstacle for
        // it.
        if (!sDAV && !sMesa && (EstadoECF() == TFscECFEstado::estVenda || !dm->CdsPedidos->IsEmpty())) {
            MessageDlg(QStringLiteral("Já existe um documento fiscal em aberto. Verifique!"), mtWarning, { mbOK });
            return;
        }
    }
    // A DAV is opened without asking for the customer. Elsewhere, a window closed without sOK ends
    // the opening with no message and no lock.
    if (!sDAV && !IdentificaCliente())
        return;
    // Holds the keys back while the order is being created. The destructor below switches them on
    // again on every way out, exceptions included.
    HabilitaAcoes(false);
    struct TLibera {
        TFrmEmiCupom* f;
        ~TLibera() { f->HabilitaAcoes(true); }
    } libera { this };
    QString mensagem;
    bool aberto = false;
    // EAbort counts as an opening that failed and leads to the lock below. Any other exception
    // leaves this method, after libera has enabled the actions.
    try {
        aberto = dm->IncluirCupomExecute(mensagem, sDAV, false);
    } catch (const EAbort&) {
        aberto = false;
    }
    if (aberto) {
        // The two document numbers are set before the opening and written into the new order.
        // EdtProdutoEnter clears them when no sale is open, so they do not pass to a later one.
        if (!sNotaManual.isEmpty()) {
            dm->CdsPedidos->Edit();
            dm->CdsPedidosNUMERO_DOC->SetAsString(sNotaManual);
            dm->CdsPedidosNOTAMANUAL->SetAsString(QStringLiteral("S"));
            GravaAlteracoes(dm->CdsPedidos);
        }
        if (!sNotaEletronica.isEmpty()) {
            dm->CdsPedidos->Edit();
            dm->CdsPedidosNUMERO_DOC->SetAsString(sNotaEletronica);
            GravaAlteracoes(dm->CdsPedidos);
        }
        // Pads the number to six digits: 123 is shown as 000123.
        Panels[0]->setText(QStringLiteral("Ultimo Cupom: ") + ZerosEsquerda(QString::number(paf->gCOO), 6));
        Memo->clear();
        AtualizaTotaisTela(false);
        PnInforma->setText(QStringLiteral("Caixa Ocupado!"));
        PnProduto->clear();
        // A discount prepared in the previous sale must not reach the first item of this one.
        xValDesc = 0;
        xValAcres = 0;
        xAtivaDesconto = false;
        JaHouveErroFechamento = false;
    } else {
        paf->sControleECFAtivo = 1;
        CdsListaProd->EmptyDataSet();
        // The reason was lost before: the operator saw the lock and nothing else.
        if (!mensagem.isEmpty())
            MessageDlg(mensagem, mtError, { mbOK });
    }
}

// ---- Item entry

void TFrmEmiCupom::EnfileiraCodigo(const QString& pCodigo, bool pAutomatico)
{
    // Appended at the end while TimerItensTimer takes from the front, so items are registered in
    // the order in which they were typed.
    CdsListaProd->Append();
    CdsListaProd->FieldByName(QStringLiteral("codigo"))->SetAsString(pCodigo);
    CdsListaProd->FieldByName(QStringLiteral("automatico"))->SetAsBoolean(pAutomatico);
    CdsListaProd->Post();
}

// Runs each time the field gets the focus. With no open order it also puts the screen back to its
// free state, which is how the texts of the finished sale disappear.
void TFrmEmiCupom::EdtProdutoEnter()
{
    EdtProduto->clear();
    TDmPelgrum* dm = DmPelgrum;
    if (!dm->CdsPedidos->Active() || dm->CdsPedidos->IsEmpty()) {
        PnInforma->setText(QStringLiteral("Caixa Livre"));
        PnProduto->clear();
        LbTroco->clear();
        sNotaManual.clear();
        sNotaEletronica.clear();
    }
}

void TFrmEmiCupom::EdtProdutoExit()
{
    // While a sale is being closed, nothing typed may enter the queue.
    if (xFechamento)
        return;
    const QString texto = EdtProduto->text();
    if (!texto.isEmpty()) {
        EdtProduto->clear();
        // Locked and emptied while the code is stored, so that characters arriving from a fast
        // scanner do not mix with it. The catch unlocks the field again before passing the error
        // on.
        EdtProduto->setReadOnly(true);
        try {
            EnfileiraCodigo(texto, false);
        } catch (...) {
            EdtProduto->setReadOnly(false);
            throw;
        }
    }
    EdtProduto->setReadOnly(false);
    EdtProduto->clear();
    EdtProduto->setFocus();
}

// Takes one code per tick. The timer is stopped first because registering an item opens windows
// that process events; a tick in the middle would register a second item inside the first. religa
// starts it again on every way out.
void TFrmEmiCupom::TimerItensTimer()
{
    TimerItens->stop();
    struct TReliga {
        QTimer* t;
        ~TReliga() { t->start(); }
    } religa { TimerItens };
    if (CdsListaProd->IsEmpty())
        return;
    // ActIncluirItemExecute reads the current row, so the oldest code has to be selected before
    // the call.
    CdsListaProd->First();
    RunGuarded([this] { ActIncluirItemExecute(); });
    // The opening may have emptied the queue already.
    if (!CdsListaProd->IsEmpty()) {
        // Needed again: a code queued during the registration moves the cursor to its own row, and
        // without this the new code would be deleted instead of the one just handled. The row goes
        // whether the item was accepted or refused, so a bad code is not tried for ever.
        CdsListaProd->First();
        CdsListaProd->Delete();
    }
    if (PausaFilaMs > 0)
        SleepProcessingEvents(PausaFilaMs);
}

// Registers the code at the head of the queue: opens a sale if there is none, splits the text into
// quantity and product, checks the product, stores the item, prints it on a fiscal printer and
// updates the header. Refusals inside the try are thrown as ERecusaItem and shown at the end; the
// row itself is removed by TimerItensTimer.
void TFrmEmiCupom::ActIncluirItemExecute()
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    // Code and mark are copied before anything else, because the windows opened below process
    // events and the queue may change or be emptied meanwhile.
    const QString codigoFila
        = CdsListaProd->IsEmpty() ? QString() : CdsListaProd->FieldByName(QStringLiteral("codigo"))->AsString();
    const bool automatico
        = !CdsListaProd->IsEmpty() && CdsListaProd->FieldByName(QStringLiteral("automatico"))->AsBoolean();
    if (codigoFila.trimmed().isEmpty()) {
        MessageDlg(QStringLiteral("É necessário informar o código do produto!!!"), mtWarning, { mbOK });
        EdtProduto->setFocus();
        return;
    }
    if (dm->CdsPedidos->State() == TDataSetState::dsEdit || dm->CdsPedidos->State() == TDataSetState::dsInsert)
        GravaAlteracoes(dm->CdsPedidos);
    // A settled order left on the screen is no open sale: the item opens a new one. An open one,
    // just read, is not read again when the item is inserted.
    const auto conferido = qScopeGuard([dm] { dm->sPedidoAbertoConferido = 0; });
    // An order is on the screen: its state is read once here. When it is open, its id is left in
    // sPedidoAbertoConferido for the insertion, and the guard above resets that to 0 on every exit
    // so that the check never serves a later item.
    if (!dm->CdsPedidos->IsEmpty()) {
        const int id = dm->CdsPedidosID->AsInteger();
        if (!dm->MotivoPedidoEncerrado(id).isEmpty())
            LimpaTelaVenda();
        else
            dm->sPedidoAbertoConferido = id;
    }
    if (dm->CdsPedidos->IsEmpty()) {
        // The action is off while another operation is running, so no sale can be opened now and
        // the waiting codes are dropped.
        if (!ActIncluirCupom->isEnabled()) {
            MessageDlg(QStringLiteral("Erro ao abrir o cupom fiscal. Verifique!"), mtWarning, { mbOK });
            EdtProduto->setFocus();
            CdsListaProd->EmptyDataSet();
            return;
        }
        ActIncluirCupomExecute();
        // The opening was refused or given up. The operator has already had the messages, so the
        // item ends here.
        if (dm->CdsPedidos->IsEmpty())
            return;
    }
    // The items of such an order come from the authorisation; the field is tested after the
    // opening so that it is read from the order the item would enter.
    if (!dm->CdsPedidosNAUTORIZA_VIDALINK->AsString().isEmpty()) {
        MessageDlg(
            QStringLiteral("Não é permitido inserir itens em cupom de autorização VidaLink!!!"), mtWarning, { mbOK });
        EdtProduto->setFocus();
        return;
    }
    if (gTipoDocFiscal == cDocECF && EstadoECF() != TFscECFEstado::estVenda) {
        MessageDlg(
            QStringLiteral("Impressora não esta em modo de venda. Caso tenha cupom pendente proceda o cancelamento!"),
            mtInformation, { mbOK });
        return;
    }
    TDmProdutos* prod = DmProdutos;
    try {
        QString codigo = codigoFila.trimmed();
        QString quant = QStringLiteral("1");
        // A captured weight becomes the quantity of the next item and is cleared at once, so it
        // serves one item. A quantity typed with X replaces it further down.
        if (pPesoBalanca > 0) {
            quant = FormatFloat(QStringLiteral("0.000"), TruncaValor(3, pPesoBalanca).ToDouble());
            Panels[2]->clear();
            pPesoBalanca = 0;
        }
        bool etiqueta = false;
        QString codProduto;
        // Recognises a label that carries a price: 13 characters, no X, the configured first digit
        // and a product code of 4, 5 or 6 digits. Anything else is read as a plain code or as
        // quantity X code.
        const int nd = paf->gNumDigito;
        if ((nd == 4 || nd == 5 || nd == 6) && !paf->gDigito.isEmpty() && codigo.left(1) == paf->gDigito.left(1)
            && !codigo.contains(QLatin1Char('X'), Qt::CaseInsensitive) && codigo.size() == 13) {
            // With nd 5, the label 2012340015909 gives the digits 01234, padded with zeros to
            // 0000000001234, the form in which the product is looked up.
            codProduto = ZerosEsquerda(codigo.mid(1, nd), 13);
            etiqueta = true;
        } else {
            // The first X, in either case, separates quantity from code: 3X7891234567895 gives
            // quantity 3 and the code after it. Without an X the position is -1 and the quantity
            // stays 1, or the weight.
            const int p = codigo.toUpper().indexOf(QLatin1Char('X'));
            if (p == 0)
                throw ERecusaItem(QStringLiteral("Código informado de forma incorreta. Verifique!"));
            if (p > 0) {
                double q = 0;
                if (!TryStrToFloat(codigo.left(p), q))
                    throw ERecusaItem(QStringLiteral("Q quantidade informada para o produto é inválida!"));
                quant = FormatFloat(QStringLiteral("0.000"), TruncaValor(3, q).ToDouble());
            }
            codProduto = p > 0 ? codigo.mid(p + 1) : codigo;
        }
        // Read back from the formatted text, so the value tested is the one with three decimals:
        // 0.0004X before a code has become 0.000 and is refused as zero.
        const double quantidade = StrToFloat(quant);
        if (quantidade <= 0)
            throw ERecusaItem(QStringLiteral("A quantidade não pode ser zero ou negativa!"));
        // A quantity with nothing after it, such as 3X, ends here without a message.
        if (codProduto.isEmpty())
            return;
        // The product id left by ProdutoEscolhido, passed with the code to the search. It is
        // cleared before the search so that a refusal cannot leave it for the next code.
        const QString idBusca = aux2;
        aux2.clear();
        if (!prod->Dados_Produto3(codProduto, idBusca))
            throw ERecusaItem(QStringLiteral("Produto não cadastrado!"));
        const QString pasta = ProgramFolder() + QStringLiteral("/imagens/");
        if (QFile::exists(pasta + codProduto + QStringLiteral(".jpg")))
            ImgProduto->setPixmap(QPixmap(pasta + codProduto + QStringLiteral(".jpg")));
        else if (QFile::exists(pasta + QStringLiteral("fundovenda.jpg")))
            ImgProduto->setPixmap(QPixmap(pasta + QStringLiteral("fundovenda.jpg")));
        double qtd = quantidade;
        if (etiqueta) {
            // A label on a product without price would divide by zero.
            const double preco = prod->CdsProdutosPRECO_VENDA->AsFloat();
            if (preco <= 0)
                throw ERecusaItem(QStringLiteral("Produto sem preço de venda. Verifique!!!"));
            // Characters 7 to 11 hold the price in cents: 2012340015909 gives 01590, that is
            // 15.90. At a price of 31.80 the quantity is 15.90 / 31.80 = 0.500.
            const double valor = codigo.mid(7, 5).toInt() / 100.0;
            quant = FormatFloat(QStringLiteral("0.000"), valor / preco);
            // Parsed from the rounded text, so the stored quantity agrees with its three decimals.
            qtd = StrToFloat(quant);
        }
        // Fuel enters only through codes queued with the automatic mark; a typed or scanned code
        // is refused.
        if (prod->CdsProdutosCOMBUSTIVEL->AsString() == QStringLiteral("S") && !automatico)
            throw ERecusaItem(QStringLiteral("Não é permitido vender combustível desta forma!"));
        if (!dm->VerificaDadosProduto())
            throw ERecusaItem(QStringLiteral("Produto não pode ser vendido. verifique!"));
        // Applies to label quantities too: 0.500 of a product with FRACIONADO set to N is refused,
        // while 2.000 passes.
        if (qtd != std::floor(qtd) && prod->CdsProdutosFRACIONADO->AsString() == QStringLiteral("N"))
            throw ERecusaItem(QStringLiteral("Este produto não pode ser vendido com quantidade fracionada!"));
        // Asks for the discount or surcharge of this one item. The values are cleared after it, so
        // the window appears again only when the option is chosen again.
        if (xAtivaDesconto) {
            TFrmRegistraDescAcres janela(this);
            janela.exec();
            xValDesc = janela.xValDesc;
            xValAcres = janela.xValAcres;
            xPercentual = janela.xPercentual;
        }
        prod->Dados_NCM(prod->CdsProdutosCODIGO_NCM->AsString(), prod->CdsProdutosEXCECAO_NCM->AsInteger());
        // One item is one transaction: the item row and the header's totals stand or fall
        // together. With the fiscal printer the item is stored before the printer prints it, and
        // taken back when it refuses, as before.
        std::optional<TScopedTransaction> acao;
        // For the fiscal printer acao stays empty. The code below tests it to tell the two ways
        // apart: one commit at the end, or taking the row back by hand.
        if (gTipoDocFiscal != cDocECF)
            acao.emplace(*gConexao);
        if (!dm->InsereItemCupom(qtd, xValAcres, xValDesc, xPercentual)) {
            // Reset by hand because the object that does it for later exits is not built until the
            // insertion has succeeded.
            xValDesc = 0;
            xValAcres = 0;
            xAtivaDesconto = false;
            // A save that failed inside the action was shown already.
            if (acao && gConexao->RollbackOnly(acao->ID()))
                throw EAbort();
            throw ERecusaItem(QStringLiteral("Erro ao incluir item no banco de dados. Verifique!"));
        }
        // From here on the item exists. Until fim is destroyed no other action can start, and
        // every exit clears the discount and enables the actions again.
        HabilitaAcoes(false);
        struct TFim {
            TFrmEmiCupom* f;
            ~TFim()
            {
                f->xValDesc = 0;
                f->xValAcres = 0;
                f->xAtivaDesconto = false;
                f->HabilitaAcoes(true);
            }
        } fim { this };
        // The quantity stored, as the till charges it: a weight or a quantity asked for when the item
        // was inserted is not the one typed with the code.
        if (gTipoDocFiscal == cDocECF
            && !dm->RegistraItemECF(FormatFloat(QStringLiteral("0.000"), dm->CdsPedidoItensQUANTIDADE->AsFloat()))) {
            MessageDlg(QStringLiteral("Erro ao incluir item. Verifique!"), mtWarning, { mbOK });
            // The printer refused the item, so its row is deleted, the item counter goes back by
            // one and the list is read again. The next item then takes the same number, which
            // keeps the stored numbering in step with the coupon.
            dm->ApagaRegistroItem(dm->CdsPedidoItensID->AsInteger());
            dm->sNumItem -= 1;
            dm->Dados_PedidoItens(dm->CdsPedidosID->AsInteger());
            return;
        }
        // The three parts of the tax burden are outputs of the call, and each is added to the
        // running sum kept in the order header.
        double fed = 0, est = 0, mun = 0;
        CargaTributariaItem(fed, est, mun);
        dm->CdsPedidos->Edit();
        // On a fiscal printer only the federal part enters the overall figure. With fed 1.20, est
        // 0.90 and mun 0.10, it grows by 1.20 there and by 2.20 for the other documents.
        dm->CdsPedidosVALOR_CARGA_TRIB->SetAsFloat(
            dm->CdsPedidosVALOR_CARGA_TRIB->AsFloat() + (gTipoDocFiscal == cDocECF ? fed : fed + est + mun));
        dm->CdsPedidosVAL_CARGA_FED->SetAsFloat(dm->CdsPedidosVAL_CARGA_FED->AsFloat() + fed);
        dm->CdsPedidosVAL_CARGA_EST->SetAsFloat(dm->CdsPedidosVAL_CARGA_EST->AsFloat() + est);
        dm->CdsPedidosVAL_CARGA_MUN->SetAsFloat(dm->CdsPedidosVAL_CARGA_MUN->AsFloat() + mun);
        // Has a value only inside the transaction. When it is empty, AtualizaTotaisTela works the
        // total out by itself.
        std::optional<double> produtos;
        if (acao) {
            // The header's totals with the item, read inside the action (it sees its own item).
            produtos = dm->RetornaTotalCupom(dm->CdsPedidosID->AsInteger());
            dm->CdsPedidosVALOR->SetAsFloat(*produtos);
            // Products plus surcharge minus discount: 100.00 + 5.00 - 10.00 gives 95.00. Each part
            // is turned into Currency before adding, so the cents are summed as decimal values.
            dm->CdsPedidosVALOR_TOTAL->SetAsFloat((Currency(*produtos) + Currency(dm->CdsPedidosACRESCIMO->AsFloat())
                - Currency(dm->CdsPedidosDESCONTO->AsFloat()))
                                                      .ToDouble());
        }
        // The header is saved before the commit, so that item and totals become permanent in the
        // same step.
        GravaAlteracoes(dm->CdsPedidos);
        if (acao) {
            try {
                acao->Commit();
            } catch (const std::exception&) {
                // Nothing of the item was stored: the screen shows the order as it is stored.
                const int id = dm->CdsPedidosID->AsInteger();
                // The counter had already moved on for this item; it goes back so that the next
                // one does not leave a gap. The error is passed on to the outer catch, which skips
                // the drawing of the item.
                dm->sNumItem -= 1;
                dm->Dados_Pedido(id, 0);
                dm->Dados_PedidoItens(id);
                throw;
            }
        }
        // The screen is touched only after the item is stored, so the receipt view does not show
        // one that was rolled back.
        PnProduto->setText(dm->CdsPedidoItensDESCRICAO->AsString());
        ImprimeItemTela();
        // The total stored with the item, not read again from every item.
        AtualizaTotaisTela(false, produtos);
        paf->AtualizaINI(false);
    } catch (const ERecusaItem& e) {
        // Refusals are the one kind of exception whose text is shown here.
        MensagemProd(e.Message());
    } catch (const std::exception&) {
    }
    EdtProduto->setFocus();
}

// Feeds a product picked from a list through the same path as a typed code. An id of 0, meaning
// that nothing was picked, and a locked screen are ignored.
void TFrmEmiCupom::ProdutoEscolhido(int pIDProduto)
{
    if (pIDProduto <= 0 || DmPelgrum->PAFECF->sControleECFAtivo > 0)
        return;
    if (!DmProdutos->Dados_Produto(pIDProduto))
        return;
    // Kept for the search, which runs later from the queue: the id goes with the EAN to point to
    // the product that was picked.
    aux2 = QString::number(pIDProduto);
    // Text still in the field stays in front: with 3X there, the result is 3X and the EAN, which
    // is read as three units.
    EdtProduto->setText(EdtProduto->text() + DmProdutos->CdsProdutosEAN13->AsString());
    EdtProdutoExit();
}

void TFrmEmiCupom::ActConsultaProdExecute()
{
    DmPelgrum->FechamentoMesa = false;
    TFrmProdutos lista(this);
    lista.sApenasConsulta = true;
    // Fuel may be picked from the list only where the station setting is on.
    lista.sPermitirCombustivel = DmPelgrum->PAFECF->gPosto;
    // Stays 0 when the list is closed without a choice, and ProdutoEscolhido then does nothing.
    lista.sIDProd = 0;
    lista.exec();
    ProdutoEscolhido(lista.sIDProd);
}

void TFrmEmiCupom::ActAcionarGavetaExecute()
{
    if (Bloqueado())
        return;
    DmPelgrum->PAFECF->AbreGavetaDinheiro();
}

// Goes straight to done and so skips the question asked by Esc; the checks of FormCloseQuery still
// apply.
void TFrmEmiCupom::ActEncerrarExecute()
{
    done(QDialog::Rejected);
}

void TFrmEmiCupom::ActLePesoBalancaExecute()
{
    if (Bloqueado())
        return;
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    // An earlier weight is dropped before the new reading, so any failure below leaves none that
    // the next item could take by mistake.
    pPesoBalanca = 0;
    if (paf->gModeloBal <= 0) {
        MessageDlg(QStringLiteral("Não há balança configurada no sistema. Verifique1"), mtWarning, { mbOK });
        return;
    }
    if (!paf->AtivarBalancaCaixa()) {
        MessageDlg(QStringLiteral("Erro ao inicializar a balança. Verifique a configuração!!!"), mtError, { mbOK });
        return;
    }
    pPesoBalanca = paf->CapturarPesoBalanca();
    // Zero and negative readings both count as failures, and the weight is put back to exactly 0,
    // the value that means no weight.
    if (pPesoBalanca <= 0) {
        MessageDlg(QStringLiteral("Erro ao capturar peso da balança. Verifique!"), mtError, { mbOK });
        pPesoBalanca = 0;
    } else
        Panels[2]->setText(QStringLiteral("O peso capturado da balança é: ")
            + FormatFloat(QStringLiteral("0.000"), TruncaValor(3, pPesoBalanca).ToDouble()));
    // Reached after a good and a bad reading alike, so a scale that was activated has its reading
    // ended in both cases.
    paf->FinalizaLeitura();
}

void TFrmEmiCupom::ActMenuFiscalExecute()
{
    VerificaMenuFiscalDialogo(true);
}

void TFrmEmiCupom::ActPrevendaExecute() { }

void TFrmEmiCupom::ConsultarPreco1Click()
{
    TFrmPrecoProduto* janela = nullptr;
    AbreFormModal(janela);
}

// Sets only the flag. The window for the values opens when the next item is registered, and the
// flag falls once that item is through.
void TFrmEmiCupom::AtivarDesconto1Click()
{
    if (DmPelgrum->CdsPedidos->Active() && !DmPelgrum->CdsPedidos->IsEmpty())
        xAtivaDesconto = true;
    else
        MessageDlg(QStringLiteral("É necessário abrir o cupom para ativar o desconto no item!"), mtWarning, { mbOK });
}

void TFrmEmiCupom::RecargaPrePago1Click()
{
    if (DmPelgrum->PAFECF->sTipoTef != 1)
        return;
    TFrmRecargaPre* janela = nullptr;
    AbreFormModal(janela);
    // The TEF texts come back here: the window gave the label back as it closed.
    EdtProduto->setFocus();
}

// Uses the ordinary closing for the order list: both globals must be set before the call, since
// the closing takes no argument.
void TFrmEmiCupom::ListaPedidos1Click()
{
    gListaPedidos = true;
    gTipoDocFiscal = cDocListaPedidos;
    ActFechamentoCupomExecute();
}

// ---- Receipt view and totals

QString TFrmEmiCupom::RetornaLetraTributo(int pTributacao, double pAliquota)
{
    // Text for the tax column of the receipt. Codes 2 and 4 print the rate padded to five
    // characters, so 7 per cent gets a leading zero and lines up with 18. An unknown code gives an
    // empty text.
    switch (pTributacao) {
    case 2:
    case 4:
        return QStringLiteral("T ") + ZerosEsquerda(FormatFloat(QStringLiteral("0.00"), pAliquota), 5);
    case 1:
        return QStringLiteral("F 0,00");
    case 3:
        return QStringLiteral("N 0,00");
    case 0:
        return QStringLiteral("I 0,00");
    default:
        return QString();
    }
}

// Writes the current item to the receipt view: one line with number, code and description, one
// with quantity, unit, price, total and tax, and one more for a discount or a surcharge above
// zero. It reads the current rows of the item and product datasets, so both must be in place
// before the call.
void TFrmEmiCupom::ImprimeItemTela()
{
    TDmPelgrum* dm = DmPelgrum;
    const QString item = ZerosEsquerda(dm->CdsPedidoItensNUM_ITEM->AsString(), 3);
    const double q = dm->CdsPedidoItensQUANTIDADE->AsFloat();
    const double v = dm->CdsPedidoItensVALOR->AsFloat();
    const double d = dm->CdsPedidoItensDESCONTO->AsFloat();
    const double a = dm->CdsPedidoItensACRESCIMO->AsFloat();
    // The same function and decimals as in AtualizaTotaisTela, so the receipt line and the item
    // total label show the same amount.
    const double total = ValorCobradoItem(q, v, d, a, DecimaisTela()).ToDouble();
    // Stays empty when no product is loaded. A product without a tax code is passed as -1, which
    // also gives an empty text.
    QString letra;
    if (DmProdutos && DmProdutos->CdsProdutos->Active() && !DmProdutos->CdsProdutos->IsEmpty())
        letra = RetornaLetraTributo(
            DmProdutos->CdsProdutosTRIBUTACAO->IsNull() ? -1 : DmProdutos->CdsProdutosTRIBUTACAO->AsInteger(),
            DmProdutos->CdsProdutosALIQUOTA_ICMS->AsFloat());
    const QString unidade = DmProdutos ? DmProdutos->CdsProdutosUNIDADE->AsString() : QString();
    // The number has three digits, so item 7 is 007, and the description is cut to 29 characters
    // to keep the line short.
    Memo->appendPlainText(item + QStringLiteral("  ") + dm->CdsPedidoItensEAN13->AsString() + QStringLiteral("  ")
        + dm->CdsPedidoItensDESCRICAO->AsString().left(29));
    Memo->appendPlainText(FormatFloat(QStringLiteral("0.000"), q) + QStringLiteral("  ") + unidade
        + QStringLiteral("  ") + FormatFloat(FormatoDec(), v) + QStringLiteral("  ") + FormatFloat(FormatoDec(), total)
        + QStringLiteral("   ") + letra);
    if (d > 0)
        Memo->appendPlainText(QStringLiteral("Desconto no item ") + item + QStringLiteral("         -")
            + FormatFloat(QStringLiteral("0.00"), d));
    if (a > 0)
        Memo->appendPlainText(QStringLiteral("Acrescimo no item ") + item + QStringLiteral("         +")
            + FormatFloat(QStringLiteral("0.00"), a));
}

// Shows price, quantity and total of the current item and the total of the order. A caller that
// already knows the order total passes it in pTotalCupom; without it, RetornaTotalCupom is asked.
void TFrmEmiCupom::AtualizaTotaisTela(bool pZerar, std::optional<double> pTotalCupom)
{
    TDmPelgrum* dm = DmPelgrum;
    const QString fmt = FormatoDec();
    // Also covers an item dataset that is not open, whose fields are then not read.
    if (pZerar || !dm->CdsPedidoItens->Active()) {
        EdtPreco->setText(FormatFloat(fmt, 0));
        EdtQuant->setText(FormatFloat(QStringLiteral("0.000"), 0));
        EdtTotalItem->setText(FormatFloat(fmt, 0));
        EdtTotalCupom->setText(FormatFloat(fmt, 0));
        return;
    }
    const double q = dm->CdsPedidoItensQUANTIDADE->AsFloat();
    const double v = dm->CdsPedidoItensVALOR->AsFloat();
    EdtPreco->setText(FormatFloat(fmt, v));
    EdtQuant->setText(FormatFloat(QStringLiteral("0.000"), q));
    EdtTotalItem->setText(FormatFloat(fmt,
        ValorCobradoItem(
            q, v, dm->CdsPedidoItensDESCONTO->AsFloat(), dm->CdsPedidoItensACRESCIMO->AsFloat(), DecimaisTela())
            .ToDouble()));
    // With no order loaded the id is 0, so the total is asked for no order instead of reading a
    // field of an empty dataset.
    const int id = dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty() ? dm->CdsPedidosID->AsInteger() : 0;
    EdtTotalCupom->setText(FormatFloat(fmt, pTotalCupom ? *pTotalCupom : dm->RetornaTotalCupom(id)));
}

// Puts a stored order back on the screen by replaying its items in the order of the dataset, as if
// they had been entered again. An order that cannot be loaded leaves the screen as it was.
void TFrmEmiCupom::CarregaPedidoTela(int pID)
{
    TDmPelgrum* dm = DmPelgrum;
    if (!dm->Dados_Pedido(pID, 0))
        return;
    dm->Dados_PedidoItens(pID);
    for (dm->CdsPedidoItens->First(); !dm->CdsPedidoItens->Eof(); dm->CdsPedidoItens->Next()) {
        // Ends with the number of the last item, from which the numbering goes on when the sale
        // continues.
        dm->sNumItem = dm->CdsPedidoItensNUM_ITEM->AsInteger();
        // The receipt line takes unit and tax from the product dataset, so the product of each
        // item is loaded before it is drawn.
        if (DmProdutos)
            DmProdutos->Dados_Produto(dm->CdsPedidoItensEAN13->AsString());
        PnProduto->setText(dm->CdsPedidoItensDESCRICAO->AsString());
        ImprimeItemTela();
        AtualizaTotaisTela(false);
        dm->PAFECF->AtualizaINI(false);
        // A cancelled item is still drawn first and then followed by its cancellation line, so the
        // view tells the same story as a receipt on paper.
        if (dm->CdsPedidoItensCANCELADO->AsString() == QStringLiteral("S")) {
            const QString item = ZerosEsquerda(dm->CdsPedidoItensNUM_ITEM->AsString(), 3);
            // Only a fiscal printer holds items to cancel.
            if (gTipoDocFiscal == cDocECF)
                dm->PAFECF->CancelarItemCupom(item);
            Memo->appendPlainText(QStringLiteral("Item cancelado: ") + item);
        }
    }
}
