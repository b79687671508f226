// Sales with a discount or a surcharge, on the item or on the whole sale, made on the sale screen
// and closed with F4 as the till does: the CF-e the simulated SAT device issues, its extract, the
// order, the register and the change all state what the customer was charged, figure by figure
// against values worked out by hand.
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmRegistraDescAcres.h"
#include "fuel/uDmPosto.h"
#include "platform/comp/FscECF.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Format.h"
#include "tests/checkout/FechamentoECFSupport.h"
#include "tests/support/CheckoutTeste.h"
#include "tests/support/DFeTeste.h"
#include "tests/support/VendaDemoTeste.h"
#include "tests/support/VendaNaTelaTeste.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <vector>

namespace fechamento_descontos {

// One line typed on the sale screen.
struct ItemVenda {
    const char* codigo;
    double desconto = 0; // the item's own, typed in the discount window before it
    double acrescimo = 0;
    int gramas = 0; // a product sold in bulk: the weight asked for
    double litros = 0; // a dispensing of the pump: litres at the fuel's price below
    int quantidade = 1; // typed before the code ("2x...")
    double preco = 0; // the product's shelf price set first; 0: the demo's
};

// Demo products: rice 24,90, beans 8,49, sugar 4,59; water set to 3,33; oil set to 2,50; bread in
// bulk at 9,99 a kilo; petrol from a dispensing at 5,899 a litre.
const char* const kArroz = "7891234000019";
const char* const kFeijao = "7891234000026";
const char* const kAcucar = "7891234000033";
const char* const kAgua = "7891234000071";
const char* const kOleo = "7891234000040";
const char* const kCafe = "7891234000057";
const char* const kRefrigerante = "7891234000064";
const char* const kPao = "7891234000118";
const char* const kGasolina = "7891234000132";
constexpr double kPrecoGasolina = 5.899;

// What the CF-e states of one item.
struct ItemCFe {
    const char* vProd;
    const char* vDesc; // "" when the element is absent
    const char* vOutro;
    const char* vItem;
    const char* vRat; // vRatDesc or vRatAcr, "" when absent
};

struct Caso {
    const char* nome;
    std::vector<ItemVenda> itens;
    const char* desconto; // typed in the closing window, "" for none
    const char* acrescimo;
    const char* entregue; // cash handed over
    // Worked by hand.
    std::vector<ItemCFe> cfe;
    const char* vDescSubtot; // "" when absent
    const char* vAcresSubtot;
    const char* vCFe;
    const char* vTroco;
    double total; // the order's total, the register's entry
    double troco;
    // The extract's lines of the discounts and surcharges, items' and sale's together ("" for none).
    const char* descontos = "";
    const char* acrescimos = "";
};

// 0,333 kg x 9,99 = 3,32667: the till cuts it to 3,32, so the device must cut it too (indRegra T).
// 10,345 l x 5,899 = 61,025155: cut to 61,02 as the pump charged it.
// The sale's discount or surcharge is shared by the device over the items' values after their own
// discount or surcharge, rounded to the cent, the last taking the rest:
//   3,39 off 24,90 + 8,49 = 33,39: 3,39 x 24,90 / 33,39 = 2,528 -> 2,53; beans 0,86.
//   0,51 on 24,90 + 4,59 = 29,49: 0,51 x 24,90 / 29,49 = 0,431 -> 0,43; sugar 0,08.
//   1,00 off 3 x 3,33: 0,333 -> 0,33, 0,33, the last 0,34.
//   0,50 off 24,90 - 1,90 + 8,49 + 0,51 = 32,00: 0,50 x 23,00 / 32,00 = 0,359 -> 0,36; beans 0,14.
// By the largest remainder: each share's whole cents, then the cents left one each to the largest
// remainders, the later item first on a tie; no item more off than it charged:
//   0,05 off ten of 2,50: 0,005 each, the last five take a cent (a surcharge alike).
//   0,02 over four of 2,49: 0,005 each, the last two take a cent.
//   0,05 off three of 1,50 and one of 0,01: 0,0166 each and 0,0001; a cent each, the later two of
//   the three the cents left.
//   0,06 off four of 1,00 and one of 0,01: 0,01496 each and 0,0001; a cent each, the later two of
//   the four the cents left.
//   20,00 off beans +8,49 and beans: 20,00 x 16,98 / 25,47 = 13,333 and 6,667: 13,33 and 6,67,
//   each within what its item charged (16,98 and 8,49).
// In decimals, not binary: 2 x 24,90 - 49,57 = 0,23; 3 x 4,59 - 13,24 = 0,53.
const Caso kCasos[] = {
    { "an item with a discount", { { kArroz, 1.90 } }, "", "", "50,00", { { "24.90", "1.90", "", "23.00", "" } }, "",
        "", "23.00", "27.00", 23.00, 27.00, "-1,90" },
    { "an item with a surcharge", { { kFeijao, 0, 0.51 } }, "", "", "10,00", { { "8.49", "", "0.51", "9.00", "" } }, "",
        "", "9.00", "1.00", 9.00, 1.00, "", "+0,51" },
    { "a discount on the whole sale", { { kArroz }, { kFeijao } }, "3,39", "", "30,00",
        { { "24.90", "", "", "24.90", "<vRatDesc>2.53</vRatDesc>" },
            { "8.49", "", "", "8.49", "<vRatDesc>0.86</vRatDesc>" } },
        "3.39", "", "30.00", "0.00", 30.00, 0, "-3,39" },
    { "a surcharge on the whole sale", { { kArroz }, { kAcucar } }, "", "0,51", "50,00",
        { { "24.90", "", "", "24.90", "<vRatAcr>0.43</vRatAcr>" },
            { "4.59", "", "", "4.59", "<vRatAcr>0.08</vRatAcr>" } },
        "", "0.51", "30.00", "20.00", 30.00, 20.00, "", "+0,51" },
    { "1,00 off three items of 3,33", { { kAgua }, { kAgua }, { kAgua } }, "1,00", "", "10,00",
        { { "3.33", "", "", "3.33", "<vRatDesc>0.33</vRatDesc>" },
            { "3.33", "", "", "3.33", "<vRatDesc>0.33</vRatDesc>" },
            { "3.33", "", "", "3.33", "<vRatDesc>0.34</vRatDesc>" } },
        "1.00", "", "8.99", "1.01", 8.99, 1.01, "-1,00" },
    { "item discount and surcharge under a discount on the whole sale", { { kArroz, 1.90 }, { kFeijao, 0, 0.51 } },
        "0,50", "", "40,00",
        { { "24.90", "1.90", "", "23.00", "<vRatDesc>0.36</vRatDesc>" },
            { "8.49", "", "0.51", "9.00", "<vRatDesc>0.14</vRatDesc>" } },
        "0.50", "", "31.50", "8.50", 31.50, 8.50, "-2,40", "+0,51" },
    { "a fuel item at a three-decimal price with a discount", { { kGasolina, 1.00, 0, 0, 10.345 } }, "", "", "100,00",
        { { "61.02", "1.00", "", "60.02", "" } }, "", "", "60.02", "39.98", 60.02, 39.98, "-1,00" },
    { "a weighed item of 0,333 kg", { { kPao, 0, 0, 333 } }, "", "", "5,00", { { "3.32", "", "", "3.32", "" } }, "", "",
        "3.32", "1.68", 3.32, 1.68 },
    { "2 x 24,90 less 49,57 and beans", { { kArroz, 49.57, 0, 0, 0, 2 }, { kFeijao } }, "", "", "10,00",
        { { "49.80", "49.57", "", "0.23", "" }, { "8.49", "", "", "8.49", "" } }, "", "", "8.72", "1.28", 8.72, 1.28,
        "-49,57" },
    { "3 x 4,59 less 13,24", { { kAcucar, 13.24, 0, 0, 0, 3 } }, "", "", "1,00",
        { { "13.77", "13.24", "", "0.53", "" } }, "", "", "0.53", "0.47", 0.53, 0.47, "-13,24" },
    { "a discount on the sale past an item's own surcharge", { { kFeijao, 0, 8.49 }, { kFeijao } }, "20,00", "",
        "20,00",
        { { "8.49", "", "8.49", "16.98", "<vRatDesc>13.33</vRatDesc>" },
            { "8.49", "", "", "8.49", "<vRatDesc>6.67</vRatDesc>" } },
        "20.00", "", "5.47", "14.53", 5.47, 14.53, "-20,00", "+8,49" },
    { "0,05 off ten of 2,50", std::vector<ItemVenda>(10, { kOleo }), "0,05", "", "30,00",
        { { "2.50", "", "", "2.50", "" }, { "2.50", "", "", "2.50", "" }, { "2.50", "", "", "2.50", "" },
            { "2.50", "", "", "2.50", "" }, { "2.50", "", "", "2.50", "" },
            { "2.50", "", "", "2.50", "<vRatDesc>0.01</vRatDesc>" },
            { "2.50", "", "", "2.50", "<vRatDesc>0.01</vRatDesc>" },
            { "2.50", "", "", "2.50", "<vRatDesc>0.01</vRatDesc>" },
            { "2.50", "", "", "2.50", "<vRatDesc>0.01</vRatDesc>" },
            { "2.50", "", "", "2.50", "<vRatDesc>0.01</vRatDesc>" } },
        "0.05", "", "24.95", "5.05", 24.95, 5.05, "-0,05" },
    { "a surcharge of 0,05 over ten of 2,50", std::vector<ItemVenda>(10, { kOleo }), "", "0,05", "30,00",
        { { "2.50", "", "", "2.50", "" }, { "2.50", "", "", "2.50", "" }, { "2.50", "", "", "2.50", "" },
            { "2.50", "", "", "2.50", "" }, { "2.50", "", "", "2.50", "" },
            { "2.50", "", "", "2.50", "<vRatAcr>0.01</vRatAcr>" },
            { "2.50", "", "", "2.50", "<vRatAcr>0.01</vRatAcr>" },
            { "2.50", "", "", "2.50", "<vRatAcr>0.01</vRatAcr>" },
            { "2.50", "", "", "2.50", "<vRatAcr>0.01</vRatAcr>" },
            { "2.50", "", "", "2.50", "<vRatAcr>0.01</vRatAcr>" } },
        "", "0.05", "25.05", "4.95", 25.05, 4.95, "", "+0,05" },
    { "0,02 over four of 2,49", std::vector<ItemVenda>(4, { kCafe, 0, 0, 0, 0, 1, 2.49 }), "", "0,02", "10,00",
        { { "2.49", "", "", "2.49", "" }, { "2.49", "", "", "2.49", "" },
            { "2.49", "", "", "2.49", "<vRatAcr>0.01</vRatAcr>" },
            { "2.49", "", "", "2.49", "<vRatAcr>0.01</vRatAcr>" } },
        "", "0.02", "9.98", "0.02", 9.98, 0.02, "", "+0,02" },
    { "0,05 off three of 1,50 and one of 0,01",
        { { kCafe, 0, 0, 0, 0, 1, 1.50 }, { kCafe, 0, 0, 0, 0, 1, 1.50 }, { kCafe, 0, 0, 0, 0, 1, 1.50 },
            { kRefrigerante, 0, 0, 0, 0, 1, 0.01 } },
        "0,05", "", "5,00",
        { { "1.50", "", "", "1.50", "<vRatDesc>0.01</vRatDesc>" },
            { "1.50", "", "", "1.50", "<vRatDesc>0.02</vRatDesc>" },
            { "1.50", "", "", "1.50", "<vRatDesc>0.02</vRatDesc>" }, { "0.01", "", "", "0.01", "" } },
        "0.05", "", "4.46", "0.54", 4.46, 0.54, "-0,05" },
    { "0,06 off four of 1,00 and one of 0,01",
        { { kCafe, 0, 0, 0, 0, 1, 1.00 }, { kCafe, 0, 0, 0, 0, 1, 1.00 }, { kCafe, 0, 0, 0, 0, 1, 1.00 },
            { kCafe, 0, 0, 0, 0, 1, 1.00 }, { kRefrigerante, 0, 0, 0, 0, 1, 0.01 } },
        "0,06", "", "5,00",
        { { "1.00", "", "", "1.00", "<vRatDesc>0.01</vRatDesc>" },
            { "1.00", "", "", "1.00", "<vRatDesc>0.01</vRatDesc>" },
            { "1.00", "", "", "1.00", "<vRatDesc>0.02</vRatDesc>" },
            { "1.00", "", "", "1.00", "<vRatDesc>0.02</vRatDesc>" }, { "0.01", "", "", "0.01", "" } },
        "0.06", "", "3.95", "1.05", 3.95, 1.05, "-0,06" },
};

using dfeteste::TextoElemento;

class FechamentoComDesconto : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        AntesDosModulos();
        IniciaModulos();
        AbreCaixa();
        Executa("update PRODUTOS set PRECO_VENDA = 3.33 where ID = 7");
        Executa("update PRODUTOS set PRECO_VENDA = 2.50, PRECO_COMPRA = 1.50, ESTOQUE = 1000 where ID = 4");
        Executa("update PRODUTOS set PRECO_VENDA = 9.99, A_GRANEL = 'S' where ID = 11");
        Tela = std::make_unique<TFrmEmiCupom>();
        Tela->TimerItens->stop();
        Tela->PausaFilaMs = 0;
        Tela->FormShow();
        Tela->TimerItens->stop();
    }

    void TearDown() override
    {
        Tela.reset();
        gAbastecimento = TAbastecimento();
        VendaDemoTeste::TearDown();
    }

    // What the program's folder holds before the modules read it.
    virtual void AntesDosModulos() { }

    // A dispensing of that many litres, chosen for the sale as the fuel screen hands it over.
    void Abastecimento(double litros)
    {
        TDmPosto* posto = DmPosto;
        const double total = TruncaValor(2, litros * kPrecoGasolina).ToDouble();
        posto->RegistraAbastecimentos(
            QStringLiteral("01"), QString(), QString(), litros, litros, kPrecoGasolina, total, false, false, QString());
        const int id = Valor("select max(ID) from ABASTECIMENTOS").toInt();
        ASSERT_GT(id, 0);
        ASSERT_TRUE(posto->Dados_Bicos(QStringLiteral("01")));
        TAbastecimento a;
        a.ID = id;
        a.Num_Bico = QStringLiteral("01");
        a.Encerrante = litros;
        a.Litros = litros;
        a.Preco_Unit = kPrecoGasolina;
        a.Valor_Total = total;
        a.ID_Bico = posto->CdsBicosID->AsInteger();
        a.ID_Bomba = posto->CdsBicosID_BOMBA->AsInteger();
        a.ID_Tanque = posto->CdsBicosID_TANQUE->AsInteger();
        gAbastecimento = a;
    }

    // The items typed one by one, each with its own discount window or weight when it has one.
    int Vende(const std::vector<ItemVenda>& itens)
    {
        const int pedido = vendanatela::Vende(*Tela, {});
        for (const ItemVenda& it : itens) {
            if (it.preco > 0)
                Executa(QStringLiteral("update PRODUTOS set PRECO_VENDA = %1, PRECO_COMPRA = 0, ESTOQUE = 1000 where "
                                       "EAN13 = '%2'")
                            .arg(it.preco, 0, 'f', 2)
                            .arg(QLatin1String(it.codigo)));
            vendanatela::TItemTela item;
            item.codigo = QLatin1String(it.codigo);
            if (it.desconto > 0)
                item.desconto = FormatFloat(QStringLiteral("0.00"), it.desconto);
            if (it.acrescimo > 0)
                item.acrescimo = FormatFloat(QStringLiteral("0.00"), it.acrescimo);
            item.gramas = it.gramas;
            if (it.litros > 0) {
                Abastecimento(it.litros);
                item.codigo = FormatFloat(QStringLiteral("0.000"), it.litros) + QLatin1Char('x') + item.codigo;
                item.enfileira = true;
            } else if (it.quantidade > 1) {
                item.codigo = QString::number(it.quantidade) + QLatin1Char('x') + item.codigo;
            }
            vendanatela::RegistraItem(*Tela, item);
        }
        return pedido;
    }

    // F4: the sale's discount or surcharge typed in its field, then cash handed over; below the
    // products' value the window waits for F10.
    void Fecha(const QString& desconto, const QString& acrescimo, const QString& entregue)
    {
        TModalDriver driver(20000);
        driver.OnNext<TFrmFecharCupom>([desconto, acrescimo](TFrmFecharCupom* f) {
            if (!desconto.isEmpty()) {
                f->EdtDesconto->setText(desconto);
                f->EdtDescontoExit();
            }
            if (!acrescimo.isEmpty()) {
                f->EdtAcrescimo->setText(acrescimo);
                f->EdtAcrescimoExit();
            }
            f->ActDinheiro->trigger();
            if (f->isVisible())
                f->ActConfirmar->trigger();
        });
        driver.OnNext<TFrmValorFormaPag>([entregue](TFrmValorFormaPag* v) {
            v->EdtValor->setText(entregue);
            v->BtnConfirmar->click();
        });
        Tela->ActFechamentoCupomExecute();
        EXPECT_EQ(driver.Pending(), 0);
    }

    std::unique_ptr<TFrmEmiCupom> Tela;
};

TEST_F(FechamentoComDesconto, CFeIssuedAtTheValueChargedFigureByFigure)
{
    for (const Caso& c : kCasos) {
        SCOPED_TRACE(c.nome);
        QFile::remove(FExtrato);
        const int pedido = Vende(c.itens);
        ASSERT_GT(pedido, 0);
        Fecha(QLatin1String(c.desconto), QLatin1String(c.acrescimo), QLatin1String(c.entregue));
        const QString coluna = QStringLiteral("select %2 from PEDIDO where ID = %1").arg(pedido);
        ASSERT_EQ(Valor(coluna.arg("CONFIRMADA")).toString(), "S");
        const QString chave = Valor(coluna.arg("CHAVE_NFE")).toString().trimmed();
        ASSERT_EQ(chave.size(), 44);

        // The device's CF-e, as it issued it.
        const QStringList resposta
            = Valor(QStringLiteral("select ARQUIVO_XML from NFE_XML where CHAVE_NFE = '%1'").arg(chave))
                  .toString()
                  .split(QLatin1Char('|'));
        ASSERT_EQ(resposta.value(1), "06000");
        EXPECT_EQ(resposta.value(9), c.vCFe);
        const QByteArray cfe = QByteArray::fromBase64(resposta.value(6).toLatin1());
        EXPECT_EQ(TextoElemento(cfe, "vCFe"), c.vCFe);
        EXPECT_EQ(TextoElemento(cfe, "vDescSubtot"), c.vDescSubtot);
        EXPECT_EQ(TextoElemento(cfe, "vAcresSubtot"), c.vAcresSubtot);
        EXPECT_EQ(TextoElemento(cfe, "vTroco"), c.vTroco);
        int de = 0;
        for (size_t i = 0; i < c.cfe.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const int a = cfe.indexOf("<det nItem=\"" + QByteArray::number(qsizetype(i + 1)) + "\">", de);
            ASSERT_GE(a, 0);
            de = cfe.indexOf("</prod>", a);
            const QByteArray prod = cfe.mid(a, de - a);
            const ItemCFe& e = c.cfe[i];
            EXPECT_EQ(TextoElemento(prod, "vProd"), e.vProd);
            EXPECT_EQ(TextoElemento(prod, "vDesc"), e.vDesc);
            EXPECT_EQ(TextoElemento(prod, "vOutro"), e.vOutro);
            EXPECT_EQ(TextoElemento(prod, "vItem"), e.vItem);
            if (*e.vRat)
                EXPECT_TRUE(prod.contains(QByteArray("</vItem>") + e.vRat)) << prod.toStdString();
            else
                EXPECT_FALSE(prod.contains("<vRat")) << prod.toStdString();
            // The item's stored shares are the device's, by the same rule.
            const double parte
                = Valor(QStringLiteral("select DESCONTO_RATEIO + ACRESCIMO_RATEIO from PEDIDO_ITENS "
                                       "where IDPEDIDO = %1 and CANCELADO = 'N' order by ID rows %2 to %2")
                            .arg(pedido)
                            .arg(i + 1))
                      .toDouble();
            const QByteArray vRat = QByteArray(e.vRat);
            EXPECT_NEAR(parte, (TextoElemento(vRat, "vRatDesc") + TextoElemento(vRat, "vRatAcr")).toDouble(), 1e-9);
        }
        const QString itens
            = QStringLiteral("select sum(%2) from PEDIDO_ITENS where IDPEDIDO = %1 and CANCELADO = 'N'").arg(pedido);
        EXPECT_NEAR(Valor(itens.arg("VALOR_COBRADO - DESCONTO_RATEIO + ACRESCIMO_RATEIO")).toDouble(), c.total, 1e-9);
        EXPECT_NEAR(Valor(itens.arg("DESCONTO_RATEIO")).toDouble(), QByteArray(c.vDescSubtot).toDouble(), 1e-9);
        EXPECT_NEAR(Valor(itens.arg("ACRESCIMO_RATEIO")).toDouble(), QByteArray(c.vAcresSubtot).toDouble(), 1e-9);
        EXPECT_EQ(cfe.indexOf("<det nItem=\"" + QByteArray::number(qsizetype(c.cfe.size() + 1)) + "\">"), -1);

        // The extract's total line, its discount and surcharge lines when there are some.
        const QString extrato = QString::fromLatin1(Extrato());
        const QString vCFe = QString::fromLatin1(c.vCFe).replace(QLatin1Char('.'), QLatin1Char(','));
        EXPECT_TRUE(extrato.contains(QRegularExpression(QStringLiteral("TOTAL R\\$ +%1\\b").arg(vCFe))))
            << extrato.toStdString();
        for (auto [rotulo, valor] :
            { std::pair { "Descontos", c.descontos }, std::pair { "Acr.scimos", c.acrescimos } }) {
            const QRegularExpression linha(
                QStringLiteral("%1 +%2\\b")
                    .arg(QLatin1String(rotulo), QRegularExpression::escape(QLatin1String(valor))));
            EXPECT_EQ(extrato.contains(linha), *valor != 0) << rotulo << "\n" << extrato.toStdString();
        }

        // The order, the register and the change.
        EXPECT_NEAR(Valor(coluna.arg("VALOR_TOTAL")).toDouble(), c.total, 1e-9);
        EXPECT_NEAR(Valor(coluna.arg("VALOR_TROCO")).toDouble(), c.troco, 1e-9);
        EXPECT_NEAR(
            Valor(QStringLiteral("select sum(VALOR) from CAIXA_MOV where IDPEDIDO = %1").arg(pedido)).toDouble(),
            c.total, 1e-9);
        EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
    }
}

// A weighed item is cut as the till charges it without being taken for fuel: the CF-e states its
// price with two decimals and the cut (indRegra T), and the extract prints the price with the
// extract's own mask (fuel's groups the thousands). 0,333 kg x 1.234,50 = 411,0885, charged 411,08.
TEST_F(FechamentoComDesconto, WeighedItemCutButNotPrintedAsFuel)
{
    Executa("update PRODUTOS set PRECO_VENDA = 1234.50 where ID = 11");
    QFile::remove(FExtrato);
    const int pedido = Vende({ { kPao, 0, 0, 333 } });
    ASSERT_GT(pedido, 0);
    Fecha(QString(), QString(), QStringLiteral("500,00"));
    const QString coluna = QStringLiteral("select %2 from PEDIDO where ID = %1").arg(pedido);
    ASSERT_EQ(Valor(coluna.arg("CONFIRMADA")).toString(), "S");
    const QString chave = Valor(coluna.arg("CHAVE_NFE")).toString().trimmed();
    const QStringList resposta
        = Valor(QStringLiteral("select ARQUIVO_XML from NFE_XML where CHAVE_NFE = '%1'").arg(chave))
              .toString()
              .split(QLatin1Char('|'));
    const QByteArray cfe = QByteArray::fromBase64(resposta.value(6).toLatin1());
    EXPECT_TRUE(cfe.contains("<qCom>0.3330</qCom><vUnCom>1234.50</vUnCom><vProd>411.08</vProd><indRegra>T</indRegra>"))
        << cfe.toStdString();
    EXPECT_EQ(TextoElemento(cfe, "vCFe"), "411.08");
    // The item's second line at 64 columns: the quantity in 15, the unit in 6, the price with the
    // extract's mask "0.000", the total flush right.
    const QByteArray linha = "0,3330" + QByteArray(9, ' ') + " KG     X 1234,500" + QByteArray(25, ' ') + "411,08\r\n";
    EXPECT_TRUE(Extrato().contains(linha)) << Extrato().toStdString();
}

// Paid by card alone: the payments window offers exactly what is due (2 x 24,90 - 49,57 + 8,49 =
// 8,72), the card takes it and the CF-e, the order and the card's row state the same 8,72.
TEST_F(FechamentoComDesconto, CardAloneIsOfferedTheExactAmountAndCloses)
{
    const int pedido = Vende({ { kArroz, 49.57, 0, 0, 0, 2 }, { kFeijao } });
    ASSERT_GT(pedido, 0);
    FDialogos.Expect(mtConfirmation, QString::fromUtf8("Deseja emitir documento vinculado para o pagamento?"), mbNo);
    QString oferecido;
    {
        TModalDriver driver(20000);
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) {
            f->CbxPrazo->setCurrentIndex(f->CbxPrazo->findData(4)); // debit card means
            f->ActCartao->trigger();
        });
        driver.OnNext<TFrmValorFormaPag>([&oferecido](TFrmValorFormaPag* v) {
            oferecido = v->EdtValor->text();
            v->BtnConfirmar->click();
        });
        driver.OnNext<TFrmDadosPOS>([](TFrmDadosPOS* p) {
            p->CbxTipoOperacao->setCurrentIndex(1);
            p->CbxBandeiras->setCurrentIndex(p->CbxBandeiras->findText("ELO"));
            p->EdtNSU->setText("000123");
            p->BtnOK->click();
        });
        Tela->ActFechamentoCupomExecute();
        EXPECT_EQ(driver.Pending(), 0);
    }
    EXPECT_EQ(oferecido, "8,72");
    const QString coluna = QStringLiteral("select %2 from PEDIDO where ID = %1").arg(pedido);
    ASSERT_EQ(Valor(coluna.arg("CONFIRMADA")).toString(), "S");
    EXPECT_NEAR(Valor(coluna.arg("VALOR_TOTAL")).toDouble(), 8.72, 1e-9);
    EXPECT_NEAR(Valor(coluna.arg("VALOR_TROCO")).toDouble(), 0, 1e-9);
    EXPECT_NEAR(
        Valor(QStringLiteral("select sum(VALOR) from PEDIDO_FORMAPAG where IDPEDIDO = %1").arg(pedido)).toDouble(),
        8.72, 1e-9);
    const QString chave = Valor(coluna.arg("CHAVE_NFE")).toString().trimmed();
    const QStringList resposta
        = Valor(QStringLiteral("select ARQUIVO_XML from NFE_XML where CHAVE_NFE = '%1'").arg(chave))
              .toString()
              .split(QLatin1Char('|'));
    ASSERT_EQ(resposta.value(1), "06000");
    EXPECT_EQ(resposta.value(9), "8.72");
}

// 25,48 off beans +8,49 and beans is more than the 25,47 they charged: no sharing can state it on
// any document, so the closing window refuses it in its own words and nothing is issued.
TEST_F(FechamentoComDesconto, DiscountTheItemsCannotTakeIsRefusedBeforeAnyDocument)
{
    const int pedido = Vende({ { kFeijao, 0, 8.49 }, { kFeijao } });
    ASSERT_GT(pedido, 0);
    FDialogos.Expect(mtWarning, QString::fromUtf8("O desconto não pode ser igual ou maior que o valor dos produtos!"));
    {
        TModalDriver driver(20000);
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) {
            f->EdtDesconto->setText("25,48");
            f->EdtDescontoExit();
            EXPECT_EQ(f->EdtDesconto->text(), "0,00");
            f->reject();
        });
        Tela->ActFechamentoCupomExecute();
        EXPECT_EQ(driver.Pending(), 0);
    }
    const QString coluna = QStringLiteral("select %2 from PEDIDO where ID = %1").arg(pedido);
    EXPECT_EQ(Valor(coluna.arg("CONFIRMADA")).toString(), "N");
    EXPECT_TRUE(Valor(coluna.arg("CHAVE_NFE")).toString().trimmed().isEmpty());
    EXPECT_NEAR(Valor(coluna.arg("coalesce(DESCONTO, 0)")).toDouble(), 0, 1e-9);
}

// The same sales on the fiscal printer: the printer's coupon, its items and total, and the rows
// the till stores.
class FechamentoComDescontoECF : public FechamentoComDesconto {
protected:
    void AntesDosModulos() override { Escreve("ArqVerifica.ini", fechamentoecf::ArqVerifica()); }

    void SetUp() override
    {
        FechamentoComDesconto::SetUp();
        for (const char* tabela : { "PAF_REGISTRO_A2", "CONTROLEDOCECF", "CAIXA_MOV" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        fechamentoecf::ProgramaImpressora(*DmFsc->FscECF1, FPasta + QStringLiteral("/ECFVirtual"), false);
        ECF = PreparaECFVirtual(DmFsc->FscECF1->Pasta());
        Tela->PausaRegistroECFMs = 0;
        Tela->PausaNovaTentativaECFMs = 0;
    }

    // The lines of the roll's last coupon, after its heading.
    QStringList UltimoCupom() const { return fechamentoecf::UltimoCupom(ECF->ArquivoBobina()); }

    TFscECF* ECF = nullptr;
};

TEST_F(FechamentoComDescontoECF, CouponAtTheValueChargedAndTheRowsTheSame)
{
    for (const Caso& c : kCasos) {
        SCOPED_TRACE(c.nome);
        const double a2Antes = Valor("select coalesce(sum(VALOR), 0) from PAF_REGISTRO_A2").toDouble();
        gTipoDocFiscal = 0;
        const int pedido = Vende(c.itens);
        ASSERT_GT(pedido, 0);
        Fecha(QLatin1String(c.desconto), QLatin1String(c.acrescimo), QLatin1String(c.entregue));
        const QString coluna = QStringLiteral("select %2 from PEDIDO where ID = %1").arg(pedido);
        ASSERT_EQ(Valor(coluna.arg("CONFIRMADA")).toString(), "S");
        EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);

        // The printer's coupon: each item at the CF-e's gross value, its own discount or surcharge,
        // the total and the change.
        const QStringList cupom = UltimoCupom();
        const auto virgula
            = [](const char* v) { return QString::fromLatin1(v).replace(QLatin1Char('.'), QLatin1Char(',')); };
        for (size_t i = 0; i < c.cfe.size(); ++i) {
            const QString numero = QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            const ItemCFe& e = c.cfe[i];
            EXPECT_EQ(
                cupom.filter(QRegularExpression(QStringLiteral("^%1 .* %2$").arg(numero, virgula(e.vProd)))).size(), 1)
                << numero.toStdString() << "\n"
                << cupom.join('\n').toStdString();
            EXPECT_EQ(
                cupom.contains(QStringLiteral("desconto item %1 -%2").arg(numero, virgula(e.vDesc))), *e.vDesc != 0);
            EXPECT_EQ(
                cupom.contains(QStringLiteral("acréscimo item %1 +%2").arg(numero, virgula(e.vOutro))), *e.vOutro != 0);
        }
        EXPECT_TRUE(cupom.contains(QStringLiteral("TOTAL R$ ") + virgula(c.vCFe))) << cupom.join('\n').toStdString();
        if (c.troco > 0) {
            EXPECT_TRUE(cupom.contains(QStringLiteral("TROCO R$ ") + virgula(c.vTroco)))
                << cupom.join('\n').toStdString();
        }

        // The order, the register, the day's means of payment and the change.
        EXPECT_NEAR(Valor(coluna.arg("VALOR_TOTAL")).toDouble(), c.total, 1e-9);
        EXPECT_NEAR(Valor(coluna.arg("VALOR_TROCO")).toDouble(), c.troco, 1e-9);
        EXPECT_NEAR(
            Valor(QStringLiteral("select sum(VALOR) from CAIXA_MOV where IDPEDIDO = %1").arg(pedido)).toDouble(),
            c.total, 1e-9);
        EXPECT_NEAR(Valor("select coalesce(sum(VALOR), 0) from PAF_REGISTRO_A2").toDouble() - a2Antes, c.total, 1e-9);
    }
}

// Several means typed in the payments window on beans 8,49: the printer takes no payment once the
// coupon is paid and gives change out of the last one only, so each means is taken and the change
// comes out of the cash. The coupon, the stored rows, the change, the register and the A2 agree.
TEST_F(FechamentoComDescontoECF, EachMeansTakenAndTheChangeOutOfTheCash)
{
    using fechamentoecf::TMeio;
    constexpr TMeio Dinheiro = TMeio::Dinheiro, Cheque = TMeio::Cheque, Cartao = TMeio::Cartao;
    const struct {
        const char* nome;
        std::vector<fechamentoecf::TPagamentoTeclado> pagamentos;
        QStringList cupom; // the coupon's payment and change lines, in order
        QStringList linhas; // the stored rows as typed: "TIPO_DOCUMENTO VALOR TROCO"
        double troco;
    } casos[] = {
        { "card, then cash with change", { { Cartao, "2,00" }, { Dinheiro, "10,00" } },
            { "CARTAO 2,00", "DINHEIRO 10,00", "TROCO R$ 3,51" }, { "2 2.00 0.00", "0 10.00 3.51" }, 3.51 },
        { "cash, then card", { { Dinheiro, "5,00" }, { Cartao, "3,49" } }, { "DINHEIRO 5,00", "CARTAO 3,49" },
            { "0 5.00 0.00", "2 3.49 0.00" }, 0 },
        { "two cards", { { Cartao, "4,00" }, { Cartao, "4,49" } }, { "CARTAO 4,00", "CARTAO 4,49" },
            { "2 4.00 0.00", "2 4.49 0.00" }, 0 },
        { "cheque, then cash with change", { { Cheque, "3,00" }, { Dinheiro, "10,00" } },
            { "CHEQUE 3,00", "DINHEIRO 10,00", "TROCO R$ 4,51" }, { "1 3.00 0.00", "0 10.00 4.51" }, 4.51 },
        { "cheque alone", { { Cheque, "8,49" } }, { "CHEQUE 8,49" }, { "1 8.49 0.00" }, 0 },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const double a2Antes = Valor("select coalesce(sum(VALOR), 0) from PAF_REGISTRO_A2").toDouble();
        gTipoDocFiscal = 0;
        const int pedido = Vende({ { kFeijao } });
        ASSERT_GT(pedido, 0);
        {
            TModalDriver driver(20000);
            fechamentoecf::PagaNaJanela(driver, FDialogos, c.pagamentos);
            Tela->ActFechamentoCupomExecute();
            EXPECT_EQ(driver.Pending(), 0);
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        const QString coluna = QStringLiteral("select %2 from PEDIDO where ID = %1").arg(pedido);
        ASSERT_EQ(Valor(coluna.arg("CONFIRMADA")).toString(), "S");
        EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
        EXPECT_EQ(UltimoCupom().filter(QRegularExpression(QStringLiteral("^(DINHEIRO|CHEQUE|CARTAO|TROCO) "))), c.cupom)
            << UltimoCupom().join('\n').toStdString();

        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(
            QStringLiteral("select TIPO_DOCUMENTO, VALOR, TROCO from PEDIDO_FORMAPAG where IDPEDIDO = %1 order by ID")
                .arg(pedido));
        q.Open();
        QStringList linhas;
        for (; !q.Eof(); q.Next())
            linhas << QStringLiteral("%1 %2 %3")
                          .arg(q.Fields(0)->AsInteger())
                          .arg(q.Fields(1)->AsFloat(), 0, 'f', 2)
                          .arg(q.Fields(2)->AsFloat(), 0, 'f', 2);
        EXPECT_EQ(linhas, c.linhas);
        EXPECT_NEAR(Valor(coluna.arg("VALOR_TOTAL")).toDouble(), 8.49, 1e-9);
        EXPECT_NEAR(Valor(coluna.arg("VALOR_TROCO")).toDouble(), c.troco, 1e-9);
        EXPECT_NEAR(
            Valor(QStringLiteral("select sum(VALOR) from CAIXA_MOV where IDPEDIDO = %1").arg(pedido)).toDouble(), 8.49,
            1e-9);
        EXPECT_NEAR(Valor("select coalesce(sum(VALOR), 0) from PAF_REGISTRO_A2").toDouble() - a2Antes, 8.49, 1e-9);
        EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
    }
}

} // namespace fechamento_descontos
