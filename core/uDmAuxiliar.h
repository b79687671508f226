#pragma once
// TDmAuxiliar: the auxiliary query module. It holds the plain query QryAux on the shared
// connection (callers set its SQL, open, read and close it) and the in-memory datasets of the
// fiscal-file writers. One instance, DmAuxiliar, created at start-up right after the connection
// module and freed at exit. The openers of the fiscal files add their methods to this class.

#include "platform/comp/Component.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/DateTime.h"

class TDataSetProvider;
class TPBMVidaLink;

class TDmAuxiliar : public TComponent {
public:
    // Creates the queries on gConexao and the in-memory datasets, empty.
    explicit TDmAuxiliar(TComponent* AOwner = nullptr);
    ~TDmAuxiliar() override;
    TDmAuxiliar(const TDmAuxiliar&) = delete;
    TDmAuxiliar& operator=(const TDmAuxiliar&) = delete;

    // The id of the daily payment total of that day, description and kind; 0 when none (a
    // database error is shown and gives 0).
    int RetornaIDA2Movimento(TDateTime pData, const QString& pDescricao, int pCodTipo);

    // The current company's manual consumer invoices of the period (whole days) in QryAux: one
    // row per invoice with its customer and total (R4: the items' totals summed, not their unit
    // prices), one per invoice item (R5).
    bool AbreDadosReg61R4(TDateTime pDatai, TDateTime pDataf);
    bool AbreDadosReg61R5(TDateTime pDatai, TDateTime pDataf);

    // The Sintegra procedures (whole days; the current company where they take one). Each
    // closes its query, sets it, opens it and answers True when a row came; errors reach the
    // caller, so a failing day stops the file.
    bool AbreDadosRegistro50(TDateTime pDatai, TDateTime pDataf);
    bool AbreDadosRegistro51(TDateTime pDatai, TDateTime pDataf);
    bool AbreDadosRegistro53(TDateTime pDatai, TDateTime pDataf);
    bool AbreDadosRegistro54(TDateTime pDatai, TDateTime pDataf);
    bool AbreDadosRegistro60M(TDateTime pDatai, TDateTime pDataf);
    bool AbreDadosRegistro60A(int Cd_Reg60m);
    // The day's coupons of printer pNumSerie (the reduction's); an empty serial reads every
    // printer's.
    bool AbreDadosRegistro60D(TDateTime DtaEmis, const QString& pNumSerie = QString());
    bool AbreDadosRegistro60I(TDateTime DtaEmis, const QString& pNumSerie = QString());
    bool AbreDadosRegistro60R(const QString& pNumSerie, TDateTime pDatai, TDateTime pDataf);
    bool AbreDadosRegistro61(TDateTime pDatai, TDateTime pDataf);
    bool AbreDadosRegistro61R(TDateTime pDatai, TDateTime pDataf);
    bool AbreDadosRegistro70(TDateTime pDatai, TDateTime pDataf);
    bool AbreDadosRegistro71(TDateTime pDatai, TDateTime pDataf);
    bool AbreDadosRegistro74(TDateTime pDtInvent);

    // The stored XML documents (fiscal/nfce/uDmAuxiliar_NFCe.cpp); ChaveNFe is the key's 44 digits,
    // kept under "NFe" + key. Database errors reach the caller.
    // CdsNFeXml holds the row of that key; True when it came.
    bool Dados_NFeXML(const QString& ChaveNFe);
    // The row of that key deleted.
    void Exclui_NFeXML(const QString& ChaveNFe);

    TSQLQuery* QryAux = nullptr; // no SQL of its own
    // The Sintegra openers' rows: the main result; one reduction's 60A; its 60D, 60I and 60R.
    // Three queries, since the 60M walk reads its children while its own row stays current.
    TSQLQuery* QryRegistros = nullptr;
    TSQLQuery* QryRegAuxiliar = nullptr;
    TSQLQuery* QryRegAuxiliar1 = nullptr;
    TClientDataSet* CdsRegAuxVP = nullptr; // Registro String(2), Total Integer
    TClientDataSet* ControleLinhaBloco = nullptr; // Registro String(4), Total Integer
    TClientDataSet* CdsListaEstoque = nullptr; // IDPRODUTO Integer, DESCRICAO String(50), UNIDADE String(3)
    // nfe_xml by key, opened by Dados_NFeXML.
    TSQLQuery* QryNFeXml = nullptr;
    TDataSetProvider* DspNFeXml = nullptr;
    TClientDataSet* CdsNFeXml = nullptr;
    // The pharmacy-benefit client, owned by this module; the start-up creates it (checkout).
    TPBMVidaLink* PBMVidaLink1 = nullptr;
};

extern TDmAuxiliar* DmAuxiliar;
