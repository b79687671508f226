#pragma once
// Lets an amount field take only what can be part of an amount: digits, the decimal and
// thousands separators of the regional settings and, where the field allows it, a leading minus.
// Anything else is refused as it is typed (or pasted); whether the text reads as a number is the
// window's check when the value is used, with its own message.

#include <QValidator>

class QLineEdit;

class TAmountValidator : public QValidator {
    Q_OBJECT
public:
    explicit TAmountValidator(bool allowSign, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

    // Puts a validator on the field (owned by it).
    static void Attach(QLineEdit* field, bool allowSign = false);

private:
    bool FAllowSign;
};
