/*
 * Builds a frameless, topmost window around a single label and paints it without waiting for the
 * event loop, so a caller busy on the UI thread still has its text on screen. ShowNow centres,
 * shows and repaints the window; a later SetText repaints the label at once if the window is
 * visible.
 */
#include "platform/ui/WaitWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TWaitWindow::TWaitWindow(const QString& text, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("WaitWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FPanel = new QLabel(text, this);
    FPanel->setObjectName(QStringLiteral("display"));
    FPanel->setAlignment(Qt::AlignCenter);
    FPanel->setWordWrap(true);
    // Characters such as < and & in a message appear as typed.
    FPanel->setTextFormat(Qt::PlainText);
    // Needed for the panel colour of SetColors to be painted behind the text.
    FPanel->setAutoFillBackground(true);
    layout->addWidget(FPanel);
    SetSize(350, 35);
}

void TWaitWindow::SetText(const QString& text)
{
    FPanel->setText(text);
    if (isVisible())
        FPanel->repaint();
}

QString TWaitWindow::Text() const
{
    return FPanel->text();
}

void TWaitWindow::SetColors(const QColor& text, const QColor& panel)
{
    QPalette p = FPanel->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Window, panel);
    FPanel->setPalette(p);
}

void TWaitWindow::SetFont(int pointSize, bool bold, const QString& family)
{
    QFont f = FPanel->font();
    if (!family.isEmpty())
        f.setFamily(family);
    // Zero or less keeps the current size, as an empty family keeps the current family.
    if (pointSize > 0)
        f.setPointSize(pointSize);
    f.setBold(bold);
    FPanel->setFont(f);
}

void TWaitWindow::SetSize(int width, int height)
{
    setFixedSize(width, height);
}

void CenterOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect r = window->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    window->move(r.topLeft());
}

void TWaitWindow::ShowNow()
{
    CenterOnScreen(this);
    show();
    raise();
    repaint();
    // Let the window system map and expose it; the operator's input waits for the step's end.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
