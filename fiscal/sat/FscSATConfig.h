#pragma once
// The SAT component's settings: what goes into every new CF-e, and where the XML files are kept.

#include "fiscal/xml/dfeConversao.h"
#include "platform/comp/Component.h"
#include "platform/sys/DateTime.h"

#include <QString>

class TFscSAT;

// What the component writes into every new CF-e, and the code page of the device's answers.
class TFscSATConfig : public TComponent {
    Q_OBJECT
public:
    // The owner must be the SAT component (EFscSATErro otherwise).
    explicit TFscSATConfig(TComponent* AOwner);
    void Clear();

    const QString& emit_CNPJ() const { return fsemit_CNPJ; }
    void Setemit_CNPJ(const QString& v) { fsemit_CNPJ = v; }
    TdfeRegTrib emit_cRegTrib() const { return fsemit_cRegTrib; }
    void Setemit_cRegTrib(TdfeRegTrib v) { fsemit_cRegTrib = v; }
    TdfeRegTribISSQN emit_cRegTribISSQN() const { return fsemit_cRegTribISSQN; }
    void Setemit_cRegTribISSQN(TdfeRegTribISSQN v) { fsemit_cRegTribISSQN = v; }
    const QString& emit_IE() const { return fsemit_IE; }
    void Setemit_IE(const QString& v) { fsemit_IE = v; }
    const QString& emit_IM() const { return fsemit_IM; }
    void Setemit_IM(const QString& v) { fsemit_IM = v; }
    TdfeindRatISSQN emit_indRatISSQN() const { return fsemit_indRatISSQN; }
    void Setemit_indRatISSQN(TdfeindRatISSQN v) { fsemit_indRatISSQN = v; }
    const QString& ide_CNPJ() const { return fside_CNPJ; }
    void Setide_CNPJ(const QString& v) { fside_CNPJ = v; }
    int ide_numeroCaixa() const { return fside_numeroCaixa; }
    void Setide_numeroCaixa(int v) { fside_numeroCaixa = v; }
    double infCFe_versaoDadosEnt() const { return fsinfCFe_versaoDadosEnt; }
    void SetinfCFe_versaoDadosEnt(double v) { fsinfCFe_versaoDadosEnt = v; }
    TdfeTipoAmbiente ide_tpAmb() const { return fside_tpAmb; }
    void Setide_tpAmb(TdfeTipoAmbiente v) { fside_tpAmb = v; }
    // Code page of the device's answers; 0 = the system's ANSI code page (1252).
    quint16 PaginaDeCodigo() const { return fsPaginaDeCodigo; }
    void SetPaginaDeCodigo(quint16 v) { fsPaginaDeCodigo = v; }
    bool EhUTF8() const { return fsPaginaDeCodigo == 65001; }
    void SetEhUTF8(bool v);

private:
    TFscSAT* fsOwner = nullptr;
    QString fsemit_CNPJ;
    TdfeRegTrib fsemit_cRegTrib = RTSimplesNacional;
    TdfeRegTribISSQN fsemit_cRegTribISSQN = RTISSMicroempresaMunicipal;
    QString fsemit_IE;
    QString fsemit_IM;
    TdfeindRatISSQN fsemit_indRatISSQN = irSim;
    QString fside_CNPJ;
    int fside_numeroCaixa = 0;
    double fsinfCFe_versaoDadosEnt = 0.07;
    TdfeTipoAmbiente fside_tpAmb = taHomologacao;
    quint16 fsPaginaDeCodigo = 0;
};

// Whether and where the XML sent to and received from the device is saved.
class TFscSATConfigArquivos : public TComponent {
    Q_OBJECT
public:
    explicit TFscSATConfigArquivos(TComponent* AOwner);
    void Clear();

    const QString& PrefixoArqCFe() const { return fsPrefixoArqCFe; }
    void SetPrefixoArqCFe(const QString& v) { fsPrefixoArqCFe = v; }
    const QString& PrefixoArqCFeCanc() const { return fsPrefixoArqCFeCanc; }
    void SetPrefixoArqCFeCanc(const QString& v) { fsPrefixoArqCFeCanc = v; }
    bool SalvarCFe() const { return fsSalvarCFe; }
    void SetSalvarCFe(bool v) { fsSalvarCFe = v; }
    bool SalvarCFeCanc() const { return fsSalvarCFeCanc; }
    void SetSalvarCFeCanc(bool v) { fsSalvarCFeCanc = v; }
    bool SalvarEnvio() const { return fsSalvarEnvio; }
    void SetSalvarEnvio(bool v) { fsSalvarEnvio = v; }
    bool SepararPorCNPJ() const { return fsSepararPorCNPJ; }
    void SetSepararPorCNPJ(bool v) { fsSepararPorCNPJ = v; }
    bool SepararPorMes() const { return fsSepararPorMes; }
    void SetSepararPorMes(bool v) { fsSepararPorMes = v; }

    // Stored trimmed and without trailing separators; an empty folder reads as the program's
    // folder followed by "Vendas", "Cancelamentos" or "Enviado".
    QString PastaCFeVenda();
    void SetPastaCFeVenda(const QString& v);
    QString PastaCFeCancelamento();
    void SetPastaCFeCancelamento(const QString& v);
    QString PastaEnvio();
    void SetPastaEnvio(const QString& v);

    // The folder of a saved file: APath (or the sales folder), then the CNPJ level and the month
    // level when asked for, then the owner's OnCalcPath; ends with one "/".
    QString CalcPath(const QString& APath, const QString& CNPJ, TDateTime Data);

private:
    QString Pasta(QString& campo, const char* padrao);

    TFscSAT* fsOwner = nullptr;
    QString fsPrefixoArqCFe;
    QString fsPrefixoArqCFeCanc;
    bool fsSalvarCFe = false;
    QString fsPastaCFeCancelamento;
    QString fsPastaCFeVenda;
    bool fsSalvarCFeCanc = false;
    QString fsPastaEnvio;
    bool fsSalvarEnvio = false;
    bool fsSepararPorCNPJ = false;
    bool fsSepararPorMes = false;
};
