// A database that cannot write: with its data folder's disk full no sale starts, the operator
// told in Portuguese which folder and what to do, and once there is room again the sale goes on;
// an opening the database refused leaves no order behind for the next code to sell on.
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/DiscoPequenoTeste.h"
#include "tests/support/VendaDemoTeste.h"
#include "tests/support/VendaNaTelaTeste.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <optional>

namespace {

const char* const kFeijao = "7891234000026"; // 8.49

class VendaSemGravar : public VendaDemoTeste {
protected:
    void TearDown() override
    {
        Tela.reset();
        VendaDemoTeste::TearDown();
    }
    void AbreTela()
    {
        IniciaModulos();
        AbreCaixa();
        Tela = std::make_unique<TFrmEmiCupom>();
        Tela->TimerItens->stop();
        Tela->PausaFilaMs = 0;
        Tela->FormShow();
        Tela->TimerItens->stop();
    }
    // A code typed on the free screen: the queue's first tick opens the sale before the item.
    void Digita(const char* codigo)
    {
        Tela->EdtProduto->setText(QString::fromLatin1(codigo));
        Tela->EdtProdutoExit();
        Tela->TimerItensTimer();
        Tela->TimerItens->stop();
    }
    int Conta(const char* sql) { return Valor(QString::fromLatin1(sql)).toInt(); }

    std::unique_ptr<TFrmEmiCupom> Tela;
};

// The demo database on a disk of its own, little larger than it.
class PastaDadosCheia : public VendaSemGravar {
protected:
    void SetUp() override
    {
        VendaSemGravar::SetUp();
        FDisco.emplace(QFileInfo(FBanco).size() + 48 * 1024 * 1024);
        if (!FDisco->Montado())
            GTEST_SKIP() << FDisco->Motivo().toStdString();
        const QString banco = FDisco->Pasta() + QStringLiteral("/DADOS.FDB");
        ASSERT_TRUE(QFile::copy(FBanco, banco));
        QFile::remove(FBanco);
        FBanco = banco;
        Escreve("config.ini", "[DADOS]\r\nPATH=" + FBanco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n");
        AbreTela();
    }
    void TearDown() override
    {
        VendaSemGravar::TearDown();
        FDisco.reset();
    }

    std::optional<TDiscoPequeno> FDisco;
};

TEST_F(PastaDadosCheia, NenhumaVendaComecaAteHaverEspacoENaVoltaAVendaSegue)
{
    const int pedidos = Conta("select count(*) from PEDIDO");
    FDisco->Enche(1024 * 1024);
    // F2 and the first code alike: the operator told why, nothing opened, the screen not locked.
    const QRegularExpression aviso(
        QStringLiteral("^Nenhuma venda pode ser iniciada: a pasta de dados \"%1\" tem apenas [01],\\d MB livres, e "
                       "uma venda precisa de pelo menos 16,0 MB livres nela para ser gravada\\.\r\nLibere espaço nesse "
                       "disco \\(apague "
                       "arquivos que não sejam do sistema ou amplie o disco\\) e tente de novo\\.$")
            .arg(QRegularExpression::escape(FDisco->Pasta())));
    FDialogos.ExpectKind(mtError).ExpectKind(mtError);
    {
        // No window of the sale either (the customer's identification).
        TModalDriver nenhuma;
        Tela->ActIncluirCupomExecute();
        Digita(kFeijao);
    }
    ASSERT_EQ(FDialogos.Pending(), 0);
    ASSERT_EQ(FDialogos.Records().size(), 2);
    for (const TDialogRecord& r : FDialogos.Records())
        EXPECT_TRUE(aviso.match(r.Text).hasMatch()) << r.Text.toStdString();
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    EXPECT_TRUE(Tela->CdsListaProd->IsEmpty());
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), pedidos);
    EXPECT_EQ(VendasNoDispositivo(), 0);
    EXPECT_EQ(DmPelgrum->PAFECF->sControleECFAtivo, 0);

    // Room again: the same code sells and the sale closes with its CF-e.
    FDisco->Libera();
    FDialogos.Clear();
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        Digita(kFeijao);
    }
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    ASSERT_GT(pedido, 0);
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
        driver.OnNext<TFrmValorFormaPag>([](TFrmValorFormaPag* v) {
            v->EdtValor->setText(QStringLiteral("8,49"));
            v->BtnConfirmar->click();
        });
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Valor(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido)).toString(), "S");
    EXPECT_EQ(VendasNoDispositivo(), 1);
}

// The database refuses the opening's order (here a rule of the test's own; a server's full disk
// looks the same from here): the order is not kept in memory, so the next code sells nothing.
TEST_F(VendaSemGravar, AberturaRecusadaPeloBancoNaoDeixaPedidoParaVender)
{
    {
        TSQLConnection c;
        c.Params.Database = FBanco;
        c.Open();
        c.ExecuteDirect(QStringLiteral("create exception TESTE_SEM_GRAVAR 'banco sem gravar'"));
        c.ExecuteDirect(QStringLiteral("create trigger TESTE_SEM_GRAVAR_PEDIDO for PEDIDO before insert as begin "
                                       "exception TESTE_SEM_GRAVAR; end"));
    }
    AbreTela();
    const int pedidos = Conta("select count(*) from PEDIDO");
    const int itens = Conta("select count(*) from PEDIDO_ITENS");
    FDialogos.ExpectContaining(mtCustom, QStringLiteral("banco sem gravar"));
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        Tela->ActIncluirCupomExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    // The failed opening locks the screen as before; the next code meets the lock, not a sale.
    FDialogos.Expect(mtWarning, QStringLiteral("Sistema bloqueado. Tenter entrar novamente!"));
    Digita(kFeijao);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), pedidos);
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), itens);
    EXPECT_TRUE(Tela->Memo->toPlainText().isEmpty());
}

} // namespace
