#include "platform/sys/Currency.h"

#include "platform/sys/DecimalDigits.h"
#include "platform/sys/Exceptions.h"

#include <cmath>
#include <limits>
#include <string>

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
    if (q > std::numeric_limits<qint64>::max() || q < std::numeric_limits<qint64>::min())
        throw EInvalidOp(QStringLiteral("Currency overflow"));
    return qint64(q);
}
} // namespace

Currency::Currency(double value)
{
    // The double is read as the decimal it stands for (15 significant digits, as it is
    // printed), then rounded to four decimals with ties to even: 1.00005 is a tie.
    if (!std::isfinite(value) || std::fabs(value) >= 922337203685477.5808)
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    TDecimalDigits d = TDecimalDigits::FromDouble(value, 15);
    d.RoundDecimals(4, TDecimalDigits::TTie::HalfEven);
    if (d.IsZero())
        return;
    std::string fraction = d.FractionDigits();
    fraction.resize(4, '0');
    const std::string all = d.IntegerDigits() + fraction;
    __int128 raw = 0;
    for (char c : all)
        raw = raw * 10 + (c - '0');
    if (d.Negative)
        raw = -raw;
    if (raw > std::numeric_limits<qint64>::max() || raw < std::numeric_limits<qint64>::min())
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    FRaw = qint64(raw);
}

Currency Currency::operator*(Currency o) const
{
    return FromRaw(DivRoundEven(__int128(FRaw) * o.FRaw));
}
