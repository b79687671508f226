#pragma once
// A customer's document as typed: its digits make a CPF (11) or a CNPJ (14) whose check digits
// hold; any other count is no document.

#include "core/uLibrary.h"

#include <QString>

inline bool DocumentoValido(const QString& Texto)
{
    const QString digitos = SomenteNumeros(Texto);
    try {
        if (digitos.size() == 11)
            return ValidaCPF(digitos);
        if (digitos.size() == 14)
            return ValidaCNPJ(digitos);
    } catch (const std::exception&) {
    }
    return false;
}
