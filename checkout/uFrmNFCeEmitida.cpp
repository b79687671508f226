// The issued list. Keys must be present and not empty: an empty key is no issued note.

#include "checkout/uFrmNFCeEmitida.h"

#include "platform/db/ClientDataSet.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Dialogs.h"

#include <QStyledItemDelegate>

namespace {

// The row's STATUS_NFE column decides the text colour of every cell of the row.
class TCorStatusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto* modelo = qobject_cast<const TDataSetTableModel*>(index.model());
        const int coluna = modelo ? modelo->ColumnOfField(QStringLiteral("STATUS_NFE")) : -1;
        if (coluna < 0)
            return;
        const QString status = index.sibling(index.row(), coluna).data(Qt::DisplayRole).toString().trimmed();
        option->palette.setColor(QPalette::Text, TFrmNFCeEmitida::CorStatus(status));
        option->palette.setColor(QPalette::HighlightedText, TFrmNFCeEmitida::CorStatus(status));
    }
};

} // namespace

TFrmNFCeEmitida::TFrmNFCeEmitida(QWidget* parent)
    : TFrmNFCeLista(
        { QStringLiteral("select p.id,p.data_pedido,p.data_entrega,p.idcliente,"),
            QStringLiteral("p.cliente,p.valor_total,p.chave_nfe,p.status_nfe,"),
            QStringLiteral("p.cancelado from pedido p"),
            QStringLiteral("where p.data_entrega >= :pHoje and p.data_entrega < :pAmanha"),
            QStringLiteral("and p.confirmada = 'S'"),
            QStringLiteral("and (p.chave_nfe is not null and p.chave_nfe <> '')"),
            QStringLiteral("and (p.coo is null or p.coo <=0)"), QStringLiteral("order by p.data_entrega desc") },
        { { QStringLiteral("DATA_PEDIDO"), QStringLiteral("Data Gerado") },
            { QStringLiteral("DATA_ENTREGA"), QStringLiteral("Data Envio") },
            { QStringLiteral("IDCLIENTE"), QStringLiteral("Cliente") },
            { QStringLiteral("CLIENTE"), QStringLiteral("Nome do Cliente") },
            { QStringLiteral("VALOR_TOTAL"), QStringLiteral("Valor Total") },
            { QStringLiteral("STATUS_NFE"), QStringLiteral("Status") },
            { QStringLiteral("CHAVE_NFE"), QStringLiteral("Chave NFCe") } },
        parent)
{
    setObjectName(QStringLiteral("FrmNFCeEmitida"));
    setWindowTitle(QStringLiteral("Selecionar NFCe emitida"));
    CamposData = { QStringLiteral("DATA_PEDIDO"), QStringLiteral("DATA_ENTREGA") };
    CamposValor = { QStringLiteral("VALOR_TOTAL") };
    DBGrid1->setItemDelegate(new TCorStatusDelegate(DBGrid1));
}

QColor TFrmNFCeEmitida::CorStatus(const QString& Status)
{
    // A note authorised late (150) is as good as one in time; a cancellation registered late
    // (155) or by another road (136, 151) is still a cancellation.
    const QString s = Status.trimmed();
    if (s == QLatin1String("100") || s == QLatin1String("150"))
        return Qt::darkGreen;
    for (const char* cancelada : { "101", "128", "135", "136", "151", "155" })
        if (s == QLatin1String(cancelada))
            return Qt::red;
    return Qt::black;
}

bool TFrmNFCeEmitida::PodeEscolher()
{
    if (CdsLista->FieldByName(QStringLiteral("CANCELADO"))->AsString() != QLatin1String("N")) {
        MessageDlg(QString::fromUtf8("A NFCe selecionada já esta cancelada!"), mtWarning, { mbOK });
        return false;
    }
    return true;
}

void TFrmNFCeEmitida::ParametrosLista()
{
    // Today by the program's clock; the column holds the time of day too.
    const TDateTime hoje = Date();
    CdsLista->Params().ParamByName(QStringLiteral("pHoje"))->SetAsDateTime(hoje);
    CdsLista->Params().ParamByName(QStringLiteral("pAmanha"))->SetAsDateTime(hoje + 1);
}
