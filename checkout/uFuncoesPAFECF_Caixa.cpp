/*
 * Finds the company a till belongs to and the balance of an open till session, by queries on
 * dados_pdv, caixa and caixa_mov. The company is looked up either from the till number already in
 * gCaixa or from the fiscal printer's serial number, which also sets gCaixa. A lookup that finds
 * no row gives 0.
 */
#include "core/uDmFsc.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/comp/FscECF.h"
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

// Credits minus debits of the session opened on that day and not yet closed: credits of 150,00 and
// debits of 40,00 give 110,00.
double TFuncoesPAF::RetornaSaldoCaixa(const QString& pCaixa, TDateTime pData)
{
    auto qry = Consulta({ "select c.id, (select sum(m.valor) from caixa_mov m", "              where m.id_caixa = c.id",
        "              and m.dc = 'C') as credito,", "             (select sum(m.valor) from caixa_mov m",
        "              where m.id_caixa = c.id", "              and m.dc = 'D') as dedito", "from caixa c",
        "where c.data_abertura = :pData", "and c.caixa = :pCaixa", "and c.data_fechamento is null" });
    qry->ParamByName(QStringLiteral("pData"))->SetAsDate(DateOf(pData));
    qry->ParamByName(QStringLiteral("pCaixa"))->SetAsString(pCaixa);
    qry->Open();
    if (qry->Eof())
        return 0;
    // Summed as money, so that the balance compares exactly with the cash-out limit.
    const Currency saldo = qry->FieldByName(QStringLiteral("credito"))->AsCurrency()
        - qry->FieldByName(QStringLiteral("dedito"))->AsCurrency();
    return saldo.ToDouble();
}

int TFuncoesPAF::RetornaIDEmpresa()
{
    const QString serie = DmFsc ? DmFsc->FscECF1->NumSerie() : QString();
    auto qry = Consulta({ "select d.caixa,d.idempresa from dados_pdv d", "where d.serial_ecf = :pSerial" });
    qry->ParamByName(QStringLiteral("pSerial"))->SetAsString(serie);
    qry->Open();
    if (qry->Eof())
        return 0;
    // The till number is taken over only when the serial number matches a row; otherwise gCaixa
    // keeps its value.
    gCaixa = qry->FieldByName(QStringLiteral("caixa"))->AsString();
    return qry->FieldByName(QStringLiteral("idempresa"))->AsInteger();
}
