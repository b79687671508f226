// The CF-e writer: the application's part and the full document against files written by hand
// from the layout, the count limits, and the model's own rules around writing.
#include "CFeGolden.h"
#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/dfeCFeW.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeGerador.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Exceptions.h"
#include "tests/support/AjudasTeste.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

using namespace dfeCFe;

namespace {
using cfegolden::Golden;

using ajudasteste::C;

// The fixed part the SAT component puts back for every sale.
void Cabecalho(TCFe& cfe, double versaoDadosEnt)
{
    // versaoDadosEnt is a parameter because the layout depends on it: the code in the alert for
    // too many observations differs between 0.07 and 0.08. CNPJ and IE are given with their masks
    // on purpose; the writer has to strip them, 08.223.117/0001-46 becoming 08223117000146.
    cfe.infCFe.versaoDadosEnt = versaoDadosEnt;
    cfe.ide.CNPJ = QStringLiteral("11222333000181");
    cfe.ide.signAC = QStringLiteral("SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT");
    cfe.ide.numeroCaixa = 1;
    cfe.ide.modelo = 59;
    cfe.Emit.CNPJ = QStringLiteral("08.223.117/0001-46");
    cfe.Emit.IE = QStringLiteral("111.222.333.444");
    cfe.Emit.cRegTrib = RTRegimeNormal;
    cfe.Emit.indRatISSQN = irNao;
}

// Adds an item with the fields common to the sales below and returns a reference to the entry in
// the list, so the caller sets taxes, and any field that differs, straight on it. CFOP 5102 and
// unit UN are starting values that several sales overwrite.
TDetCollectionItem& Item(TCFe& cfe, int n, const char* cProd, const char* xProd, double qCom, double vUnCom)
{
    TDetCollectionItem& it = cfe.Det.Add();
    it.nItem = n;
    it.Prod.cProd = QString::fromUtf8(cProd);
    it.Prod.xProd = QString::fromUtf8(xProd);
    it.Prod.CFOP = QStringLiteral("5102");
    it.Prod.uCom = QStringLiteral("UN");
    it.Prod.qCom = C(qCom);
    // The price is stored as given, without passing through C like the quantity. How many decimals
    // are written is decided later: 4.199 stays so for fuel and becomes 4.20 otherwise.
    it.Prod.vUnCom = vUnCom;
    return it;
}

// Two items paid in cash, the consumer identified by CPF.
void VendaDinheiroCPF(TCFe& cfe)
{
    Cabecalho(cfe, 0.07);
    cfe.Dest.CNPJCPF = QStringLiteral("123.456.789-09");

    // The first item comes to 2 x 21.90 = 43.80, which is also the base given for PIS and COFINS
    // below.
    TDetCollectionItem& a = Item(cfe, 1, "7891000100103", "ARROZ TIPO 1 5KG", 2, 21.90);
    a.Prod.cEAN = QStringLiteral("7891000100103");
    a.Prod.NCM = QStringLiteral("10063021");
    a.Imposto.vItem12741 = C(5.26);
    a.Imposto.ICMS.CST = cst00;
    a.Imposto.ICMS.pICMS = C(18);
    a.Imposto.PIS.CST = pis01;
    a.Imposto.PIS.vBC = C(43.80);
    // PIS and COFINS rates are fractions, 0.0165 standing for 1.65%, while the ICMS rate above is
    // a percentage, 18.
    a.Imposto.PIS.pPIS = C(0.0165);
    a.Imposto.COFINS.CST = cof01;
    a.Imposto.COFINS.vBC = C(43.80);
    a.Imposto.COFINS.pCOFINS = C(0.076);

    // 1.5 x 8.99 = 13.485, rounded to 13.49; the discount of 1.00 leaves 12.49. The accented name
    // also tests how text is treated.
    TDetCollectionItem& b = Item(cfe, 2, "000123", "Café São Braz 500g", 1.5, 8.99);
    b.Prod.NCM = QStringLiteral("09012100");
    b.Prod.CFOP = QStringLiteral("5.102");
    b.Prod.uCom = QStringLiteral("PCT");
    b.Prod.vDesc = C(1);
    b.Imposto.vItem12741 = C(2.54);
    b.Imposto.ICMS.CST = cst40;
    b.Imposto.PIS.CST = pis04;
    b.Imposto.COFINS.CST = cof04;
    b.infAdProd = QStringLiteral("Lote 42");

    // The sum of the tax shares of the two items, 5.26 + 2.54.
    cfe.Total.vCFeLei12741 = C(7.80);
    TMPCollectionItem& mp = cfe.Pagto.Add();
    mp.cMP = mpDinheiro;
    // The sale comes to 43.80 + 12.49 = 56.29, so a payment of 60.00 leaves 3.71 of change, the
    // value set in EmitidaPeloSAT.
    mp.vMP = C(60);
}

// What the device adds when it issues the same sale.
void EmitidaPeloSAT(TCFe& cfe)
{
    // Has to run after VendaDinheiroCPF, because it fills in values of items 0 and 1, which must
    // already exist. The amounts belong to that sale and have to change along with it.
    cfe.infCFe.versao = 0.07;
    cfe.infCFe.versaoSB = 10000;
    cfe.infCFe.ID = QStringLiteral("35261208223117000146599000040190001236543217");
    cfe.ide.cUF = 35;
    cfe.ide.cNF = 654321;
    cfe.ide.nserieSAT = 900004019;
    cfe.ide.nCFe = 123;
    cfe.ide.SetdEmi(EncodeDate(2026, 12, 12));
    cfe.ide.SethEmi(EncodeTime(10, 15, 30, 0));
    // The check digit repeats the last digit of the key set above.
    cfe.ide.cDV = 7;
    cfe.ide.tpAmb = taProducao;
    cfe.ide.assinaturaQRCODE = QStringLiteral("QVNTSU5BVFVSQS1RUkNPREU=");
    cfe.Emit.xNome = QStringLiteral("MERCADO BOM PREÇO LTDA");
    cfe.Emit.xFant = QStringLiteral("BOM PREÇO");
    cfe.Emit.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    cfe.Emit.EnderEmit.nro = QStringLiteral("7");
    cfe.Emit.EnderEmit.xBairro = QStringLiteral("CENTRO");
    cfe.Emit.EnderEmit.xMun = QStringLiteral("SÃO PAULO");
    // The field is an integer, so the leading zero of an eight-digit CEP is not kept in it.
    cfe.Emit.EnderEmit.CEP = 1001000;
    TProd& a = cfe.Det.Items(0).Prod;
    a.vProd = C(43.80);
    a.vItem = C(43.80);
    // 18% of 43.80 is 7.884, giving 7.88. The two lines below follow in the same way: 43.80 x
    // 0.0165 = 0.7227 gives 0.72, and 43.80 x 0.076 = 3.3288 gives 3.33.
    cfe.Det.Items(0).Imposto.ICMS.vICMS = C(7.88);
    cfe.Det.Items(0).Imposto.PIS.vPIS = C(0.72);
    cfe.Det.Items(0).Imposto.COFINS.vCOFINS = C(3.33);
    TProd& b = cfe.Det.Items(1).Prod;
    b.vProd = C(13.49);
    b.vItem = C(12.49);
    // Totals over both items: products 43.80 + 13.49 = 57.29, less the 1.00 of discount = 56.29.
    // The taxes are those of the first item alone, as the second has none.
    TICMSTot& t = cfe.Total.ICMSTot;
    t.vICMS = C(7.88);
    t.vProd = C(57.29);
    t.vDesc = C(1);
    t.vPIS = C(0.72);
    t.vCOFINS = C(3.33);
    cfe.Total.vCFe = C(56.29);
    cfe.Pagto.vTroco = C(3.71);
    TobsFiscoCollectionItem& o = cfe.InfAdic.obsFisco.Add();
    o.xCampo = QStringLiteral(" xCampo1 ");
    o.xTexto = QStringLiteral("xTexto1");
    cfe.signature.DigestValue = QStringLiteral("RGlnZXN0ZG9DRmU=");
    cfe.signature.SignatureValue = QStringLiteral("QXNzaW5hdHVyYURvU0FU");
    cfe.signature.X509Certificate = QStringLiteral("Q2VydGlmaWNhZG9Eb1NBVA==");
}

// Fuel sold without an identified consumer and paid by card, in version 0.08. The quantity times
// the price is 10.512 x 4.199 = 44.139888, paid as 44.14.
void VendaCombustivel(TCFe& cfe)
{
    Cabecalho(cfe, 0.08);
    TDetCollectionItem& it = Item(cfe, 1, "GAS-C", "GASOLINA COMUM", 10.512, 4.199);
    // This flag makes the writer keep the third decimal of the price and set the truncation rule.
    it.Prod.EhCombustivel = true;
    it.Prod.NCM = QStringLiteral("27101259");
    it.Prod.CEST = QStringLiteral("0600200");
    it.Prod.CFOP = QStringLiteral("5656");
    it.Prod.uCom = QStringLiteral("L");
    it.Imposto.vItem12741 = C(13.91);
    it.Imposto.ICMS.CST = cst60;
    it.Imposto.PIS.CST = pis04;
    it.Imposto.COFINS.CST = cof04;
    cfe.Total.vCFeLei12741 = C(13.91);
    TMPCollectionItem& mp = cfe.Pagto.Add();
    mp.cMP = mpCartaodeDebito;
    mp.vMP = C(44.14);
    mp.cAdmC = 5;
}

void VendaSimples(TCFe& cfe)
{
    Cabecalho(cfe, 0.07);
    // Has to come after Cabecalho, which sets the normal regime and no ISSQN apportionment; both
    // are replaced here.
    cfe.Emit.cRegTrib = RTSimplesNacional;
    cfe.Emit.IM = QStringLiteral("1234567");
    cfe.Emit.cRegTribISSQN = RTISSMEEPP;
    cfe.Emit.indRatISSQN = irSim;

    // The items come to 0.35 x 14.90 = 5.215, 9.50 and 25.00, close to the 40.00 paid. They differ
    // in their CSOSN, so the sale takes the writer through several choices of ICMS group.
    TDetCollectionItem& a = Item(cfe, 1, "001", "PAO FRANCES", 0.35, 14.90);
    a.Prod.NCM = QStringLiteral("19059090");
    a.Prod.uCom = QStringLiteral("KG");
    a.Imposto.ICMS.CSOSN = csosn102;
    a.Imposto.PIS.CST = pis49;
    a.Imposto.COFINS.CST = cof49;
    TDetCollectionItem& b = Item(cfe, 2, "002", "REFRIGERANTE 2L", 1, 9.50);
    b.Prod.NCM = QStringLiteral("22021000");
    b.Prod.CFOP = QStringLiteral("5405");
    b.Imposto.ICMS.CSOSN = csosn900;
    b.Imposto.ICMS.pICMS = C(4);
    b.Imposto.PIS.CST = pis01; // the regime decides the group, whatever the item's code
    b.Imposto.COFINS.CST = cof01;
    TDetCollectionItem& c = Item(cfe, 3, "003", "BOLO CASEIRO", 1, 25);
    c.Prod.NCM = QStringLiteral("19052090");
    c.Imposto.ICMS.CSOSN = csosn101;
    c.Imposto.PIS.CST = pis49;
    c.Imposto.COFINS.CST = cof49;

    // The two blanks after "Pedido" matter: this field keeps runs of blanks that other texts lose.
    cfe.InfAdic.infCpl = QStringLiteral("Pedido  42 - mesa 3");
    TMPCollectionItem& mp = cfe.Pagto.Add();
    // The means of payment is not set, so the entry keeps its default, cash.
    mp.vMP = C(40);
}

// Six items of 10.00 that differ in the form of PIS and COFINS: percentage, quantity, not taxed,
// code 49, and "other" by percentage and by quantity. The last two also fill the ST groups.
void VendaPisCofins(TCFe& cfe)
{
    Cabecalho(cfe, 0.07);
    for (int n = 1; n <= 6; ++n) {
        // p and x are named variables because Item receives bare pointers; their bytes have to
        // live until it has copied them into the item.
        const QByteArray p = "P" + QByteArray::number(n), x = "ITEM " + QByteArray::number(n);
        TDetCollectionItem& it = Item(cfe, n, p.constData(), x.constData(), 1, 10);
        it.Imposto.ICMS.CST = cst41;
    }
    // The references are taken once all six items are in the list, so no later Add can disturb
    // them.
    TImposto& i1 = cfe.Det.Items(0).Imposto;
    i1.PIS.CST = pis02;
    i1.PIS.vBC = C(10);
    i1.PIS.pPIS = C(0.0165);
    i1.COFINS.CST = cof05;
    i1.COFINS.vBC = C(10);
    i1.COFINS.pCOFINS = C(0.076);
    TImposto& i2 = cfe.Det.Items(1).Imposto;
    i2.PIS.CST = pis03;
    i2.PIS.qBCProd = C(2);
    i2.PIS.vAliqProd = C(0.1);
    i2.COFINS.CST = cof03;
    i2.COFINS.qBCProd = C(2);
    i2.COFINS.vAliqProd = C(0.45);
    TImposto& i3 = cfe.Det.Items(2).Imposto;
    i3.PIS.CST = pis06;
    i3.COFINS.CST = cof09;
    TImposto& i4 = cfe.Det.Items(3).Imposto;
    i4.PIS.CST = pis49;
    i4.COFINS.CST = cof49;
    TImposto& i5 = cfe.Det.Items(4).Imposto;
    i5.PIS.CST = pis99;
    i5.PIS.vBC = C(10);
    i5.PIS.pPIS = C(0.0165);
    i5.PISST.vBc = C(10);
    i5.PISST.pPis = C(0.0065);
    i5.COFINS.CST = cof99;
    i5.COFINS.vBC = C(10);
    i5.COFINS.pCOFINS = C(0.076);
    // Here COFINSST has a value but neither base nor rate, while the PISST of the same item has
    // base and rate but no value.
    i5.COFINSST.vCOFINS = C(0.30);
    TImposto& i6 = cfe.Det.Items(5).Imposto;
    i6.PIS.CST = pis50;
    i6.PIS.qBCProd = C(3);
    i6.PIS.vAliqProd = C(0.05);
    // The ST groups of this item use quantity and value per unit, where item 5 gives PISST a base
    // and a rate.
    i6.PISST.qBCProd = C(3);
    i6.PISST.vAliqProd = C(0.01);
    i6.COFINS.CST = cof98;
    i6.COFINS.qBCProd = C(3);
    i6.COFINS.vAliqProd = C(0.2);
    i6.COFINSST.qBCProd = C(3);
    i6.COFINSST.vAliqProd = C(0.03);
    TMPCollectionItem& mp = cfe.Pagto.Add();
    mp.vMP = C(60);
}

// The XML and the alerts of one writing, kept together because the writer that holds them is gone
// when Escrever returns.
struct Escrita {
    QByteArray xml;
    QStringList alertas;
};

// Uses the writer directly, since GerarXML of the document returns no alerts. The document's
// options are therefore copied to the generator by hand; without that, RetirarAcentos and the
// indentation set by a test would have no effect here.
Escrita Escrever(TCFe& cfe, bool apenasAplicacao)
{
    TCFeW w(&cfe);
    w.Gerador.Opcoes.RetirarAcentos = cfe.RetirarAcentos;
    w.Gerador.Opcoes.IdentarXML = cfe.IdentarXML;
    w.Gerador.Opcoes.TamanhoIdentacao = cfe.TamanhoIdentacao;
    w.GerarXml(apenasAplicacao);
    return { w.Gerador.ArquivoFormatoXML, w.Gerador.ListaDeAlertas };
}

// The part from the first "de" to the first "ate" after it, both included; empty when one of them
// is missing. In "<a>x</a>" the marks "<a>" and "</a>" are found at 0 and 4, so the length is 4 +
// 4 - 0 = 8.
QByteArray Trecho(const QByteArray& xml, const char* de, const char* ate)
{
    const qsizetype a = xml.indexOf(de);
    const qsizetype b = xml.indexOf(ate, a);
    return a < 0 || b < 0 ? QByteArray() : xml.mid(a, b + qstrlen(ate) - a);
}
} // namespace

TEST(TCFeW, GoldenFilesOfTheApplicationPart)
{
    struct Caso {
        const char* arquivo;
        void (*montar)(TCFe&);
    };
    // Each entry pairs a file with the function that builds its sale. A new case needs only
    // another line here and its file in the golden folder.
    const Caso casos[] = {
        { "venda_dinheiro_cpf_app.xml", VendaDinheiroCPF },
        { "combustivel_sem_consumidor_app.xml", VendaCombustivel },
        { "simples_nacional_app.xml", VendaSimples },
        { "pis_cofins_variantes_app.xml", VendaPisCofins },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.arquivo);
        TCFe cfe;
        c.montar(cfe);
        const QByteArray xml = cfe.GerarXML(true);
        EXPECT_EQ(xml, Golden(c.arquivo));
        // The document must remember exactly the text it returned, since that is what gets saved
        // or handed on afterwards.
        EXPECT_EQ(cfe.XMLOriginal(), xml);
    }
}

TEST(TCFeW, GoldenFileOfTheFullDocument)
{
    TCFe cfe;
    VendaDinheiroCPF(cfe);
    EmitidaPeloSAT(cfe);
    // Written through Escrever and not through GerarXML, because the alerts are checked as well.
    const Escrita e = Escrever(cfe, false);
    EXPECT_EQ(e.xml, Golden("venda_dinheiro_cpf_completo.xml"));
    // The reference names the document's own Id, so the signature can be checked against it.
    EXPECT_EQ(cfe.signature.URI, QStringLiteral("#CFe35261208223117000146599000040190001236543217"));
    EXPECT_TRUE(e.xml.contains("Id=\"CFe35261208223117000146599000040190001236543217\""));
    // Only the short QR-code signature of this hand-made document is out of bounds.
    ASSERT_EQ(e.alertas.size(), 1) << e.alertas.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(e.alertas[0].contains(QStringLiteral("assinaturaQRCODE")));
}

TEST(TCFeW, FullDocumentReadBackIsWrittenAgainByteForByte)
{
    const QByteArray completo = Golden("venda_dinheiro_cpf_completo.xml");
    TCFe lido;
    lido.SetXMLString(completo);
    // A second object is read for the writer, so that lido is untouched when AsXMLString is asked
    // for its text. The two checks differ: the writer rebuilds the text from the fields, while
    // AsXMLString gives back what was read.
    TCFe novo;
    novo.SetXMLString(completo);
    EXPECT_EQ(Escrever(novo, false).xml, completo);
    // The text read is what the document gives back, not a rewritten one.
    EXPECT_EQ(lido.AsXMLString(), completo);
}

// Issued at midnight: 00:00:00 is the time of issue like any other, written, read and written
// again; only a document without a moment has no time (nor date).
TEST(TCFeW, MidnightIsATimeOfIssue)
{
    const QByteArray completo = Golden("venda_dinheiro_cpf_completo.xml");
    // Without this check a changed golden file would make the replacement below do nothing, and
    // the test would no longer meet midnight.
    ASSERT_TRUE(completo.contains("<dEmi>20261212</dEmi><hEmi>101530</hEmi>"));
    QByteArray meiaNoite = completo;
    meiaNoite.replace("<hEmi>101530</hEmi>", "<hEmi>000000</hEmi>");
    TCFe lido;
    lido.SetXMLString(meiaNoite);
    // The moment equals the bare date, its fraction being zero. The writer therefore cannot tell
    // from the time alone whether a moment is present.
    EXPECT_DOUBLE_EQ(lido.ide.DataHora(), EncodeDate(2026, 12, 12).Value());
    EXPECT_EQ(Escrever(lido, false).xml, meiaNoite);

    TCFe cfe;
    VendaDinheiroCPF(cfe);
    EmitidaPeloSAT(cfe);
    // Sets the time alone to zero; the date stays, so both tags are still written.
    cfe.ide.SethEmi(TDateTime(0));
    EXPECT_TRUE(Escrever(cfe, false).xml.contains("<dEmi>20261212</dEmi><hEmi>000000</hEmi>"));
    // Now the whole moment is zero, which stands for no moment at all, and both tags disappear.
    cfe.ide.SetDataHora(TDateTime(0));
    const QByteArray semMomento = Escrever(cfe, false).xml;
    EXPECT_FALSE(semMomento.contains("<dEmi>")) << semMomento.toStdString();
    EXPECT_FALSE(semMomento.contains("<hEmi>")) << semMomento.toStdString();
}

TEST(TCFeW, WritingASignedDocumentAgainAndAgainKeepsNoGrowingAlertList)
{
    TCFe cfe;
    VendaDinheiroCPF(cfe);
    EmitidaPeloSAT(cfe);
    cfe.signature.X509Certificate = QString(1500, QLatin1Char('C')); // as long as a real one
    for (int i = 0; i < 5; ++i)
        cfe.GerarXML(false);
    // Each writing raises an alert for the certificate. One alert after five writings shows that
    // the list is emptied in between and does not grow with the life of the document.
    EXPECT_EQ(cfe.signature.Gerador().ListaDeAlertas.size(), 1);
    EXPECT_TRUE(cfe.XMLOriginal().contains("<X509Certificate>" + QByteArray(1500, 'C') + "</X509Certificate>"));
}

TEST(TCFeW, ApplicationPartLeavesOutWhatTheDeviceFillsIn)
{
    TCFe cfe;
    VendaDinheiroCPF(cfe);
    EmitidaPeloSAT(cfe);
    // The signature is cleared so that the comparison is about the other device fields.
    cfe.signature.Clear();
    const QByteArray xml = cfe.GerarXML(true);
    // The text is that of the sale before issue, with one difference: the observation added by
    // EmitidaPeloSAT opens an infAdic group, which stays empty in the application's part.
    EXPECT_EQ(xml, Golden("venda_dinheiro_cpf_app.xml").replace("</pgto>", "</pgto><infAdic></infAdic>"));
}

TEST(TCFeW, UnitPriceAndRuleFollowTheFuelFlag)
{
    struct Caso {
        bool combustivel;
        const char* vUnCom;
        const char* indRegra;
        TdfeindRegra regra;
        bool truncado = false; // cut though not fuel: the price keeps two decimals
    };
    // Fuel keeps three decimals and is truncated; other goods have two decimals and are rounded,
    // 4.199 becoming 4.20. With Truncado the rule changes to T but the price still has two
    // decimals.
    const Caso casos[] = { { true, "<vUnCom>4.199</vUnCom>", "<indRegra>T</indRegra>", irTruncamento },
        { false, "<vUnCom>4.20</vUnCom>", "<indRegra>A</indRegra>", irArredondamento },
        { false, "<vUnCom>4.20</vUnCom>", "<indRegra>T</indRegra>", irTruncamento, true } };
    for (const Caso& c : casos) {
        TCFe cfe;
        Cabecalho(cfe, 0.07);
        TDetCollectionItem& it = Item(cfe, 1, "1", "X", 1, 4.199);
        it.Prod.EhCombustivel = c.combustivel;
        it.Prod.Truncado = c.truncado;
        // For the first two cases this is the opposite of the expected rule, so the test sees the
        // writer replace it. The final check shows that the change lands in the document itself
        // and not just in the text.
        it.Prod.indRegra = c.combustivel ? irArredondamento : irTruncamento; // the writer sets it
        const QByteArray xml = cfe.GerarXML(true);
        EXPECT_TRUE(xml.contains(c.vUnCom)) << xml.constData();
        EXPECT_TRUE(xml.contains(c.indRegra));
        EXPECT_EQ(cfe.Det.Items(0).Prod.indRegra, c.regra);
    }
}

TEST(TCFeW, TaxGroupsByItemKind)
{
    struct Caso {
        const char* nome;
        TdfeRegTrib regime;
        TdfeCSTIcms cst;
        TdfeCSOSNIcms csosn;
        int cNatOp;
        double vAliq;
        const char* esperado; // from <imposto> to <PIS>
    };
    // In the normal regime the CST chooses the group and in Simples Nacional the CSOSN. Codes
    // without a group leave an empty ICMS. A nature of operation makes the item a service: ICMS
    // disappears, and ISSQN is written only when it has values, here a rate of 5, padded to
    // "005.00".
    const Caso casos[] = {
        { "CST 10 has no group", RTRegimeNormal, cst10, csosnVazio, 0, 0, "<imposto><ICMS></ICMS><PIS>" },
        { "CST 70 has no group", RTRegimeNormal, cst70, csosnVazio, 0, 0, "<imposto><ICMS></ICMS><PIS>" },
        { "CST 90 as ICMS00", RTRegimeNormal, cst90, csosnVazio, 0, 0,
            "<imposto><ICMS><ICMS00><Orig>0</Orig><CST>90</CST><pICMS>0.00</pICMS></ICMS00></ICMS><PIS>" },
        { "CSOSN 500 as SN102", RTSimplesNacional, cst00, csosn500, 0, 0,
            "<imposto><ICMS><ICMSSN102><Orig>0</Orig><CSOSN>500</CSOSN></ICMSSN102></ICMS><PIS>" },
        { "CSOSN 203 has no group", RTSimplesNacional, cst00, csosn203, 0, 0, "<imposto><ICMS></ICMS><PIS>" },
        { "service without values", RTRegimeNormal, cst00, csosnVazio, 1, 0, "<imposto><PIS>" },
        { "service", RTRegimeNormal, cst00, csosnVazio, 1, 5,
            "<imposto><ISSQN><vDeducISSQN>0.00</vDeducISSQN><vAliq>005.00</vAliq><cMunFG>3550308</cMunFG>"
            "<cNatOp>01</cNatOp><indIncFisc>2</indIncFisc></ISSQN><PIS>" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TCFe cfe;
        Cabecalho(cfe, 0.07);
        cfe.Emit.cRegTrib = c.regime;
        TDetCollectionItem& it = Item(cfe, 1, "1", "X", 1, 1);
        it.Imposto.ICMS.CST = c.cst;
        it.Imposto.ICMS.CSOSN = c.csosn;
        it.Imposto.ISSQN.cNatOp = c.cNatOp;
        it.Imposto.ISSQN.vAliq = C(c.vAliq);
        // Set in the goods cases too, where it must not show: it is the nature of operation, not
        // the town, that makes a service.
        it.Imposto.ISSQN.cMunFG = 3550308;
        const Escrita e = Escrever(cfe, true);
        // The cut starts at the opening of the taxes and ends at PIS, so it covers ICMS or ISSQN
        // and leaves the later groups out.
        EXPECT_EQ(Trecho(e.xml, "<imposto>", "<PIS>"), QByteArray(c.esperado));
    }
}

TEST(TCFeW, FullOnlyTaxValuesAndBothPisForms)
{
    TCFe cfe;
    Cabecalho(cfe, 0.07);
    // Base and rate are filled together with quantity and value per unit, two forms that exclude
    // each other. The values vPIS, vPISST and vCOFINSST are set as well, to show in which part
    // they are written.
    TImposto& im = Item(cfe, 1, "1", "X", 1, 1).Imposto;
    im.ICMS.CST = cst41;
    im.PIS.CST = pis99;
    im.PIS.vBC = C(10);
    im.PIS.pPIS = C(0.0165);
    im.PIS.qBCProd = C(2);
    im.PIS.vAliqProd = C(0.1);
    im.PIS.vPIS = C(0.2);
    im.PISST.vPIS = C(0.05);
    im.COFINS.CST = cof01;
    im.COFINSST.vCOFINS = C(0.07);

    Escrita e = Escrever(cfe, true);
    // Both PIS forms filled: one alert, and the quantity form wins.
    EXPECT_EQ(Trecho(e.xml, "<PIS>", "</PISST>"),
        QByteArray("<PIS><PISOutr><CST>99</CST><qBCProd>2.0000</qBCProd><vAliqProd>0.1000</vAliqProd></PISOutr></PIS>"
                   "<PISST></PISST>"));
    // Filling both forms is reported but does not stop the writing; the base and the rate are
    // simply left out of the text.
    ASSERT_EQ(e.alertas.size(), 1);
    EXPECT_EQ(e.alertas[0],
        QStringLiteral(
            "TAG:<CFe><det nItem=\"1\"><imposto><PIS> ID:Q06/PISOutr(Grupo PIS outras operações) - "
            "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>."));

    // The same document written in full. PISST was empty in the application's part and now holds
    // its 0.05, because the values of the tax belong to the full document. COFINS by percentage
    // writes its zeros.
    e = Escrever(cfe, false);
    EXPECT_EQ(Trecho(e.xml, "<PISST>", "</COFINSST>"),
        QByteArray("<PISST><vPIS>0.05</vPIS></PISST><COFINS><COFINSAliq><CST>01</CST><vBC>0.00</vBC>"
                   "<pCOFINS>0.0000</pCOFINS><vCOFINS>0.00</vCOFINS></COFINSAliq></COFINS>"
                   "<COFINSST><vCOFINS>0.07</vCOFINS></COFINSST>"));
}

TEST(TCFeW, ListsAboveTheirMaximumAreWrittenWholeWithOneAlert)
{
    TCFe cfe;
    Cabecalho(cfe, 0.07);
    // One item above the maximum of 500, and below one payment above the maximum of 10. The writer
    // cuts nothing; it reports the excess.
    for (int n = 1; n <= 501; ++n) {
        TDetCollectionItem& it = Item(cfe, n, "1", "X", 1, 1);
        it.Imposto.ICMS.CST = cst40;
        it.Imposto.PIS.CST = pis04;
        it.Imposto.COFINS.CST = cof04;
    }
    for (int n = 0; n < 11; ++n)
        cfe.Pagto.Add().vMP = C(1);
    const Escrita e = Escrever(cfe, true);
    EXPECT_EQ(e.xml.count("<det nItem="), 501);
    EXPECT_TRUE(e.xml.contains("<det nItem=\"501\">"));
    EXPECT_EQ(e.xml.count("<MP>"), 11);
    // One alert for each list, whatever the number of entries. The taxes above were chosen so that
    // no other alert mixes in.
    ASSERT_EQ(e.alertas.size(), 2) << e.alertas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(e.alertas[0],
        QStringLiteral("TAG:<CFe> ID:H02/nItem(Numero do item) - Número de ocorrências maior que o máximo "
                       "permitido - Máximo 500."));
    EXPECT_EQ(e.alertas[1],
        QStringLiteral("TAG:<CFe> ID:WA02/MP(Grupo de informações sobre Pagamento do CFe) - Número "
                       "de ocorrências maior que o máximo permitido - Máximo 10."));
}

TEST(TCFeW, ObservationsForTheTaxAuthority)
{
    TCFe cfe;
    Cabecalho(cfe, 0.08);
    for (int n = 0; n < 11; ++n) {
        TobsFiscoCollectionItem& o = cfe.InfAdic.obsFisco.Add();
        // The first name is made of blanks and counts as missing. The second has 23 characters and
        // is too long. The other nine are sound and serve to pass the maximum of ten.
        o.xCampo = n == 0 ? QStringLiteral("  ")
            : n == 1      ? QStringLiteral("campo-com-mais-de-vinte")
                          : QStringLiteral("c");
        o.xTexto = QStringLiteral("t");
    }
    Escrita e = Escrever(cfe, false);
    EXPECT_EQ(e.xml.count("<obsFisco xCampo="), 11);
    EXPECT_TRUE(e.xml.contains("<infAdic><obsFisco xCampo=\"\"><xTexto>t</xTexto></obsFisco>"));
    QStringList nossos;
    // Keeps the alerts about observations and cuts off the tag path in front of " ID:". Other
    // fields of this bare document raise alerts that do not matter here.
    for (const QString& a : e.alertas)
        if (a.contains(QLatin1String("obsFisco")) || a.contains(QLatin1String("xCampo")))
            nossos.append(a.mid(a.indexOf(QLatin1String(" ID:"))));
    // The excess of entries is reported first, then the names in the order of the entries. Even
    // so, all eleven were written, the blank name as an empty attribute.
    EXPECT_EQ(nossos,
        QStringList({ QStringLiteral(" ID:ZA01/obsFisco(Observações de interesse do fisco) - Número de ocorrências "
                                     "maior que o máximo permitido - Máximo 10."),
            QStringLiteral(" ID:ZA02/xCampo(Identificação do Campo) - Nenhum valor informado."),
            QStringLiteral(" ID:ZA02/xCampo(Identificação do Campo) - Tamanho maior que o máximo permitido.") }));

    // The same group has another code in the 0.07 layout, Z03 where 0.08 has ZA01.
    cfe.infCFe.versaoDadosEnt = 0.07;
    e = Escrever(cfe, false);
    EXPECT_TRUE(e.alertas.join(QLatin1Char('|')).contains(QLatin1String(" ID:Z03/obsFisco(")));
    // The application's part has no observations, only the empty group.
    EXPECT_TRUE(Escrever(cfe, true).xml.contains("<infAdic></infAdic>"));
}

TEST(TCFeW, AdditionalTextKeepsItsBlanks)
{
    TCFe cfe;
    Cabecalho(cfe, 0.07);
    // Blanks alone count as no text, so the whole group is left out.
    cfe.InfAdic.infCpl = QStringLiteral("   ");
    EXPECT_FALSE(cfe.GerarXML(true).contains("infAdic"));
    // Three blanks in a row must survive, although accents are removed: "garçom" becomes "garcom".
    cfe.InfAdic.infCpl = QStringLiteral("Mesa  7   garçom");
    cfe.RetirarAcentos = true;
    EXPECT_TRUE(cfe.GerarXML(true).contains("<infAdic><infCpl>Mesa  7   garcom</infCpl></infAdic>"));
    // The writer's option is back afterwards: other texts lose their runs of blanks.
    cfe.Emit.xNome = QStringLiteral("A  B");
    // Needs the full document, as the issuer's name is not in the application's part. A collapsed
    // "A B" shows that keeping blanks was limited to infCpl.
    EXPECT_TRUE(cfe.GerarXML(false).contains("<xNome>A B</xNome>"));
}

TEST(TCFeW, NumbersVersionsAndAttributes)
{
    TCFe cfe;
    Cabecalho(cfe, 0.07);
    cfe.infCFe.versao = 0.08;
    // Seven digits for a field of six. The writer keeps the first six, so 1234567 becomes "123456"
    // here and in nCFe; shorter numbers are padded, 10000 becoming "010000" at the end of the
    // test.
    cfe.infCFe.versaoSB = 1234567;
    cfe.ide.nCFe = 1234567;
    // No state has this code, nor the letters XX given below. Both are written as they stand and
    // reported as invalid content.
    cfe.ide.cUF = 99;
    TDetCollectionItem& it = Item(cfe, 7, "1", "X", 1, 1);
    // Ampersand and quotes have to be escaped, or the attribute would end early and the document
    // would not be well-formed.
    it.Prod.obsFiscoDet.Add().xCampoDet = QStringLiteral("A&B \"C\"");
    it.Prod.obsFiscoDet.Items(0).xTextoDet = QStringLiteral("texto");
    cfe.Entrega.xLgr = QStringLiteral("RUA X");
    cfe.Entrega.nro = QStringLiteral("12");
    cfe.Entrega.xBairro = QStringLiteral("B");
    cfe.Entrega.xMun = QStringLiteral("SP");
    cfe.Entrega.UF = QStringLiteral("XX");
    const Escrita e = Escrever(cfe, false);
    EXPECT_TRUE(e.xml.contains("<infCFe versao=\"0.08\" versaoDadosEnt=\"0.07\" versaoSB=\"123456\" Id=\"\">"));
    EXPECT_TRUE(e.xml.contains("<nCFe>123456</nCFe>"));
    EXPECT_TRUE(e.xml.contains("<det nItem=\"7\">"));
    EXPECT_TRUE(e.xml.contains("<obsFiscoDet xCampoDet=\"A&amp;B &quot;C&quot;\"><xTextoDet>texto</xTextoDet>"));
    EXPECT_TRUE(e.xml.contains("<entrega><xLgr>RUA X</xLgr><nro>012</nro><xBairro>B</xBairro><xMun>SP</xMun>"
                               "<UF>XX</UF></entrega>"));
    const QString alertas = e.alertas.join(QLatin1Char('|'));
    EXPECT_TRUE(
        alertas.contains(QStringLiteral("ID:B02/cUF(Código do UF (Unidade da Federação)) - Conteúdo inválido.")));
    EXPECT_TRUE(alertas.contains(QStringLiteral("ID:G07/UF(Sigla da UF) - Conteúdo inválido.")));

    cfe.infCFe.versaoSB = 10000;
    EXPECT_TRUE(Escrever(cfe, false).xml.contains("versaoSB=\"010000\""));
}

TEST(TCFeW, IndentedOutput)
{
    TCFe cfe;
    Cabecalho(cfe, 0.07);
    cfe.IdentarXML = true;
    // Two blanks for each level where the default is three. Lines end in CRLF, an empty group
    // still takes one line to open and one to close, and the tax total is written as 0.00 although
    // nothing was set.
    cfe.TamanhoIdentacao = 2;
    EXPECT_EQ(cfe.GerarXML(true),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                   "<CFe>\r\n"
                   "  <infCFe versaoDadosEnt=\"0.07\">\r\n"
                   "    <ide>\r\n"
                   "      <CNPJ>11222333000181</CNPJ>\r\n"
                   "      <signAC>SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT</signAC>\r\n"
                   "      <numeroCaixa>001</numeroCaixa>\r\n"
                   "    </ide>\r\n"
                   "    <emit>\r\n"
                   "      <CNPJ>08223117000146</CNPJ>\r\n"
                   "      <IE>111222333444</IE>\r\n"
                   "      <indRatISSQN>N</indRatISSQN>\r\n"
                   "    </emit>\r\n"
                   "    <dest>\r\n"
                   "    </dest>\r\n"
                   "    <total>\r\n"
                   "      <vCFeLei12741>0.00</vCFeLei12741>\r\n"
                   "    </total>\r\n"
                   "    <pgto>\r\n"
                   "    </pgto>\r\n"
                   "  </infCFe>\r\n"
                   "</CFe>\r\n"));
}

TEST(TCFeW, FileNameFromTheKey)
{
    TCFe cfe;
    cfe.infCFe.ID = QStringLiteral("35261208223117000146599000040190001236543217");
    EXPECT_EQ(TCFeW(&cfe).ObterNomeArquivo(), QStringLiteral("35261208223117000146599000040190001236543217-cfe.xml"));
    // The key's check digit follows the mod-11 rule of the fiscal helpers.
    int dv = -1;
    // The digit is worked out from the first 43 positions and has to give the 44th, the final 7.
    // dv starts at -1, which is no digit, so a helper that set nothing would be noticed.
    ASSERT_TRUE(DigitoChaveAcesso(dv, cfe.infCFe.ID.left(43)));
    EXPECT_EQ(dv, 7);
}

// ---------------------------------------------------------------- the model around writing

TEST(TCFe, NewDocumentDefaults)
{
    // Other tests and the sales above rely on these defaults: a payment without a code is cash,
    // accents are removed, and the indentation is 3 but switched off.
    TCFe cfe;
    EXPECT_EQ(cfe.ide.tpAmb, taHomologacao);
    EXPECT_EQ(cfe.Emit.cRegTribISSQN, RTISSNenhum);
    EXPECT_EQ(cfe.Emit.indRatISSQN, irSim);
    EXPECT_EQ(cfe.Emit.cRegTrib, RTSimplesNacional);
    EXPECT_TRUE(cfe.RetirarAcentos);
    EXPECT_FALSE(cfe.IdentarXML);
    EXPECT_EQ(cfe.TamanhoIdentacao, 3);
    EXPECT_TRUE(cfe.AjustarTagNro);
    const TDetCollectionItem& it = cfe.Det.Add();
    EXPECT_EQ(it.nItem, 0);
    EXPECT_EQ(it.Prod.indRegra, irArredondamento);
    EXPECT_EQ(it.Imposto.ICMS.CSOSN, csosnVazio);
    // A new item starts with code 01 in PIS and COFINS, not with an empty code, unlike CSOSN. An
    // item whose taxes nobody sets is therefore written as taxed by percentage.
    EXPECT_EQ(it.Imposto.PIS.CST, pis01);
    EXPECT_EQ(it.Imposto.COFINS.CST, cof01);
    EXPECT_EQ(it.Imposto.ISSQN.indIncFisc, iiNao);
    EXPECT_EQ(cfe.Pagto.Add().cMP, mpDinheiro);
}

TEST(TCFe, ClearSessaoKeepsTheDeviceAndEmitterClearKeepsNothing)
{
    TCFe cfe;
    VendaDinheiroCPF(cfe);
    EmitidaPeloSAT(cfe);
    cfe.IdentarXML = true;
    // Produces a text, and the next line a file name, so that there is something for ClearSessao
    // to remove.
    cfe.GerarXML(true);
    cfe.NomeArquivo = QStringLiteral("x.xml");

    cfe.ClearSessao();
    // These belong to the device, the environment and the issuer, and serve the next sale. The key
    // stays as well, although it is that of the previous document.
    EXPECT_EQ(cfe.infCFe.ID, QStringLiteral("35261208223117000146599000040190001236543217"));
    EXPECT_EQ(cfe.infCFe.versaoSB, 10000);
    EXPECT_EQ(cfe.ide.cUF, 35);
    EXPECT_EQ(cfe.ide.tpAmb, taProducao);
    EXPECT_EQ(cfe.ide.signAC, QStringLiteral("SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT"));
    EXPECT_EQ(cfe.Emit.EnderEmit.xMun, QStringLiteral("SÃO PAULO"));
    // From here on everything that belongs to one sale must be gone: number, moment, consumer,
    // items, payments, change, totals, signature and the text itself. Left behind, it would slip
    // into the next sale.
    EXPECT_EQ(cfe.ide.nCFe, 0);
    EXPECT_EQ(cfe.ide.DataHora().Value(), 0.0);
    EXPECT_TRUE(cfe.ide.assinaturaQRCODE.isEmpty());
    EXPECT_TRUE(cfe.Dest.CNPJCPF.isEmpty());
    EXPECT_EQ(cfe.Det.Count(), 0);
    EXPECT_EQ(cfe.Pagto.Count(), 0);
    EXPECT_EQ(cfe.Pagto.vTroco, Currency());
    EXPECT_EQ(cfe.InfAdic.obsFisco.Count(), 0);
    EXPECT_EQ(cfe.Total.ICMSTot.vProd, Currency());
    EXPECT_TRUE(cfe.signature.DigestValue.isEmpty());
    EXPECT_TRUE(cfe.XMLOriginal().isEmpty());
    EXPECT_TRUE(cfe.NomeArquivo.isEmpty());

    // Clear goes further and returns the identification and the issuer to the state of a new
    // document, the environment back to homologation included.
    cfe.Clear();
    EXPECT_TRUE(cfe.infCFe.ID.isEmpty());
    EXPECT_EQ(cfe.infCFe.versaoDadosEnt, 0.0);
    EXPECT_EQ(cfe.ide.cUF, 0);
    EXPECT_EQ(cfe.ide.tpAmb, taHomologacao);
    EXPECT_TRUE(cfe.Emit.CNPJ.isEmpty());
    EXPECT_EQ(cfe.Emit.EnderEmit.CEP, 0);
    EXPECT_TRUE(cfe.IdentarXML); // writer options belong to the owner, not to a document
}

TEST(TCFe, DateAndTimeOfIssueAreHalvesOfOneMoment)
{
    Tide ide;
    // The date given with the time, and on the next line the time given with the date, are both
    // ignored. Each setter replaces its own half, so they may be called in either order.
    ide.SethEmi(EncodeDate(2001, 1, 1) + EncodeTime(10, 30, 0, 0));
    ide.SetdEmi(EncodeDate(2026, 12, 12) + EncodeTime(23, 0, 0, 0));
    EXPECT_DOUBLE_EQ(ide.DataHora(), EncodeDate(2026, 12, 12) + EncodeTime(10, 30, 0, 0));
    EXPECT_DOUBLE_EQ(ide.dEmi(), EncodeDate(2026, 12, 12).Value());
    EXPECT_DOUBLE_EQ(ide.hEmi(), EncodeTime(10, 30, 0, 0).Value());
}

TEST(TCFe, XMLTextAndFiles)
{
    TCFe cfe;
    VendaDinheiroCPF(cfe);
    // Nothing read or produced yet: the full document, kept from then on.
    const QByteArray completo = cfe.AsXMLString();
    EXPECT_TRUE(completo.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe versao=\"0.00\""));
    // The text was kept at the first request, so this change does not show. Only a new GerarXML,
    // SetXMLString or a clearing replaces it.
    cfe.Dest.CNPJCPF.clear();
    EXPECT_EQ(cfe.AsXMLString(), completo);
    // The application's part first, then the full document: the last text produced is the one
    // kept. The change tag proves it, because the application's part does not have it.
    cfe.GerarXML(true);
    cfe.GerarXML(false);
    EXPECT_TRUE(cfe.XMLOriginal().contains("<vTroco>"));

    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("venda.xml"));
    QFile antigo(arquivo);
    ASSERT_TRUE(antigo.open(QIODevice::WriteOnly));
    // Longer than the document saved over it. If the old file were not cut, its tail of x would
    // remain after the XML.
    antigo.write(QByteArray(20000, 'x'));
    antigo.close();

    const QByteArray recebido = Golden("sat_assinado.xml");
    cfe.SetXMLString(recebido);
    EXPECT_TRUE(cfe.SaveToFile(arquivo));
    EXPECT_EQ(cfe.NomeArquivo, arquivo);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), recebido); // the bytes as received, replacing the old file

    TCFe carregado;
    EXPECT_TRUE(carregado.LoadFromFile(arquivo));
    EXPECT_EQ(carregado.NomeArquivo, arquivo);
    // Loading adds a line break that the file does not have, so the original text of a loaded
    // document is two bytes longer than the one saved.
    EXPECT_EQ(carregado.XMLOriginal(), recebido + "\r\n");
    EXPECT_EQ(carregado.Emit.xNome, QStringLiteral("PADARIA SÃO JOSÉ LTDA"));

    EXPECT_THROW(carregado.LoadFromFile(dir.filePath(QStringLiteral("nada.xml"))), EInOutError);
    // A folder that does not exist is an exception too, not a false result.
    EXPECT_THROW(cfe.SaveToFile(dir.filePath(QStringLiteral("nao/existe.xml"))), EInOutError);
}

TEST(TCFe, CollectionsCopyTheirEntries)
{
    TCFe a;
    VendaDinheiroCPF(a);
    TCFe b;
    // Assigning a list copies its entries. The change made to the first item of a below must not
    // reach b.
    b.Det = a.Det;
    b.InfAdic.obsFisco = a.InfAdic.obsFisco;
    a.Det.Items(0).Prod.xProd = QStringLiteral("mudou");
    ASSERT_EQ(b.Det.Count(), 2);
    EXPECT_EQ(b.Det.Items(0).Prod.xProd, QStringLiteral("ARROZ TIPO 1 5KG"));
    // Replaces the second entry by a copy of the whole item, its number included, which is why b
    // then has two items with number 1.
    b.Det.SetItems(1, a.Det.Items(0));
    EXPECT_EQ(b.Det.Items(1).Prod.xProd, QStringLiteral("mudou"));
    EXPECT_EQ(b.Det.Items(1).nItem, 1);
    // The change is a field of the payment list itself, not of an entry, and Clear has to reset it
    // as well.
    a.Pagto.vTroco = C(5);
    a.Pagto.Clear();
    EXPECT_EQ(a.Pagto.vTroco, Currency());
}

namespace {
// The full sale above with texts in accents, line breaks and characters outside Latin-1, one
// of them outside the Basic Multilingual Plane.
void Padaria(TCFe& cfe)
{
    // EmitidaPeloSAT needs the items of the sale, and the texts have to come after both, since
    // both set names.
    VendaDinheiroCPF(cfe);
    EmitidaPeloSAT(cfe);
    cfe.Emit.xNome = QStringLiteral("PADARIA SÃO JOSÉ");
    // The last character takes two UTF-16 units in a QString and four bytes in UTF-8, so code that
    // treats units one by one would break it.
    cfe.Det.Items(1).Prod.xProd = QStringLiteral("Café ő € ☃ 𝄞");
    // The line break is written as a semicolon and the ampersand has to be escaped; the two blanks
    // near the end are kept.
    cfe.InfAdic.infCpl = QStringLiteral("Entrega às 7h\nPão & café  ok");
}

// The text of the first element named tag, as libxml2 reads the document by its declaration.
QString TextoLibxml(const QByteArray& xml, const char* tag)
{
    // A parser of its own, so that a mistake shared by the project's writer and reader does not go
    // unnoticed. NONET stops it from fetching anything over the network.
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "doc.xml", nullptr, XML_PARSE_NONET);
    if (!doc)
        return QStringLiteral("<not well-formed>");
    QString r;
    for (xmlNodePtr n = xmlDocGetRootElement(doc); n && r.isEmpty();) {
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST tag) == 0) {
            // The content is a fresh copy that the caller has to release, and it is taken into r
            // before being freed.
            xmlChar* c = xmlNodeGetContent(n);
            r = QString::fromUtf8(reinterpret_cast<const char*>(c));
            xmlFree(c);
            break;
        }
        // Depth first through the whole tree.
        if (n->children)
            n = n->children;
        else {
            // Without children the walk goes to the next sibling, climbing until an ancestor has
            // one. Past the root there is none, n becomes null and the loop ends with an empty
            // text.
            while (n && !n->next)
                n = n->parent;
            if (n)
                n = n->next;
        }
    }
    xmlFreeDoc(doc);
    return r;
}
} // namespace

TEST(TCFeUtf8, GoldenFilesWithAndWithoutAccentsWrittenReadAndSaved)
{
    struct Caso {
        const char* arquivo;
        bool retirarAcentos;
        QString xNome, xProd, infCpl;
    };
    const Caso casos[] = {
        { "padaria_utf8_completo.xml", false, QStringLiteral("PADARIA SÃO JOSÉ"), QStringLiteral("Café ő € ☃ 𝄞"),
            QStringLiteral("Entrega às 7h;Pão & café  ok") },
        // One blank for each of the four characters, runs of blanks collapsed, the end trimmed.
        { "padaria_sem_acentos_completo.xml", true, QStringLiteral("PADARIA SAO JOSE"), QStringLiteral("Cafe"),
            QStringLiteral("Entrega as 7h;Pao & cafe  ok") },
    };
    QTemporaryDir dir;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.arquivo);
        const QByteArray golden = Golden(c.arquivo);
        TCFe cfe;
        Padaria(cfe);
        cfe.RetirarAcentos = c.retirarAcentos;
        const Escrita e = Escrever(cfe, false);
        EXPECT_EQ(e.xml, golden);
        ASSERT_EQ(e.alertas.size(), 1) << e.alertas.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(e.alertas[0].contains(QStringLiteral("assinaturaQRCODE")));

        // RetirarAcentos is copied to the reading object so that writing it again repeats the same
        // treatment; the default would strip the accents of the first file.
        TCFe lido;
        lido.RetirarAcentos = c.retirarAcentos;
        lido.SetXMLString(golden);
        EXPECT_EQ(lido.Emit.xNome, c.xNome);
        EXPECT_EQ(lido.Det.Items(1).Prod.xProd, c.xProd);
        EXPECT_EQ(lido.InfAdic.infCpl, c.infCpl);
        EXPECT_EQ(Escrever(lido, false).xml, golden);

        const QString arquivo = dir.filePath(QLatin1String(c.arquivo));
        ASSERT_TRUE(lido.SaveToFile(arquivo));
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray salvo = f.readAll();
        // Saving must not convert anything: the file holds the same bytes that were read.
        EXPECT_EQ(salvo, golden);
        EXPECT_TRUE(Utf8Valido(salvo));
        EXPECT_TRUE(salvo.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        // The names are read as libxml2 sees them, which checks the encoding declared in the first
        // line against the bytes that follow.
        EXPECT_EQ(TextoLibxml(salvo, "xNome"), c.xNome);
        EXPECT_EQ(TextoLibxml(salvo, "infCpl"), c.infCpl);
        TCFe carregado;
        ASSERT_TRUE(carregado.LoadFromFile(arquivo));
        EXPECT_EQ(carregado.Det.Items(1).Prod.xProd, c.xProd);
    }
}

TEST(TCFeUtf8, SizesCountCharactersNotBytes)
{
    // Every letter takes two bytes in UTF-8; the bounds are 120 for xProd and 60 for xNome.
    struct Caso {
        int xProd, xNome;
        bool alertaProd, alertaNome;
    };
    // One case exactly at both bounds and one a single character above. Counted in bytes, 120
    // letters would be 240 and the first case would already raise alerts.
    const Caso casos[] = { { 120, 60, false, false }, { 121, 61, true, true } };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.xProd);
        TCFe cfe;
        Padaria(cfe);
        cfe.RetirarAcentos = false;
        cfe.Det.Items(1).Prod.xProd = QString(c.xProd, QChar(0xE9));
        cfe.Emit.xNome = QString(c.xNome, QChar(0xC3));
        const Escrita e = Escrever(cfe, false);
        const QString alertas = e.alertas.join(QLatin1Char('\n'));
        EXPECT_EQ(alertas.contains(QStringLiteral("/xProd(")), c.alertaProd) << alertas.toStdString();
        EXPECT_EQ(alertas.contains(QStringLiteral("/xNome(")), c.alertaNome) << alertas.toStdString();
        // Where a bound is passed, the alert has to be the one about size and not some other alert
        // on the same tag.
        if (c.alertaProd) {
            EXPECT_TRUE(alertas.contains(QStringLiteral("Tamanho maior que o máximo permitido")));
        }
        // Written all the same, every character kept.
        EXPECT_TRUE(e.xml.contains("<xProd>" + QString(c.xProd, QChar(0xE9)).toUtf8() + "</xProd>"));
    }
}

// PIS and COFINS side by side: the same values in both families give the same groups under
// their own names, but for the ST value, which PIS requires and COFINS leaves out when zero.
TEST(TCFeW, PisAndCofinsSideBySide)
{
    // One set of numbers feeds both families. aliquota is the percentage rate as a fraction and
    // valor the tax itself; a zero means the case does not use that number.
    struct Caso {
        const char* nome;
        TdfeRegTrib regime;
        const char* cst;
        double vBC, aliquota, valor, qBCProd, vAliqProd;
        bool st; // the values go to the ST groups, the main ones get code 04
        const char* pis; // from <PIS> up to <COFINS>
        const char* cofins; // from <COFINS> up to </imposto>
    };
    // The expected texts run up to the next family, so an ST group counts as part of its own. In
    // the Simples Nacional case code 01 goes to the SN group, although in the normal regime it is
    // a percentage code.
    const Caso casos[] = {
        { "Simples Nacional", RTSimplesNacional, "01", 0, 0, 0, 0, 0, false, "<PIS><PISSN><CST>01</CST></PISSN></PIS>",
            "<COFINS><COFINSSN><CST>01</CST></COFINSSN></COFINS>" },
        { "code 49", RTRegimeNormal, "49", 0, 0, 0, 0, 0, false, "<PIS><PISSN><CST>49</CST></PISSN></PIS>",
            "<COFINS><COFINSSN><CST>49</CST></COFINSSN></COFINS>" },
        { "percentage", RTRegimeNormal, "02", 10, 0.0165, 0.17, 0, 0, false,
            "<PIS><PISAliq><CST>02</CST><vBC>10.00</vBC><pPIS>0.0165</pPIS><vPIS>0.17</vPIS></PISAliq></PIS>",
            "<COFINS><COFINSAliq><CST>02</CST><vBC>10.00</vBC><pCOFINS>0.0165</pCOFINS><vCOFINS>0.17</vCOFINS>"
            "</COFINSAliq></COFINS>" },
        { "quantity", RTRegimeNormal, "03", 0, 0, 0.2, 2, 0.1, false,
            "<PIS><PISQtde><CST>03</CST><qBCProd>2.0000</qBCProd><vAliqProd>0.1000</vAliqProd><vPIS>0.20</vPIS>"
            "</PISQtde></PIS>",
            "<COFINS><COFINSQtde><CST>03</CST><qBCProd>2.0000</qBCProd><vAliqProd>0.1000</vAliqProd>"
            "<vCOFINS>0.20</vCOFINS></COFINSQtde></COFINS>" },
        { "not taxed", RTRegimeNormal, "07", 0, 0, 0, 0, 0, false, "<PIS><PISNT><CST>07</CST></PISNT></PIS>",
            "<COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>" },
        { "other, percentage", RTRegimeNormal, "99", 10, 0.0165, 0.17, 0, 0, false,
            "<PIS><PISOutr><CST>99</CST><vBC>10.00</vBC><pPIS>0.0165</pPIS><vPIS>0.17</vPIS></PISOutr></PIS>",
            "<COFINS><COFINSOutr><CST>99</CST><vBC>10.00</vBC><pCOFINS>0.0165</pCOFINS><vCOFINS>0.17</vCOFINS>"
            "</COFINSOutr></COFINS>" },
        { "other, quantity", RTRegimeNormal, "50", 0, 0, 0.2, 2, 0.1, false,
            "<PIS><PISOutr><CST>50</CST><qBCProd>2.0000</qBCProd><vAliqProd>0.1000</vAliqProd><vPIS>0.20</vPIS>"
            "</PISOutr></PIS>",
            "<COFINS><COFINSOutr><CST>50</CST><qBCProd>2.0000</qBCProd><vAliqProd>0.1000</vAliqProd>"
            "<vCOFINS>0.20</vCOFINS></COFINSOutr></COFINS>" },
        { "ST, percentage, no value", RTRegimeNormal, "04", 10, 0.0165, 0, 0, 0, true,
            "<PIS><PISNT><CST>04</CST></PISNT></PIS><PISST><vBC>10.00</vBC><pPIS>0.0165</pPIS><vPIS>0.00</vPIS>"
            "</PISST>",
            "<COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS><COFINSST><vBC>10.00</vBC><pCOFINS>0.0165</pCOFINS>"
            "</COFINSST>" },
        { "ST, quantity", RTRegimeNormal, "04", 0, 0, 0.2, 2, 0.1, true,
            "<PIS><PISNT><CST>04</CST></PISNT></PIS><PISST><qBCProd>2.0000</qBCProd><vAliqProd>0.1000</vAliqProd>"
            "<vPIS>0.20</vPIS></PISST>",
            "<COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS><COFINSST><qBCProd>2.0000</qBCProd>"
            "<vAliqProd>0.1000</vAliqProd><vCOFINS>0.20</vCOFINS></COFINSST>" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TCFe cfe;
        Cabecalho(cfe, 0.07);
        cfe.Emit.cRegTrib = c.regime;
        TImposto& im = Item(cfe, 1, "1", "X", 1, 1).Imposto;
        im.ICMS.CST = cst41;
        bool ok = false;
        // ok is not looked at, because a code that was not recognised would show up as a wrong CST
        // in the texts compared below.
        im.PIS.CST = StrToCSTPIS(ok, QLatin1String(c.cst));
        im.COFINS.CST = StrToCSTCOFINS(ok, QLatin1String(c.cst));
        if (c.st) {
            // These lists fill the fields by position: base, rate, quantity, value per unit, and
            // the tax last. In the main groups the tax comes before the quantity.
            im.PISST = { C(c.vBC), C(c.aliquota), C(c.qBCProd), C(c.vAliqProd), C(c.valor) };
            im.COFINSST = { C(c.vBC), C(c.aliquota), C(c.qBCProd), C(c.vAliqProd), C(c.valor) };
        } else {
            im.PIS = { im.PIS.CST, C(c.vBC), C(c.aliquota), C(c.valor), C(c.qBCProd), C(c.vAliqProd) };
            // COFINS declares the value per unit before the quantity, the reverse of PIS.
            // Exchanged, the quantity case would write 0.1 as quantity and 2 as value, both still
            // plausible numbers.
            im.COFINS = { im.COFINS.CST, C(c.vBC), C(c.aliquota), C(c.valor), C(c.vAliqProd), C(c.qBCProd) };
        }
        const Escrita e = Escrever(cfe, false);
        // The closing bracket in "<PIS>" keeps the search from stopping at "<PISST>"; the same
        // holds for COFINS.
        const qsizetype pis = e.xml.indexOf("<PIS>"), cofins = e.xml.indexOf("<COFINS>"),
                        fim = e.xml.indexOf("</imposto>");
        EXPECT_EQ(e.xml.mid(pis, cofins - pis), QByteArray(c.pis));
        EXPECT_EQ(e.xml.mid(cofins, fim - cofins), QByteArray(c.cofins));

        // Read back into the same values, in both families.
        TCFe lido;
        lido.SetXMLString(e.xml);
        ASSERT_EQ(lido.Det.Count(), 1);
        const TImposto& l = lido.Det.Items(0).Imposto;
        EXPECT_EQ(CSTPISToStr(l.PIS.CST), QLatin1String(c.cst));
        EXPECT_EQ(CSTCOFINSToStr(l.COFINS.CST), QLatin1String(c.cst));
        const TPISST& pst = l.PISST;
        const TCOFINSST& cst = l.COFINSST;
        // The five values stand in the order of esperados and of the tag lists below, since the
        // loop compares them by index. In the ST cases they are taken from the ST group, as the
        // main one has nothing but its code.
        const Currency lidosPIS[] = { c.st ? pst.vBc : l.PIS.vBC, c.st ? pst.pPis : l.PIS.pPIS,
            c.st ? pst.vPIS : l.PIS.vPIS, c.st ? pst.qBCProd : l.PIS.qBCProd, c.st ? pst.vAliqProd : l.PIS.vAliqProd };
        const Currency lidosCOFINS[] = { c.st ? cst.vBC : l.COFINS.vBC, c.st ? cst.pCOFINS : l.COFINS.pCOFINS,
            c.st ? cst.vCOFINS : l.COFINS.vCOFINS, c.st ? cst.qBCProd : l.COFINS.qBCProd,
            c.st ? cst.vAliqProd : l.COFINS.vAliqProd };
        const double esperados[] = { c.vBC, c.aliquota, c.valor, c.qBCProd, c.vAliqProd };
        const char* tagsPIS[] = { "<vBC>", "<pPIS>", "<vPIS>", "<qBCProd>", "<vAliqProd>" };
        const char* tagsCOFINS[] = { "<vBC>", "<pCOFINS>", "<vCOFINS>", "<qBCProd>", "<vAliqProd>" };
        for (int k = 0; k < 5; ++k) {
            // A value the group does not carry reads as zero.
            EXPECT_EQ(lidosPIS[k], C(QByteArray(c.pis).contains(tagsPIS[k]) ? esperados[k] : 0)) << tagsPIS[k];
            EXPECT_EQ(lidosCOFINS[k], C(QByteArray(c.cofins).contains(tagsCOFINS[k]) ? esperados[k] : 0))
                << tagsCOFINS[k];
        }
    }
}
