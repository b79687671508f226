#pragma once
// Fixtures and checks shared by the NF-e writer's tests: the sample documents, the published
// schema check through libxml2, and the pieces cut out of a written document.

#include "fiscal/nfce/dfeNFe.h"
#include "fiscal/nfce/dfeNFeW.h"
#include "tests/support/ZonaDaMaquina.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <ctime>
#include <functional>
#include <memory>

namespace nfew_teste {

// The two access keys of the sample documents (check digits worked out by hand).
inline const char* const kChaveNFCe = "35170511222333000181650010000001011123456788";
inline const char* const kChaveNFe = "35170511222333000181550010000020011876543212";

// An NFC-e of 2017-05-02 10:15 in Sao Paulo: two items, a consumer CPF, 40.00 in cash and 8.49 on
// a credit card for 38.49 (10.00 change), a QR code and a (placeholder) signature.
std::unique_ptr<dfeNFe::TNFe> NFCe(double Versao);
// An NF-e (model 55) to a company with its address, a carrier, a vehicle and a volume.
std::unique_ptr<dfeNFe::TNFe> NFe55(double Versao);
// A minimal valid 4.00 NFC-e with one item, for the tables that change one group.
std::unique_ptr<dfeNFe::TNFe> NFCeMinima();

// Writes with a fresh writer; the UTF-8 text.
QByteArray Escrever(dfeNFe::TNFe& n, QStringList* Alertas = nullptr);

// Empty when the text is valid against the schema file (in the repository's schema folder),
// else libxml2's messages.
QString ErrosDeSchema(const QByteArray& Xml, const char* Schema = "nfe_v4.00.xsd");

// The first element <Tag ...>...</Tag> of the text, whole; empty when there is none.
QByteArray Elemento(const QByteArray& Xml, const char* Tag);

// One row of a group table: a change to the minimal 4.00 NFC-e, the element compared and its text
// written by hand ("" when the element must be absent). Rows of layout 4.00 also pass the schema.
struct CasoGrupo {
    const char* nome;
    double versao;
    std::function<void(dfeNFe::TNFe&, dfeNFe::TDetCollectionItem&)> montar;
    const char* tag;
    const char* esperado;
};
void ConferirGrupo(const CasoGrupo& Caso);

// The minimal note as a model-55 NF-e, which needs a full recipient.
void ComoNFe(dfeNFe::TNFe& n);

// Sets the offsets to -03:00 for the test's life and puts the previous setting back.
class TFusoFixo {
public:
    TFusoFixo();
    ~TFusoFixo();

private:
    int FModo;
    QString FTexto;
};

using ::TZonaDaMaquina;

} // namespace nfew_teste
