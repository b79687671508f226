// The company configuration copied into the helper unit's globals, the main data module's fields
// and the container's SAT secrets; the NFS-e settings file.
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QFileInfo>

namespace {

// A CONFIG column and where it goes.
struct TTexto {
    // The literal is looked up by name at run time. A name the dataset lacks reads as empty text
    // and raises no error, so a misspelt entry shows up only as a setting that stays blank.
    const char* Coluna;
    // A pointer to member holds no instance, so the table can be a constant that exists before the
    // module does; `this->*` then picks the field of the module being loaded.
    QString TDmPelgrum::*Campo;
};
// Same pairing as TTexto. It needs its own type because a pointer to member carries the type of
// the field it points to.
struct TInteiro {
    const char* Coluna;
    int TDmPelgrum::*Campo;
};

// CarregaDadosEmpresa walks this table from top to bottom and no entry depends on another. A new
// text setting takes a QString field and one row here. The values are kept as the column's raw
// text, without trimming or conversion.
const TTexto cTextos[] = {
    { "GERENCIAL_NFCE", &TDmPelgrum::sGerencal_NFCe },
    { "ABRE_POSTO_AUTO", &TDmPelgrum::sPostoAutomatico },
    { "CLONAR_PRODUTO", &TDmPelgrum::sClonarProdutos },
    { "NFE_PATH_LOGOMARCA", &TDmPelgrum::sLogoMarca },
    { "NFE_PATH_ARQUIVO", &TDmPelgrum::sPathArq },
    { "NFE_SENHA_CERTF", &TDmPelgrum::sSenha },
    { "NFE_SERIE_CERTF", &TDmPelgrum::sSerial },
    { "NFE_WS_UF", &TDmPelgrum::sUFWS },
    { "NFE_WS_UF_AUX", &TDmPelgrum::sUFWSAux },
    { "NFE_USAR_AUX_NFCE", &TDmPelgrum::sUsarWSAux },
    { "NFE_WS_HOST", &TDmPelgrum::sHost },
    { "NFE_WS_PORTA", &TDmPelgrum::sPorta },
    { "NFE_WS_USUARIO", &TDmPelgrum::sUsuario },
    { "NFE_WS_SENHA", &TDmPelgrum::sSenhaWS },
    { "NFE_WS_VISUALIZAR", &TDmPelgrum::sWSVisualizar },
    { "NFE_DANFE_PREVIEW", &TDmPelgrum::sVisualizaDanfe },
    { "NFE_TOKEN", &TDmPelgrum::sToken },
    { "NFE_IDTOKEN", &TDmPelgrum::sIDToken },
    { "PATH_ARQ_LOG_SAT", &TDmPelgrum::sPATH_ARQ_LOG_SAT },
    { "NOME_DLL_SAT", &TDmPelgrum::sNOME_DLL_SAT },
    { "COD_ATV_SAT", &TDmPelgrum::sCOD_ATV_SAT },
    { "SALVAR_CFES", &TDmPelgrum::sSALVAR_CFES },
    { "SALVAR_CEF_CANC", &TDmPelgrum::sSALVAR_CEF_CANC },
    { "SALVAR_ENVIO_SAT", &TDmPelgrum::sSALVAR_ENVIO_SAT },
    { "SAT_UTF8", &TDmPelgrum::sSAT_UTF8 },
    { "SAT_FORMAT_XML", &TDmPelgrum::sSAT_FORMAT_XML },
    { "SAT_VERSAO", &TDmPelgrum::sSAT_VERSAO },
    { "SAT_SEPARAR_CNPJ", &TDmPelgrum::sSAT_SEPARAR_CNPJ },
    { "SAT_SEPARAR_MES", &TDmPelgrum::sSAT_SEPARAR_MES },
    { "SAT_WIFI_SSID", &TDmPelgrum::sSAT_WIFI_SSID },
    { "SAT_WIFI_SENHA", &TDmPelgrum::sSAT_WIFI_SENHA },
    { "SAT_PPPOE_USER", &TDmPelgrum::sSAT_PPPoE_USER },
    { "SAT_PPPOE_LOGIN", &TDmPelgrum::sSAT_PPPoE_LOGIN },
    { "SAT_REDE_IP", &TDmPelgrum::sSAT_REDE_IP },
    { "SAT_REDE_USER", &TDmPelgrum::sSAT_REDE_USER },
    { "SAT_REDE_LOGIN", &TDmPelgrum::sSAT_REDE_LOGIN },
    { "SAT_IMP_PREVIEW", &TDmPelgrum::sSAT_IMP_PREVIEW },
    { "SAT_IMP_NOME", &TDmPelgrum::sSAT_IMP_NOME },
    { "IPFIX_IP", &TDmPelgrum::sIPFIX_IP },
    { "IPFIX_MASK", &TDmPelgrum::sIPFIX_MASK },
    { "IPFIX_GATEWAY", &TDmPelgrum::sIPFIX_GATEWAY },
    { "IPFIX_DNS1", &TDmPelgrum::sIPFIX_DNS1 },
    { "IPFIX_DNS2", &TDmPelgrum::sIPFIX_DNS2 },
    { "SAT_POS_PORTA", &TDmPelgrum::sSAT_POS_PORTA },
    { "SAT_QRCODE", &TDmPelgrum::sSAT_QRCODE },
    { "SAT_IMPUMALINHA", &TDmPelgrum::sSAT_IMPUMALINHA },
    { "SAT_EXT_RESUMIDO", &TDmPelgrum::sSAT_EXT_RESUMIDO },
};

// Read through Inteiro, so a null or absent column leaves 0 in its field, the same as a stored 0.
const TInteiro cInteiros[] = {
    { "ID_CLASS_COMPRA", &TDmPelgrum::sIDClassCompra },
    { "ID_FP_COMPRA", &TDmPelgrum::sIDFPCompra },
    { "NFE_FORMA_EMISS", &TDmPelgrum::sFormas },
    { "NFE_VERSAODF", &TDmPelgrum::sVersaoDF },
    { "NFE_WS_AMBIENTE", &TDmPelgrum::sAmbiente },
    { "AMBIENTE_SAT", &TDmPelgrum::sAMBIENTE_SAT },
    { "SAT_PAG_CODIGO", &TDmPelgrum::sSAT_PAG_CODIGO },
    { "SAT_TIPO_REDE", &TDmPelgrum::sSAT_TIPO_REDE },
    { "SAT_PROTOCOLO_REDE", &TDmPelgrum::sSAT_PROTOCOLO_REDE },
    { "SAT_WIFI_SEG", &TDmPelgrum::sSAT_WIFI_SEG },
    { "SAT_REDE_PROXY", &TDmPelgrum::sSAT_REDE_PROXY },
    { "SAT_REDE_PORTA", &TDmPelgrum::sSAT_REDE_PORTA },
    { "SAT_IMP_LARGURA", &TDmPelgrum::sSAT_IMP_LARGURA },
    { "SAT_IMP_TOPO", &TDmPelgrum::sSAT_IMP_TOPO },
    { "SAT_IMP_FUNDO", &TDmPelgrum::sSAT_IMP_FUNDO },
    { "SAT_IMP_ESQUERDA", &TDmPelgrum::sSAT_IMP_ESQUERDA },
    { "SAT_IMP_DIREITA", &TDmPelgrum::sSAT_IMP_DIREITA },
    { "SAT_IMPRESSORA", &TDmPelgrum::sSAT_IMPRESSORA },
    { "SAT_POS_MODELO", &TDmPelgrum::sSAT_POS_MODELO },
    { "SAT_POS_PAGCODIGO", &TDmPelgrum::sSAT_POS_PAGCODIGO },
    { "SAT_POS_COLUNAS", &TDmPelgrum::sSAT_POS_COLUNAS },
    { "SAT_POS_LINHAS", &TDmPelgrum::sSAT_POS_LINHAS },
    { "SAT_POS_ESPACO", &TDmPelgrum::sSAT_POS_ESPACO },
};

// The column of the current row; nullptr when there is no row (every value reads empty).
TField* Coluna(TClientDataSet* cds, const char* nome)
{
    // Active() is asked before IsEmpty(), since a closed dataset has no rows to ask about.
    // FindField gives null for an unknown name where FieldByName would raise; Texto, Inteiro and
    // Real count on that and test the pointer.
    if (!cds || !cds->Active() || cds->IsEmpty())
        return nullptr;
    return cds->FindField(QLatin1String(nome));
}

// No row, no such column and a null value all give the same empty string, so the caller cannot
// tell them apart.
QString Texto(TClientDataSet* cds, const char* nome)
{
    TField* f = Coluna(cds, nome);
    return f && !f->IsNull() ? f->AsString() : QString();
}

int Inteiro(TClientDataSet* cds, const char* nome)
{
    TField* f = Coluna(cds, nome);
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

double Real(TClientDataSet* cds, const char* nome)
{
    TField* f = Coluna(cds, nome);
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

} // namespace

// Reads the row CdsConfig is on, so the caller opens it first. With the dataset closed or empty
// nothing fails: the values taken from it are overwritten with empty text, zeros and false.
void TDmPelgrum::CarregaDadosEmpresa()
{
    gTipoEmpresa = Inteiro(CdsConfig, "TIPO_EMPRESA");
    gTipoComissao = Inteiro(CdsConfig, "TIPO_COMISSAO");
    gMargemLucro = Real(CdsConfig, "MARGEM_LUCRO");
    gTipoCalcPerc = Inteiro(CdsConfig, "TIPO_CALC_PERC");
    gAtualizarPreco = Texto(CdsConfig, "ATUALIZAR_PRECO");
    gEstoqueNegativo = Texto(CdsConfig, "ESTOQUE_NEGATICO");
    gPermitirValorNegativo = Texto(CdsConfig, "PERMITIRVALORNEGATIVO");
    gNumPedSeq = Texto(CdsConfig, "NUMPED_SEQ");
    gControlarEstComp = Texto(CdsConfig, "CONTROLAR_ESTCOMP");
    gVerificaGTIN = Texto(CdsConfig, "VERIFICA_GTIN");
    gGerarGTIN = Texto(CdsConfig, "GERAR_GTIN");
    for (const TTexto& t : cTextos)
        this->*t.Campo = Texto(CdsConfig, t.Coluna);
    for (const TInteiro& i : cInteiros)
        this->*i.Campo = Inteiro(CdsConfig, i.Coluna);
    // Exactly "T" gives true. Anything else, null and "S" included, gives false.
    sSalvaArq = Texto(CdsConfig, "NFE_SALVAR_ARQ") == QLatin1String("T");
    // Placed after the table loop because sNOME_DLL_SAT gets its value there; called earlier, it
    // would receive the name from the previous load.
    PreparaSATSimulado(sNOME_DLL_SAT);

    // Opened before the block below, which reads SWH_ASSINATURA from its current row. The result
    // is not tested, since Texto yields an empty text when there is no record.
    Dados_DadosTecnicos();
    if (DmFsc) {
        DmFsc->sCodAtivacao = sCOD_ATV_SAT;
        DmFsc->sSwHAssinatura = Texto(CdsDadosTecnicos, "SWH_ASSINATURA");
    }

    // When this returns false, sCNPJContador keeps its earlier value instead of being cleared.
    if (Dados_Contador()) {
        CdsContador->First();
        // With CNPJ empty and CPF_CONTADOR filled, the field named after the CNPJ holds the CPF,
        // so its length cannot be taken for granted.
        const QString cnpj = Texto(CdsContador, "CNPJ");
        sCNPJContador = cnpj.isEmpty() ? Texto(CdsContador, "CPF_CONTADOR") : cnpj;
    }
}

// Fills the module's own fields and nothing else. The NFS-e component gets them from
// ConfiguraComponenteNFSe, so this method has to run first.
void TDmPelgrum::LerConfiguracaoNFSe()
{
    const QString arquivo = ProgramFile(QStringLiteral("Config_NFSe.ini"));
    // The warning does not end the load: going on is what resets the fields, so values from an
    // earlier read do not linger.
    if (!QFileInfo::exists(arquivo))
        ShowMessage(QStringLiteral("Não foi localizado o arquivo de configuração de NFSe!"));
    // A missing file reads as empty, so every key takes its default.
    const TIniFile ini(arquivo);
    auto s = [&ini](const char* secao, const char* chave) {
        return ini.ReadString(QLatin1String(secao), QLatin1String(chave), QString());
    };
    // The default matters when a key is absent: Salvar is then on, while Visualizar, SalvarSoap,
    // SSL and TLS are off.
    auto b = [&ini](const char* secao, const char* chave, bool padrao) {
        return ini.ReadBool(QLatin1String(secao), QLatin1String(chave), padrao);
    };
    sNFSeCaminho = s("Certificado", "Caminho");
    sNFSeCertSenha = s("Certificado", "Senha");
    sNFSeNumSerie = s("Certificado", "NumSerie");
    sNFSeEmitCNPJ = s("Emitente", "CNPJ");
    sNFSeEmitIM = s("Emitente", "IM");
    sNFSeEmitRazao = s("Emitente", "RazaoSocial");
    sNFSeEmitFantasia = s("Emitente", "Fantasia");
    sNFSeEmitFone = s("Emitente", "Fone");
    sNFSeEmitCEP = s("Emitente", "CEP");
    sNFSeEmitLogradouro = s("Emitente", "Logradouro");
    sNFSeEmitNumero = s("Emitente", "Numero");
    sNFSeEmitComp = s("Emitente", "Complemento");
    sNFSeEmitBairro = s("Emitente", "Bairro");
    sNFSeEmitCidade = s("Emitente", "Cidade");
    sNFSeEmitUF = s("Emitente", "UF");
    sNFSeCodCidade = s("Emitente", "CodCidade");
    sNFSeSchemas = s("Geral", "Schemas");
    sNFSeLogoMarca = s("Geral", "LogoMarca");
    sNFSePrestLogo = s("Geral", "PrestLogo");
    sNFSeSalvar = b("Geral", "Salvar", true);
    sNFSePathLogs = s("Geral", "PathSalvar");
    sNFSePrefeitura = s("Geral", "Prefeitura");
    sNFSeArqINI = s("Geral", "PathINI");
    sNFSeTipoAmb = ini.ReadInteger(QStringLiteral("WebService"), QStringLiteral("Ambiente"), 0);
    sNFSeVisualizar = b("WebService", "Visualizar", false);
    sNFSeSenhaWeb = s("WebService", "SenhaWeb");
    sNFSeUserWeb = s("WebService", "UserWeb");
    sNFSeSalvarSoap = b("WebService", "SalvarSoap", false);
    sNFSeProxyHost = s("Proxy", "Host");
    sNFSeProxyPorta = s("Proxy", "Porta");
    sNFSeProxyUser = s("Proxy", "User");
    sNFSeProxySenha = s("Proxy", "Pass");
    sNFSeSmtpHost = s("Email", "Host");
    sNFSeSmtpPort = s("Email", "Port");
    sNFSeSmtpUser = s("Email", "User");
    sNFSeSmtpPass = s("Email", "Pass");
    sNFSeEmailAssunto = s("Email", "Assunto");
    sNFSeEmailSSL = b("Email", "SSL", false);
    sNFSeEmailTLS = b("Email", "TLS", false);
    sNFSeEmailRemetente = s("Email", "Remetente");
}

void TDmPelgrum::ConfiguraComponenteNFSe()
{
    if (!DmFsc)
        return;
    TFscNFSeAjustes& n = DmFsc->FscNFSe1;
    n.NumeroSerie = sNFSeNumSerie;
    n.AdicionarLiteral = true;
    n.EmissaoPathNFSe = true;
    n.PastaMensal = true;
    n.SepararPorCNPJ = false;
    n.PathGer = sNFSePathLogs;
    n.PathSchemas = sNFSeSchemas;
    // PathCan and PathSalvar follow PathGer, and so does PathPDF below, so the single PathSalvar
    // key of the settings file decides all four. PathGer must be set before them.
    n.PathCan = n.PathGer;
    n.PathSalvar = n.PathGer;
    n.SalvarArquivos = true;

    n.Salvar = sNFSeSalvar;
    n.PathIniCidades = sNFSeArqINI;
    n.PathIniProvedor = sNFSeArqINI;
    // With no digit in the text, CodigoMunicipio keeps what it had. With a digit it is always
    // assigned: " 3550308 " is trimmed and gives 3550308, while "35503-08" fails the conversion
    // and gives 0.
    bool temDigito = false;
    for (QChar c : sNFSeCodCidade)
        temDigito = temDigito || c.isDigit();
    if (temDigito) {
        bool ok = false;
        const int codigo = sNFSeCodCidade.trimmed().toInt(&ok);
        n.CodigoMunicipio = ok ? codigo : 0;
    }
    n.UserWeb = sNFSeUserWeb;
    n.SenhaWeb = sNFSeSenhaWeb;
    n.EmitCNPJ = sNFSeEmitCNPJ;
    n.EmitInscMun = sNFSeEmitIM;
    n.EmitRazSocial = sNFSeEmitRazao;
    // The same web login goes to two places, the general settings and the issuer's, so both have
    // to change together.
    n.EmitWSUser = sNFSeUserWeb;
    n.EmitWSSenha = sNFSeSenhaWeb;
    n.EmitWSFraseSecr.clear();

    n.SalvarSoap = sNFSeSalvarSoap;
    // The settings file counts from 0 and the component from 1: an absent key reads 0 and becomes
    // 1, and a 1 in the file becomes 2.
    n.Ambiente = sNFSeTipoAmb + 1;
    n.Visualizar = sNFSeVisualizar;
    n.ProxyHost = sNFSeProxyHost;
    n.ProxyPort = sNFSeProxyPorta;
    n.ProxyUser = sNFSeProxyUser;
    n.ProxyPass = sNFSeProxySenha;
    n.CidadeCarregada = true;

    if (n.TemDANFSe) {
        n.Logo = sNFSeLogoMarca;
        n.PrestLogo = sNFSePrestLogo;
        n.Prefeitura = sNFSePrefeitura;
        n.PathPDF = n.PathGer;
        n.LayoutPadrao = true;
    }

    // The mail settings go in together or not at all. One blank among host, port, user and
    // password leaves the component's mail settings as they were, sender and TLS/SSL included. The
    // trimming serves the test alone; the text is copied as it was read.
    if (!sNFSeSmtpHost.trimmed().isEmpty() && !sNFSeSmtpPort.trimmed().isEmpty() && !sNFSeSmtpUser.trimmed().isEmpty()
        && !sNFSeSmtpPass.trimmed().isEmpty()) {
        n.SmtpHost = sNFSeSmtpHost;
        n.SmtpPort = sNFSeSmtpPort;
        n.SmtpUser = sNFSeSmtpUser;
        n.SmtpPass = sNFSeSmtpPass;
        n.Remetente = sNFSeEmailRemetente;
        // The sender's name is the issuer's company name from the Emitente section, not a key of
        // the Email section.
        n.NomeRemetente = sNFSeEmitRazao;
        n.SmtpTLS = sNFSeEmailTLS;
        n.SmtpSSL = sNFSeEmailSSL;
        n.UseThread = false;
        n.ConfirmacaoLeitura = false;
    }
}
