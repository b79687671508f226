/*
 * Binds the SAT operations to the exported functions of a device library opened at run time, and
 * hands their answers back as raw, undecoded bytes. The base class throws for any operation it is
 * asked to do; the dynamic binding replaces those operations with calls through pointers kept in a
 * library record. Loading comes first: it opens the file named by the owning component and
 * resolves the functions one by one, and an operation called without its pointer throws. Session
 * number, activation code and file name stay with the owner and are read at the moment of use.
 */
#include "fiscal/sat/FscSATClass.h"

#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/FscSATResposta.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace {

// The library functions, as the SAT application interface declares them.
extern "C" {
using FnSessaoCodigo = const char* (*)(int, const char*);
using FnSessaoCodigoTexto = const char* (*)(int, const char*, const char*);
using FnSessaoCodigo2Textos = const char* (*)(int, const char*, const char*, const char*);
using FnAtivarSAT = const char* (*)(int, int, const char*, const char*, int);
using FnConsultarNumeroSessao = const char* (*)(int, const char*, int);
using FnConsultarSAT = const char* (*)(int);
using FnTrocarCodigo = const char* (*)(int, const char*, int, const char*, const char*);
}

// The library owns the answer; it is copied at once.
QByteArray Copia(const char* r)
{
    // A null answer becomes an empty array, so callers see no difference between no answer and an
    // empty one. The copy ends at the first zero byte.
    return r ? QByteArray(r) : QByteArray();
}

} // namespace

// One opened library with its resolved functions. The handle, the path and the pointers belong
// together: the pointers are valid only while this handle is open, so they are dropped together in
// Liberar.
class TFscSATBiblioteca {
public:
    void* handle = nullptr;
    // The full path given to dlopen, after a relative name was resolved. Comparing it with the
    // path now configured tells whether another library has to be opened.
    QString arquivo;
    // In the order of the device operations.
    void* xSAT_AssociarAssinatura = nullptr;
    void* xSAT_AtivarSAT = nullptr;
    void* xSAT_AtualizarSoftwareSAT = nullptr;
    void* xSAT_BloquearSAT = nullptr;
    void* xSAT_CancelarUltimaVenda = nullptr;
    void* xSAT_ComunicarCertificadoICPBRASIL = nullptr;
    void* xSAT_ConfigurarInterfaceDeRede = nullptr;
    void* xSAT_ConsultarNumeroSessao = nullptr;
    void* xSAT_ConsultarSAT = nullptr;
    void* xSAT_ConsultarStatusOperacional = nullptr;
    void* xSAT_DesbloquearSAT = nullptr;
    void* xSAT_EnviarDadosVenda = nullptr;
    void* xSAT_ExtrairLogs = nullptr;
    void* xSAT_TesteFimAFim = nullptr;
    void* xSAT_TrocarCodigoDeAtivacao = nullptr;

    // Ties an exported name to the field that holds its address, so that loading, clearing and
    // testing the functions can share one table instead of naming the fields again.
    struct Entrada {
        const char* nome;
        void* TFscSATBiblioteca::*campo;
    };
    // A new operation needs its row here as well as its field: without the row its pointer would
    // be neither loaded nor cleared, and Carregada would not notice that it is missing.
    static constexpr Entrada kFuncoes[] = {
        { "AssociarAssinatura", &TFscSATBiblioteca::xSAT_AssociarAssinatura },
        { "AtivarSAT", &TFscSATBiblioteca::xSAT_AtivarSAT },
        { "AtualizarSoftwareSAT", &TFscSATBiblioteca::xSAT_AtualizarSoftwareSAT },
        { "BloquearSAT", &TFscSATBiblioteca::xSAT_BloquearSAT },
        { "CancelarUltimaVenda", &TFscSATBiblioteca::xSAT_CancelarUltimaVenda },
        { "ComunicarCertificadoICPBRASIL", &TFscSATBiblioteca::xSAT_ComunicarCertificadoICPBRASIL },
        { "ConfigurarInterfaceDeRede", &TFscSATBiblioteca::xSAT_ConfigurarInterfaceDeRede },
        { "ConsultarNumeroSessao", &TFscSATBiblioteca::xSAT_ConsultarNumeroSessao },
        { "ConsultarSAT", &TFscSATBiblioteca::xSAT_ConsultarSAT },
        { "ConsultarStatusOperacional", &TFscSATBiblioteca::xSAT_ConsultarStatusOperacional },
        { "DesbloquearSAT", &TFscSATBiblioteca::xSAT_DesbloquearSAT },
        { "EnviarDadosVenda", &TFscSATBiblioteca::xSAT_EnviarDadosVenda },
        { "ExtrairLogs", &TFscSATBiblioteca::xSAT_ExtrairLogs },
        { "TesteFimAFim", &TFscSATBiblioteca::xSAT_TesteFimAFim },
        { "TrocarCodigoDeAtivacao", &TFscSATBiblioteca::xSAT_TrocarCodigoDeAtivacao },
    };

    // Can be called repeatedly: with no handle there is nothing to close, and the remaining steps
    // just reset fields that are already empty.
    void Liberar()
    {
        if (handle)
            dlclose(handle);
        handle = nullptr;
        arquivo.clear();
        // After dlclose these addresses may point to unmapped code. Clearing them makes a later
        // operation throw in Funcao instead of jumping there, and lets FunctionDetect resolve them
        // again.
        for (const Entrada& e : kFuncoes)
            this->*e.campo = nullptr;
    }
    ~TFscSATBiblioteca() { Liberar(); }

    template <class F> F Funcao(void* p, const char* nome) const
    {
        // Calling an operation before loading is a misuse of the binding.
        if (!p)
            throw EFscSATErro(FscSATMsg::ErroCarregarFuncao.arg(QString::fromLatin1(nome), arquivo));
        // Nothing checks this cast, so F has to match the parameters of the function that was
        // stored in p. A wrong type would pass the arguments in the wrong places.
        return reinterpret_cast<F>(p);
    }
};

// ---- TFscSATClass ------------------------------------------------------------------------

TFscSATClass::TFscSATClass(TComponent* AOwner)
    : TComponent(AOwner)
{
    // The cast gives null for a missing owner as well as for one of another class, and both are
    // refused. The other methods can therefore use fpOwner without testing it.
    fpOwner = qobject_cast<TFscSAT*>(AOwner);
    if (!fpOwner)
        throw EFscSATErro(FscSATMsg::DonoClasse);
    fpModeloStr = QStringLiteral("Não Definido");
}

TFscSATClass::~TFscSATClass() = default;

// Returns the number the owner currently holds and does not draw a new one, so the owner must have
// set it before the operation starts.
int TFscSATClass::GetnumeroSessao() const
{
    return fpOwner->numeroSessao();
}

QByteArray TFscSATClass::GetcodigoDeAtivacao() const
{
    return fpOwner->codigoDeAtivacao();
}

QString TFscSATClass::GetNomeDLL() const
{
    return fpOwner->NomeDLL();
}

// Does not return: it throws with the operation and the model name. The operations below depend on
// this, as they have no return statement of their own.
void TFscSATClass::ErroNaoImplementado(const QString& operacao) const
{
    throw EFscSATErro(FscSATMsg::NaoImplementado(operacao, fpModeloStr));
}

// There is no library behind the base class, so asking it to load one is an error rather than a
// silent success.
void TFscSATClass::LoadDLLFunctions()
{
    ErroNaoImplementado(QStringLiteral("LoadDLLFunctions"));
}

void TFscSATClass::FunctionDetect(const QString& FuncName, void*& FuncPtr)
{
    Q_UNUSED(FuncName);
    Q_UNUSED(FuncPtr);
    ErroNaoImplementado(QStringLiteral("FunctionDetect"));
}

// This and the following operations are what a binding inherits when it does not supply its own.
// Their parameters stay unnamed because nothing is sent to a device.
QByteArray TFscSATClass::AssociarAssinatura(const QByteArray&, const QByteArray&)
{
    ErroNaoImplementado(QStringLiteral("AssociarAssinatura"));
}
QByteArray TFscSATClass::AtivarSAT(int, const QByteArray&, int)
{
    ErroNaoImplementado(QStringLiteral("AtivarSAT"));
}
QByteArray TFscSATClass::AtualizarSoftwareSAT()
{
    ErroNaoImplementado(QStringLiteral("AtualizarSoftwareSAT"));
}
QByteArray TFscSATClass::BloquearSAT()
{
    ErroNaoImplementado(QStringLiteral("BloquearSAT"));
}
QByteArray TFscSATClass::CancelarUltimaVenda(const QByteArray&, const QByteArray&)
{
    ErroNaoImplementado(QStringLiteral("CancelarUltimaVenda"));
}
QByteArray TFscSATClass::ComunicarCertificadoICPBRASIL(const QByteArray&)
{
    ErroNaoImplementado(QStringLiteral("ComunicarCertificadoICPBRASIL"));
}
QByteArray TFscSATClass::ConfigurarInterfaceDeRede(const QByteArray&)
{
    ErroNaoImplementado(QStringLiteral("ConfigurarInterfaceDeRede"));
}
QByteArray TFscSATClass::ConsultarNumeroSessao(int)
{
    ErroNaoImplementado(QStringLiteral("ConsultarNumeroSessao"));
}
QByteArray TFscSATClass::ConsultarSAT()
{
    ErroNaoImplementado(QStringLiteral("ConsultarSAT"));
}
QByteArray TFscSATClass::ConsultarStatusOperacional()
{
    ErroNaoImplementado(QStringLiteral("ConsultarStatusOperacional"));
}
QByteArray TFscSATClass::DesbloquearSAT()
{
    ErroNaoImplementado(QStringLiteral("DesbloquearSAT"));
}
QByteArray TFscSATClass::EnviarDadosVenda(const QByteArray&)
{
    ErroNaoImplementado(QStringLiteral("EnviarDadosVenda"));
}
QByteArray TFscSATClass::ExtrairLogs()
{
    ErroNaoImplementado(QStringLiteral("ExtrairLogs"));
}
QByteArray TFscSATClass::TesteFimAFim(const QByteArray&)
{
    ErroNaoImplementado(QStringLiteral("TesteFimAFim"));
}
QByteArray TFscSATClass::TrocarCodigoDeAtivacao(const QByteArray&, int, const QByteArray&)
{
    ErroNaoImplementado(QStringLiteral("TrocarCodigoDeAtivacao"));
}

// ---- TFscSATDinamico ----------------------------------------------------------------------

TFscSATDinamico::TFscSATDinamico(TComponent* AOwner)
    : TFscSATClass(AOwner)
    , fpBiblioteca(std::make_unique<TFscSATBiblioteca>())
{
}

// Defined here, where TFscSATBiblioteca is complete, because the unique_ptr has to delete it. The
// qualified call names this class's version, the one that applies once the derived part is already
// destroyed.
TFscSATDinamico::~TFscSATDinamico()
{
    TFscSATDinamico::UnLoadDLLFunctions();
}

namespace {
// A relative name is looked for next to the program, as the library of a device installed with it.
QString ArquivoDaBiblioteca(const QString& nome)
{
    // An empty name also counts as relative. It is left empty here, since joining it to the
    // program folder would give the folder itself.
    if (!nome.isEmpty() && QFileInfo(nome).isRelative())
        return QDir(ProgramFolder()).filePath(nome);
    return nome;
}
} // namespace

// Resolves one function, opening the library on first need. On failure it throws, but keeps the
// handle and any functions found earlier.
void TFscSATDinamico::FunctionDetect(const QString& FuncName, void*& FuncPtr)
{
    // A pointer already set is kept without looking at the configured file. That is why
    // LoadDLLFunctions compares the paths before it starts.
    if (FuncPtr)
        return;
    const QString arquivo = ArquivoDaBiblioteca(GetNomeDLL());
    // Testing the file first separates a wrong path from a library that exists but cannot be
    // opened or lacks the function, which gets the other message below.
    if (arquivo.isEmpty() || !QFileInfo(arquivo).isFile())
        throw EFscSATErro(FscSATMsg::ArquivoNaoEncontrado + arquivo);
    TFscSATBiblioteca& b = *fpBiblioteca;
    // Liberar also sets the handle to null, so the next test opens the new file.
    if (b.handle && b.arquivo != arquivo)
        b.Liberar();
    if (!b.handle) {
        // The same file already loaded in the process is the same library.
        b.handle = dlopen(QFile::encodeName(arquivo).constData(), RTLD_NOW | RTLD_LOCAL);
        b.arquivo = arquivo;
    }
    // A failed dlopen and a missing symbol both end as a null pointer and share one error.
    // RTLD_NOW above makes unresolved dependencies fail at loading, not in the middle of an
    // operation.
    FuncPtr = b.handle ? dlsym(b.handle, FuncName.toLatin1().constData()) : nullptr;
    if (!FuncPtr)
        throw EFscSATErro(FscSATMsg::ErroCarregarFuncao.arg(FuncName, arquivo));
}

void TFscSATDinamico::LoadDLLFunctions()
{
    // Functions left resolved by a failed load of another file go with it: otherwise they would be
    // kept as already set, and then cleared when the new file replaces the old one midway.
    TFscSATBiblioteca& b = *fpBiblioteca;
    // For example, with file A loaded and the name changed to B, A is closed and its 15 pointers
    // are cleared; the first step of the loop then opens B and the other 14 reuse that handle.
    if (b.handle && b.arquivo != ArquivoDaBiblioteca(GetNomeDLL()))
        b.Liberar();
    // Stops at the first function that fails. If the fifth is missing, the first four stay
    // resolved, and another load of the same file skips them and tries the fifth again.
    for (const TFscSATBiblioteca::Entrada& e : TFscSATBiblioteca::kFuncoes)
        FunctionDetect(QString::fromLatin1(e.nome), (*fpBiblioteca).*e.campo);
}

void TFscSATDinamico::UnLoadDLLFunctions()
{
    if (fpBiblioteca)
        fpBiblioteca->Liberar();
}

// True only for a complete load. With 4 of the 15 functions resolved this is false while
// AlgumaCarregada is true.
bool TFscSATDinamico::Carregada() const
{
    for (const TFscSATBiblioteca::Entrada& e : TFscSATBiblioteca::kFuncoes)
        if (!((*fpBiblioteca).*e.campo))
            return false;
    return fpBiblioteca->handle != nullptr;
}

// Also true after a partial load, even when the file was opened and no function was found, so it
// tells whether there is something to unload.
bool TFscSATDinamico::AlgumaCarregada() const
{
    for (const TFscSATBiblioteca::Entrada& e : TFscSATBiblioteca::kFuncoes)
        if ((*fpBiblioteca).*e.campo)
            return true;
    return fpBiblioteca->handle != nullptr;
}

QByteArray TFscSATDinamico::AssociarAssinatura(const QByteArray& CNPJvalue, const QByteArray& assinaturaCNPJs)
{
    // The pointer is checked before the session and code are read, so an unloaded library throws
    // without any call. The same order holds in the operations below.
    auto f = fpBiblioteca->Funcao<FnSessaoCodigo2Textos>(fpBiblioteca->xSAT_AssociarAssinatura, "AssociarAssinatura");
    // The temporary holding the activation code lives until the end of this statement, so its
    // constData stays valid during the call and the copy. Empty arrays are passed as empty
    // strings, not as null.
    return Copia(
        f(GetnumeroSessao(), GetcodigoDeAtivacao().constData(), CNPJvalue.constData(), assinaturaCNPJs.constData()));
}

QByteArray TFscSATDinamico::AtivarSAT(int subComando, const QByteArray& CNPJ, int cUF)
{
    auto f = fpBiblioteca->Funcao<FnAtivarSAT>(fpBiblioteca->xSAT_AtivarSAT, "AtivarSAT");
    // The subcommand goes between the session and the activation code, unlike in the other
    // operations, and the state code goes last as a number.
    return Copia(f(GetnumeroSessao(), subComando, GetcodigoDeAtivacao().constData(), CNPJ.constData(), cUF));
}

QByteArray TFscSATDinamico::AtualizarSoftwareSAT()
{
    auto f = fpBiblioteca->Funcao<FnSessaoCodigo>(fpBiblioteca->xSAT_AtualizarSoftwareSAT, "AtualizarSoftwareSAT");
    return Copia(f(GetnumeroSessao(), GetcodigoDeAtivacao().constData()));
}

QByteArray TFscSATDinamico::BloquearSAT()
{
    auto f = fpBiblioteca->Funcao<FnSessaoCodigo>(fpBiblioteca->xSAT_BloquearSAT, "BloquearSAT");
    return Copia(f(GetnumeroSessao(), GetcodigoDeAtivacao().constData()));
}

QByteArray TFscSATDinamico::CancelarUltimaVenda(const QByteArray& chave, const QByteArray& dadosCancelamento)
{
    auto f = fpBiblioteca->Funcao<FnSessaoCodigo2Textos>(fpBiblioteca->xSAT_CancelarUltimaVenda, "CancelarUltimaVenda");
    return Copia(
        f(GetnumeroSessao(), GetcodigoDeAtivacao().constData(), chave.constData(), dadosCancelamento.constData()));
}

QByteArray TFscSATDinamico::ComunicarCertificadoICPBRASIL(const QByteArray& certificado)
{
    auto f = fpBiblioteca->Funcao<FnSessaoCodigoTexto>(
        fpBiblioteca->xSAT_ComunicarCertificadoICPBRASIL, "ComunicarCertificadoICPBRASIL");
    return Copia(f(GetnumeroSessao(), GetcodigoDeAtivacao().constData(), certificado.constData()));
}

QByteArray TFscSATDinamico::ConfigurarInterfaceDeRede(const QByteArray& dadosConfiguracao)
{
    auto f = fpBiblioteca->Funcao<FnSessaoCodigoTexto>(
        fpBiblioteca->xSAT_ConfigurarInterfaceDeRede, "ConfigurarInterfaceDeRede");
    return Copia(f(GetnumeroSessao(), GetcodigoDeAtivacao().constData(), dadosConfiguracao.constData()));
}

QByteArray TFscSATDinamico::ConsultarNumeroSessao(int cNumeroDeSessao)
{
    auto f = fpBiblioteca->Funcao<FnConsultarNumeroSessao>(
        fpBiblioteca->xSAT_ConsultarNumeroSessao, "ConsultarNumeroSessao");
    // Two session numbers are sent: first the one of this query, last the earlier session being
    // asked about.
    return Copia(f(GetnumeroSessao(), GetcodigoDeAtivacao().constData(), cNumeroDeSessao));
}

QByteArray TFscSATDinamico::ConsultarSAT()
{
    // The one function without the activation code.
    auto f = fpBiblioteca->Funcao<FnConsultarSAT>(fpBiblioteca->xSAT_ConsultarSAT, "ConsultarSAT");
    return Copia(f(GetnumeroSessao()));
}

QByteArray TFscSATDinamico::ConsultarStatusOperacional()
{
    auto f = fpBiblioteca->Funcao<FnSessaoCodigo>(
        fpBiblioteca->xSAT_ConsultarStatusOperacional, "ConsultarStatusOperacional");
    return Copia(f(GetnumeroSessao(), GetcodigoDeAtivacao().constData()));
}

QByteArray TFscSATDinamico::DesbloquearSAT()
{
    auto f = fpBiblioteca->Funcao<FnSessaoCodigo>(fpBiblioteca->xSAT_DesbloquearSAT, "DesbloquearSAT");
    return Copia(f(GetnumeroSessao(), GetcodigoDeAtivacao().constData()));
}

QByteArray TFscSATDinamico::EnviarDadosVenda(const QByteArray& dadosVenda)
{
    auto f = fpBiblioteca->Funcao<FnSessaoCodigoTexto>(fpBiblioteca->xSAT_EnviarDadosVenda, "EnviarDadosVenda");
    // The library receives a zero-terminated string without a length, so data containing a zero
    // byte would be cut there.
    return Copia(f(GetnumeroSessao(), GetcodigoDeAtivacao().constData(), dadosVenda.constData()));
}

QByteArray TFscSATDinamico::ExtrairLogs()
{
    auto f = fpBiblioteca->Funcao<FnSessaoCodigo>(fpBiblioteca->xSAT_ExtrairLogs, "ExtrairLogs");
    return Copia(f(GetnumeroSessao(), GetcodigoDeAtivacao().constData()));
}

QByteArray TFscSATDinamico::TesteFimAFim(const QByteArray& dadosVenda)
{
    auto f = fpBiblioteca->Funcao<FnSessaoCodigoTexto>(fpBiblioteca->xSAT_TesteFimAFim, "TesteFimAFim");
    return Copia(f(GetnumeroSessao(), GetcodigoDeAtivacao().constData(), dadosVenda.constData()));
}

QByteArray TFscSATDinamico::TrocarCodigoDeAtivacao(
    const QByteArray& codigoDeAtivacaoOuEmergencia, int opcao, const QByteArray& novoCodigo)
{
    auto f = fpBiblioteca->Funcao<FnTrocarCodigo>(fpBiblioteca->xSAT_TrocarCodigoDeAtivacao, "TrocarCodigoDeAtivacao");
    // An empty first argument stands for the current activation code. Keeping the choice in a
    // local array keeps its bytes alive for the call.
    const QByteArray codigo
        = codigoDeAtivacaoOuEmergencia.isEmpty() ? GetcodigoDeAtivacao() : codigoDeAtivacaoOuEmergencia;
    // The new code goes twice: the second is the confirmation.
    return Copia(f(GetnumeroSessao(), codigo.constData(), opcao, novoCodigo.constData(), novoCodigo.constData()));
}

// ---- The two bindings --------------------------------------------------------------------

TFscSATDinamico_cdecl::TFscSATDinamico_cdecl(TComponent* AOwner)
    : TFscSATDinamico(AOwner)
{
    // Set in the body because the base constructor has already stored its own default name. The
    // text appears in ModeloStr and in the not-implemented error.
    fpModeloStr = QStringLiteral("Emulador_SAT_Dinamico_cdecl");
}

TFscSATDinamico_stdcall::TFscSATDinamico_stdcall(TComponent* AOwner)
    : TFscSATDinamico(AOwner)
{
    // This constructor differs from the cdecl one only in the model name; both inherit the same
    // calls through the same function pointer types.
    fpModeloStr = QStringLiteral("Emulador_SAT_Dinamico");
}
