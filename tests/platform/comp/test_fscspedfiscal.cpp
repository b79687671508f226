/*
 * Drives the SPED Fiscal writer end to end: a fixture sets version, folder and period, tests add
 * registers with Novo and chained setters, and the file is read back as raw bytes. Expected text
 * is spelled out down to CR LF and block totals, and VerificaEstruturaEFD gives a second opinion
 * on the structure, an empty string meaning no fault found. The last test turns to that checker
 * itself, damaging a good file and looking for the matching message. SaveFileTXT has to run before
 * WriteBloco_9, and both before the file is read.
 */
#include "platform/comp/FscSPEDFiscal.h"
#include "tests/support/EstruturaSPED.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Opened without QIODevice::Text, so CR LF and Latin-1 bytes reach the comparisons untouched. A
// file that can't be opened gives an empty array, which then fails the byte comparison instead of
// stopping the run.
QByteArray LeArquivoSped(const QString& nome)
{
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Members are destroyed in reverse order, so pasta must stay declared before sped: the folder then
// outlives the component writing into it. Each instance has its own folder, which lets one test
// hold several without their efd.txt files colliding.
struct TSpedTeste {
    QTemporaryDir pasta;
    TFscSPEDFiscal sped;
    explicit TSpedTeste(int codVer)
    {
        sped.SetCOD_VER(codVer);
        sped.SetPath(pasta.path());
        sped.SetArquivo(QStringLiteral("efd.txt"));
        sped.SetDT_INI(EncodeDate(2016, 3, 1));
        sped.SetDT_FIN(EncodeDate(2016, 3, 31));
    }
    // Block 9 closes the file with the totals of the lines before it, hence the order of the two
    // calls. Call it after the last register has been filled.
    QByteArray Grava()
    {
        sped.SaveFileTXT();
        sped.WriteBloco_9();
        return LeArquivoSped(sped.NomeArquivo());
    }
};

// Blocks every version has, with no data, as the Guia lays them out.
const QByteArray kVazioSemK = "|0001|1|\r\n|0990|3|\r\n|C001|1|\r\n|C990|2|\r\n|D001|1|\r\n|D990|2|\r\n"
                              "|E001|1|\r\n|E990|2|\r\n|G001|1|\r\n|G990|2|\r\n|H001|1|\r\n|H990|2|\r\n";

TEST(FscSPEDFiscal, EmptyFilesOfTheFirstAndLastVersionsAreWrittenByTheLayout)
{
    {
        TSpedTeste t(0);
        // Totals count their own line: 0990 is 3 for 0000, 0001 and itself. The 19 lines of 9900
        // include those for 9900, 9990 and 9999; 9990 is 9001 + 19 + 9990 + 9999 = 22, and the
        // file has 15 lines before block 9, so 15 + 22 = 37.
        const QByteArray esperado = "|0000|001||01032016|31032016|||||||||||\r\n" + kVazioSemK
            + "|1001|1|\r\n|1990|2|\r\n"
              "|9001|0|\r\n"
              "|9900|0000|1|\r\n|9900|0001|1|\r\n|9900|0990|1|\r\n|9900|C001|1|\r\n|9900|C990|1|\r\n"
              "|9900|D001|1|\r\n|9900|D990|1|\r\n|9900|E001|1|\r\n|9900|E990|1|\r\n|9900|G001|1|\r\n"
              "|9900|G990|1|\r\n|9900|H001|1|\r\n|9900|H990|1|\r\n|9900|1001|1|\r\n|9900|1990|1|\r\n"
              "|9900|9001|1|\r\n|9900|9900|19|\r\n|9900|9990|1|\r\n|9900|9999|1|\r\n"
              "|9990|22|\r\n|9999|37|\r\n";
        const QByteArray arquivo = t.Grava();
        EXPECT_EQ(arquivo, esperado);
        EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString());
    }
    {
        TSpedTeste t(9);
        // Block K adds two lines of its own and two more 9900 lines, so 9900 goes from 19 to 21,
        // 9990 from 22 to 24 and 9999 from 37 to 41.
        const QByteArray esperado = "|0000|010||01032016|31032016|||||||||||\r\n" + kVazioSemK
            + "|K001|1|\r\n|K990|2|\r\n|1001|1|\r\n|1990|2|\r\n"
              "|9001|0|\r\n"
              "|9900|0000|1|\r\n|9900|0001|1|\r\n|9900|0990|1|\r\n|9900|C001|1|\r\n|9900|C990|1|\r\n"
              "|9900|D001|1|\r\n|9900|D990|1|\r\n|9900|E001|1|\r\n|9900|E990|1|\r\n|9900|G001|1|\r\n"
              "|9900|G990|1|\r\n|9900|H001|1|\r\n|9900|H990|1|\r\n|9900|K001|1|\r\n|9900|K990|1|\r\n"
              "|9900|1001|1|\r\n|9900|1990|1|\r\n"
              "|9900|9001|1|\r\n|9900|9900|21|\r\n|9900|9990|1|\r\n|9900|9999|1|\r\n"
              "|9990|24|\r\n|9999|41|\r\n";
        const QByteArray arquivo = t.Grava();
        EXPECT_EQ(arquivo, esperado);
        EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString());
    }
}

TEST(FscSPEDFiscal, ValuesDatesAndTextsAreRenderedAsTheLayoutAsks)
{
    // Halves go away from zero: -2.5 with no decimals gives -3, where rounding to even would give
    // -2. The decimals are padded, and no thousands separator is written.
    struct {
        double valor;
        int decimais;
        const char* texto;
    } const valores[] = {
        { 1234.5, 2, "1234,50" },
        { 0, 2, "0,00" },
        { 0.285, 2, "0,29" }, // stored a hair below, written as typed
        { 2.5, 3, "2,500" },
        { 1.2345675, 6, "1,234568" },
        { -2.5, 0, "-3" },
        { -0.001, 2, "0,00" }, // never "-0,00"
        { 1234567890.12, 2, "1234567890,12" },
    };
    for (const auto& c : valores)
        EXPECT_EQ(TFscSPEDCore::FormataValor(c.valor, c.decimais), QString::fromLatin1(c.texto))
            << c.valor << " " << c.decimais;
    // NaN and infinity have no decimal text, so they raise an exception instead of reaching the
    // file.
    EXPECT_THROW(TFscSPEDCore::FormataValor(std::nan(""), 2), EFscSPEDException);
    EXPECT_THROW(TFscSPEDCore::FormataValor(HUGE_VAL, 2), EFscSPEDException);

    // A pipe or line break inside a text would split the field or the line, so each becomes a
    // blank, as does a character outside Latin-1. CR LF counts as two characters and gives two
    // blanks; the emoji is two QChars but one character, so it gives one.
    struct {
        QString texto;
        QByteArray bytes;
    } const textos[] = {
        { QStringLiteral("A|B"), "A B" }, { QStringLiteral("€"), " " }, { QStringLiteral("Ação"), "A\xE7\xE3o" },
        { QStringLiteral("a\r\nb\tc"), "a  b c" }, { QString(QChar(0x85)) + QStringLiteral("x"), " x" },
        { QString::fromUtf8("\xF0\x9F\x98\x80!"), " !" }, // one blank for one character
    };
    for (const auto& c : textos)
        EXPECT_EQ(TFscSPEDCore::TextoLatin1(c.texto), c.bytes) << c.texto.toStdString();

    EXPECT_EQ(TFscSPEDCore::FormataData(EncodeDate(2016, 3, 1)), QStringLiteral("01032016"));
    // An unset date becomes an empty field, not a day counted from zero.
    EXPECT_EQ(TFscSPEDCore::FormataData(TDateTime()), QString());

    // The same, through registers in a file.
    TSpedTeste t(9);
    t.sped.Novo("H005").SetData("DT_INV", EncodeDate(2016, 3, 31)).SetValor("VL_INV", 1234.5).SetTexto("MOT_INV", "01");
    t.sped.Novo("H010")
        .SetTexto("COD_ITEM", "7")
        .SetTexto("UNID", "UN")
        .SetValor("QTD", 2.5)
        .SetValor("VL_UNIT", 1.234567)
        .SetValor("VL_ITEM", 1234.5)
        .SetTexto("IND_PROP", "0")
        .SetTexto("TXT_COMPL", "A|B")
        .SetTexto("COD_CTA", QStringLiteral("€1"));
    const QByteArray arquivo = t.Grava();
    // COD_PART was left unset and stays empty, while the unset amount at the end of H010 is
    // written as 0,00. H990 is 4: H001, H005, H010 and itself.
    EXPECT_TRUE(arquivo.contains("\r\n|H001|0|\r\n|H005|31032016|1234,50|01|\r\n"
                                 "|H010|7|UN|2,500|1,234567|1234,50|0||A B| 1|0,00|\r\n|H990|4|\r\n"))
        << arquivo.constData();
    EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString());
}

TEST(FscSPEDFiscal, EachVersionWritesItsCodeAndOneOutOfRangeWritesNothing)
{
    for (int v = 0; v < 10; ++v) {
        TSpedTeste t(v);
        const QByteArray arquivo = t.Grava();
        // The code written is the index plus one, padded to three digits: 0 gives 001 and 9 gives
        // 010.
        EXPECT_TRUE(arquivo.startsWith("|0000|" + QByteArray::number(v + 1).rightJustified(3, '0') + "|")) << v;
        EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString()) << v;
    }
    // The values just outside each end of the range. A plain try is used because EXPECT_THROW
    // alone would not check the message.
    for (int v : { -1, 10 }) {
        TSpedTeste t(v);
        try {
            t.sped.Novo("0005");
            ADD_FAILURE() << "version " << v << " took a register";
        } catch (const EFscSPEDException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Versão do leiaute (COD_VER) fora do intervalo de 0 a 9: %1").arg(v));
        }
        EXPECT_THROW(t.sped.SaveFileTXT(), EFscSPEDException);
        EXPECT_THROW(t.sped.WriteBloco_9(), EFscSPEDException);
        // Checked after both writing calls were refused, so a bad version leaves not even an empty
        // file behind.
        EXPECT_FALSE(QFile::exists(t.sped.NomeArquivo())) << v;
    }
}

// A small month across several blocks, two levels deep; the same bytes whatever the buffer.
QByteArray MesPequeno(int linhasBuffer)
{
    TSpedTeste t(9);
    t.sped.SetLinhasBuffer(linhasBuffer);
    // COD_FIN 0 is set on purpose: it prints as 0, while the files that leave it unset have an
    // empty field there.
    t.sped.Abertura().SetTexto("NOME", "Loja").SetTexto("UF", "SP").SetInteiro("COD_FIN", 0);
    t.sped.Novo("0150").SetTexto("COD_PART", "C00037").SetTexto("NOME", "Cliente");
    t.sped.Novo("0190").SetTexto("UNID", "UN").SetTexto("DESCR", "Descricao UN");
    t.sped.Novo("C100").SetTexto("COD_PART", "C00037").SetValor("VL_DOC", 20);
    t.sped.Novo("C170").SetTexto("NUM_ITEM", "1").SetValor("QTD", 1);
    t.sped.Novo("C170").SetTexto("NUM_ITEM", "2").SetValor("QTD", 1);
    t.sped.Novo("C190").SetTexto("CST_ICMS", "000");
    // A second C100 after the children of the first, so the writer has to go back up a level
    // inside the same block.
    t.sped.Novo("C100").SetTexto("COD_PART", "C00038");
    t.sped.Novo("E100").SetData("DT_INI", t.sped.DT_INI()).SetData("DT_FIN", t.sped.DT_FIN());
    t.sped.Novo("E110");
    t.sped.Novo("1300").SetTexto("COD_ITEM", "1");
    t.sped.Novo("1310").SetTexto("NUM_TANQUE", "1");
    t.sped.Novo("1320").SetTexto("NUM_BICO", "01");
    return t.Grava();
}

TEST(FscSPEDFiscal, TheLineBufferChangesNoByte)
{
    // The smallest buffer gives the reference; its content is checked below, and the other sizes
    // only have to match it.
    const QByteArray um = MesPequeno(1);
    EXPECT_EQ(VerificaEstruturaEFD(um), QString());
    EXPECT_EQ(um, MesPequeno(1000));
    EXPECT_EQ(um, MesPequeno(0));
    // Blocks with data open with IND_MOV 0; C990 counts C001, two notes with children and itself.
    EXPECT_TRUE(um.contains("|0001|0|\r\n|0150|C00037|Cliente|||||||||||\r\n|0190|UN|Descricao UN|\r\n|0990|5|\r\n"));
    EXPECT_TRUE(um.contains("|C990|7|\r\n|D001|1|\r\n|D990|2|\r\n|E001|0|\r\n"));
    EXPECT_TRUE(um.startsWith("|0000|010|0|01032016|31032016|Loja|||SP|||||||\r\n"));
}

TEST(FscSPEDFiscal, RegistersOutOfOrderOrPlaceAreRefusedAndChangeNothing)
{
    TSpedTeste t(9);
    t.sped.Novo("0190").SetTexto("UNID", "UN");
    EXPECT_FALSE(t.sped.LocalizaRegistro("0190", "KG"));
    // The lookup must see the register still open for filling as well as those already finished,
    // or a caller could add the same unit twice.
    EXPECT_TRUE(t.sped.LocalizaRegistro("0190", "UN")); // still being filled
    t.sped.Novo("0190").SetTexto("UNID", "KG");
    EXPECT_TRUE(t.sped.LocalizaRegistro("0190", "UN")); // written
    EXPECT_TRUE(t.sped.LocalizaRegistro("0190", "KG"));
    // UN exists only under 0190, so the search must not cross register types.
    EXPECT_FALSE(t.sped.LocalizaRegistro("0200", "UN"));

    struct {
        const char* reg;
        QString mensagem;
    } const recusados[] = {
        { "C170", QStringLiteral("Registro C170 sem o registro C100 acima dele") },
        { "C990", QStringLiteral("Registro C990 é escrito pelo próprio componente") },
        { "9900", QStringLiteral("Registro 9900 é escrito pelo próprio componente") },
        { "0001", QStringLiteral("Bloco 0 já aberto") },
        { "X100", QStringLiteral("Registro X100 não existe nesta versão do leiaute") },
    };
    for (const auto& r : recusados) {
        try {
            t.sped.Novo(r.reg);
            ADD_FAILURE() << r.reg;
        } catch (const EFscSPEDException& e) {
            EXPECT_EQ(e.Message(), r.mensagem);
        }
    }
    // Opening block E closes the way back to C, even though C has had no register.
    t.sped.Novo("E100");
    try {
        t.sped.Novo("C100");
        ADD_FAILURE() << "block C after block E";
    } catch (const EFscSPEDException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Registro C100 fora da ordem dos blocos"));
    }
    EXPECT_THROW(t.sped.Novo("E110").SetValor("NAO_EXISTE", 1), EFscSPEDException);
    EXPECT_THROW(t.sped.Novo("E116").SetData("VL_OR", 1), EFscSPEDException);
    // The refused calls must leave no trace: block C is still empty with C990 at 2, and 0990 is 5
    // for 0000, 0001, two 0190 and itself.
    const QByteArray arquivo = t.Grava();
    EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString());
    EXPECT_TRUE(arquivo.contains("|0190|UN||\r\n|0190|KG||\r\n|0990|5|\r\n|C001|1|\r\n|C990|2|\r\n"));

    // A layout without the register or field refuses it.
    TSpedTeste antiga(0);
    EXPECT_THROW(antiga.sped.Novo("K001"), EFscSPEDException);
    EXPECT_THROW(antiga.sped.Novo("H005").SetTexto("MOT_INV", "01"), EFscSPEDException);
}

TEST(EstruturaSPED, TheCheckFindsEachKindOfFault)
{
    TSpedTeste t(9);
    t.sped.Novo("C100");
    t.sped.Novo("C170");
    const QByteArray bom = t.Grava();
    ASSERT_EQ(VerificaEstruturaEFD(bom), QString());
    // One EAD line after the last register is accepted; the end of this test shows that two are
    // not.
    EXPECT_EQ(VerificaEstruturaEFD(bom + "EAD1234\r\n"), QString());

    // replace changes every match, so editing "|C170|" also hits its 9900 line and may break more
    // than one rule; that is why the report is searched, not compared whole. The "\x80" literal is
    // split because the following 00 would be read as part of the hex escape. Dropping block E
    // makes G follow D, which is reported at G.
    struct {
        QByteArray de;
        QByteArray para;
        const char* falha;
    } const casos[] = {
        { "|C170|", "|C170|x|", "C170 com 38 campos" },
        { "|C990|4|", "|C990|5|", "C990 conta 5 linhas" },
        { "|C001|0|", "|C001|1|", "IND_MOV 1, esperado 0" },
        { "|C100|",
            "|C\x80"
            "00|",
            "byte 0x80" },
        { "|D001|1|\r\n", "|D001|1|\n", "sem CR" },
        { "|9900|C170|1|", "|9900|C170|2|", "9900 de C170 diz 2" },
        { "|H990|2|\r\n", "|H990|2\r\n", "não está entre" },
        { "|E001|1|\r\n|E990|2|\r\n", "", "bloco G fora da ordem" },
    };
    for (const auto& c : casos) {
        // Each case starts from a fresh copy. An edit that no longer matches anything leaves the
        // file good, the report empty and the case failing.
        QByteArray ruim = bom;
        ruim.replace(c.de, c.para);
        EXPECT_TRUE(VerificaEstruturaEFD(ruim).contains(QString::fromUtf8(c.falha)))
            << c.falha << ": " << VerificaEstruturaEFD(ruim).toStdString();
    }
    // Novo accepts 0150 after 0190, so order within a block is left to the caller here and only
    // the checker reports it.
    TSpedTeste fora(9);
    fora.sped.Novo("0190").SetTexto("UNID", "UN");
    fora.sped.Novo("0150").SetTexto("COD_PART", "C00001");
    EXPECT_TRUE(VerificaEstruturaEFD(fora.Grava()).contains(QStringLiteral("0150 depois de 0190")));

    QByteArray trocado = bom;
    // Swaps the two names through a temporary C17X; without it the second replace would merge
    // them. The 9900 lines swap too and both counts are 1, so the totals still agree and the fault
    // has to be found in the registers themselves.
    trocado.replace("|C100|", "|C17X|").replace("|C170|", "|C100|").replace("|C17X|", "|C170|");
    EXPECT_FALSE(VerificaEstruturaEFD(trocado).isEmpty());
    EXPECT_FALSE(VerificaEstruturaEFD(bom + "EAD1\r\nEAD2\r\n").isEmpty());
}

} // namespace
