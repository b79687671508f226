// Dispensing registration, meter continuity, communication and tank losses.

#include "platform/sys/Exceptions.h"
#include "tests/fuel/EstacaoTeste.h"

// Drives the fuel module's writes against the test database and reads the tables back to check
// each effect. A dispensing either goes straight into abastecimentos, signed and taken from stock,
// or waits in abast_pendente until the move for its nozzle does both. The continuity,
// communication and tank-loss tests record an event and then query it, some closing it again.
// Expected values start from what the base fixture prepares: the nozzles, their meters, a stock of
// 1000 for each fuel and a frozen clock.
class RegistroPostoTeste : public EstacaoTeste { };

// Price and total are derived, not taken as given: 5.8999 is cut to 5.899, where rounding would
// give 5.900, and the total is 20 × 5.899 = 117.98, ignoring the 999 passed.
TEST_F(RegistroPostoTeste, RegistraCortaOPrecoEMoveOEstoqueNumaTransacao)
{
    DmPosto->RegistraAbastecimentos(QStringLiteral("02"), QStringLiteral("01/01/2020"), QStringLiteral("01:02:03"),
        2020, 20, 5.8999, 999, false, false, QString());
    const int id = Inteiro(QStringLiteral("select max(id) from abastecimentos"));
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("select preco_unit from abastecimentos where id = %1").arg(id)), 5.899);
    EXPECT_NEAR(Num(QStringLiteral("select valor_total from abastecimentos where id = %1").arg(id)), 117.98, 1e-9);
    EXPECT_EQ(Inteiro(QStringLiteral("select status_abastec from abastecimentos where id = %1").arg(id)), 1);
    EXPECT_EQ(Valor(QStringLiteral("select descricao from abastecimentos where id = %1").arg(id)).toString(),
        QStringLiteral("OLEO DIESEL S10"));
    // The capture moment, not the controller's: the clock stands at 10/12/2026 14:05:09.
    EXPECT_EQ(
        DiaDe("data_abast", QStringLiteral("abastecimentos where id = %1").arg(id)), QStringLiteral("2026-12-10"));
    EXPECT_EQ(
        HoraDe("hora_abastec", QStringLiteral("abastecimentos where id = %1").arg(id)), QStringLiteral("14:05:09"));
    // Both stock figures drop by the litres, 1000 − 20 = 980, and the movement row carries the
    // same 20 as a negative quantity; the three must stay in step.
    EXPECT_EQ(Estoque(11), std::make_pair(980.0, 980.0));
    EXPECT_EQ(Inteiro("select count(*) from movimento_est where idproduto = 11"), 1);
    EXPECT_DOUBLE_EQ(Num("select quantidade from movimento_est where idproduto = 11"), -20);
    EXPECT_TRUE(Dm()->VerificaMD5Registro(9, id, 0));

    // A note number as last argument stores the dispensing with status 3 instead of 1 and keeps
    // the number; the signature has to hold for this form too.
    DmPosto->RegistraAbastecimentos(
        QStringLiteral("02"), QString(), QString(), 2030, 10, 5.899, 0, false, false, QStringLiteral("55"));
    const int nota = Inteiro(QStringLiteral("select max(id) from abastecimentos"));
    EXPECT_EQ(Inteiro(QStringLiteral("select status_abastec from abastecimentos where id = %1").arg(nota)), 3);
    EXPECT_EQ(Valor(QStringLiteral("select notafiscal_num from abastecimentos where id = %1").arg(nota)).toString(),
        QStringLiteral("55"));
    EXPECT_TRUE(Dm()->VerificaMD5Registro(9, nota, 0));
}

// The exception must leave nothing behind: no dispensing row, and both stock figures of product 10
// still at 1000.
TEST_F(RegistroPostoTeste, UmBicoNaoCadastradoNaoERegistrado)
{
    EXPECT_THROW(DmPosto->RegistraAbastecimentos(
                     QStringLiteral("09"), QString(), QString(), 10, 10, 5, 50, false, false, QString()),
        Exception);
    EXPECT_EQ(Inteiro("select count(*) from abastecimentos"), 0);
    EXPECT_EQ(Estoque(10), std::make_pair(1000.0, 1000.0));
}

// Holding differs from registering: the date and time passed are kept, here 9 December though the
// clock stands on the 10th; the status is 1 even with note 77; and stock and movements wait for
// the move.
TEST_F(RegistroPostoTeste, RetidoGuardaDataEHoraDoConcentradorSemEstoque)
{
    DmPosto->RegistraAbastTemporario(QStringLiteral("01"), QStringLiteral("09/12/2026"), QStringLiteral("08:07:06"),
        1010, 10, 6.19, 61.9, false, false, QStringLiteral("77"));
    EXPECT_EQ(Inteiro("select count(*) from abast_pendente"), 1);
    EXPECT_EQ(DiaDe("data_abast", QStringLiteral("abast_pendente")), QStringLiteral("2026-12-09"));
    EXPECT_EQ(HoraDe("hora_abastec", QStringLiteral("abast_pendente")), QStringLiteral("08:07:06"));
    EXPECT_EQ(Inteiro("select status_abastec from abast_pendente"), 1);
    EXPECT_EQ(Estoque(10), std::make_pair(1000.0, 1000.0));
    EXPECT_EQ(Inteiro("select count(*) from movimento_est"), 0);

    // The date is read strictly as dd/mm/yyyy: year-first text, day 32 and empty text raise
    // EConvertError instead of falling back to the clock, and no partial row is left.
    for (const char* data : { "2026-12-09", "32/12/2026", "" })
        EXPECT_THROW(DmPosto->RegistraAbastTemporario(QStringLiteral("01"), QString::fromLatin1(data),
                         QStringLiteral("08:07:06"), 1020, 10, 6.19, 61.9, false, false, QString()),
            EConvertError)
            << data;
    EXPECT_THROW(DmPosto->RegistraAbastTemporario(QStringLiteral("01"), QStringLiteral("09/12/2026"),
                     QStringLiteral("25:00:00"), 1020, 10, 6.19, 61.9, false, false, QString()),
        EConvertError);
    EXPECT_EQ(Inteiro("select count(*) from abast_pendente"), 1);
}

TEST_F(RegistroPostoTeste, MoverRetidosAssinaNaOrdemEMoveOEstoqueUmaVez)
{
    // The later dispensing is held first, meter 1030 at 09:00 before 1010 at 08:00, so a move in
    // order of arrival would give the ids the wrong way round.
    DmPosto->RegistraAbastTemporario(QStringLiteral("01"), QStringLiteral("10/12/2026"), QStringLiteral("09:00:00"),
        1030, 20, 6.19, 123.8, false, false, QString());
    DmPosto->RegistraAbastTemporario(QStringLiteral("01"), QStringLiteral("10/12/2026"), QStringLiteral("08:00:00"),
        1010, 10, 6.19, 61.9, false, false, QString());
    // Another nozzle's row shows that the move filters by nozzle: it stays held and product 11
    // keeps its 1000.
    DmPosto->RegistraAbastTemporario(QStringLiteral("02"), QStringLiteral("10/12/2026"), QStringLiteral("08:30:00"),
        2005, 5, 5.899, 29.5, false, false, QString());
    DmPosto->MoveAbastecimentosTemporarios(QStringLiteral("01"));

    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    // Ids grow in the order the rows were moved, so sorting by id exposes that order.
    qry.SQL().SetText(QStringLiteral("select id, encerrante from abastecimentos order by id"));
    QList<double> encerrantes;
    QList<int> ids;
    for (qry.Open(); !qry.Eof(); qry.Next()) {
        ids << qry.Fields(0)->AsInteger();
        encerrantes << qry.Fields(1)->AsFloat();
    }
    qry.Close();
    EXPECT_EQ(encerrantes, (QList<double> { 1010, 1030 }));
    for (int id : ids)
        EXPECT_TRUE(Dm()->VerificaMD5Registro(9, id, 0)) << id;
    EXPECT_EQ(Estoque(10), std::make_pair(970.0, 970.0));
    EXPECT_EQ(Inteiro("select count(*) from abast_pendente where num_bico = '01'"), 0);
    EXPECT_EQ(Inteiro("select count(*) from abast_pendente where num_bico = '02'"), 1);
    EXPECT_EQ(Estoque(11), std::make_pair(1000.0, 1000.0));

    // Nothing held: nothing moves.
    DmPosto->MoveAbastecimentosTemporarios(QStringLiteral("01"));
    EXPECT_EQ(Estoque(10), std::make_pair(970.0, 970.0));
}

// ---- Continuity ----

TEST_F(RegistroPostoTeste, ContinuidadeDoEncerrante)
{
    const char* const kMaior = "Foi identificado descontinuidade do encerrante maior que 2000. Verifique!";
    const char* const kMenor = "Foi identificado descontinuidade do encerrante. Verifique!";
    // Nozzle "01": last meter 1000.000; the dispensing has 10 litres.
    struct {
        // Meter at the start of the dispensing. The method receives only the end and the litres
        // and has to work the start out: 1010 − 10 = 1000 is continuous. 1000.0004 still counts as
        // equal, while 999.999, a thousandth short, does not.
        double inicio;
        // The text naming 2000 needs a gap above it: 3000.000 − 1000 is exactly 2000 and gets the
        // ordinary text, 3000.001 gets the other. A meter that went backwards gets the ordinary
        // one too.
        const char* mensagem; // nullptr: continuous
    } casos[] = { { 1000.000, nullptr }, { 1000.0004, nullptr }, { 3000.000, kMenor }, { 999.999, kMenor },
        { 3000.001, kMaior } };
    // Without an intervention, then with one that day in plain and in identified reads.
    for (int modo = 0; modo < 3; ++modo) {
        // Inserted once, in the second round, and kept for the third, since the loop clears only
        // BICO_PERDAS; the rounds depend on this order.
        if (modo == 1)
            Executa("insert into PLACAS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, ID_BICO, DATA, HORA) values "
                    "(1, 1, 1, 1, '2026-12-10', '10:00:00')");
        const bool identificado = modo == 2;
        for (const auto& c : casos) {
            Executa("delete from BICO_PERDAS");
            QString mensagem = QStringLiteral("antes");
            const bool gap = DmPosto->VerificaDescontinuidadeEncerrante(
                QStringLiteral("01"), c.inicio + 10, 10, Dia(10), identificado, mensagem);
            // With an intervention: plain reads exempt every gap, identified reads only one below.
            const bool esperado = c.mensagem && (modo == 0 || (modo == 2 && c.inicio > 1000));
            EXPECT_EQ(gap, esperado) << "modo " << modo << " inicio " << c.inicio;
            if (!esperado) {
                EXPECT_EQ(Inteiro("select count(*) from bico_perdas"), 0);
                continue;
            }
            EXPECT_EQ(mensagem, QString::fromLatin1(c.mensagem));
            TSQLQuery qry;
            qry.SetSQLConnection(gConexao);
            qry.SQL().SetText(QStringLiteral("select numbico, volume, ef, ea, pendente, trava_abast from bico_perdas"));
            qry.Open();
            ASSERT_FALSE(qry.Eof());
            EXPECT_EQ(qry.Fields(0)->AsString(), QStringLiteral("01"));
            // The volume is signed, start found minus last meter: 2000 for 3000.000, −0.001 for
            // 999.999. The last meter goes to ef and the start found to ea; the tolerance absorbs
            // the floating-point subtraction.
            EXPECT_NEAR(qry.Fields(1)->AsFloat(), c.inicio - 1000, 1e-6);
            EXPECT_DOUBLE_EQ(qry.Fields(2)->AsFloat(), 1000);
            EXPECT_NEAR(qry.Fields(3)->AsFloat(), c.inicio, 1e-6);
            EXPECT_EQ(qry.Fields(4)->AsString(), QStringLiteral("S"));
            EXPECT_EQ(qry.Fields(5)->AsString(), QStringLiteral("S"));
        }
    }
}

// ---- Communication ----

TEST_F(RegistroPostoTeste, PerdasDeComunicacaoNasTresFormas)
{
    // First argument 1 opens an interval, a row without fim; 0 closes it. One silent nozzle is not
    // a general loss, so the general check stays False.
    DmPosto->GravaPerdaComunicacaoBico(1, QStringLiteral("02"), 0);
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica where fim is null"), 1);
    EXPECT_TRUE(DmPosto->VerificaRegistroSemComunicacao(QStringLiteral("02")));
    EXPECT_FALSE(DmPosto->VerificaRegistroSemComunicacao(QStringLiteral("01")));
    EXPECT_FALSE(DmPosto->VerificaPerdaComunicacaoGeral());
    // General: every nozzle without an open interval gets one.
    DmPosto->GravaPerdaComunicacaoBico(1, QString(), 0);
    // Nozzle "02" already had its open interval, so three are added and the total is four, not
    // five.
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica where fim is null"), 4);
    EXPECT_TRUE(DmPosto->VerificaPerdaComunicacaoGeral());
    // Closing stores the meter at the return in ei and sets comunicacao to 0. The other three
    // nozzles remain open, which keeps the last check below True.
    DmPosto->GravaPerdaComunicacaoBico(0, QStringLiteral("02"), 2100.5);
    EXPECT_DOUBLE_EQ(Num("select ei from bico_comunica where num_bico = '02'"), 2100.5);
    EXPECT_EQ(Inteiro("select comunicacao from bico_comunica where num_bico = '02'"), 0);
    EXPECT_FALSE(DmPosto->VerificaRegistroSemComunicacao(QStringLiteral("02")));
    EXPECT_TRUE(DmPosto->VerificaPerdaComunicacaoBicos());
}

TEST_F(RegistroPostoTeste, IdadeDaPerdaEmSegundosReais)
{
    struct {
        const char* dia;
        const char* inicio;
        // The clock decides the age, and the limit is 600 seconds: from 10:59:30, 11:09:20 is 590
        // seconds and not due, 11:09:40 is 610 and due, 12:00:10 is 3640 and due.
        TDateTime agora;
        bool devida;
    } casos[] = {
        { "2026-12-10", "10:59:30", EncodeDate(2026, 12, 10) + EncodeTime(11, 9, 20, 0), false },
        { "2026-12-10", "10:59:30", EncodeDate(2026, 12, 10) + EncodeTime(11, 9, 40, 0), true },
        // Past the hour the minutes alone say 40 seconds.
        { "2026-12-10", "10:59:30", EncodeDate(2026, 12, 10) + EncodeTime(12, 0, 10, 0), true },
        // Across midnight: 600 seconds are not more than 600, 660 are.
        { "2026-12-10", "23:58:00", EncodeDate(2026, 12, 11) + EncodeTime(0, 8, 0, 0), false },
        { "2026-12-10", "23:58:00", EncodeDate(2026, 12, 11) + EncodeTime(0, 9, 0, 0), true },
    };
    for (const auto& c : casos) {
        Executa("delete from BICO_COMUNICA");
        Executa(QStringLiteral("insert into BICO_COMUNICA (ID, ID_BICO, COMUNICACAO, INICIO, NUM_BICO, "
                               "DATA_MOVIMENTO, IMPRESSO) values (1, 1, 1, '%1', '01', '%2', 0)")
                    .arg(QLatin1String(c.inicio), QLatin1String(c.dia)));
        // Must come before the query, which measures the age against the current time.
        FreezeClock(c.agora);
        EXPECT_EQ(DmPosto->VerificaComunicacaoBicos(false, false, 0), c.devida) << c.inicio << " " << double(c.agora);
        // At the reduction Z it counts at once.
        EXPECT_TRUE(DmPosto->VerificaComunicacaoBicos(true, false, 0));
    }
    // Already reported: only when asked without that filter.
    Executa("update BICO_COMUNICA set IMPRESSO = 1");
    EXPECT_FALSE(DmPosto->VerificaComunicacaoBicos(true, false, 0));
    EXPECT_TRUE(DmPosto->VerificaComunicacaoBicos(true, true, 0));
}

// VerificaBicoLiberadoEstoque answers True while the nozzle has an unresolved tank loss: False
// before the record, True after it, False once resolved.
TEST_F(RegistroPostoTeste, PerdaDeTanque)
{
    EXPECT_FALSE(DmPosto->VerificaBicoLiberadoEstoque(QStringLiteral("01")));
    DmPosto->GravaPerdaCombustivel(QStringLiteral("01"), 15);
    EXPECT_TRUE(DmPosto->VerificaBicoLiberadoEstoque(QStringLiteral("01")));
    // The caller gives only nozzle and litres; tank number 21, product 10 and its description are
    // found through the nozzle.
    EXPECT_EQ(Inteiro("select tanque_numero from tanque_perdas"), 21);
    EXPECT_DOUBLE_EQ(Num("select quantidade from tanque_perdas"), 15);
    EXPECT_EQ(Inteiro("select id_produto from tanque_perdas"), 10);
    EXPECT_EQ(Valor("select descricao from tanque_perdas").toString(), QStringLiteral("GASOLINA COMUM"));
    // Resolving closes the loss but keeps its row, which is the one still counted at the end.
    DmPosto->ResolvePendenciaEstoqueCombustivel(QStringLiteral("01"));
    EXPECT_FALSE(DmPosto->VerificaBicoLiberadoEstoque(QStringLiteral("01")));
    // An unknown nozzle records nothing.
    DmPosto->GravaPerdaCombustivel(QStringLiteral("09"), 15);
    EXPECT_EQ(Inteiro("select count(*) from tanque_perdas"), 1);
}

// Nozzle texts come from the controller: quotes and oversize texts find nothing and raise nothing.
TEST_F(RegistroPostoTeste, BicoDoConcentradorEVinculado)
{
    // A lone quote would break a statement built by joining text, the second value would make its
    // filter match every row, and the third is longer than a two-digit nozzle number.
    for (const char* bico : { "0'", "01' or '1'='1", "0123456789" }) {
        const QString b = QString::fromLatin1(bico);
        EXPECT_NO_THROW({
            EXPECT_FALSE(DmPosto->VerificaRegistroSemComunicacao(b));
            EXPECT_FALSE(DmPosto->VerificaBicoLiberadoEstoque(b));
            DmPosto->GravaEncerranteBico(b, 1);
            DmPosto->ResolveDescontinuidade(b);
            DmPosto->ResolvePendenciaEstoqueCombustivel(b);
            DmPosto->GravaPerdaComunicacaoBico(1, b, 0);
            DmPosto->GravaPerdaComunicacaoBico(0, b, 0);
            DmPosto->GravaPerdaCombustivel(b, 1);
            EXPECT_EQ(Dm()->PAFECF->RetornaUltimoEncerranteBico(b), 0);
            EXPECT_FALSE(Dm()->PAFECF->VerificaRegistro1320(b, Dia(10)));
            EXPECT_EQ(Dm()->PAFECF->RetornaVolPerdaPendente(b), 0);
            DmPosto->MoveAbastecimentosTemporarios(b);
        }) << bico;
    }
    EXPECT_EQ(Inteiro("select count(*) from bico_comunica"), 0);
    EXPECT_EQ(Inteiro("select count(*) from tanque_perdas"), 0);
    // The seeded meters still add up to 10000, so GravaEncerranteBico matched no nozzle. Had its
    // filter matched every row, each of the four would stand at 1 and the sum would be 4.
    EXPECT_DOUBLE_EQ(Num("select sum(encerrante) from bicos_abastec"), 10000);
}
