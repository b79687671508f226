#pragma once
// The sale screen's input block, shared by the closing and the TEF steps.

#include "checkout/uFrmEmiCupom.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

// While a document is issued or a card receipt prints, keys and clicks meant for the sale screen
// are dropped: the waits of those steps keep the windows painted, and a key pressed meanwhile
// would otherwise reach the screen's commands halfway through the sale being finished. Only the
// sale screen is held, so the questions and dialogs those steps open still take their answers.
// The block ends with Libera or with the object.
class TFrmEmiCupom::TBloqueioEntrada : public QObject {
public:
    explicit TBloqueioEntrada(QWidget* pJanela)
        : FJanela(pJanela)
    {
    }
    ~TBloqueioEntrada() override { Libera(); }
    void Bloqueia()
    {
        if (!FAtivo && qApp) {
            qApp->installEventFilter(this);
            FAtivo = true;
        }
    }
    void Libera()
    {
        if (FAtivo && qApp)
            qApp->removeEventFilter(this);
        FAtivo = false;
    }
    bool Ativo() const { return FAtivo; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            if (o->isWidgetType() && static_cast<QWidget*>(o)->window() == FJanela)
                return true;
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* FJanela;
    bool FAtivo = false;
};
