/*
 * Turns a string of digits into the bar and space widths of a Code 128 symbol in code set C,
 * counted in modules. Digits are taken in pairs as symbol values, a check symbol and the stop
 * follow, and each value then selects its row in the table of widths. The result starts with a bar
 * and alternates.
 */
#include "platform/print/Code128.h"

namespace {
// Widths of the 107 symbols (bar, space, bar, space, bar, space[, bar]) of the Code 128 table.
const char* const kPadroes[107] = { "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312",
    "132212", "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211",
    "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113",
    "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113",
    "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112",
    "142211", "241211", "221114", "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112",
    "124211", "411212", "421112", "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113",
    "114311", "411113", "411311", "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112" };
constexpr int kStartC = 105;
constexpr int kStop = 106;
} // namespace

QVector<int> Code128C(const QString& Digitos)
{
    // Each symbol holds two digits, so an odd count cannot be encoded.
    if (Digitos.isEmpty() || Digitos.size() % 2 != 0)
        return {};
    QVector<int> simbolos { kStartC };
    for (qsizetype i = 0; i < Digitos.size(); i += 2) {
        const QChar a = Digitos[i], b = Digitos[i + 1];
        // isDigit also accepts digits of other scripts; the upper bound leaves 0 to 9.
        if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9')
            return {};
        simbolos << (a.unicode() - '0') * 10 + (b.unicode() - '0');
    }
    // The start value counts once, then each pair times its position. "1234" gives 105 + 1 * 12 +
    // 2 * 34 = 185, and 185 % 103 = 82 is the check symbol.
    int soma = kStartC;
    for (int i = 1; i < simbolos.size(); ++i)
        soma += i * simbolos[i];
    simbolos << soma % 103 << kStop;
    QVector<int> larguras;
    for (int s : simbolos)
        for (const char* p = kPadroes[s]; *p; ++p)
            larguras << (*p - '0');
    return larguras;
}
