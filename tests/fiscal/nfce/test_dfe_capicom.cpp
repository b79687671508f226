// The configured back-end on this platform: a folder of PKCS#12 files named by serial number.
#include "fiscal/nfce/FscDFeCapicom.h"
#include "fscnfe_support.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DFeTeste.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dfeteste;

namespace {

using fscnfeteste::Mensagem;

// Loads certificates from a folder of PFX files and signs with them, once for each of the two
// back-ends listed at the end. SetUp fills a temporary folder and points ssl at it, but picks no
// certificate; each test then chooses one by serial number or by file, and asking for its data or
// a signature loads it. The last test stands outside the fixture and checks which folder is used
// when none is configured.
class RepositorioTeste : public ::testing::TestWithParam<TSSLLib> {
protected:
    void SetUp() override
    {
        // The folder must exist before the copies, since QFile::copy does not create it.
        QDir().mkpath(repositorio());
        QFile::copy(TTestPki::Instancia().ECNPJ.ArquivoPfx,
            repositorio() + TTestPki::Instancia().ECNPJ.Serie + QStringLiteral(".pfx"));
        // A file under the wrong serial is not that certificate.
        QFile::copy(TTestPki::Instancia().OutraEmpresa.ArquivoPfx, repositorio() + QStringLiteral("ABCD.pfx"));
        ssl.SetSSLLib(GetParam());
        ssl.SetPastaCertificados(repositorio());
        // The password for the files in the folder; a file named directly gets its own through
        // SetSenha.
        ssl.SetSenhaRepositorio(TTestPki::Instancia().Senha);
    }
    // Ends in a slash, so that file names can be appended as they are.
    QString repositorio() const { return pasta.path() + QStringLiteral("/certificados/"); }
    // Declared before ssl, so it is destroyed after it: the files are still there for as long as
    // ssl exists.
    QTemporaryDir pasta;
    TDFeSSL ssl;
};

// The steps build on each other with the same ssl: first nothing is chosen, then only PFX data,
// then a serial number on top of that data.
TEST_P(RepositorioTeste, MensagensDeCarga)
{
    EXPECT_EQ(Mensagem([&] { ssl.CarregarCertificado(); }),
        QStringLiteral("Número de Série do Certificado Digital não especificado !"));
    ssl.SetDadosPFX(TTestPki::Instancia().ECNPJ.Pfx);
    EXPECT_EQ(Mensagem([&] { ssl.CarregarCertificado(); }),
        QStringLiteral(
            "TDFeCapicom não suporta carga de Certificado por DadosPFX.\r\nUtilize \"NumeroSerie\" ou \"ArquivoPFX\""));
    // FFFF has no file at all. ABCD has one, but the certificate inside carries another serial, so
    // the file name alone is not enough.
    for (const char* serie : { "FFFF", "ABCD" }) {
        SCOPED_TRACE(serie);
        ssl.SetNumeroSerie(QString::fromLatin1(serie));
        EXPECT_EQ(Mensagem([&] { ssl.CarregarCertificado(); }), QStringLiteral("Certificado Digital não encontrado!"));
        EXPECT_FALSE(ssl.CertificadoLido());
    }
}

TEST_P(RepositorioTeste, NotaAssinadaPeloNumeroDeSerieVerificaNoXmlSec1)
{
    // Given in lower case to show that the search ignores case; the serial reported below is in
    // capitals.
    ssl.SetNumeroSerie(TTestPki::Instancia().ECNPJ.Serie.toLower());
    EXPECT_EQ(ssl.CertCNPJ(), QStringLiteral("12345678000195"));
    EXPECT_EQ(ssl.CertRazaoSocial(), QStringLiteral("EMPRESA TESTE"));
    EXPECT_EQ(ssl.CertNumeroSerie(), QStringLiteral("1A2B3C4D5E6F"));
    const QByteArray assinado = ssl.Assinar(Nota(), QStringLiteral("NFe"), QStringLiteral("infNFe"));
    QByteArray saida;
    // A second opinion from outside the program. The id-attr option tells xmlsec1 that Id on
    // infNFe is an identifier, without which it cannot find the signed element.
    EXPECT_EQ(Executar(QStringLiteral("xmlsec1"),
                  { QStringLiteral("--verify"), QStringLiteral("--id-attr:Id"), QStringLiteral("infNFe"),
                      QStringLiteral("--trusted-pem"), TTestPki::Instancia().CA.ArquivoCertPEM,
                      GravarTemp(QStringLiteral("capicom.xml"), assinado) },
                  &saida),
        0)
        << saida.constData();
    QString msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, QStringLiteral("infNFe"))) << msg.toStdString();
    EXPECT_TRUE(ssl.Validar(assinado, SchemaNFe(), msg)) << msg.toStdString();
}

TEST_P(RepositorioTeste, ArquivoPFXTambemServe)
{
    ssl.SetArquivoPFX(TTestPki::Instancia().SoExtensao.ArquivoPfx);
    ssl.SetSenha(TTestPki::Instancia().Senha);
    // Not the 12345678000195 of the certificate in the folder, which proves that the named file
    // was used.
    EXPECT_EQ(ssl.CertCNPJ(), QStringLiteral("11222333000181"));
    const QByteArray assinado = ssl.Assinar(Nota(), QStringLiteral("NFe"), QStringLiteral("infNFe"));
    QString msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, QStringLiteral("infNFe"))) << msg.toStdString();
}

TEST_P(RepositorioTeste, DigestsDoRepositorio)
{
    // The message ends with the name of the back-end's class, so it is asked for and not written
    // out.
    const QString classe = ssl.SSLClass()->ClassName();
    EXPECT_EQ(Mensagem([&] { ssl.CalcHash(QByteArray("abc"), dgstRMD160); }),
        QStringLiteral("Digest dgstRMD160 não suportado em ") + classe);
    // The store's SHA maps to SHA-1.
    EXPECT_EQ(ssl.CalcHash(QByteArray("abc"), dgstSHA), QByteArray("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    EXPECT_EQ(ssl.CalcHash(QByteArray("abc"), dgstSHA256),
        QByteArray("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
}

TEST(Repositorio, PastaPadraoNoProgramaEDefinidaPelaConfiguracao)
{
    QTemporaryDir programa;
    // Changes a setting of the whole process, hence the reset on the last line. The checks between
    // are EXPECT, which carry on after a failure, so the reset is reached.
    SetProgramFolder(programa.path());
    TDFeSSL ssl;
    ssl.SetSSLLib(libCapicomSoap);
    // The cast holds only because libCapicomSoap was selected just before.
    auto* capicom = static_cast<TDFeCapicom*>(ssl.SSLClass());
    EXPECT_EQ(capicom->PastaRepositorio(), programa.path() + QStringLiteral("/certificados"));
    ssl.SetPastaCertificados(QStringLiteral("/outro/lugar/"));
    // The same object sees the new setting, and keeps the path exactly as given, final slash
    // included.
    EXPECT_EQ(capicom->PastaRepositorio(), QStringLiteral("/outro/lugar/"));
    SetProgramFolder(QString());
}

// Runs the TEST_P cases once per back-end; the plain TEST above is not repeated.
INSTANTIATE_TEST_SUITE_P(BackEnds, RepositorioTeste, ::testing::Values(libCapicom, libCapicomSoap));

} // namespace
