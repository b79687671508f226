#pragma once
// The request documents of the NF-e web services. Bad values never raise: they become alerts
// in the writer's list, and the authority's answer decides.

#include "fiscal/nfce/dfeEventoNFe.h"
#include "fiscal/nfce/dfeRetornosNFe.h"
#include "fiscal/xml/dfeGerador.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace dfeNFe {

class TConsStatServ {
public:
    TGerador Gerador;
    TdfeTipoAmbiente tpAmb = taProducao;
    int cUF = 0;
    QString Versao;
    bool GerarXML();
    QString ObterNomeArquivo() const;
};

class TConsSitNFe {
public:
    TGerador Gerador;
    TdfeTipoAmbiente tpAmb = taProducao;
    QString chNFe;
    QString Versao;
    bool GerarXML();
    QString ObterNomeArquivo() const;
};

class TConsReciNFe {
public:
    TGerador Gerador;
    TdfeTipoAmbiente tpAmb = taProducao;
    QString nRec;
    QString Versao;
    bool GerarXML();
    QString ObterNomeArquivo() const;
};

class TinutNFe {
public:
    TGerador Gerador;
    TdfeTipoAmbiente tpAmb = taProducao;
    int cUF = 0;
    int ano = 0;
    QString CNPJ;
    int modelo = 0;
    int serie = 0;
    int nNFIni = 0;
    int nNFFin = 0;
    QString xJust;
    QString Versao;
    QString IDInutilizacao; // set by GerarXML
    bool GerarXML();
    QString ObterNomeArquivo() const;
    // Reads a saved request (and its answer, when the text holds one) back.
    bool LerXML(const QString& CaminhoArquivo);
    bool LerXMLFromString(const QByteArray& Texto);
    TRetInutNFe RetInutNFe;
};

class TEventoNFe {
public:
    TGerador Gerador;
    int idLote = 0;
    QString Versao;
    TInfEventoCollection Evento;
    TInfEventoCollectionItem& AdicionarEvento();
    bool GerarXML();
    QString ObterNomeArquivo(TdfeTpEvento tpEvento) const;
    // Reads a saved event (and its result, when the text holds one) back as one more event.
    bool LerXML(const QString& CaminhoArquivo);
    bool LerXMLFromString(const QByteArray& Texto);
};

// The batch the sending service posts: the NFe element of each signed note under enviNFe.
QByteArray TextoEnviNFe(const QString& Versao, const QString& Lote, bool ComIndSinc, bool Sincrono,
    const QList<QByteArray>& NotasAssinadas);

} // namespace dfeNFe
