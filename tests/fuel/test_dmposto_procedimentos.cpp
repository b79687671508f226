// The fuel station's stored procedures, each over a small station of its own.

#include "platform/db/SQLQuery.h"
#include "tests/fuel/DmPostoTeste.h"

namespace {

// Nozzles "01" (tank 1, product 10, stored meter 1000), "02" (tank 2, product 11, stored meter
// 500) and "03" (tank 1, stored meter 2000), with the products' descriptions.
const char* const kEstacao[] = {
    "insert into PRODUTOS (ID, DESCRICAO) values (10, 'GASOLINA COMUM')",
    "insert into PRODUTOS (ID, DESCRICAO) values (11, 'OLEO DIESEL S10')",
    "insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO) values (1, 21, 10)",
    "insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO) values (2, 22, 11)",
    "insert into BICOS_ABASTEC values (1, 1, 1, '01', 6.29, 1000, '01', 'S')",
    "insert into BICOS_ABASTEC values (2, 2, 1, '02', 5.99, 500, '02', 'S')",
    "insert into BICOS_ABASTEC values (3, 1, 2, '03', 6.29, 2000, '03', 'S')",
};

} // namespace

// Adds a station of three nozzles to the empty tables of its base and gives the tests short ways
// to record a dispensing, call a procedure and read rows back as text. Comparing whole results as
// text also catches extra rows and a wrong order.
class ProcedimentosPostoTeste : public DmPostoVazioTeste {
protected:
    void SetUp() override
    {
        // The base goes first: the statements below need its connection and its emptied tables.
        DmPostoVazioTeste::SetUp();
        // The two products are removed before they are inserted, so rows with these ids that are
        // already in the table don't get in the way of the new ones.
        Executa("delete from PRODUTOS where ID in (10, 11)");
        // Runs in the order of the list: products, then the tanks that name them, then the nozzles
        // that name the tanks.
        for (const char* sql : kEstacao)
            Executa(QString::fromLatin1(sql));
    }

    void TearDown() override
    {
        // Done before the base's clean-up, while the connection that Executa needs is still there.
        Executa("delete from PRODUTOS where ID in (10, 11)");
        DmPostoVazioTeste::TearDown();
    }

    // The moment must be written as "2026-12-10 08:30:00": its first ten characters become the
    // date column and the whole of it the time column. Passing "S" as the last argument marks a
    // dispensing generated to fill a gap in the meter.
    void Abastecimento(
        int id, const char* bico, double encerrante, double litros, const char* quando, const char* remanecente = "N")
    {
        // The numbers enter the text with six significant digits, the default of arg, so a test's
        // meter must fit in them: 1030.5 does.
        Executa(QStringLiteral("insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, "
                               "DATA_ABAST, HORA_ABASTEC, REMANECENTE) values (%1, '%2', %3, %4, 1, '%5', '%6', '%7')")
                    .arg(id)
                    .arg(QLatin1String(bico))
                    .arg(encerrante)
                    .arg(litros)
                    .arg(QLatin1String(quando).left(10), QLatin1String(quando), QLatin1String(remanecente)));
    }

    // The query's rows, one line each, fields separated by '|' (null as "-", numbers as written).
    static std::string Linhas(TSQLQuery& qry)
    {
        std::string texto;
        // Opens the query itself, so the caller must have set its text and parameters and not more
        // than that.
        for (qry.Open(); !qry.Eof(); qry.Next()) {
            QStringList campos;
            for (int i = 0; i < qry.FieldCount(); ++i) {
                const QVariant v = qry.Fields(i)->Value();
                // Null is tested first, since converting it would give 0 or an empty text that
                // looks like a real value. Fifteen digits show a double as it was written,
                // 1120.124 and not its binary tail, and trimming removes the padding of
                // fixed-length columns.
                campos << (!v.isValid() || v.isNull()     ? QStringLiteral("-")
                        : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15)
                                                          : v.toString().trimmed());
            }
            texto += campos.join(QLatin1Char('|')).toStdString() + "\n";
        }
        return texto;
    }

    // For queries without parameters; one with parameters is prepared by the test and given to the
    // other overload.
    std::string Linhas(const char* sql)
    {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(QString::fromLatin1(sql));
        return Linhas(qry);
    }

    double EncFinal(const QString& bico)
    {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(QStringLiteral("select enc_final from proc_retorna_enc_final_real(:pBico)"));
        // The nozzle goes in as a parameter, so a text with a quote reaches the procedure
        // unchanged and tests the procedure, not the statement around it.
        qry.ParamByName(QStringLiteral("pBico"))->SetAsString(bico);
        qry.Open();
        return qry.Fields(0)->AsFloat();
    }

    // With 1 it reports a loss, for one nozzle or, with an empty text, for all of them; with 0 it
    // reports that a nozzle is back, and the last argument is the meter it came back with.
    void PerdaComunicacao(int comunica, const QString& bico, double ei)
    {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(QStringLiteral("execute procedure proc_grava_perda_comunica_bc(:pComunica,:NumBico,:EI)"));
        qry.ParamByName(QStringLiteral("pComunica"))->SetAsInteger(comunica);
        qry.ParamByName(QStringLiteral("NumBico"))->SetAsString(bico);
        qry.ParamByName(QStringLiteral("EI"))->SetAsFloat(ei);
        qry.ExecSQL();
    }

    // The intervals by id: nozzle, nozzle id, product, fuel, communication, open, EF, EI,
    // printed, started today.
    std::string Intervalos()
    {
        // Ordered by id, so the lines follow the order in which the intervals were opened. Dates
        // and times are reduced to words, which keeps the expected text the same on whatever day
        // the database believes it is.
        return Linhas("select num_bico, id_bico, id_produto, combustivel, comunicacao, iif(fim is null, 'aberto', "
                      "'fechado'), ef, ei, impresso, iif(data_movimento = current_date and inicio is not null, 'hoje', "
                      "'?') from bico_comunica order by id");
    }

    // The procedures answer with the text TRUE or FALSE, so the tests compare strings. The name is
    // joined to the statement because a procedure's name can't be a parameter.
    QString Liberado(const char* procedimento)
    {
        return Valor(QStringLiteral("select liberado from ") + QLatin1String(procedimento)).toString();
    }
};

TEST_F(ProcedimentosPostoTeste, UltimoEncerranteDoBico)
{
    Abastecimento(1, "01", 1010, 10, "2026-12-09 08:00:00");
    Abastecimento(2, "01", 1030.5, 20.5, "2026-12-10 08:30:00");
    // Generated later in the day with a meter from inside a gap: passed over.
    Abastecimento(3, "01", 1020, 9.5, "2026-12-10 15:00:00", "S");
    // Two at one moment: the higher meter.
    Abastecimento(4, "03", 2010, 5, "2026-12-10 11:00:00");
    Abastecimento(5, "03", 2015, 5, "2026-12-10 11:00:00");
    // By time alone the last row would be the one of 15:00 with 1020, but it is marked "S", so the
    // one of 08:30 counts. For nozzle 03 the time is equal and 2015 wins over 2010.
    EXPECT_DOUBLE_EQ(EncFinal("01"), 1030.5);
    EXPECT_DOUBLE_EQ(EncFinal("03"), 2015);
    // No dispensing: the nozzle's stored meter; unknown nozzle or a quote: 0.
    EXPECT_DOUBLE_EQ(EncFinal("02"), 500);
    EXPECT_DOUBLE_EQ(EncFinal("09"), 0);
    EXPECT_DOUBLE_EQ(EncFinal("0'"), 0);
}

TEST_F(ProcedimentosPostoTeste, PerdaDeComunicacaoAbreEFechaIntervalos)
{
    // Gives nozzle 01 a last meter that differs from its stored 1000, so the intervals show which
    // of the two they start from.
    Abastecimento(1, "01", 1010.5, 10, "2026-12-10 08:00:00");
    // A loss of one nozzle, then a general loss: one open interval per nozzle, never two.
    PerdaComunicacao(1, "02", 0);
    PerdaComunicacao(1, "", 0);
    PerdaComunicacao(1, "", 0);
    PerdaComunicacao(1, "01", 0);
    // Nozzle 02 comes first because its loss was reported alone; the general loss then added only
    // 01 and 03, and the two later calls added nothing. 01 starts from its dispensing, 1010.5, the
    // others from their stored meters, 500 and 2000.
    EXPECT_EQ(Intervalos(),
        "02|2|11|OLEO DIESEL S10|1|aberto|500|-|0|hoje\n"
        "01|1|10|GASOLINA COMUM|1|aberto|1010.5|-|0|hoje\n"
        "03|3|10|GASOLINA COMUM|1|aberto|2000|-|0|hoje\n");
    // FALSE because all three nozzles now have an open interval.
    EXPECT_EQ(Liberado("proc_comunicacao_geral"), QStringLiteral("FALSE"));

    // Back for one nozzle: its interval closes with the meter given; an empty nozzle or an
    // unknown one closes nothing.
    PerdaComunicacao(0, "01", 1050.25);
    // An empty nozzle means all of them when a loss is reported, but not when communication
    // returns: 02 and 03 must stay open.
    PerdaComunicacao(0, "", 0);
    PerdaComunicacao(0, "0'", 7);
    EXPECT_EQ(Intervalos(),
        "02|2|11|OLEO DIESEL S10|1|aberto|500|-|0|hoje\n"
        "01|1|10|GASOLINA COMUM|0|fechado|1010.5|1050.25|0|hoje\n"
        "03|3|10|GASOLINA COMUM|1|aberto|2000|-|0|hoje\n");
    // One nozzle that communicates is enough to end the general loss, though two intervals are
    // still open.
    EXPECT_EQ(Liberado("proc_comunicacao_geral"), QStringLiteral("TRUE"));

    // A new loss of that nozzle opens a new interval.
    PerdaComunicacao(1, "01", 0);
    // The closed interval keeps its values and a fourth line is added. The new one starts at
    // 1010.5 again, not at the 1050.25 it closed with, because the start comes from the last
    // dispensing and none was recorded in between.
    EXPECT_EQ(Intervalos(),
        "02|2|11|OLEO DIESEL S10|1|aberto|500|-|0|hoje\n"
        "01|1|10|GASOLINA COMUM|0|fechado|1010.5|1050.25|0|hoje\n"
        "03|3|10|GASOLINA COMUM|1|aberto|2000|-|0|hoje\n"
        "01|1|10|GASOLINA COMUM|1|aberto|1010.5|-|0|hoje\n");
}

TEST_F(ProcedimentosPostoTeste, ComunicacaoGeral)
{
    EXPECT_EQ(Liberado("proc_comunicacao_geral"), QStringLiteral("TRUE"));
    PerdaComunicacao(1, "01", 0);
    PerdaComunicacao(1, "02", 0);
    // Two of the three nozzles are out, which is not yet a general loss; the third one turns the
    // answer.
    EXPECT_EQ(Liberado("proc_comunicacao_geral"), QStringLiteral("TRUE"));
    PerdaComunicacao(1, "03", 0);
    EXPECT_EQ(Liberado("proc_comunicacao_geral"), QStringLiteral("FALSE"));
    // A station without nozzles has no general loss.
    Executa("delete from BICOS_ABASTEC");
    // The condition "all nozzles are out" would hold by itself for no nozzles at all, so this case
    // needs the opposite answer stated.
    EXPECT_EQ(Liberado("proc_comunicacao_geral"), QStringLiteral("TRUE"));
}

// One open interval on whichever nozzle allows the manual dispensing, unlike the general loss,
// which needs them all. The permission goes away when that interval is closed.
TEST_F(ProcedimentosPostoTeste, AbastecimentoManualSoComPerdaDeComunicacaoAberta)
{
    QString mensagem;
    EXPECT_FALSE(FPosto->VerificaPermissaoImprimirCupomLivre(mensagem));
    EXPECT_EQ(mensagem,
        QStringLiteral("Nao ha perda de comunicacao em aberto: abastecimento sem comunicacao nao permitido."));
    PerdaComunicacao(1, "02", 0);
    // Cleared because it still holds the refusal from above; the check below then shows that a
    // permission writes no message.
    mensagem.clear();
    EXPECT_TRUE(FPosto->VerificaPermissaoImprimirCupomLivre(mensagem));
    EXPECT_TRUE(mensagem.isEmpty());
    PerdaComunicacao(0, "02", 510);
    EXPECT_FALSE(FPosto->VerificaPermissaoImprimirCupomLivre(mensagem));
}

TEST_F(ProcedimentosPostoTeste, MoveRetidosDoBicoNaOrdemEmQueForamAbastecidos)
{
    Executa("set generator ABASTECIMENTOS_ID to 40");
    // Row 7 has the lower id but the later time, 13:40 against 13:30 for row 8, so moving by id
    // and moving by time give different results. Row 9 belongs to nozzle 02 and must be left
    // behind.
    for (const char* sql :
        { "insert into ABAST_PENDENTE (ID, NUM_BICO, ENCERRANTE, LITROS, PRECO_UNIT, VALOR_TOTAL, STATUS_ABASTEC, "
          "NOTAFISCAL_NUM, DESCRICAO, IDPRODUTO, DATA_ABAST, HORA_ABASTEC, REMANECENTE, AUTOMATICO) values (7, '01', "
          "1120.1236, 5.5, 6.29, 34.59, 1, '55', 'GASOLINA COMUM', 10, '2026-12-10', '2026-12-10 13:40:00', 'N', 'N')",
            "insert into ABAST_PENDENTE (ID, NUM_BICO, ENCERRANTE, LITROS, PRECO_UNIT, VALOR_TOTAL, STATUS_ABASTEC, "
            "NOTAFISCAL_NUM, DESCRICAO, IDPRODUTO, DATA_ABAST, HORA_ABASTEC, REMANECENTE, AUTOMATICO) values (8, '01', "
            "1114.6, 10, 6.29, 62.9, 1, null, 'GASOLINA COMUM', 10, '2026-12-10', '2026-12-10 13:30:00', 'N', 'N')",
            "insert into ABAST_PENDENTE (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, DATA_ABAST, HORA_ABASTEC) "
            "values (9, '02', 700, 4, 1, '2026-12-10', '2026-12-10 12:00:00')" })
        Executa(QString::fromLatin1(sql));
    Executa("execute procedure proc_move_abastec_pendente('01')");

    // With the generator at 40, the earlier row 8 becomes 41 and row 7 becomes 42: the moved rows
    // get new keys in order of time. The meter 1120.1236 is rounded to the three decimals of the
    // table, 1120.124, and the null note stays null.
    EXPECT_EQ(Linhas("select id, num_bico, encerrante, litros, valor_total, status_abastec, notafiscal_num, "
                     "descricao, idproduto, substring(cast(cast(hora_abastec as time) as varchar(13)) from 1 for 8) "
                     "from abastecimentos order by id"),
        "41|01|1114.6|10|62.9|1|-|GASOLINA COMUM|10|13:30:00\n"
        "42|01|1120.124|5.5|34.59|1|55|GASOLINA COMUM|10|13:40:00\n");
    EXPECT_EQ(Valor("select list(id) from abast_pendente").toString(), QStringLiteral("9"));
    // Nothing held for the nozzle, or a quote: nothing moves, no error.
    Executa("execute procedure proc_move_abastec_pendente('01')");
    // The doubled quote is how SQL writes one inside a text, so the procedure receives 0 followed
    // by a single quote.
    Executa("execute procedure proc_move_abastec_pendente('0''')");
    // Still the two rows of the first move, so running the procedure again copies nothing twice.
    EXPECT_EQ(Valor("select count(*) from abastecimentos").toInt(), 2);
}

// Asks for the balance of 10/12/2026 with one nozzle for each way of finding the first and last
// meter. The rows of the day before and the day after are there to show where the day begins and
// ends.
TEST_F(ProcedimentosPostoTeste, SaldoRemanescentePorBico)
{
    Executa("insert into BICOS_ABASTEC values (4, 2, 2, '04', 5.99, 300, '04', 'S')");
    Abastecimento(1, "01", 1010, 10, "2026-12-09 08:00:00");
    Abastecimento(2, "01", 1030.5, 20.5, "2026-12-10 08:30:00");
    Abastecimento(3, "01", 1045.5, 15, "2026-12-10 13:00:00");
    Abastecimento(4, "01", 1040, 9.5, "2026-12-10 14:00:00", "S");
    Abastecimento(5, "01", 1060, 14.5, "2026-12-11 09:00:00");
    // The first dispensing of nozzle 02 in the day ends at 550 after 50 litres, so its opening
    // meter is 550 - 50 = 500.
    Abastecimento(6, "02", 550, 50, "2026-12-10 10:00:00");
    Abastecimento(7, "02", 580, 30, "2026-12-10 11:00:00");
    // Nozzle 04: its meter was set back from 400 to 100 at 15:00.
    Abastecimento(8, "04", 390, 10, "2026-12-10 10:00:00");
    // After the break: the balance starts from the meter the nozzle was set to, 100, and ends at
    // 110. The 390 from before the break is higher but must not be taken as the day's last meter.
    Abastecimento(9, "04", 110, 10, "2026-12-10 16:00:00");
    Executa("insert into PLACAS_ABASTEC (ID, ID_BICO, DATA, HORA, ENCERRANTE_OUT, ENCERRANTE_IN, VESPEB) values "
            "(1, 4, '2026-12-10', '15:00:00', 400, 100, -300)");
    // A forward intervention is no negative break.
    Executa("insert into PLACAS_ABASTEC (ID, ID_BICO, DATA, HORA, ENCERRANTE_OUT, ENCERRANTE_IN, VESPEB) values "
            "(2, 2, '2026-12-10', '10:30:00', 550, 560, 10)");

    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    qry.SQL().SetText(QStringLiteral(
        "select bico_concentrador, ei, ef, quebra_negativa, tipo, substring(cast(hora_quebra as varchar(13)) from 1 "
        "for 8), cast(data_redz as varchar(10)), idproduto, id_bico, valor from proc_retorna_remanecente(:pData)"));
    qry.ParamByName(QStringLiteral("pData"))->SetAsDate(EncodeDate(2026, 12, 10));
    // For nozzle 01 the row marked "S" with 1040 and the 1060 of the next day change nothing: 1010
    // to 1045.5. The forward step on nozzle 02 leaves it with "N" and no hour, and only nozzle 04
    // reports a break.
    EXPECT_EQ(Linhas(qry),
        "01|1010|1045.5|N|0|-|2026-12-10|10|1|6.29\n" // last meter before the day, highest of the day
        "02|500|580|N|0|-|2026-12-10|11|2|5.99\n" // none before: the start of the day's first
        "03|2000|2000|N|0|-|2026-12-10|10|3|6.29\n" // no dispensing: the stored meter
        "04|100|110|S|1|15:00:00|2026-12-10|11|4|5.99\n"); // what follows the break
}
