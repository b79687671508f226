#pragma once
// PIS and COFINS of a CF-e item, each with its ST group: one description per family, so the
// writer and the reader treat both alike and the layout's differences between the two stand
// side by side in the tables of the .cpp.

#include "fiscal/sat/dfeCFe.h"
#include "fiscal/xml/dfeGerador.h"
#include "fiscal/xml/dfeLeitor.h"

#include <QString>
#include <span>

namespace dfeCFe {

// The code and the five values of a family's group (or of its ST group, which has no code).
struct TValoresPisCofins {
    QString CST;
    Currency vBC;
    Currency Aliquota; // pPIS, pCOFINS
    Currency Valor; // vPIS, vCOFINS
    Currency qBCProd;
    Currency vAliqProd;
};

// The shapes a group takes: the inner group of the family, or the pair its ST group holds.
enum class TFormaPisCofins { SN, Aliq, Qtde, NT, OutrPercentual, OutrQuantidade, STPercentual, STQuantidade };

enum class TValorPisCofins { CST, vBC, Aliquota, Valor, qBCProd, vAliqProd };

// One row of the layout: a leaf of one shape.
struct TCampoPisCofins {
    TFormaPisCofins Forma;
    const char* ID;
    const char* Tag;
    TdfeTipoCampo Tipo;
    int Min;
    int Max;
    int Ocorrencias;
    TValorPisCofins Valor;
    bool SoCompleto; // written in the full document only
    const char* Descricao;
};

struct TFamiliaPisCofins {
    const char* Grupo; // "PIS"
    const char* IDGrupo;
    const char* GrupoST; // "PISST"
    const char* IDGrupoST;
    // The inner groups, in the order of TFormaPisCofins up to OutrPercentual (both Outr forms
    // share one group).
    const char* Interno[5];
    const char* IDInterno[5];
    const char* TagAliquota; // "pPIS"
    const char* TagValor; // "vPIS"
    const char* DescricaoOutr;
    const char* AlertaOutr;
    std::span<const TCampoPisCofins> Campos;
};

extern const TFamiliaPisCofins kFamiliaPIS;
extern const TFamiliaPisCofins kFamiliaCOFINS;

// The family's group, its inner group chosen by the regime and the code.
void EscreverPisCofins(
    TGerador& g, const TFamiliaPisCofins& f, TdfeRegTrib Regime, const TValoresPisCofins& v, bool Completo);
// The ST group, only when one of its values is above zero.
void EscreverPisCofinsST(TGerador& g, const TFamiliaPisCofins& f, const TValoresPisCofins& v, bool Completo);
// The leaves of the group the reader last cut, whichever inner group holds them.
TValoresPisCofins LerPisCofins(TLeitor& L, const TFamiliaPisCofins& f);

} // namespace dfeCFe
