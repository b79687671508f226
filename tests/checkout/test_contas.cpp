// Instalments of a credit payment: one account row per instalment, due on the days of the payment
// means' list, read back per order.
#include "platform/sys/Format.h"
#include "tests/support/CheckoutTeste.h"

namespace {

using Contas = CheckoutTeste;

QString Dia(TDateTime d)
{
    return FormatDateTime("yyyy-mm-dd", d);
}

TEST_F(Contas, InstalmentsDueOnTheDaysOfTheList)
{
    struct Caso {
        const char* Lista;
        int Parcelas;
        QStringList Vencimentos;
    };
    const Caso casos[] = {
        { "30/60/90", 3, { "2024-02-09", "2024-03-10", "2024-04-09" } },
        // A short list repeats its last entry.
        { "30/60", 3, { "2024-02-09", "2024-03-10", "2024-03-10" } },
        // A count below one still gives the one instalment the amount is owed in.
        { "30", 0, { "2024-02-09" } },
        { "15", -2, { "2024-01-25" } },
    };
    TDmPelgrum* dm = Dm();
    int pedido = 56;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Lista);
        ++pedido;
        ASSERT_TRUE(dm->Gerar_Contas(
            0, pedido, 0, 5, c.Parcelas, c.Lista, "JOSE", "12345678909", EncodeDate(2024, 1, 10), 100));
        EXPECT_FALSE(dm->CdsContas->Active());
        ASSERT_TRUE(dm->Dados_ContasPedido(pedido, 0));
        dm->CdsContasAux->SetIndexFieldNames("SERIE");
        QStringList vencimentos, series;
        for (dm->CdsContasAux->First(); !dm->CdsContasAux->Eof(); dm->CdsContasAux->Next()) {
            vencimentos << Dia(dm->CdsContasAux->FieldByName("DATA_VENC")->AsDateTime());
            series << dm->CdsContasAux->FieldByName("SERIE")->AsString();
            EXPECT_EQ(
                dm->CdsContasAux->FieldByName("NUMCONTA")->AsString(), ZerosEsquerda(QString::number(pedido), 10));
            EXPECT_EQ(dm->CdsContasAux->FieldByName("VALOR_CONTA")->AsFloat(), 100);
            EXPECT_EQ(dm->CdsContasAux->FieldByName("IDCONTATO")->AsInteger(), 5);
            EXPECT_EQ(dm->CdsContasAux->FieldByName("CONTATO")->AsString(), "JOSE");
            EXPECT_EQ(dm->CdsContasAux->FieldByName("DOC_CONTATO")->AsString(), "12345678909");
            EXPECT_EQ(dm->CdsContasAux->FieldByName("STATUS")->AsInteger(), 0);
            EXPECT_EQ(dm->CdsContasAux->FieldByName("IDEMPRESA")->AsInteger(), 1);
            EXPECT_EQ(Dia(dm->CdsContasAux->FieldByName("DATA_LANC")->AsDateTime()), "2026-12-10");
        }
        EXPECT_EQ(vencimentos, c.Vencimentos);
        QStringList esperadas;
        for (int i = 1; i <= c.Vencimentos.size(); ++i)
            esperadas << QString::number(i);
        EXPECT_EQ(series, esperadas);
        // Payable rows of the same order are another kind.
        EXPECT_FALSE(dm->Dados_ContasPedido(pedido, 1));
    }
}

// A list that is not made of day numbers is reported, and no row at all is written.
TEST_F(Contas, BadDayListIsReportedAndWritesNothing)
{
    TDmPelgrum* dm = Dm();
    for (const char* lista : { "", "30/x/90", "trinta" }) {
        SCOPED_TRACE(lista);
        FDialogos.ExpectContaining(mtWarning, QStringLiteral("As parcelas do pedido 9 não foram geradas."));
        EXPECT_FALSE(dm->Gerar_Contas(0, 9, 0, 5, 3, lista, "JOSE", "", EncodeDate(2024, 1, 10), 100));
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Valor("select count(*) from CONTAS").toInt(), 0);
    }
}

} // namespace
