/*
 * Checks the XML signature block that TSignature writes against a byte-exact expected text, and
 * reads it back through TLeitor. Each test sets the object's public fields or writer options,
 * calls GerarXML and looks at the writer behind Gerador(), whose ArquivoFormatoXML holds the
 * result. The cases cover an empty template, a full round trip, indentation, and repeated calls on
 * one object, which must replace the earlier block and leave the writer's state as it was after
 * the first call.
 */
#include "fiscal/xml/dfeGerador.h"
#include "fiscal/xml/dfeLeitor.h"
#include "fiscal/xml/dfeSignature.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

namespace {
QByteArray Bloco(const char* uri, const char* digest, const char* assinatura, const char* certificado)
{
    // The expression starts with a QByteArray so that each + joins text. The values go in as
    // given, without escaping, so callers pass text that is already valid XML.
    return QByteArray("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                      "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
                      "<Reference URI=\"")
        + uri
        + "\"><Transforms>"
          "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
          "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
          "</Transforms>"
          "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
          "<DigestValue>"
        + digest + "</DigestValue></Reference></SignedInfo><SignatureValue>" + assinatura
        + "</SignatureValue><KeyInfo><X509Data><X509Certificate>" + certificado
        + "</X509Certificate></X509Data></KeyInfo></Signature>";
}
} // namespace

TEST(TSignature, EmptyTemplate)
{
    TSignature s;
    EXPECT_TRUE(s.GerarXML());
    // An empty URI still yields the bare #NFe reference, and empty values yield opening and
    // closing tags around nothing.
    EXPECT_EQ(s.Gerador().ArquivoFormatoXML, Bloco("#NFe", "", "", ""));
}

TEST(TSignature, ValuesWrittenAndReadBack)
{
    const QString chave = QStringLiteral("35160311222333000181650010001234561987654325");
    TSignature s;
    s.URI = chave;
    s.DigestValue = QStringLiteral("ZGlnZXN0+/=");
    s.SignatureValue = QStringLiteral("c2lnbmF0dXJl");
    s.X509Certificate = QString(1200, QLatin1Char('M'));
    EXPECT_FALSE(s.GerarXML()); // a real certificate is longer than 999
    // The false result above does not stop the writing: the block is expected complete, with the
    // certificate's 1200 characters uncut.
    const QByteArray esperado = Bloco("#NFe35160311222333000181650010001234561987654325", "ZGlnZXN0+/=", "c2lnbmF0dXJl",
        QByteArray(1200, 'M').constData());
    EXPECT_EQ(s.Gerador().ArquivoFormatoXML, esperado);

    // A second call replaces the block.
    EXPECT_FALSE(s.GerarXML());
    EXPECT_EQ(s.Gerador().ArquivoFormatoXML, esperado);

    xmlDocPtr doc = xmlReadMemory(esperado.constData(), int(esperado.size()), "s.xml", nullptr, XML_PARSE_NONET);
    EXPECT_NE(doc, nullptr);
    xmlFreeDoc(doc);

    TLeitor l;
    // Wrapped in an outer element so that rExtrai has to pick Signature out of a surrounding
    // document before the fields are read.
    l.Arquivo = "<NFe>" + s.Gerador().ArquivoFormatoXML + "</NFe>";
    l.rExtrai(1, QStringLiteral("Signature"));
    TSignature lida;
    lida.URI = l.rAtributo(QStringLiteral("Reference URI=")).toString();
    lida.DigestValue = l.rCampo(tcStr, QStringLiteral("DigestValue")).toString();
    lida.SignatureValue = l.rCampo(tcStr, QStringLiteral("SignatureValue")).toString();
    lida.X509Certificate = l.rCampo(tcStr, QStringLiteral("X509Certificate")).toString();
    EXPECT_EQ(lida.URI, QStringLiteral("#NFe") + chave);
    EXPECT_EQ(lida.DigestValue, s.DigestValue);
    EXPECT_EQ(lida.X509Certificate, s.X509Certificate);

    // A reference read back is written as it stands, not behind a second prefix.
    lida.GerarXML();
    // Comparing the whole block also covers SignatureValue, which has no separate comparison after
    // the reading.
    EXPECT_EQ(lida.Gerador().ArquivoFormatoXML, esperado);

    // The reference is attribute text built from data: escaped.
    lida.URI = QStringLiteral("#CFe1\"<&");
    lida.GerarXML();
    EXPECT_TRUE(lida.Gerador().ArquivoFormatoXML.contains("<Reference URI=\"#CFe1&quot;&lt;&amp;\">"));

    TSignature copia;
    copia.Assign(s);
    EXPECT_EQ(copia.SignatureValue, s.SignatureValue);
    copia.Clear();
    EXPECT_TRUE(copia.URI.isEmpty() && copia.DigestValue.isEmpty() && copia.X509Certificate.isEmpty());
}

TEST(TSignature, IndentedBlockEndsWhereItBegan)
{
    TSignature s;
    s.Gerador().Opcoes.IdentarXML = true;
    s.GerarXML();
    EXPECT_EQ(s.Gerador().Opcoes.FNivelIdentacao, 0);
    // Three spaces per level: SignedInfo at level 1 has 3, CanonicalizationMethod at level 2 has
    // 6. Lines end in CR LF.
    EXPECT_TRUE(s.Gerador().ArquivoFormatoXML.startsWith("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">\r\n"
                                                       "   <SignedInfo>\r\n"
                                                       "      <CanonicalizationMethod "));
    EXPECT_TRUE(s.Gerador().ArquivoFormatoXML.endsWith("   </KeyInfo>\r\n</Signature>\r\n"));
}

TEST(TSignature, WrittenAgainLeavesTheWriterAsTheFirstTime)
{
    TSignature s;
    s.URI = QStringLiteral("#CFe1");
    s.GerarXML();
    const QByteArray bloco = s.Gerador().ArquivoFormatoXML;
    // Taken after the first call, so that a tag path growing with each call would show after the
    // three repeats.
    const QString caminho = s.Gerador().FTagNivel;
    for (int i = 0; i < 3; ++i)
        s.GerarXML();
    EXPECT_EQ(s.Gerador().ArquivoFormatoXML, bloco);
    EXPECT_EQ(s.Gerador().FTagNivel, caminho);
}
