// One web-service call through the template: envelope, saved traffic, expiry check and retries,
// against a local HTTPS server that asks for the client certificate.
#include "fiscal/nfce/FscDFeWebService.h"
#include "fscnfe_support.h"
#include "platform/sys/Clock.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DFeTeste.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dfeteste;

namespace {

// Holds no XML declaration, because the declaration is expected to appear in front of these bytes
// in the saved file and in front of the whole envelope on the wire.
const QByteArray kConsStatServ
    = "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
      "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";

// A status-like service: address from the table, a fixed request, 107 is success.
class TStatusTeste : public TDFeWebService {
public:
    // The two stems end up in the names of saved files: with the clock frozen by the fixture, the
    // request is 20261212102030-ped-sta.xml and its envelope 20261212102030-ped-sta-soap.xml.
    explicit TStatusTeste(TFscDFe* o)
        : TDFeWebService(o)
    {
        FPArqEnv = QStringLiteral("ped-sta");
        FPArqResp = QStringLiteral("sta");
    }
    // Read by DefinirServicoEAction on each run, so a test that wants another action must assign
    // it before Executar or MontarEnvelope. The same holds for Dados and DefinirDadosMsg.
    QString Acao = QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF");
    // Null means that the address comes from the table. The test is isNull, so an empty but
    // non-null string would be used as the address.
    QString UrlFixa;
    QByteArray Dados = kConsStatServ;
    void SemCabecalho() { FPHeaderElement.clear(); }
    // Runs just the steps that build the envelope, with no address, file or connection. The
    // envelope step comes last because it wraps what the other two set: the service namespace and
    // the request text.
    void MontarEnvelope()
    {
        DefinirServicoEAction();
        DefinirDadosMsg();
        DefinirEnvelopeSoap();
    }
    // Counts the runs of the closing step, so a test can tell that it ran once even when Executar
    // ended in an exception.
    int Finalizados = 0;

protected:
    void DefinirURL() override
    {
        FPVersaoServico = QStringLiteral("4.00");
        // The lookup arguments have to match what Tabela writes: NFCe, SP and homologation select
        // section [NFCe_SP_H], and the service with version 4.00 selects the key
        // NfeStatusServico_4.00.
        FPURL = !UrlFixa.isNull() ? UrlFixa
                                  : FPDFeOwner->LerURLDeParams(QStringLiteral("NFCe"), QStringLiteral("SP"),
                                      taHomologacao, QStringLiteral("NfeStatusServico"), 4.00);
    }
    void DefinirServicoEAction() override
    {
        FPServico = QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4");
        FPSoapAction = Acao;
    }
    void DefinirDadosMsg() override { FPDadosMsg = Dados; }
    QString GerarVersaoDadosSoap() override { return QStringLiteral("<versaoDados>4.00</versaoDados>"); }
    // Success is a plain search for the code in the raw answer, so a bare cStat element without an
    // envelope is enough for a test server. An empty answer gives false, which the handled-failure
    // case below depends on.
    bool TratarResposta() override
    {
        FPRetWS = FPRetornoWS;
        return FPRetornoWS.contains("<cStat>107</cStat>");
    }
    void FinalizarServico() override { ++Finalizados; }
};

class TSemUrl : public TStatusTeste {
public:
    using TStatusTeste::TStatusTeste;

protected:
    // Leaves the address unset instead of raising an error, so the check inside Executar is what
    // has to stop the call.
    void DefinirURL() override { }
};

class WebServiceTeste : public ::testing::Test {
protected:
    // Gives each test a component that can present a client certificate and verify the local
    // server through the test CA. The clock is frozen at 2026-12-12 10:20:30 because saved file
    // names start with that moment, as 20261212102030.
    void SetUp() override
    {
        SetProgramFolder(pasta.path());
        TConfiguracoes* c = dfe.Configuracoes();
        c->Geral()->SetSSLLib(libOpenSSL);
        c->Certificados()->SetArquivoPFX(TTestPki::Instancia().ECNPJ.ArquivoPfx);
        c->Certificados()->SetSenha(TTestPki::Instancia().Senha);
        c->Certificados()->SetArquivoCA(TTestPki::Instancia().CA.ArquivoCertPEM);
        c->WebServices()->SetTimeOut(kEsperaSimuladorMs);
        c->Arquivos()->SetPathSalvar(salvar());
        FreezeClock(EncodeDate(2026, 12, 12) + EncodeTime(10, 20, 30, 0));
    }
    // The clock and the program folder are shared by the whole process, so they are put back here
    // for the tests that run afterwards.
    void TearDown() override
    {
        UnfreezeClock();
        SetProgramFolder(QString());
    }
    QString salvar() const { return pasta.path() + QStringLiteral("/docs/"); }
    // Sorted by name, so expected lists must be in that order: "-ped-sta-soap.xml" precedes
    // "-ped-sta.xml" because '-' sorts before '.'. A folder that does not exist gives an empty
    // list.
    QStringList Salvos() const { return QDir(salvar()).entryList(QDir::Files, QDir::Name); }
    // Replaces the address table with one section and one entry. Callers run LerParamsIni
    // afterwards and before Executar, so that the lookup sees the new address.
    void Tabela(const QString& url)
    {
        dfe.Configuracoes()->WebServices()->SetParams(
            { QStringLiteral("[NFCe_SP_H]"), QStringLiteral("NfeStatusServico_4.00=") + url });
    }

    // Declared before dfe and therefore destroyed after it: the folder still exists while the
    // component, whose save path lies inside it, is being torn down.
    QTemporaryDir pasta;
    TFscDFe dfe;
};

using fscnfeteste::Mensagem;

TEST_F(WebServiceTeste, EnvelopeComESemCabecalho)
{
    TStatusTeste ws(&dfe);
    ws.MontarEnvelope();
    EXPECT_EQ(ws.EnvelopeSoap(),
        QByteArray(
            "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"
            "<soap12:Header><nfeCabecMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"
            "<cUF>35</cUF><versaoDados>4.00</versaoDados></nfeCabecMsg></soap12:Header>"
            "<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"
            "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
            "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ></nfeDadosMsg></soap12:Body></soap12:Envelope>"));

    // The same object is built a second time. Without a header element the whole soap12:Header
    // disappears rather than staying as an empty tag, and nothing of the first envelope remains.
    ws.SemCabecalho();
    ws.MontarEnvelope();
    EXPECT_EQ(ws.EnvelopeSoap(),
        QByteArray(
            "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"
            "<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"
            "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
            "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ></nfeDadosMsg></soap12:Body></soap12:Envelope>"));
}

TEST_F(WebServiceTeste, SemEnderecoFalhaAntesDeGravarOuEnviar)
{
    TSemUrl ws(&dfe);
    EXPECT_EQ(Mensagem([&] { ws.Executar(); }), QStringLiteral("URL não definida para: TSemUrl"));
    // No file may be left behind: the missing address has to be noticed before the request is
    // saved.
    EXPECT_TRUE(Salvos().isEmpty());
}

TEST_F(WebServiceTeste, ChamadaCompletaGravaOsArquivosConformeAsDuasOpcoes)
{
    const QByteArray resposta = "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                                "<retConsStatServ><cStat>107</cStat></retConsStatServ></soap:Body></soap:Envelope>";
    // The first flag governs the bare request and answer, the second the same two in their SOAP
    // envelopes. The four combinations show that neither flag affects the other's files.
    const struct {
        bool geral, ws;
        QStringList arquivos;
    } casos[] = {
        { true, true,
            { "20261212102030-ped-sta-soap.xml", "20261212102030-ped-sta.xml", "20261212102030-sta-soap.xml",
                "20261212102030-sta.xml" } },
        { true, false, { "20261212102030-ped-sta.xml", "20261212102030-sta.xml" } },
        { false, true, { "20261212102030-ped-sta-soap.xml", "20261212102030-sta-soap.xml" } },
        { false, false, {} },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.geral).arg(c.ws).toStdString());
        // The frozen clock gives every case the same file names, so files left by the previous
        // case would be counted as this one's.
        QDir(salvar()).removeRecursively();
        // A new server for each case starts its request count afresh. Its address is new too,
        // which is why the table is written and read again below.
        TServidorHttps servidor(TTestPki::Instancia().Servidor127);
        servidor.CorpoResposta = resposta;
        Tabela(servidor.Url(QStringLiteral("/ws/NFeStatusServico4.asmx")));
        dfe.LerParamsIni(false);
        dfe.Configuracoes()->Geral()->Salvar = c.geral;
        dfe.Configuracoes()->WebServices()->Salvar = c.ws;

        TStatusTeste ws(&dfe);
        EXPECT_TRUE(ws.Executar());
        EXPECT_EQ(ws.Finalizados, 1);
        EXPECT_EQ(servidor.Requisicoes, 1);
        // Comparing the DER bytes received by the server shows that the configured certificate was
        // presented in the TLS handshake, not merely loaded.
        EXPECT_EQ(servidor.CertificadoCliente.toDer(), TTestPki::Instancia().ECNPJ.CertDER);
        EXPECT_TRUE(servidor.Cabecalhos.startsWith("POST /ws/NFeStatusServico4.asmx HTTP/1.1\r\n"));
        EXPECT_EQ(servidor.Cabecalho("SOAPAction"),
            QByteArray("\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF\""));
        // The declaration is 38 bytes long (5+1+13+1+16+2), so mid(38) drops it from the envelope
        // kept after the call. MontarEnvelope produces no declaration; it is there only once
        // Executar has run.
        EXPECT_EQ(servidor.Corpo, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + ws.EnvelopeSoap().mid(38));
        EXPECT_EQ(Salvos(), c.arquivos);
        if (c.geral) {
            QFile f(salvar() + QStringLiteral("20261212102030-ped-sta.xml"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kConsStatServ);
        }
    }
}

TEST_F(WebServiceTeste, PedidoUTF8NaoAssinadoEGravadoComoFoiEntregue)
{
    // An unsigned request with accents: both saved files hold its own bytes after the declaration.
    const QByteArray declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // The escapes are the UTF-8 bytes of "ç" and "ã". A hex escape takes in every hex digit that
    // follows it, and the last one ends properly only because 'o' is not a hex digit.
    const QByteArray pedido = "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                              "<tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ>"
                              "<xObs>Opera\xc3\xa7\xc3\xa3o</xObs></consStatServ>";
    TServidorHttps servidor(TTestPki::Instancia().Servidor127);
    servidor.CorpoResposta = "<cStat>107</cStat>";
    Tabela(servidor.Url(QStringLiteral("/ws/NFeStatusServico4.asmx")));
    dfe.LerParamsIni(false);
    dfe.Configuracoes()->Geral()->Salvar = true;
    dfe.Configuracoes()->WebServices()->Salvar = true;
    TStatusTeste ws(&dfe);
    ws.Dados = pedido;
    EXPECT_TRUE(ws.Executar());
    QFile dados(salvar() + QStringLiteral("20261212102030-ped-sta.xml"));
    ASSERT_TRUE(dados.open(QIODevice::ReadOnly));
    EXPECT_EQ(dados.readAll(), declaracao + pedido);
    QFile soap(salvar() + QStringLiteral("20261212102030-ped-sta-soap.xml"));
    ASSERT_TRUE(soap.open(QIODevice::ReadOnly));
    const QByteArray salvo = soap.readAll();
    // The envelope must follow the declaration directly, and the next check finds the request
    // directly inside nfeDadosMsg. Together they show one declaration at the top and none in front
    // of the inner request.
    EXPECT_TRUE(salvo.startsWith(declaracao + "<soap12:Envelope ")) << salvo.toStdString();
    EXPECT_TRUE(salvo.contains("<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"
        + pedido + "</nfeDadosMsg>"))
        << salvo.toStdString();
}

TEST_F(WebServiceTeste, AcaoAsteriscoNaoEnviaSOAPAction)
{
    TServidorHttps servidor(TTestPki::Instancia().Servidor127);
    servidor.CorpoResposta = "<cStat>107</cStat>";
    TStatusTeste ws(&dfe);
    ws.UrlFixa = servidor.Url();
    // An asterisk stands for "no action": the header is left out altogether, and SoapAction() is
    // empty after the call instead of still holding the asterisk.
    ws.Acao = QStringLiteral("*");
    dfe.Configuracoes()->Geral()->Salvar = false;
    EXPECT_TRUE(ws.Executar());
    // Asserted first because the header check below would also pass if no request had arrived.
    ASSERT_EQ(servidor.Requisicoes, 1);
    EXPECT_FALSE(servidor.Cabecalhos.toLower().contains("soapaction"));
    EXPECT_TRUE(ws.SoapAction().isEmpty());
}

TEST_F(WebServiceTeste, CertificadoVencidoNaoEnviaNada)
{
    const QString repositorio = pasta.path() + QStringLiteral("/certificados/");
    QDir().mkpath(repositorio);
    // The copy is named after the serial number, the same value given to SetNumeroSerie below, so
    // the certificate can be found in the folder by its serial.
    ASSERT_TRUE(QFile::copy(TTestPki::Instancia().Vencido.ArquivoPfx,
        repositorio + TTestPki::Instancia().Vencido.Serie + QStringLiteral(".pfx")));
    TConfiguracoes* c = dfe.Configuracoes();
    c->Geral()->SetSSLLib(libCapicom);
    // SetUp configured a valid PFX file. Its path is cleared so that the expired certificate,
    // chosen by serial number, is the one in use.
    c->Certificados()->SetArquivoPFX(QString());
    c->Certificados()->SetPastaCertificados(repositorio);
    c->Certificados()->SetSenhaRepositorio(TTestPki::Instancia().Senha);
    c->Certificados()->SetNumeroSerie(TTestPki::Instancia().Vencido.Serie);
    c->Geral()->Salvar = false;

    TServidorHttps servidor(TTestPki::Instancia().Servidor127);
    servidor.CorpoResposta = "<cStat>107</cStat>";
    TStatusTeste ws(&dfe);
    ws.UrlFixa = servidor.Url();
    const QString venc = FormatDateTime(QStringLiteral("dd/mm/yyyy"), dfe.SSL().CertDataVenc());
    // Guards the comparison below: the date must really have been read from the certificate, as
    // dd/mm/yyyy with ten characters, before it serves as expected text.
    ASSERT_EQ(venc.size(), 10);
    EXPECT_EQ(
        Mensagem([&] { ws.Executar(); }), QStringLiteral("\r\nData de Validade do Certificado já expirou: ") + venc);
    EXPECT_EQ(servidor.Requisicoes, 0);
    // The closing step runs even though the expiry check raised an exception and nothing was sent.
    EXPECT_EQ(ws.Finalizados, 1);
}

TEST_F(WebServiceTeste, FalhaDeTransmissaoRetentaQuandoOEventoPede)
{
    TServidorHttps servidor(TTestPki::Instancia().Servidor127);
    servidor.Status = 500;
    dfe.Configuracoes()->Geral()->Salvar = false;
    int chamadas = 0;
    QList<int> codigos;
    dfe.OnTransmitError
        = [&](int http, int, const QString& url, const QString& dados, const QString& acao, bool& retentar, bool&) {
              codigos << http;
              EXPECT_EQ(url, servidor.Url());
              EXPECT_TRUE(dados.contains(QStringLiteral("<xServ>STATUS</xServ>")));
              EXPECT_TRUE(acao.endsWith(QStringLiteral("nfeStatusServicoNF")));
              // Asks for a retry on the first failure only: the counter becomes 1 and gives true,
              // then 2 and gives false. That makes two requests in all, after which the error with
              // code 500 reaches the caller.
              retentar = ++chamadas == 1;
          };
    TStatusTeste ws(&dfe);
    ws.UrlFixa = servidor.Url();
    EXPECT_TRUE(Mensagem([&] { ws.Executar(); }).contains(QStringLiteral("500")));
    EXPECT_EQ(servidor.Requisicoes, 2);
    EXPECT_EQ(codigos, (QList<int> { 500, 500 }));

    // A handler that takes the failure leaves an empty answer for the service to judge.
    servidor.Requisicoes = 0;
    dfe.OnTransmitError
        = [](int, int, const QString&, const QString&, const QString&, bool&, bool& tratado) { tratado = true; };
    // Marking the failure as handled suppresses the exception, but it does not make the call a
    // success: TratarResposta finds no 107 in the empty answer. No retry was requested, hence a
    // single request.
    EXPECT_FALSE(ws.Executar());
    EXPECT_EQ(servidor.Requisicoes, 1);
    EXPECT_TRUE(ws.RetornoWS().isEmpty());
}

TEST_F(WebServiceTeste, PassosNaoImplementadosDizemQualClasse)
{
    // Overrides none of the steps, and Url() only makes the protected one callable. The base can
    // be instantiated this way, so a forgotten step shows up at run time, with the derived class
    // named in the message.
    class TVazio : public TDFeWebService {
    public:
        using TDFeWebService::TDFeWebService;
        void Url() { DefinirURL(); }
    };
    TVazio ws(&dfe);
    EXPECT_EQ(Mensagem([&] { ws.Url(); }), QStringLiteral("DefinirURL não implementado para: TVazio"));
}

} // namespace
