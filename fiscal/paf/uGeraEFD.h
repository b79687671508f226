#pragma once
// The month's EFD ICMS/IPI file, as the Menu Fiscal's "Vendas do Período" ("E") builds it.

#include "platform/sys/DateTime.h"

#include <QString>

class TClientDataSet;
class TDmSPED;

// Builds the file Pasta/Arquivo for the period with the settings already read into Dm (LeIni), for
// the current company, in the layout that serves the period: block 0 first (participants, units,
// items, the inventory at the period's last day), C before E (E reports C's totals), then D, E, G,
// H (dated the period's last day), 1 (the period's fuel days); the writer saves it and appends
// block 9. CdsEmpresa and CdsContabil hold the company and its accountant; CdsInventario and
// CdsUFST are the caller's, created here when not open. A period no layout serves, a setting out
// of range, a company registration its state refuses or a missing municipality code raises before
// anything is written. The EAD signature is the caller's. The whole file reads one snapshot of the
// database.
// The period is a whole month; a part of one only when the caller states that the activity starts
// or ends in it (InicioOuFimDeAtividade).
void GeraArquivoEFD(TDmSPED& Dm, TClientDataSet& CdsInventario, TClientDataSet& CdsUFST, TClientDataSet& CdsEmpresa,
    TClientDataSet& CdsContabil, TDateTime Datai, TDateTime Dataf, const QString& Pasta, const QString& Arquivo,
    bool InicioOuFimDeAtividade = false);
