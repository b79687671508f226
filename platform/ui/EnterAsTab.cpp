#include "platform/ui/EnterAsTab.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {
const char* const kProperty = "tivencoEnterAsTab";

TEnterAsTab* gFilter = nullptr;
bool gButtonsEverywhere = false;

QAbstractButton* PushButton(QWidget* w)
{
    if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w))
        return static_cast<QAbstractButton*>(w);
    return nullptr;
}

// The control that owns the focus: a widget whose parents make it their focus proxy (the edit
// inside a spin box) stands for that parent.
QWidget* OwningControl(QWidget* w)
{
    while (w->parentWidget() && w->parentWidget()->focusProxy() == w && !w->isWindow())
        w = w->parentWidget();
    return w;
}

bool Accepts(QWidget* candidate, QWidget* current, QWidget* window)
{
    if (candidate == current || candidate->window() != window || candidate->focusProxy())
        return false;
    if (!(candidate->focusPolicy() & Qt::TabFocus) || !candidate->isEnabled() || !candidate->isVisibleTo(window))
        return false;
    // Parts of the current control (the edit of a spin box) are not the next control.
    return !current->isAncestorOf(candidate);
}
} // namespace

bool IsInGrid(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

bool FocusNextControl(QWidget* control, bool forward, bool skipButtons)
{
    if (!control)
        return false;
    QWidget* window = control->window();
    QWidget* current = OwningControl(control);
    QWidget* w = current;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == current)
            return false;
        if (Accepts(w, current, window) && !(skipButtons && PushButton(w))) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

bool IsEnterKey(const QKeyEvent* event)
{
    return event && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void TEnterAsTab::EnsureFilter()
{
    if (!gFilter && qApp) {
        gFilter = new TEnterAsTab(qApp); // lives as long as the application
        qApp->installEventFilter(gFilter);
    }
}

void TEnterAsTab::Install(QWidget* window, bool FieldsOnly)
{
    if (!window)
        return;
    window->setProperty(kProperty, FieldsOnly ? 2 : 1);
    EnsureFilter();
}

void TEnterAsTab::PressButtonsOnEnter()
{
    gButtonsEverywhere = true;
    EnsureFilter();
}

void TEnterAsTab::Remove(QWidget* window)
{
    if (window)
        window->setProperty(kProperty, QVariant());
}

bool TEnterAsTab::IsInstalled(const QWidget* window)
{
    return window && window->property(kProperty).toBool();
}

bool TEnterAsTab::Apply(QWidget* control, const QKeyEvent* event)
{
    if (!control || !event || event->type() != QEvent::KeyPress)
        return false;
    if (!IsEnterKey(event) || IsInGrid(control))
        return false;
    if (QAbstractButton* b = PushButton(control)) {
        b->click();
        return true;
    }
    FocusNextControl(control, true, control->window()->property(kProperty).toInt() == 2);
    return true;
}

bool TEnterAsTab::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    // Only the control with the focus: a key a grid ignores travels up to its parents, and must
    // not move the focus from there.
    if (w->window()->focusWidget() != w)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool installed = IsInstalled(w->window());
    QAbstractButton* b = (gButtonsEverywhere || installed) && !IsInGrid(w) && IsEnterKey(key) ? PushButton(w) : nullptr;
    if (type == QEvent::ShortcutOverride) {
        // A window action on Enter (the pre-sale list's print) would take the key from the
        // focused button: the button keeps it.
        if (!b || !b->isEnabled())
            return false;
        event->accept();
        return true;
    }
    if (installed)
        return Apply(w, key);
    if (!b || !b->isEnabled())
        return false;
    b->click();
    return true;
}
