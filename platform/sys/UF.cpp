/*
 * Holds the table of federative units and finds a row by its letters or by its code. Both lookups
 * scan kUFs from the start, so they do not depend on its order, which is by name.
 */
#include "platform/sys/UF.h"

// "TOCANTIS" is how the system has always written it: the descriptions already stored match it.
const TUF kUFs[27] = {
    { "AC", 12, "ACRE" },
    { "AL", 27, "ALAGOAS" },
    { "AP", 16, "AMAPA" },
    { "AM", 13, "AMAZONAS" },
    { "BA", 29, "BAHIA" },
    { "CE", 23, "CEARA" },
    { "DF", 53, "DISTRITO FEDERAL" },
    { "ES", 32, "ESPIRITO SANTO" },
    { "GO", 52, "GOIAS" },
    { "MA", 21, "MARANHAO" },
    { "MT", 51, "MATO GROSSO" },
    { "MS", 50, "MATO GROSSO DO SUL" },
    { "MG", 31, "MINAS GERAIS" },
    { "PA", 15, "PARA" },
    { "PB", 25, "PARAIBA" },
    { "PR", 41, "PARANA" },
    { "PE", 26, "PERNAMBUCO" },
    { "PI", 22, "PIAUI" },
    { "RJ", 33, "RIO DE JANEIRO" },
    { "RN", 24, "RIO GRANDE DO NORTE" },
    { "RS", 43, "RIO GRANDE DO SUL" },
    { "RO", 11, "RONDONIA" },
    { "RR", 14, "RORAIMA" },
    { "SC", 42, "SANTA CATARINA" },
    { "SP", 35, "SAO PAULO" },
    { "SE", 28, "SERGIPE" },
    { "TO", 17, "TOCANTIS" },
};

const TUF* UFDaSigla(QStringView Sigla)
{
    // The result points into the static table: it stays valid while the program runs and must not
    // be deleted.
    for (const TUF& uf : kUFs)
        if (Sigla == QLatin1String(uf.Sigla))
            return &uf;
    return nullptr;
}

const TUF* UFDoCodigo(int Codigo)
{
    // 35 gives the "SP" row; 20, which no row has, gives nullptr.
    for (const TUF& uf : kUFs)
        if (uf.Codigo == Codigo)
            return &uf;
    return nullptr;
}
