#pragma once
// The sale screen's input block, shared by the closing and the TEF steps.

#include "checkout/uFrmEmiCupom.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

// The original blocked keyboard and mouse system-wide while a document was issued. Here the
// block is application-wide on this program's sale screen: keys and clicks meant for it are
// dropped while the block holds; the dialogs the closing opens stay usable.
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
