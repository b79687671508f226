// Settlements of accounts: the remainder of a partial payment, the cash movement of a settlement
// and of its reversal, the two direct settlement statements, and the bank collection marks.
#include "core/uDmPelgrum.h"
#include "tests/support/CaixaTeste.h"

namespace {

// Runs account settlements through the data module against a real test database and checks the
// rows they leave, read back with SQL. Conta plants account 7, Salva settles or reverses it
// through the account dataset, and Restos lists the remainder accounts linked to it. The saves
// take their instructions from fields of the shared data module, and the texts compared depend on
// the global decimal separator, so both are put back after each test. The direct statements and
// bank marks are called without the dataset, and a derived fixture adds triggers that make chosen
// writes fail.
class Quitacao : public CaixaTeste {
protected:
    void TearDown() override
    {
        if (FDm) {
            FDm->sProcessoQui = FDm->sRemoveQui = FDm->sTipoConta = 0;
            FDm->sValorQuitacao = 0;
        }
        // The separator is global and one test changes it. Restoring it here works even when that
        // test stops early; expected texts such as "0,01" need the comma.
        FormatSettings.DecimalSeparator = QLatin1Char(',');
        CaixaTeste::TearDown();
    }

    // Account 7, instalment 1 of document 0000000007, due 15/12/2026.
    void Conta(double valor, double acrescimo = 0, double desconto = 0, double juros = 0, double multa = 0)
    {
        // QString::arg writes a double with a point whatever FormatSettings says, so the SQL stays
        // valid. It keeps six significant digits by default: 99.99 is exact, but 12345.67 would be
        // stored as 12345.7.
        Executa(QStringLiteral("insert into CONTAS (ID, IDCONTATO, TIPO, NUMCONTA, SERIE, DATA_VENC, VALOR_CONTA, "
                               "VALOR_ACRESCIMO, VALOR_DESCONTO, JUROS, MULTA, VALOR_QUITATO, STATUS, IDEMPRESA, "
                               "NOSSO_NUMERO) values (7, 3, 0, '0000000007', 1, '2026-12-15', %1, %2, %3, %4, %5, 0, "
                               "0, 1, 'NN7')")
                    .arg(valor)
                    .arg(acrescimo)
                    .arg(desconto)
                    .arg(juros)
                    .arg(multa));
        // The row above took its ID by hand. With the generator at 7, the next number drawn in
        // steps of one is 8, which cannot collide with it.
        Executa("set generator CONTAS_ID to 7");
    }

    // Saves the settlement (remove: its reversal) of account 7 through the account dataset.
    void Salva(double pago, int tipoConta, bool remove = false)
    {
        TDmPelgrum* dm = DmPelgrum;
        // A fatal assertion in a helper leaves only the helper: if the account does not load, the
        // calling test still runs on to its own checks.
        ASSERT_TRUE(dm->Dados_Contas(7));
        dm->sTipoConta = tipoConta;
        // Exactly one of the two flags is 1, and they must be set before the dataset is saved.
        dm->sProcessoQui = remove ? 0 : 1;
        dm->sRemoveQui = remove ? 1 : 0;
        dm->sValorQuitacao = pago;
        dm->CdsContas->Edit();
        // A settlement sets no field here. The STATUS, DATA_QUIT and VALOR_QUITATO that the tests
        // read back are filled in by the save itself, from the values set above.
        if (remove) {
            // The caller reopens the account; the paid amount stays for the cash row.
            dm->CdsContasSTATUS->SetAsInteger(0);
            dm->CdsContasDATA_QUIT->Clear();
        }
        // Not a fatal check, so the flags below are cleared even when the save fails and a later
        // save is not taken for a settlement.
        EXPECT_TRUE(GravaAlteracoes(dm->CdsContas));
        dm->sProcessoQui = dm->sRemoveQui = 0;
    }

    // The remainder accounts linked to account 7.
    QStringList Restos()
    {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText("select VALOR_CONTA, STATUS, NUMCONTA from CONTAS where IDCTAVINCULADA = 7");
        qry.Open();
        QStringList r;
        // One text per row, amount first: a remainder of 5 still open reads "5,00|0|0000000007".
        // The query has no order, which is enough while a case leaves one remainder at most.
        for (; !qry.Eof(); qry.Next())
            r << FormatFloat("0.00", qry.Fields(0)->AsFloat()) + "|" + qry.Fields(1)->AsString() + "|"
                    + qry.Fields(2)->AsString();
        return r;
    }
};

TEST_F(Quitacao, RemainderOfAPartialPayment)
{
    struct Caso {
        const char* Nome;
        double Valor, Acrescimo, Desconto, Juros, Multa, Pago;
        QStringList Restos;
    };
    // The amount expected is value + surcharge - discount - interest - fine, and a remainder is
    // opened only when less is paid. With 100, 10 and 5 it is 105, so paying 100 leaves 5,00; with
    // interest 5 and fine 2 it is 93, so paying 92 leaves 1,00.
    const Caso casos[] = {
        { "paid in full", 100, 0, 0, 0, 0, 100, {} },
        { "paid above", 100, 0, 0, 0, 0, 120, {} },
        { "one cent below", 100, 0, 0, 0, 0, 99.99, { "0,01|0|0000000007" } },
        { "surcharge and discount", 100, 10, 5, 0, 0, 100, { "5,00|0|0000000007" } },
        // Interest and fine lower the amount expected.
        { "interest and fine", 100, 0, 0, 5, 2, 93, {} },
        { "interest and fine, short", 100, 0, 0, 5, 2, 92, { "1,00|0|0000000007" } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        // Removes the previous case's remainder along with account 7, whose fixed ID is about to
        // be inserted again.
        Executa("delete from CONTAS");
        Conta(c.Valor, c.Acrescimo, c.Desconto, c.Juros, c.Multa);
        Salva(c.Pago, 0);
        EXPECT_EQ(Restos().join(' ').toStdString(), c.Restos.join(' ').toStdString());
        // The settled stamp.
        EXPECT_EQ(Valor("select STATUS from CONTAS where ID = 7").toInt(), 1);
        EXPECT_EQ(Valor("select VALOR_QUITATO from CONTAS where ID = 7").toDouble(), c.Pago);
        // The settlement day is the 10th while the account falls due on the 15th, so a mix-up of
        // the two dates would show.
        EXPECT_EQ(Valor("select count(*) from CONTAS where ID = 7 and DATA_QUIT = '2026-12-10'").toInt(), 1);
    }
    EXPECT_TRUE(Movimentos().isEmpty()); // no register open
}

TEST_F(Quitacao, CashRowsOfSettlementsAndReversals)
{
    Registro(1, "001", Hoje());
    struct Caso {
        int Tipo;
        bool Estorno;
        const char* Linha;
    };
    // Type 1 is an account to pay and debits the cash (D); type 0 is one to receive and credits it
    // (C). A reversal swaps the letter and keeps the amount. The texts are compared exactly,
    // including the spacing that differs between the two types.
    const Caso casos[] = {
        { 1, false, "PAGTO CONTA No0000000007/1VENC: 15/12/2026|CONTAS A PAGAR|D|40,00|1|2026-12-10" },
        { 0, false, "RECBTO CONTA No 0000000007/1, VENC: 15/12/2026|CONTAS A RECEBER|C|40,00|1|2026-12-10" },
        { 1, true, "ESTORNO DE CONTA No0000000007/1VENC: 15/12/2026|CONTAS A PAGAR|C|40,00|1|2026-12-10" },
        { 0, true, "ESTORNO DE CONTA No 0000000007/1, VENC: 15/12/2026|CONTAS A RECEBER|D|40,00|1|2026-12-10" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Linha);
        Executa("delete from CONTAS");
        Executa("delete from CAIXA_MOV");
        Conta(100);
        Salva(40, c.Tipo); // leaves a remainder of 60
        ASSERT_EQ(Restos().size(), 1);
        if (c.Estorno) {
            // The settlement made just above wrote its own cash row. Dropping it leaves the
            // reversal's row alone for the comparison, which also fails on any extra row.
            Executa("delete from CAIXA_MOV");
            Salva(40, c.Tipo, true);
            EXPECT_TRUE(Restos().isEmpty()); // the reversal removes the linked remainder
        }
        EXPECT_EQ(Movimentos().join('\n').toStdString(), std::string(c.Linha));
    }
}

TEST_F(Quitacao, NoCashRowWhenTheRegisterIsFromAnEarlierDayOrAnotherTerminal)
{
    // Each register misses one condition: the first is of today but of terminal 002, the second of
    // terminal 001 but of yesterday. A cash row needs both to match.
    Registro(1, "002", Hoje());
    Registro(2, "001", Ontem());
    Conta(100);
    Salva(100, 0);
    EXPECT_TRUE(Movimentos().isEmpty());
}

TEST_F(Quitacao, DirectSettlementStoresTheAmountWhateverTheRegionalSettings)
{
    Conta(100);
    Executa("insert into CONTAS (ID, IDCONTATO, TIPO, VALOR_CONTA, STATUS, IDEMPRESA, NOSSO_NUMERO) values (8, 3, 0, "
            "50, 0, 1, 'NN7')");
    // The doubled quote is SQL's escape, so the stored number is N'N. It shows that a quote in the
    // key passed below does not break the statement.
    Executa("insert into CONTAS (ID, IDCONTATO, TIPO, VALOR_CONTA, STATUS, IDEMPRESA, NOSSO_NUMERO) values (9, 3, 0, "
            "50, 0, 1, 'N''N')");
    // The semicolon is no decimal mark in SQL or in either usual format, so an amount formatted
    // with the regional setting could not pass unnoticed.
    for (QChar separador : { QLatin1Char('.'), QLatin1Char(','), QLatin1Char(';') }) {
        SCOPED_TRACE(QString(separador).toStdString());
        FormatSettings.DecimalSeparator = separador;
        // Clears the last round's results, which would otherwise satisfy the checks of this one.
        Executa("update CONTAS set VALOR_QUITATO = 0, DATA_QUIT = null");
        DmPelgrum->GravaQuitacaoDocumento(7, 12.5);
        EXPECT_EQ(Valor("select VALOR_QUITATO from CONTAS where ID = 7").toDouble(), 12.5);
        EXPECT_EQ(Valor("select count(*) from CONTAS where ID = 7 and DATA_QUIT is not null").toInt(), 1);
        // Unlike a save through the dataset, the direct statement fills in amount and date but
        // leaves STATUS at 0.
        EXPECT_EQ(Valor("select STATUS from CONTAS where ID = 7").toInt(), 0);
        EXPECT_EQ(FormatSettings.DecimalSeparator, separador); // the settings are left alone

        // The 0.75 is 18:00, which must not reach the stored date, and 12.504 is rounded to 12.50.
        DmPelgrum->GravaQuitacaoConta(EncodeDate(2026, 11, 30) + 0.75, 12.504, QStringLiteral("N'N"));
        EXPECT_EQ(Valor("select VALOR_QUITATO from CONTAS where ID = 9").toDouble(), 12.5);
        EXPECT_EQ(Valor("select count(*) from CONTAS where ID = 9 and DATA_QUIT = '2026-11-30'").toInt(), 1);
        DmPelgrum->GravaQuitacaoConta(EncodeDate(2026, 11, 29), 3.333, QStringLiteral("NN7"));
        // Accounts 7 and 8 share this number and both are updated. Each gets 3.333 rounded to
        // 3.33, hence 6.66; rounding only the total would give 6.67.
        EXPECT_EQ(Valor("select sum(VALOR_QUITATO) from CONTAS where NOSSO_NUMERO = 'NN7'").toDouble(), 6.66);
        // Two decimals as typed: 1.005 is a hair below it in binary and still rounds up.
        DmPelgrum->GravaQuitacaoDocumento(7, 1.005);
        EXPECT_EQ(Valor("select VALOR_QUITATO from CONTAS where ID = 7").toDouble(), 1.01);
    }
    EXPECT_TRUE(FDialogos.Records().isEmpty());
}

// Each bank collection mark changes its own row only (the remittance counter: the current
// company's) and is committed by the time it returns.
TEST_F(Quitacao, BankCollectionMarksWriteTheirRowReadBack)
{
    Executa("delete from BANCOS");
    Executa("insert into BANCOS (ID, NOME_BANCO, NOSSO_NUMERO) values (4, 'BANCO QUATRO', 100)");
    Executa("insert into BANCOS (ID, NOME_BANCO, NOSSO_NUMERO) values (5, 'BANCO CINCO', 200)");
    // Works whether or not the company already has a CONFIG row, and starts both counters at 10.
    for (int empresa : { 1, 2 })
        Executa(QStringLiteral("update or insert into CONFIG (ID_EMPRESA, CONT_REMESSA) values (%1, 10) "
                               "matching (ID_EMPRESA)")
                    .arg(empresa));
    Conta(100);
    Executa("insert into CONTAS (ID, IDCONTATO, TIPO, VALOR_CONTA, STATUS, IDEMPRESA, NOSSO_NUMERO) values (8, 3, 0, "
            "50, 0, 1, 'NN8')");
    auto linhas
        = [this](const char* sql) { return LinhasDaConsulta(QString::fromLatin1(sql)).join(' ').toStdString(); };

    DmPelgrum->GravaNossoNumBanco(4, 101);
    EXPECT_FALSE(gConexao->InTransaction());
    EXPECT_EQ(linhas("select ID, NOSSO_NUMERO from BANCOS order by ID"), "4|101 5|200");

    // Company 2 is current for this call alone. Company 1's counter staying at 10 proves that the
    // statement follows gIDEmpresa.
    gIDEmpresa = 2;
    DmPelgrum->GravaContadorRemessa(11);
    gIDEmpresa = 1;
    EXPECT_FALSE(gConexao->InTransaction());
    EXPECT_EQ(linhas("select ID_EMPRESA, CONT_REMESSA from CONFIG where ID_EMPRESA in (1, 2) order by ID_EMPRESA"),
        "1|10 2|11");

    DmPelgrum->GravaCobrancaImpressa(8);
    EXPECT_FALSE(gConexao->InTransaction());
    // A null mark is shown as "-", so a column never written can be told from one holding "S".
    EXPECT_EQ(linhas("select ID, trim(coalesce(BOLETO_IMPRESSO, '-')), trim(coalesce(REMESSA_ENVIADA, '-')) from "
                     "CONTAS order by ID"),
        "7|-|- 8|S|-");
    DmPelgrum->GravaCobrancaRemessa(7);
    EXPECT_FALSE(gConexao->InTransaction());
    EXPECT_EQ(linhas("select ID, trim(coalesce(BOLETO_IMPRESSO, '-')), trim(coalesce(REMESSA_ENVIADA, '-')) from "
                     "CONTAS order by ID"),
        "7|-|S 8|S|-");
    // Marked again: still "S", nothing else moves.
    DmPelgrum->GravaCobrancaRemessa(7);
    DmPelgrum->GravaCobrancaImpressa(8);
    EXPECT_EQ(linhas("select ID, trim(coalesce(BOLETO_IMPRESSO, '-')), trim(coalesce(REMESSA_ENVIADA, '-')) from "
                     "CONTAS order by ID"),
        "7|-|S 8|S|-");
    EXPECT_TRUE(FDialogos.Records().isEmpty());
}

// The failures of the remainder, of the cash movement and of the statements, made by triggers of
// a database of this fixture's own.
class QuitacaoFalhas : public Quitacao {
protected:
    // A separate database keeps the failing triggers away from the tests that expect these writes
    // to succeed.
    QString Banco() override { return BancoProprio(QStringLiteral("quitacao_falhas.fdb")); }
    void SetUp() override
    {
        Quitacao::SetUp();
        // The triggers stay in the database file between tests of this fixture, and creating them
        // twice would fail on the existing names, so it is done once per process.
        static bool feito = false;
        if (feito)
            return;
        feito = true;
        Executa("create exception E_TESTE 'falha de teste'");
        // Only a remainder carries IDCTAVINCULADA, so the plain inserts of the tests still go
        // through.
        Executa("create trigger T_CONTAS_RESTO for CONTAS before insert as begin "
                "if (new.IDCTAVINCULADA is not null) then exception E_TESTE; end");
        // Fires on update only: a row can be inserted with 666 already in it and then refuses
        // every change that keeps that amount.
        Executa("create trigger T_CONTAS_666 for CONTAS before update as begin "
                "if (new.VALOR_QUITATO = 666) then exception E_TESTE; end");
        Executa("create trigger T_CAIXA_MOV for CAIXA_MOV before insert as begin "
                "if (new.ORIGEM starting with 'CONTAS') then exception E_TESTE; end");
    }
};

TEST_F(QuitacaoFalhas, FailuresAreShownNotSwallowed)
{
    // Without an open register no cash row would be attempted, and the second error would never
    // appear.
    Registro(1, "001", Hoje());
    Conta(100);
    FDialogos.ExpectContaining(mtError, QStringLiteral("Erro ao gravar o saldo restante da conta: "));
    FDialogos.ExpectContaining(mtError, QStringLiteral("Erro ao gravar o movimento de caixa da conta: "));
    // Paying 40 of 100 calls for both a remainder and a cash row, so one save meets both failures.
    // Salva also expects the save itself to report success.
    Salva(40, 0);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(FDialogos.Records().at(0).Text.contains(QStringLiteral("falha de teste")));
    // The settlement itself is saved.
    EXPECT_EQ(Valor("select STATUS from CONTAS where ID = 7").toInt(), 1);

    FDialogos.ExpectContaining(mtError, QStringLiteral("falha de teste"));
    DmPelgrum->GravaQuitacaoDocumento(7, 666); // shown, not passed on
    EXPECT_EQ(FDialogos.Pending(), 0);
    // The statement by bank number lets the exception reach its caller, where the one by account
    // ID showed a message instead.
    EXPECT_THROW(DmPelgrum->GravaQuitacaoConta(Hoje(), 666, QStringLiteral("NN7")), Exception);
}

// The bank collection marks pass a refusal of the database on, without a message.
TEST_F(QuitacaoFalhas, BankCollectionMarksPassFailuresOn)
{
    // An account the test's trigger refuses to update.
    Executa("insert into CONTAS (ID, IDCONTATO, TIPO, VALOR_CONTA, VALOR_QUITATO, STATUS, IDEMPRESA) values (8, 3, 0, "
            "50, 666, 0, 1)");
    // The mark writes another column, but the row's paid amount is still 666, so the update
    // trigger refuses it.
    EXPECT_THROW(DmPelgrum->GravaCobrancaImpressa(8), Exception);
    EXPECT_THROW(DmPelgrum->GravaCobrancaRemessa(8), Exception);
    // A refused mark must not leave its transaction open, nor, as read below, either column
    // written.
    EXPECT_FALSE(gConexao->InTransaction());
    EXPECT_EQ(Valor("select count(*) from CONTAS where ID = 8 and BOLETO_IMPRESSO is null and REMESSA_ENVIADA is null")
                  .toInt(),
        1);
    EXPECT_TRUE(FDialogos.Records().isEmpty());
}

} // namespace
