// The product data module: lookups that position the current product (with its stock row), the
// rules of a product's save (derived price, default bar code, synchronisation flag, signature),
// the other openers and the new-row defaults.
#include "platform/sys/Exceptions.h"
#include "tests/catalog/CatalogoTeste.h"

#include <functional>

namespace {

using DmProdutosTeste = CatalogoTeste;

TEST_F(DmProdutosTeste, LookupsPositionTheProductAndItsStockRow)
{
    Produto(1, "ARROZ", "7891000100103", 7);
    Produto(2, "FEIJAO", "7891000100110", 3);
    Estoque(1, 1, 1, 70);
    Estoque(2, 1, 2, 30);
    Estoque(3, 2, 2, 31);
    TDmProdutos* dm = DmProdutos;

    ASSERT_TRUE(dm->Dados_Produto(QStringLiteral("7891000100110")));
    EXPECT_EQ(dm->CdsProdutosID->AsInteger(), 2);
    ASSERT_TRUE(dm->CdsEstoque->Active());
    EXPECT_EQ(dm->CdsEstoqueQUANTIDADE->AsFloat(), 30);
    ASSERT_TRUE(dm->Dados_Produto(1));
    EXPECT_EQ(dm->CdsProdutosDESCRICAO->AsString(), "ARROZ");
    EXPECT_EQ(dm->CdsEstoqueQUANTIDADE->AsFloat(), 70);
    // The stock row follows the current company and every scroll.
    gIDEmpresa = 2;
    ASSERT_TRUE(dm->Dados_Produto());
    dm->CdsProdutos->SetIndexFieldNames("ID");
    dm->CdsProdutos->First();
    EXPECT_TRUE(dm->CdsEstoque->IsEmpty()); // product 1 has no row in company 2
    dm->CdsProdutos->Next();
    EXPECT_EQ(dm->CdsEstoqueQUANTIDADE->AsFloat(), 31);

    // No hit: the dataset is open and empty.
    for (const char* codigo : { "", "7891000100199", "7891000100103' or '1'='1" }) {
        EXPECT_FALSE(dm->Dados_Produto(QString::fromLatin1(codigo))) << codigo;
        EXPECT_TRUE(dm->CdsProdutos->Active());
        EXPECT_TRUE(dm->CdsProdutos->IsEmpty());
    }
    EXPECT_FALSE(dm->Dados_Produto(99));
}

// The stock row is read when first looked at: whatever is read first after any number of moves is
// the row of the last product and of the company current at that move.
TEST_F(DmProdutosTeste, StockRowReadLateIsTheLastProductsOfItsCompany)
{
    Produto(1, "ARROZ", "7891000100103");
    Produto(2, "FEIJAO", "7891000100110");
    Produto(3, "SAL", "7891000100127");
    Estoque(1, 1, 1, 70);
    Estoque(2, 1, 2, 30);
    Estoque(3, 2, 2, 31);
    TDmProdutos* dm = DmProdutos;
    TClientDataSet* estoque = dm->CdsEstoque;
    const auto move = [dm](const QStringList& eans) {
        for (const QString& ean : eans)
            ASSERT_TRUE(dm->Dados_Produto(ean)) << ean.toStdString();
    };
    const QStringList arrozFeijao { "7891000100103", "7891000100110" };
    const QStringList feijaoArroz { "7891000100110", "7891000100103" };
    const QStringList feijaoSal { "7891000100110", "7891000100127" };
    // Each way of reading first, after moves that end on a product with a row and on one without.
    const struct {
        const char* leitura;
        std::function<QString()> le;
        QString comLinha; // last product FEIJAO, company 1
        QString semLinha; // last product SAL
    } casos[] = {
        { "value", [&] { return dm->CdsEstoqueQUANTIDADE->AsString(); }, "30", "" },
        { "IsEmpty", [&] { return QString::number(estoque->IsEmpty()); }, "0", "1" },
        { "RecordCount", [&] { return QString::number(estoque->RecordCount()); }, "1", "0" },
        { "First/Eof",
            [&] {
                estoque->First();
                return QString::number(estoque->Eof());
            },
            "0", "1" },
        { "Locate", [&] { return QString::number(estoque->Locate("IDPRODUTO", 2)); }, "1", "0" },
        { "Lookup", [&] { return estoque->Lookup("IDEMPRESA", 1, "QUANTIDADE").toString(); }, "30", "" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.leitura);
        move(arrozFeijao);
        EXPECT_TRUE(estoque->Active());
        EXPECT_EQ(c.le(), c.comLinha);
        move(feijaoSal);
        EXPECT_EQ(c.le(), c.semLinha);
        // Read once, the row stays: no second read after a change made elsewhere.
        move(arrozFeijao);
        EXPECT_EQ(c.le(), c.comLinha);
        Executa("update ESTOQUE set QUANTIDADE = 99 where ID = 2");
        EXPECT_EQ(dm->CdsEstoqueQUANTIDADE->AsFloat(), 30);
        Executa("update ESTOQUE set QUANTIDADE = 30 where ID = 2");
    }
    // The company of the move holds, not the one current at the read.
    move(arrozFeijao);
    gIDEmpresa = 2;
    EXPECT_EQ(dm->CdsEstoqueQUANTIDADE->AsFloat(), 30);
    move(feijaoArroz);
    gIDEmpresa = 1;
    EXPECT_TRUE(estoque->IsEmpty()); // ARROZ has no row in company 2
    move(arrozFeijao);
    EXPECT_EQ(dm->CdsEstoqueIDPRODUTO->AsInteger(), 2);

    // A row edited without reading it first is the right one, and its change is stored.
    move(feijaoArroz);
    estoque->Edit();
    EXPECT_EQ(dm->CdsEstoqueIDPRODUTO->AsInteger(), 1);
    dm->CdsEstoqueQUANTIDADE->SetAsFloat(65);
    estoque->Post();
    ASSERT_TRUE(GravaAlteracoes(estoque));
    EXPECT_EQ(Valor("select QUANTIDADE from ESTOQUE where ID = 1").toDouble(), 65);
    EXPECT_EQ(Valor("select QUANTIDADE from ESTOQUE where ID = 2").toDouble(), 30);
    // A row appended without reading first joins the rows that were there.
    move(arrozFeijao);
    estoque->Append();
    dm->CdsEstoqueIDPRODUTO->SetAsInteger(2);
    estoque->Post();
    EXPECT_EQ(estoque->RecordCount(), 2);
    estoque->CancelUpdates();
    EXPECT_EQ(estoque->RecordCount(), 1);
    // Closed before any read, it stays closed and reads nothing.
    move(arrozFeijao);
    estoque->Close();
    EXPECT_FALSE(estoque->Active());
    EXPECT_EQ(dm->CdsEstoqueQUANTIDADE->AsString(), "");
}

TEST_F(DmProdutosTeste, LookupByBarCodeAndIdText)
{
    Produto(1, "ARROZ", "7891000100103");
    Produto(2, "ARROZ GRADE", "7891000100103");
    TDmProdutos* dm = DmProdutos;
    const struct {
        const char* id;
        QStringList achados;
    } casos[] = { { "", { "1", "2" } }, { "2", { "2" } }, { " 1", { "1" } }, { "3", {} } };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(dm->Dados_Produto3("7891000100103", QString::fromLatin1(c.id)), !c.achados.isEmpty());
        dm->CdsProdutos->SetIndexFieldNames("ID");
        EXPECT_EQ(Coluna(dm->CdsProdutos, "ID"), c.achados);
    }
    // An id that is not a number is refused before any SQL, with the text in the message.
    try {
        dm->Dados_Produto3("7891000100103", "1 or 1=1");
        ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains("1 or 1=1"));
    }
}

// A new product with what the record window demands; cost, margin and a typed price as given.
void NovoProduto(TDmProdutos* dm, double custo, double margem, double preco)
{
    dm->Dados_Produto(0);
    dm->CdsProdutos->Append();
    dm->CdsProdutosDESCRICAO->SetAsString("ARROZ 5KG");
    dm->CdsProdutosUNIDADE->SetAsString("UN");
    dm->CdsProdutosCODIGO_NCM->SetAsString("10063021");
    dm->CdsProdutosITEM_A_COMPOR->SetAsString("N");
    dm->CdsProdutosPRECO_COMPRA->SetAsFloat(custo);
    dm->CdsProdutosMARGEM_LUCRO->SetAsFloat(margem);
    dm->CdsProdutosPRECO_VENDA->SetAsFloat(preco);
}

TEST_F(DmProdutosTeste, NewProductDefaults)
{
    gMargemLucro = 35;
    TDmProdutos* dm = DmProdutos;
    const int antes = Gerador("PRODUTOS_ID");
    dm->Dados_Produto(0);
    dm->CdsProdutos->Append();
    EXPECT_EQ(dm->CdsProdutosID->AsInteger(), antes + 1);
    EXPECT_EQ(dm->CdsProdutosMARGEM_LUCRO->AsFloat(), 35);
    QStringList valores;
    for (const char* campo : { "ATIVO", "CONTROLAR_ESTOQUE", "PERC_DESC", "PRECO_VENDA", "ESTOQUE", "QUANT_CAIXA",
             "TIPOPROD", "TIPO_PRODUTO", "IPPT", "IAT", "EDITA_DESC_PED", "EXCECAO_NCM", "BENS_CONSUMO", "PESAVEL",
             "COMBUSTIVEL", "A_GRANEL", "ITEM_A_COMPOR" })
        valores << dm->CdsProdutos->FieldByName(campo)->AsString();
    EXPECT_EQ(valores.join(','), "T,S,0,0,0,1,0,0,T,T,N,0,N,N,N,N,N");
    // With its description and NCM a new product posts: every required flag has its default.
    dm->CdsProdutosDESCRICAO->SetAsString("X");
    dm->CdsProdutosCODIGO_NCM->SetAsString("10063021");
    dm->CdsProdutos->Post();
    EXPECT_EQ(dm->CdsProdutos->State(), TDataSetState::dsBrowse);
    dm->CdsProdutos->CancelUpdates();
}

TEST_F(DmProdutosTeste, SalePriceDerivedFromCostAndMarginCutToTheDecimals)
{
    TDmProdutos* dm = DmProdutos;
    const struct {
        int tipo;
        double margem;
        double digitado;
        int decimais;
        double esperado;
    } casos[] = {
        { 0, 30, 0, 2, 13.00 }, // 10 x 1.30
        { 1, 30, 0, 2, 14.28 }, // 10 / 0.70 = 14.2857..., cut, not rounded
        { 1, 30, 0, 3, 14.285 }, { 0, 0, 0, 2, 10 }, // margin 0: the cost
        { 1, 0, 0, 2, 10 }, { 0, 30, 0.001, 2, 0.001 }, // a typed price stays as typed
        { 1, 30, 12.5, 2, 12.5 }, { 2, 30, 0, 2, 0 }, // another kind derives nothing
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.tipo << " " << c.margem << " " << c.digitado << " " << c.decimais);
        gTipoCalcPerc = c.tipo;
        DmPelgrum->PAFECF->gDecimais = c.decimais;
        NovoProduto(dm, 10, c.margem, c.digitado);
        dm->CdsProdutos->Post();
        EXPECT_DOUBLE_EQ(dm->CdsProdutosPRECO_VENDA->AsFloat(), c.esperado);
        dm->CdsProdutos->CancelUpdates();
    }
    // The derived price is what is stored.
    gTipoCalcPerc = 1;
    DmPelgrum->PAFECF->gDecimais = 2;
    NovoProduto(dm, 10, 30, 0);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsProdutos));
    EXPECT_EQ(Valor("select PRECO_VENDA from PRODUTOS").toDouble(), 14.28);
}

TEST_F(DmProdutosTeste, MarginOf100ByDivisionIsRefusedAndNothingStored)
{
    TDmProdutos* dm = DmProdutos;
    gTipoCalcPerc = 1;
    NovoProduto(dm, 10, 100, 0);
    EXPECT_THROW(dm->CdsProdutos->Post(), EZeroDivide);
    EXPECT_EQ(dm->CdsProdutos->State(), TDataSetState::dsInsert);
    // Through the commit helper: the arithmetic error is shown, the row stays in insert.
    FDialogos.Expect(mtCustom, "Floating point division by zero");
    EXPECT_FALSE(GravaAlteracoes(dm->CdsProdutos));
    EXPECT_EQ(dm->CdsProdutos->State(), TDataSetState::dsInsert);
    EXPECT_EQ(dm->CdsProdutosPRECO_VENDA->AsFloat(), 0);
    EXPECT_TRUE(dm->CdsProdutosMD5REGISTRO->IsNull());
    EXPECT_EQ(Valor("select count(*) from PRODUTOS").toInt(), 0);
    // Corrected, the same row saves.
    dm->CdsProdutosMARGEM_LUCRO->SetAsFloat(50);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsProdutos));
    EXPECT_EQ(Valor("select PRECO_VENDA from PRODUTOS").toDouble(), 20);
}

TEST_F(DmProdutosTeste, BarCodeFlagAndSignatureOnSave)
{
    TDmProdutos* dm = DmProdutos;
    gConexao->ExecuteDirect("set generator PRODUTOS_ID to 56");
    NovoProduto(dm, 10, 30, 0);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsProdutos));
    // The signature covers the derived price and the bar code. Fields in order, MD5REGISTRO
    // skipped, null integers and floats "0", null dates "30/12/1899":
    // printf '%s' '57ARROZ
    // 5KG000000000005700UN10001013000T030S0N100630210N030/12/189930/12/1899NTT000N0NN00N30/12/189930/12/18990000000NN'
    // | md5sum
    EXPECT_EQ(Valor("select EAN13 || '|' || SINCRONIZADO || '|' || PRECO_VENDA || '|' || MD5REGISTRO from PRODUTOS "
                    "where ID = 57")
                  .toString(),
        "0000000000057|N|13.00000000000000|FC12BAC4E9C2F3DF9B996788999DAC6D");

    // A typed bar code stays; a row saved again is marked not synchronised again.
    Executa("update PRODUTOS set SINCRONIZADO = 'S' where ID = 57");
    ASSERT_TRUE(dm->Dados_Produto(57));
    dm->CdsProdutos->Edit();
    dm->CdsProdutosEAN13->SetAsString("7891000100103");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsProdutos));
    EXPECT_EQ(Valor("select EAN13 || SINCRONIZADO from PRODUTOS where ID = 57").toString(), "7891000100103N");
}

TEST_F(DmProdutosTeste, CestCodesByNcmPrefix)
{
    Executa("insert into TAB_CEST values ('1700100', '21069090', 'PREPARACOES')");
    Executa("insert into TAB_CEST values ('1700200', '21060010', 'MISTURAS')");
    Executa("insert into TAB_CEST values ('0300100', '22030000', 'CERVEJA')");
    TDmProdutos* dm = DmProdutos;
    const struct {
        const char* ncm;
        int linhas;
    } casos[] = { { "2106", 2 }, { "", 3 }, { "22030000", 1 }, { "3", 0 }, { "2%", 0 }, { "2106' or '1'='1", 0 } };
    for (const auto& c : casos) {
        EXPECT_EQ(dm->Dados_Cest(QString::fromLatin1(c.ncm)), c.linhas > 0) << c.ncm;
        EXPECT_EQ(dm->CdsCest->RecordCount(), c.linhas) << c.ncm;
    }
}

TEST_F(DmProdutosTeste, TaxRatesOfAProductPerState)
{
    Produto(30, "ARROZ", "1");
    Executa("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF, CST, ALIQUOTA) values (1, 30, 'SP', '000', 18)");
    Executa("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF, CST, ALIQUOTA) values (2, 30, 'RJ', '000', 20)");
    Executa("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF, CST, ALIQUOTA) values (3, 31, 'SP', '000', 7)");
    TDmProdutos* dm = DmProdutos;
    const struct {
        const char* uf;
        QStringList ids;
    } casos[] = { { "", { "1", "2" } }, { "SP", { "1" } }, { "MG", {} }, { "SP' or '1'='1", {} } };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.uf);
        EXPECT_EQ(dm->Dados_Produto_Aliquota(30, QString::fromLatin1(c.uf)), !c.ids.isEmpty());
        dm->CdsProduto_Aliquota->SetIndexFieldNames("ID");
        EXPECT_EQ(Coluna(dm->CdsProduto_Aliquota, "ID"), c.ids);
    }
}

TEST_F(DmProdutosTeste, ProductsSoldInAPeriodOneRowPerItem)
{
    Produto(1, "ARROZ", "1");
    Produto(2, "FEIJAO", "2");
    Produto(3, "SAL", "3");
    // Orders: id, company, delivered, confirmed; then their items' products.
    const struct {
        int id, empresa;
        const char* entrega;
        const char* confirmada;
        std::vector<int> produtos;
    } pedidos[] = {
        { 1, 1, "2026-12-01 08:00", "S", { 1, 2 } }, { 2, 1, "2026-12-05 12:00", "S", { 1 } },
        { 3, 1, "2026-12-09 23:59", "S", { 1 } }, { 4, 1, "2026-12-05 10:00", "N", { 3 } }, // not confirmed
        { 5, 2, "2026-12-05 10:00", "S", { 3 } }, // another company
        { 6, 1, "2026-12-10 00:00", "S", { 3 } }, // after the period
    };
    int item = 0;
    for (const auto& p : pedidos) {
        Executa(
            QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, DATA_ENTREGA, CONFIRMADA) values (%1, %2, '%3', '%4')")
                .arg(p.id)
                .arg(p.empresa)
                .arg(QLatin1String(p.entrega), QLatin1String(p.confirmada)));
        for (int produto : p.produtos)
            Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO) values (%1, %2, %3)")
                        .arg(++item)
                        .arg(p.id)
                        .arg(produto));
    }
    TDmProdutos* dm = DmProdutos;
    ASSERT_TRUE(dm->Dados_Produto2(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 9) + 0.5, true));
    dm->CdsProdutos2->SetIndexFieldNames("ID");
    EXPECT_EQ(Coluna(dm->CdsProdutos2, "ID"), QStringList({ "1", "1", "1", "2" }));
    EXPECT_FALSE(dm->Dados_Produto2(EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30), true));
    ASSERT_TRUE(dm->Dados_Produto2(0, 0, false));
    EXPECT_EQ(dm->CdsProdutos2->RecordCount(), 3);
}

TEST_F(DmProdutosTeste, OtherOpenersAndNewRowDefaults)
{
    Produto(5, "ARROZ", "5");
    Executa("insert into CONTATO (ID, NOME, ATIVO) values (8, 'DISTRIBUIDORA X', 'T')");
    Executa("insert into PRODUTO_TAMANHO (ID, NUMERO) values (1, 40)");
    TDmProdutos* dm = DmProdutos;
    ASSERT_TRUE(dm->Dados_Produto(5));

    EXPECT_FALSE(dm->Dados_Grupo());
    dm->CdsGrupo->Append();
    EXPECT_EQ(dm->CdsGrupoATIVO->AsString() + dm->CdsGrupoATIVO_VENDA->AsString(), "TT");
    dm->CdsGrupoDESCRICAO->SetAsString("CEREAIS");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsGrupo));
    const int grupo = dm->CdsGrupoID->AsInteger();
    dm->CdsSubGrupo->Append();
    EXPECT_EQ(dm->CdsSubGrupoIDGRUPO->AsInteger(), grupo);
    EXPECT_EQ(dm->CdsSubGrupoATIVO->AsString(), "T");
    dm->CdsSubGrupoDESCRICAO->SetAsString("ARROZ");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsSubGrupo));
    // Scrolling the groups reopens their subgroups.
    ASSERT_TRUE(dm->Dados_Grupo());
    EXPECT_EQ(Coluna(dm->CdsSubGrupo, "DESCRICAO"), QStringList({ "ARROZ" }));

    dm->Dados_Produto_Aliquota(5, "");
    dm->CdsProduto_Aliquota->Append();
    EXPECT_EQ(dm->CdsProduto_AliquotaIDPRODUTO->AsInteger(), 5);
    EXPECT_EQ(dm->CdsProduto_AliquotaALIQUOTA->AsFloat(), 0);
    dm->CdsProduto_Aliquota->Cancel();

    dm->Dados_ProdComposto(5);
    dm->CdsProdutoComposto->Append();
    EXPECT_EQ(dm->CdsProdutoCompostoID->AsInteger(), 5);
    dm->CdsProdutoCompostoID_PRODUTO->SetAsInteger(5);
    dm->CdsProdutoCompostoQUANTIDADE->SetAsFloat(2);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsProdutoComposto)); // the main module's rule names the component
    EXPECT_EQ(Valor("select DESCRICAO from PRODUTO_COMPOSTO").toString(), "ARROZ");
    EXPECT_TRUE(dm->Dados_ProdComposto(5));

    dm->Dados_ProdTamanho();
    dm->CdsProdutoTamanho->Append();
    EXPECT_EQ(dm->CdsProdutoTamanhoNUMERO->AsInteger(), 41);
    dm->CdsProdutoTamanho->Cancel();

    dm->Dados_ProdFornecedor(5);
    dm->CdsProdutoFornecedor->Append();
    EXPECT_EQ(dm->CdsProdutoFornecedorIDPRODUTO->AsInteger(), 5);
    dm->CdsProdutoFornecedorIDFORNECEDOR->SetAsInteger(8);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsProdutoFornecedor));
    ASSERT_TRUE(dm->Dados_ProdFornecedor(5));
    EXPECT_EQ(dm->CdsProdutoFornecedorNOME_FORNECEDOR->AsString(), "DISTRIBUIDORA X");

    dm->Dados_NCM();
    dm->CdsNCM->Append();
    EXPECT_EQ(dm->CdsNCMEXCECAO->AsInteger(), 0);
    dm->CdsNCMCODIGO->SetAsString("10063021");
    dm->CdsNCMALIQ_NACIONAL->SetAsFloat(13.45);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsNCM));
    ASSERT_TRUE(dm->Dados_NCM("10063021", 0));
    EXPECT_EQ(dm->CdsNCMALIQ_NACIONAL->AsFloat(), 13.45);
    EXPECT_FALSE(dm->Dados_NCM("10063021", 1));

    EXPECT_FALSE(dm->Dados_ProdCor());
    dm->CdsProdutoCor->Append();
    EXPECT_GT(dm->CdsProdutoCorID->AsInteger(), 0);
    dm->CdsProdutoCor->Cancel();
    EXPECT_TRUE(dm->Dados_ProdutoAux());
    EXPECT_FALSE(dm->Dados_ProdutoPosto());
    EXPECT_FALSE(dm->Dados_CST_Pis_Cofins());
}

// ---- The main module's rules that read the current product ----

TEST_F(DmProdutosTeste, CommissionRangeTakesTheCurrentProduct)
{
    Produto(12, "ARROZ", "12");
    ASSERT_TRUE(DmProdutos->Dados_Produto(12));
    DmPelgrum->Dados_TabelaComissao(12);
    DmPelgrum->CdsTabelaComissao->Append();
    EXPECT_EQ(DmPelgrum->CdsTabelaComissaoIDPRODUTO->AsInteger(), 12);
    DmPelgrum->CdsTabelaComissao->Cancel();
}

TEST_F(DmProdutosTeste, PurchaseItemUpdatesTheProductCostBeyondOneCent)
{
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA) values (1, 8, 1, 1)");
    TDmPelgrum* pel = DmPelgrum;
    const struct {
        const char* atualizar;
        double valor;
        double custoFinal;
    } casos[] = {
        { "S", 10.01, 10 }, // within a cent: untouched
        { "S", 9.99, 10 }, { "S", 10.02, 10.02 }, { "S", 7.5, 7.5 }, { "N", 15, 10 }, // price update off
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.atualizar << " " << c.valor);
        Executa("delete from PRODUTOS");
        Executa("insert into PRODUTOS (ID, DESCRICAO, PRECO_COMPRA) values (30, 'ARROZ', 10)");
        gAtualizarPreco = QString::fromLatin1(c.atualizar);
        ASSERT_TRUE(DmProdutos->Dados_Produto(30));
        ASSERT_TRUE(pel->Dados_Compras(1));
        pel->Dados_ComprasItens(1);
        pel->CdsComprasItens->Append();
        pel->CdsComprasItensIDPRODUTO->SetAsInteger(30);
        pel->CdsComprasItensVALOR->SetAsFloat(c.valor);
        ASSERT_TRUE(GravaAlteracoes(pel->CdsComprasItens));
        EXPECT_EQ(Valor("select PRECO_COMPRA from PRODUTOS where ID = 30").toDouble(), c.custoFinal);
    }
}

} // namespace
