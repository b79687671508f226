// The main of every test program: a QApplication on the offscreen platform and the
// Brazilian regional settings, whatever the machine's locale.
#include "platform/sys/Format.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FormatSettings = TFormatSettings::Brazilian();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
