/*
 * Builds and drives a message window in two looks: a borderless coloured panel, assembled by Monta
 * for two of the constructors, and a titled dialog sized to its text, built by the third. The
 * constructors leave it hidden until one of the show methods is called. The window is held by a
 * QPointer, so after destruir the show methods find it null and return. A panel without a button
 * is kept from taking the keyboard, and an event filter hands activation back if it gets it
 * anyway.
 */
#include "core/uMensagem.h"

#include "platform/sys/Clock.h"
#include "platform/ui/WaitWindow.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <cmath>

namespace {

// Round half to even, as the classic Round.
int Arredonda(double v)
{
    // nearbyint follows the current rounding mode, by default to nearest with ties to even: 37.5
    // gives 38, 2.5 gives 2.
    return int(std::nearbyint(v));
}

// A notice that is only text never keeps the keys: where the window system activates it anyway,
// they go back to the window that had them when it was shown.
class TDevolveTeclado : public QObject {
public:
    // The notice is its parent, so the filter is freed with it and mostrar can find it among the
    // children.
    explicit TDevolveTeclado(QWidget* aviso)
        : QObject(aviso)
    {
        aviso->installEventFilter(this);
    }
    // Becomes null by itself if that window is destroyed while the notice is up.
    QPointer<QWidget> Antes;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Antes can be the notice itself when it was already active at a repeated mostrar;
        // activating it again would be pointless, hence the test against o.
        if (e->type() == QEvent::WindowActivate && Antes && Antes != o && Antes->isVisible())
            Antes->activateWindow();
        // The event is only watched; false lets the notice handle it as usual.
        return false;
    }
};

} // namespace

TFormMensagem::TFormMensagem()
    : mensagem(QStringLiteral("Aguarde o processamento dos dados..."))
    , corPainel(QApplication::palette().color(QPalette::Button))
    , corFonte(Qt::red)
{
    Monta(10);
}

TFormMensagem::TFormMensagem(
    const QString& pMensagem, int pLargura, int pAltura, const QColor& pCorFonte, const QColor& pCorPainel, bool pBotao)
    : mensagem(pMensagem)
{
    // The setters turn 0 into the default size, and size and colours must all be in place before
    // Monta, which reads them once.
    setLargura(pLargura);
    setAltura(pAltura);
    corFonte = pCorFonte;
    corPainel = pCorPainel;
    Monta(14);
    if (pBotao) {
        botao = new QPushButton(QStringLiteral("OK"), display);
        botao->setObjectName(QStringLiteral("botao"));
        botao->resize(75, 25);
        // Centred across the panel: with a width of 550, 275 - 38 puts the left edge at 237.
        botao->move(Arredonda(largura / 2.0) - Arredonda(botao->width() / 2.0), display->height() - 20);
        // The window could not be closed from its own button; it closes it now.
        QObject::connect(botao, &QPushButton::clicked, formMensagem, &QDialog::accept);
        // Its button is answered with the keys.
        formMensagem->setAttribute(Qt::WA_ShowWithoutActivating, false);
        // Undone before the first show, since changing a window flag hides a window that is
        // already visible.
        formMensagem->setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
        botao->setFocus();
    }
}

TFormMensagem::TFormMensagem(const QString& pMensagem, const QString& pTipoJanela)
    : mensagem(pMensagem)
{
    Q_UNUSED(pTipoJanela);
    formMensagem = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    formMensagem->setObjectName(QStringLiteral("formMensagem"));
    formMensagem->setAttribute(Qt::WA_DeleteOnClose, false);
    texto = new QLabel(mensagem, formMensagem);
    texto->setObjectName(QStringLiteral("texto"));
    QFont f = texto->font();
    f.setBold(true);
    texto->setFont(f);
    texto->adjustSize();
    texto->resize(texto->width() + 30, texto->height() + 60);
    texto->setAlignment(Qt::AlignCenter);
    // Worked through: a 200 x 16 text gives a 230 x 76 label and a 280 x 126 window, with the
    // label at 25, 25 and the button at 115, 75.
    const int w = texto->width() + 50;
    const int h = texto->height() + 50;
    formMensagem->setFixedSize(w, h);
    texto->move((w - texto->width()) / 2, (h - texto->height()) / 2);
    button = new QPushButton(QStringLiteral("OK"), formMensagem);
    button->setObjectName(QStringLiteral("button"));
    button->resize(50, 25);
    button->move((w - button->width()) / 2, (h + 25) / 2);
    QObject::connect(button, &QPushButton::clicked, formMensagem, [this] { clicou(); });
    CenterOnScreen(formMensagem);
}

TFormMensagem::~TFormMensagem()
{
    // After destruir the pointer is null and this delete does nothing.
    delete formMensagem.data();
}

void TFormMensagem::Monta(int pontos)
{
    formMensagem = new QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    formMensagem->setObjectName(QStringLiteral("formMensagem"));
    formMensagem->setFixedSize(largura, altura);
    borda = new QFrame(formMensagem);
    borda->setObjectName(QStringLiteral("borda"));
    borda->setFrameShape(QFrame::Box);
    borda->setGeometry(0, 0, largura, altura);
    display = new QLabel(mensagem, formMensagem);
    display->setObjectName(QStringLiteral("display"));
    display->setGeometry(0, 0, largura, altura);
    display->setAlignment(Qt::AlignCenter);
    display->setWordWrap(true);
    // Without this the label would not paint the panel colour set in its palette.
    display->setAutoFillBackground(true);
    QPalette p = display->palette();
    p.setColor(QPalette::Window, corPainel);
    p.setColor(QPalette::WindowText, corFonte);
    display->setPalette(p);
    QFont f = display->font();
    f.setBold(true);
    f.setPointSize(pontos);
    display->setFont(f);
    // Only a text: the window that works meanwhile keeps the keys, and shows where they are.
    formMensagem->setAttribute(Qt::WA_ShowWithoutActivating);
    formMensagem->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    CenterOnScreen(formMensagem);
}

// Closing hides the window and also ends the modal loop of mostrarFixo; the object stays
// allocated.
void TFormMensagem::clicou()
{
    if (formMensagem)
        formMensagem->close();
}

void TFormMensagem::mostrar()
{
    if (!formMensagem)
        return;
    if (!botao) {
        TDevolveTeclado* devolve = nullptr;
        // Reuses the filter of an earlier call, so repeated shows do not pile up filters. The
        // class has no Q_OBJECT, hence dynamic_cast.
        for (QObject* o : formMensagem->children())
            if (auto* d = dynamic_cast<TDevolveTeclado*>(o))
                devolve = d;
        if (!devolve)
            devolve = new TDevolveTeclado(formMensagem);
        // Must be read before show(), after which the active window may be the notice.
        devolve->Antes = QApplication::activeWindow();
    }
    formMensagem->show();
    formMensagem->repaint();
    // Lets the window system's events through so the window appears, while clicks and keys wait in
    // the queue and cannot re-enter the caller's work.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormMensagem::mostrar(int pSegundos)
{
    if (!formMensagem)
        return;
    mostrar();
    Sleep(pSegundos * 1000);
    // Only hidden, so the same object can be shown again.
    formMensagem->close();
}

void TFormMensagem::mostrarFixo()
{
    if (!formMensagem)
        return;
    formMensagem->raise();
    formMensagem->exec();
}

void TFormMensagem::destruir()
{
    if (!formMensagem)
        return;
    formMensagem->repaint();
    // Child widgets go with the window, leaving botao and the other raw pointers stale; test
    // formMensagem before using them.
    delete formMensagem.data();
}
