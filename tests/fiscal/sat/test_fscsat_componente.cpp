// The SAT component driving the simulated device: the command frame, the log, the saved files,
// the documents returned, and the failures after the device has issued a document.
#include "SatSimTeste.h"
#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/FscSATExtratoClass.h"
#include "platform/mail/RUDaDozo.h"
#include "platform/sys/Clock.h"

#include <QBuffer>
#include <QDirIterator>

using namespace satteste;

namespace {

QByteArray LerArquivo(const QString& nome)
{
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below a folder, relative names sorted.
QStringList Arquivos(const QString& pasta)
{
    QStringList r;
    QDirIterator it(pasta, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << QDir(pasta).relativeFilePath(it.next());
    r.sort();
    return r;
}

class FscSATComponente : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreezeClock(TDateTime::FromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(10, 0, 5, 123))));
        dev.Controle("relogio=20261212100000\ncNF=123456\nemit.xNome=SÃO JOSÉ COMÉRCIO LTDA\n");
        sat.SetModelo(satDinamico_stdcall);
        sat.SetNomeDLL(SimuladorLib());
        sat.Config()->SetEhUTF8(true);
        sat.Config()->Setemit_CNPJ("44555666000199");
        sat.SetArqLOG(pasta.filePath("sat.log"));
        sat.OnGetcodigoDeAtivacao = [this](QByteArray& c) { c = codigo; };
        sat.OnGetNumeroSessao = [this](int& n) {
            ++sessoesTiradas;
            n = ++proximaSessao;
        };
        TFscSATConfigArquivos* a = sat.ConfigArquivos();
        a->SetPastaEnvio(pasta.filePath("Envio"));
        a->SetPastaCFeVenda(pasta.filePath("CFeVenda"));
        a->SetPastaCFeCancelamento(pasta.filePath("CFeCanc"));
        a->SetSalvarEnvio(true);
        a->SetSalvarCFe(true);
        a->SetSalvarCFeCanc(true);
    }
    void TearDown() override { UnfreezeClock(); }

    void AtivarEVincular()
    {
        sat.Inicializar();
        sat.AtivarSAT(1, "44.555.666/0001-99", 35);
        ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 4000);
        sat.AssociarAssinatura("11.222.333/0001-81"
                               "44555666000199",
            kSignAC);
        ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 13000);
    }
    QString Log() const { return QString::fromLatin1(LerArquivo(pasta.filePath("sat.log"))); }

    QTemporaryDir pasta;
    Dispositivo dev;
    TFscSAT sat;
    QByteArray codigo = kCodigoAtivacao;
    int proximaSessao = 100;
    int sessoesTiradas = 0;
};

TEST_F(FscSATComponente, ACommandBeforeInitialisingRaisesAndDrawsNoSession)
{
    for (auto comando : { std::function<void()>([this] { sat.ConsultarSAT(); }),
             std::function<void()>([this] { sat.EnviarDadosVenda(VendaXml()); }),
             std::function<void()>([this] { sat.ConsultarStatusOperacional(); }) }) {
        try {
            comando();
            FAIL();
        } catch (const EFscSATErro& e) {
            EXPECT_EQ(e.Message(), "FscSAT não foi inicializado corretamente");
        }
    }
    EXPECT_EQ(sessoesTiradas, 0);
    EXPECT_EQ(sat.numeroSessao(), 0);
    EXPECT_TRUE(Arquivos(pasta.filePath("Envio")).isEmpty());
}

TEST_F(FscSATComponente, ASaleRefusedForNotBeingInitialisedKeepsTheIssuedCFe)
{
    AtivarEVincular();
    sat.EnviarDadosVenda(VendaXml());
    ASSERT_EQ(sat.CFeRecebido().ID(), kChavePrimeiraVenda);
    sat.DesInicializar();
    EXPECT_THROW(sat.EnviarDadosVenda(VendaXml()), EFscSATErro);
    EXPECT_THROW(sat.TesteFimAFim(VendaXml()), EFscSATErro);
    EXPECT_EQ(sat.CFeRecebido().ID(), kChavePrimeiraVenda);
}

TEST_F(FscSATComponente, ActivationAndLinkWithTheirLogLines)
{
    AtivarEVincular();
    const QStringList linhas = Log().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(linhas.size(), 5);
    EXPECT_EQ(linhas[0], "12/12/26 10:00:05:123 - FscSAT.Inicializado");
    EXPECT_EQ(linhas[1], "12/12/26 10:00:05:123 - NumeroSessao: 101 - Comando: AtivarSAT( 1, 44555666000199, 35 )");
    EXPECT_TRUE(
        linhas[2].startsWith("12/12/26 10:00:05:123 - NumeroSessao: 101 - Resposta:101|04000|Ativado corretamente|||"))
        << linhas[2].toStdString();
    EXPECT_EQ(linhas[3],
        "12/12/26 10:00:05:123 - NumeroSessao: 102 - Comando: AssociarAssinatura( "
        "1122233300018144555666000199, ASSINATURA-AC-TESTE )");
    EXPECT_EQ(
        linhas[4], "12/12/26 10:00:05:123 - NumeroSessao: 102 - Resposta:102|13000|Assinatura do AC registrada||");
    EXPECT_EQ(sat.Resposta().mensagemRetorno(), "Assinatura do AC registrada");
}

TEST_F(FscSATComponente, AcceptedSaleReplacesTheDocumentAndSavesBothFiles)
{
    AtivarEVincular();
    const QString r = sat.EnviarDadosVenda(VendaXml());
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 6000) << r.toStdString();
    EXPECT_EQ(sat.numeroSessao(), 103);
    EXPECT_EQ(sat.RespostaComando(), r);

    // The device's document, its key and issuer, read back intact.
    const TFscSATXMLRecebido& cfe = sat.CFeRecebido();
    EXPECT_EQ(cfe.ID(), kChavePrimeiraVenda);
    EXPECT_EQ(cfe.emitCNPJ(), kCNPJEmitente);
    EXPECT_EQ(cfe.emitxNome(), QStringLiteral("SÃO JOSÉ COMÉRCIO LTDA"));
    EXPECT_EQ(cfe.DataEmissao().ToQDateTime(), QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)));
    const QByteArray recebido = QByteArray::fromBase64(sat.Resposta().RetornoLst()[6].toLatin1());
    EXPECT_EQ(cfe.XMLOriginal(), recebido);
    EXPECT_TRUE(recebido.contains("<xNome>S\xC3\x83O JOS\xC3\x89 COM\xC3\x89RCIO LTDA</xNome>"));

    // Sent: prefix, the component's moment, the six-digit session, -env; received: AD + key.
    EXPECT_EQ(Arquivos(pasta.filePath("Envio")), QStringList { "AD20261212100005-000103-env.xml" });
    EXPECT_EQ(LerArquivo(pasta.filePath("Envio/AD20261212100005-000103-env.xml")), VendaXml());
    const QString nomeRecebido = pasta.filePath("CFeVenda/AD35261244555666000199599000040190000011234560.xml");
    EXPECT_EQ(
        Arquivos(pasta.filePath("CFeVenda")), QStringList { "AD35261244555666000199599000040190000011234560.xml" });
    EXPECT_EQ(LerArquivo(nomeRecebido), recebido);
    EXPECT_TRUE(AssinaturaConfere(LerArquivo(nomeRecebido)));

    // Order of the log: the command, the sent file, the answer, the received file.
    const QStringList linhas = Log().split("\r\n", Qt::SkipEmptyParts).mid(5);
    ASSERT_EQ(linhas.size(), 4);
    EXPECT_TRUE(linhas[0].startsWith("12/12/26 10:00:05:123 - NumeroSessao: 103 - Comando: EnviarDadosVenda( <?xml"));
    EXPECT_EQ(linhas[1],
        "12/12/26 10:00:05:123 -   Gravando XML Venda enviado: "
            + pasta.filePath("Envio/AD20261212100005-000103-env.xml"));
    EXPECT_TRUE(linhas[2].startsWith("12/12/26 10:00:05:123 - NumeroSessao: 103 - Resposta:103|06000|0000|"));
    EXPECT_EQ(linhas[3], "12/12/26 10:00:05:123 -   Gravando XML Venda recebido: " + nomeRecebido);

    // With an extract linked, the sale can be printed.
    TFscSATExtratoClass extrato;
    sat.SetExtrato(&extrato);
    EXPECT_NO_THROW(sat.ImprimirExtrato());
    EXPECT_EQ(extrato.LayOut(), lCompleto);
}

TEST_F(FscSATComponente, SaleRejectedForBadTotalsKeepsNoKey)
{
    AtivarEVincular();
    QByteArray xml = VendaXml();
    xml.replace("<vMP>20.00</vMP></MP><MP>", "<vMP>13.99</vMP></MP><MP>");
    sat.EnviarDadosVenda(xml);
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 6010);
    EXPECT_EQ(sat.Resposta().codigoDeErro(), 1999);
    EXPECT_EQ(sat.Resposta().mensagemRetorno(),
        "Erro de validação do conteúdo: soma dos pagamentos (33.99) menor "
        "que o total do CF-e (34.00)");
    EXPECT_EQ(sat.CFeRecebido().ID(), "");
    EXPECT_TRUE(Arquivos(pasta.filePath("CFeVenda")).isEmpty());
    TFscSATExtratoClass extrato;
    sat.SetExtrato(&extrato);
    try {
        sat.ImprimirExtrato();
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Nenhum CFe carregado na memória");
    }
}

TEST_F(FscSATComponente, RefusalsAndABusyDeviceAreAnswersNotErrors)
{
    AtivarEVincular();
    codigo = "outro";
    sat.EnviarDadosVenda(VendaXml());
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 6001);
    EXPECT_EQ(sat.Resposta().mensagemRetorno(), "Código de ativação inválido");

    codigo = kCodigoAtivacao;
    dev.Controle("relogio=20261212100000\nforcar.EnviarDadosVenda=06098\n");
    sat.EnviarDadosVenda(VendaXml());
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 6098);
    EXPECT_EQ(sat.Resposta().mensagemRetorno(), "SAT em processamento. Tente novamente.");
    EXPECT_EQ(sat.CFeRecebido().ID(), "");
    EXPECT_TRUE(Arquivos(pasta.filePath("CFeVenda")).isEmpty());
}

TEST_F(FscSATComponente, CancellationOfTheLastSale)
{
    AtivarEVincular();
    sat.EnviarDadosVenda(VendaXml());
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 6000);
    const QByteArray chave = "CFe" + sat.CFeRecebido().ID().toLatin1();
    sat.CancelarUltimaVenda(chave, CancelamentoXml(chave));
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 7000) << sat.RespostaComando().toStdString();
    const TFscSATXMLRecebido& canc = sat.CFeCancRecebido();
    EXPECT_EQ(canc.ID(), "35261244555666000199599000040190000021234563");
    EXPECT_EQ(canc.chCanc(), QString::fromLatin1(chave));
    // Sent: ADC + the digits of the cancelled key + -env; received: ADC + the cancellation's key.
    EXPECT_TRUE(Arquivos(pasta.filePath("Envio")).contains("ADC35261244555666000199599000040190000011234560-env.xml"));
    EXPECT_EQ(
        Arquivos(pasta.filePath("CFeCanc")), QStringList { "ADC35261244555666000199599000040190000021234563.xml" });
    EXPECT_EQ(
        LerArquivo(pasta.filePath("CFeCanc/ADC35261244555666000199599000040190000021234563.xml")), canc.XMLOriginal());
    EXPECT_TRUE(Log().contains("  Gravando XML Cancelamento recebido: "));

    // The session query of the cancellation reads the cancellation again.
    const int sessaoCanc = sat.numeroSessao();
    const QByteArray cancLido = canc.XMLOriginal();
    sat.ConsultarSAT();
    sat.ConsultarNumeroSessao(sessaoCanc);
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 7000);
    EXPECT_EQ(sat.CFeCancRecebido().XMLOriginal(), cancLido);

    // Empty arguments are refused before anything happens.
    try {
        sat.CancelarUltimaVenda("  ", CancelamentoXml(chave));
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Parâmetro: \"chave\" não informado");
    }
    try {
        sat.CancelarUltimaVenda(chave, " ");
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Parâmetro: \"dadosCancelamento\" não informado");
    }
    // A key that cannot name a file is refused before sending.
    EXPECT_THROW(sat.CancelarUltimaVenda("CFe../../x", CancelamentoXml("CFe../../x")), EFscSATErro);
}

TEST_F(FscSATComponente, StatusSessionQueryEndToEndTestAndLogs)
{
    AtivarEVincular();
    sat.ConsultarStatusOperacional();
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 10000);
    EXPECT_EQ(sat.Status().NSERIE(), "900004019");
    EXPECT_EQ(sat.Status().ESTADO_OPERACAO(), opDESBLOQUEADO);
    EXPECT_EQ(sat.RedeStatus().tipoLan, "DHCP");

    sat.EnviarDadosVenda(VendaXml());
    const int sessaoVenda = sat.numeroSessao();
    const QString respostaVenda = sat.RespostaComando();
    sat.ConsultarSAT();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 8000);
    // The session query answers the sale's line and reads the sale again.
    EXPECT_EQ(sat.ConsultarNumeroSessao(sessaoVenda), respostaVenda);
    EXPECT_EQ(sat.CFeRecebido().ID(), kChavePrimeiraVenda);
    sat.ConsultarNumeroSessao(999999);
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 11003);

    sat.TesteFimAFim(VendaXml());
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 9000);
    const QString chaveTeste = sat.CFeRecebido().ID();
    EXPECT_EQ(chaveTeste.mid(31, 6), "000000");
    EXPECT_TRUE(Arquivos(pasta.filePath("CFeVenda")).contains("AD" + chaveTeste + "-teste.xml"));
    EXPECT_TRUE(Arquivos(pasta.filePath("Envio"))
                    .contains(QString("AD20261212100005-%1-teste-env.xml").arg(sat.numeroSessao(), 6, 10, QChar('0'))));

    QStringList linhas;
    sat.ExtrairLogs(linhas);
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 15000);
    EXPECT_TRUE(
        linhas.contains(QString("20261212100000|SAT|info|EnviarDadosVenda sessao %1 retorno 06000").arg(sessaoVenda)));
    try {
        sat.ExtrairLogs(QString());
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Nome para Arquivo de Log não especificado");
    }
    const QString arquivoLog = pasta.filePath("satlog.txt");
    sat.ExtrairLogs(arquivoLog);
    EXPECT_TRUE(LerArquivo(arquivoLog).contains("|SAT|info|TesteFimAFim"));
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    stream.write("conteúdo anterior");
    sat.ExtrairLogs(stream);
    EXPECT_TRUE(stream.data().startsWith("20261212100000|SAT|info|AtivarSAT sessao 101 retorno 04000\n"));
}

TEST_F(FscSATComponente, SecretsNeverReachTheLogInClear)
{
    AtivarEVincular();
    sat.TrocarCodigoDeAtivacao("codigo-antigo-xyz", 1, "codigo-novo-xyz");
    sat.ConfigurarInterfaceDeRede("<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><tipoInter>WIFI</tipoInter>"
                                  "<SSID>loja</SSID><seg>WPA2</seg><codigo>chave-wifi-xyz</codigo>"
                                  "<tipoLan>PPPoE</tipoLan><usuario>u</usuario><senha>senha-pppoe-xyz</senha>"
                                  "<proxy>1</proxy><proxy_ip>10.0.0.9</proxy_ip><proxy_porta>3128</proxy_porta>"
                                  "<proxy_user>p</proxy_user><proxy_senha>senha-proxy-xyz</proxy_senha></config>");
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 12000);
    const QString log = Log();
    EXPECT_TRUE(log.contains("Comando: TrocarCodigoDeAtivacao(****, 1, **** )"));
    EXPECT_TRUE(log.contains("<codigo>****</codigo>"));
    EXPECT_TRUE(log.contains("<senha>****</senha>"));
    EXPECT_TRUE(log.contains("<proxy_senha>****</proxy_senha>"));
    for (const char* segredo :
        { "codigo-antigo-xyz", "codigo-novo-xyz", "chave-wifi-xyz", "senha-pppoe-xyz", "senha-proxy-xyz" })
        EXPECT_FALSE(log.contains(segredo)) << segredo;
}

// A sale answer 06000 whose document cannot be processed: the sale exists, nothing of it is lost.
TEST_F(FscSATComponente, FailureAfterIssuingKeepsTheAnswerAndTheDocument)
{
    AtivarEVincular();
    // The sales folder cannot be created: a file stands where it should be.
    QFile bloqueio(pasta.filePath("bloqueio"));
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    sat.ConfigArquivos()->SetPastaCFeVenda(pasta.filePath("bloqueio/CFeVenda"));
    try {
        sat.EnviarDadosVenda(VendaXml());
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_TRUE(e.Message().startsWith("CF-e emitido; falha ao processar: Não foi possível criar a pasta"))
            << e.Message().toStdString();
    }
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 6000);
    EXPECT_TRUE(sat.RespostaComando().contains("|06000|0000|Emitido com sucesso|"));
    EXPECT_EQ(sat.CFeRecebido().ID(), kChavePrimeiraVenda);
    EXPECT_EQ(sat.CFeRecebido().XMLOriginal(), QByteArray::fromBase64(sat.Resposta().RetornoLst()[6].toLatin1()));
}

TEST_F(FscSATComponente, UnreadableOrUnsafeDocumentsAfterIssuingAreReportedNotSaved)
{
    AtivarEVincular();
    struct Caso {
        const char* nome;
        QString resposta;
        const char* motivo;
    };
    const QByteArray idForaDoPadrao
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe Id=\"CFe../../../tmp/x\"><ide><dEmi>20261212</dEmi>"
          "</ide></infCFe></CFe>";
    const Caso casos[] = {
        { "payload not Base64", "7|06000|0000|Emitido com sucesso|||@@@não é base64@@@|x",
            "o campo 6 da resposta não é Base64 válido" },
        { "payload missing", "7|06000|0000|Emitido com sucesso||", "a resposta não traz o documento (campo 6)" },
        { "payload not XML",
            "7|06000|0000|Emitido com sucesso|||" + QString::fromLatin1(QByteArray("<CFe><x>").toBase64()),
            "XML recebido ilegível" },
        { "key that is not 44 digits",
            "7|06000|0000|Emitido com sucesso|||" + QString::fromLatin1(idForaDoPadrao.toBase64()),
            "Chave de acesso inválida para nome de arquivo: \"../../../TMP/X\"" },
    };
    for (const Caso& c : casos) {
        sat.OnEnviarDadosVenda = [&c](const QString&, QString& r) { r = c.resposta; };
        try {
            sat.EnviarDadosVenda(VendaXml());
            ADD_FAILURE() << c.nome;
        } catch (const EFscSATErro& e) {
            EXPECT_EQ(e.Message().left(34), "CF-e emitido; falha ao processar: ") << c.nome;
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.motivo)))
                << c.nome << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 6000) << c.nome;
        EXPECT_EQ(sat.RespostaComando(), c.resposta) << c.nome;
    }
    EXPECT_TRUE(Arquivos(pasta.filePath("CFeVenda")).isEmpty());
    EXPECT_FALSE(QFile::exists("/tmp/x.xml"));
}

TEST_F(FscSATComponente, EventsMayAnswerInsteadOfTheDevice)
{
    AtivarEVincular();
    QString dadosVistos;
    sat.OnEnviarDadosVenda = [&](const QString& d, QString& r) {
        dadosVistos = d;
        r = "77|06001|0000|Código de ativação inválido|1234|Rejeição da SEFAZ";
    };
    QList<QPair<int, QString>> mensagens;
    sat.OnMensagemSEFAZ = [&](int cod, const QString& m) { mensagens.append({ cod, m }); };
    sat.EnviarDadosVenda(VendaXml());
    EXPECT_TRUE(dadosVistos.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe>"));
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 6001);
    EXPECT_EQ(mensagens, (QList<QPair<int, QString>> { { 1234, "Rejeição da SEFAZ" } }));
    // The device never saw the session.
    EXPECT_FALSE(dev.Ler("sessoes").contains(QByteArray::number(sat.numeroSessao()) + "\t"));

    // An event that leaves the answer empty lets the device answer; no tax authority message, no call.
    sat.OnEnviarDadosVenda = [](const QString&, QString&) {};
    sat.EnviarDadosVenda(VendaXml());
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 6000);
    EXPECT_EQ(mensagens.size(), 1);

    // A log line taken over by the host is not written to the file.
    QStringList tomadas;
    sat.OnGravarLog = [&](const QString& l, bool& tratado) {
        tomadas << l;
        tratado = true;
    };
    const qint64 antes = QFileInfo(pasta.filePath("sat.log")).size();
    sat.ConsultarSAT();
    ASSERT_EQ(tomadas.size(), 2);
    EXPECT_TRUE(tomadas[1].endsWith("|08000|SAT em operação||")) << tomadas[1].toStdString();
    EXPECT_EQ(QFileInfo(pasta.filePath("sat.log")).size(), antes);
}

TEST(FscSATUTF8, DataSentIsValidUTF8WithItsDeclaration)
{
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    struct Caso {
        const char* nome;
        QByteArray dado, esperado;
    };
    const Caso casos[] = {
        { "declared and UTF-8: unchanged", decl + "<CFe>P\xC3\xA3o</CFe>", decl + "<CFe>P\xC3\xA3o</CFe>" },
        { "declared in small letters: unchanged", "<?xml version=\"1.0\" encoding=\"utf-8\"?><CFe/>",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><CFe/>" },
        { "no declaration: put in front", "<CFe>P\xC3\xA3o</CFe>", decl + "<CFe>P\xC3\xA3o</CFe>" },
        { "8-bit text under a UTF-8 declaration: encoded", decl + "<CFe>P\xE3o</CFe>", decl + "<CFe>P\xC3\xA3o</CFe>" },
        { "8-bit text without declaration: encoded", "<CFe>S\xC3O JOS\xC9</CFe>",
            decl + "<CFe>S\xC3\x83O JOS\xC3\x89</CFe>" },
        { "another declaration is replaced, not doubled",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><CFe>P\xE3o</CFe>", decl + "<CFe>P\xC3\xA3o</CFe>" },
        { "byte order mark dropped", "\xEF\xBB\xBF" + decl + "<CFe/>", decl + "<CFe/>" },
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TFscSAT::AjustarUTF8(c.dado).toStdString(), c.esperado.toStdString()) << c.nome;
}

TEST(FscSATLigacoes, ExtractAndMailLinks)
{
    auto sat = std::make_unique<TFscSAT>();
    EXPECT_EQ(sat->About(), "FscSAT Ver: 0.2.0");
    try {
        sat->ImprimirExtrato();
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Nenhum componente \"FscSATExtrato\" associado");
    }
    {
        TFscSATExtratoClass extrato;
        sat->SetExtrato(&extrato);
        EXPECT_EQ(extrato.FscSAT(), sat.get());
        try {
            sat->ImprimirExtratoCancelamento();
            FAIL();
        } catch (const EFscSATErro& e) {
            EXPECT_EQ(e.Message(), "Nenhum CFeCanc ou CFe carregado na memória");
        }
    }
    // The extract went away: the link is gone with it.
    EXPECT_EQ(sat->Extrato(), nullptr);

    try {
        sat->EnviarEmail("a@b.com", "x", "n.xml", nullptr, nullptr, nullptr, nullptr);
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Componente RUDaDozo não associado");
    }
    TRUDaDozo mail;
    sat->SetMAIL(&mail);
    // The default sender reports that none is configured.
    try {
        sat->EnviarEmail("a@b.com", "x", "n.xml", nullptr, nullptr, nullptr, nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Nenhum servidor de envio de e-mail configurado");
    }
    // What reaches the sender.
    QStringList para, copia, anexos;
    QString assunto, corpo, alternativo;
    TRUDaDozo::SetEnvio([&](const TRUDaDozo& m) {
        for (const auto& e : m.Addresses())
            para << e.Email;
        for (const auto& e : m.CCs())
            copia << e.Email;
        for (const auto& a : m.Attachments())
            anexos << a.Nome + "=" + QString::fromUtf8(a.Dados) + a.Arquivo;
        assunto = m.Subject;
        corpo = m.Body;
        alternativo = m.AltBody;
    });
    QByteArray xml = "<CFe/>";
    QBuffer stream(&xml);
    const QStringList mensagem { "<b>Olá</b>", "segue o CF-e" };
    const QStringList cc { "c@d.com" };
    const QStringList arquivos { "/tmp/extra.pdf" };
    sat->EnviarEmail("\"Loja; Matriz\" <a@b.com>;  x@y.com", "CF-e", "AD1.xml", &mensagem, &cc, &arquivos, &stream);
    TRUDaDozo::SetEnvio(nullptr);
    EXPECT_EQ(para, (QStringList { "Loja; Matriz <a@b.com>", "x@y.com" }));
    EXPECT_EQ(copia, QStringList { "c@d.com" });
    EXPECT_EQ(anexos, (QStringList { "AD1.xml=<CFe/>", "extra.pdf=/tmp/extra.pdf" }));
    EXPECT_EQ(assunto, "CF-e");
    EXPECT_EQ(corpo, "<b>Olá</b>\r\nsegue o CF-e");
    EXPECT_EQ(alternativo, "Olá\r\nsegue o CF-e");

    // The short form needs the device's CF-e.
    try {
        sat->EnviarEmail("a@b.com", "x", nullptr, nullptr, nullptr);
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Nenhum CFe carregado na memória");
    }
}

} // namespace
