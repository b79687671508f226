#pragma once
// Digits of tax numbers, keys and codes. Only '0'..'9' count as digits: a digit of another
// script (Arabic-Indic, full-width) would pass a validation and then be written into a
// document that the authorities refuse.

#include <QString>
#include <QStringView>

// The ASCII digits of the text, in order; everything else is dropped.
QString SomenteDigitosASCII(QStringView Texto);

// Modulo-11 check digit of the digits ('0'..'9' only), weights from the rightmost digit
// running PesoInicial..PesoFinal and starting over; a remainder below 2 gives 0.
int DigitoModulo11(QStringView Digitos, int PesoInicial, int PesoFinal);
