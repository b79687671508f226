// The sale screen's NFC-e road (document kind 1) at the closing: the order's note issued through
// the main data module, then its DANFE. A note already recorded on the order is not issued again:
// the closing goes on to the after-emission steps.

#include "checkout/uCancelamentoVenda.h"
#include "checkout/uDmPelgrum_NFCeECF.h"
#include "checkout/uFechamentoVenda.h"
#include "checkout/uFrmEmiCupom.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

bool PedidoComNFCe(int pID)
{
    auto qry = Consulta({ QStringLiteral("select 1 from pedido p where p.id = :pID and ("),
        QStringLiteral("(p.chave_nfe <> '' and p.nfe_tipoemiss is not null) or p.chave_nfe_envio <> '')") });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    qry->Open();
    return !qry->Eof();
}

bool EmiteNFCeFechamento(TFrmEmiCupom& Tela, TEstadoFechamento& Estado)
{
    TDmPelgrum* dm = DmPelgrum;
    const int id = dm->CdsPedidosID->AsInteger();
    bool contingencia = false;
    const auto progresso = [&Tela](const QString& texto) { Tela.ProgressoFechamento(texto); };
    // A failure is told by the closing itself ("Erro ao emitir a NFCe..."), unless the authority
    // holds the note denied or cancelled: then the order is settled and the cashier was told.
    if (!dm->EmiteNFCePedido(id, contingencia, progresso)) {
        // A note the authority holds cancelled left the request that undoes its sale.
        ResolveCancelamentosPendentes(cDocNFCe, false, id);
        auto qry = Consulta({ QStringLiteral("select p.status_nfe, p.cancelado from pedido p where p.id = :pID") });
        qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(id);
        qry->Open();
        Estado.NotaEncerrada = !qry->Eof()
            && (TFscNFe::CstatDenegada(qry->Fields(0)->AsString().trimmed().toInt())
                || qry->Fields(1)->AsString() == QLatin1String("S"));
        return false;
    }
    Estado.Contingencia = contingencia;
    // The note stands once recorded: a printer that fails is told, the sale goes on.
    if (dm->sGerencal_NFCe == QLatin1String("S")) {
        progresso(QStringLiteral("Emitindo o Gerencial da NFCe. Aguarde..."));
        const int coo = nfceecf::EmitereGerecialNFCe(*dm, id, QStringLiteral("QrCod_temp.bmp"));
        // The confirmation saves it with the header: the printer is closed by then.
        if (coo > 0 && dm->CdsPedidosID->AsInteger() == id && dm->CdsPedidosCOO->AsInteger() == 0) {
            if (dm->CdsPedidos->State() == TDataSetState::dsBrowse)
                dm->CdsPedidos->Edit();
            dm->CdsPedidosCOO->SetAsInteger(coo);
        }
        return true;
    }
    if (dm->sGerencal_NFCe == QLatin1String("N") && DmFsc->FscNFe1->NotasFiscais().Count() > 0) {
        try {
            DmFsc->FscNFe1->NotasFiscais()[0].Imprimir();
        } catch (const Exception& e) {
            ShowMessage(e.Message());
        } catch (const std::exception& e) {
            ShowException(e);
        }
    }
    return true;
}
