// The NF-e reader: the hand-written documents read and written again, the processed document,
// the reading rules on small documents, and text that is malformed or cut short.
#include "fiscal/nfce/dfeNFeR.h"
#include "fiscal/nfce/dfeNFeW.h"
#include "nfe_goldens.h"
#include "nfew_support.h"
#include "platform/sys/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace dfeNFe;
using namespace nfew_teste;

namespace {

class NFeR : public ::testing::Test {
protected:
    TFusoFixo fuso;
};

const char* const kIdNota = "NFe35170511222333000181650010000001011123456788";

// A small document around Corpo, its attributes in the quote given.
QByteArray Documento(const QByteArray& Corpo, const QByteArray& Versao = "4.00", char Aspa = '"')
{
    const QByteArray q(1, Aspa);
    return "<NFe xmlns=" + q + "http://www.portalfiscal.inf.br/nfe" + q + "><infNFe versao=" + q + Versao + q
        + " Id=" + q + kIdNota + q + ">" + Corpo + "</infNFe></NFe>";
}

QByteArray ItemXml(int n, const QByteArray& Prod, const QByteArray& Imposto = QByteArray())
{
    return "<det nItem=\"" + QByteArray::number(n) + "\"><prod><cProd>" + QByteArray::number(n) + "</cProd>" + Prod
        + "</prod><imposto>" + Imposto + "</imposto></det>";
}

const QByteArray kTotal = "<total><ICMSTot><vNF>1.00</vNF></ICMSTot></total>";

QString Erro(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

void LerNota(TNFe& n, const QByteArray& Xml)
{
    TNFeR r(&n);
    r.Leitor.Arquivo = Xml;
    r.LerXml();
}

TEST_F(NFeR, HandWrittenDocumentsReadAndWrittenAgainGiveTheSameBytes)
{
    const struct {
        const char* nome;
        const QByteArray* xml;
    } casos[] = {
        { "NFC-e 4.00", &kNFCe400 },
        { "NFC-e 3.10", &kNFCe310 },
        { "NF-e 4.00", &kNFe400 },
        { "NF-e 2.00", &kNFe200 },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TNFe n;
        n.SetXMLString(*c.xml);
        EXPECT_EQ(n.XMLOriginal(), *c.xml);
        EXPECT_EQ(Escrever(n).toStdString(), c.xml->toStdString());
        EXPECT_EQ(n.GerarXML(false).toStdString(), c.xml->toStdString());
    }
}

TEST_F(NFeR, FieldsOfTheNFCeComeBackAsWritten)
{
    TNFe n;
    n.SetXMLString(kNFCe400);
    EXPECT_EQ(n.infNFe.ID, QString::fromLatin1(kIdNota));
    EXPECT_DOUBLE_EQ(n.infNFe.Versao(), 4.00);
    EXPECT_EQ(n.Ide.cNF, 12345678);
    EXPECT_EQ(n.Ide.modelo, 65);
    EXPECT_EQ(n.Ide.dEmi.ToQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), "2017-05-02 10:15:00");
    EXPECT_EQ(n.Emit.EnderEmit.xMun, "SAO PAULO");
    EXPECT_EQ(n.Dest.CNPJCPF, "12345678909");
    EXPECT_EQ(n.Dest.indIEDest, inNaoContribuinte);
    ASSERT_EQ(n.Det.Count(), 2);
    EXPECT_EQ(n.Det.Items(1).Prod.xProd, "FEIJAO PRETO 1KG");
    EXPECT_EQ(n.Det.Items(1).Prod.CEST, "1700100");
    EXPECT_DOUBLE_EQ(n.Det.Items(1).Prod.vUnCom, 8.99);
    EXPECT_EQ(n.Det.Items(1).Imposto.ICMS.CST, cst60);
    EXPECT_EQ(n.Total.ICMSTot.vNF, Currency(38.49));
    ASSERT_EQ(n.pag.Count(), 2);
    EXPECT_EQ(n.pag.Items(1).tPag, fpCartaoCredito);
    EXPECT_EQ(n.pag.Items(1).cAut, "123456");
    EXPECT_EQ(n.pag.vTroco, Currency(10));
    EXPECT_EQ(n.infNFeSupl.qrCode,
        "https://www.nfce.fazenda.sp.gov.br/qrcode?p=35170511222333000181650010000001011123456788|2|1|1|"
        "0123456789ABCDEF0123456789ABCDEF01234567");
    EXPECT_EQ(n.signature.URI, QStringLiteral("#") + QString::fromLatin1(kIdNota));
    EXPECT_EQ(n.signature.DigestValue, "AAAA");
}

TEST_F(NFeR, ProcessedDocumentGivesTheBareModelAndItsProtocol)
{
    const QByteArray prot = "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL_009</verAplic>"
                            "<chNFe>35170511222333000181650010000001011123456788</chNFe>"
                            "<dhRecbto>2017-05-02T10:16:30-03:00</dhRecbto><nProt>135170000012345</nProt>"
                            "<digVal>AAAA</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
                            "</infProt></protNFe>";
    const QByteArray proc
        = "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + kNFCe400 + prot + "</nfeProc>";
    TNFe nu, processada;
    nu.SetXMLString(kNFCe400);
    processada.SetXMLString(proc);

    const TProcNFe& p = processada.procNFe;
    EXPECT_EQ(p.tpAmb, taHomologacao);
    EXPECT_EQ(p.verAplic, "SP_NFE_PL_009");
    EXPECT_EQ(p.chNFe, "35170511222333000181650010000001011123456788");
    EXPECT_EQ(p.dhRecbto.ToQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), "2017-05-02 10:16:30");
    EXPECT_EQ(p.nProt, "135170000012345");
    EXPECT_EQ(p.cStat, 100);
    EXPECT_EQ(p.xMotivo, "Autorizado o uso da NF-e");
    EXPECT_TRUE(nu.procNFe.nProt.isEmpty());

    // Everything else is the same note: without the protocol both write the same bytes.
    TProcNFe vazio;
    processada.procNFe.Assign(vazio);
    EXPECT_EQ(Escrever(processada).toStdString(), Escrever(nu).toStdString());
}

TEST_F(NFeR, DocumentLevelReadingRules)
{
    struct Caso {
        const char* nome;
        QByteArray xml;
        std::function<void(TNFe&)> antes; // the note before reading
        std::function<void(const TNFe&)> conferir;
    };
    const QByteArray emitSemPais = "<emit><CNPJ>11222333000181</CNPJ><enderEmit><xLgr>RUA</xLgr></enderEmit></emit>";
    const Caso casos[] = {
        { "single quotes throughout",
            Documento("<ide><cNF>12345678</cNF></ide><det nItem='7'><prod><xProd>PAO</xProd></prod></det>" + kTotal,
                "4.00", '\''),
            nullptr,
            [](const TNFe& n) {
                EXPECT_DOUBLE_EQ(n.infNFe.Versao(), 4.00);
                EXPECT_EQ(n.infNFe.ID, QString::fromLatin1(kIdNota));
                ASSERT_EQ(n.Det.Count(), 1);
                EXPECT_EQ(n.Det.Items(0).Prod.xProd, "PAO");
            } },
        { "version with a decimal comma", Documento("", "3,10"), nullptr,
            [](const TNFe& n) { EXPECT_DOUBLE_EQ(n.infNFe.Versao(), 3.1); } },
        { "no dest: not a contributor", Documento(emitSemPais), nullptr,
            [](const TNFe& n) { EXPECT_EQ(n.Dest.indIEDest, inNaoContribuinte); } },
        { "2.00 dest without indIEDest keeps the note's", Documento("<dest><CNPJ>11444777000161</CNPJ></dest>", "2.00"),
            [](TNFe& n) { n.Dest.indIEDest = inIsento; },
            [](const TNFe& n) {
                EXPECT_EQ(n.Dest.indIEDest, inIsento);
                EXPECT_EQ(n.Dest.CNPJCPF, "11444777000161");
            } },
        { "address without country: Brazil", Documento(emitSemPais),
            [](TNFe& n) {
                n.Emit.EnderEmit.cPais = 0;
                n.Emit.EnderEmit.xPais.clear();
            },
            [](const TNFe& n) {
                EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
                EXPECT_EQ(n.Emit.EnderEmit.xPais, "BRASIL");
                EXPECT_EQ(n.Emit.EnderEmit.xLgr, "RUA");
            } },
        { "cNF 0 keeps the code 0 in the key", Documento("<ide><cNF>0</cNF></ide>"), nullptr,
            [](const TNFe& n) { EXPECT_EQ(n.Ide.cNF, -2); } },
        { "cNF as written", Documento("<ide><cNF>12345678</cNF></ide>"), nullptr,
            [](const TNFe& n) { EXPECT_EQ(n.Ide.cNF, 12345678); } },
        { "CDATA qrCode stored without its markers",
            Documento("") + "<infNFeSupl><qrCode><![CDATA[https://x.gov.br/q?p=1&a=2|3]]></qrCode></infNFeSupl>",
            nullptr, [](const TNFe& n) { EXPECT_EQ(n.infNFeSupl.qrCode, "https://x.gov.br/q?p=1&a=2|3"); } },
        { "3.10: two pag groups, two payments",
            Documento("<pag><tPag>01</tPag><vPag>5.00</vPag></pag><pag><tPag>04</tPag><vPag>7.50</vPag>"
                      "<card><tBand>02</tBand></card></pag>",
                "3.10"),
            nullptr,
            [](const TNFe& n) {
                ASSERT_EQ(n.pag.Count(), 2);
                EXPECT_EQ(n.pag.Items(0).tPag, fpDinheiro);
                EXPECT_EQ(n.pag.Items(0).vPag, Currency(5));
                EXPECT_EQ(n.pag.Items(1).tPag, fpCartaoDebito);
                EXPECT_EQ(n.pag.Items(1).vPag, Currency(7.5));
                EXPECT_EQ(n.pag.Items(1).tBand, bcMasterCard);
            } },
        { "4.00: three detPag and the change",
            Documento("<pag><detPag><tPag>01</tPag><vPag>50.00</vPag></detPag><detPag><tPag>03</tPag>"
                      "<vPag>20.00</vPag><card><tpIntegra>2</tpIntegra><cAut>A1</cAut></card></detPag>"
                      "<detPag><tPag>04</tPag><vPag>10.00</vPag></detPag><vTroco>4.50</vTroco></pag>"),
            nullptr,
            [](const TNFe& n) {
                ASSERT_EQ(n.pag.Count(), 3);
                EXPECT_EQ(n.pag.Items(0).vPag, Currency(50));
                EXPECT_EQ(n.pag.Items(1).tPag, fpCartaoCredito);
                EXPECT_EQ(n.pag.Items(1).tpIntegra, tiPagNaoIntegrado);
                EXPECT_EQ(n.pag.Items(1).cAut, "A1");
                EXPECT_TRUE(n.pag.Items(2).cAut.isEmpty());
                EXPECT_EQ(n.pag.Items(2).tPag, fpCartaoDebito);
                EXPECT_EQ(n.pag.vTroco, Currency(4.5));
            } },
        { "2.00: payments left untouched", Documento("<pag><tPag>04</tPag><vPag>7.50</vPag></pag>", "2.00"),
            [](TNFe& n) { n.pag.Add().vPag = Currency(3); },
            [](const TNFe& n) {
                ASSERT_EQ(n.pag.Count(), 1);
                EXPECT_EQ(n.pag.Items(0).vPag, Currency(3));
            } },
        { "groups the text lacks keep the note's", Documento("<emit><CNPJ>11222333000181</CNPJ></emit>"),
            [](TNFe& n) {
                n.compra.xPed = QStringLiteral("P1");
                n.Avulsa.xOrgao = QStringLiteral("SEFAZ");
                n.autXML.Add().CNPJCPF = QStringLiteral("1");
            },
            [](const TNFe& n) {
                EXPECT_EQ(n.compra.xPed, "P1");
                EXPECT_EQ(n.Avulsa.xOrgao, "SEFAZ");
                EXPECT_EQ(n.autXML.Count(), 0); // lists hold only the document's
            } },
        { "transport, billing, observations, sugar cane",
            Documento("<transp><modFrete>1</modFrete><retTransp><vServ>10.00</vServ><CFOP>5353</CFOP>"
                      "<cMunFG>3550308</cMunFG></retTransp><reboque><placa>AAA1111</placa></reboque><reboque>"
                      "<placa>BBB2222</placa></reboque><vol><qVol>1</qVol><lacres><nLacre>L1</nLacre></lacres>"
                      "<lacres><nLacre>L2</nLacre></lacres></vol></transp><cobr><fat><nFat>F1</nFat>"
                      "<vLiq>9.00</vLiq></fat><dup><nDup>001</nDup><dVenc>2017-06-02</dVenc><vDup>4.50</vDup></dup>"
                      "<dup><nDup>002</nDup><vDup>4.50</vDup></dup></cobr><infAdic><infCpl>A &amp; B</infCpl>"
                      "<obsCont xCampo=\"Caixa\"><xTexto>3</xTexto></obsCont><procRef><nProc>77</nProc>"
                      "<indProc>1</indProc></procRef></infAdic><cana><safra>2016/2017</safra>"
                      "<forDia dia=\"2\"><qtde>1.1234567891</qtde></forDia><forDia dia=\"3\"><qtde>2</qtde>"
                      "</forDia><qTotMes>3.1234567891</qTotMes><deduc><xDed>TAXA</xDed><vDed>1.00</vDed></deduc>"
                      "</cana>"),
            nullptr,
            [](const TNFe& n) {
                EXPECT_EQ(n.Transp.modFrete, mfContaDestinatario);
                EXPECT_EQ(n.Transp.retTransp.cMunFG, 3550308);
                EXPECT_EQ(n.Transp.retTransp.CFOP, "5353");
                ASSERT_EQ(n.Transp.Reboque.Count(), 2);
                EXPECT_EQ(n.Transp.Reboque.Items(1).placa, "BBB2222");
                ASSERT_EQ(n.Transp.Vol.Count(), 1);
                ASSERT_EQ(n.Transp.Vol.Items(0).Lacres.Count(), 2);
                EXPECT_EQ(n.Transp.Vol.Items(0).Lacres.Items(1).nLacre, "L2");
                EXPECT_EQ(n.Cobr.Fat.nFat, "F1");
                ASSERT_EQ(n.Cobr.Dup.Count(), 2);
                EXPECT_EQ(n.Cobr.Dup.Items(0).dVenc.ToQDate(), QDate(2017, 6, 2));
                EXPECT_EQ(n.InfAdic.infCpl, "A & B");
                ASSERT_EQ(n.InfAdic.obsCont.Count(), 1);
                EXPECT_EQ(n.InfAdic.obsCont.Items(0).xCampo, "Caixa");
                EXPECT_EQ(n.InfAdic.procRef.Items(0).indProc, ipJusticaFederal);
                ASSERT_EQ(n.cana.fordia.Count(), 2);
                EXPECT_EQ(n.cana.fordia.Items(1).dia, 3);
                EXPECT_DOUBLE_EQ(n.cana.fordia.Items(0).qtde, 1.1234567891);
                EXPECT_DOUBLE_EQ(n.cana.qTotMes, 3.1234567891);
                EXPECT_EQ(n.cana.deduc.Items(0).xDed, "TAXA");
            } },
        { "signature written with a namespace prefix",
            Documento("<ide><cNF>1</cNF></ide>")
                + "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo>"
                  "<ds:Reference URI=\"#NFe1\"><ds:DigestValue>DIG=</ds:DigestValue></ds:Reference>"
                  "</ds:SignedInfo><ds:SignatureValue>SIG=</ds:SignatureValue><ds:KeyInfo><ds:X509Data>"
                  "<ds:X509Certificate>CERT=</ds:X509Certificate></ds:X509Data></ds:KeyInfo></ds:Signature>",
            nullptr,
            [](const TNFe& n) {
                EXPECT_EQ(n.signature.URI, "#NFe1");
                EXPECT_EQ(n.signature.DigestValue, "DIG=");
                EXPECT_EQ(n.signature.SignatureValue, "SIG=");
                EXPECT_EQ(n.signature.X509Certificate, "CERT=");
            } },
        { "boleto and no-payment codes of layout 4.00",
            Documento("<pag><detPag><tPag>15</tPag><vPag>5.00</vPag></detPag><detPag><tPag>90</tPag></detPag></pag>"),
            nullptr,
            [](const TNFe& n) {
                ASSERT_EQ(n.pag.Count(), 2);
                EXPECT_EQ(n.pag.Items(0).tPag, fpBoletoBancario);
                EXPECT_EQ(n.pag.Items(0).vPag, Currency(5));
                EXPECT_EQ(n.pag.Items(1).tPag, fpSemPagamento);
                EXPECT_EQ(n.pag.Items(1).vPag, Currency(0));
            } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TNFe n;
        if (c.antes)
            c.antes(n);
        LerNota(n, c.xml);
        c.conferir(n);
    }
}

TEST_F(NFeR, ItemReadingRules)
{
    struct Caso {
        const char* nome;
        QByteArray itens;
        std::function<void(const TNFe&)> conferir;
        QByteArray ide = "<ide><tpNF>1</tpNF></ide>";
    };
    const Caso casos[] = {
        { "items numbered 5 and 9 become 1 and 2", ItemXml(5, "<xProd>A</xProd>") + ItemXml(9, "<xProd>B</xProd>"),
            [](const TNFe& n) {
                ASSERT_EQ(n.Det.Count(), 2);
                EXPECT_EQ(n.Det.Items(0).Prod.nItem, 1);
                EXPECT_EQ(n.Det.Items(1).Prod.nItem, 2);
                EXPECT_EQ(n.Det.Items(1).Prod.xProd, "B");
                EXPECT_EQ(n.Det.Items(1).Prod.cProd, "9");
            } },
        { "CR LF inside an item is dropped",
            "<det nItem=\"1\">\r\n<prod><xProd>ARROZ\r\n TIPO 1</xProd>\r\n</prod></det>",
            [](const TNFe& n) {
                ASSERT_EQ(n.Det.Count(), 1);
                EXPECT_EQ(n.Det.Items(0).Prod.xProd, "ARROZ TIPO 1");
            } },
        { "indTot 0, 1 and absent",
            ItemXml(1, "<indTot>0</indTot>") + ItemXml(2, "<indTot>1</indTot>") + ItemXml(3, "<xProd>C</xProd>"),
            [](const TNFe& n) {
                ASSERT_EQ(n.Det.Count(), 3);
                EXPECT_EQ(n.Det.Items(0).Prod.IndTot, itNaoSomaTotalNFe);
                EXPECT_EQ(n.Det.Items(1).Prod.IndTot, itSomaTotalNFe);
                EXPECT_EQ(n.Det.Items(2).Prod.IndTot, itSomaTotalNFe);
            } },
        { "ICMS variants settled after reading",
            ItemXml(1, "", "<ICMS><ICMS10><orig>0</orig><CST>10</CST></ICMS10></ICMS>")
                + ItemXml(2, "", "<ICMS><ICMSPart><orig>0</orig><CST>10</CST><UFST>RJ</UFST></ICMSPart></ICMS>")
                + ItemXml(3, "", "<ICMS><ICMSPart><orig>1</orig><CST>90</CST><UFST>MG</UFST></ICMSPart></ICMS>")
                + ItemXml(4, "", "<ICMS><ICMSST><orig>0</orig><CST>41</CST><vBCSTRet>10.00</vBCSTRet></ICMSST></ICMS>")
                + ItemXml(5, "", "<ICMS><ICMS40><orig>0</orig><CST>41</CST></ICMS40></ICMS>")
                + ItemXml(6, "", "<ICMS><ICMSSN102><orig>2</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>"),
            [](const TNFe& n) {
                ASSERT_EQ(n.Det.Count(), 6);
                EXPECT_EQ(n.Det.Items(0).Imposto.ICMS.CST, cst10);
                EXPECT_EQ(n.Det.Items(1).Imposto.ICMS.CST, cstPart10);
                EXPECT_EQ(n.Det.Items(1).Imposto.ICMS.UFST, "RJ");
                EXPECT_EQ(n.Det.Items(2).Imposto.ICMS.CST, cstPart90);
                EXPECT_EQ(n.Det.Items(3).Imposto.ICMS.CST, cstRep41);
                EXPECT_EQ(n.Det.Items(4).Imposto.ICMS.CST, cst41);
                EXPECT_EQ(n.Det.Items(5).Imposto.ICMS.CST, cst00);
                EXPECT_EQ(n.Det.Items(5).Imposto.ICMS.CSOSN, csosn102);
                EXPECT_EQ(n.Det.Items(5).Imposto.ICMS.orig, oeEstrangeiraAdquiridaBrasil);
            } },
        { "IPI preset from an incoming note",
            ItemXml(1, "", "<IPI><cEnq>999</cEnq></IPI>")
                + ItemXml(2, "", "<IPI><cEnq>999</cEnq><IPINT><CST>52</CST></IPINT></IPI>")
                + ItemXml(3, "",
                    "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>10.00</vBC><pIPI>5.00</pIPI><vIPI>0.50</vIPI>"
                    "</IPITrib></IPI>"),
            [](const TNFe& n) {
                ASSERT_EQ(n.Det.Count(), 3);
                EXPECT_EQ(n.Det.Items(0).Imposto.IPI.CST, ipi53);
                EXPECT_EQ(n.Det.Items(1).Imposto.IPI.CST, ipi52);
                EXPECT_EQ(n.Det.Items(2).Imposto.IPI.CST, ipi50);
                EXPECT_EQ(n.Det.Items(2).Imposto.IPI.vIPI, Currency(0.5));
            },
            "<ide><tpNF>0</tpNF></ide>" },
        { "IPI preset from an outgoing note", ItemXml(1, "", "<IPI><cEnq>999</cEnq></IPI>"),
            [](const TNFe& n) { EXPECT_EQ(n.Det.Items(0).Imposto.IPI.CST, ipi03); } },
        { "fuel state of consumption",
            ItemXml(1, "<comb><cProdANP>320102001</cProdANP><UFCons>SP</UFCons></comb>")
                + ItemXml(2,
                    "<comb><cProdANP>1</cProdANP><ICMSCons><vBCICMSSTCons>1.00</vBCICMSSTCons>"
                    "<UFCons>RJ</UFCons></ICMSCons></comb>")
                + ItemXml(3,
                    "<comb><cProdANP>1</cProdANP><UFCons>SP</UFCons><ICMSCons><UFCons>MG</UFCons>"
                    "</ICMSCons></comb>"),
            [](const TNFe& n) {
                ASSERT_EQ(n.Det.Count(), 3);
                EXPECT_EQ(n.Det.Items(0).Prod.comb.cProdANP, 320102001);
                EXPECT_EQ(n.Det.Items(0).Prod.comb.UFcons, "SP");
                EXPECT_EQ(n.Det.Items(0).Prod.comb.ICMSCons.UFcons, "SP");
                EXPECT_EQ(n.Det.Items(1).Prod.comb.UFcons, "RJ");
                EXPECT_EQ(n.Det.Items(1).Prod.comb.ICMSCons.UFcons, "RJ");
                EXPECT_EQ(n.Det.Items(1).Prod.comb.ICMSCons.vBCICMSSTCons, Currency(1));
                EXPECT_EQ(n.Det.Items(2).Prod.comb.UFcons, "SP");
                EXPECT_EQ(n.Det.Items(2).Prod.comb.ICMSCons.UFcons, "MG");
            } },
        { "product lists",
            ItemXml(1,
                "<NVE>AA0001</NVE><NVE>AB0002</NVE><DI><nDI>123</nDI><dDI>2017-01-02</dDI><tpViaTransp>7</tpViaTransp>"
                "<adi><nAdicao>1</nAdicao><nSeqAdic>2</nSeqAdic></adi><adi><nAdicao>3</nAdicao></adi></DI>"
                "<detExport><nDraw>D1</nDraw><exportInd><nRE>R1</nRE><qExport>2.5000</qExport></exportInd></detExport>"
                "<rastro><nLote>L7</nLote><qLote>1.500</qLote><dVal>2018-01-31</dVal></rastro>"
                "<med><cProdANVISA>1234</cProdANVISA><vPMC>9.90</vPMC></med>"
                "<arma><tpArma>1</tpArma><nSerie>S1</nSerie></arma>"),
            [](const TNFe& n) {
                const TProd& p = n.Det.Items(0).Prod;
                ASSERT_EQ(p.NVE.Count(), 2);
                EXPECT_EQ(p.NVE.Items(1).NVE, "AB0002");
                ASSERT_EQ(p.DI.Count(), 1);
                EXPECT_EQ(p.DI.Items(0).dDi.ToQDate(), QDate(2017, 1, 2));
                EXPECT_EQ(p.DI.Items(0).tpViaTransp, tvRodoviaria);
                ASSERT_EQ(p.DI.Items(0).adi.Count(), 2);
                EXPECT_EQ(p.DI.Items(0).adi.Items(0).nSeqAdi, 2);
                EXPECT_EQ(p.DI.Items(0).adi.Items(1).nAdicao, 3);
                EXPECT_EQ(p.detExport.Items(0).nRE, "R1");
                EXPECT_EQ(p.detExport.Items(0).qExport, Currency(2.5));
                EXPECT_EQ(p.rastro.Items(0).qLote, Currency(1.5));
                EXPECT_EQ(p.med.Items(0).vPMC, Currency(9.9));
                EXPECT_EQ(p.arma.Items(0).tpArma, taUsoRestrito);
            } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TNFe n;
        LerNota(n, Documento(c.ide + c.itens + kTotal));
        c.conferir(n);
    }
}

TEST_F(NFeR, RefusedTextsRaiseAndLeaveTheNoteAsItWas)
{
    const struct {
        const char* nome;
        QByteArray xml;
        const char* erro;
    } casos[] = {
        { "Id without digits", "<NFe><infNFe versao=\"4.00\" Id=\"NFe\"><ide/></infNFe></NFe>",
            "Não encontrei o atributo: Id" },
        { "no infNFe at all", "<html>not a note</html>", "Não encontrei o atributo: Id" },
        { "version not a number", "<NFe><infNFe versao=\"x\" Id=\"NFe1\"></infNFe></NFe>",
            "Não encontrei o atributo: versao" },
        { "version beyond any layout", "<NFe><infNFe versao=\"3.e10\" Id=\"NFe1\"></infNFe></NFe>",
            "Versão do leiaute inválida: 3.e10" },
        { "cut before the end of infNFe", kNFCe400.left(kNFCe400.indexOf("<total>")),
            "XML da NF-e incompleto: falta o fechamento </infNFe>" },
        { "item number not a number",
            Documento(ItemXml(1, "<xProd>A</xProd>").replace("nItem=\"1\"", "nItem=\"x1\"") + kTotal),
            "'x1' is not a valid integer value" },
        { "malformed date", Documento("<ide><dhEmi>2017-13-45T10:00:00</dhEmi></ide>"), nullptr },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TNFe n;
        n.SetXMLString(kNFe400);
        const QByteArray antes = Escrever(n);
        const QString erro = Erro([&] { n.SetXMLString(c.xml); });
        if (c.erro)
            EXPECT_EQ(erro.toStdString(), c.erro);
        else
            EXPECT_FALSE(erro.isEmpty());
        EXPECT_EQ(n.XMLOriginal(), kNFe400);
        EXPECT_EQ(Escrever(n).toStdString(), antes.toStdString());
    }
}

TEST_F(NFeR, ReaderLeftOnAFailedItemHoldsThatItem)
{
    TNFe n;
    TNFeR r(&n);
    r.Leitor.Arquivo = Documento(ItemXml(1, "<xProd>A</xProd>") + "<det nItem=\"2b\"><prod/></det>" + kTotal);
    EXPECT_THROW(r.LerXml(), EConvertError);
    EXPECT_EQ(n.Det.Count(), 1);
    EXPECT_EQ(r.Leitor.Arquivo, "Item <det nItem=\"2b\"><prod/></det>");
}

TEST_F(NFeR, EveryPrefixOfADocumentIsReadOrRefused)
{
    for (const QByteArray* xml : { &kNFCe400, &kNFCe310, &kNFe200 }) {
        for (qsizetype i = 0; i <= xml->size(); ++i) {
            TNFe n;
            // Also with the closing tag put back, so the groups and items cut short are read.
            for (const QByteArray& texto : { xml->left(i), xml->left(i) + "</infNFe>" }) {
                try {
                    n.SetXMLString(texto);
                } catch (const Exception&) {
                }
            }
        }
    }
    SUCCEED();
}

TEST_F(NFeR, LoadedFromAndSavedToFiles)
{
    const QString arquivo
        = QDir::temp().filePath(QStringLiteral("tivenco-nfer-%1-nfe.xml").arg(QCoreApplication::applicationPid()));
    TNFe n;
    n.SetXMLString(kNFCe310);
    n.SaveToFile(arquivo);
    TNFe lida;
    lida.LoadFromFile(arquivo);
    EXPECT_EQ(lida.NomeArquivo, arquivo);
    EXPECT_EQ(Escrever(lida).toStdString(), kNFCe310.toStdString());
    QFile::remove(arquivo);
}

} // namespace
