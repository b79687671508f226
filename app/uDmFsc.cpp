/*
 * Builds the container of device and fiscal components the program shares: fiscal printer, scale,
 * signer, SAT device, receipt printer and the two SAT receipt layouts. The constructor creates and
 * configures them all in one pass, and later work reaches them through the module's fields. Their
 * events lead back to the module, which supplies the private key, activation code and signature
 * when asked, and copies the printer's date and time into globals after each document.
 */
#include "app/uDmFsc.h"

#include "app/uLibrary.h"
#include "catalog/FscIBPTax.h"
#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/FscSATClass.h"
#include "fiscal/sat/FscSATExtratoESCPOS.h"
#include "fiscal/sat/FscSATExtratoFortesFr.h"
#include "platform/comp/FscBAL.h"
#include "platform/comp/FscEAD.h"
#include "platform/comp/FscECF.h"
#include "platform/comp/FscValidador.h"
#include "platform/ini/IniFile.h"
#include "platform/mail/RUDaDozo.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"
#include "printing/FscPosPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Null until someone assigns it: the constructor does not set it.
TDmFsc* DmFsc = nullptr;

namespace {

// Creates a component with the module as its owner and gives it an object name to be found by. The
// fields only point at these components, and the destructor deletes none of them by hand.
template <class T> T* Cria(TDmFsc* dono, const char* nome)
{
    auto* c = new T(dono);
    c->setObjectName(QLatin1String(nome));
    return c;
}

// A layout-only component: its name, nothing more.
TComponent* CriaVazio(TDmFsc* dono, const char* nome)
{
    return Cria<TComponent>(dono, nome);
}

} // namespace

TDmFsc::TDmFsc(TComponent* AOwner)
    : TComponent(AOwner)
{
    SetName(QStringLiteral("DmFsc"));
    DataModuleCreate();
}

TDmFsc::~TDmFsc() = default;

// The order matters where one component is handed to another: the signer must exist before SetEAD,
// and the receipt printer before the ESC/POS layout that prints through it.
void TDmFsc::DataModuleCreate()
{
    FscECF1 = Cria<TFscECF>(this, "FscECF1");
    // Nine printer events share one handler, so the globals with the document's date and time are
    // refreshed after any of these operations.
    for (auto* evento : { &FscECF1->OnDepoisAbreCupom, &FscECF1->OnDepoisFechaCupom, &FscECF1->OnDepoisFechaNaoFiscal,
             &FscECF1->OnDepoisFechaRelatorio, &FscECF1->OnDepoisAbreRelatorioGerencial, &FscECF1->OnDepoisLeituraX,
             &FscECF1->OnDepoisReducaoZ, &FscECF1->OnDepoisSangria, &FscECF1->OnDepoisSuprimento })
        *evento = [this] { FscECF1Depois(); };
    FscECF1->OnErrorSemPapel = [this] { FscECF1ErrorSemPapel(); };

    FscBAL1 = Cria<TFscBAL>(this, "FscBAL1");
    FscEAD1 = Cria<TFscEAD>(this, "FscEAD1");
    // The key is not loaded here. It is read from its file each time the signer asks, so a missing
    // or unreadable file does not stop the module from being built.
    FscEAD1->OnGetChavePrivada = [this](QByteArray& chave) { FscEAD1GetChavePrivada(chave); };
    // The printer signs its memory files with the container's signer.
    FscECF1->SetEAD(FscEAD1);

    FscSPEDFiscal1 = CriaVazio(this, "FscSPEDFiscal1");
    FscSPEDPisCofins1 = CriaVazio(this, "FscSPEDPisCofins1");
    FscSintegra1 = CriaVazio(this, "FscSintegra1");
    FscCTe1 = CriaVazio(this, "FscCTe1");
    FscBoleto1 = CriaVazio(this, "FscBoleto1");
    FscNFeDANFEFR1 = CriaVazio(this, "FscNFeDANFEFR1");

    // The published national table of fiscal-printer models and the federal NCM service.
    FscCNIEE1.URL = QStringLiteral("http://www.fazenda.mg.gov.br/empresas/ecf/files/Tabela_CNIEE.zip");
    FscNCMs1Layout.URL
        = QStringLiteral("https://portalunico.siscomex.gov.br/classif/api/publico/nomenclatura/download/json");

    FscValidador1 = Cria<TFscValidador>(this, "FscValidador1");
    FscIBPTax1 = Cria<TFscIBPTax>(this, "FscIBPTax1");
    FscValidador1->SetTipoDocto(TFscValTipoDocto::docGTIN);
    // Dots, slashes and hyphens are left out of account when a code is validated.
    FscValidador1->SetIgnorarChar(QStringLiteral("./-"));

    RUDaDozo1 = Cria<TRUDaDozo>(this, "RUDaDozo1");

    FscSAT1 = Cria<TFscSAT>(this, "FscSAT1");
    // The device library: the SAT component's default file name, found in the program's folder.
    FscSAT1->SetNomeDLL(QString::fromLatin1(kFscSATBibliotecaPadrao));
    // Starting values only. taHomologacao is the test environment, so real documents need this
    // setting changed before the device is used for them. 65001 is the code page number of UTF-8.
    FscSAT1->Config()->SetinfCFe_versaoDadosEnt(0.05);
    FscSAT1->Config()->Setide_numeroCaixa(0);
    FscSAT1->Config()->Setide_tpAmb(taHomologacao);
    FscSAT1->Config()->Setemit_cRegTrib(RTSimplesNacional);
    FscSAT1->Config()->Setemit_cRegTribISSQN(RTISSMicroempresaMunicipal);
    FscSAT1->Config()->Setemit_indRatISSQN(irSim);
    FscSAT1->Config()->SetPaginaDeCodigo(65001);
    FscSAT1->ConfigArquivos()->SetPrefixoArqCFe(QStringLiteral("AD"));
    FscSAT1->ConfigArquivos()->SetPrefixoArqCFeCanc(QStringLiteral("ADC"));
    dfeRede::TRede* rede = FscSAT1->Rede();
    rede->tipoInter = dfeRede::infETHE;
    rede->seg = dfeRede::segNONE;
    rede->tipoLan = dfeRede::lanDHCP;
    rede->proxy = 0;
    // Both callbacks read their global at the moment they are called, so a code loaded after this
    // module was built is still the one used.
    FscSAT1->OnGetcodigoDeAtivacao = [this](QByteArray& c) { FscSAT1GetcodigoDeAtivacao(c); };
    FscSAT1->OnGetsignAC = [this](QByteArray& c) { FscSAT1GetsignAC(c); };

    FscPosPrinter1 = Cria<TFscPosPrinter>(this, "FscPosPrinter1");
    FscPosPrinter1->ConfigBarras() = TFscECFConfigBarras { false, 0, 0, 0 };
    FscPosPrinter1->ConfigQRCode().SetTipo(2);
    FscPosPrinter1->ConfigQRCode().SetLarguraModulo(4);
    FscPosPrinter1->ConfigQRCode().SetErrorLevel(0);
    FscPosPrinter1->SetLinhasEntreCupons(0);
    FscPosPrinter1->SetCortaPapel(false);
    // The printer log: posprinter.log in the program's folder.
    FscPosPrinter1->SetArqLOG(TFscPosPrinter::ArqLOGPadrao());

    auto* fortes = Cria<TFscSATExtratoFortes>(this, "FscSATExtratoFortes1");
    auto* escpos = Cria<TFscSATExtratoESCPOS>(this, "FscSATExtratoESCPOS1");
    escpos->SetPosPrinter(FscPosPrinter1);
    // Both layouts take the same masks and texts from FscSATExtratoLayout, so a receipt reads
    // alike on the report and on the receipt printer.
    for (TFscSATExtratoClass* extrato :
        { static_cast<TFscSATExtratoClass*>(fortes), static_cast<TFscSATExtratoClass*>(escpos) }) {
        extrato->Mask_qCom = FscSATExtratoLayout.MaskqCom;
        extrato->Mask_vUnCom = FscSATExtratoLayout.MaskvUnCom;
        extrato->SoftwareHouse = FscSATExtratoLayout.SoftwareHouse;
        extrato->MsgAppQRCode = FscSATExtratoLayout.MsgAppQRCode;
    }
    // Only the report leaves its QR code out; the receipt printer keeps its own default.
    fortes->ImprimeQRCode = FscSATExtratoLayout.ImprimeQRCode;
    FscSATExtratoFortes1 = fortes;
    FscSATExtratoESCPOS1 = escpos;
}

// Answers the full path of the key file. The default name serves both when the setting is absent
// and when it is blank. A relative name is taken from the program's folder, whatever the current
// directory; an absolute one is used as it stands.
QString TDmFsc::ArquivoChaveEAD()
{
    const QString padrao = QStringLiteral("chave_ead.pem");
    QString nome = TIniFile(ProgramFile(QStringLiteral("config.ini")))
                       .ReadString(QStringLiteral("EAD"), QStringLiteral("CHAVE"), padrao)
                       .trimmed();
    if (nome.isEmpty())
        nome = padrao;
    return QFileInfo(nome).isRelative() ? ProgramFile(nome) : nome;
}

void TDmFsc::FscEAD1GetChavePrivada(QByteArray& Chave)
{
    // Emptied first, so that after any of the exceptions below the caller does not go on with an
    // earlier key.
    Chave.clear();
    const QString arquivo = ArquivoChaveEAD();
    QFile f(arquivo);
    if (!f.exists())
        throw Exception(QStringLiteral("Arquivo da chave EAD não encontrado: %1").arg(arquivo));
    // A private key others can read is not a secret any more.
    if (f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))
        throw Exception(
            QStringLiteral("O arquivo da chave EAD deve ser legível somente pelo seu dono: %1").arg(arquivo));
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler o arquivo da chave EAD: %1").arg(arquivo));
    // At most 64 KiB are read, which bounds the memory used if the setting names the wrong file.
    QByteArray texto = f.read(64 * 1024);
    // Lines separated by CR LF, the text ending in a line break, and one more line break after it.
    texto.replace("\r\n", "\n");
    // CR LF was reduced to LF just before, so no break is doubled: replacing LF directly in a text
    // that already had CR LF would give CR CR LF.
    texto.replace('\n', "\r\n");
    if (!texto.endsWith("\r\n"))
        texto += "\r\n";
    // A file holding "K" and one line break becomes "K", CR LF, CR LF. The sum is a new array, so
    // wiping texto on the next line does not touch the key handed back.
    Chave = texto + "\r\n";
    texto.fill('\0');
}

// The global text is converted to the ANSI code page, since the component takes bytes; the
// signature below goes the same way.
void TDmFsc::FscSAT1GetcodigoDeAtivacao(QByteArray& Chave)
{
    Chave = ToAnsi(sCodAtivacao);
}

void TDmFsc::FscSAT1GetsignAC(QByteArray& Chave)
{
    Chave = ToAnsi(sSwHAssinatura);
}

void TDmFsc::FscECF1Depois()
{
    // The date without the time of day, the time without fractions of a second.
    gDataDocECF = DateOf(FscECF1->DataHora());
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(FscECF1->DataHora(), h, m, s, ms);
    // The time is rebuilt with zero milliseconds: 14:35:27.480 is kept as 14:35:27.
    gHoraDocECF = EncodeTime(h, m, s, 0);
}

void TDmFsc::FscECF1ErrorSemPapel()
{
    try {
        ApplicationMessageBox(QStringLiteral("ECF Sem papel. Verifique!"), QString(), MB_OK);
    } catch (...) {
        // The printer operation reports its own failure; the notice is best effort.
    }
}
