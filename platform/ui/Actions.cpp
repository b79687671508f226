/*
 * Turns shortcut texts into key sequences and builds the actions that use them. NewAction keeps
 * the category as a dynamic property of the action, and ActionCategory reads it back under the
 * same name.
 */
#include "platform/ui/Actions.h"

#include "platform/ui/Dialogs.h"

#include <QHash>
#include <QWidget>

QKeySequence ShortCut(int key, Qt::KeyboardModifiers modifiers)
{
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

QKeySequence TextToShortCut(const QString& text)
{
    // The classic names that differ from the toolkit's portable ones.
    static const QHash<QString, QString> names {
        { QStringLiteral("pgdn"), QStringLiteral("PgDown") },
        { QStringLiteral("bksp"), QStringLiteral("Backspace") },
        { QStringLiteral("enter"), QStringLiteral("Return") },
        { QStringLiteral("escape"), QStringLiteral("Esc") },
        { QStringLiteral("delete"), QStringLiteral("Del") },
        { QStringLiteral("insert"), QStringLiteral("Ins") },
    };
    QStringList parts = text.split(QLatin1Char('+'));
    for (QString& p : parts)
        p = p.trimmed();
    // "Ctrl++" and "+": two empty pieces at the end are the plus key itself. Any other empty
    // piece ("Ctrl+") names no key.
    if (parts.size() >= 2 && parts.last().isEmpty() && parts.at(parts.size() - 2).isEmpty()) {
        // "Ctrl++" splits into "Ctrl", "" and "": one empty piece goes, the other becomes "+", and
        // the join below restores "Ctrl++".
        parts.removeLast();
        parts.last() = QStringLiteral("+");
    }
    for (QString& p : parts) {
        if (p.isEmpty())
            return {};
        // Looked up in lower case, so "PgDn" and "PGDN" both become "PgDown"; other names go to
        // the parser as they are.
        const auto it = names.constFind(p.toLower());
        if (it != names.constEnd())
            p = *it;
    }
    const QKeySequence seq = QKeySequence::fromString(parts.join(QLatin1Char('+')), QKeySequence::PortableText);
    // The count is tested first because an empty sequence has no seq[0]. It also turns away texts
    // with several chords, such as "Ctrl+A, Ctrl+B".
    if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown)
        return {};
    return seq;
}

QAction* NewAction(QWidget* window, const QString& name, const QString& caption, const QKeySequence& shortcut,
    std::function<void()> onExecute, const QString& hint, const QString& category)
{
    auto* action = new QAction(caption, window);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setProperty("Category", category);
    if (onExecute)
        QObject::connect(action, &QAction::triggered, action, [onExecute] { RunGuarded(onExecute); });
    // The shortcut works only once the action is added to a widget; ownership comes from the
    // parent given to the constructor. With a null window the action has no parent, and the caller
    // must delete it.
    if (window)
        window->addAction(action);
    return action;
}

QString ActionCategory(const QAction* action)
{
    return action ? action->property("Category").toString() : QString();
}
