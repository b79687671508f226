#pragma once
// The simulated device's checking and completion of a sale and of a cancellation.

#include "satsim_util.h"

#include <string>

namespace satsim {

// What the device knows of itself when it issues a document.
struct Emissor {
    std::string cUF; // two digits, from the activation
    std::string CNPJ; // issuer, from the activation
    std::string nserieSAT; // nine digits
    std::string tpAmb;
    std::string cRegTrib; // empty: taken from the items' ICMS groups
    std::string xNome, xFant, xLgr, nro, xCpl, xBairro, xMun, CEP;
    std::string signCNPJs; // software house + issuer CNPJs linked to the signature
    std::string signAC;
    std::string cNF; // fixed random part of the keys (tests); empty: drawn
};

// A sale checked and completed. `reason` holds why it was refused when `ok` is false;
// `code` is then the suffix of the refusal (3 not linked, 4 link mismatch, 10 content).
struct Emitida {
    bool ok = false;
    int code = 0;
    std::string reason;
    std::string xml; // signed CF-e, UTF-8 with its declaration
    std::string chave;
    std::string vCFe;
    std::string CNPJCPF;
    std::string assinaturaQRCODE;
    std::string stamp; // AAAAMMDDhhmmss
};

// nCFe: the document number to use; moment: the device's clock.
Emitida EmitirCFe(const std::string& dados, const Emissor& emissor, int nCFe, int64_t moment);

// Cancels the sale held in `vendaXml` (the signed CF-e) with the application's request.
Emitida EmitirCancelamento(const std::string& chave, const std::string& dados, const std::string& vendaXml,
    const Emissor& emissor, int nCFe, int64_t moment);

std::string ChaveCFe(
    const std::string& cUF, int64_t moment, const std::string& CNPJ, const std::string& nserieSAT, int nCFe, int cNF);
int DigitoMod11(const std::string& digits);

} // namespace satsim
