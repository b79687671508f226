#pragma once
// The Companytec pump controller library (libcompanytec.so in the program's folder, or the path in
// TIVENCO_COMPANYTEC_LIB), bound by name at its first use. The functions keep the library's names
// inside this namespace, since the ControlTech library has an AlteraPreco of its own. The
// dispensing record it fills is decoded here too.

#include "platform/sys/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// A controller library that cannot be loaded, or lacks one of its functions.
class EBibliotecaConcentrador : public Exception {
public:
    using Exception::Exception;
};

// A controller library loaded by path with all of its functions resolved, or refused whole.
class TBibliotecaConcentrador {
public:
    // The path from the environment variable when set, else the file below the program's folder.
    static QString Caminho(const char* variavel, const QString& arquivo);
    // Raises EBibliotecaConcentrador: the path with the loader's error, or the missing function.
    TBibliotecaConcentrador(const QString& caminho, const char* const* funcoes, size_t quantas);
    ~TBibliotecaConcentrador();
    TBibliotecaConcentrador(const TBibliotecaConcentrador&) = delete;
    TBibliotecaConcentrador& operator=(const TBibliotecaConcentrador&) = delete;

    const QString& Arquivo() const { return FArquivo; }
    // The i-th function of the list given at loading.
    template <class F> F Funcao(size_t i) const { return reinterpret_cast<F>(FFuncoes[i]); }

private:
    QString FArquivo;
    void* FHandle = nullptr;
    std::unique_ptr<void*[]> FFuncoes;
};

// One controller library as the program uses it: its path, its function names, loaded at the
// first call of any of them.
class TVinculoConcentrador {
public:
    TVinculoConcentrador(const char* variavel, const char* arquivo, const char* const* funcoes, size_t quantas)
        : FVariavel(variavel)
        , FArquivo(arquivo)
        , FFuncoes(funcoes)
        , FQuantas(quantas)
    {
    }
    QString Caminho() const { return TBibliotecaConcentrador::Caminho(FVariavel, QString::fromLatin1(FArquivo)); }
    template <class F> F Funcao(size_t i)
    {
        if (!FBiblioteca)
            FBiblioteca = std::make_unique<TBibliotecaConcentrador>(Caminho(), FFuncoes, FQuantas);
        return FBiblioteca->Funcao<F>(i);
    }
    void Descarrega() { FBiblioteca.reset(); }

private:
    const char* FVariavel;
    const char* FArquivo;
    const char* const* FFuncoes;
    size_t FQuantas;
    std::unique_ptr<TBibliotecaConcentrador> FBiblioteca;
};

// A wide text of the libraries: QString already holds UTF-16, zero-terminated.
inline const char16_t* TextoLargo(const QString& s)
{
    return reinterpret_cast<const char16_t*>(s.utf16());
}

namespace uFuncoesPosto {

// Sizes of the record the caller hands to the two reads.
inline constexpr int kTamanhoRegistroA = 144;
inline constexpr int kTamanhoRegistroB = 208;
// Where the meter after the dispensing sits in each layout.
inline constexpr int kEncerranteRegistroA = 128;
inline constexpr int kEncerranteRegistroB = 160;

enum TLayoutAbastecimento { laSimples, laIdentificado };

// One dispensing as the controller reports it; amounts already divided by 10000.
struct TAbastecimentoCBC {
    bool Encontrado = false;
    double Total = 0;
    double Litros = 0;
    double PrecoUnit = 0;
    QString Bico;
    QString Data;
    QString Hora;
    double Encerrante = 0;
};

// Decodes a record of the layout's size (missing bytes count as zero). A length byte beyond its
// field is cut to the field; a flag of 0 reads nothing. Raises EConvertError for a litre or
// meter value that is not a number, so that none is ever stored.
TAbastecimentoCBC DecodificaAbastecimento(const QByteArray& registro, TLayoutAbastecimento layout);

// The library's functions. Texts the library takes as wide texts travel as UTF-16.
bool InicializaSerial(int porta);
bool InicializaSocket(const QByteArray& ip);
int Comunica();
int SocketOpen();
void FechaSerial();
void FechaSocket();
void AlteraPreco(const QString& bico, double preco, int casas);
// The meter text of the nozzle ("12345,678"), or "FALHA".
QString LeSTEncerrante(const QString& modo, const QString& bico);
// Fills a zero-filled record of the layout's size; the raw bytes come back for the decoder.
QByteArray LeAbastecimentoBruto();
QByteArray LeAbastecimentoFid2Bruto();
TAbastecimentoCBC LeAbastecimento();
TAbastecimentoCBC LeAbastecimentoFid2();

// The library's path as it will be loaded.
QString CaminhoBiblioteca();
// Forgets the loaded library: the next call loads it again (tests, a changed path).
void DescarregaBiblioteca();

} // namespace uFuncoesPosto
