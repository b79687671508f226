// Every window of the program drawn off screen to a PNG file, with the demo database's data where
// a window shows data: scripts/screenshots runs this with TIVENCO_TELAS naming the folder, for
// looking at the windows as a cashier would; without it the pictures go to a temporary folder.
// Either way each window must give its picture.
#include "app/uFrmLoginUsuario.h"
#include "app/uFrmPrincipalNFCe.h"
#include "app/uFrmSplash.h"
#include "catalog/uDMClientes.h"
#include "catalog/uDmProdutos.h"
#include "catalog/uFrmBuscaEnd.h"
#include "catalog/uFrmCadGrupo.h"
#include "catalog/uFrmCadProdFornecedor.h"
#include "catalog/uFrmCadProdutos.h"
#include "catalog/uFrmCadastroCliente.h"
#include "catalog/uFrmClientes.h"
#include "catalog/uFrmContatosADC.h"
#include "catalog/uFrmEstoqueLoja.h"
#include "catalog/uFrmMunicipio.h"
#include "catalog/uFrmProdComposto.h"
#include "catalog/uFrmProdutoCores.h"
#include "catalog/uFrmProdutoTamanho.h"
#include "catalog/uFrmProdutos.h"
#include "catalog/uFrmTabNCM.h"
#include "checkout/uFrmAbreCaixa.h"
#include "checkout/uFrmAutorizaVidaLink.h"
#include "checkout/uFrmCupomDAVPV.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFechaMesa.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmLiberacao.h"
#include "checkout/uFrmPrecoProduto.h"
#include "checkout/uFrmRecargaPre.h"
#include "checkout/uFrmRegistraDescAcres.h"
#include "checkout/unitVidaLink.h"
#include "core/uDmAuxiliar.h"
#include "core/uFrmImforma.h"
#include "core/uFrmMensageemProd.h"
#include "core/uMensagem.h"
#include "core/ufrmmensagem.h"
#include "fiscal/paf/uFrmMenuFiscal.h"
#include "fuel/uCapturaAbastecimentos.h"
#include "fuel/uDmPosto.h"
#include "fuel/uFrmCupomAbastecimento.h"
#include "fuel/uFrmProdPosto.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/MessageBoxPresenter.h"
#include "platform/ui/PlatformTranslation.h"
#include "tests/support/FarmaciaSimTeste.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

namespace {

class Telas : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        PreparaJanelas();
        const QString pedida = qEnvironmentVariable("TIVENCO_TELAS");
        FDestino = pedida.isEmpty() ? FRaiz.filePath("telas") : pedida;
        ASSERT_TRUE(QDir().mkpath(FDestino));
        IniciaModulos();
        // The operator as the login leaves him.
        DmPelgrum->PAFECF->gIDOperador = 1;
        // The toolkit's texts in Portuguese, as the program loads them.
        EXPECT_TRUE(InstallPlatformTranslation());
    }
    void TearDown() override
    {
        RemovePlatformTranslation();
        VendaDemoTeste::TearDown();
    }

    // The window as it shows, at the size asked (its own when none), into NOME.png.
    void Foto(QWidget* janela, const QString& nome, QSize tamanho = {})
    {
        if (!janela->isVisible())
            janela->show();
        // A maximized window keeps the off-screen display's size: the asked size is the screen's.
        if (tamanho.isValid()) {
            janela->setWindowState(janela->windowState() & ~Qt::WindowMaximized);
            janela->resize(tamanho);
        }
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QString arquivo = FDestino + QLatin1Char('/') + nome + QStringLiteral(".png");
        EXPECT_TRUE(janela->grab().save(arquivo)) << arquivo.toStdString();
        FFeitas << nome;
    }

    QString FDestino;
    QStringList FFeitas;
};

const QSize k1366(1366, 768);
const QSize k1024(1024, 768);

TEST_F(Telas, EveryWindowGivesItsPicture)
{
    // Start-up: splash, login, wait windows, the main window after the login.
    {
        TFrmSplash splash;
        Foto(&splash, "splash");
    }
    {
        TFrmLoginUsuario login;
        Foto(&login, "login");
    }
    {
        TFormMensagem aguarde(QStringLiteral("Aguarde... enquanto o sistema é inicializado!"), 550, 150, Qt::white,
            QColor(192, 192, 192), false);
        aguarde.mostrar();
        Foto(aguarde.janela(), "aguarde");
        aguarde.destruir();
        TFrmMensagem::CriaMensAguarde(QStringLiteral("Aguarde..."));
        Foto(FrmMensagem, "mensagem_aguarde");
        TFrmMensagem::FechaMensAguarde();
    }
    AbreCaixa();
    auto principal = std::make_unique<TFrmPrincipalNFCe>();
    principal->Timer1->stop();
    principal->show();
    principal->setWindowTitle("Emissor de Documento Fiscal - versão " + RetornaVersaoExe());
    principal->StatusBar1[2]->setText("ADMINISTRADOR");
    DmPelgrum->Dados_Empresa(1);
    principal->StatusBar1[3]->setText(DmPelgrum->CdsEmpresa->FieldByName("RAZAO_SOCIAL")->AsString());
    principal->AtualizaSituacaoCaixa();
    Foto(principal.get(), "principal", k1366);
    Foto(principal.get(), "principal_1024", k1024);
    {
        TFrmImforma sobre;
        Foto(&sobre, "sobre");
    }

    // The register.
    {
        DmClientes->Dados_Funcionario();
        DmPelgrum->Dados_Caixa(DataAtual(), true);
        TFrmAbreCaixa abre;
        Foto(&abre, "abre_caixa");
        abre.BtnCancelarClick();
        TFrmFechaCaixa fecha;
        Foto(&fecha, "fecha_caixa");
        TFrmLiberacao liberacao;
        liberacao.SetOperacao(QStringLiteral("Fechamento do caixa"));
        Foto(&liberacao, "liberacao");
    }

    // The sale screen: free, with items, each dialog of the closing, the change.
    {
        TFrmEmiCupom tela(principal.get());
        tela.TimerItens->stop();
        tela.PausaFilaMs = 0;
        Foto(&tela, "venda_livre", k1366);
        TModalDriver d(15000);
        d.OnNext<TFrmIdenticaCliente>([this](TFrmIdenticaCliente* f) {
            Foto(f, "identifica_cliente");
            f->BtnConfirmar->click();
        });
        tela.ActIncluirCupom->trigger();
        for (const char* codigo : { "7891234000019", "3X7891234000026", "7891234000033" }) {
            tela.EdtProduto->setText(codigo);
            tela.EdtProdutoExit();
            tela.TimerItensTimer();
        }
        Foto(&tela, "venda_itens", k1366);
        Foto(&tela, "venda_itens_1024", k1024);
        d.OnNext<TFrmMensageemProd>([this](TFrmMensageemProd* m) {
            Foto(m, "mensagem_produto");
            m->reject();
        });
        tela.EdtProduto->setText("999");
        tela.EdtProdutoExit();
        tela.TimerItensTimer();
        d.OnNext<TFrmFecharCupom>([this](TFrmFecharCupom* f) {
            Foto(f, "pagamentos");
            f->ActDinheiro->trigger();
        });
        d.OnNext<TFrmValorFormaPag>([this](TFrmValorFormaPag* v) {
            Foto(v, "valor");
            v->EdtValor->setText("100,00");
            v->BtnConfirmar->click();
        });
        tela.ActFechamentoCupom->trigger();
        EXPECT_EQ(d.Pending(), 0);
        Foto(&tela, "venda_troco", k1366);
        tela.hide();
    }

    // The smaller windows of the sale and the message box.
    {
        TFrmDadosPOS pos;
        Foto(&pos, "dados_pos");
        TFrmPrecoProduto preco;
        Foto(&preco, "preco_produto");
        TFrmRegistraDescAcres desconto;
        Foto(&desconto, "desconto_acrescimo");
    }
    {
        TModalDriver d;
        d.OnNextModal("MessageDialog", [this](QWidget* w) {
            Foto(w, "caixa_mensagem");
            w->findChild<QPushButton*>(TMessageBoxPresenter::ButtonName(mbNo))->click();
        });
        TDialogRequest pedido;
        pedido.Kind = mtConfirmation;
        pedido.Caption = QStringLiteral("Atenção");
        pedido.Text = QStringLiteral("Deseja realmente sair da Tela de Venda ?");
        pedido.Buttons = { mbYes, mbNo };
        pedido.ButtonCaptions = { QStringLiteral("Sim"), QStringLiteral("Não") };
        pedido.DefaultButton = mbNo;
        TMessageBoxPresenter().Present(pedido);
    }

    // One picture per window, each a real picture.
    const QStringList esperadas = { "splash", "login", "aguarde", "mensagem_aguarde", "principal", "principal_1024",
        "sobre", "abre_caixa", "fecha_caixa", "liberacao", "venda_livre", "identifica_cliente", "venda_itens",
        "venda_itens_1024", "mensagem_produto", "pagamentos", "valor", "venda_troco", "dados_pos", "preco_produto",
        "desconto_acrescimo", "caixa_mensagem" };
    EXPECT_EQ(FFeitas, esperadas);
    for (const QString& nome : esperadas) {
        const QImage figura(FDestino + QLatin1Char('/') + nome + QStringLiteral(".png"));
        EXPECT_FALSE(figura.isNull()) << nome.toStdString();
        EXPECT_GT(figura.width(), 50) << nome.toStdString();
    }
    const QImage venda(FDestino + "/venda_itens.png");
    EXPECT_EQ(venda.size(), k1366);
}

// The restaurant tables' window with the demo's open accounts and a conference, and the pre-sale
// list with the sample pre-sales of docs/exemplos imported.
TEST_F(Telas, TablesAndPreSales)
{
    TDmPelgrum* dm = DmPelgrum;
    {
        TFrmFechaMesa mesas;
        mesas.show();
        QApplication::processEvents();
        ASSERT_TRUE(dm->CdsMesasAbertas->Locate("ID", 1));
        mesas.ActConferir->trigger();
        Foto(&mesas, "fechamento_mesas");
    }
    {
        dm->PAFECF->gArqTXTDav = true;
        QDir(FPasta).mkpath("txt");
        const QString exemplo = FPasta + "/txt/prevenda_000.txt";
        ASSERT_TRUE(QFile::copy(QStringLiteral(TIVENCO_SOURCE_DIR "/docs/exemplos/prevenda_000.txt"), exemplo));
        dm->Dados_Pedido(0, 0);
        dm->Dados_PedidoItens(0);
        dm->Dados_PedidoFP(0, false);
        ASSERT_TRUE(dm->CarregaDadosClientDataSet(exemplo));
        TFrmCupomDAVPV prevendas;
        Foto(&prevendas, "prevendas");
        EXPECT_EQ(dm->CdsDavPV->RecordCount(), 2);
    }
    for (const char* nome : { "fechamento_mesas", "prevendas" })
        EXPECT_FALSE(QImage(FDestino + QLatin1Char('/') + nome + QStringLiteral(".png")).isNull()) << nome;
}

// The prepaid top-up with a number typed, and the benefit authorisation with the demo
// authorisation looked up in the simulated client.
TEST_F(Telas, TopUpAndBenefit)
{
    {
        TFrmRecargaPre recarga;
        recarga.show();
        recarga.EdtDDD1->setText("11");
        recarga.EdtCelular1->setText("98765-4321");
        Foto(&recarga, "recarga");
    }
    {
        farmaciateste::Cliente cliente;
        QFile demo(QStringLiteral(TIVENCO_SOURCE_DIR "/sim/farmacia/roteiro-demo"));
        ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
        cliente.Roteiro(demo.readAll());
        cliente.Inicia();
        TPBMVidaLink* vl = DmAuxiliar->PBMVidaLink1;
        vl->Pasta_Envio = cliente.Envio();
        vl->Pasta_Resposta = cliente.Resposta();
        ScaleSleeps(0.01);
        TFrmAutorizaVidaLink autoriza;
        autoriza.show();
        autoriza.EdtAutorizacao->setText("1234");
        autoriza.BtnLocalizar->click();
        ScaleSleeps(1);
        EXPECT_TRUE(autoriza.RichEdit1->toPlainText().contains("7891234000019"));
        Foto(&autoriza, "autoriza_vidalink");
    }
    for (const char* nome : { "recarga", "autoriza_vidalink" })
        EXPECT_FALSE(QImage(FDestino + QLatin1Char('/') + nome + QStringLiteral(".png")).isNull()) << nome;
}

// The customer list with a search, the customer record, the municipality pick, the postal lookup
// and the additional contacts.
TEST_F(Telas, CustomerWindows)
{
    {
        TFrmClientes lista;
        lista.show();
        lista.EdtLocalizar->setText("C");
        lista.ActLocalizar->trigger();
        Foto(&lista, "clientes");
    }
    {
        TFrmCadastroCliente cadastro;
        TFrmContatosADC adicionais;
        cadastro.FrmContatosADC = &adicionais;
        Foto(&cadastro, "cadastro_cliente");
        DmClientes->CdsContatos->Cancel();
        cadastro.close();
    }
    {
        TFrmMunicipio municipio;
        municipio.show();
        municipio.CbxUF->setCurrentText("SP");
        municipio.EdtCidadeExit();
        Foto(&municipio, "municipio");
    }
    {
        TFrmBuscaEnd busca;
        Foto(&busca, "busca_endereco");
        // An answer as the postal service gives it, in the grid that opened empty.
        TClientDataSet* r = busca.CdsResultado;
        r->Append();
        r->FieldByName("CEP")->SetAsString("01001-000");
        r->FieldByName("ENDERECO")->SetAsString(QString::fromUtf8("PRAÇA DA SÉ"));
        r->FieldByName("CIDADE")->SetAsString(QString::fromUtf8("SÃO PAULO"));
        r->FieldByName("BAIRRO")->SetAsString(QString::fromUtf8("SÉ"));
        r->FieldByName("UF")->SetAsString("SP");
        r->Post();
        Foto(&busca, "busca_endereco_resultado");
    }
    for (const char* nome :
        { "clientes", "cadastro_cliente", "municipio", "busca_endereco", "busca_endereco_resultado" })
        EXPECT_FALSE(QImage(FDestino + QLatin1Char('/') + nome + QStringLiteral(".png")).isNull()) << nome;
}

// The Menu Fiscal of a shop with the printer answering, and of the demo's CF-e terminal, which has
// no fiscal printer.
TEST_F(Telas, MenuFiscal)
{
    DmPelgrum->PAFECF->sControleECFAtivo = 0;
    {
        TFrmMenuFiscal menu;
        Foto(&menu, "menu_fiscal");
    }
    DmPelgrum->PAFECF->sControleECFAtivo = 1;
    {
        TFrmMenuFiscal menu;
        Foto(&menu, "menu_fiscal_cfe");
    }
    DmPelgrum->PAFECF->sControleECFAtivo = 0;
    for (const char* nome : { "menu_fiscal", "menu_fiscal_cfe" })
        EXPECT_FALSE(QImage(FDestino + QLatin1Char('/') + nome + QStringLiteral(".png")).isNull()) << nome;
}

// The dispensing screen over the demo station with one dispensing waiting, and the picker of
// fuel products for a dispensing registered by hand.
TEST_F(Telas, FuelScreens)
{
    // The demo station's simulated Companytec controller, its state in the test's folder.
    QTemporaryDir bombas;
    qputenv("TIVENCO_PUMPSIM_DIR", bombas.path().toUtf8());
    qputenv("TIVENCO_COMPANYTEC_LIB", TIVENCO_COMPANYTEC_SIM);
    DmPosto->RegistraAbastecimentos(
        QStringLiteral("01"), QString(), QString(), 20, 20, 5.89, 117.8, false, false, QString());
    {
        TFrmCupomAbastecimento abastecimentos;
        abastecimentos.Captura()->Pausa = 0;
        Foto(&abastecimentos, "abastecimentos");
        EXPECT_EQ(DmPosto->CdsAbastecimentos1->RecordCount(), 1);
        abastecimentos.close();
    }
    {
        TFrmProdPosto produtos;
        Foto(&produtos, "produtos_posto");
    }
    qunsetenv("TIVENCO_PUMPSIM_DIR");
    qunsetenv("TIVENCO_COMPANYTEC_LIB");
    for (const char* nome : { "abastecimentos", "produtos_posto" })
        EXPECT_FALSE(QImage(FDestino + QLatin1Char('/') + nome + QStringLiteral(".png")).isNull()) << nome;
}

// The product list over the demo catalogue, the product record, the NCM pick, colours, sizes and
// the stock per shop.
TEST_F(Telas, ProductWindows)
{
    {
        TFrmProdutos lista;
        Foto(&lista, "produtos", k1024);
    }
    {
        TFrmCadProdutos cadastro;
        cadastro.sIDProduto = 1;
        Foto(&cadastro, "cadastro_produto", k1366);
        cadastro.PageControl->setCurrentIndex(1);
        Foto(&cadastro, "cadastro_produto_aliquotas", k1366);
        DmProdutos->CdsProdutos->Cancel();
        cadastro.close();
    }
    {
        TFrmTabNCM ncm;
        ncm.show();
        ncm.EdtDescricaoExit();
        Foto(&ncm, "tab_ncm");
    }
    {
        TFrmProdutoCores cores;
        Foto(&cores, "produto_cores");
    }
    {
        TFrmProdutoTamanho tamanhos;
        Foto(&tamanhos, "produto_tamanho");
    }
    {
        TFrmEstoqueLoja estoque;
        estoque.sIDProduto = 1;
        Foto(&estoque, "estoque_loja");
    }
    {
        TFrmCadGrupo grupos;
        Foto(&grupos, "grupos");
    }
    {
        TFrmCadProdFornecedor fornecedores;
        fornecedores.sIDProduto = 1;
        Foto(&fornecedores, "produto_fornecedores");
    }
    {
        TFrmProdComposto composicao;
        composicao.sIdProduto = 1;
        Foto(&composicao, "produto_composicao");
    }
    for (const char* nome : { "produtos", "cadastro_produto", "cadastro_produto_aliquotas", "tab_ncm", "produto_cores",
             "produto_tamanho", "estoque_loja", "grupos", "produto_fornecedores", "produto_composicao" })
        EXPECT_FALSE(QImage(FDestino + QLatin1Char('/') + nome + QStringLiteral(".png")).isNull()) << nome;
}

} // namespace
