// The sale screen's fuel entry: the dispensing screen, and the chosen dispensing queued as the
// next item.
#include "checkout/uFrmEmiCupom_Posto.h"

#include "catalog/uDmProdutos.h"
#include "checkout/uFrmEmiCupom.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/paf/uFrmMenuFiscal.h"
#include "fuel/uDmPosto.h"
#include "fuel/uFrmCupomAbastecimento.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

namespace emicupomposto {

namespace {

bool PostoAutomaticoLivre()
{
    TDmPelgrum* dm = DmPelgrum;
    return gTipoDocFiscal == cDocECF && dm->sPostoAutomatico == QLatin1String("S")
        && !(dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty());
}

} // namespace

void AbreAbastecimentoAutomatico(TFrmEmiCupom& Tela)
{
    if (!PostoAutomaticoLivre())
        return;
    // A modal window inside a focus change would run in the middle of it; a second request while
    // one window is up finds it there.
    QTimer::singleShot(0, &Tela, [tela = &Tela] {
        if (QApplication::activeModalWidget() || !PostoAutomaticoLivre())
            return;
        RunGuarded([tela] { tela->ActAbastecimentoExecute(); });
    });
}

} // namespace emicupomposto

void TFrmEmiCupom::ActAbastecimentoExecute()
{
    if (Bloqueado())
        return;
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    // The printer's checks belong to a fiscal-printer terminal, as for the screen's other actions.
    if (gTipoDocFiscal == cDocECF) {
        QString mensagem;
        if (!paf->VerificacoesPAFECF(mensagem)) {
            MessageDlg(mensagem, mtWarning, { mbOK });
            paf->sControleECFAtivo = 2;
            return;
        }
    }
    const int pedido = dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty() ? dm->CdsPedidosID->AsInteger() : 0;
    if ((pedido > 0 ? paf->RetornaTotalAbastcimentoCupom(pedido) : 0) >= paf->gAbastCupom) {
        MensagemProd(QStringLiteral("Total de abastecimentos permitidos já atingido!"));
        EdtProduto->setFocus();
        return;
    }
    {
        TFrmCupomAbastecimento janela(this);
        janela.OnMenuFiscal = [] {
            TFrmMenuFiscal menu;
            menu.exec();
        };
        janela.exec();
    }
    if (gAbastecimento.ID <= 0)
        return;
    sNotaEletronica = gAbastecimento.NumeroDoc;
    TDmPosto* posto = DmPosto;
    if (!posto->Dados_Bicos(gAbastecimento.Num_Bico)) {
        gAbastecimento = TAbastecimento();
        return;
    }
    gAbastecimento.ID_Bico = posto->CdsBicosID->AsInteger();
    gAbastecimento.ID_Bomba = posto->CdsBicosID_BOMBA->AsInteger();
    gAbastecimento.ID_Tanque = posto->CdsBicosID_TANQUE->AsInteger();
    posto->Dados_Bomba(gAbastecimento.ID_Bomba);
    posto->Dados_Tanque(gAbastecimento.ID_Tanque);
    DmProdutos->Dados_Produto(posto->CdsTanquesID_PRODUTO->AsInteger());
    EnfileiraCodigo(FormatFloat(QStringLiteral("0.000"), gAbastecimento.Litros) + QLatin1Char('x')
            + DmProdutos->CdsProdutosEAN13->AsString(),
        true);
}
