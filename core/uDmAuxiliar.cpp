/*
 * Builds the program's shared queries and in-memory tables in one constructor. Each plain query
 * takes the value gConexao has at that moment, so the connection must be published before the
 * module is created. The tables get their columns first and are created empty at the end, ready
 * for callers to fill.
 */
#include "core/uDmAuxiliar.h"

#include "core/uDadosTrio.h"
#include "core/uLibrary.h"
#include "platform/db/FieldType.h"

#include <utility>

TDmAuxiliar* DmAuxiliar = nullptr;

namespace {

// Needs the field definitions in place, since CreateDataSet builds the columns from them. A
// dataset already active keeps its columns and loses only its rows.
void CriaVazio(TClientDataSet* cds)
{
    if (!cds->Active())
        cds->CreateDataSet();
    cds->EmptyDataSet();
}

} // namespace

TDmAuxiliar::TDmAuxiliar(TComponent* AOwner)
    : TComponent(AOwner)
{
    setObjectName("DmAuxiliar");
    QryAux = new TSQLQuery(this);
    QryAux->setObjectName("QryAux");
    QryAux->SetSQLConnection(gConexao);
    // The pairs hold the members' addresses, so each new query is stored in the member itself, not
    // in a copy of its pointer.
    for (auto [qry, nome] : { std::pair { &QryRegistros, "QryRegistros" },
             std::pair { &QryRegAuxiliar, "QryRegAuxiliar" }, std::pair { &QryRegAuxiliar1, "QryRegAuxiliar1" } }) {
        *qry = new TSQLQuery(this);
        (*qry)->setObjectName(QLatin1String(nome));
        (*qry)->SetSQLConnection(gConexao);
    }

    CdsRegAuxVP = new TClientDataSet(this);
    CdsRegAuxVP->setObjectName("CdsRegAuxVP");
    CdsRegAuxVP->FieldDefs().Add("Registro", TFieldType::ftString, 2);
    CdsRegAuxVP->FieldDefs().Add("Total", TFieldType::ftInteger);

    ControleLinhaBloco = new TClientDataSet(this);
    ControleLinhaBloco->setObjectName("ControleLinhaBloco");
    ControleLinhaBloco->FieldDefs().Add("Registro", TFieldType::ftString, 4);
    ControleLinhaBloco->FieldDefs().Add("Total", TFieldType::ftInteger);

    CdsListaEstoque = new TClientDataSet(this);
    CdsListaEstoque->setObjectName("CdsListaEstoque");
    CdsListaEstoque->FieldDefs().Add("IDPRODUTO", TFieldType::ftInteger);
    CdsListaEstoque->FieldDefs().Add("DESCRICAO", TFieldType::ftString, 50);
    CdsListaEstoque->FieldDefs().Add("UNIDADE", TFieldType::ftString, 3);

    ::CriaTrio(this, QStringLiteral("NFeXml"), QStringLiteral("NFE_XML"),
        { QStringLiteral("select * from nfe_xml x where x.chave_nfe = :pChave") }, QryNFeXml, DspNFeXml, CdsNFeXml);

    CriaVazio(CdsRegAuxVP);
    CriaVazio(ControleLinhaBloco);
    CriaVazio(CdsListaEstoque);
}

TDmAuxiliar::~TDmAuxiliar() = default;
