// Where each web service lives, which schema file checks a message, and how XML files are saved.
#include "fiscal/nfce/FscDFe.h"
#include "fiscal/nfce/FscDFeUtil.h"
#include "platform/mail/RUDaDozo.h"
#include "platform/sys/ProgramFolder.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks how the component finds a web service address in a table of sections, how schema files
// settle the version, how XML is saved and how a mail is put together. The fixture loads a small
// table and points the program folder at a temporary directory; lookups take the wanted version in
// a double and hand back the one found in the same double. Later tests compare the built-in table
// with a separate reading of its source and let an external file replace it. The mail tests swap
// the sender for one that records. The program folder and the mail sender outlive a single object,
// so each test that sets them resets them.
class TComponenteTeste : public TFscDFe {
public:
    // The base takes a factory and not a finished object, because the configuration needs the
    // pointer of the component that is still being built.
    TComponenteTeste()
        : TFscDFe(nullptr, [](TFscDFe* o) { return new TConfiguracoesNFe(o); })
    {
    }
    QString NomeSchema; // what the service-to-schema mapping answers
    // The service name is ignored, so whichever service a test asks for maps to the same schema.
    // With an empty name the schema search leaves version and file alone, which lets the table
    // tests run without schema files.
    QString NomeServicoToNomeSchema(const QString&) const override { return NomeSchema; }
};

// Sections are named model, state and environment, with H for taHomologacao and P for taProducao.
// The gaps are deliberate: YY has no key without a version, NFCe_XX exists only with P,
// NFe_VAZIO_H has no keys, and NFeAutorizacao is spelled with a capital F unlike the name the test
// asks for. Filling a gap takes the point out of the test that relies on it.
const char* const kTabela = R"(; a small table
[NFe_XX_H]
NfeStatusServico_2.00=https://xx/sta200
NfeStatusServico_3.10=https://xx/sta310
NfeStatusServico=https://xx/sta-sem-versao
NFeAutorizacao_3.10=https://xx/aut310
Usar=NFe_SVRS_H

[NFe_YY_H]
NfeStatusServico_2.00=https://yy/sta200
NfeStatusServico_3.10=https://yy/sta310
Usar=NFe_SVRS_H

[NFe_SVRS_H]
NfeStatusServico_1.00=https://svrs/sta100
NfeStatusServico_3.10=https://svrs/sta310

[NFCe_XX_P]
Usar=NFCe_SVRS_P
URL-QRCode=http://xx/qrcode

[NFCe_SVRS_P]
URL-QRCode=http://svrs/qrcode
URL-ConsultaNFCe=http://svrs/consulta

[NFe_VAZIO_H]
)";

class ServicosTeste : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is new and empty, so no services file in it can answer in place of the lines
        // set below.
        SetProgramFolder(pasta.path());
        // One list entry per table line, blank lines and the leading comment included, so the
        // reader has to skip those itself.
        dfe.Configuracoes()->WebServices()->SetParams(QString::fromLatin1(kTabela).split(u'\n'));
    }
    // The temporary directory goes away with the fixture; without the reset a later test would
    // inherit a path that no longer exists.
    void TearDown() override { SetProgramFolder(QString()); }

    // Asks in taHomologacao only, so the section always ends in _H. The version goes in as the one
    // wanted and comes back as the one found, so a caller must set it again before the next call
    // or it would ask for the earlier result.
    QString Url(const QString& modelo, const QString& uf, const QString& servico, double& versao)
    {
        QString url;
        dfe.LerServicoDeParams(modelo, uf, taHomologacao, servico, versao, url);
        return url;
    }

    // Declared before the component, so it is destroyed after it and the directory outlives its
    // user.
    QTemporaryDir pasta;
    TComponenteTeste dfe;
};

TEST_F(ServicosTeste, VersaoEEnderecoSaoOsDaMaiorVersaoNaoAcimaDaPedida)
{
    // Traced for XX: 2.50 rules out the 3.10 key and takes 2.00, while 1.00 rules out both and
    // falls to the key without a version, which reports 0. YY has no such key, so its 1.00 goes on
    // to NFe_SVRS_H and finds 1.00 there.
    struct Caso {
        const char* uf;
        double pedida;
        const char* url;
        double achada;
    } casos[] = {
        { "XX", 4.00, "https://xx/sta310", 3.10 }, // the highest below
        { "XX", 3.10, "https://xx/sta310", 3.10 }, // exact
        { "XX", 2.50, "https://xx/sta200", 2.00 },
        { "XX", 1.00, "https://xx/sta-sem-versao", 0 }, // nothing below: the key without a version
        { "YY", 1.00, "https://svrs/sta100", 1.00 }, // nothing at all: the Usar section
    };
    for (const auto& c : casos) {
        // A copy for each row, since the lookup overwrites it and the message still needs the
        // version asked for.
        double v = c.pedida;
        EXPECT_EQ(Url(QStringLiteral("NFe"), QString::fromLatin1(c.uf), QStringLiteral("NfeStatusServico"), v),
            QString::fromLatin1(c.url))
            << c.uf << " " << c.pedida;
        // Read in a statement of its own, so the lookup above has surely finished writing the
        // version.
        EXPECT_DOUBLE_EQ(v, c.achada) << c.uf << " " << c.pedida;
    }
}

TEST_F(ServicosTeste, ChavesDaPropriaSecaoVencemUsarEChaveSemVersaoComVersaoZero)
{
    // Version 0 fits only keys without a version. These calls bypass Url because the sections
    // wanted here end in _P.
    double v = 0;
    QString url;
    dfe.LerServicoDeParams(
        QStringLiteral("NFCe"), QStringLiteral("XX"), taProducao, QStringLiteral("URL-QRCode"), v, url);
    EXPECT_EQ(url, u"http://xx/qrcode");
    v = 0;
    dfe.LerServicoDeParams(
        QStringLiteral("NFCe"), QStringLiteral("XX"), taProducao, QStringLiteral("URL-ConsultaNFCe"), v, url);
    // NFCe_XX_P has no such key, so its Usar line leads to NFCe_SVRS_P. The QR code key above
    // exists in both sections and the section's own value won.
    EXPECT_EQ(url, u"http://svrs/consulta");
    // Names are matched without regard to case when read directly.
    v = 3.10;
    EXPECT_EQ(
        Url(QStringLiteral("NFe"), QStringLiteral("XX"), QStringLiteral("NfeAutorizacao"), v), u"https://xx/aut310");
}

TEST_F(ServicosTeste, SecaoAusenteOuVaziaEEntradasObrigatorias)
{
    // The error text quotes this name as the file searched, so the test fixes it first.
    dfe.Configuracoes()->WebServices()->ResourceName = QStringLiteral("FscNFeServicos");
    double v = 4.00;
    try {
        Url(QStringLiteral("NFCe"), QStringLiteral("XX"), QStringLiteral("NfeStatusServico"),
            v); // only NFCe_XX_P exists
        FAIL();
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Sessão \"NFCe_XX_H\", não encontrada no arquivo \"FscNFeServicos\""));
    }
    v = 4.00;
    // A section that exists but holds neither keys nor Usar is no error: the address is simply
    // empty, unlike the missing section above, which raises.
    EXPECT_EQ(Url(QStringLiteral("NFe"), QStringLiteral("VAZIO"), QStringLiteral("NfeStatusServico"), v), QString());

    // Each row leaves exactly one required input empty, so the message shows which check raised
    // it.
    const struct {
        const char* modelo;
        const char* uf;
        const char* msg;
    } faltas[] = { { "", "XX", "ModeloDFe não pode ser vazio" }, { "NFe", "", "UF não pode ser vazia" } };
    for (const auto& f : faltas) {
        v = 4.00;
        try {
            Url(QString::fromLatin1(f.modelo), QString::fromLatin1(f.uf), QStringLiteral("NfeStatusServico"), v);
            // ADD_FAILURE and not FAIL, which would return from the test and skip the remaining
            // row.
            ADD_FAILURE() << f.msg;
        } catch (const EFscDFeException& e) {
            // The expected text holds accented letters as UTF-8 bytes, so fromLatin1, good enough
            // for the plain names above, would garble it.
            EXPECT_EQ(e.Message(), QString::fromUtf8(f.msg));
        }
    }
}

TEST_F(ServicosTeste, TabelaRecarregaDosParametrosSoQuandoPedido)
{
    double v = 4.00;
    // This lookup comes first on purpose: it shows the table is already in use before the
    // parameters change.
    EXPECT_EQ(
        Url(QStringLiteral("NFe"), QStringLiteral("XX"), QStringLiteral("NfeStatusServico"), v), u"https://xx/sta310");
    dfe.Configuracoes()->WebServices()->SetParams(
        { QStringLiteral("[NFe_XX_H]"), QStringLiteral("NfeStatusServico_4.00=https://novo") });
    v = 4.00;
    EXPECT_EQ(
        Url(QStringLiteral("NFe"), QStringLiteral("XX"), QStringLiteral("NfeStatusServico"), v), u"https://xx/sta310");
    // Only this call makes the component read the parameters again.
    dfe.LerParamsIni(false);
    v = 4.00;
    EXPECT_EQ(Url(QStringLiteral("NFe"), QStringLiteral("XX"), QStringLiteral("NfeStatusServico"), v), u"https://novo");
}

// Makes empty files, which is enough because the schema search goes by file name. ASSERT_TRUE
// needs a void function, and a failure leaves only this helper: the calling test carries on.
void CriarArquivos(const QString& pasta, const QStringList& nomes)
{
    QDir().mkpath(pasta);
    for (const QString& n : nomes) {
        QFile f(pasta + u'/' + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
}

TEST_F(ServicosTeste, SchemaDaMaiorVersaoNaoAcimaDaPedidaDecideAVersao)
{
    // No slash at the end: the search has to add the separator itself, as the expected paths below
    // show.
    const QString schemas = pasta.path() + QStringLiteral("/xsd");
    CriarArquivos(schemas,
        { QStringLiteral("consStatServ_v2.00.xsd"), QStringLiteral("consStatServ_v3.10.xsd"),
            QStringLiteral("leiaute.xsd") });
    dfe.Configuracoes()->Arquivos()->SetPathSchemas(schemas);

    // The version is read from the part after _v. Asking 1.00 finds both files too new and no
    // plain consStatServ.xsd, so the path is empty and the version drops to 0. leiaute.xsd carries
    // no version and reports 0 as well.
    const struct {
        const char* nome;
        double pedida;
        const char* arquivo; // empty: none
        double versao;
    } casos[] = {
        { "consStatServ", 4.00, "consStatServ_v3.10.xsd", 3.10 },
        { "consStatServ", 3.10, "consStatServ_v3.10.xsd", 3.10 }, { "consStatServ", 1.00, "", 0 },
        { "leiaute", 0, "leiaute.xsd", 0 }, { "", 4.00, "", 4.00 }, // no name: nothing happens
    };
    for (const auto& c : casos) {
        double v = c.pedida;
        QString arq;
        dfe.AchaArquivoSchema(QString::fromLatin1(c.nome), v, arq);
        // The first character decides: an empty string in the table means that no path is
        // expected.
        EXPECT_EQ(arq, *c.arquivo ? schemas + u'/' + QString::fromLatin1(c.arquivo) : QString()) << c.nome << c.pedida;
        EXPECT_DOUBLE_EQ(v, c.versao) << c.nome << c.pedida;
    }

    // The schema's version wins over the table's.
    dfe.NomeSchema = QStringLiteral("consStatServ");
    double v = 4.00;
    EXPECT_EQ(Url(QStringLiteral("NFe"), QStringLiteral("SVRS"), QStringLiteral("NfeStatusServico"), v),
        u"https://svrs/sta310");
    EXPECT_DOUBLE_EQ(v, 3.10);
}

TEST_F(ServicosTeste, PastaDeSchemasVaziaDizQualPasta)
{
    const QString vazia = pasta.path() + QStringLiteral("/vazia/");
    QDir().mkpath(vazia);
    // The folder exists but has no files, which raises; a folder with files that merely do not fit
    // gives an empty path instead. The message repeats the path as set, slash included.
    dfe.Configuracoes()->Arquivos()->SetPathSchemas(vazia);
    double v = 4.00;
    QString arq;
    try {
        dfe.AchaArquivoSchema(QStringLiteral("consStatServ"), v, arq);
        FAIL();
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nenhum arquivo de Schema encontrado na pasta: \r\n") + vazia);
    }
}

// A file that cannot be opened gives a marker text, so a missing file never compares equal to an
// empty one.
QByteArray Ler(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

TEST_F(ServicosTeste, GravarEscolhePastaEDeclaraUTF8)
{
    // Neither this folder nor the other one is created here, so saving has to create them.
    const QString salvar = pasta.path() + QStringLiteral("/salvar/");
    dfe.Configuracoes()->Arquivos()->SetPathSalvar(salvar);
    const QString outra = pasta.path() + QStringLiteral("/outra");

    // With no folder given the file goes to PathSalvar. The declaration is put in front, the <->
    // marks vanish, and the two bytes of the cedilla pass through unchanged.
    EXPECT_TRUE(dfe.Gravar(QStringLiteral("a.xml"), "<a>\xc3\xa7<-><-></a>"));
    EXPECT_EQ(
        Ler(salvar + QStringLiteral("a.xml")), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xc3\xa7</a>"));

    // Not flagged as UTF-8 it is still UTF-8: "ção" stays two-byte characters, never re-encoded.
    EXPECT_TRUE(dfe.Gravar(QStringLiteral("b.xml"), "<b>a\xc3\xa7\xc3\xa3o</b>", outra, false));
    EXPECT_EQ(Ler(outra + QStringLiteral("/b.xml")),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><b>a\xc3\xa7\xc3\xa3o</b>"));

    const QByteArray declarado = "<?xml version=\"1.0\" encoding=\"utf-8\"?><c/>";
    // The name brings its own path, so the folder argument is ignored. The content already
    // declares UTF-8, though in lower case, so no second declaration is added and the bytes stay
    // as given.
    EXPECT_TRUE(dfe.Gravar(pasta.path() + QStringLiteral("/sub/c.xml"), declarado, outra));
    EXPECT_EQ(Ler(pasta.path() + QStringLiteral("/sub/c.xml")), declarado);
}

// A note is saved again at each step with the same bytes: the file is left as it is; other bytes,
// even of the same size, replace it.
TEST_F(ServicosTeste, GravarOsMesmosBytesDeixaOArquivoComoEsta)
{
    const QString salvar = pasta.path() + QStringLiteral("/salvar/");
    dfe.Configuracoes()->Arquivos()->SetPathSalvar(salvar);
    const QString arquivo = salvar + QStringLiteral("n.xml");
    ASSERT_TRUE(dfe.Gravar(QStringLiteral("n.xml"), "<n>1</n>"));
    // A date far in the past, so that even a rewrite right after the first save would show as a
    // different time.
    const QDateTime antigo(QDate(2020, 1, 1), QTime(0, 0));
    {
        // setFileTime needs an open file, and ReadWrite keeps the content where WriteOnly would
        // truncate it. The block closes the file before the next save compares it.
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(antigo, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(dfe.Gravar(QStringLiteral("n.xml"), "<n>1</n>"));
    EXPECT_EQ(QFileInfo(arquivo).lastModified(), antigo);
    EXPECT_TRUE(dfe.Gravar(QStringLiteral("n.xml"), "<n>2</n>"));
    EXPECT_EQ(Ler(arquivo), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><n>2</n>"));
    EXPECT_NE(QFileInfo(arquivo).lastModified(), antigo);
    // The single entry also shows that replacing the content leaves no helper file behind.
    EXPECT_EQ(QDir(salvar).entryList(QDir::Files), QStringList { QStringLiteral("n.xml") });
}

TEST_F(ServicosTeste, GravarSemNomeFalhaOuDevolveFalsoQuandoOLogTrata)
{
    try {
        dfe.Gravar(QStringLiteral(""), "<a/>");
        FAIL();
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Erro ao salvar.\r\nNome de arquivo não informado"));
    }
    QStringList log;
    // Setting tratado to true turns the exception into a false return; the handler gets the same
    // text with ERRO: in front. It holds a reference to a local list while dfe is a fixture
    // member, so nothing may log after the test body ends.
    dfe.OnGerarLog = [&log](const QString& m, bool& tratado) {
        log << m;
        tratado = true;
    };
    EXPECT_FALSE(dfe.Gravar(QStringLiteral(""), "<a/>"));
    EXPECT_EQ(log, QStringList { QStringLiteral("ERRO: Erro ao salvar.\r\nNome de arquivo não informado") });
}

// The built-in table, read independently of the component, with one level of Usar.
QHash<QString, QHash<QString, QString>> LerTabelaFonte()
{
    QFile f(QStringLiteral(TIVENCO_SOURCE_DIR "/fiscal/nfce/servicos/FscNFeServicos.ini"));
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function
    // returns the table.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QHash<QString, QHash<QString, QString>> t;
    QString secao;
    for (const QByteArray& l : f.readAll().split('\n')) {
        // Trimming also removes a carriage return left by the split on line feeds. Below, only the
        // first equals sign separates key from value, so an address that contains one stays whole.
        const QString s = QString::fromLatin1(l).trimmed();
        if (s.startsWith(u'['))
            secao = s.mid(1, s.size() - 2);
        else if (!s.startsWith(u';') && s.contains(u'='))
            t[secao][s.section(u'=', 0, 0)] = s.section(u'=', 1);
    }
    return t;
}

TEST(TabelaInterna, CadaEstadoTemOEnderecoDeAutorizacaoNFCe400NosDoisAmbientes)
{
    QTemporaryDir pasta;
    SetProgramFolder(pasta.path()); // no external file there: the built-in table answers
    TComponenteTeste dfe;
    dfe.Configuracoes()->WebServices()->ResourceName = QStringLiteral("FscNFeServicos");
    const auto fonte = LerTabelaFonte();

    // All 27 states, each in both environments, make 54 lookups.
    const QStringList ufs
        = QStringLiteral("AC AL AP AM BA CE DF ES GO MA MG MS MT PA PB PE PI PR RJ RN RO RS RR SC SE SP TO")
              .split(u' ');
    for (const QString& uf : ufs) {
        for (const auto amb : { taProducao, taHomologacao }) {
            const QString secao
                = QStringLiteral("NFCe_") + uf + (amb == taProducao ? QStringLiteral("_P") : QStringLiteral("_H"));
            ASSERT_TRUE(fonte.contains(secao)) << secao.toStdString();
            // The source is const, so a missing key gives an empty string and inserts nothing.
            // Unlike the component's lookup, this one is case-sensitive.
            QString esperado = fonte[secao].value(QStringLiteral("NfeAutorizacao_4.00"));
            if (esperado.isEmpty())
                esperado
                    = fonte[fonte[secao].value(QStringLiteral("Usar"))].value(QStringLiteral("NfeAutorizacao_4.00"));
            // Stops on an empty expectation, which would otherwise equal an empty answer from the
            // component and pass unnoticed.
            ASSERT_TRUE(esperado.startsWith(QStringLiteral("https://"))) << secao.toStdString();
            double v = 4.00;
            QString url;
            dfe.LerServicoDeParams(QStringLiteral("NFCe"), uf, amb, QStringLiteral("NfeAutorizacao"), v, url);
            EXPECT_EQ(url, esperado) << secao.toStdString();
            EXPECT_DOUBLE_EQ(v, 4.00);
        }
    }
    // Two read by hand from the published list.
    double v = 4.00;
    // This call returns the address and takes the version as input only, so one variable can serve
    // both requests.
    EXPECT_EQ(dfe.LerURLDeParams(
                  QStringLiteral("NFCe"), QStringLiteral("SP"), taHomologacao, QStringLiteral("NfeStatusServico"), v),
        u"https://homologacao.nfce.fazenda.sp.gov.br/ws/NFeStatusServico4.asmx");
    EXPECT_EQ(dfe.LerURLDeParams(
                  QStringLiteral("NFCe"), QStringLiteral("AC"), taHomologacao, QStringLiteral("NfeStatusServico"), v),
        u"https://nfce-homologacao.svrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico4.asmx");
    SetProgramFolder(QString());
}

TEST(TabelaInterna, ArquivoExternoSubstituiATabela)
{
    QTemporaryDir pasta;
    SetProgramFolder(pasta.path());
    const QString externo = pasta.path() + QStringLiteral("/meus-servicos.ini");
    {
        // The block closes the file, and so flushes it, before the component reads it.
        QFile f(externo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[NFCe_SP_H]\r\nNfeStatusServico_4.00=https://127.0.0.1:1/sta\r\n");
    }
    TComponenteTeste dfe;
    dfe.Configuracoes()->WebServices()->ResourceName = QStringLiteral("FscNFeServicos");
    dfe.Configuracoes()->Arquivos()->SetIniServicos(externo);
    // The built-in table answers this same request with another address in the test above, so this
    // result can only come from the external file.
    EXPECT_EQ(dfe.LerURLDeParams(QStringLiteral("NFCe"), QStringLiteral("SP"), taHomologacao,
                  QStringLiteral("NfeStatusServico"), 4.00),
        u"https://127.0.0.1:1/sta");
    SetProgramFolder(QString());
}

} // namespace

namespace {

// A local sender in place of the mail server: it keeps what it was handed.
class EmailTeste : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sender is shared by all mail objects and captures this fixture, so TearDown has to
        // remove it before the fixture is gone.
        TRUDaDozo::SetEnvio([this](const TRUDaDozo& m) {
            ++Envios;
            // The lists are emptied on each sending, so the fields describe the last mail only,
            // while Envios counts them all.
            Para.clear();
            for (const TRUDaDozoEndereco& e : m.Addresses())
                Para << e.Email;
            Copia.clear();
            for (const TRUDaDozoEndereco& e : m.CCs())
                Copia << e.Email;
            Anexos = m.Attachments();
            Assunto = m.Subject;
            Corpo = m.Body;
            Alternativo = m.AltBody;
        });
    }
    void TearDown() override { TRUDaDozo::SetEnvio({}); }
    int Envios = 0;
    QStringList Para, Copia;
    QList<TRUDaDozoAnexo> Anexos;
    QString Assunto, Corpo, Alternativo;
};

TEST_F(EmailTeste, SemComponenteDeEmailNadaEEnviado)
{
    TFscDFe dfe;
    try {
        dfe.EnviarEmail(QStringLiteral("a@b.com"), QStringLiteral("NFC-e"), nullptr, nullptr, nullptr, nullptr, {});
        ADD_FAILURE() << "no exception";
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Componente RUDaDozo não associado"));
    }
    EXPECT_EQ(Envios, 0);
    // The link goes when the mail component does.
    auto* mail = new TRUDaDozo;
    // The mail object is deleted while still linked, so the component must drop the pointer by
    // itself.
    dfe.SetMAIL(mail);
    delete mail;
    EXPECT_EQ(dfe.MAIL(), nullptr);
}

TEST_F(EmailTeste, DestinatariosCorpoEAnexosNaOrdem)
{
    TFscDFe dfe;
    // Declared after the component and so destroyed first; the component lets go of it as the test
    // above shows.
    TRUDaDozo mail;
    dfe.SetMAIL(&mail);
    QTemporaryDir pasta;
    const QString pdf = pasta.filePath(QStringLiteral("danfe.pdf"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF");
    // Closing writes the buffered bytes to disk before the file is attached.
    f.close();
    QByteArray xml = "<nfeProc/>";
    QBuffer stream(&xml);

    const QStringList mensagem { QStringLiteral("<b>Obrigado</b> pela compra"), QStringLiteral("Loja") };
    const QStringList cc { QStringLiteral("contador@x.com") };
    const QStringList anexos { pdf };
    // The semicolon inside the quotes does not separate, so this gives two recipients. The quotes
    // are dropped, and so is the empty piece after the last semicolon.
    dfe.EnviarEmail(QStringLiteral("a@x.com; \"Silva; Jr\" <s@x.com> ;"), QStringLiteral("Sua NFC-e"), &mensagem, &cc,
        &anexos, &stream, QStringLiteral("3526-nfe.xml"));
    ASSERT_EQ(Envios, 1);
    EXPECT_EQ(Para, (QStringList { QStringLiteral("a@x.com"), QStringLiteral("Silva; Jr <s@x.com>") }));
    EXPECT_EQ(Copia, cc);
    EXPECT_EQ(Assunto, u"Sua NFC-e");
    EXPECT_EQ(Corpo, u"<b>Obrigado</b> pela compra\r\nLoja");
    // The plain text is the same body with its tags removed; the lines of both are joined with CR
    // LF.
    EXPECT_EQ(Alternativo, u"Obrigado pela compra\r\nLoja");
    ASSERT_EQ(Anexos.size(), 2);
    // The stream comes first under the name given and carries its bytes; files from the list
    // follow by path. The buffer was handed over unopened.
    EXPECT_EQ(Anexos[0].Nome, u"3526-nfe.xml");
    EXPECT_EQ(Anexos[0].Dados, QByteArray("<nfeProc/>"));
    EXPECT_EQ(Anexos[1].Arquivo, pdf);

    // Without ";" the comma separates; a second mail starts clean.
    dfe.EnviarEmail(QStringLiteral("a@x.com,b@y.com"), QStringLiteral("2"), nullptr, nullptr, nullptr, nullptr, {});
    EXPECT_EQ(Para, (QStringList { QStringLiteral("a@x.com"), QStringLiteral("b@y.com") }));
    EXPECT_TRUE(Anexos.isEmpty());
    EXPECT_TRUE(Corpo.isEmpty());
}

} // namespace
