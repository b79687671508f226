#pragma once
// The 27 federative units of Brazil with their IBGE codes (the first two digits of every
// municipality code and of every access key).

#include <QString>
#include <QStringView>

struct TUF {
    const char* Sigla;
    int Codigo;
    const char* Nome; // upper case without accents, as the state table has always stored it
};

extern const TUF kUFs[27];

// The unit of the letters, compared as written ("sp" is none); nullptr for none.
const TUF* UFDaSigla(QStringView Sigla);
// The unit of the IBGE code; nullptr for none.
const TUF* UFDoCodigo(int Codigo);
