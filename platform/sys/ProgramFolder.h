#pragma once
// The program's folder and its files, whose names are matched without regard to case.

#include <QString>

// The executable's folder, or TIVENCO_HOME when set (tests, installs).
QString ProgramFolder();
// Tests: use this folder instead (empty restores the default).
void SetProgramFolder(const QString& folder);

// The path of a file below the program's folder given with '/' or '\' separators.
// Each existing component is matched without regard to case ("config.ini" finds
// "CONFIG.INI"); components that do not exist are kept as written.
QString ProgramFile(const QString& relative);
// The same lookup below any folder.
QString FindFileNoCase(const QString& folder, const QString& relative);
