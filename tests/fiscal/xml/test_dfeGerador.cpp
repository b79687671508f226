/*
 * Checks the text TGerador writes for given calls, mainly by comparing it whole with an expected
 * text. wGrupo opens a group, or closes it when the name starts with a slash, and wCampo writes
 * one leaf. Both add to ArquivoFormatoXML, while complaints about a value go to ListaDeAlertas and
 * do not by themselves stop the writing. Table tests take a new generator for each row. Group
 * tests keep one over many calls, since the path in FTagNivel, the indentation level and the
 * options carry over.
 */
#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeGerador.h"
#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace {
struct Saida {
    QString xml;
    QStringList alertas;
};

// Writes one field under fixed names so that the expected texts can be spelled out in the tables.
// With ocorr 1 the field is mandatory; with 0 a zero or empty value leaves no element at all.
Saida Campo(TdfeTipoCampo tipo, int min, int max, int ocorr, const QVariant& valor, QChar decimal = QLatin1Char('.'),
    bool suprimir = false)
{
    TGerador g;
    g.Opcoes.DecimalChar = decimal;
    g.Opcoes.SuprimirDecimais = suprimir;
    g.wCampo(tipo, QStringLiteral("X01"), QStringLiteral("v"), min, max, ocorr, valor, QStringLiteral("Valor"));
    // Latin-1 maps each byte to one character, so rows sent through here need ASCII output: a
    // UTF-8 é would come back as two characters.
    return { QString::fromLatin1(g.ArquivoFormatoXML), g.ListaDeAlertas };
}

TDateTime Momento()
{
    // The parts after the year are single digits that all differ, so a lost zero pad or two
    // swapped parts show in the output.
    return EncodeDate(2016, 3, 5) + EncodeTime(8, 7, 6, 0);
}
} // namespace

TEST(TGerador, FormatsEveryFieldType)
{
    struct Caso {
        const char* nome;
        TdfeTipoCampo tipo;
        int min, max, ocorr;
        QVariant valor;
        QChar decimal;
        bool suprimir;
        const char* esperado;
    };
    const QChar p('.'), v(',');
    // 2.675 is stored as a double slightly below that value, so 2.68 is reached only by rounding
    // its decimal form. Currency holds ten-thousandths: raw 123455 is 12.3455, or 12.35 at two
    // places. The min counts digits and sign but not the separator, so 1.5 with min 6 becomes
    // 0001.50 and -1.0 with min 5 becomes -01.00. Text that is no number gives 0.00, even where
    // four places and a comma are asked for.
    const Caso casos[] = {
        { "mandatory zero", tcDe2, 1, 15, 1, 0.0, p, false, "<v>0.00</v>" },
        { "optional zero", tcDe2, 1, 15, 0, 0.0, p, false, "" },
        { "comma separator", tcDe2, 1, 15, 1, 1234.5, v, false, "<v>1234,50</v>" },
        { "half away from zero", tcDe2, 1, 15, 1, 2.675, p, false, "<v>2.68</v>" },
        { "negative half away", tcDe2, 1, 15, 1, -2.675, p, false, "<v>-2.68</v>" },
        { "three places", tcDe3, 1, 15, 1, 1.0005, p, false, "<v>1.001</v>" },
        { "carry into units", tcDe2, 1, 15, 1, 9.999, p, false, "<v>10.00</v>" },
        { "four places", tcDe4, 1, 15, 1, 0.00005, p, false, "<v>0.0001</v>" },
        { "six places", tcDe6, 1, 15, 1, 0.1, p, false, "<v>0.100000</v>" },
        { "ten places", tcDe10, 1, 15, 1, 1.0 / 3.0, p, false, "<v>0.3333333333</v>" },
        { "currency exact", tcDe2, 1, 15, 1, QVariant::fromValue(Currency::FromRaw(123455)), p, false, "<v>12.35</v>" },
        { "currency negative", tcDe2, 1, 15, 1, QVariant::fromValue(Currency::FromRaw(-50)), p, false, "<v>-0.01</v>" },
        { "currency four places", tcDe4, 1, 15, 1, QVariant::fromValue(Currency::FromRaw(123455)), p, false,
            "<v>12.3455</v>" },
        { "big currency", tcDe2, 1, 15, 1, QVariant::fromValue(Currency::FromRaw(99999999999990000LL)), p, false,
            "<v>9999999999999.00</v>" },
        { "not a number", tcDe4, 1, 15, 1, QStringLiteral("abc"), v, false, "<v>0.00</v>" },
        { "number as text", tcDe2, 1, 15, 1, QStringLiteral("3,5"), p, false, "<v>3.50</v>" },
        { "whole suppressed", tcDe2, 1, 15, 1, 7.0, p, true, "<v>7</v>" },
        { "fraction kept", tcDe2, 1, 15, 1, 7.25, p, true, "<v>7.25</v>" },
        { "decimal zero padding", tcDe2, 6, 15, 1, 1.5, p, false, "<v>0001.50</v>" },
        { "negative decimal padding", tcDe2, 5, 15, 1, -1.0, p, false, "<v>-01.00</v>" },
        { "integer padding", tcInt, 2, 9, 1, 5, p, false, "<v>05</v>" },
        { "negative integer padding", tcInt, 3, 9, 1, -5, p, false, "<v>-05</v>" },
        { "integer not a number", tcInt, 1, 9, 1, QStringLiteral("x"), p, false, "<v>0</v>" },
        { "optional integer zero", tcInt, 1, 9, 0, 0, p, false, "" },
        { "date", tcDat, 10, 10, 1, QVariant::fromValue(Momento()), p, false, "<v>2016-03-05</v>" },
        { "date time", tcDatHor, 19, 19, 1, QVariant::fromValue(Momento()), p, false, "<v>2016-03-05T08:07:06</v>" },
        { "time", tcHor, 8, 8, 1, QVariant::fromValue(Momento()), p, false, "<v>08:07:06</v>" },
        { "CF-e date", tcDatCFe, 8, 8, 1, QVariant::fromValue(Momento()), p, false, "<v>20160305</v>" },
        { "CF-e time", tcHorCFe, 6, 6, 1, QVariant::fromValue(Momento()), p, false, "<v>080706</v>" },
        { "due date", tcDatVcto, 10, 10, 1, QVariant::fromValue(Momento()), p, false, "<v>05/03/2016</v>" },
        { "date as day count", tcDat, 10, 10, 1, Momento().Value(), p, false, "<v>2016-03-05</v>" },
        { "optional zero date", tcDat, 10, 10, 0, QVariant::fromValue(TDateTime(0)), p, false, "" },
        { "mandatory zero date", tcDat, 0, 10, 1, QVariant::fromValue(TDateTime(0)), p, false, "<v/>" },
        // Midnight of a day is a time; only the zero moment is no value.
        { "midnight time optional", tcHor, 8, 8, 0, QVariant::fromValue(EncodeDate(2016, 3, 5)), p, false,
            "<v>00:00:00</v>" },
        { "midnight CF-e time optional", tcHorCFe, 6, 6, 0, QVariant::fromValue(EncodeDate(2016, 3, 5)), p, false,
            "<v>000000</v>" },
        { "time alone", tcHorCFe, 6, 6, 0, QVariant::fromValue(EncodeTime(8, 7, 6, 0)), p, false, "<v>080706</v>" },
        { "no moment optional", tcHor, 8, 8, 0, QVariant::fromValue(TDateTime(0)), p, false, "" },
        { "no moment CF-e optional", tcHorCFe, 6, 6, 0, QVariant::fromValue(TDateTime(0)), p, false, "" },
        { "no moment mandatory", tcHor, 0, 8, 1, QVariant::fromValue(TDateTime(0)), p, false, "<v/>" },
        { "text trimmed", tcStr, 1, 60, 1, QStringLiteral("  abc "), p, false, "<v>abc</v>" },
        { "special digits", tcEsp, 1, 8, 1, QStringLiteral(" 0123 "), p, false, "<v>0123</v>" },
    };
    for (const Caso& c : casos) {
        const Saida s = Campo(c.tipo, c.min, c.max, c.ocorr, c.valor, c.decimal, c.suprimir);
        EXPECT_EQ(s.xml, QString::fromLatin1(c.esperado)) << c.nome;
    }
}

TEST(TGerador, NumbersIgnoreRegionalSettings)
{
    // FormatSettings is global and has to be put back at the end. The checks are EXPECT because a
    // failing ASSERT would leave the function early and hand the changed separators to later
    // tests.
    const TFormatSettings antes = FormatSettings;
    FormatSettings.DecimalSeparator = QLatin1Char(',');
    FormatSettings.ThousandSeparator = QLatin1Char('.');
    // The global comma and thousands point must not reach the output: the value is rounded to two
    // places without grouping, and its separator comes from Opcoes.DecimalChar.
    EXPECT_EQ(Campo(tcDe2, 1, 15, 1, 1234567.891).xml, QStringLiteral("<v>1234567.89</v>"));
    FormatSettings.DecimalSeparator = QLatin1Char('.');
    FormatSettings.ThousandSeparator = QLatin1Char(',');
    EXPECT_EQ(Campo(tcDe2, 1, 15, 1, 1234567.891, QLatin1Char(',')).xml, QStringLiteral("<v>1234567,89</v>"));
    FormatSettings = antes;
}

TEST(TGerador, SizeAndOccurrenceAlerts)
{
    struct Caso {
        const char* nome;
        TdfeTipoCampo tipo;
        int min, max, ocorr;
        QVariant valor;
        // Null means the value itself between the tags, for text too long to spell out.
        const char* xml;
        QString alerta; // empty: none
    };
    const QString nome61(61, QLatin1Char('n'));
    // Breaking a size limit only adds an alert; the value is still written whole. One character
    // under a min of 2 stays silent, while two under a min of 3 are reported. The separator is not
    // held against the max of a decimal: 1234.00 has seven characters and passes a max of 6,
    // 12345.00 has eight and does not. An empty mandatory value is reported unless min is 0.
    const Caso casos[] = {
        { "empty mandatory", tcStr, 2, 60, 1, QString(), "<v/>",
            QStringLiteral("TAG: ID:X01/v(Valor) - Nenhum valor informado.") },
        { "empty mandatory, min 0", tcStr, 0, 60, 1, QString(), "<v/>", QString() },
        { "empty optional", tcStr, 2, 60, 0, QString(), "", QString() },
        { "too long written whole", tcStr, 2, 60, 1, nome61, nullptr,
            QStringLiteral("TAG: ID:X01/v(Valor) - Tamanho maior que o máximo permitido [") + nome61
                + QStringLiteral("].") },
        { "one character under min", tcStr, 2, 60, 1, QStringLiteral("a"), "<v>a</v>", QString() },
        { "two characters under min 3", tcStr, 3, 60, 1, QStringLiteral("ab"), "<v>ab</v>",
            QStringLiteral("TAG: ID:X01/v(Valor) - Tamanho menor que o mínimo permitido [ab].") },
        { "decimal longer than max", tcDe2, 1, 6, 1, 12345.0, "<v>12345.00</v>",
            QStringLiteral("TAG: ID:X01/v(Valor) - Tamanho maior que o máximo permitido [12345].") },
        { "decimal bound counts the separator", tcDe2, 1, 6, 1, 1234.0, "<v>1234.00</v>", QString() },
        { "special with a letter", tcEsp, 1, 8, 1, QStringLiteral("12a4"), "<v>12a4</v>",
            QStringLiteral("TAG: ID:X01/v(Valor) - Conteúdo inválido.") },
        { "empty mandatory date", tcDat, 10, 10, 1, QVariant::fromValue(TDateTime(0)), "<v/>",
            QStringLiteral("TAG: ID:X01/v(Valor) - Nenhum valor informado.") },
    };
    for (const Caso& c : casos) {
        const Saida s = Campo(c.tipo, c.min, c.max, c.ocorr, c.valor);
        if (c.xml)
            EXPECT_EQ(s.xml, QString::fromLatin1(c.xml)) << c.nome;
        else
            EXPECT_EQ(s.xml, QStringLiteral("<v>") + c.valor.toString() + QStringLiteral("</v>")) << c.nome;
        // The whole list is compared, so a second alert for the same value fails the row too.
        if (c.alerta.isEmpty())
            EXPECT_TRUE(s.alertas.isEmpty()) << c.nome << " " << s.alertas.join('|').toStdString();
        else
            EXPECT_EQ(s.alertas, QStringList { c.alerta }) << c.nome;
    }
}

TEST(TGerador, AlertCarriesGroupPathAndTemplate)
{
    TGerador g;
    g.wGrupo(QStringLiteral("infNFe versao=\"4.00\""), QStringLiteral("A01"));
    g.wGrupo(QStringLiteral("emit"), QStringLiteral("C01"));
    g.wCampo(tcStr, QStringLiteral("C03"), QStringLiteral("xNome"), 2, 60, 1, QString(), QStringLiteral(" Razão "));
    g.wGrupo(QStringLiteral("/emit"));
    g.wGrupo(QStringLiteral("/infNFe"));
    ASSERT_EQ(g.ListaDeAlertas.size(), 1);
    EXPECT_EQ(g.ListaDeAlertas[0],
        QStringLiteral("TAG:<infNFe versao=\"4.00\"><emit> ID:C03/xNome(Razão) - Nenhum valor informado."));
    // Every group closed: the path is empty again.
    EXPECT_EQ(g.FTagNivel, QString());

    // Each marker is replaced where it stands. The message itself has no full stop; the one in the
    // check above belongs to the default format.
    g.Opcoes.FormatoAlerta = QStringLiteral("%MSG% em %TAG% (%ID%)");
    g.wCampo(tcStr, QStringLiteral("C03"), QStringLiteral("xNome"), 2, 60, 1, QString());
    EXPECT_EQ(g.ListaDeAlertas[1], QStringLiteral("Nenhum valor informado em xNome (C03)"));
}

TEST(TGerador, EmptyElementForms)
{
    // The attribute is passed without a leading blank, yet the output has one. Options take effect
    // call by call, so the change between the two fields shapes only the second.
    TGerador g;
    g.wCampo(tcStr, QStringLiteral("1"), QStringLiteral("a"), 0, 9, 1, QString(), QString(), true,
        QStringLiteral("k=\"1\""));
    g.Opcoes.TagVaziaNoFormatoResumido = false;
    g.wCampo(tcStr, QStringLiteral("2"), QStringLiteral("b"), 0, 9, 1, QString(), QString(), true,
        QStringLiteral("k=\"2\""));
    EXPECT_EQ(g.ArquivoFormatoXML, QByteArray("<a k=\"1\"/><b k=\"2\"></b>"));

    TGerador i;
    // With indentation on, an empty element is expected without its attribute, in the short form
    // and in the long one.
    i.Opcoes.IdentarXML = true;
    i.wCampo(tcStr, QStringLiteral("1"), QStringLiteral("a"), 0, 9, 1, QString(), QString(), true,
        QStringLiteral("k=\"1\""));
    i.Opcoes.TagVaziaNoFormatoResumido = false;
    i.wCampo(tcStr, QStringLiteral("2"), QStringLiteral("b"), 0, 9, 1, QString(), QString(), true,
        QStringLiteral("k=\"2\""));
    EXPECT_EQ(i.ArquivoFormatoXML, QByteArray("<a/>\r\n<b></b>\r\n"));
}

TEST(TGerador, IndentsThreeBlanksPerLevelWithCrLf)
{
    TGerador g;
    g.Opcoes.IdentarXML = true;
    // The false argument keeps the declaration from raising the level. It has no closing call, so
    // otherwise everything after it would sit three blanks further in.
    g.wGrupo(DeclaracaoXML(), QString(), false);
    g.wGrupo(QStringLiteral("a"), QStringLiteral("1"));
    g.wGrupo(QStringLiteral("b"), QStringLiteral("2"));
    // Blanks around the tag name and the attribute are trimmed. Two groups are open, so the line
    // starts with 2 x 3 = 6 blanks.
    g.wCampo(tcStr, QStringLiteral("3"), QStringLiteral("  c "), 1, 9, 1, QStringLiteral("x"), QString(), true,
        QStringLiteral(" n=\"1\" "));
    g.wGrupo(QStringLiteral("/b"));
    g.wGrupo(QStringLiteral("/a"));
    EXPECT_EQ(g.ArquivoFormatoXML,
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                   "<a>\r\n"
                   "   <b>\r\n"
                   "      <c n=\"1\">x</c>\r\n"
                   "   </b>\r\n"
                   "</a>\r\n"));
    EXPECT_EQ(g.Opcoes.FNivelIdentacao, 0);
}

TEST(TGerador, TextFilterOnFieldsOnlyWhenAsked)
{
    TGerador g;
    // The filter drops the accent of é and the whole º, joins the two blanks, turns the line break
    // into a semicolon and makes entities of the XML special characters.
    g.wCampo(tcStr, QStringLiteral("1"), QStringLiteral("a"), 0, 99, 1,
        QStringLiteral("José  & Cia\r\nLtda <x> \"q\" 'a' nº 5"));
    // The false argument switches the filter off for this field, so the caller must supply text
    // that may stand in XML as it is.
    g.wCampo(tcStr, QStringLiteral("2"), QStringLiteral("b"), 0, 99, 1, QStringLiteral("a<b&c"), QString(), false);
    EXPECT_EQ(g.ArquivoFormatoXML,
        QByteArray("<a>Jose &amp; Cia;Ltda &lt;x&gt; &quot;q&quot; &#39;a&#39; n 5</a><b>a<b&c</b>"));

    TGerador semFiltro;
    semFiltro.Opcoes.RetirarAcentos = false;
    semFiltro.Opcoes.RetirarEspacos = false;
    semFiltro.wCampo(tcStr, QStringLiteral("1"), QStringLiteral("a"), 0, 99, 1, QStringLiteral("José  ç"));
    EXPECT_EQ(semFiltro.ArquivoFormatoXML, QByteArray("<a>Jos\xC3\xA9  \xC3\xA7</a>"));
}

TEST(TGerador, SomenteValidarCollectsAlertsWritesNothing)
{
    TGerador g;
    // Values are still checked in this mode. The empty a, mandatory with min 2, gives the one
    // alert; b is in order.
    g.Opcoes.SomenteValidar = true;
    g.wCampo(tcStr, QStringLiteral("1"), QStringLiteral("a"), 2, 9, 1, QString());
    g.wCampo(tcDe2, QStringLiteral("2"), QStringLiteral("b"), 1, 15, 1, 1.0);
    EXPECT_TRUE(g.ArquivoFormatoXML.isEmpty());
    EXPECT_EQ(g.ListaDeAlertas.size(), 1);
}

TEST(TGerador, PartyDocuments)
{
    struct Caso {
        const char* nome;
        QString doc;
        // obrigatorio decides whether an empty document gives an element of zeros or nothing;
        // zeros decides whether a short one is padded on the left.
        bool obrigatorio, zeros;
        const char* xml;
        QStringList alertas;
    };
    const QString cpfInvalido = QStringLiteral("TAG: ID:E03/CPF(CPF) - Conteúdo inválido.");
    // 12345 padded to 00000012345 is a CPF whose check digits fail, which gives one alert. Left at
    // five digits it also gets a second one under the joint ID E02-E03, and the order of the two
    // is part of the check. An empty mandatory document becomes fourteen zeros under CNPJ without
    // an alert. A number with wrong check digits is still written, so the alert is the only sign
    // of it.
    const Caso casos[] = {
        { "CPF with punctuation", QStringLiteral("111.444.777-35"), true, true, "<CPF>11144477735</CPF>", {} },
        { "CNPJ with punctuation", QStringLiteral("11.222.333/0001-81"), true, true, "<CNPJ>11222333000181</CNPJ>",
            {} },
        { "five digits padded", QStringLiteral("12345"), true, true, "<CPF>00000012345</CPF>", { cpfInvalido } },
        { "five digits as they are", QStringLiteral("12345"), true, false, "<CPF>12345</CPF>",
            { cpfInvalido, QStringLiteral("TAG: ID:E02-E03/CNPJ-CPF(CNPJ/CPF) - Conteúdo inválido.") } },
        { "empty mandatory", QString(), true, true, "<CNPJ>00000000000000</CNPJ>", {} },
        { "empty optional", QString(), false, true, "", {} },
        { "wrong CNPJ digit", QStringLiteral("11222333000182"), true, true, "<CNPJ>11222333000182</CNPJ>",
            { QStringLiteral("TAG: ID:E02/CNPJ(CNPJ) - Conteúdo inválido.") } },
    };
    for (const Caso& c : casos) {
        TGerador g;
        g.wCampoCNPJCPF(QStringLiteral("E02"), QStringLiteral("E03"), c.doc, c.obrigatorio, c.zeros);
        EXPECT_EQ(g.ArquivoFormatoXML, QByteArray(c.xml)) << c.nome;
        EXPECT_EQ(g.ListaDeAlertas, c.alertas) << c.nome;
    }

    TGerador f;
    // The digits 111444777 call for the check digits 35, so the ending 36 is reported, yet
    // written. With 1600 in place of 1058 the CNPJ element comes out empty, and the short 123
    // raises no alert.
    f.wCampoCNPJ(QStringLiteral("C02"), QStringLiteral("11.222.333/0001-81"), 1058, true);
    f.wCampoCPF(QStringLiteral("C02a"), QStringLiteral("111.444.777-36"), 1058, true);
    f.wCampoCNPJ(QStringLiteral("C02"), QStringLiteral("123"), 1600, true);
    EXPECT_EQ(f.ArquivoFormatoXML, QByteArray("<CNPJ>11222333000181</CNPJ><CPF>11144477736</CPF><CNPJ/>"));
    EXPECT_EQ(f.ListaDeAlertas, QStringList { QStringLiteral("TAG: ID:C02a/CPF(CPF) - Conteúdo inválido.") });
}

TEST(TGerador, AttributeHelperEscapesValue)
{
    // The leading blank lets the result be joined straight to a tag name for wGrupo.
    EXPECT_EQ(AtributoXML(QStringLiteral("nItem"), QStringLiteral("1")), QStringLiteral(" nItem=\"1\""));
    EXPECT_EQ(AtributoXML(QStringLiteral("a"), QStringLiteral("x\"<&>'y")),
        QStringLiteral(" a=\"x&quot;&lt;&amp;&gt;&#39;y\""));
}

TEST(TGerador, PrefixedVariantsAndRawText)
{
    TGerador g;
    g.Prefixo = QStringLiteral("ns2:");
    g.wGrupoNFSe(QStringLiteral("Rps"));
    g.wCampoNFSe(tcStr, QStringLiteral("1"), QStringLiteral("Numero"), 1, 9, 1, QStringLiteral("7"));
    // wTexto adds no prefix and escapes nothing; the text is only encoded, é becoming C3 A9.
    g.wTexto(QStringLiteral("<raw a='1'>é</raw>"));
    g.wGrupoNFSe(QStringLiteral("/Rps"));
    EXPECT_EQ(
        g.ArquivoFormatoXML, QByteArray("<ns2:Rps><ns2:Numero>7</ns2:Numero><raw a='1'>\xC3\xA9</raw></ns2:Rps>"));
}

TEST(TGerador, SavedXmlLeavesAsUtf8AndTxtAsItStands)
{
    QTemporaryDir dir;
    TGerador g;
    g.wGrupo(DeclaracaoXML(), QString(), false);
    g.wTexto(QStringLiteral("<a>é</a>"));
    // E9 is é in Latin-1 and would not be valid UTF-8 here, so this text has to reach the file
    // unconverted, unlike the XML.
    g.ArquivoFormatoTXT = QByteArray("A|\xE9");
    const QString xml = dir.filePath(QStringLiteral("a.xml"));
    const QString txt = dir.filePath(QStringLiteral("a.txt"));
    EXPECT_TRUE(g.SalvarArquivo(xml, fgXML));
    EXPECT_TRUE(g.SalvarArquivo(txt, fgTXT));
    QFile f(xml), t(txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    // The CR LF at the end is added on saving; the text built above has none.
    EXPECT_EQ(f.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA9</a>\r\n"));
    EXPECT_EQ(t.readAll(), QByteArray("A|\xE9\r\n"));
    EXPECT_THROW(g.SalvarArquivo(dir.filePath(QStringLiteral("no/such/dir/x.xml"))), EInOutError);
}

TEST(TGerador, TxtFormFollowsTheLoadedLayout)
{
    TGerador g;
    g.wGrupo(QStringLiteral("dest"), QStringLiteral("E01"));
    g.wGrupo(QStringLiteral("/dest"));
    EXPECT_TRUE(g.ArquivoFormatoTXT.isEmpty()); // no layout: no TXT form

    const QChar t(0xA8);
    // The ID in angle brackets ties a record to the group opened with it, and several records may
    // share one, as the four under E01 do. The character in t closes each field name, which sets
    // names apart from constants such as 1.10.
    g.LayoutArquivoTXT
        = QStringList { QStringLiteral("<B01>   A|1.10|^ID^"), QStringLiteral("<E01>   E|XNOME%1|IE%1").arg(t),
              QStringLiteral("<E01>   E02|CNPJ%1").arg(t), QStringLiteral("<E01>   E02A|IDESTRANGEIRO%1").arg(t),
              QStringLiteral("<E01>   E03|CPF%1").arg(t), QStringLiteral("<H01>   H|NITEM%1|INFADPROD%1").arg(t) };
    g.ArquivoFormatoXML.clear();
    g.wGrupo(QStringLiteral("infNFe"), QStringLiteral("B01"));
    g.wGrupo(QStringLiteral("dest"), QStringLiteral("E01"));
    // Names match the layout without regard to case, so xNome fills XNOME. IE is not written, so
    // its place in the record stays empty.
    g.wCampo(tcStr, QStringLiteral("E04"), QStringLiteral("xNome"), 1, 60, 1, QStringLiteral("Ana"));
    g.wCampo(tcStr, QStringLiteral("E03a"), QStringLiteral("idEstrangeiro"), 0, 20, 1, QStringLiteral("X1"));
    g.wCampo(tcStr, QStringLiteral("E03"), QStringLiteral("CPF"), 11, 11, 1, QStringLiteral("11144477735"));
    g.wGrupo(QStringLiteral("/dest"));
    g.wGrupo(QStringLiteral("det nItem=\"1\""), QStringLiteral("H01"));
    g.wCampo(tcStr, QStringLiteral("V01"), QStringLiteral("infAdProd"), 1, 500, 0, QStringLiteral("obs"));
    g.wGrupo(QStringLiteral("/det"));
    g.wGrupo(QStringLiteral("/infNFe"));
    // Has to follow the last group: its argument takes the place of ^ID^ in the first record. E02
    // is absent from the result because no CNPJ was written.
    g.gtAjustarRegistros(QStringLiteral("NFe123"));
    EXPECT_EQ(g.ArquivoFormatoTXT,
        QByteArray("A|1.10|NFe123\r\n"
                   "E|Ana|\r\n"
                   "E02a|X1\r\n"
                   "E03|11144477735\r\n"
                   "H|1|obs\r\n"));
}

TEST(TGerador, NonFiniteNumbersAreNotNumbers)
{
    // NaN and infinity count as zero, so a mandatory field shows 0.00 or 0 and an optional one is
    // left out.
    EXPECT_EQ(Campo(tcDe2, 1, 15, 1, std::numeric_limits<double>::quiet_NaN()).xml, QStringLiteral("<v>0.00</v>"));
    EXPECT_EQ(Campo(tcDe2, 1, 15, 0, std::numeric_limits<double>::infinity()).xml, QString());
    EXPECT_EQ(Campo(tcInt, 1, 15, 1, std::numeric_limits<double>::infinity()).xml, QStringLiteral("<v>0</v>"));
    // 1e300 is finite and is written out in full: 301 digits, then three characters for .00.
    EXPECT_EQ(Campo(tcDe2, 1, 400, 1, 1e300).xml.size(), QStringLiteral("<v></v>").size() + 301 + 3);
}

TEST(TGerador, GroupPathSkipsListedTagsAndCutsItems)
{
    TGerador g;
    // Entries stand between bars and hold a tag name, in some cases with its first attribute name.
    // Groups that match stay in the XML but are left out of the path.
    g.FIgnorarTagNivel = QStringLiteral("|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|");
    g.wGrupo(DeclaracaoXML(), QString(), false);
    g.wGrupo(QStringLiteral("NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\""));
    g.wGrupo(QStringLiteral("infNFe versao=\"4.00\" Id=\"NFe1\""));
    g.wGrupo(QStringLiteral("det") + AtributoXML(QStringLiteral("nItem"), QStringLiteral("1")), QStringLiteral("H01"));
    g.wGrupo(QStringLiteral("prod"), QStringLiteral("I01"));
    EXPECT_EQ(g.FTagNivel, QStringLiteral("<det nItem=\"1\"><prod>"));
    g.wCampo(tcDe2, QStringLiteral("I11"), QStringLiteral("vProd"), 1, 15, 1, 0.5, QString());
    g.wGrupo(QStringLiteral("imposto"));
    g.wGrupo(QStringLiteral("/prod")); // out of order on purpose: the path drops "<prod>" wherever it is
    EXPECT_EQ(g.FTagNivel, QStringLiteral("<det nItem=\"1\"><imposto>"));
    g.wGrupo(QStringLiteral("/imposto"));
    g.wGrupo(QStringLiteral("/det"));
    // Empty although NFe and infNFe are still open, since both are on the skip list.
    EXPECT_EQ(g.FTagNivel, QString());
    g.wGrupo(QStringLiteral("/infNFe"));
    g.wGrupo(QStringLiteral("/NFe"));
    EXPECT_EQ(g.FTagNivel, QString());
    // The XML follows the order of the calls, swapped closes included: wGrupo does not check that
    // a close fits the last opening.
    EXPECT_EQ(g.ArquivoFormatoXML,
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                   "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe1\">"
                   "<det nItem=\"1\"><prod><vProd>0.50</vProd><imposto></prod></imposto></det></infNFe></NFe>"));
    // Five openings and five closes cancel out whatever their order, and the skipped groups count
    // as well.
    EXPECT_EQ(g.Opcoes.FNivelIdentacao, 0);
}
