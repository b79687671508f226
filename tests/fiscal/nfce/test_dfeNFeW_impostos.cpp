// The item tax groups of the NF-e writer: each row's group written by hand from the layout; the
// 4.00 rows also checked against the published schema inside a whole note.
#include "fiscal/nfce/dfeNFeW.h"
#include "nfew_support.h"
#include "tests/support/AjudasTeste.h"

#include <functional>
#include <gtest/gtest.h>

using namespace dfeNFe;
using namespace nfew_teste;

namespace {

using ajudasteste::C;

// Writes small notes through the NF-e writer and compares the XML it produces with text set down
// by hand. A table row gives a title, a layout version, a function that changes the note and its
// item, the tag of the group to look at and the exact text expected; an empty text means that the
// group must be absent. Two tests hand such rows to Conferir. The others start from NFCeMinima
// themselves, because they look at what the writer leaves behind: the tax code in the model after
// writing, or its list of alerts.
class NFeWImpostos : public ::testing::Test {
protected:
    // Kept as a member so that it lives as long as the test body; gtest builds a fresh fixture for
    // each test.
    TFusoFixo fuso;
    void Conferir(const CasoGrupo& c) { ConferirGrupo(c); }
};

// Own tax worked out on a base of 10.00: 18% gives 1.80. It also sets the code to cst00, so a row
// for another code must call it first and set CST afterwards.
void Icms00(TICMS& i)
{
    i.CST = cst00;
    i.modBC = dbiValorOperacao;
    i.vBC = C(10);
    i.pICMS = C(18);
    i.vICMS = C(1.8);
}

// Tax by substitution on top of Icms00: 10.00 raised by 40% is 14.00, 18% of that is 2.52, and
// less the 1.80 of own tax leaves 0.72. CST is not touched, so the CSOSN rows can use it too.
void ComST(TICMS& i)
{
    i.modBCST = dbisMargemValorAgregado;
    i.pMVAST = C(40);
    i.vBCST = C(14);
    i.pICMSST = C(18);
    i.vICMSST = C(0.72);
}

// Tax already retained earlier: 18% of 10.00 is 1.80. The rate pST is set for each caller,
// although the 3.10 row expects it to be left out.
void Retido(TICMS& i)
{
    i.vBCSTRet = C(10);
    i.pST = C(18);
    i.vICMSSTRet = C(1.8);
}

// Goes through the ICMS groups. The version in a row matters as much as the code: the same values
// give other decimals, other tags or another order.
TEST_F(NFeWImpostos, IcmsVariantsByCodeAndVersion)
{
    // Tags are compared as exact text, so a tag in the wrong place, a missing zero or two decimals
    // instead of four makes the row fail.
    const CasoGrupo casos[] = {
        { "CST 00 with FCP", 4,
            [](TNFe&, TDetCollectionItem& d) {
                Icms00(d.Imposto.ICMS);
                // 2% of 10.00 is 0.20. Group 00 has no vBCFCP tag; compare the CST 10 row, where
                // the base is written before the rate.
                d.Imposto.ICMS.pFCP = C(2);
                d.Imposto.ICMS.vFCP = C(0.2);
            },
            "ICMS",
            "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC><pICMS>18.0000</pICMS>"
            "<vICMS>1.80</vICMS><pFCP>2.0000</pFCP><vFCP>0.20</vFCP></ICMS00></ICMS>" },
        { "CST 00, FCP rate without value: the pair stays whole", 4,
            [](TNFe&, TDetCollectionItem& d) {
                Icms00(d.Imposto.ICMS);
                // The rate alone is enough to open the pair: vFCP was never set and still comes
                // out as 0.00.
                d.Imposto.ICMS.pFCP = C(2);
            },
            "ICMS",
            "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC><pICMS>18.0000</pICMS>"
            "<vICMS>1.80</vICMS><pFCP>2.0000</pFCP><vFCP>0.00</vFCP></ICMS00></ICMS>" },
        { "CST 00 at 2.00: rates with two decimals", 2, [](TNFe&, TDetCollectionItem& d) { Icms00(d.Imposto.ICMS); },
            "ICMS",
            "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC><pICMS>18.00</pICMS>"
            "<vICMS>1.80</vICMS></ICMS00></ICMS>" },
        { "CST 10 with FCP and ST", 4,
            [](TNFe&, TDetCollectionItem& d) {
                Icms00(d.Imposto.ICMS);
                // Must come after Icms00, which has just put cst00 in this field.
                d.Imposto.ICMS.CST = cst10;
                // In this group the FCP comes as three tags, base first, and they stand between
                // the own tax and the ST tags.
                d.Imposto.ICMS.vBCFCP = C(10);
                d.Imposto.ICMS.pFCP = C(2);
                d.Imposto.ICMS.vFCP = C(0.2);
                ComST(d.Imposto.ICMS);
            },
            "ICMS",
            "<ICMS><ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>10.00</vBC><pICMS>18.0000</pICMS>"
            "<vICMS>1.80</vICMS><vBCFCP>10.00</vBCFCP><pFCP>2.0000</pFCP><vFCP>0.20</vFCP><modBCST>4</modBCST>"
            "<pMVAST>40.0000</pMVAST><vBCST>14.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>0.72</vICMSST>"
            "</ICMS10></ICMS>" },
        { "CST 10 with UFST: partition", 4,
            [](TNFe&, TDetCollectionItem& d) {
                Icms00(d.Imposto.ICMS);
                d.Imposto.ICMS.CST = cst10;
                ComST(d.Imposto.ICMS);
                // Undoes the 40 that ComST set. A zero margin drops the pMVAST tag, so vBCST
                // follows modBCST directly in the expected text.
                d.Imposto.ICMS.pMVAST = C(0);
                // The ST state and the share in pBCOp belong to a partition: the group becomes
                // ICMSPart, while its CST tag still reads 10.
                d.Imposto.ICMS.UFST = QStringLiteral("SP");
                d.Imposto.ICMS.pBCOp = C(100);
            },
            "ICMS",
            "<ICMS><ICMSPart><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>10.00</vBC><pICMS>18.0000</pICMS>"
            "<vICMS>1.80</vICMS><modBCST>4</modBCST><vBCST>14.00</vBCST><pICMSST>18.0000</pICMSST>"
            "<vICMSST>0.72</vICMSST><pBCOp>100.0000</pBCOp><UFST>SP</UFST></ICMSPart></ICMS>" },
        { "CST 20 at 3.00 with an exemption: none written", 3,
            [](TNFe&, TDetCollectionItem& d) {
                Icms00(d.Imposto.ICMS);
                d.Imposto.ICMS.CST = cst20;
                d.Imposto.ICMS.pRedBC = C(10);
                // The amount is set and yet has no tag in the expected group 20. The CST 70 row
                // below, also at 3.00, has the same amount together with a reason and does write
                // it.
                d.Imposto.ICMS.vICMSDeson = C(10);
            },
            "ICMS",
            "<ICMS><ICMS20><orig>0</orig><CST>20</CST><modBC>3</modBC><pRedBC>10.00</pRedBC><vBC>10.00</vBC>"
            "<pICMS>18.00</pICMS><vICMS>1.80</vICMS></ICMS20></ICMS>" },
        { "CST 70 at 3.00 with an exemption: written", 3,
            [](TNFe&, TDetCollectionItem& d) {
                Icms00(d.Imposto.ICMS);
                d.Imposto.ICMS.CST = cst70;
                d.Imposto.ICMS.pRedBC = C(10);
                ComST(d.Imposto.ICMS);
                // Without a margin the ST tags start with modBCST and go straight on to vBCST, as
                // in the partition row.
                d.Imposto.ICMS.pMVAST = C(0);
                d.Imposto.ICMS.vICMSDeson = C(10);
                // The reason is written as its number, here 9, right after the exempted amount.
                d.Imposto.ICMS.motDesICMS = mdiOutros;
            },
            "ICMS",
            "<ICMS><ICMS70><orig>0</orig><CST>70</CST><modBC>3</modBC><pRedBC>10.00</pRedBC><vBC>10.00</vBC>"
            "<pICMS>18.00</pICMS><vICMS>1.80</vICMS><modBCST>4</modBCST><vBCST>14.00</vBCST><pICMSST>18.00</pICMSST>"
            "<vICMSST>0.72</vICMSST><vICMSDeson>10.00</vICMSDeson><motDesICMS>9</motDesICMS></ICMS70></ICMS>" },
        { "CST 70 with FCP", 4,
            [](TNFe&, TDetCollectionItem& d) {
                Icms00(d.Imposto.ICMS);
                d.Imposto.ICMS.CST = cst70;
                // The same 10 is written 10.0000 at 4.00 and 10.00 in the 3.00 rows above: rates
                // gain two decimals, while money values such as vBC keep two.
                d.Imposto.ICMS.pRedBC = C(10);
                d.Imposto.ICMS.vBCFCP = C(10);
                d.Imposto.ICMS.pFCP = C(2);
                d.Imposto.ICMS.vFCP = C(0.2);
                ComST(d.Imposto.ICMS);
                d.Imposto.ICMS.pMVAST = C(0);
            },
            "ICMS",
            "<ICMS><ICMS70><orig>0</orig><CST>70</CST><modBC>3</modBC><pRedBC>10.0000</pRedBC><vBC>10.00</vBC>"
            "<pICMS>18.0000</pICMS><vICMS>1.80</vICMS><vBCFCP>10.00</vBCFCP><pFCP>2.0000</pFCP><vFCP>0.20</vFCP>"
            "<modBCST>4</modBCST><vBCST>14.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>0.72</vICMSST>"
            "</ICMS70></ICMS>" },
        { "CST 40 at 3.10 without values", 3.1, [](TNFe&, TDetCollectionItem& d) { d.Imposto.ICMS.CST = cst40; },
            "ICMS", "<ICMS><ICMS40><orig>0</orig><CST>40</CST></ICMS40></ICMS>" },
        { "CST 41 with an ST value for the destination", 4,
            [](TNFe&, TDetCollectionItem& d) {
                d.Imposto.ICMS.CST = cst41;
                // One destination value is enough to move code 41 out of the plain group and into
                // ICMSST. The four amounts then appear together, the three that were not set as
                // 0.00.
                d.Imposto.ICMS.vBCSTDest = C(5);
            },
            "ICMS",
            "<ICMS><ICMSST><orig>0</orig><CST>41</CST><vBCSTRet>0.00</vBCSTRet><vICMSSTRet>0.00</vICMSSTRet>"
            "<vBCSTDest>5.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest></ICMSST></ICMS>" },
        { "CST 51 deferred at 33.33 with no tax", 4,
            [](TNFe&, TDetCollectionItem& d) {
                d.Imposto.ICMS.CST = cst51;
                d.Imposto.ICMS.modBC = dbiValorOperacao;
                // A deferral rate on its own brings vICMS with it, as 0.00, while the base and the
                // pICMS rate stay out because they are zero.
                d.Imposto.ICMS.pDif = C(33.33);
            },
            "ICMS",
            "<ICMS><ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC><pDif>33.3300</pDif><vICMS>0.00</vICMS>"
            "</ICMS51></ICMS>" },
        { "CST 51 without rates", 4,
            [](TNFe&, TDetCollectionItem& d) {
                d.Imposto.ICMS.CST = cst51;
                // Without the deferral rate even the zero vICMS goes, and only the head and modBC
                // are left.
                d.Imposto.ICMS.modBC = dbiValorOperacao;
            },
            "ICMS", "<ICMS><ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC></ICMS51></ICMS>" },
        { "CST 60 retained at 4.00: pST between the values", 4,
            [](TNFe&, TDetCollectionItem& d) {
                d.Imposto.ICMS.CST = cst60;
                // At 4.00 the rate stands between the base and the value, not after them; the
                // order of the tags is part of the layout.
                Retido(d.Imposto.ICMS);
            },
            "ICMS",
            "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>10.00</vBCSTRet><pST>18.0000</pST>"
            "<vICMSSTRet>1.80</vICMSSTRet></ICMS60></ICMS>" },
        { "CST 60 retained at 3.10", 3.1,
            [](TNFe&, TDetCollectionItem& d) {
                d.Imposto.ICMS.CST = cst60;
                // Same values as in the 4.00 row, but at 3.10 pST has no tag, so the rate set by
                // Retido must vanish.
                Retido(d.Imposto.ICMS);
            },
            "ICMS",
            "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>10.00</vBCSTRet><vICMSSTRet>1.80</vICMSSTRet>"
            "</ICMS60></ICMS>" },
        { "CST 60 retained with FCP", 4,
            [](TNFe&, TDetCollectionItem& d) {
                d.Imposto.ICMS.CST = cst60;
                Retido(d.Imposto.ICMS);
                // Only the rate and the value are set. The base still comes first as vBCFCPSTRet
                // 0.00, because the three tags are written together.
                d.Imposto.ICMS.pFCPSTRet = C(2);
                d.Imposto.ICMS.vFCPSTRet = C(0.2);
            },
            "ICMS",
            "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>10.00</vBCSTRet><pST>18.0000</pST>"
            "<vICMSSTRet>1.80</vICMSSTRet><vBCFCPSTRet>0.00</vBCFCPSTRet><pFCPSTRet>2.0000</pFCPSTRet>"
            "<vFCPSTRet>0.20</vFCPSTRet></ICMS60></ICMS>" },
        { "CST 90 without values", 4, [](TNFe&, TDetCollectionItem& d) { d.Imposto.ICMS.CST = cst90; }, "ICMS",
            "<ICMS><ICMS90><orig>0</orig><CST>90</CST></ICMS90></ICMS>" },
        { "CSOSN 101", 4,
            [](TNFe& n, TDetCollectionItem& d) {
                // The tax regime decides which code counts: with crtSimplesNacional the group is
                // chosen by CSOSN, and no CST tag is written.
                n.Emit.CRT = crtSimplesNacional;
                d.Imposto.ICMS.CSOSN = csosn101;
                d.Imposto.ICMS.pCredSN = C(1.25);
                // 1.25% of a base of 10.00 is 0.125, which rounds to 0.13. The rate keeps four
                // decimals and the credit two.
                d.Imposto.ICMS.vCredICMSSN = C(0.13);
            },
            "ICMS",
            "<ICMS><ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>1.2500</pCredSN>"
            "<vCredICMSSN>0.13</vCredICMSSN></ICMSSN101></ICMS>" },
        { "CSOSN 102", 4,
            [](TNFe& n, TDetCollectionItem& d) {
                n.Emit.CRT = crtSimplesNacional;
                // Codes 102, 103, 300 and 400 share the group ICMSSN102, and only the CSOSN tag
                // inside tells them apart. The next three rows keep a change from giving one of
                // them a group of its own.
                d.Imposto.ICMS.CSOSN = csosn102;
            },
            "ICMS", "<ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>" },
        { "CSOSN 103", 4,
            [](TNFe& n, TDetCollectionItem& d) {
                n.Emit.CRT = crtSimplesNacional;
                d.Imposto.ICMS.CSOSN = csosn103;
            },
            "ICMS", "<ICMS><ICMSSN102><orig>0</orig><CSOSN>103</CSOSN></ICMSSN102></ICMS>" },
        { "CSOSN 300", 4,
            [](TNFe& n, TDetCollectionItem& d) {
                n.Emit.CRT = crtSimplesNacional;
                d.Imposto.ICMS.CSOSN = csosn300;
            },
            "ICMS", "<ICMS><ICMSSN102><orig>0</orig><CSOSN>300</CSOSN></ICMSSN102></ICMS>" },
        { "CSOSN 400", 4,
            [](TNFe& n, TDetCollectionItem& d) {
                n.Emit.CRT = crtSimplesNacional;
                d.Imposto.ICMS.CSOSN = csosn400;
            },
            "ICMS", "<ICMS><ICMSSN102><orig>0</orig><CSOSN>400</CSOSN></ICMSSN102></ICMS>" },
        { "CSOSN 500 retained", 4,
            [](TNFe& n, TDetCollectionItem& d) {
                n.Emit.CRT = crtSimplesNacional;
                d.Imposto.ICMS.CSOSN = csosn500;
                // The retained values follow the same order as in group 60 at 4.00, with pST in
                // the middle.
                Retido(d.Imposto.ICMS);
            },
            "ICMS",
            "<ICMS><ICMSSN500><orig>0</orig><CSOSN>500</CSOSN><vBCSTRet>10.00</vBCSTRet><pST>18.0000</pST>"
            "<vICMSSTRet>1.80</vICMSSTRet></ICMSSN500></ICMS>" },
        { "CSOSN 202 with ST", 4,
            [](TNFe& n, TDetCollectionItem& d) {
                n.Emit.CRT = crtSimplesNacional;
                d.Imposto.ICMS.CSOSN = csosn202;
                // ComST is used here without Icms00: group 202 starts its values with modBCST and
                // has no tags for the own tax.
                ComST(d.Imposto.ICMS);
            },
            "ICMS",
            "<ICMS><ICMSSN202><orig>0</orig><CSOSN>202</CSOSN><modBCST>4</modBCST><pMVAST>40.0000</pMVAST>"
            "<vBCST>14.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>0.72</vICMSST></ICMSSN202></ICMS>" },
    };
    // Conferir gets one row at a time, so a row's changes are made on the note used for that row.
    for (const CasoGrupo& c : casos)
        Conferir(c);
}

// Writing a note may replace the item's code with a more exact one, and the change stays in the
// caller's object. This pins down which codes change, and that writing the changed note again
// gives the same bytes.
TEST_F(NFeWImpostos, IcmsCodeNormalisationStaysInTheModel)
{
    struct Caso {
        // The code as a caller sets it, before writing.
        TdfeCSTIcms antes;
        void (*valores)(TICMS&);
        double versao;
        // The code the same item must hold after the first write.
        TdfeCSTIcms depois;
    };
    // A retained value turns 41 into cstRep41, but leaves 60 as it is. Either partition field is
    // enough alone: UFST turns 10 into cstPart10, and pBCOp turns 90 into cstPart90. The second
    // row shows that 41 with no values stays 41.
    const Caso casos[] = {
        { cst41, [](TICMS& i) { i.vICMSSTRet = C(1); }, 4, cstRep41 },
        { cst41, [](TICMS&) {}, 4, cst41 },
        { cst60, [](TICMS& i) { i.vBCSTRet = C(1); }, 4, cst60 },
        { cst10, [](TICMS& i) { i.UFST = QStringLiteral("SP"); }, 4, cstPart10 },
        { cst90, [](TICMS& i) { i.pBCOp = C(50); }, 3.1, cstPart90 },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(int(c.antes));
        auto n = NFCeMinima();
        n->infNFe.SetVersao(c.versao);
        // The function in the row only fills in other fields, so the code set here is the one the
        // writer meets.
        n->Det.Items(0).Imposto.ICMS.CST = c.antes;
        c.valores(n->Det.Items(0).Imposto.ICMS);
        // This first call makes the change. The code can be checked only after it, and its bytes
        // are kept for the comparison below.
        const QByteArray primeiro = Escrever(*n);
        EXPECT_EQ(n->Det.Items(0).Imposto.ICMS.CST, c.depois);
        // The second write starts from the changed code, for example cstPart10 instead of cst10
        // with a UFST, and must come to the same group.
        EXPECT_EQ(Escrever(*n), primeiro);
    }
}

// Covers the other taxes of an item. Many rows come in pairs that differ in one thing, such as the
// note's model or the code, and give a full group of zeros in one case and no group in the other.
TEST_F(NFeWImpostos, IpiIiPisCofinsIssqnAndReturnedGoods)
{
    // Rows that do not call ComoNFe keep the NFC-e that the minimal note starts as, which matters
    // where the two models differ, as for IPI and PIS.
    const CasoGrupo casos[] = {
        { "NFC-e never has IPI", 4,
            [](TNFe&, TDetCollectionItem& d) {
                // Both a code and a value are set, so it is the model of the note that suppresses
                // the group, not a lack of content.
                d.Imposto.IPI.CST = ipi50;
                d.Imposto.IPI.vIPI = C(1);
            },
            "IPI", "" },
        { "IPI 53 with the option on: head and IPINT", 4,
            [](TNFe& n, TDetCollectionItem& d) {
                ComoNFe(n);
                // cEnq is not set, and the head gets 999. Code 53 takes the short group IPINT,
                // which has no amounts.
                d.Imposto.IPI.CST = ipi53;
            },
            "IPI", "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>" },
        { "IPI 00 with nothing set: no group", 4,
            [](TNFe& n, TDetCollectionItem& d) {
                ComoNFe(n);
                // Code 00 with no amounts counts as no IPI at all, whereas code 50 in the next row
                // writes its group even when everything is zero.
                d.Imposto.IPI.CST = ipi00;
            },
            "IPI", "" },
        { "IPI 50 with nothing set: rate form with zeros", 4,
            [](TNFe& n, TDetCollectionItem& d) {
                ComoNFe(n);
                // With neither pair filled in, the writer falls back to the rate form and prints
                // its zeros, pIPI with four decimals.
                d.Imposto.IPI.CST = ipi50;
            },
            "IPI",
            "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>0.00</vBC><pIPI>0.0000</pIPI><vIPI>0.00</vIPI>"
            "</IPITrib></IPI>" },
        { "IPI with both pairs: unit form", 4,
            [](TNFe& n, TDetCollectionItem& d) {
                ComoNFe(n);
                auto& i = d.Imposto.IPI;
                // Both pairs are filled in, and the unit form wins: vBC and pIPI have no tags in
                // the result. The value 0.50 fits either way, as 2 units at 0.25 and as 5% of
                // 10.00.
                i.CST = ipi50;
                i.cEnq = QStringLiteral("101");
                i.vBC = C(10);
                i.pIPI = C(5);
                i.qUnid = C(2);
                i.vUnid = C(0.25);
                i.vIPI = C(0.5);
            },
            "IPI",
            "<IPI><cEnq>101</cEnq><IPITrib><CST>50</CST><qUnid>2.0000</qUnid><vUnid>0.2500</vUnid>"
            "<vIPI>0.50</vIPI></IPITrib></IPI>" },
        { "II on an import CFOP with no values", 4,
            [](TNFe& n, TDetCollectionItem& d) {
                ComoNFe(n);
                // A CFOP starting with 3 marks goods coming from abroad. That alone opens the II
                // group, with its four amounts as zeros.
                d.Prod.CFOP = QStringLiteral("3102");
            },
            "II", "<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II>" },
        { "NFC-e PIS 01 with no values: left out", 4, [](TNFe&, TDetCollectionItem& d) { d.Imposto.PIS.CST = pis01; },
            "PIS", "" },
        { "NF-e PIS 01 with no values: written", 4,
            [](TNFe& n, TDetCollectionItem& d) {
                // The only difference from the row before. An NF-e must carry the PIS group even
                // if its amounts are zero, while the NFC-e leaves it out.
                ComoNFe(n);
                d.Imposto.PIS.CST = pis01;
            },
            "PIS", "<PIS><PISAliq><CST>01</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISAliq></PIS>" },
        { "PIS 99 with both pairs: quantity form", 4,
            [](TNFe&, TDetCollectionItem& d) {
                auto& p = d.Imposto.PIS;
                // Again the quantity form wins when both pairs are there: 3 at 0.10 gives the 0.30
                // in vPIS, while 1.65% of 10.00 would give 0.17.
                p.CST = pis99;
                p.vBC = C(10);
                p.pPIS = C(1.65);
                p.qBCProd = C(3);
                p.vAliqProd = C(0.1);
                p.vPIS = C(0.3);
            },
            "PIS",
            "<PIS><PISOutr><CST>99</CST><qBCProd>3.0000</qBCProd><vAliqProd>0.1000</vAliqProd><vPIS>0.30</vPIS>"
            "</PISOutr></PIS>" },
        { "PIS 03 by quantity", 3.1,
            [](TNFe&, TDetCollectionItem& d) {
                auto& p = d.Imposto.PIS;
                // Code 03 has its own group, PISQtde, with the same quantity tags that code 99
                // puts inside PISOutr.
                p.CST = pis03;
                p.qBCProd = C(3);
                p.vAliqProd = C(0.1);
                p.vPIS = C(0.3);
            },
            "PIS",
            "<PIS><PISQtde><CST>03</CST><qBCProd>3.0000</qBCProd><vAliqProd>0.1000</vAliqProd><vPIS>0.30</vPIS>"
            "</PISQtde></PIS>" },
        { "COFINS 01 with a rate", 4,
            [](TNFe&, TDetCollectionItem& d) {
                auto& c = d.Imposto.COFINS;
                c.CST = cof01;
                c.vBC = C(10);
                // 7.6% of 10.00 is 0.76; the rate is written with four decimals at 4.00.
                c.pCOFINS = C(7.6);
                c.vCOFINS = C(0.76);
            },
            "COFINS",
            "<COFINS><COFINSAliq><CST>01</CST><vBC>10.00</vBC><pCOFINS>7.6000</pCOFINS><vCOFINS>0.76</vCOFINS>"
            "</COFINSAliq></COFINS>" },
        { "PISST with both pairs: two groups, value form first", 3.1,
            [](TNFe&, TDetCollectionItem& d) {
                // Unlike IPI and PISOutr, two filled pairs give two PISST groups here, and both
                // repeat the one vPIS: 1.65% of 10.00 is 0.165, rounded to 0.17. The whole imposto
                // is compared, which also fixes the place of the groups between PIS and COFINS and
                // shows the zero ICMS 00 and the codes 07 of the minimal note.
                auto& p = d.Imposto.PISST;
                p.vBc = C(10);
                p.pPis = C(1.65);
                p.qBCProd = C(3);
                p.vAliqProd = C(0.1);
                p.vPIS = C(0.17);
            },
            "imposto",
            "<imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>0.00</vBC><pICMS>0.0000</pICMS>"
            "<vICMS>0.00</vICMS></ICMS00></ICMS><PIS><PISNT><CST>07</CST></PISNT></PIS>"
            "<PISST><vBC>10.00</vBC><pPIS>1.6500</pPIS><vPIS>0.17</vPIS></PISST>"
            "<PISST><qBCProd>3.0000</qBCProd><vAliqProd>0.1000</vAliqProd><vPIS>0.17</vPIS></PISST>"
            "<COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS></imposto>" },
        { "ISSQN service item at 4.00", 4,
            [](TNFe&, TDetCollectionItem& d) {
                // A service item: ISSQN takes the place of the ICMS group that the minimal note
                // otherwise writes. Comparing the whole imposto shows that it is gone. 5% of
                // 100.00 is 5.00.
                auto& s = d.Imposto.ISSQN;
                s.vBC = C(100);
                s.vAliq = C(5);
                s.vISSQN = C(5);
                s.cMunFG = 3550308;
                s.cListServ = QStringLiteral("14.01");
                // These two are written as numbers: iiExigivel as 1, iiNao as 2.
                s.indISS = iiExigivel;
                s.indIncentivo = iiNao;
            },
            "imposto",
            "<imposto><ISSQN><vBC>100.00</vBC><vAliq>5.0000</vAliq><vISSQN>5.00</vISSQN><cMunFG>3550308</cMunFG>"
            "<cListServ>14.01</cListServ><indISS>1</indISS><indIncentivo>2</indIncentivo></ISSQN>"
            "<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS></imposto>" },
        { "ISSQN situation at 2.00: no IPI level, cSitTrib", 2,
            [](TNFe&, TDetCollectionItem& d) {
                // The 2.00 form differs from the one above: vAliq has two decimals, cSitTrib
                // closes the group as a letter, and indISS and indIncentivo are absent. The rate
                // and the value were not set and are still written as 0.00.
                auto& s = d.Imposto.ISSQN;
                s.vBC = C(100);
                s.cMunFG = 3550308;
                s.cListServ = QStringLiteral("1401");
                s.cSitTrib = ISSQNcSitTribNORMAL;
            },
            "ISSQN",
            "<ISSQN><vBC>100.00</vBC><vAliq>0.00</vAliq><vISSQN>0.00</vISSQN><cMunFG>3550308</cMunFG>"
            "<cListServ>1401</cListServ><cSitTrib>N</cSitTrib></ISSQN>" },
        { "ICMS for the destination state at 3.10", 3.1,
            [](TNFe&, TDetCollectionItem& d) {
                // The gap between 18% and 12% on 100.00 is 6.00. With 80% for the destination that
                // makes 4.80 there and 1.20 for the sender's state; the FCP is 2% of 100.00.
                auto& u = d.Imposto.ICMSUFDest;
                u.vBCUFDest = C(100);
                // Set on purpose: at 3.10 this base has no tag, so it must not show up in the
                // expected text.
                u.vBCFCPUFDest = C(100);
                u.pFCPUFDest = C(2);
                u.pICMSUFDest = C(18);
                // The one rate here that is written with two decimals, 12.00; its neighbours have
                // four.
                u.pICMSInter = C(12);
                u.pICMSInterPart = C(80);
                u.vFCPUFDest = C(2);
                u.vICMSUFDest = C(4.8);
                u.vICMSUFRemet = C(1.2);
            },
            "ICMSUFDest",
            "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><pFCPUFDest>2.0000</pFCPUFDest>"
            "<pICMSUFDest>18.0000</pICMSUFDest><pICMSInter>12.00</pICMSInter><pICMSInterPart>80.0000</pICMSInterPart>"
            "<vFCPUFDest>2.00</vFCPUFDest><vICMSUFDest>4.80</vICMSUFDest><vICMSUFRemet>1.20</vICMSUFRemet>"
            "</ICMSUFDest>" },
        { "returned goods", 4,
            [](TNFe&, TDetCollectionItem& d) {
                // These two fields sit on the item itself, not under Imposto, and form the
                // separate group impostoDevol. The returned IPI gets an IPI level of its own
                // inside it, even though this note is an NFC-e.
                d.pDevol = C(50);
                d.vIPIDevol = C(1.5);
            },
            "impostoDevol",
            "<impostoDevol><pDevol>50.00</pDevol><IPI><vIPIDevol>1.50</vIPIDevol></IPI></impostoDevol>" },
    };
    for (const CasoGrupo& c : casos)
        Conferir(c);
}

// Contradictory or unknown content does not stop the writing; it leaves a line in the list of
// alerts. Each row sets up one such case and gives the text expected, with the tag's ID, path and
// description.
TEST_F(NFeWImpostos, ConflictAndCodeAlerts)
{
    struct Caso {
        const char* nome;
        void (*montar)(TNFe&, TDetCollectionItem&);
        const char* alerta;
    };
    const Caso casos[] = {
        { "IPI pairs",
            [](TNFe& n, TDetCollectionItem& d) {
                ComoNFe(n);
                d.Imposto.IPI.CST = ipi50;
                // One field from each pair is enough to raise the alert, although its text names
                // all four tags.
                d.Imposto.IPI.vBC = C(1);
                d.Imposto.IPI.qUnid = C(1);
            },
            "ID:O07/IPITrib(IPI Tributável) - As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as "
            "TAG <qUnid> e <vUnid>" },
        { "PISOutr pairs",
            [](TNFe&, TDetCollectionItem& d) {
                d.Imposto.PIS.CST = pis99;
                // Here the second field of each pair is used, where the IPI row uses the first, so
                // either half must count as the pair being present.
                d.Imposto.PIS.pPIS = C(1);
                d.Imposto.PIS.vAliqProd = C(1);
            },
            "ID:Q05/PISOutr(Grupo PIS outras operações) - As TAG <vBC> e <pPIS> não podem ser informadas em "
            "conjunto com as TAG <qBCProd> e <vAliqProd>" },
        { "COFINSST pairs",
            [](TNFe&, TDetCollectionItem& d) {
                d.Imposto.COFINSST.vBC = C(1);
                d.Imposto.COFINSST.qBCProd = C(1);
            },
            "ID:T01/COFINSST(Grupo de COFINS Substituição Tributária) - As TAG <vBC> e <pCOFINS> não podem ser "
            "informadas em conjunto com as TAG <qBCProd> e <vAliqProd>" },
        { "ISSQN municipality",
            [](TNFe&, TDetCollectionItem& d) {
                d.Imposto.ISSQN.cListServ = QStringLiteral("14.01");
                // A number that is no known municipality, unlike the 3550308 of the rows that
                // write a service item.
                d.Imposto.ISSQN.cMunFG = 1234567;
            },
            "ID:U05/cMunFG(Código do Município FG) - Conteúdo inválido" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto n = NFCeMinima();
        c.montar(*n, n->Det.Items(0));
        QStringList alertas;
        Escrever(*n, &alertas);
        // The list may hold alerts about other parts of the minimal note, so the text is searched
        // for in the joined list. If it is missing, the message prints the whole list.
        EXPECT_TRUE(alertas.join(QLatin1Char('\n')).contains(QString::fromUtf8(c.alerta)))
            << alertas.join(QLatin1Char('\n')).toStdString();
    }
}

// With the list check on, the code 14.01 must be found although it is written with a dot, and a
// code that is not in the list must raise the alert.
TEST_F(NFeWImpostos, ServiceListCodeIsCheckedWithoutItsDot)
{
    auto n = NFCeMinima();
    auto& s = n->Det.Items(0).Imposto.ISSQN;
    s.cMunFG = 3550308;
    s.cListServ = QStringLiteral("14.01");
    // The writer works on the note it is given, so the change made below through the reference s
    // is seen by its second run.
    TNFeW w(n.get());
    w.Opcoes.ValidarListaServicos = true;
    w.GerarXml();
    // The good code is tried first, while the list cannot yet hold a cListServ message from the
    // bad one.
    EXPECT_FALSE(w.Gerador.ListaDeAlertas.join(QLatin1Char('\n')).contains(QStringLiteral("cListServ")));
    s.cListServ = QStringLiteral("99.99");
    w.GerarXml();
    EXPECT_TRUE(w.Gerador.ListaDeAlertas.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("ID:U06/cListServ(Lista Prestação de Serviços) - Conteúdo inválido")));
}

} // namespace
