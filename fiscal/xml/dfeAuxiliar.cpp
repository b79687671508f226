/*
 * Builds, checks and takes apart the 44-digit access keys of fiscal documents, and validates the
 * state, city, country, CNPJ and CPF codes they and the notes carry. It also escapes text for XML
 * and restores it, converts between Unicode and Windows-1252, and gives the UTC offset of a date
 * in a state. Keys pass through one chain: Montar lays out 43 digits, DigitoChaveAcesso adds the
 * check digit, and ValidarChave and the Extrair functions read the same positions back. The
 * functions work on their arguments alone, except that GetUTC depends on the shared TTimeZoneConf
 * behind TimeZoneConf(), whose mode must be set before its offset text.
 */
#include "fiscal/xml/dfeAuxiliar.h"

#include "fiscal/xml/dfeConversao.h"
#include "platform/comp/FscValidador.h"
#include "platform/sys/Clock.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Digits.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/UF.h"

#include <cstring>
#include <ctime>
#include <memory>

namespace {
// One weight for each of the 43 digits that precede the check digit. From the right they run 2 to
// 9 and start again, so the leftmost three are 4, 3, 2.
constexpr const char* kPesosChave = "4329876543298765432987654329876543298765432";

// Not in ascending order, so it has to be searched with the linear Contem and not with a binary
// search.
const int kPaises[] = { 132, 7560, 175, 230, 370, 400, 418, 434, 477, 531, 590, 639, 647, 655, 698, 728, 736, 779, 809,
    817, 833, 850, 876, 884, 2291, 906, 973, 981, 1015, 1058, 1082, 1112, 310, 1155, 1198, 1279, 1457, 1414, 1490, 1511,
    1546, 1376, 1538, 7889, 1589, 1600, 1635, 5118, 7412, 1651, 1694, 1732, 1775, 8885, 1830, 1872, 1902, 1937, 1961,
    1988, 1953, 1996, 2321, 7838, 2356, 2402, 6874, 2445, 2399, 2437, 2470, 2461, 2453, 2496, 2518, 2534, 2550, 2593,
    8702, 2674, 2712, 1619, 2755, 2810, 2852, 2895, 2917, 2933, 2976, 3018, 3050, 3093, 3131, 3174, 1504, 3379, 3255,
    3298, 3344, 3310, 3417, 3450, 3514, 3557, 3573, 3611, 3654, 3727, 3697, 3751, 3794, 3832, 3867, 3913, 3999, 1508,
    3964, 4030, 4111, 4200, 4235, 4260, 4278, 4316, 4340, 4383, 4405, 4421, 4456, 4472, 4499, 4502, 4525, 4553, 4588,
    4618, 4642, 4677, 3595, 4723, 4740, 4766, 4774, 4855, 4880, 4936, 930, 4995, 4901, 5053, 4944, 4952, 4979, 4985,
    5010, 5070, 5088, 5177, 5215, 5258, 5282, 5312, 5355, 5380, 5428, 5487, 5568, 5665, 5738, 5754, 5800, 5452, 5762,
    5860, 5894, 5932, 5991, 6033, 6114, 6076, 6238, 6254, 6289, 6408, 6475, 6602, 6700, 6750, 6769, 6858, 6781, 6777,
    6904, 6912, 6971, 7102, 7153, 6955, 7005, 7056, 7285, 7358, 7370, 7315, 7447, 7480, 7501, 7544, 7595, 7641, 7676,
    7706, 7722, 7765, 7803, 7919, 7820, 7951, 8001, 8109, 8052, 8150, 8206, 8230, 8249, 8273, 8281, 8311, 8338, 8451,
    8478, 5517, 8486, 8508, 8583, 8630, 8664, 8737, 8907, 6653 };

// City codes whose last digit breaks the rule in ValidarMunicipio. For 2201919 the rule gives
// 2+4+0+2+9+2 = 19 and so a check digit of 1, yet the code ends in 9.
const int kMunicipiosEspeciais[] = { 2201919, 2202251, 2201988, 2611533, 3117836, 3152131, 4305871, 5203939, 5203962 };

// The numbering has gaps (713 is followed by 716, 1706 by 1708), so a code must be looked up here
// and cannot be tested as a range.
const int kCListServ[] = { 101, 102, 103, 104, 105, 106, 107, 108, 201, 302, 303, 304, 305, 401, 402, 403, 404, 405,
    406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 416, 417, 418, 419, 420, 421, 422, 423, 501, 502, 503, 504, 505,
    506, 507, 508, 509, 601, 602, 603, 604, 605, 701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712, 713, 716,
    717, 718, 719, 720, 721, 722, 801, 802, 901, 902, 903, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010,
    1101, 1102, 1103, 1104, 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1210, 1211, 1212, 1213, 1214, 1215,
    1216, 1217, 1302, 1303, 1304, 1305, 1401, 1402, 1403, 1404, 1405, 1406, 1407, 1408, 1409, 1410, 1411, 1412, 1413,
    1501, 1502, 1503, 1504, 1505, 1506, 1507, 1508, 1509, 1510, 1511, 1512, 1513, 1514, 1515, 1516, 1517, 1518, 1601,
    1701, 1702, 1703, 1704, 1705, 1706, 1708, 1709, 1710, 1711, 1712, 1713, 1714, 1715, 1716, 1717, 1718, 1719, 1720,
    1721, 1722, 1723, 1724, 1801, 1901, 2001, 2002, 2003, 2101, 2201, 2301, 2401, 2501, 2502, 2503, 2504, 2601, 2701,
    2801, 2901, 3001, 3101, 3201, 3301, 3401, 3501, 3601, 3701, 3801, 3901, 4001 };

bool Contem(const int* begin, const int* end, int v)
{
    return std::find(begin, end, v) != end;
}

// Control characters count as blank along with the space. The unsigned parameter matters: as
// signed chars, the bytes of accented UTF-8 letters would be negative and be trimmed away.
bool EhBranco(uchar c)
{
    return c <= ' ';
}

// Text with nothing to trim is returned as it came, sharing its data. Text made only of blanks
// ends with a equal to b and gives an empty result.
QByteArray TrimBytes(const QByteArray& s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && EhBranco(uchar(s[a])))
        ++a;
    while (b > a && EhBranco(uchar(s[b - 1])))
        --b;
    return (a == 0 && b == s.size()) ? s : s.mid(a, b - a);
}

// The code point of the UTF-8 sequence at p (at most n bytes), and its length in len; an
// invalid sequence is its first byte alone, taken as Windows-1252 (-1 in len marks it).
char32_t CodePointUtf8(const uchar* p, qsizetype n, int& len)
{
    const uchar c = p[0];
    // The number of bytes that must follow this lead byte. 0x80-0xC1 and 0xF5-0xFF cannot start a
    // valid sequence and give -1, as does ASCII, which the caller handles before coming here.
    int seguintes = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
    // The length is compared with n first, so that a sequence cut off at the end of the text is
    // not read past it.
    if (seguintes > 0 && seguintes < n && Utf8Valido(QByteArrayView(p, seguintes + 1))) {
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three following bytes. For C3 A7, C3 gives 3, and 3 shifted by six bits with 0x27 added
        // is 0xE7, the letter ç.
        char32_t cp = c & (0x3F >> seguintes);
        for (int k = 1; k <= seguintes; ++k)
            cp = (cp << 6) | (p[k] & 0x3F);
        len = seguintes + 1;
        return cp;
    }
    len = -1;
    return char32_t(FromAnsi(QByteArray(1, char(c))).at(0).unicode());
}

// Does no check of its own: the caller must have made sure that c is an ASCII digit, or the result
// falls outside 0 to 9.
int Digito(QChar c)
{
    return c.unicode() - '0';
}

} // namespace

// ---------------------------------------------------------------- code page

QByteArray dfeParaAnsi(const QString& Texto)
{
    // Fast path of one byte per character. The first character outside the shared range drops what
    // was filled so far and hands the whole text to ToAnsi.
    const QChar* p = Texto.constData();
    const qsizetype n = Texto.size();
    QByteArray out(n, Qt::Uninitialized);
    char* o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        // Latin-1 letters share their code with Windows-1252; 0x80-0x9F does not.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            o[i] = char(u);
        else
            return ToAnsi(Texto);
    }
    return out;
}

// CR LF, a lone CR and a lone LF each become one CR LF, and the last line gets one too if it has
// none. Empty input stays empty; "a\n\nb" gives "a\r\n\r\nb\r\n".
QByteArray LinhasComCrLf(const QByteArray& b)
{
    QByteArray out;
    out.reserve(b.size() + 64);
    for (qsizetype i = 0; i < b.size(); ++i) {
        const char c = b[i];
        if (c == '\r') {
            // Takes the LF of a pair together with its CR, otherwise the pair would come out as
            // two line ends.
            if (i + 1 < b.size() && b[i + 1] == '\n')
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

// Only the bytes 0x80-0x9F differ between Windows-1252 and Latin-1, so the quicker Latin-1
// conversion serves any text without them.
QString dfeDeAnsi(const QByteArray& Texto)
{
    for (char c : Texto)
        if (uchar(c) >= 0x80 && uchar(c) < 0xA0)
            return FromAnsi(Texto);
    return QString::fromLatin1(Texto);
}

// ---------------------------------------------------------------- states

bool ValidarCodigoUF(int cUF)
{
    return cUF == 90 || cUF == 91 || UFDoCodigo(cUF);
}

// Codes 90 and 91 both give "DF", so UFParaCodigo cannot turn the result back into the code it
// came from.
QString CodigoParaUF(int codigo)
{
    if (codigo == 90 || codigo == 91)
        return QStringLiteral("DF");
    return CUFtoUF(codigo);
}

// An unknown abbreviation gives 0 and no exception; callers have to test for it.
int UFParaCodigo(const QString& UF)
{
    const TUF* uf = UFDaSigla(UF);
    return uf ? uf->Codigo : 0;
}

bool ValidarUF(const QString& UF)
{
    return UF == QLatin1String("EX") || UFDaSigla(UF);
}

// ---------------------------------------------------------------- access keys

QString SomenteDigitos(const QString& Texto)
{
    return SomenteDigitosASCII(Texto);
}

// Pads on the left, and cuts on the left without any error when the number is too long: 7 in 3
// places is "007", but 12345 in 3 places is "345". A negative number keeps its minus sign among
// the zeros, so -5 in 3 places is "0-5".
QString IntToStrZeros(qint64 Valor, int Tamanho)
{
    if (Tamanho <= 0)
        return QString();
    const QString s = QString(Tamanho, QLatin1Char('0')) + QString::number(Valor);
    return s.right(Tamanho);
}

// Expects the 43 digits without the check digit. The result is true only for exactly 43; shorter
// input leaves Digito at 0, while longer input still gets a digit computed from its first 43.
bool DigitoChaveAcesso(int& Digito, const QString& Chave)
{
    const QString d = SomenteDigitos(Chave);
    Digito = 0;
    if (d.size() < 1)
        return false;
    int soma = 0;
    for (int i = 0; i < 43 && i < d.size(); ++i)
        soma += ::Digito(d[i]) * (kPesosChave[i] - '0');
    const int r = soma % 11;
    // A remainder of 4 gives 7. Remainders 0 and 1 would give 11 and 10, which do not fit one
    // digit, so both become 0.
    Digito = (r == 0 || r == 1) ? 0 : 11 - r;
    if (d.size() < 43)
        Digito = 0;
    return d.size() == 43;
}

// Derives an eight-digit code from the number alone, so the same number gives the same code each
// time. The number is repeated ten times, which guarantees at least ten characters, and nine
// rounds then put a weighted sum modulo 11 in front.
int CodigoNumericoDoNumero(int Numero)
{
    QString s;
    const QString n = QString::number(Numero);
    for (int i = 0; i < 10; ++i)
        s += n;
    for (int vez = 0; vez < 9; ++vez) {
        int soma = 0;
        for (int i = 0; i < 9 && i < s.size(); ++i)
            soma += ::Digito(s[i]) * (i + 2);
        // The remainder may take two characters. For number 1, the first round sums nine 1s with
        // weights 2 to 10, which is 54, and 54 % 11 puts "10" in front.
        s = QString::number(soma % 11) + s;
    }
    return s.left(8).toInt();
}

namespace {
// Shared by the current and the previous key layout. cNF chooses the numeric code: 0 draws a
// random one, -1 derives it from nNF, -2 asks for zero in the current layout, and other values are
// used as given. The code drawn is not handed back, but ExtrairCNFChaveAcesso can read it from the
// key.
bool Montar(QString& Chave, int cUF, int cNF, const QString& CNPJ, TDateTime dEmi, int tpEmis, int nNF, int serie,
    int modelo, bool anterior)
{
    Chave.clear();
    try {
        // Repeated because the draw itself can be 0, which here means that no code has been chosen
        // yet.
        while (cNF == 0) {
            Randomize();
            cNF = anterior ? Random(999999999) : Random(99999999);
        }
        if (cNF == -1)
            cNF = CodigoNumericoDoNumero(nNF);
        else if (cNF == -2 && !anterior)
            cNF = 0;
        int ano, mes, dia;
        DecodeDate(dEmi, ano, mes, dia);
        // Filled on the left, as the note's own <CNPJ> is: the key must name the same document.
        const QString doc = SomenteDigitos(CNPJ).rightJustified(14, QLatin1Char('0'), true);
        // Both layouts add up to 43 digits: 2 state, 4 year and month, 14 document, 2 model, 3
        // series and 9 number make 34, followed by 1 emission type and 8 code digits, or by a code
        // of 9 in the previous layout.
        QString k = IntToStrZeros(cUF, 2) + IntToStrZeros(ano, 4).mid(2, 2) + IntToStrZeros(mes, 2) + doc
            + IntToStrZeros(modelo, 2) + IntToStrZeros(serie, 3) + IntToStrZeros(nNF, 9);
        k += anterior ? IntToStrZeros(cNF, 9) : IntToStrZeros(tpEmis, 1) + IntToStrZeros(cNF, 8);
        int dv = 0;
        // Also catches a field that spoiled the digit count. With -2 in the previous layout, the
        // code becomes "0000000-2", the minus sign is not counted, and the 42 digits left are
        // refused.
        if (!DigitoChaveAcesso(dv, k))
            return false;
        // The prefix does no harm to ValidarChave and the other readers, since they drop it with
        // the non-digits or look only at the last character.
        Chave = QStringLiteral("NFe") + k + QString::number(dv);
        return true;
    } catch (...) {
        // Whatever failed, the caller gets an empty key and false, never an exception or a key
        // half built.
        Chave.clear();
        return false;
    }
}
} // namespace

bool MontarChaveAcesso(
    QString& Chave, int cUF, int cNF, const QString& CNPJ, TDateTime dEmi, int tpEmis, int nNF, int serie, int modelo)
{
    return Montar(Chave, cUF, cNF, CNPJ, dEmi, tpEmis, nNF, serie, modelo, false);
}

bool MontarChaveAcessoAnterior(
    QString& Chave, int cUF, int cNF, const QString& CNPJ, TDateTime dEmi, int nNF, int serie, int modelo)
{
    return Montar(Chave, cUF, cNF, CNPJ, dEmi, 0, nNF, serie, modelo, true);
}

// Blanks, punctuation and the "NFe" prefix are ignored. Besides the length and the check digit,
// only state, month and CNPJ are tested; model, series, number and emission type are not.
bool ValidarChave(const QString& Chave)
{
    const QString d = SomenteDigitos(Chave);
    if (d.size() != 44)
        return false;
    int dv = 0;
    if (!DigitoChaveAcesso(dv, d.left(43)) || dv != ::Digito(d[43]))
        return false;
    return ValidarCodigoUF(d.left(2).toInt()) && ValidarAnoMes(d.mid(2, 4)) && ValidarCNPJ(d.mid(6, 14));
}

int ExtrairCNFChaveAcesso(const QString& Chave, double Versao)
{
    const QString d = SomenteDigitos(Chave);
    // The 34 digits before the code are the same in both layouts. From version 2 on, position 34
    // holds the emission type, so the code starts one place later and is one digit shorter.
    const QString s = Versao >= 2 ? d.mid(35, 8) : d.mid(34, 9);
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

// Reads the last character of the text as given, without comparing it with the computed digit.
// Text that is empty or ends in something other than a digit throws.
int ExtrairDVChaveAcesso(const QString& Chave)
{
    const QString s = Chave.right(1);
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

QString ExtrairModeloChaveAcesso(const QString& Chave)
{
    const QString d = SomenteDigitos(Chave);
    // The key must pass ValidarChave first, so an empty result means a refused key.
    // ExtrairUFChaveAcesso has no such test and reads the first two digits of whatever it gets.
    return ValidarChave(d) ? d.mid(20, 2) : QString();
}

int ExtrairUFChaveAcesso(const QString& Chave)
{
    bool ok = false;
    const int v = SomenteDigitos(Chave).left(2).toInt(&ok);
    return ok ? v : 0;
}

// A full key comes out as 11 groups of four, 54 characters with the blanks. A shorter text just
// ends in a shorter group.
QString FormatarChaveAcesso(const QString& Chave)
{
    const QString digitos = SomenteDigitos(Chave);
    QString r;
    for (qsizetype i = 0; i < digitos.size(); i += 4) {
        if (!r.isEmpty())
            r += QLatin1Char(' ');
        r += digitos.mid(i, 4);
    }
    return r;
}

// ---------------------------------------------------------------- code checks

bool ValidarMunicipio(int cMun)
{
    // Has to be accepted before the check digit rule, which would refuse it: six digits weighing 9
    // each add up to 54 and ask for a 6, not a 9.
    if (cMun == 9999999)
        return true;
    const QString s = QString::number(cMun);
    // A code that shares its first six digits with an exception must be that exact exception. So
    // 2201919 passes, while 2201911 is refused although its check digit follows the rule.
    for (int m : kMunicipiosEspeciais)
        if (s.left(6) == QString::number(m).left(6))
            return Contem(std::begin(kMunicipiosEspeciais), std::end(kMunicipiosEspeciais), cMun);
    // The length test comes first because the loop below reads seven characters by index.
    if (s.size() != 7 || !ValidarCodigoUF(s.left(2).toInt()) || s.mid(2, 4) == QLatin1String("0000"))
        return false;
    static const int pesos[7] = { 1, 2, 1, 2, 1, 2, 0 };
    int soma = 0;
    for (int i = 0; i < 7; ++i) {
        const int p = Digito(s[i]) * pesos[i];
        // Two-digit products count as the sum of their digits. For 3550308 the terms are 3, 1
        // (from 10), 5, 0, 3, 0, in all 12, and the remainder 2 gives the check digit 8.
        soma += p < 10 ? p : p / 10 + p % 10;
    }
    const int r = soma % 10;
    const int dv = r == 0 ? 0 : 10 - r;
    return dv == Digito(s[6]);
}

// Three results: 1 for a country in the list, 0 for one that is not listed but has a correct check
// digit, and -1 for the rest. A caller that treats the result as a boolean would take -1 for true.
qint16 ValidarCodigoPais(int cPais)
{
    const QString s = IntToStrZeros(cPais, 4);
    const int cod = s.toInt();
    if (Contem(std::begin(kPaises), std::end(kPaises), cod) && cPais >= 0)
        return 1;
    if (!ValidarDigitos(s))
        return -1;
    // For 1058 the sum is 4 + 0 + 10 = 14, the remainder by 11 is 3, and 11 - 3 matches the final
    // 8.
    const int soma = Digito(s[0]) * 4 + Digito(s[1]) * 3 + Digito(s[2]) * 2;
    const int r = soma % 11;
    const int dv = (r == 0 || r == 1) ? 0 : 11 - r;
    return dv == Digito(s[3]) ? 0 : -1;
}

bool ValidarCListServ(int cListServ)
{
    return Contem(std::begin(kCListServ), std::end(kCListServ), cListServ);
}

bool ValidarModeloNF(int modelo, double Versao)
{
    if (Versao >= 4)
        return modelo == 1 || modelo == 2;
    return modelo == 1;
}

bool ValidarAnoMes(const QString& AAMM)
{
    // The digit test is needed before the conversion, since toInt would also take a month such as
    // "+1".
    if (AAMM.size() != 4 || !ValidarDigitos(AAMM))
        return false;
    const int mes = AAMM.mid(2, 2).toInt();
    return mes >= 1 && mes <= 12;
}

bool ValidarSuframa(const QString& ISUF)
{
    // At least nine digits means at least nine characters, which keeps the indexes 0 to 8 used
    // below inside the text.
    if (SomenteDigitos(ISUF).size() <= 8)
        return false;
    int soma = 0;
    for (int i = 0; i < 9; ++i) {
        const QChar c = ISUF[i];
        if (!c.isDigit() || c.unicode() > '9')
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(c));
        soma += Digito(c) * (9 - i);
    }
    int dv = 11 - soma % 11;
    if (dv > 9)
        dv = 0;
    return dv == Digito(ISUF[8]);
}

// Takes the 14 bare digits only; punctuation must be removed by the caller. The second check digit
// is computed over 13 digits, the first check digit included.
bool ValidarCNPJ(const QString& CNPJ)
{
    if (CNPJ.size() != 14 || !ValidarDigitos(CNPJ))
        return false;
    const QStringView d(CNPJ);
    return DigitoModulo11(d.left(12), 2, 9) == Digito(CNPJ[12]) && DigitoModulo11(d.left(13), 2, 9) == Digito(CNPJ[13]);
}

bool ValidarCPF(const QString& CPF)
{
    // A CPF of one repeated digit has to be refused by name because its check digits are
    // arithmetically right: nine 1s with weights 2 to 10 add up to 54, the remainder by 11 is 10,
    // and 11 - 10 is 1 again.
    if (CPF.size() != 11 || !ValidarDigitos(CPF) || CPF == QString(11, CPF[0]))
        return false;
    const QStringView d(CPF);
    return DigitoModulo11(d.left(9), 2, 11) == Digito(CPF[9]) && DigitoModulo11(d.left(10), 2, 11) == Digito(CPF[10]);
}

// Accepts only ASCII 0 to 9, where QChar::isDigit would let digits of other scripts through and
// break the arithmetic of Digito. Empty text is not valid.
bool ValidarDigitos(const QString& Texto)
{
    if (Texto.isEmpty())
        return false;
    for (QChar c : Texto)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// ---------------------------------------------------------------- text

QString DateTimeTodh(TDateTime DataHora)
{
    // Milliseconds are dropped without rounding, and no UTC offset is added.
    int a, m, d, h, n, s, ms;
    DecodeDate(DataHora, a, m, d);
    DecodeTime(DataHora, h, n, s, ms);
    return IntToStrZeros(a, 4) + QLatin1Char('-') + IntToStrZeros(m, 2) + QLatin1Char('-') + IntToStrZeros(d, 2)
        + QLatin1Char('T') + IntToStrZeros(h, 2) + QLatin1Char(':') + IntToStrZeros(n, 2) + QLatin1Char(':')
        + IntToStrZeros(s, 2);
}

// Pads numbers of one or two digits to three, so "5" becomes "005". Longer numbers and text with
// other characters keep their form, but blanks at the ends are removed even when Corrigir is
// false.
QString ExecutarAjusteTagNro(bool Corrigir, const QString& Nro)
{
    const QString r = Nro.trimmed();
    if (!Corrigir || !ValidarDigitos(r))
        return r;
    if (r.size() == 1)
        return QStringLiteral("00") + r;
    if (r.size() == 2)
        return QStringLiteral("0") + r;
    return r;
}

// Appends to out and leaves what was already there untouched. It works in three steps whose order
// matters: escape, turn line breaks into ";", then trim. As trimming comes last, a break after
// text survives it: "a\n" gives "a;".
void FiltrarTextoXMLEm(QByteArray& out, bool RetirarEspacos, const char* texto, qsizetype n, bool RetirarAcentos,
    bool SubstituirQuebrasLinha)
{
    const qsizetype inicio = out.size();
    // Written through a pointer into room for the longest escape of every byte, cut to size
    // at the end: this runs for every text of every document.
    if (out.capacity() < inicio + n * 6 + 16)
        out.reserve(qMax(inicio + n * 6 + 16, out.capacity() * 2));
    // Six bytes is the longest output for one input byte (&quot;). The write pointer is taken only
    // after this resize, because growing may move the buffer.
    out.resize(inicio + n * 6);
    char* w = out.data() + inicio;
    bool anteriorBranco = false;
    bool quebras = false;
    bool naoBranco = false;
    const auto* u = reinterpret_cast<const uchar*>(texto);
    for (qsizetype i = 0; i < n; ++i) {
        uchar c = u[i];
        if (c >= 0x80) {
            int len;
            const char32_t cp = CodePointUtf8(u + i, n - i, len);
            if (RetirarAcentos) {
                // One character, one blank, however many bytes it took.
                const char base = LetraBase(cp);
                c = base ? uchar(base) : uchar(' ');
                // Skips the rest of the sequence; the loop itself steps over its last byte, hence
                // the minus one.
                i += (len > 0 ? len : 1) - 1;
            } else {
                if (len > 0) {
                    memcpy(w, u + i, size_t(len));
                    w += len;
                    i += len - 1;
                } else {
                    // An invalid byte is written as the UTF-8 form of its Windows-1252 character.
                    // That takes at most three bytes, as for 0x80, the euro sign, and so stays
                    // within the six reserved.
                    const QByteArray b = QString(QChar(char16_t(cp))).toUtf8();
                    memcpy(w, b.constData(), size_t(b.size()));
                    w += b.size();
                }
                anteriorBranco = false;
                naoBranco = true;
                continue;
            }
        } else if (RetirarAcentos && c != 8 && c != 10 && c != 13 && (c < 0x20 || c > 0x7E)) {
            // Tabs become blanks here, while backspace and line breaks are kept. Without
            // RetirarAcentos, control characters go through unchanged.
            c = ' ';
        }
        // Blanks that replaced a character above count too, so they merge with their neighbours
        // into one when RetirarEspacos is set.
        if (c == ' ') {
            if (RetirarEspacos && anteriorBranco)
                continue;
            anteriorBranco = true;
            *w++ = ' ';
            continue;
        }
        anteriorBranco = false;
        if (c > ' ')
            naoBranco = true;
        switch (c) {
        case '&':
            memcpy(w, "&amp;", 5);
            w += 5;
            break;
        case '<':
            memcpy(w, "&lt;", 4);
            w += 4;
            break;
        case '>':
            memcpy(w, "&gt;", 4);
            w += 4;
            break;
        case '"':
            memcpy(w, "&quot;", 6);
            w += 6;
            break;
        case '\'':
            memcpy(w, "&#39;", 5);
            w += 5;
            break;
        case '\r':
        case '\n':
            quebras = true;
            *w++ = char(c);
            break;
        default:
            *w++ = char(c);
        }
    }
    char* d = out.data();
    qsizetype fim = w - d;
    // Text made only of blanks and breaks is left to the trimming, so that it ends up empty and
    // not as a row of ";".
    if (SubstituirQuebrasLinha && quebras && naoBranco) {
        // Compacts in place: this w, which hides the pointer of the same name, never gets ahead of
        // r because each step reads at least as much as it writes.
        qsizetype w = inicio;
        for (qsizetype r = inicio; r < fim; ++r) {
            const char c = d[r];
            if (c == '\r' && r + 1 < fim && d[r + 1] == '\n') {
                d[w++] = ';';
                ++r;
            } else if (c == '\r' || c == '\n') {
                d[w++] = ';';
            } else {
                d[w++] = c;
            }
        }
        fim = w;
    }
    // Blanks and control characters trimmed at both ends.
    while (fim > inicio && EhBranco(uchar(d[fim - 1])))
        --fim;
    out.truncate(fim);
    qsizetype a = inicio;
    while (a < fim && EhBranco(uchar(d[a])))
        ++a;
    if (a > inicio)
        out.remove(inicio, a - inicio);
}

QByteArray FiltrarTextoXML(
    bool RetirarEspacos, const QByteArray& aTexto, bool RetirarAcentos, bool SubstituirQuebrasLinha)
{
    QByteArray out;
    FiltrarTextoXMLEm(out, RetirarEspacos, aTexto.constData(), aTexto.size(), RetirarAcentos, SubstituirQuebrasLinha);
    return out;
}

QString FiltrarTextoXML(bool RetirarEspacos, const QString& aTexto, bool RetirarAcentos, bool SubstituirQuebrasLinha)
{
    return QString::fromUtf8(FiltrarTextoXML(RetirarEspacos, aTexto.toUtf8(), RetirarAcentos, SubstituirQuebrasLinha));
}

// A single pass from left to right, so nothing is decoded twice: "&amp;lt;" becomes "&lt;" and not
// "<". Unknown entities stay as written. Trimming comes after decoding and therefore also removes
// blanks that were written as references at the ends.
QByteArray RestaurarTextoXML(const QByteArray& Texto)
{
    if (!Texto.contains('&'))
        return TrimBytes(Texto);
    static const struct {
        const char* ent;
        char c;
    } kEntidades[] = { { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' } };
    QByteArray out;
    out.reserve(Texto.size());
    const qsizetype n = Texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = Texto[i];
        if (c != '&') {
            out.append(c);
            continue;
        }
        bool feito = false;
        for (const auto& e : kEntidades) {
            const qsizetype len = qsizetype(strlen(e.ent));
            if (i + len <= n && memcmp(Texto.constData() + i, e.ent, size_t(len)) == 0) {
                out.append(e.c);
                i += len - 1;
                feito = true;
                break;
            }
        }
        // This branch also restores the "&#39;" that FiltrarTextoXMLEm writes for an apostrophe,
        // which the table above does not hold.
        if (!feito && i + 2 < n && Texto[i + 1] == '#') {
            // A character reference: "&#x" hexadecimal or "&#" decimal digits, then ";".
            const bool hex = Texto[i + 2] == 'x' || Texto[i + 2] == 'X';
            qsizetype j = i + (hex ? 3 : 2);
            const qsizetype inicio = j;
            uint cp = 0;
            bool valido = true;
            // Eight digits at most keep cp from overflowing its 32 bits, in hexadecimal as in
            // decimal. A longer reference does not reach its ";" here and stays as text.
            while (j < n && Texto[j] != ';' && j - inicio < 8) {
                const char d = Texto[j];
                int v;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                else {
                    valido = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + uint(v);
                ++j;
            }
            // "&#0;" names no character (a NUL byte would cut the text short in C strings), nor
            // do surrogates and numbers past U+10FFFF: those stay as written.
            if (valido && j < n && Texto[j] == ';' && j > inicio && cp != 0 && cp <= 0x10FFFF
                && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                const char32_t c32 = char32_t(cp);
                out.append(QString::fromUcs4(&c32, 1).toUtf8());
                i = j;
                feito = true;
            }
        }
        if (!feito)
            out.append(c);
    }
    return TrimBytes(out);
}

QString RestaurarTextoXML(const QString& Texto)
{
    return QString::fromUtf8(RestaurarTextoXML(Texto.toUtf8()));
}

// Rewrites each CDATA section as ordinary escaped text with the same meaning. Quotes need no
// escape inside element text. XML without any section is returned as it is.
QByteArray CDATAComoTexto(const QByteArray& Xml)
{
    static constexpr QByteArrayView abre("<![CDATA[");
    static constexpr QByteArrayView fecha("]]>");
    qsizetype a = Xml.indexOf(abre);
    if (a < 0)
        return Xml;
    QByteArray r;
    r.reserve(Xml.size() + 64);
    qsizetype de = 0;
    for (; a >= 0; a = Xml.indexOf(abre, de)) {
        const qsizetype f = Xml.indexOf(fecha, a + abre.size());
        // A section that is never closed ends the loop, and the append after it copies everything
        // from there on unchanged.
        if (f < 0)
            break;
        r.append(QByteArrayView(Xml).sliced(de, a - de));
        for (const char c : QByteArrayView(Xml).sliced(a + abre.size(), f - a - abre.size()))
            switch (c) {
            case '&':
                r.append("&amp;");
                break;
            case '<':
                r.append("&lt;");
                break;
            case '>':
                r.append("&gt;");
                break;
            default:
                r.append(c);
            }
        de = f + fecha.size();
    }
    r.append(QByteArrayView(Xml).sliced(de));
    return r;
}

QString EmCDATA(const QString& Texto)
{
    QString t = Texto;
    // The text may hold the mark that closes the section, so it is split over two: "a]]>b" becomes
    // "<![CDATA[a]]]]><![CDATA[>b]]>", which a parser reads back as "a]]>b".
    t.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    return QStringLiteral("<![CDATA[") + t + QStringLiteral("]]>");
}

// Stops at the first Fim after the first Inicio. A missing mark and an empty content give the same
// empty result.
QString RetornarConteudoEntre(const QString& Frase, const QString& Inicio, const QString& Fim)
{
    const qsizetype i = Frase.indexOf(Inicio);
    if (i < 0)
        return QString();
    const qsizetype ini = i + Inicio.size();
    const qsizetype f = Frase.indexOf(Fim, ini);
    if (f < 0)
        return QString();
    return Frase.mid(ini, f - ini);
}

QVariant IIf(bool Condicao, const QVariant& Verdadeiro, const QVariant& Falso)
{
    return Condicao ? Verdadeiro : Falso;
}

// Throws for text that is not hexadecimal and for values beyond the signed 64-bit range, such as
// sixteen F digits.
qint64 HexParaInteiro(const QString& Hex)
{
    bool ok = false;
    const qint64 v = Hex.trimmed().toLongLong(&ok, 16);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Hex));
    return v;
}

// Reads pairs: one that is not hexadecimal becomes "?", and a single digit left at the end is
// dropped. "41ZZ4" gives "A?".
QByteArray HexParaTexto(const QString& Hex)
{
    QByteArray r;
    for (qsizetype i = 0; i + 1 < Hex.size(); i += 2) {
        bool ok = false;
        const int v = Hex.mid(i, 2).toInt(&ok, 16);
        r.append(char(ok ? v : '?'));
    }
    return r;
}

// An entry matches every tag that begins with it, not just the equal one: "det" in the list also
// covers "detPag".
bool TagNaLista(const QString& Tag, const QString& Lista)
{
    qsizetype de = 0;
    while (de < Lista.size()) {
        qsizetype ate = Lista.indexOf(QLatin1Char('|'), de);
        if (ate < 0)
            ate = Lista.size();
        // Empty entries are skipped, because every tag starts with an empty text and would match.
        if (ate > de && Tag.startsWith(QStringView(Lista).mid(de, ate - de)))
            return true;
        de = ate + 1;
    }
    return false;
}

// Positions are in bytes and count from 1, both in Inicio and in the result; 0 means not found. An
// Inicio below 1 counts as 1.
int PosAnsiAPartirDe(const QByteArray& SubStr, const QByteArray& S, int Inicio)
{
    if (Inicio < 1)
        Inicio = 1;
    const qsizetype p = S.indexOf(SubStr, Inicio - 1);
    return p < 0 ? 0 : int(p + 1);
}

// ---------------------------------------------------------------- time zone

namespace {
std::unique_ptr<TTimeZoneConf> gTimeZoneConf;

// -99 lies outside the hour and the minute range tested by SetTimeZoneStr, so text that is not a
// number is refused by those same tests.
int NumeroOu99(const QString& s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : -99;
}

// The dots around the abbreviation make it match a whole entry; a lone "S" is not found.
bool UFComVerao(const QString& UF)
{
    return !UF.isEmpty()
        && QStringLiteral(".MT.MS.GO.MG.ES.RJ.SP.PR.SC.RS.DF.").contains(QLatin1Char('.') + UF + QLatin1Char('.'));
}

// Brazil abolished summer time in 2019: no season that starts from then on has one.
constexpr int kPrimeiroAnoSemVerao = 2019;
} // namespace

TTimeZoneConf& TimeZoneConf()
{
    if (!gTimeZoneConf)
        gTimeZoneConf = std::make_unique<TTimeZoneConf>();
    return *gTimeZoneConf;
}

void TTimeZoneConf::Assign(const TTimeZoneConf& Source)
{
    // Copies the fields directly, since SetTimeZoneStr would discard the offset or reject it
    // depending on the mode in force at that moment.
    FModoDeteccao = Source.FModoDeteccao;
    FTimeZoneStr = Source.FTimeZoneStr;
}

void TTimeZoneConf::SetModoDeteccao(TTimeZoneModoDeteccao Value)
{
    if (Value == FModoDeteccao)
        return;
    FModoDeteccao = Value;
    // Leaving the manual mode forgets the offset, and entering it without one starts from the
    // offset of the system.
    if (FModoDeteccao != tzManual)
        FTimeZoneStr.clear();
    else if (FTimeZoneStr.isEmpty())
        FTimeZoneStr = UTCDoSistema();
}

void TTimeZoneConf::SetTimeZoneStr(const QString& Value)
{
    if (Value == FTimeZoneStr)
        return;
    // Outside the manual mode the value is dropped without an error, so SetModoDeteccao(tzManual)
    // has to come before this call.
    if (FModoDeteccao != tzManual) {
        FTimeZoneStr.clear();
        return;
    }
    if (Value.trimmed().isEmpty()) {
        FTimeZoneStr = UTCDoSistema();
        return;
    }
    if (Value.size() != 6)
        throw Exception(QStringLiteral("Tamanho de TimeZone deve ser 6. Ex: -03:00"));
    if (Value[0] != QLatin1Char('+') && Value[0] != QLatin1Char('-'))
        throw Exception(QStringLiteral("Primeiro caractere deve ser \"+,-\". Ex: -03:00"));
    if (Value[3] != QLatin1Char(':'))
        throw Exception(QStringLiteral("Quarto caractere deve ser \":\". Ex: -03:00"));
    const int hora = NumeroOu99(Value.mid(1, 2));
    if (hora < -11 || hora > 14)
        throw Exception(QStringLiteral("Hora deve estar entre -11 a +14. Ex: -03:00"));
    const int minuto = NumeroOu99(Value.mid(4, 2));
    if (minuto < 0 || minuto > 59)
        throw Exception(QStringLiteral("Minuto deve estar entre 0 a 59. Ex: -03:00"));
    FTimeZoneStr = Value;
}

QString UTCDoSistema()
{
    tzset(); // the TZ variable may have changed since the last call
    const time_t agora = time(nullptr);
    struct tm local { };
    if (!localtime_r(&agora, &local))
        return QStringLiteral("+00:00");
    const long bias = local.tm_gmtoff; // seconds east of UTC, daylight time included
    // Works on the absolute value and adds the sign apart, so the minutes cannot turn negative:
    // -12600 seconds are 210 minutes and give "-03:30".
    const long minutos = (bias < 0 ? -bias : bias) / 60;
    return QString(bias < 0 ? QLatin1Char('-') : QLatin1Char('+')) + IntToStrZeros(minutos / 60, 2) + QLatin1Char(':')
        + IntToStrZeros(minutos % 60, 2);
}

// The system mode gives the offset in force now, whatever DataHora says, and the manual mode the
// configured text. Only tzDFE looks at the state and the date: SP on 1 December 2018 gives -02:00,
// on the same day of 2019 -03:00.
QString GetUTC(const QString& UF, TDateTime DataHora)
{
    switch (TimeZoneConf().ModoDeteccao()) {
    case tzSistema:
        return UTCDoSistema();
    case tzManual:
        return TimeZoneConf().TimeZoneStr();
    case tzDFE:
        break;
    }
    QString uf = UF;
    if (uf == QLatin1String("90") || uf == QLatin1String("91") || uf.isEmpty())
        uf = QStringLiteral("DF");
    const QString chave = QLatin1Char('.') + uf + QLatin1Char('.');
    // AM, RR and RO are in this group but not in UFComVerao, so they stay at -04:00 all year; the
    // northern and northeastern states of the next group likewise stay at -03:00.
    if (QStringLiteral(".AM.RR.RO.MT.MS.").contains(chave))
        return IsHorarioDeVerao(uf, DataHora) ? QStringLiteral("-03:00") : QStringLiteral("-04:00");
    if (QStringLiteral(".AP.PA.MA.PI.TO.GO.CE.RN.PB.PE.AL.SE.BA.MG.ES.RJ.SP.PR.SC.RS.DF.").contains(chave))
        return IsHorarioDeVerao(uf, DataHora) ? QStringLiteral("-02:00") : QStringLiteral("-03:00");
    if (chave == QLatin1String(".AC."))
        return QStringLiteral("-05:00");
    return QStringLiteral("-03:00");
}

bool IsHorarioDeVerao(const QString& UF, TDateTime DataHora)
{
    if (!UFComVerao(UF))
        return false;
    int a, m, d;
    DecodeDate(DataHora, a, m, d);
    // A season runs over the turn of the year and is known by the year it starts in. January 2019
    // belongs to the season of 2018, so it still has summer time.
    const int inicio = m <= 9 ? a - 1 : a;
    if (inicio >= kPrimeiroAnoSemVerao)
        return false;
    // Both limits are dates without a time, so the season ends at midnight as its last Sunday
    // begins.
    return DataInicioVerao(inicio) <= DataHora && DataHora <= DataFimVerao(inicio + 1);
}

TDateTime TerceiroDomingo(int Ano, int Mes)
{
    TDateTime d = EncodeDate(Ano, Mes, 1);
    // DayOfWeek counts from 1 for Sunday, so at most six steps reach the first one. For October
    // 2018 that is the 7th, and 14 days more give the 21st.
    while (DayOfWeek(d) != 1)
        d = IncDay(d, 1);
    return IncDay(d, 14);
}

TDateTime DataInicioVerao(int Ano)
{
    return TerceiroDomingo(Ano, 10);
}

TDateTime DataFimVerao(int Ano)
{
    const TDateTime f = TerceiroDomingo(Ano, 2);
    // Two days before Carnival Tuesday is Carnival Sunday; when the season would end on it, the
    // end moves one week on. In 2012 both fall on 19 February, so it ends on the 26th.
    if (IncDay(DataCarnaval(Ano), -2) == f)
        return IncDay(f, 7);
    return f;
}

TDateTime DataCarnaval(int Ano)
{
    return IncDay(DataPascoa(Ano), -47);
}

TDateTime DataPascoa(int Ano)
{
    // Gauss's Easter method; the constants 24 and 5 belong to the years 1900 to 2099. For 2012, a
    // is 347 % 30 = 17 and b is 119 % 7 = 0; the sum 17 is not below 10, so Easter is 17 - 9 = 8
    // April.
    const int a = (19 * (Ano % 19) + 24) % 30;
    const int b = (2 * (Ano % 4) + 4 * (Ano % 7) + 6 * a + 5) % 7;
    if (a + b < 10)
        return EncodeDate(Ano, 3, 22 + a + b);
    return EncodeDate(Ano, 4, a + b - 9);
}

bool ValidarInscricaoEstadual(const QString& IE, const QString& UF)
{
    return TFscValidador::InscricaoEstadualValida(IE, UF);
}
