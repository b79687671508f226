/*
 * Splits the bytes of a TEF manager's file into coded lines and reads approval, amounts and
 * receipt marks from them. The functions that take a file's content all go through LinhasTEF,
 * parsing it afresh, so they share no state and can be called in any order. LeRespostaTEF depends
 * on the order of the lines, since a refusal stops most later fields from being taken; the
 * single-field lookups ignore approval. LinhaPedidoTEF writes the same layout that LinhasTEF
 * reads.
 */
#include "checkout/uRespostaTEF.h"

#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"

#include <cmath>

namespace {

// The digits are checked one by one because toInt would also take a sign or spaces, such as "+12".
// On failure n is left untouched.
bool TresDigitosTEF(const QString& s, int& n)
{
    if (s.size() != 3)
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    n = s.toInt();
    return true;
}

int InteiroTEF(const QString& s)
{
    bool ok = false;
    const int n = s.trimmed().toInt(&ok);
    // Text that is no number, or too large for an int, gives 0, which fails the "at least 1" tests
    // of the callers.
    return ok ? n : 0;
}

// An amount as ValorTEF reads it; false when the value is none.
bool LeValorTEF(const QString& Valor, double& r)
{
    const QString v = Valor.trimmed();
    bool ok = false;
    // The separator decides the unit: "12,50" is 12.50, and "1250" is cents, also 12.50.
    if (v.contains(QLatin1Char(',')) || v.contains(QLatin1Char('.'))) {
        ok = TryStrToFloat(v, r);
        if (!ok)
            r = QString(v).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    } else {
        const qlonglong centavos = v.toLongLong(&ok);
        r = double(centavos) / 100.0;
    }
    return ok && std::isfinite(r);
}

} // namespace

std::vector<TLinhaTEF> LinhasTEF(const QByteArray& Conteudo)
{
    std::vector<TLinhaTEF> linhas;
    const QString texto = CodePageToUnicode(Conteudo, TCodePage::cp1252);
    for (QStringView linha : QStringView(texto).split(QLatin1Char('\n'))) {
        if (linha.endsWith(QLatin1Char('\r')))
            linha.chop(1);
        TLinhaTEF l;
        if (linha.size() < 10 || !TresDigitosTEF(linha.left(3).toString(), l.Codigo))
            continue;
        // In "009-000 = 0" the code is 9, the sub-code "000" and the value "0". The separators at
        // positions 3 and 7 to 9 are not checked, and a line of exactly 10 characters has an empty
        // value.
        l.SubCodigo = linha.mid(4, 3).toString();
        l.Valor = linha.mid(10).toString();
        l.Texto = linha.toString();
        linhas.push_back(std::move(l));
    }
    return linhas;
}

double ValorTEF(const QString& Valor)
{
    double r = 0;
    return LeValorTEF(Valor, r) ? r : 0;
}

TRespostaTEF LeRespostaTEF(const QByteArray& Conteudo, int pTipoTef)
{
    const bool tipo02 = pTipoTef == 0 || pTipoTef == 2;
    TRespostaTEF r;
    // Until a refusal the lines read as approved; the answer ends approved only if it said so.
    r.Aprovado = true;
    // Kept apart from r.Aprovado because both are needed: a "0" followed by another result ends
    // refused, and so does an answer with no 009 line.
    bool aprovacao = false;
    for (const TLinhaTEF& l : LinhasTEF(Conteudo)) {
        const bool sub000 = l.SubCodigo == QLatin1String("000");
        switch (l.Codigo) {
        case 0:
            r.Operacao = l.Valor;
            if (l.Valor == QLatin1String("CHQ"))
                r.EhCheque = true;
            if (l.Valor == QLatin1String("CNC"))
                r.Cancelamento = true;
            break;
        case 1:
            r.TemIdentificacao = true;
            r.Identificacao = l.Valor;
            break;
        case 3:
            if (sub000 && !tipo02)
                r.VrOriginal = ValorTEF(l.Valor);
            break;
        case 9:
            if (l.Valor == QLatin1String("FF"))
                r.Campo9FF = true;
            // A blank 009 refuses too, but leaves TemResultado false.
            if (!l.Valor.trimmed().isEmpty())
                r.TemResultado = true;
            if (l.Valor == QLatin1String("0"))
                aprovacao = true;
            else
                r.Aprovado = false;
            break;
        case 10:
            // This tests only the refusals met so far. Fields stored before a later refusal stay
            // filled, so they mean an approved transaction only when the final Aprovado is true.
            if (sub000 && r.Aprovado)
                r.NomeRede = l.Valor;
            break;
        case 11:
            if (r.Aprovado)
                r.CodTrans = l.Valor;
            break;
        case 12:
            if (r.Aprovado)
                r.NSU = l.Valor;
            break;
        case 18:
            if (r.Aprovado && !l.Valor.trimmed().isEmpty()) {
                const int n = InteiroTEF(l.Valor);
                if (n >= 1)
                    r.Parcelas = n;
            }
            break;
        case 28:
            if (r.Aprovado && InteiroTEF(l.Valor) >= 1) {
                if (sub000) {
                    r.QuantLinhas = InteiroTEF(l.Valor);
                    r.PossuiCampo29 = true;
                    r.TemRecibo = true;
                } else if (l.SubCodigo == QLatin1String("001"))
                    r.LinhaCorte = InteiroTEF(l.Valor);
            }
            break;
        case 30:
            r.Mensagem = l.Valor;
            break;
        case 200:
            if (sub000 && !tipo02)
                r.VrSaque = ValorTEF(l.Valor);
            break;
        case 210:
            // The line's value is subtracted from the original amount, so 003-000 must come first:
            // 100.00 there and 90.00 here give a discount of 10.00.
            if (l.SubCodigo == QLatin1String("081") && !tipo02)
                r.VrDesconto = r.VrOriginal - ValorTEF(l.Valor);
            break;
        case 707:
        case 708:
        case 709:
            if (tipo02) {
                const double v = ValorTEF(l.Valor);
                // A zero or unreadable amount does not overwrite one already read.
                if (v >= 0.01)
                    (l.Codigo == 707 ? r.VrOriginal : l.Codigo == 708 ? r.VrSaque : r.VrDesconto) = v;
            }
            break;
        case 710:
        case 712:
        case 714:
            // A count of at least 1 in 710, 712 or 714 marks the field numbered one higher as
            // present.
            if (r.Aprovado && InteiroTEF(l.Valor) >= 1)
                (l.Codigo == 710 ? r.PossuiCampo711 : l.Codigo == 712 ? r.PossuiCampo713 : r.PossuiCampo715) = true;
            break;
        default:
            break;
        }
    }
    r.Aprovado = r.Aprovado && aprovacao;
    return r;
}

qint64 CentavosTEF(const QByteArray& Conteudo)
{
    double valor = 0;
    // A missing line yields an empty text, which is no amount, so -1 stays distinct from a real 0.
    // The upper limit keeps the product by 100 well inside qint64.
    if (!LeValorTEF(ValorCampoTEF(Conteudo, 3, QStringLiteral("000")), valor) || valor < 0 || valor > 1e12)
        return -1;
    // Rounded, not truncated: 19.99 times 100 falls just below 1999 in a double.
    return qRound64(valor * 100);
}

QStringList ValoresCampoTEF(const QByteArray& Conteudo, int pCodigo)
{
    QStringList valores;
    for (const TLinhaTEF& l : LinhasTEF(Conteudo))
        if (l.Codigo == pCodigo)
            valores << l.Valor;
    return valores;
}

QString ValorCampoTEF(const QByteArray& Conteudo, int pCodigo, const QString& pSubCodigo)
{
    for (const TLinhaTEF& l : LinhasTEF(Conteudo))
        if (l.Codigo == pCodigo && (pSubCodigo.isEmpty() || l.SubCodigo == pSubCodigo))
            return l.Valor;
    // An absent field and one with an empty value look the same to the caller.
    return QString();
}

int NumeroBandeiraTEF(const QByteArray& Conteudo)
{
    // Takes the first 010 line of any sub-code, while LeRespostaTEF takes the network only from
    // sub-code "000".
    const QString rede = ValorCampoTEF(Conteudo, 10).toUpper();
    if (rede == QLatin1String("TECBAN"))
        return 1;
    if (rede == QLatin1String("HCARD"))
        return 2;
    return 0;
}

QString LinhaPedidoTEF(int pCodigo, int pSubCodigo, const QString& pValor)
{
    // The value goes in last, so a "%1" inside it is not taken for a placeholder. Codes 1 and 0
    // with "ABC" give "001-000 = ABC"; the line break is left to the caller.
    return QStringLiteral("%1-%2 = %3")
        .arg(pCodigo, 3, 10, QLatin1Char('0'))
        .arg(pSubCodigo, 3, 10, QLatin1Char('0'))
        .arg(pValor);
}
