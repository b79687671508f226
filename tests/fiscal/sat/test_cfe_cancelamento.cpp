// The cancellation of a CF-e: the request handed to the device and the signed answer read back.
#include "CFeGolden.h"
#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/dfeCFeCanc.h"
#include "fiscal/sat/dfeCFeCancR.h"
#include "fiscal/sat/dfeCFeCancW.h"
#include "fiscal/xml/dfeGerador.h"
#include "platform/sys/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The cancellation's types share their names with the sale's: a namespace of its own keeps them
// apart where test files are compiled together.
namespace cfe_cancelamento_teste {
using namespace dfeCFeCanc;

namespace {
using cfegolden::Golden;

// The 44-digit key of the sale, without the "CFe" that goes in front of it in chCanc.
const char* kChaveVenda = "35261208223117000146599000040190001236543217";

// The request as the SAT component builds it from the sale held in memory.
void PedidoDaVenda(TCFeCanc& c, const dfeCFe::TCFe& venda)
{
    // Clear leaves the date and time of infCFe as they were, so both are set again below from the
    // sale.
    c.Clear();
    c.infCFe.versao = venda.infCFe.versao;
    c.infCFe.chCanc = QStringLiteral("CFe") + venda.infCFe.ID;
    c.infCFe.SetdEmi(venda.ide.dEmi());
    c.infCFe.SethEmi(venda.ide.hEmi());
    c.ide.CNPJ = venda.ide.CNPJ;
    c.ide.signAC = venda.ide.signAC;
    c.ide.numeroCaixa = venda.ide.numeroCaixa;
    c.Dest.CNPJCPF = venda.Dest.CNPJCPF;
}

// The text and the alerts of one writing. GerarXML of the document returns the text alone, so
// tests that look at alerts use the writer directly.
struct EscritaCanc {
    QByteArray xml;
    QStringList alertas;
};

EscritaCanc EscreverCanc(TCFeCanc& c, bool apenasAplicacao)
{
    TCFeCancW w(&c);
    w.GerarXml(apenasAplicacao);
    return { w.Gerador.ArquivoFormatoXML, w.Gerador.ListaDeAlertas };
}
} // namespace

TEST(TCFeCancW, RequestFromTheSaleHeldInMemory)
{
    dfeCFe::TCFe venda;
    venda.SetXMLString(Golden("sat_assinado.xml"));
    // Gives the sale a consumer, so that an empty dest in the request comes from the version rule
    // and not from missing data.
    venda.Dest.CNPJCPF = QStringLiteral("12345678909");

    struct Caso {
        double versao;
        const char* dest;
    };
    // From version 0.07 on the request carries an empty dest; for 0.06 the consumer's CPF is still
    // written.
    const Caso casos[]
        = { { 0.07, "<dest></dest>" }, { 0.08, "<dest></dest>" }, { 0.06, "<dest><CPF>12345678909</CPF></dest>" } };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.versao);
        venda.infCFe.versao = k.versao;
        TCFeCanc c;
        PedidoDaVenda(c, venda);
        const QByteArray xml = c.GerarXML(true);
        // emit and total are present but empty, and the request has neither version nor date. The
        // register number 2 is padded to "002".
        EXPECT_EQ(xml,
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFeCanc>"
                       "<infCFe chCanc=\"CFe35261208223117000146599000040190001236543217\"><ide>"
                       "<CNPJ>11222333000181</CNPJ><signAC>SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT</signAC>"
                       "<numeroCaixa>002</numeroCaixa></ide><emit></emit>")
                + k.dest + "<total></total></infCFe></CFeCanc>");
        // The text produced becomes the document's original text.
        EXPECT_EQ(c.XMLOriginal(), xml);
    }
}

TEST(TCFeCancW, RequestWithoutSignatureOrObservations)
{
    TCFeCanc c;
    c.infCFe.versao = 0.07;
    c.infCFe.chCanc = QStringLiteral("CFe") + QLatin1String(kChaveVenda);
    c.ide.CNPJ = QStringLiteral("11222333000181");
    c.ide.numeroCaixa = 1;
    // One observation is enough to open infAdic, but the request leaves the group empty.
    c.InfAdic.obsFisco.Add().xCampo = QStringLiteral("x");
    const EscritaCanc e = EscreverCanc(c, true);
    // signAC is required: without a value its empty tag is still written, and an alert is raised.
    EXPECT_TRUE(e.xml.contains("<signAC/><numeroCaixa>001</numeroCaixa>"));
    EXPECT_TRUE(e.xml.endsWith("<total></total><infAdic></infAdic></infCFe></CFeCanc>"));
    ASSERT_EQ(e.alertas.size(), 1);
    // Only the end is compared, since the alert begins with the path of the tag.
    EXPECT_TRUE(e.alertas[0].endsWith(
        QLatin1String("ID:B11/signAC(Assinatura do Aplicativo Comercial) - Nenhum valor informado.")));
}

TEST(TCFeCancW, FullDocument)
{
    // 344 characters is the Base64 length of 256 bytes, which keeps both texts within the writer's
    // bounds.
    const QByteArray assinatura(344, 'S'), qr(344, 'Q');
    TCFeCanc c;
    c.infCFe.versao = 0.07;
    c.infCFe.ID = QStringLiteral("35261208223117000146599000040190001241122330");
    c.infCFe.chCanc = QStringLiteral("CFe") + QLatin1String(kChaveVenda);
    // Two moments are kept apart: infCFe holds that of the cancelled sale, 10:15:30, and ide that
    // of the cancellation, 10:30:00.
    c.infCFe.SetdEmi(EncodeDate(2026, 12, 12));
    c.infCFe.SethEmi(EncodeTime(10, 15, 30, 0));
    c.ide.cUF = 35;
    c.ide.cNF = 112233;
    c.ide.modelo = 59;
    c.ide.nserieSAT = 900004019;
    c.ide.nCFe = 124;
    c.ide.SetdEmi(EncodeDate(2026, 12, 12));
    c.ide.SethEmi(EncodeTime(10, 30, 0, 0));
    // Zero is a real check digit here, the last digit of the key, so the tag must be written and
    // not dropped as empty.
    c.ide.cDV = 0;
    c.ide.CNPJ = QStringLiteral("11222333000181");
    c.ide.signAC = QString::fromLatin1(assinatura);
    c.ide.assinaturaQRCODE = QString::fromLatin1(qr);
    c.ide.numeroCaixa = 1;
    c.Emit.CNPJ = QStringLiteral("08223117000146");
    c.Emit.xNome = QStringLiteral("PADARIA SÃO JOSÉ LTDA");
    c.Emit.EnderEmit.xLgr = QStringLiteral("AVENIDA BRASÍLIA");
    c.Emit.EnderEmit.nro = QStringLiteral("7");
    c.Emit.EnderEmit.xBairro = QStringLiteral("CENTRO");
    c.Emit.EnderEmit.xMun = QStringLiteral("SÃO JOSÉ DOS CAMPOS");
    c.Emit.EnderEmit.CEP = 12245000;
    c.Emit.IE = QStringLiteral("111.222.333.444");
    c.Dest.CNPJCPF = QStringLiteral("12345678909");
    c.Total.vCFe = Currency(18.55);
    c.signature.DigestValue = QStringLiteral("ZA==");
    c.signature.SignatureValue = QStringLiteral("Uw==");
    c.signature.X509Certificate = QStringLiteral("Qw==");

    const EscritaCanc e = EscreverCanc(c, false);
    // Dates, times and the QR-code signature have bounds they can meet: a sound document has no alert.
    EXPECT_TRUE(e.alertas.isEmpty()) << e.alertas.join(QLatin1Char('\n')).toStdString();
    // The comparison is byte for byte, including the two blanks between the attributes of infCFe.
    // The writer pads nCFe 124 to "000124" and nro 7 to "007", strips the mask from the IE,
    // removes accents, and points the Reference at the document's own Id.
    EXPECT_EQ(e.xml,
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFeCanc><infCFe versao=\"0.07\"  "
                   "Id=\"CFe35261208223117000146599000040190001241122330\"  "
                   "chCanc=\"CFe35261208223117000146599000040190001236543217\"><dEmi>20261212</dEmi><hEmi>101530</hEmi>"
                   "<ide><cUF>35</cUF><cNF>112233</cNF><mod>59</mod><nserieSAT>900004019</nserieSAT><nCFe>000124</nCFe>"
                   "<dEmi>20261212</dEmi><hEmi>103000</hEmi><cDV>0</cDV><CNPJ>11222333000181</CNPJ><signAC>")
            + assinatura + "</signAC><assinaturaQRCODE>" + qr
            + "</assinaturaQRCODE><numeroCaixa>001</numeroCaixa></ide><emit><CNPJ>08223117000146</CNPJ>"
              "<xNome>PADARIA SAO JOSE LTDA</xNome><enderEmit><xLgr>AVENIDA BRASILIA</xLgr><nro>007</nro>"
              "<xBairro>CENTRO</xBairro><xMun>SAO JOSE DOS CAMPOS</xMun><CEP>12245000</CEP></enderEmit>"
              "<IE>111222333444</IE></emit><dest><CPF>12345678909</CPF></dest><total><vCFe>18.55</vCFe></total>"
              "</infCFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
              "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
              "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
              "<Reference URI=\"#CFe35261208223117000146599000040190001241122330\"><Transforms>"
              "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
              "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
              "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>ZA==</DigestValue>"
              "</Reference></SignedInfo><SignatureValue>Uw==</SignatureValue><KeyInfo><X509Data>"
              "<X509Certificate>Qw==</X509Certificate></X509Data></KeyInfo></Signature></CFeCanc>");

    // A certificate this long raises an alert in each writing. After five writings one alert
    // remains, so the signature's list starts afresh every time.
    c.signature.X509Certificate = QString(1500, QLatin1Char('C'));
    for (int i = 0; i < 5; ++i)
        c.GerarXML(false);
    EXPECT_EQ(c.signature.Gerador().ListaDeAlertas.size(), 1);

    // A number with a letter is written as typed; one made of digits alone is padded to three, 12
    // becoming "012".
    c.Emit.EnderEmit.nro = QStringLiteral("12A");
    EXPECT_TRUE(EscreverCanc(c, false).xml.contains("<nro>12A</nro>"));
    c.Emit.EnderEmit.nro = QStringLiteral("12");
    EXPECT_TRUE(EscreverCanc(c, false).xml.contains("<nro>012</nro>"));
}

TEST(TCFeCancW, ElevenObservationsAreWrittenWithOneAlert)
{
    TCFeCanc c;
    c.infCFe.versao = 0.08;
    // One more than the maximum of ten. The writer keeps all eleven and raises a single alert for
    // the list, not one for the extra entry and one for the list. With version 0.08 the alert
    // carries the code ZA01.
    for (int i = 0; i < 11; ++i) {
        TobsFiscoCollectionItem& o = c.InfAdic.obsFisco.Add();
        o.xCampo = QStringLiteral("c");
        o.xTexto = QStringLiteral("t");
    }
    const EscritaCanc e = EscreverCanc(c, false);
    EXPECT_EQ(e.xml.count("<obsFisco xCampo=\"c\"><xTexto>t</xTexto></obsFisco>"), 11);
    EXPECT_EQ(e.alertas.filter(QStringLiteral("Máximo 10")).size(), 1);
    EXPECT_EQ(e.alertas.filter(QStringLiteral("ID:ZA01/obsFisco(")).size(), 1);
}

TEST(TCFeCancR, SignedAnswerOfTheDevice)
{
    const QByteArray xml = Golden("canc_sat_assinado.xml");
    TCFeCanc c;
    // An entry left over from before: the count of 1 further down shows that reading replaces the
    // list and does not add to it.
    c.InfAdic.obsFisco.Add();
    c.SetXMLString(xml);

    EXPECT_EQ(c.XMLOriginal(), xml);
    // What was read is given back as it came, not written anew from the fields.
    EXPECT_EQ(c.AsXMLString(), xml);
    EXPECT_EQ(c.infCFe.ID, QStringLiteral("35261208223117000146599000040190001241122330"));
    EXPECT_DOUBLE_EQ(c.infCFe.versao, 0.07);
    EXPECT_EQ(c.infCFe.chCanc, QStringLiteral("CFe35261208223117000146599000040190001236543217"));
    EXPECT_DOUBLE_EQ(c.infCFe.DataHora(), EncodeDate(2026, 12, 12) + EncodeTime(10, 15, 30, 0));
    EXPECT_EQ(c.ide.cUF, 35);
    EXPECT_EQ(c.ide.cNF, 112233);
    EXPECT_EQ(c.ide.modelo, 59);
    EXPECT_EQ(c.ide.nserieSAT, 900004019);
    EXPECT_EQ(c.ide.nCFe, 124);
    EXPECT_DOUBLE_EQ(c.ide.DataHora(), EncodeDate(2026, 12, 12) + EncodeTime(10, 30, 0, 0));
    EXPECT_EQ(c.ide.cDV, 0);
    EXPECT_EQ(c.ide.CNPJ, QStringLiteral("11222333000181"));
    EXPECT_EQ(c.ide.signAC, QStringLiteral("SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT"));
    EXPECT_EQ(c.ide.assinaturaQRCODE, QStringLiteral("Q2FuY2VsYW1lbnRvUVI="));
    EXPECT_EQ(c.ide.numeroCaixa, 1);
    EXPECT_EQ(c.Emit.CNPJ, QStringLiteral("08223117000146"));
    // Reading keeps the accents; it is writing that may remove them.
    EXPECT_EQ(c.Emit.xNome, QStringLiteral("PADARIA SÃO JOSÉ LTDA"));
    EXPECT_EQ(c.Emit.xFant, QStringLiteral("SÃO JOSÉ"));
    EXPECT_EQ(c.Emit.EnderEmit.xLgr, QStringLiteral("AVENIDA BRASÍLIA"));
    EXPECT_EQ(c.Emit.EnderEmit.nro, QStringLiteral("1500"));
    EXPECT_EQ(c.Emit.EnderEmit.xCpl, QStringLiteral("LOJA 2"));
    EXPECT_EQ(c.Emit.EnderEmit.xBairro, QStringLiteral("JARDIM AMÉRICA"));
    EXPECT_EQ(c.Emit.EnderEmit.xMun, QStringLiteral("SÃO JOSÉ DOS CAMPOS"));
    EXPECT_EQ(c.Emit.EnderEmit.CEP, 12245000);
    EXPECT_EQ(c.Emit.IE, QStringLiteral("111222333444"));
    EXPECT_EQ(c.Emit.IM, QStringLiteral("998877"));
    EXPECT_EQ(c.Dest.CNPJCPF, QStringLiteral("12345678909"));
    EXPECT_EQ(c.Total.vCFe, Currency(18.55));
    ASSERT_EQ(c.InfAdic.obsFisco.Count(), 1);
    EXPECT_EQ(c.InfAdic.obsFisco.Items(0).xCampo, QStringLiteral("xCampo1"));
    EXPECT_EQ(c.InfAdic.obsFisco.Items(0).xTexto, QStringLiteral("Cancelamento após a venda"));
    EXPECT_EQ(c.signature.URI, QStringLiteral("#CFe35261208223117000146599000040190001241122330"));
    EXPECT_EQ(c.signature.DigestValue, QStringLiteral("Y2FuY2VsYW1lbnRvLWRpZ2VzdA=="));
    EXPECT_EQ(c.signature.SignatureValue, QStringLiteral("Y2FuY2VsYW1lbnRvLWFzc2luYXR1cmE="));
    EXPECT_EQ(c.signature.X509Certificate, QStringLiteral("Y2VydGlmaWNhZG8tc2F0"));
    // The name is built from the cancellation's own key, not from the key of the sale.
    EXPECT_EQ(
        TCFeCancW(&c).ObterNomeArquivo(), QStringLiteral("35261208223117000146599000040190001241122330-can-cfe.xml"));
}

// A cancellation made at midnight and the sale it cancels, issued at midnight: both times are
// read as 00:00:00 of their day and written again.
TEST(TCFeCancR, MidnightTimesAreReadAndWrittenAgain)
{
    QByteArray xml = Golden("canc_sat_assinado.xml");
    // Both times must be in the file, or the replacements would do nothing and the test would pass
    // without meeting midnight.
    ASSERT_TRUE(xml.contains("<hEmi>101530</hEmi>") && xml.contains("<hEmi>103000</hEmi>"));
    xml.replace("<hEmi>101530</hEmi>", "<hEmi>000000</hEmi>").replace("<hEmi>103000</hEmi>", "<hEmi>000000</hEmi>");
    TCFeCanc c;
    c.SetXMLString(xml);
    // A moment counts days, with the time as fraction, so midnight equals the bare date.
    EXPECT_DOUBLE_EQ(c.infCFe.DataHora(), EncodeDate(2026, 12, 12).Value());
    EXPECT_DOUBLE_EQ(c.ide.DataHora(), EncodeDate(2026, 12, 12).Value());
    // Two matches: the group of the sale and that of the cancellation both write 000000 and do not
    // take it for a missing time.
    const QByteArray escrito = EscreverCanc(c, false).xml;
    EXPECT_EQ(escrito.count("<dEmi>20261212</dEmi><hEmi>000000</hEmi>"), 2) << escrito.toStdString();
}

TEST(TCFeCancR, TextCutShortChangesNothing)
{
    const QByteArray xml = Golden("canc_sat_assinado.xml");
    TCFeCanc c;
    c.SetXMLString(xml);
    // Twelve bytes are enough to break the closing tag. The failed reading must leave the document
    // read before, its text and its observation included.
    EXPECT_THROW(c.SetXMLString(xml.left(xml.size() - 12)), EConvertError);
    EXPECT_EQ(c.XMLOriginal(), xml);
    EXPECT_EQ(c.infCFe.ID, QStringLiteral("35261208223117000146599000040190001241122330"));
    EXPECT_EQ(c.InfAdic.obsFisco.Count(), 1);
    // A sale is no cancellation.
    EXPECT_THROW(c.SetXMLString(Golden("sat_assinado.xml")), EConvertError);
    // A malformed date half-way leaves the document as it was.
    QByteArray ruim = xml;
    // This is the second time in the document. By the time it is met, the first group has already
    // been passed, so values stored directly along the way would leave a mixture.
    ruim.replace("<hEmi>103000</hEmi>", "<hEmi>10h30</hEmi>");
    EXPECT_THROW(c.SetXMLString(ruim), EConvertError);
    EXPECT_EQ(c.XMLOriginal(), xml);
    // One field from before the malformed time and one from after it, both still holding the
    // values of the first reading.
    EXPECT_EQ(c.ide.nCFe, 124);
    EXPECT_EQ(c.Emit.xNome, QStringLiteral("PADARIA SÃO JOSÉ LTDA"));
}

TEST(TCFeCanc, ClearAndFiles)
{
    TCFeCanc c;
    c.SetXMLString(Golden("canc_sat_assinado.xml"));
    // Clear resets the document but keeps this moment; the moment in ide goes back to zero.
    const double momento = c.infCFe.DataHora();
    c.Clear();
    EXPECT_TRUE(c.infCFe.ID.isEmpty());
    EXPECT_TRUE(c.infCFe.chCanc.isEmpty());
    EXPECT_EQ(c.infCFe.versao, 0.0);
    EXPECT_DOUBLE_EQ(c.infCFe.DataHora(), momento); // the component sets it for each request
    EXPECT_EQ(c.ide.cUF, 0);
    EXPECT_EQ(c.ide.DataHora().Value(), 0.0);
    EXPECT_TRUE(c.Emit.EnderEmit.xMun.isEmpty());
    EXPECT_EQ(c.Emit.EnderEmit.CEP, 0);
    EXPECT_TRUE(c.Dest.CNPJCPF.isEmpty());
    EXPECT_EQ(c.Total.vCFe, Currency());
    EXPECT_EQ(c.InfAdic.obsFisco.Count(), 0);
    EXPECT_TRUE(c.signature.URI.isEmpty());
    EXPECT_TRUE(c.XMLOriginal().isEmpty());

    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("canc.xml"));
    const QByteArray xml = Golden("canc_sat_assinado.xml");
    c.SetXMLString(xml);
    // Saving and loading both record the path in NomeArquivo.
    EXPECT_TRUE(c.SaveToFile(arquivo));
    EXPECT_EQ(c.NomeArquivo, arquivo);
    TCFeCanc lido;
    EXPECT_TRUE(lido.LoadFromFile(arquivo));
    EXPECT_EQ(lido.NomeArquivo, arquivo);
    EXPECT_EQ(lido.infCFe.chCanc, QStringLiteral("CFe35261208223117000146599000040190001236543217"));
    // A missing file raises an exception; the boolean result does not report it.
    EXPECT_THROW(lido.LoadFromFile(dir.filePath(QStringLiteral("nada.xml"))), EInOutError);
}

} // namespace cfe_cancelamento_teste
