// EFD block 0 over a small database: participants, units, items and the inventory at a date.
#include "fiscal/paf/uRotinas_EFD.h"
#include "platform/comp/FscSPEDFiscal.h"
#include "platform/db/ClientDataSet.h"
#include "tests/support/DmPelgrumTeste.h"
#include "tests/support/EstruturaSPED.h"
#include "tests/support/SomasSPED.h"

namespace {

// Runs TSPED_EFD against known rows and compares the text it writes, or the message it throws,
// with literal expectations. SetUp fills the tables and datasets and hands FSped to FEfd as its
// writer; a test then changes what it needs, has FEfd generate block 0 or block E, and usually
// reads the result back through Arquivo. Inventory quantities are checked in FInventario, the
// dataset passed to DadosBloco_0, and not in the text. The tests of both blocks share these rows,
// so changing a quantity or code in SetUp shifts expected figures further down.
class SpedBloco0 : public DmPelgrumTeste {
protected:
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        // Items go before their orders so that no item is left pointing to a deleted order.
        // Emptying these tables also keeps the fixed IDs inserted below from meeting rows that are
        // already there.
        for (const char* t : { "PEDIDO_ITENS", "PEDIDO", "CONTATO", "ESTOQUE", "REGISTRO61" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        // Purchase 1 refers to this classification, and the IPI tests later assign it to orders as
        // well.
        Executa("insert into CLASSIFICACAO (ID, APROPRIAR_ICMS_AP) values (1, 'N')");
        // Customers: 37 with an NF-e, 38 with NFC-es only, 123456 with an NF-e and a registration
        // that fails SP's rule; 37 also sells to the shop.
        Executa("insert into CONTATO (ID, ATIVO, NOME, CNPJ_CPF, INSC_RG, CODCIDADE, ENDERECO, NUM_END, BAIRRO_END, "
                "UF_END) values (37, 'S', ' Cliente Um ', '123.456.789-09', '110.042.490.114', '3550308', "
                "'Rua A', '10', 'Centro', 'SP')");
        // Customer 38 has no CODCIDADE. Writing it as a participant would therefore stop the whole
        // file, as the municipality test shows for customer 123456, besides failing the check on
        // C00038.
        Executa("insert into CONTATO (ID, ATIVO, NOME, CNPJ_CPF, UF_END) values (38, 'S', 'So NFCe', '', 'SP')");
        Executa("insert into CONTATO (ID, ATIVO, NOME, CNPJ_CPF, INSC_RG, CODCIDADE, UF_END) values (123456, 'S', "
                "'Grande', '11.222.333/0001-81', '110.042.490.115', '3509502', 'SP')");
        Pedido(1, 37, "2016-03-05 10:00", "", "55");
        Pedido(2, 38, "2016-03-06 10:00", "35160311222333000181650010000000021000000029", "65");
        Pedido(3, 123456, "2016-03-31 18:30", "", "55"); // the last day, after midnight's start
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, EAN13, CODIGO_NCM, ALIQUOTA_ICMS, PRECO_COMPRA, "
                "BENS_CONSUMO) values (10, 'Arroz', 'UN', '7891000100103', '10063021', 18, 2, 'N')");
        // Product 11 has stock but is a consumer good, while 12 is an ordinary product with zero
        // stock. Each has a single reason to be absent from the inventory, so a failure tells
        // which rule broke.
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, PRECO_COMPRA, BENS_CONSUMO) values (11, 'Vassoura', "
                "'PC', 5, 'S')");
        Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, PRECO_COMPRA, BENS_CONSUMO) values (12, 'Zerado', "
                "'KG', 1, 'N')");
        Executa("insert into ESTOQUE (ID, IDPRODUTO, IDEMPRESA, QUANTIDADE) values (1, 10, 1, 10)");
        Executa("insert into ESTOQUE (ID, IDPRODUTO, IDEMPRESA, QUANTIDADE) values (2, 11, 1, 4)");
        Executa("insert into ESTOQUE (ID, IDPRODUTO, IDEMPRESA, QUANTIDADE) values (3, 12, 1, 0)");
        // After the inventory date (15 March): 3 sold, 5 bought; a sale at 18:30 on the date itself.
        Executa("insert into PEDIDO (ID, IDEMPRESA, CANCELADO, DATA_PEDIDO, DATA_ENTREGA) values (20, 1, 'N', "
                "'2016-03-16 09:00', '2016-03-16 09:00')");
        Executa(
            "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, CANCELADO) values (20, 20, 10, 3, 'N')");
        // The first test passes noon of 15 March as the inventory moment, and this sale comes
        // later that same day. If the time of day counted, its 7 units would be added back and the
        // result would be 15 instead of 8.
        Executa("insert into PEDIDO (ID, IDEMPRESA, CANCELADO, DATA_PEDIDO, DATA_ENTREGA) values (21, 1, 'N', "
                "'2016-03-15 18:30', '2016-03-15 18:30')");
        Executa(
            "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, CANCELADO) values (21, 21, 10, 7, 'N')");
        Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CANCELADO, NOTA, STATUS_NFE, "
                "DATA_COMPRA) values (1, 37, 1, 1, 'N', '123', '100', '2016-03-20 08:00')");
        // The description differs from the product's own 'Arroz' so that the 0200 check can tell
        // which of the two was used. Quantity 5 at 2 each also gives the 10,00 expected in the
        // entries' E510 line.
        Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE, CANCELADO, DESCRICAO, VALOR) "
                "values (1, 1, 10, 5, 'N', 'Arroz da nota', 2)");
        // The columns come from TSPED_EFD itself, so these datasets have the layout DadosBloco_0
        // works with and the test needs no second copy of it.
        TSPED_EFD::CriaCdsInventario(FInventario);
        TSPED_EFD::CriaCdsUFST(FUFST);
        Empresa(QStringLiteral("110.042.490.114"));
        // The fields have to be defined before CreateDataSet, which builds the dataset from them;
        // only then can the accountant's single row be appended.
        FContabil.FieldDefs().Add(QStringLiteral("CONTABILIDADE"), TFieldType::ftString, 200);
        FContabil.FieldDefs().Add(QStringLiteral("COD_MUNICIPIO"), TFieldType::ftString, 7);
        FContabil.CreateDataSet();
        FContabil.Append();
        FContabil.FieldByName(QStringLiteral("CONTABILIDADE"))->SetAsString(QStringLiteral("Contabilidade"));
        FContabil.FieldByName(QStringLiteral("COD_MUNICIPIO"))->SetAsString(QStringLiteral("3550308"));
        FContabil.Post();
        FSped.SetCOD_VER(9);
        FSped.SetPath(FPasta.path());
        FSped.SetArquivo(QStringLiteral("efd.txt"));
        FSped.SetDT_INI(EncodeDate(2016, 3, 1));
        FSped.SetDT_FIN(EncodeDate(2016, 3, 31));
        // DadosBloco_0 and DadosBloco_E take no writer as an argument, so it has to be set before
        // either is called. FEfd gets a pointer, and FSped remains owned by the fixture.
        FEfd.SetEscritor(&FSped);
    }
    // The number in the first placeholder serves as both ID and NUMERO_DOC, and the date as both
    // order and delivery date. The three texts go through one multi-argument arg call, which
    // replaces them in a single pass. They are quoted in the SQL, so an empty key is stored as an
    // empty string and not as null.
    void Pedido(int id, int cliente, const char* data, const char* chave, const char* modelo)
    {
        Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, IDCLIENTE, CANCELADO, STATUS_NFE, NUMERO_DOC, "
                               "CHAVE_NFE, MODELO, DATA_PEDIDO, DATA_ENTREGA) values (%1, 1, %2, 'N', '100', '%1', "
                               "'%3', '%4', '%5', '%5')")
                    .arg(id)
                    .arg(cliente)
                    .arg(QLatin1String(chave), QLatin1String(modelo), QLatin1String(data)));
    }
    // Rebuilds the one-row company dataset from nothing, so a test can call it again after SetUp
    // with another registration or municipality. Without the Close and the Clear, a second call
    // would define the same fields twice.
    void Empresa(const QString& ie, const QString& municipio = QStringLiteral("3550308"))
    {
        FEmpresa.Close();
        FEmpresa.FieldDefs().Clear();
        for (const char* c : { "RAZAO_SOCIAL", "CNPJ_CPF", "UF", "INSCRICAO_RG", "COD_MUNICIPIO", "CEP" })
            FEmpresa.FieldDefs().Add(QLatin1String(c), TFieldType::ftString, 50);
        FEmpresa.CreateDataSet();
        FEmpresa.Append();
        FEmpresa.FieldByName(QStringLiteral("RAZAO_SOCIAL"))->SetAsString(QStringLiteral("Loja"));
        // Stored as typed in the company record; the file's field holds digits only.
        FEmpresa.FieldByName(QStringLiteral("CNPJ_CPF"))->SetAsString(QStringLiteral("11.222.333/0001-81"));
        FEmpresa.FieldByName(QStringLiteral("UF"))->SetAsString(QStringLiteral("SP"));
        FEmpresa.FieldByName(QStringLiteral("INSCRICAO_RG"))->SetAsString(ie);
        FEmpresa.FieldByName(QStringLiteral("COD_MUNICIPIO"))->SetAsString(municipio);
        FEmpresa.FieldByName(QStringLiteral("CEP"))->SetAsString(QStringLiteral("01001-000"));
        FEmpresa.Post();
    }
    // The period is fixed to March 2016, the same dates SetUp gives to the writer; the two must be
    // changed together. The inventory date is separate and may carry a time of day.
    void Bloco0(TDateTime inventario, bool bensConsumo = false, int codVer = 9)
    {
        FEfd.sNotasEntrada = true;
        FEfd.DadosBloco_0(FInventario, FUFST, FEmpresa, FContabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31),
            QStringLiteral("1"), false, true, codVer, 0, 0, 0, bensConsumo, inventario);
    }
    // Block 9 is generated after SaveFileTXT, and the file is read only after both steps. The
    // checks here are non-fatal, so the bytes are still returned to the caller; a file that cannot
    // be opened gives an empty array, which goes through the same sum check.
    QByteArray Arquivo()
    {
        FSped.SaveFileTXT();
        FEfd.DadosBloco_9();
        QFile f(FSped.NomeArquivo());
        const QByteArray arquivo = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        EXPECT_EQ(VerificaSomasEFD(arquivo), QString()) << arquivo.constData();
        return arquivo;
    }
    // Returns the quantity in the first row of the product, or -1 when it has no row. That keeps a
    // product left out of the inventory apart from one listed with quantity zero. The search moves
    // the dataset's cursor.
    double QuantidadeInventario(int produto)
    {
        for (FInventario.First(); !FInventario.Eof(); FInventario.Next())
            if (FInventario.FieldByName(QStringLiteral("cd_produto"))->AsInteger() == produto)
                return FInventario.FieldByName(QStringLiteral("quantidade"))->AsFloat();
        return -1;
    }

    // FSped is declared before FEfd, so it is destroyed after the object that holds a pointer to
    // it.
    TClientDataSet FInventario, FUFST, FEmpresa, FContabil;
    TFscSPEDFiscal FSped;
    TSPED_EFD FEfd;
};

TEST_F(SpedBloco0, ParticipantsUnitsItemsAndTheInventory)
{
    Bloco0(EncodeDate(2016, 3, 15) + EncodeTime(12, 0, 0, 0));
    const QByteArray arquivo = Arquivo();
    EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString());
    // Matching from the start of the file fixes the order of the first four registers and their
    // CRLF endings, not just their presence. Punctuation is gone from the values:
    // 11.222.333/0001-81 becomes 11222333000181 and 01001-000 becomes 01001000.
    EXPECT_TRUE(
        arquivo.startsWith("|0000|010|0|01032016|31032016|Loja|11222333000181||SP|110042490114|3550308|||A|0|\r\n"
                           "|0001|0|\r\n|0005||01001000||||||||\r\n|0100|Contabilidade||||||||||||3550308|\r\n"))
        << arquivo.constData();
    // 37 as customer and supplier, 123456 padded and never cut, its failing registration left out;
    // 38 bought only with NFC-es.
    EXPECT_TRUE(
        arquivo.contains("|0150|C00037|Cliente Um|01058||12345678909|110042490114|3550308||Rua A|10||Centro|\r\n"));
    // The 14-digit number goes in the field right after the country code, whereas the 11-digit one
    // of customer 37 goes in the next field and leaves this one empty. The rejected registration
    // leaves an empty field too, so the municipality code keeps its position.
    EXPECT_TRUE(arquivo.contains("|0150|C123456|Grande|01058|11222333000181|||3509502||||||\r\n"));
    EXPECT_TRUE(arquivo.contains("|0150|F00037|Cliente Um|"));
    EXPECT_FALSE(arquivo.contains("C00038"));
    // One unit and one item from the purchase (its description); the bed of consumer goods and
    // the empty stock give nothing.
    EXPECT_EQ(arquivo.count("|0190|UN|Descricao UN|\r\n"), 1);
    // Product 10 is in the purchase, in the later sales and in stock, yet it must give one 0200
    // record.
    EXPECT_EQ(arquivo.count("|0200|10|"), 1);
    EXPECT_TRUE(arquivo.contains("|0200|10|Arroz da nota|7891000100103||UN|00|10063021||||"));
    EXPECT_FALSE(arquivo.contains("|0200|11|"));
    EXPECT_FALSE(arquivo.contains("|0200|12|"));
    EXPECT_FALSE(arquivo.contains("|0190|KG|"));
    // 10 in stock now + 3 sold after the date - 5 bought after it = 8 (the 18:30 sale is on the date).
    EXPECT_DOUBLE_EQ(QuantidadeInventario(10), 8);
    EXPECT_DOUBLE_EQ(QuantidadeInventario(11), -1);
    EXPECT_DOUBLE_EQ(QuantidadeInventario(12), -1);

    // The same writer builds the next file from scratch.
    Bloco0(EncodeDate(2016, 3, 15) + EncodeTime(12, 0, 0, 0));
    // Comparing all the bytes would expose any record or total left over from the first run, such
    // as a repeated participant or a doubled counter.
    EXPECT_EQ(Arquivo(), arquivo);
}

TEST_F(SpedBloco0, ConsumerGoodsWhenAskedAndBadSettingsOrCompanyRegistrationStopEverything)
{
    // No movement is dated after 31 March, so the quantity is simply the 4 units in stock.
    Bloco0(EncodeDate(2016, 3, 31), true);
    EXPECT_DOUBLE_EQ(QuantidadeInventario(11), 4);
    EXPECT_TRUE(Arquivo().contains("|0190|PC|Descricao PC|\r\n"));

    struct {
        const char* ie;
        int codVer;
        QString mensagem;
    } const casos[] = {
        { "110.042.490.115", 9, QStringLiteral("Inscrição Estadual da empresa inválida para SP: \"110.042.490.115\"") },
        { "110.042.490.114", 10, QStringLiteral("Versão do leiaute (COD_VER) fora do intervalo de 0 a 9: 10") },
        { "110.042.490.114", -1, QStringLiteral("Versão do leiaute (COD_VER) fora do intervalo de 0 a 9: -1") },
    };
    for (const auto& c : casos) {
        // A new writer in each round means the count checked at the end reflects this round alone,
        // not the successful file generated above.
        TFscSPEDFiscal sped;
        FEfd.SetEscritor(&sped);
        Empresa(QString::fromLatin1(c.ie));
        try {
            Bloco0(EncodeDate(2016, 3, 31), false, c.codVer);
            ADD_FAILURE() << c.ie << " " << c.codVer;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.mensagem);
        }
        // Even the block's opening register must be absent: the settings and the company are
        // checked before it is written.
        EXPECT_EQ(sped.Quantidade("0001"), 0);
    }
}

// The layout has a 7-digit IBGE code where the company, its accountant and each participant are
// placed: without one the file stops on the first register that lacks it, saying whose it is.
TEST_F(SpedBloco0, AMissingMunicipalityCodeStopsTheFileNamingTheRegisterAndWhoseItIs)
{
    const QString falta = QStringLiteral("falta o código IBGE do município.");
    struct {
        const char* empresa;
        const char* contador;
        // Being an SQL fragment, it carries its own quotes, which lets a case pass null as well as
        // text.
        const char* participante; // CODCIDADE of customer 123456, as SQL
        QString mensagem;
    } const casos[] = {
        { "", "3550308", "'3509502'", QStringLiteral("Registro 0000, campo COD_MUN (empresa): ") + falta },
        { "0", "3550308", "'3509502'", QStringLiteral("Registro 0000, campo COD_MUN (empresa): ") + falta },
        { "355030", "3550308", "'3509502'",
            QStringLiteral("Registro 0000, campo COD_MUN (empresa): o código do município \"355030\" não é um código "
                           "IBGE de 7 dígitos.") },
        { "35503O8", "3550308", "'3509502'",
            QStringLiteral("Registro 0000, campo COD_MUN (empresa): o código do município \"35503O8\" não é um "
                           "código IBGE de 7 dígitos.") },
        { "3550308", " ", "'3509502'", QStringLiteral("Registro 0100, campo COD_MUN (contador): ") + falta },
        { "3550308", "3550308", "null",
            QStringLiteral("Registro 0150, campo COD_MUN (participante C123456 - Grande): ") + falta },
        { "3550308", "3550308", "'0'",
            QStringLiteral("Registro 0150, campo COD_MUN (participante C123456 - Grande): ") + falta },
    };
    for (const auto& c : casos) {
        // All three places are set again in every round, so a bad code from the previous case
        // cannot cause the error of the next one.
        Empresa(QStringLiteral("110.042.490.114"), QString::fromLatin1(c.empresa));
        FContabil.Edit();
        FContabil.FieldByName(QStringLiteral("COD_MUNICIPIO"))->SetAsString(QString::fromLatin1(c.contador));
        FContabil.Post();
        Executa(
            QStringLiteral("update CONTATO set CODCIDADE = %1 where ID = 123456").arg(QLatin1String(c.participante)));
        try {
            Bloco0(EncodeDate(2016, 3, 31));
            ADD_FAILURE() << c.empresa << " " << c.contador << " " << c.participante;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.mensagem);
        }
    }
}

TEST_F(SpedBloco0, IndustrialActivityAssessesTheIPIOfEntriesAndExits)
{
    Executa("update COMPRAS_ITENS set CST_IPI = '49', CFOP = '1102', BASE_IPI = 10, VALOR_IPI = 1 where ID = 1");
    // Order 20 gets the same classification as order 1, so its classification is not what keeps it
    // out of the assessment.
    Executa("update PEDIDO set ID_CLASSIFICACAO = 1 where ID in (1, 20)");
    Executa("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, CANCELADO, CST_IPI, CFOP, BASE_IPI, "
            "VALOR_IPI) values (30, 1, 10, 2, 10, 'N', '50', '5102', 20, 3)");
    // Without a document number the sale stays out.
    Executa("update PEDIDO_ITENS set CST_IPI = '50', CFOP = '5102', VALOR_IPI = 100 where ID = 20");
    FEfd.DadosBloco_E(FUFST, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), QString(), QStringLiteral("1"), true, 0);
    const QByteArray arquivo = Arquivo();
    EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString());
    // The entry is 5 x 2 = 10,00 with IPI 1,00, and the exit is 2 x 10 = 20,00 with IPI 3,00. E520
    // then has debit 3,00, credit 1,00 and, in its last field, the balance to pay of 3,00 - 1,00 =
    // 2,00.
    EXPECT_TRUE(arquivo.contains("|E500|0|01032016|31032016|\r\n|E510|1102|49|10,00|10,00|1,00|\r\n"
                                 "|E510|5102|50|20,00|20,00|3,00|\r\n|E520|0,00|3,00|1,00|0,00|0,00|0,00|2,00|\r\n"))
        << arquivo.constData();
}

// A purchase is in the IPI assessment unless its note was denied: one entered by hand, without a
// note status, as one authorised.
TEST_F(SpedBloco0, APurchaseWithoutNoteStatusIsInTheIPIAssessmentADeniedOneIsNot)
{
    Executa("update COMPRAS_ITENS set CST_IPI = '49', CFOP = '1102', BASE_IPI = 10, VALOR_IPI = 1 where ID = 1");
    const struct {
        const char* status;
        bool entra;
    } casos[] = { { "'100'", true }, { "null", true }, { "'301'", false } };
    for (const auto& c : casos) {
        Executa(QStringLiteral("update COMPRAS set STATUS_NFE = %1 where ID = 1").arg(QLatin1String(c.status)));
        // The same writer serves all three rounds. Clearing it keeps the E510 line of an accepted
        // purchase from still being there when the denied one is checked.
        FSped.LimpaRegistros();
        FEfd.DadosBloco_E(
            FUFST, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), QString(), QStringLiteral("1"), true, 0);
        const QByteArray arquivo = Arquivo();
        EXPECT_EQ(arquivo.contains("|E510|1102|49|10,00|10,00|1,00|\r\n"), c.entra) << c.status << arquivo.constData();
        // VL_CRED_IPI
        EXPECT_TRUE(arquivo.contains(c.entra ? "|E520|0,00|0,00|1,00|" : "|E520|0,00|0,00|0,00|"))
            << c.status << arquivo.constData();
    }
}

// The exits' IPI lines sum every item of a CST and CFOP, in the order of the codes with an empty
// CST first, however the items were stored.
TEST_F(SpedBloco0, TheIPIOfExitsIsSummedByCstAndCfopTheEmptyCstFirst)
{
    Executa("update PEDIDO set ID_CLASSIFICACAO = 1 where ID = 1");
    Executa("update COMPRAS_ITENS set CFOP = '1102'"); // an item without CFOP stops the file
    // The items are stored out of order, and the two with CST 50 and CFOP 5102 are separated by
    // another group. Adding up only neighbouring rows would give two lines for them instead of
    // one.
    struct {
        int id;
        const char* cst;
        const char* cfop;
        double qtd, valor, base, ipi;
    } const itens[] = {
        { 30, "'50'", "'5405'", 1, 5, 5, 0.5 },
        { 31, "'50'", "'5102'", 2, 10, 20, 3 },
        { 32, "null", "'5102'", 1, 4, 0, 0 },
        { 33, "'50'", "'5102'", 1, 1, 1, 0.25 },
    };
    // CST and CFOP arrive already quoted, or as a bare null. For the numbers, arg writes a decimal
    // point whatever the locale, so 0.25 remains valid SQL.
    for (const auto& i : itens)
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, CANCELADO, "
                               "CST_IPI, CFOP, BASE_IPI, VALOR_IPI) values (%1, 1, 10, %2, %3, 'N', %4, %5, %6, %7)")
                    .arg(i.id)
                    .arg(i.qtd)
                    .arg(i.valor)
                    .arg(QLatin1String(i.cst), QLatin1String(i.cfop))
                    .arg(i.base)
                    .arg(i.ipi));
    FEfd.DadosBloco_E(FUFST, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), QString(), QStringLiteral("1"), true, 0);
    const QByteArray arquivo = Arquivo();
    EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString());
    // Items 31 and 33 join into 2 x 10 + 1 x 1 = 21,00, with base 20 + 1 = 21,00 and IPI 3 + 0,25
    // = 3,25. The item without CST keeps its own line, with the CST field empty. The debit in E520
    // is 3,25 + 0,50 = 3,75.
    EXPECT_TRUE(arquivo.contains("|E510|5102||4,00|0,00|0,00|\r\n|E510|5102|50|21,00|21,00|3,25|\r\n"
                                 "|E510|5405|50|5,00|5,00|0,50|\r\n|E520|0,00|3,75|"))
        << arquivo.constData();
}

} // namespace
