#pragma once
// TDmSPED: the SPED data module, home of what the two SPED file builders share: the settings of
// both files in config.ini, the builders oSpedEFD and oSpedPC, four datasets (the company, its
// accountant, a period's customers and suppliers) and the state-registration check. One instance,
// DmSPED, created at start-up after the master-data modules and before DmPosto.

#include "platform/comp/Component.h"
#include "platform/sys/DateTime.h"

#include <QHash>
#include <QString>
#include <memory>

class TClientDataSet;
class TDataSetProvider;
class TIniFile;
class TSPED_EFD;
class TSPED_PC;
class TSQLQuery;

class TDmSPED : public TComponent {
public:
    explicit TDmSPED(TComponent* AOwner = nullptr);
    ~TDmSPED() override;
    TDmSPED(const TDmSPED&) = delete;
    TDmSPED& operator=(const TDmSPED&) = delete;

    // Every setting from config.ini (absent or non-numeric values give the defaults; SITESPECIAL
    // as sSitEspecial says), then the scrambled default password when none is stored.
    void LeIni();
    // Every setting back to config.ini, touching only the SPED sections; the file stays private.
    void GravaIni();
    // Whether the state registration is valid for the state, by the validator of DmFsc; never raises.
    bool Inscricao(const QString& Inscricao, const QString& UF);

    // Each closes its dataset, sets its parameters and opens it; true when a row came. The company
    // row carries its configuration's columns; the customers are those of the period's authorised
    // notes of the company, the suppliers those of its purchase notes (authorised or without status),
    // one row per contact and status. A period's dates take whole days.
    bool Dados_Empresa(int pCodEmpresa);
    bool Dados_Contador(int pCodigo);
    bool Dados_Clientes(TDateTime pDatai, TDateTime pDataf, int pEmpresa);
    bool Dados_Fornecedores(TDateTime pDatai, TDateTime pDataf, int pEmpresa);

    // ---- Datasets, on the shared connection
    TSQLQuery* QryEmpresa = nullptr;
    TDataSetProvider* DspEmpresa = nullptr;
    TClientDataSet* CdsEmpresa = nullptr;
    TSQLQuery* QryContador = nullptr;
    TDataSetProvider* DspContador = nullptr;
    TClientDataSet* CdsContabil = nullptr;
    TSQLQuery* QryClientes = nullptr;
    TDataSetProvider* DspClientes = nullptr;
    TClientDataSet* CdsClientes = nullptr;
    TSQLQuery* QryFornecedor = nullptr;
    TDataSetProvider* DspFornecedor = nullptr;
    TClientDataSet* CdsFornecedor = nullptr;

    // ---- Settings (config.ini)
    int sCOD_VER = 0; // stored and saved; each file takes the layout code of its period
    int sCOD_FIN = 0;
    int sPERFIL = 0;
    int sINDICADOR = 0;
    QString sBUF_LINHA = QStringLiteral("1000");
    QString sBUF_NOTA = QStringLiteral("1000");
    QString sNOTA = QStringLiteral("10");
    QString sPATH = QStringLiteral("C:\\");
    QString sCodRec; // the revenue code of the shop's own state (E116, and E250 of its ST)
    QHash<QString, QString> sCodRecUF; // another state's ST revenue code by state (CODREC_XX)
    bool sTruncado = false;
    bool sExibeEFD = true;
    bool sExibeCont = true;
    QString sSenhaAcesso; // scrambled
    int sCOD_VERPC = 0; // the same
    // The special situation of the EFD-Contribuições header (IND_SIT_ESP): 0 opening, 1 split, 2 merger,
    // 3 incorporation, 4 closure; kSemSituacaoEspecial when the shop is in none (SITESPECIAL empty or
    // absent), the field then empty. A value config.ini holds that is none of these is kept as read
    // (kSituacaoIlegivel for a text that is no number) for the file to refuse.
    static constexpr int kSemSituacaoEspecial = 5;
    static constexpr int kSituacaoIlegivel = -1;
    int sSitEspecial = kSemSituacaoEspecial;
    int sIndicadorPC = 2; // 0000 IND_ATIV of the EFD-Contribuições: commerce unless the shop says otherwise
    QString sContaReceita; // COD_CTA of the EFD-Contribuições' revenue registers (CONTARECEITA)
    QString sContaCompras; // COD_CTA of its purchases' registers (CONTACOMPRAS)
    int sTpEscrituracao = 0;
    int sEscrituracao = 0;
    int sNatureza = 0;
    int sIncidencia = 0;
    int sAproCred = 0;
    int sContrApur = 0;
    int sEscrApur = 0;

    std::unique_ptr<TIniFile> ArqIni; // alive only inside LeIni and GravaIni
    std::unique_ptr<TSPED_EFD> oSpedEFD;
    std::unique_ptr<TSPED_PC> oSpedPC;

    // The password that stands when none is stored, in its plain form.
    static QString SenhaPadrao() { return QStringLiteral("719"); }

private:
    void CriaDados();
    bool AbrePeriodo(TClientDataSet* Cds, TSQLQuery* Qry, TDateTime pDatai, TDateTime pDataf, int pEmpresa);
    void DataModuleCreate();
    void DataModuleDestroy();
};

extern TDmSPED* DmSPED;
