/*
 * Builds and reopens a chain in which rows pass from query through provider to client dataset.
 * CriaTrio links the three once; PreparaTrio closes them and refetches the parameters, and
 * AbreTrio then opens the client.
 */
#include "core/uDadosTrio.h"

#include "core/uLibrary.h"

void CriaTrio(TComponent* Dono, const QString& Nome, const QString& Tabela, const QStringList& SQL, TSQLQuery*& Qry,
    TDataSetProvider*& Dsp, TClientDataSet*& Cds)
{
    Qry = new TSQLQuery(Dono);
    Qry->SetName(QStringLiteral("Qry") + Nome);
    Qry->SetSQLConnection(gConexao);
    for (const QString& linha : SQL)
        Qry->SQL().Add(linha);
    Dsp = new TDataSetProvider(Dono);
    Dsp->SetName(QStringLiteral("Dsp") + Nome);
    Dsp->SetDataSet(Qry);
    // Tabela is captured by copy, as the provider may call this after CriaTrio has returned.
    Dsp->OnGetTableName = [Tabela](TDataSetProvider*, TDataSet*, QString& tableName) { tableName = Tabela; };
    Cds = new TClientDataSet(Dono);
    Cds->SetName(QStringLiteral("Cds") + Nome);
    Cds->SetProvider(Dsp);
    Cds->FetchParams();
}

void PreparaTrio(TClientDataSet* Cds, TSQLQuery* Qry, const QStringList& SQL)
{
    Cds->Close();
    Qry->Close();
    if (!SQL.isEmpty()) {
        Qry->SQL().Clear();
        for (const QString& linha : SQL)
            Qry->SQL().Add(linha);
    }
    Cds->FetchParams();
}

bool AbreTrio(TClientDataSet* Cds)
{
    Cds->Open();
    return Cds->RecordCount() > 0;
}
