#include "fuel/uFuncoesKerbavin.h"

#include "platform/sys/Format.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

namespace {

std::optional<TBicos>& gBicosConcentrador()
{
    static std::optional<TBicos> bicos;
    return bicos;
}

} // namespace

void RetornaBicosConcentrador(bool Filtra, TBicos& Bicos)
{
    std::optional<TBicos>& cache = gBicosConcentrador();
    if (!cache) {
        TBicos lidos;
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 4; ++j) {
                TBufferConfig config {};
                if (GetConfig(i, j, config) != 0)
                    continue;
                const QString texto = Texto(config);
                if (Filtra && texto.at(3) == QLatin1Char('U'))
                    continue;
                // Eight pairs at characters 8-15 and 17-24 (one-based); character 16 separates them.
                for (int inicio : { 7, 9, 11, 13, 16, 18, 20, 22 }) {
                    const QString par = texto.mid(inicio, 2);
                    bool ok = false;
                    const int numero = par.toInt(&ok);
                    // A pair that is not two digits names no nozzle any more than "00" does.
                    if (ok && numero > 0 && par.size() == 2 && par.at(0).isDigit() && par.at(1).isDigit())
                        lidos.push_back(numero);
                }
            }
        cache = std::move(lidos);
    }
    Bicos = *cache;
}

void EsqueceBicosConcentrador()
{
    gBicosConcentrador().reset();
}

QString FormataNumeroBico(int Numero)
{
    return Numero < 10 && Numero >= 0 ? QStringLiteral("0") + QString::number(Numero) : QString::number(Numero);
}

void FormataZeros(int Tamanho, int Decimais, QString& Texto, double Valor)
{
    const QString formato
        = Decimais > 0 ? QStringLiteral("0.") + QString(Decimais, QLatin1Char('0')) : QStringLiteral("0");
    Texto = FormatFloat(formato, Valor);
    if (Texto.size() < Tamanho)
        Texto = QString(Tamanho - Texto.size(), QLatin1Char('0')) + Texto;
    const int menos = Texto.indexOf(QLatin1Char('-'));
    if (menos > 0)
        Texto = Texto.mid(menos);
    Texto = Texto.trimmed();
}

void FormataValorDecimais(int Decimais, QString& Texto, double Valor)
{
    Decimais = std::clamp(Decimais, 0, 18);
    const int casas = std::max(Decimais, 1);
    Texto = FormatFloat(QStringLiteral(",0.") + QString(casas, QLatin1Char('0')), Valor / std::pow(10.0, Decimais));
}

} // namespace uFuncoesKerbavin
