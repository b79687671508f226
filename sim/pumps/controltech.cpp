// The simulated ControlTech controller: the library's thirteen entry points with C linkage, the
// station kept in the "controltech" folder of the state folder (README.md). Texts are written
// into the caller's UTF-16 buffers at exactly their layout's length, with no terminator.
#include "bombasim.h"

#include <cmath>
#include <cstdio>

using namespace bombasim;

#define EXPORTA extern "C" __attribute__((visibility("default")))

namespace {

// Result codes; 0 is success everywhere.
constexpr int32_t kEnlaceFechado = 1;
constexpr int32_t kBicoDesconhecido = 2;
constexpr int32_t kArgumentoInvalido = 3;
constexpr int32_t kSemRegistro = 4;
// Answered by ApagaAbastecimento when the given number is not that of the record at the head of
// the queue.
constexpr int32_t kNaoEhOMaisAntigo = 5;

std::string PastaCt()
{
    return Pasta("controltech");
}

// Widens each byte to one UTF-16 unit; the unsigned cast keeps bytes above 127 from turning into
// large values. The buffer must hold texto.size() units.
void Escrever(char16_t* buffer, const std::string& texto)
{
    for (size_t i = 0; i < texto.size(); ++i)
        buffer[i] = char16_t(static_cast<unsigned char>(texto[i]));
}

// Gives exactly largura digits by padding with zeros or keeping the rightmost ones: with width 4,
// 7 becomes "0007" and 123456 becomes "3456". The fixed-width layouts below depend on this.
std::string Digitos(int64_t v, int largura)
{
    // A meter beyond the field wraps as a totaliser does; nothing below zero is shown.
    char b[32];
    std::snprintf(b, sizeof b, "%0*lld", largura, static_cast<long long>(v < 0 ? 0 : v));
    std::string s = b;
    return s.substr(s.size() - size_t(largura));
}

// Numbers outside 0 to 99 keep their full text, because Digitos would turn 105 into "05" and
// select another nozzle.
std::string NumeroBico(int32_t bico)
{
    return bico >= 0 && bico < 100 ? Digitos(bico, 2) : std::to_string(bico);
}

// The common gate of every call after the start: a scripted error, then the link.
int32_t Portao(const std::string& pasta, const char* funcao, const std::string& bico = {})
{
    int64_t v = 0;
    // Any forced integer is final, 0 included: a scripted 0 lets the call go on even with the link
    // closed.
    if (auto f = Forcado(pasta, funcao, bico); f && LerInt(*f, v))
        return int32_t(v);
    return Enlace(pasta) == "aberto" ? 0 : kEnlaceFechado;
}

// Common exit that logs the very code it returns, so the log and the caller cannot disagree.
int32_t Fim(const std::string& pasta, const std::string& chamada, int32_t r, const std::string& detalhe = {})
{
    Registrar(pasta, chamada + " = " + std::to_string(r) + (detalhe.empty() ? "" : " " + detalhe));
    return r;
}

// Count of records deleted so far. The file is written with a newline, which is stripped before
// parsing; text that is no number, or a negative one, counts as 0.
int64_t Apagados(const std::string& pasta)
{
    int64_t n = 0;
    std::string t = Ler(pasta + "/apagados");
    while (!t.empty() && (t.back() == '\n' || t.back() == ' '))
        t.pop_back();
    return LerInt(t, n) && n >= 0 ? n : 0;
}

// The record number of the oldest dispensing.
int64_t NumeroRegistro(const std::string& pasta)
{
    // Runs from 1 to 9999 and starts over: 0 deletions give 1, 9998 give 9999, 9999 give 1 again.
    // It depends on deletions alone, so reading the same record twice shows the same number.
    return Apagados(pasta) % 9999 + 1;
}

// The configuration entries: "config" lines "i;j;text" override; otherwise the station's nozzles
// fill the entries eight at a time in order and the remaining entries are not in use.
std::string Entrada(const std::string& pasta, int32_t i, int32_t j)
{
    // The first matching line wins, and its text is padded or cut to the 25 characters of an
    // entry.
    for (const auto& r : Registros(pasta + "/config")) {
        int64_t a = 0, b = 0;
        if (r.size() >= 3 && LerInt(r[0], a) && LerInt(r[1], b) && a == i && b == j)
            return (r[2] + std::string(25, ' ')).substr(0, 25);
    }
    const std::vector<Bico> bicos = LerBicos(pasta, 'L');
    // Index of the entry's first nozzle. Entry (1, 1) starts at 0, (1, 2) at 8 and (2, 1) at 32; i
    // and j must be at least 1, which GetConfig checks first.
    const size_t primeiro = size_t((i - 1) * 4 + (j - 1)) * 8;
    std::string pares;
    // Absent nozzles are filled with "00", so pares has 16 characters and both halves can be cut
    // below.
    for (size_t k = primeiro; k < primeiro + 8; ++k)
        pares += k < bicos.size() ? (bicos[k].Numero + "00").substr(0, 2) : "00";
    // An entry counts as in use when at least its first nozzle exists. With nozzles 01 and 02
    // alone, entry (1, 1) is "C11A00001020000 00000000#", 25 characters.
    const bool emUso = primeiro < bicos.size();
    return "C" + std::to_string(i) + std::to_string(j) + (emUso ? "A" : "U") + "000" + pares.substr(0, 8) + " "
        + pares.substr(8, 8) + "#";
}

} // namespace

EXPORTA int32_t InicializaCom(int32_t serial, const char16_t* host, int32_t ip)
{
    const std::string pasta = PastaCt();
    const std::string chamada = "InicializaCom(" + Inteiro(serial) + ", " + Utf16(host) + ", " + Inteiro(ip) + ")";
    int64_t v = 0;
    // A forced 0 falls through to the ordinary start here, while in Portao it would end the check.
    if (auto f = Forcado(pasta, "InicializaCom"); f && LerInt(*f, v) && v != 0)
        return Fim(pasta, chamada, int32_t(v));
    if (Enlace(pasta) == "fora")
        return Fim(pasta, chamada, kEnlaceFechado);
    if (!host)
        return Fim(pasta, chamada, kArgumentoInvalido);
    // Opened after all refusals, so a failed start does not change the stored link.
    GravarEnlace(pasta, "aberto");
    return Fim(pasta, chamada, 0);
}

EXPORTA int32_t StatusCom()
{
    const std::string pasta = PastaCt();
    // The gate's own result is the answer: 0 with the link open, 1 with it closed, or the scripted
    // code.
    return Fim(pasta, "StatusCom()", Portao(pasta, "StatusCom"));
}

EXPORTA int32_t CommBusy()
{
    const std::string pasta = PastaCt();
    return Fim(pasta, "CommBusy()", Portao(pasta, "CommBusy"));
}

EXPORTA int32_t GetTensoes(char16_t* buffer)
{
    const std::string pasta = PastaCt();
    int32_t r = Portao(pasta, "GetTensoes");
    if (r == 0 && !buffer)
        r = kArgumentoInvalido;
    // The text has 21 characters, so the buffer must hold 21 units.
    if (r == 0)
        Escrever(buffer, "220221219127128126060");
    return Fim(pasta, "GetTensoes(buffer)", r);
}

EXPORTA int32_t SetLog(int32_t nivel)
{
    const std::string pasta = PastaCt();
    // Does not go through Portao, so it succeeds with the link closed too.
    return Fim(pasta, "SetLog(" + Inteiro(nivel) + ")", 0);
}

EXPORTA int32_t FinalizaCom()
{
    const std::string pasta = PastaCt();
    // Only an open link is closed; one marked "fora" stays so, and the call still answers 0.
    if (Enlace(pasta) == "aberto")
        GravarEnlace(pasta, "fechado");
    return Fim(pasta, "FinalizaCom()", 0);
}

EXPORTA int32_t GetConfig(int32_t i, int32_t j, char16_t* buffer)
{
    const std::string pasta = PastaCt();
    const std::string chamada = "GetConfig(" + Inteiro(i) + ", " + Inteiro(j) + ", buffer)";
    int32_t r = Portao(pasta, "GetConfig");
    // Must come before Entrada, which computes a nozzle index from i and j without checking them.
    if (r == 0 && (i < 1 || i > 6 || j < 1 || j > 4 || !buffer))
        r = kArgumentoInvalido;
    if (r != 0)
        return Fim(pasta, chamada, r);
    const std::string e = Entrada(pasta, i, j);
    Escrever(buffer, e);
    return Fim(pasta, chamada, 0, "\"" + e + "\"");
}

EXPORTA int32_t GetStatusBico(int32_t bico, char16_t* buffer)
{
    const std::string pasta = PastaCt();
    const std::string numero = NumeroBico(bico);
    const std::string chamada = "GetStatusBico(" + Inteiro(bico) + ", buffer)";
    // The nozzle goes to the gate too, so an error can be scripted for a single nozzle.
    int32_t r = Portao(pasta, "GetStatusBico", numero);
    std::vector<Bico> bicos = LerBicos(pasta, 'L');
    const Bico* b = Achar(bicos, numero);
    // Later checks apply only while r is 0, so the first problem is the one reported: link, then
    // nozzle, then buffer. Past the return below, b is not null.
    if (r == 0 && !b)
        r = kBicoDesconhecido;
    if (r == 0 && !buffer)
        r = kArgumentoInvalido;
    if (r != 0)
        return Fim(pasta, chamada, r);
    // Five characters: the state letter and four digits of waiting records. The cap is needed
    // because Digitos keeps the low digits and would show 10000 as "0000".
    const std::string s = std::string(1, b->Estado) + Digitos(std::min(Aguardando(pasta, bicos, numero), 9999), 4);
    Escrever(buffer, s);
    return Fim(pasta, chamada, 0, "\"" + s + "\"");
}

EXPORTA int32_t GetDisplay(int32_t bico, char16_t* buffer)
{
    const std::string pasta = PastaCt();
    const std::string numero = NumeroBico(bico);
    const std::string chamada = "GetDisplay(" + Inteiro(bico) + ", buffer)";
    int32_t r = Portao(pasta, "GetDisplay", numero);
    std::vector<Bico> bicos = LerBicos(pasta, 'L');
    const Bico* b = Achar(bicos, numero);
    if (r == 0 && !b)
        r = kBicoDesconhecido;
    if (r == 0 && !buffer)
        r = kArgumentoInvalido;
    if (r != 0)
        return Fim(pasta, chamada, r);
    // Twenty characters: nozzle, litres in thousandths, money in hundredths. Nozzle 3 with 10
    // litres at 5.50 gives "0003", "00010000" and "00005500".
    const std::string s = Digitos(bico, 4) + Digitos(std::llround(b->Corrente * 1000), 8)
        + Digitos(std::llround(b->Corrente * b->Preco * 100), 8);
    Escrever(buffer, s);
    return Fim(pasta, chamada, 0, "\"" + s + "\"");
}

// Reads the oldest record without removing it, so repeated calls return the same one until
// ApagaAbastecimento deletes it.
EXPORTA int32_t GetAbastecimento(char16_t* buffer)
{
    const std::string pasta = PastaCt();
    int32_t r = Portao(pasta, "GetAbastecimento");
    if (r == 0 && !buffer)
        r = kArgumentoInvalido;
    if (r != 0)
        return Fim(pasta, "GetAbastecimento(buffer)", r);
    std::vector<Bico> bicos = LerBicos(pasta, 'L');
    TArquivoEstado fila(pasta + "/fila");
    std::string restantes;
    const std::optional<Abastecimento> a = Primeiro(pasta, fila, bicos, restantes);
    if (!a)
        return Fim(pasta, "GetAbastecimento(buffer)", kSemRegistro);
    // A copy, because the record shows the meter after this dispensing while the stored nozzle
    // moves when the record is deleted.
    Bico b = *Achar(bicos, a->Bico);
    const double encerrante = Avancar(b, *a);
    // The price field has four digits: the decimals give way as the price grows.
    int casas = 3;
    // A price of 5.799 fits as 5799 with three decimals; 12.34 would be 12340, so it goes out as
    // 1234 with two. The number of decimals is sent in the record for the reader to undo the
    // scaling.
    while (casas > 0 && std::llround(a->Preco * std::pow(10.0, casas)) > 9999)
        --casas;
    const std::string& d = a->Data; // dd/mm/yyyy
    const std::string& h = a->Hora; // hh:mm:ss
    // The fields add up to 54 characters. Litres carry three decimals, but total and meter carry
    // two.
    std::string s = "o0000" + std::string(1, a->Marca) + Digitos(NumeroRegistro(pasta), 4)
        + (a->Bico + "00").substr(0, 2) + h.substr(0, 2) + h.substr(3, 2) + h.substr(6, 2) + d.substr(0, 2)
        + d.substr(3, 2) + d.substr(8, 2) + std::to_string(casas) + "3"
        + Digitos(std::llround(a->Preco * std::pow(10.0, casas)), 4) + Digitos(std::llround(a->Litros * 1000), 8)
        + Digitos(std::llround(a->Total * 100), 8) + Digitos(std::llround(encerrante * 100), 8);
    // Pads to the layout's 91 characters; the log below leaves out the padding.
    s += std::string(91 - s.size(), ' ');
    Escrever(buffer, s);
    Fim(pasta, "GetAbastecimento(buffer)", 0, "\"" + s.substr(0, 54) + "\"");
    MorteForcada(pasta, "GetAbastecimento", false);
    return 0;
}

EXPORTA int32_t ApagaAbastecimento(int32_t registro)
{
    const std::string pasta = PastaCt();
    const std::string chamada = "ApagaAbastecimento(" + Inteiro(registro) + ")";
    MorteForcada(pasta, "ApagaAbastecimento", false);
    int32_t r = Portao(pasta, "ApagaAbastecimento");
    if (r != 0)
        return Fim(pasta, chamada, r);
    TArquivoEstado arquivoBicos(pasta + "/bicos"), fila(pasta + "/fila");
    std::vector<Bico> bicos = LerBicos(arquivoBicos, 'L');
    std::string restantes;
    const std::optional<Abastecimento> a = Primeiro(pasta, fila, bicos, restantes);
    if (!a)
        return Fim(pasta, chamada, kSemRegistro);
    // The number guards against deleting twice: once a deletion is counted the oldest record has a
    // new number, so a repeated request is refused.
    if (registro != NumeroRegistro(pasta))
        return Fim(pasta, chamada, kNaoEhOMaisAntigo);
    // The stored nozzle itself is advanced here, the step GetAbastecimento did on a copy.
    Avancar(*Achar(bicos, a->Bico), *a);
    GravarBicos(arquivoBicos, bicos);
    fila.Gravar(restantes);
    // Raising the count gives the next record its number.
    Gravar(pasta + "/apagados", std::to_string(Apagados(pasta) + 1) + "\n");
    return Fim(pasta, chamada, 0);
}

EXPORTA int32_t AutorizaAbastecimento(int32_t bico)
{
    const std::string pasta = PastaCt();
    const std::string numero = NumeroBico(bico);
    const std::string chamada = "AutorizaAbastecimento(" + Inteiro(bico) + ")";
    int32_t r = Portao(pasta, "AutorizaAbastecimento", numero);
    TArquivoEstado arquivoBicos(pasta + "/bicos");
    std::vector<Bico> bicos = LerBicos(arquivoBicos, 'L');
    Bico* b = Achar(bicos, numero);
    if (r == 0 && !b)
        r = kBicoDesconhecido;
    if (r != 0)
        return Fim(pasta, chamada, r);
    // Set whatever the nozzle's state was before, so authorising twice also succeeds.
    b->Estado = 'L';
    GravarBicos(arquivoBicos, bicos);
    return Fim(pasta, chamada, 0);
}

EXPORTA int32_t AlteraPreco(int32_t bico, const char16_t* preco)
{
    const std::string pasta = PastaCt();
    const std::string numero = NumeroBico(bico);
    const std::string chamada = "AlteraPreco(" + Inteiro(bico) + ", " + Utf16(preco) + ")";
    int32_t r = Portao(pasta, "AlteraPreco", numero);
    TArquivoEstado arquivoBicos(pasta + "/bicos");
    std::vector<Bico> bicos = LerBicos(arquivoBicos, 'L');
    Bico* b = Achar(bicos, numero);
    if (r == 0 && !b)
        r = kBicoDesconhecido;
    std::string texto;
    double valor = 0;
    // The price text is digits with one separator, as the program formats "0.000".
    const bool formato
        = TextoUtf16(preco, texto) && !texto.empty() && texto.find_first_not_of("0123456789.,") == std::string::npos;
    // The character filter has already ruled out signs, spaces and exponents, so "1e3" is refused.
    // What remains must be above 0 and below 10000.
    if (r == 0 && (!formato || !LerDouble(texto, valor) || valor <= 0 || valor >= 1e4))
        r = kArgumentoInvalido;
    if (r != 0)
        return Fim(pasta, chamada, r);
    b->Preco = valor;
    GravarBicos(arquivoBicos, bicos);
    return Fim(pasta, chamada, 0);
}
