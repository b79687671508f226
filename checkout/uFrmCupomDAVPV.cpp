// The pre-sale list window.

#include "checkout/uFrmCupomDAVPV.h"

#include "checkout/uBotaoAcao.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Actions.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TFrmCupomDAVPV::TFrmCupomDAVPV(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmCupomDAVPV"));
    setWindowTitle(QStringLiteral("Emitir Cupom Fiscal de DAV ou PV"));
    resize(760, 420);
    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1Timer stops the timer on entry and starts it again only when nothing was imported, so
    // this second is the pause between two scans and not a fixed beat.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer1Timer(); }); });

    ActImprimir = NewAction(this, QStringLiteral("ActImprimir"), QStringLiteral("Enter - Imprimir DAV/PV"),
        QKeySequence(Qt::Key_Return), [this] { ActImprimirExecute(); });
    ActCancelar = NewAction(this, QStringLiteral("ActCancelar"), QString::fromUtf8("Cancelar Pré Venda"),
        QKeySequence(), [this] { ActCancelarExecute(); });
    ActAtualizar = NewAction(this, QStringLiteral("ActAtualizar"), QStringLiteral("Atualizar lista"), QKeySequence(),
        [this] { ActAtualizarExecute(); });
    ActImportar = NewAction(this, QStringLiteral("ActImportar"), QStringLiteral("Importar de arquivo texto"),
        QKeySequence(), [this] { ActImportarExecute(); });
    ActFechar = NewAction(this, QStringLiteral("ActFechar"), QStringLiteral("Fechar sem Imprimir"), QKeySequence(),
        [this] { ActFecharExecute(); });
    ActMenuFiscal = NewAction(this, QStringLiteral("ActMenuFiscal"), QStringLiteral("Menu Fiscal"),
        QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_M), [] { VerificaMenuFiscalDialogo(); });
    // Qt treats the main Return key and the keypad Enter as different keys. setShortcuts replaces
    // the single key given above with both.
    ActImprimir->setShortcuts({ QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) });
    BtnImprimir = BotaoDaAcao(this, "BtnImprimir", ActImprimir);
    BtnCancelar = BotaoDaAcao(this, "BtnCancelar", ActCancelar);
    BtnAtualizar = BotaoDaAcao(this, "BtnAtualizar", ActAtualizar);
    BtnImportar = BotaoDaAcao(this, "BtnImportar", ActImportar);
    BtnFechar = BotaoDaAcao(this, "BtnFechar", ActFechar);
    auto* botoes = new QHBoxLayout;
    for (QPushButton* b : { BtnImprimir, BtnCancelar, BtnAtualizar, BtnImportar, BtnFechar })
        botoes->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(botoes);

    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    // The button is hidden and the action disabled together, so that the import cannot be run by
    // either when text files are not in use.
    BtnImportar->setVisible(paf->gArqTXTDav);
    ActImportar->setEnabled(paf->gArqTXTDav);
    AtualizaTimerImportacao();
}

void TFrmCupomDAVPV::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    // A dialog receives a show event each time it becomes visible; the flag keeps the list from
    // being bound and loaded again.
    if (FMostrou)
        return;
    FMostrou = true;
    RunGuarded([this] {
        DBGrid1->SetDataSet(DmPelgrum->CdsDavPV);
        DmPelgrum->Dados_DavPrevendaAbertos(0);
    });
    DBGrid1->setFocus();
}

QString TFrmCupomDAVPV::PastaTXT()
{
    return QDir(ProgramFolder()).filePath(QStringLiteral("txt"));
}

// Stops first, then starts only when both settings ask for polling, so a call always gives a full
// second before the next scan. Handlers that stop the timer and leave the window open end with
// this call.
void TFrmCupomDAVPV::AtualizaTimerImportacao()
{
    Timer1->stop();
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    if (paf->gArqTXTDav && paf->gTXTAutomatico)
        Timer1->start();
}

void TFrmCupomDAVPV::LimpaPedido()
{
    TDmPelgrum* dm = DmPelgrum;
    dm->Dados_Pedido(0, 0);
    dm->Dados_PedidoItens(0);
    dm->Dados_PedidoFP(0, false);
}

void TFrmCupomDAVPV::ActImprimirExecute()
{
    // The question below runs its own event loop. With the timer still going, a scan could import
    // a file, overwrite sIDPedido and close the window while the operator is answering.
    Timer1->stop();
    TDmPelgrum* dm = DmPelgrum;
    if (dm->CdsDavPV->Active() && !dm->CdsDavPV->IsEmpty()
        && MessageDlg(QString::fromUtf8("Confirma a emissão do cupom deste registro?"), mtConfirmation, { mbYes, mbNo })
            == mrYes) {
        sCancelado = false;
        sIDPedido = dm->CdsDavPVID->AsInteger();
        accept();
        return;
    }
    AtualizaTimerImportacao();
}

// Closes with accept just as printing does; sCancelado is what tells the caller to cancel the
// order in sIDPedido and not to issue it.
void TFrmCupomDAVPV::ActCancelarExecute()
{
    Timer1->stop();
    TDmPelgrum* dm = DmPelgrum;
    if (!dm->CdsDavPV->Active() || dm->CdsDavPV->IsEmpty()) {
        AtualizaTimerImportacao();
        return;
    }
    // The list mixes both kinds of record. A row without a NUMPV is not a pre-sale and is refused
    // here.
    if (dm->CdsDavPVNUMPV->AsString().trimmed().isEmpty()) {
        MessageDlg(QString::fromUtf8("O registro selecionado não é uma Pré-venda!!!"), mtWarning, { mbOK });
        AtualizaTimerImportacao();
        return;
    }
    if (MessageDlg(QString::fromUtf8("Confirma o cancelamento desta Pré-Venda?"), mtConfirmation, { mbYes, mbNo })
        == mrYes) {
        sCancelado = true;
        sIDPedido = dm->CdsDavPVID->AsInteger();
        accept();
        return;
    }
    AtualizaTimerImportacao();
}

void TFrmCupomDAVPV::ActAtualizarExecute()
{
    Timer1->stop();
    DmPelgrum->Dados_DavPrevendaAbertos(0);
    AtualizaTimerImportacao();
}

void TFrmCupomDAVPV::ActFecharExecute()
{
    Timer1->stop();
    // A scan or an earlier choice may have left an id behind; 0 tells the caller that nothing was
    // chosen.
    sIDPedido = 0;
    reject();
}

void TFrmCupomDAVPV::ActImportarExecute()
{
    Timer1->stop();
    // Creates the folder on first use, so that the dialog has somewhere to open; an existing
    // folder is no error for mkpath.
    QDir().mkpath(PastaTXT());
    QFileDialog dialogo(this, QString(), PastaTXT(), QStringLiteral("Arquivos Texto (*.txt);;Todos os arquivos (*)"));
    dialogo.setObjectName(QStringLiteral("OpenDialog"));
    // Our own dialog, so that it is a modal window of this program that tests can answer.
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty()) {
        const QString arquivo = dialogo.selectedFiles().constFirst();
        if (QFileInfo::exists(arquivo)) {
            // Emptied before loading, so that the id read below can only come from this file.
            LimpaPedido();
            if (DmPelgrum->CarregaDadosClientDataSet(arquivo)) {
                sCancelado = false;
                sIDPedido = DmPelgrum->CdsPedidosID->AsInteger();
                accept();
                return;
            }
        }
    }
    AtualizaTimerImportacao();
}

// One scan of the folder. It imports at most one file: the first success ends the loop and closes
// the window, and the remaining files wait for the next time it is opened.
void TFrmCupomDAVPV::Timer1Timer()
{
    Timer1->stop();
    sIDPedido = 0;
    LimpaPedido();
    // QDir matches name filters without regard to case unless told otherwise, so PEDIDO.TXT is
    // found too. Unsorted means that the files come in whatever order the system returns them.
    const QFileInfoList arquivos
        = QDir(PastaTXT())
              .entryInfoList({ QStringLiteral("*.txt") }, QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& info : arquivos) {
        const QString caminho = info.absoluteFilePath();
        // Taken before the import. If another program is still writing the file, the stored mark
        // is the old one and the next scan sees a difference and tries again.
        const TMarcaArquivo marca { info.size(), info.lastModified() };
        // For a path not in the table, value returns a default mark with size -1. No file has that
        // size, so a new file is never skipped; a failed one is skipped until its size or its time
        // changes.
        if (FFalhas.value(caminho) == marca)
            continue;
        if (DmPelgrum->CarregaDadosClientDataSet(caminho)) {
            FFalhas.remove(caminho);
            sIDPedido = DmPelgrum->CdsPedidosID->AsInteger();
            break;
        }
        // Still there: it failed, or holds only other terminals' pre-sales (which stay silent).
        if (QFileInfo::exists(caminho))
            FFalhas.insert(caminho, marca);
    }
    // Nothing was imported: the next scan is due in a second. Only a scan that found an order
    // falls through and closes the window.
    if (sIDPedido == 0) {
        Timer1->start();
        return;
    }
    sCancelado = false;
    accept();
}
