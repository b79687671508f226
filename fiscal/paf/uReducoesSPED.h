#pragma once
// The reductions Z of a SPED EFD file as the import reads them back: a C405 line (the reduction)
// and a C420 line (one of its totalisers). Values unreadable as the layout writes them raise the
// conversion error; nothing here touches the database.

#include "platform/sys/DateTime.h"

#include <QString>

struct TReducaoSPED {
    TDateTime Data;
    int CRO = 0;
    int CRZ = 0;
    int COOFinal = 0;
    double GrandeTotal = 0;
    double VendaBruta = 0;
};

struct TTotalizadorSPED {
    QString Codigo;
    double Valor = 0;
};

// Characters 2 to 5 of the line: "C400", "C405", ...
QString RegistroLinhaSPED(const QString& linha);
// The serial of a C400 line, trimmed.
QString SerieC400(const QString& linha);
TReducaoSPED LeC405(const QString& linha);
TTotalizadorSPED LeC420(const QString& linha);
