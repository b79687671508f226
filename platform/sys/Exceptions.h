#pragma once
// The one exception family of the system: everything it raises carries a Message().

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(const QString& message);
    ~Exception() override = default;

    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& message);
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// The silent abort: callers catch it and show nothing (a commit helper shows its text).
class EAbort : public Exception {
public:
    EAbort()
        : Exception(QStringLiteral("Operation aborted"))
    {
    }
};

[[noreturn]] void Abort();

// The text of any exception: the program's own message, else the library's.
QString ExceptionMessage(const std::exception& e);

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A number that cannot be represented: rounding NaN or a value beyond 64 bits.
class EInvalidOp : public Exception {
public:
    using Exception::Exception;
};

// Failures of floating-point arithmetic; a step that divides checks its divisor and raises one of
// these rather than storing an infinity.
class EMathError : public Exception {
public:
    using Exception::Exception;
};

class EZeroDivide : public EMathError {
public:
    EZeroDivide()
        : EMathError(QStringLiteral("Floating point division by zero"))
    {
    }
};

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

class EInOutError : public Exception {
public:
    using Exception::Exception;
};
