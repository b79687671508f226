#pragma once
// An authorised NFC-e cancelled by the event sent to the authority, and the authority asked
// whether it holds a note's cancellation. Nothing here writes to the database: the sale's books
// follow the answer in the checkout's one transaction.

#include <QString>

class TDmPelgrum;

namespace nfcecancelamento {

enum class TSituacao {
    Cancelada, // the authority holds the note's cancellation
    NaoCancelada, // it answered about the note, and holds no cancellation of it
    SemResposta, // nothing to rely on: no answer, or one that says nothing of the note
};

struct TResposta {
    TSituacao Situacao = TSituacao::SemResposta;
    // Cancelled: the code of the registered event (135, 136, 155), else the note's situation
    // (101, 151, 155). Otherwise the code that refused, or 0.
    int cStat = 0;
    QString Motivo; // "cStat - reason" as the authority put it, or the failure
};

// Sends the cancellation event of order pIDPedido's note. Only an event the authority registered
// (135, 136, or 155 past the deadline) is Cancelada; a duplicate event (573) is settled by asking
// the authority about the note.
TResposta EnviaCancelamentoNFCe(TDmPelgrum& dm, int pIDPedido, const QString& pJustificativa, int pLote);

// The situation query of the note of that key: Cancelada when the authority reports it cancelled,
// NaoCancelada when it reports it authorised, denied or unknown.
TResposta ConsultaCancelamentoNFCe(const QString& pChave);

} // namespace nfcecancelamento
