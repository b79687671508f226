/*
 * Writes the Sintegra text file: each SintegraNN function turns one register into a fixed-width
 * line, and GeraArquivo sends them through TEscritorSintegra, which checks the width and counts
 * the lines. The order is fixed: 10, 11, the 50s, each 60M with its own 60A, 60D and 60I, the 60R,
 * then 61 to 75 and the closing 90, whose totals come from what was written before. The registers
 * have to be filled before GeraArquivo, which empties them when it ends, whether it succeeds or
 * raises. The phone and state registration helpers bring free text into the form the fields take.
 */
#include "platform/comp/FscSintegra.h"

#include "platform/sys/Digits.h"
#include "platform/sys/LinhaFixa.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <utility>

namespace {

// The field widths of each record, its type included, must add up to this, with eight places for
// each date. Widening a field means taking the same number from another one or from the blanks.
constexpr int kLinhaSintegra = 126;

// Record 90 counts each record type once, in the file's order; every 60x is a 60, 61R a 61.
struct TContagemSintegra {
    // The two digits written in record 90, also for the types that have a third letter in the
    // file.
    const char* Tipo;
    qint64 Linhas;
};

// A document number in the six places of 50 to 54, 70 and 71: NF-e and CT-e numbers reach nine
// digits, and the layout takes their last six.
constexpr qint64 kNumeroDocumento = 1000000;

// The sign goes first because % keeps the sign of its left operand in C++. 1234567 gives 234567,
// and -123 gives 123.
qint64 NumeroDocumento(qint64 Numero)
{
    return (Numero < 0 ? -Numero : Numero) % kNumeroDocumento;
}

// The counterpart for numbers held as text: punctuation is dropped before the cut, so "1.234.567"
// gives "234567". A number of fewer than six digits comes back whole.
QString NumeroDocumento(const QString& Numero)
{
    return SomenteDigitosASCII(Numero).right(6);
}

} // namespace

// The fax has ten places here, hence FaxSintegra, while the telephone of record 11 has twelve and
// goes through TelefoneSintegra.
TLinhaFixa Sintegra10(const TRegistro10& r)
{
    TLinhaFixa l(QStringLiteral("10"));
    l.N(r.FCNPJ, 14, "CNPJ")
        .X(r.FInscricao, 14)
        .X(r.FRazaoSocial, 35)
        .X(r.FCidade, 30)
        .X(r.FEstado, 2)
        .N(FaxSintegra(r.FTelefone), 10, "Fax")
        .Data(r.FDataInicial)
        .Data(r.FDataFinal)
        .X(r.FCodigoConvenio, 1)
        .X(r.FNaturezaInformacoes, 1)
        .X(r.FFinalidadeArquivo, 1);
    return l;
}

TLinhaFixa Sintegra11(const TRegistro11& r)
{
    TLinhaFixa l(QStringLiteral("11"));
    l.X(r.FEndereco, 34)
        .N(r.FNumero, 5, "Número")
        .X(r.FComplemento, 22)
        .X(r.FBairro, 15)
        .N(r.FCep, 8, "CEP")
        .X(r.FResponsavel, 28)
        .N(TelefoneSintegra(r.FTelefone), 12, "Telefone");
    return l;
}

// The 16 fields after the type must keep this order, since a fixed-width line has no separators
// and a reader tells them apart by position alone.
TLinhaFixa Sintegra50(const TRegistro50& r)
{
    TLinhaFixa l(QStringLiteral("50"));
    l.N(r.FCPFCNPJ, 14, "CNPJ")
        .X(r.FInscricao, 14)
        .Data(r.FDataDocumento)
        .X(r.FUF, 2)
        .N(r.FModelo, 2, "Modelo")
        .X(r.FSerie, 3)
        .N(NumeroDocumento(r.FNumero), 6, "Número")
        .N(r.FCfop, 4, "CFOP")
        .X(r.FEmissorDocumento, 1)
        .V(r.FValorContabil, 13, "Valor total")
        .V(r.FBasedeCalculo, 13, "Base de cálculo")
        .V(r.FIcms, 13, "ICMS")
        .V(r.FIsentas, 13, "Isenta")
        .V(r.FOutras, 13, "Outras")
        .V(r.FAliquota, 4, "Alíquota")
        .X(r.FSituacao, 1);
    return l;
}

// Has no model field, unlike 50 and 53, and the document number comes from FString. The 20 blanks
// keep the situation in the last column.
TLinhaFixa Sintegra51(const TRegistro51& r)
{
    TLinhaFixa l(QStringLiteral("51"));
    l.N(r.FCPFCNPJ, 14, "CNPJ")
        .X(r.FInscricao, 14)
        .Data(r.FDataDocumento)
        .X(r.FEstado, 2)
        .X(r.FSerie, 3)
        .N(NumeroDocumento(r.FString), 6, "Número")
        .N(r.FCfop, 4, "CFOP")
        .V(r.FValorContabil, 13, "Valor total")
        .V(r.FValorIpi, 13, "IPI")
        .V(r.FValorIsentas, 13, "Isenta")
        .V(r.FValorOutras, 13, "Outras")
        .Brancos(20)
        .X(r.FSituacao, 1);
    return l;
}

// The number comes from FString, as in record 51. The 29 blanks follow the last field, so the
// situation is not in the last column here.
TLinhaFixa Sintegra53(const TRegistro53& r)
{
    TLinhaFixa l(QStringLiteral("53"));
    l.N(r.FCPFCNPJ, 14, "CNPJ")
        .X(r.FInscricao, 14)
        .Data(r.FDataDocumento)
        .X(r.FEstado, 2)
        .N(r.FModelo, 2, "Modelo")
        .X(r.FSerie, 3)
        .N(NumeroDocumento(r.FString), 6, "Número")
        .N(r.FCfop, 4, "CFOP")
        .X(r.FEmitente, 1)
        .V(r.FBaseST, 13, "Base de cálculo ST")
        .V(r.FIcmsRetido, 13, "ICMS retido")
        .V(r.FDespesas, 13, "Despesas")
        .X(r.FSituacao, 1)
        .X(r.FCodigoAntecipacao, 1)
        .Brancos(29);
    return l;
}

// One line per item. It carries no date, state registration or state, so the CNPJ, model, series
// and number have to match those of the document's record 50, and NumeroDocumento cuts the number
// the same way in both.
TLinhaFixa Sintegra54(const TRegistro54& r)
{
    TLinhaFixa l(QStringLiteral("54"));
    l.N(r.FCPFCNPJ, 14, "CNPJ")
        .N(r.FModelo, 2, "Modelo")
        .X(r.FSerie, 3)
        .N(NumeroDocumento(r.FNumero), 6, "Número")
        .N(r.FCFOP, 4, "CFOP")
        .X(r.FCST, 3)
        .N(r.FNumeroItem, 3, "Item")
        .X(r.FCodigo, 14)
        .Q(r.FQuantidade, 11, "Quantidade")
        .V(r.FValor, 12, "Valor")
        .V(r.FValorDescontoDespesa, 12, "Desconto")
        .V(r.FBasedeCalculo, 12, "Base de cálculo")
        .V(r.FBaseST, 12, "Base de cálculo ST")
        .V(r.FValorIpi, 12, "IPI")
        .V(r.FAliquota, 4, "Alíquota");
    return l;
}

// The type and its letter take three places, one more than in the records without a letter.
// GeraArquivo matches FEmissao and FNumSerie with those of the 60A, 60D and 60I to place them
// below this line.
TLinhaFixa Sintegra60M(const TRegistro60M& r)
{
    TLinhaFixa l(QStringLiteral("60M"));
    l.Data(r.FEmissao)
        .X(r.FNumSerie, 20)
        .N(r.FNumOrdem, 3, "Ordem")
        .X(r.FModeloDoc, 2)
        .N(r.FCooInicial, 6, "COO inicial")
        .N(r.FCooFinal, 6, "COO final")
        .N(r.FCRZ, 6, "CRZ")
        .N(r.FCRO, 3, "CRO")
        .V(r.FVendaBruta, 16, "Venda bruta")
        .V(r.FValorGT, 16, "Grande total")
        .Brancos(37);
    return l;
}

// FStAliquota is written as text, not as a number, so it can hold codes as well as rates;
// Resumo60A compares it as it stands.
TLinhaFixa Sintegra60A(const TRegistro60A& r)
{
    TLinhaFixa l(QStringLiteral("60A"));
    l.Data(r.FEmissao).X(r.FNumSerie, 20).X(r.FStAliquota, 4).V(r.FValor, 12, "Valor").Brancos(79);
    return l;
}

TLinhaFixa Sintegra60D(const TRegistro60D& r)
{
    TLinhaFixa l(QStringLiteral("60D"));
    l.Data(r.FEmissao)
        .X(r.FNumSerie, 20)
        .X(r.FCodigo, 14)
        .Q(r.FQuantidade, 13, "Quantidade")
        .V(r.FValor, 16, "Valor")
        .V(r.FBaseDeCalculo, 16, "Base de cálculo")
        .X(r.FStAliquota, 4)
        .V(r.FValorIcms, 13, "ICMS")
        .Brancos(19);
    return l;
}

// Value, base and ICMS have 13, 12 and 12 places here, against 16, 16 and 13 in the 60D, so the
// two layouts cannot share a builder.
TLinhaFixa Sintegra60I(const TRegistro60I& r)
{
    TLinhaFixa l(QStringLiteral("60I"));
    l.Data(r.FEmissao)
        .X(r.FNumSerie, 20)
        .X(r.FModeloDoc, 2)
        .N(r.FCupom, 6, "COO")
        .N(r.FItem, 3, "Item")
        .X(r.FCodigo, 14)
        .Q(r.FQuantidade, 13, "Quantidade")
        .V(r.FValor, 13, "Valor")
        .V(r.FBaseDeCalculo, 12, "Base de cálculo")
        .X(r.FStAliquota, 4)
        .V(r.FValorIcms, 12, "ICMS")
        .Brancos(16);
    return l;
}

TLinhaFixa Sintegra60R(const TRegistro60R& r)
{
    TLinhaFixa l(QStringLiteral("60R"));
    l.N(r.FMesAno, 6, "Mês/ano")
        .X(r.FCodigo, 14)
        .Q(r.FQtd, 13, "Quantidade")
        .V(r.FValor, 16, "Valor")
        .V(r.FBaseDeCalculo, 16, "Base de cálculo")
        .X(r.FAliquota, 4)
        .Brancos(54);
    return l;
}

// The two runs of 14 blanks stand where records 50 and 70 hold the CNPJ and the state
// registration. They are kept apart to mirror those two fields.
TLinhaFixa Sintegra61(const TRegistro61& r)
{
    TLinhaFixa l(QStringLiteral("61"));
    l.Brancos(14)
        .Brancos(14)
        .Data(r.FEmissao)
        .N(r.FModelo, 2, "Modelo")
        .X(r.FSerie, 3)
        .X(r.FSubSerie, 2)
        .N(r.FNumOrdemInicial, 6, "Número inicial")
        .N(r.FNumOrdemFinal, 6, "Número final")
        .V(r.FValor, 13, "Valor total")
        .V(r.FBaseDeCalculo, 13, "Base de cálculo")
        .V(r.FValorIcms, 12, "ICMS")
        .V(r.FIsentas, 13, "Isenta")
        .V(r.FOutras, 13, "Outras")
        .V(r.FAliquota, 4, "Alíquota")
        .Brancos(1);
    return l;
}

// Same widths as the 60R, but the rate is a number here and text there.
TLinhaFixa Sintegra61R(const TRegistro61R& r)
{
    TLinhaFixa l(QStringLiteral("61R"));
    l.N(r.FMesAno, 6, "Mês/ano")
        .X(r.FCodigo, 14)
        .Q(r.FQtd, 13, "Quantidade")
        .V(r.FValor, 16, "Valor")
        .V(r.FBaseDeCalculo, 16, "Base de cálculo")
        .V(r.FAliquota, 4, "Alíquota")
        .Brancos(54);
    return l;
}

// Only the total has 13 places; the base, ICMS, exempt and other values have 14. The series takes
// one place and the sub-series two, against three for the series alone in record 50.
TLinhaFixa Sintegra70(const TRegistro70& r)
{
    TLinhaFixa l(QStringLiteral("70"));
    l.N(r.FCPFCNPJ, 14, "CNPJ")
        .X(r.FInscricao, 14)
        .Data(r.FDataDocumento)
        .X(r.FUF, 2)
        .N(r.FModelo, 2, "Modelo")
        .X(r.FSerie, 1)
        .X(r.FSubSerie, 2)
        .N(NumeroDocumento(r.FNumero), 6, "Número")
        .N(r.FCfop, 4, "CFOP")
        .V(r.FValorContabil, 13, "Valor total")
        .V(r.FBasedeCalculo, 14, "Base de cálculo")
        .V(r.FIcms, 14, "ICMS")
        .V(r.FIsentas, 14, "Isenta")
        .V(r.FOutras, 14, "Outras")
        .N(r.FCifFobOutros, 1, "Modalidade do frete")
        .X(r.FSituacao, 1);
    return l;
}

// Holds two documents, the freight one and the invoice it carries, and both numbers are cut to six
// digits.
TLinhaFixa Sintegra71(const TRegistro71& r)
{
    TLinhaFixa l(QStringLiteral("71"));
    l.N(r.FCPFCNPJTomador, 14, "CNPJ do tomador")
        .X(r.FInscricaoTomador, 14)
        .Data(r.FDataDocumento)
        .X(r.FUFTomador, 2)
        .N(r.FModelo, 2, "Modelo")
        .X(r.FSerie, 1)
        .X(r.FSubSerie, 2)
        .N(NumeroDocumento(r.FNumero), 6, "Número")
        .X(r.FUFRemetente, 2)
        .N(r.FCPFCNPJRemetente, 14, "CNPJ do remetente")
        .X(r.FInscricaoRemetente, 14)
        .Data(r.FDataNota)
        .N(r.FModeloNota, 2, "Modelo da nota")
        .X(r.FSerieNota, 3)
        .N(NumeroDocumento(r.FNumeroNota), 6, "Número da nota")
        .V(r.FValorNota, 14, "Valor da nota")
        .Brancos(12);
    return l;
}

TLinhaFixa Sintegra74(const TRegistro74& r)
{
    TLinhaFixa l(QStringLiteral("74"));
    l.Data(r.FData)
        .X(r.FCodigo, 14)
        .Q(r.FQuantidade, 13, "Quantidade")
        .V(r.FValorProduto, 13, "Valor")
        .X(r.FCodigoPosse, 1)
        .N(r.FCNPJPossuidor, 14, "CNPJ do possuidor")
        .X(r.FInscricaoPossuidor, 14)
        .X(r.FUFPossuidor, 2)
        .Brancos(45);
    return l;
}

// The two dates are the validity of the item's data. GeraArquivo writes just one such line per
// item code.
TLinhaFixa Sintegra75(const TRegistro75& r)
{
    TLinhaFixa l(QStringLiteral("75"));
    l.Data(r.FDataInicial)
        .Data(r.FDataFinal)
        .X(r.FCodigo, 14)
        .X(r.FCodigoNCM, 8)
        .X(r.FDescricao, 53)
        .X(r.FUnidade, 6)
        .V(r.FAliquotaIPI, 5, "Alíquota do IPI")
        .V(r.FAliquotaICMS, 4, "Alíquota do ICMS")
        .V(r.FReducaoBaseCalculo, 5, "Redução da base")
        .V(r.FBaseST, 13, "Base de cálculo ST");
    return l;
}

namespace {

// A reduction's day and printer: the 60A, 60D and 60I written under each 60M.
using TChaveMapa = std::pair<qint64, QString>;

// DateOf drops the time, so an item sold at 14:30 falls under the 60M of that day. The whole
// number of days makes the comparison exact.
TChaveMapa ChaveMapa(TDateTime Emissao, const QString& NumSerie)
{
    return { qint64(DateOf(Emissao).Value()), NumSerie };
}

// A list's registers grouped by reduction once, in the order they were added: a month holds tens
// of thousands of items, too many to walk again for every 60M.
template <class Lista> auto PorMapa(const Lista& Registros)
{
    using T = typename Lista::value_type;
    // Holds pointers into Registros, not copies. The list must stay alive and unchanged while the
    // groups are in use, because growing it could move the elements.
    std::map<TChaveMapa, std::vector<const T*>> grupos;
    for (const T& r : Registros)
        grupos[ChaveMapa(r.FEmissao, r.FNumSerie)].push_back(&r);
    return grupos;
}

// The single way for lines into the file, so the width check and the count cover each of them.
class TEscritorSintegra {
public:
    explicit TEscritorSintegra(const QString& Nome)
        : FArquivo(Nome)
    {
    }

    void Escreve(const TLinhaFixa& Linha)
    {
        // A line of another width would shift every field after it for the validator.
        if (Linha.Bytes().size() != kLinhaSintegra)
            throw EArquivoFiscal(
                QStringLiteral("Registro %1: linha de %2 bytes.").arg(Linha.Registro()).arg(Linha.Bytes().size()));
        FArquivo.Escreve(Linha);
        // Counted after the write, so a line that raised is not included. Record 90 builds its
        // grand total on this number.
        ++FLinhas;
    }

    qint64 Linhas() const { return FLinhas; }
    TArquivoFixo& Arquivo() { return FArquivo; }

private:
    TArquivoFixo FArquivo;
    qint64 FLinhas = 0;
};

} // namespace

// Reduces a typed telephone to area code and subscriber, at most 11 digits. Up to 10 digits are
// returned as they are, even with a leading zero. "+55 11 98765-4321" has 13 digits, loses the
// "55" and gives "11987654321"; "0 15 11 98765-4321" has 14, loses the "0" and then the carrier's
// "15", and gives the same.
QString TelefoneSintegra(const QString& Telefone)
{
    constexpr qsizetype kNumero = 11; // area code and a mobile's nine digits
    QString d = SomenteDigitosASCII(Telefone);
    if (d.size() <= 10)
        return d;
    // Captures d by reference, so a later call counts the zeros of the text as already shortened.
    const auto zeros = [&d] {
        qsizetype n = 0;
        while (n < d.size() && d.at(n) == QLatin1Char('0'))
            ++n;
        return n;
    };
    const qsizetype z = zeros();
    if (z == 1) {
        // A trunk "0": with a carrier code after it the number is two digits longer.
        d.remove(0, 1);
        // Without a carrier, 10 or 11 digits are left after the trunk zero; with one, 12 or 13.
        // The limit of 12 separates the two cases.
        if (d.size() >= 12)
            d.remove(0, 2);
    } else {
        d.remove(0, z); // an international "00" or none
        // Country code, area code and a subscriber of eight or nine digits: "55" is then no area
        // code.
        if (d.size() >= 12 && d.startsWith(QLatin1String("55"))) {
            // An 11-digit number starting with "55" does not get here and keeps it as its area
            // code. The next line drops a trunk zero written after the country code, as in "55
            // 011...".
            d.remove(0, 2);
            d.remove(0, zeros());
        }
    }
    // Still too long, as with an extension or two numbers in one field: keeps the first two digits
    // as area code and the last nine.
    if (d.size() > kNumero)
        d = d.left(2) + d.right(kNumero - 2);
    return d;
}

// An 11-digit mobile loses the first digit of its subscriber number: "11987654321" gives "11" and
// "87654321". Cutting at either end instead would damage the area code or the end of the number.
QString FaxSintegra(const QString& Telefone)
{
    constexpr qsizetype kFax = 10;
    const QString d = TelefoneSintegra(Telefone);
    return d.size() > kFax ? d.left(2) + d.right(kFax - 2) : d;
}

// " isento " in any case gives "ISENTO"; other text keeps only its digits, so an empty one stays
// empty. The record builders write FInscricao as they receive it and do not call this.
QString InscricaoSintegra(const QString& Inscricao)
{
    if (Inscricao.trimmed().compare(QLatin1String("ISENTO"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("ISENTO");
    return SomenteDigitosASCII(Inscricao);
}

// Adds up the registers of the same day, printer and rate, so 10.00 and 5.00 under one rate leave
// a single line of 15.00. The order of first appearance is kept. The linear search suits the short
// list of one reduction that GeraArquivo passes.
std::vector<TRegistro60A> Resumo60A(const std::vector<TRegistro60A>& Registros)
{
    std::vector<TRegistro60A> r;
    for (const TRegistro60A& a : Registros) {
        const auto mesmo = std::find_if(r.begin(), r.end(), [&a](const TRegistro60A& x) {
            return DateOf(x.FEmissao).Value() == DateOf(a.FEmissao).Value() && x.FNumSerie == a.FNumSerie
                && x.FStAliquota == a.FStAliquota;
        });
        if (mesmo == r.end())
            r.push_back(a);
        else
            mesmo->FValor += a.FValor;
    }
    return r;
}

// Merges the registers of the same month, item and rate, then sorts by month and item. A hash
// finds the line to add to, as the list may hold a whole month's items.
std::vector<TRegistro60R> Resumo60R(const std::vector<TRegistro60R>& Registros)
{
    std::vector<TRegistro60R> r;
    r.reserve(Registros.size());
    QHash<QString, std::size_t> linhas;
    for (const TRegistro60R& x : Registros) {
        // The line break keeps the parts apart; without it, item "1" with rate "23" and item "12"
        // with rate "3" would share a key.
        const QString chave = x.FMesAno + QLatin1Char('\n') + x.FCodigo + QLatin1Char('\n') + x.FAliquota;
        const auto it = linhas.constFind(chave);
        if (it == linhas.cend()) {
            // Stores the position, which stays valid while r grows. The sort must therefore wait
            // until the merging is over.
            linhas.insert(chave, r.size());
            r.push_back(x);
            continue;
        }
        TRegistro60R& y = r[*it];
        y.FQtd += x.FQtd;
        y.FValor += x.FValor;
        y.FBaseDeCalculo += x.FBaseDeCalculo;
    }
    // "MMYYYY": the year first.
    const auto ordem
        = [](const TRegistro60R& x) { return std::make_pair(x.FMesAno.mid(2) + x.FMesAno.left(2), x.FCodigo); };
    // "122015" becomes "201512" and "012016" becomes "201601", so December comes before the next
    // January. Stable, so an item's different rates keep the order in which they first appeared.
    // Item codes compare as text: "10" comes before "9".
    std::stable_sort(
        r.begin(), r.end(), [&ordem](const TRegistro60R& a, const TRegistro60R& b) { return ordem(a) < ordem(b); });
    return r;
}

TFscSintegra::TFscSintegra(TComponent* AOwner)
    : TFscComponent(AOwner)
{
}

// Empties the registers only; FileName stays. A new list added to the class has to be cleared here
// too, or its registers would carry over into the next file.
void TFscSintegra::LimparRegistros()
{
    Registro10 = {};
    Registro11 = {};
    Registros50.clear();
    Registros51.clear();
    Registros53.clear();
    Registros54.clear();
    Registros60M.clear();
    Registros60A.clear();
    Registros60D.clear();
    Registros60I.clear();
    Registros60R.clear();
    Registros61.clear();
    Registros61R.clear();
    Registros70.clear();
    Registros71.clear();
    Registros74.clear();
    Registros75.clear();
}

// Writes the whole file in record order and closes it with the totals. Any exception, such as one
// for a line of the wrong width, leaves before Conclui and still empties the registers, so a new
// attempt has to fill them again.
void TFscSintegra::GeraArquivo()
{
    // The destructor clears on every way out. Being declared first, it is destroyed last, after
    // the groups below that point into the lists.
    struct TLimpa {
        TFscSintegra* S;
        ~TLimpa() { S->LimparRegistros(); }
    } limpa { this };

    TEscritorSintegra arq(FileName);
    arq.Escreve(Sintegra10(Registro10));
    arq.Escreve(Sintegra11(Registro11));
    for (const auto& r : Registros50)
        arq.Escreve(Sintegra50(r));
    for (const auto& r : Registros51)
        arq.Escreve(Sintegra51(r));
    for (const auto& r : Registros53)
        arq.Escreve(Sintegra53(r));
    for (const auto& r : Registros54)
        arq.Escreve(Sintegra54(r));

    // Counts lines written, not list sizes: the 60A and 60R are merged, and a 60A, 60D or 60I
    // whose day and printer match no 60M is not written.
    qint64 linhas60 = 0;
    const auto porMapa60A = PorMapa(Registros60A);
    const auto porMapa60D = PorMapa(Registros60D);
    const auto porMapa60I = PorMapa(Registros60I);
    // The builder comes in as a parameter, so the 60D and the 60I share this loop. A reduction
    // without such registers writes nothing.
    const auto escreveDoMapa = [&](const auto& grupos, const TChaveMapa& chave, auto linha) {
        const auto it = grupos.find(chave);
        if (it == grupos.end())
            return;
        for (const auto* r : it->second) {
            arq.Escreve(linha(*r));
            ++linhas60;
        }
    };
    for (const auto& m : Registros60M) {
        arq.Escreve(Sintegra60M(m));
        ++linhas60;
        const TChaveMapa chave = ChaveMapa(m.FEmissao, m.FNumSerie);
        // Not done by escreveDoMapa because the rates are merged first, and Resumo60A takes
        // registers, not pointers.
        if (const auto it = porMapa60A.find(chave); it != porMapa60A.end()) {
            std::vector<TRegistro60A> doMapa;
            for (const auto* a : it->second)
                doMapa.push_back(*a);
            for (const auto& a : Resumo60A(doMapa)) {
                arq.Escreve(Sintegra60A(a));
                ++linhas60;
            }
        }
        escreveDoMapa(porMapa60D, chave, Sintegra60D);
        escreveDoMapa(porMapa60I, chave, Sintegra60I);
    }
    for (const auto& r : Resumo60R(Registros60R)) {
        arq.Escreve(Sintegra60R(r));
        ++linhas60;
    }
    for (const auto& r : Registros61)
        arq.Escreve(Sintegra61(r));
    for (const auto& r : Registros61R)
        arq.Escreve(Sintegra61R(r));
    for (const auto& r : Registros70)
        arq.Escreve(Sintegra70(r));
    for (const auto& r : Registros71)
        arq.Escreve(Sintegra71(r));
    for (const auto& r : Registros74)
        arq.Escreve(Sintegra74(r));
    // The first register of an item code is the one written; later ones are skipped even if their
    // data differ. Hence the separate count for record 90.
    QSet<QString> codigos75;
    qint64 linhas75 = 0;
    for (const auto& r : Registros75) {
        if (codigos75.contains(r.FCodigo))
            continue;
        codigos75.insert(r.FCodigo);
        arq.Escreve(Sintegra75(r));
        ++linhas75;
    }

    // Lists written one line per register can give their size; 60 and 75 need the counts kept
    // above. The order matches the file's.
    const TContagemSintegra contagens[] = {
        { "50", qint64(Registros50.size()) },
        { "51", qint64(Registros51.size()) },
        { "53", qint64(Registros53.size()) },
        { "54", qint64(Registros54.size()) },
        { "60", linhas60 },
        { "61", qint64(Registros61.size() + Registros61R.size()) },
        { "70", qint64(Registros70.size()) },
        { "71", qint64(Registros71.size()) },
        { "74", qint64(Registros74.size()) },
        { "75", linhas75 },
    };
    std::vector<std::pair<QString, qint64>> pares;
    for (const auto& c : contagens)
        if (c.Linhas > 0)
            pares.emplace_back(QLatin1String(c.Tipo), c.Linhas);
    // Type, CNPJ and state registration take 30 places and nine pairs of ten take 90, which leaves
    // five blanks and the last digit.
    constexpr int kParesPorLinha = 9;
    // Computed before the "99" pair is added. Eight types give one line, filled by the "99"; nine
    // give two, the second holding only the "99"; all ten also give two.
    const int linhas90 = int(pares.size()) / kParesPorLinha + 1; // the "99" pair always fits
    // The grand total includes records 10 and 11 and the 90s themselves, which are not written
    // yet. With three records 50 it is 2 + 3 + 1 = 6.
    pares.emplace_back(QStringLiteral("99"), arq.Linhas() + linhas90);
    for (int i = 0; i < linhas90; ++i) {
        TLinhaFixa l(QStringLiteral("90"));
        l.N(Registro10.FCNPJ, 14, "CNPJ").X(Registro10.FInscricao, 14);
        for (int p = i * kParesPorLinha; p < std::min<int>(int(pares.size()), (i + 1) * kParesPorLinha); ++p)
            l.N(pares[p].first, 2, "Tipo").N(pares[p].second, 8, "Total");
        // Fills up to column 125 whatever the number of pairs, so the count of 90s lands in column
        // 126. With two pairs the line has 50 bytes and gets 75 blanks.
        l.Brancos(kLinhaSintegra - 1 - int(l.Bytes().size())).N(linhas90, 1, "Registros 90");
        arq.Escreve(l);
    }
    // Comes last, once every line has been accepted, the 90s included.
    arq.Arquivo().Conclui();
}
