// Scrambled values in INI files: written with the system key, read back and unscrambled.
#include "core/uLibrary.h"
#include "platform/ini/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs scrambled values through TIniFile and real files, checking both the exact bytes written and
// the text read back. Each test gets its own fixture object, hence its own temporary directory and
// an INI file that starts out absent. Bytes and WriteBytes go around TIniFile, so writing and
// reading are each checked against raw content.
class LibraryIni : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Path() const { return FDir.filePath("ArqVerifica.ini"); }
    QByteArray Bytes() const
    {
        QFile f(Path());
        // The marker keeps a file that cannot be opened from passing for an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    void WriteBytes(const QByteArray& bytes) const
    {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private:
    QTemporaryDir FDir;
};

TEST_F(LibraryIni, ScrambledSerialAndGrandTotalAreWrittenAsSingleBytes)
{
    // The object is still alive when the bytes are compared, so WriteString itself must have put
    // them on disk.
    TIniFile ini(Path());
    ini.WriteString("PAFECF", "Serial", EmbaralhaTexto("0012345600", cChaveSistema));
    ini.WriteString("PAFECF", "GTECF", EmbaralhaTexto("1234,56", cChaveSistema));
    // Each character XOR 0x9F, one Windows-1252 byte each: "0" 0xAF, "1" 0xAE, ... "6" 0xA9, "," 0xB3.
    EXPECT_EQ(Bytes(),
        QByteArray("[PAFECF]\r\n"
                   "Serial=\xAF\xAF\xAE\xAD\xAC\xAB\xAA\xA9\xAF\xAF\r\n"
                   "GTECF=\xAE\xAD\xAC\xAB\xB3\xAA\xA9\r\n"));
}

TEST_F(LibraryIni, HandWrittenFileReadsAndUnscrambles)
{
    WriteBytes("[PAFECF]\r\n"
               "Serial=\xAF\xAF\xAE\xAD\xAC\xAB\xAA\xA9\xAF\xAF\r\n"
               "GTECF=  \xAE\xAD\xAC\xAB\xB3\xAA\xA9  \r\n"
               "[POSTO]\r\n"
               "TANQUE_1=\xAE\r\n"
               "BICO_1=\xAF\xAD\r\n");
    const TIniFile ini(Path());
    // Leading and trailing zeros of the serial come back.
    EXPECT_EQ(EmbaralhaTexto(ini.ReadString("PAFECF", "Serial", ""), cChaveSistema), "0012345600");
    // The blanks around the grand total are the file's, not the value's.
    EXPECT_EQ(EmbaralhaTexto(ini.ReadString("PAFECF", "GTECF", ""), cChaveSistema), "1234,56");
    EXPECT_EQ(EmbaralhaTexto(ini.ReadString("POSTO", "TANQUE_1", ""), cChaveSistema), "1");
    EXPECT_EQ(EmbaralhaTexto(ini.ReadString("POSTO", "BICO_1", ""), cChaveSistema), "02");
    // BOMBA_1 is not in the file, so the empty default comes back and scrambling it leaves it
    // empty.
    EXPECT_EQ(EmbaralhaTexto(ini.ReadString("POSTO", "BOMBA_1", ""), cChaveSistema), "");
}

TEST_F(LibraryIni, EveryPrintableTextSurvivesWriteAndRead)
{
    QString todos;
    for (char16_t c = 0x20; c <= 0x7E; ++c)
        todos.append(QChar(c));
    // Blanks at the ends scramble to 0xBF, out of reach of a trim. "?" becomes 0xA0, the no-break
    // space, which Unicode-aware trimming treats as blank; "?" and "?x?" check that it survives at
    // the ends.
    const QString valores[] = { todos, " lead", "trail ", "a=b;c", "\"q\"", "0000", "?", "?x?" };
    TIniFile ini(Path());
    int n = 0;
    for (const QString& v : valores) {
        // Counting up gives each value its own key, K1 onwards, so no write replaces an earlier
        // one.
        const QString chave = QStringLiteral("K%1").arg(++n);
        ini.WriteString("SENHAS", chave, EmbaralhaTexto(v, cChaveSistema));
        // A fresh TIniFile reads the value from the path instead of asking the object that wrote
        // it.
        EXPECT_EQ(EmbaralhaTexto(TIniFile(Path()).ReadString("SENHAS", chave, ""), cChaveSistema), v)
            << v.toStdString();
    }
}

} // namespace
