#pragma once
// TCFeCanc: the cancellation of a CF-e in its two shapes, the short request the application
// hands to the SAT device (the key of the sale and the application's identity) and the signed
// cancellation CF-e the device returns. Its groups hold only the cancellation's fields and are
// not the sale's classes of the same names.

#include "fiscal/sat/dfeCFe.h"
#include "fiscal/xml/dfeDocumento.h"
#include "fiscal/xml/dfeSignature.h"
#include "platform/sys/Currency.h"

#include <QByteArray>
#include <QString>

namespace dfeCFeCanc {

class TInfCFe : public dfeCFe::TDataHoraEmissao {
public:
    double versao = 0;
    QString ID; // the 44 digits of this cancellation's key
    QString chCanc; // "CFe" + the 44 digits of the cancelled sale

    void Clear(); // the stored date-time stays
};

class Tide : public dfeCFe::TDataHoraEmissao {
public:
    int cUF = 0;
    int cNF = 0;
    int modelo = 0;
    int nserieSAT = 0;
    int nCFe = 0;
    int cDV = 0;
    QString CNPJ; // of the software house
    QString signAC;
    QString assinaturaQRCODE;
    int numeroCaixa = 0;

    void Clear();
    void ClearSessao();
};

class TenderEmit {
public:
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    QString xMun;
    int CEP = 0;
};

class TEmit {
public:
    QString CNPJ;
    QString xNome;
    QString xFant;
    TenderEmit EnderEmit;
    QString IE;
    QString IM;

    void Clear();
};

class TDest {
public:
    QString CNPJCPF;
};

class TTotal {
public:
    Currency vCFe;
};

class TobsFiscoCollectionItem {
public:
    QString xCampo;
    QString xTexto;
};
using TobsFiscoCollection = dfeCFe::TColecao<TobsFiscoCollectionItem>;

class TInfAdic {
public:
    TobsFiscoCollection obsFisco;
};

class TCFeCanc : public TdfeDocumento {
public:
    TCFeCanc();
    ~TCFeCanc() override;

    TInfCFe infCFe;
    Tide ide;
    TEmit Emit;
    TDest Dest;
    TTotal Total;
    TInfAdic InfAdic;
    TSignature signature;

    // Deep copy of the content, the writer options and the XML held.
    void Assign(const TCFeCanc& Source);

    void Clear();
    void ClearSessao();

protected:
    // The request (ApenasTagsAplicacao) or the full document.
    QByteArray Escrever(bool ApenasTagsAplicacao) override;
    // Replaces the content; reads into a copy, so a bad text changes nothing.
    void Ler(const QByteArray& Xml) override;
};

} // namespace dfeCFeCanc
