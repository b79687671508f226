// The PAF-ECF register file of two terminals on one server database, each a process of this test
// program with its own fresh virtual fiscal printer and serial, so both print the same COOs. Each
// writes its day through the program's own operations on its printer: 001 a coupon of the
// placeholder customer, one with an item cancelled, discount and surcharge and an item at a rate
// the Menu Fiscal's table lacks, one paid 50.00 with 10.00 change and then cancelled, a cash-in and
// its reduction Z; 002 a coupon, a management report whose COO is one of 001's coupons, and
// reductions imported from a SPED file. With two manual invoices beside them, the file the Menu
// Fiscal asks for is read against lines written by hand: every register walks 001 before 002, and
// 002's report carries 002's serial.
#include "app/uModulosDados.h"
#include "catalog/uDmProdutos.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmLiberacao.h"
#include "core/uDmAuxiliar.h"
#include "core/uLibrary.h"
#include "fiscal/paf/RegistrosPAFLeitura.h"
#include "platform/db/SQLQuery.h"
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
#include <functional>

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
        // The coffee's 12.5 %, which the Menu Fiscal's rate table lacks.
        DmFsc->FscECF1->SetPasta(pasta);
        DmFsc->FscECF1->Ativar();
        DmFsc->FscECF1->ProgramaAliquota(12.5);
        DmFsc->FscECF1->Desativar();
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

    // F2 with the customer's window answered by identifica (confirmed as it stands when empty),
    // the items typed, antes run before F4, and F4 in cash with that amount.
    void Vende(const QStringList& codigos, const QString& pago,
        std::function<void(TFrmIdenticaCliente*)> identifica = {}, std::function<void()> antes = {})
    {
        gTipoDocFiscal = 0;
        {
            TModalDriver driver;
            driver.OnNext<TFrmIdenticaCliente>([identifica](TFrmIdenticaCliente* f) {
                if (identifica)
                    identifica(f);
                f->BtnConfirmar->click();
            });
            Tela->ActIncluirCupomExecute();
        }
        for (const QString& codigo : codigos) {
            Tela->EdtProduto->setText(codigo);
            Tela->EdtProdutoExit();
            Tela->TimerItensTimer();
            Tela->TimerItens->stop();
        }
        if (antes)
            antes();
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) {
            f->ActDinheiro->trigger();
            if (f->isVisible())
                f->ActConfirmar->trigger();
        });
        driver.OnNext<TFrmValorFormaPag>([pago](TFrmValorFormaPag* v) {
            v->EdtValor->setText(pago);
            v->BtnConfirmar->click();
        });
        Tela->ActFechamentoCupomExecute();
        EXPECT_EQ(driver.Pending(), 0);
        EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    }

    // F2, one beer at 3.99 (tax substitution), F4 in cash; the unidentified customer.
    void VendeCerveja() { Vende({ QStringLiteral("7891234000088") }, QStringLiteral("5,00")); }

    // The release asked by a cancellation, given by the demo's administrator.
    static void Libera(TModalDriver& driver)
    {
        driver.OnNext<TFrmLiberacao>([](TFrmLiberacao* f) {
            f->EdtUsuario->setText(QStringLiteral("ADMIN"));
            f->EdtSenha->setText(QStringLiteral("719"));
            f->EdtSenhaEnter();
        });
    }

    // Item numero cancelled on the open coupon, as the sale screen's command does it.
    void CancelaItem(const QString& numero)
    {
        TModalDriver driver;
        Libera(driver);
        driver.OnNextModal(QStringLiteral("InputQuery"), [numero](QWidget* w) {
            if (auto* campo = w->findChild<QLineEdit*>())
                campo->setText(numero);
            qobject_cast<QDialog*>(w)->accept();
        });
        RunGuarded([this] { Tela->ActCancelarItemExecute(); });
        EXPECT_EQ(driver.Pending(), 0);
    }

    // The last coupon cancelled with the sale screen's command.
    void CancelaUltimoCupom()
    {
        gTipoDocFiscal = 0;
        FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma o Cancelamento do documento?"), mbYes);
        TModalDriver driver;
        Libera(driver);
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        EXPECT_EQ(driver.Pending(), 0);
    }

    // 001's day.
    void Dia001()
    {
        // COO 2: the placeholder customer.
        VendeCerveja();
        // COO 3: rice at 18 %, coffee at 12.5 % (the Menu Fiscal's table has no such rate) and beans,
        // cancelled; a discount and a surcharge saved as the payments window keeps them.
        Vende(
            { QStringLiteral("7891234000019"), QStringLiteral("7891234000057"), QStringLiteral("7891234000026") },
            QStringLiteral("50,00"),
            [](TFrmIdenticaCliente* f) {
                f->EdtCliente->setText(QStringLiteral("MARIA"));
                f->EdtCPF->setText(QStringLiteral("123.456.789-09"));
            },
            [this] {
                CancelaItem(QStringLiteral("3"));
                TDmPelgrum* dm = DmPelgrum;
                dm->CdsPedidos->Edit();
                dm->CdsPedidosDESCONTO->SetAsFloat(1);
                dm->CdsPedidosACRESCIMO->SetAsFloat(0.5);
                ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
            });
        // COO 4: twenty waters, 40.00 paid with 50.00, then cancelled (the cancellation takes COO 5).
        Vende({ QStringLiteral("20X7891234000071") }, QStringLiteral("50,00"));
        CancelaUltimoCupom();
        // COO 6: a cash-in; COO 7: the day's reduction Z, stored.
        DmPelgrum->PAFECF->EfetuaSuprimento(QStringLiteral("30"));
        ECF->ReducaoZ();
        ASSERT_TRUE(DmPelgrum->GravaDadosUltimaReducaoZ(false));
    }

    // 002's day: a coupon (COO 2), a management report (COO 3), and two reductions of this printer
    // imported from a SPED file, the first with three totalisers, the second with none.
    void Dia002()
    {
        VendeCerveja();
        TDmPelgrum* dm = DmPelgrum;
        ASSERT_TRUE(dm->Dados_MesasAbertas(TDateTime(0)));
        dm->PAFECF->MesasAbertas(dm->CdsMesasAbertas);
        const QString sped = FPasta + QStringLiteral("/SPED.TXT");
        QFile f(sped);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("|0000|017|0|01122026|31122026|MERCADO|12345678000190||SP|110042490114|3550308|||A|1|\r\n"
                "|C400|2D|VIRTUAL|BE0101SN000000000002|002|\r\n"
                "|C405|12122026|1|5|40|1000,00|150,00|\r\n"
                "|C420|01T1800|100,00|1||\r\n"
                "|C420|F1|40,00|||\r\n"
                "|C420|Can-T|10,00|||\r\n"
                "|C405|12122026|1|6|50|1000,00|0,00|\r\n");
        f.close();
        ASSERT_TRUE(dm->GravaDadosReducaoArqSPED(sped));
    }

    QString FTerminal;
    std::unique_ptr<TFrmEmiCupom> Tela;
    TFscECF* ECF = nullptr;
};

} // namespace

TEST_F(RegistroTerminal, DiaDoTerminal)
{
    // The X reading took COO 1.
    if (FTerminal == QLatin1String("001"))
        Dia001();
    else
        Dia002();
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
    // The coffee at 12.5 %, signed again as a change of the product's record is.
    executa(QStringLiteral("update PRODUTOS set ALIQUOTA_ICMS = 12.5 where ID = 5"));
    {
        TSQLQuery produto;
        produto.SetSQLConnection(conexao.get());
        produto.SQL().SetText(QStringLiteral("select * from PRODUTOS where ID = 5"));
        produto.Open();
        const QString md5 = GeraMD5Registro(&produto);
        produto.Close();
        executa(QStringLiteral("update PRODUTOS set MD5REGISTRO = '%1' where ID = 5").arg(md5));
    }
    // One after the other: what matters is the file over both.
    for (const char* caixa : { "001", "002" }) {
        TTerminaisTeste terminal(banco, sinais + QStringLiteral("/largada"));
        ASSERT_NO_FATAL_FAILURE(
            terminal.Inicia(QStringLiteral("RegistroTerminal.DiaDoTerminal"), QLatin1String(caixa)));
        ASSERT_NO_FATAL_FAILURE(terminal.Aguarda(180000));
    }
    // Two manual consumer invoices of the day: three items, then one.
    executa(QStringLiteral("insert into CONTATO (ID, NOME, CNPJ_CPF, ATIVO) values (900, 'CLIENTE NOTA', "
                           "'98.765.432/0001-10', 'T')"));
    const char* notas[] = { "9001, '000201', 1, 'ARROZ TIPO 1 5KG', 1, 10, 10, '000', 18",
        "9002, '000201', 8, 'CERVEJA PILSEN LATA 350ML', 2, 3.99, 7.98, '60', 0",
        "9003, '000201', 9, 'BANANA PRATA', 1.5, 5.98, 8.97, '40', 0",
        "9004, '000202', 2, 'FEIJAO CARIOCA 1KG', 1, 8.49, 8.49, '00', 12.5" };
    for (const char* n : notas)
        executa(QStringLiteral("insert into REGISTRO61 (ID, NUM_ORDEM, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, TOTAL, "
                               "CST, ALIQ_ICMS, DATA_EMISSAO, IDEMPRESA, ID_CLIENTE, CAIXA) values (%1, '2026-12-12', "
                               "1, 900, '001')")
                    .arg(QLatin1String(n)));

    // The register file of the day, as terminal 001's Menu Fiscal asks for it, its printer off.
    const QString arquivo = TestTempFolder() + QStringLiteral("/registros_terminais/REGISTROS.TXT");
    {
        TGlobalTeste<TSQLConnection*> usaConexao(gConexao, conexao.get());
        TGlobalTeste<int> empresa(gIDEmpresa, 1);
        TDmAuxiliar auxiliar;
        TGlobalTeste<TDmAuxiliar*> usaAuxiliar(DmAuxiliar, &auxiliar);
        const auto modulo = CriaDmPelgrum();
        TDmPelgrum& principal = *modulo;
        TGlobalTeste<TDmPelgrum*> usaPrincipal(DmPelgrum, &principal);
        TDmProdutos produtos;
        TGlobalTeste<TDmProdutos*> usaProdutos(DmProdutos, &produtos);
        std::unique_ptr<TDmFsc> fsc = CriaDmFsc();
        TGlobalTeste<TDmFsc*> usaFsc(DmFsc, fsc.get());
        principal.PAFECF->gCaixa = QStringLiteral("001");
        principal.PAFECF->gSerial = QLatin1String(kSerieRegistros001);
        principal.PAFECF->sControleECFAtivo = 1; // its fixed rate table: 7, 12, 17, 18, 25 and 7.6 %
        ASSERT_TRUE(principal.RegistrosECF(arquivo, EncodeDate(2026, 12, 12), EncodeDate(2026, 12, 12), false));
    }
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray conteudo = f.readAll();
    ASSERT_TRUE(conteudo.endsWith("\r\n"));
    const QList<QByteArray> linhas = conteudo.chopped(2).split('\n');
    auto doRegistro = [&linhas](const QByteArray& tipo) {
        QList<QByteArray> r;
        for (const QByteArray& l : linhas)
            if (l.startsWith(tipo))
                r << l.chopped(l.endsWith('\r') ? 1 : 0);
        return r;
    };
    auto P = [](const QByteArray& t, int n) { return t + QByteArray(n - int(t.size()), ' '); };
    auto Z = [](int n) { return QByteArray(n, '0'); };
    auto B = [](int n) { return QByteArray(n, ' '); };
    auto confere = [](const QList<QByteArray>& obtido, const QList<QByteArray>& esperado) {
        ASSERT_EQ(obtido.size(), esperado.size()) << QByteArray(obtido.join('\n')).toStdString();
        for (int i = 0; i < esperado.size(); ++i)
            EXPECT_EQ(obtido[i].toStdString(), esperado[i].toStdString()) << "line " << i + 1;
    };
    const QByteArray s1 = kSerieRegistros001, s2 = kSerieRegistros002;
    const QByteArray mod = P("VIRTUAL", 20);
    const QByteArray e1 = s1 + " " + mod + "01", e2 = s2 + " " + mod + "01";
    auto series = [](const QList<QByteArray>& r) {
        QList<QByteArray> s;
        for (const QByteArray& l : r)
            s << l.mid(3, 20);
        return s;
    };
    EXPECT_EQ(series(doRegistro("R01")), (QList<QByteArray> { s1, s2 }));

    // Reductions: 001's stored from its printer, then 002's two imported ones.
    const QList<QByteArray> r02 = doRegistro("R02");
    ASSERT_EQ(r02.size(), 3) << QByteArray(r02.join('\n')).toStdString();
    EXPECT_EQ(r02[0].left(52), "R02" + e1 + "000001") << r02[0].toStdString();
    EXPECT_EQ(r02[0].mid(61, 6 + 8),
        "000001"
        "20261212")
        << r02[0].toStdString();
    EXPECT_EQ(r02[1],
        "R02" + e2 + "000005" + "000000040" + "000001" + "20261212" + "20261212" + "100000" + "00000000015000" + "N");
    EXPECT_EQ(
        r02[2], "R02" + e2 + "000006" + "000000050" + "000001" + "20261212" + "20261212" + "100000" + Z(14) + "N");
    // Totalisers: the stored reduction's, each code by its kind and row number; the imported one's
    // codes read into the same kinds; the second imported reduction has none.
    QList<QByteArray> codigos;
    for (const QByteArray& l : doRegistro("R03"))
        codigos << l.mid(0, 52) + "|" + l.mid(52, 7);
    const QByteArray z1 = "R03" + e1 + "000001|", z2 = "R03" + e2 + "000005|";
    EXPECT_EQ(codigos,
        (QList<QByteArray> { z1 + "01T1800", z1 + "02T1200", z1 + "03T0700", z1 + "04T1250", z1 + "OPNF   ",
            z1 + "Can-T  ", z1 + "DT     ", z1 + "AT     ", z1 + "F09    ", z1 + "N10    ", z1 + "I11    ",
            z2 + "01T1800", z2 + "F02    ", z2 + "Can-T  " }));
    const QList<QByteArray> r03 = doRegistro("R03");
    ASSERT_EQ(r03.size(), 14);
    // The printer spread the surcharge of 0.50 over the coupon's two items (0.30 and 0.20).
    EXPECT_EQ(r03[0].mid(59), "0000000002520");
    EXPECT_EQ(r03[3].mid(59), "0000000001710");
    EXPECT_EQ(r03[4].mid(59), "0000000003000");
    EXPECT_EQ(r03[11].mid(59), "0000000010000");
    EXPECT_EQ(r03[12].mid(59), "0000000004000");
    EXPECT_EQ(r03[13].mid(59), "0000000001000");

    // Coupons: 001's three (the placeholder customer; discount and surcharge of an identified one;
    // the cancelled one), 002's, then the manual invoices.
    const QByteArray nota = P("CLIENTE NOTA", 40) + "98765432000110";
    confere(doRegistro("R04"),
        { "R04" + e1 + "000000001" + "000000002" + "20261212" + "00000000000399" + Z(13) + " " + Z(13) + " "
                + "00000000000399" + "N" + Z(13) + " " + B(40) + Z(14),
            "R04" + e1 + "000000002" + "000000003" + "20261212" + "00000000004180" + "0000000000100" + "V"
                + "0000000000050" + "V" + "00000000004130" + "N" + Z(13) + "D" + P("MARIA", 40) + "00012345678909",
            "R04" + e1 + "000000003" + "000000004" + "20261212" + "00000000004000" + Z(13) + " " + Z(13) + " "
                + "00000000004000" + "S" + Z(13) + " " + B(40) + Z(14),
            "R04" + e2 + "000000001" + "000000002" + "20261212" + "00000000000399" + Z(13) + " " + Z(13) + " "
                + "00000000000399" + "N" + Z(13) + " " + B(40) + Z(14),
            "R04" + B(41) + "00" + "000000201" + Z(9) + "20261212" + "00000000002695" + Z(13) + " " + Z(13) + " "
                + "00000000002695" + "S" + Z(13) + " " + nota,
            "R04" + B(41) + "00" + "000000202" + Z(9) + "20261212" + "00000000000849" + Z(13) + " " + Z(13) + " "
                + "00000000000849" + "S" + Z(13) + " " + nota });

    // Items: one running counter over both terminals and the invoices; the coffee's rate is not in
    // the Menu Fiscal's table; the cancelled item keeps its indicator.
    const QByteArray fim = Z(7) + Z(13) + Z(13) + "TT32";
    auto item = [&](const QByteArray& inicio, const char* n, const char* ean, const char* descricao, const char* qtd,
                    const char* unid, const char* unitario, const char* total, const char* codigo, const char* canc) {
        return inicio + n + P(ean, 14) + P(descricao, 100) + qtd + P(unid, 3) + unitario + Z(8) + Z(8) + total + codigo
            + canc + fim;
    };
    const QByteArray c2 = "R05" + e1 + "000000002000000001", c3 = "R05" + e1 + "000000003000000002",
                     c4 = "R05" + e1 + "000000004000000003", c22 = "R05" + e2 + "000000002000000001";
    const QByteArray m1 = "R05" + B(41) + "00" + Z(9) + "000000201", m2 = "R05" + B(41) + "00" + Z(9) + "000000202";
    confere(doRegistro("R05"),
        { item(c2, "001", "7891234000088", "CERVEJA PILSEN LATA 350ML", "0001000", "UN", "00000399", "00000000000399",
              "F01    ", "N"),
            item(c3, "001", "7891234000019", "ARROZ TIPO 1 5KG", "0001000", "UN", "00002490", "00000000002490",
                "04T1800", "N"),
            item(c3, "002", "7891234000057", "CAFE TORRADO E MOIDO 500G", "0001000", "UN", "00001690", "00000000001690",
                "00T1250", "N"),
            item(c3, "003", "7891234000026", "FEIJAO CARIOCA 1KG", "0001000", "UN", "00000849", "00000000000849",
                "Can-T  ", "S"),
            item(c4, "001", "7891234000071", "AGUA MINERAL 500ML", "0020000", "UN", "00000200", "00000000004000",
                "F05    ", "N"),
            item(c22, "001", "7891234000088", "CERVEJA PILSEN LATA 350ML", "0001000", "UN", "00000399",
                "00000000000399", "F06    ", "N"),
            item(m1, "001", "1", "ARROZ TIPO 1 5KG", "0001000", "UN", "00001000", "00000000001000", "04T1800", "N"),
            item(m1, "002", "8", "CERVEJA PILSEN LATA 350ML", "0002000", "UN", "00000399", "00000000000798", "F08    ",
                "N"),
            item(m1, "003", "9", "BANANA PRATA", "0001500", "KG", "00000598", "00000000000897", "I09    ", "N"),
            item(
                m2, "001", "2", "FEIJAO CARIOCA 1KG", "0001000", "UN", "00000849", "00000000000849", "00T1250", "N") });

    // Documents: 001's cash-in without GRG; no "RV"; 002's report, COO 3 like 001's second coupon,
    // with 002's serial.
    const QList<QByteArray> r06 = doRegistro("R06");
    ASSERT_EQ(r06.size(), 2) << QByteArray(r06.join('\n')).toStdString();
    EXPECT_EQ(r06[0].left(55), "R06" + e1 + "000000006") << r06[0].toStdString();
    EXPECT_EQ(r06[0].mid(61, 6), "000000");
    EXPECT_EQ(r06[0].mid(71, 10), "CN20261212");
    EXPECT_EQ(r06[1].left(55), "R06" + e2 + "000000003") << r06[1].toStdString();
    EXPECT_EQ(r06[1].mid(61, 6), "000001");
    EXPECT_EQ(r06[1].mid(71, 10), "RG20261212");

    // Payments: what the customer paid; the cancelled coupon's 50.00 less 10.00 change, reversed.
    const QByteArray dinheiro = "000000" + P("Dinheiro", 15); // the closing's own name of cash
    confere(doRegistro("R07"),
        { "R07" + e1 + "000000002000000001" + dinheiro + "0000000000399" + "N" + Z(13),
            "R07" + e1 + "000000003000000002" + dinheiro + "0000000004130" + "N" + Z(13),
            "R07" + e1 + "000000004000000003" + dinheiro + "0000000004000" + "S" + "0000000004000",
            "R07" + e2 + "000000002000000001" + dinheiro + "0000000000399" + "N" + Z(13) });
}
