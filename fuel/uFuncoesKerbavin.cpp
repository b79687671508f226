#include "fuel/uFuncoesKerbavin.h"

namespace uFuncoesKerbavin {

namespace {

// stdcall on 32-bit Windows; on x86-64 there is one calling convention, these are the same call.
extern "C" {
using TInicializaCom = int32_t (*)(int32_t serial, const char16_t* host, int32_t ip);
using TSemArgumentos = int32_t (*)();
using TComBuffer = int32_t (*)(char16_t* buffer);
using TComInteiro = int32_t (*)(int32_t valor);
using TGetConfig = int32_t (*)(int32_t i, int32_t j, char16_t* buffer);
using TBicoBuffer = int32_t (*)(int32_t bico, char16_t* buffer);
using TAlteraPreco = int32_t (*)(int32_t bico, const char16_t* preco);
}

enum TFuncao {
    fInicializaCom,
    fStatusCom,
    fCommBusy,
    fGetTensoes,
    fSetLog,
    fFinalizaCom,
    fGetConfig,
    fGetStatusBico,
    fGetDisplay,
    fGetAbastecimento,
    fApagaAbastecimento,
    fAutorizaAbastecimento,
    fAlteraPreco,
    fQuantas
};
const char* const kNomes[fQuantas]
    = { "InicializaCom", "StatusCom", "CommBusy", "GetTensoes", "SetLog", "FinalizaCom", "GetConfig", "GetStatusBico",
          "GetDisplay", "GetAbastecimento", "ApagaAbastecimento", "AutorizaAbastecimento", "AlteraPreco" };

TVinculoConcentrador& Vinculo()
{
    static TVinculoConcentrador v("TIVENCO_CONTROLTECH_LIB", "libcontroltech32.so", kNomes, size_t(fQuantas));
    return v;
}

template <class F> F Funcao(TFuncao f)
{
    return Vinculo().Funcao<F>(f);
}

} // namespace

QString CaminhoBiblioteca()
{
    return Vinculo().Caminho();
}

void DescarregaBiblioteca()
{
    Vinculo().Descarrega();
}

int InicializaCom(int serial, const QString& host, int ip)
{
    return Funcao<TInicializaCom>(fInicializaCom)(serial, TextoLargo(host), ip);
}

int StatusCom()
{
    return Funcao<TSemArgumentos>(fStatusCom)();
}

int CommBusy()
{
    return Funcao<TSemArgumentos>(fCommBusy)();
}

int GetTensoes(TBufferTensoes& tensoes)
{
    return Funcao<TComBuffer>(fGetTensoes)(tensoes.data());
}

int SetLog(int nivel)
{
    return Funcao<TComInteiro>(fSetLog)(nivel);
}

int FinalizaCom()
{
    return Funcao<TSemArgumentos>(fFinalizaCom)();
}

int GetConfig(int i, int j, TBufferConfig& config)
{
    return Funcao<TGetConfig>(fGetConfig)(i, j, config.data());
}

int GetStatusBico(int bico, TBufferStatus& status)
{
    return Funcao<TBicoBuffer>(fGetStatusBico)(bico, status.data());
}

int GetDisplay(int bico, TBufferDisplay& display)
{
    return Funcao<TBicoBuffer>(fGetDisplay)(bico, display.data());
}

int GetAbastecimento(TBufferAbastecimento& abastecimento)
{
    return Funcao<TComBuffer>(fGetAbastecimento)(abastecimento.data());
}

int ApagaAbastecimento(int registro)
{
    return Funcao<TComInteiro>(fApagaAbastecimento)(registro);
}

int AutorizaAbastecimento(int bico)
{
    return Funcao<TComInteiro>(fAutorizaAbastecimento)(bico);
}

int AlteraPreco(int bico, const QString& preco)
{
    return Funcao<TAlteraPreco>(fAlteraPreco)(bico, TextoLargo(preco));
}

} // namespace uFuncoesKerbavin
