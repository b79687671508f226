/*
 * Keeps the state of simulated pumps in small text files of one folder: nozzles, a queue of
 * dispensings, the link, scripted answers and a call log. Text is cut into trimmed lines and ';'
 * fields, and numbers pass through LerDouble and Num, so what is written reads back the same.
 * Nozzles and queue go through TArquivoEstado, which holds the file open from reading to
 * rewriting. Primeiro leaves the record it returns in the queue and hands back the text after it;
 * writing that text is what removes the record. Failed writes are not reported to the caller.
 */
#include "bombasim.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bombasim {

namespace {

// Also drops the CR of files with CR LF endings. The cast matters: isspace is undefined for
// negative char values.
std::string Aparar(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::vector<std::string> Linhas(const std::string& texto)
{
    std::vector<std::string> r;
    size_t i = 0;
    while (i < texto.size()) {
        size_t f = texto.find('\n', i);
        if (f == std::string::npos)
            f = texto.size();
        const std::string l = Aparar(texto.substr(i, f - i));
        if (!l.empty() && l[0] != '#')
            r.push_back(l);
        i = f + 1;
    }
    return r;
}

// Never returns an empty list, so callers may read field 0 unchecked. Empty fields are kept:
// "01;;5" gives three, the second empty.
std::vector<std::string> Campos(const std::string& linha)
{
    std::vector<std::string> r;
    size_t i = 0;
    for (;;) {
        const size_t f = linha.find(';', i);
        r.push_back(Aparar(linha.substr(i, f == std::string::npos ? std::string::npos : f - i)));
        if (f == std::string::npos)
            return r;
        i = f + 1;
    }
}

void CriarPastas(const std::string& pasta)
{
    // Creates each level in turn, "/a" and then "/a/b" for "/a/b". Starting at 1 skips the empty
    // prefix before a leading slash; a folder that already exists just makes mkdir fail, which is
    // ignored.
    for (size_t i = 1; i <= pasta.size(); ++i)
        if (i == pasta.size() || pasta[i] == '/')
            ::mkdir(pasta.substr(0, i).c_str(), 0755);
}

// Digits and separators in the places of the pattern, where '9' stands for a digit.
bool Casa(const std::string& s, const char* padrao)
{
    size_t i = 0;
    for (; padrao[i]; ++i) {
        if (i >= s.size())
            return false;
        if (padrao[i] == '9' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != padrao[i])
            return false;
    }
    // Refuses text longer than the pattern. Only the shape is checked, not the calendar:
    // "39/19/2024" passes as a date.
    return i == s.size();
}

std::string Agora(const char* formato)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm {};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, formato, &tm);
    return b;
}

// Fields in order: nozzle, litres, price, date, time, meter jump, total, mark; the first three are
// required. The output is overwritten even when the line is refused, so use it only after true.
bool LerAbastecimento(const std::string& linha, const std::vector<Bico>& bicos, Abastecimento& a)
{
    const std::vector<std::string> c = Campos(linha);
    if (c.size() < 3 || c.size() > 8)
        return false;
    a = Abastecimento {};
    a.Bico = c[0];
    bool conhecido = false;
    for (const Bico& b : bicos)
        conhecido = conhecido || b.Numero == a.Bico;
    if (!conhecido || !LerDouble(c[1], a.Litros) || a.Litros <= 0 || !LerDouble(c[2], a.Preco) || a.Preco < 0)
        return false;
    if (c.size() > 3 && !c[3].empty() && !Casa(c[3], "99/99/9999"))
        return false;
    if (c.size() > 4 && !c[4].empty() && !Casa(c[4], "99:99:99"))
        return false;
    a.Data = c.size() > 3 ? c[3] : std::string();
    a.Hora = c.size() > 4 ? c[4] : std::string();
    if (c.size() > 5 && !c[5].empty() && !LerDouble(c[5], a.Salto))
        return false;
    if (c.size() > 6 && !c[6].empty()) {
        if (!LerDouble(c[6], a.Total) || a.Total < 0)
            return false;
    } else {
        // 10.5 litres at 5.899 make 61.9395, stored as 61.94.
        a.Total = std::round(a.Litros * a.Preco * 100) / 100;
    }
    if (c.size() > 7 && !c[7].empty()) {
        if (c[7].size() != 1)
            return false;
        a.Marca = c[7][0];
    }
    // Beyond what the records can carry, the line is refused rather than wrapped.
    return a.Litros < 1e5 && a.Preco < 1e4 && a.Total < 1e6 && std::fabs(a.Salto) < 1e6;
}

} // namespace

std::string Pasta(const char* controlador)
{
    std::string base;
    // A variable set to empty text counts as unset.
    if (const char* e = std::getenv("TIVENCO_PUMPSIM_DIR"); e && *e) {
        base = e;
    } else {
        // Next to the library, that is in the program's folder.
        Dl_info info {};
        base = ".";
        if (::dladdr(reinterpret_cast<void*>(&Pasta), &info) && info.dli_fname) {
            const std::string f = info.dli_fname;
            const size_t barra = f.rfind('/');
            if (barra != std::string::npos)
                base = f.substr(0, barra);
        }
        base += "/pumpsim";
    }
    // Created by the first write.
    return base + "/" + controlador;
}

namespace {

std::string LerFd(int fd)
{
    std::string r;
    char b[8192];
    ssize_t n;
    while ((n = ::read(fd, b, sizeof b)) > 0) {
        r.append(b, size_t(n));
        // A short read is taken as the end of the file, which saves a last call that would return
        // 0.
        if (size_t(n) < sizeof b)
            break;
    }
    return r;
}

} // namespace

// Plain system calls, a few per file: on a virtual machine each one is counted in microseconds.
std::string Ler(const std::string& arquivo)
{
    return LerSeExiste(arquivo).value_or(std::string());
}

std::optional<std::string> LerSeExiste(const std::string& arquivo)
{
    std::string r;
    const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    r = LerFd(fd);
    ::close(fd);
    return r;
}

namespace {

int Abrir(const std::string& arquivo, int modo)
{
    int fd = ::open(arquivo.c_str(), modo | O_CLOEXEC, 0644);
    // With O_CREAT, ENOENT points to a missing folder, so the folders are made and the open is
    // tried once more. The usual call pays for a single open.
    if (fd < 0 && errno == ENOENT) {
        const size_t barra = arquivo.rfind('/');
        if (barra != std::string::npos)
            CriarPastas(arquivo.substr(0, barra));
        fd = ::open(arquivo.c_str(), modo | O_CLOEXEC, 0644);
    }
    return fd;
}

void EscreverTudo(int fd, const std::string& conteudo)
{
    size_t feito = 0;
    while (feito < conteudo.size()) {
        const ssize_t n = ::write(fd, conteudo.data() + feito, conteudo.size() - feito);
        if (n <= 0)
            return;
        // write may take only part of the data; the next round goes on from there.
        feito += size_t(n);
    }
}

} // namespace

// Rewritten in place and cut to size afterwards: cutting a file to nothing first would make the
// file system push it to the disk at close.
void Gravar(const std::string& arquivo, const std::string& conteudo)
{
    const int fd = Abrir(arquivo, O_WRONLY | O_CREAT);
    if (fd < 0)
        return;
    EscreverTudo(fd, conteudo);
    // Without the cut, "xy" written over "abcdef" would leave "xycdef".
    [[maybe_unused]] const int cortado = ::ftruncate(fd, off_t(conteudo.size()));
    ::close(fd);
}

TArquivoEstado::TArquivoEstado(std::string caminho)
    : FCaminho(std::move(caminho))
{
    // Opened without O_CREAT, so that Existe can tell a missing file from an empty one. A file
    // that can't be opened for writing is tried read-only, so its text is still available.
    FFd = ::open(FCaminho.c_str(), O_RDWR | O_CLOEXEC);
    if (FFd < 0 && errno != ENOENT)
        FFd = ::open(FCaminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd >= 0)
        FTexto = LerFd(FFd);
}

TArquivoEstado::~TArquivoEstado()
{
    if (FFd >= 0)
        ::close(FFd);
}

void TArquivoEstado::Gravar(const std::string& texto)
{
    // The file is created by path, and this object still holds no descriptor: Existe stays false
    // and later calls come this way again.
    if (FFd < 0) {
        bombasim::Gravar(FCaminho, texto);
    } else if (texto != FTexto) {
        size_t feito = 0;
        while (feito < texto.size()) {
            // Reading left the file position at the end, so the offset is given explicitly.
            const ssize_t n = ::pwrite(FFd, texto.data() + feito, texto.size() - feito, off_t(feito));
            if (n <= 0)
                break;
            feito += size_t(n);
        }
        // Compares with the old text, so FTexto may only be replaced after this.
        if (texto.size() < FTexto.size()) {
            [[maybe_unused]] const int cortado = ::ftruncate(FFd, off_t(texto.size()));
        }
    }
    FTexto = texto;
}

std::vector<std::vector<std::string>> Registros(const std::string& arquivo)
{
    std::vector<std::vector<std::string>> r;
    for (const std::string& l : Linhas(Ler(arquivo)))
        r.push_back(Campos(l));
    return r;
}

namespace {

// The log stays open between calls; a log removed by a test, or another folder, opens anew.
struct TLog {
    std::string Caminho;
    int Fd = -1;
    ~TLog()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

} // namespace

void Registrar(const std::string& pasta, const std::string& linha)
{
    static TLog log;
    const std::string caminho = pasta + "/chamadas.log";
    struct stat st { };
    // A deleted file still accepts writes through its open descriptor; a link count of 0 reveals
    // it, and the log is then opened again by name.
    if (log.Fd >= 0 && (log.Caminho != caminho || ::fstat(log.Fd, &st) != 0 || st.st_nlink == 0)) {
        ::close(log.Fd);
        log.Fd = -1;
    }
    if (log.Fd < 0) {
        log.Fd = Abrir(caminho, O_WRONLY | O_CREAT | O_APPEND);
        log.Caminho = caminho;
    }
    if (log.Fd >= 0)
        EscreverTudo(log.Fd, linha + "\n");
}

// Each line is function;answer;nozzle and the first match wins, so order matters in the file. A
// line naming a nozzle doesn't match a call made without one. A line with only the function gives
// an empty answer, which differs from no answer.
std::optional<std::string> Forcado(const std::string& pasta, const char* funcao, const std::string& bico)
{
    for (const auto& r : Registros(pasta + "/falhas")) {
        if (r[0] != funcao)
            continue;
        if (r.size() > 2 && !r[2].empty() && r[2] != bico)
            continue;
        return r.size() > 1 ? r[1] : std::string();
    }
    return std::nullopt;
}

std::string Enlace(const std::string& pasta)
{
    const std::string e = Aparar(Ler(pasta + "/enlace"));
    return e.empty() ? "fechado" : e;
}

void GravarEnlace(const std::string& pasta, const std::string& estado)
{
    Gravar(pasta + "/enlace", estado + "\n");
}

// Takes a comma or a point as decimal sign, whatever the locale: "5,899" gives 5.899. The whole
// text must be used up, so "1.234,5" is refused, as are "inf" and "nan". On failure v keeps its
// value.
bool LerDouble(const std::string& s, double& v)
{
    std::string t = s;
    for (char& c : t)
        if (c == ',')
            c = '.';
    double r = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), r);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size() || !std::isfinite(r))
        return false;
    v = r;
    return true;
}

// Refuses trailing characters and values beyond 64 bits, leaving v untouched.
bool LerInt(const std::string& s, int64_t& v)
{
    int64_t r = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), r);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size())
        return false;
    v = r;
    return true;
}

std::string Num(double v)
{
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

bool TextoUtf16(const char16_t* s, std::string& utf8)
{
    utf8.clear();
    if (!s)
        return false;
    for (size_t i = 0; s[i] && i < 256; ++i) {
        uint32_t c = s[i];
        // Looking one unit ahead stays within the text, since s[i] is not the terminator. The pair
        // D83D DE00 becomes 10000 + F400 + 200 = 1F600 in hex.
        if (c >= 0xD800 && c < 0xDC00 && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // Half of a pair on its own becomes the replacement character, which keeps the output
            // valid UTF-8.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            utf8 += char(c);
        } else if (c < 0x800) {
            // U+00E7 gives the bytes C3 A7.
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += char(0xE0 | (c >> 12));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        } else {
            utf8 += char(0xF0 | (c >> 18));
            utf8 += char(0x80 | ((c >> 12) & 0x3F));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return true;
}

std::string Utf16(const char16_t* s)
{
    std::string t;
    return TextoUtf16(s, t) ? "utf16:\"" + t + "\"" : "utf16:null";
}

std::string Ansi(const char* s)
{
    if (!s)
        return "ansi:null";
    std::string r = "ansi:\"";
    for (size_t i = 0; s[i] && i < 256; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Quotes, backslashes and control bytes are escaped, so an argument can't end its quotes
        // early or break the log line: a line feed shows as \x0A.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            r += char(c);
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            r += b;
        }
    }
    return r + "\"";
}

std::string Inteiro(int64_t v)
{
    return "int:" + std::to_string(v);
}

std::string Real(double v)
{
    return "double:" + Num(v);
}

std::vector<Bico> LerBicos(const std::string& pasta, char estadoPadrao)
{
    return LerBicos(TArquivoEstado(pasta + "/bicos"), estadoPadrao);
}

std::vector<Bico> LerBicos(const TArquivoEstado& arquivo, char estadoPadrao)
{
    std::vector<Bico> r;
    // Only a missing file brings the default nozzles; an empty one means a station with none.
    if (!arquivo.Existe()) {
        for (const char* n : { "01", "02", "03", "04" })
            r.push_back(Bico { n, 0, 0, estadoPadrao, 0 });
        return r;
    }
    for (const std::string& l : Linhas(arquivo.Texto())) {
        const std::vector<std::string> c = Campos(l);
        Bico b;
        b.Numero = c[0];
        b.Estado = estadoPadrao;
        // A number that can't be read drops the whole line, while an empty field keeps its default
        // of 0.
        if (b.Numero.empty() || (c.size() > 1 && !c[1].empty() && !LerDouble(c[1], b.Preco))
            || (c.size() > 2 && !c[2].empty() && !LerDouble(c[2], b.Encerrante))
            || (c.size() > 4 && !c[4].empty() && !LerDouble(c[4], b.Corrente)))
            continue;
        if (c.size() > 3 && c[3].size() == 1)
            b.Estado = c[3][0];
        r.push_back(b);
    }
    return r;
}

// Writes the whole list anew: comments and lines that LerBicos skipped are not carried over.
void GravarBicos(TArquivoEstado& arquivo, const std::vector<Bico>& bicos)
{
    std::string t = "# numero;preco;encerrante;estado;corrente\n";
    for (const Bico& b : bicos)
        t += b.Numero + ";" + Num(b.Preco) + ";" + Num(b.Encerrante) + ";" + std::string(1, b.Estado) + ";"
            + Num(b.Corrente) + "\n";
    arquivo.Gravar(t);
}

// The pointer goes into the vector and is lost once that vector grows or is reassigned.
Bico* Achar(std::vector<Bico>& bicos, const std::string& numero)
{
    for (Bico& b : bicos)
        if (b.Numero == numero)
            return &b;
    return nullptr;
}

std::optional<Abastecimento> Primeiro(
    const std::string& pasta, TArquivoEstado& fila, const std::vector<Bico>& bicos, std::string& resto)
{
    // Only the lines up to the first good one are looked at: the rest goes back as it was.
    const std::string texto = fila.Texto();
    resto.clear();
    size_t i = 0;
    bool descartou = false;
    while (i < texto.size()) {
        size_t f = texto.find('\n', i);
        if (f == std::string::npos)
            f = texto.size();
        const std::string l = Aparar(texto.substr(i, f - i));
        i = f + 1;
        if (l.empty() || l[0] == '#')
            continue;
        Abastecimento a;
        if (!LerAbastecimento(l, bicos, a)) {
            Registrar(pasta, "# fila: linha descartada: " + l);
            descartou = true;
            continue;
        }
        // After a last line without LF, i is one past the size, where substr would throw.
        if (i < texto.size())
            resto = texto.substr(i);
        if (a.Data.empty() || a.Hora.empty()) {
            if (a.Data.empty())
                a.Data = Agora("%d/%m/%Y");
            if (a.Hora.empty())
                a.Hora = Agora("%H:%M:%S");
            // Also drops everything before this record, comments and blank lines included.
            fila.Gravar(Linha(a) + "\n" + resto);
        } else if (descartou) {
            fila.Gravar(l + "\n" + resto);
        }
        return a;
    }
    // No good line was found, so the queue is emptied and the same bad lines are not logged again
    // at the next call.
    if (descartou)
        fila.Gravar({});
    return std::nullopt;
}

// Reads the file itself, so it sees only what has already been written. Unlike Primeiro, it
// neither logs nor removes malformed lines.
int Aguardando(const std::string& pasta, const std::vector<Bico>& bicos, const std::string& bico)
{
    int n = 0;
    for (const std::string& l : Linhas(Ler(pasta + "/fila"))) {
        Abastecimento a;
        n += LerAbastecimento(l, bicos, a) && a.Bico == bico;
    }
    return n;
}

// Writes all eight fields, the total included, so reading the line back doesn't compute it again.
std::string Linha(const Abastecimento& a)
{
    return a.Bico + ";" + Num(a.Litros) + ";" + Num(a.Preco) + ";" + a.Data + ";" + a.Hora + ";" + Num(a.Salto) + ";"
        + Num(a.Total) + ";" + std::string(1, a.Marca);
}

void MorteForcada(const std::string& pasta, const char* funcao, bool entrada)
{
    const std::optional<std::string> f = Forcado(pasta, funcao);
    // Plain "SIGKILL" acts only when entrada is false and "SIGKILL-entrada" only when it is true.
    // Forcado gets no nozzle here, so lines that name one don't count.
    if (!f || (*f != "SIGKILL" && *f != "SIGKILL-entrada") || (*f == "SIGKILL-entrada") != entrada)
        return;
    // Logged first, because nothing runs after the kill, destructors included.
    Registrar(pasta, std::string(funcao) + " = SIGKILL");
    ::kill(::getpid(), SIGKILL);
}

double Avancar(Bico& b, const Abastecimento& a)
{
    // Rounding to the nearest thousandth keeps binary residue from building up: 0.1 + 0.2 is
    // stored as 0.3. Only the nozzle in memory changes; GravarBicos has to save it.
    b.Encerrante = std::round((b.Encerrante + a.Salto + a.Litros) * 1000) / 1000;
    return b.Encerrante;
}

} // namespace bombasim
