#pragma once
// Answers an open-file dialog as an operator does: the name typed in the name field, then Open.

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

// False when the dialog is not the program's own one (no name field or Open button) or the
// button stays disabled for that name.
inline bool EscolheArquivo(QFileDialog* Dialogo, const QString& Nome)
{
    auto* campo = Dialogo->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* botoes = Dialogo->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* abrir = botoes ? botoes->button(QDialogButtonBox::Open) : nullptr;
    if (!campo || !abrir)
        return false;
    campo->setText(Nome);
    if (!abrir->isEnabled())
        return false;
    abrir->click();
    return true;
}
