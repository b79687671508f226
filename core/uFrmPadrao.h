#pragma once
// TFrmPadrao: the plain base of the program's dialogs: single border, only the system menu in
// the title bar, "MS Sans Serif" 8 pt, the program's icon, centred on the screen, hints shown.
// Keys reach the window's shortcuts before its controls, so a descendant can act on any field;
// the control with the keys shows it from the moment the window opens.

#include <QDialog>

class TFrmPadrao : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPadrao(QWidget* parent = nullptr);

    // The width a title bar needs to show that title whole as the desktop writes it (the
    // program's name after it), its icon and buttons beside it.
    static int LarguraDoTitulo(const QString& titulo);

protected:
    void showEvent(QShowEvent* event) override;
};
