#pragma once
// What every fuzz target shares: the input as text and bytes, and the one rule on exceptions:
// the system's own family is a clean refusal of bad input, anything else escapes and counts as a
// fault.

#include "platform/sys/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

inline QByteArray FuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

template <typename F> void RefusalIsFine(F&& step)
{
    try {
        step();
    } catch (const Exception&) {
    }
}
