/*
 * Holds the results of the authority's answers, one class for each kind, each with its own reader.
 * The caller puts the text into Leitor.Arquivo, calls LerXml (LerXML for the batch receipt) and
 * then uses the fields. TRetConsSitNFe is the widest: it gathers the note's protocol, its
 * cancellation and its events from one answer. A cStat of 0 is the starting value, before any code
 * was read.
 */
#pragma once
// Readers of the tax authority's answers. Answers come from outside: a reader never raises; a
// missing root or a failure while reading gives False with what was read so far.

#include "fiscal/nfce/dfeEventoNFe.h"
#include "fiscal/nfce/dfeProcNFe.h"
#include "fiscal/xml/dfeLeitor.h"

#include <QList>
#include <memory>
#include <vector>

namespace dfeNFe {

class TRetConsStatServ {
public:
    TLeitor Leitor;
    QString versao;
    TdfeTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    TDateTime dhRecbto;
    int tMed = 0;
    TDateTime dhRetorno;
    QString xObs;
    bool LerXml();
};

struct TInfREC {
    QString nRec;
    TDateTime dhRecbto;
    int tMed = 0;
};

class TretEnvNFe {
public:
    TLeitor Leitor;
    QString versao;
    TdfeTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    TInfREC infRec;
    bool LerXml();
};

struct TProtNFeCollectionItem {
    TdfeTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString chNFe;
    TDateTime dhRecbto;
    QString nProt;
    QString digVal;
    int cStat = 0;
    QString xMotivo;
    // The protNFe element as received, kept even when its inner fields could not be found.
    QByteArray XMLprotNFe;
};

class TRetConsReciNFe {
public:
    TLeitor Leitor;
    QString versao;
    TdfeTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString nRec;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    int cMsg = 0;
    QString xMsg;
    // Filled only when cStat is 104, one item for each protocol in document order.
    QList<TProtNFeCollectionItem> ProtNFe;
    bool LerXML();
};

class TRetCancNFe {
public:
    TLeitor Leitor;
    QString versao;
    TdfeTipoAmbiente tpAmb = taProducao;
    TDateTime dhRecbto;
    int cStat = 0;
    int cUF = 0;
    QString chNFE;
    QString verAplic;
    QString nProt;
    QString xMotivo;
    bool LerXml();
};

class TRetInfEventoCollectionItem {
public:
    TRetInfEvento RetInfEvento;
};

class TRetEventoNFe {
public:
    TLeitor Leitor;
    int idLote = 0;
    QString versao;
    TdfeTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    int cOrgao = 0;
    QString xMotivo;
    QList<TRetInfEventoCollectionItem> retEvento;
    // The event as sent, filled only when the text holds it; retEvento has the results.
    TInfEvento InfEvento;
    QByteArray XML;
    bool LerXml();
};

struct TRetEventoNFeCollectionItem {
    // The pointer makes the item movable but not copyable, which is why the list of them is a
    // std::vector. An item moved from holds null.
    std::unique_ptr<TRetEventoNFe> RetEventoNFe = std::make_unique<TRetEventoNFe>();
};

class TRetConsSitNFe {
public:
    TLeitor Leitor;
    QString versao;
    TdfeTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString nRec;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    TDateTime dhRecbto;
    QString chNFe;
    TProcNFe protNFe;
    // Filled by the outer read through the outer reader, so its own Leitor is not used; cStat 0
    // means no cancellation.
    TRetCancNFe retCancNFe;
    std::vector<TRetEventoNFeCollectionItem> procEventoNFe;
    QByteArray XMLprotNFe;
    bool LerXml();
};

class TRetInutNFe {
public:
    TLeitor Leitor;
    QString versao;
    QString Id;
    TdfeTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    QString xJust;
    int cUF = 0;
    int ano = 0;
    QString CNPJ;
    int Modelo = 0;
    int Serie = 0;
    int nNFIni = 0;
    int nNFFin = 0;
    TDateTime dhRecbto;
    QString nProt;
    bool LerXml();
};

} // namespace dfeNFe
