// The simulated Companytec controller: the library's nine entry points with C linkage, the
// station kept in the "companytec" folder of the state folder (README.md).
#include "bombasim.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace bombasim;

#define EXPORTA extern "C" __attribute__((visibility("default")))

namespace {

// Sizes a record read clears, so the caller's buffer must hold this many bytes. The eight-byte
// meter ends inside both: 128 + 8 is under 144, and 160 + 8 is under 208.
constexpr size_t kLayoutA = 144;
constexpr size_t kLayoutB = 208;

std::string PastaCbc()
{
    return Pasta("companytec");
}

// Shifts the value out low byte first, so the layout is little-endian on any host: 0x0102 gives
// 02, 01 and six zeros.
void PorInt64(uint8_t* r, size_t pos, int64_t v)
{
    for (int i = 0; i < 8; ++i)
        r[pos + size_t(i)] = uint8_t(uint64_t(v) >> (8 * i));
}

void PorDouble(uint8_t* r, size_t pos, double v)
{
    std::memcpy(r + pos, &v, sizeof v);
}

// Writes one length byte and then the characters, with no terminator. The length byte tops out at
// 255, so longer texts must be cut before they get here.
void PorTextoCurto(uint8_t* r, size_t pos, const std::string& s)
{
    r[pos] = uint8_t(s.size());
    std::memcpy(r + pos + 1, s.data(), s.size());
}

// Answers a forced value as a Boolean or an integer result; nullopt when nothing is forced.
std::optional<int64_t> ForcadoInt(const std::string& pasta, const char* funcao)
{
    int64_t v = 0;
    // A forced text that is not an integer counts as nothing forced.
    if (auto f = Forcado(pasta, funcao); f && LerInt(*f, v))
        return v;
    return std::nullopt;
}

// Shared start of both links. The mode is stored on success alone, so a failed start leaves an
// earlier open link as it was.
uint8_t Inicializa(const char* funcao, const std::string& args, bool aceito, const char* modo)
{
    const std::string pasta = PastaCbc();
    const std::string enlace = Enlace(pasta);
    bool ok = aceito && enlace != "fora";
    // A forced value can turn a good start into a failure but not the reverse: 1 does not rescue a
    // refused argument or a link that is "fora".
    if (auto f = ForcadoInt(pasta, funcao))
        ok = ok && *f != 0;
    if (ok)
        GravarEnlace(pasta, modo);
    Registrar(pasta, std::string(funcao) + "(" + args + ") = " + (ok ? "1" : "0"));
    return ok ? 1 : 0;
}

// Each check wants its own mode: with the link open as "socket", Comunica answers 0x100, whose low
// byte is 0.
int32_t Vivo(const char* funcao, const char* modo)
{
    const std::string pasta = PastaCbc();
    // A dead link answers with only the high byte set: the caller reads the low byte.
    int32_t r = Enlace(pasta) == modo ? 1 : 0x100;
    // Here the forced value replaces the result whatever the link's state, unlike in Inicializa.
    if (auto f = ForcadoInt(pasta, funcao))
        r = int32_t(*f);
    Registrar(pasta, std::string(funcao) + "() = " + std::to_string(r));
    return r;
}

void Fecha(const char* funcao, const char* modo)
{
    const std::string pasta = PastaCbc();
    // Closing the other mode changes nothing, and a link marked "fora" is not overwritten with
    // "fechado".
    if (Enlace(pasta) == modo)
        GravarEnlace(pasta, "fechado");
    Registrar(pasta, std::string(funcao) + "()");
}

// The record handed out last by this loaded library, as its queue line. The controller keeps a
// record until the same library reads again (its acknowledgement); a fresh load offers it anew.
std::string gEntregue;

// Reading is also the acknowledgement. With records A and B queued, the first call fills A, the
// second removes A and fills B, and the third removes B and reports empty. Refused calls return
// before gEntregue is touched, so a pending record can still be confirmed later.
void LeRegistro(const char* funcao, uint8_t* registro, size_t tamanho, size_t posEncerrante)
{
    const std::string pasta = PastaCbc();
    MorteForcada(pasta, funcao, true);
    if (!registro) {
        Registrar(pasta, std::string(funcao) + "(null) = recusado: registro nulo");
        return;
    }
    // Cleared before the link is checked, so a refused or empty read leaves byte 0 at zero instead
    // of an old record.
    std::memset(registro, 0, tamanho);
    const std::string enlace = Enlace(pasta);
    if (enlace != "serial" && enlace != "socket") {
        Registrar(pasta, std::string(funcao) + "(registro) = recusado: enlace " + enlace);
        return;
    }
    TArquivoEstado arquivoBicos(pasta + "/bicos"), fila(pasta + "/fila");
    std::vector<Bico> bicos = LerBicos(arquivoBicos, 'S');
    std::string restantes;
    std::optional<Abastecimento> a = Primeiro(pasta, fila, bicos, restantes);
    // The whole queue line is compared: if another record now heads the queue, nothing is removed
    // and that one is offered.
    if (a && !gEntregue.empty() && Linha(*a) == gEntregue) {
        // Read again: the record handed out before is taken and the nozzle keeps its meter.
        Avancar(*Achar(bicos, a->Bico), *a);
        GravarBicos(arquivoBicos, bicos);
        fila.Gravar(restantes);
        Registrar(pasta, std::string(funcao) + ": confirmado bico " + a->Bico + ", litros " + Num(a->Litros));
        // Searched again after the rewrite, so the call that confirms one record can also hand out
        // the next.
        a = Primeiro(pasta, fila, bicos, restantes);
    }
    gEntregue.clear();
    if (!a) {
        Registrar(pasta, std::string(funcao) + "(registro) = vazio");
        return;
    }
    // A copy is advanced because the record needs the meter after this dispensing, while the
    // stored nozzle must not move until the confirmation; otherwise the litres would count twice.
    Bico copia = *Achar(bicos, a->Bico);
    const double encerrante = Avancar(copia, *a);
    // Byte 0 tells a filled record from an empty one.
    registro[0] = 1;
    // Money travels as an integer with four decimals: 50.25 becomes 502500. Litres and meter stay
    // doubles.
    PorInt64(registro, 8, std::llround(a->Total * 10000));
    PorDouble(registro, 16, a->Litros);
    PorInt64(registro, 24, std::llround(a->Preco * 10000));
    // With their length bytes the texts fill 41 to 43 (nozzle), 44 to 54 (ten-character date) and
    // 55 to 63 (eight-character time).
    PorTextoCurto(registro, 41, a->Bico.substr(0, 2));
    PorTextoCurto(registro, 44, a->Data);
    PorTextoCurto(registro, 55, a->Hora);
    PorDouble(registro, posEncerrante, encerrante);
    gEntregue = Linha(*a);
    Registrar(pasta,
        std::string(funcao) + "(registro) = bico " + a->Bico + ", litros " + Num(a->Litros) + ", encerrante "
            + Num(encerrante));
    MorteForcada(pasta, funcao, false);
}

} // namespace

EXPORTA uint8_t InicializaSerial(int32_t porta)
{
    return Inicializa("InicializaSerial", Inteiro(porta), porta >= 1, "serial");
}

EXPORTA uint8_t InicializaSocket(const char* ip)
{
    return Inicializa("InicializaSocket", Ansi(ip), ip && *ip, "socket");
}

EXPORTA int32_t Comunica()
{
    return Vivo("Comunica", "serial");
}

EXPORTA int32_t SocketOpen()
{
    return Vivo("SocketOpen", "socket");
}

EXPORTA void FechaSerial()
{
    Fecha("FechaSerial", "serial");
}

EXPORTA void FechaSocket()
{
    Fecha("FechaSocket", "socket");
}

// Answers 0 for success and 1 for refusal, the opposite of the two start calls.
EXPORTA int32_t AlteraPreco(const char16_t* bico, double preco, int32_t casas)
{
    const std::string pasta = PastaCbc();
    const std::string chamada = "AlteraPreco(" + Utf16(bico) + ", " + Real(preco) + ", " + Inteiro(casas) + ")";
    std::string numero;
    TArquivoEstado arquivoBicos(pasta + "/bicos");
    std::vector<Bico> bicos = LerBicos(arquivoBicos, 'S');
    const std::string enlace = Enlace(pasta);
    const char* recusa = nullptr;
    Bico* b = nullptr;
    // The first failing check names the refusal. The second also sets b, so b is not null once
    // recusa stays null.
    if (enlace != "serial" && enlace != "socket")
        recusa = "enlace fechado";
    else if (!TextoUtf16(bico, numero) || !(b = Achar(bicos, numero)))
        recusa = "bico desconhecido";
    else if (!std::isfinite(preco) || preco <= 0 || preco >= 1e4 || casas < 0 || casas > 4)
        recusa = "preço inválido";
    if (recusa) {
        Registrar(pasta, chamada + " = recusado: " + recusa);
        return 1;
    }
    // Rounds to the requested decimals: 5.799 with casas 2 becomes 580 / 100, stored as 5.80.
    const double escala = std::pow(10.0, casas);
    b->Preco = std::round(preco * escala) / escala;
    GravarBicos(arquivoBicos, bicos);
    Registrar(pasta, chamada + " = 0");
    return 0;
}

EXPORTA void LeSTEncerrante(uint8_t* buffer, const char16_t* modo, const char16_t* bico)
{
    const std::string pasta = PastaCbc();
    const std::string chamada = "LeSTEncerrante(buffer, " + Utf16(modo) + ", " + Utf16(bico) + ")";
    if (!buffer) {
        Registrar(pasta, chamada + " = recusado: buffer nulo");
        return;
    }
    std::string m, numero;
    TextoUtf16(modo, m);
    TextoUtf16(bico, numero);
    std::vector<Bico> bicos = LerBicos(pasta, 'S');
    const Bico* b = Achar(bicos, numero);
    const std::string enlace = Enlace(pasta);
    std::string resposta = "FALHA";
    // A scripted answer wins over link, mode and nozzle; it is cut to what the length byte can
    // express.
    if (auto f = Forcado(pasta, "LeSTEncerrante", numero)) {
        resposta = f->substr(0, 255);
    } else if ((enlace == "serial" || enlace == "socket") && m == "L" && b && b->Estado != 'N') {
        char t[64];
        std::snprintf(t, sizeof t, "%.3f", b->Encerrante);
        resposta = t;
        // The meter is sent with a decimal comma: 1234.5 reads "1234,500".
        for (char& c : resposta)
            if (c == '.')
                c = ',';
    }
    // The caller must supply 256 bytes: the length byte and up to 255 characters.
    std::memset(buffer, 0, 256);
    PorTextoCurto(buffer, 0, resposta);
    Registrar(pasta, chamada + " = \"" + resposta + "\"");
}

EXPORTA void LeAbastecimento(uint8_t* registro)
{
    LeRegistro("LeAbastecimento", registro, kLayoutA, 128);
}

EXPORTA void LeAbastecimentoFid2(uint8_t* registro)
{
    LeRegistro("LeAbastecimentoFid2", registro, kLayoutB, 160);
}
