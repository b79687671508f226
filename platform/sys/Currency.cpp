#include "platform/sys/Currency.h"

#include <cmath>

namespace {
// Divides by 10000 with ties to even.
qint64 DivRoundEven(__int128 n)
{
    const __int128 d = 10000;
    __int128 q = n / d;
    __int128 r = n % d;
    if (r < 0) {
        r = -r;
        if (2 * r > d || (2 * r == d && (q & 1)))
            --q;
    } else if (2 * r > d || (2 * r == d && (q & 1))) {
        ++q;
    }
    return qint64(q);
}
} // namespace

Currency::Currency(double value)
{
    // The classic conversion rounds the scaled value to the nearest integer, ties to even.
    FRaw = qint64(std::nearbyint(value * 10000.0));
}

Currency Currency::operator*(Currency o) const
{
    return FromRaw(DivRoundEven(__int128(FRaw) * o.FRaw));
}
