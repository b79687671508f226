#pragma once
// Number and date texts of the field layer, with the process's regional settings and the classic
// format patterns ("###,##0.00", "dd/mm/yyyy hh:nn").

#include "platform/sys/DateTime.h"

#include <QString>

namespace FieldText {

// General form: up to 15 significant digits, no grouping, regional decimal separator.
QString FloatToText(double value);
// The classic number pattern: 0 and # digits, '.' decimal point, ',' grouping, quoted literals,
// up to three ';' sections (positive; negative; zero). Halves round away from zero.
QString FormatFloat(const QString& format, double value);
// The classic date pattern: d dd ddd dddd ddddd, m mm mmm mmmm, yy yyyy, h hh, n nn, s ss,
// z zzz, c, t tt, am/pm, '/' and ':' as the regional separators, quoted literals.
QString FormatDateTime(const QString& format, TDateTime value);

// Text back to values. Blanks around the text are ignored; grouping separators are accepted
// in their right places. False on anything else.
bool TextToFloat(const QString& text, double& value);
bool TextToInt64(const QString& text, qint64& value);
bool TextToDate(const QString& text, TDateTime& value);
bool TextToTime(const QString& text, TDateTime& value);
bool TextToDateTime(const QString& text, TDateTime& value);

} // namespace FieldText
