#pragma once
// TFrmMensageemProd: the large red message bar. Callers set PnMensagem's text and show it
// modally; Esc closes it and no other key does, as its foot says.

#include <QDialog>

class QLabel;

class TFrmMensageemProd : public QDialog {
    Q_OBJECT
public:
    explicit TFrmMensageemProd(QWidget* parent = nullptr);

    QLabel* PnMensagem;
    QLabel* LblEsc;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
