#pragma once
// Field type categories of the data layer. They follow the column types in the categories the
// classic data layer had, because the row signature depends on them:
// CHAR/VARCHAR String; INTEGER Integer; SMALLINT Smallint; BIGINT Largeint; FLOAT/DOUBLE Float;
// NUMERIC/DECIMAL FMTBcd; DATE Date; TIME Time; TIMESTAMP SQLTimeStamp; text BLOB Memo;
// other BLOB Blob; BOOLEAN Boolean.

enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftFMTBcd,
    ftDate,
    ftTime,
    ftDateTime,
    ftTimeStamp, // SQLTimeStamp
    ftMemo,
    ftBlob,
};
