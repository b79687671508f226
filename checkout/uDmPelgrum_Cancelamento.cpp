// The order look-ups of the cancellations and of the pending-document utilities.

#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/SQLQuery.h"

int TDmPelgrum::RetornaUltimaVenda()
{
    // Several terminals share the table: the device cancels this terminal's last document only.
    auto qry = Consulta({ "select max(p.id) as id from pedido p", "where p.caixa = :pCaixa",
        "and p.chave_nfe is not null and p.chave_nfe <> ''" });
    qry->ParamByName(QStringLiteral("pCaixa"))->SetAsString(PAFECF->gCaixa);
    qry->Open();
    return qry->Eof() || qry->Fields(0)->IsNull() ? 0 : qry->Fields(0)->AsInteger();
}

int TDmPelgrum::RetornaPedidoChaveSAT(const QString& pChave)
{
    const QString digitos = SomenteNumeros(pChave);
    if (digitos.isEmpty())
        return 0;
    // Through the unique index of the keys: every closing asks before it stores one.
    auto qry = Consulta({ "select max(p.id) as id from pedido p", "where nullif(trim(p.chave_nfe), '') = :pChave",
        "or nullif(trim(p.chave_nfe), '') = :pChaveCFe" });
    qry->ParamByName(QStringLiteral("pChave"))->SetAsString(digitos);
    qry->ParamByName(QStringLiteral("pChaveCFe"))->SetAsString(QStringLiteral("CFe") + digitos);
    qry->Open();
    return qry->Eof() || qry->Fields(0)->IsNull() ? 0 : qry->Fields(0)->AsInteger();
}

bool TDmPelgrum::VerificaNotaManualEmitida(const QString& Numero)
{
    // NUMERO_DOC holds ten characters: a longer number is on no order (and the engine would
    // refuse to compare it).
    if (Numero.size() > 10)
        return false;
    auto qry = Consulta({ "select x.id from pedido x", "where x.numero_doc = :pNumero", "and x.notamanual = 'S'",
        "and x.cancelado = 'N'", "and x.idempresa = :pIDEmpresa" });
    qry->ParamByName(QStringLiteral("pNumero"))->SetAsString(Numero);
    qry->ParamByName(QStringLiteral("pIDEmpresa"))->SetAsInteger(gIDEmpresa);
    qry->Open();
    return !qry->Eof();
}
