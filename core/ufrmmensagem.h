#pragma once
// TFrmMensagem: the single wait window of the program ("Aguarde..."), created and updated by
// CriaMensAguarde and removed by FechaMensAguarde; the hourglass shows while it is up.

#include <QWidget>

class QLabel;

class TFrmMensagem : public QWidget {
    Q_OBJECT
public:
    explicit TFrmMensagem(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* PanelMens;

    // Creates the window when there is none, sets its text, shows and paints it.
    static void CriaMensAguarde(const QString& Mens);
    // Removes the window, when there is one.
    static void FechaMensAguarde();
};

extern TFrmMensagem* FrmMensagem;
