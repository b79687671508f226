// The TEF file exchange: the answer reader over hand-written answers, every request byte for
// byte as the simulated manager received it, and the waits, restarts and clean-ups of the
// exchange against the simulated manager.
#include "checkout/uRespostaTEF.h"
#include "checkout/uTEFVenda.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/print/RawPrint.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/GTestUi.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/CupsTeste.h"
#include "tests/support/TefSimTeste.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

namespace {

// Splits at LF and drops the empty pieces, so "A\nB\n" becomes "A\r\nB\r\n" with no blank line at
// the end. It also completes a last line that has no LF, so answers that must end in mid-line or
// carry bare LF endings are written as plain byte arrays instead.
QByteArray Crlf(const QByteArray& linhas)
{
    QByteArray r;
    for (const QByteArray& l : linhas.split('\n'))
        if (!l.isEmpty())
            r += l + "\r\n";
    return r;
}

// ---- The answer reader

TEST(RespostaTEF, LeCamposDeRespostasEscritasAMao)
{
    // FormatSettings is shared by the whole program, and amounts such as "12,34" need the
    // Brazilian comma. The checks below are EXPECT and not ASSERT, so a failing case still reaches
    // the line that puts the saved settings back.
    const TFormatSettings salvo = FormatSettings;
    FormatSettings = TFormatSettings::Brazilian();
    // One answer with the TEF type it is read as. The type matters because the same field numbers
    // feed different results: the amounts come from 707 to 709 in type 0 and from 003, 200 and 210
    // in type 1.
    struct Caso {
        const char* nome;
        int tipo;
        QByteArray resposta;
        std::function<void(const TRespostaTEF&)> confere;
    };
    const Caso casos[] = {
        { "009 zero aprova", 0, Crlf("000-000 = CRT\n009-000 = 0\n012-000 = 55\n"),
            [](const TRespostaTEF& r) {
                EXPECT_TRUE(r.Aprovado);
                EXPECT_EQ(r.NSU, "55");
            } },
        // Only an explicit 009 "0" approves: an answer that never says so approves nothing.
        { "sem 009 nao aprova", 0, Crlf("000-000 = CRT\n001-000 = 102030\n012-000 = 56\n"),
            [](const TRespostaTEF& r) {
                EXPECT_FALSE(r.Aprovado);
                EXPECT_FALSE(r.TemResultado);
                EXPECT_TRUE(r.TemIdentificacao);
            } },
        { "so a identificacao", 0, Crlf("001-000 = 102030\n"),
            [](const TRespostaTEF& r) {
                EXPECT_FALSE(r.Aprovado);
                EXPECT_FALSE(r.TemResultado);
                EXPECT_EQ(r.Identificacao, "102030");
            } },
        { "linha de aprovacao cortada", 0, QByteArray("000-000 = CRT\r\n001-000 = 102030\r\n009-00"),
            [](const TRespostaTEF& r) {
                // The answer stops inside the field number, as a file caught half-written would.
                // The 009 line has no value yet, so it must count as absent and not as an
                // approval.
                EXPECT_FALSE(r.Aprovado);
                EXPECT_FALSE(r.TemResultado);
            } },
        { "009 vazio", 0, Crlf("000-000 = CRT\n001-000 = 102030\n009-000 = \n"),
            [](const TRespostaTEF& r) {
                EXPECT_FALSE(r.Aprovado);
                EXPECT_FALSE(r.TemResultado);
            } },
        // Approved as far as the reader goes; whose request it answers is for the exchange to say.
        { "so a linha de aprovacao", 0, Crlf("009-000 = 0\n"),
            [](const TRespostaTEF& r) {
                EXPECT_TRUE(r.Aprovado);
                EXPECT_TRUE(r.TemResultado);
                EXPECT_FALSE(r.TemIdentificacao);
            } },
        { "aprovacao depois de uma recusa", 0, Crlf("000-000 = CRT\n009-000 = 05\n009-000 = 0\n"),
            [](const TRespostaTEF& r) { EXPECT_FALSE(r.Aprovado); } },
        { "009 05 recusa e apaga os campos seguintes", 0,
            Crlf("000-000 = CRT\n009-000 = 05\n010-000 = VISA\n012-000 = 57\n030-000 = NEGADA\n"),
            [](const TRespostaTEF& r) {
                // After a refusal the network name and NSU that follow stay empty, but 030 is
                // still read, so the reason for the refusal can be shown. Code 05 is an ordinary
                // refusal and must not raise the flag kept for FF.
                EXPECT_FALSE(r.Aprovado);
                EXPECT_EQ(r.NomeRede, "");
                EXPECT_EQ(r.NSU, "");
                EXPECT_EQ(r.Mensagem, "NEGADA");
                EXPECT_FALSE(r.Campo9FF);
            } },
        { "009 FF", 0, Crlf("000-000 = CRT\n009-000 = FF\n"),
            [](const TRespostaTEF& r) {
                EXPECT_FALSE(r.Aprovado);
                EXPECT_TRUE(r.Campo9FF);
            } },
        { "valores tipo 0 em centavos e com virgula", 0,
            Crlf("000-000 = CRT\n707-000 = 1234\n708-000 = 12,34\n709-000 = 0\n"),
            [](const TRespostaTEF& r) {
                // Digits alone are cents, so 1234 reads as 12.34, while a value with a comma is
                // already in whole units, so 12,34 also reads as 12.34. Both forms must give the
                // same amount.
                EXPECT_DOUBLE_EQ(r.VrOriginal, 12.34);
                EXPECT_DOUBLE_EQ(r.VrSaque, 12.34);
                EXPECT_DOUBLE_EQ(r.VrDesconto, 0);
            } },
        { "tipo 0 ignora 003 200 210", 0, Crlf("000-000 = CRT\n003-000 = 1500\n200-000 = 100\n210-081 = 1000\n"),
            [](const TRespostaTEF& r) {
                EXPECT_DOUBLE_EQ(r.VrOriginal, 0);
                EXPECT_DOUBLE_EQ(r.VrSaque, 0);
                EXPECT_DOUBLE_EQ(r.VrDesconto, 0);
            } },
        { "tipo 1 desconto de 210-081", 1,
            Crlf("000-000 = CRT\n003-000 = 1500\n200-000 = 250\n210-081 = 1000\n707-000 = 99\n"),
            [](const TRespostaTEF& r) {
                // Type 1 has no discount field of its own here: 003 holds 1500 and 210-081 holds
                // 1000, and the discount is the difference, 15.00 - 10.00 = 5.00. The 707 line is
                // ignored for this type, or the original amount would read 0.99.
                EXPECT_DOUBLE_EQ(r.VrOriginal, 15.00);
                EXPECT_DOUBLE_EQ(r.VrSaque, 2.50);
                EXPECT_DOUBLE_EQ(r.VrDesconto, 5.00);
            } },
        { "028 zero sem recibo", 0, Crlf("000-000 = CRT\n009-000 = 0\n028-000 = 0\n"),
            [](const TRespostaTEF& r) {
                // An approval does not depend on a receipt: with zero lines announced the sale is
                // still approved, and only the receipt flags stay off.
                EXPECT_TRUE(r.Aprovado);
                EXPECT_EQ(r.QuantLinhas, 0);
                EXPECT_FALSE(r.PossuiCampo29);
                EXPECT_FALSE(r.TemRecibo);
            } },
        { "028 com linhas e corte", 1, Crlf("000-000 = CRT\n028-000 = 6\n028-001 = 3\n029-001 = \"A\"\n"),
            [](const TRespostaTEF& r) {
                // The number of lines is the one announced in 028-000, not a count of the 029
                // lines present: this answer announces 6 and carries one. 028-001 gives the line
                // after which the copies are cut.
                EXPECT_EQ(r.QuantLinhas, 6);
                EXPECT_EQ(r.LinhaCorte, 3);
                EXPECT_TRUE(r.PossuiCampo29);
            } },
        { "710 712 714", 2, Crlf("000-000 = CRT\n710-000 = 2\n712-000 = 0\n714-000 = 1\n"),
            [](const TRespostaTEF& r) {
                // The flags for the copies in 711, 713 and 715 follow the line counts in 710, 712
                // and 714. A count of 2 or 1 sets the flag even though the answer carries no such
                // lines, and a count of 0 leaves it off.
                EXPECT_TRUE(r.PossuiCampo711);
                EXPECT_FALSE(r.PossuiCampo713);
                EXPECT_TRUE(r.PossuiCampo715);
            } },
        { "018 em branco fica 1", 0, Crlf("000-000 = CRT\n018-000 =   \n"),
            [](const TRespostaTEF& r) { EXPECT_EQ(r.Parcelas, 1); } },
        { "018 com parcelas", 0, Crlf("000-000 = CRT\n018-000 = 3\n"),
            [](const TRespostaTEF& r) { EXPECT_EQ(r.Parcelas, 3); } },
        { "cheque e cancelamento", 0, Crlf("000-000 = CHQ\n"),
            [](const TRespostaTEF& r) {
                EXPECT_TRUE(r.EhCheque);
                EXPECT_FALSE(r.Cancelamento);
            } },
        { "linhas malformadas passam", 0,
            Crlf("000-000 = CNC\nabc-000 = X\n012\n01-000 = 9\n-12-000 = 7\n012-000 = 58\n011-000 = 22\n"),
            [](const TRespostaTEF& r) {
                // A field number with letters, a line with no value, a short number and a negative
                // one are skipped one by one. The good lines before and after them must still be
                // read, so one bad line cannot hide the NSU.
                EXPECT_TRUE(r.Cancelamento);
                EXPECT_EQ(r.NSU, "58");
                EXPECT_EQ(r.CodTrans, "22");
            } },
        { "so LF e linha de 10 caracteres", 0, QByteArray("000-000 = \n012-000 = 1\n010-000 = TECBAN"),
            [](const TRespostaTEF& r) {
                // "000-000 = " is exactly ten characters, the field number and separator with
                // nothing behind them, and must give an empty value without reading past the end.
                // The last line has no line ending at all and still counts.
                EXPECT_EQ(r.Operacao, "");
                EXPECT_EQ(r.NSU, "1");
                EXPECT_EQ(r.NomeRede, "TECBAN");
            } },
        { "valores absurdos leem zero", 0,
            Crlf("707-000 = 1e999,0\n708-000 = abc\n709-000 = 99999999999999999999999\n"),
            [](const TRespostaTEF& r) {
                // A number too large to hold, a word and a run of 23 digits all read as zero, so
                // no infinite or half-parsed amount can reach the sale's arithmetic.
                EXPECT_DOUBLE_EQ(r.VrOriginal, 0);
                EXPECT_DOUBLE_EQ(r.VrSaque, 0);
                EXPECT_DOUBLE_EQ(r.VrDesconto, 0);
            } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        c.confere(LeRespostaTEF(c.resposta, c.tipo));
        // No prefix of an answer may break the reader.
        for (int n = 0; n <= c.resposta.size(); ++n)
            LeRespostaTEF(c.resposta.left(n), c.tipo);
    }
    FormatSettings = salvo;
}

// The result is in cents, and -1 means that no usable amount was found, which keeps it apart from
// a true zero. "37X98" gives -1 and not 3798: stray characters are refused, not stripped. Only
// 003-000 counts, so the 003-001 line ahead of it is passed over and the answer gives 250.
TEST(RespostaTEF, ValorAprovadoEmCentavos)
{
    const TFormatSettings salvo = FormatSettings;
    FormatSettings = TFormatSettings::Brazilian();
    const struct {
        QByteArray resposta;
        qint64 centavos;
    } casos[] = {
        { Crlf("003-000 = 3798\n"), 3798 },
        { Crlf("003-000 = 37,98\n"), 3798 },
        { Crlf("003-000 = 0\n"), 0 },
        { Crlf("000-000 = CRT\n009-000 = 0\n"), -1 },
        { Crlf("003-000 = \n"), -1 },
        { Crlf("003-000 = 37X98\n"), -1 },
        { Crlf("003-000 = -100\n"), -1 },
        { Crlf("003-001 = 100\n003-000 = 250\n"), 250 },
        { Crlf("003-000 = 99999999999999999999999\n"), -1 },
    };
    for (const auto& c : casos)
        EXPECT_EQ(CentavosTEF(c.resposta), c.centavos) << c.resposta.constData();
    FormatSettings = salvo;
}

// The name in 010 is matched without regard to case, so "tecban" gives 1. An unknown network and
// an answer with no 010 line both give 0, so callers cannot tell these two apart.
TEST(RespostaTEF, NumeroDaBandeira)
{
    EXPECT_EQ(NumeroBandeiraTEF(Crlf("010-000 = tecban\n")), 1);
    EXPECT_EQ(NumeroBandeiraTEF(Crlf("010-000 = HCARD\n")), 2);
    EXPECT_EQ(NumeroBandeiraTEF(Crlf("010-000 = VISA\n")), 0);
    EXPECT_EQ(NumeroBandeiraTEF(Crlf("012-000 = 1\n")), 0);
}

TEST(RespostaTEF, CodigosDeDebitoPorTipo)
{
    // Each family names its debit transactions differently; everything else is a credit.
    const struct {
        // The type has to go along with the code: 22 is a debit in type 0 and a credit in type 1.
        // Type 1's debits are no unbroken range either, since 34 and 36 are debits while 35 and 37
        // are not. Blanks around a code are ignored, and an empty or non-numeric code is a credit.
        int tipo;
        const char* codigo;
        bool debito;
    } casos[] = {
        { 0, "20", true },
        { 0, "22", true },
        { 0, "25", true },
        { 0, "19", false },
        { 0, "26", false },
        { 0, "10", false },
        { 0, "33", false },
        { 2, "21", true },
        { 2, "24", true },
        { 2, "32", false },
        { 1, "32", true },
        { 1, "33", true },
        { 1, "34", true },
        { 1, "36", true },
        { 1, "38", true },
        { 1, "42", true },
        { 1, "35", false },
        { 1, "37", false },
        { 1, "22", false },
        { 1, "10", false },
        { 1, " 33 ", true },
        { 0, "", false },
        { 1, "XX", false },
    };
    for (const auto& c : casos)
        EXPECT_EQ(CodigoDebitoTEF(c.tipo, QString::fromLatin1(c.codigo)), c.debito)
            << "tipo " << c.tipo << " codigo '" << c.codigo << "'";
}

// A stale answer is removed only while it is still the file read; the answer that took its name
// meanwhile stays, whole, for the terminal's next look.
TEST(RespostaTEF, DescarteLevaSoARespostaLida)
{
    // The two answers differ in operation and identification but would sit under the same file
    // name, so only a comparison of the contents can tell them apart.
    const QByteArray lida = Crlf("000-000 = ATV\n001-000 = 101010\n999-999 = 0\n");
    const QByteArray nova = Crlf("000-000 = CNC\n001-000 = 101011\n009-000 = 0\n999-999 = 0\n");
    const struct {
        const char* nome;
        QByteArray presente; // what the folder holds when the discard runs; empty: nothing
        QByteArray fica;
    } casos[] = {
        { "ainda a lida", lida, {} },
        { "trocada pela esperada", nova, nova },
        { "ja removida", {}, {} },
    };
    for (const auto& c : casos) {
        QTemporaryDir pasta;
        const QString arquivo = pasta.filePath(QStringLiteral("INTPOS.001"));
        if (!c.presente.isEmpty()) {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.presente);
        }
        DescartaRespostaTEF(arquivo, lida);
        QFile f(arquivo);
        // A file that cannot be opened reads as empty here, so one comparison covers both
        // outcomes: removed, where nothing is expected, and kept, where the bytes must be
        // unchanged.
        EXPECT_EQ(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), c.fica) << c.nome;
        // Listing the folder also catches a file left under another name, for instance if the
        // discard moved the answer aside to compare it and did not clean up.
        EXPECT_EQ(
            QDir(pasta.path()).entryList(QDir::Files), c.fica.isEmpty() ? QStringList() : QStringList { "INTPOS.001" })
            << c.nome;
    }
}

// ---- The exchange against the simulated manager

const QByteArray kRespostaGuardada = Crlf("000-000 = CRT\n"
                                          "001-000 = 091500\n"
                                          "002-000 = 000123\n"
                                          "003-000 = 1234\n"
                                          "004-000 = 0\n"
                                          "009-000 = 0\n"
                                          "010-000 = REDECARD\n"
                                          "011-000 = 10\n"
                                          "012-000 = 000777\n"
                                          "022-000 = 13122026\n"
                                          "023-000 = 091500\n"
                                          "027-000 = FIN777\n"
                                          "028-000 = 0\n"
                                          "030-000 = APROVADA\n");

// Gives each test its own program folder, a simulated manager and a TFuncoesPAF pointed at that
// manager's folder. The manager is created but not started: a test calls Inicia itself or lets the
// terminal start it. FGer is declared before Paf, so Paf is destroyed first, while the manager's
// folder object still exists.
class TrocaTEF : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(FPrograma.isValid());
        SetProgramFolder(FPrograma.path());
        FSalvo = FormatSettings;
        FormatSettings = TFormatSettings::Brazilian();
        // The frozen time is where the expected requests get their identification: 10:20:30
        // becomes 102030 in field 001. Changing it here breaks the byte-for-byte comparisons.
        FreezeClock(TDateTime::FromQDateTime(QDateTime(QDate(2026, 12, 13), QTime(10, 20, 30))));
        // The fixed pauses shrink; the time-outs stay as they are.
        ScaleSleeps(0.01);
        Prepara(Paf, *FGer);
    }
    // Sleep scale, clock, format settings and program folder are shared by the whole process, so
    // each goes back to its normal state here. This also covers tests that change the scale or
    // release the clock themselves.
    void TearDown() override
    {
        ScaleSleeps(1);
        UnfreezeClock();
        FormatSettings = FSalvo;
        SetProgramFolder(QString());
    }
    // Makes a TFuncoesPAF ready for one manager. The names and version set here come back in the
    // expected requests, such as "Tivenco v1.2.3" in 701 and the company name in 716.
    // CarregarDadosPathTEF comes last because it works from the folder set above. A test for
    // another type sets sTipoTef before this call, or calls CarregarDadosPathTEF again after
    // changing it.
    void Prepara(TFuncoesPAF& paf, tefteste::Gerenciador& ger)
    {
        paf.gPathTEF = ger.Pasta();
        paf.gNOME_APLICACAO = QStringLiteral("Tivenco");
        paf.gNOME_EXECUTAVEL = QStringLiteral("Tivenco");
        paf.gVERSAO = QStringLiteral("1.2.3");
        paf.gRazao_social = QStringLiteral("Loja Modelo Ltda");
        paf.gCartoes = 2;
        paf.gLimiteRespostaTEF = 20000;
        paf.ArqTemp = QDir(FPrograma.path()).filePath(QStringLiteral("INTPOS.001"));
        paf.CarregarDadosPathTEF();
    }
    // Writes the answer kept for payment n as INTPOSn.001 in the program folder, replacing an
    // earlier one. The file is closed when the method returns, so the code under test then reads
    // it whole.
    void GuardaCopia(int n, const QByteArray& conteudo)
    {
        QFile f(QDir(FPrograma.path()).filePath(QStringLiteral("INTPOS%1.001").arg(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }
    // Looks in the program folder, where the kept copies are, and not in the manager's folders,
    // where the requests and fresh answers pass.
    bool Existe(const QString& nome) const { return QFile::exists(QDir(FPrograma.path()).filePath(nome)); }

    QTemporaryDir FPrograma;
    std::unique_ptr<tefteste::Gerenciador> FGer = std::make_unique<tefteste::Gerenciador>();
    TFuncoesPAF Paf;
    TFormatSettings FSalvo;
    TScriptedDialogs Dlg;
};

TEST_F(TrocaTEF, PedidosByteAByte)
{
    struct Caso {
        const char* nome;
        const char* executavel;
        int tipo;
        std::function<void(TFuncoesPAF&, TrocaTEF&)> envia;
        int pedido; // which request of the exchange is compared
        QByteArray esperado;
        std::function<void(TScriptedDialogs&)> dialogos;
    };
    // Builds the sender of a sale. The argument picks the operation: 2 sends CRT and 1 sends CHQ.
    // The amount is formatted as "12,34" and then reduced to its digits, which gives the 1234
    // expected in field 003.
    auto crt = [](int doc) {
        return [doc](TFuncoesPAF& p, TrocaTEF&) {
            p.gNumeroCupom = QStringLiteral("000000");
            p.gValor = SomenteNumeros(FormatFloat(QStringLiteral("0.00"), 12.34));
            p.FuncaoVendaTEF(doc);
        };
    };
    const Caso casos[] = {
        { "CRT tipo 0", "Tef_dial.exe", 0, crt(2), 1,
            Crlf("000-000 = CRT\n001-000 = 102030\n002-000 = 000000\n003-000 = 1234\n004-000 = 0\n"
                 "701-000 = Tivenco v1.2.3\n706-000 = 3\n716-000 = Loja Modelo Ltda\n999-999 = 0\n"),
            {} },
        { "CHQ tipo 0", "Tef_dial.exe", 0, crt(1), 1,
            Crlf("000-000 = CHQ\n001-000 = 102030\n002-000 = 000000\n003-000 = 1234\n004-000 = 0\n"
                 "701-000 = Tivenco v1.2.3\n706-000 = 3\n716-000 = Loja Modelo Ltda\n999-999 = 0\n"),
            {} },
        { "CRT tipo 1", "ClientSitef.exe", 1, crt(2), 1,
            Crlf("000-000 = CRT\n001-000 = 102030\n002-000 = 000000\n003-000 = 1234\n004-000 = R$\n"
                 "210-084 = Tivenc1210\n701-034 = 4\n999-999 = 0\n"),
            {} },
        { "ATV", "Tef_dial.exe", 0, [](TFuncoesPAF& p, TrocaTEF&) { EXPECT_TRUE(p.VerificaGerenciadorPadrao({})); }, 1,
            Crlf("000-000 = ATV\n001-000 = 102030\n999-999 = 0\n"), {} },
        { "ADM tipo 0", "Tef_dial.exe", 0, [](TFuncoesPAF& p, TrocaTEF&) { p.FuncaoAdministrativaTEF(); }, 1,
            Crlf("000-000 = ADM\n001-000 = 102030\n701-000 = Tivenco v1.2.3\n706-000 = 3\n"
                 "716-000 = Loja Modelo Ltda\n999-999 = 0\n"),
            {} },
        { "ADM tipo 1", "ClientSitef.exe", 1, [](TFuncoesPAF& p, TrocaTEF&) { p.FuncaoAdministrativaTEF(); }, 1,
            Crlf("000-000 = ADM\n001-000 = 102030\n210-084 = TIVENCOPDV\n210-084 = Tivenc1210\n701-034 = 4\n"
                 "999-999 = 0\n"),
            {} },
        { "CNF", "Tef_dial.exe", 0,
            [](TFuncoesPAF& p, TrocaTEF& t) {
                // The confirmation is rebuilt from the kept answer: 002, 010, 012 and 027 are
                // copied from it, while 001 is new, 102030 and not the sale's 091500. It is the
                // second request, since a check of the manager goes out first.
                t.GuardaCopia(1, kRespostaGuardada);
                EXPECT_TRUE(p.ConfirmaTransacao(1, {}));
            },
            2,
            Crlf("000-000 = CNF\n001-000 = 102030\n002-000 = 000123\n010-000 = REDECARD\n012-000 = 000777\n"
                 "027-000 = FIN777\n999-999 = 0\n"),
            {} },
        { "NCN", "Tef_dial.exe", 0,
            [](TFuncoesPAF& p, TrocaTEF& t) {
                // Undoing a sale sends the network, NSU and finalisation code but no 002, and it
                // removes the kept copy afterwards. The amount in the warning, 12,34, comes from
                // the 1234 cents in the copy's 003.
                t.GuardaCopia(1, kRespostaGuardada);
                EXPECT_TRUE(p.NaoConfirmaTransacao(1, {}, true));
                EXPECT_FALSE(t.Existe(QStringLiteral("INTPOS1.001")));
            },
            2,
            Crlf("000-000 = NCN\n001-000 = 102030\n010-000 = REDECARD\n012-000 = 000777\n027-000 = FIN777\n999-999 = "
                 "0\n"),
            [](TScriptedDialogs& d) {
                d.Expect(mtWarning,
                    QStringLiteral("Cancelada a Transação\r\rRede:   REDECARD\rNSU:    000777\rValor:  12,34"));
            } },
        { "CNC", "Tef_dial.exe", 0,
            [](TFuncoesPAF& p, TrocaTEF& t) {
                // A cancellation must identify the original sale to the manager, so besides the
                // NSU it sends back the amount and the original date and time from 022 and 023.
                // The new 001 still carries the present time.
                t.GuardaCopia(1, kRespostaGuardada);
                EXPECT_TRUE(p.CancelaTransacaoTEF(1, {}));
            },
            2,
            Crlf("000-000 = CNC\n001-000 = 102030\n003-000 = 1234\n004-000 = 0\n010-000 = REDECARD\n"
                 "012-000 = 000777\n022-000 = 13122026\n023-000 = 091500\n027-000 = FIN777\n999-999 = 0\n"),
            // The simulated manager knows no such confirmed transaction.
            [](TScriptedDialogs& d) { d.Expect(mtInformation, QStringLiteral("TRANSACAO NAO ENCONTRADA")); } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case has its own manager, because the executable differs by type and the requests
        // must be counted from 1 again. The fixture's FGer is not started in this test.
        tefteste::Gerenciador ger { QString::fromLatin1(c.executavel) };
        ger.Inicia();
        TFuncoesPAF paf;
        // Has to be set before Prepara, which loads the paths for the type in force.
        paf.sTipoTef = c.tipo;
        Prepara(paf, ger);
        if (c.dialogos)
            c.dialogos(Dlg);
        c.envia(paf, *this);
        // The manager runs on its own and may not have taken the request when the call returns, so
        // the test waits for its log first. The blank after the number keeps "pedido 1 " from
        // matching request 10.
        ASSERT_TRUE(ger.EsperaLog(QStringLiteral("pedido %1 ").arg(c.pedido).toLatin1()));
        EXPECT_EQ(ger.Pedido(c.pedido), c.esperado);
        // The half-written request never reaches the manager's name.
        EXPECT_FALSE(QFile::exists(paf.gPathReqTEF + QStringLiteral("IntPos.tmp")));
        // A dialog still pending means an expected message never came up. The list is then
        // emptied, so that a failure in one case does not spill over into the next.
        EXPECT_EQ(Dlg.Pending(), 0);
        Dlg.Clear();
    }
}

TEST_F(TrocaTEF, VendaAprovadaGuardaCopiaMesmoSemRecibo)
{
    FGer->Inicia();
    FGer->Roteiro("CRT sem028;codigo=22;rede=VISA\n");
    Paf.gNumeroCupom = QStringLiteral("000001");
    Paf.gValor = QStringLiteral("1000");
    Paf.gDonoTEF = QStringLiteral("PEDIDO 7");
    ASSERT_TRUE(Paf.VerificaGerenciadorPadrao({}));
    Paf.FuncaoVendaTEF(2);
    // Each flag starts as the opposite of what is expected, so the test fails if the call leaves
    // either of them untouched.
    bool aprovado = false, cheque = true;
    QString mensagem;
    Paf.AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, {});
    EXPECT_TRUE(aprovado);
    EXPECT_FALSE(cheque);
    EXPECT_EQ(Paf.gCodTrans, "22");
    EXPECT_EQ(Paf.gNomeRede, "VISA");
    EXPECT_EQ(Paf.gQuantLinhas, 0);
    // Without the copy no confirmation could ever be built.
    EXPECT_TRUE(Existe(QStringLiteral("INTPOS1.001")));
    EXPECT_EQ(Paf.DonoCopiaTEF(1), "PEDIDO 7");
    EXPECT_TRUE(Paf.ConfirmaTransacao(1, {}));
    ASSERT_TRUE(FGer->EsperaLog("CNF VISA 000001"));
}

TEST_F(TrocaTEF, RespostaDeOutroPedidoEDescartadaEAProximaLida)
{
    FGer->Inicia();
    // The script makes the manager give an answer to some other request before the real one. The
    // single call below has to get past the first and return the second, whose network is AMEX.
    FGer->Roteiro("CRT antiga;rede=AMEX\n");
    Paf.gNumeroCupom = QStringLiteral("000001");
    Paf.gValor = QStringLiteral("500");
    Paf.FuncaoVendaTEF(2);
    bool aprovado = false, cheque = false;
    QString mensagem;
    Paf.AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, {});
    EXPECT_TRUE(aprovado);
    EXPECT_EQ(Paf.gNomeRede, "AMEX");
    EXPECT_EQ(mensagem, "TRANSACAO APROVADA");
}

TEST_F(TrocaTEF, RespostaAindaVaziaEsperaAResposta)
{
    // A manager writing its answer in place, or replacing an earlier one, leaves it empty or
    // missing for a moment: that moment is no refusal.
    QFile s(Paf.gPathRespTEF + QStringLiteral("INTPOS.STS"));
    // The status file is already there, so the wait for it ends at once and only the wait for the
    // answer is tested. The simulator is not started: a thread plays the manager.
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.close();
    QFile vazia(Paf.gPathRespTEF + QStringLiteral("INTPOS.001"));
    ASSERT_TRUE(vazia.open(QIODevice::WriteOnly));
    vazia.close();
    const QString pasta = Paf.gPathRespTEF;
    // No request is sent in this test, so the identification is set by hand. It must equal the 001
    // of the answer written below, or that answer would be thrown away as another request's.
    Paf.gIdentifica = QStringLiteral("102030");
    // The answer's name is empty for 300 ms, missing for 100 ms and then holds the whole answer.
    // The removal is also needed because QFile::rename does not replace an existing file. The
    // folder is captured by value, so the thread does not touch Paf while the main thread is using
    // it.
    std::thread gerenciador([pasta] {
        QThread::msleep(300);
        QFile t(pasta + QStringLiteral("resp.tmp"));
        if (t.open(QIODevice::WriteOnly))
            t.write(Crlf("000-000 = ADM\n001-000 = 102030\n009-000 = 0\n010-000 = VISA\n012-000 = 000031\n"
                         "030-000 = FEITO\n"));
        t.close();
        QFile::remove(pasta + QStringLiteral("INTPOS.001"));
        QThread::msleep(100);
        QFile::rename(t.fileName(), pasta + QStringLiteral("INTPOS.001"));
    });
    bool aprovado = false, cheque = false;
    QString mensagem;
    Paf.AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, {});
    // The thread must be joined before the test ends, since destroying a std::thread that is still
    // joinable ends the program.
    gerenciador.join();
    EXPECT_TRUE(aprovado);
    EXPECT_EQ(mensagem, "FEITO");
    EXPECT_EQ(Paf.gNSU, "000031");
}

TEST_F(TrocaTEF, SemStatusAvisaDepoisDeSeteSegundos)
{
    FGer->Inicia();
    FGer->Roteiro("CRT semsts\n");
    Paf.gValor = QStringLiteral("500");
    Paf.FuncaoVendaTEF(2);
    Dlg.Expect(mtWarning, QStringLiteral("Erro ao comunicar com o Gerenciador Padão!"));
    QElapsedTimer t;
    t.start();
    bool aprovado = true, cheque = false;
    QString mensagem;
    Paf.AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, {});
    EXPECT_FALSE(aprovado);
    // The lower limit leaves 100 ms of slack under the seven seconds. The time passes for real:
    // the fixture shortens the pauses but not the time-outs, and QElapsedTimer does not follow the
    // frozen clock.
    EXPECT_GE(t.elapsed(), 6900);
    EXPECT_LT(t.elapsed(), 60000); // it gives up: only a wait without a limit fails
    EXPECT_FALSE(Existe(QStringLiteral("INTPOS1.001")));
}

TEST_F(TrocaTEF, GerenciadorQueNuncaRespondePerguntaSeAguarda)
{
    FGer->Inicia();
    FGer->Roteiro("CRT semresposta\n");
    // Shortens the wait so that the test can go through it twice: Yes to the first question starts
    // a second wait, and No to the next one ends the sale as not approved.
    Paf.gLimiteRespostaTEF = 300;
    Paf.gValor = QStringLiteral("500");
    Paf.FuncaoVendaTEF(2);
    Dlg.Expect(mtConfirmation, QStringLiteral("O Gerenciador Padrão não respondeu. Aguardar novamente?"), mbYes)
        .Expect(mtConfirmation, QStringLiteral("O Gerenciador Padrão não respondeu. Aguardar novamente?"), mbNo);
    bool aprovado = true, cheque = false;
    QString mensagem;
    Paf.AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, {});
    EXPECT_FALSE(aprovado);
    EXPECT_EQ(Dlg.Pending(), 0);
}

TEST_F(TrocaTEF, ConfirmacaoTipo1SemNSUNaoEnviaNada)
{
    Paf.sTipoTef = 1;
    // The type was changed after SetUp had loaded the paths, so they are loaded again.
    Paf.CarregarDadosPathTEF();
    GuardaCopia(1, Crlf("000-000 = CRT\n001-000 = 091500\n009-000 = 0\n010-000 = REDE\n"));
    EXPECT_TRUE(Paf.ConfirmaTransacao(1, {}));
    EXPECT_EQ(FGer->Pedidos(), 0);
    // The manager is not running, so a request sent by mistake would stay in the folder and show
    // up here.
    EXPECT_TRUE(QDir(Paf.gPathReqTEF).entryList(QDir::Files).isEmpty());
    // Without the answer nothing is confirmed.
    EXPECT_FALSE(Paf.ConfirmaTransacao(2, {}));
}

TEST_F(TrocaTEF, Campo9FFRemoveSoARespostaFalha)
{
    struct Caso {
        QByteArray resposta;
        bool removida;
    };
    for (const Caso& c : { Caso { Crlf("000-000 = CRT\n009-000 = FF\n"), true },
             Caso { Crlf("000-000 = CRT\n009-000 = 05\n"), false }, Caso { Crlf("000-000 = CRT\n"), false } }) {
        // The answer is written under a lower-case name, and Verifica_Campo9 has to find and
        // remove it under that name too.
        QFile r(Paf.gPathRespTEF + QStringLiteral("intpos.001"));
        ASSERT_TRUE(r.open(QIODevice::WriteOnly));
        r.write(c.resposta);
        r.close();
        QFile s(Paf.gPathRespTEF + QStringLiteral("INTPOS.STS"));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.close();
        Paf.Verifica_Campo9();
        // Answer and status go together or stay together. A plain refusal and an answer without
        // 009 are left for the normal reading of the answer.
        EXPECT_EQ(!r.exists(), c.removida) << c.resposta.constData();
        EXPECT_EQ(!s.exists(), c.removida);
        // Clears what a case leaves behind, so that the next one starts with only its own two
        // files.
        r.remove();
        s.remove();
    }
}

// The cancellation's request carries the second it was built in; the manager check before it is
// sent takes a later one. The answer must still be recognised as the cancellation's.
TEST_F(TrocaTEF, CancelamentoReconheceSuaRespostaComOSegundoJaMudado)
{
    // With the clock frozen both identifications would be 102030 and the test would pass without
    // proving anything.
    UnfreezeClock();
    // More than a second passes between the request's identification and the manager check's.
    ScaleSleeps(0.55);
    Paf.gLimiteRespostaTEF = 10000;
    GuardaCopia(1, kRespostaGuardada);
    // Gives the manager one confirmed sale and 777 as its last number, so the cancellation becomes
    // 000778. Afterwards the sale is marked X, and the cancellation is marked C because a CNF
    // followed it.
    FGer->Transacoes("000777;REDECARD;C;1234\n", 777);
    FGer->Roteiro("CNC linhas=0;mensagem=CANCELADA\n");
    FGer->Inicia();
    Dlg.Expect(mtInformation, QStringLiteral("CANCELADA"));
    EXPECT_TRUE(Paf.CancelaTransacaoTEF(1, {}));
    EXPECT_EQ(FGer->Operacoes(), "ATV CNC ATV CNF");
    EXPECT_EQ(FGer->Ler(QStringLiteral("transacoes")), "000777;REDECARD;X;1234\n000778;REDECARD;C;1234\n");
    EXPECT_EQ(Dlg.Pending(), 0);
}

// Only the managers of types 0 and 2 are answered with a cancellation's receipt and its
// confirmation: type 1's approved cancellation prints nothing and sends nothing more.
TEST_F(TrocaTEF, CancelamentoTipo1SemComprovanteNemConfirmacao)
{
    tefteste::Gerenciador ger { QStringLiteral("ClientSitef.exe") };
    TFuncoesPAF paf;
    paf.sTipoTef = 1;
    Prepara(paf, ger);
    GuardaCopia(1, kRespostaGuardada);
    ger.Transacoes("000777;REDECARD;C;1234\n", 777);
    ger.Roteiro("CNC recibo=CANCELAMENTO REDECARD|VIA CLIENTE\n");
    ger.Inicia();
    EXPECT_TRUE(paf.CancelaTransacaoTEF(1, {}));
    EXPECT_EQ(Dlg.Pending(), 0);
    // One check and the cancellation, with no second check or CNF after them. That is why the new
    // transaction stays at P in the manager's list, where the confirmed one of the previous test
    // ends at C.
    EXPECT_EQ(ger.Operacoes(), "ATV CNC");
    EXPECT_EQ(ger.Ler("transacoes"), "000777;REDECARD;X;1234\n000778;REDECARD;P;1234\n");
    // The kept copy goes once the cancellation is approved, and no print file may appear, although
    // the script gave the manager a receipt to send.
    EXPECT_FALSE(Existe(QStringLiteral("INTPOS1.001")));
    EXPECT_FALSE(Existe(QStringLiteral("IMPRIME.000")));
}

TEST_F(TrocaTEF, GerenciadorParadoEReiniciadoEAVendaSegue)
{
    // Not running: the terminal starts it through the link.
    Dlg.Expect(mtWarning, QStringLiteral("Gerenciador padrão desativado e será ativado automaticamente!"));
    // Put in slot 2 because the sale further down uses slot 1, so its presence afterwards can only
    // come from the restart having left it alone.
    GuardaCopia(2, kRespostaGuardada);
    ASSERT_TRUE(Paf.VerificaGerenciadorComReinicio(QStringLiteral("falhou")));
    // A restart keeps the answers kept for the sale in progress.
    EXPECT_TRUE(Existe(QStringLiteral("INTPOS2.001")));
    Paf.gValor = QStringLiteral("700");
    Paf.FuncaoVendaTEF(2);
    bool aprovado = false, cheque = false;
    QString mensagem;
    Paf.AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, {});
    EXPECT_TRUE(aprovado);
    EXPECT_EQ(FGer->Operacoes(), "ATV CRT");
}

// The simulator serving the folder, by its executable and working folder; 0 when none runs.
qint64 SimuladorServindo(const QString& pasta)
{
    // The links in /proc hold resolved paths, so both sides must be canonical: a temporary or
    // build folder reached through a symbolic link would otherwise never match.
    const QString executavel = QFileInfo(QStringLiteral(TIVENCO_TEFSIM_BIN)).canonicalFilePath();
    const QString alvo = QDir(pasta).canonicalPath();
    for (const QString& n : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // /proc also holds entries that are not processes. The flag from toLongLong sorts them
        // out, since a failed conversion returns only 0. Comparing the working folder as well
        // keeps apart simulators that serve other tests' folders.
        bool numero = false;
        const qint64 pid = n.toLongLong(&numero);
        const QString base = QStringLiteral("/proc/") + n;
        if (numero && QFileInfo(base + QStringLiteral("/exe")).symLinkTarget() == executavel
            && QFileInfo(base + QStringLiteral("/cwd")).symLinkTarget() == alvo)
            return pid;
    }
    return 0;
}

// The process's blocked signals as /proc shows them ("SigBlk"), or its state ("State").
QByteArray LinhaStatus(qint64 pid, const QByteArray& campo)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The colon is part of the match, so a field name cannot match a longer one that starts the
    // same way. An empty result means the process is gone or has no such field.
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(campo + ':'))
            return l.mid(campo.size() + 1).trimmed();
    return {};
}

// The program blocks SIGTERM and SIGINT in every thread; the manager it starts must not inherit
// that (it would ignore every request to stop) and must not outlive the terminal.
TEST_F(TrocaTEF, GerenciadorIniciadoOuveSinaisETerminaComOTerminal)
{
    sigset_t termino, antes;
    sigemptyset(&termino);
    sigaddset(&termino, SIGTERM);
    sigaddset(&termino, SIGINT);
    // A child process inherits the signal mask of the thread that starts it, so blocking the two
    // signals here recreates the program's situation for the manager started below.
    pthread_sigmask(SIG_BLOCK, &termino, &antes);
    qint64 pid = 0;
    {
        // Lives in a block of its own because its destruction is the event under test: leaving the
        // block stands for the terminal closing, and the manager must have ended by then.
        TFuncoesPAF paf;
        Prepara(paf, *FGer);
        Dlg.Expect(mtWarning, QStringLiteral("Gerenciador padrão desativado e será ativado automaticamente!"));
        EXPECT_TRUE(paf.VerificaGerenciadorComReinicio(QStringLiteral("falhou")));
        pid = SimuladorServindo(FGer->Pasta());
        ASSERT_GT(pid, 0);
        // The mask is printed as 16 hexadecimal digits, one bit per signal, so all zeros means
        // that the manager blocks none.
        EXPECT_EQ(LinhaStatus(pid, "SigBlk"), "0000000000000000");
    }
    pthread_sigmask(SIG_SETMASK, &antes, nullptr);
    // A stopped manager has either vanished from /proc, which gives an empty line, or is a zombie,
    // state Z, that has ended but was not yet waited for. Both count as ended.
    const QByteArray estado = LinhaStatus(pid, "State");
    EXPECT_TRUE(estado.isEmpty() || estado.startsWith('Z')) << estado.constData();
    EXPECT_EQ(SimuladorServindo(FGer->Pasta()), 0);
    EXPECT_EQ(Dlg.Pending(), 0);
}

TEST_F(TrocaTEF, SemOGerenciadorInstalado)
{
    FGer->Desliga();
    // The text passed to VerificaGerenciadorComReinicio is the last of the three warnings, shown
    // only after the start has failed.
    Dlg.Expect(mtWarning, QStringLiteral("Gerenciador padrão desativado e será ativado automaticamente!"))
        .Expect(mtWarning, QStringLiteral("Applicativo GP não encontrado!"))
        .Expect(mtWarning, QStringLiteral("Erro ao ativar o GP automaticamente. Proceda a ativação manual!"));
    EXPECT_FALSE(Paf.VerificaGerenciadorComReinicio(
        QStringLiteral("Erro ao ativar o GP automaticamente. Proceda a ativação manual!")));
    EXPECT_EQ(Dlg.Pending(), 0);
}

TEST_F(TrocaTEF, ConfirmacaoComGerenciadorParadoDeixaACopiaAoDesistir)
{
    FGer->Desliga();
    GuardaCopia(1, kRespostaGuardada);
    Dlg.Expect(mtWarning, QStringLiteral("Gerenciador padrão desativado e será ativado automaticamente!"))
        .Expect(mtWarning, QStringLiteral("Applicativo GP não encontrado!"))
        .Expect(mtWarning, QStringLiteral("Erro ao ativar o GP automaticamente. Proceda a ativação manual!"))
        .Expect(mtConfirmation, QStringLiteral("O Gerenciador Padrão não responde. Tentar novamente?"), mbNo);
    // Answering No gives up the confirmation and returns false. The copy has to survive, because
    // it is what a later confirmation of this payment would be built from.
    EXPECT_FALSE(Paf.ConfirmaTransacao(1, {}));
    EXPECT_TRUE(Existe(QStringLiteral("INTPOS1.001")));
    EXPECT_EQ(Dlg.Pending(), 0);
}

// ---- The printed receipt's copies

// The receipt on the raw printer from a kept answer written by hand, for each TEF type with VIAS
// off and on: every copy printed once, a cut (eight line ends) between two copies.
class ReciboTEF : public TCupsTeste<TrocaTEF> {
protected:
    // The base set-up comes first, since it makes the program folder and Paf ready. The new queue
    // then becomes the raw printer, and TearDown takes that setting back before the base cleans
    // up.
    void SetUp() override
    {
        TrocaTEF::SetUp();
        NovaFila(QStringLiteral("recibotef"));
        SetRawCurrentPrinter(FFila);
    }
    void TearDown() override
    {
        SetRawCurrentPrinter(QString());
        TrocaTEF::TearDown();
    }
};

TEST_F(ReciboTEF, CadaViaUmaVezComOCorteEntreElas)
{
    const QByteArray cabecalho
        = Crlf("000-000 = CRT\n001-000 = 091500\n009-000 = 0\n010-000 = VISA\n012-000 = 000777\n");
    // One copy in 029 (types 0 and 1 without a cut).
    const QByteArray umaVia = cabecalho + Crlf("028-000 = 2\n029-001 = \"LINHA A\"\n029-002 = \"LINHA B\"\n");
    // Type 1's answer holding both copies, the cut after the customer's second line.
    const QByteArray duasVias = cabecalho
        + Crlf("028-000 = 4\n028-001 = 2\n029-001 = \"CLIENTE A\"\n029-002 = \"CLIENTE B\"\n029-003 = \"LOJA A\"\n"
               "029-004 = \"LOJA B\"\n");
    // Type 2: the customer's copy in 711, the shop's in 715, and the single copy in 029.
    const QByteArray tipo2 = cabecalho
        + Crlf("028-000 = 1\n029-001 = \"UNICA\"\n710-000 = 1\n711-001 = \"CLIENTE\"\n714-000 = 1\n"
               "715-001 = \"LOJA\"\n");
    // Begins with ESC @, which resets the printer. The title comes once per job, ahead of the
    // first copy, and the form feed closes the job, so between two copies there is only the cut.
    const QByteArray titulo("\x1B\x40           CUPOM TEF VINCULADO           \r\n");
    const QByteArray corte("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    const QByteArray ab("LINHA A\r\nLINHA B\r\n");
    const QByteArray cliente("CLIENTE A\r\nCLIENTE B\r\n");
    const QByteArray loja("LOJA A\r\nLOJA B\r\n");
    const struct {
        const char* Nome;
        int Tipo;
        bool ViaUnica;
        QByteArray Resposta;
        QByteArray Esperado;
    } casos[] = {
        { "type 0, two copies from the manager", 0, false, umaVia, titulo + ab + "\x0C" },
        { "type 0, VIAS: its one copy twice", 0, true, umaVia, titulo + ab + corte + ab + "\x0C" },
        { "type 1, both copies cut", 1, false, duasVias, titulo + cliente + corte + loja + "\x0C" },
        // The answer already holds both copies: VIAS prints them once, cut as without it.
        { "type 1, VIAS, both copies cut", 1, true, duasVias, titulo + cliente + corte + loja + "\x0C" },
        { "type 1, one copy, no cut", 1, false, umaVia, titulo + ab + "\x0C" },
        { "type 1, VIAS, one copy twice", 1, true, umaVia, titulo + ab + corte + ab + "\x0C" },
        { "type 2", 2, false, tipo2, titulo + "CLIENTE\r\n" + corte + "LOJA\r\n\x0C" },
        { "type 2, VIAS", 2, true, tipo2, titulo + "CLIENTE\r\n" + corte + "LOJA\r\n\x0C" },
    };
    // The printer's output is compared as one growing whole. This holds its length after the
    // previous case, so only the bytes added by the present job are checked.
    qsizetype antes = 0;
    int trabalhos = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        Paf.sTipoTef = c.Tipo;
        Paf.sTEFViaUnica = c.ViaUnica;
        // Overwrites slot 1 with this case's answer, from which the receipt is then printed.
        GuardaCopia(1, c.Resposta);
        // The callers' copies: two when VIAS is on and the answer has 029 lines.
        const int vias = c.ViaUnica ? 2 : 1;
        EXPECT_TRUE(Paf.ImprimeTransacaoTEFNFCe(1, vias, 1, QStringLiteral("0"), QStringLiteral("0"), 0));
        // The count goes up by one per case, so each call must produce exactly the one job whose
        // bytes are compared next.
        const QByteArray impresso = Impressos(++trabalhos);
        EXPECT_EQ(impresso.mid(antes), c.Esperado);
        antes = impresso.size();
    }
}

} // namespace
