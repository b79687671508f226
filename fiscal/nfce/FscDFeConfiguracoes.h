/*
 * Declares settings that components read as plain values, with setters where a value has to be
 * checked, paired with a code or passed on. Each part keeps a pointer back to the settings object,
 * through which it reaches the owner, the facade and its sibling parts. The NFe classes extend the
 * general and file parts and are put in place by overriding factory methods. Several path getters
 * are not const, because they store the default they work out.
 */
#pragma once
// The settings of a fiscal-document component, in four parts (general, web services,
// certificates, files). Setters that concern the certificate, the proxy, the time-out and the
// back-end push their value at once into the owner's signing and transport facade.

#include "fiscal/nfce/FscDFeSSL.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeConversao.h"
#include "fiscal/xml/dfeConversaoNFe.h"
#include "platform/comp/Component.h"

#include <QStringList>

class TConfiguracoes;
class TFscDFe;

// Assign is virtual and takes the base type, so the settings object can copy this part without
// knowing whether it is the NFe variant.
class TGeralConf : public TComponent {
public:
    explicit TGeralConf(TConfiguracoes* AConfiguracoes);
    virtual void Assign(const TGeralConf& Source);

    TSSLLib SSLLib() const { return FSSLLib; }
    void SetSSLLib(TSSLLib Value);
    TdfeTipoEmissao FormaEmissao() const { return FFormaEmissao; }
    void SetFormaEmissao(TdfeTipoEmissao Value);
    int FormaEmissaoCodigo() const { return FFormaEmissaoCodigo; }
    QString FormatoAlerta() const;
    void SetFormatoAlerta(const QString& Value) { FFormatoAlerta = Value; }

    bool Salvar = true;
    bool ExibirErroSchema = true;
    bool RetirarAcentos = true;
    bool RetirarEspacos = true;
    bool ValidarDigest = true;

    static QString FormatoAlertaPadrao();

protected:
    // Not owned: the settings object is this part's parent and outlives it.
    TConfiguracoes* FConfiguracoes;

private:
    TSSLLib FSSLLib = libCapicomSoap;
    TdfeTipoEmissao FFormaEmissao = teNormal;
    // The initial code is written by hand to match teNormal, because the initial values do not
    // pass through SetFormaEmissao. Change both together.
    int FFormaEmissaoCodigo = 1;
    // May hold text without any marker; FormatoAlerta then answers with the default and leaves
    // this field as it is.
    QString FFormatoAlerta;
};

class TGeralConfNFe : public TGeralConf {
public:
    using TGeralConf::TGeralConf;
    void Assign(const TGeralConf& Source) override;

    TdfeModeloDF ModeloDF() const { return FModeloDF; }
    // Also derives FModeloDFCodigo, so readers of the number need no conversion of their own.
    void SetModeloDF(TdfeModeloDF Value);
    int ModeloDFCodigo() const { return FModeloDFCodigo; }
    QString IdCSC() const { return FIdCSC; }
    void SetIdCSC(const QString& Value);
    QString CSC() const { return FCSC; }
    void SetCSC(const QString& Value);

    TdfeVersaoDF VersaoDF = ve310;
    bool AtualizarXMLCancelado = false;
    bool IncluirQRCodeXMLNFCe = true;

private:
    TdfeModeloDF FModeloDF = moNFe;
    // Must agree with the initial moNFe above, as no setter runs at construction.
    int FModeloDFCodigo = 55;
    // Empty until first set, then always six or more characters, padded with zeros by SetIdCSC.
    QString FIdCSC;
    QString FCSC;
};

// Proxy values and the time-out are held here and mirrored in the facade, while the retry settings
// and the address table stay in this object.
class TWebServicesConf : public TComponent {
public:
    explicit TWebServicesConf(TConfiguracoes* AConfiguracoes);
    ~TWebServicesConf() override;
    void Assign(const TWebServicesConf& Source);

    QString UF() const { return FUF; }
    void SetUF(const QString& Value);
    int UFCodigo() const { return FUFCodigo; }
    TdfeTipoAmbiente Ambiente() const { return FAmbiente; }
    void SetAmbiente(TdfeTipoAmbiente Value);
    int AmbienteCodigo() const { return FAmbienteCodigo; }
    QString ProxyHost() const { return FProxyHost; }
    void SetProxyHost(const QString& Value);
    QString ProxyPort() const { return FProxyPort; }
    void SetProxyPort(const QString& Value);
    QString ProxyUser() const { return FProxyUser; }
    void SetProxyUser(const QString& Value);
    QString ProxyPass() const { return FProxyPass; }
    void SetProxyPass(const QString& Value);
    int Tentativas() const { return FTentativas; }
    // Zero or a negative count falls back to 5, so a reader always gets at least one attempt.
    void SetTentativas(int Value) { FTentativas = Value <= 0 ? 5 : Value; }
    quint32 IntervaloTentativas() const { return FIntervaloTentativas; }
    // Raises anything below 1000 to 1000: 200 becomes 1000, while 1500 stays.
    void SetIntervaloTentativas(quint32 Value) { FIntervaloTentativas = Value < 1000 ? 1000 : Value; }
    int TimeOut() const { return FTimeOut; }
    void SetTimeOut(int Value);
    const QStringList& Params() const { return FParams; }
    // Stores the lines as given; nothing is parsed or checked here.
    void SetParams(const QStringList& Value) { FParams = Value; }
    TTimeZoneConf& TimeZoneConf() { return FTimeZoneConf; }

    // The service-address table: the external file named by IniServicos when it exists, else
    // the program's built-in table.
    void LerParams();
    // Virtual, as is the built-in reader, so a derived class can change where the lines come from
    // while LerParams keeps the choice between the two.
    virtual QStringList LerParamsIniServicos(const QString& Arquivo);
    virtual QStringList LerParamsInterno();

    bool Visualizar = false;
    quint32 AguardarConsultaRet = 0;
    bool AjustaAguardaConsultaRet = false;
    bool Salvar = false;
    QString QuebradeLinha = QStringLiteral("|");
    // Names both the built-in table and, with ".ini" added, the default external file. Set it
    // before IniServicos is first read.
    QString ResourceName = QStringLiteral("FscServicos");

protected:
    TConfiguracoes* FConfiguracoes;

private:
    QString FUF = QStringLiteral("SP");
    // Code of the initial state "SP". SetUF changes the two together or not at all.
    int FUFCodigo = 35;
    TdfeTipoAmbiente FAmbiente = taHomologacao;
    // Matches the initial taHomologacao; SetAmbiente derives it again on each change.
    int FAmbienteCodigo = 2;
    QString FProxyHost, FProxyPort, FProxyUser, FProxyPass;
    int FTentativas = 5;
    quint32 FIntervaloTentativas = 1000;
    int FTimeOut = 5000;
    QStringList FParams;
    TTimeZoneConf FTimeZoneConf;
};

// Accepts the certificate as a file, as bytes or by serial number, and passes each on without
// choosing between them; a new value in one does not clear the others here.
class TCertificadosConf : public TComponent {
public:
    explicit TCertificadosConf(TConfiguracoes* AConfiguracoes);
    void Assign(const TCertificadosConf& Source);

    QString ArquivoPFX() const { return FArquivoPFX; }
    void SetArquivoPFX(const QString& Value);
    QByteArray DadosPFX() const { return FDadosPFX; }
    void SetDadosPFX(const QByteArray& Value);
    // Returns the form made by DFeNormalizarNumeroSerie, which may differ from the text that was
    // set.
    QString NumeroSerie() const { return FNumeroSerie; }
    void SetNumeroSerie(const QString& Value);
    QByteArray Senha() const { return FSenha.Ler(); }
    void SetSenha(const QByteArray& Value);
    // Gives access to the holder itself, so a caller can work with it without first reading the
    // password out through Ler.
    const TDFeSenha& SenhaGuardada() const { return FSenha; }

    // The certificate store folder of the configured back-end (empty: "certificados/" in the
    // program's folder), its password, and the CA file trusted beside the system store.
    QString PastaCertificados() const { return FPastaCertificados; }
    void SetPastaCertificados(const QString& Value);
    QByteArray SenhaRepositorio() const { return FSenhaRepositorio.Ler(); }
    void SetSenhaRepositorio(const QByteArray& Value);
    QString ArquivoCA() const { return FArquivoCA; }
    void SetArquivoCA(const QString& Value);

    bool VerificarValidade = true;

protected:
    TConfiguracoes* FConfiguracoes;

private:
    QString FArquivoPFX;
    QByteArray FDadosPFX;
    QString FNumeroSerie;
    TDFeSenha FSenha;
    QString FPastaCertificados;
    TDFeSenha FSenhaRepositorio;
    QString FArquivoCA;
};

// The paths are resolved on demand and the switches are consulted on each GetPath call, so
// changing a switch affects the next path asked for.
class TArquivosConf : public TComponent {
public:
    explicit TArquivosConf(TConfiguracoes* AConfiguracoes);
    virtual void Assign(const TArquivosConf& Source);

    QString PathSalvar();
    void SetPathSalvar(const QString& Value) { FPathSalvar = Value; }
    QString PathSchemas();
    void SetPathSchemas(const QString& Value) { FPathSchemas = Value; }
    QString IniServicos();
    // Setting an empty name brings back the default, worked out again from ResourceName on the
    // next read.
    void SetIniServicos(const QString& Value) { FIniServicos = Value; }

    // The folder for a saved document, created when missing.
    QString GetPath(const QString& APath, const QString& ALiteral, const QString& CNPJ = {}, TDateTime Data = 0);

    bool Salvar = true;
    // Governs the literal folder at the end of a path, and for events the extra level named after
    // the event type.
    bool AdicionarLiteral = false;
    bool SepararPorCNPJ = false;
    bool SepararPorModelo = false;
    bool SepararPorMes = false;

protected:
    TConfiguracoes* FConfiguracoes;

private:
    // A blank value means "not resolved yet"; the getters replace it with the default.
    QString FPathSalvar, FPathSchemas, FIniServicos;
};

// A plain value member rather than a component. It keeps a pointer to the file settings to borrow
// PathSalvar, so those must outlive it.
class TDownloadConfNFe {
public:
    explicit TDownloadConfNFe(TArquivosConf* AArquivos)
        : FArquivos(AArquivos)
    {
    }
    void Assign(const TDownloadConfNFe& Source);
    QString PathDownload(); // takes and keeps PathSalvar when blank
    void SetPathDownload(const QString& Value) { FPathDownload = Value; }
    bool SepararPorNome = false;

private:
    TArquivosConf* FArquivos;
    QString FPathDownload;
};

class TArquivosConfNFe : public TArquivosConf {
public:
    explicit TArquivosConfNFe(TConfiguracoes* AConfiguracoes);
    void Assign(const TArquivosConf& Source) override;

    // The default Modelo of 0 matches no known model, so the path then has no literal folder.
    QString GetPathNFe(TDateTime Data = 0, const QString& CNPJ = {}, int Modelo = 0);
    QString GetPathInu(const QString& CNPJ = {});
    QString GetPathEvento(TdfeTpEvento tipoEvento, const QString& CNPJ = {}, TDateTime Data = 0);
    QString GetPathDownload(const QString& xNome = {}, const QString& CNPJ = {}, TDateTime Data = 0);

    bool EmissaoPathNFe = false;
    bool SalvarEvento = false;
    bool SalvarApenasNFeProcessadas = false;
    // A blank folder here makes GetPath start from PathSalvar; unlike that one, these fields are
    // never filled in by the path methods.
    QString PathNFe, PathInu, PathEvento;
    // Bound to the object that contains it. Assign copies the download settings but not this link,
    // so each object keeps pointing to its own file settings.
    TDownloadConfNFe DownloadNFe { this };
};

// Parent of its four parts and child of the fiscal component, so deleting the component takes the
// whole tree with it.
class TConfiguracoes : public TComponent {
public:
    // The owner must be a fiscal-document component.
    explicit TConfiguracoes(TComponent* AOwner);
    virtual void Assign(const TConfiguracoes& DeConfiguracoes);

    TGeralConf* Geral() const { return FGeral; }
    TWebServicesConf* WebServices() const { return FWebServices; }
    TCertificadosConf* Certificados() const { return FCertificados; }
    TArquivosConf* Arquivos() const { return FArquivos; }

    // Loads the service-address table from a file instead of the built-in one.
    void LerParams(const QString& NomeArqParams);

    // Read from the parent on every call, so the object must not be moved to a parent of another
    // type after construction.
    TFscDFe* Owner() const;
    TDFeSSL& SSL() const;

protected:
    // Derived settings build their own parts: C++ does not dispatch virtuals from a base
    // constructor, so the most derived constructor calls CriarPartes itself.
    TConfiguracoes(TComponent* AOwner, bool CriarAgora);
    // Must have run before any part is used; until then the four pointers are null.
    void CriarPartes();
    // An override must return a new object with this one as its parent, since no other code here
    // deletes the part.
    virtual TGeralConf* CreateGeralConf();
    virtual TWebServicesConf* CreateWebServicesConf();
    virtual TCertificadosConf* CreateCertificadosConf();
    virtual TArquivosConf* CreateArquivosConf();

    TGeralConf* FGeral = nullptr;
    TWebServicesConf* FWebServices = nullptr;
    TCertificadosConf* FCertificados = nullptr;
    TArquivosConf* FArquivos = nullptr;
};

class TConfiguracoesNFe : public TConfiguracoes {
public:
    explicit TConfiguracoesNFe(TComponent* AOwner);
    void Assign(const TConfiguracoes& DeConfiguracoes) override;

    // Hides the base accessor to give the NFe type. The unchecked cast holds because
    // CreateGeralConf below builds that type; through a base reference the caller still gets the
    // base pointer.
    TGeralConfNFe* Geral() const { return static_cast<TGeralConfNFe*>(FGeral); }
    TArquivosConfNFe* Arquivos() const { return static_cast<TArquivosConfNFe*>(FArquivos); }

protected:
    TGeralConf* CreateGeralConf() override;
    // Must keep returning a TArquivosConfNFe or a class derived from it, as the Arquivos accessor
    // above casts to that type.
    TArquivosConf* CreateArquivosConf() override;
};
