// The product list (search, pick, delete, print, clone) and the small windows around the product
// record: colours, sizes, stock per shop.
#include "catalog/uFrmCadGrupo.h"
#include "catalog/uFrmCadProdFornecedor.h"
#include "catalog/uFrmCadProdutos.h"
#include "catalog/uFrmEstoqueLoja.h"
#include "catalog/uFrmProdComposto.h"
#include "catalog/uFrmProdutoCores.h"
#include "catalog/uFrmProdutoTamanho.h"
#include "catalog/uFrmProdutos.h"
#include "catalog/uFrmSelListaEstoque.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiTesting.h"
#include "tests/catalog/CatalogoTeste.h"
#include "tests/support/FocoVisivelTeste.h"
#include "tests/support/PdfTeste.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Fixture for the product list and the small windows opened around a product. Rows are written by
// SQL, the window under test is driven through its controls or methods, and the result is read
// from its dataset or from the database. The search helper here fetches the whole result, since
// the list itself loads in packets.
class FrmProdutosTeste : public CatalogoTeste {
protected:
    void SetUp() override
    {
        CatalogoTeste::SetUp();
        // Tests below insert sizes and companies under fixed ids, so rows left from elsewhere
        // would collide with them or show up in the lists they compare.
        for (const char* tabela : { "PRODUTO_TAMANHO", "EMPRESA" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
    }

    // A product with the flags the list filters on.
    void Item(int id, const char* descricao, const char* ativo = "T", int tipoprod = 0, const char* compor = "N",
        const char* combustivel = "N")
    {
        // The bar code is 789 followed by the id padded to ten digits, so id 1 gives
        // 7890000000001. The price is 2.5 throughout. The arguments are filled in one after
        // another, so a description must not hold "%" followed by a digit; CAFE%EXTRA passes
        // because a letter follows.
        Executa(QStringLiteral("insert into PRODUTOS (ID, DESCRICAO, EAN13, ATIVO, TIPOPROD, ITEM_A_COMPOR, "
                               "COMBUSTIVEL, PRECO_VENDA) values (%1, '%2', '%3', '%4', %5, '%6', '%7', 2.5)")
                    .arg(id)
                    .arg(QString::fromUtf8(descricao))
                    .arg(QStringLiteral("789%1").arg(id, 10, 10, QLatin1Char('0')))
                    .arg(QLatin1String(ativo))
                    .arg(tipoprod)
                    .arg(QLatin1String(compor), QLatin1String(combustivel)));
    }

    // Type 0 searches by code, type 1 by description. The rows come back in the list's own order,
    // unsorted, so comparisons with this result check the order as well as the content.
    static QStringList Pesquisa(TFrmProdutos& lista, int tipo, const QString& texto)
    {
        lista.CbxTipoPesq->setCurrentIndex(tipo);
        lista.EdtLocalizar->setText(texto);
        lista.ActLocalizar->trigger();
        return lista.CdsConsulta->Active() ? TodasAsLinhas(lista.CdsConsulta, QStringLiteral("DESCRICAO"))
                                           : QStringList();
    }

    // Every row of the search, the packets not fetched yet included.
    static QStringList TodasAsLinhas(TClientDataSet* cds, const QString& campo)
    {
        // GetNextPacket reports how many rows it added; 0 means that the result is exhausted and
        // ends the loop.
        while (cds->GetNextPacket() > 0) { }
        return Coluna(cds, campo);
    }
};

// Two switches narrow the list: registraMesa takes out composites and composition items, and
// sPermitirCombustivel set to false takes out fuel. Inactive products stay out in the six cases,
// even when their code is typed.
TEST_F(FrmProdutosTeste, FiltersListOnlyWhatTheModeAllows)
{
    Item(1, "ARROZ");
    Item(2, "BOLO", "F"); // inactive
    Item(3, "COMBO", "T", 1); // composite
    Item(4, "MOLHO", "T", 0, "S"); // composition item
    Item(5, "GASOLINA", "T", 0, "N", "S");
    // The id contains the digit 2 on purpose: a search for code "2" must compare whole codes,
    // otherwise it would bring this row instead of the empty list expected in the last case.
    Item(12, "DOZE");
    struct Caso {
        const char* nome;
        int mesa;
        bool combustivel;
        int tipo;
        const char* texto;
        QStringList descricoes;
    };
    // Of the five active products, table mode drops COMBO and MOLHO, no fuel drops GASOLINA, and
    // both together leave ARROZ and DOZE. BOLO is inactive and appears nowhere.
    const Caso casos[] = {
        { "everything active", 0, true, 1, "", { "ARROZ", "COMBO", "DOZE", "GASOLINA", "MOLHO" } },
        { "restaurant table", 1, true, 1, "", { "ARROZ", "DOZE", "GASOLINA" } },
        { "no fuel", 0, false, 1, "", { "ARROZ", "COMBO", "DOZE", "MOLHO" } },
        { "table and no fuel", 1, false, 1, "", { "ARROZ", "DOZE" } },
        { "code", 0, true, 0, "12", { "DOZE" } },
        { "inactive by code", 0, true, 0, "2", {} },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TFrmProdutos lista;
        // The switches are set before show(), because showing the window already runs a search
        // that depends on them.
        lista.registraMesa = c.mesa;
        lista.sPermitirCombustivel = c.combustivel;
        lista.show();
        EXPECT_EQ(Pesquisa(lista, c.tipo, QString::fromUtf8(c.texto)), c.descricoes);
        lista.close();
    }
}

// The typed text is put in capitals and looked for anywhere in the description as stored. "cafe"
// becomes CAFE and finds CAFE PILAO and ACUCAR CAFE, but not the product stored as Cafe Pilao,
// which the unfiltered list does show.
TEST_F(FrmProdutosTeste, DescriptionMatchesAnywhereButOnlyInUpperCase)
{
    Item(1, "CAFE PILAO");
    Item(2, "ACUCAR CAFE");
    Item(3, "Cafe Pilao");
    Item(4, "LEITE");
    Produto(9, "SEM ESTOQUE", "", 0);
    Estoque(1, 1, 1, 7);
    Estoque(2, 2, 2, 5); // another company's
    TFrmProdutos lista;
    lista.show();
    EXPECT_EQ(lista.windowTitle(), QStringLiteral("Consulta de Produtos"));
    // Showing searches at once: every active product.
    EXPECT_EQ(TodasAsLinhas(lista.CdsConsulta, QStringLiteral("DESCRICAO")),
        (QStringList { "ACUCAR CAFE", "CAFE PILAO", "Cafe Pilao", "LEITE", "SEM ESTOQUE" }));
    EXPECT_EQ(Pesquisa(lista, 1, "cafe"), (QStringList { "ACUCAR CAFE", "CAFE PILAO" }));
    // The list shows the stock of company 1. ACUCAR CAFE has a row for company 2 alone, so its
    // quantity is empty and not 5; CAFE PILAO shows its 7.
    EXPECT_EQ(Coluna(lista.CdsConsulta, QStringLiteral("QUANTIDADE")), (QStringList { "", "7" }));
    EXPECT_EQ(Pesquisa(lista, 1, "SEM"), QStringList { "SEM ESTOQUE" });
    // A product without a stock row is still listed, with a null quantity. Null and zero mean
    // different things here: nothing recorded as against nothing left.
    EXPECT_TRUE(lista.CdsConsulta->FieldByName(QStringLiteral("QUANTIDADE"))->IsNull());
    EXPECT_EQ(lista.GridDados->Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("EAN"));
    // The printed row in PrintedListRepeatsItsTitlesOnEveryPage has the same fourteen cells, and
    // the title-click test counts its column in this grid, so a column added or moved touches all
    // three tests.
    EXPECT_EQ(lista.GridDados->Model()->columnCount(), 14);
    lista.close();
}

// The list without grouping must hold what the grouped statement gave, in its order.
TEST_F(FrmProdutosTeste, SearchHoldsTheRowsOfTheGroupedStatement)
{
    // Names chosen for LIKE: two of them contain "_" and "%" themselves, one is in mixed case, and
    // several share a piece of text in different places.
    const char* const nomes[] = { "CAFE PILAO", "CAFE_TORRADO", "CAFE%EXTRA", "ACUCAR CAFE", "PAO", "LEITE PO",
        "BISCOITO", "AGUA 500", "Cafe Pilao" };
    int id = 0;
    for (const char* n : nomes) {
        ++id;
        Item(id, n);
        // Products with an odd id get a stock row whose quantity equals the id, the others none. A
        // line thus reads "3:3" or "2:", and both sides of the outer join are covered.
        if (id % 2)
            Estoque(id, 1, id, id);
    }
    // Product 1 now has stock in two companies. A join that forgot the company would list it
    // twice, or with 50 in place of 1.
    Estoque(100, 2, 1, 50); // another company's row
    // Runs the grouped statement as the reference and turns its rows into "id:quantity" lines. The
    // list's rows are put in the same form, and since neither side is sorted afterwards, a
    // difference in order fails the test too.
    auto agrupada = [](const QString& loc) {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(QStringLiteral(
            "select produtos.id,produtos.EAN13,produtos.descricao,produtos.referencia,produtos.unidade,"
            "produtos.cst_interno,produtos.cfop_interno,estoque.quantidade,produtos.preco_venda,produtos.ippt,"
            "produtos.iat,produtos.ALIQUOTA_ICMS,produtos.id_cor,produtos.id_tamanho,produto_cores.nome,"
            "produto_tamanho.metragem from produtos left outer join estoque on (estoque.idproduto = produtos.id and "
            "estoque.idempresa = :pIDEmpresa) left outer join grupo on produtos.grupo = grupo.id left outer join "
            "produto_cores on produtos.id_cor = produto_cores.id left outer join produto_tamanho on "
            "produtos.id_tamanho = produto_tamanho.id where produtos.ativo = 'T' and produtos.descricao like :pLoc "
            "group by produtos.id,produtos.EAN13,produtos.descricao,produtos.referencia,produtos.unidade,"
            "produtos.cst_interno,produtos.cfop_interno,estoque.quantidade,produtos.preco_venda,produtos.ippt,"
            "produtos.iat,produtos.ALIQUOTA_ICMS,produtos.id_cor,produtos.id_tamanho,produto_cores.nome,"
            "produto_tamanho.metragem order by produtos.descricao"));
        qry.ParamByName(QStringLiteral("pIDEmpresa"))->SetAsInteger(1);
        qry.ParamByName(QStringLiteral("pLoc"))->SetAsString(QLatin1Char('%') + loc.toUpper() + QLatin1Char('%'));
        qry.Open();
        QStringList linhas;
        for (; !qry.Eof(); qry.Next())
            linhas << qry.FieldByName(QStringLiteral("ID"))->AsString() + QLatin1Char(':')
                    + qry.FieldByName(QStringLiteral("QUANTIDADE"))->AsString();
        return linhas;
    };
    TFrmProdutos lista;
    lista.show();
    for (const char* texto : { "", "CAFE", "caf", "AFE", "PO", "%", "_", "E_T", "E%E", "ZZZ" }) {
        SCOPED_TRACE(texto);
        Pesquisa(lista, 1, QString::fromUtf8(texto));
        QStringList linhas;
        TClientDataSet* cds = lista.CdsConsulta;
        for (cds->First(); !cds->Eof(); cds->Next())
            linhas << cds->FieldByName(QStringLiteral("ID"))->AsString() + QLatin1Char(':')
                    + cds->FieldByName(QStringLiteral("QUANTIDADE"))->AsString();
        EXPECT_EQ(linhas, agrupada(QString::fromUtf8(texto)));
    }
    lista.close();
}

TEST_F(FrmProdutosTeste, CodeSearchWithTextThatIsNoNumberShowsTheConversionError)
{
    Item(1, "ARROZ");
    TFrmProdutos lista;
    lista.show();
    // A good search comes first, so the failing one starts from a list that is open and holds a
    // row.
    EXPECT_EQ(Pesquisa(lista, 1, "ARR"), QStringList { "ARROZ" });
    FDialogos.ExpectContaining(mtError, QStringLiteral("abc"));
    Pesquisa(lista, 0, "abc");
    EXPECT_EQ(FDialogos.Pending(), 0);
    lista.close();
}

// In pick mode the window hands back more than the product's id: colour and size come along as ids
// and as the texts to show, read from the row on which Enter was pressed.
TEST_F(FrmProdutosTeste, PickModeHandsBackTheRowsProductColourAndSize)
{
    Executa("insert into PRODUTO_CORES (ID, NOME) values (3, 'AZUL')");
    Executa("insert into PRODUTO_TAMANHO (ID, NUMERO, METRAGEM) values (4, 1, 1.5)");
    Item(7, "CAMISA");
    Item(8, "CALCA");
    Executa("update PRODUTOS set ID_COR = 3, ID_TAMANHO = 4 where ID = 7");
    TFrmProdutos lista;
    lista.sApenasConsulta = true;
    TModalDriver driver;
    driver.OnNext<TFrmProdutos>([](TFrmProdutos* j) {
        EXPECT_EQ(Pesquisa(*j, 1, "CAMI"), QStringList { "CAMISA" });
        PressKey(j->GridDados, Qt::Key_Return);
    });
    EXPECT_EQ(lista.exec(), QDialog::Accepted);
    EXPECT_EQ(lista.sIDProd, 7);
    EXPECT_EQ(lista.xIDCor, 3);
    EXPECT_EQ(lista.xIDTamanho, 4);
    EXPECT_EQ(lista.xNomeCor, QStringLiteral("AZUL"));
    // The size is stored as the number 1.5 and handed back as display text with a decimal comma.
    EXPECT_EQ(lista.xTamanho, QStringLiteral("1,5"));
}

// A restaurant table picks at once: the first row the table may take, then the search type is
// "Código"; with nothing found the window waits for a code. Outside pick mode the choice opens
// the record once, and the search after it chooses nothing again.
TEST_F(FrmProdutosTeste, RestaurantTablePicksTheFirstRowAtOnce)
{
    Item(1, "ABACATE", "F"); // inactive
    Item(2, "ARROZ COMBO", "T", 1); // composite
    Item(3, "BATATA");
    Item(4, "BIFE");
    Executa("insert into PRODUTO_CORES (ID, NOME) values (5, 'VERDE')");
    Executa("update PRODUTOS set ID_COR = 5 where ID = 3");
    {
        // No callback is queued, because the window must choose and close without help. Product 1
        // is inactive and 2 is a composite, which a table may not take, so the first row left is
        // 3, BATATA, ahead of BIFE.
        TFrmProdutos lista;
        lista.sApenasConsulta = true;
        lista.registraMesa = 1;
        lista.isFood = true;
        EXPECT_EQ(lista.exec(), QDialog::Accepted);
        EXPECT_EQ(lista.sIDProd, 3);
        EXPECT_EQ(lista.xIDCor, 5);
        EXPECT_EQ(lista.xNomeCor, QStringLiteral("VERDE"));
        EXPECT_EQ(lista.CbxTipoPesq->currentIndex(), 0);
    }
    {
        // Nothing to take yet: the code typed next is taken at once.
        Executa("update PRODUTOS set ATIVO = 'F' where ID in (3, 4)");
        TFrmProdutos lista;
        lista.sApenasConsulta = true;
        lista.registraMesa = 1;
        lista.isFood = true;
        TModalDriver driver;
        // With nothing to take, the window stays open and is ready for a code: an empty list, type
        // 0 and the focus in the search box.
        driver.OnNext<TFrmProdutos>([this](TFrmProdutos* j) {
            EXPECT_EQ(j->CdsConsulta->RecordCount(), 0);
            EXPECT_EQ(j->CbxTipoPesq->currentIndex(), 0);
            EXPECT_EQ(j->focusWidget(), j->EdtLocalizar);
            // The product becomes active while the window is already open. Finding it by its code
            // shows that the database is asked again, and the row found is taken without another
            // key, which closes the window.
            Executa("update PRODUTOS set ATIVO = 'T' where ID = 4");
            j->EdtLocalizar->setText(QStringLiteral("4"));
            j->ActLocalizar->trigger();
        });
        EXPECT_EQ(lista.exec(), QDialog::Accepted);
        EXPECT_EQ(lista.sIDProd, 4);
    }
    {
        TFrmProdutos lista;
        lista.isFood = true;
        // Code 2 is the composite that table mode passed over. Here registraMesa is not set, so it
        // is found, and without sApenasConsulta the choice opens its record instead of handing
        // back an id.
        lista.CbxTipoPesq->setCurrentIndex(0);
        lista.EdtLocalizar->setText(QStringLiteral("2"));
        int abertos = 0;
        TModalDriver driver;
        driver.OnNext<TFrmCadProdutos>([&abertos, this](TFrmCadProdutos* c) {
            ++abertos;
            EXPECT_EQ(DmProdutos->CdsProdutosID->AsInteger(), 2);
            // Cancelling the record asks for confirmation, so the answer is queued before the
            // action is triggered.
            FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma o cancelamento dos dados informados?"), mbYes);
            c->ActCancelar->trigger();
        });
        lista.show();
        // Lets events queued by show() run, so that a second opening of the record would already
        // be counted when "abertos" is compared with 1.
        QCoreApplication::processEvents();
        EXPECT_EQ(abertos, 1);
        EXPECT_TRUE(lista.isVisible());
        EXPECT_EQ(lista.focusWidget(), lista.EdtLocalizar);
        EXPECT_EQ(FDialogos.Pending(), 0);
        lista.close();
    }
}

// Four kinds of use block a deletion, each with its own message. An unused product goes together
// with its stock and tax rows. Whatever happens to product 5, the rows of product 6 must stay.
TEST_F(FrmProdutosTeste, DeletionIsRefusedForAProductInUseAndTakesItsOwnRowsOtherwise)
{
    struct Caso {
        const char* nome;
        const char* uso; // SQL naming product 5; empty: unused
        const char* motivo;
    };
    // In the component case product 6 is the composite and product 5 one of its parts. In the
    // nozzle case the SQL names product 5 through a tank, and the nozzle that makes the tank count
    // as in use is added separately further down.
    const Caso casos[] = {
        { "sold", "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO) values (90, 1, 5)",
            "O produto possui vendas e não pode ser excluído." },
        { "stock movement", "insert into MOVIMENTO_EST (ID, IDPRODUTO, IDEMPRESA, QUANTIDADE) values (91, 5, 1, 1)",
            "O produto possui movimentos de estoque e não pode ser excluído." },
        { "component", "insert into PRODUTO_COMPOSTO (ID, ID_PRODUTO, QUANTIDADE) values (6, 5, 1)",
            "O produto faz parte de uma composição e não pode ser excluído." },
        { "nozzle", "insert into TANQUES_ABASTEC (ID, ID_PRODUTO) values (92, 5)",
            "O produto é vendido por um bico de combustível e não pode ser excluído." },
        { "unused", "", nullptr },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        for (const char* t : { "PEDIDO_ITENS", "MOVIMENTO_EST", "PRODUTO_COMPOSTO", "BICOS_ABASTEC", "TANQUES_ABASTEC",
                 "PRODUTOS", "ESTOQUE", "PRODUTO_ALIQUOTA" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        Item(5, "ARROZ");
        Item(6, "FEIJAO");
        Estoque(50, 1, 5, 3);
        // Stock in a second company: the deletion has to take the rows of both companies, so the
        // count for product 5 goes from 2 to 0, and a refusal has to keep both.
        Estoque(51, 2, 5, 3);
        Estoque(60, 1, 6, 3);
        Executa("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF) values (70, 5, 'SP')");
        Executa("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF) values (71, 6, 'SP')");
        if (*c.uso)
            Executa(QString::fromUtf8(c.uso));
        // The nozzle refers to the tank and not to the product, so the check has to follow the
        // path from nozzle 93 to tank 92 to product 5. This takes a second statement after the one
        // in "uso".
        if (QByteArray(c.nome) == "nozzle")
            Executa("insert into BICOS_ABASTEC (ID, ID_TANQUE) values (93, 92)");
        TFrmProdutos lista;
        lista.show();
        Pesquisa(lista, 0, "5");
        FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma a exclusão do produto selecionado?"), mbYes);
        // The refusal is a warning with a fixed text and is compared in full, unlike the customer
        // list, where a part of the database's message is enough.
        if (c.motivo)
            FDialogos.Expect(mtWarning, QString::fromUtf8(c.motivo));
        lista.ActExcluir->trigger();
        EXPECT_EQ(FDialogos.Pending(), 0);
        const bool fica = c.motivo != nullptr;
        EXPECT_EQ(Valor("select count(*) from PRODUTOS where ID = 5").toInt(), fica ? 1 : 0);
        EXPECT_EQ(Valor("select count(*) from ESTOQUE where IDPRODUTO = 5").toInt(), fica ? 2 : 0);
        EXPECT_EQ(Valor("select count(*) from PRODUTO_ALIQUOTA where IDPRODUTO = 5").toInt(), fica ? 1 : 0);
        // The other product keeps its rows either way.
        EXPECT_EQ(Valor("select count(*) from ESTOQUE where IDPRODUTO = 6").toInt(), 1);
        EXPECT_EQ(Valor("select count(*) from PRODUTO_ALIQUOTA where IDPRODUTO = 6").toInt(), 1);
        // Neither a deletion nor a refusal may leave a change pending in the shared product
        // dataset, where the next save would pick it up.
        EXPECT_EQ(DmProdutos->CdsProdutos->ChangeCount(), 0);
        lista.close();
    }
}

TEST_F(FrmProdutosTeste, PrintedListRepeatsItsTitlesOnEveryPage)
{
    Item(1, "ARROZ");
    TFrmProdutos lista;
    lista.show();
    Pesquisa(lista, 1, "ARROZ");
    const TRelatorioPaginado um = lista.MontaRelatorio();
    EXPECT_EQ(um.Titulo, QStringLiteral("Relatório de Produtos"));
    ASSERT_EQ(um.Linhas.size(), 1);
    // The cells stand in the order of the grid's columns: bar code, description, then the price
    // 2.5 written as "2,50" in the seventh cell and the product's id in the thirteenth. The rest
    // is empty because Item does not fill it.
    EXPECT_EQ(um.Linhas.first(),
        (QStringList { "7890000000001", "ARROZ", "", "", "", "", "2,50", "", "", "", "", "", "1", "" }));
    EXPECT_EQ(um.Paginar().size(), 1);

    // More rows than a page holds: the titles on both pages, the rows in the list's order.
    const int porPagina = um.LinhasPorPagina();
    // Starts at 2 because product 1 is ARROZ, and so makes porPagina + 4 rows, four more than a
    // page holds. With 50 rows to a page it would run from 2 to 55 and give 54 rows. Three padded
    // digits keep the order by description equal to the order by number.
    for (int i = 2; i <= porPagina + 5; ++i)
        Item(i, QStringLiteral("ITEM %1").arg(i, 3, 10, QLatin1Char('0')).toUtf8().constData());
    Pesquisa(lista, 1, "ITEM");
    const TRelatorioPaginado r = lista.MontaRelatorio();
    ASSERT_EQ(r.Linhas.size(), porPagina + 4);
    EXPECT_EQ(r.Linhas.first().at(1), QStringLiteral("ITEM 002"));
    EXPECT_EQ(r.Linhas.last().at(1), QStringLiteral("ITEM %1").arg(porPagina + 5, 3, 10, QLatin1Char('0')));
    const QString pdf = FPasta.filePath(QStringLiteral("produtos.pdf"));
    r.ExportPDF(pdf);
    // The page size of the exported file in millimetres, A4 upright.
    EXPECT_EQ(pdfteste::PaginaMM(pdf), QSize(210, 297));
    // The extracted text separates its pages with form feeds. Empty parts are skipped so that a
    // form feed after the last page does not count as a third one.
    const QStringList paginas = pdfteste::TextoPDF(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(paginas.size(), 2);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(paginas[p].contains(QStringLiteral("Relatório de Produtos")));
        EXPECT_TRUE(paginas[p].contains(QStringLiteral("Descrição")));
        EXPECT_TRUE(paginas[p].contains(QStringLiteral("Preço Unit.")));
        EXPECT_TRUE(paginas[p].contains(QStringLiteral("Página %1 de 2").arg(p + 1)));
    }
    EXPECT_TRUE(paginas[1].contains(r.Linhas.last().at(1)));
    // ITEM 002 is the first row and belongs on the first page; finding it here would mean that
    // rows are repeated along with the titles.
    EXPECT_FALSE(paginas[1].contains(QStringLiteral("ITEM 002")));
    lista.close();
}

// Cloning asks for a colour and then for a size. Both answers equal what product 7 already has, so
// a clone would be a plain duplicate: no product is added and no box is shown.
TEST_F(FrmProdutosTeste, CloningToTheColourAndSizeItHasDoesNothing)
{
    Executa("insert into PRODUTO_CORES (ID, NOME) values (3, 'AZUL')");
    Executa("insert into PRODUTO_TAMANHO (ID, NUMERO, METRAGEM) values (4, 1, 1.5)");
    Item(7, "CAMISA");
    Executa("update PRODUTOS set ID_COR = 3, ID_TAMANHO = 4 where ID = 7");
    TFrmProdutos lista;
    lista.show();
    Pesquisa(lista, 1, "CAMISA");
    TModalDriver driver;
    // The callbacks are queued in the order in which the windows open. The two tables have one row
    // each, so Enter in the grid picks colour 3 and size 4 without any movement.
    driver.OnNext<TFrmProdutoCores>([](TFrmProdutoCores* j) { PressKey(j->GridCores, Qt::Key_Return); });
    driver.OnNext<TFrmProdutoTamanho>([](TFrmProdutoTamanho* j) { PressKey(j->GridTamanhos, Qt::Key_Return); });
    lista.ClonarProduto();
    EXPECT_EQ(Valor("select count(*) from PRODUTOS").toInt(), 1);
    EXPECT_TRUE(FDialogos.Records().isEmpty());
    lista.close();
}

TEST_F(FrmProdutosTeste, NewSizeTakesTheNextNumberAndColoursAreSaved)
{
    // The number 7 differs from the id 40 and from the count of rows, so the expected 8 can come
    // from nothing but the highest number plus one.
    Executa("insert into PRODUTO_TAMANHO (ID, NUMERO, METRAGEM) values (40, 7, 1.5)");
    TFrmProdutoTamanho tamanhos;
    tamanhos.show();
    EXPECT_EQ(tamanhos.windowTitle(), QStringLiteral("Tamanhos para produtos"));
    // The test enters just the measure. The number is given while choosing saves the pending row,
    // after the operator has agreed.
    DmProdutos->CdsProdutoTamanho->Append();
    DmProdutos->CdsProdutoTamanhoMETRAGEM->SetAsFloat(2);
    FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma os dados?"), mbYes);
    tamanhos.GridTamanhosEscolhe();
    EXPECT_EQ(Valor("select NUMERO from PRODUTO_TAMANHO where METRAGEM = 2").toInt(), 8);
    EXPECT_EQ(DmProdutos->CdsProdutoTamanho->RecordCount(), 2);
    tamanhos.close();

    TFrmProdutoCores cores;
    cores.show();
    DmProdutos->CdsProdutoCor->Append();
    DmProdutos->CdsProdutoCorNOME->SetAsString(QStringLiteral("VERDE"));
    // After "No" the row stays in the dataset, still unsaved: the second call below asks again and
    // saves VERDE without its being entered anew.
    FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma os dados?"), mbNo);
    cores.GridCoresEscolhe();
    EXPECT_EQ(Valor("select count(*) from PRODUTO_CORES").toInt(), 0);
    FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma os dados?"), mbYes);
    cores.GridCoresEscolhe();
    EXPECT_EQ(Valor("select NOME from PRODUTO_CORES").toString(), QStringLiteral("VERDE"));
    cores.close();
}

// The window takes a product id and lists its stock in the companies that have a row for it, with
// the company's name joined in. Product 6 has stock too and must not appear.
TEST_F(FrmProdutosTeste, StockPerShopListsEveryCompanysRow)
{
    Executa("insert into EMPRESA (ID, RAZAO_SOCIAL) values (1, 'LOJA CENTRO')");
    Executa("insert into EMPRESA (ID, RAZAO_SOCIAL) values (2, 'LOJA BAIRRO')");
    Item(5, "ARROZ");
    Item(6, "FEIJAO");
    Estoque(50, 1, 5, 3);
    Estoque(51, 2, 5, 8);
    Estoque(60, 1, 6, 1);
    TFrmEstoqueLoja janela;
    // The id has to be set before show(), since no later step in this test loads the rows.
    janela.sIDProduto = 5;
    janela.show();
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Estoque por lojas"));
    QStringList linhas;
    TClientDataSet* cds = janela.CdsEstoqueLoja;
    for (cds->First(); !cds->Eof(); cds->Next())
        linhas << cds->FieldByName(QStringLiteral("IDEMPRESA"))->AsString() + QLatin1Char(':')
                + cds->FieldByName(QStringLiteral("RAZAO_SOCIAL"))->AsString() + QLatin1Char(':')
                + cds->FieldByName(QStringLiteral("QUANTIDADE"))->AsString();
    linhas.sort();
    EXPECT_EQ(linhas, (QStringList { "1:LOJA CENTRO:3", "2:LOJA BAIRRO:8" }));
    janela.close();
}

TEST_F(FrmProdutosTeste, ComponentValueIsQuantityTimesCostInMoneyArithmetic)
{
    Item(20, "COMBO", "T", 1);
    Item(21, "MOLHO", "T", 0, "S");
    Executa("update PRODUTOS set PRECO_COMPRA = 3.3333, UNIDADE = 'KG' where ID = 21");
    // Loads the composite as the current product before its composition window opens; the window
    // gets the same id in sIdProduto.
    DmProdutos->Dados_Produto(20);
    TFrmProdComposto janela;
    janela.sIdProduto = 20;
    janela.show();
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Composição do Produto"));
    janela.ActIncluir->trigger();
    EXPECT_EQ(janela.PageControl->currentIndex(), 1);
    // Just the component and the quantity are entered. The description MOLHO, the unit KG and the
    // value in the saved row have to come from product 21, and the row's ID from the composite,
    // 20.
    DmProdutos->CdsProdutoCompostoID_PRODUTO->SetAsInteger(21);
    DmProdutos->CdsProdutoCompostoQUANTIDADE->SetAsFloat(0.3333);
    janela.ActConfirmar->trigger();
    // 0.3333 x 3.3333 = 1.11098889, four decimals: 1.1110.
    EXPECT_EQ(Valor("select ID || ':' || ID_PRODUTO || ':' || DESCRICAO || ':' || UNIDADE || ':' || "
                    "cast(VALOR * 10000 as integer) from PRODUTO_COMPOSTO")
                  .toString(),
        QStringLiteral("20:21:MOLHO:KG:11110"));
    janela.close();
}

// The drop-down offers contacts of kind F and kind A, the latter being customer and supplier at
// once, and leaves out kind C.
TEST_F(FrmProdutosTeste, SupplierDropDownListsOnlySuppliers)
{
    Executa("delete from CONTATO");
    Executa("insert into CONTATO (ID, NOME, TIPO_CONTATO, ATIVO) values (1, 'CLIENTE', 'C', 'T')");
    Executa("insert into CONTATO (ID, NOME, TIPO_CONTATO, ATIVO) values (2, 'FORNECEDOR', 'F', 'T')");
    Executa("insert into CONTATO (ID, NOME, TIPO_CONTATO, ATIVO) values (3, 'AMBOS', 'A', 'T')");
    Item(5, "ARROZ");
    DmProdutos->Dados_Produto(5);
    TFrmCadProdFornecedor janela;
    janela.sIDProduto = 5;
    janela.show();
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Cadastro de Fornecedores do produto"));
    QStringList nomes;
    // The entries are read from the control itself, so the test covers what the operator can
    // choose and not just what a query returns.
    for (int i = 0; i < janela.CbxFornecedor->count(); ++i)
        nomes << janela.CbxFornecedor->itemText(i);
    nomes.sort();
    EXPECT_EQ(nomes, (QStringList { "AMBOS", "FORNECEDOR" }));
    janela.ActIncluir->trigger();
    // The id alone is entered; the supplier's name in the saved row, AMBOS, has to be looked up by
    // the window when the row is confirmed.
    DmProdutos->CdsProdutoFornecedorIDFORNECEDOR->SetAsInteger(3);
    janela.ActConfirmar->trigger();
    EXPECT_EQ(
        Valor("select IDPRODUTO || ':' || IDFORNECEDOR || ':' || NOME_FORNECEDOR from PRODUTO_FORNECEDOR").toString(),
        QStringLiteral("5:3:AMBOS"));
    janela.close();
}

TEST_F(FrmProdutosTeste, StockListBuilderAppendsAndDeletesRows)
{
    Item(5, "ARROZ");
    Item(6, "FEIJAO");
    // Without a where clause, so both products get the unit that the stock list is expected to
    // copy.
    Executa("update PRODUTOS set UNIDADE = 'KG'");
    TFrmSelListaEstoque janela;
    janela.show();
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Selecione Produtos Lista de Estoque"));
    TModalDriver driver;
    // FEIJAO is picked before ARROZ although it has the higher id and comes later by name. The
    // list must keep the order of the picks, so "6:" stands ahead of "5:".
    for (const char* texto : { "FEIJ", "ARR" }) {
        // The callback runs later, from within IncluirItem(), which opens the product list in pick
        // mode; it has to be queued first, once for each item added.
        driver.OnNext<TFrmProdutos>([texto](TFrmProdutos* j) {
            EXPECT_TRUE(j->sApenasConsulta);
            Pesquisa(*j, 1, QString::fromUtf8(texto));
            PressKey(j->GridDados, Qt::Key_Return);
        });
        janela.IncluirItem();
    }
    driver.OnNext<TFrmProdutos>([](TFrmProdutos* j) { j->reject(); }); // Esc adds nothing
    janela.IncluirItem();
    TClientDataSet* lista = DmAuxiliar->CdsListaEstoque;
    // Reading the rows leaves the cursor at the end of the dataset. That is why the test goes back
    // to the first row before it deletes: ExcluirItem() works on the current row.
    auto linhas = [lista] {
        QStringList r;
        for (lista->First(); !lista->Eof(); lista->Next())
            r << lista->FieldByName(QStringLiteral("IDPRODUTO"))->AsString() + QLatin1Char(':')
                    + lista->FieldByName(QStringLiteral("DESCRICAO"))->AsString() + QLatin1Char(':')
                    + lista->FieldByName(QStringLiteral("UNIDADE"))->AsString();
        return r;
    };
    EXPECT_EQ(linhas(), (QStringList { "6:FEIJAO:KG", "5:ARROZ:KG" }));
    lista->First();
    FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma a exclusão do item"), mbNo);
    janela.ExcluirItem();
    EXPECT_EQ(lista->RecordCount(), 2);
    // After "No" the cursor still stands on FEIJAO, so the same call with "Yes" removes that row
    // and ARROZ remains.
    FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma a exclusão do item"), mbYes);
    janela.ExcluirItem();
    EXPECT_EQ(linhas(), QStringList { "5:ARROZ:KG" });
    janela.close();
}

TEST_F(FrmProdutosTeste, GroupsWindowSavesTheCurrentGroupsSubgroups)
{
    Executa("insert into GRUPO (ID, DESCRICAO, ATIVO, ATIVO_VENDA) values (1, 'BEBIDAS', 'T', 'T')");
    Executa("insert into GRUPO (ID, DESCRICAO, ATIVO, ATIVO_VENDA) values (2, 'LIMPEZA', 'T', 'T')");
    Executa("insert into SUBGRUPO (ID, IDGRUPO, DESCRICAO, ATIVO, TIPO) values (10, 2, 'SABAO', 'T', 4)");
    TFrmCadGrupo janela;
    janela.show();
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Cadastro de Grupos/SubGrupos"));
    // The second group is made current on purpose: a window that worked with the first one would
    // show BEBIDAS on the subgroup tab and list no subgroup.
    ASSERT_TRUE(DmProdutos->CdsGrupo->Locate(QStringLiteral("ID"), 2));
    janela.PageControl->setCurrentIndex(1);
    EXPECT_EQ(janela.LblGrupo->text(), QStringLiteral("LIMPEZA"));
    EXPECT_EQ(Coluna(DmProdutos->CdsSubGrupo, QStringLiteral("DESCRICAO")), QStringList { "SABAO" });
    // The test gives the new subgroup a description and nothing else. That the query for IDGRUPO =
    // 2 finds it shows that the window filled in the group.
    DmProdutos->CdsSubGrupo->Append();
    DmProdutos->CdsSubGrupoDESCRICAO->SetAsString(QStringLiteral("DETERGENTE"));
    janela.BtnConfirmarSubGrupos->click();
    // The aggregate joins the names into one text. The inner select sorts them first, so
    // DETERGENTE comes before SABAO although it was added later.
    EXPECT_EQ(Valor("select list(DESCRICAO, ',') from (select DESCRICAO from SUBGRUPO where IDGRUPO = 2 order by "
                    "DESCRICAO)")
                  .toString(),
        QStringLiteral("DETERGENTE,SABAO"));
    janela.close();
}

// The first screen comes alone; sorting by a title orders every row of the search.
TEST_F(FrmProdutosTeste, TitleClickSortsEveryRowOfTheSearch)
{
    // The descriptions run against the ids: product 1 is ITEM 100 and product 100 is ITEM 001.
    // Sorting by id thus gives the reverse of the order by description and cannot be mistaken for
    // it.
    for (int i = 1; i <= 100; ++i)
        Item(i, QStringLiteral("ITEM %1").arg(101 - i, 3, 10, QLatin1Char('0')).toUtf8().constData());
    TFrmProdutos lista;
    lista.show();
    Pesquisa(lista, 1, QString());
    // Closing and opening again brings back the state in which one packet of 40 rows is loaded,
    // whatever the helper had fetched before.
    lista.CdsConsulta->Close();
    lista.CdsConsulta->Open();
    EXPECT_EQ(lista.CdsConsulta->RecordCount(), 40);
    EXPECT_TRUE(lista.CdsConsulta->HasMoreRecords());
    lista.GridDadosTitleClick(12); // "Cód.Interno"
    // The remaining packets must be fetched before sorting. The first 40 rows by description are
    // ITEM 001 to ITEM 040, products 100 down to 61, so sorting those alone would put 61 first
    // instead of 1.
    ASSERT_EQ(lista.CdsConsulta->RecordCount(), 100);
    lista.CdsConsulta->First();
    EXPECT_EQ(lista.CdsConsulta->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    lista.CdsConsulta->Last();
    EXPECT_EQ(lista.CdsConsulta->FieldByName(QStringLiteral("ID"))->AsInteger(), 100);
    lista.close();
}

// By keyboard alone: the list opens in its search box; typing and Enter search and take the keys
// to the rows found, where the row shows; Down moves, Enter picks the row reached and Esc leaves
// with nothing picked.
TEST_F(FrmProdutosTeste, KeyboardAlonePicksAProduct)
{
    Item(7, "CAMISA");
    Item(8, "CAMISETA");
    Item(9, "CALCA");
    for (bool escolhe : { true, false }) {
        SCOPED_TRACE(escolhe ? "Enter" : "Esc");
        TFrmProdutos lista;
        lista.sApenasConsulta = true;
        // An id no product has: if the callback stops early, the check after exec() reports it.
        int esperado = -1;
        TModalDriver driver;
        driver.OnNext<TFrmProdutos>([&](TFrmProdutos* j) {
            ASSERT_TRUE(ShowAndActivate(j));
            EXPECT_EQ(FocusedControl(j), j->EdtLocalizar);
            j->CbxTipoPesq->setCurrentIndex(1);
            TypeText(nullptr, "CAMI");
            PressKey(nullptr, Qt::Key_Return);
            // An ASSERT, because the keys that follow name no widget: with the focus elsewhere,
            // the arrow and Enter would act on another control and the later failures would
            // mislead.
            ASSERT_EQ(FocusedControl(j), j->GridDados);
            EXPECT_TRUE(MostraFoco(j->GridDados));
            QStringList nomes = Coluna(j->CdsConsulta, QStringLiteral("DESCRICAO"));
            nomes.sort();
            EXPECT_EQ(nomes, QStringList({ "CAMISA", "CAMISETA" }));
            PressKey(nullptr, Qt::Key_Down);
            // Taken from the row the arrow key reached, so the comparison with sIDProd holds in
            // whichever order the two shirts are listed.
            esperado = j->CdsConsulta->FieldByName(QStringLiteral("ID"))->AsInteger();
            PressKey(nullptr, escolhe ? Qt::Key_Return : Qt::Key_Escape);
        });
        EXPECT_EQ(lista.exec(), escolhe ? QDialog::Accepted : QDialog::Rejected);
        if (escolhe) {
            EXPECT_NE(esperado, -1);
            EXPECT_EQ(lista.sIDProd, esperado);
        }
    }
}

// The rows are reached from the search box by Down or Enter: each searches first when the type or
// the text changed, and otherwise keeps the list and its row; with nothing found the keys stay in
// the box, its text selected for the next try. Tab walks the window as it reads.
TEST_F(FrmProdutosTeste, DownOrEnterInTheSearchBoxReachTheRows)
{
    Item(7, "CAMISA");
    Item(8, "CAMISETA");
    Item(9, "CALCA");
    TFrmProdutos lista;
    TModalDriver driver;
    QStringList passos;
    driver.OnNext<TFrmProdutos>([&](TFrmProdutos* j) {
        ASSERT_TRUE(ShowAndActivate(j));
        // Notes where the keys stand after a step: the control's name, then the current row's
        // description for the grid, marked when the focus does not show, or the selected text for
        // the search box.
        auto onde = [&](const char* passo) {
            QWidget* w = FocusedControl(j);
            QString linha;
            if (w == j->GridDados)
                linha = j->CdsConsulta->FieldByName(QStringLiteral("DESCRICAO"))->AsString()
                    + (MostraFoco(w) ? QString() : QStringLiteral(" (escondido)"));
            else if (w == j->EdtLocalizar)
                linha = j->EdtLocalizar->selectedText();
            passos << QString::fromUtf8(passo) + QStringLiteral(": ") + (w ? w->objectName() : QString())
                    + QLatin1Char(' ') + linha;
        };
        // Tab from the search box: its button, the rows, the buttons below.
        QStringList tabs;
        // Opening the window has already listed the products, so the grid has rows to stop at.
        // Four steps from the search box cover its button, the grid and the first two buttons
        // below.
        for (int i = 0; i < 4; ++i) {
            PressKey(nullptr, Qt::Key_Tab);
            tabs << FocusedControl(j)->objectName();
        }
        EXPECT_EQ(tabs, QStringList({ "SbLocalizar", "GridDados", "BtnNovo", "BtnAlterar" }));
        j->EdtLocalizar->setFocus();
        j->EdtLocalizar->clear();
        TypeText(nullptr, "CAMI");
        PressKey(nullptr, Qt::Key_Down);
        onde("baixo, texto novo");
        PressKey(nullptr, Qt::Key_Down);
        onde("segunda linha");
        // The grid stands on the second row now. Going back to the box and pressing Enter or Down
        // with the text unchanged must return to CAMISETA; a repeated search would put the cursor
        // on CAMISA again.
        j->EdtLocalizar->setFocus();
        PressKey(nullptr, Qt::Key_Return);
        onde("enter, o mesmo texto");
        j->EdtLocalizar->setFocus();
        PressKey(nullptr, Qt::Key_Down);
        onde("baixo, o mesmo texto");
        j->EdtLocalizar->setFocus();
        // Typing over the selected text replaces it; otherwise CAL would be added to CAMI and find
        // nothing.
        j->EdtLocalizar->selectAll();
        TypeText(nullptr, "CAL");
        PressKey(nullptr, Qt::Key_Return);
        onde("enter, texto novo");
        j->EdtLocalizar->setFocus();
        j->EdtLocalizar->selectAll();
        TypeText(nullptr, "BONE");
        PressKey(nullptr, Qt::Key_Return);
        onde("nada achado");
        // With an empty list Down has nowhere to go: the focus stays in the box and BONE stays
        // selected, so the next text typed would replace it.
        PressKey(nullptr, Qt::Key_Down);
        onde("baixo sem linhas");
        // Ends exec() below, after which the recorded steps are compared in one go.
        j->reject();
    });
    lista.exec();
    EXPECT_EQ(passos,
        QStringList({ "baixo, texto novo: GridDados CAMISA", "segunda linha: GridDados CAMISETA",
            "enter, o mesmo texto: GridDados CAMISETA", "baixo, o mesmo texto: GridDados CAMISETA",
            "enter, texto novo: GridDados CALCA", "nada achado: EdtLocalizar BONE",
            "baixo sem linhas: EdtLocalizar BONE" }));
}

} // namespace
