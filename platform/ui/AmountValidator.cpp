#include "platform/ui/AmountValidator.h"

#include "platform/sys/Format.h"

#include <QLineEdit>

TAmountValidator::TAmountValidator(bool allowSign, QObject* parent)
    : QValidator(parent)
    , FAllowSign(allowSign)
{
}

QValidator::State TAmountValidator::validate(QString& input, int&) const
{
    const QChar dec = FormatSettings.DecimalSeparator, mil = FormatSettings.ThousandSeparator;
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == dec || (c == mil && !mil.isNull()))
            continue;
        if (c == QLatin1Char('-') && FAllowSign && i == 0)
            continue;
        // Blanks around a value (a formatted text may carry them) are no amount's enemy.
        if (c == QLatin1Char(' '))
            continue;
        return Invalid;
    }
    // Every text made of these characters is acceptable here, so that leaving the field is
    // always reported to the window, which reads the value and tells what is wrong with it.
    return Acceptable;
}

void TAmountValidator::Attach(QLineEdit* field, bool allowSign)
{
    if (field)
        field->setValidator(new TAmountValidator(allowSign, field));
}
