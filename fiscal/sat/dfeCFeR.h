#pragma once
// TCFeR: fills a TCFe from CF-e XML with the tag reader: the signed document the SAT device
// returns, or the application's part the writer produced (then only what that form carries
// changes, and the lists are replaced).

#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/dfeCFePisCofins.h"
#include "fiscal/xml/dfeLeitor.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace dfeCFe {

class TCFeR {
public:
    explicit TCFeR(TCFe* AOwner);
    TCFeR(const TCFeR&) = delete;
    TCFeR& operator=(const TCFeR&) = delete;

    TLeitor Leitor; // the caller puts the text into Leitor.Arquivo
    TCFe* CFe;

    // True at the end. A text without its closing </CFe> raises before anything changes; a
    // non-integer item number or a malformed date raises EConvertError.
    bool LerXml();

private:
    // One reader per group, as the writer has one Gerar... per group. Each reads its group only
    // when the group is found.
    void LerInfCFe();
    void LerIde();
    void LerEmit();
    void LerEnderEmit();
    void LerDest();
    void LerEntrega();
    // The items of the area [inicio, fimArea) of texto, each cut out and read on its own.
    void LerDet(const QByteArray& texto, qsizetype inicio, qsizetype fimArea);
    void LerDetProd(TProd& Prod);
    void LerDetImposto(TImposto& Imposto);
    void LerDetImpostoICMS(TICMS& ICMS);
    void LerDetImpostoPIS(TImposto& Imposto); // PIS and PISST
    void LerDetImpostoCOFINS(TImposto& Imposto); // COFINS and COFINSST
    void LerDetImpostoISSQN(TISSQN& ISSQN);
    // The family's group and its ST group, each handed to its own filler when found.
    void LerFamilia(const TFamiliaPisCofins& f, const std::function<void(const TValoresPisCofins&)>& Grupo,
        const std::function<void(const TValoresPisCofins&)>& GrupoST);
    void LerTotal();
    void LerPagto();
    void LerInfAdic();
    void LerSignature();

    char FAspa = '"'; // the quote of the item attributes
};

} // namespace dfeCFe
