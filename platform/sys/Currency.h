#pragma once
// Fixed-point money: the value times 10000 in a 64-bit integer, as the classic Currency type.

#include <QtGlobal>
#include <compare>

class Currency {
public:
    constexpr Currency() = default;
    // From a double: the decimal it stands for (15 significant digits) rounded to four
    // decimals, ties to even; NaN, infinity or beyond the range raise EInvalidOp.
    explicit Currency(double value);
    constexpr Currency(int value)
        : FRaw(qint64(value) * 10000)
    {
    }

    static constexpr Currency FromRaw(qint64 raw)
    {
        Currency c;
        c.FRaw = raw;
        return c;
    }
    constexpr qint64 Raw() const { return FRaw; }
    double ToDouble() const { return double(FRaw) / 10000.0; }

    constexpr Currency operator-() const { return FromRaw(-FRaw); }
    constexpr Currency operator+(Currency o) const { return FromRaw(FRaw + o.FRaw); }
    constexpr Currency operator-(Currency o) const { return FromRaw(FRaw - o.FRaw); }
    Currency& operator+=(Currency o)
    {
        FRaw += o.FRaw;
        return *this;
    }
    Currency& operator-=(Currency o)
    {
        FRaw -= o.FRaw;
        return *this;
    }
    // Products keep four decimals, ties to even; an overflow raises EInvalidOp.
    Currency operator*(Currency o) const;
    Currency& operator*=(Currency o) { return *this = *this * o; }
    // Division yields a double (as the classic type did); the caller checks the divisor.
    double operator/(Currency o) const { return double(FRaw) / double(o.FRaw); }

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool operator==(const Currency&) const = default;

private:
    qint64 FRaw = 0;
};
