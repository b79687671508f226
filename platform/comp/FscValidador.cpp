/*
 * Decides whether a state registration or a GTIN is valid and puts a registration into its state's
 * mask. A registration is first reduced by LeIE to bare digits and a rural flag; ValidaIE then
 * picks the rule by state, and the rules build their weighted sums with TDigitosIE and turn them
 * into a check digit. The rules index digits without bounds checks, so the length test has to come
 * before the sums. Validar strips the ignorable characters and reports failure through FMsgErro,
 * while InscricaoEstadualValida is static and keeps no state.
 */
#include "platform/comp/FscValidador.h"

#include "platform/sys/UF.h"

#include <initializer_list>

namespace {

// Digits of a registration, each as its value; D(i) reads the i-th (0-based).
struct TDigitosIE {
    // Must hold plain '0' to '9': D subtracts '0' without checking, so any other character would
    // become a wrong weight factor instead of an error.
    QString texto;
    int D(int i) const { return texto.at(i).unicode() - '0'; }
    int Tam() const { return int(texto.size()); }
    // Weighted sum of the digits from position `inicio`, one weight per digit.
    int Soma(int inicio, std::initializer_list<int> pesos) const
    {
        // The number of weights decides how many digits are read. Soma(3, { 6, 5, 4, 3, 2 }) reads
        // positions 3 to 7, so the text must have at least inicio plus that many digits.
        int s = 0;
        int i = inicio;
        for (int p : pesos)
            s += D(i++) * p;
        return s;
    }
    // Weights n, n-1, ..., 2 over the digits from `inicio`.
    int SomaDecrescente(int inicio, int n) const
    {
        // Reads n - 1 digits, since the weights stop at 2. With n = 9 it covers positions 0 to 7
        // and leaves the check digit at position 8 out of the sum.
        int s = 0;
        for (int p = n, i = inicio; p >= 2; --p, ++i)
            s += D(i) * p;
        return s;
    }
};

// The common modulo 11 rule: remainder 0 or 1 gives 0, else 11 - remainder.
int Mod11(int soma)
{
    // A sum of 24 leaves 2 and gives 9; a sum of 23 leaves 1 and gives 0, because 10 would not fit
    // in one digit.
    const int r = soma % 11;
    return r <= 1 ? 0 : 11 - r;
}
// 11 - remainder, with 10 and 11 giving 0.
int Mod11Zero(int soma)
{
    // For the non-negative sums built here this yields the same digit as Mod11.
    const int d = 11 - soma % 11;
    return d >= 10 ? 0 : d;
}
// 11 - remainder, with 10 and 11 giving 0 and 1.
int Mod11MenosDez(int soma)
{
    // Differs from Mod11 when the remainder is 0: a sum of 22 gives 11 and so 1, while a sum of 23
    // gives 10 and so 0.
    const int d = 11 - soma % 11;
    return d >= 10 ? d - 10 : d;
}

// Both lengths share one calculation, with the weights growing by one for the longer form. For
// 10000063 the modulus is 10: the second check digit comes from 1 * 7 = 7, giving 3, and the first
// from 1 * 8 + 3 * 2 = 14, giving 6.
bool ValidaBA(const TDigitosIE& n)
{
    const int t = n.Tam();
    if (t != 8 && t != 9)
        return false;
    // The digit that picks the modulus is the first (8 digits) or the second (9 digits).
    const int seletor = t == 8 ? n.D(0) : n.D(1);
    // Selector digits 0 to 5 and 8 use modulus 10; 6, 7 and 9 use modulus 11.
    const bool mod10 = seletor <= 5 || seletor == 8;
    const int base = t - 2; // digits before the two check digits
    auto dv = [&](int soma) {
        if (mod10) {
            // A remainder of 0 would give 10, which is not a digit, so it becomes 0.
            const int d = 10 - soma % 10;
            return d == 10 ? 0 : d;
        }
        return Mod11(soma);
    };
    // The second check digit comes first, over the base; the first over the base and it.
    const int dv2 = dv(n.SomaDecrescente(0, base + 1));
    // The base is weighted again from base + 2 down to 3, leaving weight 2 for the second check
    // digit. That digit is the calculated one, so a wrong last digit is caught by the final
    // comparison.
    int s1 = 0;
    for (int i = 0, p = base + 2; i < base; ++i, --p)
        s1 += n.D(i) * p;
    s1 += dv2 * 2;
    const int dv1 = dv(s1);
    return n.D(base) == dv1 && n.D(base + 1) == dv2;
}

bool ValidaMG(const TDigitosIE& n)
{
    // Eleven digits followed by two check digits. The length must be settled before the text is
    // cut up below.
    if (n.Tam() != 13)
        return false;
    // A zero goes after the municipality's three digits; products' digits are summed.
    const QString com0 = n.texto.left(3) + QLatin1Char('0') + n.texto.mid(3, 8);
    // Weights 1 and 2 alternate, and a two-digit product adds its two digits: 7 * 2 = 14 counts as
    // 1 + 4 = 5.
    int s = 0;
    for (int i = 0; i < 12; ++i) {
        const int prod = (com0.at(i).unicode() - '0') * (i % 2 == 0 ? 1 : 2);
        s += prod / 10 + prod % 10;
    }
    // The outer modulo turns the 10 of an exact multiple into 0; a sum of 32 gives 8.
    const int dv1 = (10 - s % 10) % 10;
    if (n.D(11) != dv1)
        return false;
    // The second check digit uses the twelve digits as written, without the inserted zero. It
    // includes the first check digit, which has already been confirmed by now.
    return n.D(12) == Mod11(n.Soma(0, { 3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2 }));
}

bool ValidaSP(const TDigitosIE& n, bool rural)
{
    // The "P" is no longer in the text here, as LeIE turns it into the flag, so both forms have
    // twelve digits. In the rural form the last three digits are not verified.
    if (rural) {
        // "P", eight digits, the check digit, three digits.
        if (n.Tam() != 12)
            return false;
        return n.D(8) == n.Soma(0, { 1, 3, 4, 5, 6, 7, 8, 10 }) % 11 % 10;
    }
    if (n.Tam() != 12)
        return false;
    // The check digit is the last digit of the remainder, so a remainder of 10 counts as 0. It
    // sits in the middle, at position 8, and is part of the second sum below.
    if (n.D(8) != n.Soma(0, { 1, 3, 4, 5, 6, 7, 8, 10 }) % 11 % 10)
        return false;
    return n.D(11) == n.Soma(0, { 3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2 }) % 11 % 10;
}

bool ValidaGO(const TDigitosIE& n)
{
    if (n.Tam() != 9)
        return false;
    // Accepts the prefixes 10, 11, 15 and 20 to 29.
    const int pre = n.texto.left(2).toInt();
    if (pre != 10 && pre != 11 && pre != 15 && !(pre >= 20 && pre <= 29))
        return false;
    const int base = n.texto.left(8).toInt();
    const int r = n.SomaDecrescente(0, 9) % 11;
    // This one number is accepted with either 0 or 1, so it has to be settled before the general
    // rule, which would allow a single digit.
    if (base == 11094402)
        return n.D(8) == 0 || n.D(8) == 1;
    // A remainder of 1 would give 10; it becomes 1 for bases from 10103105 to 10119997 and 0
    // elsewhere. For 10987654 the sum is 202, the remainder 4 and the digit 7.
    int dv = 11 - r;
    if (r == 0)
        dv = 0;
    else if (r == 1)
        dv = (base >= 10103105 && base <= 10119997) ? 1 : 0;
    return n.D(8) == dv;
}

bool ValidaAP(const TDigitosIE& n)
{
    if (n.Tam() != 9 || !n.texto.startsWith(QLatin1String("03")))
        return false;
    // The leading zero disappears in the conversion, which is why the limits below have seven
    // digits: 03017000 is compared as 3017000.
    const int base = n.texto.left(8).toInt();
    // p is added to the sum and d replaces a result of 11; both depend on the number's range and
    // stay 0 above 3019022. For 03012345 the sum is 74, plus 5 makes 79, the remainder is 2 and
    // the digit 9.
    int p = 0;
    int d = 0;
    if (base <= 3017000) {
        p = 5;
    } else if (base <= 3019022) {
        p = 9;
        d = 1;
    }
    int dv = 11 - (p + n.SomaDecrescente(0, 9)) % 11;
    if (dv == 10)
        dv = 0;
    else if (dv == 11)
        dv = d;
    return n.D(8) == dv;
}

bool ValidaRO(const TDigitosIE& n)
{
    // The long form weighs its first thirteen digits. In the nine-digit form the sum starts at
    // position 3, so the municipality's digits have no influence on the check digit.
    if (n.Tam() == 14)
        return n.D(13) == Mod11MenosDez(n.Soma(0, { 6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2 }));
    // The old form: three digits of the municipality, five of the company, the check digit.
    if (n.Tam() == 9)
        return n.D(8) == Mod11MenosDez(n.Soma(3, { 6, 5, 4, 3, 2 }));
    return false;
}

bool ValidaTO(const TDigitosIE& n)
{
    if (n.Tam() == 9)
        return n.D(8) == Mod11(n.SomaDecrescente(0, 9));
    if (n.Tam() != 11)
        return false;
    // The two digits of the company kind (01, 02, 03 or 99) stay out of the sum.
    const QString tipo = n.texto.mid(2, 2);
    if (tipo != QLatin1String("01") && tipo != QLatin1String("02") && tipo != QLatin1String("03")
        && tipo != QLatin1String("99"))
        return false;
    // Without the kind, nine digits remain, and the sum reads the first eight. For 29010227836
    // that is 290227836: the sum 170 leaves 5, and the check digit is 6.
    const TDigitosIE sem { n.texto.left(2) + n.texto.mid(4) };
    return n.D(10) == Mod11(sem.SomaDecrescente(0, 9));
}

bool ValidaPE(const TDigitosIE& n)
{
    if (n.Tam() == 9) {
        // Seven digits give the first check digit with weights 8 to 2; the second then takes in
        // that digit with weights 9 to 2.
        if (n.D(7) != Mod11(n.SomaDecrescente(0, 8)))
            return false;
        return n.D(8) == Mod11(n.SomaDecrescente(0, 9));
    }
    // The old 14-digit form.
    if (n.Tam() == 14)
        return n.D(13) == Mod11MenosDez(n.Soma(0, { 5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2 }));
    return false;
}

bool ValidaRN(const TDigitosIE& n)
{
    if ((n.Tam() != 9 && n.Tam() != 10) || !n.texto.startsWith(QLatin1String("20")))
        return false;
    // Position of the check digit, 8 or 9, and also the number of digits summed; the weights
    // therefore start at 9 or 10.
    const int base = n.Tam() - 1;
    // Ten times the sum modulo 11 equals 11 minus the remainder, except that a zero remainder
    // stays 0. A sum of 54 gives 540 and so 1; a result of 10 is taken as 0.
    const int dv = n.SomaDecrescente(0, base + 1) * 10 % 11;
    return n.D(base) == (dv == 10 ? 0 : dv);
}

// Two check digits with the weights 4 3 2 9 8 7 6 5 4 3 2 and then 5 4 3 2 9 ... 2.
bool ValidaDoisDV13(const TDigitosIE& n, const char* prefixo)
{
    // Eleven digits and two check digits. The second sum covers twelve digits, so it includes the
    // first check digit just confirmed.
    if (n.Tam() != 13 || !n.texto.startsWith(QLatin1String(prefixo)))
        return false;
    if (n.D(11) != Mod11Zero(n.Soma(0, { 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2 })))
        return false;
    return n.D(12) == Mod11Zero(n.Soma(0, { 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2 }));
}

// Expects uf already trimmed and in upper case, as InscricaoEstadualValida passes it. A state that
// matches no branch is refused at the end.
bool ValidaIE(const TDigitosIE& n, const QString& uf, bool rural)
{
    if (rural)
        return uf == QLatin1String("SP") && ValidaSP(n, true);
    // Shared by the states with nine digits, weights 9 to 2 and one check digit; they differ in
    // the prefix and in the function that turns the sum into a digit.
    auto nove = [&](int (*regra)(int), const char* prefixo = "") {
        return n.Tam() == 9 && n.texto.startsWith(QLatin1String(prefixo)) && n.D(8) == regra(n.SomaDecrescente(0, 9));
    };
    if (uf == QLatin1String("AC"))
        return ValidaDoisDV13(n, "01");
    if (uf == QLatin1String("AL")) {
        if (n.Tam() != 9 || !n.texto.startsWith(QLatin1String("24")))
            return false;
        const int dv = n.SomaDecrescente(0, 9) * 10 % 11;
        return n.D(8) == (dv == 10 ? 0 : dv);
    }
    if (uf == QLatin1String("AP"))
        return ValidaAP(n);
    if (uf == QLatin1String("AM")) {
        if (n.Tam() != 9)
            return false;
        // A sum below 11 is subtracted directly. Eight zeros thus give 11, which no digit can
        // equal, where Mod11 would accept a 0.
        const int s = n.SomaDecrescente(0, 9);
        return n.D(8) == (s < 11 ? 11 - s : Mod11(s));
    }
    if (uf == QLatin1String("BA"))
        return ValidaBA(n);
    if (uf == QLatin1String("CE") || uf == QLatin1String("PB") || uf == QLatin1String("PI")
        || uf == QLatin1String("SE"))
        return nove(Mod11Zero);
    if (uf == QLatin1String("DF"))
        return ValidaDoisDV13(n, "07");
    if (uf == QLatin1String("ES") || uf == QLatin1String("SC"))
        return nove(Mod11);
    if (uf == QLatin1String("GO"))
        return ValidaGO(n);
    if (uf == QLatin1String("MA"))
        return nove(Mod11, "12");
    if (uf == QLatin1String("MT")) {
        // A shorter number is completed with zeros on the left before it is weighed; a longer one
        // must be refused first, since padding does not cut it. MascaraIE has a mask for eleven
        // digits only, so Formatar leaves a shorter number as typed.
        if (n.Tam() > 11)
            return false;
        const TDigitosIE m { n.texto.rightJustified(11, QLatin1Char('0')) };
        return m.D(10) == Mod11(m.Soma(0, { 3, 2, 9, 8, 7, 6, 5, 4, 3, 2 }));
    }
    if (uf == QLatin1String("MS")) {
        if (n.Tam() != 9 || !(n.texto.startsWith(QLatin1String("28")) || n.texto.startsWith(QLatin1String("50"))))
            return false;
        const int r = n.SomaDecrescente(0, 9) % 11;
        // Remainders 0 and 1 both give 0; others give 11 minus the remainder.
        const int dv = r == 0 ? 0 : (11 - r > 9 ? 0 : 11 - r);
        return n.D(8) == dv;
    }
    if (uf == QLatin1String("MG"))
        return ValidaMG(n);
    if (uf == QLatin1String("PA"))
        return nove(Mod11, "15");
    if (uf == QLatin1String("PR")) {
        if (n.Tam() != 10)
            return false;
        // Eight digits give the first check digit, and the second sum then covers nine, including
        // it.
        if (n.D(8) != Mod11(n.Soma(0, { 3, 2, 7, 6, 5, 4, 3, 2 })))
            return false;
        return n.D(9) == Mod11(n.Soma(0, { 4, 3, 2, 7, 6, 5, 4, 3, 2 }));
    }
    if (uf == QLatin1String("PE"))
        return ValidaPE(n);
    if (uf == QLatin1String("RJ"))
        return n.Tam() == 8 && n.D(7) == Mod11(n.Soma(0, { 2, 7, 6, 5, 4, 3, 2 }));
    if (uf == QLatin1String("RN"))
        return ValidaRN(n);
    if (uf == QLatin1String("RS")) {
        if (n.Tam() != 10)
            return false;
        return n.D(9) == Mod11Zero(n.Soma(0, { 2, 9, 8, 7, 6, 5, 4, 3, 2 }));
    }
    if (uf == QLatin1String("RO"))
        return ValidaRO(n);
    if (uf == QLatin1String("RR")) {
        if (n.Tam() != 9 || !n.texto.startsWith(QLatin1String("24")))
            return false;
        // The remainder of 9 is itself the check digit, with rising weights. For 24006628 the sum
        // is 154 and the digit 1.
        return n.D(8) == n.Soma(0, { 1, 2, 3, 4, 5, 6, 7, 8 }) % 9;
    }
    if (uf == QLatin1String("SP"))
        return ValidaSP(n, false);
    if (uf == QLatin1String("TO"))
        return ValidaTO(n);
    return false;
}

// The mask of each state and length: '9' a digit, anything else copied.
QString MascaraIE(const QString& uf, int tam, bool rural)
{
    struct TMascara {
        const char* uf;
        int tam;
        const char* mascara;
    };
    // A mask must have as many '9's as its tam, because Formatar takes one digit for each without
    // checking that any is left.
    static const TMascara mascaras[] = {
        { "AC", 13, "99.999.999/999-99" },
        { "AL", 9, "999999999" },
        { "AP", 9, "999999999" },
        { "AM", 9, "99.999.999-9" },
        { "BA", 8, "999999-99" },
        { "BA", 9, "9999999-99" },
        { "CE", 9, "99999999-9" },
        { "DF", 13, "99.999999.999-99" },
        { "ES", 9, "999.999.99-9" },
        { "GO", 9, "99.999.999-9" },
        { "MA", 9, "999999999" },
        { "MT", 11, "9999999999-9" },
        { "MS", 9, "999999999" },
        { "MG", 13, "999.999.999/9999" },
        { "PA", 9, "99-999999-9" },
        { "PB", 9, "99999999-9" },
        { "PR", 10, "99999999-99" },
        { "PE", 9, "9999999-99" },
        { "PE", 14, "99.9.999.9999999-9" },
        { "PI", 9, "999999999" },
        { "RJ", 8, "99.999.99-9" },
        { "RN", 9, "99.999.999-9" },
        { "RN", 10, "99.9.999.999-9" },
        { "RS", 10, "999/9999999" },
        { "RO", 9, "999.99999-9" },
        { "RO", 14, "9999999999999-9" },
        { "RR", 9, "99999999-9" },
        { "SC", 9, "999.999.999" },
        { "SP", 12, "999.999.999.999" },
        { "SE", 9, "99999999-9" },
        { "TO", 9, "99.999.999-9" },
        { "TO", 11, "99.99.999999-9" },
    };
    // The literal "P" in this mask puts back the letter that LeIE removed.
    if (rural)
        return tam == 12 && uf == QLatin1String("SP") ? QStringLiteral("P-99999999.9/999") : QString();
    for (const TMascara& m : mascaras)
        if (uf == QLatin1String(m.uf) && m.tam == tam)
            return QString::fromLatin1(m.mascara);
    return QString();
}

// The registration read for the rules: digits only, "P" kept at the head of SP's rural form.
// False when anything else than digits and the usual punctuation is found.
bool LeIE(const QString& documento, const QString& ignorar, QString& digitos, bool& rural)
{
    // Both results are reset first, and on a refusal digitos keeps what was read so far, so
    // callers must look at the return value. A "P" counts only before the first digit and only
    // once; it sets the flag and is not stored.
    digitos.clear();
    rural = false;
    const QString t = documento.trimmed().toUpper();
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos.append(c);
        else if (c == QLatin1Char('P') && digitos.isEmpty() && !rural)
            rural = true;
        else if (!ignorar.contains(c) && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

} // namespace

TFscValidador::TFscValidador(TComponent* AOwner)
    : TFscComponent(AOwner)
{
}

bool TFscValidador::InscricaoEstadualValida(const QString& IE, const QString& UF)
{
    const QString uf = UF.trimmed().toUpper();
    // An exempt taxpayer has no digits to check, so only the state is looked up.
    if (IE.trimmed().compare(QLatin1String("ISENTO"), Qt::CaseInsensitive) == 0)
        return UFDaSigla(uf) != nullptr;
    QString digitos;
    bool rural = false;
    // Text with punctuation alone, or a lone "P", passes LeIE with no digits and is refused here
    // before a rule could index into it.
    if (!LeIE(IE, QStringLiteral("./-"), digitos, rural) || digitos.isEmpty())
        return false;
    return ValidaIE(TDigitosIE { digitos }, uf, rural);
}

// Checks the shape but not the check digits, so an invalid number of the right length is formatted
// too. It reads FDocumento without applying FIgnorarChar; a character outside "./-" and blanks
// returns the document as it is.
QString TFscValidador::Formatar() const
{
    if (FTipoDocto != TFscValTipoDocto::docInscEst)
        return FDocumento;
    QString digitos;
    bool rural = false;
    if (!LeIE(FDocumento, QStringLiteral("./-"), digitos, rural))
        return FDocumento;
    const QString mascara = MascaraIE(FComplemento.trimmed().toUpper(), int(digitos.size()), rural);
    if (mascara.isEmpty())
        return FDocumento;
    QString saida;
    // Moves on only at a '9' of the mask, so 110042490114 for SP becomes 110.042.490.114.
    qsizetype i = 0;
    for (const QChar m : mascara) {
        if (m == QLatin1Char('9'))
            saida.append(digitos.at(i++));
        else
            saida.append(m);
    }
    return saida;
}

bool TFscValidador::Validar()
{
    // Cleared first so that a message from an earlier document does not outlive a successful
    // check.
    FMsgErro.clear();
    QString doc;
    for (QChar c : FDocumento)
        if (!FIgnorarChar.contains(c))
            doc += c;
    if (FTipoDocto == TFscValTipoDocto::docInscEst) {
        if (!InscricaoEstadualValida(doc, FComplemento)) {
            FMsgErro = QStringLiteral("Inscrição Estadual inválida para %1").arg(FComplemento.trimmed().toUpper());
            return false;
        }
        return true;
    }
    // An explicit range instead of a general digit test, because the sum below relies on the
    // distance from '0'.
    for (QChar c : doc)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            FMsgErro = QStringLiteral("GTIN deve conter apenas dígitos");
            return false;
        }
    const int n = int(doc.size());
    // An empty document passes the loop above and is refused here, before the last character is
    // read.
    if (n != 8 && n != 12 && n != 13 && n != 14) {
        FMsgErro = QStringLiteral("GTIN deve ter 8, 12, 13 ou 14 dígitos");
        return false;
    }
    // Weights 3 and 1 alternate from the digit next to the check digit leftwards.
    int soma = 0;
    // 4 - peso switches between 3 and 1. For 12345670 the products from the right are 21, 6, 15,
    // 4, 9, 2 and 3, in total 60, and the check digit is 0.
    for (int i = n - 2, peso = 3; i >= 0; --i, peso = 4 - peso)
        soma += (doc.at(i).unicode() - '0') * peso;
    const int dv = (10 - soma % 10) % 10;
    if (dv != doc.at(n - 1).unicode() - '0') {
        FMsgErro = QStringLiteral("Dígito verificador do GTIN inválido");
        return false;
    }
    return true;
}
