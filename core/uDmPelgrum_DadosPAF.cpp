// The fiscal-printer records the start-up and the folders below the fiscal one read: the
// fiscal-document log, the software-house record and the date of the last reduction Z made by
// hand. Their datasets are the fiscal records' (CriaDadosPAF).

#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/SQLQuery.h"

bool TDmPelgrum::Dados_DocECF(int pID)
{
    Prepara(CdsControleDoc, QryControleDoc,
        { QStringLiteral("select * from controledocecf"), QStringLiteral("where controledocecf.id = :pID") });
    CdsControleDoc->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    return Abre(CdsControleDoc);
}

bool TDmPelgrum::Dados_DocECF(TDateTime pDatai, TDateTime pDataf, const QString& pCaixa)
{
    // Dates and terminal are bound: the terminal comes from the operator or a file, and a date
    // written into the text would depend on the regional separator. The terminal is typed wide, so
    // that a text longer than the column is simply not found.
    QStringList sql { QStringLiteral("select * from controledocecf"),
        QStringLiteral("where controledocecf.data >= :pDatai"), QStringLiteral("and controledocecf.data <= :pDataf") };
    if (!pCaixa.isEmpty())
        sql << QStringLiteral("and controledocecf.caixa = cast(:pCaixa as varchar(1000))");
    Prepara(CdsControleDoc, QryControleDoc, sql);
    TParams& p = CdsControleDoc->Params();
    p.ParamByName(QStringLiteral("pDatai"))->SetAsDate(pDatai);
    p.ParamByName(QStringLiteral("pDataf"))->SetAsDate(pDataf);
    if (!pCaixa.isEmpty())
        p.ParamByName(QStringLiteral("pCaixa"))->SetAsString(pCaixa);
    return Abre(CdsControleDoc);
}

bool TDmPelgrum::Dados_DadosTecnicos()
{
    Prepara(CdsDadosTecnicos, QryDadosTecnicos, { QStringLiteral("select * from dados_tecnicos") });
    return Abre(CdsDadosTecnicos);
}

TDateTime TDmPelgrum::RetornaDataUltimaRedZ()
{
    auto qry = Consulta({ QStringLiteral("select max(x.data_movimento) as data"), QStringLiteral("from registro60m x"),
        QStringLiteral("where x.caixa = cast(:pCaixa as varchar(1000))"), QStringLiteral("and x.automatica = 'N'") });
    qry->ParamByName(QStringLiteral("pCaixa"))->SetAsString(PAFECF->gCaixa);
    qry->Open();
    return qry->Eof() || qry->Fields(0)->IsNull() ? TDateTime(0) : qry->Fields(0)->AsDateTime();
}
