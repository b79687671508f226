#pragma once
// The sale screen watched while a closing runs: the wait texts its progress label takes, in order.

#include "checkout/uFrmEmiCupom.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

// Watches the sale screen while a closing runs (a zero timer fires whenever the program lets
// events through): the texts its progress label takes, in order, and whether a key typed at a
// field of the screen gets there.
class TVigiaTela {
public:
    explicit TVigiaTela(TFrmEmiCupom& tela)
        : FTela(tela)
        , FCampo(new QLineEdit(&tela))
    {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const QString t = FTela.PnInforma->text();
            if (Textos.isEmpty() || Textos.last() != t) {
                Textos << t;
                if (AoMudar)
                    AoMudar(t);
            }
        });
        FTimer.start();
    }
    ~TVigiaTela() { delete FCampo.data(); }
    // True when a key typed at a field of the screen reached it.
    bool TeclaChega()
    {
        FCampo->clear();
        QKeyEvent k(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
        QApplication::sendEvent(FCampo, &k);
        return FCampo->text() == "7";
    }
    // Marks the label so that the next text counts as new even when it repeats.
    void Marca() { FTela.PnInforma->setText(QStringLiteral("-")); }
    QStringList Textos;
    std::function<void(const QString&)> AoMudar;

private:
    TFrmEmiCupom& FTela;
    QPointer<QLineEdit> FCampo;
    QTimer FTimer;
};
