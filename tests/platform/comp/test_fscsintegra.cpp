/*
 * Fills the records of a TFscSintegra, has GeraArquivo write them to a temporary file and compares
 * the bytes read back. The lines are 126 Latin-1 characters ended by CR LF, with text padded by
 * blanks on the right and numbers by zeros on the left. The fixture gives each test its own folder
 * and a filled company; GeraArquivo empties the records, so a test that writes more than once must
 * call Empresa again. Beyond the layouts, the tests cover the totals of the closing 90, the
 * grouping of the 60 lines under their maps, and which long values are cut and which stop the
 * file.
 */
#include "platform/comp/FscSintegra.h"
#include "platform/sys/LinhaFixa.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Keeps the dates in one month, November 2026, so Dia(3) appears in the file as 20261103.
TDateTime Dia(int d)
{
    return EncodeDate(2026, 11, d);
}

// Reads the file back as lines without their ends. A file that cannot be opened gives an empty
// list, which the size checks of the callers then report.
QByteArrayList LinhasDe(const QString& Nome)
{
    QFile f(Nome);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray tudo = f.readAll();
    QByteArrayList linhas = tudo.split('\n');
    // The last line also ends in a line feed, so the split leaves an empty piece after it that is
    // no line.
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    for (QByteArray& l : linhas) {
        // The split removes only the line feed; the carriage return must still be there, and is
        // cut off next so that the lines can be compared at their bare width.
        EXPECT_TRUE(l.endsWith('\r')) << l.constData();
        l.chop(1);
    }
    return linhas;
}

// Blank filler, so the expected lines show the width of a gap as a number.
QByteArray B(int n)
{
    return QByteArray(n, ' ');
}

// The company of the examples: 10 and 11 as a caller fills them.
void Empresa(TFscSintegra& s)
{
    // Punctuation is given as a user would type it, and the file must hold digits alone:
    // 12345678000195 here, 01001000 for the CEP below.
    s.Registro10.FCNPJ = QStringLiteral("12.345.678/0001-95");
    s.Registro10.FInscricao = QStringLiteral("110042490114");
    // The field has 35 places, so the 40 letters are cut after "DE PÃ". In Latin-1 an accented
    // letter takes one byte, which keeps the count of letters and bytes the same.
    s.Registro10.FRazaoSocial = QStringLiteral("PANIFICAÇÃO SÃO JOÃO COMÉRCIO DE PÃES ME"); // 40
    s.Registro10.FCidade = QStringLiteral("SAO PAULO");
    s.Registro10.FEstado = QStringLiteral("SP");
    s.Registro10.FTelefone = QStringLiteral("(11) 3333-4444");
    s.Registro10.FDataInicial = Dia(1);
    s.Registro10.FDataFinal = Dia(30);
    s.Registro10.FCodigoConvenio = QStringLiteral("3");
    s.Registro10.FNaturezaInformacoes = QStringLiteral("3");
    s.Registro10.FFinalidadeArquivo = QStringLiteral("1");
    s.Registro11.FEndereco = QStringLiteral("RUA DAS FLORES");
    // The number field is numeric with five places: the "-A" is dropped and 120 is written as
    // 00120.
    s.Registro11.FNumero = QStringLiteral("120-A");
    s.Registro11.FBairro = QStringLiteral("CENTRO");
    s.Registro11.FCep = QStringLiteral("01001-000");
    s.Registro11.FResponsavel = QStringLiteral("MARIA");
    s.Registro11.FTelefone = QStringLiteral("(11) 3333-4444");
}

// A map of the given day with a fixed printer. The day and the 20-character serial number are what
// tie the 60A, 60D and 60I lines to it, so tests copy or change these two fields to attach or
// detach children.
TRegistro60M Mapa(int dia)
{
    TRegistro60M m;
    m.FEmissao = Dia(dia);
    m.FNumSerie = QStringLiteral("BE091010100011200001");
    m.FNumOrdem = 1;
    m.FModeloDoc = QStringLiteral("2D");
    m.FCooInicial = 101;
    m.FCooFinal = 180;
    m.FCRZ = 25;
    m.FCRO = 2;
    m.FVendaBruta = 2388.42;
    m.FValorGT = 150000.5;
    return m;
}

class FscSintegra : public ::testing::Test {
protected:
    QTemporaryDir pasta;
    TFscSintegra s;
    // Must stay below pasta: members are initialised in the order they are declared, and this path
    // is built from the folder.
    QString nome = pasta.filePath(QStringLiteral("sintegra.txt"));

    void SetUp() override
    {
        s.FileName = nome;
        Empresa(s);
    }
};

// The first 30 characters of a 90: type, CNPJ and state registration, taken from what Empresa
// sets. The totals follow from offset 30 on, each with two digits of type and eight of count.
const QByteArray kCabeca90 = "90"
                             "12345678000195"
                             "110042490114  ";

TEST_F(FscSintegra, EachRecordFollowsItsLayout)
{
    // One record of each kind, with values chosen so that a shifted or swapped field shows.
    // Amounts are written in cents without a separator, so 150.5 becomes 0000000015050, and the 18
    // of the rate becomes 1800.
    TRegistro50 r50;
    r50.FCPFCNPJ = QStringLiteral("98.765.432/0001-10");
    r50.FInscricao = QStringLiteral("ISENTO");
    r50.FDataDocumento = Dia(5);
    r50.FUF = QStringLiteral("SP");
    r50.FModelo = QStringLiteral("55");
    r50.FSerie = QStringLiteral("1");
    r50.FNumero = 123;
    // The dot is dropped, leaving the four digits 5102.
    r50.FCfop = QStringLiteral("5.102");
    r50.FEmissorDocumento = QStringLiteral("P");
    r50.FValorContabil = 150.5;
    r50.FBasedeCalculo = 150.5;
    r50.FIcms = 27.09;
    r50.FAliquota = 18;
    r50.FSituacao = QStringLiteral("N");
    s.Registros50.push_back(r50);

    TRegistro51 r51;
    r51.FCPFCNPJ = QStringLiteral("98765432000110");
    r51.FInscricao = QStringLiteral("ISENTO");
    r51.FDataDocumento = Dia(6);
    r51.FEstado = QStringLiteral("RJ");
    r51.FSerie = QStringLiteral("2");
    // The document number of the 51 and 53 is held as text, unlike the integer of the 50, yet it
    // is written the same way, padded with zeros to 004567.
    r51.FString = QStringLiteral("4567");
    r51.FCfop = QStringLiteral("1102");
    r51.FValorContabil = 1000;
    r51.FValorIpi = 50;
    r51.FValorIsentas = 1.5;
    r51.FSituacao = QStringLiteral("S");
    s.Registros51.push_back(r51);

    TRegistro53 r53;
    r53.FCPFCNPJ = QStringLiteral("98765432000110");
    r53.FInscricao = QStringLiteral("ISENTO");
    r53.FDataDocumento = Dia(7);
    r53.FEstado = QStringLiteral("SP");
    r53.FModelo = QStringLiteral("55");
    r53.FSerie = QStringLiteral("1");
    r53.FString = QStringLiteral("77");
    r53.FCfop = QStringLiteral("1403");
    r53.FEmitente = QStringLiteral("T");
    r53.FBaseST = 200;
    r53.FIcmsRetido = 36;
    // The smallest amount there is: one cent must come out as 0000000000001 and not be lost in the
    // conversion from double.
    r53.FDespesas = 0.01;
    r53.FSituacao = QStringLiteral("N");
    s.Registros53.push_back(r53);

    TRegistro54 r54;
    r54.FCPFCNPJ = QStringLiteral("98765432000110");
    r54.FModelo = QStringLiteral("55");
    r54.FSerie = QStringLiteral("1");
    r54.FNumero = 123;
    r54.FCFOP = QStringLiteral("5102");
    r54.FCST = QStringLiteral("000");
    r54.FNumeroItem = 2;
    r54.FCodigo = QStringLiteral("7891000100103");
    // Quantities carry three decimals, not two, so 2.5 becomes 00000002500.
    r54.FQuantidade = 2.5;
    r54.FValor = 25;
    // The amount is written without its minus, as 000000000125.
    r54.FValorDescontoDespesa = -1.25; // the layout has no sign
    r54.FBasedeCalculo = 23.75;
    r54.FAliquota = 18;
    s.Registros54.push_back(r54);

    s.Registros60M.push_back(Mapa(3));
    // Same day and serial number as the map above; without that match the line would not be
    // written. The amount has twelve places here, so 1234.56 gives 000000123456.
    s.Registros60A.push_back({ Dia(3), QStringLiteral("BE091010100011200001"), QStringLiteral("1800"), 1234.56 });
    TRegistro60D r60d;
    r60d.FEmissao = Dia(3);
    r60d.FNumSerie = QStringLiteral("BE091010100011200001");
    r60d.FCodigo = QStringLiteral("7891000100103");
    r60d.FQuantidade = 12;
    r60d.FValor = 12.5;
    r60d.FBaseDeCalculo = 12.5;
    r60d.FStAliquota = QStringLiteral("1800");
    r60d.FValorIcms = 2.25;
    s.Registros60D.push_back(r60d);
    TRegistro60I r60i;
    r60i.FEmissao = Dia(3);
    r60i.FNumSerie = QStringLiteral("BE091010100011200001");
    r60i.FModeloDoc = QStringLiteral("2D");
    r60i.FCupom = 150;
    r60i.FItem = 3;
    // Accented letters in a code must also take one byte each: nine letters and five blanks fill
    // the 14 places.
    r60i.FCodigo = QStringLiteral("AÇÚCAR1KG");
    r60i.FQuantidade = 1.234;
    r60i.FValor = 4.99;
    r60i.FBaseDeCalculo = 6.16;
    r60i.FStAliquota = QStringLiteral("F");
    s.Registros60I.push_back(r60i);
    TRegistro60R r60r;
    r60r.FMesAno = QStringLiteral("112026");
    r60r.FCodigo = QStringLiteral("7891000100103");
    r60r.FQtd = 40;
    r60r.FValor = 100;
    r60r.FBaseDeCalculo = 100;
    r60r.FAliquota = QStringLiteral("1800");
    s.Registros60R.push_back(r60r);

    TRegistro61 r61;
    r61.FEmissao = Dia(8);
    r61.FModelo = QStringLiteral("02");
    r61.FSerie = QStringLiteral("D");
    // First and last number differ, 15 and 17, so writing the same one twice would be noticed.
    r61.FNumOrdemInicial = 15;
    r61.FNumOrdemFinal = 17;
    r61.FValor = 30;
    r61.FBaseDeCalculo = 30;
    r61.FValorIcms = 5.4;
    r61.FAliquota = 18;
    s.Registros61.push_back(r61);
    TRegistro61R r61r;
    r61r.FMesAno = QStringLiteral("112026");
    r61r.FCodigo = QStringLiteral("123");
    r61r.FQtd = 2;
    r61r.FValor = 30;
    r61r.FBaseDeCalculo = 30;
    r61r.FAliquota = 18;
    s.Registros61R.push_back(r61r);

    TRegistro70 r70;
    r70.FCPFCNPJ = QStringLiteral("11222333000181");
    r70.FInscricao = QStringLiteral("ISENTO");
    r70.FDataDocumento = Dia(9);
    r70.FUF = QStringLiteral("MG");
    r70.FModelo = QStringLiteral("08");
    r70.FSerie = QStringLiteral("U");
    r70.FNumero = 42;
    r70.FCfop = QStringLiteral("1352");
    r70.FValorContabil = 80;
    // The 70 gives this base 14 places while the total before it has 13, so the two equal amounts
    // of 80 differ by one leading zero in the file.
    r70.FBasedeCalculo = 80;
    r70.FIcms = 9.6;
    r70.FCifFobOutros = QStringLiteral("1");
    r70.FSituacao = QStringLiteral("N");
    s.Registros70.push_back(r70);

    TRegistro71 r71;
    r71.FCPFCNPJTomador = QStringLiteral("12345678000195");
    r71.FInscricaoTomador = QStringLiteral("110042490114");
    r71.FDataDocumento = Dia(9);
    r71.FUFTomador = QStringLiteral("SP");
    r71.FModelo = QStringLiteral("08");
    r71.FSerie = QStringLiteral("U");
    r71.FNumero = 42;
    r71.FUFRemetente = QStringLiteral("MG");
    r71.FCPFCNPJRemetente = QStringLiteral("11222333000181");
    r71.FInscricaoRemetente = QStringLiteral("0620001");
    // A day earlier than the transport document, so the two dates of the 71 cannot be mistaken for
    // each other.
    r71.FDataNota = Dia(8);
    r71.FModeloNota = QStringLiteral("55");
    r71.FSerieNota = QStringLiteral("1");
    r71.FNumeroNota = 999;
    r71.FValorNota = 1000;
    s.Registros71.push_back(r71);

    TRegistro74 r74;
    r74.FData = Dia(30);
    r74.FCodigo = QStringLiteral("123");
    r74.FQuantidade = 10.5;
    r74.FValorProduto = 52.5;
    r74.FCodigoPosse = QStringLiteral("1");
    r74.FCNPJPossuidor = QStringLiteral("12345678000195");
    r74.FInscricaoPossuidor = QStringLiteral("110042490114");
    r74.FUFPossuidor = QStringLiteral("SP");
    s.Registros74.push_back(r74);

    TRegistro75 r75;
    r75.FDataInicial = Dia(1);
    r75.FDataFinal = Dia(30);
    r75.FCodigo = QStringLiteral("123");
    r75.FCodigoNCM = QStringLiteral("17019900");
    r75.FDescricao = QStringLiteral("AÇÚCAR REFINADO 1KG");
    r75.FUnidade = QStringLiteral("UN");
    r75.FAliquotaIPI = 5;
    r75.FAliquotaICMS = 7;
    // The reduction and the IPI rate have five places and the ICMS rate four: 33.33 gives 03333, 5
    // gives 00500 and 7 gives 0700.
    r75.FReducaoBaseCalculo = 33.33;
    r75.FBaseST = 0;
    s.Registros75.push_back(r75);

    s.GeraArquivo();
    const QByteArrayList l = LinhasDe(nome);
    // Some literals are split after a byte such as \xDA because a C or an A right behind it would
    // be read as more hex digits of the escape. The nine totals of types 50 to 74 fill the first
    // 90, so 75 and 99 go to a second. The 60 counts its five kinds and the 61 both of its own; 99
    // counts all 19 lines, including both 90s. The final digit of each 90 is how many 90s there
    // are.
    const QByteArrayList esperado = {
        "10"
        "12345678000195"
        "110042490114  "
        "PANIFICA\xC7\xC3O S\xC3O JO\xC3O COM\xC9RCIO DE P\xC3"
        "SAO PAULO"
            + B(21)
            + "SP"
              "1133334444"
              "20261101"
              "20261130"
              "3"
              "3"
              "1",
        "11"
        "RUA DAS FLORES"
            + B(20) + "00120" + B(22) + "CENTRO" + B(9)
            + "01001000"
              "MARIA"
            + B(23) + "001133334444",
        "50"
        "98765432000110"
        "ISENTO        "
        "20261105"
        "SP"
        "55"
        "1  "
        "000123"
        "5102"
        "P"
        "0000000015050"
        "0000000015050"
        "0000000002709"
        "0000000000000"
        "0000000000000"
        "1800"
        "N",
        "51"
        "98765432000110"
        "ISENTO        "
        "20261106"
        "RJ"
        "2  "
        "004567"
        "1102"
        "0000000100000"
        "0000000005000"
        "0000000000150"
        "0000000000000"
            + B(20) + "S",
        "53"
        "98765432000110"
        "ISENTO        "
        "20261107"
        "SP"
        "55"
        "1  "
        "000077"
        "1403"
        "T"
        "0000000020000"
        "0000000003600"
        "0000000000001"
        "N"
        " " + B(29),
        "54"
        "98765432000110"
        "55"
        "1  "
        "000123"
        "5102"
        "000"
        "002"
        "7891000100103 "
        "00000002500"
        "000000002500"
        "000000000125"
        "000000002375"
        "000000000000"
        "000000000000"
        "1800",
        "60M"
        "20261103"
        "BE091010100011200001"
        "001"
        "2D"
        "000101"
        "000180"
        "000025"
        "002"
        "0000000000238842"
        "0000000015000050"
            + B(37),
        "60A"
        "20261103"
        "BE091010100011200001"
        "1800"
        "000000123456"
            + B(79),
        "60D"
        "20261103"
        "BE091010100011200001"
        "7891000100103 "
        "0000000012000"
        "0000000000001250"
        "0000000000001250"
        "1800"
        "0000000000225"
            + B(19),
        "60I"
        "20261103"
        "BE091010100011200001"
        "2D"
        "000150"
        "003"
        "A\xC7\xDA"
        "CAR1KG     "
        "0000000001234"
        "0000000000499"
        "000000000616"
        "F   "
        "000000000000"
            + B(16),
        "60R"
        "112026"
        "7891000100103 "
        "0000000040000"
        "0000000000010000"
        "0000000000010000"
        "1800"
            + B(54),
        "61" + B(14) + B(14)
            + "20261108"
              "02"
              "D  "
              "  "
              "000015"
              "000017"
              "0000000003000"
              "0000000003000"
              "000000000540"
              "0000000000000"
              "0000000000000"
              "1800"
              " ",
        "61R"
        "112026"
        "123           "
        "0000000002000"
        "0000000000003000"
        "0000000000003000"
        "1800"
            + B(54),
        "70"
        "11222333000181"
        "ISENTO        "
        "20261109"
        "MG"
        "08"
        "U"
        "  "
        "000042"
        "1352"
        "0000000008000"
        "00000000008000"
        "00000000000960"
        "00000000000000"
        "00000000000000"
        "1"
        "N",
        "71"
        "12345678000195"
        "110042490114  "
        "20261109"
        "SP"
        "08"
        "U"
        "  "
        "000042"
        "MG"
        "11222333000181"
        "0620001       "
        "20261108"
        "55"
        "1  "
        "000999"
        "00000000100000"
            + B(12),
        "74"
        "20261130"
        "123           "
        "0000000010500"
        "0000000005250"
        "1"
        "12345678000195"
        "110042490114  "
        "SP" + B(45),
        "75"
        "20261101"
        "20261130"
        "123           "
        "17019900"
        "A\xC7\xDA"
        "CAR REFINADO 1KG"
            + B(34)
            + "UN    "
              "00500"
              "0700"
              "03333"
              "0000000000000",
        kCabeca90
            + "50"
              "00000001"
              "51"
              "00000001"
              "53"
              "00000001"
              "54"
              "00000001"
              "60"
              "00000005"
              "61"
              "00000002"
              "70"
              "00000001"
              "71"
              "00000001"
              "74"
              "00000001"
            + B(5) + "2",
        kCabeca90
            + "75"
              "00000001"
              "99"
              "00000019"
            + B(75) + "2",
    };
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(l.size(), esperado.size());
    for (qsizetype i = 0; i < l.size(); ++i) {
        // Guards the hand-written expectation: a miscounted blank is reported as an error of the
        // test and not of the writer.
        EXPECT_EQ(esperado[i].size(), 126) << "expected line " << i << " is wrong itself";
        EXPECT_EQ(l[i], esperado[i]) << "line " << i;
    }
    // Written, the lists are empty again.
    EXPECT_TRUE(s.Registros50.empty());
    EXPECT_TRUE(s.Registros75.empty());
    // The single records are emptied too, not just the lists, so the object holds nothing of this
    // company for a second file.
    EXPECT_TRUE(s.Registro10.FCNPJ.isEmpty());
}

TEST_F(FscSintegra, Record90CountsEveryLineAndOne75PerCode)
{
    // Records left at their defaults are enough here, because they too are written and counted.
    s.Registros50.resize(2);
    s.Registros54.resize(3);
    TRegistro60M m = Mapa(3);
    s.Registros60M.push_back(m);
    // The two rates differ, so the lines stay apart; with equal rates they would be summed into
    // one and the count would change.
    s.Registros60A.push_back({ m.FEmissao, m.FNumSerie, QStringLiteral("1800"), 10 });
    s.Registros60A.push_back({ m.FEmissao, m.FNumSerie, QStringLiteral("1200"), 20 });
    TRegistro60D d;
    d.FEmissao = m.FEmissao + 0.5; // a moment of that day still belongs to it
    d.FNumSerie = m.FNumSerie;
    d.FCodigo = QStringLiteral("A1");
    s.Registros60D.push_back(d);
    for (int i = 1; i <= 3; ++i) {
        TRegistro60I it;
        it.FEmissao = m.FEmissao;
        it.FNumSerie = m.FNumSerie;
        it.FCupom = 100 + i;
        it.FItem = i;
        s.Registros60I.push_back(it);
    }
    s.Registros60R.push_back({});
    s.Registros61.push_back({});
    // A code added by a 54 and again by a 60D gives one 75: the first one's description.
    TRegistro75 a;
    a.FCodigo = QStringLiteral("A1");
    a.FDescricao = QStringLiteral("PRIMEIRO");
    TRegistro75 a2 = a;
    a2.FDescricao = QStringLiteral("SEGUNDO");
    TRegistro75 b;
    b.FCodigo = QStringLiteral("B2");
    s.Registros75 = { a, a2, b };
    s.GeraArquivo();

    const QByteArrayList l = LinhasDe(nome);
    // Two header lines, two 50, three 54, eight of type 60, one 61, two 75 and one 90 make 19, the
    // same number the 99 total must show.
    ASSERT_EQ(l.size(), 19);
    // 10, 11, two 50, three 54, then the 60M with its two 60A, its 60D and three 60I, the 60R.
    const QByteArrayList tipos = { "10", "11", "50", "50", "54", "54", "54", "60M", "60A", "60A", "60D", "60I", "60I",
        "60I", "60R", "61", "75", "75", "90" };
    for (qsizetype i = 0; i < l.size(); ++i)
        EXPECT_TRUE(l[i].startsWith(tipos[i])) << i << " " << l[i].constData();
    // Type and two dates take 2 + 8 + 8 places, so the code starts at 18; its 14 places and the 8
    // of the NCM put the description at 40.
    EXPECT_EQ(l[16].mid(18, 14), QByteArray("A1            "));
    EXPECT_EQ(l[16].mid(40, 8), QByteArray("PRIMEIRO"));
    // Types without lines, such as 51 and 70, get no total. The six that remain take 60 places
    // after the 30 of the header, which leaves 35 blanks and the final digit, now 1.
    EXPECT_EQ(l[18],
        kCabeca90
            + "50"
              "00000002"
              "54"
              "00000003"
              "60"
              "00000008"
              "61"
              "00000001"
              "75"
              "00000002"
              "99"
              "00000019"
            + B(35) + "1");
}

TEST_F(FscSintegra, OnlyTheMapOfTheSameDayAndPrinterTakesItsChildren)
{
    // The maps share the day and differ only in the serial number, so a match by day alone would
    // put the 60A under the wrong one.
    TRegistro60M m1 = Mapa(3), m2 = Mapa(3);
    m2.FNumSerie = QStringLiteral("OUTRA");
    s.Registros60M = { m1, m2 };
    s.Registros60A.push_back({ m2.FEmissao, m2.FNumSerie, QStringLiteral("F"), 1 });
    s.Registros60A.push_back({ Dia(4), m1.FNumSerie, QStringLiteral("I"), 1 }); // no map of that day
    s.GeraArquivo();
    const QByteArrayList l = LinhasDe(nome);
    // Two header lines, two maps, one 60A and the 90: the line of day 4 is left out.
    ASSERT_EQ(l.size(), 6);
    EXPECT_TRUE(l[2].startsWith("60M20261103BE09"));
    EXPECT_TRUE(l[3].startsWith("60M20261103OUTRA"));
    EXPECT_TRUE(l[4].startsWith("60A20261103OUTRA               F   "));
    EXPECT_TRUE(l[5].startsWith("90"));
    // The 60 total is 3, two maps and one child, so a line that is not written must not be counted
    // either.
    EXPECT_EQ(l[5].mid(30, 20),
        QByteArray("60"
                   "00000003"
                   "99"
                   "00000006"));
}

TEST_F(FscSintegra, AValueTooLongStopsTheFileAndLeavesNone)
{
    struct Caso {
        const char* nome;
        std::function<void(TFscSintegra&)> prepara;
        const char* trecho;
    };
    // Each value is one digit too long for its field: 1e11 in cents has 14 digits for 13 places,
    // the COO seven for six, the CEP nine for eight. Cutting them would give a wrong but plausible
    // number, so the message must name record and field.
    const Caso casos[] = {
        { "total of a 50",
            [](TFscSintegra& x) {
                x.Registros50.push_back({});
                x.Registros50.back().FValorContabil = 1e11;
            },
            "Registro 50, campo Valor total" },
        { "COO of a 60I",
            [](TFscSintegra& x) {
                // Gives the item below a map of its day and printer to be written under.
                x.Registros60M.push_back(Mapa(3));
                TRegistro60I i;
                i.FEmissao = Dia(3);
                i.FNumSerie = Mapa(3).FNumSerie;
                i.FCupom = 1234567;
                x.Registros60I.push_back(i);
            },
            "Registro 60I, campo COO" },
        { "CEP of the 11", [](TFscSintegra& x) { x.Registro11.FCep = QStringLiteral("01001-0000"); },
            "Registro 11, campo CEP" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Empresa(s);
        c.prepara(s);
        try {
            s.GeraArquivo();
            // Reached only if nothing was raised; without it a file written in full would pass
            // this block unnoticed.
            ADD_FAILURE() << "written";
        } catch (const EArquivoFiscal& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.trecho))) << e.Message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(nome));
        // The lists are emptied on failure as well. The cases share one object, so a 50 left over
        // from the first would stop the next one with the wrong message.
        EXPECT_TRUE(s.Registros50.empty() && s.Registros60I.empty());
    }
}

// Any phone gives the area code and the number, whatever was dialled before them: the 10's fax,
// which predates the mobile's ninth digit, its last eight digits, the 11's twelve-digit phone all
// of them. The file is written either way.
TEST_F(FscSintegra, AnyPhoneKeepsItsAreaCodeInThe10AndThe11)
{
    // The fax has ten places and the phone twelve. From (11) 98765-4321 the fax keeps 11 and
    // 87654321, while the phone becomes 0, 11 and 987654321. In "0 21 11 98765-4321" the 21 after
    // the trunk zero is dropped, but in "(0xx21)" no carrier digits are given, so 21 is the area
    // code. A number without an area code is just filled with zeros.
    const struct {
        const char* telefone;
        QByteArray fax, fone;
    } casos[] = {
        { "(11) 3333-4444", "1133334444", "001133334444" },
        { "(11) 98765-4321", "1187654321", "011987654321" },
        { "011 3333-4444", "1133334444", "001133334444" },
        { "011 98765-4321", "1187654321", "011987654321" },
        { "+55 (011) 3333-4444", "1133334444", "001133334444" },
        { "+55 11 98765-4321", "1187654321", "011987654321" },
        { "(55) 99876-5432", "5598765432", "055998765432" }, // area code 55 with no country code before it
        // A carrier code after the trunk "0" is no area code.
        { "(015) 11 3333-4444", "1133334444", "001133334444" },
        { "0 21 11 98765-4321", "1187654321", "011987654321" },
        { "(0xx21) 3333-4444", "2133334444", "002133334444" },
        { "0055 11 3333-4444", "1133334444", "001133334444" },
        { "3333-4444", "0033334444", "000033334444" },
        { "", "0000000000", "000000000000" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.telefone);
        // The previous round emptied the 10 and the 11, so the company is filled again before its
        // phone is replaced.
        Empresa(s);
        s.Registro10.FTelefone = s.Registro11.FTelefone = QString::fromUtf8(c.telefone);
        s.GeraArquivo();
        const QByteArrayList l = LinhasDe(nome);
        ASSERT_GE(l.size(), 2);
        // The whole line is compared, so a phone of the wrong length, which would push the dates
        // along, is caught too. The closing 331 is the three one-digit codes of the 10.
        EXPECT_EQ(l[0],
            "10"
            "12345678000195"
            "110042490114  "
            "PANIFICA\xC7\xC3O S\xC3O JO\xC3O COM\xC9RCIO DE P\xC3"
            "SAO PAULO"
                + B(21) + "SP" + c.fax
                + "20261101"
                  "20261130"
                  "331");
        EXPECT_EQ(l[1],
            "11"
            "RUA DAS FLORES"
                + B(20) + "00120" + B(22) + "CENTRO" + B(9)
                + "01001000"
                  "MARIA"
                + B(23) + c.fone);
    }
}

// Numbers lose their punctuation, while the word is kept, trimmed and put in capitals. An empty
// registration stays empty and does not turn into ISENTO.
TEST(InscricaoSintegra, DigitsOrTheWordIsento)
{
    EXPECT_EQ(InscricaoSintegra(QStringLiteral("110.042.490.114")), QStringLiteral("110042490114"));
    EXPECT_EQ(InscricaoSintegra(QStringLiteral("ISENTO")), QStringLiteral("ISENTO"));
    EXPECT_EQ(InscricaoSintegra(QStringLiteral(" isento ")), QStringLiteral("ISENTO"));
    EXPECT_EQ(InscricaoSintegra(QString()), QString());
}

// A map lists each situação once, and the 60R, which names no printer, each month, product and
// situação once, however many printers sold it: their values summed, by month and code.
TEST_F(FscSintegra, OneLinePerSituacaoUnderAMapAndPerProductInTheMonth)
{
    TRegistro60M m1 = Mapa(3), m2 = Mapa(3);
    m2.FNumSerie = QStringLiteral("OUTRA");
    s.Registros60M = { m1, m2 };
    // The two ISS values of the first printer add up to 7.50, written 000000000750, and the sum
    // stands where ISS first appeared, ahead of 1800. The ISS of the other printer belongs to
    // another map and stays at 1.00.
    s.Registros60A = { { m1.FEmissao, m1.FNumSerie, QStringLiteral("ISS"), 5 },
        { m1.FEmissao, m1.FNumSerie, QStringLiteral("1800"), 10 },
        { m1.FEmissao, m1.FNumSerie, QStringLiteral("ISS"), 2.5 },
        { m2.FEmissao, m2.FNumSerie, QStringLiteral("ISS"), 1 } };
    // The fields are month, code, quantity, value, base and rate. B2 at 1800 appears twice and
    // becomes one line: 1 + 0.5 gives 1.500 and 10 + 5 gives 15.00. B2 at 1200 keeps its own line.
    // October comes first although it was added last.
    s.Registros60R = {
        { QStringLiteral("112026"), QStringLiteral("B2"), 1, 10, 10, QStringLiteral("1800") },
        { QStringLiteral("112026"), QStringLiteral("A1"), 2, 4, 0, QStringLiteral("F") },
        { QStringLiteral("112026"), QStringLiteral("B2"), 0.5, 5, 5, QStringLiteral("1800") }, // the other printer
        { QStringLiteral("112026"), QStringLiteral("B2"), 1, 12, 12, QStringLiteral("1200") }, // another rate
        { QStringLiteral("102026"), QStringLiteral("C3"), 1, 1, 1, QStringLiteral("1800") },
    };
    s.GeraArquivo();
    const QByteArrayList l = LinhasDe(nome);
    // Two header lines, a map with two 60A, a map with one, four 60R and the 90.
    ASSERT_EQ(l.size(), 12);
    const QByteArray a1 = "60A20261103BE091010100011200001", a2 = "60A20261103OUTRA               ";
    EXPECT_EQ(l[3], a1 + "ISS " + "000000000750" + B(79));
    EXPECT_EQ(l[4], a1 + "1800" + "000000001000" + B(79));
    EXPECT_TRUE(l[5].startsWith("60M20261103OUTRA"));
    EXPECT_EQ(l[6], a2 + "ISS " + "000000000100" + B(79));
    const QByteArrayList r = l.mid(7, 4);
    // The QByteArray in the middle of each line is needed for the additions: two plain string
    // literals cannot be joined with a plus sign.
    const QByteArrayList esperado = {
        "60R102026C3            " + QByteArray("0000000001000") + "0000000000000100" + "0000000000000100" + "1800"
            + B(54),
        "60R112026A1            " + QByteArray("0000000002000") + "0000000000000400" + "0000000000000000" + "F   "
            + B(54),
        "60R112026B2            " + QByteArray("0000000001500") + "0000000000001500" + "0000000000001500" + "1800"
            + B(54),
        "60R112026B2            " + QByteArray("0000000001000") + "0000000000001200" + "0000000000001200" + "1200"
            + B(54),
    };
    EXPECT_EQ(r, esperado);
    // Counted after the summing: two maps, three 60A and four 60R make 9, not the eleven records
    // that were put in.
    EXPECT_EQ(l[11].mid(30, 10),
        QByteArray("60"
                   "00000009"));
}

// NF-e numbers reach nine digits; the six places of 50 to 54 take the last six.
TEST_F(FscSintegra, DocumentNumbersAboveSixDigitsKeepTheirLastSix)
{
    TRegistro50 r50;
    r50.FModelo = QStringLiteral("55");
    // Seven digits for six places: the leading 1 is dropped and 000123 is written. This differs
    // from the COO of a 60I, where a seventh digit stops the file.
    r50.FNumero = 1000123;
    s.Registros50.push_back(r50);
    TRegistro51 r51;
    r51.FString = QStringLiteral("1000123");
    s.Registros51.push_back(r51);
    TRegistro53 r53;
    r53.FModelo = QStringLiteral("55");
    // The rule holds for numbers kept as text too: nine digits leave 456789.
    r53.FString = QStringLiteral("123456789");
    s.Registros53.push_back(r53);
    TRegistro54 r54;
    r54.FModelo = QStringLiteral("55");
    r54.FNumero = 1000123;
    s.Registros54.push_back(r54);
    // A transport document and the note it carried.
    TRegistro70 r70;
    r70.FModelo = QStringLiteral("57");
    r70.FNumero = 2000456;
    s.Registros70.push_back(r70);
    TRegistro71 r71;
    r71.FModelo = QStringLiteral("57");
    r71.FNumero = 2000456;
    r71.FModeloNota = QStringLiteral("55");
    // The 71 holds two document numbers, its own and that of the note, and both must be shortened.
    r71.FNumeroNota = 1000123;
    s.Registros71.push_back(r71);
    s.GeraArquivo();
    const QByteArrayList l = LinhasDe(nome);
    // Register, where its number starts, the number written.
    const struct {
        const char* registro;
        int inicio;
        QByteArray numero;
    } casos[] = { { "50", 45, "000123" }, { "51", 43, "000123" }, { "53", 45, "456789" }, { "54", 21, "000123" },
        { "70", 45, "000456" }, { "71", 45, "000456" }, { "71", 94, "000123" } };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.registro);
        // Takes the first line of the type, which is enough because the test adds one record of
        // each.
        const auto linha
            = std::find_if(l.begin(), l.end(), [&](const QByteArray& x) { return x.startsWith(c.registro); });
        // Must stop the test when the line is missing, since the checks below read through the
        // iterator.
        ASSERT_NE(linha, l.end());
        EXPECT_EQ(linha->mid(c.inicio, 6), c.numero);
        // The number must be shortened within its field; an extra digit would lengthen the line
        // and shift what follows.
        EXPECT_EQ(linha->size(), 126);
    }
}

} // namespace
