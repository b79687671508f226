#pragma once
// An order's NFC-e through the fiscal printer: the note's text receipt as a management report,
// and a pending order issued as a fiscal-printer coupon instead.

#include <QString>
#include <QStringList>

class TDmPelgrum;

namespace nfceecf {

// The lines of the text receipt of order pIDPedido (empty when the order does not exist).
QStringList LinhasGerencialNFCe(TDmPelgrum& dm, int pIDPedido);
// The receipt printed as a management report of the terminal's NFC-e index; nothing when the
// printer does not open or the order does not exist, and a report or a line the printer refuses
// ends it with one message. Path_BMP is not used: no picture is printed.
// Returns the report's coupon number (COO), read before the printer is closed; 0 when nothing
// was printed or the printer did not tell it.
int EmitereGerecialNFCe(TDmPelgrum& dm, int pIDPedido, const QString& Path_BMP);
// The consultation address printed on the receipt: the service table's of AM, of RS, else of the
// state of issue.
QString EnderecoConsultaNFCe(TDmPelgrum& dm);
// The pending order as a fiscal-printer coupon, then confirmed. True when done, and when there is
// nothing to issue (the order missing or cancelled); False after the reason is shown.
bool EmiteNFePendenteAutomatica(TDmPelgrum& dm, int pIDPedido);

} // namespace nfceecf
