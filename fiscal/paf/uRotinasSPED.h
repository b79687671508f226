#pragma once
// What the two SPED builders (EFD ICMS/IPI and EFD-Contribuições) read the same way.

#include "platform/sys/DateTime.h"

#include <QString>

class TClientDataSet;
class TSQLQuery;

namespace rotinas_sped {

// The field's text, trimmed; empty when the dataset is closed or empty or has no such field.
QString TextoCds(TClientDataSet& cds, const char* campo);
// A municipality code: 0 when empty; anything else but a number raises the conversion error.
qint64 CodigoMunicipio(const QString& texto);
// Status filter: a row whose status_nfe is neither empty nor "100" is skipped.
bool StatusAceito(TSQLQuery& q);
// A document number stored as text: non-numeric raises the conversion error.
qint64 NumeroDocumento(const QString& texto);
// Whole days: :pDatai the first day's start, :pDataLimite the start of the day after the last.
void ParamsDia(TSQLQuery& q, TDateTime primeiro, TDateTime ultimo);

} // namespace rotinas_sped
