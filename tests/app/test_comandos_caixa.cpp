// The main window's register commands, driven headless: the sale-screen gate, cash-out and
// cash-in with their boxes and rows, opening and closing the register.
#include "app/uFrmPrincipalNFCe.h"
#include "checkout/uFrmAbreCaixa.h"
#include "checkout/uFrmLiberacao.h"
#include "core/uDmPelgrum.h"
#include "core/uFrmMensageemProd.h"
#include "platform/ui/UiTesting.h"
#include "tests/support/CaixaTeste.h"
#include "tests/support/LinhaPresaTeste.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

namespace {

// Drives the main window through sales, cash-out, cash-in, opening and closing, then compares the
// rows left in CAIXA and CAIXA_MOV with the expected text. A case first queues the answers:
// FDialogos holds the messages to expect and TModalDriver the actions for the windows. The
// queueing has to come before the click, because a modal window blocks the command until something
// answers it. The fixture also sets values shared by the whole program, such as the current
// operator and the hook for the sale screen, so it puts them in place for each test.
const QString cSemImpressora = QStringLiteral("Impressora não encontrada. Defina em Configuraçòes de cupom");

class Comandos : public CaixaTeste {
protected:
    void SetUp() override
    {
        CaixaTeste::SetUp();
        FTipoDoc.Guarda();
        FJanela = std::make_unique<TFrmPrincipalNFCe>();
        FJanela->Timer1->stop(); // no start sequence here
        TFuncoesPAF* paf = DmPelgrum->PAFECF;
        // The cases depend on this operator: a register opened by operator 2 counts as somebody
        // else's, and ADMIN is the name that the opening and closing messages show.
        paf->gOperador = QStringLiteral("ADMIN");
        paf->gIDOperador = 1;
        paf->gValorSangria = 0;
        paf->sControleECFAtivo = 0;
        // The hook counts how often the sale screen would open. It is static and captures this
        // fixture, so TearDown has to clear it before the fixture is destroyed.
        TFrmPrincipalNFCe::OnAbreTelaVenda = [this] { ++FTelasVenda; };
    }
    void TearDown() override
    {
        TFrmPrincipalNFCe::OnAbreTelaVenda = nullptr;
        FJanela.reset();
        FTipoDoc.Restaura();
        CaixaTeste::TearDown();
    }

    // Answers the next text box, checking its title, prompt and first text; null cancels it.
    static TModalDriver::TAction Caixa(
        const QString& titulo, const QString& prompt, const QString& inicial, const char* resposta)
    {
        // The lambda runs later, inside the command, so it copies its arguments. The answer is
        // copied as a bare pointer, which is why callers pass string literals or null.
        return [=](QWidget* w) {
            auto* caixa = qobject_cast<QInputDialog*>(w);
            // A failed ASSERT returns from this lambda, not from the test, so the command carries
            // on with the box unanswered by this action.
            ASSERT_NE(caixa, nullptr) << TModalDriver::Describe(w).toStdString();
            EXPECT_EQ(caixa->windowTitle(), titulo);
            EXPECT_EQ(caixa->labelText(), prompt);
            EXPECT_EQ(caixa->textValue(), inicial);
            // Null and an empty string are different answers: null cancels the box, while ""
            // accepts it with no text.
            if (!resposta) {
                caixa->reject();
                return;
            }
            caixa->setTextValue(QString::fromUtf8(resposta));
            caixa->accept();
        };
    }

    // QLineEdit emits textEdited for a user's typing but not for setText, so the signal is sent by
    // hand; otherwise handlers connected to it would not run.
    static void Escreve(QLineEdit* e, const QString& texto)
    {
        e->setText(texto);
        emit e->textEdited(texto);
    }

    // The supervisor's release of the closing, answered with that user and password.
    static TModalDriver::TAction Libera(const char* usuario, const char* senha)
    {
        return [=](QWidget* w) {
            auto* j = qobject_cast<TFrmLiberacao*>(w);
            ASSERT_NE(j, nullptr) << TModalDriver::Describe(w).toStdString();
            j->EdtUsuario->setText(QLatin1String(usuario));
            j->EdtSenha->setText(QLatin1String(senha));
            // The release is submitted as a cashier would do it, with Enter in the password field,
            // so that field's key handling is exercised too.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(j->EdtSenha, &enter);
        };
    }

    // The closing's count: cash and card typed, then confirmed.
    static TModalDriver::TAction Conta(const char* dinheiro, const char* cartao)
    {
        // The amounts go through Escreve so that the window sees them as typed. The click comes
        // last, because the confirmation and the messages after it are raised from there.
        return [=](QWidget* w) {
            auto* j = qobject_cast<TFrmFechaCaixa*>(w);
            ASSERT_NE(j, nullptr) << TModalDriver::Describe(w).toStdString();
            EXPECT_EQ(j->windowTitle(), QStringLiteral("Fechamento de Caixa"));
            Escreve(j->EdtDinheiro, QLatin1String(dinheiro));
            Escreve(j->EdtCartao, QLatin1String(cartao));
            j->BtnConfirmar->click();
        };
    }

    std::unique_ptr<TFrmPrincipalNFCe> FJanela;
    TGlobalTeste<int> FTipoDoc { gTipoDocFiscal };
    int FTelasVenda = 0;
};

TEST_F(Comandos, SaleScreenGate)
{
    struct Caso {
        const char* Nome;
        int Operador; // of the register; 0: no register
        bool DeOntem;
        int Consulta; // sControleECFAtivo
        // Put in as a single credit movement; 0 adds no movement at all.
        double Credito; // the register's balance
        std::vector<QString> Avisos; // warnings and information, in order
        bool BarraVermelha;
        bool Abre;
    };
    const QString semCaixa = QStringLiteral("Não há caixa aberto para realização do procedimento!");
    const QString outro = QStringLiteral("Operador atual difere do operador do caixa aberto!");
    const QString data = QStringLiteral(
        "Assim que possível confira o caixa e realize o fechamento, A DATA ATUAL É DIFERENTE DA DATA DE ABERTURA!");
    const QString consulta = QStringLiteral("Sistema habilitado apenas para consultas!");
    // The expected warnings and the last column are independent. A register opened yesterday warns
    // and still opens the sale screen, while a consult-only system warns and does not.
    const Caso casos[] = {
        { "no register", 0, false, 0, 0, { semCaixa }, false, false },
        { "another operator", 2, false, 0, 0, { outro }, false, false },
        { "opened yesterday", 1, true, 0, 0, { data }, false, true },
        { "consult-only", 1, false, 1, 0, { consulta }, false, false },
        { "balance above the limit", 1, false, 0, 100.01, {}, true, true },
        { "balance equal to the limit", 1, false, 0, 100, {}, false, true },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        // The table's cases share one SetUp, so the rows of the previous case have to be cleared
        // here or they would count towards this one.
        Executa("delete from CAIXA_MOV");
        Executa("delete from CAIXA");
        if (c.Operador)
            Registro(1, "001", c.DeOntem ? Ontem() : Hoje(), c.Operador);
        if (c.Credito)
            Movimento(1, 1, Hoje(), "C", c.Credito);
        DmPelgrum->PAFECF->sControleECFAtivo = c.Consulta;
        // The limit is compared strictly: with 100 set, a balance of 100.01 brings up the
        // withdrawal notice and exactly 100 does not.
        DmPelgrum->PAFECF->gValorSangria = 100;
        for (const QString& aviso : c.Avisos)
            FDialogos.Expect(mtWarning, aviso);
        TModalDriver driver;
        bool barra = false;
        // The action is queued only where the notice is due. It may capture barra by reference
        // because it runs during btVendasClick, while this turn of the loop is still alive.
        if (c.BarraVermelha)
            driver.OnNextModal(QStringLiteral("FrmMensageemProd"), [&](QWidget* w) {
                barra = true;
                EXPECT_EQ(static_cast<TFrmMensageemProd*>(w)->PnMensagem->text(),
                    QStringLiteral("É necessário a realização de sangria no caixa!"));
                // Escape dismisses the notice, and the sale screen is expected to open all the
                // same: the balance calls for a withdrawal but does not block sales.
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(w, &esc);
            });
        // Reset because the counter would otherwise carry over from the previous case.
        FTelasVenda = 0;
        FJanela->btVendasClick();
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(barra, c.BarraVermelha);
        EXPECT_EQ(FTelasVenda, c.Abre ? 1 : 0);
    }
}

TEST_F(Comandos, CashOutAndCashInAskWriteTheirRowsAndPrintTheirSlips)
{
    // An open register of today for the current operator is the precondition of both commands;
    // without one they stop at a warning.
    Registro(1, "001", Hoje());
    TModalDriver driver;
    // The amount is given with one decimal and the row is expected as 12,50.
    driver.OnNextModal(Caixa("Sangria no Caixa", "Valor", "0,00", "12,5"));
    driver.OnNextModal(Caixa("Sangria", "Informe o MOTIVO:", "", "troco"));
    FDialogos.Expect(mtCustom, cSemImpressora); // the slip was tried; cupom.ini names no printer
    // Cash-out goes through a button and cash-in below through a menu action, so the connections
    // of both to their commands are covered as well.
    FJanela->SpeedButton4->click();
    driver.OnNextModal(Caixa("Suprimento no CAIXA", "Valor", "0,00", "50"));
    // Cancelling the second box does not cancel the command: the supply is still written, with
    // nothing after "MOTIVO: ".
    driver.OnNextModal(Caixa("SUPRIMENTO", "Informe a ORIGEM:", "", nullptr)); // no origin
    FDialogos.Expect(mtCustom, cSemImpressora);
    FJanela->LanarSuprimento1->trigger();
    EXPECT_EQ(FDialogos.Pending(), 0);
    // Cash-out is stored as a debit (D) and cash-in as a credit (C), both on register 1. The
    // supply's text says MOTIVO although its box asks for the origin.
    EXPECT_EQ(Movimentos(),
        QStringList({ "SANGRIA DE CAIXA- MOTIVO: troco|MOVIMENTO|D|12,50|1|2026-12-10",
            "SUPRIMENTO DE CAIXA- MOTIVO: |MOVIMENTO|C|50,00|1|2026-12-10" }));
    EXPECT_EQ(Valor("select count(*) from CAIXA_MOV where IDFUNC = 1 and IDPEDIDO is null").toInt(), 2);
}

// The amount box opens on money, all of it selected: what the cashier types replaces it.
TEST_F(Comandos, AmountBoxOpensOnMoneyAndTypingReplacesIt)
{
    Registro(1, "001", Hoje());
    const struct {
        const char* Tecla;
        const char* Movimento;
    } casos[] = {
        { "12,5", "SANGRIA DE CAIXA- MOTIVO: troco|MOVIMENTO|D|12,50|1|2026-12-10" },
        { "7", "SANGRIA DE CAIXA- MOTIVO: troco|MOVIMENTO|D|7,00|1|2026-12-10" },
    };
    QStringList esperado;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Tecla);
        TModalDriver driver;
        // This box is not answered with Caixa(), because setTextValue replaces the text whether or
        // not it is selected. Typing into the field shows the difference: without the selection
        // the keys would join the initial 0,00.
        driver.OnNextModal([&c](QWidget* w) {
            auto* caixa = qobject_cast<QInputDialog*>(w);
            ASSERT_NE(caixa, nullptr) << TModalDriver::Describe(w).toStdString();
            auto* campo = caixa->findChild<QLineEdit*>();
            ASSERT_NE(campo, nullptr);
            EXPECT_EQ(campo->text(), "0,00");
            EXPECT_EQ(campo->selectedText(), "0,00");
            TypeText(campo, QString::fromLatin1(c.Tecla));
            caixa->accept();
        });
        driver.OnNextModal(Caixa("Sangria", "Informe o MOTIVO:", "", "troco"));
        FDialogos.Expect(mtCustom, cSemImpressora);
        FJanela->btSangriaClick();
        EXPECT_EQ(FDialogos.Pending(), 0);
        // The list grows with the loop because the earlier row stays in the table; after the
        // second amount both 12,50 and 7,00 are expected.
        esperado << QString::fromLatin1(c.Movimento);
        EXPECT_EQ(Movimentos(), esperado);
    }
}

TEST_F(Comandos, BadAmountsAreRefusedBeforeAnySlipOrRow)
{
    Registro(1, "001", Hoje());
    // Covers text that is no number, a negative amount, zero written in two ways, and a box
    // accepted while empty.
    for (const char* valor : { "abc", "-5", "0", "0,00", "" }) {
        SCOPED_TRACE(valor);
        TModalDriver driver;
        driver.OnNextModal(Caixa("Sangria no Caixa", "Valor", "0,00", valor));
        // The reason is still asked after a bad amount, since the amount is judged only once both
        // boxes have been answered. Without this second answer the command would be left waiting.
        driver.OnNextModal(Caixa("Sangria", "Informe o MOTIVO:", "", "x"));
        FDialogos.Expect(mtWarning, QStringLiteral("O Valor informado é inválido!"));
        FJanela->btSangriaClick();
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
    // Cancelling the amount ends the command without a word.
    TModalDriver driver;
    driver.OnNextModal(Caixa("Suprimento no CAIXA", "Valor", "0,00", nullptr));
    FJanela->btSuprimentoClick();
    EXPECT_TRUE(Movimentos().isEmpty());
    // Five messages for five bad amounts: cancelling added none. The printer message would have
    // been counted here too, so this also shows that no slip was tried.
    EXPECT_TRUE(FDialogos.Records().size() == 5);
}

TEST_F(Comandos, CashOutOnARegisterFromYesterdayNowWritesItsRow)
{
    // The row is expected to carry register 4 and today's date, not the day the register was
    // opened.
    Registro(4, "001", Ontem());
    TModalDriver driver;
    driver.OnNextModal(Caixa("Sangria no Caixa", "Valor", "0,00", "20"));
    driver.OnNextModal(Caixa("Sangria", "Informe o MOTIVO:", "", "banco"));
    FDialogos.Expect(mtCustom, cSemImpressora);
    FJanela->btSangriaClick();
    EXPECT_EQ(Movimentos(), QStringList { "SANGRIA DE CAIXA- MOTIVO: banco|MOVIMENTO|D|20,00|4|2026-12-10" });
    // Without an open register of this terminal: the refusal, and nothing asked.
    Executa("update CAIXA set DATA_FECHAMENTO = '2026-12-09', FECHADO = 'S'");
    FDialogos.Expect(mtWarning, QStringLiteral("Não há caixa aberto para realização do procedimento!"));
    // No driver is set up for this command or the next one, as the warning has to come before any
    // box is shown.
    FJanela->btSuprimentoClick();
    EXPECT_EQ(FDialogos.Pending(), 0);
    // Another operator's open register: the refusal, nothing asked and nothing written.
    Registro(5, "001", Hoje(), 2);
    FDialogos.Expect(mtWarning, QStringLiteral("Operador atual difere do operador do caixa aberto!"));
    FJanela->btSangriaClick();
    EXPECT_EQ(FDialogos.Pending(), 0);
    // The one row is the cash-out of 20 from the start of the test, so neither refused command
    // added anything.
    EXPECT_EQ(Movimentos().size(), 1);
}

TEST_F(Comandos, OpeningTheRegister)
{
    // The first argument picks the path: negative cancels, 0 confirms without choosing an
    // employee, 1 chooses ANA CAIXA and any other value BRUNO CAIXA. The amount is used only where
    // an employee is chosen.
    auto abre = [this](int funcionario, const char* valor) {
        return [this, funcionario, valor](QWidget* w) {
            auto* j = qobject_cast<TFrmAbreCaixa*>(w);
            ASSERT_NE(j, nullptr);
            EXPECT_EQ(j->windowTitle(), QStringLiteral("Abre caixa"));
            QStringList rotulos;
            for (QLabel* l : j->findChildren<QLabel*>())
                rotulos << l->text();
            EXPECT_TRUE(rotulos.contains("Funcionario") && rotulos.contains("Valor de Abertura"));
            EXPECT_EQ(j->BtnConfirmar->text(), QStringLiteral("Confirmar"));
            EXPECT_EQ(j->BtnCancelar->text(), QStringLiteral("Cancelar"));
            EXPECT_EQ(j->DbValor->text(), QStringLiteral("0,00")); // money opens as money
            if (funcionario < 0) {
                j->BtnCancelar->click();
                return;
            }
            if (funcionario == 0) {
                // No employee: the warning, and the window stays for the cancel.
                FDialogos.Expect(mtWarning, QStringLiteral("É necessário selefionar o funcinário!!!"));
                j->BtnConfirmar->click();
                EXPECT_TRUE(j->isVisible());
                j->BtnCancelar->click();
                return;
            }
            const int i = j->ComboFuncionario->findText(funcionario == 1 ? "ANA CAIXA" : "BRUNO CAIXA");
            j->ComboFuncionario->setCurrentIndex(i);
            // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the
            // signal is sent by hand for any handler connected to it.
            emit j->ComboFuncionario->activated(i);
            Escreve(j->DbValor, QString::fromUtf8(valor));
            j->BtnConfirmar->click();
        };
    };
    // Cancelled, and without an employee: nothing is saved.
    for (int caso : { -1, 0 }) {
        TModalDriver driver;
        driver.OnNextModal(abre(caso, ""));
        FJanela->ActAbreCaixaExecute();
        EXPECT_EQ(Valor("select count(*) from CAIXA").toInt(), 0);
    }
    // A float of 0 opens the register and moves nothing; the operator is told it is open.
    FDialogos.Expect(mtInformation, QStringLiteral("Caixa aberto com sucesso!"));
    {
        TModalDriver driver;
        driver.OnNextModal(abre(2, "0"));
        FJanela->SpeedButton1->click();
    }
    // Read in order: register 001, operator 1, employee 2, not closed, company 1. Operator and
    // employee differ on purpose in this case, which shows that the current user and the person
    // chosen in the window go to separate columns.
    EXPECT_EQ(Valor("select CAIXA || '/' || IDOPERADOR || '/' || IDFUNC || '/' || FECHADO || '/' || IDEMPRESA from "
                    "CAIXA where DATA_ABERTURA = '2026-12-10' and DATA_FECHAMENTO is null")
                  .toString(),
        "001/1/2/N/1");
    EXPECT_TRUE(Movimentos().isEmpty());
    // A second opening is refused with the operator and date of the open one.
    FDialogos.Expect(
        mtWarning, QStringLiteral("O caixa esta aberto para ADMIN na data 10/12/2026. Proceda o fechamento!"));
    // No action is queued for the opening window, since the refusal has to come before it is
    // shown.
    FJanela->AbrirCaixa1->trigger();
    EXPECT_EQ(FDialogos.Pending(), 0);
    // Once closed, a float of 50 writes the opening supply.
    Executa("update CAIXA set DATA_FECHAMENTO = '2026-12-10', FECHADO = 'S'");
    FDialogos.Expect(mtInformation, QStringLiteral("Caixa aberto com sucesso!"));
    {
        TModalDriver driver;
        driver.OnNextModal(abre(1, "50"));
        FJanela->ActAbreCaixaExecute();
    }
    // The application assigned this key, so it is read back for comparison with the movement's
    // register. One register is open at this point, so the query finds a single row.
    const int aberto = Valor("select ID from CAIXA where DATA_FECHAMENTO is null").toInt();
    EXPECT_EQ(Movimentos().join('\n').toStdString(),
        QStringLiteral("SUPRIMENTO DE CAIXA|MOVIMENTO|C|50,00|%1|2026-12-10").arg(aberto).toStdString());
}

// Another terminal holds the open register's row at its closing, a save of its own: it waits a
// bounded time, says why in plain words and stores nothing; once the row is free the same save
// stands. (The opening and a cash-out insert rows under fresh keys, which no other terminal holds.)
TEST_F(Comandos, ARegisterRowHeldElsewhereEndsItsClosingInTimeWithNothingStored)
{
    Registro(1, "001", Hoje());
    {
        // Setting FECHADO to itself takes hold of the row without changing the value checked
        // below. The row stays held until the closing brace of this block.
        TLinhaPresa presa(Banco(), QStringLiteral("update CAIXA set FECHADO = FECHADO where ID = 1"));
        FDialogos.ExpectContaining(mtCustom,
            QString::fromUtf8("Outro terminal está gravando os mesmos registros e não os liberou a tempo; nada desta "
                              "operação foi gravado."));
        // The save is called directly on the data module, so the release, the count and the
        // confirmation play no part in this test.
        DmPelgrum->GravaFechamentoCaixaDiario(0, 0, 0, 0, 0);
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Valor("select FECHADO from CAIXA where ID = 1").toString(), "N");
        EXPECT_TRUE(Valor("select DATA_FECHAMENTO from CAIXA where ID = 1").isNull());
    }
    // The identical call, now that the block has ended and the row is free: it shows that the
    // failed attempt left nothing behind that would hinder a repeat.
    DmPelgrum->GravaFechamentoCaixaDiario(0, 0, 0, 0, 0);
    EXPECT_EQ(Valor("select FECHADO from CAIXA where ID = 1").toString(), "S");
}

TEST_F(Comandos, ClosingTheRegister)
{
    Registro(1, "001", Hoje());
    // The balance is 100 - 30 = 70, which the later count of 60 in cash and 10 by card matches
    // exactly.
    Movimento(1, 1, Hoje(), "C", 100);
    Movimento(2, 1, Hoje(), "D", 30);
    // Not released: nothing counted, nothing written.
    {
        TModalDriver driver;
        FDialogos.Expect(
            mtWarning, QStringLiteral("A liberação deve ser realizada por um administrador ou supervisor!"));
        // No count is queued, because a user who may not release the closing must not reach that
        // window.
        driver.OnNextModal(Libera("CAIXA2", "abc"));
        FJanela->ActFechaCaixaExecute();
    }
    // A count of 0: the register stays open and nothing is written.
    {
        TModalDriver driver;
        driver.OnNextModal(Libera("SUPER", "Chefe"));
        // Here the release succeeds but no confirmation is queued, as a count of zero has to stop
        // before that question.
        driver.OnNextModal(Conta("0", "0"));
        FJanela->SpeedButton2->click();
    }
    // Refused at the confirmation: the same.
    {
        TModalDriver driver;
        driver.OnNextModal(Libera("SUPER", "Chefe"));
        driver.OnNextModal(Conta("60", "10"));
        FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma o fechamento do caixa aberto para ADMIN"), mbNo);
        FJanela->FecharCaixa1->trigger();
    }
    // The two movements are the ones put in at the start, so the three abandoned closings left no
    // withdrawal behind.
    EXPECT_EQ(Movimentos().size(), 2);
    EXPECT_EQ(Valor("select FECHADO from CAIXA").toString(), "N");
    // Release, count, confirmation, the withdrawal row, then the closing, and the operator is told.
    {
        TModalDriver driver;
        driver.OnNextModal(Libera("SUPER", "Chefe"));
        driver.OnNextModal(Conta("60", "10"));
        FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma o fechamento do caixa aberto para ADMIN"), mbYes);
        FDialogos.Expect(mtInformation, QStringLiteral("Caixa fechado com sucesso!"));
        FJanela->ActFechaCaixaExecute();
        // Fixes the order of the windows as well: the release comes before the count.
        EXPECT_EQ(driver.Seen(), QStringList({ "FrmLiberacao", "FrmFechaCaixa" }));
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    // The withdrawal is the counted total, 60 + 10 = 70, and takes the register's balance from 70
    // to 0.
    EXPECT_EQ(Movimentos().last(), QStringLiteral("SANGRIA DE CAIXA - Fechamento|MOVIMENTO|D|70,00|1|2026-12-10"));
    EXPECT_EQ(Valor("select FECHADO from CAIXA").toString(), "S");
    EXPECT_EQ(Valor("select VALOR_FECHAMENTO from CAIXA").toDouble(), 0); // the count matched
    EXPECT_EQ(Valor("select VALOR_DINHEIRO + VALOR_CARTAO from CAIXA").toDouble(), 70);
    // Nothing open any more.
    FDialogos.Expect(mtWarning, QStringLiteral("Não há caixa aberto para o fechamento!"));
    FJanela->ActFechaCaixaExecute();
}

// A closing the database refuses says why and never that the register closed.
TEST_F(Comandos, AClosingTheDatabaseRefusesIsNotToldAsDone)
{
    Registro(1, "001", Hoje());
    Movimento(1, 1, Hoje(), "C", 100);
    Executa("create exception E_TESTE_FECHA 'fechamento recusado'");
    // The trigger fires only on an update that sets FECHADO to S, so other updates of the table
    // still pass and the failure falls on the closing itself.
    Executa("create trigger T_TESTE_FECHA for CAIXA before update as begin "
            "if (new.FECHADO = 'S') then exception E_TESTE_FECHA; end");
    // The guard clears up even when an assertion leaves the test early, so later tests do not meet
    // the trigger. The trigger goes first because it refers to the exception.
    const auto remove = qScopeGuard([this] {
        Executa("drop trigger T_TESTE_FECHA");
        Executa("drop exception E_TESTE_FECHA");
    });
    {
        TModalDriver driver;
        driver.OnNextModal(Libera("SUPER", "Chefe"));
        // The count equals the balance of 100, so no difference in the amounts can be what stops
        // the closing.
        driver.OnNextModal(Conta("100", "0"));
        FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma o fechamento do caixa aberto para ADMIN"), mbYes);
        // The database's own text has to reach the operator. No success message is queued, since
        // the register is still open.
        FDialogos.ExpectContaining(mtCustom, QStringLiteral("fechamento recusado"));
        FJanela->ActFechaCaixaExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Valor("select FECHADO from CAIXA").toString(), "N");
}

TEST_F(Comandos, ClosingAnotherOperatorsRegisterAsksFirst)
{
    // The register belongs to operator 2 while operator 1 is the current one.
    Registro(1, "001", Hoje(), 2);
    FDialogos.Expect(mtConfirmation,
        QStringLiteral("Operador atual difere do operador do caixa aberto. Prosseguir mesmo assim?"), mbNo);
    // Answering no ends the command before the release window, which is why no driver is needed
    // here.
    FJanela->ActFechaCaixaExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Valor("select FECHADO from CAIXA").toString(), "N");
}

} // namespace
