// Helpers of the helper unit that turn numbers into text and back with the regional settings.
#include "core/uLibrary.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/sys/Rateio.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

std::vector<double> RateiaValor(double Valor, const std::vector<double>& Itens)
{
    std::vector<double> partes(Itens.size(), 0.0);
    // In whole cents, so representation noise never moves a cent from one item to another.
    const long long valor = EmCentavos(Valor);
    std::vector<int64_t> itens;
    itens.reserve(Itens.size());
    for (double v : Itens)
        itens.push_back(std::max(EmCentavos(v), 0LL));
    const auto r = rateio::Rateia(valor < 0 ? -valor : valor, itens);
    if (!r)
        return partes;
    for (size_t i = 0; i < partes.size(); ++i)
        partes[i] = double(valor < 0 ? -(*r)[i] : (*r)[i]) / 100.0;
    return partes;
}

Currency ValorCobradoItem(double Quantidade, double Unitario, double Desconto, double Acrescimo, int Decimais)
{
    // Each figure as the decimal it stands for (four places), the product in 10^-8 units, exact.
    const __int128 bruto = __int128(Currency(Quantidade).Raw()) * Currency(Unitario).Raw();
    const __int128 v = bruto - __int128(Currency(Desconto).Raw()) * 10000 + __int128(Currency(Acrescimo).Raw()) * 10000;
    const int decimais = std::clamp(Decimais, 0, 4);
    __int128 corte = 1;
    for (int i = decimais; i < 8; ++i)
        corte *= 10;
    // Division in C++ drops the fraction toward zero: a cut, never a rounding.
    const __int128 cortado = v / corte * (corte / 10000);
    if (cortado > std::numeric_limits<qint64>::max() || cortado < std::numeric_limits<qint64>::min())
        throw EConvertError(QStringLiteral("Valor fora da faixa monetária: %1 x %2").arg(Quantidade).arg(Unitario));
    return Currency::FromRaw(qint64(cortado));
}

long long EmCentavos(double Valor)
{
    return std::isfinite(Valor) ? std::llround(Valor * 100.0) : 0;
}

namespace {

// Quantity times unit price as the authority works it out from the figures written (four and ten
// decimals), rounded to the cent, half away from zero.
long long ProdutoEmCentavos(Currency quantidade, double unitario)
{
    const __int128 q = quantidade.Raw(); // 10^4 units
    const __int128 v = std::isfinite(unitario) ? std::llroundl(static_cast<long double>(unitario) * 1e10L) : 0;
    const __int128 p = q * v; // 10^14 units
    const __int128 cent = 1000000000000LL;
    const __int128 a = p < 0 ? -p : p;
    const long long c = static_cast<long long>((a + cent / 2) / cent);
    return p < 0 ? -c : c;
}

} // namespace

std::vector<TRateioItem> RateioDosItens(
    const std::vector<TItemVenda>& Itens, double DescontoVenda, double AcrescimoVenda, int Decimais)
{
    std::vector<TRateioItem> rateio(Itens.size());
    if (Itens.empty())
        return rateio;
    const long long descontoVenda = std::max(EmCentavos(DescontoVenda), 0LL);
    const long long acrescimoVenda = std::max(EmCentavos(AcrescimoVenda), 0LL);
    std::vector<size_t> ordem(Itens.size());
    for (size_t i = 0; i < ordem.size(); ++i)
        ordem[i] = i;
    std::stable_sort(ordem.begin(), ordem.end(), [&](size_t a, size_t b) { return Itens[a].Id < Itens[b].Id; });
    // Shares stored when the payments were confirmed stand while they still add up to the sale's.
    long long guardadoDesc = 0, guardadoAcr = 0;
    bool guardado = true;
    for (const TItemVenda& item : Itens) {
        guardado = guardado && item.Rateado;
        guardadoDesc += EmCentavos(item.DescontoRateio);
        guardadoAcr += EmCentavos(item.AcrescimoRateio);
    }
    if (guardado && guardadoDesc == descontoVenda && guardadoAcr == acrescimoVenda) {
        for (size_t i = 0; i < Itens.size(); ++i)
            rateio[i] = { EmCentavos(Itens[i].DescontoRateio), EmCentavos(Itens[i].AcrescimoRateio) };
        return rateio;
    }
    const int decimais = Decimais > 0 ? Decimais : 2;
    std::vector<int64_t> cobrados;
    cobrados.reserve(Itens.size());
    for (size_t i : ordem)
        cobrados.push_back(std::max<int64_t>(EmCentavos(TruncaValor(decimais, Itens[i].Total).ToDouble()), 0));
    // No item takes more off than it charged: the ceiling is its weight, so only a discount above
    // the whole sale finds no room.
    const auto descontos = rateio::Rateia(descontoVenda, cobrados, cobrados);
    const auto acrescimos = rateio::Rateia(acrescimoVenda, cobrados);
    if (!descontos)
        throw Exception(QStringLiteral("O desconto da venda (%1) é maior que o valor dos itens (%2): não há como "
                                       "dividi-lo entre os itens.")
                            .arg(FormatFloat(QStringLiteral("0.00"), descontoVenda / 100.0),
                                FormatFloat(QStringLiteral("0.00"),
                                    std::accumulate(cobrados.begin(), cobrados.end(), int64_t(0)) / 100.0)));
    if (!acrescimos)
        throw Exception(QStringLiteral("O acréscimo da venda (%1) não tem itens de valor sobre os quais ser dividido.")
                            .arg(FormatFloat(QStringLiteral("0.00"), acrescimoVenda / 100.0)));
    for (size_t k = 0; k < ordem.size(); ++k)
        rateio[ordem[k]] = { (*descontos)[k], (*acrescimos)[k] };
    return rateio;
}

std::vector<TValoresItem> ValoresDosItens(
    const std::vector<TItemVenda>& Itens, double DescontoVenda, double AcrescimoVenda, int Decimais)
{
    const std::vector<TRateioItem> rateio = RateioDosItens(Itens, DescontoVenda, AcrescimoVenda, Decimais);
    const int decimais = Decimais > 0 ? Decimais : 2;
    std::vector<TValoresItem> valores(Itens.size());
    for (size_t i = 0; i < Itens.size(); ++i) {
        const TItemVenda& item = Itens[i];
        const long long cobrado = std::max(EmCentavos(TruncaValor(decimais, item.Total).ToDouble()), 0LL);
        const long long bruto = ProdutoEmCentavos(Currency(item.Quantidade), item.Unitario);
        const long long desconto = EmCentavos(item.Desconto);
        const long long acrescimo = EmCentavos(item.Acrescimo);
        // What the till's cut and the gross's rounding put apart, so the item nets what it charged.
        const long long sobra = bruto - desconto + acrescimo - cobrado;
        long long descontoNota = desconto + rateio[i].Desconto + std::max(sobra, 0LL);
        long long acrescimoNota = acrescimo + rateio[i].Acrescimo + std::max(-sobra, 0LL);
        // A note's item discount is never above its gross: where the sale's share passes it, the
        // rest comes off the item's own surcharge, which always covers it, so the item still nets
        // what it charged less its share.
        const long long excesso = std::max(descontoNota - bruto, 0LL);
        descontoNota -= excesso;
        acrescimoNota -= excesso;
        valores[i] = { bruto, descontoNota, acrescimoNota };
    }
    return valores;
}

namespace {

// Raw (10^-4) units times a percentage's raw units, over 100: cut to Decimais decimals.
qint64 PercentualCortado(qint64 valor, qint64 percentual, int Decimais)
{
    qint64 passo = 1;
    for (int i = std::clamp(Decimais, 0, 4); i < 4; ++i)
        passo *= 10;
    const __int128 exato = __int128(valor) * percentual; // 10^-4 x 10^-4 percent = 10^-6 of 10^-4 units
    return qint64(exato / (__int128(1000000) * passo)) * passo;
}

} // namespace

TICMSItem ICMSDoItem(Currency Valor, const QString& Situacao, double Reducao, double Aliquota, double MVA,
    int DecimaisBase, int Decimais)
{
    TICMSItem r;
    const qint64 cem = Currency(100).Raw();
    qint64 base = Valor.Raw();
    if (Reducao > 0)
        base = PercentualCortado(base, cem - Currency(Reducao).Raw(), DecimaisBase);
    const qint64 aliquota = Currency(Aliquota).Raw();
    if (Situacao == QLatin1String("00") || Situacao == QLatin1String("10") || Situacao == QLatin1String("20")) {
        r.Base = Currency::FromRaw(base);
        r.Icms = Currency::FromRaw(PercentualCortado(base, aliquota, Decimais));
    }
    if (Situacao == QLatin1String("10") || Situacao == QLatin1String("60") || Situacao == QLatin1String("70")) {
        const qint64 baseST = base + PercentualCortado(base, Currency(MVA).Raw(), 4);
        r.BaseST = Currency::FromRaw(baseST);
        r.IcmsST = Currency::FromRaw(PercentualCortado(baseST, aliquota, Decimais));
    }
    return r;
}

int RetornaNumeroPosicao(int Posicao, const QString& Texto)
{
    return StrToInt(RetornaCampo(Texto, QStringLiteral("/"), Posicao));
}

bool VerificaInteiro(const QString& Texto)
{
    int valor = 0;
    return TryStrToInt(Texto, valor);
}

QString FormataValorEsquerda(int Tamanho, int Decimais, double Valor)
{
    const QString mascara = QStringLiteral("0.") + QString(qMax(Decimais, 0), QLatin1Char('0'));
    return CompletaEspacos(FormatFloat(mascara, Valor), 0, Tamanho);
}

QString FormataEstoqueTanque(double Valor)
{
    // The layout is two digits, a ".", then the last thousands and the decimals. Larger volumes keep
    // every digit (the "." still stands before the last seven characters) and a negative volume
    // keeps its sign in front instead of among the padding zeros.
    const QString numero = FormatFloat(QStringLiteral("0.000"), Valor);
    const bool negativo = numero.startsWith(QLatin1Char('-'));
    const QString digitos = ZerosEsquerda(negativo ? numero.mid(1) : numero, 9);
    const QString r = digitos.left(digitos.size() - 7) + QLatin1Char('.') + digitos.right(7);
    return negativo ? QLatin1Char('-') + r : r;
}

Currency TruncaValor(int Decimais, double Valor)
{
    if (!std::isfinite(Valor))
        throw EConvertError(QStringLiteral("Valor inválido: %1").arg(Valor));
    if (Decimais < 0)
        throw EConvertError(QStringLiteral("Número de casas decimais inválido: %1").arg(Decimais));
    // Below 0.00001 nothing survives four decimals; the general text would need an exponent.
    if (std::fabs(Valor) < 0.00001)
        return Currency(0);

    // Through the 15-digit text, so that representation noise never reaches the cut.
    const QString texto = FloatToStr(Valor);
    if (texto.contains(QLatin1Char('E'), Qt::CaseInsensitive))
        throw EConvertError(QStringLiteral("Valor fora da faixa monetária: %1").arg(texto));

    const QChar regional = FormatSettings.DecimalSeparator;
    QString mantido;
    int contador = -1;
    bool contando = false;
    for (QChar c : texto) {
        if (contador >= Decimais)
            break;
        mantido.append(c);
        if (!contando && (c == QLatin1Char(',') || c == QLatin1Char('.') || c == regional))
            contando = true;
        if (contando)
            ++contador;
    }
    // A kept trailing separator ("7,") reads as the whole number.
    return StrToCurr(mantido);
}
