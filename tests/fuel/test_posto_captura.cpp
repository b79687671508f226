// The capture against both simulated controllers: connection, dispensings stored or held,
// communication and tank losses, prices and the ControlTech command files.

#include "app/uModulosDados.h"
#include "fuel/uCapturaAbastecimentos.h"
#include "fuel/uFuncoesKerbavin.h"
#include "tests/fuel/BombasTeste.h"
#include "tests/fuel/EstacaoTeste.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardItemModel>
#include <QTimer>
#include <cstdio>

// Joins the test database, the simulated station and one capture whose status texts and colours
// are recorded. A test prepares a controller with Companytec or ControlTech, which activate the
// capture, and then usually calls Timer1Timer itself, one call per tick. The first tick connects;
// later ones read dispensings. Results are checked in the tables, in the recorded status and in
// the log of calls to the controller's library.
class CapturaTeste : public EstacaoTeste {
protected:
    void SetUp() override
    {
        // The base comes first: it prepares the database and modules that the helpers below work
        // on.
        EstacaoTeste::SetUp();
        uFuncoesKerbavin::EsqueceBicosConcentrador();
        // "S" lets a dispensing be stored beyond the stock; the tests of the stock block set "N"
        // themselves.
        gEstoqueNegativo = QStringLiteral("S");
        // No wait inside a tick, so a test can run ticks back to back. The timer tests at the end
        // set a pause again.
        FCaptura.Pausa = 0;
        FCaptura.OnStatusTexto = [this](const QString& t) { FTextos << t; };
        FCaptura.OnStatusCor = [this](const QColor& c) { FCores << c; };
    }
    void TearDown() override
    {
        // The capture stops before the base takes the database away, since FCaptura itself lives
        // until the fixture is destroyed. The globals are cleared so that the next test does not
        // inherit them.
        FCaptura.Parar();
        uFuncoesKerbavin::EsqueceBicosConcentrador();
        gEstoqueNegativo.clear();
        gCBCIdentificador.clear();
        EstacaoTeste::TearDown();
    }

    // A Companytec station: network (porta 0) or serial link, plain ("N") or identified reads.
    // The inactive "04" has its loss recorded already unless the test watches it.
    void Companytec(int porta = 0, const char* identificador = "N", bool perda04 = true)
    {
        // The first argument 1 opens a loss interval and 0 closes one. With the interval of "04"
        // already open, a tick that finds it inactive raises no alert, and the test need not
        // script one.
        if (perda04)
            DmPosto->GravaPerdaComunicacaoBico(1, QStringLiteral("04"), 0);
        // The row, the global and the nozzle file must all be in place before the configuration is
        // read and the capture activated.
        Executa(QStringLiteral("insert into CONFIG_POSTO values (1, %1, '127.0.0.1', 1, 2001, '%2', 0, 0, 0, null)")
                    .arg(porta)
                    .arg(QLatin1String(identificador)));
        gCBCIdentificador = QString::fromLatin1(identificador);
        // Each line holds the nozzle, its price, its meter and S or N for active.
        FEstacao.Escrever("companytec", "bicos", "01;6.19;1000;S\n02;5.899;2000;S\n03;6.19;3000;S\n04;5.899;4000;N\n");
        DmPosto->Dados_ConfigPosto();
        FCaptura.AtivaConexaoConcentrador();
    }
    void ControlTech(const QByteArray& bicos = "01;6.19;1000;L\n02;5.899;2000;L\n03;6.19;3000;L\n04;5.899;4000;L\n")
    {
        // Prepares a ControlTech station over the network. The nozzle lines end in a state letter
        // here, not in the active flag of the other controller.
        Executa(QStringLiteral(
            "insert into CONFIG_POSTO values (1, 0, '127.0.0.1', 0, 2001, 'N', 1, 1, 2001, 'localhost')"));
        gCBCIdentificador = QStringLiteral("N");
        FEstacao.Escrever("controltech", "bicos", bicos);
        DmPosto->Dados_ConfigPosto();
        FCaptura.AtivaConexaoConcentrador();
    }
    // The dispensings waiting in the controller: nozzle, litres, price, date and time. An optional
    // sixth field makes the meter jump by that many litres before the dispensing.
    void Fila(const char* controlador, const QByteArray& linhas) { FEstacao.Escrever(controlador, "fila", linhas); }
    // Prefixes are passed with their opening bracket, so "LeAbastecimento(" does not also count
    // calls of LeAbastecimentoFid2.
    QStringList Chamadas(const char* controlador, const QString& prefixo)
    {
        QStringList r;
        for (const QString& l : FEstacao.Chamadas(controlador))
            if (l.startsWith(prefixo))
                r << l;
        return r;
    }

    // Declared before FCaptura, so the station is built before the capture and outlives it.
    bombasteste::Estacao FEstacao;
    TCapturaAbastecimentos FCaptura;
    QStringList FTextos;
    QList<QColor> FCores;
};

namespace {
// The status colours expected: the first while communicating, the second after a general loss.
const QColor kVerdeTeste(0x00, 0x80, 0x00);
const QColor kMarromTeste(0x80, 0x00, 0x00);
} // namespace

// ---- Companytec ----

TEST_F(CapturaTeste, CompanytecSocketConectaFechaIntervalosEnviaPrecosERegistra)
{
    // Nozzle "02" lost communication before.
    DmPosto->GravaPerdaComunicacaoBico(1, QStringLiteral("02"), 0);
    // The interval of "02" is opened before this, so the connecting tick finds it and has to close
    // it.
    Companytec();
    FCaptura.Timer1Timer();
    EXPECT_TRUE(FCaptura.sConectado);
    EXPECT_TRUE(FTextos.contains(QStringLiteral("IP:127.0.0.1"))) << FTextos.join('|').toStdString();
    EXPECT_EQ(FCores.last(), kVerdeTeste);
    // "04" is left out because it is inactive and its interval stays open.
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica where fim is null and num_bico <> '04'"), 0);
    // The interval closes with the meter read from the controller, 2000 for nozzle "02".
    EXPECT_DOUBLE_EQ(Num("select ei from bico_comunica where num_bico = '02'"), 2000);
    // Opened, then once more for each meter read.
    EXPECT_EQ(Chamadas("companytec", QStringLiteral("InicializaSocket(")).value(0),
        QStringLiteral("InicializaSocket(ansi:\"127.0.0.1\") = 1"));
    // Connecting sends all four prices, the inactive nozzle's too, each with three decimals; ztot
    // counts the same four.
    EXPECT_EQ(Chamadas("companytec", QStringLiteral("AlteraPreco(")),
        (QStringList { QStringLiteral("AlteraPreco(utf16:\"01\", double:6.19, int:3) = 0"),
            QStringLiteral("AlteraPreco(utf16:\"02\", double:5.899, int:3) = 0"),
            QStringLiteral("AlteraPreco(utf16:\"03\", double:6.19, int:3) = 0"),
            QStringLiteral("AlteraPreco(utf16:\"04\", double:5.899, int:3) = 0") }));
    EXPECT_EQ(FCaptura.ztot, 4);
    EXPECT_TRUE(FCaptura.Timer1->isActive());

    Fila("companytec", "01;10;6.19;10/12/2026;14:00:00\n");
    FEstacao.LimparChamadas("companytec");
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 1);
    // The meter goes from 1000 to 1010 with the 10 litres, both in the dispensing and in the
    // nozzle table, and both stock figures fall from 1000 to 990.
    EXPECT_DOUBLE_EQ(Num("select encerrante from abastecimentos"), 1010);
    EXPECT_DOUBLE_EQ(Num("select encerrante from bicos_abastec where bico_concentrador = '01'"), 1010);
    EXPECT_EQ(Estoque(10), std::make_pair(990.0, 990.0));
    EXPECT_EQ(Inteiro("select count(*) from abast_pendente"), 0);
    // One record per tick, and no price push once connected.
    EXPECT_EQ(Chamadas("companytec", QStringLiteral("LeAbastecimento(")).size(), 1);
    EXPECT_TRUE(Chamadas("companytec", QStringLiteral("AlteraPreco(")).isEmpty());

    // The next read acknowledges it: it is not offered again.
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 1);
    EXPECT_EQ(Estoque(10), std::make_pair(990.0, 990.0));
}

TEST_F(CapturaTeste, CompanytecSerial)
{
    // A port other than 0 selects the serial link. Later ticks must then test it with Comunica and
    // never ask for the socket.
    Companytec(3);
    FCaptura.Timer1Timer();
    EXPECT_EQ(Chamadas("companytec", QStringLiteral("InicializaSerial(")).value(0),
        QStringLiteral("InicializaSerial(int:3) = 1"));
    EXPECT_TRUE(FTextos.contains(QStringLiteral("PORTA:3")));
    FEstacao.LimparChamadas("companytec");
    FCaptura.Timer1Timer();
    EXPECT_EQ(Chamadas("companytec", QStringLiteral("Comunica(")).size(), 1);
    EXPECT_TRUE(Chamadas("companytec", QStringLiteral("SocketOpen(")).isEmpty());
}

TEST_F(CapturaTeste, SaltoDoEncerranteRetemComPerdaEAlerta)
{
    Companytec();
    FCaptura.Timer1Timer();
    // The meter jumps 50 litres and then counts the 10 dispensed: 3000 + 50 + 10 = 3060. The 50
    // without a record are the loss; the record itself is held, with its own date and time.
    Fila("companytec", "03;10;6.19;10/12/2026;14:00:00;50\n");
    FDialogos.Expect(mtWarning, QStringLiteral("Foi identificado descontinuidade do encerrante. Verifique!"));
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 0);
    EXPECT_EQ(Inteiro("select count(*) from abast_pendente where num_bico = '03'"), 1);
    EXPECT_DOUBLE_EQ(Num("select encerrante from abast_pendente"), 3060);
    EXPECT_EQ(DiaDe("data_abast", QStringLiteral("abast_pendente")), QStringLiteral("2026-12-10"));
    EXPECT_EQ(HoraDe("hora_abastec", QStringLiteral("abast_pendente")), QStringLiteral("14:00:00"));
    EXPECT_DOUBLE_EQ(Num("select volume from bico_perdas where numbico = '03'"), 50);
    // A held dispensing takes nothing from the stock.
    EXPECT_EQ(Estoque(10), std::make_pair(1000.0, 1000.0));
    // The nozzle stays held: the next one is held without another loss row.
    Fila("companytec", "03;5;6.19;10/12/2026;14:01:00\n");
    FCaptura.Timer1Timer();
    // The second tick shows that the held record is not taken in once more.
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from abast_pendente where num_bico = '03'"), 2);
    EXPECT_EQ(Inteiro("select count(*) from bico_perdas"), 1);
}

TEST_F(CapturaTeste, ControladorForaAoConectar)
{
    // Written before the first tick, so the controller is already out of reach when the capture
    // tries to connect.
    FEstacao.Escrever("companytec", "enlace", "fora\n");
    Companytec();
    FCaptura.Timer1Timer();
    EXPECT_FALSE(FCaptura.sConectado);
    EXPECT_EQ(FTextos.last(), QStringLiteral("Perda de comunicação geral..."));
    EXPECT_EQ(FCores.last(), kMarromTeste);
    // A connection that fails stops the timer, unlike a loss after connecting, which keeps it
    // running.
    EXPECT_FALSE(FCaptura.Timer1->isActive());
    // Three new intervals, and the one of "04" that the helper had opened.
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica where fim is null"), 4);
    // Tried again (the toggle): one general loss only.
    FCaptura.AtivaConexaoConcentrador();
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica"), 4);
    // Back: the intervals close with the meters read.
    FEstacao.Escrever("companytec", "enlace", "fechado\n");
    FCaptura.AtivaConexaoConcentrador();
    FCaptura.Timer1Timer();
    EXPECT_TRUE(FCaptura.sConectado);
    // The inactive "04" stays lost.
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica where fim is null"), 1);
}

TEST_F(CapturaTeste, ControladorForaDepois)
{
    Companytec();
    FCaptura.Timer1Timer();
    // The dispensing is queued before the link drops, and must survive the outage in the
    // controller.
    Fila("companytec", "01;10;6.19;10/12/2026;14:00:00\n");
    FEstacao.Escrever("companytec", "enlace", "fora\n");
    FEstacao.LimparChamadas("companytec");
    FCaptura.Timer1Timer();
    // sComunica falls and the colour changes, but the timer goes on, so that a later tick can find
    // the link back. The queue must not be read meanwhile.
    EXPECT_FALSE(FCaptura.sComunica);
    EXPECT_EQ(FCores.last(), kMarromTeste);
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica where fim is null"), 4);
    EXPECT_TRUE(Chamadas("companytec", QStringLiteral("LeAbastecimento(")).isEmpty());
    EXPECT_TRUE(FCaptura.Timer1->isActive());
    // Still down: no second loss.
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica"), 4);
    // Back: read again, intervals closed with the controller's meters.
    FEstacao.Escrever("companytec", "enlace", "socket\n");
    // This single tick restores the communication, closes the intervals of the active nozzles and
    // stores the dispensing that had waited.
    FCaptura.Timer1Timer();
    EXPECT_TRUE(FCaptura.sComunica);
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica where fim is null"), 1); // "04" stays lost: inactive
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 1);
}

TEST_F(CapturaTeste, IdentificadoSemRegistroSoFechaComunicacao)
{
    // The loss of "04" is not recorded beforehand here, so its alert is part of what is tested.
    Companytec(0, "S", false);
    // The first tick connects and must raise no alert: the dialog is scripted only after it.
    FCaptura.Timer1Timer();
    FDialogos.Expect(mtWarning, QStringLiteral("Foi identificado perda de comunicação do bico 04. Verifique!"));
    FEstacao.LimparChamadas("companytec");
    FCaptura.Timer1Timer();
    // Identified mode reads with this function, once per tick.
    EXPECT_EQ(Chamadas("companytec", QStringLiteral("LeAbastecimentoFid2(")).size(), 1);
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 0);
    EXPECT_EQ(Inteiro("select count(*) from abast_pendente"), 0);
    // "04" inactive: one interval, alerted once.
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica where num_bico = '04'"), 1);
    // No further dialog is scripted: the open interval of "04" must keep it from being reported
    // again.
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica where num_bico = '04'"), 1);
}

// An identified read that found no record closes nothing by itself: the call with an empty
// nozzle and meter 0 leaves every open interval as it is; the active nozzles' intervals are then
// closed with their last stored meters, the inactive one's stays open.
TEST_F(CapturaTeste, IdentificadoSemRegistroBicoVazioNaoFechaNada)
{
    Companytec(0, "S");
    FCaptura.Timer1Timer();
    // An empty nozzle with 1 opens an interval for each nozzle that has none, while "04", open
    // already, gets no second one.
    DmPosto->GravaPerdaComunicacaoBico(1, QString(), 0);
    // Firebird's list() joins the values with commas; the ordered inner select fixes their order
    // for the comparison.
    const QString abertos = QStringLiteral("select list(num_bico) from (select num_bico from bico_comunica "
                                           "where fim is null order by num_bico)");
    ASSERT_EQ(Valor(abertos).toString(), QStringLiteral("01,02,03,04"));
    DmPosto->GravaPerdaComunicacaoBico(0, QString(), 0);
    EXPECT_EQ(Valor(abertos).toString(), QStringLiteral("01,02,03,04"));
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica"), 4);

    FCaptura.Timer1Timer();
    // The tick finds no dispensing, yet the active nozzles answer, so their intervals close and
    // "04" alone stays open.
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 0);
    EXPECT_EQ(Valor(abertos).toString(), QStringLiteral("04"));
    // The cast drops the decimals of the closing meter, so that it can be compared as text such as
    // "01=1000".
    EXPECT_EQ(Valor("select list(num_bico || '=' || cast(ei as integer)) from (select num_bico, ei from "
                    "bico_comunica where fim is not null order by num_bico)")
                  .toString(),
        QStringLiteral("01=1000,02=2000,03=3000"));
}

TEST_F(CapturaTeste, InativoPlanoUmIntervaloEUmAlerta)
{
    Companytec(0, "N", false);
    FCaptura.Timer1Timer();
    FDialogos.Expect(mtWarning, QStringLiteral("Foi identificado perda de comunicação do bico 04. Verifique!"));
    // The alert belongs to this tick; the next one finds the interval open and must stay silent.
    FCaptura.Timer1Timer();
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica where num_bico = '04'"), 1);
}

TEST_F(CapturaTeste, EstoqueCurtoGravaUmaPerdaDeTanqueERegistra)
{
    // Both stock figures are lowered together, so the dispensing below exceeds either of them.
    Executa("update PRODUTOS set ESTOQUE = 10 where ID = 10");
    Executa("update ESTOQUE set QUANTIDADE = 10 where IDPRODUTO = 10");
    Companytec();
    FCaptura.Timer1Timer();
    // 25 litres against a stock of 10 leave 15 that the tank could not have held, which is the
    // quantity of the loss. The second dispensing, of one litre, is stored without another loss
    // row. Each tick takes one record, hence the two ticks.
    Fila("companytec", "01;25;6.19;10/12/2026;14:00:00\n01;1;6.19;10/12/2026;14:01:00\n");
    FCaptura.Timer1Timer();
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from tanque_perdas"), 1);
    EXPECT_DOUBLE_EQ(Num("select quantidade from tanque_perdas"), 15);
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 2);
}

TEST_F(CapturaTeste, InativoPlanoComSaltoFicaRetido)
{
    // Inactive in the database although the controller lists it as active: the database decides.
    Executa("update BICOS_ABASTEC set ATIVO = 'N' where BICO_CONCENTRADOR = '03'");
    Companytec();
    FCaptura.Timer1Timer();
    // Scripted alone: the meter also jumps by 50, but the one box expected is about the
    // communication.
    FDialogos.Expect(mtWarning, QStringLiteral("Foi identificado perda de comunicação do bico 03. Verifique!"));
    Fila("companytec", "03;10;6.19;10/12/2026;14:00:00;50\n");
    FCaptura.Timer1Timer();
    // Held, not taken from the controller and stored nowhere.
    EXPECT_EQ(Inteiro("select count(*) from abast_pendente where num_bico = '03'"), 1);
}

TEST_F(CapturaTeste, RegistroIrregularFicaRetidoComAlerta)
{
    Companytec();
    FCaptura.Timer1Timer();
    // Nozzle 07 appears in the controller after the capture has connected with four nozzles.
    FEstacao.Escrever(
        "companytec", "bicos", "01;6.19;1000;S\n02;5.899;2000;S\n03;6.19;3000;S\n04;5.899;4000;N\n07;6.19;0;S\n");
    Fila("companytec", "07;10;6.19;10/12/2026;14:00:00\n");
    FDialogos.ExpectContaining(mtWarning, QStringLiteral("bico 07"));
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from abast_pendente where num_bico = '07'"), 1);
    // The second tick must neither hold the same record again nor repeat the alert.
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from abast_pendente where num_bico = '07'"), 1);
}

TEST_F(CapturaTeste, CompanytecRetomadoSemDuplicar)
{
    Companytec();
    FCaptura.Timer1Timer();
    Fila("companytec", "01;10;6.19;10/12/2026;14:00:00\n");
    FCaptura.Timer1Timer();
    // A fresh load of the library offers the unacknowledged record again.
    bombasteste::Descarregar();
    // The record offered again is recognised by its row in ABAST_RECEBIDOS. One dispensing, one
    // stock movement and no meter loss show that it was dropped before any other effect.
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 1);
    EXPECT_EQ(Estoque(10), std::make_pair(990.0, 990.0));
    EXPECT_EQ(Inteiro("select count(*) from bico_perdas"), 0);
    // With the fingerprints gone, it is stored again (and its meter is a gap).
    Executa("delete from ABAST_RECEBIDOS");
    bombasteste::Descarregar();
    FDialogos.ExpectKind(mtWarning);
    FCaptura.Timer1Timer();
    // Without that row it counts as new. Its meter, 1010, is what the nozzle already shows, so 10
    // more litres do not fit. The sum accepts it in either table.
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos") + Inteiro("select count(*) from abast_pendente"), 2);
}

// ---- ControlTech ----

TEST_F(CapturaTeste, ControlTechInicializaCom7)
{
    ControlTech();
    // Can still be written after the helper, because the link is first opened by the tick and not
    // by the activation. InicializaCom then answers 7.
    FEstacao.Escrever("controltech", "falhas", "InicializaCom;7\n");
    FCaptura.Timer1Timer();
    EXPECT_EQ(FTextos.last(), QStringLiteral("Erro ao iniciar comunicação."));
    EXPECT_FALSE(FCaptura.sConectado);
    EXPECT_FALSE(FCaptura.Timer1->isActive());
    const QStringList chamadas = FEstacao.Chamadas("controltech");
    ASSERT_FALSE(chamadas.isEmpty());
    // Nothing may be asked of the controller once the link has failed to open.
    EXPECT_TRUE(chamadas.last().startsWith(QStringLiteral("InicializaCom("))) << chamadas.join('|').toStdString();
}

TEST_F(CapturaTeste, ControlTechLista16BicosDisplayERegistro)
{
    QByteArray bicos;
    for (int i = 1; i <= 16; ++i)
        bicos += QStringLiteral("%1;%2;%3;L\n").arg(i, 2, 10, QLatin1Char('0')).arg(6.19).arg(1000 * i).toLatin1();
    // Nozzle 02 is dispensing 12.345 litres.
    bicos.replace("02;6.19;2000;L", "02;5.899;2000;A;12.345");
    ControlTech(bicos);
    // Before the link opens the controller answers no entry: nothing is kept.
    EXPECT_EQ(FCaptura.CarregaListaBicos(), 0);
    FCaptura.Timer1Timer();
    EXPECT_EQ(FCaptura.CarregaListaBicos(), 16);
    // Each item shows the nozzle, a carriage return and the litres so far, with a comma and three
    // decimals.
    EXPECT_EQ(FCaptura.ListaAbastecimentos->item(0)->text(), QStringLiteral("01\r0,000"));
    EXPECT_EQ(FCaptura.ListaAbastecimentos->item(15)->text(), QStringLiteral("16\r0,000"));
    EXPECT_TRUE(FCaptura.sConectado);
    // Record of 20.5 litres at 5.899 on nozzle 02.
    Fila("controltech", "02;20.5;5.899;10/12/2026;13:59:58\n");
    FEstacao.LimparChamadas("controltech");
    FCaptura.Timer1Timer();
    // The running litres come from the state A line of nozzle 02, and have nothing to do with the
    // finished record of 20.5 litres stored in the same tick.
    EXPECT_EQ(FCaptura.ListaAbastecimentos->item(1)->text(), QStringLiteral("02\r12,345"));
    EXPECT_EQ(FCaptura.ListaAbastecimentos->item(1)->data(TCapturaAbastecimentos::RoleImagem).toInt(), 1);
    EXPECT_EQ(FCaptura.ListaAbastecimentos->item(0)->data(TCapturaAbastecimentos::RoleImagem).toInt(), 3);
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 1);
    EXPECT_DOUBLE_EQ(Num("select litros from abastecimentos"), 20.5);
    EXPECT_DOUBLE_EQ(Num("select preco_unit from abastecimentos"), 5.899);
    // The meter of 2000 plus the 20.5 litres.
    EXPECT_DOUBLE_EQ(Num("select encerrante from abastecimentos"), 2020.5);
    // This controller keeps a record until it is deleted by number, so the capture deletes record
    // 1 after storing it.
    EXPECT_EQ(Chamadas("controltech", QStringLiteral("ApagaAbastecimento(")),
        QStringList { QStringLiteral("ApagaAbastecimento(int:1) = 0") });
    // The prices after the cycle, in the terminal's separator.
    EXPECT_TRUE(Chamadas("controltech", QStringLiteral("AlteraPreco("))
                    .contains(QStringLiteral("AlteraPreco(int:1, utf16:\"6,190\") = 0")))
        << FEstacao.Chamadas("controltech").join('|').toStdString();
}

// Each state letter of a nozzle shows as its image: A 1, B 2, L 3, O and e 4, P 0.
TEST_F(CapturaTeste, ControlTechLetrasDeEstadoViramImagens)
{
    ControlTech();
    FCaptura.Timer1Timer();
    ASSERT_EQ(FCaptura.CarregaListaBicos(), 4);
    // Reads the image numbers of the four items in the order of the nozzles.
    auto imagens = [this] {
        QList<int> r;
        for (int i = 0; i < 4; ++i)
            r << FCaptura.ListaAbastecimentos->item(i)->data(TCapturaAbastecimentos::RoleImagem).toInt();
        return r;
    };
    FCaptura.Timer1Timer();
    EXPECT_EQ(imagens(), (QList<int> { 3, 3, 3, 3 }));
    // The nozzle list stays as loaded; the states are asked again in each tick, so the images
    // follow the file at the next one.
    FEstacao.Escrever("controltech", "bicos", "01;6.19;1000;B\n02;5.899;2000;O\n03;6.19;3000;e\n04;5.899;4000;P\n");
    FCaptura.Timer1Timer();
    EXPECT_EQ(imagens(), (QList<int> { 2, 4, 4, 0 }));
    // Back to other letters, so that an image left over from the tick before would show.
    FEstacao.Escrever("controltech", "bicos", "01;6.19;1000;A;1.5\n02;5.899;2000;L\n03;6.19;3000;L\n04;5.899;4000;L\n");
    FCaptura.Timer1Timer();
    EXPECT_EQ(imagens(), (QList<int> { 1, 3, 3, 3 }));
}

TEST_F(CapturaTeste, ControlTechRegistroMarcadoANaoETomado)
{
    ControlTech();
    FCaptura.Timer1Timer();
    FCaptura.CarregaListaBicos();
    // After the time come the meter jump, 0, the total, 61.9 for 10 litres at 6.19, and the mark
    // A.
    Fila("controltech", "01;10;6.19;10/12/2026;14:00:00;0;61.9;A\n");
    FCaptura.Timer1Timer();
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 0);
    // The record must be left in the controller: deleting it without storing it would lose the
    // dispensing.
    EXPECT_TRUE(Chamadas("controltech", QStringLiteral("ApagaAbastecimento(")).isEmpty());
}

TEST_F(CapturaTeste, ControlTechEstoqueInsuficienteBloqueiaAteHaverSaldo)
{
    gEstoqueNegativo = QStringLiteral("N");
    // 5 litres in stock against a dispensing of 10, with negative stock refused.
    Executa("update ESTOQUE set QUANTIDADE = 5 where IDPRODUTO = 10");
    ControlTech();
    FCaptura.Timer1Timer();
    FCaptura.CarregaListaBicos();
    Fila("controltech", "01;10;6.19;10/12/2026;14:00:00\n");
    FEstacao.LimparChamadas("controltech");
    FDialogos.Expect(mtWarning, QStringLiteral("Saldo insuficiente para atender a venda."));
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 0);
    // The block ends the cycle at the first nozzle: the second is not polled, no price goes out
    // and the record is not deleted. The timer keeps running so that a later tick can try again.
    EXPECT_TRUE(Chamadas("controltech", QStringLiteral("GetStatusBico(int:2")).isEmpty());
    EXPECT_TRUE(Chamadas("controltech", QStringLiteral("AlteraPreco(")).isEmpty());
    EXPECT_TRUE(Chamadas("controltech", QStringLiteral("ApagaAbastecimento(")).isEmpty());
    EXPECT_TRUE(FCaptura.Timer1->isActive());
    Executa("update ESTOQUE set QUANTIDADE = 50 where IDPRODUTO = 10");
    // With 50 in stock the record goes in at the first tick, and the second must not store it
    // again.
    FCaptura.Timer1Timer();
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 1);
}

TEST_F(CapturaTeste, ControlTechRegistroDoProprioBico)
{
    ControlTech();
    FCaptura.Timer1Timer();
    FCaptura.CarregaListaBicos();
    // The oldest record is of nozzle 02, though nozzle 01 is asked first.
    Fila("controltech", "02;10;5.899;10/12/2026;13:00:00\n01;5;6.19;10/12/2026;13:30:00\n");
    // Two records take two ticks. Both must be credited by the nozzle in their own text, not by
    // the one being polled.
    FCaptura.Timer1Timer();
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 2);
    // 2000 + 10 at the price of nozzle 02. Credited to 01, the record would have met the wrong
    // meter, price and product.
    EXPECT_DOUBLE_EQ(Num("select encerrante from abastecimentos where num_bico = '02'"), 2010);
    EXPECT_DOUBLE_EQ(Num("select preco_unit from abastecimentos where num_bico = '02'"), 5.899);
    EXPECT_DOUBLE_EQ(Num("select encerrante from abastecimentos where num_bico = '01'"), 1005);
    // Product 11 belongs to nozzle 02 and falls by its 10 litres.
    EXPECT_EQ(Estoque(11), std::make_pair(990.0, 990.0));
}

TEST_F(CapturaTeste, ControlTechLeituraFalhaNaoApagaONumeroAnterior)
{
    gEstoqueNegativo = QStringLiteral("N");
    Executa("update ESTOQUE set QUANTIDADE = 5 where IDPRODUTO = 10");
    ControlTech();
    FCaptura.Timer1Timer();
    FCaptura.CarregaListaBicos();
    Fila("controltech", "01;10;6.19;10/12/2026;14:00:00\n");
    FDialogos.Expect(mtWarning, QStringLiteral("Saldo insuficiente para atender a venda."));
    // Blocked for lack of stock: the record has been read and its number is known, but it is not
    // stored.
    FCaptura.Timer1Timer();
    // The next read fails: the record number of the block must not be deleted.
    FEstacao.Escrever("controltech", "falhas", "GetAbastecimento;4\n");
    FEstacao.LimparChamadas("controltech");
    FCaptura.Timer1Timer();
    EXPECT_TRUE(Chamadas("controltech", QStringLiteral("ApagaAbastecimento(")).isEmpty());
    // With the read working and stock enough, the untouched record can still be stored, which
    // shows that the failed read cost nothing.
    FEstacao.Escrever("controltech", "falhas", "");
    Executa("update ESTOQUE set QUANTIDADE = 50 where IDPRODUTO = 10");
    FCaptura.Timer1Timer();
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 1);
}

// ---- Command files ----

TEST_F(CapturaTeste, ArquivosDeComando)
{
    // Two nozzles are enough: 05 takes the commands, and 07 is missing so that the controller
    // itself refuses one.
    ControlTech("01;6.19;1000;L\n05;5.899;5000;B\n");
    FCaptura.Timer1Timer();
    // A command is a letter, two digits for the nozzle and, after P, the price: "P053,49" sets
    // 3,49 on nozzle 05. The lengths are given because the answer includes its final zero byte,
    // which the constructor without a length would leave out. "L07" reaches the controller, which
    // answers 2, so the letter is "e"; the malformed ones get "e" without any call.
    struct {
        QByteArray comando;
        QByteArray retorno;
        const char* chamada; // nullptr: no call
    } casos[] = {
        { "L05", QByteArray("l05o", 5), "AutorizaAbastecimento(int:5) = 0" },
        { "P053,49", QByteArray("p05o", 5), "AlteraPreco(int:5, utf16:\"3,49\") = 0" },
        { "L07", QByteArray("l07e", 5), "AutorizaAbastecimento(int:7) = 2" },
        { "L00", QByteArray("l00e", 5), nullptr },
        { "X01", QByteArray("x01e", 5), nullptr },
        { "L5x", QByteArray("l5xe", 5), nullptr },
        { "L", QByteArray("le", 3), nullptr },
        { "", QByteArray("e", 2), nullptr },
    };
    for (const auto& c : casos) {
        EscreveArquivo(QStringLiteral("comando.vwc"), c.comando);
        // Longer than any answer, so that writing over it without truncating would leave a tail.
        EscreveArquivo(QStringLiteral("retorno.vwc"), "antigo retorno que precisa sumir");
        FEstacao.LimparChamadas("controltech");
        FCaptura.ProcessaArquivoComando();
        // The command file must go even when the command is refused, or it would be carried out or
        // answered again.
        EXPECT_FALSE(QFile::exists(FPasta.filePath(QStringLiteral("comando.vwc")))) << c.comando.toStdString();
        QFile retorno(FPasta.filePath(QStringLiteral("retorno.vwc")));
        ASSERT_TRUE(retorno.open(QIODevice::ReadOnly));
        // The answer: lower-case letter, the two characters, the answer letter and a zero byte.
        EXPECT_EQ(retorno.readAll(), c.retorno) << c.comando.toStdString();
        // Both kinds of call together, so that one made in place of the expected one is seen too.
        QStringList feitas = Chamadas("controltech", QStringLiteral("AutorizaAbastecimento("))
            + Chamadas("controltech", QStringLiteral("AlteraPreco("));
        if (c.chamada)
            EXPECT_EQ(feitas, QStringList { QString::fromLatin1(c.chamada) }) << c.comando.toStdString();
        else
            EXPECT_TRUE(feitas.isEmpty()) << c.comando.toStdString();
    }
}

// The divisor is ten to the number of digits after the comma or point: three in "12345,678" give
// 1000. Without a separator, or without text, it is 1.
TEST(EncerranteConcentrador, TextosDoConcentrador)
{
    struct {
        const char* texto;
        double divisor;
    } casos[] = { { "12345,678", 1000 }, { "12345", 1 }, { "1.5", 10 }, { "", 1 } };
    for (const auto& c : casos)
        EXPECT_EQ(TDmPosto::RetornaCasasDecimais(QString::fromLatin1(c.texto)), c.divisor) << c.texto;
}

TEST_F(CapturaTeste, EncerranteLidoDoConcentrador)
{
    Companytec();
    struct {
        const char* forcado;
        double esperado;
    } casos[] = { { "12345,678", 12345.678 }, { "FALHA", 0 }, { "12345", 12345 }, { "abc", 0 } };
    for (const auto& c : casos) {
        // Forces the text that LeSTEncerrante returns for nozzle 01. An answer that is no number
        // reads as meter 0 and raises nothing.
        FEstacao.Escrever("companytec", "falhas", QByteArray("LeSTEncerrante;") + c.forcado + ";01\n");
        EXPECT_DOUBLE_EQ(DmPosto->RetornaEncBicoConcentrador(QStringLiteral("01")), c.esperado) << c.forcado;
    }
}

// ---- Crashes ----

// The child of the crash tests: the capture on the database, program folder and station its
// parent names, ticking until the simulator kills it. FALHAS goes into the controller's "falhas"
// at once, FALHAS_APOS once a dispensing is stored.
TEST(CapturaFilho, CapturaAteMorrer)
{
    const QString banco = qEnvironmentVariable("TIVENCO_CAPTURA_BANCO");
    // In an ordinary run the variable is not set, so the test is skipped and neither database nor
    // station is touched.
    if (banco.isEmpty())
        GTEST_SKIP() << "only as a child of the crash tests";
    const QString controlador = qEnvironmentVariable("TIVENCO_CAPTURA_CONTROLADOR");
    const QString falhas = QDir(qEnvironmentVariable("TIVENCO_PUMPSIM_DIR")).filePath(controlador + "/falhas");
    // Truncates, so a later text replaces the earlier one. The ASSERT inside leaves the lambda,
    // not the test.
    const auto escreve = [&](const QString& texto) {
        QFile f(falhas);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(texto.toLatin1() + "\n");
    };
    SetProgramFolder(qEnvironmentVariable("TIVENCO_CAPTURA_PASTA"));
    // A fixed time shortly after the dispensing of 14:00, the same in each run.
    FreezeClock(EncodeDate(2026, 12, 10) + EncodeTime(14, 5, 9, 0));
    TSQLConnection conexao;
    conexao.Params.Database = banco;
    // The connection is opened and put in gConexao before the modules are created, since they work
    // on it.
    conexao.Open();
    TGlobalTeste<TSQLConnection*> usa(gConexao, &conexao);
    TModuloTeste<TDmPelgrum> pelgrum(DmPelgrum);
    pelgrum.Instala(CriaDmPelgrum());
    TModuloTeste<TDmPosto> posto(DmPosto);
    posto.Cria();
    DmPelgrum->PAFECF->gDecimais = 3;
    gCBCIdentificador = QStringLiteral("N");
    gEstoqueNegativo = QStringLiteral("S");
    DmPosto->Dados_ConfigPosto();
    TScriptedDialogs dialogos;
    // Room for two warnings, as a held record or a repeated one may raise them before the kill.
    dialogos.ExpectKind(mtWarning).ExpectKind(mtWarning);
    TCapturaAbastecimentos captura;
    captura.Pausa = 0;
    captura.AtivaConexaoConcentrador();
    if (controlador == QLatin1String("controltech"))
        captura.CarregaListaBicos();
    // Written before the first tick, so a kill on reading strikes at the first read.
    if (qEnvironmentVariableIsSet("TIVENCO_CAPTURA_FALHAS"))
        escreve(qEnvironmentVariable("TIVENCO_CAPTURA_FALHAS"));
    for (int i = 0; i < 6; ++i) {
        captura.Timer1Timer();
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        // Counts a dispensing whether stored or held; rdb$database is Firebird's one-row table,
        // used here to return a single sum.
        qry.SQL().SetText(QStringLiteral(
            "select (select count(*) from abastecimentos) + (select count(*) from abast_pendente) from rdb$database"));
        qry.Open();
        // Planted once a row is in the database, so the kill comes on a later call to the
        // controller and tests the gap between storing and acknowledging.
        if (qry.Fields(0)->AsInteger() > 0 && qEnvironmentVariableIsSet("TIVENCO_CAPTURA_FALHAS_APOS"))
            escreve(qEnvironmentVariable("TIVENCO_CAPTURA_FALHAS_APOS"));
    }
    // Not killed: the parent tells it by the exit.
    std::_Exit(3);
}

// Runs the capture in a child process that is killed at a chosen call, and then starts it again
// here on the same database and station. FCaptura merely helps to prepare the station: a test
// stops it before queuing records, so the child and Reinicia do the work.
class CapturaQuedaTeste : public CapturaTeste {
protected:
    // Runs the child until the simulator kills it; the parent's connection is closed meanwhile,
    // since the embedded engine serves one process at a time.
    void ExecutaFilho(const char* controlador, const char* falhas, const char* falhasApos)
    {
        // Must come before the start: the child could not open the database otherwise. It is
        // opened again only after the child has ended.
        FConexao->Close();
        QProcess filho;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIVENCO_CAPTURA_BANCO"), Banco());
        env.insert(QStringLiteral("TIVENCO_CAPTURA_PASTA"), FPasta.path());
        env.insert(QStringLiteral("TIVENCO_CAPTURA_CONTROLADOR"), QLatin1String(controlador));
        // A null pointer leaves the variable out, and the child then plants no failure at that
        // point.
        if (falhas)
            env.insert(QStringLiteral("TIVENCO_CAPTURA_FALHAS"), QLatin1String(falhas));
        if (falhasApos)
            env.insert(QStringLiteral("TIVENCO_CAPTURA_FALHAS_APOS"), QLatin1String(falhasApos));
        filho.setProcessEnvironment(env);
        filho.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=CapturaFilho.CapturaAteMorrer") });
        ASSERT_TRUE(filho.waitForFinished(120000));
        // QProcess reports CrashExit for a process ended by a signal. The child's own exit with 3
        // would mean that the planted call was never reached.
        EXPECT_EQ(filho.exitStatus(), QProcess::CrashExit)
            << filho.readAllStandardOutput().toStdString() << filho.readAllStandardError().toStdString();
        // Cleared before anything else runs, or the restarted capture would meet the same kill in
        // this process.
        FEstacao.Escrever(controlador, "falhas", "");
        FConexao->Open();
    }
    // The program started again on the same database and station: a fresh load of the library.
    void Reinicia(bool controlTech)
    {
        bombasteste::Descarregar();
        TCapturaAbastecimentos captura;
        captura.Pausa = 0;
        captura.AtivaConexaoConcentrador();
        if (controlTech)
            captura.CarregaListaBicos();
        // Four ticks are enough to connect, take the record and acknowledge it, with one to spare
        // to show a repeated one.
        for (int i = 0; i < 4; ++i)
            captura.Timer1Timer();
        captura.Parar();
    }
    // Adds both tables, so a dispensing counts once wherever it ended up and a duplicate cannot
    // hide in the other.
    int Linhas()
    {
        return Inteiro("select count(*) from abastecimentos") + Inteiro("select count(*) from abast_pendente");
    }
};

TEST_F(CapturaQuedaTeste, CompanytecMortoDentroDaLeitura)
{
    Companytec();
    // The helper activates FCaptura; it is stopped so that the parent does not take the record
    // meant for the child.
    FCaptura.Parar();
    Fila("companytec", "01;10;6.19;10/12/2026;14:00:00\n");
    // Killed inside the read, before anything reached the database. The controller still has the
    // record, and the restart must store it exactly once.
    ExecutaFilho("companytec", "LeAbastecimento;SIGKILL", nullptr);
    EXPECT_EQ(Linhas(), 0);
    Reinicia(false);
    EXPECT_EQ(Linhas(), 1);
    EXPECT_EQ(Estoque(10), std::make_pair(990.0, 990.0));
    EXPECT_DOUBLE_EQ(Num("select encerrante from bicos_abastec where bico_concentrador = '01'"), 1010);
    EXPECT_EQ(Inteiro("select count(*) from bico_perdas"), 0);
}

TEST_F(CapturaQuedaTeste, CompanytecMortoDepoisDoCommit)
{
    // Two rounds: with the rows of ABAST_RECEBIDOS the repeated record is recognised; without them
    // it goes in again.
    for (bool semDigitais : { false, true }) {
        SCOPED_TRACE(semDigitais);
        // The second round starts from empty tables. CONFIG_POSTO is emptied too because the
        // helper inserts row 1 again.
        for (const char* t :
            { "ABASTECIMENTOS", "ABAST_PENDENTE", "ABAST_RECEBIDOS", "MOVIMENTO_EST", "BICO_PERDAS", "CONFIG_POSTO" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        Executa("update PRODUTOS set ESTOQUE = 1000");
        Executa("update ESTOQUE set QUANTIDADE = 1000");
        Executa("update BICOS_ABASTEC set ENCERRANTE = 1000 where BICO_CONCENTRADOR = '01'");
        FEstacao.Escrever("companytec", "bicos", "01;6.19;1000;S\n02;5.899;2000;S\n03;6.19;3000;S\n04;5.899;4000;N\n");
        Companytec();
        FCaptura.Parar();
        Fila("companytec", "01;10;6.19;10/12/2026;14:00:00\n");
        // Killed on entering the read that follows the commit: the row is stored, but the
        // controller has not had its acknowledgement and will offer the record again.
        ExecutaFilho("companytec", nullptr, "LeAbastecimento;SIGKILL-entrada");
        EXPECT_EQ(Linhas(), 1);
        if (semDigitais)
            Executa("delete from ABAST_RECEBIDOS");
        // Drops what the round before left scripted. The warning is expected only where the
        // repeated record no longer fits the meter.
        FDialogos.Clear();
        if (semDigitais)
            FDialogos.ExpectKind(mtWarning);
        Reinicia(false);
        EXPECT_EQ(Linhas(), semDigitais ? 2 : 1);
        // With the rows missing, the second copy changes the books, so these figures hold for the
        // other round alone.
        if (!semDigitais) {
            EXPECT_EQ(Estoque(10), std::make_pair(990.0, 990.0));
            EXPECT_DOUBLE_EQ(Num("select encerrante from bicos_abastec where bico_concentrador = '01'"), 1010);
            EXPECT_EQ(Inteiro("select count(*) from bico_perdas"), 0);
        }
    }
}

TEST_F(CapturaQuedaTeste, CompanytecRetidoMortoDepoisDoCommit)
{
    Companytec();
    FCaptura.Parar();
    Fila("companytec", "03;10;6.19;10/12/2026;14:00:00;50\n");
    // The same kill as for a stored record, but with one that is held for its jump of 50.
    ExecutaFilho("companytec", nullptr, "LeAbastecimento;SIGKILL-entrada");
    EXPECT_EQ(Inteiro("select count(*) from abast_pendente"), 1);
    Reinicia(false);
    // A held record must be recognised on its return as well: one held row, one loss row and the
    // stock untouched.
    EXPECT_EQ(Inteiro("select count(*) from abast_pendente"), 1);
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 0);
    EXPECT_EQ(Inteiro("select count(*) from bico_perdas"), 1);
    EXPECT_EQ(Estoque(10), std::make_pair(1000.0, 1000.0));
}

TEST_F(CapturaQuedaTeste, ControlTechMortoDentroDaLeituraEAoApagar)
{
    // Both sides of the commit: killed while reading, nothing is stored; killed while deleting,
    // the row is already there. The delete must therefore come after the commit, or a crash
    // between them would lose the dispensing.
    struct {
        const char* falhas;
        int linhasAposQueda;
    } casos[] = { { "GetAbastecimento;SIGKILL", 0 }, { "ApagaAbastecimento;SIGKILL", 1 } };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.falhas);
        for (const char* t : { "ABASTECIMENTOS", "ABAST_RECEBIDOS", "MOVIMENTO_EST", "CONFIG_POSTO" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        Executa("update PRODUTOS set ESTOQUE = 1000");
        Executa("update ESTOQUE set QUANTIDADE = 1000");
        Executa("update BICOS_ABASTEC set ENCERRANTE = 1000 where BICO_CONCENTRADOR = '01'");
        // The simulator's count of deleted records returns to 0, since each round queues a new
        // first record.
        FEstacao.Escrever("controltech", "apagados", "0\n");
        ControlTech();
        FCaptura.Parar();
        Fila("controltech", "01;10;6.19;10/12/2026;14:00:00\n");
        ExecutaFilho("controltech", c.falhas, nullptr);
        EXPECT_EQ(Linhas(), c.linhasAposQueda);
        Reinicia(true);
        // One row in either round: read again after the first kill, recognised after the second.
        EXPECT_EQ(Linhas(), 1);
        EXPECT_EQ(Estoque(10), std::make_pair(990.0, 990.0));
        EXPECT_DOUBLE_EQ(Num("select encerrante from bicos_abastec where bico_concentrador = '01'"), 1010);
        // The restart must also delete the record, including the one that it did not store again.
        EXPECT_EQ(FEstacao.Ler("controltech", "fila").trimmed(), QByteArray());
    }
}

// ---- The real timer ----

TEST_F(CapturaTeste, TicksNuncaSeSobrepoem)
{
    ControlTech();
    FCaptura.Timer1Timer();
    // Due every 5 ms while a tick pauses for 20, so timeouts fall inside running ticks.
    FCaptura.Timer1->setInterval(5);
    FCaptura.Pausa = 20;
    FEstacao.LimparChamadas("controltech");
    // A timeout delivered while a tick waits must not start another tick inside it.
    QTimer intruso;
    // Calls the tick directly, so stopping the capture's own timer during a tick would not be
    // enough to pass.
    QObject::connect(&intruso, &QTimer::timeout, [this] { FCaptura.Timer1Timer(); });
    intruso.start(3);
    QEventLoop laco;
    QTimer::singleShot(400, &laco, &QEventLoop::quit);
    laco.exec();
    intruso.stop();
    FCaptura.Parar();
    // Every tick runs whole: its status test, its four nozzles, its four prices, then the next.
    const QStringList chamadas = FEstacao.Chamadas("controltech");
    int ticks = 0;
    for (int i = 0; i < chamadas.size();) {
        ASSERT_TRUE(chamadas[i].startsWith(QStringLiteral("StatusCom()"))) << i << " " << chamadas[i].toStdString();
        int j = i + 1;
        while (j < chamadas.size() && !chamadas[j].startsWith(QStringLiteral("StatusCom()")))
            ++j;
        const QStringList tick = chamadas.mid(i, j - i);
        EXPECT_EQ(tick.filter(QStringLiteral("GetStatusBico(")).size(), 4) << tick.join('|').toStdString();
        EXPECT_EQ(tick.filter(QStringLiteral("AlteraPreco(")).size(), 4) << tick.join('|').toStdString();
        EXPECT_TRUE(tick.last().startsWith(QStringLiteral("AlteraPreco("))) << tick.join('|').toStdString();
        ++ticks;
        i = j;
    }
    // Guards against passing on an empty or nearly empty log.
    EXPECT_GE(ticks, 3);
}

TEST_F(CapturaTeste, ParadaNaPausaEncerraOTick)
{
    ControlTech();
    FCaptura.Timer1Timer();
    FCaptura.Pausa = 200;
    FEstacao.LimparChamadas("controltech");
    // Runs during the pause, which lets events through. The capture is active then, so the toggle
    // stops it in the middle of its own tick.
    QTimer::singleShot(20, [this] { FCaptura.AtivaConexaoConcentrador(); });
    FCaptura.Timer1Timer();
    EXPECT_FALSE(FCaptura.Ativo());
    EXPECT_FALSE(FCaptura.Timer1->isActive());
    EXPECT_EQ(FTextos.last(), QStringLiteral("Desconectado..."));
    // Stopped before the price push.
    EXPECT_TRUE(Chamadas("controltech", QStringLiteral("AlteraPreco(")).isEmpty());
    // The pause comes after the polling: all four nozzles were read before the stop.
    EXPECT_EQ(Chamadas("controltech", QStringLiteral("GetStatusBico(")).size(), 4);
}

TEST_F(CapturaTeste, CapturaDestruidaNaPausaNadaToca)
{
    for (const bool controlTech : { true, false }) {
        SCOPED_TRACE(controlTech);
        // The helpers insert row 1 in each round, so the row of the round before has to go.
        Executa("delete from CONFIG_POSTO");
        if (controlTech)
            ControlTech();
        else
            Companytec();
        FCaptura.Parar();
        // On the heap, so that it can be deleted while its own tick is still on the stack.
        auto* captura = new TCapturaAbastecimentos;
        captura->Pausa = 200;
        captura->AtivaConexaoConcentrador();
        // ControlTech connects in this extra tick, before the deletion is scheduled, so that the
        // deletion falls in an ordinary cycle.
        if (controlTech)
            captura->Timer1Timer();
        FEstacao.LimparChamadas(controlTech ? "controltech" : "companytec");
        // Companytec: the pause after connecting; ControlTech: the one after the cycle.
        QTimer::singleShot(20, [captura] { delete captura; });
        // The object is gone when this returns: the tick must notice that after its pause and
        // touch no member, and the check below reads the log alone.
        captura->Timer1Timer();
        EXPECT_TRUE(Chamadas(controlTech ? "controltech" : "companytec", QStringLiteral("AlteraPreco(")).isEmpty());
    }
}
