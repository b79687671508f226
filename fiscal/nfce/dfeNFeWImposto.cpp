// The NF-e writer's item taxes, totals, transport, billing, payments and closing groups.
#include "fiscal/nfce/dfeNFeW.h"
#include "fiscal/nfce/dfeNFeWComum.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeConversaoNFe.h"

#include <functional>

// QStringLiteral builds the string data at compile time, so S takes a literal and nothing else.
// Names put together at run time are joined outside it, as in S("ICMS") + sufixo.
#define S(x) QStringLiteral(x)

namespace dfeNFe {

using namespace nfew;

// ---------------------------------------------------------------- ICMS

namespace {
// Gives the tail of the ICMS element name for the normal-regime codes. A code with no case yields
// an empty string, which would leave the inner group named plain ICMS, so a new CST needs a case
// here as well as in the switch of GerarDetImpostoICMS.
QString SufixoGrupoICMS(TdfeCSTIcms CST, int FVer)
{
    switch (CST) {
    case cst00:
        return S("00");
    case cst10:
        return S("10");
    case cst20:
        return S("20");
    case cst30:
        return S("30");
    // Three codes share one element: an item with CST 41 goes out inside ICMS40, and the CST field
    // written in the group is what tells the codes apart.
    case cst40:
    case cst41:
    case cst50:
        return S("40");
    case cst51:
        return S("51");
    case cst60:
        return S("60");
    case cst70:
        return S("70");
    case cst80:
        return S("80");
    case cst81:
        return S("81");
    case cst90:
        return S("90");
    // The shared-tax variants of 10 and 90 have one element between them, ICMSPart.
    // GerarDetImpostoICMS turns plain cst10 and cst90 into these values before it asks for the
    // suffix.
    case cstPart10:
    case cstPart90:
        return S("Part");
    case cstRep41:
        return S("ST");
    case cstRep60:
        return FVer >= 400 ? S("ST") : S("60");
    default:
        return QString();
    }
}
} // namespace

// The tax regime picks between two families of groups, ICMSxx by CST and ICMSSNxx by CSOSN. The
// lambdas below each write one field or a fixed run of fields, and the switch cases string them
// together. The NF-e schema is a sequence, so the order of the calls in a case is the order of the
// elements and can't be changed freely. The item's CST may be rewritten in the document on the
// way.
void TNFeW::GerarDetImpostoICMS(int Index)
{
    TGerador& g = Gerador;
    TICMS& icms = NFe->Det.Items(Index).Imposto.ICMS;
    const bool v400 = FVer >= 400;
    // Relief from ICMS counts from layout 3.10 on and with a positive value. Cases that call
    // Desoneracao behind this flag therefore never write a reason next to a zero amount.
    const bool deson = FVer >= 310 && Positivo(icms.vICMSDeson);

    auto N13 = [&] {
        g.wCampo(tcStr, S("N13"), S("modBC"), 1, 1, 1, modBCToStr(icms.modBC),
            S("Modalidade de determinação da BC do ICMS"));
    };
    // The occ argument exists because the same field is required in one group and optional in
    // another: CST 20 asks for pRedBC with 1, CST 51 with 0.
    auto N14 = [&](int occ) { Taxa(S("N14"), S("pRedBC"), occ, icms.pRedBC, S("Percentual da Redução de BC")); };
    auto N15 = [&](int occ) { g.wCampo(tcDe2, S("N15"), S("vBC"), 1, 15, occ, V(icms.vBC), S("Valor da BC do ICMS")); };
    auto N16 = [&](int occ) { Taxa(S("N16"), S("pICMS"), occ, icms.pICMS, S("Alíquota do imposto")); };
    auto N17 = [&](int occ) { g.wCampo(tcDe2, S("N17"), S("vICMS"), 1, 15, occ, V(icms.vICMS), S("Valor do ICMS")); };
    // The schema's FCP groups are all or nothing: a group with any value is written whole.
    auto FCP = [&] {
        // Layouts before 4.00 have no FCP fields, so the cases may call this without testing the
        // version themselves.
        if (!v400)
            return;
        // One non-zero value makes the three fields required. With vBCFCP 0, pFCP 2 and vFCP 0 the
        // result is 1, and the two zeros are asked for along with the rate.
        const int occ = Zero(icms.vBCFCP) && Zero(icms.pFCP) && Zero(icms.vFCP) ? 0 : 1;
        g.wCampo(tcDe2, S("N17a"), S("vBCFCP"), 1, 15, occ, V(icms.vBCFCP), S("Valor da Base de Cálculo do FCP"));
        Taxa(
            S("N17b"), S("pFCP"), occ, icms.pFCP, S("Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"));
        g.wCampo(tcDe2, S("N17c"), S("vFCP"), 1, 15, occ, V(icms.vFCP),
            S("Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"));
    };
    // Writes the run of tax-substitution fields shared by the CST and CSOSN groups. The base, rate
    // and value are required, while margin and base reduction are optional, so callers whose ST
    // part may be absent test the amounts before calling.
    auto ST = [&](bool pMVAcomDe2) {
        g.wCampo(tcStr, S("N18"), S("modBCST"), 1, 1, 1, modBCSTToStr(icms.modBCST),
            S("Modalidade de determinação da BC do ICMS ST"));
        // The margin has two number formats. The caller for CST 90 asks for the fixed tcDe2 type;
        // the other callers leave the format to Taxa.
        if (pMVAcomDe2)
            g.wCampo(tcDe2, S("N19"), S("pMVAST"), 1, 5, 0, V(icms.pMVAST),
                S("Percentual da margem de valor Adicionado do ICMS ST"));
        else
            Taxa(S("N19"), S("pMVAST"), 0, icms.pMVAST, S("Percentual da margem de valor Adicionado do ICMS ST"));
        Taxa(S("N20"), S("pRedBCST"), 0, icms.pRedBCST, S("Percentual da Redução de BC do ICMS ST"));
        g.wCampo(tcDe2, S("N21"), S("vBCST"), 1, 15, 1, V(icms.vBCST), S("Valor da BC do ICMS ST"));
        Taxa(S("N22"), S("pICMSST"), 1, icms.pICMSST, S("Alíquota do imposto do ICMS ST"));
        g.wCampo(tcDe2, S("N23"), S("vICMSST"), 1, 15, 1, V(icms.vICMSST), S("Valor do ICMS Substituição Tributaria"));
    };
    auto FCPST = [&] {
        if (!v400)
            return;
        // Same rule as in FCP, on the ST values: if the three are zero the fields become optional,
        // otherwise they are required together.
        const int occ = Zero(icms.vBCFCPST) && Zero(icms.pFCPST) && Zero(icms.vFCPST) ? 0 : 1;
        g.wCampo(tcDe2, S("N23a"), S("vBCFCPST"), 1, 15, occ, V(icms.vBCFCPST),
            S("Valor da Base de Cálculo do FCP por Substituição Tributária"));
        Taxa(S("N23b"), S("pFCPST"), occ, icms.pFCPST, S("Percentual do FCP retido por Substituição Tributária"));
        g.wCampo(tcDe2, S("N23d"), S("vFCPST"), 1, 15, occ, V(icms.vFCPST),
            S("Valor do FCP retido por Substituição Tributária"));
    };
    // The description is a parameter because Retido and the ICMSST group write this same field
    // under different texts.
    auto N26 = [&](const QString& desc) { g.wCampo(tcDe2, S("N26"), S("vBCSTRet"), 1, 15, 1, V(icms.vBCSTRet), desc); };
    auto N27 = [&] {
        g.wCampo(tcDe2, S("N27"), S("vICMSSTRet"), 1, 15, 1, V(icms.vICMSSTRet),
            S("Valor do ICMS Substituição Tributaria Retido"));
    };
    auto pST
        = [&](int occ) { Taxa(S("N27e"), S("pST"), occ, icms.pST, S("Alíquota suportada pelo Consumidor Final")); };
    // Retained ST: from 4.00 the schema puts pST between the two values, with them.
    auto Retido = [&] {
        // If neither retained amount is positive the pair is left out, and from 4.00 a non-zero
        // pST may still go out alone. One positive amount is enough to write both: vBCSTRet 100.00
        // with vICMSSTRet 0 gives both elements, with pST between them from 4.00 even when it is
        // zero.
        if (!Positivo(icms.vBCSTRet) && !Positivo(icms.vICMSSTRet)) {
            if (v400 && !Zero(icms.pST))
                pST(0);
        } else {
            N26(S("Valor da BC do ICMS ST Retido"));
            if (v400)
                pST(1);
            N27();
        }
        if (!v400)
            return;
        // The retained FCP fields are decided apart from the pair above, so they can be required
        // even where vBCSTRet and vICMSSTRet were not written.
        const int occ = Zero(icms.vBCFCPSTRet) && Zero(icms.pFCPSTRet) && Zero(icms.vFCPSTRet) ? 0 : 1;
        g.wCampo(tcDe2, S("N27a"), S("vBCFCPSTRet"), 1, 15, occ, V(icms.vBCFCPSTRet),
            S("Valor da Base de Cálculo do FCP por Substituição Tributária"));
        Taxa(S("N27b"), S("pFCPSTRet"), occ, icms.pFCPSTRet,
            S("Percentual do FCP retido anteriormente por Substituição Tributária"));
        g.wCampo(tcDe2, S("N27d"), S("vFCPSTRet"), 1, 15, occ, V(icms.vFCPSTRet),
            S("Valor do FCP retido por Substituição Tributária"));
    };
    // Both fields are required here, which is why the callers first check that vICMSDeson is
    // positive.
    auto Desoneracao = [&] {
        g.wCampo(tcDe2, S("N27a"), S("vICMSDeson"), 1, 15, 1, V(icms.vICMSDeson), S("Valor do ICMS Desoneração"));
        g.wCampo(tcStr, S("N28"), S("motDesICMS"), 1, 2, 1, motDesICMSToStr(icms.motDesICMS),
            S("Motivo da desoneração do ICMS"));
    };
    // pBCOp goes out before UFST although its id is the higher one. Position in the XML comes from
    // the order of the calls, and the ids are just labels passed along with the fields.
    auto Partilha = [&] {
        Taxa(S("N25"), S("pBCOp"), 1, icms.pBCOp, S("Percentual da BC operação própria"));
        g.wCampo(tcStr, S("N24"), S("UFST"), 2, 2, 1, icms.UFST, S("UF para qual é devido o ICMS ST"));
    };
    // Rate and value of the credit are both required once this is called. CSOSN 101 and 201 call
    // it without a condition, CSOSN 900 when the rate is positive.
    auto Credito = [&] {
        Taxa(
            S("N29"), S("pCredSN"), 1, icms.pCredSN, S("Alíquota aplicável de cálculo do crédito (Simples Nacional)."));
        g.wCampo(tcDe2, S("N30"), S("vCredICMSSN"), 1, 15, 1, V(icms.vCredICMSSN),
            S("Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 (Simples Nacional)"));
    };

    g.wGrupo(S("ICMS"), S("N01"));
    const TdfeCRT crt = NFe->Emit.CRT;
    // A Simples Nacional issuer over the revenue limit is handled by CST like the normal regime.
    // The CSOSN codes are used for crtSimplesNacional alone.
    if (crt == crtSimplesExcessoReceita || crt == crtRegimeNormal) {
        // Retained or destination-state ST amounts on an item mean that it belongs in the ICMSST
        // group. Any non-zero value among the four is enough.
        const bool retidos
            = !Zero(icms.vBCSTRet) || !Zero(icms.vICMSSTRet) || !Zero(icms.vBCSTDest) || !Zero(icms.vICMSSTDest);
        // Either the state owed the ST or the percentage of the own operation marks the item as
        // shared between states.
        const bool partilha = !icms.UFST.isEmpty() || !Zero(icms.pBCOp);
        // The reclassification is stored in the document's own item, through the reference taken
        // above, and later readers see the new CST. It has to come before the suffix, the group
        // id, the CST field and the switch, since they read it. For example, cst41 with vBCSTRet
        // 50.00 becomes cstRep41 and goes out as ICMSST. A second run finds cstRep41 already there
        // and leaves it alone.
        if (icms.CST == cst41 && retidos)
            icms.CST = cstRep41;
        if (FVer > 400 && icms.CST == cst60 && retidos)
            icms.CST = cstRep60;
        if (icms.CST == cst10 && partilha)
            icms.CST = cstPart10;
        if (icms.CST == cst90 && partilha)
            icms.CST = cstPart90;

        // Kept in a constant so that the closing tag at the end of the branch has the same name as
        // the opening one.
        const QString sufixo = SufixoGrupoICMS(icms.CST, FVer);
        g.wGrupo(S("ICMS") + sufixo, S("N") + CSTICMSToStrTagPos(icms.CST));
        g.wCampo(tcStr, S("N11"), S("orig"), 1, 1, 1, OrigToStr(icms.orig), S("Origem da mercadoria"));
        g.wCampo(tcStr, S("N12"), S("CST"), 2, 2, 1, CSTICMSToStr(icms.CST), S("Código da situação tributária "));
        switch (icms.CST) {
        case cst00:
            N13();
            N15(1);
            N16(1);
            N17(1);
            if (v400) {
                // ICMS00 takes the FCP rate and value without a base, so FCP() can't be reused
                // here. vBCFCP is left out of the test as well: a base alone does not make the two
                // fields required.
                const int occ = Zero(icms.pFCP) && Zero(icms.vFCP) ? 0 : 1;
                Taxa(S("N17b"), S("pFCP"), occ, icms.pFCP,
                    S("Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"));
                g.wCampo(tcDe2, S("N17c"), S("vFCP"), 1, 15, occ, V(icms.vFCP),
                    S("Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"));
            }
            break;
        case cst10:
        case cstPart10: {
            // A cst10 item with UFST or pBCOp was turned into cstPart10 above, so within this case
            // part is true just for the shared group.
            const bool part = !icms.UFST.isEmpty() || !Zero(icms.pBCOp) || icms.CST == cstPart10;
            N13();
            N15(1);
            if (part)
                g.wCampo(tcDe2, S("N14"), S("pRedBC"), 1, 5, 0, V(icms.pRedBC), S("Percentual da Redução de BC"));
            N16(1);
            N17(1);
            // The shared group has no place for the FCP fields of the own operation, so they are
            // written for plain cst10 alone.
            if (icms.CST == cst10)
                FCP(); // the 4.00 schema's place for it in ICMS10
            ST(false);
            FCPST();
            if (part)
                Partilha();
            break;
        }
        case cst20:
            N13();
            N14(1);
            N15(1);
            N16(1);
            N17(1);
            FCP();
            if (deson)
                Desoneracao();
            break;
        // CST 30 has no tax on the own operation, so the group starts directly with the ST fields
        // and skips modBC, vBC, pICMS and vICMS.
        case cst30:
            ST(false);
            FCPST();
            if (deson)
                Desoneracao();
            break;
        case cst40:
        case cst41:
        case cst50:
            // Exempt items have two forms. With relief from 3.10 on, the relieved value and its
            // reason are both required. Otherwise the relief is given through vICMS, as an
            // optional field, and the reason follows only if that value is positive. The reason
            // may have two characters in the first form and one in the second.
            if (deson) {
                g.wCampo(
                    tcDe2, S("N13a"), S("vICMSDeson"), 1, 15, 1, V(icms.vICMSDeson), S("Valor do ICMS Desoneração"));
                g.wCampo(tcStr, S("N13b"), S("motDesICMS"), 1, 2, 1, motDesICMSToStr(icms.motDesICMS),
                    S("Motivo da desoneração do ICMS"));
            } else {
                N17(0);
                if (Positivo(icms.vICMS))
                    g.wCampo(tcStr, S("N28"), S("motDesICMS"), 1, 1, 0, motDesICMSToStr(icms.motDesICMS),
                        S("Motivo da desoneração do ICMS"));
            }
            break;
        case cst51:
            // Deferred tax may be reported with hardly any detail, so modBC is optional here and
            // the N13 lambda, which makes it required, is not used.
            g.wCampo(tcStr, S("N13"), S("modBC"), 1, 1, 0, modBCToStr(icms.modBC),
                S("Modalidade de determinação da BC do ICMS"));
            N14(0);
            N15(0);
            N16(0);
            g.wCampo(tcDe2, S("N16a"), S("vICMSOp"), 1, 15, 0, V(icms.vICMSOp), S("Valor do ICMS"));
            Taxa(S("N16b"), S("pDif"), 0, icms.pDif, S("Alíquota do imposto"));
            g.wCampo(tcDe2, S("N16c"), S("vICMSDif"), 1, 15, 0, V(icms.vICMSDif), S("Valor do ICMS"));
            // The value becomes required once a rate or a deferral percentage is given. With pICMS
            // 18, pDif 100 and vICMS 0 the zero is still asked for, which shows that the tax was
            // deferred in full; with both percentages at zero the field is optional.
            N17(Zero(icms.pICMS) && Zero(icms.pDif) ? 0 : 1);
            FCP();
            break;
        case cst60:
            // Layouts from 2.00 have fields for ST retained earlier. Before that the amounts went
            // into the ordinary ST fields, and both were required.
            if (FVer >= 200)
                Retido();
            else {
                g.wCampo(tcDe2, S("N21"), S("vBCST"), 1, 15, 1, V(icms.vBCST), S("Valor da BC do ICMS ST"));
                g.wCampo(tcDe2, S("N23"), S("vICMSST"), 1, 15, 1, V(icms.vICMSST),
                    S("Valor do ICMS Substituição Tributaria"));
            }
            break;
        case cst70:
            N13();
            N14(1);
            N15(1);
            N16(1);
            N17(1);
            FCP(); // the 4.00 schema's place for it in ICMS70
            ST(false);
            FCPST();
            if (FVer >= 300 && Positivo(icms.vICMSDeson))
                Desoneracao();
            break;
        case cst90:
        case cstPart90:
            // CST 90 covers mixed cases, so its own-operation part and its ST part are switched on
            // separately, each by its own base or value. An item with vBC 100.00 and no ST writes
            // the first block and skips the second.
            if (Positivo(icms.vBC) || Positivo(icms.vICMS)) {
                N13();
                N15(1);
                // In this group the base reduction follows the base, whereas ICMS20, ICMS51 and
                // ICMS70 put it before. The swap must stay, or the element order would be wrong.
                N14(0);
                N16(1);
                N17(1);
            }
            FCP();
            if (Positivo(icms.vBCST) || Positivo(icms.vICMSST))
                ST(true);
            FCPST();
            if (icms.CST == cst90 && deson)
                Desoneracao();
            // As with cst10, an item that has UFST or pBCOp has already become cstPart90 here. The
            // plain group therefore may carry the relief fields and the shared group the partition
            // fields, but not both.
            if (!icms.UFST.isEmpty() || !Zero(icms.pBCOp) || icms.CST == cstPart90)
                Partilha();
            break;
        // The four amounts are required. Any one of them being non-zero brought a cst41 item here,
        // and the others then go out as zeros.
        case cstRep41:
        case cstRep60:
            N26(S("BC do ICMS ST retido"));
            N27();
            g.wCampo(tcDe2, S("N31"), S("vBCSTDest"), 1, 15, 1, V(icms.vBCSTDest), S("BC do ICMS ST da UF de destino"));
            g.wCampo(
                tcDe2, S("N32"), S("vICMSSTDest"), 1, 15, 1, V(icms.vICMSSTDest), S("BC do ICMS ST da UF de destino"));
            break;
        default:
            break;
        }
        g.wGrupo(S("/ICMS") + sufixo);
    } else if (crt == crtSimplesNacional) {
        // The group tail and the group id come from two separate conversions of the CSOSN. The
        // tail is kept for the closing tag.
        const QString sufixo = CSOSNIcmsToStrTagPos(icms.CSOSN);
        g.wGrupo(S("ICMSSN") + sufixo, S("N") + CSOSNIcmsToStrID(icms.CSOSN));
        g.wCampo(tcStr, S("N11"), S("orig"), 1, 1, 1, OrigToStr(icms.orig), S("Origem da mercadoria"));
        g.wCampo(tcStr, S("N12a"), S("CSOSN"), 3, 3, 1, CSOSNIcmsToStr(icms.CSOSN),
            S("Código de Situação da Operação – Simples Nacional"));
        switch (icms.CSOSN) {
        case csosn101:
            Credito();
            break;
        // CSOSN 201 is the ST run plus the credit; 202 and 203 below are the same run without it.
        case csosn201:
            ST(false);
            FCPST();
            Credito();
            break;
        case csosn202:
        case csosn203:
            ST(false);
            FCPST();
            break;
        // Uses the same block as CST 60, so a change in Retido reaches both regimes.
        case csosn500:
            Retido();
            break;
        case csosn900:
            if (Positivo(icms.vBC) || Positivo(icms.vICMS)) {
                N13();
                N15(1);
                N14(0);
                N16(1);
                N17(1);
            }
            if (Positivo(icms.vBCST) || Positivo(icms.vICMSST))
                ST(false);
            FCPST();
            // The rate decides here. A credit value with a rate of zero does not bring the credit
            // fields in.
            if (Positivo(icms.pCredSN))
                Credito();
            break;
        // A CSOSN without a case of its own carries just the origin and the code, both already
        // written above the switch.
        default:
            break;
        }
        g.wGrupo(S("/ICMSSN") + sufixo);
    }
    g.wGrupo(S("/ICMS"));
}

// ---------------------------------------------------------------- IPI, II, PIS, COFINS, ISSQN

void TNFeW::GerarDetImpostoIPI(int Index)
{
    TGerador& g = Gerador;
    TIPI& ipi = NFe->Det.Items(Index).Imposto.IPI;
    // IPI belongs to model 55, the NF-e. A consumer invoice, model 65, gets no IPI group whatever
    // the item holds.
    if (NFe->Ide.modelo != 55)
        return;
    // These four codes lead to IPITrib. The rest are untaxed and lead to IPINT, which is written
    // only if GerarTagIPIparaNaoTributado is set.
    const bool tributado = ipi.CST == ipi00 || ipi.CST == ipi49 || ipi.CST == ipi50 || ipi.CST == ipi99;
    if (!tributado && !Opcoes.GerarTagIPIparaNaoTributado)
        return;
    // Code 00 with no cEnq and zero amounts counts as an item without IPI. The test has to run
    // before cEnq gets its default below, because after that the field is no longer empty. Filling
    // in cEnq is enough to have the group written with zeros.
    if (ipi.cEnq.isEmpty() && ipi.CST == ipi00 && Zero(ipi.vBC) && Zero(ipi.qUnid) && Zero(ipi.vUnid) && Zero(ipi.pIPI)
        && Zero(ipi.vIPI))
        return;
    g.wGrupo(S("IPI"), S("O01"));
    g.wCampo(
        tcStr, S("O02"), S("clEnq"), 1, 5, 0, ipi.clEnq, S("Classe de enquadramento do IPI para Cigarros e Bebidas"));
    g.wCampo(tcStr, S("O03"), S("CNPJProd"), 14, 14, 0, ipi.CNPJProd,
        S("CNPJ do produtor da mercadoria, quando diferente do emitente"));
    g.wCampo(tcStr, S("O04"), S("cSelo"), 1, 60, 0, ipi.cSelo, S("Código do selo"));
    g.wCampo(tcInt, S("O05"), S("qSelo"), 1, 12, 0, ipi.qSelo, S("Quantidade de selo de controle"));
    // cEnq is a required three-character field, so an empty one is set to 999. The value is stored
    // in the document, and a later run will find it there.
    if (ipi.cEnq.isEmpty())
        ipi.cEnq = S("999");
    g.wCampo(tcStr, S("O06"), S("cEnq"), 3, 3, 1, ipi.cEnq, S("Código de Enquadramento Legal do IPI"));
    auto CST = [&] {
        g.wCampo(tcStr, S("O09"), S("CST"), 2, 2, 1, CSTIPIToStr(ipi.CST), S("Código da situação tributária "));
    };
    if (!tributado) {
        g.wGrupo(S("IPINT"), S("O08"));
        CST();
        g.wGrupo(S("/IPINT"));
    } else {
        // The tax is charged either by quantity or by base and rate. A positive sum means that at
        // least one field of the pair was filled in.
        const bool unidade = Positivo(ipi.qUnid + ipi.vUnid);
        // Filling in both pairs raises an alert but does not stop the writing, and the quantity
        // pair wins. With vBC 100.00, pIPI 5, qUnid 2 and vUnid 0.50 the alert is raised, then
        // qUnid and vUnid go out and vBC and pIPI are dropped.
        if (Positivo(ipi.vBC + ipi.pIPI) && unidade)
            g.wAlerta(S("O07"), S("IPITrib"), S("IPI Tributável"),
                S("As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG <qUnid> e <vUnid>"));
        g.wGrupo(S("IPITrib"), S("O07"));
        CST();
        if (unidade) {
            g.wCampo(tcDe4, S("O11"), S("qUnid"), 1, 16, 1, V(ipi.qUnid),
                S("Quantidade total na unidade padrão para tributação (somente para os produtos tributados por "
                  "unidade)"));
            g.wCampo(tcDe4, S("O12"), S("vUnid"), 1, 15, 1, V(ipi.vUnid), S("Valor por Unidade Tributável"));
        } else {
            // Also the branch taken when nothing was filled in: the base and rate are then written
            // as required zeros.
            g.wCampo(tcDe2, S("O10"), S("vBC"), 1, 15, 1, V(ipi.vBC), S("Valor da BC do ICMS"));
            Taxa(S("O13"), S("pIPI"), 1, ipi.pIPI, S("Alíquota do IPI"));
        }
        g.wCampo(
            tcDe2, S("O14"), S("vIPI"), 1, 15, 1, V(ipi.vIPI), S("Valor do Imposto sobre Produtos Industrializados"));
        g.wGrupo(S("/IPITrib"));
    }
    g.wGrupo(S("/IPI"));
}

void TNFeW::GerarDetImpostoII(int Index)
{
    TGerador& g = Gerador;
    const TDetCollectionItem& d = NFe->Det.Items(Index);
    const TII& ii = d.Imposto.II;
    // A CFOP starting with 3 marks goods coming in from abroad, and such an item gets the group
    // even without import tax. CFOP 3102 with four zero amounts still writes II with four zeros;
    // CFOP 5102 with the same amounts writes nothing.
    if (!Positivo(ii.vBc) && !Positivo(ii.vDespAdu) && !Positivo(ii.vII) && !Positivo(ii.vIOF)
        && !d.Prod.CFOP.startsWith(QLatin1Char('3')))
        return;
    g.wGrupo(S("II"), S("P01"));
    g.wCampo(tcDe2, S("P02"), S("vBC"), 1, 15, 1, V(ii.vBc), S("Valor da BC do ICMS"));
    g.wCampo(tcDe2, S("P03"), S("vDespAdu"), 1, 15, 1, V(ii.vDespAdu), S("Valor das despesas aduaneiras"));
    g.wCampo(tcDe2, S("P04"), S("vII"), 1, 15, 1, V(ii.vII), S("Valor do Imposto de Importação"));
    g.wCampo(tcDe2, S("P04"), S("vIOF"), 1, 15, 1, V(ii.vIOF), S("Valor do Imposto sobre operações Financeiras"));
    g.wGrupo(S("/II"));
}

namespace {
// PIS and COFINS are the same procedure over their own records and names.
struct TContribuicao {
    // The two strings are prefixes. The subgroup names and ids are built from them, so "PIS" with
    // "Q" gives PISAliq under Q02 and "COFINS" with "S" gives COFINSAliq under S02.
    QString Grupo, Letra; // "PIS", "Q"
    // Read by fixed index from 0 to 5, so a list needs six entries in this order of roles. The
    // order is not numeric: for PIS the value is Q09 yet comes last, after Q10 and Q11.
    QStringList Ids; // CST, vBC, aliquota, qBCProd, vAliqProd, valor
    QString TagAliquota, TagValor, DescAliquota, DescValor, DescOutr;
    // Compared with the PIS constants for both taxes. If the COFINS list were ordered differently,
    // its items would land in the wrong subgroup without any compile error.
    int CST; // ordinal, the same positions in both code lists
    // Converted by the caller, since each tax has its own enum and its own conversion function,
    // and the shared writer knows neither type.
    QString CSTTexto;
    // Filled in by position from five values of one type, so a swapped pair would compile. The
    // amount of tax stands third here, whereas TContribuicaoST keeps it last.
    Currency vBC, pAliq, vValor, qBCProd, vAliqProd;
};

// Positions of 04..09 and 49 in the CST lists.
bool NaoTributada(int cst)
{
    // A range test on enum positions: it holds as long as pis04 to pis09 stay next to each other.
    // pis49 lies outside it and is tested by name in EscreverContribuicao.
    return cst >= int(pis04) && cst <= int(pis09);
}
} // namespace

// Writes the outer group and, inside it, exactly one subgroup chosen by the CST: Aliq, Qtde, NT or
// Outr. It is a free function working for both taxes, so the rate writer comes in as a callback,
// because Taxa is a member of TNFeW and needs the object.
static void EscreverContribuicao(TGerador& g, bool m55, const TContribuicao& c,
    const std::function<void(const QString&, const QString&, int, Currency, const QString&)>& taxa)
{
    // Model 55 gets the group in any case. Other models skip it when the five amounts are zero,
    // unless the code is one of 04 to 09 or 49, for which zeros are a normal content.
    if (!m55 && Zero(c.vBC) && Zero(c.pAliq) && Zero(c.vValor) && Zero(c.qBCProd) && Zero(c.vAliqProd)
        && !NaoTributada(c.CST) && c.CST != int(pis49))
        return;
    const QString& L = c.Letra;
    g.wGrupo(c.Grupo, L + S("01"));
    auto CST = [&] { g.wCampo(tcStr, c.Ids[0], S("CST"), 2, 2, 1, c.CSTTexto, S("Código da situação tributária ")); };
    auto Aliq = [&] {
        g.wCampo(tcDe2, c.Ids[1], S("vBC"), 1, 15, 1, V(c.vBC), S("Valor da BC do ICMS"));
        taxa(c.Ids[2], c.TagAliquota, 1, c.pAliq, c.DescAliquota);
    };
    auto Qtde = [&] {
        g.wCampo(tcDe4, c.Ids[3], S("qBCProd"), 1, 16, 1, V(c.qBCProd), S("BC da CIDE"));
        g.wCampo(tcDe4, c.Ids[4], S("vAliqProd"), 1, 15, 1, V(c.vAliqProd), S("Valor da alíquota (em reais)"));
    };
    auto Valor = [&] { g.wCampo(tcDe2, c.Ids[5], c.TagValor, 1, 15, 1, V(c.vValor), c.DescValor); };
    // Opens and closes a subgroup around whatever corpo writes, which keeps the two tags paired.
    // The auto parameter takes any callable, so the untaxed case can pass the CST lambda itself as
    // its whole body.
    auto Sub = [&](const QString& nome, const QString& id, auto corpo) {
        g.wGrupo(c.Grupo + nome, id);
        corpo();
        g.wGrupo(S("/") + c.Grupo + nome);
    };
    if (c.CST == int(pis01) || c.CST == int(pis02))
        Sub(S("Aliq"), L + S("02"), [&] {
            CST();
            Aliq();
            Valor();
        });
    else if (c.CST == int(pis03))
        Sub(S("Qtde"), L + S("03"), [&] {
            CST();
            Qtde();
            Valor();
        });
    else if (NaoTributada(c.CST))
        Sub(S("NT"), L + S("04"), CST);
    else {
        // Outr accepts either form of calculation. As with IPI, filling in both raises an alert
        // and the quantity form is written; filling in neither writes vBC and the rate as zeros.
        const bool qtde = Positivo(c.qBCProd + c.vAliqProd);
        if (Positivo(c.vBC + c.pAliq) && qtde)
            g.wAlerta(L + S("05"), c.Grupo + S("Outr"), c.DescOutr,
                S("As TAG <vBC> e <") + c.TagAliquota
                    + S("> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"));
        Sub(S("Outr"), L + S("05"), [&] {
            CST();
            if (qtde)
                Qtde();
            else
                Aliq();
            Valor();
        });
    }
    g.wGrupo(S("/") + c.Grupo);
}

void TNFeW::GerarDetImpostoPIS(int Index)
{
    const TPIS& p = NFe->Det.Items(Index).Imposto.PIS;
    // Filled in by position, so this list must follow the order of the fields in TContribuicao.
    // The ids are given by role, which is why Q09, the value, closes the list.
    TContribuicao c { S("PIS"), S("Q"), { S("Q06"), S("Q07"), S("Q08"), S("Q10"), S("Q11"), S("Q09") }, S("pPIS"),
        S("vPIS"), S("Alíquota do PIS (em percentual)"), S("Valor do PIS"), S("Grupo PIS outras operações"), int(p.CST),
        CSTPISToStr(p.CST), p.vBC, p.pPIS, p.vPIS, p.qBCProd, p.vAliqProd };
    // The lambda captures this and lives only as long as the call, in which EscreverContribuicao
    // uses it and does not store it.
    EscreverContribuicao(Gerador, NFe->Ide.modelo == 55, c,
        [this](const QString& id, const QString& tag, int occ, Currency v, const QString& d) {
            Taxa(id, tag, occ, v, d);
        });
}

void TNFeW::GerarDetImpostoCOFINS(int Index)
{
    const TCOFINS& p = NFe->Det.Items(Index).Imposto.COFINS;
    // The COFINS ids happen to run in numeric order, with S11 for the value, unlike those of PIS.
    // The group layout is otherwise the same, so a change to it belongs in EscreverContribuicao.
    TContribuicao c { S("COFINS"), S("S"), { S("S06"), S("S07"), S("S08"), S("S09"), S("S10"), S("S11") }, S("pCOFINS"),
        S("vCOFINS"), S("Alíquota da COFINS (em percentual)"), S("Valor do COFINS"), S("Grupo COFINS outras operações"),
        int(p.CST), CSTCOFINSToStr(p.CST), p.vBC, p.pCOFINS, p.vCOFINS, p.qBCProd, p.vAliqProd };
    EscreverContribuicao(Gerador, NFe->Ide.modelo == 55, c,
        [this](const QString& id, const QString& tag, int occ, Currency v, const QString& d) {
            Taxa(id, tag, occ, v, d);
        });
}

namespace {
struct TContribuicaoST {
    QString Grupo, Letra, TagAliquota, TagValor, DescAliquota, DescValor, DescAlerta;
    // The tax amount comes last here, while TContribuicao has it third. Lines copied between the
    // two initialisers need their values put in the new order.
    Currency vBC, pAliq, qBCProd, vAliqProd, vValor;
};
} // namespace

// Counterpart of EscreverContribuicao for the ST contributions. There is no CST and no subgroup:
// the fields sit straight inside the group, and the filled-in amounts alone decide the form. The
// ids run alike for both taxes, so R02 and T02 can be derived from the letter and no id list is
// needed.
static void EscreverContribuicaoST(TGerador& g, const TContribuicaoST& c,
    const std::function<void(const QString&, const QString&, int, Currency, const QString&)>& taxa)
{
    if (!Positivo(c.vBC) && !Positivo(c.pAliq) && !Positivo(c.qBCProd) && !Positivo(c.vAliqProd) && !Positivo(c.vValor))
        return;
    const QString& L = c.Letra;
    // Each pair counts as filled in when its sum is positive, so a rate without a base, or a base
    // without a rate, still selects that form.
    const bool valor = Positivo(c.vBC + c.pAliq);
    const bool qtde = Positivo(c.qBCProd + c.vAliqProd);
    if (valor && qtde)
        g.wAlerta(L + S("01"), c.Grupo, c.DescAlerta,
            S("As TAG <vBC> e <") + c.TagAliquota
                + S("> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"));
    auto Valor = [&] { g.wCampo(tcDe2, L + S("06"), c.TagValor, 1, 15, 1, V(c.vValor), c.DescValor); };
    if (valor) {
        g.wGrupo(c.Grupo, L + S("01"));
        g.wCampo(tcDe2, L + S("02"), S("vBC"), 1, 15, 1, V(c.vBC), S("Valor da BC do ICMS"));
        taxa(L + S("03"), c.TagAliquota, 1, c.pAliq, c.DescAliquota);
        Valor();
        g.wGrupo(S("/") + c.Grupo);
    }
    if (qtde) {
        g.wGrupo(c.Grupo, L + S("01"));
        g.wCampo(tcDe4, L + S("04"), S("qBCProd"), 1, 16, 1, V(c.qBCProd), S("BC da CIDE"));
        g.wCampo(tcDe4, L + S("05"), S("vAliqProd"), 1, 15, 1, V(c.vAliqProd), S("Valor da alíquota (em reais)"));
        Valor();
        g.wGrupo(S("/") + c.Grupo);
    }
}

void TNFeW::GerarDetImpostoPISST(int Index)
{
    const TPISST& p = NFe->Det.Items(Index).Imposto.PISST;
    EscreverContribuicaoST(Gerador,
        { S("PISST"), S("R"), S("pPIS"), S("vPIS"), S("Alíquota do PIS (em percentual)"), S("Valor do PIS"),
            S("Grupo PIS outras operações"), p.vBc, p.pPis, p.qBCProd, p.vAliqProd, p.vPIS },
        [this](const QString& id, const QString& tag, int occ, Currency v, const QString& d) {
            Taxa(id, tag, occ, v, d);
        });
}

void TNFeW::GerarDetImpostoCOFINSST(int Index)
{
    const TCOFINSST& p = NFe->Det.Items(Index).Imposto.COFINSST;
    EscreverContribuicaoST(Gerador,
        { S("COFINSST"), S("T"), S("pCOFINS"), S("vCOFINS"), S("Alíquota da COFINS (em percentual)"),
            S("Valor do COFINS"), S("Grupo de COFINS Substituição Tributária"), p.vBC, p.pCOFINS, p.qBCProd,
            p.vAliqProd, p.vCOFINS },
        [this](const QString& id, const QString& tag, int occ, Currency v, const QString& d) {
            Taxa(id, tag, occ, v, d);
        });
}

void TNFeW::GerarDetImpostoISSQN(int Index)
{
    TGerador& g = Gerador;
    const TISSQN& s = NFe->Det.Items(Index).Imposto.ISSQN;
    // One filled-in field is enough to open the group, and from then on the base, rate, value,
    // municipality and service code are required.
    if (!Positivo(s.vBC) && !Positivo(s.vAliq) && !Positivo(s.vISSQN) && s.cMunFG < 1 && s.cListServ.isEmpty())
        return;
    g.wGrupo(S("ISSQN"), S("U01"));
    g.wCampo(tcDe2, S("U02"), S("vBC"), 1, 15, 1, V(s.vBC), S("Valor da Base de Cálculo do ISSQN"));
    Taxa(S("U03"), S("vAliq"), 1, s.vAliq, S("Alíquota"));
    g.wCampo(
        tcDe2, S("U04"), S("vISSQN"), 1, 15, 1, V(s.vISSQN), S("Valor do Imposto sobre Serviço de Qualquer Natureza"));
    g.wCampo(tcInt, S("U05"), S("cMunFG"), 7, 7, 1, s.cMunFG, S("Código do Município FG"));
    // The alert comes after the field, and the code is written as given. The same holds for the
    // other validity checks in this writer: they report and let the document go on.
    if (!ValidarMunicipio(s.cMunFG))
        g.wAlerta(S("U05"), S("cMunFG"), S("Código do Município FG"), kConteudoInvalido);
    QString codigo;
    if (FVer >= 310) {
        g.wCampo(tcStr, S("U06"), S("cListServ"), 5, 5, 1, s.cListServ, S("Lista Prestação de Serviços"));
        // From 3.10 the service code has a dot, which the check does not take. "14.01" gives
        // left(2) "14" and mid(3, 2) "01", joined to "1401" and checked as 1401. The field itself
        // keeps the dot.
        codigo = s.cListServ.left(2) + s.cListServ.mid(3, 2);
    } else {
        // Older layouts have three or four digits without a dot, so the text can be converted as
        // it stands.
        g.wCampo(tcStr, S("U06"), S("cListServ"), 3, 4, 1, s.cListServ, S("Lista Prestação de Serviços"));
        codigo = s.cListServ;
    }
    // An empty code is not checked against the list. It would convert to 0, and the field above is
    // already marked as required.
    if (Opcoes.ValidarListaServicos && !s.cListServ.isEmpty() && !ValidarCListServ(codigo.toInt()))
        g.wAlerta(S("U06"), S("cListServ"), S("Lista Prestação de Serviços"), kConteudoInvalido);
    // This field belongs to the 2.xx layouts. From 3.10 the id U07 stands for vDeducao instead,
    // and the block below applies.
    if (FVer >= 200 && FVer < 300)
        g.wCampo(tcStr, S("U07"), S("cSitTrib"), 1, 1, 1, ISSQNcSitTribToStr(s.cSitTrib),
            S("Código de Tributação do ISSQN"));
    if (FVer >= 310) {
        g.wCampo(tcDe2, S("U07"), S("vDeducao"), 1, 15, 0, V(s.vDeducao), S("Valor da Dedução"));
        g.wCampo(tcDe2, S("U08"), S("vOutro"), 1, 15, 0, V(s.vOutro), S("Valor Outras Deduções"));
        g.wCampo(tcDe2, S("U09"), S("vDescIncond"), 1, 15, 0, V(s.vDescIncond), S("Valor Desconto Incondicionado"));
        g.wCampo(tcDe2, S("U10"), S("vDescCond"), 1, 15, 0, V(s.vDescCond), S("Valor Desconto Condicionado"));
        g.wCampo(tcDe2, S("U12"), S("vISSRet"), 1, 15, 0, V(s.vISSRet), S("Valor Retenção ISS"));
        g.wCampo(tcStr, S("U13"), S("indISS"), 1, 1, 1, indISSToStr(s.indISS), S("Indicador da Exigibilidade do ISS"));
        g.wCampo(tcStr, S("U14"), S("cServico"), 1, 20, 0, s.cServico, S("Código do Serviço"));
        g.wCampo(tcInt, S("U15"), S("cMun"), 1, 7, 0, s.cMun, S("Código do Município"));
        g.wCampo(tcInt, S("U16"), S("cPais"), 1, 4, 0, s.cPais, S("Código do País"));
        g.wCampo(tcStr, S("U17"), S("nProcesso"), 1, 30, 0, s.nProcesso, S("Número do Processo"));
        g.wCampo(tcStr, S("U18"), S("indIncentivo"), 1, 1, 1, indIncentivoToStr(s.indIncentivo),
            S("Indicador de Incentivo Fiscal"));
    }
    g.wGrupo(S("/ISSQN"));
}

void TNFeW::GerarDetImpostoICMSUFDest(int Index)
{
    TGerador& g = Gerador;
    const TICMSUFDest& u = NFe->Det.Items(Index).Imposto.ICMSUFDest;
    // There is no test for an empty record here, so whoever calls this decides whether the item
    // has the group. Once called, it writes zeros for the required amounts.
    g.wGrupo(S("ICMSUFDest"), S("NA01"));
    g.wCampo(
        tcDe2, S("NA03"), S("vBCUFDest"), 1, 15, 1, V(u.vBCUFDest), S("Valor da BC do ICMS na UF do destinatário"));
    // The FCP base for the destination state came in with 4.00. It has to stay between vBCUFDest
    // and the rates rather than be added at the end.
    if (FVer >= 400)
        g.wCampo(tcDe2, S("NA04"), S("vBCFCPUFDest"), 1, 15, 0, V(u.vBCFCPUFDest),
            S("Valor da BC do ICMS na UF do destinatário"));
    Taxa(S("NA05"), S("pFCPUFDest"), 1, u.pFCPUFDest, S("Alíquota do ICMS realtivo ao Fundo de Combate à Pobreza"));
    Taxa(S("NA07"), S("pICMSUFDest"), 1, u.pICMSUFDest, S("Alíquota interna da UF do destinatário"));
    // The interstate rate uses the fixed tcDe2 type, while the rates around it go through Taxa.
    g.wCampo(
        tcDe2, S("NA09"), S("pICMSInter"), 1, 5, 1, V(u.pICMSInter), S("Alíquota interestadual das UF envolvidas"));
    Taxa(S("NA11"), S("pICMSInterPart"), 1, u.pICMSInterPart, S("Percentual provisório de partilha entre os Estados"));
    g.wCampo(tcDe2, S("NA13"), S("vFCPUFDest"), 1, 15, 1, V(u.vFCPUFDest),
        S("Valor do ICMS realtivo ao Fundo de Combate à Pobreza"));
    g.wCampo(tcDe2, S("NA15"), S("vICMSUFDest"), 1, 15, 1, V(u.vICMSUFDest),
        S("Valor do ICMS de partilha para a UF do destinatário"));
    g.wCampo(tcDe2, S("NA17"), S("vICMSUFRemet"), 1, 15, 1, V(u.vICMSUFRemet),
        S("Valor do ICMS de partilha para a UF do remetente"));
    g.wGrupo(S("/ICMSUFDest"));
}

void TNFeW::GerarDetImpostoDevol(int Index)
{
    TGerador& g = Gerador;
    const TDetCollectionItem& d = NFe->Det.Items(Index);
    // Written without a condition, so the caller decides when an item is a return.
    g.wGrupo(S("impostoDevol"), S("U50"));
    g.wCampo(tcDe2, S("U51"), S("pDevol"), 1, 5, 1, V(d.pDevol), S("Percentual da Mercadoria Devolvida"));
    // This inner IPI group is separate from the one GerarDetImpostoIPI writes. It holds just the
    // returned tax, and its amount is read from the item itself, not from Imposto.IPI.
    g.wGrupo(S("IPI"), S("U60"));
    g.wCampo(tcDe2, S("U61"), S("vIPIDevol"), 1, 15, 1, V(d.vIPIDevol), S("Valor do IPI Devolvido"));
    g.wGrupo(S("/IPI"));
    g.wGrupo(S("/impostoDevol"));
}

// ---------------------------------------------------------------- totals

void TNFeW::GerarTotal()
{
    // ICMSTot is written for every document. The other two return without output when their
    // amounts are empty, so total always has at least one child.
    Gerador.wGrupo(S("total"), S("W01"));
    GerarTotalICMSTot();
    GerarTotalISSQNtot();
    GerarTotalRetTrib();
    Gerador.wGrupo(S("/total"));
}

void TNFeW::GerarTotalICMSTot()
{
    TGerador& g = Gerador;
    const TICMSTot& t = NFe->Total.ICMSTot;
    // The id and tag are plain ASCII, so fromLatin1 converts them correctly. The descriptions have
    // accents and must come in as QString, since their UTF-8 bytes would be garbled by that
    // conversion.
    auto C = [&g](const char* id, const char* tag, int occ, Currency v, const QString& d) {
        g.wCampo(tcDe2, QString::fromLatin1(id), QString::fromLatin1(tag), 1, 15, occ, V(v), d);
    };
    g.wGrupo(S("ICMSTot"), S("W02"));
    C("W03", "vBC", 1, t.vBC, S("Valor da BC do ICMS"));
    C("W04", "vICMS", 1, t.vICMS, S("Valor do ICMS"));
    // Fields added by newer layouts are placed among the old ones instead of after them, because
    // the schema fixes the sequence. A new total must go to its exact place, inside its own
    // version test.
    if (FVer >= 310) {
        C("W04a", "vICMSDeson", 1, t.vICMSDeson, S("Valor do ICMS Desoneração"));
        C("W04c", "vFCPUFDest", 1, t.vFCPUFDest, S("Valor do ICMS"));
        // The two partition totals are optional, unlike the totals around them, which are written
        // even when zero.
        C("W04e", "vICMSUFDest", 0, t.vICMSUFDest, S("Valor do ICMS"));
        C("W04g", "vICMSUFRemet", 0, t.vICMSUFRemet, S("Valor do ICMS"));
    }
    if (FVer >= 400)
        C("W04h", "vFCP", 1, t.vFCP, S("Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"));
    C("W05", "vBCST", 1, t.vBCST, S("Valor da BC do ICMS ST"));
    C("W06", "vST", 1, t.vST, S("Valor TOTAL Icms substituição Tributária"));
    if (FVer >= 400) {
        C("W06a", "vFCPST", 1, t.vFCPST, S("Valor do FCP retido por Substituição Tributária"));
        C("W06b", "vFCPSTRet", 1, t.vFCPSTRet, S("Valor do FCP retido por Substituição Tributária"));
    }
    C("W07", "vProd", 1, t.vProd, S("Valor Total Bruto dos Produtos ou Serviços"));
    C("W08", "vFrete", 1, t.vFrete, S("Valor Total do Frete"));
    C("W09", "vSeg", 1, t.vSeg, S("Valor Total do Seguro"));
    C("W10", "vDesc", 1, t.vDesc, S("Valor do desconto"));
    C("W11", "vII", 1, t.vII, S("Valor do Imposto de Importação"));
    C("W12", "vIPI", 1, t.vIPI, S("Valor do Imposto sobre Produtos Industrializados"));
    if (FVer >= 400)
        C("W12a", "vIPIDevol", 1, t.vIPIDevol, S("Valor do IPI Devolvido"));
    C("W13", "vPIS", 1, t.vPIS, S("Valor do PIS"));
    C("W14", "vCOFINS", 1, t.vCOFINS, S("Valor do COFINS"));
    C("W15", "vOutro", 1, t.vOutro, S("Outras Despesas Acessórias"));
    C("W16", "vNF", 1, t.vNF, S("Valor Total do DF-e"));
    C("W16a", "vTotTrib", 0, t.vTotTrib, S("Valor Aproximado Total de Tributos"));
    g.wGrupo(S("/ICMSTot"));
}

void TNFeW::GerarTotalISSQNtot()
{
    TGerador& g = Gerador;
    const TISSQNtot& t = NFe->Total.ISSQNtot;
    // The decision rests on these five totals. A deduction, discount or retention alone does not
    // open the group.
    if (!Positivo(t.vServ) && !Positivo(t.vBC) && !Positivo(t.vISS) && !Positivo(t.vPIS) && !Positivo(t.vCOFINS))
        return;
    // The occ is fixed at 0 here, so unlike in ICMSTot an amount of zero does not have to appear.
    auto C = [&g](const char* id, const char* tag, Currency v, const QString& d) {
        g.wCampo(tcDe2, QString::fromLatin1(id), QString::fromLatin1(tag), 1, 15, 0, V(v), d);
    };
    g.wGrupo(S("ISSQNtot"), S("W17"));
    C("W18", "vServ", t.vServ,
        S("Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço"));
    C("W19", "vBC", t.vBC, S("Valor da BC do ICMS"));
    C("W20", "vISS", t.vISS, S("Valor do Imposto sobre Serviço"));
    C("W21", "vPIS", t.vPIS, S("Valor do PIS"));
    C("W22", "vCOFINS", t.vCOFINS, S("Valor do COFINS"));
    if (FVer >= 310) {
        // Once the group is open, 3.10 and later require the date of the service, so a document
        // with service totals needs dCompet filled in.
        g.wCampo(tcDat, S("W22a"), S("dCompet"), 10, 10, 1, V(t.dCompet), S("Data da Prestação do Serviço"));
        C("W22b", "vDeducao", t.vDeducao, S("Valor da Dedução"));
        C("W22c", "vOutro", t.vOutro, S("Valor Outras Deduções"));
        C("W22d", "vDescIncond", t.vDescIncond, S("Valor Desconto Incondicionado"));
        C("W22e", "vDescCond", t.vDescCond, S("Valor Desconto Condicionado"));
        C("W22f", "vISSRet", t.vISSRet, S("Valor Retenção ISS"));
        // RTISSNenhum means that no special regime was given, and it has no place in the XML, so
        // the field is skipped for it.
        if (t.cRegTrib != RTISSNenhum)
            g.wCampo(tcStr, S("W22g"), S("cRegTrib"), 1, 1, 0, RegTribISSQNToStr(t.cRegTrib),
                S("Código do Regime Especial de Tributação"));
    }
    g.wGrupo(S("/ISSQNtot"));
}

void TNFeW::GerarTotalRetTrib()
{
    TGerador& g = Gerador;
    const TretTrib& t = NFe->Total.retTrib;
    // Any one positive amount opens the group; the remaining fields are optional, so the zeros
    // need not appear beside it.
    if (!Positivo(t.vRetPIS) && !Positivo(t.vRetCOFINS) && !Positivo(t.vRetCSLL) && !Positivo(t.vBCIRRF)
        && !Positivo(t.vIRRF) && !Positivo(t.vBCRetPrev) && !Positivo(t.vRetPrev))
        return;
    auto C = [&g](const char* id, const char* tag, Currency v, const QString& d) {
        g.wCampo(tcDe2, QString::fromLatin1(id), QString::fromLatin1(tag), 1, 15, 0, V(v), d);
    };
    g.wGrupo(S("retTrib"), S("W23"));
    C("W24", "vRetPIS", t.vRetPIS, S("Valor Retido do PIS"));
    C("W25", "vRetCOFINS", t.vRetCOFINS, S("Valor Retido do COFINS"));
    C("W26", "vRetCSLL", t.vRetCSLL, S("Valor Retido da CONTRIBUIÇÃO SOCIAL SOBRE O LUCRO LÍQUIDO"));
    C("W27", "vBCIRRF", t.vBCIRRF, S("Base de Cálculo do IRRF"));
    C("W28", "vIRRF", t.vIRRF, S("Valor do Imposto de Renda Retido na Fonte"));
    C("W29", "vBCRetPrev", t.vBCRetPrev, S("Base de Cálculo da Retenção da Previdência Social"));
    C("W30", "vRetPrev", t.vRetPrev, S("Valor da Retenção da Previdência Social"));
    g.wGrupo(S("/retTrib"));
}

// ---------------------------------------------------------------- transport

void TNFeW::GerarTransp()
{
    TGerador& g = Gerador;
    const TTransp& t = NFe->Transp;
    // The group goes out even without a carrier, because modFrete is required in every document.
    // The parts below decide for themselves whether they have something to write, and they are
    // called in the order of the elements.
    g.wGrupo(S("transp"), S("X01"));
    g.wCampo(tcStr, S("X02"), S("modFrete"), 1, 1, 1, modFreteToStr(t.modFrete), S("Modalidade do Frete"));
    GerarTranspTransporta();
    GerarTranspRetTransp();
    GerarTranspVeicTransp();
    GerarTranspReboque();
    g.wCampo(tcStr, S("X25a"), S("vagao"), 1, 20, 0, t.vagao, S("Identificação do vagão"));
    g.wCampo(tcStr, S("X25b"), S("balsa"), 1, 20, 0, t.balsa, S("Identificação da balsa"));
    GerarTranspVol();
    g.wGrupo(S("/transp"));
}

void TNFeW::GerarTranspTransporta()
{
    TGerador& g = Gerador;
    const TTransporta& t = NFe->Transp.Transporta;
    if (Vazio(t.CNPJCPF) && Vazio(t.xNome) && Vazio(t.IE) && Vazio(t.xEnder) && Vazio(t.xMun) && Vazio(t.UF))
        return;
    g.wGrupo(S("transporta"), S("X03"));
    // The document number is skipped when blank, because a carrier may be known by name alone.
    if (!Vazio(t.CNPJCPF))
        g.wCampoCNPJCPF(S("X04"), S("X05"), t.CNPJCPF, true, true);
    g.wCampo(tcStr, S("X06"), S("xNome"), 1, 60, 0, t.xNome, S("Razão Social ou Nome"));
    // ISENTO is a valid content for an exempt carrier and has to pass as text, since keeping only
    // the digits would leave it empty. Other values lose their punctuation: "12.345-6" goes out as
    // "123456".
    if (t.IE.trimmed() == QLatin1String("ISENTO"))
        g.wCampo(tcStr, S("X07"), S("IE"), 2, 14, 0, t.IE, S("Inscrição Estadual"));
    else {
        g.wCampo(tcStr, S("X07"), S("IE"), 2, 14, 0, SomenteDigitos(t.IE), S("Inscrição Estadual"));
        // The state goes into the check because each state has its own rule for check digits. An
        // exempt carrier does not reach this line.
        if (Opcoes.ValidarInscricoes && !t.IE.isEmpty() && !ValidarInscricaoEstadual(t.IE, t.UF))
            g.wAlerta(S("X07"), S("IE"), S("Inscrição Estadual"), kConteudoInvalido);
    }
    g.wCampo(tcStr, S("X08"), S("xEnder"), 1, 60, 0, t.xEnder, S("Endereço Completo"));
    g.wCampo(tcStr, S("X09"), S("xMun"), 1, 60, 0, t.xMun, S("Nome do Município"));
    // The state is optional for a carrier, so a blank one is passed over without an alert.
    if (!Vazio(t.UF)) {
        g.wCampo(tcStr, S("X10"), S("UF"), 1, 2, 0, t.UF, S("Sigla da UF"));
        if (!ValidarUF(t.UF))
            g.wAlerta(S("X10"), S("UF"), S("Sigla da UF"), kConteudoInvalido);
    }
    g.wGrupo(S("/transporta"));
}

void TNFeW::GerarTranspRetTransp()
{
    TGerador& g = Gerador;
    const TretTransp& r = NFe->Transp.retTransp;
    // One filled-in field opens the group, and then all six are required, which means that amounts
    // left at zero are written too.
    if (!Positivo(r.vServ) && !Positivo(r.vBCRet) && !Positivo(r.pICMSRet) && !Positivo(r.vICMSRet) && Vazio(r.CFOP)
        && r.cMunFG <= 0)
        return;
    g.wGrupo(S("retTransp"), S("X11"));
    g.wCampo(tcDe2, S("X12"), S("vServ"), 1, 15, 1, V(r.vServ),
        S("Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço"));
    g.wCampo(tcDe2, S("X13"), S("vBCRet"), 1, 15, 1, V(r.vBCRet), S("BC da Retenção do ICMS"));
    g.wCampo(tcDe2, S("X14"), S("pICMSRet"), 1, 5, 1, V(r.pICMSRet), S("Alíquota da Retenção"));
    g.wCampo(tcDe2, S("X15"), S("vICMSRet"), 1, 15, 1, V(r.vICMSRet), S("Valor do ICMS Retido"));
    // The CFOP may be stored with its dot: "5.353" becomes "5353", which fits the length of four.
    g.wCampo(tcEsp, S("X16"), S("CFOP"), 4, 4, 1, SomenteDigitos(r.CFOP), S("CFOP"));
    g.wCampo(tcStr, S("X17"), S("cMunFG"), 7, 7, 1, QString::number(r.cMunFG), S("Código do Município FG"));
    if (!ValidarMunicipio(r.cMunFG))
        g.wAlerta(S("X17"), S("cMunFG"), S("Código do Município FG"), kConteudoInvalido);
    g.wGrupo(S("/retTransp"));
}

namespace {
// Shared by the towing vehicle and the trailers, whose groups differ in name and ids alone. ids
// needs four entries: group, plate, state and RNTC.
void EscreverVeiculo(TGerador& g, const QString& grupo, const QStringList& ids, const QString& placa, const QString& uf,
    const QString& rntc)
{
    g.wGrupo(grupo, ids[0]);
    g.wCampo(tcStr, ids[1], S("placa"), 6, 7, 1, placa, S("Placa do Veículo"));
    g.wCampo(tcStr, ids[2], S("UF"), 2, 2, 1, uf, S("Sigla da UF"));
    // Here the state is required, so a blank one is checked as well, unlike the state of the
    // carrier.
    if (!ValidarUF(uf))
        g.wAlerta(ids[2], S("UF"), S("Sigla da UF"), kConteudoInvalido);
    g.wCampo(tcStr, ids[3], S("RNTC"), 1, 20, 0, rntc, S("Registro Nacional de Transportador de Carga (ANTT)"));
    g.wGrupo(S("/") + grupo);
}
} // namespace

void TNFeW::GerarTranspVeicTransp()
{
    const TveicTransp& v = NFe->Transp.veicTransp;
    // The test matters because plate and state are required inside the group: an empty vehicle
    // would otherwise produce a group of blank required fields.
    if (Vazio(v.placa) && Vazio(v.UF) && Vazio(v.RNTC))
        return;
    EscreverVeiculo(Gerador, S("veicTransp"), { S("X18"), S("X19"), S("X20"), S("X21") }, v.placa, v.UF, v.RNTC);
}

void TNFeW::GerarTranspReboque()
{
    const TreboqueCollection& l = NFe->Transp.Reboque;
    // Going over five raises one alert for the list, and the loop below still writes every
    // trailer. The other lists with a maximum in this writer work the same way.
    if (l.Count() > 5)
        AlertaMaximo(S("X22"), S("reboque"), 5, S("Reboque"));
    for (int i = 0; i < l.Count(); ++i) {
        const TreboqueCollectionItem& r = l.Items(i);
        EscreverVeiculo(Gerador, S("reboque"), { S("X22"), S("X23"), S("X24"), S("X25") }, r.placa, r.UF, r.RNTC);
    }
}

void TNFeW::GerarTranspVol()
{
    TGerador& g = Gerador;
    const TVolCollection& l = NFe->Transp.Vol;
    for (int i = 0; i < l.Count(); ++i) {
        const TVolCollectionItem& v = l.Items(i);
        g.wGrupo(S("vol"), S("X26"));
        g.wCampo(tcInt, S("X27"), S("qVol"), 1, 15, 1, v.qVol, S("Quantidade de volumes transportados"));
        g.wCampo(tcStr, S("X28"), S("esp"), 1, 60, 0, v.esp, S("Espécie dos volumes transportados"));
        g.wCampo(tcStr, S("X29"), S("marca"), 1, 60, 0, v.marca, S("Marca dos volumes transportados"));
        g.wCampo(tcStr, S("X30"), S("nVol"), 1, 60, 0, v.nVol, S("Numeração dos volumes transportados"));
        g.wCampo(tcDe3, S("X31"), S("pesoL"), 1, 15, 0, V(v.pesoL), S("Peso Líquido (em kg)"));
        g.wCampo(tcDe3, S("X32"), S("pesoB"), 1, 15, 0, V(v.pesoB), S("Peso Bruto (em kg)"));
        // The seals are children of the volume, so they are written before the group closes. The
        // index is passed on so that the right volume is read again there.
        GerarTranspVolLacres(i);
        g.wGrupo(S("/vol"));
    }
}

void TNFeW::GerarTranspVolLacres(int Index)
{
    const TLacresCollection& l = NFe->Transp.Vol.Items(Index).Lacres;
    for (int i = 0; i < l.Count(); ++i) {
        // Each seal gets a lacres group of its own with a single number in it, rather than one
        // group holding the whole list.
        Gerador.wGrupo(S("lacres"), S("X33"));
        Gerador.wCampo(tcStr, S("X34"), S("nLacre"), 1, 60, 1, l.Items(i).nLacre, S("Número dos Lacres"));
        Gerador.wGrupo(S("/lacres"));
    }
}

// ---------------------------------------------------------------- billing and payments

void TNFeW::GerarCobr()
{
    const TFat& f = NFe->Cobr.Fat;
    // An invoice number or any positive amount counts as an invoice. Installments can exist
    // without one, and cobr then holds only the dup groups.
    const bool fatura = !Vazio(f.nFat) || Positivo(f.vOrig) || Positivo(f.vDesc) || Positivo(f.vLiq);
    if (!fatura && NFe->Cobr.Dup.Count() == 0)
        return;
    Gerador.wGrupo(S("cobr"), S("Y01"));
    if (fatura)
        GerarCobrFat();
    GerarCobrDup();
    Gerador.wGrupo(S("/cobr"));
}

void TNFeW::GerarCobrFat()
{
    TGerador& g = Gerador;
    const TFat& f = NFe->Cobr.Fat;
    g.wGrupo(S("fat"), S("Y02"));
    g.wCampo(tcStr, S("Y03"), S("nFat"), 1, 60, 0, f.nFat, S("Número da fatura"));
    g.wCampo(tcDe2, S("Y04"), S("vOrig"), 1, 15, 0, V(f.vOrig), S("Valor Original da Fatura"));
    g.wCampo(tcDe2, S("Y05"), S("vDesc"), 1, 15, 0, V(f.vDesc), S("Valor do desconto"));
    g.wCampo(tcDe2, S("Y06"), S("vLiq"), 1, 15, 0, V(f.vLiq), S("Valor Líquido da Fatura"));
    g.wGrupo(S("/fat"));
}

void TNFeW::GerarCobrDup()
{
    TGerador& g = Gerador;
    const TDupCollection& l = NFe->Cobr.Dup;
    for (int i = 0; i < l.Count(); ++i) {
        const TDupCollectionItem& d = l.Items(i);
        g.wGrupo(S("dup"), S("Y07"));
        // Number and due date are optional for an installment; the amount is required.
        g.wCampo(tcStr, S("Y08"), S("nDup"), 1, 60, 0, d.nDup, S("Número da duplicata"));
        g.wCampo(tcDat, S("Y09"), S("dVenc"), 10, 10, 0, V(d.dVenc), S("Data de vencimento"));
        g.wCampo(tcDe2, S("Y10"), S("vDup"), 1, 15, 1, V(d.vDup), S("Valor da duplicata"));
        g.wGrupo(S("/dup"));
    }
    if (l.Count() > 120)
        AlertaMaximo(S("Y07"), S("dup"), 120, kNumeroItem);
}

void TNFeW::GerarPag()
{
    TGerador& g = Gerador;
    const TpagCollection& l = NFe->pag;
    const bool v400 = FVer >= 400;
    // From 4.00 the list is one pag group: each payment a detPag, one change for the document.
    const QString grupo = v400 ? S("detPag") : S("pag");
    if (v400) {
        g.wGrupo(S("pag"), S("YA01"));
        // From 4.00 a document must state at least one payment, so an empty list raises an alert.
        // The enclosing pag with the change is written all the same. Older layouts write nothing
        // for an empty list.
        if (l.Count() == 0)
            g.wAlerta(S("YA01a"), S("detPag"), S("Grupo Detalhamento do Pagamento"), kNenhumValor);
    }
    for (int i = 0; i < l.Count(); ++i) {
        const TpagCollectionItem& p = l.Items(i);
        g.wGrupo(grupo, v400 ? S("YA01a") : S("YA01"));
        g.wCampo(tcStr, S("YA02"), S("tPag"), 2, 2, 1, FormaPagamentoToStr(p.tPag), S("Forma de Pagamento"));
        g.wCampo(tcDe2, S("YA03"), S("vPag"), 1, 15, 1, V(p.vPag), S("Valor do Pagamento"));
        // The card group is for credit and debit cards, and needs either the CNPJ or an
        // integration type to be known. A card payment with neither goes out with its type and
        // amount alone.
        if ((p.tPag == fpCartaoCredito || p.tPag == fpCartaoDebito)
            && (!p.CNPJ.isEmpty() || p.tpIntegra != tiNaoInformado)) {
            g.wGrupo(S("card"), S("YA04"));
            // The 4.00 schema requires the integration type in every card group.
            g.wCampo(tcStr, S("YA04a"), S("tpIntegra"), 1, 1, v400 ? 1 : 0, tpIntegraToStr(p.tpIntegra),
                S("Tipo de Integração para pagamento"));
            // The card brand and the authorisation number depend on the CNPJ: without it they are
            // left out even if filled in.
            if (!p.CNPJ.isEmpty()) {
                g.wCampo(tcStr, S("YA05"), S("CNPJ"), 14, 14, 0, p.CNPJ, S("CNPJ(MF)"));
                g.wCampo(tcStr, S("YA06"), S("tBand"), 2, 2, 0, BandeiraCartaoToStr(p.tBand),
                    S("Bandeira da Operadora de Cartão"));
                g.wCampo(tcStr, S("YA07"), S("cAut"), 1, 20, 0, p.cAut, S("Número da Autorização"));
            }
            g.wGrupo(S("/card"));
        }
        g.wGrupo(S("/") + grupo);
    }
    if (l.Count() > 100)
        AlertaMaximo(S("YA01"), S("pag"), 100, QString());
    if (v400) {
        // The change belongs to the whole list, so it is read from the collection and written
        // once. It must follow the payments and come before pag is closed.
        g.wCampo(tcDe2, S("YA09"), S("vTroco"), 1, 15, 1, V(l.vTroco), S("Valor do troco"));
        g.wGrupo(S("/pag"));
    }
}

// ---------------------------------------------------------------- additional information and the rest

void TNFeW::GerarInfAdic()
{
    TGerador& g = Gerador;
    const TInfAdic& a = NFe->InfAdic;
    // Texts and lists are tested together, so a single process reference is enough to open the
    // group.
    if (Vazio(a.infAdFisco) && Vazio(a.infCpl) && a.obsCont.Count() == 0 && a.obsFisco.Count() == 0
        && a.procRef.Count() == 0)
        return;
    g.wGrupo(S("infAdic"), S("Z01"));
    g.wCampo(
        tcStr, S("Z02"), S("infAdFisco"), 1, 2000, 0, a.infAdFisco, S("Informações adicionais de interesse do Fisco"));
    g.wCampo(tcStr, S("Z03"), S("infCpl"), 1, 5000, 0, a.infCpl,
        S("Informações complementares de interesse do contribuinte"));
    GerarInfAdicObsCont();
    GerarInfAdicObsFisco();
    GerarInfAdicProcRef();
    g.wGrupo(S("/infAdic"));
}

namespace {
// A template because the two lists are different types that share the member names Count, Items,
// xCampo and xTexto. The aparar flag tells whether the field name is trimmed before it is written.
template <class Lista>
void EscreverObs(TGerador& g, const Lista& l, const QString& grupo, const QString& id, const QString& idCampo,
    const QString& idTexto, const QString& descricao, bool aparar)
{
    if (l.Count() > 10)
        g.wAlerta(id, grupo, descricao, S("Número de ocorrências maior que o máximo permitido - Máximo 10"));
    for (int i = 0; i < l.Count(); ++i) {
        const auto& o = l.Items(i);
        const QString campo = aparar ? o.xCampo.trimmed() : o.xCampo;
        // The field name is an XML attribute of the opening tag, so it is joined to the group name
        // here. The closing tag below uses the bare name, as XML requires.
        g.wGrupo(grupo + AtributoXML(S("xCampo"), campo), id);
        // Measured without outer blanks even when aparar is off, so "  Vendedor " counts as 8 of
        // the 20 allowed, and a name of blanks alone counts as missing.
        const qsizetype tamanho = o.xCampo.trimmed().size();
        if (tamanho > 20)
            g.wAlerta(idCampo, S("xCampo"), S("Identificação do Campo"), S("Tamanho maior que o máximo permitido"));
        else if (tamanho == 0)
            g.wAlerta(idCampo, S("xCampo"), S("Identificação do Campo"), kNenhumValor);
        g.wCampo(tcStr, idTexto, S("xTexto"), 1, 60, 1, o.xTexto, S("Conteúdo do Campo"));
        g.wGrupo(S("/") + grupo);
    }
}
} // namespace

void TNFeW::GerarInfAdicObsCont()
{
    // The 4.00 schema refuses blanks around the field name.
    EscreverObs(Gerador, NFe->InfAdic.obsCont, S("obsCont"), S("Z04"), S("ZO5"), S("Z06"),
        S("Observações de interesse do contribuite"), FVer >= 400);
}

void TNFeW::GerarInfAdicObsFisco()
{
    // Trimmed in every layout, whereas the taxpayer's own notes are trimmed from 4.00 on.
    EscreverObs(Gerador, NFe->InfAdic.obsFisco, S("obsFisco"), S("Z07"), S("ZO8"), S("Z09"),
        S("Observações de interesse do fisco"), true);
}

void TNFeW::GerarInfAdicProcRef()
{
    TGerador& g = Gerador;
    const TprocRefCollection& l = NFe->InfAdic.procRef;
    for (int i = 0; i < l.Count(); ++i) {
        g.wGrupo(S("procRef"), S("Z10"));
        g.wCampo(
            tcStr, S("Z11"), S("nProc"), 1, 60, 1, l.Items(i).nProc, S("Identificador do processo ou ato concessório"));
        g.wCampo(tcStr, S("Z12"), S("indProc"), 1, 1, 1, indProcToStr(l.Items(i).indProc),
            S("Indicador da origem do processo"));
        g.wGrupo(S("/procRef"));
    }
}

void TNFeW::GerarExporta()
{
    TGerador& g = Gerador;
    const TExporta& e = NFe->exporta;
    const QString desc = S("Sigla da UF onde ocorrerá o embarque dos produtos");
    const QString descLocal = S("Local onde ocorrerá o embarque dos produtos");
    // Version 3.10 renamed the fields: the state and place of boarding became the state and place
    // of exit, read from other members of the record. Filling in only the members of the other
    // layout writes nothing.
    if (FVer >= 310) {
        // The trimmed texts are joined so that one test covers both. A dispatch place alone does
        // not open the group.
        if ((e.UFSaidaPais.trimmed() + e.xLocExporta.trimmed()).isEmpty())
            return;
        g.wGrupo(S("exporta"), S("ZA01"));
        g.wCampo(tcStr, S("ZA02"), S("UFSaidaPais"), 2, 2, 1, e.UFSaidaPais, desc);
        // The state is required once the group is open, so a place given without a state raises
        // this alert.
        if (!ValidarUF(e.UFSaidaPais))
            g.wAlerta(S("ZA02"), S("UFSaidaPais"), desc, kConteudoInvalido);
        g.wCampo(tcStr, S("ZA03"), S("xLocExporta"), 1, 60, 1, e.xLocExporta, descLocal);
        g.wCampo(tcStr, S("ZA04"), S("xLocDespacho"), 1, 60, 0, e.xLocDespacho, S("Local de Despacho"));
    } else {
        if ((e.UFembarq.trimmed() + e.xLocEmbarq.trimmed()).isEmpty())
            return;
        g.wGrupo(S("exporta"), S("ZA01"));
        g.wCampo(tcStr, S("ZA02"), S("UFEmbarq"), 2, 2, 1, e.UFembarq, desc);
        if (!ValidarUF(e.UFembarq))
            g.wAlerta(S("ZA02"), S("UFEmbarq"), desc, kConteudoInvalido);
        g.wCampo(tcStr, S("ZA03"), S("xLocEmbarq"), 1, 60, 1, e.xLocEmbarq, descLocal);
    }
    g.wGrupo(S("/exporta"));
}

void TNFeW::GerarCompra()
{
    TGerador& g = Gerador;
    const TCompra& c = NFe->compra;
    // Blanks count as empty here too. Any one of the three references opens the group, and the
    // other two are optional.
    if ((c.xNEmp.trimmed() + c.xPed.trimmed() + c.xCont.trimmed()).isEmpty())
        return;
    g.wGrupo(S("compra"), S("ZB01"));
    g.wCampo(tcStr, S("ZB02"), S("xNEmp"), 1, 22, 0, c.xNEmp, S("Nota de Empenho"));
    g.wCampo(tcStr, S("ZB03"), S("xPed"), 1, 60, 0, c.xPed, S("Pedido"));
    g.wCampo(tcStr, S("ZB04"), S("xCont"), 1, 60, 0, c.xCont, S("Contrato"));
    g.wGrupo(S("/compra"));
}

void TNFeW::GerarCana()
{
    TGerador& g = Gerador;
    const TCana& c = NFe->cana;
    if (Vazio(c.safra) && Vazio(c.ref) && c.fordia.Count() == 0 && c.deduc.Count() == 0)
        return;
    g.wGrupo(S("cana"), S("ZC01"));
    // The 4.00 schema requires the harvest, the month and at least one daily supply.
    const int occ = FVer >= 400 ? 1 : 0;
    g.wCampo(tcStr, S("ZC02"), S("safra"), 4, 9, occ, c.safra, S("Identificação da safra"));
    g.wCampo(tcStr, S("ZC03"), S("ref"), 4, 9, occ, c.ref, S("Mês e ano de referência"));
    // Daily supplies stand between the month and the monthly totals, and the deductions between
    // those totals and the values. The two calls have to stay at these places.
    GerarCanaForDia();
    g.wCampo(tcDe10, S("ZC07"), S("qTotMes"), 1, 21, 1, c.qTotMes, S("Quantidade Total do Mês"));
    g.wCampo(tcDe10, S("ZC08"), S("qTotAnt"), 1, 21, 1, c.qTotAnt, S("Quantidade Total Anterior"));
    g.wCampo(tcDe10, S("ZC09"), S("qTotGer"), 1, 21, 1, c.qTotGer, S("Quantidade Total Geral"));
    GerarCanaDeduc();
    g.wCampo(tcDe2, S("ZC13"), S("vFor"), 1, 15, 1, V(c.vFor), S("Valor dos Fornecimentos"));
    g.wCampo(tcDe2, S("ZC14"), S("vTotDed"), 1, 15, 1, V(c.vTotDed), S("Valor Total da Dedução"));
    g.wCampo(tcDe2, S("ZC15"), S("vLiqFor"), 1, 15, 1, V(c.vLiqFor), S("Valor Líquido dos Fornecimentos"));
    g.wGrupo(S("/cana"));
}

void TNFeW::GerarCanaForDia()
{
    TGerador& g = Gerador;
    const TForDiaCollection& l = NFe->cana.fordia;
    // Sugar cane is reported by day, so more than 31 entries can't fit in a month. An empty list
    // is reported only from 4.00, where at least one day is required; before that it passes
    // silently.
    if (l.Count() > 31)
        AlertaMaximo(S("ZC04"), S("forDia"), 31, S("Grupo de Fornecimento diário de cana"));
    else if (l.Count() == 0 && FVer >= 400)
        g.wAlerta(S("ZC04"), S("forDia"), S("Grupo de Fornecimento diário de cana"), kNenhumValor);
    for (int i = 0; i < l.Count(); ++i) {
        // The day is an attribute of the opening tag and not a child element, so the quantity is
        // the only field inside the group.
        g.wGrupo(S("forDia") + AtributoXML(S("dia"), QString::number(l.Items(i).dia)), S("ZC04"));
        g.wCampo(tcDe10, S("ZC06"), S("qtde"), 11, 21, 1, l.Items(i).qtde, S("Quantidade"));
        g.wGrupo(S("/forDia"));
    }
}

void TNFeW::GerarCanaDeduc()
{
    TGerador& g = Gerador;
    const TDeducCollection& l = NFe->cana.deduc;
    // Deductions have a maximum but no minimum, so an empty list writes nothing and raises no
    // alert.
    if (l.Count() > 10)
        AlertaMaximo(S("ZC10"), S("deduc"), 10, S("Grupo de Deduções – Taxas e Contribuições"));
    for (int i = 0; i < l.Count(); ++i) {
        g.wGrupo(S("deduc"), S("ZC10"));
        g.wCampo(tcStr, S("ZC11"), S("xDed"), 1, 60, 1, l.Items(i).xDed, S("Descrição da Dedução"));
        g.wCampo(tcDe2, S("ZC12"), S("vDed"), 1, 15, 1, V(l.Items(i).vDed), S("Valor da Dedução"));
        g.wGrupo(S("/deduc"));
    }
}

} // namespace dfeNFe
