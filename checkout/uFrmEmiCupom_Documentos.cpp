// The sale screen's document utilities: the manual-note sale, the resend of pending documents and
// the NFC-e service commands of the "Opções de NFCe / CFe-SAT" submenu.

#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmListaContigencia.h"
#include "checkout/uFrmNFCePendente.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "core/uMensagem.h"
#include "fiscal/nfce/FscDFeConfiguracoes.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "fiscal/nfce/FscNFeWebServices.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace {

// NUMERO_DOC holds ten characters: a longer number could never be saved with the order.
constexpr int kTamanhoNumeroDoc = 10;

} // namespace

// Takes a number typed by the operator, refuses it or keeps it in sNotaManual, then starts the new
// sale through ActIncluirCupomExecute. The field is emptied first, so a cancelled prompt or a
// refusal leaves no number from an earlier note behind; LiberaCaixaFechamento empties it again
// once a sale is closed.
void TFrmEmiCupom::NotaManual1Click()
{
    sNotaManual.clear();
    QString numero;
    if (!InputQuery(
            QStringLiteral("Registro de nota manual"), QStringLiteral("Nº da Nota:"), numero, kTamanhoNumeroDoc))
        return;
    numero = numero.trimmed();
    QString recusa;
    // The checks run from cheapest to dearest, and the lookup of issued notes is reached only by
    // text that holds a digit. One digit is enough: "A-12" goes on to the lookup, "ABC" is
    // refused, and a blank answer stops at the first test.
    if (numero.isEmpty())
        recusa = QStringLiteral("É necessário informar um numero!");
    else if (!std::any_of(numero.begin(), numero.end(), [](QChar c) { return c.isDigit(); }))
        recusa = QStringLiteral("O número informado não é valido. Verifique!");
    else if (DmPelgrum->VerificaNotaManualEmitida(numero))
        recusa = QStringLiteral("O nota informada já esta emitida. Verifique!");
    if (!recusa.isEmpty()) {
        MessageDlg(recusa, mtWarning, { mbOK });
        throw EAbort();
    }
    // The number must be in place before the sale is opened by the next call.
    sNotaManual = numero;
    ActIncluirCupomExecute();
}

void TFrmEmiCupom::ReenviarPendentes1Click()
{
    TDmPelgrum* dm = DmPelgrum;
    // Both globals are set before any check, so they hold even when the command is refused below.
    // F4 then closes the order as a CF-e, unless PedidoComNFCe makes ActFechamentoCupomExecute
    // switch it to NFC-e.
    gListaPedidos = false;
    gTipoDocFiscal = cDocSAT;
    // A settled order left on the screen is no open sale to be resolved first.
    if (dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty()
        && !dm->MotivoPedidoEncerrado(dm->CdsPedidosID->AsInteger()).isEmpty())
        LimpaTelaVenda();
    if (dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty()) {
        MessageDlg(QStringLiteral("Existe um registro em aberto. Resolva antes de prosseguir!"), mtWarning, { mbOK });
        EdtProduto->setFocus();
        throw EAbort();
    }
    int id = 0;
    {
        TFrmNFCePendente lista(this);
        lista.exec();
        id = lista.sIDPedido;
    }
    // Dados_Pedido makes the chosen order the current one in CdsPedidos; with no valid id, or an
    // order that cannot be loaded, the command ends quietly.
    if (id <= 0 || !dm->Dados_Pedido(id, 0))
        return;
    // Settled by another road since the list was read: it is no sale to resend.
    if (const QString encerrado = dm->MotivoPedidoEncerrado(id); !encerrado.isEmpty()) {
        // The settled order was already loaded by Dados_Pedido above, so the screen is cleared
        // before the refusal is shown; otherwise it would stay as the current sale.
        LimpaTelaVenda();
        MessageDlg(encerrado + QStringLiteral(" e não pode ser reenviado."), mtWarning, { mbOK });
        return;
    }
    // F4 then finishes it: an order holding its key is never sent again, and one holding a
    // session number has that session asked of the device first.
    CarregaPedidoTela(id);
    DesconfirmaPagamentos();
    PnInforma->setText(QStringLiteral("Caixa Ocupado!"));
}

void TFrmEmiCupom::EmitirContingencia1Click()
{
    TDmPelgrum* dm = DmPelgrum;
    if (dm->sFormas != 1)
        return;
    {
        TFrmListaContigencia lista(this);
        lista.exec();
    }
    // Loading id 0 is also how LiberaCaixaFechamento frees the register: no order, items or
    // payments used by the list stay current on the sale screen.
    dm->Dados_Pedido(0, 0);
    dm->Dados_PedidoItens(0);
    dm->Dados_PedidoFP(0, false);
}

// Asks six questions in a fixed order and sends the answers by position: 0 to 4 are the numbers, 5
// is the justification, which Inutiliza takes as its second argument. Cancelling any prompt leaves
// before the service is called.
void TFrmEmiCupom::InutilizarNumeracao1Click()
{
    const QString titulo = QStringLiteral("WebServices Inutilização ");
    QStringList respostas;
    for (const char* pergunta : { "Ano", "Modelo", "Serie", "Número Inicial", "Número Final", "Justificativa" }) {
        QString resposta;
        if (!InputQuery(titulo, QString::fromUtf8(pergunta), resposta))
            return;
        respostas << resposta;
    }
    try {
        // All five numbers are converted before the call and inside the try, so an Exception from
        // a bad answer is shown and nothing is sent.
        int n[5];
        for (int i = 0; i < 5; ++i)
            n[i] = StrToInt(respostas[i]);
        DmFsc->FscNFe1->WebServices().Inutiliza(
            DmPelgrum->CdsEmpresaCNPJ_CPF->AsString(), respostas[5], n[0], n[1], n[2], n[3], n[4]);
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
}

void TFrmEmiCupom::VerificarStatusServico1Click()
{
    TWebServicesConf* ws = DmFsc->FscNFe1->Configuracoes()->WebServices();
    // Visualizar belongs to the configuration shared through DmFsc, so its value is kept here and
    // put back both after success and after a caught Exception, before the message is shown.
    const bool visualizar = ws->Visualizar;
    // The component shows the answer itself.
    ws->Visualizar = true;
    try {
        ComMensagemAguarde(QStringLiteral("Aguarde... Verificando Status do serviço!"),
            [] { DmFsc->FscNFe1->WebServices().StatusServico().Executar(); });
    } catch (const Exception& e) {
        ws->Visualizar = visualizar;
        ShowMessage(e.Message());
        return;
    }
    ws->Visualizar = visualizar;
}

void TFrmEmiCupom::GerarArquivoPDF1Click()
{
    if (DmPelgrum->CdsPedidos->Active() && !DmPelgrum->CdsPedidos->IsEmpty())
        return;
    TFscNFe* nfe = DmFsc->FscNFe1;
    QFileDialog dialogo(this, QStringLiteral("Selecione a NFE"), nfe->Configuracoes()->Arquivos()->PathSalvar(),
        QStringLiteral("Arquivos NFE (*-nfe.XML *-nfe.xml);;Arquivos XML (*.XML *.xml);;Todos os Arquivos (*.*)"));
    dialogo.setObjectName(QStringLiteral("OpenDialog"));
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setDefaultSuffix(QStringLiteral("-nfe.XML"));
    // Emptied before the dialog opens, so the PDF is made from the chosen file alone; cancelling
    // the dialog therefore leaves the list empty.
    nfe->NotasFiscais().Clear();
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return;
    try {
        nfe->NotasFiscais().LoadFromFile(dialogo.selectedFiles().constFirst(), false);
        nfe->NotasFiscais().ImprimirPDF();
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
}
