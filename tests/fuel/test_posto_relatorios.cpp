// The fuel events' management reports on the virtual fiscal printer, read from its paper roll;
// every expected line is written from the report's layout.

#include "tests/fuel/ECFPostoTeste.h"

#include <functional>

namespace {

// Prints the management reports on a virtual printer and compares the paper with lines written by
// hand. For reports fed by a dataset, a DmPosto query loads the rows first and the report then
// receives them. The loss and return reports also move the IMPRESSO mark on the rows they told,
// and the next query depends on that mark, so the order of query, report and mark keeps an alert
// from being repeated or lost. The same path is also run with the printer switched off and on
// terminals that have none.
class RelatoriosPosto : public ECFPostoTeste { };

// An empty report line reaches the paper as 44 blanks, not as an empty string, so it has to be
// expected that way.
const QString kBranca(44, QLatin1Char(' '));

// Pads on the right and never cuts: a text longer than tamanho comes back whole. Decoding as UTF-8
// first makes an accented letter count as one column.
QString Preenche(const char* texto, int tamanho)
{
    return QString::fromUtf8(texto).leftJustified(tamanho, QLatin1Char(' '));
}

TEST_F(RelatoriosPosto, CalibrationAndDiscontinuityLinesByHand)
{
    TFuncoesPAF* paf = Dm()->PAFECF;
    // The nozzle prints as given here, "1" as B1, whereas the discontinuity line further down pads
    // it to B01. "ESPPECIE" is the text on the paper, so the expected line has to repeat it.
    paf->RelatorioAfericao(13, QStringLiteral("1"), QStringLiteral("GASOLINA COMUM"), 20, 1234.567, 1254.567);
    Contem({ Preenche("AFERICAO DE BICO", 44), kBranca, "COD.PROD: 13", "NUM.BICO: 1", "ESPPECIE: GASOLINA COMUM",
        "QUANTIDADE: 20,000", kBranca, "#AB:B1 EI0001234,567 EF0001254,567 V20,000" });

    // A long fuel name is cut to 32 characters.
    paf->RelatorioAfericao(13, QStringLiteral("01"), QString(40, QLatin1Char('X')), 0.5, 1, 1.5);
    // Meters are padded to seven digits before the comma, volumes are not: 1 prints as 0000001,000
    // and 0.5 as 0,500.
    Contem({ "ESPPECIE: " + QString(32, QLatin1Char('X')), "QUANTIDADE: 0,500", kBranca,
        "#AB:B01 EI0000001,000 EF0000001,500 V0,500" });

    // The three justifications and three measures follow their labels, each on its own line; the
    // meters print as passed and no volume is worked out from them.
    paf->RelatorioDescontinuidadeEncerrante(QStringLiteral("11"), QStringLiteral("1"), QStringLiteral("TROCA"),
        QStringLiteral("J0"), QStringLiteral("J1"), QStringLiteral("J2"), QStringLiteral("M0"), QStringLiteral("M1"),
        QStringLiteral("M2"), EncodeDate(2026, 12, 9), EncodeTime(8, 7, 6, 0), 1000, 1020.5);
    Contem({ Preenche("DESCONTINUIDADE DE ENCERRANTES", 44), kBranca, "Numero Bomba: 11", "Numero Bico: 1",
        "Data Ocorrencia: 09/12/2026", "Hora Ocorrencia: 08:07:06", "Motivo Ocorrencia: TROCA", "Justificativa: ", "J0",
        "J1", "J2", "Medidas: ", "M0", "M1", "M2", "#DE:B01 EI0001000,000 EF0001020,500" });
}

TEST_F(RelatoriosPosto, TankStockAndLossesLossRowsMarkedAndNeverPrintedAgain)
{
    Executa(QStringLiteral("update TANQUES_ABASTEC set EST_FISICO = 1234.5 where ID = 1"));
    Executa(QStringLiteral("update TANQUES_ABASTEC set EST_FISICO = 7 where ID = 2"));
    // Read after both updates, so the report gets the new stocks. Tank id 1 prints under its
    // number 21, its volume with five digits and a thousands point: 1234.5 becomes 01.234,500.
    DmPosto->Dados_Tanque();
    Dm()->PAFECF->RelatorioEstoqueCombustivel(DmPosto->CdsTanques);
    Contem({ QString::fromUtf8("ESTOQUE FISICO DE COMBUSTÍVEIS"), "#EF:TA=21 VOL=01.234,500 T1",
        "#EF:TA=22 VOL=00.007,000 T2" });

    // Two of today's losses; one of yesterday is not today's report.
    for (const char* l : { "1, current_date, 21, 15.25, 0, '01', 10, 'GASOLINA COMUM', 'N'",
             "2, current_date, 22, 3, 0, '02', 11, 'OLEO DIESEL S10', 'N'",
             "3, current_date - 1, 21, 1, 0, '03', 10, 'GASOLINA COMUM', 'N'" })
        Executa(QStringLiteral("insert into TANQUE_PERDAS values (%1)").arg(QLatin1String(l)));
    // The rows are dated with the database's current_date, not a fixed day, so the two stay
    // today's losses whenever the test runs.
    ASSERT_TRUE(DmPosto->Dados_TanquePerda());
    Dm()->PAFECF->RelatorioPerdaCombustive(DmPosto->CdsTanquePerda);
    Contem({ QString::fromUtf8("PERDA DE COMBUSTÍVEIS"), "#PE:TQ=21 VOL=00.015,250 GASOLINA COMUM",
        "#PE:TQ=22 VOL=00.003,000 OLEO DIESEL S10" });
    EXPECT_FALSE(Impresso().contains(QStringLiteral("VOL=00.001,000")));
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from TANQUE_PERDAS where IMPRESSO = 1")), 2);
    EXPECT_EQ(Inteiro(QStringLiteral("select IMPRESSO from TANQUE_PERDAS where ID = 3")), 0);
    // Today's two are now marked 1 and yesterday's is out of range, so a second query finds
    // nothing although row 3 still has mark 0.
    EXPECT_FALSE(DmPosto->Dados_TanquePerda());
}

// Communication intervals of nozzle "01" (product 10, GASOLINA COMUM) on 10 December: one open
// since 10:00:00, one closed from 09:00:00 to 09:30:15 and one closed across midnight, from 23:50:00
// to 00:10:05, both reported lost already; one open since 23:50:00 of the 9th.
class ComunicacaoPosto : public RelatoriosPosto {
protected:
    void SetUp() override
    {
        RelatoriosPosto::SetUp();
        // COMUNICACAO is 1 while the interval is open and 0 once closed. DATA_MOVIMENTO is the day
        // it began, so in row 3 a FIM smaller than INICIO means the following day. EF holds the
        // meter at the loss and EI the one at the return, there 1100 and 1100.25.
        for (const char* l : {
                 "1, 1, 1, '10:00:00', null, '01', 1234.567, null, '2026-12-10', 0",
                 "2, 1, 0, '09:00:00', '09:30:15', '01', 1200, 1210.5, '2026-12-10', 1",
                 "3, 1, 0, '23:50:00', '00:10:05', '01', 1100, 1100.25, '2026-12-10', 1",
                 "4, 1, 1, '23:50:00', null, '01', 1000.125, null, '2026-12-09', 1",
             })
            Executa(
                QStringLiteral("insert into BICO_COMUNICA (ID, ID_BICO, COMUNICACAO, INICIO, FIM, NUM_BICO, EF, EI, "
                               "DATA_MOVIMENTO, IMPRESSO, ID_PRODUTO, COMBUSTIVEL) values (%1, 10, "
                               "'GASOLINA COMUM')")
                    .arg(QLatin1String(l)));
    }
    // The mark is the state of the alert: 0 not told, 1 loss told, 2 return told.
    int Marca(int id) { return Inteiro(QStringLiteral("select IMPRESSO from BICO_COMUNICA where ID = %1").arg(id)); }
};

TEST_F(ComunicacaoPosto, LossMarkedOneReturnMarkedTwoWithTheRealDuration)
{
    // The first argument True ignores the age of the loss, the second False leaves out those
    // already told. Row 4 is open too but marked 1, so only row 1 is reported.
    ASSERT_TRUE(DmPosto->VerificaComunicacaoBicos(true, false, 0));
    Dm()->PAFECF->RelatorioPerdaComunicacao(DmPosto->CdsBicoComunica);
    Contem({ Preenche("ALERTA: PERDA DE COMUNICACAO", 44), kBranca, "COD.PROD: 10", "BICO: 01-GASOLINA COMUM",
        "INICIO: 10:00:00", "#PC:B01 EF0001234,567", kBranca });
    EXPECT_EQ(Marca(1), 1);

    // Rows 2 and 3 qualify because they are closed and their loss was told, mark 1. The report
    // raises them to 2, which is why the last query here finds none.
    ASSERT_TRUE(DmPosto->VerificaRetornoComunicacaoBico(false));
    Dm()->PAFECF->RelatorioRetornoComunicacao(DmPosto->CdsBicoComunica);
    Contem({ Preenche("ALERTA: RETORNO DE COMUNICACAO", 44), kBranca });
    // The meter at the return goes under the label EF; across midnight the time is the real one.
    Contem({ "COD.PROD: 10", "BICO:01-GASOLINA COMUM", "INICIO: 09:00:00 FIM: 09:30:15 TEMPO: 00:30:15",
        "#RC:B01 EF0001210,500", kBranca });
    // The end is smaller than the start, so it belongs to the next day: 10 minutes up to midnight
    // plus 00:10:05 gives 00:20:05.
    Contem({ "COD.PROD: 10", "BICO:01-GASOLINA COMUM", "INICIO: 23:50:00 FIM: 00:10:05 TEMPO: 00:20:05",
        "#RC:B01 EF0001100,250", kBranca });
    EXPECT_EQ(Marca(2), 2);
    EXPECT_EQ(Marca(3), 2);
    EXPECT_FALSE(DmPosto->VerificaRetornoComunicacaoBico(false));
}

TEST_F(ComunicacaoPosto, NoCommunicationAcrossMidnightCountsTheRealTimeAndMarksNothing)
{
    // The printer's day is the 10th; the interval began at 23:50:00 of the 9th.
    ASSERT_TRUE(DmPosto->VerificaComunicacaoBicos(true, true, EncodeDate(2026, 12, 9)));
    // An interval still open has no end of its own, so the report prints gHoraDocECF, the
    // printer's time, as FIM.
    TGlobalTeste<TDateTime> hora(gHoraDocECF, EncodeTime(0, 10, 5, 0));
    Dm()->PAFECF->RelatorioSemComunicacao(DmPosto->CdsBicoComunica);
    Contem({ Preenche("ALERTA: SEM COMUNICACAO", 37), "COD.PROD: 10", "BICO: 01-GASOLINA COMUM",
        "INICIO: 23:50:00 FIM: 00:10:05 TEMPO: 00:20:05", "#SC:B01 EF0001000,125", kBranca });
    // Still the 1 from SetUp, and row 1 likewise keeps its 0 at the end: marking it here would use
    // up its loss alert before that was told.
    EXPECT_EQ(Marca(4), 1);

    // On the same day the time is the plain difference.
    ASSERT_TRUE(DmPosto->VerificaComunicacaoBicos(true, true, EncodeDate(2026, 12, 10)));
    // The third argument above now picks the 10th, so row 1 is reported instead of row 4: 10:00:00
    // to 12:00:00 is 02:00:00.
    hora.Instala(EncodeTime(12, 0, 0, 0));
    Dm()->PAFECF->RelatorioSemComunicacao(DmPosto->CdsBicoComunica);
    Contem({ "INICIO: 10:00:00 FIM: 12:00:00 TEMPO: 02:00:00", "#SC:B01 EF0001234,567" });
    EXPECT_EQ(Marca(1), 0);
}

// A printer that does not answer: each report stops at its opening with one message, prints
// nothing and marks no row, so the alerts stay pending for a printer that answers.
TEST_F(ComunicacaoPosto, AReportThePrinterDoesNotOpenStopsWithOneMessageAndMarksNothing)
{
    Executa(QStringLiteral("insert into TANQUE_PERDAS values (1, current_date, 21, 15.25, 0, '01', 10, "
                           "'GASOLINA COMUM', 'N')"));
    // Status 1 gives the pending report something to print. Without such a row it would warn that
    // nothing is pending instead of trying the printer.
    Executa(QStringLiteral("insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, DATA_ABAST, "
                           "HORA_ABASTEC) values (1, '01', 1254.567, 20, 1, '2026-12-10', '2026-12-10 10:00:00')"));
    TFuncoesPAF* paf = Dm()->PAFECF;
    TDmPosto* posto = DmPosto;
    const struct {
        const char* Nome;
        // Returns void, as ASSERT_TRUE requires of the function it stands in; a failed one leaves
        // its lambda and the loop goes on with the next report.
        std::function<void()> Emite;
    } relatorios[] = {
        { "communication loss",
            [&] {
                // The rows are asserted before printing, so empty paper cannot come from an empty
                // dataset.
                ASSERT_TRUE(posto->VerificaComunicacaoBicos(true, false, 0));
                paf->RelatorioPerdaComunicacao(posto->CdsBicoComunica);
            } },
        { "communication return",
            [&] {
                ASSERT_TRUE(posto->VerificaRetornoComunicacaoBico(false));
                paf->RelatorioRetornoComunicacao(posto->CdsBicoComunica);
            } },
        { "fuel loss",
            [&] {
                ASSERT_TRUE(posto->Dados_TanquePerda());
                paf->RelatorioPerdaCombustive(posto->CdsTanquePerda);
            } },
        { "no communication",
            [&] {
                ASSERT_TRUE(posto->VerificaComunicacaoBicos(true, true, EncodeDate(2026, 12, 10)));
                paf->RelatorioSemComunicacao(posto->CdsBicoComunica);
            } },
        { "fuel stock",
            [&] {
                posto->Dados_Tanque();
                paf->RelatorioEstoqueCombustivel(posto->CdsTanques);
            } },
        { "meter discontinuity",
            [&] {
                paf->RelatorioDescontinuidadeEncerrante(QStringLiteral("11"), QStringLiteral("1"),
                    QStringLiteral("TROCA"), QString(), QString(), QString(), QString(), QString(), QString(),
                    EncodeDate(2026, 12, 9), EncodeTime(8, 7, 6, 0), 1000, 1020.5);
            } },
        { "calibration",
            [&] {
                paf->RelatorioAfericao(10, QStringLiteral("01"), QStringLiteral("GASOLINA COMUM"), 20, 1000, 1020);
            } },
        { "meter control", [&] { Dm()->EmiteControleEncerranteReducaoZ(); } },
        // Told once by the opening: no second message of its own.
        { "pending dispensings", [&] { EXPECT_TRUE(Dm()->AbastecimentosPendentes()); } },
    };
    ECF->SetDesligada(true);
    for (const auto& r : relatorios) {
        SCOPED_TRACE(r.Nome);
        // Expected anew for each report; Pending() back at 0 shows that the message came during
        // this report and not a later one.
        FDialogos.Expect(mtError, QStringLiteral("Erro ao comunicar com a impressora!!!"));
        r.Emite();
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
    ECF->SetDesligada(false);
    EXPECT_EQ(Impresso(), QString());
    EXPECT_EQ(Marca(1), 0);
    // Rows 2 and 3 keep 1, loss told and return not, so their return can still be reported.
    EXPECT_EQ(Marca(2), 1);
    EXPECT_EQ(Marca(3), 1);
    EXPECT_EQ(Inteiro(QStringLiteral("select IMPRESSO from TANQUE_PERDAS where ID = 1")), 0);
}

// A terminal of another kind has no fiscal printer: its alerts are recorded as reported, the
// return following the loss as on paper, without a message and without printing.
TEST_F(ComunicacaoPosto, WithoutAFiscalPrinterAlertsAreRecordedWithoutPrinting)
{
    // With the printer off, a report that tried to use it would raise the communication error; the
    // empty list of messages at the end shows that none did.
    ECF->SetDesligada(true);
    for (int tipo : { cDocSAT, cDocNFCe, cDocListaPedidos }) {
        SCOPED_TRACE(tipo);
        TGlobalTeste<int> tipoDoc(gTipoDocFiscal, tipo);
        // Each round starts again with row 1 untold and the others at 1, because the round before
        // left rows 1 to 3 at 1, 2 and 2.
        Executa(QStringLiteral("update BICO_COMUNICA set IMPRESSO = case ID when 1 then 0 else 1 end"));
        Executa(QStringLiteral("delete from TANQUE_PERDAS"));
        Executa(QStringLiteral("insert into TANQUE_PERDAS values (1, current_date, 21, 15.25, 0, '01', 10, "
                               "'GASOLINA COMUM', 'N')"));
        // With the first argument False the age limit applies, so the interval has to be old
        // enough as well as untold.
        ASSERT_TRUE(DmPosto->VerificaComunicacaoBicos(false, false, 0));
        Dm()->PAFECF->RelatorioPerdaComunicacao(DmPosto->CdsBicoComunica);
        EXPECT_EQ(Marca(1), 1);
        // The mark was set without paper; otherwise a terminal with no printer would raise the
        // same alert at every check.
        EXPECT_FALSE(DmPosto->VerificaComunicacaoBicos(false, false, 0));
        ASSERT_TRUE(DmPosto->VerificaRetornoComunicacaoBico(false));
        Dm()->PAFECF->RelatorioRetornoComunicacao(DmPosto->CdsBicoComunica);
        EXPECT_EQ(Marca(2), 2);
        EXPECT_EQ(Marca(3), 2);
        EXPECT_FALSE(DmPosto->VerificaRetornoComunicacaoBico(false));
        ASSERT_TRUE(DmPosto->Dados_TanquePerda());
        Dm()->PAFECF->RelatorioPerdaCombustive(DmPosto->CdsTanquePerda);
        EXPECT_FALSE(DmPosto->Dados_TanquePerda());
    }
    ECF->SetDesligada(false);
    EXPECT_TRUE(FDialogos.Records().isEmpty());
    EXPECT_EQ(Impresso(), QString());
}

// Dispensings of nozzle "01": one pending of 20 litres ending at 1254.567 and one sold.
TEST_F(RelatoriosPosto, PendingDispensingsLineEndsWithABlankAndNoneWarns)
{
    // The answer is True both here and when something is printed, so it does not tell the caller
    // whether there were rows.
    FDialogos.Expect(mtWarning, QString::fromUtf8("Não há abastecimentos pendentes!!"));
    EXPECT_TRUE(Dm()->AbastecimentosPendentes());
    EXPECT_TRUE(Impresso().isEmpty()) << Impresso().toStdString();

    Executa(QStringLiteral("insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, DATA_ABAST, "
                           "HORA_ABASTEC) values (1, '01', 1254.567, 20, 1, '2026-12-10', '2026-12-10 10:00:00')"));
    Executa(QStringLiteral("insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, DATA_ABAST, "
                           "HORA_ABASTEC) values (2, '02', 2010, 10, 4, '2026-12-10', '2026-12-10 10:00:00')"));
    EXPECT_TRUE(Dm()->AbastecimentosPendentes());
    // The start is worked out from the row, 1254,567 − 20 = 1234,567, and the blank after the
    // volume belongs to the line.
    Contem({ "ABASTECIMENTOS PENDENTES", "#AP:B01 EI0001234,567 EF0001254,567 V20,000 " });
    EXPECT_FALSE(Impresso().contains(QStringLiteral("#AP:B02")));
}

// Meter control since the last reduction Z (9 December) with the printer on the 10th and no
// controller: nozzle "01" sold 10 litres on the 9th, 20 and 5 on the 10th around an intervention
// at 12:00 that took its meter from 1030 to 1040; "02" dispensed 5 litres on the 9th, unsold; "03"
// never dispensed.
TEST_F(RelatoriosPosto, MeterControlTwoLinesOnAnInterventionDay)
{
    Executa(QStringLiteral("update CONFIG_POSTO set TIPO_CBC = 0"));
    Executa(QStringLiteral("insert into REGISTRO60M (ID, DATA_MOVIMENTO, CAIXA, IDEMPRESA, AUTOMATICA) values "
                           "(1, '2026-12-09', '%1', 0, 'N')")
                .arg(Dm()->PAFECF->gCaixa));
    // Id, nozzle, meter, litres, status, dispensed on, at, issued on, at.
    for (const char* l :
        { "1, '01', 1010, 10, 4, '2026-12-09', '2026-12-09 08:00:00', '2026-12-09', '2026-12-09 08:05:00'",
            "2, '01', 1030, 20, 4, '2026-12-10', '2026-12-10 09:00:00', '2026-12-10', '2026-12-10 09:05:00'",
            "3, '01', 1045, 5, 4, '2026-12-10', '2026-12-10 13:00:00', '2026-12-10', '2026-12-10 13:05:00'",
            "4, '02', 2005, 5, 1, '2026-12-09', '2026-12-09 09:00:00', null, null" })
        Executa(QStringLiteral("insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, "
                               "DATA_ABAST, HORA_ABASTEC, DATA_EMISSAO, HORA_EMISSAO, REMANECENTE, AUTOMATICO) "
                               "values (%1, 'N', 'N')")
                    .arg(QLatin1String(l)));
    // The intervention splits the day into two lines. Unsplit, 1010 to 1045 would read as 35
    // litres though 20 + 5 = 25 were sold, the other 10 being the jump from 1030 to 1040.
    Executa(QStringLiteral("insert into PLACAS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, ID_BICO, DATA, HORA, ENCERRANTE_OUT, "
                           "ENCERRANTE_IN, VESPEB) values (1, 1, 1, 1, '2026-12-10', '12:00:00', 1030, 1040, 10)"));
    Dm()->EmiteControleEncerranteReducaoZ();
    const QString b = Impresso();
    EXPECT_TRUE(b.contains(QStringLiteral("CONTROLE DE ENCERRANTES\n"))) << b.toStdString();
    EXPECT_TRUE(b.contains(QStringLiteral("#CE:B01  EI0001010,000 EF0001030,000 V20,000\n"
                                          "#CE:B01  EI0001040,000 EF0001045,000 V5,000\n")))
        << b.toStdString();
    // Its one dispensing ended at 2005 on the 9th, so the meter opens and closes there and the 5
    // unsold litres do not count on the 10th.
    EXPECT_TRUE(b.contains(QStringLiteral("#CE:B02  EI0002005,000 EF0002005,000 V0,000\n"))) << b.toStdString();
    EXPECT_TRUE(b.contains(QStringLiteral("#CE:B03  EI0000000,000 EF0000000,000 V0,000\n"))) << b.toStdString();
}

} // namespace
