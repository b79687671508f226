// The simulated tax authority, end to end through the web-service template and the signing and
// transport facade, over mutual TLS on 127.0.0.1.
#include "TivencoVersao.h"
#include "fiscal/nfce/FscDFeWebService.h"
#include "fiscal/nfce/dfePedidosNFe.h"
#include "fiscal/nfce/dfeRetornosNFe.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DFeTeste.h"
#include "tests/support/SefazSimTeste.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace dfeteste;

namespace {

// The fixture, the second company and the signature check all take their certificate files from
// this one reference, so the client's certificates and the CA they are checked against belong to
// the same set.
const TTestPki& Pki()
{
    return TTestPki::Instancia();
}

// A service built on the template: address from the table, the message given by the test.
class TServicoTeste : public TDFeWebService {
public:
    // The same service goes by different spellings: "NFeStatusServico4" in the WSDL namespace,
    // "NfeStatusServico" in the address table. That is why servico and chave are given apart and
    // neither is derived from the other.
    TServicoTeste(TFscDFe* o, const char* servico, const char* chave, const char* sufixo)
        : TDFeWebService(o)
        , Nome(QString::fromLatin1(servico))
        , Chave(QString::fromLatin1(chave))
    {
        FPArqEnv = QString::fromLatin1(sufixo);
        FPHeaderElement.clear(); // layout 4.00: no SOAP header
    }
    // Must be set before Executar(), since DefinirDadosMsg() hands it over as it stands at that
    // moment.
    QByteArray Mensagem;
    // Nome goes into the service namespace and the SOAP action; Chave is looked up in the address
    // table.
    QString Nome, Chave;

protected:
    // State and environment are read from the owner's configuration at the time of the call, so a
    // test that switches the environment changes the address of the services it runs afterwards.
    void DefinirURL() override
    {
        TWebServicesConf* ws = FPConfiguracoes->WebServices();
        FPURL = FPDFeOwner->LerURLDeParams(QStringLiteral("NFCe"), ws->UF(), ws->Ambiente(), Chave, 4.00);
    }
    // For Nome "NFeStatusServico4" the action becomes the namespace ending in
    // "/NFeStatusServico4/nfeResultMsg", the very text the status test looks for in the
    // simulator's record.
    void DefinirServicoEAction() override
    {
        FPServico = QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/") + Nome;
        FPSoapAction = FPServico + QStringLiteral("/nfeResultMsg");
    }
    void DefinirDadosMsg() override { FPDadosMsg = Mensagem; }
    // Cuts out what stands inside nfeResultMsg. The opening tag may carry attributes, so the
    // content starts after the first '>' that follows it. For <nfeResultMsg
    // a="1">x</nfeResultMsg>, ini is 0, that '>' is at 19 and fim is 21, so one byte is taken from
    // position 20: "x".
    bool TratarResposta() override
    {
        const qsizetype ini = FPRetornoWS.indexOf("<nfeResultMsg");
        const qsizetype fim = FPRetornoWS.indexOf("</nfeResultMsg>");
        FPRetWS = ini >= 0 && fim > ini
            ? FPRetornoWS.mid(FPRetornoWS.indexOf('>', ini) + 1, fim - FPRetornoWS.indexOf('>', ini) - 1)
            : QByteArray();
        // An answer without the element, or with an empty one, counts as not handled, so a test
        // that expects Executar() to be true also proves there was content.
        return !FPRetWS.isEmpty();
    }
};

// Each test gets its own folder, simulator and client, because the framework builds a new fixture
// object per test. Notes, events and logs of one test therefore do not reach the next, which lets
// nearly all of them reuse the same access key.
class SefazSimTeste : public ::testing::Test {
protected:
    // The program folder is set before the simulator starts, and the client is configured after
    // it, with the address table found in the simulator's state folder.
    void SetUp() override
    {
        SetProgramFolder(pasta.path());
        // A fatal assertion inside Iniciar() ends that function alone. This wrapper ends SetUp
        // too, so the client is not configured against a simulator that failed to start.
        ASSERT_NO_FATAL_FAILURE(Iniciar());

        TConfiguracoes* c = dfe.Configuracoes();
        c->Geral()->SetSSLLib(libOpenSSL);
        c->Geral()->Salvar = false;
        // The client identifies itself with the ECNPJ certificate; the test of two companies uses
        // OutraEmpresa for the other one.
        c->Certificados()->SetArquivoPFX(Pki().ECNPJ.ArquivoPfx);
        c->Certificados()->SetSenha(Pki().Senha);
        // The simulator's certificate is verified against the test CA, which the system's own list
        // of authorities would not contain.
        c->Certificados()->SetArquivoCA(Pki().CA.ArquivoCertPEM);
        c->WebServices()->SetUF(QStringLiteral("SP"));
        c->WebServices()->SetAmbiente(taHomologacao);
        c->WebServices()->SetTimeOut(kEsperaSimuladorMs);
        // LerURLDeParams() takes its addresses from this file, which is how calls for SP end at
        // the simulator and not at the real service.
        c->Arquivos()->SetIniServicos(estado() + QStringLiteral("/servicos.ini"));
    }
    // The program folder is set through a free function and so outlives the fixture. It is reset
    // here because the temporary directory it points to is deleted with the fixture.
    void TearDown() override
    {
        sim.Parar();
        SetProgramFolder(QString());
    }
    // A second start on the same port is the same authority restarted.
    void Iniciar(quint16 porta = 0)
    {
        // The port is read back after the start, since with the default of 0 the caller does not
        // name one. A test that restarts the simulator passes the stored value, because the
        // address table still holds it.
        ASSERT_TRUE(sim.Iniciar(porta)) << sim.Erro.toStdString();
        Porta = sim.Porta;
    }
    // The client's limit, for a test of the time-out itself (a peer that never answers).
    void TempoLimite(int ms)
    {
        // The limit is written both to the configuration and to the SSL object already in use, so
        // it holds for the next call on this same client.
        dfe.Configuracoes()->WebServices()->SetTimeOut(ms);
        dfe.SSL().TimeOut = ms;
    }
    // Outlives sim.Parar(), so that a restart can ask for the same port.
    quint16 Porta = 0;
    QString estado() const { return sim.Estado(); }
    // The lines replace the faults set before them: a test that leaves a setting out of its next
    // call has switched it off.
    void Falha(const QByteArray& linhas) { sim.Falhas(linhas); }
    QStringList Log() const { return sim.Log(); }

    // The signature covers the infNFe element inside NFe. Text changed in infNFe after this call
    // no longer matches its digest, which the tests of refused signatures rely on.
    QByteArray NotaAssinada(int itens = 1)
    {
        return dfe.SSL().Assinar(Nota(itens), QStringLiteral("NFe"), QStringLiteral("infNFe"));
    }
    // Sends a batch of a single note. With sincrono the answer already holds the note's protocol;
    // without it the answer holds a receipt number, to be asked about through NFeRetAutorizacao4.
    // The check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    QByteArray Autorizar(const QByteArray& nota, bool sincrono, const QString& lote = QStringLiteral("1"))
    {
        TServicoTeste ws(&dfe, "NFeAutorizacao4", "NfeAutorizacao", "env-lot");
        ws.Mensagem = dfeNFe::TextoEnviNFe(QStringLiteral("4.00"), lote, true, sincrono, { nota });
        EXPECT_TRUE(ws.Executar());
        return ws.RetWS();
    }

    // The one-call path for the other services: a new service object for each message, and the
    // content of nfeResultMsg as the result. A call that throws leaves through here, so tests that
    // expect an exception build their TServicoTeste themselves.
    QByteArray Chamar(const char* servico, const char* chave, const char* sufixo, const QByteArray& mensagem)
    {
        TServicoTeste ws(&dfe, servico, chave, sufixo);
        ws.Mensagem = mensagem;
        EXPECT_TRUE(ws.Executar());
        return ws.RetWS();
    }
    // The answer as the authority's published schema describes it.
    QString ErrosDeSchema(const QByteArray& resposta, const char* schema)
    {
        QString erro;
        // A valid answer gives the empty string, so comparing with QString() makes a failing test
        // print the validator's own words.
        return dfe.SSL().Validar(resposta, PastaSchemas() + QLatin1String(schema), erro) ? QString() : erro;
    }
    void Arquivo(const QString& nome, const QByteArray& linhas)
    {
        // Opening for writing alone truncates the file, so each call replaces the former settings.
        // The QFile closes at the end of the function, and the text is on disk before the next
        // request is sent.
        QFile f(estado() + u'/' + nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\n" + linhas);
    }
    // The note's protocol number, after a synchronous authorisation that must succeed.
    QString Autorizada(const QByteArray& nota)
    {
        // The synchronous answer is put inside a retConsReciNFe element so that the reader of
        // batch results can find its protNFe; the outer cStat 104 marks the batch as processed.
        dfeNFe::TRetConsReciNFe p;
        p.Leitor.Arquivo = "<retConsReciNFe><cStat>104</cStat>" + Autorizar(nota, true) + "</retConsReciNFe>";
        EXPECT_TRUE(p.LerXML());
        // Anything but exactly one protocol gives an empty string, which the callers check before
        // they use the number.
        if (p.ProtNFe.size() != 1)
            return {};
        EXPECT_EQ(p.ProtNFe[0].cStat, 100);
        return p.ProtNFe[0].nProt;
    }
    // Voiding through the request writer, signed as the program signs it.
    QByteArray Inutilizar(int ini, int fin, bool adulterar = false)
    {
        // Issuer, model and series are those of the test note. With others, the range 120 to 123
        // would not collide with note 123 and the tests of used and voided numbers would lose
        // their ground.
        dfeNFe::TinutNFe inu;
        inu.tpAmb = taHomologacao;
        inu.cUF = 35;
        // Given in four digits; the authority's answer echoes it in two, 26.
        inu.ano = 2026;
        inu.CNPJ = QStringLiteral("12345678000195");
        inu.modelo = 65;
        inu.serie = 1;
        inu.nNFIni = ini;
        inu.nNFFin = fin;
        inu.xJust = QStringLiteral("Numeracao pulada por falha");
        inu.Versao = QStringLiteral("4.00");
        EXPECT_TRUE(inu.GerarXML());
        QByteArray assinado
            = dfe.SSL().Assinar(inu.Gerador.ArquivoFormatoXML, QStringLiteral("inutNFe"), QStringLiteral("infInut"));
        // The justification is changed after signing, and the digest still belongs to the old
        // text. Changed earlier, the request would be validly signed and the refusal with 297
        // would not occur.
        if (adulterar)
            assinado.replace("pulada", "perdida");
        // Whatever the signed text holds before its root is cut off, since the message is placed
        // inside the SOAP body.
        return Chamar("NFeInutilizacao4", "NfeInutilizacao", "ped-inu", assinado.mid(assinado.indexOf("<inutNFe")));
    }
    // A cancellation through the event writer; each event signed by itself, then put in the batch.
    QByteArray Cancelar(const QString& nProt, bool adulterar = false)
    {
        // The time zone mode is shared by the whole process. It is switched for writing this event
        // and goes back to tzSistema right after GerarXML(), or later code would run under the
        // event's zone.
        TimeZoneConf().SetModoDeteccao(tzDFE);
        dfeNFe::TEventoNFe ev;
        // The answer must repeat this batch number, which the cancellation test checks.
        ev.idLote = 7;
        ev.Versao = QStringLiteral("1.00");
        dfeNFe::TInfEvento& e = ev.AdicionarEvento().InfEvento;
        e.TpEvento = teCancelamento;
        e.tpAmbiente = taHomologacao;
        e.CNPJ = QStringLiteral("12345678000195");
        // kId is the note's Id attribute, the letters NFe and then the key; the event wants the
        // key alone.
        e.Chave = QString::fromLatin1(kId.mid(3));
        // Gives the wall clock of UTC-3 whatever zone the machine is in: at 15:00 UTC the event
        // says 12:00.
        e.DataEvento = TDateTime::FromQDateTime(QDateTime::currentDateTimeUtc().addSecs(-3 * 3600));
        // Fixed at 1, so a second cancellation of the same note is the same event again and is
        // refused as a duplicate.
        e.nSeqEvento = 1;
        e.DetEvento.nProt = nProt;
        e.DetEvento.xJust = QStringLiteral("Venda cancelada pelo cliente");
        // The result is kept and checked two lines below, so that the time zone mode is put back
        // first.
        const bool ok = ev.GerarXML();
        TimeZoneConf().SetModoDeteccao(tzSistema);
        EXPECT_TRUE(ok) << ev.Gerador.ListaDeAlertas.join(u'|').toStdString();
        QByteArray lote = ev.Gerador.ArquivoFormatoXML;
        // i is where the event starts and f is one past its end, as "</evento>" has 9 characters.
        // The batch's own tag, envEvento, does not match either search.
        const qsizetype i = lote.indexOf("<evento"), f = lote.indexOf("</evento>") + 9;
        QByteArray assinado
            = dfe.SSL().Assinar(lote.mid(i, f - i), QStringLiteral("evento"), QStringLiteral("infEvento"));
        // The signed text is trimmed to start at the event itself, since it goes back into the
        // middle of the batch.
        assinado = assinado.mid(assinado.indexOf("<evento"));
        // As in Inutilizar(), the change comes after signing, which leaves a signature that no
        // longer fits.
        if (adulterar)
            assinado.replace("pelo cliente", "pela loja");
        // The batch is put together again from what stood before the event, the signed event and
        // what stood after it, so its header and batch number are untouched.
        return Chamar("NFeRecepcaoEvento4", "RecepcaoEvento", "ped-eve", lote.left(i) + assinado + lote.mid(f));
    }
    QByteArray Situacao()
    {
        // Asks about the note with key kId, the one NotaAssinada() gives, in homologation (tpAmb
        // 2).
        return Chamar("NFeConsultaProtocolo4", "NfeConsultaProtocolo", "ped-sit",
            "<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
            "<xServ>CONSULTAR</xServ><chNFe>"
                + kId.mid(3) + "</chNFe></consSitNFe>");
    }

    // Declared first and so destroyed last: the client and then the simulator are gone before the
    // folder is deleted.
    QTemporaryDir pasta;
    dfeteste::TSefazSim sim;
    TFscDFe dfe;
};

// Takes the client as a parameter so that a second company's client can use it too. tpAmb is what
// the message says, while the address follows the client's configuration; a test can make the two
// disagree.
QByteArray Status(TFscDFe& dfe, int tpAmb = 2)
{
    TServicoTeste ws(&dfe, "NFeStatusServico4", "NfeStatusServico", "ped-sta");
    ws.Mensagem = "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>"
        + QByteArray::number(tpAmb) + "</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
    EXPECT_TRUE(ws.Executar());
    return ws.RetWS();
}

// Three states in one run: a plain answer with its record in the log, an answer forced by a fault
// setting, and a homologation message sent to the production address.
TEST_F(SefazSimTeste, StatusPorTLSMutuoERegistroDaChamada)
{
    dfeNFe::TRetConsStatServ r;
    r.Leitor.Arquivo = Status(dfe);
    ASSERT_TRUE(r.LerXml()) << r.Leitor.Arquivo.toStdString();
    EXPECT_EQ(r.cStat, 107);
    EXPECT_EQ(r.tpAmb, taHomologacao);
    EXPECT_EQ(r.cUF, 35);
    // The log holds one file per request received, so its size counts the calls.
    ASSERT_EQ(Log().size(), 1);
    QFile f(estado() + QStringLiteral("/log/") + Log().first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray registro = f.readAll();
    // The record starts with the path and the action as the simulator received them, which proves
    // both the address table and DefinirServicoEAction().
    EXPECT_TRUE(registro.startsWith("PATH /H/SP/ws/NFeStatusServico4.asmx\nACTION "
                                    "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeResultMsg\n"));
    EXPECT_TRUE(registro.contains("<xServ>STATUS</xServ>"));
    // The version is joined to the text by the compiler, so TIVENCO_VERSAO has to be a macro that
    // is a string literal. The line ends on both sides make sure it is a whole header.
    EXPECT_TRUE(registro.contains("\r\nUser-Agent: Tivenco/" TIVENCO_VERSAO "\r\n")) << registro.toStdString();

    // Forced answers and the production section refusing a homologation request.
    Falha("[cStat]\nNFeStatusServico4=108\n");
    // The forced 108 replaces the 107 the same request got above, and the answer must still be one
    // the reader accepts.
    r.Leitor.Arquivo = Status(dfe);
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 108);
    EXPECT_GT(double(r.dhRetorno), 0);
    Falha("");
    dfe.Configuracoes()->WebServices()->SetAmbiente(taProducao);
    // The address table is read again after the change of environment, before the next address is
    // looked up.
    dfe.LerParamsIni(false);
    // The message says tpAmb 2 while the address is the production one. The simulator compares
    // them and refuses with 252.
    r.Leitor.Arquivo = Status(dfe, 2);
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 252);
}

// Gives the first line of a record that begins with the prefix, without the white space at its
// ends. A file that cannot be opened and a prefix that is not found both give an empty result.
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

// The calls run in the order first, first, other, first. The two clients share the simulator and
// the CA, and differ in certificate, so a connection is told apart by who opened it.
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
    // The same address table as the first client's, so both talk to the same host and port. With
    // different addresses the connections would differ anyway and the test would prove nothing.
    outra.Configuracoes()->Arquivos()->SetIniServicos(estado() + QStringLiteral("/servicos.ini"));
    Status(outra);
    Status(dfe);
    const QStringList log = Log();
    ASSERT_EQ(log.size(), 4);
    // Filled in the order of the log: positions 0, 1 and 3 are the first company's calls and 2 is
    // the other's.
    QList<QByteArray> conexoes;
    for (const QString& a : log)
        conexoes << LinhaDoRegistro(estado() + QStringLiteral("/log/") + a, "CONEXAO ");
    EXPECT_EQ(conexoes[0], conexoes[1]);
    // This check also guards the ones around it: if the records had no CONEXAO line, the values
    // would all be empty, the equalities would hold and this one would fail.
    EXPECT_NE(conexoes[2], conexoes[0]);
    // The first company's connection is still in use after the other's call; serving another
    // certificate does not close or replace it.
    EXPECT_EQ(conexoes[3], conexoes[0]);
}

// The client must notice that its kept connection is dead and open a new one, without an error for
// the caller.
TEST_F(SefazSimTeste, ConexaoQueOServidorFechouNaoLevaOPedido)
{
    dfeNFe::TRetConsStatServ r;
    r.Leitor.Arquivo = Status(dfe);
    ASSERT_TRUE(r.LerXml());
    sim.Parar(); // the idle connection the client keeps is now dead
    // The same port is needed: the client goes on with the address it already had.
    ASSERT_NO_FATAL_FAILURE(Iniciar(Porta));
    r.Leitor.Arquivo = Status(dfe);
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 107);
    // One record for each call: the log outlives the restart, and the second request arrived once,
    // neither lost nor sent twice.
    EXPECT_EQ(Log().size(), 2);
}

// The facade is used without a configuration, with the CA in place and no certificate of its own.
// The server can therefore be verified, and what is missing is the client's half of the mutual
// TLS.
TEST_F(SefazSimTeste, SemCertificadoDoClienteNaoHaConversa)
{
    TDFeSSL ssl;
    ssl.SetSSLLib(libOpenSSL);
    ssl.ArquivoCA = Pki().CA.ArquivoCertPEM;
    ssl.TimeOut = kEsperaSimuladorMs;
    ssl.UseCertificateHTTP = false;
    QByteArray env = "<x/>";
    const QString alvo = dfe.LerURLDeParams(
        QStringLiteral("NFCe"), QStringLiteral("SP"), taHomologacao, QStringLiteral("NfeStatusServico"), 4.00);
    EXPECT_ANY_THROW(ssl.Enviar(env, alvo, QString()));
    // The refusal comes before any request is taken in: with the client unidentified, the
    // simulator has recorded nothing.
    EXPECT_TRUE(Log().isEmpty());
}

// Sends the note, the same note again and a note changed after signing, and expects 100, 204 and
// 297.
TEST_F(SefazSimTeste, AutorizacaoSincronaDuplicidadeEAssinaturaErrada)
{
    const QByteArray nota = NotaAssinada();
    // "<DigestValue>" has 13 characters, so d is where the digest starts; its length is the
    // distance to the closing tag.
    const qsizetype d = nota.indexOf("<DigestValue>") + 13;
    const QByteArray digest = nota.mid(d, nota.indexOf("</DigestValue>") - d);

    dfeNFe::TretEnvNFe r;
    r.Leitor.Arquivo = Autorizar(nota, true);
    ASSERT_TRUE(r.LerXml()) << r.Leitor.Arquivo.toStdString();
    // 104 says that the batch was processed. Whether the note was authorised is in the protocol's
    // own cStat, read below.
    EXPECT_EQ(r.cStat, 104);
    dfeNFe::TRetConsReciNFe p; // the same protocol element as in a batch result
    p.Leitor.Arquivo = "<retConsReciNFe><cStat>104</cStat>" + r.Leitor.Arquivo.mid(r.Leitor.Arquivo.indexOf("<protNFe"))
        + "</retConsReciNFe>";
    ASSERT_TRUE(p.LerXML());
    ASSERT_EQ(p.ProtNFe.size(), 1);
    EXPECT_EQ(p.ProtNFe[0].cStat, 100);
    // The protocol repeats the digest of the note, which ties the authorisation to exactly the
    // text that was signed.
    EXPECT_EQ(p.ProtNFe[0].digVal, QString::fromLatin1(digest));
    EXPECT_EQ(p.ProtNFe[0].nProt.size(), 15);
    EXPECT_EQ(p.ProtNFe[0].chNFe, QString::fromLatin1(kId.mid(3)));
    EXPECT_TRUE(p.ProtNFe[0].XMLprotNFe.contains("<infProt Id=\"ID" + p.ProtNFe[0].nProt.toLatin1() + "\">"));

    // The same signed bytes again: the note is already kept, so it is refused as a duplicate with
    // 204.
    p.Leitor.Arquivo = "<retConsReciNFe><cStat>104</cStat>" + Autorizar(nota, true).mid(0) + "</retConsReciNFe>";
    ASSERT_TRUE(p.LerXML());
    ASSERT_EQ(p.ProtNFe.size(), 1);
    EXPECT_EQ(p.ProtNFe[0].cStat, 204);

    QByteArray adulterada = NotaAssinada();
    // The product's name is inside infNFe, so the digest made before the change no longer fits.
    adulterada.replace("<xProd>PRODUTO DE TESTE 1</xProd>", "<xProd>PRODUTO DE TESTE 2</xProd>");
    p.Leitor.Arquivo = "<retConsReciNFe><cStat>104</cStat>" + Autorizar(adulterada, true) + "</retConsReciNFe>";
    ASSERT_TRUE(p.LerXML());
    ASSERT_EQ(p.ProtNFe.size(), 1);
    // This note has the key of the one already authorised, yet the answer is 297 and not 204: the
    // signature is checked before the duplicate.
    EXPECT_EQ(p.ProtNFe[0].cStat, 297);
}

// With the setting at 2, the first two queries of the receipt answer 105 (still being processed)
// and the third gives 104 with the note's protocol.
TEST_F(SefazSimTeste, AutorizacaoAssincronaConsultadaAteOResultado)
{
    Falha("ConsultasEmProcessamento=2\n");
    dfeNFe::TretEnvNFe r;
    r.Leitor.Arquivo = Autorizar(NotaAssinada(), false);
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 103);
    ASSERT_EQ(r.infRec.nRec.size(), 15);

    QList<int> codigos;
    // One query more than the setting, so that the last one meets the result.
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
    // The whole sequence is compared, so a result that comes too early fails as much as one that
    // comes too late.
    EXPECT_EQ(codigos, (QList<int> { 105, 105, 104 }));
    // One sending and three queries make 4 records, so the client repeated none of them.
    EXPECT_EQ(Log().size(), 4); // each call once
}

// The bodies go straight through Enviar(), as the web-service template would wrap them in a proper
// envelope. The rows are an envelope cut short, a root that is not SOAP, and a path no service
// answers.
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
            // Reached when Enviar() returns without throwing, which would mean that the simulator
            // accepted the message.
            ADD_FAILURE() << "answered 200";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Erro HTTP: 500"))) << e.Message().toStdString();
        }
    }
    // Refused requests are recorded as well, one for each row.
    EXPECT_EQ(Log().size(), 3);
}

// The simulator stores the note and then closes the connection without an answer. The client
// cannot know whether the note was authorised, and the situation query is how it finds out.
TEST_F(SefazSimTeste, ConexaoFechadaDepoisDeGuardarANota)
{
    Falha("Fechar=true\n");
    TServicoTeste ws(&dfe, "NFeAutorizacao4", "NfeAutorizacao", "env-lot");
    ws.Mensagem = dfeNFe::TextoEnviNFe(QStringLiteral("4.00"), QStringLiteral("1"), true, true, { NotaAssinada() });
    EXPECT_ANY_THROW(ws.Executar()); // the outcome is unknown to the client
    // The fault must be lifted first, or the query would lose its connection too.
    Falha("");
    TServicoTeste sit(&dfe, "NFeConsultaProtocolo4", "NfeConsultaProtocolo", "ped-sit");
    sit.Mensagem = "<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                   "<xServ>CONSULTAR</xServ><chNFe>"
        + kId.mid(3) + "</chNFe></consSitNFe>";
    ASSERT_TRUE(sit.Executar());
    dfeNFe::TRetConsSitNFe r;
    r.Leitor.Arquivo = sit.RetWS();
    ASSERT_TRUE(r.LerXml());
    // The note was kept before the connection closed: the query gives 100 and the protocol number
    // that the client missed.
    EXPECT_EQ(r.cStat, 100);
    EXPECT_EQ(r.protNFe.cStat, 100);
    EXPECT_EQ(r.protNFe.nProt.size(), 15);
}

// The first call runs with the normal limit and must succeed, so the failure that follows comes
// from the delay and not from the connection or the message.
TEST_F(SefazSimTeste, AtrasoAlemDoTempoLimiteDoCliente)
{
    TServicoTeste ws(&dfe, "NFeStatusServico4", "NfeStatusServico", "ped-sta");
    ws.Mensagem
        = "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
          "<xServ>STATUS</xServ></consStatServ>";
    ASSERT_TRUE(ws.Executar());
    // The answer never comes: only the client's limit ends the call, however slow the machine.
    Falha(kNuncaResponde);
    // The value appears in the error text checked below, so the two must change together.
    TempoLimite(1000);
    QElapsedTimer t;
    t.start();
    // If the call returned without an exception this would stay empty, and the check of the text
    // would fail.
    QString erro;
    try {
        ws.Executar();
    } catch (const Exception& e) {
        erro = e.Message();
    }
    EXPECT_TRUE(erro.contains(QLatin1String("Tempo de espera esgotado (1000 ms)"))) << erro.toStdString();
    // A wide bound on purpose: the limit is 1 second, and 60 leave room for a slow machine while
    // still showing that the client did not wait for the answer.
    EXPECT_LT(t.elapsed(), 60000); // the client's limit, long before the answer
}

// Starts with number 123 in use, voids 124 to 130, repeats that, and then tries ranges that must
// be refused.
TEST_F(SefazSimTeste, InutilizacaoRepetidaSobrepostaEComNumeroUsado)
{
    ASSERT_FALSE(Autorizada(NotaAssinada()).isEmpty()); // number 123 is used

    dfeNFe::TRetInutNFe r;
    // The range starts right after the used number, so nothing in it is taken yet.
    r.Leitor.Arquivo = Inutilizar(124, 130);
    EXPECT_EQ(ErrosDeSchema(r.Leitor.Arquivo, "retInutNFe_v4.00.xsd"), QString());
    ASSERT_TRUE(r.LerXml()) << r.Leitor.Arquivo.toStdString();
    EXPECT_EQ(r.cStat, 102);
    EXPECT_EQ(r.xMotivo, u"Inutilizacao de numero homologado");
    EXPECT_EQ(r.nProt.size(), 15);
    EXPECT_EQ(r.tpAmb, taHomologacao);
    EXPECT_EQ(r.cUF, 35);
    // The request is echoed.
    EXPECT_EQ(r.ano, 26);
    EXPECT_EQ(r.CNPJ, u"12345678000195");
    EXPECT_EQ(r.Modelo, 65);
    EXPECT_EQ(r.Serie, 1);
    EXPECT_EQ(r.nNFIni, 124);
    EXPECT_EQ(r.nNFFin, 130);
    // The number stands twice in the answer, in its own element and in the Id after the letters
    // ID, and the two must agree.
    EXPECT_TRUE(r.Leitor.Arquivo.contains("<infInut Id=\"ID" + r.nProt.toLatin1() + "\">"));
    const QString nProt = r.nProt;

    // The same request again answers with the voiding already made.
    r.Leitor.Arquivo = Inutilizar(124, 130);
    ASSERT_TRUE(r.LerXml());
    // Not a plain refusal: 563 comes with the first voiding's protocol number, so a client that
    // lost the first answer can still recover it.
    EXPECT_EQ(r.cStat, 563);
    EXPECT_EQ(r.nProt, nProt);
    EXPECT_EQ(r.nNFIni, 124);

    // Each range isolates one reason. 120 to 123 ends on the used number, 126 to 140 shares 126 to
    // 130 with the voided range, and 200 to 210 is free, so the signature is the one thing left to
    // refuse.
    const struct {
        int ini, fin;
        bool adulterar;
        int cStat;
    } casos[] = {
        { 120, 123, false, 241 }, // 123 was authorised
        { 126, 140, false, 256 }, // overlaps the voided range
        { 200, 210, true, 297 }, // the signed justification changed
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cStat);
        r.Leitor.Arquivo = Inutilizar(c.ini, c.fin, c.adulterar);
        EXPECT_EQ(ErrosDeSchema(r.Leitor.Arquivo, "retInutNFe_v4.00.xsd"), QString());
        ASSERT_TRUE(r.LerXml());
        EXPECT_EQ(r.cStat, c.cStat);
        // A refusal carries no protocol number, unlike the repeated request above.
        EXPECT_TRUE(r.nProt.isEmpty());
    }
}

// The opposite order of the test above: the range 120 to 125 is voided first, and note 123, which
// falls in it, is refused with 206.
TEST_F(SefazSimTeste, NotaDeNumeroInutilizadoERecusada)
{
    dfeNFe::TRetInutNFe r;
    r.Leitor.Arquivo = Inutilizar(120, 125);
    ASSERT_TRUE(r.LerXml());
    ASSERT_EQ(r.cStat, 102);
    dfeNFe::TRetConsReciNFe p;
    p.Leitor.Arquivo = "<retConsReciNFe><cStat>104</cStat>" + Autorizar(NotaAssinada(), true) + "</retConsReciNFe>";
    ASSERT_TRUE(p.LerXML());
    ASSERT_EQ(p.ProtNFe.size(), 1);
    EXPECT_EQ(p.ProtNFe[0].cStat, 206);
}

// Follows one cancellation through its answer, its repetition, the situation query and the file
// the simulator keeps.
TEST_F(SefazSimTeste, CancelamentoDuplicidadeESituacaoComOEvento)
{
    const QString nProtNota = Autorizada(NotaAssinada());
    ASSERT_FALSE(nProtNota.isEmpty());

    dfeNFe::TRetEventoNFe r;
    r.Leitor.Arquivo = Cancelar(nProtNota);
    EXPECT_EQ(ErrosDeSchema(r.Leitor.Arquivo, "retEnvEventoCancNFe_v1.00.xsd"), QString());
    ASSERT_TRUE(r.LerXml()) << r.Leitor.Arquivo.toStdString();
    // Two levels of result: 128 says the batch was processed, and the event's own cStat, 135, says
    // that it was registered.
    EXPECT_EQ(r.cStat, 128);
    EXPECT_EQ(r.idLote, 7);
    EXPECT_EQ(r.cOrgao, 35);
    ASSERT_EQ(r.retEvento.size(), 1);
    const dfeNFe::TRetInfEvento& e = r.retEvento[0].RetInfEvento;
    EXPECT_EQ(e.cStat, 135);
    EXPECT_EQ(e.xMotivo, u"Evento registrado e vinculado a NF-e");
    EXPECT_EQ(e.chNFe, QString::fromLatin1(kId.mid(3)));
    EXPECT_EQ(e.tpEvento, teCancelamento);
    EXPECT_EQ(e.nSeqEvento, 1);
    EXPECT_EQ(e.nProt.size(), 15);
    EXPECT_EQ(e.Id, QStringLiteral("ID") + e.nProt);
    // Copied out now, since e refers into r, which is read again from the next answer.
    const QString nProtEvento = e.nProt;

    r.Leitor.Arquivo = Cancelar(nProtNota);
    ASSERT_TRUE(r.LerXml());
    // The batch counts as processed even though its one event is refused with 573; reading the
    // outer code alone would take the duplicate for a success.
    EXPECT_EQ(r.cStat, 128);
    ASSERT_EQ(r.retEvento.size(), 1);
    EXPECT_EQ(r.retEvento[0].RetInfEvento.cStat, 573);
    EXPECT_TRUE(r.retEvento[0].RetInfEvento.nProt.isEmpty());

    dfeNFe::TRetConsSitNFe s;
    s.Leitor.Arquivo = Situacao();
    EXPECT_EQ(ErrosDeSchema(s.Leitor.Arquivo, "retConsSitNFe_v4.00.xsd"), QString());
    ASSERT_TRUE(s.LerXml()) << s.Leitor.Arquivo.toStdString();
    // The note's situation is now 101, while the protocol below keeps the 100 of its
    // authorisation. The cancellation is added to the note's history and does not rewrite it.
    EXPECT_EQ(s.cStat, 101);
    EXPECT_EQ(s.xMotivo, u"Cancelamento de NF-e homologado");
    EXPECT_EQ(s.protNFe.nProt, nProtNota);
    EXPECT_EQ(s.protNFe.cStat, 100);
    ASSERT_EQ(s.procEventoNFe.size(), 1u);
    // A reference to an object held by s, valid while s keeps this answer.
    const dfeNFe::TRetEventoNFe& proc = *s.procEventoNFe[0].RetEventoNFe;
    EXPECT_EQ(proc.InfEvento.Chave, QString::fromLatin1(kId.mid(3)));
    EXPECT_EQ(proc.InfEvento.DetEvento.nProt, nProtNota);
    EXPECT_EQ(proc.InfEvento.DetEvento.xJust, u"Venda cancelada pelo cliente");
    ASSERT_EQ(proc.retEvento.size(), 1);
    EXPECT_EQ(proc.retEvento[0].RetInfEvento.cStat, 135);
    EXPECT_EQ(proc.retEvento[0].RetInfEvento.nProt, nProtEvento);
    EXPECT_TRUE(proc.XML.contains("<Signature")); // the event as signed

    // The event the authority keeps is in the NF-e namespace, as it answers it, and its signature
    // verifies where it stands.
    QDirIterator kept(
        estado() + QStringLiteral("/eventos"), { QStringLiteral("*.xml") }, QDir::Files, QDirIterator::Subdirectories);
    QStringList arquivos;
    while (kept.hasNext())
        arquivos << kept.next();
    // Two cancellations were sent and one file is kept, so the refused duplicate left no trace.
    ASSERT_EQ(arquivos.size(), 1);
    QFile f(arquivos[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray guardado = f.readAll();
    EXPECT_TRUE(guardado.startsWith("<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"))
        << guardado.left(300).toStdString();
    QByteArray saida;
    // An outside tool checks the stored file, so the result does not rest on the program's own
    // signing code. It must be told that Id on infEvento is an identifier, or the signature's
    // reference could not be resolved. The certificate is verified against the test CA, and exit
    // code 0 means a valid signature. The machine needs xmlsec1 on its path.
    EXPECT_EQ(Executar(QStringLiteral("xmlsec1"),
                  { QStringLiteral("--verify"), QStringLiteral("--id-attr:Id"),
                      QStringLiteral("http://www.portalfiscal.inf.br/nfe:infEvento"), QStringLiteral("--trusted-pem"),
                      Pki().CA.ArquivoCertPEM, arquivos[0] },
                  &saida),
        0)
        << saida.toStdString();
}

// A message of another layout version is refused in the answer its own service gives, which
// the authority's schema accepts.
TEST_F(SefazSimTeste, VersaoDeOutroLeiauteRecusadaNaRespostaDoServico)
{
    // The message is neither signed nor complete, yet the answer is 215 and not 297: the layout is
    // looked at before the signature.
    dfeNFe::TRetInutNFe inut;
    inut.Leitor.Arquivo = Chamar("NFeInutilizacao4", "NfeInutilizacao", "ped-inu",
        "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"3.10\"><infInut Id=\"ID1\"/></inutNFe>");
    EXPECT_EQ(ErrosDeSchema(inut.Leitor.Arquivo, "retInutNFe_v4.00.xsd"), QString());
    ASSERT_TRUE(inut.LerXml()) << inut.Leitor.Arquivo.toStdString();
    EXPECT_EQ(inut.cStat, 215);
    EXPECT_EQ(inut.xMotivo, u"Rejeicao: Falha no schema XML");
    // The request names no state, so this 35 comes from the simulator itself.
    EXPECT_EQ(inut.cUF, 35);
    EXPECT_TRUE(inut.nProt.isEmpty());

    dfeNFe::TRetEventoNFe ev;
    ev.Leitor.Arquivo = Chamar("NFeRecepcaoEvento4", "RecepcaoEvento", "ped-eve",
        "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>7</idLote></envEvento>");
    EXPECT_EQ(ErrosDeSchema(ev.Leitor.Arquivo, "retEnvEventoCancNFe_v1.00.xsd"), QString());
    ASSERT_TRUE(ev.LerXml()) << ev.Leitor.Arquivo.toStdString();
    EXPECT_EQ(ev.cStat, 215);
    // The batch number 7 that was sent is not repeated; a message refused for its layout is
    // answered with 0.
    EXPECT_EQ(ev.idLote, 0);
    EXPECT_EQ(ev.cOrgao, 35);
    // The refusal is given for the batch as a whole, so there is no result for an event.
    EXPECT_TRUE(ev.retEvento.isEmpty());
}

// The refusals come first and the accepted late cancellation last, since a cancelled note would
// answer the earlier attempts differently.
TEST_F(SefazSimTeste, CancelamentosRecusadosEForaDePrazo)
{
    dfeNFe::TRetEventoNFe r;
    // Checks each answer against the schema and gives the event's code, or -1 when the answer
    // cannot be read or does not hold exactly one event. r is shared and overwritten by each call.
    auto codigo = [&](const QByteArray& resposta) {
        r.Leitor.Arquivo = resposta;
        EXPECT_EQ(ErrosDeSchema(resposta, "retEnvEventoCancNFe_v1.00.xsd"), QString());
        return r.LerXml() && r.retEvento.size() == 1 ? r.retEvento[0].RetInfEvento.cStat : -1;
    };
    // No note has been sent in this test yet, so the key itself is unknown.
    EXPECT_EQ(codigo(Cancelar(QStringLiteral("135260000000001"))), 494); // never sent

    const QString nProt = Autorizada(NotaAssinada());
    ASSERT_FALSE(nProt.isEmpty());
    EXPECT_EQ(codigo(Cancelar(QStringLiteral("135269999999999"))), 222); // another protocol
    // The right protocol this time, so the signature is what fails.
    EXPECT_EQ(codigo(Cancelar(nProt, true)), 297);

    // A limit of -1 minute is over before the note is even authorised, which makes a fresh note
    // late without waiting.
    Arquivo(QStringLiteral("contribuinte.ini"), "PrazoCancelamentoMin=-1\n");
    // 155 is a late cancellation that is still accepted: the situation query gives the same code
    // and shows the event.
    EXPECT_EQ(codigo(Cancelar(nProt)), 155);
    dfeNFe::TRetConsSitNFe s;
    s.Leitor.Arquivo = Situacao();
    ASSERT_TRUE(s.LerXml());
    EXPECT_EQ(s.cStat, 155);
    // One event, though four cancellations were sent: the three refused ones were not kept.
    EXPECT_EQ(s.procEventoNFe.size(), 1u);
}

// The fault setting forces the note's own result to 110. The denied note still has a protocol,
// which is used in the cancellation so that 580 is due to the note's state and not to a wrong
// number.
TEST_F(SefazSimTeste, CancelamentoDeNotaDenegadaRecusado)
{
    Falha("[cStat]\nnota=110\n");
    dfeNFe::TRetConsReciNFe p;
    p.Leitor.Arquivo = "<retConsReciNFe><cStat>104</cStat>" + Autorizar(NotaAssinada(), true) + "</retConsReciNFe>";
    ASSERT_TRUE(p.LerXML());
    ASSERT_EQ(p.ProtNFe.size(), 1);
    ASSERT_EQ(p.ProtNFe[0].cStat, 110);
    dfeNFe::TRetConsSitNFe s;
    s.Leitor.Arquivo = Situacao();
    ASSERT_TRUE(s.LerXml());
    EXPECT_EQ(s.cStat, 110); // the note's own situation
    dfeNFe::TRetEventoNFe r;
    r.Leitor.Arquivo = Cancelar(p.ProtNFe[0].nProt);
    ASSERT_TRUE(r.LerXml());
    ASSERT_EQ(r.retEvento.size(), 1);
    EXPECT_EQ(r.retEvento[0].RetInfEvento.cStat, 580);
}

// The fault is set after the note is authorised, and changes the event's result alone.
TEST_F(SefazSimTeste, EventoRegistradoSemVinculoQuandoForcado)
{
    const QString nProt = Autorizada(NotaAssinada());
    ASSERT_FALSE(nProt.isEmpty());
    Falha("[cStat]\nevento=136\n");
    dfeNFe::TRetEventoNFe r;
    r.Leitor.Arquivo = Cancelar(nProt);
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 128);
    ASSERT_EQ(r.retEvento.size(), 1);
    EXPECT_EQ(r.retEvento[0].RetInfEvento.cStat, 136);
    // The event is registered all the same, so it has a protocol number, which a refused one has
    // not.
    EXPECT_EQ(r.retEvento[0].RetInfEvento.nProt.size(), 15);
}

// The QR code of an NFC-e, written by hand: key | QR version 2 | environment | CSC id | the SHA-1 of
// those fields followed by the CSC, in upper-case hexadecimal.
QByteArray NotaComQRCode(const QByteArray& hash)
{
    // The supplement is put after infNFe, outside the signed part. The key in the address has to
    // be the one of the note Nota() writes, and the hash is the caller's, so a wrong one can be
    // tried.
    QByteArray nota = Nota();
    nota.replace("</infNFe>",
        "</infNFe><infNFeSupl><qrCode><![CDATA[https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p="
        "35261212345678000195650010000001231123456784|2|2|1|"
            + hash
            + "]]></qrCode><urlChave>https://www.homologacao.nfce.fazenda.sp.gov.br/consulta</urlChave>"
              "</infNFeSupl>");
    return nota;
}

TEST_F(SefazSimTeste, HashDoQRCodeConferidoComOCSC)
{
    // The CSC is held by the authority and is not sent in the note. The id is 000001 here and 1 in
    // the QR code, and the accepted case below shows that the two match.
    Arquivo(QStringLiteral("contribuinte.ini"), "CSC=0123456789ABCDEF0123456789ABCDEF0123\nIdCSC=000001\n");
    // Signs the note with the given hash, sends it and gives the note's code, or -1 when there is
    // not exactly one protocol to read.
    auto codigo = [&](const QByteArray& hash) {
        const QByteArray nota = dfe.SSL().Assinar(NotaComQRCode(hash), QStringLiteral("NFe"), QStringLiteral("infNFe"));
        dfeNFe::TRetConsReciNFe p;
        p.Leitor.Arquivo = "<retConsReciNFe><cStat>104</cStat>" + Autorizar(nota, true) + "</retConsReciNFe>";
        return p.LerXML() && p.ProtNFe.size() == 1 ? p.ProtNFe[0].cStat : -1;
    };
    // The wrong hash goes first: both notes have the same key, and after an authorisation the
    // second sending would be a duplicate. That the next one gets 100 also shows that the refused
    // note was not kept.
    EXPECT_EQ(codigo("1969891D15CD1B7EA4A010E751B9C74E67A70720"), 464); // made with another CSC
    EXPECT_EQ(codigo("01CFCD619B332F6EFDCAC6B549FCDB1DDCD0119A"), 100);
}

// Faults for one service and the next N calls: the other services answer, and the count runs out.
TEST_F(SefazSimTeste, FalhasPorServicoNasProximasChamadas)
{
    const QByteArray consStat = "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2"
                                "</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
    // Turns both ways of failing into false: a call that reports failure, and one that throws,
    // whose message goes to erro for the row's check.
    auto status = [&](QString& erro) {
        TServicoTeste ws(&dfe, "NFeStatusServico4", "NfeStatusServico", "ped-sta");
        ws.Mensagem = consStat;
        try {
            return ws.Executar();
        } catch (const Exception& e) {
            erro = e.Message();
            return false;
        }
    };
    QString erro;
    // Without a fault the call works, so the failures below belong to the settings.
    ASSERT_TRUE(status(erro)) << erro.toStdString();
    // The delayed calls never get their answer: a short limit ends them, whatever the machine's speed.
    const struct {
        const char* nome;
        QByteArray linhas;
        const char* erro;
        // For the delayed row, 1000 ms against a delay of 600000 ms; the other rows fail by
        // themselves and keep the normal limit.
        int limite;
    } casos[] = {
        { "connection dropped", "[FecharProximas]\nNFeStatusServico4=2\n", "", kEsperaSimuladorMs },
        { "HTTP 500", "[Http500Proximas]\nNFeStatusServico4=2\n", "Erro HTTP: 500", kEsperaSimuladorMs },
        { "delayed past the time-out", "[Atraso]\nNFeStatusServico4=600000\n[AtrasarProximas]\nNFeStatusServico4=2\n",
            "Tempo de espera esgotado", 1000 },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Falha(c.linhas);
        // Two rounds, to match the count of 2 in each row's settings.
        for (int i = 0; i < 2; ++i) {
            erro.clear();
            // The short limit covers just the call that is meant to fail. The normal one is back
            // before Situacao(), which needs a real answer.
            TempoLimite(c.limite);
            EXPECT_FALSE(status(erro));
            TempoLimite(kEsperaSimuladorMs);
            EXPECT_TRUE(erro.contains(QLatin1String(c.erro))) << erro.toStdString();
            // Another service is untouched and takes nothing off the count.
            EXPECT_TRUE(Situacao().contains("<cStat>217</cStat>"));
        }
        erro.clear();
        // The third call is answered with the settings still in place, which proves that the count
        // reached zero and that Situacao() did not use it up.
        EXPECT_TRUE(status(erro)) << erro.toStdString();
    }
}

// The batch's notes stay unknown to the situation query until its receipt is answered.
TEST_F(SefazSimTeste, NotasDoLoteDesconhecidasAteOReciboRespondido)
{
    Falha("OcultarLoteAteResposta=true\nConsultasEmProcessamento=1\n");
    dfeNFe::TretEnvNFe r;
    r.Leitor.Arquivo = Autorizar(NotaAssinada(), false);
    ASSERT_TRUE(r.LerXml());
    ASSERT_EQ(r.cStat, 103);
    // Queries the receipt and gives the batch's code: 105 while in process, 104 when ready, -1
    // when the answer cannot be read.
    auto recibo = [&] {
        dfeNFe::TRetConsReciNFe p;
        p.Leitor.Arquivo = Chamar("NFeRetAutorizacao4", "NfeRetAutorizacao", "ped-rec",
            "<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>"
                + r.infRec.nRec.toLatin1() + "</nRec></consReciNFe>");
        return p.LerXML() ? p.cStat : -1;
    };
    // The note's code from the situation query: 217 unknown, 100 authorised.
    auto situacao = [&] {
        dfeNFe::TRetConsSitNFe s;
        s.Leitor.Arquivo = Situacao();
        return s.LerXml() ? s.cStat : -1;
    };
    EXPECT_EQ(situacao(), 217);
    // Switched off, the note is known at once; back on, hidden again until the answer.
    Falha("ConsultasEmProcessamento=1\n");
    // The note was stored when the batch arrived; the setting hides it from the query and does not
    // delay the storing.
    EXPECT_EQ(situacao(), 100);
    Falha("OcultarLoteAteResposta=true\nConsultasEmProcessamento=1\n");
    EXPECT_EQ(situacao(), 217);
    EXPECT_EQ(recibo(), 105);
    // An answer of 105 does not reveal the note; the receipt has to give the result first. The
    // situation queries in between do not count as queries of the receipt, or 105 would not have
    // come.
    EXPECT_EQ(situacao(), 217);
    EXPECT_EQ(recibo(), 104);
    EXPECT_EQ(situacao(), 100);
}

// The buyer's CPF and CNPJ must carry their own check digits.
TEST_F(SefazSimTeste, DigitosDoDocumentoDoDestinatario)
{
    // For 123456789 the two CPF digits are 0 and 9, so 12345678909 passes and 12345678900 does
    // not. In the same way the CNPJ 12345678000195 would be right and the one ending in 00 is not.
    const struct {
        const char* dest;
        int cStat;
    } casos[] = {
        { "<CPF>12345678900</CPF>", 237 },
        { "<CNPJ>12345678000100</CNPJ>", 208 },
        { "<CPF>12345678909</CPF>", 100 },
    };
    // The accepted document comes last because the three notes have one key: refused notes are not
    // kept, but after an authorisation the next would be a duplicate.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.dest);
        QByteArray nota = Nota();
        // The buyer is inserted right after the issuer, where the layout expects it, and before
        // signing, so the signature is valid and the digits alone decide.
        nota.replace("</emit>", "</emit><dest>" + QByteArray(c.dest) + "<indIEDest>9</indIEDest></dest>");
        dfeNFe::TRetConsReciNFe p;
        p.Leitor.Arquivo = "<retConsReciNFe><cStat>104</cStat>"
            + Autorizar(dfe.SSL().Assinar(nota, QStringLiteral("NFe"), QStringLiteral("infNFe")), true)
            + "</retConsReciNFe>";
        ASSERT_TRUE(p.LerXML());
        ASSERT_EQ(p.ProtNFe.size(), 1);
        EXPECT_EQ(p.ProtNFe[0].cStat, c.cStat);
    }
}

// --- the value rules --------------------------------------------------------------------------

const QByteArray kSN102 = "<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>";
// This group and the COFINS one have a CST but no value, so items that use them add nothing to
// vPIS and vCOFINS, and those totals can stay at 0.00.
const QByteArray kPisNT = "<PISNT><CST>07</CST></PISNT>";
const QByteArray kCofinsNT = "<COFINSNT><CST>07</CST></COFINSNT>";

// One item of a note written for a rule's edge: its figures as the layout prints them.
struct TItemValores {
    // Kept as text and not as numbers, so that a case fixes the very digits in the XML: four
    // decimals in the quantity, ten in the unit price, two in the value.
    QByteArray qCom = "1.0000", vUnCom = "10.0000000000", vProd = "10.00";
    QByteArray qTrib {}, vUnTrib {}; // empty: the commercial ones
    QByteArray vFrete {}, vSeg {}, vDesc {}, vOutro {}; // empty: absent
    // "1" counts the item in the note's vProd; "0" leaves it out.
    QByteArray indTot = "1";
    // With no ipi the group is left out of the item, while the other three are written for every
    // item.
    QByteArray icms = kSN102, ipi {}, pis = kPisNT, cofins = kCofinsNT;
};

// A signed-ready note of model mod, number nNF, with these items and totals; a total not named is
// 0.00. Its payments are pag's (the group's content) or, when empty, one in cash of vNF.
QByteArray NotaDeValores(const QByteArray& mod, int nNF, const std::vector<TItemValores>& itens,
    const std::map<QByteArray, QByteArray>& totais, const QByteArray& finNFe = "1", const QByteArray& pag = {})
{
    // The number fills nine places, as the key has fixed widths. 20 digits of state, year, month
    // and issuer, 2 of model, 3 of series, 9 of number, 1 and 8 make 43, and the check digit
    // completes 44.
    const QByteArray numero = QByteArray::number(nNF).rightJustified(9, '0');
    QByteArray chave = "3526121234567800019" + QByteArray("5") + mod + "001" + numero + "1" + "12345678";
    // Modulo 11 from the right, with weights 2 to 9 and then 2 again. For model 65 and number 123
    // the sum is 656, the remainder of 656 by 11 is 7, and the digit is 11 - 7 = 4, the one in
    // Nota()'s own cDV.
    int soma = 0;
    for (int i = int(chave.size()) - 1, peso = 2; i >= 0; --i, peso = peso == 9 ? 2 : peso + 1)
        soma += (chave[i] - '0') * peso;
    // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both become 0.
    const int dv = soma % 11 < 2 ? 0 : 11 - soma % 11;
    chave += QByteArray::number(dv);
    QByteArray nota = Nota(1);
    // Replaces the first occurrence alone, and leaves the note as it is when the text is not
    // found. The texts below must therefore match what Nota() writes exactly.
    auto troca = [&nota](const QByteArray& de, const QByteArray& para) {
        const qsizetype i = nota.indexOf(de);
        if (i >= 0)
            nota.replace(i, de.size(), para);
    };
    // The Id, model, number and check digit are changed together, as the key repeats each of them
    // and they have to agree.
    troca(kId, "NFe" + chave);
    troca("<mod>65</mod>", "<mod>" + mod + "</mod>");
    troca("<nNF>123</nNF>", "<nNF>" + QByteArray::number(nNF) + "</nNF>");
    troca("<cDV>4</cDV>", "<cDV>" + QByteArray::number(dv) + "</cDV>");
    troca("<finNFe>1</finNFe>", "<finNFe>" + finNFe + "</finNFe>");
    // Format 4 is the printed form of an NFC-e, so a model 55 note takes 1.
    if (mod == "55")
        troca("<tpImp>4</tpImp>", "<tpImp>1</tpImp>");

    QByteArray det;
    for (size_t i = 0; i < itens.size(); ++i) {
        const TItemValores& it = itens[i];
        // An empty value writes no element at all, since an optional element is left out and not
        // sent empty.
        auto opcional = [](const char* tag, const QByteArray& v) {
            return v.isEmpty() ? QByteArray() : "<" + QByteArray(tag) + ">" + v + "</" + tag + ">";
        };
        const QByteArray n = QByteArray::number(int(i) + 1);
        // The elements are in the order the schema fixes. Taxable quantity and price fall back on
        // the commercial ones, so a case sets them only to test rule 630.
        det += "<det nItem=\"" + n + "\"><prod><cProd>" + n + "</cProd><cEAN>SEM GTIN</cEAN><xProd>PRODUTO " + n
            + "</xProd><NCM>22021000</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>" + it.qCom + "</qCom><vUnCom>"
            + it.vUnCom + "</vUnCom><vProd>" + it.vProd
            + "</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>"
            + (it.qTrib.isEmpty() ? it.qCom : it.qTrib) + "</qTrib><vUnTrib>"
            + (it.vUnTrib.isEmpty() ? it.vUnCom : it.vUnTrib) + "</vUnTrib>" + opcional("vFrete", it.vFrete)
            + opcional("vSeg", it.vSeg) + opcional("vDesc", it.vDesc) + opcional("vOutro", it.vOutro) + "<indTot>"
            + it.indTot + "</indTot></prod><imposto><ICMS>" + it.icms + "</ICMS>" + it.ipi + "<PIS>" + it.pis
            + "</PIS><COFINS>" + it.cofins + "</COFINS></imposto></det>";
    }
    // Everything from the first item up to the totals is replaced, so the note can have any number
    // of items whatever Nota() wrote.
    const qsizetype ini = nota.indexOf("<det ");
    nota.replace(ini, nota.indexOf("<total>") - ini, det);

    // Starts with the opening tag and has no closing one: the replacement below stops before
    // </ICMSTot>, which stays from the old text.
    QByteArray tot = "<ICMSTot>";
    // The list gives the schema's order, which the map, sorted by name, would not. A total under a
    // name missing from this list is not written.
    for (const char* campo : { "vBC", "vICMS", "vICMSDeson", "vFCP", "vBCST", "vST", "vFCPST", "vFCPSTRet", "vProd",
             "vFrete", "vSeg", "vDesc", "vII", "vIPI", "vIPIDevol", "vPIS", "vCOFINS", "vOutro", "vNF" }) {
        const auto v = totais.find(campo);
        tot += "<" + QByteArray(campo) + ">" + (v == totais.end() ? QByteArray("0.00") : v->second) + "</" + campo
            + ">";
    }
    const qsizetype t = nota.indexOf("<ICMSTot>");
    nota.replace(t, nota.indexOf("</ICMSTot>") - t, tot);
    const auto vNF = totais.find("vNF");
    // By default one payment covers the note exactly, so the payment rules have nothing to refuse.
    // "<vPag>" has 6 characters, hence the + 6.
    const qsizetype p = nota.indexOf("<vPag>") + 6;
    nota.replace(p, nota.indexOf("</vPag>") - p, vNF == totais.end() ? QByteArray("0.00") : vNF->second);
    // The given payments replace the whole content of the group, including the value just written.
    if (!pag.isEmpty()) {
        const qsizetype g = nota.indexOf("<pag>") + 5;
        nota.replace(g, nota.indexOf("</pag>") - g, pag);
    }
    return nota;
}

// Each rule at its edge, the payments' too: the note the authority accepts, and one a cent (or
// fifty-one) further that it refuses with the rule's code and words.
TEST_F(SefazSimTeste, RegrasDeValoresDosItensEDosTotais)
{
    // 18% of 10.00 is 1.80. Two such items give the totals 20.00 and 3.60 used by rules 531 and
    // 532.
    const QByteArray icms00 = "<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC>"
                              "<pICMS>18.0000</pICMS><vICMS>1.80</vICMS></ICMS00>";
    // The margin of 40% takes the base from 10.00 to 14.00; 18% of that is 2.52, and less the 1.80
    // of ordinary ICMS it leaves 0.72. The vST adds to the note's value: 10.00 + 0.72 = 10.72.
    const QByteArray icms10 = "<ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>10.00</vBC>"
                              "<pICMS>18.0000</pICMS><vICMS>1.80</vICMS><modBCST>4</modBCST><pMVAST>40.0000</pMVAST>"
                              "<vBCST>14.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>0.72</vICMSST></ICMS10>";
    // 1.65% of 10.00 is 0.165, written as 0.17. The total adds the rounded values, so two items
    // make 0.34, where the unrounded ones would make 0.33.
    const QByteArray pis01 = "<PISAliq><CST>01</CST><vBC>10.00</vBC><pPIS>1.6500</pPIS><vPIS>0.17</vPIS></PISAliq>";
    const QByteArray cofins01
        = "<COFINSAliq><CST>01</CST><vBC>10.00</vBC><pCOFINS>7.6000</pCOFINS><vCOFINS>0.76</vCOFINS></COFINSAliq>";
    const QByteArray ipi50 = "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>10.00</vBC><pIPI>10.0000</pIPI>"
                             "<vIPI>1.00</vIPI></IPITrib></IPI>";
    const TItemValores dez; // 1 x 10,00
    using T = std::map<QByteArray, QByteArray>;
    const T totalDez { { "vProd", "10.00" }, { "vNF", "10.00" } };
    // A case sets items and totals that agree except in the point it tests, so that no other rule
    // answers first. For change, payments of 2.00 and 20.00 on a note of 10.00 leave 12.00. For
    // rule 630, 2 x 4.995 = 9.99 is a cent from 10.00 and passes, while 2 x 4.99 = 9.98 is two
    // cents away and does not.
    const struct {
        const char* caso;
        QByteArray mod;
        std::vector<TItemValores> itens;
        T totais;
        int cStat;
        const char* xMotivo; // the refusal's words; null for an authorisation
        QByteArray finNFe = "1";
        QByteArray pag {}; // the payments group's content; empty: vNF in cash
    } casos[] = {
        // 629: 3 x 3,3333333333 = 9,9999999999, 10,00 to the cent; 0,01 either way is accepted.
        { "629 aceita 10,01", "65", { { .qCom = "3.0000", .vUnCom = "3.3333333333", .vProd = "10.01" } },
            { { "vProd", "10.01" }, { "vNF", "10.01" } }, 100, nullptr },
        { "629 aceita 9,99", "65", { { .qCom = "3.0000", .vUnCom = "3.3333333333", .vProd = "9.99" } },
            { { "vProd", "9.99" }, { "vNF", "9.99" } }, 100, nullptr },
        { "629 recusa 10,02", "65", { dez, { .qCom = "3.0000", .vUnCom = "3.3333333333", .vProd = "10.02" } },
            { { "vProd", "20.02" }, { "vNF", "20.02" } }, 629,
            "Rejeição: Valor do Produto difere do produto Valor Unitário de Comercialização e Quantidade Comercial "
            "[nItem: 2]" },
        // A weighed item: 0,333 kg x 10,99 = 3,65967; the till's cut 3,65 is within the cent.
        { "629 pesado aceita o corte", "65", { { .qCom = "0.3330", .vUnCom = "10.9900000000", .vProd = "3.65" } },
            { { "vProd", "3.65" }, { "vNF", "3.65" } }, 100, nullptr },
        { "629 pesado recusa 3,64", "65", { { .qCom = "0.3330", .vUnCom = "10.9900000000", .vProd = "3.64" } },
            { { "vProd", "3.64" }, { "vNF", "3.64" } }, 629,
            "Rejeição: Valor do Produto difere do produto Valor Unitário de Comercialização e Quantidade Comercial "
            "[nItem: 1]" },
        // Only a normal note is held to it (4: a return).
        { "629 so na nota normal", "55", { { .qCom = "3.0000", .vUnCom = "3.3333333333", .vProd = "10.02" } },
            { { "vProd", "10.02" }, { "vNF", "10.02" } }, 100, nullptr, "4" },
        { "630 aceita", "65", { { .qTrib = "2.0000", .vUnTrib = "4.9950000000" } }, totalDez, 100, nullptr },
        { "630 recusa", "65", { { .qTrib = "2.0000", .vUnTrib = "4.9900000000" } }, totalDez, 630,
            "Rejeição: Valor do Produto difere do produto Valor Unitário de Tributação e Quantidade Tributável "
            "[nItem: 1]" },
        { "483 aceita o desconto do valor inteiro", "65", { dez, { .vDesc = "10.00" } },
            { { "vProd", "20.00" }, { "vDesc", "10.00" }, { "vNF", "10.00" } }, 100, nullptr },
        { "483 recusa", "65", { dez, { .vDesc = "10.01" } },
            { { "vProd", "20.00" }, { "vDesc", "10.01" }, { "vNF", "9.99" } }, 483,
            "Rejeição: Valor do desconto maior que valor do produto [nItem: 2]" },
        { "531 e 532 aceitas", "65", { { .icms = icms00 }, { .icms = icms00 } },
            { { "vBC", "20.00" }, { "vICMS", "3.60" }, { "vProd", "20.00" }, { "vNF", "20.00" } }, 100, nullptr },
        { "531 recusa", "65", { { .icms = icms00 }, { .icms = icms00 } },
            { { "vBC", "20.01" }, { "vICMS", "3.60" }, { "vProd", "20.00" }, { "vNF", "20.00" } }, 531,
            "Rejeição: Total da BC ICMS difere do somatório dos itens" },
        { "532 recusa", "65", { { .icms = icms00 } },
            { { "vBC", "10.00" }, { "vICMS", "1.79" }, { "vProd", "10.00" }, { "vNF", "10.00" } }, 532,
            "Rejeição: Total do ICMS difere do somatório dos itens" },
        { "533 e 534 aceitas, vST no total da nota", "55", { { .icms = icms10 } },
            { { "vBC", "10.00" }, { "vICMS", "1.80" }, { "vBCST", "14.00" }, { "vST", "0.72" }, { "vProd", "10.00" },
                { "vNF", "10.72" } },
            100, nullptr },
        { "533 recusa", "55", { { .icms = icms10 } },
            { { "vBC", "10.00" }, { "vICMS", "1.80" }, { "vBCST", "13.99" }, { "vST", "0.72" }, { "vProd", "10.00" },
                { "vNF", "10.72" } },
            533, "Rejeição: Total da BC ICMS-ST difere do somatório dos itens" },
        { "534 recusa", "55", { { .icms = icms10 } },
            { { "vBC", "10.00" }, { "vICMS", "1.80" }, { "vBCST", "14.00" }, { "vST", "0.00" }, { "vProd", "10.00" },
                { "vNF", "10.00" } },
            534, "Rejeição: Total do ICMS-ST difere do somatório dos itens" },
        // An item outside the total (indTot 0) counts in no vProd.
        { "564 aceita sem o item fora do total", "55", { dez, { .indTot = "0" } }, totalDez, 100, nullptr },
        { "564 recusa", "65", { dez, dez }, { { "vProd", "19.99" }, { "vNF", "19.99" } }, 564,
            "Rejeição: Total do Produto / Serviço difere do somatório dos itens" },
        { "535 e 536 aceitas", "55", { { .vFrete = "1.50", .vSeg = "0.25" }, { .vFrete = "0.50" } },
            { { "vProd", "20.00" }, { "vFrete", "2.00" }, { "vSeg", "0.25" }, { "vNF", "22.25" } }, 100, nullptr },
        { "535 recusa", "55", { { .vFrete = "1.50" } }, { { "vProd", "10.00" }, { "vNF", "10.00" } }, 535,
            "Rejeição: Total do Frete difere do somatório dos itens" },
        { "536 recusa", "55", { { .vSeg = "0.25" } }, { { "vProd", "10.00" }, { "vSeg", "0.26" }, { "vNF", "10.26" } },
            536, "Rejeição: Total do Seguro difere do somatório dos itens" },
        // The fault the till's notes had: the item's discount, and the sale's with no item carrying it.
        { "537 desconto do item fora do total", "65", { { .vDesc = "1.00" } },
            { { "vProd", "10.00" }, { "vNF", "9.00" } }, 537,
            "Rejeição: Total do Desconto difere do somatório dos itens" },
        { "537 desconto da venda sem itens", "65", { dez },
            { { "vProd", "10.00" }, { "vDesc", "2.00" }, { "vNF", "8.00" } }, 537,
            "Rejeição: Total do Desconto difere do somatório dos itens" },
        { "538 aceita", "55", { { .ipi = ipi50 } }, { { "vProd", "10.00" }, { "vIPI", "1.00" }, { "vNF", "11.00" } },
            100, nullptr },
        { "538 recusa", "55", { { .ipi = ipi50 } }, { { "vProd", "10.00" }, { "vIPI", "0.99" }, { "vNF", "10.99" } },
            538, "Rejeição: Total do IPI difere do somatório dos itens" },
        { "602 e 603 aceitas", "65", { { .pis = pis01, .cofins = cofins01 }, { .pis = pis01, .cofins = cofins01 } },
            { { "vProd", "20.00" }, { "vPIS", "0.34" }, { "vCOFINS", "1.52" }, { "vNF", "20.00" } }, 100, nullptr },
        { "602 recusa", "65", { { .pis = pis01, .cofins = cofins01 } },
            { { "vProd", "10.00" }, { "vPIS", "0.18" }, { "vCOFINS", "0.76" }, { "vNF", "10.00" } }, 602,
            "Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS" },
        { "603 recusa", "65", { { .pis = pis01, .cofins = cofins01 } },
            { { "vProd", "10.00" }, { "vPIS", "0.17" }, { "vCOFINS", "0.00" }, { "vNF", "10.00" } }, 603,
            "Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS" },
        { "604 aceita", "65", { { .vOutro = "0.75" }, dez },
            { { "vProd", "20.00" }, { "vOutro", "0.75" }, { "vNF", "20.75" } }, 100, nullptr },
        { "604 recusa", "65", { { .vOutro = "0.75" } }, { { "vProd", "10.00" }, { "vNF", "10.75" } }, 604,
            "Rejeição: Total do vOutro difere do somatório dos itens" },
        // 610: 10,00 - 1,00 + 0,50 = 9,50, give or take 0,50.
        { "610 aceita 0,50 acima", "65", { { .vDesc = "1.00", .vOutro = "0.50" } },
            { { "vProd", "10.00" }, { "vDesc", "1.00" }, { "vOutro", "0.50" }, { "vNF", "10.00" } }, 100, nullptr },
        { "610 aceita 0,50 abaixo", "65", { { .vDesc = "1.00", .vOutro = "0.50" } },
            { { "vProd", "10.00" }, { "vDesc", "1.00" }, { "vOutro", "0.50" }, { "vNF", "9.00" } }, 100, nullptr },
        { "610 recusa 0,51 acima", "65", { { .vDesc = "1.00", .vOutro = "0.50" } },
            { { "vProd", "10.00" }, { "vDesc", "1.00" }, { "vOutro", "0.50" }, { "vNF", "10.01" } }, 610,
            "Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF." },
        { "610 recusa 0,51 abaixo", "65", { { .vDesc = "1.00", .vOutro = "0.50" } },
            { { "vProd", "10.00" }, { "vDesc", "1.00" }, { "vOutro", "0.50" }, { "vNF", "8.99" } }, 610,
            "Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF." },
        // The exempted ICMS may stay in the note's value or come off it.
        { "610 aceita sem tirar o desonerado", "65", { dez },
            { { "vICMSDeson", "2.00" }, { "vProd", "10.00" }, { "vNF", "10.00" } }, 100, nullptr },
        { "610 aceita tirando o desonerado", "65", { dez },
            { { "vICMSDeson", "2.00" }, { "vProd", "10.00" }, { "vNF", "8.00" } }, 100, nullptr },
        // 865, 866, 869 on a note of 10,00: the payments cover it, and what passes it is the change.
        { "865 aceita dois pagamentos que somam o total", "65", { dez }, totalDez, 100, nullptr, "1",
            "<detPag><tPag>03</tPag><vPag>2.00</vPag><card><tpIntegra>2</tpIntegra></card></detPag>"
            "<detPag><tPag>01</tPag><vPag>8.00</vPag></detPag><vTroco>0.00</vTroco>" },
        { "865 recusa 0,01 abaixo", "65", { dez }, totalDez, 865,
            "Rejeição: Total dos pagamentos menor que o total da nota", "1",
            "<detPag><tPag>03</tPag><vPag>2.00</vPag><card><tpIntegra>2</tpIntegra></card></detPag>"
            "<detPag><tPag>01</tPag><vPag>7.99</vPag></detPag>" },
        { "865 nao se aplica a devolucao", "55", { dez }, totalDez, 100, nullptr, "4",
            "<detPag><tPag>01</tPag><vPag>9.99</vPag></detPag><vTroco>0.00</vTroco>" },
        { "865 nao se aplica sem pagamento", "65", { dez }, totalDez, 100, nullptr, "1",
            "<detPag><tPag>90</tPag><vPag>0.00</vPag></detPag>" },
        { "866 aceita o total exato sem troco", "65", { dez }, totalDez, 100, nullptr, "1",
            "<detPag><tPag>01</tPag><vPag>10.00</vPag></detPag>" },
        { "866 recusa 0,01 acima sem troco", "65", { dez }, totalDez, 866,
            "Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total da nota", "1",
            "<detPag><tPag>01</tPag><vPag>10.01</vPag></detPag>" },
        { "869 aceita o troco exato", "65", { dez }, totalDez, 100, nullptr, "1",
            "<detPag><tPag>04</tPag><vPag>2.00</vPag><card><tpIntegra>2</tpIntegra></card></detPag>"
            "<detPag><tPag>01</tPag><vPag>20.00</vPag></detPag><vTroco>12.00</vTroco>" },
        { "869 recusa 0,01 a mais de troco", "65", { dez }, totalDez, 869, "Rejeição: Valor do troco incorreto", "1",
            "<detPag><tPag>04</tPag><vPag>2.00</vPag><card><tpIntegra>2</tpIntegra></card></detPag>"
            "<detPag><tPag>01</tPag><vPag>20.00</vPag></detPag><vTroco>12.01</vTroco>" },
        { "869 recusa 0,01 a menos de troco", "65", { dez }, totalDez, 869, "Rejeição: Valor do troco incorreto", "1",
            "<detPag><tPag>01</tPag><vPag>20.00</vPag></detPag><vTroco>9.99</vTroco>" },
        { "869 recusa troco zero de pagamento acima", "65", { dez }, totalDez, 869,
            "Rejeição: Valor do troco incorreto", "1",
            "<detPag><tPag>01</tPag><vPag>10.01</vPag></detPag><vTroco>0.00</vTroco>" },
        { "865 antes do troco de pagamento abaixo", "65", { dez }, totalDez, 865,
            "Rejeição: Total dos pagamentos menor que o total da nota", "1",
            "<detPag><tPag>01</tPag><vPag>9.00</vPag></detPag><vTroco>0.00</vTroco>" },
        // With no payment due, a short payment leaves no change.
        { "869 aceita troco zero na devolucao", "55", { dez }, totalDez, 100, nullptr, "4",
            "<detPag><tPag>01</tPag><vPag>9.99</vPag></detPag><vTroco>0.00</vTroco>" },
        { "869 recusa troco na devolucao paga a menos", "55", { dez }, totalDez, 869,
            "Rejeição: Valor do troco incorreto", "4",
            "<detPag><tPag>01</tPag><vPag>9.99</vPag></detPag><vTroco>0.01</vTroco>" },
    };
    // Raised before each use, so the notes are 501 and on. Each has its own key, and an accepted
    // note does not make the next one a duplicate.
    int nNF = 500;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const QByteArray nota = dfe.SSL().Assinar(NotaDeValores(c.mod, ++nNF, c.itens, c.totais, c.finNFe, c.pag),
            QStringLiteral("NFe"), QStringLiteral("infNFe"));
        // Every note passes the schema: only the rule can refuse it.
        QString erro;
        ASSERT_TRUE(dfe.SSL().Validar(nota, SchemaNFe(), erro)) << erro.toStdString();
        dfeNFe::TRetConsReciNFe p;
        p.Leitor.Arquivo = "<retConsReciNFe><cStat>104</cStat>" + Autorizar(nota, true) + "</retConsReciNFe>";
        ASSERT_TRUE(p.LerXML());
        ASSERT_EQ(p.ProtNFe.size(), 1);
        EXPECT_EQ(p.ProtNFe[0].cStat, c.cStat);
        if (c.xMotivo) {
            // The words are compared in full, accents included, so the text is read as UTF-8.
            // Where an item is at fault, its number in the message is checked too.
            EXPECT_EQ(p.ProtNFe[0].xMotivo, QString::fromUtf8(c.xMotivo));
        }
    }
}

} // namespace
