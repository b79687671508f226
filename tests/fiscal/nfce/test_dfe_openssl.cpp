// The OpenSSL back-end on the test PKI: loading, certificate facts, signing checked by xmlsec1,
// verification, schema validation, digests checked by openssl, and hostile documents.
#include "fiscal/nfce/FscDFeOpenSSL.h"
#include "fiscal/nfce/FscDFeXmlSec.h"
#include "fscnfe_support.h"
#include "platform/sys/Clock.h"
#include "tests/support/DFeTeste.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace dfeteste;

namespace {

// Each test starts with a facade set to OpenSSL and pointed at the e-CNPJ certificate of the test
// PKI. Nothing is loaded yet, so a test may still change the password or the source first.
class OpenSSLTeste : public ::testing::Test {
protected:
    // These setters just record values. The load comes later, on CarregarCertificado or on the
    // first operation that needs the key, which is why a wrong password set afterwards still shows
    // up as a load error.
    void SetUp() override
    {
        ssl.SetSSLLib(libOpenSSL);
        ssl.SetSenha(TTestPki::Instancia().Senha);
        ssl.SetArquivoPFX(TTestPki::Instancia().ECNPJ.ArquivoPfx);
    }
    // The cast is unchecked and holds while the library selected in SetUp is in force. A test that
    // selects another library on ssl must not call this.
    TDFeOpenSSL& Back() { return *static_cast<TDFeOpenSSL*>(ssl.SSLClass()); }

    QByteArray Assinar(const QByteArray& xml)
    {
        // Signs the infNFe element and places the signature inside NFe, the pair of names that
        // most tests here need.
        return ssl.Assinar(xml, QStringLiteral("NFe"), QStringLiteral("infNFe"));
    }

    // xmlsec1 as a separate program, trusting the test CA.
    int XmlSec1Verifica(const QByteArray& assinado, QByteArray* saida = nullptr)
    {
        const QString arquivo = GravarTemp(QStringLiteral("assinado.xml"), assinado);
        // xmlsec1 does not know which attribute is an identifier when the document has no DTD. The
        // --id-attr option names Id on infNFe; without it the "#..." reference in the signature
        // could not be resolved. The tests expect 0 for a valid signature and something else for a
        // broken one.
        return Executar(QStringLiteral("xmlsec1"),
            { QStringLiteral("--verify"), QStringLiteral("--id-attr:Id"), QStringLiteral("infNFe"),
                QStringLiteral("--trusted-pem"), TTestPki::Instancia().CA.ArquivoCertPEM, arquivo },
            saida);
    }

    TDFeSSL ssl;
};

using fscnfeteste::Mensagem;

TEST_F(OpenSSLTeste, MensagensDeCarga)
{
    const QString sufixo = QStringLiteral("\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\"");
    // The same facade gets one more source at each step, so each message shows how far the search
    // for a certificate went.
    TDFeSSL vazio;
    vazio.SetSSLLib(libOpenSSL);
    EXPECT_EQ(Mensagem([&] { vazio.CarregarCertificado(); }), QStringLiteral("Certificado não informado.") + sufixo);
    vazio.SetNumeroSerie(QStringLiteral("1A2B"));
    EXPECT_EQ(Mensagem([&] { vazio.CarregarCertificado(); }),
        QStringLiteral("TDFeOpenSSL não suporta carga de Certificado pelo número de série.") + sufixo);
    // The serial number set above is still there, yet the message is now about the file: once a
    // path is given, it decides the outcome.
    vazio.SetArquivoPFX(QStringLiteral("/nao/existe.pfx"));
    EXPECT_EQ(Mensagem([&] { vazio.CarregarCertificado(); }),
        QStringLiteral("Arquivo: /nao/existe.pfx não encontrado, e DadosPFX não informado"));

    ssl.SetSenha("errada");
    EXPECT_EQ(Mensagem([&] { ssl.CarregarCertificado(); }),
        QStringLiteral("Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada"));
    // A failed load must leave the facade unloaded, or later calls would work with half a
    // certificate.
    EXPECT_FALSE(ssl.CertificadoLido());

    // Correcting the password is enough to try again; the file does not have to be set a second
    // time.
    ssl.SetSenha(TTestPki::Instancia().Senha);
    ssl.CarregarCertificado();
    EXPECT_TRUE(ssl.CertificadoLido());
    EXPECT_EQ(ssl.DadosPFX(), TTestPki::Instancia().ECNPJ.Pfx); // the file's bytes became the data
}

TEST_F(OpenSSLTeste, FatosDoCertificado)
{
    struct Caso {
        const TTestCertificado* cert;
        const char* cnpj;
        const char* razao;
        const char* serie;
    } casos[] = {
        { &TTestPki::Instancia().ECNPJ, "12345678000195", "EMPRESA TESTE", "1A2B3C4D5E6F" },
        { &TTestPki::Instancia().SoExtensao, "11222333000181", "EMPRESA SO EXTENSAO", "2B3C" }, // from the extension
        { &TTestPki::Instancia().OutraEmpresa, "11222333000181", "OUTRA EMPRESA", "3C4D" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.razao);
        // A new facade for each case keeps one certificate's facts from being answered out of
        // another's load. The source here is the PKCS#12 bytes, not a file path.
        TDFeSSL s;
        s.SetSSLLib(libOpenSSL);
        s.SetSenha(TTestPki::Instancia().Senha);
        s.SetDadosPFX(c.cert->Pfx);
        // No explicit load comes before this, so the first question about the certificate has to
        // trigger it.
        EXPECT_EQ(s.CertCNPJ(), QLatin1String(c.cnpj));
        EXPECT_EQ(s.CertRazaoSocial(), QLatin1String(c.razao));
        EXPECT_EQ(s.CertNumeroSerie(), QLatin1String(c.serie));
        EXPECT_EQ(s.CertCertificadora(), QStringLiteral("AC TIVENCO TESTE"));
        EXPECT_EQ(s.CertIssuerName(), QStringLiteral("C=BR, O=ICP-Brasil, CN=AC TIVENCO TESTE RFB v5"));
    }
    // The common name joins the company name and the CNPJ with a colon. The name expected from
    // CertRazaoSocial, EMPRESA TESTE, is the part before that colon.
    EXPECT_EQ(ssl.CertSubjectName(), QStringLiteral("C=BR, O=ICP-Brasil, CN=EMPRESA TESTE:12345678000195"));
    // notAfter 350630235959Z: a two-digit year takes the current century.
    EXPECT_EQ(ssl.CertDataVenc().ToQDateTime(), QDateTime(QDate(2035, 6, 30), QTime(23, 59, 59)));
}

TEST(DFeCertificado, DataDeDoisDigitosTomaOSeculoCorrente)
{
    // With the clock in 2126, the year "35" becomes 2135. The second text has a four-digit year,
    // so its 2035 does not depend on the clock.
    FreezeClock(EncodeDate(2126, 1, 10));
    EXPECT_EQ(DFeDataDeASN1("350630235959Z").ToQDateTime(), QDateTime(QDate(2135, 6, 30), QTime(23, 59, 59)));
    EXPECT_EQ(DFeDataDeASN1("20350630235959Z").ToQDateTime(), QDateTime(QDate(2035, 6, 30), QTime(23, 59, 59)));
    // The frozen clock is shared by the whole process, so it must be released before the test ends
    // or later tests would run in 2126.
    UnfreezeClock();
    // Text that is no date gives the zero date and raises nothing, so a caller has to test for
    // zero.
    EXPECT_EQ(DFeDataDeASN1("lixo").Value(), 0.0);
}

TEST(DFeCertificado, CNPJPelosBytesDaExtensao)
{
    // otherName 2.16.76.1.3.3 as e-CNPJ certificates carry it: A0 10, OCTET STRING of 14 digits.
    const QByteArray cnpj
        = QByteArray("\x30\x20\xA0\x1E\x06\x05\x60\x4C\x01\x03\x03\xA0\x10\x04\x0E", 15) + "12345678000195";
    EXPECT_EQ(DFeCNPJDeExtensao(cnpj), QStringLiteral("12345678000195"));
    // The responsible person's data: birth date (8), then the CPF (11).
    const QByteArray cpf = QByteArray("\x06\x05\x60\x4C\x01\x03\x01\xA0\x34\x04\x32", 11) + "01011980" + "12345678909"
        + QByteArray(33, '0');
    // The first eight digits, 01011980, are skipped and the next eleven are returned. The zeros
    // that follow stand for the rest of the field and must not leak into the result.
    EXPECT_EQ(DFeCNPJDeExtensao(cpf), QStringLiteral("12345678909"));
    // Data without a known identifier gives an empty text, not an error.
    EXPECT_EQ(DFeCNPJDeExtensao("nada"), QString());
}

TEST_F(OpenSSLTeste, NotaAssinadaVerificaNoXmlSec1ENoProprioBackEnd)
{
    const QByteArray assinado = Assinar(Nota());
    // An assertion, because the checks below make no sense if the signer returned something other
    // than the note.
    ASSERT_TRUE(assinado.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns="));
    EXPECT_FALSE(assinado.contains('\n'));
    // A signed note with a DOCTYPE would be useless here: the back-end refuses documents that
    // carry a DTD, its own output included.
    EXPECT_FALSE(assinado.contains("DOCTYPE"));
    EXPECT_TRUE(assinado.contains("<Reference URI=\"#" + kId + "\">"));
    EXPECT_TRUE(
        assinado.contains("<X509Certificate>" + TTestPki::Instancia().ECNPJ.CertDER.toBase64() + "</X509Certificate>"));
    // The signature has to be the last child of NFe, after the signed infNFe.
    EXPECT_TRUE(assinado.endsWith("</Signature></NFe>"));
    // The note's text reached the signature untouched, with the writer's ";" for line breaks.
    EXPECT_TRUE(assinado.contains("<infCpl>PEDIDO 123;OBRIGADO PELA PREFERENCIA</infCpl>"));

    QByteArray saida;
    // A separate program judges the signature first, so an error made alike in our signing and our
    // verification cannot hide itself.
    EXPECT_EQ(XmlSec1Verifica(assinado, &saida), 0) << saida.constData();

    QString msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, QStringLiteral("infNFe"))) << msg.toStdString();
    EXPECT_TRUE(msg.isEmpty());

    QByteArray alterado = assinado;
    // One character inside infNFe changes after signing, so the stored digest no longer matches
    // the content. Both verifiers must notice, and ours reports it by returning false with a
    // message.
    alterado.replace("PRODUTO DE TESTE 1", "PRODUTO DE TESTE 2");
    EXPECT_FALSE(ssl.VerificarAssinatura(alterado, msg, QStringLiteral("infNFe")));
    EXPECT_EQ(msg, QStringLiteral("Erro: Assinatura é inválida"));
    EXPECT_NE(XmlSec1Verifica(alterado), 0);
}

TEST_F(OpenSSLTeste, TextoUTF8PassaComoEstaPelaAssinatura)
{
    // The ampersand is already escaped. It must come out as &amp; once, neither decoded nor
    // escaped again, and the accented letters must stay as UTF-8 bytes rather than become numeric
    // references.
    const QByteArray texto = QStringLiteral("PROMOÇÃO VÁLIDA ATÉ SÁBADO &amp; DOMINGO").toUtf8();
    const QByteArray assinado = Assinar(Nota(1, texto));
    EXPECT_TRUE(assinado.contains("<infCpl>" + texto + "</infCpl>"));
    QString msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, QStringLiteral("infNFe"))) << msg.toStdString();
    QByteArray saida;
    EXPECT_EQ(XmlSec1Verifica(assinado, &saida), 0) << saida.constData();
}

TEST_F(OpenSSLTeste, AssinarUmaNotaJaAssinadaAssinaOElementoExistente)
{
    const QByteArray primeira = Assinar(Nota());
    const QByteArray segunda = Assinar(primeira);
    // The blank after the name matters: it keeps SignatureValue and SignatureMethod out of the
    // count, leaving just the Signature element itself.
    EXPECT_EQ(segunda.count("<Signature "), 1);
    QString msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(segunda, msg, QStringLiteral("infNFe"))) << msg.toStdString();
}

TEST_F(OpenSSLTeste, CertificadoVencidoAindaVerificaAIntegridade)
{
    TDFeSSL vencido;
    vencido.SetSSLLib(libOpenSSL);
    vencido.SetSenha(TTestPki::Instancia().Senha);
    vencido.SetDadosPFX(TTestPki::Instancia().Vencido.Pfx);
    // Signing with an expired certificate does not raise. The other facade then verifies the
    // result, which shows that verification looks at the integrity of the document and not at the
    // dates of the certificate.
    const QByteArray assinado = vencido.Assinar(Nota(), QStringLiteral("NFe"), QStringLiteral("infNFe"));
    QString msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, QStringLiteral("infNFe"))) << msg.toStdString();
}

TEST_F(OpenSSLTeste, ValidarContraOSchemaDaNFe)
{
    const QByteArray assinado = Assinar(Nota());
    QString msg;
    EXPECT_TRUE(ssl.Validar(assinado, SchemaNFe(), msg)) << msg.toStdString();
    EXPECT_TRUE(msg.isEmpty());

    QByteArray semNatOp = assinado;
    // Taking out natOp also breaks the signature, but Validar checks structure and does not look
    // at that. The next element, mod, now stands where natOp was expected, so the message names
    // mod.
    semNatOp.replace("<natOp>VENDA</natOp>", "");
    EXPECT_FALSE(ssl.Validar(semNatOp, SchemaNFe(), msg));
    // libxml2's code for an element out of place (1871) and its text naming the element.
    EXPECT_TRUE(msg.startsWith(QStringLiteral("1871 - "))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("mod"))) << msg.toStdString();

    // A document that cannot be parsed is reported like a schema error, by false and a message.
    // The two cases below differ: a schema that is not given or not found raises an exception.
    EXPECT_FALSE(ssl.Validar("<NFe", SchemaNFe(), msg));
    EXPECT_EQ(msg, QStringLiteral("Erro: unable to parse"));

    EXPECT_EQ(
        Mensagem([&] { ssl.Validar(assinado, QString(), msg); }), QStringLiteral("Arquivo de Schema não especificado"));
    EXPECT_EQ(Mensagem([&] { ssl.Validar(assinado, QStringLiteral("/nao/ha.xsd"), msg); }),
        QStringLiteral("Arquivo \r\n/nao/ha.xsd\r\nNão encontrado"));
}

TEST_F(OpenSSLTeste, CalcHashIgualAoOpenSSLDeLinhaDeComando)
{
    const QByteArray dados = Nota();
    const QString arquivo = GravarTemp(QStringLiteral("hash.xml"), dados);
    struct Caso {
        TSSLDgst digest;
        const char* opcao;
    } casos[] = { { dgstMD5, "-md5" }, { dgstSHA1, "-sha1" }, { dgstSHA256, "-sha256" }, { dgstSHA512, "-sha512" },
        { dgstRMD160, "-rmd160" } };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.opcao);
        QByteArray saida;
        ASSERT_EQ(Executar(QStringLiteral("openssl"),
                      { QStringLiteral("dgst"), QLatin1String(c.opcao), QStringLiteral("-r"), arquivo }, &saida),
            0);
        // With -r, openssl prints the digest, a blank and the file name, so the text before the
        // first blank is the digest. It is put in upper case because CalcHash writes its
        // hexadecimal that way.
        EXPECT_EQ(ssl.CalcHash(dados, c.digest, outHexa), saida.left(saida.indexOf(' ')).toUpper());
        // The second call covers the other input and the other output: a file instead of bytes,
        // and raw binary turned into hexadecimal here.
        EXPECT_EQ(ssl.CalcHashArquivo(arquivo, c.digest, outBinary).toHex().toUpper(),
            saida.left(saida.indexOf(' ')).toUpper());
    }
    // Signed SHA-256 equals "openssl dgst -sign" with the same key.
    const QString chave = GravarTemp(QStringLiteral("chave.pem"), [] {
        // The key comes out of the PKCS#12 only inside the test folder.
        QByteArray saida;
        // Without an output file openssl writes the key to its standard output, which ends up in
        // saida. The -nodes option leaves it unencrypted, so the signing command below does not
        // stop to ask for a password.
        Executar(QStringLiteral("openssl"),
            { QStringLiteral("pkcs12"), QStringLiteral("-in"), TTestPki::Instancia().ECNPJ.ArquivoPfx,
                QStringLiteral("-nocerts"), QStringLiteral("-nodes"), QStringLiteral("-passin"),
                QStringLiteral("pass:") + QString::fromLatin1(TTestPki::Instancia().Senha) },
            &saida);
        return saida;
    }());
    QByteArray assinatura;
    ASSERT_EQ(Executar(QStringLiteral("openssl"),
                  { QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sign"), chave,
                      QStringLiteral("-binary"), arquivo },
                  &assinatura),
        0);
    // Comparing byte by byte works because this signature has no random part: the same key and the
    // same data give the same bytes.
    EXPECT_EQ(ssl.CalcHash(dados, dgstSHA256, outBinary, true), assinatura);
}

TEST_F(OpenSSLTeste, DigestsAusentesDoProvedorPadraoSaoRecusados)
{
    for (TSSLDgst d : { dgstMD2, dgstMD4, dgstSHA }) {
        SCOPED_TRACE(SSLDgstToStr(d).toStdString());
        EXPECT_EQ(Mensagem([&] { ssl.CalcHash(QByteArray("abc"), d); }),
            QStringLiteral("Digest %1 não suportado em TDFeOpenSSL").arg(SSLDgstToStr(d)));
    }
}

TEST_F(OpenSSLTeste, ProtocolosAntigosSaoRecusados)
{
    for (TSSLType t : { LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_SSHv2 }) {
        // Each refusal has to come as an exception when the type is set, not later when a
        // connection is opened. The text starts with the version of the library, so just its
        // beginning is compared.
        const QString msg = Mensagem([&] { Back().SetSSLType(t); });
        EXPECT_TRUE(msg.startsWith(QStringLiteral("OpenSSL 3"))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QStringLiteral(", não suporta "))) << msg.toStdString();
    }
    EXPECT_TRUE(Mensagem([&] { Back().SetSSLType(LT_TLSv1_1); }).endsWith(QStringLiteral("não suporta TLSv1.1")));
    // The refusals above must not leave the back-end stuck: a supported protocol is still accepted
    // and read back.
    Back().SetSSLType(LT_TLSv1_2);
    EXPECT_EQ(Back().SSLType(), LT_TLSv1_2);
}

TEST_F(OpenSSLTeste, DocumentoComEntidadeOuDTDExternaERecusadoSemLerNada)
{
    // A listener stands where an outside DTD would be fetched from: nothing may connect to it.
    QTcpServer espiao;
    // Port 0 lets the system choose a free one, so the address below can be built only after
    // listen has succeeded.
    ASSERT_TRUE(espiao.listen(QHostAddress::LocalHost, 0));
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(espiao.serverPort()) + "/x.dtd";
    const QString segredo = GravarTemp(QStringLiteral("segredo.txt"), "SEGREDO");
    const QByteArray nota = Nota();
    // The offset right after the XML declaration, two characters past the start of "?>". A DOCTYPE
    // is legal there and would be malformed before the declaration.
    const qsizetype corpo = nota.indexOf("?>") + 2;
    // Three ways to reach outside the document: an entity naming a local file, an external DTD,
    // and a parameter entity that pulls one in. In the first, the note's own text is replaced by
    // &s; so that the entity is really used.
    const QByteArray hostis[] = {
        nota.left(corpo) + "<!DOCTYPE NFe [<!ENTITY s SYSTEM \"file://" + segredo.toUtf8() + "\">]>"
            + nota.mid(corpo).replace("PEDIDO 123", "&s;"),
        nota.left(corpo) + "<!DOCTYPE NFe SYSTEM \"" + url + "\">" + nota.mid(corpo),
        nota.left(corpo) + "<!DOCTYPE NFe [<!ENTITY % e SYSTEM \"" + url + "\"> %e;]>" + nota.mid(corpo),
    };
    // The counter belongs to the process, not to this test, so the value before is compared with
    // the value after instead of with zero.
    const int recusasAntes = DFeXmlSec::RecusasDeEntidadeExterna();
    for (const QByteArray& xml : hostis) {
        SCOPED_TRACE(xml.left(200).constData());
        const QString msg = Mensagem([&] { Assinar(xml); });
        EXPECT_TRUE(msg.contains(QStringLiteral("DTD"))) << msg.toStdString();
        QString erro;
        // The same document is refused in two styles: signing raises, while validation and
        // verification return false.
        EXPECT_FALSE(ssl.Validar(xml, SchemaNFe(), erro));
        EXPECT_FALSE(ssl.VerificarAssinatura(xml, erro, QStringLiteral("infNFe")));
    }
    // Gives the event loop a turn, so that a connection attempt already made would be seen by the
    // check that follows.
    QCoreApplication::processEvents();
    EXPECT_FALSE(espiao.hasPendingConnections());
    EXPECT_EQ(DFeXmlSec::RecusasDeEntidadeExterna(), recusasAntes); // refused before any parse
}

} // namespace
