// The program's main road as a cashier walks it, on a copy of the demo database: start-up and
// login, the register opened with a float, the sale screen, a sale of three scanned codes closed
// with cash, the CF-e issued by the simulated SAT device and its extract on the file port.
#include "app/uFrmLoginUsuario.h"
#include "app/uFrmPrincipalNFCe.h"
#include "catalog/uDMClientes.h"
#include "checkout/uFrmAbreCaixa.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "printing/FscPosPrinter.h"
#include "tests/checkout/MesasVendaSupport.h"
#include "tests/support/VendaDemoTeste.h"
#include "tests/support/VendaNaTelaTeste.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

class VendaCompleta : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        ASSERT_TRUE(QDir(FPasta).mkpath("tabela"));
        PreparaJanelas();
    }
    void TearDown() override
    {
        TFrmPrincipalNFCe::OnAbreTelaVenda = nullptr;
        FJanela.reset();
        VendaDemoTeste::TearDown();
    }
    // Every row of the query, its columns' text joined by '|'.
    static QStringList Linhas(const char* sql)
    {
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(QString::fromUtf8(sql));
        QStringList linhas;
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList campos;
            for (int i = 0; i < q.FieldCount(); ++i)
                campos << q.Fields(i)->AsString();
            linhas << campos.join(u'|');
        }
        return linhas;
    }

    std::unique_ptr<TFrmPrincipalNFCe> FJanela;
};

TEST_F(VendaCompleta, LoginRegisterSaleAndExtract)
{
    TModalDriver driver(15000);
    // Start-up and login; without an open register the sale command stops at its message.
    driver.OnNext<TFrmLoginUsuario>([](TFrmLoginUsuario* l) {
        l->EdtUsuario->setText("ADMIN");
        l->EdtSenha->setText("719");
        l->BtnConfirmar->click();
    });
    FDialogos.Expect(mtWarning, QString::fromUtf8("Não há caixa aberto para realização do procedimento!"));
    FModulos = std::make_unique<TModulosDados>();
    ASSERT_TRUE(FModulos->Conectado());
    FJanela = std::make_unique<TFrmPrincipalNFCe>();
    FJanela->show();
    FJanela->Timer1->stop();
    FJanela->Timer1Timer();
    ASSERT_EQ(DmPelgrum->PAFECF->gOperador, "ADMIN");

    // The register opened with a float of 100.00.
    driver.OnNext<TFrmAbreCaixa>(vendanatela::PreencheAberturaDemo);
    FDialogos.Expect(mtInformation, QStringLiteral("Caixa aberto com sucesso!"));
    FJanela->ActAbreCaixaExecute();
    const int caixa = Valor("select ID from CAIXA where CAIXA = '001' and FECHADO = 'N'").toInt();
    ASSERT_GT(caixa, 0);

    // The sale screen: F2, three codes, F4, cash 50.00, then F10 to leave it.
    TFrmPrincipalNFCe::OnAbreTelaVenda = [this] {
        TFrmEmiCupom tela(FJanela.get());
        tela.exec();
    };
    QString troco;
    driver.OnNext<TFrmEmiCupom>([&troco](TFrmEmiCupom* t) {
        t->TimerItens->stop();
        t->PausaFilaMs = 0;
        t->ActIncluirCupom->trigger();
        for (const char* codigo : { "7891234000019", "7891234000026", "7891234000033" }) {
            t->EdtProduto->setText(codigo);
            t->EdtProdutoExit();
            t->TimerItensTimer();
        }
        t->TimerItens->stop();
        DmFsc->FscSAT1->OnGravarLog = [&troco, t](const QString&, bool&) {
            if (troco.isEmpty())
                troco = t->LbTroco->text();
        };
        t->ActFechamentoCupom->trigger();
        DmFsc->FscSAT1->OnGravarLog = nullptr;
        t->ActEncerrar->trigger();
    });
    driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
    driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
    driver.OnNext<TFrmValorFormaPag>([](TFrmValorFormaPag* v) {
        v->EdtValor->setText("50,00");
        v->BtnConfirmar->click();
    });
    FJanela->btVendasClick();
    EXPECT_EQ(driver.Pending(), 0);
    EXPECT_EQ(troco, "Valor do troco: R$12,02");

    // The order: issued as a CF-e, confirmed, its payment and change.
    TSQLQuery q;
    q.SetSQLConnection(gConexao);
    q.SQL().SetText("select ID, CHAVE_NFE, NUMEROSESSAO, CONFIRMADA, MODELO, VALOR_TOTAL, VALOR_TROCO from PEDIDO");
    q.Open();
    ASSERT_FALSE(q.Eof());
    const int pedido = q.Fields(0)->AsInteger();
    const QString chave = q.Fields(1)->AsString();
    const int sessao = q.Fields(2)->AsInteger();
    EXPECT_EQ(chave.size(), 44);
    EXPECT_EQ(q.Fields(3)->AsString(), "S");
    EXPECT_EQ(q.Fields(4)->AsString().trimmed(), "59");
    EXPECT_DOUBLE_EQ(q.Fields(5)->AsFloat(), 37.98);
    EXPECT_DOUBLE_EQ(q.Fields(6)->AsFloat(), 12.02);
    q.Next();
    EXPECT_TRUE(q.Eof()) << "one order";
    EXPECT_EQ(Valor("select count(*) from PEDIDO_ITENS where IDPEDIDO = " + QString::number(pedido)).toInt(), 3);
    EXPECT_EQ(VendasNoDispositivo(), 1);

    // The extract on the file port names the key, the total and the change.
    const QByteArray extrato = Extrato();
    QByteArray grupos;
    for (int i = 0; i < 44; i += 4)
        grupos += chave.mid(i, 4).toLatin1() + (i < 40 ? " " : "");
    EXPECT_TRUE(extrato.contains(grupos)) << extrato.toStdString();
    EXPECT_TRUE(extrato.contains("37,98")) << extrato.toStdString();
    EXPECT_TRUE(extrato.contains("12,02")) << extrato.toStdString();
    // The device signs as the demo company, the shop the cashier works in.
    for (const char* texto : { "LOJA TIVENCO", "TIVENCO COMERCIO DEMONSTRACAO LTDA", "RUA DAS FLORES 100 LOJA 1" })
        EXPECT_TRUE(extrato.contains(texto)) << texto;
    EXPECT_FALSE(extrato.contains("SIMULADOR")) << extrato.toStdString();
    EXPECT_FALSE(extrato.contains("LOJA TESTE")) << extrato.toStdString();
    // The footer's last line, centred and condensed, then five blank lines that carry it past the
    // blade; the demo's printer cuts nothing. With its cutter on, the cut follows the feed.
    const QByteArray rodape = "\x1B\x61\x01\x1B\x4D\x01"
                              "Fone:1133334444 - \r\n \n \n \n \n \n";
    EXPECT_TRUE(extrato.endsWith(rodape + "\r\n")) << extrato.right(48).toHex(' ').toStdString();
    DmFsc->FscPosPrinter1->SetCortaPapel(true);
    DmFsc->FscSAT1->ImprimirExtrato();
    DmFsc->FscPosPrinter1->Desativar();
    EXPECT_TRUE(Extrato().endsWith(rodape + QByteArray("\x1D\x56\x00\r\n", 5)))
        << Extrato().right(48).toHex(' ').toStdString();

    // The register: the float and the sale's cash, nothing of the change.
    EXPECT_EQ(Valor(QStringLiteral("select HISTORICO from CAIXA_MOV where IDPEDIDO = %1").arg(pedido)).toString(),
        QString::fromUtf8("EMISSÃO CFe: Pedido %1 Nro. Sessao= %2").arg(pedido).arg(sessao));
    EXPECT_DOUBLE_EQ(DmPelgrum->PAFECF->RetornaSaldoCaixa("001", DataAtual()), 137.98);
    EXPECT_EQ(Valor("select count(*) from CAIXA_MOV where ID_CAIXA <> " + QString::number(caixa)).toInt(), 0);
    // And the stock of the three products went down by one.
    EXPECT_DOUBLE_EQ(Valor("select sum(ESTOQUE) from PRODUTOS where ID in (1, 2, 3)").toDouble(), 120 + 200 + 150 - 3);
}

// The demo's card methods credit the till as cash and cheques do: after a card sale and a cash sale,
// the closing that declares what each method took (the float and the cash in cash, the slip in
// card) ends at 0,00.
TEST_F(VendaCompleta, ClosingAfterACardSaleDeclaringWhatEachMethodTookEndsAtZero)
{
    IniciaModulos();
    DmPelgrum->PAFECF->gIDOperador = 1;
    FJanela = std::make_unique<TFrmPrincipalNFCe>();
    FJanela->Timer1->stop();
    {
        TModalDriver driver;
        driver.OnNext<TFrmAbreCaixa>(vendanatela::PreencheAberturaDemo);
        FDialogos.Expect(mtInformation, QStringLiteral("Caixa aberto com sucesso!"));
        FJanela->ActAbreCaixaExecute();
    }
    auto tela = mesasvenda::AbreTela();
    const int cartao = vendanatela::Vende(*tela, { "7891234000026" });
    {
        FDialogos.Expect(
            mtConfirmation, QString::fromUtf8("Deseja emitir documento vinculado para o pagamento?"), mbNo);
        TModalDriver driver(20000);
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) {
            f->CbxPrazo->setCurrentIndex(f->CbxPrazo->findText("CARTAO DE DEBITO"));
            f->ActCartao->trigger();
        });
        driver.OnNext<TFrmValorFormaPag>([](TFrmValorFormaPag* v) {
            v->EdtValor->setText("8,49");
            v->BtnConfirmar->click();
        });
        // A card on the shop's stand-alone terminal.
        driver.OnNext<TFrmDadosPOS>([](TFrmDadosPOS* p) {
            p->CbxTipoOperacao->setCurrentIndex(1);
            p->CbxBandeiras->setCurrentIndex(p->CbxBandeiras->findText("ELO"));
            p->EdtNSU->setText("000123");
            p->BtnOK->click();
        });
        tela->ActFechamentoCupomExecute();
        EXPECT_EQ(driver.Pending(), 0);
    }
    const int dinheiro = vendanatela::Vende(*tela, { "7891234000033" });
    vendanatela::FechaEmDinheiro(*tela, "10,00");
    tela.reset();
    EXPECT_EQ(FDialogos.Pending(), 0);
    for (int pedido : { cartao, dinheiro })
        EXPECT_EQ(
            Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(pedido)).toString().size(), 44);
    // Each sale credits the till with what stayed in it.
    EXPECT_EQ(Linhas("select IDPEDIDO, DC, VALOR from CAIXA_MOV where IDPEDIDO > 0 order by ID"),
        QStringList({ QStringLiteral("%1|C|8,49").arg(cartao), QStringLiteral("%1|C|4,59").arg(dinheiro) }));

    {
        TModalDriver driver;
        vendanatela::LiberaDemo(driver);
        driver.OnNext<TFrmFechaCaixa>([](TFrmFechaCaixa* f) { vendanatela::ContaFechamento(f, "104,59", "8,49"); });
        FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma o fechamento do caixa aberto para ADMIN"), mbYes);
        FDialogos.Expect(mtInformation, QStringLiteral("Caixa fechado com sucesso!"));
        FJanela->ActFechaCaixaExecute();
        EXPECT_EQ(driver.Pending(), 0);
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Linhas("select FECHADO, VALOR_DINHEIRO, VALOR_CARTAO, VALOR_FECHAMENTO from CAIXA "
                     "where CAIXA = '001'"),
        QStringList { "S|104,59|8,49|0" });
}

} // namespace
