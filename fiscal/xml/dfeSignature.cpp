/*
 * Produces one Signature block by walking the element tree from top to bottom into the writer that
 * each TSignature owns. The algorithm identifiers are fixed constants, while the reference,
 * digest, signature and certificate come from the public fields, which must therefore be filled
 * before GerarXML is called. GerarAssinatura is a separate decision: it looks at which texts are
 * filled and writes nothing itself.
 */
#include "fiscal/xml/dfeSignature.h"

#include "fiscal/xml/dfeGerador.h"

namespace {
const QString kDSig = QStringLiteral("http://www.w3.org/2000/09/xmldsig#");
const QString kC14N = QStringLiteral("http://www.w3.org/TR/2001/REC-xml-c14n-20010315");

// The text carries its own closing slash, which is why no "/DigestMethod" or similar group follows
// these elements in GerarXML.
QString Algoritmo(const QString& elemento, const QString& id)
{
    return elemento + QStringLiteral(" Algorithm=\"") + id + QStringLiteral("\"/");
}
} // namespace

TSignature::TSignature()
    : FGerador(std::make_unique<TGerador>())
{
}

// Defined here, where TGerador is a complete type: the header only declares it, and the unique_ptr
// needs the full definition to delete it.
TSignature::~TSignature() = default;

void TSignature::Clear()
{
    // The writer is left alone, so a block written earlier stays in ArquivoFormatoXML until the
    // next GerarXML.
    URI.clear();
    DigestValue.clear();
    SignatureValue.clear();
    X509Certificate.clear();
}

void TSignature::Assign(const TSignature& Source)
{
    if (&Source == this)
        return;
    URI = Source.URI;
    DigestValue = Source.DigestValue;
    SignatureValue = Source.SignatureValue;
    X509Certificate = Source.X509Certificate;
}

bool TSignature::GerarXML()
{
    TGerador& g = *FGerador;
    g.ArquivoFormatoXML.clear();
    // The self-closed elements never leave the group path; a block written again starts it
    // afresh (a document kept for the whole session would otherwise grow it at every sale).
    g.FTagNivel.clear();
    g.Opcoes.TagVaziaNoFormatoResumido = false;
    // The self-closed elements are written as opening groups; these entries keep the
    // indentation in step when it is on.
    g.FIgnorarTagIdentacao = QStringLiteral("|Reference URI|SignatureMethod|Transform Algorithm=\"http://www.w3.org/TR"
                                            "|/Transforms|/Reference|");

    // The bare digits 3524 become "#NFe3524", while "#CFe3524" passes unchanged.
    const QString referencia = URI.startsWith(QLatin1Char('#')) ? URI : QStringLiteral("#NFe") + URI;

    g.wGrupo(QStringLiteral("Signature xmlns=\"") + kDSig + QLatin1Char('"'), QStringLiteral("XS01"));
    g.wGrupo(QStringLiteral("SignedInfo"), QStringLiteral("XS02"));
    g.wGrupo(Algoritmo(QStringLiteral("CanonicalizationMethod"), kC14N), QStringLiteral("XS03"));
    g.wGrupo(Algoritmo(QStringLiteral("SignatureMethod"), kDSig + QStringLiteral("rsa-sha1")), QStringLiteral("XS05"));
    g.wGrupo(QStringLiteral("Reference") + AtributoXML(QStringLiteral("URI"), referencia), QStringLiteral("XS07"));
    g.wGrupo(QStringLiteral("Transforms"), QStringLiteral("XS10"));
    // The order of the transforms is part of the signature's meaning: the Signature element is
    // taken out first and what remains is canonicalized. Swapping the two groups would describe a
    // different digest input.
    g.wGrupo(
        Algoritmo(QStringLiteral("Transform"), kDSig + QStringLiteral("enveloped-signature")), QStringLiteral("SX12"));
    g.wGrupo(Algoritmo(QStringLiteral("Transform"), kC14N), QStringLiteral("SX12"));
    g.wGrupo(QStringLiteral("/Transforms"));
    g.wGrupo(Algoritmo(QStringLiteral("DigestMethod"), kDSig + QStringLiteral("sha1")), QStringLiteral("XS15"));
    g.wCampo(tcStr, QStringLiteral("XS17"), QStringLiteral("DigestValue"), 0, 999, 1, DigestValue,
        QStringLiteral("Digest Value"), false);
    g.wGrupo(QStringLiteral("/Reference"));
    g.wGrupo(QStringLiteral("/SignedInfo"));
    g.wCampo(tcStr, QStringLiteral("XS18"), QStringLiteral("SignatureValue"), 0, 999, 1, SignatureValue,
        QStringLiteral("Signature Value"), false);
    g.wGrupo(QStringLiteral("KeyInfo"), QStringLiteral("XS19"));
    g.wGrupo(QStringLiteral("X509Data"), QStringLiteral("XS20"));
    g.wCampo(tcStr, QStringLiteral("XS21"), QStringLiteral("X509Certificate"), 0, 999, 1, X509Certificate,
        QStringLiteral("X509 Certificate"), false);
    g.wGrupo(QStringLiteral("/X509Data"));
    g.wGrupo(QStringLiteral("/KeyInfo"));
    g.wGrupo(QStringLiteral("/Signature"));
    return g.ListaDeAlertas.isEmpty();
}

bool GerarAssinatura(TdfeTagAssinatura Tag, const TSignature& s)
{
    // A partly filled signature makes both flags false. With a digest but no certificate, for
    // example, neither taSomenteSeAssinada nor taSomenteParaNaoAssinada writes the block. URI
    // plays no part in the choice.
    const bool todos = !s.DigestValue.isEmpty() && !s.SignatureValue.isEmpty() && !s.X509Certificate.isEmpty();
    const bool nenhum = s.DigestValue.isEmpty() && s.SignatureValue.isEmpty() && s.X509Certificate.isEmpty();
    switch (Tag) {
    case taSempre:
        return true;
    case taNunca:
        return false;
    case taSomenteSeAssinada:
        return todos;
    case taSomenteParaNaoAssinada:
        return nenhum;
    }
    // Reached by a Tag value outside the four cases.
    return false;
}
