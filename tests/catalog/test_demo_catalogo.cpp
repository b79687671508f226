// The demo database ("tivenco-initdb PATH --demo"): every opener of the people and product
// modules finds the demo shop's rows, and a sale's product, customer, seller and operator exist.
#include "platform/db/Schema.h"
#include "tests/catalog/CatalogoTeste.h"

#include <QProcess>
#include <QSet>

namespace {

// Runs the catalogue tests against one demo database that the command-line tool builds on first
// use in the test process. Banco gives the path of that file, and SetUp opens a new connection to
// it for each test, installs the connection and only then creates the auxiliary, main, people and
// product modules on top of it. The tests share the file and its rows, so they only read: a test
// that saved something would change what the next one finds.
class DemoCatalogo : public CatalogoTeste {
protected:
    QString Banco() override
    {
        // The lambda initialises a static, so the tool runs at the first call and later calls
        // return the stored path. A failed run is not repeated either.
        static const QString caminho = [] {
            const QString p = TestTempFolder() + QStringLiteral("/DEMO_CATALOGO.FDB");
            QProcess ferramenta;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The folder is added to a copy of the system environment, so the tool still gets the
            // inherited variables and the test's own environment stays as it was.
            env.insert(QStringLiteral("TIVENCO_DB_DIR"), DatabaseScriptsFolder());
            ferramenta.setProcessEnvironment(env);
            ferramenta.start(QStringLiteral(TIVENCO_BINARY_DIR "/bin/tivenco-initdb"), { p, QStringLiteral("--demo") });
            ferramenta.waitForFinished(120000);
            // A crash and a non-zero return are told apart because the exit code means nothing
            // after a crash. ADD_FAILURE is used since the ASSERT macros need a function that
            // returns void.
            if (ferramenta.exitStatus() != QProcess::NormalExit || ferramenta.exitCode() != 0)
                ADD_FAILURE() << "tivenco-initdb: " << ferramenta.readAllStandardError().toStdString();
            return p;
        }();
        return caminho;
    }
    // The demo rows stay: no table is emptied.
    void SetUp() override
    {
        ASSERT_TRUE(FPasta.isValid());
        SetProgramFolder(FPasta.path());
        FreezeClock(Agora());
        FConexao = std::make_unique<TSQLConnection>();
        FConexao->Params.Database = Banco();
        FConexao->Open();
        // The module creation below relies on an open, installed connection. Only a plain pointer
        // is handed over; the fixture's unique_ptr keeps ownership.
        FUsaConexao.Instala(FConexao.get());
        EscreveArquivo(QStringLiteral("ArqVerifica.ini"), "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n");
        gIDEmpresa = 1;
        FAuxiliar.Cria();
        Dm();
        FClientes.Cria();
        FProdutos.Cria();
    }
};

TEST_F(DemoCatalogo, PeopleOpenersFindTheDemoRows)
{
    TDmClientes* dm = DmClientes;
    // The configuration row has to be loaded first: the customer and seller ids used next are read
    // from it.
    ASSERT_TRUE(DmPelgrum->Dados_Config(1));
    // The configuration's default customer and seller exist.
    ASSERT_TRUE(dm->Dados_Contato(DmPelgrum->CdsConfigCLIENTE_PADRAO->AsInteger()));
    EXPECT_EQ(dm->CdsContatosATIVO->AsString(), "T");
    ASSERT_TRUE(dm->Dados_Funcionario(DmPelgrum->CdsConfigVENDEDOR_PADRAO->AsInteger()));
    EXPECT_TRUE(dm->Dados_FuncionarioAux(2));
    ASSERT_TRUE(dm->Dados_Funcionario());
    EXPECT_GE(dm->CdsFuncionarios->RecordCount(), 2);

    EXPECT_TRUE(dm->Dados_Contato(QString()));
    EXPECT_TRUE(dm->Dados_Contato("C"));
    ASSERT_TRUE(dm->Dados_Contato("F"));
    // Copied into a string because the openers that follow may load other rows. The same document
    // is checked by its digits and then used as a search key.
    const QString fornecedor = dm->CdsContatosCNPJ_CPF->AsString();
    EXPECT_TRUE(ValidaCNPJ(fornecedor));
    EXPECT_TRUE(dm->Dados_ContatoCNPJ(fornecedor));
    EXPECT_TRUE(dm->Dados_ContatoAux());
    EXPECT_TRUE(dm->Dados_CliFor("F"));
    EXPECT_TRUE(dm->Dados_Endereco("01001-000"));
    EXPECT_TRUE(dm->Dados_Endereco("01001-000", "RUA DAS FLORES"));
    ASSERT_TRUE(DmPelgrum->Dados_Empresa(1));
    EXPECT_TRUE(dm->Dados_CodCidade(DmPelgrum->CdsEmpresaCOD_MUNICIPIO->AsString(), true));
    EXPECT_TRUE(dm->Dados_CodCidade("SP", false));
    EXPECT_TRUE(dm->Dados_UF());
    EXPECT_TRUE(dm->Dados_TipoEnd());
    EXPECT_FALSE(dm->Dados_ContatoADC(1)); // no additional contacts in the demo

    // The operator "ADMIN" logs in with "719".
    ASSERT_TRUE(dm->Dados_Usuarios("ADMIN"));
    EXPECT_EQ(dm->CdsUsuariosSENHA->AsString(), EmbaralhaTexto("719", cChaveSistema));
    EXPECT_EQ(dm->CdsUsuariosATIVO->AsString(), "T");
    EXPECT_TRUE(dm->Dados_Usuarios());
    EXPECT_TRUE(dm->Dados_Perfil());
    // Menu items and permissions come from the first start's menu walk.
    EXPECT_FALSE(dm->Dados_UsuariosItens());
    EXPECT_FALSE(dm->Dados_Permissoes(1));
}

TEST_F(DemoCatalogo, ProductOpenersFindTheDemoRows)
{
    TDmProdutos* dm = DmProdutos;
    ASSERT_TRUE(dm->Dados_Produto());
    EXPECT_GE(dm->CdsProdutos->RecordCount(), 12);
    QStringList unidades, grupos;
    bool composto = false, combustivel = false;
    // No stock opener is called inside the loop, so the stock rows checked for each product must
    // already follow from Dados_Produto and the cursor's position.
    for (dm->CdsProdutos->First(); !dm->CdsProdutos->Eof(); dm->CdsProdutos->Next()) {
        SCOPED_TRACE(dm->CdsProdutosDESCRICAO->AsString().toStdString());
        unidades << dm->CdsProdutosUNIDADE->AsString();
        grupos << dm->CdsProdutosGRUPO->AsString();
        // Gathered with "or" over the whole list: one composite and one fuel product are enough.
        composto |= dm->CdsProdutosTIPOPROD->AsInteger() == 1;
        combustivel |= dm->CdsProdutosCOMBUSTIVEL->AsString() == "S";
        EXPECT_TRUE(ValidaEAN13(dm->CdsProdutosEAN13->AsString()));
        EXPECT_EQ(dm->CdsProdutosCODIGO_NCM->AsString().size(), 8);
        EXPECT_GT(dm->CdsProdutosPRECO_VENDA->AsFloat(), 0);
        // Each has its stock row in the company and its tax row in the company's state.
        EXPECT_FALSE(dm->CdsEstoque->IsEmpty());
        const int id = dm->CdsProdutosID->AsInteger();
        EXPECT_TRUE(dm->Dados_Produto_Aliquota(id, "SP"));
        EXPECT_TRUE(dm->Dados_NCM(dm->CdsProdutosCODIGO_NCM->AsString(), 0));
        // The CEST code is optional, and its lookup goes by the product's NCM code.
        if (!dm->CdsProdutosCOD_CEST->AsString().isEmpty()) {
            EXPECT_TRUE(dm->Dados_Cest(dm->CdsProdutosCODIGO_NCM->AsString()));
        }
    }
    EXPECT_TRUE(unidades.contains("UN"));
    EXPECT_TRUE(unidades.contains("KG"));
    // The set drops repeated groups, so this asks for four different ones.
    EXPECT_GE(QSet<QString>(grupos.begin(), grupos.end()).size(), 4);
    EXPECT_TRUE(composto);
    EXPECT_TRUE(combustivel);

    // A sale's lookup by bar code, then by id.
    ASSERT_TRUE(dm->Dados_Produto(1));
    // Kept before the dataset is loaded again by bar code; the round trip from id 1 to its code
    // must end at id 1.
    const QString ean = dm->CdsProdutosEAN13->AsString();
    ASSERT_TRUE(dm->Dados_Produto(ean));
    EXPECT_EQ(dm->CdsProdutosID->AsInteger(), 1);
    EXPECT_TRUE(dm->Dados_Produto3(ean, "1"));
    EXPECT_TRUE(dm->Dados_ProdutoPosto());
    EXPECT_TRUE(dm->Dados_ProdutoAux());
    EXPECT_TRUE(dm->Dados_Grupo());
    EXPECT_TRUE(dm->Dados_NCM());
    EXPECT_TRUE(dm->Dados_Cest(""));
    EXPECT_TRUE(dm->Dados_CST_Pis_Cofins());
    ASSERT_TRUE(dm->Dados_Produto(12));
    ASSERT_TRUE(dm->Dados_ProdComposto(12));
    // An exact count: changing the components of demo product 12 means changing this number too.
    EXPECT_EQ(dm->CdsProdutoComposto->RecordCount(), 3);
    EXPECT_TRUE(dm->Dados_Estoque(1, 1));
    EXPECT_FALSE(dm->Dados_MovimentoEst(0));
    EXPECT_FALSE(dm->VerificaFechamentoInicial());
}

} // namespace
