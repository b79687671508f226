/*
 * Holds contacts, addresses, cities, employees, users, profiles and menu permissions in client
 * datasets fed by queries through providers. CriaDados builds the datasets, their typed fields and
 * their event handlers once; after that a Dados_ method prepares the query, binds the parameters
 * and opens one dataset. Where a table has a new-record handler, that handler supplies the
 * generated ID and the defaults, so code that appends a row fills in the rest. Changes are saved
 * with GravaAlteracoes, except an address posted along with a contact, which is applied from the
 * contact's AfterApplyUpdates. The datasets are shared state: reopening one changes the current
 * row that other methods and handlers read.
 */
#include "catalog/uDMClientes.h"

#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/FieldType.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Exceptions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

// Starts null, and the constructor does not set it, so constructing a module does not by itself
// make it reachable through this pointer.
TDmClientes* DmClientes = nullptr;

// CriaDados has to run before AjustaFormatos, which goes straight through the field pointers that
// CriaDados fills in and does not test them for null.
TDmClientes::TDmClientes(TComponent* AOwner)
    : TComponent(AOwner)
{
    setObjectName("DmClientes");
    CriaDados();
    AjustaFormatos();
}

// Nothing is deleted by hand: the datasets are created with this module as their owner, which
// frees them with it.
TDmClientes::~TDmClientes() = default;

// Works in three stages whose order matters: datasets first, then the typed fields that hang on
// them, then the event handlers, which use those fields. A new column needs its field here under
// the exact column name.
void TDmClientes::CriaDados()
{
    // The SQL given here is only the starting text for this query: the Dados_Contato overloads and
    // Dados_ContatoCNPJ replace it with their own filter each time they open the dataset.
    CriaTrio(this, QStringLiteral("Contatos"), QStringLiteral("CONTATO"),
        { QStringLiteral("select * from contato"), QStringLiteral("where contato.id = :pID") }, QryContatos,
        DspContatos, CdsContatos);
    CriaTrio(this, QStringLiteral("ContatoAux"), QStringLiteral("CONTATO"),
        { QStringLiteral("select contato.id,contato.nome from contato") }, QryContatoAux, DspContatoAux, CdsContatoAux);
    // Dados_CliFor relies on this text as it stands and only binds pTipoContato. The wide cast
    // lets a value longer than the column compare as unequal instead of failing when it is bound.
    CriaTrio(this, QStringLiteral("CliForAux"), QStringLiteral("CONTATO"),
        { QStringLiteral("select contato.id,contato.nome from contato"),
            QStringLiteral("where (contato.tipo_contato = cast(:pTipoContato as varchar(1000))"),
            QStringLiteral("or contato.tipo_contato = 'A')") },
        QryCliForAux, DspCliForAux, CdsCliForAux);
    CriaTrio(this, QStringLiteral("ContatosADC"), QStringLiteral("CONTATO_ADC"),
        { QStringLiteral("select * from contato_adc"), QStringLiteral("where contato_adc.ID_CONTATO = :pID") },
        QryContatosADC, DspContatosADC, CdsContatosADC);
    CriaTrio(this, QStringLiteral("Endereco"), QStringLiteral("ENDERECO"),
        { QStringLiteral("select * from endereco"), QStringLiteral("where endereco.cep = :pCep") }, QryEndereco,
        DspEndereco, CdsEndereco);
    CriaTrio(this, QStringLiteral("TipoEnd"), QStringLiteral("TIPOENDERECO"),
        { QStringLiteral("select * from tipoendereco") }, QryTipoEnd, DspTipoEnd, CdsTipoEnd);
    // U and u are the same alias, since unquoted SQL names ignore case. The ordering gives lists
    // of states in alphabetical order of their abbreviation.
    CriaTrio(this, QStringLiteral("UF"), QStringLiteral("COD_UF_IBGE"),
        { QStringLiteral("select * from cod_uf_ibge U"), QStringLiteral("order by u.uf") }, QryUF, DspUF, CdsUF);
    CriaTrio(this, QStringLiteral("CodCidade"), QStringLiteral("CODCIDADE"),
        { QStringLiteral("select * from cod_mun_ibge c") }, QryCodCidade, DspCodCidade, CdsCodCidade);
    CriaTrio(this, QStringLiteral("Funcionarios"), QStringLiteral("FUNCIONARIO"),
        { QStringLiteral("select * from funcionario") }, QryFuncionarios, DspFuncionarios, CdsFuncionarios);
    // A second client dataset on the provider of CdsFuncionarios, so the two share QryFuncionarios
    // and its SQL. It gets no typed fields and no handlers here: its columns have to be reached by
    // name, and a row appended to it would receive no ID or defaults.
    CdsFuncionariosAux = new TClientDataSet(this);
    CdsFuncionariosAux->SetName(QStringLiteral("CdsFuncionariosAux"));
    CdsFuncionariosAux->SetProvider(DspFuncionarios);
    CriaTrio(this, QStringLiteral("Usuarios"), QStringLiteral("USUARIOS"), { QStringLiteral("select * from usuarios") },
        QryUsuarios, DspUsuarios, CdsUsuarios);
    CriaTrio(this, QStringLiteral("UsuariosPerfil"), QStringLiteral("USUARIOS_PERFIL"),
        { QStringLiteral("select * from usuarios_perfil") }, QryUsuariosPerfil, DspUsuariosPerfil, CdsUsuariosPerfil);
    // Opened for one profile at a time. The overload of Dados_Permissoes that also takes an
    // application swaps in a longer filter, which is why both overloads pass their full SQL.
    CriaTrio(this, QStringLiteral("UsuariosPermissoes"), QStringLiteral("USUARIOS_PERMISSOES"),
        { QStringLiteral("select * from usuarios_permissoes"),
            QStringLiteral("where usuarios_permissoes.id_perfil = :pIDPerfil") },
        QryUsuariosPermissoes, DspUsuariosPermissoes, CdsUsuariosPermissoes);
    CriaTrio(this, QStringLiteral("UsuariosItens"), QStringLiteral("USUARIOS_ITENS"),
        { QStringLiteral("select * from usuarios_itens") }, QryUsuariosItens, DspUsuariosItens, CdsUsuariosItens);

    // This dataset has no provider and no query: it lives in memory only, its structure comes from
    // the three definitions below, and its rows are put there by whoever uses it.
    CdsClienteAux = new TClientDataSet(this);
    CdsClienteAux->SetName(QStringLiteral("CdsClienteAux"));
    CdsClienteAux->FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftString, 10);
    CdsClienteAux->FieldDefs().Add(QStringLiteral("DESCRICAO"), TFieldType::ftString, 50);
    CdsClienteAux->FieldDefs().Add(QStringLiteral("CNPJCPF"), TFieldType::ftString, 18);
    // CreateDataSet turns the definitions into real fields and opens the dataset, so the
    // definitions must be added before it.
    if (!CdsClienteAux->Active())
        CdsClienteAux->CreateDataSet();
    // Emptying needs an open dataset, hence its place after the creation; the module starts with
    // no rows here.
    CdsClienteAux->EmptyDataSet();

    // CONTATO
    CdsContatosID = Campo<TIntegerField>(CdsContatos, "ID", 0, true);
    CdsContatosNOME = Campo<TStringField>(CdsContatos, "NOME", 50);
    CdsContatosENDERECO = Campo<TStringField>(CdsContatos, "ENDERECO", 30);
    CdsContatosNUM_END = Campo<TStringField>(CdsContatos, "NUM_END", 10);
    CdsContatosBAIRRO_END = Campo<TStringField>(CdsContatos, "BAIRRO_END", 20);
    CdsContatosCIDADE_END = Campo<TStringField>(CdsContatos, "CIDADE_END", 20);
    CdsContatosCEP_END = Campo<TStringField>(CdsContatos, "CEP_END", 10);
    CdsContatosTELEFONE = Campo<TStringField>(CdsContatos, "TELEFONE", 12);
    CdsContatosTELEFAX = Campo<TStringField>(CdsContatos, "TELEFAX", 12);
    CdsContatosCELULAR = Campo<TStringField>(CdsContatos, "CELULAR", 12);
    CdsContatosCNPJ_CPF = Campo<TStringField>(CdsContatos, "CNPJ_CPF", 20);
    CdsContatosINSC_RG = Campo<TStringField>(CdsContatos, "INSC_RG", 20);
    CdsContatosEND_ENTREGA = Campo<TStringField>(CdsContatos, "END_ENTREGA", 30);
    CdsContatosNUM_END_ENTREGA = Campo<TStringField>(CdsContatos, "NUM_END_ENTREGA", 10);
    CdsContatosBAIRRO_END_ENTREGA = Campo<TStringField>(CdsContatos, "BAIRRO_END_ENTREGA", 20);
    CdsContatosCID_END_ENTREGA = Campo<TStringField>(CdsContatos, "CID_END_ENTREGA", 20);
    CdsContatosCEP_END_ENTREGA = Campo<TStringField>(CdsContatos, "CEP_END_ENTREGA", 10);
    CdsContatosLOCAL_TRAB = Campo<TStringField>(CdsContatos, "LOCAL_TRAB", 50);
    CdsContatosEND_LOCAL_TRAB = Campo<TStringField>(CdsContatos, "END_LOCAL_TRAB", 50);
    CdsContatosTELEFONE_TRAB = Campo<TStringField>(CdsContatos, "TELEFONE_TRAB", 12);
    CdsContatosFILIACAO_PAI = Campo<TStringField>(CdsContatos, "FILIACAO_PAI", 50);
    CdsContatosFILIACAO_MAE = Campo<TStringField>(CdsContatos, "FILIACAO_MAE", 50);
    CdsContatosDATA_CAD = Campo<TSQLTimeStampField>(CdsContatos, "DATA_CAD");
    CdsContatosDATA_NASC = Campo<TSQLTimeStampField>(CdsContatos, "DATA_NASC");
    CdsContatosLIMITE_CRED = Campo<TFloatField>(CdsContatos, "LIMITE_CRED");
    CdsContatosCONTATO = Campo<TStringField>(CdsContatos, "CONTATO", 50);
    CdsContatosTIPO_CONTATO = Campo<TStringField>(CdsContatos, "TIPO_CONTATO", 1);
    CdsContatosATIVO = Campo<TStringField>(CdsContatos, "ATIVO", 1, true);
    CdsContatosOBSERVACOES = Campo<TMemoField>(CdsContatos, "OBSERVACOES");
    CdsContatosCOMPLEMENTO = Campo<TStringField>(CdsContatos, "COMPLEMENTO", 20);
    CdsContatosCOMPL_ENT = Campo<TStringField>(CdsContatos, "COMPL_ENT", 20);
    CdsContatosUF_END = Campo<TStringField>(CdsContatos, "UF_END", 2);
    CdsContatosUF_END_ENT = Campo<TStringField>(CdsContatos, "UF_END_ENT", 2);
    CdsContatosSITE = Campo<TStringField>(CdsContatos, "SITE", 200);
    CdsContatosEMAIL = Campo<TStringField>(CdsContatos, "EMAIL", 200);
    // Seven characters match the joined code that CodigoMunicipio returns: two of COD_UF plus five
    // of COD_MUNICIPIO, as in 35 and 50308 giving 3550308.
    CdsContatosCODCIDADE = Campo<TStringField>(CdsContatos, "CODCIDADE", 7);
    CdsContatosSINCRONIZADO = Campo<TStringField>(CdsContatos, "SINCRONIZADO", 1);
    // CONTATO
    CdsContatoAuxID = Campo<TIntegerField>(CdsContatoAux, "ID", 0, true);
    // Just ID and NOME are declared because the query selects only those two columns; a further
    // field here needs its column added to the select as well.
    CdsContatoAuxNOME = Campo<TStringField>(CdsContatoAux, "NOME", 50);
    // CONTATO (not written)
    CdsCliForAuxID = Campo<TIntegerField>(CdsCliForAux, "ID", 0, true);
    CdsCliForAuxNOME = Campo<TStringField>(CdsCliForAux, "NOME", 50);
    // CONTATO_ADC
    CdsContatosADCID = Campo<TIntegerField>(CdsContatosADC, "ID", 0, true);
    CdsContatosADCID_CONTATO = Campo<TIntegerField>(CdsContatosADC, "ID_CONTATO", 0, true);
    CdsContatosADCNOME = Campo<TStringField>(CdsContatosADC, "NOME", 50);
    CdsContatosADCTELEFONE = Campo<TStringField>(CdsContatosADC, "TELEFONE", 12);
    CdsContatosADCRAMAL = Campo<TStringField>(CdsContatosADC, "RAMAL", 10);
    CdsContatosADCEMAIL1 = Campo<TStringField>(CdsContatosADC, "EMAIL1", 200);
    CdsContatosADCEMAIL2 = Campo<TStringField>(CdsContatosADC, "EMAIL2", 200);
    CdsContatosADCSITE = Campo<TStringField>(CdsContatosADC, "SITE", 200);
    // ENDERECO
    CdsEnderecoID = Campo<TIntegerField>(CdsEndereco, "ID", 0, true);
    CdsEnderecoENDERECO = Campo<TStringField>(CdsEndereco, "ENDERECO", 30);
    CdsEnderecoBAIRRO = Campo<TStringField>(CdsEndereco, "BAIRRO", 20);
    CdsEnderecoCIDADE = Campo<TStringField>(CdsEndereco, "CIDADE", 20);
    CdsEnderecoUF = Campo<TStringField>(CdsEndereco, "UF", 2);
    CdsEnderecoCEP = Campo<TStringField>(CdsEndereco, "CEP", 10);
    // TIPOENDERECO
    CdsTipoEndID = Campo<TIntegerField>(CdsTipoEnd, "ID", 0, true);
    CdsTipoEndDESCRICAO = Campo<TStringField>(CdsTipoEnd, "DESCRICAO", 20);
    CdsTipoEndSIGLA = Campo<TStringField>(CdsTipoEnd, "SIGLA", 3);
    // COD_UF_IBGE
    CdsUFCODIGO = Campo<TStringField>(CdsUF, "CODIGO", 2);
    CdsUFUF = Campo<TStringField>(CdsUF, "UF", 2);
    CdsUFDESCRICAO = Campo<TStringField>(CdsUF, "DESCRICAO", 20);
    CdsUFDATA_INICIO = Campo<TDateField>(CdsUF, "DATA_INICIO");
    // COD_MUN_IBGE
    CdsCodCidadeCOD_UF = Campo<TStringField>(CdsCodCidade, "COD_UF", 2);
    CdsCodCidadeCOD_MUNICIPIO = Campo<TStringField>(CdsCodCidade, "COD_MUNICIPIO", 5);
    CdsCodCidadeUF = Campo<TStringField>(CdsCodCidade, "UF", 20);
    CdsCodCidadeMUNICIPIO = Campo<TStringField>(CdsCodCidade, "MUNICIPIO", 50);
    CdsCodCidadeUF_SIGLA = Campo<TStringField>(CdsCodCidade, "UF_SIGLA", 2);
    // FUNCIONARIO
    CdsFuncionariosID = Campo<TIntegerField>(CdsFuncionarios, "ID", 0, true);
    CdsFuncionariosNOME = Campo<TStringField>(CdsFuncionarios, "NOME", 50);
    CdsFuncionariosENDERECO = Campo<TStringField>(CdsFuncionarios, "ENDERECO", 30);
    CdsFuncionariosNUMERO = Campo<TStringField>(CdsFuncionarios, "NUMERO", 10);
    CdsFuncionariosBAIRRO = Campo<TStringField>(CdsFuncionarios, "BAIRRO", 20);
    CdsFuncionariosCIDADE = Campo<TStringField>(CdsFuncionarios, "CIDADE", 20);
    CdsFuncionariosCEP = Campo<TStringField>(CdsFuncionarios, "CEP", 10);
    CdsFuncionariosUF = Campo<TStringField>(CdsFuncionarios, "UF", 2);
    CdsFuncionariosTELEFONE = Campo<TStringField>(CdsFuncionarios, "TELEFONE", 12);
    CdsFuncionariosTELEFAX = Campo<TStringField>(CdsFuncionarios, "TELEFAX", 12);
    CdsFuncionariosCELULAR = Campo<TStringField>(CdsFuncionarios, "CELULAR", 12);
    CdsFuncionariosCNPJ_CPF = Campo<TStringField>(CdsFuncionarios, "CNPJ_CPF", 20);
    CdsFuncionariosINSC_RG = Campo<TStringField>(CdsFuncionarios, "INSC_RG", 20);
    CdsFuncionariosFILIACAO_PAI = Campo<TStringField>(CdsFuncionarios, "FILIACAO_PAI", 50);
    CdsFuncionariosFILIACAO_MAE = Campo<TStringField>(CdsFuncionarios, "FILIACAO_MAE", 50);
    CdsFuncionariosDATA_NASC = Campo<TSQLTimeStampField>(CdsFuncionarios, "DATA_NASC");
    CdsFuncionariosDATA_ADMISSAO = Campo<TSQLTimeStampField>(CdsFuncionarios, "DATA_ADMISSAO");
    CdsFuncionariosDATA_DEMISSAO = Campo<TSQLTimeStampField>(CdsFuncionarios, "DATA_DEMISSAO");
    CdsFuncionariosSALARIO = Campo<TFloatField>(CdsFuncionarios, "SALARIO");
    CdsFuncionariosCOMISSAO = Campo<TStringField>(CdsFuncionarios, "COMISSAO", 1);
    CdsFuncionariosPERC_COMISSAO = Campo<TFloatField>(CdsFuncionarios, "PERC_COMISSAO");
    CdsFuncionariosATIVO = Campo<TStringField>(CdsFuncionarios, "ATIVO", 1, true);
    CdsFuncionariosOBSERVACOES = Campo<TMemoField>(CdsFuncionarios, "OBSERVACOES");
    CdsFuncionariosEMAIL = Campo<TStringField>(CdsFuncionarios, "EMAIL", 200);
    CdsFuncionariosTIPO = Campo<TIntegerField>(CdsFuncionarios, "TIPO");
    CdsFuncionariosTIPO_COM = Campo<TIntegerField>(CdsFuncionarios, "TIPO_COM");
    CdsFuncionariosSINCRONIZADO = Campo<TStringField>(CdsFuncionarios, "SINCRONIZADO", 1);
    // USUARIOS
    CdsUsuariosID = Campo<TIntegerField>(CdsUsuarios, "ID", 0, true);
    CdsUsuariosUSUARIO = Campo<TStringField>(CdsUsuarios, "USUARIO", 20, true);
    CdsUsuariosSENHA = Campo<TStringField>(CdsUsuarios, "SENHA", 20);
    CdsUsuariosATIVO = Campo<TStringField>(CdsUsuarios, "ATIVO", 1, true);
    CdsUsuariosTIPO_USUARIO = Campo<TIntegerField>(CdsUsuarios, "TIPO_USUARIO", 0, true);
    CdsUsuariosNOME_USUAIO = Campo<TStringField>(CdsUsuarios, "NOME_USUAIO", 30);
    CdsUsuariosID_PERFIL = Campo<TIntegerField>(CdsUsuarios, "ID_PERFIL", 0, true);
    CdsUsuariosNUM_CHAVE = Campo<TIntegerField>(CdsUsuarios, "NUM_CHAVE");
    CdsUsuariosID_FUNC = Campo<TIntegerField>(CdsUsuarios, "ID_FUNC");
    CdsUsuariosFUNCAO = Campo<TStringField>(CdsUsuarios, "FUNCAO", 25);
    // USUARIOS_PERFIL
    CdsUsuariosPerfilID = Campo<TIntegerField>(CdsUsuariosPerfil, "ID", 0, true);
    CdsUsuariosPerfilDESCRICAO = Campo<TStringField>(CdsUsuariosPerfil, "DESCRICAO", 20);
    CdsUsuariosPerfilATIVO = Campo<TStringField>(CdsUsuariosPerfil, "ATIVO", 1, true);
    // USUARIOS_PERMISSOES
    CdsUsuariosPermissoesID = Campo<TIntegerField>(CdsUsuariosPermissoes, "ID", 0, true);
    CdsUsuariosPermissoesID_PERFIL = Campo<TIntegerField>(CdsUsuariosPermissoes, "ID_PERFIL", 0, true);
    CdsUsuariosPermissoesPERMITE = Campo<TStringField>(CdsUsuariosPermissoes, "PERMITE", 1);
    CdsUsuariosPermissoesMENUITEM = Campo<TStringField>(CdsUsuariosPermissoes, "MENUITEM", 50);
    CdsUsuariosPermissoesDESCRICAO = Campo<TStringField>(CdsUsuariosPermissoes, "DESCRICAO", 50);
    CdsUsuariosPermissoesNOME_APP = Campo<TStringField>(CdsUsuariosPermissoes, "NOME_APP", 30);
    // USUARIOS_ITENS
    CdsUsuariosItensID = Campo<TIntegerField>(CdsUsuariosItens, "ID", 0, true);
    CdsUsuariosItensDESCRICAO = Campo<TStringField>(CdsUsuariosItens, "DESCRICAO", 50);
    CdsUsuariosItensNOME = Campo<TStringField>(CdsUsuariosItens, "NOME", 50);
    CdsUsuariosItensNOME_APP = Campo<TStringField>(CdsUsuariosItens, "NOME_APP", 30, true);
    CdsUsuariosItensNIVEL = Campo<TIntegerField>(CdsUsuariosItens, "NIVEL", 0, true);
    // Handlers are attached last, when the fields they write to exist. Each lambda captures this
    // module, which owns the datasets and so outlives their events.
    CdsContatos->OnNewRecord = [this](TDataSet* ds) { CdsContatosNewRecord(ds); };
    CdsContatos->BeforePost = [this](TDataSet* ds) { CdsContatosBeforePost(ds); };
    CdsContatos->AfterApplyUpdates = [this](TDataSet* ds) { CdsContatosAfterApplyUpdates(ds); };
    CdsContatosADC->OnNewRecord = [this](TDataSet* ds) { CdsContatosADCNewRecord(ds); };
    CdsEndereco->OnNewRecord = [this](TDataSet* ds) { CdsEnderecoNewRecord(ds); };
    CdsFuncionarios->OnNewRecord = [this](TDataSet* ds) { CdsFuncionariosNewRecord(ds); };
    CdsFuncionarios->BeforePost = [this](TDataSet* ds) { CdsFuncionariosBeforePost(ds); };
    CdsUsuarios->OnNewRecord = [this](TDataSet* ds) { CdsUsuariosNewRecord(ds); };
    CdsUsuarios->BeforeEdit = [this](TDataSet* ds) { CdsUsuariosBeforeEdit(ds); };
    CdsUsuarios->BeforePost = [this](TDataSet* ds) { CdsUsuariosBeforePost(ds); };
    CdsUsuariosPerfil->OnNewRecord = [this](TDataSet* ds) { CdsUsuariosPerfilNewRecord(ds); };
    CdsUsuariosPermissoes->OnNewRecord = [this](TDataSet* ds) { CdsUsuariosPermissoesNewRecord(ds); };
    CdsUsuariosItens->OnNewRecord = [this](TDataSet* ds) { CdsUsuariosItensNewRecord(ds); };
}

void TDmClientes::AjustaFormatos()
{
    // The list names the date fields of both contacts and employees; a new date column keeps the
    // default format until it is added here.
    for (TField* data : std::initializer_list<TField*> { CdsContatosDATA_CAD, CdsContatosDATA_NASC,
             CdsFuncionariosDATA_NASC, CdsFuncionariosDATA_ADMISSAO, CdsFuncionariosDATA_DEMISSAO }) {
        data->SetDisplayFormat(QStringLiteral("dd/mm/yyyy"));
        // In this mask syntax 9 is an optional digit and 0 a required one, so day and month may be
        // short but the year needs four digits. The 1 keeps the slashes in the text, and the final
        // space is what an unfilled position shows.
        data->SetEditMask(QStringLiteral("!99/99/0000;1; "));
    }
    // The terminal's money mask, once the main data module has read the terminal file.
    const QString mascara = DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->MascaraDinheiroTela() : QString();
    // The mask is an empty string when the main module or its PAFECF is not there yet. The
    // constructor is the only caller here, so the main module should exist before this one if the
    // money fields are to show the terminal's format.
    for (TField* valor : std::initializer_list<TField*> { CdsContatosLIMITE_CRED, CdsFuncionariosSALARIO }) {
        valor->SetDisplayFormat(mascara);
        valor->SetEditFormat(mascara);
    }
}

// ---- Openers ----

bool TDmClientes::Dados_Contato(int fID)
{
    // The full SQL is passed again because another opener may have left a different filter in the
    // same query. The order is the same in the other openers: prepare, bind the parameters that
    // the SQL names, then open.
    PreparaTrio(CdsContatos, QryContatos,
        { QStringLiteral("select * from contato"), QStringLiteral("where contato.id = :pID") });
    CdsContatos->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    return AbreTrio(CdsContatos);
}

// An empty kind loads all contacts. Otherwise the result holds the contacts of that kind plus
// those marked 'A', which match whatever kind is asked for: asking for "C" returns rows with 'C'
// and rows with 'A'.
bool TDmClientes::Dados_Contato(const QString& fTipoContato)
{
    // The kind is bound (typed wide, so that a longer text is simply not found), never pasted.
    QStringList sql { QStringLiteral("select * from contato") };
    if (!fTipoContato.isEmpty())
        sql << QStringLiteral(
            "where (contato.tipo_contato = cast(:pTipoContato as varchar(1000)) or contato.tipo_contato = 'A')");
    PreparaTrio(CdsContatos, QryContatos, sql);
    // The test is repeated because pTipoContato exists only when the where clause was added above;
    // looking it up for the unfiltered query would find no such parameter.
    if (!fTipoContato.isEmpty())
        CdsContatos->Params().ParamByName(QStringLiteral("pTipoContato"))->SetAsString(fTipoContato);
    return AbreTrio(CdsContatos);
}

bool TDmClientes::Dados_ContatoCNPJ(const QString& CNPJ)
{
    // Typed wide, so that a text longer than the column is simply not found.
    PreparaTrio(CdsContatos, QryContatos,
        { QStringLiteral("select * from contato"),
            QStringLiteral("where contato.cnpj_cpf = cast(:pCNPJ as varchar(1000))") });
    CdsContatos->Params().ParamByName(QStringLiteral("pCNPJ"))->SetAsString(CNPJ);
    return AbreTrio(CdsContatos);
}

// No SQL is passed, as the text set in CriaDados is never replaced for this query. It loads all
// contacts with ID and name only, and leaves the row being edited in CdsContatos alone.
bool TDmClientes::Dados_ContatoAux()
{
    PreparaTrio(CdsContatoAux, QryContatoAux);
    return AbreTrio(CdsContatoAux);
}

// Unlike Dados_Contato, an empty kind does not lift the filter here: the where clause stays, so
// the contacts marked 'A' are what such a call can still bring.
bool TDmClientes::Dados_CliFor(const QString& fTipoContato)
{
    PreparaTrio(CdsCliForAux, QryCliForAux);
    CdsCliForAux->Params().ParamByName(QStringLiteral("pTipoContato"))->SetAsString(fTipoContato);
    return AbreTrio(CdsCliForAux);
}

// fID is the ID of the owning contact, not of the additional-contact row: the filter is on
// ID_CONTATO.
bool TDmClientes::Dados_ContatoADC(int fID)
{
    PreparaTrio(CdsContatosADC, QryContatosADC);
    CdsContatosADC->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    return AbreTrio(CdsContatosADC);
}

// Finds by CEP alone, so several streets may come back; the text must be written as it is stored,
// since nothing is trimmed or reformatted here.
bool TDmClientes::Dados_Endereco(const QString& fCep)
{
    PreparaTrio(CdsEndereco, QryEndereco,
        { QStringLiteral("select * from endereco"), QStringLiteral("where endereco.cep = :pCep") });
    CdsEndereco->Params().ParamByName(QStringLiteral("pCep"))->SetAsString(fCep);
    return AbreTrio(CdsEndereco);
}

// Narrows the CEP to one street, with an exact comparison of both texts. PreparaEndereco uses it
// to decide whether an address is already stored.
bool TDmClientes::Dados_Endereco(const QString& fCep, const QString& fRua)
{
    PreparaTrio(CdsEndereco, QryEndereco,
        { QStringLiteral("select * from endereco"), QStringLiteral("where endereco.cep = :pCep"),
            QStringLiteral("and endereco.endereco = :pRua") });
    CdsEndereco->Params().ParamByName(QStringLiteral("pCep"))->SetAsString(fCep);
    CdsEndereco->Params().ParamByName(QStringLiteral("pRua"))->SetAsString(fRua);
    return AbreTrio(CdsEndereco);
}

// One parameter, pUF, serves two searches. With ValidarCidade, pNome is a full municipality code
// and the search is on cod_municipio; without it, pNome is the state abbreviation and the cities
// of that state are loaded.
bool TDmClientes::Dados_CodCidade(const QString& pNome, bool ValidarCidade)
{
    PreparaTrio(CdsCodCidade, QryCodCidade,
        { QStringLiteral("select * from cod_mun_ibge c"),
            ValidarCidade ? QStringLiteral("where c.cod_municipio = :pUF")
                          : QStringLiteral("where c.uf_sigla = :pUF") });
    // The table keeps the state code in a column of its own, so the first two characters are cut
    // before the comparison: "3550308" is searched as "50308". A state abbreviation is bound as it
    // came.
    CdsCodCidade->Params().ParamByName(QStringLiteral("pUF"))->SetAsString(ValidarCidade ? pNome.mid(2) : pNome);
    return AbreTrio(CdsCodCidade);
}

// Turns a city name and a state abbreviation into the joined municipality code. The answer is
// empty when either argument is blank, when nothing matches and when more than one row matches, so
// callers must handle an empty result.
QString TDmClientes::CodigoMunicipio(const QString& Cidade, const QString& UF)
{
    const QString cidade = Cidade.trimmed();
    const QString uf = UF.trimmed().toUpper();
    if (cidade.isEmpty() || uf.isEmpty())
        return QString();
    // A separate query is used, so the rows loaded in CdsCodCidade stay as they are. The
    // unicode_ci_ai collation ignores case and accents, so "sao paulo" finds "São Paulo"; the wide
    // casts let overlong text simply not match.
    auto qry = Consulta({ QStringLiteral("select c.cod_uf, c.cod_municipio from cod_mun_ibge c"),
        QStringLiteral("where upper(c.uf_sigla) = cast(:pUF as varchar(1000))"),
        QStringLiteral("and c.municipio collate unicode_ci_ai = cast(:pCidade as varchar(1000))") });
    qry->ParamByName(QStringLiteral("pUF"))->SetAsString(uf);
    qry->ParamByName(QStringLiteral("pCidade"))->SetAsString(cidade);
    qry->Open();
    QStringList codigos;
    // Both parts are trimmed before joining, because padding from fixed-width columns would
    // otherwise end up inside the code. For example, "35" and "50308" give "3550308".
    for (; !qry->Eof(); qry->Next())
        codigos << qry->Fields(0)->AsString().trimmed() + qry->Fields(1)->AsString().trimmed();
    // An ambiguous name gives no code at all rather than the first one found, so a wrong city is
    // not chosen silently.
    return codigos.size() == 1 ? codigos.first() : QString();
}

// The query keeps its original text, ordered by abbreviation. Gera_UF calls this when the dataset
// is not open yet.
bool TDmClientes::Dados_UF()
{
    PreparaTrio(CdsUF, QryUF);
    return AbreTrio(CdsUF);
}

bool TDmClientes::Dados_TipoEnd()
{
    PreparaTrio(CdsTipoEnd, QryTipoEnd);
    return AbreTrio(CdsTipoEnd);
}

// The unfiltered SQL is stated in full since QryFuncionarios may still hold the "where
// funcionario.id" clause left by the other two employee openers.
bool TDmClientes::Dados_Funcionario()
{
    PreparaTrio(CdsFuncionarios, QryFuncionarios, { QStringLiteral("select * from funcionario") });
    return AbreTrio(CdsFuncionarios);
}

// Loads a single employee into the main dataset, replacing whatever list or row was there. To look
// at another employee while keeping that dataset's rows, use Dados_FuncionarioAux.
bool TDmClientes::Dados_Funcionario(int fIDFunc)
{
    PreparaTrio(CdsFuncionarios, QryFuncionarios,
        { QStringLiteral("select * from funcionario"), QStringLiteral("where funcionario.id = :pID") });
    CdsFuncionarios->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fIDFunc);
    return AbreTrio(CdsFuncionarios);
}

// Reads one employee into the second dataset while CdsFuncionarios keeps the rows it has already
// loaded. The shared query does change, so code that uses QryFuncionarios directly afterwards sees
// this filter.
bool TDmClientes::Dados_FuncionarioAux(int fIDFunc)
{
    PreparaTrio(CdsFuncionariosAux, QryFuncionarios,
        { QStringLiteral("select * from funcionario"), QStringLiteral("where funcionario.id = :pID") });
    CdsFuncionariosAux->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fIDFunc);
    return AbreTrio(CdsFuncionariosAux);
}

// Loads all users, which is also the state Adciona_UsuarioPadrao sets up when it finds the dataset
// closed.
bool TDmClientes::Dados_Usuarios()
{
    PreparaTrio(CdsUsuarios, QryUsuarios, { QStringLiteral("select * from usuarios") });
    return AbreTrio(CdsUsuarios);
}

// Only the column is upper-cased in the comparison; the argument is bound as it is, so the caller
// passes the user name in upper case.
bool TDmClientes::Dados_Usuarios(const QString& fUsuario)
{
    PreparaTrio(CdsUsuarios, QryUsuarios,
        { QStringLiteral("select * from usuarios"), QStringLiteral("where upper(usuarios.usuario) = :pUsuario") });
    CdsUsuarios->Params().ParamByName(QStringLiteral("pUsuario"))->SetAsString(fUsuario);
    return AbreTrio(CdsUsuarios);
}

// Lists the profiles whether or not they have permissions. Opening it also sets the current
// profile, which the new-record handler for permissions reads.
bool TDmClientes::Dados_Perfil()
{
    PreparaTrio(CdsUsuariosPerfil, QryUsuariosPerfil, { QStringLiteral("select * from usuarios_perfil") });
    return AbreTrio(CdsUsuariosPerfil);
}

// The join leaves out profiles that have no permission row for this application. Both sides of the
// name comparison are upper-cased, so the caller's letter case does not matter.
bool TDmClientes::Dados_Perfil(const QString& pNomeApp)
{
    PreparaTrio(CdsUsuariosPerfil, QryUsuariosPerfil,
        { QStringLiteral("select pf.* from usuarios_perfil pf"),
            QStringLiteral("inner join usuarios_permissoes pm on pf.id = pm.id_perfil"),
            QStringLiteral("where upper(pm.nome_app) = :pNomeApp") });
    CdsUsuariosPerfil->Params().ParamByName(QStringLiteral("pNomeApp"))->SetAsString(pNomeApp.toUpper());
    return AbreTrio(CdsUsuariosPerfil);
}

// Brings the permissions of the profile for all applications; the overload below limits them to
// one.
bool TDmClientes::Dados_Permissoes(int fIDPerfil)
{
    PreparaTrio(CdsUsuariosPermissoes, QryUsuariosPermissoes,
        { QStringLiteral("select * from usuarios_permissoes"),
            QStringLiteral("where usuarios_permissoes.id_perfil = :pIDPerfil") });
    CdsUsuariosPermissoes->Params().ParamByName(QStringLiteral("pIDPerfil"))->SetAsInteger(fIDPerfil);
    return AbreTrio(CdsUsuariosPermissoes);
}

// Both conditions must hold, and the application name is compared without regard to case because
// the column and the argument are both upper-cased.
bool TDmClientes::Dados_Permissoes(int fIDPerfil, const QString& pNomeApp)
{
    PreparaTrio(CdsUsuariosPermissoes, QryUsuariosPermissoes,
        { QStringLiteral("select * from usuarios_permissoes"),
            QStringLiteral("where usuarios_permissoes.id_perfil = :pIDPerfil"),
            QStringLiteral("and upper(usuarios_permissoes.nome_app) = :pNomeApp") });
    CdsUsuariosPermissoes->Params().ParamByName(QStringLiteral("pIDPerfil"))->SetAsInteger(fIDPerfil);
    CdsUsuariosPermissoes->Params().ParamByName(QStringLiteral("pNomeApp"))->SetAsString(pNomeApp.toUpper());
    return AbreTrio(CdsUsuariosPermissoes);
}

// Loads the menu items registered for one application. Insere_PermissoesPerfil walks this list to
// build a profile's permissions.
bool TDmClientes::Dados_UsuariosItens(const QString& pNomeApp)
{
    PreparaTrio(CdsUsuariosItens, QryUsuariosItens,
        { QStringLiteral("select * from usuarios_itens"),
            QStringLiteral("where upper(usuarios_itens.nome_app) = :pNomeapp") });
    CdsUsuariosItens->Params().ParamByName(QStringLiteral("pNomeapp"))->SetAsString(pNomeApp.toUpper());
    return AbreTrio(CdsUsuariosItens);
}

// Passes the unfiltered text explicitly, so a filter left by the overload above does not remain in
// force.
bool TDmClientes::Dados_UsuariosItens()
{
    PreparaTrio(CdsUsuariosItens, QryUsuariosItens, { QStringLiteral("select * from usuarios_itens") });
    return AbreTrio(CdsUsuariosItens);
}

// ---- Other operations ----

bool TDmClientes::PreparaEndereco(
    const QString& fCep, const QString& fEnd, const QString& fBairro, const QString& fCidade, const QString& fUF)
{
    // An opener that returns true means the address is already stored, so there is nothing to
    // write and the result is false. A true result from this method tells the caller that a new
    // row is pending.
    if (Dados_Endereco(fCep, fEnd))
        return false;
    // Append fires the new-record handler, which fills in the ID. Post leaves the row in the
    // client dataset only; it reaches the database through Grava_Endereco or when the contact's
    // updates are applied.
    CdsEndereco->Append();
    CdsEnderecoENDERECO->SetAsString(fEnd);
    CdsEnderecoBAIRRO->SetAsString(fBairro);
    CdsEnderecoCIDADE->SetAsString(fCidade);
    CdsEnderecoCEP->SetAsString(fCep);
    CdsEnderecoUF->SetAsString(fUF);
    CdsEndereco->Post();
    return true;
}

// Stores an address on its own, outside the saving of a contact. Nothing is sent when the CEP and
// street pair already exists, even if the district, city or state passed here differ.
void TDmClientes::Grava_Endereco(
    const QString& fCep, const QString& fEnd, const QString& fBairro, const QString& fCidade, const QString& fUF)
{
    if (PreparaEndereco(fCep, fEnd, fBairro, fCidade, fUF))
        GravaAlteracoes(CdsEndereco);
}

// Registers the application's menu as permission items, going three levels deep: the bar, its
// menus and their submenus. Anything nested further is not registered. It returns false as soon as
// one item fails, and items handled before that are not undone here.
bool TDmClientes::Grava_ItemsMenu(QMenuBar* fMenu)
{
    // Separators carry no useful text, so they are represented by "-". Real captions lose their
    // accelerator mark, so that the stored description is the plain wording.
    const auto texto = [](const QAction* item) {
        return item->isSeparator() ? QStringLiteral("-") : RemoveEComercial(item->text());
    };
    // In Qt a submenu and the action that opens it are separate objects. The menu's name wins when
    // it has one, and the action's own name is used otherwise, so either way of naming in the form
    // works.
    const auto nome = [](const QAction* item) {
        return item->menu() && !item->menu()->objectName().isEmpty() ? item->menu()->objectName() : item->objectName();
    };
    try {
        // The number passed to Insere_RegistroPerfil is the depth: 1 for the bar, 2 for entries of
        // a menu, 3 for entries of a submenu. An entry that opens a menu is registered itself
        // before its children.
        for (QAction* topo : fMenu->actions()) {
            const QString t = texto(topo);
            if (t != QStringLiteral("-") && t != QStringLiteral("--"))
                Insere_RegistroPerfil(nome(topo), t, 1);
            if (!topo->menu())
                continue;
            for (QAction* sub : topo->menu()->actions()) {
                const QString s = texto(sub).mid(1);
                if (s != QStringLiteral("-"))
                    Insere_RegistroPerfil(nome(sub), s, 2);
                if (!sub->menu())
                    continue;
                for (QAction* item : sub->menu()->actions()) {
                    const QString i = texto(item).mid(1);
                    if (i != QStringLiteral("-"))
                        Insere_RegistroPerfil(nome(item), i, 3);
                }
            }
        }
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// Adds and saves one menu item for the running application. It does not look for an existing row,
// so a second pass over the same menu adds the items again.
void TDmClientes::Insere_RegistroPerfil(const QString& fNome, const QString& fDescricao, int fNivel)
{
    // The dataset is opened on the first item only and then reused, so a whole menu does not cause
    // one reload per entry.
    if (!CdsUsuariosItens->Active())
        Dados_UsuariosItens(gNomeApp);
    CdsUsuariosItens->Append();
    CdsUsuariosItensDESCRICAO->SetAsString(fDescricao);
    CdsUsuariosItensNOME->SetAsString(fNome);
    CdsUsuariosItensNOME_APP->SetAsString(gNomeApp);
    CdsUsuariosItensNIVEL->SetAsInteger(fNivel);
    CdsUsuariosItens->Post();
    GravaAlteracoes(CdsUsuariosItens);
}

// Grants a profile all the items registered for the running application. The items must already be
// there, as Grava_ItemsMenu leaves them; with none registered the loop does nothing and no
// permission is created.
void TDmClientes::Insere_PermissoesPerfil(int fIDPerfil)
{
    Dados_UsuariosItens(gNomeApp);
    Dados_Permissoes(fIDPerfil);
    // Rows are added for each item without checking those the profile already has, so this suits a
    // profile that has no permissions yet.
    for (CdsUsuariosItens->First(); !CdsUsuariosItens->Eof(); CdsUsuariosItens->Next()) {
        CdsUsuariosPermissoes->Append();
        // Append has already set ID_PERFIL from the current profile row, if there was one. It is
        // overwritten here because the profile asked for need not be the current one.
        CdsUsuariosPermissoesID_PERFIL->SetAsInteger(fIDPerfil);
        // The item's NOME becomes the permission's MENUITEM: the same object name links the
        // permission to its menu entry, while DESCRICAO is only the wording.
        CdsUsuariosPermissoesMENUITEM->SetAsString(CdsUsuariosItensNOME->AsString());
        CdsUsuariosPermissoesDESCRICAO->SetAsString(CdsUsuariosItensDESCRICAO->AsString());
        CdsUsuariosPermissoesPERMITE->SetAsString(QStringLiteral("S"));
        CdsUsuariosPermissoesNOME_APP->SetAsString(gNomeApp);
        CdsUsuariosPermissoes->Post();
    }
    // The rows are sent together after the loop, not one by one as in Insere_RegistroPerfil.
    GravaAlteracoes(CdsUsuariosPermissoes);
}

// Creates the administrator profile and leaves it as the current row of CdsUsuariosPerfil, where
// Adciona_UsuarioPadrao looks for the profile to assign. It adds a row on each call.
bool TDmClientes::Adiciona_PerfilPadrao()
{
    Dados_Perfil();
    CdsUsuariosPerfil->Append();
    CdsUsuariosPerfilDESCRICAO->SetAsString(QStringLiteral("ADMINISTRADOR"));
    CdsUsuariosPerfilATIVO->SetAsString(QStringLiteral("T"));
    CdsUsuariosPerfil->Post();
    GravaAlteracoes(CdsUsuariosPerfil);
    // The ID was drawn when the row was appended, so it can be read from the current row without
    // reloading the dataset.
    gIDPerfilUsuario = CdsUsuariosPerfilID->AsInteger();
    return true;
}

// Creates the initial user. Call it after Adiciona_PerfilPadrao, so that a current profile exists;
// the ID and user type come from the new-record handler.
bool TDmClientes::Adciona_UsuarioPadrao()
{
    try {
        if (!CdsUsuarios->Active())
            Dados_Usuarios();
        CdsUsuarios->Append();
        CdsUsuariosUSUARIO->SetAsString(QStringLiteral("ADMIN"));
        CdsUsuariosSENHA->SetAsString(QStringLiteral("719"));
        CdsUsuariosATIVO->SetAsString(QStringLiteral("T"));
        // The profile is taken from whichever row is current in CdsUsuariosPerfil. With that
        // dataset closed or empty the field is left unset.
        if (CdsUsuariosPerfil->Active() && !CdsUsuariosPerfil->IsEmpty())
            CdsUsuariosID_PERFIL->SetAsInteger(CdsUsuariosPerfilID->AsInteger());
        CdsUsuarios->Post();
        return GravaAlteracoes(CdsUsuarios);
    } catch (const Exception&) {
        // A failure before or during Post can leave the dataset in insert state with a half-filled
        // row. Cancelling drops that row and returns to browsing, so the next operation does not
        // inherit it.
        if (CdsUsuarios->Active() && CdsUsuarios->State() != TDataSetState::dsBrowse)
            CdsUsuarios->Cancel();
        return false;
    }
}

// Adds one row per state abbreviation, with code, description and start date looked up in the main
// module. It raises when that module does not exist, before touching the dataset.
void TDmClientes::Gera_UF(const QStringList& fUF)
{
    // The state table lives with the main data module.
    if (!DmPelgrum)
        throw EDatabaseError(QStringLiteral("Módulo principal não criado"));
    if (!CdsUF->Active())
        Dados_UF();
    for (const QString& uf : fUF) {
        // These are declared inside the loop so that each state starts with blank values and
        // cannot carry over those of the one before.
        QString codigo, descricao;
        TDateTime inicio;
        DmPelgrum->retorna_Descricao(codigo, descricao, inicio, uf);
        CdsUF->Append();
        // The states have no new-record handler and no generated ID, so all four columns are set
        // here.
        CdsUFCODIGO->SetAsString(codigo);
        CdsUFUF->SetAsString(uf);
        CdsUFDESCRICAO->SetAsString(descricao);
        CdsUFDATA_INICIO->SetAsDateTime(inicio);
        CdsUF->Post();
        // Saving inside the loop sends each state by itself instead of holding the whole list
        // until the end.
        GravaAlteracoes(CdsUF);
    }
    GravaAlteracoes(CdsUF);
}

// ---- Dataset events ----

void TDmClientes::CdsContatosNewRecord(TDataSet*)
{
    // The ID is drawn as soon as the row is appended, not when it is saved, so additional contacts
    // can refer to it at once. A cancelled row does not give its number back here.
    CdsContatosID->SetAsInteger(RetornaProximoID(QStringLiteral("CONTATO")));
    CdsContatosATIVO->SetAsString(QStringLiteral("T"));
    CdsContatosDATA_CAD->SetAsDateTime(DataAtual());
    // 'A' is the kind that the filtered openers accept besides the one asked for, so a new contact
    // shows up in those lists until a narrower kind is chosen.
    CdsContatosTIPO_CONTATO->SetAsString(QStringLiteral("A"));
}

void TDmClientes::CdsContatosBeforePost(TDataSet*)
{
    // Each pair is a delivery field and the main-address field that stands in for it. A new
    // address column needs its pair here to take part in the copying.
    const std::pair<TField*, TField*> entrega[] = {
        { CdsContatosEND_ENTREGA, CdsContatosENDERECO },
        { CdsContatosNUM_END_ENTREGA, CdsContatosNUM_END },
        { CdsContatosCOMPL_ENT, CdsContatosCOMPLEMENTO },
        { CdsContatosBAIRRO_END_ENTREGA, CdsContatosBAIRRO_END },
        { CdsContatosCID_END_ENTREGA, CdsContatosCIDADE_END },
        { CdsContatosUF_END_ENT, CdsContatosUF_END },
        { CdsContatosCEP_END_ENTREGA, CdsContatosCEP_END },
    };
    // Each field is judged alone: a blank delivery address becomes a full copy of the main one,
    // while a delivery street typed without a number keeps its street and takes the main number.
    // Later changes to the main address do not alter delivery fields already filled.
    for (const auto& [destino, origem] : entrega)
        if (destino->AsString().isEmpty())
            destino->SetAsString(origem->AsString());
    // The address row is written with the contact, in the contact's own transaction (after its
    // changes are applied), so that neither is stored without the other.
    PreparaEndereco(CdsContatosCEP_END->AsString(), CdsContatosENDERECO->AsString(), CdsContatosBAIRRO_END->AsString(),
        CdsContatosCIDADE_END->AsString(), CdsContatosUF_END->AsString());
    // Marks the contact as not synchronized on each post, so a value set in this field by the code
    // doing the edit is overwritten.
    CdsContatosSINCRONIZADO->SetAsString(QStringLiteral("N"));
}

// Second half of the address saving begun in CdsContatosBeforePost. It applies the row directly
// instead of calling GravaAlteracoes, so that it stays within the contact's transaction.
void TDmClientes::CdsContatosAfterApplyUpdates(TDataSet*)
{
    // There is no pending change when the address was already stored, and then nothing is sent.
    // The 0 is the number of errors tolerated, so the first failing row stops the update.
    if (CdsEndereco->Active() && CdsEndereco->ChangeCount() > 0)
        CdsEndereco->ApplyUpdates(0);
}

// Ties the new row to the current contact. If no contact is loaded, ID_CONTATO stays unset and the
// code that appended the row must supply it.
void TDmClientes::CdsContatosADCNewRecord(TDataSet*)
{
    CdsContatosADCID->SetAsInteger(RetornaProximoID(QStringLiteral("CONTATO_ADC")));
    if (CdsContatos->Active() && !CdsContatos->IsEmpty())
        CdsContatosADCID_CONTATO->SetAsInteger(CdsContatosID->AsInteger());
}

void TDmClientes::CdsEnderecoNewRecord(TDataSet*)
{
    CdsEnderecoID->SetAsInteger(RetornaProximoID(QStringLiteral("ENDERECO")));
}

// Flags do not share one alphabet: ATIVO starts as "T" while COMISSAO starts as "N". Comparisons
// must use the letter that belongs to the column.
void TDmClientes::CdsFuncionariosNewRecord(TDataSet*)
{
    CdsFuncionariosID->SetAsInteger(RetornaProximoID(QStringLiteral("FUNCIONARIO")));
    CdsFuncionariosATIVO->SetAsString(QStringLiteral("T"));
    CdsFuncionariosCOMISSAO->SetAsString(QStringLiteral("N"));
    CdsFuncionariosTIPO_COM->SetAsInteger(0);
}

// As for contacts, each post clears the synchronized mark, whether the employee is new or edited.
void TDmClientes::CdsFuncionariosBeforePost(TDataSet*)
{
    CdsFuncionariosSINCRONIZADO->SetAsString(QStringLiteral("N"));
}

void TDmClientes::CdsUsuariosNewRecord(TDataSet*)
{
    CdsUsuariosID->SetAsInteger(RetornaProximoID(QStringLiteral("USUARIOS")));
    CdsUsuariosTIPO_USUARIO->SetAsInteger(0);
}

// Keeps the stored form of the password as it was before the edit, for CdsUsuariosBeforePost to
// tell a typed password from an untouched one. It therefore has to run before the field can
// change.
void TDmClientes::CdsUsuariosBeforeEdit(TDataSet*)
{
    FSenhaAntesEdicao = CdsUsuariosSENHA->Value();
}

void TDmClientes::CdsUsuariosBeforePost(TDataSet*)
{
    // Only a password typed in clear is scrambled: a row saved again keeps its stored form,
    // which a second scrambling would turn back into the clear text and lock the user out.
    const bool nova = CdsUsuarios->State() == TDataSetState::dsInsert;
    // An insert does not fire BeforeEdit, so FSenhaAntesEdicao may still hold the value of a row
    // edited earlier. The test on nova keeps that leftover from deciding for a new user.
    if (nova || CdsUsuariosSENHA->Value() != FSenhaAntesEdicao)
        CdsUsuariosSENHA->SetAsString(EmbaralhaTexto(CdsUsuariosSENHA->AsString(), cChaveSistema));
}

void TDmClientes::CdsUsuariosPerfilNewRecord(TDataSet*)
{
    CdsUsuariosPerfilID->SetAsInteger(RetornaProximoID(QStringLiteral("USUARIOS_PERFIL")));
}

// The profile set here is only a starting value from the current row of CdsUsuariosPerfil. Code
// adding permissions for another profile must set ID_PERFIL after Append, as
// Insere_PermissoesPerfil does.
void TDmClientes::CdsUsuariosPermissoesNewRecord(TDataSet*)
{
    CdsUsuariosPermissoesID->SetAsInteger(RetornaProximoID(QStringLiteral("USUARIOS_PERMISSOES")));
    if (CdsUsuariosPerfil->Active() && !CdsUsuariosPerfil->IsEmpty())
        CdsUsuariosPermissoesID_PERFIL->SetAsInteger(CdsUsuariosPerfilID->AsInteger());
}

// Supplies just the ID; the name, application and level have no defaults and are set by
// Insere_RegistroPerfil.
void TDmClientes::CdsUsuariosItensNewRecord(TDataSet*)
{
    CdsUsuariosItensID->SetAsInteger(RetornaProximoID(QStringLiteral("USUARIOS_ITENS")));
}
