#pragma once
// The Filter text of a client dataset, parsed once and evaluated per row.
//
// Grammar: conditions joined by AND / OR / NOT and parentheses; a condition compares a field
// ("NAME", [NAME] or "NAME") with a literal or another field by = <> < > <= >=, or is
// "field IS [NOT] NULL", "field LIKE 'pat%'" (% any text, _ one character) or
// "field IN (v1, v2, ...)". Literals: 'text' ('' for a quote), numbers with '.' decimals, TRUE,
// FALSE, NULL; a date or time is written as text in the regional format. A text literal ending
// in '*' matches the start of the field's text. UPPER(field) and LOWER(field) compare a field's
// text in one case. Words are matched without regard to case.

#include <QString>
#include <QVariant>
#include <memory>

class TDataSet;

class TFilterExpression {
public:
    virtual ~TFilterExpression() = default;
    // Raises EDatabaseError on a syntax error or an unknown field.
    static std::unique_ptr<TFilterExpression> Parse(const QString& text, const TDataSet* dataSet);
    // values: one per field of the dataset, in Fields order.
    virtual bool Matches(const QVariant* values) const = 0;
};
