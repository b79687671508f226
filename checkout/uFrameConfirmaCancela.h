#pragma once
// The two-button frame of the record dialogs: "Confirmar" and "Cancelar" on the right. Enter in a
// field keeps its own meaning; a button is pressed by a click or by Enter when it has the focus.

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

inline QWidget* FrameConfirmaCancela(QDialog* Dono, QPushButton*& Confirmar, QPushButton*& Cancelar)
{
    auto* frame = new QWidget(Dono);
    frame->setObjectName(QStringLiteral("FrameConfirmaCancela1"));
    auto* linha = new QHBoxLayout(frame);
    Confirmar = new QPushButton(QStringLiteral("Confirmar"), frame);
    Confirmar->setObjectName(QStringLiteral("BtnConfirmar"));
    Cancelar = new QPushButton(QStringLiteral("Cancelar"), frame);
    Cancelar->setObjectName(QStringLiteral("BtnCancelar"));
    for (QPushButton* b : { Confirmar, Cancelar }) {
        // Enter moves between the fields; it never presses a button by itself.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    linha->addStretch();
    linha->addWidget(Confirmar);
    linha->addWidget(Cancelar);
    return frame;
}
