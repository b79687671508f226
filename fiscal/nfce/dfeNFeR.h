#pragma once
// TNFeR: fills a TNFe from the XML of an NF-e or NFC-e with the tag reader: a bare NFe, or an
// nfeProc holding the note and its authorisation protocol. Groups are found by their tag names
// wherever they stand. The lists of the model are replaced; a field the text lacks keeps what
// the model held, so callers read into a new note (or a copy, as TNFe::SetXMLString does).

#include "fiscal/nfce/dfeNFe.h"
#include "fiscal/xml/dfeLeitor.h"

#include <QByteArray>

namespace dfeNFe {

class TNFeR : public TPersistent {
public:
    explicit TNFeR(TNFe* AOwner);
    TNFeR(const TNFeR&) = delete;
    TNFeR& operator=(const TNFeR&) = delete;

    TLeitor Leitor; // the caller puts the text into Leitor.Arquivo
    TNFe* NFe; // not owned

    // True at the end. An Id without digits raises "Não encontrei o atributo: Id", a version that
    // is not a number "Não encontrei o atributo: versao", a text cut before the end of infNFe an
    // incomplete-document error (all before anything but the Id changes); a malformed date or
    // item number raises EConvertError.
    bool LerXml();

private:
    void LerIde();
    void LerEmit();
    void LerAvulsa();
    void LerDest();
    void LerLocais();
    void LerAutXML();
    void LerDet();
    void LerDetItem(TDetCollectionItem& Item);
    void LerDetProdListas(TProd& Prod);
    void LerDetVeicProd(TveicProd& v);
    void LerDetComb(TComb& c);
    void LerDetImposto(TDetCollectionItem& Item);
    void LerDetImpostoICMS(TICMS& c);
    void LerTotal();
    void LerTransp();
    void LerCobr();
    void LerPag();
    void LerInfAdic();
    void LerExportaCompraCana();
    void LerSignature();
    void LerInfNFeSupl();
    void LerProtNFe();

    char FAspa = '"'; // the quote of the document's attributes
};

} // namespace dfeNFe
