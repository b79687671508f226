#pragma once
// The ControlTech pump controller library (libcontroltech32.so in the program's folder, or the
// path in TIVENCO_CONTROLTECH_LIB), bound by name at its first use. Its texts are arrays of UTF-16
// characters owned by the program, of the fixed sizes below; the library writes them without a
// terminator.

#include "fuel/uFuncoesPosto.h"

#include <array>
#include <vector>

namespace uFuncoesKerbavin {

using TBufferTensoes = std::array<char16_t, 21>;
using TBufferStatus = std::array<char16_t, 5>;
using TBufferDisplay = std::array<char16_t, 20>;
using TBufferAbastecimento = std::array<char16_t, 91>;
using TBufferConfig = std::array<char16_t, 25>;

// The buffer's characters as text (all of them: the library does not terminate it).
template <size_t N> QString Texto(const std::array<char16_t, N>& b)
{
    return QString::fromUtf16(b.data(), qsizetype(N));
}

int InicializaCom(int serial, const QString& host, int ip);
int StatusCom();
int CommBusy();
int GetTensoes(TBufferTensoes& tensoes);
int SetLog(int nivel);
int FinalizaCom();
int GetConfig(int i, int j, TBufferConfig& config);
int GetStatusBico(int bico, TBufferStatus& status);
int GetDisplay(int bico, TBufferDisplay& display);
int GetAbastecimento(TBufferAbastecimento& abastecimento);
int ApagaAbastecimento(int registro);
int AutorizaAbastecimento(int bico);
// The price as the program formats it ("0.000").
int AlteraPreco(int bico, const QString& preco);

QString CaminhoBiblioteca();
void DescarregaBiblioteca();

// ---- Helpers of the ControlTech screen ----

// The controller's nozzle numbers.
using TBicos = std::vector<int>;
// The nozzles the controller's configuration names, in its order ("00" is no nozzle); with
// Filtra, entries marked not in use ("U") are skipped. Read once and kept (whatever Filtra the
// first call had) until the program ends or EsqueceBicosConcentrador.
void RetornaBicosConcentrador(bool Filtra, TBicos& Bicos);
// Drops the kept list: the next call reads the controller again.
void EsqueceBicosConcentrador();
// Two digits below 10 ("05"), the number as it is above.
QString FormataNumeroBico(int Numero);
// The value with Decimais decimals, left-padded with "0" to Tamanho; a "-" keeps only what
// follows it and the sign ("00-5" becomes "-5").
void FormataZeros(int Tamanho, int Decimais, QString& Texto, double Valor);
// Valor / 10^Decimais with grouping and Decimais decimals (at least one), regional separators.
void FormataValorDecimais(int Decimais, QString& Texto, double Valor);

} // namespace uFuncoesKerbavin
