/*
 * Feeds texts to TLeitor and checks what it cuts out and reads back. A document goes into Arquivo;
 * rExtrai cuts a group for level n out of the text at level n - 1, keeps it in Nivel[n] and makes
 * it the current Grupo, from which rCampo and rAtributo read. Outer groups therefore have to be
 * cut before inner ones, and a field read belongs to the last cut. Many tests set Grupo directly
 * to try the reading alone; the last ones cover file loading and replaced texts.
 */
#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeGerador.h"
#include "fiscal/xml/dfeLeitor.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {
// The tests lean on the mix in this text: both kinds of quotes, a comma and a point as decimal
// mark, XNOME in capitals, xNome again under entrega, and groups that repeat.
const QByteArray kNFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                        "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                        "<infNFe versao='4.00' Id=\"NFe35160311222333000181650010001234561987654325\">"
                        "<ide><cUF>35</cUF><nNF>-12</nNF><dhEmi>2016-03-05T08:07:06-03:00</dhEmi>"
                        "<NFref><refNFe>1</refNFe></NFref><NFref><refNFe>2</refNFe></NFref></ide>"
                        "<emit><XNOME>Ana &amp; Bia</XNOME><CNPJ>11222333000181</CNPJ></emit>"
                        "<entrega><xNome>Loja</xNome></entrega>"
                        "<det nItem=\"1\"><prod><cProd>A</cProd><vProd>10,50</vProd></prod></det>"
                        "<det nItem=\"2\"><prod><cProd>B</cProd><vProd>10.50</vProd></prod></det>"
                        "<pag><detPag><tPag>01</tPag></detPag></pag>"
                        "</infNFe></NFe>";
} // namespace

TEST(TLeitor, CutsGroupsAtLevels)
{
    TLeitor l;
    l.Arquivo = kNFe;
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("infNFe")).left(18), QByteArray("<infNFe versao='4."));
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("ide")).left(15), QByteArray("<ide><cUF>35</c"));
    // The fourth argument picks the copy, counted from 1, inside the ide cut just before. That
    // copy becomes Grupo, which the next read relies on.
    EXPECT_EQ(l.rExtrai(2, QStringLiteral("NFref"), QString(), 2), QByteArray("<NFref><refNFe>2</refNFe></NFref>"));
    EXPECT_EQ(l.rCampo(tcInt, QStringLiteral("refNFe")).toLongLong(), 2);
    EXPECT_EQ(l.rExtrai(2, QStringLiteral("NFref"), QString(), 3), QByteArray());
    EXPECT_EQ(l.Grupo, QByteArray());

    // An opening tag with an attribute, and a repeated group read item by item.
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("det nItem=\"1\""), QStringLiteral("det")).left(16),
        QByteArray("<det nItem=\"1\"><"));
    QStringList produtos;
    // Walks a repeated group by asking for copy i until the cut is empty, here at i = 3. Cutting
    // prod at level 2 does not disturb this, because det is searched in level 0 again. 10,50 and
    // 10.50 both read as 10.5.
    for (int i = 1;; ++i) {
        const QByteArray det = l.rExtrai(1, QStringLiteral("det"), QString(), i);
        if (det.isEmpty())
            break;
        l.rExtrai(2, QStringLiteral("prod"));
        produtos << l.rCampo(tcStr, QStringLiteral("cProd")).toString() + QLatin1Char('=')
                + QString::number(l.rCampo(tcDe2, QStringLiteral("vProd")).toDouble());
    }
    EXPECT_EQ(produtos, (QStringList { QStringLiteral("A=10.5"), QStringLiteral("B=10.5") }));

    // Nested group of another name, and level 0 is always the whole document.
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("pag")), QByteArray("<pag><detPag><tPag>01</tPag></detPag></pag>"));
    EXPECT_EQ(l.rExtrai(2, QStringLiteral("detPag")), QByteArray("<detPag><tPag>01</tPag></detPag>"));
    EXPECT_EQ(l.Nivel[0], kNFe);
    // Levels run from 0 to 9, which is why level 10 raises an exception in the next test.
    EXPECT_EQ(l.Nivel.size(), 10);
}

TEST(TLeitor, AbsentGroupLeavesLevelAsItWas)
{
    TLeitor l;
    l.Arquivo = "<a><b>1</b></a>";
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("b")), QByteArray("<b>1</b>"));
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("ide")), QByteArray());
    EXPECT_EQ(l.Grupo, QByteArray());
    // A miss empties Grupo but not the level, so a cut at level 2 would now search the old text.
    // Look at the returned text before cutting deeper.
    EXPECT_EQ(l.Nivel[1], QByteArray("<b>1</b>"));
    // A longer name is not the group: "<bb>" is not "<b".
    l.Arquivo = "<a><bb>1</bb><b>2</b></a>";
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("b")), QByteArray("<b>2</b>"));
    EXPECT_THROW(l.rExtrai(10, QStringLiteral("b")), Exception);
}

TEST(TLeitor, ReadsEveryTypeBack)
{
    TLeitor l;
    // tcStr trims and decodes entities once, so &amp;lt; ends as &lt;, while tcEsp leaves them
    // alone. tcInt keeps only the digits, so -12 reads as 12. The zone offset in dh does not shift
    // the time.
    l.Grupo = "<g><s> Ana &amp;lt; &#xE9;&#233; </s><e>&amp;x</e><i>-12</i><d>2016-03-05</d>"
              "<dh>2016-03-05T08:07:06-03:00</dh><h>08:07:06</h><dc>20160305</dc><hc>080706</hc>"
              "<dv>05/03/2016</dv><n2>10,50</n2><n3>1.125</n3><n4>x</n4><n6>0.000001</n6><n10>1e</n10></g>";
    // A moment counts days, with the time as a fraction, so date and time can be checked as a sum.
    const double dia = EncodeDate(2016, 3, 5).Value();
    const double hora = EncodeTime(8, 7, 6, 0).Value();
    EXPECT_EQ(l.rCampo(tcStr, QStringLiteral("s")).toString(), QStringLiteral("Ana &lt; éé"));
    EXPECT_EQ(l.rCampo(tcEsp, QStringLiteral("e")).toString(), QStringLiteral("&amp;x"));
    EXPECT_EQ(l.rCampo(tcInt, QStringLiteral("i")).toLongLong(), 12);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDat, QStringLiteral("d")).toDouble(), dia);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDatHor, QStringLiteral("dh")).toDouble(), dia + hora);
    EXPECT_DOUBLE_EQ(l.rCampo(tcHor, QStringLiteral("h")).toDouble(), hora);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDatCFe, QStringLiteral("dc")).toDouble(), dia);
    EXPECT_DOUBLE_EQ(l.rCampo(tcHorCFe, QStringLiteral("hc")).toDouble(), hora);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDatVcto, QStringLiteral("dv")).toDouble(), dia);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe2, QStringLiteral("n2")).toDouble(), 10.5);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe3, QStringLiteral("n3")).toDouble(), 1.125);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe4, QStringLiteral("n4")).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe6, QStringLiteral("n6")).toDouble(), 0.000001);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe10, QStringLiteral("n10")).toDouble(), 0.0);
    // Absent leaves.
    EXPECT_EQ(l.rCampo(tcStr, QStringLiteral("nada")).toString(), QString());
    EXPECT_EQ(l.rCampo(tcInt, QStringLiteral("nada")).toLongLong(), 0);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDatHor, QStringLiteral("nada")).toDouble(), 0.0);
    // Malformed dates raise the conversion error.
    l.Grupo = "<d>2016-13-05</d><t>2016-0</t>";
    // A missing date reads as 0, but one with month 13 or cut short raises, so callers must expect
    // the exception.
    EXPECT_THROW(l.rCampo(tcDat, QStringLiteral("d")), EConvertError);
    EXPECT_THROW(l.rCampo(tcDat, QStringLiteral("t")), EConvertError);
}

TEST(TLeitor, ClosingTagsFoundWholeAndAtTheEdges)
{
    struct Caso {
        const char* texto;
        const char* grupo;
        const char* esperado;
    };
    // Only the same name in the same case closes a group, so detx is passed over and the first cut
    // runs on to the next real close. A colon does end the name. The cut takes in the one
    // character after the name, and a text that stops before it gives nothing.
    const Caso casos[] = {
        { "<r><det>1</detx><det>2</det></r>", "det", "<det>1</detx><det>2</det>" },
        { "<det>9</det>", "det", "<det>9</det>" },
        { "<r><g>a</g:x></r>", "g", "<g>a</g:" },
        { "<r><g>a</g></r><g>b</g>", "g", "<g>a</g>" },
        { "<r><g>a</G></r>", "g", "" },
        { "<r><g>a</g", "g", "" },
    };
    TLeitor l;
    for (const Caso& c : casos) {
        l.Arquivo = c.texto;
        EXPECT_EQ(l.rExtrai(1, QString::fromLatin1(c.grupo)), QByteArray(c.esperado)) << c.texto;
    }
}

TEST(TLeitor, DecimalsAndIntegersInEveryForm)
{
    struct Caso {
        const char* texto;
        double decimal;
        qint64 inteiro;
    };
    // tcInt joins the digits and skips the rest, so 1.5e3 is 1500 as a decimal but 153 as an
    // integer. 12345678901234567 lies above 2^53 and must come back exact, so the integer cannot
    // be taken by way of a double.
    const Caso casos[] = {
        { "1,5", 1.5, 15 }, { " -0.25 ", -0.25, 25 }, { "0012.50", 12.5, 1250 },
        { "9999999999.9999", 9999999999.9999, 99999999999999 }, { "0.1", 0.1, 1 },
        { "12345678901234567", 12345678901234567.0, 12345678901234567 }, { "1.5e3", 1500.0, 153 },
        { "1.2.3", 0.0, 123 }, { "abc", 0.0, 0 },
        { "99999999999999999999", 1e20, 0 }, // too many digits for a 64-bit integer
    };
    TLeitor l;
    for (const Caso& c : casos) {
        l.Grupo = QByteArray("<g><v>") + c.texto + "</v></g>";
        EXPECT_DOUBLE_EQ(l.rCampo(tcDe4, QStringLiteral("v")).toDouble(), c.decimal) << c.texto;
        EXPECT_EQ(l.rCampo(tcInt, QStringLiteral("V")).toLongLong(), c.inteiro) << c.texto;
    }
}

TEST(TLeitor, LeafNameCaseAndStopTag)
{
    TLeitor l;
    l.Arquivo = kNFe;
    l.rExtrai(1, QStringLiteral("emit"));
    EXPECT_EQ(l.rCampo(tcStr, QStringLiteral("xNome")).toString(), QStringLiteral("Ana & Bia"));
    EXPECT_EQ(l.rCampoCNPJCPF(), QStringLiteral("11222333000181"));
    l.Grupo = "<dest><entrega><xNome>Loja</xNome></entrega><xNome>Cliente</xNome></dest>";
    // The third argument ends the search where that tag opens. With entrega first, both names lie
    // behind the stop and neither is read.
    EXPECT_EQ(l.rCampo(tcStr, QStringLiteral("xNome"), QStringLiteral("entrega")).toString(), QString());
    l.Grupo = "<dest><xNome>Cliente</xNome><entrega><xNome>Loja</xNome></entrega></dest>";
    EXPECT_EQ(
        l.rCampo(tcStr, QStringLiteral("xNome"), QStringLiteral("entrega")).toString(), QStringLiteral("Cliente"));
    l.Grupo = "<dest><CPF>11144477735</CPF></dest>";
    EXPECT_EQ(l.rCampoCNPJCPF(), QStringLiteral("11144477735"));
}

TEST(TLeitor, AttributesMatchWholeNames)
{
    struct Caso {
        const char* grupo;
        const char* atributo;
        const char* tag;
        const char* esperado;
    };
    // Names match whole, so versaoDadosEnt and xId are passed over on either side of the wanted
    // attribute. The name may end in =, and with an empty tag it can carry the tag itself. The tag
    // limits the search: 4.00 is read, not the 1 of the element before. A value without its
    // closing quote reads as empty.
    const Caso casos[] = {
        { "<infNFe versao=\"4.00\" Id=\"NFe1\">", "versao", "infNFe", "4.00" },
        { "<infNFe versao='4.00' Id='NFe1'>", "versao", "infNFe", "4.00" },
        { "<infCFe versaoDadosEnt=\"0.07\" versao=\"0.08\">", "versao", "infCFe", "0.08" },
        { "<infCFe versao=\"0.08\" versaoDadosEnt=\"0.07\">", "versao", "infCFe", "0.08" },
        { "<infCFe versaoDadosEnt=\"0.07\" versao = '0.08'>", "versao", "infCFe", "0.08" },
        { "<infCFe versaoDadosEnt=\"0.07\">", "versao", "infCFe", "" },
        { "<infCFe Id=\"CFe1\" xId=\"x\">", "Id=", "infCFe", "CFe1" },
        { "<infCFe xId=\"x\" Id=\"CFe1\">", "Id=", "infCFe", "CFe1" },
        { "<Reference URI=\"#NFe123\">", "Reference URI=", "", "#NFe123" },
        { "<a versao=\"1\"><infNFe versao=\"4.00\">", "versao", "infNFe", "4.00" },
        { "<infNFe versao=\"\">", "versao", "infNFe", "" },
        { "<infNFe versao=\"4.00>", "versao", "infNFe", "" },
        { "<infNFe versao=", "versao", "infNFe", "" },
        { "<det nItem=\"a&amp;b&quot;\">", "nItem", "det", "a&b\"" },
    };
    for (const Caso& c : casos) {
        TLeitor l;
        l.Grupo = c.grupo;
        EXPECT_EQ(l.rAtributo(QString::fromLatin1(c.atributo), QString::fromLatin1(c.tag)).toString(),
            QString::fromLatin1(c.esperado))
            << c.grupo;
    }
}

TEST(TLeitor, AttributeBuiltFromDataRoundTrips)
{
    const QString valor = QStringLiteral("a\"b<c&d'e>f");
    TGerador g;
    g.wGrupo(QStringLiteral("doc"));
    g.wGrupo(QStringLiteral("item") + AtributoXML(QStringLiteral("nome"), valor));
    g.wCampo(tcStr, QStringLiteral("1"), QStringLiteral("x"), 0, 9, 1, QStringLiteral("1"));
    g.wGrupo(QStringLiteral("/item"));
    g.wGrupo(QStringLiteral("/doc"));

    const QByteArray& utf8 = g.ArquivoFormatoXML;
    // libxml2 reads the value first, so a mistake shared by the writer and TLeitor would still
    // show.
    xmlDocPtr doc = xmlReadMemory(utf8.constData(), int(utf8.size()), "x.xml", "UTF-8", XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    // The text is written without indentation, so the first child is item; a line break would make
    // it a text node.
    xmlNodePtr item = xmlDocGetRootElement(doc)->children;
    xmlChar* lido = xmlGetProp(item, reinterpret_cast<const xmlChar*>("nome"));
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(lido)), valor);
    xmlFree(lido);
    xmlFreeDoc(doc);

    TLeitor l;
    l.Arquivo = g.ArquivoFormatoXML;
    l.rExtrai(1, QStringLiteral("item"));
    EXPECT_EQ(l.rAtributo(QStringLiteral("nome"), QStringLiteral("item")).toString(), valor);
}

TEST(TLeitor, TruncatedDocumentNeverReadsPastTheEnd)
{
    // Every prefix of a document: cutting and reading give '' or 0, or the conversion error.
    for (qsizetype n = 0; n <= kNFe.size(); ++n) {
        TLeitor l;
        l.Arquivo = kNFe.left(n);
        for (const char* g : { "infNFe", "ide", "emit", "det", "pag" }) {
            l.rExtrai(1, QString::fromLatin1(g));
            l.rExtrai(2, QStringLiteral("NFref"), QString(), 2);
        }
        l.Grupo = kNFe.left(n);
        for (int t = tcStr; t <= tcDatVcto; ++t) {
            // A price read as a date may fail to convert, which is allowed. A crash or another
            // exception fails the test; the values are not compared.
            try {
                l.rCampo(TdfeTipoCampo(t), QStringLiteral("dhEmi"));
                l.rCampo(TdfeTipoCampo(t), QStringLiteral("vProd"));
            } catch (const EConvertError&) {
            }
        }
        l.rAtributo(QStringLiteral("Id="), QStringLiteral("infNFe"));
        l.rAtributo(QStringLiteral("nItem"), QStringLiteral("det"));
    }
    TLeitor l;
    l.Arquivo = "<a><b>1</b";
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("b")), QByteArray());
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("a")), QByteArray());
    l.Grupo = "<b>12";
    EXPECT_EQ(l.rCampo(tcInt, QStringLiteral("b")).toLongLong(), 0);
    // A closing tag that stands before the opening one must not be taken for the end of the value.
    l.Grupo = "</b>x<b>7</b>";
    EXPECT_EQ(l.rCampo(tcInt, QStringLiteral("b")).toLongLong(), 7);
}

TEST(TLeitor, PosLastFindsTheLastCopy)
{
    TLeitor l;
    // Positions count from 1, and 0 means not found. Copies may overlap: in aaa the last aa starts
    // at 2.
    EXPECT_EQ(l.PosLast("ab", "xabyab"), 5);
    EXPECT_EQ(l.PosLast("aa", "aaa"), 2);
    EXPECT_EQ(l.PosLast("zz", "xabyab"), 0);
}

TEST(TLeitor, LoadsFilesByTheirEncoding)
{
    QTemporaryDir dir;
    struct Caso {
        const char* nome;
        QByteArray bytes;
    };
    const QString texto = QStringLiteral("<a>é€</a>\n<b/>");
    // After the signature each character goes low byte first: € is 20AC and becomes AC 20.
    QByteArray utf16le("\xFF\xFE", 2);
    for (QChar c : texto) {
        utf16le.append(char(c.unicode() & 0xFF));
        utf16le.append(char(c.unicode() >> 8));
    }
    // The same text in each encoding must end as the same UTF-8, with CR LF breaks and one added
    // at the end. In the last row E9 80 is an incomplete UTF-8 sequence, which tells it apart; in
    // Windows-1252 the two bytes are é and €.
    const Caso casos[] = {
        { "utf8 signature", QByteArray("\xEF\xBB\xBF") + texto.toUtf8() },
        { "utf8 plain", texto.toUtf8() },
        { "utf16le", utf16le },
        { "windows-1252", QByteArray("<a>\xE9\x80</a>\n<b/>") },
    };
    for (const Caso& c : casos) {
        const QString path = dir.filePath(QString::fromLatin1(c.nome));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        TLeitor l;
        EXPECT_TRUE(l.CarregarArquivo(path));
        EXPECT_EQ(l.Arquivo, QByteArray("<a>\xC3\xA9\xE2\x82\xAC</a>\r\n<b/>\r\n")) << c.nome;
    }
    TLeitor l;
    EXPECT_THROW(l.CarregarArquivo(dir.filePath(QStringLiteral("missing.xml"))), EInOutError);
    QBuffer buf;
    buf.setData("<x>1</x>");
    buf.open(QIODevice::ReadOnly);
    EXPECT_TRUE(l.CarregarArquivo(buf));
    // Text from a device gets no line break added, unlike text from a path.
    EXPECT_EQ(l.Arquivo, QByteArray("<x>1</x>"));
}

TEST(TLeitor, NewTextOfTheSameSizeIsReadAfresh)
{
    TLeitor l;
    l.Arquivo = "<d>1</d><d>2</d><d>3</d>";
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("d"), QString(), 2), QByteArray("<d>2</d>"));
    // Both texts are 24 bytes long, so the size cannot show the change, and nothing remembered
    // from the first search may be reused. Asking for copy 3 and then 1 also makes the search go
    // back.
    l.Arquivo = "<d>4</d><d>5</d><d>6</d>";
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("d"), QString(), 3), QByteArray("<d>6</d>"));
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("d"), QString(), 1), QByteArray("<d>4</d>"));
    l.Grupo = "<a>1</a>";
    EXPECT_EQ(l.rCampo(tcInt, QStringLiteral("a")).toLongLong(), 1);
    l.Grupo = "<a>2</a>";
    EXPECT_EQ(l.rCampo(tcInt, QStringLiteral("a")).toLongLong(), 2);
    // Index 3 is the digit. It changes in place, with no new text assigned to Grupo, and the next
    // read must still see it.
    l.Grupo[3] = '7';
    EXPECT_EQ(l.rCampo(tcInt, QStringLiteral("a")).toLongLong(), 7);
}
