// The message, wait, red-bar, about and splash windows driven headless.
#include "app/uFrmSplash.h"
#include "core/uFrmImforma.h"
#include "core/uFrmMensageemProd.h"
#include "core/uMensagem.h"
#include "core/ufrmmensagem.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/GTestUi.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The top-level windows of that object name still alive.
int Janelas(const QString& nome)
{
    // topLevelWidgets() lists hidden windows too, so a count that drops back shows the window was
    // destroyed and not merely closed.
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == nome)
            ++n;
    return n;
}

TEST(FormMensagem, SizedWindowTakesItsDefaultsAndCentresTheButton)
{
    // Zero width and height ask for the defaults, which the getters then report as 350 and 35.
    TFormMensagem m(QStringLiteral("Gravando..."), 0, 0, Qt::white, Qt::blue, true);
    EXPECT_EQ(m.getLargura(), 350);
    EXPECT_EQ(m.getAltura(), 35);
    QDialog* j = m.janela();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->size(), QSize(350, 35));
    EXPECT_TRUE(j->windowFlags() & Qt::FramelessWindowHint);
    auto* display = j->findChild<QLabel*>(QStringLiteral("display"));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->text(), QStringLiteral("Gravando..."));
    EXPECT_EQ(display->width(), 350);
    EXPECT_TRUE(display->font().bold());
    EXPECT_EQ(display->font().pointSize(), 14);
    EXPECT_EQ(display->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(display->palette().color(QPalette::Window), QColor(Qt::blue));
    auto* botao = j->findChild<QPushButton*>(QStringLiteral("botao"));
    ASSERT_NE(botao, nullptr);
    // 350 / 2 = 175, 75 / 2 = 37.5 rounds to 38 (half to even); 20 above the panel's bottom.
    EXPECT_EQ(botao->geometry(), QRect(137, 15, 75, 25));

    // Setters store only; zero sizes become the defaults.
    m.setLargura(0);
    // The getter gives 80 from here on while the window built earlier stays 35 high, so a setter
    // called after construction does not reach a window that already exists.
    m.setAltura(80);
    m.setMensagem(QStringLiteral("outra"));
    EXPECT_EQ(m.getLargura(), 350);
    EXPECT_EQ(m.getAltura(), 80);
    EXPECT_EQ(m.getMensagem(), QStringLiteral("outra"));
    EXPECT_EQ(j->size(), QSize(350, 35));
    EXPECT_EQ(display->text(), QStringLiteral("Gravando..."));
}

TEST(FormMensagem, DefaultWindowIsARedTenPointNotice)
{
    TFormMensagem m;
    EXPECT_EQ(m.janela()->size(), QSize(350, 35));
    auto* display = m.janela()->findChild<QLabel*>(QStringLiteral("display"));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->text(), QStringLiteral("Aguarde o processamento dos dados..."));
    EXPECT_EQ(display->font().pointSize(), 10);
    EXPECT_TRUE(display->font().bold());
    EXPECT_EQ(display->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST(FormMensagem, FixedWindowClosesFromItsOkButton)
{
    TModalDriver driver;
    TFormMensagem sized(QStringLiteral("Atenção"), 400, 60, Qt::black, Qt::yellow, true);
    // The click has to be registered before mostrarFixo(), because that call blocks until the
    // window closes and nothing after it could press the button.
    driver.OnNextModal(QStringLiteral("formMensagem"),
        [](QWidget* w) { EXPECT_TRUE(TModalDriver::Click(w, QStringLiteral("botao"))); });
    sized.mostrarFixo();
    // Closing only hides the dialog. The TFormMensagem object still holds it, so janela() can be
    // used here.
    EXPECT_FALSE(sized.janela()->isVisible());

    // The two-string constructor builds another layout, with a label named texto and a button
    // named button, and takes its size from the text.
    TFormMensagem dialogo(QStringLiteral("Operação concluída"), QStringLiteral("qualquer"));
    QDialog* j = dialogo.janela();
    auto* texto = j->findChild<QLabel*>(QStringLiteral("texto"));
    auto* button = j->findChild<QPushButton*>(QStringLiteral("button"));
    ASSERT_TRUE(texto && button);
    EXPECT_TRUE(texto->font().bold());
    // The 50 extra pixels leave 25 on each side of the label. A label 200 wide gives a window 250
    // wide, the label at x = (250 - 200) / 2 = 25 and the button at x = (250 - 50) / 2 = 100.
    EXPECT_EQ(j->size(), QSize(texto->width() + 50, texto->height() + 50));
    EXPECT_EQ(texto->pos(), QPoint((j->width() - texto->width()) / 2, (j->height() - texto->height()) / 2));
    EXPECT_EQ(button->geometry(), QRect((j->width() - 50) / 2, (j->height() + 25) / 2, 50, 25));
    driver.OnNextModal([](QWidget* w) { EXPECT_TRUE(TModalDriver::Click(w, QStringLiteral("button"))); });
    dialogo.mostrarFixo();
    EXPECT_FALSE(j->isVisible());
    EXPECT_EQ(driver.Pending(), 0);
}

TEST(FormMensagem, TimedWindowStaysUpForItsSeconds)
{
    TFormMensagem m(QStringLiteral("Aguarde"), 300, 40, Qt::white, Qt::gray, false);
    QElapsedTimer relogio;
    // The clock starts before mostrar(2), so reaching 2000 ms shows that the call itself waits and
    // does not return with the window still up.
    relogio.start();
    m.mostrar(2);
    EXPECT_GE(relogio.elapsed(), 2000);
    EXPECT_LT(relogio.elapsed(), 60000); // it goes by itself: only a window that stays fails
    EXPECT_FALSE(m.janela()->isVisible());
    // Running out of time hides the window but keeps it; destruir() is what lets it go. The
    // visibility check must come first, since janela() is null afterwards.
    m.destruir();
    EXPECT_EQ(m.janela(), nullptr);
}

TEST(FormMensagem, WaitWindowGoesAwayWhenTheWorkFails)
{
    // Counting against a starting value keeps the test independent of windows with this name that
    // are already alive.
    const int antes = Janelas(QStringLiteral("formMensagem"));
    bool vista = false;
    EXPECT_THROW(ComMensagemAguarde(QStringLiteral("Processando..."),
                     [&] {
                         // The count is taken inside the work, the only time the wait window
                         // exists. With antes at 0 it must be 1 here and 0 again once the
                         // exception has come out to the caller.
                         vista = Janelas(QStringLiteral("formMensagem")) == antes + 1;
                         throw Exception(QStringLiteral("falhou"));
                     }),
        Exception);
    EXPECT_TRUE(vista);
    EXPECT_EQ(Janelas(QStringLiteral("formMensagem")), antes);

    ComMensagemAguarde(QStringLiteral("Processando..."), [] {});
    EXPECT_EQ(Janelas(QStringLiteral("formMensagem")), antes);
}

TEST(FrmMensagem, OneWaitWindowWithTheLatestTextAndOneCloseRemovesIt)
{
    // The global is shared by the whole process, so a window left by an earlier test would spoil
    // the counts below.
    ASSERT_EQ(FrmMensagem, nullptr);
    TFrmMensagem::CriaMensAguarde(QStringLiteral("Primeiro"));
    TFrmMensagem::CriaMensAguarde(QStringLiteral("Segundo"));
    ASSERT_NE(FrmMensagem, nullptr);
    EXPECT_EQ(Janelas(QStringLiteral("FrmMensagem")), 1);
    EXPECT_EQ(FrmMensagem->PanelMens->text(), QStringLiteral("Segundo"));
    EXPECT_TRUE(FrmMensagem->isVisible());
    EXPECT_EQ(FrmMensagem->size(), QSize(488, 55));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    TFrmMensagem::FechaMensAguarde();
    EXPECT_EQ(FrmMensagem, nullptr);
    EXPECT_EQ(Janelas(QStringLiteral("FrmMensagem")), 0);
    // Qt keeps override cursors on a stack. A null cursor after one close shows that the two
    // CriaMensAguarde calls left a single entry on it, not one each.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    TFrmMensagem::FechaMensAguarde(); // nothing left: nothing happens
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(FrmMensageemProd, EscClosesTheRedBarAndOtherKeysDoNot)
{
    TFrmMensageemProd frm;
    EXPECT_EQ(frm.size(), QSize(852, 60));
    EXPECT_EQ(frm.PnMensagem->text(), QStringLiteral("Mensagem"));
    EXPECT_EQ(frm.PnMensagem->palette().color(QPalette::Window), QColor(Qt::red));
    frm.PnMensagem->setText(QStringLiteral("PRODUTO SEM ESTOQUE"));
    TModalDriver driver;
    // exec() blocks until the bar closes, so the keys have to be sent from this handler while it
    // runs.
    driver.OnNextModal(QStringLiteral("FrmMensageemProd"), [](QWidget* w) {
        for (int tecla : { int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Space), int(Qt::Key_A) }) {
            PressKey(w, tecla);
            EXPECT_TRUE(w->isVisible()) << tecla;
        }
        // Escape goes last because it ends exec(); without it the test would hang.
        PressKey(w, Qt::Key_Escape);
    });
    frm.exec();
    EXPECT_FALSE(frm.isVisible());
    EXPECT_EQ(driver.Pending(), 0);
}

class Figuras : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program folder is process-wide. Each test points it at its own empty directory, and
        // TearDown resets it before FPasta is destroyed and the directory removed.
        ASSERT_TRUE(FPasta.isValid());
        SetProgramFolder(FPasta.path());
    }
    void TearDown() override { SetProgramFolder(QString()); }
    QTemporaryDir FPasta;
};

TEST_F(Figuras, SplashTakesTheShopPictureWhenThereIsOne)
{
    {
        TFrmSplash frm;
        // The key identifies this pixmap's data, so finding it unchanged after FormShow() shows
        // that the picture was not replaced, even by one that looks the same.
        const qint64 padrao = frm.Image1->pixmap().cacheKey();
        frm.FormShow();
        EXPECT_EQ(frm.windowTitle(), QStringLiteral("Controle Comercial"));
        EXPECT_EQ(frm.size(), QSize(546, 213));
        EXPECT_FALSE(frm.Image1->pixmap().isNull());
        EXPECT_EQ(frm.Image1->pixmap().cacheKey(), padrao);
    }
    // A damaged picture also leaves the default.
    ASSERT_TRUE(QDir(FPasta.path()).mkpath(QStringLiteral("IMAGENS")));
    {
        // The inner block closes the file, so its bytes are on disk before the form tries to load
        // it.
        QFile f(FPasta.filePath(QStringLiteral("IMAGENS/odvinjpg.JPG")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    {
        TFrmSplash frm;
        const qint64 padrao = frm.Image1->pixmap().cacheKey();
        frm.FormShow();
        EXPECT_EQ(frm.Image1->pixmap().cacheKey(), padrao);
    }
    QImage imagem(12, 7, QImage::Format_RGB32);
    imagem.fill(Qt::green);
    // This overwrites the damaged file. JPEG loses colour detail, so the check below compares the
    // 12 by 7 size and not the pixels.
    ASSERT_TRUE(imagem.save(FPasta.filePath(QStringLiteral("IMAGENS/odvinjpg.JPG")), "JPG"));
    TFrmSplash frm;
    frm.FormShow();
    EXPECT_EQ(frm.Image1->pixmap().size(), QSize(12, 7));
}

TEST(FrmImforma, AboutWindowClosesFromItsButton)
{
    TFrmImforma frm;
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("TALVOREN 16 MORGENVALE"));
    EXPECT_EQ(frm.size(), QSize(437, 346));
    EXPECT_EQ(frm.BitBtn1->text(), QStringLiteral("&Fechar"));
    EXPECT_TRUE(frm.LblEmail->font().bold());
    // The window must really be up first, since the final isVisible() check would also pass for
    // one that was not shown.
    ASSERT_TRUE(ShowAndActivate(&frm));
    frm.BitBtn1->click();
    EXPECT_FALSE(frm.isVisible());
}

} // namespace
