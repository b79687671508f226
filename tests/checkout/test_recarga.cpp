// The prepaid top-up against the simulated TEF manager of type 1 on the demo database: the
// request as the manager received it, the RECARGAS row, the receipt on a private print queue, the
// confirmation the manager recorded, the refusals that send nothing, and the start-up's settling
// of a top-up stopped before its confirmation.
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmRecargaPre.h"
#include "checkout/uTEFVenda.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/print/RawPrint.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/AoDialogoTeste.h"
#include "tests/support/CupsTeste.h"
#include "tests/support/TefSimTeste.h"
#include "tests/support/VendaDemoTeste.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <functional>

namespace {

const char* const kRecargaFilho = "TIVENCO_TESTE_RECARGA_PASTA"; // the program folder shared with the parent

QByteArray CrlfRecarga(const QByteArray& linhas)
{
    QByteArray r;
    for (const QByteArray& l : linhas.split('\n'))
        if (!l.isEmpty())
            r += l + "\r\n";
    return r;
}

// The RECARGAS rows, one text a row.
QStringList LinhasRecarga()
{
    QStringList r;
    TSQLQuery q;
    q.SetSQLConnection(gConexao);
    q.SQL().SetText(
        QStringLiteral("select DDD || '|' || CELULAR || '|' || cast(VALOR as numeric(9, 2)) || '|' || NSU "
                       "|| '|' || NOME_REDE || '|' || CAIXA || '|' || TIPO_DOCUMENTO from RECARGAS order by ID"));
    for (q.Open(); !q.Eof(); q.Next())
        r << q.Fields(0)->AsString();
    return r;
}

// The terminal file of a type-1 TEF terminal served by that manager folder, VIAS as given.
QByteArray ArqVerificaRecarga(const QString& pastaTEF, const QByteArray& vias = "0")
{
    return "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n[TEF]\r\nTEF=1\r\nNumCartoes=1\r\nTIPOTEF=1\r\nVIAS="
        + vias + "\r\nPathTEFDial=" + pastaTEF.toUtf8() + "\r\n";
}

class Recarga : public TCupsTeste<VendaDemoTeste> {
protected:
    Recarga()
        : FGer(QStringLiteral("ClientSitef.exe"))
    {
    }
    void SetUp() override
    {
        ScaleSleeps(0.01);
        NovaFila(QStringLiteral("recarga"));
        VendaDemoTeste::SetUp();
        Escreve("ArqVerifica.ini", ArqVerificaRecarga(FGer.Pasta(), FVias));
        IniciaModulos();
        ASSERT_EQ(DmPelgrum->PAFECF->sTipoTef, 1);
        SetRawCurrentPrinter(FFila);
        FGer.Inicia();
        Janela = std::make_unique<TFrmRecargaPre>();
        Janela->show();
    }
    void TearDown() override
    {
        Janela.reset();
        SetRawCurrentPrinter(QString());
        VendaDemoTeste::TearDown();
        ScaleSleeps(1);
    }

    void Digita(const QString& ddd1, const QString& cel1, const QString& ddd2, const QString& cel2,
        const QString& cep = QStringLiteral("01310-100"))
    {
        Janela->EdtDDD1->setText(ddd1);
        Janela->EdtCelular1->setText(cel1);
        Janela->EdtDDD2->setText(ddd2);
        Janela->EdtCelular2->setText(cel2);
        Janela->EdtCEP->setText(cep);
    }
    void DigitaCerto() { Digita("11", "98765-4321", "11", "98765-4321"); }

    QStringList Linhas() { return LinhasRecarga(); }

    // The fields after a finished top-up: the postal code kept, the phone empty, ready again.
    void ProntaParaOutra(const QString& cep)
    {
        for (QLineEdit* e : { Janela->EdtDDD1, Janela->EdtCelular1, Janela->EdtDDD2, Janela->EdtCelular2 })
            EXPECT_EQ(SomenteNumeros(e->text()), "") << e->objectName().toStdString();
        EXPECT_EQ(Janela->EdtCEP->text(), cep);
        EXPECT_EQ(Janela->PnInforma->text(), "Aguardando os dados para recarga");
    }

    tefteste::Gerenciador FGer;
    std::unique_ptr<TFrmRecargaPre> Janela;
    QByteArray FVias = "0";
};

class RecargaViaUnica : public Recarga {
protected:
    RecargaViaUnica() { FVias = "1"; }
};

TEST_F(Recarga, AprovadaComReciboGravaImprimeEConfirma)
{
    FGer.Roteiro("CEL rede=VIVO;valor=1500;recibo=RECARGA VIVO|NSU 000001;mensagem=RECARGA EFETUADA\n");
    DigitaCerto();
    FDialogos.Expect(mtConfirmation, "Confirma a recarga?", mbYes);
    Janela->ActConfirmarExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);

    EXPECT_EQ(FGer.Operacoes(), "ATV CEL ATV CNF");
    // The frozen clock's 10:00:00 is the identification.
    EXPECT_EQ(FGer.Pedido(2),
        CrlfRecarga("000-000 = CEL\n001-000 = 100000\n150-001 = 11\n150-002 = 987654321\n210-036 = 01310100\n"
                    "999-999 = 0\n"));
    EXPECT_EQ(Linhas(), QStringList({ "11|98765-4321|15.00|000001|VIVO|001|0" }));
    EXPECT_EQ(Valor("select cast(DATA as varchar(10)) || ' ' || cast(HORA as varchar(13)) from RECARGAS").toString(),
        "2026-12-12 10:00:00.0000");
    // Both copies of type 1 with the gap of a cut between them.
    EXPECT_EQ(Impressos(1),
        QByteArray("\x1B\x40           CUPOM TEF VINCULADO           \r\nRECARGA VIVO\r\nNSU 000001\r\n")
            + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + "RECARGA VIVO\r\nNSU 000001\r\n\x0C");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VIVO;C;1500\n");
    ProntaParaOutra("01310-100");
}

// VIAS on: the manager's answer already holds the customer's and the shop's copies, cut after
// the customer's; each prints once, the cut between them.
TEST_F(RecargaViaUnica, AsDuasViasDaRespostaUmaVezCadaComOCorte)
{
    ASSERT_TRUE(DmPelgrum->PAFECF->sTEFViaUnica);
    FGer.Roteiro("CEL rede=VIVO;valor=1500;linhas=2\n");
    DigitaCerto();
    FDialogos.Expect(mtConfirmation, "Confirma a recarga?", mbYes);
    Janela->ActConfirmarExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Operacoes(), "ATV CEL ATV CNF");
    EXPECT_EQ(Impressos(1),
        QByteArray("\x1B\x40           CUPOM TEF VINCULADO           \r\n")
            + "COMPROVANTE VIVO VIA CLIENTE\r\nNSU 000001\r\n" + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
            + "COMPROVANTE VIVO VIA ESTABELECIMENTO\r\nNSU 000001\r\n\x0C");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VIVO;C;1500\n");
}

TEST_F(Recarga, TiposErradosNaoEnviamNada)
{
    struct Caso {
        const char* nome;
        QString ddd1, cel1, ddd2, cel2, cep;
        const char* aviso; // null: the question, answered No
        QLineEdit* TFrmRecargaPre::*foco;
    };
    const Caso casos[] = {
        { "DDD diferente", "11", "98765-4321", "12", "98765-4321", "01310-100", "DDD diferente. Verifique!",
            &TFrmRecargaPre::EdtDDD1 },
        { "celular diferente", "11", "98765-4321", "11", "98765-4322", "01310-100",
            "Nº do celular diferente. Verifique!", &TFrmRecargaPre::EdtCelular1 },
        { "CEP curto", "11", "98765-4321", "11", "98765-4321", "01310-10", "CEP inválido. Verifique!",
            &TFrmRecargaPre::EdtCEP },
        { "CEP zerado", "11", "98765-4321", "11", "98765-4321", "00000-000", "CEP inválido. Verifique!",
            &TFrmRecargaPre::EdtCEP },
        { "desistiu na pergunta", "11", "98765-4321", "11", "98765-4321", "01310-100", nullptr, nullptr },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Digita(c.ddd1, c.cel1, c.ddd2, c.cel2, c.cep);
        if (c.aviso)
            FDialogos.Expect(mtWarning, QString::fromUtf8(c.aviso));
        else
            FDialogos.Expect(mtConfirmation, "Confirma a recarga?", mbNo);
        Janela->ActConfirmarExecute();
        EXPECT_EQ(FDialogos.Pending(), 0);
        if (c.foco) {
            EXPECT_EQ(Janela->focusWidget(), Janela.get()->*c.foco);
        }
        // The fields stay as typed.
        EXPECT_EQ(Janela->EdtDDD2->text(), c.ddd2);
        EXPECT_EQ(Janela->EdtCelular2->text(), c.cel2);
        EXPECT_EQ(FGer.Pedidos(), 0);
    }
    EXPECT_TRUE(Linhas().isEmpty());
}

TEST_F(Recarga, AprovadaSemReciboConfirmaEMostraAMensagem)
{
    FGer.Roteiro("CEL rede=CLARO;valor=2000;linhas=0;mensagem=RECARGA EFETUADA\n");
    DigitaCerto();
    FDialogos.Expect(mtConfirmation, "Confirma a recarga?", mbYes).Expect(mtInformation, "RECARGA EFETUADA");
    Janela->ActConfirmarExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Linhas(), QStringList({ "11|98765-4321|20.00|000001|CLARO|001|0" }));
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;CLARO;C;2000\n");
    ProntaParaOutra("01310-100");
}

// An NSU and a network longer than their columns: the row is saved with them fitted as the card
// rows fit them, and the manager confirms the transaction by its whole values.
TEST_F(Recarga, NSUERedeMaioresQueAsColunasGravamAjustados)
{
    FGer.Transacoes("", 12345678900LL);
    FGer.Roteiro("CEL rede=OPERADORA MOVEL NACIONAL LTDA;valor=2000;linhas=0;mensagem=RECARGA EFETUADA\n");
    DigitaCerto();
    FDialogos.Expect(mtConfirmation, "Confirma a recarga?", mbYes).Expect(mtInformation, "RECARGA EFETUADA");
    Janela->ActConfirmarExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Linhas(), QStringList({ "11|98765-4321|20.00|2345678901|OPERADORA MOVEL NACI|001|0" }));
    EXPECT_EQ(FGer.Ler("transacoes"), "12345678901;OPERADORA MOVEL NACIONAL LTDA;C;2000\n");
}

TEST_F(Recarga, ReciboNaoImpressoEDesistenciaConfirmaEPedeReimpressao)
{
    SetRawCurrentPrinter(QString());
    FGer.Roteiro("CEL rede=TIM;valor=1000\n");
    DigitaCerto();
    FDialogos.Expect(mtConfirmation, "Confirma a recarga?", mbYes)
        .Expect(mtConfirmation, QString::fromUtf8("Impressora não responde. Tentar novamente? "), mbNo)
        .Expect(mtInformation, QString::fromUtf8("Transação TEF confirmada. Favor reimprimir a ultima transação!"));
    Janela->ActConfirmarExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Linhas().size(), 1);
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;TIM;C;1000\n");
    EXPECT_FALSE(QFile::exists(DmPelgrum->PAFECF->ArquivoCopiaTEF(1)));
}

TEST_F(Recarga, ReciboNaoImpressoESimImprimeDeNovoEConfirma)
{
    SetRawCurrentPrinter(QString());
    FGer.Roteiro("CEL rede=VIVO;valor=1500;recibo=RECARGA VIVO|NSU 000001\n");
    DigitaCerto();
    const QString pergunta = QString::fromUtf8("Impressora não responde. Tentar novamente? ");
    FDialogos.Expect(mtConfirmation, "Confirma a recarga?", mbYes).Expect(mtConfirmation, pergunta, mbYes);
    {
        // The operator puts the printer back before saying Yes.
        TAoDialogo volta(FDialogos, pergunta, [this] { SetRawCurrentPrinter(FFila); });
        Janela->ActConfirmarExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Impressos(1),
        QByteArray("\x1B\x40           CUPOM TEF VINCULADO           \r\nRECARGA VIVO\r\nNSU 000001\r\n")
            + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + "RECARGA VIVO\r\nNSU 000001\r\n\x0C");
    EXPECT_EQ(FGer.Operacoes(), "ATV CEL ATV CNF");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VIVO;C;1500\n");
    EXPECT_EQ(Linhas(), QStringList({ "11|98765-4321|15.00|000001|VIVO|001|0" }));
    EXPECT_FALSE(QFile::exists(DmPelgrum->PAFECF->ArquivoCopiaTEF(1)));
    ProntaParaOutra("01310-100");
}

TEST_F(Recarga, RecusadaMostraAMensagemESemLinha)
{
    FGer.Roteiro("CEL recusa=OPERADORA INDISPONIVEL\n");
    DigitaCerto();
    FDialogos.Expect(mtConfirmation, "Confirma a recarga?", mbYes).Expect(mtInformation, "OPERADORA INDISPONIVEL");
    Janela->ActConfirmarExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(Linhas().isEmpty());
    EXPECT_FALSE(FGer.Operacoes().contains("CNF"));
    ProntaParaOutra("01310-100");
}

TEST_F(Recarga, LinhaRecusadaPeloBancoAindaImprimeEConfirma)
{
    Executa("create exception E_RECARGA_TESTE 'recarga recusada pelo banco'");
    Executa("create trigger T_RECARGA_TESTE for RECARGAS before insert as begin exception E_RECARGA_TESTE; end");
    FGer.Roteiro("CEL rede=OI;valor=1200;recibo=RECARGA OI\n");
    DigitaCerto();
    FDialogos.Expect(mtConfirmation, "Confirma a recarga?", mbYes)
        .ExpectContaining(mtCustom, "recarga recusada pelo banco");
    Janela->ActConfirmarExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(Linhas().isEmpty());
    EXPECT_EQ(Impressos(1),
        QByteArray("\x1B\x40           CUPOM TEF VINCULADO           \r\nRECARGA OI\r\n")
            + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + "RECARGA OI\r\n\x0C");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;OI;C;1200\n");
}

TEST_F(Recarga, PainelVoltaAoRotuloDeAntesQuandoAJanelaFecha)
{
    QLabel telaDeVenda;
    Janela.reset();
    DmPelgrum->PAFECF->Painel = &telaDeVenda;
    Janela = std::make_unique<TFrmRecargaPre>();
    Janela->show();
    EXPECT_EQ(DmPelgrum->PAFECF->Painel, Janela->PnInforma);
    EXPECT_EQ(Janela->EdtCEP->text(), "01001-000");
    DmPelgrum->PAFECF->ExibeMensagem(0, QStringLiteral("durante"));
    EXPECT_EQ(Janela->PnInforma->text(), "durante");
    Janela->ActCancelar->trigger();
    EXPECT_EQ(DmPelgrum->PAFECF->Painel, &telaDeVenda);
    Janela.reset();
    DmPelgrum->PAFECF->ExibeMensagem(0, QStringLiteral("depois"));
    EXPECT_EQ(telaDeVenda.text(), "depois");
    DmPelgrum->PAFECF->Painel = nullptr;
}

// A top-up stopped between its approval and its confirmation: a kept copy owned by the top-up.
class RecargaInterrompida : public Recarga {
protected:
    void Interrompe(const QByteArray& nsu = "000001", const QByteArray& rede = "VIVO")
    {
        Escreve("INTPOS1.001",
            "000-000 = CEL\r\n001-000 = 100000\r\n003-000 = 1500\r\n009-000 = 0\r\n010-000 = " + rede
                + "\r\n011-000 = 10\r\n012-000 = " + nsu + "\r\n027-000 = FIN" + nsu
                + "\r\n028-000 = 0\r\n030-000 = OK\r\n");
        Escreve("INTPOS1.dono", "RECARGA\n");
        FGer.Transacoes(nsu + ";" + rede + ";P;1500\n", nsu.toLongLong());
    }
};

TEST_F(RecargaInterrompida, ComALinhaGravadaOInicioConfirma)
{
    Interrompe();
    Executa("insert into RECARGAS (ID, DATA, HORA, DDD, CELULAR, VALOR, NSU, NOME_REDE, CAIXA, TIPO_DOCUMENTO) "
            "values (gen_id(RECARGAS_ID, 1), '2026-12-12', '10:00:00', '11', '98765-4321', 15, '000001', 'VIVO', "
            "'001', 0)");
    FDialogos.ExpectContaining(
        mtWarning, QString::fromUtf8("Transação TEF efetuada. Favor re-imprimir último cupom.\r\nNSU(s): 000001"));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VIVO;C;1500\n");
    EXPECT_FALSE(QFile::exists(DmPelgrum->PAFECF->ArquivoCopiaTEF(1)));
}

// The row of a top-up whose NSU is longer than its column, recorded before the stop: the start-up
// finds it by the NSU it stored and confirms.
TEST_F(RecargaInterrompida, NSULongoGravadoEAchadoNoInicio)
{
    Interrompe("12345678901", "OPERADORA MOVEL NACIONAL LTDA");
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    paf->gNSU = QStringLiteral("12345678901");
    paf->gNomeRede = QStringLiteral("OPERADORA MOVEL NACIONAL LTDA");
    paf->gVrOriginalTEF = 15;
    DmPelgrum->GravaDadosRecarga(QStringLiteral("11"), QStringLiteral("98765-4321"));
    EXPECT_EQ(Linhas(), QStringList({ "11|98765-4321|15.00|2345678901|OPERADORA MOVEL NACI|001|0" }));
    FDialogos.ExpectContaining(
        mtWarning, QString::fromUtf8("Transação TEF efetuada. Favor re-imprimir último cupom.\r\nNSU(s): 12345678901"));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Ler("transacoes"), "12345678901;OPERADORA MOVEL NACIONAL LTDA;C;1500\n");
    EXPECT_FALSE(QFile::exists(paf->ArquivoCopiaTEF(1)));
}

TEST_F(RecargaInterrompida, SemALinhaOInicioDesfaz)
{
    Interrompe();
    // Another terminal's top-up with the same NSU is not this one's.
    Executa("insert into RECARGAS (ID, DATA, HORA, DDD, CELULAR, VALOR, NSU, NOME_REDE, CAIXA, TIPO_DOCUMENTO) "
            "values (gen_id(RECARGAS_ID, 1), '2026-12-12', '10:00:00', '11', '98765-4321', 15, '000001', 'VIVO', "
            "'002', 0)");
    FDialogos.Expect(mtWarning, QString::fromUtf8("Transação nao efetuada. Favor reter o cupom!!!"));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VIVO;D;1500\n");
    EXPECT_FALSE(QFile::exists(DmPelgrum->PAFECF->ArquivoCopiaTEF(1)));
}

} // namespace

// The second process: one top-up approved with a receipt; once its row is saved and the
// approval shows, it stops there for the parent to kill it. Skipped unless the parent starts it.
TEST(RecargaProcesso, RecargaAteSerInterrompida)
{
    const QString pasta = qEnvironmentVariable(kRecargaFilho);
    if (pasta.isEmpty())
        GTEST_SKIP() << "started by the top-up crash test only";
    SetProgramFolder(pasta);
    FreezeClock(EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0, 0));
    ScaleSleeps(0.01);
    TScriptedDialogs dialogos;
    std::unique_ptr<TModulosDados> modulos;
    VendaDemoTeste::IniciaModulosDemonstracao(modulos);
    TFrmRecargaPre janela;
    janela.show();
    janela.EdtDDD1->setText("11");
    janela.EdtCelular1->setText("98765-4321");
    janela.EdtDDD2->setText("11");
    janela.EdtCelular2->setText("98765-4321");
    janela.EdtCEP->setText("01310-100");
    // The approval's message is shown between the row and the receipt, with one pass of events:
    // the moment to stop, every step before it done, none after it begun.
    QTimer parada;
    QObject::connect(&parada, &QTimer::timeout, [&janela, pasta] {
        if (janela.PnInforma->text() != QLatin1String("RECARGA EFETUADA") || LinhasRecarga().isEmpty())
            return;
        QFile marca(pasta + QStringLiteral("/recarga-parada"));
        if (marca.open(QIODevice::WriteOnly))
            marca.close();
        for (;;)
            QThread::msleep(50);
    });
    parada.start(0);
    dialogos.Expect(mtConfirmation, "Confirma a recarga?", mbYes);
    janela.ActConfirmarExecute();
    ADD_FAILURE() << "the top-up ended before the parent stopped it";
}

namespace {

// The program killed after the approval, its row saved, before anything was printed or
// confirmed; the next start settles the top-up by its row.
class RecargaQueda : public VendaDemoTeste, public ::testing::WithParamInterface<bool> {
protected:
    RecargaQueda()
        : FGer(QStringLiteral("ClientSitef.exe"))
    {
    }
    void SetUp() override
    {
        ScaleSleeps(0.01);
        VendaDemoTeste::SetUp();
        Escreve("ArqVerifica.ini", ArqVerificaRecarga(FGer.Pasta()));
        FGer.Inicia();
    }
    void TearDown() override
    {
        VendaDemoTeste::TearDown();
        ScaleSleeps(1);
    }
    void Interrompe()
    {
        FGer.Roteiro("CEL rede=VIVO;valor=1500;recibo=RECARGA VIVO|NSU 000001;mensagem=RECARGA EFETUADA\n");
        // The parent opens the database only after the child: the embedded engine lets one
        // process at a time open the file.
        QProcess filho;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kRecargaFilho), FPasta);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        filho.setProcessEnvironment(env);
        filho.setProcessChannelMode(QProcess::MergedChannels);
        filho.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=RecargaProcesso.RecargaAteSerInterrompida") });
        ASSERT_TRUE(filho.waitForStarted(10000));
        // The manager's answer in its log, and the child past its row.
        const bool respondeu = FGer.EsperaLog("respondido 2 ", 60000);
        QElapsedTimer espera;
        espera.start();
        while (respondeu && !QFile::exists(FPasta + QStringLiteral("/recarga-parada")) && espera.elapsed() < 60000
            && filho.state() == QProcess::Running)
            QThread::msleep(5);
        const bool parado = QFile::exists(FPasta + QStringLiteral("/recarga-parada"));
        filho.kill(); // SIGKILL: no clean-up of any kind
        filho.waitForFinished(10000);
        ASSERT_TRUE(respondeu && parado) << filho.readAll().toStdString();
        EXPECT_EQ(filho.exitStatus(), QProcess::CrashExit);
        // Nothing reached the manager after its answer: no check, no confirmation.
        EXPECT_EQ(FGer.Operacoes(), "ATV CEL");
        IniciaModulos();
    }
    tefteste::Gerenciador FGer;
};

TEST_P(RecargaQueda, InicioLiquidaPelaLinha)
{
    const bool comLinha = GetParam();
    Interrompe();
    ASSERT_EQ(LinhasRecarga(), QStringList({ "11|98765-4321|15.00|000001|VIVO|001|0" }));
    EXPECT_EQ(DmPelgrum->PAFECF->DonoCopiaTEF(1), "RECARGA");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VIVO;P;1500\n");
    if (!comLinha)
        Executa("delete from RECARGAS");
    if (comLinha)
        FDialogos.ExpectContaining(
            mtWarning, QString::fromUtf8("Transação TEF efetuada. Favor re-imprimir último cupom.\r\nNSU(s): 000001"));
    else
        FDialogos.Expect(mtWarning, QString::fromUtf8("Transação nao efetuada. Favor reter o cupom!!!"));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FGer.Ler("transacoes"), comLinha ? "000001;VIVO;C;1500\n" : "000001;VIVO;D;1500\n");
    EXPECT_FALSE(QFile::exists(DmPelgrum->PAFECF->ArquivoCopiaTEF(1)));
}

INSTANTIATE_TEST_SUITE_P(ComESemLinha, RecargaQueda, ::testing::Bool());

} // namespace
