// The pending list. Only open, unconfirmed orders: a document issued and confirmed, or
// cancelled, is never offered for a second issue.

#include "checkout/uFrmNFCePendente.h"

TFrmNFCePendente::TFrmNFCePendente(QWidget* parent)
    : TFrmNFCeLista(
        { QStringLiteral("select p.id,p.data_pedido,pedido_num, p.data_entrega,p.idcliente,"),
            QStringLiteral("p.cliente,p.valor_total from pedido p"),
            QStringLiteral("where p.cancelado = 'N' and p.confirmada = 'N'"),
            QStringLiteral("and ( ((p.chave_nfe is null or p.chave_nfe = '')"),
            QStringLiteral("and (p.coo is null or p.coo <=0)"), QStringLiteral("and p.nfe_tipoemiss is null)"),
            QStringLiteral("or (codigosefaz is not null and numerosessao is not null)"),
            // An NFC-e recorded, or sent without its answer, whose steps after the emission never ran.
            QStringLiteral("or (p.chave_nfe <> '' and p.nfe_tipoemiss is not null) or p.chave_nfe_envio <> '' )"),
            QStringLiteral("order by p.data_entrega desc") },
        { { QStringLiteral("DATA_PEDIDO"), QString() }, { QStringLiteral("ID"), QString::fromUtf8("Número do Pedido") },
            { QStringLiteral("IDCLIENTE"), QString() }, { QStringLiteral("CLIENTE"), QString() },
            { QStringLiteral("VALOR_TOTAL"), QString() } },
        parent)
{
    setObjectName(QStringLiteral("FrmNFCePendente"));
    setWindowTitle(QStringLiteral("Selecionar NFCe pendente"));
    CamposData = { QStringLiteral("DATA_PEDIDO"), QStringLiteral("DATA_ENTREGA") };
    CamposValor = { QStringLiteral("VALOR_TOTAL") };
}
