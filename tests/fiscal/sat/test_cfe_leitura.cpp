// The CF-e reader: a signed document written by hand as a SAT device returns it, the
// application's part read into a document that holds a sale, and bad input.
#include "CFeGolden.h"
#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/dfeCFeR.h"
#include "platform/sys/Exceptions.h"
#include "tests/support/AjudasTeste.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace dfeCFe;

namespace {
using cfegolden::Golden;

using ajudasteste::C;

// A small complete CF-e; the parts in braces are replaced by the cases.
QByteArray Pequeno(
    const char* infCFe = "<infCFe Id=\"CFe35261208223117000146599000040190001236543217\" versao=\"0.07\">",
    const char* dEmi = "20261212",
    const char* det = "<det nItem=\"1\"><prod><cProd>A</cProd><CEST>1234567</CEST>"
                      "</prod><imposto></imposto></det>")
{
    // The chain starts from a QByteArray so that the + signs join text; two bare const char*
    // cannot be added. The first argument is the whole opening tag, which lets a case change the
    // quotes, the attribute order or the version, while the tail closes infCFe and CFe itself. A
    // det passed in must therefore be complete, with its own closing tag.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe>") + infCFe
        + "<ide><cUF>35</cUF><nserieSAT>900004019</nserieSAT><dEmi>" + dEmi
        + "</dEmi><hEmi>101530</hEmi></ide><emit><CNPJ>08223117000146</CNPJ></emit>" + det
        + "<total><vCFe>1.00</vCFe></total><pgto><MP><cMP>01</cMP><vMP>1.00</vMP></MP></pgto></infCFe></CFe>";
}
} // namespace

// Any item may be cut (indRegra T); fuel is the one cut at a price of three decimals, and only it
// has its price printed as fuel's.
TEST(TCFeR, CutItemIsFuelOnlyAtAThreeDecimalPrice)
{
    // The number of decimals is taken from the text and not from the value: 5.890 is worth the
    // same as 5.89, yet it counts as a price of three decimals and gives fuel. The last case has
    // the fuel price but the rounding rule A, so neither flag is set.
    const struct {
        QByteArray vUnCom, indRegra;
        bool truncado, combustivel;
    } casos[] = { { "14.90", "T", true, false }, { "4.199", "T", true, true }, { "5.890", "T", true, true },
        { "4.199", "A", false, false } };
    for (const auto& c : casos) {
        SCOPED_TRACE((c.vUnCom + " " + c.indRegra).constData());
        QByteArray xml = Golden("sat_assinado.xml");
        const QByteArray de = "<vUnCom>14.90</vUnCom><vProd>5.22</vProd><indRegra>A</indRegra>";
        // QByteArray::replace does nothing when the text is not found. Without this check a
        // changed golden file would leave rule A and price 14.90 in place, and the cases would
        // test something other than what they name.
        ASSERT_TRUE(xml.contains(de));
        // vProd stays at 5.22 even where the price changes, because the case looks at the two
        // flags and not at the arithmetic of the item.
        xml.replace(de, "<vUnCom>" + c.vUnCom + "</vUnCom><vProd>5.22</vProd><indRegra>" + c.indRegra + "</indRegra>");
        TCFe cfe;
        cfe.SetXMLString(xml);
        // Stops the case before Items(0) is asked of an empty list; the two checks after it may
        // both report.
        ASSERT_GE(cfe.Det.Count(), 1);
        EXPECT_EQ(cfe.Det.Items(0).Prod.Truncado, c.truncado);
        EXPECT_EQ(cfe.Det.Items(0).Prod.EhCombustivel, c.combustivel);
    }
}

// Counts are tested with ASSERT before a list is indexed, while single fields use EXPECT, so one
// wrong field does not hide the others. Many amounts depend on one another, as the notes below
// show, so a change to one value in the golden file usually needs its companions changed too.
TEST(TCFeR, SignedDocumentFromTheDeviceFillsTheWholeTree)
{
    const QByteArray xml = Golden("sat_assinado.xml");
    TCFe cfe;
    cfe.SetXMLString(xml);
    // The text is kept as received, byte for byte, because the signature covers it and a rewritten
    // copy would no longer match.
    EXPECT_EQ(cfe.XMLOriginal(), xml);

    // The ID is held without its CFe prefix. Its 44 digits repeat fields checked below: 35 is cUF,
    // 2612 the year and month, 08223117000146 the issuer's CNPJ, 59 modelo, 900004019 nserieSAT,
    // 000123 nCFe, 654321 cNF and 7 cDV.
    EXPECT_EQ(cfe.infCFe.ID, QStringLiteral("35261208223117000146599000040190001236543217"));
    EXPECT_DOUBLE_EQ(cfe.infCFe.versao, 0.08);
    EXPECT_DOUBLE_EQ(cfe.infCFe.versaoDadosEnt, 0.08);
    EXPECT_EQ(cfe.infCFe.versaoSB, 10203);

    const Tide& ide = cfe.ide;
    EXPECT_EQ(ide.cUF, 35);
    EXPECT_EQ(ide.cNF, 654321);
    EXPECT_EQ(ide.modelo, 59);
    EXPECT_EQ(ide.nserieSAT, 900004019);
    EXPECT_EQ(ide.nCFe, 123);
    // The text gives the date and the time in two tags, dEmi and hEmi, and the reader joins them
    // into one value, the time being the fraction of a day: 10:15:30 is 36930 of 86400 seconds,
    // about 0.4274.
    EXPECT_DOUBLE_EQ(ide.DataHora(), EncodeDate(2026, 12, 12) + EncodeTime(10, 15, 30, 0));
    EXPECT_EQ(ide.cDV, 7);
    EXPECT_EQ(ide.tpAmb, taHomologacao);
    EXPECT_EQ(ide.CNPJ, QStringLiteral("11222333000181"));
    EXPECT_EQ(ide.signAC, QStringLiteral("SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT"));
    EXPECT_EQ(ide.assinaturaQRCODE, QStringLiteral("UVJDb2RlLWRvLWRpc3Bvc2l0aXZv+/="));
    EXPECT_EQ(ide.numeroCaixa, 2);

    const TEmit& e = cfe.Emit;
    EXPECT_EQ(e.CNPJ, QStringLiteral("08223117000146"));
    EXPECT_EQ(e.xNome, QStringLiteral("PADARIA SÃO JOSÉ LTDA"));
    EXPECT_EQ(e.xFant, QStringLiteral("SÃO JOSÉ"));
    EXPECT_EQ(e.EnderEmit.xLgr, QStringLiteral("AVENIDA BRASÍLIA"));
    EXPECT_EQ(e.EnderEmit.nro, QStringLiteral("1500"));
    EXPECT_EQ(e.EnderEmit.xCpl, QStringLiteral("LOJA 2"));
    EXPECT_EQ(e.EnderEmit.xBairro, QStringLiteral("JARDIM AMÉRICA"));
    EXPECT_EQ(e.EnderEmit.xMun, QStringLiteral("SÃO JOSÉ DOS CAMPOS"));
    // CEP is held as a number, so a leading zero would not survive in it. The street number of the
    // delivery address below is text and keeps its zero, as in 012.
    EXPECT_EQ(e.EnderEmit.CEP, 12245000);
    EXPECT_EQ(e.IE, QStringLiteral("111222333444"));
    EXPECT_EQ(e.IM, QStringLiteral("998877"));
    EXPECT_EQ(e.cRegTrib, RTRegimeNormal);
    EXPECT_EQ(e.cRegTribISSQN, RTISSMicroempresaMunicipal);
    EXPECT_EQ(e.indRatISSQN, irSim);

    // One field serves both kinds of consumer: here it takes the 14 digits of a CNPJ, and a
    // document naming a person puts the 11 digits of the CPF in the same place.
    EXPECT_EQ(cfe.Dest.CNPJCPF, QStringLiteral("61484299000191"));
    // A bare ampersand is not allowed in XML text, so finding one here shows that the entity was
    // decoded on reading.
    EXPECT_EQ(cfe.Dest.xNome, QStringLiteral("ÁGUA & CIA"));

    const TEntrega& en = cfe.Entrega;
    EXPECT_EQ(en.xLgr, QStringLiteral("RUA DO ORFANATO"));
    EXPECT_EQ(en.nro, QStringLiteral("012"));
    EXPECT_EQ(en.xCpl, QStringLiteral("FUNDOS"));
    EXPECT_EQ(en.xBairro, QStringLiteral("VILA PRUDENTE"));
    EXPECT_EQ(en.xMun, QStringLiteral("SÃO PAULO"));
    EXPECT_EQ(en.UF, QStringLiteral("SP"));

    ASSERT_EQ(cfe.Det.Count(), 3);
    const TDetCollectionItem& d1 = cfe.Det.Items(0);
    EXPECT_EQ(d1.nItem, 1);
    EXPECT_EQ(d1.infAdProd, QStringLiteral("Produção própria"));
    const TProd& p1 = d1.Prod;
    EXPECT_EQ(p1.cProd, QStringLiteral("7891000100103"));
    EXPECT_EQ(p1.cEAN, QStringLiteral("7891000100103"));
    EXPECT_EQ(p1.xProd, QStringLiteral("PÃO DE QUEIJO"));
    EXPECT_EQ(p1.NCM, QStringLiteral("19059090"));
    EXPECT_EQ(p1.CEST, QStringLiteral("1701200"));
    EXPECT_EQ(p1.CFOP, QStringLiteral("5102"));
    EXPECT_EQ(p1.uCom, QStringLiteral("KG"));
    // The amounts of this item follow from one another: 0.35 x 14.90 = 5.215, rounded to 5.22
    // under irArredondamento; less 0.10 of discount and plus 0.05 of other charges gives vItem
    // 5.17. The shares of the subtotal, vRatDesc and vRatAcr, are held apart and are not inside
    // vItem.
    EXPECT_EQ(p1.qCom, C(0.35));
    EXPECT_DOUBLE_EQ(p1.vUnCom, 14.90);
    EXPECT_EQ(p1.vProd, C(5.22));
    EXPECT_EQ(p1.indRegra, irArredondamento);
    EXPECT_FALSE(p1.EhCombustivel);
    EXPECT_EQ(p1.vDesc, C(0.10));
    EXPECT_EQ(p1.vOutro, C(0.05));
    EXPECT_EQ(p1.vItem, C(5.17));
    EXPECT_EQ(p1.vRatDesc, C(0.02));
    EXPECT_EQ(p1.vRatAcr, C(0.01));
    ASSERT_EQ(p1.obsFiscoDet.Count(), 2);
    EXPECT_EQ(p1.obsFiscoDet.Items(0).xCampoDet, QStringLiteral("Cód. balança"));
    EXPECT_EQ(p1.obsFiscoDet.Items(0).xTextoDet, QStringLiteral("Peso líquido"));
    EXPECT_EQ(p1.obsFiscoDet.Items(1).xCampoDet, QStringLiteral("Lote"));
    EXPECT_EQ(p1.obsFiscoDet.Items(1).xTextoDet, QStringLiteral("L-77"));
    const TImposto& i1 = d1.Imposto;
    EXPECT_EQ(i1.vItem12741, C(1.03));
    EXPECT_EQ(i1.ICMS.orig, oeNacional);
    EXPECT_EQ(i1.ICMS.CST, cst00);
    // An item carries either CST or CSOSN. This one has CST, so CSOSN must stay at its empty value
    // and not at some real code.
    EXPECT_EQ(i1.ICMS.CSOSN, csosnVazio);
    // Rates come in two scales. pICMS is a percentage, so 18 on 5.17 gives 0.93, while pPIS is a
    // fraction, so 0.0165 on 5.17 gives 0.09. Mixing them would be wrong by a factor of one
    // hundred.
    EXPECT_EQ(i1.ICMS.pICMS, C(18));
    EXPECT_EQ(i1.ICMS.vICMS, C(0.93));
    EXPECT_EQ(i1.PIS.CST, pis01);
    EXPECT_EQ(i1.PIS.vBC, C(5.17));
    EXPECT_EQ(i1.PIS.pPIS, C(0.0165));
    EXPECT_EQ(i1.PIS.vPIS, C(0.09));
    EXPECT_EQ(i1.PISST.vBc, C(5.17));
    EXPECT_EQ(i1.PISST.pPis, C(0.0065));
    EXPECT_EQ(i1.PISST.vPIS, C(0.03));
    EXPECT_EQ(i1.COFINS.CST, cof01);
    EXPECT_EQ(i1.COFINS.vBC, C(5.17));
    EXPECT_EQ(i1.COFINS.pCOFINS, C(0.076));
    EXPECT_EQ(i1.COFINS.vCOFINS, C(0.39));
    EXPECT_EQ(i1.COFINSST.vBC, C(5.17));
    EXPECT_EQ(i1.COFINSST.pCOFINS, C(0.03));
    EXPECT_EQ(i1.COFINSST.vCOFINS, C(0.16));

    const TDetCollectionItem& d2 = cfe.Det.Items(1);
    EXPECT_EQ(d2.nItem, 2);
    EXPECT_EQ(d2.Prod.NCM, QStringLiteral("99"));
    EXPECT_EQ(d2.Prod.CFOP, QStringLiteral("5933"));
    EXPECT_EQ(d2.Imposto.vItem12741, C(0.80));
    const TISSQN& iss = d2.Imposto.ISSQN;
    EXPECT_EQ(iss.vDeducISSQN, Currency());
    EXPECT_EQ(iss.vBC, C(5));
    // vAliq is a percentage like pICMS: 5 on a base of 5.00 gives the 0.25 of vISSQN.
    EXPECT_EQ(iss.vAliq, C(5));
    EXPECT_EQ(iss.vISSQN, C(0.25));
    EXPECT_EQ(iss.cMunFG, 3549904);
    EXPECT_EQ(iss.cListServ, QStringLiteral("14.01"));
    EXPECT_EQ(iss.cServTribMun, QStringLiteral("ENTREGA-01"));
    EXPECT_EQ(iss.cNatOp, 1);
    EXPECT_EQ(iss.indIncFisc, iiNao);
    EXPECT_EQ(d2.Imposto.PIS.CST, pis03);
    // Under code 03 the tax is a quantity times an amount per unit, not a percentage of a value: 1
    // x 0.10 for PIS and 1 x 0.45 for COFINS.
    EXPECT_EQ(d2.Imposto.PIS.qBCProd, C(1));
    EXPECT_EQ(d2.Imposto.PIS.vAliqProd, C(0.1));
    EXPECT_EQ(d2.Imposto.PIS.vPIS, C(0.1));
    EXPECT_EQ(d2.Imposto.COFINS.CST, cof03);
    EXPECT_EQ(d2.Imposto.COFINS.qBCProd, C(1));
    EXPECT_EQ(d2.Imposto.COFINS.vAliqProd, C(0.45));
    EXPECT_EQ(d2.Imposto.COFINS.vCOFINS, C(0.45));
    // No PISST group: its fields stay as a new item has them.
    EXPECT_EQ(d2.Imposto.PISST.vBc, Currency());

    const TDetCollectionItem& d3 = cfe.Det.Items(2);
    EXPECT_EQ(d3.Prod.indRegra, irTruncamento);
    // Fuel is worked out by the reader from the cut rule together with the price text 4.199, as
    // the first test of these shows.
    EXPECT_TRUE(d3.Prod.EhCombustivel);
    EXPECT_DOUBLE_EQ(d3.Prod.vUnCom, 4.199);
    EXPECT_EQ(d3.Imposto.ICMS.CST, cst60);
    EXPECT_EQ(d3.Imposto.PIS.CST, pis04);
    EXPECT_EQ(d3.Imposto.COFINS.CST, cof04);

    const TTotal& t = cfe.Total;
    // Goods and services are totalled apart. The PIS of item 1, 0.09, is in ICMSTot, and that of
    // item 2, 0.10, is in ISSQNtot, though both groups use the same field names.
    EXPECT_EQ(t.ICMSTot.vICMS, C(0.93));
    EXPECT_EQ(t.ICMSTot.vProd, C(18.61));
    EXPECT_EQ(t.ICMSTot.vDesc, C(0.10));
    EXPECT_EQ(t.ICMSTot.vPIS, C(0.09));
    EXPECT_EQ(t.ICMSTot.vCOFINS, C(0.39));
    EXPECT_EQ(t.ICMSTot.vPISST, C(0.03));
    EXPECT_EQ(t.ICMSTot.vCOFINSST, C(0.16));
    EXPECT_EQ(t.ICMSTot.vOutro, C(0.05));
    // The total comes from 18.61 of products, less 0.10 and plus 0.05 on the items, less 0.02 and
    // plus 0.01 on the subtotal: 18.55.
    EXPECT_EQ(t.vCFe, C(18.55));
    EXPECT_EQ(t.ISSQNtot.vBC, C(5));
    EXPECT_EQ(t.ISSQNtot.vISS, C(0.25));
    EXPECT_EQ(t.ISSQNtot.vPIS, C(0.10));
    EXPECT_EQ(t.ISSQNtot.vCOFINS, C(0.45));
    EXPECT_EQ(t.ISSQNtot.vPISST, C(0.01));
    EXPECT_EQ(t.ISSQNtot.vCOFINSST, C(0.02));
    EXPECT_EQ(t.DescAcrEntr.vDescSubtot, C(0.02));
    EXPECT_EQ(t.DescAcrEntr.vAcresSubtot, C(0.01));
    EXPECT_EQ(t.vCFeLei12741, C(4.43));

    ASSERT_EQ(cfe.Pagto.Count(), 2);
    EXPECT_EQ(cfe.Pagto.Items(0).cMP, mpDinheiro);
    EXPECT_EQ(cfe.Pagto.Items(0).vMP, C(20));
    EXPECT_EQ(cfe.Pagto.Items(0).cAdmC, 0);
    EXPECT_EQ(cfe.Pagto.Items(1).cMP, mpCartaodeCredito);
    EXPECT_EQ(cfe.Pagto.Items(1).vMP, C(5));
    EXPECT_EQ(cfe.Pagto.Items(1).cAdmC, 5);
    // Change is what was handed over less the total: 20.00 + 5.00 - 18.55 = 6.45.
    EXPECT_EQ(cfe.Pagto.vTroco, C(6.45));

    EXPECT_EQ(cfe.InfAdic.infCpl, QStringLiteral("Obrigado pela preferência!"));
    ASSERT_EQ(cfe.InfAdic.obsFisco.Count(), 2);
    EXPECT_EQ(cfe.InfAdic.obsFisco.Items(0).xCampo, QStringLiteral("xCampo1"));
    EXPECT_EQ(cfe.InfAdic.obsFisco.Items(0).xTexto, QStringLiteral("xTexto1"));
    EXPECT_EQ(cfe.InfAdic.obsFisco.Items(1).xCampo, QStringLiteral("Lei 12.741/2012"));
    EXPECT_EQ(cfe.InfAdic.obsFisco.Items(1).xTexto, QStringLiteral("Valor aproximado dos tributos"));

    // The signature points at the signed element by # and the full Id, so the CFe prefix cut from
    // infCFe.ID is still present here.
    EXPECT_EQ(cfe.signature.URI, QStringLiteral("#CFe35261208223117000146599000040190001236543217"));
    EXPECT_EQ(cfe.signature.DigestValue, QStringLiteral("n3bpSNbZ0CG0u4YnEhiDomx5oRa4l1yQ3N0z9Xy2wE8="));
    EXPECT_EQ(cfe.signature.SignatureValue, QStringLiteral("aGFuZC13cml0dGVuLXNpZ25hdHVyZS12YWx1ZQ=="));
    EXPECT_EQ(cfe.signature.X509Certificate, QStringLiteral("TUlJQ2VydGlmaWNhZG9Eb1NBVA=="));
}

TEST(TCFeR, SecondDocumentReplacesTheListsOfTheFirst)
{
    // The same object reads both texts. Were the lists added to and not replaced, there would be 4
    // items (3 + 1) and 3 payments (2 + 1).
    TCFe cfe;
    cfe.SetXMLString(Golden("sat_assinado.xml"));
    cfe.SetXMLString(Pequeno());
    ASSERT_EQ(cfe.Det.Count(), 1);
    EXPECT_EQ(cfe.Det.Items(0).Prod.cProd, QStringLiteral("A"));
    ASSERT_EQ(cfe.Pagto.Count(), 1);
    EXPECT_EQ(cfe.InfAdic.obsFisco.Count(), 0);
    EXPECT_TRUE(cfe.Emit.xNome.isEmpty()); // a complete CF-e starts from a cleared document
    EXPECT_TRUE(cfe.signature.DigestValue.isEmpty());
}

TEST(TCFeR, ApplicationPartReadIntoASale)
{
    TCFe cfe;
    cfe.SetXMLString(Golden("sat_assinado.xml"));
    // The second text is the part an application sends, not a complete CF-e, so the reader merges
    // it into what the object holds and does not clear it first. The checks below tell apart the
    // fields that survive from those that are overwritten.
    cfe.SetXMLString(Golden("simples_nacional_app.xml"));

    // What the form leaves out stays.
    EXPECT_EQ(cfe.Emit.xNome, QStringLiteral("PADARIA SÃO JOSÉ LTDA"));
    EXPECT_EQ(cfe.Emit.xFant, QStringLiteral("SÃO JOSÉ"));
    EXPECT_EQ(cfe.Emit.EnderEmit.xMun, QStringLiteral("SÃO JOSÉ DOS CAMPOS"));
    EXPECT_DOUBLE_EQ(cfe.infCFe.versao, 0.08);
    EXPECT_EQ(cfe.infCFe.versaoSB, 10203);
    // What it carries, or reads as empty, changes.
    EXPECT_DOUBLE_EQ(cfe.infCFe.versaoDadosEnt, 0.07);
    EXPECT_TRUE(cfe.infCFe.ID.isEmpty());
    // The first reading left homologation, 35 and 123 in tpAmb, cUF and nCFe. Production and the
    // zeros now found show that these fields are overwritten, unlike the issuer's name and
    // address.
    EXPECT_EQ(cfe.ide.tpAmb, taProducao);
    EXPECT_EQ(cfe.ide.cUF, 0);
    EXPECT_EQ(cfe.ide.nCFe, 0);
    EXPECT_EQ(cfe.ide.DataHora().Value(), 0.0);
    EXPECT_EQ(cfe.ide.numeroCaixa, 1);
    EXPECT_EQ(cfe.Emit.IM, QStringLiteral("1234567"));
    EXPECT_EQ(cfe.Emit.cRegTribISSQN, RTISSMEEPP);
    EXPECT_TRUE(cfe.Dest.CNPJCPF.isEmpty());
    // The two blanks after Pedido must both survive: text is not squeezed on reading.
    EXPECT_EQ(cfe.InfAdic.infCpl, QStringLiteral("Pedido  42 - mesa 3"));
    // The lists are those of the text read.
    ASSERT_EQ(cfe.Det.Count(), 3);
    // Under Simples Nacional the code goes into CSOSN and CST stays at cst00, its default, so
    // cst00 alone does not tell that an item was taxed under the normal regime.
    EXPECT_EQ(cfe.Det.Items(0).Imposto.ICMS.CST, cst00);
    EXPECT_EQ(cfe.Det.Items(0).Imposto.ICMS.CSOSN, csosn102);
    EXPECT_EQ(cfe.Det.Items(1).Imposto.ICMS.CSOSN, csosn900);
    EXPECT_EQ(cfe.Det.Items(1).Imposto.ICMS.pICMS, C(4));
    EXPECT_EQ(cfe.Det.Items(2).Imposto.ICMS.CSOSN, csosnVazio);
    EXPECT_EQ(cfe.Det.Items(0).Imposto.PIS.CST, pis49);
    ASSERT_EQ(cfe.Pagto.Count(), 1);
    EXPECT_EQ(cfe.Pagto.Items(0).vMP, C(40));
    EXPECT_EQ(cfe.InfAdic.obsFisco.Count(), 0);
}

TEST(TCFeR, VersionKeyAndQuoteVariants)
{
    struct Caso {
        const char* nome;
        const char* infCFe;
        const char* det;
        const char* cest;
    };
    // CEST is read from version 0.08 on. The cases also vary the letter case of the Id prefix, the
    // quotes and the decimal sign (0,08). In the last one versaoDadosEnt stands before versao and
    // begins with the same letters; a reader that took its 0.07 would leave CEST empty.
    const Caso casos[] = {
        { "0.07 leaves CEST out", "<infCFe Id=\"CFe35261208223117000146599000040190001236543217\" versao=\"0.07\">",
            "<det nItem=\"1\"><prod><cProd>A</cProd><CEST>1234567</CEST></prod></det>", "" },
        { "0.08 reads CEST", "<infCFe Id=\"cfe35261208223117000146599000040190001236543217\" versao=\"0.08\">",
            "<det nItem=\"1\"><prod><cProd>A</cProd><CEST>1234567</CEST></prod></det>", "1234567" },
        { "single quotes", "<infCFe Id='CFe35261208223117000146599000040190001236543217' versao='0,08'>",
            "<det nItem='1'><prod><cProd>A</cProd><CEST>1234567</CEST></prod></det>", "1234567" },
        { "data-entry version first",
            "<infCFe versaoDadosEnt=\"0.07\" Id=\"CFe35261208223117000146599000040190001236543217\" "
            "versao=\"0.08\">",
            "<det nItem=\"1\"><prod><cProd>A</cProd><CEST>1234567</CEST></prod></det>", "1234567" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TCFe cfe;
        // The date is the default one, written out because C++ cannot skip an argument to reach
        // the one after it.
        cfe.SetXMLString(Pequeno(c.infCFe, "20261212", c.det));
        EXPECT_EQ(cfe.infCFe.ID, QStringLiteral("35261208223117000146599000040190001236543217"));
        ASSERT_EQ(cfe.Det.Count(), 1);
        EXPECT_EQ(cfe.Det.Items(0).nItem, 1);
        EXPECT_EQ(cfe.Det.Items(0).Prod.CEST, QLatin1String(c.cest));
    }
}

TEST(TCFeR, ItemsNeedTheTotalAfterThem)
{
    QByteArray xml = Pequeno();
    // The reader looks for the items in front of a total. Without one it gives no items and raises
    // nothing, while the payments are still read.
    xml.replace("<total><vCFe>1.00</vCFe></total>", "");
    TCFe cfe;
    cfe.SetXMLString(xml);
    EXPECT_EQ(cfe.Det.Count(), 0);
    EXPECT_EQ(cfe.Pagto.Count(), 1);
}

TEST(TCFeR, BadTextRaisesAndKeepsWhatWasHeld)
{
    const QByteArray bom = Golden("sat_assinado.xml");
    struct Caso {
        const char* nome;
        QByteArray texto;
    };
    // The texts fail at different depths: some as a whole, the dates inside ide, the item numbers
    // after the issuer. A reader that filled the document as it went would by then have lost the
    // issuer's name. In the last case infCFe uses double quotes and det single ones, and that
    // mixture is refused, though single quotes in both are read.
    const Caso casos[] = {
        { "cut short", bom.left(bom.size() / 2) },
        { "empty", QByteArray() },
        { "cancellation", QByteArray("<CFeCanc><infCFe chCanc=\"CFe1\"></infCFe></CFeCanc>") },
        { "impossible date", Pequeno("<infCFe versao=\"0.07\">", "20261332") },
        { "date with letters", Pequeno("<infCFe versao=\"0.07\">", "2026AB12") },
        { "item number", Pequeno("<infCFe versao=\"0.07\">", "20261212", "<det nItem=\"x1\"></det>") },
        { "item number in the other quote", Pequeno("<infCFe versao=\"0.07\">", "20261212", "<det nItem='1'></det>") },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TCFe cfe;
        cfe.SetXMLString(bom);
        // Set after the good text is loaded, so that only the failing call could change it.
        cfe.NomeArquivo = QStringLiteral("venda.xml");
        EXPECT_THROW(cfe.SetXMLString(c.texto), EConvertError);
        EXPECT_EQ(cfe.XMLOriginal(), bom);
        EXPECT_EQ(cfe.NomeArquivo, QStringLiteral("venda.xml"));
        // The three items, two payments and the header fields are those of the good text, so a
        // failed reading changes none of them.
        EXPECT_EQ(cfe.Det.Count(), 3);
        EXPECT_EQ(cfe.Emit.xNome, QStringLiteral("PADARIA SÃO JOSÉ LTDA"));
        EXPECT_EQ(cfe.infCFe.versaoSB, 10203);
        EXPECT_EQ(cfe.ide.nCFe, 123);
        EXPECT_EQ(cfe.Pagto.Count(), 2);
    }
}

TEST(TCFeR, EightBitTextIsReadInTheSystemCodePage)
{
    // The program's own application part, accents kept: Windows-1252 bytes.
    QByteArray xml = Pequeno();
    // The declaration says UTF-8, yet C7 followed by DA is not valid UTF-8, so the bytes and not
    // the declaration decide how the text is read. The literal is split before CAR because C and A
    // are hexadecimal digits and would be taken into the escape.
    xml.replace("<cProd>A</cProd>",
        "<cProd>A</cProd><xProd>A\xC7\xDA"
        "CAR &amp; CIA</xProd>");
    TCFe cfe;
    cfe.SetXMLString(xml);
    EXPECT_EQ(cfe.Det.Items(0).Prod.xProd, QStringLiteral("AÇÚCAR & CIA"));
    // What the document keeps is UTF-8 all the same, ready for a device or a file.
    EXPECT_TRUE(cfe.XMLOriginal().contains("<xProd>A\xC3\x87\xC3\x9A"
                                           "CAR &amp; CIA</xProd>"));

    // UTF-8 with a character reference.
    xml = Pequeno();
    // The same word now comes as valid UTF-8 under the same declaration and must not go through
    // the code page. The references cover both forms: decimal 8364 is the euro sign and
    // hexadecimal 263A the smiling face.
    xml.replace("<cProd>A</cProd>",
        "<cProd>A</cProd><xProd>A\xC3\x87\xC3\x9A"
        "CAR &#8364; &#x263A;</xProd>");
    cfe.SetXMLString(xml);
    EXPECT_EQ(cfe.Det.Items(0).Prod.xProd, QStringLiteral("AÇÚCAR € ☺"));
}
