// The sale's side of TEF: a payment row's transaction, its receipt after the document, and the
// resolution of the transactions an order leaves pending.

#include "checkout/uRespostaTEF.h"
#include "checkout/uTEFVenda.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Currency.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QFile>

bool RealizaVendaTEF(int pTipo, int pControle)
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    paf->gDonoTEF = QStringLiteral("PEDIDO ") + QString::number(dm->CdsPedidoFPIDPEDIDO->AsInteger());
    paf->ApagaArquivosTEF(pControle);
    paf->CarregarDadosPathTEF();
    if (!paf->VerificaGerenciadorComReinicio(
            QStringLiteral("Erro ao ativar o GP automaticamente. Proceda a ativação manual!")))
        return false;
    paf->gValor = SomenteNumeros(FormatFloat(QStringLiteral("0.00"), dm->CdsPedidoFPVALOR->AsFloat()));
    paf->gNumeroCupom = QString::number(dm->CdsPedidos->Active() ? dm->CdsPedidosCOO->AsInteger() : 0)
                            .rightJustified(6, QLatin1Char('0'));
    paf->FuncaoVendaTEF(pTipo);
    Sleep(2000);
    bool aprovado = false;
    bool cheque = false;
    QString mensagem;
    paf->AnalizaArquivoRetorno(aprovado, mensagem, cheque, pControle, QString());
    paf->RestauraAplicativo();
    if (aprovado) {
        if (cheque && paf->sTipoTef == 1) {
            paf->ExibeMensagem(0, mensagem);
            MessageDlg(QStringLiteral("Operação concluida com sucesso!"), mtInformation, { mbOK });
        } else
            paf->ExibeMensagem(5, mensagem);
        return true;
    }
    paf->ApagaArquivosTEF(pControle);
    MessageDlg(mensagem, mtInformation, { mbOK });
    return false;
}

bool ImprimeCupomTEF(const QString& pFormaPag, int pControle, double pValor, int pVinculados)
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    // The copies from the payment's own answer, not the last exchange's.
    QFile copia(paf->ArquivoCopiaTEF(pControle));
    const TRespostaTEF r = LeRespostaTEF(copia.open(QIODevice::ReadOnly) ? copia.readAll() : QByteArray(), paf->sTipoTef);
    const int vias = paf->sTEFViaUnica && r.PossuiCampo29 ? 2 : 1;
    int tipoRel = 0;
    for (;;) {
        if (paf->ImprimeTransacaoTEFDocumento(tipoRel, vias, pControle, pFormaPag, paf->gNumeroCupom, pValor)) {
            Sleep(2000);
            const bool tipo02 = paf->sTipoTef == 0 || paf->sTipoTef == 2;
            if (!(tipo02 && pControle < pVinculados))
                paf->ConfirmaTransacao(pControle, QString());
            return true;
        }
        if (!PedeConfirmacao(QStringLiteral("Impressora não responde. Tentar novamente?"))) {
            Sleep(2000);
            return false;
        }
        if (gTipoDocFiscal == cDocECF)
            paf->FechaCupomNaoFiscalECF();
        tipoRel = 1;
    }
}

void ImprimeCuponsTEFPedido(int pIDPedido)
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    if (paf->gCartoes < 1)
        return;
    const QList<int> vinculadas = FormasPagVinculadasTEF(pIDPedido, paf->sTipoTef);
    if (vinculadas.isEmpty())
        return;
    dm->Dados_PedidoFP(pIDPedido, false);
    bool impressos = true;
    for (int n = 1; n <= vinculadas.size() && impressos; ++n) {
        if (!dm->CdsPedidoFP->Locate(QStringLiteral("ID"), vinculadas.at(n - 1)))
            continue;
        const QString forma = dm->CdsPedidoFPTIPO_DOCUMENTO->AsInteger() == 1 ? paf->gCHEQUE : paf->gCARTAO;
        const double valor = (Currency(dm->CdsPedidoFPVALOR->AsFloat()) + Currency(dm->CdsPedidoFPTROCO->AsFloat())
            - Currency(dm->CdsPedidoFPDESCONTO->AsFloat()))
                                 .ToDouble();
        impressos = ImprimeCupomTEF(forma, n, valor, vinculadas.size());
        if (impressos && dm->CdsPedidoFPCONFIRMADO->AsString() != QLatin1String("S")) {
            dm->CdsPedidoFP->Edit();
            dm->CdsPedidoFPCONFIRMADO->SetAsString(QStringLiteral("S"));
            GravaAlteracoes(dm->CdsPedidoFP);
        }
    }
    if (impressos) {
        Sleep(1000);
        for (int n = 1; n <= vinculadas.size(); ++n) {
            paf->ApagaArquivosTEF(n);
            Sleep(1000);
        }
        QFile::remove(paf->ArqTemp);
        return;
    }
    ResolvePendenciasTEFPedido(pIDPedido, true, false);
}

bool ResolvePendenciasTEFPedido(int pIDPedido, bool FechamentoCupom, bool AberturaSistema)
{
    TDmPelgrum* dm = DmPelgrum;
    if (pIDPedido <= 0 || !dm->Dados_PedidoFP(pIDPedido, true))
        return true;
    return dm->PAFECF->VerificaResolvePendenciaTEF(dm->CdsPedidoFP, FechamentoCupom, AberturaSistema);
}
