// The cash register of the main data module: open-register lookups, balance, movement insert and
// the daily closing, two terminals sharing one server database, and the supervisor release.
#include "app/uModulosDados.h"
#include "checkout/uFrmLiberacao.h"
#include "core/uDmPelgrum.h"
#include "tests/support/CaixaTeste.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

using Caixa = CaixaTeste;

TEST_F(Caixa, OpenRegisterLookupIsThisTerminalsAndBindsItsValues)
{
    // Junk goes into both out-parameters first, so the empty name and zero date expected below
    // prove that a false answer still clears them.
    QString operador = QStringLiteral("lixo");
    TDateTime data = 1;
    EXPECT_FALSE(DmPelgrum->VerificaCaixaAberto(operador, data));
    EXPECT_EQ(operador, QString());
    EXPECT_EQ(data, TDateTime());
    EXPECT_TRUE(DmPelgrum->VerificaUltimoCaixaAberto()); // empty table

    Registro(1, "002", Hoje(), 2);
    Registro(2, "001", Ontem(), 2, true);
    EXPECT_FALSE(DmPelgrum->VerificaCaixaAberto(operador, data)); // another terminal's, and a closed one
    // The same call answered true on the empty table; with rows present and none of them open for
    // this terminal it answers false.
    EXPECT_FALSE(DmPelgrum->VerificaUltimoCaixaAberto());

    // The open register is yesterday's: the lookup is not limited to today and hands back the
    // opening date. Operator 2 comes back by name, SUPER.
    Registro(3, "001", Ontem(), 2);
    ASSERT_TRUE(DmPelgrum->VerificaCaixaAberto(operador, data));
    EXPECT_EQ(operador, QStringLiteral("SUPER"));
    EXPECT_EQ(data, Ontem());

    // A terminal number with a quote is a value, not SQL.
    DmPelgrum->PAFECF->gCaixa = QStringLiteral("0'1");
    // Pasted into the statement, the quote would end the literal early and break the SQL; bound,
    // it simply matches no register.
    EXPECT_FALSE(DmPelgrum->VerificaCaixaAberto(operador, data));
}

// The balance is credits minus debits of the register that matches terminal and date and is still
// open; when any of these fails the answer is 0, not an error.
TEST_F(Caixa, BalanceOfTheTerminalsOpenRegister)
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    EXPECT_EQ(paf->RetornaSaldoCaixa("001", Hoje()), 0); // no register
    Registro(1, "001", Hoje());
    EXPECT_EQ(paf->RetornaSaldoCaixa("001", Hoje()), 0); // no movement
    Movimento(1, 1, Hoje(), "C", 100);
    Movimento(2, 1, Hoje(), "C", 50.1);
    EXPECT_DOUBLE_EQ(paf->RetornaSaldoCaixa("001", Hoje()), 150.1); // credits only
    Movimento(3, 1, Hoje(), "D", 30.05);
    // 100 + 50.10 - 30.05 = 120.05.
    EXPECT_DOUBLE_EQ(paf->RetornaSaldoCaixa("001", Hoje()), 120.05);
    EXPECT_EQ(paf->RetornaSaldoCaixa("002", Hoje()), 0);
    EXPECT_EQ(paf->RetornaSaldoCaixa("001", Ontem()), 0);
    // Terminal and date both match here and there is a credit of 10, so the 0 below can only come
    // from the register being closed.
    Registro(2, "001", Ontem(), 1, true);
    Movimento(4, 2, Ontem(), "C", 10);
    EXPECT_EQ(paf->RetornaSaldoCaixa("001", Ontem()), 0); // closed
}

TEST_F(Caixa, MovementInsertGoesToTheCurrentRegisterDatedToday)
{
    Registro(5, "001", Ontem());
    // Grava_MovCaixa is given no register: it writes to the one loaded here, which is why the row
    // below carries ID 5.
    ASSERT_TRUE(DmPelgrum->Dados_Caixa(Ontem(), true));
    EXPECT_TRUE(DmPelgrum->Grava_MovCaixa(QString(60, QLatin1Char('H')), "CONTAS A RECEBER", "C", Currency(12.5)));
    // The 60-letter history is stored cut to 50, and the date is today's although the register was
    // opened yesterday.
    EXPECT_EQ(Movimentos(), QStringList { QString(50, QLatin1Char('H')) + "|CONTAS A RECEBER|C|12,50|5|2026-12-10" });
    // toInt() gives 0 for a null too, so this holds whether the column is null or zero: the
    // movement belongs to no order.
    EXPECT_EQ(Valor("select IDPEDIDO from CAIXA_MOV").toInt(), 0);
    // A statement that fails answers False with the reason, and shows nothing.
    QString erro;
    // The two-letter "CC" makes the insert fail; the other calls pass a single C or D there.
    EXPECT_FALSE(DmPelgrum->Grava_MovCaixa("X", "MOVIMENTO", "CC", Currency(1), &erro));
    EXPECT_FALSE(erro.isEmpty());
}

TEST_F(Caixa, DailyClosing)
{
    // Opened today with 100, a cash-out of 30 and the closing withdrawal of what was counted.
    Registro(1, "001", Hoje());
    Movimento(1, 1, Hoje(), "C", 100);
    Movimento(2, 1, Hoje(), "D", 30);
    Movimento(3, 1, Hoje(), "D", 70);
    // The zero date still closes the register opened today. The counts add up to 50 + 10 + 5 + 5 =
    // 70, the amount of the withdrawal above, so the movements come to 100 - 30 - 70 = 0.
    DmPelgrum->GravaFechamentoCaixaDiario(0, 50, 10, 5, 5);
    EXPECT_EQ(Valor("select FECHADO from CAIXA where ID = 1").toString(), "S");
    EXPECT_EQ(Valor("select count(*) from CAIXA where ID = 1 and DATA_FECHAMENTO = '2026-12-10'").toInt(), 1);
    EXPECT_EQ(Valor("select VALOR_FECHAMENTO from CAIXA where ID = 1").toDouble(), 0); // the count matched
    for (const auto& [coluna, valor] : { std::pair { "VALOR_DINHEIRO", 50 }, std::pair { "VALOR_CARTAO", 10 },
             std::pair { "VALOR_CHEQUE", 5 }, std::pair { "VALOR_OUTROS", 5 } })
        EXPECT_EQ(
            Valor(QStringLiteral("select %1 from CAIXA where ID = 1").arg(QLatin1String(coluna))).toDouble(), valor)
            << coluna;
    // Counted more than the movements explain: negative.
    Registro(2, "001", Hoje());
    Movimento(4, 2, Hoje(), "C", 100);
    Movimento(5, 2, Hoje(), "D", 120);
    DmPelgrum->GravaFechamentoCaixaDiario(Hoje(), 120, 0, 0, 0);
    // The stored figure is what the movements leave, 100 - 120 = -20; the counted 120 enters it
    // through the withdrawal row, not through the argument.
    EXPECT_EQ(Valor("select VALOR_FECHAMENTO from CAIXA where ID = 2").toDouble(), -20);
    // No open register of that date: nothing happens.
    DmPelgrum->GravaFechamentoCaixaDiario(Ontem(), 1, 1, 1, 1);
    // The two are registers 1 and 2, closed above.
    EXPECT_EQ(Valor("select count(*) from CAIXA where FECHADO = 'S'").toInt(), 2);
}

// Two terminals on one server database, each with its own connection and module, as two
// machines would have them.
TEST(CaixaServidor, ClosingOneTerminalLeavesTheOtherTerminalsRegisterAndRows)
{
    QString porque;
    // With no server the test fails with the reason instead of being skipped, so a run cannot pass
    // without having checked the two terminals.
    if (!EnsureTestServer(&porque))
        GTEST_FAIL() << porque.toStdString();
    const QString banco = NewServerDatabase(QStringLiteral("caixa_terminais.fdb"));
    QTemporaryDir pasta;
    SetProgramFolder(pasta.path());
    // A fixed clock keeps openings, movements and lookups on one date, even in a run that crosses
    // midnight.
    FreezeClock(EncodeDate(2026, 12, 10) + EncodeTime(18, 0, 0, 0));
    TScriptedDialogs dialogos;
    struct Terminal {
        std::unique_ptr<TSQLConnection> Conexao;
        // Declared after the connection, so it is destroyed before it: members go in reverse
        // order, and the module must not outlive its connection.
        std::unique_ptr<TDmPelgrum> Dm;
    };
    Terminal t[2];
    TGlobalTeste<TSQLConnection*> usaConexao(gConexao);
    TGlobalTeste<TDmPelgrum*> usaDm(DmPelgrum);
    const char* numeros[] = { "001", "002" };
    // The code under test reaches its terminal through the globals gConexao and DmPelgrum. Both
    // have to change together, or one terminal's module would run beside the other's connection.
    auto usa = [&](int i) {
        usaConexao.Instala(t[i].Conexao.get());
        usaDm.Instala(t[i].Dm.get());
    };
    for (int i = 0; i < 2; ++i) {
        t[i].Conexao = OpenServerDatabase(banco);
        // The connection is made current before the module is created, so each module is built
        // while gConexao is its own terminal's.
        usaConexao.Instala(t[i].Conexao.get());
        t[i].Dm = CriaDmPelgrum();
        t[i].Dm->PAFECF->gCaixa = QLatin1String(numeros[i]);
    }
    gIDEmpresa = 1;
    usa(0);
    // IDs 1 and 2 are the operators put on the registers below (i + 1), which is how the lookup
    // later answers ANA for 001 and BIA for 002.
    gConexao->ExecuteDirect("insert into USUARIOS (ID, USUARIO, ATIVO, TIPO_USUARIO, ID_PERFIL) values (1, 'ANA', 'T', "
                            "0, 1)");
    gConexao->ExecuteDirect("insert into USUARIOS (ID, USUARIO, ATIVO, TIPO_USUARIO, ID_PERFIL) values (2, 'BIA', 'T', "
                            "0, 1)");
    // Each terminal opens its register today and moves money through it.
    const double movimentos[2][2] = { { 100, 40 }, { 500, 75 } };
    for (int i = 0; i < 2; ++i) {
        usa(i);
        TDmPelgrum* dm = DmPelgrum;
        // No register exists yet, so the result is not checked; the call prepares the dataset for
        // the Append. After the save the register is loaded again, because the movements go to the
        // loaded one.
        dm->Dados_Caixa(DataAtual(), true);
        dm->CdsCaixa->Append();
        dm->CdsCaixaIDFUNC->SetAsInteger(i + 1);
        dm->CdsCaixaCAIXA->SetAsString(QLatin1String(numeros[i]));
        dm->CdsCaixaIDOPERADOR->SetAsInteger(i + 1);
        ASSERT_TRUE(GravaAlteracoes(dm->CdsCaixa));
        ASSERT_TRUE(dm->Dados_Caixa(DataAtual(), true));
        // On the second pass 001's register of the same day is already in the table, so a count of
        // 1 shows that the load filters by terminal.
        EXPECT_EQ(dm->CdsCaixa->RecordCount(), 1);
        ASSERT_TRUE(dm->Grava_MovCaixa("SUPRIMENTO DE CAIXA", "MOVIMENTO", "C", Currency(movimentos[i][0])));
        ASSERT_TRUE(dm->Grava_MovCaixa("SANGRIA DE CAIXA- MOTIVO: ", "MOVIMENTO", "D", Currency(movimentos[i][1])));
    }
    // Each terminal sees only its own register and rows.
    for (int i = 0; i < 2; ++i) {
        // This needs a loop of its own: in the one above, 001 did its reading before 002 had
        // written anything. The balances expected are 100 - 40 = 60 and 500 - 75 = 425.
        usa(i);
        QString operador;
        TDateTime data;
        ASSERT_TRUE(DmPelgrum->VerificaCaixaAberto(operador, data));
        EXPECT_EQ(operador, QLatin1String(i == 0 ? "ANA" : "BIA"));
        DmPelgrum->Dados_Caixa_Aberto();
        EXPECT_EQ(DmPelgrum->CdsCaixa->RecordCount(), 1);
        EXPECT_EQ(DmPelgrum->CdsCaixaCAIXA->AsString(), QLatin1String(numeros[i]));
        ASSERT_TRUE(DmPelgrum->Dados_CaixaMov(DataAtual()));
        EXPECT_EQ(DmPelgrum->CdsCaixaMov->RecordCount(), 2);
        EXPECT_DOUBLE_EQ(DmPelgrum->PAFECF->RetornaSaldoCaixa(QLatin1String(numeros[i]), DataAtual()),
            movimentos[i][0] - movimentos[i][1]);
    }
    // Terminal 001 closes with its count of 60: its totals ignore 002's rows.
    usa(0);
    DmPelgrum->GravaFechamentoCaixaDiario(DataAtual(), 60, 0, 0, 0);
    // The query runs on whatever gConexao is at the moment of the call, so the last usa() decides
    // which terminal's connection answers.
    auto valor = [](const QString& sql) {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(sql);
        qry.Open();
        return qry.Fields(0)->AsString();
    };
    EXPECT_EQ(valor("select FECHADO from CAIXA where CAIXA = '001'"), "S");
    // No withdrawal of the count was recorded here, so the figure stays at 100 - 40 = 60; in
    // DailyClosing that row brought it to 0.
    EXPECT_EQ(valor("select VALOR_FECHAMENTO from CAIXA where CAIXA = '001'").toDouble(), 60);
    usa(1);
    EXPECT_EQ(valor("select FECHADO from CAIXA where CAIXA = '002'"), "N");
    EXPECT_EQ(valor("select count(*) from CAIXA where CAIXA = '002' and DATA_FECHAMENTO is null"), "1");
    EXPECT_EQ(valor("select VALOR_FECHAMENTO from CAIXA where CAIXA = '002'").toDouble(), 0);
    // Still its one credit and one debit: 001's closing neither added nor removed a row here.
    EXPECT_EQ(valor("select count(*) from CAIXA_MOV m join CAIXA c on c.ID = m.ID_CAIXA where c.CAIXA = '002'"), "2");
    QString operador;
    TDateTime data;
    EXPECT_TRUE(DmPelgrum->VerificaCaixaAberto(operador, data));
    EXPECT_DOUBLE_EQ(DmPelgrum->PAFECF->RetornaSaldoCaixa("002", DataAtual()), 425);
    EXPECT_TRUE(dialogos.Records().isEmpty());

    // Each module is destroyed before its connection and while gConexao is that connection.
    // Afterwards gConexao is restored, since it would otherwise point at a destroyed object.
    usaDm.Restaura();
    for (Terminal& x : t) {
        usaConexao.Instala(x.Conexao.get());
        x.Dm.reset();
        x.Conexao.reset();
    }
    usaConexao.Restaura();
    // The company, the clock and the program folder are process-wide and would carry over into
    // later tests.
    gIDEmpresa = 0;
    UnfreezeClock();
    SetProgramFolder(QString());
}

// ---- Supervisor release

class Liberacao : public CaixaTeste {
protected:
    static void Tecla(QWidget* w, int tecla)
    {
        QKeyEvent ev(QEvent::KeyPress, tecla, Qt::NoModifier);
        // sendEvent delivers straight to the widget and returns once the key is handled, so no
        // focus is needed and the caller can check the result on its next line.
        QCoreApplication::sendEvent(w, &ev);
    }
    // Types the name and password and presses Enter in the password field.
    static void Tenta(TFrmLiberacao* j, const QString& usuario, const QString& senha)
    {
        j->EdtUsuario->setText(usuario);
        j->EdtSenha->setText(senha);
        Tecla(j->EdtSenha, Qt::Key_Return);
    }
};

TEST_F(Liberacao, WhoReleasesAndWhoDoesNot)
{
    struct Caso {
        const char* Usuario;
        const char* Senha;
        const char* Aviso; // the warning, when one comes
        bool Liberado;
        int ID;
    };
    const Caso casos[] = {
        { "admin", "719", nullptr, true, 1 }, // name without regard to case, type 0
        { "Super", "Chefe", nullptr, true, 2 }, // type 1
        { "CAIXA2", "abc", "A liberação deve ser realizada por um administrador ou supervisor!", false, 0 },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Usuario);
        TFrmLiberacao janela;
        EXPECT_EQ(janela.windowTitle(), QStringLiteral("Liberação"));
        EXPECT_EQ(janela.EdtSenha->echoMode(), QLineEdit::Password);
        // Expected warnings and the driver's action are set up before exec(), which blocks until
        // the window closes; the attempt itself runs inside that modal loop.
        if (c.Aviso)
            FDialogos.Expect(mtWarning, QString::fromUtf8(c.Aviso));
        TModalDriver driver;
        driver.OnNext<TFrmLiberacao>([&](TFrmLiberacao* j) { Tenta(j, c.Usuario, c.Senha); });
        janela.exec();
        EXPECT_EQ(janela.sOk, c.Liberado);
        // A refused user leaves the ID at 0, so a caller never gets the ID of someone who could
        // not release.
        EXPECT_EQ(janela.sIDUsuario, c.ID);
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
}

TEST_F(Liberacao, FailedAttemptsKeepTheWindowOpenAndEscGivesNoRelease)
{
    TFrmLiberacao janela;
    FDialogos.Expect(mtWarning, QStringLiteral("Usuário não encontrado. Tente novamente!"));
    FDialogos.Expect(mtWarning, QStringLiteral("Senha Inválida. Tente novamente!")); // case matters
    FDialogos.Expect(mtWarning, QStringLiteral("Senha Inválida. Tente novamente!")); // empty password
    bool abertaAposFalhas = false;
    TModalDriver driver;
    // All three attempts go through the same window, each replacing the text of the one before: an
    // unknown name, the right password in the wrong case, and an empty password.
    driver.OnNext<TFrmLiberacao>([&](TFrmLiberacao* j) {
        Tenta(j, "NINGUEM", "719");
        Tenta(j, "SUPER", "chefe");
        Tenta(j, "SUPER", "");
        // Read inside the callback, because once exec() has returned the window is closed whatever
        // the failures did.
        abertaAposFalhas = j->isVisible();
        // Esc is what ends exec() here, and it must leave sOk false and the ID at 0.
        Tecla(j->EdtSenha, Qt::Key_Escape);
    });
    janela.exec();
    EXPECT_TRUE(abertaAposFalhas);
    EXPECT_FALSE(janela.sOk);
    EXPECT_EQ(janela.sIDUsuario, 0);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

} // namespace
