// The signing facade: back-end choice, the hook, the company check, digests, the shared
// template and the post-processing of signed XML (bytes written by hand).
#include "fiscal/nfce/FscDFeOpenSSL.h"
#include "fiscal/nfce/FscDFeSSL.h"
#include "fscnfe_support.h"
#include "tests/support/DFeTeste.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace dfeteste;

namespace {

using fscnfeteste::Mensagem;

// Exercises the signing facade TDFeSSL with each operation passed on to the back-end that
// SetSSLLib chose. Without a choice the base class TDFeSSLClass stands in and refuses by raising,
// which the tests also use to see whether a call reached the back-end. Changing the library or the
// certificate data unloads the certificate, and it is loaded again when needed. The rest checks
// helpers that need no certificate: the signature template, the tidying of signed XML, names read
// from certificate texts and the stored password. Mensagem turns an exception into its text, or
// into a fixed marker when none was raised.
TEST(DFeSSL, LibNoneRecusaCadaOperacaoComONomeDaClasse)
{
    // No library is chosen, so every call below ends in the base class. The wording differs
    // between operations and is compared exactly.
    TDFeSSL ssl;
    QString msg;
    QByteArray envelope = "<x/>";
    EXPECT_EQ(Mensagem([&] { ssl.Assinar("<NFe/>", QStringLiteral("NFe"), QStringLiteral("infNFe")); }),
        QStringLiteral("TDFeSSLClass.Assinar, não implementado"));
    EXPECT_EQ(Mensagem([&] { ssl.Enviar(envelope, QStringLiteral("https://127.0.0.1/"), QString()); }),
        QStringLiteral("TDFeSSLClass.Enviar não implementado"));
    EXPECT_EQ(Mensagem([&] { ssl.Validar("<NFe/>", SchemaNFe(), msg); }),
        QStringLiteral("\"Validar\" não suportado em: TDFeSSLClass"));
    // The text says ValidarAssinatura although the method is VerificarAssinatura; changing either
    // one alone breaks this check.
    EXPECT_EQ(Mensagem([&] { ssl.VerificarAssinatura("<NFe/>", msg); }),
        QStringLiteral("\"ValidarAssinatura\" não suportado em: TDFeSSLClass"));
    EXPECT_EQ(Mensagem([&] { ssl.CalcHash(QByteArray("abc"), dgstSHA1); }),
        QStringLiteral("\"CalcHash\" não suportado em: TDFeSSLClass"));
    EXPECT_EQ(Mensagem([&] { ssl.SelecionarCertificado(); }),
        QStringLiteral("\"SelecionarCertificado\" não suportado em: TDFeSSLClass"));
}

TEST(DFeSSL, MesmaBibliotecaMantemOBackEndEOCertificadoCarregado)
{
    TDFeSSL ssl;
    ssl.SetSSLLib(libOpenSSL);
    ssl.SetSenha(TTestPki::Instancia().Senha);
    ssl.SetDadosPFX(TTestPki::Instancia().ECNPJ.Pfx);
    ssl.CarregarCertificado();
    // The address of the back-end object is kept to prove that choosing the same library again
    // does not build a new one, which would lose the loaded certificate.
    TDFeSSLClass* antes = ssl.SSLClass();
    ssl.SetSSLLib(libOpenSSL);
    EXPECT_EQ(ssl.SSLClass(), antes);
    EXPECT_TRUE(ssl.CertificadoLido());

    ssl.SetSSLLib(libCapicomSoap);
    EXPECT_EQ(ssl.SSLClass()->ClassName(), QStringLiteral("TDFeCapicomSoap"));
    ssl.SetSSLLib(libOpenSSL);
    EXPECT_FALSE(ssl.CertificadoLido()); // a new back-end loads again on first use

    // Any change of the certificate unloads it.
    ssl.CarregarCertificado();
    // Loading first makes the check below meaningful: the certificate would be unloaded if setting
    // an equal password counted as a change.
    ssl.SetSenha(TTestPki::Instancia().Senha); // same password: nothing changes
    EXPECT_TRUE(ssl.CertificadoLido());
    // Blanks are removed and letters raised, so " 1a 2b " is kept as 1A2B. As this differs from
    // the serial number held before, the certificate is unloaded.
    ssl.SetNumeroSerie(QStringLiteral(" 1a 2b "));
    EXPECT_EQ(ssl.NumeroSerie(), QStringLiteral("1A2B"));
    EXPECT_FALSE(ssl.CertificadoLido());
}

TEST(DFeSSL, GanchoAntesDeAssinar)
{
    TDFeSSL ssl; // libNone: reaching the back-end raises
    QStringList vistos;
    // This hook only looks. The XML is unchanged when it returns, so signing goes on to the
    // back-end, whose refusal shows in the next check.
    ssl.AntesDeAssinar = [&](QByteArray& xml, const QString& doc, const QString& inf, const QString&, const QString&,
                             const QString&) { vistos << QString::fromUtf8(xml) << doc << inf; };
    EXPECT_EQ(Mensagem([&] { ssl.Assinar("<NFe/>", QStringLiteral("NFe"), QStringLiteral("infNFe")); }),
        QStringLiteral("TDFeSSLClass.Assinar, não implementado"));
    EXPECT_EQ(vistos, (QStringList { QStringLiteral("<NFe/>"), QStringLiteral("NFe"), QStringLiteral("infNFe") }));

    // The XML comes by reference, and a hook that changes it counts as having signed it: the new
    // text is returned as it is and the back-end, which would raise here, is not reached. The
    // generic parameters swallow the arguments this hook does not use.
    ssl.AntesDeAssinar = [](QByteArray& xml, auto&&...) { xml = "<NFe>assinado por fora</NFe>"; };
    EXPECT_EQ(ssl.Assinar("<NFe/>", QStringLiteral("NFe"), QStringLiteral("infNFe")),
        QByteArray("<NFe>assinado por fora</NFe>"));
}

TEST(DFeSSL, DeclaracaoUTF8DaEntradaVoltaNoResultado)
{
    TDFeSSL ssl;
    ssl.SetSSLLib(libOpenSSL);
    ssl.SetSenha(TTestPki::Instancia().Senha);
    ssl.SetDadosPFX(TTestPki::Instancia().ECNPJ.Pfx);
    QByteArray nota = Nota();
    // Lower case on purpose: the result must repeat the declaration as the input spelled it, and
    // not a standard one of its own.
    nota.replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    EXPECT_TRUE(ssl.Assinar(nota, QStringLiteral("NFe"), QStringLiteral("infNFe"))
                    .startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><NFe "));
}

TEST(DFeSSL, ValidarCNPJCertificado)
{
    // The e-CNPJ of 12345678000195, or no certificate at all (libNone reads no CNPJ).
    struct Caso {
        // The accepted branch shares its first eight digits, 12345678, with the certificate and
        // differs only in 0002-76. The last row is a valid number with another root, 11222333,
        // while 0001-00 fails on its check digits before any company is compared.
        const char* documento;
        bool comCertificado;
        const char* erro; // empty: passes
    } casos[] = {
        { "123.456.789-09", true, "" }, // a CPF is not checked
        { "", true, "" },
        { "11222333000181", false, "" }, // a certificate without CNPJ is not checked
        { "12.345.678/0001-00", true, "Erro CNPJ Documento: CNPJ inválido" },
        { "12345678000195", true, "" },
        { "12345678000276", true, "" }, // another branch of the same company
        { "11.222.333/0001-81", true, "O CNPJ do Documento é diferente do CNPJ do Certificado Digital" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.documento);
        // A new object for each row, so no certificate is carried over from the row before.
        TDFeSSL ssl;
        if (c.comCertificado) {
            ssl.SetSSLLib(libOpenSSL);
            ssl.SetSenha(TTestPki::Instancia().Senha);
            // The certificate is only supplied, not loaded: the check has to load it when it needs
            // the company number.
            ssl.SetDadosPFX(TTestPki::Instancia().ECNPJ.Pfx);
        }
        const QString msg = Mensagem([&] { ssl.ValidarCNPJCertificado(QString::fromLatin1(c.documento)); });
        EXPECT_EQ(msg, *c.erro ? QString::fromUtf8(c.erro) : QStringLiteral("<nenhuma exceção>"));
    }
}

TEST(DFeSSL, CalcHashSaidas)
{
    TDFeSSL ssl;
    ssl.SetSSLLib(libOpenSSL);
    // Open but empty, which gives a different message from having no stream at all.
    QBuffer vazio;
    vazio.open(QIODevice::ReadOnly);
    EXPECT_EQ(Mensagem([&] { ssl.CalcHash(&vazio, dgstSHA1); }), QStringLiteral("Stream vazio"));
    // The cast selects the stream overload, since CalcHash also takes byte arrays and string
    // lists.
    EXPECT_EQ(
        Mensagem([&] { ssl.CalcHash(static_cast<QIODevice*>(nullptr), dgstSHA1); }), QStringLiteral("Stream inválido"));
    // SHA-1 of "abc" (FIPS 180 example).
    EXPECT_EQ(ssl.CalcHash(QByteArray("abc"), dgstSHA1), QByteArray("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    // The same 20 bytes each time: 40 upper-case hex digits by default, 28 characters in Base64,
    // or raw.
    EXPECT_EQ(ssl.CalcHash(QByteArray("abc"), dgstSHA1, outBase64), QByteArray("qZk+NkcGgWq6PiVxeFDCbJzQ2J0="));
    EXPECT_EQ(ssl.CalcHash(QByteArray("abc"), dgstSHA1, outBinary).size(), 20);
    // Each line of a list is hashed with CR LF after it, the last one too, so "ab" counts as four
    // bytes.
    EXPECT_EQ(ssl.CalcHash(QStringList { QStringLiteral("ab") }, dgstMD5), ssl.CalcHash(QByteArray("ab\r\n"), dgstMD5));
}

// The digest, the signature value and the certificate start empty, to be filled in when signing.
// Comparison is byte for byte, so the blank before each closing slash and the absence of line
// breaks count. The reference is # plus the Id used in the test below.
const char kTemplate[] = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                         "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
                         "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
                         "<Reference URI=\"#NFe123\"><Transforms>"
                         "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
                         "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
                         "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"
                         "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
                         "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>";

TEST(DFeSSL, InsercaoDoTemplate)
{
    TDFeSSL ssl;
    // The template is built by the base class, so it can be tested without a library or a
    // certificate.
    const TDFeSSLClass& base = *ssl.SSLClass();
    // The signature goes just before the closing tag, inside the element, and whatever followed
    // that tag is cut off.
    EXPECT_EQ(base.InserirSignature("<NFe><infNFe Id=\"NFe123\"/></NFe>texto depois", QStringLiteral("NFe"), true, {}),
        QByteArray("<NFe><infNFe Id=\"NFe123\"/>") + kTemplate + "</NFe>");

    // No Id: an empty reference; no certificate data: an empty KeyInfo; the id right after xmlns.
    EXPECT_EQ(
        base.InserirSignature("<evento><inf/></evento>", QStringLiteral("evento"), false, QStringLiteral(" Id=\"S1\"")),
        QByteArray("<evento><inf/><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"S1\"><SignedInfo>"
                   "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
                   "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
                   "<Reference URI=\"\"><Transforms>"
                   "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
                   "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
                   "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"
                   "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
                   "<KeyInfo></KeyInfo></Signature></evento>"));

    // Only the inner element is closed; without the outer end tag there is no place to insert, so
    // the call raises.
    EXPECT_EQ(Mensagem([&] { base.InserirSignature("<NFe><infNFe Id=\"NFe1\"/>", QStringLiteral("NFe"), true, {}); }),
        QStringLiteral("Não encontrei final do elemento: </NFe>"));
}

TEST(DFeSSL, PosProcessamentoDaAssinatura)
{
    // Line breaks between tags and blanks inside the signature value are both present, so "AB CD",
    // a break and "EF" must come out as ABCDEF. The three certificates have different texts to
    // show which one survives.
    const QByteArray assinatura = "<Signature><SignedInfo/>\r\n<SignatureValue>AB CD\nEF</SignatureValue><KeyInfo>"
                                  "<X509Data><X509Certificate>UM</X509Certificate><X509Certificate>DOIS"
                                  "</X509Certificate><X509Certificate>TRES</X509Certificate></X509Data>"
                                  "</KeyInfo></Signature>";
    // Three certificates and none given: only the last stays; blanks leave the value.
    EXPECT_EQ(TDFeSSLClass::AjustarXMLAssinado("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>" + assinatura + "</a>"),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><Signature><SignedInfo/><SignatureValue>ABCDEF"
                   "</SignatureValue><KeyInfo><X509Data><X509Certificate>TRES</X509Certificate></X509Data></KeyInfo>"
                   "</Signature></a>"));
    // A certificate given replaces them all; a declaration that is not UTF-8 goes.
    EXPECT_EQ(TDFeSSLClass::AjustarXMLAssinado("<?xml version=\"1.0\"?><a>" + assinatura + "</a>", "CERT"),
        QByteArray("<a><Signature><SignedInfo/><SignatureValue>ABCDEF</SignatureValue><KeyInfo><X509Data>"
                   "<X509Certificate>CERT</X509Certificate></X509Data></KeyInfo></Signature></a>"));
    // The short form of an empty certificate element is opened up to take the certificate given.
    EXPECT_EQ(TDFeSSLClass::AjustarXMLAssinado("<a><SignatureValue>X</SignatureValue><KeyInfo><X509Certificate/>"
                                               "</KeyInfo></a>",
                  "CERT"),
        QByteArray(
            "<a><SignatureValue>X</SignatureValue><KeyInfo><X509Certificate>CERT</X509Certificate></KeyInfo></a>"));
    // Works without any signature: the break between the tags goes, but the blanks around the text
    // stay, since they are content.
    EXPECT_EQ(TDFeSSLClass::AjustarXMLAssinado("<a>\r\n<b> c </b></a>"), QByteArray("<a><b> c </b></a>"));
}

// Traced for the formatted number: the 14 characters after the colon are 12.345.678/000, and
// dropping the punctuation leaves the eleven digits 12345678000. Unformatted, the same window
// holds all 14 digits.
TEST(DFeSSL, NomesDosTextosDoCertificado)
{
    // Only the 14 characters after the colon count, punctuation included.
    EXPECT_EQ(DFeCNPJDoSubject(QStringLiteral("C=BR, CN=EMPRESA:12.345.678/0001-95")), QStringLiteral("12345678000"));
    EXPECT_EQ(DFeCNPJDoSubject(QStringLiteral("CN=EMPRESA:12345678000195, O=X")), QStringLiteral("12345678000195"));
    EXPECT_EQ(DFeCNPJDoSubject(QStringLiteral("CN=EMPRESA, O=X")), QString());
    // The name ends at the colon, or at the next comma if there is no colon, or else at the end of
    // the text.
    EXPECT_EQ(DFeRazaoSocialDoSubject(QStringLiteral("C=BR, CN=EMPRESA:123, O=X")), QStringLiteral("EMPRESA"));
    EXPECT_EQ(DFeRazaoSocialDoSubject(QStringLiteral("C=BR, CN=EMPRESA, O=X")), QStringLiteral("EMPRESA"));
    EXPECT_EQ(DFeRazaoSocialDoSubject(QStringLiteral("C=BR, CN=EMPRESA")), QStringLiteral("EMPRESA"));
    // The product and version words after the authority's name are dropped; the name below has
    // none and stays whole.
    EXPECT_EQ(DFeCertificadoraDoIssuer(QStringLiteral("CN=AC SERASA RFB v5, O=X")), QStringLiteral("AC SERASA"));
    EXPECT_EQ(DFeCertificadoraDoIssuer(QStringLiteral("CN=AC VALID, O=X")), QStringLiteral("AC VALID"));
}

TEST(DFeSSL, SenhaGuardadaEmbaralhada)
{
    TDFeSenha s;
    // The return value tells whether the password changed, so a caller can skip needless work when
    // it did not.
    EXPECT_TRUE(s.Definir("minha senha"));
    EXPECT_EQ(s.Ler(), QByteArray("minha senha"));
    EXPECT_NE(s.Embaralhada(), QByteArray("minha senha"));
    // A zero byte would arise where a password byte equals its key byte, since x XOR x is 0; such
    // a byte is therefore left alone.
    EXPECT_FALSE(s.Embaralhada().contains('\0'));
    EXPECT_FALSE(s.Definir("minha senha")); // the same password changes nothing
    // Symmetric; a byte equal to its key character stays as it is.
    EXPECT_EQ(TDFeSenha::Embaralhar("ab", "a"), QByteArray("a\x03"));
    // The key is shorter than the text and is repeated over it. In the line above, "b" (0x62)
    // against "a" (0x61) gives 0x03, while "a" against itself stays "a".
    EXPECT_EQ(TDFeSenha::Embaralhar(TDFeSenha::Embaralhar("senha", "123"), "123"), QByteArray("senha"));
}

} // namespace
