// The settings of a fiscal-document component and how they keep the facade in step.
#include "fiscal/nfce/FscDFe.h"
#include "fiscal/nfce/FscDFeConfiguracoes.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/TestPki.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A component whose settings are the NF-e ones, as the NF-e component will build them.
class TComponenteNFe : public TFscDFe {
public:
    // The lambda is the factory for the settings object: it gets the component itself and returns
    // the settings that component will hold. It must create a TConfiguracoesNFe, because Conf()
    // casts to that type without a check.
    TComponenteNFe()
        : TFscDFe(nullptr, [](TFscDFe* o) { return new TConfiguracoesNFe(o); })
    {
    }
    QString GetNomeModeloDFe() const override { return QStringLiteral("NFCe"); }
    // An unchecked downcast, valid because the constructor's factory builds a TConfiguracoesNFe.
    // If the factory returned another type, this would be undefined behaviour instead of an error.
    TConfiguracoesNFe* Conf() const { return static_cast<TConfiguracoesNFe*>(Configuracoes()); }
};

class ConfiguracoesTeste : public ::testing::Test {
protected:
    // The members are built before SetUp runs, so dfe already exists when the program folder
    // changes. The expected paths under the temporary folder therefore need the defaults to be
    // worked out after construction, not fixed in it.
    void SetUp() override { SetProgramFolder(pasta.path()); }
    // The program folder is global to the process. It is reset here, before the members are
    // destroyed and the temporary folder is deleted, so the next test does not inherit a path that
    // is gone.
    void TearDown() override { SetProgramFolder(QString()); }
    QTemporaryDir pasta;
    TComponenteNFe dfe;
};

TEST(Configuracoes, DonoPrecisaSerUmComponenteFiscal)
{
    TComponent outro;
    try {
        TConfiguracoes c(&outro);
        // Reached if the constructor accepts a plain TComponent. FAIL returns from the test, so
        // the check after the catch is skipped in that case.
        FAIL();
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Owner de TConfiguracoes deve ser do tipo TFscDFe"));
    }
    // A constructor that throws must not leave a half-built child registered with its owner, which
    // would later try to delete it.
    EXPECT_TRUE(outro.children().isEmpty());
}

TEST(Configuracoes, ComponenteBaseCriaAsPartesELigaAFachada)
{
    // No factory is passed here, so the component builds its plain settings. The names and
    // defaults below are those of the base, such as FscServicos against FscNFeServicos in the NF-e
    // settings.
    TFscDFe dfe;
    TConfiguracoes* c = dfe.Configuracoes();
    EXPECT_EQ(c->Name(), QStringLiteral("Configuracoes"));
    EXPECT_TRUE(c->IsSubComponent());
    EXPECT_EQ(c->Geral()->Name(), QStringLiteral("GeralConf"));
    EXPECT_EQ(c->WebServices()->Name(), QStringLiteral("WebServicesConf"));
    EXPECT_EQ(c->Certificados()->Name(), QStringLiteral("CertificadosConf"));
    EXPECT_EQ(c->Arquivos()->Name(), QStringLiteral("ArquivosConf"));
    EXPECT_EQ(c->WebServices()->ResourceName, QStringLiteral("FscServicos"));
    EXPECT_EQ(dfe.GetNomeModeloDFe(), QString());
    EXPECT_EQ(dfe.About(), QStringLiteral("FscDFe Ver: 0.1.0a"));
    // The configured back-end is in the facade from the start.
    EXPECT_EQ(dfe.SSL().SSLLib(), libCapicomSoap);
    EXPECT_EQ(dfe.SSL().SSLClass()->ClassName(), QStringLiteral("TDFeCapicomSoap"));
    EXPECT_EQ(dfe.SSL().TimeOut, 5000);
}

TEST_F(ConfiguracoesTeste, ValoresCorrigidosPelosSetters)
{
    TGeralConfNFe* g = dfe.Conf()->Geral();
    TWebServicesConf* ws = dfe.Conf()->WebServices();
    EXPECT_EQ(ws->ResourceName, QStringLiteral("FscNFeServicos"));

    // The identifier is kept as six digits, padded with zeros on the left: "12" becomes "000012".
    // Text that is no number counts as zero, so "abc" becomes "000000" and raises nothing.
    g->SetIdCSC(QStringLiteral("12"));
    EXPECT_EQ(g->IdCSC(), QStringLiteral("000012"));
    g->SetIdCSC(QStringLiteral("abc"));
    EXPECT_EQ(g->IdCSC(), QStringLiteral("000000"));
    g->SetCSC(QStringLiteral("  CODIGO  "));
    EXPECT_EQ(g->CSC(), QStringLiteral("CODIGO"));
    g->SetModeloDF(moNFCe);
    EXPECT_EQ(g->ModeloDFCodigo(), 65);
    g->SetFormaEmissao(teOffLine);
    EXPECT_EQ(g->FormaEmissaoCodigo(), 9);

    // A format without any marker could not show the message, so the default is stored in its
    // place. "%MSG%!" holds a marker and is kept as given.
    g->SetFormatoAlerta(QStringLiteral("sem marcadores"));
    EXPECT_EQ(g->FormatoAlerta(), QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."));
    g->SetFormatoAlerta(QStringLiteral("%MSG%!"));
    EXPECT_EQ(g->FormatoAlerta(), QStringLiteral("%MSG%!"));

    // The interval has a floor of 1000: 500 is raised to it, while 2500 passes unchanged.
    ws->SetIntervaloTentativas(500);
    EXPECT_EQ(ws->IntervaloTentativas(), 1000u);
    ws->SetIntervaloTentativas(2500);
    EXPECT_EQ(ws->IntervaloTentativas(), 2500u);
    // Zero attempts is not stored; the value becomes 5. A positive number such as 3 is kept.
    ws->SetTentativas(0);
    EXPECT_EQ(ws->Tentativas(), 5);
    ws->SetTentativas(3);
    EXPECT_EQ(ws->Tentativas(), 3);

    // An unknown state is not stored and raises nothing: SP, code 35, stands after the call. The
    // numeric code follows the letters, as RS and 43 show below.
    ws->SetUF(QStringLiteral("XX"));
    EXPECT_EQ(ws->UF(), QStringLiteral("SP"));
    EXPECT_EQ(ws->UFCodigo(), 35);
    ws->SetUF(QStringLiteral("RS"));
    EXPECT_EQ(ws->UF(), QStringLiteral("RS"));
    EXPECT_EQ(ws->UFCodigo(), 43);
    ws->SetAmbiente(taProducao);
    EXPECT_EQ(ws->AmbienteCodigo(), 1);
}

TEST_F(ConfiguracoesTeste, CertificadoProxyETempoSeguemParaAFachada)
{
    TCertificadosConf* cert = dfe.Conf()->Certificados();
    TWebServicesConf* ws = dfe.Conf()->WebServices();
    // The serial number loses its blanks and goes to upper case before it is stored, so the
    // settings and the facade hold the same text, "1A2B".
    cert->SetNumeroSerie(QStringLiteral(" 1a 2b "));
    EXPECT_EQ(cert->NumeroSerie(), QStringLiteral("1A2B"));
    EXPECT_EQ(dfe.SSL().NumeroSerie(), QStringLiteral("1A2B"));

    cert->SetSenha("segredo");
    EXPECT_EQ(cert->Senha(), QByteArray("segredo"));
    EXPECT_EQ(dfe.SSL().Senha(), QByteArray("segredo"));
    // The getter gives the plain password back, but the bytes held in memory must not contain it
    // as readable text.
    EXPECT_FALSE(cert->SenhaGuardada().Embaralhada().contains("segredo"));

    cert->SetArquivoPFX(QStringLiteral("/x/cert.pfx"));
    EXPECT_EQ(dfe.SSL().ArquivoPFX(), QStringLiteral("/x/cert.pfx"));
    cert->SetArquivoCA(QStringLiteral("/x/icp.pem"));
    EXPECT_EQ(dfe.SSL().ArquivoCA, QStringLiteral("/x/icp.pem"));

    ws->SetProxyHost(QStringLiteral("proxy"));
    ws->SetProxyPort(QStringLiteral("3128"));
    ws->SetProxyUser(QStringLiteral("u"));
    ws->SetProxyPass(QStringLiteral("p"));
    ws->SetTimeOut(9000);
    // One comparison covers four fields. Their values all differ, so a host, port, user or
    // password that landed in the wrong field would change the joined text.
    EXPECT_EQ(dfe.SSL().ProxyHost + dfe.SSL().ProxyPort + dfe.SSL().ProxyUser + dfe.SSL().ProxyPass,
        QStringLiteral("proxy3128up"));
    EXPECT_EQ(dfe.SSL().TimeOut, 9000);

    // Choosing another library replaces the back-end object at once, without a separate call to
    // apply the settings.
    dfe.Conf()->Geral()->SetSSLLib(libOpenSSL);
    EXPECT_EQ(dfe.SSL().SSLClass()->ClassName(), QStringLiteral("TDFeOpenSSL"));
}

TEST_F(ConfiguracoesTeste, AssignCopiaPelosSetters)
{
    TComponenteNFe origem;
    origem.Conf()->Geral()->SetIdCSC(QStringLiteral("7"));
    origem.Conf()->Geral()->SetSSLLib(libOpenSSL);
    origem.Conf()->WebServices()->SetUF(QStringLiteral("MG"));
    origem.Conf()->WebServices()->SetTimeOut(1234); // not copied
    origem.Conf()->Certificados()->SetSenha("abc");
    origem.Conf()->Certificados()->SetNumeroSerie(QStringLiteral("ff"));
    origem.Conf()->Arquivos()->PathNFe = QStringLiteral("/notas");
    // The copy runs through the setters of the target, so its own facade changes too. The checks
    // below read both sides: "7" arrives as "000007", and the facade has the library, the password
    // and the serial number.
    dfe.Conf()->Assign(*origem.Conf());
    EXPECT_EQ(dfe.Conf()->Geral()->IdCSC(), QStringLiteral("000007"));
    EXPECT_EQ(dfe.SSL().SSLLib(), libOpenSSL);
    EXPECT_EQ(dfe.Conf()->WebServices()->UFCodigo(), 31);
    EXPECT_EQ(dfe.Conf()->WebServices()->TimeOut(), 5000);
    EXPECT_EQ(dfe.SSL().Senha(), QByteArray("abc"));
    EXPECT_EQ(dfe.SSL().NumeroSerie(), QStringLiteral("FF"));
    EXPECT_EQ(dfe.Conf()->Arquivos()->PathNFe, QStringLiteral("/notas"));
    EXPECT_EQ(dfe.Conf()->Arquivos()->PathSalvar(), QDir(pasta.path()).filePath(QStringLiteral("Docs/")));
}

TEST_F(ConfiguracoesTeste, PastasPadraoEPastaDeUmDocumento)
{
    TArquivosConfNFe* a = dfe.Conf()->Arquivos();
    // The path of the temporary folder has no slash at its end, while the folders returned by the
    // settings do.
    const QString base = pasta.path() + u'/';
    EXPECT_EQ(a->PathSalvar(), base + QStringLiteral("Docs/"));
    EXPECT_EQ(a->PathSchemas(), base + QStringLiteral("Schemas/"));
    EXPECT_EQ(a->IniServicos(), base + QStringLiteral("FscNFeServicos.ini"));

    a->SepararPorMes = true;
    a->SepararPorCNPJ = true;
    a->SepararPorModelo = true;
    a->AdicionarLiteral = true;
    const TDateTime data = EncodeDate(2026, 12, 12);
    // The parts follow a fixed order: CNPJ, model name, year and month, then the literal for the
    // model number, here 65 and NFCe. The CNPJ is reduced to its digits, so "12.345.678/0001-95"
    // gives 12345678000195.
    EXPECT_EQ(a->GetPathNFe(data, QStringLiteral("12.345.678/0001-95"), 65),
        base + QStringLiteral("Docs/12345678000195/NFCe/202612/NFCe/"));
    // Asking for the path also creates the folder on disk.
    EXPECT_TRUE(QDir(base + QStringLiteral("Docs/12345678000195/NFCe/202612/NFCe")).exists());

    // A base folder that already holds the year and month gets no second one.
    a->SepararPorCNPJ = false;
    a->SepararPorModelo = false;
    a->PathNFe = base + QStringLiteral("arquivo/202612");
    EXPECT_EQ(a->GetPathNFe(data, QString(), 55), base + QStringLiteral("arquivo/202612/NFe/"));
    // The literal is not repeated when the folder already ends with it.
    a->PathInu = base + QStringLiteral("x/Inu");
    a->SepararPorMes = false;
    EXPECT_EQ(a->GetPathInu(), base + QStringLiteral("x/Inu/"));
    EXPECT_EQ(a->GetPathEvento(teCancelamento, QString(), data), base + QStringLiteral("Docs/Evento/Cancelamento/"));
    a->DownloadNFe.SepararPorNome = true;
    // Accents are taken off the name but the space stays: "José Ação" becomes "Jose Acao".
    // Separation by month is off by now, so the date leaves no trace in the path.
    EXPECT_EQ(a->GetPathDownload(QStringLiteral("José Ação"), QString(), data),
        base + QStringLiteral("Docs/Jose Acao/Down/"));
}

TEST_F(ConfiguracoesTeste, LerParams)
{
    try {
        dfe.Conf()->LerParams(pasta.filePath(QStringLiteral("nao.ini")));
        FAIL();
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Arquivo de Parâmetro não encontrado: ") + pasta.filePath(QStringLiteral("nao.ini")));
    }
    QFile f(pasta.filePath(QStringLiteral("servicos.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[NFCe_SP_H]\r\nNfeStatusServico_4.00=https://exemplo/ws\r\n");
    // Closing flushes the text to disk before LerParams opens the same file. The CRLF pairs
    // written above must not survive in the lines that Params returns.
    f.close();
    dfe.Conf()->LerParams(f.fileName());
    EXPECT_EQ(dfe.Conf()->WebServices()->Params(),
        (QStringList { QStringLiteral("[NFCe_SP_H]"), QStringLiteral("NfeStatusServico_4.00=https://exemplo/ws") }));
}

} // namespace
