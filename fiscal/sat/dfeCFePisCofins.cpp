/*
 * Writes and reads the PIS and COFINS groups with one set of functions, keeping what differs
 * between the two taxes in tables. A family holds the group names, and its field rows say which
 * tag belongs to which form and within what limits. EscreverPisCofins picks the form from the
 * regime and the CST, and EscreverCampos writes that form's rows; EscreverPisCofinsST chooses its
 * form from the amounts alone. TValoresPisCofins carries the values both ways, so what
 * LerPisCofins fills is what the writers take.
 */
#include "fiscal/sat/dfeCFePisCofins.h"

#include "fiscal/sat/dfeCFeR.h"
#include "fiscal/xml/dfeConversao.h"

namespace dfeCFe {

namespace {
using F = TFormaPisCofins;
using V = TValorPisCofins;

// The two families row by row; they differ only where the layout makes them differ: the
// value's lower bound in the percentage group (Q10 1, S10 3), the quantity's in the quantity
// group (Q11 1, S11 5), the ST quantity pair's (R04/R05 5, T04/T05 4) and the ST value, which
// PIS requires (R06) and COFINS leaves optional (T06).
const TCampoPisCofins kCamposPIS[] = {
    { F::SN, "Q07", "CST", tcStr, 2, 2, 1, V::CST, false, "Código de Situação Tributária do PIS" },
    { F::Aliq, "Q07", "CST", tcStr, 2, 2, 1, V::CST, false, "Código de Situação Tributária do PIS" },
    { F::Aliq, "Q08", "vBC", tcDe2, 3, 15, 1, V::vBC, false, "Valor da base de cálculo do PIS" },
    { F::Aliq, "Q09", "pPIS", tcDe4, 5, 5, 1, V::Aliquota, false, "Alíquota do PIS (em percentual)" },
    { F::Aliq, "Q10", "vPIS", tcDe2, 1, 15, 1, V::Valor, true, "Valor do PIS" },
    { F::Qtde, "Q07", "CST", tcStr, 2, 2, 1, V::CST, false, "Código de Situação Tributária do PIS" },
    { F::Qtde, "Q11", "qBCProd", tcDe4, 1, 16, 1, V::qBCProd, false, "Quantidade vendida" },
    { F::Qtde, "Q12", "vAliqProd", tcDe4, 5, 15, 1, V::vAliqProd, false, "Alíquota do PIS (em reais)" },
    { F::Qtde, "Q10", "vPIS", tcDe2, 3, 15, 1, V::Valor, true, "Valor do PIS" },
    { F::NT, "Q07", "CST", tcStr, 2, 2, 1, V::CST, false, "Código de Situação Tributária do PIS" },
    { F::OutrPercentual, "Q07", "CST", tcStr, 2, 2, 1, V::CST, false, "Código de Situação Tributária do PIS" },
    { F::OutrPercentual, "Q08", "vBC", tcDe2, 3, 15, 1, V::vBC, false, "Valor da base de cálculo do PIS" },
    { F::OutrPercentual, "Q09", "pPIS", tcDe4, 5, 5, 1, V::Aliquota, false, "Alíquota do PIS (em percentual)" },
    { F::OutrPercentual, "Q10", "vPIS", tcDe2, 3, 15, 1, V::Valor, true, "Valor do PIS" },
    { F::OutrQuantidade, "Q07", "CST", tcStr, 2, 2, 1, V::CST, false, "Código de Situação Tributária do PIS" },
    { F::OutrQuantidade, "Q11", "qBCProd", tcDe4, 5, 16, 1, V::qBCProd, false, "Quantidade vendida" },
    { F::OutrQuantidade, "Q12", "vAliqProd", tcDe4, 5, 15, 1, V::vAliqProd, false, "Alíquota do PIS (em reais)" },
    { F::OutrQuantidade, "Q10", "vPIS", tcDe2, 3, 15, 1, V::Valor, true, "Valor do PIS" },
    { F::STPercentual, "R02", "vBC", tcDe2, 3, 15, 0, V::vBC, false, "Valor da base de cálculo do PIS ST" },
    { F::STPercentual, "R03", "pPIS", tcDe4, 5, 5, 0, V::Aliquota, false, "Alíquota do PIS ST (em percentual)" },
    { F::STPercentual, "R06", "vPIS", tcDe2, 3, 15, 1, V::Valor, true, "Valor do PIS ST" },
    { F::STQuantidade, "R04", "qBCProd", tcDe4, 5, 16, 0, V::qBCProd, false, "Quantidade vendida" },
    { F::STQuantidade, "R05", "vAliqProd", tcDe4, 5, 15, 0, V::vAliqProd, false, "Alíquota do PIS ST (em reais)" },
    { F::STQuantidade, "R06", "vPIS", tcDe2, 3, 15, 1, V::Valor, true, "Valor do PIS ST" },
};

// Within a form the order of the rows is the order of the tags in the XML, so a row can't be moved
// freely. The flag before the description marks the tax value, which goes only into the full
// document; the request leaves it out.
const TCampoPisCofins kCamposCOFINS[] = {
    { F::SN, "S07", "CST", tcStr, 2, 2, 1, V::CST, false, "Código de Situação Tributária da COFINS" },
    { F::Aliq, "S07", "CST", tcStr, 2, 2, 1, V::CST, false, "Código de Situação Tributária da COFINS" },
    { F::Aliq, "S08", "vBC", tcDe2, 3, 15, 1, V::vBC, false, "Valor da base de cálculo da COFINS" },
    { F::Aliq, "S09", "pCOFINS", tcDe4, 5, 5, 1, V::Aliquota, false, "Alíquota da COFINS (em percentual)" },
    { F::Aliq, "S10", "vCOFINS", tcDe2, 3, 15, 1, V::Valor, true, "Valor da COFINS" },
    { F::Qtde, "S07", "CST", tcStr, 2, 2, 1, V::CST, false, "Código de Situação Tributária da COFINS" },
    { F::Qtde, "S11", "qBCProd", tcDe4, 5, 16, 1, V::qBCProd, false, "Quantidade vendida" },
    { F::Qtde, "S12", "vAliqProd", tcDe4, 5, 15, 1, V::vAliqProd, false, "Alíquota da COFINS (em reais)" },
    { F::Qtde, "S10", "vCOFINS", tcDe2, 3, 15, 1, V::Valor, true, "Valor da COFINS" },
    { F::NT, "S07", "CST", tcStr, 2, 2, 1, V::CST, false, "Código de Situação Tributária da COFINS" },
    { F::OutrPercentual, "S07", "CST", tcStr, 2, 2, 1, V::CST, false, "Código de Situação Tributária da COFINS" },
    { F::OutrPercentual, "S08", "vBC", tcDe2, 3, 15, 1, V::vBC, false, "Valor da base de cálculo da COFINS" },
    { F::OutrPercentual, "S09", "pCOFINS", tcDe4, 5, 5, 1, V::Aliquota, false, "Alíquota da COFINS (em percentual)" },
    { F::OutrPercentual, "S10", "vCOFINS", tcDe2, 3, 15, 1, V::Valor, true, "Valor da COFINS" },
    { F::OutrQuantidade, "S07", "CST", tcStr, 2, 2, 1, V::CST, false, "Código de Situação Tributária da COFINS" },
    { F::OutrQuantidade, "S11", "qBCProd", tcDe4, 5, 16, 1, V::qBCProd, false, "Quantidade vendida" },
    { F::OutrQuantidade, "S12", "vAliqProd", tcDe4, 5, 15, 1, V::vAliqProd, false, "Alíquota da COFINS (em reais)" },
    { F::OutrQuantidade, "S10", "vCOFINS", tcDe2, 3, 15, 1, V::Valor, true, "Valor da COFINS" },
    { F::STPercentual, "T02", "vBC", tcDe2, 3, 15, 0, V::vBC, false, "Valor da base de cálculo da COFINS ST" },
    { F::STPercentual, "T03", "pCOFINS", tcDe4, 5, 5, 0, V::Aliquota, false, "Alíquota da COFINS ST (em percentual)" },
    { F::STPercentual, "T06", "vCOFINS", tcDe2, 1, 15, 0, V::Valor, true, "Valor da COFINS ST" },
    { F::STQuantidade, "T04", "qBCProd", tcDe4, 4, 16, 0, V::qBCProd, false, "Quantidade vendida" },
    { F::STQuantidade, "T05", "vAliqProd", tcDe4, 4, 15, 0, V::vAliqProd, false, "Alíquota da COFINS ST (em reais)" },
    { F::STQuantidade, "T06", "vCOFINS", tcDe2, 1, 15, 0, V::Valor, true, "Valor da COFINS ST" },
};

// The tables hold accented descriptions as UTF-8 bytes, so they are decoded as such and not as
// Latin-1.
QString Texto(const char* s)
{
    return QString::fromUtf8(s);
}

// Strictly above zero: a zero amount counts as not filled in, and so does a negative one.
bool Positivo(Currency c)
{
    return c > Currency();
}

// Maps a row's value selector to the member it stands for, which lets one table row drive the
// writing for either tax. A new selector needs a case here, or its field gets the empty QVariant
// at the end.
QVariant Valor(const TValoresPisCofins& v, TValorPisCofins qual)
{
    switch (qual) {
    case V::CST:
        return v.CST;
    case V::vBC:
        return QVariant::fromValue(v.vBC);
    case V::Aliquota:
        return QVariant::fromValue(v.Aliquota);
    case V::Valor:
        return QVariant::fromValue(v.Valor);
    case V::qBCProd:
        return QVariant::fromValue(v.qBCProd);
    case V::vAliqProd:
        return QVariant::fromValue(v.vAliqProd);
    }
    return QVariant();
}

// Goes through the family's whole table and writes the rows of the given form. With completo false
// the rows marked SoCompleto are skipped, so the request shows base and rate without the tax
// value.
void EscreverCampos(
    TGerador& g, const TFamiliaPisCofins& f, TFormaPisCofins forma, const TValoresPisCofins& v, bool completo)
{
    for (const TCampoPisCofins& c : f.Campos)
        if (c.Forma == forma && (completo || !c.SoCompleto))
            g.wCampo(
                c.Tipo, Texto(c.ID), Texto(c.Tag), c.Min, c.Max, c.Ocorrencias, Valor(v, c.Valor), Texto(c.Descricao));
}

// The inner group of a code: the two families share their code table.
TFormaPisCofins FormaInterna(TdfeRegTrib regime, const QString& cst)
{
    // The regime comes before the code: under Simples Nacional even CST 01 goes into the SN group,
    // and the base and rate are not written.
    if (regime == RTSimplesNacional)
        return F::SN;
    // The codes are compared as two-character text. A CST given as 1 instead of 01 matches none of
    // these and ends up as NT.
    if (cst == QLatin1String("01") || cst == QLatin1String("02") || cst == QLatin1String("05"))
        return F::Aliq;
    if (cst == QLatin1String("03"))
        return F::Qtde;
    // Under the other regimes 49 shares the SN group, whose only field is the CST. The numeric
    // test below starts at 50 and would let it fall through to NT.
    if (cst == QLatin1String("49"))
        return F::SN;
    // Returns the percentage form for 50 and above, such as 99; the caller may still change it to
    // the quantity form. An empty or non-numeric code converts to 0 and becomes NT.
    if (cst.toInt() >= 50)
        return F::OutrPercentual;
    return F::NT; // 04, 06 to 09
}

} // namespace

// The two lists of five, inner group names and their IDs, are indexed by the number of the form,
// so both must keep the order of TFormaPisCofins and not that of the IDs: Q05 stands first because
// SN does.
const TFamiliaPisCofins kFamiliaPIS
    = { "PIS", "Q01", "PISST", "R01", { "PISSN", "PISAliq", "PISQtde", "PISNT", "PISOutr" },
          { "Q05", "Q02", "Q03", "Q04", "Q06" }, "pPIS", "vPIS", "Grupo PIS outras operações",
          "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>", kCamposPIS };

// Has to match the PIS entry position by position, since the same functions read both. Tags that
// differ between the taxes are the rate's and the value's; CST, vBC, qBCProd and vAliqProd are
// common.
const TFamiliaPisCofins kFamiliaCOFINS = { "COFINS", "S01", "COFINSST", "T01",
    { "COFINSSN", "COFINSAliq", "COFINSQtde", "COFINSNT", "COFINSOutr" }, { "S05", "S02", "S03", "S04", "S06" },
    "pCOFINS", "vCOFINS", "Grupo COFINS outras operações",
    "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>", kCamposCOFINS };

void EscreverPisCofins(
    TGerador& g, const TFamiliaPisCofins& f, TdfeRegTrib Regime, const TValoresPisCofins& v, bool Completo)
{
    TFormaPisCofins forma = FormaInterna(Regime, v.CST);
    // Taken before forma may change to OutrQuantidade, which has no name of its own in the lists:
    // both Outr forms are written inside the same inner group.
    const int interno = int(forma);
    g.wGrupo(Texto(f.Grupo), Texto(f.IDGrupo));
    if (forma == F::OutrPercentual) {
        // Either amount of a pair is enough to count it as filled: a base of 100.00 with rate 0
        // still makes the percentage pair present.
        const bool percentual = Positivo(v.vBC + v.Aliquota);
        const bool quantidade = Positivo(v.qBCProd + v.vAliqProd);
        // Both pairs filled raises an alert, yet the group is still written, with quantity taking
        // precedence. For CST 99 with vBC 100.00, rate 1.65 and qBCProd 2, qBCProd and vAliqProd
        // go out and vBC and the rate don't. With neither pair filled the percentage form stays.
        if (percentual && quantidade)
            g.wAlerta(
                Texto(f.IDInterno[interno]), Texto(f.Interno[interno]), Texto(f.DescricaoOutr), Texto(f.AlertaOutr));
        if (quantidade)
            forma = F::OutrQuantidade;
    }
    g.wGrupo(Texto(f.Interno[interno]), Texto(f.IDInterno[interno]));
    EscreverCampos(g, f, forma, v, Completo);
    g.wGrupo(QLatin1Char('/') + Texto(f.Interno[interno]));
    g.wGrupo(QLatin1Char('/') + Texto(f.Grupo));
}

void EscreverPisCofinsST(TGerador& g, const TFamiliaPisCofins& f, const TValoresPisCofins& v, bool Completo)
{
    // The ST group is optional as a whole and appears once any of the five amounts is above zero.
    // The tax value counts too, so a value alone is enough to open the group.
    if (!Positivo(v.vBC) && !Positivo(v.Aliquota) && !Positivo(v.qBCProd) && !Positivo(v.vAliqProd)
        && !Positivo(v.Valor))
        return;
    g.wGrupo(Texto(f.GrupoST), Texto(f.IDGrupoST));
    // No CST takes part here: any quantity or rate in reais selects the quantity rows, and
    // everything else, including a value alone, the percentage rows.
    EscreverCampos(g, f, Positivo(v.qBCProd + v.vAliqProd) ? F::STQuantidade : F::STPercentual, v, Completo);
    g.wGrupo(QLatin1Char('/') + Texto(f.GrupoST));
}

// Reads from the group the reader currently stands on, so the caller extracts it first. Only the
// rate and value tags depend on the family. The inner group's name isn't kept, so writing the
// values again works the form out anew from regime, CST and amounts.
TValoresPisCofins LerPisCofins(TLeitor& L, const TFamiliaPisCofins& f)
{
    TValoresPisCofins v;
    v.CST = L.rCampo(tcStr, QStringLiteral("CST")).toString();
    v.vBC = Moeda(L.rCampo(tcDe2, QStringLiteral("vBC")));
    v.Aliquota = Moeda(L.rCampo(tcDe4, Texto(f.TagAliquota)));
    v.Valor = Moeda(L.rCampo(tcDe2, Texto(f.TagValor)));
    v.qBCProd = Moeda(L.rCampo(tcDe4, QStringLiteral("qBCProd")));
    v.vAliqProd = Moeda(L.rCampo(tcDe4, QStringLiteral("vAliqProd")));
    return v;
}

} // namespace dfeCFe
