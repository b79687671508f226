#pragma once
// Column definitions of a dataset: what CreateDataSet builds an in-memory set from and what a
// query reports from its statement.

#include "platform/db/FieldType.h"

#include <QString>
#include <vector>

struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0; // characters of a text column; scale of a NUMERIC/DECIMAL column
    bool Required = false; // NOT NULL
    int Precision = 0; // digits of a NUMERIC/DECIMAL column
    QString Origin; // "TABLE.COLUMN" the column reads; empty for an expression
};

class TFieldDefs {
public:
    TFieldDef& Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    void Clear()
    {
        FItems.clear();
        FSource = 0;
    }
    int Count() const { return int(FItems.size()); }
    const TFieldDef& operator[](int i) const { return FItems.at(size_t(i)); }
    TFieldDef& operator[](int i)
    {
        FSource = 0;
        return FItems.at(size_t(i));
    }
    // The statement description these were made from (0: none, or changed since): fields bound
    // to the same description need no binding again.
    quint64 Source() const { return FSource; }
    void SetSource(quint64 source) { FSource = source; }
    // Names match without regard to case; -1 / nullptr when missing.
    int IndexOf(const QString& name) const;
    const TFieldDef* Find(const QString& name) const;

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<TFieldDef> FItems;
    quint64 FSource = 0;
};
