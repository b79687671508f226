// The receipt printer: printing, code pages, the initialisation prefix, the buffer, the log,
// and the status and identity of each printer family read from a printer on a socket.

#include "PrintingSupport.h"
#include "platform/sys/Clock.h"
#include "printing/FscPosPrinter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// A file that cannot be opened reads as empty, the same as a file with no bytes, so a test that
// cares whether the file exists has to ask QFile::exists.
QByteArray LerArquivo(const QString& Caminho)
{
    QFile f(Caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the message of an Exception raised by the action, or a marker text when it returns
// normally. An exception of another type is not caught here and fails the calling test.
template <typename F> QString MensagemDe(F&& Acao)
{
    try {
        Acao();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

// Comparing spaced hex text instead of raw arrays makes a failed check print both byte sequences
// in readable form.
std::string Hex(const QByteArray& b)
{
    return b.toHex(' ').toStdString();
}

// A printer on an application hook: everything sent lands in Saida.
class FscPosPrinterHook : public ::testing::Test {
protected:
    TFscPosPrinter p;
    QByteArray Saida;
    void SetUp() override
    {
        p.SetModelo(ppEscPosEpson);
        p.SetPorta(QStringLiteral("DLL"));
        p.Device()->HookEnviaString = [this](const QByteArray& s) { Saida += s; };
    }
    // Active and initialised, with nothing sent yet.
    void Pronta()
    {
        // The clear comes last, so that whatever activation and initialisation sent is left out
        // and each test compares just the bytes of its own calls.
        p.Ativar();
        p.Inicializar();
        Saida.clear();
    }
};
} // namespace

TEST_F(FscPosPrinterHook, PrintingWithAClosedPortRaises)
{
    // Caught by hand because both the exception type and its exact text are checked. FAIL covers
    // the path where nothing is raised.
    try {
        p.Imprimir(QStringLiteral("x"));
        FAIL() << "no exception";
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Não está Ativo"));
    }
    EXPECT_TRUE(Saida.isEmpty());
}

TEST_F(FscPosPrinterHook, CopiesSendTheSameBytesThatManyTimes)
{
    Pronta();
    // The closing 0D 0A comes from the second argument of Imprimir, which asks for a line break.
    // It belongs to each copy, so two copies repeat all ten bytes and zero copies send nothing.
    const QByteArray uma = H("'A' 1B 45 01 'B' 1B 45 00 0D 0A");
    for (int copias : { 0, 1, 2 }) {
        Saida.clear();
        p.Imprimir(QStringLiteral("A<n>B</n>"), true, true, true, copias);
        EXPECT_EQ(Hex(Saida), Hex(uma.repeated(copias))) << copias;
    }
}

TEST_F(FscPosPrinterHook, TheFirstSendAfterActivationCarriesTheInitialisation)
{
    p.Ativar();
    p.Imprimir(QStringLiteral("A"));
    p.Imprimir(QStringLiteral("B"));
    // The five bytes 1B 32 1B 74 02 go out once, in front of 'A'. The 'B' that follows is bare
    // because the printer already counts as initialised.
    EXPECT_EQ(Hex(Saida), Hex(H("1B 32 1B 74 02 'A' 'B'")));
    EXPECT_TRUE(p.Inicializada());

    // Deactivation forgets it; a text that already holds the command gets no second copy.
    p.Desativar();
    EXPECT_FALSE(p.Inicializada());
    p.Ativar();
    Saida.clear();
    // The tag expands to the reset 1B 40 followed by the same five bytes. Since the text then
    // contains the initialisation, none is placed in front of 'x'.
    p.Imprimir(QStringLiteral("x</zera>y"));
    EXPECT_EQ(Hex(Saida), Hex(H("'x' 1B 40 1B 32 1B 74 02 'y'")));

    // The reset command alone goes out bare and leaves the printer uninitialised.
    p.Desativar();
    p.Ativar();
    Saida.clear();
    // A reset would undo settings sent before it, so the prefix is held back here and travels with
    // the next send, in front of 'z'.
    p.ImprimirCmd(H("1B 40"));
    EXPECT_FALSE(p.Inicializada());
    p.ImprimirCmd("z");
    EXPECT_EQ(Hex(Saida), Hex(H("1B 40 1B 32 1B 74 02 'z'")));
}

TEST_F(FscPosPrinterHook, TheCodePageIsConvertedBeforeTheTagsAreDecoded)
{
    // Pairs a code page with the bytes expected for the same text. The letter "ã" shows the
    // difference best: C6 in 850, 84 in 860, E3 in 1252, C3 A3 in UTF-8, '?' in 437 and 852, which
    // lack it, and a plain 'a' with no page.
    struct Caso {
        TFscPosPaginaCodigo pagina;
        const char* esperado;
    };
    // "ação É" then a bold "ç" and a QR code of "é".
    const Caso casos[] = {
        { pc850, "'a' 87 C6 'o ' 90 1B 45 01 87 1B 45 00" },
        { pc437, "'a' 87 '?o ' 90 1B 45 01 87 1B 45 00" },
        { pc860, "'a' 87 84 'o ' 90 1B 45 01 87 1B 45 00" },
        { pc852, "'a' 87 '?o ' 90 1B 45 01 87 1B 45 00" },
        { pc1252, "'a' E7 E3 'o ' C9 1B 45 01 E7 1B 45 00" },
        { pcUTF8, "'a' C3 A7 C3 A3 'o ' C3 89 1B 45 01 C3 A7 1B 45 00" },
        { pcNone, "'acao E' 1B 45 01 'c' 1B 45 00" },
    };
    for (const Caso& c : casos) {
        p.SetPaginaDeCodigo(c.pagina);
        Pronta();
        p.Imprimir(QStringLiteral("ação É<n>ç</n>"));
        EXPECT_EQ(Hex(Saida), Hex(H(c.esperado))) << int(c.pagina);
        // Closing the port drops the initialised state, so the next round starts afresh under its
        // own code page.
        p.Desativar();
    }
}

TEST_F(FscPosPrinterHook, AnEmitterNameInATagReachesThePrinterInItsCodePage)
{
    struct Caso {
        TFscPosPaginaCodigo pagina;
        const char* esperado;
    };
    // The byte C3 occurs in two rows with different meanings: it is the whole "Ã" in Windows-1252
    // but only the first of its two bytes in UTF-8. The tags themselves are plain ASCII, which the
    // conversion leaves readable for the decoder.
    const Caso casos[] = {
        { pc850, "1B 45 01 'S' C7 'O JOS' 90 1B 45 00" },
        { pc1252, "1B 45 01 'S' C3 'O JOS' C9 1B 45 00" },
        { pcUTF8, "1B 45 01 'S' C3 83 'O JOS' C3 89 1B 45 00" },
        { pcNone, "1B 45 01 'SAO JOSE' 1B 45 00" },
    };
    for (const Caso& c : casos) {
        p.SetPaginaDeCodigo(c.pagina);
        Pronta();
        p.Imprimir(QStringLiteral("<n>SÃO JOSÉ</n>"));
        EXPECT_EQ(Hex(Saida), Hex(H(c.esperado))) << int(c.pagina);
        p.Desativar();
    }
}

TEST_F(FscPosPrinterHook, WithoutACodePageAccentsFoldAndControlBytesBecomeBlanks)
{
    p.SetPaginaDeCodigo(pcNone);
    Pronta();
    // The tab, the euro sign and the sharp s give the three blanks before 08, and the final escape
    // byte gives the 20 at the end. Backspace, carriage return and line feed pass through
    // unchanged.
    p.Imprimir(QStringLiteral("ÀÁÂÃÄ Ç ÈÉÊË ÌÍÎÏ Ñ ÒÓÔÕÖ ÙÚÛÜ àáâãä ç èéêë ìíîï ñ òóôõö ùúûü\t€ß\b\r\n\x1B"));
    EXPECT_EQ(Hex(Saida), Hex(H("'AAAAA C EEEE IIII N OOOOO UUUU aaaaa c eeee iiii n ooooo uuuu   ' 08 0D 0A 20")));
    // The command bytes that tags produce are not touched.
    Saida.clear();
    p.Imprimir(QStringLiteral("<qrcode>é</qrcode>"));
    // Skips the 25 bytes of the QR set-up commands and looks at the one that carries the data. Its
    // length 04 00 counts 31 50 30 plus one data byte, which shows that "é" had become a single
    // 'e' before the length was worked out.
    EXPECT_EQ(Saida.mid(25, 9), H("1D 28 6B 04 00 31 50 30 'e'"));
}

TEST_F(FscPosPrinterHook, CentringCountsEveryByteAfterTheConversion)
{
    p.SetPaginaDeCodigo(pcUTF8);
    Pronta();
    p.Imprimir(QStringLiteral("<ce>AÇÃO</ce>")); // 6 bytes in UTF-8
    // The line has 48 columns and the text counts as 6, so (48 - 6) / 2 = 21 blanks go on each
    // side. In code page 850 the same word takes 4 bytes and gets 22.
    EXPECT_EQ(Hex(Saida), Hex(QByteArray(21, ' ') + H("'A' C3 87 C3 83 'O'") + QByteArray(21, ' ')));
    p.Desativar();
    p.SetPaginaDeCodigo(pc850);
    Pronta();
    p.Imprimir(QStringLiteral("<ce>AÇÃO</ce>")); // 4 bytes in 850
    EXPECT_EQ(Hex(Saida), Hex(QByteArray(22, ' ') + H("'A' 80 C7 'O'") + QByteArray(22, ' ')));
}

TEST_F(FscPosPrinterHook, TheBufferPrintsInFrontOfTheText)
{
    Pronta();
    // Add and the << operator fill the same buffer, and tags in it are decoded only when it is
    // printed: this one becomes the alignment command 1B 61 01.
    p.Buffer().Add(QStringLiteral("</ce>linha 1"));
    p.Buffer() << QStringLiteral("<n>linha 2</n>");
    // The text is empty and no line break is asked for, so both 0D 0A pairs in the result come
    // from the buffer, which ends each of its lines with one.
    p.Imprimir(QString(), false, true, true, 1);
    EXPECT_EQ(Hex(Saida), Hex(H("1B 61 01 'linha 1' 0D 0A 1B 45 01 'linha 2' 1B 45 00 0D 0A")));
    EXPECT_EQ(p.Buffer().Count(), 0);

    Saida.clear();
    p.Buffer().Add(QStringLiteral("a"));
    // The buffer keeps its own line break and the text gets a second one from the true flag,
    // giving two lines in a single print.
    p.Imprimir(QStringLiteral("b"), true, false, false, 1);
    EXPECT_EQ(Saida, QByteArray("a\r\nb\r\n"));

    // Nothing to print sends nothing.
    Saida.clear();
    p.Imprimir();
    EXPECT_TRUE(Saida.isEmpty());
}

TEST_F(FscPosPrinterHook, AFullBufferPrintsItself)
{
    Pronta();
    // The limit is the number of lines that may wait. Three are held back, and the fourth goes
    // over the limit and sends all four in order, leaving the buffer empty.
    p.SetLinhasBuffer(3);
    p.Buffer().Add(QStringLiteral("1"));
    p.Buffer().Add(QStringLiteral("2"));
    p.Buffer().Add(QStringLiteral("3"));
    EXPECT_TRUE(Saida.isEmpty());
    p.Buffer().Add(QStringLiteral("4"));
    EXPECT_EQ(Saida, QByteArray("1\r\n2\r\n3\r\n4\r\n"));
    EXPECT_EQ(p.Buffer().Count(), 0);
}

TEST_F(FscPosPrinterHook, RawCommandsBypassTagsAndCodePage)
{
    Pronta();
    p.Buffer().Add(QStringLiteral("<n>é"));
    // The waiting buffer goes out first and still gets tag decoding and conversion, so its "é"
    // becomes 82. The command's own "<n>" and 82 then follow untouched.
    p.ImprimirCmd("<n>\x82");
    EXPECT_EQ(Hex(Saida), Hex(H("1B 45 01 82 0D 0A '<n>' 82")));

    Saida.clear();
    // With the configured count at zero as well, asking for zero lines sends nothing at all.
    p.SetLinhasEntreCupons(0);
    p.PularLinhas(0);
    EXPECT_TRUE(Saida.isEmpty());
    p.PularLinhas(2);
    p.SetLinhasEntreCupons(1);
    // Without an argument the count is the one set by SetLinhasEntreCupons, here 1. Each skipped
    // line is sent as a blank and a line feed, 20 0A.
    p.PularLinhas();
    p.CortarPapel(true);
    p.CortarPapel();
    p.AbrirGaveta();
    EXPECT_EQ(Hex(Saida), Hex(H("20 0A 20 0A  20 0A  1D 56 01  1D 56 00  1B 70 00 32 C8")));

    Saida.clear();
    // Bold is left switched on deliberately, so that the font check after Zerar proves that the
    // recorded state was reset along with the printer.
    p.Imprimir(QStringLiteral("<n>"));
    p.Zerar();
    EXPECT_EQ(Hex(Saida), Hex(H("1B 45 01  1B 40  1B 32 1B 74 02")));
    EXPECT_TRUE(p.FonteStatus() == TFscPosFonte { ftNormal });
    // Unlike the bare 1B 40 given to ImprimirCmd, Zerar sends the initialisation right behind the
    // reset, so the printer still counts as initialised.
    EXPECT_TRUE(p.Inicializada());
}

TEST_F(FscPosPrinterHook, TheTagListPrintsLiterallyInTheCondensedFont)
{
    Pronta();
    p.ImprimirTags();
    // The printer is reset and switched to the condensed font by real commands, yet the tag names
    // that follow appear as text, so the list itself must not pass through the tag decoder.
    EXPECT_TRUE(Saida.startsWith(H("1B 40 1B 32 1B 74 02 1B 4D 01 0D 0A '<e> - Liga Expandido' 0D 0A")));
    EXPECT_TRUE(Saida.contains("<qrcode> - Bloco - Cod.Barras QrCode\r\n"));
    EXPECT_TRUE(Saida.endsWith(H("'Ignora todas as Tags contidas no Bloco' 0D 0A 0D 0A 1D 56 00 0D 0A")));
}

TEST_F(FscPosPrinterHook, ColumnsFollowTheFontAndTheFamily)
{
    Pronta();
    EXPECT_EQ(p.Colunas(), 48);
    p.Imprimir(QStringLiteral("<c>"));
    EXPECT_EQ(p.Colunas(), 64);
    // Expanded characters are twice as wide, so 48 columns become 24. When condensed is added
    // while expanded is still on, the condensed width of 64 applies, not half of it.
    p.Imprimir(QStringLiteral("</c><e>"));
    EXPECT_EQ(p.Colunas(), 24);
    p.Imprimir(QStringLiteral("<c>"));
    EXPECT_EQ(p.Colunas(), 64);
    p.SetModelo(ppEscDaruma); // the font state stays
    EXPECT_FALSE(p.Ativo());
    EXPECT_EQ(p.Colunas(), 57);
}

TEST(FscPosPrinterPorta, ControlePortaOpensAndClosesThePortForEachSend)
{
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("cupom.prn"));
    TFscPosPrinter p;
    p.SetModelo(ppEscBematech);
    p.SetPorta(arquivo);
    // In this mode the caller never activates the printer: Imprimir opens the port, sends and
    // closes it again. That is why the file can be read in full right after each call.
    p.SetControlePorta(true);
    p.Imprimir(QString());
    EXPECT_FALSE(QFile::exists(arquivo)); // nothing to send: the port was not even opened
    p.Imprimir(QStringLiteral("A"));
    EXPECT_FALSE(p.Ativo());
    EXPECT_EQ(LerArquivo(arquivo), H("1D F9 20 00 1B 32 1B 74 02 'A'"));
    p.Imprimir(QStringLiteral("B")); // reopened: a file starts afresh, and the prefix comes again
    EXPECT_EQ(LerArquivo(arquivo), H("1D F9 20 00 1B 32 1B 74 02 'B'"));
}

TEST(FscPosPrinterPorta, StatusAndInformationNeedASerialOrTcpPort)
{
    QTemporaryDir dir;
    TFscPosPrinter p;
    p.SetModelo(ppEscPosEpson);
    p.SetPorta(dir.filePath(QStringLiteral("x.txt")));
    // A file port cannot answer, so the status is this single flag, and the port is left as it was
    // found: closed here, open in the second reading below.
    EXPECT_TRUE(p.LerStatusImpressora() == TFscPosPrinterStatus { stNaoSerial });
    EXPECT_FALSE(p.Ativo());
    p.Ativar();
    p.ConfigGaveta().SinalInvertido = true; // no sensor was read: nothing to invert
    EXPECT_TRUE(p.LerStatusImpressora() == TFscPosPrinterStatus { stNaoSerial });
    EXPECT_TRUE(p.Ativo());
    // The identity query has no flag to report the same condition with, so it raises instead,
    // again without closing the port that the caller had opened.
    EXPECT_EQ(MensagemDe([&] { p.LerInfoImpressora(); }),
        QStringLiteral("Leitura de Informações só disponivel em Portas Seriais ou TCP"));
    EXPECT_TRUE(p.Ativo());
}

TEST(FscPosPrinterLog, TheLogKeepsItsFormat)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("posprinter.log"));
    const QString porta = dir.filePath(QStringLiteral("saida.txt"));
    // Every stamped line carries the time down to the millisecond, so the clock has to stand still
    // for the whole log to be compared as one text.
    FreezeClock(EncodeDate(2026, 12, 12) + EncodeTime(9, 8, 7, 6));
    {
        TFscPosPrinter p;
        // The log file is named before the model is chosen, because SetModelo is the first line
        // expected in it. Setting the port leaves no line of its own.
        p.SetArqLOG(log);
        p.SetModelo(ppEscPosEpson);
        p.SetPorta(porta);
        p.Ativar();
        p.Imprimir(QStringLiteral("A<n>"));
        p.Desativar();
    }
    UnfreezeClock();
    const QByteArray t = "-- 12/12 09:08:07:006 - ";
    const QByteArray tracos(80, '-');
    // Control bytes are logged by name in square brackets, so 1B 45 01 reads [ESC]E[SOH]. The
    // initialisation appears twice: once on the line that announces it and once at the head of the
    // string that is sent.
    const QByteArray esperado = t + "SetModelo(ppEscPosEpson)\r\n" + "\r\n" + tracos
        + "\r\nATIVAR - 12/12/26 09:08:07:006\r\n  - Modelo.: EscPosEpson\r\n  - TimeOut: 3\r\n"
        + "  - Arquivo: " + porta.toUtf8() + "\r\n" + tracos + "\r\n\r\n" + t
        + "Imprimir, Copias:1, DecodificarTags:SIM, TraduzirTags:SIM\r\n" + t + "A<n>\r\n" + t
        + "TraduzirTag(<n>) -> [ESC]E[SOH]\r\n" + t + "EnviarStringDevice - Inicializando: [ESC]2[ESC]t[STX]\r\n" + t
        + "EnviarStringDevice( [ESC]2[ESC]t[STX]A[ESC]E[SOH])\r\n" + "\r\n" + tracos
        + "\r\nDESATIVAR - 12/12/26 09:08:07:006\r\n" + tracos + "\r\n\r\n";
    EXPECT_EQ(LerArquivo(log).toStdString(), esperado.toStdString());
}

// Each line is in the file as soon as it is logged, a new file name takes the next line, and a
// log removed while the printer was active starts anew at the next activation.
TEST(FscPosPrinterLog, EachLineReachesTheFileAtOnce)
{
    QTemporaryDir dir;
    const QString um = dir.filePath(QStringLiteral("um.log"));
    const QString dois = dir.filePath(QStringLiteral("dois.log"));
    TFscPosPrinter p;
    p.SetPorta(dir.filePath(QStringLiteral("saida.txt")));
    p.SetArqLOG(um);
    // Read back while the printer still exists, so a line held in memory until the file is closed
    // would make this check fail.
    p.GravarLog("primeira");
    EXPECT_EQ(LerArquivo(um), QByteArray("primeira\r\n"));
    p.GravarLog("segunda");
    EXPECT_EQ(LerArquivo(um), QByteArray("primeira\r\nsegunda\r\n"));
    p.SetArqLOG(dois);
    p.GravarLog("terceira");
    EXPECT_EQ(LerArquivo(um), QByteArray("primeira\r\nsegunda\r\n"));
    EXPECT_EQ(LerArquivo(dois), QByteArray("terceira\r\n"));
    p.Ativar();
    // If the file could not be removed, the checks below would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(QFile::remove(dois));
    p.Desativar();
    p.Ativar();
    p.GravarLog("quarta");
    // The new file must begin with the activation block. The deactivation that was logged after
    // the removal must therefore not appear in it.
    EXPECT_TRUE(LerArquivo(dois).startsWith("\r\n" + QByteArray(80, '-') + "\r\nATIVAR - "));
    EXPECT_TRUE(LerArquivo(dois).endsWith("quarta\r\n"));
    p.Desativar();
}

TEST(FscPosPrinterLog, HandlersSeeLinesAndSendsFirst)
{
    TFscPosPrinter p;
    p.SetModelo(ppEscPosEpson);
    p.SetPorta(QStringLiteral("USB"));
    QStringList linhas;
    QByteArray desviado, enviado;
    // Setting tratado tells the printer that the handler has dealt with the line. The send handler
    // below uses the same flag to keep the bytes away from the device hook, whose buffer therefore
    // stays empty.
    p.OnGravarLog = [&](const QString& l, bool& tratado) {
        linhas << l;
        tratado = true;
    };
    p.OnEnviarStringDevice = [&](const QByteArray& s, bool& tratado) {
        desviado += s;
        tratado = true;
    };
    p.Device()->HookEnviaString = [&](const QByteArray& s) { enviado += s; };
    p.Ativar();
    p.Imprimir(QStringLiteral("x"), false, false, false, 1);
    EXPECT_TRUE(enviado.isEmpty());
    EXPECT_EQ(desviado, H("1B 32 1B 74 02 'x'"));
    EXPECT_EQ(linhas.last(), QStringLiteral("OnEnviarStringDevice( [ESC]2[ESC]t[STX]x)"));
    // The last four lines are the call, the text, the initialisation and the send, so the call
    // sits at size - 4.
    EXPECT_EQ(
        linhas.at(linhas.size() - 4), QStringLiteral("Imprimir, Copias:1, DecodificarTags:NAO, TraduzirTags:SIM"));
    p.Imprimir(QStringLiteral("ação"), false, false, true, 1);
    // The printer is initialised by now, so there is no initialisation line and the text stands
    // directly before the send. It is logged with its accents.
    EXPECT_EQ(linhas.at(linhas.size() - 2), QStringLiteral("ação"));
    EXPECT_EQ(TFscPosPrinter::ArqLOGPadrao().section(QLatin1Char('/'), -1), QStringLiteral("posprinter.log"));
}

TEST(FscPosPrinterModelo, ChangingTheModelClosesThePortAndReplacesTheFamily)
{
    TFscPosPrinter p;
    p.SetPorta(QStringLiteral("DLL"));
    p.Ativar();
    // This also shows that a new printer starts with ppTexto: had the model differed, the port
    // would have been closed, as happens with the next call.
    p.SetModelo(ppTexto); // the same: nothing happens
    EXPECT_TRUE(p.Ativo());
    p.SetModelo(ppEscBematech);
    EXPECT_FALSE(p.Ativo());
    EXPECT_EQ(p.PosPrinterClass()->ModeloStr, QStringLiteral("EscBematech"));
    EXPECT_EQ(p.Modelo(), ppEscBematech);
}

// ---------------------------------------------------------------- status and identity

namespace {
// One printer state: the answers a fake printer gives and the flags they must produce. An empty
// answer list stands for a printer that stays silent.
struct CasoStatus {
    const char* nome;
    std::vector<std::pair<const char*, const char*>> respostas; // query -> answer, in hex
    TFscPosPrinterStatus esperado;
};

// Runs one reading against a fake printer of its own, so that no answer carries over between
// cases. The port is never opened by hand: LerStatusImpressora has to open it, and the check
// before the return makes sure that it closes it again.
TFscPosPrinterStatus LerStatus(TFscPosPrinterModelo Modelo, const CasoStatus& c, bool Invertido)
{
    TFakeTcpPrinter impressora;
    for (const auto& [pergunta, resposta] : c.respostas)
        impressora.Answer(H(pergunta), H(resposta));
    TFscPosPrinter p;
    p.SetModelo(Modelo);
    p.SetPorta(impressora.PortText());
    p.ConfigGaveta().SinalInvertido = Invertido;
    const TFscPosPrinterStatus s = p.LerStatusImpressora();
    EXPECT_FALSE(p.Ativo());
    return s;
}

std::string Nomes(const TFscPosPrinterStatus& s)
{
    // The index is the numeric value of TFscPosTipoStatus, so this order must follow the
    // enumeration. A new flag needs a name here and a higher bound in the loop, or it would be
    // left out of every comparison.
    static const char* nomes[] = { "stErro", "stNaoSerial", "stPoucoPapel", "stSemPapel", "stGavetaAberta",
        "stImprimindo", "stOffLine", "stTampaAberta" };
    std::string r;
    for (int i = 0; i < 8; ++i)
        if (s.Contains(TFscPosTipoStatus(i)))
            r += std::string(nomes[i]) + " ";
    return r;
}

// Compares the flags as text so that a failure names them. The drawer signal is read uninverted
// here.
void VerificarStatus(TFscPosPrinterModelo Modelo, const std::vector<CasoStatus>& Casos)
{
    for (const CasoStatus& c : Casos)
        EXPECT_EQ(Nomes(LerStatus(Modelo, c, false)), Nomes(c.esperado)) << c.nome;
}
} // namespace

TEST(FscPosPrinterStatus, EpsonReadsThreeStatusBytes)
{
    // Builds the answers to the three queries. Measured against the ready state 16 12 12, most
    // conditions set a bit, but the drawer clears one: 16 has bit 2 set and means closed, 12 has
    // it clear and means open.
    auto r = [](const char* a, const char* b, const char* c) {
        return std::vector<std::pair<const char*, const char*>> { { "10 04 01", a }, { "10 04 02", b },
            { "10 04 04", c } };
    };
    VerificarStatus(ppEscPosEpson,
        {
            { "pronta", r("16", "12", "12"), {} },
            { "sem papel", r("16", "32", "72"), { stSemPapel } },
            { "pouco papel", r("16", "12", "1E"), { stPoucoPapel } },
            { "tampa aberta", r("16", "16", "12"), { stTampaAberta } },
            { "gaveta aberta", r("12", "12", "12"), { stGavetaAberta } },
            { "off-line", r("1E", "12", "12"), { stOffLine } },
            { "erro", r("36", "52", "12"), { stErro } },
            { "imprimindo", r("56", "1A", "12"), { stImprimindo } },
        });
}

TEST(FscPosPrinterStatus, BematechReadsFiveBytes)
{
    // One query returns all five bytes. In the second, 90 is ready: clearing bit 7 gives 10, cover
    // open, and clearing bit 4 gives 80, drawer open. The two-byte answer also holds 90 but counts
    // as an error, because the length is checked too.
    auto r = [](const char* a) { return std::vector<std::pair<const char*, const char*>> { { "1D F8 31", a } }; };
    VerificarStatus(ppEscBematech,
        {
            { "pronta", r("00 90 00 00 00"), {} },
            { "sem papel", r("00 94 00 00 00"), { stSemPapel } },
            { "sem papel (bit 5)", r("00 B0 00 00 00"), { stSemPapel } },
            { "pouco papel", r("00 92 00 00 00"), { stPoucoPapel } },
            { "tampa aberta", r("00 10 00 00 00"), { stTampaAberta } },
            { "gaveta aberta", r("00 80 00 00 00"), { stGavetaAberta } },
            { "off-line", r("08 90 00 00 00"), { stOffLine } },
            { "erro", r("00 D0 00 00 00"), { stErro } },
            { "imprimindo", r("14 90 00 00 00"), { stImprimindo } },
            { "resposta curta", r("00 90"), { stErro } },
        });
}

TEST(FscPosPrinterStatus, ElginReadsOneByte)
{
    // Everything is in one byte, with 09 as ready. Offline and an open cover are cleared bits, 08
    // and 01, while the drawer is a set one: 0D is 09 plus bit 2.
    auto r = [](const char* a) { return std::vector<std::pair<const char*, const char*>> { { "05", a } }; };
    VerificarStatus(ppEscElgin,
        {
            { "pronta", r("09"), {} },
            { "sem papel", r("0B"), { stSemPapel } },
            { "pouco papel", r("19"), { stPoucoPapel } },
            { "tampa aberta", r("01"), { stTampaAberta } },
            { "gaveta aberta", r("0D"), { stGavetaAberta } },
            { "off-line", r("08"), { stOffLine } },
            { "erro", {}, { stErro } },
        });
}

TEST(FscPosPrinterStatus, DarumaReadsTwoBytes)
{
    // The same bit means different things in the two bytes. Bit 3 is an error in the first (18)
    // and offline in the second, and bit 7 is the cover in the first (90) and the drawer in the
    // second. Both bytes are 10 when ready.
    auto r = [](const char* a, const char* b) {
        return std::vector<std::pair<const char*, const char*>> { { "05", a }, { "1D 05", b } };
    };
    VerificarStatus(ppEscDaruma,
        {
            { "pronta", r("10", "10"), {} },
            { "sem papel", r("30", "10"), { stSemPapel } },
            { "sem papel (2)", r("10", "12"), { stSemPapel } },
            { "pouco papel", r("10", "11"), { stPoucoPapel } },
            { "tampa aberta", r("90", "10"), { stTampaAberta } },
            { "tampa aberta (2)", r("10", "00"), { stTampaAberta } },
            { "gaveta aberta", r("10", "90"), { stGavetaAberta } },
            { "off-line", r("00", "10"), { stOffLine } },
            { "off-line (2)", r("10", "18"), { stOffLine } },
            { "erro", r("18", "10"), { stErro } },
            { "erro (2)", r("10", "50"), { stErro } },
            { "imprimindo", r("11", "10"), { stImprimindo } },
        });
}

TEST(FscPosPrinterStatus, DieboldReadsLikeEpson)
{
    // One case is enough to show that the three Epson queries and the cleared drawer bit are used
    // for this family too.
    VerificarStatus(ppEscDiebold,
        {
            { "gaveta aberta", { { "10 04 01", "12" }, { "10 04 02", "12" }, { "10 04 04", "12" } },
                { stGavetaAberta } },
        });
}

TEST(FscPosPrinterStatus, AnInvertedDrawerSignalInvertsOnlyADrawerThatWasRead)
{
    const std::vector<std::pair<const char*, const char*>> epsonFechada { { "10 04 01", "16" }, { "10 04 02", "12" },
        { "10 04 04", "12" } };
    const std::vector<std::pair<const char*, const char*>> epsonAberta { { "10 04 01", "12" }, { "10 04 02", "12" },
        { "10 04 04", "12" } };
    // The last member of each case is left empty because LerStatus does not look at it; the
    // expected flags stand in the comparison itself.
    EXPECT_EQ(Nomes(LerStatus(ppEscPosEpson, { "fechada", epsonFechada, {} }, true)), Nomes({ stGavetaAberta }));
    EXPECT_EQ(Nomes(LerStatus(ppEscPosEpson, { "aberta", epsonAberta, {} }, true)), Nomes({}));
    EXPECT_EQ(Nomes(LerStatus(ppEscBematech, { "fechada", { { "1D F8 31", "00 90 00 00 00" } }, {} }, true)),
        Nomes({ stGavetaAberta }));
    EXPECT_EQ(Nomes(LerStatus(ppEscElgin, { "aberta", { { "05", "0D" } }, {} }, true)), Nomes({}));
    EXPECT_EQ(Nomes(LerStatus(ppEscDaruma, { "fechada", { { "05", "10" }, { "1D 05", "10" } }, {} }, true)),
        Nomes({ stGavetaAberta }));
    // No answer: an error, and no drawer at all.
    EXPECT_EQ(Nomes(LerStatus(ppEscBematech, { "muda", {}, {} }, true)), Nomes({ stErro }));
    // The first byte alone would look like a ready printer. The drawer is reported in the second
    // byte, which never comes, so there is nothing to invert.
    EXPECT_EQ(Nomes(LerStatus(ppEscDaruma, { "meia resposta", { { "05", "10" } }, {} }, true)), Nomes({ stErro }));
}

TEST(FscPosPrinterStatus, AnEpsonThatAnswersOnALaterTryIsNotInError)
{
    TFakeTcpPrinter impressora;
    TFscPosPrinter p;
    p.SetModelo(ppEscPosEpson);
    p.SetPorta(impressora.PortText());
    int consultas = 0;
    // The log handler serves as the trigger: the query 10 04 01 is logged as [16][4][SOH], and its
    // second appearance marks the start of the second try. Only then does the fake printer learn
    // its answers.
    p.OnGravarLog = [&](const QString& Linha, bool& Tratado) {
        Tratado = true;
        // The printer wakes up while the first reading waits in vain.
        if (Linha == QStringLiteral("TX -> [16][4][SOH]") && ++consultas == 2) {
            impressora.Answer(H("10 04 01"), H("16"));
            impressora.Answer(H("10 04 02"), H("32"));
            impressora.Answer(H("10 04 04"), H("72"));
        }
    };
    EXPECT_EQ(Nomes(p.LerStatusImpressora()), Nomes({ stSemPapel }));
    // Exactly two tries: the reading stops repeating as soon as the printer answers.
    EXPECT_EQ(consultas, 2);
}

TEST(FscPosPrinterStatus, AnEpsonThatNeverAnswersIsTriedFiveTimes)
{
    TFakeTcpPrinter impressora;
    TFscPosPrinter p;
    p.SetModelo(ppEscPosEpson);
    p.SetPorta(impressora.PortText());
    p.ConfigGaveta().SinalInvertido = true;
    EXPECT_EQ(Nomes(p.LerStatusImpressora()), Nomes({ stErro }));
    // Only the first query is repeated. While it stays unanswered the other two are not sent, and
    // the result is a bare error even with the drawer signal inverted.
    EXPECT_EQ(Hex(impressora.Received()), Hex(H("10 04 01").repeated(5)));

    // An open port stays open.
    p.Ativar();
    impressora.Answer(H("10 04 01"), H("16"));
    impressora.Answer(H("10 04 02"), H("12"));
    impressora.Answer(H("10 04 04"), H("12"));
    // The answer 16 means a closed drawer, which the inversion set above turns into an open one.
    EXPECT_EQ(Nomes(p.LerStatusImpressora()), Nomes({ stGavetaAberta }));
    EXPECT_TRUE(p.Ativo());
}

TEST(FscPosPrinterInfo, EachFamilyReportsItsIdentity)
{
    struct CasoInfo {
        TFscPosPrinterModelo modelo;
        std::vector<std::pair<const char*, const char*>> respostas;
        const char* esperado;
    };
    // Framing bytes such as 5F and 00, or 3A and 0D, are stripped from the values. In the long
    // Daruma reply the ninth character, S, becomes Guilhotina. The eight-character reply ends
    // before it, so that field stays empty and Colunas is 34.
    const CasoInfo casos[] = {
        { ppEscPosEpson,
            { { "1D 49 42", "5F 'EPSON' 00" }, { "1D 49 41", "5F '1.05' 00" }, { "1D 49 43", "5F 'TM-T20' 00" },
                { "1D 49 44", "5F 'X123' 00" }, { "1D 49 32", "02" } },
            "Fabricante=EPSON\r\nFirmware=1.05\r\nModelo=TM-T20\r\nSerial=X123\r\nGuilhotina=1\r\n" },
        { ppEscBematech,
            { { "1D F9 27 00", "'MP-4200 TH'" }, { "1D F9 27 01", "'SN0001'" }, { "1D F9 27 03", "'2.1'" },
                { "1D F8 31", "00 90 04 00 00" } },
            "Modelo=MP-4200 TH\r\nSerial=SN0001\r\nFirmware=2.1\r\nGuilhotina=0\r\n" },
        { ppEscDaruma,
            { { "1B C7", "3A '1.2' 0D" }, { "1B C3", "3A 'DR800' 0D" },
                { "1B E5", "'ABCDEFGHS..1' 'xxxxxxxxxxxxxxxxxxxxxxxxxxx' '8' 0D" } },
            "Fabricante=Daruma\r\nFirmware=1.2\r\nModelo=DR800\r\nGuilhotina=S\r\nColunas=52\r\nCodPage=8\r\n" },
        { ppEscDaruma, { { "1B C7", "3A 0D" }, { "1B C3", "0D" }, { "1B E5", "'12345678' 0D" } },
            "Fabricante=Daruma\r\nFirmware=\r\nModelo=\r\nGuilhotina=\r\nColunas=34\r\nCodPage=\r\n" },
        { ppEscDiebold, {}, "Fabricante=Diebold\r\n" },
    };
    for (const CasoInfo& c : casos) {
        TFakeTcpPrinter impressora;
        for (const auto& [pergunta, resposta] : c.respostas)
            impressora.Answer(H(pergunta), H(resposta));
        TFscPosPrinter p;
        p.SetModelo(c.modelo);
        p.SetPorta(impressora.PortText());
        EXPECT_EQ(p.LerInfoImpressora().toStdString(), std::string(c.esperado)) << ModeloToStr(c.modelo).toStdString();
        EXPECT_FALSE(p.Ativo());
    }
}

// The reading opened the port itself, so it must close it even when the exception leaves the call.
// Only the start of the message is compared.
TEST(FscPosPrinterInfo, AQueryWithoutAnswerRaisesAndRestoresThePort)
{
    TFakeTcpPrinter impressora;
    TFscPosPrinter p;
    p.SetModelo(ppEscPosEpson);
    p.SetPorta(impressora.PortText());
    EXPECT_TRUE(MensagemDe([&] { p.LerInfoImpressora(); }).startsWith(QStringLiteral("Tempo de espera esgotado")));
    EXPECT_FALSE(p.Ativo());
}

TEST(FscPosPrinterSerial, ASerialPrinterAnswersOverThePseudoTerminal)
{
    TSocatPty pty;
    TFscPosPrinter p;
    p.SetModelo(ppEscElgin);
    p.SetPorta(pty.DevicePort());
    p.Ativar();
    p.Imprimir(QStringLiteral("<n>OK</n>"), true);
    // The count is exact: 9 bytes of initialisation, 2 for bold on, 2 of text, 2 for bold off and
    // 2 for the line break make 17. Bold in this family is 1B 45 and 1B 46, without a parameter
    // byte.
    EXPECT_EQ(Hex(pty.ReadPeer(17)), Hex(H("1D F9 20 00 1B 32 1B 74 02 1B 45 'OK' 1B 46 0D 0A")));
    // The answer is already waiting when the query goes out: the input is purged first, so it
    // is sent again after the query.
    std::thread resposta([&] {
        // LerStatusImpressora blocks the main thread while it waits, so the printer's side runs in
        // a thread. It answers only after it has seen the query.
        const QByteArray q = pty.ReadPeer(1);
        if (q == H("05"))
            pty.WritePeer(H("0D"));
    });
    const TFscPosPrinterStatus s = p.LerStatusImpressora();
    // The thread uses the local pseudo-terminal object, so it has to end before the test does.
    resposta.join();
    EXPECT_EQ(Nomes(s), Nomes({ stGavetaAberta }));
    EXPECT_TRUE(p.Ativo());
}
