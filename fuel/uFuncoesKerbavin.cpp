/*
 * Calls the pump controller library through functions bound by name, and turns its fixed-width
 * texts into nozzles, dispensings and counts. A wrapper takes its function from the one shared
 * binding by index, under the matching signature, and returns the library's code as it came. The
 * nozzle list is read through GetConfig and then kept in a static that RetornaBicosConcentrador
 * fills and EsqueceBicosConcentrador empties. The parsing and formatting functions work on the
 * text or number they are given and do not call the library.
 */
#include "fuel/uFuncoesKerbavin.h"

#include "platform/sys/Exceptions.h"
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

// Each value is the index of its name in kNomes, so both lists must keep the same order. fQuantas
// stays last because it gives the count.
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

// The function-local static is constructed at the first call, not at program start.
TVinculoConcentrador& Vinculo()
{
    static TVinculoConcentrador v("TIVENCO_CONTROLTECH_LIB", "libcontroltech32.so", kNomes, size_t(fQuantas));
    return v;
}

// Nothing checks F against the function behind f: a wrapper that pairs the wrong type with an
// index compiles and then calls with the wrong arguments.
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

// No value means the list has not been read yet, while an empty vector is a list that was read and
// named no nozzle.
std::optional<TBicos>& gBicosConcentrador()
{
    static std::optional<TBicos> bicos;
    return bicos;
}

// Accepts only the ASCII digits, so a sign, a space, a point or an empty text fails.
bool SoDigitos(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A field of digits as a number; EConvertError when it is not all digits.
double Digitos(const QString& s)
{
    if (!SoDigitos(s))
        throw EConvertError(QStringLiteral("'") + s + QStringLiteral("' is not a valid integer value"));
    return s.toDouble();
}

} // namespace

TBicos BicosDaConfiguracao(const QString& Config, bool Filtra)
{
    TBicos bicos;
    // Padding a short text to 25 characters keeps the fixed positions below in range; blank pairs
    // then fail the digit test.
    const QString texto = Config.leftJustified(25, QLatin1Char(' '));
    if (Filtra && texto.at(3) == QLatin1Char('U'))
        return bicos;
    // Eight pairs at characters 8-15 and 17-24 (one-based); character 16 separates them.
    for (int inicio : { 7, 9, 11, 13, 16, 18, 20, 22 }) {
        const QString par = texto.mid(inicio, 2);
        // A pair that is not two digits names no nozzle any more than "00" does.
        if (SoDigitos(par) && par.toInt() > 0)
            bicos.push_back(par.toInt());
    }
    return bicos;
}

void RetornaBicosConcentrador(bool Filtra, TBicos& Bicos)
{
    std::optional<TBicos>& cache = gBicosConcentrador();
    if (!cache) {
        // Collected apart from the cache, so an exception halfway through the reads does not leave
        // a partial list behind.
        TBicos lidos;
        bool respondeu = false;
        // Entries are joined in the order (1,1), (1,2) up to (6,4), and a nozzle named twice
        // appears twice.
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 4; ++j) {
                // Zeroed for each entry, so nothing of the previous one can remain in it.
                TBufferConfig config {};
                if (GetConfig(i, j, config) != 0)
                    continue;
                respondeu = true;
                const TBicos entrada = BicosDaConfiguracao(Texto(config), Filtra);
                lidos.insert(lidos.end(), entrada.begin(), entrada.end());
            }
        // A controller that answered no entry (not connected yet) is asked again next time.
        if (!respondeu) {
            Bicos.clear();
            return;
        }
        cache = std::move(lidos);
    }
    Bicos = *cache;
}

bool LeRegistroControlTech(const QString& Texto, uFuncoesPosto::TAbastecimentoCBC& Abast, int& Numero)
{
    // A shortened record is filled with blanks: the tests on single characters stay in range, and
    // a missing digit field makes Digitos throw.
    const QString t = Texto.leftJustified(91, QLatin1Char(' '));
    if (t.at(0) != QLatin1Char('o') || t.at(5) == QLatin1Char('A'))
        return false;
    // Set before the other fields are parsed, so after a later exception Numero is already changed
    // while Abast still has its old value.
    Numero = int(Digitos(t.mid(6, 4)));
    uFuncoesPosto::TAbastecimentoCBC a;
    a.Encontrado = true;
    a.Bico = t.mid(10, 2);
    // The record has a two-digit year, and the century is fixed at 20: "050324" becomes
    // "05/03/2024".
    a.Data = t.mid(18, 2) + QLatin1Char('/') + t.mid(20, 2) + QStringLiteral("/20") + t.mid(22, 2);
    a.Hora = t.mid(12, 2) + QLatin1Char(':') + t.mid(14, 2) + QLatin1Char(':') + t.mid(16, 2);
    // Characters 25 and 26 (one-based) give the decimals of price and litres; a non-digit counts
    // as 3. With "3" in both, price "5799" is 5.799 and litres "00012345" is 12.345.
    const auto casas = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : 3; };
    a.PrecoUnit = Digitos(t.mid(26, 4)) / std::pow(10.0, casas(t.at(24)));
    a.Litros = Digitos(t.mid(30, 8)) / std::pow(10.0, casas(t.at(25)));
    a.Total = Digitos(t.mid(38, 8)) / 100;
    a.Encerrante = Digitos(t.mid(46, 8)) / 100;
    Abast = a;
    return true;
}

void LeDisplay(const QString& Texto, QString& Quantidade, QString& Preco, double& Litros)
{
    const QString t = Texto.leftJustified(20, QLatin1Char(' '));
    // Parsed before the texts are assigned, so bad digits leave all three outputs as they were.
    // "00012345" gives 12.345 litres.
    Litros = Digitos(t.mid(4, 8)) / 1000;
    Quantidade = t.mid(4, 8);
    Preco = t.mid(12, 8);
}

int AbastecimentosAguardando(const QString& Status)
{
    const QString n = Status.mid(1, 4);
    // mid() returns fewer characters when the text is short, so the length is tested as well as
    // the digits.
    return n.size() == 4 && SoDigitos(n) ? n.toInt() : 0;
}

TComandoVwc InterpretaComandoVwc(const QByteArray& Arquivo)
{
    TComandoVwc c;
    if (!Arquivo.isEmpty())
        c.Letra = Arquivo.at(0);
    // mid() past the end gives an empty array, so a cut-off file leaves the nozzle at 0 and the
    // price empty instead of failing.
    c.Bico = Arquivo.mid(1, 2);
    if (c.Bico.size() == 2 && SoDigitos(QString::fromLatin1(c.Bico)))
        c.Numero = c.Bico.toInt();
    c.Preco = QString::fromLatin1(Arquivo.mid(3, 4));
    return c;
}

QByteArray RespostaComandoVwc(const TComandoVwc& Comando, char Resposta)
{
    QByteArray r;
    // Only A to Z is lowered, and an empty command adds no letter. Letter "B", nozzle "05" and
    // answer "S" give "b05S" and a zero byte.
    if (Comando.Letra != '\0')
        r += Comando.Letra >= 'A' && Comando.Letra <= 'Z' ? char(Comando.Letra - 'A' + 'a') : Comando.Letra;
    r += Comando.Bico;
    r += Resposta;
    r += '\0';
    return r;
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
    // The padding goes in front of the sign too: with Tamanho 7, "-5.00" becomes "00-5.00".
    if (Texto.size() < Tamanho)
        Texto = QString(Tamanho - Texto.size(), QLatin1Char('0')) + Texto;
    const int menos = Texto.indexOf(QLatin1Char('-'));
    // Cuts the zeros before the sign, "00-5.00" back to "-5.00", so a negative value ends up
    // without padding.
    if (menos > 0)
        Texto = Texto.mid(menos);
    Texto = Texto.trimmed();
}

void FormataValorDecimais(int Decimais, QString& Texto, double Valor)
{
    // Limits both the divisor and the length of the format; a negative count is treated as 0.
    Decimais = std::clamp(Decimais, 0, 18);
    // With Decimais 0 the value is not scaled but still shows one decimal. With Decimais 2, 123456
    // is shown as 1234.56, plus grouping.
    const int casas = std::max(Decimais, 1);
    Texto = FormatFloat(QStringLiteral(",0.") + QString(casas, QLatin1Char('0')), Valor / std::pow(10.0, Decimais));
}

} // namespace uFuncoesKerbavin
