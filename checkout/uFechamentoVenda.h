#pragma once
// What one closing of the sale screen carries from step to step, the steps that turn an issued
// order into a finished sale, and the document roads that join the closing from other parts of
// the system.

#include "platform/sys/DateTime.h"

#include <QByteArray>
#include <QString>
#include <functional>

class TFrmEmiCupom;

struct TEstadoFechamento {
    bool Sucesso = true; // no step failed: the after-emission steps run, no failure message
    double DescontoTEF = 0; // card networks' discounts of this closing
    int Vinculados = 0; // linked cheque and card payments of the order
    int Transacao = 0; // TEF transactions of this closing (the exchange files' control number)
    int NumeroSessao = 0; // the SAT session of the emission
    bool Contingencia = false; // NFC-e only: issued offline
    // NFC-e only: the authority holds the note denied or cancelled; the order is settled, no
    // longer pending, and the cashier was told what to do.
    bool NotaEncerrada = false;
    // SAT only: the device's answer, stored by the transaction that follows it.
    QString ChaveSAT;
    int CodigoSEFAZ = 0;
    QByteArray RetornoSAT;
    QString FalhaAposEmitir; // the device issued the CF-e and only its processing here failed
    // SAT only: refused before anything was sent (the device did not answer its status); the
    // cashier was told, and no document waits in the pending list.
    bool NadaEnviado = false;
    TDateTime MomentoCFeSAT; // the CF-e's own moment, by the device's clock
    // Fiscal printer only: the operator gave up a retry; the closing ends with no failure
    // message and the receipt printer left active.
    bool Abandonado = false;
    // A card receipt was not printed after the document and its transactions were undone: the
    // document stands paid by a card nobody charged and must be cancelled.
    bool CartaoDesfeito = false;
    // The screen's input block (True) and its release around the card receipts; unset, none.
    std::function<void(bool)> BloqueiaEntrada;
};

// On the order current in DmPelgrum: confirmed with the document kind's model, the table and the
// dispensings closed, the stock moved, the instalments and this terminal's cash credits written,
// the rows re-signed. Runs inside the caller's transaction when there is one (the closing's one
// transaction after the document), else in one of its own; a step that cannot be done sets
// Sucesso to False. Exceptions reach the caller.
void ExecutaPosEmissao(TEstadoFechamento& Estado);
// What reaches outside the program once the after-emission transaction is committed: card
// receipts and the credit-sale slips, in that order. Card transactions undone for a receipt not
// printed stop there, with Sucesso and CartaoDesfeito set.
void ExecutaPassosExternos(TEstadoFechamento& Estado);

// What the device's answer to a session query says of the sale an order sent under that session:
// issued (06000; the component then holds that CF-e), no document behind it (the session unknown
// to the device, or a sale it refused), or nothing to rely on.
enum class TSessaoSAT { Emitida, SemDocumento, Indefinida };
TSessaoSAT SituacaoSessaoSAT(int pCodigoRetorno);
// Asks this terminal's device about a session; pFalha gets the reason when it cannot tell.
TSessaoSAT ConsultaSessaoSAT(int pSessao, QString& pFalha);
// The device's answer on the order and the after-emission steps, in one transaction; one that
// meets another terminal's locks is rolled back and run again from the order as stored (see
// ExecutaAcaoConcorrente). Exceptions reach the caller, the transaction rolled back.
void GravaEmissaoFechamento(int pID, TEstadoFechamento& Estado);
// The warning of a CF-e the device issued for the sale of order pID (key pChave) whose record then
// failed (pFalha: why, unless it was shown already): the CF-e is valid and the sale is finished
// from the pending list, with this CF-e.
QString MensagemCFeNaoGravado(int pID, const QString& pChave, const QString& pFalha);
// Asks the device about the session an order was sent under: Emitida only when it answers with
// that order's own sale (by the device's numbers, never by the clocks), Estado then holding the
// answer as the closing stores it; another sale under the session means no document of this
// order (SemDocumento, pFalha then telling so; empty when the device holds nothing under it).
TSessaoSAT RecuperaVendaSAT(int pID, int pSessao, TEstadoFechamento& Estado, QString& pFalha);
// The order, its items and payments closed: the screen holds no order.
void EsvaziaPedidoTela();

// The NFC-e road (kind 1), whose own part joins the closing later: it gets the screen and the
// closing's state and answers the emission's success; unset, the emission fails.
extern std::function<bool(TFrmEmiCupom&, TEstadoFechamento&)> gEmiteNFCeFechamento;
// Its own part: the order's note issued (or the one it holds taken as issued) and printed.
bool EmiteNFCeFechamento(TFrmEmiCupom& Tela, TEstadoFechamento& Estado);
// The order holds an NFC-e key, recorded or in flight: it is closed only as an NFC-e.
bool PedidoComNFCe(int pID);

// The closing text of a fiscal-printer coupon of the order current in DmPelgrum (and its
// company): pre-sale origin (pDAV), note numbers, benefit authorisation, table, meter readings,
// the state programmes' lines, plate, tax burden and the farewell (no line end after it).
// Code page 1252 text; the lines end with CR LF.
QString MensagemFechamentoECF(bool pDAV, const QString& pNotaManual, const QString& pNotaEletronica);
// Another coupon's closing message for that order (a table's conference): pPrimeiraLinha, the
// state programmes' lines and the tax burden.
QString MensagemFechamentoECFMesa(const QString& pPrimeiraLinha);
// Only the state programmes' lines and the tax burden, each ending with CR LF.
QString MensagemProgramasEstaduaisECF();
