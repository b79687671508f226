#pragma once
// TProcNFe: the authorisation protocol of one note (the fields of protNFe) and the texts from
// which the authorised document (nfeProc) is assembled. Every NF-e owns one.

#include "fiscal/xml/dfeConversao.h"
#include "fiscal/xml/dfeGerador.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Persistent.h"

#include <QString>

namespace dfeNFe {

class TProcNFe : public TPersistent {
public:
    TProcNFe() = default;
    TProcNFe(const TProcNFe&) = delete;
    TProcNFe& operator=(const TProcNFe&) = delete;

    // Copies every field, not the writer.
    void Assign(const TPersistent& Source) override;

    // Builds the authorised document into Gerador.ArquivoFormatoXML; problems are alerts.
    bool GerarXML();
    QString ObterNomeArquivo(bool PadraoNome = true) const;

    TGerador Gerador; // its own writer
    QString PathNFe;
    QString PathRetConsReciNFe;
    QString PathRetConsSitNFe;
    TdfeTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString chNFe;
    TDateTime dhRecbto;
    QString dhRecbtoFuso; // the offset it was read with; empty: the writer's zone rule
    QString nProt;
    QString digVal;
    int cStat = 0;
    QString xMotivo;
    QString Versao;
    QString XML_NFe;
    QString XML_prot;
};

} // namespace dfeNFe
