#pragma once
// TSignature: the four variable values of an enveloped XML-DSig signature and the standard
// Signature element written around them. It computes nothing; signing happens elsewhere.

#include "fiscal/xml/dfeConversao.h"

#include <QString>
#include <memory>

class TGerador;

class TSignature {
public:
    TSignature();
    ~TSignature();
    TSignature(const TSignature&) = delete;
    TSignature& operator=(const TSignature&) = delete;

    // Its own writer; the block is left in Gerador().ArquivoFormatoXML. Held apart so that the
    // document models' users do not depend on the writer's header.
    TGerador& Gerador() { return *FGerador; }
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

private:
    std::unique_ptr<TGerador> FGerador;
};

// Whether a document's signature block is written under the option Tag.
bool GerarAssinatura(TdfeTagAssinatura Tag, const TSignature& Assinatura);
