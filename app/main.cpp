#include "app/uModulosDados.h"
#include "platform/sys/Format.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    LoadFormatSettingsFromEnvironment();

    const TModulosDados modulos;
    // The main window comes later; until then the start ends once the modules are up.
    return modulos.Conectado() ? 0 : 1;
}
