#pragma once
// Small helpers several test files share. Test programs are built as unity batches, so a helper
// two files define alike lives here once instead of clashing in a batch.

#include "platform/sys/Currency.h"

namespace ajudasteste {

// Money written as the layouts print it: C(1.5) reads better in a table of cases.
inline Currency C(double v)
{
    return Currency(v);
}

} // namespace ajudasteste
