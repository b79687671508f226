#include "platform/ini/IniFile.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {
class IniFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name = QStringLiteral("ArqVerifica.ini")) const { return FDir.filePath(name); }
    void Put(const QByteArray& bytes, const QString& name = QStringLiteral("ArqVerifica.ini")) const
    {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Get(const QString& name = QStringLiteral("ArqVerifica.ini")) const
    {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir FDir;
};

const QByteArray kTerminal = "; terminal settings\r\n"
                             "[PAFECF]\r\n"
                             "Serial = ABC 123 \r\n"
                             "CAIXA=001\r\n"
                             "\r\n"
                             "[geral]\r\n"
                             "DECIMAIS=3\r\n"
                             "  VALOR_SANGRIA = 150,5\r\n"
                             "POSTO=1\r\n"
                             "RESTAURANTE=0\r\n"
                             "Hex=0x1F\r\n"
                             "Bad=abc\r\n"
                             "Quoted=\" spaced \"\r\n"
                             "Inner=a \"b\" c\r\n"
                             "Single=\"\r\n"
                             "Empty=\r\n"
                             "Date=10/12/2026\r\n"
                             "Stamp=10/12/2026 14:05:09\r\n"
                             "; a comment=not a key\r\n"
                             "Dup=first\r\n"
                             "dup=second\r\n"
                             "Nbsp=\xA0x\xA0\t\r\n"
                             "Accents=a\xE7\xE3o \x80\r\n";
} // namespace

TEST_F(IniFileTest, MissingFileReadsAsDefaults)
{
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("k"), 7), 7);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("A"), QStringLiteral("k"), true));
    EXPECT_EQ(ini.ReadFloat(QStringLiteral("A"), QStringLiteral("k"), 2.5), 2.5);
    EXPECT_EQ(ini.ReadDate(QStringLiteral("A"), QStringLiteral("k"), 3).Value(), 3);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("A")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("k")));
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_TRUE(ini.ReadSection(QStringLiteral("A")).isEmpty());
    ini.EraseSection(QStringLiteral("A"));
    ini.DeleteKey(QStringLiteral("A"), QStringLiteral("k"));
    EXPECT_FALSE(QFile::exists(Path())); // reading and removing nothing create no file
}

TEST_F(IniFileTest, ReadsWithoutRegardToCaseBlanksAndQuotes)
{
    Put(kTerminal);
    TIniFile ini(Path());
    const QString none = QStringLiteral("<none>");
    const struct {
        const char* Section;
        const char* Key;
        QString Expected;
    } cases[] = {
        { "pafecf", "SERIAL", QStringLiteral("ABC 123") },
        { "PAFECF", "caixa", QStringLiteral("001") },
        { "GERAL", "valor_sangria", QStringLiteral("150,5") },
        { "geral", "Quoted", QStringLiteral(" spaced ") },
        { "geral", "Inner", QStringLiteral("a \"b\" c") },
        { "geral", "Single", QStringLiteral("\"") },
        { "geral", "Empty", QString() },
        { "geral", "Dup", QStringLiteral("first") },
        { "geral", "Nbsp", QStringLiteral("\u00A0x\u00A0") }, // no-break space is not a blank
        { "geral", "Accents", QStringLiteral("ação €") },
        { "geral", "; a comment", none },
        { "geral", "Serial", none },
        { "missing", "CAIXA", none },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(QString::fromLatin1(c.Section), QString::fromLatin1(c.Key), none), c.Expected)
            << c.Section << "/" << c.Key;

    EXPECT_EQ(ini.ReadInteger(QStringLiteral("GERAL"), QStringLiteral("DECIMAIS"), 2), 3);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("GERAL"), QStringLiteral("Hex"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("GERAL"), QStringLiteral("Bad"), 9), 9);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("GERAL"), QStringLiteral("Empty"), 9), 9);
    EXPECT_EQ(ini.ReadFloat(QStringLiteral("GERAL"), QStringLiteral("VALOR_SANGRIA"), 0), 150.5);
    EXPECT_EQ(ini.ReadFloat(QStringLiteral("GERAL"), QStringLiteral("Bad"), 1.5), 1.5);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("GERAL"), QStringLiteral("POSTO"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("GERAL"), QStringLiteral("RESTAURANTE"), true));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("GERAL"), QStringLiteral("Hex"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("GERAL"), QStringLiteral("Bad"), false));
    EXPECT_EQ(
        ini.ReadDate(QStringLiteral("GERAL"), QStringLiteral("Date"), 0).Value(), EncodeDate(2026, 12, 10).Value());
    EXPECT_EQ(ini.ReadDate(QStringLiteral("GERAL"), QStringLiteral("Bad"), 5).Value(), 5);
    EXPECT_EQ(ini.ReadDateTime(QStringLiteral("GERAL"), QStringLiteral("Stamp"), 0).Value(),
        EncodeDate(2026, 12, 10).Value() + EncodeTime(14, 5, 9, 0).Value());

    EXPECT_TRUE(ini.SectionExists(QStringLiteral("Geral")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("geral"), QStringLiteral("EMPTY")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("geral"), QStringLiteral("CAIXA")));
    EXPECT_EQ(ini.ReadSections(), QStringList({ QStringLiteral("PAFECF"), QStringLiteral("geral") }));
    EXPECT_EQ(
        ini.ReadSection(QStringLiteral("PAFECF")), QStringList({ QStringLiteral("Serial"), QStringLiteral("CAIXA") }));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("pafecf")),
        QStringList({ QStringLiteral("Serial=ABC 123"), QStringLiteral("CAIXA=001") }));
    QStringList keys;
    ini.ReadSection(QStringLiteral("GERAL"), keys);
    // "Dup" once, the comment not at all
    EXPECT_EQ(keys,
        QString::fromLatin1("DECIMAIS VALOR_SANGRIA POSTO RESTAURANTE Hex Bad Quoted Inner Single Empty "
                            "Date Stamp Dup Nbsp Accents")
            .split(QLatin1Char(' ')));
}

TEST_F(IniFileTest, WritesKeepEveryOtherLine)
{
    Put("; terminal\r\n"
        "[PAFECF]\r\n"
        "Serial=ABC\r\n"
        "; the box\r\n"
        "caixa = 001\r\n"
        "\r\n"
        "[GERAL]\r\n"
        "TIPO_CONSULTA=1\r\n"
        "AGRUPA_VENDA=1\r\n");
    TIniFile ini(Path());
    ini.WriteString(QStringLiteral("pafecf"), QStringLiteral("CAIXA"), QStringLiteral("002"));
    ini.WriteInteger(QStringLiteral("PAFECF"), QStringLiteral("Modelo"), 5);
    ini.WriteBool(QStringLiteral("GERAL"), QStringLiteral("POSTO"), true);
    ini.WriteFloat(QStringLiteral("GERAL"), QStringLiteral("VALOR_SANGRIA"), 150.5);
    ini.WriteDate(QStringLiteral("GERAL"), QStringLiteral("DATA"), EncodeDate(2026, 12, 10));
    ini.WriteString(QStringLiteral("TEF"), QStringLiteral("PathTEFDial"), QStringLiteral("C:\\Tef_Dial\\"));
    ini.WriteString(QStringLiteral("TEF"), QStringLiteral("Nome"), QStringLiteral(" ação "));
    EXPECT_EQ(Get(),
        QByteArray("; terminal\r\n"
                   "[PAFECF]\r\n"
                   "Serial=ABC\r\n"
                   "; the box\r\n"
                   "caixa=002\r\n"
                   "Modelo=5\r\n"
                   "\r\n"
                   "[GERAL]\r\n"
                   "TIPO_CONSULTA=1\r\n"
                   "AGRUPA_VENDA=1\r\n"
                   "POSTO=1\r\n"
                   "VALOR_SANGRIA=150,5\r\n"
                   "DATA=10/12/2026\r\n"
                   "[TEF]\r\n"
                   "PathTEFDial=C:\\Tef_Dial\\\r\n"
                   "Nome=\" a\xE7\xE3o \"\r\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("TEF"), QStringLiteral("nome"), QString()), QStringLiteral(" ação "));

    ini.DeleteKey(QStringLiteral("pafecf"), QStringLiteral("MODELO"));
    ini.EraseSection(QStringLiteral("geral"));
    EXPECT_EQ(Get(),
        QByteArray("; terminal\r\n"
                   "[PAFECF]\r\n"
                   "Serial=ABC\r\n"
                   "; the box\r\n"
                   "caixa=002\r\n"
                   "\r\n"
                   "[TEF]\r\n"
                   "PathTEFDial=C:\\Tef_Dial\\\r\n"
                   "Nome=\" a\xE7\xE3o \"\r\n"));
    // nothing but the temporary-free result is left in the folder
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList({ QStringLiteral("ArqVerifica.ini") }));
}

TEST_F(IniFileTest, NewFileAndLineFeedFiles)
{
    TIniFile fresh(Path(QStringLiteral("new.ini")));
    fresh.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(Get(QStringLiteral("new.ini")), QByteArray("[S]\r\nk=v\r\n"));

    Put("[S]\nk=v", QStringLiteral("lf.ini"));
    TIniFile lf(Path(QStringLiteral("lf.ini")));
    lf.WriteString(QStringLiteral("S"), QStringLiteral("j"), QStringLiteral("w"));
    EXPECT_EQ(Get(QStringLiteral("lf.ini")), QByteArray("[S]\nk=v\nj=w"));
    // the same value again leaves the file as it is
    lf.WriteString(QStringLiteral("s"), QStringLiteral("J"), QStringLiteral("w"));
    EXPECT_EQ(Get(QStringLiteral("lf.ini")), QByteArray("[S]\nk=v\nj=w"));
}

TEST_F(IniFileTest, EveryCharacterButLineBreaksRoundTrips)
{
    QString all;
    for (int c = 1; c <= 255; ++c) {
        if (c != 10 && c != 13)
            all += QChar(c);
    }
    const QString values[] = {
        all, QStringLiteral("\"quoted\""), QStringLiteral(" \t lead"), QStringLiteral("trail \x01"),
        QStringLiteral("\""), QStringLiteral("\"\""), QStringLiteral("\u00A0"), QStringLiteral("a=b;c[d]"),
        QString(QChar(0x81)) + QChar(0x9D) + QChar(0x8D), // bytes Windows-1252 leaves undefined
        QString(QChar(0)) + QStringLiteral("x") + QChar(0), // a scrambled text may hold code 0
        QString(5000, QLatin1Char('y')), // no length limit
    };
    int n = 0;
    for (const QString& v : values) {
        const QString key = QStringLiteral("K%1").arg(++n);
        TIniFile(Path()).WriteString(QStringLiteral("S"), key, v);
        EXPECT_EQ(TIniFile(Path()).ReadString(QStringLiteral("S"), key, QStringLiteral("<none>")), v) << n;
    }
    // all earlier values survive the later writes
    n = 0;
    for (const QString& v : values)
        EXPECT_EQ(TIniFile(Path()).ReadString(QStringLiteral("S"), QStringLiteral("K%1").arg(++n), QString()), v);
    // characters 1252 lacks (the controls 0x80-0x9F) turned the file into UTF-8 with its mark
    EXPECT_TRUE(Get().startsWith("\xEF\xBB\xBF[S]\r\n"));
}

TEST_F(IniFileTest, Windows1252UnlessTheUtf8MarkSaysOtherwise)
{
    TIniFile ini(Path());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("ção€\u00A0"));
    EXPECT_EQ(Get(), QByteArray("[S]\r\nk=\xE7\xE3o\x80\xA0\r\n"));

    Put("\xEF\xBB\xBF[S]\r\nk=a\xC3\xA7\xC3\xA3o\r\n", QStringLiteral("utf8.ini"));
    TIniFile utf8(Path(QStringLiteral("utf8.ini")));
    EXPECT_EQ(utf8.ReadString(QStringLiteral("s"), QStringLiteral("K"), QString()), QStringLiteral("ação"));
    utf8.WriteString(QStringLiteral("S"), QStringLiteral("j"), QStringLiteral("é"));
    EXPECT_EQ(Get(QStringLiteral("utf8.ini")), QByteArray("\xEF\xBB\xBF[S]\r\nk=a\xC3\xA7\xC3\xA3o\r\nj=\xC3\xA9\r\n"));
}

TEST_F(IniFileTest, FileNamesMatchWithoutRegardToCase)
{
    Put("[A]\r\nk=1\r\n", QStringLiteral("CONFIG.INI"));
    TIniFile ini(Path(QStringLiteral("config.ini")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("a"), QStringLiteral("K"), 0), 1);
    ini.WriteInteger(QStringLiteral("A"), QStringLiteral("k"), 2);
    EXPECT_EQ(Get(QStringLiteral("CONFIG.INI")), QByteArray("[A]\r\nk=2\r\n"));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("config.ini"))));

    // a relative name lies below the program's folder
    SetProgramFolder(FDir.path());
    EXPECT_EQ(TIniFile(QStringLiteral("Config.Ini")).ReadInteger(QStringLiteral("A"), QStringLiteral("k"), 0), 2);
    SetProgramFolder(QString());
}

TEST_F(IniFileTest, BadWritesRaiseAndChangeNothing)
{
    const QByteArray original = "[S]\r\nk=v\r\n";
    Put(original);
    TIniFile ini(Path());
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a\nb")), EIniFileException);
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a\rb")), EIniFileException);
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral("a=b"), QStringLiteral("x")), EIniFileException);
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral(" "), QStringLiteral("x")), EIniFileException);
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral(";k"), QStringLiteral("x")), EIniFileException);
    EXPECT_THROW(ini.WriteString(QStringLiteral("S]"), QStringLiteral("k"), QStringLiteral("x")), EIniFileException);
    EXPECT_THROW(ini.WriteFloat(QStringLiteral("S"), QStringLiteral("k"), std::nan("")), EIniFileException);
    EXPECT_EQ(Get(), original);

    // a folder that does not exist
    TIniFile nowhere(FDir.filePath(QStringLiteral("no/such/dir/x.ini")));
    EXPECT_THROW(nowhere.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")), EIniFileException);
    // a path that cannot be read as a file is not replaced
    QDir(FDir.path()).mkdir(QStringLiteral("adir.ini"));
    TIniFile dir(Path(QStringLiteral("adir.ini")));
    EXPECT_EQ(dir.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_THROW(dir.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")), EIniFileException);
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("adir.ini"))).isDir());
}

TEST_F(IniFileTest, DuplicateSectionsActAsOne)
{
    Put("[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\nx=9\r\n");
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("x"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("z"), QString()), QStringLiteral("3"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("A")), QStringList({ QStringLiteral("x"), QStringLiteral("z") }));
    ini.DeleteKey(QStringLiteral("A"), QStringLiteral("X"));
    EXPECT_EQ(Get(), QByteArray("[A]\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n"));
    ini.EraseSection(QStringLiteral("A"));
    EXPECT_EQ(Get(), QByteArray("[B]\r\ny=2\r\n"));
    ini.EraseSection(QStringLiteral("B"));
    EXPECT_EQ(Get(), QByteArray(""));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("B")));
}

namespace {

// A change set: nothing reaches the file before the outermost EndUpdate, this object's reads see
// the pending writes, the other lines keep their place, and a set left unfinished writes nothing.
TEST_F(IniFileTest, AChangeSetRewritesTheFileOnceAtItsEnd)
{
    Put("; t\r\n[PAFECF]\r\nCAIXA=001\r\n");
    TIniFile ini(Path());
    ini.BeginUpdate();
    ini.WriteString("PAFECF", "CAIXA", "002");
    ini.BeginUpdate();
    ini.WriteInteger("GERAL", "DECIMAIS", 3);
    ini.DeleteKey("PAFECF", "NADA");
    ini.EndUpdate();
    EXPECT_EQ(Get(), QByteArray("; t\r\n[PAFECF]\r\nCAIXA=001\r\n"));
    EXPECT_EQ(ini.ReadString("PAFECF", "CAIXA", ""), QStringLiteral("002"));
    EXPECT_EQ(TIniFile(Path()).ReadString("PAFECF", "CAIXA", ""), QStringLiteral("001"));
    ini.EndUpdate();
    EXPECT_EQ(Get(), QByteArray("; t\r\n[PAFECF]\r\nCAIXA=002\r\n[GERAL]\r\nDECIMAIS=3\r\n"));

    // Unfinished (an exception between the two): the file stays as it was, and the next write
    // goes straight to the file again.
    {
        TIniFile outro(Path());
        outro.BeginUpdate();
        outro.WriteString("PAFECF", "CAIXA", "009");
    }
    EXPECT_EQ(Get(), QByteArray("; t\r\n[PAFECF]\r\nCAIXA=002\r\n[GERAL]\r\nDECIMAIS=3\r\n"));
    ini.WriteString("PAFECF", "CAIXA", "003");
    EXPECT_EQ(Get(), QByteArray("; t\r\n[PAFECF]\r\nCAIXA=003\r\n[GERAL]\r\nDECIMAIS=3\r\n"));

    // A set that changes nothing leaves the file alone, a missing file included.
    const QString novo = Path(QStringLiteral("novo.ini"));
    TIniFile vazio(novo);
    vazio.BeginUpdate();
    vazio.EndUpdate();
    EXPECT_FALSE(QFile::exists(novo));
}

} // namespace
