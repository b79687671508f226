// The sale screen's table command (F8) and pre-sale command (F12, or F8 where there are no
// tables): the order made from a table or chosen among the pre-sales is loaded as the sale.

#include "catalog/uDmProdutos.h"
#include "checkout/uFechamentoVenda.h"
#include "checkout/uFrmCupomDAVPV.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFechaMesa.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QLabel>
#include <QPlainTextEdit>

// Turns an existing order into the sale on screen. Both commands let the cashier choose an order
// in a window, refuse one already issued, set sMesa or sDAV, open the sale through
// ActIncluirCupomExecute and have CarregaItensMesaDAV replay the items. The flag must be set
// before the opening, and the items follow only if sControleECFAtivo is 0 and an order is loaded.
// The datasets of DmPelgrum are shared by all these steps, so a refused order is unloaded by
// loading id 0.
void EsvaziaPedidoTela()
{
    TDmPelgrum* dm = DmPelgrum;
    dm->Dados_Pedido(0, 0);
    dm->Dados_PedidoItens(0);
    dm->Dados_PedidoFP(0, false);
}

// Walks the loaded items, registering each on the fiscal printer where there is one and showing it
// on screen. False means the coupon was already cancelled here, so the caller must simply stop.
bool TFrmEmiCupom::CarregaItensMesaDAV(bool pDAV)
{
    TDmPelgrum* dm = DmPelgrum;
    TDmProdutos* prod = DmProdutos;
    TDataSet* itens = dm->CdsPedidoItens;
    for (itens->First(); !itens->Eof(); itens->Next()) {
        // A pre-sale item finds its product by bar code, a table item by product id.
        if (pDAV) {
            itens->Edit();
            GravaAlteracoes(dm->CdsPedidoItens);
            prod->Dados_Produto(dm->CdsPedidoItensEAN13->AsString());
        } else {
            prod->Dados_Produto(dm->CdsPedidoItensIDPRODUTO->AsInteger());
        }
        // The registration is handed only the quantity, so the product and the item number are put
        // in place before it.
        dm->sNumItem = dm->CdsPedidoItensNUM_ITEM->AsInteger();
        // For other document kinds the test stops at the first condition: nothing is registered,
        // but the item still reaches the screen.
        if (gTipoDocFiscal == cDocECF
            && !dm->RegistraItemECF(FormatFloat(QStringLiteral("0.000"), dm->CdsPedidoItensQUANTIDADE->AsFloat()))) {
            MessageDlg(QStringLiteral("Erro ao incluir item. Verifique!"), mtWarning, { mbOK });
            MessageDlg(QString::fromUtf8("O cupom fiscal será cancelado!"), mtWarning, { mbOK });
            ActCancelarCupomExecute();
            return false;
        }
        PnProduto->setText(dm->CdsPedidoItensDESCRICAO->AsString());
        ImprimeItemTela();
        AtualizaTotaisTela(false);
        // A cancelled item is registered first and cancelled afterwards, which keeps the printer's
        // item count in step with the order's numbering.
        if (dm->CdsPedidoItensCANCELADO->AsString() == QStringLiteral("S")) {
            const QString item = ZerosEsquerda(dm->CdsPedidoItensNUM_ITEM->AsString(), 3);
            // Only a fiscal printer holds items to cancel.
            if (gTipoDocFiscal == cDocECF)
                dm->PAFECF->CancelarItemCupom(item);
            Memo->appendPlainText(QStringLiteral("Item cancelado: ") + item);
        }
    }
    return true;
}

void TFrmEmiCupom::ActFecharMesaExecute()
{
    if (Bloqueado())
        return;
    TDmPelgrum* dm = DmPelgrum;
    int id = 0;
    {
        // The inner block destroys the window before the order is loaded; only the chosen id
        // outlives it.
        TFrmFechaMesa janela(this);
        janela.exec();
        id = janela.sIDPedido;
    }
    if (id <= 0)
        return;
    if (!dm->Dados_Pedido(id, 0))
        return;
    dm->Dados_PedidoItens(id);
    // A coupon number other than 0 means the order was already issued.
    if (dm->CdsPedidosCOO->AsInteger() != 0) {
        MessageDlg(QStringLiteral("Este pedido não pode ser impresso!!!"), mtWarning, { mbOK });
        EsvaziaPedidoTela();
        return;
    }
    dm->PreencheClienteCupomContato(dm->CdsPedidosIDCLIENTE->AsInteger());
    sMesa = true;
    ActIncluirCupomExecute();
    // Either condition means that the opening did not leave a usable sale, so no item may be sent.
    if (dm->PAFECF->sControleECFAtivo != 0 || dm->CdsPedidos->IsEmpty())
        return;
    if (!CarregaItensMesaDAV(false))
        return;
    // The confirmation is saved and the table's status updated before the document is cancelled.
    if (dm->CdsPedidosVALOR_TOTAL->AsFloat() == 0) {
        dm->CdsPedidos->Edit();
        dm->CdsPedidosCONFIRMADA->SetAsString(QStringLiteral("S"));
        GravaAlteracoes(dm->CdsPedidos);
        AtualizaStatusMesa(dm->CdsPedidosID_MESA->AsInteger(), 2);
        // Nothing was sold: the order is confirmed without its stock ever moving.
        CancelarDocumentoECF(true, 0, false);
    }
}

void TFrmEmiCupom::ActImprimirDAVExecute()
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    if (gTipoDocFiscal == cDocECF) {
        if (Bloqueado())
            return;
        QString mensagem;
        if (!paf->VerificacoesPAFECF(mensagem)) {
            MessageDlg(mensagem, mtWarning, { mbOK });
            // Left non-zero, the value that the checks after ActIncluirCupomExecute treat as a
            // sale that cannot go on.
            paf->sControleECFAtivo = 2;
            return;
        }
    }
    int id = 0;
    bool cancelado = false;
    {
        TFrmCupomDAVPV janela(this);
        janela.exec();
        id = janela.sIDPedido;
        // Copied out with the id because it is needed only at the end, after the window is gone.
        cancelado = janela.sCancelado;
    }
    if (id < 1) {
        EsvaziaPedidoTela();
        return;
    }
    const bool existe = dm->Dados_Pedido(id, 0);
    dm->Dados_PedidoItens(id);
    // Issued (a fiscal-printer number, a document key or an order list), cancelled, unconfirmed,
    // or taken by another terminal's sale screen.
    if (!existe || dm->CdsPedidosCOO->AsInteger() != 0 || dm->CdsPedidosCONFIRMADA->AsString() != QStringLiteral("S")
        || dm->CdsPedidosCANCELADO->AsString() != QStringLiteral("N")
        || !dm->CdsPedidosCHAVE_NFE->AsString().trimmed().isEmpty()
        || dm->CdsPedidosMODELO->AsString().trimmed() == QStringLiteral("XX") || !dm->ReservaPedidoTerminal(id)) {
        MessageDlg(QStringLiteral("Este pedido não pode ser impresso!!!"), mtWarning, { mbOK });
        EsvaziaPedidoTela();
        // Both flags are cleared so that the next sale is not taken for a pre-sale or a table.
        sDAV = false;
        sMesa = false;
        return;
    }
    // Starts from a blank record so that nothing of the previous customer remains. The data comes
    // from the order itself, with its delivery address.
    gClienteCupom = TClienteCupom();
    gClienteCupom.ID = dm->CdsPedidosIDCLIENTE->AsInteger();
    gClienteCupom.Cliente = dm->CdsPedidosCLIENTE->AsString();
    gClienteCupom.Endereco = dm->CdsPedidosEND_ENTREGA->AsString();
    gClienteCupom.Numero = dm->CdsPedidosNUM_END_ENTREGA->AsString();
    gClienteCupom.Complemento = dm->CdsPedidosCOMPL_END_ENTREGA->AsString();
    gClienteCupom.Bairro = dm->CdsPedidosBAIRRO_END_ENTREGA->AsString();
    gClienteCupom.Cidade = dm->CdsPedidosCID_END_ENTREGA->AsString();
    gClienteCupom.Cep = dm->CdsPedidosCEP_END_ENTREGA->AsString();
    gClienteCupom.UF = dm->CdsPedidosUF_END_ENTREGA->AsString();
    gClienteCupom.CPF = dm->CdsPedidosCNPJCPF->AsString();
    gClienteCupom.Identidade = dm->CdsPedidosINSCEST->AsString();
    sDAV = true;
    ActIncluirCupomExecute();
    // The order was already loaded for this sale, so a failed opening unloads it again.
    if (paf->sControleECFAtivo != 0 || dm->CdsPedidos->IsEmpty()) {
        EsvaziaPedidoTela();
        return;
    }
    if (!CarregaItensMesaDAV(true))
        return;
    // A pre-sale the window returned as cancelled still goes through the whole coupon: its items
    // are loaded, the coupon is closed, and only then is the document cancelled.
    if (cancelado) {
        FechaCupomPrevendaECF();
        CancelarDocumentoECF(true, 0);
    }
}
