#include "fiscal/xml/dfeLeitor.h"

#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeDocumento.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Position in b (absolute) of s searched in [de, ate), -1 when absent.
qsizetype Achar(QByteArrayView b, QByteArrayView s, qsizetype de = 0, qsizetype ate = -1)
{
    if (ate < 0 || ate > b.size())
        ate = b.size();
    if (de < 0)
        de = 0;
    if (de > ate)
        de = ate;
    if (s.isEmpty())
        return de <= b.size() ? de : -1;
    // The texts are short and searched many times: memchr on one byte of the needle costs
    // less than a general search's setup. The byte is the first of the name: the second one,
    // or the third after "</" (every closing tag has the '/').
    const qsizetype m = s.size();
    if (ate - de < m)
        return -1;
    if (m == 1) {
        const void* p = memchr(b.data() + de, s[0], size_t(ate - de));
        return p ? qsizetype(static_cast<const char*>(p) - b.data()) : -1;
    }
    const char* d = b.data();
    const char* x = s.data();
    const qsizetype k = (m > 2 && x[1] == '/') ? 2 : 1;
    const char chave = x[k];
    // The needle starts at a in [de, ate - m], so its byte k lies in [de + k, ate - m + k].
    for (qsizetype p = de + k; p <= ate - m + k;) {
        const void* q = memchr(d + p, chave, size_t(ate - m + k + 1 - p));
        if (!q)
            return -1;
        const qsizetype a = static_cast<const char*>(q) - d - k; // where the needle would start
        qsizetype i = 0;
        while (i < m && d[a + i] == x[i])
            ++i;
        if (i == m)
            return a;
        p = a + k + 1;
    }
    return -1;
}

QByteArrayView Aparado(QByteArrayView s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && uchar(s[a]) <= ' ')
        ++a;
    while (b > a && uchar(s[b - 1]) <= ' ')
        --b;
    return s.sliced(a, b - a);
}

bool CaractereDeNome(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.' || c == ':' || uchar(c) >= 0x80;
}

char Maiuscula(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool IguaisSemCaixa(const char* a, const char* b, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (Maiuscula(a[i]) != Maiuscula(b[i]))
            return false;
    return true;
}

// The trimmed UTF-8 text of a tag name, on the stack for the usual short ASCII names: the
// reader is called once per field, so this conversion must not allocate.
class TNome {
public:
    explicit TNome(const QString& s)
    {
        QStringView v(s);
        // Printable ASCII at both ends needs no trimming (the usual tag name).
        if (!v.isEmpty()
            && (v.front().unicode() <= ' ' || v.front().unicode() >= 0x7F || v.back().unicode() <= ' '
                || v.back().unicode() >= 0x7F))
            v = v.trimmed();
        const qsizetype n = v.size();
        bool ascii = n <= qsizetype(sizeof(FCurto));
        for (qsizetype i = 0; ascii && i < n; ++i) {
            const char16_t u = v[i].unicode();
            if (u >= 0x80)
                ascii = false;
            else
                FCurto[i] = char(u);
        }
        if (ascii) {
            FVista = QByteArrayView(FCurto, n);
        } else {
            FLongo = v.toUtf8();
            FVista = FLongo;
        }
    }
    TNome(const TNome&) = delete;
    TNome& operator=(const TNome&) = delete;
    QByteArrayView Vista() const { return FVista; }
    qsizetype size() const { return FVista.size(); }
    QByteArray Bytes() const { return FVista.toByteArray(); }

private:
    char FCurto[64];
    QByteArray FLongo;
    QByteArrayView FVista;
};

// prefixo + nome + sufixo, on the stack when it fits.
class TMarca {
public:
    TMarca(const char* prefixo, QByteArrayView nome, char sufixo)
    {
        const qsizetype np = qsizetype(strlen(prefixo));
        const qsizetype n = np + nome.size() + 1;
        char* d = FCurto;
        if (n > qsizetype(sizeof(FCurto))) {
            FLongo.resize(n);
            d = FLongo.data();
        }
        memcpy(d, prefixo, size_t(np));
        if (!nome.isEmpty())
            memcpy(d + np, nome.data(), size_t(nome.size()));
        d[n - 1] = sufixo;
        FVista = QByteArrayView(d, n);
    }
    TMarca(const TMarca&) = delete;
    TMarca& operator=(const TMarca&) = delete;
    operator QByteArrayView() const { return FVista; }
    qsizetype size() const { return FVista.size(); }

private:
    char FCurto[72];
    QByteArray FLongo;
    QByteArrayView FVista;
};

// A number at 1-based positions [de, de + n) of s; the conversion error when it is not one.
int Numero(QByteArrayView s, int de, int n)
{
    const qsizetype a = qMin<qsizetype>(de - 1, s.size());
    const QByteArrayView p = s.sliced(a, qMin<qsizetype>(n, s.size() - a));
    bool ok = p.size() == n;
    int v = 0;
    for (char c : p) {
        if (c < '0' || c > '9')
            ok = false;
        else
            v = v * 10 + (c - '0');
    }
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(p)));
    return v;
}

double Data(int a, int m, int d)
{
    return EncodeDate(a, m, d).Value();
}
double Hora(int h, int n, int s)
{
    return EncodeTime(h, n, s, 0).Value();
}

// A plain decimal ("-123.4567": digits, one point or comma, at most 15 digits) as the nearest
// double: the digits as an exact integer divided by an exact power of ten is correctly
// rounded, the same double a full conversion finds. False for anything else.
bool DecimalSimples(QByteArrayView s, double& v)
{
    static constexpr double kPotencia[]
        = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    qsizetype i = 0;
    const bool negativo = !s.isEmpty() && s[0] == '-';
    if (negativo)
        ++i;
    qint64 m = 0;
    int digitos = 0, antes = 0, depois = -1;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (++digitos > 15)
                return false;
            m = m * 10 + (c - '0');
            if (depois >= 0)
                ++depois;
            else
                ++antes;
        } else if ((c == '.' || c == ',') && depois < 0) {
            depois = 0;
        } else {
            return false;
        }
    }
    if (antes == 0 || depois == 0)
        return false;
    const double r = double(m) / kPotencia[depois < 0 ? 0 : depois];
    v = negativo ? -r : r;
    return true;
}

// The text of a view; plain ASCII, the usual field, takes the quicker Latin-1 road.
QString DeUtf8(QByteArrayView v)
{
    for (char c : v)
        if (uchar(c) >= 0x80)
            return QString::fromUtf8(v);
    return QString::fromLatin1(v);
}

} // namespace

TLeitor::TLeitor()
    : Nivel(10)
{
}

bool TLeitor::CarregarArquivo(const QString& CaminhoArquivo)
{
    Arquivo = LerArquivoXML(CaminhoArquivo);
    return true;
}

bool TLeitor::CarregarArquivo(QIODevice& Stream)
{
    Arquivo = XMLEmUtf8(Stream.readAll());
    return true;
}

QByteArray TLeitor::rExtrai(int nivel, const QString& TagInicio, const QString& TagFim, int item)
{
    if (nivel < 1 || nivel >= Nivel.size())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(nivel));
    Nivel[0] = Arquivo;
    const TNome nomeInicio(TagInicio);
    const TNome nomeFim(TagFim);
    const QByteArrayView inicio = nomeInicio.Vista();
    const QByteArrayView fim = nomeFim.size() == 0 ? inicio : nomeFim.Vista();

    const QByteArray texto = Nivel[nivel - 1];
    Grupo.clear();
    const TMarca fecha("</", fim, '>');
    const qsizetype n = texto.size();

    // Skip the items before the one asked for; a loop over items continues where the last
    // call on the same text stopped.
    qsizetype de = 0;
    int k = 1;
    auto& salto = FSalto[nivel];
    if (item > 1 && salto.item > 1 && salto.item <= item && salto.texto.isSharedWith(texto) && salto.texto.size() == n
        && salto.fim == fim) {
        k = salto.item;
        de = salto.de;
    }
    for (; k < item && de < n; ++k) {
        const qsizetype p = Achar(texto, fecha, de);
        de = p >= 0 ? p + fecha.size() : de + fim.size() + 2;
    }
    if (de > n)
        de = n;
    salto.texto = texto;
    if (salto.fim != fim)
        salto.fim = fim.toByteArray();
    salto.item = item;
    salto.de = de;

    // The working text ends with the first closing tag ("</fim>", else "</fim:"); both are
    // looked for in one pass over the text.
    qsizetype e = -1;
    qsizetype dois = -1; // the first "</fim:"
    {
        const TMarca raiz("</", fim, '>');
        const QByteArrayView r = QByteArrayView(raiz).first(raiz.size() - 1); // "</fim"
        const char* d = texto.constData();
        for (qsizetype p = Achar(texto, r, de); p >= 0; p = Achar(texto, r, p + 1)) {
            const qsizetype q = p + r.size();
            if (q >= n)
                break;
            if (d[q] == '>') {
                e = p;
                break;
            }
            if (d[q] == ':' && dois < 0)
                dois = p;
        }
    }
    if (e < 0)
        e = dois;
    qsizetype ate = e >= 0 ? e + fim.size() + 3 : de + fim.size() + 3;
    if (ate > n)
        ate = n;

    qsizetype s = Achar(texto, TMarca("<", inicio, '>'), de, ate);
    if (s < 0)
        s = Achar(texto, TMarca("<", inicio, ' '), de, ate);
    if (s < 0)
        s = Achar(texto, TMarca("<", inicio, ':'), de, ate);
    if (s < 0)
        return QByteArray();

    // The first closing tag from the start is the one that ended the working text.
    qsizetype f = (e >= 0 && s <= e) ? e : Achar(texto, fecha, s, ate);
    if (f < 0)
        f = Achar(texto, TMarca("</", fim, ':'), s, ate);
    if (f < 0)
        return QByteArray(); // no closing tag: a truncated group is no group
    qsizetype b = qMin(f + fim.size() + 3, n);
    while (b > s && uchar(texto[b - 1]) <= ' ')
        --b;
    const QByteArray resultado = texto.sliced(s, b - s);

    Nivel[nivel] = resultado;
    Grupo = resultado;
    return resultado;
}

void TLeitor::IndexarGrupo()
{
    FGrupoCache = Grupo;
    // Every "<name>" of the group (where it starts, how long the name is), so each leaf is
    // found without a scan of the text.
    FAbertura.clear();
    const char* d = Grupo.constData();
    const qsizetype n = Grupo.size();
    for (qsizetype p = 0; p < n; ++p) {
        const void* lt = memchr(d + p, '<', size_t(n - p));
        if (!lt)
            break;
        p = static_cast<const char*>(lt) - d;
        const void* q = memchr(d + p + 1, '>', size_t(n - p - 1));
        if (!q)
            break;
        const qsizetype f = static_cast<const char*>(q) - d;
        FAbertura.push_back({ p, f - p - 1 });
    }
}

qsizetype TLeitor::Abertura(QByteArrayView nome, qsizetype de) const
{
    // The first "<nome>" at or after de, names compared without regard to case.
    const char* d = Grupo.constData();
    auto it = FAbertura.begin();
    if (de > 0)
        it = std::lower_bound(
            FAbertura.begin(), FAbertura.end(), de, [](const TAbertura& a, qsizetype p) { return a.pos < p; });
    for (; it != FAbertura.end(); ++it)
        if (it->tamanho == nome.size() && IguaisSemCaixa(d + it->pos + 1, nome.data(), nome.size()))
            return it->pos;
    return -1;
}

QVariant TLeitor::rCampo(TdfeTipoCampo Tipo, const QString& TAG, const QString& TAGparada)
{
    if (!FGrupoCache.isSharedWith(Grupo) || FGrupoCache.size() != Grupo.size())
        IndexarGrupo();
    const TNome tag(TAG);
    const qsizetype b = Abertura(tag.Vista(), 0);
    qsizetype c = b;
    if (!TAGparada.isEmpty()) {
        const TNome parada(TAGparada);
        if (parada.size() > 0) {
            c = Abertura(parada.Vista(), 0);
            if (c < 0)
                c = b;
        }
    }
    QByteArrayView conteudo;
    if (b >= 0 && c >= b) {
        const qsizetype de = b + tag.size() + 2;
        const TMarca fecha("/", tag.Vista(), '>');
        // The closing tag: the first "</TAG>" after the opening one.
        const qsizetype f = Abertura(QByteArrayView(fecha).first(fecha.size() - 1), de);
        if (f >= 0)
            conteudo = Aparado(QByteArrayView(Grupo).sliced(de, f - de));
    }
    const bool vazio = conteudo.isEmpty();

    switch (Tipo) {
    case tcStr:
        if (conteudo.contains('&'))
            return QString::fromUtf8(RestaurarTextoXML(conteudo.toByteArray()));
        return DeUtf8(conteudo);
    case tcEsp:
        return DeUtf8(conteudo);
    case tcInt: {
        // The digits of the text as one number; none, or too many for a 64-bit one, give 0.
        qint64 v = 0;
        bool algum = false;
        for (char ch : conteudo) {
            if (ch < '0' || ch > '9')
                continue;
            algum = true;
            if (__builtin_mul_overflow(v, qint64(10), &v) || __builtin_add_overflow(v, qint64(ch - '0'), &v))
                return qint64(0);
        }
        return algum ? v : qint64(0);
    }
    case tcDat:
        return vazio ? 0.0 : Data(Numero(conteudo, 1, 4), Numero(conteudo, 6, 2), Numero(conteudo, 9, 2));
    case tcDatHor:
        if (vazio)
            return 0.0;
        return Data(Numero(conteudo, 1, 4), Numero(conteudo, 6, 2), Numero(conteudo, 9, 2))
            + Hora(Numero(conteudo, 12, 2), Numero(conteudo, 15, 2), Numero(conteudo, 18, 2));
    case tcHor:
        return vazio ? 0.0 : Hora(Numero(conteudo, 1, 2), Numero(conteudo, 4, 2), Numero(conteudo, 7, 2));
    case tcDatCFe:
        return vazio ? 0.0 : Data(Numero(conteudo, 1, 4), Numero(conteudo, 5, 2), Numero(conteudo, 7, 2));
    case tcHorCFe:
        return vazio ? 0.0 : Hora(Numero(conteudo, 1, 2), Numero(conteudo, 3, 2), Numero(conteudo, 5, 2));
    case tcDatVcto:
        return vazio ? 0.0 : Data(Numero(conteudo, 7, 4), Numero(conteudo, 4, 2), Numero(conteudo, 1, 2));
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe6:
    case tcDe10: {
        if (vazio)
            return 0.0;
        double v = 0;
        bool ok = false;
        if (DecimalSimples(conteudo, v))
            return v;
        char curto[64];
        if (conteudo.size() <= qsizetype(sizeof(curto))) {
            for (qsizetype i = 0; i < conteudo.size(); ++i)
                curto[i] = conteudo[i] == ',' ? '.' : conteudo[i];
            v = QByteArrayView(curto, conteudo.size()).toDouble(&ok);
        } else {
            QByteArray t = conteudo.toByteArray();
            t.replace(',', '.');
            v = t.toDouble(&ok);
        }
        return ok && std::isfinite(v) ? v : 0.0;
    }
    }
    throw Exception(
        QStringLiteral("Tag <") + TAG.trimmed() + QStringLiteral("> com conteúdo inválido. ") + DeUtf8(conteudo));
}

QString TLeitor::rCampoCNPJCPF(const QString& TAGparada)
{
    QString r = rCampo(tcStr, QStringLiteral("CNPJ"), TAGparada).toString();
    if (r.trimmed().isEmpty())
        r = rCampo(tcStr, QStringLiteral("CPF"), TAGparada).toString();
    return r;
}

QVariant TLeitor::rAtributo(const QString& Atributo, const QString& Tag)
{
    const TNome nomeAtributo(Atributo);
    const TNome nomeTag(Tag);
    const QByteArrayView nome = nomeAtributo.Vista();
    const QByteArrayView tag = nomeTag.Vista();
    if (nome.isEmpty())
        return QString();
    const bool comIgual = nome.endsWith('=');
    const qsizetype n = Grupo.size();

    // An occurrence counts only as the whole attribute name followed by "=".
    auto acharNome = [&](qsizetype de) -> qsizetype {
        for (qsizetype p = Achar(Grupo, nome, de); p >= 0; p = Achar(Grupo, nome, p + 1)) {
            if (p > 0 && CaractereDeNome(Grupo[p - 1]) && CaractereDeNome(nome[0]))
                continue;
            if (!comIgual) {
                qsizetype q = p + nome.size();
                while (q < n && uchar(Grupo[q]) <= ' ')
                    ++q;
                if (q >= n || Grupo[q] != '=')
                    continue;
            }
            return p;
        }
        return -1;
    };

    const qsizetype t = tag.isEmpty() ? -1 : Achar(Grupo, tag);
    qsizetype a = acharNome(0);
    if (t >= 0 && a < t)
        a = acharNome(t);
    if (a < 0)
        return QString();

    qsizetype q = a + nome.size();
    while (q < n && uchar(Grupo[q]) <= ' ')
        ++q;
    if (!comIgual) {
        ++q; // the "="
        while (q < n && uchar(Grupo[q]) <= ' ')
            ++q;
    }
    if (q >= n || (Grupo[q] != '"' && Grupo[q] != '\''))
        return QString();
    const char aspa = Grupo[q];
    const qsizetype fim = Grupo.indexOf(aspa, q + 1);
    if (fim < 0)
        return QString();
    const QByteArrayView valor = Aparado(QByteArrayView(Grupo).sliced(q + 1, fim - q - 1));
    if (valor.isEmpty())
        return QString();
    return QString::fromUtf8(RestaurarTextoXML(valor.toByteArray()));
}

int TLeitor::PosLast(const QByteArray& SubStr, const QByteArray& S) const
{
    if (SubStr.isEmpty())
        return 0;
    const qsizetype p = S.lastIndexOf(SubStr);
    return p < 0 ? 0 : int(p + 1);
}

Currency Moeda(const QVariant& v)
{
    // A value of at most four decimals (what the document carries) is the double nearest to
    // raw / 10000, and with fewer than 16 digits it reads back as that decimal: the same
    // amount Currency(double) finds, without printing the double.
    const double d = v.toDouble();
    if (std::fabs(d) < 1e11) {
        const qint64 raw = std::llround(d * 10000.0);
        if (double(raw) / 10000.0 == d)
            return Currency::FromRaw(raw);
    }
    return Currency(d);
}
