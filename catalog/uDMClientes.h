#pragma once
// TDmClientes: the people data module. Contacts (customers and suppliers) with their additional
// contacts, the cache of known addresses, address kinds, the state and municipality code tables,
// employees, and the users with their profiles, menu items and permissions. One instance,
// DmClientes, created at start-up after the main data module and freed at exit.

#include "core/uDadosTrio.h"
#include "platform/comp/Component.h"

#include <QString>
#include <QStringList>

class QMenuBar;

class TDmClientes : public TComponent {
public:
    // Builds the datasets on the shared connection gConexao, sets the display formats and
    // creates the in-memory customer list, empty.
    explicit TDmClientes(TComponent* AOwner = nullptr);
    ~TDmClientes() override;
    TDmClientes(const TDmClientes&) = delete;
    TDmClientes& operator=(const TDmClientes&) = delete;

    // Each opener replaces the dataset's content; True when at least one row came.
    bool Dados_Contato(int fID);
    // Contacts of kind fTipoContato and of kind 'A'; every contact when it is empty.
    bool Dados_Contato(const QString& fTipoContato);
    bool Dados_ContatoCNPJ(const QString& CNPJ);
    bool Dados_ContatoAux();
    bool Dados_CliFor(const QString& fTipoContato);
    bool Dados_ContatoADC(int fID);
    bool Dados_Endereco(const QString& fCep);
    bool Dados_Endereco(const QString& fCep, const QString& fRua);
    // ValidarCidade: pNome is a 7-digit municipality code (its last five digits are looked up);
    // otherwise a state abbreviation whose municipalities are listed.
    bool Dados_CodCidade(const QString& pNome, bool ValidarCidade);
    // The 7-digit IBGE code of the municipality of that name in that state, letter case, accents
    // and the blanks around aside (the postal service writes "SÃO PAULO", the table "SAO PAULO");
    // empty when the table knows none or more than one.
    QString CodigoMunicipio(const QString& Cidade, const QString& UF);
    bool Dados_UF();
    bool Dados_TipoEnd();
    bool Dados_Funcionario();
    bool Dados_Funcionario(int fIDFunc);
    bool Dados_FuncionarioAux(int fIDFunc);
    bool Dados_Usuarios();
    // fUsuario in upper case.
    bool Dados_Usuarios(const QString& fUsuario);
    bool Dados_Perfil();
    bool Dados_Perfil(const QString& pNomeApp);
    bool Dados_Permissoes(int fIDPerfil);
    bool Dados_Permissoes(int fIDPerfil, const QString& pNomeApp);
    bool Dados_UsuariosItens(const QString& pNomeApp);
    bool Dados_UsuariosItens();

    // Caches an address once per postal code and street, saved at once.
    void Grava_Endereco(
        const QString& fCep, const QString& fEnd, const QString& fBairro, const QString& fCidade, const QString& fUF);
    // Stores the application's menu items three levels deep; False when the walk failed (rows
    // already saved stay).
    bool Grava_ItemsMenu(QMenuBar* fMenu);
    void Insere_RegistroPerfil(const QString& fNome, const QString& fDescricao, int fNivel);
    // Grants the profile every menu item of the application, whatever it already has.
    void Insere_PermissoesPerfil(int fIDPerfil);
    // A profile "ADMINISTRADOR", made the current user's profile.
    bool Adiciona_PerfilPadrao();
    // The user "ADMIN" with the default password, on the current profile; False on any failure.
    bool Adciona_UsuarioPadrao();
    // The state rows of the abbreviations given.
    void Gera_UF(const QStringList& fUF);

    // Dataset events.
    void CdsContatosNewRecord(TDataSet* DataSet);
    void CdsContatosBeforePost(TDataSet* DataSet);
    void CdsContatosAfterApplyUpdates(TDataSet* DataSet);
    void CdsContatosADCNewRecord(TDataSet* DataSet);
    void CdsEnderecoNewRecord(TDataSet* DataSet);
    void CdsFuncionariosNewRecord(TDataSet* DataSet);
    void CdsFuncionariosBeforePost(TDataSet* DataSet);
    void CdsUsuariosNewRecord(TDataSet* DataSet);
    void CdsUsuariosBeforeEdit(TDataSet* DataSet);
    void CdsUsuariosBeforePost(TDataSet* DataSet);
    void CdsUsuariosPerfilNewRecord(TDataSet* DataSet);
    void CdsUsuariosPermissoesNewRecord(TDataSet* DataSet);
    void CdsUsuariosItensNewRecord(TDataSet* DataSet);

    TSQLQuery* QryContatos = nullptr;
    TDataSetProvider* DspContatos = nullptr;
    TClientDataSet* CdsContatos = nullptr;
    TSQLQuery* QryContatoAux = nullptr;
    TDataSetProvider* DspContatoAux = nullptr;
    TClientDataSet* CdsContatoAux = nullptr;
    TSQLQuery* QryCliForAux = nullptr;
    TDataSetProvider* DspCliForAux = nullptr;
    TClientDataSet* CdsCliForAux = nullptr;
    TSQLQuery* QryContatosADC = nullptr;
    TDataSetProvider* DspContatosADC = nullptr;
    TClientDataSet* CdsContatosADC = nullptr;
    TSQLQuery* QryEndereco = nullptr;
    TDataSetProvider* DspEndereco = nullptr;
    TClientDataSet* CdsEndereco = nullptr;
    TSQLQuery* QryTipoEnd = nullptr;
    TDataSetProvider* DspTipoEnd = nullptr;
    TClientDataSet* CdsTipoEnd = nullptr;
    TSQLQuery* QryUF = nullptr;
    TDataSetProvider* DspUF = nullptr;
    TClientDataSet* CdsUF = nullptr;
    TSQLQuery* QryCodCidade = nullptr;
    TDataSetProvider* DspCodCidade = nullptr;
    TClientDataSet* CdsCodCidade = nullptr;
    TSQLQuery* QryFuncionarios = nullptr;
    TDataSetProvider* DspFuncionarios = nullptr;
    TClientDataSet* CdsFuncionarios = nullptr;
    TClientDataSet* CdsFuncionariosAux = nullptr; // on DspFuncionarios; its fields come from the columns
    TSQLQuery* QryUsuarios = nullptr;
    TDataSetProvider* DspUsuarios = nullptr;
    TClientDataSet* CdsUsuarios = nullptr;
    TSQLQuery* QryUsuariosPerfil = nullptr;
    TDataSetProvider* DspUsuariosPerfil = nullptr;
    TClientDataSet* CdsUsuariosPerfil = nullptr;
    TSQLQuery* QryUsuariosPermissoes = nullptr;
    TDataSetProvider* DspUsuariosPermissoes = nullptr;
    TClientDataSet* CdsUsuariosPermissoes = nullptr;
    TSQLQuery* QryUsuariosItens = nullptr;
    TDataSetProvider* DspUsuariosItens = nullptr;
    TClientDataSet* CdsUsuariosItens = nullptr;
    TClientDataSet* CdsClienteAux = nullptr; // in memory: ID, DESCRICAO, CNPJCPF

    // Persistent fields, in column order in the .cpp.
    // CdsContatos: CONTATO
    TIntegerField* CdsContatosID = nullptr;
    TStringField *CdsContatosNOME = nullptr, *CdsContatosENDERECO = nullptr, *CdsContatosNUM_END = nullptr,
                 *CdsContatosBAIRRO_END = nullptr, *CdsContatosCIDADE_END = nullptr, *CdsContatosCEP_END = nullptr,
                 *CdsContatosTELEFONE = nullptr, *CdsContatosTELEFAX = nullptr, *CdsContatosCELULAR = nullptr,
                 *CdsContatosCNPJ_CPF = nullptr, *CdsContatosINSC_RG = nullptr, *CdsContatosEND_ENTREGA = nullptr,
                 *CdsContatosNUM_END_ENTREGA = nullptr, *CdsContatosBAIRRO_END_ENTREGA = nullptr,
                 *CdsContatosCID_END_ENTREGA = nullptr, *CdsContatosCEP_END_ENTREGA = nullptr,
                 *CdsContatosLOCAL_TRAB = nullptr, *CdsContatosEND_LOCAL_TRAB = nullptr,
                 *CdsContatosTELEFONE_TRAB = nullptr, *CdsContatosFILIACAO_PAI = nullptr,
                 *CdsContatosFILIACAO_MAE = nullptr, *CdsContatosCONTATO = nullptr, *CdsContatosTIPO_CONTATO = nullptr,
                 *CdsContatosATIVO = nullptr, *CdsContatosCOMPLEMENTO = nullptr, *CdsContatosCOMPL_ENT = nullptr,
                 *CdsContatosUF_END = nullptr, *CdsContatosUF_END_ENT = nullptr, *CdsContatosSITE = nullptr,
                 *CdsContatosEMAIL = nullptr, *CdsContatosCODCIDADE = nullptr, *CdsContatosSINCRONIZADO = nullptr;
    TFloatField* CdsContatosLIMITE_CRED = nullptr;
    TSQLTimeStampField *CdsContatosDATA_CAD = nullptr, *CdsContatosDATA_NASC = nullptr;
    TMemoField* CdsContatosOBSERVACOES = nullptr;
    // CdsContatoAux: CONTATO
    TIntegerField* CdsContatoAuxID = nullptr;
    TStringField* CdsContatoAuxNOME = nullptr;
    // CdsCliForAux: CONTATO (not written)
    TIntegerField* CdsCliForAuxID = nullptr;
    TStringField* CdsCliForAuxNOME = nullptr;
    // CdsContatosADC: CONTATO_ADC
    TIntegerField *CdsContatosADCID = nullptr, *CdsContatosADCID_CONTATO = nullptr;
    TStringField *CdsContatosADCNOME = nullptr, *CdsContatosADCTELEFONE = nullptr, *CdsContatosADCRAMAL = nullptr,
                 *CdsContatosADCEMAIL1 = nullptr, *CdsContatosADCEMAIL2 = nullptr, *CdsContatosADCSITE = nullptr;
    // CdsEndereco: ENDERECO
    TIntegerField* CdsEnderecoID = nullptr;
    TStringField *CdsEnderecoENDERECO = nullptr, *CdsEnderecoBAIRRO = nullptr, *CdsEnderecoCIDADE = nullptr,
                 *CdsEnderecoUF = nullptr, *CdsEnderecoCEP = nullptr;
    // CdsTipoEnd: TIPOENDERECO
    TIntegerField* CdsTipoEndID = nullptr;
    TStringField *CdsTipoEndDESCRICAO = nullptr, *CdsTipoEndSIGLA = nullptr;
    // CdsUF: COD_UF_IBGE
    TStringField *CdsUFCODIGO = nullptr, *CdsUFUF = nullptr, *CdsUFDESCRICAO = nullptr;
    TDateField* CdsUFDATA_INICIO = nullptr;
    // CdsCodCidade: COD_MUN_IBGE
    TStringField *CdsCodCidadeCOD_UF = nullptr, *CdsCodCidadeCOD_MUNICIPIO = nullptr, *CdsCodCidadeUF = nullptr,
                 *CdsCodCidadeMUNICIPIO = nullptr, *CdsCodCidadeUF_SIGLA = nullptr;
    // CdsFuncionarios: FUNCIONARIO
    TIntegerField *CdsFuncionariosID = nullptr, *CdsFuncionariosTIPO = nullptr, *CdsFuncionariosTIPO_COM = nullptr;
    TStringField *CdsFuncionariosNOME = nullptr, *CdsFuncionariosENDERECO = nullptr, *CdsFuncionariosNUMERO = nullptr,
                 *CdsFuncionariosBAIRRO = nullptr, *CdsFuncionariosCIDADE = nullptr, *CdsFuncionariosCEP = nullptr,
                 *CdsFuncionariosUF = nullptr, *CdsFuncionariosTELEFONE = nullptr, *CdsFuncionariosTELEFAX = nullptr,
                 *CdsFuncionariosCELULAR = nullptr, *CdsFuncionariosCNPJ_CPF = nullptr,
                 *CdsFuncionariosINSC_RG = nullptr, *CdsFuncionariosFILIACAO_PAI = nullptr,
                 *CdsFuncionariosFILIACAO_MAE = nullptr, *CdsFuncionariosCOMISSAO = nullptr,
                 *CdsFuncionariosATIVO = nullptr, *CdsFuncionariosEMAIL = nullptr,
                 *CdsFuncionariosSINCRONIZADO = nullptr;
    TFloatField *CdsFuncionariosSALARIO = nullptr, *CdsFuncionariosPERC_COMISSAO = nullptr;
    TSQLTimeStampField *CdsFuncionariosDATA_NASC = nullptr, *CdsFuncionariosDATA_ADMISSAO = nullptr,
                       *CdsFuncionariosDATA_DEMISSAO = nullptr;
    TMemoField* CdsFuncionariosOBSERVACOES = nullptr;
    // CdsUsuarios: USUARIOS
    TIntegerField *CdsUsuariosID = nullptr, *CdsUsuariosTIPO_USUARIO = nullptr, *CdsUsuariosID_PERFIL = nullptr,
                  *CdsUsuariosNUM_CHAVE = nullptr, *CdsUsuariosID_FUNC = nullptr;
    TStringField *CdsUsuariosUSUARIO = nullptr, *CdsUsuariosSENHA = nullptr, *CdsUsuariosATIVO = nullptr,
                 *CdsUsuariosNOME_USUAIO = nullptr, *CdsUsuariosFUNCAO = nullptr;
    // CdsUsuariosPerfil: USUARIOS_PERFIL
    TIntegerField* CdsUsuariosPerfilID = nullptr;
    TStringField *CdsUsuariosPerfilDESCRICAO = nullptr, *CdsUsuariosPerfilATIVO = nullptr;
    // CdsUsuariosPermissoes: USUARIOS_PERMISSOES
    TIntegerField *CdsUsuariosPermissoesID = nullptr, *CdsUsuariosPermissoesID_PERFIL = nullptr;
    TStringField *CdsUsuariosPermissoesPERMITE = nullptr, *CdsUsuariosPermissoesMENUITEM = nullptr,
                 *CdsUsuariosPermissoesDESCRICAO = nullptr, *CdsUsuariosPermissoesNOME_APP = nullptr;
    // CdsUsuariosItens: USUARIOS_ITENS
    TIntegerField *CdsUsuariosItensID = nullptr, *CdsUsuariosItensNIVEL = nullptr;
    TStringField *CdsUsuariosItensDESCRICAO = nullptr, *CdsUsuariosItensNOME = nullptr,
                 *CdsUsuariosItensNOME_APP = nullptr;

private:
    void CriaDados();
    void AjustaFormatos();
    // Appends the address to the cache unless it is there; True when a row waits to be saved.
    bool PreparaEndereco(
        const QString& fCep, const QString& fEnd, const QString& fBairro, const QString& fCidade, const QString& fUF);
    template <class F> static F* Campo(TClientDataSet* Cds, const char* Nome, int Tamanho = 0, bool Obrigatorio = false)
    {
        return CampoPersistente<F>(Cds, Nome, Tamanho, Obrigatorio);
    }

    QVariant FSenhaAntesEdicao; // SENHA as it stood when the user row entered edit
};

extern TDmClientes* DmClientes;
