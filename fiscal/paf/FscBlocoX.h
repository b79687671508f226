#pragma once
// TFscBlocoX: the Bloco X documents (one per reduction Z and the stock of the day), written and
// signed over the fiscal-document base. The file holds the signed document's UTF-8 bytes: a
// single-byte copy would break the signature of any accented name.

#include "fiscal/nfce/FscDFe.h"
#include "fiscal/xml/dfeGerador.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

class EFscBlocoXException : public Exception {
public:
    using Exception::Exception;
};

enum TFscBlocoX_TipoCodigo { tpcGTIN, tpcEAN, tpcProprio };
enum TFscBlocoX_SitTributaria { stIsento, stNaoTributado, stSubstTributaria, stTributado, stISSQN };
enum TFscBlocoX_Ippt { ipptProprio, ipptTerceiros };

QString TipoCodigoToStr(TFscBlocoX_TipoCodigo t);
QString SitTributariaToStr(TFscBlocoX_SitTributaria t);
QString IpptToStr(TFscBlocoX_Ippt t);

struct TFscBlocoX_Codigo {
    TFscBlocoX_TipoCodigo Tipo = tpcGTIN;
    QString Numero;
};

class TFscBlocoX_Produto {
public:
    virtual ~TFscBlocoX_Produto() = default;
    TFscBlocoX_Codigo Codigo;
    QString Descricao;
    double ValorUnitario = 0;
    TFscBlocoX_Ippt Ippt = ipptProprio;
    double Aliquota = 0;
    QString Unidade;
    double Quantidade = 0;
    bool IndicadorArredondamento = false;
    TFscBlocoX_SitTributaria SituacaoTributaria = stIsento;
};

class TFscBlocoX_Servico : public TFscBlocoX_Produto { };

// An owning list; writing an item copies the given one into the one held.
template <class T> class TFscBlocoX_Lista {
public:
    T& Add() { return *FItens.emplace_back(std::make_unique<T>()); }
    T& Insert(int Index)
    {
        return **FItens.insert(FItens.begin() + std::clamp<qsizetype>(Index, 0, Count()), std::make_unique<T>());
    }
    T& Items(int Index) const { return *FItens.at(size_t(Index)); }
    void SetItems(int Index, const T& Valor) { *FItens.at(size_t(Index)) = Valor; }
    int Count() const { return int(FItens.size()); }
    void Clear() { FItens.clear(); }

private:
    std::vector<std::unique_ptr<T>> FItens;
};

using TFscBlocoX_Produtos = TFscBlocoX_Lista<TFscBlocoX_Produto>;
using TFscBlocoX_Servicos = TFscBlocoX_Lista<TFscBlocoX_Servico>;

class TFscBlocoX_Totalizador {
public:
    QString Identificacao;
    double Valor = 0;
    TFscBlocoX_Produtos Produtos;
    TFscBlocoX_Servicos Servicos;
};

using TFscBlocoX_Totalizadores = TFscBlocoX_Lista<TFscBlocoX_Totalizador>;

struct TFscBlocoX_Estabelecimento {
    QString Cnpj, Ie, NomeEmpresarial;
};

struct TFscBlocoX_PafECF {
    QString Versao, NumeroCredenciamento, NomeComercial, NomeEmpresarialDesenvolvedor, CnpjDesenvolvedor;
};

struct TFscBlocoX_ECF {
    QString Versao, NumeroCredenciamento, NumeroFabricacao, Modelo, Marca, Caixa, Tipo;
};

class TFscBlocoX;

class TFscBlocoX_BaseFile {
public:
    explicit TFscBlocoX_BaseFile(TFscBlocoX* AOwner);
    virtual ~TFscBlocoX_BaseFile() = default;
    TFscBlocoX_BaseFile(const TFscBlocoX_BaseFile&) = delete;
    TFscBlocoX_BaseFile& operator=(const TFscBlocoX_BaseFile&) = delete;

    virtual void GerarXML(bool Assinar);
    // GerarXML, then the signed document when there is one (else the unsigned one) replaces the
    // file whole, UTF-8 and CR LF; a failure leaves what was there.
    virtual void SaveToFile(const QString& AXmlFileName, bool AAssinar);

    const QByteArray& XMLOriginal() const { return FXMLOriginal; }
    const QByteArray& XMLAssinado() const { return FXMLAssinado; }
    const QStringList& Alertas() const { return FGerador.ListaDeAlertas; }

protected:
    // Clears both documents and the writer, which takes the layout's comma and keeps accents.
    void Iniciar();
    void GerarEstabelecimentoEPafECF();
    // Declaration, the signature when asked; fills FXMLOriginal and FXMLAssinado.
    void Concluir(const QString& DocElement, bool Assinar);
    void Gravar(const QString& AXmlFileName);

    TFscBlocoX* FFscBlocoX;
    TGerador FGerador;
    QByteArray FXMLOriginal;
    QByteArray FXMLAssinado;
};

class TFscBlocoX_ReducaoZ : public TFscBlocoX_BaseFile {
public:
    using TFscBlocoX_BaseFile::TFscBlocoX_BaseFile;
    void GerarXML(bool Assinar) override;
    void SaveToFile(const QString& AXmlFileName, bool AAssinar) override;

    TDateTime DataReferencia;
    int CRZ = 0, COO = 0, CRO = 0;
    double VendaBrutaDiaria = 0, GT = 0;
    TFscBlocoX_Totalizadores TotalizadoresParciais;
};

class TFscBlocoX_Estoque : public TFscBlocoX_BaseFile {
public:
    using TFscBlocoX_BaseFile::TFscBlocoX_BaseFile;
    void GerarXML(bool Assinar) override;
    void SaveToFile(const QString& AXmlFileName, bool AAssinar) override;

    TDateTime DataReferenciaInicial, DataReferenciaFinal;
    TFscBlocoX_Produtos Produtos;
};

class TConfiguracoesBlocoX : public TConfiguracoes {
public:
    explicit TConfiguracoesBlocoX(TComponent* AOwner);
    void Assign(const TConfiguracoes& DeConfiguracoes) override;
};

class TFscBlocoX : public TFscDFe {
    Q_OBJECT
public:
    explicit TFscBlocoX(TComponent* AOwner = nullptr);
    ~TFscBlocoX() override;

    QString About() const override { return QStringLiteral("FscBlocoX Ver: 1.1.0a"); }
    TConfiguracoesBlocoX* Configuracoes() const { return static_cast<TConfiguracoesBlocoX*>(TFscDFe::Configuracoes()); }

    TFscBlocoX_PafECF PafECF;
    TFscBlocoX_Estabelecimento Estabelecimento;
    TFscBlocoX_ECF ECF;
    TFscBlocoX_ReducaoZ& ReducoesZ() { return *FReducoesZ; }
    TFscBlocoX_Estoque& Estoque() { return *FEstoque; }

private:
    std::unique_ptr<TFscBlocoX_ReducaoZ> FReducoesZ;
    std::unique_ptr<TFscBlocoX_Estoque> FEstoque;
};
