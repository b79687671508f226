#include "platform/sys/Digits.h"

#include <gtest/gtest.h>

TEST(Digits, OnlyAsciiDigitsAreKept)
{
    const std::pair<QString, QString> casos[] = {
        { "a1b2-3", "123" },
        { "12.345.678/0001-90", "12345678000190" },
        { "", "" },
        { "abc", "" },
        // Arabic-Indic and full-width digits are digits to Unicode, not to a tax number.
        { QString::fromUtf8("\u0661\u0662\u0663"), "" },
        { QString::fromUtf8("\uFF11\uFF12\uFF13"), "" },
        { QString::fromUtf8("7\u0668\uFF19 0"), "70" },
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(SomenteDigitosASCII(texto), esperado) << texto.toStdString();
}

TEST(Digits, Modulo11CheckDigits)
{
    // Sums worked out by hand, weights from the rightmost digit.
    struct Caso {
        const char* digitos;
        int pesoInicial, pesoFinal, digito;
    } casos[] = {
        // CPF 111.444.777-35: 1*10+1*9+1*8+4*7+4*6+4*5+7*4+7*3+7*2 = 162, 162 % 11 = 8 -> 3
        { "111444777", 2, 11, 3 },
        // with the 3: 1*11+1*10+1*9+4*8+4*7+4*6+7*5+7*4+7*3+3*2 = 204, 204 % 11 = 6 -> 5
        { "1114447773", 2, 11, 5 },
        // CPF 123.456.789-09: 1*10+2*9+3*8+4*7+5*6+6*5+7*4+8*3+9*2 = 210, remainder 1 -> 0
        { "123456789", 2, 11, 0 },
        // 1*11+2*10+3*9+4*8+5*7+6*6+7*5+8*4+9*3+0*2 = 255, 255 % 11 = 2 -> 9
        { "1234567890", 2, 11, 9 },
        // CNPJ 11.222.333/0001-81, weights 2..9 and again 2..5 from the right:
        // 1*5+1*4+2*3+2*2+2*9+3*8+3*7+3*6+0*5+0*4+0*3+1*2 = 102, 102 % 11 = 3 -> 8
        { "112223330001", 2, 9, 8 },
        // 1*6+1*5+2*4+2*3+2*2+3*9+3*8+3*7+0*6+0*5+0*4+1*3+8*2 = 120, 120 % 11 = 10 -> 1
        { "1122233300018", 2, 9, 1 },
        // 7*2+6*3+5*4+4*5+3*6+2*7+1*8+6*9+2*2+2*3 = 176 = 16 * 11, remainder 0 -> 0
        { "2261234567", 2, 9, 0 },
        // Weights from 1: 1*2+1*1 = 3 -> 8
        { "11", 1, 18, 8 },
        // Weights 2, 3, 2, 3, ...: ten ones give 25, 25 % 11 = 3 -> 8
        { "1111111111", 2, 3, 8 },
        { "", 2, 9, 0 },
    };
    for (const Caso& c : casos)
        EXPECT_EQ(DigitoModulo11(QString::fromLatin1(c.digitos), c.pesoInicial, c.pesoFinal), c.digito) << c.digitos;
}
