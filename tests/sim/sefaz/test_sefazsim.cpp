// The simulated tax authority, end to end through the web-service template and the signing and
// transport facade, over mutual TLS on 127.0.0.1.
#include "fiscal/nfce/FscDFeWebService.h"
#include "fiscal/nfce/dfePedidosNFe.h"
#include "fiscal/nfce/dfeRetornosNFe.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DFeTeste.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dfeteste;

namespace {

const TTestPki& Pki()
{
    return TTestPki::Instancia();
}

// A service built on the template: address from the table, the message given by the test.
class TServicoTeste : public TDFeWebService {
public:
    TServicoTeste(TFscDFe* o, const char* servico, const char* chave, const char* sufixo)
        : TDFeWebService(o)
        , Nome(QString::fromLatin1(servico))
        , Chave(QString::fromLatin1(chave))
    {
        FPArqEnv = QString::fromLatin1(sufixo);
        FPHeaderElement.clear(); // layout 4.00: no SOAP header
    }
    QByteArray Mensagem;
    QString Nome, Chave;

protected:
    void DefinirURL() override
    {
        TWebServicesConf* ws = FPConfiguracoes->WebServices();
        FPURL = FPDFeOwner->LerURLDeParams(QStringLiteral("NFCe"), ws->UF(), ws->Ambiente(), Chave, 4.00);
    }
    void DefinirServicoEAction() override
    {
        FPServico = QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/") + Nome;
        FPSoapAction = FPServico + QStringLiteral("/nfeResultMsg");
    }
    void DefinirDadosMsg() override { FPDadosMsg = Mensagem; }
    bool TratarResposta() override
    {
        const qsizetype ini = FPRetornoWS.indexOf("<nfeResultMsg");
        const qsizetype fim = FPRetornoWS.indexOf("</nfeResultMsg>");
        FPRetWS = ini >= 0 && fim > ini
            ? FPRetornoWS.mid(FPRetornoWS.indexOf('>', ini) + 1, fim - FPRetornoWS.indexOf('>', ini) - 1)
            : QByteArray();
        return !FPRetWS.isEmpty();
    }
};

class SefazSimTeste : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(pasta.path());
        ASSERT_NO_FATAL_FAILURE(Iniciar());

        TConfiguracoes* c = dfe.Configuracoes();
        c->Geral()->SetSSLLib(libOpenSSL);
        c->Geral()->Salvar = false;
        c->Certificados()->SetArquivoPFX(Pki().ECNPJ.ArquivoPfx);
        c->Certificados()->SetSenha(Pki().Senha);
        c->Certificados()->SetArquivoCA(Pki().CA.ArquivoCertPEM);
        c->WebServices()->SetUF(QStringLiteral("SP"));
        c->WebServices()->SetAmbiente(taHomologacao);
        c->WebServices()->SetTimeOut(3000);
        c->Arquivos()->SetIniServicos(estado() + QStringLiteral("/servicos.ini"));
    }
    void TearDown() override
    {
        sim.kill();
        sim.waitForFinished(3000);
        SetProgramFolder(QString());
    }
    // A second start on the same port is the same authority restarted.
    void Iniciar(quint16 porta = 0)
    {
        const QString certificado = GravarTemp(QStringLiteral("sefazsim-cert.pem"), Pki().Servidor127.CertPEM);
        const QString chave = GravarTemp(QStringLiteral("sefazsim-chave.pem"), Pki().Servidor127.ChavePEM);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIVENCO_SEFAZSIM_DIR"), estado());
        sim.setProcessEnvironment(env);
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(QStringLiteral(TIVENCO_BINARY_DIR "/bin/sefazsim"),
            { QStringLiteral("--cert"), certificado, QStringLiteral("--key"), chave, QStringLiteral("--ca"),
                Pki().CA.ArquivoCertPEM, QStringLiteral("--schemas"), PastaSchemas(), QStringLiteral("--port"),
                QString::number(porta) });
        ASSERT_TRUE(sim.waitForStarted(5000));
        ASSERT_TRUE(sim.waitForReadyRead(5000)) << sim.readAllStandardError().toStdString();
        const QByteArray linha = sim.readLine();
        ASSERT_TRUE(linha.startsWith("PORTA "));
        Porta = quint16(linha.mid(6).trimmed().toUInt());
    }
    quint16 Porta = 0;
    QString estado() const { return pasta.path() + QStringLiteral("/sefaz"); }
    void Falha(const QByteArray& linhas)
    {
        QFile f(estado() + QStringLiteral("/falhas.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\n" + linhas);
    }
    QStringList Log() const { return QDir(estado() + QStringLiteral("/log")).entryList(QDir::Files, QDir::Name); }

    QByteArray NotaAssinada(int itens = 1)
    {
        return dfe.SSL().Assinar(Nota(itens), QStringLiteral("NFe"), QStringLiteral("infNFe"));
    }
    QByteArray Autorizar(const QByteArray& nota, bool sincrono, const QString& lote = QStringLiteral("1"))
    {
        TServicoTeste ws(&dfe, "NFeAutorizacao4", "NfeAutorizacao", "env-lot");
        ws.Mensagem = dfeNFe::TextoEnviNFe(QStringLiteral("4.00"), lote, true, sincrono, { nota });
        EXPECT_TRUE(ws.Executar());
        return ws.RetWS();
    }

    QTemporaryDir pasta;
    QProcess sim;
    TFscDFe dfe;
};

QByteArray Status(TFscDFe& dfe, int tpAmb = 2)
{
    TServicoTeste ws(&dfe, "NFeStatusServico4", "NfeStatusServico", "ped-sta");
    ws.Mensagem = "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>"
        + QByteArray::number(tpAmb) + "</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
    EXPECT_TRUE(ws.Executar());
    return ws.RetWS();
}

TEST_F(SefazSimTeste, StatusPorTLSMutuoERegistroDaChamada)
{
    dfeNFe::TRetConsStatServ r;
    r.Leitor.Arquivo = Status(dfe);
    ASSERT_TRUE(r.LerXml()) << r.Leitor.Arquivo.toStdString();
    EXPECT_EQ(r.cStat, 107);
    EXPECT_EQ(r.tpAmb, taHomologacao);
    EXPECT_EQ(r.cUF, 35);
    ASSERT_EQ(Log().size(), 1);
    QFile f(estado() + QStringLiteral("/log/") + Log().first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray registro = f.readAll();
    EXPECT_TRUE(registro.startsWith("PATH /H/SP/ws/NFeStatusServico4.asmx\nACTION "
                                    "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeResultMsg\n"));
    EXPECT_TRUE(registro.contains("<xServ>STATUS</xServ>"));
    EXPECT_TRUE(registro.contains("\r\nUser-Agent: Tivenco/" TIVENCO_VERSAO "\r\n")) << registro.toStdString();

    // Forced answers and the production section refusing a homologation request.
    Falha("[cStat]\nNFeStatusServico4=108\n");
    r.Leitor.Arquivo = Status(dfe);
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 108);
    EXPECT_GT(double(r.dhRetorno), 0);
    Falha("");
    dfe.Configuracoes()->WebServices()->SetAmbiente(taProducao);
    dfe.LerParamsIni(false);
    r.Leitor.Arquivo = Status(dfe, 2);
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 252);
}

QByteArray LinhaDoRegistro(const QString& arquivo, const QByteArray& inicio)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(inicio))
            return l.trimmed();
    return {};
}

TEST_F(SefazSimTeste, ChamadasSeguidasUsamAMesmaConexaoSoDoMesmoCertificado)
{
    Status(dfe);
    Status(dfe);
    TFscDFe outra; // another company: its calls must never ride on the first one's session
    outra.Configuracoes()->Geral()->SetSSLLib(libOpenSSL);
    outra.Configuracoes()->Geral()->Salvar = false;
    outra.Configuracoes()->Certificados()->SetArquivoPFX(Pki().OutraEmpresa.ArquivoPfx);
    outra.Configuracoes()->Certificados()->SetSenha(Pki().Senha);
    outra.Configuracoes()->Certificados()->SetArquivoCA(Pki().CA.ArquivoCertPEM);
    outra.Configuracoes()->WebServices()->SetUF(QStringLiteral("SP"));
    outra.Configuracoes()->WebServices()->SetAmbiente(taHomologacao);
    outra.Configuracoes()->Arquivos()->SetIniServicos(estado() + QStringLiteral("/servicos.ini"));
    Status(outra);
    Status(dfe);
    const QStringList log = Log();
    ASSERT_EQ(log.size(), 4);
    QList<QByteArray> conexoes;
    for (const QString& a : log)
        conexoes << LinhaDoRegistro(estado() + QStringLiteral("/log/") + a, "CONEXAO ");
    EXPECT_EQ(conexoes[0], conexoes[1]);
    EXPECT_NE(conexoes[2], conexoes[0]);
    EXPECT_EQ(conexoes[3], conexoes[0]);
}

TEST_F(SefazSimTeste, ConexaoQueOServidorFechouNaoLevaOPedido)
{
    dfeNFe::TRetConsStatServ r;
    r.Leitor.Arquivo = Status(dfe);
    ASSERT_TRUE(r.LerXml());
    sim.kill(); // the idle connection the client keeps is now dead
    sim.waitForFinished(3000);
    ASSERT_NO_FATAL_FAILURE(Iniciar(Porta));
    r.Leitor.Arquivo = Status(dfe);
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 107);
    EXPECT_EQ(Log().size(), 2);
}

TEST_F(SefazSimTeste, SemCertificadoDoClienteNaoHaConversa)
{
    TDFeSSL ssl;
    ssl.SetSSLLib(libOpenSSL);
    ssl.ArquivoCA = Pki().CA.ArquivoCertPEM;
    ssl.TimeOut = 3000;
    ssl.UseCertificateHTTP = false;
    QByteArray env = "<x/>";
    const QString alvo = dfe.LerURLDeParams(
        QStringLiteral("NFCe"), QStringLiteral("SP"), taHomologacao, QStringLiteral("NfeStatusServico"), 4.00);
    EXPECT_ANY_THROW(ssl.Enviar(env, alvo, QString()));
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(SefazSimTeste, AutorizacaoSincronaDuplicidadeEAssinaturaErrada)
{
    const QByteArray nota = NotaAssinada();
    const qsizetype d = nota.indexOf("<DigestValue>") + 13;
    const QByteArray digest = nota.mid(d, nota.indexOf("</DigestValue>") - d);

    dfeNFe::TretEnvNFe r;
    r.Leitor.Arquivo = Autorizar(nota, true);
    ASSERT_TRUE(r.LerXml()) << r.Leitor.Arquivo.toStdString();
    EXPECT_EQ(r.cStat, 104);
    dfeNFe::TRetConsReciNFe p; // the same protocol element as in a batch result
    p.Leitor.Arquivo = "<retConsReciNFe><cStat>104</cStat>" + r.Leitor.Arquivo.mid(r.Leitor.Arquivo.indexOf("<protNFe"))
        + "</retConsReciNFe>";
    ASSERT_TRUE(p.LerXML());
    ASSERT_EQ(p.ProtNFe.size(), 1);
    EXPECT_EQ(p.ProtNFe[0].cStat, 100);
    EXPECT_EQ(p.ProtNFe[0].digVal, QString::fromLatin1(digest));
    EXPECT_EQ(p.ProtNFe[0].nProt.size(), 15);
    EXPECT_EQ(p.ProtNFe[0].chNFe, QString::fromLatin1(kId.mid(3)));
    EXPECT_TRUE(p.ProtNFe[0].XMLprotNFe.contains("<infProt Id=\"ID" + p.ProtNFe[0].nProt.toLatin1() + "\">"));

    p.Leitor.Arquivo = "<retConsReciNFe><cStat>104</cStat>" + Autorizar(nota, true).mid(0) + "</retConsReciNFe>";
    ASSERT_TRUE(p.LerXML());
    ASSERT_EQ(p.ProtNFe.size(), 1);
    EXPECT_EQ(p.ProtNFe[0].cStat, 204);

    QByteArray adulterada = NotaAssinada();
    adulterada.replace("<xProd>PRODUTO DE TESTE 1</xProd>", "<xProd>PRODUTO DE TESTE 2</xProd>");
    p.Leitor.Arquivo = "<retConsReciNFe><cStat>104</cStat>" + Autorizar(adulterada, true) + "</retConsReciNFe>";
    ASSERT_TRUE(p.LerXML());
    ASSERT_EQ(p.ProtNFe.size(), 1);
    EXPECT_EQ(p.ProtNFe[0].cStat, 297);
}

TEST_F(SefazSimTeste, AutorizacaoAssincronaConsultadaAteOResultado)
{
    Falha("ConsultasEmProcessamento=2\n");
    dfeNFe::TretEnvNFe r;
    r.Leitor.Arquivo = Autorizar(NotaAssinada(), false);
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 103);
    ASSERT_EQ(r.infRec.nRec.size(), 15);

    QList<int> codigos;
    for (int i = 0; i < 3; ++i) {
        TServicoTeste ws(&dfe, "NFeRetAutorizacao4", "NfeRetAutorizacao", "ped-rec");
        ws.Mensagem = "<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>"
            + r.infRec.nRec.toLatin1() + "</nRec></consReciNFe>";
        ASSERT_TRUE(ws.Executar());
        dfeNFe::TRetConsReciNFe p;
        p.Leitor.Arquivo = ws.RetWS();
        ASSERT_TRUE(p.LerXML());
        codigos << p.cStat;
        if (p.cStat == 104) {
            ASSERT_EQ(p.ProtNFe.size(), 1);
            EXPECT_EQ(p.ProtNFe[0].cStat, 100);
        }
    }
    EXPECT_EQ(codigos, (QList<int> { 105, 105, 104 }));
    EXPECT_EQ(Log().size(), 4); // each call once
}

TEST_F(SefazSimTeste, EnvelopeMalformadoOuCaminhoDesconhecidoSao500ComFault)
{
    const QString status = dfe.LerURLDeParams(
        QStringLiteral("NFCe"), QStringLiteral("SP"), taHomologacao, QStringLiteral("NfeStatusServico"), 4.00);
    const struct {
        QString url;
        QByteArray corpo;
    } casos[] = {
        { status, "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>" },
        { status, "<Envelope/>" },
        { QString(status).replace(QStringLiteral("NFeStatusServico4"), QStringLiteral("Outro")), "<x/>" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.corpo.toStdString());
        QByteArray corpo = c.corpo;
        try {
            dfe.SSL().Enviar(corpo, c.url, QString());
            ADD_FAILURE() << "answered 200";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Erro HTTP: 500"))) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(Log().size(), 3);
}

TEST_F(SefazSimTeste, ConexaoFechadaDepoisDeGuardarANota)
{
    Falha("Fechar=true\n");
    TServicoTeste ws(&dfe, "NFeAutorizacao4", "NfeAutorizacao", "env-lot");
    ws.Mensagem = dfeNFe::TextoEnviNFe(QStringLiteral("4.00"), QStringLiteral("1"), true, true, { NotaAssinada() });
    EXPECT_ANY_THROW(ws.Executar()); // the outcome is unknown to the client
    Falha("");
    TServicoTeste sit(&dfe, "NFeConsultaProtocolo4", "NfeConsultaProtocolo", "ped-sit");
    sit.Mensagem = "<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                   "<xServ>CONSULTAR</xServ><chNFe>"
        + kId.mid(3) + "</chNFe></consSitNFe>";
    ASSERT_TRUE(sit.Executar());
    dfeNFe::TRetConsSitNFe r;
    r.Leitor.Arquivo = sit.RetWS();
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 100);
    EXPECT_EQ(r.protNFe.cStat, 100);
    EXPECT_EQ(r.protNFe.nProt.size(), 15);
}

TEST_F(SefazSimTeste, AtrasoAlemDoTempoLimiteDoCliente)
{
    Falha("AtrasoMs=2500\n");
    dfe.Configuracoes()->WebServices()->SetTimeOut(1000);
    dfe.SSL().TimeOut = 1000;
    TServicoTeste ws(&dfe, "NFeStatusServico4", "NfeStatusServico", "ped-sta");
    ws.Mensagem
        = "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
          "<xServ>STATUS</xServ></consStatServ>";
    QElapsedTimer t;
    t.start();
    EXPECT_ANY_THROW(ws.Executar());
    EXPECT_LT(t.elapsed(), 2400);
}

} // namespace
