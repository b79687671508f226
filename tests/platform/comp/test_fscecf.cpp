/*
 * Runs the virtual fiscal printer through documents and whole days under a frozen clock, and
 * compares its state, counters, roll text, INI data and memory files with values worked out by
 * hand. The fixture gives each test a new folder and an active printer that still needs its
 * opening X reading. Coloca brings that printer into a chosen state, MensagemECF turns a refusal
 * into its text, and Documento cuts one document out of the roll. The last tests do without the
 * fixture: they start printers from state files they write themselves, or call the static checks
 * directly.
 */
#include "platform/comp/FscEAD.h"
#include "platform/comp/FscECF.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using E = TFscECFEstado;

// Only the day and the time vary, within one fixed month, so DiaECF(11) is the day after the
// DiaECF(10) that SetUp freezes. Moving from one to the other is how the tests make a business day
// end.
TDateTime DiaECF(int d, int h = 9, int m = 0, int s = 0)
{
    return EncodeDate(2026, 12, d) + EncodeTime(h, m, s, 0);
}

// The pattern is spelled out here so that the event stamps compared later do not depend on the
// number and date settings in force.
QString Momento(TDateTime t)
{
    return t.ToQDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// A file that cannot be opened and an empty file both give an empty array. A test that needs real
// content has to check for it, as the ones reading the saved coupon state do.
QByteArray LeECF(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An operation that passes gives an empty string, so an empty expected text means "allowed". Only
// EFscECF is caught: an exception of another type goes through and fails the test instead of being
// taken for a refusal.
QString MensagemECF(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EFscECF& e) {
        return e.Message();
    }
    return {};
}

class FscECFTeste : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that was not created.
        ASSERT_TRUE(FPasta.isValid());
        // The settings are global and the expected texts use the decimal comma, as in "faltam R$
        // 10,00". Setting them here keeps a test from depending on what an earlier one left.
        FormatSettings = TFormatSettings::Brazilian();
        // The clock is frozen before the activation because a new printer takes its first business
        // day from it: the tests expect the movement date to be the 10th.
        FreezeClock(DiaECF(10));
        FEcf.SetPasta(FPasta.filePath(QStringLiteral("ecf")));
        FEcf.SetModelo(2);
        FEcf.Ativar();
    }
    // The frozen time belongs to no object and would outlive the fixture, so it is released here
    // for the tests that follow.
    void TearDown() override { UnfreezeClock(); }

    // The lines of the roll from the document of that COO up to the next document.
    QStringList Documento(int coo) const
    {
        QStringList todas = QString::fromUtf8(LeECF(FEcf.ArquivoBobina())).split(QLatin1Char('\n'));
        if (!todas.isEmpty() && todas.last().isEmpty())
            todas.removeLast(); // after the last line break
        // The number is padded to six digits and closed with a bar: COO 2 looks for
        // "#DOC|000002|". The whole field must match, not just its beginning.
        const QString marca = QStringLiteral("#DOC|%1|").arg(coo, 6, 10, QLatin1Char('0'));
        QStringList r;
        bool dentro = false;
        for (const QString& l : todas) {
            // Each header line decides again whether its document is the wanted one, so the copy
            // starts at the matching header and stops at the next. The header is kept as element 0
            // and three identification lines follow it, which puts the title of a document at
            // index 4.
            if (l.startsWith(QLatin1String("#DOC|")))
                dentro = l.startsWith(marca);
            if (dentro)
                r << l;
        }
        // A COO that is not on the roll gives an empty list. Callers therefore check the size or
        // use value() before they look at single lines.
        return r;
    }

    // Expects a printer just activated on an empty folder, which is already in estRequerX. It gets
    // to the other states through the same public calls a till would make, so the counters, the
    // roll and the saved state agree with the state reached.
    void Coloca(E estado)
    {
        switch (estado) {
        case E::estRequerX:
            return;
        case E::estLivre:
            FEcf.LeituraX();
            return;
        case E::estVenda:
            FEcf.LeituraX();
            FEcf.AbreCupom();
            // This one item of 10,00 is the whole coupon. Other expectations lean on its value:
            // the missing R$ 10,00 in the table of states and the subtotal discount of 10 that is
            // refused.
            FEcf.VendeItem(QStringLiteral("1"), QStringLiteral("PAO"), QStringLiteral("01"), 1, 10);
            return;
        case E::estPagamento:
            Coloca(E::estVenda);
            FEcf.SubtotalizaCupom();
            return;
        case E::estRelatorio:
            FEcf.LeituraX();
            FEcf.AbreRelatorioGerencial();
            return;
        case E::estNaoFiscal:
            FEcf.LeituraX();
            FEcf.AbreNaoFiscal();
            return;
        case E::estBloqueada:
            FEcf.LeituraX();
            FEcf.ReducaoZ();
            return;
        case E::estRequerZ:
            FEcf.LeituraX();
            // The X reading opened the 10th and no reduction closed it, so the change of date
            // alone makes the reduction due. The clock stays on the 11th afterwards, and a caller
            // that goes on with another case has to set it back.
            FreezeClock(DiaECF(11));
            return;
        default:
            FAIL();
        }
    }

    // The last reduction's data written where the readers of the INI find them.
    QString GravaUltimaZ()
    {
        // The printer hands the data over as text, while TIniFile reads from a path. The local
        // QFile is closed on return, so the content is complete on disk by the time the caller
        // opens it.
        const QString arquivo = FPasta.filePath(QStringLiteral("DadosUltimaReducaoZ.ini"));
        QFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly) || f.write(FEcf.DadosUltimaReducaoZ().toUtf8()) < 0)
            ADD_FAILURE() << "cannot write " << arquivo.toStdString();
        return arquivo;
    }

    // Declared before FEcf so that it is destroyed after it: members go in reverse order, and the
    // folder must not vanish under a printer that still exists.
    QTemporaryDir FPasta;
    TFscECF FEcf;
};

// ---- States

TEST_F(FscECFTeste, EachOperationIsAllowedOrRefusedAsThePrinterStateSays)
{
    // This order fixes the columns of the table below. Moving or adding a state means changing the
    // expected list in each row as well.
    const QList<E> estados { E::estLivre, E::estVenda, E::estPagamento, E::estRelatorio, E::estNaoFiscal,
        E::estBloqueada, E::estRequerZ, E::estRequerX };
    // Left empty on purpose, because that is what MensagemECF returns when the operation goes
    // through.
    const QString ok;
    const QString cupom = QStringLiteral("Cupom Fiscal aberto"), rel = QStringLiteral("Relatório Gerencial aberto"),
                  cnf = QStringLiteral("Comprovante Não-Fiscal aberto"),
                  bloq = QStringLiteral("ECF bloqueado: Redução Z do dia já emitida"),
                  reqz = QStringLiteral("Redução Z pendente"),
                  reqx = QStringLiteral("Leitura X do início do dia pendente"),
                  fechado = QStringLiteral("Cupom Fiscal não está aberto"),
                  subt = QStringLiteral("Cupom Fiscal não subtotalizado"),
                  pag = QStringLiteral("Cupom Fiscal em fase de pagamento"),
                  semRel = QStringLiteral("Relatório Gerencial não está aberto"),
                  semDoc = QStringLiteral("Não há relatório aberto");
    // One row of the table: an operation, and its refusal text, or ok, for each starting state.
    // The operation takes the printer as a parameter, so the row holds no reference to it.
    struct Caso {
        const char* nome;
        std::function<void(TFscECF&)> op;
        QList<QString> esperado; // in the order of estados
    };
    // Read a row across the states. VendeItem passes only with the sale open; once subtotalized it
    // is refused for the payment phase, and elsewhere because no coupon is open. FechaCupom never
    // passes here: in the payment phase nothing has been paid on the 10,00 coupon. LeituraX also
    // passes in the blocked state and in the two pending ones, and ReducaoZ in both pending ones.
    const QList<Caso> casos {
        { "AbreCupom", [](TFscECF& e) { e.AbreCupom(); }, { ok, cupom, cupom, rel, cnf, bloq, reqz, reqx } },
        { "VendeItem",
            [](TFscECF& e) { e.VendeItem(QStringLiteral("2"), QStringLiteral("LEITE"), QStringLiteral("F"), 1, 4); },
            { fechado, ok, pag, fechado, fechado, fechado, fechado, fechado } },
        { "SubtotalizaCupom", [](TFscECF& e) { e.SubtotalizaCupom(); },
            { fechado, ok, pag, fechado, fechado, fechado, fechado, fechado } },
        { "EfetuaPagamento", [](TFscECF& e) { e.EfetuaPagamento(QStringLiteral("01"), 10); },
            { fechado, subt, ok, fechado, fechado, fechado, fechado, fechado } },
        { "FechaCupom", [](TFscECF& e) { e.FechaCupom(); },
            { fechado, subt, QStringLiteral("Pagamento não efetuado: faltam R$ 10,00"), fechado, fechado, fechado,
                fechado, fechado } },
        { "AbreRelatorioGerencial", [](TFscECF& e) { e.AbreRelatorioGerencial(); },
            { ok, cupom, cupom, rel, cnf, bloq, reqz, reqx } },
        { "LinhaRelatorioGerencial", [](TFscECF& e) { e.LinhaRelatorioGerencial(QStringLiteral("x\r\n")); },
            { semRel, semRel, semRel, ok, semRel, semRel, semRel, semRel } },
        { "FechaRelatorio", [](TFscECF& e) { e.FechaRelatorio(); },
            { semDoc, semDoc, semDoc, ok, semDoc, semDoc, semDoc, semDoc } },
        { "Sangria", [](TFscECF& e) { e.Sangria(5, QString()); }, { ok, cupom, cupom, rel, cnf, bloq, reqz, reqx } },
        { "LeituraX", [](TFscECF& e) { e.LeituraX(); }, { ok, cupom, cupom, rel, cnf, ok, ok, ok } },
        { "ReducaoZ", [](TFscECF& e) { e.ReducaoZ(); },
            { ok, cupom, cupom, rel, cnf, QStringLiteral("Redução Z do dia já emitida"), ok, ok } },
    };
    for (const Caso& caso : casos) {
        for (int i = 0; i < estados.size(); ++i) {
            // A fresh printer for every pair.
            FEcf.Desativar();
            // The next activation would take up the state saved in this folder, so it is deleted
            // while the printer is off. The clock goes back to the 10th as well, since the
            // estRequerZ column moves it on.
            QDir(FPasta.filePath(QStringLiteral("ecf"))).removeRecursively();
            FreezeClock(DiaECF(10));
            FEcf.Ativar();
            Coloca(estados[i]);
            // A fatal failure inside Coloca returns only from Coloca. This assertion stops the
            // test before a wrong starting state makes the rest of the row meaningless.
            ASSERT_EQ(FEcf.Estado(), estados[i]) << caso.nome;
            const QString coo = FEcf.NumCupom();
            // Comparing the saved file byte for byte also covers the totals and counters that are
            // not asked for one by one.
            const QByteArray estadoAntes = LeECF(FEcf.ArquivoEstado());
            const QString msg = MensagemECF([&] { caso.op(FEcf); });
            EXPECT_EQ(msg, caso.esperado[i]) << caso.nome << " in state " << int(estados[i]);
            if (!caso.esperado[i].isEmpty()) {
                // A refusal changes nothing.
                EXPECT_EQ(FEcf.Estado(), estados[i]) << caso.nome;
                EXPECT_EQ(FEcf.NumCupom(), coo) << caso.nome;
                EXPECT_EQ(LeECF(FEcf.ArquivoEstado()), estadoAntes) << caso.nome;
            }
        }
    }
}

TEST_F(FscECFTeste, ANewDayBeforeTheReductionDemandsItAndTheReductionClosesTheOldDay)
{
    FEcf.LeituraX();
    FEcf.AbreCupom();
    FEcf.VendeItem(QStringLiteral("1"), QStringLiteral("PAO"), QStringLiteral("01"), 1, 10);
    FEcf.SubtotalizaCupom();
    FEcf.EfetuaPagamento(QStringLiteral("DINHEIRO"), 10);
    FEcf.FechaCupom();
    // Nothing but the clock moves between closing the coupon and asking for the state, so the
    // printer has to work out the pending reduction from the date. The movement date stays on the
    // 10th until that reduction is made.
    FreezeClock(DiaECF(11, 8));
    EXPECT_EQ(FEcf.Estado(), E::estRequerZ);
    EXPECT_EQ(FEcf.DataMovimento(), EncodeDate(2026, 12, 10));
    // Opening a coupon meets the pending reduction, but selling an item is refused for the missing
    // coupon. That shows the check for an open coupon comes first in VendeItem.
    EXPECT_EQ(MensagemECF([&] { FEcf.AbreCupom(); }), QStringLiteral("Redução Z pendente"));
    EXPECT_EQ(
        MensagemECF([&] { FEcf.VendeItem(QStringLiteral("1"), QStringLiteral("PAO"), QStringLiteral("01"), 1, 10); }),
        QStringLiteral("Cupom Fiscal não está aberto"));

    // A reduction that comes a day late leads to estRequerX, because the new day has not been used
    // yet. One made on its own day leads to estBloqueada, as the next test shows.
    FEcf.ReducaoZ();
    TIniFile ini(GravaUltimaZ());
    // The reduction closes the 10th, though issued on the 11th.
    EXPECT_EQ(ini.ReadString(QStringLiteral("ECF"), QStringLiteral("DataMovimento"), QString()),
        QStringLiteral("10/12/2026"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("ECF"), QStringLiteral("DataHoraEmissao"), QString()),
        QStringLiteral("11/12/2026 08:00:00"));
    // The 11th is still open for business once its X reading is made.
    EXPECT_EQ(FEcf.Estado(), E::estRequerX);
    EXPECT_EQ(FEcf.DataMovimento(), EncodeDate(2026, 12, 11));
    FEcf.LeituraX();
    EXPECT_EQ(FEcf.Estado(), E::estLivre);
}

TEST_F(FscECFTeste, ASecondReductionTheSameDayIsRefusedUntilTheNextDay)
{
    FEcf.LeituraX();
    FEcf.ReducaoZ();
    EXPECT_EQ(FEcf.Estado(), E::estBloqueada);
    EXPECT_EQ(MensagemECF([&] { FEcf.ReducaoZ(); }), QStringLiteral("Redução Z do dia já emitida"));
    // The refused reduction did not use up a number: the counter still stands at the first one.
    EXPECT_EQ(FEcf.NumCRZ(), QStringLiteral("0001"));
    // Readings are still allowed.
    FEcf.LeituraX();
    EXPECT_EQ(FEcf.Estado(), E::estBloqueada);
    // The date alone lifts the block. No reduction is demanded this time, since the 10th was
    // closed, and only the X reading of the new day is missing.
    FreezeClock(DiaECF(11));
    EXPECT_EQ(FEcf.Estado(), E::estRequerX);
    FEcf.LeituraX();
    FEcf.ReducaoZ();
    EXPECT_EQ(FEcf.NumCRZ(), QStringLiteral("0002"));
}

// ---- A whole day

TEST_F(FscECFTeste, AWholeDayIsPrintedCountedAndReducedAsTheLayoutSays)
{
    FreezeClock(DiaECF(10, 9, 0));
    FEcf.LeituraX();
    FreezeClock(DiaECF(10, 9, 5));
    FEcf.AbreCupom();
    FEcf.VendeItem(QStringLiteral("789001"), QStringLiteral("ARROZ"), QStringLiteral("01"), 2, 5.25);
    FEcf.VendeItem(QStringLiteral("789002"), QStringLiteral("LEITE"), QStringLiteral("F"), 1, 4.99);
    // Zero means neither discount nor surcharge, and the roll then shows the same amount as
    // subtotal and total.
    FEcf.SubtotalizaCupom(0);
    FEcf.EfetuaPagamento(QStringLiteral("DINHEIRO"), 20);
    FEcf.FechaCupom();
    FreezeClock(DiaECF(10, 12, 0));
    FEcf.LeituraX();
    FreezeClock(DiaECF(10, 18, 0));
    FEcf.ReducaoZ();

    // The morning X reading took COO 1, so the coupon is 2. Its lines add up as 2 x 5,25 = 10,50,
    // plus 4,99, which makes 15,49; 20,00 in cash leaves 4,51 as change. The whole document is
    // compared, so a line added or moved in the layout fails here.
    EXPECT_EQ(Documento(2),
        QStringList({ "#DOC|000002|CF|10/12/2026 09:05:00", "TIVENCO ECF VIRTUAL", "NS: TIVENCO0000000000001 ECF: 001",
            "10/12/2026 09:05:00 COO:000002", "CUPOM FISCAL", "CCF:000001",
            "ITEM CÓDIGO DESCRIÇÃO QTD UN VL UNIT(R$) ST VL ITEM(R$)",
            "001 789001 ARROZ 2,000 UN X 5,250 T18,00% 10,50", "002 789002 LEITE 1,000 UN X 4,990 F1 4,99",
            "SUBTOTAL R$ 15,49", "TOTAL R$ 15,49", "DINHEIRO 20,00", "TROCO R$ 4,51", "FIM DO CUPOM FISCAL" }));
    // The X reading of noon shows the day so far.
    const QStringList x = Documento(3);
    ASSERT_GE(x.size(), 7);
    EXPECT_EQ(x[4], QStringLiteral("LEITURA X"));
    EXPECT_TRUE(x.contains(QStringLiteral("VENDA BRUTA DIÁRIA: 15,49")));
    EXPECT_TRUE(x.contains(QStringLiteral("01 T18,00%: 10,50")));
    EXPECT_TRUE(x.contains(QStringLiteral("F1: 4,99")));
    // The means of payment keeps what stayed in the drawer, not what was handed over: 20,00 - 4,51
    // = 15,49. It agrees with the sum of the rate totals, 10,50 + 4,99.
    EXPECT_TRUE(x.contains(QStringLiteral("01 DINHEIRO: 15,49")));
    EXPECT_EQ(Documento(4).value(4), QStringLiteral("REDUÇÃO Z"));

    EXPECT_EQ(FEcf.NumCupom(), QStringLiteral("000004"));
    EXPECT_EQ(FEcf.NumCCF(), QStringLiteral("000001"));
    // The two X readings each took a non-fiscal number. The coupon and the reduction took none.
    EXPECT_EQ(FEcf.NumGNF(), QStringLiteral("000002"));
    EXPECT_EQ(FEcf.NumCRZ(), QStringLiteral("0001"));
    EXPECT_EQ(FEcf.NumCRO(), QStringLiteral("001"));
    EXPECT_EQ(FEcf.NumSerie(), QStringLiteral("TIVENCO0000000000001"));
    EXPECT_DOUBLE_EQ(FEcf.GrandeTotal(), 15.49);
    // The reduction clears the day's gross sales, while the grand total keeps running and still
    // holds the 15,49.
    EXPECT_DOUBLE_EQ(FEcf.VendaBruta(), 0); // the reduction started a new day

    // Everything survives switching the printer off and on.
    FEcf.Desativar();
    // A switched-off printer answers the serial number with an empty text. The counters throw in
    // that case, so the test asks for this one only.
    EXPECT_TRUE(FEcf.NumSerie().isEmpty());
    FEcf.Ativar();
    EXPECT_EQ(FEcf.NumCupom(), QStringLiteral("000004"));
    EXPECT_DOUBLE_EQ(FEcf.GrandeTotal(), 15.49);
    EXPECT_EQ(FEcf.Estado(), E::estBloqueada);
    // So does the day the reduction keeps in the fiscal memory.
    const TIniFile z(GravaUltimaZ());
    EXPECT_EQ(z.ReadString(QStringLiteral("Totalizadores"), QStringLiteral("VendaBruta"), QString()),
        QStringLiteral("15,49"));
    // The key is made of the position, the kind and the rate in hundredths: 01, T and 1800 for
    // 18,00 %.
    EXPECT_EQ(z.ReadString(QStringLiteral("Aliquotas"), QStringLiteral("01T1800"), QString()), QStringLiteral("10,50"));
    EXPECT_EQ(z.ReadString(QStringLiteral("OutrasICMS"), QStringLiteral("TotalSubstituicaoTributaria"), QString()),
        QStringLiteral("4,99"));
}

// An item's value is cut to the cent, never rounded, as the till charges it: 0,333 x 9,99 =
// 3,32667 is 3,32; 10,345 x 5,899 = 61,025155 is 61,02; 2,5 x 3,99 = 9,975 is 9,97.
TEST_F(FscECFTeste, ItemValueIsCutToTheCent)
{
    FEcf.LeituraX();
    FEcf.AbreCupom();
    FEcf.VendeItem(QStringLiteral("1"), QStringLiteral("PAO"), QStringLiteral("01"), 0.333, 9.99);
    FEcf.VendeItem(QStringLiteral("2"), QStringLiteral("GASOLINA"), QStringLiteral("01"), 10.345, 5.899);
    FEcf.VendeItem(QStringLiteral("3"), QStringLiteral("CAFE"), QStringLiteral("01"), 2.5, 3.99);
    // 3,32 + 61,02 + 9,97 = 74,31. The cut has to be made on each item: adding the exact products
    // first and cutting once would give 74,32.
    EXPECT_DOUBLE_EQ(FEcf.SubTotal(), 74.31); // rounded it would be 74,34
}

TEST_F(FscECFTeste, LastReductionDataMatchTheDayComputedByHand)
{
    // Day: cash-in 100,00; a coupon of 7,50 (18 %) + 10,00 (12 %, 10 % off) + 3,33 (18 %, cancelled)
    // with 1,65 off the subtotal, paid 15,00 in cash; cash-out 30,00.
    FEcf.LeituraX();
    FEcf.Suprimento(100, QString());
    FEcf.AbreCupom();
    // The three sales name their rate in three ways: "T18,00" and "12" by value, "01" by position.
    // The first and the third end up on the same rate.
    FEcf.VendeItem(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("T18,00"), 3, 2.5);
    // The last argument is a discount, a percentage unless told otherwise: 10 % of 10,00 takes off
    // 1,00 and leaves 9,00.
    FEcf.VendeItem(QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("12"), 1, 10, 10);
    FEcf.VendeItem(QStringLiteral("3"), QStringLiteral("C"), QStringLiteral("01"), 1, 3.33);
    FEcf.CancelaItemVendido(3);
    FEcf.SubtotalizaCupom(-1.65);
    // 7,50 + 9,00 = 16,50 once the third item is cancelled, and 1,65 off leaves 14,85.
    EXPECT_DOUBLE_EQ(FEcf.SubTotal(), 14.85);
    FEcf.EfetuaPagamento(QStringLiteral("01"), 15);
    FEcf.FechaCupom();
    FEcf.Sangria(30, QString());
    FreezeClock(DiaECF(10, 20, 15, 30));
    FEcf.ReducaoZ();

    TIniFile ini(GravaUltimaZ());
    // Gross sales keep the cancelled item and ignore discounts: 7,50 + 10,00 + 3,33 = 20,83.
    // Discounts are 1,00 + 1,65 = 2,65, so the net is 20,83 - 2,65 - 3,33 = 14,85. The two rates
    // share that net as 6,75 + 8,10, and cash shows 15,00 less 0,15 change. The documents are X
    // reading 1, cash-in 2, coupon 3, cash-out 4 and reduction 5.
    const struct {
        const char* secao;
        const char* chave;
        const char* valor;
    } esperado[] = {
        { "ECF", "NumCOO", "000005" },
        { "ECF", "NumCOOInicial", "000001" },
        { "ECF", "NumCRZ", "0001" },
        { "ECF", "NumCRO", "001" },
        { "ECF", "NumCCF", "000001" },
        { "ECF", "NumGNF", "000003" },
        { "ECF", "NumSerie", "TIVENCO0000000000001" },
        { "ECF", "DataMovimento", "10/12/2026" },
        { "ECF", "DataHoraEmissao", "10/12/2026 20:15:30" },
        { "Totalizadores", "VendaBruta", "20,83" },
        { "Totalizadores", "GrandeTotal", "20,83" },
        { "Totalizadores", "VendaLiquida", "14,85" },
        { "Totalizadores", "TotalDescontos", "2,65" },
        { "Totalizadores", "TotalCancelamentos", "3,33" },
        { "Totalizadores", "TotalAcrescimos", "0,00" },
        { "Totalizadores", "TotalDescontosISSQN", "0,00" },
        { "Totalizadores", "TotalCancelamentosOPNF", "0,00" },
        // The subtotal discount shared in proportion: 1,65 x 7,50 / 16,50 = 0,75 from the 18 % rate.
        { "Aliquotas", "01T1800", "6,75" },
        { "Aliquotas", "02T1200", "8,10" },
        { "Aliquotas", "03T0700", "0,00" },
        { "OutrasICMS", "TotalSubstituicaoTributaria", "0,00" },
        { "OutrasICMS", "TotalNaoTributado", "0,00" },
        { "OutrasICMS", "TotalIsencao", "0,00" },
        { "NaoFiscais", "01_Sangria", "30,00" },
        { "NaoFiscais", "02_Suprimento", "100,00" },
        { "FormasPagamento", "01_DINHEIRO", "14,85" },
    };
    // The default "?" makes a missing key differ from the expected text and show up plainly in the
    // failure message.
    for (const auto& e : esperado)
        EXPECT_EQ(ini.ReadString(QLatin1String(e.secao), QLatin1String(e.chave), QStringLiteral("?")),
            QString::fromUtf8(e.valor))
            << e.secao << "/" << e.chave;
}

TEST_F(FscECFTeste, CancellingTheLastCouponOrVoucherTakesItsTotalsBack)
{
    FEcf.LeituraX();
    FEcf.AbreCupom();
    FEcf.VendeItem(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("01"), 1, 8);
    FEcf.SubtotalizaCupom(1); // surcharge
    FEcf.EfetuaPagamento(QStringLiteral("DINHEIRO"), 9);
    FEcf.FechaCupom();
    // Cancelling a closed coupon prints a document of its own, number 3 after the X reading and
    // the coupon. That document is now the last one, so a second cancellation finds no coupon to
    // cancel.
    FEcf.CancelaCupom();
    EXPECT_EQ(FEcf.NumCupom(), QStringLiteral("000003"));
    EXPECT_EQ(MensagemECF([&] { FEcf.CancelaCupom(); }), QStringLiteral("Último documento não é um Cupom Fiscal"));
    FEcf.Sangria(5, QString());
    FEcf.CancelaNaoFiscal();
    EXPECT_EQ(MensagemECF([&] { FEcf.CancelaNaoFiscal(); }),
        QStringLiteral("Último documento não é um Comprovante Não-Fiscal"));

    // Gross sales and the grand total move neither for the surcharge nor for the cancellation:
    // they stay at the 8,00 that was sold.
    EXPECT_DOUBLE_EQ(FEcf.VendaBruta(), 8);
    EXPECT_DOUBLE_EQ(FEcf.GrandeTotal(), 8);
    // The totals by rate, by means of payment and by voucher do go back. They must return exactly
    // to zero, surcharge included, or the reduction would report money that no document supports.
    for (const TFscECFAliquota& a : FEcf.Aliquotas())
        EXPECT_DOUBLE_EQ(a.Total, 0) << a.Indice.toStdString();
    for (const TFscECFFormaPagamento& f : FEcf.FormasPagamento())
        EXPECT_DOUBLE_EQ(f.Total, 0) << f.Descricao.toStdString();
    for (const TFscECFComprovanteNaoFiscal& c : FEcf.ComprovantesNaoFiscais())
        EXPECT_DOUBLE_EQ(c.Total, 0) << c.Descricao.toStdString();
    FEcf.ReducaoZ();
    TIniFile ini(GravaUltimaZ());
    // 8,00 sold + 1,00 surcharge - 9,00 cancelled = nothing net.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Totalizadores"), QStringLiteral("TotalCancelamentos"), QString()),
        QStringLiteral("9,00"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Totalizadores"), QStringLiteral("TotalAcrescimos"), QString()),
        QStringLiteral("1,00"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Totalizadores"), QStringLiteral("VendaLiquida"), QString()),
        QStringLiteral("0,00"));
    // Cancelled vouchers have their own total and are not mixed with the 9,00 of the cancelled
    // coupon.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Totalizadores"), QStringLiteral("TotalCancelamentosOPNF"), QString()),
        QStringLiteral("5,00"));
}

// ---- Scripted refusals, the last document and the waiting event

// A refusal before the step leaves the printer as it was; one after it leaves the step done. Only
// the scripted request of that operation is refused, counted from the script.
TEST_F(FscECFTeste, ScriptedRefusalsAnswerTheNthRequestBeforeOrAfterTheStep)
{
    struct Caso {
        const char* operacao;
        bool depois;
        E estadoDepois; // where the refused request leaves the printer
        // Held in cents so that the comparison is between whole numbers; the total read from the
        // printer is rounded to cents for it.
        int pagoCentavos; // paid on the open coupon after it
    };
    // The payment rows start from 4,00 already paid. Refused before the step, the second payment
    // of 5,00 leaves 400 cents; refused after it, the money has been counted and 900 stand,
    // although the caller got an error.
    const Caso casos[] = {
        { "SubtotalizaCupom", false, E::estVenda, 0 },
        { "SubtotalizaCupom", true, E::estPagamento, 0 },
        { "EfetuaPagamento", false, E::estPagamento, 400 },
        { "EfetuaPagamento", true, E::estPagamento, 900 },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.operacao) + (c.depois ? " depois" : " antes"));
        // The cases share one printer, so a refusal must not carry over from one to the next.
        FEcf.LimpaRecusas();
        // Only the first case meets the unopened day. The later ones go on with the same day, free
        // again because each case closes its coupon at the end.
        if (FEcf.Estado() == E::estRequerX)
            FEcf.LeituraX();
        FEcf.AbreCupom();
        FEcf.VendeItem(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("01"), 1, 10);
        const bool pagamento = QLatin1String(c.operacao) == QLatin1String("EfetuaPagamento");
        // The second payment request is the one refused.
        FEcf.ProgramaRecusa({ QLatin1String(c.operacao), pagamento ? 2 : 1, c.depois, QStringLiteral("ERRO 12") });
        // The refusal was scripted before this first payment, so the 4,00 counts as request 1 and
        // passes, and the 5,00 that follows is request 2, the one refused.
        if (pagamento) {
            FEcf.SubtotalizaCupom();
            FEcf.EfetuaPagamento(QStringLiteral("01"), 4);
        }
        const QString erro = MensagemECF([&] {
            if (pagamento)
                FEcf.EfetuaPagamento(QStringLiteral("01"), 5);
            else
                FEcf.SubtotalizaCupom(-1);
        });
        EXPECT_EQ(erro, QStringLiteral("ERRO 12"));
        EXPECT_EQ(FEcf.Estado(), c.estadoDepois);
        EXPECT_EQ(qRound64(FEcf.TotalPago() * 100), c.pagoCentavos);
        // The discount of 1,00 took effect in spite of the error: 10,00 - 1,00 = 9,00. A caller
        // that simply repeated the request would find the coupon already in its payment phase.
        if (c.operacao == QLatin1String("SubtotalizaCupom") && c.depois) {
            EXPECT_DOUBLE_EQ(FEcf.SubTotal(), 9);
        }
        // The next request of the same operation goes through.
        if (FEcf.Estado() == E::estVenda)
            FEcf.SubtotalizaCupom();
        // 20,00 covers whatever is still due in each of the cases, with the excess going out as
        // change, so the coupon can close.
        FEcf.EfetuaPagamento(QStringLiteral("01"), 20);
        FEcf.FechaCupom();
    }
}

// The script file of the folder is taken at the activation and removed; a bad line refuses the
// activation naming it and the file stays for the operator to mend.
TEST_F(FscECFTeste, TheScriptFileIsTakenOnceAndABadLineIsNamed)
{
    FEcf.LeituraX();
    // The file is closed when the lambda ends, so the script is complete on disk before the next
    // activation reads it.
    auto escreve = [&](const QByteArray& texto) {
        QFile f(FEcf.ArquivoRecusas());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
    };
    // A line holds the operation, which request of it to refuse, "antes" or "depois", and the
    // message. The message is the rest of the line, so "ERRO; FIM" keeps its semicolon. Comments,
    // blank lines and both kinds of line break are accepted.
    escreve("# roteiro\r\nAbreCupom;2;antes;ECF OCUPADO\r\n\r\nFechaCupom;1;depois;ERRO; FIM\r\n");
    FEcf.Desativar();
    FEcf.Ativar();
    EXPECT_FALSE(QFile::exists(FEcf.ArquivoRecusas()));
    FEcf.AbreCupom();
    FEcf.CancelaCupom();
    // The first AbreCupom passed, so this is the second one named in the script. Refused "antes",
    // it opens nothing and the printer stays free.
    EXPECT_EQ(MensagemECF([&] { FEcf.AbreCupom(); }), QStringLiteral("ECF OCUPADO"));
    EXPECT_EQ(FEcf.Estado(), E::estLivre);
    FEcf.AbreCupom();
    FEcf.VendeItem(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("01"), 1, 10);
    FEcf.SubtotalizaCupom();
    FEcf.EfetuaPagamento(QStringLiteral("01"), 10);
    // Refused "depois", the coupon has been closed all the same, which is why the printer is free
    // again right after the error.
    EXPECT_EQ(MensagemECF([&] { FEcf.FechaCupom(); }), QStringLiteral("ERRO; FIM"));
    EXPECT_EQ(FEcf.Estado(), E::estLivre);
    // Taken once: a new activation does not script them again.
    FEcf.Desativar();
    FEcf.Ativar();
    FEcf.AbreCupom();
    FEcf.CancelaCupom();

    const struct {
        const char* texto;
        int linha;
    } ruins[] = { { "AbreCupom;1;antes;X\nAbreCupom;0;antes;X\n", 2 }, { "Desconhecida;1;antes;X", 1 },
        { "FechaCupom;1;agora;X", 1 }, { "FechaCupom;1;depois;", 1 }, { "\n\nFechaCupom;um;depois;X", 3 } };
    for (const auto& r : ruins) {
        SCOPED_TRACE(r.texto);
        EXPECT_EQ(MensagemECF([&] { TFscECF::LeRecusas(r.texto); }),
            QStringLiteral("Roteiro de recusas do ECF virtual: linha %1 inválida").arg(r.linha));
    }
    // The first line is valid and the second is not. One bad line refuses the whole script: the
    // printer does not start with only the good part of it.
    escreve("FechaCupom;1;depois;X\nAbreCupom;-1;antes;X\n");
    FEcf.Desativar();
    EXPECT_TRUE(
        MensagemECF([&] { FEcf.Ativar(); }).startsWith(QStringLiteral("Roteiro de recusas do ECF virtual: linha 2")));
    EXPECT_FALSE(FEcf.Ativo());
    EXPECT_TRUE(QFile::exists(FEcf.ArquivoRecusas()));
}

TEST_F(FscECFTeste, TheLastDocumentIsReadFromTheMemory)
{
    using T = TFscECFTipoDocumento;
    // Gives the kind of the last document, its own COO and the COO of the coupon it concerns,
    // which is 0 when it concerns none.
    auto ultimo = [&] {
        const TFscECFUltimoDocumento u = FEcf.UltimoDocumento();
        return std::tuple(u.Tipo, u.COO, u.COOCupom);
    };
    EXPECT_EQ(ultimo(), std::tuple(T::Nenhum, 0, 0));
    FEcf.LeituraX(); // COO 1
    EXPECT_EQ(ultimo(), std::tuple(T::Outro, 1, 0));
    auto cupom = [&] {
        FEcf.AbreCupom();
        FEcf.VendeItem(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("01"), 1, 10);
    };
    cupom(); // COO 2, open
    // A coupon still open counts as T::Outro with no coupon number. It becomes T::CupomFechado
    // only when FechaCupom succeeds.
    EXPECT_EQ(ultimo(), std::tuple(T::Outro, 2, 0));
    FEcf.SubtotalizaCupom();
    FEcf.EfetuaPagamento(QStringLiteral("01"), 10);
    FEcf.FechaCupom();
    EXPECT_EQ(ultimo(), std::tuple(T::CupomFechado, 2, 2));
    FEcf.CancelaCupom(); // COO 3 cancels 2
    // The cancellation has a number of its own, 3, and points back to coupon 2.
    EXPECT_EQ(ultimo(), std::tuple(T::Cancelamento, 3, 2));
    cupom(); // COO 4
    FEcf.CancelaCupom();
    // Cancelling a coupon that is still open prints no second document: it keeps number 4 as both
    // document and coupon. The report opened next therefore gets 5.
    EXPECT_EQ(ultimo(), std::tuple(T::CupomCancelado, 4, 4));
    FEcf.AbreRelatorioGerencial(); // COO 5
    FEcf.FechaRelatorio();
    EXPECT_EQ(ultimo(), std::tuple(T::Outro, 5, 0));
    // Kept in the folder: a new start reads the same.
    FEcf.Desativar();
    FEcf.Ativar();
    EXPECT_EQ(ultimo(), std::tuple(T::Outro, 5, 0));
    FEcf.SetDesligada(true);
    // With the printer not answering, the call throws instead of giving the copy known from
    // before, so a caller cannot take an old document for the current one.
    EXPECT_EQ(MensagemECF([&] { FEcf.UltimoDocumento(); }), QStringLiteral("ECF não responde"));
}

// The waiting flag turns on before each coupon request and off after its answer, an error or a
// scripted refusal included; the request's name is there to tell which one.
TEST_F(FscECFTeste, TheWaitingEventFramesEachCouponRequest)
{
    FEcf.LeituraX();
    QStringList eventos;
    // Each entry holds the direction of the change, the request and the state number at that
    // moment. The name is read in both directions, so it must still be there when the flag turns
    // off.
    FEcf.OnAguardandoRespostaChange = [&] {
        eventos << (FEcf.AguardandoResposta() ? QStringLiteral("+") : QStringLiteral("-")) + FEcf.OperacaoAtual()
                + QLatin1Char(':') + QString::number(int(FEcf.Estado()));
    };
    FEcf.AbreCupom();
    EXPECT_EQ(MensagemECF([&] { FEcf.SubtotalizaCupom(); }), QStringLiteral("Cupom sem itens vendidos"));
    // Refused after the step: the item is on the coupon although the call throws, and the flag
    // still has to go off.
    FEcf.ProgramaRecusa({ QStringLiteral("VendeItem"), 1, true, QStringLiteral("ERRO") });
    EXPECT_EQ(
        MensagemECF([&] { FEcf.VendeItem(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("01"), 1, 10); }),
        QStringLiteral("ERRO"));
    FEcf.CancelaCupom();
    // State 2 is the free printer and 3 the open sale. AbreCupom starts at 2 and ends at 3, so the
    // flag goes off only after the step has taken effect. The refused subtotal and the refused
    // sale each have both entries, and CancelaCupom brings the state back to 2.
    EXPECT_EQ(eventos,
        QStringList({ "+AbreCupom:2", "-AbreCupom:3", "+SubtotalizaCupom:3", "-SubtotalizaCupom:3", "+VendeItem:3",
            "-VendeItem:3", "+CancelaCupom:3", "-CancelaCupom:2" }));
    EXPECT_FALSE(FEcf.AguardandoResposta());
}

TEST_F(FscECFTeste, BadItemsAndPaymentsAreRefusedWithTheirReason)
{
    Coloca(E::estVenda);
    // The limits are tested at equality: a discount of 5 on an item of 5,00, given as an amount by
    // "$", and one of 10 on a coupon of 10,00. None of the refused sales may add an item, or the
    // last discount would no longer equal the total. NaN is tried because it is neither below nor
    // above a limit in a comparison.
    const struct {
        std::function<void()> op;
        const char* msg;
    } casos[] = {
        { [&] { FEcf.VendeItem("1", "A", "25", 1, 1); }, "Alíquota não programada: 25" },
        { [&] { FEcf.VendeItem("1", "A", "01", 0, 1); }, "Quantidade inválida" },
        { [&] { FEcf.VendeItem("1", "A", "01", 1, -1); }, "Valor unitário inválido" },
        { [&] { FEcf.VendeItem("1", "A", "01", 1, std::nan("")); }, "Valor unitário inválido" },
        { [&] { FEcf.VendeItem("1", "A", "01", 1, 5, 5, "UN", "$"); }, "Desconto maior ou igual ao valor do item" },
        { [&] { FEcf.CancelaItemVendido(7); }, "Item 7 não existe no cupom" },
        { [&] { FEcf.SubtotalizaCupom(-10); }, "Desconto maior ou igual ao total do cupom" },
    };
    for (const auto& c : casos)
        EXPECT_EQ(MensagemECF(c.op), QString::fromUtf8(c.msg));
    FEcf.SubtotalizaCupom();
    EXPECT_EQ(MensagemECF([&] { FEcf.EfetuaPagamento("CHEQUE", 10); }),
        QStringLiteral("Forma de pagamento não programada: CHEQUE"));
    // The refused payment was not counted, so the coupon is still wholly unpaid.
    EXPECT_EQ(FEcf.TotalPago(), 0);
}

// ---- Programming

TEST_F(FscECFTeste, ProgrammingWaitsForTheReductionAndExtendsTheLists)
{
    FEcf.LeituraX();
    EXPECT_EQ(MensagemECF([&] { FEcf.ProgramaAliquota(25); }),
        QStringLiteral("Programação permitida somente após a Redução Z"));
    // The X reading had opened the day, and lists cannot change under a running day. After the
    // reduction they can, even though the printer is blocked for sales.
    FEcf.ReducaoZ();
    FEcf.ProgramaAliquota(25);
    FEcf.ProgramaAliquota(5, 'S');
    QString cartao = QStringLiteral(" CARTAO ");
    // The text is passed in a variable because the printer trims it and writes the result back to
    // the caller.
    FEcf.ProgramaFormaPagamento(cartao);
    EXPECT_EQ(cartao, QStringLiteral("CARTAO"));
    QString rel = QStringLiteral("CONFERENCIA");
    // Naming position 01 replaces the report already there, so the new name is found first in the
    // list and not at its end.
    FEcf.ProgramaRelatoriosGerenciais(rel, QStringLiteral("01"));
    const QList<TFscECFAliquota> al = FEcf.Aliquotas();
    // The printer starts with three rates, so the two new ones take positions 04 and 05, the next
    // ones free when no position is given.
    ASSERT_EQ(al.size(), 5);
    EXPECT_EQ(al[3].Indice, QStringLiteral("04"));
    EXPECT_DOUBLE_EQ(al[3].Aliquota, 25);
    EXPECT_EQ(al[4].Tipo, 'S');
    EXPECT_EQ(FEcf.FormasPagamento().value(1).Descricao, QStringLiteral("CARTAO"));
    EXPECT_EQ(FEcf.RelatoriosGerenciais().value(0).Descricao, QStringLiteral("CONFERENCIA"));
    // With five rates the next position is 06. One further on is refused, and the list keeps no
    // gaps.
    EXPECT_EQ(MensagemECF([&] { FEcf.ProgramaAliquota(12, 'T', QStringLiteral("09")); }),
        QStringLiteral("Posição inválida para alíquota: 09"));

    // The reduction blocked the rest of the 10th, so the new rate and the new means of payment can
    // only be used on the following day.
    FreezeClock(DiaECF(11));
    FEcf.LeituraX();
    FEcf.AbreCupom();
    FEcf.VendeItem("1", "A", "T25", 1, 4); // the new rate, by its value
    FEcf.SubtotalizaCupom();
    FEcf.EfetuaPagamento("CARTAO", 4);
    FEcf.FechaCupom();
    EXPECT_DOUBLE_EQ(FEcf.Aliquotas()[3].Total, 4);
    EXPECT_DOUBLE_EQ(FEcf.FormasPagamento()[1].Total, 4);
}

// ---- Reports and vouchers

TEST_F(FscECFTeste, ReportLinesArePrintedOneByOneAndLinkedVouchersNeedTheirCoupon)
{
    QString cartao = QStringLiteral("CARTAO");
    // Allowed without a reduction because the new printer has not had its X reading yet. After the
    // LeituraX below it would be refused.
    FEcf.ProgramaFormaPagamento(cartao);
    FEcf.LeituraX();
    // Index 0 opens the first report, which is printed as 01.
    FEcf.AbreRelatorioGerencial(0);
    FEcf.LinhaRelatorioGerencial(QStringLiteral("\r\n"));
    FEcf.LinhaRelatorioGerencial(QStringLiteral("TOTAL: 1,00\r\n"));
    // A line break ends a line and does not start another: "\r\n" alone prints one blank line, and
    // this text prints two lines.
    FEcf.LinhaRelatorioGerencial(QStringLiteral("A\r\nB"));
    FEcf.FechaRelatorio();
    // The first four elements are the header and the identification, so the comparison starts at
    // the title. The report is the second non-fiscal document, after the X reading, and the first
    // management report.
    EXPECT_EQ(Documento(2).mid(4),
        QStringList({ "RELATÓRIO GERENCIAL", "GNF:000002 GRG:000001", "01 RELATORIO GERAL", "", "TOTAL: 1,00", "A", "B",
            "FIM DO RELATÓRIO" }));
    EXPECT_EQ(
        MensagemECF([&] { FEcf.AbreRelatorioGerencial(5); }), QStringLiteral("Relatório Gerencial não programado: 5"));

    // COO 2 is the report just printed, not a coupon, so nothing can be linked to it.
    EXPECT_EQ(MensagemECF([&] { FEcf.AbreCupomVinculado("2", "DINHEIRO", 1); }),
        QStringLiteral("Cupom Fiscal 2 não admite comprovante vinculado"));
    FEcf.AbreCupom();
    FEcf.VendeItem("1", "A", "01", 1, 8);
    FEcf.SubtotalizaCupom();
    FEcf.EfetuaPagamento("CARTAO", 8);
    FEcf.FechaCupom();
    // Each refusal has one wrong part: 9,00 is more than the 8,00 paid by card, and cash admits no
    // linked voucher. The refused attempts leave the printer free for the valid call below.
    EXPECT_EQ(MensagemECF([&] { FEcf.AbreCupomVinculado("000003", "CARTAO", 9); }),
        QStringLiteral("Valor do comprovante vinculado maior que o pago no cupom"));
    EXPECT_EQ(MensagemECF([&] { FEcf.AbreCupomVinculado("000003", "DINHEIRO", 1); }),
        QStringLiteral("Forma de pagamento não permite comprovante vinculado"));
    // The means of payment may be given by position as well as by name: 02 is CARTAO, added after
    // DINHEIRO. An open linked voucher uses the same state as a report, and FechaRelatorio closes
    // both.
    FEcf.AbreCupomVinculado(QStringLiteral("000003"), QStringLiteral("02"), 8);
    EXPECT_EQ(FEcf.Estado(), E::estRelatorio);
    FEcf.LinhaCupomVinculado(QStringLiteral("VIA DO CLIENTE\r\n"));
    FEcf.FechaRelatorio();
    EXPECT_EQ(FEcf.NumCDC(), QStringLiteral("0001"));
    EXPECT_EQ(FEcf.Estado(), E::estLivre);
    // The card voucher does not keep its coupon from being cancelled.
    FEcf.CancelaCupom(3);
    // The coupon had to be named by its COO, 3, because the voucher after it is now the last
    // document. Its 8,00 has left the first rate.
    EXPECT_DOUBLE_EQ(FEcf.Aliquotas()[0].Total, 0);
}

TEST_F(FscECFTeste, TheIdentificationIsOneManagementReport)
{
    FEcf.LeituraX();
    TFscECFIdentificacaoPAF id;
    id.NumeroLaudo = QStringLiteral("LAU123");
    id.VersaoER = QStringLiteral("02.06");
    id.Empresa.RazaoSocial = QStringLiteral("SOFTWARE HOUSE");
    id.Empresa.Cidade = QStringLiteral("CAMPINAS");
    id.Empresa.UF = QStringLiteral("SP");
    id.Paf.Nome = QStringLiteral("TIVENCO");
    // The file name and its MD5 are given by the caller. The printer does not look for such a
    // file, so made-up values will do.
    id.Paf.PrincipalExe = { QStringLiteral("Tivenco"), QStringLiteral("0123456789abcdef0123456789abcdef") };
    id.OutrosArquivos = { { QStringLiteral("libsat.so"), QStringLiteral("fedcba9876543210fedcba9876543210") } };
    id.ECFsAutorizados = { FEcf.NumSerie() };
    int fechados = 0;
    FEcf.OnDepoisFechaRelatorio = [&] { ++fechados; };
    // One call opens the report, prints it and closes it. The closing event comes once, and the
    // printer is free again without a FechaRelatorio from the caller.
    FEcf.PafMF_RelIdentificacaoPafECF(id, 1);
    EXPECT_EQ(fechados, 1);
    EXPECT_EQ(FEcf.NumGRG(), QStringLiteral("000001"));
    EXPECT_EQ(FEcf.Estado(), E::estLivre);
    const QStringList rel = Documento(2);
    ASSERT_GT(rel.size(), 10);
    // Seven lines come before the text itself: four of header and identification, then the
    // report's title, its counters and its name.
    EXPECT_EQ(rel.mid(7, 3),
        QStringList({ "IDENTIFICAÇÃO DO PAF-ECF", "NÚMERO DO LAUDO: LAU123", "VERSÃO DA ER-PAF-ECF: 02.06" }));
    EXPECT_TRUE(rel.contains(QStringLiteral("CIDADE/UF: CAMPINAS/SP")));
    // Taken from the end, so that the sections in between can grow without breaking this check.
    // The files and the authorised printers must remain the last two sections, in this order.
    EXPECT_EQ(rel.mid(rel.size() - 6),
        QStringList({ "DEMAIS ARQUIVOS", "libsat.so", "MD5: fedcba9876543210fedcba9876543210", "ECFs AUTORIZADOS",
            "TIVENCO0000000000001", "FIM DO RELATÓRIO" }));
}

// The parameters are printed as declared, each function with its "SIM" or "NÃO"; an
// identification that declares none prints nothing.
TEST_F(FscECFTeste, TheParametersAreOneManagementReport)
{
    FEcf.LeituraX();
    TFscECFIdentificacaoPAF id;
    id.NumeroLaudo = QStringLiteral("LAU123");
    id.Paf.Nome = QStringLiteral("TIVENCO");
    id.Paf.Versao = QStringLiteral("1.1.0");
    // The missing parameters are noticed before a report is opened: the counter stays at zero and
    // no open report is left for the caller to close.
    EXPECT_EQ(MensagemECF([&] { FEcf.PafMF_RelParametrosConfiguracao(id); }),
        QStringLiteral("Parâmetros de configuração não informados"));
    EXPECT_EQ(FEcf.NumGRG(), QStringLiteral("000000"));
    EXPECT_EQ(FEcf.Estado(), E::estLivre);

    // Designated initializers must follow the order in which the members are declared. Functions
    // left out here stay off, and the expected report prints them with "NÃO".
    id.Parametros = TFscECFParametrosPAF { .PerfilRequisitos = QStringLiteral("W"),
        .TipoFuncionamento = QStringLiteral("STAND ALONE"),
        .TipoDesenvolvimento = QStringLiteral("EXCLUSIVO-PRÓPRIO"),
        .Integracao = QStringLiteral("SISTEMA DE GESTÃO"),
        .DAVECF = true,
        .DAVOS = true,
        .IndiceTecnicoProducao = true,
        .RestauranteComum = true,
        .OficinaConserto = true };
    FEcf.PafMF_RelParametrosConfiguracao(id);
    EXPECT_EQ(FEcf.NumGRG(), QStringLiteral("000001"));
    EXPECT_EQ(FEcf.Estado(), E::estLivre);
    const QStringList rel = Documento(2);
    ASSERT_GT(rel.size(), 7);
    // Compared up to the last line, so a function dropped from the list or printed twice fails as
    // well. The two restaurant lines have different answers, which would show them exchanged.
    EXPECT_EQ(rel.mid(7),
        QStringList({ "PARÂMETROS DE CONFIGURAÇÃO", "NÚMERO DO LAUDO: LAU123", "NOME COMERCIAL: TIVENCO",
            "VERSÃO: 1.1.0", "PERFIL DE REQUISITO CONFIGURADO: W", "FUNCIONALIDADES",
            "TIPO DE FUNCIONAMENTO: STAND ALONE", "TIPO DE DESENVOLVIMENTO: EXCLUSIVO-PRÓPRIO",
            "INTEGRAÇÃO DO PAF-ECF: SISTEMA DE GESTÃO", "PARÂMETROS PARA NÃO CONCOMITÂNCIA", "PRÉ-VENDA: NÃO",
            "DAV POR ECF: SIM", "DAV IMPRESSO EM IMPRESSORA NÃO FISCAL: NÃO", "DAV-OS: SIM", "APLICAÇÕES ESPECIAIS",
            "TAB. ÍNDICE TÉCNICO DE PRODUÇÃO: SIM", "POSTO REVENDEDOR DE COMBUSTÍVEIS: NÃO",
            "BAR/RESTAURANTE - ECF-RESTAURANTE: NÃO", "BAR/RESTAURANTE - ECF-COMUM: SIM",
            "FARMÁCIA DE MANIPULAÇÃO: NÃO", "OFICINA DE CONSERTO: SIM", "TRANSPORTE DE PASSAGEIROS: NÃO",
            "FIM DO RELATÓRIO" }))
        << rel.join('\n').toStdString();
}

// ---- Events

TEST_F(FscECFTeste, EventsFollowTheirDocumentsWithThePrinterClock)
{
    QStringList eventos;
    // Makes a handler that notes its name and the printer's time. The name is captured by copy
    // because the parameter ends when grava returns, while the handler is called much later.
    auto grava = [&](const char* nome) {
        return [&, nome] { eventos << QStringLiteral("%1 %2").arg(QLatin1String(nome), Momento(FEcf.DataHora())); };
    };
    FEcf.OnDepoisAbreCupom = grava("AbreCupom");
    FEcf.OnDepoisFechaCupom = grava("FechaCupom");
    FEcf.OnDepoisFechaNaoFiscal = grava("FechaNaoFiscal");
    FEcf.OnDepoisFechaRelatorio = grava("FechaRelatorio");
    FEcf.OnDepoisAbreRelatorioGerencial = grava("AbreRelatorioGerencial");
    FEcf.OnDepoisLeituraX = grava("LeituraX");
    FEcf.OnDepoisReducaoZ = grava("ReducaoZ");
    FEcf.OnDepoisSangria = grava("Sangria");
    FEcf.OnDepoisSuprimento = grava("Suprimento");
    // The later minimum of 8 is one change for the X reading, two each for the coupon, the report
    // and the voucher, and one for the reduction: 1 + 6 + 1. It is a lower bound because the
    // coupon also passes through its payment phase.
    int mudancas = 0;
    FEcf.OnChangeEstado = [&] { ++mudancas; };

    FreezeClock(DiaECF(10, 8, 0, 1));
    FEcf.LeituraX();
    FreezeClock(DiaECF(10, 8, 30));
    FEcf.Suprimento(50, QString());
    FreezeClock(DiaECF(10, 10, 0));
    FEcf.AbreCupom();
    FEcf.VendeItem("1", "A", "01", 1, 3);
    FEcf.SubtotalizaCupom();
    FEcf.EfetuaPagamento("DINHEIRO", 3);
    // The clock moves between opening and closing, so the stamp tells which of the two steps fired
    // the event. An event sent at the wrong step would carry the earlier time.
    FreezeClock(DiaECF(10, 10, 1));
    FEcf.FechaCupom();
    FEcf.AbreRelatorioGerencial();
    FreezeClock(DiaECF(10, 10, 2));
    FEcf.FechaRelatorio();
    FEcf.AbreNaoFiscal();
    // Item 02 is the one the INI lists as Suprimento, yet a voucher built by hand reports
    // FechaNaoFiscal. The direct Suprimento and Sangria calls report their own event and no
    // FechaNaoFiscal.
    FEcf.RegistraItemNaoFiscal("02", 1);
    FEcf.FechaNaoFiscal();
    FreezeClock(DiaECF(10, 17, 59, 59));
    FEcf.Sangria(20, QString());
    FreezeClock(DiaECF(10, 18));
    FEcf.ReducaoZ();
    EXPECT_EQ(eventos,
        QStringList({ "LeituraX 10/12/2026 08:00:01", "Suprimento 10/12/2026 08:30:00", "AbreCupom 10/12/2026 10:00:00",
            "FechaCupom 10/12/2026 10:01:00", "AbreRelatorioGerencial 10/12/2026 10:01:00",
            "FechaRelatorio 10/12/2026 10:02:00", "FechaNaoFiscal 10/12/2026 10:02:00", "Sangria 10/12/2026 17:59:59",
            "ReducaoZ 10/12/2026 18:00:00" }));
    // RequerX -> Livre, then each document in and out, then Bloqueada.
    EXPECT_GE(mudancas, 8);

    // Out of paper: the error event, and nothing printed.
    int semPapel = 0;
    FEcf.OnErrorSemPapel = [&] { ++semPapel; };
    // The printer is blocked after the reduction but still allows an X reading, so the refusal
    // below can come only from the lack of paper.
    FEcf.SetSemPapel(true);
    const QString coo = FEcf.NumCupom();
    EXPECT_EQ(MensagemECF([&] { FEcf.LeituraX(); }), QStringLiteral("ECF sem papel"));
    EXPECT_EQ(semPapel, 1);
    EXPECT_EQ(FEcf.NumCupom(), coo);
}

// ---- Set-up and the state folder

TEST_F(FscECFTeste, ModelZeroRefusesAndASerialModelNeverOpensItsPort)
{
    // No model is set, which counts as having no printer. The activation is refused, and the
    // object then still answers its state but not its counters.
    TFscECF nenhum;
    nenhum.SetPasta(FPasta.filePath(QStringLiteral("outro")));
    EXPECT_EQ(MensagemECF([&] { nenhum.Ativar(); }),
        QStringLiteral("Modelo de ECF não definido: não há impressora fiscal a ativar"));
    EXPECT_EQ(nenhum.Estado(), E::estNaoInicializada);
    EXPECT_EQ(MensagemECF([&] { nenhum.NumCupom(); }), QStringLiteral("ECF não está ativo"));

    TFscECF serial;
    serial.SetPasta(FPasta.filePath(QStringLiteral("outro")));
    serial.SetModelo(int(TFscECFModelo::ecfBematech));
    serial.SetPorta(QStringLiteral("/dev/nao-existe"));
    serial.Device().Baud = 115200;
    // Succeeds although the port does not exist and the model is a real one, so the activation
    // does not open the device. The port can still not be changed while the printer is active.
    serial.Ativar();
    EXPECT_TRUE(serial.Ativo());
    EXPECT_EQ(MensagemECF([&] { serial.SetPorta(QStringLiteral("/dev/ttyS1")); }),
        QStringLiteral("Não é possível mudar a Porta com o ECF Ativo"));

    TFscECF desligada;
    desligada.SetPasta(FPasta.filePath(QStringLiteral("outro")));
    desligada.SetModelo(2);
    desligada.SetDesligada(true);
    EXPECT_EQ(MensagemECF([&] { desligada.Ativar(); }), QStringLiteral("ECF não responde"));
}

// The clock and the state are read from the printer like the counters: a printer that stops
// answering fails them all, and answers again as it stood once it is back.
TEST_F(FscECFTeste, APrinterThatStopsAnsweringFailsEveryRead)
{
    Coloca(E::estVenda);
    const QByteArray estado = LeECF(FEcf.ArquivoEstado());
    FEcf.SetDesligada(true);
    // The clock and the state could be answered from the program's own data, but a till relies on
    // them to notice that the printer is gone. They must therefore fail with the same text as the
    // counters.
    const std::pair<const char*, std::function<void()>> leituras[] = {
        { "DataHora", [&] { FEcf.DataHora(); } },
        { "Estado", [&] { FEcf.Estado(); } },
        { "DataMovimento", [&] { FEcf.DataMovimento(); } },
        { "NumCupom", [&] { FEcf.NumCupom(); } },
        { "NumSerie", [&] { FEcf.NumSerie(); } },
    };
    for (const auto& [nome, leitura] : leituras)
        EXPECT_EQ(MensagemECF(leitura), QStringLiteral("ECF não responde")) << nome;
    // The failed reads leave the saved state alone, so the open coupon is found intact when the
    // printer answers again.
    EXPECT_EQ(LeECF(FEcf.ArquivoEstado()), estado);

    FEcf.SetDesligada(false);
    EXPECT_EQ(FEcf.Estado(), E::estVenda);
    EXPECT_EQ(FEcf.DataHora(), DiaECF(10));

    // Inactive: the state and the serial still answer (not started, empty); not answering as
    // well, the clock fails.
    FEcf.Desativar();
    EXPECT_EQ(FEcf.Estado(), E::estNaoInicializada);
    EXPECT_EQ(FEcf.NumSerie(), QString());
    FEcf.SetDesligada(true);
    EXPECT_EQ(MensagemECF([&] { FEcf.DataHora(); }), QStringLiteral("ECF não responde"));
}

TEST_F(FscECFTeste, ADamagedOrLostStateIsRefusedAndLeftAsItWas)
{
    FEcf.LeituraX();
    FEcf.Desativar();
    const QString estado = FEcf.ArquivoEstado();
    // The state after one X reading, so its counter is 1. The damaged copies below are made by
    // changing this text.
    const QByteArray bom = LeECF(estado);
    // Nothing but the state and the roll: no temporary file stays behind.
    EXPECT_EQ(QDir(FPasta.filePath(QStringLiteral("ecf"))).entryList(QDir::Files),
        QStringList({ "bobina.txt", "estado.json" }));

    // In order: empty, cut in half, valid JSON that is not an object, and a counter that is text,
    // negative or too large for an integer. The last has a version the printer does not know.
    const QList<QByteArray> danificados { QByteArray(), bom.left(bom.size() / 2), QByteArray("[1,2]"),
        QByteArray(bom).replace("\"coo\": 1", "\"coo\": \"um\""), QByteArray(bom).replace("\"coo\": 1", "\"coo\": -4"),
        QByteArray(bom).replace("\"coo\": 1", "\"coo\": 1e300"),
        QByteArray(bom).replace("\"versao\": 1", "\"versao\": 9") };
    for (const QByteArray& d : danificados) {
        // replace() does nothing when the text is not found. Without this check, a change in how
        // the file is written would turn a damaged copy into a good one.
        ASSERT_NE(d, bom);
        QFile f(estado);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(d);
        f.close();
        const QString msg = MensagemECF([&] { FEcf.Ativar(); });
        EXPECT_TRUE(msg.startsWith(QStringLiteral("Estado do ECF virtual danificado"))) << msg.toStdString();
        EXPECT_FALSE(FEcf.Ativo());
        // The refused file must stay as it was, since it is the only record of the counters and
        // may still be repaired.
        EXPECT_EQ(LeECF(estado), d);
    }
    // The roll is still in the folder, so this is a lost state and not a new printer. Starting
    // again from zero would repeat numbers already printed, so the activation is refused and
    // creates no new file.
    QFile::remove(estado);
    EXPECT_EQ(
        MensagemECF([&] { FEcf.Ativar(); }), QStringLiteral("Estado do ECF virtual não encontrado: %1").arg(estado));
    EXPECT_FALSE(QFile::exists(estado));
}

// ---- Memory files

TEST_F(FscECFTeste, MemoryFilesHoldTheAskedRangeAndTheBinariesAreSigned)
{
    const QString chave = FPasta.filePath(QStringLiteral("chave.pem"));
    TFscEAD::GeraChavePrivada(chave);
    TFscEAD ead;
    // The signer asks for the key through this handler, which reads the file again on each
    // request.
    ead.OnGetChavePrivada = [&](QByteArray& c) { c = LeECF(chave); };
    // The signer is a local of this test and ends before the fixture's printer does. The
    // SetEAD(nullptr) further down detaches it.
    FEcf.SetEAD(&ead);

    FEcf.LeituraX(); // COO 1 on the 10th
    FEcf.ReducaoZ(); // 2
    FreezeClock(DiaECF(11));
    FEcf.LeituraX(); // 3 on the 11th
    FEcf.AbreRelatorioGerencial(); // 4
    FEcf.FechaRelatorio();
    FEcf.ReducaoZ(); // 5

    const QString espelho = FPasta.filePath(QStringLiteral("ESPELHO_MFD_COO.TXT"));
    // Both ends are included: 2 and 4 must be there, 1 and 5 must not. The range crosses from the
    // 10th to the 11th, so it goes by COO and not by day.
    FEcf.PafMF_MFD_Espelho(2, 4, espelho);
    const QString texto = QString::fromUtf8(LeECF(espelho));
    for (int coo : { 2, 3, 4 })
        EXPECT_TRUE(texto.contains(QStringLiteral("DOCUMENTO COO:%1").arg(coo, 6, 10, QLatin1Char('0')))) << coo;
    for (int coo : { 1, 5 })
        EXPECT_FALSE(texto.contains(QStringLiteral("DOCUMENTO COO:%1").arg(coo, 6, 10, QLatin1Char('0')))) << coo;
    EXPECT_FALSE(texto.contains(QLatin1String("\r\nEAD"))) << "the caller signs the mirror";

    const QString cotepe = FPasta.filePath(QStringLiteral("cotepe.txt"));
    // The same day as start and end takes in that whole day, here the X reading, the report and
    // the reduction.
    FEcf.PafMF_MFD_Cotepe1704(EncodeDate(2026, 12, 11), EncodeDate(2026, 12, 11), cotepe);
    const QStringList reg = QString::fromUtf8(LeECF(cotepe)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(reg.first(), QStringLiteral("E01|TIVENCO0000000000001|001|DATA|11/12/2026|11/12/2026"));
    EXPECT_TRUE(reg.contains(QStringLiteral("E04|3"))) << "documents 3, 4 and 5";

    const QString lmf = FPasta.filePath(QStringLiteral("LMFS_CRZ.TXT"));
    // The range is given in reduction numbers, 2 to 2. After three heading lines there is one
    // reduction, whose own document was COO 5.
    FEcf.LeituraMemoriaFiscalSerial(2, 2, lmf, true);
    const QStringList linhasLmf = QString::fromUtf8(LeECF(lmf)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(linhasLmf.size(), 4);
    EXPECT_TRUE(linhasLmf[3].startsWith(QStringLiteral("CRZ:0002 CRO:001 COO:000005 MOVIMENTO:11/12/2026")));

    for (int binario = 0; binario < 2; ++binario) {
        const QString arq = FPasta.filePath(binario ? QStringLiteral("ecf.MFD") : QStringLiteral("ecf.MF"));
        if (binario)
            FEcf.PafMF_ArqMFD_Binario(arq, 0, 0, true);
        else
            FEcf.PafMF_ArqMF_Binario(arq, true);
        const QByteArray conteudo = LeECF(arq);
        // Searched from the end because the content itself may hold these three letters. What
        // comes before the marker is what was signed, and what follows it is the signature.
        const qsizetype pos = conteudo.lastIndexOf("EAD");
        ASSERT_GT(pos, 0) << arq.toStdString();
        // Works only because the same content and key give the same signature each time, so it can
        // be calculated again and compared as text.
        EXPECT_EQ(conteudo.mid(pos + 3).trimmed(), ead.CalcularEAD(conteudo.left(pos)).toLatin1()) << arq.toStdString();
    }
    // Unsigned when no signer is given: refused, and no file left.
    FEcf.SetEAD(nullptr);
    const QString semAssinatura = FPasta.filePath(QStringLiteral("sem.MF"));
    EXPECT_EQ(MensagemECF([&] { FEcf.PafMF_ArqMF_Binario(semAssinatura); }),
        QStringLiteral("Assinador EAD não informado ao ECF"));
    EXPECT_FALSE(QFile::exists(semAssinatura));
    // The start lies after the end. The range is refused and not turned round.
    EXPECT_EQ(MensagemECF([&] { FEcf.PafMF_MFD_Espelho(5, 2, espelho); }), QStringLiteral("Intervalo inválido"));
}

TEST(FscECFLeitores, AStateWrittenByHandIsTakenUpWhereItStood)
{
    // A coupon of 10,50 (18 %) and 4,99 (cancelled), 0,50 off, 5,00 paid so far.
    const QByteArray escrito
        = LeECF(QStringLiteral(TIVENCO_SOURCE_DIR "/tests/fuzz/corpus/ecf_memoria/estado_cupom.json"));
    ASSERT_FALSE(escrito.isEmpty());
    QTemporaryDir pasta;
    QFile f(pasta.filePath(QStringLiteral("estado.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(escrito);
    f.close();
    // There is no fixture here to freeze the clock, so the test sets it to the day of the saved
    // coupon and releases it at the end.
    FreezeClock(DiaECF(10, 10));
    TFscECF ecf;
    ecf.SetPasta(pasta.path());
    ecf.SetModelo(2);
    ecf.Ativar();
    EXPECT_EQ(ecf.Estado(), E::estPagamento);
    EXPECT_EQ(ecf.NumCupom(), QStringLiteral("000008"));
    // The cancelled 4,99 no longer counts: 10,50 - 0,50 = 10,00. With 5,00 paid, closing still
    // lacks 5,00.
    EXPECT_DOUBLE_EQ(ecf.SubTotal(), 10);
    EXPECT_DOUBLE_EQ(ecf.TotalPago(), 5);
    EXPECT_EQ(MensagemECF([&] { ecf.FechaCupom(); }), QStringLiteral("Pagamento não efetuado: faltam R$ 5,00"));
    ecf.EfetuaPagamento(QStringLiteral("CARTAO"), 5);
    ecf.FechaCupom();
    // The saved day had already sold 9,17. The coupon adds 10,50 + 4,99 = 15,49, as gross sales
    // include the cancelled item and leave the discount out.
    EXPECT_DOUBLE_EQ(ecf.VendaBruta(), 9.17 + 15.49);
    // The rate stood at 6,75 and receives the net 10,00: the whole discount falls on the one item
    // left.
    EXPECT_DOUBLE_EQ(ecf.Aliquotas()[0].Total, 6.75 + 10);
    UnfreezeClock();
}

TEST(FscECFLeitores, AStateNamingTotalisersItLacksIsRefusedWhenUsed)
{
    const QByteArray escrito
        = LeECF(QStringLiteral(TIVENCO_SOURCE_DIR "/tests/fuzz/corpus/ecf_memoria/estado_cupom.json"));
    // The payment made so far names means 09, which the printer does not have.
    QByteArray semForma = escrito;
    semForma.replace(
        "\"forma\": \"01\",\n            \"valor\": 500", "\"forma\": \"09\",\n            \"valor\": 500");
    // The replacement depends on the exact spacing of the saved file. If that changed, this stops
    // the test instead of letting it run on an undamaged state.
    ASSERT_NE(semForma, escrito);
    // A subtotalized coupon without items or payments.
    QJsonObject o = QJsonDocument::fromJson(escrito).object();
    o["itens"] = QJsonArray();
    o["pagamentos"] = QJsonArray();
    const QByteArray vazio = QJsonDocument(o).toJson();
    FreezeClock(DiaECF(10, 10));
    const QList<QPair<QByteArray, QString>> casos {
        { semForma, QStringLiteral("Estado do ECF virtual inconsistente: totalizador 09 desconhecido") },
        { vazio, QStringLiteral("Pagamento não efetuado") },
    };
    // A new folder for each case, so neither printer can pick up the other's files.
    for (const auto& [estado, esperado] : casos) {
        QTemporaryDir pasta;
        QFile f(pasta.filePath(QStringLiteral("estado.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(estado);
        f.close();
        TFscECF ecf;
        ecf.SetPasta(pasta.path());
        ecf.SetModelo(2);
        ecf.Ativar();
        // The 5,00 completes the 10,00 due. Without it, closing would stop at the missing amount
        // and never get to the unknown means of payment.
        if (estado == semForma)
            ecf.EfetuaPagamento(QStringLiteral("DINHEIRO"), 5);
        // Taken after the payment, which changes the saved state itself. The comparison below then
        // shows that the failed closing wrote none of its totals, not even those it could find.
        const QByteArray antes = LeECF(pasta.filePath(QStringLiteral("estado.json")));
        EXPECT_EQ(MensagemECF([&] { ecf.FechaCupom(); }), esperado);
        EXPECT_EQ(ecf.Estado(), E::estPagamento);
        EXPECT_EQ(LeECF(pasta.filePath(QStringLiteral("estado.json"))), antes);
    }
    UnfreezeClock();
}

TEST(FscECFLeitores, DamagedRollsAndStatesAreRefusedWithAReason)
{
    // An empty roll is valid: it is what a printer has before its first document.
    EXPECT_NO_THROW(TFscECF::ConfereBobina(QByteArray()));
    EXPECT_NO_THROW(TFscECF::ConfereBobina("#DOC|000001|LX|10/12/2026 09:00:00\nLEITURA X\n"));
    // In order: text before the first header, a COO without its six digits, a day that does not
    // exist, an empty document type and a field too many.
    for (const char* ruim :
        { "texto solto\n", "#DOC|1|LX|10/12/2026 09:00:00\n", "#DOC|000001|LX|31/02/2026 09:00:00\n",
            "#DOC|000001||10/12/2026 09:00:00\n", "#DOC|000001|LX|10/12/2026 09:00:00|x\n" })
        EXPECT_THROW(TFscECF::ConfereBobina(ruim), EFscECF) << ruim;
    EXPECT_THROW(TFscECF::ConfereEstado("{}"), EFscECF);
    // These two bytes are not valid UTF-8, so they cannot be JSON text. The refusal must still be
    // an EFscECF, the type the callers catch.
    EXPECT_THROW(TFscECF::ConfereEstado("\xff\xfe"), EFscECF);
}

} // namespace
