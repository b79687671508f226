#include "platform/sys/Format.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    LoadFormatSettingsFromEnvironment();
    return 0;
}
