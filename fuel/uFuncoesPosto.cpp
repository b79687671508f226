/*
 * Loads the pump controller's library, binds its functions by name and turns its raw dispensing
 * records into TAbastecimentoCBC. A TBibliotecaConcentrador either has every requested function or
 * its constructor throws, so a wrapper never calls a null pointer. Reading a dispensing takes two
 * steps: a Bruto function lets the library fill a zeroed buffer, then DecodificaAbastecimento
 * interprets the bytes without needing the library.
 */
#include "fuel/uFuncoesPosto.h"

#include "platform/sys/CodePage.h"
#include "platform/sys/ProgramFolder.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <dlfcn.h>

// The environment variable wins over the program's folder whenever it is not empty, without a
// check that the file exists.
QString TBibliotecaConcentrador::Caminho(const char* variavel, const QString& arquivo)
{
    const QString env = qEnvironmentVariable(variavel);
    return env.isEmpty() ? ProgramFile(arquivo) : env;
}

TBibliotecaConcentrador::TBibliotecaConcentrador(const QString& caminho, const char* const* funcoes, size_t quantas)
    : FArquivo(caminho)
    , FFuncoes(new void*[quantas])
{
    // RTLD_NOW resolves the library's symbols here, so a missing dependency fails at load and not
    // in the middle of a call. RTLD_LOCAL keeps its names from being used by libraries loaded
    // later.
    FHandle = dlopen(QFile::encodeName(caminho).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        // Reading dlerror clears it, so it is called once and kept; it may also be null.
        const char* erro = dlerror();
        throw EBibliotecaConcentrador(
            QStringLiteral("Não foi possível carregar a biblioteca do concentrador \"%1\": %2")
                .arg(caminho, erro ? QString::fromLocal8Bit(erro) : QStringLiteral("erro desconhecido")));
    }
    for (size_t i = 0; i < quantas; ++i) {
        FFuncoes[i] = dlsym(FHandle, funcoes[i]);
        if (!FFuncoes[i]) {
            // The destructor does not run for an object whose constructor throws, so the handle
            // has to be closed here.
            dlclose(FHandle);
            FHandle = nullptr;
            throw EBibliotecaConcentrador(
                QStringLiteral("A função \"%1\" não foi encontrada na biblioteca do concentrador \"%2\".")
                    .arg(QString::fromLatin1(funcoes[i]), caminho));
        }
    }
}

TBibliotecaConcentrador::~TBibliotecaConcentrador()
{
    if (FHandle)
        dlclose(FHandle);
}

namespace uFuncoesPosto {

namespace {

// The maker's library is stdcall on 32-bit Windows; x86-64 has a single calling convention, so
// these plain C declarations are the same call. A Boolean is one byte; non-zero is true.
extern "C" {
using TInicializaSerial = uint8_t (*)(int32_t porta);
using TInicializaSocket = uint8_t (*)(const char* ip);
using TComunica = int32_t (*)();
using TSocketOpen = int32_t (*)();
using TFechaSerial = void (*)();
using TFechaSocket = void (*)();
using TAlteraPreco = int32_t (*)(const char16_t* bico, double preco, int32_t casas);
using TLeSTEncerrante = void (*)(uint8_t* resposta, const char16_t* modo, const char16_t* bico);
using TLeAbastecimento = void (*)(uint8_t* registro);
using TLeAbastecimentoFid2 = void (*)(uint8_t* registro);
}

enum TFuncao {
    fInicializaSerial,
    fInicializaSocket,
    fComunica,
    fSocketOpen,
    fFechaSerial,
    fFechaSocket,
    fAlteraPreco,
    fLeSTEncerrante,
    fLeAbastecimento,
    fLeAbastecimentoFid2,
    fQuantas
};
// In the order of TFuncao, whose values index this table.
const char* const kNomes[fQuantas] = { "InicializaSerial", "InicializaSocket", "Comunica", "SocketOpen", "FechaSerial",
    "FechaSocket", "AlteraPreco", "LeSTEncerrante", "LeAbastecimento", "LeAbastecimentoFid2" };

TVinculoConcentrador& Vinculo()
{
    static TVinculoConcentrador v("TIVENCO_COMPANYTEC_LIB", "libcompanytec.so", kNomes, size_t(fQuantas));
    return v;
}

template <class F> F Funcao(TFuncao f)
{
    return Vinculo().Funcao<F>(f);
}

// Reads a short string: a length byte at pos, then the characters. The length comes from the
// library, so maximo caps it to keep the read inside the field.
QString TextoCurto(const uint8_t* r, int pos, int maximo)
{
    const int n = std::min<int>(r[pos], maximo);
    return FromAnsi(QByteArray(reinterpret_cast<const char*>(r + pos + 1), n));
}

// Both reading functions share one signature, so either index works here; tamanho must cover all
// that the function writes.
QByteArray Registro(TFuncao f, int tamanho)
{
    QByteArray r(tamanho, '\0');
    Funcao<TLeAbastecimento>(f)(reinterpret_cast<uint8_t*>(r.data()));
    return r;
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

TAbastecimentoCBC DecodificaAbastecimento(const QByteArray& registro, TLayoutAbastecimento layout)
{
    const int tamanho = layout == laSimples ? kTamanhoRegistroA : kTamanhoRegistroB;
    const int posEncerrante = layout == laSimples ? kEncerranteRegistroA : kEncerranteRegistroB;
    // Sized for the B record whichever layout is asked for. A shorter input leaves zeros at the
    // end, and a longer one is cut to the layout's length.
    uint8_t r[kTamanhoRegistroB] = {};
    std::memcpy(r, registro.constData(), size_t(std::min<qsizetype>(registro.size(), tamanho)));
    TAbastecimentoCBC a;
    // A zero first byte means no dispensing; the default result is returned before any other field
    // is looked at.
    if (r[0] == 0)
        return a;
    double litros, encerrante;
    // Copied byte by byte because a position in a byte buffer need not be aligned for a double.
    std::memcpy(&litros, r + 16, sizeof litros);
    std::memcpy(&encerrante, r + posEncerrante, sizeof encerrante);
    // Any bit pattern can arrive as a double, so NaN and infinity are stopped before they reach
    // the caller's sums.
    if (!std::isfinite(litros) || !std::isfinite(encerrante))
        throw EConvertError(QStringLiteral("O registro de abastecimento do concentrador traz litros ou encerrante "
                                           "inválidos."));
    a.Encontrado = true;
    // Total and unit price are integers in ten-thousandths: 715900 is 71.59.
    a.Total = double(qFromLittleEndian<qint64>(r + 8)) / 10000;
    a.Litros = litros;
    a.PrecoUnit = double(qFromLittleEndian<qint64>(r + 24)) / 10000;
    // The length bytes are at 41, 44 and 55, each followed by its text: nozzle at 42-43, date at
    // 45-54, time from 56 on. That is why the time's limit is posEncerrante - 56.
    a.Bico = TextoCurto(r, 41, 2);
    a.Data = TextoCurto(r, 44, 10);
    // The time may run only up to the meter.
    a.Hora = TextoCurto(r, 55, posEncerrante - 56);
    a.Encerrante = encerrante;
    return a;
}

bool InicializaSerial(int porta)
{
    return Funcao<TInicializaSerial>(fInicializaSerial)(porta) != 0;
}

bool InicializaSocket(const QByteArray& ip)
{
    return Funcao<TInicializaSocket>(fInicializaSocket)(ip.constData()) != 0;
}

int Comunica()
{
    return Funcao<TComunica>(fComunica)();
}

int SocketOpen()
{
    return Funcao<TSocketOpen>(fSocketOpen)();
}

void FechaSerial()
{
    Funcao<TFechaSerial>(fFechaSerial)();
}

void FechaSocket()
{
    Funcao<TFechaSocket>(fFechaSocket)();
}

void AlteraPreco(const QString& bico, double preco, int casas)
{
    Funcao<TAlteraPreco>(fAlteraPreco)(TextoLargo(bico), preco, casas);
}

QString LeSTEncerrante(const QString& modo, const QString& bico)
{
    // One length byte and at most 255 characters, the largest short string there is. Zeroed, so an
    // answer the library does not write reads as empty.
    uint8_t resposta[256] = {};
    Funcao<TLeSTEncerrante>(fLeSTEncerrante)(resposta, TextoLargo(modo), TextoLargo(bico));
    return TextoCurto(resposta, 0, 255);
}

QByteArray LeAbastecimentoBruto()
{
    return Registro(fLeAbastecimento, kTamanhoRegistroA);
}

QByteArray LeAbastecimentoFid2Bruto()
{
    return Registro(fLeAbastecimentoFid2, kTamanhoRegistroB);
}

TAbastecimentoCBC LeAbastecimento()
{
    return DecodificaAbastecimento(LeAbastecimentoBruto(), laSimples);
}

TAbastecimentoCBC LeAbastecimentoFid2()
{
    return DecodificaAbastecimento(LeAbastecimentoFid2Bruto(), laIdentificado);
}

} // namespace uFuncoesPosto
