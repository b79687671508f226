#include "app/uFuncoesPAFECF.h"
#include "app/uLibrary.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Exceptions.h"

int TFuncoesPAF::RetornaIDEmpresaCaixa()
{
    if (!gConexao)
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add(QStringLiteral("select d.idempresa from dados_pdv d"));
    qry.SQL().Add(QStringLiteral("where d.caixa = :pCaixa"));
    qry.ParamByName(QStringLiteral("pCaixa"))->SetAsString(gCaixa);
    qry.Open();
    return qry.Eof() ? 0 : qry.Fields(0)->AsInteger();
}
