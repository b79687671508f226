#pragma once
// An authorised NFC-e cancelled by the event sent to the authority.

#include <QString>

class TDmPelgrum;

namespace nfcecancelamento {

// The cancellation event of order pIDPedido's note. Only an event the authority registered
// (135, 136, or 155 past the deadline) cancels the order, with the user, and returns the stock
// of a confirmed sale; any other answer is shown and nothing is written. True when cancelled.
bool CancelaNFCePedido(TDmPelgrum& dm, int pIDPedido, int pIDUsuario, const QString& pJustificativa, int pLote);

} // namespace nfcecancelamento
