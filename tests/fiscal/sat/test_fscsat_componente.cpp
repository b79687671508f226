// The SAT component driving the simulated device: the command frame, the log, the saved files,
// the CF-e model sent and replaced by the device's documents, the network settings, and the
// failures after the device has issued a document.
#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/FscSATExtratoClass.h"
#include "platform/mail/RUDaDozo.h"
#include "platform/sys/Clock.h"
#include "tests/support/AjudasTeste.h"
#include "tests/support/SatSimTeste.h"

#include <QBuffer>
#include <QDirIterator>

using namespace satteste;

namespace {

// Gives an empty array both for a file that cannot be opened and for one without content, so a
// comparison with expected bytes fails in either case instead of stopping the test.
QByteArray LerArquivo(const QString& nome)
{
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using ajudasteste::C;

// The sale of VendaXml() built through the model, on a document InicializaCFe prepared.
void PreencherVenda(dfeCFe::TCFe& cfe)
{
    using namespace dfeCFe;
    // Appends a numbered item and returns a reference to it inside cfe.Det, so the lines after
    // each call fill in the taxes of the stored item itself, not of a copy. Each reference is
    // finished with before the next item is added.
    auto item = [&cfe](int n, const char* cProd, const char* xProd, const char* CFOP, const char* uCom, double qCom,
                    double vUnCom) -> TDetCollectionItem& {
        TDetCollectionItem& it = cfe.Det.Add();
        it.nItem = n;
        it.Prod.cProd = QString::fromUtf8(cProd);
        it.Prod.xProd = QString::fromUtf8(xProd);
        it.Prod.CFOP = QString::fromUtf8(CFOP);
        it.Prod.uCom = QString::fromUtf8(uCom);
        it.Prod.qCom = C(qCom);
        it.Prod.vUnCom = vUnCom;
        return it;
    };
    // 2.5 x 3.99 = 9.975, which rounds to 9.98; the 0.50 discount leaves 9.48 for this item.
    TDetCollectionItem& a = item(1, "0001", "Café torrado", "5102", "kg", 2.5, 3.99);
    a.Prod.NCM = "09012100";
    a.Prod.vDesc = C(0.50);
    a.Imposto.ICMS.CST = cst00;
    a.Imposto.ICMS.pICMS = C(18);
    a.Imposto.PIS.CST = pis01;
    // The base of 9.35 matches the item's 9.48 less its share of the 0.47 subtotal discount: 0.47
    // x 9.48 / 34.47 is about 0.13. The third item works the same way: 11.00 less 0.15 gives
    // 10.85.
    a.Imposto.PIS.vBC = C(9.35);
    a.Imposto.PIS.pPIS = C(0.0165);
    a.Imposto.COFINS.CST = cof01;
    a.Imposto.COFINS.vBC = C(9.35);
    a.Imposto.COFINS.pCOFINS = C(0.076);

    TDetCollectionItem& b = item(2, "0002", "Gasolina comum", "5656", "L", 3.333, 4.199);
    // 3.333 x 4.199 = 13.995267, which is 13.99 when cut and would be 14.00 when rounded. The flag
    // therefore decides whether the sale comes to 34.00 or 34.01.
    b.Prod.EhCombustivel = true; // fuel is cut, not rounded
    b.Imposto.ICMS.CST = cst60;
    b.Imposto.PIS.CST = pis04;
    b.Imposto.COFINS.CST = cof04;

    TDetCollectionItem& c = item(3, "0003", "Pão & manteiga", "5102", "un", 1, 10);
    c.Prod.vOutro = C(1);
    c.Imposto.ICMS.CST = cst00;
    c.Imposto.ICMS.pICMS = C(7);
    c.Imposto.PIS.CST = pis03;
    c.Imposto.PIS.qBCProd = C(1);
    c.Imposto.PIS.vAliqProd = C(0.1);
    c.Imposto.COFINS.CST = cof99;
    c.Imposto.COFINS.vBC = C(10.85);
    c.Imposto.COFINS.pCOFINS = C(0.03);

    // The items give 9.48 + 13.99 + 11.00 = 34.47, and this discount brings the sale to 34.00. The
    // tests on totals, change and insufficient payment all rest on that figure.
    cfe.Total.DescAcrEntr.vDescSubtot = C(0.47);
    cfe.Total.vCFeLei12741 = C(3.10);
    // Two payments of 20.00 make 40.00 against a total of 34.00, so the device is expected to
    // report 6.00 of change.
    TMPCollectionItem& din = cfe.Pagto.Add();
    din.cMP = mpDinheiro;
    din.vMP = C(20);
    TMPCollectionItem& cartao = cfe.Pagto.Add();
    cartao.cMP = mpCartaodeCredito;
    cartao.vMP = C(20);
    cartao.cAdmC = 5;
}

// Every file below a folder, relative names sorted.
QStringList Arquivos(const QString& pasta)
{
    // QDirIterator promises no order, so the names are sorted before tests compare whole lists. A
    // folder that does not exist gives an empty list, just like an empty one, so isEmpty() also
    // holds where no folder was created.
    QStringList r;
    QDirIterator it(pasta, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << QDir(pasta).relativeFilePath(it.next());
    r.sort();
    return r;
}

// Ties one component to one simulated device and one temporary folder that receives the log and
// the saved documents. The folder and the device are declared before the component and so outlive
// it: members are destroyed in reverse order.
class FscSATComponente : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program's clock stands at 10:00:05.123 while the device's, set on the next line,
        // stands at 10:00:00. The gap tells the two apart: log lines and names of sent sales carry
        // 100005, the issued document carries 10:00:00.
        FreezeClock(TDateTime::FromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(10, 0, 5, 123))));
        // Fixing the device's clock and cNF makes its keys predictable. In
        // 35261244555666000199599000040190000011234560 the parts are 35, 2612 (year and month),
        // the issuer's CNPJ, 59, the serial 900004019, the document number 000001, the cNF 123456
        // and a check digit.
        dev.Controle("relogio=20261212100000\ncNF=123456\nemit.xNome=SÃO JOSÉ COMÉRCIO LTDA\n");
        sat.SetModelo(satDinamico_stdcall);
        sat.SetNomeDLL(SimuladorLib());
        sat.Config()->SetEhUTF8(true);
        TFscSATConfig* c = sat.Config();
        c->Setemit_CNPJ("44555666000199");
        c->Setemit_IE("111222333444");
        c->Setemit_cRegTrib(RTRegimeNormal);
        c->Setemit_indRatISSQN(irNao);
        c->Setide_CNPJ(kCNPJSoftwareHouse);
        c->Setide_numeroCaixa(1);
        sat.OnGetsignAC = [](QByteArray& s) { s = kSignAC; };
        sat.SetArqLOG(pasta.filePath("sat.log"));
        // The hook reads the member at the time of each call, so a test changes the code given to
        // the device just by assigning codigo, without touching the component.
        sat.OnGetcodigoDeAtivacao = [this](QByteArray& c) { c = codigo; };
        // Numbers count up from 101, which lets tests predict the session in logs and file names,
        // and sessoesTiradas tells whether a number was drawn at all. After a call proximaSessao
        // equals the number last handed out.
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
    // The frozen clock is shared by the process, so it has to be released even after a failed
    // test; GoogleTest runs TearDown in that case too.
    void TearDown() override { UnfreezeClock(); }

    // Brings the device to the state in which it accepts sales. It uses up sessions 101 and 102,
    // so the first command after it has session 103. A failed ASSERT in here leaves only this
    // helper; the calling test goes on.
    void AtivarEVincular()
    {
        sat.Inicializar();
        sat.AtivarSAT(1, "44.555.666/0001-99", 35);
        ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 4000);
        // The two adjacent literals form one argument: the software house's CNPJ followed directly
        // by the issuer's. The punctuation of the first is dropped before sending, so the log
        // shows 28 digits in a row.
        sat.AssociarAssinatura("11.222.333/0001-81"
                               "44555666000199",
            kSignAC);
        ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 13000);
    }
    // Latin-1 turns each byte into one character whatever the file's encoding, so ASCII fragments
    // can be searched for reliably. Accented text should not be compared through this helper.
    QString Log() const { return QString::fromLatin1(LerArquivo(pasta.filePath("sat.log"))); }
    // A new sale on the component's CF-e, sent through the model.
    QString VenderPeloModelo(const std::function<void(dfeCFe::TCFe&)>& ajuste = {})
    {
        // InicializaCFe empties the document and fills it from the settings, so it must come
        // before the items are added. The adjustment runs last and can therefore override what the
        // two steps before it put in.
        sat.InicializaCFe();
        PreencherVenda(*sat.CFe());
        if (ajuste)
            ajuste(*sat.CFe());
        return sat.EnviarDadosVenda();
    }

    QTemporaryDir pasta;
    Dispositivo dev;
    TFscSAT sat;
    QByteArray codigo = kCodigoAtivacao;
    int proximaSessao = 100;
    int sessoesTiradas = 0;
};

TEST_F(FscSATComponente, ACommandBeforeInitialisingRaisesAndDrawsNoSession)
{
    sat.InicializaCFe();
    PreencherVenda(*sat.CFe());
    sat.Rede()->lanIP = "10.0.0.5";
    // The lambdas are wrapped in std::function because each has its own type, and a braced list in
    // a range-for needs a single one.
    for (auto comando : { std::function<void()>([this] { sat.ConsultarSAT(); }),
             std::function<void()>([this] { sat.EnviarDadosVenda(VendaXml()); }),
             std::function<void()>([this] { sat.EnviarDadosVenda(); }),
             std::function<void()>([this] { sat.CancelarUltimaVenda(); }), std::function<void()>([this] {
                 sat.ConfigurarInterfaceDeRede("<config><lanIP>1.2.3.4</lanIP></config>");
             }),
             std::function<void()>([this] { sat.ConsultarStatusOperacional(); }) }) {
        try {
            comando();
            FAIL();
        } catch (const EFscSATErro& e) {
            EXPECT_EQ(e.Message(), "FscSAT não foi inicializado corretamente");
        }
    }
    // The check must come before the session hook is asked: otherwise a refused command would use
    // up a number, and numeroSessao would no longer be 0.
    EXPECT_EQ(sessoesTiradas, 0);
    EXPECT_EQ(sat.numeroSessao(), 0);
    // Nothing is recorded as sent, and the documents and settings stay as they were.
    EXPECT_TRUE(Arquivos(pasta.filePath("Envio")).isEmpty());
    // The sale still has its three items, and chCanc is still empty, so the refused cancellation
    // did not start copying the sale's key either.
    EXPECT_EQ(sat.CFe()->Det.Count(), 3);
    EXPECT_EQ(sat.CFeCanc()->infCFe.chCanc, "");
    EXPECT_EQ(sat.Rede()->lanIP, "10.0.0.5");
}

// An observer of the sessions sees the number the hook already set chose, before the device is
// asked; one that fails stops the call unasked; out of scope, the hook set before works alone.
TEST_F(FscSATComponente, ASessionObserverSeesTheChosenNumberFirstAndLeavesTheHookAsItWas)
{
    AtivarEVincular();
    // The device's session record holds one line per session; the activation and the link are
    // already in it, so later counts are taken as a difference from here.
    const QString sessoesAntes = QString::fromUtf8(dev.Ler("sessoes"));
    QList<int> vistas;
    {
        TSessaoSATObservada observa(sat, [&vistas](int n) { vistas << n; });
        sat.ConsultarSAT();
    }
    // The session hook increments proximaSessao before handing it out, so after one query the
    // variable still holds the very number the observer must have seen.
    EXPECT_EQ(vistas, QList<int>({ proximaSessao }));
    {
        TSessaoSATObservada observa(sat, [](int) { throw Exception(QStringLiteral("sem gravar")); });
        EXPECT_THROW(sat.ConsultarSAT(), Exception);
    }
    // The refused call never reached the device: one more query there, the observed one's.
    EXPECT_EQ(
        QString::fromUtf8(dev.Ler("sessoes")).count(QLatin1Char('\n')) - sessoesAntes.count(QLatin1Char('\n')), 1);
    // The count is taken again here, after the refused call, so it does not matter whether that
    // call had drawn a number before the observer stopped it.
    const int tiradas = sessoesTiradas;
    sat.ConsultarSAT();
    EXPECT_EQ(vistas.size(), 1);
    EXPECT_EQ(sessoesTiradas, tiradas + 1);
}

TEST_F(FscSATComponente, ASaleRefusedForNotBeingInitialisedKeepsTheIssuedCFe)
{
    AtivarEVincular();
    VenderPeloModelo();
    ASSERT_EQ(sat.CFe()->infCFe.ID, kChavePrimeiraVenda);
    // A copy of the issued bytes, taken before leaving the device, for comparison after the
    // refusals. Each of the three sending calls must be refused before it resets or replaces the
    // document in memory, or the issued CF-e would be lost.
    const QByteArray emitido = sat.CFe()->XMLOriginal();
    sat.DesInicializar();
    EXPECT_THROW(sat.EnviarDadosVenda(), EFscSATErro);
    EXPECT_THROW(sat.EnviarDadosVenda(VendaXml()), EFscSATErro);
    EXPECT_THROW(sat.TesteFimAFim(VendaXml()), EFscSATErro);
    EXPECT_EQ(sat.CFe()->infCFe.ID, kChavePrimeiraVenda);
    EXPECT_EQ(sat.CFe()->XMLOriginal(), emitido);
}

TEST_F(FscSATComponente, ActivationAndLinkWithTheirLogLines)
{
    AtivarEVincular();
    const QStringList linhas = Log().split("\r\n", Qt::SkipEmptyParts);
    // The lines are read by index below, so the test has to stop here when there are fewer than
    // five: one for the initialisation, then a command and an answer for each of the two sessions.
    ASSERT_GE(linhas.size(), 5);
    EXPECT_EQ(linhas[0], "12/12/26 10:00:05:123 - FscSAT.Inicializado");
    // AtivarSAT was called with 44.555.666/0001-99; the logged command shows what goes to the
    // device, with only the digits left.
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

TEST_F(FscSATComponente, InicializaCFeFillsTheDocumentFromTheSettings)
{
    TFscSATConfig* c = sat.Config();
    // These settings change after SetUp and still show up in the document, because InicializaCFe
    // reads the configuration at the moment it is called.
    c->Setemit_IM("998877");
    c->Setemit_cRegTribISSQN(RTISSEstimativa);
    c->Setide_tpAmb(taProducao);
    c->SetinfCFe_versaoDadosEnt(0.08);
    dfeCFe::TCFe outro;
    // The document is filled beforehand with items, payments, a key and an issuer name. Only then
    // do the empty values checked below prove that InicializaCFe clears old content and does not
    // just write over a few fields.
    PreencherVenda(outro);
    outro.infCFe.ID = kChavePrimeiraVenda;
    outro.Emit.xNome = "Outro";
    sat.InicializaCFe(&outro);
    EXPECT_EQ(outro.infCFe.ID, "");
    EXPECT_EQ(outro.Det.Count(), 0);
    EXPECT_EQ(outro.Pagto.Count(), 0);
    EXPECT_EQ(outro.Emit.xNome, "");
    EXPECT_EQ(outro.ide.CNPJ, "11222333000181");
    // signAC has no setter call among these settings; it comes from the OnGetsignAC hook installed
    // in SetUp.
    EXPECT_EQ(outro.ide.signAC, "ASSINATURA-AC-TESTE");
    EXPECT_EQ(outro.ide.numeroCaixa, 1);
    EXPECT_EQ(outro.ide.tpAmb, taProducao);
    EXPECT_EQ(outro.ide.modelo, 59);
    EXPECT_EQ(outro.Emit.CNPJ, "44555666000199");
    EXPECT_EQ(outro.Emit.IE, "111222333444");
    EXPECT_EQ(outro.Emit.IM, "998877");
    EXPECT_EQ(outro.Emit.cRegTrib, RTRegimeNormal);
    EXPECT_EQ(outro.Emit.cRegTribISSQN, RTISSEstimativa);
    EXPECT_EQ(outro.Emit.indRatISSQN, irNao);
    EXPECT_DOUBLE_EQ(outro.infCFe.versaoDadosEnt, 0.08);
    // The component's own CF-e is the default.
    EXPECT_EQ(sat.CFe()->ide.CNPJ, "");
    sat.InicializaCFe();
    EXPECT_EQ(sat.CFe()->ide.CNPJ, "11222333000181");
}

TEST_F(FscSATComponente, AcceptedSaleThroughTheModelReplacesItAndSavesBothFiles)
{
    AtivarEVincular();
    const QString r = VenderPeloModelo();
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 6000) << r.toStdString();
    EXPECT_EQ(sat.numeroSessao(), 103);
    EXPECT_EQ(sat.RespostaComando(), r);

    // The model is now the device's document: its key, issuer and moment, read back intact.
    const dfeCFe::TCFe& cfe = *sat.CFe();
    // Fields are counted from zero: session, return code, error code, message, two more fields,
    // then the document in Base64 as number 6. In "7|06000|0000|Emitido com sucesso|||..." the two
    // empty fields 4 and 5 are what puts the payload there.
    const QByteArray recebido = QByteArray::fromBase64(sat.Resposta().RetornoLst()[6].toLatin1());
    EXPECT_EQ(cfe.XMLOriginal(), recebido);
    EXPECT_EQ(sat.XMLRecebido(), recebido);
    EXPECT_TRUE(recebido.contains("<xNome>S\xC3\x83O JOS\xC3\x89 COM\xC3\x89RCIO LTDA</xNome>"));
    EXPECT_EQ(cfe.infCFe.ID, kChavePrimeiraVenda);
    EXPECT_EQ(cfe.Emit.CNPJ, kCNPJEmitente);
    // The application leaves this name blank; the device takes it from emit.xNome in the control
    // text. Finding it here shows that the model was replaced by the device's document and is not
    // the one that was sent.
    EXPECT_EQ(cfe.Emit.xNome, QStringLiteral("SÃO JOSÉ COMÉRCIO LTDA"));
    // The moment is the device's 10:00:00, not the program's 10:00:05.
    EXPECT_EQ(cfe.ide.DataHora().ToQDateTime(), QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)));
    EXPECT_EQ(cfe.ide.nCFe, 1);
    EXPECT_EQ(cfe.ide.nserieSAT, 900004019);
    ASSERT_EQ(cfe.Det.Count(), 3);
    // The device's totals: 9.98 - 0.50, 13.99 cut, 10.00 + 1.00, less the subtotal discount.
    EXPECT_EQ(cfe.Det.Items(0).Prod.vProd, C(9.98));
    EXPECT_EQ(cfe.Det.Items(1).Prod.vProd, C(13.99));
    EXPECT_EQ(cfe.Total.vCFe, C(34.00));
    // 20.00 + 20.00 paid less the total of 34.00.
    EXPECT_EQ(cfe.Pagto.vTroco, C(6.00));

    // Sent: the application part (accents folded by default), named by prefix, moment and
    // six-digit session.
    EXPECT_EQ(Arquivos(pasta.filePath("Envio")), QStringList { "AD20261212100005-000103-env.xml" });
    QByteArray esperado = VendaXml();
    // VendaXml() differs from what the model writes in two ways: the model writes an empty dest as
    // an opening and a closing tag, and it strips accents unless told otherwise. With both
    // applied, the files must match byte for byte.
    esperado.replace("<dest/>", "<dest></dest>").replace("Caf\xC3\xA9", "Cafe").replace("P\xC3\xA3o", "Pao");
    EXPECT_EQ(
        LerArquivo(pasta.filePath("Envio/AD20261212100005-000103-env.xml")).toStdString(), esperado.toStdString());

    // Received: AD + key, the device's bytes unchanged, its signature sound.
    const QString nomeRecebido = pasta.filePath("CFeVenda/AD35261244555666000199599000040190000011234560.xml");
    EXPECT_EQ(
        Arquivos(pasta.filePath("CFeVenda")), QStringList { "AD35261244555666000199599000040190000011234560.xml" });
    // Compared as bytes because the document is signed: writing it out again from the model could
    // change its form and invalidate the signature checked two lines below.
    EXPECT_EQ(LerArquivo(nomeRecebido), recebido);
    EXPECT_EQ(cfe.NomeArquivo, nomeRecebido);
    EXPECT_TRUE(AssinaturaConfere(LerArquivo(nomeRecebido)));

    // Order of the log: the command, the sent file, the answer, the received file.
    const QStringList linhas = Log().split("\r\n", Qt::SkipEmptyParts).mid(5);
    // The five lines skipped above are the initialisation plus command and answer of sessions 101
    // and 102. The sent file is logged before the answer, so it is already on disk when the device
    // replies.
    ASSERT_EQ(linhas.size(), 4);
    EXPECT_TRUE(linhas[0].startsWith("12/12/26 10:00:05:123 - NumeroSessao: 103 - Comando: EnviarDadosVenda( <?xml"));
    EXPECT_EQ(linhas[1],
        "12/12/26 10:00:05:123 -   Gravando XML Venda enviado: "
            + pasta.filePath("Envio/AD20261212100005-000103-env.xml"));
    EXPECT_TRUE(linhas[2].startsWith("12/12/26 10:00:05:123 - NumeroSessao: 103 - Resposta:103|06000|0000|"));
    EXPECT_EQ(linhas[3], "12/12/26 10:00:05:123 -   Gravando XML Venda recebido: " + nomeRecebido);

    // With an extract linked, the sale can be printed: the extract sees the component's CF-e.
    TFscSATExtratoClass extrato;
    // The extract is a local declared after the component's own lifetime began, so it goes away
    // first; its destruction removes the link, as the test of the links at the end checks.
    sat.SetExtrato(&extrato);
    EXPECT_NO_THROW(sat.ImprimirExtrato());
    EXPECT_EQ(extrato.LayOut(), lCompleto);
    // Same pointer, not an equal copy: the extract prints whatever document the component holds at
    // that time.
    EXPECT_EQ(extrato.CFe(), sat.CFe());
}

// The model holds 8-bit text; what reaches the device is UTF-8 under its declaration.
TEST_F(FscSATComponente, AccentsOfTheModelReachTheDeviceAsUTF8)
{
    AtivarEVincular();
    // Turning the folding off after the document is filled is early enough, because it takes
    // effect when the XML is written on sending.
    VenderPeloModelo([](dfeCFe::TCFe& c) { c.RetirarAcentos = false; });
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 6000) << sat.RespostaComando().toStdString();
    QByteArray esperado = VendaXml();
    esperado.replace("<dest/>", "<dest></dest>");
    EXPECT_EQ(
        LerArquivo(pasta.filePath("Envio/AD20261212100005-000103-env.xml")).toStdString(), esperado.toStdString());
    // These names come from the device's document, so the accents have gone through the whole
    // round trip: model, UTF-8 request, device, UTF-8 answer and back into the model.
    EXPECT_EQ(sat.CFe()->Det.Items(0).Prod.xProd, QStringLiteral("Café torrado"));
    EXPECT_EQ(sat.CFe()->Det.Items(2).Prod.xProd, QStringLiteral("Pão & manteiga"));
}

TEST_F(FscSATComponente, AcceptedSaleGivenAsBytes)
{
    AtivarEVincular();
    sat.EnviarDadosVenda(VendaXml());
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 6000);
    // The model was not filled by the test here; its content comes entirely from the document
    // returned by the device.
    EXPECT_EQ(sat.CFe()->infCFe.ID, kChavePrimeiraVenda);
    EXPECT_EQ(sat.CFe()->Emit.xNome, QStringLiteral("SÃO JOSÉ COMÉRCIO LTDA"));
    EXPECT_EQ(sat.CFe()->Det.Items(2).Prod.xProd, QStringLiteral("Pão & manteiga"));
    // Data given as bytes is saved as it came: accents stay and <dest/> is not rewritten, unlike a
    // sale written from the model.
    EXPECT_EQ(LerArquivo(pasta.filePath("Envio/AD20261212100005-000103-env.xml")), VendaXml());
}

TEST_F(FscSATComponente, SaleRejectedForBadTotalsKeepsNoKey)
{
    AtivarEVincular();
    // 13.99 + 20.00 = 33.99, one cent below the total of 34.00, so this is the nearest amount that
    // still has to be refused.
    VenderPeloModelo([](dfeCFe::TCFe& c) { c.Pagto.Items(0).vMP = C(13.99); });
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 6010);
    EXPECT_EQ(sat.Resposta().codigoDeErro(), 1999);
    EXPECT_EQ(sat.Resposta().mensagemRetorno(),
        "Erro de validação do conteúdo: soma dos pagamentos (33.99) menor "
        "que o total do CF-e (34.00)");
    // The model stays the one sent, without a key.
    EXPECT_EQ(sat.CFe()->infCFe.ID, "");
    EXPECT_EQ(sat.CFe()->Pagto.Items(0).vMP, C(13.99));
    // The issuer's name is filled in by the device only, so an empty name confirms that no answer
    // was read over the sale that was sent.
    EXPECT_EQ(sat.CFe()->Emit.xNome, "");
    EXPECT_TRUE(Arquivos(pasta.filePath("CFeVenda")).isEmpty());
    TFscSATExtratoClass extrato;
    sat.SetExtrato(&extrato);
    try {
        // A linked extract is not enough to print: the sale in memory was refused and has no key,
        // so it does not count as a loaded CF-e.
        sat.ImprimirExtrato();
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Nenhum CFe carregado na memória");
    }
}

TEST_F(FscSATComponente, RefusalsAndABusyDeviceAreAnswersNotErrors)
{
    AtivarEVincular();
    // The device was activated with another code, so it answers 6001. The component returns this
    // as an ordinary answer without throwing, and callers have to look at codigoDeRetorno.
    codigo = "outro";
    VenderPeloModelo();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 6001);
    EXPECT_EQ(sat.Resposta().mensagemRetorno(), "Código de ativação inválido");
    EXPECT_EQ(sat.CFe()->infCFe.ID, "");
    sat.EnviarDadosVenda(VendaXml());
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 6001);

    codigo = kCodigoAtivacao;
    // The forced code makes the device answer busy even though the activation code is right again,
    // so this case does not depend on timing.
    dev.Controle("relogio=20261212100000\nforcar.EnviarDadosVenda=06098\n");
    sat.EnviarDadosVenda(VendaXml());
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 6098);
    EXPECT_EQ(sat.Resposta().mensagemRetorno(), "SAT em processamento. Tente novamente.");
    EXPECT_EQ(sat.CFe()->infCFe.ID, "");
    EXPECT_TRUE(Arquivos(pasta.filePath("CFeVenda")).isEmpty());
}

TEST_F(FscSATComponente, CancellationOfTheLastSaleThroughTheModel)
{
    AtivarEVincular();
    // The consumer is given so that it can be followed: it is left out of the cancellation request
    // below, yet appears in the device's cancellation, which takes it from the sale.
    VenderPeloModelo([](dfeCFe::TCFe& c) { c.Dest.CNPJCPF = "12345678909"; });
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 6000);
    const QString r = sat.CancelarUltimaVenda();
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 7000) << r.toStdString();

    // The model is now the device's cancellation: its key and the cancelled sale's.
    const dfeCFeCanc::TCFeCanc& canc = *sat.CFeCanc();
    const QByteArray recebido = QByteArray::fromBase64(sat.Resposta().RetornoLst()[6].toLatin1());
    EXPECT_EQ(canc.XMLOriginal(), recebido);
    // The cancellation is a document of its own in the same numbering: the number part of the key
    // goes from 000001 to 000002, and the final check digit changes from 0 to 3.
    EXPECT_EQ(canc.infCFe.ID, "35261244555666000199599000040190000021234563");
    // chCanc carries the prefix CFe before the 44 digits, while infCFe.ID holds the digits alone.
    EXPECT_EQ(canc.infCFe.chCanc, "CFe35261244555666000199599000040190000011234560");
    EXPECT_EQ(canc.Emit.xNome, QStringLiteral("SÃO JOSÉ COMÉRCIO LTDA"));
    EXPECT_EQ(canc.Dest.CNPJCPF, "12345678909");
    EXPECT_TRUE(AssinaturaConfere(recebido));
    // The sale stays in memory.
    EXPECT_EQ(sat.CFe()->infCFe.ID, kChavePrimeiraVenda);

    // Sent: the request written from the sale, named by the cancelled key.
    const QString nomeEnviado = pasta.filePath("Envio/ADC35261244555666000199599000040190000011234560-env.xml");
    const QByteArray enviado = LerArquivo(nomeEnviado);
    // From layout 0.07 on, the consumer stays out of the request.
    EXPECT_EQ(enviado.toStdString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFeCanc>"
        "<infCFe chCanc=\"CFe35261244555666000199599000040190000011234560\"><ide><CNPJ>11222333000181</CNPJ>"
        "<signAC>ASSINATURA-AC-TESTE</signAC><numeroCaixa>001</numeroCaixa></ide><emit></emit><dest></dest>"
        "<total></total></infCFe></CFeCanc>");
    const QString nomeRecebido = pasta.filePath("CFeCanc/ADC35261244555666000199599000040190000021234563.xml");
    EXPECT_EQ(LerArquivo(nomeRecebido), recebido);
    EXPECT_TRUE(Log().contains("  Gravando XML Cancelamento enviado: " + nomeEnviado));
    EXPECT_TRUE(Log().contains("  Gravando XML Cancelamento recebido: " + nomeRecebido));

    TFscSATExtratoClass extrato;
    sat.SetExtrato(&extrato);
    EXPECT_NO_THROW(sat.ImprimirExtratoCancelamento());
    EXPECT_EQ(extrato.CFeCanc(), sat.CFeCanc());
}

TEST_F(FscSATComponente, CFe2CFeCancCopiesTheSaleIntoAFreshCancellation)
{
    dfeCFe::TCFe& cfe = *sat.CFe();
    cfe.infCFe.versao = 0.08;
    cfe.infCFe.ID = kChavePrimeiraVenda;
    cfe.ide.CNPJ = "11222333000181";
    cfe.ide.signAC = "sign";
    cfe.ide.numeroCaixa = 7;
    cfe.ide.SetDataHora(TDateTime::FromQDateTime(QDateTime(QDate(2026, 12, 1), QTime(8, 30, 15))));
    cfe.Dest.CNPJCPF = "12345678909";
    cfe.Emit.xNome = "Loja";
    dfeCFeCanc::TCFeCanc& canc = *sat.CFeCanc();
    // Old values are placed in the cancellation first, so the checks below can tell a cleared
    // field from one that was never touched.
    canc.infCFe.ID = "99999999999999999999999999999999999999999999";
    canc.ide.nCFe = 5;
    canc.Emit.xNome = "Antigo";
    sat.CFe2CFeCanc();
    EXPECT_DOUBLE_EQ(canc.infCFe.versao, 0.08);
    EXPECT_EQ(canc.infCFe.ID, "");
    EXPECT_EQ(canc.infCFe.chCanc, "CFe35261244555666000199599000040190000011234560");
    EXPECT_EQ(canc.infCFe.DataHora().ToQDateTime(), QDateTime(QDate(2026, 12, 1), QTime(8, 30, 15)));
    // The sale's date goes to infCFe.DataHora, which speaks of the cancelled document. The
    // cancellation's own date in ide stays at zero, as does its number.
    EXPECT_EQ(canc.ide.DataHora().Value(), 0);
    EXPECT_EQ(canc.ide.CNPJ, "11222333000181");
    EXPECT_EQ(canc.ide.signAC, "sign");
    EXPECT_EQ(canc.ide.numeroCaixa, 7);
    EXPECT_EQ(canc.ide.nCFe, 0);
    EXPECT_EQ(canc.Dest.CNPJCPF, "12345678909");
    // The sale has "Loja" and the cancellation had "Antigo"; neither may remain, since the
    // issuer's data is not copied.
    EXPECT_EQ(canc.Emit.xNome, "");
}

TEST_F(FscSATComponente, CancellationOfTheLastSale)
{
    AtivarEVincular();
    sat.EnviarDadosVenda(VendaXml());
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 6000);
    // The ID in the model has no prefix, so CFe is put in front to give the form used in chCanc.
    const QByteArray chave = "CFe" + sat.CFe()->infCFe.ID.toLatin1();
    sat.CancelarUltimaVenda(chave, CancelamentoXml(chave));
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 7000) << sat.RespostaComando().toStdString();
    const dfeCFeCanc::TCFeCanc& canc = *sat.CFeCanc();
    EXPECT_EQ(canc.infCFe.ID, "35261244555666000199599000040190000021234563");
    EXPECT_EQ(canc.infCFe.chCanc, QString::fromLatin1(chave));
    // Sent: ADC + the digits of the cancelled key + -env; received: ADC + the cancellation's key.
    EXPECT_TRUE(Arquivos(pasta.filePath("Envio")).contains("ADC35261244555666000199599000040190000011234560-env.xml"));
    EXPECT_EQ(
        Arquivos(pasta.filePath("CFeCanc")), QStringList { "ADC35261244555666000199599000040190000021234563.xml" });
    EXPECT_EQ(
        LerArquivo(pasta.filePath("CFeCanc/ADC35261244555666000199599000040190000021234563.xml")), canc.XMLOriginal());
    EXPECT_EQ(sat.XMLRecebido(), canc.XMLOriginal());
    EXPECT_TRUE(Log().contains("  Gravando XML Cancelamento recebido: "));

    // The session query of the cancellation reads the cancellation again.
    const int sessaoCanc = sat.numeroSessao();
    // The bytes are copied and another command is run before the query, so the answer found is
    // that of a past session and not simply the last one.
    const QByteArray cancLido = canc.XMLOriginal();
    sat.ConsultarSAT();
    sat.ConsultarNumeroSessao(sessaoCanc);
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 7000);
    EXPECT_EQ(sat.CFeCanc()->XMLOriginal(), cancLido);

    // Empty arguments are refused before anything happens.
    try {
        // Blanks alone count as empty, for the key here as well as for the data in the next case.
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
    // One status answer feeds two places: the device's own data goes to Status(), and its network
    // data is written over the settings in Rede().
    EXPECT_EQ(sat.Status().NSERIE(), "900004019");
    EXPECT_EQ(sat.Status().ESTADO_OPERACAO(), opDESBLOQUEADO);
    EXPECT_EQ(sat.Rede()->tipoLan, dfeRede::lanDHCP);
    EXPECT_EQ(sat.Rede()->lanIP, "192.168.1.50");
    EXPECT_EQ(sat.Rede()->lanMask, "255.255.255.0");
    EXPECT_EQ(sat.Rede()->lanGW, "192.168.1.1");
    EXPECT_EQ(sat.Rede()->lanDNS1, "192.168.1.1");
    EXPECT_EQ(sat.Rede()->lanDNS2, "8.8.8.8");

    VenderPeloModelo();
    // Both values are kept now because the commands that follow replace the component's session
    // number and last answer.
    const int sessaoVenda = sat.numeroSessao();
    const QString respostaVenda = sat.RespostaComando();
    sat.ConsultarSAT();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 8000);
    // The session query answers the sale's line and reads the sale again.
    sat.InicializaCFe();
    // The answer is the sale's line unchanged, including the sale's own session number at the
    // front. The document was emptied just before, so the key and the three items checked next
    // were read from this answer.
    EXPECT_EQ(sat.ConsultarNumeroSessao(sessaoVenda), respostaVenda);
    EXPECT_EQ(sat.CFe()->infCFe.ID, kChavePrimeiraVenda);
    EXPECT_EQ(sat.CFe()->Det.Count(), 3);
    // No command had this session, and the device says so with 11003; like other refusals, this is
    // an answer and not an exception.
    sat.ConsultarNumeroSessao(999999);
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 11003);

    sat.TesteFimAFim(VendaXml());
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 9000);
    const QString chaveTeste = sat.CFe()->infCFe.ID;
    // In the key, 2 + 4 + 14 + 2 + 9 = 31 digits come before the six of the document number, so
    // mid(31, 6) picks that number. It is zero in a test document.
    EXPECT_EQ(chaveTeste.mid(31, 6), "000000");
    // An end-to-end test answer carries its document in field 5, one position earlier than the
    // answer to a sale.
    EXPECT_EQ(sat.CFe()->XMLOriginal(), QByteArray::fromBase64(sat.Resposta().RetornoLst()[5].toLatin1()));
    EXPECT_TRUE(Arquivos(pasta.filePath("CFeVenda")).contains("AD" + chaveTeste + "-teste.xml"));
    EXPECT_TRUE(Arquivos(pasta.filePath("Envio"))
                    .contains(QString("AD20261212100005-%1-teste-env.xml").arg(sat.numeroSessao(), 6, 10, QChar('0'))));

    QStringList linhas;
    sat.ExtrairLogs(linhas);
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 15000);
    EXPECT_TRUE(
        linhas.contains(QString("20261212100000|SAT|info|EnviarDadosVenda sessao %1 retorno 06000").arg(sessaoVenda)));
    try {
        // QString() selects the overload that writes to a file. An empty name is refused, unlike
        // the QStringList and stream forms, which need no name.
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
    // After this write the stream stands at its end. The check below finds the log's first line at
    // position 0, so ExtrairLogs does not append to what was there.
    stream.write("conteúdo anterior");
    sat.ExtrairLogs(stream);
    EXPECT_TRUE(stream.data().startsWith("20261212100000|SAT|info|AtivarSAT sessao 101 retorno 04000\n"));
}

TEST_F(FscSATComponente, NetworkSettingsSentFromRedeComeBackInTheStatus)
{
    AtivarEVincular();
    // A reference to the component's own settings, so the checks further down see what each status
    // answer or given document writes into them.
    dfeRede::TRede& rede = *sat.Rede();
    rede.tipoLan = dfeRede::lanIPFIX;
    rede.lanIP = "10.1.2.3";
    rede.lanMask = "255.255.0.0";
    rede.lanGW = "10.1.0.1";
    rede.lanDNS1 = "10.1.0.2";
    rede.lanDNS2 = "1.1.1.1";
    rede.proxy_senha = "senha-proxy-xyz";
    sat.ConfigurarInterfaceDeRede();
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 12000) << sat.RespostaComando().toStdString();
    EXPECT_TRUE(Log().contains("<lanIP>10.1.2.3</lanIP>"));
    EXPECT_FALSE(Log().contains("senha-proxy-xyz"));

    // Emptying the settings first means that the values checked below can only have come back from
    // the device.
    rede.Clear();
    sat.ConsultarStatusOperacional();
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 10000);
    EXPECT_EQ(rede.tipoLan, dfeRede::lanIPFIX);
    EXPECT_EQ(rede.lanIP, "10.1.2.3");
    EXPECT_EQ(rede.lanMask, "255.255.0.0");
    EXPECT_EQ(rede.lanGW, "10.1.0.1");
    EXPECT_EQ(rede.lanDNS1, "10.1.0.2");
    EXPECT_EQ(rede.lanDNS2, "1.1.1.1");

    // Data given is read into the settings and sent as given.
    sat.ConfigurarInterfaceDeRede("<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><tipoInter>ETHE</tipoInter>"
                                  "<tipoLan>DHCP</tipoLan></config>");
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 12000);
    EXPECT_EQ(rede.tipoLan, dfeRede::lanDHCP);
    EXPECT_EQ(rede.lanIP, "");
    sat.ConsultarStatusOperacional();
    EXPECT_EQ(rede.lanIP, "192.168.1.50");

    // Leaving the device empties them.
    sat.DesInicializar();
    // DesInicializar clears both the network settings and the last status, so data of one device
    // is not shown as that of the next.
    EXPECT_EQ(rede.lanIP, "");
    EXPECT_EQ(sat.Status().NSERIE(), "");
}

TEST_F(FscSATComponente, ShortMailSendsTheIssuedCFe)
{
    AtivarEVincular();
    TRUDaDozo mail;
    sat.SetMAIL(&mail);
    try {
        // The short form takes its attachment from the CF-e in memory, so with a mail component
        // linked but no sale issued it stops before sending.
        sat.EnviarEmail("a@b.com", "CF-e", nullptr, nullptr, nullptr);
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Nenhum CFe carregado na memória");
    }
    VenderPeloModelo();
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 6000);
    QStringList anexos;
    // The sender is static and applies to every mail object, and this lambda refers to locals of
    // the test. It therefore has to be taken out again, as is done right after the call.
    TRUDaDozo::SetEnvio([&](const TRUDaDozo& m) {
        // An attachment holds either a file path or the bytes themselves. The text built here
        // shows the path when there is one, otherwise whether the bytes are exactly those received
        // from the device.
        for (const auto& a : m.Attachments())
            anexos << a.Nome + "="
                    + (a.Arquivo.isEmpty() ? (a.Dados == sat.XMLRecebido() ? "recebido" : "outro") : a.Arquivo);
    });
    const QStringList extras { "/tmp/extra.pdf" };
    sat.EnviarEmail("a@b.com", "CF-e", nullptr, nullptr, &extras);
    TRUDaDozo::SetEnvio(nullptr);
    EXPECT_EQ(anexos,
        (QStringList { "AD35261244555666000199599000040190000011234560.xml=recebido", "extra.pdf=/tmp/extra.pdf" }));
}

TEST_F(FscSATComponente, SecretsNeverReachTheLogInClear)
{
    AtivarEVincular();
    // What matters is the log line, which is written whatever the device decides, so the answer to
    // this change of code is not checked.
    sat.TrocarCodigoDeAtivacao("codigo-antigo-xyz", 1, "codigo-novo-xyz");
    sat.ConfigurarInterfaceDeRede("<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><tipoInter>WIFI</tipoInter>"
                                  "<SSID>loja</SSID><seg>WPA2</seg><codigo>chave-wifi-xyz</codigo>"
                                  "<tipoLan>PPPoE</tipoLan><usuario>u</usuario><senha>senha-pppoe-xyz</senha>"
                                  "<proxy>1</proxy><proxy_ip>10.0.0.9</proxy_ip><proxy_porta>3128</proxy_porta>"
                                  "<proxy_user>p</proxy_user><proxy_senha>senha-proxy-xyz</proxy_senha></config>");
    // The device has accepted the settings, so the secrets were sent in full; they are masked only
    // in the text that goes to the log.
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
    // A plain file cannot contain a folder, so creating bloqueio/CFeVenda below it fails on any
    // account, even one with full rights.
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    sat.ConfigArquivos()->SetPastaCFeVenda(pasta.filePath("bloqueio/CFeVenda"));
    try {
        VenderPeloModelo();
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_TRUE(e.Message().startsWith("CF-e emitido; falha ao processar: Não foi possível criar a pasta"))
            << e.Message().toStdString();
    }
    // By the time saving fails, the answer has been stored, the document decoded and the model
    // read from it. This order is what lets the caller recover the sale after the exception.
    EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 6000);
    EXPECT_TRUE(sat.RespostaComando().contains("|06000|0000|Emitido com sucesso|"));
    const QByteArray recebido = QByteArray::fromBase64(sat.Resposta().RetornoLst()[6].toLatin1());
    EXPECT_EQ(sat.XMLRecebido(), recebido);
    EXPECT_EQ(sat.CFe()->infCFe.ID, kChavePrimeiraVenda);
    EXPECT_EQ(sat.CFe()->XMLOriginal(), recebido);
}

TEST_F(FscSATComponente, UnreadableOrUnsafeDocumentsAfterIssuingAreReportedNotSaved)
{
    AtivarEVincular();
    // Each case is an accepted sale, 06000, whose document fails at a later stage than the code:
    // decoding, presence of the field, reading of the XML, or the naming of the file.
    struct Caso {
        const char* nome;
        QString resposta;
        const char* motivo;
        QByteArray bytes; // what was decoded
    };
    // The Id is readable XML but contains path parts. Used in a file name unchecked, it would lead
    // out of the sales folder; the message shows it in capitals, as the key was read.
    const QByteArray idForaDoPadrao
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe Id=\"CFe../../../tmp/x\"><ide><dEmi>20261212</dEmi>"
          "</ide></infCFe></CFe>";
    // The key is valid and the text well formed up to the point where it ends, so only the missing
    // closing tag can give the incomplete document away.
    const QByteArray cortado = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe Id=\"CFe"
        + QByteArray(kChavePrimeiraVenda) + "\"><ide><nCFe>000001</nCFe></ide><emit><xNome>Cortado</xNome>";
    const Caso casos[] = {
        { "payload not Base64", "7|06000|0000|Emitido com sucesso|||@@@não é base64@@@|x",
            "o campo 6 da resposta não é Base64 válido", {} },
        { "payload missing", "7|06000|0000|Emitido com sucesso||", "a resposta não traz o documento (campo 6)", {} },
        { "CF-e the reader refuses", "7|06000|0000|Emitido com sucesso|||" + QString::fromLatin1(cortado.toBase64()),
            "XML do CF-e incompleto: falta o fechamento </CFe>", cortado },
        { "key that is not 44 digits",
            "7|06000|0000|Emitido com sucesso|||" + QString::fromLatin1(idForaDoPadrao.toBase64()),
            "Chave de acesso inválida para nome de arquivo: \"../../../TMP/X\"", idForaDoPadrao },
    };
    for (const Caso& c : casos) {
        // A non-empty answer from the event stands in for the device's, which allows answers the
        // simulator would not give. The captured case is an element of casos and outlives the
        // calls made in this iteration.
        sat.OnEnviarDadosVenda = [&c](const QString&, QString& r) { r = c.resposta; };
        try {
            VenderPeloModelo();
            // ADD_FAILURE records the failure and goes on to the remaining cases; FAIL would leave
            // the test at the first one.
            ADD_FAILURE() << c.nome;
        } catch (const EFscSATErro& e) {
            // 34 is the length of the prefix including its final space. It tells the caller that
            // the sale was issued in spite of the exception, so it must not simply be sent again.
            EXPECT_EQ(e.Message().left(34), "CF-e emitido; falha ao processar: ") << c.nome;
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.motivo)))
                << c.nome << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 6000) << c.nome;
        EXPECT_EQ(sat.RespostaComando(), c.resposta) << c.nome;
        // The bytes are kept as soon as they are decoded, even when they cannot be read as a CF-e;
        // for the two cases without a usable payload this is empty.
        EXPECT_EQ(sat.XMLRecebido(), c.bytes) << c.nome;
        // The document with the malformed key is left out because it was read into the model
        // successfully; it fails only later, when the key has to name a file.
        if (c.bytes != idForaDoPadrao) {
            // Unread, the model stays the sale that was sent.
            EXPECT_EQ(sat.CFe()->infCFe.ID, "") << c.nome;
            EXPECT_EQ(sat.CFe()->Det.Count(), 3) << c.nome;
            EXPECT_EQ(sat.CFe()->Emit.xNome, "") << c.nome;
        }
    }
    EXPECT_TRUE(Arquivos(pasta.filePath("CFeVenda")).isEmpty());
    EXPECT_FALSE(QFile::exists("/tmp/x.xml"));

    // The same for a cancellation the device issued, told as a cancellation (never as a sale
    // issued), whether it answers the cancellation itself or a query of its session: the request
    // built stays, the bytes are kept.
    sat.OnEnviarDadosVenda = nullptr;
    // A real sale is needed in memory here, because CancelarUltimaVenda without arguments builds
    // its request from it.
    VenderPeloModelo();
    ASSERT_EQ(sat.Resposta().codigoDeRetorno(), 6000);
    const QByteArray cancCortado = "<CFeCanc><infCFe Id=\"CFe35261244555666000199599000040190000021234563\">";
    const QString resposta = "9|07000|0000|Cancelado|||" + QString::fromLatin1(cancCortado.toBase64());
    sat.OnCancelarUltimaVenda = [&resposta](const QString&, QString& r) { r = resposta; };
    sat.OnConsultarNumeroSessao = [&resposta](const QString&, QString& r) { r = resposta; };
    // Both routes get the same truncated cancellation in their answer and go through the same
    // checks. The order matters for the last check of the test: the first route builds the
    // request, and the failing query must not wipe it.
    const std::pair<const char*, std::function<void()>> vias[] = {
        { "CancelarUltimaVenda", [this] { sat.CancelarUltimaVenda(); } },
        { "ConsultarNumeroSessao", [this] { sat.ConsultarNumeroSessao(9); } },
    };
    for (const auto& [via, chamada] : vias) {
        SCOPED_TRACE(via);
        try {
            chamada();
            ADD_FAILURE();
        } catch (const EFscSATErro& e) {
            EXPECT_EQ(e.Message(),
                "CF-e de cancelamento emitido; falha ao processar: XML do cancelamento do CF-e incompleto: falta o "
                "fechamento </CFeCanc>");
        }
        EXPECT_EQ(sat.Resposta().codigoDeRetorno(), 7000);
        EXPECT_EQ(sat.XMLRecebido(), cancCortado);
        // The cut document does contain a key, but since reading it failed, none of it may show in
        // the model.
        EXPECT_EQ(sat.CFeCanc()->infCFe.ID, "");
        EXPECT_TRUE(Arquivos(pasta.filePath("CFeCanc")).isEmpty());
    }
    EXPECT_EQ(sat.CFeCanc()->infCFe.chCanc, "CFe35261244555666000199599000040190000011234560");
}

TEST_F(FscSATComponente, EventsMayAnswerInsteadOfTheDevice)
{
    AtivarEVincular();
    QString dadosVistos;
    sat.OnEnviarDadosVenda = [&](const QString& d, QString& r) {
        dadosVistos = d;
        // Counted from zero, field 4 is the tax authority's code and field 5 its text, so this
        // answer must lead to OnMensagemSEFAZ(1234, "Rejeição da SEFAZ"). The event's answer is
        // parsed just like one from the device.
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
    // The count is still 1, from the first answer: the device's accepted sale carried no message
    // and did not call the event.
    EXPECT_EQ(mensagens.size(), 1);

    // A log line taken over by the host is not written to the file.
    QStringList tomadas;
    // Setting tratado to true is what keeps the line out of the file; the event receives the line
    // in either case.
    sat.OnGravarLog = [&](const QString& l, bool& tratado) {
        tomadas << l;
        tratado = true;
    };
    const qint64 antes = QFileInfo(pasta.filePath("sat.log")).size();
    sat.ConsultarSAT();
    // One query gives two lines, the command and its answer. The index below relies on both being
    // there, hence the assertion.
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
    // Text counts as 8-bit when its bytes are not valid UTF-8. In "P\xE3o" the byte E3 would need
    // continuation bytes but is followed by a plain "o", so it is read as one character and
    // encoded as C3 A3. In "S\xC3O" the C3 lacks its second byte in the same way and becomes C3
    // 83.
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
        // The missing extract is reported first, although there is no CF-e in memory either.
        sat->ImprimirExtrato();
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Nenhum componente \"FscSATExtrato\" associado");
    }
    {
        TFscSATExtratoClass extrato;
        sat->SetExtrato(&extrato);
        // SetExtrato ties both sides, so each can find the other; the end of this block destroys
        // the extract and must clear the component's side.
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
        // The long form takes the file name and the content as arguments, so it needs no CF-e, and
        // the missing mail component is what stops it.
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
        // This error comes from the sender and not from the SAT component, so it is caught as the
        // general Exception.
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
        // Name, bytes and path are joined into one text; in the results expected below one of the
        // last two is empty, so each entry shows how its attachment was supplied.
        for (const auto& a : m.Attachments())
            anexos << a.Nome + "=" + QString::fromUtf8(a.Dados) + a.Arquivo;
        assunto = m.Subject;
        corpo = m.Body;
        alternativo = m.AltBody;
    });
    QByteArray xml = "<CFe/>";
    // The buffer is handed over unopened and its content still has to arrive. It refers to xml
    // without copying it, so xml must live at least as long.
    QBuffer stream(&xml);
    const QStringList mensagem { "<b>Olá</b>", "segue o CF-e" };
    const QStringList cc { "c@d.com" };
    const QStringList arquivos { "/tmp/extra.pdf" };
    // The semicolon separates recipients except inside quotes: "Loja; Matriz" stays one name, and
    // the list gives two addresses. The quotes themselves are gone in the result.
    sat->EnviarEmail("\"Loja; Matriz\" <a@b.com>;  x@y.com", "CF-e", "AD1.xml", &mensagem, &cc, &arquivos, &stream);
    TRUDaDozo::SetEnvio(nullptr);
    EXPECT_EQ(para, (QStringList { "Loja; Matriz <a@b.com>", "x@y.com" }));
    EXPECT_EQ(copia, QStringList { "c@d.com" });
    EXPECT_EQ(anexos, (QStringList { "AD1.xml=<CFe/>", "extra.pdf=/tmp/extra.pdf" }));
    EXPECT_EQ(assunto, "CF-e");
    EXPECT_EQ(corpo, "<b>Olá</b>\r\nsegue o CF-e");
    // The plain-text version is derived from the message: the lines are joined by CR LF as in the
    // body, and the tags are taken out.
    EXPECT_EQ(alternativo, "Olá\r\nsegue o CF-e");

    // The short form needs the device's CF-e.
    try {
        // The mail component is still linked, so the check that fails here is the one for an
        // issued CF-e in memory.
        sat->EnviarEmail("a@b.com", "x", nullptr, nullptr, nullptr);
        FAIL();
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), "Nenhum CFe carregado na memória");
    }
}

} // namespace
