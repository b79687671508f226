// The fiscal component container: its layout settings, the secrets it hands to the components,
// the printer-clock after-events and the EAD signature made with a key from a file.
#include "app/uDemonstracao.h"
#include "app/uModulosDados.h"
#include "catalog/FscIBPTax.h"
#include "core/uDmFsc.h"
#include "core/uLibrary.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/FscNFeDANFCeFortes.h"
#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/FscSATExtratoESCPOS.h"
#include "platform/comp/FscBAL.h"
#include "platform/comp/FscEAD.h"
#include "platform/comp/FscECF.h"
#include "platform/comp/FscNCMs.h"
#include "platform/comp/FscSPEDPisCofins.h"
#include "platform/comp/FscValidador.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/GTestUi.h"
#include "printing/FscPosPrinter.h"
#include "tests/support/EadTeste.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DmFscTeste : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FPasta.isValid());
        SetProgramFolder(FPasta.path());
        FDm = CriaDmFsc();
        gDataDocECF = 0;
        gHoraDocECF = 0;
    }
    void TearDown() override
    {
        FDm.reset();
        UnfreezeClock();
        SetProgramFolder(QString());
    }

    // Runs openssl; false (with the reason in the test log) when it fails.
    static bool OpenSSL(const QStringList& args, QByteArray* saida = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << "openssl " << args.join(' ').toStdString() << ": "
                          << p.readAllStandardError().toStdString();
            return false;
        }
        if (saida)
            *saida = p.readAllStandardOutput();
        return true;
    }

    // A throw-away 1024-bit key in the traditional PEM form, its public half beside it.
    bool CriaChave(const QString& privada, const QString& publica, int bits = 1024)
    {
        if (!OpenSSL({ "genrsa", "-traditional", "-out", privada, QString::number(bits) }))
            return false;
        QFile::setPermissions(privada, QFile::ReadOwner | QFile::WriteOwner);
        return OpenSSL({ "rsa", "-in", privada, "-pubout", "-out", publica });
    }

    static void Grava(const QString& arquivo, const QByteArray& bytes)
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray Le(const QString& arquivo)
    {
        QFile f(arquivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir FPasta;
    std::unique_ptr<TDmFsc> FDm;
};

TEST_F(DmFscTeste, ComponentsCarryTheirLayoutSettings)
{
    TDmFsc& d = *FDm;
    // SAT device.
    TFscSAT* sat = d.FscSAT1;
    ASSERT_NE(sat, nullptr);
    EXPECT_EQ(sat->NomeDLL(), QStringLiteral("libsat.so"));
    EXPECT_DOUBLE_EQ(sat->Config()->infCFe_versaoDadosEnt(), 0.05);
    EXPECT_EQ(sat->Config()->ide_numeroCaixa(), 0);
    EXPECT_EQ(sat->Config()->ide_tpAmb(), taHomologacao);
    EXPECT_EQ(sat->Config()->emit_cRegTrib(), RTSimplesNacional);
    EXPECT_EQ(sat->Config()->emit_cRegTribISSQN(), RTISSMicroempresaMunicipal);
    EXPECT_EQ(sat->Config()->emit_indRatISSQN(), irSim);
    EXPECT_TRUE(sat->Config()->EhUTF8());
    EXPECT_EQ(sat->Config()->PaginaDeCodigo(), 65001);
    EXPECT_EQ(sat->ConfigArquivos()->PrefixoArqCFe(), QStringLiteral("AD"));
    EXPECT_EQ(sat->ConfigArquivos()->PrefixoArqCFeCanc(), QStringLiteral("ADC"));
    EXPECT_EQ(sat->Rede()->tipoInter, dfeRede::infETHE);
    EXPECT_EQ(sat->Rede()->seg, dfeRede::segNONE);
    EXPECT_EQ(sat->Rede()->tipoLan, dfeRede::lanDHCP);
    EXPECT_EQ(sat->Rede()->proxy, 0);
    // Receipt printer.
    TFscPosPrinter* pos = d.FscPosPrinter1;
    ASSERT_NE(pos, nullptr);
    EXPECT_FALSE(pos->ConfigBarras().MostrarCodigo);
    EXPECT_EQ(pos->ConfigBarras().LarguraLinha, 0);
    EXPECT_EQ(pos->ConfigBarras().Altura, 0);
    EXPECT_EQ(pos->ConfigBarras().Margem, 0);
    EXPECT_EQ(pos->ConfigQRCode().Tipo(), 2);
    EXPECT_EQ(pos->ConfigQRCode().LarguraModulo(), 4);
    EXPECT_EQ(pos->ConfigQRCode().ErrorLevel(), 0);
    EXPECT_EQ(pos->LinhasEntreCupons(), 0);
    EXPECT_FALSE(pos->CortaPapel());
    EXPECT_EQ(QFileInfo(pos->ArqLOG()).fileName(), QStringLiteral("posprinter.log"));
    EXPECT_EQ(QFileInfo(pos->ArqLOG()).absolutePath(), QFileInfo(FPasta.path()).absoluteFilePath());
    // Extract printers' layout.
    EXPECT_EQ(d.FscSATExtratoLayout.MaskqCom, QStringLiteral("0.0000"));
    EXPECT_EQ(d.FscSATExtratoLayout.MaskvUnCom, QStringLiteral("0.000"));
    EXPECT_FALSE(d.FscSATExtratoLayout.ImprimeQRCode);
    EXPECT_EQ(d.FscSATExtratoLayout.SoftwareHouse, QStringLiteral("Projeto Fsc"));
    EXPECT_EQ(d.FscSATExtratoLayout.MsgAppQRCode,
        QStringLiteral("Consulte o QR Code pelo aplicativo  \"De olho na nota\", disponível na AppStore (Apple) e "
                       "PlayStore (Android)"));
    // ... carried by both extract printers; the receipt printer's extract prints on FscPosPrinter1.
    for (TFscSATExtratoClass* e : { d.FscSATExtratoFortes1, d.FscSATExtratoESCPOS1 }) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Mask_qCom, QStringLiteral("0.0000"));
        EXPECT_EQ(e->Mask_vUnCom, QStringLiteral("0.000"));
        EXPECT_EQ(e->SoftwareHouse, QStringLiteral("Projeto Fsc"));
        EXPECT_EQ(e->MsgAppQRCode, d.FscSATExtratoLayout.MsgAppQRCode);
    }
    EXPECT_FALSE(d.FscSATExtratoFortes1->ImprimeQRCode);
    EXPECT_EQ(qobject_cast<TFscSATExtratoESCPOS*>(d.FscSATExtratoESCPOS1)->PosPrinter(), pos);
    // NF-e component and its DANFE.
    ASSERT_NE(d.FscNFe1, nullptr);
    TConfiguracoesNFe* nfe = d.FscNFe1->Configuracoes();
    EXPECT_EQ(nfe->Geral()->SSLLib(), libCapicomSoap);
    EXPECT_EQ(nfe->Geral()->FormaEmissao(), teContingencia);
    EXPECT_EQ(nfe->Geral()->FormatoAlerta(), QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."));
    EXPECT_TRUE(nfe->Geral()->ValidarDigest); // a protocol about another version of the note is refused
    EXPECT_FALSE(nfe->Geral()->IncluirQRCodeXMLNFCe);
    EXPECT_EQ(nfe->Geral()->VersaoDF, ve400);
    EXPECT_EQ(nfe->WebServices()->UF(), QStringLiteral("SP"));
    EXPECT_EQ(nfe->WebServices()->AguardarConsultaRet, 15000u);
    EXPECT_TRUE(nfe->WebServices()->AjustaAguardaConsultaRet);
    EXPECT_EQ(nfe->WebServices()->QuebradeLinha, QStringLiteral("|"));
    EXPECT_EQ(d.FscNFe1->MAIL(), d.RUDaDozo1);
    EXPECT_EQ(d.FscNFe1->DANFE(), d.FscNFeDANFCeFortes1);
    EXPECT_EQ(d.FscNFe1Layout.MAIL, QStringLiteral("RUDaDozo1"));
    EXPECT_EQ(d.FscNFe1Layout.DANFE, QStringLiteral("FscNFeDANFCeFortes1"));
    EXPECT_EQ(d.FscNFe1Layout.FormatoAlerta, QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."));
    EXPECT_TRUE(d.FscNFe1Layout.ValidarDigest);
    EXPECT_FALSE(d.FscNFe1Layout.IncluirQRCodeXMLNFCe);
    EXPECT_EQ(d.FscNFe1Layout.UF, QStringLiteral("SP"));
    EXPECT_EQ(d.FscNFe1Layout.AguardarConsultaRet, 15000);
    EXPECT_TRUE(d.FscNFe1Layout.AjustaAguardaConsultaRet);
    EXPECT_EQ(d.FscNFe1Layout.QuebradeLinha, QStringLiteral("|"));
    const TFscDANFCeLayout& danfe = d.FscNFeDANFCeFortes1Layout;
    EXPECT_EQ(danfe.NFe, QStringLiteral("FscNFe1"));
    EXPECT_TRUE(danfe.MostrarPreview && danfe.MostrarStatus && danfe.ImprimirTotalLiquido && danfe.ViaConsumidor
        && danfe.ImprimirItens);
    EXPECT_FALSE(danfe.Paisagem);
    EXPECT_EQ(danfe.NumCopias, 1);
    EXPECT_DOUBLE_EQ(danfe.MargemInferior, 0.8);
    EXPECT_DOUBLE_EQ(danfe.MargemSuperior, 0.8);
    EXPECT_DOUBLE_EQ(danfe.MargemEsquerda, 0.6);
    EXPECT_DOUBLE_EQ(danfe.MargemDireita, 0.51);
    EXPECT_EQ(danfe.MascaraqCom, QStringLiteral("###,###,###,##0.00"));
    EXPECT_EQ(danfe.MascaravUnCom, QStringLiteral("###,###,###,##0.00"));
    // ... carried by the DANFE itself, linked both ways to the NF-e component.
    ASSERT_NE(d.FscNFeDANFCeFortes1, nullptr);
    TFscNFeDANFCeFortes& layout = *d.FscNFeDANFCeFortes1;
    EXPECT_EQ(layout.FscNFe(), d.FscNFe1);
    EXPECT_TRUE(layout.MostrarPreview);
    EXPECT_TRUE(layout.MostrarStatus);
    EXPECT_EQ(layout.TipoDANFE, tiRetrato);
    EXPECT_EQ(layout.NumCopias, 1);
    EXPECT_TRUE(layout.ImprimirTotalLiquido);
    EXPECT_DOUBLE_EQ(layout.MargemInferior, 0.8);
    EXPECT_DOUBLE_EQ(layout.MargemSuperior, 0.8);
    EXPECT_DOUBLE_EQ(layout.MargemEsquerda, 0.6);
    EXPECT_DOUBLE_EQ(layout.MargemDireita, 0.51);
    EXPECT_EQ(layout.CasasDecimais()->qCom(), 2);
    EXPECT_EQ(layout.CasasDecimais()->vUnCom(), 2);
    EXPECT_EQ(layout.CasasDecimais()->Mask_qCom, QStringLiteral("###,###,###,##0.00"));
    EXPECT_EQ(layout.CasasDecimais()->Mask_vUnCom, QStringLiteral("###,###,###,##0.00"));
    EXPECT_TRUE(layout.ViaConsumidor);
    EXPECT_TRUE(layout.ImprimeItens);
    // Mail, tables, Bloco X, amounts in words.
    EXPECT_EQ(d.RUDaDozo1Layout.Port, QStringLiteral("25"));
    EXPECT_FALSE(d.RUDaDozo1Layout.SetSSL);
    EXPECT_FALSE(d.RUDaDozo1Layout.SetTLS);
    EXPECT_EQ(d.RUDaDozo1Layout.Tentativas, 3);
    EXPECT_EQ(d.RUDaDozo1Layout.DefaultCharset, QStringLiteral("UTF-8"));
    EXPECT_EQ(d.RUDaDozo1Layout.IDECharset, QStringLiteral("CP1252"));
    EXPECT_EQ(d.FscCNIEE1.ProxyPort, QStringLiteral("8080"));
    EXPECT_EQ(d.FscIBPTax1Layout.ProxyPort, QStringLiteral("8080"));
    EXPECT_EQ(d.FscNCMs1Layout.ProxyPort, QStringLiteral("8080"));
    EXPECT_EQ(d.FscBlocoX1.UF, QStringLiteral("SP"));
    EXPECT_EQ(d.FscBlocoX1.QuebradeLinha, QStringLiteral("|"));
    EXPECT_EQ(d.FscExtenso1.StrMoeda, QStringLiteral("Real"));
    EXPECT_EQ(d.FscExtenso1.StrMoedas, QStringLiteral("Reais"));
    EXPECT_EQ(d.FscExtenso1.StrCentavo, QStringLiteral("Centavo"));
    EXPECT_EQ(d.FscExtenso1.StrCentavos, QStringLiteral("Centavos"));
    // Validator: GTIN, ignoring the separators.
    EXPECT_EQ(d.FscValidador1->TipoDocto(), TFscValTipoDocto::docGTIN);
    EXPECT_EQ(d.FscValidador1->IgnorarChar(), QStringLiteral("./-"));
    // The NCM lookup asks the published list, through the layout's proxy settings.
    ASSERT_NE(d.FscNCMs1, nullptr);
    EXPECT_EQ(d.FscNCMs1->UrlConsulta, d.FscNCMs1Layout.URL);
    EXPECT_TRUE(d.FscNCMs1->UrlConsulta.startsWith(QStringLiteral("https://")));
    EXPECT_EQ(d.FscNCMs1->ProxyPort, QStringLiteral("8080"));
    EXPECT_EQ(d.FscIBPTax1->ProxyPort, QStringLiteral("8080"));
    // The EFD-Contribuições builder finds its writer here.
    EXPECT_NE(qobject_cast<TFscSPEDPisCofins*>(d.FscSPEDPisCofins1), nullptr);
    // Every held component is owned by the container under its own name.
    for (const char* nome :
        { "FscSATExtratoFortes1", "FscSATExtratoESCPOS1", "FscECF1", "FscBAL1", "FscEAD1", "FscSPEDFiscal1",
            "FscSPEDPisCofins1", "FscSintegra1", "FscValidador1", "FscIBPTax1", "RUDaDozo1", "FscSAT1",
            "FscPosPrinter1", "FscCTe1", "FscBoleto1", "FscNFeDANFEFR1", "FscNFeDANFCeFortes1", "FscNCMs1" })
        EXPECT_NE(d.findChild<QObject*>(QLatin1String(nome), Qt::FindDirectChildrenOnly), nullptr) << nome;
}

TEST_F(DmFscTeste, SatEventsAnswerTheSecretsAsEightBitText)
{
    FDm->sCodAtivacao = QStringLiteral("cód12345");
    FDm->sSwHAssinatura = QStringLiteral("SGR-SWH");
    EXPECT_EQ(FDm->FscSAT1->codigoDeAtivacao(),
        QByteArray("c\xf3"
                   "d12345"));
    EXPECT_EQ(FDm->FscSAT1->signAC(), QByteArray("SGR-SWH"));
    // An empty code goes to the device as it is; the device refuses it.
    FDm->sCodAtivacao.clear();
    EXPECT_EQ(FDm->FscSAT1->codigoDeAtivacao(), QByteArray());
}

TEST_F(DmFscTeste, PrinterAfterEventsRecordThePrinterClockWithoutFractions)
{
    // 23:59:59.7 on 10 December 2026.
    const TDateTime relogio = EncodeDate(2026, 12, 10) + EncodeTime(23, 59, 59, 700);
    FDm->FscECF1->SetDataHora(relogio);
    for (TFscECFDepois evento : { TFscECFDepois::AbreCupom, TFscECFDepois::FechaCupom, TFscECFDepois::FechaNaoFiscal,
             TFscECFDepois::FechaRelatorio, TFscECFDepois::AbreRelatorioGerencial, TFscECFDepois::LeituraX,
             TFscECFDepois::ReducaoZ, TFscECFDepois::Sangria, TFscECFDepois::Suprimento }) {
        gDataDocECF = 0;
        gHoraDocECF = 0;
        FDm->FscECF1->Dispara(evento);
        EXPECT_EQ(gDataDocECF, EncodeDate(2026, 12, 10)) << int(evento);
        EXPECT_DOUBLE_EQ(gHoraDocECF, EncodeTime(23, 59, 59, 0)) << int(evento);
    }
}

TEST_F(DmFscTeste, TheVirtualPrinterSignsWithTheContainersSignerAndItsDocumentsLeaveTheirTime)
{
    TFscECF* ecf = FDm->FscECF1;
    EXPECT_EQ(ecf->EAD(), FDm->FscEAD1);
    // Its memory lives below the program's folder.
    EXPECT_EQ(QDir(ecf->Pasta()).canonicalPath(), QDir(FPasta.filePath(QStringLiteral("ECFVirtual"))).canonicalPath());
    FreezeClock(EncodeDate(2026, 12, 10) + EncodeTime(8, 59, 59, 700));
    ecf->SetModelo(2);
    ecf->Ativar();
    ecf->LeituraX();
    EXPECT_EQ(gDataDocECF, EncodeDate(2026, 12, 10));
    EXPECT_DOUBLE_EQ(gHoraDocECF, EncodeTime(8, 59, 59, 0));
    FreezeClock(EncodeDate(2026, 12, 10) + EncodeTime(9, 30, 0, 0));
    ecf->Suprimento(10, QString());
    EXPECT_DOUBLE_EQ(gHoraDocECF, EncodeTime(9, 30, 0, 0));
    ecf->Desativar();
}

TEST_F(DmFscTeste, OutOfPaperIsToldThroughTheDialogService)
{
    TScriptedDialogs dialogos;
    dialogos.Expect(mtCustom, QStringLiteral("ECF Sem papel. Verifique!"));
    FDm->FscECF1->DisparaSemPapel();
    EXPECT_EQ(dialogos.Pending(), 0);
}

TEST_F(DmFscTeste, EadLineRecoversTheDigestWithThePublicKey)
{
    const QString privada = FPasta.filePath("chave_ead.pem");
    const QString publica = FPasta.filePath("publica.pem");
    ASSERT_TRUE(CriaChave(privada, publica));
    // The last line has no line break: one is added before the EAD line.
    const QByteArray original = "N1|12345678000190|INSCRICAO\r\nN2|LAUDO|TIVENCO|1.0\r\nN9|12345678000190|1";
    const QByteArray assinado = original + "\r\n";
    const QString arquivo = FPasta.filePath("ArqMD5.txt");
    Grava(arquivo, original);

    const QString linha = FDm->FscEAD1->AssinarArquivoComEAD(arquivo);

    const QByteArray conteudo = Le(arquivo);
    ASSERT_TRUE(conteudo.startsWith(assinado));
    const QByteArray resto = conteudo.mid(assinado.size());
    ASSERT_EQ(resto.size(), 3 + 256 + 2);
    EXPECT_TRUE(resto.startsWith("EAD"));
    EXPECT_TRUE(resto.endsWith("\r\n"));
    EXPECT_EQ(QString::fromLatin1(resto.chopped(2)), linha);
    const QString erro = ConfereEAD(conteudo, privada);
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
}

TEST_F(DmFscTeste, EadKeyMustBeAPrivateFileOfTheRightSize)
{
    const QString arquivo = FPasta.filePath("dados.txt");
    const QByteArray original = "linha 1\r\n";
    Grava(arquivo, original);

    // No key file.
    EXPECT_THROW(FDm->FscEAD1->AssinarArquivoComEAD(arquivo), Exception);
    EXPECT_EQ(Le(arquivo), original);

    // A key others may read.
    const QString privada = FPasta.filePath("chave_ead.pem");
    ASSERT_TRUE(CriaChave(privada, FPasta.filePath("publica.pem")));
    QFile::setPermissions(privada, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_THROW(FDm->FscEAD1->AssinarArquivoComEAD(arquivo), Exception);
    EXPECT_EQ(Le(arquivo), original);

    // A 2048-bit key, named in config.ini.
    const QString grande = FPasta.filePath("outra.pem");
    ASSERT_TRUE(CriaChave(grande, FPasta.filePath("publica2.pem"), 2048));
    TIniFile(FPasta.filePath("config.ini")).WriteString(QStringLiteral("EAD"), QStringLiteral("CHAVE"), grande);
    EXPECT_EQ(TDmFsc::ArquivoChaveEAD(), grande);
    EXPECT_THROW(FDm->FscEAD1->AssinarArquivoComEAD(arquivo), Exception);
    EXPECT_EQ(Le(arquivo), original);
}

TEST_F(DmFscTeste, PrivateKeyIsHandedOverInLinesEndedByCarriageReturnAndLineFeed)
{
    const QString privada = FPasta.filePath("chave_ead.pem");
    Grava(privada, "-----BEGIN RSA PRIVATE KEY-----\nABCD\n-----END RSA PRIVATE KEY-----\n");
    QFile::setPermissions(privada, QFile::ReadOwner | QFile::WriteOwner);
    QByteArray chave;
    FDm->FscEAD1GetChavePrivada(chave);
    EXPECT_EQ(chave, QByteArray("-----BEGIN RSA PRIVATE KEY-----\r\nABCD\r\n-----END RSA PRIVATE KEY-----\r\n\r\n"));
}

// ---- Stand-ins of the devices

TEST(FscDispositivos, FiscalPrinterWithoutModelRefusesToStart)
{
    TFscECF ecf;
    try {
        ecf.Ativar();
        ADD_FAILURE() << "Ativar should refuse model 0";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Modelo de ECF"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(ecf.Ativo());
    EXPECT_TRUE(ecf.NumSerie().isEmpty());
    EXPECT_THROW(ecf.NumCupom(), EFscECF); // an inactive printer answers nothing
    EXPECT_EQ(ecf.Estado(), TFscECFEstado::estNaoInicializada);
    // An event nobody handles is no error.
    EXPECT_NO_THROW(ecf.Dispara(TFscECFDepois::ReducaoZ));
}

TEST(FscDispositivos, ScaleReadsTheGivenWeightAndKeepsItsPortWhileActive)
{
    TFscBAL bal;
    bal.SetPorta(QStringLiteral("/dev/ttyUSB0"));
    EXPECT_THROW(bal.Ativar(), Exception); // no model
    EXPECT_THROW(bal.LePeso(100), Exception); // not active
    bal.SetModelo(1);
    bal.Ativar();
    bal.SetPesoSimulado(1.255);
    EXPECT_DOUBLE_EQ(bal.LePeso(100), 1.255);
    EXPECT_DOUBLE_EQ(bal.UltimoPesoLido(), 1.255);
    try {
        bal.SetPorta(QStringLiteral("/dev/ttyS1"));
        ADD_FAILURE() << "port changed while active";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Não é possível mudar a Porta com o Dispositivo Ativo"));
    }
    EXPECT_EQ(bal.Porta(), QStringLiteral("/dev/ttyUSB0"));
    bal.Desativar();
    bal.SetPorta(QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(bal.Porta(), QStringLiteral("/dev/ttyS1"));
}

TEST(FscDispositivos, GtinValidator)
{
    struct Caso {
        const char* Documento;
        bool Valido;
    };
    // Check digits worked by hand: 7891000315507 (EAN-13), 96385074 (EAN-8), 036000291452 (UPC-A),
    // 17891000315504 (GTIN-14).
    const Caso casos[] = {
        { "7891000315507", true },
        { "789.100.031-5507", true },
        { "96385074", true },
        { "036000291452", true },
        { "17891000315504", true },
        { "7891000315508", false }, // wrong check digit
        { "789100031550", false }, // UPC-A length, wrong digit
        { "78910003155", false }, // 11 digits
        { "", false },
        { "78910A0315507", false },
    };
    TFscValidador v;
    v.SetIgnorarChar(QStringLiteral("./-"));
    for (const Caso& c : casos) {
        v.SetDocumento(QLatin1String(c.Documento));
        EXPECT_EQ(v.Validar(), c.Valido) << c.Documento;
        EXPECT_EQ(v.MsgErro().isEmpty(), c.Valido) << c.Documento;
    }
}

} // namespace

namespace {

TEST(SATSimulado, StateFolderIsSetBelowTheProgramFolderOnlyForTheSimulatorAndOnlyWhenUnset)
{
    QTemporaryDir pasta;
    SetProgramFolder(pasta.path());
    const QByteArray anterior = qgetenv("TIVENCO_SATSIM_DIR");
    qunsetenv("TIVENCO_SATSIM_DIR");
    PreparaSATSimulado(QStringLiteral("libsat.so"));
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("TIVENCO_SATSIM_DIR"));
    PreparaSATSimulado(QStringLiteral("../lib/libsatsim.so"));
    EXPECT_EQ(qEnvironmentVariable("TIVENCO_SATSIM_DIR"), pasta.filePath(QStringLiteral("satsim")));
    qputenv("TIVENCO_SATSIM_DIR", "/outra/pasta");
    PreparaSATSimulado(QStringLiteral("../lib/libsatsim.so"));
    EXPECT_EQ(qEnvironmentVariable("TIVENCO_SATSIM_DIR"), QStringLiteral("/outra/pasta"));
    if (anterior.isEmpty())
        qunsetenv("TIVENCO_SATSIM_DIR");
    else
        qputenv("TIVENCO_SATSIM_DIR", anterior);
    SetProgramFolder(QString());
}

} // namespace
