// A newcomer's first day on the demo, keyboard first: the keys that open things, where the keys
// stand when a window opens, the questions asked before something is lost, and the texts and
// layouts of the windows as a cashier reads them at 1366 and at 1024 pixels wide.
#include "app/uFrmLoginUsuario.h"
#include "app/uFrmPrincipalNFCe.h"
#include "catalog/uDMClientes.h"
#include "catalog/uFrmBuscaEnd.h"
#include "checkout/uFrmAbreCaixa.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFechaMesa.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmLiberacao.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Clock.h"
#include "platform/ui/DataGrid.h"
#include "tests/support/TefSimTeste.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace primeirodia {
namespace {

QString Nome(const QWidget* w)
{
    return w ? w->objectName() : QStringLiteral("(nenhum)");
}

// Whatever popup menus are open, closed: a test that found the wrong one leaves none behind.
void FechaMenus()
{
    while (QWidget* menu = QApplication::activePopupWidget())
        menu->close();
}

class PrimeiroDia : public JanelasDemoTeste {
protected:
    void TearDown() override
    {
        FechaMenus();
        JanelasDemoTeste::TearDown();
    }

    // This terminal's register open and the sale screen shown, its item queue driven by hand.
    std::unique_ptr<TFrmEmiCupom> TelaDeVenda()
    {
        AbreCaixa();
        auto tela = std::make_unique<TFrmEmiCupom>();
        tela->TimerItens->stop();
        tela->PausaFilaMs = 0;
        EXPECT_TRUE(ShowAndActivate(tela.get()));
        return tela;
    }
};

// The window system turns the Menu key into a request for a context menu sent to the focused
// control, ahead of the key itself: from every control of the sale screen it opens the screen's
// menu, never a control's own edit menu; the right button does the same.
TEST_F(PrimeiroDia, TheMenuKeyOpensTheSaleScreensMenuFromEveryControl)
{
    const auto janela = TelaDeVenda();
    TFrmEmiCupom& tela = *janela;
    // A menu left open by a failure must not hang the test.
    QTimer guarda;
    guarda.setInterval(3000);
    QObject::connect(&guarda, &QTimer::timeout, [] { FechaMenus(); });
    guarda.start();
    struct Caso {
        QWidget* controle;
        QContextMenuEvent::Reason razao;
    };
    const Caso casos[] = {
        { tela.EdtProduto, QContextMenuEvent::Keyboard },
        { tela.Memo, QContextMenuEvent::Keyboard },
        { tela.EdtProduto, QContextMenuEvent::Mouse },
        { tela.Memo->viewport(), QContextMenuEvent::Mouse },
        { tela.PnInforma, QContextMenuEvent::Mouse },
        { tela.LabelsTeclas.first(), QContextMenuEvent::Mouse },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(Nome(c.controle)).arg(int(c.razao)).toStdString());
        if (c.controle->focusPolicy() != Qt::NoFocus)
            c.controle->setFocus();
        const QPoint ponto(3, 3);
        QContextMenuEvent pedido(c.razao, ponto, c.controle->mapToGlobal(ponto));
        QApplication::sendEvent(c.controle, &pedido);
        QApplication::processEvents();
        EXPECT_EQ(Nome(QApplication::activePopupWidget()), "PopupMenu1");
        // The key of the same press, after the request: one menu, the same.
        if (c.razao == QContextMenuEvent::Keyboard) {
            QWidget* menu = QApplication::activePopupWidget();
            PressKey(menu, Qt::Key_Menu);
            EXPECT_EQ(QApplication::activePopupWidget(), menu);
        }
        FechaMenus();
    }
    // The key alone (a platform that sends no request) still opens it.
    tela.EdtProduto->setFocus();
    PressKey(nullptr, Qt::Key_Menu);
    EXPECT_EQ(Nome(QApplication::activePopupWidget()), "PopupMenu1");
    FechaMenus();
    tela.hide();
}

// The payments window opens with the keys in its first field, where they show; "Prazo de
// Pagamento" has a key of its own, shown beside it, that no payment key uses.
TEST_F(PrimeiroDia, ThePaymentsWindowShowsItsFocusAndThePaymentTermHasAKey)
{
    const auto janela = TelaDeVenda();
    TFrmEmiCupom& tela = *janela;
    TModalDriver d(15000);
    d.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
    tela.ActIncluirCupom->trigger();
    tela.EdtProduto->setText("7891234000019");
    tela.EdtProdutoExit();
    tela.TimerItensTimer();

    QStringList visto;
    d.OnNext<TFrmFecharCupom>([&visto](TFrmFecharCupom* f) {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        visto << Nome(QApplication::focusWidget());
        visto << (f->testAttribute(Qt::WA_KeyboardFocusChange) ? "foco visível" : "foco escondido");
        visto << (f->LblTeclaPrazo->isVisible() ? f->LblTeclaPrazo->text() : QStringLiteral("(sem tecla)"));
        QStringList outras;
        for (QAction* a : f->findChildren<QAction*>())
            if (a != f->ActPrazo && a->shortcut() == QKeySequence(Qt::Key_F8))
                outras << a->objectName();
        visto << (outras.isEmpty() ? QStringLiteral("F8 livre") : outras.join(','));
        PressKey(nullptr, Qt::Key_F8);
        visto << Nome(QApplication::focusWidget());
        PressKey(nullptr, Qt::Key_F11);
    });
    tela.ActFechamentoCupom->trigger();
    EXPECT_EQ(d.Pending(), 0);
    EXPECT_EQ(visto, QStringList({ "EdtDesconto", "foco visível", "F8", "F8 livre", "CbxPrazo" }));
    // The sale stays open for the operator to come back to; cancelled to leave the screen.
    Executa("update PEDIDO set CANCELADO = 'S'");
    DmPelgrum->Dados_Pedido(0, 0);
    tela.hide();
}

// F10 in the main window leaves at once with the register closed; with it open, the operator is
// asked, and No stays.
TEST_F(PrimeiroDia, LeavingWithTheRegisterOpenIsAsked)
{
    TFrmPrincipalNFCe* p = Principal();
    PressKey(nullptr, Qt::Key_F10);
    EXPECT_TRUE(FTerminou) << "register closed: no question";
    EXPECT_TRUE(FDialogos.Records().isEmpty());

    AbreCaixa();
    const QString pergunta
        = QString::fromUtf8("O caixa deste terminal está aberto para ADMIN. Deseja realmente encerrar o aplicativo?");
    for (TMsgDlgBtn resposta : { mbNo, mbYes }) {
        p = Principal();
        FDialogos.Expect(mtConfirmation, pergunta, resposta);
        PressKey(nullptr, Qt::Key_F10);
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(FTerminou, resposta == mbYes);
        EXPECT_TRUE(p->isVisible());
    }
    // The "Encerrar" button asks the same.
    p = Principal();
    FDialogos.Expect(mtConfirmation, pergunta, mbNo);
    p->SpeedButton10->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_FALSE(FTerminou);
}

// The login: user, Enter, password, Enter logs in when the company list has its first company;
// Enter on an empty password goes on to the list and uses up no attempt.
TEST_F(PrimeiroDia, EnterAfterThePasswordLogsIn)
{
    {
        TModalDriver d;
        d.OnNext<TFrmLoginUsuario>([](TFrmLoginUsuario* l) {
            ASSERT_TRUE(ShowAndActivate(l));
            TypeText(nullptr, "admin");
            PressKey(nullptr, Qt::Key_Return);
            TypeText(nullptr, "719");
            PressKey(nullptr, Qt::Key_Return);
            if (l->isVisible()) // still waiting: the test fails without hanging
                l->reject();
        });
        TFrmLoginUsuario l;
        EXPECT_EQ(l.exec(), QDialog::Accepted);
        EXPECT_TRUE(l.sOK);
        EXPECT_EQ(gIDEmpresa, 1);
    }
    {
        TModalDriver d;
        QString foco;
        d.OnNext<TFrmLoginUsuario>([&foco](TFrmLoginUsuario* l) {
            ASSERT_TRUE(ShowAndActivate(l));
            TypeText(nullptr, "ADMIN");
            PressKey(nullptr, Qt::Key_Return);
            PressKey(nullptr, Qt::Key_Return);
            foco = Nome(FocusedControl(l));
            l->reject();
        });
        TFrmLoginUsuario l;
        l.exec();
        EXPECT_EQ(foco, "ComboEmpresa");
        EXPECT_EQ(l.sContador, 0);
        EXPECT_TRUE(FDialogos.Records().isEmpty());
    }
}

// The texts of a card's wait on the sale screen's big label are the program's own, in Portuguese.
TEST_F(PrimeiroDia, TheCardWaitSpeaksPortuguese)
{
    tefteste::Gerenciador gerenciador;
    gerenciador.Inicia();
    ScaleSleeps(0.01);
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    paf->gPathTEF = gerenciador.Pasta();
    paf->sTipoTef = 0;
    paf->CarregarDadosPathTEF();
    QLabel painel;
    paf->Painel = &painel;
    EXPECT_TRUE(paf->VerificaGerenciadorPadrao({}));
    paf->Painel = nullptr;
    ScaleSleeps(1);
    EXPECT_EQ(painel.text(), QString::fromUtf8("Verificando o gerenciador do TEF..."));
}

// Layouts and formats: the register's count shows money as money, the grids show their titles and
// values whole once rows arrive, the release says what it releases and has its buttons, and the
// main window's status bar keeps each panel whole at 1024 pixels.
TEST_F(PrimeiroDia, MoneyGridsTheReleaseAndTheStatusBarReadWhole)
{
    // The register's count: "0,00" in each of the four, focused or not; typed money comes back so.
    {
        TFrmFechaCaixa fecha;
        ASSERT_TRUE(ShowAndActivate(&fecha));
        QStringList textos;
        for (QLineEdit* e : { fecha.EdtDinheiro, fecha.EdtCartao, fecha.EdtCheque, fecha.EdtOutros })
            textos << e->text();
        EXPECT_EQ(textos, QStringList({ "0,00", "0,00", "0,00", "0,00" }));
        // It opens on the cash, selected whole: what is typed replaces the "0,00".
        TypeText(nullptr, "1234,5");
        fecha.EdtCartao->setFocus();
        EXPECT_EQ(fecha.EdtDinheiro->text(), "1.234,50");
        fecha.BtnConfirmar->click();
        EXPECT_DOUBLE_EQ(fecha.sDinheiro, 1234.5);
    }

    // A grid whose rows arrive after it opened: every title and every value whole.
    auto inteira = [](TDBGrid* g) {
        QStringList cortadas;
        for (int c = 0; c < g->model()->columnCount(); ++c) {
            const QString titulo = g->model()->headerData(c, Qt::Horizontal).toString();
            int valor = 0;
            for (int r = 0; r < g->model()->rowCount(); ++r)
                valor = qMax(valor, g->fontMetrics().horizontalAdvance(g->model()->index(r, c).data().toString()));
            if (g->columnWidth(c) < g->horizontalHeader()->sectionSizeHint(c))
                cortadas << titulo + " (título)";
            else if (g->columnWidth(c) < valor + 6)
                cortadas << titulo;
            else if (g->columnViewportPosition(c) + g->columnWidth(c) > g->viewport()->width())
                cortadas << titulo + " (fora da vista)";
        }
        return cortadas;
    };
    {
        TFrmBuscaEnd busca;
        ASSERT_TRUE(ShowAndActivate(&busca));
        TClientDataSet* r = busca.CdsResultado;
        r->Append();
        r->FieldByName("CEP")->SetAsString("01001-000");
        r->FieldByName("ENDERECO")->SetAsString(QString::fromUtf8("PRAÇA DA SÉ"));
        r->FieldByName("CIDADE")->SetAsString(QString::fromUtf8("SÃO PAULO"));
        r->FieldByName("BAIRRO")->SetAsString(QString::fromUtf8("SÉ"));
        r->FieldByName("UF")->SetAsString("SP");
        r->Post();
        QApplication::processEvents();
        EXPECT_EQ(inteira(busca.GridResultado), QStringList());
    }
    {
        TFrmFechaMesa mesas;
        ASSERT_TRUE(ShowAndActivate(&mesas));
        ASSERT_TRUE(DmPelgrum->CdsMesasAbertas->Locate("ID", 1));
        DmPelgrum->Dados_MesasItens(1);
        QApplication::processEvents();
        EXPECT_FALSE(DmPelgrum->CdsMesasItens->IsEmpty());
        EXPECT_EQ(inteira(mesas.DBGridItens), QStringList());
    }

    // The release of the register's closing says so, and its buttons do what Enter and Esc do.
    AbreCaixa();
    TFrmPrincipalNFCe* p = Principal();
    QStringList liberacao;
    TModalDriver d;
    d.OnNext<TFrmLiberacao>([&liberacao](TFrmLiberacao* l) {
        liberacao << l->LblOperacao->text();
        liberacao << (l->BtnConfirmar->isVisible() ? l->BtnConfirmar->text() : QString());
        liberacao << (l->BtnCancelar->isVisible() ? l->BtnCancelar->text() : QString());
        l->EdtUsuario->setText("ADMIN");
        l->EdtSenha->setText("errada");
        l->BtnConfirmar->click();
        liberacao << (l->isVisible() ? "aberta" : "fechada");
        l->BtnCancelar->click();
    });
    FDialogos.Expect(mtWarning, QString::fromUtf8("Senha Inválida. Tente novamente!"));
    p->ActFechaCaixaExecute();
    EXPECT_EQ(d.Pending(), 0);
    EXPECT_EQ(liberacao,
        QStringList({ QString::fromUtf8("Liberação de supervisor para: Fechamento do caixa"), "Confirmar", "Cancelar",
            "aberta" }));
    EXPECT_EQ(Valor("select count(*) from CAIXA where CAIXA = '001' and FECHADO = 'N'").toInt(), 1);

    // The main window at 1024 x 768 with what the start-up writes there: no status panel over
    // another, each panel's text whole, the register's situation whole beside the toolbar.
    p->StatusBar1[2]->setText("ADMINISTRADOR");
    DmPelgrum->Dados_Empresa(1);
    p->StatusBar1[3]->setText(DmPelgrum->CdsEmpresa->FieldByName("RAZAO_SOCIAL")->AsString());
    p->AtualizaSituacaoCaixa();
    for (const QSize tamanho : { QSize(1366, 768), QSize(1024, 768) }) {
        SCOPED_TRACE(tamanho.width());
        p->setGeometry(QRect(QPoint(0, 0), tamanho));
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QList<QLabel*> paineis = p->StatusBar1;
        for (int i = 0; i + 1 < paineis.size(); ++i)
            EXPECT_LE(paineis[i]->geometry().right(), paineis[i + 1]->geometry().left())
                << Nome(paineis[i]).toStdString() << " over " << Nome(paineis[i + 1]).toStdString();
        EXPECT_LE(paineis.last()->geometry().right(), p->statusBar()->width());
        for (QLabel* l : paineis + QList<QLabel*> { p->PnCaixa })
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << Nome(l).toStdString();
        const QRect caixa(p->PnCaixa->mapTo(p, QPoint(0, 0)), p->PnCaixa->size());
        EXPECT_TRUE(p->rect().contains(caixa));
        EXPECT_FALSE(caixa.intersects(QRect(p->statusBar()->mapTo(p, QPoint(0, 0)), p->statusBar()->size())));
        EXPECT_FALSE(caixa.intersects(QRect(p->SpeedButton10->mapTo(p, QPoint(0, 0)), p->SpeedButton10->size())));
    }
}

} // namespace
} // namespace primeirodia
