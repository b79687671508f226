/*
 * Checks the in-memory NF-e document model: its defaults, its version text, its owned lists and,
 * above all, copying through Assign. One helper fills a 4.00 document with data in many groups and
 * nested lists, and the copy tests then compare the result field by field and change one side to
 * prove that nothing is shared. Other tests cover refused assignments between look-alike classes,
 * index errors, and the access key built from the identification fields. Copies must be deep, must
 * replace what the target held, and must survive assigning an object to itself. Amounts are
 * compared exactly, so lost decimals show up as failures.
 */
#include "fiscal/nfce/dfeNFe.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "fscnfe_support.h"
#include "tests/support/AjudasTeste.h"

#include <functional>
#include <gtest/gtest.h>

using namespace dfeNFe;

namespace {

// Gives the raw stored number as text, so amounts can go through the same text-returning readers
// as the string fields and still be compared without rounding.
QString M(Currency c)
{
    return QString::number(c.Raw());
}

using ajudasteste::C;

using fscnfeteste::Mensagem;

// A 4.00 NFC-e with something in every group and at least one element in every list.
void Preencher(TNFe& n)
{
    // Lists are extended with Add and not cleared first, so the document passed in should be new:
    // filling the same one twice would double the counts that the tests expect.
    n.infNFe.ID = QStringLiteral("NFe35180412345678000190650010000001231000001238");
    n.infNFe.SetVersao(4);
    n.Ide.cUF = 35;
    n.Ide.cNF = 100000123;
    n.Ide.natOp = QStringLiteral("VENDA");
    n.Ide.modelo = 65;
    n.Ide.serie = 1;
    n.Ide.nNF = 123;
    // The fraction matters: a copy that kept whole days only would turn 43200.5 into 43200 and
    // fail the comparison.
    n.Ide.dEmi = TDateTime(43200.5);
    n.Ide.tpNF = tnSaida;
    n.Ide.tpImp = tiNFCe;
    n.Ide.tpAmb = taHomologacao;
    n.Ide.indFinal = cfConsumidorFinal;
    n.Ide.indPres = pcPresencial;
    n.Ide.verProc = QStringLiteral("Tivenco 1.0");
    // The two references use different alternatives, the first a key and the second a coupon. The
    // copy test reads the second, so it checks both the order and the nested coupon group.
    n.Ide.NFref.Add().refNFe = QStringLiteral("35180412345678000190550010000000011000000019");
    auto& ecf = n.Ide.NFref.Add();
    ecf.RefECF.modelo = ECFModRef2D;
    ecf.RefECF.nECF = QStringLiteral("001");
    ecf.RefECF.nCOO = QStringLiteral("000123");
    n.Emit.CNPJCPF = QStringLiteral("12345678000190");
    n.Emit.xNome = QStringLiteral("PADARIA SÃO JOSÉ");
    n.Emit.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    n.Emit.EnderEmit.cMun = 3550308;
    n.Emit.CRT = crtSimplesNacional;
    n.Dest.CNPJCPF = QStringLiteral("12345678909");
    n.Dest.indIEDest = inNaoContribuinte;
    n.Dest.EnderDest.UF = QStringLiteral("SP");
    n.Retirada.xLgr = QStringLiteral("RUA A");
    n.Entrega.xLgr = QStringLiteral("RUA B");
    n.autXML.Add().CNPJCPF = QStringLiteral("99888777000166");

    // Two items whose number follows the loop make a swapped or repeated element visible: index 1
    // must carry nItem 2 and the text "item 2".
    for (int i = 1; i <= 2; ++i) {
        auto& d = n.Det.Add();
        d.Prod.nItem = i;
        d.Prod.cProd = QStringLiteral("P%1").arg(i);
        // Holds characters outside Latin-1, so a copy that passed through an 8-bit encoding would
        // not come back equal.
        d.Prod.xProd = QStringLiteral("Café ő € ☃");
        d.Prod.qCom = C(1.5);
        // Ten decimals on purpose: the unit price is a floating-point field, and the copy is
        // compared with this exact value.
        d.Prod.vUnCom = 1.2345678912;
        d.Prod.NVE.Add().NVE = QStringLiteral("AA0001");
        // A list inside a list inside a list: item, declaration, additions. The deep-copy test
        // clears the innermost one to show that nested lists are not shared.
        auto& di = d.Prod.DI.Add();
        di.nDi = QStringLiteral("1812345678");
        di.adi.Add().nAdicao = 1;
        di.adi.Add().nAdicao = 2;
        d.Prod.detExport.Add().nRE = QStringLiteral("181234567890");
        d.Prod.rastro.Add().nLote = QStringLiteral("L1");
        d.Prod.rastro.Add().nLote = QStringLiteral("L2");
        d.Prod.med.Add().cProdANVISA = QStringLiteral("1234567890123");
        d.Prod.arma.Add().nSerie = QStringLiteral("ARM1");
        d.Prod.comb.cProdANP = 320102001;
        d.Prod.comb.descANP = QStringLiteral("GASOLINA C COMUM");
        d.Prod.comb.encerrante.nBico = 3;
        d.Prod.veicProd.tpComb = QStringLiteral("02");
        d.Imposto.ICMS.CST = cst60;
        d.Imposto.ICMS.vFCP = C(1.5);
        d.Imposto.PIS.CST = pis49;
        d.infAdProd = QStringLiteral("item %1").arg(i);
    }
    n.Total.ICMSTot.vNF = C(100);
    n.Total.ICMSTot.vFCP = C(2);
    n.Total.ISSQNtot.vServ = C(10);
    n.Total.retTrib.vRetPIS = C(1);
    n.Transp.modFrete = mfSemFrete;
    n.Transp.Transporta.xNome = QStringLiteral("TRANSPORTES LTDA");
    n.Transp.veicTransp.placa = QStringLiteral("ABC1234");
    // The seal texts carry the volume number and a letter, as in LACRE-2-A, so a seal copied into
    // the wrong volume or in the wrong order is noticed.
    for (int i = 1; i <= 2; ++i) {
        auto& v = n.Transp.Vol.Add();
        v.qVol = i;
        v.Lacres.Add().nLacre = QStringLiteral("LACRE-%1-A").arg(i);
        v.Lacres.Add().nLacre = QStringLiteral("LACRE-%1-B").arg(i);
        n.Transp.Reboque.Add().placa = QStringLiteral("REB%1").arg(i);
    }
    n.Cobr.Fat.nFat = QStringLiteral("123");
    n.Cobr.Dup.Add().nDup = QStringLiteral("001");
    // The payment method is left alone on purpose; the group check later expects the default,
    // cash.
    n.pag.Add().vPag = C(50);
    auto& cartao = n.pag.Add();
    cartao.tPag = fpCartaoCredito;
    cartao.vPag = C(30);
    cartao.tpIntegra = tiPagIntegrado;
    cartao.CNPJ = QStringLiteral("01027058000191");
    cartao.tBand = bcMasterCard;
    cartao.cAut = QStringLiteral("AUT123");
    // This third payment has a method but no amount.
    n.pag.Add().tPag = fpValeAlimentacao;
    // The change belongs to the payment list itself, not to one of its elements, so a list copy
    // that handled only the elements would lose it.
    n.pag.vTroco = C(5);
    n.InfAdic.infCpl = QStringLiteral("Troco R$ 5,00");
    n.InfAdic.obsCont.Add().xCampo = QStringLiteral("Caixa");
    n.InfAdic.obsFisco.Add().xCampo = QStringLiteral("Fisco");
    n.InfAdic.procRef.Add().indProc = ipJusticaFederal;
    n.exporta.UFSaidaPais = QStringLiteral("PR");
    n.compra.xPed = QStringLiteral("PED-1");
    n.cana.safra = QStringLiteral("2017/2018");
    n.cana.fordia.Add().dia = 5;
    n.cana.deduc.Add().xDed = QStringLiteral("FRETE");
    n.infNFeSupl.qrCode = QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=1");
    n.signature.DigestValue = QStringLiteral("ZGlnZXN0");
    n.procNFe.nProt = QStringLiteral("135180000000001");
    n.procNFe.cStat = 100;
}

} // namespace

TEST(TNFeModel, EffectiveVersionAndItsAttribute)
{
    // A document that was never given a version already reads as 2.00, both as a number and as an
    // attribute.
    TNFe novo;
    EXPECT_EQ(novo.infNFe.Versao(), 2.00);
    EXPECT_EQ(novo.infNFe.VersaoStr(), QStringLiteral("versao=\"2.00\""));

    // The regional settings of the tests use "," as the decimal separator.
    const struct {
        // A stored version of zero or less reads as 2.00; a positive one is kept. The attribute
        // has two decimals and a dot, so 3.1 becomes 3.10 even where the regional separator is a
        // comma.
        double armazenada;
        double efetiva;
        const char* atributo;
    } casos[] = {
        { 0, 2.00, "versao=\"2.00\"" },
        { -1, 2.00, "versao=\"2.00\"" },
        { 2, 2.00, "versao=\"2.00\"" },
        { 3, 3.00, "versao=\"3.00\"" },
        { 3.1, 3.1, "versao=\"3.10\"" },
        { 4, 4.00, "versao=\"4.00\"" },
    };
    for (const auto& c : casos) {
        TInfNFe i;
        i.SetVersao(c.armazenada);
        EXPECT_EQ(i.Versao(), c.efetiva) << c.armazenada;
        // The text before the number, including the opening quote, is eight characters long, so
        // the version occupies zero-based positions 8 to 11. Changing the attribute's spacing or
        // quoting would break readers that cut it by position.
        EXPECT_EQ(i.VersaoStr(), QString::fromLatin1(c.atributo)) << c.armazenada;
        // The writer takes the bare version from position 9 of the attribute text.
        EXPECT_EQ(i.VersaoStr().mid(8, 4), QString::fromLatin1(c.atributo).mid(8, 4));
    }

    // A copy stores the effective version: an unset one arrives as 2.00.
    for (double armazenada : { 0.0, -1.0 }) {
        TInfNFe origem, destino;
        origem.SetVersao(armazenada);
        // The target first holds 4, so reading 2.00 afterwards proves that the copy overwrote it
        // and did not merely leave a default in place.
        destino.SetVersao(4);
        destino.Assign(origem);
        EXPECT_EQ(destino.Versao(), 2.00);
    }
}

TEST(TNFeModel, NewDocumentDefaults)
{
    TNFe n;
    EXPECT_EQ(n.Emit.CRT, crtRegimeNormal);
    // Both addresses start with the country code and name filled in, so these fields cannot be
    // used to tell whether an address was entered.
    EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(n.Dest.EnderDest.cPais, 1058);
    EXPECT_EQ(n.Emit.EnderEmit.xPais, QStringLiteral("BRASIL"));
    EXPECT_EQ(n.Dest.EnderDest.xPais, QStringLiteral("BRASIL"));
    // A new document is set for production. Code that wants the test environment must say so, as
    // the filling helper does.
    EXPECT_EQ(n.Ide.tpAmb, taProducao);
    EXPECT_EQ(n.Ide.tpEmis, teNormal);
    EXPECT_EQ(n.Ide.tpNF, tnEntrada);
    EXPECT_EQ(n.Ide.indPag, ipVista);
    EXPECT_EQ(n.Ide.cNF, 0);
    EXPECT_EQ(n.Dest.indIEDest, inContribuinte);
    EXPECT_EQ(n.Transp.modFrete, mfContaEmitente);
    EXPECT_EQ(n.pag.vTroco, Currency());
    EXPECT_EQ(n.procNFe.tpAmb, taProducao);
    EXPECT_EQ(n.procNFe.cStat, 0);
    EXPECT_TRUE(n.procNFe.nProt.isEmpty());
    EXPECT_EQ(n.procNFe.dhRecbto, 0.0);

    // The counts are gathered into plain numbers, so a failure shows the count but not the list it
    // came from.
    const int vazias[] = { n.autXML.Count(), n.Det.Count(), n.pag.Count(), n.Ide.NFref.Count(), n.Cobr.Dup.Count(),
        n.Transp.Vol.Count(), n.Transp.Reboque.Count(), n.InfAdic.obsCont.Count(), n.InfAdic.obsFisco.Count(),
        n.InfAdic.procRef.Count(), n.cana.fordia.Count(), n.cana.deduc.Count() };
    for (int c : vazias)
        EXPECT_EQ(c, 0);
}

// The reader stores -2 for a note whose code is 0; the key built from the identification keeps 0.
TEST(TNFeModel, NumericCodeMinusTwoBuildsAKeyWithCodeZero)
{
    TNFe n;
    n.Ide.cUF = 35;
    // The negative marker lets a real code of 0 be told apart from the default 0 of a new
    // document. The key must not print it as it stands.
    n.Ide.cNF = -2;
    n.Ide.modelo = 65;
    n.Ide.serie = 1;
    n.Ide.nNF = 123;
    // Only the year and month reach the key: 10 April 2018 becomes 1804.
    n.Ide.dEmi = EncodeDate(2018, 4, 10);
    n.Emit.CNPJCPF = QStringLiteral("12345678000195");
    QString chave;
    // The emission type is converted to its text code and then to a number; the default teNormal
    // gives the 1 seen in the expected key. The comparison below skips the first three characters
    // and stops after 43 digits, so the final check digit is not compared. The lengths add up as
    // 2+4+14+2+3+9+1+8 = 43.
    ASSERT_TRUE(MontarChaveAcesso(chave, n.Ide.cUF, n.Ide.cNF, n.Emit.CNPJCPF, n.Ide.dEmi,
        TpEmisToStr(n.Ide.tpEmis).toInt(), n.Ide.nNF, n.Ide.serie, n.Ide.modelo));
    // cUF, AAMM, CNPJ, model, series, number, emission type 1, then the eight digits of the code.
    EXPECT_EQ(chave.mid(3, 43), QStringLiteral("3518041234567800019565001000000123100000000"));
}

TEST(TNFeModel, NewItemAndPaymentDefaults)
{
    TNFe n;
    // Add returns the element held by the list, not a copy, as the address comparison shows.
    // Values set through the reference therefore land in the document.
    const auto& d = n.Det.Add();
    EXPECT_EQ(n.Det.Count(), 1);
    EXPECT_EQ(&n.Det.GetItem(0), &d);

    const auto& p = d.Prod;
    for (int c : { p.NVE.Count(), p.DI.Count(), p.detExport.Count(), p.rastro.Count(), p.med.Count(), p.arma.Count() })
        EXPECT_EQ(c, 0);
    EXPECT_EQ(p.IndTot, itSomaTotalNFe);
    EXPECT_EQ(p.comb.encerrante.nBico, 0);
    EXPECT_EQ(p.DI.Count(), 0);

    const auto& t = d.Imposto;
    EXPECT_EQ(t.ICMS.CST, cst00);
    // CSOSN has an explicit empty value, while the CST fields start at a real code. An untouched
    // CST therefore looks the same as one chosen as cst00.
    EXPECT_EQ(t.ICMS.CSOSN, csosnVazio);
    EXPECT_EQ(t.ICMS.orig, oeNacional);
    EXPECT_EQ(t.ICMS.modBC, dbiMargemValorAgregado);
    EXPECT_EQ(t.ICMS.modBCST, dbisPrecoTabelado);
    EXPECT_EQ(t.IPI.CST, ipi00);
    EXPECT_EQ(t.PIS.CST, pis01);
    EXPECT_EQ(t.COFINS.CST, cof01);

    // A new declaration has its own empty list of additions.
    EXPECT_EQ(n.Det.GetItem(0).Prod.DI.Add().adi.Count(), 0);

    // A new payment is cash, yet its card brand already holds a real brand. The brand alone thus
    // does not show that a card was used; look at the payment method first.
    const auto& pg = n.pag.Add();
    EXPECT_EQ(pg.tPag, fpDinheiro);
    EXPECT_EQ(pg.tpIntegra, tiNaoInformado);
    EXPECT_EQ(pg.tBand, bcVisa);
    EXPECT_EQ(n.Transp.Vol.Add().Lacres.Count(), 0);
}

TEST(TNFeModel, CombDescricao)
{
    // The code is read as a number, so "2" and "02" both give "02 - GASOLINA", with the code
    // padded to two digits. Text that is not a number, such as "2A", and numbers outside 1 to 18
    // come back unchanged, without an error. The cases sit on both edges of that range: 0, 1, 18
    // and 19.
    const struct {
        const char* tpComb;
        const char* descricao;
    } casos[] = {
        { "01", "01 - ALCOOL" },
        { "02", "02 - GASOLINA" },
        { "2", "02 - GASOLINA" },
        { "06", "06 - ELETRICO/FONTE INTERNA" },
        { "10", "10 - DIESEL/GAS NATURAL COMBUSTIVEL" },
        { "11", "11 - VIDE/CAMPO/OBSERVACAO" },
        { "17", "17 - GASOLINA/ALCOOL/GAS NATURAL" },
        { "18", "18 - GASOLINA/ELETRICO" },
        { "19", "19" },
        { "0", "0" },
        { "00", "00" },
        { "-2", "-2" },
        { "AB", "AB" },
        { "2A", "2A" },
        { "", "" },
    };
    for (const auto& c : casos) {
        TveicProd v;
        v.tpComb = QString::fromLatin1(c.tpComb);
        EXPECT_EQ(v.CombDescricao(), QString::fromLatin1(c.descricao)) << c.tpComb;
    }
}

TEST(TNFeAssign, DeepCopyIndependentOfTheSource)
{
    // The source has data in its groups and lists and the target is blank, so a group that Assign
    // forgets shows up as a default or an empty list.
    TNFe origem;
    Preencher(origem);
    TNFe copia;
    copia.Assign(origem);

    EXPECT_EQ(copia.infNFe.ID, origem.infNFe.ID);
    EXPECT_EQ(copia.infNFe.VersaoStr(), QStringLiteral("versao=\"4.00\""));
    EXPECT_EQ(copia.Ide.nNF, 123);
    EXPECT_EQ(copia.Ide.dEmi, 43200.5);
    EXPECT_EQ(copia.Ide.tpAmb, taHomologacao);
    // The count is asserted before indexing, because GetItem raises an error on a missing element
    // and would hide the real cause. The same pattern is used for the lists below.
    ASSERT_EQ(copia.Ide.NFref.Count(), 2);
    EXPECT_EQ(copia.Ide.NFref.GetItem(1).RefECF.modelo, ECFModRef2D);
    EXPECT_EQ(copia.Ide.NFref.GetItem(1).RefECF.nCOO, QStringLiteral("000123"));
    EXPECT_EQ(copia.Emit.xNome, QStringLiteral("PADARIA SÃO JOSÉ"));
    EXPECT_EQ(copia.Emit.EnderEmit.cMun, 3550308);
    EXPECT_EQ(copia.Emit.CRT, crtSimplesNacional);
    EXPECT_EQ(copia.Dest.indIEDest, inNaoContribuinte);
    EXPECT_EQ(copia.Retirada.xLgr, QStringLiteral("RUA A"));
    EXPECT_EQ(copia.Entrega.xLgr, QStringLiteral("RUA B"));
    ASSERT_EQ(copia.autXML.Count(), 1);
    ASSERT_EQ(copia.Det.Count(), 2);
    // The second item is inspected rather than the first, so a copy that repeated the first
    // element would fail.
    const auto& d = copia.Det.GetItem(1);
    EXPECT_EQ(d.Prod.nItem, 2);
    EXPECT_EQ(d.Prod.xProd, QStringLiteral("Café ő € ☃"));
    EXPECT_EQ(d.Prod.vUnCom, 1.2345678912);
    EXPECT_EQ(d.Prod.qCom, C(1.5));
    ASSERT_EQ(d.Prod.DI.Count(), 1);
    ASSERT_EQ(d.Prod.DI.GetItem(0).adi.Count(), 2);
    EXPECT_EQ(d.Prod.DI.GetItem(0).adi.GetItem(1).nAdicao, 2);
    EXPECT_EQ(d.Prod.NVE.GetItem(0).NVE, QStringLiteral("AA0001"));
    EXPECT_EQ(d.Prod.detExport.GetItem(0).nRE, QStringLiteral("181234567890"));
    EXPECT_EQ(d.Prod.arma.GetItem(0).nSerie, QStringLiteral("ARM1"));
    EXPECT_EQ(d.Prod.comb.encerrante.nBico, 3);
    // The description is derived from the copied code "02", so this checks the stored field
    // through its method.
    EXPECT_EQ(d.Prod.veicProd.CombDescricao(), QStringLiteral("02 - GASOLINA"));
    EXPECT_EQ(d.Imposto.ICMS.CST, cst60);
    EXPECT_EQ(d.Imposto.PIS.CST, pis49);
    EXPECT_EQ(d.infAdProd, QStringLiteral("item 2"));
    EXPECT_EQ(copia.Total.ICMSTot.vNF, C(100));
    EXPECT_EQ(copia.Total.ISSQNtot.vServ, C(10));
    EXPECT_EQ(copia.Total.retTrib.vRetPIS, C(1));
    EXPECT_EQ(copia.Transp.modFrete, mfSemFrete);
    EXPECT_EQ(copia.Transp.Transporta.xNome, QStringLiteral("TRANSPORTES LTDA"));
    EXPECT_EQ(copia.Transp.veicTransp.placa, QStringLiteral("ABC1234"));
    EXPECT_EQ(copia.Cobr.Fat.nFat, QStringLiteral("123"));
    EXPECT_EQ(copia.Cobr.Dup.GetItem(0).nDup, QStringLiteral("001"));
    EXPECT_EQ(copia.InfAdic.obsCont.GetItem(0).xCampo, QStringLiteral("Caixa"));
    EXPECT_EQ(copia.InfAdic.obsFisco.GetItem(0).xCampo, QStringLiteral("Fisco"));
    EXPECT_EQ(copia.InfAdic.procRef.GetItem(0).indProc, ipJusticaFederal);
    EXPECT_EQ(copia.exporta.UFSaidaPais, QStringLiteral("PR"));
    EXPECT_EQ(copia.compra.xPed, QStringLiteral("PED-1"));
    EXPECT_EQ(copia.cana.fordia.GetItem(0).dia, 5);
    EXPECT_EQ(copia.cana.deduc.GetItem(0).xDed, QStringLiteral("FRETE"));
    EXPECT_EQ(copia.infNFeSupl.qrCode, origem.infNFeSupl.qrCode);
    EXPECT_EQ(copia.signature.DigestValue, QStringLiteral("ZGlnZXN0"));
    EXPECT_EQ(copia.procNFe.nProt, QStringLiteral("135180000000001"));
    EXPECT_EQ(copia.procNFe.cStat, 100);

    // Changing the copy, its lists and their nested lists leaves the source as it was.
    copia.Det.GetItem(0).Prod.xProd = QStringLiteral("OUTRO");
    // Clears the additions two levels below the item. If the copy shared that list, the source's
    // count of 2 further down would drop to 0.
    copia.Det.GetItem(0).Prod.DI.GetItem(0).adi.Clear();
    copia.Det.GetItem(1).Prod.rastro.Add();
    // This extra item brings the copy to three, the number the self-assignment check at the end
    // relies on.
    copia.Det.Add();
    copia.Transp.Vol.GetItem(0).Lacres.GetItem(0).nLacre = QStringLiteral("X");
    // Also drops the change held by the copy's payment list, and the source must still show its
    // own 5.
    copia.pag.Clear();
    copia.Ide.NFref.Clear();
    copia.Emit.EnderEmit.xLgr.clear();
    EXPECT_EQ(origem.Det.Count(), 2);
    EXPECT_EQ(origem.Det.GetItem(0).Prod.xProd, QStringLiteral("Café ő € ☃"));
    EXPECT_EQ(origem.Det.GetItem(0).Prod.DI.GetItem(0).adi.Count(), 2);
    EXPECT_EQ(origem.Det.GetItem(1).Prod.rastro.Count(), 2);
    EXPECT_EQ(origem.Transp.Vol.GetItem(0).Lacres.GetItem(0).nLacre, QStringLiteral("LACRE-1-A"));
    EXPECT_EQ(origem.pag.Count(), 3);
    EXPECT_EQ(origem.pag.vTroco, C(5));
    EXPECT_EQ(origem.Ide.NFref.Count(), 2);
    EXPECT_EQ(origem.Emit.EnderEmit.xLgr, QStringLiteral("RUA DAS FLORES"));

    // And the other way round.
    origem.Det.GetItem(1).Prod.med.Clear();
    origem.InfAdic.obsCont.GetItem(0).xTexto = QStringLiteral("mudou");
    EXPECT_EQ(copia.Det.GetItem(1).Prod.med.Count(), 1);
    EXPECT_TRUE(copia.InfAdic.obsCont.GetItem(0).xTexto.isEmpty());

    // Assigning a document to itself keeps it whole.
    copia.Assign(copia);
    // Assigning to itself must not clear the target before reading the source, since both are the
    // same object: that would leave 0 items instead of the two copied plus the one added.
    EXPECT_EQ(copia.Det.Count(), 3);
}

// Layout 4.00 fields that a copied document must not lose.
TEST(TNFeAssign, Layout400FieldsAreCopied)
{
    using Fn = std::function<void(TNFe&)>;
    using Ler = std::function<QString(const TNFe&)>;
    // Taking the document as auto& lets one accessor serve both functions of a case: the filling
    // one gets a modifiable document and the reading one a constant document. Returning auto& is
    // needed as well, because a returned copy would swallow the changes.
    auto Item = [](auto& n) -> auto&
    {
        return n.Det.GetItem(0);
    };
    // Captures the item accessor by value, so the functions stored in the table carry their own
    // copy of it.
    auto Icms = [Item](auto& n) -> auto&
    {
        return Item(n).Imposto.ICMS;
    };
    auto Tot = [](auto& n) -> auto&
    {
        return n.Total.ICMSTot;
    };
    const struct {
        // Each case pairs a function that sets one field with one that reads it back as text, so a
        // single loop can check fields of different types. To cover a new field, add a case; the
        // name is shown on failure and also decides whether the item-only copy is tried.
        const char* campo;
        Fn preencher;
        Ler ler;
    } casos[] = {
        { "prod.rastro",
            [Item](TNFe& n) {
                // Two lots are added, the second with just a number, so both the values and the
                // element count must survive.
                auto& r = Item(n).Prod.rastro.Add();
                r.nLote = QStringLiteral("LOTE-7");
                r.qLote = C(12.5);
                r.dFab = 43000;
                r.dVal = 43365;
                Item(n).Prod.rastro.Add().nLote = QStringLiteral("LOTE-8");
            },
            [Item](const TNFe& n) {
                // The text starts with the count and then lists each lot, so a lost, extra or
                // reordered lot changes the result even when the remaining values are right.
                QString s = QString::number(Item(n).Prod.rastro.Count());
                for (int i = 0; i < Item(n).Prod.rastro.Count(); ++i) {
                    const auto& r = Item(n).Prod.rastro.GetItem(i);
                    s += QStringLiteral("|%1 %2 %3 %4").arg(r.nLote, M(r.qLote)).arg(r.dFab).arg(r.dVal);
                }
                return s;
            } },
        { "med.cProdANVISA",
            [Item](TNFe& n) { Item(n).Prod.med.GetItem(0).cProdANVISA = QStringLiteral("1099999999999"); },
            [Item](const TNFe& n) { return Item(n).Prod.med.GetItem(0).cProdANVISA; } },
        { "comb.descANP", [Item](TNFe& n) { Item(n).Prod.comb.descANP = QStringLiteral("GLP"); },
            [Item](const TNFe& n) { return Item(n).Prod.comb.descANP; } },
        { "comb.pGLP", [Item](TNFe& n) { Item(n).Prod.comb.pGLP = C(10); },
            [Item](const TNFe& n) { return M(Item(n).Prod.comb.pGLP); } },
        { "comb.pGNn", [Item](TNFe& n) { Item(n).Prod.comb.pGNn = C(20.1234); },
            [Item](const TNFe& n) { return M(Item(n).Prod.comb.pGNn); } },
        { "comb.pGNi", [Item](TNFe& n) { Item(n).Prod.comb.pGNi = C(30); },
            [Item](const TNFe& n) { return M(Item(n).Prod.comb.pGNi); } },
        { "comb.vPart", [Item](TNFe& n) { Item(n).Prod.comb.vPart = C(4.56); },
            [Item](const TNFe& n) { return M(Item(n).Prod.comb.vPart); } },
        { "ICMS.vBCFCP", [Icms](TNFe& n) { Icms(n).vBCFCP = C(100); },
            [Icms](const TNFe& n) { return M(Icms(n).vBCFCP); } },
        { "ICMS.pFCP", [Icms](TNFe& n) { Icms(n).pFCP = C(2); }, [Icms](const TNFe& n) { return M(Icms(n).pFCP); } },
        { "ICMS.vFCP", [Icms](TNFe& n) { Icms(n).vFCP = C(1.5); }, [Icms](const TNFe& n) { return M(Icms(n).vFCP); } },
        { "ICMS.vBCFCPST", [Icms](TNFe& n) { Icms(n).vBCFCPST = C(110); },
            [Icms](const TNFe& n) { return M(Icms(n).vBCFCPST); } },
        { "ICMS.pFCPST", [Icms](TNFe& n) { Icms(n).pFCPST = C(1); },
            [Icms](const TNFe& n) { return M(Icms(n).pFCPST); } },
        { "ICMS.vFCPST", [Icms](TNFe& n) { Icms(n).vFCPST = C(1.1); },
            [Icms](const TNFe& n) { return M(Icms(n).vFCPST); } },
        { "ICMS.vBCFCPSTRet", [Icms](TNFe& n) { Icms(n).vBCFCPSTRet = C(90); },
            [Icms](const TNFe& n) { return M(Icms(n).vBCFCPSTRet); } },
        { "ICMS.pFCPSTRet", [Icms](TNFe& n) { Icms(n).pFCPSTRet = C(2.5); },
            [Icms](const TNFe& n) { return M(Icms(n).pFCPSTRet); } },
        { "ICMS.vFCPSTRet", [Icms](TNFe& n) { Icms(n).vFCPSTRet = C(2.25); },
            [Icms](const TNFe& n) { return M(Icms(n).vFCPSTRet); } },
        { "ICMS.pST", [Icms](TNFe& n) { Icms(n).pST = C(18); }, [Icms](const TNFe& n) { return M(Icms(n).pST); } },
        { "ICMSUFDest.vBCFCPUFDest", [Item](TNFe& n) { Item(n).Imposto.ICMSUFDest.vBCFCPUFDest = C(250); },
            [Item](const TNFe& n) { return M(Item(n).Imposto.ICMSUFDest.vBCFCPUFDest); } },
        { "ICMSTot.vFCP", [Tot](TNFe& n) { Tot(n).vFCP = C(2); }, [Tot](const TNFe& n) { return M(Tot(n).vFCP); } },
        { "ICMSTot.vFCPST", [Tot](TNFe& n) { Tot(n).vFCPST = C(3); },
            [Tot](const TNFe& n) { return M(Tot(n).vFCPST); } },
        { "ICMSTot.vFCPSTRet", [Tot](TNFe& n) { Tot(n).vFCPSTRet = C(4); },
            [Tot](const TNFe& n) { return M(Tot(n).vFCPSTRet); } },
        { "ICMSTot.vIPIDevol", [Tot](TNFe& n) { Tot(n).vIPIDevol = C(3); },
            [Tot](const TNFe& n) { return M(Tot(n).vIPIDevol); } },
        { "pag.vTroco", [](TNFe& n) { n.pag.vTroco = C(5); }, [](const TNFe& n) { return M(n.pag.vTroco); } },
    };
    for (const auto& c : casos) {
        TNFe origem;
        // The accessors index the first item and its first medicine, so these must exist before a
        // case runs; otherwise GetItem would raise an index error.
        origem.Det.Add().Prod.med.Add();
        origem.pag.Add();
        // Read before filling, so the check that follows can prove that the case really changes
        // something. A setter that wrote the default value would make the later comparison pass
        // even if the copy lost the field.
        const QString antes = c.ler(origem);
        c.preencher(origem);
        ASSERT_NE(c.ler(origem), antes) << c.campo;

        TNFe copia;
        copia.Assign(origem);
        EXPECT_EQ(c.ler(copia), c.ler(origem)) << c.campo;

        // An item field also survives the item's own copy.
        if (QByteArray(c.campo).contains("ICMSTot") || QByteArray(c.campo).startsWith("pag."))
            continue;
        // Copies through the list's SetItem, without the document's Assign. The target needs an
        // element first, because SetItem overwrites an existing one and raises an error for a
        // missing index. Totals and payment fields belong to the document, not to an item, so they
        // are skipped above.
        TNFe viaItem;
        viaItem.Det.Add();
        viaItem.Det.SetItem(0, origem.Det.GetItem(0));
        EXPECT_EQ(c.ler(viaItem), c.ler(origem)) << c.campo;
    }
}

// The daily sugar-cane quantity is written with ten decimals: a copy keeps all of them.
TEST(TNFeAssign, DailySupplyKeepsTenDecimals)
{
    TCana origem;
    auto& f = origem.fordia.Add();
    f.dia = 5;
    // These values need more than four decimals: kept to four, 1234.0123456789 would become
    // 1234.0123 and the monthly total below would become 0. Both fields must stay floating point
    // all the way through the copy.
    f.qtde = 1234.0123456789;
    origem.qTotMes = 0.0000000001;
    TCana copia;
    copia.Assign(origem);
    ASSERT_EQ(copia.fordia.Count(), 1);
    EXPECT_EQ(copia.fordia.GetItem(0).qtde, 1234.0123456789);
    EXPECT_EQ(copia.qTotMes, 0.0000000001);
}

TEST(TNFeAssign, AnotherClassIsRefusedAndChangesNothing)
{
    // The pairs below resemble each other in content but are separate classes. Each target gets a
    // recognisable value or element beforehand, so that a partial copy before the refusal can be
    // detected.
    TEmit emitente;
    emitente.xNome = QStringLiteral("EMITENTE");
    TDest dest;
    dest.xNome = QStringLiteral("DESTINATARIO");
    TenderEmit enderEmit;
    TenderDest enderDest;
    enderDest.xLgr = QStringLiteral("RUA");
    TRetirada retirada;
    TEntrega entrega;
    entrega.xLgr = QStringLiteral("ENTREGA");
    TDetCollection det;
    TNFrefCollection nfref;
    nfref.Add();
    TobsContCollectionItem obsCont;
    TobsFiscoCollectionItem obsFisco;
    obsFisco.xTexto = QStringLiteral("F");
    TveicTransp veic;
    TreboqueCollectionItem reboque;
    reboque.placa = QStringLiteral("REB1");
    TNFe nfe;
    nfe.Ide.nNF = 7;
    TProcNFe proc;
    proc.nProt = QStringLiteral("1");

    const struct {
        // Source and target are references to the base class, so the compiler accepts pairs that
        // do not match and the refusal has to happen at run time, naming both real classes.
        const TPersistent& origem;
        TPersistent& destino;
        const char* mensagem;
        std::function<bool()> intacto;
    } casos[] = {
        { emitente, dest, "Cannot assign a TEmit to a TDest",
            [&] { return dest.xNome == QStringLiteral("DESTINATARIO"); } },
        { enderEmit, enderDest, "Cannot assign a TenderEmit to a TenderDest",
            [&] { return enderDest.xLgr == QStringLiteral("RUA"); } },
        { retirada, entrega, "Cannot assign a TRetirada to a TEntrega",
            [&] { return entrega.xLgr == QStringLiteral("ENTREGA"); } },
        { det, nfref, "Cannot assign a TDetCollection to a TNFrefCollection", [&] { return nfref.Count() == 1; } },
        { obsCont, obsFisco, "Cannot assign a TobsContCollectionItem to a TobsFiscoCollectionItem",
            [&] { return obsFisco.xTexto == QStringLiteral("F"); } },
        { veic, reboque, "Cannot assign a TveicTransp to a TreboqueCollectionItem",
            [&] { return reboque.placa == QStringLiteral("REB1"); } },
        { proc, nfe, "Cannot assign a TProcNFe to a TNFe", [&] { return nfe.Ide.nNF == 7; } },
        { nfe, proc, "Cannot assign a TNFe to a TProcNFe", [&] { return proc.nProt == QStringLiteral("1"); } },
        { nfe.Emit, nfe.Ide, "Cannot assign a TEmit to a TIde", [&] { return nfe.Ide.nNF == 7; } },
    };
    for (const auto& c : casos) {
        // The message is checked first and the target afterwards: a refused Assign must leave the
        // target as it was, not half overwritten.
        EXPECT_EQ(Mensagem([&] { c.destino.Assign(c.origem); }), QString::fromLatin1(c.mensagem));
        EXPECT_TRUE(c.intacto()) << c.mensagem;
    }
    // Also fixes the exception type, which the message comparison above does not check.
    EXPECT_THROW(dest.Assign(emitente), EConvertError);
}

TEST(TNFeCollection, IndexOutOfRange)
{
    // With two items the valid indexes are 0 and 1, so 2 is the first one past the end. The table
    // covers it together with a negative index, empty lists, a nested list and the constant
    // version of GetItem.
    TNFe n;
    n.Det.Add();
    n.Det.Add();
    TDetCollectionItem item;
    const struct {
        std::function<void()> acesso;
        const char* mensagem;
    } casos[] = {
        { [&] { n.Det.GetItem(2); }, "List index out of bounds (2)" },
        { [&] { n.Det.GetItem(-1); }, "List index out of bounds (-1)" },
        { [&] { n.Det.Items(5); }, "List index out of bounds (5)" },
        { [&] { n.Det.SetItem(2, item); }, "List index out of bounds (2)" },
        { [&] { n.pag.GetItem(0); }, "List index out of bounds (0)" },
        { [&] { std::as_const(n).autXML.GetItem(0); }, "List index out of bounds (0)" },
        { [&] { n.Det.GetItem(0).Prod.DI.Add().adi.GetItem(0); }, "List index out of bounds (0)" },
    };
    for (const auto& c : casos)
        EXPECT_EQ(Mensagem(c.acesso), QString::fromLatin1(c.mensagem));
    // Callers may catch this particular type, so it is checked apart from the message.
    EXPECT_THROW(n.Transp.Vol.GetItem(0), EListError);
    // The rejected reads and the rejected SetItem must not have grown the list.
    EXPECT_EQ(n.Det.Count(), 2);
}

TEST(TNFeCollection, SetItemAndListPropertyCopyIntoTheOwnedObjects)
{
    TNFe n;
    auto& alvo = n.Det.Add();
    alvo.Prod.cProd = QStringLiteral("VELHO");
    TDetCollectionItem novo;
    novo.Prod.cProd = QStringLiteral("NOVO");
    novo.Prod.rastro.Add().nLote = QStringLiteral("L");
    // Overwrites the element in place. The address check that follows shows that references taken
    // earlier, such as alvo, still point to the list's element and see the new values.
    n.Det.SetItem(0, novo);
    EXPECT_EQ(&n.Det.GetItem(0), &alvo);
    EXPECT_EQ(alvo.Prod.cProd, QStringLiteral("NOVO"));
    EXPECT_EQ(alvo.Prod.rastro.GetItem(0).nLote, QStringLiteral("L"));
    // Changing the source's lot afterwards must not reach the element: the nested list was copied,
    // not shared.
    novo.Prod.rastro.GetItem(0).nLote = QStringLiteral("M");
    EXPECT_EQ(alvo.Prod.rastro.GetItem(0).nLote, QStringLiteral("L"));

    // Setting a list property copies the elements; both lists stay independent.
    TNFe outro;
    Preencher(outro);
    const TDetCollection* propria = &n.Det;
    // Replaces the content instead of appending: the list held one item and must now hold the two
    // from the other document, not three.
    n.Det = outro.Det;
    EXPECT_EQ(&n.Det, propria);
    ASSERT_EQ(n.Det.Count(), 2);
    n.Det.GetItem(0).Prod.cProd = QStringLiteral("MUDOU");
    // Clearing the target destroys its own elements; the other document must still have its two
    // items, with the first code still P1.
    n.Det.Clear();
    EXPECT_EQ(outro.Det.Count(), 2);
    EXPECT_EQ(outro.Det.GetItem(0).Prod.cProd, QStringLiteral("P1"));

    // The same through Assign, and a list into itself.
    n.autXML.Assign(outro.autXML);
    EXPECT_EQ(n.autXML.GetItem(0).CNPJCPF, QStringLiteral("99888777000166"));
    // A list assigned to itself must keep its element, so it cannot be emptied before being read.
    n.autXML.Assign(n.autXML);
    EXPECT_EQ(n.autXML.Count(), 1);
}

TEST(TNFeAssign, TransportVolumesWithSealsAndTrailers)
{
    TNFe n;
    Preencher(n);
    TTransp copia;
    // An older volume is already in the target. After the copy it must be gone, which the count of
    // 2 and the empty esp field of each volume confirm.
    copia.Vol.Add().esp = QStringLiteral("ANTIGO");
    copia.Assign(n.Transp);
    ASSERT_EQ(copia.Vol.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto& v = copia.Vol.GetItem(i);
        EXPECT_EQ(v.qVol, i + 1);
        EXPECT_TRUE(v.esp.isEmpty());
        ASSERT_EQ(v.Lacres.Count(), 2);
        EXPECT_EQ(v.Lacres.GetItem(0).nLacre, QStringLiteral("LACRE-%1-A").arg(i + 1));
        EXPECT_EQ(v.Lacres.GetItem(1).nLacre, QStringLiteral("LACRE-%1-B").arg(i + 1));
    }
    ASSERT_EQ(copia.Reboque.Count(), 2);
    EXPECT_EQ(copia.Reboque.GetItem(1).placa, QStringLiteral("REB2"));

    // Changes the copy at both depths, a seal list within a volume and a trailer, and then reads
    // the source to show that neither is shared.
    copia.Vol.GetItem(1).Lacres.Add();
    copia.Reboque.GetItem(0).placa = QStringLiteral("X");
    EXPECT_EQ(n.Transp.Vol.GetItem(1).Lacres.Count(), 2);
    EXPECT_EQ(n.Transp.Reboque.GetItem(0).placa, QStringLiteral("REB1"));
}

TEST(TNFeAssign, Layout400PaymentGroupCopiedWhole)
{
    TNFe n;
    Preencher(n);
    // Shared check for the complete payment group. A failed ASSERT leaves just this lambda, not
    // the calling test, so the remaining copies are still checked.
    auto conferir = [](const TpagCollection& p) {
        ASSERT_EQ(p.Count(), 3);
        EXPECT_EQ(p.vTroco, C(5));
        EXPECT_EQ(p.GetItem(0).tPag, fpDinheiro);
        EXPECT_EQ(p.GetItem(0).vPag, C(50));
        const auto& c = p.GetItem(1);
        EXPECT_EQ(c.tPag, fpCartaoCredito);
        EXPECT_EQ(c.vPag, C(30));
        EXPECT_EQ(c.tpIntegra, tiPagIntegrado);
        EXPECT_EQ(c.CNPJ, QStringLiteral("01027058000191"));
        EXPECT_EQ(c.tBand, bcMasterCard);
        EXPECT_EQ(c.cAut, QStringLiteral("AUT123"));
        EXPECT_EQ(p.GetItem(2).tPag, fpValeAlimentacao);
    };

    TNFe copia;
    // The same group is copied in three ways: with the whole document, by assigning the list
    // member, and by Assign on a list that belongs to no document. All three must carry the change
    // as well as the payments.
    copia.Assign(n);
    conferir(copia.pag);

    TNFe outra;
    outra.pag = n.pag;
    conferir(outra.pag);

    TpagCollection avulsa;
    avulsa.Assign(n.pag);
    conferir(avulsa);

    // Emptying the group also drops its change; the source keeps its own.
    avulsa.Clear();
    EXPECT_EQ(avulsa.Count(), 0);
    EXPECT_EQ(avulsa.vTroco, Currency());
    conferir(n.pag);
}

TEST(TProcNFe, NewRecordAndCopy)
{
    // A new record looks like one with no answer yet: status 0, no date and empty texts, although
    // the environment already reads as production.
    TProcNFe novo;
    EXPECT_EQ(novo.tpAmb, taProducao);
    EXPECT_EQ(novo.cStat, 0);
    EXPECT_EQ(novo.dhRecbto, 0.0);
    for (const QString* s : { &novo.PathNFe, &novo.PathRetConsReciNFe, &novo.PathRetConsSitNFe, &novo.verAplic,
             &novo.chNFe, &novo.nProt, &novo.digVal, &novo.xMotivo, &novo.Versao, &novo.XML_NFe, &novo.XML_prot })
        EXPECT_TRUE(s->isEmpty());

    TProcNFe origem;
    // The three paths get different values, so a copy that mixed them up would fail.
    origem.PathNFe = QStringLiteral("a.xml");
    origem.PathRetConsReciNFe = QStringLiteral("b.xml");
    origem.PathRetConsSitNFe = QStringLiteral("c.xml");
    origem.tpAmb = taHomologacao;
    origem.verAplic = QStringLiteral("SP_NFCE_PL_009_V400");
    origem.chNFe = QStringLiteral("35180412345678000190650010000001231000001238");
    origem.dhRecbto = TDateTime(43200.75);
    origem.nProt = QStringLiteral("135180000000001");
    origem.digVal = QStringLiteral("ZGlnZXN0");
    origem.cStat = 100;
    origem.xMotivo = QStringLiteral("Autorizado o uso da NF-e");
    origem.Versao = QStringLiteral("4.00");
    origem.XML_NFe = QStringLiteral("<NFe/>");
    origem.XML_prot = QStringLiteral("<protNFe/>");
    // Puts text into the record's XML writer, which is working state and not data; the last check
    // expects the copy's writer to stay empty.
    origem.Gerador.ArquivoFormatoXML = "<do-escritor/>";

    TProcNFe copia;
    // The target is new, so each expected value below can come only from the source.
    copia.Assign(origem);
    EXPECT_EQ(copia.PathNFe, origem.PathNFe);
    EXPECT_EQ(copia.PathRetConsReciNFe, origem.PathRetConsReciNFe);
    EXPECT_EQ(copia.PathRetConsSitNFe, origem.PathRetConsSitNFe);
    EXPECT_EQ(copia.tpAmb, taHomologacao);
    EXPECT_EQ(copia.verAplic, origem.verAplic);
    EXPECT_EQ(copia.chNFe, origem.chNFe);
    EXPECT_EQ(copia.dhRecbto, 43200.75);
    EXPECT_EQ(copia.nProt, origem.nProt);
    EXPECT_EQ(copia.digVal, origem.digVal);
    EXPECT_EQ(copia.cStat, 100);
    EXPECT_EQ(copia.xMotivo, origem.xMotivo);
    EXPECT_EQ(copia.Versao, origem.Versao);
    EXPECT_EQ(copia.XML_NFe, origem.XML_NFe);
    EXPECT_EQ(copia.XML_prot, origem.XML_prot);
    // The writer is the record's own.
    EXPECT_TRUE(copia.Gerador.ArquivoFormatoXML.isEmpty());
}
