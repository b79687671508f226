#pragma once
// TDmFsc: the container of the fiscal and device components, configured once here and shared by
// every subsystem. It answers the components' secret-asking events (the EAD signer's private
// key, the SAT activation code and signature) and records the fiscal printer's clock after each
// printer document. One instance, DmFsc, the last data module created at start-up, where its
// components are created and wired (app/uModulosDados).
//
// Components that no subsystem builds yet are held as their layout settings only; the NF-e
// component's DANFE, the IBPT table, the NCM lookup and the CF-e extract printers are typed
// slots that their own subsystems fill.

#include "platform/comp/Component.h"

#include <QByteArray>
#include <QString>

class TFscBAL;
class TFscEAD;
class TFscECF;
class TFscPosPrinter;
class TFscSAT;
class TFscSATExtratoClass;
class TFscValidador;
class TFscSPEDFiscal;
class TFscSintegra;
class TRUDaDozo;
// Slots filled by the subsystems that build these components.
class TFscNFe;
class TFscNFeDANFCeFortes;
class TFscIBPTax;
class TFscNCMs;

// The layout settings of the NF-e/NFC-e component, applied by the subsystem that builds it.
struct TFscNFeLayout {
    QString MAIL = QStringLiteral("RUDaDozo1");
    QString DANFE = QStringLiteral("FscNFeDANFCeFortes1");
    QString SSLLib = QStringLiteral("libCapicomSoap");
    QString SSLType = QStringLiteral("LT_SOAP");
    QString FormatoAlerta = QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    // On: a protocol about another signed version of the note must not be stored with it.
    bool ValidarDigest = true;
    bool IncluirQRCodeXMLNFCe = false;
    QString UF = QStringLiteral("SP");
    int AguardarConsultaRet = 15000; // ms before querying a receipt
    bool AjustaAguardaConsultaRet = true;
    QString QuebradeLinha = QStringLiteral("|");
};

// The extract printers' common layout settings.
struct TFscSATExtratoLayout {
    QString MaskqCom = QStringLiteral("0.0000");
    QString MaskvUnCom = QStringLiteral("0.000");
    bool ImprimeQRCode = false;
    QString SoftwareHouse = QStringLiteral("Projeto Fsc");
    QString MsgAppQRCode = QStringLiteral("Consulte o QR Code pelo aplicativo  \"De olho na nota\", "
                                          "disponível na AppStore (Apple) e PlayStore (Android)");
};

// The NFC-e DANFE's layout settings.
struct TFscDANFCeLayout {
    QString NFe = QStringLiteral("FscNFe1");
    bool MostrarPreview = true;
    bool MostrarStatus = true;
    bool Paisagem = false;
    int NumCopias = 1;
    bool ImprimirTotalLiquido = true;
    double MargemInferior = 0.8, MargemSuperior = 0.8, MargemEsquerda = 0.6, MargemDireita = 0.51;
    int CasasDecimaisqCom = 2, CasasDecimaisvUnCom = 2;
    QString MascaraqCom = QStringLiteral("###,###,###,##0.00");
    QString MascaravUnCom = QStringLiteral("###,###,###,##0.00");
    bool ViaConsumidor = true;
    bool ImprimirItens = true;
};

// The mail client's settings.
struct TFscMailLayout {
    QString Host = QStringLiteral("localhost");
    QString Port = QStringLiteral("25");
    QString Username, Password, From, FromName;
    bool SetSSL = false, SetTLS = false;
    int Tentativas = 3;
    QString DefaultCharset = QStringLiteral("UTF-8"); // of the message sent
    QString IDECharset = QStringLiteral("CP1252"); // of the text handed to it
    bool UseThread = false, ConfirmacaoLeitura = false;
};

struct TFscProxyLayout {
    QString ProxyHost, ProxyPort = QStringLiteral("8080"), ProxyUser, ProxyPass;
    QString URL; // the published table or service
};

struct TFscBlocoXLayout {
    QString SSLLib = QStringLiteral("libCapicom");
    QString SSLType = QStringLiteral("LT_SOAP");
    QString UF = QStringLiteral("SP");
    QString QuebradeLinha = QStringLiteral("|");
};

struct TFscExtensoLayout {
    QString StrMoeda = QStringLiteral("Real"), StrMoedas = QStringLiteral("Reais");
    QString StrCentavo = QStringLiteral("Centavo"), StrCentavos = QStringLiteral("Centavos");
};

// The NFS-e component's settings (the NFS-e settings file fills them); never logged or shown,
// since they hold passwords.
struct TFscNFSeAjustes {
    // Certificate and files
    QString NumeroSerie;
    bool AdicionarLiteral = true, PastaMensal = true, EmissaoPathNFSe = true, SepararPorCNPJ = false;
    QString PathGer, PathSchemas, PathCan, PathSalvar;
    bool SalvarArquivos = true;
    // General
    bool Salvar = false;
    QString PathIniCidades, PathIniProvedor;
    int CodigoMunicipio = 0;
    QString UserWeb, SenhaWeb;
    QString EmitCNPJ, EmitInscMun, EmitRazSocial, EmitWSUser, EmitWSSenha, EmitWSFraseSecr;
    // Web services
    bool SalvarSoap = false;
    int Ambiente = 0; // 1 production, 2 homologation
    bool Visualizar = false;
    QString ProxyHost, ProxyPort, ProxyUser, ProxyPass;
    bool CidadeCarregada = false;
    // DANFSe
    bool TemDANFSe = true;
    QString Logo, PrestLogo, Prefeitura, PathPDF;
    bool LayoutPadrao = true;
    // Mail
    QString SmtpHost, SmtpPort, SmtpUser, SmtpPass, Remetente, NomeRemetente;
    bool SmtpTLS = false, SmtpSSL = false, UseThread = false, ConfirmacaoLeitura = false;
};

class TDmFsc : public TComponent {
public:
    explicit TDmFsc(TComponent* AOwner = nullptr);
    ~TDmFsc() override;
    TDmFsc(const TDmFsc&) = delete;
    TDmFsc& operator=(const TDmFsc&) = delete;

    // ---- Components
    TFscECF* FscECF1 = nullptr;
    TFscBAL* FscBAL1 = nullptr;
    TFscEAD* FscEAD1 = nullptr;
    TFscNFe* FscNFe1 = nullptr;
    TFscNFeLayout FscNFe1Layout;
    TFscSPEDFiscal* FscSPEDFiscal1 = nullptr;
    TComponent* FscSPEDPisCofins1 = nullptr;
    TFscSintegra* FscSintegra1 = nullptr;
    TFscProxyLayout FscCNIEE1;
    TFscValidador* FscValidador1 = nullptr;
    TFscIBPTax* FscIBPTax1 = nullptr; // slot
    TFscProxyLayout FscIBPTax1Layout;
    TRUDaDozo* RUDaDozo1 = nullptr;
    TFscMailLayout RUDaDozo1Layout;
    TFscSAT* FscSAT1 = nullptr;
    TFscSATExtratoClass* FscSATExtratoFortes1 = nullptr; // the report extract
    TFscSATExtratoClass* FscSATExtratoESCPOS1 = nullptr; // the extract printed on FscPosPrinter1
    TFscSATExtratoLayout FscSATExtratoLayout;
    TFscPosPrinter* FscPosPrinter1 = nullptr;
    TFscNFeDANFCeFortes* FscNFeDANFCeFortes1 = nullptr; // slot
    TFscDANFCeLayout FscNFeDANFCeFortes1Layout;
    TFscNCMs* FscNCMs1 = nullptr; // slot
    TFscProxyLayout FscNCMs1Layout;
    TFscBlocoXLayout FscBlocoX1;
    TComponent* FscCTe1 = nullptr;
    TFscNFSeAjustes FscNFSe1;
    TComponent* FscBoleto1 = nullptr;
    TComponent* FscNFeDANFEFR1 = nullptr;
    TFscExtensoLayout FscExtenso1;

    // ---- The company's SAT secrets, set by the configuration loading; never logged or shown.
    QString sCodAtivacao;
    QString sSwHAssinatura;

    // ---- Event handlers
    void FscEAD1GetChavePrivada(QByteArray& Chave);
    void FscSAT1GetcodigoDeAtivacao(QByteArray& Chave);
    void FscSAT1GetsignAC(QByteArray& Chave);
    // The nine printer-document after-events share this one: the printer's clock is recorded.
    void FscECF1Depois();
    void FscECF1ErrorSemPapel();

    // The EAD private-key file: the EAD/CHAVE key of config.ini, or "chave_ead.pem" in the
    // program's folder.
    static QString ArquivoChaveEAD();
};

extern TDmFsc* DmFsc;

enum class TFscECFEstado;
// The fiscal printer's state; estNaoInicializada when there is no printer component.
TFscECFEstado EstadoECF();
