#pragma once
// The shape every data module gives its tables: a query (Qry + name) on the shared connection, a
// provider (Dsp + name) that writes to one table whatever the query's text, and a client dataset
// (Cds + name) on that provider; and the steps every Dados_ opener takes on them.

#include "platform/comp/Component.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLQuery.h"

#include <QString>
#include <QStringList>

// Creates the three, owned by Dono, the query on gConexao holding the SQL lines.
void CriaTrio(TComponent* Dono, const QString& Nome, const QString& Tabela, const QStringList& SQL, TSQLQuery*& Qry,
    TDataSetProvider*& Dsp, TClientDataSet*& Cds);
// Closes the client dataset and the query, replaces the query's text when SQL is given, and
// fetches the parameters anew.
void PreparaTrio(TClientDataSet* Cds, TSQLQuery* Qry, const QStringList& SQL = {});
// Opens the client dataset; true when it holds a row.
bool AbreTrio(TClientDataSet* Cds);

// A persistent field of the client dataset (Tamanho: characters of a text; Obrigatorio: a post
// without a value fails with the required-field error).
template <class F> F* CampoPersistente(TClientDataSet* Cds, const char* Nome, int Tamanho = 0, bool Obrigatorio = false)
{
    F* campo = Cds->AddField<F>(QString::fromLatin1(Nome));
    if (Tamanho > 0)
        campo->SetSize(Tamanho);
    campo->SetRequired(Obrigatorio);
    return campo;
}
