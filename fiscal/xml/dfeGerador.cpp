/*
 * Builds a fiscal document as XML text, field by field, and alongside it a line-based TXT form
 * when a layout is loaded. wGrupo opens and closes groups, keeping the indentation level and the
 * group path used in alerts; wCampo turns a typed value into text, checks it, and appends the
 * element. Both also feed the TXT side through gtNivel, which copies the layout lines of a level,
 * and gtCampo, which fills their marks. Problems with a value's content or length collect in
 * ListaDeAlertas while writing goes on. gtAjustarRegistros comes last, since it strips the level
 * prefixes gtCampo searches for.
 */
#include "fiscal/xml/dfeGerador.h"

#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <QFile>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
const QString kNenhumValor = QStringLiteral("Nenhum valor informado");
const QString kTamanhoMenor = QStringLiteral("Tamanho menor que o mínimo permitido");
const QString kTamanhoMaior = QStringLiteral("Tamanho maior que o máximo permitido");
const QString kConteudoInvalido = QStringLiteral("Conteúdo inválido");

bool EhBranco(char c)
{
    // Without the cast, bytes of multi-byte UTF-8 characters would be negative where char is
    // signed, and would be trimmed as blanks.
    return uchar(c) <= ' ';
}

QByteArray AparaBytes(const QByteArray& s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && EhBranco(s[a]))
        ++a;
    while (b > a && EhBranco(s[b - 1]))
        --b;
    return (a == 0 && b == s.size()) ? s : s.mid(a, b - a);
}

QByteArray TextoUtf8(const QVariant& v)
{
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    // Fifteen significant digits keep the decimal text a double was made from: 0.1 gives "0.1",
    // where seventeen would give "0.10000000000000001".
    if (v.metaType() == QMetaType::fromType<Currency>())
        return QByteArray::number(v.value<Currency>().ToDouble(), 'g', 15);
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return QByteArray::number(v.value<TDateTime>().Value(), 'g', 15);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QByteArray::number(v.toDouble(), 'g', 15);
    return v.toString().toUtf8();
}

// The value as the caller passed it, for the alert text.
QString TextoDoValor(const QVariant& v)
{
    return QString::fromUtf8(TextoUtf8(v));
}

// Characters (code points) of UTF-8 text: the bytes that do not continue a sequence.
qsizetype Caracteres(const QByteArray& s)
{
    qsizetype n = 0;
    // Field limits count characters, not bytes: "ção" has five bytes but counts as 3, because the
    // second byte of "ç" and of "ã" has the form 10xxxxxx and is skipped.
    for (char c : s)
        n += (uchar(c) & 0xC0) != 0x80;
    return n;
}

// Reads a number out of the variant. Text is tried as it stands and then with commas turned into
// points, so "12,5" gives 12.5, while "1.234,50" becomes "1.234.50" and fails. On failure,
// infinity and NaN included, r is 0 and the result is false, so callers may use r either way.
bool ParaDouble(const QVariant& v, double& r)
{
    if (v.metaType() == QMetaType::fromType<Currency>()) {
        r = v.value<Currency>().ToDouble();
        return true;
    }
    if (v.metaType() == QMetaType::fromType<TDateTime>()) {
        r = v.value<TDateTime>().Value();
        return true;
    }
    bool ok = false;
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        QString s = v.toString().trimmed();
        r = s.toDouble(&ok);
        if (!ok) {
            s.replace(QLatin1Char(','), QLatin1Char('.'));
            r = s.toDouble(&ok);
        }
        break;
    }
    default:
        r = v.toDouble(&ok);
    }
    if (ok && !std::isfinite(r))
        ok = false;
    if (!ok)
        r = 0;
    return ok;
}

TDateTime ParaDataHora(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return v.value<TDateTime>();
    if (v.typeId() == QMetaType::QDateTime)
        return TDateTime::FromQDateTime(v.toDateTime());
    if (v.typeId() == QMetaType::QDate)
        return TDateTime::FromQDate(v.toDate());
    if (v.typeId() == QMetaType::QTime)
        return TDateTime::FromQTime(v.toTime());
    // A null variant becomes the zero moment, which wCampo treats as no value. Other types must
    // read as a number of days; text that does not, a written date for instance, raises
    // EConvertError, and wCampo lets it pass to its caller.
    if (v.isNull())
        return TDateTime(0);
    double d = 0;
    if (!ParaDouble(v, d))
        throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (Date)")
                                .arg(QString::fromLatin1(v.typeName())));
    return TDateTime(d);
}

// Left-pads with zeros to at least n characters, after a leading sign.
void PreencherZeros(QByteArray& s, int n)
{
    if (s.size() >= n)
        return;
    // The sign counts towards the length but stays in front: "-5" filled to 3 becomes "-05".
    const bool neg = s.startsWith('-');
    s.insert(neg ? 1 : 0, QByteArray(n - s.size(), '0'));
}

// Bytes appended through resize: QByteArray::append(const char*, n) takes the general insert
// path, several times dearer for the short pieces the writer appends.
void Anexar(QByteArray& out, const char* d, qsizetype n)
{
    const qsizetype b = out.size();
    out.resize(b + n);
    memcpy(out.data() + b, d, size_t(n));
}

// Significant digits dig (pontos of them before the decimal point) rounded half away from
// zero to casas decimals, appended to out.
void AnexarDecimal(QByteArray& out, bool neg, const char* dig, int ndig, int pontos, int casas, char sep)
{
    // Numbers below 1 need zeros in front of their first digit. For 0.005 at two decimals pontos
    // is -2, so lead is 3, p is 1 and len is 3: the row reads 0 0 0 5, and rounding on the last
    // digit gives 0.01.
    const int lead = pontos < 1 ? 1 - pontos : 0;
    const int p = pontos < 1 ? 1 : pontos;
    const int len = p + casas;
    char a[400]; // positions 0 to len are all written below
    // The longest finite double has 309 digits before the point and the field types ask for at
    // most 10 after it, so such values fit; a length beyond the buffer would append nothing.
    if (len < 0 || len + 1 > int(sizeof a))
        return;
    for (int i = 0; i <= len; ++i) {
        const int idx = i - lead;
        a[i] = (idx >= 0 && idx < ndig) ? dig[idx] : '0';
    }
    bool estouro = false;
    // a[len] is the first digit not printed and alone decides the rounding. The carry runs left
    // through the nines: 9.995 at two decimals turns 9 9 9 into 0 0 0 and sets estouro, which puts
    // the "1" in front and yields 10.00.
    if (a[len] >= '5') {
        int i = len - 1;
        for (; i >= 0 && a[i] == '9'; --i)
            a[i] = '0';
        if (i >= 0)
            ++a[i];
        else
            estouro = true;
    }
    // Checked after rounding, so that -0.001 at two decimals prints 0.00 and not -0.00.
    bool zero = !estouro;
    for (int i = 0; i < len && zero; ++i)
        zero = a[i] == '0';
    // The number is put together here and appended at once.
    char r[sizeof a + 3];
    int k = 0;
    if (neg && !zero)
        r[k++] = '-';
    int i = 0;
    // After a carry out of the row every digit kept is a needed zero, so leading zeros are dropped
    // only in the other case, and at least one digit stays before the separator.
    if (estouro)
        r[k++] = '1';
    else
        while (i + 1 < p && a[i] == '0')
            ++i;
    memcpy(r + k, a + i, size_t(p - i));
    k += p - i;
    if (casas > 0) {
        r[k++] = sep;
        memcpy(r + k, a + p, size_t(casas));
        k += casas;
    }
    Anexar(out, r, k);
}

void AnexarDouble(QByteArray& out, double v, int casas, char sep)
{
    // Fifteen significant digits, as a double holds them; the rounding is done on that text.
    char buf[64];
    // The double nearest to 1.005 lies slightly below it, and rounding its binary value would give
    // 1.00. Printed with 14 digits after the point it reads 1.00500000000000, which rounds to
    // 1.01.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    char dig[20];
    int n = 0;
    const char* q = buf;
    for (; q < r.ptr && *q != 'e'; ++q)
        if (*q >= '0' && *q <= '9' && n < int(sizeof dig))
            dig[n++] = *q;
    int expoente = 0;
    // from_chars accepts a minus sign but no plus, so "e+03" is read from after the plus and
    // "e-03" from the minus on.
    if (q < r.ptr && *q == 'e')
        std::from_chars(q + (q[1] == '+' ? 2 : 1), r.ptr, expoente);
    AnexarDecimal(out, v < 0, dig, n, expoente + 1, casas, sep);
}

void AnexarCurrency(QByteArray& out, Currency c, int casas, char sep)
{
    const qint64 raw = c.Raw();
    // Negating the lowest qint64 would overflow; the unsigned subtraction gives its magnitude
    // correctly.
    const quint64 abs = raw < 0 ? quint64(0) - quint64(raw) : quint64(raw);
    char dig[24];
    const auto r = std::to_chars(dig, dig + sizeof dig, abs);
    const int n = int(r.ptr - dig);
    // Raw holds ten-thousandths, hence the point four digits from the end: 12345 has n = 5 and one
    // digit before the point, so it is 1.2345 and prints as 1.23 at two decimals. Staying with
    // integers keeps digits a double could lose in large amounts.
    AnexarDecimal(out, raw < 0, dig, n, n - 4, casas, sep);
}

// Appends a tag or attribute text; plain ASCII goes straight in.
void AnexarTexto(QByteArray& out, const QString& s)
{
    const QChar* p = s.constData();
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i)
        if (p[i].unicode() >= 0x80) {
            out.append(s.toUtf8());
            return;
        }
    const qsizetype base = out.size();
    out.resize(base + n);
    char* d = out.data() + base;
    for (qsizetype i = 0; i < n; ++i)
        d[i] = char(p[i].unicode());
}

// First "<" + nome + fim in s, -1 when none.
qsizetype AcharMarca(const QString& s, QStringView nome, char16_t fim)
{
    const qsizetype n = s.size(), m = nome.size();
    const char16_t* d = reinterpret_cast<const char16_t*>(s.constData());
    const char16_t* x = reinterpret_cast<const char16_t*>(nome.data());
    for (qsizetype p = 0; p + m + 1 < n; ++p) {
        // The character after the name must match too, so a search for "ide" does not stop at a
        // longer name that merely begins with it. Testing the two outer characters first spares
        // most comparisons of the name.
        if (d[p] != u'<' || d[p + m + 1] != fim)
            continue;
        qsizetype i = 0;
        while (i < m && d[p + 1 + i] == x[i])
            ++i;
        if (i == m)
            return p;
    }
    return -1;
}

// prefixo + tag [+ ' ' + atributo] + '>' appended at once; tags and attributes are short ASCII
// and the writer puts two of these around every field.
void AnexarMarca(QByteArray& out, const char* prefixo, const QString& tag, const QString* atributo = nullptr)
{
    char buf[256];
    const qsizetype np = qsizetype(strlen(prefixo));
    const qsizetype na = atributo ? atributo->size() + 1 : 0;
    const qsizetype n = np + tag.size() + na + 1;
    // The mark is composed in buf and reaches out only when it is complete. If it is too long, or
    // a character outside ASCII turns up half way, nothing has been appended yet and the slower
    // path below can start from the beginning.
    bool ascii = n <= qsizetype(sizeof buf);
    auto copiar = [&ascii](char* d, const QString& t) {
        const QChar* q = t.constData();
        for (qsizetype i = 0; i < t.size() && ascii; ++i) {
            if (q[i].unicode() >= 0x80)
                ascii = false;
            d[i] = char(q[i].unicode());
        }
    };
    if (ascii) {
        memcpy(buf, prefixo, size_t(np));
        copiar(buf + np, tag);
        if (atributo) {
            buf[np + tag.size()] = ' ';
            copiar(buf + np + tag.size() + 1, *atributo);
        }
        buf[n - 1] = '>';
    }
    if (ascii) {
        Anexar(out, buf, n);
        return;
    }
    out.append(prefixo, np);
    AnexarTexto(out, tag);
    if (atributo) {
        out.append(' ');
        AnexarTexto(out, *atributo);
    }
    out.append('>');
}

// The text itself when it has nothing to trim (no copy), else its trimmed copy in buf.
const QString& Aparado(const QString& s, QString& buf)
{
    // The reference returned is to s or to buf, so both must outlive its use; wCampo keeps its
    // buffers as locals for this reason.
    if (s.isEmpty() || (s.front() > QLatin1Char(' ') && s.back() > QLatin1Char(' ')))
        return s;
    buf = s.trimmed();
    return buf;
}

int CasasDoTipo(TdfeTipoCampo t)
{
    switch (t) {
    case tcDe2:
        return 2;
    case tcDe3:
        return 3;
    case tcDe4:
        return 4;
    case tcDe6:
        return 6;
    case tcDe10:
        return 10;
    default:
        return 0;
    }
}

QByteArray Zeros2(int v)
{
    // Keeps just the last two digits, so the width is fixed whatever the value: 7 gives "07", 123
    // gives "23".
    char b[3] = { char('0' + (v / 10) % 10), char('0' + v % 10), 0 };
    return QByteArray(b, 2);
}

QByteArray Zeros4(int v)
{
    char b[4]
        = { char('0' + (v / 1000) % 10), char('0' + (v / 100) % 10), char('0' + (v / 10) % 10), char('0' + v % 10) };
    return QByteArray(b, 4);
}
} // namespace

bool TGerador::TListaDeTags::Contem(const QString& Tag, const QString& Lista)
{
    // The entries are cut again only when the list changed: the copy kept in Fonte makes any
    // change to Lista move its text elsewhere.
    if (Lista.constData() != Fonte.constData() || Lista.size() != Fonte.size()) {
        Fonte = Lista;
        Entradas.clear();
        qsizetype de = 0;
        while (de < Fonte.size()) {
            qsizetype ate = Fonte.indexOf(QLatin1Char('|'), de);
            if (ate < 0)
                ate = Fonte.size();
            // Entries are stored as start and length within Fonte; empty ones, as in "a||b", are
            // left out.
            if (ate > de)
                Entradas.push_back({ de, ate - de });
            de = ate + 1;
        }
    }
    // As TagNaLista: an entry matches the tag's beginning.
    const QChar* f = Fonte.constData();
    for (const auto& e : Entradas)
        if (!Tag.isEmpty() && Tag.front() == f[e.first] && Tag.startsWith(QStringView(f + e.first, e.second)))
            return true;
    return false;
}

// Gives the attribute with a blank in front, ready to be put after a tag name: Nome "n" and Valor
// "a<b" yield " n="a&lt;b"". Valor must be plain text, since an "&" is escaped even when it
// already begins an entity.
QString AtributoXML(const QString& Nome, const QString& Valor)
{
    QString r;
    r.reserve(Nome.size() + Valor.size() + 16);
    r.append(QLatin1Char(' '));
    r.append(Nome);
    r.append(QLatin1String("=\""));
    qsizetype de = 0; // the run of plain characters not yet copied
    for (qsizetype i = 0; i < Valor.size(); ++i) {
        QLatin1String troca;
        switch (Valor[i].unicode()) {
        case '&':
            troca = QLatin1String("&amp;");
            break;
        case '<':
            troca = QLatin1String("&lt;");
            break;
        case '>':
            troca = QLatin1String("&gt;");
            break;
        case '"':
            troca = QLatin1String("&quot;");
            break;
        case '\'':
            troca = QLatin1String("&#39;");
            break;
        default:
            continue;
        }
        // Copies the plain run before the replaced character, then moves de past it; a value
        // without special characters is copied in one piece after the loop.
        r.append(QStringView(Valor).mid(de, i - de));
        r.append(troca);
        de = i + 1;
    }
    r.append(QStringView(Valor).mid(de));
    r.append(QLatin1Char('"'));
    return r;
}

void TGerador::wAlerta(const QString& ID, const QString& TAG, const QString& Descricao, const QString& Alerta)
{
    // An empty message means there is nothing to report, so callers may pass one without testing
    // it.
    if (Alerta.trimmed().isEmpty())
        return;
    QString s = Opcoes.FormatoAlerta;
    s.replace(QLatin1String("%TAGNIVEL%"), FTagNivel);
    s.replace(QLatin1String("%TAG%"), TAG);
    s.replace(QLatin1String("%ID%"), ID);
    s.replace(QLatin1String("%MSG%"), Alerta);
    s.replace(QLatin1String("%DESCRICAO%"), Descricao.trimmed());
    ListaDeAlertas.append(s);
}

void TGerador::Identacao()
{
    const int n = Opcoes.TamanhoIdentacao * Opcoes.FNivelIdentacao;
    if (n > 0)
        ArquivoFormatoXML.append(QByteArray(n, ' '));
}

void TGerador::wGrupo(const QString& TAG, const QString& ID, bool Identar)
{
    // TXT form
    gtNivel(ID);
    // TXT layouts have no attributes, so the first attribute of a group tag is passed on as a
    // field: with "infNFe versao="4.00"" the field versao gets 4.00. gtNivel must have run before,
    // as gtCampo fills only lines of the current level.
    if (!LayoutArquivoTXT.isEmpty() && (TAG.contains(QLatin1String("=\"")) || TAG.contains(QLatin1String("= \"")))) {
        const qsizetype b = TAG.indexOf(QLatin1Char(' '));
        const qsizetype e = TAG.indexOf(QLatin1Char('='), b + 1);
        const qsizetype q1 = TAG.indexOf(QLatin1Char('"'));
        const qsizetype q2 = TAG.indexOf(QLatin1Char('"'), q1 + 1);
        if (b >= 0 && e > b && q1 >= 0 && q2 > q1)
            gtCampo(TAG.mid(b + 1, e - b - 1), TAG.mid(q1 + 1, q2 - q1 - 1).toUtf8());
    }

    const bool fechando = TAG.startsWith(QLatin1Char('/'));
    // Group path
    if (!FListaNivel.Contem(TAG, FIgnorarTagNivel)) {
        // FTagNivel holds the groups now open, as in "<ide><NFref>", and shows in alerts where a
        // field belongs. Opening appends the tag together with its attributes; closing takes it
        // out again.
        if (!fechando) {
            FTagNivel.reserve(FTagNivel.size() + TAG.size() + 2);
            FTagNivel.append(QLatin1Char('<'));
            FTagNivel.append(TAG);
            FTagNivel.append(QLatin1Char('>'));
        } else {
            const QStringView nome = QStringView(TAG).mid(1);
            // For names beginning with "det" the path is cut from the first "<det" on, which also
            // removes the attributes of that mark and whatever follows it.
            if (nome.startsWith(QLatin1String("det"))) {
                const qsizetype p = FTagNivel.indexOf(QLatin1String("<det"));
                if (p >= 0)
                    FTagNivel.truncate(p);
            } else {
                qsizetype p = AcharMarca(FTagNivel, nome, u'>');
                qsizetype len = nome.size() + 2;
                if (p < 0) {
                    // A group opened with attributes: "<name attr=...>".
                    p = AcharMarca(FTagNivel, nome, u' ');
                    if (p >= 0) {
                        const qsizetype f = FTagNivel.indexOf(QLatin1Char('>'), p);
                        // The attributes go too: the length runs from "<" to the next ">", or to
                        // the end of the path when there is none.
                        len = f < 0 ? FTagNivel.size() - p : f - p + 1;
                    }
                }
                if (p >= 0)
                    FTagNivel.remove(p, len);
            }
        }
    }

    // Indentation level
    if (fechando && Identar)
        --Opcoes.FNivelIdentacao;
    // A listed tag is written one level further out than its place would give.
    if (FListaIdentacao.Contem(TAG, FIgnorarTagIdentacao))
        --Opcoes.FNivelIdentacao;

    if (Opcoes.IdentarXML)
        Identacao();
    AnexarMarca(ArquivoFormatoXML, "<", TAG);
    if (Opcoes.IdentarXML)
        ArquivoFormatoXML.append("\r\n", 2);

    // Raised after an opening tag is written and lowered before a closing one, so that both stand
    // in the same column with their content one level deeper. An opening and its closing must
    // therefore pass the same Identar, or the level drifts for the rest of the document.
    if (!fechando && Identar)
        ++Opcoes.FNivelIdentacao;
}

// Writes one element in three stages: the value becomes text in conteudo according to Tipo, its
// length is checked for alerts, and it is then added to the TXT and XML forms. ocorrencias decides
// what an empty value does: with 1 an empty element is written, otherwise none. A number 0 counts
// as empty only when ocorrencias is 0, so a mandatory zero amount still appears as 0.00.
void TGerador::wCampo(TdfeTipoCampo Tipo, const QString& ID, const QString& TAG, int min, int max, int ocorrencias,
    const QVariant& valor, const QString& Descricao, bool ParseTextoXML, const QString& Atributo)
{
    QString bufId, bufTag, bufAtributo;
    const QString& id = Aparado(ID, bufId);
    const QString& tag = Aparado(TAG, bufTag);
    const QString& atributo = Aparado(Atributo, bufAtributo);

    QByteArray conteudo;
    bool vazio = false;
    int wmin = min, wmax = max;

    switch (Tipo) {
    case tcStr: {
        conteudo = AparaBytes(TextoUtf8(valor));
        vazio = conteudo.isEmpty();
        break;
    }
    case tcEsp: {
        const QByteArray bruto = TextoUtf8(valor);
        conteudo = AparaBytes(bruto);
        vazio = bruto.isEmpty();
        bool digitos = !conteudo.isEmpty();
        for (char c : conteudo)
            if (c < '0' || c > '9') {
                digitos = false;
                break;
            }
        // A non-digit raises an alert only; the text is still written as it came.
        if (!digitos)
            wAlerta(id, tag, Descricao, kConteudoInvalido);
        break;
    }
    case tcInt: {
        qint64 v = 0;
        double d = 0;
        // Integer types skip the double, which cannot hold every whole number beyond 2^53. Other
        // values are rounded half away from zero, 2.5 to 3; the 9.2e18 limit keeps llround within
        // qint64, and whatever is larger or not a number is written as 0.
        if (valor.typeId() == QMetaType::Int || valor.typeId() == QMetaType::LongLong
            || valor.typeId() == QMetaType::UInt || valor.typeId() == QMetaType::Short)
            v = valor.toLongLong();
        else if (ParaDouble(valor, d) && std::fabs(d) < 9.2e18)
            v = qint64(std::llround(d));
        conteudo = QByteArray::number(v);
        // min is also the width for integers: 7 with min 3 is written "007".
        PreencherZeros(conteudo, min);
        vazio = v == 0 && ocorrencias == 0;
        break;
    }
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe6:
    case tcDe10: {
        const int casas = CasasDoTipo(Tipo);
        const char sep = char(Opcoes.DecimalChar.toLatin1());
        double d = 0;
        const bool ok = ParaDouble(valor, d);
        // min and max count digits, and the separator needs a place of its own: limits 3 and 15
        // become 4 and 16, and "1.50" meets the lower one exactly.
        if (!Opcoes.SuprimirDecimais) {
            wmin = min + 1;
            wmax = max + 1;
        }
        conteudo.reserve(24);
        // With SuprimirDecimais only whole values lose their decimals: 5.00 becomes "5", but 5.1
        // stays "5.10" for two decimals. Currency has its own path to keep its exact digits. A
        // value that is not a number leaves d at 0 and is written as zero, or left out when
        // ocorrencias is 0.
        if (!ok)
            conteudo = "0.00";
        else if (Opcoes.SuprimirDecimais && d == std::trunc(d))
            AnexarDouble(conteudo, d, 0, sep);
        else if (valor.metaType() == QMetaType::fromType<Currency>())
            AnexarCurrency(conteudo, valor.value<Currency>(), casas, sep);
        else
            AnexarDouble(conteudo, d, casas, sep);
        PreencherZeros(conteudo, wmin);
        vazio = d == 0 && ocorrencias == 0;
        // More decimals than the type allows can only come from an odd format; say so.
        const qsizetype p = conteudo.indexOf(sep);
        if (p >= 0 && conteudo.mid(p + 1 + casas, 10).toLongLong() > 0)
            wAlerta(id, tag, Descricao,
                QStringLiteral("Numero máximo de casas decimais permitidas ") + QString::number(casas));
        break;
    }
    case tcDat:
    case tcDatHor:
    case tcDatCFe:
    case tcDatVcto: {
        const TDateTime dt = ParaDataHora(valor);
        // Only the day part counts here, so a moment holding just a time of day is no date. For 5
        // March 2024 the forms are 2024-03-05, 20240305 for tcDatCFe and 05/03/2024 for tcDatVcto;
        // tcDatHor adds the time after a "T".
        vazio = std::trunc(dt.Value()) == 0;
        if (!vazio) {
            int a, m, d;
            DecodeDate(dt, a, m, d);
            if (Tipo == tcDatCFe)
                conteudo = Zeros4(a) + Zeros2(m) + Zeros2(d);
            else if (Tipo == tcDatVcto)
                conteudo = Zeros2(d) + '/' + Zeros2(m) + '/' + Zeros4(a);
            else
                conteudo = Zeros4(a) + '-' + Zeros2(m) + '-' + Zeros2(d);
            if (Tipo == tcDatHor) {
                int h, n, s, ms;
                DecodeTime(dt, h, n, s, ms);
                conteudo += 'T' + Zeros2(h) + ':' + Zeros2(n) + ':' + Zeros2(s);
            }
        }
        break;
    }
    case tcHor:
    case tcHorCFe: {
        // Only the zero moment is no value: 00:00:00 of a day is a time like any other, so the
        // models pass the moment whose time this is, date and all.
        const TDateTime dt = ParaDataHora(valor);
        int h, n, s, ms;
        DecodeTime(dt, h, n, s, ms);
        vazio = dt.Value() == 0;
        if (!vazio) {
            if (Tipo == tcHor)
                conteudo = Zeros2(h) + ':' + Zeros2(n) + ':' + Zeros2(s);
            else
                conteudo = Zeros2(h) + Zeros2(n) + Zeros2(s);
        }
        break;
    }
    }

    // Alerts
    QString alerta;
    const qsizetype tamanho = Caracteres(conteudo);
    // A minimum of 0 lets a mandatory field be empty without an alert. The lower limit is not
    // applied to texts of one character or none, and exceeding the upper limit replaces an earlier
    // message. wmin and wmax are used because decimals have shifted limits.
    if (ocorrencias == 1 && vazio && wmin > 0)
        alerta = kNenhumValor;
    else if (tamanho < wmin && tamanho > 1)
        alerta = kTamanhoMenor;
    if (tamanho > wmax)
        alerta = kTamanhoMaior;
    if (!alerta.isEmpty()) {
        if (alerta != kNenhumValor && !vazio)
            alerta += QLatin1String(" [") + TextoDoValor(valor) + QLatin1Char(']');
        wAlerta(id, tag, Descricao, alerta);
    }

    // Validation ends with the alerts; neither form gets the field. wGrupo has no such test, so
    // group tags are still written.
    if (Opcoes.SomenteValidar)
        return;

    // Comes before the return for optional empty fields because the TXT form is positional: an
    // empty field must still use up its mark, or the value of a later record of the same level
    // would land in it.
    gtCampo(tag, vazio ? QByteArray() : conteudo);
    if (ocorrencias != 1 && vazio)
        return; // optional and empty: nothing at all

    QByteArray& out = ArquivoFormatoXML;
    // Six times the content leaves room for characters that grow into entities such as "&quot;";
    // the rest covers both tags, the attribute and the brackets. Growing to at least double the
    // size keeps a long document from being copied again for each field.
    if (out.capacity() - out.size() < conteudo.size() * 6 + 2 * tag.size() + atributo.size() + 64)
        out.reserve(qMax<qsizetype>(out.size() * 2, 4096) + conteudo.size() * 6);
    const bool identar = Opcoes.IdentarXML;
    if (identar)
        Identacao();
    // An empty mandatory element loses its attribute in indented output.
    const bool comAtributo = !atributo.isEmpty() && !(ocorrencias == 1 && vazio && identar);
    if (ocorrencias == 1 && vazio) {
        if (Opcoes.TagVaziaNoFormatoResumido) {
            AnexarMarca(out, "<", tag, comAtributo ? &atributo : nullptr);
            // Puts the slash before the ">" just written, turning "<tag>" into "<tag/>".
            out.insert(out.size() - 1, '/');
        } else {
            AnexarMarca(out, "<", tag, comAtributo ? &atributo : nullptr);
            AnexarMarca(out, "</", tag);
        }
    } else {
        AnexarMarca(out, "<", tag, comAtributo ? &atributo : nullptr);
        // Without ParseTextoXML the content goes in unescaped, so the caller must pass text that
        // is already valid inside an element.
        if (ParseTextoXML)
            FiltrarTextoXMLEm(
                out, Opcoes.RetirarEspacos, conteudo.constData(), conteudo.size(), Opcoes.RetirarAcentos, true);
        else
            out.append(conteudo);
        AnexarMarca(out, "</", tag);
    }
    if (identar)
        out.append("\r\n", 2);
}

void TGerador::wCampoCNPJCPF(
    const QString& ID1, const QString& ID2, const QString& CNPJCPF, bool obrigatorio, bool PreencheZeros)
{
    QString d = SomenteDigitos(CNPJCPF.trimmed());
    qsizetype n = d.size();
    const qsizetype recebidos = n; // filling zeros must not hide a CNPJ of the wrong size
    const int ocorr = obrigatorio ? 1 : 0;
    // The length picks the element: 1 to 11 characters make a CPF, no characters or more than 11 a
    // CNPJ. With PreencheZeros, nine digits get "00" in front and are written as a CPF.
    if (n >= 1 && n <= 11) {
        if (PreencheZeros && n != 11) {
            d = QString(11 - n, QLatin1Char('0')) + d;
            n = 11;
        }
        wCampo(tcStr, ID2, QStringLiteral("CPF"), 0, 11, ocorr, d);
        if (!ValidarCPF(d))
            wAlerta(ID2, QStringLiteral("CPF"), QStringLiteral("CPF"), kConteudoInvalido);
    } else {
        if (PreencheZeros && (obrigatorio || n > 0) && n != 14) {
            // Twelve digits get two zeros in front and longer numbers are cut to 14. An empty
            // number is filled only when it is mandatory, which writes fourteen zeros.
            d = n < 14 ? QString(14 - n, QLatin1Char('0')) + d : d.left(14);
            n = 14;
        }
        wCampo(tcStr, ID1, QStringLiteral("CNPJ"), 0, 14, ocorr, d);
        if (n > 0 && !ValidarCNPJ(d))
            wAlerta(ID1, QStringLiteral("CNPJ"), QStringLiteral("CNPJ"), kConteudoInvalido);
    }
    // n is the length after filling, recebidos the one before: 12 digits filled to 14 pass the
    // first test but are still reported by the second.
    if ((n != 0 && n != 11 && n != 14) || (recebidos > 11 && recebidos != 14))
        wAlerta(
            ID1 + QLatin1Char('-') + ID2, QStringLiteral("CNPJ-CPF"), QStringLiteral("CNPJ/CPF"), kConteudoInvalido);
}

void TGerador::wCampoCNPJ(const QString& ID, const QString& CNPJ, int cPais, bool obrigatorio)
{
    if (cPais == 1058) {
        const QString d = SomenteDigitos(CNPJ.trimmed());
        wCampo(tcEsp, ID, QStringLiteral("CNPJ"), 14, 14, obrigatorio ? 1 : 0, d, QStringLiteral("CNPJ(MF)"));
        if (!ValidarCNPJ(d))
            wAlerta(ID, QStringLiteral("CNPJ"), QStringLiteral("CNPJ(MF)"), kConteudoInvalido);
    } else {
        // For any other cPais an empty CNPJ element is written whatever obrigatorio says; the
        // limits of 0 keep wCampo from raising an alert for it.
        wCampo(tcStr, ID, QStringLiteral("CNPJ"), 0, 0, 1, QString());
    }
}

void TGerador::wCampoCPF(const QString& ID, const QString& CPF, int cPais, bool obrigatorio)
{
    if (cPais == 1058) {
        const QString d = SomenteDigitos(CPF.trimmed());
        wCampo(tcEsp, ID, QStringLiteral("CPF"), 11, 11, obrigatorio ? 1 : 0, d, QStringLiteral("CPF"));
        if (!ValidarCPF(d))
            wAlerta(ID, QStringLiteral("CPF"), QStringLiteral("CPF"), kConteudoInvalido);
    } else {
        wCampo(tcStr, ID, QStringLiteral("CPF"), 0, 0, 1, QString());
    }
}

void TGerador::wTexto(const QString& Texto)
{
    // Goes into the XML as it is: no escaping, no indentation, no alerts and nothing for the TXT
    // form.
    ArquivoFormatoXML.append(Texto.toUtf8());
}

void TGerador::wTexto(const QByteArray& Texto)
{
    ArquivoFormatoXML.append(Texto);
}

void TGerador::wCampoNFSe(TdfeTipoCampo Tipo, const QString& ID, const QString& TAG, int min, int max, int ocorrencias,
    const QVariant& valor, const QString& Descricao, bool ParseTextoXML, const QString& Atributo)
{
    wCampo(Tipo, ID, Prefixo + TAG, min, max, ocorrencias, valor, Descricao, ParseTextoXML, Atributo);
}

void TGerador::wGrupoNFSe(const QString& TAG, const QString& ID, bool Identar)
{
    // The slash has to stay in front of the prefix: "/Nfse" with Prefixo "ns:" becomes "/ns:Nfse",
    // where simply prefixing would give "ns:/Nfse".
    if (TAG.startsWith(QLatin1Char('/')))
        wGrupo(QLatin1Char('/') + Prefixo + TAG.mid(1), ID, Identar);
    else
        wGrupo(Prefixo + TAG, ID, Identar);
}

bool TGerador::SalvarArquivo(const QString& CaminhoArquivo, TdfeFormatoGravacao FormatoGravacao)
{
    const QByteArray& dados = FormatoGravacao == fgXML ? ArquivoFormatoXML : ArquivoFormatoTXT;
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(CaminhoArquivo, f.errorString()));
    // The saved copy ends with one CR LF more than the buffer holds. A short write counts as a
    // failure, and since the file was truncated on opening, its former content is gone by then.
    if (f.write(dados) != dados.size() || f.write("\r\n", 2) != 2)
        throw EInOutError(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(CaminhoArquivo, f.errorString()));
    f.close();
    return true;
}

// ---------------------------------------------------------------- TXT form

namespace {
QStringList LinhasTXT(const QByteArray& txt)
{
    // "\r\n" stands first in the pattern so that the pair counts as one line end. A lone "\r" must
    // be accepted too, because gtNivel ends its lines that way. The text after the last line end
    // is empty and is removed, so that joining again adds no blank line.
    QStringList l = dfeDeAnsi(txt).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

QByteArray JuntarTXT(const QStringList& linhas)
{
    QString r;
    for (const QString& l : linhas)
        r += l + QLatin1String("\r\n");
    return dfeParaAnsi(r);
}
} // namespace

void TGerador::gtNivel(const QString& ID)
{
    // Set even when there is no layout or no ID, so IDNivel follows the group passed last.
    IDNivel = ID.toUpper();
    if (LayoutArquivoTXT.isEmpty() || ID.isEmpty())
        return;
    const QString marca = QLatin1Char('<') + ID + QLatin1Char('>');
    // Every layout line of the level is copied with its marks still open. A group written twice
    // adds its lines twice, which gives each occurrence a record of its own.
    for (const QString& linha : std::as_const(LayoutArquivoTXT))
        if (linha.contains(marca))
            ArquivoFormatoTXT += dfeParaAnsi(linha) + '\r';
}

void TGerador::gtCampo(const QString& Tag, const QByteArray& ConteudoProcessado)
{
    if (LayoutArquivoTXT.isEmpty())
        return;
    QStringList linhas = LinhasTXT(ArquivoFormatoTXT);
    const QString nivel = QLatin1Char('<') + IDNivel + QLatin1Char('>');
    // A mark is "|", the field name in capitals and the character 0xA8. In a line
    // "<B01>B|CUF¨|CNF¨", the field cUF with value 35 leaves "<B01>B|35|CNF¨".
    const QString marca = QLatin1Char('|') + Tag.trimmed().toUpper() + QChar(0xA8);
    const QString valor = QLatin1Char('|') + QString::fromUtf8(ConteudoProcessado);
    // Records filled earlier have lost their marks, so of several lines for one level only those
    // still waiting for this field change.
    for (QString& l : linhas) {
        if (!l.contains(nivel) || !l.toUpper().contains(marca))
            continue;
        const qsizetype p = l.indexOf(marca);
        if (p >= 0)
            l.replace(p, marca.size(), valor);
    }
    ArquivoFormatoTXT = JuntarTXT(linhas);
}

// Finishes the TXT form once all fields are written. It drops records no field has touched, fills
// in ID, clears the marks left over and removes the level prefix. After that gtCampo finds no
// level to match, so it must not run earlier.
void TGerador::gtAjustarRegistros(const QString& ID)
{
    if (LayoutArquivoTXT.isEmpty())
        return;
    const QChar trema(0xA8);
    QStringList linhas = LinhasTXT(ArquivoFormatoTXT);
    QStringList vazias, marcas;
    static const QRegularExpression reMarca(QStringLiteral("\\|[^|\\x{00A8}]*\\x{00A8}"));
    for (const QString& l : std::as_const(LayoutArquivoTXT)) {
        if (l.contains(trema))
            vazias.append(l);
        auto it = reMarca.globalMatch(l);
        while (it.hasNext())
            marcas.append(it.next().captured(0));
    }
    QStringList saida;
    for (QString l : linhas) {
        // A line still equal to its layout line received no field. This is compared before "^ID^"
        // is replaced, since afterwards it would no longer match the layout.
        if (vazias.contains(l))
            continue;
        const qsizetype pid = l.indexOf(QLatin1String("^ID^"));
        if (pid > 0)
            l.replace(pid, 4, ID);
        for (const QString& m : std::as_const(marcas)) {
            const qsizetype p = l.indexOf(m);
            // A mark no field filled becomes an empty column; the bar stays so that the columns
            // after it keep their positions.
            if (p >= 0)
                l.replace(p, m.size(), QStringLiteral("|"));
        }
        const qsizetype gt = l.indexOf(QLatin1Char('>'));
        if (gt >= 0) {
            l = l.mid(gt + 1).trimmed();
            const QString nome = l.section(QLatin1Char('|'), 0, 0);
            // A record name of three or more characters ending in a letter gets that letter in
            // lower case: "<B12A>B12A|x" ends up as "B12a|x". Shorter names and the heading "NOTA
            // FISCAL" keep their capitals.
            if (nome.size() > 2 && nome != QLatin1String("NOTA FISCAL") && nome.back().isLetter()) {
                const QString novo = nome.left(nome.size() - 1) + nome.back().toLower();
                const qsizetype p = l.indexOf(nome, 0, Qt::CaseInsensitive);
                if (p >= 0)
                    l.replace(p, nome.size(), novo);
            }
        }
        saida.append(l);
    }
    ArquivoFormatoTXT = JuntarTXT(saida);
}
