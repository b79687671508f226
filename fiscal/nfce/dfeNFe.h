#pragma once
// TNFe: one NF-e or NFC-e (model 55 or 65) held as a tree of plain objects shaped like the groups
// of the national layout; every field of layouts 2.00, 3.00, 3.10 and 4.00 is present. The tree
// validates and computes nothing: the NFC-e road fills it, the writer and the DANFE read it, the
// reader fills it from a stored document.
//
// Every group owns its sub-groups and lists as members, so they live exactly as long as it does.
// Copying is Assign: a deep copy of every field, sub-group and list element; a source of another
// class raises "Cannot assign a <source> to a <target>". Setting a list from another list copies
// the elements into the owned one (operator= or Assign).

#include "fiscal/nfce/dfeProcNFe.h"
#include "fiscal/xml/dfeConversao.h"
#include "fiscal/xml/dfeConversaoNFe.h"
#include "fiscal/xml/dfeDocumento.h"
#include "fiscal/xml/dfeSignature.h"
#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Persistent.h"

#include <QString>
#include <memory>
#include <vector>

namespace dfeNFe {

// An ordered list that owns its elements, numbered from 0. Add appends a new element with its
// own sub-groups; an index outside 0..Count()-1 raises the list index error.
template <typename Self, typename Item> class TColecao : public TPersistentCopy<Self> {
public:
    TColecao() = default;
    TColecao(const TColecao& o)
        : TPersistentCopy<Self>(o)
    {
        CopiarItens(o);
    }
    TColecao& operator=(const TColecao& o)
    {
        if (this != &o)
            CopiarItens(o);
        return *this;
    }
    virtual ~TColecao() = default;

    Item& Add()
    {
        FItens.push_back(std::make_unique<Item>());
        return *FItens.back();
    }
    Item& GetItem(int Index) { return *FItens[Posicao(Index)]; }
    const Item& GetItem(int Index) const { return *FItens[Posicao(Index)]; }
    Item& Items(int Index) { return GetItem(Index); }
    const Item& Items(int Index) const { return GetItem(Index); }
    // Copies Value into the element at Index; the element stays the same object.
    void SetItem(int Index, const Item& Value) { GetItem(Index).Assign(Value); }
    int Count() const { return int(FItens.size()); }
    virtual void Clear() { FItens.clear(); }

private:
    size_t Posicao(int Index) const
    {
        if (Index < 0 || Index >= Count())
            ListIndexError(Index);
        return size_t(Index);
    }
    void CopiarItens(const TColecao& o)
    {
        std::vector<std::unique_ptr<Item>> novos;
        novos.reserve(o.FItens.size());
        for (const auto& i : o.FItens)
            novos.push_back(std::make_unique<Item>(*i));
        FItens = std::move(novos);
    }

    std::vector<std::unique_ptr<Item>> FItens;
};

// ---- Root, identification and parties ----

class TInfNFe : public TPersistentCopy<TInfNFe> {
public:
    TInfNFe() = default;
    // A copy stores the source's effective version.
    TInfNFe(const TInfNFe& o)
        : TPersistentCopy<TInfNFe>(o)
        , ID(o.ID)
        , FVersao(o.Versao())
    {
    }
    TInfNFe& operator=(const TInfNFe& o)
    {
        ID = o.ID;
        FVersao = o.Versao();
        return *this;
    }

    QString ID; // "NFe" followed by the 44-digit access key

    // The stored version, 2.00 when it is 0 or negative.
    double Versao() const;
    void SetVersao(double Value) { FVersao = Value; }
    // versao="2.00", versao="3.10", versao="4.00": two decimals and "." whatever the locale.
    QString VersaoStr() const;

private:
    double FVersao = 0;
};

class TinfNFeSupl : public TPersistentCopy<TinfNFeSupl> {
public:
    QString qrCode; // without CDATA markers
    QString urlChave; // the consultation address printed with the key (layout 4.00)
};

class TRefNF : public TPersistentCopy<TRefNF> {
public:
    int cUF = 0;
    QString AAMM;
    QString CNPJ;
    int modelo = 0;
    int serie = 0;
    int nNF = 0;
};

class TRefNFP : public TPersistentCopy<TRefNFP> {
public:
    int cUF = 0;
    QString AAMM;
    QString CNPJCPF;
    QString IE;
    QString modelo;
    int serie = 0;
    int nNF = 0;
};

class TRefECF : public TPersistentCopy<TRefECF> {
public:
    TdfeECFModRef modelo = ECFModRefVazio;
    QString nECF;
    QString nCOO;
};

// One referenced document; the layout allows one kind per group, the model holds all of them.
class TNFrefCollectionItem : public TPersistentCopy<TNFrefCollectionItem> {
public:
    QString refNFe;
    QString refCTe;
    TRefNF RefNF;
    TRefNFP RefNFP;
    TRefECF RefECF;
};
class TNFrefCollection final : public TColecao<TNFrefCollection, TNFrefCollectionItem> { };

class TIde : public TPersistentCopy<TIde> {
public:
    int cUF = 0;
    // 0 draws a random code for the key, -1 derives it from nNF, -2 uses the code 0.
    int cNF = 0;
    QString natOp;
    TdfeIndicadorPagamento indPag = ipVista;
    int modelo = 0;
    int serie = 0;
    int nNF = 0;
    TDateTime dEmi;
    TDateTime dSaiEnt;
    // The exit's time (layouts before 3.00), written only beside dSaiEnt: a moment whose time of
    // day it is, so 00:00:00 of a day is a time; the zero moment is none.
    TDateTime hSaiEnt;
    TdfeTipoNFe tpNF = tnEntrada;
    TdfeDestinoOperacao idDest = doInterna;
    int cMunFG = 0;
    TNFrefCollection NFref;
    TdfeTipoImpressao tpImp = tiSemGeracao;
    TdfeTipoEmissao tpEmis = teNormal;
    int cDV = 0;
    TdfeTipoAmbiente tpAmb = taProducao;
    TdfeFinalidadeNFe finNFe = fnNormal;
    TdfeConsumidorFinal indFinal = cfNao;
    TdfePresencaComprador indPres = pcNao;
    TdfeProcessoEmissao procEmi = peAplicativoContribuinte;
    QString verProc;
    TDateTime dhCont;
    QString xJust;
    // The UTC offset each moment was read with ("-03:00"): written again as it came, so a note
    // keeps its own clock on a machine in another zone. Empty: the writer's zone rule decides.
    QString dEmiFuso;
    QString dSaiEntFuso;
    QString dhContFuso;
};

// The issuer's and the recipient's addresses have the same fields but are different classes.
template <typename Self> class TEndereco : public TPersistentCopy<Self> {
public:
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun = 0;
    QString xMun;
    QString UF;
    int CEP = 0;
    int cPais = 0;
    QString xPais;
    QString fone;
};
class TenderEmit final : public TEndereco<TenderEmit> { };
class TenderDest final : public TEndereco<TenderDest> { };

class TEmit : public TPersistentCopy<TEmit> {
public:
    QString CNPJCPF;
    QString xNome;
    QString xFant;
    TenderEmit EnderEmit;
    QString IE;
    QString IEST;
    QString IM;
    QString CNAE;
    TdfeCRT CRT = crtRegimeNormal;
};

class TAvulsa : public TPersistentCopy<TAvulsa> {
public:
    QString CNPJ;
    QString xOrgao;
    QString matr;
    QString xAgente;
    QString fone;
    QString UF;
    QString nDAR;
    TDateTime dEmi;
    Currency vDAR;
    QString repEmi;
    TDateTime dPag;
};

class TDest : public TPersistentCopy<TDest> {
public:
    QString CNPJCPF;
    QString idEstrangeiro;
    QString xNome;
    TenderDest EnderDest;
    TdfeindIEDest indIEDest = inContribuinte;
    QString IE;
    QString ISUF;
    QString IM;
    QString Email;
};

template <typename Self> class TLocal : public TPersistentCopy<Self> {
public:
    QString CNPJCPF;
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun = 0;
    QString xMun;
    QString UF;
};
class TRetirada final : public TLocal<TRetirada> { };
class TEntrega final : public TLocal<TEntrega> { };

class TautXMLCollectionItem : public TPersistentCopy<TautXMLCollectionItem> {
public:
    QString CNPJCPF;
};
class TautXMLCollection final : public TColecao<TautXMLCollection, TautXMLCollectionItem> { };

// ---- Product and its special groups ----

class TNVECollectionItem : public TPersistentCopy<TNVECollectionItem> {
public:
    QString NVE;
};
class TNVECollection final : public TColecao<TNVECollection, TNVECollectionItem> { };

class TAdiCollectionItem : public TPersistentCopy<TAdiCollectionItem> {
public:
    int nAdicao = 0;
    int nSeqAdi = 0; // tag nSeqAdic
    QString cFabricante;
    Currency vDescDI;
    QString nDraw;
};
class TAdiCollection final : public TColecao<TAdiCollection, TAdiCollectionItem> { };

class TDICollectionItem : public TPersistentCopy<TDICollectionItem> {
public:
    QString nDi; // tag nDI
    TDateTime dDi; // tag dDI
    QString xLocDesemb;
    QString UFDesemb;
    TDateTime dDesemb;
    TdfeTipoViaTransp tpViaTransp = tvMaritima;
    Currency vAFRMM;
    TdfeTipoIntermedio tpIntermedio = tiContaPropria;
    QString CNPJ; // tag CNPJ or CPF
    QString UFTerceiro;
    QString cExportador;
    TAdiCollection adi;
};
class TDICollection final : public TColecao<TDICollection, TDICollectionItem> { };

class TdetExportCollectionItem : public TPersistentCopy<TdetExportCollectionItem> {
public:
    QString nDraw;
    QString nRE; // exportInd
    QString chNFe; // exportInd
    Currency qExport; // exportInd
};
class TdetExportCollection final : public TColecao<TdetExportCollection, TdetExportCollectionItem> { };

class TrastroCollectionItem : public TPersistentCopy<TrastroCollectionItem> {
public:
    QString nLote;
    Currency qLote;
    TDateTime dFab;
    TDateTime dVal;
};
class TrastroCollection final : public TColecao<TrastroCollection, TrastroCollectionItem> { };

class TveicProd : public TPersistentCopy<TveicProd> {
public:
    TdfeTipoOperacao tpOP = toVendaConcessionaria; // tag tpOp
    QString chassi;
    QString cCor;
    QString xCor;
    QString pot;
    QString Cilin; // tag cilin
    QString pesoL;
    QString pesoB;
    QString nSerie;
    QString tpComb;
    QString nMotor;
    QString CMT;
    QString dist;
    int anoMod = 0;
    int anoFab = 0;
    QString tpPint;
    int tpVeic = 0;
    int espVeic = 0;
    QString VIN;
    TdfeCondicaoVeiculo condVeic = cvAcabado;
    QString cMod;
    QString cCorDENATRAN;
    int lota = 0;
    int tpRest = 0;

    // The printed fuel type: "02 - GASOLINA" for codes 1 to 18, else tpComb unchanged.
    QString CombDescricao() const;
};

class TmedCollectionItem : public TPersistentCopy<TmedCollectionItem> {
public:
    QString cProdANVISA;
    QString nLote;
    Currency qLote;
    TDateTime dFab;
    TDateTime dVal;
    Currency vPMC;
};
class TmedCollection final : public TColecao<TmedCollection, TmedCollectionItem> { };

class TarmaCollectionItem : public TPersistentCopy<TarmaCollectionItem> {
public:
    TdfeTipoArma tpArma = taUsoPermitido;
    QString nSerie;
    QString nCano;
    QString descr;
};
class TarmaCollection final : public TColecao<TarmaCollection, TarmaCollectionItem> { };

class TCIDE : public TPersistentCopy<TCIDE> {
public:
    Currency qBCProd;
    Currency vAliqProd;
    Currency vCIDE;
};

class TICMSComb : public TPersistentCopy<TICMSComb> {
public:
    Currency vBCICMS;
    Currency vICMS;
    Currency vBCICMSST;
    Currency vICMSST;
};

class TICMSInter : public TPersistentCopy<TICMSInter> {
public:
    Currency vBCICMSSTDest;
    Currency vICMSSTDest;
};

class TICMSCons : public TPersistentCopy<TICMSCons> {
public:
    Currency vBCICMSSTCons;
    Currency vICMSSTCons;
    QString UFcons; // tag UFCons
};

class Tencerrante : public TPersistentCopy<Tencerrante> {
public:
    int nBico = 0;
    int nBomba = 0;
    int nTanque = 0;
    Currency vEncIni;
    Currency vEncFin;
};

class TComb : public TPersistentCopy<TComb> {
public:
    int cProdANP = 0;
    Currency pMixGN;
    QString descANP;
    Currency pGLP;
    Currency pGNn;
    Currency pGNi;
    Currency vPart;
    QString CODIF;
    Currency qTemp;
    QString UFcons; // tag UFCons
    TCIDE CIDE;
    TICMSComb ICMS;
    TICMSInter ICMSInter;
    TICMSCons ICMSCons;
    Tencerrante encerrante;
};

class TProd : public TPersistentCopy<TProd> {
public:
    QString cProd;
    int nItem = 0; // the nItem attribute of det
    QString cEAN;
    QString xProd;
    QString NCM;
    TNVECollection NVE;
    QString EXTIPI;
    QString CFOP;
    QString uCom;
    Currency qCom;
    double vUnCom = 0; // up to ten decimals
    Currency vProd;
    QString cEANTrib;
    QString uTrib;
    Currency qTrib;
    double vUnTrib = 0; // up to ten decimals
    Currency vFrete;
    Currency vSeg;
    Currency vDesc;
    Currency vOutro;
    TdfeIndicadorTotal IndTot = itSomaTotalNFe; // tag indTot
    TDICollection DI;
    QString xPed;
    QString nItemPed;
    TdetExportCollection detExport;
    TrastroCollection rastro;
    TveicProd veicProd;
    TmedCollection med;
    TarmaCollection arma;
    TComb comb;
    QString nRECOPI;
    QString nFCI;
    QString CEST;
};

// ---- Item taxes ----

// One record for every ICMS variant; the writer picks the variant from CST and CSOSN.
class TICMS : public TPersistentCopy<TICMS> {
public:
    TdfeOrigemMercadoria orig = oeNacional;
    TdfeCSTIcms CST = cst00;
    TdfeCSOSNIcms CSOSN = csosnVazio;
    TdfeDeterminacaoBaseIcms modBC = dbiMargemValorAgregado;
    Currency pRedBC;
    Currency vBC;
    Currency pICMS;
    Currency vICMS;
    TdfeDeterminacaoBaseIcmsST modBCST = dbisPrecoTabelado;
    Currency pMVAST;
    Currency pRedBCST;
    Currency vBCST;
    Currency pICMSST;
    Currency vICMSST;
    QString UFST;
    Currency pBCOp;
    Currency vBCSTRet;
    Currency vICMSSTRet;
    TdfeMotivoDesoneracaoICMS motDesICMS = mdiTaxi;
    Currency pCredSN;
    Currency vCredICMSSN;
    Currency vBCSTDest;
    Currency vICMSSTDest;
    Currency vICMSDeson;
    Currency vICMSOp;
    Currency pDif;
    Currency vICMSDif;
    Currency vBCFCP;
    Currency pFCP;
    Currency vFCP;
    Currency vBCFCPST;
    Currency pFCPST;
    Currency vFCPST;
    Currency vBCFCPSTRet;
    Currency pFCPSTRet;
    Currency vFCPSTRet;
    Currency pST;
};

class TICMSUFDest : public TPersistentCopy<TICMSUFDest> {
public:
    Currency vBCUFDest;
    Currency vBCFCPUFDest;
    Currency pFCPUFDest;
    Currency pICMSUFDest;
    Currency pICMSInter;
    Currency pICMSInterPart;
    Currency vFCPUFDest;
    Currency vICMSUFDest;
    Currency vICMSUFRemet;
};

class TIPI : public TPersistentCopy<TIPI> {
public:
    QString clEnq;
    QString CNPJProd;
    QString cSelo;
    int qSelo = 0;
    QString cEnq;
    TdfeCstIpi CST = ipi00;
    Currency vBC;
    Currency qUnid;
    Currency vUnid;
    Currency pIPI;
    Currency vIPI;
};

class TII : public TPersistentCopy<TII> {
public:
    Currency vBc; // tag vBC
    Currency vDespAdu;
    Currency vII;
    Currency vIOF;
};

class TPIS : public TPersistentCopy<TPIS> {
public:
    TdfeCstPis CST = pis01;
    Currency vBC;
    Currency pPIS;
    Currency vPIS;
    Currency qBCProd;
    Currency vAliqProd;
};

class TPISST : public TPersistentCopy<TPISST> {
public:
    Currency vBc; // tag vBC
    Currency pPis; // tag pPIS
    Currency qBCProd;
    Currency vAliqProd;
    Currency vPIS;
};

class TCOFINS : public TPersistentCopy<TCOFINS> {
public:
    TdfeCstCofins CST = cof01;
    Currency vBC;
    Currency pCOFINS;
    Currency vCOFINS;
    Currency vAliqProd;
    Currency qBCProd;
};

class TCOFINSST : public TPersistentCopy<TCOFINSST> {
public:
    Currency vBC;
    Currency pCOFINS;
    Currency qBCProd;
    Currency vAliqProd;
    Currency vCOFINS;
};

class TISSQN : public TPersistentCopy<TISSQN> {
public:
    Currency vBC;
    Currency vAliq;
    Currency vISSQN;
    int cMunFG = 0;
    QString cListServ;
    TdfeISSQNcSitTrib cSitTrib = ISSQNcSitTribVazio; // layout 2.00
    Currency vDeducao;
    Currency vOutro;
    Currency vDescIncond;
    Currency vDescCond;
    TdfeindISSRet indISSRet = iirSim;
    Currency vISSRet;
    TdfeindISS indISS = iiExigivel;
    QString cServico;
    int cMun = 0;
    int cPais = 0;
    QString nProcesso;
    TdfeindIncentivo indIncentivo = iiSim;
};

class TImposto : public TPersistentCopy<TImposto> {
public:
    Currency vTotTrib;
    TICMS ICMS;
    TIPI IPI;
    TII II;
    TPIS PIS;
    TPISST PISST;
    TCOFINS COFINS;
    TCOFINSST COFINSST;
    TISSQN ISSQN;
    TICMSUFDest ICMSUFDest;
};

class TDetCollectionItem : public TPersistentCopy<TDetCollectionItem> {
public:
    TProd Prod;
    TImposto Imposto;
    Currency pDevol; // impostoDevol
    Currency vIPIDevol; // impostoDevol/IPI
    QString infAdProd;
};
class TDetCollection final : public TColecao<TDetCollection, TDetCollectionItem> { };

// ---- Totals ----

class TICMSTot : public TPersistentCopy<TICMSTot> {
public:
    Currency vBC;
    Currency vICMS;
    Currency vICMSDeson;
    Currency vFCPUFDest;
    Currency vICMSUFDest;
    Currency vICMSUFRemet;
    Currency vFCP;
    Currency vBCST;
    Currency vST;
    Currency vFCPST;
    Currency vFCPSTRet;
    Currency vProd;
    Currency vFrete;
    Currency vSeg;
    Currency vDesc;
    Currency vII;
    Currency vIPI;
    Currency vIPIDevol;
    Currency vPIS;
    Currency vCOFINS;
    Currency vOutro;
    Currency vNF;
    Currency vTotTrib;
};

class TISSQNtot : public TPersistentCopy<TISSQNtot> {
public:
    Currency vServ;
    Currency vBC;
    Currency vISS;
    Currency vPIS;
    Currency vCOFINS;
    TDateTime dCompet;
    Currency vDeducao;
    Currency vOutro;
    Currency vDescIncond;
    Currency vDescCond;
    Currency vISSRet;
    TdfeRegTribISSQN cRegTrib = RTISSMicroempresaMunicipal;
};

class TretTrib : public TPersistentCopy<TretTrib> {
public:
    Currency vRetPIS;
    Currency vRetCOFINS;
    Currency vRetCSLL;
    Currency vBCIRRF;
    Currency vIRRF;
    Currency vBCRetPrev;
    Currency vRetPrev;
};

class TTotal : public TPersistentCopy<TTotal> {
public:
    TICMSTot ICMSTot;
    TISSQNtot ISSQNtot;
    TretTrib retTrib;
};

// ---- Transport ----

class TTransporta : public TPersistentCopy<TTransporta> {
public:
    QString CNPJCPF;
    QString xNome;
    QString IE;
    QString xEnder;
    QString xMun;
    QString UF;
};

class TretTransp : public TPersistentCopy<TretTransp> {
public:
    Currency vServ;
    Currency vBCRet;
    Currency pICMSRet;
    Currency vICMSRet;
    QString CFOP;
    int cMunFG = 0;
};

template <typename Self> class TVeiculo : public TPersistentCopy<Self> {
public:
    QString placa;
    QString UF;
    QString RNTC;
};
class TveicTransp final : public TVeiculo<TveicTransp> { };
class TreboqueCollectionItem final : public TVeiculo<TreboqueCollectionItem> { };
class TreboqueCollection final : public TColecao<TreboqueCollection, TreboqueCollectionItem> { };

class TLacresCollectionItem : public TPersistentCopy<TLacresCollectionItem> {
public:
    QString nLacre;
};
class TLacresCollection final : public TColecao<TLacresCollection, TLacresCollectionItem> { };

class TVolCollectionItem : public TPersistentCopy<TVolCollectionItem> {
public:
    int qVol = 0;
    QString esp;
    QString marca;
    QString nVol;
    Currency pesoL;
    Currency pesoB;
    TLacresCollection Lacres;
};
class TVolCollection final : public TColecao<TVolCollection, TVolCollectionItem> { };

class TTransp : public TPersistentCopy<TTransp> {
public:
    TdfeModalidadeFrete modFrete = mfContaEmitente;
    TTransporta Transporta;
    TretTransp retTransp;
    TveicTransp veicTransp;
    TVolCollection Vol;
    TreboqueCollection Reboque;
    QString vagao;
    QString balsa;
};

// ---- Billing and payments ----

class TFat : public TPersistentCopy<TFat> {
public:
    QString nFat;
    Currency vOrig;
    Currency vDesc;
    Currency vLiq;
};

class TDupCollectionItem : public TPersistentCopy<TDupCollectionItem> {
public:
    QString nDup;
    TDateTime dVenc;
    Currency vDup;
};
class TDupCollection final : public TColecao<TDupCollection, TDupCollectionItem> { };

class TCobr : public TPersistentCopy<TCobr> {
public:
    TFat Fat;
    TDupCollection Dup;
};

// One payment: a pag group of its own below layout 4.00, one detPag of the single pag group
// from 4.00. The card fields form the card sub-group.
class TpagCollectionItem : public TPersistentCopy<TpagCollectionItem> {
public:
    TdfeFormaPagamento tPag = fpDinheiro;
    Currency vPag;
    TtpIntegra tpIntegra = tiNaoInformado;
    QString CNPJ;
    TdfeBandeiraCartao tBand = bcVisa;
    QString cAut;
};

// The payments. From layout 4.00 the whole list is the one pag group: its elements are the
// detPag entries (1 to 100) and vTroco is the group's change, one for the document.
class TpagCollection final : public TColecao<TpagCollection, TpagCollectionItem> {
public:
    Currency vTroco;

    void Clear() override; // also the change
};

// ---- Additional information, export, purchase, sugar cane ----

template <typename Self> class TObs : public TPersistentCopy<Self> {
public:
    QString xCampo; // an attribute of the group
    QString xTexto;
};
class TobsContCollectionItem final : public TObs<TobsContCollectionItem> { };
class TobsContCollection final : public TColecao<TobsContCollection, TobsContCollectionItem> { };
class TobsFiscoCollectionItem final : public TObs<TobsFiscoCollectionItem> { };
class TobsFiscoCollection final : public TColecao<TobsFiscoCollection, TobsFiscoCollectionItem> { };

class TprocRefCollectionItem : public TPersistentCopy<TprocRefCollectionItem> {
public:
    QString nProc;
    TdfeIndicadorProcesso indProc = ipSEFAZ;
};
class TprocRefCollection final : public TColecao<TprocRefCollection, TprocRefCollectionItem> { };

class TInfAdic : public TPersistentCopy<TInfAdic> {
public:
    QString infAdFisco;
    QString infCpl;
    TobsContCollection obsCont;
    TobsFiscoCollection obsFisco;
    TprocRefCollection procRef;
};

class TExporta : public TPersistentCopy<TExporta> {
public:
    QString UFembarq; // tag UFEmbarq
    QString xLocEmbarq;
    QString UFSaidaPais;
    QString xLocExporta;
    QString xLocDespacho;
};

class TCompra : public TPersistentCopy<TCompra> {
public:
    QString xNEmp;
    QString xPed;
    QString xCont;
};

class TForDiaCollectionItem : public TPersistentCopy<TForDiaCollectionItem> {
public:
    int dia = 0; // an attribute of the group
    double qtde = 0; // up to ten decimals, as the month's totals
};
class TForDiaCollection final : public TColecao<TForDiaCollection, TForDiaCollectionItem> { };

class TDeducCollectionItem : public TPersistentCopy<TDeducCollectionItem> {
public:
    QString xDed;
    Currency vDed;
};
class TDeducCollection final : public TColecao<TDeducCollection, TDeducCollectionItem> { };

class TCana : public TPersistentCopy<TCana> {
public:
    QString safra;
    QString ref;
    TForDiaCollection fordia; // group forDia
    double qTotMes = 0;
    double qTotAnt = 0;
    double qTotGer = 0;
    TDeducCollection deduc;
    Currency vFor;
    Currency vTotDed;
    Currency vLiqFor;
};

// ---- The document ----

// A fiscal document: its writer is TNFeW, its reader TNFeR (GerarXML, SetXMLString,
// LoadFromFile and SaveToFile of the document base).
class TNFe : public TPersistent, public TdfeDocumento {
public:
    TNFe();
    TNFe(const TNFe&) = delete;
    TNFe& operator=(const TNFe&) = delete;

    void Assign(const TPersistent& Source) override;

    TInfNFe infNFe;
    TIde Ide;
    TEmit Emit;
    TAvulsa Avulsa;
    TDest Dest;
    TRetirada Retirada;
    TEntrega Entrega;
    TautXMLCollection autXML;
    TDetCollection Det;
    TTotal Total;
    TCobr Cobr;
    TpagCollection pag;
    TTransp Transp;
    TInfAdic InfAdic;
    TExporta exporta;
    TCompra compra;
    TCana cana;
    TinfNFeSupl infNFeSupl;
    TSignature signature;
    TProcNFe procNFe;

protected:
    // The whole note: an NF-e has no application-only form.
    QByteArray Escrever(bool ApenasTagsAplicacao) override;
    // Into a copy, taken only when the whole text was read.
    void Ler(const QByteArray& Xml) override;

private:
    void AssignConteudo(const TNFe& s);
};

} // namespace dfeNFe
