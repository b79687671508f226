// The steps that turn an order whose document is out into a finished sale.

#include "checkout/uFechamentoVenda.h"
#include "checkout/uLancamentosVenda.h"
#include "checkout/uTEFVenda.h"
#include "checkout/unitVidaLink.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/comp/FscECF.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

std::function<bool(TFrmEmiCupom&, TEstadoFechamento&)> gEmiteNFCeFechamento = EmiteNFCeFechamento;

namespace {

// The fiscal printer's current coupon number; 0 without a printer that answers.
int CupomECF()
{
    try {
        if (DmFsc && DmFsc->FscECF1 && DmFsc->FscECF1->Ativo())
            return DmFsc->FscECF1->NumCupom().toInt();
    } catch (const Exception&) {
    }
    return 0;
}

QString ModeloDoTipo(int pTipo)
{
    switch (pTipo) {
    case cDocECF:
        return QStringLiteral("2D");
    case cDocNFCe:
        return QStringLiteral("65");
    case cDocSAT:
        return QStringLiteral("59");
    default:
        return QStringLiteral("XX");
    }
}

// The number the programme is given for the document: the fiscal printer's coupon, or
// elsewhere the document's own number (the CF-e's nCFe, the NFC-e's nNF) or the order's.
QString NumeroDocumentoVidaLink(int pTipo)
{
    TDmPelgrum* dm = DmPelgrum;
    if (pTipo == cDocECF)
        return QString::number(CupomECF());
    const QString chave = SomenteNumeros(dm->CdsPedidosCHAVE_NFE->AsString());
    if (chave.size() == 44 && pTipo == cDocSAT)
        return QString::number(chave.mid(31, 6).toInt());
    if (chave.size() == 44 && pTipo == cDocNFCe)
        return QString::number(chave.mid(25, 9).toInt());
    return QString::number(dm->CdsPedidosID->AsInteger());
}

// The fiscal printer's number, or elsewhere the terminal's.
QString NumeroEquipamentoVidaLink(int pTipo)
{
    if (pTipo == cDocECF) {
        try {
            if (DmFsc && DmFsc->FscECF1 && DmFsc->FscECF1->Ativo())
                return DmFsc->FscECF1->NumECF();
        } catch (const Exception&) {
        }
        return QString();
    }
    return QString::number(DmPelgrum->PAFECF->gCaixa.toInt());
}

// The report of the benefit sale and its linked receipt; false when the programme refused it.
bool ExecutaBeneficioVidaLink()
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    const int tipo = gTipoDocFiscal;
    TPBMVidaLink* vl = DmAuxiliar->PBMVidaLink1;
    const QString coo = NumeroDocumentoVidaLink(tipo);
    if (!vl->ConfirmaVenda(NumeroEquipamentoVidaLink(tipo), coo, dm->CdsPedidosNAUTORIZA_VIDALINK->AsString())) {
        MessageDlg(QStringLiteral("Erro ao confirmar a autorização!"), mtWarning, { mbOK });
        return false;
    }
    const double reembolso = dm->RetornaReembolsoVidaLink(dm->CdsPedidosID->AsInteger());
    const QString texto = vl->Solicitacao.ComprovanteVinculado.join(QStringLiteral("\r\n"));
    if (tipo == cDocECF)
        paf->EmiteGerencialVidaLink(texto, coo, paf->gCONVENIO, reembolso);
    else
        paf->EmiteGerencialVidaLinkNFCe(texto, coo, paf->gCONVENIO, reembolso);
    return true;
}

} // namespace

void ExecutaPosEmissao(TEstadoFechamento& Estado)
{
    TDmPelgrum* dm = DmPelgrum;
    const int tipo = gTipoDocFiscal;
    const int id = dm->CdsPedidosID->AsInteger();

    // The header: confirmed with the model of the document it became.
    if (dm->CdsPedidos->State() == TDataSetState::dsBrowse)
        dm->CdsPedidos->Edit();
    if (dm->sGerencal_NFCe == QStringLiteral("S") && dm->CdsPedidosCOO->AsInteger() == 0) {
        const int coo = CupomECF();
        if (coo > 0)
            dm->CdsPedidosCOO->SetAsInteger(coo);
    }
    dm->CdsPedidosCONFIRMADA->SetAsString(QStringLiteral("S"));
    dm->CdsPedidosMODELO->SetAsString(ModeloDoTipo(tipo));
    if (dm->CdsPedidosABASTECIMENTO->AsString() == QStringLiteral("S"))
        dm->CdsPedidosSTATUS_ABASTEC->SetAsInteger(4);
    // Without the confirmation nothing else may follow: the stock, accounts and cash of a sale
    // belong to a confirmed order.
    if (!GravaAlteracoes(dm->CdsPedidos)) {
        Estado.Sucesso = false;
        return;
    }

    // Items a waiter added while the table was being sold go to a new account of that table.
    if (dm->CdsPedidosID_MESA->AsInteger() > 0)
        dm->EncerraMesaVendida(dm->CdsPedidosID_MESA->AsInteger());

    // Stock.
    if (dm->CdsPedidosID_CLASSIFICACAO->AsInteger() != 0
        && dm->Dados_PedidoClassificacao(0, dm->CdsPedidosID_CLASSIFICACAO->AsInteger(), false)
        && dm->CdsPedidoClassBAIXAR_ESTOQUE->AsString() == QStringLiteral("S")) {
        dm->Dados_PedidoItens(id);
        // A stock write that failed undid itself: the sale must not stand without it.
        if (!dm->Movimenta_Estoque(0, dm->CdsPedidoItens))
            throw Exception(
                QStringLiteral("Não foi possível baixar o estoque do pedido %1: %2").arg(id).arg(dm->sErroEstoque));
    }

    // The day's A2 (a fiscal-printer payment counts once, with the order it confirms),
    // instalments and cash credits of the payments.
    QString historico;
    if (tipo == cDocSAT)
        historico = QStringLiteral("EMISSÃO CFe: Pedido ") + QString::number(id) + QStringLiteral(" Nro. Sessao= ")
            + QString::number(Estado.NumeroSessao);
    else if (tipo == cDocListaPedidos)
        historico = QStringLiteral("Pedido Nro: ") + QString::number(id);
    lancamentosvenda::LancaPagamentos(dm, id, tipo == cDocECF, historico);

    dm->AjustarMD5Pedido(id);
}

void ExecutaPassosExternos(TEstadoFechamento& Estado)
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    const int tipo = gTipoDocFiscal;
    const int id = dm->CdsPedidosID->AsInteger();

    // Card receipts: printing them also confirms the TEF transactions. Without TEF (gCartoes 0)
    // there is nothing to print and no file to delete. A receipt given up undoes the cards, and
    // the document goes with them.
    const bool cartoes = ImprimeCuponsTEFPedido(id, Estado.BloqueiaEntrada);
    dm->Dados_PedidoFP(id, false);
    if (!cartoes) {
        Estado.Sucesso = false;
        Estado.CartaoDesfeito = true;
        return;
    }

    // Credit-sale slips.
    for (dm->CdsPedidoFP->First(); !dm->CdsPedidoFP->Eof(); dm->CdsPedidoFP->Next()) {
        const int k = dm->CdsPedidoFPTIPO_DOCUMENTO->AsInteger();
        if (k < 3 || k > 5 || dm->CdsPedidoFPVINCULAR->AsString() != QStringLiteral("S"))
            continue;
        if (tipo == cDocECF)
            paf->EmiteGerencialVendaPrazo(dm->CdsPedidosDATA_PEDIDO->AsDateTime(), dm->CdsPedidosVALOR_TOTAL->AsFloat(),
                dm->CdsPedidosCLIENTE->AsString());
        else
            paf->EmiteGerencialVendaPrazoNFCe(dm->CdsPedidosDATA_PEDIDO->AsDateTime(),
                dm->CdsPedidosVALOR_TOTAL->AsFloat(), dm->CdsPedidosCLIENTE->AsString());
    }

    // Pharmacy benefit: the sale reported to the programme now that its document is out. A
    // refusal fails the closing, except on the fiscal printer: its coupon is closed and stands,
    // and the failure road there would cancel it.
    if (!dm->CdsPedidosNAUTORIZA_VIDALINK->AsString().isEmpty() && !ExecutaBeneficioVidaLink() && tipo != cDocECF)
        Estado.Sucesso = false;
}
