// The main of every test program: a QApplication on the offscreen platform and the
// Brazilian regional settings, whatever the machine's locale.
#include "platform/sys/Format.h"
#include "tests/support/DbTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

// CTest's SKIP_RETURN_CODE for the suites (cmake/TivencoSuites.cmake).
constexpr int kTodosPulados = 77;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseTestEngineLockFolder();
    UseCNumericLocale();
    FormatSettings = TFormatSettings::Brazilian();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // Only when every test that ran skipped itself (a child process's entry point run on its own)
    // does CTest report the run skipped; a failure or a pass is never mistaken for a skip.
    const ::testing::UnitTest& u = *::testing::UnitTest::GetInstance();
    if (rc == 0 && u.test_to_run_count() > 0 && u.skipped_test_count() == u.test_to_run_count())
        return kTodosPulados;
    return rc;
}
