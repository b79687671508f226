#pragma once
// TFscIBPTax: the reader of the IBPT table, the semicolon-separated file of approximate tax rates
// per NCM/NBS/LST code that the tax-transparency body publishes. The first line is a header; each
// data line has 13 fields (code, exception, table, description, four rates, and on the first data
// line the table's validity, key, version and source).

#include "platform/comp/Component.h"
#include "platform/net/HttpPost.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

class EFscIBPTax : public Exception {
public:
    using Exception::Exception;
};

enum TFscIBPTaxTabela : int { tabNCM = 0, tabNBS = 1, tabLST = 2 };

struct TFscIBPTaxRegistro {
    QString FNCM;
    QString FExcecao;
    TFscIBPTaxTabela FTabela = tabNCM;
    QString FDescricao;
    double FFederalNacional = 0;
    double FFederalImportado = 0;
    double FEstadual = 0;
    double FMunicipal = 0;
};

class TFscIBPTaxRegistros {
public:
    int Count() const { return int(FItens.size()); }
    TFscIBPTaxRegistro* GetItem(int Index) const { return FItens.at(size_t(Index)).get(); }
    void SetItem(int Index, const TFscIBPTaxRegistro& Valor) { *FItens.at(size_t(Index)) = Valor; }
    TFscIBPTaxRegistro* New();
    void Clear() { FItens.clear(); }

private:
    std::vector<std::unique_ptr<TFscIBPTaxRegistro>> FItens;
};

using TFscIBPTaxErroImportacao = std::function<void(const QString& ALinha, const QString& AErro)>;

// Proxy, CA file and time-out (60 s for the whole download) come from THttpConexao.
class TFscIBPTax : public TFscComponent, public THttpConexao {
    Q_OBJECT
public:
    explicit TFscIBPTax(TComponent* AOwner = nullptr);
    QString About() const override { return QStringLiteral("FscIBPTax"); }

    // A named file (trimmed): missing raises; else loaded and parsed. No name and nothing loaded:
    // the download, which needs URLDownload. True when items came.
    bool AbrirTabela(const QString& AFileName);
    bool AbrirTabela(QIODevice& AConteudoArquivo);
    // A missing list (nullptr) raises.
    bool AbrirTabela(const QStringList* AConteudoArquivo);
    bool DownloadTabela();

    // The first item, in file order, with that code (or, with BuscaParcial, whose code contains
    // it), that exception and that table; codes and exceptions trimmed, without regard to case.
    TFscIBPTaxRegistro* Procurar(
        const QString& ACodigo, const QString& AEX, TFscIBPTaxTabela ATabela, bool BuscaParcial = false) const;

    // The fields of one line, the way the table's files are written.
    static QStringList SepararCampos(const QString& ALinha);

    const TFscIBPTaxRegistros& Itens() const { return FItens; }
    const QStringList& Arquivo() const { return FArquivo; }
    TDateTime VigenciaInicio() const { return FVigenciaInicio; }
    TDateTime VigenciaFim() const { return FVigenciaFim; }
    const QString& ChaveArquivo() const { return FChaveArquivo; }
    const QString& VersaoArquivo() const { return FVersaoArquivo; }
    const QString& Fonte() const { return FFonte; }

    QString URLDownload;
    TFscIBPTaxErroImportacao OnErroImportacao;

private:
    int CarregarItens();
    void NotificarErroImportacao(const QString& ALinha, const QString& AErro);
    void CarregarLinhas(const QByteArray& Conteudo);

    QStringList FArquivo;
    TFscIBPTaxRegistros FItens;
    TDateTime FVigenciaInicio;
    TDateTime FVigenciaFim;
    QString FChaveArquivo;
    QString FVersaoArquivo;
    QString FFonte;
};
