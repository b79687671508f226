/*
 * Shows the dispensings still open to sale in a grid and hosts the capture that talks to the pump
 * controller, whose callbacks update the status panel, print reports and queue reloads of the
 * list. Showing the window loads the list and the settings and only then connects. A pick is
 * handed over through the global gAbastecimento, while calibration and registration by hand write
 * to the database and read the list again. The list itself is a dataset of DmPosto, shared with
 * the rest of the module. However the window ends, done() stops the capture once for that showing.
 */
#include "fuel/uFrmCupomAbastecimento.h"

#include "core/uDmConexao.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fuel/uCapturaAbastecimentos.h"
#include "fuel/uDmPosto.h"
#include "fuel/uFrmProdPosto.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "platform/ui/Actions.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace cupomabastecimento {

const QString kBicoInativo = QStringLiteral("O Bico não esta ativo. Verifique!");
const QString kDescontinuidade = QStringLiteral("Existe descontinuidade registrada pra este bico. Verifique!");
const QString kPerdaEstoque = QStringLiteral("Existe perda de estoque registrada pra este bico. Verifique!");
const QString kSemConfigPosto = QStringLiteral("É necessário inserir as configurações de posto!!!");
const QString kAfericaoIndisponivel = QStringLiteral("Este abastecimento não está mais disponível para aferição!");

// Replaces the label's whole style sheet, so colour, white text and bold must be set together. The
// colour goes in as hexadecimal text: QColor(0x80, 0x80, 0x80) becomes #808080.
void PintaPainel(QLabel* painel, const QColor& cor)
{
    painel->setStyleSheet(
        QStringLiteral("QLabel { background-color: %1; color: white; font-weight: bold; }").arg(cor.name()));
}

} // namespace cupomabastecimento

TFrmCupomAbastecimento::TFrmCupomAbastecimento(QWidget* parent)
    : TFrmPadrao(parent)
    , FCaptura(std::make_unique<TCapturaAbastecimentos>())
{
    namespace ca = cupomabastecimento;
    setObjectName(QStringLiteral("FrmCupomAbastecimento"));
    setWindowTitle(QStringLiteral("Emitir Cupom Fiscal de Abastecimentos"));
    resize(940, 580);

    // Emptied at construction, so a window closed without a pick does not hand over the dispensing
    // of an earlier sale. It is not emptied again when the same window is shown a second time.
    gAbastecimento = TAbastecimento();
    sPerdeConexao = true;

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter lets eventFilter see Esc before the grid handles it.
    DBGrid1->installEventFilter(this);

    PnInforma = new QLabel(QStringLiteral("Sem Conexão"), this);
    PnInforma->setObjectName(QStringLiteral("PnInforma"));
    PnInforma->setAlignment(Qt::AlignCenter);
    QFont fonte = PnInforma->font();
    fonte.setPointSize(24);
    fonte.setBold(true);
    PnInforma->setFont(fonte);
    PnInforma->setMinimumHeight(56);
    ca::PintaPainel(PnInforma, QColor(0x80, 0x80, 0x80));

    ActAfericao = NewAction(this, QStringLiteral("ActAfericao"), QStringLiteral("F2 - Enviar para aferição"),
        ShortCut(Qt::Key_F2), [this] { ActAfericaoExecute(); });
    ActEmitirCupom = NewAction(this, QStringLiteral("ActEmitirCupom"), QStringLiteral("F4 - Emitir Cupom"),
        ShortCut(Qt::Key_F4), [this] { ActEmitirCupomExecute(); });
    ActAtualizar = NewAction(this, QStringLiteral("ActAtualizar"), QStringLiteral("F5 - Atualizar"),
        ShortCut(Qt::Key_F5), [this] { ActAtualizarExecute(); });
    ActEncerrar = NewAction(this, QStringLiteral("ActEncerrar"), QStringLiteral("F10 - Encerrar"),
        ShortCut(Qt::Key_F10), [this] { ActEncerrarExecute(); });
    ActMenuFiscal = NewAction(this, QStringLiteral("ActMenuFiscal"), QStringLiteral("Menu Fiscal"),
        ShortCut(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier), [this] { ActMenuFiscalExecute(); });

    // The buttons take no focus, so a click leaves the keyboard in the grid, where Enter and Esc
    // have their meaning. A null action leaves the button unconnected, and the caller connects it
    // by hand.
    auto botao = [this](const char* nome, const QString& texto, QAction* acao) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nome));
        b->setFocusPolicy(Qt::NoFocus);
        if (acao)
            connect(b, &QPushButton::clicked, acao, &QAction::trigger);
        return b;
    };
    BtnAfericao = botao("BtnAfericao", ActAfericao->text(), ActAfericao);
    BtnEmitirCupom = botao("BtnEmitirCupom", ActEmitirCupom->text(), ActEmitirCupom);
    BtnAtualizar = botao("BtnAtualizar", ActAtualizar->text(), ActAtualizar);
    BitBtn2 = botao("BitBtn2", QStringLiteral("Ativar Conexão"), nullptr);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { RunGuarded([this] { BitBtn2Click(); }); });
    BtnSemComunica = botao("BtnSemComunica", QStringLiteral("Gerar abastecimento sem comunicação"), nullptr);
    connect(BtnSemComunica, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnSemComunicaClick(); }); });
    BtnEncerrar = botao("BtnEncerrar", ActEncerrar->text(), ActEncerrar);

    // Enter and double click go through the same action as F4, so the checks and the question in
    // ActEmitirCupomExecute apply to each of these ways in.
    connect(DBGrid1, &TDBGrid::EnterPressed, ActEmitirCupom, &QAction::trigger);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, ActEmitirCupom, &QAction::trigger);
    connect(DBGrid1, &TDBGrid::TitleClick, this, [this](int coluna) {
        RunGuarded([this, coluna] { OrdenaColunaGrid(DmPosto->CdsAbastecimentos1, DBGrid1, coluna); });
    });

    auto* barra = new QHBoxLayout;
    for (QPushButton* b : { BtnAfericao, BtnEmitirCupom, BtnAtualizar, BitBtn2, BtnSemComunica, BtnEncerrar })
        barra->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(PnInforma);
    layout->addLayout(barra);

    // The callbacks keep a pointer to this window and use its panel, which is why the destructor
    // stops the capture before anything else.
    TCapturaAbastecimentos* captura = FCaptura.get();
    captura->OnStatusTexto = [this](const QString& t) { PnInforma->setText(t); };
    captura->OnStatusCor = [this](const QColor& c) { cupomabastecimento::PintaPainel(PnInforma, c); };
    // Reports 1 and 2 both print from the nozzle communication dataset and 3 from the tank loss
    // dataset; another number prints nothing.
    captura->OnImprimeRelatorio = [](int qual) {
        TFuncoesPAF* paf = DmPelgrum->PAFECF;
        if (qual == 1)
            paf->RelatorioPerdaComunicacao(DmPosto->CdsBicoComunica);
        else if (qual == 2)
            paf->RelatorioRetornoComunicacao(DmPosto->CdsBicoComunica);
        else if (qual == 3)
            paf->RelatorioPerdaCombustive(DmPosto->CdsTanquePerda);
    };
    // Queued: the tick finishes its own work on the station's datasets first. Once for all a tick
    // stored: each read of the list takes every pending and note-issued row.
    captura->OnAbastecimentoGravado = [this] {
        // If one tick stores three dispensings, the first marks the reload and queues it, and the
        // other two return here: one read of the list instead of three.
        if (FRecargaMarcada)
            return;
        FRecargaMarcada = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the reload, so a dispensing stored while the list is being read can
            // queue another one.
            FRecargaMarcada = false;
            RunGuarded([this] { Recarrega(); });
        });
    };
}

TFrmCupomAbastecimento::~TFrmCupomAbastecimento()
{
    FCaptura->Parar();
    // The dataset belongs to DmPosto and not to the window, so the grid lets go of it before the
    // grid is destroyed.
    DBGrid1->SetDataSet(nullptr);
}

void TFrmCupomAbastecimento::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    // A spontaneous event comes from the window system, for instance on restoring a minimised
    // window. Without this return it would run FormShow again and reconnect to the controller.
    if (event->spontaneous())
        return;
    // A new showing needs its own closing work, so done() is allowed to run FormCloseQuery again.
    FFechado = false;
    RunGuarded([this] { FormShow(); });
}

// Ends the application from inside FormShow. The rejection is queued because FormShow runs within
// the show event, and the window should finish being shown before it closes. The hook may be
// unset, in which case only the window closes.
void TFrmCupomAbastecimento::Termina()
{
    FCaptura->Parar();
    if (TDmConexao::OnTerminaAplicacao)
        TDmConexao::OnTerminaAplicacao();
    QTimer::singleShot(0, this, [this] { reject(); });
}

// Prepares a showing in a fixed order: list, station settings, nozzle list, company, pending
// reports, connection. Missing settings or a missing company end the application through Termina,
// and since the connection comes last, none is opened for a window about to close.
void TFrmCupomAbastecimento::FormShow()
{
    TDmPosto* posto = DmPosto;
    TDmPelgrum* dm = DmPelgrum;
    posto->Dados_Abastecimentos1(0, 0);
    DBGrid1->SetDataSet(posto->CdsAbastecimentos1);
    DBGrid1->SetColumns({ { QStringLiteral("DATA"), QStringLiteral("Data") },
        { QStringLiteral("HORA"), QStringLiteral("Hora") }, { QStringLiteral("NUM_BICO"), QStringLiteral("BICO") },
        { QStringLiteral("DESCRICAO"), QStringLiteral("Descrição") },
        { QStringLiteral("LITROS"), QStringLiteral("Litros") },
        { QStringLiteral("PRECO_UNIT"), QStringLiteral("Valor unit.") },
        { QStringLiteral("VALOR_TOTAL"), QStringLiteral("Valor Total") },
        { QStringLiteral("NOTAFISCAL_NUM"), QStringLiteral("NF") } });
    BtnSemComunica->setVisible(posto->VerificaPerdaComunicacaoGeral());

    if (!posto->Dados_ConfigPosto()) {
        Dialogs().Warning(cupomabastecimento::kSemConfigPosto);
        Termina();
        return;
    }
    gCBCIdentificador = posto->CdsConfigPostoCBC_IDENTIFICADOR->AsString();
    // The nozzle list comes from the ControlTech library: a Companytec station may not have it.
    if (posto->CdsConfigPostoCONCENTRADOR->AsInteger() != 0)
        FCaptura->CarregaListaBicos();

    // The terminal's company stays the current one; reading every company would make the first
    // one current.
    const bool empresa = gIDEmpresa > 0 ? dm->Dados_Empresa(gIDEmpresa) : dm->Dados_Empresa();
    if (!empresa) {
        Dialogs().Error(QStringLiteral("É necessário configurar os dados da empresa!!"));
        Termina();
        return;
    }
    // With no company set for the terminal, the one just loaded becomes current. This has to come
    // before Dados_Config, which is asked for the settings of that id.
    if (gIDEmpresa <= 0)
        gIDEmpresa = dm->CdsEmpresaID->AsInteger();
    dm->Dados_Config(gIDEmpresa);
    dm->CarregaDadosEmpresa();

    FCaptura->VerificaRelatoriosPendentes();
    FCaptura->AtivaConexaoConcentrador();
    DBGrid1->setFocus();
}

// Remembers the id under the cursor, with 0 standing for a closed or empty list, and looks for it
// after the read. If the cursor was on 57 and 57 has been sold meanwhile, Locate finds nothing and
// the list stays where the read left it.
void TFrmCupomAbastecimento::Recarrega()
{
    TClientDataSet* lista = DmPosto->CdsAbastecimentos1;
    const int atual = lista->Active() && !lista->IsEmpty() ? DmPosto->CdsAbastecimentos1ID->AsInteger() : 0;
    DmPosto->Dados_Abastecimentos1(0, 0);
    if (atual > 0)
        lista->Locate(QStringLiteral("ID"), atual);
}

// Shows the warning itself, so callers only have to return on true. The tests run in order and the
// first that refuses ends them, so the operator sees one message at a time.
bool TFrmCupomAbastecimento::BicoRecusado(const QString& NumBico, bool ContaAfericoes)
{
    namespace ca = cupomabastecimento;
    TDmPosto* posto = DmPosto;
    const bool perdaGeral = posto->VerificaPerdaComunicacaoGeral();
    // An inactive nozzle is refused only while communication is up; during a general loss this
    // test is passed over. A nozzle that Dados_Bicos does not find is not refused here either.
    if (!perdaGeral && posto->Dados_Bicos(NumBico) && posto->CdsBicosATIVO->AsString() == QLatin1String("N")) {
        Dialogs().Warning(ca::kBicoInativo);
        return true;
    }
    // The limit applies to calibrations made during a general loss: with two recorded a third is
    // let through, with three the next is refused.
    if (ContaAfericoes && perdaGeral && posto->RetornaTotalAfericoesBico(NumBico) >= 3) {
        Dialogs().Warning(QStringLiteral("Já foram realizadas 3 aferições para esse bico. Verifique!"));
        return true;
    }
    if (posto->Dados_Bicos_Perda(NumBico, QStringLiteral("S"), 2)) {
        Dialogs().Warning(ca::kDescontinuidade);
        return true;
    }
    // True is the refusing answer here, whatever the method's name suggests.
    if (posto->VerificaBicoLiberadoEstoque(NumBico)) {
        Dialogs().Warning(ca::kPerdaEstoque);
        return true;
    }
    return false;
}

// Hands the row under the cursor to the opener and closes. The dispensing's status is not changed
// here. sPerdeConexao goes to false once there is a row to work on, and back to true if an
// exception breaks off the pick.
void TFrmCupomAbastecimento::ActEmitirCupomExecute()
{
    TDmPosto* posto = DmPosto;
    TClientDataSet* lista = posto->CdsAbastecimentos1;
    try {
        if (!lista->Active() || lista->IsEmpty())
            return;
        sPerdeConexao = false;
        if (BicoRecusado(posto->CdsAbastecimentos1NUM_BICO->AsString(), false))
            return;
        if (!PedeConfirmacao(QStringLiteral("Confirma a emissão do cupom deste abastecimento?")))
            return;
        // Filled as a local and assigned whole, so a field that fails to read leaves
        // gAbastecimento as it was and not half filled.
        TAbastecimento a;
        a.ID = posto->CdsAbastecimentos1ID->AsInteger();
        a.Num_Bico = posto->CdsAbastecimentos1NUM_BICO->AsString();
        a.Data = posto->CdsAbastecimentos1DATA->AsDateTime();
        a.Hora = posto->CdsAbastecimentos1HORA->AsDateTime();
        a.Encerrante = posto->CdsAbastecimentos1ENCERRANTE->AsFloat();
        a.Litros = posto->CdsAbastecimentos1LITROS->AsFloat();
        a.Preco_Unit = posto->CdsAbastecimentos1PRECO_UNIT->AsFloat();
        a.Valor_Total = posto->CdsAbastecimentos1VALOR_TOTAL->AsFloat();
        a.Automatico = posto->CdsAbastecimentos1AUTOMATICO->AsString();
        a.NumeroDoc = posto->CdsAbastecimentos1NOTAFISCAL_NUM->AsString();
        gAbastecimento = a;
        close();
    } catch (const std::exception&) {
        sPerdeConexao = true;
    }
}

void TFrmCupomAbastecimento::ActAfericaoExecute()
{
    TDmPosto* posto = DmPosto;
    TClientDataSet* lista = posto->CdsAbastecimentos1;
    if (!lista->Active() || lista->IsEmpty())
        return;
    const QString bico = posto->CdsAbastecimentos1NUM_BICO->AsString();
    if (BicoRecusado(bico, true))
        return;
    if (!PedeConfirmacao(QStringLiteral("Confirma o envio do abastecimento para aferição?")))
        return;
    // Copied out before the dispensing is sent, so the report does not depend on where the shared
    // list stands afterwards.
    const int id = posto->CdsAbastecimentos1ID->AsInteger();
    const int produto = posto->CdsAbastecimentos1IDPRODUTO->AsInteger();
    const QString descricao = posto->CdsAbastecimentos1DESCRICAO->AsString();
    const double litros = posto->CdsAbastecimentos1LITROS->AsFloat();
    const double encerrante = posto->CdsAbastecimentos1ENCERRANTE->AsFloat();
    // Taken before anything is printed: the fiscal paper must never record the calibration of a
    // dispensing another terminal has sold or calibrated since the list was read.
    if (!posto->EnviaParaAfericao(id)) {
        Dialogs().Warning(cupomabastecimento::kAfericaoIndisponivel);
        Recarrega();
        return;
    }
    // The report wants the meter before and after: a closing reading of 1520.5 with 20.5 litres
    // gives a start of 1500.
    DmPelgrum->PAFECF->RelatorioAfericao(produto, bico, descricao, litros, encerrante - litros, encerrante);
    Recarrega();
}

// A plain read: unlike Recarrega, it does not look for the row the cursor was on.
void TFrmCupomAbastecimento::ActAtualizarExecute()
{
    DmPosto->Dados_Abastecimentos1(0, 0);
}

void TFrmCupomAbastecimento::ActEncerrarExecute()
{
    close();
}

// The menu is modal and its event loop would keep the timer firing, so polling is halted
// meanwhile. It starts again only if the capture is still active, so a stopped capture is not
// revived.
void TFrmCupomAbastecimento::ActMenuFiscalExecute()
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    FCaptura->Timer1->stop();
    paf->AbreMenuFiscal(OnMenuFiscal);
    if (FCaptura->Ativo())
        FCaptura->Timer1->start();
}

void TFrmCupomAbastecimento::BitBtn2Click()
{
    FCaptura->AtivaConexaoConcentrador();
}

// Registers a dispensing by hand: permission, product, volume, then nozzle and meter reading.
// Cancelling a dialog, a product that is not fuel or one without a nozzle ends it before anything
// is written.
void TFrmCupomAbastecimento::BtnSemComunicaClick()
{
    TDmPosto* posto = DmPosto;
    QString retorno;
    if (!posto->VerificaPermissaoImprimirCupomLivre(retorno)) {
        Dialogs().Warning(retorno);
        return;
    }
    int produto = 0;
    {
        TFrmProdPosto escolha(this);
        escolha.exec();
        // Read before the block ends, because the dialog and its datasets are destroyed there. It
        // is 0 when the operator left with Esc.
        produto = escolha.sIDProd;
    }
    if (produto <= 0)
        return;
    auto prod = Consulta(
        { QStringLiteral("select p.combustivel, p.preco_venda from produtos p"), QStringLiteral("where p.id = :pID") });
    prod->ParamByName(QStringLiteral("pID"))->SetAsInteger(produto);
    prod->Open();
    if (prod->Eof() || prod->Fields(0)->AsString() != QLatin1String("S"))
        return;
    const double preco = prod->Fields(1)->AsFloat();
    prod->Close();

    QString texto = QStringLiteral("0");
    if (!InputQuery(QStringLiteral("Volume do abastecimento"), QString(), texto))
        return;
    double volume = 0;
    try {
        volume = StrToFloat(texto.trimmed());
    } catch (const Exception& e) {
        Dialogs().Error(e.Message());
        return;
    }
    // A dispensing of no litres or less would move the meter and the stock the wrong way.
    if (!(volume > 0)) {
        Dialogs().Error(QStringLiteral("Volume inválido: ") + texto.trimmed());
        return;
    }
    // The dialog gives back only a product, so the nozzle is looked up from it.
    const QString bico = DmPelgrum->RetornaBicoProduto(produto);
    if (bico.isEmpty())
        return;
    // With a last reading of 3000, 15 litres at 6.00 are registered with a reading of 3015 and a
    // total of 90.
    const double encerrante = DmPelgrum->PAFECF->RetornaUltimoEncerranteBico(bico) + volume;
    posto->RegistraAbastecimentos(bico, FormatDateTime(QStringLiteral("dd/mm/yyyy"), Date()),
        FormatDateTime(QStringLiteral("hh:nn:ss"), Now()), encerrante, volume, preco, preco * volume, false, false,
        QString());
    Recarrega();
}

// Stops the capture before disconnecting, so that no tick uses a connection being closed. It
// cannot hold the window open: without settings it warns, skips the disconnection and the closing
// goes on. Only controller type 1 is disconnected here.
void TFrmCupomAbastecimento::FormCloseQuery()
{
    FCaptura->Parar();
    TDmPosto* posto = DmPosto;
    if (!posto->Dados_ConfigPosto()) {
        Dialogs().Warning(cupomabastecimento::kSemConfigPosto);
        return;
    }
    if (posto->CdsConfigPostoTIPO_CBC->AsInteger() == 1)
        posto->DesconectaConcentrador();
}

// Accepting and rejecting a dialog both end here. The flag is set before FormCloseQuery runs, so a
// second call during its warning does not repeat the work.
void TFrmCupomAbastecimento::done(int r)
{
    if (!FFechado) {
        FFechado = true;
        RunGuarded([this] { FormCloseQuery(); });
    }
    TFrmPadrao::done(r);
}

bool TFrmCupomAbastecimento::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Esc is consumed and sent through the closing action, so neither the grid nor the dialog
        // acts on the same key.
        ActEncerrar->trigger();
        return true;
    }
    return TFrmPadrao::eventFilter(watched, event);
}
