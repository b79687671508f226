// The NF-e writer's groups one by one: identification and references, parties, items and their
// special products, totals, transport, billing and payments, additional information; each row's
// text written by hand from the layout, the 4.00 rows also checked against the published schema.
#include "fiscal/nfce/FscDFeUtil.h"
#include "fiscal/nfce/dfeNFeW.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "nfew_support.h"
#include "platform/sys/Clock.h"
#include "tests/support/AjudasTeste.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dfeNFe;
using namespace nfew_teste;

namespace {

using ajudasteste::C;

// Changes one group of a small note, writes it and compares that group's element, and often its
// alerts, with text written by hand. Most tables hold CasoGrupo rows, which ConferirGrupo takes
// one by one: a version, a change to the note or its item, a tag and the expected element, empty
// when the group must be absent. Where alerts, positions or changes to the model matter, the test
// calls Escrever or TNFeW itself and counts with Contar and ContarAlertas. The last tests call
// number validators directly under a frozen clock and check alerts and text encoding.
TDateTime Dia(int a, int m, int d)
{
    return TDateTime(EncodeDate(a, m, d));
}

// Markers carry the opening bracket and a closing bracket or space, so end tags and longer names
// are not counted: "<det " does not match detPag.
int Contar(const QByteArray& xml, const char* marca)
{
    return int(xml.count(marca));
}

// Counts alerts, not occurrences, so an alert holding the text twice adds one. The match is a
// case-sensitive substring, which lets callers leave out whatever else the alert says; an empty
// list gives zero.
int ContarAlertas(const QStringList& alertas, const QString& texto)
{
    int n = 0;
    for (const QString& a : alertas)
        n += a.contains(texto) ? 1 : 0;
    return n;
}

class NFeWGrupos : public ::testing::Test {
protected:
    // Needed for the expected offsets of -03:00. The plain TEST cases near the end have no fixture
    // and create their own where they write documents.
    TFusoFixo fuso;
};

// ---- identification and references

TEST_F(NFeWGrupos, ExitDateOnlyForModel55)
{
    auto nfce = NFCe(3.1);
    // The date is set on purpose: its absence from the text then comes from the model and not from
    // a missing value.
    nfce->Ide.dSaiEnt = TDateTime(EncodeDate(2017, 5, 2) + EncodeTime(14, 0, 0, 0));
    EXPECT_FALSE(Escrever(*nfce).contains("<dhSaiEnt>"));
    auto nfe = NFe55(3.1);
    // The neighbouring tags are part of the match, which pins the position between emission date
    // and type as well as the value.
    EXPECT_TRUE(Escrever(*nfe).contains("</dhEmi><dhSaiEnt>2017-05-02T14:00:00-03:00</dhSaiEnt><tpNF>"));
}

TEST_F(NFeWGrupos, ContingencyFieldsComeTogether)
{
    struct Caso {
        double versao;
        const char* fim;
    };
    // The closing tag of ide is included, so the two fields must be the last ones. At 2.00 the
    // time has no offset.
    const Caso casos[] = {
        { 4, "<verProc>Tivenco 1.0</verProc><dhCont>2017-05-02T09:00:00-03:00</dhCont><xJust/></ide>" },
        { 2, "<verProc>Tivenco 1.0</verProc><dhCont>2017-05-02T09:00:00</dhCont><xJust/></ide>" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.versao);
        auto n = NFe55(c.versao);
        // Only the date is set. The justification must still appear, as an empty element with one
        // alert, because the date alone opens the pair.
        n->Ide.dhCont = TDateTime(EncodeDate(2017, 5, 2) + EncodeTime(9, 0, 0, 0));
        QStringList alertas;
        EXPECT_TRUE(Escrever(*n, &alertas).contains(c.fim));
        EXPECT_EQ(
            ContarAlertas(alertas,
                QStringLiteral("ID:B29/xJust(Justificativa de entrada em contingencia) - Nenhum valor informado")),
            1);
    }
}

TEST_F(NFeWGrupos, ReferencesByVersionAndKind)
{
    auto n = NFCe(2);
    auto& r = n->Ide.NFref.Add();
    r.refNFe = QLatin1String(kChaveNFe);
    // This reference holds both a note key and a coupon, and the expected text has both inside one
    // NFref. The numbers are padded with zeros: 1 becomes 001 and 123 becomes 000123.
    r.RefECF.modelo = ECFModRef2D;
    r.RefECF.nECF = QStringLiteral("1");
    r.RefECF.nCOO = QStringLiteral("123");
    // A reference without content is not dropped; it gives an empty NFref after the first one.
    n->Ide.NFref.Add();
    const QByteArray nfref = "<NFref><refNFe>35170511222333000181550010000020011876543212</refNFe><refECF>"
                             "<mod>2D</mod><nECF>001</nECF><nCOO>000123</nCOO></refECF></NFref><NFref></NFref>";
    // Before 3.00 between cMunFG and tpImp, from 3.00 at the end of ide.
    EXPECT_TRUE(Escrever(*n).contains("<cMunFG>3550308</cMunFG>" + nfref + "<tpImp>"));
    // The same note is written again with another version, so the two texts can differ in the
    // position of the references but not in their content.
    n->infNFe.SetVersao(3.1);
    EXPECT_TRUE(Escrever(*n).contains("<verProc>Tivenco 1.0</verProc>" + nfref + "</ide>"));
}

TEST_F(NFeWGrupos, ReferenceChecks)
{
    struct Caso {
        double versao;
        int modelo;
        bool alerta;
    };
    // Model 2 is accepted at 4.00 and reported at 3.10, while model 1 passes in both. The trace
    // number is version times ten plus model, so the rows read 42, 41, 33 and 32.
    const Caso casos[] = { { 4, 2, false }, { 4, 1, false }, { 3.1, 2, true }, { 3.1, 1, false } };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.versao * 10 + c.modelo);
        auto n = NFCe(c.versao);
        auto& r = n->Ide.NFref.Add().RefNF;
        r.cUF = 35;
        r.AAMM = QStringLiteral("1704");
        r.CNPJ = QStringLiteral("11222333000181");
        r.modelo = c.modelo;
        r.serie = 1;
        r.nNF = 10;
        QStringList alertas;
        Escrever(*n, &alertas);
        EXPECT_EQ(ContarAlertas(alertas, QStringLiteral("ID:B18/mod(Modelo) - Modelo de documento inválido")),
            c.alerta ? 1 : 0);
    }

    auto n = NFCe(4);
    // A coupon number alone is enough to write refECF. The missing parts still appear: mod empty
    // with its alert, and nECF padded from nothing to 000.
    n->Ide.NFref.Add().RefECF.nCOO = QStringLiteral("5");
    QStringList alertas;
    EXPECT_TRUE(Escrever(*n, &alertas).contains("<refECF><mod/><nECF>000</nECF><nCOO>000005</nCOO></refECF>"));
    EXPECT_EQ(ContarAlertas(alertas, QStringLiteral("ID:B20k/mod(Modelo) - Nenhum valor informado")), 1);
}

TEST_F(NFeWGrupos, ListsAboveTheirMaximumAreWrittenWholeWithOneAlert)
{
    struct Caso {
        const char* nome;
        void (*encher)(TNFe&);
        const char* marca;
        int quantos;
        const char* alerta;
    };
    // Each row goes one past its maximum. Exceeding it is reported but cuts nothing, so the
    // expected count is the full number of entries.
    const Caso casos[] = {
        { "501 references",
            [](TNFe& n) {
                for (int i = 0; i < 501; ++i)
                    n.Ide.NFref.Add().refNFe = QLatin1String(kChaveNFe);
            },
            "<NFref>", 501,
            "ID:B12a/NFref(Quantidade de Documento Fiscal) - Número de ocorrências maior que o máximo permitido - "
            "Máximo 500" },
        { "11 authorised parties",
            [](TNFe& n) {
                for (int i = 0; i < 11; ++i)
                    n.autXML.Add().CNPJCPF = QStringLiteral("11222333000181");
            },
            "<autXML>", 11, "ID:G50/autXML() - Número de ocorrências maior que o máximo permitido - Máximo 10" },
        { "991 items",
            [](TNFe& n) {
                // The note starts with two items, so counting from 2 to 990 adds 989 and gives
                // 991. Copying the first item keeps the added ones complete.
                for (int i = 2; i < 991; ++i)
                    n.Det.Add() = n.Det.Items(0);
            },
            "<det ", 991,
            "ID:H02/nItem(Numero do item) - Número de ocorrências maior que o máximo permitido - Máximo 990" },
        { "501 weapons",
            [](TNFe& n) {
                for (int i = 0; i < 501; ++i)
                    n.Det.Items(0).Prod.arma.Add().nSerie = QStringLiteral("A1");
            },
            "<arma>", 501,
            "ID:L01/arma(Numero do item) - Número de ocorrências maior que o máximo permitido - Máximo 500" },
        { "six trailers",
            [](TNFe& n) {
                for (int i = 0; i < 6; ++i) {
                    auto& r = n.Transp.Reboque.Add();
                    r.placa = QStringLiteral("ABC1234");
                    r.UF = QStringLiteral("SP");
                }
            },
            "<reboque>", 6, "ID:X22/reboque(Reboque) - Número de ocorrências maior que o máximo permitido - Máximo 5" },
        { "101 payments",
            [](TNFe& n) {
                // Starts at 2 for the same reason as the items: two payments are already there and
                // 99 more make 101.
                for (int i = 2; i < 101; ++i)
                    n.pag.Add().vPag = C(1);
            },
            "<detPag>", 101, "ID:YA01/pag() - Número de ocorrências maior que o máximo permitido - Máximo 100" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto n = NFCe(4);
        c.encher(*n);
        QStringList alertas;
        const QByteArray xml = Escrever(*n, &alertas);
        // Count and alert are checked together, since either one alone would let a shortened list
        // or a silent excess pass.
        EXPECT_EQ(Contar(xml, c.marca), c.quantos);
        EXPECT_EQ(ContarAlertas(alertas, QString::fromUtf8(c.alerta)), 1)
            << alertas.join(QLatin1Char('\n')).toStdString();
    }
}

// ---- parties

TEST_F(NFeWGrupos, ForeignIssuerAddressAndPickUpPlace)
{
    auto n = NFe55(4);
    // Country code zero makes the issuer's address foreign: municipality, name and state are
    // replaced by 9999999, EXTERIOR and EX.
    n->Emit.EnderEmit.cPais = 0;
    n->Retirada.xLgr = QStringLiteral("RUA B");
    n->Retirada.nro = QStringLiteral("5");
    n->Retirada.xBairro = QStringLiteral("CENTRO");
    // A normal municipality is given here, yet the expected text has the exterior values, so the
    // replacement reaches the pick-up place too. The number 5 is padded to 005.
    n->Retirada.cMun = 3550308;
    n->Retirada.xMun = QStringLiteral("SAO PAULO");
    n->Retirada.UF = QStringLiteral("SP");
    n->Retirada.CNPJCPF = QStringLiteral("11222333000181");
    // Resets the delivery place first, so nothing set by the builder can show up in the exact
    // comparison below.
    n->Entrega.Assign(TEntrega());
    n->Entrega.xLgr = QStringLiteral("RUA C");
    n->Entrega.nro = QStringLiteral("7");
    n->Entrega.xBairro = QStringLiteral("CENTRO");
    n->Entrega.cMun = 9999999;
    // With the exterior code and state given directly, the name is kept: BUENOS AIRES is not
    // replaced by EXTERIOR.
    n->Entrega.xMun = QStringLiteral("BUENOS AIRES");
    n->Entrega.UF = QStringLiteral("EX");
    n->Entrega.CNPJCPF = QStringLiteral("11444777000161");
    const QByteArray xml = Escrever(*n);
    EXPECT_TRUE(xml.contains("<xBairro>CENTRO</xBairro><cMun>9999999</cMun><xMun>EXTERIOR</xMun><UF>EX</UF>"
                             "<CEP>01001000</CEP><cPais>1058</cPais>"))
        << Elemento(xml, "enderEmit").toStdString();
    EXPECT_EQ(Elemento(xml, "retirada").toStdString(),
        "<retirada><CNPJ>11222333000181</CNPJ><xLgr>RUA B</xLgr><nro>005</nro><xBairro>CENTRO</xBairro>"
        "<cMun>9999999</cMun><xMun>EXTERIOR</xMun><UF>EX</UF></retirada>");
    EXPECT_EQ(Elemento(xml, "entrega").toStdString(),
        "<entrega><CNPJ>11444777000161</CNPJ><xLgr>RUA C</xLgr><nro>007</nro><xBairro>CENTRO</xBairro>"
        "<cMun>9999999</cMun><xMun>BUENOS AIRES</xMun><UF>EX</UF></entrega>");
}

TEST_F(NFeWGrupos, HomologationTexts)
{
    auto nfce = NFCe(4);
    nfce->Ide.tpAmb = taHomologacao;
    const QByteArray a = Escrever(*nfce);
    EXPECT_TRUE(a.contains("<dest><CPF>12345678909</CPF><xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR "
                           "FISCAL</xNome><indIEDest>9</indIEDest></dest>"));
    // In an NFC-e the first item's description is replaced as well as the recipient's name; the
    // second item, checked next, keeps its own.
    EXPECT_TRUE(a.contains("<xProd>NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xProd>"));
    EXPECT_TRUE(a.contains("<xProd>FEIJAO PRETO 1KG</xProd>"));
    EXPECT_EQ(ErrosDeSchema(a).left(400).toStdString(), "");

    auto nfe = NFe55(4);
    nfe->Ide.tpAmb = taHomologacao;
    const QByteArray b = Escrever(*nfe);
    EXPECT_TRUE(b.contains("<xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xNome>"));
    // For an NF-e the replacement stops at the recipient's name, so the product description must
    // survive.
    EXPECT_TRUE(b.contains("<xProd>CAIXA DE PAPELAO</xProd>"));
}

TEST_F(NFeWGrupos, RecipientByVersionAndModel)
{
    // The rows follow the registration fields through the versions. The indicator is written at
    // 3.10 and 4.00 but not at 2.00 or 3.00, and an empty IE is written as an empty element at
    // 2.00 but left out at 3.00. A missing name is written as an empty element in the NF-e row.
    const CasoGrupo casos[] = {
        { "NF-e without a name", 3.1,
            [](TNFe& n, TDetCollectionItem&) {
                ComoNFe(n);
                n.Dest.xNome.clear();
            },
            "dest",
            "<dest><CNPJ>11444777000161</CNPJ><xNome/><enderDest><xLgr>AV PAULISTA</xLgr>"
            "<nro>1000</nro><xBairro>BELA VISTA</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
            "<CEP>01310100</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderDest><indIEDest>1</indIEDest>"
            "<IE>110042490114</IE><email>compras@cliente.com.br</email></dest>" },
        { "3.00: no indicator, IE only when given", 3,
            [](TNFe& n, TDetCollectionItem&) {
                ComoNFe(n);
                n.Dest.IE.clear();
                // The value is set so that the row can show it does not reach the text at this
                // version.
                n.Dest.indIEDest = inNaoContribuinte;
            },
            "dest",
            "<dest><CNPJ>11444777000161</CNPJ><xNome>CLIENTE EXEMPLO SA</xNome><enderDest><xLgr>AV PAULISTA</xLgr>"
            "<nro>1000</nro><xBairro>BELA VISTA</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
            "<CEP>01310100</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderDest>"
            "<email>compras@cliente.com.br</email></dest>" },
        { "2.00: empty IE written empty", 2,
            [](TNFe& n, TDetCollectionItem&) {
                ComoNFe(n);
                n.Dest.IE.clear();
            },
            "dest",
            "<dest><CNPJ>11444777000161</CNPJ><xNome>CLIENTE EXEMPLO SA</xNome><enderDest><xLgr>AV PAULISTA</xLgr>"
            "<nro>1000</nro><xBairro>BELA VISTA</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
            "<CEP>01310100</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderDest>"
            "<IE/><email>compras@cliente.com.br</email></dest>" },
        { "ISENTO as it stands", 3,
            [](TNFe& n, TDetCollectionItem&) {
                ComoNFe(n);
                n.Dest.indIEDest = inContribuinte;
                // The word must pass unchanged, although other registrations in these tests are
                // reduced to digits.
                n.Dest.IE = QStringLiteral("ISENTO");
            },
            "dest",
            "<dest><CNPJ>11444777000161</CNPJ><xNome>CLIENTE EXEMPLO SA</xNome><enderDest><xLgr>AV PAULISTA</xLgr>"
            "<nro>1000</nro><xBairro>BELA VISTA</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
            "<CEP>01310100</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderDest>"
            "<IE>ISENTO</IE><email>compras@cliente.com.br</email></dest>" },
        { "foreign recipient from 3.00", 4,
            [](TNFe& n, TDetCollectionItem&) {
                ComoNFe(n);
                n.Dest.CNPJCPF.clear();
                n.Dest.idEstrangeiro = QStringLiteral("AR123456");
                // Written with four digits, as 0639. The foreign country also replaces
                // municipality and state with the exterior values, and the zero CEP set below
                // leaves its element out.
                n.Dest.EnderDest.cPais = 639;
                n.Dest.EnderDest.xPais = QStringLiteral("ARGENTINA");
                n.Dest.EnderDest.CEP = 0;
                n.Dest.indIEDest = inNaoContribuinte;
                n.Dest.IE.clear();
            },
            "dest",
            "<dest><idEstrangeiro>AR123456</idEstrangeiro><xNome>CLIENTE EXEMPLO SA</xNome><enderDest>"
            "<xLgr>AV PAULISTA</xLgr><nro>1000</nro><xBairro>BELA VISTA</xBairro><cMun>9999999</cMun>"
            "<xMun>EXTERIOR</xMun><UF>EX</UF><cPais>0639</cPais><xPais>ARGENTINA</xPais></enderDest>"
            "<indIEDest>9</indIEDest><email>compras@cliente.com.br</email></dest>" },
    };
    for (const CasoGrupo& c : casos)
        ConferirGrupo(c);

    // Below 3.10 the indicator is not written, but the writer still changes it in the model. Code
    // that reads the note after writing sees inContribuinte here, not the value it set.
    auto n = NFe55(3);
    n->Dest.indIEDest = inNaoContribuinte;
    Escrever(*n);
    EXPECT_EQ(n->Dest.indIEDest, inContribuinte);
}

TEST_F(NFeWGrupos, RecipientCountryCheckDigit)
{
    struct Caso {
        int cPais;
        bool alerta;
    };
    // 1059 differs from the valid 1058 in its last digit alone, which is enough for the alert.
    // Zero counts as not given and raises none.
    const Caso casos[] = { { 1058, false }, { 0, false }, { 1059, true } };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cPais);
        auto n = NFe55(4);
        n->Dest.EnderDest.cPais = c.cPais;
        QStringList alertas;
        Escrever(*n, &alertas);
        EXPECT_EQ(ContarAlertas(alertas, QStringLiteral("ID:E14/cPais(Código do País) - Conteúdo inválido")),
            c.alerta ? 1 : 0);
    }
}

TEST_F(NFeWGrupos, MunicipalityNamesFromTheStateFile)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    QFile f(pasta.filePath(QStringLiteral("MunIBGE-UF35.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each line has a seven-digit code, a space and the name. The wanted line is the second, so
    // the search must go by code, and it ends in a space and CRLF, which must not reach the
    // element.
    f.write("3509502 CAMPINAS\r\n3550308 SAO PAULO CAPITAL \r\n");
    // Closing flushes the buffer; without it the writer could read an empty or partial file.
    f.close();
    auto n = NFe55(4);
    TNFeW w(n.get());
    w.Opcoes.NormatizarMunicipios = true;
    // The path Qt returns has no final separator, so it is added here.
    w.Opcoes.PathArquivoMunicipios = pasta.path() + QLatin1Char('/');
    w.GerarXml();
    const QByteArray xml = w.ArquivoXML();
    EXPECT_TRUE(Elemento(xml, "enderEmit").contains("<xMun>SAO PAULO CAPITAL</xMun>"));
    EXPECT_TRUE(Elemento(xml, "enderDest").contains("<xMun>SAO PAULO CAPITAL</xMun>"));

    // A state without a file keeps its names.
    n->Emit.EnderEmit.UF = QStringLiteral("RJ");
    // The municipality code was not changed and still begins with 35, yet the old name comes back.
    // The file is therefore chosen by the address's state and not by the code. The same writer is
    // used again, so names found in the first call must not stick.
    w.GerarXml();
    EXPECT_TRUE(Elemento(w.ArquivoXML(), "enderEmit").contains("<xMun>SAO PAULO</xMun>"));
}

// ---- items and special products

TEST_F(NFeWGrupos, ItemsAndProducts)
{
    // Exact texts fix order, decimals and which empty values vanish: quantities have four
    // decimals, unit prices ten and totals two. The first row also shows that a number set in the
    // item wins over its position, 7 for the first item.
    const CasoGrupo casos[] = {
        { "item number from the model", 4, [](TNFe&, TDetCollectionItem& d) { d.Prod.nItem = 7; }, "det",
            "<det nItem=\"7\"><prod><cProd>001</cProd><cEAN>7891000100103</cEAN><xProd>ARROZ</xProd>"
            "<NCM>10063021</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vUnCom>10.0000000000</vUnCom>"
            "<vProd>10.00</vProd><cEANTrib>7891000100103</cEANTrib><uTrib>UN</uTrib><qTrib>1.0000</qTrib>"
            "<vUnTrib>10.0000000000</vUnTrib><indTot>1</indTot></prod><imposto><ICMS><ICMS00><orig>0</orig>"
            "<CST>00</CST><modBC>3</modBC><vBC>0.00</vBC><pICMS>0.0000</pICMS><vICMS>0.00</vICMS></ICMS00></ICMS>"
            "<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS></imposto>"
            "</det>" },
        { "ten decimals of the unit price", 4, [](TNFe&, TDetCollectionItem& d) { d.Prod.vUnCom = 1.2345678912; },
            "vUnCom", "<vUnCom>1.2345678912</vUnCom>" },
        { "batches at 4.00", 4,
            [](TNFe&, TDetCollectionItem& d) {
                // Batches exist as a group of their own at 4.00; the next row fills one at 3.10
                // and expects nothing. The quantity 10 is written with three decimals, as 10.000.
                auto& r = d.Prod.rastro.Add();
                r.nLote = QStringLiteral("L1");
                r.qLote = C(10);
                r.dFab = Dia(2017, 1, 10);
                r.dVal = Dia(2018, 1, 10);
            },
            "rastro",
            "<rastro><nLote>L1</nLote><qLote>10.000</qLote><dFab>2017-01-10</dFab><dVal>2018-01-10</dVal></rastro>" },
        { "no batches at 3.10", 3.1,
            [](TNFe&, TDetCollectionItem& d) { d.Prod.rastro.Add().nLote = QStringLiteral("L1"); }, "rastro", "" },
        { "import declaration by road", 3.1,
            [](TNFe&, TDetCollectionItem& d) {
                auto& di = d.Prod.DI.Add();
                di.nDi = QStringLiteral("17/1234567-8");
                di.dDi = Dia(2017, 4, 20);
                di.xLocDesemb = QStringLiteral("SANTOS");
                di.UFDesemb = QStringLiteral("SP");
                di.dDesemb = Dia(2017, 4, 25);
                // Road transport is written as 7 and brings no vAFRMM. The maritime row after this
                // one expects that element even with a zero value, so it depends on the kind of
                // transport and not on the amount.
                di.tpViaTransp = tvRodoviaria;
                di.tpIntermedio = tiContaPropria;
                di.cExportador = QStringLiteral("EXP01");
                auto& a = di.adi.Add();
                a.nAdicao = 1;
                a.nSeqAdi = 1;
                a.cFabricante = QStringLiteral("FAB01");
            },
            "DI",
            "<DI><nDI>17/1234567-8</nDI><dDI>2017-04-20</dDI><xLocDesemb>SANTOS</xLocDesemb><UFDesemb>SP</UFDesemb>"
            "<dDesemb>2017-04-25</dDesemb><tpViaTransp>7</tpViaTransp><tpIntermedio>1</tpIntermedio>"
            "<cExportador>EXP01</cExportador><adi><nAdicao>1</nAdicao><nSeqAdic>1</nSeqAdic>"
            "<cFabricante>FAB01</cFabricante></adi></DI>" },
        { "maritime import declaration", 3.1,
            [](TNFe&, TDetCollectionItem& d) { d.Prod.DI.Add().tpViaTransp = tvMaritima; }, "vAFRMM",
            "<vAFRMM>0.00</vAFRMM>" },
        { "export entry without registration", 3.1, [](TNFe&, TDetCollectionItem& d) { d.Prod.detExport.Add(); },
            "detExport", "<detExport></detExport>" },
        { "vehicle without chassis", 4,
            [](TNFe&, TDetCollectionItem& d) {
                // Three spaces count as no chassis, and without a chassis the whole group is left
                // out, even though a colour is given.
                d.Prod.veicProd.chassi = QStringLiteral("   ");
                d.Prod.veicProd.xCor = QStringLiteral("AZUL");
            },
            "veicProd", "" },
        { "medicine at 4.00", 4,
            [](TNFe&, TDetCollectionItem& d) {
                auto& m = d.Prod.med.Add();
                m.cProdANVISA = QStringLiteral("1234567890123");
                // The batch number is set but must not appear: at 4.00 the medicine group has the
                // ANVISA code and the price, and batches have their own group.
                m.nLote = QStringLiteral("L1");
                m.vPMC = C(25.9);
            },
            "med", "<med><cProdANVISA>1234567890123</cProdANVISA><vPMC>25.90</vPMC></med>" },
        { "medicine at 3.10", 3.1,
            [](TNFe&, TDetCollectionItem& d) {
                auto& m = d.Prod.med.Add();
                // The reverse of the 4.00 row: the ANVISA code is set and left out, while batch,
                // quantity and dates are written inside the medicine group.
                m.cProdANVISA = QStringLiteral("1234567890123");
                m.nLote = QStringLiteral("L1");
                m.qLote = C(10);
                m.dFab = Dia(2017, 1, 10);
                m.dVal = Dia(2018, 1, 10);
                m.vPMC = C(25.9);
            },
            "med",
            "<med><nLote>L1</nLote><qLote>10.000</qLote><dFab>2017-01-10</dFab><dVal>2018-01-10</dVal>"
            "<vPMC>25.90</vPMC></med>" },
        { "fuel with a pump meter reading", 4,
            [](TNFe&, TDetCollectionItem& d) {
                auto& c = d.Prod.comb;
                c.cProdANP = 320102001;
                c.descANP = QStringLiteral("GASOLINA C COMUM");
                c.UFcons = QStringLiteral("SP");
                c.encerrante.nBico = 3;
                // A zero pump number is optional and disappears, while nozzle 3 and tank 1 stay.
                // The readings keep three decimals.
                c.encerrante.nBomba = 0;
                c.encerrante.nTanque = 1;
                c.encerrante.vEncIni = C(1234.567);
                c.encerrante.vEncFin = C(1264.567);
            },
            "comb",
            "<comb><cProdANP>320102001</cProdANP><descANP>GASOLINA C COMUM</descANP><UFCons>SP</UFCons>"
            "<encerrante><nBico>3</nBico><nTanque>1</nTanque><vEncIni>1234.567</vEncIni><vEncFin>1264.567</vEncFin>"
            "</encerrante></comb>" },
        { "gas with its shares", 4,
            [](TNFe&, TDetCollectionItem& d) {
                auto& c = d.Prod.comb;
                c.cProdANP = 210203001;
                c.descANP = QStringLiteral("GLP");
                c.pGLP = C(60);
                c.pGNi = C(40);
                c.vPart = C(10.5);
                // Filled to show that it is not written at 4.00, where the shares and the starting
                // value are.
                c.pMixGN = C(5);
                c.UFcons = QStringLiteral("SP");
            },
            "comb",
            "<comb><cProdANP>210203001</cProdANP><descANP>GLP</descANP><pGLP>60.0000</pGLP><pGNi>40.0000</pGNi>"
            "<vPart>10.50</vPart><UFCons>SP</UFCons></comb>" },
        { "fuel at 3.10", 3.1,
            [](TNFe&, TDetCollectionItem& d) {
                auto& c = d.Prod.comb;
                c.cProdANP = 320102001;
                // Description and share have values but belong to 4.00, so neither is expected at
                // 3.10. The zero temperature quantity and the zero CIDE base set below are left
                // out as well.
                c.descANP = QStringLiteral("GASOLINA C COMUM");
                c.pGLP = C(60);
                c.UFcons = QStringLiteral("SP");
                c.qTemp = C(0);
                c.CIDE.qBCProd = C(0);
            },
            "comb", "<comb><cProdANP>320102001</cProdANP><UFCons>SP</UFCons></comb>" },
        { "fuel without a product code", 4,
            [](TNFe&, TDetCollectionItem& d) { d.Prod.comb.UFcons = QStringLiteral("SP"); }, "comb", "" },
    };
    // The product code decides whether there is a fuel group: the last row gives a state without a
    // code and expects no element.
    for (const CasoGrupo& c : casos)
        ConferirGrupo(c);
}

TEST_F(NFeWGrupos, ProductAlerts)
{
    struct Caso {
        const char* nome;
        void (*montar)(TDetCollectionItem&);
        const char* alerta;
    };
    // The first two rows build the same item, because a missing state raises two alerts: one for
    // invalid content under UFcons and one for the empty element under UFCons. The spelling keeps
    // the two apart in the count.
    const Caso casos[] = {
        { "fuel without a state",
            [](TDetCollectionItem& d) {
                d.Prod.comb.cProdANP = 320102001;
                d.Prod.comb.descANP = QStringLiteral("GASOLINA");
            },
            "ID:L120/UFcons(Sigla da UF de consumo) - Conteúdo inválido" },
        { "fuel without a state is also empty",
            [](TDetCollectionItem& d) {
                d.Prod.comb.cProdANP = 320102001;
                d.Prod.comb.descANP = QStringLiteral("GASOLINA");
            },
            "ID:L120/UFCons(Sigla da UF de consumo) - Nenhum valor informado" },
        { "CODIF with a letter",
            [](TDetCollectionItem& d) {
                d.Prod.comb.cProdANP = 320102001;
                d.Prod.comb.descANP = QStringLiteral("GASOLINA");
                d.Prod.comb.UFcons = QStringLiteral("SP");
                // One letter among digits is enough to make the code invalid.
                d.Prod.comb.CODIF = QStringLiteral("12A");
            },
            "ID:L103/CODIF(Código de autorização / registro do CODIF) - Conteúdo inválido" },
        { "RECOPI with a wrong digit",
            [](TDetCollectionItem& d) { d.Prod.nRECOPI = QStringLiteral("20170101123456789012"); },
            "ID:L109/nRECOPI(Número do RECOPI) - Conteúdo inválido" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A minimal note keeps the list short, so the printed alerts on failure point to the
        // product.
        auto n = NFCeMinima();
        c.montar(n->Det.Items(0));
        QStringList alertas;
        Escrever(*n, &alertas);
        EXPECT_EQ(ContarAlertas(alertas, QString::fromUtf8(c.alerta)), 1)
            << alertas.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(NFeWGrupos, ServiceItemsByVersion)
{
    struct Caso {
        double versao;
        bool situacao;
        const char* inicio; // the groups after vTotTrib
    };
    // An item counts as a service through its tax situation or its list code, but at 3.00 the list
    // code alone leaves it as goods with ICMS. At 3.10 a service item starts with IPI, at 2.00
    // with ISSQN.
    const Caso casos[] = {
        { 3.1, true, "<imposto><IPI>" },
        { 2, true, "<imposto><ISSQN>" },
        { 3.0, false, "<imposto><ICMS>" }, // only the list code: goods at 3.00
        { 3.1, false, "<imposto><IPI>" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.versao * 10 + c.situacao);
        auto n = NFCeMinima();
        ComoNFe(*n);
        n->infNFe.SetVersao(c.versao);
        auto& d = n->Det.Items(0);
        // An IPI situation is given in every row, so the absence of IPI at the start of a row
        // comes from the version or kind of item and not from missing data.
        d.Imposto.IPI.CST = ipi53;
        d.Imposto.ISSQN.cListServ = QStringLiteral("14.01");
        d.Imposto.ISSQN.cMunFG = 3550308;
        if (c.situacao)
            d.Imposto.ISSQN.cSitTrib = ISSQNcSitTribNORMAL;
        const QByteArray imposto = Elemento(Escrever(*n), "imposto");
        EXPECT_TRUE(imposto.startsWith(c.inicio)) << imposto.toStdString();
        // True for the third row alone: version 3.0 without a tax situation. In the others a
        // service must carry no ICMS group at all.
        EXPECT_EQ(imposto.contains("<ICMS>"), !c.situacao && c.versao <= 3.0);
    }
}

// ---- totals, transport, billing and payments

TEST_F(NFeWGrupos, TotalsByVersion)
{
    // Clears all totals and leaves 10 in products and note value, so each 0.00 in the expected
    // text is a zero that the layout requires. Rows capture it by value, so the function member of
    // CasoGrupo must accept capturing lambdas, which a plain function pointer cannot.
    auto zerar = [](TNFe& n) {
        n.Total = TTotal();
        n.Total.ICMSTot.vProd = C(10);
        n.Total.ICMSTot.vNF = C(10);
    };
    const CasoGrupo casos[] = {
        { "3.00", 3, [zerar](TNFe& n, TDetCollectionItem&) { zerar(n); }, "ICMSTot",
            "<ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vBCST>0.00</vBCST><vST>0.00</vST><vProd>10.00</vProd>"
            "<vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI>"
            "<vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>10.00</vNF></ICMSTot>" },
        { "3.10", 3.1, [zerar](TNFe& n, TDetCollectionItem&) { zerar(n); }, "ICMSTot",
            "<ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCPUFDest>0.00</vFCPUFDest>"
            "<vBCST>0.00</vBCST><vST>0.00</vST><vProd>10.00</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg>"
            "<vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS>"
            "<vOutro>0.00</vOutro><vNF>10.00</vNF></ICMSTot>" },
        { "service totals", 3.1,
            [zerar](TNFe& n, TDetCollectionItem&) {
                zerar(n);
                n.Total.ISSQNtot.vServ = C(100);
                // The value that stands for no regime leaves out cRegTrib. The date was not set
                // either, but it is mandatory and so appears as an empty element.
                n.Total.ISSQNtot.cRegTrib = RTISSNenhum;
            },
            "ISSQNtot", "<ISSQNtot><vServ>100.00</vServ><dCompet/></ISSQNtot>" },
        { "service totals with a regime", 3.1,
            [zerar](TNFe& n, TDetCollectionItem&) {
                zerar(n);
                n.Total.ISSQNtot.vServ = C(100);
                n.Total.ISSQNtot.vISS = C(5);
                n.Total.ISSQNtot.dCompet = Dia(2017, 5, 2);
                // Written as 6. With the tax and the date also given, this row shows the order of
                // the fields that the previous one left out or empty.
                n.Total.ISSQNtot.cRegTrib = RTISSMEEPP;
            },
            "ISSQNtot",
            "<ISSQNtot><vServ>100.00</vServ><vISS>5.00</vISS><dCompet>2017-05-02</dCompet><cRegTrib>6</cRegTrib>"
            "</ISSQNtot>" },
        { "deduction alone: no service totals", 4,
            [zerar](TNFe& n, TDetCollectionItem&) {
                zerar(n);
                // A deduction without a service value does not open the group, so the amount is
                // not written anywhere in it.
                n.Total.ISSQNtot.vDeducao = C(1);
            },
            "ISSQNtot", "" },
        { "retained income tax", 4,
            [zerar](TNFe& n, TDetCollectionItem&) {
                zerar(n);
                // One retained amount opens the group, and the other retained amounts stay out
                // while they are zero.
                n.Total.retTrib.vIRRF = C(15);
            },
            "retTrib", "<retTrib><vIRRF>15.00</vIRRF></retTrib>" },
    };
    for (const CasoGrupo& c : casos)
        ConferirGrupo(c);
}

TEST_F(NFeWGrupos, Transport)
{
    // The rows show what opens each group and which zeros stay. An empty volume still writes
    // quantity 0 but no weights, and a withholding with nothing but its municipality writes four
    // zero amounts and an empty CFOP.
    const CasoGrupo casos[] = {
        { "carrier registration as digits", 4,
            [](TNFe& n, TDetCollectionItem&) {
                n.Transp.modFrete = mfContaDestinatario;
                n.Transp.Transporta.xNome = QStringLiteral("TRANSPORTADORA");
                // Punctuation is removed before writing: 12.345.678-9 becomes 123456789.
                n.Transp.Transporta.IE = QStringLiteral("12.345.678-9");
            },
            "transp",
            "<transp><modFrete>1</modFrete><transporta><xNome>TRANSPORTADORA</xNome><IE>123456789</IE></transporta>"
            "</transp>" },
        { "carrier with only a state", 3.1,
            [](TNFe& n, TDetCollectionItem&) { n.Transp.Transporta.UF = QStringLiteral("XX"); }, "transporta",
            "<transporta><UF>XX</UF></transporta>" },
        { "volume without weights", 4, [](TNFe& n, TDetCollectionItem&) { n.Transp.Vol.Add(); }, "vol",
            "<vol><qVol>0</qVol></vol>" },
        { "volume seals", 4,
            [](TNFe& n, TDetCollectionItem&) {
                auto& v = n.Transp.Vol.Add();
                v.qVol = 1;
                // Every seal gets a lacres element of its own instead of sharing one.
                v.Lacres.Add().nLacre = QStringLiteral("L-1");
                v.Lacres.Add().nLacre = QStringLiteral("L-2");
            },
            "vol",
            "<vol><qVol>1</qVol><lacres><nLacre>L-1</nLacre></lacres><lacres><nLacre>L-2</nLacre></lacres></vol>" },
        { "retained ICMS with only the municipality", 3.1,
            [](TNFe& n, TDetCollectionItem&) { n.Transp.retTransp.cMunFG = 3550308; }, "retTransp",
            "<retTransp><vServ>0.00</vServ><vBCRet>0.00</vBCRet><pICMSRet>0.00</pICMSRet><vICMSRet>0.00</vICMSRet>"
            "<CFOP/><cMunFG>3550308</cMunFG></retTransp>" },
    };
    for (const CasoGrupo& c : casos)
        ConferirGrupo(c);

    // The table compares text and expects the unknown state to be written as given. This second
    // pass checks that the same value is also reported.
    auto n = NFCeMinima();
    n->Transp.Transporta.UF = QStringLiteral("XX");
    QStringList alertas;
    Escrever(*n, &alertas);
    EXPECT_EQ(ContarAlertas(alertas, QStringLiteral("ID:X10/UF(Sigla da UF) - Conteúdo inválido")), 1);
}

TEST_F(NFeWGrupos, PaymentsAndBilling)
{
    // Replaces all payments with a single one and returns it for further changes. The reference in
    // the return type matters: with a deduced type the lambda would return a copy, and a CNPJ or
    // integration type set by a row would be lost.
    auto um = [](TNFe& n, TdfeFormaPagamento t, double v) -> TpagCollectionItem& {
        n.pag.Clear();
        auto& p = n.pag.Add();
        p.tPag = t;
        p.vPag = C(v);
        return p;
    };
    // At 4.00 each payment sits in detPag inside one pag, followed by the change amount even when
    // it is zero; at 3.10 the fields are directly in pag. Card data needs a card payment and some
    // content, so neither the voucher with a CNPJ nor the credit card without data gets a card
    // group.
    const CasoGrupo casos[] = {
        { "cash at 4.00", 4, [um](TNFe& n, TDetCollectionItem&) { um(n, fpDinheiro, 50); }, "pag",
            "<pag><detPag><tPag>01</tPag><vPag>50.00</vPag></detPag><vTroco>0.00</vTroco></pag>" },
        { "credit card, not integrated, no CNPJ", 3.1,
            [um](TNFe& n, TDetCollectionItem&) { um(n, fpCartaoCredito, 10).tpIntegra = tiPagNaoIntegrado; }, "pag",
            "<pag><tPag>03</tPag><vPag>10.00</vPag><card><tpIntegra>2</tpIntegra></card></pag>" },
        { "debit card with CNPJ and no integration type", 3.1,
            [um](TNFe& n, TDetCollectionItem&) {
                auto& p = um(n, fpCartaoDebito, 10);
                // The CNPJ alone justifies the card group here. The integration type is not set
                // and is left out without an element, unlike at 4.00.
                p.CNPJ = QStringLiteral("12345678000195");
                p.tBand = bcMasterCard;
                p.cAut = QStringLiteral("A1");
            },
            "pag",
            "<pag><tPag>04</tPag><vPag>10.00</vPag><card><CNPJ>12345678000195</CNPJ><tBand>02</tBand><cAut>A1</cAut>"
            "</card></pag>" },
        { "card with neither", 3.1, [um](TNFe& n, TDetCollectionItem&) { um(n, fpCartaoCredito, 10); }, "pag",
            "<pag><tPag>03</tPag><vPag>10.00</vPag></pag>" },
        { "voucher with CNPJ", 4,
            [um](
                TNFe& n, TDetCollectionItem&) { um(n, fpValeAlimentacao, 10).CNPJ = QStringLiteral("12345678000195"); },
            "pag", "<pag><detPag><tPag>10</tPag><vPag>10.00</vPag></detPag><vTroco>0.00</vTroco></pag>" },
        { "boleto", 4, [um](TNFe& n, TDetCollectionItem&) { um(n, fpBoletoBancario, 25); }, "pag",
            "<pag><detPag><tPag>15</tPag><vPag>25.00</vPag></detPag><vTroco>0.00</vTroco></pag>" },
        { "no payment", 4, [um](TNFe& n, TDetCollectionItem&) { um(n, fpSemPagamento, 0); }, "pag",
            "<pag><detPag><tPag>90</tPag><vPag>0.00</vPag></detPag><vTroco>0.00</vTroco></pag>" },
        { "billing with two instalments", 4,
            [](TNFe& n, TDetCollectionItem&) {
                auto& a = n.Cobr.Dup.Add();
                a.nDup = QStringLiteral("001");
                a.dVenc = Dia(2017, 6, 2);
                a.vDup = C(10);
                // This instalment has no due date, and the element is left out instead of being
                // written empty.
                auto& b = n.Cobr.Dup.Add();
                b.nDup = QStringLiteral("002");
                b.vDup = C(10);
            },
            "cobr",
            "<cobr><dup><nDup>001</nDup><dVenc>2017-06-02</dVenc><vDup>10.00</vDup></dup><dup><nDup>002</nDup>"
            "<vDup>10.00</vDup></dup></cobr>" },
        { "no billing", 4, [](TNFe&, TDetCollectionItem&) {}, "cobr", "" },
    };
    for (const CasoGrupo& c : casos)
        ConferirGrupo(c);
}

// The same kind of payment as the 3.10 debit row, but at 4.00 the integration type is mandatory: a
// missing one gives an empty element and one alert. The card brand was not set either and comes
// out as 01.
TEST_F(NFeWGrupos, CardWithoutIntegrationTypeIsReportedAt400)
{
    auto n = NFCeMinima();
    n->pag.Clear();
    auto& p = n->pag.Add();
    p.tPag = fpCartaoDebito;
    p.vPag = C(10);
    p.CNPJ = QStringLiteral("12345678000195");
    QStringList alertas;
    const QByteArray xml = Escrever(*n, &alertas);
    EXPECT_EQ(
        Elemento(xml, "card").toStdString(), "<card><tpIntegra/><CNPJ>12345678000195</CNPJ><tBand>01</tBand></card>");
    EXPECT_EQ(ContarAlertas(alertas,
                  QStringLiteral("ID:YA04a/tpIntegra(Tipo de Integração para pagamento) - Nenhum valor informado")),
        1);
}

// ---- additional information and the closing groups

TEST_F(NFeWGrupos, AdditionalInformationExportPurchaseAndSugarCane)
{
    const CasoGrupo casos[] = {
        { "observations: the contributor's untrimmed, the authority's trimmed", 3.1,
            [](TNFe& n, TDetCollectionItem&) {
                // Cleared so that the exact comparison of infAdic holds observations and nothing
                // else.
                n.InfAdic.infCpl.clear();
                auto& c = n.InfAdic.obsCont.Add();
                c.xCampo = QStringLiteral(" Campo 1 ");
                c.xTexto = QStringLiteral("abc");
                auto& f = n.InfAdic.obsFisco.Add();
                // Both lists get the same name with outer spaces, so the difference in the text
                // comes from the writer: the contributor's name keeps them at 3.10 and the
                // authority's loses them.
                f.xCampo = QStringLiteral(" Campo 1 ");
                f.xTexto = QStringLiteral("abc");
            },
            "infAdic",
            "<infAdic><obsCont xCampo=\" Campo 1 \"><xTexto>abc</xTexto></obsCont><obsFisco xCampo=\"Campo 1\">"
            "<xTexto>abc</xTexto></obsFisco></infAdic>" },
        { "observations at 4.00: both trimmed, as the schema asks", 4,
            [](TNFe& n, TDetCollectionItem&) {
                n.InfAdic.infCpl.clear();
                auto& c = n.InfAdic.obsCont.Add();
                // The same value as in the 3.10 row, now expected without its outer spaces.
                c.xCampo = QStringLiteral(" Campo 1 ");
                c.xTexto = QStringLiteral("abc");
            },
            "infAdic", "<infAdic><obsCont xCampo=\"Campo 1\"><xTexto>abc</xTexto></obsCont></infAdic>" },
        { "attribute characters are escaped", 4,
            [](TNFe& n, TDetCollectionItem&) {
                auto& c = n.InfAdic.obsCont.Add();
                // Inside an attribute the quote must be escaped too, or it would end the value
                // early.
                c.xCampo = QStringLiteral("A&\"B<");
                c.xTexto = QStringLiteral("x");
            },
            "obsCont", "<obsCont xCampo=\"A&amp;&quot;B&lt;\"><xTexto>x</xTexto></obsCont>" },
        { "export at 4.00", 4,
            [](TNFe& n, TDetCollectionItem&) {
                n.exporta.UFSaidaPais = QStringLiteral("SP");
                n.exporta.xLocExporta = QStringLiteral("PORTO DE SANTOS");
            },
            "exporta", "<exporta><UFSaidaPais>SP</UFSaidaPais><xLocExporta>PORTO DE SANTOS</xLocExporta></exporta>" },
        { "export at 3.00 reads the older fields", 3,
            [](TNFe& n, TDetCollectionItem&) {
                // These are the fields read at 4.00. At 3.00 they are ignored, so the group is
                // absent although both have values; the next row fills the older pair and gets its
                // text.
                n.exporta.UFSaidaPais = QStringLiteral("SP");
                n.exporta.xLocExporta = QStringLiteral("PORTO DE SANTOS");
            },
            "exporta", "" },
        { "export below 3.10", 3,
            [](TNFe& n, TDetCollectionItem&) {
                n.exporta.UFembarq = QStringLiteral("SP");
                n.exporta.xLocEmbarq = QStringLiteral("PORTO DE SANTOS");
            },
            "exporta", "<exporta><UFEmbarq>SP</UFEmbarq><xLocEmbarq>PORTO DE SANTOS</xLocEmbarq></exporta>" },
        { "purchase", 4, [](TNFe& n, TDetCollectionItem&) { n.compra.xPed = QStringLiteral("PED-9"); }, "compra",
            "<compra><xPed>PED-9</xPed></compra>" },
        { "sugar cane with only the harvest", 3.1,
            [](TNFe& n, TDetCollectionItem&) { n.cana.safra = QStringLiteral("2017/2018"); }, "cana",
            "<cana><safra>2017/2018</safra><qTotMes>0.0000000000</qTotMes><qTotAnt>0.0000000000</qTotAnt>"
            "<qTotGer>0.0000000000</qTotGer><vFor>0.00</vFor><vTotDed>0.00</vTotDed><vLiqFor>0.00</vLiqFor></cana>" },
        { "daily supply", 4,
            [](TNFe& n, TDetCollectionItem&) {
                n.cana.safra = QStringLiteral("2017/2018");
                n.cana.ref = QStringLiteral("05/2017");
                auto& f = n.cana.fordia.Add();
                f.dia = 5;
                // The day becomes an attribute and the quantity takes ten decimals: 1.5 is written
                // as 1.5000000000.
                f.qtde = 1.5;
            },
            "forDia", "<forDia dia=\"5\"><qtde>1.5000000000</qtde></forDia>" },
    };
    for (const CasoGrupo& c : casos)
        ConferirGrupo(c);
}

TEST_F(NFeWGrupos, SugarCaneAt400NeedsMonthAndADailySupply)
{
    auto n = NFCeMinima();
    // The harvest opens the group, but month and daily supply are missing. At 3.10 the same data
    // leaves the month out; here it is an empty element with an alert.
    n->cana.safra = QStringLiteral("2017/2018");
    QStringList alertas;
    const QByteArray xml = Escrever(*n, &alertas);
    // The match runs from ref straight into qTotMes, which also shows that the missing daily
    // supply leaves no element behind, just its alert.
    EXPECT_TRUE(xml.contains("<cana><safra>2017/2018</safra><ref/><qTotMes>"));
    EXPECT_EQ(
        ContarAlertas(alertas, QStringLiteral("ID:ZC03/ref(Mês e ano de referência) - Nenhum valor informado")), 1);
    EXPECT_EQ(ContarAlertas(alertas,
                  QStringLiteral("ID:ZC04/forDia(Grupo de Fornecimento diário de cana) - Nenhum valor informado")),
        1);
}

TEST_F(NFeWGrupos, ObservationAlerts)
{
    auto n = NFCeMinima();
    // Eleven entries are one over the maximum, and each lacks its field name, so this loop causes
    // one alert for the list and eleven for the names.
    for (int i = 0; i < 11; ++i)
        n->InfAdic.obsCont.Add().xTexto = QStringLiteral("x");
    // A name of 21 characters is too long and adds one more alert, which brings the total to 1 +
    // 11 + 1 = 13.
    n->InfAdic.obsFisco.Add().xCampo = QString(21, QLatin1Char('F'));
    n->InfAdic.obsFisco.Items(0).xTexto = QStringLiteral("y");
    QStringList alertas;
    const QByteArray xml = Escrever(*n, &alertas);
    EXPECT_EQ(Contar(xml, "<obsCont xCampo=\"\">"), 11);
    // Fixing the exact total shows that nothing else is reported, and stopping here protects the
    // index used next.
    ASSERT_EQ(alertas.size(), 13) << alertas.join(QLatin1Char('\n')).toStdString();
    // The alert about the list must come first, before those of its entries.
    EXPECT_TRUE(alertas[0].contains(
        QStringLiteral("ID:Z04/obsCont(Observações de interesse do contribuite) - Número de ocorrências maior que o "
                       "máximo permitido - Máximo 10")));
    EXPECT_EQ(
        ContarAlertas(alertas, QStringLiteral("ID:ZO5/xCampo(Identificação do Campo) - Nenhum valor informado")), 11);
    EXPECT_EQ(ContarAlertas(alertas,
                  QStringLiteral("ID:ZO8/xCampo(Identificação do Campo) - Tamanho maior que o máximo permitido")),
        1);
}

} // namespace

namespace {

TEST(NFeWValidacoes, ForeignTradeNumbers)
{
    // Some numbers begin with a year that is compared with the current one, so the clock is held
    // in June 2017. Otherwise the valid rows would stop passing as time goes by.
    FreezeClock(TDateTime(EncodeDate(2017, 6, 1)));
    struct Caso {
        bool (*validar)(const QString&);
        const char* numero;
        bool valido;
    };
    // Valid and invalid rows are near neighbours, so each rejection has a single cause. Separators
    // are ignored: 17/0123456-789 counts as twelve digits. For the drawback number, 20171234561 is
    // reduced to its last nine digits, 171234561, the value accepted in the row before it.
    const Caso casos[] = {
        { &ValidaDIRE, "17/0123456-789", true },
        { &ValidaDIRE, "150123456789", false }, // two years back
        { &ValidaDIRE, "17012345678", false }, // eleven digits
        { &ValidaDIDSI, "21712345674", true },
        { &ValidaDIDSI, "21712345675", false }, // wrong check digit
        { &ValidaDIDSI, "31712345674", false }, // neither 2 nor 4 first
        { &ValidaRE, "170000001001", true },
        { &ValidaRE, "170000001000", false }, // sequence 000
        { &ValidaDrawback, "171234561", true },
        { &ValidaDrawback, "20171234561", true }, // eleven digits: the last nine count
        { &ValidaDrawback, "171234562", false },
        { &ValidaRECOPI, "20170601000000000164", true },
        { &ValidaRECOPI, "20170601000000000165", false },
        { &ValidaNVE, "AA0001", true },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.numero);
        EXPECT_EQ(c.validar(QString::fromLatin1(c.numero)), c.valido);
    }
    // The frozen time outlives this test unless it is released. The checks in the loop are
    // EXPECTs, so a failed row still reaches this line.
    UnfreezeClock();
}

TEST(NFeWValidacoes, SuframaWithALetterIsAnAlertNotAnError)
{
    TFusoFixo fuso;
    auto n = NFe55(4);
    // The point is the character that is not a digit. It must lead to an alert, and the value is
    // still written exactly as given.
    n->Dest.ISUF = QStringLiteral("12.3456789");
    TNFeW w(n.get());
    w.Opcoes.ValidarInscricoes = true;
    // A failed conversion to a number must not leave GerarXml as an exception, because the caller
    // would then get no document at all.
    EXPECT_NO_THROW(w.GerarXml());
    EXPECT_EQ(ContarAlertas(
                  w.Gerador.ListaDeAlertas, QStringLiteral("ID:E18/ISUF(Inscrição na SUFRAMA) - Conteúdo inválido")),
        1);
    EXPECT_TRUE(w.ArquivoXML().contains("<ISUF>12.3456789</ISUF>"));
}

TEST(NFeWValidacoes, TextLeavesAsUtf8)
{
    TFusoFixo fuso;
    auto n = NFCe(4);
    n->Emit.xNome = QStringLiteral("PADARIA SÃO JOSÉ");
    // By default accents are removed before writing, so the text holds plain letters.
    EXPECT_TRUE(Escrever(*n).contains("<xNome>PADARIA SAO JOSE</xNome>"));
    TNFeW w(n.get());
    // This option belongs to the generator inside the writer and not to the writer's own options.
    // It must be set before GerarXml, since the text is built there.
    w.Gerador.Opcoes.RetirarAcentos = false;
    w.GerarXml();
    const QByteArray xml = w.ArquivoXML();
    // The accented letters are given as bytes, two for each, so the check does not depend on the
    // encoding of the source. A hexadecimal escape ends at the first character that is not a
    // hexadecimal digit, which the O and the bracket after them are not.
    EXPECT_TRUE(xml.contains("<xNome>PADARIA S\xC3\x83O JOS\xC3\x89</xNome>"));
    // Keeping the accents must still give a document the schema accepts.
    EXPECT_EQ(ErrosDeSchema(xml).left(400).toStdString(), "");
}

} // namespace
