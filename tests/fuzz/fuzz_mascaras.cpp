// Number and date masks (from layouts and settings) and text typed or read as a number or a date.
// The first line of the input is the mask; the whole input is also parsed as a value.
#include "FuzzSupport.h"
#include "platform/sys/Currency.h"
#include "platform/sys/Format.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    const qsizetype quebra = bytes.indexOf('\n');
    const QString mascara = QString::fromUtf8(quebra < 0 ? bytes : bytes.left(quebra));
    const QString texto = QString::fromUtf8(quebra < 0 ? bytes : bytes.mid(quebra + 1));
    double numero = 0;
    if (size >= sizeof numero)
        std::memcpy(&numero, data + size - sizeof numero, sizeof numero);
    for (double v : { numero, -1234567.891, 0.005, 1e300 })
        RefusalIsFine([&] { FormatFloat(mascara, v); });
    RefusalIsFine([&] { FormatCurr(mascara, Currency(123456.78)); });
    for (double d : { numero, 45000.5, -1.25, 2958465.999 })
        RefusalIsFine([&] { FormatDateTime(mascara, TDateTime(d)); });
    double f = 0;
    TDateTime dt;
    int i = 0;
    TryStrToFloat(texto, f);
    TryStrToInt(texto, i);
    TryStrToDate(texto, dt);
    TryStrToTime(texto, dt);
    TryStrToDateTime(texto, dt);
    RefusalIsFine([&] { StrToCurr(texto); });
    RefusalIsFine([&] { StrToFloat(texto); });
    RefusalIsFine([&] { StrToDateTime(texto); });
    return 0;
}
