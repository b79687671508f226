#pragma once
// TCFeR: fills a TCFe from CF-e XML with the tag reader: the signed document the SAT device
// returns, or the application's part the writer produced (then only what that form carries
// changes, and the lists are replaced).

#include "fiscal/sat/dfeCFe.h"
#include "fiscal/xml/dfeLeitor.h"

#include <QByteArray>
#include <QString>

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
};

} // namespace dfeCFe
