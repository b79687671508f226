#pragma once
// The SAT device connected to this terminal now, asked before a command whose record must name it.

#include <QString>

class TDmPelgrum;

// The device connected now, asked for its status: pDm.sSATSerie names it from then on (with its
// numbers read again when it is another device than this run knew), and pUltimoCFe (when given)
// gets the key of the last CF-e it issued, sale or cancellation (empty: none of its own). False,
// with pFalha, when it does not answer (nothing is known of the device then), and, when pUltimoCFe
// is asked for, when its answer came cut or garbled so that its last CF-e cannot be read.
bool ConfirmaSATConectado(TDmPelgrum& pDm, QString& pFalha, QString* pUltimoCFe = nullptr);

// The CF-e number (nCFe, six digits) that a CF-e key of 44 digits carries.
int NumeroDaChave(const QString& pChave);
