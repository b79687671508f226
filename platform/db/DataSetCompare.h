#pragma once
// Ordering and matching of field values: nulls first, texts in the Portuguese collation.

#include "platform/db/FieldType.h"

#include <QVariant>

// <0, 0, >0 for two canonical values of a field type.
int CompareFieldValues(TFieldType type, const QVariant& a, const QVariant& b);
