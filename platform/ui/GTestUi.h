#pragma once
// For test programs: the window test helpers with their failures reported to GoogleTest.
// Include this header (not the helpers' own) in a test file.

#include "platform/ui/ModalDriver.h"
#include "platform/ui/ScriptedDialogs.h"
#include "platform/ui/UiTestFailure.h"
#include "platform/ui/UiTesting.h"

#include <gtest/gtest.h>

namespace tivenco_gtest_ui {
inline const bool kFailuresToGTest = [] {
    SetUiTestFailureHandler([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    return true;
}();
} // namespace tivenco_gtest_ui
