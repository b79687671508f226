#pragma once
// A worked example of the data layer and the window layer together, for the tests only: a small
// product table with its three datasets (query, provider, client dataset), a new-record handler
// that takes the id from the table's generator, and a before-post handler that validates and
// computes the total. A lookup list of groups comes with it.

#include "platform/db/ClientDataSet.h"
#include "platform/db/Commit.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLQuery.h"

class TSQLConnection;

class TDmExemplo {
public:
    explicit TDmExemplo(TSQLConnection* connection);
    ~TDmExemplo();

    // The tables of the example, in an empty database.
    static void CreateTables(TSQLConnection* connection);

    // Opens every product (ordered by id) / every group.
    bool Dados_Exemplo();
    bool Dados_Grupo();
    // Saves the products' change log; a failure is shown and the dataset keeps its changes.
    void GravaAlteracoes();

    TSQLConnection* Conexao;

    TComponent Owner;
    TSQLQuery* QryExemplo;
    TDataSetProvider* DspExemplo;
    TClientDataSet* CdsExemplo;
    TField* CdsExemploID;
    TField* CdsExemploDESCRICAO;
    TField* CdsExemploUNIDADE;
    TField* CdsExemploPRECO;
    TField* CdsExemploQUANTIDADE;
    TField* CdsExemploTOTAL;
    TField* CdsExemploDATA_CADASTRO;
    TField* CdsExemploATIVO;
    TField* CdsExemploID_GRUPO;

    TSQLQuery* QryGrupo;
    TDataSetProvider* DspGrupo;
    TClientDataSet* CdsGrupo;

private:
    void CdsExemploNewRecord(TDataSet* DataSet);
    void CdsExemploBeforePost(TDataSet* DataSet);
};
