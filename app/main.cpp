#include "TivencoVersao.h"
#include "app/uFrmPrincipalNFCe.h"
#include "app/uFrmSplash.h"
#include "app/uInstanciaUnica.h"
#include "app/uModulosDados.h"
#include "catalog/uFrmCadProdutos.h"
#include "checkout/uFrmEmiCupom.h"
#include "core/uFuncoesPAFECF.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/PlatformTranslation.h"

#include <QApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

const QString cTitulo = QStringLiteral("Emissor de Documento Fiscal");

// SIGTERM and SIGINT end the program as the leave command would: every loop ends and every module
// is freed. They are blocked in every thread from the start (a signal landing in one of the
// database engine's threads breaks its waits and hangs its shutdown) and read through a
// descriptor the message loop watches.
sigset_t SinaisDeTermino()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    return s;
}

void TerminaPorSinal(QApplication& app)
{
    const sigset_t sinais = SinaisDeTermino();
    const int fd = ::signalfd(-1, &sinais, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0)
        return;
    auto* aviso = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
    QObject::connect(aviso, &QSocketNotifier::activated, &app, [fd] {
        signalfd_siginfo info;
        while (::read(fd, &info, sizeof info) == sizeof info) { }
        QCoreApplication::exit(0); // modal loops too, without asking windows to close
    });
}

// With TIVENCO_SINALIZA_JANELAS set, each window that opens is told on standard error by its
// object name, and first the locale the toolkit's own windows speak: how a test that starts the
// program sees where it is. Nothing changes on screen.
class TSinalizaJanelas : public QObject {
public:
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (evento->type() == QEvent::Show && objeto->isWidgetType() && static_cast<QWidget*>(objeto)->isWindow()) {
            std::fprintf(stderr, "tivenco: janela %s\n", qPrintable(objeto->objectName()));
            std::fflush(stderr);
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    const sigset_t sinais = SinaisDeTermino();
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr); // before any thread exists, so all inherit it
    UseBrazilianLocaleWhereUnset();
    QApplication app(argc, argv);
    UseCNumericLocale();
    app.setApplicationVersion(QStringLiteral(TIVENCO_VERSAO));
    LoadFormatSettingsFromEnvironment();
    InstallPlatformTranslation();
    // The dialogs' Portuguese captions from the first one, not only after the first question.
    Dialogs().SetTranslated(true);

    TInstanciaUnica instancia(ProgramFolder(), cTitulo);
    if (!instancia.Adquire()) {
        MessageDlg(QStringLiteral("Aplicativo ja esta em uso. Verifique!"), mtWarning, { mbOK });
        return 1;
    }
    TSinalizaJanelas sinaliza;
    if (!qEnvironmentVariableIsEmpty("TIVENCO_SINALIZA_JANELAS")) {
        std::fprintf(stderr, "tivenco: idioma %s\n", qPrintable(QLocale().name()));
        std::fflush(stderr);
        app.installEventFilter(&sinaliza);
    }

    // Stays behind the main window until the program ends.
    TFrmSplash splash;
    splash.show();
    splash.repaint();
    QApplication::processEvents();

    QApplication::setApplicationDisplayName(cTitulo);
    Dialogs().SetApplicationTitle(cTitulo);

    try {
        const TModulosDados modulos;
        if (!modulos.Conectado())
            return 1;
        TerminaPorSinal(app);
        // Read while the windows are built; started after the database is open, whose engine
        // start-up it would only slow down.
        TFuncoesPAF::IniciaMD5Executavel();
        // The main window's sale command opens the sale screen once its checks pass.
        TFrmPrincipalNFCe::OnAbreTelaVenda = [] {
            TFrmEmiCupom tela(FrmPrincipalNFCe);
            tela.exec();
        };
        TFrmPrincipalNFCe principal;
        FrmPrincipalNFCe = &principal;
        instancia.OnChamado = [&principal] {
            principal.showMaximized();
            principal.raise();
            principal.activateWindow();
        };
        // Created tenth and never shown; declared after the main window, so it is freed first.
        TFrmCadProdutos cadastroProdutos;
        principal.show();
        // Without a window manager the stacking is the program's: the splash goes behind.
        splash.lower();
        principal.raise();
        principal.activateWindow();
        const int codigo = app.exec();
        FrmPrincipalNFCe = nullptr;
        return codigo;
    } catch (const Exception& e) {
        // A database error while the modules open: shown, not an abort without a word.
        MessageDlg(QStringLiteral("Erro: ") + e.Message(), mtError, { mbOK });
        return 1;
    }
}
