#pragma once
// TSignature: the four variable values of an enveloped XML-DSig signature and the standard
// Signature element written around them. It computes nothing; signing happens elsewhere.

#include "fiscal/xml/dfeGerador.h"

#include <QString>

class TSignature {
public:
    TSignature() = default;
    TSignature(const TSignature&) = delete;
    TSignature& operator=(const TSignature&) = delete;

    TGerador Gerador; // its own writer; the block is left in Gerador.ArquivoFormatoXML
    // The writers set the key digits of the document's Id ("#NFe" is put in front); the
    // readers store the attribute as found ("#CFe..."), which is then written as it stands.
    QString URI;
    QString DigestValue;
    QString SignatureValue;
    QString X509Certificate;

    void Clear();
    void Assign(const TSignature& Source); // the four texts, not the writer
    // Writes the block (replacing the previous one); true when the writer has no alert.
    bool GerarXML();
};
