// The TXT form written beside the XML: records written by hand from the record layouts and the
// hand-written XML documents they stand next to.
#include "fiscal/nfce/dfeLayoutTXT.h"
#include "fiscal/nfce/dfeNFeW.h"
#include "nfe_goldens.h"
#include "nfew_support.h"

#include <gtest/gtest.h>

using namespace dfeNFe;
using namespace nfew_teste;

namespace {

// Reads a finished XML note, writes it again with the TXT form switched on and compares the
// records with text set down by hand. The XML from the same run must equal the one read, so the
// TXT form may not disturb it. Which records come out depends on the version: 2.00 and 3.10 have a
// layout, 4.00 has none and gives an empty text. The last test leaves out the notes and looks at
// the layout texts themselves.
class NFeWTxt : public ::testing::Test {
protected:
    TFusoFixo fuso;
};

QByteArray Linhas(std::initializer_list<const char*> linhas)
{
    QByteArray r;
    for (const char* l : linhas)
        r += QByteArray(l) + "\r\n";
    return r;
}

// The note of the XML text, written again with the TXT form on.
QByteArray Txt(const QByteArray& Xml, QByteArray* XmlEscrito = nullptr, bool Ligado = true)
{
    // The note must outlive the writer, which gets only its address; both are local, and only the
    // texts leave this function.
    TNFe n;
    n.SetXMLString(Xml);
    TNFeW w(&n);
    // Has to be set before GerarXml, since that one run fills both the XML and the TXT.
    w.Opcoes.GerarTXTSimultaneamente = Ligado;
    w.GerarXml();
    if (XmlEscrito)
        *XmlEscrito = w.ArquivoXML();
    return w.Gerador.ArquivoFormatoTXT;
}

// Empty fields keep their bars, so a value that moves by one position is caught as surely as a
// wrong one.
TEST_F(NFeWTxt, RecordsBesideTheXmlByLayout)
{
    const QByteArray nfe200 = Linhas({
        "NOTA FISCAL|1",
        "A|2.00|NFe35170511222333000181550010000020011876543212",
        "B|35|87654321|VENDA DE MERCADORIA|0|55|1|2001|2017-05-02|2017-05-02|14:00:00|1|3550308|1|1|2|1|1|0|"
        "Tivenco 1.0||",
        "C|MERCADO EXEMPLO LTDA|MERCADO EXEMPLO|110042490114||||3",
        "C02|11222333000181",
        "C05|RUA DAS FLORES|100||CENTRO|3550308|SAO PAULO|SP|01001000|1058|BRASIL|1133334444",
        "E|CLIENTE EXEMPLO SA|110042490114||compras@cliente.com.br",
        "E02|11444777000161",
        "E05|AV PAULISTA|1000||BELA VISTA|3550308|SAO PAULO|SP|01310100|1058|BRASIL|",
        "H|1|",
        "I|A100|7891000100103|CAIXA DE PAPELAO|48191000||5102|UN|10.0000|3.2500000000|32.50|7891000100103|UN|"
        "10.0000|3.2500000000|||||1|||",
        "M|",
        "N",
        "N02|0|00|3|32.50|18.00|5.85",
        "Q",
        "Q02|01|0.00|0.00|0.00",
        "S",
        "S02|01|0.00|0.00|0.00",
        "W",
        "W02|32.50|5.85|0.00|0.00|32.50|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|32.50|",
        "X|0",
        "X03|TRANSPORTES RAPIDO|ISENTO|RUA A 10|SP|CAMPINAS",
        "X05|12345678909",
        "X18|ABC1234|SP|",
        "X26|2|CAIXA|||10.500|11.000",
    });
    // 3.10: the layout puts "NOTA FISCAL" on a level no group opens, and the payments likewise.
    const QByteArray nfce310 = Linhas({
        "A|3.10|NFe35170511222333000181650010000001011123456788",
        "B|35|12345678|VENDA|0|65|1|101|2017-05-02T10:15:00-03:00||1|1|3550308|4|1|8|1|1|1|1|0|Tivenco 1.0||",
        "C|MERCADO EXEMPLO LTDA|MERCADO EXEMPLO|110042490114||||3",
        "C02|11222333000181",
        "C05|RUA DAS FLORES|100||CENTRO|3550308|SAO PAULO|SP|01001000|1058|BRASIL|1133334444",
        "E||9||||",
        "E03|12345678909",
        "H|1|",
        "I|001|7891000100103|ARROZ TIPO 1 5KG|10063021||5102|UN|2.0000|12.5000000000|25.00|7891000100103|UN|2.0000|"
        "12.5000000000|||||1|||",
        "M|3.50",
        "N",
        "N02|0|00|3|25.00|18.0000|4.50",
        "Q",
        "Q04|07",
        "S",
        "S04|07",
        "H|2|",
        "I|002||FEIJAO PRETO 1KG|07133319||5405|KG|1.5000|8.9900000000|13.49||KG|1.5000|8.9900000000|||||1|||",
        "M|",
        "N",
        "N08|0|60||",
        "W",
        "W02|25.00|4.50|0.00|0.00|0.00|38.49|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|38.49|3.50",
        "X|9",
        "Z||Obrigado pela preferencia",
    });
    // A 4.00 note is paired with an empty text: a version without a layout gives no records and no
    // failure. In the 3.10 records 1.5 at 8.99 is 13.485, written 13.49, and with the 25.00 of the
    // first item makes the total of 38.49.
    const struct {
        const char* nome;
        const QByteArray* xml;
        QByteArray txt;
    } casos[] = {
        { "NF-e 2.00", &kNFe200, nfe200 },
        { "NFC-e 3.10", &kNFCe310, nfce310 },
        { "NFC-e 4.00: no layout", &kNFCe400, QByteArray() },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        QByteArray xml;
        // Has to run first, because this call also fills xml for the check below. Comparing as
        // std::string lets gtest print readable text when they differ.
        EXPECT_EQ(Txt(*c.xml, &xml).toStdString(), c.txt.toStdString());
        EXPECT_EQ(xml.toStdString(), c.xml->toStdString()); // the XML is the same with or without it
    }
}

// Two separate facts: with the option off no TXT is made and the XML is unchanged, and a new
// writer starts with it off.
TEST_F(NFeWTxt, OffByDefault)
{
    QByteArray xml;
    EXPECT_TRUE(Txt(kNFe200, &xml, false).isEmpty());
    EXPECT_EQ(xml, kNFe200);
    TNFe n;
    EXPECT_FALSE(TNFeW(&n).Opcoes.GerarTXTSimultaneamente);
}

TEST_F(NFeWTxt, LayoutTextsByVersion)
{
    const QByteArray l200 = MontarLayoutTXTNFe(QStringLiteral("2.00"));
    // Upper-cased, each line ended by LF CR, the placeholder mark in Windows-1252.
    EXPECT_TRUE(l200.startsWith("<B01> NOTA FISCAL|1\n\r<B01> A|2.00|^ID^\n\r<B01> B|CUF\xA8|CNF\xA8|NATOP\xA8"));
    // The line ends on both sides of the text make sure that it is a whole line of the layout and
    // not part of a longer one.
    EXPECT_TRUE(l200.contains("\n\r<C01> C02A|CPF\xA8\n\r"));
    EXPECT_TRUE(l200.endsWith("<ZB01> ZB|XNEMP\xA8|XPED\xA8|XCONT\xA8\n\r"));
    const struct {
        const char* versao;
        // Zero stands for a version with no layout. That includes 2.0, so the version is matched
        // as text and not as a number.
        int linhas;
    } casos[] = { { "1.10", 87 }, { "2.00", 105 }, { "3.10", 118 }, { "3.00", 0 }, { "4.00", 0 }, { "2.0", 0 } };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.versao);
        EXPECT_EQ(LinhasLayoutTXT(MontarLayoutTXTNFe(QString::fromLatin1(c.versao))).size(), c.linhas);
        // As many line ends as lines: the last line is closed too, and LinhasLayoutTXT drops none.
        EXPECT_EQ(MontarLayoutTXTNFe(QString::fromLatin1(c.versao)).count("\n\r"), c.linhas);
    }
}

} // namespace
