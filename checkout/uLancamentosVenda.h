#pragma once
// What the sale's closing and the run of pending dispensings share once a fiscal-printer coupon
// is out: the coupon's fuel lines and tax-burden line, and what the order's payments leave behind
// (the day's A2 totals, receivables, cash movements).

#include "platform/sys/Currency.h"

#include <QList>
#include <QString>

class TDmPelgrum;

namespace lancamentosvenda {

// How the run of pending dispensings writes its fuel lines, unlike the sale's closing.
struct TFormaEncerrantes {
    bool BicoDoisDigitos = false; // the nozzle padded to two digits
    bool SempreAutomatico = false; // every line marked "A", not only automatic readings
};

// One "#CF:B" line per meter reading of the order, each ending in CR LF.
QString LinhasEncerrantes(int IDPedido, const TFormaEncerrantes& Forma = {});

// "Val Aprox trib. …" with the order current in the module, ending in CR LF.
QString LinhaTributos(TDmPelgrum* dm);

// For each payment of the order: its value less change added to the day's A2 totals when
// RegistroA2; when its payment form is found, the receivables it creates and its cash movement
// (Historico) in this terminal's open register. False when a cash movement could not be saved;
// the other payments are still recorded.
bool LancaPagamentos(TDmPelgrum* dm, int IDPedido, bool RegistroA2, const QString& Historico);

// The IDs of the order's payment rows open in CdsPedidoFP, in their order there but for those that
// carry change (the cash handed over, a card's withdrawal), which come last: the fiscal printer
// takes no payment once the coupon is paid, and gives change out of the last one only.
QList<int> PagamentosNaOrdemECF(TDmPelgrum* dm);

// What the order's sale left in the tills, net of what was taken back.
Currency SaldoCaixaDoPedido(int IDPedido);

// A cancelled sale's money out of the till: what the order's cash movements still hold (credits
// less the debits already made) taken out as one debit (Historico, whole) in the open register of
// terminal Caixa (empty: this terminal). False when the debit could not be saved; Lancado (when
// given) tells whether a debit was written, none when the sale left nothing or that terminal has
// no open register.
bool EstornaCaixa(
    TDmPelgrum* dm, int IDPedido, const QString& Historico, const QString& Caixa = QString(), bool* Lancado = nullptr);

} // namespace lancamentosvenda
