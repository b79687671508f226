/*
 * Describes a second layout to the shared VerificaEstrutura: a register table, the block order for
 * a version and the last version accepted. The checker looks up a row by register and version,
 * then uses its level and parent to follow the nesting, so a layout change is made in this data
 * and not in the checking code. Here 0150, 0190 and 0200 sit at level 3 under 0140, and one
 * without that parent fails. Blocks D, I, M and P have just their opening and closing rows, so
 * they pass only when empty, with IND_MOV 1.
 */
#pragma once
// The structural check of EFD-Contribuições files: the same checks as the EFD ICMS/IPI one, with
// the field counts (REG included) and the register tree typed from the Guia Prático
// EFD-Contribuições for layout codes 001 to 003, not read from the program.

#include "tests/support/EstruturaSPED.h"

namespace estrutura_sped {

// clang-format off
inline constexpr TRegGuia kGuiaContribuicoes[] = {
    { "0000", 0, "", 1, 3, 14 }, { "0001", 1, "", 1, 3, 2 }, { "0100", 2, "", 1, 3, 14 },
    { "0110", 2, "", 1, 3, 5 }, { "0140", 2, "", 1, 3, 9 }, { "0150", 3, "0140", 1, 3, 13 },
    { "0190", 3, "0140", 1, 3, 3 }, { "0200", 3, "0140", 1, 3, 12 }, { "0500", 2, "", 1, 3, 9 },
    { "0990", 1, "", 1, 3, 2 },
    { "A001", 1, "", 1, 3, 2 }, { "A010", 2, "", 1, 3, 2 }, { "A100", 3, "A010", 1, 3, 21 },
    { "A170", 4, "A100", 1, 3, 18 }, { "A990", 1, "", 1, 3, 2 },
    { "C001", 1, "", 1, 3, 2 }, { "C010", 2, "", 1, 3, 3 }, { "C100", 3, "C010", 1, 3, 29 },
    { "C170", 4, "C100", 1, 3, 37 }, { "C175", 4, "C100", 3, 3, 18 }, { "C180", 3, "C010", 1, 3, 8 },
    { "C181", 4, "C180", 1, 3, 11 },
    { "C185", 4, "C180", 1, 3, 11 }, { "C190", 3, "C010", 1, 3, 8 }, { "C191", 4, "C190", 1, 3, 12 },
    { "C195", 4, "C190", 1, 3, 12 }, { "C490", 3, "C010", 1, 3, 4 }, { "C491", 4, "C490", 1, 3, 11 },
    { "C495", 4, "C490", 1, 3, 11 }, { "C860", 3, "C010", 1, 3, 6 }, { "C870", 4, "C860", 1, 3, 14 },
    { "C880", 4, "C860", 1, 3, 14 }, { "C990", 1, "", 1, 3, 2 },
    { "D001", 1, "", 1, 3, 2 }, { "D990", 1, "", 1, 3, 2 },
    { "F001", 1, "", 1, 3, 2 }, { "F010", 2, "", 1, 3, 2 }, { "F500", 3, "F010", 1, 3, 16 },
    { "F510", 3, "F010", 1, 3, 16 }, { "F525", 3, "F010", 1, 3, 11 }, { "F550", 3, "F010", 1, 3, 16 },
    { "F560", 3, "F010", 1, 3, 16 }, { "F990", 1, "", 1, 3, 2 },
    { "I001", 1, "", 3, 3, 2 }, { "I990", 1, "", 3, 3, 2 },
    { "M001", 1, "", 1, 3, 2 }, { "M990", 1, "", 1, 3, 2 },
    { "P001", 1, "", 3, 3, 2 }, { "P990", 1, "", 3, 3, 2 },
    { "1001", 1, "", 1, 3, 2 }, { "1900", 2, "", 1, 3, 13 }, { "1990", 1, "", 1, 3, 2 },
    { "9001", 1, "", 1, 3, 2 }, { "9900", 2, "", 1, 3, 3 }, { "9990", 1, "", 1, 3, 2 },
    { "9999", 0, "", 1, 3, 2 },
};
// clang-format on

inline QByteArray BlocosGuiaContribuicoes(int versao)
{
    return versao >= 3 ? "0ACDFIMP19" : "0ACDFM19";
}

} // namespace estrutura_sped

// Gives an empty text when the file passes, otherwise the first fault found.
inline QString VerificaEstruturaContribuicoes(const QByteArray& arquivo)
{
    using namespace estrutura_sped;
    // The 3 is the upper limit for COD_VER: "004" is refused before the table is searched.
    return VerificaEstrutura(
        arquivo, { std::begin(kGuiaContribuicoes), std::end(kGuiaContribuicoes), 3, BlocosGuiaContribuicoes });
}
