/*
 * Holds a number as decimal digits with a sign and an exponent, so that rounding acts on the
 * written digits and not on a binary fraction. A value enters from a double or a scaled integer,
 * is rounded in RoundKeeping, and leaves as integer and fraction digits or as a double. Normalize
 * runs after each of these changes, because the other methods rely on digits without outer zeros.
 */
#include "platform/sys/DecimalDigits.h"

#include <charconv>
#include <cstdlib>
#include <limits>

// The value must be finite, since the exponent is found by the 'e' in the text. 1234.5 becomes
// Digits "12345" with Exponent 4: one more than the scientific exponent, because the point stands
// before the first digit.
TDecimalDigits TDecimalDigits::FromDouble(double value, int significant)
{
    TDecimalDigits d;
    if (value == 0 || significant < 1)
        return d;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, significant - 1);
    std::string text(buf, res.ptr);
    size_t e = text.find('e');
    size_t i = 0;
    if (text[0] == '-') {
        d.Negative = true;
        i = 1;
    }
    for (; i < e; ++i) {
        if (text[i] != '.')
            d.Digits += text[i];
    }
    d.Exponent = std::atoi(text.c_str() + e + 1) + 1;
    d.Normalize();
    return d;
}

TDecimalDigits TDecimalDigits::FromScaled(qint64 raw, int scale)
{
    TDecimalDigits d;
    d.Negative = raw < 0;
    // Negating as unsigned also covers the lowest qint64, whose magnitude has no signed
    // counterpart.
    quint64 mag = raw < 0 ? quint64(0) - quint64(raw) : quint64(raw);
    if (mag == 0) {
        d.Negative = false;
        return d;
    }
    d.Digits = std::to_string(mag);
    d.Exponent = int(d.Digits.size()) - scale;
    d.Normalize();
    return d;
}

void TDecimalDigits::RoundDecimals(int decimals, TTie tie)
{
    if (!IsZero())
        RoundKeeping(Exponent + decimals, tie);
}

void TDecimalDigits::RoundSignificant(int count, TTie tie)
{
    if (!IsZero())
        RoundKeeping(count, tie);
}

// Keeps the first keep digits. Negative stays set even if nothing remains, so callers test IsZero
// before they use the sign.
void TDecimalDigits::RoundKeeping(int keep, TTie tie)
{
    if (keep >= int(Digits.size()))
        return;
    if (keep < 0) {
        // Less than a tenth of the last kept unit.
        Digits.clear();
        Normalize();
        return;
    }
    const char next = Digits[size_t(keep)];
    bool up;
    if (tie == TTie::HalfAway) {
        up = next >= '5';
    } else if (next != '5') {
        up = next > '5';
    } else {
        bool beyond = Digits.find_first_not_of('0', size_t(keep) + 1) != std::string::npos;
        // With keep 0 the digit before the tie counts as an even 0, so 0.005 at two decimals
        // becomes zero.
        int previous = keep > 0 ? Digits[size_t(keep) - 1] - '0' : 0;
        up = beyond || previous % 2 == 1;
    }
    Digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && Digits[size_t(i)] == '9') {
            Digits[size_t(i)] = '0';
            --i;
        }
        if (i < 0) {
            // The carry ran past the first digit: 9.96 at one decimal goes from "99" to "100" and
            // Exponent from 1 to 2, which is 10. With keep 0 this also turns 0.006 into 0.01.
            Digits.insert(Digits.begin(), '1');
            ++Exponent;
        } else {
            ++Digits[size_t(i)];
        }
    }
    Normalize();
}

void TDecimalDigits::Normalize()
{
    size_t lead = Digits.find_first_not_of('0');
    if (lead == std::string::npos) {
        Digits.clear();
        Exponent = 0;
        return;
    }
    if (lead > 0) {
        Digits.erase(0, lead);
        Exponent -= int(lead);
    }
    // Trailing zeros go without touching Exponent, as the point is fixed at the front.
    Digits.erase(Digits.find_last_not_of('0') + 1);
}

std::string TDecimalDigits::IntegerDigits() const
{
    if (Exponent <= 0)
        return {};
    size_t n = size_t(Exponent);
    if (n <= Digits.size())
        return Digits.substr(0, n);
    return Digits + std::string(n - Digits.size(), '0');
}

std::string TDecimalDigits::FractionDigits() const
{
    if (Exponent >= int(Digits.size()))
        return {};
    if (Exponent >= 0)
        return Digits.substr(size_t(Exponent));
    // The zeros after the point come back here: Digits "5" with Exponent -2 gives "005".
    return std::string(size_t(-Exponent), '0') + Digits;
}

double TDecimalDigits::ToDouble() const
{
    if (IsZero())
        return 0.0;
    std::string text = (Negative ? "-0." : "0.") + Digits + "e" + std::to_string(Exponent);
    double v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Only the largest doubles taken at 15 digits land here: keep them finite.
        constexpr double kMax = std::numeric_limits<double>::max();
        return Exponent > 0 ? (Negative ? -kMax : kMax) : 0.0;
    }
    return v;
}
