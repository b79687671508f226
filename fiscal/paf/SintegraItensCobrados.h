#pragma once
// What each item of a fiscal printer's coupons was charged, for the Sintegra records of coupon
// items (60D, 60I, 60R) of both writers: the item's value with its own discount and surcharge, cut
// to the cent as the till charged it, plus its share of the coupon's own discount or surcharge
// (ValoresDosItens). The stored procedures keep the codes, situations and descriptions of the lines.

#include "platform/sys/DateTime.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <vector>

namespace sintegra_itens {

struct TItemCobrado {
    TDateTime Dia;
    qint64 COO = 0;
    int Item = 0;
    QString Codigo; // the product's code in the file
    double Valor = 0;
};

// The coupons of the days De to Ate of one printer (an empty serial: every printer's), coupon and
// item not cancelled, in coupon and item order.
std::vector<TItemCobrado> ItensCobrados(TDateTime De, TDateTime Ate, const QString& Serie);

// A day's items by coupon and item number.
QHash<QPair<qint64, int>, double> PorCupomItem(const std::vector<TItemCobrado>& Itens);

// The items' values summed by key (the product's code, or "MMYYYY" + code for 60R).
QHash<QString, double> PorProduto(const std::vector<TItemCobrado>& Itens, bool PorMes);

// A value a procedure gave (Valor, with its base and ICMS) replaced by the charged one: the base
// follows the value when there is one, the ICMS keeps its rate.
struct TValoresItem {
    double Valor = 0, Base = 0, Icms = 0;
};
TValoresItem Cobrados(double Cobrado, double Valor, double Base, double Icms);

} // namespace sintegra_itens
