#pragma once
// The program's own file dialogs read whole: their size, type and date columns as wide as what
// they show (titles included, in the operator's language), the name taking the rest, and the
// dialog no larger than the screen.

#include <QObject>

class QFileDialog;

class TFileDialogFit : public QObject {
    Q_OBJECT
public:
    // One filter serves every file dialog of the program; harmless to repeat.
    static void Install();
    // What the filter does when a dialog shows.
    static void Fit(QFileDialog* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
