// The station's bookkeeping: measured tank stock against the system's, pump interventions, the LMC
// book, the nozzles switched together, and the gaps between a nozzle's meter readings.

#include "core/uLibrary.h"
#include "platform/sys/Format.h"
#include "tests/fuel/EstacaoTeste.h"
#include "tests/support/LinhaPresaTeste.h"

#include <functional>

namespace {

class EstoquePosto : public EstacaoTeste {
protected:
    // A dispensing of nozzle "01" on 10 December 2026 at that time.
    void Abastecimento(int id, double inicio, double fim, const char* hora)
    {
        Executa(QStringLiteral("insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, "
                               "DATA_ABAST, HORA_ABASTEC, IDPRODUTO) values (%1, '01', %3, %4, 1, '2026-12-10', "
                               "'2026-12-10 %2', 10)")
                    .arg(id)
                    .arg(QLatin1String(hora))
                    .arg(fim)
                    .arg(fim - inicio));
    }
    QString Perdas()
    {
        QStringList r;
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(QStringLiteral("select num_bico, quantidade from tanque_perdas order by num_bico, id"));
        for (qry.Open(); !qry.Eof(); qry.Next())
            r << qry.Fields(0)->AsString() + QLatin1Char('=') + qry.Fields(1)->AsString();
        return r.join(QLatin1Char(' '));
    }
};

TEST_F(EstoquePosto, MeasuredStockListedAndConfrontedBothWays)
{
    TDmPosto* dm = DmPosto;
    QString tanques;
    EXPECT_TRUE(dm->VerificaInformacaoEstFisico(tanques));
    EXPECT_EQ(tanques, "21, 22, ");
    dm->GravaEstoqueFisico(1, 990);
    EXPECT_TRUE(dm->VerificaInformacaoEstFisico(tanques));
    EXPECT_EQ(tanques, "22, ");
    EXPECT_EQ(Inteiro("select count(*) from tanques_abastec where id = 1 and data_estoque = current_date"), 1);
    // The diesel tank measures more than the system holds: a loss all the same.
    dm->GravaEstoqueFisico(2, 1012.5);
    EXPECT_FALSE(dm->VerificaInformacaoEstFisico(tanques));
    EXPECT_EQ(tanques, "");

    dm->ConfrontaEstoqueFisico();
    EXPECT_EQ(Perdas(), "01=10 02=12,5 03=10 04=12,5");
    // None again while each is unresolved.
    dm->ConfrontaEstoqueFisico();
    EXPECT_EQ(Perdas(), "01=10 02=12,5 03=10 04=12,5");

    dm->LimpaEstoqueFisicoAnterior();
    EXPECT_TRUE(dm->VerificaInformacaoEstFisico(tanques));
    EXPECT_EQ(tanques, "21, 22, ");
}

// Another terminal holds a tank's row: the measured stock and the clearing of the last ones wait a
// bounded time and give up with the plain message, nothing written; once the row is free they are.
TEST_F(EstoquePosto, ATankRowHeldElsewhereEndsTheMeasuredStockInTimeWithNothingWritten)
{
    TDmPosto* dm = DmPosto;
    dm->GravaEstoqueFisico(2, 1000);
    const QString conflito = QString::fromUtf8(
        "Outro terminal está gravando os mesmos registros e não os liberou a tempo; nada desta operação foi gravado.");
    const auto medidos = [this] {
        return QList<double> { Num("select coalesce(est_fisico, 0) from tanques_abastec where id = 1"),
            Num("select coalesce(est_fisico, 0) from tanques_abastec where id = 2") };
    };
    {
        TLinhaPresa presa(gConexao->Params.Database,
            QStringLiteral("update tanques_abastec set est_fisico = est_fisico where id = 2"));
        for (const auto& [nome, passo] : { std::pair<const char*, std::function<void()>> {
                                               "measured stock", [dm] { dm->GravaEstoqueFisico(2, 990); } },
                 std::pair<const char*, std::function<void()>> {
                     "clearing", [dm] { dm->LimpaEstoqueFisicoAnterior(); } } }) {
            SCOPED_TRACE(nome);
            try {
                passo();
                ADD_FAILURE() << "saved over a row another terminal holds";
            } catch (const EConflitoTerminais& e) {
                EXPECT_TRUE(e.Message().startsWith(conflito)) << e.Message().toStdString();
            }
            EXPECT_EQ(medidos(), (QList<double> { 0, 1000 }));
        }
    }
    dm->GravaEstoqueFisico(2, 990);
    EXPECT_EQ(medidos(), (QList<double> { 0, 990 }));
    dm->LimpaEstoqueFisicoAnterior();
    EXPECT_EQ(medidos(), (QList<double> { 0, 0 }));
}

TEST_F(EstoquePosto, InterventionNozzleSwitchAndBook)
{
    TDmPosto* dm = DmPosto;
    ASSERT_TRUE(dm->Gera_Registro_Manutencao_Bomba(1234.5, 1200, 1, 1, 1, EncodeDate(2026, 12, 10),
        EncodeTime(9, 30, 15, 0), "12.345.678/0001-90", "123.456.789-09", "L-OLD", "L-NEW", "TROCA", "M1", "M2", "J0",
        "J1", "J2", "ME0", "ME1", "ME2"));
    EXPECT_EQ(Valor("select id || '|' || data || '|' || hora || '|' || num_lacre_out || '|' || num_lacre_in || '|' || "
                    "motivo || motivo1 || motivo2 || '|' || justificativa || justificativa1 || justificativa2 || '|' "
                    "|| medidas || medidas1 || medidas2 || '|' || cnpj || '|' || cpf from placas_abastec")
                  .toString(),
        "101|2026-12-10|09:30:15.0000|L-OLD|L-NEW|TROCAM1M2|J0J1J2|ME0ME1ME2|12.345.678/0001-90|123.456.789-09");
    EXPECT_DOUBLE_EQ(Num("select encerrante_out from placas_abastec"), 1234.5);
    EXPECT_DOUBLE_EQ(Num("select encerrante_in from placas_abastec"), 1200);
    EXPECT_DOUBLE_EQ(Num("select vespeb from placas_abastec"), -34.5);
    ASSERT_TRUE(dm->Grava_Encerrante_Manutencao_Bomba(101, 1210, -24.5));
    EXPECT_DOUBLE_EQ(Num("select encerrante_in from placas_abastec"), 1210);
    EXPECT_DOUBLE_EQ(Num("select vespeb from placas_abastec"), -24.5);
    // A reason longer than its column: false, nothing stored.
    EXPECT_FALSE(dm->Gera_Registro_Manutencao_Bomba(1, 2, 1, 1, 1, EncodeDate(2026, 12, 10), 0, "", "", "", "",
        QString(51, QLatin1Char('X')), "", "", "", "", "", "", "", ""));
    EXPECT_EQ(Inteiro("select count(*) from placas_abastec"), 1);

    // The flag is a value: a quote changes nothing else.
    dm->AtivaDesativaBicos("N");
    EXPECT_EQ(Inteiro("select count(*) from bicos_abastec where ativo = 'N'"), 4);
    dm->AtivaDesativaBicos("S' where 1=0 --");
    EXPECT_EQ(Inteiro("select count(*) from bicos_abastec where ativo = 'S'"), 4);

    Executa("delete from LIVRO_LMC");
    dm->Grava_RegistroLivroLMC(1, 7, 200, EncodeDate(2026, 12, 1), 0, 5, 6, 7);
    EXPECT_EQ(Valor("select num_livro || '|' || quant_pag || '|' || data_abertura || '|' || pag_atual_impressa || '|' "
                    "|| coalesce(data_fechamento, '-') || '|' || coalesce(id_gerente, 0) from livro_lmc")
                  .toString(),
        "7|200|2026-12-01|1|-|0");
    // The open book is edited: its number and size stay.
    dm->Grava_RegistroLivroLMC(2, 8, 300, EncodeDate(2026, 12, 9), EncodeDate(2026, 12, 31), 5, 6, 7);
    EXPECT_EQ(Valor("select count(*) || '|' || max(num_livro) || '|' || max(quant_pag) || '|' || "
                    "max(pag_atual_impressa) || '|' || max(data_fechamento) || '|' || max(id_responsavel) || "
                    "max(id_conferente) || max(id_gerente) from livro_lmc")
                  .toString(),
        "1|7|200|2|2026-12-31|567");
}

TEST_F(EstoquePosto, GapFinders)
{
    TDmPosto* dm = DmPosto;
    double quantidade = -1;
    TDateTime dia;
    // No dispensing: no gap.
    EXPECT_EQ(dm->GeraAbastecimentoSaldoRemanecente(quantidade, dia, EncodeDate(2026, 12, 10), "01", 0), 0);
    EXPECT_EQ(quantidade, 0);

    Abastecimento(1, 1000, 1020, "08:00:00");
    Abastecimento(2, 1030, 1050, "12:00:00");
    Abastecimento(3, 1050, 1060, "13:00:00");
    EXPECT_DOUBLE_EQ(dm->GeraAbastecimentoSaldoRemanecente(quantidade, dia, EncodeDate(2026, 12, 10), "01", 0), 1030);
    EXPECT_DOUBLE_EQ(quantidade, 10);
    EXPECT_EQ(DateToStr(dia), "10/12/2026");
    // The day after has none.
    EXPECT_EQ(dm->GeraAbastecimentoSaldoRemanecente(quantidade, dia, EncodeDate(2026, 12, 11), "01", 0), 0);
    // A gap of exactly the intervention's volume is no gap.
    EXPECT_EQ(dm->GeraAbastecimentoSaldoRemanecente(quantidade, dia, EncodeDate(2026, 12, 10), "01", 10), 0);

    // Split at 10:00: before it there is one dispensing and no gap; from it on the rows start
    // at 1030 and run on.
    const TDateTime quebra = EncodeTime(10, 0, 0, 0);
    EXPECT_EQ(
        dm->GeraAbastecimentoSaldoRemanecentePeriodo(quantidade, dia, EncodeDate(2026, 12, 10), "01", 0, 0, quebra), 0);
    EXPECT_EQ(
        dm->GeraAbastecimentoSaldoRemanecentePeriodo(quantidade, dia, EncodeDate(2026, 12, 10), "01", 0, 1, quebra), 0);
    // Over the whole day (the base at midnight) the gap shows.
    EXPECT_DOUBLE_EQ(dm->GeraAbastecimentoSaldoRemanecentePeriodo(
                         quantidade, dia, EncodeDate(2026, 12, 10), "01", 0, 1, EncodeTime(0, 0, 0, 0)),
        1030);
    EXPECT_DOUBLE_EQ(quantidade, 10);
}

} // namespace
