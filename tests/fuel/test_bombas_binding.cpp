// The binding of the two pump controller libraries: every function reaching the simulators with
// its arguments as passed, the dispensing record decoded from hand-written bytes, the fixed
// ControlTech buffers, and libraries that cannot be bound.
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/GTestUi.h"
#include "tests/fuel/BombasTeste.h"

#include <QFileInfo>
#include <cmath>
#include <limits>

using namespace bombasteste;
namespace cbc = uFuncoesPosto;
namespace ct = uFuncoesKerbavin;

namespace {

// Turns literals into the type that Chamadas returns, so that one comparison checks the text, the
// number and the order of the logged calls.
QStringList Linhas(std::initializer_list<const char*> l)
{
    QStringList r;
    for (const char* s : l)
        r << QString::fromUtf8(s);
    return r;
}

// Drives the socket first and the serial link second, then compares the simulator's whole log. The
// log also names the type of each argument: the address of InicializaSocket goes as 8-bit text,
// the other texts as UTF-16.
TEST(BombasBinding, CompanytecEveryFunctionReachesTheSimulatorWithItsArgumentsAsPassed)
{
    // Declared before the first call, because its constructor sets the library paths and the state
    // folder and unloads what an earlier test had bound.
    Estacao e;
    e.Escrever("companytec", "bicos", "01;5.5;1000;S\n02;6;2000;S\n");
    e.Escrever("companytec", "fila", "01;10.5;5.899;12/12/2026;14:30:05\n02;2;6;12/12/2026;14:31:00\n");

    EXPECT_TRUE(cbc::InicializaSocket("127.0.0.1"));
    // Only the low byte carries the answer. The log below shows 256 for a closed link: its low
    // byte is 0, while a test of the whole integer would take it for open.
    EXPECT_NE(cbc::SocketOpen() & 0xFF, 0);
    EXPECT_EQ(cbc::Comunica() & 0xFF, 0); // the serial link is not the one open
    cbc::AlteraPreco(QStringLiteral("01"), 5.899, 3);
    // Read before the queue is touched, so the meter is still the 1000 of the file; the text comes
    // with a decimal comma.
    EXPECT_EQ(cbc::LeSTEncerrante(QStringLiteral("L"), QStringLiteral("01")), QStringLiteral("1000,000"));

    const cbc::TAbastecimentoCBC a = cbc::LeAbastecimento();
    EXPECT_TRUE(a.Encontrado);
    EXPECT_EQ(a.Bico, QStringLiteral("01"));
    EXPECT_EQ(a.Data, QStringLiteral("12/12/2026"));
    EXPECT_EQ(a.Hora, QStringLiteral("14:30:05"));
    EXPECT_DOUBLE_EQ(a.Litros, 10.5);
    EXPECT_DOUBLE_EQ(a.PrecoUnit, 5.899);
    // 10.5 litres at 5.899 make 61.9395, rounded to 61.94. The meter below is the nozzle's 1000
    // plus these 10.5 litres.
    EXPECT_DOUBLE_EQ(a.Total, 61.94);
    EXPECT_DOUBLE_EQ(a.Encerrante, 1010.5);

    const cbc::TAbastecimentoCBC b = cbc::LeAbastecimentoFid2();
    EXPECT_TRUE(b.Encontrado);
    EXPECT_EQ(b.Bico, QStringLiteral("02"));
    // The second record belongs to the other nozzle: 2000 + 2 litres for the meter, 2 x 6 for the
    // total.
    EXPECT_DOUBLE_EQ(b.Encerrante, 2002);
    EXPECT_DOUBLE_EQ(b.Total, 12);

    cbc::FechaSocket();
    // With the socket closed and the serial link opened next, the two state functions swap their
    // answers compared with the start of the test.
    EXPECT_EQ(cbc::SocketOpen() & 0xFF, 0);
    EXPECT_TRUE(cbc::InicializaSerial(1));
    EXPECT_NE(cbc::Comunica() & 0xFF, 0);
    cbc::FechaSerial();

    EXPECT_EQ(e.Chamadas("companytec"),
        Linhas({
            R"(InicializaSocket(ansi:"127.0.0.1") = 1)",
            R"(SocketOpen() = 1)",
            R"(Comunica() = 256)",
            R"(AlteraPreco(utf16:"01", double:5.899, int:3) = 0)",
            R"(LeSTEncerrante(buffer, utf16:"L", utf16:"01") = "1000,000")",
            R"(LeAbastecimento(registro) = bico 01, litros 10.5, encerrante 1010.5)",
            // The second read acknowledges the record the first handed out.
            R"(LeAbastecimentoFid2: confirmado bico 01, litros 10.5)",
            R"(LeAbastecimentoFid2(registro) = bico 02, litros 2, encerrante 2002)",
            R"(FechaSocket())",
            R"(SocketOpen() = 256)",
            R"(InicializaSerial(int:1) = 1)",
            R"(Comunica() = 1)",
            R"(FechaSerial())",
        }));
    // The price reached the nozzle.
    EXPECT_TRUE(e.Ler("companytec", "bicos").contains("01;5.899;1010.5;S"));
}

// The same for the other library, whose functions return 0 on success in these calls and fill
// fixed buffers supplied by the caller. The order matters: the link is opened first and closed
// last, and the dispensing is read before it is erased.
TEST(BombasBinding, ControlTechEveryFunctionReachesTheSimulatorWithItsArgumentsAsPassed)
{
    Estacao e;
    e.Escrever("controltech", "bicos", "01;5.899;1000;L;0\n02;6;2000;P;0\n");
    e.Escrever("controltech", "fila", "01;10.5;5.899;12/12/2026;14:30:05\n");

    ct::TBufferTensoes tensoes;
    ct::TBufferConfig config;
    ct::TBufferStatus status;
    ct::TBufferDisplay display;
    ct::TBufferAbastecimento abastecimento;
    EXPECT_EQ(ct::InicializaCom(1, QStringLiteral("localhost"), 2001), 0);
    EXPECT_EQ(ct::StatusCom(), 0);
    EXPECT_EQ(ct::CommBusy(), 0);
    EXPECT_EQ(ct::GetTensoes(tensoes), 0);
    EXPECT_EQ(ct::SetLog(0), 0);
    EXPECT_EQ(ct::GetConfig(1, 1, config), 0);
    EXPECT_EQ(ct::GetStatusBico(1, status), 0);
    EXPECT_EQ(ct::GetDisplay(2, display), 0);
    EXPECT_EQ(ct::GetAbastecimento(abastecimento), 0);
    EXPECT_EQ(ct::ApagaAbastecimento(1), 0);
    EXPECT_EQ(ct::AutorizaAbastecimento(2), 0);
    // The price text as the program formats it with the terminal's settings.
    EXPECT_EQ(ct::AlteraPreco(1, FormatFloat(QStringLiteral("0.000"), 6.19)), 0);
    EXPECT_EQ(ct::FinalizaCom(), 0);
    // After the link is closed the state is no longer 0; the log below shows 1.
    EXPECT_NE(ct::StatusCom(), 0);

    // The price arrives as "6,190": three decimals and a comma, exactly the text that FormatFloat
    // built, not a number.
    EXPECT_EQ(e.Chamadas("controltech"),
        Linhas({
            R"(InicializaCom(int:1, utf16:"localhost", int:2001) = 0)",
            R"(StatusCom() = 0)",
            R"(CommBusy() = 0)",
            R"(GetTensoes(buffer) = 0)",
            R"(SetLog(int:0) = 0)",
            R"(GetConfig(int:1, int:1, buffer) = 0 "C11A00001020000 00000000#")",
            R"(GetStatusBico(int:1, buffer) = 0 "L0001")",
            R"(GetDisplay(int:2, buffer) = 0 "00020000000000000000")",
            R"(GetAbastecimento(buffer) = 0 "o00000000101143005121226335899000105000000619400101050")",
            R"(ApagaAbastecimento(int:1) = 0)",
            R"(AutorizaAbastecimento(int:2) = 0)",
            R"(AlteraPreco(int:1, utf16:"6,190") = 0)",
            R"(FinalizaCom() = 0)",
            R"(StatusCom() = 1)",
        }));
    // The dispensing has moved the meter from 1000 to 1010.5, and the new price replaced 5.899.
    EXPECT_TRUE(e.Ler("controltech", "bicos").contains("01;6.19;1010.5;L"));
    // Only the state of nozzle 02 differs from the file written above: the authorisation turned P
    // into L.
    EXPECT_TRUE(e.Ler("controltech", "bicos").contains("02;6;2000;L"));
}

TEST(BombasBinding, WideTextsArriveAsUtf16BeyondAscii)
{
    // No nozzle file is written, so the calls with odd nozzle names are refused. That does not
    // matter here, because the log records the arguments even for a refused call.
    Estacao e;
    ASSERT_TRUE(cbc::InicializaSerial(1));
    // Text outside Latin-1 and outside the basic plane: an 8-bit or 32-bit pass would garble it.
    cbc::AlteraPreco(QStringLiteral("Ç€😀"), 1, 3);
    cbc::LeSTEncerrante(QStringLiteral("L"), QStringLiteral("é"));
    ct::InicializaCom(2, QStringLiteral("posto-ção€"), 0);
    ct::AlteraPreco(1, QStringLiteral("½"));
    const QStringList cbcLog = e.Chamadas("companytec");
    // Stops the test here if a line is missing, since the next checks index into the list.
    ASSERT_EQ(cbcLog.size(), 3);
    // The emoji takes two UTF-16 units, a surrogate pair, so a conversion working character by
    // character would lose half of it.
    EXPECT_EQ(cbcLog[1], QStringLiteral(R"(AlteraPreco(utf16:"Ç€😀", double:1, int:3) = recusado: bico desconhecido)"));
    EXPECT_EQ(cbcLog[2], QStringLiteral(R"(LeSTEncerrante(buffer, utf16:"L", utf16:"é") = "FALHA")"));
    EXPECT_EQ(e.Chamadas("controltech"),
        QStringList({ QStringLiteral(R"(InicializaCom(int:2, utf16:"posto-ção€", int:0) = 0)"),
            QStringLiteral(R"(AlteraPreco(int:1, utf16:"½") = 3)") }));
}

// A buffer between guards: the library must fill exactly the buffer's characters.
template <class B> struct Guardado {
    // The members lie in memory in the order of declaration, so a write running off either end of
    // Buffer lands in a guard.
    char16_t Antes[4];
    B Buffer;
    char16_t Depois[4];
    Guardado()
    {
        std::fill(std::begin(Antes), std::end(Antes), u'\xFFFF');
        // The buffer gets the same filler, so a character the library failed to write appears as
        // U+FFFF in the text comparison.
        Buffer.fill(u'\xFFFF');
        std::fill(std::begin(Depois), std::end(Depois), u'\xFFFF');
    }
    bool GuardasIntactas() const
    {
        // U+FFFF is not a character, so ordinary text written over a guard cannot look like the
        // filler.
        auto intacta = [](char16_t c) { return c == u'\xFFFF'; };
        return std::all_of(std::begin(Antes), std::end(Antes), intacta)
            && std::all_of(std::begin(Depois), std::end(Depois), intacta);
    }
};

// B cannot be deduced from a lambda, so callers name the buffer type. The failing asserts leave
// only this helper; the calling test goes on with the next buffer.
template <class B> void ConfereBuffer(size_t tamanho, const QString& esperado, const std::function<int(B&)>& chamar)
{
    SCOPED_TRACE(esperado.toStdString());
    Guardado<B> g;
    // Compares the declared buffer size with the length written out in the test, so a wrong buffer
    // type is caught before the library writes into it.
    ASSERT_EQ(g.Buffer.size(), tamanho);
    ASSERT_EQ(chamar(g.Buffer), 0);
    EXPECT_EQ(ct::Texto(g.Buffer), esperado);
    EXPECT_TRUE(g.GuardasIntactas());
}

TEST(BombasBinding, ControlTechBuffersHoldExactlyTheirLayoutsLength)
{
    Estacao e;
    // The last column is the litres of a dispensing in progress. The display gives 12.345 as
    // 00012345, in thousandths, followed by the amount 00007282, in hundredths.
    e.Escrever("controltech", "bicos", "01;5.899;1000;A;12.345\n02;6;0;L;0\n");
    e.Escrever("controltech", "fila", "02;1.5;6;01/02/2027;08:09:10\n");
    ASSERT_EQ(ct::InicializaCom(1, QStringLiteral("localhost"), 2001), 0);

    ConfereBuffer<ct::TBufferTensoes>(
        21, QStringLiteral("220221219127128126060"), [](auto& b) { return ct::GetTensoes(b); });
    // The first character is the state column of the nozzle file, A for nozzle 1 and L for nozzle
    // 2.
    ConfereBuffer<ct::TBufferStatus>(5, QStringLiteral("A0000"), [](auto& b) { return ct::GetStatusBico(1, b); });
    ConfereBuffer<ct::TBufferStatus>(5, QStringLiteral("L0001"), [](auto& b) { return ct::GetStatusBico(2, b); });
    // 12.345 L running at 5.899: 72.82.
    ConfereBuffer<ct::TBufferDisplay>(
        20, QStringLiteral("00010001234500007282"), [](auto& b) { return ct::GetDisplay(1, b); });
    // The text itself has 54 characters, so 37 blanks follow. It ends in 00000150, the meter in
    // hundredths: 0 in the file plus the 1.5 litres dispensed.
    ConfereBuffer<ct::TBufferAbastecimento>(91,
        // Blanks after the meter, up to 91.
        QStringLiteral("o00000000102080910010227336000000015000000090000000150").leftJustified(91, u' '),
        [](auto& b) { return ct::GetAbastecimento(b); });
    ConfereBuffer<ct::TBufferConfig>(
        25, QStringLiteral("C11A00001020000 00000000#"), [](auto& b) { return ct::GetConfig(1, 1, b); });
    // Two different arguments show their order: they appear right after the C as 64, and would
    // read 46 if swapped.
    ConfereBuffer<ct::TBufferConfig>(
        25, QStringLiteral("C64U00000000000 00000000#"), [](auto& b) { return ct::GetConfig(6, 4, b); });
}

// ---- the dispensing record, from bytes written by hand -------------------------------------

QByteArray Registro(int tamanho)
{
    // Starting from zeros, a field that a test does not write reads as zero or as an empty text.
    return QByteArray(tamanho, '\0');
}

void Por(QByteArray& r, int pos, const QByteArray& bytes)
{
    // Replaces as many bytes as it inserts, so the positions of the other fields stay put. A write
    // past the end would lengthen the record.
    r.replace(pos, bytes.size(), bytes);
}

// Nozzle 01, 12/12/2026 14:30:05, 10.5 L at 5.899 = 61.94; meter 1010.5 at the layout's place.
QByteArray Completo(int tamanho, int posEncerrante)
{
    // The total and the price are integers with four implied decimals, so 619400 is 61.94 and
    // 58990 is 5.899; litres and meter are doubles. The numbers are stored with the low byte
    // first.
    QByteArray r = Registro(tamanho);
    Por(r, 0, QByteArray("\x01", 1));
    Por(r, 8, QByteArray("\x88\x73\x09\x00\x00\x00\x00\x00", 8)); // 619400
    Por(r, 16, QByteArray("\x00\x00\x00\x00\x00\x00\x25\x40", 8)); // 10.5
    Por(r, 24, QByteArray("\x6e\xe6\x00\x00\x00\x00\x00\x00", 8)); // 58990
    // A text is a length byte followed by its characters. The literal is split because a hex
    // escape takes every hex digit after it: written together, the digits of 01 would join the
    // escape.
    Por(r, 41,
        QByteArray("\x02"
                   "01",
            3));
    // Length byte and ten characters take positions 44 to 54, so the time's length byte follows
    // directly at 55.
    Por(r, 44,
        QByteArray("\x0a"
                   "12/12/2026",
            11));
    Por(r, 55,
        QByteArray("\x08"
                   "14:30:05",
            9));
    // The one field whose place differs between the layouts: 128 in A, 160 in B.
    Por(r, posEncerrante, QByteArray("\x00\x00\x00\x00\x00\x94\x8f\x40", 8)); // 1010.5
    return r;
}

TEST(BombasBinding, DecodesLayoutsAAndBFromHandWrittenBytes)
{
    struct Caso {
        const char* nome;
        cbc::TLayoutAbastecimento layout;
        QByteArray bytes;
    };
    // B carries another value at A's meter place: it must not be taken.
    QByteArray b = Completo(208, 160);
    // Were the meter of B read from position 128, the result would be 2002 instead of 1010.5.
    Por(b, 128, QByteArray("\x00\x00\x00\x00\x00\x48\x9f\x40", 8)); // 2002
    const Caso casos[] = {
        { "A", cbc::laSimples, Completo(144, 128) },
        { "B", cbc::laIdentificado, b },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const cbc::TAbastecimentoCBC a = cbc::DecodificaAbastecimento(c.bytes, c.layout);
        EXPECT_TRUE(a.Encontrado);
        EXPECT_DOUBLE_EQ(a.Total, 61.94);
        EXPECT_DOUBLE_EQ(a.Litros, 10.5);
        EXPECT_DOUBLE_EQ(a.PrecoUnit, 5.899);
        EXPECT_EQ(a.Bico, QStringLiteral("01"));
        EXPECT_EQ(a.Data, QStringLiteral("12/12/2026"));
        EXPECT_EQ(a.Hora, QStringLiteral("14:30:05"));
        EXPECT_DOUBLE_EQ(a.Encerrante, 1010.5);
    }

    // A found flag of any non-zero value counts; a negative total stays negative.
    QByteArray n = Completo(144, 128);
    Por(n, 0, "\x7f");
    // An amount of -15000 with four implied decimals is -1.5, so the eight bytes have to be read
    // as a signed number.
    Por(n, 8, QByteArray("\x68\xc5\xff\xff\xff\xff\xff\xff", 8)); // -15000
    const cbc::TAbastecimentoCBC neg = cbc::DecodificaAbastecimento(n, cbc::laSimples);
    EXPECT_TRUE(neg.Encontrado);
    EXPECT_DOUBLE_EQ(neg.Total, -1.5);
}

TEST(BombasBinding, AFlagOfZeroReadsNothing)
{
    // The other fields keep their values, so the empty results below come from the flag and not
    // from an empty record. The flag byte needs its length given, because a plain literal would
    // end at the zero and replace nothing.
    QByteArray r = Completo(144, 128);
    Por(r, 0, QByteArray("\x00", 1));
    const cbc::TAbastecimentoCBC a = cbc::DecodificaAbastecimento(r, cbc::laSimples);
    EXPECT_FALSE(a.Encontrado);
    EXPECT_EQ(a.Bico, QString());
    EXPECT_EQ(a.Litros, 0);
    EXPECT_EQ(a.Total, 0);
    EXPECT_EQ(a.Encerrante, 0);
    // Even a flag-0 record that is not a number anywhere.
    Por(r, 16, QByteArray("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8));
    // The same bytes in the litres field raise an error when the flag is set, so the flag has to
    // be looked at before the numbers are checked.
    EXPECT_NO_THROW(cbc::DecodificaAbastecimento(r, cbc::laSimples));
}

TEST(BombasBinding, OverLongLengthBytesAreCutToTheirFields)
{
    struct Caso {
        const char* nome;
        cbc::TLayoutAbastecimento layout;
        int tamanho, posEncerrante, maxHora;
    };
    // The room for the time runs from position 56, after its length byte, to the meter: 128 - 56 =
    // 72 characters in A and 160 - 56 = 104 in B.
    for (const Caso& c :
        { Caso { "A", cbc::laSimples, 144, 128, 72 }, Caso { "B", cbc::laIdentificado, 208, 160, 104 } }) {
        SCOPED_TRACE(c.nome);
        QByteArray r = Completo(c.tamanho, c.posEncerrante);
        // Nozzle of 200 characters, date of 255, time of 255: each field's own bytes only.
        Por(r, 41,
            QByteArray("\xc8"
                       "01",
                3));
        Por(r, 44,
            QByteArray("\xff"
                       "12/12/2026",
                11));
        Por(r, 55,
            QByteArray("\xff"
                       "14:30:05",
                9));
        const cbc::TAbastecimentoCBC a = cbc::DecodificaAbastecimento(r, c.layout);
        // The nozzle has two characters between its length byte at 41 and the date at 44, whatever
        // the length byte says.
        EXPECT_EQ(a.Bico, QStringLiteral("01"));
        EXPECT_EQ(a.Data, QStringLiteral("12/12/2026"));
        // The time stops before the meter.
        EXPECT_EQ(a.Hora.size(), c.maxHora);
        EXPECT_TRUE(a.Hora.startsWith(QStringLiteral("14:30:05")));
        EXPECT_DOUBLE_EQ(a.Encerrante, 1010.5);
    }
    // A record cut short reads its missing bytes as zero.
    const cbc::TAbastecimentoCBC curto = cbc::DecodificaAbastecimento(Completo(144, 128).left(50), cbc::laSimples);
    EXPECT_TRUE(curto.Encontrado);
    EXPECT_EQ(curto.Bico, QStringLiteral("01"));
    // Of 50 bytes, positions 45 to 49 hold the first five characters of the date. Its length byte
    // still says ten, so the other five come out as null characters.
    EXPECT_EQ(curto.Data, QStringLiteral("12/12") + QString(5, QChar(0)));
    // The time's length byte, at 55, lies beyond the cut and reads as zero.
    EXPECT_EQ(curto.Hora, QString());
    EXPECT_EQ(curto.Encerrante, 0);
}

TEST(BombasBinding, ALitreOrMeterThatIsNotANumberIsRefused)
{
    // The lengths are given because both values begin with zero bytes, at which a plain literal
    // would end.
    const QByteArray nan("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8);
    const QByteArray inf("\x00\x00\x00\x00\x00\x00\xf0\x7f", 8);
    for (int pos : { 16, 128 })
        for (const QByteArray& v : { nan, inf }) {
            // A new record for each of the four combinations, so that the error can come only from
            // the value just written at this position.
            QByteArray r = Completo(144, 128);
            Por(r, pos, v);
            EXPECT_THROW(cbc::DecodificaAbastecimento(r, cbc::laSimples), EConvertError) << pos;
        }
}

// ---- libraries that cannot be bound --------------------------------------------------------

TEST(BombasBinding, ALibraryLackingOneExportIsRefusedWithItsNameThroughTheDialogService)
{
    Estacao e;
    struct Caso {
        QString incompleta;
        const char* variavel;
        const char* funcao;
        // Each case calls a function other than the missing one, which shows that binding checks
        // the whole list of exports before the first call goes through.
        std::function<void()> chamar;
        std::function<void()> descarregar;
    };
    const Caso casos[] = {
        { CompanytecIncompleta(), "TIVENCO_COMPANYTEC_LIB", "LeAbastecimentoFid2", [] { cbc::InicializaSerial(1); },
            cbc::DescarregaBiblioteca },
        { ControlTechIncompleta(), "TIVENCO_CONTROLTECH_LIB", "GetDisplay", [] { ct::StatusCom(); },
            ct::DescarregaBiblioteca },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.funcao);
        // A library already bound would go on answering, and the changed variable would not be
        // looked at.
        c.descarregar();
        qputenv(c.variavel, c.incompleta.toUtf8());
        const QString mensagem
            = QStringLiteral("A função \"%1\" não foi encontrada na biblioteca do concentrador \"%2\".")
                  .arg(QString::fromLatin1(c.funcao), c.incompleta);
        // Even a function the library has is refused: the library is bound whole or not at all.
        try {
            c.chamar();
            // Reached only if the call returned normally.
            ADD_FAILURE() << "no exception";
        } catch (const EBibliotecaConcentrador& x) {
            EXPECT_EQ(x.Message(), mensagem);
        }
        // The same failure seen by the user: RunGuarded returns false and the message arrives as
        // an error dialog. Pending at 0 proves that the expected dialog was really shown.
        TScriptedDialogs dialogos;
        dialogos.Expect(mtError, mensagem);
        EXPECT_FALSE(RunGuarded(c.chamar));
        EXPECT_EQ(dialogos.Pending(), 0);

        // Once the path names a whole library, the next call binds it.
        qputenv(c.variavel,
            (c.variavel == std::string("TIVENCO_COMPANYTEC_LIB") ? CompanytecSim() : ControlTechSim()).toUtf8());
        // Nothing is unloaded in between, so a failed binding must leave no half-bound state that
        // would block a new attempt. The variable's name is compared as std::string because two
        // char pointers would be compared by address.
        EXPECT_NO_THROW(c.chamar());
    }
}

TEST(BombasBinding, AMissingLibraryNamesItsPathAndTheLoadersError)
{
    Estacao e;
    QTemporaryDir vazia;
    // The folder is new and empty, so nothing exists at this path until the second half of the
    // test writes a file there.
    const QString caminho = vazia.filePath(QStringLiteral("libcompanytec.so"));
    qputenv("TIVENCO_COMPANYTEC_LIB", caminho.toUtf8());
    cbc::DescarregaBiblioteca();
    // The path appears twice in the expected text, once in quotes and once as the start of the
    // loader's message; arg fills both places marked %1.
    TScriptedDialogs dialogos;
    // The loader's own words follow the path, in the machine's language.
    dialogos.ExpectContaining(
        mtError, QStringLiteral("Não foi possível carregar a biblioteca do concentrador \"%1\": %1: ").arg(caminho));
    EXPECT_FALSE(RunGuarded([] { cbc::Comunica(); }));
    EXPECT_EQ(dialogos.Pending(), 0);

    // A file that is not a library at all.
    QFile lixo(caminho);
    ASSERT_TRUE(lixo.open(QIODevice::WriteOnly));
    lixo.write("not an ELF file");
    // Closed before the loader opens it, so that the text is on disk and not still in the file's
    // buffer.
    lixo.close();
    try {
        // The second half goes through the other binding, which has to be unloaded so that its
        // next call loads from the new path.
        ct::DescarregaBiblioteca();
        qputenv("TIVENCO_CONTROLTECH_LIB", caminho.toUtf8());
        ct::StatusCom();
        ADD_FAILURE() << "no exception";
    } catch (const EBibliotecaConcentrador& x) {
        // Only the beginning is compared, because the rest is the loader's own text.
        EXPECT_TRUE(x.Message().startsWith(
            QStringLiteral("Não foi possível carregar a biblioteca do concentrador \"%1\": ").arg(caminho)))
            << x.Message().toStdString();
    }
}

TEST(BombasBinding, WithoutTheVariablesTheLibrariesComeFromTheProgramsFolder)
{
    Estacao e;
    // The constructor of Estacao has just set both variables; without them the path falls back to
    // the program's folder.
    qunsetenv("TIVENCO_COMPANYTEC_LIB");
    qunsetenv("TIVENCO_CONTROLTECH_LIB");
    Descarregar();
    // The simulators are built into the program's folder.
    SetProgramFolder(QFileInfo(CompanytecSim()).absolutePath());
    // Canonical paths make two spellings of one file equal. They are empty for a file that does
    // not exist, so the two calls that follow confirm that the libraries really load from there.
    EXPECT_EQ(QFileInfo(cbc::CaminhoBiblioteca()).canonicalFilePath(), QFileInfo(CompanytecSim()).canonicalFilePath());
    EXPECT_EQ(QFileInfo(ct::CaminhoBiblioteca()).canonicalFilePath(), QFileInfo(ControlTechSim()).canonicalFilePath());
    EXPECT_TRUE(cbc::InicializaSerial(2));
    EXPECT_EQ(ct::InicializaCom(1, QStringLiteral("x"), 0), 0);

    // A folder without them refuses with the folder's path.
    QTemporaryDir outra;
    SetProgramFolder(outra.path());
    // Without this the libraries bound from the first folder would still answer and the refusal
    // would not be seen.
    Descarregar();
    EXPECT_THROW(cbc::Comunica(), EBibliotecaConcentrador);
    EXPECT_TRUE(cbc::CaminhoBiblioteca().startsWith(outra.path()));
    // The folder is set for the whole process and the destructor of Estacao does not reset it, so
    // a later test would otherwise look in a temporary folder that is gone.
    SetProgramFolder(QString());
}

} // namespace
