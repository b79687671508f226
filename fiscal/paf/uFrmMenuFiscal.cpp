/*
 * Builds the fiscal menu window and carries out its buttons: readings on the fiscal printer, files
 * taken from the printer's memory and files drawn from the database. The constructor lays out the
 * controls and routes the buttons through RunGuarded, so a guard can end a click with Abort. Each
 * showing runs FormShow, which reloads the company and printer data, resets the range and decides
 * which buttons are on. The handlers read the shared range fields and leave the path of a new file
 * in NomeArquivo; typically the parts of the name are checked, an older file is deleted, the data
 * is written and the signature comes last.
 */
#include "fiscal/paf/uFrmMenuFiscal.h"

#include "catalog/uDmProdutos.h"
#include "catalog/uFrmSelListaEstoque.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "core/ufrmmensagem.h"
#include "fiscal/paf/uDmPelgrum_BlocoX.h"
#include "fiscal/paf/uDmSPED.h"
#include "fiscal/paf/uGeraEFD.h"
#include "fiscal/paf/uRotinas_EFD.h"
#include "platform/comp/FscAAC.h"
#include "platform/comp/FscEAD.h"
#include "platform/comp/FscSPEDFiscal.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QVBoxLayout>

namespace menufiscal {
namespace {

// Fetched through DmPelgrum at each call and not stored in the form, so DmPelgrum has to exist
// before the window is shown.
TFuncoesPAF* Paf()
{
    return DmPelgrum->PAFECF;
}
TFscECF* Ecf()
{
    return DmFsc->FscECF1;
}

// The click ends here, silently, unless the printer is idle (or, where allowed, blocked).
void ImpressoraLivre(bool AceitaBloqueada = false)
{
    // The state is asked once and kept, so both tests below judge the same answer from the
    // printer.
    const TFscECFEstado e = Ecf()->Estado();
    if (e == TFscECFEstado::estLivre || (AceitaBloqueada && e == TFscECFEstado::estBloqueada))
        return;
    MessageDlg(QStringLiteral("Existe um cupom aberto na ECF. Verifique!"), mtWarning, { mbOK });
    // Abort raises, so there is no result for a caller to test: the lines after a call to this
    // guard run only when the printer's state allowed them.
    Abort();
}

// Guard for the reports that work by date. With ChData unticked the date fields are hidden and the
// range is one of numbers, so the click ends before dates the user cannot see are used.
void ApenasPorData(const QCheckBox* ChData)
{
    if (ChData->isChecked())
        return;
    MessageDlg(QStringLiteral("Apenas por intervado de data!"), mtWarning, { mbOK });
    Abort();
}

// The wait window for the length of one click.
class TAguarde {
public:
    // The window opens with the object and closes in its destructor, so an early return or an
    // exception inside the scope still takes it down.
    explicit TAguarde(const QString& Texto) { TFrmMensagem::CriaMensAguarde(Texto); }
    ~TAguarde() { TFrmMensagem::FechaMensAguarde(); }
    // A copy would close the window a second time when it died.
    TAguarde(const TAguarde&) = delete;
    TAguarde& operator=(const TAguarde&) = delete;
};

// Signs the finished file on disk. It has to be the last step on a file: anything written
// afterwards would not be covered by the signature.
void Assina(const QString& Arquivo)
{
    DmFsc->FscEAD1->AssinarArquivoComEAD(Arquivo);
}

// Formats the present moment with Delphi-style codes, where mm is the month and nn the minutes:
// hhnnss at 14:05:09 gives 140509.
QString Agora(const QString& Formato)
{
    return FormatDateTime(Formato, Now());
}

// The titles are UTF-8 literals with accented letters, hence fromUtf8; the object name is passed
// apart from the title, so a title can change without changing the name.
QPushButton* Botao(QWidget* dono, const char* nome, const char* titulo)
{
    auto* b = new QPushButton(QString::fromUtf8(titulo), dono);
    b->setObjectName(QString::fromUtf8(nome));
    b->setMinimumHeight(32);
    return b;
}

// Builds a titled box of radio buttons and hands its group back through grupo. The ids are the
// positions in itens and the handlers rely on them: checkedId() == 1 means LMF Simplificada in one
// group and Estoque Parcial in the other, so reordering the texts changes what is run.
QGroupBox* Radio(
    QWidget* dono, const char* nome, const char* titulo, QButtonGroup*& grupo, std::initializer_list<const char*> itens)
{
    auto* caixa = new QGroupBox(QString::fromUtf8(titulo), dono);
    caixa->setObjectName(QString::fromUtf8(nome));
    auto* lay = new QVBoxLayout(caixa);
    // The group draws nothing; it makes the buttons exclusive and carries their ids. As a child of
    // the box it is destroyed with it.
    grupo = new QButtonGroup(caixa);
    int i = 0;
    for (const char* item : itens) {
        auto* r = new QRadioButton(QString::fromUtf8(item), caixa);
        r->setObjectName(QStringLiteral("%1_%2").arg(QString::fromUtf8(nome)).arg(i));
        grupo->addButton(r, i);
        lay->addWidget(r);
        // The first item starts checked, so checkedId() gives 0 and not -1 before the user touches
        // the group.
        r->setChecked(i == 0);
        ++i;
    }
    return caixa;
}

} // namespace
} // namespace menufiscal

// Sorts the N3 lines of a digest list into the main executable and the other files. Only the first
// name equal to Principal, case ignored, becomes PrincipalExe; a later match joins the others.
// AchouPrincipal must come in false and stays false when nothing matches. Id is added to, never
// cleared.
void LeLinhasN3ArqMD5(
    const QByteArray& Conteudo, const QString& Principal, TFscECFIdentificacaoPAF& Id, bool& AchouPrincipal)
{
    const QString principal = Principal.trimmed();
    for (QByteArray linha : Conteudo.split('\n')) {
        if (linha.endsWith('\r'))
            linha.chop(1);
        if (!linha.startsWith("N3"))
            continue;
        // Positions 3 to 52 the name, 53 to 84 the digest; mid() stops at the line's end.
        const QString nome = QString::fromLatin1(linha.mid(2, 50)).trimmed();
        // Offset 52 is the 2 characters of the record type plus the 50 of the name. A line that
        // ends before it gives an empty digest, and the file is still recorded by its name.
        const QString md5 = QString::fromLatin1(linha.mid(52, 32)).trimmed();
        if (!AchouPrincipal && nome.compare(principal, Qt::CaseInsensitive) == 0) {
            Id.Paf.PrincipalExe = { nome, md5 };
            AchouPrincipal = true;
        } else {
            Id.OutrosArquivos.append({ nome, md5 });
        }
    }
}

// Builds what stays the same for the life of the window; whatever depends on the company, the
// printer or the date is left to FormShow, since it can change between two showings.
TFrmMenuFiscal::TFrmMenuFiscal(QWidget* parent)
    : TFrmPadrao(parent)
    , CdsInventario(std::make_unique<TClientDataSet>())
    , CdsUFST(std::make_unique<TClientDataSet>())
{
    using namespace menufiscal;
    setObjectName(QStringLiteral("FrmMenuFiscal"));
    setWindowTitle(QStringLiteral("Menu Fiscal"));

    GrpFaixa = new QGroupBox(QStringLiteral(" Faixa de Dados "), this);
    GrpFaixa->setObjectName(QStringLiteral("GrpFaixa"));
    EdInicio = new QLineEdit(GrpFaixa);
    EdInicio->setObjectName(QStringLiteral("EdInicio"));
    EdFim = new QLineEdit(GrpFaixa);
    EdFim->setObjectName(QStringLiteral("EdFim"));
    // Reduction and COO numbers: digits only, so a typed letter never reaches the printer.
    for (QLineEdit* e : { EdInicio, EdFim })
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    Datai = new QDateEdit(GrpFaixa);
    Datai->setObjectName(QStringLiteral("Datai"));
    Dataf = new QDateEdit(GrpFaixa);
    Dataf->setObjectName(QStringLiteral("Dataf"));
    for (QDateEdit* d : { Datai, Dataf }) {
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setCalendarPopup(true);
    }
    ChData = new QCheckBox(QStringLiteral("Intervalo de data"), GrpFaixa);
    ChData->setObjectName(QStringLiteral("ChData"));
    // This first tick does not arrange the fields; FormShow calls ChDataClick for that.
    ChData->setChecked(true);
    ChCOO = new QCheckBox(QStringLiteral("Faixa de COO"), GrpFaixa);
    ChCOO->setObjectName(QStringLiteral("ChCOO"));
    auto* faixa = new QGridLayout(GrpFaixa);
    faixa->addWidget(EdInicio, 0, 0);
    faixa->addWidget(EdFim, 0, 1);
    faixa->addWidget(Datai, 1, 0);
    faixa->addWidget(Dataf, 1, 1);
    faixa->addWidget(ChData, 2, 0);
    faixa->addWidget(ChCOO, 2, 1);

    RdLMF = Radio(this, "RdLMF", " Leitura da Memoria Fiscal  ", GrupoLMF, { "LMF Completa", "LMF Simplificada" });
    RdEstoque
        = Radio(this, "RdEstoque", " Registros do PAF-ECF ", GrupoEstoque, { "Estoque Total", "Estoque Parcial" });

    CbxMes = new QComboBox(this);
    CbxMes->setObjectName(QStringLiteral("CbxMes"));
    // The order matters: an index is the month number less one. CarregaMesAno selects by month() -
    // 1 and BtnVendasIdentClick sends currentIndex() + 1.
    CbxMes->addItems({ QStringLiteral("JANEIRO"), QStringLiteral("FEVEREIRO"), QStringLiteral("MARÇO"),
        QStringLiteral("ABRIL"), QStringLiteral("MAIO"), QStringLiteral("JUNHO"), QStringLiteral("JULHO"),
        QStringLiteral("AGOSTO"), QStringLiteral("SETEMBRO"), QStringLiteral("OUTUBRO"), QStringLiteral("NOVEMBRO"),
        QStringLiteral("DEZEMBRO") });
    CbxAno = new QComboBox(this);
    CbxAno->setObjectName(QStringLiteral("CbxAno"));
    EdtCNPJCPF = new QLineEdit(this);
    EdtCNPJCPF->setObjectName(QStringLiteral("EdtCNPJCPF"));
    auto* ident = new QHBoxLayout;
    ident->addWidget(CbxMes);
    ident->addWidget(CbxAno);
    ident->addWidget(new QLabel(QStringLiteral("CPF/CNPJ"), this));
    ident->addWidget(EdtCNPJCPF);

    BtnLeituraX = Botao(this, "BtnLeituraX", "LX");
    BtnLMF = Botao(this, "BtnLMF", "LMF");
    BtnArqMF = Botao(this, "BtnArqMF", "Arq. MF");
    BtnArquivo = Botao(this, "BtnArquivo", "Arq. MFD");
    BtnArq1704 = Botao(this, "BtnArq1704", "Arq. AC 17/04");
    BtnIdentifica = Botao(this, "BtnIdentifica", "Identificação do PAF-ECF");
    BtnVendas = Botao(this, "BtnVendas", "Vendas do Período");
    BtnTabIndTec = Botao(this, "BtnTabIndTec", "Tab. Índice Técnico Produção");
    BtnParamentros = Botao(this, "BtnParamentros", "Parâmetros de Configuração");
    BtnMovimento = Botao(this, "BtnMovimento", "Registros do PAF-ECF");
    BtnTransfMesa = Botao(this, "BtnTransfMesa", "Transferência de Mesas");
    BtnEncerrantes = Botao(this, "BtnEncerrantes", "Relatório de Encerrantes");
    BtnAbastecPend = Botao(this, "BtnAbastecPend", "Abastecimentos Pendentes");
    BtnEspelho = Botao(this, "BtnEspelho", "Espelho MFD");
    BtnFiscoRedZ = Botao(this, "BtnFiscoRedZ", "Envio ao FISCO-REDUÇÃO Z");
    BtnFiscoEst = Botao(this, "BtnFiscoEst", "Envio ao FISCO-ESTOQUE");
    BtnVendasIdent = Botao(this, "BtnVendasIdent", "Vendas Identificadas pelo CPF/CNPJ");
    BtnEncerrar = Botao(this, "BtnEncerrar", "Encerrar");

    // Ties one button to one handler. Exceptions must not escape into Qt's event loop, so the
    // handler runs inside RunGuarded; a button added later needs the same wiring, or its Abort
    // would have nothing here to stop it.
    auto liga = [this](QPushButton* b, void (TFrmMenuFiscal::*h)()) {
        connect(b, &QPushButton::clicked, this, [this, h] { RunGuarded([this, h] { (this->*h)(); }); });
    };
    liga(BtnLeituraX, &TFrmMenuFiscal::BtnLeituraXClick);
    liga(BtnLMF, &TFrmMenuFiscal::BtnLMFClick);
    liga(BtnArqMF, &TFrmMenuFiscal::BtnArqMFClick);
    liga(BtnArquivo, &TFrmMenuFiscal::BtnArquivoClick);
    liga(BtnArq1704, &TFrmMenuFiscal::BtnArq1704Click);
    liga(BtnIdentifica, &TFrmMenuFiscal::BtnIdentificaClick);
    liga(BtnVendas, &TFrmMenuFiscal::BtnVendasClick);
    liga(BtnTabIndTec, &TFrmMenuFiscal::BtnTabIndTecClick);
    liga(BtnParamentros, &TFrmMenuFiscal::BtnParamentrosClick);
    liga(BtnMovimento, &TFrmMenuFiscal::BtnMovimentoClick);
    liga(BtnTransfMesa, &TFrmMenuFiscal::BtnTransfMesaClick);
    liga(BtnEncerrantes, &TFrmMenuFiscal::BtnEncerrantesClick);
    liga(BtnAbastecPend, &TFrmMenuFiscal::BtnAbastecPendClick);
    liga(BtnEspelho, &TFrmMenuFiscal::BtnEspelhoClick);
    liga(BtnFiscoRedZ, &TFrmMenuFiscal::BtnFiscoRedZClick);
    liga(BtnFiscoEst, &TFrmMenuFiscal::BtnFiscoEstClick);
    liga(BtnVendasIdent, &TFrmMenuFiscal::BtnVendasIdentClick);
    liga(BtnEncerrar, &TFrmMenuFiscal::BtnEncerrarClick);
    // clicked comes from the user's action and not from setChecked, so ChDataClick can untick
    // ChCOO without setting off ChCOOClick.
    connect(ChData, &QCheckBox::clicked, this, [this] { ChDataClick(); });
    connect(ChCOO, &QCheckBox::clicked, this, [this] { ChCOOClick(); });

    // Each column stacks its own buttons: one the business hides (tables, fuel) leaves no hole,
    // the buttons below it close up.
    auto* botoes = new QHBoxLayout;
    // These two lists fix the place of the buttons and, further down, the keyboard order, so a new
    // button has to join one of them.
    const QList<QPushButton*> esquerda { BtnLeituraX, BtnLMF, BtnArqMF, BtnArquivo, BtnArq1704, BtnIdentifica,
        BtnVendas, BtnTabIndTec, BtnParamentros };
    const QList<QPushButton*> direita { BtnMovimento, BtnTransfMesa, BtnEncerrantes, BtnAbastecPend, BtnEspelho,
        BtnFiscoRedZ, BtnFiscoEst, BtnVendasIdent, BtnEncerrar };
    for (const QList<QPushButton*>* lista : { &esquerda, &direita }) {
        auto* coluna = new QVBoxLayout;
        for (QPushButton* b : *lista)
            coluna->addWidget(b);
        // The stretch takes the spare height, so the buttons stay together at the top when some
        // are hidden.
        coluna->addStretch();
        botoes->addLayout(coluna, 1);
    }

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar2 = new QProgressBar(this);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar1->hide();
    ProgressBar2->hide();
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    PainelStatus = new QLabel(StatusBar1);
    PainelStatus->setMinimumWidth(500);
    StatusBar1->addWidget(PainelStatus);

    auto* lateral = new QVBoxLayout;
    lateral->addWidget(GrpFaixa);
    lateral->addWidget(RdLMF);
    lateral->addWidget(RdEstoque);
    lateral->addStretch();
    auto* meio = new QHBoxLayout;
    meio->addLayout(botoes, 2);
    meio->addLayout(lateral, 1);
    auto* raiz = new QVBoxLayout(this);
    raiz->addLayout(meio);
    raiz->addLayout(ident);
    raiz->addWidget(ProgressBar1);
    raiz->addWidget(ProgressBar2);
    raiz->addWidget(StatusBar1);

    // The keyboard goes down the buttons as they stand, left column then right, then the fields;
    // the kind of range comes before the range, whose fields change with it.
    QList<QWidget*> ordem;
    for (QPushButton* b : esquerda + direita)
        ordem << b;
    ordem << ChData << ChCOO << EdInicio << EdFim << Datai << Dataf;
    for (QButtonGroup* g : { GrupoLMF, GrupoEstoque })
        for (QAbstractButton* r : g->buttons())
            ordem << r;
    ordem << CbxMes << CbxAno << EdtCNPJCPF;
    // setTabOrder works on pairs, so the list is chained: A, B, C gives (A, B) and then (B, C).
    // The calls must run from first to last, as each puts its second widget right after its first.
    for (int i = 1; i < ordem.size(); ++i)
        QWidget::setTabOrder(ordem[i - 1], ordem[i]);
    // Enter in a field moves on to the next field: it never lands on a report's button, so a
    // second Enter never prints what the cashier did not ask for.
    TEnterAsTab::Install(this, true);

    // Both datasets are prepared once by the EFD class and then reused: GeraArquivoVendasPeriodo
    // lends the same two objects to GeraArquivoEFD at each run.
    TSPED_EFD::CriaCdsInventario(*CdsInventario);
    TSPED_EFD::CriaCdsUFST(*CdsUFST);
}

// Defined here, where TClientDataSet is a complete type, as the unique_ptr members need it to
// destroy their objects.
TFrmMenuFiscal::~TFrmMenuFiscal() = default;

// Qt sends this event at each showing, a return from minimised included, so FormShow has to bear
// being repeated. RunGuarded keeps a database or printer error out of Qt's event dispatch.
void TFrmMenuFiscal::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    RunGuarded([this] { FormShow(); });
}

// Puts the window in its opening state. The order counts at the end: the buttons are switched on,
// then those the terminal cannot use are switched off, and only then is the focus given, because
// it looks for a button still enabled.
void TFrmMenuFiscal::FormShow()
{
    using namespace menufiscal;
    TFuncoesPAF* paf = Paf();
    DmPelgrum->Dados_Empresa(gIDEmpresa);
    DmPelgrum->RetornaDadosImpressora(paf->gCaixa);
    BtnTransfMesa->setVisible(paf->gRestaurante);
    BtnEncerrantes->setVisible(paf->gPosto);
    BtnAbastecPend->setVisible(paf->gPosto);
    PainelStatus->setText(QStringLiteral("Pasta de gravação de arquivos: ") + paf->gPathArqMenu);
    // Every file button writes there: a fresh install has no such folder yet.
    if (!paf->gPathArqMenu.trimmed().isEmpty())
        QDir().mkpath(paf->gPathArqMenu);
    // A provisional bare name; the handlers that create a file replace it with a full path.
    NomeArquivo = GeraNomeArquivo(true);
    CarregaMesAno();
    const QDate hoje = DataAtual().ToQDateTime().date();
    Datai->setDate(hoje);
    Dataf->setDate(hoje);
    // Called by hand, since setting fields from code emits no click. ChData keeps the user's last
    // choice between showings, and this brings the visible fields, the title and ChCOO into line
    // with it.
    ChDataClick();

    const QList<QPushButton*> todos { BtnLeituraX, BtnLMF, BtnArqMF, BtnArquivo, BtnArq1704, BtnIdentifica, BtnVendas,
        BtnTabIndTec, BtnParamentros, BtnMovimento, BtnTransfMesa, BtnEncerrantes, BtnAbastecPend };
    for (QPushButton* b : todos)
        b->setEnabled(true);
    // Chosen by sControleECFAtivo: 1 splits in two by the kind of document the terminal issues, 2
    // has a shorter list, and with another value, 0 included, the list stays empty and nothing is
    // switched off.
    QList<QPushButton*> desligados;
    // Must be tested before the plain 1 below, which would otherwise take this case too and leave
    // the memory file buttons on. With 1 on an ECF terminal only LX and LMF go off among the first
    // five; with 2 those two stay on as well.
    if (paf->sControleECFAtivo == 1 && gTipoDocFiscal != cDocECF)
        // A terminal that issues its documents without a fiscal printer has none to answer: what
        // the printer prints or hands over is off, what the database gives stays.
        desligados = { BtnLeituraX, BtnLMF, BtnArqMF, BtnArquivo, BtnArq1704, BtnEspelho, BtnIdentifica, BtnParamentros,
            BtnTransfMesa, BtnEncerrantes, BtnAbastecPend };
    else if (paf->sControleECFAtivo == 1)
        desligados
            = { BtnLeituraX, BtnLMF, BtnIdentifica, BtnParamentros, BtnTransfMesa, BtnEncerrantes, BtnAbastecPend };
    else if (paf->sControleECFAtivo == 2)
        desligados = { BtnIdentifica, BtnParamentros, BtnTransfMesa, BtnEncerrantes, BtnAbastecPend };
    for (QPushButton* b : desligados)
        b->setEnabled(false);
    // A menu: it opens on its first button the printer's state leaves on.
    for (QPushButton* b : { BtnLeituraX, BtnLMF, BtnArqMF, BtnArquivo, BtnArq1704, BtnIdentifica, BtnVendas })
        if (b->isEnabled()) {
            // The search always ends on a button: BtnVendas, the last candidate, is in none of the
            // lists switched off above.
            b->setFocus();
            break;
        }
}

// Runs at each showing, so the years are cleared before they are added, or the list would grow by
// 201 entries each time.
void TFrmMenuFiscal::CarregaMesAno()
{
    CbxAno->clear();
    for (int ano = 2000; ano <= 2200; ++ano)
        CbxAno->addItem(QString::number(ano));
    const QDate hoje = DataAtual().ToQDateTime().date();
    // The year 2000 has index 0, so 2024 lands on index 24. A clock outside 2000 to 2200 gives -1:
    // nothing is selected, and the empty text would later convert to year 0.
    CbxAno->setCurrentIndex(CbxAno->findText(QString::number(hoje.year())));
    CbxMes->setCurrentIndex(hoje.month() - 1);
}

// Switches the range between numbers and dates. The CRZ state is set in full first and the date
// state is laid over it when ChData is ticked, so both ways begin with empty number fields and
// ChCOO unticked.
void TFrmMenuFiscal::ChDataClick()
{
    GrpFaixa->setTitle(QStringLiteral(" Faixa de Dados - CRZ "));
    ChCOO->setEnabled(true);
    ChCOO->setChecked(false);
    for (QLineEdit* e : { EdInicio, EdFim }) {
        e->clear();
        // Four digits for a CRZ; ChCOOClick widens the fields to six for a COO.
        e->setMaxLength(4);
        e->setVisible(true);
    }
    Datai->setVisible(false);
    Dataf->setVisible(false);
    if (ChData->isChecked()) {
        GrpFaixa->setTitle(QStringLiteral(" Faixa de Dados - Data "));
        // COO or CRZ is a choice between number ranges and has no meaning beside dates, so the
        // box, already unticked above, is locked as well.
        ChCOO->setEnabled(false);
        EdInicio->setVisible(false);
        EdFim->setVisible(false);
        Datai->setVisible(true);
        Dataf->setVisible(true);
    }
}

// Reached only with ChData unticked, since ChDataClick disables the box otherwise. The fields are
// cleared before the length changes: a COO of 001234 cut to four digits would pass for the CRZ
// 0012.
void TFrmMenuFiscal::ChCOOClick()
{
    const bool coo = ChCOO->isChecked();
    for (QLineEdit* e : { EdInicio, EdFim }) {
        e->clear();
        e->setMaxLength(coo ? 6 : 4);
    }
    GrpFaixa->setTitle(coo ? QStringLiteral(" Faixa de Dados - COO ") : QStringLiteral(" Faixa de Dados - CRZ "));
}

TDateTime TFrmMenuFiscal::DataInicial() const
{
    return TDateTime::FromQDateTime(Datai->date().startOfDay());
}
// The last day is given by its start, like the first: for 01/03 to 31/03 the second value is the
// beginning of 31/03, not its end. Code that receives the pair must take the last day whole.
TDateTime TFrmMenuFiscal::DataFinal() const
{
    return TDateTime::FromQDateTime(Dataf->date().startOfDay());
}

// On 05/03/2024 at 14:07:09 this gives MFD05032024140709.TXT, or the same without .TXT when
// pExtensao is false.
QString TFrmMenuFiscal::GeraNomeArquivo(bool pExtensao) const
{
    using namespace menufiscal;
    return QStringLiteral("MFD") + Agora(QStringLiteral("ddmmyyyy")) + Agora(QStringLiteral("hhnnss"))
        + (pExtensao ? QStringLiteral(".TXT") : QString());
}

// Gives the serial number used in file names. With control at 1 the printer is not touched:
// pSerial is preferred and gSerial stands in when it is empty. With other values the printer
// itself is asked. The handlers pass the result through NomeValido before a path is built from it.
QString TFrmMenuFiscal::SerialECF() const
{
    using namespace menufiscal;
    // With the printer off its serial cannot be asked: the terminal's recorded one names the files.
    if (Paf()->sControleECFAtivo == 1)
        return Paf()->pSerial.isEmpty() ? Paf()->gSerial : Paf()->pSerial;
    return Ecf()->NumSerie().trimmed();
}

// Joins the national code filled to six digits, the last 14 characters of the serial and the first
// day of the range. Code 123, serial ABC12345678901234567 and 01/03/2024 give
// 0001234567890123456701032024.TXT. The last day is not in the name, so another run from the same
// first day replaces the file.
QString TFrmMenuFiscal::NomeArquivoRegistros() const
{
    using namespace menufiscal;
    const QString serie = SerialECF();
    return ZerosEsquerda(Paf()->gCodNacional.trimmed(), 6) + serie.right(14)
        + FormatDateTime(QStringLiteral("ddmmyyyy"), DataInicial()) + QStringLiteral(".TXT");
}

// Tests a text from the printer or the database before it becomes part of a file name. It reports
// the refusal itself, so a caller only has to return, and should call it before deleting or
// creating anything.
bool TFrmMenuFiscal::NomeValido(const QString& Parte) const
{
    if (blocox::NomeArquivoSeguro(Parte))
        return true;
    MessageDlg(QStringLiteral("Nome de arquivo inválido: ") + Parte, mtError, { mbOK });
    return false;
}

// ---- Printer readings ------------------------------------------------------------------------

void TFrmMenuFiscal::BtnLeituraXClick()
{
    using namespace menufiscal;
    // A blocked printer is accepted here and for the fiscal memory reading; the other guarded
    // reports demand an idle one.
    ImpressoraLivre(true);
    // Removed before the reading, so a file left by an earlier one cannot be taken for this one.
    QFile::remove(QDir(Paf()->gPathArqMenu).filePath(QStringLiteral("LeituraX.txt")));
    Paf()->LeituraX(false, QString());
    // A shop's X reading ends with the reading; a fuel station's is followed by its meter report,
    // which needs the printer's checks to have passed.
    if (!Paf()->gPosto)
        return;
    if (Paf()->sControleECFAtivo == 0) {
        DmPelgrum->EmiteControleEncerranteReducaoZ();
        return;
    }
    // The meter report is printed only with control at 0. With other values the station gets this
    // warning instead, held back when the printer is blocked.
    if (Ecf()->Estado() != TFscECFEstado::estBloqueada)
        MessageDlg(QStringLiteral("Existe dados incoerentes na configuração do sistema!"), mtWarning, { mbOK });
}

void TFrmMenuFiscal::BtnLMFClick()
{
    using namespace menufiscal;
    ImpressoraLivre(true);
    const bool simplificada = GrupoLMF->checkedId() == 1;
    const bool porData = ChData->isChecked();
    // One fixed name for each kind of reading, so only the latest of a kind is kept: a simplified
    // reading by date goes to LMFS_DATA.TXT, a complete one by number to LMFC_CRZ.TXT.
    const QString nome = QDir(Paf()->gPathArqMenu)
                             .filePath(QStringLiteral("LMF%1_%2.TXT")
                                           .arg(simplificada ? QLatin1Char('S') : QLatin1Char('C'))
                                           .arg(porData ? QLatin1String("DATA") : QLatin1String("CRZ")));
    QFile::remove(nome);
    NomeArquivo = nome;
    // Both ranges are handed over and porData tells which one counts; when it is true the number
    // fields are empty, as ChDataClick cleared them.
    Paf()->MemoriaFiscal(
        EdInicio->text(), EdFim->text(), DataInicial(), DataFinal(), false, porData, simplificada, nome);
}

// ---- Printer memory files ----------------------------------------------------------------------

void TFrmMenuFiscal::ArquivoMemoria(bool MFD)
{
    using namespace menufiscal;
    // The serial opens the file name, so it is fetched and checked before the wait window appears.
    const QString serie = SerialECF();
    if (!NomeValido(serie))
        return;
    TAguarde aguarde(
        MFD ? QStringLiteral("Aguarde... Criando arquivo MFD!") : QStringLiteral("Aguarde... Criando arquivo MF!"));
    const QString ext = MFD ? QStringLiteral(".MFD") : QStringLiteral(".MF");
    const QString base
        = QDir(Paf()->gPathArqMenu).filePath(serie + QLatin1Char('_') + Agora(QStringLiteral("ddmmyyyy")));
    NomeArquivo = base + QLatin1Char('_') + Agora(QStringLiteral("hhnnss")) + ext;
    const QString companheiro = base + QLatin1Char('_') + Agora(QStringLiteral("hhnnss")) + QStringLiteral(".TXT");
    QFile::remove(NomeArquivo);
    if (MFD)
        Paf()->ArquivoMFD(NomeArquivo);
    else
        Paf()->ArquivoMF(NomeArquivo);
    // Success is judged by the file being there, not by a result of the calls above. That works
    // only because a file of the same name was deleted before them.
    if (QFileInfo::exists(NomeArquivo))
        MessageDlg((MFD ? QStringLiteral("Arquivo MFD ") : QStringLiteral("Arquivo MF ")) + NomeArquivo
                + QStringLiteral(" e \r\nArquivo TXT ") + companheiro + QStringLiteral("\r\ngerado com sucesso!!!"),
            mtInformation, { mbOK });
    else
        MessageDlg(QStringLiteral("Erro ao gerar o arquivo. Verifique a impressora fiscal."), mtWarning, { mbOK });
}

void TFrmMenuFiscal::BtnArqMFClick()
{
    ArquivoMemoria(false);
}
void TFrmMenuFiscal::BtnArquivoClick()
{
    ArquivoMemoria(true);
}

// The common course of the AC 17/04 and mirror files, which differ in the wait text, the name and
// the TFuncoesPAF method passed as a member pointer. A generator that returns false leaves the
// file unsigned and ends the click without a message from here.
void TFrmMenuFiscal::ArquivoMFDAssinado(const QString& Aguarde, const QString& Nome,
    bool (TFuncoesPAF::*Gera)(const QString&, const QString&, const QString&, TDateTime, TDateTime, bool))
{
    using namespace menufiscal;
    bool ok = false;
    {
        // The inner scope closes the wait window before the success message opens.
        TAguarde aguarde(Aguarde);
        NomeArquivo = QDir(Paf()->gPathArqMenu).filePath(Nome);
        QFile::remove(NomeArquivo);
        if ((Paf()->*Gera)(
                NomeArquivo, EdInicio->text(), EdFim->text(), DataInicial(), DataFinal(), ChData->isChecked())) {
            // A signature already in the generated file is taken off first, so that the new one is
            // made over the data without it.
            RemoveAssinaturaEAD(NomeArquivo);
            Assina(NomeArquivo);
            ok = true;
        }
    }
    // Success is said only when every step succeeded.
    if (ok)
        MessageDlg(QStringLiteral("Arquivo ") + NomeArquivo + QStringLiteral("\r\ngerado com sucesso!!!"),
            mtInformation, { mbOK });
}

void TFrmMenuFiscal::BtnArq1704Click()
{
    using namespace menufiscal;
    const QString serie = SerialECF();
    if (!NomeValido(serie))
        return;
    ArquivoMFDAssinado(QStringLiteral("Aguarde... Criando arquivo AC 17/04!"),
        QStringLiteral("MFD") + serie + QLatin1Char('_') + Agora(QStringLiteral("ddmmyyyy")) + QLatin1Char('_')
            + Agora(QStringLiteral("hhnnss")) + QStringLiteral(".TXT"),
        &TFuncoesPAF::ArqAC1704);
}

void TFrmMenuFiscal::BtnEspelhoClick()
{
    // Neither name holds text from the printer or the database, so NomeValido is not needed; each
    // run replaces the last file of its kind.
    ArquivoMFDAssinado(QStringLiteral("Aguarde... Criando arquivo de espelho MFD!"),
        ChData->isChecked() ? QStringLiteral("ESPELHO_MFD_DATA.TXT") : QStringLiteral("ESPELHO_MFD_COO.TXT"),
        &TFuncoesPAF::EspelhoMFD);
}

// ---- Printed reports ---------------------------------------------------------------------------

void TFrmMenuFiscal::BtnIdentificaClick()
{
    using namespace menufiscal;
    ImpressoraLivre();
    // The identification the software house declared, when the printer carries it, stands as it
    // is: nothing from the database is mixed in, and nothing more is recorded.
    if (const TFscAAC* aac = TFscAAC::Anexado(Ecf())) {
        Ecf()->PafMF_RelIdentificacaoPafECF(aac->IdentPAF(), 0);
        return;
    }
    // Reached when Anexado gave a null pointer. The identification is then built from the
    // technical data, which must be loaded before the fields below are read.
    DmPelgrum->Dados_DadosTecnicos();
    TDmPelgrum& dm = *DmPelgrum;
    TFscECFIdentificacaoPAF id;
    id.NumeroLaudo = dm.CdsDadosTecnicosNR_LAUDO_TECNICO->AsString();
    id.VersaoER = dm.CdsDadosTecnicosVERSAO_ERPAFECF->AsString();
    // The values are matched to the fields of Empresa by position alone. All are texts, so the
    // compiler would not notice two of them swapped.
    id.Empresa = { dm.CdsDadosTecnicosEMPRESA->AsString(), dm.CdsDadosTecnicosCNPJ->AsString(),
        dm.CdsDadosTecnicosENDERECO->AsString(), dm.CdsDadosTecnicosCIDADE->AsString(),
        dm.CdsDadosTecnicosUF->AsString(), dm.CdsDadosTecnicosCEP->AsString(), dm.CdsDadosTecnicosTELEFONE->AsString(),
        dm.CdsDadosTecnicosCONTATO->AsString(), dm.CdsDadosTecnicosEMAIL->AsString() };
    QFile md5(ProgramFile(QStringLiteral("ArqMD5.txt")));
    // Without the list the report is still printed, lacking the digests and the program's name and
    // version.
    if (md5.open(QIODevice::ReadOnly)) {
        id.ArquivoListaAutenticados = { QStringLiteral("ArqMD5.txt"), Paf()->gMD5 };
        bool principal = false;
        LeLinhasN3ArqMD5(md5.readAll(), dm.CdsDadosTecnicosPAFECF->AsString(), id, principal);
        // Name and version are filled in only when the list holds the main executable, so the
        // report does not name a program whose digest was not found.
        if (principal) {
            id.Paf.Nome = dm.CdsDadosTecnicosDENOMINACAO->AsString();
            id.Paf.Versao = dm.CdsDadosTecnicosVERSAO->AsString();
        }
    }
    id.ECFsAutorizados = { Ecf()->NumSerie() };
    // A negative gIndiceIdentifica becomes 0, the index also used for the declared identification
    // above.
    Ecf()->PafMF_RelIdentificacaoPafECF(id, qMax(Paf()->gIndiceIdentifica, 0));
    // Date and time are split from a single reading of the printer's clock, so they belong to the
    // same moment. Both globals are set before GravaDadosDocECF, which does not receive them as
    // arguments.
    const TDateTime relogio = Ecf()->DataHora();
    gDataDocECF = DateOf(relogio);
    gHoraDocECF = TimeOf(relogio);
    Paf()->GravaDadosDocECF(QStringLiteral("RG"), 1);
}

void TFrmMenuFiscal::BtnParamentrosClick()
{
    menufiscal::ImpressoraLivre();
    DmPelgrum->Imprime_ParametrosPAFECF();
}

void TFrmMenuFiscal::BtnTransfMesaClick()
{
    menufiscal::ImpressoraLivre();
    menufiscal::Paf()->MesasTransferidas();
}
void TFrmMenuFiscal::BtnEncerrantesClick()
{
    menufiscal::ImpressoraLivre();
    menufiscal::ApenasPorData(ChData);
    DmPelgrum->EmiteControleEncerranteReducaoZ();
}
void TFrmMenuFiscal::BtnAbastecPendClick()
{
    menufiscal::ImpressoraLivre();
    if (!DmPelgrum->AbastecimentosPendentes())
        MessageDlg(QStringLiteral("Erro ao emitir relatorio de abastecimentos pendentes!!!"), mtError, { mbOK });
}

// ---- Files from the database -------------------------------------------------------------------

void TFrmMenuFiscal::BtnMovimentoClick()
{
    using namespace menufiscal;
    // The printer's state is not tested, because the records come through DmPelgrum; the printer
    // is asked at most for its serial number.
    ApenasPorData(ChData);
    const QString serie = SerialECF();
    // These are the two outside texts that NomeArquivoRegistros joins. A refusal of the first
    // skips the second test, so a single message appears.
    if (!NomeValido(serie) || !NomeValido(Paf()->gCodNacional))
        return;
    // Emptied for the full stock as well as the partial one, so products picked at an earlier
    // click do not carry over.
    DmAuxiliar->CdsListaEstoque->EmptyDataSet();
    if (GrupoEstoque->checkedId() == 1) {
        TFrmSelListaEstoque lista;
        lista.exec();
    }
    bool ok = false;
    {
        TAguarde aguarde(QStringLiteral("Aguarde... Criando arquivo de registros do PAF-ECF!"));
        NomeArquivo = QDir(Paf()->gPathArqMenu).filePath(NomeArquivoRegistros());
        QFile::remove(NomeArquivo);
        ok = DmPelgrum->RegistrosECF(NomeArquivo, DataInicial(), DataFinal(), false);
        // Only a file reported as written is signed, and this happens while the wait window is
        // still up.
        if (ok)
            Assina(NomeArquivo);
    }
    if (ok)
        MessageDlg(QStringLiteral("Arquivo gerado em: ") + NomeArquivo, mtInformation, { mbOK });
}

void TFrmMenuFiscal::BtnTabIndTecClick()
{
    using namespace menufiscal;
    NomeArquivo = QDir(Paf()->gPathArqMenu).filePath(QStringLiteral("TAB.IND.TEC.PRODUCAO.TXT"));
    QFile::remove(NomeArquivo);
    // A false ends the click with no signature and no message from here.
    if (!DmPelgrum->GeraRelatorioEstoqueComposto(NomeArquivo))
        return;
    Assina(NomeArquivo);
    MessageDlg(QStringLiteral("Arquivo \"") + NomeArquivo + QStringLiteral("\",\r\ngerado com sucesso!!!"),
        mtInformation, { mbOK });
}

void TFrmMenuFiscal::BtnVendasIdentClick()
{
    using namespace menufiscal;
    NomeArquivo = QDir(Paf()->gPathArqMenu).filePath(QStringLiteral("Vendas_Identifidacadas.txt"));
    QFile::remove(NomeArquivo);
    // JANEIRO is index 0 and goes as month 1; the year is read from the text of the box, as its
    // index is only the distance from 2000.
    if (!DmPelgrum->VendasIdentificadas(
            NomeArquivo, EdtCNPJCPF->text(), CbxMes->currentIndex() + 1, CbxAno->currentText().toInt()))
        return;
    Assina(NomeArquivo);
    MessageDlg(QStringLiteral("Arquivo gerado em: ") + NomeArquivo, mtInformation, { mbOK });
}

void TFrmMenuFiscal::BtnVendasClick()
{
    using namespace menufiscal;
    ApenasPorData(ChData);
    QString tipo;
    // Cancelling the question ends the click without a message.
    if (!InputQuery(
            QStringLiteral("Selecione o Tipo de Relatorio"), QStringLiteral("S - Sintegra / E - SPED EFD"), tipo))
        return;
    // Trimmed and raised to capitals, so a typed " e " counts as E.
    tipo = tipo.trimmed().toUpper();
    if (tipo != QLatin1String("S") && tipo != QLatin1String("E")) {
        MessageDlg(QStringLiteral("O tipo de relatório selecionado é inválido!"), mtWarning, { mbOK });
        return;
    }
    GeraArquivoVendasPeriodo(tipo, DataInicial(), DataFinal());
}

// Writes the Sintegra file for S and the EFD for another Tipo; BtnVendasClick lets only S and E
// through. The period is settled first, then the company, accountant and technical data are
// loaded, and the file name is built from the last of these.
void TFrmMenuFiscal::GeraArquivoVendasPeriodo(const QString& Tipo, TDateTime pDatai, TDateTime pDataf)
{
    using namespace menufiscal;
    // The EFD is a month's file: another period is refused before anything is read or written. A part
    // of one month is taken only for the month the shop's activity starts or ends in, as the operator
    // says.
    bool inicioOuFim = false;
    if (Tipo == QLatin1String("E")) {
        // The text is the reason for refusal, empty when the period is accepted. The second call
        // asks whether the same period would pass as part of a month, since only then is the
        // question to the operator worth asking.
        QString recusa = TFscSPEDFiscal::PeriodoRecusado(pDatai, pDataf);
        if (!recusa.isEmpty() && TFscSPEDFiscal::PeriodoRecusado(pDatai, pDataf, true).isEmpty()) {
            TFscSPEDFiscal::VersaoDoPeriodo(pDatai, pDataf, true); // a period no layout serves: asked nothing
            inicioOuFim = MessageDlg(QStringLiteral("O período de %1 a %2 não é o mês inteiro. É o mês de início ou de "
                                                    "encerramento das atividades da empresa?")
                                         .arg(FormatDateTime(QStringLiteral("dd/mm/yyyy"), pDatai),
                                             FormatDateTime(QStringLiteral("dd/mm/yyyy"), pDataf)),
                              mtConfirmation, { mbYes, mbNo })
                == mrYes;
            // A Yes clears the refusal and goes on with inicioOuFim true, which GeraArquivoEFD
            // receives. A No leaves the text standing, and it is shown just below.
            if (inicioOuFim)
                recusa.clear();
        }
        if (!recusa.isEmpty()) {
            MessageDlg(recusa, mtWarning, { mbOK });
            return;
        }
    }
    TDmPelgrum& dm = *DmPelgrum;
    dm.Dados_Empresa(gIDEmpresa);
    // The accountant's key is read from the company row, so Dados_Empresa has to come first.
    dm.Dados_Contador(dm.CdsEmpresaIDCONTADOR->AsInteger());
    dm.Dados_DadosTecnicos();
    const QString laudo = dm.CdsDadosTecnicosNR_LAUDO_TECNICO->AsString().trimmed();
    if (!NomeValido(laudo))
        return;
    // The number of the technical report, the first day of the period and the time of the run:
    // ABC123, 01/03/2024 and 14:07:09 give ABC12301032024140709.TXT. The time keeps two runs for
    // one period apart.
    const QString nome = laudo + FormatDateTime(QStringLiteral("ddmmyyyy"), pDatai) + Agora(QStringLiteral("hhnnss"))
        + QStringLiteral(".TXT");
    NomeArquivo = QDir(Paf()->gPathArqMenu).filePath(nome);
    QFile::remove(NomeArquivo);
    // mkpath also succeeds when the folder exists, so it can be repeated here in case the folder
    // went away after FormShow made it.
    QDir().mkpath(Paf()->gPathArqMenu);
    // The file is announced only when it was written and signed.
    if (Tipo == QLatin1String("S")) {
        dm.GeraArquivoSintegra(NomeArquivo, pDatai, pDataf);
    } else {
        // The settings are read again for each EFD and before DmSPED is handed to the builder, so
        // a change in config.ini counts without a restart.
        DmSPED->LeIni();
        // Folder and name go in separately but must join to the path in NomeArquivo, because that
        // is the file signed next.
        GeraArquivoEFD(*DmSPED, *CdsInventario, *CdsUFST, *dm.CdsEmpresa, *dm.CdsContador, pDatai, pDataf,
            Paf()->gPathArqMenu, nome, inicioOuFim);
        Assina(NomeArquivo);
    }
    MessageDlg(QStringLiteral("Arquios gerados em: ") + NomeArquivo, mtInformation, { mbOK });
}

void TFrmMenuFiscal::BtnFiscoRedZClick()
{
    // The argument picks the queue counted: 0 for this button, 1 for BtnFiscoEstClick. With
    // nothing pending the click shows no message.
    const int n = menufiscal::Paf()->RetornaQuantArqXML(0);
    if (n > 0)
        MessageDlg(QStringLiteral("Arquivo pendentes de envio: ") + QString::number(n), mtInformation, { mbOK });
}

void TFrmMenuFiscal::BtnFiscoEstClick()
{
    const int n = menufiscal::Paf()->RetornaQuantArqXML(1);
    if (n > 0)
        MessageDlg(QStringLiteral("Arquivo pendentes de envio: ") + QString::number(n), mtInformation, { mbOK });
}

void TFrmMenuFiscal::BtnEncerrarClick()
{
    close();
}
