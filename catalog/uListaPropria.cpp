/*
 * Chains a query, a provider and a client dataset, and reloads the chain with a new statement on
 * request.
 */
#include "catalog/uListaPropria.h"

#include "core/uDmConexao.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLQuery.h"

TListaPropria::TListaPropria()
    : FQry(std::make_unique<TSQLQuery>())
    , FDsp(std::make_unique<TDataSetProvider>())
    , FCds(std::make_unique<TClientDataSet>())
{
}

// Released from the consumer back to the source, since each object refers to the one after it
// here.
TListaPropria::~TListaPropria()
{
    FCds.reset();
    FDsp.reset();
    FQry.reset();
}

void TListaPropria::Prepara(std::initializer_list<const char*> Linhas)
{
    FQry->SetSQLConnection(DmConexao ? &DmConexao->ConexaoDBX : gConexao);
    FDsp->SetDataSet(FQry.get());
    FCds->SetProvider(FDsp.get());
    FCds->Close();
    FQry->SQL().Clear();
    for (const char* linha : Linhas)
        FQry->SQL().Add(QString::fromUtf8(linha));
    FCds->FetchParams();
}
