#pragma once
// The kinds of a reduction Z's totaliser row. A reduction stored from the printer holds the rate
// as four digits or a kind ("F", "CANC", "DESC", ...); one imported from a SPED file holds the
// C420 code ("01T1800", "F1", "Can-T", "DT", ...). Both read into the same kinds, so the fiscal
// files write the same lines for either.

#include <QString>

enum class TTipoTotalizadorZ {
    Aliquota, // taxed at a rate
    Substituicao, // F
    Isencao, // I
    NaoTributado, // N
    Cancelamento,
    Desconto,
    Acrescimo,
    NaoFiscal, // OPNF
    Desconhecido,
};

struct TTotalizadorZ {
    TTipoTotalizadorZ Tipo = TTipoTotalizadorZ::Desconhecido;
    QString Aliquota; // four digits, two of them decimals, for Aliquota
};

TTotalizadorZ ClassificaTotalizadorZ(const QString& Codigo);

// A service (ISSQN) totaliser, imported from a SPED file, as the PAF-ECF table of partial
// totalisers writes it: "01S0500", "FS1", "IS1", "NS1", "Can-S", "DS", "AS". Empty for a code of
// any other kind.
QString TotalizadorISS(const QString& Codigo);

// The situação tributária/alíquota of Sintegra's 60A: the rate's four digits, "F", "I", "N",
// "CANC", "DESC", and "ISS" for every service totaliser. The layout has no value for surcharges
// and non-fiscal operations: those are written as stored.
QString SituacaoTributaria60A(const QString& AliquotaTrib);
