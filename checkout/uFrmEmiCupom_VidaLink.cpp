// The sale screen's benefit sale: an order built from a VidaLink authorisation, opened as a
// document with its items registered, then closed as any sale.

#include "catalog/uDmProdutos.h"
#include "checkout/uFechamentoVenda.h"
#include "checkout/uFrmAutorizaVidaLink.h"
#include "checkout/uFrmEmiCupom.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/comp/FscECF.h"
#include "platform/ui/Dialogs.h"

#include <QLineEdit>

void TFrmEmiCupom::ActEmitirCupomVidaLinkExecute()
{
    if (Bloqueado())
        return;
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    // The printer's checks belong to a fiscal-printer terminal: elsewhere there is no printer to
    // ask and the sale could never start.
    if (gTipoDocFiscal == cDocECF) {
        QString mensagem;
        if (!paf->VerificacoesPAFECF(mensagem)) {
            MessageDlg(mensagem, mtWarning, { mbOK });
            paf->sControleECFAtivo = 2;
            return;
        }
    }
    const bool pedidoAberto = dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty();
    const bool ecfOcupada = gTipoDocFiscal == cDocECF && EstadoECF() != TFscECFEstado::estLivre;
    if (pedidoAberto || ecfOcupada) {
        MessageDlg(QStringLiteral("É necessário fechar ou cancelar o cupom em aberto \r\nantes de prosseguiur com esta "
                                  "operação!"),
            mtWarning, { mbOK });
        EdtProduto->setFocus();
        return;
    }
    int id = 0;
    {
        TFrmAutorizaVidaLink janela(this);
        janela.exec();
        id = janela.sIDPedido;
    }
    if (id < 1)
        return;
    dm->Dados_Pedido(id, 0);
    dm->Dados_PedidoItens(id);
    if (dm->CdsPedidosCOO->AsInteger() != 0) {
        MessageDlg(QStringLiteral("Este pedido não pode ser impresso!!!"), mtWarning, { mbOK });
        EsvaziaPedidoTela();
        return;
    }
    dm->PreencheClienteCupomContato(dm->CdsPedidosIDCLIENTE->AsInteger());
    sDAV = true;
    ActIncluirCupomExecute();
    sDAV = false;
    if (paf->sControleECFAtivo != 0 || dm->CdsPedidos->IsEmpty())
        return;
    if (!CarregaItensMesaDAV(false))
        return;
    paf->AtualizaINI(false);
    // The sale now waits for the closing (F4).
}
