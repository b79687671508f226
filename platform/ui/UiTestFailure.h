#pragma once
// How the window test helpers report a broken expectation. The helpers live in the platform so
// every test program can use them; GTestUi.h routes the reports to GoogleTest failures.

#include <QString>
#include <functional>

using TUiFailureHandler = std::function<void(const QString& message)>;

// Replaces the handler; an empty one restores the default (a critical log line).
void SetUiTestFailureHandler(TUiFailureHandler handler);
void ReportUiTestFailure(const QString& message);
