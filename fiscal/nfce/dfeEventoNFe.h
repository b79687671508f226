/*
 * Holds an event about an issued note together with the answer it received. The caller fills
 * TInfEvento and its TDetEvento, whose fields serve several event types at once, and the derived
 * getters compute codes and descriptions from them on each call. TRetInfEvento carries the
 * registration result, and a collection item keeps request and result side by side.
 */
#pragma once
// The events sent about issued notes (cancellation, correction letter, ...) and the
// registration result of each.

#include "fiscal/xml/dfeConversao.h"
#include "fiscal/xml/dfeConversaoNFe.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace dfeNFe {

// Raised by the TInfEvento getters when the body code, type code or description can't be
// determined, so reading them can throw.
class EventoException : public Exception {
public:
    using Exception::Exception;
};

struct TDestEvento {
    QString UF;
    QString CNPJCPF;
    QString idEstrangeiro;
    QString IE;
};

struct TItemPedido {
    int numItem = 0;
    double qtdeItem = 0;
};

class TDetEvento {
public:
    QString versao;
    QString descEvento;
    QString xCorrecao;
    const QString& xCondUso() const { return FxCondUso; }
    // Empty gives the fixed condition-of-use text of the correction letter.
    void SetxCondUso(const QString& Value);
    QString nProt;
    QString xJust;
    int cOrgaoAutor = 0;
    TdfeTipoAutor tpAutor = taEmpresaEmitente;
    QString verAplic;
    TDateTime dhEmi;
    TdfeTipoNFe tpNF = tnEntrada;
    QString IE;
    TDestEvento dest;
    double vNF = 0;
    double vICMS = 0;
    double vST = 0;
    QList<TItemPedido> itemPedido;
    QString idPedidoCancelado;

    static const QString& CondicaoDeUsoCCe();

private:
    QString FxCondUso;
};

class TInfEvento {
public:
    QString Id;
    // Starts as production, here and in the result's tpAmb; a test event must set it explicitly.
    TdfeTipoAmbiente tpAmbiente = taProducao;
    QString CNPJ;
    // The stored body code, else the key's state; raises when neither gives one.
    int cOrgao() const;
    void SetcOrgao(int Value) { FcOrgao = Value; }
    QString Chave;
    TDateTime DataEvento;
    TdfeTpEvento TpEvento = teCCe;
    int nSeqEvento = 0;
    // Fixed, and independent of DetEvento.versao.
    QString VersaoEvento() const { return QStringLiteral("1.00"); }
    TDetEvento DetEvento;

    QString TipoEvento() const; // the six-digit code
    QString DescEvento() const;
    static QString DescricaoTipoEvento(TdfeTpEvento Tipo);

private:
    // Zero means not set and makes cOrgao() fall back to the first two digits of Chave.
    int FcOrgao = 0;
};

class TRetInfEvento {
public:
    QString Id;
    QString NomeArquivo;
    TdfeTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cOrgao = 0;
    int cStat = 0;
    QString xMotivo;
    QString chNFe;
    TdfeTpEvento tpEvento = teCCe;
    QString xEvento;
    int nSeqEvento = 0;
    QString CNPJDest;
    QString emailDest;
    int cOrgaoAutor = 0;
    TDateTime dhRegEvento;
    QString nProt;
    QStringList chNFePend;
    QByteArray XML;
};

// The collection holds these through unique_ptr, so an item keeps its address when the vector
// grows, and removing its entry destroys both halves.
struct TInfEventoCollectionItem {
    TInfEvento InfEvento;
    TRetInfEvento RetInfEvento;
};

using TInfEventoCollection = std::vector<std::unique_ptr<TInfEventoCollectionItem>>;

} // namespace dfeNFe
