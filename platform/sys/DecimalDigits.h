#pragma once
// A decimal number as a digit string: the exact ground on which the text routines round.

#include <QtGlobal>
#include <string>

struct TDecimalDigits {
    enum class TTie { HalfEven, HalfAway };

    bool Negative = false;
    std::string Digits; // '0'..'9', no leading or trailing zeros; empty for zero
    int Exponent = 0; // value = 0.Digits x 10^Exponent

    bool IsZero() const { return Digits.empty(); }

    // A finite double taken at the given number of significant digits (correctly rounded).
    static TDecimalDigits FromDouble(double value, int significant = 15);
    // raw / 10^scale, exactly.
    static TDecimalDigits FromScaled(qint64 raw, int scale);

    // Keeps the digits down to 10^-decimals (a negative count rounds to tens, hundreds, ...).
    void RoundDecimals(int decimals, TTie tie);
    void RoundSignificant(int count, TTie tie);

    // The digits before the decimal point ("" below 1) and after it (without trailing zeros).
    std::string IntegerDigits() const;
    std::string FractionDigits() const;
    double ToDouble() const;

private:
    void RoundKeeping(int keep, TTie tie);
    void Normalize();
};
