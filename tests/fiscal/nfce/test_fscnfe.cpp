// The NF-e component and its note list without a tax authority: answer codes, schemas, service
// lookups, QR codes, contingency keys, the DANFE link, signing, validation, loading and saving.
#include "fiscal/xml/dfeAuxiliar.h"
#include "fscnfe_support.h"

#include <QDateTime>

using namespace fscnfeteste;
using dfeteste::Nota;

namespace {

// A table of our own: SP with a plain base, MG whose base already has a query, RS with its own
// QR key over the section it uses.
const QByteArray kTabelaQR = "[NFCe_SP_H]\r\nNfeAutorizacao_4.00=https://127.0.0.1:1/H/SP/ws/NFeAutorizacao4.asmx\r\n"
                             "URL-QRCode=https://qr.sp/qrcode\r\nURL-ConsultaNFCe=https://consulta.sp/nfce\r\n\r\n"
                             "[NFCe_MG_H]\r\nURL-QRCode=https://qr.mg/q?x=1\r\n\r\n"
                             "[NFCe_SVRS_H]\r\nURL-QRCode=https://qr.svrs/qrcode\r\n\r\n"
                             "[NFCe_RS_H]\r\nUsar=NFCe_SVRS_H\r\nURL-QRCode=https://qr.rs/qrcode-rs\r\n";

// Each test starts from the base fixture's component with its service table swapped for kTabelaQR,
// so the expected QR and consultation addresses rest on text in this file and not on the built-in
// table.
class FscNFeTeste : public FscNFeBase {
protected:
    void SetUp() override
    {
        // The base runs first so that nothing it configures can replace the service table set on
        // the next line.
        FscNFeBase::SetUp();
        nfe.Configuracoes()->Arquivos()->SetIniServicos(dfeteste::GravarTemp(QStringLiteral("qr.ini"), kTabelaQR));
    }
};

// Builds a note's moment from a date at a whole hour, 10:00 unless told otherwise. The QR tests
// hash this value or its day, so changing the default hour changes the expected dhEmi and hash of
// the 3.10 codes.
TDateTime MomentoQR(int ano, int mes, int dia, int hora = 10)
{
    return TDateTime::FromQDateTime(QDateTime(QDate(ano, mes, dia), QTime(hora, 0)));
}

} // namespace

TEST_F(FscNFeTeste, CodigosDeRespostaEServicos)
{
    // The flags overlap on purpose: the denied codes 110, 301, 302 and 303 also count as
    // confirmed, and 155 is both a cancellation and a registered event. 304 follows the denied run
    // but belongs to no group.
    const struct {
        int cStat;
        bool confirmada, cancelada, denegada, evento;
    } codigos[] = { { 100, true, false, false, false }, { 110, true, false, true, false },
        { 150, true, false, false, false }, { 301, true, false, true, false }, { 302, true, false, true, false },
        { 303, true, false, true, false }, { 304, false, false, false, false }, { 101, false, true, false, false },
        { 151, false, true, false, false }, { 155, false, true, false, true }, { 135, false, false, false, true },
        { 136, false, false, false, true }, { 573, false, false, false, false }, { 204, false, false, false, false },
        { 0, false, false, false, false } };
    for (const auto& c : codigos) {
        EXPECT_EQ(TFscNFe::CstatConfirmada(c.cStat), c.confirmada) << c.cStat;
        // Compared with the same column as CstatConfirmada: for the codes in this table the two
        // must agree.
        EXPECT_EQ(TFscNFe::CstatProcessado(c.cStat), c.confirmada) << c.cStat;
        EXPECT_EQ(TFscNFe::CstatCancelada(c.cStat), c.cancelada) << c.cStat;
        EXPECT_EQ(TFscNFe::CstatDenegada(c.cStat), c.denegada) << c.cStat;
        EXPECT_EQ(TFscNFe::CstatEventoRegistrado(c.cStat), c.evento) << c.cStat;
    }
    // The denied codes as the queries over STATUS_NFE (a text column) list them.
    EXPECT_EQ(TFscNFe::ListaSqlCstatDenegada(), QStringLiteral("('110', '301', '302', '303')"));

    // State 13 is the exception being pinned: NFC-e at 3.10 is not an authorisation there,
    // although it is for state 35, while at 4.00 it is one in both. The rows at 2.00 and 3.00 are
    // refused.
    const struct {
        TdfeVersaoDF versao;
        TdfeModeloDF modelo;
        int cUF;
        bool autorizacao;
    } autorizacoes[] = { { ve400, moNFe, 35, true }, { ve400, moNFCe, 13, true }, { ve400, moNFCe, 35, true },
        { ve310, moNFCe, 13, false }, { ve310, moNFCe, 35, true }, { ve310, moNFe, 35, true },
        { ve200, moNFe, 35, false }, { ve300, moNFe, 13, false } };
    for (const auto& a : autorizacoes)
        EXPECT_EQ(TFscNFe::EhAutorizacao(a.versao, a.modelo, a.cUF), a.autorizacao)
            << int(a.versao) << ' ' << int(a.modelo) << ' ' << a.cUF;

    // The schema comes from the text alone. An unknown root such as <outro/> falls back to schNfe,
    // spaces around the tpEvento code are ignored, and 210200 and 210240 share one schema.
    const struct {
        const char* xml;
        TSchemaNFe schema;
    } schemas[] = { { "<NFe><infNFe Id=\"x\">", schNfe }, { "<cancNFe><infCanc>", schcancNFe },
        { "<inutNFe><infInut>", schInutNFe }, { "<outro/>", schNfe },
        { "<infEvento><tpEvento> 110111 </tpEvento>", schEnvEventoCancNFe },
        { "<infEvento><tpEvento>210200</tpEvento>", schEnvConfRecebto },
        { "<infEvento><tpEvento>210240</tpEvento>", schEnvConfRecebto },
        { "<infEvento><tpEvento>110140</tpEvento>", schEnvEPEC },
        { "<infEvento><tpEvento>110110</tpEvento>", schEnvCCe } };
    for (const auto& s : schemas)
        EXPECT_EQ(TFscNFe::IdentificaSchema(QLatin1String(s.xml)), s.schema) << s.xml;

    EXPECT_EQ(nfe.GetNomeModeloDFe(), QStringLiteral("NFCe"));
    EXPECT_EQ(nfe.About(), QStringLiteral("FscNFe Ver: 2.0.0a"));
    // The version becomes part of the file name with two decimals, so 4.00 gives nfe_v4.00.xsd
    // even for the NFC-e model this fixture works with.
    EXPECT_EQ(
        nfe.GerarNomeArqSchema(LayNfeAutorizacao, 4.00), dfeteste::PastaSchemas() + QStringLiteral("nfe_v4.00.xsd"));
}

TEST_F(FscNFeTeste, AutorizacaoDoAmazonasEDaNFeNaTabelaEmbutida)
{
    // The built-in table (no external file): both models of AM at 4.00 reach the authorisation.
    TFscNFe interno;
    Configurar(interno);
    interno.Configuracoes()->WebServices()->SetUF(QStringLiteral("AM"));
    // One component serves both passes, so the second also shows that the lookup follows the model
    // set now and keeps nothing from the first.
    for (const TdfeModeloDF modelo : { moNFCe, moNFe }) {
        interno.Configuracoes()->Geral()->SetModeloDF(modelo);
        // Version and address start empty in each pass, so the values checked below can only come
        // from LerServicoDeParams.
        double versao = 0;
        QString url;
        interno.LerServicoDeParams(LayNfeAutorizacao, versao, url);
        EXPECT_EQ(versao, 4.00);
        EXPECT_EQ(url,
            modelo == moNFCe ? QStringLiteral("https://homnfce.sefaz.am.gov.br/nfce-services/services/NfeAutorizacao4")
                             : QStringLiteral("https://homnfe.sefaz.am.gov.br/services2/services/NfeAutorizacao4"));
    }
}

TEST_F(FscNFeTeste, ChaveDeContingencia)
{
    dfeNFe::TNFe estrangeiro;
    estrangeiro.Ide.tpNF = tnSaida;
    estrangeiro.Ide.tpEmis = teContingencia;
    estrangeiro.Ide.dEmi = MomentoQR(2026, 12, 5);
    estrangeiro.Dest.EnderDest.UF = QStringLiteral("EX");
    estrangeiro.Dest.idEstrangeiro = QStringLiteral("AB123");
    estrangeiro.Total.ICMSTot.vNF = Currency(12.35);
    // Read in pieces: 99 for a recipient in EX, 2 for teContingencia, fourteen zeros since the
    // foreign id AB123 is not used, 12.35 as 00000000001235, the flags 2 and 2, then day 05. The
    // check digit is modulo 11 with weights 2 to 9 from the right: the sum is 171, the remainder
    // 6, and 11 - 6 = 5.
    EXPECT_EQ(TFscNFe::GerarChaveContingencia(estrangeiro),
        QStringLiteral("99200000000000000000000000012352205"
                       "5"));

    // A municipality code of one digit leaves the text short of 35 digits: check digit 0.
    dfeNFe::TNFe curto;
    curto.Ide.tpNF = tnSaida;
    curto.Ide.dEmi = MomentoQR(2026, 12, 31);
    curto.Dest.EnderDest.cMun = 5;
    curto.Dest.EnderDest.UF = QStringLiteral("SP");
    curto.Dest.CNPJCPF = QStringLiteral(" 12345678909 ");
    curto.Total.ICMSTot.vNF = Currency(1);
    curto.Total.ICMSTot.vICMS = Currency(0.18);
    // Here the pieces are 5, then 0 for the emission type left at its default, the trimmed CPF
    // padded to 00012345678909, 1.00 as 00000000000100, flag 1 because vICMS is not zero, flag 2,
    // and day 31. That makes 34 digits, one too few for a check digit to be worked out.
    EXPECT_EQ(TFscNFe::GerarChaveContingencia(curto),
        QStringLiteral("5000012345678909000000000001001231"
                       "0"));
}

TEST_F(FscNFeTeste, LigacaoComODANFE)
{
    // Held by pointer so that it can be destroyed in mid-test while the component lives on. The
    // link is stored on both sides, so setting, clearing or destroying either one has to update
    // the other, or a dangling pointer would remain.
    auto danfe = std::make_unique<TFscNFeDANFEClass>();
    nfe.SetDANFE(danfe.get());
    EXPECT_EQ(danfe->FscNFe(), &nfe);
    danfe->SetFscNFe(nullptr); // from the DANFE's side
    EXPECT_EQ(nfe.DANFE(), nullptr);
    danfe->SetFscNFe(&nfe);
    EXPECT_EQ(nfe.DANFE(), danfe.get());
    danfe.reset(); // destroyed: the component forgets it
    EXPECT_EQ(nfe.DANFE(), nullptr);

    // By now the component has no DANFE, so printing through the list, printing one note and
    // making its PDF must all stop with the same message.
    Carregar();
    const QString semDanfe = QStringLiteral("Componente DANFE não associado.");
    EXPECT_EQ(Mensagem([&] { nfe.NotasFiscais().Imprimir(); }), semDanfe);
    EXPECT_EQ(Mensagem([&] { nfe.NotasFiscais()[0].Imprimir(); }), semDanfe);
    EXPECT_EQ(Mensagem([&] { nfe.NotasFiscais()[0].ImprimirPDF(); }), semDanfe);

    // The component destroyed first: the DANFE's link is cleared.
    TFscNFeDANFEClass outro;
    {
        TFscNFe temporario;
        temporario.SetDANFE(&outro);
        EXPECT_EQ(outro.FscNFe(), &temporario);
    }
    EXPECT_EQ(outro.FscNFe(), nullptr);
}

TEST_F(FscNFeTeste, QRCodeAte310)
{
    // The expected dhEmi and hash are fixed text, so the time-zone mode is set here and not left
    // to a default.
    nfe.Configuracoes()->WebServices()->TimeZoneConf().SetModoDeteccao(tzDFE);
    const QString digest = QStringLiteral("Q2FyaW9jYSBkaWdlc3QgdmFsdWU=");
    // State 35: lower-case hexadecimals, no recipient.
    EXPECT_EQ(nfe.GetURLQRCode(35, taHomologacao, QStringLiteral("NFe") + kChave, QStringLiteral("  "),
                  MomentoQR(2026, 7, 1), Currency(5), Currency(), digest, 3.10),
        QStringLiteral("https://qr.sp/qrcode?chNFe=35261212345678000195650010000001231123456784&nVersao=100&tpAmb=2"
                       "&dhEmi=323032362d30372d30315431303a30303a30302d30333a3030&vNF=5.00&vICMS=0.00"
                       "&digVal=513246796157396a5953426b6157646c63335167646d46736457553d&cIdToken=000001"
                       "&cHashQRCode=DF0F257E67075A246EEC7EB9F3E93582D5B04DCA"));
    // State 31: upper case, a recipient, a base that already has a query.
    EXPECT_EQ(nfe.GetURLQRCode(31, taHomologacao, QStringLiteral("31261212345678000195650010000001231123456784"),
                  QStringLiteral(" 12345678909"), MomentoQR(2026, 7, 1), Currency(5), Currency(0.9), digest, 3.10),
        QStringLiteral("https://qr.mg/q?x=1&chNFe=31261212345678000195650010000001231123456784&nVersao=100&tpAmb=2"
                       "&cDest=12345678909&dhEmi=323032362D30372D30315431303A30303A30302D30333A3030&vNF=5.00"
                       "&vICMS=0.90&digVal=513246796157396A5953426B6157646C63335167646D46736457553D&cIdToken=000001"
                       "&cHashQRCode=546AC8F9F6005E472120D47B23B7083B68BBD6E7"));
}

TEST_F(FscNFeTeste, QRCodeVersao2)
{
    const QString digest = QStringLiteral("Q2FyaW9jYSBkaWdlc3QgdmFsdWU=");
    // Offline: day, total and the digest's hexadecimal join the hashed fields.
    EXPECT_EQ(nfe.GetURLQRCode(35, taHomologacao, kChave, {}, MomentoQR(2026, 12, 5), Currency(5), Currency(), digest,
                  4.00, teOffLine),
        QStringLiteral("https://qr.sp/qrcode?p=35261212345678000195650010000001231123456784|2|2|05|5.00|"
                       "513246796157396A5953426B6157646C63335167646D46736457553D|1|"
                       "AE73CE82C32880205E45A6DFBC28016B4E171749"));
    // RS: its own key wins over the section it uses.
    EXPECT_TRUE(
        nfe.GetURLQRCode(43, taHomologacao, kChave, {}, MomentoQR(2026, 12, 5), Currency(5), Currency(), digest, 4.00)
            .startsWith(QStringLiteral("https://qr.rs/qrcode-rs?p=")));

    // Online, through the signing of the note: the key's fields, cIdToken without zeros, urlChave.
    NotaFiscal& n = Carregar();
    // Signing fills infNFeSupl as well as the signature, so the note needs no separate call to get
    // its QR code. Being an online note, it carries neither day, total nor digest.
    n.Assinar();
    EXPECT_EQ(n.NFe.infNFeSupl.qrCode,
        QStringLiteral("https://qr.sp/qrcode?p=35261212345678000195650010000001231123456784|2|2|1|"
                       "01CFCD619B332F6EFDCAC6B549FCDB1DDCD0119A"));
    EXPECT_EQ(n.NFe.infNFeSupl.urlChave, QStringLiteral("https://consulta.sp/nfce"));
    // The bars and the address sit inside CDATA, and the supplement must come right before
    // Signature. The signature has to verify with the supplement in place.
    EXPECT_TRUE(n.XMLAssinado().contains("<infNFeSupl><qrCode><![CDATA[https://qr.sp/qrcode?p=3526"));
    EXPECT_TRUE(n.XMLAssinado().contains("<urlChave>https://consulta.sp/nfce</urlChave></infNFeSupl><Signature"));
    EXPECT_EQ(XmlSec1(n.XMLAssinado()), 0);
}

TEST_F(FscNFeTeste, SemCSCNadaEAssinadoNemGravado)
{
    // The CSC is needed for the QR hash. Without it signing has to fail as a whole: no signature
    // in the text, no digest in the note's data and no file in the documents folder.
    nfe.Configuracoes()->Geral()->SetCSC(QString());
    NotaFiscal& n = Carregar();
    EXPECT_EQ(Mensagem([&] { n.Assinar(); }), QStringLiteral("CSC não informado: QR-Code da NFC-e não gerado"));
    EXPECT_FALSE(XmlEstaAssinado(n.XMLOriginal()));
    EXPECT_TRUE(n.NFe.signature.DigestValue.isEmpty());
    EXPECT_EQ(Arquivos(Docs()), QStringList());
    // Sending signs the notes itself, so it must stop at the same message and likewise leave no
    // file behind.
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(1, false, true); }),
        QStringLiteral("CSC não informado: QR-Code da NFC-e não gerado"));
    EXPECT_EQ(Arquivos(Docs()), QStringList());
}

TEST_F(FscNFeTeste, EnviarRecusaLoteVazioOuGrande)
{
    // The number and the text forms of the batch id are both used in this test, so both overloads
    // go through the size checks.
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(1); }), QStringLiteral("ERRO: Nenhuma NF-e adicionada ao Lote"));
    // One more than the limit of 50. The same note is loaded each time and the list keeps the
    // repeats, which is why the message counts 51.
    for (int i = 0; i < 51; ++i)
        nfe.NotasFiscais().LoadFromString(Nota(), false);
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(QStringLiteral("1")); }),
        QStringLiteral("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51"));
    // The batch size must be checked before any note is signed or saved: an empty digest on each
    // note, an empty folder and an idle status show that the refusal came first.
    for (int i = 0; i < nfe.NotasFiscais().Count(); ++i)
        ASSERT_TRUE(nfe.NotasFiscais()[i].NFe.signature.DigestValue.isEmpty());
    EXPECT_EQ(Arquivos(Docs()), QStringList());
    EXPECT_EQ(nfe.Status(), stIdle);
}

TEST_F(FscNFeTeste, AssinarGravaONotaVerificavel)
{
    NotaFiscal& n = Carregar();
    n.Assinar();
    EXPECT_EQ(XmlSec1(n.XMLAssinado()), 0);
    // Exactly one file, named by the key plus -nfe.xml. Its bytes must equal the signed text held
    // in memory, because a signature may no longer verify once the content is rewritten.
    EXPECT_EQ(Arquivos(Docs()), QStringList { kChave + QStringLiteral("-nfe.xml") });
    const QByteArray gravado = LerArquivo(Docs() + u'/' + kChave + QStringLiteral("-nfe.xml"));
    EXPECT_EQ(gravado, n.XMLAssinado());
    EXPECT_EQ(XmlSec1(gravado), 0);
    EXPECT_FALSE(n.NFe.signature.DigestValue.isEmpty());
    // The signature must point at the note's own Id, which is NFe followed by the key.
    EXPECT_TRUE(n.XMLAssinado().contains("<Reference URI=\"#NFe" + kChave.toLatin1() + '"'));
    // No saved file holds the CSC or the certificate's password.
    for (const QString& a : Arquivos(pasta.path())) {
        const QByteArray dados = LerArquivo(pasta.path() + u'/' + a);
        EXPECT_FALSE(dados.contains(kCSC.toLatin1())) << a.toStdString();
        EXPECT_FALSE(dados.contains(TTestPki::Instancia().Senha)) << a.toStdString();
    }
}

TEST_F(FscNFeTeste, CertificadoDeOutraEmpresa)
{
    // The certificate is valid for signing but belongs to another CNPJ than the note's issuer. The
    // mismatch must be caught before anything is saved.
    nfe.Configuracoes()->Certificados()->SetArquivoPFX(TTestPki::Instancia().OutraEmpresa.ArquivoPfx);
    NotaFiscal& n = Carregar();
    EXPECT_EQ(Mensagem([&] { n.Assinar(); }),
        QStringLiteral("O CNPJ do Documento é diferente do CNPJ do Certificado Digital"));
    EXPECT_EQ(Arquivos(Docs()), QStringList());
}

TEST_F(FscNFeTeste, ValidarComESemMensagemDoValidador)
{
    NotaFiscal& n = Carregar();
    n.Assinar();
    // Validar reports failure by throwing, so returning normally is the passing result.
    n.Validar(); // the note as written passes

    // A product code beyond the layout's 60 characters: the writer alerts, the schema refuses.
    n.NFe.Det.Items(0).Prod.cProd = QString(61, u'9');
    // Signing again writes the XML anew from the changed data. Without this, Alertas would stay
    // empty and Validar would still see the earlier, valid text.
    n.Assinar();
    ASSERT_FALSE(n.Alertas.isEmpty());
    const QString curta = QStringLiteral("Falha na validação dos dados da nota: 123\r\n") + n.Alertas;
    // With ExibirErroSchema off, the exception carries only the heading with note number 123 and
    // the writer's alerts, and ErroValidacao keeps the same text.
    nfe.Configuracoes()->Geral()->ExibirErroSchema = false;
    EXPECT_EQ(Mensagem([&] { n.Validar(); }), curta);
    EXPECT_EQ(n.ErroValidacao, curta);
    nfe.Configuracoes()->Geral()->ExibirErroSchema = true;
    // Switched on, the message is the short one, a line break and then the validator's own text,
    // which names the element cProd. ErroValidacaoCompleto keeps this long form.
    const QString completa = Mensagem([&] { n.Validar(); });
    EXPECT_TRUE(completa.startsWith(curta + QStringLiteral("\r\n"))) << completa.toStdString();
    EXPECT_TRUE(completa.contains(QLatin1String("cProd"))) << completa.toStdString();
    EXPECT_EQ(n.ErroValidacaoCompleto, completa);
}

TEST_F(FscNFeTeste, NotaDentroDeNfeProcValida)
{
    NotaFiscal& n = Carregar();
    n.Assinar();
    QByteArray semDeclaracao = n.XMLAssinado();
    // An XML declaration may stand only at the start of a document, so the note's own is cut off,
    // up to and including the two characters of ?>, before the note is wrapped.
    semDeclaracao = semDeclaracao.mid(semDeclaracao.indexOf("?>") + 2);
    const QByteArray proc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                            "xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
        + semDeclaracao + "<protNFe versao=\"4.00\"><infProt/></protNFe></nfeProc>";
    // The wrapped text already holds a signature, so XMLAssinado must hand it back byte for byte
    // and not sign again. Validation then has to look at the NFe inside: the protocol here is just
    // an empty infProt.
    n.SetXMLOriginal(proc);
    EXPECT_EQ(n.XMLAssinado(), proc);
    n.Validar();
}

TEST_F(FscNFeTeste, VerificarAssinatura)
{
    QString erros;
    // An empty list counts as a failure, with its own message, and not as nothing to complain
    // about.
    EXPECT_FALSE(nfe.NotasFiscais().VerificarAssinatura(erros));
    EXPECT_EQ(erros, QStringLiteral("Nenhuma NFe carregada"));

    NotaFiscal& n = Carregar();
    n.Assinar();
    EXPECT_TRUE(nfe.NotasFiscais().VerificarAssinatura(erros)) << erros.toStdString();
    QByteArray alterado = n.XMLAssinado();
    // Changes signed content but keeps the old signature, so the digest no longer matches. The
    // test note must contain RUA A, otherwise nothing changes and the signature still verifies.
    alterado.replace("RUA A", "RUA B");
    n.SetXMLOriginal(alterado);
    EXPECT_FALSE(nfe.NotasFiscais().VerificarAssinatura(erros));
    EXPECT_TRUE(erros.startsWith(QStringLiteral("Falha na validação da assinatura da nota: 123\r\n")))
        << erros.toStdString();
    // The closing line break keeps the messages apart when more than one note fails.
    EXPECT_TRUE(erros.endsWith(QStringLiteral("\r\n")));
}

TEST_F(FscNFeTeste, LoadFromStringCortaCadaDocumentoNoSeuFim)
{
    const QByteArray nota = Nota();
    // The bare element without the declaration, so that copies can be joined or wrapped freely.
    const QByteArray nfeElem = nota.mid(nota.indexOf("<NFe"));
    const QByteArray proc = "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + nfeElem
        + "<protNFe versao=\"4.00\"><infProt><nProt>135260000000001</nProt><cStat>100</cStat></infProt></protNFe>"
          "</nfeProc>";
    const QByteArray procAntigo
        = "<procNFe versao=\"4.00\">" + nfeElem + "<protNFe versao=\"4.00\"></protNFe></procNFe>";
    // In nfeProc and procNFe the first </NFe> is not the end of the document: cutting there would
    // lose the protocol, so the outer tag decides. The last row drops the six characters of
    // </NFe>, and an unfinished note must add nothing to the list.
    const struct {
        const char* caso;
        QByteArray texto;
        QList<QByteArray> documentos;
    } casos[] = {
        { "dois NFe colados", nfeElem + nfeElem, { nfeElem, nfeElem } },
        { "um nfeProc", proc, { proc } },
        { "um procNFe", procAntigo, { procAntigo } },
        { "NFe e depois nfeProc", nfeElem + "\r\n" + proc, { nfeElem, proc } },
        { "sem </NFe>", nfeElem.left(nfeElem.size() - 6), {} },
    };
    for (const auto& c : casos) {
        // A new component for each case, so the count starts at zero and the result depends on
        // this text alone.
        TFscNFe outro;
        Configurar(outro);
        EXPECT_EQ(outro.NotasFiscais().LoadFromString(c.texto, false), !c.documentos.isEmpty()) << c.caso;
        ASSERT_EQ(outro.NotasFiscais().Count(), c.documentos.size()) << c.caso;
        for (int i = 0; i < outro.NotasFiscais().Count(); ++i) {
            const QByteArray& x = outro.NotasFiscais()[i].XMLOriginal();
            // Each document is stored as it was cut, with a UTF-8 declaration of its own put in
            // front.
            EXPECT_EQ(x, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + c.documentos[i]) << c.caso << ' ' << i;
            EXPECT_EQ(outro.NotasFiscais()[i].NumID(), kChave) << c.caso;
        }
    }
    // Notes loaded before count.
    Carregar();
    // The text holds no note, yet the result is true because the list is not empty: the return
    // value tells whether there are notes, not whether this call added one.
    EXPECT_TRUE(nfe.NotasFiscais().LoadFromString("<nada/>"));
    EXPECT_EQ(nfe.NotasFiscais().Count(), 1);

    // From a file: each note names it.
    const QString arquivo = dfeteste::GravarTemp(QStringLiteral("duas.xml"), nfeElem + nfeElem);
    // Cleared so that the count of 2 comes from the file alone.
    nfe.NotasFiscais().Clear();
    EXPECT_TRUE(nfe.NotasFiscais().LoadFromFile(arquivo));
    ASSERT_EQ(nfe.NotasFiscais().Count(), 2);
    EXPECT_EQ(nfe.NotasFiscais()[0].NomeArq, arquivo);
    EXPECT_EQ(nfe.NotasFiscais()[1].NomeArq, arquivo);
}

TEST_F(FscNFeTeste, XMLOriginalFicaEmUTF8)
{
    NotaFiscal& n = Carregar();
    // Text declared as UTF-8 is kept byte for byte, whatever the quotes or letter case of its
    // declaration. Text declared ISO-8859-1 is converted and its declaration rewritten. Undeclared
    // text with the lone byte E7 is read as Latin-1, becoming C3 A7, and gains a declaration.
    const struct {
        QByteArray entrada, guardado;
    } casos[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA7</a>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA7</a>" },
        { "<?xml version='1.0' encoding='utf-8'?><a/>", "<?xml version='1.0' encoding='utf-8'?><a/>" },
        { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE7</a>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA7</a>" },
        { "<a>\xE7</a>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA7</a>" },
    };
    for (const auto& c : casos) {
        n.SetXMLOriginal(c.entrada);
        EXPECT_EQ(n.XMLOriginal(), c.guardado) << c.entrada.toStdString();
    }
}

TEST_F(FscNFeTeste, GravarXMLPelasPastasConfiguradas)
{
    const QString chave = kChave + QStringLiteral("-nfe.xml");
    // The rows fix the order of precedence: a folder inside the name beats the folder argument,
    // which in turn beats the configured folders, so "pasta dada" gets no CNPJ level even with
    // that option on.
    const struct {
        const char* caso;
        bool porCNPJ, porModelo, porMes;
        QString nome, pasta, esperado;
    } casos[] = {
        { "padrão", false, false, false, {}, {}, QStringLiteral("Docs/") + chave },
        { "por CNPJ e modelo", true, true, false, {}, {}, QStringLiteral("Docs/12345678000195/NFCe/") + chave },
        { "por mês", false, false, true, {}, {}, QStringLiteral("Docs/202612/") + chave },
        { "pasta dada", true, false, false, {}, QStringLiteral("outra"), QStringLiteral("outra/") + chave },
        { "nome dado", false, false, false, QStringLiteral("x.xml"), QStringLiteral("outra/"),
            QStringLiteral("outra/x.xml") },
        { "nome com pasta", false, false, false, QStringLiteral("propria/y.xml"), QStringLiteral("ignorada"),
            QStringLiteral("propria/y.xml") },
    };
    for (const auto& c : casos) {
        TFscNFe outro;
        Configurar(outro);
        auto* arq = outro.Configuracoes()->Arquivos();
        arq->SepararPorCNPJ = c.porCNPJ;
        arq->SepararPorModelo = c.porModelo;
        arq->SepararPorMes = c.porMes;
        // Lets the month folder follow the note's issue date, 202612, so the expected path does
        // not depend on the day the test runs.
        arq->EmissaoPathNFe = true;
        outro.NotasFiscais().LoadFromString(Nota());
        NotaFiscal& n = outro.NotasFiscais()[0];
        // Names holding a folder are placed under the temporary directory, so no case writes
        // elsewhere. A plain name stays plain, to be joined to the folder by GravarXML.
        const QString nome = c.nome.contains(u'/') ? pasta.path() + u'/' + c.nome : c.nome;
        const QString dir = c.pasta.isEmpty() ? QString() : pasta.path() + u'/' + c.pasta;
        ASSERT_TRUE(n.GravarXML(nome, dir)) << c.caso;
        // Both sides are normalised because some rows give the folder with a closing slash and
        // others without.
        EXPECT_EQ(QDir::cleanPath(n.NomeArq), QDir::cleanPath(pasta.path() + u'/' + c.esperado)) << c.caso;
        EXPECT_EQ(LerArquivo(n.NomeArq), n.XMLOriginal()) << c.caso;
    }
    dfeNFe::TNFe vazia;
    // A note just added has no Id, and since the file name is built from it, the path cannot be
    // worked out and the call must throw.
    NotaFiscal& sem = nfe.NotasFiscais().Add();
    EXPECT_EQ(
        Mensagem([&] { sem.CalcularNomeArquivoCompleto(); }), QStringLiteral("ID Inválido. Impossível Salvar XML"));
}

TEST_F(FscNFeTeste, ConferenciaDaChave)
{
    NotaFiscal& n = Carregar();
    ASSERT_TRUE(n.ValidarConcatChave());
    // Each entry spoils one field that the key repeats: 35, 2612, 12345678000195, 65, 001,
    // 000000123, 1 and 12345678, followed by the check digit. Year and month get an entry each, as
    // 2612 would become 2512 or 2611. The day is not part of the key.
    const std::function<void(dfeNFe::TNFe&)> erros[] = {
        [](dfeNFe::TNFe& x) { x.Ide.cUF = 31; },
        [](dfeNFe::TNFe& x) { x.Ide.dEmi = MomentoQR(2025, 12, 12); },
        [](dfeNFe::TNFe& x) { x.Ide.dEmi = MomentoQR(2026, 11, 12); },
        [](dfeNFe::TNFe& x) { x.Emit.CNPJCPF = QStringLiteral("12345678000276"); },
        [](dfeNFe::TNFe& x) { x.Ide.modelo = 55; },
        [](dfeNFe::TNFe& x) { x.Ide.serie = 2; },
        [](dfeNFe::TNFe& x) { x.Ide.nNF = 124; },
        [](dfeNFe::TNFe& x) { x.Ide.tpEmis = teOffLine; },
        [](dfeNFe::TNFe& x) { x.Ide.cNF = 12345679; },
    };
    int linha = 0;
    for (const auto& erro : erros) {
        // A newly loaded note for each error, so that one spoiled field never hides the next.
        NotaFiscal& m = Carregar();
        erro(m.NFe);
        EXPECT_FALSE(m.ValidarConcatChave()) << linha++;
    }
}

TEST_F(FscNFeTeste, GravarTXTSoAte310)
{
    // With no notes there is nothing to write, and the result is false.
    EXPECT_FALSE(nfe.NotasFiscais().GravarTXT());
    for (int i = 0; i < 2; ++i) {
        // Carregar adds to the list, so after two passes it holds two notes, both set to 3.10, the
        // last version this text layout accepts here.
        NotaFiscal& n = Carregar();
        n.NFe.infNFe.SetVersao(3.10);
    }
    ASSERT_TRUE(nfe.NotasFiscais().GravarTXT());
    const QByteArray txt = LerArquivo(Docs() + QStringLiteral("/NFe.TXT"));
    // The header carries the number of notes, and below it each note opens with its own A record,
    // hence the count of 2.
    EXPECT_TRUE(txt.startsWith("NOTA FISCAL|2\r\n")) << txt.left(80).toStdString();
    EXPECT_EQ(txt.count("\r\nA|3.10|NFe" + kChave.left(10).toLatin1()), 2) << txt.left(300).toStdString();

    for (int i = 0; i < nfe.NotasFiscais().Count(); ++i)
        nfe.NotasFiscais()[i].NFe.infNFe.SetVersao(4.00);
    // At 4.00 the refusal must come before the file is opened, so that not even an empty one is
    // left behind.
    EXPECT_FALSE(nfe.NotasFiscais().GravarTXT(pasta.path() + QStringLiteral("/nao.txt")));
    EXPECT_FALSE(QFile::exists(pasta.path() + QStringLiteral("/nao.txt")));
}
