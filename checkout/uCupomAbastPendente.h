#pragma once
// The dispensings nobody picked into a sale, issued on the fiscal printer in one run: one order
// and one coupon each.

class TDmPelgrum;

namespace cupomabastpendente {

// Creates the order of the dispensing current in DmPosto's CdsAbastecimentos1 (an empty order
// when the list has no row): the order, its item taking the dispensing and its cash payment in
// one transaction; its id. 0, storing nothing, when the dispensing was taken meanwhile.
int RegistraCupomAbastPendente(TDmPelgrum* dm);

// Every dispensing of the screen's list issued as a fiscal coupon, paid in cash. False when the
// run stopped on an error; the orders and coupons made before it stay. pNumBomba is not used.
bool LocalizaEmiteAbastecPendente(TDmPelgrum* dm, int pNumBomba);

} // namespace cupomabastpendente
