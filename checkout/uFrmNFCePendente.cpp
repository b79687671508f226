// The pending list. Only open, unconfirmed orders: a document issued and confirmed, or
// cancelled, is never offered for a second issue. Another terminal's order is shown only once its
// document may exist, and only its own terminal may finish it: its device alone can tell what it
// issued, and a resend here would issue a second document.

#include "checkout/uFrmNFCePendente.h"

#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "fiscal/nfce/FscNFe.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/Dialogs.h"

TFrmNFCePendente::TFrmNFCePendente(QWidget* parent)
    : TFrmNFCeLista(
        { QStringLiteral("select p.id,p.data_pedido,pedido_num, p.data_entrega,p.idcliente,"),
            QStringLiteral("p.cliente,p.valor_total,p.caixa from pedido p"),
            QStringLiteral("where p.cancelado = 'N' and p.confirmada = 'N'"),
            // A denied note is no sale and waits for nothing.
            QStringLiteral("and coalesce(p.status_nfe, '') not in ") + TFscNFe::ListaSqlCstatDenegada(),
            QStringLiteral("and ( ((p.chave_nfe is null or p.chave_nfe = '')"),
            QStringLiteral("and (p.coo is null or p.coo <=0)"), QStringLiteral("and p.nfe_tipoemiss is null)"),
            QStringLiteral("or (codigosefaz is not null and numerosessao is not null)"),
            // An NFC-e recorded, or sent without its answer, whose steps after the emission never ran.
            QStringLiteral("or (p.chave_nfe <> '' and p.nfe_tipoemiss is not null) or p.chave_nfe_envio <> '' )"),
            // Another register's order still being rung up there is none of this list's business.
            QStringLiteral("and (coalesce(p.caixa, '') in ('', :pCaixa) or p.numerosessao > 0"),
            QStringLiteral("or p.chave_nfe <> '' or p.chave_nfe_envio <> '')"),
            QStringLiteral("order by p.data_entrega desc") },
        { { QStringLiteral("DATA_PEDIDO"), QString() }, { QStringLiteral("ID"), QString::fromUtf8("Número do Pedido") },
            { QStringLiteral("IDCLIENTE"), QString() }, { QStringLiteral("CLIENTE"), QString() },
            { QStringLiteral("VALOR_TOTAL"), QString() }, { QStringLiteral("CAIXA"), QStringLiteral("Caixa") } },
        parent)
{
    setObjectName(QStringLiteral("FrmNFCePendente"));
    setWindowTitle(QStringLiteral("Selecionar NFCe pendente"));
    CamposData = { QStringLiteral("DATA_PEDIDO"), QStringLiteral("DATA_ENTREGA") };
    CamposValor = { QStringLiteral("VALOR_TOTAL") };
}

QString TFrmNFCePendente::TerminalLocal()
{
    return DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gCaixa : QString();
}

bool TFrmNFCePendente::PodeEscolher()
{
    const QString caixa = CdsLista->FieldByName(QStringLiteral("CAIXA"))->AsString().trimmed();
    if (caixa.isEmpty() || caixa == TerminalLocal())
        return true;
    MessageDlg(QString::fromUtf8("O pedido %1 é do caixa %2: só o caixa %2 pode reenviá-lo ou cancelá-lo.")
                   .arg(CdsLista->FieldByName(QStringLiteral("ID"))->AsInteger())
                   .arg(caixa),
        mtWarning, { mbOK });
    return false;
}

void TFrmNFCePendente::ParametrosLista()
{
    CdsLista->Params().ParamByName(QStringLiteral("pCaixa"))->SetAsString(TerminalLocal());
}
