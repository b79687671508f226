#pragma once
// TRedeR: reads a SAT network configuration XML into a TRede.

#include "fiscal/sat/dfeRede.h"
#include "fiscal/xml/dfeLeitor.h"

namespace dfeRede {

class TRedeR {
public:
    explicit TRedeR(TRede* AOwner);
    TRedeR(const TRedeR&) = delete;
    TRedeR& operator=(const TRedeR&) = delete;

    TLeitor Leitor; // the caller puts the text into Leitor.Arquivo
    TRede* Rede;

    // Clears the settings and reads every element; always true.
    bool LerXml();
};

} // namespace dfeRede
