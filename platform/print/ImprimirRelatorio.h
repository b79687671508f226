#pragma once
// A banded report printed on a system print queue, as the extracts and the DANFE print.

#include <QString>

class TBandReport;

// On the queue named Impressora, or on the default queue when it is empty, Copias copies. With
// Preview a modal preview opens and prints only when the operator prints from it; otherwise, with
// Dialogo, the print dialog comes first and cancelling it prints nothing. A queue that does not
// exist raises "Impressora "…" não encontrada" and prints nothing.
void ImprimirRelatorio(TBandReport& Relatorio, const QString& Impressora, int Copias, bool Preview, bool Dialogo);
