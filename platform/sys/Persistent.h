#pragma once
// TPersistent: the root of objects that copy themselves into one another with Assign, and the
// class library's errors for a wrong source and a list index out of range.

#include "platform/sys/Exceptions.h"

#include <QString>

class EListError : public Exception {
public:
    using Exception::Exception;
};

class TPersistent {
public:
    virtual ~TPersistent() = default;

    // The class's own name, without namespaces ("TEmit").
    QString ClassName() const;
    // Copies Source into this object. A source of another class raises EConvertError
    // "Cannot assign a <source class> to a <target class>" and leaves this object as it was.
    virtual void Assign(const TPersistent& Source);

protected:
    TPersistent() = default;
    TPersistent(const TPersistent&) = default;
    TPersistent& operator=(const TPersistent&) = default;

    [[noreturn]] void AssignError(const TPersistent& Source) const;
    // Source seen as a T, or the assignment error.
    template <typename T> const T& AssignSource(const TPersistent& Source) const
    {
        const auto* s = dynamic_cast<const T*>(&Source);
        if (!s)
            AssignError(Source);
        return *s;
    }
};

// For classes whose copy assignment is their deep copy: Assign checks the source's class and
// copies through operator=.
template <typename Self> class TPersistentCopy : public TPersistent {
public:
    void Assign(const TPersistent& Source) override
    {
        static_cast<Self&>(*this) = this->template AssignSource<Self>(Source);
    }
};

// "List index out of bounds (<Index>)".
[[noreturn]] void ListIndexError(int Index);
