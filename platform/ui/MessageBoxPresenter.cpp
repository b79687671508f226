#include "platform/ui/MessageBoxPresenter.h"

#include "platform/ui/FocusReturn.h"

#include <QApplication>
#include <QDebug>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>

namespace {
QMessageBox::Icon IconOf(TMsgDlgType kind)
{
    switch (kind) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::ButtonRole RoleOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes:
    case mbYesToAll:
    case mbAll:
        return QMessageBox::YesRole;
    case mbNo:
    case mbNoToAll:
        return QMessageBox::NoRole;
    case mbCancel:
    case mbAbort:
    case mbClose:
        return QMessageBox::RejectRole;
    case mbHelp:
        return QMessageBox::HelpRole;
    case mbOK:
    case mbRetry:
    case mbIgnore:
        break;
    }
    return QMessageBox::AcceptRole;
}
} // namespace

QString TMessageBoxPresenter::ButtonName(TMsgDlgBtn button)
{
    static const char* const names[]
        = { "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help", "Close" };
    return QString::fromLatin1(names[int(button)]);
}

TMsgDlgBtn TMessageBoxPresenter::Present(const TDialogRequest& request)
{
    // A program without windows (a command-line tool) cannot show a box: the message goes to the
    // error output and the dialog answers as if closed.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning().noquote() << request.Caption << ":" << request.Text;
        return request.EscapeButton.value_or(request.DefaultButton);
    }
    // When it closes the keys go back where they were, with or without a window manager.
    TFocusReturn::Install();
    QMessageBox box(QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageDialog"));
    box.setWindowModality(Qt::ApplicationModal);
    // Answered from the keyboard: the focused button shows it from the start.
    box.setAttribute(Qt::WA_KeyboardFocusChange);
    box.setIcon(IconOf(request.Kind));
    box.setWindowTitle(request.Caption);
    // Messages carry operator and database text: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.Text);

    QHash<QAbstractButton*, TMsgDlgBtn> ids;
    for (int i = 0; i < request.Buttons.size(); ++i) {
        const TMsgDlgBtn id = request.Buttons[i];
        QPushButton* b = box.addButton(request.ButtonCaptions.value(i), RoleOf(id));
        b->setObjectName(ButtonName(id));
        ids.insert(b, id);
        if (id == request.DefaultButton)
            box.setDefaultButton(b);
        if (request.EscapeButton && id == *request.EscapeButton)
            box.setEscapeButton(b);
    }
    box.exec();

    if (QAbstractButton* clicked = box.clickedButton(); clicked && ids.contains(clicked))
        return ids.value(clicked);
    return request.EscapeButton.value_or(request.DefaultButton);
}
