// The authorised document: the signed note and the authority's protocol under nfeProc.
#include "fiscal/nfce/FscDFeSSL.h"
#include "fiscal/nfce/dfeProcNFe.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/DateTime.h"
#include "tests/support/DFeTeste.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using dfeNFe::TProcNFe;
using namespace dfeteste;

namespace {

// Stands for a signed note: only the text around the NFe element matters here.
const QString kNota
    = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                     "<infNFe Id=\"NFe35261212345678000195650010000001231123456784\" versao=\"4.00\"/>"
                     "<Signature>S</Signature></NFe>");
// GerarXML copies this text into the result as it stands, so a protocol with nothing but nProt is
// enough for the tests that compare the wrapping.
const QString kProt
    = QStringLiteral("<protNFe versao=\"4.00\"><infProt><nProt>135260000000001</nProt></infProt></protNFe>");

// Fixes the time zone mode, because the offset written in dhRecbto has to follow the authority's
// state and not the zone of the machine running the tests. gtest builds a new fixture, and so a
// fresh p, for each test.
class ProcNFeTeste : public ::testing::Test {
protected:
    void SetUp() override { TimeZoneConf().SetModoDeteccao(tzDFE); }
    // The mode is set through a free function and outlives the fixture, so it is put back for
    // later tests in the same process.
    void TearDown() override { TimeZoneConf().SetModoDeteccao(tzSistema); }
    TProcNFe p;
};

TEST_F(ProcNFeTeste, NotaEProtocoloProntosSobONfeProc)
{
    p.Versao = QStringLiteral("4.00");
    p.XML_NFe = kNota;
    p.XML_prot = kProt;
    ASSERT_TRUE(p.GerarXML());
    // Compared byte by byte: the note's own XML declaration is dropped and a single one stands
    // before nfeProc, while NFe keeps its xmlns although the parent declares the same namespace.
    // The note is signed, so its text has to pass through unchanged.
    EXPECT_EQ(p.Gerador.ArquivoFormatoXML,
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                   "xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                   "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe "
                   "Id=\"NFe35261212345678000195650010000001231123456784\" "
                   "versao=\"4.00\"/><Signature>S</Signature></NFe>"
                   "<protNFe versao=\"4.00\"><infProt><nProt>135260000000001</nProt></infProt></protNFe></nfeProc>"));

    // An authorised document wrapped again keeps only its note.
    const QString antigo = QString::fromUtf8(p.Gerador.ArquivoFormatoXML);
    // The input is now a whole nfeProc with protocol 135260000000001 inside. Just the span from
    // <NFe to </NFe> may be taken, so the old protocol drops out and nProt 2 takes its place. As p
    // is used again, the second call must also replace the first output, not add to it.
    p.XML_NFe = antigo;
    p.XML_prot = QStringLiteral("<protNFe versao=\"4.00\"><infProt><nProt>2</nProt></infProt></protNFe>");
    ASSERT_TRUE(p.GerarXML());
    EXPECT_EQ(p.Gerador.ArquivoFormatoXML,
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                   "xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                   "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe "
                   "Id=\"NFe35261212345678000195650010000001231123456784\" "
                   "versao=\"4.00\"/><Signature>S</Signature></NFe>"
                   "<protNFe versao=\"4.00\"><infProt><nProt>2</nProt></infProt></protNFe></nfeProc>"));
}

// Without a whole note there is no nfeProc: an alert and nothing written, never an empty <NFe>.
TEST_F(ProcNFeTeste, SemANotaNaoHaNfeProc)
{
    p.Versao = QStringLiteral("4.00");
    p.XML_prot = kProt;
    // Three ways to lack a whole note: an NFe written with a prefix, an nfeProc with no note in
    // it, and an NFe that is opened but not closed.
    for (const char* nota : { "<n:NFe xmlns:n=\"http://www.portalfiscal.inf.br/nfe\"/>", "<nfeProc/>",
             "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\"/>" }) {
        SCOPED_TRACE(nota);
        p.XML_NFe = QString::fromUtf8(nota);
        EXPECT_FALSE(p.GerarXML());
        EXPECT_TRUE(p.Gerador.ArquivoFormatoXML.isEmpty()) << p.Gerador.ArquivoFormatoXML.toStdString();
        // The three passes share p, so a count of 1 also shows that GerarXML clears the alerts of
        // the call before; otherwise the second pass would find 2.
        EXPECT_EQ(p.Gerador.ListaDeAlertas.size(), 1);
    }
}

TEST_F(ProcNFeTeste, ProtocoloMontadoDosCampos)
{
    QTemporaryDir pasta;
    const QString arqNota = pasta.path() + QStringLiteral("/nota.xml");
    {
        // The inner block ends the life of f, which flushes and closes the file before GerarXML
        // opens it by its path.
        QFile f(arqNota);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kNota.toUtf8());
    }
    // Each row pairs input fields with the Id and date they must give. Layout 2.00 writes the date
    // without an offset, 3.10 and 4.00 with one: SP gives -03:00 and AM gives -04:00. When nProt
    // already starts with ID, the Id attribute does not get a second prefix, but the nProt element
    // keeps the text as given.
    const struct {
        const char* versao;
        const char* nProt;
        const char* verAplic;
        const char* id;
        const char* dhRecbto;
    } casos[] = {
        { "2.00", "135260000000001", "SP_NFCE_PL_009", "ID135260000000001", "2026-12-12T10:20:30" },
        { "3.10", "ID135260000000001", "SP_NFCE_PL_009", "ID135260000000001", "2026-12-12T10:20:30-03:00" },
        { "4.00", "135260000000001", "AM_NFCE", "ID135260000000001", "2026-12-12T10:20:30-04:00" },
        // A virtual authority: the state comes from the key (35, SP), not from the letters.
        { "4.00", "135260000000001", "SVRS202612", "ID135260000000001", "2026-12-12T10:20:30-03:00" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.versao);
        // A new object for each row, since GerarXML fills chNFe and a value left from one row
        // would hide a failure in the next.
        TProcNFe q;
        q.PathNFe = arqNota;
        q.Versao = QString::fromLatin1(c.versao);
        q.nProt = QString::fromLatin1(c.nProt);
        q.verAplic = QString::fromLatin1(c.verAplic);
        q.tpAmb = taHomologacao;
        q.dhRecbto = EncodeDate(2026, 12, 12) + EncodeTime(10, 20, 30, 0);
        q.digVal = QStringLiteral("ZGln");
        q.cStat = 100;
        q.xMotivo = QStringLiteral("Autorizado o uso da NF-e <&>");
        ASSERT_TRUE(q.GerarXML()) << q.Gerador.ListaDeAlertas.join(u'|').toStdString();
        // The test does not set chNFe: it is read from the note's infNFe Id, NFe3526..., without
        // the three letters in front, which leaves the 44 digits of the key.
        EXPECT_EQ(q.chNFe, u"35261212345678000195650010000001231123456784");
        // Covers the tail from protNFe to the end of the document. The order of the elements
        // counts, and the <&> in xMotivo has to come out escaped.
        const QByteArray esperado = QByteArray("<protNFe versao=\"") + c.versao + "\"><infProt Id=\"" + c.id
            + "\"><tpAmb>2</tpAmb><verAplic>" + c.verAplic
            + "</verAplic><chNFe>35261212345678000195650010000001231123456784</chNFe><dhRecbto>" + c.dhRecbto
            + "</dhRecbto><nProt>" + c.nProt
            + "</nProt><digVal>ZGln</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e &lt;&amp;&gt;</xMotivo>"
              "</infProt></protNFe></nfeProc>";
        EXPECT_TRUE(q.Gerador.ArquivoFormatoXML.endsWith(esperado)) << q.Gerador.ArquivoFormatoXML.toStdString();
    }
}

TEST_F(ProcNFeTeste, ArquivosAusentesSaoAlertasSemDocumento)
{
    // No protocol source is set either, so one call has to report both XR04 and XR06 rather than
    // stop at the first problem.
    p.PathNFe = QStringLiteral("/nao/existe.xml");
    EXPECT_FALSE(p.GerarXML());
    EXPECT_TRUE(p.Gerador.ArquivoFormatoXML.isEmpty());
    const QString alertas = p.Gerador.ListaDeAlertas.join(u'|');
    EXPECT_TRUE(alertas.contains(QStringLiteral("XR04"))) << alertas.toStdString();
    EXPECT_TRUE(alertas.contains(QStringLiteral("Arquivo não encontrado")));
    EXPECT_TRUE(alertas.contains(QStringLiteral("XR06")));
}

TEST_F(ProcNFeTeste, ProtocoloDoArquivoDeRetornoDoLote)
{
    QTemporaryDir pasta;
    // Writes a file in the temporary folder and returns its full path; f closes on return. EXPECT
    // is used because a gtest ASSERT returns void, which does not compile in a lambda that returns
    // a value.
    auto gravar = [&](const char* nome, const QByteArray& dados) {
        QFile f(pasta.path() + u'/' + QLatin1String(nome));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dados);
        return f.fileName();
    };
    p.PathNFe = gravar("nota.xml", kNota.toUtf8());
    const QByteArray prot2
        = "<protNFe versao=\"4.00\"><infProt><chNFe>35261212345678000195650010000001231123456784</chNFe>"
          "<nProt>135260000000009</nProt></infProt></protNFe>";
    // The first protocol belongs to another key and has nProt 1. The right one is second, so
    // taking the first without comparing chNFe with the note's key would fail below.
    p.PathRetConsReciNFe = gravar("ret.xml",
        "<retConsReciNFe><protNFe versao=\"4.00\"><infProt><chNFe>35000000000000000000000000000000000000000000</chNFe>"
        "<nProt>1</nProt></infProt></protNFe>"
            + prot2 + "</retConsReciNFe>");
    p.Versao = QStringLiteral("4.00");
    ASSERT_TRUE(p.GerarXML()) << p.Gerador.ListaDeAlertas.join(u'|').toStdString();
    EXPECT_EQ(p.nProt, u"135260000000009");
    EXPECT_TRUE(p.Gerador.ArquivoFormatoXML.endsWith("</NFe>" + prot2 + "</nfeProc>"));
}

TEST_F(ProcNFeTeste, NomeDoArquivo)
{
    p.chNFe = QStringLiteral("35261212345678000195650010000001231123456784");
    p.nProt = QStringLiteral("135260000000001");
    p.Versao = QStringLiteral("3.10");
    EXPECT_EQ(p.ObterNomeArquivo(true), u"35261212345678000195650010000001231123456784-procNFe.xml");
    // With false the name is built from the protocol and the version, whose whole part is padded
    // to two digits: 3.10 becomes v03.10.
    EXPECT_EQ(p.ObterNomeArquivo(false), u"135260000000001_v03.10-procNFe.xml");
}

// Does not use the fixture: the protocol comes as ready text with its offset, so no time zone has
// to be worked out.
TEST(ProcNFeSchema, NotaAssinadaComProtocoloValidaNoSchema)
{
    const TTestPki& pki = TTestPki::Instancia();
    TDFeSSL ssl;
    ssl.SetSSLLib(libOpenSSL);
    ssl.SetSenha(pki.Senha);
    ssl.SetArquivoPFX(pki.ECNPJ.ArquivoPfx);
    const QByteArray assinada = ssl.Assinar(Nota(), QStringLiteral("NFe"), QStringLiteral("infNFe"));

    TProcNFe p;
    p.Versao = QStringLiteral("4.00");
    p.XML_NFe = QString::fromUtf8(assinada);
    // Unlike the short protocols above, this one has to satisfy the schema. Its digVal has 28
    // base64 characters with one of padding, which is 20 bytes, the size of a SHA-1 digest.
    p.XML_prot = QStringLiteral(
        "<protNFe versao=\"4.00\"><infProt Id=\"ID135260000000001\"><tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic>"
        "<chNFe>35261212345678000195650010000001231123456784</chNFe>"
        "<dhRecbto>2026-12-12T10:20:30-03:00</dhRecbto><nProt>135260000000001</nProt>"
        "<digVal>ZGlnZXN0ZGlnZXN0ZGlnZXN0ZGk=</digVal><cStat>100</cStat>"
        "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>");
    ASSERT_TRUE(p.GerarXML());
    QString erro;
    EXPECT_TRUE(ssl.Validar(p.Gerador.ArquivoFormatoXML, PastaSchemas() + QStringLiteral("procNFe_v4.00.xsd"), erro))
        << erro.toStdString();
}

} // namespace
