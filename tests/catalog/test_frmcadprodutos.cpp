// The product record window driven as the operator drives it: price composition, bar-code and
// NCM checks on leaving their boxes, the tax defaults file, the stock actions and confirming.
#include "catalog/uFrmCadProdutos.h"
#include "catalog/uFrmProdutos.h"
#include "catalog/uFrmTabNCM.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/comp/FscNCMs.h"
#include "platform/comp/FscValidador.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Format.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiTesting.h"
#include "tests/catalog/CatalogoTeste.h"
#include "tests/support/DFeTeste.h"
#include "tests/support/GlobalTeste.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <optional>

namespace {

using dfeteste::TServidorHttps;

// The fixture for driving one product window. FJanela is built in SetUp but not shown, so a test
// can still set its inputs before Abre shows it. DmProdutos holds the row being edited, outside
// the window, so a test that swaps FJanela goes on with the same dataset.
class CadProdutosTeste : public CatalogoTeste {
protected:
    void SetUp() override
    {
        CatalogoTeste::SetUp();
        // Both tills start with SINCRONIZADO at 'S', so a save that marks them for a new
        // synchronisation shows up as two rows turned to 'N'.
        // ConfirmingANewProductSavesItWithItsStockRow counts exactly that.
        Executa("delete from DADOS_PDV");
        Executa("insert into DADOS_PDV (CAIXA, DESCRICAO, ATIVO, SINCRONIZADO, IDEMPRESA) values ('001', 'A', 'T', "
                "'S', 1)");
        Executa("insert into DADOS_PDV (CAIXA, DESCRICAO, ATIVO, SINCRONIZADO, IDEMPRESA) values ('002', 'B', 'T', "
                "'S', 1)");
        // These two switches are globals that outlive the test. They get a known start here, with
        // checking on and generation off; tests flip them while the window is open, and TearDown
        // clears them.
        gVerificaGTIN = QStringLiteral("S");
        gGerarGTIN = QStringLiteral("N");
        FJanela = std::make_unique<TFrmCadProdutos>();
    }
    void TearDown() override
    {
        // An open edit or insert sits in DmProdutos, not in the window, so it has to be cancelled
        // before the next test. The window is asked whether it is editing, so this must come
        // before FJanela is released.
        if (FJanela->Editando())
            DmProdutos->CdsProdutos->Cancel();
        FJanela.reset();
        gVerificaGTIN.clear();
        gGerarGTIN.clear();
        CatalogoTeste::TearDown();
    }

    // Opens the window on a product (0: a new one); the rows written by the test get what the
    // record requires where they left it empty.
    TFrmCadProdutos& Abre(int id)
    {
        // The update has no where clause and touches the whole table. coalesce replaces nulls
        // alone: a CODIGO_NCM stored as '' stays empty, which the NCM tests need for the pick
        // window to open. A new product is not in the table yet, so it gets none of these values.
        Executa("update PRODUTOS set CODIGO_NCM = coalesce(CODIGO_NCM, '21069090'), "
                "EDITA_DESC_PED = coalesce(EDITA_DESC_PED, 'N'), BENS_CONSUMO = coalesce(BENS_CONSUMO, 'N'), "
                "PROD_COMPONENTE = coalesce(PROD_COMPONENTE, 'N'), A_GRANEL = coalesce(A_GRANEL, 'N'), "
                "ITEM_A_COMPOR = coalesce(ITEM_A_COMPOR, 'N'), PESAVEL = coalesce(PESAVEL, 'N')");
        // The id has to be in place before show(), which is when the window loads its row. The
        // returned reference belongs to the current FJanela and dangles once a test assigns a new
        // window.
        FJanela->sIDProduto = id;
        FJanela->show();
        return *FJanela;
    }

    // Replaces a box's content by key presses, as an operator would. Backspace deletes the
    // selection first, so an empty texto really empties the box instead of leaving the old value.
    // The cursor stays in the box, and its exit check is not called here.
    static void Digita(QLineEdit* e, const QString& texto)
    {
        e->setFocus();
        e->selectAll();
        PressKey(e, Qt::Key_Backspace);
        TypeText(e, texto);
    }

    // Tests that need a second opening assign a fresh window here. The new window is constructed
    // before the old one is destroyed, so the two exist together for a moment.
    std::unique_ptr<TFrmCadProdutos> FJanela;
};

TEST_F(CadProdutosTeste, CalculatedPriceAddsMarginExpensesAndSimplifiedRate)
{
    Produto(5, "CAFE", "");
    TFrmCadProdutos& j = Abre(5);
    EXPECT_EQ(j.windowTitle(), QStringLiteral("Cadastro de Produtos"));
    // The percentages are text because an empty box is itself a case. The expected price is
    // compared as the box shows it, with three decimals.
    struct Caso {
        const char *custo, *margem, *frete, *outras, *oper, *simples;
        const char* preco; // with the Brazilian decimal comma
    };
    // The simplified rate multiplies the price after the expenses instead of joining their sum. In
    // the first case 13 x 1.05 x 1.04 gives 14.196, while adding 5 and 4 first would give 13 x
    // 1.09 = 14.17. In the last case 10 + 15 + 25 makes 50 %, hence 20 x 1.5.
    const Caso casos[] = {
        // base (10 + 3) x 1.05 = 13.65; plus 4 %: 14.196
        { "10", "30", "5", "0", "0", "4", "14,196" },
        // empty percentages count as 0
        { "10", "", "", "", "", "", "10,000" },
        // freight, other and operating costs add up before the rate: 20 x 1.5 = 30
        { "20", "0", "10", "15", "25", "0", "30,000" },
    };
    // One window serves the three cases, so the six boxes are retyped for each, the empty ones
    // included; otherwise a value from the previous case would leak in. The last case must leave
    // 30, because the save and the no-cost check below both expect that price.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.preco);
        for (auto [caixa, texto] :
            { std::pair { j.EdtPrecoCompra, c.custo }, { j.EdtMargem, c.margem }, { j.EdtFrete, c.frete },
                { j.EdtOutrasDesp, c.outras }, { j.EdtCustoOper, c.oper }, { j.EdtAliqSimples, c.simples } })
            Digita(caixa, QString::fromUtf8(texto));
        j.BtnCalcular->click();
        EXPECT_EQ(j.EdtPrecoVenda->text(), QString::fromUtf8(c.preco));
    }
    // The price stays as calculated through the save.
    j.ActConfirmar->trigger();
    EXPECT_DOUBLE_EQ(Valor("select PRECO_VENDA from PRODUTOS where ID = 5").toDouble(), 30.0);

    // No cost: the warning, and the price box is left alone.
    FJanela = std::make_unique<TFrmCadProdutos>();
    // This window reads the row just saved, so the price starts at 30. CalcularValores is called
    // directly with the cost box empty, and the field must still hold 30 after the warning.
    TFrmCadProdutos& k = Abre(5);
    Digita(k.EdtPrecoCompra, QString());
    FDialogos.Expect(mtWarning, QStringLiteral("É necessário informar um valor para o preço de compra"));
    k.CalcularValores();
    EXPECT_DOUBLE_EQ(DmProdutos->CdsProdutosPRECO_VENDA->AsFloat(), 30.0);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST_F(CadProdutosTeste, BarCodeCheckOnLeavingFollowsTheSwitches)
{
    // The id has seven digits on purpose. It is longer than the five-digit code that passes
    // without a check, so "1234567" can be accepted for one reason: it equals the product's own
    // id.
    Executa("insert into PRODUTOS (ID, DESCRICAO, ATIVO, PESAVEL, ITEM_A_COMPOR) values (1234567, 'X', 'T', 'N', 'N')");
    TFrmCadProdutos& j = Abre(1234567);
    // A separate validator supplies the expected error text, so the test does not repeat its
    // wording. The assertion first proves that the sample is wrong: the weighted sum of
    // 400638133393 is 89, so the check digit is 1, not 2.
    TFscValidador validador;
    validador.SetDocumento(QStringLiteral("4006381333932"));
    ASSERT_FALSE(validador.Validar());
    struct Caso {
        const char* nome;
        const char* ean;
        const char* pesavel;
        const char* verifica;
        bool valido;
    };
    // The same wrong code appears three times. It fails with checking on, then passes once because
    // the product is weighed and once because checking is off, which pins the result on the switch
    // and not on the code. The pair 12345 and 123456 marks the length at which checking begins.
    const Caso casos[] = {
        { "valid EAN-13", "4006381333931", "N", "S", true },
        { "wrong check digit", "4006381333932", "N", "S", false },
        { "weighed product skipped", "4006381333932", "S", "S", true },
        { "verification off", "4006381333932", "N", "N", true },
        { "equal to the id", "1234567", "N", "S", true },
        { "five digits", "12345", "N", "S", true },
        { "six digits checked", "123456", "N", "S", false },
        { "no digit at all", "ABC", "N", "S", true },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        gVerificaGTIN = QString::fromUtf8(c.verifica);
        // The field is written straight into the dataset, which works because the window opens its
        // row already in edit. The exit check must read PESAVEL and gVerificaGTIN at the time of
        // the call, since both change between cases on one open window.
        DmProdutos->CdsProdutosPESAVEL->SetAsString(QString::fromUtf8(c.pesavel));
        Digita(j.EdtEAN13, QString::fromUtf8(c.ean));
        if (!c.valido)
            FDialogos.ExpectKind(mtError);
        EXPECT_EQ(j.EdtEAN13Exit(), c.valido);
        EXPECT_EQ(FDialogos.Pending(), 0);
        if (!c.valido) {
            // The validator is run again on this case's code so that MsgErro() belongs to it and
            // not to an earlier one. The dialog must show that same text, and the cursor must
            // still be in the bar-code box.
            validador.SetDocumento(QString::fromUtf8(c.ean));
            validador.Validar();
            EXPECT_EQ(FDialogos.Last().Text, validador.MsgErro());
            EXPECT_EQ(j.focusWidget(), j.EdtEAN13);
        }
    }
    // Letters among digits with verification on: the conversion error.
    gVerificaGTIN = QStringLiteral("S");
    // The last case left PESAVEL at 'N', so the weighed-product exemption does not apply here.
    // "ABC" passed above because it has no digit at all; a mix of digits and letters gets as far
    // as the number conversion, and the exception leaves EdtEAN13Exit.
    Digita(j.EdtEAN13, QStringLiteral("12A45678"));
    EXPECT_THROW(j.EdtEAN13Exit(), EConvertError);
}

TEST_F(CadProdutosTeste, EmptyBarCodeTakesThePaddedIdWhenGenerationIsOn)
{
    Executa("insert into PRODUTOS (ID, DESCRICAO, ATIVO, ITEM_A_COMPOR) values (57, 'X', 'T', 'N')");
    TFrmCadProdutos& j = Abre(57);
    // With generation off, leaving the empty box is accepted and writes nothing. The switch is
    // then turned on with the window still open, and the same call fills the code: id 57 is padded
    // with eleven zeros to thirteen characters.
    Digita(j.EdtEAN13, QString());
    EXPECT_TRUE(j.EdtEAN13Exit());
    EXPECT_TRUE(DmProdutos->CdsProdutosEAN13->AsString().isEmpty());
    gGerarGTIN = QStringLiteral("S");
    EXPECT_TRUE(j.EdtEAN13Exit());
    EXPECT_EQ(DmProdutos->CdsProdutosEAN13->AsString(), QStringLiteral("0000000000057"));
}

TEST_F(CadProdutosTeste, TaxKindFollowsTheSupplierCstInPrefillMode)
{
    struct Caso {
        const char* cst;
        int tributacao; // -1: left as it was
    };
    // The mapping looks at the second and third characters, so the leading origin digit does not
    // matter: "110" reads "10" and gives 1, just as "010" does. A two-character "60" leaves just
    // "0" to compare, matches nothing and returns -1, as do the unknown "99" and the empty text.
    const Caso casos[] = { { "000", 2 }, { "010", 1 }, { "020", 2 }, { "030", 0 }, { "040", 0 }, { "041", 3 },
        { "050", 2 }, { "051", 2 }, { "060", 1 }, { "070", 1 }, { "090", 2 }, { "099", -1 }, { "", -1 },
        { "60", -1 }, // characters 2 and 3 of "60" are "0"
        { "110", 1 } };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cst);
        EXPECT_EQ(TFrmCadProdutos::TributacaoDoCST(QString::fromUtf8(c.cst)), c.tributacao);
    }
    // TRIBUTACAO starts at 4, a value that no case in the table above returns. If the field still
    // holds 4 after "099", the unknown CST really left it alone.
    Executa("insert into PRODUTOS (ID, DESCRICAO, ATIVO, TRIBUTACAO, ITEM_A_COMPOR) values (8, 'X', 'T', 4, 'N')");
    for (const char* cst : { "041", "099" }) {
        SCOPED_TRACE(cst);
        FJanela = std::make_unique<TFrmCadProdutos>();
        // The prefill values must be set before Abre, because showing the window is what copies
        // them into the row being edited. Description and cost replace the stored ones, while the
        // tax kind changes just when the CST maps to one.
        FJanela->sCadNFe = true;
        FJanela->xDESCRICAO = QStringLiteral("ARROZ 5KG");
        FJanela->xCST_INTERNO = QString::fromUtf8(cst);
        FJanela->xPRECO_COMPRA = 12.5;
        Abre(8);
        EXPECT_EQ(DmProdutos->CdsProdutosDESCRICAO->AsString(), QStringLiteral("ARROZ 5KG"));
        EXPECT_DOUBLE_EQ(DmProdutos->CdsProdutosPRECO_COMPRA->AsFloat(), 12.5);
        EXPECT_EQ(DmProdutos->CdsProdutosTRIBUTACAO->AsInteger(), QByteArray(cst) == "041" ? 3 : 4);
        // Drops the prefilled values without saving. Without it the "041" round would leave its
        // edit open in the shared dataset, and the "099" round would not start from the stored 4.
        DmProdutos->CdsProdutos->Cancel();
    }
}

TEST_F(CadProdutosTeste, TaxDefaultsFileUpdatesEveryRowOfItsStateOrAddsOne)
{
    Executa("insert into PRODUTOS (ID, DESCRICAO, ATIVO, ALIQUOTA_IPI, CST_PIS, PRECO_COMPRA) "
            "values (9, 'X', 'T', 5, '01', 1)");
    // Two SP rows with different CST and rate, and one RJ row between them. This shows that the
    // file's state selects the rows and that the update does not stop at the first match.
    Executa("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF, CST, ALIQUOTA) values (101, 9, 'SP', '000', 18)");
    Executa("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF, CST, ALIQUOTA) values (102, 9, 'RJ', '000', 20)");
    Executa("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF, CST, ALIQUOTA) values (103, 9, 'SP', '020', 12)");
    EscreveArquivo(QStringLiteral("tributos.ini"),
        "[TRIBUTOS]\r\nALIQUOTA_ICMS=7,5\r\nALIQUOTA_IPI=\r\nTRIBUTACAO=0\r\nCST_INTERNO=040\r\nCFOP_INTERNO=5102\r\n"
        "CSOSN_INTERNO=300\r\nCST_PIS=\r\nAliquotaUF=SP\r\nAliquotaCST=040\r\nAliquotaCFOP=5102\r\n"
        "AliquotaALIQUOTA=0\r\nREDUCAO_BASE=0\r\nAliquotaCSOSN=300\r\n");
    TFrmCadProdutos& j = Abre(9);
    // The file drives two targets: keys starting with Aliquota, together with REDUCAO_BASE, belong
    // to the state rows, and the others to the product. The state rows are written to the database
    // by this call, while the product fields change in the open edit alone.
    j.IsentarTributos();
    // Both SP rows at once, the RJ row untouched, each saved already.
    EXPECT_EQ(Valor("select list(ID || ':' || UF || ':' || CST || ':' || CFOP || ':' || cast(ALIQUOTA as integer) "
                    "|| ':' || CSOSN, ' ') from (select * from PRODUTO_ALIQUOTA order by ID)")
                  .toString(),
        QStringLiteral("101:SP:040:5102:0:300 103:SP:040:5102:0:300"));
    // The list above leaves the RJ row out because its CFOP and CSOSN are null: a null makes the
    // whole joined text null, and list() skips nulls. Row 102 therefore needs its own query to
    // show that it kept its CST and rate.
    EXPECT_EQ(Valor("select CST || ':' || cast(ALIQUOTA as integer) from PRODUTO_ALIQUOTA where ID = 102").toString(),
        QStringLiteral("000:20"));
    // The product itself waits for F4; empty keys clear their columns.
    EXPECT_DOUBLE_EQ(DmProdutos->CdsProdutosALIQUOTA_ICMS->AsFloat(), 7.5);
    EXPECT_TRUE(DmProdutos->CdsProdutosALIQUOTA_IPI->IsNull());
    EXPECT_TRUE(DmProdutos->CdsProdutosCST_PIS->IsNull());
    EXPECT_EQ(DmProdutos->CdsProdutosTRIBUTACAO->AsInteger(), 0);
    // The dataset already holds the new values, but the stored column must still be null until the
    // confirm below writes it.
    EXPECT_EQ(Valor("select CST_INTERNO from PRODUTOS where ID = 9"), QVariant());
    j.ActConfirmar->trigger();
    EXPECT_EQ(Valor("select CST_INTERNO || ':' || CSOSN_INTERNO from PRODUTOS where ID = 9").toString(),
        QStringLiteral("040:300"));

    // A state with no row gets a new one.
    EscreveArquivo(QStringLiteral("tributos.ini"), "[TRIBUTOS]\r\nAliquotaUF=MG\r\nAliquotaCST=060\r\n");
    // A fresh window is opened because the previous one has been confirmed. The new file names a
    // state that product 9 has no row for, so the three rows become four and the added one carries
    // the product's id.
    FJanela = std::make_unique<TFrmCadProdutos>();
    Abre(9).IsentarTributos();
    EXPECT_EQ(Valor("select count(*) from PRODUTO_ALIQUOTA").toInt(), 4);
    EXPECT_EQ(Valor("select IDPRODUTO || ':' || CST from PRODUTO_ALIQUOTA where UF = 'MG'").toString(),
        QStringLiteral("9:060"));
}

TEST_F(CadProdutosTeste, MissingUnitFileIsWrittenWithTheDefaultUnits)
{
    const QStringList padrao { "UN", "CX", "DZ", "PR", "FD", "PC", "LT", "VD", "M2", "M3", "CM", "MM", "PA", "MT",
        "GG" };
    // The first call has two effects: it returns the defaults and writes them to Unid.txt in the
    // test folder, with CR LF after each unit, the last one included. The bytes are compared below
    // so that line endings count too.
    EXPECT_EQ(TFrmCadProdutos::CarregaUnidades(), padrao);
    QFile arquivo(FPasta.filePath(QStringLiteral("Unid.txt")));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    EXPECT_EQ(arquivo.readAll(),
        QByteArray("UN\r\nCX\r\nDZ\r\nPR\r\nFD\r\nPC\r\nLT\r\nVD\r\nM2\r\nM3\r\nCM\r\nMM\r\nPA\r\nMT\r\nGG\r\n"));
    arquivo.close();
    // A shop's own file is read as it is, in its order.
    EscreveArquivo(QStringLiteral("Unid.txt"), "KG\r\nun\r\n\r\nL\n");
    // "un" comes back in upper case, the blank line is dropped, and a line ending in LF alone is
    // read like the others. The order is kept, which matters because the first unit becomes the
    // default of a new product.
    EXPECT_EQ(TFrmCadProdutos::CarregaUnidades(), (QStringList { "KG", "UN", "L" }));
    // A new product takes the first unit.
    TFrmCadProdutos& j = Abre(0);
    // The window was built in SetUp, before the shop's file existed. Three entries in the box
    // therefore mean the units are read when the window opens, not when it is constructed.
    EXPECT_EQ(j.CbxUnidade->count(), 3);
    EXPECT_EQ(DmProdutos->CdsProdutosUNIDADE->AsString(), QStringLiteral("KG"));
}

TEST_F(CadProdutosTeste, ManualStockCorrectionWritesOnlyThePositiveCount)
{
    // The product's own counter and its stock row both start at 4. After the correction the row
    // must read 12.5 and the counter still 4, so a write to the wrong place would show.
    Produto(3, "CAFE", "", 4);
    Estoque(30, 1, 3, 4);
    TFrmCadProdutos& j = Abre(3);
    TModalDriver driver;
    // The input box is modal and blocks the call that opens it, so the answer has to be queued
    // before AcertarEstoqueManual runs. The box must open with "0", not with the current stock of
    // 4. The ASSERT inside the lambda leaves just the lambda, not the test.
    auto digita = [&driver](const char* texto) {
        driver.OnNextModal(QStringLiteral("InputQuery"), [texto](QWidget* w) {
            auto* caixa = qobject_cast<QInputDialog*>(w);
            ASSERT_TRUE(caixa);
            EXPECT_EQ(caixa->windowTitle(), QStringLiteral("Acerto Manual de Estoque"));
            EXPECT_EQ(caixa->labelText(), QStringLiteral("Estoque Atual"));
            EXPECT_EQ(caixa->textValue(), QStringLiteral("0"));
            caixa->setTextValue(QString::fromUtf8(texto));
            caixa->accept();
        });
    };
    for (const char* texto : { "0", "-1" }) {
        SCOPED_TRACE(texto);
        digita(texto);
        j.AcertarEstoqueManual();
        EXPECT_DOUBLE_EQ(Valor("select QUANTIDADE from ESTOQUE where ID = 30").toDouble(), 4.0);
    }
    // Text that is no number ends in a warning, and the stock row is left for the next step. That
    // step types "12,5" with the decimal comma and must store 12.5.
    digita("abc");
    FDialogos.Expect(mtWarning, QStringLiteral("Erro ao executar comando!!!"));
    j.AcertarEstoqueManual();
    EXPECT_EQ(FDialogos.Pending(), 0);

    digita("12,5");
    j.AcertarEstoqueManual();
    EXPECT_DOUBLE_EQ(Valor("select QUANTIDADE from ESTOQUE where ID = 30").toDouble(), 12.5);
    EXPECT_EQ(j.EdtEstoque->text(), FormatFloat(DmProdutos->CdsEstoqueQUANTIDADE->DisplayFormat(), 12.5));
    // Neither the product's own counter nor a movement.
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), 4.0);
    EXPECT_EQ(Valor("select count(*) from MOVIMENTO_EST").toInt(), 0);
    EXPECT_TRUE(j.Editando());
}

// The window shows the stock row of each product the module moves to, read at the move.
TEST_F(CadProdutosTeste, StockBoxFollowsEveryProductMovedTo)
{
    Produto(3, "SAL", "7891000100127");
    Produto(4, "ACUCAR", "7891000100134");
    Produto(5, "CAFE", "7891000100141");
    // Product 4 gets no stock row on purpose: moving to it must empty the box instead of leaving
    // the previous product's quantity on display.
    Estoque(30, 1, 3, 4);
    Estoque(50, 1, 5, 9.5);
    TFrmCadProdutos& j = Abre(3);
    const QString formato = DmProdutos->CdsEstoqueQUANTIDADE->DisplayFormat();
    EXPECT_EQ(j.EdtEstoque->text(), FormatFloat(formato, 4));
    // The order matters. The product without a row comes right after one that has 9.5, and product
    // 5 is visited twice, so a box that is filled once or not cleared would be caught.
    const struct {
        const char* ean;
        const char* esperado; // empty: no stock row
    } casos[]
        = { { "7891000100141", "9.5" }, { "7891000100134", "" }, { "7891000100127", "4" }, { "7891000100141", "9.5" } };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ean);
        ASSERT_TRUE(DmProdutos->Dados_Produto(QString::fromLatin1(c.ean)));
        const QString esperado
            = *c.esperado ? FormatFloat(formato, QString::fromLatin1(c.esperado).toDouble()) : QString();
        EXPECT_EQ(j.EdtEstoque->text(), esperado);
    }
}

TEST_F(CadProdutosTeste, StockRowGenerationRefusesAProductThatHasOne)
{
    Produto(3, "CAFE", "", 4);
    Produto(4, "ACUCAR", "", 2);
    Estoque(30, 1, 3, 4);
    TFrmCadProdutos& j = Abre(3);
    // The refusal depends on the row for this product and company already being there, and the
    // count of one shows that no second row was added.
    FDialogos.Expect(mtWarning, QStringLiteral("Já existe a informação de estoque do produto nesta filial!!"));
    j.GerarDadosEstoque();
    EXPECT_EQ(Valor("select count(*) from ESTOQUE").toInt(), 1);

    FJanela = std::make_unique<TFrmCadProdutos>();
    TFrmCadProdutos& k = Abre(4);
    // Product 4 has no stock row, so one is created for company 1 with its quantity taken from the
    // product's own counter, here 2. The product stays in edit afterwards.
    k.GerarDadosEstoque();
    EXPECT_EQ(
        Valor("select cast(QUANTIDADE as integer) from ESTOQUE where IDPRODUTO = 4 and IDEMPRESA = 1").toInt(), 2);
    EXPECT_EQ(Valor("select count(*) from ESTOQUE").toInt(), 2);
    EXPECT_TRUE(k.Editando());
}

// The stock actions save the stock row alone: what was typed in the product, new or existing,
// stays in the window unsaved until F4.
TEST_F(CadProdutosTeste, StockActionsKeepWhatWasTypedInTheProduct)
{
    // New products draw their keys past the rows written here, whatever earlier tests drew.
    Executa("set generator PRODUTOS_ID to 100");
    Produto(3, "CAFE", "", 4);
    Estoque(30, 1, 3, 4);
    Produto(4, "ACUCAR", "", 2);
    TModalDriver driver;
    auto digita = [&driver](const char* texto) {
        driver.OnNextModal(QStringLiteral("InputQuery"), [texto](QWidget* w) {
            auto* caixa = qobject_cast<QInputDialog*>(w);
            ASSERT_TRUE(caixa);
            caixa->setTextValue(QString::fromUtf8(texto));
            caixa->accept();
        });
    };
    struct Caso {
        const char* nome;
        int id; // 0: a new product
        const char* acao;
        const char* descricao;
        double estoque; // of the product's stock row afterwards; -1: none
    };
    // The correction stores the typed 7, while the generated row copies the product's counter of
    // 2. For a new product neither action may create a stock row, since the product itself is not
    // saved yet; -1 stands for that.
    const Caso casos[] = {
        { "manual correction", 3, "acerto", "cafe torrado", 7 },
        { "stock row generated", 4, "gerar", "acucar mascavo", 2 },
        { "manual correction of a new product", 0, "acerto", "feijao preto", -1 },
        { "stock row of a new product", 0, "gerar", "feijao carioca", -1 },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        FJanela = std::make_unique<TFrmCadProdutos>();
        TFrmCadProdutos& j = Abre(c.id);
        // A new product receives its key when the window opens, before any save. The key is read
        // from the dataset because c.id is 0 for those cases and could not find the row later.
        const int id = DmProdutos->CdsProdutosID->AsInteger();
        Digita(j.EdtDescricao, QString::fromUtf8(c.descricao));
        Digita(j.EdtPrecoCompra, QStringLiteral("3"));
        // The NCM is typed because the defaults that Abre fills in reach stored rows alone, and
        // two of the cases are new products.
        Digita(j.EdtCodNCM, QStringLiteral("21069090"));
        // The answer is queued just for the correction, since generating a stock row opens no
        // input box to consume it.
        if (QByteArray(c.acao) == "acerto") {
            digita("7");
            j.AcertarEstoqueManual();
        } else
            j.GerarDadosEstoque();
        EXPECT_TRUE(j.Editando());
        const QString estoque
            = QStringLiteral("select QUANTIDADE from ESTOQUE where IDPRODUTO = %1 and IDEMPRESA = 1").arg(id);
        // The stock row has to be checked before the confirm below. Saving a new product creates
        // its stock row as well, so a later query would find one and hide whether the action had
        // written it.
        if (c.estoque < 0)
            EXPECT_FALSE(Valor(estoque).isValid());
        else
            EXPECT_DOUBLE_EQ(Valor(estoque).toDouble(), c.estoque);
        j.ActConfirmar->trigger();
        EXPECT_EQ(Valor(QStringLiteral("select DESCRICAO from PRODUTOS where ID = %1").arg(id)).toString(),
            QString::fromUtf8(c.descricao).toUpper());
    }
}

// F6 while a product is being typed: the list only picks, since opening, deleting or cloning
// there rereads the product dataset and would drop the row being typed.
TEST_F(CadProdutosTeste, SearchWhileTypingOffersOnlyThePick)
{
    // The one stored product. The list must show a single record, which proves that the row being
    // typed has not reached the database, and this product must survive the delete attempted from
    // the list.
    Produto(3, "CAFE", "");
    TFrmCadProdutos& j = Abre(0);
    const int id = DmProdutos->CdsProdutosID->AsInteger();
    Digita(j.EdtDescricao, QStringLiteral("feijao"));
    TModalDriver driver;
    driver.OnNext<TFrmProdutos>([](TFrmProdutos* l) {
        ASSERT_EQ(l->CdsConsulta->RecordCount(), 1);
        // A disabled QAction ignores trigger(), so checking the buttons alone would not prove that
        // the handlers hold back. They are called directly afterwards to test their own guard.
        for (QAction* a : { l->ActNovo, l->ActAlterar, l->ActExcluir })
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_FALSE(l->BtnClonar->isEnabled());
        // Reached some other way, they still leave the row alone: no question, no window.
        l->ActExcluirExecute();
        l->ActAlterarExecute();
        l->ActNovoExecute();
        l->ClonarProduto();
        l->reject();
    });
    j.ActPesquisar->trigger();
    // The dataset must still be inserting the same key with the typed description. A reread of the
    // products would have changed the state or the key.
    EXPECT_EQ(DmProdutos->CdsProdutos->State(), TDataSetState::dsInsert);
    EXPECT_EQ(DmProdutos->CdsProdutosID->AsInteger(), id);
    EXPECT_EQ(DmProdutos->CdsProdutosDESCRICAO->AsString(), QStringLiteral("FEIJAO"));
    EXPECT_EQ(Valor("select count(*) from PRODUTOS where ID = 3").toInt(), 1);

    // Browsing, the list offers everything again.
    DmProdutos->CdsProdutos->Cancel();
    driver.OnNext<TFrmProdutos>([](TFrmProdutos* l) {
        for (QAction* a : { l->ActNovo, l->ActAlterar, l->ActExcluir })
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        l->reject();
    });
    j.ActPesquisar->trigger();
}

// F6's pick replaces the row shown unless something typed would be lost: then the operator is
// asked, and only "Yes" drops it. The window always starts its row in edit or insert.
TEST_F(CadProdutosTeste, SearchLoadsThePickUnlessTypingWouldBeLost)
{
    Executa("set generator PRODUTOS_ID to 100");
    Produto(5, "ARROZ", "");
    Produto(6, "FEIJAO", "");
    const QString pergunta = QStringLiteral("Confirma o cancelamento dos dados informados?");
    // resposta has three meanings: no value means that no question may appear, mbNo keeps the
    // typed row, and mbYes drops it. The two untouched cases matter because their rows are also in
    // edit or insert, so the state alone must not trigger the question.
    const struct {
        const char* nome;
        int id; // 0: a new product
        const char* digitado; // nullptr: nothing typed
        std::optional<TMsgDlgBtn> resposta; // none: no question
        bool carrega;
    } casos[] = {
        { "existing, untouched", 5, nullptr, std::nullopt, true },
        { "new, untouched", 0, nullptr, std::nullopt, true },
        { "existing, typed, kept", 5, "arroz integral", mbNo, false },
        { "existing, typed, dropped", 5, "arroz integral", mbYes, true },
        { "new, typed, dropped", 0, "lentilha", mbYes, true },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        FJanela = std::make_unique<TFrmCadProdutos>();
        TFrmCadProdutos& j = Abre(c.id);
        // The F6 press below names no widget, so the window must be the active one for Qt to bring
        // the key to it.
        ASSERT_TRUE(ShowAndActivate(&j));
        // The key and description are taken before typing. They are what the row must still have
        // if the operator keeps it, and what the database must still hold in either case.
        const int antes = DmProdutos->CdsProdutosID->AsInteger();
        const QString descricaoAntes = DmProdutos->CdsProdutosDESCRICAO->AsString();
        if (c.digitado)
            Digita(j.EdtDescricao, QString::fromUtf8(c.digitado)); // left in the box, not yet written
        if (c.resposta)
            FDialogos.Expect(mtConfirmation, pergunta, *c.resposta);
        TModalDriver driver;
        driver.OnNext<TFrmProdutos>([](TFrmProdutos* l) {
            // Moves the list to product 6 before picking. Product 5 is the row already open in
            // three of the cases, so picking it could not show whether anything was loaded.
            ASSERT_TRUE(l->CdsConsulta->Locate(QStringLiteral("ID"), 6));
            l->GridDadosEscolhe();
        });
        PressKey(nullptr, Qt::Key_F6);
        EXPECT_EQ(driver.Pending(), 0);
        EXPECT_EQ(FDialogos.Pending(), 0);
        if (c.carrega) {
            EXPECT_EQ(DmProdutos->CdsProdutosID->AsInteger(), 6);
            EXPECT_EQ(DmProdutos->CdsProdutosDESCRICAO->AsString(), QStringLiteral("FEIJAO"));
            EXPECT_EQ(j.EdtDescricao->text(), QStringLiteral("FEIJAO"));
        } else {
            EXPECT_EQ(DmProdutos->CdsProdutosID->AsInteger(), antes);
            EXPECT_TRUE(j.Editando());
            // Both sides are put in upper case, so the check is about the typed text surviving,
            // not about whether the box has converted it yet.
            EXPECT_EQ(j.EdtDescricao->text().toUpper(), QString::fromUtf8(c.digitado).toUpper());
        }
        // Nothing was saved on the way.
        EXPECT_EQ(Valor("select count(*) from PRODUTOS").toInt(), 2);
        if (c.id > 0) {
            EXPECT_EQ(Valor(QStringLiteral("select DESCRICAO from PRODUTOS where ID = %1").arg(c.id)).toString(),
                descricaoAntes);
        }
    }
}

TEST_F(CadProdutosTeste, ConfirmingANewProductSavesItWithItsStockRow)
{
    TFrmCadProdutos& j = Abre(0);
    ASSERT_EQ(DmProdutos->CdsProdutos->State(), TDataSetState::dsInsert);
    // The key is read while the row is still being inserted. After the save, sIDProduto, which
    // went in as 0, must carry this key so that the caller can find the new product.
    const int id = DmProdutos->CdsProdutosID->AsInteger();
    Digita(j.EdtDescricao, QStringLiteral("feijao"));
    Digita(j.EdtPrecoCompra, QStringLiteral("4"));
    Digita(j.EdtPrecoVenda, QStringLiteral("6,5"));
    Digita(j.EdtCodNCM, QStringLiteral("21069090"));
    j.ActConfirmar->trigger();
    EXPECT_EQ(j.result(), QDialog::Accepted);
    EXPECT_EQ(j.sIDProduto, id);
    // A null in any of the joined columns would make the whole text null, so this one comparison
    // also proves that ITEM_A_COMPOR and UNIDADE were filled by default. The price is multiplied
    // by ten to compare 6.5 as the integer 65.
    EXPECT_EQ(Valor(QStringLiteral("select DESCRICAO || '|' || ITEM_A_COMPOR || '|' || UNIDADE || '|' || "
                                   "cast(PRECO_VENDA * 10 as integer) from PRODUTOS where ID = %1")
                        .arg(id))
                  .toString(),
        QStringLiteral("FEIJAO|N|UN|65"));
    EXPECT_EQ(
        Valor(QStringLiteral("select count(*) from ESTOQUE where IDPRODUTO = %1 and IDEMPRESA = 1").arg(id)).toInt(),
        1);
    // Saving turns both tills from 'S' to 'N', so each of them is due to synchronise again.
    EXPECT_EQ(Valor("select count(*) from DADOS_PDV where SINCRONIZADO = 'N'").toInt(), 2);
}

TEST_F(CadProdutosTeste, FixedAssetGroupFollowsTheConsumerGoodsBox)
{
    Executa("insert into PRODUTOS (ID, DESCRICAO, ATIVO, BENS_CONSUMO, ITEM_A_COMPOR) values (6, 'X', 'T', 'N', 'N')");
    TFrmCadProdutos& j = Abre(6);
    EXPECT_FALSE(j.GrpAtivoPermanente->isEnabled());
    // One click must both write 'S' to the field and enable the group, without the box being left
    // first. The second click shows that the group is disabled again, not just enabled once.
    j.ChkBensConsumo->click();
    EXPECT_EQ(DmProdutos->CdsProdutosBENS_CONSUMO->AsString(), QStringLiteral("S"));
    EXPECT_TRUE(j.GrpAtivoPermanente->isEnabled());
    j.ChkBensConsumo->click();
    EXPECT_FALSE(j.GrpAtivoPermanente->isEnabled());
}

TEST_F(CadProdutosTeste, EmptyNcmOpensThePickAndAnUnknownCodeWarns)
{
    Executa("insert into NCM (CODIGO, EXCECAO, DESCRICAO) values ('21069090', 0, 'Café solúvel')");
    // CODIGO_NCM is an empty string, not null, so Abre does not fill it with the default code. The
    // exception starts at 3 so that its reset to 0 can be seen.
    Executa("insert into PRODUTOS (ID, DESCRICAO, ATIVO, CODIGO_NCM, EXCECAO_NCM, ITEM_A_COMPOR) "
            "values (7, 'X', 'T', '', 3, 'N')");
    TFrmCadProdutos& j = Abre(7);
    TModalDriver driver;
    // Escape closes the pick without a choice. Leaving the box is still allowed and the code stays
    // empty, but the exception drops from 3 to 0. The lower-case "caf" must find "Café solúvel",
    // so the search ignores case.
    driver.OnNext<TFrmTabNCM>([](TFrmTabNCM* t) {
        EXPECT_EQ(t->windowTitle(), QStringLiteral("Consultar Código NCM"));
        t->EdtDescricao->setText(QStringLiteral("caf"));
        t->EdtDescricaoExit();
        ASSERT_EQ(t->CdsNCM->RecordCount(), 1);
        PressKey(t->GridNCM, Qt::Key_Escape);
    });
    EXPECT_TRUE(j.EdtCodNCMExit());
    EXPECT_EQ(DmProdutos->CdsProdutosCODIGO_NCM->AsString(), QString());
    EXPECT_EQ(DmProdutos->CdsProdutosEXCECAO_NCM->AsInteger(), 0);

    driver.OnNext<TFrmTabNCM>([](TFrmTabNCM* t) {
        t->EdtDescricao->setText(QStringLiteral("CAF"));
        t->EdtDescricaoExit();
        PressKey(t->GridNCM, Qt::Key_Return);
    });
    EXPECT_TRUE(j.EdtCodNCMExit());
    EXPECT_EQ(DmProdutos->CdsProdutosCODIGO_NCM->AsString(), QStringLiteral("21069090"));

    // A code typed by hand that is not in the NCM table takes the other path: no pick window, a
    // warning, a false result, and the cursor back in the box for correction.
    Digita(j.EdtCodNCM, QStringLiteral("99999999"));
    FDialogos.Expect(mtWarning, QStringLiteral("O código NCM informação não possui no cadastro. Verifique!"));
    EXPECT_FALSE(j.EdtCodNCMExit());
    EXPECT_EQ(j.focusWidget(), j.EdtCodNCM);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

// A code picked in the NCM window is checked against the published list served on 127.0.0.1:
// found, the CEST codes follow it; missing, the warning; a failing service, its reason in the
// error box and the row as it was before the pick. Many picks cost one download.
const QByteArray kListaNcm = R"({"Nomenclaturas":[
    {"Codigo":"09","Descricao":"Café, chá, mate e especiarias."},
    {"Codigo":"0901.21.00","Descricao":"-- Não descafeinado"},
    {"Codigo":"21.06","Descricao":"Preparações alimentícias"},
    {"Codigo":"2106.90.90","Descricao":"-- Outras"}]})";

// Adds a local HTTPS server and the DmFsc module to the product window tests. The published list
// writes its codes with dots, such as 2106.90.90, while the NCM table has plain digits, so a match
// requires the two forms to be brought together.
class CadProdutosNcmWeb : public CadProdutosTeste {
protected:
    void SetUp() override
    {
        CadProdutosTeste::SetUp();
        // The module has to exist before its NCM component can be created and pointed at the local
        // server. The component is also given the test CA's file, without which the server's
        // certificate would not be accepted.
        FFsc.Cria();
        FFsc->FscNCMs1 = new TFscNCMs(FFsc.get());
        FFsc->FscNCMs1->UrlConsulta = FServidor.Url(QStringLiteral("/classif/api/publico/nomenclatura/download/json"));
        FFsc->FscNCMs1->ArquivoCA = TTestPki::Instancia().CA.ArquivoCertPEM;
        FServidor.CorpoResposta = kListaNcm;
        Executa("insert into NCM (CODIGO, EXCECAO, DESCRICAO) values ('21069090', 0, 'Café solúvel')");
        Executa("insert into NCM (CODIGO, EXCECAO, DESCRICAO) values ('09012100', 0, 'Café torrado')");
        // This code is in the local table but not in the published list, so it can be picked and
        // still fail the check. The three descriptions have different second words, which lets a
        // test select one row by text.
        Executa("insert into NCM (CODIGO, EXCECAO, DESCRICAO) values ('21069099', 0, 'Chá revogado')");
        Executa("insert into TAB_CEST (CEST, NCM, DESCRICAO) values ('1700100', '21069090', 'Preparações')");
        // This CEST row belongs to an NCM that the tests do not pick. It makes a filtered list
        // (one row) differ from the full one (two rows).
        Executa("insert into TAB_CEST (CEST, NCM, DESCRICAO) values ('1704500', '19059090', 'Biscoitos')");
        Executa("insert into PRODUTOS (ID, DESCRICAO, ATIVO, CODIGO_NCM, EXCECAO_NCM, ITEM_A_COMPOR) "
                "values (7, 'X', 'T', '', 3, 'N')");
    }
    void TearDown() override
    {
        // The window is closed by the base TearDown first, while DmFsc still exists; the module is
        // released after it, the reverse of SetUp.
        CadProdutosTeste::TearDown();
        FFsc.Libera();
    }

    // Leaves the empty box with Tab and picks the NCM row found by the text.
    void EscolheSaindo(TFrmCadProdutos& j, const QString& texto)
    {
        // The code must be empty for the exit to open the pick window. Clearing it here allows
        // several picks in a row on the same open window.
        DmProdutos->CdsProdutosCODIGO_NCM->SetAsString(QString());
        TModalDriver driver;
        driver.OnNext<TFrmTabNCM>([texto](TFrmTabNCM* t) {
            t->EdtDescricao->setText(texto);
            t->EdtDescricaoExit();
            ASSERT_EQ(t->CdsNCM->RecordCount(), 1);
            PressKey(t->GridNCM, Qt::Key_Return);
        });
        // The event goes straight to the box, so its exit handling runs with the Tab reason
        // although the focus does not really move to another box. The pick is already queued,
        // because the modal window opens inside sendEvent.
        QFocusEvent saida(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(j.EdtCodNCM, &saida);
    }

    TServidorHttps FServidor { TTestPki::Instancia().Servidor127 };
    TModuloTeste<TDmFsc> FFsc { DmFsc };
};

TEST_F(CadProdutosNcmWeb, APublishedCodeBringsItsCestCodesAndAnUnpublishedOneWarns)
{
    TFrmCadProdutos& j = Abre(7);
    EscolheSaindo(j, QStringLiteral("solúvel"));
    EXPECT_EQ(DmProdutos->CdsProdutosCODIGO_NCM->AsString(), QStringLiteral("21069090"));
    EXPECT_EQ(DmProdutos->CdsProdutosEXCECAO_NCM->AsInteger(), 0);
    ASSERT_EQ(DmProdutos->CdsCest->RecordCount(), 1);
    EXPECT_EQ(DmProdutos->CdsCest->FieldByName(QStringLiteral("CEST"))->AsString(), QStringLiteral("1700100"));

    // No CEST row begins with this one: every row is offered.
    EscolheSaindo(j, QStringLiteral("torrado"));
    EXPECT_EQ(DmProdutos->CdsProdutosCODIGO_NCM->AsString(), QStringLiteral("09012100"));
    EXPECT_EQ(DmProdutos->CdsCest->RecordCount(), 2);

    FDialogos.Expect(mtWarning, QStringLiteral("O código NCM informação não possui no cadastro. Verifique!"));
    // The cursor is put in the box first because the simulated exit does not move the focus
    // itself. After the warning it must still be there, and the picked code stays in the row even
    // though it is not published.
    j.EdtCodNCM->setFocus();
    EscolheSaindo(j, QStringLiteral("revogado"));
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(j.focusWidget(), j.EdtCodNCM);
    EXPECT_EQ(DmProdutos->CdsProdutosCODIGO_NCM->AsString(), QStringLiteral("21069099"));

    // Three picks were checked, one of them against a code that the list lacks, yet the server saw
    // one request: the downloaded list is kept and a miss does not fetch it again.
    EXPECT_EQ(FServidor.Requisicoes, 1);
    EXPECT_TRUE(j.Editando());
}

TEST_F(CadProdutosNcmWeb, AFailingServiceShowsWhyAndLeavesTheRowAsItWas)
{
    // This server's certificate comes from a CA that the component was not given, so the
    // connection must fail before a request is sent.
    TServidorHttps outraCA { TTestPki::Instancia().ServidorOutraCA };
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        const char* motivo;
    };
    // The loop restores the status, the body and the answering flag, but not TimeOut or
    // UrlConsulta. The case that changes the address therefore has to stay last, since one placed
    // after it would still contact the other server.
    const Caso casos[] = {
        { "HTTP 500", [&] { FServidor.Status = 500; }, "Erro HTTP 500 ao obter a lista NCM" },
        { "a cut list", [&] { FServidor.CorpoResposta.truncate(40); }, "Lista NCM ilegível" },
        { "no answer",
            [&] {
                FServidor.Responder = false;
                DmFsc->FscNCMs1->TimeOut = 300;
            },
            "Tempo de espera esgotado (300 ms)" },
        { "a server of another CA", [&] { DmFsc->FscNCMs1->UrlConsulta = outraCA.Url(QStringLiteral("/json")); },
            "Não foi possível obter a lista NCM" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        FJanela = std::make_unique<TFrmCadProdutos>();
        TFrmCadProdutos& j = Abre(7);
        // The server is reset before prepara runs, so each case brings in its own failure alone.
        // The reverse order would undo what the case has just set up.
        FServidor.Status = 200;
        FServidor.CorpoResposta = kListaNcm;
        FServidor.Responder = true;
        c.prepara();
        FDialogos.ExpectContaining(mtError, QString::fromUtf8(c.motivo));
        EscolheSaindo(j, QStringLiteral("solúvel"));
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_TRUE(j.Editando());
        EXPECT_EQ(DmProdutos->CdsProdutosCODIGO_NCM->AsString(), QString());
        // The exception must still be 3. A pick that is cancelled or succeeds sets it to 0, so
        // this shows that the failed check put back the row as it was before the pick.
        EXPECT_EQ(DmProdutos->CdsProdutosEXCECAO_NCM->AsInteger(), 3);
        // Cancelling lets the next round start from the stored row. The query then confirms that
        // the database still has the empty code and exception 3, which join to "|3".
        DmProdutos->CdsProdutos->Cancel();
        EXPECT_EQ(Valor("select CODIGO_NCM || '|' || EXCECAO_NCM from PRODUTOS where ID = 7").toString(),
            QStringLiteral("|3"));
    }
    // The refused certificate stops the exchange before HTTP begins, so the second server must not
    // have counted a request.
    EXPECT_EQ(outraCA.Requisicoes, 0);
}

} // namespace
