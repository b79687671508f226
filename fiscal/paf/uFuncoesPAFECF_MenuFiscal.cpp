// The Menu Fiscal's report of the items moved from one restaurant table to another, on the fiscal
// printer's management report.

#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Format.h"

// The query runs before the report is opened, so with no transferred item nothing is sent to the
// printer, and the closing call is reached only when the opening one succeeded.
void TFuncoesPAF::MesasTransferidas()
{
    // The destination is the table that holds the item now (m), the origin the number kept on the
    // item. A null id_mesa_origem fails the "> 0" test, so such items stay out.
    auto qry = Consulta({ QStringLiteral("select i.numero_mesa_orig,m.numero_mesa,"),
        QStringLiteral("i.id_produto,i.descricao,i.preco_total,i.quant"),
        QStringLiteral("from mesas_abertas m, mesas_itens i"), QStringLiteral("where i.id_mesa = m.id"),
        QStringLiteral("and m.status = 0"), QStringLiteral("and i.id_mesa_origem > 0"),
        QStringLiteral("order by i.id") });
    qry->Open();
    if (qry->Eof())
        return;
    if (!Abre_RelatorioGerencial(gIndiceTransfMesa))
        return;
    ImprimeRelatorioGerencial(QStringLiteral("TRANSFERENCIAS ENTRE MESAS"));
    ImprimeRelatorioGerencial(QString());
    // Columns are read by position, so the select's order must not change: 0 origin, 1
    // destination, 3 description (cut to 22 characters), 4 total, 5 quantity. Column 2 is not
    // printed.
    for (; !qry->Eof(); qry->Next())
        ImprimeRelatorioGerencial(QStringLiteral("Orig.: ") + qry->Fields(0)->AsString().trimmed() + QStringLiteral(" ")
            + QStringLiteral("Dest.: ") + qry->Fields(1)->AsString().trimmed() + QStringLiteral(" ")
            + QStringLiteral("Prod.: ") + qry->Fields(3)->AsString().left(22) + QStringLiteral(" ")
            + QStringLiteral("Qtde: ") + FormatFloat(QStringLiteral("0.000"), qry->Fields(5)->AsFloat())
            + QStringLiteral(" ") + QStringLiteral("Valor: ")
            + FormatFloat(QStringLiteral("0.00"), qry->Fields(4)->AsFloat()));
    FechaRelatorioGerencial(0);
}
