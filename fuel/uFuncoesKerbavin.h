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
// first call had) until the program ends or EsqueceBicosConcentrador; a controller that answered
// no entry at all is asked again on the next call.
void RetornaBicosConcentrador(bool Filtra, TBicos& Bicos);
// Drops the kept list: the next call reads the controller again.
void EsqueceBicosConcentrador();
// The nozzle codes of one configuration text (25 characters); none when Filtra and the entry is
// marked not in use.
TBicos BicosDaConfiguracao(const QString& Config, bool Filtra);

// A dispensing text (91 characters) of GetAbastecimento: false for one that is not valid ("o" at
// 1) or not to be taken ("A" at 6). Its own nozzle (11-12), record number (7-10), date and time
// ("dd/mm/yyyy", "hh:nn:ss"), price, litres, total and meter. EConvertError for digits that are
// not digits.
bool LeRegistroControlTech(const QString& Texto, uFuncoesPosto::TAbastecimentoCBC& Abast, int& Numero);
// The running quantity (5-12) and price (13-20) of a display text; EConvertError unless digits.
void LeDisplay(const QString& Texto, QString& Quantidade, QString& Preco, double& Litros);
// Dispensings waiting in a status text (2-5); 0 unless digits.
int AbastecimentosAguardando(const QString& Status);

// A command file of the other program ("comando.vwc"): the command letter, the two nozzle
// characters as received, the nozzle (0 unless both are digits) and the price text (4-7).
struct TComandoVwc {
    char Letra = '\0';
    QByteArray Bico;
    int Numero = 0;
    QString Preco;
};
TComandoVwc InterpretaComandoVwc(const QByteArray& Arquivo);
// The answer file's bytes: the lower-case letter, the two characters, the answer letter, a zero.
QByteArray RespostaComandoVwc(const TComandoVwc& Comando, char Resposta);

// Two digits below 10 ("05"), the number as it is above.
QString FormataNumeroBico(int Numero);
// The value with Decimais decimals, left-padded with "0" to Tamanho; a "-" keeps only what
// follows it and the sign ("00-5" becomes "-5").
void FormataZeros(int Tamanho, int Decimais, QString& Texto, double Valor);
// Valor / 10^Decimais with grouping and Decimais decimals (at least one), regional separators.
void FormataValorDecimais(int Decimais, QString& Texto, double Valor);

} // namespace uFuncoesKerbavin
