#pragma once
// What the two SPED builders (EFD ICMS/IPI and EFD-Contribuições) read the same way.

#include "platform/sys/DateTime.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QProgressBar;
class TClientDataSet;
class TField;
class TSQLQuery;

namespace rotinas_sped {

// The caller's window parts a builder reports to (each optional) and the pulse that keeps that
// window painted while the month is read.
class TAvisosSPED {
public:
    QLabel* sLbMensagem = nullptr;
    QLabel* sLBBlocos = nullptr;
    QProgressBar* sProgressBar1 = nullptr;
    QProgressBar* sProgressBar2 = nullptr;

protected:
    TAvisosSPED();
    void Mensagem(const QString& texto);
    void Progresso(int posicao, int maximo);
    void Pulsa(); // pumps the caller's messages at most every 50 ms
    // The rows a step walks, for the caller's bar and message: counted by the server, so only
    // when someone watches (0 otherwise).
    int LinhasDoPasso(TSQLQuery& q) const;

private:
    QElapsedTimer FPulso;
};

// The whole file read in one read-only snapshot of the shared connection: every block sees the
// same sales, whatever is sold or cancelled while it is built. Ended (rolled back) with the scope.
class TLeituraInstantanea {
public:
    TLeituraInstantanea();
    ~TLeituraInstantanea();
    TLeituraInstantanea(const TLeituraInstantanea&) = delete;
    TLeituraInstantanea& operator=(const TLeituraInstantanea&) = delete;

private:
    quint32 FID = 0;
};

// The rows of one query for all the period's documents, walked beside the documents' query: one
// execution for the month instead of one per document. The query orders by the documents' own
// order, its columns doc_data and doc_id first, as the documents query orders by date and id.
class TLinhasDosDocumentos {
public:
    // q open.
    explicit TLinhasDosDocumentos(TSQLQuery& q);
    // Passes over the rows of the documents before (data, id).
    void Posiciona(TDateTime data, qint64 id);
    // The current row is the document's.
    bool DoDocumento(qint64 id) const;

private:
    TSQLQuery& FQ;
    TField* FData;
    TField* FId;
};

// An open query's fields by name, each looked up once instead of once per row (the query stays
// open while this lives).
class TCamposLidos {
public:
    explicit TCamposLidos(TSQLQuery& q);
    TField* operator()(const char* nome);
    double Valor(const char* nome);
    QString Texto(const char* nome);

private:
    TSQLQuery& FQ;
    std::vector<std::pair<const char*, TField*>> FCampos;
};

// A text column as a GROUP BY key: NULL apart and before every value, trailing blanks ignored.
std::pair<bool, QString> ChaveGrupo(const TField& f);

// A product's unit, NCM and description, read once per build however many item rows name it:
// joining the products to each of a month's item rows cost more than reading the rows themselves.
class TProdutosLidos {
public:
    struct TDados {
        QString unidade, ncm, descricao; // as stored; empty for a product that is not there
        bool existe = false;
    };
    TProdutosLidos();
    ~TProdutosLidos();
    const TDados& Produto(qint64 id); // valid until the next call
    // 0200's DESCR_ITEM, an obligatory field: the document line's description, or the product's
    // (trimmed) where the line has none.
    QString Descricao(qint64 id, const QString& DaLinha);

private:
    std::unique_ptr<TSQLQuery> FQ;
    QHash<qint64, TDados> FLidos;
};

// The tax sums of a document's items (alias i), as both files' item lists read them: discount,
// ICMS, ICMS-ST, IPI, PIS and COFINS bases and values.
QString SomasTributosItens();

// PIS and COFINS situation codes of the published table (67 among them).
bool CSTPisCofinsPublicado(int n);

// The field's text, trimmed; empty when the dataset is closed or empty or has no such field.
QString TextoCds(TClientDataSet& cds, const char* campo);
// A municipality code as the layouts take it, the 7-digit IBGE code. Without one (empty, zero or
// anything but seven digits) the file stops, naming the register and whose code it is (Dono:
// "empresa", "contador", "participante C00037 - Nome").
qint64 CodigoMunicipio(const QString& texto, const char* Registro, const QString& Dono);
// A note the authority authorised: on its first send (100) or on a later one, after it was issued
// offline (150). Either is a sale in every file.
bool StatusAutorizado(const QString& status);
// The same codes as an SQL list of texts, "('100', '150')", for the queries over STATUS_NFE.
QString ListaSqlStatusAutorizado();
// Status filter: a row whose status_nfe is neither empty nor an authorisation is skipped.
bool StatusAceito(TSQLQuery& q);
// The same filter as an SQL line over the table alias's STATUS_NFE ("and (... p.status_nfe ...)"): a
// document without a note status (a coupon, a note typed by hand) or with an authorised note.
QString SqlStatusAceito(const QString& Tabela);
// A select column over the order alias p, "a_prazo": null when the sale was paid at once (C100
// IND_PGTO 0), 1 when it left the customer instalments to receive (contas of tipo 0).
QString SqlVendaAPrazo();
// A document number stored as text: non-numeric raises the conversion error.
qint64 NumeroDocumento(const QString& texto);
// Whole days: :pDatai the first day's start, :pDataLimite the start of the day after the last.
void ParamsDia(TSQLQuery& q, TDateTime primeiro, TDateTime ultimo);

} // namespace rotinas_sped
