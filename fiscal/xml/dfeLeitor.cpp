#include "fiscal/xml/dfeLeitor.h"

#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <QFile>
#include <QStringDecoder>
#include <cstring>
#include <string_view>

namespace {
std::string_view Vista(const QByteArray& b, qsizetype de = 0, qsizetype ate = -1)
{
    if (ate < 0 || ate > b.size())
        ate = b.size();
    if (de > ate)
        de = ate;
    return std::string_view(b.constData() + de, size_t(ate - de));
}

// Position in b (absolute) of s searched in [de, ate), -1 when absent.
qsizetype Achar(const QByteArray& b, const QByteArray& s, qsizetype de = 0, qsizetype ate = -1)
{
    if (de < 0)
        de = 0;
    const std::string_view v = Vista(b, de, ate);
    if (s.isEmpty())
        return de <= b.size() ? de : -1;
    const void* p = memmem(v.data(), v.size(), s.constData(), size_t(s.size()));
    return p ? qsizetype(static_cast<const char*>(p) - b.constData()) : -1;
}

QByteArray TrimBytes(const QByteArray& s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && uchar(s[a]) <= ' ')
        ++a;
    while (b > a && uchar(s[b - 1]) <= ' ')
        --b;
    return (a == 0 && b == s.size()) ? s : s.mid(a, b - a);
}

bool CaractereDeNome(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.' || c == ':' || uchar(c) >= 0x80;
}

// A number at 1-based positions [de, de + n) of s; the conversion error when it is not one.
int Numero(const QByteArray& s, int de, int n)
{
    const QByteArray p = s.mid(de - 1, n);
    bool ok = p.size() == n;
    for (char c : p)
        if (c < '0' || c > '9')
            ok = false;
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(p)));
    return p.toInt();
}

double Data(int a, int m, int d)
{
    return EncodeDate(a, m, d).Value();
}
double Hora(int h, int n, int s)
{
    return EncodeTime(h, n, s, 0).Value();
}

QByteArray LinhasComCrLf(const QString& texto)
{
    QByteArray r = dfeParaAnsi(texto);
    QByteArray out;
    out.reserve(r.size() + 64);
    for (qsizetype i = 0; i < r.size(); ++i) {
        const char c = r[i];
        if (c == '\r') {
            if (i + 1 < r.size() && r[i + 1] == '\n')
                ++i;
            out.append("\r\n", 2);
        } else if (c == '\n') {
            out.append("\r\n", 2);
        } else {
            out.append(c);
        }
    }
    if (!out.isEmpty() && !out.endsWith("\r\n"))
        out.append("\r\n", 2);
    return out;
}
} // namespace

TLeitor::TLeitor()
    : Nivel(10)
{
}

bool TLeitor::CarregarArquivo(const QString& CaminhoArquivo)
{
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(
            QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(CaminhoArquivo, f.errorString()));
    const QByteArray bruto = f.readAll();
    QString texto;
    if (bruto.startsWith("\xEF\xBB\xBF")) {
        texto = QString::fromUtf8(bruto.mid(3));
    } else if (bruto.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        texto = d(bruto.mid(2));
    } else if (bruto.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        texto = d(bruto.mid(2));
    } else {
        // The program saves its XML as UTF-8 without a signature; valid UTF-8 is read as such.
        QStringDecoder d(QStringDecoder::Utf8);
        texto = d(bruto);
        if (d.hasError())
            texto = dfeDeAnsi(bruto);
    }
    Arquivo = LinhasComCrLf(texto);
    return true;
}

bool TLeitor::CarregarArquivo(QIODevice& Stream)
{
    Arquivo = Stream.readAll();
    return true;
}

QByteArray TLeitor::rExtrai(int nivel, const QString& TagInicio, const QString& TagFim, int item)
{
    if (nivel < 1 || nivel >= Nivel.size())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(nivel));
    Nivel[0] = Arquivo;
    const QByteArray inicio = dfeParaAnsi(TagInicio.trimmed());
    QByteArray fim = dfeParaAnsi(TagFim.trimmed());
    if (fim.isEmpty())
        fim = inicio;

    const QByteArray texto = Nivel[nivel - 1];
    Grupo.clear();
    const QByteArray fecha = "</" + fim + '>';
    const QByteArray fechaNs = "</" + fim + ':';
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
    salto = { texto, fim, item, de };

    // The working text ends with the first closing tag.
    qsizetype e = Achar(texto, fecha, de);
    if (e < 0)
        e = Achar(texto, fechaNs, de);
    qsizetype ate = e >= 0 ? e + fim.size() + 3 : de + fim.size() + 3;
    if (ate > n)
        ate = n;

    qsizetype s = Achar(texto, '<' + inicio + '>', de, ate);
    if (s < 0)
        s = Achar(texto, '<' + inicio + ' ', de, ate);
    if (s < 0)
        s = Achar(texto, '<' + inicio + ':', de, ate);
    if (s < 0)
        return QByteArray();

    // The first closing tag from the start is the one that ended the working text.
    qsizetype f = (e >= 0 && s <= e) ? e : Achar(texto, fecha, s, ate);
    if (f < 0)
        f = Achar(texto, fechaNs, s, ate);
    if (f < 0)
        return QByteArray(); // no closing tag: a truncated group is no group
    QByteArray resultado = texto.mid(s, f + fim.size() + 3 - s);
    qsizetype b = resultado.size();
    while (b > 0 && uchar(resultado[b - 1]) <= ' ')
        --b;
    resultado.truncate(b);

    Nivel[nivel] = resultado;
    Grupo = resultado;
    return resultado;
}

QVariant TLeitor::rCampo(TdfeTipoCampo Tipo, const QString& TAG, const QString& TAGparada)
{
    if (!FGrupoCache.isSharedWith(Grupo) || FGrupoCache.size() != Grupo.size()) {
        FGrupoCache = Grupo;
        FGrupoMaiusculo = Grupo.toUpper();
        // First position of every "<name>" of the group, so each leaf is found without a scan.
        FAbertura.clear();
        const char* d = FGrupoMaiusculo.constData();
        const qsizetype n = FGrupoMaiusculo.size();
        for (qsizetype p = 0; p < n; ++p) {
            const void* lt = memchr(d + p, '<', size_t(n - p));
            if (!lt)
                break;
            p = static_cast<const char*>(lt) - d;
            const void* q = memchr(d + p + 1, '>', size_t(n - p - 1));
            if (!q)
                break;
            const qsizetype f = static_cast<const char*>(q) - d;
            FAbertura.emplace(std::string_view(d + p + 1, size_t(f - p - 1)), p);
        }
    }
    const QByteArray& maiusculo = FGrupoMaiusculo;
    const QByteArray tag = dfeParaAnsi(TAG.trimmed()).toUpper();
    auto posicao = [this](const QByteArray& nome) -> qsizetype {
        const auto it = FAbertura.find(std::string_view(nome.constData(), size_t(nome.size())));
        return it == FAbertura.end() ? -1 : it->second;
    };
    const qsizetype b = posicao(tag);
    qsizetype c = b;
    const QByteArray parada = dfeParaAnsi(TAGparada.trimmed()).toUpper();
    if (!parada.isEmpty()) {
        c = posicao(parada);
        if (c < 0)
            c = b;
    }
    QByteArray conteudo;
    if (b >= 0 && c >= b) {
        const qsizetype de = b + tag.size() + 2;
        const qsizetype f = Achar(maiusculo, "</" + tag + '>', de);
        if (f >= 0)
            conteudo = TrimBytes(Grupo.mid(de, f - de));
    }
    const bool vazio = conteudo.isEmpty();

    switch (Tipo) {
    case tcStr:
        return dfeDeAnsi(RestaurarTextoXML(conteudo));
    case tcEsp:
        return dfeDeAnsi(conteudo);
    case tcInt: {
        if (vazio)
            return qint64(0);
        QByteArray d;
        for (char ch : conteudo)
            if (ch >= '0' && ch <= '9')
                d.append(ch);
        bool ok = false;
        const qint64 v = d.toLongLong(&ok);
        return ok ? v : qint64(0);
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
        QByteArray t = conteudo;
        t.replace(',', '.');
        bool ok = false;
        const double v = t.toDouble(&ok);
        return ok && std::isfinite(v) ? v : 0.0;
    }
    }
    throw Exception(
        QStringLiteral("Tag <") + TAG.trimmed() + QStringLiteral("> com conteúdo inválido. ") + dfeDeAnsi(conteudo));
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
    const QByteArray nome = dfeParaAnsi(Atributo.trimmed());
    const QByteArray tag = dfeParaAnsi(Tag.trimmed());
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
    const QByteArray valor = TrimBytes(Grupo.mid(q + 1, fim - q - 1));
    if (valor.isEmpty())
        return QString();
    return dfeDeAnsi(RestaurarTextoXML(valor));
}

int TLeitor::PosLast(const QByteArray& SubStr, const QByteArray& S) const
{
    if (SubStr.isEmpty())
        return 0;
    const qsizetype p = S.lastIndexOf(SubStr);
    return p < 0 ? 0 : int(p + 1);
}
