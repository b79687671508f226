// Where the keys are, seen: the control that has them shows it from the moment a window opens,
// before any Tab; and the windows whose texts were cut read whole on a 1366 x 768 and a 1024 x 768
// screen. With TIVENCO_TELAS naming a folder, the windows checked also leave their pictures there.
#include "app/uFrmLoginUsuario.h"
#include "app/uFrmPrincipalNFCe.h"
#include "catalog/uFrmClientes.h"
#include "catalog/uFrmProdutos.h"
#include "checkout/uFrmCupomDAVPV.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFechaMesa.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmRecargaPre.h"
#include "core/uDmPelgrum.h"
#include "fiscal/paf/uFrmMenuFiscal.h"
#include "fuel/uCapturaAbastecimentos.h"
#include "fuel/uDmPosto.h"
#include "fuel/uFrmCupomAbastecimento.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/MessageBoxPresenter.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PlatformTranslation.h"
#include "platform/ui/UiTesting.h"
#include "tests/support/FocoVisivelTeste.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtMath>

namespace {

const QSize k1366(1366, 768);
const QSize k1024(1024, 768);

QString Nome(const QWidget* w)
{
    return w ? w->objectName() : QStringLiteral("(nenhum)");
}

void Assenta()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The login answered by keys, as the cashier types it.
void EntraPorTeclado(TFrmLoginUsuario* l)
{
    ASSERT_TRUE(ShowAndActivate(l));
    TypeText(nullptr, "ADMIN");
    PressKey(nullptr, Qt::Key_Return);
    TypeText(nullptr, "719");
    PressKey(nullptr, Qt::Key_Return);
    if (l->isVisible())
        l->reject();
}

class FocoTelas : public JanelasDemoTeste {
protected:
    // The window's picture into NOME.png of the folder TIVENCO_TELAS names, when it names one.
    static void Foto(QWidget* janela, const QString& nome)
    {
        const QString pasta = qEnvironmentVariable("TIVENCO_TELAS");
        if (pasta.isEmpty())
            return;
        QDir().mkpath(pasta);
        Assenta();
        EXPECT_TRUE(janela->grab().save(pasta + QLatin1Char('/') + nome + QStringLiteral(".png")));
    }

    // The window as it opens on a screen of that size: its own size, never beyond the screen, and
    // never below what its layout needs (which must itself fit the screen).
    static void NaTela(QWidget* janela, QSize propria, QSize tela)
    {
        EXPECT_LE(janela->minimumSizeHint().width(), tela.width()) << Nome(janela).toStdString();
        EXPECT_LE(janela->minimumSizeHint().height(), tela.height()) << Nome(janela).toStdString();
        janela->resize(propria.boundedTo(tela).expandedTo(janela->minimumSizeHint()));
        Assenta();
    }

    // The buttons whose caption does not fit them.
    static QStringList BotoesCortados(QWidget* janela)
    {
        QStringList cortados;
        for (QPushButton* b : janela->findChildren<QPushButton*>())
            if (b->isVisible() && b->fontMetrics().horizontalAdvance(b->text()) > b->contentsRect().width())
                cortados << b->text();
        return cortados;
    }
};

// After the login the keys are on "Emitir Doc. Fiscal", and the button shows it at once, the
// register found closed (after its notice) or open (the sale screen left): no Tab is needed to
// find them.
TEST_F(FocoTelas, AfterTheLoginTheSaleButtonShowsItHasTheKeys)
{
    for (const bool aberto : { false, true }) {
        SCOPED_TRACE(aberto ? "caixa aberto" : "caixa fechado");
        if (aberto)
            AbreCaixa();
        TFrmPrincipalNFCe* p = Principal();
        int vendas = 0;
        TFrmPrincipalNFCe::OnAbreTelaVenda = [&vendas] { ++vendas; };
        TModalDriver d(15000);
        d.OnNext<TFrmLoginUsuario>(EntraPorTeclado);
        if (!aberto)
            FDialogos.Expect(mtWarning, QString::fromUtf8("Não há caixa aberto para realização do procedimento!"));
        p->Timer1Timer();
        EXPECT_EQ(d.Pending(), 0);
        EXPECT_EQ(vendas, aberto ? 1 : 0);
        Assenta();
        EXPECT_EQ(Nome(QApplication::focusWidget()), "SpeedButton5");
        EXPECT_TRUE(MostraFoco(p->SpeedButton5));
        for (const QSize tela : { k1366, k1024 }) {
            p->setGeometry(QRect(QPoint(0, 0), tela));
            Foto(p, QStringLiteral("principal_login_%1_%2").arg(aberto ? "aberto" : "fechado").arg(tela.width()));
        }
    }
}

// With the register open the sale screen opens by itself after the login. While it prepares
// itself under its wait notice, not yet up, the main window has the keys on "Emitir Doc. Fiscal"
// and shows them there.
TEST_F(FocoTelas, UntilTheSaleScreenIsUpTheMainWindowShowsWhereTheKeysAre)
{
    AbreCaixa();
    TFrmPrincipalNFCe* p = Principal();
    QStringList vistos;
    TFrmPrincipalNFCe::OnAbreTelaVenda = [&] {
        TFrmEmiCupom venda(p);
        venda.TimerItens->stop();
        // Runs at the first events the screen's preparation lets through: under its notice.
        QTimer::singleShot(0, &venda, [&] {
            QWidget* aviso = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("formMensagem") && w->isVisible())
                    aviso = w;
            const auto onde = [] {
                return Nome(QApplication::activeWindow()) + QLatin1Char('/') + Nome(QApplication::focusWidget());
            };
            vistos << QLatin1String(aviso ? "aviso " : "sem aviso ") + onde();
            // And so while the window system settles, as the preparation lets it.
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            vistos << onde();
            EXPECT_TRUE(MostraFoco(p->SpeedButton5));
            for (const QSize tela : { k1366, k1024 }) {
                p->setGeometry(QRect(QPoint(0, 0), tela));
                Foto(p, QStringLiteral("principal_espera_venda_%1").arg(tela.width()));
            }
        });
        TModalDriver tela(20000);
        tela.OnNext<TFrmEmiCupom>([](TFrmEmiCupom* f) { static_cast<QDialog*>(f)->done(QDialog::Rejected); });
        venda.exec();
    };
    TModalDriver d(20000);
    d.OnNext<TFrmLoginUsuario>(EntraPorTeclado);
    p->Timer1Timer();
    EXPECT_EQ(d.Pending(), 0);
    EXPECT_EQ(vistos, QStringList({ "aviso FrmPrincipalNFCe/SpeedButton5", "FrmPrincipalNFCe/SpeedButton5" }));
}

// The dispensing screen with nothing to sell has the keys on its list, and the list shows it.
TEST_F(FocoTelas, TheDispensingScreenWithAnEmptyListShowsWhereTheKeysAre)
{
    QTemporaryDir bombas;
    qputenv("TIVENCO_PUMPSIM_DIR", bombas.path().toUtf8());
    qputenv("TIVENCO_COMPANYTEC_LIB", TIVENCO_COMPANYTEC_SIM);
    {
        TFrmCupomAbastecimento abastecimentos;
        abastecimentos.Captura()->Pausa = 0;
        ASSERT_TRUE(ShowAndActivate(&abastecimentos));
        ASSERT_TRUE(DmPosto->CdsAbastecimentos1->IsEmpty());
        EXPECT_EQ(Nome(QApplication::focusWidget()), "DBGrid1");
        EXPECT_TRUE(MostraFoco(abastecimentos.DBGrid1));
        for (const QSize tela : { k1366, k1024 }) {
            abastecimentos.resize(QSize(940, 580).boundedTo(tela));
            Foto(&abastecimentos, QStringLiteral("abastecimentos_vazio_%1").arg(tela.width()));
        }
        abastecimentos.close();
    }
    qunsetenv("TIVENCO_PUMPSIM_DIR");
    qunsetenv("TIVENCO_COMPANYTEC_LIB");
}

// The demo's lists by keyboard: what is typed in the search box and Enter take the keys to the
// rows found, and the row with them shows it.
TEST_F(FocoTelas, TheListsTakeTheKeysToTheRowsFoundAndShowThem)
{
    TFrmProdutos produtos;
    TFrmClientes clientes;
    const struct {
        TFrmConsPadrao* lista;
        const char* texto;
        const char* foto;
    } casos[] = { { &produtos, "CERVEJA", "produtos_linha" }, { &clientes, "CONSUMIDOR", "clientes_linha" } };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.foto);
        ASSERT_TRUE(ShowAndActivate(c.lista));
        c.lista->EdtLocalizar->setFocus();
        c.lista->EdtLocalizar->selectAll();
        TypeText(nullptr, QLatin1String(c.texto));
        PressKey(nullptr, Qt::Key_Return);
        EXPECT_EQ(Nome(QApplication::focusWidget()), "GridDados");
        EXPECT_EQ(c.lista->CdsConsulta->RecordCount(), 1);
        EXPECT_TRUE(MostraFoco(c.lista->GridDados));
        for (const QSize tela : { k1366, k1024 }) {
            c.lista->resize(c.lista->size().boundedTo(tela));
            Foto(c.lista, QStringLiteral("%1_%2").arg(QLatin1String(c.foto)).arg(tela.width()));
        }
        c.lista->reject();
    }
}

// The conference of table 1 reads whole beside the accounts and their items: every line of it
// ("= R$ 8,99" included) within the pane, no sideways scroll, every column and button whole.
TEST_F(FocoTelas, TheTableConferenceReadsWholeOnBothScreens)
{
    TFrmFechaMesa mesas;
    const QSize propria = mesas.size();
    ASSERT_TRUE(ShowAndActivate(&mesas));
    ASSERT_TRUE(DmPelgrum->CdsMesasAbertas->Locate("ID", 1));
    mesas.ActConferir->trigger();
    ASSERT_TRUE(mesas.Memo1->toPlainText().contains(QStringLiteral("= R$ 8,99")));
    for (const QSize tela : { k1366, k1024 }) {
        SCOPED_TRACE(tela.width());
        NaTela(&mesas, propria, tela);
        QPlainTextEdit* memo = mesas.Memo1;
        const int util = memo->viewport()->width() - 2 * qCeil(memo->document()->documentMargin());
        QStringList cortadas;
        for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
            if (memo->fontMetrics().horizontalAdvance(b.text()) > util)
                cortadas << b.text();
        EXPECT_EQ(cortadas, QStringList());
        EXPECT_FALSE(memo->horizontalScrollBar()->isVisible());
        for (TDBGrid* g : { mesas.DBGrid1, mesas.DBGridItens })
            for (int c = 0; c < g->model()->columnCount(); ++c) {
                const QString titulo = g->model()->headerData(c, Qt::Horizontal).toString();
                EXPECT_GE(g->columnWidth(c), g->horizontalHeader()->sectionSizeHint(c)) << titulo.toStdString();
                EXPECT_LE(g->columnViewportPosition(c) + g->columnWidth(c), g->viewport()->width())
                    << titulo.toStdString();
            }
        EXPECT_EQ(BotoesCortados(&mesas), QStringList());
        Foto(&mesas, QStringLiteral("fechamento_mesas_%1").arg(tela.width()));
    }
}

// The pre-sale import's file dialog (the program's own, in Portuguese) shows the size, type and
// date of each file whole, titles included, beside the names.
TEST_F(FocoTelas, TheFileDialogShowsItsColumnsWhole)
{
    ASSERT_TRUE(InstallPlatformTranslation());
    struct TRemove {
        ~TRemove() { RemovePlatformTranslation(); }
    } remove;
    const QString pasta = TFrmCupomDAVPV::PastaTXT();
    ASSERT_TRUE(QDir().mkpath(pasta));
    for (const char* nome : { "prevenda_000123.txt", "prevenda_000124.txt", "leia-me.txt" }) {
        QFile f(QDir(pasta).filePath(QLatin1String(nome)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(123456, 'x'));
    }
    QStringList vistos;
    TModalDriver d(15000);
    d.OnNext<QFileDialog>([&](QFileDialog* dialogo) {
        auto* lista = dialogo->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(lista, nullptr);
        auto* modelo = qobject_cast<QFileSystemModel*>(lista->model());
        ASSERT_NE(modelo, nullptr);
        // The folder is read in the background: its rows are awaited (the limit only stops a hang).
        QElapsedTimer espera;
        espera.start();
        while (modelo->rowCount(lista->rootIndex()) < 3 && espera.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(modelo->rowCount(lista->rootIndex()), 3);
        const QSize propria = dialogo->size();
        for (const QSize tela : { k1366, k1024 }) {
            SCOPED_TRACE(tela.width());
            NaTela(dialogo, propria, tela);
            const QFontMetrics fm = lista->fontMetrics();
            for (int c = 0; c < modelo->columnCount(); ++c) {
                const QString titulo = modelo->headerData(c, Qt::Horizontal).toString();
                int largura = lista->header()->sectionSizeHint(c);
                for (int r = 0; r < modelo->rowCount(lista->rootIndex()); ++r) {
                    const QModelIndex i = modelo->index(r, c, lista->rootIndex());
                    // The name's cell holds its icon beside the text.
                    const int icone = c == 0 ? lista->iconSize().width() + 8 : 0;
                    largura = qMax(largura, fm.horizontalAdvance(i.data().toString()) + icone);
                }
                const int coluna = lista->columnWidth(c);
                if (coluna < largura
                    || lista->header()->sectionViewportPosition(c) + coluna > lista->viewport()->width())
                    vistos << QStringLiteral("%1: %2 de %3").arg(titulo).arg(coluna).arg(largura);
            }
            // The places beside the list, each name whole.
            auto* lugares = dialogo->findChild<QListView*>(QStringLiteral("sidebar"));
            for (int r = 0; lugares && r < lugares->model()->rowCount(); ++r) {
                const QModelIndex i = lugares->model()->index(r, 0);
                if (lugares->visualRect(i).right() >= lugares->viewport()->width()
                    || lugares->visualRect(i).width() < lugares->sizeHintForIndex(i).width())
                    vistos << QStringLiteral("lugar %1").arg(i.data().toString());
            }
            Foto(dialogo, QStringLiteral("dialogo_arquivo_%1").arg(tela.width()));
        }
        dialogo->reject();
    });
    TFrmCupomDAVPV prevendas;
    prevendas.ActImportarExecute();
    EXPECT_EQ(d.Pending(), 0);
    EXPECT_EQ(vistos, QStringList());
}

// F4 in the customer identification, a name's beginning and Enter take the keys to the rows found;
// Shift+Tab goes back to the search box with its text selected, so what is typed replaces it and
// Enter searches again: the rows follow the new text and only Enter on one of them takes it.
TEST_F(FocoTelas, ShiftTabFromTheCustomerRowsSearchesAgain)
{
    Executa("insert into CONTATO (ID, NOME, CIDADE_END, UF_END, CNPJ_CPF, DATA_CAD, LIMITE_CRED, TIPO_CONTATO, ATIVO, "
            "CODCIDADE, SINCRONIZADO) values (90, 'MARIA DAS DORES', 'SAO PAULO', 'SP', '', '2026-01-02', 0, 'C', "
            "'T', '3550308', 'S')");
    TFrmIdenticaCliente identificacao;
    ASSERT_TRUE(ShowAndActivate(&identificacao));
    QStringList passos;
    TModalDriver d(15000);
    d.OnNext<TFrmClientes>([&](TFrmClientes* lista) {
        ASSERT_TRUE(ShowAndActivate(lista));
        const auto onde = [&](const char* passo) {
            Assenta();
            QWidget* w = QApplication::focusWidget();
            QString linha;
            if (w == lista->GridDados && lista->CdsConsulta->Active() && !lista->CdsConsulta->IsEmpty())
                linha = lista->CdsConsulta->FieldByName(QStringLiteral("NOME"))->AsString();
            else if (w == lista->EdtLocalizar)
                linha = QStringLiteral("\"%1\" [%2]")
                            .arg(lista->EdtLocalizar->text(), lista->EdtLocalizar->selectedText());
            passos << QStringLiteral("%1: %2 %3").arg(QLatin1String(passo), Nome(w), linha);
        };
        TypeText(nullptr, QStringLiteral("JO"));
        PressKey(nullptr, Qt::Key_Return);
        onde("JO Enter");
        PressKey(nullptr, Qt::Key_Backtab, Qt::ShiftModifier);
        onde("Shift+Tab");
        EXPECT_TRUE(MostraFoco(lista->EdtLocalizar));
        for (const QSize tela : { k1366, k1024 }) {
            lista->resize(lista->size().boundedTo(tela));
            Foto(lista, QStringLiteral("clientes_shift_tab_%1").arg(tela.width()));
        }
        PressKey(nullptr, Qt::Key_A, Qt::ControlModifier);
        TypeText(nullptr, QStringLiteral("MA"));
        PressKey(nullptr, Qt::Key_Return);
        onde("MA Enter");
        EXPECT_TRUE(lista->isVisible()) << "a search takes no customer";
        PressKey(nullptr, Qt::Key_Return);
    });
    PressKey(nullptr, Qt::Key_F4);
    EXPECT_EQ(d.Pending(), 0);
    EXPECT_EQ(passos,
        QStringList({ "JO Enter: GridDados JOAO DA SILVA", "Shift+Tab: EdtLocalizar \"JO\" [JO]",
            "MA Enter: GridDados MARIA DAS DORES" }));
    EXPECT_EQ(identificacao.EdtCliente->text(), QStringLiteral("MARIA DAS DORES"));
    identificacao.hide();
}

// The Menu Fiscal of a shop without tables (RESTAURANTE=0) on a 1024 x 768 screen: where the
// hidden table button stood the buttons below close up, no empty band between two of them.
TEST_F(FocoTelas, TheMenuFiscalClosesUpWhereAButtonIsHidden)
{
    DmPelgrum->PAFECF->gRestaurante = false;
    TFrmMenuFiscal menu;
    ASSERT_TRUE(ShowAndActivate(&menu));
    NaTela(&menu, menu.size(), k1024);
    ASSERT_FALSE(menu.BtnTransfMesa->isVisible());
    Foto(&menu, QStringLiteral("menu_fiscal_sem_mesas_1024"));
    // Down each column of buttons as drawn: the tallest band of the window's own background between
    // its first and last button.
    const QImage imagem = menu.grab().toImage();
    const QColor fundo = imagem.pixelColor(1, 1);
    const QList<QList<QPushButton*>> colunas {
        { menu.BtnLeituraX, menu.BtnLMF, menu.BtnArqMF, menu.BtnArquivo, menu.BtnArq1704, menu.BtnIdentifica,
            menu.BtnVendas, menu.BtnTabIndTec, menu.BtnParamentros },
        { menu.BtnMovimento, menu.BtnTransfMesa, menu.BtnEncerrantes, menu.BtnAbastecPend, menu.BtnEspelho,
            menu.BtnFiscoRedZ, menu.BtnFiscoEst, menu.BtnVendasIdent, menu.BtnEncerrar },
    };
    const qreal escala = imagem.devicePixelRatio();
    for (const QList<QPushButton*>& coluna : colunas) {
        QList<QPushButton*> visiveis;
        for (QPushButton* b : coluna)
            if (b->isVisible())
                visiveis << b;
        ASSERT_GE(visiveis.size(), 2);
        const QRect primeiro(visiveis.first()->mapTo(&menu, QPoint(0, 0)), visiveis.first()->size());
        const QRect ultimo(visiveis.last()->mapTo(&menu, QPoint(0, 0)), visiveis.last()->size());
        // A row of the column is empty when nothing but background lies across the buttons' width.
        const auto vazia = [&](int y) {
            for (int x = int(primeiro.left() * escala); x <= int(primeiro.right() * escala); ++x)
                if (imagem.pixelColor(x, y) != fundo)
                    return false;
            return true;
        };
        int faixa = 0, maior = 0;
        for (int y = int(primeiro.top() * escala); y <= int(ultimo.bottom() * escala); ++y) {
            faixa = vazia(y) ? faixa + 1 : 0;
            maior = qMax(maior, faixa);
        }
        EXPECT_LT(maior, int(visiveis.first()->height() * escala / 2)) << Nome(visiveis.first()).toStdString();
    }
    menu.reject();
}

// The Menu Fiscal's files told as the operator sees them, drawn by the program's own message box:
// the file of "Tab. Índice Técnico Produção" and the period's file ("Arquios gerados em: ", its
// text as it stands) are good news, under the information icon and title.
TEST_F(FocoTelas, TheMenuFiscalTellsOfItsFilesUnderTheInformationIcon)
{
    TMessageBoxPresenter caixas;
    IDialogPresenter* anterior = Dialogs().SetPresenter(&caixas);
    const auto restaura = qScopeGuard([anterior] { Dialogs().SetPresenter(anterior); });
    Dialogs().SetTranslated(true);
    const auto traducao = qScopeGuard([] { Dialogs().SetTranslated(false); });
    TFrmMenuFiscal menu;
    ASSERT_TRUE(ShowAndActivate(&menu));
    QStringList vistos;
    TModalDriver d(20000);
    const auto olha = [&vistos](QWidget* w) {
        auto* caixa = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(caixa, nullptr);
        auto* rotulo = w->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
        ASSERT_NE(rotulo, nullptr);
        const QImage icone = rotulo->pixmap().toImage();
        // The picture a message box of that kind draws.
        const auto padrao = [](QMessageBox::Icon tipo) {
            QMessageBox modelo;
            modelo.setIcon(tipo);
            return modelo.iconPixmap().toImage();
        };
        const QString tipo = icone == padrao(QMessageBox::Information) ? "informação"
            : icone == padrao(QMessageBox::Warning)                    ? "aviso"
                                                                       : "outro";
        vistos << QStringLiteral("%1 | %2 | %3")
                      .arg(tipo, w->windowTitle(), caixa->text().section(QLatin1Char(':'), 0, 0));
        TModalDriver::Click(w, QStringLiteral("OK"));
    };
    d.OnNextModal(QStringLiteral("MessageDialog"), olha);
    menu.BtnTabIndTec->click();
    d.OnNextModal(QStringLiteral("InputQuery"), [](QWidget* w) {
        w->findChild<QLineEdit*>()->setText(QStringLiteral("S"));
        qobject_cast<QDialog*>(w)->accept();
    });
    d.OnNextModal(QStringLiteral("MessageDialog"), olha);
    menu.BtnVendas->click();
    EXPECT_EQ(d.Pending(), 0);
    ASSERT_EQ(vistos.size(), 2);
    EXPECT_TRUE(vistos[0].startsWith(QString::fromUtf8("informação | Informação | Arquivo \"")))
        << vistos[0].toStdString();
    EXPECT_EQ(vistos[1], QString::fromUtf8("informação | Informação | Arquios gerados em"));
    menu.reject();
}

// The top-up window on both screens: the title bar has room for its whole title as the desktop
// writes it, the program's name after it, with its icon and buttons (it was cut to "Recarg… o
// Fiscal" at 1024 pixels); its fields and buttons read whole.
TEST_F(FocoTelas, TheTopUpWindowsTitleReadsWholeOnBothScreens)
{
    const QString nome = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Emissor de Documento Fiscal"));
    const auto devolve = qScopeGuard([&nome] { QGuiApplication::setApplicationDisplayName(nome); });
    TFrmRecargaPre recarga;
    const QSize propria = recarga.size();
    ASSERT_TRUE(ShowAndActivate(&recarga));
    QFont fonte = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    fonte.setBold(true);
    const QFontMetrics medida(fonte);
    const int titulo = medida.horizontalAdvance(QString::fromUtf8("Recarga de Pré pago — Emissor de Documento Fiscal"));
    for (const QSize tela : { k1366, k1024 }) {
        SCOPED_TRACE(tela.width());
        NaTela(&recarga, propria, tela);
        // The title, the icon before it and three buttons after it.
        EXPECT_GE(recarga.width(), titulo + 4 * medida.height());
        EXPECT_LE(recarga.width(), tela.width());
        EXPECT_EQ(BotoesCortados(&recarga), QStringList());
        Foto(&recarga, QStringLiteral("recarga_%1").arg(tela.width()));
    }
    recarga.reject();
}

} // namespace
