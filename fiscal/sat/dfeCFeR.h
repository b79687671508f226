#pragma once
// TCFeR: fills a TCFe from CF-e XML with the tag reader: the signed document the SAT device
// returns, or the application's part the writer produced (then only what that form carries
// changes, and the lists are replaced).

#include "fiscal/sat/dfeCFe.h"
#include "fiscal/xml/dfeLeitor.h"

#include <QByteArray>
#include <QString>

namespace dfeCFe {

// Text values of a document that may come as the device sends it (UTF-8) or as the program's
// own 8-bit text: valid UTF-8 holding other than ASCII is decoded as UTF-8, anything else as
// Windows-1252. Numbers and codes are ASCII and need none of this.
class TTextoXML {
public:
    explicit TTextoXML(const QByteArray& Documento);
    bool Utf8() const { return FUtf8; }
    QString Campo(TLeitor& Leitor, const QString& Tag) const; // rCampo(tcStr) decoded
    QString Atributo(TLeitor& Leitor, const QString& Nome) const; // rAtributo decoded
    QString CNPJCPF(TLeitor& Leitor) const; // CNPJ, else CPF

private:
    bool FUtf8 = false;
};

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
