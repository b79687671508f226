// The Bloco X documents: the component's XML against documents written by hand from the layout,
// their signature checked by xmlsec1 with the test CA, and the files written from a hand-made
// day of reductions and coupons after a stored reduction Z.

#include "app/uModulosDados.h"
#include "core/uDmFsc.h"
#include "fiscal/paf/FscBlocoX.h"
#include "fiscal/paf/uDmPelgrum_BlocoX.h"
#include "platform/sys/Format.h"
#include "tests/support/DFeTeste.h"
#include "tests/support/DmPelgrumTeste.h"

#include <QDir>
#include <QFile>

namespace {

using dfeteste::Executar;
using dfeteste::GravarTemp;

// The accents matter: the expected headers spell this name as UTF-8 bytes, and the database
// fixture inserts the same name, so a change here has to be made in those places too.
const QString kEmpresa = QStringLiteral("PANIFICAÇÃO SÃO JOÃO");

// Fills the three identity blocks that the expected headers are compared with. The braces assign
// by position, so the order of the values must follow the order of the fields in the component's
// structs, which is not the order of the tags: the version comes first here and third in PafEcf.
void Cabecalho(TFscBlocoX& bx)
{
    // The CNPJ is given with its punctuation on purpose: 12.345.678/0001-95 must come out as
    // 12345678000195.
    bx.Estabelecimento = { QStringLiteral("12.345.678/0001-95"), QStringLiteral("110042490114"), kEmpresa };
    bx.PafECF = { QStringLiteral("1.1.0"), QStringLiteral("ABC1234567890"), QStringLiteral("TIVENCO"),
        QStringLiteral("SOFTWARE HOUSE LTDA"), QStringLiteral("11.222.333/0001-81") };
    bx.ECF = { QStringLiteral("01.00.05"), QStringLiteral("123456"), QStringLiteral("BE0101SN000000000001"),
        QStringLiteral("MP-4000 TH FI"), QStringLiteral("BEMATECH"), QStringLiteral("001"), QStringLiteral("ECF-IF") };
}

// The start common to both kinds of document. Mensagem stays open, so whatever is appended has to
// close it. The accented letters are byte escapes, so the comparison does not depend on how the
// component's text is decoded.
const QByteArray kCabecalhoXML = "<Mensagem><Estabelecimento><Ie>110042490114</Ie><Cnpj>12345678000195</Cnpj>"
                                 "<NomeEmpresarial>PANIFICA\xc3\x87\xc3\x83O S\xc3\x83O JO\xc3\x83O</NomeEmpresarial>"
                                 "</Estabelecimento><PafEcf><NumeroCredenciamento>ABC1234567890"
                                 "</NumeroCredenciamento><NomeComercial>TIVENCO</NomeComercial><Versao>1.1.0</Versao>"
                                 "<CnpjDesenvolvedor>11222333000181</CnpjDesenvolvedor>"
                                 "<NomeEmpresarialDesenvolvedor>SOFTWARE HOUSE LTDA</NomeEmpresarialDesenvolvedor>"
                                 "</PafEcf>";

// Follows the header in the reduction document alone; the stock document has no Ecf group. The tag
// is left open because DadosReducaoZ goes inside it, and the text appended after it must close Ecf
// before Mensagem.
const QByteArray kEcfXML = "<Ecf><NumeroCredenciamento>123456</NumeroCredenciamento>"
                           "<NumeroFabricacao>BE0101SN000000000001</NumeroFabricacao><Tipo>ECF-IF</Tipo>"
                           "<Marca>BEMATECH</Marca><Modelo>MP-4000 TH FI</Modelo><Versao>01.00.05</Versao>"
                           "<Caixa>001</Caixa>";

// Must stay above kReducaoXML, together with the two header constants: globals of one source file
// are initialised in the order they are written, and that constant is built from all three.
const QByteArray kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Loads the reduction that kReducaoXML describes: one totaliser with a product and a service, and
// one with neither. The two must be changed together.
void Reducao(TFscBlocoX& bx)
{
    TFscBlocoX_ReducaoZ& z = bx.ReducoesZ();
    z.DataReferencia = EncodeDate(2026, 12, 3);
    z.CRZ = 12;
    z.COO = 345;
    z.CRO = 1;
    z.VendaBrutaDiaria = 2388.42;
    z.GT = 123456.7;
    // The list belongs to the component and outlives this call, so without the clearing a second
    // fill would add to the first.
    z.TotalizadoresParciais.Clear();
    TFscBlocoX_Totalizador& t = z.TotalizadoresParciais.Add();
    t.Identificacao = QStringLiteral("01T1800");
    t.Valor = 2388.42;
    TFscBlocoX_Produto& p = t.Produtos.Add();
    p.Codigo = { tpcProprio, QStringLiteral("7") };
    p.Descricao = QStringLiteral("AÇÚCAR");
    p.Quantidade = 3;
    p.Unidade = QStringLiteral("KG");
    p.ValorUnitario = 15.9;
    TFscBlocoX_Servico& s = t.Servicos.Add();
    s.Codigo = { tpcProprio, QStringLiteral("9") };
    s.Descricao = QStringLiteral("ENTREGA");
    s.Quantidade = 1;
    s.Unidade = QStringLiteral("UN");
    s.ValorUnitario = 5;
    TFscBlocoX_Totalizador& f = z.TotalizadoresParciais.Add();
    // Padded with four spaces to seven characters, the length of 01T1800. The expected XML keeps
    // the spaces, so the name must not be trimmed on its way out.
    f.Identificacao = QStringLiteral("F02    ");
    f.Valor = 10;
}

// Money and quantities are expected with a comma and two decimals, so 123456.7 gives 123456,70 and
// 3 gives 3,00. The totaliser without sales still has its ProdutosServicos group, as an opening
// and a closing tag. The literal is broken after \x9a because the C of CAR is a hexadecimal digit
// and would otherwise be read as part of the escape.
const QByteArray kReducaoXML = kDeclaracao + "<ReducaoZ Versao=\"1.0\">" + kCabecalhoXML + kEcfXML
    + "<DadosReducaoZ><DataReferencia>2026-12-03</DataReferencia><CRZ>12</CRZ><COO>345</COO><CRO>1</CRO>"
      "<VendaBrutaDiaria>2388,42</VendaBrutaDiaria><GT>123456,70</GT><TotalizadoresParciais>"
      "<TotalizadorParcial><Nome>01T1800</Nome><Valor>2388,42</Valor><ProdutosServicos>"
      "<Produto><Descricao>A\xc3\x87\xc3\x9a"
      "CAR</Descricao><Codigo>7</Codigo><CodigoTipo>Proprio</CodigoTipo>"
      "<Quantidade>3,00</Quantidade><Unidade>KG</Unidade><ValorUnitario>15,90</ValorUnitario></Produto>"
      "<Servico><Descricao>ENTREGA</Descricao><Codigo>9</Codigo><CodigoTipo>Proprio</CodigoTipo>"
      "<Quantidade>1,00</Quantidade><Unidade>UN</Unidade><ValorUnitario>5,00</ValorUnitario></Servico>"
      "</ProdutosServicos></TotalizadorParcial>"
      "<TotalizadorParcial><Nome>F02    </Nome><Valor>10,00</Valor><ProdutosServicos></ProdutosServicos>"
      "</TotalizadorParcial></TotalizadoresParciais></DadosReducaoZ></Ecf></Mensagem></ReducaoZ>";

// Tests of the component alone, with no database. Each test gets a fresh bx with its header
// filled; the test adds the reduction or stock data, and calls Certificado first if it wants a
// signature.
class BlocoXComponente : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The separator is a process-wide setting that a test here changes. It is kept so that
        // TearDown can put it back even after a failed assertion; otherwise later tests would
        // format numbers differently.
        FSeparador = FormatSettings.DecimalSeparator;
        Cabecalho(bx);
    }
    void TearDown() override { FormatSettings.DecimalSeparator = FSeparador; }

    // Points the component at the test company's PFX file. The password is a parameter so that a
    // test can give a wrong one; that test expects the error from the save and not from these
    // setters.
    void Certificado(const QByteArray& senha)
    {
        bx.Configuracoes()->Geral()->SetSSLLib(libOpenSSL);
        bx.Configuracoes()->Certificados()->SetArquivoPFX(TTestPki::Instancia().ECNPJ.ArquivoPfx);
        bx.Configuracoes()->Certificados()->SetSenha(senha);
    }

    // Runs the document through xmlsec1, an implementation independent of the one that signed it,
    // with the test CA as the trusted root. The tests read 0 as a signature that verifies and
    // another value as one that does not; the tool's output is collected but not looked at.
    static int XmlSec1(const QByteArray& xml)
    {
        const QString arquivo = GravarTemp(QStringLiteral("blocox.xml"), xml);
        QByteArray saida;
        return Executar(QStringLiteral("xmlsec1"),
            { QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), TTestPki::Instancia().CA.ArquivoCertPEM,
                arquivo },
            &saida);
    }

    // Declared per fixture object, and googletest builds a new one for each test, so no reduction,
    // product or certificate is carried from one test to the next.
    TFscBlocoX bx;
    QChar FSeparador;
};

TEST_F(BlocoXComponente, ReductionAgainstHandWrittenXmlWhateverTheDecimalSeparator)
{
    Reducao(bx);
    // Both rounds expect the same text, with the comma, so the layout's separator must not come
    // from the global setting. Generating twice on one object also shows that the second XML
    // replaces the first instead of being added to it.
    for (const QChar sep : { QLatin1Char(','), QLatin1Char('.') }) {
        FormatSettings.DecimalSeparator = sep;
        bx.ReducoesZ().GerarXML(false);
        EXPECT_EQ(bx.ReducoesZ().XMLOriginal(), kReducaoXML) << "separator " << sep.toLatin1();
        // The argument false asks for no signature, so the signed text must stay empty while the
        // original one is filled.
        EXPECT_TRUE(bx.ReducoesZ().XMLAssinado().isEmpty());
    }
}

// An empty list of totalisers drops its whole group, unlike an empty list of sales inside a
// totaliser, which keeps an empty ProdutosServicos. The two rules differ, so they should not be
// merged into one helper.
TEST_F(BlocoXComponente, ReductionWithoutTotalisersHasNoPartialTotalisersGroup)
{
    Reducao(bx);
    bx.ReducoesZ().TotalizadoresParciais.Clear();
    bx.ReducoesZ().GerarXML(false);
    EXPECT_EQ(bx.ReducoesZ().XMLOriginal(),
        kDeclaracao + "<ReducaoZ Versao=\"1.0\">" + kCabecalhoXML + kEcfXML
            + "<DadosReducaoZ><DataReferencia>2026-12-03</DataReferencia><CRZ>12</CRZ><COO>345</COO><CRO>1</CRO>"
              "<VendaBrutaDiaria>2388,42</VendaBrutaDiaria><GT>123456,70</GT></DadosReducaoZ></Ecf></Mensagem>"
              "</ReducaoZ>");
}

TEST_F(BlocoXComponente, StockAgainstHandWrittenXml)
{
    TFscBlocoX_Estoque& e = bx.Estoque();
    e.DataReferenciaInicial = EncodeDate(2026, 12, 10);
    e.DataReferenciaFinal = EncodeDate(2026, 12, 10);
    // One product's varying inputs and the piece of XML that depends on them; the text around that
    // piece is the same for both cases and is added in the loop.
    struct Caso {
        double quantidade;
        TFscBlocoX_SitTributaria sit;
        TFscBlocoX_Ippt ippt;
        QByteArray esperado;
    };
    // The sign of the quantity moves to another tag: -3 is written as 3,00 with SituacaoEstoque
    // Negativo, and 3 as 3,00 with Positivo. The rate of 18 is written in both cases, so tax
    // substitution does not suppress it.
    const Caso casos[] = {
        { -3, stTributado, ipptProprio,
            "<Quantidade>3,00</Quantidade><Unidade>KG</Unidade><ValorUnitario>4,99</ValorUnitario>"
            "<SituacaoTributaria>Tributado pelo ICMS</SituacaoTributaria><Aliquota>18,00</Aliquota>"
            "<IsArredondado>false</IsArredondado><Ippt>Proprio</Ippt><SituacaoEstoque>Negativo</SituacaoEstoque>" },
        { 3, stSubstTributaria, ipptTerceiros,
            "<Quantidade>3,00</Quantidade><Unidade>KG</Unidade><ValorUnitario>4,99</ValorUnitario>"
            "<SituacaoTributaria>Substituicao tributaria</SituacaoTributaria><Aliquota>18,00</Aliquota>"
            "<IsArredondado>false</IsArredondado><Ippt>Terceiros</Ippt><SituacaoEstoque>Positivo</SituacaoEstoque>" },
    };
    for (const Caso& c : casos) {
        // The same stock object serves both cases. Without this the second document would hold two
        // products.
        e.Produtos.Clear();
        TFscBlocoX_Produto& p = e.Produtos.Add();
        p.Codigo = { tpcProprio, QStringLiteral("7") };
        p.Descricao = QStringLiteral("AÇÚCAR");
        p.Quantidade = c.quantidade;
        p.Unidade = QStringLiteral("KG");
        p.ValorUnitario = 4.99;
        p.Aliquota = 18;
        p.SituacaoTributaria = c.sit;
        p.Ippt = c.ippt;
        e.GerarXML(false);
        EXPECT_EQ(e.XMLOriginal(),
            kDeclaracao + "<Estoque Versao=\"1.0\">" + kCabecalhoXML
                + "<DadosEstoque><DataReferenciaInicial>2026-12-10</DataReferenciaInicial>"
                  "<DataReferenciaFinal>2026-12-10</DataReferenciaFinal><Produtos><Produto>"
                  "<Descricao>A\xc3\x87\xc3\x9a"
                  "CAR</Descricao><Codigo>7</Codigo><CodigoTipo>Proprio</CodigoTipo>"
                + c.esperado + "</Produto></Produtos></DadosEstoque></Mensagem></Estoque>");
    }
    // With no products the Produtos group disappears altogether and the two dates remain.
    e.Produtos.Clear();
    e.GerarXML(false);
    EXPECT_EQ(e.XMLOriginal(),
        kDeclaracao + "<Estoque Versao=\"1.0\">" + kCabecalhoXML
            + "<DadosEstoque><DataReferenciaInicial>2026-12-10</DataReferenciaInicial>"
              "<DataReferenciaFinal>2026-12-10</DataReferenciaFinal></DadosEstoque></Mensagem></Estoque>");
}

TEST_F(BlocoXComponente, SavedFileIsTheSignedUtf8DocumentXmlsecVerifies)
{
    Certificado(TTestPki::Instancia().Senha);
    Reducao(bx);
    QTemporaryDir pasta;
    const QString nome = pasta.filePath(QStringLiteral("REDUCAO.xml"));
    {
        // An older and much longer file is put in the way. If the save did not truncate it, the
        // leftover x bytes would follow the document and the check of the ending would fail. The
        // inner block closes the file before the component opens it.
        QFile velho(nome);
        ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
        velho.write(QByteArray(100000, 'x'));
    }
    bx.ReducoesZ().SaveToFile(nome, true);
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file ends with one CR LF after the root element, which is not part of the signed text in
    // memory; that is why two bytes are chopped before the comparison.
    ASSERT_TRUE(bytes.endsWith("</ReducaoZ>\r\n"));
    EXPECT_EQ(bytes.chopped(2), bx.ReducoesZ().XMLAssinado());
    // The name is looked for as raw bytes, since a file saved in another encoding could look right
    // once decoded.
    EXPECT_TRUE(bytes.contains("<NomeEmpresarial>PANIFICA\xc3\x87\xc3\x83O S\xc3\x83O JO\xc3\x83O</NomeEmpresarial>"));
    EXPECT_TRUE(bytes.contains("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"));
    EXPECT_EQ(XmlSec1(bytes), 0);

    // One byte of the signed content changed: 2388,42 becomes 2388,43.
    QByteArray alterado = bytes;
    const qsizetype p = alterado.indexOf("<VendaBrutaDiaria>2388,42");
    // indexOf gives -1 when the text is absent, and the change below would then land on an
    // unrelated byte and still break the signature, passing for the wrong reason.
    ASSERT_GE(p, 0);
    // The opening tag takes 18 characters and 2388,42 takes 7, so offset 24 is the last digit.
    alterado[p + 24] = '3';
    EXPECT_NE(XmlSec1(alterado), 0);

    // The stock document signs the same way.
    bx.Estoque().Produtos.Clear();
    // Saved over the reduction's file, so what is read next must be the stock document complete
    // and alone. The certificate set at the start of the test is still in use.
    bx.Estoque().SaveToFile(nome, true);
    QFile g(nome);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(XmlSec1(g.readAll()), 0);
}

// Signing has to succeed before the target is opened for writing. If the file were opened first, a
// wrong password would leave it empty and the previous document would be lost.
TEST_F(BlocoXComponente, WrongPasswordRaisesAndLeavesTheOldFile)
{
    Certificado("errada");
    Reducao(bx);
    QTemporaryDir pasta;
    const QString nome = pasta.filePath(QStringLiteral("REDUCAO.xml"));
    {
        QFile velho(nome);
        ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
        velho.write("anterior");
    }
    EXPECT_THROW(bx.ReducoesZ().SaveToFile(nome, true), Exception);
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("anterior"));
}

TEST_F(BlocoXComponente, BaseFileAndTexts)
{
    TFscBlocoX_BaseFile base(&bx);
    try {
        base.GerarXML(false);
        // Reached if GerarXML returns normally. It records the failure and leaves the test, so a
        // method that silently does nothing cannot pass.
        FAIL();
    } catch (const EFscBlocoXException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Método não implementado \"GerarXML\""));
    }
    try {
        base.SaveToFile(QStringLiteral("x.xml"), false);
        FAIL();
    } catch (const EFscBlocoXException& e) {
        // The comparison is exact, and the name inside the text is SaveToFileName, while the
        // method called is SaveToFile.
        EXPECT_EQ(e.Message(), QStringLiteral("Método não implementado \"SaveToFileName\""));
    }
    EXPECT_EQ(bx.About(), QStringLiteral("FscBlocoX Ver: 1.1.0a"));
    // These texts go into the XML as they are, without accents, so they are compared letter by
    // letter.
    EXPECT_EQ(SitTributariaToStr(stNaoTributado), QStringLiteral("Nao tributado"));
    EXPECT_EQ(SitTributariaToStr(stISSQN), QStringLiteral("Tributado pelo ISSQN"));
    EXPECT_EQ(TipoCodigoToStr(tpcEAN), QStringLiteral("EAN"));
    EXPECT_EQ(IpptToStr(ipptTerceiros), QStringLiteral("Terceiros"));
}

// ---- From the database ----------------------------------------------------------------------

class BlocoXBanco : public DmPelgrumTeste {
protected:
    // Builds a complete company for the tests that start from the database: company, certificate
    // path, software data, printer, three products and their stock. Sales and reductions are left
    // to each test, through the helpers below.
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        // Detail rows go before their headers. The helpers insert fixed IDs, so rows already there
        // could collide with them or add to the totals.
        for (const char* t : { "REGISTRO60A", "REGISTRO60M", "PEDIDO_ITENS", "PEDIDO", "ESTOQUE" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        FFsc.Instala(CriaDmFsc());
        gIDEmpresa = 1;
        // The state registration is stored with dots here, and the document must carry it as
        // digits alone.
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG, UF) values (1, "
                "'PANIFICAÇÃO SÃO JOÃO', '12.345.678/0001-95', '110.042.490.114', 'SP')");
        Executa(QStringLiteral("insert into CONFIG (ID_EMPRESA, NFE_PATH_CERTF) values (1, '%1')")
                    .arg(TTestPki::Instancia().ECNPJ.ArquivoPfx));
        Executa("insert into DADOS_TECNICOS (ID, EMPRESA, NR_LAUDO_TECNICO, CNPJ, DENOMINACAO, VERSAO) values (1, "
                "'SOFTWARE HOUSE LTDA', 'ABC1234567890', '11.222.333/0001-81', 'TIVENCO', '1.1.0')");
        Executa("insert into DADOS_PDV (CAIXA, ATIVO, SERIAL_ECF, MODELO_ECF, TIPO_ECF, MARCA_ECF, VERSAO_ECF) values "
                "('001', 'S', 'BE0101SN000000000001', 'MP-4000 TH FI', 'ECF-IF', 'BEMATECH', '01.00.05')");
        // The three products differ in TRIBUTACAO, and the stock test expects 2 as Tributado pelo
        // ICMS, 1 as Substituicao tributaria and 0 as Isento. The product's own stock of 1 is a
        // decoy: the company's row below must win over it.
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, TRIBUTACAO, ALIQUOTA_ICMS, PRECO_VENDA, ESTOQUE, "
                "IPPT) values (7, 'AÇÚCAR', 'KG', 2, 18, 4.99, 1, 'P')");
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, TRIBUTACAO, ALIQUOTA_ICMS, PRECO_VENDA, ESTOQUE, "
                "IPPT) values (8, 'REFRIGERANTE', 'UN', 1, 0, 6, 2.6, 'T')");
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, TRIBUTACAO, ALIQUOTA_ICMS, PRECO_VENDA, ESTOQUE, "
                "IPPT) values (9, 'OVOS', 'DZ', 0, 0, 10, 0, '')");
        Executa("insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, ESTOQUE_DIA) values (1, 1, 7, -3.4)");
        // This row belongs to company 2. If the query lost its company filter, product 8 would
        // show 50 in place of its own 2.6.
        Executa("insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, ESTOQUE_DIA) values (2, 2, 8, 50)");
        Dm()->PAFECF->gCaixa = QStringLiteral("001");
        // The trailing slash is needed because file names are appended to this path directly, as
        // Le does.
        Dm()->PAFECF->gPathArqMenu = FPasta.filePath(QStringLiteral("Menu Fiscal")) + QLatin1Char('/');
        Dm()->sSenha = QString::fromUtf8(TTestPki::Instancia().Senha);
    }

    void TearDown() override
    {
        // The order data module goes first, while DmFsc still exists, and the base fixture is torn
        // down last.
        FDm.Libera();
        FFsc.Libera();
        DmPelgrumTeste::TearDown();
    }

    // Stores one reduction Z of terminal 001 with a row of value 10 for each totaliser given. The
    // day serves as both movement and issue date, and crz is what the document shows as CRZ.
    void Reducao(int id, const char* dia, int crz, std::initializer_list<const char*> totalizadores)
    {
        Executa(QStringLiteral("insert into REGISTRO60M (ID, CAIXA, SERIAECF, CONTADOR_REDUCAO, CONTADOR_REINICIO, "
                               "COO_INICIAL, COO_FINAL, DATA_MOVIMENTO, DATA_EMISSAO, VENDA_BRUTA, GRANDE_TOTAL, "
                               "IDEMPRESA) values (%1, '001', 'BE0101SN000000000001', %2, 1, 1, 345, '%3', '%3', "
                               "2388.42, 123456.7, 1)")
                    .arg(id)
                    .arg(crz)
                    .arg(QLatin1String(dia)));
        int n = 0;
        // Row IDs are the reduction's ID times 100 plus a running number, so reduction 1 with six
        // totalisers uses 101 to 106 and reduction 2 starts at 201.
        for (const char* t : totalizadores)
            Executa(QStringLiteral("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values "
                                   "(%1, %2, '%3', 10)")
                        .arg(id * 100 + ++n)
                        .arg(id)
                        .arg(QLatin1String(t)));
    }

    // The ID doubles as the COO. The day is fixed at 2026-12-03, so a test that wants these sales
    // in a reduction has to create the reduction for that day.
    void Cupom(int id, const char* serie, const char* cancelado)
    {
        Executa(QStringLiteral("insert into PEDIDO (ID, DATA_PEDIDO, DATA_ENTREGA, COO, NUMSERIEECF, CANCELADO, "
                               "IDEMPRESA, CAIXA) values (%1, '2026-12-03 10:00:00', '2026-12-03 10:00:00', %1, "
                               "'%2', '%3', 1, '001')")
                    .arg(id)
                    .arg(QLatin1String(serie), QLatin1String(cancelado)));
    }

    // The product must already exist, since its description is copied by the subselect. The total
    // is that of the line, not a unit price. QString::arg writes doubles with a point whatever the
    // locale, as SQL needs.
    void Item(int id, int pedido, int produto, double qtd, double total, double aliq, const char* cancelado)
    {
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, NUM_ITEM, IDPRODUTO, DESCRICAO, QUANTIDADE, "
                               "VALOR_TOTAL, ALIQ_ICMS, CANCELADO) values (%1, %2, %1, %3, (select DESCRICAO from "
                               "PRODUTOS where ID = %3), %4, %5, %6, '%7')")
                    .arg(id)
                    .arg(pedido)
                    .arg(produto)
                    .arg(qtd)
                    .arg(total)
                    .arg(aliq)
                    .arg(QLatin1String(cancelado)));
    }

    // A file that cannot be opened gives empty bytes, so a test looking for text in it fails on
    // its own assertion.
    QByteArray Le(const QString& nome)
    {
        QFile f(Dm()->PAFECF->gPathArqMenu + nome);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Sorted by name, so the lists can be compared whole. A folder that was never created gives an
    // empty list as well, which is what the tests without output rely on.
    QStringList Arquivos() { return QDir(Dm()->PAFECF->gPathArqMenu).entryList(QDir::Files, QDir::Name); }

    int XmlSec1Arquivo(const QString& nome)
    {
        QByteArray saida;
        return Executar(QStringLiteral("xmlsec1"),
            { QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), TTestPki::Instancia().CA.ArquivoCertPEM,
                Dm()->PAFECF->gPathArqMenu + nome },
            &saida);
    }
    TModuloTeste<TDmFsc> FFsc { DmFsc };
};

TEST_F(BlocoXBanco, ReductionTotalisersNamesAndTheirSales)
{
    // Each stored code becomes a name of seven characters. The first four carry a number, here
    // equal to their place in the list: 1800 gives 01T1800 and F gives F02 plus four spaces. CANC
    // and DESC become Can-T and DT, padded and without a number.
    Reducao(1, "2026-12-03", 12, { "1800", "F", "I", "N", "CANC", "DESC" });
    Cupom(1, "BE0101SN000000000001", "N");
    // Items 1 and 2 are the same product at the same rate and must come out as one Produto: 2 +
    // 1.4 = 3.4 is written as 3,00, and 9.98 + 6.99 gives the 16,97 in ValorUnitario. Counting
    // item 3 would add 5 and 24.95 to them.
    Item(1, 1, 7, 2, 9.98, 18, "N");
    Item(2, 1, 7, 1.4, 6.99, 18, "N");
    Item(3, 1, 7, 5, 24.95, 18, "S"); // a cancelled item
    // This item and the next both have rate 0, so the rate cannot tell them apart. It is the
    // product's TRIBUTACAO, 1 against 0, that sends one to F and the other to I.
    Item(4, 1, 8, 1, 6, 0, "N");
    Item(5, 1, 9, 1, 10, 0, "N");
    Cupom(2, "BE0101SN000000000001", "S"); // a cancelled coupon
    Item(6, 2, 7, 9, 44.91, 18, "N");
    Cupom(3, "OUTRAIMPRESSORA00001", "N"); // another terminal's printer
    Item(7, 3, 7, 9, 44.91, 18, "N");

    const QString nome = FPasta.filePath(QStringLiteral("REDUCAO.xml"));
    blocox::GerarXMLReducao(*Dm(), EncodeDate(2026, 12, 3), EncodeDate(2026, 12, 3), nome);
    // The generator works on a component that is still filled after the call, so the names can be
    // read from it directly, before the file is opened.
    const TFscBlocoX_ReducaoZ& z = blocox::FscBlocoX1().ReducoesZ();
    QStringList nomes;
    for (int i = 0; i < z.TotalizadoresParciais.Count(); ++i)
        nomes << z.TotalizadoresParciais.Items(i).Identificacao;
    EXPECT_EQ(nomes, QStringList({ "01T1800", "F02    ", "I03    ", "N04    ", "Can-T  ", "DT     " }));

    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    // Checked as one unbroken run, so a sale placed under the wrong totaliser, or an extra one,
    // fails it. Totalisers without sales appear as a single closed tag, unlike in kReducaoXML,
    // which is the unsigned text.
    EXPECT_TRUE(
        xml.contains("<TotalizadorParcial><Nome>01T1800</Nome><Valor>10,00</Valor><ProdutosServicos><Produto>"
                     "<Descricao>A\xc3\x87\xc3\x9a"
                     "CAR</Descricao><Codigo>7</Codigo><CodigoTipo>Proprio</CodigoTipo><Quantidade>3,00</Quantidade>"
                     "<Unidade>KG</Unidade><ValorUnitario>16,97</ValorUnitario></Produto></ProdutosServicos>"
                     "</TotalizadorParcial>"
                     "<TotalizadorParcial><Nome>F02    </Nome><Valor>10,00</Valor><ProdutosServicos><Produto>"
                     "<Descricao>REFRIGERANTE</Descricao><Codigo>8</Codigo><CodigoTipo>Proprio</CodigoTipo>"
                     "<Quantidade>1,00</Quantidade><Unidade>UN</Unidade><ValorUnitario>6,00</ValorUnitario></Produto>"
                     "</ProdutosServicos></TotalizadorParcial>"
                     "<TotalizadorParcial><Nome>I03    </Nome><Valor>10,00</Valor><ProdutosServicos><Produto>"
                     "<Descricao>OVOS</Descricao><Codigo>9</Codigo><CodigoTipo>Proprio</CodigoTipo>"
                     "<Quantidade>1,00</Quantidade><Unidade>DZ</Unidade><ValorUnitario>10,00</ValorUnitario></Produto>"
                     "</ProdutosServicos></TotalizadorParcial>"
                     "<TotalizadorParcial><Nome>N04    </Nome><Valor>10,00</Valor><ProdutosServicos/>"
                     "</TotalizadorParcial>"
                     "<TotalizadorParcial><Nome>Can-T  </Nome><Valor>10,00</Valor><ProdutosServicos/>"
                     "</TotalizadorParcial>"
                     "<TotalizadorParcial><Nome>DT     </Nome><Valor>10,00</Valor><ProdutosServicos/>"
                     "</TotalizadorParcial></TotalizadoresParciais>"))
        << xml.constData();
    EXPECT_TRUE(xml.contains("<NumeroFabricacao>BE0101SN000000000001</NumeroFabricacao><Tipo>ECF-IF</Tipo>"
                             "<Marca>BEMATECH</Marca><Modelo>MP-4000 TH FI</Modelo><Versao>01.00.05</Versao>"));
    EXPECT_TRUE(xml.contains("<Ie>110042490114</Ie><Cnpj>12345678000195</Cnpj>"));
}

TEST_F(BlocoXBanco, StockFromTheCompanysRowsOrTheProducts)
{
    const QString nome = FPasta.filePath(QStringLiteral("ESTOQUE.xml"));
    // Dates given as 0 come out as 2026-12-10. Quantities are rounded to the nearest whole number
    // and lose their sign: -3.4 gives 3,00 Negativo, and 2.6 gives 3,00, where truncation would
    // give 2,00. A stock of exactly 0 counts as Positivo.
    blocox::GerarXMLEstoque(*Dm(), 0, 0, nome);
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The signed document as the signer serialises it: empty groups closed in one tag. A rate of
    // 0 is zero-filled to the field's declared four characters.
    const QByteArray xml = f.readAll();
    // 7: the company's row, -3.4; 8: another company's row only, so the product's 2.6; 9: 0.
    EXPECT_TRUE(xml.contains(
        "<DadosEstoque><DataReferenciaInicial>2026-12-10</DataReferenciaInicial>"
        "<DataReferenciaFinal>2026-12-10</DataReferenciaFinal><Produtos>"
        "<Produto><Descricao>A\xc3\x87\xc3\x9a"
        "CAR</Descricao><Codigo>7</Codigo><CodigoTipo>Proprio</CodigoTipo>"
        "<Quantidade>3,00</Quantidade><Unidade>KG</Unidade><ValorUnitario>4,99</ValorUnitario>"
        "<SituacaoTributaria>Tributado pelo ICMS</SituacaoTributaria><Aliquota>18,00</Aliquota>"
        "<IsArredondado>false</IsArredondado><Ippt>Proprio</Ippt><SituacaoEstoque>Negativo</SituacaoEstoque>"
        "</Produto>"
        "<Produto><Descricao>REFRIGERANTE</Descricao><Codigo>8</Codigo><CodigoTipo>Proprio</CodigoTipo>"
        "<Quantidade>3,00</Quantidade><Unidade>UN</Unidade><ValorUnitario>6,00</ValorUnitario>"
        "<SituacaoTributaria>Substituicao tributaria</SituacaoTributaria><Aliquota>00,00</Aliquota>"
        "<IsArredondado>false</IsArredondado><Ippt>Terceiros</Ippt><SituacaoEstoque>Positivo</SituacaoEstoque>"
        "</Produto>"
        "<Produto><Descricao>OVOS</Descricao><Codigo>9</Codigo><CodigoTipo>Proprio</CodigoTipo>"
        "<Quantidade>0,00</Quantidade><Unidade>DZ</Unidade><ValorUnitario>10,00</ValorUnitario>"
        "<SituacaoTributaria>Isento</SituacaoTributaria><Aliquota>00,00</Aliquota>"
        "<IsArredondado>false</IsArredondado><Ippt>Proprio</Ippt><SituacaoEstoque>Positivo</SituacaoEstoque>"
        "</Produto></Produtos></DadosEstoque>"))
        << xml.constData();
}

TEST_F(BlocoXBanco, OneFilePerReductionDay)
{
    Reducao(1, "2026-12-03", 12, { "1800" });
    Reducao(2, "2026-12-04", 13, { "F" });
    // One call per day, and each leaves a pair of files: the reduction, named by printer serial
    // and day, and the stock, named by day alone. The second call must not overwrite the first
    // pair.
    ASSERT_TRUE(blocox::GravaArquivosBlocoX(*Dm(), QStringLiteral("BE0101SN000000000001"), EncodeDate(2026, 12, 3)));
    ASSERT_TRUE(blocox::GravaArquivosBlocoX(*Dm(), QStringLiteral("BE0101SN000000000001"), EncodeDate(2026, 12, 4)));
    EXPECT_EQ(Arquivos(),
        QStringList({ "ESTOQUE_20261203.xml", "ESTOQUE_20261204.xml", "REDUCAO_BE0101SN000000000001_20261203.xml",
            "REDUCAO_BE0101SN000000000001_20261204.xml" }));
    // The CRZ shows that each file holds the reduction of its own day, and not the latest one
    // stored.
    EXPECT_TRUE(Le("REDUCAO_BE0101SN000000000001_20261203.xml").contains("<CRZ>12</CRZ>"));
    EXPECT_TRUE(Le("REDUCAO_BE0101SN000000000001_20261204.xml").contains("<CRZ>13</CRZ>"));
    EXPECT_EQ(XmlSec1Arquivo("REDUCAO_BE0101SN000000000001_20261204.xml"), 0);
    // Four files are in the folder, but the count asked for with 0 covers two of them.
    EXPECT_EQ(Dm()->PAFECF->RetornaQuantArqXML(0), 2);
}

// With the certificate path cleared the call still returns true: having nothing to sign with is
// not a failure for the caller, and no dialog is expected.
TEST_F(BlocoXBanco, NoCertificateNoFileNoMessage)
{
    Executa("update CONFIG set NFE_PATH_CERTF = ''");
    Reducao(1, "2026-12-03", 12, { "1800" });
    EXPECT_TRUE(blocox::GravaArquivosBlocoX(*Dm(), QStringLiteral("BE0101SN000000000001"), EncodeDate(2026, 12, 3)));
    EXPECT_TRUE(Arquivos().isEmpty());
}

TEST_F(BlocoXBanco, FailuresAreShownAndNothingIsWritten)
{
    Reducao(1, "2026-12-03", 12, { "1800" });
    struct Caso {
        QString serie;
        QByteArray senha;
        QString mensagem;
    };
    // The first serial has slashes, so it cannot be part of a file name and is refused although
    // the password is right. The second has a valid name and fails at signing; only the start of
    // its message is compared, since the rest depends on the underlying error.
    const Caso casos[] = {
        { QStringLiteral("BE01/../X"), TTestPki::Instancia().Senha,
            QStringLiteral("Nome de arquivo inválido: BE01/../X") },
        { QStringLiteral("BE0101SN000000000001"), "errada", QStringLiteral("Erro ao gerar os arquivos do Bloco X: ") },
    };
    for (const Caso& c : casos) {
        Dm()->sSenha = QString::fromUtf8(c.senha);
        // The expected dialog has to be registered before the call that shows it. Pending being 0
        // afterwards proves that it did appear.
        FDialogos.ExpectContaining(mtError, c.mensagem);
        EXPECT_FALSE(blocox::GravaArquivosBlocoX(*Dm(), c.serie, EncodeDate(2026, 12, 3)));
        EXPECT_EQ(FDialogos.Pending(), 0);
        // Neither file of the pair may remain, not even the stock file, whose name does not
        // contain the refused serial.
        EXPECT_TRUE(Arquivos().isEmpty()) << c.serie.toStdString();
    }
}

} // namespace
