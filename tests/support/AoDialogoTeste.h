#pragma once
// A dialog that, when it shows, first changes the world the test drives (a printer switched back
// on, a queue restored), then is answered by the script as usual.

#include "platform/ui/Dialogs.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QString>
#include <functional>

// Answers the dialogs through the script, running an action first when one with that text shows.
class TAoDialogo : public IDialogPresenter {
public:
    TAoDialogo(TScriptedDialogs& script, const QString& texto, std::function<void()> acao)
        : FScript(script)
        , FTexto(texto)
        , FAcao(std::move(acao))
    {
        FAnterior = Dialogs().SetPresenter(this);
    }
    ~TAoDialogo() override { Dialogs().SetPresenter(FAnterior); }
    TAoDialogo(const TAoDialogo&) = delete;
    TAoDialogo& operator=(const TAoDialogo&) = delete;
    TMsgDlgBtn Present(const TDialogRequest& r) override
    {
        if (r.Text == FTexto && FAcao)
            FAcao();
        return FScript.Present(r);
    }

private:
    TScriptedDialogs& FScript;
    QString FTexto;
    std::function<void()> FAcao;
    IDialogPresenter* FAnterior = nullptr;
};
