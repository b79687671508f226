#include "app/uModulosDados.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    LoadFormatSettingsFromEnvironment();

    try {
        const TModulosDados modulos;
        // The main window comes later; until then the start ends once the modules are up.
        return modulos.Conectado() ? 0 : 1;
    } catch (const Exception& e) {
        // A database error while the main data module opens: shown, not an abort without a word.
        MessageDlg(QStringLiteral("Erro: ") + e.Message(), mtError, { mbOK });
        return 1;
    }
}
