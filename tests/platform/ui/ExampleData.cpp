/*
 * Builds a small data module over one connection: products and groups each pass from a query
 * through a provider into a client dataset that the window binds to. Opening reads the records,
 * the dataset's events fill in a new record and check it before it is posted, and GravaAlteracoes
 * sends the posted changes to the database. The tables must exist before either dataset is opened,
 * and only the products are ever saved.
 */
#include "tests/platform/ui/ExampleData.h"

#include "platform/db/SQLConnection.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

void TDmExemplo::CreateTables(TSQLConnection* connection)
{
    connection->ExecuteDirect(QStringLiteral("create table GRUPO_EXEMPLO (ID integer not null primary key, "
                                             "DESCRICAO varchar(20))"));
    connection->ExecuteDirect(QStringLiteral("create table EXEMPLO (ID integer not null primary key, "
                                             "DESCRICAO varchar(40) not null, UNIDADE varchar(3), "
                                             "PRECO double precision, QUANTIDADE double precision, "
                                             "TOTAL double precision, DATA_CADASTRO date, ATIVO char(1), "
                                             "ID_GRUPO integer)"));
    connection->ExecuteDirect(QStringLiteral("create generator EXEMPLO_ID"));
}

TDmExemplo::TDmExemplo(TSQLConnection* connection)
    : Conexao(connection)
{
    // Each component is created with Owner as its owner, and the destructor deletes nothing
    // itself.
    QryExemplo = new TSQLQuery(&Owner);
    QryExemplo->SetName(QStringLiteral("QryExemplo"));
    QryExemplo->SetSQLConnection(connection);
    QryExemplo->SQL().Add(QStringLiteral("select * from EXEMPLO"));
    QryExemplo->SQL().Add(QStringLiteral("order by ID"));
    DspExemplo = new TDataSetProvider(&Owner);
    DspExemplo->SetName(QStringLiteral("DspExemplo"));
    DspExemplo->SetDataSet(QryExemplo);
    CdsExemplo = new TClientDataSet(&Owner);
    CdsExemplo->SetName(QStringLiteral("CdsExemplo"));
    CdsExemplo->SetProvider(DspExemplo);

    // The field names must match the columns of EXEMPLO, since the query selects them all by name
    // from that table.
    CdsExemploID = CdsExemplo->AddField<TIntegerField>(QStringLiteral("ID"));
    CdsExemploID->SetDisplayLabel(QStringLiteral("Código"));
    // ID alone is marked as the key; the other fields keep their default provider flags.
    CdsExemploID->SetProviderFlags(TProviderFlag::pfInUpdate | TProviderFlag::pfInWhere | TProviderFlag::pfInKey);
    CdsExemploID->SetRequired(true);
    CdsExemploDESCRICAO = CdsExemplo->AddField<TStringField>(QStringLiteral("DESCRICAO"));
    CdsExemploDESCRICAO->SetDisplayLabel(QStringLiteral("Descrição"));
    // The sizes of the text fields repeat the varchar lengths in CreateTables; change both
    // together.
    CdsExemploDESCRICAO->SetSize(40);
    CdsExemploUNIDADE = CdsExemplo->AddField<TStringField>(QStringLiteral("UNIDADE"));
    CdsExemploUNIDADE->SetDisplayLabel(QStringLiteral("Un"));
    CdsExemploUNIDADE->SetSize(3);
    CdsExemploPRECO = CdsExemplo->AddField<TFloatField>(QStringLiteral("PRECO"));
    CdsExemploPRECO->SetDisplayLabel(QStringLiteral("Preço"));
    CdsExemploPRECO->SetDisplayFormat(QStringLiteral("#,##0.00"));
    CdsExemploQUANTIDADE = CdsExemplo->AddField<TFloatField>(QStringLiteral("QUANTIDADE"));
    CdsExemploQUANTIDADE->SetDisplayLabel(QStringLiteral("Qtde"));
    CdsExemploQUANTIDADE->SetDisplayFormat(QStringLiteral("#,##0.000"));
    CdsExemploTOTAL = CdsExemplo->AddField<TFloatField>(QStringLiteral("TOTAL"));
    CdsExemploTOTAL->SetDisplayLabel(QStringLiteral("Total"));
    CdsExemploTOTAL->SetDisplayFormat(QStringLiteral("#,##0.00"));
    CdsExemploDATA_CADASTRO = CdsExemplo->AddField<TDateField>(QStringLiteral("DATA_CADASTRO"));
    CdsExemploDATA_CADASTRO->SetDisplayLabel(QStringLiteral("Cadastro"));
    CdsExemploDATA_CADASTRO->SetDisplayFormat(QStringLiteral("dd/mm/yyyy"));
    // The mask has three parts: the pattern, 1 to keep the slashes in the value, and a space as
    // the blank character. The window gives its date binder no mask of its own.
    CdsExemploDATA_CADASTRO->SetEditMask(QStringLiteral("!99/99/0000;1; "));
    CdsExemploATIVO = CdsExemplo->AddField<TStringField>(QStringLiteral("ATIVO"));
    CdsExemploATIVO->SetSize(1);
    CdsExemploID_GRUPO = CdsExemplo->AddField<TIntegerField>(QStringLiteral("ID_GRUPO"));
    CdsExemploID_GRUPO->SetDisplayLabel(QStringLiteral("Grupo"));

    // Both handlers capture this, so the module must stay at the same address for as long as the
    // dataset can fire them.
    CdsExemplo->OnNewRecord = [this](TDataSet* ds) { CdsExemploNewRecord(ds); };
    CdsExemplo->BeforePost = [this](TDataSet* ds) { CdsExemploBeforePost(ds); };

    QryGrupo = new TSQLQuery(&Owner);
    QryGrupo->SetName(QStringLiteral("QryGrupo"));
    QryGrupo->SetSQLConnection(connection);
    QryGrupo->SQL().Add(QStringLiteral("select ID, DESCRICAO from GRUPO_EXEMPLO order by DESCRICAO"));
    DspGrupo = new TDataSetProvider(&Owner);
    DspGrupo->SetDataSet(QryGrupo);
    CdsGrupo = new TClientDataSet(&Owner);
    CdsGrupo->SetName(QStringLiteral("CdsGrupo"));
    CdsGrupo->SetProvider(DspGrupo);
}

TDmExemplo::~TDmExemplo() = default;

bool TDmExemplo::Dados_Exemplo()
{
    // Closing first makes Open run the query again instead of leaving an already open dataset as
    // it is. The result only tells whether there are records; false is not a failure.
    CdsExemplo->Close();
    CdsExemplo->Open();
    return CdsExemplo->RecordCount() > 0;
}

bool TDmExemplo::Dados_Grupo()
{
    CdsGrupo->Close();
    CdsGrupo->Open();
    return CdsGrupo->RecordCount() > 0;
}

void TDmExemplo::GravaAlteracoes()
{
    try {
        CommitDataSet(Conexao, CdsExemplo);
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
}

void TDmExemplo::CdsExemploNewRecord(TDataSet*)
{
    // The number is taken when the record is started, not when it is posted, so a cancelled insert
    // leaves its number unused. The description gets no default, so the before-post check holds
    // the record back until one is typed.
    CdsExemploID->SetAsInteger(int(Conexao->GenId(QStringLiteral("EXEMPLO_ID"))));
    CdsExemploUNIDADE->SetAsString(QStringLiteral("UN"));
    CdsExemploPRECO->SetAsFloat(0);
    CdsExemploQUANTIDADE->SetAsFloat(1);
    CdsExemploDATA_CADASTRO->SetAsDateTime(Date());
    CdsExemploATIVO->SetAsString(QStringLiteral("S"));
}

void TDmExemplo::CdsExemploBeforePost(TDataSet*)
{
    // Trimmed first, so a description of spaces alone counts as empty.
    if (CdsExemploDESCRICAO->AsString().trimmed().isEmpty()) {
        Dialogs().Warning(QStringLiteral("É necessário informar a descrição!!!"));
        // Abort leaves by an exception, which stops the post: the record stays open for correction
        // and the total below is not computed.
        Abort();
    }
    // Zero passes; a new record starts with price 0.
    if (CdsExemploPRECO->AsFloat() < 0 || CdsExemploQUANTIDADE->AsFloat() < 0) {
        Dialogs().Warning(QStringLiteral("Não é permitido valores negativos!!!"));
        Abort();
    }
    // Computed last, from values already checked, while the record can still be written. The
    // product is stored unrounded: 1.25 times 1.5 stores 1.875, and only the display format cuts
    // it to two decimals.
    CdsExemploTOTAL->SetAsFloat(CdsExemploPRECO->AsFloat() * CdsExemploQUANTIDADE->AsFloat());
}
