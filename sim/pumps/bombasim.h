#pragma once
// What the two simulated pump controllers share: the state folder, its scripted files, the call
// log and the station's nozzles and queue of finished dispensings. Every call reads the files
// afresh, so a test may edit them between calls and a fresh folder is a fresh station.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bombasim {

// The controller's own folder below TIVENCO_PUMPSIM_DIR (created when missing).
std::string Pasta(const char* controlador);
std::string Ler(const std::string& arquivo);
std::optional<std::string> LerSeExiste(const std::string& arquivo);
void Gravar(const std::string& arquivo, const std::string& conteudo);

// Lines split at ';', blanks around each field removed; empty lines and '#' comments skipped.
std::vector<std::vector<std::string>> Registros(const std::string& arquivo);

// Appends one line to the folder's call log.
void Registrar(const std::string& pasta, const std::string& linha);

// The answer scripted in "falhas" for this function (and nozzle, when the line names one).
std::optional<std::string> Forcado(const std::string& pasta, const char* funcao, const std::string& bico = {});

// The link: "fechado" when nothing was written yet, "fora" when scripted down.
std::string Enlace(const std::string& pasta);
void GravarEnlace(const std::string& pasta, const std::string& estado);

bool LerDouble(const std::string& s, double& v);
bool LerInt(const std::string& s, int64_t& v);
// Shortest text that reads back as the same double ("5.899").
std::string Num(double v);
// Argument texts of the call log: utf16:"01", ansi:"127.0.0.1", double:5.899, int:3.
std::string Utf16(const char16_t* s);
std::string Ansi(const char* s);
std::string Inteiro(int64_t v);
std::string Real(double v);
// The wide text as UTF-8 (at most 256 characters are read); false for a null pointer.
bool TextoUtf16(const char16_t* s, std::string& utf8);

// A state file held open from its reading to its rewriting: one open serves both.
class TArquivoEstado {
public:
    explicit TArquivoEstado(std::string caminho);
    ~TArquivoEstado();
    TArquivoEstado(const TArquivoEstado&) = delete;
    TArquivoEstado& operator=(const TArquivoEstado&) = delete;
    bool Existe() const { return FFd >= 0; }
    const std::string& Texto() const { return FTexto; }
    // Rewrites it in place (creating it when missing); the same text is not written again.
    void Gravar(const std::string& texto);

private:
    std::string FCaminho;
    int FFd = -1;
    std::string FTexto;
};

struct Bico {
    std::string Numero;
    double Preco = 0;
    double Encerrante = 0;
    // Companytec: 'S' active / 'N'; ControlTech: the state letter.
    char Estado = 'S';
    // ControlTech: the running quantity of the dispensing in progress.
    double Corrente = 0;
};
// The nozzles of "bicos"; a folder without the file has nozzles 01 to 04.
std::vector<Bico> LerBicos(const TArquivoEstado& arquivo, char estadoPadrao);
std::vector<Bico> LerBicos(const std::string& pasta, char estadoPadrao);
void GravarBicos(TArquivoEstado& arquivo, const std::vector<Bico>& bicos);
Bico* Achar(std::vector<Bico>& bicos, const std::string& numero);

struct Abastecimento {
    std::string Bico;
    double Litros = 0;
    double Preco = 0;
    std::string Data; // dd/mm/yyyy
    std::string Hora; // hh:mm:ss
    double Salto = 0; // meter jump before this dispensing
    double Total = 0; // hundredths rounded unless given
    char Marca = '0'; // ControlTech: character 6 of the record ('A': not to be taken)
};
// The queue line that reads back as this dispensing.
std::string Linha(const Abastecimento& a);

// Ends the calling process at once (SIGKILL) when "falhas" scripts it for this call: the answer
// "SIGKILL" at the call's named point (a read once its record has left, any other call on entry),
// "SIGKILL-entrada" on entering a read.
void MorteForcada(const std::string& pasta, const char* funcao, bool entrada);
// The first well-formed dispensing of "fila" for a nozzle of the station, and the text after it.
// Malformed lines before it are dropped and logged; a line without date and time gets the
// current ones written into it, so that a record read again is the same record.
std::optional<Abastecimento> Primeiro(
    const std::string& pasta, TArquivoEstado& fila, const std::vector<Bico>& bicos, std::string& resto);
// How many well-formed dispensings of this nozzle wait in the queue.
int Aguardando(const std::string& pasta, const std::vector<Bico>& bicos, const std::string& bico);

// The meter after the dispensing, cut to thousandths; the nozzle keeps it.
double Avancar(Bico& b, const Abastecimento& a);

} // namespace bombasim
