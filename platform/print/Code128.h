#pragma once
// Code 128 bar codes as module patterns.

#include <QString>
#include <QVector>

// The bar and space widths, in modules and starting with a bar, of Code 128 subset C for a text
// of an even number of digits: start C, the digit pairs, the check symbol and stop. Empty for any
// other text.
QVector<int> Code128C(const QString& Digitos);
