// The benefit order of the main data module: built from a VidaLink authorisation at the
// programme's prices, and the lookups of the benefit sale.

#include "catalog/uDMClientes.h"
#include "catalog/uDmProdutos.h"
#include "checkout/unitVidaLink.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

#include <QScopeGuard>
#include <functional>
#include <optional>

namespace {

// A medicine of the authorisation that is no product of the shop: nothing may be written.
struct EEanVidaLink : Exception {
    using Exception::Exception;
};

} // namespace

bool TDmPelgrum::VerificaAutorizacao(const QString& NAutorizacao)
{
    // Bound, never pasted: the number comes from the operator and the programme.
    // A cancelled order no longer holds its authorisation.
    auto qry = Consulta({ "select p.id from pedido p", "where p.nautoriza_vidalink = :pAutorizacao",
        "and coalesce(p.cancelado, 'N') <> 'S'" });
    qry->ParamByName(QStringLiteral("pAutorizacao"))->SetAsString(NAutorizacao);
    qry->Open();
    return !qry->Eof();
}

double TDmPelgrum::RetornaReembolsoVidaLink(int pID)
{
    auto qry = Consulta({ "select", "coalesce(sum((i.valor_reenbolso+i.valor_subsidio)*i.quantidade),0) as Valor",
        "from pedido_itens i", "where i.idpedido = :pID" });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    qry->Open();
    return qry->Eof() ? 0 : qry->Fields(0)->AsFloat();
}

int TDmPelgrum::RegistraCupomAutorizaaco()
{
    TSolicitacao& s = DmAuxiliar->PBMVidaLink1->Solicitacao;
    TDmProdutos* prod = DmProdutos;
    Dados_Pedido(0, 0);
    Dados_PedidoItens(0);
    // The quantities are the programme's: no item may ask for one.
    const bool mesa = FechamentoMesa;
    FechamentoMesa = true;
    // The item's own rules work out its total as price x quantity; the programme's total is cut
    // to the terminal's decimals, and that one is stored.
    const TDataSetNotifyEvent antesDeGravar = CdsPedidoItens->BeforePost;
    std::optional<double> totalDoPrograma;
    CdsPedidoItens->BeforePost = [this, antesDeGravar, &totalDoPrograma](TDataSet* ds) {
        if (antesDeGravar)
            antesDeGravar(ds);
        if (totalDoPrograma)
            CdsPedidoItensVALOR_TOTAL->SetAsFloat(*totalDoPrograma);
    };
    const auto restaura = qScopeGuard([this, antesDeGravar, mesa] {
        CdsPedidoItens->BeforePost = antesDeGravar;
        FechamentoMesa = mesa;
    });
    try {
        // One action: a row another terminal holds is waited for a bounded time and the whole
        // order written again; when it gives up nothing of it stands.
        int id = 0;
        ExecutaAcaoConcorrente(
            [&] {
                CdsPedidos->Append();
                if (DmClientes && DmClientes->Dados_Contato(CdsPedidosIDCLIENTE->AsInteger()))
                    PreencheDadosCliente(0);
                const TDateTime agora = Now();
                CdsPedidosDATA_PEDIDO->SetAsDateTime(DateOf(agora));
                CdsPedidosHORA_PEDIDO->SetAsDateTime(agora);
                CdsPedidosDATA_ENTREGA->SetAsDateTime(DateOf(agora));
                CdsPedidosHORA_ENTREGA->SetAsDateTime(agora);
                CdsPedidosVALOR->SetAsFloat(0);
                CdsPedidosVALOR_TOTAL->SetAsFloat(0);
                CdsPedidosNAUTORIZA_VIDALINK->SetAsString(s.Autorizacao);
                if (!GravaAlteracoes(CdsPedidos))
                    Abort();
                id = CdsPedidosID->AsInteger();
                Dados_PedidoItens(id);
                const int dec = PAFECF->gDecimais;
                Currency total;
                for (int i = 0; i < s.Count(); ++i) {
                    const TMedicamentos& m = s.Items(i);
                    if (!prod->Dados_Produto(m.Ean.trimmed()))
                        throw EEanVidaLink(
                            QStringLiteral("O medicamento de EAN %1 não está cadastrado. Nenhum cupom foi gerado.")
                                .arg(m.Ean.trimmed()));
                    if (!InsereItemCupom(m.Qtd_Autorizada, 0, 0, false))
                        Abort();
                    CdsPedidoItens->Edit();
                    CdsPedidoItensVALOR->SetAsFloat(m.Preco_Venda.ToDouble());
                    const Currency valorTotal = TruncaValor(dec, m.Preco_Venda.ToDouble() * m.Qtd_Autorizada);
                    totalDoPrograma = valorTotal.ToDouble();
                    CdsPedidoItensCANCELADO->SetAsString(QStringLiteral("N"));
                    CdsPedidoItensVALOR_REENBOLSO->SetAsFloat(m.Valor_Reembolso.ToDouble());
                    CdsPedidoItensVALOR_SUBSIDIO->SetAsFloat((m.Preco_AReceber + m.Valor_Subsidio).ToDouble());
                    const bool gravou = GravaAlteracoes(CdsPedidoItens);
                    totalDoPrograma.reset();
                    if (!gravou)
                        Abort();
                    total += valorTotal;
                }
                CdsPedidos->Edit();
                CdsPedidosVALOR->SetAsFloat(total.ToDouble());
                CdsPedidosVALOR_TOTAL->SetAsFloat(total.ToDouble());
                if (!GravaAlteracoes(CdsPedidos))
                    Abort();
            },
            [this] {
                Dados_Pedido(0, 0);
                Dados_PedidoItens(0);
            });
        return id;
    } catch (const EEanVidaLink& e) {
        Dados_Pedido(0, 0);
        Dados_PedidoItens(0);
        MessageDlg(e.Message(), mtWarning, { mbOK });
        return 0;
    } catch (const EAbort&) {
        Dados_Pedido(0, 0);
        Dados_PedidoItens(0);
        return 0;
    } catch (...) {
        Dados_Pedido(0, 0);
        Dados_PedidoItens(0);
        throw;
    }
}
