#pragma once
// TDmPelgrum: the main data module. It holds the datasets of configuration, master data, sales,
// cash and fiscal records (a query, a provider and a client dataset per table) and most of the
// program's data methods. One class; each subsystem defines its own methods in its own folder
// (core/ for the set-up, configuration, master data and orders, fiscal/paf/ for the fiscal-printer
// records, ...), all sharing these datasets. A method a lower folder calls is defined at or below
// that folder (a test reads the compiled objects for it). One instance, DmPelgrum, made at
// start-up after the connection module (CriaDmPelgrum) and freed at exit.

#include "core/uDadosTrio.h"
#include "platform/comp/Component.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QPlainTextEdit;
class TFuncoesPAF;
class TArquivoFixo;
class TLinhaFixa;
struct TItemVenda;

class TDmPelgrum : public TComponent {
public:
    // Builds the datasets of this folder (configuration, master data, orders) on the shared
    // connection gConexao, which must be open. The start-up (app/uModulosDados.cpp, CriaDmPelgrum)
    // then builds each subsystem's datasets and runs the creation steps: a module is not ready
    // before that.
    explicit TDmPelgrum(TComponent* AOwner = nullptr);
    // Frees the terminal-state object and the shared in-memory datasets.
    ~TDmPelgrum() override;
    TDmPelgrum(const TDmPelgrum&) = delete;
    TDmPelgrum& operator=(const TDmPelgrum&) = delete;

    // The datasets of the subsystems above this folder, made by the start-up after the
    // constructor and before the creation steps (so that the display formats reach them); a part
    // that adds datasets adds its maker to the start-up.
    void CriaDadosPAF();
    void CriaDadosCaixa();
    void CriaDadosRecargas();
    void CriaDadosMesas();
    void CriaDadosDAV();
    // The creation steps, once every dataset exists: slip printer name, shared in-memory
    // datasets, terminal file, display formats, the fiscal-document log and the software-house
    // record.
    void DataModuleCreate();

    // =============================================================================================
    // Set-up and configuration (core/uDmPelgrum.cpp)
    // =============================================================================================

    TFuncoesPAF* PAFECF = nullptr; // the terminal-state object, owned by the module
    bool xAtMD5 = false; // signature-only saves of the order paths
    bool xSolucaoPendentes = false; // set by the pending-document paths
    // The item being saved carries a price the operator typed for it: only such a price may become
    // the product's (with CONFIG.ATUALIZAR_PRECO). A benefit, table, pre-sale, dispensing or
    // discount price is the sale's alone.
    bool xPrecoDigitado = false;
    // The purchase's default classification and payment means (filled with the configuration).
    int sIDClassCompra = 0;
    int sIDFPCompra = 0;

    // All companies / one company. True when a row came; the configuration follows the cursor.
    bool Dados_Empresa();
    bool Dados_Empresa(int fID);
    // The configuration row of a company.
    bool Dados_Config(int fID);
    // All terminals / one terminal; Dados_PDVaux: all terminals in the second dataset.
    bool Dados_PDV();
    bool Dados_PDV(const QString& pCaixa);
    bool Dados_PDVaux();
    // Marks every terminal as not synchronised, saving each row at once, so that every terminal
    // fetches the changed master data again.
    void GravaPDVNaoSincronizado();
    // True when a purchase with that access key is already recorded.
    bool VerificaExisteNFeChave(const QString& ChaveNFe);
    // The program's name: the executable's file name without its extension, when it has one.
    static QString NomeAplicativo(const QString& Executavel);
    // The Posicao-th field (1-based) of the text split at the one-character Separador: the helper
    // unit's RetornaCampo, offered here for the callers that reach it through the module.
    static QString RetornaCampo(const QString& Texto, const QString& Separador, int Posicao);

    // Dataset events.
    void CdsEmpresaAfterScroll(TDataSet* DataSet);
    void CdsEmpresaNewRecord(TDataSet* DataSet);
    void CdsConfigNewRecord(TDataSet* DataSet);
    void CdsPDVNewRecord(TDataSet* DataSet);

    TSQLQuery* QryEmpresa = nullptr;
    TDataSetProvider* DspEmpresa = nullptr;
    TClientDataSet* CdsEmpresa = nullptr;
    TSQLQuery* QryConfig = nullptr;
    TDataSetProvider* DspConfig = nullptr;
    TClientDataSet* CdsConfig = nullptr;
    TSQLQuery* QryPDV = nullptr;
    TDataSetProvider* DspPDV = nullptr;
    TClientDataSet* CdsPDV = nullptr;
    TClientDataSet* CdsPDVaux = nullptr; // on DspPDV; its fields come from the columns

    // =============================================================================================
    // Configuration loading (core/uDmPelgrum_Config.cpp)
    // =============================================================================================

    // Copies the configuration of the company under CdsConfig into the helper unit's globals,
    // the fields below and the SAT secrets of DmFsc (when it exists); a null column gives 0 or
    // an empty text. The accountant's tax number changes only when an accountant row exists.
    void CarregaDadosEmpresa();
    // Reads Config_NFSe.ini from the program's folder; a missing file is reported and every
    // NFS-e field takes its default.
    void LerConfiguracaoNFSe();
    // Copies the NFS-e settings onto the NFS-e component of DmFsc.
    void ConfiguraComponenteNFSe();

    // General and NF-e/NFC-e settings. Passwords and the token are never logged or shown.
    QString sGerencal_NFCe, sPostoAutomatico, sClonarProdutos;
    int sFormas = 0, sVersaoDF = 0, sAmbiente = 0;
    bool sSalvaArq = false;
    QString sLogoMarca, sPathArq, sSenha, sSerial, sUFWS, sUFWSAux, sUsarWSAux, sHost, sPorta, sUsuario, sSenhaWS,
        sWSVisualizar, sVisualizaDanfe, sToken, sIDToken;
    QString sCNPJContador;
    // CF-e SAT settings (the activation code and Wi-Fi key are secrets).
    QString sPATH_ARQ_LOG_SAT, sNOME_DLL_SAT, sCOD_ATV_SAT, sSALVAR_CFES, sSALVAR_CEF_CANC, sSALVAR_ENVIO_SAT,
        sSAT_UTF8, sSAT_FORMAT_XML, sSAT_VERSAO, sSAT_SEPARAR_CNPJ, sSAT_WIFI_SSID, sSAT_WIFI_SENHA, sSAT_PPPoE_USER,
        sSAT_PPPoE_LOGIN, sSAT_REDE_IP, sSAT_REDE_USER, sSAT_REDE_LOGIN, sSAT_IMP_PREVIEW, sSAT_IMP_NOME, sIPFIX_IP,
        sIPFIX_MASK, sIPFIX_GATEWAY, sIPFIX_DNS1, sIPFIX_DNS2, sSAT_POS_PORTA, sSAT_QRCODE, sSAT_IMPUMALINHA,
        sSAT_EXT_RESUMIDO;
    QString sSAT_SEPARAR_MES;
    int sAMBIENTE_SAT = 0, sSAT_PAG_CODIGO = 0, sSAT_TIPO_REDE = 0, sSAT_PROTOCOLO_REDE = 0, sSAT_WIFI_SEG = 0,
        sSAT_REDE_PROXY = 0, sSAT_REDE_PORTA = 0, sSAT_IMP_LARGURA = 0, sSAT_IMP_TOPO = 0, sSAT_IMP_FUNDO = 0,
        sSAT_IMP_ESQUERDA = 0, sSAT_IMP_DIREITA = 0, sSAT_IMPRESSORA = 0, sSAT_POS_MODELO = 0, sSAT_POS_PAGCODIGO = 0,
        sSAT_POS_COLUNAS = 0, sSAT_POS_LINHAS = 0, sSAT_POS_ESPACO = 0;
    // NFS-e settings from Config_NFSe.ini (passwords never logged or shown).
    QString sNFSeCaminho, sNFSeCertSenha, sNFSeNumSerie;
    QString sNFSeEmitCNPJ, sNFSeEmitIM, sNFSeEmitRazao, sNFSeEmitFantasia, sNFSeEmitFone, sNFSeEmitCEP,
        sNFSeEmitLogradouro, sNFSeEmitNumero, sNFSeEmitComp, sNFSeEmitBairro, sNFSeEmitCidade, sNFSeEmitUF,
        sNFSeCodCidade;
    QString sNFSeSchemas, sNFSeLogoMarca, sNFSePrestLogo, sNFSePathLogs, sNFSePrefeitura, sNFSeArqINI;
    bool sNFSeSalvar = true;
    int sNFSeTipoAmb = 0;
    bool sNFSeVisualizar = false, sNFSeSalvarSoap = false;
    QString sNFSeSenhaWeb, sNFSeUserWeb;
    QString sNFSeProxyHost, sNFSeProxyPorta, sNFSeProxyUser, sNFSeProxySenha;
    QString sNFSeSmtpHost, sNFSeSmtpPort, sNFSeSmtpUser, sNFSeSmtpPass, sNFSeEmailAssunto, sNFSeEmailRemetente;
    bool sNFSeEmailSSL = false, sNFSeEmailTLS = false;

    // =============================================================================================
    // Master data (core/uDmPelgrum_Cadastros.cpp)
    // =============================================================================================

    // fConcluido: its first character, in upper case, is the CONCLUIDO wanted.
    bool Dados_Agenda(int fIDFunc, TDateTime fDatai, TDateTime fDataf, const QString& fConcluido);
    bool Dados_Banco();
    bool Dados_Bandeiras();
    // fID other than 0: that classification only; otherwise those of movement kind fTipo (when 0
    // or more), with Lista only those shown in lists; by description.
    bool Dados_PedidoClassificacao(int fTipo, int fID, bool Lista);
    bool Dados_FormaPagto(); // every payment means, active or not, by description
    bool Dados_Contador();
    bool Dados_Contador(int pID);
    // Service orders between the two dates (both included, date part only), of status pStatus
    // when below 6; 6 or more: every status.
    bool Dados_OS(TDateTime pDatai, TDateTime pDataf, int pStatus);
    bool Dados_OS(int pID);
    bool Dados_OSHoras(int pID);
    bool Dados_Compras(int fID);
    bool Dados_ComprasItens(int fID);
    bool Dados_TabelaComissao(int fIDProduto);
    bool Dados_CST();
    bool Dados_CSOSN();
    bool Dados_CFOP();
    bool Dados_CentroCusto();
    bool Dados_CentroCusto(int pID);
    bool Dados_PlanoConta();
    bool Dados_PlanoConta(int pID);
    bool Dados_PNMaster(); // the active master accounts
    bool Dados_CNAE(const QString& CNAE);

    // The id of the product's copy for that colour and size (made by the database); 0 when the
    // product does not exist.
    int ClonarProdutoCodTamanho(int IDProduto, int IDCor, int IDTamanho);
    // True when the product itself already has that colour and size.
    bool VerificaProdutoGrade(int IDProduto, int IDCor, int IDTamanho);
    // CST, CFOP, rate and base reduction of a product for a state; no row: empty texts and zeros.
    void RetornaCSTCFOPItemCompra(
        QString& CST, QString& CFOP, double& Aliquota, double& REDUCAOBASE, const QString& UF, int IDProd);
    // The purchase's supplier, classification, document kind and payment means must be set;
    // otherwise a warning and the silent abort.
    bool VerificaCamposCompra();
    // The IBGE code, name and start date (1 January 2008) of a state abbreviation; any other text
    // leaves the three outputs unchanged.
    void retorna_Descricao(QString& codigo, QString& Descricao, TDateTime& Dt_Inicio, const QString& fUF);

    // Dataset events.
    void CdsAgendaNewRecord(TDataSet* DataSet);
    void CdsBancosNewRecord(TDataSet* DataSet);
    void CdsPedidoClassNewRecord(TDataSet* DataSet);
    void CdsFormaPagNewRecord(TDataSet* DataSet);
    void CdsContadorNewRecord(TDataSet* DataSet);
    void CdsOSNewRecord(TDataSet* DataSet);
    void CdsOSBeforePost(TDataSet* DataSet);
    void CdsOSHorasNewRecord(TDataSet* DataSet);
    void CdsOSHorasBeforePost(TDataSet* DataSet);
    void CdsComprasNewRecord(TDataSet* DataSet);
    void CdsComprasItensNewRecord(TDataSet* DataSet);
    void CdsComprasItensBeforePost(TDataSet* DataSet);
    void CdsTabelaComissaoNewRecord(TDataSet* DataSet);
    void CdsCentroCustoNewRecord(TDataSet* DataSet);
    void CdsPlanoContaNewRecord(TDataSet* DataSet);
    // The before-post rule of a composite-product row (columns ID_PRODUTO and DESCRICAO): a
    // component product is required; its description is copied in.
    void ProdutoCompostoBeforePost(TDataSet* DataSet);

    TSQLQuery* QryAgenda = nullptr;
    TDataSetProvider* DspAgenda = nullptr;
    TClientDataSet* CdsAgenda = nullptr;
    TSQLQuery* QryBancos = nullptr;
    TDataSetProvider* DspBancos = nullptr;
    TClientDataSet* CdsBancos = nullptr;
    TSQLQuery* QryBandeiras = nullptr;
    TDataSetProvider* DspBandeiras = nullptr;
    TClientDataSet* CdsBandeiras = nullptr;
    TSQLQuery* QryPedidoClass = nullptr;
    TDataSetProvider* DspPedidoClass = nullptr;
    TClientDataSet* CdsPedidoClass = nullptr;
    TSQLQuery* QryFormaPag = nullptr;
    TDataSetProvider* DspFormaPag = nullptr;
    TClientDataSet* CdsFormaPag = nullptr;
    TSQLQuery* QryContador = nullptr;
    TDataSetProvider* DspContador = nullptr;
    TClientDataSet* CdsContador = nullptr;
    TSQLQuery* QryOS = nullptr;
    TDataSetProvider* DspOS = nullptr;
    TClientDataSet* CdsOS = nullptr;
    TSQLQuery* QryOSHoras = nullptr;
    TDataSetProvider* DspOSHoras = nullptr;
    TClientDataSet* CdsOSHoras = nullptr;
    TSQLQuery* QryCompras = nullptr;
    TDataSetProvider* DspCompras = nullptr;
    TClientDataSet* CdsCompras = nullptr;
    TSQLQuery* QryComprasItens = nullptr;
    TDataSetProvider* DspComprasItens = nullptr;
    TClientDataSet* CdsComprasItens = nullptr;
    TSQLQuery* QryTabelaComissao = nullptr;
    TDataSetProvider* DspTabelaComissao = nullptr;
    TClientDataSet* CdsTabelaComissao = nullptr;
    TSQLQuery* QryCST = nullptr;
    TDataSetProvider* DspCST = nullptr;
    TClientDataSet* CdsCST = nullptr;
    TSQLQuery* QryCSOSN = nullptr;
    TDataSetProvider* DspCSOSN = nullptr;
    TClientDataSet* CdsCSOSN = nullptr;
    TSQLQuery* QryCFOP = nullptr;
    TDataSetProvider* DspCFOP = nullptr;
    TClientDataSet* CdsCFOP = nullptr;
    TSQLQuery* QryCentroCusto = nullptr;
    TDataSetProvider* DspCentroCusto = nullptr;
    TClientDataSet* CdsCentroCusto = nullptr;
    TSQLQuery* QryPlanoConta = nullptr;
    TDataSetProvider* DspPlanoConta = nullptr;
    TClientDataSet* CdsPlanoConta = nullptr;
    TSQLQuery* QryPNMaster = nullptr;
    TDataSetProvider* DspPNMaster = nullptr;
    TClientDataSet* CdsPNMaster = nullptr;
    TSQLQuery* QryPais = nullptr;
    TDataSetProvider* DspPais = nullptr;
    TClientDataSet* CdsPais = nullptr;
    // Address kinds and contacts, written to TIPOENDERECO and CONTATO; their fields come from the columns.
    TSQLQuery* QryTipoEndereco = nullptr;
    TDataSetProvider* DspTipoEndereco = nullptr;
    TClientDataSet* CdsTipoEndereco = nullptr;
    TSQLQuery* QryContato = nullptr;
    TDataSetProvider* DspContato = nullptr;
    TClientDataSet* CdsContato = nullptr;
    TSQLQuery* QryCNAE = nullptr;
    TDataSetProvider* DspCNAE = nullptr;
    TClientDataSet* CdsCNAE = nullptr;

    // Persistent fields of the datasets above, in column order in the .cpp.
    // CdsEmpresa: EMPRESA
    TIntegerField *CdsEmpresaID = nullptr, *CdsEmpresaIDCONTADOR = nullptr, *CdsEmpresaCRT = nullptr,
                  *CdsEmpresaCOD_ASSIN = nullptr, *CdsEmpresaCRT_ISSQN = nullptr;
    TStringField *CdsEmpresaRAZAO_SOCIAL = nullptr, *CdsEmpresaENDERECO = nullptr, *CdsEmpresaNUMERO = nullptr,
                 *CdsEmpresaCOMPLEMENTO = nullptr, *CdsEmpresaBAIRRO = nullptr, *CdsEmpresaCIDADE = nullptr,
                 *CdsEmpresaUF = nullptr, *CdsEmpresaCEP = nullptr, *CdsEmpresaCNPJ_CPF = nullptr,
                 *CdsEmpresaINSCRICAO_RG = nullptr, *CdsEmpresaTELEFONE = nullptr, *CdsEmpresaTELEFAX = nullptr,
                 *CdsEmpresaCONTATO = nullptr, *CdsEmpresaEMAIL = nullptr, *CdsEmpresaSITE = nullptr,
                 *CdsEmpresaINSC_MUNIC = nullptr, *CdsEmpresaFANTASIA = nullptr, *CdsEmpresaCOD_MUNICIPIO = nullptr,
                 *CdsEmpresaCOD_SUFRAMA = nullptr, *CdsEmpresaCNAE = nullptr, *CdsEmpresaNIRE = nullptr,
                 *CdsEmpresaNOME_RESP = nullptr, *CdsEmpresaCPF_RESP = nullptr, *CdsEmpresaCEP_RESP = nullptr,
                 *CdsEmpresaEND_RESP = nullptr, *CdsEmpresaNUM_RESP = nullptr, *CdsEmpresaCOMPL_RESP = nullptr,
                 *CdsEmpresaBAIRRO_RESP = nullptr, *CdsEmpresaFONE_RESP = nullptr, *CdsEmpresaFAX_RESP = nullptr,
                 *CdsEmpresaEMAIL_RESP = nullptr, *CdsEmpresaPERFIL_PAFECF = nullptr, *CdsEmpresaRATEIO_ISSQN = nullptr;
    // CdsConfig: CONFIG
    TIntegerField *CdsConfigID_EMPRESA
        = nullptr,
        *CdsConfigTIPO_EMPRESA = nullptr, *CdsConfigTELAVENDAPADRAO = nullptr, *CdsConfigTIPO_BUSCA_CLIENTE = nullptr,
        *CdsConfigEXIBIR = nullptr, *CdsConfigCLIENTE_PADRAO = nullptr, *CdsConfigCLASSIFICA_PADRAO = nullptr,
        *CdsConfigCLASSIFICA_NFCE = nullptr, *CdsConfigVENDEDOR_PADRAO = nullptr, *CdsConfigFORMAPAG_PADRAO = nullptr,
        *CdsConfigTIPODOC_PADRAO = nullptr, *CdsConfigTIPO_CALC_PERC = nullptr, *CdsConfigTIPO_COMISSAO = nullptr,
        *CdsConfigID_CLASS_COMPRA = nullptr, *CdsConfigID_FP_COMPRA = nullptr, *CdsConfigCONT_REMESSA = nullptr,
        *CdsConfigNFE_FORMA_EMISS = nullptr, *CdsConfigNFE_VERSAODF = nullptr, *CdsConfigNFE_WS_AMBIENTE = nullptr,
        *CdsConfigAMBIENTE_SAT = nullptr, *CdsConfigSAT_MODELO = nullptr, *CdsConfigSAT_PAG_CODIGO = nullptr,
        *CdsConfigSAT_TIPO_REDE = nullptr, *CdsConfigSAT_WIFI_SEG = nullptr, *CdsConfigSAT_PROTOCOLO_REDE = nullptr,
        *CdsConfigSAT_REDE_PROXY = nullptr, *CdsConfigSAT_REDE_PORTA = nullptr, *CdsConfigSAT_IMPRESSORA = nullptr,
        *CdsConfigSAT_IMP_LARGURA = nullptr, *CdsConfigSAT_IMP_TOPO = nullptr, *CdsConfigSAT_IMP_FUNDO = nullptr,
        *CdsConfigSAT_IMP_ESQUERDA = nullptr, *CdsConfigSAT_IMP_DIREITA = nullptr, *CdsConfigSAT_POS_MODELO = nullptr,
        *CdsConfigSAT_POS_PAGCODIGO = nullptr, *CdsConfigSAT_POS_COLUNAS = nullptr, *CdsConfigSAT_POS_LINHAS = nullptr,
        *CdsConfigSAT_POS_ESPACO = nullptr;
    TStringField *CdsConfigCADASTRAR_CHEQUES
        = nullptr,
        *CdsConfigNUMPED_SEQ = nullptr, *CdsConfigPED_EDITAR_CLI = nullptr, *CdsConfigATUALIZAR_PRECO = nullptr,
        *CdsConfigESTOQUE_NEGATICO = nullptr, *CdsConfigPERMITIRVALORNEGATIVO = nullptr,
        *CdsConfigCONTROLAR_ESTCOMP = nullptr, *CdsConfigVERIFICA_GTIN = nullptr, *CdsConfigGERAR_GTIN = nullptr,
        *CdsConfigCLONAR_PRODUTO = nullptr, *CdsConfigCOMISSAO_INTEGRAL_SEG = nullptr,
        *CdsConfigCOMISSAO_INTEGRAL_TER = nullptr, *CdsConfigCOMISSAO_INTEGRAL_QUA = nullptr,
        *CdsConfigCOMISSAO_INTEGRAL_QUI = nullptr, *CdsConfigCOMISSAO_INTEGRAL_SEX = nullptr,
        *CdsConfigCOMISSAO_INTEGRAL_SAB = nullptr, *CdsConfigCOMISSAO_INTEGRAL_DOM = nullptr,
        *CdsConfigABRE_POSTO_AUTO = nullptr, *CdsConfigGERENCIAL_NFCE = nullptr, *CdsConfigNFE_SALVAR_ARQ = nullptr,
        *CdsConfigNFE_PATH_LOGOMARCA = nullptr, *CdsConfigNFE_PATH_ARQUIVO = nullptr,
        *CdsConfigNFE_PATH_CERTF = nullptr, *CdsConfigNFE_SENHA_CERTF = nullptr, *CdsConfigNFE_SERIE_CERTF = nullptr,
        *CdsConfigNFE_WS_UF = nullptr, *CdsConfigNFE_WS_UF_AUX = nullptr, *CdsConfigNFE_USAR_AUX_NFCE = nullptr,
        *CdsConfigNFE_WS_HOST = nullptr, *CdsConfigNFE_WS_PORTA = nullptr, *CdsConfigNFE_WS_USUARIO = nullptr,
        *CdsConfigNFE_WS_SENHA = nullptr, *CdsConfigNFE_WS_VISUALIZAR = nullptr, *CdsConfigNFE_DANFE_PREVIEW = nullptr,
        *CdsConfigNFE_TOKEN = nullptr, *CdsConfigNFE_IDTOKEN = nullptr, *CdsConfigPATH_ARQ_LOG_SAT = nullptr,
        *CdsConfigNOME_DLL_SAT = nullptr, *CdsConfigCOD_ATV_SAT = nullptr, *CdsConfigCOD_UF_SAT = nullptr,
        *CdsConfigSALVAR_CFES = nullptr, *CdsConfigSALVAR_CEF_CANC = nullptr, *CdsConfigSALVAR_ENVIO_SAT = nullptr,
        *CdsConfigSAT_UTF8 = nullptr, *CdsConfigSAT_FORMAT_XML = nullptr, *CdsConfigSAT_VERSAO = nullptr,
        *CdsConfigSAT_SEPARAR_CNPJ = nullptr, *CdsConfigSAT_SEPARAR_MES = nullptr, *CdsConfigSAT_WIFI_SSID = nullptr,
        *CdsConfigSAT_WIFI_SENHA = nullptr, *CdsConfigIPFIX_IP = nullptr, *CdsConfigIPFIX_MASK = nullptr,
        *CdsConfigIPFIX_GATEWAY = nullptr, *CdsConfigIPFIX_DNS1 = nullptr, *CdsConfigIPFIX_DNS2 = nullptr,
        *CdsConfigSAT_PPPOE_USER = nullptr, *CdsConfigSAT_PPPOE_LOGIN = nullptr, *CdsConfigSAT_REDE_IP = nullptr,
        *CdsConfigSAT_REDE_USER = nullptr, *CdsConfigSAT_REDE_LOGIN = nullptr, *CdsConfigSAT_IMP_NOME = nullptr,
        *CdsConfigSAT_IMP_PREVIEW = nullptr, *CdsConfigSAT_POS_PORTA = nullptr, *CdsConfigSAT_QRCODE = nullptr,
        *CdsConfigSAT_IMPUMALINHA = nullptr, *CdsConfigSAT_EXT_RESUMIDO = nullptr;
    TFloatField *CdsConfigMARGEM_LUCRO = nullptr, *CdsConfigINDICE_TIJOLO = nullptr, *CdsConfigINDICE_ISOPOR = nullptr,
                *CdsConfigINDICE_OUTROS = nullptr;
    // CdsPDV: DADOS_PDV
    TStringField *CdsPDVCAIXA = nullptr, *CdsPDVDESCRICAO = nullptr, *CdsPDVSERIAL_ECF = nullptr,
                 *CdsPDVATIVO = nullptr, *CdsPDVSINCRONIZADO = nullptr, *CdsPDVLETRA_ADD = nullptr,
                 *CdsPDVMODELO_ECF = nullptr, *CdsPDVTIPO_ECF = nullptr, *CdsPDVMARCA_ECF = nullptr,
                 *CdsPDVVERSAO_ECF = nullptr;
    TDateField* CdsPDVDATA_SB = nullptr;
    TTimeField* CdsPDVHORA_SB = nullptr;
    TIntegerField* CdsPDVIDEMPRESA = nullptr;
    // CdsAgenda: AGENDA
    TIntegerField *CdsAgendaID = nullptr, *CdsAgendaIDFUNC = nullptr;
    TSQLTimeStampField *CdsAgendaDATA = nullptr, *CdsAgendaHORA = nullptr;
    TStringField *CdsAgendaCOMPROMISSO = nullptr, *CdsAgendaDETALHE = nullptr, *CdsAgendaEXECUTOR = nullptr,
                 *CdsAgendaCONCLUIDO = nullptr;
    TMemoField* CdsAgendaOBSERVACAO = nullptr;
    // CdsBancos: BANCOS
    TIntegerField *CdsBancosID = nullptr, *CdsBancosNOSSO_NUMERO = nullptr, *CdsBancosTIPO_COBRANCA = nullptr;
    TStringField *CdsBancosNUMERO_BANCO = nullptr, *CdsBancosDIGITO_NUMERO_BANCO = nullptr,
                 *CdsBancosNOME_BANCO = nullptr, *CdsBancosNOME_AGENCIA = nullptr, *CdsBancosNUMERO_AGENCIA = nullptr,
                 *CdsBancosDIGITO_AGENCIA = nullptr, *CdsBancosNUMERO_CONTA = nullptr, *CdsBancosDIGITO_CONTA = nullptr,
                 *CdsBancosCIADE_AGENCIA = nullptr, *CdsBancosUF_AGENCIA = nullptr, *CdsBancosCEDENTE = nullptr,
                 *CdsBancosCOD_CEDENTE = nullptr, *CdsBancosLAYOUT_REMESSA = nullptr;
    // CdsBandeiras: BANDEIRAS_TEF
    TIntegerField* CdsBandeirasCODIGO = nullptr;
    TStringField* CdsBandeirasDESCRICAO = nullptr;
    // CdsPedidoClass: CLASSIFICACAO
    TIntegerField *CdsPedidoClassID = nullptr, *CdsPedidoClassTIPO = nullptr, *CdsPedidoClassTIPO_MOVIMENTO = nullptr;
    TStringField *CdsPedidoClassDESCRICAO = nullptr, *CdsPedidoClassBAIXAR_ESTOQUE = nullptr,
                 *CdsPedidoClassGERAR_MOVIMENTO = nullptr, *CdsPedidoClassMODELO = nullptr,
                 *CdsPedidoClassSERIE = nullptr, *CdsPedidoClassDEVOLUCAO = nullptr,
                 *CdsPedidoClassAPROPRIAR_ICMS_AP = nullptr, *CdsPedidoClassNATOP = nullptr,
                 *CdsPedidoClassCFOP = nullptr, *CdsPedidoClassEXIBE_LISTA = nullptr;
    // CdsFormaPag: FORMA_PAGTO
    TIntegerField *CdsFormaPagID = nullptr, *CdsFormaPagTIPO_PAGTO = nullptr, *CdsFormaPagTIPO_DOCUMENTO = nullptr,
                  *CdsFormaPagQUANT_PAGTOS = nullptr;
    TStringField *CdsFormaPagDESCRICAO = nullptr, *CdsFormaPagGERAR_CONTA = nullptr,
                 *CdsFormaPagMOVIMENO_CAIXA = nullptr, *CdsFormaPagATIVO = nullptr, *CdsFormaPagFORMA_PAGTO = nullptr,
                 *CdsFormaPagCNPJ_OPERADORA = nullptr;
    // CdsContador: CONTADOR
    TIntegerField* CdsContadorID = nullptr;
    TStringField *CdsContadorCONTABILIDADE = nullptr, *CdsContadorENDERECO = nullptr, *CdsContadorEND_NUM = nullptr,
                 *CdsContadorEND_COMPL = nullptr, *CdsContadorBAIRRO = nullptr, *CdsContadorCIDADE = nullptr,
                 *CdsContadorUF = nullptr, *CdsContadorCEP = nullptr, *CdsContadorCOD_MUNICIPIO = nullptr,
                 *CdsContadorCNPJ = nullptr, *CdsContadorREGISTRO = nullptr, *CdsContadorCONTADOR = nullptr,
                 *CdsContadorFONE = nullptr, *CdsContadorFAX = nullptr, *CdsContadorCPF_CONTADOR = nullptr,
                 *CdsContadorCRC_CONTADOR = nullptr, *CdsContadorEMAIL = nullptr, *CdsContadorSITE = nullptr;
    // CdsOS: ORD_SERVICO
    TIntegerField *CdsOSID = nullptr, *CdsOSID_CONTATO = nullptr, *CdsOSFORMAPAGTO = nullptr, *CdsOSDOCUMENTO = nullptr,
                  *CdsOSSTATUS = nullptr, *CdsOSIDEMPRESA = nullptr;
    TStringField *CdsOSN_CONTROLE = nullptr, *CdsOSCONTATO = nullptr, *CdsOSENDERECO = nullptr, *CdsOSNUMERO = nullptr,
                 *CdsOSCOMPLEMENTO = nullptr, *CdsOSBAIRRO = nullptr, *CdsOSCIDADE = nullptr, *CdsOSUF = nullptr,
                 *CdsOSCEP = nullptr, *CdsOSTELEFONE = nullptr, *CdsOSCELULAR = nullptr, *CdsOSCNPJCPF = nullptr,
                 *CdsOSINSCRICAORG = nullptr, *CdsOSCHAVE_NFSE = nullptr;
    TSQLTimeStampField *CdsOSDATA_OS = nullptr, *CdsOSHORA_OS = nullptr, *CdsOSDATA_INICIO = nullptr,
                       *CdsOSHORA_INICIO = nullptr, *CdsOSDATA_FIM = nullptr, *CdsOSHORA_FIM = nullptr,
                       *CdsOSTEMPO_GASTO = nullptr;
    TMemoField *CdsOSRECLAMADO = nullptr, *CdsOSCONSTATADO = nullptr, *CdsOSREALIZADO = nullptr;
    TFloatField *CdsOSVALOR_COBRADO = nullptr, *CdsOSDESCONTO = nullptr, *CdsOSACRESCIMO = nullptr,
                *CdsOSOUTROS = nullptr, *CdsOSVALOR_PAGO = nullptr;
    // CdsOSHoras: OS_HORAS
    TIntegerField *CdsOSHorasID = nullptr, *CdsOSHorasID_OS = nullptr, *CdsOSHorasID_FUNCIONARIO = nullptr;
    TSQLTimeStampField *CdsOSHorasDATA_OS = nullptr, *CdsOSHorasDATA_TRAB = nullptr, *CdsOSHorasHORA_INICIO = nullptr,
                       *CdsOSHorasHORA_FIM = nullptr, *CdsOSHorasTEMPO_GASTO = nullptr;
    TMemoField* CdsOSHorasREALIZADO = nullptr;
    // CdsCompras: COMPRAS
    TIntegerField *CdsComprasID = nullptr, *CdsComprasIDFORNECEDOR = nullptr, *CdsComprasID_CLASSIFICACAO = nullptr,
                  *CdsComprasID_FORMAPAG = nullptr, *CdsComprasTIPODOC = nullptr, *CdsComprasIDEMPRESA = nullptr,
                  *CdsComprasIDPLANOCONTA = nullptr, *CdsComprasIDCENTROCUSTO = nullptr,
                  *CdsComprasTIPO_FRETE = nullptr;
    TStringField *CdsComprasNOTA = nullptr, *CdsComprasCANCELADO = nullptr, *CdsComprasFORNECEDOR = nullptr,
                 *CdsComprasCONFIRMADA = nullptr, *CdsComprasCHAVE_NFE = nullptr, *CdsComprasSTATUS_NFE = nullptr,
                 *CdsComprasPROTOCOLO_NFE = nullptr, *CdsComprasRECIBO_NFE = nullptr, *CdsComprasDEVOLUCAO = nullptr,
                 *CdsComprasNATOP = nullptr, *CdsComprasTRANSP_CNPJ_CPF = nullptr, *CdsComprasTRANSP_INSC_RG = nullptr,
                 *CdsComprasTRANSP_NOME = nullptr, *CdsComprasTRANSP_ENDERECO = nullptr,
                 *CdsComprasTRANSP_NUM_END = nullptr, *CdsComprasTRANSP_BAIRRO_END = nullptr,
                 *CdsComprasTRANSP_COMPLEMENTO = nullptr, *CdsComprasTRANSP_CODCIDADE = nullptr,
                 *CdsComprasTRANSP_CIDADE_END = nullptr, *CdsComprasTRANSP_UF_END = nullptr,
                 *CdsComprasTRANSP_CEP_END = nullptr, *CdsComprasTRANSP_TELEFONE = nullptr;
    TSQLTimeStampField *CdsComprasDATA_COMPRA = nullptr, *CdsComprasHORA_COMPRA = nullptr,
                       *CdsComprasDATA_EMISSAO = nullptr, *CdsComprasHORA_EMISSAO = nullptr;
    TFloatField *CdsComprasVALOR = nullptr, *CdsComprasDESCONTO = nullptr, *CdsComprasACRESCIMO = nullptr,
                *CdsComprasOUTRAS_DESPESAS = nullptr, *CdsComprasVALOR_TOTAL = nullptr, *CdsComprasALIQ_ICMS = nullptr,
                *CdsComprasBASE_ICMS = nullptr, *CdsComprasVALOR_ICMS = nullptr, *CdsComprasALIQ_ICMS_ST = nullptr,
                *CdsComprasBASE_ICMS_ST = nullptr, *CdsComprasVALOR_ICMS_ST = nullptr, *CdsComprasVALOR_PIS = nullptr,
                *CdsComprasVALOR_COFINS = nullptr, *CdsComprasVALOR_IPI = nullptr, *CdsComprasVALOR_FRETE = nullptr,
                *CdsComprasVALOR_OUTROS = nullptr, *CdsComprasVALOR_SEGURO = nullptr;
    // CdsComprasItens: COMPRAS_ITENS
    TIntegerField *CdsComprasItensID = nullptr, *CdsComprasItensIDCOMPRA = nullptr, *CdsComprasItensIDPRODUTO = nullptr;
    TStringField *CdsComprasItensDESCRICAO = nullptr, *CdsComprasItensCST = nullptr, *CdsComprasItensCFOP = nullptr,
                 *CdsComprasItensUNIDADE = nullptr, *CdsComprasItensCANCELADO = nullptr,
                 *CdsComprasItensCST_IPI = nullptr, *CdsComprasItensCST_PIS = nullptr,
                 *CdsComprasItensCST_COFINS = nullptr;
    TFloatField *CdsComprasItensQUANTIDADE
        = nullptr,
        *CdsComprasItensVALOR = nullptr, *CdsComprasItensDESCONTO = nullptr, *CdsComprasItensACRESCIMO = nullptr,
        *CdsComprasItensVALOR_TOTAL = nullptr, *CdsComprasItensALIQ_ICMS = nullptr, *CdsComprasItensBASE_ICMS = nullptr,
        *CdsComprasItensVALOR_ICMS = nullptr, *CdsComprasItensREDUCAO_BASE = nullptr,
        *CdsComprasItensALIQ_ICMS_ST = nullptr, *CdsComprasItensBASE_ICMS_ST = nullptr,
        *CdsComprasItensVALOR_ICMS_ST = nullptr, *CdsComprasItensVALOR_PIS = nullptr,
        *CdsComprasItensVALOR_COFINS = nullptr, *CdsComprasItensVALOR_IPI = nullptr, *CdsComprasItensALIQ_IPI = nullptr,
        *CdsComprasItensALIQ_PIS = nullptr, *CdsComprasItensALIQ_COFINS = nullptr, *CdsComprasItensBASE_IPI = nullptr,
        *CdsComprasItensBASE_PIS = nullptr, *CdsComprasItensBASE_COFINS = nullptr, *CdsComprasItensMVA = nullptr;
    // CdsTabelaComissao: TABELA_COMISSAO
    TIntegerField *CdsTabelaComissaoID = nullptr, *CdsTabelaComissaoIDPRODUTO = nullptr;
    TFloatField *CdsTabelaComissaoFAIXA_INI = nullptr, *CdsTabelaComissaoFAIXA_FIM = nullptr,
                *CdsTabelaComissaoCOMISSAO = nullptr;
    // CdsCST: CST
    TStringField *CdsCSTCODIGO = nullptr, *CdsCSTDESCRICAO = nullptr;
    // CdsCSOSN: CSOSN
    TStringField *CdsCSOSNCODIGO = nullptr, *CdsCSOSNDESCRICAO = nullptr;
    // CdsCFOP: CFOP
    TStringField *CdsCFOPCFCOD = nullptr, *CdsCFOPCFNOME = nullptr;
    TMemoField* CdsCFOPCFNOTA = nullptr;
    // CdsCentroCusto: CENTROCUSTO
    TIntegerField* CdsCentroCustoID = nullptr;
    TStringField *CdsCentroCustoDESCRICAO = nullptr, *CdsCentroCustoRESPONSAVEL = nullptr,
                 *CdsCentroCustoTELEFONE = nullptr, *CdsCentroCustoTELEFAX = nullptr, *CdsCentroCustoATIVO = nullptr;
    TMemoField* CdsCentroCustoOBS = nullptr;
    // CdsPlanoConta: PLANOCONTA
    TIntegerField *CdsPlanoContaID = nullptr, *CdsPlanoContaIDCONTAMASTER = nullptr;
    TStringField *CdsPlanoContaCODIGO = nullptr, *CdsPlanoContaDESCRICAO = nullptr, *CdsPlanoContaTIPO_CONTA = nullptr,
                 *CdsPlanoContaATIVO = nullptr;
    TMemoField* CdsPlanoContaOBS = nullptr;
    // CdsPNMaster: PLANOCONTA
    TIntegerField *CdsPNMasterID = nullptr, *CdsPNMasterIDCONTAMASTER = nullptr;
    TStringField *CdsPNMasterCODIGO = nullptr, *CdsPNMasterDESCRICAO = nullptr, *CdsPNMasterTIPO_CONTA = nullptr,
                 *CdsPNMasterATIVO = nullptr;
    TMemoField* CdsPNMasterOBS = nullptr;
    // CdsPais: COD_PAIS
    TStringField *CdsPaisCOD_PAIS = nullptr, *CdsPaisPAIS = nullptr, *CdsPaisDDI = nullptr;
    // CdsCNAE: CNAE
    TStringField *CdsCNAESECAO = nullptr, *CdsCNAEDIVISAO = nullptr, *CdsCNAEGRUPO = nullptr, *CdsCNAECLASSE = nullptr,
                 *CdsCNAESUBCLASSE = nullptr, *CdsCNAEDENOMINACAO = nullptr;

    // =============================================================================================
    // Orders, items, payments, accounts and cheques (core/uDmPelgrum_Pedido.cpp, which printing
    // and the fiscal files read too; the item rules in checkout/uDmPelgrum_Itens.cpp, the
    // instalments in checkout/uDmPelgrum_Contas.cpp, the stock in catalog/uDmPelgrum_Estoque.cpp)
    // =============================================================================================

    int sNumItem = 0; // item counter of the open order
    int sTipoConta = 0; // kind of new account rows: 0 receivable, 1 payable

    // pCOO 0: the order with that id; 1: the order with that COO. (0, 0) empties the dataset.
    bool Dados_Pedido(int fID, int pCOO);
    // The columns of PEDIDO its row signature covers, as a select list behind the alias
    // ("p.ID, p.PEDIDO_NUM, ..."): the order dataset's own, in its order. What the table keeps
    // beside them (a terminal's claim of a pre-sale, a note's key in flight) is outside the
    // signature; whoever signs or checks a header outside the dataset reads exactly these.
    QString ColunasAssinadasPedido(const QString& Alias) const;
    // The orders delivered in the period (both days included), of terminal pCaixa when not empty;
    // pTipo 0: issued documents only (COO above 0, not NFC-e; with ApenasConfirmados confirmed).
    bool Dados_Pedido(TDateTime pDatai, TDateTime pDataf, const QString& pCaixa, int pTipo, bool ApenasConfirmados);
    bool Dados_PedidoItens(int fID);
    bool Dados_PedidoItens(
        TDateTime pDatai, TDateTime pDataf, const QString& pCaixa, int pTipo, bool ApenasConfirmados);
    // The current row of CdsPedidoItens as the sharing rule and the notes read it (RateioDosItens).
    TItemVenda ItemVendaAtual() const;
    // Every item of CdsPedidoItens that is not cancelled, so read (the items of the order in
    // CdsPedidos opened first when the dataset is closed); the cursor stays where it was.
    std::vector<TItemVenda> ItensVendaAtuais();
    // Each item of the order in CdsPedidos / CdsPedidoItens gets its share of the order's discount
    // and surcharge stored (RateioDosItens; a cancelled item none), re-signed, inside the caller's
    // transaction; the cursor of the items stays where it was. The rule's Exception, with
    // nothing changed, when the items cannot take the discount.
    void GravaRateioItens();
    // pOrdemConf: only the linked cheque and card rows, by CONFIRMADO; else every row by kind, in
    // the order the terminal's TEF kind wants.
    bool Dados_PedidoFP(int fID, bool pOrdemConf);
    bool Dados_PedidoCompItem(int fIDPed, int fIDItemPed);
    // Sum of the order's payments, cut to the terminal's decimals.
    double RetornaTotalFormaPafCupom(int pID);
    // The order's tax bases and values summed over its items that are not cancelled.
    bool RetornaValoresTributarios(double& abase_icms, double& avalor_icms, double& abase_icms_st,
        double& avalor_icms_st, double& abase_pis, double& avalor_pis, double& abase_cofins, double& avalor_cofins,
        double& abase_ipi, double& avalor_ipi, double& abase_iss, double& avalor_iss, int pID);
    // Asks for the order number until a free one is given (saved at once) or the box is cancelled.
    bool InformaNumped();
    // The header's required columns; otherwise a warning and the silent abort.
    bool VerificaCampos();
    // Totals over the order's items that are not cancelled, each cut to the terminal's decimals:
    // what each charged (VALOR_COBRADO, or VALOR_TOTAL cut on a row without it).
    double RetornaTotalCupom(int pIDCupom);
    double RetornaTotalCupomSemDesconto(int pIDCupom);
    double RetornaAMenorDiferencaDoPercDesconto(int pIDCupom);
    // Units of the product sold on that day by this terminal's issued, not cancelled orders.
    double CapturaQuantVendidaData(int pIDProd, TDateTime pDataMov);

    // Appends and saves fQuantPagtos instalments (at least one) of fValor each, due fDataBase plus
    // the days of the "/" list fFormaPag (its last entry repeats); a list that is not made of
    // numbers is reported and nothing is written. False when nothing was saved.
    bool Gerar_Contas(int fTipo, int fIDPedido, int fIDOS, int fIDContato, int fQuantPagtos, const QString& fFormaPag,
        const QString& fContato, const QString& fDocContato, TDateTime fDataBase, double fValor);
    // Moves the stock of every stock-kept, non-fuel, non-cancelled item (kind 0 out, 1 back in),
    // relative to what is stored; a composite's components always, itself only under component
    // control. False when an error stopped the walk: nothing of it stays, and sErroEstoque says why.
    bool Movimenta_Estoque(int fTipoMov, TDataSet* fItens);
    QString sErroEstoque;
    // The day's stock snapshot of every stock-kept product and of the components of composites.
    void AtualizaEstoquedoDia();
    bool Dados_Contas(int fID);
    bool Dados_Cheque(int fID);
    bool Dados_ContasPedido(int fIDPedido, int fTipo);

    // The sale screen's data work (checkout/uDmPelgrum_Venda.cpp).
    bool FechamentoMesa = false; // a restaurant table is being closed: items ask no quantity
    // Writes or reuses the open order's header; Mensagem gets the reason of a failed opening. A
    // cancelled order left in the datasets is never reused: a pre-sale's opening is refused, and
    // the sale's own road opens a new order past it, as past a confirmed one.
    bool IncluirCupomExecute(QString& Mensagem, bool pDAV, bool pPV);
    // Why the stored order is no open sale and takes no item ("O pedido N está cancelado", or a
    // finished sale: confirmed with its document); empty when it may take one.
    QString MotivoPedidoEncerrado(int pIDPedido);
    // Appends the current product of DmProdutos as an item and saves it; False when refused (a
    // closed order is told why) or when the save failed (the pending row is then dropped).
    bool InsereItemCupom(double pQuant, double pAcres, double pDesc, bool pPercentual);
    bool RegistraItemECF(const QString& sQuant);
    bool VerificaDadosProduto();
    void ApagaRegistroItem(int IDItem);
    // gClienteCupom from the configuration's default customer; plate and odometer emptied.
    void PreencheClientPadraoRegistro();
    // The current contact into the order (pTipo 0) or the service order (1) being edited.
    void PreencheDadosCliente(int pTipo);
    // Tax of every item of the order from its product's rate row for the delivery state, and the
    // order's sums with pCST and pCFOP, re-signed, all in one transaction; False (nothing
    // written) on any failure.
    bool CalcularTributoPedido(int pIDPedido, const QString& pCST, const QString& pCFOP);

    // Cancelling and pending documents (checkout/uDmPelgrum_Cancelamento.cpp).
    // This terminal's (gCaixa) last order that holds a document key; 0 when none.
    int RetornaUltimaVenda();
    // The order that holds that CF-e key, given with or without its "CFe" prefix; 0 when none.
    int RetornaPedidoChaveSAT(const QString& pChave);
    // True when a non-cancelled manual-note order of the current company has that number.
    bool VerificaNotaManualEmitida(const QString& Numero);
    // The dispensings an order's cancellation gives back to pending: those of item pNumItem, or of
    // every item when pNumItem is 0 (fuel/uDmPelgrum_Posto.cpp: the NFC-e's cancellation reads it).
    QList<int> AbastecimentosDoPedido(int pIDPedido, int pNumItem);

    void CdsPedidosNewRecord(TDataSet* DataSet);
    void CdsPedidosBeforePost(TDataSet* DataSet);
    void CdsPedidoItensNewRecord(TDataSet* DataSet);
    // The item rules: values, stock, price, taxes and signature (checkout/uDmPelgrum_Itens.cpp).
    void CdsPedidoItensBeforePost(TDataSet* DataSet);
    void CdsPedidoFPNewRecord(TDataSet* DataSet);
    void CdsPedidoFPBeforePost(TDataSet* DataSet);
    void CdsPedidoCompItemNewRecord(TDataSet* DataSet);
    void CdsContasNewRecord(TDataSet* DataSet);
    void CdsChequesNewRecord(TDataSet* DataSet);

    TSQLQuery* QryPedidos = nullptr;
    TDataSetProvider* DspPedidos = nullptr;
    TClientDataSet* CdsPedidos = nullptr;
    TSQLQuery* QryPedidoItens = nullptr;
    TDataSetProvider* DspPedidoItens = nullptr;
    TClientDataSet* CdsPedidoItens = nullptr;
    TSQLQuery* QryPedidoFP = nullptr;
    TDataSetProvider* DspPedidoFP = nullptr;
    TClientDataSet* CdsPedidoFP = nullptr;
    TSQLQuery* QryPedidoCompItem = nullptr;
    TDataSetProvider* DspPedidoCompItem = nullptr;
    TClientDataSet* CdsPedidoCompItem = nullptr;
    TSQLQuery* QryContas = nullptr;
    TDataSetProvider* DspContas = nullptr;
    TClientDataSet* CdsContas = nullptr;
    TSQLQuery* QryContasAux = nullptr;
    TDataSetProvider* DspContasAux = nullptr;
    TClientDataSet* CdsContasAux = nullptr;
    TSQLQuery* QryCheque = nullptr;
    TDataSetProvider* DspCheques = nullptr;
    TClientDataSet* CdsCheques = nullptr;

    // CdsPedidos: PEDIDO
    TIntegerField *CdsPedidosID = nullptr, *CdsPedidosIDCLIENTE = nullptr, *CdsPedidosID_VENDEDOR = nullptr,
                  *CdsPedidosID_CLASSIFICACAO = nullptr, *CdsPedidosID_FORMAPAG = nullptr, *CdsPedidosTIPODOC = nullptr,
                  *CdsPedidosTIPO_PEDIDO = nullptr, *CdsPedidosCOO = nullptr, *CdsPedidosCCF = nullptr,
                  *CdsPedidosGNF = nullptr, *CdsPedidosIDEMPRESA = nullptr, *CdsPedidosDAV_IMPRESSO = nullptr,
                  *CdsPedidosCER = nullptr, *CdsPedidosID_MESA = nullptr, *CdsPedidosSTATUS_ABASTEC = nullptr,
                  *CdsPedidosIDUSUARIOCANC = nullptr, *CdsPedidosTIPO_FRETE = nullptr,
                  *CdsPedidosIDPLANOCONTAS = nullptr, *CdsPedidosIDCENTROCUSTO = nullptr,
                  *CdsPedidosNFE_TIPOEMISS = nullptr, *CdsPedidosCOO_CONF_MESA = nullptr,
                  *CdsPedidosCODIGOSEFAZ = nullptr, *CdsPedidosNUMEROSESSAO = nullptr;
    TStringField *CdsPedidosPEDIDO_NUM = nullptr, *CdsPedidosCONFIRMADA = nullptr, *CdsPedidosENTREGUE = nullptr,
                 *CdsPedidosCANCELADO = nullptr, *CdsPedidosEND_ENTREGA = nullptr, *CdsPedidosNUM_END_ENTREGA = nullptr,
                 *CdsPedidosCOMPL_END_ENTREGA = nullptr, *CdsPedidosBAIRRO_END_ENTREGA = nullptr,
                 *CdsPedidosCID_END_ENTREGA = nullptr, *CdsPedidosUF_END_ENTREGA = nullptr,
                 *CdsPedidosCEP_END_ENTREGA = nullptr, *CdsPedidosCLIENTE = nullptr, *CdsPedidosDAV = nullptr,
                 *CdsPedidosCNPJCPF = nullptr, *CdsPedidosINSCEST = nullptr, *CdsPedidosCAIXA = nullptr,
                 *CdsPedidosNATOP = nullptr, *CdsPedidosMD5REGISTRO = nullptr, *CdsPedidosNUMPV = nullptr,
                 *CdsPedidosABASTECIMENTO = nullptr, *CdsPedidosNUMSERIEECF = nullptr, *CdsPedidosPLACA_VEIC = nullptr,
                 *CdsPedidosODOMETRO = nullptr, *CdsPedidosCHAVE_NFE = nullptr, *CdsPedidosSTATUS_NFE = nullptr,
                 *CdsPedidosPROTOCOLO_NFE = nullptr, *CdsPedidosRECIBO_NFE = nullptr, *CdsPedidosDEVOLUCAO = nullptr,
                 *CdsPedidosNUMERO_DOC = nullptr, *CdsPedidosSINCRONIZADO = nullptr, *CdsPedidosNUMDAV = nullptr,
                 *CdsPedidosNAUTORIZA_VIDALINK = nullptr, *CdsPedidosNUM_LOTE = nullptr,
                 *CdsPedidosARQUIVO_XML = nullptr, *CdsPedidosNOTAMANUAL = nullptr, *CdsPedidosMODELO = nullptr,
                 *CdsPedidosOBSNFE_1 = nullptr, *CdsPedidosOBSNFE_2 = nullptr, *CdsPedidosOBSNFE_3 = nullptr,
                 *CdsPedidosOBSNFE_4 = nullptr, *CdsPedidosCST = nullptr, *CdsPedidosCFOP = nullptr,
                 *CdsPedidosHORA_SESSAO = nullptr, *CdsPedidosSESSAO_CANC = nullptr, *CdsPedidosCHAVE_CANC = nullptr,
                 *CdsPedidosNCFE_SESSAO = nullptr;
    TSQLTimeStampField *CdsPedidosDATA_PEDIDO = nullptr, *CdsPedidosHORA_PEDIDO = nullptr,
                       *CdsPedidosDATA_ENTREGA = nullptr, *CdsPedidosHORA_ENTREGA = nullptr,
                       *CdsPedidosDATA_AUTORIZA = nullptr, *CdsPedidosHORA_AUTORIZA = nullptr;
    TFloatField *CdsPedidosVALOR = nullptr, *CdsPedidosDESCONTO = nullptr, *CdsPedidosACRESCIMO = nullptr,
                *CdsPedidosOUTRAS_DESPESAS = nullptr, *CdsPedidosVALOR_TOTAL = nullptr, *CdsPedidosVALOR_REAL = nullptr,
                *CdsPedidosMARGEM_VENDA = nullptr, *CdsPedidosVALOR_COMISSAO = nullptr,
                *CdsPedidosTOTAL_GERAL = nullptr, *CdsPedidosVALOR_TROCO = nullptr, *CdsPedidosALIQ_ICMS = nullptr,
                *CdsPedidosBASE_ICMS = nullptr, *CdsPedidosVALOR_ICMS = nullptr, *CdsPedidosALIQ_ICMS_ST = nullptr,
                *CdsPedidosBASE_ICMS_ST = nullptr, *CdsPedidosVALOR_ICMS_ST = nullptr, *CdsPedidosVALOR_PIS = nullptr,
                *CdsPedidosVALOR_COFINS = nullptr, *CdsPedidosVALOR_IPI = nullptr,
                *CdsPedidosVALOR_CARGA_TRIB = nullptr, *CdsPedidosVALOR_FRETE = nullptr,
                *CdsPedidosVALOR_SEGURO = nullptr, *CdsPedidosVALOR_OUTROS = nullptr, *CdsPedidosBASE_ISS = nullptr,
                *CdsPedidosVALOR_ISS = nullptr, *CdsPedidosBASE_PIS = nullptr, *CdsPedidosBASE_COFINS = nullptr,
                *CdsPedidosBASE_IPI = nullptr, *CdsPedidosVAL_CARGA_FED = nullptr, *CdsPedidosVAL_CARGA_EST = nullptr,
                *CdsPedidosVAL_CARGA_MUN = nullptr;
    // CdsPedidoItens: PEDIDO_ITENS
    TIntegerField *CdsPedidoItensID = nullptr, *CdsPedidoItensIDPEDIDO = nullptr, *CdsPedidoItensIDPRODUTO = nullptr,
                  *CdsPedidoItensTIPOPROD = nullptr, *CdsPedidoItensNUM_ITEM = nullptr,
                  *CdsPedidoItensID_BICO = nullptr, *CdsPedidoItensID_TANQUE = nullptr,
                  *CdsPedidoItensID_BOMBA = nullptr, *CdsPedidoItensID_VENDEDOR = nullptr, *CdsPedidoItensCOO = nullptr,
                  *CdsPedidoItensCCF = nullptr, *CdsPedidoItensGNF = nullptr, *CdsPedidoItensID_ABASTECIMENTO = nullptr,
                  *CdsPedidoItensCOO_1 = nullptr, *CdsPedidoItensCCF_1 = nullptr,
                  *CdsPedidoItensID_BICO_PERDA = nullptr, *CdsPedidoItensID_COR = nullptr,
                  *CdsPedidoItensID_TAMANHO = nullptr;
    TStringField *CdsPedidoItensDESCRICAO = nullptr, *CdsPedidoItensCANCELADO = nullptr, *CdsPedidoItensEAN13 = nullptr,
                 *CdsPedidoItensCST = nullptr, *CdsPedidoItensCFOP = nullptr, *CdsPedidoItensMD5REGISTRO = nullptr,
                 *CdsPedidoItensNUMSERIEECF = nullptr, *CdsPedidoItensCST_IPI = nullptr,
                 *CdsPedidoItensCST_PIS = nullptr, *CdsPedidoItensCST_COFINS = nullptr,
                 *CdsPedidoItensUNIDADE = nullptr, *CdsPedidoItensCSOSN = nullptr;
    // What the item charged and its shares of the sale's discount and surcharge (see the schema).
    TFMTBCDField *CdsPedidoItensVALOR_COBRADO = nullptr, *CdsPedidoItensDESCONTO_RATEIO = nullptr,
                 *CdsPedidoItensACRESCIMO_RATEIO = nullptr;
    TFloatField *CdsPedidoItensQUANTIDADE
        = nullptr,
        *CdsPedidoItensVALOR = nullptr, *CdsPedidoItensDESCONTO = nullptr, *CdsPedidoItensACRESCIMO = nullptr,
        *CdsPedidoItensVALOR_TOTAL = nullptr, *CdsPedidoItensMARGEM = nullptr, *CdsPedidoItensVALOR_REAL = nullptr,
        *CdsPedidoItensALIQ_ICMS = nullptr, *CdsPedidoItensBASE_ICMS = nullptr, *CdsPedidoItensVALOR_ICMS = nullptr,
        *CdsPedidoItensREDUCAO_BASE = nullptr, *CdsPedidoItensALIQ_ICMS_ST = nullptr,
        *CdsPedidoItensBASE_ICMS_ST = nullptr, *CdsPedidoItensVALOR_ICMS_ST = nullptr,
        *CdsPedidoItensVALOR_PIS = nullptr, *CdsPedidoItensVALOR_COFINS = nullptr, *CdsPedidoItensVALOR_IPI = nullptr,
        *CdsPedidoItensEI = nullptr, *CdsPedidoItensEF = nullptr, *CdsPedidoItensMVA = nullptr,
        *CdsPedidoItensALIQ_PIS = nullptr, *CdsPedidoItensALIQ_COFINS = nullptr, *CdsPedidoItensBASE_PIS = nullptr,
        *CdsPedidoItensBASE_COFINS = nullptr, *CdsPedidoItensALIQ_IPI = nullptr, *CdsPedidoItensBASE_IPI = nullptr,
        *CdsPedidoItensALIQ_ISS = nullptr, *CdsPedidoItensBASE_ISS = nullptr, *CdsPedidoItensVALOR_ISS = nullptr,
        *CdsPedidoItensVALOR_REENBOLSO = nullptr, *CdsPedidoItensVALOR_SUBSIDIO = nullptr;
    // CdsPedidoFP: PEDIDO_FORMAPAG
    TIntegerField *CdsPedidoFPID = nullptr, *CdsPedidoFPIDPEDIDO = nullptr, *CdsPedidoFPID_FORMAPAG_CUPOM = nullptr,
                  *CdsPedidoFPTIPO_DOCUMENTO = nullptr, *CdsPedidoFPCOO = nullptr, *CdsPedidoFPCCF = nullptr,
                  *CdsPedidoFPGNF = nullptr, *CdsPedidoFPPARCELAS_TEF = nullptr;
    TFloatField *CdsPedidoFPVALOR = nullptr, *CdsPedidoFPTROCO = nullptr, *CdsPedidoFPDESCONTO = nullptr;
    TStringField *CdsPedidoFPDESCRICAO = nullptr, *CdsPedidoFPCONFIRMADO = nullptr, *CdsPedidoFPMD5REGISTRO = nullptr,
                 *CdsPedidoFPNUMSERIEECF = nullptr, *CdsPedidoFPVINCULAR = nullptr, *CdsPedidoFPTIPO_TEF = nullptr,
                 *CdsPedidoFPNOME_REDE = nullptr, *CdsPedidoFPNSU_DOC = nullptr, *CdsPedidoFPCNPJ_OPERADORA = nullptr;
    // CdsPedidoCompItem: PEDIDO_COMPOSICAO_ITEM
    TIntegerField *CdsPedidoCompItemID = nullptr, *CdsPedidoCompItemID_PEDIDO = nullptr,
                  *CdsPedidoCompItemID_ITEMPEDIDO = nullptr;
    TFloatField *CdsPedidoCompItemQUANT_VIGAS = nullptr, *CdsPedidoCompItemCOMPRIMENTO_VIGA = nullptr,
                *CdsPedidoCompItemTOTAL_M2 = nullptr, *CdsPedidoCompItemVALOR_M2 = nullptr;
    // CdsContas: CONTAS
    TIntegerField *CdsContasID = nullptr, *CdsContasIDCONTATO = nullptr, *CdsContasORIGEM = nullptr,
                  *CdsContasIDPEDIDO = nullptr, *CdsContasTIPO = nullptr, *CdsContasSERIE = nullptr,
                  *CdsContasSTATUS = nullptr, *CdsContasIDOS = nullptr, *CdsContasIDEMPRESA = nullptr,
                  *CdsContasIDCTAVINCULADA = nullptr, *CdsContasPARCELAS = nullptr;
    TSQLTimeStampField *CdsContasDATA_LANC = nullptr, *CdsContasDATA_VENC = nullptr, *CdsContasDATA_QUIT = nullptr;
    TStringField *CdsContasNUMCONTA = nullptr, *CdsContasCONTATO = nullptr, *CdsContasDOC_CONTATO = nullptr,
                 *CdsContasNOSSO_NUMERO = nullptr, *CdsContasBOLETO_IMPRESSO = nullptr,
                 *CdsContasREMESSA_ENVIADA = nullptr;
    TFloatField *CdsContasVALOR_CONTA = nullptr, *CdsContasVALOR_DESCONTO = nullptr,
                *CdsContasVALOR_ACRESCIMO = nullptr, *CdsContasVALOR_QUITATO = nullptr, *CdsContasJUROS = nullptr,
                *CdsContasMULTA = nullptr;
    // CdsContasAux: CONTAS
    TIntegerField *CdsContasAuxID = nullptr, *CdsContasAuxIDCONTATO = nullptr, *CdsContasAuxORIGEM = nullptr,
                  *CdsContasAuxIDPEDIDO = nullptr, *CdsContasAuxTIPO = nullptr, *CdsContasAuxSERIE = nullptr,
                  *CdsContasAuxSTATUS = nullptr, *CdsContasAuxIDOS = nullptr, *CdsContasAuxIDEMPRESA = nullptr,
                  *CdsContasAuxIDCTAVINCULADA = nullptr, *CdsContasAuxPARCELAS = nullptr;
    TSQLTimeStampField *CdsContasAuxDATA_LANC = nullptr, *CdsContasAuxDATA_VENC = nullptr,
                       *CdsContasAuxDATA_QUIT = nullptr;
    TStringField *CdsContasAuxNUMCONTA = nullptr, *CdsContasAuxCONTATO = nullptr, *CdsContasAuxDOC_CONTATO = nullptr,
                 *CdsContasAuxNOSSO_NUMERO = nullptr, *CdsContasAuxBOLETO_IMPRESSO = nullptr,
                 *CdsContasAuxREMESSA_ENVIADA = nullptr;
    TFloatField *CdsContasAuxVALOR_CONTA = nullptr, *CdsContasAuxVALOR_DESCONTO = nullptr,
                *CdsContasAuxVALOR_ACRESCIMO = nullptr, *CdsContasAuxVALOR_QUITATO = nullptr,
                *CdsContasAuxJUROS = nullptr, *CdsContasAuxMULTA = nullptr;
    // CdsCheques: CHEQUES
    TIntegerField *CdsChequesID = nullptr, *CdsChequesID_CLIENTE = nullptr, *CdsChequesID_PEDIDO = nullptr,
                  *CdsChequesSTATUS = nullptr;
    TStringField *CdsChequesCOD_BANCO = nullptr, *CdsChequesNOME_BANCO = nullptr, *CdsChequesNUM_CONTA = nullptr,
                 *CdsChequesNUM_CHEQUE = nullptr, *CdsChequesAGENCIA = nullptr, *CdsChequesEMITENTE = nullptr,
                 *CdsChequesCNPJ_CPF_EMITENTE = nullptr, *CdsChequesCLIENTE = nullptr;
    TFloatField* CdsChequesVALOR = nullptr;
    TSQLTimeStampField *CdsChequesDATA_EMISSAO = nullptr, *CdsChequesBOM_PARA = nullptr, *CdsChequesDATA_CAD = nullptr;

    // =============================================================================================
    // Checkout: cash register and settlements (checkout/uDmPelgrum_Caixa.cpp,
    // checkout/uDmPelgrum_Quitacao.cpp). The register selections are this terminal's (gCaixa):
    // several terminals share the tables.
    // =============================================================================================

    // This terminal's registers opened on that date (with Aberto, only those not closed).
    bool Dados_Caixa(TDateTime fData, bool Aberto);
    // This terminal's registers not closed (pCaixa: that terminal's).
    void Dados_Caixa_Aberto(const QString& pCaixa = QString());
    // This terminal's movements of that date; 0 gives an empty dataset to append to.
    bool Dados_CaixaMov(TDateTime fID);
    // One movement, committed at once, for the register current in CdsCaixa, dated today. False
    // when it failed (Erro then holds why); nothing is shown.
    bool Grava_MovCaixa(const QString& fHistorico, const QString& fOrigem, const QString& fDC, Currency fValor,
        QString* Erro = nullptr);
    // This terminal's open register: its operator's login and opening date (empty and 0 when none).
    bool VerificaCaixaAberto(QString& NomeOperador, TDateTime& DataCaixa);
    // True when no terminal has an open register.
    bool VerificaUltimoCaixaAberto();
    // Closes this terminal's open register of that opening date (0: today) with the counted amounts.
    void GravaFechamentoCaixaDiario(
        TDateTime DataFechamento, double Dinheiro, double Cartao, double Cheque, double Outros);
    // The empty, open comparison dataset of the closing report.
    void CriaTabelaRelCaixa();
    // Prints, as a management report of the fiscal printer, what the printer totalised beside
    // what this terminal's registers opened on pData recorded.
    void RelatorioFechamentoCaixa(TDateTime pData);

    void CdsCaixaNewRecord(TDataSet* DataSet);
    void CdsCaixaMovNewRecord(TDataSet* DataSet);

    // Settlement state: steered by the caller that saves a settlement or its reversal.
    int sProcessoQui = 0;
    int sRemoveQui = 0;
    double sValorQuitacao = 0;

    // Today's settlement of one account: paid amount and date, STATUS untouched; a failure is shown.
    void GravaQuitacaoDocumento(int pIDConta, double pValorPago);
    // The settlement of every account of a bank collection number; a failure reaches the caller.
    void GravaQuitacaoConta(TDateTime pDataBaixa, double pValor, const QString& pNossoNum);
    // Records the unpaid remainder of an account as a linked account. False when it failed.
    bool GravaContaAdicionalPagtoParcial(int pIDConta, double pValor, QString* Erro = nullptr);
    // Removes the accounts linked to that account.
    void ExcluiContasVinculadas(int IDConta);
    // Bank collection: the last collection number used by a bank account, the current company's
    // remittance counter, and an account's slip printed or sent in a remittance ("S"). Each is
    // one statement committed at once; a failure reaches the caller.
    void GravaNossoNumBanco(int pIDBanco, int pNossoNumero);
    void GravaContadorRemessa(int pContadorRemessa);
    void GravaCobrancaImpressa(int pIDCobranca);
    void GravaCobrancaRemessa(int pIDCobranca);
    void CdsContasBeforePost(TDataSet* DataSet);
    void CdsContasAfterApplyUpdates(TDataSet* DataSet);

    TSQLQuery* Qrycaixa = nullptr;
    TDataSetProvider* DspCaixa = nullptr;
    TClientDataSet* CdsCaixa = nullptr;
    TSQLQuery* QryCaixaMov = nullptr;
    TDataSetProvider* DspCaixaMov = nullptr;
    TClientDataSet* CdsCaixaMov = nullptr;
    TClientDataSet* xCdsRelCaixa = nullptr;

    // CdsCaixa: CAIXA
    TIntegerField *CdsCaixaID = nullptr, *CdsCaixaIDFUNC = nullptr, *CdsCaixaIDEMPRESA = nullptr,
                  *CdsCaixaIDOPERADOR = nullptr;
    TSQLTimeStampField *CdsCaixaDATA_ABERTURA = nullptr, *CdsCaixaHORA_ABERTURA = nullptr,
                       *CdsCaixaDATA_FECHAMENTO = nullptr, *CdsCaixaHORA_FECHAMENTO = nullptr;
    TFloatField *CdsCaixaVALOR_ABERTURA = nullptr, *CdsCaixaVALOR_FECHAMENTO = nullptr,
                *CdsCaixaVALOR_DINHEIRO = nullptr, *CdsCaixaVALOR_CARTAO = nullptr, *CdsCaixaVALOR_CHEQUE = nullptr,
                *CdsCaixaVALOR_OUTROS = nullptr;
    TStringField *CdsCaixaFECHADO = nullptr, *CdsCaixaCAIXA = nullptr, *CdsCaixaNUMSERIEFAB = nullptr;
    // CdsCaixaMov: CAIXA_MOV
    TIntegerField *CdsCaixaMovID = nullptr, *CdsCaixaMovID_CAIXA = nullptr, *CdsCaixaMovIDFUNC = nullptr,
                  *CdsCaixaMovIDPEDIDO = nullptr;
    TSQLTimeStampField* CdsCaixaMovDATA_MOV = nullptr;
    TStringField *CdsCaixaMovHISTORICO = nullptr, *CdsCaixaMovORIGEM = nullptr, *CdsCaixaMovDC = nullptr;
    TFloatField* CdsCaixaMovVALOR = nullptr;

    // =============================================================================================
    // Checkout: pharmacy-benefit sale (checkout/uDmPelgrum_VidaLink.cpp)
    // =============================================================================================

    // True when an order already carries that benefit authorisation.
    bool VerificaAutorizacao(const QString& NAutorizacao);
    // Builds the benefit order (header, items at the programme's prices, totals) from
    // DmAuxiliar's PBMVidaLink1 Solicitacao in one transaction; its id, 0 when nothing was
    // written (a medicine whose EAN is not a product is named in a message).
    int RegistraCupomAutorizaaco();
    // Sum of (reimbursement + subsidy) x quantity of the order's items.
    double RetornaReembolsoVidaLink(int pID);

    // =============================================================================================
    // Checkout: prepaid top-up (checkout/uDmPelgrum_Recarga.cpp)
    // =============================================================================================

    // This terminal's (gCaixa) top-ups of the date; True when there are some.
    bool Dados_Recargas(TDateTime pData);
    // Appends and saves the RECARGAS row of the top-up just approved (the TEF state fields); a
    // failure is shown and the top-up goes on.
    void GravaDadosRecarga(const QString& pDDD, const QString& pCelular);
    // True when this terminal has a top-up row with that NSU.
    bool ExisteRecarga(const QString& pNSU);
    void CdsRecargasNewRecord(TDataSet* DataSet);

    TSQLQuery* QryRecargas = nullptr;
    TDataSetProvider* DspRecargas = nullptr;
    TClientDataSet* CdsRecargas = nullptr;
    TIntegerField *CdsRecargasID = nullptr, *CdsRecargasTIPO_DOCUMENTO = nullptr;
    TDateField* CdsRecargasDATA = nullptr;
    TTimeField* CdsRecargasHORA = nullptr;
    TStringField *CdsRecargasDDD = nullptr, *CdsRecargasCELULAR = nullptr, *CdsRecargasNSU = nullptr,
                 *CdsRecargasNOME_REDE = nullptr, *CdsRecargasCAIXA = nullptr;
    TFloatField* CdsRecargasVALOR = nullptr;

    // =============================================================================================
    // Slips (printing/uDmPelgrum_Cupom.cpp)
    // =============================================================================================

    // The order slip of that order on the slip printer gNomeImpressora; nothing for a missing order.
    void ImprimirComprovanteNFrente(int pIDPedido);
    // Accented letters replaced by their base letters (case-sensitive table; Ú, Ù and Ü give "u");
    // with RemoverEspeciais the special characters are deleted too.
    static QString RetiraAcentos(const QString& Texto, bool RemoverEspeciais);

    // =============================================================================================
    // PAF-ECF records (fiscal/paf/uDmPelgrum_PAF.cpp)
    // =============================================================================================

    // The log and software-house openers and RetornaDataUltimaRedZ are read at start-up and by
    // the fuel reports: core/uDmPelgrum_DadosPAF.cpp.
    // The fiscal-document log row with that id (0 at start-up: the dataset opens empty).
    bool Dados_DocECF(int pID);
    // The log rows between the two dates (date part, both included), of terminal pCaixa when it
    // is not empty.
    bool Dados_DocECF(TDateTime pDatai, TDateTime pDataf, const QString& pCaixa);
    // The software-house record.
    bool Dados_DadosTecnicos();

    // The reduction Z with that id; its totaliser rows.
    bool Dados_60M(int pID);
    // The reduction of that printer serial and reduction counter.
    bool Dados_60M(const QString& pNumSerie, int pCRZ);
    bool Dados_60A(int pID60m);
    // The daily payment total with that id; those of a period (date part, both included).
    bool Dados_RegistroA2(int pID);
    bool Dados_RegistroA2(TDateTime pDatai, TDateTime pDataf);
    bool Dados_ConfigECF();
    // The manual consumer-invoice items of the terminal between the two dates (date part).
    bool Dados_61(TDateTime pDatai, TDateTime pDataf);

    // Re-signs the order header and all its items (their validations skipped while xAtMD5 is
    // set); the payments are left as they are.
    void AjustarMD5Pedido(int IDPedido);
    // True when the stored signature of the row of kind pTipo equals the one computed now (pID1:
    // the child row of kinds 1, 6 and 8). A kind outside 0-10 answers True.
    bool VerificaMD5Registro(int pTipo, int pID, int pID1);

    // Adds (Somar) or subtracts Valor on the row of that day, description and kind; a new row
    // when there is none.
    void GravaRegistroA2(TDateTime DataMov, const QString& Descricao, int Cod_Tipo, double Valor, bool Somar);
    // Runs the database's own step after a reduction the printer issued on its own.
    void GravaReducaoZNaoAutomatica();
    // The fiscal day of the terminal's last reduction issued by the operator; 0 when none.
    TDateTime RetornaDataUltimaRedZ();
    // True when the reduction CRZ of that serial is stored; a CRZ that is no number raises.
    bool VerificaReducaoZGravada(const QString& CRZ, const QString& NumSerie);
    // The COO after the last reduction stored for the terminal's printer serial, as text; "1"
    // when none.
    QString RetornaCOOInicialRegistro();
    // Stores the printer's last reduction Z (60M and its totalisers); False on any failure. A
    // rerun of the same reduction replaces its totalisers.
    bool GravaDadosUltimaReducaoZ(bool Automatica);
    // Imports the reductions of the connected printer from a SPED file (C400/C405/C420); True
    // when the file is missing, False on a failure.
    bool GravaDadosReducaoArqSPED(const QString& pArquivo);
    // The printer data of the terminal's DADOS_PDV row into the terminal object; False without
    // a row.
    bool RetornaDadosImpressora(const QString& pCaixa);
    // The model of the printer with that serial; the terminal's own model when unknown.
    QString RetornaModeloECF(const QString& NumSerie);
    // The printer serial of the sale with that COO on that day; the terminal's when unknown.
    QString RetornaSerialECF(int COO, TDateTime Data);
    // The printer link of the terminal object into the first CONFIG_PDV row (added when none);
    // a database error is shown.
    void GravaConfigECFBanco();
    // The pPosicao-th 14-digit group of the terminal's totalisers, divided by 100.
    double RetornaTotalAliquota(int pPosicao);

    // ---- Sintegra file through the component (fiscal/paf/uDmPelgrum_Sintegra.cpp) ----

    // Each filler adds to DmFsc->FscSintegra1's lists from its stored procedure (whole days);
    // errors reach the caller.
    void GerarRegistro10(TDateTime pDatai, TDateTime pDataf, const QString& pConvenio, const QString& pNatureza,
        const QString& pFinalidade);
    void GerarRegistro11();
    void GerarRegistro50(TDateTime pDatai, TDateTime pDataf);
    void GerarRegistro51(TDateTime pDatai, TDateTime pDataf);
    void GerarRegistro53(TDateTime pDatai, TDateTime pDataf);
    void GerarRegistro54(TDateTime pDatai, TDateTime pDataf);
    void GerarRegistro60M(TDateTime pDatai, TDateTime pDataf, bool p60d, bool p60i, bool p60r);
    void GerarRegistro60A(int Cd_Reg60m);
    void GerarRegistro60D(TDateTime DtaEmis);
    void GerarRegistro60I(TDateTime DtaEmis);
    void GerarRegistro60R(TDateTime pDatai, TDateTime pDataf, const QString& NumSerie);
    void GerarRegistro61(TDateTime pDatai, TDateTime pDataf);
    void GerarRegistro61R(TDateTime pDatai, TDateTime pDataf);
    void GerarRegistro70(TDateTime pDatai, TDateTime pDataf);
    void GerarRegistro71(TDateTime pDatai, TDateTime pDataf);
    void GerarRegistro74(TDateTime pDtInvent);
    // "Vendas do Período" answered "S": the current company's Sintegra file of the period under
    // fNomeArquivo, signed with the EAD. Any failure raises, with no file left and the
    // component's lists emptied.
    void GeraArquivoSintegra(const QString& fNomeArquivo, TDateTime pDatai, TDateTime pDataf);

    // ---- Sintegra text writer (fiscal/paf/uDmPelgrum_SintegraTexto.cpp): each step writes its
    // lines to sArquivo and counts them in DmAuxiliar->CdsRegAuxVP for record 90. Reductions and
    // manual invoices are this terminal's (PAFECF->gCaixa), the coupons under a reduction its
    // printer's; a value the layout cannot hold raises EArquivoFiscal. ----

    void ProcessaRegistro10(TDateTime pDatai, TDateTime pDataf, const QString& pEstrutura, const QString& pNatureza,
        const QString& pFinalidade);
    void ProcessaRegistro11();
    void ProcessaRegistro60m(TDateTime pDatai, TDateTime pDataf, bool p60d, bool p60i, bool p60r);
    void ProcessaRegistro61(TDateTime pDatai, TDateTime pDataf);
    void ProcessaRegistro61r(TDateTime pDatai, TDateTime pDataf);
    void ProcessaRegistro70();
    void ProcessaRegistro75(TDateTime pDatai, TDateTime pDataf);
    void ProcessaRegistro90();
    void AcumulaTotalRegistro(const QString& Registro, int Quantidade);
    // The whole file of the period under fNomeArquivo: 10, 11, 60, 61, 61R, 75 and 90. Any
    // failure raises and leaves no file under the name.
    void GeraSintegraTexto(const QString& fNomeArquivo, TDateTime pDatai, TDateTime pDataf);
    int sTotalReg = 0; // lines the text writer wrote

    // ---- PAF-ECF register file and identified sales (fiscal/paf/uDmPelgrum_RegistrosPAF.cpp,
    // uDmPelgrum_RegistrosR.cpp, uDmPelgrum_VendasIdentificadas.cpp) ----

    // The register file of the period (whole days) under fNomeArquivo; True when written. A value
    // the layout cannot hold, an I/O or a database error raises, and no file is left under the name.
    bool RegistrosECF(const QString& fNomeArquivo, TDateTime fDatai, TDateTime fDataf, bool ApenasProdMovto);
    void CriaRegistroU1();
    void CriaRegistroA2(TDateTime pDatai, TDateTime pDataf);
    void CriaRegistroP2(TDateTime pDatai, TDateTime pDataf, bool ApenasProdMovto);
    void CriaRegistroE2(TDateTime pDatai, TDateTime pDataf, bool ApenasProdMovto);
    // The stock position's date; pDataf, the period's end, when none is recorded.
    void CriaRegistroE3(TDateTime pDataf);
    void CriaRegistroDAV(TDateTime pDatai, TDateTime pDataf);
    void CriaRegistroDAVNFCe(TDateTime pDatai, TDateTime pDataf);
    void CriaRegistroB2(TDateTime pDatai, TDateTime pDataf);
    void CriaRegistroC2(TDateTime pDatai, TDateTime pDataf);
    void CriaRegistroS2(TDateTime pDatai, TDateTime pDataf);
    void CriaRegistroR01(TDateTime pDatai, TDateTime pDataf);
    void CriaRegistroR02R03(TDateTime pDatai, TDateTime pDataf);
    void CriaRegistroR04R05(TDateTime pDatai, TDateTime pDataf);
    void CriaRegistroR06(TDateTime pDatai, TDateTime pDataf);
    void CriaRegistroR07(TDateTime pDatai, TDateTime pDataf);
    // The identified-sales file of month Mes/Ano, of every identified customer or of the one
    // whose document's digits are CNPJCPF's. Any failure is shown and gives False, with no file.
    bool VendasIdentificadas(const QString& fNomeArquivo, const QString& CNPJCPF, int Mes, int Ano);
    void CriaRegistroZ1();
    void CriaRegistroZ2();
    void CriaRegistroZ3();
    void CriaRegistroZ4(int& TotalReg, TDateTime pDatai, TDateTime pDataf, const QString& pCNPJCPF);
    void CriaRegistroZ9(int TotalReg);
    // The composite products with their components and the current company's stock, "|"-separated;
    // a failure is shown and gives False, with no file.
    bool GeraRelatorioEstoqueComposto(const QString& fNomeArquivo);
    // The PAF-ECF parameter report as a management report on the fiscal printer.
    void Imprime_ParametrosPAFECF();
    // The reductions of terminal pCaixa (every terminal when empty) whose fiscal day lies in the
    // period; with pCRZ other than 0 the reduction pCRZ of the connected printer's serial.
    bool Dados_60M(TDateTime pDatai, TDateTime pDataf, const QString& pCaixa, int pCRZ);
    // The row check on the row Linha already holds when it carries every signed column of its
    // table (no second query); VerificaMD5Registro otherwise. Both give the same answer.
    bool RegistroIntegro(TDataSet* Linha, int pTipo, int pID, int pID1);
    // The check by a query of its own for every line (VerificaMD5Registro), for comparison.
    bool sVerificaPorConsulta = false;
    TArquivoFixo* sArquivo = nullptr; // the fixed-width file being written

    void CdsControleDocNewRecord(TDataSet* DataSet);
    void CdsDadosTecnicosNewRecord(TDataSet* DataSet);
    void Cds60MNewRecord(TDataSet* DataSet);
    void Cds60ANewRecord(TDataSet* DataSet);
    void CdsRegistroA2NewRecord(TDataSet* DataSet);
    void CdsReg61NewRecord(TDataSet* DataSet);
    // The row signature, after each table's own preparation.
    void Cds60MBeforePost(TDataSet* DataSet);
    void Cds60ABeforePost(TDataSet* DataSet);
    void CdsControleDocBeforePost(TDataSet* DataSet);
    void CdsDadosTecnicosBeforePost(TDataSet* DataSet);
    void CdsRegistroA2BeforePost(TDataSet* DataSet);

    TSQLQuery* QryControleDoc = nullptr;
    TDataSetProvider* DspControleDoc = nullptr;
    TClientDataSet* CdsControleDoc = nullptr;
    TSQLQuery* QryDadosTecnicos = nullptr;
    TDataSetProvider* DspDadosTecnicos = nullptr;
    TClientDataSet* CdsDadosTecnicos = nullptr;

    // CdsControleDoc: CONTROLEDOCECF
    TIntegerField *CdsControleDocID = nullptr, *CdsControleDocCOO = nullptr, *CdsControleDocGNF = nullptr,
                  *CdsControleDocGRG = nullptr, *CdsControleDocCDC = nullptr, *CdsControleDocIDEMPRESA = nullptr;
    TStringField *CdsControleDocSIGLA = nullptr, *CdsControleDocCAIXA = nullptr, *CdsControleDocMD5REGISTRO = nullptr;
    TSQLTimeStampField *CdsControleDocDATA = nullptr, *CdsControleDocHORA = nullptr;
    // CdsDadosTecnicos: DADOS_TECNICOS
    TIntegerField* CdsDadosTecnicosID = nullptr;
    TStringField *CdsDadosTecnicosEMPRESA = nullptr, *CdsDadosTecnicosNR_LAUDO_TECNICO = nullptr,
                 *CdsDadosTecnicosCNPJ = nullptr, *CdsDadosTecnicosINSCEST = nullptr,
                 *CdsDadosTecnicosINSCMUN = nullptr, *CdsDadosTecnicosDENOMINACAO = nullptr,
                 *CdsDadosTecnicosPAFECF = nullptr, *CdsDadosTecnicosVERSAO = nullptr, *CdsDadosTecnicosMD5 = nullptr,
                 *CdsDadosTecnicosVERSAO_ERPAFECF = nullptr, *CdsDadosTecnicosCONTATO = nullptr,
                 *CdsDadosTecnicosENDERECO = nullptr, *CdsDadosTecnicosTELEFONE = nullptr,
                 *CdsDadosTecnicosMD5REGISTRO = nullptr, *CdsDadosTecnicosNUMSERFAB = nullptr,
                 *CdsDadosTecnicosCIDADE = nullptr, *CdsDadosTecnicosUF = nullptr, *CdsDadosTecnicosCEP = nullptr,
                 *CdsDadosTecnicosEMAIL = nullptr, *CdsDadosTecnicosSWH_ASSINATURA = nullptr;
    TSQLTimeStampField *CdsDadosTecnicosDATA_ESTOQUE = nullptr, *CdsDadosTecnicosHORA_ESTOQUE = nullptr;

    TSQLQuery* Qry60M = nullptr;
    TDataSetProvider* Dsp60M = nullptr;
    TClientDataSet* Cds60M = nullptr;
    TSQLQuery* Qry60A = nullptr;
    TDataSetProvider* Dsp60A = nullptr;
    TClientDataSet* Cds60A = nullptr;
    TSQLQuery* QryRegistroA2 = nullptr;
    TDataSetProvider* DspRegistroA2 = nullptr;
    TClientDataSet* CdsRegistroA2 = nullptr;
    TSQLQuery* QryConfigECF = nullptr;
    TDataSetProvider* DspConfigECF = nullptr;
    TClientDataSet* CdsConfigECF = nullptr;
    TSQLQuery* QryReg61 = nullptr;
    TDataSetProvider* DspReg61 = nullptr;
    TClientDataSet* CdsReg61 = nullptr;

    // Cds60M: REGISTRO60M
    TIntegerField *Cds60MID = nullptr, *Cds60MCONTADOR_REINICIO = nullptr, *Cds60MCONTADOR_REDUCAO = nullptr,
                  *Cds60MCOO_INICIAL = nullptr, *Cds60MCOO_FINAL = nullptr, *Cds60MIDEMPRESA = nullptr;
    TSQLTimeStampField *Cds60MDATA_EMISSAO = nullptr, *Cds60MHORA_EMISSAO = nullptr, *Cds60MDATA_MOVIMENTO = nullptr;
    TStringField *Cds60MSERIAECF = nullptr, *Cds60MCAIXA = nullptr, *Cds60MMD5REGISTRO = nullptr,
                 *Cds60MSINCRONIZADO = nullptr, *Cds60MAUTOMATICA = nullptr;
    TFloatField *Cds60MVENDA_BRUTA = nullptr, *Cds60MGRANDE_TOTAL = nullptr;
    // Cds60A: REGISTRO60A
    TIntegerField *Cds60AID = nullptr, *Cds60AID_REG60M = nullptr, *Cds60ACONTADOR_REINICIO = nullptr,
                  *Cds60ACONTADOR_REDUCAO = nullptr;
    TStringField *Cds60AALIQUOTA_TRIB = nullptr, *Cds60ACAIXA = nullptr, *Cds60AMD5REGISTRO = nullptr,
                 *Cds60ASERIAECF = nullptr;
    TFloatField* Cds60ATOTALIZADOR = nullptr;
    TSQLTimeStampField *Cds60ADATA_EMISSAO = nullptr, *Cds60AHORA_EMISSAO = nullptr, *Cds60ADATA_MOVIMENTO = nullptr;
    // CdsRegistroA2: PAF_REGISTRO_A2
    TIntegerField *CdsRegistroA2ID = nullptr, *CdsRegistroA2COD_TIPO = nullptr;
    TDateField* CdsRegistroA2DATA_MOVIMENTO = nullptr;
    TStringField *CdsRegistroA2DESCRICAO = nullptr, *CdsRegistroA2MD5REGISTRO = nullptr;
    TFMTBCDField* CdsRegistroA2VALOR = nullptr;
    // CdsConfigECF: CONFIG_PDV
    TStringField *CdsConfigECFNUMSERIE = nullptr, *CdsConfigECFPORTA = nullptr;
    TIntegerField *CdsConfigECFMODELO = nullptr, *CdsConfigECFBAUDRATE = nullptr, *CdsConfigECFDATABITS = nullptr,
                  *CdsConfigECFPARITY = nullptr, *CdsConfigECFSTOPBITS = nullptr, *CdsConfigECFHANDSHAKING = nullptr,
                  *CdsConfigECFHARDFLOW = nullptr, *CdsConfigECFSOFTFLOW = nullptr;
    // CdsReg61: REGISTRO61
    TIntegerField *CdsReg61ID = nullptr, *CdsReg61IDPRODUTO = nullptr, *CdsReg61IDEMPRESA = nullptr,
                  *CdsReg61ID_CLIENTE = nullptr, *CdsReg61ID_BICO_PERDA = nullptr;
    TSQLTimeStampField* CdsReg61DATA_EMISSAO = nullptr;
    TStringField *CdsReg61NUM_ORDEM = nullptr, *CdsReg61SERIE = nullptr, *CdsReg61DESCRICAO = nullptr,
                 *CdsReg61MARCA = nullptr, *CdsReg61TIPO = nullptr, *CdsReg61MODELO = nullptr,
                 *CdsReg61ESPECIE = nullptr, *CdsReg61CAIXA = nullptr, *CdsReg61CST = nullptr, *CdsReg61CFOP = nullptr;
    TFloatField *CdsReg61QUANTIDADE = nullptr, *CdsReg61VALOR = nullptr, *CdsReg61TOTAL = nullptr,
                *CdsReg61BASE_ICMS = nullptr, *CdsReg61ALIQ_ICMS = nullptr, *CdsReg61VALOR_ICMS = nullptr,
                *CdsReg61VALOR_PIS = nullptr, *CdsReg61VALOR_COFINS = nullptr;

    // =============================================================================================
    // CF-e SAT: the SAT component's set-up and the CF-e of a closed order (fiscal/sat/uDmPelgrum_SAT.cpp)
    // =============================================================================================

    // DmFsc's SAT component, network and extract from the configuration; run in this order each
    // time the sale screen opens, before the component is initialised. A terminal number or
    // SAT_VERSAO that is no number raises EConvertError.
    void AjustaFscSAT();
    void ConfiguraRedeSAT();
    void PrepararImpressao();
    // Sends the certificate file NFE_PATH_CERTF to the device; the answer is not looked at.
    void ComunicaCertificado();
    // Fills the SAT component's CF-e from order pID; False when the order does not exist or a
    // step failed (its message shown).
    bool GerarSAT(int pID);
    // Key, tax-authority code and session on the order, the header re-signed; a database error
    // is shown and not passed on.
    void Grava_DadosSAT(int pIDPedido, const QString& pChaveSat, int pCodigoSefaz, int pNumeroSessao);
    // The device's session rule, run for every command. A session an order keeps
    // (sSessaoSATNoPedido): pNumero is drawn again while it is 0 or a session the device may still
    // answer for (SessaoSATEmUso). Any other command takes the next of the numbers reserved among
    // the terminal's recent commands (SAT_SESSAO_COMANDO), committed before the device is called;
    // an empty reserve is filled first in a transaction of its own, whose failure raises and
    // nothing is sent.
    void NumeroSessaoSATLivre(int& pNumero);
    // Inside the caller's transaction: when fewer than half of kSessoesSATReserva numbers are left,
    // draws free ones and keeps them among the terminal's recent commands, and returns them for
    // GuardaSessoesSATReservadas once that transaction is committed (empty: nothing written).
    QList<int> ReservaSessoesSAT();
    // The numbers a committed ReservaSessoesSAT kept join the reserve.
    void GuardaSessoesSATReservadas(const QList<int>& pNumeros);
    static constexpr int kSessoesSATReserva = 50;
    // The numbers reserved and not yet used by this run, of terminal sSessoesSATReservadasCaixa,
    // in the order they are taken. A restart never takes the ones left: they stay in the ring.
    QList<int> sSessoesSATReservadas;
    QString sSessoesSATReservadasCaixa;
    // True when pNumero is the session of an order of this terminal not yet settled, the sale's
    // or the cancellation's session of one of its last kSessoesSATLembradas orders, or one of its
    // last kSessoesSATLembradas other commands.
    bool SessaoSATEmUso(int pNumero);
    static constexpr int kSessoesSATLembradas = 1000;
    // Set while a command's session is committed on its order before the device is called (a
    // sale, a cancellation): the order keeps it, and the rule writes nothing of its own.
    bool sSessaoSATNoPedido = false;
    // The device and its last CF-e number as a session is committed with them
    // (PEDIDO.NCFE_SESSAO): "serie:numero"; empty while the device's status is unknown.
    QString NumerosCFeSATSessao();
    // Reads the device's operational status: its serial and its last CF-e number (sale or
    // cancellation), never taken below the last one the books hold of it. False, nothing changed,
    // when the device does not answer.
    bool ConsultaNumeracaoSAT();
    // A CF-e key the device answered: its number is the device's last.
    void AnotaCFeSAT(const QString& pChave);
    // The notice naming the CF-e the device issued past the last one the books hold of it (a
    // database restored from a copy); empty when there are none, or when the orders of this
    // terminal still waiting on the device may hold them all.
    QString AvisoCFeSATForaDosPedidos();
    // The serial of the device a session was sent to (the first pair of PEDIDO.NCFE_SESSAO).
    static QString SerieSATSessao(const QString& pNumeros);
    // Known from the device's status: its serial (empty: unknown), its last CF-e number as this run
    // saw it, and the last number of it the books held when the status was read (-1: none).
    QString sSATSerie;
    int sSATUltimoCFe = 0, sSATUltimoCFeDispositivo = 0, sSATUltimoCFeLivros = -1;
    // The id of the kSessoesSATLembradas-th newest order of terminal sLimiteSessoesSATCaixa as last
    // read (0: it had fewer; -1: not read). Orders only come after it: an order below it is out of
    // the last thousand for good.
    QString sLimiteSessoesSATCaixa;
    int sLimiteSessoesSAT = -1;
    // The order whose stored row the item road has just read as open (MotivoPedidoEncerrado), so
    // that InsereItemCupom does not read it again; 0 outside that road.
    int sPedidoAbertoConferido = 0;
    // Keeps Arquivoxml under the key in nfe_xml (the row replaced when the key is there).
    void GravaArquivoXML(const QByteArray& Chave_nfe, const QByteArray& Arquivoxml);
    // The one-line answer file of the current order under Retorno/.
    void GravaArquivoRetornoSAT(const QString& pCodRetorno, const QString& pMensagem);

    // =============================================================================================
    // NFC-e issuing (fiscal/nfce/uDmPelgrum_NFCe.cpp)
    // =============================================================================================

    // True when an order carries the key of a note issued in an emission mode other than the
    // normal one, i.e. a contingency note not yet sent and authorised.
    bool VerificaNFeContingencia();

    // FscNFe1 and its DANFE from the terminal's configuration (the company and CONFIG reloaded).
    // The certificate is the PKCS#12 file NFE_PATH_CERTF; config.ini [NFCe] may name a CA file
    // (ArquivoCA) and an address table (IniServicos).
    void AtualizaConfigFsc();
    // Builds order pID as the one note of FscNFe1 (model 65 with NFCe, else 55); the order gets
    // its document number the first time, saved at once. False with the reason shown.
    bool GerarNFe(int pID, bool Apropria, bool NFCe, bool ContingenciaOff);
    // The next document number of the company, model and environment (1 production,
    // 2 homologation); two terminals never draw one number.
    int RetornaNumNfe(const QString& pModelo, int pAmbiente);

    // The outcome on the order, the header re-signed and the key in flight cleared, in one
    // transaction; the first key recorded on an order also adds its payments to register A2.
    void GravaChaveNFEPedido(const QString& pChaveNFe, const QString& pProtocol, const QString& pRecibo,
        const QString& NumLote, const QString& NomeArqXML, const QString& Status_NFe, int TipoEmiss, int pIDPedido,
        TDateTime Data_Autoriza, TDateTime Hora_Autoriza);
    // Commits on the order the key about to be sent (empty clears it), the header re-signed;
    // raises when it cannot be saved, so nothing is sent.
    void GravaChaveNFeEnvio(int pIDPedido, const QString& pChave);
    // The key in flight of the order; empty when none.
    QString ChaveNFeEnvio(int pIDPedido);
    // The header's signature of order pIDPedido written again from its stored row; runs inside the
    // caller's transaction.
    void ReassinaPedido(int pIDPedido);
    bool VerificaChaveNFeLancada(const QString& ChaveNFe);
    // The sale's note: built, signed, stored, its key committed as in flight, sent and the
    // outcome recorded; a note refused is shown and leaves the order pending; with no answer the
    // key is asked of the authority, and only a note it does not know goes offline (Contingencia
    // True). A key already in flight is settled first. True when the order holds its note. Each
    // step's wait text goes to Progresso. A note the authority authorised whose record then gave up
    // is told to the cashier (AvisoNFCeNaoGravada) and ends in EAbort: the order stays pending.
    bool EmiteNFCePedido(int pID, bool& Contingencia, const std::function<void(const QString&)>& Progresso = nullptr);
    // The warning of an NFC-e issued for the sale of order pIDPedido (key pChave) whose record then
    // failed (pFalha: why, unless it was shown already): the note is valid and the sale is finished
    // from the pending list.
    static QString AvisoNFCeNaoGravada(int pIDPedido, const QString& pChave, const QString& pFalha);
    // What the authority says of the key pChave of order pID: authorised (recorded, its nfeProc
    // stored), holding it under another status (recorded with that status), unknown to it, or no
    // answer (the reason in pErro when given).
    enum class TSituacaoEnvio { Autorizada, Registrada, Desconhecida, SemResposta };
    TSituacaoEnvio AcertaChaveEmVoo(int pID, const QString& pChave, QString* pErro = nullptr);
    // The authorised (100 or 150) order of the key cancelled by an accepted event: cancelado 'S',
    // the event's status, the user, STATUS_ABASTEC 0, re-signed. False when no such order.
    bool Grava_CancelamentoNFCe(const QString& ChaveNFe, const QString& Status, int pIDUsuario = 0);
    // The stored XML of the key (with or without "NFe", punctuation ignored) into pXML.
    bool LocalizaXMLBanco(QString& pXML, const QString& ChaveNFe);
    // The memo's lines written to "temp.xml" in the program's folder, and that file shown, read
    // only, in MyWebBrowser (a plain text view).
    void LoadXML(QPlainTextEdit* MyMemo, QPlainTextEdit* MyWebBrowser);
    int RetornaSequenciaCartaCorrecao();
    // The pending NFC-e orders: unconfirmed, not cancelled, no fiscal-printer coupon, and either
    // no key or a key whose after-emission steps never ran. True when any came.
    bool VerificaNFCePendente();

    // =============================================================================================
    // Fuel station readers (fuel/uDmPelgrum_Posto.cpp)
    // =============================================================================================

    // The highest meter a sale item of the product carries; 0 when none.
    double RetornaEnceranteFinal(int pIDProd);
    // The nozzle's highest dispensing meter minus the loss row's EF (each 0 when missing).
    double RetornaVolNotasDescontinuidade(int pIDPerda);
    // The controller number of the first nozzle of the product's tank; empty when none.
    QString RetornaBicoProduto(int pIDProd);
    // The pending dispensings as a management report ("Não há abastecimentos pendentes!!" without
    // one); False when an error occurred.
    bool AbastecimentosPendentes();
    // Every nozzle's meters since the last reduction Z as a management report.
    void EmiteControleEncerranteReducaoZ();
    // The dispensings on the order's items: pending again (Cancelamento) or issued on its note,
    // in one transaction.
    void VerificaAlteraStatusAbastecimento(int pIDPedido, bool Cancelamento);
    // One dispensing issued on the note for each fuel item of CFOP 5929 without one, on the first
    // nozzle of the product's tank.
    void VerificaGeraAbsProdCombustivel(int IDPedido, const QString& NumeroDoc);

    // =============================================================================================
    // Checkout: restaurant tables (checkout/uDmPelgrum_Mesas.cpp) and pre-sales
    // (checkout/uDmPelgrum_DAV.cpp). Several terminals share these tables: every value taken from
    // an operator or a file is bound, never written into the statement.
    // =============================================================================================

    // Reopens CdsMesas; True when any table exists.
    bool Dados_Mesa();
    // The open accounts; with pDataBase above 0 only those opened on or before that day.
    bool Dados_MesasAbertas(TDateTime pDataBase);
    // The items of account pID.
    bool Dados_MesasItens(int pID);
    // The open account of that table number; 0 when none.
    int LocalizaIDMesa(const QString& pNumMesa);
    // Makes an order of open account pIDMesa with its items, in one transaction; the rows taken
    // are stamped with the order. The order's id; 0 when the account does not exist or another
    // terminal holds its items (a message then names it). A database failure raises.
    int RegistraFechamentoMesa(int pIDMesa);
    // The account of a sold order: STATUS 3 and, in the same transaction, the items no order took
    // moved to a new open account of the same table (the cashier told). False when it failed.
    bool EncerraMesaVendida(int pIDMesa);
    // The grouped statement of an account's valid items (one row per product and unit price);
    // with SoLivres only the rows no order took yet.
    static QStringList SQLMesasItensAgrupa(bool SoLivres);
    // The conference text of the current account (CdsMesasAbertas) from QryMesasItensAgrupa,
    // which it opens; CR LF line ends.
    QString TextoConferenciaMesa();
    // Fiscal printer: the conference of account pID as a management report; the raw one on the
    // slip printer gNomeImpressora.
    void EmitirConferenciaMesa(int pID);
    void EmitirConferenciaMesaNFCe(int pID);
    // The first line for a table's coupon: its conference counter and document number, or the
    // table's number when no conference was printed.
    static QString PrimeiraLinhaMesaECF(int pCER, int pCOO, int pIDMesa);
    // The fiscal-printer coupon of the current order paid in cash with its total (a payment row
    // saved) and closed with that first line.
    void FechaCupomDinheiroECF(const QString& PrimeiraLinha);
    // gClienteCupom from contact pIDCliente; its id is the configuration's default customer.
    void PreencheClienteCupomContato(int pIDCliente);
    // Fiscal printer: issues the accounts left open up to pData; False.
    bool LocalizaEmiteMesaAberta(TDateTime pData);

    void CdsMesasNewRecord(TDataSet* DataSet);
    void CdsMesasAbertasNewRecord(TDataSet* DataSet);
    void CdsMesasAbertasAfterScroll(TDataSet* DataSet);
    void CdsMesasItensNewRecord(TDataSet* DataSet);
    void CdsMesasItensCalcFields(TDataSet* DataSet);
    static QString MesasTableName() { return QStringLiteral("MESAS"); }

    TSQLQuery* QryMesas = nullptr;
    TDataSetProvider* DspMesas = nullptr;
    TClientDataSet* CdsMesas = nullptr;
    TSQLQuery* QryMesasAbertas = nullptr;
    TDataSetProvider* DspMesasAbertas = nullptr;
    TClientDataSet* CdsMesasAbertas = nullptr;
    TSQLQuery* QryMesasItens = nullptr;
    TDataSetProvider* DspMesasItens = nullptr;
    TClientDataSet* CdsMesasItens = nullptr;
    TSQLQuery* QryMesasItensAgrupa = nullptr;
    TClientDataSet* CdsMesasItensAgrupa = nullptr;

    // CdsMesas: MESAS
    TIntegerField* CdsMesasID = nullptr;
    TStringField *CdsMesasNUMERO_MESA = nullptr, *CdsMesasDESCRICAO = nullptr;
    // CdsMesasAbertas: MESAS_ABERTAS
    TIntegerField *CdsMesasAbertasID = nullptr, *CdsMesasAbertasID_MESA = nullptr,
                  *CdsMesasAbertasCER_CONFERENCIA = nullptr, *CdsMesasAbertasSTATUS = nullptr,
                  *CdsMesasAbertasID_MESA_ORIGEM = nullptr, *CdsMesasAbertasCOO = nullptr;
    TSQLTimeStampField *CdsMesasAbertasDATA = nullptr, *CdsMesasAbertasHORA = nullptr;
    TFloatField* CdsMesasAbertasVALOR = nullptr;
    TStringField* CdsMesasAbertasNUMERO_MESA = nullptr;
    // CdsMesasItens: MESAS_ITENS
    TIntegerField *CdsMesasItensID = nullptr, *CdsMesasItensID_MESA = nullptr, *CdsMesasItensID_PRODUTO = nullptr,
                  *CdsMesasItensID_MESA_ORIGEM = nullptr, *CdsMesasItensIDPEDIDO = nullptr;
    TFloatField *CdsMesasItensQUANT = nullptr, *CdsMesasItensPRECO_UNIT = nullptr, *CdsMesasItensPRECO_TOTAL = nullptr;
    TStringField *CdsMesasItensCANCELADO = nullptr, *CdsMesasItensDESCRICAO = nullptr,
                 *CdsMesasItensNUMERO_MESA_ORIG = nullptr, *CdsMesasItensTRANSFERIDA = nullptr,
                 *CdsMesasItensINFORMA = nullptr;

    // Pre-sales.
    bool xImportandoDAV = false; // a pre-sale file is being imported
    // The open pre-sales: pTipo 0 DAV or PV, 1 DAV, 2 PV, any other value both kinds and none.
    bool Dados_DavPrevendaAbertos(int pTipo);
    // True when an order of the current company has that DAV number (or a file brought it).
    bool VerificaExistenciaDAV(const QString& pNumDAV);
    // Imports one pre-sale text file; True when at least one pre-sale was created. Each pre-sale
    // is one transaction.
    bool CarregaDadosClientDataSet(const QString& ArquivoTXT);
    // Claims order pID for this terminal's sale screen in one conditional write; False when
    // another terminal holds it.
    bool ReservaPedidoTerminal(int pID);
    // Fiscal printer: issues and cancels the pending PVs of pData or earlier; False.
    bool LocalizaCancelaPrevendaPendente(TDateTime pData);

    TSQLQuery* QryDavPV = nullptr;
    TDataSetProvider* DspDavPV = nullptr;
    TClientDataSet* CdsDavPV = nullptr;
    TIntegerField *CdsDavPVID = nullptr, *CdsDavPVIDCLIENTE = nullptr;
    TSQLTimeStampField* CdsDavPVDATA_PEDIDO = nullptr;
    TStringField *CdsDavPVCLIENTE = nullptr, *CdsDavPVNUMPV = nullptr, *CdsDavPVNUMDAV = nullptr;
    TFloatField* CdsDavPVVALOR_TOTAL = nullptr;

private:
    void DataModuleDestroy();
    // The display formats of the module's money, quantity, date and time fields: one table
    // applied to the datasets and fields that exist, with the terminal's money mask.
    void ConfiguraFormatosCampos();

    // The datasets of this folder's parts, made by the constructor.
    void CriaDadosConfiguracao();
    void CriaDadosCadastros();
    void CriaDadosPedido();

    // A query, a provider writing to Tabela and a client dataset, named Qry/Dsp/Cds + Nome.
    void CriaTrio(const QString& Nome, const QString& Tabela, const QStringList& SQL, TSQLQuery*& Qry,
        TDataSetProvider*& Dsp, TClientDataSet*& Cds);
    // Closes the client dataset, sets the query's text (when given) and fetches the parameters.
    static void Prepara(TClientDataSet* Cds, TSQLQuery* Qry, const QStringList& SQL = {});
    // Opens the client dataset; true when it holds a row.
    static bool Abre(TClientDataSet* Cds);

    // A persistent field of the client dataset (Tamanho: characters of a text; Obrigatorio: NOT NULL).
    template <class F> static F* Campo(TClientDataSet* Cds, const char* Nome, int Tamanho = 0, bool Obrigatorio = false)
    {
        return CampoPersistente<F>(Cds, Nome, Tamanho, Obrigatorio);
    }

    // The register file's shared steps.
    void EscreveLinha(const TLinhaFixa& Linha);
    void CriaRegistroD2D3(TDateTime pDatai, TDateTime pDataf, bool NFCe);

    std::unique_ptr<TFuncoesPAF> FPAFECF;
};

// The one instance, created at start-up.
extern TDmPelgrum* DmPelgrum;
