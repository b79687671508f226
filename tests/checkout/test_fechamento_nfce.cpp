// Kind 1 at the sale screen on the demo database: F4 paid in cash issues the order's NFC-e with
// the simulated authority, its DANFE on the private print server's "Laser" queue; the authority
// stopped gives the offline note; a refusal leaves the order pending; a printer that fails after
// the note is recorded is told and the sale stands.
#include "catalog/uDmProdutos.h"
#include "checkout/uFechamentoVenda.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmLiberacao.h"
#include "checkout/uFrmListaContigencia.h"
#include "checkout/uFrmNFCeEmitida.h"
#include "checkout/uFrmNFCePendente.h"
#include "core/uFrmMensageemProd.h"
#include "core/uLibrary.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/FscNFeDANFCeFortes.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "fiscal/nfce/FscNFeWebServices.h"
#include "fiscal/nfce/dfePedidosNFe.h"
#include "fiscal/nfce/uNFCeContingencia.h"
#include "fuel/uDmPosto.h"
#include "platform/comp/FscECF.h"
#include "tests/checkout/FechamentoECFSupport.h"
#include "tests/support/DFeTeste.h"
#include "tests/support/DialogoArquivoTeste.h"
#include "tests/support/LinhaPresaTeste.h"
#include "tests/support/PdfTeste.h"
#include "tests/support/PrivateCups.h"
#include "tests/support/SefazSimTeste.h"
#include "tests/support/TestPki.h"
#include "tests/support/VendaDemoTeste.h"
#include "tests/support/VigiaTelaTeste.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <unistd.h>

namespace {

const char* const kFeijaoNFCe = "7891234000026"; // 8.49, stock 200

class FechamentoNFCe : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        IniciaModulos();
        AbreCaixa();
        ConfiguraNFCe(sim);
        ASSERT_TRUE(sim.Iniciar()) << sim.Erro.toStdString();
        Tela = AbreTela();
    }

    // The first pending order picked from the right-click list, on a screen with no order.
    void EscolhePendente()
    {
        DmPelgrum->Dados_Pedido(0, 0);
        TModalDriver driver;
        driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) { l->EscolheLinha(); });
        Tela->ReenviarPendentes1->trigger();
    }

public:
    static std::unique_ptr<TFrmEmiCupom> AbreTela() { return AbreTelaNFCe(); }

protected:
    void TearDown() override
    {
        Tela.reset();
        VendaDemoTeste::TearDown();
    }

    // F2 with the identification confirmed, one bag of beans, F4 in kind 1 paid 10,49 in cash;
    // depois answers the window that opens after the payments, when given.
    void VendeEFecha(TModalDriver::TAction depois = {})
    {
        Vende();
        Fecha(depois);
    }
    void Vende() { Pedido = Vende(*Tela); }
    void Fecha(TModalDriver::TAction depois = {}) { Fecha(*Tela, std::move(depois)); }

public:
    static int Vende(TFrmEmiCupom& tela)
    {
        {
            TModalDriver driver;
            driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
            tela.ActIncluirCupomExecute();
        }
        tela.EdtProduto->setText(QString::fromLatin1(kFeijaoNFCe));
        tela.EdtProdutoExit();
        tela.TimerItensTimer();
        tela.TimerItens->stop();
        return DmPelgrum->CdsPedidosID->AsInteger();
    }
    static void Fecha(TFrmEmiCupom& tela, TModalDriver::TAction depois = {})
    {
        gTipoDocFiscal = 1;
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
        driver.OnNext<TFrmValorFormaPag>([](TFrmValorFormaPag* v) {
            v->EdtValor->setText(QStringLiteral("10,49"));
            v->BtnConfirmar->click();
        });
        if (depois)
            driver.OnNextModal(depois);
        tela.ActFechamentoCupomExecute();
    }

protected:
    QString Coluna(const char* coluna)
    {
        return Valor(QStringLiteral("select %1 from PEDIDO where ID = %2").arg(QLatin1String(coluna)).arg(Pedido))
            .toString();
    }
    int Autorizacoes() const { return sim.Chamadas("/H/SP/ws/NFeAutorizacao4.asmx"); }
    // The orders of the pending list, as it shows them.
    static QStringList PedidosPendentes()
    {
        TFrmNFCePendente lista;
        lista.AbreLista();
        QStringList ids;
        for (lista.CdsLista->First(); !lista.CdsLista->Eof(); lista.CdsLista->Next())
            ids << lista.CdsLista->FieldByName(QStringLiteral("ID"))->AsString();
        return ids;
    }
    QByteArray XmlGuardado(const QString& chave)
    {
        QString xml;
        DmPelgrum->LocalizaXMLBanco(xml, chave);
        return xml.toUtf8();
    }
    double Estoque() { return Valor("select ESTOQUE from PRODUTOS where EAN13 = '7891234000026'").toDouble(); }
    // What the order leaves in the till: its credits less its debits.
    double NoCaixa()
    {
        return Valor(QStringLiteral("select coalesce(sum(case when DC = 'D' then -VALOR else VALOR end), 0) from "
                                    "CAIXA_MOV where IDPEDIDO = %1")
                         .arg(Pedido))
            .toDouble();
    }
    // The cancellation event the authority registered for that note, in its own files.
    QString EventoNaAutoridade(const QString& chave) const
    {
        return sim.Estado() + QStringLiteral("/eventos/") + chave + QStringLiteral("/110111-1.xml");
    }
    // Every note the authority holds on exactly one order, and every note it holds cancelled on an
    // order the books hold as cancelled.
    void CadaNotaEmUmPedido()
    {
        const QStringList notas = QDir(sim.Estado() + QStringLiteral("/notas")).entryList({ QStringLiteral("*.prot") });
        EXPECT_FALSE(notas.isEmpty());
        for (const QString& nota : notas) {
            const QString chave = nota.section(QLatin1Char('.'), 0, 0);
            EXPECT_EQ(Valor(QStringLiteral("select count(*) from PEDIDO where CHAVE_NFE = '%1'").arg(chave)).toInt(), 1)
                << chave.toStdString();
            const bool cancelada = QFile::exists(EventoNaAutoridade(chave));
            EXPECT_EQ(
                Valor(
                    QStringLiteral("select count(*) from PEDIDO where CHAVE_NFE = '%1' and CANCELADO = 'S'").arg(chave))
                    .toInt(),
                cancelada ? 1 : 0)
                << chave.toStdString();
        }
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

    // A second process of this program runs the child test FechamentoNFCeQuedaProcesso.teste on
    // this program folder (named by the variable) and must end with saida.
    void ParaNoFilho(const char* variavel, const char* teste, int saida)
    {
        // The embedded engine lets one process at a time open the file: everything of this one
        // lets go.
        Tela.reset();
        FModulos.reset();
        // The simulator was started while the database was open and inherited the engine's
        // descriptor of the file, with its lock: started again on the same port and state, it lets
        // go of it.
        sim.Parar();
        ASSERT_TRUE(sim.Iniciar(sim.Porta)) << sim.Erro.toStdString();
        QProcess filho;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(variavel), FPasta);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        filho.setProcessEnvironment(env);
        filho.setProcessChannelMode(QProcess::MergedChannels);
        filho.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=FechamentoNFCeQuedaProcesso.") + QLatin1String(teste) });
        ASSERT_TRUE(filho.waitForFinished(120000)) << filho.readAll().toStdString();
        ASSERT_EQ(filho.exitStatus(), QProcess::NormalExit) << filho.readAll().toStdString();
        ASSERT_EQ(filho.exitCode(), saida) << filho.readAll().toStdString();
    }

    dfeteste::TSefazSim sim;
    TPrivateCups Cups; // its own per test: a queue added stays for the server's life
    std::unique_ptr<TFrmEmiCupom> Tela;
    int Pedido = 0;
};

TEST_F(FechamentoNFCe, AuthorisedNoteStoredConfirmedAndPrintedOnLaser)
{
    const QString fila = Cups.AddQueue(QStringLiteral("Laser"));
    const double estoque = Estoque();
    VendeEFecha();
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Coluna("PROTOCOLO_NFE").size(), 15);
    EXPECT_EQ(Coluna("RECIBO_NFE").size(), 15);
    EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "1");
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Coluna("MODELO").trimmed(), "65");
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    EXPECT_EQ(Autorizacoes(), 1);
    EXPECT_DOUBLE_EQ(Estoque(), estoque - 1);
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1").arg(Pedido)).toInt(), 1);
    EXPECT_EQ(gTipoDocFiscal, 2);

    // The stored nfeProc: valid against the published schema, its signature verified by xmlsec1
    // with the test CA as the only trusted root.
    const QString chave = Coluna("CHAVE_NFE");
    ASSERT_EQ(chave.size(), 44);
    const QByteArray proc = XmlGuardado(chave);
    ASSERT_TRUE(proc.contains("<nfeProc")) << proc.left(200).toStdString();
    const QString arquivo = dfeteste::GravarTemp(QStringLiteral("nfeProc.xml"), proc);
    QByteArray saida;
    EXPECT_EQ(dfeteste::Executar(QStringLiteral("xmllint"),
                  { QStringLiteral("--noout"), QStringLiteral("--schema"),
                      dfeteste::PastaSchemas() + QStringLiteral("/procNFe_v4.00.xsd"), arquivo },
                  &saida),
        0)
        << saida.toStdString();
    EXPECT_EQ(dfeteste::Executar(QStringLiteral("xmlsec1"),
                  { QStringLiteral("--verify"), QStringLiteral("--id-attr:Id"),
                      QStringLiteral("http://www.portalfiscal.inf.br/nfe:infNFe"), QStringLiteral("--trusted-pem"),
                      TTestPki::Instancia().CA.ArquivoCertPEM, arquivo },
                  &saida),
        0)
        << saida.toStdString();

    // One DANFE job on the "Laser" queue.
    EXPECT_TRUE(Cups.WaitJobCount(fila, 1).startsWith("%PDF")) << Cups.ErrorLog().toStdString();
}

TEST_F(FechamentoNFCe, StoppedAuthorityGivesTheOfflineNoteSentLaterUnchanged)
{
    Cups.AddQueue(QStringLiteral("Laser"));
    sim.Parar();
    QString aviso;
    VendeEFecha(Barra(aviso));
    EXPECT_EQ(aviso, QString::fromUtf8("Existe notas emitidas em contingência pendente de envio!"));
    EXPECT_TRUE(Coluna("CHAVE_NFE").startsWith("NFe"));
    EXPECT_EQ(Coluna("PROTOCOLO_NFE"), "CONT.OFFLINE");
    EXPECT_EQ(Coluna("RECIBO_NFE"), "CONT.OFFLINE");
    EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "9");
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_TRUE(DmPelgrum->VerificaNFeContingencia());
    const QString offline = Coluna("CHAVE_NFE");
    const QByteArray assinada = XmlGuardado(offline);
    const auto digest = [](const QByteArray& x) { return x.mid(x.indexOf("<DigestValue>"), 42); };

    // Back up where it was: the contingency send records it, the signed note as it was.
    ASSERT_TRUE(sim.Iniciar(sim.Porta)) << sim.Erro.toStdString();
    EXPECT_EQ(nfcecontingencia::EnviaNFCeContingencia(*DmPelgrum, Pedido), nfcecontingencia::TEnvio::Autorizada);
    EXPECT_EQ(Coluna("CHAVE_NFE"), offline.mid(3));
    EXPECT_EQ(Coluna("STATUS_NFE"), "150");
    EXPECT_EQ(digest(XmlGuardado(offline)), digest(assinada));
    EXPECT_FALSE(DmPelgrum->VerificaNFeContingencia());
}

TEST_F(FechamentoNFCe, RefusalIsShownAndTheOrderStaysPending)
{
    sim.Falhas("[cStat]\nnota=297\n");
    FDialogos.ExpectContaining(mtCustom, "297 - ");
    QString barra;
    VendeEFecha(Barra(barra));
    EXPECT_EQ(barra, QString::fromUtf8("Erro ao emitir a NFCe. Use a opção de pendentes!"));
    EXPECT_EQ(Coluna("CHAVE_NFE"), "");
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_EQ(Autorizacoes(), 1);
    EXPECT_TRUE(DmPelgrum->VerificaNFCePendente());
    EXPECT_FALSE(DmPelgrum->VerificaNFeContingencia());
}

// The note is the sale's once recorded: a DANFE that cannot print is told, the sale confirmed.
TEST_F(FechamentoNFCe, NoLaserQueuePrintErrorShownSaleConfirmed)
{
    FDialogos.ExpectContaining(mtCustom, "Impressora \"Laser\" não encontrada");
    VendeEFecha();
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Autorizacoes(), 1);
}

// The note recorded and the steps after it failed: the cashier reads that the note is valid and
// that the sale is finished from the pending list, not that the emission failed; the order is in
// the pending list, and its resend, in the kind the resend sets, runs only those steps for the
// NFC-e it holds: no second note, no CF-e.
TEST_F(FechamentoNFCe, RecordedNoteWhoseStepsFailedIsResentAsTheNFCeItHolds)
{
    Cups.AddQueue(QStringLiteral("Laser"));
    const double estoque = Estoque();
    DmPelgrum->CdsCaixaMov->AfterPost = [](TDataSet*) { throw Exception(QStringLiteral("falha simulada")); };
    Vende();
    FDialogos.ExpectContaining(mtCustom, "falha simulada")
        .ExpectContaining(mtWarning,
            QString::fromUtf8("foi emitida, mas a venda do pedido %1 não foi gravada.\r\nA NFC-e é válida: não "
                              "registre a venda de novo. Finalize-a pela opção de pendentes")
                .arg(Pedido));
    Fecha();
    DmPelgrum->CdsCaixaMov->AfterPost = nullptr;
    EXPECT_EQ(FDialogos.Pending(), 0);
    const QString chave = Coluna("CHAVE_NFE");
    ASSERT_EQ(chave.size(), 44);
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_DOUBLE_EQ(Estoque(), estoque);
    EXPECT_EQ(PedidosPendentes(), QStringList { QString::number(Pedido) });

    EscolhePendente();
    ASSERT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), Pedido);
    ASSERT_EQ(gTipoDocFiscal, 2);
    Tela->ActFechamentoCupomExecute();
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Coluna("CHAVE_NFE"), chave);
    EXPECT_EQ(Coluna("MODELO").trimmed(), "65");
    EXPECT_EQ(Autorizacoes(), 1);
    EXPECT_EQ(VendasNoDispositivo(), 0);
    EXPECT_DOUBLE_EQ(Estoque(), estoque - 1);
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1").arg(Pedido)).toInt(), 1);
}

// Another terminal holds a row the record of the authorised note writes (the day's register A2 of
// cash, which the first sale made) and does not let it go: the record of the note authorised, by
// the send's answer or, that answer lost, by the query that follows, waits a bounded time and gives
// up whole; the cashier reads that the note was issued and is valid, and that the sale is finished
// from the pending list, which records it with the same note and sends nothing again.
TEST_F(FechamentoNFCe, AuthorisedNoteWhoseRecordGivesUpIsToldValidAndFinishedFromThePendingList)
{
    Cups.AddQueue(QStringLiteral("Laser"));
    VendeEFecha();
    ASSERT_EQ(Coluna("CONFIRMADA"), "S");
    // The authorisation's answer came; or it was lost and the query found the note authorised.
    for (const char* falhas : { "", "[FecharProximas]\nNFeAutorizacao4=1\n" }) {
        SCOPED_TRACE(falhas);
        sim.Falhas(falhas);
        const double estoque = Estoque();
        const int autorizacoes = Autorizacoes();
        Vende();
        {
            TLinhaPresa presa(FBanco, QStringLiteral("update PAF_REGISTRO_A2 set VALOR = VALOR"));
            FDialogos.ExpectContaining(mtWarning,
                QString::fromUtf8("foi emitida, mas a venda do pedido %1 não foi gravada: outro terminal está gravando "
                                  "os mesmos registros e não os liberou a tempo.\r\nA NFC-e é válida: não registre a "
                                  "venda de novo. Finalize-a pela opção de pendentes")
                    .arg(Pedido));
            Fecha();
            EXPECT_EQ(FDialogos.Pending(), 0);
        }
        EXPECT_EQ(Autorizacoes(), autorizacoes + 1);
        const QString chave = Coluna("CHAVE_NFE_ENVIO");
        ASSERT_EQ(chave.size(), 44);
        EXPECT_EQ(Coluna("CHAVE_NFE"), "");
        EXPECT_EQ(Coluna("CONFIRMADA"), "N");
        EXPECT_DOUBLE_EQ(Estoque(), estoque);
        EXPECT_EQ(Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1").arg(Pedido)).toInt(), 0);
        // The sale stays on show.
        EXPECT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), Pedido);
        EXPECT_EQ(PedidosPendentes(), QStringList { QString::number(Pedido) });

        EscolhePendente();
        ASSERT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), Pedido);
        {
            TModalDriver driver;
            driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
            Tela->ActFechamentoCupomExecute();
        }
        EXPECT_EQ(Coluna("CONFIRMADA"), "S");
        EXPECT_EQ(Coluna("CHAVE_NFE"), chave);
        EXPECT_EQ(Autorizacoes(), autorizacoes + 1);
        EXPECT_DOUBLE_EQ(Estoque(), estoque - 1);
        EXPECT_EQ(Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1").arg(Pedido)).toInt(), 1);
    }
    CadaNotaEmUmPedido();
}

// Another terminal holds the row of the NFC-e numbers while F4 draws one: the cashier reads why in
// Portuguese, never the engine's words; no number is used, nothing is sent and the order waits in
// the pending list, from which it is finished with the next number once the row is let go.
TEST_F(FechamentoNFCe, NumbersRowHeldAtF4IsToldInPortugueseAndNothingIsSent)
{
    Cups.AddQueue(QStringLiteral("Laser"));
    VendeEFecha();
    ASSERT_EQ(Coluna("CONFIRMADA"), "S");
    const int numero = Coluna("NUMERO_DOC").toInt();
    Vende();
    {
        TLinhaPresa presa(FBanco, QStringLiteral("update NFE_NUMERACAO set NUMERO = NUMERO"));
        FDialogos.Expect(mtCustom,
            QString::fromUtf8("Outro terminal está gravando os mesmos registros e não os liberou a tempo; nada desta "
                              "operação foi gravado.\r\nTente novamente em instantes."));
        QString barra;
        Fecha(Barra(barra));
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(barra, QString::fromUtf8("Erro ao emitir a NFCe. Use a opção de pendentes!"));
    }
    EXPECT_EQ(Autorizacoes(), 1);
    EXPECT_EQ(Coluna("NUMERO_DOC"), "");
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_EQ(PedidosPendentes(), QStringList { QString::number(Pedido) });

    EscolhePendente();
    ASSERT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), Pedido);
    gTipoDocFiscal = 1;
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Coluna("NUMERO_DOC").toInt(), numero + 1);
    EXPECT_EQ(Autorizacoes(), 2);
    CadaNotaEmUmPedido();
}

// ---- F5 in kind 1 ----------------------------------------------------------------------------

// The supervisor who releases F5.
void CadastraSupervisor()
{
    gConexao->ExecuteDirect(
        QStringLiteral("insert into USUARIOS (ID, USUARIO, SENHA, ATIVO, TIPO_USUARIO, ID_PERFIL) values "
                       "(2, 'SUPER', '%1', 'T', 1, 1)")
            .arg(EmbaralhaTexto(QStringLiteral("Chefe"), cChaveSistema)));
}

// F5 released by the supervisor; the issued list, when it opens, picks its note or is closed.
enum class TListaEmitidas { NaoAbre, Escolhe, Fecha };
void F5NFCe(TFrmEmiCupom& tela, TListaEmitidas lista)
{
    TModalDriver driver;
    driver.OnNext<TFrmLiberacao>([](TFrmLiberacao* f) {
        f->EdtUsuario->setText(QStringLiteral("SUPER"));
        f->EdtSenha->setText(QStringLiteral("Chefe"));
        f->EdtSenhaEnter();
    });
    if (lista != TListaEmitidas::NaoAbre)
        driver.OnNext<TFrmNFCeEmitida>([lista](TFrmNFCeEmitida* l) {
            l->EscolheLinha();
            if (lista == TListaEmitidas::Fecha)
                l->reject();
        });
    gTipoDocFiscal = 1;
    RunGuarded([&tela] { tela.ActCancelarCupomExecute(); });
}

// F5 in kind 1: the supervisor's release, the issued list, the cancellation event; 135 cancels the
// order with the supervisor's id and returns its stock and its money in the till; a cancelled note
// is not picked again.
TEST_F(FechamentoNFCe, F5CancelsTheIssuedNoteByTheEvent)
{
    Cups.AddQueue(QStringLiteral("Laser"));
    CadastraSupervisor();
    // The issued list is today's by the program's clock; the authority stamps the real moment.
    FreezeClock(TDateTime::FromQDateTime(QDateTime::currentDateTime()));
    const double estoque = Estoque();
    VendeEFecha();
    ASSERT_EQ(Coluna("STATUS_NFE"), "100");
    ASSERT_DOUBLE_EQ(Estoque(), estoque - 1);
    // 10,49 paid, 2,00 back as change.
    ASSERT_NEAR(NoCaixa(), 8.49, 0.001);
    const QString chave = Coluna("CHAVE_NFE");

    // The question names the note as the CF-e's names its sale: number and series (from its key),
    // order, terminal, total.
    FDialogos.ExpectContaining(mtConfirmation,
        QStringLiteral("Confirma o cancelamento da NFCe Chave Nº: \r\n") + chave
            + QStringLiteral("\r\n\r\nNFC-e %1 da série %2\r\nPedido %3 do caixa 001, total R$ 8,49, ")
                  .arg(chave.mid(25, 9).toInt())
                  .arg(chave.mid(22, 3).toInt())
                  .arg(Pedido),
        mbYes);
    F5NFCe(*Tela, TListaEmitidas::Escolhe);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CANCELADO"), "S");
    EXPECT_EQ(Coluna("STATUS_NFE"), "135");
    EXPECT_EQ(Coluna("IDUSUARIOCANC"), "2");
    EXPECT_EQ(Coluna("CANC_PENDENTE"), "");
    EXPECT_DOUBLE_EQ(Estoque(), estoque);
    EXPECT_NEAR(NoCaixa(), 0, 0.001);
    EXPECT_EQ(
        Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1 and DC = 'D'").arg(Pedido)).toInt(),
        1);
    CadaNotaEmUmPedido();

    // Again: the list refuses the cancelled note; nothing is sent or written.
    const int chamadas = int(sim.Log().size());
    FDialogos.Expect(mtWarning, QString::fromUtf8("A NFCe selecionada já esta cancelada!"));
    F5NFCe(*Tela, TListaEmitidas::Fecha);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(int(sim.Log().size()), chamadas);
    EXPECT_EQ(Coluna("STATUS_NFE"), "135");
    EXPECT_DOUBLE_EQ(Estoque(), estoque);
    EXPECT_NEAR(NoCaixa(), 0, 0.001);
}

// The authority registers the event and its answer never arrives: the order stays a sale with the
// request, and the cashier is told. The next F5 asks the authority about the note before anything
// else, records the cancellation whole and sends no second event; a refused event leaves nothing.
TEST_F(FechamentoNFCe, F5WhoseAnswerNeverCameIsRecordedByTheNextF5)
{
    Cups.AddQueue(QStringLiteral("Laser"));
    CadastraSupervisor();
    FreezeClock(TDateTime::FromQDateTime(QDateTime::currentDateTime()));
    const double estoque = Estoque();
    VendeEFecha();
    const QString chave = Coluna("CHAVE_NFE");
    const QString confirma = QStringLiteral("Confirma o cancelamento da NFCe Chave Nº: \r\n") + chave;

    // Refused (the authority holds another protocol): nothing stands, no request either.
    const QString protocolo = Coluna("PROTOCOLO_NFE");
    Executa(QStringLiteral("update PEDIDO set PROTOCOLO_NFE = '135000000000001' where ID = %1").arg(Pedido));
    FDialogos.ExpectContaining(mtConfirmation, confirma, mbYes).ExpectContaining(mtCustom, "222 - ");
    F5NFCe(*Tela, TListaEmitidas::Escolhe);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CANCELADO"), "N");
    EXPECT_EQ(Coluna("CANC_PENDENTE"), "");
    Executa(QStringLiteral("update PEDIDO set PROTOCOLO_NFE = '%1' where ID = %2").arg(protocolo).arg(Pedido));

    sim.Falhas("[FecharProximas]\nNFeRecepcaoEvento4=1\n");
    FDialogos.ExpectContaining(mtConfirmation, confirma, mbYes)
        .ExpectContaining(mtCustom, QString::fromUtf8("A SEFAZ pode ter registrado o cancelamento"));
    F5NFCe(*Tela, TListaEmitidas::Escolhe);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CANCELADO"), "N");
    EXPECT_EQ(Coluna("CANC_PENDENTE"), "2");
    EXPECT_DOUBLE_EQ(Estoque(), estoque - 1);
    EXPECT_NEAR(NoCaixa(), 8.49, 0.001);
    EXPECT_TRUE(QFile::exists(EventoNaAutoridade(chave)));
    const int eventos = sim.Chamadas("/H/SP/ws/NFeRecepcaoEvento4.asmx");

    FDialogos.ExpectContaining(
        mtInformation, QStringLiteral("A SEFAZ já havia registrado o cancelamento da NFCe do pedido %1").arg(Pedido));
    F5NFCe(*Tela, TListaEmitidas::NaoAbre);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CANCELADO"), "S");
    EXPECT_EQ(Coluna("STATUS_NFE"), "135");
    EXPECT_EQ(Coluna("IDUSUARIOCANC"), "2");
    EXPECT_EQ(Coluna("CANC_PENDENTE"), "");
    EXPECT_DOUBLE_EQ(Estoque(), estoque);
    EXPECT_NEAR(NoCaixa(), 0, 0.001);
    EXPECT_EQ(sim.Chamadas("/H/SP/ws/NFeRecepcaoEvento4.asmx"), eventos);
    CadaNotaEmUmPedido();
}

// The NFC-e submenu against the authority: numbers voided once (again: the authority's 563 text),
// the service status shown by the component itself and its display setting restored, and the PDF
// of a stored nfeProc written as PathPDF + key + "-nfe.pdf".
TEST_F(FechamentoNFCe, SubmenuVoidStatusAndPdf)
{
    auto responde = [](TModalDriver& driver, const QString& texto) {
        driver.OnNextModal(QStringLiteral("InputQuery"), [texto](QWidget* w) {
            if (auto* campo = w->findChild<QLineEdit*>())
                campo->setText(texto);
            qobject_cast<QDialog*>(w)->accept();
        });
    };
    auto inutiliza = [&] {
        TModalDriver driver;
        for (const char* r : { "2026", "65", "1", "124", "130", "NUMERACAO PULADA POR FALHA" })
            responde(driver, QString::fromUtf8(r));
        Tela->InutilizarNumeracao1->trigger();
    };
    inutiliza();
    EXPECT_EQ(FDialogos.Records().size(), 0);
    EXPECT_EQ(sim.Log().size(), 1);
    FDialogos.ExpectContaining(mtCustom, "Ja existe pedido de Inutilizacao com a mesma faixa");
    inutiliza();
    EXPECT_EQ(FDialogos.Pending(), 0);

    TWebServicesConf* ws = DmFsc->FscNFe1->Configuracoes()->WebServices();
    ws->Visualizar = false;
    FDialogos.ExpectContaining(mtCustom, "Status Código: 107\r\n");
    Tela->VerificarStatusServico1->trigger();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FDialogos.Last().Text.count(QStringLiteral("\r\n")), 10);
    EXPECT_FALSE(ws->Visualizar);

    Cups.AddQueue(QStringLiteral("Laser"));
    VendeEFecha();
    const QString chave = Coluna("CHAVE_NFE");
    const QString arquivo = dfeteste::GravarTemp(chave + QStringLiteral("-nfe.xml"), XmlGuardado(chave));
    {
        TModalDriver driver;
        driver.OnNext<QFileDialog>([arquivo](QFileDialog* d) { EXPECT_TRUE(EscolheArquivo(d, arquivo)); });
        Tela->GerarArquivoPDF1->trigger();
    }
    const QString pdf = DmFsc->FscNFeDANFCeFortes1->PathPDF() + chave + QStringLiteral("-nfe.pdf");
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << pdf.toStdString();
    EXPECT_TRUE(f.read(4) == "%PDF");
}

// 'S': the note's text receipt on the virtual fiscal printer's roll in place of the DANFE (no
// "Laser" queue: a DANFE would be a print error shown).
TEST_F(FechamentoNFCe, TextReceiptOnTheFiscalPrinterRoll)
{
    Executa("update CONFIG set GERENCIAL_NFCE = 'S'");
    Tela.reset();
    Tela = AbreTela();
    TFscECF* ecf = DmFsc->FscECF1;
    fechamentoecf::ProgramaImpressora(*ecf, FPasta + QStringLiteral("/ECFVirtual"), true);
    DmPelgrum->PAFECF->gModeloECF = 17;
    VendeEFecha();
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    const QString chave = Coluna("CHAVE_NFE");
    ASSERT_EQ(chave.size(), 44);

    QFile arquivo(ecf->ArquivoBobina());
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const QString bobina = QString::fromUtf8(arquivo.readAll());
    const QString sep(48, QLatin1Char('-'));
    const QStringList trechos[] = {
        { "TIVENCO COMERCIO DEMONSTRACAO LTDA", "CNPJ: 11222333000181 - IE: 110042490114",
            "RUA DAS FLORES, 100 - CENTRO", "SAO PAULO - SP", sep },
        // The product's unit, stored on the item when it was sold (a char(3) column).
        { "7891234000026 - FEIJAO CARIOCA 1KG", "      1,000   UN        8,49       8,49", sep,
            "QTD. Total de itens: 1", "Valor dos produtos:       8,49", "Valor Desconto....:       0,00",
            "Valor Acrescimos..:       0,00", "Valor total NFCe..:       8,49", "", "FORMA DE PAGAMENTO",
            "Dinheiro -      10,49", "Valor do troco..:       2,00", sep },
        { QString::fromUtf8("Emitida em ambiente de homologação."), "Sem valor fiscal.", sep,
            QString::fromUtf8("Número: ") + Coluna("NUMERO_DOC") + QString::fromUtf8(" - Série: 001") },
        { "CHAVE DE ACESSO", chave, sep, "CONSUMIDOR", QString::fromUtf8("CONSUMIDOR NÃO IDENTIFICADO"), sep,
            QString::fromUtf8("Protoculo de autorização"), Coluna("PROTOCOLO_NFE") + " " },
    };
    for (const QStringList& t : trechos)
        EXPECT_TRUE(bobina.contains(t.join(QLatin1Char('\n')))) << t.join(QLatin1Char('\n')).toStdString() << "\n"
                                                                << bobina.toStdString();
    // The order's COO is the management report's, as the roll heads it.
    const QRegularExpression cabecalho(QStringLiteral("COO:(\\d{6})\n") + QString::fromUtf8("RELATÓRIO GERENCIAL"));
    QString cooRelatorio;
    for (auto it = cabecalho.globalMatch(bobina); it.hasNext();)
        cooRelatorio = it.next().captured(1);
    ASSERT_FALSE(cooRelatorio.isEmpty()) << bobina.toStdString();
    EXPECT_EQ(Coluna("COO").toInt(), cooRelatorio.toInt());
    EXPECT_GT(cooRelatorio.toInt(), 0);
}

// The cashier sees each step of the note in the progress label, in the order the steps run, and
// the screen keeps painting while the authority takes its time with the batch.
TEST_F(FechamentoNFCe, WaitTextsOfEachRoad)
{
    const QString gerando = QStringLiteral("Gerando arquivo XML. Aguarde...");
    const QString enviando = QStringLiteral("Enviando a NFCe. Aguarde...");
    const QStringList ateOEnvio { gerando, QStringLiteral("Gravando XML no banco de dadoos. Aguarde..."),
        QStringLiteral("Validando a NFCe. Aguarde..."), enviando };
    const QString concluindo = QStringLiteral("Concluindo o fechamento. Aguarde...");
    struct Caso {
        const char* nome;
        const char* gerencial; // GERENCIAL_NFCE
        bool autoridadeParada;
        QStringList depoisDoEnvio;
    };
    // The offline road last: its note waiting to be sent is announced after every later closing.
    const Caso casos[] = {
        { "online, DANFE", "N", false, {} },
        { "online, text receipt", "S", false, { QStringLiteral("Emitindo o Gerencial da NFCe. Aguarde...") } },
        { "offline", "N", true,
            { QString::fromUtf8("Gerando novo arquivo XML de contingência. Aguarde..."),
                QStringLiteral("Validando novamente a NFCe. Aguarde...") } },
    };
    Cups.AddQueue(QStringLiteral("Laser"));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Executa(QStringLiteral("update CONFIG set GERENCIAL_NFCE = '%1'").arg(QLatin1String(c.gerencial)));
        Tela.reset();
        Tela = AbreTela();
        if (QLatin1String(c.gerencial) == QLatin1String("S")) {
            fechamentoecf::ProgramaImpressora(*DmFsc->FscECF1, FPasta + QStringLiteral("/ECFVirtual"), true);
            DmPelgrum->PAFECF->gModeloECF = 17;
        }
        if (c.autoridadeParada)
            sim.Parar();
        // The batch still in process at the first poll: the pause before the next one.
        sim.Falhas("ConsultasEmProcessamento=1\n");
        int batidas = 0;
        QTimer relogio;
        relogio.setInterval(50);
        QObject::connect(&relogio, &QTimer::timeout, [&] { batidas += Tela->PnInforma->text() == enviando; });
        relogio.start();
        QString aviso;
        TVigiaTela vigia(*Tela);
        VendeEFecha(c.autoridadeParada ? Barra(aviso) : TModalDriver::TAction());
        relogio.stop();
        const qsizetype ini = vigia.Textos.indexOf(gerando);
        const qsizetype fim = vigia.Textos.indexOf(concluindo);
        ASSERT_GE(ini, 0) << vigia.Textos.join(" | ").toStdString();
        ASSERT_GT(fim, ini) << vigia.Textos.join(" | ").toStdString();
        EXPECT_EQ(vigia.Textos.mid(ini, fim - ini), ateOEnvio + c.depoisDoEnvio)
            << vigia.Textos.join(" | ").toStdString();
        EXPECT_EQ(Coluna("CONFIRMADA"), "S");
        EXPECT_EQ(Coluna("NFE_TIPOEMISS"), c.autoridadeParada ? "9" : "1");
        // A second of waiting for the authority is a second of a painted screen.
        if (!c.autoridadeParada) {
            EXPECT_GE(batidas, 10);
        }
    }
}

// An offline note whatever the authority answers for it: the contingency list records the status
// the authority holds (an authorisation, late or not, or a denial, also of the note sent before
// going offline), the order leaves the list and stays out of the pending one; with the authority
// stopped the reason is shown, nothing is sent and the order waits in the list.
TEST_F(FechamentoNFCe, ContingencyListSettlesWhatTheAuthorityHolds)
{
    struct Caso {
        const char* nome;
        const char* falhasAoFechar; // the authority during the closing; null: stopped
        int situacaoDaOffline; // the offline note sent on its own before the list: its forced code
        const char* status; // recorded; null: nothing recorded
        bool chaveOriginal; // the key recorded is the one sent before going offline
        const char* mensagem; // shown by the list's send
    };
    const Caso casos[] = {
        { "offline note authorised", nullptr, 100, "100", false, nullptr },
        { "offline note authorised late", nullptr, 150, "150", false, nullptr },
        { "offline note denied", nullptr, 110, "110", false, "110 - Uso Denegado" },
        // Its answer lost and the query too: the closing cannot know, the list asks again.
        { "note sent before going offline denied",
            "[FecharProximas]\nNFeAutorizacao4=1\nNFeConsultaProtocolo4=1\n[cStat]\nnota=110\n", 0, "110", true,
            "110 - Uso Denegado" },
        // The key sent before going offline cannot be asked about: nothing is sent.
        { "authority stopped", nullptr, 0, nullptr, false, "Não foi possível consultar a NFCe enviada anteriormente" },
    };
    Cups.AddQueue(QStringLiteral("Laser"));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.falhasAoFechar)
            sim.Falhas(c.falhasAoFechar);
        else
            sim.Parar();
        QString aviso;
        VendeEFecha(Barra(aviso));
        sim.Falhas("");
        if (!c.falhasAoFechar) {
            ASSERT_TRUE(sim.Iniciar(sim.Porta)) << sim.Erro.toStdString();
        }
        const QString offline = Coluna("CHAVE_NFE");
        const QString original = Coluna("CHAVE_NFE_ENVIO");
        ASSERT_TRUE(offline.startsWith("NFe"));
        ASSERT_EQ(Coluna("NFE_TIPOEMISS"), "9");
        if (c.situacaoDaOffline != 0) {
            sim.Falhas(QStringLiteral("[cStat]\nnota=%1\n").arg(c.situacaoDaOffline).toUtf8());
            TFscNFe* nfe = DmFsc->FscNFe1;
            nfe->NotasFiscais().Clear();
            nfe->NotasFiscais().LoadFromString(XmlGuardado(offline), false);
            try {
                nfe->Enviar(QStringLiteral("1"), false, false);
            } catch (const Exception&) {
                // a denial may be raised: the authority keeps the note all the same
            }
            sim.Falhas("");
        }
        if (!c.status)
            sim.Parar();

        const int autorizacoes = Autorizacoes();
        if (c.mensagem)
            FDialogos.ExpectContaining(mtCustom, QString::fromUtf8(c.mensagem));
        TFrmListaContigencia lista;
        lista.AbreLista();
        ASSERT_TRUE(lista.CdsLista->Locate(QStringLiteral("ID"), Pedido));
        lista.BtnEnviarClick();
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Autorizacoes(), autorizacoes); // the note the authority holds is not sent again
        QStringList naLista;
        for (lista.CdsLista->First(); !lista.CdsLista->Eof(); lista.CdsLista->Next())
            naLista << lista.CdsLista->FieldByName(QStringLiteral("ID"))->AsString();
        if (!c.status) {
            EXPECT_EQ(Coluna("CHAVE_NFE"), offline);
            EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "9");
            EXPECT_TRUE(naLista.contains(QString::number(Pedido)));
            continue;
        }
        EXPECT_EQ(Coluna("STATUS_NFE"), QLatin1String(c.status));
        EXPECT_EQ(Coluna("CHAVE_NFE"), c.chaveOriginal ? original : offline.mid(3));
        EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "1");
        EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
        EXPECT_FALSE(Coluna("PROTOCOLO_NFE").isEmpty());
        EXPECT_NE(Coluna("PROTOCOLO_NFE"), "CONT.OFFLINE");
        EXPECT_FALSE(naLista.contains(QString::number(Pedido)));
        EXPECT_FALSE(PedidosPendentes().contains(QString::number(Pedido)));
    }
}

// The authority denies the note at the closing (110, 301, 302), in its answer or, that answer lost,
// in the query that follows: the key and its status are recorded with the denied note, the order
// leaves the pending list as denied with its number kept, no stock or money moves, and the cashier
// is told what to do. The next sale gets the next number: the denied one is never sent again.
TEST_F(FechamentoNFCe, DeniedNoteOnTheMainRoadIsRecordedAndLeavesThePendingList)
{
    const struct {
        const char* nome;
        const char* falhas;
        int cStat;
        const char* oQueFazer;
    } casos[] = {
        { "110 na resposta", "[cStat]\nnota=110\n", 110, "regularizar sua situação na SEFAZ" },
        { "301 na resposta", "[cStat]\nnota=301\n", 301, "regularizar sua situação na SEFAZ" },
        { "302 na resposta", "[cStat]\nnota=302\n", 302, "novo pedido, sem identificar o destinatário" },
        { "110 na consulta, a resposta perdida", "[FecharProximas]\nNFeAutorizacao4=1\n[cStat]\nnota=110\n", 110,
            "regularizar sua situação na SEFAZ" },
    };
    Cups.AddQueue(QStringLiteral("Laser"));
    const double estoque = Estoque();
    QList<int> denegados;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        sim.Falhas(c.falhas);
        const int autorizacoes = Autorizacoes();
        FDialogos.ExpectContaining(mtCustom, QStringLiteral("A SEFAZ denegou a NFC-e do pedido "));
        VendeEFecha();
        sim.Falhas("");
        EXPECT_EQ(FDialogos.Pending(), 0);
        ASSERT_FALSE(FDialogos.Records().isEmpty());
        const QString aviso = FDialogos.Records().last().Text;
        const QString chave = Coluna("CHAVE_NFE");
        ASSERT_EQ(chave.size(), 44);
        EXPECT_TRUE(aviso.startsWith(QStringLiteral("A SEFAZ denegou a NFC-e do pedido %1 (chave %2): %3 - ")
                                         .arg(Pedido)
                                         .arg(chave)
                                         .arg(c.cStat)))
            << aviso.toStdString();
        EXPECT_TRUE(aviso.contains(QString::fromUtf8(c.oQueFazer))) << aviso.toStdString();
        EXPECT_EQ(Coluna("STATUS_NFE"), QString::number(c.cStat));
        EXPECT_FALSE(Coluna("PROTOCOLO_NFE").isEmpty());
        EXPECT_EQ(Coluna("NFE_TIPOEMISS"), "1");
        EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
        EXPECT_EQ(Coluna("CONFIRMADA"), "N");
        EXPECT_EQ(Coluna("CANCELADO"), "N");
        EXPECT_EQ(Coluna("NUMERO_DOC").toInt(), chave.mid(25, 9).toInt());
        EXPECT_TRUE(XmlGuardado(chave).contains(chave.toUtf8()));
        EXPECT_FALSE(PedidosPendentes().contains(QString::number(Pedido)));
        EXPECT_FALSE(DmPelgrum->VerificaNFCePendente());
        EXPECT_FALSE(DmPelgrum->VerificaNFeContingencia());
        EXPECT_DOUBLE_EQ(Estoque(), estoque);
        EXPECT_EQ(Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1").arg(Pedido)).toInt(), 0);
        EXPECT_EQ(Autorizacoes(), autorizacoes + 1);
        denegados << Coluna("NUMERO_DOC").toInt();
    }

    // The next sale: its own number, authorised.
    VendeEFecha();
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_FALSE(denegados.contains(Coluna("NUMERO_DOC").toInt()));
    EXPECT_DOUBLE_EQ(Estoque(), estoque - 1);
    EXPECT_EQ(QDir(sim.Estado() + QStringLiteral("/notas")).entryList({ QStringLiteral("*.prot") }, QDir::Files).size(),
        int(std::size(casos)) + 1);
    CadaNotaEmUmPedido();
}

// The note sent before going offline was authorised after all, and cancelled at the authority
// since (its portal, another program): asked about it, the contingency list records the
// cancellation whole, as every cancellation is recorded: the order cancelled under the event's
// status with its stock back and its money out of the till; the offline note is never sent.
TEST_F(FechamentoNFCe, NoteTheAuthorityHoldsCancelledIsRecordedCancelledWithStockAndTillBack)
{
    Cups.AddQueue(QStringLiteral("Laser"));
    const double estoque = Estoque();
    sim.Falhas("[FecharProximas]\nNFeAutorizacao4=1\nNFeConsultaProtocolo4=1\n");
    QString aviso;
    VendeEFecha(Barra(aviso));
    sim.Falhas("");
    ASSERT_TRUE(Coluna("CHAVE_NFE").startsWith("NFe"));
    ASSERT_EQ(Coluna("CONFIRMADA"), "S");
    const QString original = Coluna("CHAVE_NFE_ENVIO");
    ASSERT_EQ(original.size(), 44);
    ASSERT_DOUBLE_EQ(Estoque(), estoque - 1);
    ASSERT_NEAR(NoCaixa(), 8.49, 0.001);

    // The authority cancels the original note.
    TFscNFe* nfe = DmFsc->FscNFe1;
    nfe->NotasFiscais().Clear();
    nfe->Consultar(original);
    const QString protocolo = nfe->WebServices().Consulta().Protocolo;
    ASSERT_FALSE(protocolo.isEmpty());
    nfe->EventoNFe().Evento.clear();
    dfeNFe::TInfEvento& e = nfe->EventoNFe().AdicionarEvento().InfEvento;
    e.tpAmbiente = taHomologacao;
    e.Chave = original;
    e.CNPJ = original.mid(6, 14);
    e.SetcOrgao(35);
    e.DataEvento = TDateTime::FromQDateTime(QDateTime::currentDateTime());
    e.TpEvento = teCancelamento;
    e.DetEvento.xJust = QStringLiteral("CANCELADA NO PORTAL DA SEFAZ");
    e.DetEvento.nProt = protocolo;
    nfe->EnviarEvento(1);
    ASSERT_EQ(nfe->EventoNFe().Evento.front()->RetInfEvento.cStat, 135);

    const int autorizacoes = Autorizacoes();
    FDialogos.ExpectContaining(
        mtCustom, QStringLiteral("A NFCe (chave %1) consta na SEFAZ com a situação 101 - ").arg(original));
    TFrmListaContigencia lista;
    lista.AbreLista();
    ASSERT_TRUE(lista.CdsLista->Locate(QStringLiteral("ID"), Pedido));
    lista.BtnEnviarClick();
    EXPECT_EQ(FDialogos.Pending(), 0);
    ASSERT_FALSE(FDialogos.Records().isEmpty());
    EXPECT_TRUE(FDialogos.Records().last().Text.endsWith(
        QString::fromUtf8(". A venda foi gravada como cancelada, com o estoque e o caixa devolvidos.")))
        << FDialogos.Records().last().Text.toStdString();
    EXPECT_EQ(Autorizacoes(), autorizacoes);
    EXPECT_EQ(Coluna("CANCELADO"), "S");
    // The code the cancellation event was registered with, as F5 records it.
    EXPECT_EQ(Coluna("STATUS_NFE"), "135");
    EXPECT_EQ(Coluna("CANC_PENDENTE"), "");
    EXPECT_EQ(Coluna("CHAVE_NFE"), original);
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    EXPECT_DOUBLE_EQ(Estoque(), estoque);
    EXPECT_NEAR(NoCaixa(), 0, 0.001);
    EXPECT_FALSE(DmPelgrum->VerificaNFeContingencia());
    EXPECT_FALSE(PedidosPendentes().contains(QString::number(Pedido)));
    // The authority keeps one note of the sale, the one on the order.
    EXPECT_EQ(QDir(sim.Estado() + QStringLiteral("/notas")).entryList({ QStringLiteral("*.prot") }, QDir::Files),
        QStringList { original + QStringLiteral(".prot") });
}

// A note of homologation says so in its first item's description: the DANFE prints the text the
// authorised XML holds, not the product's name kept in memory.
TEST_F(FechamentoNFCe, HomologationDanfePrintsTheXmlsFirstItem)
{
    const QString fila = Cups.AddQueue(QStringLiteral("Laser"));
    VendeEFecha();
    ASSERT_EQ(Coluna("STATUS_NFE"), "100");
    const QByteArray proc = XmlGuardado(Coluna("CHAVE_NFE"));
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("<xProd>([^<]*)</xProd>")).match(QString::fromUtf8(proc));
    ASSERT_TRUE(m.hasMatch()) << proc.left(400).toStdString();
    const QString xProd = m.captured(1);
    EXPECT_EQ(xProd, QStringLiteral("NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL"));

    const QString pdf = dfeteste::GravarTemp(QStringLiteral("danfe-homologacao.pdf"), Cups.WaitJobCount(fila, 1));
    const QString texto = pdfteste::TextoPDF(pdf).simplified();
    EXPECT_TRUE(texto.contains(QStringLiteral("001 ")) && texto.contains(xProd)) << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("FEIJAO CARIOCA"))) << texto.toStdString();
}

// ---- Discounts and surcharges ----------------------------------------------------------------

// One item as the till registers it: the product (its shelf price set first), the quantity, the
// item's own discount and surcharge. Litres come from a dispensing; grams from the scale prompt.
struct TItemVenda {
    enum TTipo { Unidade, Pesado, Combustivel };
    int produto;
    double preco;
    double quantidade;
    double desconto = 0;
    double acrescimo = 0;
    TTipo tipo = Unidade;
};

// An item's figures on the note, as the layout prints them.
struct TFigurasItem {
    const char* vProd;
    const char* vDesc; // null: no vDesc
    const char* vOutro; // null: no vOutro
};

// The text of each element so named inside the first element named dentro, in order.
QStringList Campos(const QByteArray& xml, const char* dentro, const char* campo)
{
    QStringList r;
    const QString texto = QString::fromUtf8(xml);
    const QRegularExpression bloco(
        QStringLiteral("<%1[ >].*?</%1>").arg(QLatin1String(dentro)), QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression valor(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(campo)));
    for (auto b = bloco.globalMatch(texto); b.hasNext();) {
        const QRegularExpressionMatch m = valor.match(b.next().captured(0));
        r << (m.hasMatch() ? m.captured(1) : QString());
    }
    return r;
}

// Sales with a discount or a surcharge, on an item or on the whole sale, closed with F4 in cash as
// the till closes them: each note authorised by the authority with its value rules on, its items'
// and totals' figures those worked out by hand, its value what the customer was charged, its
// payment net of the change and its DANFE showing the same value and the items' adjustments.
TEST_F(FechamentoNFCe, DiscountsAndSurchargesAuthorisedAtTheValueCharged)
{
    const QString fila = Cups.AddQueue(QStringLiteral("Laser"));
    using I = TItemVenda;
    const struct {
        const char* caso;
        std::vector<TItemVenda> itens;
        const char* descontoVenda; // typed in the closing window; null: none
        const char* acrescimoVenda;
        const char* pago;
        std::vector<TFigurasItem> figuras;
        const char *vProd, *vDesc, *vOutro, *vNF, *vPag;
    } casos[] = {
        // 3 x 10,00 less 1,00: the gross value stays 30,00, the discount beside it.
        { "desconto no item", { { 1, 10.00, 3, 1.00 } }, nullptr, nullptr, "29,00", { { "30.00", "1.00", nullptr } },
            "30.00", "1.00", "0.00", "29.00", "29.00" },
        { "acrescimo no item", { { 2, 8.49, 2, 0, 0.50 } }, nullptr, nullptr, "20,00", { { "16.98", nullptr, "0.50" } },
            "16.98", "0.00", "0.50", "17.48", "17.48" },
        // 2,00 over 10,00 and 9,18: 2,00 x 1000 / 1918 = 1,04, the rest 0,96.
        { "desconto na venda", { { 1, 10.00, 1 }, { 3, 4.59, 2 } }, "2,00", nullptr, "17,18",
            { { "10.00", "1.04", nullptr }, { "9.18", "0.96", nullptr } }, "19.18", "2.00", "0.00", "17.18", "17.18" },
        // 1,00 over 10,00 and 8,49: 1000 / 1849 = 0,54, the rest 0,46.
        { "acrescimo na venda", { { 1, 10.00, 1 }, { 2, 8.49, 1 } }, nullptr, "1,00", "19,49",
            { { "10.00", nullptr, "0.54" }, { "8.49", nullptr, "0.46" } }, "18.49", "0.00", "1.00", "19.49", "19.49" },
        { "1,00 sobre tres itens de 3,33", { { 1, 3.33, 1 }, { 1, 3.33, 1 }, { 1, 3.33, 1 } }, "1,00", nullptr, "8,99",
            { { "3.33", "0.33", nullptr }, { "3.33", "0.33", nullptr }, { "3.33", "0.34", nullptr } }, "9.99", "1.00",
            "0.00", "8.99", "8.99" },
        // 16,953 l x 5,899 = 100,005747: 100,01 to the cent; the till charges 100,00 less 0,50, so the
        // cent its cut left off joins the discount.
        { "combustivel a preco de tres casas com desconto", { { 13, 5.899, 16.953, 0.50, 0, I::Combustivel } }, nullptr,
            nullptr, "99,50", { { "100.01", "0.51", nullptr } }, "100.01", "0.51", "0.00", "99.50", "99.50" },
        // 0,333 kg x 10,99 = 3,65967: 3,66 to the cent, 3,65 charged.
        { "pesado de 0,333 kg", { { 11, 10.99, 0.333, 0, 0, I::Pesado } }, nullptr, nullptr, "5,00",
            { { "3.66", "0.01", nullptr } }, "3.66", "0.01", "0.00", "3.65", "3.65" },
        // In decimals, not binary: 49,80 - 49,57 is 0,23 and 13,77 - 13,24 is 0,53.
        { "2 x 24,90 menos 49,57, e 8,49", { { 1, 24.90, 2, 49.57 }, { 2, 8.49, 1 } }, nullptr, nullptr, "8,72",
            { { "49.80", "49.57", nullptr }, { "8.49", nullptr, nullptr } }, "58.29", "49.57", "0.00", "8.72", "8.72" },
        { "3 x 4,59 menos 13,24", { { 3, 4.59, 3, 13.24 } }, nullptr, nullptr, "0,53",
            { { "13.77", "13.24", nullptr } }, "13.77", "13.24", "0.00", "0.53", "0.53" },
        // 20,00 over 16,98 and 8,49: 13,33 and 6,67. The first's 13,33 passes its vProd of 8,49: its
        // vDesc stops there (vDesc never above vProd) and the 4,84 left comes off its vOutro of 8,49.
        { "desconto na venda alem do acrescimo do item", { { 2, 8.49, 1, 0, 8.49 }, { 2, 8.49, 1 } }, "20,00", nullptr,
            "5,47", { { "8.49", "8.49", "3.65" }, { "8.49", "6.67", nullptr } }, "16.98", "15.16", "3.65", "5.47",
            "5.47" },
        // 0,005 each by value: by the largest remainder the last five take a cent, none below zero.
        { "0,05 sobre dez de 2,50", std::vector<TItemVenda>(10, { 4, 2.50, 1 }), "0,05", nullptr, "24,95",
            { { "2.50", nullptr, nullptr }, { "2.50", nullptr, nullptr }, { "2.50", nullptr, nullptr },
                { "2.50", nullptr, nullptr }, { "2.50", nullptr, nullptr }, { "2.50", "0.01", nullptr },
                { "2.50", "0.01", nullptr }, { "2.50", "0.01", nullptr }, { "2.50", "0.01", nullptr },
                { "2.50", "0.01", nullptr } },
            "25.00", "0.05", "0.00", "24.95", "24.95" },
        { "acrescimo de 0,05 sobre dez de 2,50", std::vector<TItemVenda>(10, { 4, 2.50, 1 }), nullptr, "0,05", "25,05",
            { { "2.50", nullptr, nullptr }, { "2.50", nullptr, nullptr }, { "2.50", nullptr, nullptr },
                { "2.50", nullptr, nullptr }, { "2.50", nullptr, nullptr }, { "2.50", nullptr, "0.01" },
                { "2.50", nullptr, "0.01" }, { "2.50", nullptr, "0.01" }, { "2.50", nullptr, "0.01" },
                { "2.50", nullptr, "0.01" } },
            "25.00", "0.00", "0.05", "25.05", "25.05" },
        { "acrescimo de 0,02 sobre quatro de 2,49", std::vector<TItemVenda>(4, { 5, 2.49, 1 }), nullptr, "0,02", "9,98",
            { { "2.49", nullptr, nullptr }, { "2.49", nullptr, nullptr }, { "2.49", nullptr, "0.01" },
                { "2.49", nullptr, "0.01" } },
            "9.96", "0.00", "0.02", "9.98", "9.98" },
        // 0,0166 each and 0,0001: a cent each, the later two of the three the cents left; 0,01 none.
        { "0,05 sobre tres de 1,50 e um de 0,01", { { 5, 1.50, 1 }, { 5, 1.50, 1 }, { 5, 1.50, 1 }, { 6, 0.01, 1 } },
            "0,05", nullptr, "4,46",
            { { "1.50", "0.01", nullptr }, { "1.50", "0.02", nullptr }, { "1.50", "0.02", nullptr },
                { "0.01", nullptr, nullptr } },
            "4.51", "0.05", "0.00", "4.46", "4.46" },
        { "0,06 sobre quatro de 1,00 e um de 0,01",
            { { 5, 1.00, 1 }, { 5, 1.00, 1 }, { 5, 1.00, 1 }, { 5, 1.00, 1 }, { 6, 0.01, 1 } }, "0,06", nullptr, "3,95",
            { { "1.00", "0.01", nullptr }, { "1.00", "0.01", nullptr }, { "1.00", "0.02", nullptr },
                { "1.00", "0.02", nullptr }, { "0.01", nullptr, nullptr } },
            "4.01", "0.06", "0.00", "3.95", "3.95" },
    };
    int jobs = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        gTipoDocFiscal = 1; // the closing hands the next sale to kind 2
        {
            TModalDriver driver;
            driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
            Tela->ActIncluirCupomExecute();
        }
        Pedido = DmPelgrum->CdsPedidosID->AsInteger();
        for (const TItemVenda& it : c.itens) {
            Executa(
                QStringLiteral("update PRODUTOS set PRECO_VENDA = %1, PRECO_COMPRA = %4, ESTOQUE = 1000, A_GRANEL = "
                               "'%2' where ID = %3")
                    .arg(it.preco, 0, 'f', 3)
                    .arg(it.tipo == I::Pesado ? QLatin1Char('S') : QLatin1Char('N'))
                    .arg(it.produto)
                    .arg(qMin(1.0, it.preco), 0, 'f', 3));
            // A weight given with the item is kept: nothing asks for it again.
            TModalDriver driver;
            if (it.tipo == I::Combustivel) {
                DmPosto->RegistraAbastecimentos(QStringLiteral("01"), QString(), QString(), 1000 + it.quantidade,
                    it.quantidade, it.preco, 100.00, false, false, QString());
                TAbastecimento a;
                a.ID = Valor(QStringLiteral("select max(ID) from ABASTECIMENTOS")).toInt();
                a.Num_Bico = QStringLiteral("01");
                a.Encerrante = 1000 + it.quantidade;
                a.Litros = it.quantidade;
                a.Preco_Unit = it.preco; // the pump's price, three decimals
                a.Valor_Total = 100.00;
                a.ID_Bico = a.ID_Bomba = a.ID_Tanque = 1;
                gAbastecimento = a;
            }
            ASSERT_TRUE(DmProdutos->Dados_Produto(it.produto));
            ASSERT_TRUE(DmPelgrum->InsereItemCupom(it.quantidade, it.acrescimo, it.desconto, false));
        }
        {
            TModalDriver driver;
            driver.OnNext<TFrmFecharCupom>([&c](TFrmFecharCupom* f) {
                if (c.descontoVenda) {
                    f->EdtDesconto->setText(QString::fromLatin1(c.descontoVenda));
                    f->EdtDescontoExit();
                }
                if (c.acrescimoVenda) {
                    f->EdtAcrescimo->setText(QString::fromLatin1(c.acrescimoVenda));
                    f->EdtAcrescimoExit();
                }
                // Paying what is due closes the window by itself, a discount on the sale counted.
                f->ActDinheiro->trigger();
            });
            driver.OnNext<TFrmValorFormaPag>([&c](TFrmValorFormaPag* v) {
                v->EdtValor->setText(QString::fromLatin1(c.pago));
                v->BtnConfirmar->click();
            });
            Tela->ActFechamentoCupomExecute();
        }
        ASSERT_EQ(Coluna("STATUS_NFE"), "100") << Coluna("CHAVE_NFE_ENVIO").toStdString();
        const double cobrado
            = Valor(QStringLiteral("select VALOR_TOTAL from PEDIDO where ID = %1").arg(Pedido)).toDouble();
        EXPECT_EQ(QString::number(cobrado, 'f', 2), QLatin1String(c.vNF));

        const QByteArray xml = XmlGuardado(Coluna("CHAVE_NFE"));
        ASSERT_FALSE(xml.isEmpty());
        QStringList vProd, vDesc, vOutro;
        for (const TFigurasItem& f : c.figuras) {
            vProd << QLatin1String(f.vProd);
            vDesc << (f.vDesc ? QLatin1String(f.vDesc) : QString());
            vOutro << (f.vOutro ? QLatin1String(f.vOutro) : QString());
        }
        EXPECT_EQ(Campos(xml, "det", "vProd"), vProd);
        EXPECT_EQ(Campos(xml, "det", "vDesc"), vDesc);
        EXPECT_EQ(Campos(xml, "det", "vOutro"), vOutro);
        EXPECT_EQ(Campos(xml, "ICMSTot", "vProd"), QStringList { QLatin1String(c.vProd) });
        EXPECT_EQ(Campos(xml, "ICMSTot", "vDesc"), QStringList { QLatin1String(c.vDesc) });
        EXPECT_EQ(Campos(xml, "ICMSTot", "vOutro"), QStringList { QLatin1String(c.vOutro) });
        EXPECT_EQ(Campos(xml, "ICMSTot", "vNF"), QStringList { QLatin1String(c.vNF) });
        EXPECT_EQ(Campos(xml, "detPag", "vPag"), QStringList { QLatin1String(c.vPag) });

        // The DANFE prints the note's value and each item's discount or surcharge.
        const QByteArray jobsNaFila = Cups.WaitJobCount(fila, ++jobs); // every job so far, this sale's last
        const QString pdf
            = dfeteste::GravarTemp(QStringLiteral("danfe-ajustes.pdf"), jobsNaFila.mid(jobsNaFila.lastIndexOf("%PDF")));
        const QString texto = pdfteste::TextoPDF(pdf).simplified();
        auto real = [](const char* v) { return QString::fromLatin1(v).replace(QLatin1Char('.'), QLatin1Char(',')); };
        EXPECT_TRUE(texto.contains(QStringLiteral("VALOR TOTAL R$ ") + real(c.vNF))) << texto.toStdString();
        for (const TFigurasItem& f : c.figuras) {
            if (f.vDesc) {
                EXPECT_TRUE(texto.contains(QStringLiteral("-") + real(f.vDesc))) << texto.toStdString();
            }
            if (f.vOutro) {
                EXPECT_TRUE(texto.contains(QStringLiteral("+") + real(f.vOutro))) << texto.toStdString();
            }
        }
    }
}

// A note the program's own schema check refuses (a product's NCM of three digits): the cashier is
// told in Portuguese which field and value were refused and that nothing was sent, a fault to
// report; the order stays pending, no number used, and once the product is mended the resend
// issues it.
TEST_F(FechamentoNFCe, NoteRefusedByTheProgramsOwnCheckIsToldAndLeftToResend)
{
    Cups.AddQueue(QStringLiteral("Laser"));
    const QString ncm = Valor("select CODIGO_NCM from PRODUTOS where EAN13 = '7891234000026'").toString();
    Executa("update PRODUTOS set CODIGO_NCM = '123' where EAN13 = '7891234000026'");
    Vende();
    FDialogos.Expect(mtCustom,
        QString::fromUtf8("A NFC-e do pedido %1 não passou na conferência do próprio programa: o leiaute da nota "
                          "recusou o campo NCM com o valor \"123\".\r\nNada foi enviado à SEFAZ e a venda continua "
                          "pendente. É uma falha do programa, não da operação do caixa: informe o suporte; a venda "
                          "pode ser reenviada pela opção de pendentes.")
            .arg(Pedido));
    QString barra;
    Fecha(Barra(barra));
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(barra, QString::fromUtf8("Erro ao emitir a NFCe. Use a opção de pendentes!"));
    EXPECT_EQ(Autorizacoes(), 0);
    EXPECT_EQ(Coluna("NUMERO_DOC"), "");
    EXPECT_EQ(Coluna("CHAVE_NFE_ENVIO"), "");
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_EQ(PedidosPendentes(), QStringList { QString::number(Pedido) });

    Executa(QStringLiteral("update PRODUTOS set CODIGO_NCM = '%1' where EAN13 = '7891234000026'").arg(ncm));
    EscolhePendente();
    ASSERT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), Pedido);
    gTipoDocFiscal = 1;
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Autorizacoes(), 1);
    CadaNotaEmUmPedido();
}

// Beans 8,49 paid in cash with change, by card alone, and by card and cash: the note's payments add
// up to its value, the change kept off them (vTroco 0, the change in the additional text), so the
// authority's payment rules hold and it authorises each.
TEST_F(FechamentoNFCe, PaymentsOfEachRoadAddUpToTheNote)
{
    Cups.AddQueue(QStringLiteral("Laser"));
    using fechamentoecf::TMeio;
    constexpr TMeio Dinheiro = TMeio::Dinheiro, Cartao = TMeio::Cartao;
    const struct {
        const char* caso;
        std::vector<fechamentoecf::TPagamentoTeclado> pagamentos;
        QByteArray pag; // the note's payments group, by hand
    } casos[] = {
        { "dinheiro com troco", { { Dinheiro, "10,00" } },
            "<pag><detPag><tPag>01</tPag><vPag>8.49</vPag></detPag><vTroco>0.00</vTroco></pag>" },
        { "so cartao", { { Cartao, "8,49" } },
            "<pag><detPag><tPag>04</tPag><vPag>8.49</vPag><card><tpIntegra>1</tpIntegra></card></detPag>"
            "<vTroco>0.00</vTroco></pag>" },
        { "cartao e dinheiro com troco", { { Cartao, "2,00" }, { Dinheiro, "10,00" } },
            "<pag><detPag><tPag>01</tPag><vPag>6.49</vPag></detPag><detPag><tPag>04</tPag><vPag>2.00</vPag><card>"
            "<tpIntegra>1</tpIntegra></card></detPag><vTroco>0.00</vTroco></pag>" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        gTipoDocFiscal = 1; // the closing hands the next sale to kind 2
        Vende();
        {
            TModalDriver driver;
            fechamentoecf::PagaNaJanela(driver, FDialogos, c.pagamentos);
            Tela->ActFechamentoCupomExecute();
            EXPECT_EQ(driver.Pending(), 0);
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        ASSERT_EQ(Coluna("STATUS_NFE"), "100") << Coluna("CHAVE_NFE_ENVIO").toStdString();
        EXPECT_EQ(Coluna("CONFIRMADA"), "S");
        const QByteArray xml = XmlGuardado(Coluna("CHAVE_NFE"));
        const qsizetype ini = xml.indexOf("<pag>");
        ASSERT_GE(ini, 0) << xml.toStdString();
        EXPECT_EQ(xml.mid(ini, xml.indexOf("</pag>", ini) + 6 - ini), c.pag);
        EXPECT_EQ(Campos(xml, "ICMSTot", "vNF"), QStringList { QStringLiteral("8.49") });
    }
}

// ---- A register killed at the confirmation ---------------------------------------------------

// The child's program folder, shared with the parent; set only in the child.
const char* const kQuedaConfirmacaoPasta = "TIVENCO_TESTE_NFCE_CONFIRMACAO";
constexpr int kSaidaNaConfirmacao = 5;

// The second process: one bag of beans closed with F4 in kind 1; the process ends itself when the
// order's confirmation is about to be saved, the note already recorded. Skipped unless the parent
// starts it.
TEST(FechamentoNFCeQuedaProcesso, FechaEParaNaConfirmacao)
{
    const QString pasta = qEnvironmentVariable(kQuedaConfirmacaoPasta);
    if (pasta.isEmpty())
        GTEST_SKIP() << "started by KilledAtTheConfirmationTheResendConfirmsOnce only";
    SetProgramFolder(pasta);
    FreezeClock(EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0, 0));
    TScriptedDialogs dialogos;
    std::unique_ptr<TModulosDados> modulos;
    VendaDemoTeste::IniciaModulosDemonstracao(modulos);
    std::unique_ptr<TFrmEmiCupom> tela = FechamentoNFCe::AbreTela();
    FechamentoNFCe::Vende(*tela);
    TDmPelgrum* dm = DmPelgrum;
    const TDataSetNotifyEvent antes = dm->CdsPedidos->BeforePost;
    dm->CdsPedidos->BeforePost = [dm, antes](TDataSet* ds) {
        if (dm->CdsPedidosCONFIRMADA->AsString() == QLatin1String("S"))
            _exit(kSaidaNaConfirmacao);
        antes(ds);
    };
    FechamentoNFCe::Fecha(*tela);
    ADD_FAILURE() << "the closing ended without confirming the order";
}

// Killed inside the transaction after the note was recorded: started again on the same database
// and the same authority, the order is pending with its note; the resend confirms it without a
// second note, and stock, till and A2 move once.
TEST_F(FechamentoNFCe, KilledAtTheConfirmationTheResendConfirmsOnce)
{
    // Neither DANFE nor receipt: the child has no print server.
    Executa("update CONFIG set GERENCIAL_NFCE = 'X'");
    const double estoque = Estoque();
    const auto a2 = [this] { return Valor("select coalesce(sum(VALOR), 0) from PAF_REGISTRO_A2").toDouble(); };
    const double a2Antes = a2();
    ParaNoFilho(kQuedaConfirmacaoPasta, "FechaEParaNaConfirmacao", kSaidaNaConfirmacao);

    IniciaModulos();
    Pedido = Valor("select max(ID) from PEDIDO").toInt();
    const QString chave = Coluna("CHAVE_NFE");
    ASSERT_EQ(chave.size(), 44);
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Coluna("CONFIRMADA"), "N");
    EXPECT_EQ(Autorizacoes(), 1);
    EXPECT_DOUBLE_EQ(Estoque(), estoque);
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1").arg(Pedido)).toInt(), 0);
    // With the key recorded: 10,49 paid less 2,00 change.
    EXPECT_NEAR(a2() - a2Antes, 8.49, 1e-9);

    Tela = AbreTela();
    EXPECT_EQ(PedidosPendentes(), QStringList { QString::number(Pedido) });
    {
        TModalDriver driver;
        driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) { l->EscolheLinha(); });
        Tela->ReenviarPendentes1->trigger();
    }
    ASSERT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), Pedido);
    Tela->ActFechamentoCupomExecute();
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Coluna("CHAVE_NFE"), chave);
    EXPECT_EQ(Coluna("MODELO").trimmed(), "65");
    EXPECT_EQ(Autorizacoes(), 1);
    EXPECT_EQ(Valor("select count(*) from PEDIDO where CHAVE_NFE <> ''").toInt(), 1);
    EXPECT_DOUBLE_EQ(Estoque(), estoque - 1);
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1").arg(Pedido)).toInt(), 1);
    EXPECT_NEAR(a2() - a2Antes, 8.49, 1e-9);
}

// ---- A register killed while an NFC-e is cancelled -------------------------------------------

// The child's program folder, shared with the parent; set only in the child.
const char* const kQuedaCancelamentoPasta = "TIVENCO_TESTE_NFCE_CANCELAMENTO";
constexpr int kSaidaNoEstoque = 6;

// The second process: one bag of beans sold with F4 in kind 1, then F5 on its note; the process
// ends itself when the cancellation returns the stock, the authority's answer in hand. Skipped
// unless the parent starts it.
TEST(FechamentoNFCeQuedaProcesso, CancelaEParaNoEstoque)
{
    const QString pasta = qEnvironmentVariable(kQuedaCancelamentoPasta);
    if (pasta.isEmpty())
        GTEST_SKIP() << "started by KilledAtTheCancellationsStockReturnIsRecordedWholeOnRestart only";
    SetProgramFolder(pasta);
    // The issued list is today's by the program's clock; the authority stamps the real moment.
    FreezeClock(TDateTime::FromQDateTime(QDateTime::currentDateTime()));
    TScriptedDialogs dialogos;
    std::unique_ptr<TModulosDados> modulos;
    VendaDemoTeste::IniciaModulosDemonstracao(modulos);
    std::unique_ptr<TFrmEmiCupom> tela = FechamentoNFCe::AbreTela();
    FechamentoNFCe::Vende(*tela);
    FechamentoNFCe::Fecha(*tela);
    DmProdutos->CdsMovimentoEst->AfterPost = [](TDataSet*) { _exit(kSaidaNoEstoque); };
    dialogos.ExpectContaining(mtConfirmation, QStringLiteral("Confirma o cancelamento da NFCe Chave"), mbYes);
    F5NFCe(*tela, TListaEmitidas::Escolhe);
    ADD_FAILURE() << "the cancellation ended without returning the stock";
}

// Killed at the stock return, inside the transaction after the authority registered the event:
// started again on the same database and the same authority, the order is a sale holding the
// request; the sale screen asks the authority about the note and records the cancellation whole
// (state, stock back, till debit), without a second event.
TEST_F(FechamentoNFCe, KilledAtTheCancellationsStockReturnIsRecordedWholeOnRestart)
{
    // Neither DANFE nor receipt: the child has no print server.
    Executa("update CONFIG set GERENCIAL_NFCE = 'X'");
    CadastraSupervisor();
    const double estoque = Estoque();
    ParaNoFilho(kQuedaCancelamentoPasta, "CancelaEParaNoEstoque", kSaidaNoEstoque);

    IniciaModulos();
    // The published schemas where an installed program keeps them: the sale screen asks the
    // authority as it opens.
    ASSERT_TRUE(QFile::link(dfeteste::PastaSchemas(), FPasta + QStringLiteral("/Schemas")));
    Pedido = Valor("select max(ID) from PEDIDO").toInt();
    const QString chave = Coluna("CHAVE_NFE");
    ASSERT_EQ(chave.size(), 44);
    EXPECT_TRUE(QFile::exists(EventoNaAutoridade(chave)));
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Coluna("CANCELADO"), "N");
    EXPECT_EQ(Coluna("STATUS_NFE"), "100");
    EXPECT_EQ(Coluna("CANC_PENDENTE"), "2");
    EXPECT_DOUBLE_EQ(Estoque(), estoque - 1);
    EXPECT_NEAR(NoCaixa(), 8.49, 0.001);
    const int eventos = sim.Chamadas("/H/SP/ws/NFeRecepcaoEvento4.asmx");
    EXPECT_EQ(eventos, 1);

    // The cashier is told which sale the cancellation recorded now undid.
    FDialogos.ExpectContaining(
        mtInformation, QStringLiteral("A SEFAZ já havia registrado o cancelamento da NFCe do pedido %1").arg(Pedido));
    Tela = AbreTela();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna("CANCELADO"), "S");
    EXPECT_EQ(Coluna("STATUS_NFE"), "135");
    EXPECT_EQ(Coluna("IDUSUARIOCANC"), "2");
    EXPECT_EQ(Coluna("CANC_PENDENTE"), "");
    EXPECT_DOUBLE_EQ(Estoque(), estoque);
    EXPECT_NEAR(NoCaixa(), 0, 0.001);
    EXPECT_EQ(sim.Chamadas("/H/SP/ws/NFeRecepcaoEvento4.asmx"), eventos);
    CadaNotaEmUmPedido();

    // Opened again: nothing is left to settle, nothing moves.
    Tela.reset();
    Tela = AbreTela();
    EXPECT_DOUBLE_EQ(Estoque(), estoque);
    EXPECT_NEAR(NoCaixa(), 0, 0.001);

    // The screen is clear: the next sale (rice, oil and beans, 40,68, paid with 50,00) is an order
    // of its own with its own note at the authority, its stock out and its money in the till; the
    // cancelled order keeps its one item.
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    const int cancelado = Pedido;
    const auto estoqueDe = [this](int id) {
        return Valor(QStringLiteral("select ESTOQUE from PRODUTOS where ID = %1").arg(id)).toDouble();
    };
    const double arroz = estoqueDe(1), oleo = estoqueDe(4);
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        Tela->ActIncluirCupomExecute();
    }
    for (const char* ean : { "7891234000019", "7891234000040", kFeijaoNFCe }) {
        Tela->EdtProduto->setText(QString::fromLatin1(ean));
        Tela->EdtProdutoExit();
        Tela->TimerItensTimer();
    }
    Tela->TimerItens->stop();
    Pedido = DmPelgrum->CdsPedidosID->AsInteger();
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
        driver.OnNext<TFrmValorFormaPag>([](TFrmValorFormaPag* v) {
            v->EdtValor->setText(QStringLiteral("50,00"));
            v->BtnConfirmar->click();
        });
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_GT(Pedido, cancelado);
    EXPECT_EQ(Coluna("CONFIRMADA"), "S");
    EXPECT_EQ(Coluna("CANCELADO"), "N");
    const QString nova = Coluna("CHAVE_NFE");
    ASSERT_EQ(nova.size(), 44);
    EXPECT_TRUE(QFile::exists(sim.Estado() + QStringLiteral("/notas/") + nova + QStringLiteral(".prot")));
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from PEDIDO_ITENS where IDPEDIDO = %1").arg(Pedido)).toInt(), 3);
    EXPECT_NEAR(NoCaixa(), 40.68, 0.001);
    EXPECT_DOUBLE_EQ(Estoque(), estoque - 1);
    EXPECT_DOUBLE_EQ(estoqueDe(1), arroz - 1);
    EXPECT_DOUBLE_EQ(estoqueDe(4), oleo - 1);
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from PEDIDO_ITENS where IDPEDIDO = %1").arg(cancelado)).toInt(), 1);
    EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(cancelado)).toString(), "S");
    // No item stands on an order that is neither cancelled nor holding its note.
    EXPECT_EQ(Valor("select count(*) from PEDIDO_ITENS i join PEDIDO p on p.ID = i.IDPEDIDO where p.CANCELADO is "
                    "distinct from 'S' and coalesce(trim(p.CHAVE_NFE), '') = ''")
                  .toInt(),
        0);
    CadaNotaEmUmPedido();
}

} // namespace
