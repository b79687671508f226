#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"

double TDmPelgrum::RetornaEnceranteFinal(int pIDProd)
{
    auto qry = Consulta({ QStringLiteral("select coalesce(max(i.ef),0) from pedido_itens i"),
        QStringLiteral("where i.idproduto = :pIDProd") });
    qry->ParamByName(QStringLiteral("pIDProd"))->SetAsInteger(pIDProd);
    qry->Open();
    return qry->Fields(0)->AsFloat();
}

QString TDmPelgrum::RetornaBicoProduto(int pIDProd)
{
    auto qry = Consulta({ QStringLiteral("select first 1 b.bico_concentrador"),
        QStringLiteral("from tanques_abastec t inner join bicos_abastec b on b.id_tanque = t.id"),
        QStringLiteral("where t.id_produto = :pIDProd"), QStringLiteral("order by b.id") });
    qry->ParamByName(QStringLiteral("pIDProd"))->SetAsInteger(pIDProd);
    qry->Open();
    return qry->Eof() ? QString() : qry->Fields(0)->AsString();
}

double TDmPelgrum::RetornaVolNotasDescontinuidade(int pIDPerda)
{
    auto qry = Consulta({ QStringLiteral("select coalesce((select max(a.encerrante) from abastecimentos a"),
        QStringLiteral("where a.num_bico = p.numbico), 0) - coalesce(p.ef, 0)"), QStringLiteral("from bico_perdas p"),
        QStringLiteral("where p.id = :pID") });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPerda);
    qry->Open();
    return qry->Eof() ? 0.0 : qry->Fields(0)->AsFloat();
}
