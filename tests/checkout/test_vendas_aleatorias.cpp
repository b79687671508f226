// Days of random sales made on the sale screen and closed with F4 on the CF-e, NFC-e and
// fiscal-printer roads, as a till makes them: whole and weighed quantities, prices of two and three
// decimals, item discounts and surcharges, a discount or surcharge on the whole sale, cash, card and
// mixed payments, some F5. After each sale its document is held to the guides' value rules, and the
// till's arithmetic, worked out here in cents, must be what the document, the order and the register
// state; at the day's end the register and the stock. The smallest sales that once went wrong run as
// a table on each road.
//
// TIVENCO_VENDAS_SEMENTE runs that seed in each road's first day test instead of the fixed ones;
// TIVENCO_VENDAS_DIAS and TIVENCO_VENDAS_POR_DIA set how many days and sales. A failure names the
// day's seed, the sale and its facts, and what the order stored.
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "core/uDmPelgrum.h"
#include "platform/comp/FscECF.h"
#include "tests/checkout/FechamentoECFSupport.h"
#include "tests/support/CheckoutTeste.h"
#include "tests/support/DFeTeste.h"
#include "tests/support/PrivateCups.h"
#include "tests/support/SefazSimTeste.h"
#include "tests/support/VendaDemoTeste.h"
#include "tests/support/VendaNaTelaTeste.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <map>
#include <random>
#include <vector>

namespace vendas_aleatorias {

using Centavos = qint64;

// The demo's products a counter sells by the unit or by weight (the basket and the fuel are sold
// otherwise).
struct Produto {
    int id;
    const char* ean;
    bool pesado;
};
const Produto kProdutos[] = { { 1, "7891234000019", false }, { 2, "7891234000026", false },
    { 3, "7891234000033", false }, { 4, "7891234000040", false }, { 5, "7891234000057", false },
    { 6, "7891234000064", false }, { 7, "7891234000071", false }, { 8, "7891234000088", false },
    { 9, "7891234000095", true }, { 10, "7891234000101", true }, { 11, "7891234000118", true } };
// The demo's prices, in thousandths.
const qint64 kPrecosDemo[] = { 24900, 8490, 4590, 7290, 16900, 8990, 2000, 3990, 5980, 7490, 14900 };
constexpr int kArroz = 1, kFeijao = 2, kAcucar = 3, kAgua = 7, kCerveja = 8;

const Produto& ProdutoDe(int id)
{
    return kProdutos[id - 1];
}

struct Item {
    int produto;
    qint64 preco; // thousandths, as the product row holds it
    int quantidade; // units, or grams of a weighed product
    Centavos desconto = 0; // the item's own, typed before it
    Centavos acrescimo = 0;
};

struct Pagamento {
    bool cartao;
    Centavos valor; // for cash, what was handed over
};

enum class TF5 {
    Nenhum,
    Abandona, // the open sale given up before F4
    CancelaUltima, // the sale, once closed, cancelled as the last document
};

struct Venda {
    std::vector<Item> itens;
    Centavos desconto = 0; // on the whole sale, typed in the payments window
    Centavos acrescimo = 0;
    std::vector<Pagamento> pagamentos;
    TF5 f5 = TF5::Nenhum;
};

// ---- The till's arithmetic, in integers

// The till works in its decimals (two, the terminal file's): it sells at the product's price cut to
// them, and charges the quantity at that price cut to the cent.
qint64 PrecoNaVenda(const Item& i)
{
    return i.preco / 10 * 10;
}
Centavos Bruto(const Item& i)
{
    const qint64 preco = PrecoNaVenda(i);
    return ProdutoDe(i.produto).pesado ? qint64(i.quantidade) * preco / 10000 : qint64(i.quantidade) * preco / 10;
}
Centavos Liquido(const Item& i)
{
    return Bruto(i) - i.desconto + i.acrescimo;
}
Centavos Produtos(const Venda& v)
{
    Centavos s = 0;
    for (const Item& i : v.itens)
        s += Liquido(i);
    return s;
}
Centavos Total(const Venda& v)
{
    return Produtos(v) - v.desconto + v.acrescimo;
}
Centavos Pago(const Venda& v, bool cartao)
{
    Centavos s = 0;
    for (const Pagamento& p : v.pagamentos)
        s += p.cartao == cartao ? p.valor : 0;
    return s;
}
Centavos Troco(const Venda& v)
{
    return Pago(v, false) + Pago(v, true) - Total(v);
}
// Thousandths of the product's unit a sale takes from the stock.
qint64 Baixa(const Item& i)
{
    return ProdutoDe(i.produto).pesado ? i.quantidade : qint64(i.quantidade) * 1000;
}

QString Reais(Centavos c)
{
    const Centavos a = c < 0 ? -c : c;
    return QStringLiteral("%1%2,%3")
        .arg(c < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}
QString Preco(qint64 milesimos)
{
    return QStringLiteral("%1,%2").arg(milesimos / 1000).arg(milesimos % 1000, 3, 10, QLatin1Char('0'));
}

// The sale as a row of the table below would state it.
QString Descreve(const Venda& v)
{
    QStringList partes;
    for (const Item& i : v.itens) {
        QString s = ProdutoDe(i.produto).pesado ? QStringLiteral("%1 g").arg(i.quantidade)
                                                : QStringLiteral("%1 x").arg(i.quantidade);
        s += QStringLiteral(" produto %1 a %2").arg(i.produto).arg(Preco(i.preco));
        if (i.desconto)
            s += QStringLiteral(" -%1").arg(Reais(i.desconto));
        if (i.acrescimo)
            s += QStringLiteral(" +%1").arg(Reais(i.acrescimo));
        partes << s;
    }
    if (v.desconto)
        partes << QStringLiteral("venda -%1").arg(Reais(v.desconto));
    if (v.acrescimo)
        partes << QStringLiteral("venda +%1").arg(Reais(v.acrescimo));
    for (const Pagamento& p : v.pagamentos)
        partes << QStringLiteral("%1 %2").arg(
            p.cartao ? QStringLiteral("cartão") : QStringLiteral("dinheiro"), Reais(p.valor));
    if (v.f5 == TF5::Abandona)
        partes << QStringLiteral("F5 antes do F4");
    if (v.f5 == TF5::CancelaUltima)
        partes << QStringLiteral("F5 depois");
    return partes.join(QStringLiteral("; "))
        + QStringLiteral(" => total %1, troco %2").arg(Reais(Total(v)), Reais(Troco(v)));
}

// ---- The random day

class Sorteio {
public:
    explicit Sorteio(quint64 semente)
        : FGerador(semente)
    {
    }
    // From a to b, both included.
    qint64 Entre(qint64 a, qint64 b) { return b <= a ? a : a + qint64(FGerador() % quint64(b - a + 1)); }
    bool Chance(int porCento) { return Entre(1, 100) <= porCento; }

    // The day's prices: the demo's, or others of two or three decimals.
    std::vector<qint64> Precos()
    {
        std::vector<qint64> precos(std::begin(kPrecosDemo), std::end(kPrecosDemo));
        for (qint64& p : precos) {
            const qint64 r = Entre(0, 9);
            if (r >= 5 && r <= 7)
                p = Entre(1, Chance(20) ? 200 : 9999) * 10;
            else if (r >= 8) {
                p = Entre(1, 99999);
                if (p % 10 == 0)
                    p += 7;
            }
        }
        return precos;
    }

    Venda Sorteia(const std::vector<qint64>& precos, bool cancelaUltima)
    {
        Venda v;
        const int n = int(Entre(1, Chance(10) ? 12 : 5));
        for (int k = 0; k < n; ++k) {
            Item i;
            i.produto = int(Entre(1, std::size(kProdutos)));
            i.preco = precos[i.produto - 1];
            i.quantidade = ProdutoDe(i.produto).pesado ? int(Entre(1, Chance(20) ? 9999 : 2500))
                                                       : int(Chance(70) ? 1 : Entre(2, Chance(10) ? 30 : 6));
            const Centavos bruto = Bruto(i);
            const qint64 r = Entre(0, 19);
            if (r < 3 && bruto >= 2)
                i.desconto = Entre(1, Chance(30) ? bruto - 1 : std::max<Centavos>(1, bruto / 5));
            else if (r < 5 && bruto >= 1)
                i.acrescimo = Entre(1, std::max<Centavos>(1, Chance(30) ? bruto : bruto / 5));
            if (bruto == 0)
                continue; // a weight that comes to nothing is no item the till takes
            v.itens.push_back(i);
        }
        if (v.itens.empty())
            return Sorteia(precos, cancelaUltima);
        const Centavos produtos = Produtos(v);
        const qint64 r = Entre(0, 19);
        if (r < 3 && produtos >= 2)
            v.desconto = Entre(1, Chance(25) ? produtos - 1 : std::max<Centavos>(1, produtos / 5));
        else if (r < 5)
            v.acrescimo = Entre(1, std::max<Centavos>(1, produtos / 5));
        const Centavos total = Total(v);
        const qint64 forma = Entre(0, 7);
        if (forma < 4)
            v.pagamentos = { { false, Entregue(total) } };
        else if (forma < 6 || total < 2)
            v.pagamentos = { { true, total } };
        else if (forma == 6) {
            const Centavos cartao = Entre(1, total - 1);
            v.pagamentos = { { true, cartao }, { false, Entregue(total - cartao) } };
        } else {
            const Centavos dinheiro = Entre(1, total - 1);
            v.pagamentos = { { false, dinheiro }, { true, total - dinheiro } };
        }
        const qint64 f5 = Entre(0, 99);
        v.f5 = f5 < 6 ? TF5::Abandona : f5 < 10 && cancelaUltima ? TF5::CancelaUltima : TF5::Nenhum;
        return v;
    }

private:
    // The cash a customer hands over: the exact amount, the next note up or something more.
    Centavos Entregue(Centavos devido)
    {
        switch (Entre(0, 3)) {
        case 0:
            return devido;
        case 1:
            return (devido / 1000 + 1) * 1000;
        case 2:
            return (devido / 5000 + 1) * 5000;
        default:
            return devido + Entre(1, 2000);
        }
    }

    std::mt19937_64 FGerador;
};

// The day's seed of a run's day: the first day is the run's seed itself, so a day replays alone.
quint64 SementeDoDia(quint64 semente, int dia)
{
    return dia == 0 ? semente : std::mt19937_64(semente * 1000003u + quint64(dia))();
}

// ---- Reading documents in integers

// A decimal text in units of 10^-casas; false when it is no such number.
bool Fixo(const QByteArray& texto, int casas, qint64& valor)
{
    static const QRegularExpression numero(QStringLiteral("^(-?)(\\d+)(?:[.,](\\d+))?$"));
    const QRegularExpressionMatch m = numero.match(QString::fromLatin1(texto.trimmed()));
    if (!m.hasMatch() || m.captured(3).size() > casas)
        return false;
    valor = m.captured(2).toLongLong();
    const QString frac = m.captured(3).leftJustified(casas, QLatin1Char('0'));
    for (int k = 0; k < casas; ++k)
        valor = valor * 10 + (frac[k].unicode() - '0');
    if (m.captured(1) == QLatin1String("-"))
        valor = -valor;
    return true;
}

// An element's value in cents, 0 when absent; a failure when it is no amount of two decimals.
Centavos Cents(const QByteArray& xml, const char* tag)
{
    const QByteArray texto = dfeteste::TextoElemento(xml, tag);
    qint64 v = 0;
    if (!texto.isNull()) {
        EXPECT_TRUE(Fixo(texto, 2, v)) << tag << " = " << texto.toStdString();
    }
    return v;
}

// The parts between each opening and closing of a tag.
QByteArrayList Partes(const QByteArray& xml, const QByteArray& abre, const QByteArray& fecha)
{
    QByteArrayList partes;
    for (qsizetype de = 0;;) {
        const qsizetype a = xml.indexOf(abre, de);
        if (a < 0)
            return partes;
        const qsizetype b = xml.indexOf(fecha, a);
        if (b < 0)
            return partes;
        partes << xml.mid(a, b - a);
        de = b;
    }
}

// What a document states of one item, in cents but for the quantity (10^-4) and the unit price
// (10^-10).
struct ItemDoc {
    qint64 qCom = 0, vUnCom = 0;
    Centavos vProd = 0, vDesc = 0, vOutro = 0, vItem = 0, vRatDesc = 0, vRatAcr = 0;
};

ItemDoc LeItem(const QByteArray& prod)
{
    ItemDoc d;
    EXPECT_TRUE(Fixo(dfeteste::TextoElemento(prod, "qCom"), 4, d.qCom)) << prod.toStdString();
    EXPECT_TRUE(Fixo(dfeteste::TextoElemento(prod, "vUnCom"), 10, d.vUnCom)) << prod.toStdString();
    d.vProd = Cents(prod, "vProd");
    d.vDesc = Cents(prod, "vDesc");
    d.vOutro = Cents(prod, "vOutro");
    d.vItem = Cents(prod, "vItem");
    d.vRatDesc = Cents(prod, "vRatDesc");
    d.vRatAcr = Cents(prod, "vRatAcr");
    return d;
}

// vProd is qCom x vUnCom rounded to the cent, within 0,01 either way (rule I11-10, 629).
void ConfereProduto(const ItemDoc& d, size_t n)
{
    const __int128 exato = __int128(d.qCom) * d.vUnCom; // 10^-14
    const __int128 arredondado = (exato + __int128(500'000'000'000LL)) / __int128(1'000'000'000'000LL);
    const qint64 diferenca = qint64(arredondado) - d.vProd;
    EXPECT_LE(std::abs(diferenca), 1) << "item " << n << ": vProd " << d.vProd << " centavos, qCom x vUnCom "
                                      << qint64(arredondado);
}

// The shares of the sale's discount and surcharge among the items: none below zero, none above what
// its item is worth after its own, adding up to what was typed.
void ConfereRateio(
    const std::vector<Centavos>& partes, const std::vector<Centavos>& teto, Centavos digitado, const char* nome)
{
    Centavos soma = 0;
    for (size_t k = 0; k < partes.size(); ++k) {
        EXPECT_GE(partes[k], 0) << nome << " do item " << k + 1;
        EXPECT_LE(partes[k], teto[k]) << nome << " do item " << k + 1;
        soma += partes[k];
    }
    EXPECT_EQ(soma, digitado) << nome << ": soma das partes";
}

// ---- The smallest sales that once went wrong, on every road

struct Caso {
    const char* nome;
    Venda venda;
};

Item Unidades(int produto, qint64 preco, int quantidade, Centavos desconto = 0, Centavos acrescimo = 0)
{
    return Item { produto, preco, quantidade, desconto, acrescimo };
}
std::vector<Item> Repete(const Item& i, int vezes)
{
    return std::vector<Item>(size_t(vezes), i);
}
template <class... T> std::vector<Item> Junta(const std::vector<Item>& a, const T&... resto)
{
    std::vector<Item> r = a;
    (r.insert(r.end(), resto.begin(), resto.end()), ...);
    return r;
}

const std::vector<Caso>& Casos()
{
    static const std::vector<Caso> casos = {
        // 2 x 24,90 - 49,57 is 0,23 (binary floating point made it 0,22): 8,72 owed.
        { "arroz com quase tudo de desconto, em dinheiro",
            { { Unidades(kArroz, 24900, 2, 4957), Unidades(kFeijao, 8490, 1) }, 0, 0, { { false, 1000 } } } },
        { "arroz com quase tudo de desconto, no cartão",
            { { Unidades(kArroz, 24900, 2, 4957), Unidades(kFeijao, 8490, 1) }, 0, 0, { { true, 872 } } } },
        // 3 x 4,59 - 13,24 is 0,53.
        { "açúcar com quase tudo de desconto", { { Unidades(kAcucar, 4590, 3, 1324) }, 0, 0, { { false, 100 } } } },
        // The sale's 20,00 shared past the item with its own surcharge (483 on the NFC-e).
        { "feijão com acréscimo e desconto na venda",
            { { Unidades(kFeijao, 8490, 1, 0, 849), Unidades(kFeijao, 8490, 1) }, 2000, 0, { { false, 1000 } } } },
        // The shares never below zero nor above their item.
        { "0,05 de desconto em dez de 2,50", { Repete(Unidades(kAgua, 2500, 1), 10), 5, 0, { { false, 2495 } } } },
        { "0,02 de acréscimo em quatro de 2,49", { Repete(Unidades(kAgua, 2490, 1), 4), 0, 2, { { false, 998 } } } },
        { "0,05 de desconto em três de 1,50 e um de 0,01",
            { Junta(Repete(Unidades(kAgua, 1500, 1), 3), std::vector<Item> { Unidades(kCerveja, 10, 1) }), 5, 0,
                { { false, 446 } } } },
        { "0,06 de desconto em quatro de 1,00 e um de 0,01",
            { Junta(Repete(Unidades(kAgua, 1000, 1), 4), std::vector<Item> { Unidades(kCerveja, 10, 1) }), 6, 0,
                { { false, 395 } } } },
        { "0,05 de acréscimo em dez de 2,50", { Repete(Unidades(kAgua, 2500, 1), 10), 0, 5, { { false, 3000 } } } },
        // Card first, then cash with change: each means accepted, the change out of the cash.
        { "feijão, cartão 2,00 e 10,00 em dinheiro",
            { { Unidades(kFeijao, 8490, 1) }, 0, 0, { { true, 200 }, { false, 1000 } } } },
        { "feijão, cartão 2,00 e 7,00 em dinheiro",
            { { Unidades(kFeijao, 8490, 1) }, 0, 0, { { true, 200 }, { false, 700 } } } },
    };
    return casos;
}

// What the table's rows owe and get back, worked by hand.
const std::pair<Centavos, Centavos> kDevidoETroco[] = { { 872, 128 }, { 872, 0 }, { 53, 47 }, { 547, 453 }, { 2495, 0 },
    { 998, 0 }, { 446, 0 }, { 395, 0 }, { 2505, 495 }, { 849, 351 }, { 849, 51 } };

// ---- The roads

enum class TRoad { CFe, NFCe, ECF };

class VendasAleatorias : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        if (Road() == TRoad::ECF)
            Escreve("ArqVerifica.ini", fechamentoecf::ArqVerifica());
        IniciaModulos();
        FCaixa = AbreCaixa();
        // Fruit, vegetables and bread are weighed at the counter; stock enough for any day.
        Executa("update PRODUTOS set A_GRANEL = 'S' where ID in (9, 10, 11)");
        Executa("update PRODUTOS set ESTOQUE = 100000 where ID <= 11");
        Executa("update ESTOQUE set QUANTIDADE = 100000 where IDPRODUTO <= 11");
        if (Road() == TRoad::NFCe) {
            ConfiguraNFCe(FSefaz);
            ASSERT_TRUE(FSefaz.Iniciar()) << FSefaz.Erro.toStdString();
            FCups = std::make_unique<TPrivateCups>();
            FCups->AddQueue(QStringLiteral("Laser"));
            Tela = AbreTelaNFCe();
        } else {
            Tela = std::make_unique<TFrmEmiCupom>();
            Tela->TimerItens->stop();
            Tela->PausaFilaMs = 0;
            Tela->FormShow();
            Tela->TimerItens->stop();
        }
        if (Road() == TRoad::ECF) {
            for (const char* tabela : { "PAF_REGISTRO_A2", "CONTROLEDOCECF" })
                Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
            fechamentoecf::ProgramaImpressora(*DmFsc->FscECF1, FPasta + QStringLiteral("/ECFVirtual"), false);
            FECF = PreparaECFVirtual(DmFsc->FscECF1->Pasta());
            Tela->PausaRegistroECFMs = 0;
            Tela->PausaNovaTentativaECFMs = 0;
        }
    }

    void TearDown() override
    {
        Tela.reset();
        VendaDemoTeste::TearDown();
        FCups.reset();
    }

    virtual TRoad Road() const = 0;

    // A run of days from a seed; the environment's seed and lengths when given.
    void Dias(quint64 semente, int porDia)
    {
        int dias = 1;
        if (qEnvironmentVariableIsSet("TIVENCO_VENDAS_DIAS"))
            dias = qEnvironmentVariableIntValue("TIVENCO_VENDAS_DIAS");
        if (qEnvironmentVariableIsSet("TIVENCO_VENDAS_POR_DIA"))
            porDia = qEnvironmentVariableIntValue("TIVENCO_VENDAS_POR_DIA");
        for (int d = 0; d < dias && !HasFailure(); ++d)
            Dia(SementeDoDia(semente, d), porDia);
    }

    // The seeds of the fixed run; the environment's instead, run once, when given.
    bool SementeFixa(quint64 fixa, quint64& semente, bool primeira)
    {
        if (!qEnvironmentVariableIsSet("TIVENCO_VENDAS_SEMENTE")) {
            semente = fixa;
            return true;
        }
        semente = qgetenv("TIVENCO_VENDAS_SEMENTE").toULongLong();
        return primeira;
    }

    void Dia(quint64 semente, int vendas)
    {
        Sorteio sorteio(semente);
        const std::vector<qint64> precos = sorteio.Precos();
        const std::map<int, qint64> estoque = Estoques();
        const int movimento = Valor("select coalesce(max(ID), 0) from CAIXA_MOV").toInt();
        const int primeiroPedido = Valor("select coalesce(max(ID), 0) from PEDIDO").toInt() + 1;
        std::map<int, qint64> vendido;
        Centavos noCaixa = 0;
        int ficaram = 0;
        for (int n = 1; n <= vendas; ++n) {
            const Venda v = sorteio.Sorteia(precos, Road() != TRoad::NFCe);
            const QString replay
                = QStringLiteral("semente %1, venda %2 (TIVENCO_VENDAS_SEMENTE=%1 TIVENCO_VENDAS_DIAS=1 "
                                 "TIVENCO_VENDAS_POR_DIA=%2): %3")
                      .arg(semente)
                      .arg(n)
                      .arg(Descreve(v));
            SCOPED_TRACE(replay.toStdString());
            if (Faz(v)) {
                ++ficaram;
                noCaixa += Total(v);
                for (const Item& i : v.itens)
                    vendido[i.produto] += Baixa(i);
            }
            if (HasFailure())
                return;
        }
        SCOPED_TRACE(QStringLiteral("fim do dia da semente %1").arg(semente).toStdString());
        // Every sale is an order; those that stand are confirmed and not cancelled.
        const QString pedidos = QStringLiteral("select count(*) from PEDIDO where ID >= %1").arg(primeiroPedido);
        EXPECT_EQ(Valor(pedidos).toInt(), vendas);
        EXPECT_EQ(Valor(pedidos + QStringLiteral(" and CONFIRMADA = 'S' and CANCELADO = 'N'")).toInt(), ficaram);
        // The register holds the day's sales that stand, and the stock lost what they took.
        EXPECT_EQ(Dinheiro(QStringLiteral("select coalesce(sum(case when DC = 'D' then -VALOR else VALOR end), 0) "
                                          "from CAIXA_MOV where ID_CAIXA = %1 and ID > %2")
                               .arg(FCaixa)
                               .arg(movimento)),
            noCaixa);
        const std::map<int, qint64> depois = Estoques();
        for (const Produto& p : kProdutos)
            EXPECT_EQ(estoque.at(p.id) - depois.at(p.id), vendido[p.id]) << "estoque do produto " << p.id;
    }

    // The product's stock in thousandths.
    std::map<int, qint64> Estoques()
    {
        std::map<int, qint64> e;
        for (const Produto& p : kProdutos)
            e[p.id] = std::llround(
                Valor(QStringLiteral("select ESTOQUE from PRODUTOS where ID = %1").arg(p.id)).toDouble() * 1000);
        return e;
    }

    Centavos Dinheiro(const QString& sql) { return std::llround(Valor(sql).toDouble() * 100); }

    // Each row of the table closed on this road at the till's values; a row whose sale stayed open
    // is given up, for the next.
    void CasosMinimos()
    {
        ASSERT_EQ(std::size(kDevidoETroco), Casos().size());
        for (size_t k = 0; k < Casos().size(); ++k) {
            const Caso& c = Casos()[k];
            SCOPED_TRACE(QStringLiteral("%1: %2").arg(QString::fromUtf8(c.nome), Descreve(c.venda)).toStdString());
            EXPECT_EQ(Total(c.venda), kDevidoETroco[k].first);
            EXPECT_EQ(Troco(c.venda), kDevidoETroco[k].second);
            EXPECT_TRUE(Faz(c.venda));
            if (DmPelgrum->CdsPedidos->Active() && !DmPelgrum->CdsPedidos->IsEmpty()) {
                FDialogos.Clear();
                F5();
            }
        }
    }

    // What the order and its items hold, for the report of a failed sale.
    QString Gravado(int pedido)
    {
        QStringList linhas;
        for (const QString& sql :
            { QStringLiteral("select 'pedido', VALOR, DESCONTO, ACRESCIMO, VALOR_TOTAL, VALOR_TROCO from PEDIDO where "
                             "ID = %1"),
                QStringLiteral("select NUM_ITEM, QUANTIDADE, VALOR, DESCONTO, ACRESCIMO, VALOR_TOTAL, VALOR_COBRADO "
                               "from PEDIDO_ITENS where IDPEDIDO = %1 order by ID") }) {
            TSQLQuery q;
            q.SetSQLConnection(gConexao);
            q.SQL().SetText(sql.arg(pedido));
            for (q.Open(); !q.Eof(); q.Next()) {
                QStringList campos;
                for (int k = 0; k < q.FieldCount(); ++k)
                    campos << q.Fields(k)->AsString();
                linhas << campos.join(QLatin1Char(' '));
            }
        }
        return QStringLiteral("gravado: ") + linhas.join(QStringLiteral("; "));
    }

    // The failures this test has had so far.
    static int Falhas()
    {
        const testing::TestResult* r = testing::UnitTest::GetInstance()->current_test_info()->result();
        int n = 0;
        for (int k = 0; k < r->total_part_count(); ++k)
            n += r->GetTestPartResult(k).failed() ? 1 : 0;
        return n;
    }

    // The sale made on the screen and checked; true when it stands at the end.
    bool Faz(const Venda& v)
    {
        const int falhas = Falhas();
        for (const Item& i : v.itens)
            Executa(QStringLiteral("update PRODUTOS set PRECO_VENDA = %1 where ID = %2")
                        .arg(QString::number(i.preco / 1000.0, 'f', 3))
                        .arg(i.produto));
        if (Road() == TRoad::ECF)
            gTipoDocFiscal = 0;
        const int pedido = vendanatela::Vende(*Tela, {});
        EXPECT_GT(pedido, 0);
        for (const Item& i : v.itens) {
            vendanatela::TItemTela item;
            item.codigo = ProdutoDe(i.produto).pesado || i.quantidade == 1
                ? QLatin1String(ProdutoDe(i.produto).ean)
                : QStringLiteral("%1X%2").arg(i.quantidade).arg(QLatin1String(ProdutoDe(i.produto).ean));
            if (i.desconto)
                item.desconto = Reais(i.desconto);
            if (i.acrescimo)
                item.acrescimo = Reais(i.acrescimo);
            item.gramas = ProdutoDe(i.produto).pesado ? i.quantidade : 0;
            vendanatela::RegistraItem(*Tela, item);
        }
        const QString coluna = QStringLiteral("select %2 from PEDIDO where ID = %1").arg(pedido);
        if (v.f5 == TF5::Abandona) {
            F5();
            EXPECT_EQ(Valor(coluna.arg("CANCELADO")).toString(), "S");
            EXPECT_EQ(
                Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1").arg(pedido)).toInt(), 0);
            EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
            return false;
        }
        const Centavos a2 = Dinheiro("select coalesce(sum(VALOR), 0) from PAF_REGISTRO_A2");
        Fecha(v);
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Valor(coluna.arg("CONFIRMADA")).toString(), "S");
        if (Falhas() > falhas) {
            ADD_FAILURE() << Gravado(pedido).toStdString();
            return false;
        }

        // The till's arithmetic: the order, the register and the change.
        EXPECT_EQ(Dinheiro(coluna.arg("VALOR_TOTAL")), Total(v)) << "total do pedido";
        EXPECT_EQ(Dinheiro(coluna.arg("VALOR_TROCO")), Troco(v)) << "troco do pedido";
        EXPECT_EQ(Dinheiro(QStringLiteral("select coalesce(sum(case when DC = 'D' then -VALOR else VALOR end), 0) from "
                                          "CAIXA_MOV where IDPEDIDO = %1")
                               .arg(pedido)),
            Total(v))
            << "no caixa";
        switch (Road()) {
        case TRoad::CFe:
            ConfereCFe(v, pedido);
            break;
        case TRoad::NFCe:
            ConfereNFCe(v, pedido);
            break;
        case TRoad::ECF:
            ConfereCupom(v);
            EXPECT_EQ(Dinheiro("select coalesce(sum(VALOR), 0) from PAF_REGISTRO_A2") - a2, Total(v)) << "A2";
            break;
        }
        EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
        if (v.f5 != TF5::CancelaUltima || Falhas() > falhas)
            return true;
        F5();
        EXPECT_EQ(Valor(coluna.arg("CANCELADO")).toString(), "S");
        EXPECT_EQ(Dinheiro(QStringLiteral("select coalesce(sum(case when DC = 'D' then -VALOR else VALOR end), 0) from "
                                          "CAIXA_MOV where IDPEDIDO = %1")
                               .arg(pedido)),
            0)
            << "no caixa depois do cancelamento";
        return false;
    }

    // F4: the sale's discount or surcharge, the payments in order, each card from a stand-alone
    // terminal.
    void Fecha(const Venda& v)
    {
        if (Road() == TRoad::NFCe)
            gTipoDocFiscal = 1;
        std::vector<QByteArray> valores;
        for (const Pagamento& p : v.pagamentos)
            valores.push_back(Reais(p.valor).toLatin1());
        std::vector<fechamentoecf::TPagamentoTeclado> pagamentos;
        for (size_t k = 0; k < v.pagamentos.size(); ++k)
            pagamentos.push_back(
                { v.pagamentos[k].cartao ? fechamentoecf::TMeio::Cartao : fechamentoecf::TMeio::Dinheiro,
                    valores[k].constData() });
        TModalDriver driver(20000);
        fechamentoecf::PagaNaJanela(driver, FDialogos, pagamentos, v.desconto ? Reais(v.desconto) : QString(),
            v.acrescimo ? Reais(v.acrescimo) : QString());
        Tela->ActFechamentoCupomExecute();
        EXPECT_EQ(driver.Pending(), 0);
    }

    // F5 released by the demo's administrator: the open sale given up, or the last one cancelled.
    void F5()
    {
        const bool aberta = DmPelgrum->CdsPedidos->Active() && !DmPelgrum->CdsPedidos->IsEmpty();
        gTipoDocFiscal = Road() == TRoad::ECF ? 0 : Road() == TRoad::NFCe ? 1 : 2;
        if (Road() == TRoad::ECF)
            FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma o Cancelamento do documento?"), mbYes);
        else if (!aberta)
            FDialogos.ExpectContaining(
                mtConfirmation, QStringLiteral("Confirma o cancelamento da ultima venda?"), mbYes);
        TModalDriver driver;
        vendanatela::LiberaDemo(driver);
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(driver.Pending(), 0);
    }

    // ---- The documents

    // The CF-e: each item's values, the totals, the sale's shares and the payments, by the device's
    // layout and the till's arithmetic.
    void ConfereCFe(const Venda& v, int pedido)
    {
        const QString chave
            = Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(pedido)).toString().trimmed();
        ASSERT_EQ(chave.size(), 44);
        const QStringList resposta
            = Valor(QStringLiteral("select ARQUIVO_XML from NFE_XML where CHAVE_NFE = '%1'").arg(chave))
                  .toString()
                  .split(QLatin1Char('|'));
        ASSERT_EQ(resposta.value(1), "06000");
        const QByteArray cfe = QByteArray::fromBase64(resposta.value(6).toLatin1());
        const QByteArrayList prods = Partes(cfe, "<det nItem=", "</prod>");
        ASSERT_EQ(prods.size(), qsizetype(v.itens.size())) << cfe.toStdString();
        Centavos vProd = 0, vDesc = 0, vOutro = 0, vItens = 0, rateioDesc = 0, rateioAcr = 0;
        std::vector<Centavos> partesDesc, partesAcr, teto;
        for (size_t k = 0; k < v.itens.size(); ++k) {
            SCOPED_TRACE(QStringLiteral("item %1 do CF-e").arg(k + 1).toStdString());
            const ItemDoc d = LeItem(prods[qsizetype(k)]);
            const Item& i = v.itens[k];
            ConfereProduto(d, k + 1);
            EXPECT_LE(d.vDesc, d.vProd);
            EXPECT_EQ(d.vItem, d.vProd - d.vDesc + d.vOutro);
            // What the till charged for the item, its own discount and surcharge.
            EXPECT_EQ(d.vProd, Bruto(i));
            EXPECT_EQ(d.vDesc, i.desconto);
            EXPECT_EQ(d.vOutro, i.acrescimo);
            vProd += d.vProd;
            vDesc += d.vDesc;
            vOutro += d.vOutro;
            vItens += d.vItem;
            partesDesc.push_back(d.vRatDesc);
            partesAcr.push_back(d.vRatAcr);
            teto.push_back(d.vItem);
            rateioDesc += d.vRatDesc;
            rateioAcr += d.vRatAcr;
        }
        const QByteArray total = dfeteste::TextoElemento(cfe, "total");
        const QByteArray icmsTot = dfeteste::TextoElemento(total, "ICMSTot");
        EXPECT_EQ(Cents(icmsTot, "vProd"), vProd);
        EXPECT_EQ(Cents(icmsTot, "vDesc"), vDesc);
        EXPECT_EQ(Cents(icmsTot, "vOutro"), vOutro);
        const Centavos vDescSubtot = Cents(total, "vDescSubtot"), vAcresSubtot = Cents(total, "vAcresSubtot");
        EXPECT_EQ(vDescSubtot, v.desconto);
        EXPECT_EQ(vAcresSubtot, v.acrescimo);
        ConfereRateio(partesDesc, teto, vDescSubtot, "vRatDesc");
        ConfereRateio(partesAcr, std::vector<Centavos>(teto.size(), vAcresSubtot), vAcresSubtot, "vRatAcr");
        const Centavos vCFe = Cents(cfe, "vCFe");
        EXPECT_EQ(vCFe, vItens - vDescSubtot + vAcresSubtot);
        EXPECT_EQ(vCFe, Total(v)) << "total do CF-e";
        EXPECT_EQ(resposta.value(9), QString::fromLatin1(dfeteste::TextoElemento(cfe, "vCFe")));
        // Payments: at least the total, the change their excess, each means as typed.
        const QByteArray pgto = dfeteste::TextoElemento(cfe, "pgto");
        Centavos pagos = 0, cartoes = 0;
        for (const QByteArray& mp : Partes(pgto, "<MP>", "</MP>")) {
            const Centavos vMP = Cents(mp, "vMP");
            pagos += vMP;
            cartoes += dfeteste::TextoElemento(mp, "cMP") == "01" ? 0 : vMP;
        }
        EXPECT_GE(pagos, vCFe);
        EXPECT_EQ(Cents(pgto, "vTroco"), pagos - vCFe);
        EXPECT_EQ(cartoes, Pago(v, true));
        EXPECT_EQ(pagos - cartoes, Pago(v, false));
    }

    // The NFC-e the authority authorised: the guides' rules on items, totals and payments, and the
    // sale's discount and surcharge shared into the items' vDesc and vOutro.
    void ConfereNFCe(const Venda& v, int pedido)
    {
        const QString coluna = QStringLiteral("select %2 from PEDIDO where ID = %1").arg(pedido);
        EXPECT_EQ(Valor(coluna.arg("STATUS_NFE")).toString(), "100");
        const QString chave = Valor(coluna.arg("CHAVE_NFE")).toString().trimmed();
        ASSERT_EQ(chave.size(), 44);
        QString texto;
        DmPelgrum->LocalizaXMLBanco(texto, chave);
        const QByteArray nfe = texto.toUtf8();
        const QByteArrayList prods = Partes(nfe, "<prod>", "</prod>");
        ASSERT_EQ(prods.size(), qsizetype(v.itens.size())) << nfe.toStdString();
        Centavos vProd = 0, vDesc = 0, vOutro = 0;
        std::vector<Centavos> partesDesc, partesAcr, teto;
        for (size_t k = 0; k < v.itens.size(); ++k) {
            SCOPED_TRACE(QStringLiteral("item %1 da NFC-e").arg(k + 1).toStdString());
            const ItemDoc d = LeItem(prods[qsizetype(k)]);
            const Item& i = v.itens[k];
            ConfereProduto(d, k + 1);
            EXPECT_LE(d.vDesc, d.vProd) << "483";
            // The note's gross is quantity times price rounded; the cent the till's cut left off,
            // when there is one, is part of the item's discount.
            const Centavos corte = d.vProd - Bruto(i);
            EXPECT_TRUE(corte == 0 || corte == 1) << "vProd " << d.vProd << ", cobrado " << Bruto(i);
            // What the sale's discount took from the item, or its surcharge added, however the note
            // splits it between vDesc and vOutro.
            const Centavos liquido = d.vProd - d.vDesc + d.vOutro;
            partesDesc.push_back(v.desconto ? Liquido(i) - liquido : 0);
            partesAcr.push_back(v.acrescimo ? liquido - Liquido(i) : 0);
            if (!v.desconto && !v.acrescimo) {
                EXPECT_EQ(liquido, Liquido(i));
            }
            teto.push_back(Liquido(i));
            vProd += d.vProd;
            vDesc += d.vDesc;
            vOutro += d.vOutro;
        }
        ConfereRateio(partesDesc, teto, v.desconto, "desconto da venda");
        ConfereRateio(partesAcr, std::vector<Centavos>(teto.size(), v.acrescimo), v.acrescimo, "acréscimo da venda");
        const QByteArray tot = dfeteste::TextoElemento(nfe, "ICMSTot");
        EXPECT_EQ(Cents(tot, "vProd"), vProd) << "564";
        EXPECT_EQ(Cents(tot, "vDesc"), vDesc) << "537";
        EXPECT_EQ(Cents(tot, "vOutro"), vOutro) << "604";
        const Centavos vNF = Cents(tot, "vNF");
        Centavos soma = Cents(tot, "vProd") - Cents(tot, "vDesc") - Cents(tot, "vICMSDeson");
        for (const char* mais : { "vST", "vFCPST", "vFrete", "vSeg", "vOutro", "vII", "vIPI", "vIPIDevol" })
            soma += Cents(tot, mais);
        soma += Cents(dfeteste::TextoElemento(nfe, "ISSQNtot"), "vServ");
        EXPECT_EQ(vNF, soma) << "610";
        EXPECT_EQ(vNF, Total(v)) << "total da NFC-e";
        // Payments (865, 866, 869) and each means as typed.
        const QByteArray pag = dfeteste::TextoElemento(nfe, "pag");
        Centavos pagos = 0, cartoes = 0;
        for (const QByteArray& det : Partes(pag, "<detPag>", "</detPag>")) {
            const Centavos vPag = Cents(det, "vPag");
            pagos += vPag;
            cartoes += dfeteste::TextoElemento(det, "tPag") == "01" ? 0 : vPag;
        }
        EXPECT_GE(pagos, vNF) << "865";
        if (pagos > vNF) {
            EXPECT_FALSE(dfeteste::TextoElemento(pag, "vTroco").isNull()) << "866";
        }
        EXPECT_EQ(Cents(pag, "vTroco"), pagos - vNF) << "869";
        EXPECT_EQ(cartoes, Pago(v, true));
        // Cash as handed over with its change, or as what it paid.
        const Centavos dinheiro = pagos - cartoes;
        EXPECT_TRUE(dinheiro == Pago(v, false) || dinheiro == Pago(v, false) - Troco(v))
            << "dinheiro " << dinheiro << " centavos";
    }

    // The printer's coupon: each item's gross value as its quantity and price, the subtotal the
    // items' sum, the total after the sale's discount or surcharge, the payments and the change.
    void ConfereCupom(const Venda& v)
    {
        const QStringList cupom = fechamentoecf::UltimoCupom(FECF->ArquivoBobina());
        const QString texto = cupom.join(QLatin1Char('\n'));
        SCOPED_TRACE(texto.toStdString());
        static const QRegularExpression linhaItem(
            QStringLiteral("^(\\d{3}) .* (\\d+,\\d{3}) \\S+ X (\\d+,\\d{3}) .* (\\d+,\\d{2})$"));
        const auto valor = [](const QString& s, int casas) {
            qint64 x = 0;
            EXPECT_TRUE(Fixo(s.toLatin1(), casas, x)) << s.toStdString();
            return x;
        };
        const auto ultimo = [&](const QString& rotulo) {
            Centavos x = 0;
            for (const QString& l : cupom)
                if (l.startsWith(rotulo))
                    x = valor(l.mid(rotulo.size()).trimmed(), 2);
            return x;
        };
        size_t k = 0;
        Centavos itens = 0;
        for (const QString& l : cupom) {
            const QRegularExpressionMatch m = linhaItem.match(l);
            if (m.hasMatch()) {
                ASSERT_LT(k, v.itens.size());
                const Item& i = v.itens[k++];
                const Centavos bruto = valor(m.captured(4), 2);
                // Quantity and price in thousandths: their product cut to the cent, as the till cuts.
                EXPECT_EQ(bruto, valor(m.captured(2), 3) * valor(m.captured(3), 3) / 10000) << l.toStdString();
                EXPECT_EQ(bruto, Bruto(i)) << l.toStdString();
                EXPECT_EQ(cupom.contains(QStringLiteral("desconto item %1 -%2").arg(m.captured(1), Reais(i.desconto))),
                    i.desconto > 0)
                    << l.toStdString();
                EXPECT_EQ(
                    cupom.contains(QStringLiteral("acréscimo item %1 +%2").arg(m.captured(1), Reais(i.acrescimo))),
                    i.acrescimo > 0)
                    << l.toStdString();
                itens += Liquido(i);
            }
        }
        EXPECT_EQ(k, v.itens.size());
        EXPECT_EQ(ultimo(QStringLiteral("SUBTOTAL R$ ")), itens);
        const Centavos total = ultimo(QStringLiteral("TOTAL R$ "));
        EXPECT_EQ(total, itens - v.desconto + v.acrescimo);
        EXPECT_EQ(total, Total(v)) << "total do cupom";
        Centavos dinheiro = 0, cartao = 0;
        for (const QString& l : cupom) {
            if (l.startsWith(QLatin1String("DINHEIRO ")))
                dinheiro += valor(l.mid(9), 2);
            if (l.startsWith(QLatin1String("CARTAO ")))
                cartao += valor(l.mid(7), 2);
        }
        EXPECT_EQ(dinheiro, Pago(v, false));
        EXPECT_EQ(cartao, Pago(v, true));
        EXPECT_EQ(ultimo(QStringLiteral("TROCO R$ ")), Troco(v));
    }

    std::unique_ptr<TFrmEmiCupom> Tela;
    int FCaixa = 0;
    dfeteste::TSefazSim FSefaz;
    std::unique_ptr<TPrivateCups> FCups;
    TFscECF* FECF = nullptr;
};

class VendasAleatoriasCFe : public VendasAleatorias {
    TRoad Road() const override { return TRoad::CFe; }
};
class VendasAleatoriasNFCe : public VendasAleatorias {
    TRoad Road() const override { return TRoad::NFCe; }
};
class VendasAleatoriasECF : public VendasAleatorias {
    TRoad Road() const override { return TRoad::ECF; }
};

// The days of the fixed seeds: one test per road and seed, some tens of sales each.
constexpr int kVendasPorDia = 30;

#define VENDAS_ALEATORIAS_ROAD(Fixture)                                                                                \
    TEST_F(Fixture, SmallestCasesCloseAtTheTillsValues)                                                                \
    {                                                                                                                  \
        CasosMinimos();                                                                                                \
    }                                                                                                                  \
    TEST_F(Fixture, DayOfSeed20261)                                                                                    \
    {                                                                                                                  \
        quint64 semente = 0;                                                                                           \
        if (SementeFixa(20261, semente, true))                                                                         \
            Dias(semente, kVendasPorDia);                                                                              \
    }                                                                                                                  \
    TEST_F(Fixture, DayOfSeed9107)                                                                                     \
    {                                                                                                                  \
        quint64 semente = 0;                                                                                           \
        if (!SementeFixa(9107, semente, false))                                                                        \
            GTEST_SKIP() << "a semente do ambiente corre no primeiro dia";                                             \
        Dias(semente, kVendasPorDia);                                                                                  \
    }

VENDAS_ALEATORIAS_ROAD(VendasAleatoriasCFe)
VENDAS_ALEATORIAS_ROAD(VendasAleatoriasNFCe)
VENDAS_ALEATORIAS_ROAD(VendasAleatoriasECF)

} // namespace vendas_aleatorias
