// The sale's closing (F4) on the demo database: the CF-e issued by the simulated SAT device with
// its extract on a file port, the order confirmed, the stock, receivables and this terminal's
// register credited; the device refusing; the device issuing while its answer cannot be saved; the
// order list (F1) on a slip printer; the refusals; the steps after the emission of every kind.
#include "catalog/uDmProdutos.h"
#include "checkout/uFechamentoVenda.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmLiberacao.h"
#include "checkout/uFrmNFCePendente.h"
#include "checkout/uTEFVenda.h"
#include "core/uFrmMensageemProd.h"
#include "core/uLibrary.h"
#include "platform/comp/FscECF.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLConnection.h"
#include "platform/print/RawPrint.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"
#include "platform/ui/ScriptedDialogs.h"
#include "printing/FscPosPrinter.h"
#include "tests/checkout/FechamentoECFSupport.h"
#include "tests/support/AoDialogoTeste.h"
#include "tests/support/CheckoutTeste.h"
#include "tests/support/CupsTeste.h"
#include "tests/support/TefSimTeste.h"
#include "tests/support/VendaDemoTeste.h"
#include "tests/support/VendaNaTelaTeste.h"
#include "tests/support/VigiaTelaTeste.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <functional>
#include <utility>

namespace {

const char* const kArroz = "7891234000019"; // 24.90, stock 120
const char* const kFeijao = "7891234000026"; // 8.49, stock 200
const char* const kAcucar = "7891234000033"; // 4.59, stock 150

class Fechamento : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        AntesDosModulos();
        IniciaModulos();
        FCaixa = AbreCaixa();
        AbreTela();
    }

    void TearDown() override
    {
        Tela.reset();
        VendaDemoTeste::TearDown();
    }

    // What the program's folder holds before the modules read it.
    virtual void AntesDosModulos() { }

    // The sale screen as a new shift opens it, its item queue driven by hand.
    void AbreTela()
    {
        Tela = std::make_unique<TFrmEmiCupom>();
        Tela->TimerItens->stop();
        Tela->PausaFilaMs = 0;
        Tela->FormShow();
        Tela->TimerItens->stop();
    }

    // F2 with the identification confirmed, then the codes registered one per tick.
    void Vende(const QStringList& codigos) { Pedido = vendanatela::Vende(*Tela, codigos); }

    // F4 and the payments window: the keys with their amounts (cash by default), then whatever
    // the closing opens after it, in order.
    void Fecha(const QList<std::pair<int, QString>>& pagamentos, TModalDriver& driver)
    {
        driver.OnNext<TFrmFecharCupom>([pagamentos](TFrmFecharCupom* f) {
            for (auto [tecla, valor] : pagamentos) {
                QAction* a = tecla == 3 ? f->ActCartao
                    : tecla == 4        ? f->ActPromissoria
                    : tecla == 2        ? f->ActCheque
                                        : f->ActDinheiro;
                if (tecla == 3)
                    f->CbxPrazo->setCurrentIndex(f->CbxPrazo->findData(4)); // debit card means
                if (tecla == 4)
                    f->CbxPrazo->setCurrentIndex(f->CbxPrazo->findData(6));
                a->trigger();
            }
        });
        for (auto [tecla, valor] : pagamentos)
            driver.OnNext<TFrmValorFormaPag>([valor = valor](TFrmValorFormaPag* v) {
                v->EdtValor->setText(valor);
                v->BtnConfirmar->click();
            });
    }

    static TModalDriver::TAction Barra(QString& texto)
    {
        return [&texto](QWidget* w) {
            auto* m = qobject_cast<TFrmMensageemProd*>(w);
            ASSERT_NE(m, nullptr) << TModalDriver::Describe(w).toStdString();
            texto = m->PnMensagem->text();
            m->reject();
        };
    }

    // F4 in cash (4.59) with the device's answer to the sale made by resposta, expecting the
    // message that starts with mensagem and then the message bar; the bar's text.
    QString FechaComRespostaFeita(const std::function<void(QString&)>& resposta, const QString& mensagem)
    {
        TFscSAT* sat = DmFsc->FscSAT1;
        sat->OnEnviarDadosVenda = [&resposta](const QString&, QString& r) { resposta(r); };
        QString barra;
        {
            TModalDriver driver;
            Fecha({ { 1, "4,59" } }, driver);
            driver.OnNextModal(Barra(barra));
            FDialogos.ExpectContaining(mtCustom, mensagem);
            Tela->ActFechamentoCupomExecute();
        }
        sat->OnEnviarDadosVenda = nullptr;
        return barra;
    }

    // A sale of that product closed in cash.
    void VendeEmDinheiro(const char* codigo, const char* valor)
    {
        Vende({ codigo });
        TModalDriver driver;
        Fecha({ { 1, valor } }, driver);
        Tela->ActFechamentoCupomExecute();
    }

    // A sale of that product closed in cash; the device's answer to it, in its fields.
    QStringList VendaRespondida(const char* codigo, const char* valor)
    {
        VendeEmDinheiro(codigo, valor);
        const QByteArray sessao = Coluna("NUMEROSESSAO").toUtf8();
        for (const QByteArray& linha : FDispositivo.Ler("sessoes").split('\n'))
            if (linha.startsWith(sessao + "\t"))
                return QString::fromUtf8(linha.mid(sessao.size() + 1)).split(QLatin1Char('|'));
        return {};
    }

    QString Coluna(const char* coluna)
    {
        return Valor(QStringLiteral("select %1 from PEDIDO where ID = %2").arg(QLatin1String(coluna)).arg(Pedido))
            .toString();
    }

    // F5 with the demo's supervisor releasing it.
    void F5()
    {
        TModalDriver driver;
        driver.OnNext<TFrmLiberacao>([](TFrmLiberacao* f) {
            f->EdtUsuario->setText(QStringLiteral("ADMIN"));
            f->EdtSenha->setText(QStringLiteral("719"));
            f->EdtSenhaEnter();
        });
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
    }

    int Conta(const QString& sql) { return Valor(sql).toInt(); }

    // The sale's movements outside the order.
    int Rastros()
    {
        return Conta(QStringLiteral("select count(*) from MOVIMENTO_EST")) + Conta("select count(*) from CONTAS")
            + Conta("select count(*) from CAIXA_MOV");
    }

    std::unique_ptr<TFrmEmiCupom> Tela;
    int FCaixa = 0;
    int Pedido = 0;
};

TEST_F(Fechamento, CFeIssuedPrintedAndTheSaleFinished)
{
    Vende({ kArroz, kFeijao, kAcucar });
    ASSERT_GT(Pedido, 0);
    // What the order holds when the device is called.
    int sessaoGravada = -1;
    DmFsc->FscSAT1->OnEnviarDadosVenda = [this, &sessaoGravada](const QString&, QString&) {
        TSQLConnection outra;
        outra.Params.Database = FBanco;
        outra.Params.User_Name = QStringLiteral("SYSDBA");
        outra.Open();
        TSQLQuery q;
        q.SetSQLConnection(&outra);
        q.SQL().SetText(QStringLiteral("select NUMEROSESSAO from PEDIDO where ID = %1").arg(Pedido));
        q.Open();
        sessaoGravada = q.Fields(0)->AsInteger();
    };
    QString troco;
    {
        TModalDriver driver;
        Fecha({ { 1, "50,00" } }, driver);
        DmFsc->FscSAT1->OnGravarLog = [&troco, this](const QString&, bool&) {
            if (troco.isEmpty())
                troco = Tela->LbTroco->text();
        };
        Tela->ActFechamentoCupomExecute();
    }
    DmFsc->FscSAT1->OnEnviarDadosVenda = nullptr;
    DmFsc->FscSAT1->OnGravarLog = nullptr;
    EXPECT_EQ(troco, "Valor do troco: R$12,02");

    // The order: key, code, session and the document's model.
    const QString chave = Coluna("CHAVE_NFE");
    ASSERT_EQ(chave.size(), 44) << chave.toStdString();
    EXPECT_TRUE(chave.startsWith("3526121122233300018159"));
    const int sessao = Coluna("NUMEROSESSAO").toInt();
    EXPECT_EQ(sessaoGravada, sessao);
    EXPECT_GT(sessao, 0);
    EXPECT_EQ(Coluna("CODIGOSEFAZ").toInt(), 0);
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Coluna("MODELO").trimmed(), "59");
    EXPECT_DOUBLE_EQ(Coluna("VALOR_TOTAL").toDouble(), 37.98);
    EXPECT_DOUBLE_EQ(Coluna("VALOR_TROCO").toDouble(), 12.02);

    // The device's answer under the key, the same line the device logged for the session.
    const QString resposta
        = Valor(QStringLiteral("select ARQUIVO_XML from NFE_XML where CHAVE_NFE = '%1'").arg(chave)).toString();
    const QStringList campos = resposta.split('|');
    ASSERT_EQ(campos.size(), 12) << resposta.toStdString();
    EXPECT_EQ(campos[0].toInt(), sessao);
    EXPECT_EQ(campos[1], "06000");
    EXPECT_EQ(campos[8], "CFe" + chave);
    EXPECT_TRUE(FDispositivo.Ler("sessoes").contains(resposta.toUtf8()));
    EXPECT_EQ(VendasNoDispositivo(), 1);

    // The extract on the file port: printer reset, the software house's line, the key in groups
    // of four.
    const QByteArray extrato = Extrato();
    EXPECT_TRUE(extrato.startsWith("\x1B\x40")) << extrato.left(20).toHex().toStdString();
    // The program's own name, as this platform knows it: no ".exe".
    EXPECT_TRUE(extrato.contains("CFe-SAT gerado por Tivenco")) << extrato.toStdString();
    EXPECT_FALSE(extrato.contains(".exe")) << extrato.toStdString();
    QByteArray grupos;
    for (int i = 0; i < 44; i += 4)
        grupos += chave.mid(i, 4).toLatin1() + (i < 40 ? " " : "");
    EXPECT_TRUE(extrato.contains(grupos)) << extrato.toStdString();

    // Stock out, one movement per item.
    for (auto [produto, estoque] : { std::pair { 1, 119 }, std::pair { 2, 199 }, std::pair { 3, 149 } }) {
        EXPECT_DOUBLE_EQ(
            Valor(QStringLiteral("select ESTOQUE from PRODUTOS where ID = %1").arg(produto)).toDouble(), estoque);
        EXPECT_DOUBLE_EQ(
            Valor(QStringLiteral("select QUANTIDADE from ESTOQUE where IDPRODUTO = %1").arg(produto)).toDouble(),
            estoque);
    }
    EXPECT_EQ(Conta("select count(*) from MOVIMENTO_EST"), 3);

    // This terminal's register gets what stays in the drawer.
    ASSERT_EQ(Conta("select count(*) from CAIXA_MOV"), 1);
    EXPECT_EQ(Valor("select ID_CAIXA from CAIXA_MOV").toInt(), FCaixa);
    EXPECT_DOUBLE_EQ(Valor("select VALOR from CAIXA_MOV").toDouble(), 37.98);
    EXPECT_EQ(Valor("select DC from CAIXA_MOV").toString(), "C");
    EXPECT_EQ(Valor("select ORIGEM from CAIXA_MOV").toString(), "MOVIMENTO");
    EXPECT_EQ(Valor("select IDPEDIDO from CAIXA_MOV").toInt(), Pedido);
    EXPECT_EQ(Valor("select HISTORICO from CAIXA_MOV").toString(),
        QString::fromUtf8("EMISSÃO CFe: Pedido %1 Nro. Sessao= %2").arg(Pedido).arg(sessao));
    EXPECT_EQ(Conta("select count(*) from CONTAS"), 0);

    // The rows pass their signature check.
    TDmPelgrum* dm = DmPelgrum;
    EXPECT_TRUE(dm->VerificaMD5Registro(0, Pedido, 0));
    dm->Dados_PedidoItens(Pedido);
    for (dm->CdsPedidoItens->First(); !dm->CdsPedidoItens->Eof(); dm->CdsPedidoItens->Next())
        EXPECT_TRUE(dm->VerificaMD5Registro(1, Pedido, dm->CdsPedidoItensID->AsInteger()));
    const int pagamento
        = Valor(QStringLiteral("select ID from PEDIDO_FORMAPAG where IDPEDIDO = %1").arg(Pedido)).toInt();
    EXPECT_TRUE(dm->VerificaMD5Registro(8, Pedido, pagamento));

    // A free register, ready for the next sale.
    EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
    EXPECT_TRUE(Tela->LbTroco->text().isEmpty());
    EXPECT_TRUE(Tela->TimerItens->isActive());
    EXPECT_FALSE(Tela->xFechamento);
    EXPECT_TRUE(dm->CdsPedidos->IsEmpty());
    EXPECT_TRUE(Tela->ActFechamentoCupom->isEnabled());
    EXPECT_EQ(gTipoDocFiscal, 2);
}

// What each user action costs the database, on a warm connection (its read-only transaction open,
// its statements prepared by a first sale): a slower and less safe sale shows here first.
TEST_F(Fechamento, TransactionsAndPreparesPerUserAction)
{
    struct Gasto {
        qint64 Iniciadas, Confirmadas, Preparadas;
    };
    auto mede = [](const std::function<void()>& acao) {
        const TConnectionCounters a = gConexao->Counters();
        acao();
        const TConnectionCounters& d = gConexao->Counters();
        return Gasto { d.TransactionsStarted - a.TransactionsStarted, d.TransactionsCommitted - a.TransactionsCommitted,
            d.Prepares - a.Prepares };
    };
    auto fecha = [this] {
        TModalDriver driver;
        Fecha({ { 1, "100,00" } }, driver);
        Tela->ActFechamentoCupomExecute();
    };
    auto abre = [this] {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        Tela->ActIncluirCupomExecute();
    };
    auto registra = [this](const char* codigo) {
        TModalDriver driver;
        Tela->EdtProduto->setText(QString::fromLatin1(codigo));
        Tela->EdtProdutoExit();
        Tela->TimerItensTimer();
    };
    // Two sales warm it: the terminal's first session is committed before it stored any CF-e
    // number, and the next ones with the numbers.
    Vende({ kArroz, kFeijao });
    fecha();
    Vende({ kFeijao });
    fecha();
    ASSERT_EQ(VendasNoDispositivo(), 2);

    // A product looked up by its EAN starts no transaction.
    Gasto g = mede([] { ASSERT_TRUE(DmProdutos->Dados_Produto3(QString::fromLatin1(kAcucar), QString())); });
    EXPECT_EQ(g.Iniciadas, 0);

    // Each item registered: one transaction, one commit, nothing prepared again.
    abre();
    Pedido = DmPelgrum->CdsPedidosID->AsInteger();
    for (const char* codigo : { kArroz, kFeijao, kAcucar, kAcucar }) {
        SCOPED_TRACE(codigo);
        g = mede([&] { registra(codigo); });
        EXPECT_EQ(g.Iniciadas, 1);
        EXPECT_EQ(g.Confirmadas, 1);
        EXPECT_EQ(g.Preparadas, 0);
    }
    Tela->TimerItens->stop();
    ASSERT_EQ(Conta(QStringLiteral("select count(*) from PEDIDO_ITENS where IDPEDIDO = %1").arg(Pedido)), 4);

    // The closing: the payments (entered and confirmed together), the sale's session before the
    // device, the one transaction after its answer; the device's status asked first (so that the
    // sale's session names the device that receives it) takes a session kept ahead, committing
    // nothing of its own; nothing per item, nothing prepared the second time.
    g = mede(fecha);
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(VendasNoDispositivo(), 3);
    EXPECT_LE(g.Iniciadas, 3);
    EXPECT_EQ(g.Confirmadas, 3);
    EXPECT_EQ(g.Preparadas, 0);

    // Confirming payments entered before: one transaction.
    abre();
    Pedido = DmPelgrum->CdsPedidosID->AsInteger();
    registra(kAcucar);
    Tela->TimerItens->stop();
    Executa(QStringLiteral("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, TIPO_DOCUMENTO, VALOR, "
                           "TROCO, CONFIRMADO, VINCULAR, DESCRICAO) values (gen_id(PEDIDO_FORMAPAG_ID, 1), %1, 1, 0, "
                           "4.59, 0, 'N', 'N', 'Dinheiro')")
                .arg(Pedido));
    TFrmFecharCupom janela(Tela.get());
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([&](TFrmFecharCupom* f) { g = mede([f] { f->ActConfirmar->trigger(); }); });
        janela.exec();
    }
    EXPECT_TRUE(janela.sOK);
    EXPECT_EQ(g.Iniciadas, 1);
    EXPECT_EQ(g.Confirmadas, 1);
}

TEST_F(Fechamento, InstalmentsOfACreditSale)
{
    Executa("insert into FORMA_PAGTO (ID, DESCRICAO, TIPO_PAGTO, TIPO_DOCUMENTO, GERAR_CONTA, MOVIMENO_CAIXA, ATIVO, "
            "FORMA_PAGTO, QUANT_PAGTOS) values (6, 'A PRAZO 30/60/90', 1, 3, 'S', 'N', 'T', '30/60/90', 3)");
    Executa("update PRODUTOS set PRECO_VENDA = 100 where ID = 1");
    Vende({ QStringLiteral("3X") + kArroz });
    gClienteCupom.ID = 5; // identified: not the default customer
    FDialogos.Expect(mtConfirmation, QString::fromUtf8("Deseja emitir documento vinculado para o documento?"), mbNo);
    {
        TModalDriver driver;
        Fecha({ { 4, "300,00" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    TSQLQuery q;
    q.SetSQLConnection(gConexao);
    q.SQL().SetText(
        QStringLiteral("select SERIE, VALOR_CONTA, DATA_VENC, NUMCONTA from CONTAS where IDPEDIDO = %1 order by SERIE")
            .arg(Pedido));
    q.Open();
    QStringList parcelas;
    for (; !q.Eof(); q.Next())
        parcelas << QStringLiteral("%1 %2 %3 %4")
                        .arg(q.Fields(0)->AsInteger())
                        .arg(q.Fields(1)->AsFloat())
                        .arg(q.Fields(2)->AsDateTime().ToQDateTime().date().toString(Qt::ISODate),
                            q.Fields(3)->AsString());
    const QString num = QString::number(Pedido).rightJustified(10, '0');
    EXPECT_EQ(
        parcelas, (QStringList { "1 100 2027-01-11 " + num, "2 100 2027-02-10 " + num, "3 100 2027-03-12 " + num }));
    // The credit means moves no cash.
    EXPECT_EQ(Conta("select count(*) from CAIXA_MOV"), 0);
}

TEST_F(Fechamento, CardFromAStandAloneTerminal)
{
    Vende({ kFeijao });
    FDialogos.Expect(mtConfirmation, QString::fromUtf8("Deseja emitir documento vinculado para o pagamento?"), mbNo);
    {
        TModalDriver driver;
        Fecha({ { 3, "8,49" } }, driver);
        driver.OnNext<TFrmDadosPOS>([](TFrmDadosPOS* p) {
            p->CbxTipoOperacao->setCurrentIndex(1);
            p->CbxBandeiras->setCurrentIndex(p->CbxBandeiras->findText("ELO"));
            p->EdtNSU->setText("000123");
            p->BtnOK->click();
        });
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    TSQLQuery q;
    q.SetSQLConnection(gConexao);
    q.SQL().SetText(QStringLiteral("select TIPO_TEF, NOME_REDE, NSU_DOC, CONFIRMADO, TROCO, DESCONTO from "
                                   "PEDIDO_FORMAPAG where IDPEDIDO = %1")
                        .arg(Pedido));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0)->AsString(), "DEBITO");
    EXPECT_EQ(q.Fields(1)->AsString(), "ELO");
    EXPECT_EQ(q.Fields(2)->AsString(), "000123");
    EXPECT_EQ(q.Fields(3)->AsString(), "S");
    // The debit card went to the device as such.
    EXPECT_TRUE(DmFsc->FscSAT1->XMLRecebido().contains("<cMP>04</cMP>")) << DmFsc->FscSAT1->XMLRecebido().toStdString();
    // No exchange with a TEF client.
    QDirIterator it(FPasta, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        EXPECT_FALSE(f.contains("intpos", Qt::CaseInsensitive)) << f.toStdString();
    }
    // The demo's card means credits the till with the slip, as its closing counts it.
    EXPECT_EQ(Conta("select count(*) from CAIXA_MOV"), 1);
    EXPECT_DOUBLE_EQ(Valor("select VALOR from CAIXA_MOV where DC = 'C'").toDouble(), 8.49);
}

TEST_F(Fechamento, POSWindowGivenUpAbandonsTheClosing)
{
    Vende({ kFeijao });
    FDialogos.Expect(mtConfirmation, QString::fromUtf8("Deseja emitir documento vinculado para o pagamento?"), mbNo)
        .Expect(mtWarning, QString::fromUtf8("Abortado pelo usuário. Tente novamente!"));
    {
        TModalDriver driver;
        Fecha({ { 3, "8,49" } }, driver);
        driver.OnNext<TFrmDadosPOS>([](TFrmDadosPOS* p) { p->reject(); });
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_TRUE(Coluna("CHAVE_NFE").isEmpty());
    EXPECT_EQ(VendasNoDispositivo(), 0);
    EXPECT_TRUE(Tela->TimerItens->isActive());
    EXPECT_TRUE(Tela->ActFechamentoCupom->isEnabled());
    EXPECT_FALSE(DmPelgrum->CdsPedidos->IsEmpty()); // the order stays on the screen
}

TEST_F(Fechamento, RefusedAnswerLeavesTheOrderOpen)
{
    Vende({ kArroz });
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\nforcar.EnviarDadosVenda=06098\n");
    FDialogos.ExpectContaining(mtCustom, "Messagem do retorno: ");
    QString barra;
    {
        TModalDriver driver;
        Fecha({ { 1, "24,90" } }, driver);
        driver.OnNextModal(Barra(barra));
        Tela->ActFechamentoCupomExecute();
    }
    ASSERT_FALSE(FDialogos.Records().isEmpty());
    const QString mensagem = FDialogos.Records().last().Text;
    EXPECT_TRUE(mensagem.startsWith("Messagem do retorno: ")) << mensagem.toStdString();
    EXPECT_TRUE(mensagem.contains("\r\nMensagem da seFaz: ")) << mensagem.toStdString();
    EXPECT_EQ(barra, "Erro ao emitir o SAT. Use a opção de pendentes!");
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_TRUE(Coluna("CHAVE_NFE").isEmpty());
    EXPECT_EQ(Rastros(), 0);
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 1").toDouble(), 120);
    EXPECT_TRUE(Extrato().isEmpty());
    EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");

    // Its session holds no document: the next F4 asks the device and then sends.
    EXPECT_GT(Coluna("NUMEROSESSAO").toInt(), 0);
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\n");
    Tela->CarregaPedidoTela(Pedido);
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Coluna("CHAVE_NFE").size(), 44);
    EXPECT_EQ(VendasNoDispositivo(), 1);
}

// The device does not answer its status at F4: refused with nothing sent; no word of a pending
// list, and the next F4 sends the sale.
TEST_F(Fechamento, StatusNotAnsweredAtF4SendsNothingAndSpeaksOfNoPendingList)
{
    Vende({ kArroz });
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\nforcar.ConsultarStatusOperacional=10099\n");
    FDialogos.ExpectContaining(mtCustom, QString::fromUtf8("Não foi possível consultar o SAT antes do envio: "));
    {
        TModalDriver driver;
        Fecha({ { 1, "24,90" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(VendasNoDispositivo(), 0);
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");

    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\n");
    Tela->CarregaPedidoTela(Pedido);
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(VendasNoDispositivo(), 1);
}

TEST_F(Fechamento, IssuedDocumentWhoseAnswerCannotBeSavedIsNeverSentAgain)
{
    Vende({ kArroz, kAcucar });
    // The sale folder cannot be made: the device issues, the component cannot save the CF-e.
    QFile::remove(FPasta + "/SAT/CFeVenda");
    QDir(FPasta + "/SAT/CFeVenda").removeRecursively();
    Escreve("SAT/CFeVenda", "not a folder");
    // And the order's confirmation fails once.
    TDmPelgrum* dm = DmPelgrum;
    const auto regra = dm->CdsPedidos->BeforePost;
    bool falhar = true;
    dm->CdsPedidos->BeforePost = [&](TDataSet* d) {
        if (falhar && dm->CdsPedidosCONFIRMADA->AsString() == "S")
            throw Exception("falha ao confirmar");
        regra(d);
    };
    // The cashier reads that the CF-e stands and where the sale is finished, not that the
    // emission failed.
    FDialogos.ExpectContaining(mtCustom, "CF-e emitido; falha ao processar: ")
        .ExpectContaining(mtCustom, "falha ao confirmar")
        .ExpectContaining(mtWarning,
            QStringLiteral("mas a venda do pedido %1 não foi gravada.\r\nO CF-e é válido: não registre a venda de "
                           "novo. Finalize-a pela opção de pendentes")
                .arg(Pedido));
    {
        TModalDriver driver;
        Fecha({ { 1, "29,49" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    bool avisouFalha = false;
    for (const TDialogRecord& r : FDialogos.Records())
        avisouFalha = avisouFalha || r.Text.startsWith("CF-e emitido; falha ao processar: ");
    EXPECT_TRUE(avisouFalha);
    // Everything after the answer was one transaction, undone whole: only the session committed
    // before the device was called stays.
    EXPECT_TRUE(Coluna("CHAVE_NFE").isEmpty());
    const QString sessao = Coluna("NUMEROSESSAO");
    EXPECT_GT(sessao.toInt(), 0);
    EXPECT_EQ(Conta("select count(*) from NFE_XML"), 0);
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_EQ(Rastros(), 0);

    // The pending order again on the screen: F4 asks the device for the session's answer and
    // stores it with the rest, without a second CF-e.
    falhar = false;
    QFile::remove(FPasta + "/SAT/CFeVenda");
    Tela->CarregaPedidoTela(Pedido);
    {
        TModalDriver driver;
        Fecha({ { 1, "29,49" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    const QString chave = Coluna("CHAVE_NFE");
    EXPECT_EQ(chave.size(), 44);
    EXPECT_EQ(Coluna("NUMEROSESSAO"), sessao);
    EXPECT_TRUE(FDispositivo.Ler("sessoes").contains("|CFe" + chave.toUtf8() + "|"));
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from NFE_XML where CHAVE_NFE = '%1'").arg(chave)).toInt(), 1);
    EXPECT_EQ(Conta("select count(*) from MOVIMENTO_EST"), 2);
    EXPECT_EQ(Conta("select count(*) from CAIXA_MOV"), 1);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    dm->CdsPedidos->BeforePost = regra;

    // A finished sale brought back finds nothing left to do.
    Tela->CarregaPedidoTela(Pedido);
    {
        TModalDriver driver;
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Conta("select count(*) from MOVIMENTO_EST"), 2);
    EXPECT_EQ(Conta("select count(*) from CAIXA_MOV"), 1);
    EXPECT_EQ(VendasNoDispositivo(), 1);
}

TEST_F(Fechamento, SaleIssuedUnderTheOrdersSessionIsRecoveredNotSentAgain)
{
    Vende({ kAcucar });
    // A closing that ended between the device's answer and the order's update: the session is on
    // the order, the device issued the sale, nothing else was stored.
    Executa(QStringLiteral("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, TIPO_DOCUMENTO, VALOR, "
                           "TROCO, CONFIRMADO, VINCULAR, DESCRICAO) values (gen_id(PEDIDO_FORMAPAG_ID, 1), %1, 1, 0, "
                           "4.59, 0, 'N', 'N', 'Dinheiro')")
                .arg(Pedido));
    TFscSAT* sat = DmFsc->FscSAT1;
    ASSERT_TRUE(DmPelgrum->GerarSAT(Pedido));
    sat->OnGetNumeroSessao = [](int& n) { n = 424242; };
    sat->EnviarDadosVenda();
    sat->OnGetNumeroSessao = nullptr;
    ASSERT_EQ(sat->Resposta().codigoDeRetorno(), 6000);
    const QString chave = sat->CFe()->infCFe.ID;
    Executa(QStringLiteral("update PEDIDO set NUMEROSESSAO = 424242 where ID = %1").arg(Pedido));
    Tela->CarregaPedidoTela(Pedido);
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(Coluna("CHAVE_NFE"), chave);
    EXPECT_EQ(Coluna("NUMEROSESSAO").toInt(), 424242);
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_TRUE(Extrato().contains("CFe-SAT gerado por Tivenco"));
    EXPECT_FALSE(Extrato().contains(".exe"));
    EXPECT_EQ(Valor("select HISTORICO from CAIXA_MOV").toString(),
        QString::fromUtf8("EMISSÃO CFe: Pedido %1 Nro. Sessao= 424242").arg(Pedido));
}

// The session rule on this terminal's orders: pending ones keep their sessions whatever their age,
// settled ones for their terminal's last thousand orders, a cancelled CF-e's cancellation session
// as its sale's; other terminals' never count.
TEST_F(Fechamento, SessionsTheDeviceMayStillAnswerForAreNeverDrawn)
{
    auto pedido = [this](const char* caixa, int sessao, const char* confirmada, const char* cancelado,
                      const char* sessaoCanc = nullptr) {
        Executa(QStringLiteral("insert into PEDIDO (ID, CAIXA, NUMEROSESSAO, CONFIRMADA, CANCELADO, SESSAO_CANC) "
                               "values (gen_id(PEDIDO_ID, 1), '%1', %2, '%3', '%4', %5)")
                    .arg(QLatin1String(caixa))
                    .arg(sessao)
                    .arg(QLatin1String(confirmada), QLatin1String(cancelado))
                    .arg(sessaoCanc ? QStringLiteral("'%1'").arg(QLatin1String(sessaoCanc)) : QStringLiteral("null")));
    };
    pedido("001", 111, "N", "N"); // pending, old
    pedido("001", 222, "S", "N"); // settled, falls out of the last thousand
    pedido("001", 444, "N", "S"); // cancelled, falls out too
    pedido("001", 881, "S", "S", "882"); // a CF-e and its cancellation, both out
    Executa("execute block as declare i integer = 0; begin while (i < 999) do begin "
            "insert into PEDIDO (ID, CAIXA, NUMEROSESSAO, CONFIRMADA, CANCELADO) values (gen_id(PEDIDO_ID, 1), '001', "
            "null, 'S', 'N'); i = i + 1; end end");
    pedido("001", 333, "S", "N"); // settled, recent
    pedido("001", 777, "S", "S", "778"); // a recent CF-e and its cancellation
    pedido("002", 555, "N", "N"); // another terminal's pending order
    pedido("002", 991, "S", "S", "992"); // another terminal's cancellation
    ASSERT_EQ(DmPelgrum->PAFECF->gCaixa, "001");

    const struct {
        int sessao;
        bool emUso;
    } casos[] = { { 111, true }, { 222, false }, { 444, false }, { 333, true }, { 555, false }, { 666, false },
        { 777, true }, { 778, true }, { 881, false }, { 882, false }, { 992, false } };
    for (const auto& c : casos)
        EXPECT_EQ(DmPelgrum->SessaoSATEmUso(c.sessao), c.emUso) << c.sessao;
    // One more order pushes the oldest settled ones further out; 333 is still within the thousand.
    pedido("001", 0, "S", "N");
    EXPECT_TRUE(DmPelgrum->SessaoSATEmUso(333));

    // A session an order keeps is drawn again while the device may answer for it.
    DmPelgrum->sSessaoSATNoPedido = true;
    for (int sorteado : { 0, 111, 333, -5, 1000000 }) {
        int n = sorteado;
        DmPelgrum->NumeroSessaoSATLivre(n);
        EXPECT_TRUE(n >= 1 && n <= 999999 && n != 111 && n != 333) << sorteado << " -> " << n;
    }
    int livre = 222;
    DmPelgrum->NumeroSessaoSATLivre(livre);
    EXPECT_EQ(livre, 222);
    DmPelgrum->sSessaoSATNoPedido = false;
    // Any other command's is one of the numbers reserved, whatever was drawn; the numbers reserved
    // afterwards leave out the ones in use.
    Executa("delete from SAT_SESSAO_COMANDO");
    DmPelgrum->sSessoesSATReservadas.clear();
    for (int sorteado : { 222, 111 }) {
        int n = sorteado;
        DmPelgrum->NumeroSessaoSATLivre(n);
        EXPECT_NE(n, sorteado);
    }
    EXPECT_EQ(DmPelgrum->sSessoesSATReservadas.size(), TDmPelgrum::kSessoesSATReserva - 2);
    for (int n : std::as_const(DmPelgrum->sSessoesSATReservadas))
        EXPECT_FALSE(n == 111 || n == 333 || n == 777 || n == 778) << n;
    EXPECT_EQ(Conta("select count(*) from SAT_SESSAO_COMANDO"), TDmPelgrum::kSessoesSATReserva);
}

// The session of a command no order keeps (the device's status that F4 asks first, the resend's
// session query) is on the books before the device gets it, one of the numbers kept ahead: the
// closing whose record after the answer tops them up commits three times in all, and a record
// that gives up leaves none of its numbers to be taken.
TEST_F(Fechamento, CommandSessionsAreOnTheBooksBeforeTheDeviceAndTheClosingCommitsThrice)
{
    TDmPelgrum* dm = DmPelgrum;
    TFscSAT* sat = DmFsc->FscSAT1;
    const int reserva = TDmPelgrum::kSessoesSATReserva;
    // Committed: read outside any transaction.
    auto noAnel = [this](int n) {
        return Conta(
                   QStringLiteral("select count(*) from SAT_SESSAO_COMANDO where CAIXA = '001' and NUMERO = %1").arg(n))
            == 1;
    };
    auto reservadasNoAnel = [&] {
        for (int n : std::as_const(dm->sSessoesSATReservadas))
            if (!noAnel(n))
                return false;
        return true;
    };
    QList<int> comandos;
    const TFscSATGetNumeroSessao regra = sat->OnGetNumeroSessao;
    sat->OnGetNumeroSessao = [&](int& n) {
        regra(n);
        if (dm->sSessaoSATNoPedido)
            return;
        EXPECT_FALSE(gConexao->InTransaction());
        EXPECT_TRUE(noAnel(n)) << n;
        comandos << n;
    };
    auto esvazia = [dm] {
        while (dm->sSessoesSATReservadas.size() >= TDmPelgrum::kSessoesSATReserva / 2) {
            int n = 0;
            dm->NumeroSessaoSATLivre(n);
        }
    };
    const int anel = Conta("select count(*) from SAT_SESSAO_COMANDO");

    // Fewer than half left: the closing tops them up within its three commits.
    esvazia();
    const int antes = dm->sSessoesSATReservadas.size();
    Vende({ kAcucar });
    const TConnectionCounters a = gConexao->Counters();
    {
        TModalDriver driver;
        Fecha({ { 1, "4,59" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(gConexao->Counters().TransactionsCommitted - a.TransactionsCommitted, 3);
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(dm->sSessoesSATReservadas.size(), reserva);
    EXPECT_TRUE(reservadasNoAnel());
    EXPECT_EQ(Conta("select count(*) from SAT_SESSAO_COMANDO"), anel + reserva - (antes - 1));

    // The record after the answer gives up: the numbers it drew are neither kept nor taken.
    esvazia();
    const QList<int> restantes = dm->sSessoesSATReservadas;
    const int linhas = Conta("select count(*) from SAT_SESSAO_COMANDO");
    Vende({ kAcucar });
    const auto novo = dm->CdsCaixaMov->OnNewRecord;
    dm->CdsCaixaMov->OnNewRecord = [](TDataSet*) { throw Exception(QString::fromUtf8("caixa indisponível")); };
    FDialogos.ExpectContaining(mtWarning, QString::fromUtf8("não foi gravada: caixa indisponível"));
    {
        TModalDriver driver;
        Fecha({ { 1, "4,59" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    dm->CdsCaixaMov->OnNewRecord = novo;
    EXPECT_EQ(FDialogos.Pending(), 0);
    ASSERT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_EQ(dm->sSessoesSATReservadas, restantes.mid(1));
    EXPECT_EQ(Conta("select count(*) from SAT_SESSAO_COMANDO"), linhas);

    // F4 on the pending order: its status and its session query under numbers kept before, its
    // record the one that tops them up.
    Tela->CarregaPedidoTela(Pedido);
    {
        TModalDriver driver;
        Fecha({ { 1, "4,59" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(dm->sSessoesSATReservadas.size(), reserva);
    EXPECT_TRUE(reservadasNoAnel());
    sat->OnGetNumeroSessao = regra;

    // Each command under a number of its own, which no order holds.
    EXPECT_GE(comandos.size(), 4);
    EXPECT_EQ(QSet<int>(comandos.cbegin(), comandos.cend()).size(), comandos.size());
    for (int n : std::as_const(comandos))
        EXPECT_EQ(Conta(QStringLiteral("select count(*) from PEDIDO where NUMEROSESSAO = %1").arg(n)), 0) << n;
    EXPECT_EQ(VendasNoDispositivo(), 2);
}

// Every command the device gets goes through the rule: a sale drawn 0 or an earlier sale's session
// is sent under a fresh one.
TEST_F(Fechamento, SaleNeverGoesUnderSessionZeroOrAnEarlierSalesSession)
{
    Vende({ kFeijao });
    {
        TModalDriver driver;
        Fecha({ { 1, "8,49" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    const int primeira = Coluna("NUMEROSESSAO").toInt();
    ASSERT_GT(primeira, 0);
    TFscSAT* sat = DmFsc->FscSAT1;
    const TFscSATGetNumeroSessao regra = sat->OnGetNumeroSessao;
    ASSERT_TRUE(regra);
    for (int sorteado : { 0, primeira }) {
        sat->OnGetNumeroSessao = [&regra, sorteado](int& n) {
            n = sorteado;
            regra(n);
        };
        Vende({ kAcucar });
        {
            TModalDriver driver;
            Fecha({ { 1, "4,59" } }, driver);
            Tela->ActFechamentoCupomExecute();
        }
        EXPECT_EQ(Coluna("CONFIRMADA"), "S") << sorteado;
        EXPECT_GT(Coluna("NUMEROSESSAO").toInt(), 0) << sorteado;
        EXPECT_NE(Coluna("NUMEROSESSAO").toInt(), primeira) << sorteado;
    }
    sat->OnGetNumeroSessao = regra;
    EXPECT_EQ(VendasNoDispositivo(), 3);
    EXPECT_FALSE(FDispositivo.Ler("sessoes").startsWith("0\t"));
    EXPECT_FALSE(FDispositivo.Ler("sessoes").contains("\n0\t"));
}

// Orders left pending under sessions that earlier sales used (two terminals' draws colliding, or
// an older version's data): the device answers the session query with the other sale, which the
// resend recognises, and each order gets its own CF-e under a fresh session.
TEST_F(Fechamento, PendingOrdersUnderEarlierSalesSessionsGetTheirOwnCFe)
{
    QStringList chaves, sessoes;
    for (const auto& [codigo, valor] : { std::pair { kArroz, "24,90" }, std::pair { kFeijao, "8,49" } }) {
        Vende({ codigo });
        TModalDriver driver;
        Fecha({ { 1, valor } }, driver);
        Tela->ActFechamentoCupomExecute();
        chaves << Coluna("CHAVE_NFE");
        sessoes << Coluna("NUMEROSESSAO");
    }
    ASSERT_EQ(VendasNoDispositivo(), 2);

    QList<int> pendentes;
    for (int i = 0; i < 2; ++i) {
        Vende({ kAcucar });
        FDispositivo.Controle("relogio=20261212100000\nforcar.EnviarDadosVenda=06098\n");
        QString barra;
        {
            TModalDriver driver;
            Fecha({ { 1, "4,59" } }, driver);
            driver.OnNextModal(Barra(barra));
            FDialogos.ExpectContaining(mtCustom, "Messagem do retorno: ");
            Tela->ActFechamentoCupomExecute();
        }
        ASSERT_EQ(Coluna("CONFIRMADA"), "N");
        Executa(QStringLiteral("update PEDIDO set NUMEROSESSAO = %1 where ID = %2").arg(sessoes[i]).arg(Pedido));
        pendentes << Pedido;
    }
    FDispositivo.Controle("relogio=20261212100000\n");

    for (int i = 0; i < 2; ++i) {
        Pedido = pendentes[i];
        Tela->CarregaPedidoTela(Pedido);
        {
            TModalDriver driver;
            driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
            Tela->ActFechamentoCupomExecute();
        }
        EXPECT_EQ(Coluna("CONFIRMADA"), "S") << i;
        const QString chave = Coluna("CHAVE_NFE");
        EXPECT_EQ(chave.size(), 44) << i;
        EXPECT_FALSE(chaves.contains(chave)) << i;
        EXPECT_FALSE(sessoes.contains(Coluna("NUMEROSESSAO"))) << i;
        chaves << chave;
    }
    EXPECT_EQ(VendasNoDispositivo(), 4);
    // The earlier sales kept their own keys.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from PEDIDO where CHAVE_NFE = '%1'").arg(chaves[0])).toInt(), 1);
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from PEDIDO where CHAVE_NFE = '%1'").arg(chaves[1])).toInt(), 1);
}

// A 06000 answer is taken only with a well-formed key and the document of that key. Each malformed
// answer leaves the order pending with nothing written; the next F4 asks the device, which never
// saw the sale, and sends it once.
TEST_F(Fechamento, MalformedIssuedAnswersLeaveTheOrderPending)
{
    // Two real sales lend their answers' shapes.
    QList<QStringList> reais;
    for (const auto& [codigo, valor] : { std::pair { kArroz, "24,90" }, std::pair { kFeijao, "8,49" } })
        reais << VendaRespondida(codigo, valor);
    ASSERT_FALSE(reais[0].isEmpty() || reais[1].isEmpty());
    const QByteArray xml = QByteArray::fromBase64(reais[0][6].toLatin1());
    ASSERT_TRUE(xml.startsWith("<?xml") || xml.startsWith("<CFe")) << xml.left(40).toStdString();

    const struct {
        const char* nome;
        int campo;
        QString valor;
    } casos[] = {
        { "Base64 inválido", 6, QStringLiteral("@@não-é-base64@@") },
        { "sem documento", 6, QString() },
        { "documento truncado", 6, QString::fromLatin1(xml.left(xml.size() / 2).toBase64()) },
        { "campo de 100 KB", 8, QString(100 * 1024, QLatin1Char('9')) },
        { "chave que o documento não traz", 8, reais[1][8] },
        { "chave sem dígitos", 8, QStringLiteral("CFe") },
    };
    const int vendasAntes = VendasNoDispositivo();
    TFscSAT* sat = DmFsc->FscSAT1;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Vende({ kAcucar });
        const int movimentos = Conta("select count(*) from MOVIMENTO_EST");
        const int caixa = Conta("select count(*) from CAIXA_MOV");
        const QString barra = FechaComRespostaFeita(
            [&](QString& resposta) {
                QStringList campos = reais[0];
                campos[0] = QString::number(sat->numeroSessao());
                campos[c.campo] = c.valor;
                resposta = campos.join(QLatin1Char('|'));
            },
            QString::fromUtf8("A resposta do SAT não traz um CF-e válido"));
        EXPECT_EQ(barra, "Erro ao emitir o SAT. Use a opção de pendentes!");
        EXPECT_EQ(Coluna("CONFIRMADA"), "N");
        EXPECT_TRUE(Coluna("CHAVE_NFE").isEmpty());
        EXPECT_GT(Coluna("NUMEROSESSAO").toInt(), 0);
        EXPECT_EQ(Conta("select count(*) from MOVIMENTO_EST"), movimentos);
        EXPECT_EQ(Conta("select count(*) from CAIXA_MOV"), caixa);

        Tela->CarregaPedidoTela(Pedido);
        {
            TModalDriver driver;
            driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
            Tela->ActFechamentoCupomExecute();
        }
        EXPECT_EQ(Coluna("CONFIRMADA"), "S");
        EXPECT_EQ(Coluna("CHAVE_NFE").size(), 44);
        EXPECT_EQ(Conta("select count(*) from MOVIMENTO_EST"), movimentos + 1);
        EXPECT_EQ(Conta("select count(*) from CAIXA_MOV"), caixa + 1);
    }
    EXPECT_EQ(VendasNoDispositivo(), vendasAntes + int(std::size(casos)));
}

// A well-formed 06000 answer confirms the order only when the device's own records make it this
// order's sale: another sale's complete CF-e (another basket; the same basket under that sale's
// session; the same basket under this order's session, issued a day before or a few minutes before
// as sale 1 of this morning) leaves the order pending with its own session and nothing written. The
// next F4 asks the device about that session, which it never saw, and sends the sale once.
TEST_F(Fechamento, AnotherSalesCompleteAnswerLeavesTheOrderPendingWithItsOwnSession)
{
    // Two real sales a day and three hours earlier, and one of this morning, lend their answers.
    FreezeClock(Agora() - 27.0 / 24);
    FDispositivo.Controle("relogio=20261211070000\ncNF=123456\n");
    QMap<QString, QStringList> reais;
    reais["arroz ontem"] = VendaRespondida(kArroz, "24,90");
    reais["açúcar ontem"] = VendaRespondida(kAcucar, "4,59");
    FreezeClock(Agora());
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\n");
    reais["açúcar hoje"] = VendaRespondida(kAcucar, "4,59");
    for (const QStringList& real : reais)
        ASSERT_EQ(real.value(1), "06000");

    const struct {
        const char* nome;
        const char* venda; // whose answer the device gives
        bool sessaoDoPedido; // the answer names this order's session
    } casos[] = {
        { "outra cesta", "arroz ontem", true },
        { "mesma cesta, sessão da outra venda", "açúcar ontem", false },
        { "mesma cesta e sessão, emitido um dia antes", "açúcar ontem", true },
        { "mesma cesta e sessão, a venda de minutos antes", "açúcar hoje", true },
    };
    TFscSAT* sat = DmFsc->FscSAT1;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Vende({ kAcucar });
        const int rastros = Rastros();
        int sessao = 0;
        const QString barra = FechaComRespostaFeita(
            [&](QString& resposta) {
                sessao = sat->numeroSessao();
                QStringList campos = reais[QString::fromUtf8(c.venda)];
                if (c.sessaoDoPedido)
                    campos[0] = QString::number(sessao);
                resposta = campos.join(QLatin1Char('|'));
            },
            QString::fromUtf8("A resposta do SAT traz o CF-e de outra venda"));
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(barra, "Erro ao emitir o SAT. Use a opção de pendentes!");
        EXPECT_EQ(Coluna("CONFIRMADA"), "N");
        EXPECT_TRUE(Coluna("CHAVE_NFE").isEmpty());
        ASSERT_GT(sessao, 0);
        EXPECT_EQ(Coluna("NUMEROSESSAO").toInt(), sessao);
        EXPECT_EQ(Rastros(), rastros);

        Tela->CarregaPedidoTela(Pedido);
        {
            TModalDriver driver;
            driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
            Tela->ActFechamentoCupomExecute();
        }
        EXPECT_EQ(Coluna("CONFIRMADA"), "S");
        const QString chave = Coluna("CHAVE_NFE");
        EXPECT_EQ(chave.size(), 44);
        for (const QStringList& real : reais)
            EXPECT_NE(QStringLiteral("CFe") + chave, real.value(8));
    }
    EXPECT_EQ(VendasNoDispositivo(), 3 + int(std::size(casos)));
    CadaVendaDoDispositivoEmUmPedido(FDispositivo.Ler("sessoes"));
}

// The device's clock far from the terminal's, behind or ahead: the CF-e the device holds for the
// order is the order's by the device's own numbers, so F4 after F4 (the first two failing after the
// device's answer) never issues a second one. A clock more than an hour off is told once.
TEST_F(Fechamento, DeviceClockFarFromTheTerminalsNeverIssuesASecondCFe)
{
    const struct {
        const char* relogio;
        const char* aviso; // null: none
    } casos[] = {
        { "20261212100000", nullptr },
        { "20261212093000", nullptr },
        { "20261211210000",
            "O relógio do SAT está 13 horas atrasado em relação ao relógio deste computador (SAT: "
            "11/12/2026 21:00; computador: 12/12/2026 10:00)" },
        { "20261212230000",
            "O relógio do SAT está 13 horas adiantado em relação ao relógio deste computador (SAT: "
            "12/12/2026 23:00; computador: 12/12/2026 10:00)" },
    };
    TDmPelgrum* dm = DmPelgrum;
    const auto novo = dm->CdsCaixaMov->OnNewRecord;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.relogio);
        // The screen of a new shift: nothing told yet.
        AbreTela();
        FDispositivo.Controle(QByteArray("relogio=") + c.relogio + "\ncNF=123456\n");
        Vende({ kAcucar });
        const int vendas = VendasNoDispositivo();
        for (int f4 = 1; f4 <= 3; ++f4) {
            SCOPED_TRACE(f4);
            const bool falha = f4 < 3;
            dm->CdsCaixaMov->OnNewRecord = falha
                ? decltype(novo)([](TDataSet*) { throw Exception(QString::fromUtf8("caixa indisponível")); })
                : novo;
            if (c.aviso && f4 == 1)
                FDialogos.ExpectContaining(mtCustom, QString::fromUtf8(c.aviso));
            // The CF-e stands: the cashier is sent to the pending list, not told the emission failed.
            if (falha)
                FDialogos.ExpectContaining(mtWarning,
                    QString::fromUtf8("mas a venda do pedido %1 não foi gravada: caixa indisponível.\r\nO CF-e é "
                                      "válido")
                        .arg(Pedido));
            if (f4 > 1)
                Tela->CarregaPedidoTela(Pedido);
            {
                TModalDriver driver;
                Fecha({ { 1, "4,59" } }, driver);
                Tela->ActFechamentoCupomExecute();
            }
            EXPECT_EQ(FDialogos.Pending(), 0);
            EXPECT_EQ(Coluna("CONFIRMADA"), falha ? "N" : "S");
            EXPECT_EQ(VendasNoDispositivo(), vendas + 1);
        }
        const QString chave = Coluna("CHAVE_NFE");
        EXPECT_EQ(chave.size(), 44);
        EXPECT_TRUE(FDispositivo.Ler("sessoes").contains("|CFe" + chave.toUtf8() + "|"));
    }
    dm->CdsCaixaMov->OnNewRecord = novo;
    CadaVendaDoDispositivoEmUmPedido(FDispositivo.Ler("sessoes"));
}

// A key is stored on one order only. The database refuses a second order with it (orders with no
// key, empty or null, are many); and the closing asks first: when the CF-e the device holds for a
// pending order's session is under another order's key, the order stays pending, told why, and
// the device gets nothing more.
TEST_F(Fechamento, AKeyIsNeverStoredOnTwoOrders)
{
    VendeEmDinheiro(kFeijao, "8,49");
    const int primeiro = Pedido;
    const QString chave1 = Coluna("CHAVE_NFE");
    ASSERT_EQ(chave1.size(), 44);
    Executa("execute block as declare i integer = 0; begin while (i < 3) do begin "
            "insert into PEDIDO (ID, CAIXA, CHAVE_NFE) values (gen_id(PEDIDO_ID, 1), '001', iif(:i = 0, null, '')); "
            "i = i + 1; end end");
    const int outro = Valor("select max(ID) from PEDIDO").toInt();
    EXPECT_THROW(Executa(QStringLiteral("update PEDIDO set CHAVE_NFE = '%1' where ID = %2").arg(chave1).arg(outro)),
        EDatabaseError);
    EXPECT_THROW(Executa(QStringLiteral("update PEDIDO set CHAVE_NFE = ' %1 ' where ID = %2").arg(chave1).arg(outro)),
        EDatabaseError);

    // The device issues the sale, its answer lost on the way back.
    Vende({ kAcucar });
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\ntruncar.EnviarDadosVenda=40\n");
    QString barra;
    {
        TModalDriver driver;
        Fecha({ { 1, "4,59" } }, driver);
        driver.OnNextModal(Barra(barra));
        FDialogos.ExpectContaining(mtCustom, QString::fromUtf8("A resposta do SAT não traz um CF-e válido"));
        Tela->ActFechamentoCupomExecute();
    }
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\n");
    ASSERT_EQ(Coluna("CONFIRMADA"), "N");
    ASSERT_EQ(VendasNoDispositivo(), 2);
    const QString sessao = Coluna("NUMEROSESSAO");
    QString chave2;
    for (const QByteArray& linha : FDispositivo.Ler("sessoes").split('\n'))
        if (linha.startsWith(sessao.toUtf8() + "\t"))
            chave2 = QString::fromLatin1(linha.split('|').value(8)).mid(3);
    ASSERT_EQ(chave2.size(), 44);
    // Another order got that key by a way that does not ask (an older program, a hand).
    Executa(QStringLiteral("update PEDIDO set CHAVE_NFE = '%1' where ID = %2").arg(chave2).arg(outro));

    Tela->CarregaPedidoTela(Pedido);
    FDialogos.ExpectContaining(mtCustom,
        QStringLiteral("O CF-e da chave %1, que o SAT deu para a sessão %2, já está gravado no pedido %3")
            .arg(chave2, sessao)
            .arg(outro));
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
        driver.OnNextModal(Barra(barra));
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(barra, "Erro ao emitir o SAT. Use a opção de pendentes!");
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_TRUE(Coluna("CHAVE_NFE").isEmpty());
    EXPECT_EQ(Coluna("NUMEROSESSAO"), sessao);
    EXPECT_EQ(VendasNoDispositivo(), 2);
    EXPECT_EQ(FDispositivo.Ler("log").count("EnviarDadosVenda sessao"), 2);
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from PEDIDO where CHAVE_NFE = '%1'").arg(chave2)).toInt(), 1);
    EXPECT_EQ(Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(primeiro)).toString(), chave1);
}

// F5 on a pending order whose session came back to the draw after a thousand orders, and which the
// device refused (it still keeps sale 1 under that session): the device answers the session with
// sale 1's CF-e, which is no document of this order. The cashier is told so, and the order, with
// nothing at the device, is cancelled; the device gets no command.
TEST_F(Fechamento, F5OnAnOrderHoldingAReusedSessionTellsTheTrueReason)
{
    VendeEmDinheiro(kAcucar, "4,59");
    const int venda1 = Pedido;
    const QString chave1 = Coluna("CHAVE_NFE");
    const int sessao1 = Coluna("NUMEROSESSAO").toInt();
    ASSERT_EQ(chave1.size(), 44);
    Executa("execute block as declare i integer = 0; begin while (i < 1000) do begin "
            "insert into PEDIDO (ID, CAIXA, CONFIRMADA, CANCELADO) values (gen_id(PEDIDO_ID, 1), '001', 'S', 'N'); "
            "i = i + 1; end end");

    TFscSAT* sat = DmFsc->FscSAT1;
    const TFscSATGetNumeroSessao regra = sat->OnGetNumeroSessao;
    // Every draw after the device's status (the first of F4) lands on sale 1's session.
    sat->OnGetNumeroSessao = [&regra, sessao1, sorteio = 0](int& n) mutable {
        if (++sorteio > 1)
            n = sessao1;
        regra(n);
    };
    Vende({ kAcucar });
    QString barra;
    {
        TModalDriver driver;
        Fecha({ { 1, "4,59" } }, driver);
        driver.OnNextModal(Barra(barra));
        FDialogos.ExpectContaining(mtCustom, QString::fromUtf8("número de sessão já usado"));
        Tela->ActFechamentoCupomExecute();
    }
    sat->OnGetNumeroSessao = regra;
    ASSERT_EQ(Coluna("CONFIRMADA"), "N");
    ASSERT_EQ(Coluna("NUMEROSESSAO").toInt(), sessao1);
    // The device's documents, from its record of sessions: its status answers are none.
    const auto documentos = [this] {
        QByteArray d;
        for (const QByteArray& linha : FDispositivo.Ler("sessoes").split('\n'))
            if (!linha.isEmpty() && !linha.contains("|10000|"))
                d += linha + '\n';
        return d;
    };
    const QByteArray sessoes = documentos();
    const int comandos = FDispositivo.Ler("log").count("\n");
    const int comandosStatus = FDispositivo.Ler("log").count("ConsultarStatusOperacional");

    Tela->CarregaPedidoTela(Pedido);
    FDialogos.Expect(mtInformation,
        QStringLiteral("A sessão %1 deste pedido foi usada antes por outra venda (CF-e %2), e o SAT responde por ela "
                       "com aquele CF-e: este pedido não tem CF-e emitido.")
            .arg(sessao1)
            .arg(chave1));
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CANCELADO"), "S");
    EXPECT_TRUE(Coluna("CHAVE_NFE").isEmpty());
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    // Only the device's status and the session query reached the device.
    EXPECT_EQ(documentos(), sessoes);
    EXPECT_EQ(FDispositivo.Ler("log").count("\n"), comandos + 2);
    EXPECT_EQ(FDispositivo.Ler("log").count("ConsultarStatusOperacional"), 1 + comandosStatus);
    EXPECT_EQ(FDispositivo.Ler("log").count("CancelarUltimaVenda"), 0);
    EXPECT_EQ(Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(venda1)).toString(), chave1);
    EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(venda1)).toString(), "N");
    CadaVendaDoDispositivoEmUmPedido(FDispositivo.Ler("sessoes"));
}

// A stock write the server refuses undoes itself; the sale must not stand confirmed and credited
// without it: the whole after-answer transaction goes, and F4 finishes the order once the stock
// can be written, with the CF-e the device issued.
TEST_F(Fechamento, StockWriteThatFailsUndoesTheWholeSale)
{
    Executa("create exception E_ESTOQUE_TESTE 'estoque bloqueado'");
    Executa("create trigger T_ESTOQUE_TESTE for PRODUTOS before update as begin "
            "if (new.ID = 3 and new.ESTOQUE is distinct from old.ESTOQUE) then exception E_ESTOQUE_TESTE; end");
    Vende({ kArroz, kAcucar });
    // The CF-e stands: the cashier reads why the sale was not recorded and where to finish it.
    FDialogos.ExpectContaining(mtWarning,
        QString::fromUtf8("mas a venda do pedido %1 não foi gravada: Não foi possível baixar o estoque do pedido")
            .arg(Pedido));
    {
        TModalDriver driver;
        Fecha({ { 1, "29,49" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    ASSERT_FALSE(FDialogos.Records().isEmpty());
    EXPECT_TRUE(FDialogos.Records().last().Text.contains("estoque bloqueado"))
        << FDialogos.Records().last().Text.toStdString();
    EXPECT_TRUE(FDialogos.Records().last().Text.contains("Finalize-a pela opção de pendentes"));
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_TRUE(Coluna("CHAVE_NFE").isEmpty());
    EXPECT_EQ(Rastros(), 0);
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 1").toDouble(), 120);
    EXPECT_EQ(VendasNoDispositivo(), 1);

    Executa("drop trigger T_ESTOQUE_TESTE");
    Tela->CarregaPedidoTela(Pedido);
    {
        TModalDriver driver;
        Fecha({ { 1, "29,49" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Coluna("CHAVE_NFE").size(), 44);
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 1").toDouble(), 119);
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), 149);
    EXPECT_EQ(Conta("select count(*) from MOVIMENTO_EST"), 2);
    EXPECT_EQ(Conta("select count(*) from CAIXA_MOV"), 1);
    EXPECT_EQ(VendasNoDispositivo(), 1);
}

// An order the device issued, resent from the pending list: its key on the order (true), or only
// the session it was sent under (false).
class PendenteEmitido : public Fechamento, public ::testing::WithParamInterface<bool> { };

TEST_P(PendenteEmitido, FinishedByF4NeverCancelledWithoutTheDevice)
{
    const bool comChave = GetParam();
    Vende({ kAcucar });
    Executa(QStringLiteral("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, TIPO_DOCUMENTO, VALOR, "
                           "TROCO, CONFIRMADO, VINCULAR, DESCRICAO) values (gen_id(PEDIDO_FORMAPAG_ID, 1), %1, 1, 0, "
                           "4.59, 0, 'S', 'N', 'Dinheiro')")
                .arg(Pedido));
    // The device issued the sale; the program stopped before finishing it.
    TFscSAT* sat = DmFsc->FscSAT1;
    ASSERT_TRUE(DmPelgrum->GerarSAT(Pedido));
    sat->OnGetNumeroSessao = [](int& n) { n = 515151; };
    sat->EnviarDadosVenda();
    sat->OnGetNumeroSessao = nullptr;
    ASSERT_EQ(sat->Resposta().codigoDeRetorno(), 6000);
    const QString chave = sat->CFe()->infCFe.ID;
    Executa(comChave ? QStringLiteral("update PEDIDO set NUMEROSESSAO = 515151, CODIGOSEFAZ = 0, CHAVE_NFE = '%1' "
                                      "where ID = %2")
                           .arg(chave)
                           .arg(Pedido)
                     : QStringLiteral("update PEDIDO set NUMEROSESSAO = 515151 where ID = %1").arg(Pedido));
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    DmPelgrum->Dados_Pedido(0, 0);
    DmPelgrum->Dados_PedidoItens(0);
    Tela->Memo->clear();
    {
        TModalDriver driver;
        driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) { l->EscolheLinha(); });
        Tela->ReenviarPendentes1->trigger();
    }
    ASSERT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), Pedido);
    // The device's documents, from its record of sessions: its status answers are none.
    const auto documentos = [this] {
        QByteArray d;
        for (const QByteArray& linha : FDispositivo.Ler("sessoes").split('\n'))
            if (!linha.isEmpty() && !linha.contains("|10000|"))
                d += linha + '\n';
        return d;
    };
    const QByteArray sessoes = documentos();
    const QByteArray estado = FDispositivo.Ler("estado");

    // F5 is refused and closing the screen leaves the order pending.
    FDialogos.ExpectContaining(mtWarning, QString::fromUtf8("finalize-o com F4"));
    F5();
    FDialogos.ExpectContaining(mtWarning, QString::fromUtf8("continua pendente"));
    EXPECT_TRUE(Tela->FormCloseQuery());
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CANCELADO"), "N");
    EXPECT_EQ(documentos(), sessoes);
    EXPECT_EQ(FDispositivo.Ler("estado"), estado);
    EXPECT_EQ(FDispositivo.Ler("log").count("CancelarUltimaVenda sessao"), 0);

    // F4 finishes it with the CF-e the device issued.
    {
        TModalDriver driver;
        if (!comChave)
            driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(Coluna("CHAVE_NFE"), chave);
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoque - 1);

    // Cancelled afterwards as the device's last sale, once the operator confirms it.
    FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FDispositivo.Ler("log").count("CancelarUltimaVenda sessao"), 1);
    EXPECT_EQ(Coluna("CANCELADO"), "S");
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoque);
}

INSTANTIATE_TEST_SUITE_P(ChaveOuSessao, PendenteEmitido, ::testing::Bool());

TEST_F(Fechamento, SessionNotSavedMeansNothingSent)
{
    Vende({ kAcucar });
    TDmPelgrum* dm = DmPelgrum;
    const auto regra = dm->CdsPedidos->BeforePost;
    dm->CdsPedidos->BeforePost = [&](TDataSet* d) {
        if (dm->CdsPedidosNUMEROSESSAO->AsInteger() > 0)
            throw Exception("banco fora do ar");
        regra(d);
    };
    FDialogos.Expect(mtCustom, "banco fora do ar").ExpectContaining(mtError, QString::fromUtf8("número de sessão"));
    QString barra;
    {
        TModalDriver driver;
        Fecha({ { 1, "4,59" } }, driver);
        driver.OnNextModal(Barra(barra));
        Tela->ActFechamentoCupomExecute();
    }
    dm->CdsPedidos->BeforePost = regra;
    EXPECT_EQ(VendasNoDispositivo(), 0);
    EXPECT_TRUE(FDispositivo.Ler("sessoes").isEmpty() || !FDispositivo.Ler("sessoes").contains("|06"));
    EXPECT_EQ(barra, "Erro ao emitir o SAT. Use a opção de pendentes!");
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
}

// A failure inside the transaction after the answer is shown once and undoes all of it: the stock
// and the confirmation never stand without the till's credit.
TEST_F(Fechamento, FailureAfterTheAnswerIsShownOnceAndUndoesTheWholeTransaction)
{
    Vende({ kAcucar });
    TDmPelgrum* dm = DmPelgrum;
    const auto novo = dm->CdsCaixaMov->OnNewRecord;
    dm->CdsCaixaMov->OnNewRecord = [](TDataSet*) { throw Exception(QString::fromUtf8("caixa indisponível")); };
    // Once, with the CF-e the device issued and where the sale is finished.
    FDialogos.ExpectContaining(mtWarning,
        QString::fromUtf8("mas a venda do pedido %1 não foi gravada: caixa indisponível.\r\nO CF-e é válido: não "
                          "registre a venda de novo. Finalize-a pela opção de pendentes")
            .arg(Pedido));
    {
        TModalDriver driver;
        Fecha({ { 1, "4,59" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    dm->CdsCaixaMov->OnNewRecord = novo;
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_TRUE(Coluna("CHAVE_NFE").isEmpty());
    EXPECT_GT(Coluna("NUMEROSESSAO").toInt(), 0);
    EXPECT_EQ(Rastros(), 0);
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), 150);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_TRUE(Tela->TimerItens->isActive());

    // F4 on the pending order finishes it with the same CF-e.
    Tela->CarregaPedidoTela(Pedido);
    {
        TModalDriver driver;
        Fecha({ { 1, "4,59" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Coluna("CHAVE_NFE").size(), 44);
    EXPECT_EQ(Conta("select count(*) from MOVIMENTO_EST"), 1);
    EXPECT_EQ(Conta("select count(*) from CAIXA_MOV"), 1);
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), 149);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
}

TEST_F(Fechamento, FiscalPrinterKindNeedsAReceiptOpenAtThePrinter)
{
    Vende({ kAcucar });
    gTipoDocFiscal = 0;
    // Asked first when the terminal wants the printer's state checked; then its sale phase.
    for (auto [verifica, aviso] : { std::pair { true, "Impressora desligada ou sem comunicação. verifique!" },
             std::pair { false, "Não há cupom aberto na impressora!" } }) {
        SCOPED_TRACE(aviso);
        DmPelgrum->PAFECF->gVerEstadoECF = verifica;
        FDialogos.Expect(mtWarning, QString::fromUtf8(aviso));
        {
            TModalDriver driver; // no payments window
            Tela->ActFechamentoCupomExecute();
        }
        EXPECT_EQ(Coluna("CONFIRMADA"), "N");
        EXPECT_EQ(Conta("select count(*) from PEDIDO_FORMAPAG"), 0);
        EXPECT_TRUE(Tela->TimerItens->isActive());
        EXPECT_EQ(gTipoDocFiscal, 0);
    }
}

TEST_F(Fechamento, RefusalsChangeNothing)
{
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        const char* texto;
    };
    const QList<Caso> casos = {
        { "no order", [] {}, "Não há registro para o fechamento!" },
        { "no items",
            [this] {
                TModalDriver driver;
                driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
                Tela->ActIncluirCupomExecute();
            },
            "É necessário inserir itens antes do fechamento!" },
        { "codes queued",
            [this] {
                Vende({ kArroz });
                Tela->EnfileiraCodigo(kFeijao, false);
            },
            "Aguarde o registro de todos os itens!" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        c.prepara();
        const int pedidos = Conta("select count(*) from PEDIDO");
        const int pagamentos = Conta("select count(*) from PEDIDO_FORMAPAG");
        QString barra;
        {
            TModalDriver driver;
            driver.OnNextModal(Barra(barra));
            Tela->ActFechamentoCupomExecute();
        }
        EXPECT_EQ(barra, QString::fromUtf8(c.texto));
        EXPECT_EQ(Conta("select count(*) from PEDIDO"), pedidos);
        EXPECT_EQ(Conta("select count(*) from PEDIDO_FORMAPAG"), pagamentos);
        EXPECT_EQ(Conta("select count(*) from PEDIDO where CONFIRMADA = 'S'"), 0);
        EXPECT_EQ(VendasNoDispositivo(), 0);
    }
}

TEST_F(Fechamento, CancelledPaymentsLeaveTheOrderOpen)
{
    Vende({ kArroz });
    Tela->ListaPedidos1->setEnabled(true);
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActCancelar->trigger(); });
        Tela->ListaPedidos1Click();
    }
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_FALSE(DmPelgrum->CdsPedidos->IsEmpty());
    EXPECT_TRUE(Tela->TimerItens->isActive());
    EXPECT_FALSE(Tela->xFechamento);
    EXPECT_FALSE(gListaPedidos);
    EXPECT_EQ(gTipoDocFiscal, 2);
    EXPECT_EQ(Rastros(), 0);
}

// The steps after the emission by document kind, the emission itself a stand-in.
TEST_F(Fechamento, StepsAfterTheEmissionByKind)
{
    struct Caso {
        int tipo;
        const char* modelo;
        const char* historico; // %1: the order
        bool emite;
        const char* falha;
    };
    const Caso casos[] = {
        { 1, "65", "", true, nullptr },
        { 1, "", "", false, "Erro ao emitir a NFCe. Use a opção de pendentes!" },
    };
    int chamadas = 0;
    bool emite = true;
    gEmiteNFCeFechamento = [&](TFrmEmiCupom&, TEstadoFechamento&) {
        ++chamadas;
        return emite;
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo);
        Executa("delete from CAIXA_MOV");
        Vende({ kFeijao });
        gTipoDocFiscal = c.tipo;
        emite = c.emite;
        chamadas = 0;
        QString barra;
        {
            TModalDriver driver;
            Fecha({ { 1, "8,49" } }, driver);
            if (c.falha)
                driver.OnNextModal(Barra(barra));
            Tela->ActFechamentoCupomExecute();
        }
        EXPECT_EQ(chamadas, 1);
        EXPECT_EQ(Coluna("CONFIRMADA"), c.emite ? "S" : "N");
        if (c.emite) {
            EXPECT_EQ(Coluna("MODELO").trimmed(), c.modelo);
            EXPECT_EQ(Valor("select HISTORICO from CAIXA_MOV").toString(), c.historico);
        } else {
            EXPECT_EQ(barra, QString::fromUtf8(c.falha));
            EXPECT_EQ(Conta("select count(*) from CAIXA_MOV"), 0);
        }
        EXPECT_EQ(gTipoDocFiscal, 2);
    }
    gEmiteNFCeFechamento = EmiteNFCeFechamento;
    EXPECT_EQ(VendasNoDispositivo(), 0);
}

// The order list (F1): the order slip on the slip printer of cupom.ini, the order confirmed as a
// plain list; the next F4 issues a CF-e again.
class ListaPedidos : public TCupsTeste<Fechamento> {
protected:
    void SetUp() override
    {
        NovaFila(QStringLiteral("pedidos"));
        Fechamento::SetUp();
        ASSERT_EQ(gNomeImpressora, FFila);
        SetRawCurrentPrinter(FFila);
    }
    // The slip printer is the one cupom.ini names.
    void AntesDosModulos() override { Escreve("cupom.ini", "[IMPRESSORA]\r\nNOME=" + FFila.toUtf8() + "\r\n"); }
    void TearDown() override
    {
        SetRawCurrentPrinter(QString());
        Fechamento::TearDown();
    }
};

TEST_F(ListaPedidos, SlipPrintedThenTheNextCloseIssuesACFe)
{
    Vende({ kArroz, kFeijao });
    const int lista = Pedido;
    {
        TModalDriver driver;
        Fecha({ { 1, "40,00" } }, driver);
        Tela->ListaPedidos1Click();
    }
    const QByteArray slip = FCups->WaitJobCount(FArquivo, 1);
    EXPECT_TRUE(slip.contains("RELATORIO DETALHADO DO PEDIDO")) << slip.toStdString();
    EXPECT_TRUE(slip.contains(QString::number(lista).rightJustified(10, '0').toLatin1())) << slip.toStdString();
    EXPECT_TRUE(slip.contains("FEIJAO CARIOCA 1KG")) << slip.toStdString();
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Coluna("MODELO").trimmed(), "XX");
    EXPECT_TRUE(Coluna("CHAVE_NFE").isEmpty());
    EXPECT_EQ(Valor("select HISTORICO from CAIXA_MOV").toString(), QStringLiteral("Pedido Nro: %1").arg(lista));
    EXPECT_DOUBLE_EQ(Valor("select VALOR from CAIXA_MOV").toDouble(), 33.39);
    EXPECT_EQ(Conta("select count(*) from MOVIMENTO_EST"), 2);
    EXPECT_EQ(VendasNoDispositivo(), 0);
    EXPECT_EQ(gTipoDocFiscal, 2);
    EXPECT_FALSE(gListaPedidos);

    Vende({ kAcucar });
    {
        TModalDriver driver;
        Fecha({ { 1, "4,59" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Coluna("MODELO").trimmed(), "59");
    EXPECT_EQ(Coluna("CHAVE_NFE").size(), 44);
    EXPECT_EQ(VendasNoDispositivo(), 1);
}

} // namespace

namespace {

// ---- Kind 0: the coupon finished by the closing on the virtual fiscal printer, its payment means
// named as in the terminal file.

class FechamentoECF : public Fechamento {
protected:
    void AntesDosModulos() override { Escreve("ArqVerifica.ini", fechamentoecf::ArqVerifica()); }

    void SetUp() override
    {
        Fechamento::SetUp();
        for (const char* tabela : { "PAF_REGISTRO_A2", "CONTROLEDOCECF", "CAIXA_MOV" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        fechamentoecf::ProgramaImpressora(*DmFsc->FscECF1, FPasta + QStringLiteral("/ECFVirtual"), false);
        ECF = PreparaECFVirtual(DmFsc->FscECF1->Pasta());
        Tela->PausaRegistroECFMs = 0;
        Tela->PausaNovaTentativaECFMs = 0;
    }

    void TearDown() override
    {
        if (ECF)
            ECF->OnAguardandoRespostaChange = nullptr;
        Fechamento::TearDown();
    }

    // A sale on the printer: rice 24,90 and beans 8,49 (33,39).
    void VendeECF()
    {
        gTipoDocFiscal = 0;
        Vende({ kArroz, kFeijao });
        ASSERT_EQ(ECF->Estado(), TFscECFEstado::estVenda);
    }

    // The order's discount and surcharge, saved as the payments window finds them.
    void Ajustes(double desconto, double acrescimo)
    {
        TDmPelgrum* dm = DmPelgrum;
        dm->CdsPedidos->Edit();
        dm->CdsPedidosDESCONTO->SetAsFloat(desconto);
        dm->CdsPedidosACRESCIMO->SetAsFloat(acrescimo);
        ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    }

    void Pagamento(int tipo, int forma, const char* descricao, double valor, double troco = 0, double desconto = 0)
    {
        fechamentoecf::SalvaPagamento(Pedido, tipo, forma, descricao, valor, troco, desconto);
    }
    void FechaComPagamentosSalvos() { fechamentoecf::FechaComPagamentosSalvos(*Tela); }

    // F4 with one cash payment of that amount, confirmed.
    void FechaEmDinheiro(const QString& valor)
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) {
            f->ActDinheiro->trigger();
            // Below the products' value (a discount) the window waits for F10.
            if (f->isVisible())
                f->ActConfirmar->trigger();
        });
        driver.OnNext<TFrmValorFormaPag>([valor](TFrmValorFormaPag* v) {
            v->EdtValor->setText(valor);
            v->BtnConfirmar->click();
        });
        Tela->ActFechamentoCupomExecute();
    }

    // The roll's lines of the documents of that kind ("CF", "CAN"), each document's lines after
    // its heading.
    QList<QStringList> Documentos(const QString& tipo) const
    {
        QFile f(ECF->ArquivoBobina());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QList<QStringList> r;
        bool dentro = false;
        QStringList linhas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (!linhas.isEmpty() && linhas.last().isEmpty())
            linhas.removeLast(); // after the last line break
        for (const QString& l : linhas) {
            if (l.startsWith(QLatin1String("#DOC|"))) {
                dentro = l.section(QLatin1Char('|'), 2, 2) == tipo;
                if (dentro)
                    r << QStringList();
            } else if (dentro)
                r.last() << l;
        }
        return r;
    }
    QStringList UltimoCupom() const
    {
        const QList<QStringList> cupons = Documentos(QStringLiteral("CF"));
        return cupons.isEmpty() ? QStringList() : cupons.last();
    }

    double A2(const char* descricao)
    {
        return Valor(QStringLiteral("select coalesce(sum(VALOR), 0) from PAF_REGISTRO_A2 where DESCRICAO = '%1'")
                         .arg(QString::fromUtf8(descricao)))
            .toDouble();
    }
    int LinhasA2() { return Conta("select count(*) from PAF_REGISTRO_A2"); }

    void Recusa(const char* operacao, int chamada = 1, bool depois = false)
    {
        ECF->ProgramaRecusa(
            { QLatin1String(operacao), chamada, depois, QStringLiteral("ERRO 99: COMANDO NAO EXECUTADO") });
    }

    // A hook of the printer's requests: before (true) or after (false) the named operation.
    void AoPedir(const char* operacao, bool antes, std::function<void()> acao)
    {
        ECF->OnAguardandoRespostaChange = [this, op = QString::fromLatin1(operacao), antes, acao] {
            if (ECF->AguardandoResposta() == antes && ECF->OperacaoAtual() == op)
                acao();
        };
    }

    TFscECF* ECF = nullptr;
};

const QString kPergunta = QStringLiteral("Impressora não responde, deseja tentar novamente");

// The subtotal: the order's discount as a negative adjustment, a surcharge in its place; a retry
// of a refused subtotal takes the discount once.
TEST_F(FechamentoECF, SubtotalTakesTheDiscountOnceOrTheSurchargeInstead)
{
    const struct {
        double desconto, acrescimo;
        bool recusa;
        const char* pago;
        QStringList linhas; // the subtotal's lines on the roll
    } casos[] = {
        { 5, 0, false, "28,39", { "SUBTOTAL R$ 33,39", "DESCONTO R$ -5,00", "TOTAL R$ 28,39" } },
        { 5, 2, false, "40,00", { "SUBTOTAL R$ 33,39", "ACRÉSCIMO R$ 2,00", "TOTAL R$ 35,39" } },
        { 5, 0, true, "28,39", { "SUBTOTAL R$ 33,39", "DESCONTO R$ -5,00", "TOTAL R$ 28,39" } },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.desconto).arg(c.acrescimo).arg(c.recusa).toStdString());
        VendeECF();
        Ajustes(c.desconto, c.acrescimo);
        if (c.recusa) {
            Recusa("SubtotalizaCupom");
            FDialogos.Expect(mtConfirmation, kPergunta, mbYes);
        }
        FechaEmDinheiro(QString::fromLatin1(c.pago));
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Coluna("CONFIRMADA"), "S");
        const QStringList cupom = UltimoCupom();
        const qsizetype i = cupom.indexOf(QStringLiteral("SUBTOTAL R$ 33,39"));
        ASSERT_GE(i, 0) << cupom.join('\n').toStdString();
        EXPECT_EQ(cupom.mid(i, 3), c.linhas);
        EXPECT_EQ(cupom.filter(QStringLiteral("SUBTOTAL")).size(), 1);
        EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
        EXPECT_EQ(Tela->JaHouveErroFechamento, c.recusa);
        Tela->JaHouveErroFechamento = false;
    }
}

// A card row is registered with its amount, cash-back and discount; the day's A2 takes what the
// customer paid, once the order is confirmed.
TEST_F(FechamentoECF, CardRowIsRegisteredWithCashBackAndItsA2AfterTheClosing)
{
    VendeECF();
    Pagamento(2, 4, "Cartão", 50, 10, 2);
    int linhasAntes = -1;
    AoPedir("FechaCupom", true, [&] { linhasAntes = LinhasA2(); });
    FechaComPagamentosSalvos();
    EXPECT_EQ(linhasAntes, 0);
    EXPECT_EQ(UltimoCupom().filter(QStringLiteral("CARTAO ")), QStringList({ "CARTAO 58,00" }));
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_DOUBLE_EQ(A2("Cartão"), 40);
    EXPECT_EQ(LinhasA2(), 1);
}

// The second of three payments refused: the retry registers it and the third; each payment is on
// the roll once and in the A2 once.
TEST_F(FechamentoECF, RetryAfterARefusedPaymentRegistersEachPaymentOnce)
{
    VendeECF();
    Pagamento(0, 1, "Dinheiro", 10);
    Pagamento(1, 2, "Cheque", 10);
    Pagamento(2, 4, "Cartão", 13.39);
    Recusa("EfetuaPagamento", 2);
    FDialogos.Expect(mtConfirmation, kPergunta, mbYes);
    FechaComPagamentosSalvos();
    EXPECT_EQ(FDialogos.Pending(), 0);
    const QStringList cupom = UltimoCupom();
    EXPECT_EQ(cupom.filter(QRegularExpression(QStringLiteral("^(DINHEIRO|CHEQUE|CARTAO) "))),
        QStringList({ "DINHEIRO 10,00", "CHEQUE 10,00", "CARTAO 13,39" }));
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_DOUBLE_EQ(A2("Dinheiro"), 10);
    EXPECT_DOUBLE_EQ(A2("Cheque"), 10);
    EXPECT_DOUBLE_EQ(A2("Cartão"), 13.39);
    EXPECT_EQ(LinhasA2(), 3);
    // Cash, cheque and card move the register, one credit each.
    EXPECT_EQ(Conta("select count(*) from CAIXA_MOV"), 3);
}

// Giving up with the printer in its payment phase: the coupon and the order cancelled, the day's
// A2 untouched, the closing abandoned with no failure message and the receipt printer kept.
TEST_F(FechamentoECF, GivingUpInThePaymentPhaseCancelsCouponAndOrder)
{
    DmFsc->FscPosPrinter1->Ativar();
    ASSERT_TRUE(DmFsc->FscPosPrinter1->Ativo());
    VendeECF();
    Pagamento(0, 1, "Dinheiro", 20);
    Pagamento(1, 2, "Cheque", 13.39);
    Recusa("EfetuaPagamento", 2);
    FDialogos.Expect(mtConfirmation, kPergunta, mbNo);
    FechaComPagamentosSalvos();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CANCELADO"), "S");
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_EQ(LinhasA2(), 0);
    EXPECT_EQ(Rastros(), 0);
    EXPECT_EQ(ECF->UltimoDocumento().Tipo, TFscECFTipoDocumento::CupomCancelado);
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    EXPECT_TRUE(Tela->TimerItens->isActive());
    EXPECT_FALSE(Tela->xFechamento);
    EXPECT_EQ(gTipoDocFiscal, 2);
    EXPECT_TRUE(DmFsc->FscPosPrinter1->Ativo());
    EXPECT_TRUE(Tela->JaHouveErroFechamento);
}

// Giving up with the printer off: the operator is told to switch it on; the order stays as it was.
TEST_F(FechamentoECF, GivingUpWithThePrinterOffLeavesTheOrder)
{
    VendeECF();
    Pagamento(0, 1, "Dinheiro", 40);
    AoPedir("SubtotalizaCupom", true, [&] { ECF->SetDesligada(true); });
    FDialogos.Expect(mtConfirmation, kPergunta, mbNo);
    FechaComPagamentosSalvos();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Tela->PnInforma->text(), QStringLiteral("Ligue a impressora para fechar o cupom!"));
    EXPECT_EQ(Coluna("CANCELADO"), "N");
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_EQ(LinhasA2(), 0);
    EXPECT_EQ(Rastros(), 0);
    ECF->OnAguardandoRespostaChange = nullptr;
    ECF->SetDesligada(false);
    ECF->Ativar();
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estVenda);
}

// The printer stops answering right after it closed the coupon: the final check fails (step 0);
// switched on again, Yes finishes the sale.
TEST_F(FechamentoECF, PrinterOffAtTheFinalCheckFinishesAfterYes)
{
    VendeECF();
    Pagamento(0, 1, "Dinheiro", 40);
    AoPedir("FechaCupom", false, [&] { ECF->SetDesligada(true); });
    FDialogos.Expect(mtConfirmation, kPergunta, mbYes);
    {
        TAoDialogo liga(FDialogos, kPergunta, [&] { ECF->SetDesligada(false); });
        FechaComPagamentosSalvos();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Documentos(QStringLiteral("CF")).size(), 1);
    EXPECT_TRUE(Documentos(QStringLiteral("CAN")).isEmpty());
    EXPECT_DOUBLE_EQ(A2("Dinheiro"), 40);
    EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
}

// The loop ending without success: the coupon and its order cancelled together; with the printer
// off nothing can be cancelled and the operator is told.
TEST_F(FechamentoECF, LoopEndingWithoutSuccessCancelsCouponAndOrder)
{
    for (bool ligaParaCancelar : { true, false }) {
        SCOPED_TRACE(ligaParaCancelar);
        const qsizetype cancelamentos = Documentos(QStringLiteral("CAN")).size();
        VendeECF();
        Pagamento(0, 1, "Dinheiro", 40);
        AoPedir("FechaCupom", false, [&] { ECF->SetDesligada(true); });
        FDialogos.Expect(mtConfirmation, kPergunta, mbYes).Expect(mtConfirmation, kPergunta, mbYes);
        FDialogos.Expect(mtError, QStringLiteral("O Cupom fiscal será cancelado!"));
        if (!ligaParaCancelar)
            FDialogos.Expect(mtWarning, QStringLiteral("Não foi possível cancelar o cupom. ECF esta desligado!"));
        {
            TAoDialogo liga(FDialogos, QStringLiteral("O Cupom fiscal será cancelado!"),
                [&] { ECF->SetDesligada(!ligaParaCancelar); });
            FechaComPagamentosSalvos();
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Coluna("CONFIRMADA"), "N");
        EXPECT_EQ(Coluna("CANCELADO"), ligaParaCancelar ? "S" : "N");
        EXPECT_EQ(Documentos(QStringLiteral("CAN")).size() - cancelamentos, ligaParaCancelar ? 1 : 0);
        EXPECT_EQ(LinhasA2(), 0);
        EXPECT_EQ(Rastros(), 0);
        ECF->OnAguardandoRespostaChange = nullptr;
        ECF->SetDesligada(false);
        ECF->Ativar();
    }
}

// F5 on the last coupon of a confirmed sale takes its A2 back once and returns the stock; on an
// open sale whose payments were saved it leaves the A2 alone.
TEST_F(FechamentoECF, CancellingTakesBackTheA2OfAConfirmedSaleOnly)
{
    const int estoque = Conta("select ESTOQUE from PRODUTOS where ID = 1");
    VendeECF();
    FechaEmDinheiro(QStringLiteral("40,00"));
    ASSERT_EQ(Coluna("CONFIRMADA"), "S");
    ASSERT_DOUBLE_EQ(A2("Dinheiro"), 33.39);
    EXPECT_EQ(Conta("select ESTOQUE from PRODUTOS where ID = 1"), estoque - 1);
    // F5 of this screen in kind 0, after the supervisor's release.
    gTipoDocFiscal = 0;
    FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma o Cancelamento do documento?"), mbYes);
    Tela->CancelarDocumentoECF(false, 2);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CANCELADO"), "S");
    EXPECT_NEAR(A2("Dinheiro"), 0, 1e-9);
    EXPECT_EQ(Conta("select ESTOQUE from PRODUTOS where ID = 1"), estoque);
    EXPECT_EQ(Documentos(QStringLiteral("CAN")).size(), 1);

    VendeECF();
    Pagamento(0, 1, "Dinheiro", 20);
    gTipoDocFiscal = 0;
    FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma o Cancelamento do documento?"), mbYes);
    Tela->CancelarDocumentoECF(false, 2);
    EXPECT_EQ(Coluna("CANCELADO"), "S");
    EXPECT_NEAR(A2("Dinheiro"), 0, 1e-9);
    EXPECT_EQ(Conta("select ESTOQUE from PRODUTOS where ID = 1"), estoque);
}

// F4 with the printer switched off and no state check set: the printer's silence is the warning
// that no coupon is open, not an error escaping the closing; the order stays as it was.
TEST_F(FechamentoECF, PrinterOffAtF4IsRefusedWithTheWarning)
{
    VendeECF();
    DmPelgrum->PAFECF->gVerEstadoECF = false;
    ECF->SetDesligada(true);
    FDialogos.Expect(mtWarning, QStringLiteral("Não há cupom aberto na impressora!"));
    Tela->ActFechamentoCupomExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_EQ(Coluna("CANCELADO"), "N");
    EXPECT_TRUE(Tela->TimerItens->isActive());
    ECF->SetDesligada(false);
}

// The closing text, as the printer takes it (code page 1252): each case's lines written by hand,
// the tax burden and the farewell after them.
TEST_F(FechamentoECF, ClosingTextLinesInCodePage1252)
{
    VendeECF();
    Executa(
        "insert into CLASSIFICACAO (ID, DESCRICAO, TIPO, APROPRIAR_ICMS_AP) values (90, 'ORDEM DE SERVICO', 4, 'N')");
    Executa("insert into CLASSIFICACAO (ID, DESCRICAO, TIPO, APROPRIAR_ICMS_AP) values (91, 'ORCAMENTO', 1, 'N')");
    Executa("insert into MESAS_ABERTAS (ID, STATUS, NUMERO_MESA) values (7, 1, '12')");
    Executa("insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO) values (901, 91, 1)");
    Executa("insert into BOMBAS_ABASTEC (ID, BOMBA_NUMERO) values (901, 91)");
    Executa("insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (901, 901, 901, '01')");
    Executa("insert into ABASTECIMENTOS (ID, NUM_BICO, LITROS, STATUS_ABASTEC, IDPRODUTO, DATA_ABAST, HORA_ABASTEC, "
            "AUTOMATICO) values (901, '01', 10, 1, 1, '2026-12-10', '2026-12-10 08:00:00', 'S')");
    Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, ID_BICO, ID_TANQUE, ID_BOMBA, EI, EF, "
                           "ID_ABASTECIMENTO) values (900, %1, 901, 901, 901, 1234.567, 1244.567, 901)")
                .arg(Pedido));
    TDmPelgrum* dm = DmPelgrum;
    const QByteArray ibpt = "Val Aprox trib. Fed. R$1,50 Est. R$0,75 Mun. R$0,00 Fonte IBPT\r\n";
    const QByteArray fim = "Obrigado! Volte sempre!!!";
    struct Caso {
        const char* nome;
        std::function<void()> prepara; // on the order and company in edit
        bool dav;
        QString notaManual, notaEletronica;
        QByteArray linhas; // before the tax burden
    };
    const QList<Caso> casos = {
        { "nada", [] {}, false, {}, {}, "" },
        { "PV", [&] { dm->CdsPedidosNUMPV->SetAsString("123"); }, true, {}, {}, "PV123\r\n" },
        { "DAV-OS",
            [&] {
                dm->CdsPedidosNUMDAV->SetAsString("55");
                dm->CdsPedidosID_CLASSIFICACAO->SetAsInteger(90);
            },
            true, {}, {}, "DAV-OS No.: 55 \r\n" },
        { "DAV",
            [&] {
                dm->CdsPedidosNUMDAV->SetAsString("55");
                dm->CdsPedidosID_CLASSIFICACAO->SetAsInteger(91);
            },
            true, {}, {}, "DAV55 \r\n" },
        { "notas", [] {}, false, "12A", " ", "NF: 12A\r\n" },
        { "autorizacao", [&] { dm->CdsPedidosNAUTORIZA_VIDALINK->SetAsString("000000001234"); }, false, {}, {},
            "Autoriza\xe7\xe3o No.: 000000001234\r\n" },
        { "conferencia",
            [&] {
                dm->CdsPedidosID_MESA->SetAsInteger(7);
                dm->CdsPedidosCER->SetAsInteger(7);
                dm->CdsPedidosCOO_CONF_MESA->SetAsInteger(1234);
            },
            false, {}, {}, "ECF: 001 - Confer\xeancia de Mesa - CER n\xba 0007 - COO n\xba 001234\r\n" },
        { "mesa",
            [&] {
                dm->CdsPedidosID_MESA->SetAsInteger(7);
                dm->CdsPedidosCER->SetAsInteger(0);
            },
            false, {}, "4321", "NF: 4321\r\nConsumo da Mesa 12 \x96 SEM EMISS\xc3O DE CONFER\xcaNCIA DE MESA\r\n" },
        { "encerrantes", [&] { dm->CdsPedidosABASTECIMENTO->SetAsString("S"); }, false, {}, {},
            "#CF:B01 EI0001234,567 EF0001244,567 V10,000A\r\n" },
        { "MG", [&] { dm->CdsEmpresaUF->SetAsString("MG"); }, false, {}, {}, "MINAS LEGAL: 123456781012202639\r\n" },
        { "DF", [&] { dm->CdsEmpresaUF->SetAsString("DF"); }, false, {}, {},
            "ESTABELECIMENTO INCLUIDO NO PROGRAMA DE\r\nCONCESSAO DE CREDITOS - LEI N\xba 4.159/08\r\n"
            "NOTA LEGAL: ICMS: 12,50\r\n" },
        { "DF sem total",
            [&] {
                dm->CdsEmpresaUF->SetAsString("DF");
                dm->CdsPedidosVALOR_TOTAL->SetAsFloat(0);
            },
            false, {}, {},
            "ESTABELECIMENTO INCLUIDO NO PROGRAMA DE\r\nCONCESSAO DE CREDITOS - LEI N\xba 4.159/08\r\n"
            "NOTA LEGAL: ICMS: 0,00\r\n" },
        { "PB", [&] { dm->CdsEmpresaUF->SetAsString("PB"); }, false, {}, {},
            "PARAIBA LEGAL - RECEITA CIDAD\xc3\r\nTORPEDO PREMIADO: 12345678000195 10122026 3999 12345678909\r\n" },
        { "placa",
            [&] {
                dm->CdsPedidosPLACA_VEIC->SetAsString("ABC1D23");
                dm->CdsPedidosODOMETRO->SetAsString("1500");
            },
            false, {}, {}, "Placa: ABC1D23 - Hodometro: 1500\r\n" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(dm->Dados_Pedido(Pedido, 0));
        dm->CdsEmpresa->Edit();
        dm->CdsEmpresaUF->SetAsString("SP");
        dm->CdsEmpresaCNPJ_CPF->SetAsString("12.345.678/0001-95");
        dm->CdsPedidos->Edit();
        dm->CdsPedidosDATA_ENTREGA->SetAsDateTime(EncodeDate(2026, 12, 10));
        dm->CdsPedidosVALOR_CARGA_TRIB->SetAsFloat(5);
        dm->CdsPedidosVALOR_TOTAL->SetAsFloat(40);
        dm->CdsPedidosCNPJCPF->SetAsString("123.456.789-09");
        dm->CdsPedidosVAL_CARGA_FED->SetAsFloat(1.5);
        dm->CdsPedidosVAL_CARGA_EST->SetAsFloat(0.75);
        dm->CdsPedidosVAL_CARGA_MUN->SetAsFloat(0);
        if (QByteArray(c.nome) == "MG" || QByteArray(c.nome) == "PB")
            dm->CdsPedidosVALOR_TOTAL->SetAsFloat(39.99);
        c.prepara();
        EXPECT_EQ(ToAnsi(MensagemFechamentoECF(c.dav, c.notaManual, c.notaEletronica)), c.linhas + ibpt + fim);
        dm->CdsPedidos->Cancel();
        dm->CdsEmpresa->Cancel();
    }

    // A table's conference: the caller's line, the state's lines and the burden, no farewell.
    dm->CdsEmpresa->Edit();
    dm->CdsEmpresaUF->SetAsString("MG");
    dm->CdsEmpresaCNPJ_CPF->SetAsString("12.345.678/0001-95");
    dm->CdsPedidos->Edit();
    dm->CdsPedidosDATA_ENTREGA->SetAsDateTime(EncodeDate(2026, 12, 10));
    dm->CdsPedidosVALOR_TOTAL->SetAsFloat(39.99);
    dm->CdsPedidosVAL_CARGA_FED->SetAsFloat(1.5);
    dm->CdsPedidosVAL_CARGA_EST->SetAsFloat(0.75);
    dm->CdsPedidosVAL_CARGA_MUN->SetAsFloat(0);
    EXPECT_EQ(ToAnsi(MensagemFechamentoECFMesa(QStringLiteral("CONFERÊNCIA DE MESA"))),
        "CONFER\xcaNCIA DE MESA\r\nMINAS LEGAL: 123456781012202639\r\n" + ibpt);
    dm->CdsPedidos->Cancel();
    dm->CdsEmpresa->Cancel();
}

// The closing text reaches the roll whole through F4: a table sale without conference, in a
// company of MG, each line as written by hand, the farewell last before the printer's end.
TEST_F(FechamentoECF, ClosingTextOnTheRoll)
{
    Executa("insert into MESAS_ABERTAS (ID, STATUS, NUMERO_MESA) values (7, 1, '12')");
    TDmPelgrum* dm = DmPelgrum;
    dm->CdsEmpresa->Edit();
    dm->CdsEmpresaUF->SetAsString("MG");
    dm->CdsEmpresaCNPJ_CPF->SetAsString("12.345.678/0001-95");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsEmpresa));
    VendeECF();
    dm->CdsPedidos->Edit();
    dm->CdsPedidosID_MESA->SetAsInteger(7);
    dm->CdsPedidosDATA_ENTREGA->SetAsDateTime(EncodeDate(2026, 12, 10));
    dm->CdsPedidosPLACA_VEIC->SetAsString("ABC1D23");
    dm->CdsPedidosODOMETRO->SetAsString("1500");
    dm->CdsPedidosVAL_CARGA_FED->SetAsFloat(1234.5);
    dm->CdsPedidosVAL_CARGA_EST->SetAsFloat(0.75);
    dm->CdsPedidosVAL_CARGA_MUN->SetAsFloat(0);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    FechaEmDinheiro(QStringLiteral("40,00"));
    ASSERT_EQ(Coluna("CONFIRMADA"), "S");
    const QByteArray esperado = "Consumo da Mesa 12 \x96 SEM EMISS\xc3O DE CONFER\xcaNCIA DE MESA\r\n"
                                "MINAS LEGAL: 123456781012202633\r\n"
                                "Placa: ABC1D23 - Hodometro: 1500\r\n"
                                "Val Aprox trib. Fed. R$1.234,50 Est. R$0,75 Mun. R$0,00 Fonte IBPT\r\n"
                                "Obrigado! Volte sempre!!!\r\nFIM DO CUPOM FISCAL";
    const QStringList cupom = UltimoCupom();
    const qsizetype i = cupom.indexOf(QStringLiteral("TROCO R$ 6,61"));
    ASSERT_GE(i, 0) << cupom.join('\n').toStdString();
    EXPECT_EQ(cupom.mid(i + 1).join(QStringLiteral("\r\n")), FromAnsi(esperado));
}

// Linked cards through the simulated TEF manager on a CF-e terminal: the receipts on the raw
// printer of a private print server.
class CartoesTEF : public TCupsTeste<Fechamento> {
protected:
    // The TEF type of the terminal (its manager's family) and whether the manager gives one copy
    // the terminal prints twice.
    explicit CartoesTEF(int pTipo = 0, bool pViaUnica = false)
        : FTipo(pTipo)
        , FViaUnica(pViaUnica)
        , FGer(pTipo == 1 ? QStringLiteral("ClientSitef.exe") : QStringLiteral("Tef_dial.exe"))
    {
    }
    void SetUp() override
    {
        ScaleSleeps(0.01);
        NovaFila(QStringLiteral("tef"));
        Fechamento::SetUp();
        SetRawCurrentPrinter(FFila);
        if (FTipo == 2)
            FGer.Config("familia=2\n");
        FGer.Inicia();
    }
    void AntesDosModulos() override
    {
        Escreve("ArqVerifica.ini",
            "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n[TEF]\r\nTEF=1\r\nNumCartoes=2\r\nTIPOTEF="
                + QByteArray::number(FTipo) + "\r\nVIAS=" + (FViaUnica ? "1" : "0")
                + "\r\nPathTEFDial=" + FGer.Pasta().toUtf8() + "\r\n");
    }
    // F4 paying with linked cards, each answered Yes to the linked-document question.
    void FechaComCartoes(const QList<std::pair<int, QString>>& pagamentos)
    {
        const QString vinculado = QString::fromUtf8("Deseja emitir documento vinculado para o pagamento?");
        for (int i = 0; i < pagamentos.size(); ++i)
            FDialogos.Expect(mtConfirmation, vinculado, mbYes);
        TModalDriver driver;
        Fecha(pagamentos, driver);
        Tela->ActFechamentoCupomExecute();
    }
    // Nothing reached this test's queue (the jobs of a sale are sent before F4 returns).
    bool NadaImpresso() const
    {
        QThread::msleep(300);
        return QFileInfo(FArquivo).size() == 0;
    }
    void TearDown() override
    {
        SetRawCurrentPrinter(QString());
        Fechamento::TearDown();
        ScaleSleeps(1);
    }
    QStringList Confirmados()
    {
        QStringList r;
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(
            QStringLiteral("select coalesce(CONFIRMADO, '') || ' ' || coalesce(NOME_REDE, '') || ' ' || "
                           "coalesce(NSU_DOC, '') || ' ' || coalesce(TIPO_TEF, '') from PEDIDO_FORMAPAG where "
                           "IDPEDIDO = %1 order by ID")
                .arg(Pedido));
        for (q.Open(); !q.Eof(); q.Next())
            r << q.Fields(0)->AsString();
        return r;
    }
    // A sale stopped with two linked cards approved: rows as the closing left them, the kept
    // answers with their owner, and the manager's own record of both.
    void VendaInterrompida(const char* confirmado1, const char* confirmado2, const char* estado1, const char* estado2)
    {
        Vende({ kFeijao });
        const struct {
            int n;
            const char* rede;
            const char* nsu;
            const char* valor;
            const char* confirmado;
        } cartoes[] = { { 1, "VISA", "000001", "400", confirmado1 }, { 2, "MASTER", "000002", "449", confirmado2 } };
        for (const auto& c : cartoes) {
            Executa(QStringLiteral(
                "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, VALOR, TROCO, DESCONTO, TIPO_DOCUMENTO, "
                "CONFIRMADO, VINCULAR, TIPO_TEF, NOME_REDE, NSU_DOC) values (gen_id(PEDIDO_FORMAPAG_ID, "
                "1), %1, 1, %2, 0, 0, 2, '%3', 'S', 'CREDITO', '%4', '%5')")
                        .arg(Pedido)
                        .arg(QString::fromLatin1(c.valor).toInt() / 100.0)
                        .arg(QLatin1String(c.confirmado), QLatin1String(c.rede), QLatin1String(c.nsu)));
            Escreve(QStringLiteral("INTPOS%1.001").arg(c.n),
                QByteArray("000-000 = CRT\r\n001-000 = 101010\r\n002-000 = 000000\r\n003-000 = ") + c.valor
                    + "\r\n009-000 = 0\r\n010-000 = " + c.rede + "\r\n011-000 = 10\r\n012-000 = " + c.nsu
                    + "\r\n027-000 = FIN" + c.nsu + "\r\n028-000 = 0\r\n030-000 = APROVADA\r\n");
            Escreve(QStringLiteral("INTPOS%1.dono").arg(c.n), "PEDIDO " + QByteArray::number(Pedido) + "\n");
        }
        FGer.Transacoes(QByteArray("000001;VISA;") + estado1 + ";400\n000002;MASTER;" + estado2 + ";449\n", 2);
    }

    int FTipo;
    bool FViaUnica;
    tefteste::Gerenciador FGer;
};

class CartoesTEFTipo1 : public CartoesTEF {
protected:
    CartoesTEFTipo1()
        : CartoesTEF(1)
    {
    }
};

class CartoesTEFTipo2 : public CartoesTEF {
protected:
    CartoesTEFTipo2()
        : CartoesTEF(2)
    {
    }
};

class CartoesTEFViaUnica : public CartoesTEF {
protected:
    CartoesTEFViaUnica()
        : CartoesTEF(0, true)
    {
    }
};

// The raw printer's receipt: the printer reset, the title and each receipt line a printed line.
const QByteArray kTituloTEF("\x1B\x40           CUPOM TEF VINCULADO           \r\n");
const QByteArray kSeparadorTEF("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");

TEST_F(CartoesTEF, DoisCartoesTipo0PrimeiroConfirmadoNaAprovacaoSegundoDepoisDoComprovante)
{
    FGer.Roteiro("CRT rede=VISA;codigo=22;recibo=LINHA A|LINHA B\nCRT rede=MASTER;codigo=10;recibo=LINHA C\n");
    Vende({ kFeijao });
    const QString vinculado = QString::fromUtf8("Deseja emitir documento vinculado para o pagamento?");
    FDialogos.Expect(mtConfirmation, vinculado, mbYes).Expect(mtConfirmation, vinculado, mbYes);
    {
        TModalDriver driver;
        Fecha({ { 3, "4,00" }, { 3, "4,49" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Confirmados(), QStringList({ "S VISA 000001 DEBITO", "S MASTER 000002 CREDITO" }));
    // The manager took the second card only once the first was confirmed.
    EXPECT_EQ(FGer.Operacoes(), "ATV CRT ATV CNF ATV CRT ATV CNF");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;C;400\n000002;MASTER;C;449\n");
    // One receipt per card, each from its own answer.
    const QByteArray titulo("\x1B\x40           CUPOM TEF VINCULADO           \r\n");
    EXPECT_EQ(Impressos(2), titulo + "LINHA A\r\nLINHA B\r\n\x0C" + titulo + "LINHA C\r\n\x0C")
        << Impressos(2).toStdString();
    // Nothing kept once the sale is over.
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS2.001"));
}

TEST_F(CartoesTEF, InicioDesfazOPendenteECancelaOConfirmadoDeUmaVendaNaoEmitida)
{
    VendaInterrompida("S", "N", "C", "P");
    FGer.Roteiro("CNC recibo=CANCELAMENTO VISA\n");
    FDialogos.Expect(
        mtWarning, QString::fromUtf8("Cancelada a Transação\r\rRede:   MASTER\rNSU:    000002\rValor:  4,49"));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Operacoes(), "ATV NCN ATV CNC ATV CNF");
    // The card still awaiting settlement is undone; the confirmed one cancelled, its cancellation
    // confirmed once its receipt is out.
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;X;400\n000002;MASTER;D;449\n000003;VISA;C;400\n");
    EXPECT_EQ(
        Impressos(1), QByteArray("\x1B\x40           CUPOM TEF VINCULADO           \r\nCANCELAMENTO VISA\r\n\x0C"));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS2.001"));
}

TEST_F(CartoesTEF, InicioConfirmaOsCartoesDeUmaVendaEmitida)
{
    // Stopped after the document, before the last confirmation and the clean-up. The manager
    // takes the confirmation (its status file) and records it a while later.
    VendaInterrompida("S", "N", "C", "P");
    Executa(QStringLiteral("update PEDIDO set CONFIRMADA = 'S' where ID = %1").arg(Pedido));
    FGer.Roteiro("CNF lento=500\n");
    FDialogos.Expect(mtWarning,
        QString::fromUtf8("Transação TEF efetuada. Favor re-imprimir último cupom.\r\nNSU(s): 000001,000002"));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    // Never undone nor cancelled: at most one more confirmation of each, which the manager's
    // record shows once it has acted on what it took.
    EXPECT_FALSE(FGer.Operacoes().contains("NCN"));
    EXPECT_FALSE(FGer.Operacoes().contains("CNC"));
    ASSERT_TRUE(FGer.EsperaLog("CNF MASTER 000002"));
    // As text: a byte array's failure shows only its first 32 bytes, short of the second state.
    EXPECT_EQ(FGer.Ler("transacoes").toStdString(), "000001;VISA;C;400\n000002;MASTER;C;449\n");
    EXPECT_EQ(Confirmados(), QStringList({ "S VISA 000001 CREDITO", "S MASTER 000002 CREDITO" }));
}

// At start-up the manager takes the second card's confirmation and never says so; the cashier gives
// up waiting. The card's copy stays for the next settling, and the cashier is told which card of
// the issued sale the manager has not confirmed, beside the one that was.
TEST_F(CartoesTEF, InicioDizQualCartaoDeUmaVendaEmitidaFicouSemConfirmacao)
{
    VendaInterrompida("S", "N", "C", "P");
    Executa(QStringLiteral("update PEDIDO set CONFIRMADA = 'S' where ID = %1").arg(Pedido));
    FGer.Roteiro("CNF semsts\n");
    DmPelgrum->PAFECF->gLimiteStatusTEF = 200;
    FDialogos.Expect(mtConfirmation, QString::fromUtf8("O Gerenciador Padrão não respondeu. Aguardar novamente?"), mbNo)
        .Expect(
            mtWarning, QString::fromUtf8("Transação TEF efetuada. Favor re-imprimir último cupom.\r\nNSU(s): 000001"))
        .Expect(mtWarning,
            QString::fromUtf8("A venda %1 foi emitida, mas o Gerenciador Padrão não confirmou a transação TEF: NSU(s) "
                              "000002 (MASTER).\r\nEla será confirmada na próxima abertura do sistema ou no próximo "
                              "pagamento TEF; até lá o gerenciador pode desfazê-la.")
                .arg(Pedido));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
    EXPECT_TRUE(QFile::exists(FPasta + "/INTPOS2.001"));
    EXPECT_EQ(Confirmados(), QStringList({ "S VISA 000001 CREDITO", "N MASTER 000002 CREDITO" }));
}

TEST_F(CartoesTEF, InicioDepoisDeUmaVendaCompletaNaoEnviaNada)
{
    Vende({ kFeijao });
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FGer.Pedidos(), 0);
}

TEST_F(CartoesTEF, SegundoCartaoRecusadoEDesistenciaCancelaOPrimeiro)
{
    FGer.Roteiro("CRT rede=VISA;linhas=0\nCRT recusa=CARTAO RECUSADO\nCNC recibo=CANCELAMENTO VISA\n");
    Vende({ kFeijao });
    const QString vinculado = QString::fromUtf8("Deseja emitir documento vinculado para o pagamento?");
    FDialogos.Expect(mtConfirmation, vinculado, mbYes)
        .Expect(mtConfirmation, vinculado, mbYes)
        .Expect(mtInformation, QStringLiteral("CARTAO RECUSADO"))
        .Expect(mtConfirmation, QStringLiteral("Erro ao realizar TEF. Tentar novamente?"), mbNo);
    {
        TModalDriver driver;
        Fecha({ { 3, "4,00" }, { 3, "4,49" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    // The first card, already confirmed, is cancelled with its receipt; the order stays open.
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;X;400\n000002;VISA;C;400\n");
    EXPECT_EQ(
        Impressos(1), QByteArray("\x1B\x40           CUPOM TEF VINCULADO           \r\nCANCELAMENTO VISA\r\n\x0C"));
    EXPECT_NE(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(VendasNoDispositivo(), 0);
    // The cancelled card no longer counts as paid: the next F4 charges it again.
    EXPECT_EQ(Confirmados(), QStringList({ "N VISA 000001 CREDITO", "N   " }));
}

TEST_F(CartoesTEFTipo1, DoisCartoesFicamPendentesAteOsComprovantes)
{
    FGer.Roteiro("CRT rede=VISA;codigo=33;linhas=2\nCRT rede=MASTER;codigo=10;linhas=2\n");
    Vende({ kFeijao });
    FechaComCartoes({ { 3, "4,00" }, { 3, "4,49" } });
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    // This manager takes the second card with the first unsettled: nothing is confirmed before
    // the receipts, each confirmed after its own.
    EXPECT_EQ(FGer.Operacoes(), "ATV CRT ATV CRT ATV CNF ATV CNF");
    EXPECT_EQ(Confirmados(), QStringList({ "S VISA 000001 DEBITO", "S MASTER 000002 CREDITO" }));
    // One answer holds both copies; the cut after the customer's.
    EXPECT_EQ(Impressos(2),
        kTituloTEF + "COMPROVANTE VISA VIA CLIENTE\r\nNSU 000001\r\n" + kSeparadorTEF
            + "COMPROVANTE VISA VIA ESTABELECIMENTO\r\nNSU 000001\r\n\x0C" + kTituloTEF
            + "COMPROVANTE MASTER VIA CLIENTE\r\nNSU 000002\r\n" + kSeparadorTEF
            + "COMPROVANTE MASTER VIA ESTABELECIMENTO\r\nNSU 000002\r\n\x0C");
}

TEST_F(CartoesTEFTipo2, ComprovanteEmDuasPassadas)
{
    FGer.Roteiro("CRT rede=VISA;codigo=21;linhas=2\n");
    Vende({ kFeijao });
    FechaComCartoes({ { 3, "8,49" } });
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Confirmados(), QStringList({ "S VISA 000001 DEBITO" }));
    EXPECT_EQ(FGer.Operacoes(), "ATV CRT ATV CNF");
    // The customer's copy (711), the separator, the shop's copy (715); never the 029 lines.
    EXPECT_EQ(Impressos(1),
        kTituloTEF + "COMPROVANTE VISA VIA CLIENTE\r\nNSU 000001\r\n" + kSeparadorTEF
            + "COMPROVANTE VISA VIA ESTABELECIMENTO\r\nNSU 000001\r\n\x0C");
}

TEST_F(CartoesTEFViaUnica, UmaViaImpressaDuasVezesComSeparador)
{
    FGer.Roteiro("CRT rede=VISA;recibo=LINHA A|LINHA B\n");
    Vende({ kFeijao });
    TVigiaTela vigia(*Tela);
    FechaComCartoes({ { 3, "8,49" } });
    EXPECT_EQ(Confirmados(), QStringList({ "S VISA 000001 CREDITO" }));
    EXPECT_EQ(Impressos(1), kTituloTEF + "LINHA A\r\nLINHA B\r\n" + kSeparadorTEF + "LINHA A\r\nLINHA B\r\n\x0C");
    // Between the copies the operator is asked to tear off the first, then the printing goes on.
    const qsizetype destaque = vigia.Textos.indexOf(QString::fromUtf8("Por favor, destaque a 1ª Via"));
    ASSERT_GT(destaque, 0) << vigia.Textos.join(" | ").toStdString();
    EXPECT_EQ(vigia.Textos.value(destaque - 1), "Imprimindo Cupom TEF");
    EXPECT_EQ(vigia.Textos.value(destaque + 1), "Imprimindo Cupom TEF");
}

TEST_F(CartoesTEF, EntradaBloqueadaEnquantoOComprovanteImprimeLiberadaNaPergunta)
{
    FGer.Roteiro("CRT rede=VISA;recibo=LINHA A\n");
    Vende({ kFeijao });
    SetRawCurrentPrinter(QStringLiteral("fila_que_nao_existe"));
    TVigiaTela vigia(*Tela);
    QStringList chegou;
    vigia.AoMudar = [&](const QString& t) {
        if (t == "Imprimindo Cupom TEF")
            chegou << QStringLiteral("imprimindo ") + (vigia.TeclaChega() ? "sim" : "nao");
    };
    const QString pergunta = QString::fromUtf8("Impressora não responde. Tentar novamente?");
    TAoDialogo aoPerguntar(FDialogos, pergunta, [&] {
        chegou << QStringLiteral("pergunta ") + (vigia.TeclaChega() ? "sim" : "nao");
        vigia.Marca();
        // The second attempt reaches the queue.
        SetRawCurrentPrinter(FFila);
    });
    FDialogos.Expect(mtConfirmation, QStringLiteral("Deseja emitir documento vinculado para o pagamento?"), mbYes)
        .Expect(mtConfirmation, pergunta, mbYes);
    {
        TModalDriver driver;
        Fecha({ { 3, "8,49" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(chegou, QStringList({ "imprimindo nao", "pergunta sim", "imprimindo nao" }));
    EXPECT_EQ(Impressos(1), kTituloTEF + "LINHA A\r\n\x0C");
    EXPECT_EQ(Confirmados(), QStringList({ "S VISA 000001 CREDITO" }));
    // Released once the sale is over.
    EXPECT_TRUE(vigia.TeclaChega());
}

TEST_F(CartoesTEF, RedeMaiorQueAColunaGuardadaCortadaEConfirmadaInteira)
{
    // Longer than NOME_REDE (20): the row's save must not fail after the approval.
    FGer.Roteiro("CRT rede=AMERICAN EXPRESS CARTOES DE CREDITO;linhas=0\n");
    Vende({ kFeijao });
    FechaComCartoes({ { 3, "8,49" } });
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Confirmados(), QStringList({ "S AMERICAN EXPRESS CAR 000001 CREDITO" }));
    // The manager is answered with the network as it gave it.
    EXPECT_EQ(FGer.Operacoes(), "ATV CRT ATV CNF");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;AMERICAN EXPRESS CARTOES DE CREDITO;C;849\n");
}

TEST_F(CartoesTEF, AprovacaoSemReciboNaoImprimeEConfirma)
{
    FGer.Roteiro("CRT rede=VISA;sem028\n");
    Vende({ kFeijao });
    FechaComCartoes({ { 3, "8,49" } });
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    // The kept answer without a receipt still gives the confirmation.
    EXPECT_EQ(FGer.Operacoes(), "ATV CRT ATV CNF");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;C;849\n");
    EXPECT_EQ(Confirmados(), QStringList({ "S VISA 000001 CREDITO" }));
    EXPECT_TRUE(NadaImpresso());
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
}

TEST_F(CartoesTEF, CartaoPOSCartaoEChequeVinculadosCadaUmComSeuComprovante)
{
    FGer.Roteiro("CHQ rede=CHEQUES;recibo=CHEQUE APROVADO\nCRT rede=MASTER;codigo=20;recibo=CARTAO APROVADO\n");
    Vende({ kFeijao });
    FDialogos.Expect(mtConfirmation, QStringLiteral("Deseja emitir documento vinculado para o pagamento?"), mbNo)
        .Expect(mtConfirmation, QStringLiteral("Deseja realizar consulta do cheque?"), mbYes)
        .Expect(mtConfirmation, QStringLiteral("Deseja emitir documento vinculado para o pagamento?"), mbYes);
    {
        TModalDriver driver;
        // The POS card first: the linked ones count against NumCartoes before the question.
        Fecha({ { 3, "2,49" }, { 2, "3,00" }, { 3, "3,00" } }, driver);
        driver.OnNext<TFrmDadosPOS>([](TFrmDadosPOS* pos) {
            pos->CbxTipoOperacao->setCurrentIndex(1);
            pos->CbxBandeiras->setCurrentIndex(pos->CbxBandeiras->findText(QStringLiteral("ELO")));
            pos->EdtNSU->setText(QStringLiteral("987654"));
            pos->BtnOK->click();
        });
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    // The cheque, first of two linked payments, is confirmed at its approval; the POS card never
    // reaches the manager.
    EXPECT_EQ(FGer.Operacoes(), "ATV CHQ ATV CNF ATV CRT ATV CNF");
    EXPECT_EQ(
        Confirmados(), QStringList({ "S ELO 987654 DEBITO", "S CHEQUES 000001 CREDITO", "S MASTER 000002 DEBITO" }));
    EXPECT_EQ(Impressos(2), kTituloTEF + "CHEQUE APROVADO\r\n\x0C" + kTituloTEF + "CARTAO APROVADO\r\n\x0C");
}

// The card undone after the CF-e: the CF-e is cancelled with it, the operator told why, so no sale
// stands paid by a card nobody charged.
TEST_F(CartoesTEF, FilaParadaENaoTentarDeNovoDesfazOCartaoECancelaOCFe)
{
    FGer.Roteiro("CRT rede=VISA\n");
    const double estoque
        = Valor(QStringLiteral("select ESTOQUE from PRODUTOS where EAN13 = '%1'").arg(kFeijao)).toDouble();
    Vende({ kFeijao });
    // A job the print server refuses never reached paper.
    SetRawCurrentPrinter(QStringLiteral("fila_que_nao_existe"));
    FDialogos.Expect(mtConfirmation, QStringLiteral("Deseja emitir documento vinculado para o pagamento?"), mbYes)
        .Expect(mtConfirmation, QString::fromUtf8("Impressora não responde. Tentar novamente?"), mbNo)
        .Expect(mtWarning, QString::fromUtf8("Cancelada a Transação\r\rRede:   VISA\rNSU:    000001\rValor:  8,49"))
        .Expect(mtError,
            QString::fromUtf8("O comprovante do cartão não foi impresso e a transação foi desfeita.\r\nO CF-e será "
                              "cancelado!"));
    {
        TModalDriver driver;
        Fecha({ { 3, "8,49" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Operacoes(), "ATV CRT ATV NCN");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;D;849\n");
    EXPECT_EQ(Confirmados(), QStringList({ "N VISA 000001 CREDITO" }));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
    // The CF-e issued and cancelled at the device, the order cancelled with its stock back, the
    // cancellation's extract printed, and the screen free.
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_TRUE(FDispositivo.Ler("sessoes").contains("|07000|")) << FDispositivo.Ler("sessoes").toStdString();
    EXPECT_EQ(Coluna("CANCELADO"), "S");
    EXPECT_EQ(Coluna("CHAVE_NFE").size(), 44);
    EXPECT_DOUBLE_EQ(
        Valor(QStringLiteral("select ESTOQUE from PRODUTOS where EAN13 = '%1'").arg(kFeijao)).toDouble(), estoque);
    EXPECT_TRUE(Extrato().contains("CANCELAMENTO"));
    EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
}

TEST_F(CartoesTEF, CopiaDaFuncaoAdministrativaDesfeitaAntesDoCartao)
{
    // F9's approval kept when the program stopped before its receipt.
    Escreve("INTPOS1.001",
        "000-000 = ADM\r\n001-000 = 101010\r\n009-000 = 0\r\n010-000 = VISA\r\n011-000 = 10\r\n012-000 = "
        "000001\r\n027-000 = FIN000001\r\n028-000 = 1\r\n029-001 = \"ADM\"\r\n030-000 = APROVADA\r\n");
    Escreve("INTPOS1.dono", "ADM\n");
    FGer.Transacoes("000001;VISA;P;0\n", 1);
    FGer.Roteiro("CRT rede=MASTER;recibo=CARTAO\n");
    Vende({ kFeijao });
    FDialogos.Expect(mtConfirmation, QStringLiteral("Deseja emitir documento vinculado para o pagamento?"), mbYes)
        .Expect(mtWarning, QString::fromUtf8("Cancelada a Transação\r\rRede:   VISA\rNSU:    000001\r"));
    {
        TModalDriver driver;
        Fecha({ { 3, "8,49" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    // Settled through its owner before the card's exchange could overwrite it.
    EXPECT_EQ(FGer.Operacoes(), "ATV NCN ATV CRT ATV CNF") << FGer.Log().toStdString();
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;D;0\n000002;MASTER;C;849\n");
    EXPECT_EQ(Impressos(1), kTituloTEF + "CARTAO\r\n\x0C");
}

TEST_F(CartoesTEF, InicioDesfazRespostaAprovadaNuncaLida)
{
    // The wait was given up (or the program stopped) with the approval already written.
    QFile r(FGer.Pasta() + "Resp/INTPOS.001");
    ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    r.write("000-000 = CRT\r\n001-000 = 101010\r\n003-000 = 400\r\n009-000 = 0\r\n010-000 = VISA\r\n011-000 = "
            "10\r\n012-000 = 000001\r\n027-000 = FIN000001\r\n028-000 = 0\r\n030-000 = APROVADA\r\n");
    r.close();
    FGer.Transacoes("000001;VISA;P;400\n", 1);
    FDialogos.Expect(
        mtWarning, QString::fromUtf8("Cancelada a Transação\r\rRede:   VISA\rNSU:    000001\rValor:  4,00"));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Operacoes(), "ATV NCN");
    EXPECT_EQ(FGer.Pedido(2),
        "000-000 = NCN\r\n001-000 = " + FGer.Pedido(2).mid(25, 6)
            + "\r\n010-000 = VISA\r\n012-000 = 000001\r\n027-000 = FIN000001\r\n999-999 = 0\r\n");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;D;400\n");
    EXPECT_FALSE(QFile::exists(FGer.Pasta() + "Resp/INTPOS.001"));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS0.001"));
}

TEST_F(CartoesTEF, TransacaoConfirmadaSoPelaLinhaConfirmadaDaRedeENSU)
{
    VendaInterrompida("S", "N", "C", "P");
    const struct {
        const char* rede;
        const char* nsu;
        bool confirmada;
    } casos[] = {
        { "VISA", "000001", true },
        { "MASTER", "000002", false },
        { "MASTER", "000001", false },
        // Text from the manager's file is a value, never SQL.
        { "VISA", "000001' or '1'='1", false },
        { "X' or 1=1 --", "000001", false },
    };
    const QString arquivo = FPasta + "/resposta.txt";
    for (const auto& c : casos) {
        Escreve("resposta.txt", QByteArray("000-000 = CRT\r\n010-000 = ") + c.rede + "\r\n012-000 = " + c.nsu + "\r\n");
        EXPECT_EQ(DmPelgrum->PAFECF->TransasaoTEFConfirmada(arquivo), c.confirmada) << c.rede << " " << c.nsu;
    }
    EXPECT_FALSE(DmPelgrum->PAFECF->TransasaoTEFConfirmada(FPasta + "/nenhuma.txt"));
    // Values longer than the columns are looked up as the closing stored them: the network's
    // start, the NSU's end.
    Executa(QStringLiteral("update PEDIDO_FORMAPAG set NOME_REDE = 'AMERICAN EXPRESS CAR', NSU_DOC = '2345678901' "
                           "where IDPEDIDO = %1 and NSU_DOC = '000001'")
                .arg(Pedido));
    Escreve("resposta.txt", "000-000 = CRT\r\n010-000 = AMERICAN EXPRESS CARTOES\r\n012-000 = 12345678901\r\n");
    EXPECT_TRUE(DmPelgrum->PAFECF->TransasaoTEFConfirmada(arquivo));
    Escreve("resposta.txt", "000-000 = CRT\r\n010-000 = AMERICAN EXPRESS CARTOES\r\n012-000 = 12345678902\r\n");
    EXPECT_FALSE(DmPelgrum->PAFECF->TransasaoTEFConfirmada(arquivo));
}

// ---- F9: the manager's own menu, its receipt on the terminal's printer.

TEST_F(CartoesTEF, F9NumTerminalCFeImprimeNaImpressoraComum)
{
    FGer.Roteiro("ADM rede=VISA;recibo=ADM LINHA 1|ADM LINHA 2\n");
    Tela->ActTEFAdmExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Operacoes(), "ATV ADM ATV CNF");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;C;\n");
    EXPECT_EQ(Impressos(1), kTituloTEF + "ADM LINHA 1\r\nADM LINHA 2\r\n\x0C");
    EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
}

TEST_F(CartoesTEF, F9ComprovanteNaoImpressoDesfeitoNoTipo0)
{
    FGer.Roteiro("ADM rede=VISA;recibo=ADM LINHA\n");
    SetRawCurrentPrinter(QStringLiteral("fila_que_nao_existe"));
    FDialogos.Expect(mtConfirmation, QString::fromUtf8("Impressora não responde. Tentar novamente? "), mbNo)
        .Expect(mtWarning, QString::fromUtf8("Cancelada a Transação\r\rRede:   VISA\rNSU:    000001\r"));
    Tela->ActTEFAdmExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Operacoes(), "ATV ADM ATV NCN");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;D;\n");
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
}

TEST_F(CartoesTEFTipo1, F9ComprovanteNaoImpressoConfirmadoEPedeReimpressao)
{
    FGer.Roteiro("ADM rede=VISA;recibo=ADM LINHA\n");
    SetRawCurrentPrinter(QStringLiteral("fila_que_nao_existe"));
    // This manager has already settled it: confirmed, the operator reprints from its menu.
    FDialogos.Expect(mtConfirmation, QString::fromUtf8("Impressora não responde. Tentar novamente? "), mbNo)
        .Expect(mtInformation, QString::fromUtf8("Transação TEF confirmada. Favor reimprimir a ultima transação!"));
    Tela->ActTEFAdmExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Operacoes(), "ATV ADM ATV CNF");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;C;\n");
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
}

TEST_F(FechamentoECF, F9ComImpressoraFiscalDesligadaSoAvisa)
{
    gTipoDocFiscal = 0;
    ECF->SetDesligada(true);
    FDialogos.Expect(mtInformation, QStringLiteral("ECF Desligada! Ligue-a e tente novamente!"));
    Tela->ActTEFAdmExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    // No request reached the manager's folder.
    EXPECT_FALSE(QFileInfo::exists(FPasta + "/Tef_Dial/Req/IntPos.001"));
    EXPECT_FALSE(QFileInfo::exists(FPasta + "/Tef_Dial/Req/IntPos.tmp"));
}

TEST_F(FechamentoECF, F9ComCupomAbertoAvisaEDeixaAVenda)
{
    VendeECF();
    FDialogos.Expect(mtWarning, QStringLiteral("Existe um cupom fiscal aberto e deverá se cancelado!"));
    Tela->ActTEFAdmExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estVenda);
    EXPECT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), Pedido);
    EXPECT_FALSE(QFileInfo::exists(FPasta + "/Tef_Dial/Req/IntPos.001"));
}

// ---- Linked cards on a fiscal-printer terminal: the network's discount in the subtotal, the
// receipt as the coupon's linked voucher, the give-up undoing the cards.

class CartoesTEFECF : public FechamentoECF {
protected:
    void SetUp() override
    {
        ScaleSleeps(0.01);
        FechamentoECF::SetUp();
        FGer.Inicia();
    }
    void TearDown() override
    {
        FechamentoECF::TearDown();
        ScaleSleeps(1);
    }
    void AntesDosModulos() override
    {
        Escreve("ArqVerifica.ini",
            fechamentoecf::ArqVerifica() + "[TEF]\r\nTEF=1\r\nNumCartoes=2\r\nTIPOTEF=0\r\nVIAS=0\r\nPathTEFDial="
                + FGer.Pasta().toUtf8() + "\r\n");
    }
    // A card row the payments window saved as linked: the closing charges it through the manager.
    void CartaoVinculado(double valor)
    {
        Pagamento(2, 4, "Cartão", valor);
        Executa(QStringLiteral("update PEDIDO_FORMAPAG set VINCULAR = 'S', CONFIRMADO = 'N' where IDPEDIDO = %1 and "
                               "TIPO_DOCUMENTO = 2 and NSU_DOC is null")
                    .arg(Pedido));
    }
    QStringList Cartoes()
    {
        QStringList r;
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(QStringLiteral(
            "select CONFIRMADO || ' ' || NOME_REDE || ' ' || cast(DESCONTO as numeric(9, 2)) from PEDIDO_FORMAPAG "
            "where IDPEDIDO = %1 and TIPO_DOCUMENTO = 2 order by ID")
                            .arg(Pedido));
        for (q.Open(); !q.Eof(); q.Next())
            r << q.Fields(0)->AsString();
        return r;
    }

    // The coupon's two linked cards approved, the first confirmed, as a stopped closing leaves
    // them: rows, kept answers with their owner, the manager's own record.
    void CartoesAprovados()
    {
        const struct {
            int n;
            const char* rede;
            const char* nsu;
            const char* valor;
            const char* confirmado;
        } cartoes[] = { { 1, "VISA", "000001", "2000", "S" }, { 2, "MASTER", "000002", "1339", "N" } };
        for (const auto& c : cartoes) {
            Executa(QStringLiteral(
                "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, DESCRICAO, VALOR, TROCO, DESCONTO, "
                "TIPO_DOCUMENTO, CONFIRMADO, VINCULAR, TIPO_TEF, NOME_REDE, NSU_DOC) values "
                "(gen_id(PEDIDO_FORMAPAG_ID, "
                "1), %1, 4, 'Cartão', %2, 0, 0, 2, '%3', 'S', 'CREDITO', '%4', '%5')")
                        .arg(Pedido)
                        .arg(QString::fromLatin1(c.valor).toInt() / 100.0)
                        .arg(QLatin1String(c.confirmado), QLatin1String(c.rede), QLatin1String(c.nsu)));
            Escreve(QStringLiteral("INTPOS%1.001").arg(c.n),
                QByteArray("000-000 = CRT\r\n001-000 = 101010\r\n002-000 = 000000\r\n003-000 = ") + c.valor
                    + "\r\n009-000 = 0\r\n010-000 = " + c.rede + "\r\n011-000 = 10\r\n012-000 = " + c.nsu
                    + "\r\n027-000 = FIN" + c.nsu + "\r\n028-000 = 0\r\n030-000 = APROVADA\r\n");
            Escreve(QStringLiteral("INTPOS%1.dono").arg(c.n), "PEDIDO " + QByteArray::number(Pedido) + "\n");
        }
        FGer.Transacoes("000001;VISA;C;2000\n000002;MASTER;P;1339\n", 2);
    }

    tefteste::Gerenciador FGer;
};

TEST_F(CartoesTEFECF, InicioConfirmaOsCartoesDoCupomQueAImpressoraFechou)
{
    VendeECF();
    CartoesAprovados();
    // The coupon closed on paper; the program stopped before the order learnt so.
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    ASSERT_TRUE(paf->IniciaFechamentoCupom(QStringLiteral("D"), QStringLiteral("0,00")));
    ASSERT_TRUE(paf->RegistraFormaPagtoCupom(QStringLiteral("CARTAO"), 33.39));
    ASSERT_TRUE(paf->TerminaFechamentoCupom(QStringLiteral("Obrigado")));
    ASSERT_NE(Coluna("CONFIRMADA"), "S");
    FDialogos.Expect(mtWarning,
        QString::fromUtf8("Transação TEF efetuada. Favor re-imprimir último cupom.\r\nNSU(s): 000001,000002"));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Operacoes(), "ATV CNF");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;C;2000\n000002;MASTER;C;1339\n");
    EXPECT_EQ(Cartoes(), QStringList({ "S VISA 0.00", "S MASTER 0.00" }));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS2.001"));
}

TEST_F(CartoesTEFECF, InicioDesfazOsCartoesDoCupomAindaAberto)
{
    VendeECF();
    CartoesAprovados();
    FGer.Roteiro("CNC linhas=0;mensagem=CANCELADA\n");
    FDialogos
        .Expect(mtWarning, QString::fromUtf8("Cancelada a Transação\r\rRede:   MASTER\rNSU:    000002\rValor:  13,39"))
        .Expect(mtInformation, QStringLiteral("CANCELADA"));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Operacoes(), "ATV NCN ATV CNC ATV CNF");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;X;2000\n000002;MASTER;D;1339\n000003;VISA;C;2000\n");
}

TEST_F(CartoesTEFECF, InicioComAImpressoraMudaSoAvisa)
{
    VendeECF();
    CartoesAprovados();
    ECF->SetDesligada(true);
    FDialogos.Expect(mtWarning,
        QString::fromUtf8("Venda %1 com impressora fiscal sem resposta: as transações TEF "
                          "aguardam a conclusão do pedido.\r\nNSU(s): 000001, 000002")
            .arg(Pedido));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Pedidos(), 0);
    EXPECT_TRUE(QFile::exists(FPasta + "/INTPOS1.001"));
    EXPECT_TRUE(QFile::exists(FPasta + "/INTPOS2.001"));
}

TEST_F(CartoesTEFECF, DescontoDaRedeJuntaSeAoDoPedidoEOAcrescimoOSubstitui)
{
    const struct {
        double acrescimo;
        double cartao;
        double dinheiro;
        const char* roteiro;
        QStringList subtotal; // the subtotal's lines on the roll
        QStringList pagamentos;
    } casos[] = {
        // DESCONTO 5,00 and the network's 1,00: one discount of 6,00.
        { 0, 28.39, 0, "CRT rede=VISA;desconto=100;recibo=VIA DO CLIENTE\n",
            { "SUBTOTAL R$ 33,39", "DESCONTO R$ -6,00", "TOTAL R$ 27,39" }, { "CARTAO 27,39" } },
        // A surcharge replaces the whole discount, the network's too.
        { 2, 35.39, 1, "CRT rede=VISA;desconto=100;linhas=0\n",
            { "SUBTOTAL R$ 33,39", "ACRÉSCIMO R$ 2,00", "TOTAL R$ 35,39" }, { "DINHEIRO 1,00", "CARTAO 34,39" } },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.acrescimo);
        VendeECF();
        Ajustes(5, c.acrescimo);
        if (c.dinheiro > 0)
            Pagamento(0, 1, "Dinheiro", c.dinheiro);
        CartaoVinculado(c.cartao);
        FGer.Roteiro(c.roteiro);
        const int antes = FGer.Pedidos();
        FechaComPagamentosSalvos();
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Coluna("CONFIRMADA"), "S");
        const QStringList cupom = UltimoCupom();
        const qsizetype i = cupom.indexOf(QStringLiteral("SUBTOTAL R$ 33,39"));
        ASSERT_GE(i, 0) << cupom.join('\n').toStdString();
        EXPECT_EQ(cupom.mid(i, 3), c.subtotal);
        EXPECT_EQ(cupom.filter(QRegularExpression(QStringLiteral("^(DINHEIRO|CARTAO) "))), c.pagamentos);
        EXPECT_EQ(Cartoes(), QStringList({ "S VISA 1.00" }));
        EXPECT_EQ(FGer.Operacoes().section(QLatin1Char(' '), antes), "ATV CRT ATV CNF");
        EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    }
    // The first sale's receipt went out as the coupon's linked voucher.
    const QList<QStringList> vinculados = Documentos(QStringLiteral("CC"));
    ASSERT_EQ(vinculados.size(), 1);
    EXPECT_EQ(vinculados.first().filter(QStringLiteral("VIA DO CLIENTE")).size(), 1)
        << vinculados.first().join('\n').toStdString();
}

TEST_F(CartoesTEFECF, DesistenciaCancelaOCupomEResolveOsCartoes)
{
    VendeECF();
    CartaoVinculado(20);
    CartaoVinculado(13.39);
    // The first card confirmed at its approval, the second awaiting; the printer refuses the
    // first payment and the operator gives up.
    FGer.Roteiro("CRT rede=VISA;linhas=0\nCRT rede=MASTER;linhas=0\nCNC recibo=CANCELAMENTO VISA\n");
    Recusa("EfetuaPagamento");
    FDialogos.Expect(mtConfirmation, kPergunta, mbNo)
        .Expect(mtWarning, QString::fromUtf8("Cancelada a Transação\r\rRede:   MASTER\rNSU:    000002\rValor:  13,39"));
    FechaComPagamentosSalvos();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CANCELADO"), "S");
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    // Nothing left with the manager: the awaiting card undone, the confirmed one cancelled with
    // its receipt on the printer once the coupon was cancelled.
    EXPECT_EQ(FGer.Operacoes(), "ATV CRT ATV CNF ATV CRT ATV NCN ATV CNC ATV CNF") << FGer.Log().toStdString();
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;X;2000\n000002;MASTER;D;1339\n000003;VISA;C;2000\n");
    // The cancellation's receipt is the only document after the cancelled coupon.
    EXPECT_EQ(Documentos(QStringLiteral("CF")).size(), 1);
    const QList<QStringList> relatorios = Documentos(QStringLiteral("RG"));
    ASSERT_FALSE(relatorios.isEmpty());
    EXPECT_EQ(relatorios.last().filter(QStringLiteral("CANCELAMENTO VISA")).size(), 1);
    EXPECT_EQ(LinhasA2(), 0);
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS2.001"));
}

// The cancellation's receipt cut short by the paper running out on its first line: "Yes" once the
// paper is back prints it whole, and the cancellation stays confirmed with nothing left open.
TEST_F(CartoesTEFECF, ComprovanteDoCancelamentoSemPapelSimImprimeDeNovo)
{
    VendeECF();
    CartaoVinculado(20);
    CartaoVinculado(13.39);
    FGer.Roteiro("CRT rede=VISA;linhas=0\nCRT rede=MASTER;linhas=0\nCNC recibo=CANCELAMENTO VISA|VIA DO CLIENTE\n");
    Recusa("EfetuaPagamento");
    const auto anterior = ECF->OnDepoisAbreRelatorioGerencial;
    ECF->OnDepoisAbreRelatorioGerencial = [this, anterior] {
        if (anterior)
            anterior();
        ECF->SetSemPapel(true);
    };
    const QString tentar = QString::fromUtf8("Impressora não responde. Tentar novamente? ");
    FDialogos.Expect(mtConfirmation, kPergunta, mbNo)
        .Expect(mtWarning, QString::fromUtf8("Cancelada a Transação\r\rRede:   MASTER\rNSU:    000002\rValor:  13,39"))
        .Expect(mtCustom, QStringLiteral("ECF Sem papel. Verifique!"))
        .Expect(mtConfirmation, tentar, mbYes);
    {
        TAoDialogo papel(FDialogos, tentar, [this, anterior] {
            ECF->OnDepoisAbreRelatorioGerencial = anterior;
            ECF->SetSemPapel(false);
        });
        FechaComPagamentosSalvos();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CANCELADO"), "S");
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    EXPECT_EQ(FGer.Operacoes(), "ATV CRT ATV CNF ATV CRT ATV NCN ATV CNC ATV CNF") << FGer.Log().toStdString();
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;X;2000\n000002;MASTER;D;1339\n000003;VISA;C;2000\n");
    // The report cut short is closed; the next one holds the whole receipt.
    const QList<QStringList> relatorios = Documentos(QStringLiteral("RG"));
    ASSERT_GE(relatorios.size(), 2);
    EXPECT_TRUE(relatorios.at(relatorios.size() - 2).filter(QStringLiteral("CANCELAMENTO VISA")).isEmpty());
    const QStringList ultimo = relatorios.last();
    const qsizetype inicio = ultimo.indexOf(QStringLiteral("CANCELAMENTO VISA"));
    ASSERT_GE(inicio, 0) << ultimo.join('\n').toStdString();
    EXPECT_EQ(ultimo.value(inicio + 1), QStringLiteral("VIA DO CLIENTE")) << ultimo.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
}

// A linked voucher left open (a receipt cut short) is closed before the cancellation's receipt,
// which then prints at once: no question about a printer that answers. (This printer reports
// the voucher as a report.)
TEST_F(CartoesTEFECF, CancelamentoFechaOVinculadoAbertoAntesDoComprovante)
{
    VendeECF();
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    ASSERT_TRUE(paf->IniciaFechamentoCupom(QStringLiteral("D"), QStringLiteral("0,00")));
    ASSERT_TRUE(paf->RegistraFormaPagtoCupom(QStringLiteral("CARTAO"), 33.39));
    ASSERT_TRUE(paf->TerminaFechamentoCupom(QStringLiteral("Obrigado")));
    ASSERT_TRUE(paf->AbreCupomNaoFiscalECF(0, QStringLiteral("CARTAO"), ECF->NumCupom(), 33.39));
    ASSERT_EQ(ECF->Estado(), TFscECFEstado::estRelatorio);
    Escreve("INTPOS1.001",
        "000-000 = CRT\r\n001-000 = 101010\r\n002-000 = 000000\r\n003-000 = 3339\r\n009-000 = 0\r\n010-000 = "
        "VISA\r\n011-000 = 10\r\n012-000 = 000001\r\n027-000 = FIN000001\r\n028-000 = 0\r\n030-000 = APROVADA\r\n");
    FGer.Transacoes("000001;VISA;C;3339\n", 1);
    FGer.Roteiro("CNC recibo=CANCELAMENTO VISA|VIA DO CLIENTE\n");
    EXPECT_TRUE(paf->CancelaTransacaoTEF(1, {}));
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Operacoes(), "ATV CNC ATV CNF") << FGer.Log().toStdString();
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;X;3339\n000002;VISA;C;3339\n");
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    // The voucher closed as it was; the receipt whole in the report after it.
    const QList<QStringList> vinculados = Documentos(QStringLiteral("CC"));
    ASSERT_EQ(vinculados.size(), 1);
    EXPECT_TRUE(vinculados.first().filter(QStringLiteral("CANCELAMENTO VISA")).isEmpty());
    const QList<QStringList> relatorios = Documentos(QStringLiteral("RG"));
    ASSERT_FALSE(relatorios.isEmpty());
    const qsizetype inicio = relatorios.last().indexOf(QStringLiteral("CANCELAMENTO VISA"));
    ASSERT_GE(inicio, 0) << relatorios.last().join('\n').toStdString();
    EXPECT_EQ(relatorios.last().value(inicio + 1), QStringLiteral("VIA DO CLIENTE"));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
}

TEST_F(CartoesTEF, NovoF4ReaproveitaAAprovacaoGuardadaDoPedido)
{
    // The closing stopped after the second approval, before the document: the order is still
    // open with both approvals kept.
    VendaInterrompida("S", "N", "C", "P");
    fechamentoecf::FechaComPagamentosSalvos(*Tela);
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    // No second charge: the kept approval is confirmed after the document, nothing requested.
    EXPECT_EQ(FGer.Operacoes(), "ATV CNF");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;C;400\n000002;MASTER;C;449\n");
    EXPECT_EQ(Confirmados(), QStringList({ "S VISA 000001 CREDITO", "S MASTER 000002 CREDITO" }));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS2.001"));
}

// The closing stopped after an approval kept for this order, and the card's amount is not the one
// that approval paid (5,49 approved, 4,49 asked): the kept approval is undone, never taken for the
// row, and the card is asked again for the amount of the row.
TEST_F(CartoesTEF, NovoF4DesfazAAprovacaoGuardadaDeOutroValor)
{
    VendaInterrompida("S", "N", "C", "P");
    Escreve(QStringLiteral("INTPOS2.001"),
        "000-000 = CRT\r\n001-000 = 101010\r\n002-000 = 000000\r\n003-000 = 549\r\n009-000 = 0\r\n010-000 = "
        "MASTER\r\n011-000 = 10\r\n012-000 = 000002\r\n027-000 = FIN000002\r\n028-000 = 0\r\n030-000 = "
        "APROVADA\r\n");
    FGer.Transacoes("000001;VISA;C;400\n000002;MASTER;P;549\n", 2);
    FGer.Roteiro("CRT rede=ELO\n");
    FDialogos.ExpectContaining(mtWarning, QString::fromUtf8("R$ 4,49")).ExpectKind(mtWarning);
    fechamentoecf::FechaComPagamentosSalvos(*Tela);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    // The approval of 5,49 undone at the manager; the row paid by a new approval of 4,49.
    EXPECT_TRUE(FGer.Ler("transacoes").contains("000002;MASTER;D;549\n")) << FGer.Ler("transacoes").toStdString();
    EXPECT_TRUE(FGer.Operacoes().contains("CRT")) << FGer.Operacoes().toStdString();
    EXPECT_EQ(Confirmados().value(0), "S VISA 000001 CREDITO");
    EXPECT_TRUE(Confirmados().value(1).startsWith("S ELO ")) << Confirmados().value(1).toStdString();
}

// ---- What the manager hands back is an approval only when it says so, for this request and the
// amount asked: garbage, an answer cut short or an approval of another amount pays nothing.

struct RespostaForjada {
    const char* nome;
    QByteArray roteiro;
    QByteArray forjada; // the answer's bytes ("@ID@": the request's identification); none: the script's
    QByteArray transacoes; // the manager's record afterwards
    const char* nsuSeguinte; // the sound approval's that follows
    std::function<void(TScriptedDialogs&)> dialogos; // what the operator is told of it
    int limiteMs = 0; // how long the terminal waits for this request's answer; 0: the terminal's own
};

// A failure names the case, not its bytes.
void PrintTo(const RespostaForjada& r, std::ostream* os)
{
    *os << r.nome;
}

// 4 KB of random bytes, the same at every run.
QByteArray BytesAleatorios()
{
    QRandomGenerator gerador(73);
    QByteArray b(4096, '\0');
    for (char& c : b)
        c = char(gerador.bounded(256));
    return b;
}

void RespostaInvalida(TScriptedDialogs& d, const char* motivo)
{
    d.Expect(mtInformation,
        QString::fromUtf8("Resposta inválida do Gerenciador Padrão: %1.\r\nA transação não foi aceita.")
            .arg(QString::fromUtf8(motivo)));
}

const RespostaForjada kRespostasForjadas[] = {
    { "bytes aleatorios", "CRT forjada=resposta\n", BytesAleatorios(), "", "000001",
        [](TScriptedDialogs& d) { RespostaInvalida(d, "sem a identificação deste pedido (campo 001)"); } },
    { "so a identificacao", "CRT forjada=resposta\n", "001-000 = @ID@\r\n", "", "000001",
        [](TScriptedDialogs& d) { RespostaInvalida(d, "sem o resultado da transação (campo 009)"); } },
    { "aprovacao cortada", "CRT forjada=resposta\n",
        "000-000 = CRT\r\n001-000 = @ID@\r\n002-000 = 000000\r\n003-000 = 3798\r\n009-0", "", "000001",
        [](TScriptedDialogs& d) { RespostaInvalida(d, "sem o resultado da transação (campo 009)"); } },
    { "so a linha de aprovacao", "CRT forjada=resposta\n", "009-000 = 0\r\n", "", "000001",
        [](TScriptedDialogs& d) { RespostaInvalida(d, "sem a identificação deste pedido (campo 001)"); } },
    { "aprovacao de outro valor", "CRT rede=VISA;valor=4000\n", {}, "000001;VISA;D;4000\n", "000002",
        [](TScriptedDialogs& d) {
            d.Expect(mtWarning,
                 QString::fromUtf8("O Gerenciador Padrão aprovou R$ 40,00, mas o valor pedido foi R$ 37,98.\r\nA "
                                   "transação será desfeita e não foi aceita."))
                .Expect(mtWarning,
                    QString::fromUtf8("Cancelada a Transação\r\rRede:   VISA\rNSU:    000001\rValor:  40,00"));
        } },
    // An amount no reader takes for one is told as such, never as an amount left out.
    { "aprovacao de valor negativo", "CRT rede=VISA;valor=-1000\n", {}, "000001;VISA;D;-1000\n", "000002",
        [](TScriptedDialogs& d) {
            d.Expect(mtWarning,
                 QString::fromUtf8("O Gerenciador Padrão aprovou a transação com um valor que não é válido (campo "
                                   "003: \"-1000\"), mas o valor pedido foi R$ 37,98.\r\nA transação será desfeita "
                                   "e não foi aceita."))
                .Expect(mtWarning,
                    QString::fromUtf8("Cancelada a Transação\r\rRede:   VISA\rNSU:    000001\rValor:  -10,00"));
        } },
    { "aprovacao de valor com 20 digitos", "CRT rede=VISA;valor=12345678901234567890\n", {},
        "000001;VISA;D;12345678901234567890\n", "000002",
        [](TScriptedDialogs& d) {
            d.Expect(mtWarning,
                 QString::fromUtf8("O Gerenciador Padrão aprovou a transação com um valor que não é válido (campo "
                                   "003: \"12345678901234567890\"), mas o valor pedido foi R$ 37,98.\r\nA transação "
                                   "será desfeita e não foi aceita."))
                .Expect(mtWarning,
                    QString::fromUtf8(
                        "Cancelada a Transação\r\rRede:   VISA\rNSU:    000001\rValor:  12345678901234567890"));
        } },
    // An approval of another request is no answer to this one: once the operator stops waiting,
    // the reason is told, not an empty box.
    { "aprovacao sob a identificacao de outro pedido", "CRT forjada=resposta\n",
        "000-000 = CRT\r\n001-000 = 999999\r\n002-000 = 000000\r\n003-000 = 3798\r\n009-000 = 0\r\n"
        "010-000 = VISA\r\n012-000 = 000555\r\n027-000 = FIN555\r\n030-000 = APROVADA\r\n",
        "", "000001",
        [](TScriptedDialogs& d) {
            d.Expect(mtConfirmation, QString::fromUtf8("O Gerenciador Padrão não respondeu. Aguardar novamente?"), mbNo)
                .ExpectContaining(mtInformation,
                    QString::fromUtf8("O Gerenciador Padrão respondeu a outra transação (campo 001 \"999999\"; a "
                                      "desta é \""));
        },
        500 },
};

class CartoesTEFForjados : public CartoesTEF, public ::testing::WithParamInterface<RespostaForjada> { };

TEST_P(CartoesTEFForjados, NadaPagoEAVendaSegueAberta)
{
    const RespostaForjada& c = GetParam();
    FGer.Roteiro(c.roteiro);
    if (!c.forjada.isEmpty())
        FGer.Forja(QStringLiteral("resposta"), c.forjada);
    Vende({ kArroz, kFeijao, kAcucar });
    FDialogos.Expect(mtConfirmation, QStringLiteral("Deseja emitir documento vinculado para o pagamento?"), mbYes);
    c.dialogos(FDialogos);
    FDialogos.Expect(mtConfirmation, QStringLiteral("Erro ao realizar TEF. Tentar novamente?"), mbNo);
    const int limite = DmPelgrum->PAFECF->gLimiteRespostaTEF;
    if (c.limiteMs > 0)
        DmPelgrum->PAFECF->gLimiteRespostaTEF = c.limiteMs;
    {
        TModalDriver driver;
        Fecha({ { 3, "37,98" } }, driver);
        Tela->ActFechamentoCupomExecute();
    }
    DmPelgrum->PAFECF->gLimiteRespostaTEF = limite;
    EXPECT_EQ(FDialogos.Pending(), 0);
    for (const auto& r : FDialogos.Records())
        EXPECT_FALSE(r.Text.trimmed().isEmpty()) << "an empty box";
    // No CF-e at the device, the order open, its card row unpaid and nothing left to confirm.
    EXPECT_EQ(VendasNoDispositivo(), 0);
    EXPECT_TRUE(Coluna("CHAVE_NFE").isEmpty());
    EXPECT_NE(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Confirmados(), QStringList({ "N   " }));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
    EXPECT_FALSE(FGer.Operacoes().contains("CNF")) << FGer.Operacoes().toStdString();
    EXPECT_EQ(FGer.Ler("transacoes"), c.transacoes);
    EXPECT_TRUE(NadaImpresso());

    // The sale goes on: paid by a sound approval, its CF-e issued with that card.
    FGer.Roteiro("CRT rede=MASTER\n");
    const int antes = FGer.Pedidos();
    fechamentoecf::FechaComPagamentosSalvos(*Tela);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Confirmados(), QStringList({ QStringLiteral("S MASTER %1 CREDITO").arg(QLatin1String(c.nsuSeguinte)) }));
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(FGer.Operacoes().section(QLatin1Char(' '), antes), "ATV CRT ATV CNF");
}

INSTANTIATE_TEST_SUITE_P(Respostas, CartoesTEFForjados, ::testing::ValuesIn(kRespostasForjadas),
    [](const ::testing::TestParamInfo<RespostaForjada>& i) {
        return QString::fromLatin1(i.param.nome).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

} // namespace
