// The PAF-ECF register file of two terminals on one server database, each a process of this test
// program with its own fresh virtual fiscal printer and serial, so both print the same COOs: each
// sells through F2 and F4 on its printer, 001 twice, 002 once and then a management report whose
// COO is 001's second coupon's. The file the Menu Fiscal asks for is then read against lines
// written by hand: every register walks 001 before 002, and 002's report carries 002's serial.
#include "app/uModulosDados.h"
#include "checkout/uFrmFecharCupom.h"
#include "core/uDmAuxiliar.h"
#include "fiscal/paf/RegistrosPAFLeitura.h"
#include "tests/checkout/DemoServidoSupport.h"
#include "tests/checkout/FechamentoECFSupport.h"
#include "tests/checkout/MesasVendaSupport.h"
#include "tests/support/CheckoutTeste.h"
#include "tests/support/TerminaisTeste.h"
#include "tests/support/VendaDemoTeste.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

namespace {

const char* const kSerieRegistros001 = "BE0101SN000000000001";
const char* const kSerieRegistros002 = "BE0101SN000000000002";

// One terminal: the program's modules on the served demo database, kind 0 on a fresh virtual
// printer of its own serial.
class RegistroTerminal : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        FTerminal = TTerminaisTeste::Terminal();
        if (FTerminal.isEmpty())
            GTEST_SKIP() << "started by the two-terminal register-file test only";
        ASSERT_TRUE(FRaiz.isValid());
        FPasta = FRaiz.path();
        SetProgramFolder(FPasta);
        FreezeClock(Agora());
        Escreve("config.ini", demoservido::Config(TTerminaisTeste::Banco()));
        Escreve("ArqVerifica.ini",
            QByteArray(fechamentoecf::ArqVerifica()).replace("CAIXA=001", "CAIXA=" + FTerminal.toUtf8()));
        {
            auto c = OpenServerDatabase(TTerminaisTeste::Banco());
            AtivaSATDemonstracao(*c);
        }
        gListaPedidos = false;
        FTipoDoc.Instala(2);
        ASSERT_NO_FATAL_FAILURE(IniciaModulos());
        DmPelgrum->PAFECF->gCaixa = FTerminal;
        Tela = mesasvenda::AbreTela();
        const QString pasta = FPasta + QStringLiteral("/ECFVirtual");
        fechamentoecf::ProgramaImpressora(*DmFsc->FscECF1, pasta, false);
        // A printer of this terminal's own serial.
        QFile estado(pasta + QStringLiteral("/estado.json"));
        ASSERT_TRUE(estado.open(QIODevice::ReadOnly));
        QJsonObject o = QJsonDocument::fromJson(estado.readAll()).object();
        estado.close();
        o[QStringLiteral("serie")]
            = QLatin1String(FTerminal == QLatin1String("001") ? kSerieRegistros001 : kSerieRegistros002);
        ASSERT_TRUE(estado.open(QIODevice::WriteOnly | QIODevice::Truncate));
        estado.write(QJsonDocument(o).toJson());
        estado.close();
        ECF = PreparaECFVirtual(pasta);
        Tela->PausaRegistroECFMs = 0;
        Tela->PausaNovaTentativaECFMs = 0;
    }

    void TearDown() override
    {
        if (FTerminal.isEmpty())
            return;
        Tela.reset();
        VendaDemoTeste::TearDown();
    }

    // F2, one beer at 3.99, F4 in cash; on the printer, as the sale screen of a PAF-ECF terminal.
    void VendeCerveja()
    {
        gTipoDocFiscal = 0;
        {
            TModalDriver driver;
            driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
            Tela->ActIncluirCupomExecute();
        }
        Tela->EdtProduto->setText(QStringLiteral("7891234000088"));
        Tela->EdtProdutoExit();
        Tela->TimerItensTimer();
        Tela->TimerItens->stop();
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
        driver.OnNext<TFrmValorFormaPag>([](TFrmValorFormaPag* v) {
            v->EdtValor->setText(QStringLiteral("5,00"));
            v->BtnConfirmar->click();
        });
        Tela->ActFechamentoCupomExecute();
        EXPECT_EQ(driver.Pending(), 0);
        EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    }

    QString FTerminal;
    std::unique_ptr<TFrmEmiCupom> Tela;
    TFscECF* ECF = nullptr;
};

} // namespace

TEST_F(RegistroTerminal, VendeEImprimeORelatorio)
{
    // The X reading took COO 1: the coupons are 2 and 3 on 001; 002's coupon is 2, its report 3.
    VendeCerveja();
    if (FTerminal == QLatin1String("001")) {
        VendeCerveja();
    } else {
        TDmPelgrum* dm = DmPelgrum;
        ASSERT_TRUE(dm->Dados_MesasAbertas(TDateTime(0)));
        dm->PAFECF->MesasAbertas(dm->CdsMesasAbertas);
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST(RegistrosTerminais, EveryRegisterWalks001Before002WithItsOwnSerial)
{
    const QString banco = demoservido::Banco(QStringLiteral("REGISTROS_TERMINAIS.FDB"));
    ASSERT_FALSE(banco.isEmpty());
    auto conexao = OpenServerDatabase(banco);
    auto executa = [&conexao](const QString& sql) { conexao->ExecuteDirect(sql); };
    for (const char* tabela : { "PAF_REGISTRO_A2", "CONTROLEDOCECF", "CAIXA_MOV" })
        executa(QStringLiteral("delete from ") + QLatin1String(tabela));
    const QString sinais = TestTempFolder() + QStringLiteral("/registros_terminais");
    QDir(sinais).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(sinais));
    // The start-up reaches the demo's SAT library, here.
    executa(QStringLiteral("update CONFIG set NOME_DLL_SAT = '%1', SAT_POS_PORTA = '%2'")
                .arg(satteste::SimuladorLib(), sinais + QStringLiteral("/extrato.txt")));
    // The shop's record of its two printers, as the Menu Fiscal reads them.
    executa(QStringLiteral("update DADOS_PDV set SERIAL_ECF = '%1', MODELO_ECF = 'VIRTUAL', TIPO_ECF = 'ECF-IF', "
                           "MARCA_ECF = 'TIVENCO', VERSAO_ECF = '01.00.00' where CAIXA = '001'")
                .arg(QLatin1String(kSerieRegistros001)));
    executa(QStringLiteral("insert into DADOS_PDV (CAIXA, DESCRICAO, ATIVO, SINCRONIZADO, IDEMPRESA, SERIAL_ECF, "
                           "MODELO_ECF, TIPO_ECF, MARCA_ECF, VERSAO_ECF) values ('002', 'CAIXA 002', 'T', 'S', 1, "
                           "'%1', 'VIRTUAL', 'ECF-IF', 'TIVENCO', '01.00.00')")
                .arg(QLatin1String(kSerieRegistros002)));
    for (const char* caixa : { "001", "002" })
        executa(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, FECHADO, "
                               "IDEMPRESA, CAIXA, IDOPERADOR) values (gen_id(CAIXA_ID, 1), '2026-12-12', "
                               "'2026-12-12 09:00:00', 100, 2, 'N', 1, '%1', 1)")
                    .arg(QLatin1String(caixa)));
    // One after the other: what matters is the file over both.
    for (const char* caixa : { "001", "002" }) {
        TTerminaisTeste terminal(banco, sinais + QStringLiteral("/largada"));
        ASSERT_NO_FATAL_FAILURE(
            terminal.Inicia(QStringLiteral("RegistroTerminal.VendeEImprimeORelatorio"), QLatin1String(caixa)));
        ASSERT_NO_FATAL_FAILURE(terminal.Aguarda(180000));
    }

    // The register file of the day, as terminal 001's Menu Fiscal asks for it.
    const QString arquivo = TestTempFolder() + QStringLiteral("/registros_terminais/REGISTROS.TXT");
    {
        TGlobalTeste<TSQLConnection*> usaConexao(gConexao, conexao.get());
        TGlobalTeste<int> empresa(gIDEmpresa, 1);
        TDmAuxiliar auxiliar;
        TGlobalTeste<TDmAuxiliar*> usaAuxiliar(DmAuxiliar, &auxiliar);
        TDmPelgrum principal;
        TGlobalTeste<TDmPelgrum*> usaPrincipal(DmPelgrum, &principal);
        TDmProdutos produtos;
        TGlobalTeste<TDmProdutos*> usaProdutos(DmProdutos, &produtos);
        std::unique_ptr<TDmFsc> fsc = CriaDmFsc();
        TGlobalTeste<TDmFsc*> usaFsc(DmFsc, fsc.get());
        principal.PAFECF->gCaixa = QStringLiteral("001");
        principal.PAFECF->gSerial = QLatin1String(kSerieRegistros001);
        principal.PAFECF->sControleECFAtivo = 1; // the Menu Fiscal's printer is not asked
        ASSERT_TRUE(principal.RegistrosECF(arquivo, EncodeDate(2026, 12, 12), EncodeDate(2026, 12, 12), false));
    }
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> linhas = f.readAll().split('\n');
    auto doRegistro = [&linhas](const QByteArray& tipo) {
        QList<QByteArray> r;
        for (const QByteArray& l : linhas)
            if (l.startsWith(tipo))
                r << l.trimmed();
        return r;
    };
    const QByteArray s1 = kSerieRegistros001, s2 = kSerieRegistros002;
    auto series = [](const QList<QByteArray>& r) {
        QList<QByteArray> s;
        for (const QByteArray& l : r)
            s << l.mid(3, 20);
        return s;
    };
    EXPECT_EQ(series(doRegistro("R01")), (QList<QByteArray> { s1, s2 }));
    // R04: the coupons, 001's two before 002's one, COOs 2, 3 and 2.
    const QList<QByteArray> r04 = doRegistro("R04");
    EXPECT_EQ(series(r04), (QList<QByteArray> { s1, s1, s2 }));
    QList<QByteArray> coos;
    for (const QByteArray& l : r04)
        coos << l.mid(55, 9);
    EXPECT_EQ(coos, (QList<QByteArray> { "000000002", "000000003", "000000002" }));
    EXPECT_EQ(series(doRegistro("R05")), (QList<QByteArray> { s1, s1, s2 }));
    EXPECT_EQ(series(doRegistro("R07")), (QList<QByteArray> { s1, s1, s2 }));
    // R06: only 002's report (no "RV"), COO 3 like 001's second coupon, with 002's serial.
    const QList<QByteArray> r06 = doRegistro("R06");
    ASSERT_EQ(r06.size(), 1) << r06.join('\n').toStdString();
    EXPECT_EQ(r06[0].mid(3, 20), s2);
    EXPECT_EQ(r06[0].mid(46, 9), "000000003");
    EXPECT_EQ(r06[0].mid(71, 2), "RG");
}
