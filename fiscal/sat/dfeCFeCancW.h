#pragma once
// TCFeCancW: writes a TCFeCanc as the request sent to the SAT device (ApenasTagsAplicacao) or as
// the full cancellation CF-e. Problems become alerts; the document is always written whole.

#include "fiscal/sat/dfeCFeCanc.h"
#include "fiscal/sat/dfeCFeW.h"
#include "fiscal/xml/dfeGerador.h"

#include <QString>

namespace dfeCFeCanc {

// The same options as the sale's writer.
using TGeradorOpcoes = dfeCFe::TGeradorOpcoes;

class TCFeCancW {
public:
    explicit TCFeCancW(TCFeCanc* AOwner);
    TCFeCancW(const TCFeCancW&) = delete;
    TCFeCancW& operator=(const TCFeCancW&) = delete;

    TGerador Gerador;
    TCFeCanc* CFeCanc;
    TGeradorOpcoes Opcoes;

    // True when no alert was raised. With a signature, also sets its URI.
    bool GerarXml(bool ApenasTagsAplicacao);
    QString ObterNomeArquivo() const;

private:
    bool ApenasTagsAplicacao = false;

    void GerarInfCFe();
    void GerarIde();
    void GerarEmit();
    void GerarEnderEmit();
    void GerarDest();
    void GerarTotal();
    void GerarInfAdic();
    void GerarObsFisco();
};

} // namespace dfeCFeCanc
