// Whole documents written by the NF-e writer against texts written by hand from the layouts,
// the key side effects, the frame by version and the published 4.00 schema.
#include "fiscal/nfce/dfeNFeW.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "nfe_goldens.h"
#include "nfew_support.h"

#include <gtest/gtest.h>

using namespace dfeNFe;
using namespace nfew_teste;

namespace {

// Builds sample notes, runs them through TNFeW and compares the bytes, the alerts and the fields
// the writer changes in the model with hand-written expectations. Golden cases compare the whole
// text, while the later tests change one thing and look at the part it affects. Escrever serves
// where text and alerts are enough; tests that set options or read writer state create TNFeW
// themselves. The writer keeps working on the note it was given, so key, code, digit and signature
// URI are read back from that note after GerarXml.
class NFeWDocumento : public ::testing::Test {
protected:
    // Expected texts spell out the offset -03:00, so the zone must not come from the machine.
    // gtest makes a new fixture per test, which keeps this alive for the whole body.
    TFusoFixo fuso;
};

TEST_F(NFeWDocumento, GoldenDocumentsByLayoutAndModel)
{
    struct Caso {
        const char* nome;
        std::unique_ptr<TNFe> (*montar)(double);
        double versao;
        const QByteArray* esperado;
        bool schema;
    };
    const Caso casos[] = {
        { "NFC-e 4.00", &NFCe, 4.00, &kNFCe400, true },
        { "NFC-e 3.10", &NFCe, 3.10, &kNFCe310, false },
        { "NF-e 4.00", &NFe55, 4.00, &kNFe400, true },
        { "NF-e 2.00", &NFe55, 2.00, &kNFe200, false },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new note per row, because writing stores values in the note and one row must not feed
        // the next.
        auto n = c.montar(c.versao);
        if (c.versao < 3) // the older golden shows an unsigned note
            n->signature.Clear();
        TNFeW w(n.get());
        EXPECT_TRUE(w.GerarXml()) << w.Gerador.ListaDeAlertas.join(QLatin1Char('\n')).toStdString();
        const QByteArray xml = w.ArquivoXML();
        EXPECT_EQ(xml.toStdString(), c.esperado->toStdString());
        if (c.schema) {
            // An empty error text means the document is valid. Cutting to 400 characters shortens
            // a failure message and cannot turn a failure into a pass.
            EXPECT_EQ(ErrosDeSchema(xml).left(400).toStdString(), "");
        }
    }
}

TEST_F(NFeWDocumento, KeyIdAndCheckDigitAreStoredAndASecondCallGivesTheSameText)
{
    auto n = NFCe(4);
    // Zero leaves the random code to the writer; the digit is a starting value that the key's own
    // digit has to replace.
    n->Ide.cNF = 0;
    n->Ide.cDV = 7;
    TNFeW w(n.get());
    w.GerarXml();
    const QByteArray primeiro = w.ArquivoXML();
    const QString id = n->infNFe.ID;
    // Three letters plus 44 digits. This is an ASSERT because the positions read below depend on
    // the length.
    ASSERT_EQ(id.size(), 47);
    // The fixed part is 35, 1705, the 14-digit CNPJ, 65, 001, 000000101 and emission type 1: 35
    // digits, or 38 characters with the prefix. The random code therefore starts at index 38 and
    // the check digit is at 46.
    EXPECT_TRUE(id.startsWith(QLatin1String("NFe35170511222333000181650010000001011")));
    // The random code the key carries is now the model's code, and the digit its last one.
    EXPECT_EQ(n->Ide.cNF, id.mid(38, 8).toInt());
    EXPECT_NE(n->Ide.cNF, 0);
    EXPECT_EQ(n->Ide.cDV, id.right(1).toInt());
    // Taken from the key as text, not from the integer, so a code with leading zeros is still
    // expected with eight digits.
    EXPECT_TRUE(primeiro.contains("<cNF>" + id.mid(38, 8).toUtf8() + "</cNF>"));
    EXPECT_EQ(w.ObterNomeArquivo(), id.mid(3) + QStringLiteral("-nfe.xml"));

    // The code is no longer zero, so it must be kept. A second draw would change the key and, with
    // it, the text.
    w.GerarXml();
    EXPECT_EQ(w.ArquivoXML(), primeiro);
    EXPECT_EQ(n->infNFe.ID, id);
}

TEST_F(NFeWDocumento, FileNameIsTheKeyDigits)
{
    TNFe n;
    n.infNFe.ID = QStringLiteral("NFe35170511222333000181650010000001011123456788");
    TNFeW w(&n);
    EXPECT_EQ(w.ObterNomeArquivo(), QStringLiteral("35170511222333000181650010000001011123456788-nfe.xml"));
}

TEST_F(NFeWDocumento, VersionDecidesAttributeOffsetsAndRates)
{
    struct Caso {
        double versao;
        const char* atributo;
        const char* dhEmi; // the element as written
        const char* dhRecbto;
        bool tcDe4;
    };
    // The limits differ by field: dEmi becomes dhEmi with an offset at 3.00, while dhRecbto gains
    // its offset and Usar_tcDe4 turns on at 3.10. Version 0 is written as 2.00.
    const Caso casos[] = {
        { 0, "versao=\"2.00\"", "<dEmi>2017-05-02</dEmi>", "<dhRecbto>2017-05-02T10:16:40</dhRecbto>", false },
        { 3.00, "versao=\"3.00\"", "<dhEmi>2017-05-02T10:15:00-03:00</dhEmi>",
            "<dhRecbto>2017-05-02T10:16:40</dhRecbto>", false },
        { 3.10, "versao=\"3.10\"", "<dhEmi>2017-05-02T10:15:00-03:00</dhEmi>",
            "<dhRecbto>2017-05-02T10:16:40-03:00</dhRecbto>", true },
        { 4.00, "versao=\"4.00\"", "<dhEmi>2017-05-02T10:15:00-03:00</dhEmi>",
            "<dhRecbto>2017-05-02T10:16:40-03:00</dhRecbto>", true },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.versao);
        auto n = NFe55(c.versao);
        // A protocol makes the writer add the nfeProc frame, whose version attribute is compared
        // too.
        n->procNFe.nProt = QStringLiteral("135170000000001");
        n->procNFe.dhRecbto = TDateTime(EncodeDate(2017, 5, 2) + EncodeTime(10, 16, 40, 0));
        TNFeW w(n.get());
        w.GerarXml();
        const QByteArray xml = w.ArquivoXML();
        EXPECT_TRUE(xml.startsWith(QByteArray("<nfeProc ") + c.atributo
            + " xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
              "<infNFe "
            + c.atributo))
            << xml.left(200).toStdString();
        EXPECT_TRUE(xml.contains(c.dhEmi));
        EXPECT_TRUE(xml.contains(c.dhRecbto));
        EXPECT_EQ(w.Usar_tcDe4, c.tcDe4);
        // The text before the number, versao=" , is eight characters long, so mid(8, 4) of the
        // 4.00 row gives 4.00.
        EXPECT_EQ(w.Versao.toStdString(), QByteArray(c.atributo).mid(8, 4).toStdString());
        // The 2.00 key: emission type and the eight-digit code.
        EXPECT_EQ(n->infNFe.ID, QStringLiteral("NFe") + QLatin1String(kChaveNFe));
    }
}

TEST_F(NFeWDocumento, AuthorisedDocumentIsWrappedWithItsProtocolEscaped)
{
    auto n = NFCe(4);
    auto& p = n->procNFe;
    p.tpAmb = taProducao;
    p.verAplic = QStringLiteral("SP_NFCE_PL_009_V400");
    p.chNFe = QLatin1String(kChaveNFCe);
    p.dhRecbto = TDateTime(EncodeDate(2017, 5, 2) + EncodeTime(10, 16, 40, 0));
    p.nProt = QStringLiteral("135170000000001");
    p.digVal = QStringLiteral("AAAA");
    p.cStat = 100;
    // Holds all three characters that need escaping in element text.
    p.xMotivo = QStringLiteral("Autorizado o uso da NF-e <teste> & cia");
    const QByteArray xml = Escrever(*n);
    const QByteArray prot = "<protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb>"
                            "<verAplic>SP_NFCE_PL_009_V400</verAplic>"
                            "<chNFe>35170511222333000181650010000001011123456788</chNFe>"
                            "<dhRecbto>2017-05-02T10:16:40-03:00</dhRecbto><nProt>135170000000001</nProt>"
                            "<digVal>AAAA</digVal><cStat>100</cStat>"
                            "<xMotivo>Autorizado o uso da NF-e &lt;teste&gt; &amp; cia</xMotivo>"
                            "</infProt></protNFe>";
    EXPECT_TRUE(xml.endsWith("</NFe>" + prot + "</nfeProc>")) << xml.right(400).toStdString();
    // The frame must leave the inner note byte for byte equal to the unframed golden.
    EXPECT_TRUE(xml.contains(kNFCe400));
    // The root is now nfeProc, so this needs the schema of the framed document.
    EXPECT_EQ(ErrosDeSchema(xml, "procNFe_v4.00.xsd").toStdString(), "");
}

TEST_F(NFeWDocumento, SignatureBlockFollowsTheOption)
{
    struct Caso {
        TdfeTagAssinatura opcao;
        bool assinada;
        bool escrita;
    };
    const Caso casos[] = {
        { taSomenteSeAssinada, true, true },
        { taSomenteSeAssinada, false, false },
        { taSempre, false, true },
        { taNunca, true, false },
        { taSomenteParaNaoAssinada, false, true },
        { taSomenteParaNaoAssinada, true, false },
    };
    for (const Caso& c : casos) {
        // Option times ten plus the signed flag gives each row its own number in a failure
        // message.
        SCOPED_TRACE(int(c.opcao) * 10 + c.assinada);
        auto n = NFCe(4);
        if (!c.assinada)
            n->signature.Clear();
        TNFeW w(n.get());
        w.Opcoes.GerarTagAssinatura = c.opcao;
        w.GerarXml();
        const QByteArray xml = w.ArquivoXML();
        // The space after the name keeps SignatureValue and SignatureMethod from matching.
        EXPECT_EQ(xml.contains("<Signature "), c.escrita);
        if (c.escrita) {
            EXPECT_TRUE(xml.contains("</infNFeSupl><Signature xmlns="));
            EXPECT_TRUE(xml.endsWith("</Signature></NFe>"));
            EXPECT_EQ(n->signature.URI, QLatin1String(kChaveNFCe));
        }
    }
}

TEST_F(NFeWDocumento, GroupPresence)
{
    struct Caso {
        const char* nome;
        void (*mudar)(TNFe&);
        const char* tag;
        bool presente;
    };
    // Each row changes an NFC-e 4.00. The payment rows show the rule by model: NFC-e writes pag
    // from 3.00, while NF-e has none at 3.10 and has it at 4.00.
    const Caso casos[] = {
        { "NFC-e without consumer document", [](TNFe& n) { n.Dest.CNPJCPF.clear(); }, "dest", false },
        { "NFC-e with a foreign recipient state",
            [](TNFe& n) {
                n.Dest.CNPJCPF.clear();
                n.Dest.EnderDest.UF = QStringLiteral("EX");
            },
            "dest", true },
        { "NF-e without recipient data",
            [](TNFe& n) {
                n.Ide.modelo = 55;
                n.Dest = TDest();
            },
            "dest", true },
        { "empty QR code", [](TNFe& n) { n.infNFeSupl.qrCode.clear(); }, "infNFeSupl", false },
        { "no protocol", [](TNFe&) {}, "nfeProc", false },
        { "NFC-e 3.00 payments", [](TNFe& n) { n.infNFe.SetVersao(3.0); }, "pag", true },
        { "NF-e 3.10 payments",
            [](TNFe& n) {
                n.Ide.modelo = 55;
                n.infNFe.SetVersao(3.1);
            },
            "pag", false },
        { "NF-e 4.00 payments", [](TNFe& n) { n.Ide.modelo = 55; }, "pag", true },
        { "NFC-e 2.00 payments", [](TNFe& n) { n.infNFe.SetVersao(2.0); }, "pag", false },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto n = NFCe(4);
        c.mudar(*n);
        EXPECT_EQ(!Elemento(Escrever(*n), c.tag).isEmpty(), c.presente);
    }
}

TEST_F(NFeWDocumento, ShortQrCodeRaisesTheLengthAlert)
{
    auto n = NFCe(4);
    n->infNFeSupl.qrCode = QString(87, QLatin1Char('A'));
    QStringList alertas;
    Escrever(*n, &alertas);
    // Guards the index below, which would be out of range on an empty list.
    ASSERT_EQ(alertas.size(), 1);
    EXPECT_TRUE(alertas[0].contains(QStringLiteral("ZX02/qrCode"))) << alertas[0].toStdString();
    EXPECT_TRUE(alertas[0].contains(QStringLiteral("Tamanho menor que o mínimo permitido")));

    // 88 is the shortest accepted length, so 87 and 88 stand on either side of the limit. Reusing
    // the list also requires Escrever to replace its contents instead of appending.
    n->infNFeSupl.qrCode = QString(88, QLatin1Char('A'));
    Escrever(*n, &alertas);
    EXPECT_TRUE(alertas.isEmpty()) << alertas.join(QLatin1Char('\n')).toStdString();
}

TEST_F(NFeWDocumento, FailedKeyIsAnAlertAndTheDocumentIsStillWritten)
{
    auto n = NFCe(4);
    n->Ide.cDV = 5;
    n->Ide.cUF = -1; // no key can start with a negative state
    QStringList alertas;
    const QByteArray xml = Escrever(*n, &alertas);
    EXPECT_TRUE(alertas.join(QLatin1Char('\n')).contains(QStringLiteral("Erro ao gerar a chave da NFe!")))
        << alertas.join(QLatin1Char('\n')).toStdString();
    // A failed key must leave the code and digit as they were, not half updated.
    EXPECT_EQ(n->Ide.cNF, 12345678);
    EXPECT_EQ(n->Ide.cDV, 5);
    EXPECT_TRUE(xml.startsWith("<NFe xmlns="));
    EXPECT_TRUE(xml.endsWith("</NFe>"));
    EXPECT_TRUE(xml.contains("<ide>"));
}

} // namespace
