/*
 * Three-way comparison of two variants: nulls are settled first, then the field type picks the
 * conversion both sides go through before a plain less-than test.
 */
#include "platform/db/DataSetCompare.h"

#include <QCollator>
#include <QLocale>

namespace {
const QCollator& Collator()
{
    static const QCollator collator(QLocale(QLocale::Portuguese, QLocale::Brazil));
    return collator;
}

template <class T> int Cmp(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

int CompareFieldValues(TFieldType type, const QVariant& a, const QVariant& b)
{
    const bool an = !a.isValid(), bn = !b.isValid();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo: {
        const QString sa = a.toString(), sb = b.toString();
        if (sa == sb)
            return 0;
        const int c = Collator().compare(sa, sb);
        // Different texts the collator ranks equal fall back to plain string order, so 0 comes
        // back for identical texts only.
        return c != 0 ? c : Cmp(sa, sb);
    }
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
        // A double on either side is compared as one: 2 against 2.4 gives -1, where whole numbers
        // would tie. Otherwise 64-bit integers keep digits a double would lose.
        if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
            return Cmp(a.toDouble(), b.toDouble());
        return Cmp(a.toLongLong(), b.toLongLong());
    case TFieldType::ftBoolean:
        return Cmp(int(a.toBool()), int(b.toBool()));
    case TFieldType::ftBlob:
        return Cmp(a.toByteArray(), b.toByteArray());
    default:
        return Cmp(a.toDouble(), b.toDouble());
    }
}
