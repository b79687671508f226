// The auxiliary module's openers of the stored NF-e XML documents.

#include "core/uDadosTrio.h"
#include "core/uDmAuxiliar.h"
#include "core/uLibrary.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"

bool TDmAuxiliar::Dados_NFeXML(const QString& ChaveNFe)
{
    PreparaTrio(CdsNFeXml, QryNFeXml);
    // Rows are looked up under the key with its NFe prefix, so the caller passes the bare digits:
    // 35... searches for NFe35....
    CdsNFeXml->Params().ParamByName(QStringLiteral("pChave"))->SetAsString(QStringLiteral("NFe") + ChaveNFe);
    return AbreTrio(CdsNFeXml);
}

void TDmAuxiliar::Exclui_NFeXML(const QString& ChaveNFe)
{
    TScopedTransaction transacao(*gConexao);
    TSQLQuery exclui;
    exclui.SetSQLConnection(gConexao);
    exclui.SQL().Add(QStringLiteral("delete from nfe_xml x where x.chave_nfe = :pChave"));
    exclui.ParamByName(QStringLiteral("pChave"))->SetAsString(QStringLiteral("NFe") + ChaveNFe);
    // A key with no stored row deletes nothing, and the transaction is still committed.
    exclui.ExecSQL();
    transacao.Commit();
}
