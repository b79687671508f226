#pragma once
// TCFe: one CF-e (the consumer receipt a SAT device issues, model 59) held as a tree of plain
// objects. It computes and checks nothing: the sale builder fills the application's part, the
// writer (dfeCFeW) turns the tree into XML, and the device's signed document is read back into
// it (dfeCFeR). The group classes share their names with the NF-e model, hence the namespace.
//
// The XML it last wrote or read, and the ways to text and files, are the document base's.

#include "fiscal/xml/dfeConversao.h"
#include "fiscal/xml/dfeDocumento.h"
#include "fiscal/xml/dfeSignature.h"
#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace dfeCFe {

// A list that owns its entries: Add gives a fresh entry that stays where it is until the list
// is cleared; copying a list copies every entry.
template <typename T> class TColecao {
public:
    TColecao() = default;
    TColecao(const TColecao& o) { *this = o; }
    TColecao(TColecao&&) noexcept = default;
    TColecao& operator=(TColecao&&) noexcept = default;
    TColecao& operator=(const TColecao& o)
    {
        if (this == &o)
            return *this;
        FItens.clear();
        FItens.reserve(o.FItens.size());
        for (const auto& i : o.FItens)
            FItens.push_back(std::make_unique<T>(*i));
        return *this;
    }

    T& Add()
    {
        FItens.push_back(std::make_unique<T>());
        return *FItens.back();
    }
    T& Items(int i) { return *FItens.at(size_t(i)); }
    const T& Items(int i) const { return *FItens.at(size_t(i)); }
    // Copies Value into the entry at i.
    void SetItems(int i, const T& Value) { *FItens.at(size_t(i)) = Value; }
    int Count() const { return int(FItens.size()); }
    void Clear() { FItens.clear(); }

private:
    std::vector<std::unique_ptr<T>> FItens;
};

class TInfCFe {
public:
    double versao = 0;
    double versaoDadosEnt = 0;
    int versaoSB = 0;
    QString ID; // the 44 digits of the key, without "CFe"

    void Clear();
};

// One stored date-time seen as a date (dEmi) and a time of day (hEmi): setting one keeps the
// other half. The writers take hEmi from the whole moment, so 00:00:00 of a day is written; only
// the zero moment has no time.
class TDataHoraEmissao {
public:
    TDateTime dEmi() const;
    TDateTime hEmi() const;
    void SetdEmi(TDateTime Value);
    void SethEmi(TDateTime Value);
    TDateTime DataHora() const { return FDataHora; }
    void SetDataHora(TDateTime Value) { FDataHora = Value; }

private:
    TDateTime FDataHora;
};

class Tide : public TDataHoraEmissao {
public:
    int cUF = 0;
    int cNF = 0;
    int modelo = 0;
    int nserieSAT = 0;
    int nCFe = 0;
    int cDV = 0;
    TdfeTipoAmbiente tpAmb = taHomologacao;
    QString CNPJ; // of the software house
    QString signAC;
    QString assinaturaQRCODE;
    int numeroCaixa = 0;

    void Clear(); // identification to defaults, then ClearSessao
    void ClearSessao(); // only what changes with every sale
};

class TenderEmit {
public:
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    QString xMun;
    int CEP = 0;

    void Clear();
};

class TEmit {
public:
    QString CNPJ;
    QString xNome;
    QString xFant;
    TenderEmit EnderEmit;
    QString IE;
    QString IM;
    TdfeRegTrib cRegTrib = RTSimplesNacional;
    TdfeRegTribISSQN cRegTribISSQN = RTISSNenhum;
    TdfeindRatISSQN indRatISSQN = irSim;

    void Clear();
};

class TDest {
public:
    QString CNPJCPF;
    QString xNome;

    void Clear();
};

class TEntrega {
public:
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    QString xMun;
    QString UF;

    void Clear();
};

class TobsFiscoDetCollectionItem {
public:
    QString xCampoDet;
    QString xTextoDet;
};
using TobsFiscoDetCollection = TColecao<TobsFiscoDetCollectionItem>;

class TProd {
public:
    QString cProd;
    QString cEAN;
    bool EhCombustivel = false;
    // The value cut to the cent (indRegra T) whatever the item, as the till charges it; fuel is
    // always cut.
    bool Truncado = false;
    QString xProd;
    QString NCM;
    QString CEST;
    QString CFOP;
    QString uCom;
    Currency qCom;
    double vUnCom = 0;
    Currency vProd;
    TdfeindRegra indRegra = irArredondamento;
    Currency vDesc;
    Currency vOutro;
    Currency vItem;
    Currency vRatDesc;
    Currency vRatAcr;
    TobsFiscoDetCollection obsFiscoDet;

    void Clear();
};

class TICMS {
public:
    TdfeOrigemMercadoria orig = oeNacional;
    TdfeCSTIcms CST = cst00;
    TdfeCSOSNIcms CSOSN = csosnVazio;
    Currency pICMS;
    Currency vICMS;

    void Clear();
};

class TPIS {
public:
    TdfeCstPis CST = pis01;
    Currency vBC;
    Currency pPIS;
    Currency vPIS;
    Currency qBCProd;
    Currency vAliqProd;

    void Clear();
};

class TPISST {
public:
    Currency vBc;
    Currency pPis;
    Currency qBCProd;
    Currency vAliqProd;
    Currency vPIS;

    void Clear();
};

class TCOFINS {
public:
    TdfeCstCofins CST = cof01;
    Currency vBC;
    Currency pCOFINS;
    Currency vCOFINS;
    Currency vAliqProd;
    Currency qBCProd;

    void Clear();
};

class TCOFINSST {
public:
    Currency vBC;
    Currency pCOFINS;
    Currency qBCProd;
    Currency vAliqProd;
    Currency vCOFINS;

    void Clear();
};

class TISSQN {
public:
    Currency vDeducISSQN;
    Currency vBC;
    Currency vAliq;
    Currency vISSQN;
    int cMunFG = 0;
    QString cListServ;
    QString cServTribMun;
    int cNatOp = 0; // above 0: the item is a service
    TdfeindIncentivo indIncFisc = iiNao;

    void Clear();
};

class TImposto {
public:
    Currency vItem12741;
    TICMS ICMS;
    TPIS PIS;
    TPISST PISST;
    TCOFINS COFINS;
    TCOFINSST COFINSST;
    TISSQN ISSQN;

    void Clear();
};

class TDetCollectionItem {
public:
    int nItem = 0; // set by whoever fills the item, never by the list
    TProd Prod;
    TImposto Imposto;
    QString infAdProd;
};
using TDetCollection = TColecao<TDetCollectionItem>;

class TICMSTot {
public:
    Currency vICMS;
    Currency vProd;
    Currency vDesc;
    Currency vPIS;
    Currency vCOFINS;
    Currency vPISST;
    Currency vCOFINSST;
    Currency vOutro;

    void Clear();
};

class TISSQNtot {
public:
    Currency vBC;
    Currency vISS;
    Currency vPIS;
    Currency vCOFINS;
    Currency vPISST;
    Currency vCOFINSST;

    void Clear();
};

class TDescAcrEntr {
public:
    Currency vDescSubtot;
    Currency vAcresSubtot;

    void Clear();
};

class TTotal {
public:
    TICMSTot ICMSTot;
    Currency vCFe;
    TISSQNtot ISSQNtot;
    TDescAcrEntr DescAcrEntr;
    Currency vCFeLei12741;

    void Clear();
};

class TMPCollectionItem {
public:
    TdfeCodigoMP cMP = mpDinheiro;
    Currency vMP;
    int cAdmC = 0;
};

class TMPCollection : public TColecao<TMPCollectionItem> {
public:
    Currency vTroco;

    void Clear(); // the entries and the change
};

class TobsFiscoCollectionItem {
public:
    QString xCampo;
    QString xTexto;
};
using TobsFiscoCollection = TColecao<TobsFiscoCollectionItem>;

class TInfAdic {
public:
    QString infCpl;
    TobsFiscoCollection obsFisco;

    void Clear();
};

class TCFe : public TdfeDocumento {
public:
    TCFe();
    ~TCFe() override;

    // Writer option, set here once; neither Clear touches it (nor the base's options).
    bool AjustarTagNro = true;

    TInfCFe infCFe;
    Tide ide;
    TEmit Emit;
    TDest Dest;
    TEntrega Entrega;
    TDetCollection Det;
    TTotal Total;
    TMPCollection Pagto;
    TInfAdic InfAdic;
    TSignature signature;

    // Deep copy of the content, the writer options and the XML held.
    void Assign(const TCFe& Source);

    void Clear(); // a new document: also the versions, the key, the fixed identification, the emitter
    void ClearSessao(); // a new sale on the same device and emitter

protected:
    QByteArray Escrever(bool ApenasTagsAplicacao) override;
    // Reads into a copy, so that a text that turns out bad half-way changes nothing.
    void Ler(const QByteArray& Xml) override;

private:
    void Assumir(TCFe& Lido);
};

// Layout versions compared in hundredths, so 0.08 read as 0.0799999 still counts as 0.08.
bool VersaoAoMenos(double Versao, double Minima);
// "0.07": two decimals and a point whatever the regional settings.
QString FormatarVersao(double Versao);
// Lines joined with CR LF after each, as the classic text-file loading and saving give them.
QByteArray LinhasCrLf(const QByteArray& Texto);
// The document base's file reading and writing, under the names the CF-e code has used.
using ::GravarArquivoXML;
using ::LerArquivoXML;

} // namespace dfeCFe
