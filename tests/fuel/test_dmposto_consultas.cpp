// The fuel data module's read-only queries, and the two fuel readers of the main data module.

#include "tests/fuel/DmPostoTeste.h"

#include <functional>

namespace {

struct CasoValor {
    const char* nome;
    // Returning double lets id, count and volume queries share one table; whole numbers of this
    // size convert exactly.
    std::function<double(TDmPosto*)> consulta;
    double esperado;
};

// The checks are EXPECT, so one wrong value does not hide the cases after it, and the trace names
// the case that failed.
void ConfereValores(TDmPosto* d, const std::vector<CasoValor>& casos)
{
    for (const CasoValor& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_DOUBLE_EQ(c.consulta(d), c.esperado);
    }
}

} // namespace

// Pumps and tanks are looked up by their number, not their id: pump number 12 gives id 2, while
// asking for 2 gives 0. RetornaIDBico takes the tank first and then the pump, and 0 stands for not
// found in all these queries.
TEST_F(DmPostoTeste, ConsultasDeIdsECapacidade)
{
    ConfereValores(FPosto.get(),
        {
            { "encerrante do bico 1", [](TDmPosto* d) { return d->RetornaEncerranteBico(1); }, 1045.5 },
            { "encerrante do bico 2", [](TDmPosto* d) { return d->RetornaEncerranteBico(2); }, 550 },
            { "encerrante sem itens", [](TDmPosto* d) { return d->RetornaEncerranteBico(3); }, 0 },
            { "bico tanque 1 bomba 1", [](TDmPosto* d) { return d->RetornaIDBico(1, 1); }, 1 },
            { "bico tanque 2 bomba 1", [](TDmPosto* d) { return d->RetornaIDBico(2, 1); }, 2 },
            { "bico tanque 1 bomba 2", [](TDmPosto* d) { return d->RetornaIDBico(1, 2); }, 3 },
            { "bico ausente", [](TDmPosto* d) { return d->RetornaIDBico(9, 1); }, 0 },
            { "bomba numero 12", [](TDmPosto* d) { return d->retornaIDBomba(12); }, 2 },
            { "bomba pelo id nao", [](TDmPosto* d) { return d->retornaIDBomba(2); }, 0 },
            { "tanque numero 22", [](TDmPosto* d) { return d->RetornaIDTanque(22); }, 2 },
            { "tanque pelo id nao", [](TDmPosto* d) { return d->RetornaIDTanque(1); }, 0 },
            { "capacidade produto 10", [](TDmPosto* d) { return d->RetornaCapacidadeTanque(10); }, 15000 },
            { "capacidade produto 11", [](TDmPosto* d) { return d->RetornaCapacidadeTanque(11); }, 10000 },
            { "capacidade sem tanque", [](TDmPosto* d) { return d->RetornaCapacidadeTanque(12); }, 0 },
        });
}

// These queries take the nozzle code as text. A code holding a quote must give 0 and not an SQL
// error, and "03 or 1=1" must give 0 although nozzle 03 itself has one calibration.
TEST_F(DmPostoTeste, ConsultasPorBico)
{
    // RetornaQuantVendida excludes the given day: 20.5 after day 9, 0 after day 10. In the period
    // query, 1 looks from the base time onwards and 2 up to it. The sale at 09:00:00 counts from
    // 09:00:00 but not from 09:00:01, and a base of 09:00:00.900 still matches it because
    // fractions of a second are dropped. The case with 0 at 08:59:59 gives 0, where the later side
    // would have given 20.5.
    ConfereValores(FPosto.get(),
        {
            { "afericoes do 03", [](TDmPosto* d) { return d->RetornaTotalAfericoesBico("03"); }, 1 },
            { "afericoes do 01", [](TDmPosto* d) { return d->RetornaTotalAfericoesBico("01"); }, 0 },
            { "afericoes com aspas", [](TDmPosto* d) { return d->RetornaTotalAfericoesBico("0'"); }, 0 },
            { "afericoes texto longo", [](TDmPosto* d) { return d->RetornaTotalAfericoesBico("03 or 1=1"); }, 0 },
            // Highest meter / lowest start meter of the day, generated dispensings included.
            { "fim do dia 10", [](TDmPosto* d) { return d->RetornaEncerranteFim(Dia(10), "01"); }, 1045.5 },
            { "fim sem linhas", [](TDmPosto* d) { return d->RetornaEncerranteFim(Dia(12), "01"); }, 0 },
            { "fim com aspas", [](TDmPosto* d) { return d->RetornaEncerranteFim(Dia(10), "0'"); }, 0 },
            { "inicio do dia 10", [](TDmPosto* d) { return d->RetornaEncerranteIni(Dia(10), "01"); }, 1010 },
            { "inicio do dia 11", [](TDmPosto* d) { return d->RetornaEncerranteIni(Dia(11), "02"); }, 550 },
            { "inicio sem linhas", [](TDmPosto* d) { return d->RetornaEncerranteIni(Dia(12), "01"); }, 0 },
            { "inicio com aspas", [](TDmPosto* d) { return d->RetornaEncerranteIni(Dia(10), "0'"); }, 0 },
            // Issued after the day, plus dispensed after it on a note and no coupon.
            { "vendido apos dia 9", [](TDmPosto* d) { return d->RetornaQuantVendida(Dia(9), "01"); }, 20.5 },
            { "vendido apos dia 10", [](TDmPosto* d) { return d->RetornaQuantVendida(Dia(10), "01"); }, 0 },
            { "nota apos dia 10", [](TDmPosto* d) { return d->RetornaQuantVendida(Dia(10), "02"); }, 50 },
            { "cupom com nota conta uma vez", [](TDmPosto* d) { return d->RetornaQuantVendida(Dia(10), "04"); }, 3 },
            { "vendido com aspas", [](TDmPosto* d) { return d->RetornaQuantVendida(Dia(9), "0'"); }, 0 },
            // The day alone, on one side of the base time, to the second and both ends included.
            { "periodo depois inclusive",
                [](TDmPosto* d) { return d->RetornaQuantVendidaPeriodo(Dia(10), EncodeTime(9, 0, 0, 0), "01", 1); },
                20.5 },
            { "periodo depois um segundo",
                [](TDmPosto* d) { return d->RetornaQuantVendidaPeriodo(Dia(10), EncodeTime(9, 0, 1, 0), "01", 1); },
                0 },
            { "periodo antes inclusive",
                [](TDmPosto* d) { return d->RetornaQuantVendidaPeriodo(Dia(10), EncodeTime(9, 0, 0, 900), "01", 2); },
                20.5 },
            { "periodo antes um segundo",
                [](TDmPosto* d) { return d->RetornaQuantVendidaPeriodo(Dia(10), EncodeTime(8, 59, 59, 0), "01", 0); },
                0 },
            { "periodo nota depois",
                [](TDmPosto* d) { return d->RetornaQuantVendidaPeriodo(Dia(10), EncodeTime(10, 0, 0, 0), "02", 1); },
                50 },
            { "periodo nota antes",
                [](TDmPosto* d) { return d->RetornaQuantVendidaPeriodo(Dia(10), EncodeTime(9, 59, 59, 0), "02", 2); },
                0 },
            { "periodo outro dia",
                [](TDmPosto* d) { return d->RetornaQuantVendidaPeriodo(Dia(11), EncodeTime(0, 0, 0, 0), "01", 1); },
                0 },
            { "periodo com aspas",
                [](TDmPosto* d) { return d->RetornaQuantVendidaPeriodo(Dia(10), EncodeTime(0, 0, 0, 0), "0'", 1); },
                0 },
            { "retidos do 01", [](TDmPosto* d) { return d->RetornaVolAbastPendente("01"); }, 15.5 },
            { "retidos do 02", [](TDmPosto* d) { return d->RetornaVolAbastPendente("02"); }, 4 },
            { "sem retidos", [](TDmPosto* d) { return d->RetornaVolAbastPendente("04"); }, 0 },
            { "retidos com aspas", [](TDmPosto* d) { return d->RetornaVolAbastPendente("0'"); }, 0 },
        });
}

// The three checks treat the date differently: VerificaMovimentoBico and VerificaMovimentoBicoNF
// look strictly after the day, while VerificaMovtoBicoAbast looks at the day itself.
TEST_F(DmPostoTeste, VerificacoesDeMovimentoDoBico)
{
    struct Caso {
        const char* nome;
        std::function<bool(TDmPosto*)> consulta;
        bool esperado;
    };
    // Nozzle 04 separates the first and third checks: its later dispensing has both a coupon and a
    // note, so it counts as issued but not as a note. Nozzle 01 shows the limit, true from day 9
    // and false from day 10.
    const std::vector<Caso> casos {
        { "emitido depois", [](TDmPosto* d) { return d->VerificaMovimentoBico(Dia(10), "04"); }, true },
        { "emitido no dia nao conta", [](TDmPosto* d) { return d->VerificaMovimentoBico(Dia(10), "01"); }, false },
        { "emitido depois do 9", [](TDmPosto* d) { return d->VerificaMovimentoBico(Dia(9), "01"); }, true },
        { "movimento com aspas", [](TDmPosto* d) { return d->VerificaMovimentoBico(Dia(1), "0'"); }, false },
        { "abastecido no dia", [](TDmPosto* d) { return d->VerificaMovtoBicoAbast(Dia(10), "03"); }, true },
        { "nada no dia", [](TDmPosto* d) { return d->VerificaMovtoBicoAbast(Dia(11), "03"); }, false },
        { "abastecido no 11", [](TDmPosto* d) { return d->VerificaMovtoBicoAbast(Dia(11), "02"); }, true },
        { "abastecido com aspas", [](TDmPosto* d) { return d->VerificaMovtoBicoAbast(Dia(10), "0'"); }, false },
        { "nota depois", [](TDmPosto* d) { return d->VerificaMovimentoBicoNF(Dia(10), "02"); }, true },
        { "nota no dia nao conta", [](TDmPosto* d) { return d->VerificaMovimentoBicoNF(Dia(11), "02"); }, false },
        { "nota com cupom nao conta", [](TDmPosto* d) { return d->VerificaMovimentoBicoNF(Dia(10), "04"); }, false },
        { "nota com aspas", [](TDmPosto* d) { return d->VerificaMovimentoBicoNF(Dia(1), "0'"); }, false },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(c.consulta(FPosto.get()), c.esperado);
    }
}

// The date is an upper limit with no lower one: day 20 still answers the 1045.5 of day 10, and day
// 8, before the first reading, answers 0.
TEST_F(DmPostoTeste, EncerranteDaUltimaReducao)
{
    // Up to the day, the last read dispensing by date, time and meter: on the 10th the generated
    // 14:00 row (1040) is passed over for the 13:00 one; on the 10th for "03" two rows share
    // 11:00 and the higher meter wins.
    ConfereValores(FPosto.get(),
        {
            { "nenhuma ate a data", [](TDmPosto* d) { return d->RetornaEncerranteUltZ(Dia(8), "01"); }, 0 },
            { "dia 9", [](TDmPosto* d) { return d->RetornaEncerranteUltZ(Dia(9), "01"); }, 1010 },
            { "dia 10 sem remanescente", [](TDmPosto* d) { return d->RetornaEncerranteUltZ(Dia(10), "01"); }, 1045.5 },
            { "dias depois", [](TDmPosto* d) { return d->RetornaEncerranteUltZ(Dia(20), "01"); }, 1045.5 },
            { "mesma hora maior encerrante", [](TDmPosto* d) { return d->RetornaEncerranteUltZ(Dia(10), "03"); },
                2010 },
            { "com aspas", [](TDmPosto* d) { return d->RetornaEncerranteUltZ(Dia(10), "0'"); }, 0 },
        });
    // Only generated rows up to the day: none counts.
    Executa("update ABASTECIMENTOS set REMANECENTE = 'S' where NUM_BICO = '02'");
    // Day 20 takes in all of nozzle 02's rows, so the 0 comes from the flag just set and not from
    // the date.
    EXPECT_DOUBLE_EQ(FPosto->RetornaEncerranteUltZ(Dia(20), "02"), 0);
}

TEST_F(DmPostoTeste, IntervencoesDoBico)
{
    TDmPosto* d = FPosto.get();
    // Starting at -1 makes a zero written by the query distinguishable from a variable it left
    // alone.
    double encIn = -1, encOut = -1;
    TDateTime hora;
    EXPECT_TRUE(d->RetornaDadosDescontinuidade(encIn, encOut, hora, 1, Dia(10)));
    EXPECT_DOUBLE_EQ(encIn, 1025);
    EXPECT_DOUBLE_EQ(encOut, 1020);
    // Only the fraction of the TDateTime, the time of day, is compared, so a date in the whole
    // part does not matter. The tolerance of 1e-8 day is just under a millisecond.
    EXPECT_NEAR(double(hora) - std::floor(double(hora)), double(EncodeTime(10, 30, 0, 0)), 1e-8);
    // When no intervention exists the query must also clear the meters; otherwise the 1025 and
    // 1020 of the previous call would pass for nozzle 2's.
    EXPECT_FALSE(d->RetornaDadosDescontinuidade(encIn, encOut, hora, 2, Dia(10)));
    EXPECT_DOUBLE_EQ(encIn, 0);
    EXPECT_DOUBLE_EQ(encOut, 0);

    double vespeb = -1;
    // The meters go in the opposite order here, encOut before encIn. Both are double, so the
    // compiler would not notice a swap.
    d->RetornaDadosVespeb(vespeb, encOut, encIn, 1, Dia(10));
    EXPECT_DOUBLE_EQ(vespeb, 3);
    EXPECT_DOUBLE_EQ(encOut, 1050);
    EXPECT_DOUBLE_EQ(encIn, 1048);
    d->RetornaDadosVespeb(vespeb, encOut, encIn, 1, Dia(11));
    EXPECT_DOUBLE_EQ(vespeb, 0);
    EXPECT_DOUBLE_EQ(encOut, 0);
    EXPECT_DOUBLE_EQ(encIn, 0);

    struct Caso {
        int bico;
        int dia;
        double volume;
        bool esperado;
    };
    // The volume is compared with its sign, as encIn less encOut: 1025 - 1020 = 5 and 1048 - 1050
    // = -2 are registered for nozzle 1, while +2 is not. The date must match too: nozzle 3 has its
    // 10 on day 9, not on day 10.
    for (const Caso& c : std::vector<Caso> {
             { 1, 10, 5, true }, { 1, 10, -2, true }, { 1, 10, 2, false }, { 3, 10, 10, false }, { 3, 9, 10, true } }) {
        SCOPED_TRACE(testing::Message() << c.bico << " " << c.dia << " " << c.volume);
        EXPECT_EQ(d->VerificaDescontinuidadeRegistrada(c.bico, Dia(c.dia), c.volume), c.esperado);
    }
}

// Day 11 answers true although nozzle 02 has a dispensing on it, so dispensings alone do not make
// a day count as already in the book.
TEST_F(DmPostoTeste, PrimeiraPaginaDoDiaNoLivro)
{
    EXPECT_FALSE(FPosto->VerificaPrimeiroItemDataLivro(Dia(10)));
    EXPECT_FALSE(FPosto->VerificaPrimeiroItemDataLivro(Dia(9)));
    EXPECT_TRUE(FPosto->VerificaPrimeiroItemDataLivro(Dia(11)));
}

// These readers are keyed by product, not by nozzle, and a product with no match gives 0 or an
// empty text.
TEST_F(DmPostoTeste, LeitoresDoModuloPrincipal)
{
    TDmPelgrum* dm = Dm();
    EXPECT_DOUBLE_EQ(dm->RetornaEnceranteFinal(10), 1045.5);
    EXPECT_DOUBLE_EQ(dm->RetornaEnceranteFinal(11), 550);
    EXPECT_DOUBLE_EQ(dm->RetornaEnceranteFinal(12), 0);
    EXPECT_EQ(dm->RetornaBicoProduto(10), QStringLiteral("01"));
    EXPECT_EQ(dm->RetornaBicoProduto(11), QStringLiteral("02"));
    // Qt treats a null and an empty QString as equal, so this accepts either.
    EXPECT_EQ(dm->RetornaBicoProduto(12), QString());
}

// The permission comes from the database: each case puts its own answer in the procedure.
class PermissaoCupomLivreTeste : public DmPostoTeste {
protected:
    // The cases redefine a stored procedure, a change that stays in the database, so they run on a
    // file of their own.
    QString Banco() override { return BancoProprio(QStringLiteral("posto_permissao.fdb")); }

    // Both texts are pasted between quotes in the SQL, so they must not contain a quote
    // themselves, and liberado must fit in 10 characters.
    void Responde(const QString& liberado, const QString& retorno)
    {
        // "create or alter" replaces the answer of the previous case, and "suspend" is what makes
        // the procedure return its row.
        Executa(QStringLiteral("create or alter procedure PROC_VERIFICA_SITUACAO_ABS returns (LIBERADO varchar(10), "
                               "RETORNO varchar(200)) as begin liberado = '%1'; retorno = '%2'; suspend; end")
                    .arg(liberado, retorno));
    }
};

// Spaces around the word and its case are ignored, but the whole word must match: "TRUEX", "1" and
// an empty answer all refuse.
TEST_F(PermissaoCupomLivreTeste, SoTrueLibera)
{
    struct Caso {
        const char* liberado;
        bool esperado;
    };
    for (const Caso& c : std::vector<Caso> { { " true ", true }, { "TRUE", true }, { "True", true }, { "false", false },
             { "TRUEX", false }, { "", false }, { "1", false } }) {
        SCOPED_TRACE(c.liberado);
        // The reason carries the case's own value, so an answer left over from the previous case
        // would be noticed. For the empty value it is "Motivo " with the trailing space kept.
        Responde(QString::fromLatin1(c.liberado), QStringLiteral("Motivo %1").arg(QLatin1String(c.liberado)));
        // The message is written on refusal and left alone on permission, so "antes" must survive
        // the cases that are allowed.
        QString mensagem = QStringLiteral("antes");
        EXPECT_EQ(FPosto->VerificaPermissaoImprimirCupomLivre(mensagem), c.esperado);
        EXPECT_EQ(mensagem,
            c.esperado ? QStringLiteral("antes") : QStringLiteral("Motivo %1").arg(QLatin1String(c.liberado)));
    }
}
