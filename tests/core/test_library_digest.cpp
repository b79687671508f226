// Digests, the fixed-width "?" filler and the text scrambler of the helper unit.
#include "core/uLibrary.h"
#include "platform/sys/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Pins down three kinds of text helper: MD5 digests of strings and files as uppercase hexadecimal,
// padding or cutting to a fixed width, and a XOR scrambler that undoes itself. Digest cases
// compare with literal values, or with a second input that must digest alike or differently. File
// cases build their input in a temporary directory and close it before the helper opens it.
// Scrambler cases use Codes to spell out expected characters by number, then check the round trip
// and the range of the results.
TEST(LibraryDigest, MD5TextoMatchesTheRfc1321Suite)
{
    const std::pair<QString, QString> cases[] = {
        { "", "D41D8CD98F00B204E9800998ECF8427E" },
        { "a", "0CC175B9C0F1B6A831C399E269772661" },
        { "abc", "900150983CD24FB0D6963F7D28E17F72" },
        { "message digest", "F96B697D7CB7938D525A2F31AAF161D0" },
        { "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B" },
    };
    for (const auto& [texto, md5] : cases)
        EXPECT_EQ(MD5Texto(texto), md5) << texto.toStdString();
}

TEST(LibraryDigest, MD5TextoDigestsEveryNonAsciiCodeUnitAsQuestionMark)
{
    EXPECT_EQ(MD5Texto(QString::fromUtf8("ação")), MD5Texto("a??o"));
    // A character outside the BMP is two code units, so two "?".
    EXPECT_EQ(MD5Texto(QString::fromUtf8("x\U0001F600")), MD5Texto("x??"));
    // "?" is ASCII 63: MD5("a?c").
    EXPECT_EQ(MD5Texto(QString::fromUtf8("a\u00E7c")), "FF837799DA536AE8D7DA6E1DCA1115E8");
    EXPECT_NE(MD5Texto(QString::fromUtf8("ação")), MD5Texto("acao"));
}

TEST(LibraryDigest, MD5ArquivoDigestsTheBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("dados.bin");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("message digest");
    // QFile buffers its writes, so the bytes have to be flushed by the close before MD5Arquivo
    // opens the path on its own.
    f.close();
    EXPECT_EQ(MD5Arquivo(path), "F96B697D7CB7938D525A2F31AAF161D0");

    // Bytes are not text: a byte above 127 is digested as it is.
    const QString bin = dir.filePath("latin1.bin");
    QFile g(bin);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // The literal is split because "c" is a hexadecimal digit and would be read as part of the
    // \xE7 escape. The explicit length covers the three bytes a, 0xE7 and c.
    g.write(QByteArray("a\xE7"
                       "c",
        3));
    g.close();
    // Had the file been decoded like a string, 0xE7 would have become "?" and both digests would
    // match.
    EXPECT_NE(MD5Arquivo(bin), MD5Texto("a?c"));

    const QString empty = dir.filePath("vazio.txt");
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();
    EXPECT_EQ(MD5Arquivo(empty), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(LibraryDigest, MD5ArquivoOfAMissingFileRaises)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // EXPECT_THROW alone cannot look at the message, and the error has to name the file that was
    // not found.
    try {
        MD5Arquivo(dir.filePath("naoexiste.txt"));
        FAIL() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains("naoexiste.txt")) << e.Message().toStdString();
    }
    // A directory exists but cannot be read as a file, and it raises the same error type.
    EXPECT_THROW(MD5Arquivo(dir.path()), EInOutError);
}

TEST(LibraryDigest, CompletaInterrogacaoIsExactlyTheWidth)
{
    struct Case {
        QString texto;
        int tamanho;
        QString esperado;
    };
    // Blanks count as characters and are not trimmed: " A " is three wide, so width 5 adds two
    // "?". A zero or negative width gives an empty string.
    const Case cases[] = {
        { "AB", 4, "AB??" },
        { "ABCDEF", 4, "ABCD" },
        { "ABCD", 4, "ABCD" },
        { "", 3, "???" },
        { "AB", 0, "" },
        { "AB", -2, "" },
        { " A ", 5, " A ??" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompletaInterrogacao(c.texto, c.tamanho), c.esperado) << c.texto.toStdString() << " " << c.tamanho;
}

// Takes code units as numbers because a narrow literal such as "\xDE" would be decoded as UTF-8 by
// QString, and a zero code would end it.
QString Codes(std::initializer_list<char16_t> codes)
{
    QString s;
    for (char16_t c : codes)
        s.append(QChar(c));
    return s;
}

TEST(LibraryScrambler, ScramblesEachLowByteWithTheKey)
{
    struct Case {
        QString texto;
        quint8 chave;
        QString esperado;
    };
    // Each result is the low byte XOR the key: "A" is 0x41, and 0x41 XOR 0x9F is 0xDE. For the
    // euro sign, 0xAC XOR 0x9F is 0x33, the character "3".
    const Case cases[] = {
        { "", 0x9F, "" },
        { "A", 0x9F, Codes({ 0xDE }) },
        { "Ab1", 0x9F, Codes({ 0xDE, 0xFD, 0xAE }) },
        { " ", 0x9F, Codes({ 0xBF }) },
        { "=;", 0x9F, Codes({ 0xA2, 0xA4 }) },
        { "?", 0x9F, Codes({ 0xA0 }) },
        // The character equal to the key becomes code 0.
        { "A", 0x41, Codes({ 0x00 }) },
        { "AB", 0x00, "AB" },
        // The high byte is dropped: the euro sign U+20AC keeps 0xAC only.
        { QString(QChar(0x20AC)), 0x9F, "3" },
        { QString::fromUtf8("çã"), 0x9F, "x|" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmbaralhaTexto(c.texto, c.chave), c.esperado) << c.texto.toStdString();
}

TEST(LibraryScrambler, TwiceWithTheSameKeyGivesTheTextBack)
{
    // Every character here fits in one byte, which the exact round trip needs.
    const QString texts[] = {
        "",
        "segredo",
        "Senha 123!",
        QString::fromUtf8("Ação à vista, R$ 1.234,56; x=y"),
        "0012345600",
        QString(QChar(0)) + "\t\r\n" + QChar(0xFF),
    };
    // The quint8 casts give the braced list a single element type, matching cChaveSistema.
    for (quint8 chave : { quint8(0x00), quint8(0x41), quint8(0x80), cChaveSistema, quint8(0xFF) })
        for (const QString& t : texts)
            EXPECT_EQ(EmbaralhaTexto(EmbaralhaTexto(t, chave), chave), t) << t.toStdString() << " " << int(chave);
    // Above 255 only the low byte comes back.
    EXPECT_EQ(
        EmbaralhaTexto(EmbaralhaTexto(QString(QChar(0x20AC)), cChaveSistema), cChaveSistema), QString(QChar(0xAC)));
}

TEST(LibraryScrambler, SerialWithLeadingAndTrailingZerosSurvives)
{
    const QString serial = "0012345600";
    const QString embaralhado = Codes({ 0xAF, 0xAF, 0xAE, 0xAD, 0xAC, 0xAB, 0xAA, 0xA9, 0xAF, 0xAF });
    EXPECT_EQ(EmbaralhaTexto(serial, cChaveSistema), embaralhado);
    EXPECT_EQ(EmbaralhaTexto(embaralhado, cChaveSistema), serial);
    // Nothing in the scrambled text is a blank that a trim would eat.
    EXPECT_EQ(ZerosEsquerda(embaralhado, 0), embaralhado);
}

TEST(LibraryScrambler, SystemKeyKeepsPrintableTextSafeForIniFiles)
{
    EXPECT_GE(cChaveSistema, 0x80);
    EXPECT_LE(cChaveSistema, 0x9F);
    // A key from 0x80 to 0x9F sets the top bit and leaves bits 5 and 6 alone. Printable ASCII has
    // at least one of those two set, so the result is 0xA0 or more: 0x20 becomes 0xBF and 0x7E
    // becomes 0xE1 with key 0x9F.
    for (char16_t c = 0x20; c <= 0x7E; ++c) {
        const QString e = EmbaralhaTexto(QString(QChar(c)), cChaveSistema);
        ASSERT_EQ(e.size(), 1);
        const char16_t s = e.at(0).unicode();
        EXPECT_GE(s, 0xA0) << int(c);
        EXPECT_LE(s, 0xFF) << int(c);
    }
}

} // namespace
