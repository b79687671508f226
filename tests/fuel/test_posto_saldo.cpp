// The day's remaining balance on the printer's date: the litres a nozzle's meters show beyond its
// dispensings registered in the gap between them, its discontinuities resolved and its held
// dispensings moved; nothing more on a second run.

#include "core/uLibrary.h"
#include "tests/fuel/ECFPostoTeste.h"

namespace {

class SaldoPosto : public ECFPostoTeste {
protected:
    // A dispensing of 10 December 2026 at that time.
    void Abastecimento(int id, const char* bico, double fim, double litros, int status, const char* hora)
    {
        Executa(QStringLiteral("insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, PRECO_UNIT, "
                               "VALOR_TOTAL, STATUS_ABASTEC, DATA_ABAST, HORA_ABASTEC, IDPRODUTO, REMANECENTE, "
                               "AUTOMATICO) values (%1, '%2', %3, %4, 6.19, 0, %5, '2026-12-10', '2026-12-10 %6', "
                               "10, 'N', 'N')")
                    .arg(id)
                    .arg(QLatin1String(bico))
                    .arg(fim)
                    .arg(litros)
                    .arg(status)
                    .arg(QLatin1String(hora)));
    }
    // A held dispensing of the nozzle's product.
    void Retido(int id, const char* bico, int produto, double fim, double litros)
    {
        Executa(QStringLiteral("insert into ABAST_PENDENTE (ID, NUM_BICO, ENCERRANTE, LITROS, PRECO_UNIT, "
                               "VALOR_TOTAL, STATUS_ABASTEC, DATA_ABAST, HORA_ABASTEC, IDPRODUTO, REMANECENTE, "
                               "AUTOMATICO) values (%1, '%2', %3, %4, 6.19, 0, 1, '2026-12-10', '2026-12-10 "
                               "15:00:00', %5, 'N', 'N')")
                    .arg(id)
                    .arg(QLatin1String(bico))
                    .arg(fim)
                    .arg(litros)
                    .arg(produto));
    }
    // Nozzle, meter, litres, status, generated, automatic of every dispensing, in meter order.
    QString Linhas()
    {
        QStringList r;
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(QStringLiteral(
            "select num_bico, encerrante, litros, status_abastec, remanecente, automatico from abastecimentos "
            "order by num_bico, encerrante, id"));
        for (qry.Open(); !qry.Eof(); qry.Next()) {
            QStringList c;
            for (int i = 0; i < 6; ++i)
                c << qry.Fields(i)->AsString().trimmed();
            r << c.join(QLatin1Char('|'));
        }
        return r.join(QLatin1Char('\n'));
    }
    // The rows the run wrote (every id above the fixture's) carry their signature.
    bool AssinadosDepoisDe(int ultimo)
    {
        DmPosto->Dados_Abastecimentos(-1, -1);
        TClientDataSet* c = DmPosto->CdsAbastecimentos;
        int n = 0;
        for (c->First(); !c->Eof(); c->Next())
            if (DmPosto->CdsAbastecimentosID->AsInteger() > ultimo) {
                ++n;
                if (DmPosto->CdsAbastecimentosMD5REGISTRO->AsString() != GeraMD5Registro(c))
                    return false;
            }
        return n > 0;
    }
};

// Nozzle "01" starts the day at 1000: 20 litres sold up to 1020, then a pump dispensing from 1030
// to 1050 still pending, so 10 litres went out unrecorded between them; a discontinuity of it
// waits and a dispensing of 20 litres up to 1070 is held behind it. Nozzle "02" has no gap but a
// held dispensing of 5 litres.
TEST_F(SaldoPosto, GapFilledDiscontinuityResolvedHeldRowsMovedAndASecondRunAddsNothing)
{
    Abastecimento(1, "01", 1020, 20, 4, "08:00:00");
    Abastecimento(2, "01", 1050, 20, 1, "12:00:00");
    Executa(QStringLiteral("insert into BICO_PERDAS (ID, NUMBICO, VOLUME, PENDENTE, EF, TRAVA_ABAST, EA) values "
                           "(1, '01', 10, 'S', 1020, 'S', 1030)"));
    Retido(1, "01", 10, 1070, 20);
    Retido(2, "02", 11, 2005, 5);

    EXPECT_FALSE(DmPosto->GeraCupomSaldoRemanescente(true));

    EXPECT_EQ(Linhas(),
        QStringLiteral("01|1020|20|4|N|N\n"
                       "01|1030|10|1|S|S\n" // the gap, generated
                       "01|1050|20|1|N|N\n"
                       "01|1070|20|1|N|N\n" // held, moved
                       "02|2005|5|1|N|N"));
    EXPECT_EQ(Valor("select pendente from bico_perdas where id = 1").toString(), QStringLiteral("N"));
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from abast_pendente")), 0);
    EXPECT_TRUE(AssinadosDepoisDe(2));
    // The generated 10 litres and the moved dispensings leave stock; the fixture's own rows were
    // not registered through the module.
    EXPECT_EQ(Estoque(10), std::make_pair(970.0, 970.0));
    EXPECT_EQ(Estoque(11), std::make_pair(995.0, 995.0));

    const QString antes = Linhas();
    EXPECT_FALSE(DmPosto->GeraCupomSaldoRemanescente(true));
    EXPECT_EQ(Linhas(), antes);
    EXPECT_EQ(Estoque(10), std::make_pair(970.0, 970.0));
}

// A balance the gaps cannot explain generates nothing, and a nozzle without a gap still has its
// discontinuity resolved only when it had a balance.
TEST_F(SaldoPosto, NoGapNoDispensing)
{
    Abastecimento(1, "01", 1020, 20, 1, "08:00:00");
    Executa(QStringLiteral("insert into BICO_PERDAS (ID, NUMBICO, VOLUME, PENDENTE, EF, TRAVA_ABAST, EA) values "
                           "(1, '03', 1, 'S', 3000, 'N', 3001)"));
    EXPECT_FALSE(DmPosto->GeraCupomSaldoRemanescente(false));
    EXPECT_EQ(Linhas(), QStringLiteral("01|1020|20|1|N|N"));
    // Nozzle "03" never moved: no balance, its discontinuity stays.
    EXPECT_EQ(Valor("select pendente from bico_perdas where id = 1").toString(), QStringLiteral("S"));
}

// A meter that ran back (1000 to 1020, then a dispensing starting at 1015) is a backward gap: the
// run stops there and registers no dispensing of negative litres, which would put fuel back in
// stock.
TEST_F(SaldoPosto, BackwardGapRegistersNothing)
{
    Abastecimento(1, "01", 1020, 20, 1, "08:00:00");
    Abastecimento(2, "01", 1035, 20, 1, "09:00:00");
    EXPECT_FALSE(DmPosto->GeraCupomSaldoRemanescente(true));
    EXPECT_EQ(Linhas(), QStringLiteral("01|1020|20|1|N|N\n01|1035|20|1|N|N"));
    EXPECT_EQ(Estoque(10), std::make_pair(1000.0, 1000.0));
}

} // namespace
