#pragma once
// TCFeCancR: fills a TCFeCanc from the cancellation CF-e the SAT device returns.

#include "fiscal/sat/dfeCFeCanc.h"
#include "fiscal/xml/dfeLeitor.h"

namespace dfeCFeCanc {

class TCFeCancR {
public:
    explicit TCFeCancR(TCFeCanc* AOwner);
    TCFeCancR(const TCFeCancR&) = delete;
    TCFeCancR& operator=(const TCFeCancR&) = delete;

    TLeitor Leitor; // the caller puts the text into Leitor.Arquivo
    TCFeCanc* CFeCanc;

    // Clears the document and reads it; true at the end. A text without its closing
    // </CFeCanc> raises before anything changes; a malformed date raises EConvertError.
    bool LerXml();
};

} // namespace dfeCFeCanc
