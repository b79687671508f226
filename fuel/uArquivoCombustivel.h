#pragma once
// The fuel file: the company (C1), one record per dispensing of the period (C2) and the count
// (C9), fixed-width Windows-1252 lines ending in CR LF.

#include "platform/sys/DateTime.h"

#include <QString>

namespace postoarquivo {

// The dispensings from pDatai to the whole of pDataf, in date, time and id order, into pArquivo
// with the current company's data. False, leaving no file, without dispensings or on any error
// (a file of that name that was there stays as it was).
bool Encerrantes(TDateTime pDatai, TDateTime pDataf, const QString& pArquivo);

} // namespace postoarquivo
