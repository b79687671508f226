#pragma once
// The SAT device as the component sees it: the fifteen operations of the SAT application
// interface, and the bindings that reach the maker's library loaded at run time.

#include "platform/comp/Component.h"

#include <QByteArray>
#include <QString>
#include <memory>

class TFscSAT;

enum TFscSATModelo : quint8 { satNenhum, satDinamico_cdecl, satDinamico_stdcall };

// The base device class: every operation raises the not-implemented error.
class TFscSATClass : public TComponent {
    Q_OBJECT
public:
    // The owner must be the SAT component (EFscSATErro otherwise).
    explicit TFscSATClass(TComponent* AOwner);
    ~TFscSATClass() override;

    virtual QString GetModeloStr() const { return fpModeloStr; }
    virtual void LoadDLLFunctions();
    virtual void UnLoadDLLFunctions() { }
    // Resolves FuncName in the library named by the owner's NomeDLL (nothing when already resolved).
    virtual void FunctionDetect(const QString& FuncName, void*& FuncPtr);
    virtual void Inicializar() { LoadDLLFunctions(); }
    virtual void DesInicializar() { UnLoadDLLFunctions(); }

    // Each answers the device's line with its bytes unchanged.
    virtual QByteArray AssociarAssinatura(const QByteArray& CNPJvalue, const QByteArray& assinaturaCNPJs);
    virtual QByteArray AtivarSAT(int subComando, const QByteArray& CNPJ, int cUF);
    virtual QByteArray AtualizarSoftwareSAT();
    virtual QByteArray BloquearSAT();
    virtual QByteArray CancelarUltimaVenda(const QByteArray& chave, const QByteArray& dadosCancelamento);
    virtual QByteArray ComunicarCertificadoICPBRASIL(const QByteArray& certificado);
    virtual QByteArray ConfigurarInterfaceDeRede(const QByteArray& dadosConfiguracao);
    virtual QByteArray ConsultarNumeroSessao(int cNumeroDeSessao);
    virtual QByteArray ConsultarSAT();
    virtual QByteArray ConsultarStatusOperacional();
    virtual QByteArray DesbloquearSAT();
    virtual QByteArray EnviarDadosVenda(const QByteArray& dadosVenda);
    virtual QByteArray ExtrairLogs();
    virtual QByteArray TesteFimAFim(const QByteArray& dadosVenda);
    virtual QByteArray TrocarCodigoDeAtivacao(
        const QByteArray& codigoDeAtivacaoOuEmergencia, int opcao, const QByteArray& novoCodigo);

protected:
    int GetnumeroSessao() const;
    QByteArray GetcodigoDeAtivacao() const;
    QString GetNomeDLL() const;
    [[noreturn]] void ErroNaoImplementado(const QString& operacao) const;

    TFscSAT* fpOwner = nullptr;
    QString fpModeloStr;
};

// The loaded library and its fifteen functions, shared by the two bindings.
class TFscSATBiblioteca;

// What the two bindings share: the library loaded by name and its fifteen functions called with
// the platform's C convention.
class TFscSATDinamico : public TFscSATClass {
    Q_OBJECT
public:
    ~TFscSATDinamico() override;

    void LoadDLLFunctions() override;
    void UnLoadDLLFunctions() override;
    void FunctionDetect(const QString& FuncName, void*& FuncPtr) override;
    // Whether every one of the fifteen functions is resolved (none after unloading).
    bool Carregada() const;
    bool AlgumaCarregada() const;

    QByteArray AssociarAssinatura(const QByteArray& CNPJvalue, const QByteArray& assinaturaCNPJs) override;
    QByteArray AtivarSAT(int subComando, const QByteArray& CNPJ, int cUF) override;
    QByteArray AtualizarSoftwareSAT() override;
    QByteArray BloquearSAT() override;
    QByteArray CancelarUltimaVenda(const QByteArray& chave, const QByteArray& dadosCancelamento) override;
    QByteArray ComunicarCertificadoICPBRASIL(const QByteArray& certificado) override;
    QByteArray ConfigurarInterfaceDeRede(const QByteArray& dadosConfiguracao) override;
    QByteArray ConsultarNumeroSessao(int cNumeroDeSessao) override;
    QByteArray ConsultarSAT() override;
    QByteArray ConsultarStatusOperacional() override;
    QByteArray DesbloquearSAT() override;
    QByteArray EnviarDadosVenda(const QByteArray& dadosVenda) override;
    QByteArray ExtrairLogs() override;
    QByteArray TesteFimAFim(const QByteArray& dadosVenda) override;
    QByteArray TrocarCodigoDeAtivacao(
        const QByteArray& codigoDeAtivacaoOuEmergencia, int opcao, const QByteArray& novoCodigo) override;

protected:
    explicit TFscSATDinamico(TComponent* AOwner);
    std::unique_ptr<TFscSATBiblioteca> fpBiblioteca;
};

// The bindings differ only in the calling convention of the library's functions; on this platform
// both are the C convention.
class TFscSATDinamico_cdecl : public TFscSATDinamico {
    Q_OBJECT
public:
    explicit TFscSATDinamico_cdecl(TComponent* AOwner);
};

class TFscSATDinamico_stdcall : public TFscSATDinamico {
    Q_OBJECT
public:
    explicit TFscSATDinamico_stdcall(TComponent* AOwner);
};

// The default library file of a bare folder.
inline constexpr const char* kFscSATBibliotecaPadrao = "libsat.so";
