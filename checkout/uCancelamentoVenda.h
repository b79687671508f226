#pragma once
// A sale's fiscal document cancelled with its books. The request is committed on the order before
// the SAT device, the tax authority or the fiscal printer is asked; the answer is recorded whole
// in one transaction (the order cancelled, its stock and its till money back); a request whose
// answer never reached the order is settled by asking the document's keeper again, when the sale
// screen opens and at the next F5.

#include "platform/sys/Currency.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>

class TDmPelgrum;
class TFscSAT;
namespace dfeCFe {
class TCFe;
}

// One cancellation on the database: what every document kind writes, and its own part.
struct TCancelamentoPedido {
    int IDPedido = 0;
    int IDUsuario = 0; // the releasing supervisor; 0: the program itself, undoing a sale
    QString Historico; // the till's debit
    QString Caixa; // the terminal whose till the debit leaves; empty: this one
    // The debit in this terminal's till when Caixa's register is closed (empty: Historico).
    QString HistoricoDeste;
    // False: the sale's stock never left (a table's order of nothing), so none comes back.
    bool EstoqueMovido = true;
    // The document's own columns, written on the order in edit.
    std::function<void()> Colunas;
    // The document's other rows; pConfirmada: the order was a finished sale.
    std::function<void(bool pConfirmada)> Registros;
};

// Where a recorded cancellation's money went.
struct TCaixaDoCancelamento {
    Currency Valor; // what the sale had left in the tills; 0: nothing to take out
    QString Pedido; // the terminal where the cancellation was asked, whose till it leaves
    QString Lancado; // the terminal whose open register took the debit; empty: none
};

// In one transaction: the order cancelled with the user, its dispensings back to pending, for a
// finished sale its stock and what it left in the till back, the document's columns and rows, the
// request cleared. The money leaves the asking terminal's open register, else this terminal's; with
// neither open it stays where the sale left it, and the result says so. An order cancelled already
// only has its request cleared. A failure raises with nothing written (an abort's reason was shown
// already).
TCaixaDoCancelamento GravaCancelamentoPedido(const TCancelamentoPedido& pCancelamento);

// "O cancelamento foi gravado…", with where its money went (pIDPedido > 0: the order named).
QString TextoCancelamentoGravado(const TCaixaDoCancelamento& pCaixa, int pIDPedido = 0);
// Said to the cashier only when the money did not leave the till where the cancellation was asked.
void AvisaCaixaDoCancelamento(const TCaixaDoCancelamento& pCaixa, int pIDPedido);

// The request, committed on its own before the call, with the cancellation CF-e's session when
// there is one (the session rule then knows it), the serial of the device it goes to and this
// terminal, where the money leaves; cleared, session included, when the keeper holds no
// cancellation.
void GravaSolicitacaoCancelamento(int pIDPedido, int pIDUsuario, int pSessaoSAT = 0, const QString& pSerieSAT = {});
void LimpaSolicitacaoCancelamento(int pIDPedido);

// The whole cancellation of each document kind, from the keeper's answer. pCaixa: the terminal
// where the cancellation was asked, whose till the money leaves (empty: this one).
TCaixaDoCancelamento GravaCancelamentoSAT(int pIDPedido, int pIDUsuario, const QString& pChave, int pSessao,
    const QByteArray& pXML, const QString& pCaixa = {});
TCaixaDoCancelamento GravaCancelamentoNFCe(int pIDPedido, int pIDUsuario, int pStatus);
TCaixaDoCancelamento GravaCancelamentoECF(int pIDPedido, int pIDUsuario, bool pEstoqueMovido, bool pLimpaNota);

// The device's cancellation of its last answer (07000) recorded whole on the order of the sale it
// names, else on pIDPedido, whose request is then cleared; the money leaves terminal pCaixa's till
// (empty: this one), where it went in pEstorno. The order recorded; 0 when it could not be (told,
// the request left for the next F5).
int GravaRespostaCancelamentoSAT(TFscSAT& pSat, int pIDPedido, int pIDUsuario, int pSessao, const QString& pCaixa = {},
    TCaixaDoCancelamento* pEstorno = nullptr);

// The CF-e of that key as the device gave it, from its answer stored with the sale; False when the
// books do not hold it or it cannot be read.
bool CFeSATGuardado(const QString& pChave, dfeCFe::TCFe& pCFe);

// Why the cancellation of order pIDPedido's document cannot be asked here: the sale left money in
// the till and this terminal has no open register for it to leave. Empty when it can.
QString SemCaixaParaEstorno(int pIDPedido);

// The keeper holds a cancellation the order does not: pAviso says which, the failure why (an
// abort's reason was shown already); pProximoF5: the request stays, and the next opening of the sale
// screen or F5 with no sale open records it.
void AvisaCancelamentoNaoGravado(const QString& pAviso, const std::exception& e, bool pProximoF5);

// This terminal's requests of the document kind (for the SAT, those sent to the device connected
// now, whichever terminal asked), each asked of its keeper: recorded whole when it holds the
// cancellation, cleared when it holds none, left as they are when it cannot tell (the operator is
// told). pAvisaGravados: a cancellation recorded now is told too (and the CF-e's extract printed).
// pIDPedido: that order's request only.
struct TSolicitacoesCancelamento {
    int Gravadas = 0;
    int Indefinidas = 0;
};
TSolicitacoesCancelamento ResolveCancelamentosPendentes(int pTipoDoc, bool pAvisaGravados, int pIDPedido = 0);

namespace nfcecancelamento {

// The cancellation of order pIDPedido's note: the request committed, the event sent, and the
// answer recorded whole (the event's code on the order, its stock and till money back), or the
// request cleared on a refusal (shown); with no answer to rely on the request stays, for the
// authority to be asked. True when the cancellation was recorded.
bool CancelaNFCePedido(TDmPelgrum& dm, int pIDPedido, int pIDUsuario, const QString& pJustificativa, int pLote);

} // namespace nfcecancelamento
