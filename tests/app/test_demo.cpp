// The demo database (what "tivenco-initdb PATH --demo" makes): every opener of the main data
// module finds the demo shop's rows.
#include "TivencoVersao.h"
#include "catalog/uDmProdutos.h"
#include "core/uDmAuxiliar.h"
#include "fuel/uDmPosto.h"
#include "platform/db/Schema.h"
#include "tests/support/AssinaturasTeste.h"
#include "tests/support/DmPelgrumTeste.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

class DemoBanco : public DmPelgrumTeste {
protected:
    // The demo database as the tool makes it, once per test program.
    static QString Caminho()
    {
        static const QString caminho = [] {
            const QString p = TestTempFolder() + QStringLiteral("/DEMO.FDB");
            // A program folder of its own, with the simulated SAT library where the demo names it.
            QDir(TestTempFolder()).mkpath(QStringLiteral("demo/bin"));
            QDir(TestTempFolder()).mkpath(QStringLiteral("demo/lib"));
            QFile::link(QStringLiteral(TIVENCO_BINARY_DIR "/lib/libsatsim.so"),
                PastaDemo() + QStringLiteral("/../lib/libsatsim.so"));
            QProcess ferramenta;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TIVENCO_HOME"), PastaDemo());
            env.remove(QStringLiteral("TIVENCO_SATSIM_DIR"));
            // Signed in the regional settings this test program checks with (the Brazilian ones).
            for (const char* v : { "LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG" })
                env.remove(QLatin1String(v));
            ferramenta.setProcessEnvironment(env);
            ferramenta.start(QStringLiteral(TIVENCO_BINARY_DIR "/bin/tivenco-initdb"), { p, QStringLiteral("--demo") });
            ferramenta.waitForFinished(120000);
            if (ferramenta.exitStatus() != QProcess::NormalExit || ferramenta.exitCode() != 0)
                ADD_FAILURE() << "tivenco-initdb: " << ferramenta.readAllStandardError().toStdString();
            return p;
        }();
        return caminho;
    }

    static QString PastaDemo() { return TestTempFolder() + QStringLiteral("/demo/bin"); }

    void SetUp() override
    {
        ASSERT_TRUE(FPasta.isValid());
        SetProgramFolder(FPasta.path());
        FreezeClock(Agora());
        FConexao = std::make_unique<TSQLConnection>();
        FConexao->Params.Database = Caminho();
        FConexao->Open();
        FUsaConexao.Instala(FConexao.get());
        EscreveArquivo(QStringLiteral("ArqVerifica.ini"), "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n");
    }
};

TEST_F(DemoBanco, CompanyConfigurationAndTerminal)
{
    TDmPelgrum* dm = Dm();
    ASSERT_TRUE(dm->Dados_PDV("001"));
    EXPECT_EQ(dm->CdsPDVATIVO->AsString(), "T");
    const int empresa = dm->CdsPDVIDEMPRESA->AsInteger();
    ASSERT_TRUE(dm->Dados_Empresa(empresa));
    EXPECT_FALSE(dm->CdsEmpresaRAZAO_SOCIAL->AsString().isEmpty());
    EXPECT_TRUE(ValidaCNPJ(dm->CdsEmpresaCNPJ_CPF->AsString()));
    EXPECT_EQ(dm->CdsEmpresaUF->AsString(), "SP");
    // The configuration follows the company, with the sale defaults.
    ASSERT_FALSE(dm->CdsConfig->IsEmpty());
    EXPECT_EQ(dm->CdsConfigID_EMPRESA->AsInteger(), empresa);
    EXPECT_EQ(dm->CdsConfigNUMPED_SEQ->AsString(), "S");
    EXPECT_GT(dm->CdsConfigCLIENTE_PADRAO->AsInteger(), 0);
    EXPECT_GT(dm->CdsConfigVENDEDOR_PADRAO->AsInteger(), 0);
    // No sale's price becomes the shelf's on the demo.
    EXPECT_EQ(dm->CdsConfigATUALIZAR_PRECO->AsString(), "N");
    EXPECT_TRUE(dm->Dados_Empresa());
    ASSERT_TRUE(dm->Dados_DadosTecnicos());
    EXPECT_FALSE(dm->CdsDadosTecnicosDENOMINACAO->AsString().isEmpty());
    // The demo's version is the build's, so the caption shows the program's own.
    EXPECT_EQ(dm->CdsDadosTecnicosVERSAO->AsString(), QStringLiteral(TIVENCO_VERSAO));
    EXPECT_TRUE(dm->Dados_Contador());
}

TEST_F(DemoBanco, DefaultsNameExistingSaleMasterRows)
{
    TDmPelgrum* dm = Dm();
    ASSERT_TRUE(dm->Dados_Config(1));
    const int classificacao = dm->CdsConfigCLASSIFICA_PADRAO->AsInteger();
    const int classificacaoNFCe = dm->CdsConfigCLASSIFICA_NFCE->AsInteger();
    const int formaPag = dm->CdsConfigFORMAPAG_PADRAO->AsInteger();

    // The sale classification is of movement kind 1 and names a CFOP that exists.
    ASSERT_TRUE(dm->Dados_PedidoClassificacao(1, 0, false));
    EXPECT_TRUE(dm->CdsPedidoClass->Locate("ID", classificacao));
    EXPECT_TRUE(dm->Dados_PedidoClassificacao(0, classificacaoNFCe, false));
    const QString cfop = dm->CdsPedidoClassCFOP->AsString();
    ASSERT_TRUE(dm->Dados_CFOP());
    EXPECT_TRUE(dm->CdsCFOP->Locate("CFCOD", cfop)) << cfop.toStdString();

    // Payment means: the default one is cash.
    ASSERT_TRUE(dm->Dados_FormaPagto());
    ASSERT_TRUE(dm->CdsFormaPag->Locate("ID", formaPag));
    EXPECT_EQ(dm->CdsFormaPagTIPO_DOCUMENTO->AsInteger(), 0);
    EXPECT_EQ(dm->CdsFormaPagATIVO->AsString(), "T");
    EXPECT_TRUE(dm->CdsFormaPag->Locate("TIPO_DOCUMENTO", 2)); // a card

    EXPECT_TRUE(dm->Dados_CST());
    EXPECT_TRUE(dm->Dados_CSOSN());
    EXPECT_TRUE(dm->Dados_Bandeiras());
    // Tables the demo leaves empty open all the same.
    EXPECT_FALSE(dm->Dados_Banco());
    EXPECT_FALSE(dm->Dados_DocECF(EncodeDate(2026, 1, 1), EncodeDate(2026, 12, 31), "001"));
}

// The generators stand after the demo rows: a new row never takes a demo key.
TEST_F(DemoBanco, NewRowsFollowTheDemoKeys)
{
    TDmPelgrum* dm = Dm();
    dm->Dados_FormaPagto();
    const int maior = Valor("select max(ID) from FORMA_PAGTO").toInt();
    dm->CdsFormaPag->Append();
    EXPECT_GT(dm->CdsFormaPagID->AsInteger(), maior);
    dm->CdsFormaPag->Cancel();
    dm->Dados_PedidoClassificacao(-1, 0, false);
    const int maiorClass = Valor("select max(ID) from CLASSIFICACAO").toInt();
    dm->CdsPedidoClass->Append();
    EXPECT_GT(dm->CdsPedidoClassID->AsInteger(), maiorClass);
    dm->CdsPedidoClass->Cancel();
    dm->Dados_Empresa();
    dm->CdsEmpresa->Append();
    EXPECT_GT(dm->CdsEmpresaID->AsInteger(), 1);
    dm->CdsEmpresa->Cancel();
}

// The demo ships its signed rows signed: each passes the row check the register files run, and
// "Registros do PAF-ECF" lists every product with its stock and unit, none marked as altered.
TEST_F(DemoBanco, SignedRowsPassTheRowCheckAndTheRegisterFileShowsTheStock)
{
    TModuloTeste<TDmAuxiliar> auxiliar { DmAuxiliar };
    auxiliar.Cria();
    TDmPelgrum* dm = Dm();
    TModuloTeste<TDmProdutos> produtos { DmProdutos };
    produtos.Cria();
    gIDEmpresa = 1;
    EXPECT_EQ(LinhasAlteradas(dm), QStringList());

    dm->PAFECF->sControleECFAtivo = 1; // as the Menu Fiscal leaves a terminal without a fiscal printer
    const QString arquivo = FPasta.filePath(QStringLiteral("registros.txt"));
    ASSERT_TRUE(dm->RegistrosECF(arquivo, Agora(), Agora(), false));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList e2;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("E2"))
            e2 << QString::fromLatin1(l.trimmed());
    auto P = [](const char* texto, int largura) { return QByteArray(texto).leftJustified(largura, ' '); };
    const struct {
        const char *ean, *descricao, *unidade, *estoque;
    } esperados[] = {
        { "7891234000019", "ARROZ TIPO 1 5KG", "UN", "+000120000" },
        { "7891234000026", "FEIJAO CARIOCA 1KG", "UN", "+000200000" },
        { "7891234000033", "ACUCAR REFINADO 1KG", "UN", "+000150000" },
        { "7891234000040", "OLEO DE SOJA 900ML", "UN", "+000090000" },
        { "7891234000057", "CAFE TORRADO E MOIDO 500G", "UN", "+000080000" },
        { "7891234000064", "REFRIGERANTE COLA 2L", "UN", "+000060000" },
        { "7891234000071", "AGUA MINERAL 500ML", "UN", "+000240000" },
        { "7891234000088", "CERVEJA PILSEN LATA 350ML", "UN", "+000480000" },
        { "7891234000095", "BANANA PRATA", "KG", "+000035500" },
        { "7891234000101", "TOMATE", "KG", "+000022750" },
        { "7891234000118", "PAO FRANCES", "KG", "+000010000" },
        { "7891234000125", "CESTA BASICA MERCEARIA", "UN", "+000000000" },
        { "7891234000132", "GASOLINA COMUM", "L", "+010000000" },
    };
    QStringList esperado;
    for (const auto& p : esperados)
        esperado << QString::fromLatin1(
            "E2" + QByteArray("11222333000181") + P(p.ean, 14) + P(p.descricao, 50) + P(p.unidade, 6) + p.estoque);
    EXPECT_EQ(e2, esperado);
}

// The demo device is activated in the program folder's simulator state and linked to the
// software house's and the company's CNPJs; the EAD key is the owner's alone.
TEST_F(DemoBanco, SatDeviceIsActivatedAndTheEadKeyIsPrivate)
{
    Caminho();
    QFile estado(PastaDemo() + QStringLiteral("/satsim/estado"));
    ASSERT_TRUE(estado.open(QIODevice::ReadOnly));
    const QByteArray texto = estado.readAll();
    EXPECT_TRUE(texto.contains("ativado=1\n"));
    EXPECT_TRUE(texto.contains("codigoAtivacao=12345678\n"));
    EXPECT_TRUE(texto.contains("CNPJ=11222333000181\n"));
    EXPECT_TRUE(texto.contains("cUF=35\n"));
    EXPECT_TRUE(texto.contains("signCNPJs=1122233300018111222333000181\n"));
    EXPECT_TRUE(texto.contains("signAC=" + Valor("select swh_assinatura from dados_tecnicos").toString().toLatin1()));

    const QFile chave(PastaDemo() + QStringLiteral("/chave_ead.pem"));
    ASSERT_TRUE(chave.exists());
    EXPECT_EQ(chave.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
}

// A small station on the simulated Companytec controller: one tank of the fuel product, two
// pumps, four nozzles, and new station rows after the demo keys.
TEST_F(DemoBanco, FuelStationOnTheSimulatedController)
{
    TDmPosto posto;
    ASSERT_TRUE(posto.Dados_ConfigPosto());
    EXPECT_EQ(posto.CdsConfigPostoCONCENTRADOR->AsInteger(), 0);
    EXPECT_EQ(posto.CdsConfigPostoTIPO_CBC->AsInteger(), 1);
    EXPECT_EQ(posto.CdsConfigPostoIP_CBC->AsString(), "127.0.0.1");
    EXPECT_EQ(posto.CdsConfigPostoCBC_IDENTIFICADOR->AsString(), "N");
    ASSERT_TRUE(posto.Dados_Tanque());
    EXPECT_EQ(posto.CdsTanques->RecordCount(), Valor("select count(*) from PRODUTOS where COMBUSTIVEL = 'S'").toInt());
    EXPECT_EQ(Valor("select count(*) from PRODUTOS p where p.COMBUSTIVEL = 'S' and not exists (select t.ID from "
                    "TANQUES_ABASTEC t where t.ID_PRODUTO = p.ID)")
                  .toInt(),
        0);
    ASSERT_TRUE(posto.Dados_Bomba());
    EXPECT_EQ(posto.CdsBombas->RecordCount(), 2);
    for (int bomba : { 1, 2 }) {
        EXPECT_TRUE(posto.Dados_Bicos(bomba, 0));
        EXPECT_EQ(posto.CdsBicos->RecordCount(), 2);
    }
    for (const char* bico : { "01", "02", "03", "04" })
        EXPECT_TRUE(posto.Dados_Bicos(QString::fromLatin1(bico))) << bico;
    posto.CdsBicos->Append();
    EXPECT_GT(posto.CdsBicosID->AsInteger(), 4);
    posto.CdsBicos->Cancel();
}

} // namespace
