#pragma once
// The CF-e files written by hand from the layout, shared by the writer, reader and cancellation tests.

#include <QByteArray>
#include <QFile>
#include <gtest/gtest.h>

namespace cfegolden {

inline QByteArray Golden(const char* nome)
{
    QFile f(QStringLiteral(TIVENCO_SOURCE_DIR "/tests/fiscal/sat/cfe_golden/") + QLatin1String(nome));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nome;
    return f.readAll();
}

} // namespace cfegolden
