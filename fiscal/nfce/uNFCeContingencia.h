#pragma once
// The NFC-e notes issued offline, sent later: the note stored when it was signed is the one sent,
// after the authority is asked about the key sent before it and about the note itself.

#include <QString>

class TDmPelgrum;

namespace nfcecontingencia {

// True when the authority already holds the order's note pChaveNFe: it is then recorded on the
// order with its own status (an authorisation with its nfeProc; a denied or cancelled note shown
// with its reason). A query without an answer is shown with the reason.
bool TestaNotaJaEnviada(TDmPelgrum& dm, int pIDPedido, const QString& pChaveNFe);

enum class TEnvio {
    Autorizada, // the offline note is authorised and recorded
    OriginalAutorizada, // the note sent before going offline was authorised: it is the sale's
    Registrada, // the authority holds the note, or the one sent before, denied or cancelled: its
                // status recorded and shown
    Recusada, // code and reason shown; nothing recorded
    SemResposta, // shown; nothing recorded
    SemXML, // no stored note for the order's key
};
// The offline note of order pIDPedido sent as stored (its moment, digest and QR unchanged).
TEnvio EnviaNFCeContingencia(TDmPelgrum& dm, int pIDPedido);

// The order's note built again with the moments it was issued at, signed and stored under its
// key. False, with the reason shown, when the key built is not the order's.
bool RegeraXMLContingencia(TDmPelgrum& dm, int pIDPedido);

// The note in a file the operator chose stored as order pIDPedido's, when it is the order's own
// note (its key); otherwise, or when it cannot be read, the reason is shown and nothing stored.
// Sent afterwards as any stored note.
bool GuardaArquivoContingencia(TDmPelgrum& dm, int pIDPedido, const QString& pArquivo);

// Every order of the normal modes still without a key sent through the closing's road; one that
// fails is shown and the next goes on.
void GerarNFeContingencia(TDmPelgrum& dm);

} // namespace nfcecontingencia
