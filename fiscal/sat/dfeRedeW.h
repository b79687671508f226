#pragma once
// TRedeW: writes the network settings as the configuration XML of a SAT device.

#include "fiscal/sat/dfeRede.h"
#include "fiscal/xml/dfeGerador.h"

namespace dfeRede {

class TRedeW {
public:
    explicit TRedeW(const TRede* AOwner);
    TRedeW(const TRedeW&) = delete;
    TRedeW& operator=(const TRedeW&) = delete;

    TGerador Gerador;
    const TRede* Rede;
    ::TGeradorOpcoes& Opcoes() { return Gerador.Opcoes; }

    // True when no alert was raised.
    bool GerarXml();

private:
    // A key or password goes to the device exactly as typed: escaped, never folded or trimmed.
    void CampoLiteral(const QString& ID, const QString& TAG, int max, const QString& Valor, const QString& Descricao);
};

} // namespace dfeRede
