// The simulated pump controllers on their own: the queue of dispensings and the meters, scripted
// jumps and failures, the ControlTech record kept until deleted, the refusals and a fresh station.
#include "tests/fuel/BombasTeste.h"

#include <algorithm>
#include <dlfcn.h>
#include <functional>
#include <vector>

using namespace bombasteste;
namespace cbc = uFuncoesPosto;
namespace ct = uFuncoesKerbavin;

namespace {

TEST(BombasSimuladores, CompanytecPopsThreeDispensingsInOrderWithTheMetersContinuing)
{
    Estacao e;
    // The fields are nozzle, price, meter and active flag, so nozzle 01 starts at 1000 and nozzle
    // 02 at 500.
    e.Escrever("companytec", "bicos", "01;5;1000;S\n02;6;500;S\n");
    // A malformed line and one of an unknown nozzle are dropped on the way.
    e.Escrever("companytec", "fila",
        "01;10;5;12/12/2026;10:00:00\n"
        "01;dez;5\n"
        "02;4.25;6;12/12/2026;10:01:00\n"
        "07;1;1\n"
        "01;5.5;5;12/12/2026;10:02:00\n");
    // The link has to be open before the reads below, because a closed link finds no record and
    // leaves the queue alone.
    ASSERT_TRUE(cbc::InicializaSerial(3));

    struct Esperado {
        const char* bico;
        double litros, encerrante;
        const char* hora;
    };
    // Nozzle 01 goes 1000 + 10 = 1010 and later 1010 + 5.5 = 1015.5; between the two, nozzle 02
    // goes 500 + 4.25 = 504.25 without touching the other meter.
    const Esperado esperados[] = {
        { "01", 10, 1010, "10:00:00" },
        { "02", 4.25, 504.25, "10:01:00" },
        { "01", 5.5, 1015.5, "10:02:00" },
    };
    for (const Esperado& x : esperados) {
        SCOPED_TRACE(x.hora);
        const cbc::TAbastecimentoCBC a = cbc::LeAbastecimento();
        ASSERT_TRUE(a.Encontrado);
        EXPECT_EQ(a.Bico, QString::fromLatin1(x.bico));
        EXPECT_DOUBLE_EQ(a.Litros, x.litros);
        EXPECT_DOUBLE_EQ(a.Encerrante, x.encerrante);
        EXPECT_EQ(a.Hora, QString::fromLatin1(x.hora));
    }
    // This read finds nothing, but it also acknowledges the third record. The stored meter moves
    // at the acknowledgement, so without this call nozzle 01 would still read 1010,000 below.
    EXPECT_FALSE(cbc::LeAbastecimentoFid2().Encontrado);
    EXPECT_EQ(cbc::LeSTEncerrante(QStringLiteral("L"), QStringLiteral("01")), QStringLiteral("1015,500"));
    EXPECT_EQ(cbc::LeSTEncerrante(QStringLiteral("L"), QStringLiteral("02")), QStringLiteral("504,250"));
    // Dropped lines are logged whole behind a "# " mark, and the empty read is logged under the
    // name of the reader that made it.
    const QStringList log = e.Chamadas("companytec");
    EXPECT_TRUE(log.contains(QStringLiteral("# fila: linha descartada: 01;dez;5")));
    EXPECT_TRUE(log.contains(QStringLiteral("# fila: linha descartada: 07;1;1")));
    EXPECT_TRUE(log.contains(QStringLiteral("LeAbastecimentoFid2(registro) = vazio")));
}

// The jump is the optional sixth field of a queue line. It is added to the meter before that
// line's litres, so it shows as a gap between the end of one record and the start of the next.
TEST(BombasSimuladores, AScriptedJumpBreaksTheMeter)
{
    Estacao e;
    e.Escrever("companytec", "bicos", "01;5;1000;S\n");
    // 250 L pass the meter unseen before the second dispensing; a negative jump runs it back.
    e.Escrever("companytec", "fila",
        "01;10;5;12/12/2026;10:00:00\n"
        "01;10;5;12/12/2026;10:05:00;250\n"
        "01;1;5;12/12/2026;10:09:00;-0.5\n");
    ASSERT_TRUE(cbc::InicializaSocket("10.0.0.5"));
    const cbc::TAbastecimentoCBC a = cbc::LeAbastecimento();
    const cbc::TAbastecimentoCBC b = cbc::LeAbastecimento();
    const cbc::TAbastecimentoCBC c = cbc::LeAbastecimento();
    EXPECT_DOUBLE_EQ(a.Encerrante, 1010);
    // The second starts at 1010 + 250, not where the first ended.
    EXPECT_DOUBLE_EQ(b.Encerrante - b.Litros, 1260);
    // The second record ended at 1260 + 10 = 1270, so the jump of -0.5 makes the third start at
    // 1269.5. Taking the litres off the final meter isolates that start.
    EXPECT_DOUBLE_EQ(c.Encerrante - c.Litros, 1269.5);

    // ControlTech takes the same script.
    e.Escrever("controltech", "bicos", "01;5;1000;L;0\n");
    e.Escrever("controltech", "fila", "01;10;5;12/12/2026;10:00:00;250\n");
    ASSERT_EQ(ct::InicializaCom(1, QStringLiteral("h"), 0), 0);
    ct::TBufferAbastecimento r;
    ASSERT_EQ(ct::GetAbastecimento(r), 0);
    // The meter sits at offset 46 as eight digits with two implied decimals: 1000 + 250 + 10 =
    // 1260.00 becomes 00126000.
    EXPECT_EQ(ct::Texto(r).mid(46, 8), QStringLiteral("00126000"));
}

// A closed link, an inactive or unknown nozzle and a wrong mode all answer the same text, so a
// caller cannot tell them apart from the result.
TEST(BombasSimuladores, CompanytecMeterReadsAndTheirFailures)
{
    Estacao e;
    e.Escrever("companytec", "bicos", "01;5;12345.678;S\n02;5;200;S\n03;5;7;N\n");
    // Link closed: nothing is read.
    EXPECT_EQ(cbc::LeSTEncerrante(QStringLiteral("L"), QStringLiteral("01")), QStringLiteral("FALHA"));
    ASSERT_TRUE(cbc::InicializaSerial(1));
    // A line holds the function, the forced answer and, optionally, the nozzle it applies to.
    // Nozzle 02 is active and would otherwise read 200,000. The link is already open, so the
    // script takes effect without reopening it.
    e.Escrever("companytec", "falhas", "LeSTEncerrante;FALHA;02\n");
    struct Caso {
        const char* modo;
        const char* bico;
        const char* resposta;
    };
    const Caso casos[] = {
        { "L", "01", "12345,678" }, { "L", "02", "FALHA" }, // forced for nozzle 02 only
        { "L", "03", "FALHA" }, // inactive nozzle
        { "L", "09", "FALHA" }, // unknown nozzle
        { "X", "01", "FALHA" }, // a mode the controller does not know
    };
    for (const Caso& c : casos)
        EXPECT_EQ(cbc::LeSTEncerrante(QString::fromLatin1(c.modo), QString::fromLatin1(c.bico)),
            QString::fromLatin1(c.resposta))
            << c.bico;

    // A forced answer for every nozzle, any text.
    e.Escrever("companytec", "falhas", "LeSTEncerrante;99999\n");
    EXPECT_EQ(cbc::LeSTEncerrante(QStringLiteral("L"), QStringLiteral("01")), QStringLiteral("99999"));
}

TEST(BombasSimuladores, CompanytecLinkScriptsAndRefusals)
{
    Estacao e;
    e.Escrever("companytec", "fila", "01;1;5;12/12/2026;10:00:00\n");
    // A closed link reads nothing and keeps the queue.
    EXPECT_FALSE(cbc::LeAbastecimento().Encontrado);
    // The low byte carries the answer, and in 0x100 it is zero. Testing the whole int would take
    // this closed link for an open one, which is why the later checks mask with 0xFF.
    EXPECT_EQ(cbc::Comunica(), 0x100);
    EXPECT_FALSE(cbc::InicializaSerial(0));
    EXPECT_FALSE(cbc::InicializaSocket(QByteArray()));

    // Unreachable controller: nothing opens, whatever is called.
    e.Escrever("companytec", "enlace", "fora\n");
    EXPECT_FALSE(cbc::InicializaSerial(1));
    EXPECT_FALSE(cbc::InicializaSocket("127.0.0.1"));
    cbc::FechaSerial();
    EXPECT_EQ(cbc::Comunica() & 0xFF, 0);
    EXPECT_FALSE(cbc::LeAbastecimento().Encontrado);
    // The calls must leave the script as it was. If an opening or FechaSerial rewrote this file,
    // the controller would become reachable again by itself.
    EXPECT_EQ(e.Ler("companytec", "enlace"), "fora\n");

    // Forced answers of the link calls.
    e.Escrever("companytec", "enlace", "");
    // A forced answer is tied to its function: InicializaSocket fails, while InicializaSerial,
    // which has no line here, still opens the link.
    e.Escrever("companytec", "falhas", "InicializaSocket;0\nComunica;7\n");
    EXPECT_FALSE(cbc::InicializaSocket("127.0.0.1"));
    EXPECT_TRUE(cbc::InicializaSerial(1));
    EXPECT_EQ(cbc::Comunica(), 7);

    // Price changes: an unknown nozzle and impossible prices are refused, the link being open.
    e.Escrever("companytec", "falhas", "");
    e.LimparChamadas("companytec");
    cbc::AlteraPreco(QStringLiteral("09"), 5, 3);
    cbc::AlteraPreco(QStringLiteral("01"), -1, 3);
    // NaN compares false with any number, so a check such as price <= 0 would let it through; it
    // needs its own case.
    cbc::AlteraPreco(QStringLiteral("01"), std::numeric_limits<double>::quiet_NaN(), 3);
    cbc::AlteraPreco(QStringLiteral("01"), 5, 9);
    cbc::FechaSerial();
    // Nozzle and price are both acceptable here, which leaves the closed link as the reason for
    // the refusal.
    cbc::AlteraPreco(QStringLiteral("01"), 5, 3);
    // The log was emptied just before, so comparing the whole list also fixes the order of the
    // calls and shows that no other line was written.
    EXPECT_EQ(e.Chamadas("companytec"),
        QStringList({
            QStringLiteral(R"(AlteraPreco(utf16:"09", double:5, int:3) = recusado: bico desconhecido)"),
            QStringLiteral(R"(AlteraPreco(utf16:"01", double:-1, int:3) = recusado: preço inválido)"),
            QStringLiteral(R"(AlteraPreco(utf16:"01", double:nan, int:3) = recusado: preço inválido)"),
            QStringLiteral(R"(AlteraPreco(utf16:"01", double:5, int:9) = recusado: preço inválido)"),
            QStringLiteral(R"(FechaSerial())"),
            QStringLiteral(R"(AlteraPreco(utf16:"01", double:5, int:3) = recusado: enlace fechado)"),
        }));
    // The dispensing is still waiting.
    EXPECT_TRUE(e.Ler("companytec", "fila").startsWith("01;1;5;"));
}

// Reading and removing are separate steps: GetAbastecimento repeats the same record until
// ApagaAbastecimento receives its number, so a caller interrupted between the two can read it
// again.
TEST(BombasSimuladores, ControlTechKeepsTheOldestRecordUntilItIsDeleted)
{
    Estacao e;
    e.Escrever("controltech", "bicos", "01;5;1000;L;0\n02;6;300;L;0\n");
    e.Escrever("controltech", "fila",
        "01;10;5;12/12/2026;10:00:00\n"
        "02;2;6;12/12/2026;10:01:00\n"
        "01;3;5;12/12/2026;10:02:00\n");
    ASSERT_EQ(ct::InicializaCom(1, QStringLiteral("h"), 0), 0);
    ct::TBufferStatus s;
    ASSERT_EQ(ct::GetStatusBico(1, s), 0);
    // The nozzle's status letter is followed by its waiting records in four digits. Two of the
    // three queued lines are for nozzle 01, hence 0002.
    EXPECT_EQ(ct::Texto(s), QStringLiteral("L0002"));

    ct::TBufferAbastecimento r1, r2;
    ASSERT_EQ(ct::GetAbastecimento(r1), 0);
    ASSERT_EQ(ct::GetAbastecimento(r2), 0);
    EXPECT_EQ(ct::Texto(r1), ct::Texto(r2));
    EXPECT_EQ(ct::Texto(r1).mid(6, 4), QStringLiteral("0001"));
    // Only the oldest may go.
    EXPECT_EQ(ct::ApagaAbastecimento(2), 5);
    EXPECT_EQ(ct::ApagaAbastecimento(1), 0);

    struct Esperado {
        const char* numero;
        const char* bico;
        const char* encerrante;
    };
    // The meters are in hundredths: 300 + 2 = 302.00 gives 00030200, and 1000 + 10 + 3 = 1013.00
    // gives 00101300. The deleted first record still counts in nozzle 01's total.
    for (const Esperado& x : { Esperado { "0002", "02", "00030200" }, Esperado { "0003", "01", "00101300" } }) {
        ct::TBufferAbastecimento r;
        ASSERT_EQ(ct::GetAbastecimento(r), 0);
        EXPECT_EQ(ct::Texto(r).mid(6, 4), QString::fromLatin1(x.numero));
        EXPECT_EQ(ct::Texto(r).mid(10, 2), QString::fromLatin1(x.bico));
        EXPECT_EQ(ct::Texto(r).mid(46, 8), QString::fromLatin1(x.encerrante));
        // The number to delete is read from offset 6 of the record itself. Without this deletion
        // the next turn would get the same record again.
        EXPECT_EQ(ct::ApagaAbastecimento(ct::Texto(r).mid(6, 4).toInt()), 0);
    }
    ct::TBufferAbastecimento vazio;
    // The marks show that an empty queue answers 4 and writes none of the 91 characters, so a
    // caller must look at the code before using the buffer.
    vazio.fill(u'#');
    EXPECT_EQ(ct::GetAbastecimento(vazio), 4);
    EXPECT_EQ(ct::Texto(vazio), QString(91, u'#'));
    // With an empty queue the answer is 4, not the 5 given for a number that is not the oldest.
    EXPECT_EQ(ct::ApagaAbastecimento(4), 4);
    ASSERT_EQ(ct::GetStatusBico(1, s), 0);
    EXPECT_EQ(ct::Texto(s), QStringLiteral("L0000"));
    EXPECT_TRUE(e.Ler("controltech", "bicos").contains("01;5;1013;L"));
}

TEST(BombasSimuladores, ControlTechRefusals)
{
    Estacao e;
    e.Escrever("controltech", "bicos", "01;5;1000;L;0\n");
    e.Escrever("controltech", "fila", "01;1;5;12/12/2026;10:00:00\n");
    ct::TBufferTensoes t;
    ct::TBufferConfig c;
    ct::TBufferStatus s;
    ct::TBufferDisplay d;
    ct::TBufferAbastecimento a;
    struct Caso {
        const char* nome;
        // The lambdas capture the buffers by reference, so the calls see the marks filled in after
        // the table is built.
        std::function<int()> chamar;
    };
    // Every read with the link closed answers 1 and writes nothing.
    const Caso fechado[] = {
        { "StatusCom", [] { return ct::StatusCom(); } },
        { "CommBusy", [] { return ct::CommBusy(); } },
        { "GetTensoes", [&] { return ct::GetTensoes(t); } },
        { "GetConfig", [&] { return ct::GetConfig(1, 1, c); } },
        { "GetStatusBico", [&] { return ct::GetStatusBico(1, s); } },
        { "GetDisplay", [&] { return ct::GetDisplay(1, d); } },
        { "GetAbastecimento", [&] { return ct::GetAbastecimento(a); } },
        { "ApagaAbastecimento", [] { return ct::ApagaAbastecimento(1); } },
        { "AutorizaAbastecimento", [] { return ct::AutorizaAbastecimento(1); } },
        { "AlteraPreco", [] { return ct::AlteraPreco(1, QStringLiteral("5.000")); } },
    };
    t.fill(u'#');
    c.fill(u'#');
    s.fill(u'#');
    d.fill(u'#');
    a.fill(u'#');
    for (const Caso& x : fechado)
        EXPECT_EQ(x.chamar(), 1) << x.nome;
    EXPECT_EQ(
        ct::Texto(t) + ct::Texto(c) + ct::Texto(s) + ct::Texto(d) + ct::Texto(a), QString(21 + 25 + 5 + 20 + 91, u'#'));

    ASSERT_EQ(ct::InicializaCom(1, QStringLiteral("h"), 0), 0);
    // Code 2 is an unknown nozzle, 3 an argument out of range or a price that is not a positive
    // number, and 5 a record that is not the oldest: record 1 is waiting, so deleting 2 is
    // refused.
    const std::pair<Caso, int> recusas[] = {
        { { "GetStatusBico(9)", [&] { return ct::GetStatusBico(9, s); } }, 2 },
        { { "GetDisplay(9)", [&] { return ct::GetDisplay(9, d); } }, 2 },
        { { "AutorizaAbastecimento(9)", [] { return ct::AutorizaAbastecimento(9); } }, 2 },
        { { "AlteraPreco(9)", [] { return ct::AlteraPreco(9, QStringLiteral("5.000")); } }, 2 },
        { { "AlteraPreco text", [] { return ct::AlteraPreco(1, QStringLiteral("5 reais")); } }, 3 },
        { { "AlteraPreco zero", [] { return ct::AlteraPreco(1, QStringLiteral("0.000")); } }, 3 },
        { { "GetConfig(0,1)", [&] { return ct::GetConfig(0, 1, c); } }, 3 },
        { { "GetConfig(7,1)", [&] { return ct::GetConfig(7, 1, c); } }, 3 },
        { { "GetConfig(1,0)", [&] { return ct::GetConfig(1, 0, c); } }, 3 },
        { { "GetConfig(1,5)", [&] { return ct::GetConfig(1, 5, c); } }, 3 },
        { { "ApagaAbastecimento(2)", [] { return ct::ApagaAbastecimento(2); } }, 5 },
    };
    for (const auto& [x, codigo] : recusas)
        EXPECT_EQ(x.chamar(), codigo) << x.nome;
    EXPECT_EQ(ct::Texto(c) + ct::Texto(s) + ct::Texto(d), QString(25 + 5 + 20, u'#'));

    // Scripted errors, and an unreachable controller.
    e.Escrever("controltech", "falhas", "StatusCom;7\nGetDisplay;9;01\n");
    EXPECT_EQ(ct::StatusCom(), 7);
    EXPECT_EQ(ct::CommBusy(), 0);
    EXPECT_EQ(ct::GetDisplay(1, d), 9);
    // The link is closed first; otherwise it could still be up after the failed openings below,
    // and the final StatusCom check would prove nothing.
    ct::FinalizaCom();
    e.Escrever("controltech", "falhas", "");
    e.Escrever("controltech", "enlace", "fora\n");
    EXPECT_EQ(ct::InicializaCom(1, QStringLiteral("h"), 0), 1);
    e.Escrever("controltech", "enlace", "");
    e.Escrever("controltech", "falhas", "InicializaCom;12\n");
    EXPECT_EQ(ct::InicializaCom(1, QStringLiteral("h"), 0), 12);
    EXPECT_NE(ct::StatusCom(), 0);
}

TEST(BombasSimuladores, AFreshStateFolderIsAFreshStation)
{
    Estacao usada;
    usada.Escrever("companytec", "fila", "01;10;5;12/12/2026;10:00:00\n");
    usada.Escrever("controltech", "fila", "02;10;5;12/12/2026;10:00:00\n");
    ASSERT_TRUE(cbc::InicializaSocket("127.0.0.1"));
    cbc::AlteraPreco(QStringLiteral("01"), 5.5, 3);
    ASSERT_TRUE(cbc::LeAbastecimento().Encontrado);
    // The next read acknowledges it: the nozzle keeps its meter.
    ASSERT_FALSE(cbc::LeAbastecimento().Encontrado);
    ASSERT_EQ(ct::InicializaCom(1, QStringLiteral("h"), 0), 0);
    ASSERT_EQ(ct::ApagaAbastecimento(1), 0);

    QTemporaryDir nova;
    // Only the variable changes and the libraries are not unloaded, so anything they kept in
    // memory from the first folder would show in the checks below.
    qputenv("TIVENCO_PUMPSIM_DIR", nova.path().toUtf8());
    // Nothing open, nothing waiting, nozzles 01 to 04 at meter 0.
    EXPECT_EQ(cbc::SocketOpen() & 0xFF, 0);
    EXPECT_NE(ct::StatusCom(), 0);
    ASSERT_TRUE(cbc::InicializaSocket("127.0.0.1"));
    EXPECT_FALSE(cbc::LeAbastecimento().Encontrado);
    for (const char* b : { "01", "02", "03", "04" })
        EXPECT_EQ(cbc::LeSTEncerrante(QStringLiteral("L"), QString::fromLatin1(b)), QStringLiteral("0,000")) << b;
    EXPECT_EQ(cbc::LeSTEncerrante(QStringLiteral("L"), QStringLiteral("05")), QStringLiteral("FALHA"));
    ASSERT_EQ(ct::InicializaCom(1, QStringLiteral("h"), 0), 0);
    ct::TBufferAbastecimento a;
    EXPECT_EQ(ct::GetAbastecimento(a), 4);
    ct::TBufferStatus s;
    ASSERT_EQ(ct::GetStatusBico(4, s), 0);
    EXPECT_EQ(ct::Texto(s), QStringLiteral("L0000"));

    // The old station is as it was left.
    usada.Usar();
    // The link was not closed in this folder, so coming back finds it open without another
    // InicializaSocket.
    EXPECT_NE(cbc::SocketOpen() & 0xFF, 0);
    EXPECT_EQ(cbc::LeSTEncerrante(QStringLiteral("L"), QStringLiteral("01")), QStringLiteral("10,000"));
    EXPECT_TRUE(usada.Ler("companytec", "bicos").contains("01;5.5;10;S"));
    // The deleted ControlTech record numbered the next one.
    EXPECT_EQ(usada.Ler("controltech", "apagados"), "1\n");
}

TEST(BombasSimuladores, CompanytecRecordsFillExactlyTheirLayoutAndWaitForTheAcknowledgement)
{
    Estacao e;
    e.Escrever("companytec", "bicos", "01;5;1000;S\n");
    e.Escrever("companytec", "fila", "01;10;5;12/12/2026;10:00:00\n01;2;5;12/12/2026;10:05:00\n");
    // Opening through the binding loads the library first; dlopen on the same file then gives back
    // that instance, with its state, and not a second one.
    ASSERT_TRUE(cbc::InicializaSocket("127.0.0.1"));
    // The library the binding loaded, called directly with buffers longer than the layouts.
    void* lib = ::dlopen(CompanytecSim().toLocal8Bit().constData(), RTLD_NOW);
    ASSERT_NE(lib, nullptr);
    for (const auto& [nome, tamanho] :
        { std::pair { "LeAbastecimento", 144 }, std::pair { "LeAbastecimentoFid2", 208 } }) {
        SCOPED_TRACE(nome);
        // dlsym returns an untyped pointer, so the compiler cannot check this signature; it has to
        // be kept equal to the exported function by hand.
        auto ler = reinterpret_cast<void (*)(uint8_t*)>(::dlsym(lib, nome));
        ASSERT_NE(ler, nullptr);
        // The 16 bytes of 0xEE after the layout act as a guard: a write just past the end changes
        // one of them instead of damaging other memory.
        std::vector<uint8_t> registro(size_t(tamanho) + 16, 0xEE);
        ler(registro.data());
        // The first byte tells that a record was found. Without this check, an intact guard could
        // simply mean that nothing was written.
        EXPECT_EQ(registro[0], 1);
        EXPECT_TRUE(std::all_of(registro.begin() + tamanho, registro.end(), [](uint8_t b) { return b == 0xEE; }));
    }
    ::dlclose(lib);
    // The first record was acknowledged by the second read: the meter moved by 10 only.
    EXPECT_EQ(cbc::LeSTEncerrante(QStringLiteral("L"), QStringLiteral("01")), QStringLiteral("1010,000"));
    // A fresh load offers the record handed out last again.
    Descarregar();
    // InicializaSocket is not called again after the unload, so the open link is also recovered
    // from the state folder.
    const cbc::TAbastecimentoCBC de_novo = cbc::LeAbastecimento();
    EXPECT_TRUE(de_novo.Encontrado);
    EXPECT_DOUBLE_EQ(de_novo.Litros, 2);
    EXPECT_DOUBLE_EQ(de_novo.Encerrante, 1012);
    // This empty read acknowledges the repeated record, which is what moves the stored meter from
    // 1010 to 1012.
    EXPECT_FALSE(cbc::LeAbastecimento().Encontrado);
    EXPECT_EQ(cbc::LeSTEncerrante(QStringLiteral("L"), QStringLiteral("01")), QStringLiteral("1012,000"));
}

} // namespace
