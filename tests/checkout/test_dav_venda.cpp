// Pre-sales at the counter on the demo database: the list window (F12), a file dropped into txt/
// while it is open, the pre-sale issued as a CF-e by the simulated SAT device, the window back by
// itself after the sale, and the window's refusals.
#include "checkout/uFrmCupomDAVPV.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/UiTesting.h"
#include "tests/checkout/MesasVendaSupport.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// One pre-sale for every terminal: two beers at 3.99.
const char* const kArquivoDAV
    = "|N|000|9001|12/12/2026|12/12/2026 09:15:00|7.98|0|0|0|7.98|RUA DAS FLORES|100||CENTRO|SAO PAULO|SP|01001000|"
      "JOSE DA SILVA|||VENDA DE MERCADORIAS|0|0|0|0|0|0|0|0|0|0|1|0|0|0|59|\r\n"
      "|I|8|CERVEJA PILSEN LATA 350ML|2|UN|3.99|0|0|7.98|7891234000088|00|5102|0|0|0|0|0|0|0|0|49|0|0|0|49|0|0|0|99|0|"
      "0|0|\r\n"
      "|P|7.98|0|0|Dinheiro|N|\r\n";

class DavVenda : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        IniciaModulos();
        AbreCaixa();
        TFuncoesPAF* paf = DmPelgrum->PAFECF;
        paf->gRestaurante = false;
        paf->gDAVPV = true;
        paf->gArqTXTDav = true;
        paf->gTXTAutomatico = true;
        Tela = mesasvenda::AbreTela();
    }

    void TearDown() override
    {
        Tela.reset();
        VendaDemoTeste::TearDown();
    }

    int Conta(const QString& sql) { return Valor(sql).toInt(); }

    std::unique_ptr<TFrmEmiCupom> Tela;
};

TEST_F(DavVenda, FileDroppedWhileTheListIsOpenIsIssuedAndTheListComesBack)
{
    // F8 reaches the pre-sale list where there are no tables.
    EXPECT_TRUE(Tela->ActImprimirDAV->isEnabled());
    EXPECT_EQ(Tela->ActImprimirDAV->shortcut(), QKeySequence(Qt::Key_F8));
    {
        // The list's own timer finds the file and closes the list; the driver's limit only stops a
        // list that never does.
        TModalDriver driver(90000);
        driver.OnNext<TFrmCupomDAVPV>([this](TFrmCupomDAVPV* f) {
            EXPECT_TRUE(f->Timer1->isActive());
            EXPECT_TRUE(f->BtnImportar->isVisible());
            QDir(FPasta).mkpath("txt");
            QFile arquivo(FPasta + "/txt/dav.txt");
            ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
            arquivo.write(kArquivoDAV);
            arquivo.close();
        });
        Tela->ActImprimirDAV->trigger();
        EXPECT_EQ(driver.Pending(), 0);
    }
    EXPECT_FALSE(QFile::exists(FPasta + "/txt/dav.txt"));
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    ASSERT_GT(pedido, 0);
    EXPECT_TRUE(Tela->sDAV);
    EXPECT_EQ(Tela->EdtTotalCupom->text(), "7,98");
    EXPECT_EQ(Valor(QStringLiteral("select CAIXA_RESERVA from PEDIDO where ID = %1").arg(pedido)).toString(), "001");

    {
        TModalDriver driver(20000);
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
        driver.OnNext<TFrmValorFormaPag>([](TFrmValorFormaPag* v) {
            v->EdtValor->setText("10,00");
            v->BtnConfirmar->click();
        });
        // The list again, by itself, waiting for the next file.
        bool voltou = false;
        driver.OnNext<TFrmCupomDAVPV>([&voltou](TFrmCupomDAVPV* f) {
            voltou = true;
            f->ActFechar->trigger();
        });
        Tela->ActFechamentoCupomExecute();
        EXPECT_TRUE(voltou);
        EXPECT_EQ(driver.Pending(), 0);
    }
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(pedido)).toString().size(), 44);
    // Claimed, sold and re-signed with its key: the row passes its check, and a claim written
    // again beside it changes nothing of that.
    EXPECT_TRUE(DmPelgrum->VerificaMD5Registro(0, pedido, 0));
    Executa(QStringLiteral("update PEDIDO set CAIXA_RESERVA = '002' where ID = %1").arg(pedido));
    EXPECT_TRUE(DmPelgrum->VerificaMD5Registro(0, pedido, 0));
    // Issued: no longer listed, and not to be issued again.
    DmPelgrum->Dados_DavPrevendaAbertos(0);
    EXPECT_FALSE(DmPelgrum->CdsDavPV->Locate("ID", pedido));
    EXPECT_FALSE(DmPelgrum->ReservaPedidoTerminal(pedido));
}

// The payment a pre-sale brings counts in the payments window: paid in full it closes with Enter,
// and cash handed over for it is that payment's money with its change; paid in part the window
// asks only the rest. The rows, the CF-e and the extract agree on the change.
TEST_F(DavVenda, ThePreSalesOwnPaymentCountsInThePaymentsWindow)
{
    const struct {
        const char* nome;
        const char* pagamento; // the pre-sale's cash, of 7.98
        const char* oferecido; // the cash window's first value; none: Enter on the payments window
        const char* entregue;
        double valor, troco; // the stored cash row
        const char* vMP;
        const char* vTroco;
    } casos[] = {
        { "paid in full, Enter", "7.98", nullptr, nullptr, 7.98, 0, "7.98", "0.00" },
        { "paid in full, 10,00 handed over", "7.98", "7,98", "10,00", 10, 2.02, "10.00", "2.02" },
        { "paid in part, the rest asked", "5.00", "2,98", "5,00", 10, 2.02, "10.00", "2.02" },
    };
    int dav = 9100;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const QByteArray arquivo = QByteArray(kArquivoDAV)
                                       .replace("|9001|", "|" + QByteArray::number(++dav) + "|")
                                       .replace("|P|7.98|", QByteArray("|P|") + c.pagamento + "|");
        {
            TModalDriver driver(20000);
            driver.OnNext<TFrmCupomDAVPV>([this, &arquivo](TFrmCupomDAVPV*) {
                QDir(FPasta).mkpath("txt");
                QFile f(FPasta + "/txt/dav.txt");
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(arquivo);
            });
            Tela->ActImprimirDAV->trigger();
            EXPECT_EQ(driver.Pending(), 0);
        }
        const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
        ASSERT_GT(pedido, 0);
        {
            TModalDriver driver(20000);
            driver.OnNext<TFrmFecharCupom>([&c](TFrmFecharCupom* f) {
                if (c.oferecido)
                    f->ActDinheiro->trigger();
                else {
                    ASSERT_EQ(f->focusWidget(), f->BtnConfirmar);
                    PressKey(f->BtnConfirmar, Qt::Key_Return);
                }
            });
            if (c.oferecido)
                driver.OnNext<TFrmValorFormaPag>([&c](TFrmValorFormaPag* v) {
                    EXPECT_EQ(v->EdtValor->text(), QString::fromLatin1(c.oferecido));
                    v->EdtValor->setText(QString::fromLatin1(c.entregue));
                    v->BtnConfirmar->click();
                });
            // The list comes back by itself after the sale.
            driver.OnNext<TFrmCupomDAVPV>([](TFrmCupomDAVPV* f) { f->ActFechar->trigger(); });
            Tela->ActFechamentoCupomExecute();
            EXPECT_EQ(driver.Pending(), 0);
        }
        const QString onde = QStringLiteral(" where IDPEDIDO = %1").arg(pedido);
        EXPECT_EQ(Valor("select count(*) from PEDIDO_FORMAPAG" + onde).toInt(), 1);
        EXPECT_DOUBLE_EQ(Valor("select VALOR from PEDIDO_FORMAPAG" + onde).toDouble(), c.valor);
        EXPECT_DOUBLE_EQ(Valor("select TROCO from PEDIDO_FORMAPAG" + onde).toDouble(), c.troco);
        EXPECT_DOUBLE_EQ(
            Valor(QStringLiteral("select VALOR_TROCO from PEDIDO where ID = %1").arg(pedido)).toDouble(), c.troco);
        const QString chave
            = Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(pedido)).toString();
        ASSERT_EQ(chave.size(), 44);
        const QStringList resposta
            = Valor(QStringLiteral("select ARQUIVO_XML from NFE_XML where CHAVE_NFE = '%1'").arg(chave))
                  .toString()
                  .split(QLatin1Char('|'));
        const QByteArray cfe = QByteArray::fromBase64(resposta.value(6).toLatin1());
        EXPECT_TRUE(cfe.contains(QByteArray("<vMP>") + c.vMP + "</vMP></MP><vTroco>" + c.vTroco + "</vTroco>"))
            << cfe.toStdString();
        const QByteArray extrato = Extrato();
        const QByteArray textoTroco = QByteArray("Valor do troco: R$") + QByteArray(c.vTroco).replace('.', ',');
        if (QByteArray(c.vTroco) == "0.00") {
            EXPECT_FALSE(cfe.contains("Valor do troco")) << cfe.toStdString();
            EXPECT_FALSE(extrato.contains("Troco R$")) << extrato.toStdString();
        } else {
            EXPECT_TRUE(cfe.contains(textoTroco)) << cfe.toStdString();
            EXPECT_TRUE(extrato.contains(textoTroco)) << extrato.toStdString();
            EXPECT_TRUE(extrato.contains("Troco R$")) << extrato.toStdString();
        }
    }
}

TEST_F(DavVenda, CancellingADavIsRefusedAndAPreSaleTakenElsewhereIsNotIssued)
{
    Executa("insert into PEDIDO (ID, IDEMPRESA, NUMDAV, NUMPV, ABASTECIMENTO, CONFIRMADA, CANCELADO, COO, VALOR_TOTAL, "
            "CAIXA_RESERVA) values (501, 1, '501', '', 'N', 'S', 'N', 0, 10, '002')");
    FDialogos.Expect(mtWarning, QString::fromUtf8("O registro selecionado não é uma Pré-venda!!!"))
        .Expect(mtConfirmation, QString::fromUtf8("Confirma a emissão do cupom deste registro?"), mbYes)
        .Expect(mtWarning, QString::fromUtf8("Este pedido não pode ser impresso!!!"));
    TModalDriver driver(20000);
    driver.OnNext<TFrmCupomDAVPV>([](TFrmCupomDAVPV* f) {
        ASSERT_TRUE(DmPelgrum->CdsDavPV->Locate("ID", 501));
        f->ActCancelar->trigger();
        EXPECT_TRUE(f->isVisible());
        f->ActImprimir->trigger();
    });
    Tela->ActImprimirDAV->trigger();
    EXPECT_EQ(driver.Pending(), 0);
    EXPECT_FALSE(Tela->sDAV);
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    EXPECT_EQ(Valor("select CAIXA_RESERVA from PEDIDO where ID = 501").toString(), "002");
    EXPECT_EQ(VendasNoDispositivo(), 0);
}

} // namespace
