// The register commands of document kind 0 against the virtual fiscal printer: its non-fiscal
// totals, the documents it printed and the rows written beside them; the closing comparison report.
#include "app/uFrmPrincipalNFCe.h"
#include "app/uModulosDados.h"
#include "checkout/uFrmAbreCaixa.h"
#include "checkout/uFrmLiberacao.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "platform/comp/FscECF.h"
#include "tests/support/CaixaTeste.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Fixture for the register commands on a virtual fiscal printer. SetUp brings up the modules, the
// main window and an open printer port as terminal 001. A test then queues answers for the boxes a
// command will open, runs the command and compares three records of it: the printer's totals, its
// paper and the movement rows.
class ComandosECF : public CaixaTeste {
protected:
    // A failed port opening is a fatal assertion, so Google Test skips the test body but still
    // runs TearDown.
    void SetUp() override
    {
        CaixaTeste::SetUp();
        FAux.Cria();
        FFsc.Instala(CriaDmFsc());
        // Borrowed from the module installed just above. The folder has to be set before the port
        // is opened below.
        ECF = DmFsc->FscECF1;
        ECF->SetPasta(FPasta.filePath(QStringLiteral("ecf")));
        FJanela = std::make_unique<TFrmPrincipalNFCe>();
        // Stopped so that its ticks cannot run window code in the middle of a test.
        FJanela->Timer1->stop();
        FTipoDoc.Instala(0);
        PAF = DmPelgrum->PAFECF;
        PAF->gCaixa = QStringLiteral("001");
        PAF->gOperador = QStringLiteral("ADMIN");
        PAF->gIDOperador = 1;
        PAF->sControleECFAtivo = 0;
        PAF->gModeloECF = 17;
        ASSERT_TRUE(PAF->AbrePortaSerial());
        PAF->gSerial = ECF->NumSerie();
        gDataDocECF = 0;
        gHoraDocECF = 0;
    }
    void TearDown() override
    {
        // The window goes before the modules that its commands use, and the base fixture is torn
        // down last.
        FJanela.reset();
        FDm.Libera();
        FFsc.Libera();
        FAux.Libera();
        FTipoDoc.Restaura();
        CaixaTeste::TearDown();
    }

    // Reads the totals again on each call, so a value is never left over from before a command.
    // Only the printer's description is upper-cased, so callers must pass capitals. The result -1
    // means that no such total exists, which differs from a total of 0.
    double NaoFiscal(const char* descricao)
    {
        ECF->LerTotaisComprovanteNaoFiscal();
        for (const TFscECFComprovanteNaoFiscal& c : ECF->ComprovantesNaoFiscais())
            if (c.Descricao.toUpper() == QLatin1String(descricao))
                return c.Total;
        return -1;
    }

    // The whole paper printed so far, or an empty string if the file cannot be opened, which makes
    // a "contains" check fail.
    QString Bobina() const
    {
        QFile f(ECF->ArquivoBobina());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Builds the handler that fills in and accepts one input box. The lambda keeps only the
    // pointer, so the text must outlive it, as string literals do. On another kind of window the
    // assertion leaves the handler at once, with that window unanswered.
    static TModalDriver::TAction Responde(const char* resposta)
    {
        return [=](QWidget* w) {
            auto* caixa = qobject_cast<QInputDialog*>(w);
            ASSERT_NE(caixa, nullptr) << TModalDriver::Describe(w).toStdString();
            caixa->setTextValue(QString::fromUtf8(resposta));
            caixa->accept();
        };
    }

    TModuloTeste<TDmAuxiliar> FAux { DmAuxiliar };
    TModuloTeste<TDmFsc> FFsc { DmFsc };
    TGlobalTeste<int> FTipoDoc { gTipoDocFiscal };
    std::unique_ptr<TFrmPrincipalNFCe> FJanela;
    TFscECF* ECF = nullptr;
    TFuncoesPAF* PAF = nullptr;
};

TEST_F(ComandosECF, CashOutAndCashInGoThroughThePrinterAndWriteTheirRows)
{
    ECF->LeituraX(); // the fiscal day opened
    Registro(1, "001", Hoje());
    {
        TModalDriver driver;
        // Answers are used in the order queued: the amount first, then the reason. The typed
        // "12,5" has a decimal comma and must arrive as 12.5 on the printer and as 12,50 in the
        // row.
        driver.OnNextModal(Responde("12,5"));
        driver.OnNextModal(Responde("banco"));
        FJanela->btSangriaClick();
    }
    {
        TModalDriver driver;
        driver.OnNextModal(Responde("40"));
        driver.OnNextModal(Responde("troco"));
        FJanela->btSuprimentoClick();
    }
    EXPECT_DOUBLE_EQ(NaoFiscal("SANGRIA"), 12.5);
    EXPECT_DOUBLE_EQ(NaoFiscal("SUPRIMENTO"), 40);
    EXPECT_EQ(Movimentos(),
        QStringList({ "SANGRIA DE CAIXA- MOTIVO: banco|MOVIMENTO|D|12,50|1|2026-12-10",
            "SUPRIMENTO DE CAIXA- MOTIVO: troco|MOVIMENTO|C|40,00|1|2026-12-10" }));
    EXPECT_TRUE(Bobina().contains(QStringLiteral("12,50")));
    // With no message recorded, both commands ended without a warning.
    EXPECT_TRUE(FDialogos.Records().isEmpty());
}

TEST_F(ComandosECF, FiscalDayClosedOrConsultOnlyStopsBeforeAnyBox)
{
    Registro(1, "001", Hoje());
    // A new printer waits for the day's X reading.
    FDialogos.Expect(mtWarning, QStringLiteral("É necessário abrir a jornada fiscal!!!"));
    FJanela->btSangriaClick();
    FDialogos.Expect(mtWarning, QStringLiteral("É necessário abrir a jornada fiscal!!!"));
    FJanela->btSuprimentoClick();
    // The fiscal day is still closed here, so the text expected next shows that the consult-only
    // check answers first.
    PAF->sControleECFAtivo = 1;
    FDialogos.Expect(mtWarning, QStringLiteral("Sistema habilitado apenas para consultas!"));
    FJanela->btSuprimentoClick();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(Movimentos().isEmpty());
    // Opening a register needs the fiscal day too.
    Executa("delete from CAIXA");
    // sControleECFAtivo is still 1, yet opening is expected to complain about the fiscal day.
    FDialogos.Expect(mtWarning, QStringLiteral("A jornada fiscal esta fechada no ECF. Favor abrir caixa pela opção!"));
    FJanela->ActAbreCaixaExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST_F(ComandosECF, OpeningWithAFloatIsASupplyOnThePrinter)
{
    ECF->LeituraX();
    TModalDriver driver;
    driver.OnNext<TFrmAbreCaixa>([](TFrmAbreCaixa* j) {
        const int i = j->ComboFuncionario->findText("ANA CAIXA");
        j->ComboFuncionario->setCurrentIndex(i);
        // Qt emits activated and textEdited only for user input, not for setCurrentIndex or
        // setText, so the test emits them itself.
        emit j->ComboFuncionario->activated(i);
        j->DbValor->setText("50");
        emit j->DbValor->textEdited("50");
        j->BtnConfirmar->click();
    });
    FDialogos.Expect(mtInformation, QStringLiteral("Caixa aberto com sucesso!"));
    FJanela->ActAbreCaixaExecute();
    EXPECT_DOUBLE_EQ(NaoFiscal("SUPRIMENTO"), 50);
    ASSERT_EQ(Movimentos().size(), 1);
    // Only the start is compared, leaving out the employee and the date. Unlike a supply made by
    // the button, this row has no "MOTIVO".
    EXPECT_TRUE(Movimentos().first().startsWith("SUPRIMENTO DE CAIXA|MOVIMENTO|C|50,00|"));
}

TEST_F(ComandosECF, ClosingWithdrawsTheCountOnThePrinterWithItsReportAndXReading)
{
    ECF->LeituraX();
    Registro(1, "001", Hoje());
    // A credit of 80 gives the register the same amount that is counted below.
    Movimento(1, 1, Hoje(), "C", 80);
    PAF->gGerFechaCaixa = true;
    PAF->gLXFechaCaixa = true;
    // Refreshes gCOO from the printer. It is read again after the closing, so the difference
    // counts the documents printed in between.
    PAF->CapturaContadoresECF(0);
    const int cooAntes = PAF->gCOO;
    TModalDriver driver;
    driver.OnNext<TFrmLiberacao>([](TFrmLiberacao* j) {
        j->EdtUsuario->setText("ADMIN");
        j->EdtSenha->setText("719");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers synchronously and does not take ownership, so the event can live on
        // the stack.
        QCoreApplication::sendEvent(j->EdtSenha, &enter);
    });
    driver.OnNext<TFrmFechaCaixa>([](TFrmFechaCaixa* j) {
        j->EdtDinheiro->setText("80");
        emit j->EdtDinheiro->textEdited("80");
        j->BtnConfirmar->click();
    });
    FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma o fechamento do caixa aberto para ADMIN"), mbYes);
    FDialogos.Expect(mtInformation, QStringLiteral("Caixa fechado com sucesso!"));
    FJanela->ActFechaCaixaExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_DOUBLE_EQ(NaoFiscal("SANGRIA"), 80);
    const QString bobina = Bobina();
    EXPECT_TRUE(bobina.contains(QStringLiteral("Caixa aberto para: ADMIN"), Qt::CaseInsensitive));
    EXPECT_TRUE(bobina.contains(QStringLiteral("Valor informado na sangria: 80,00"), Qt::CaseInsensitive));
    PAF->CapturaContadoresECF(0);
    EXPECT_EQ(PAF->gCOO, cooAntes + 3); // the withdrawal, the report and the X reading
    EXPECT_EQ(Valor("select FECHADO from CAIXA").toString(), "S");
    EXPECT_EQ(Movimentos().last(), QStringLiteral("SANGRIA DE CAIXA - Fechamento|MOVIMENTO|D|80,00|1|2026-12-10"));
}

TEST_F(ComandosECF, ClosingReportComparesThePrinterWithThisTerminalsRows)
{
    ECF->LeituraX();
    // The printer is driven directly and the rows are inserted by hand below, so that the two
    // sides can disagree: 30 withdrawn on the printer against 25 in the rows.
    PAF->EfetuaSuprimento("100");
    PAF->EfetuaSangria("30");
    Registro(1, "001", Hoje());
    // A second register on terminal 002. Its withdrawal of 999 must stay out of the report; mixed
    // in, the informed amount would be 1024,00 instead of 25,00.
    Registro(2, "002", Hoje());
    Executa("insert into CAIXA_MOV (ID, ID_CAIXA, DATA_MOV, HISTORICO, ORIGEM, DC, VALOR, IDFUNC, IDPEDIDO) values "
            "(1, 1, '2026-12-10', 'SUPRIMENTO DE CAIXA', 'MOVIMENTO', 'C', 100, 1, 0)");
    // Written through the movement dataset: no order.
    Executa("insert into CAIXA_MOV (ID, ID_CAIXA, DATA_MOV, HISTORICO, ORIGEM, DC, VALOR, IDFUNC) values "
            "(2, 1, '2026-12-10', 'SANGRIA DE CAIXA- MOTIVO: x', 'MOVIMENTO', 'D', 25, 1)");
    Executa("insert into CAIXA_MOV (ID, ID_CAIXA, DATA_MOV, HISTORICO, ORIGEM, DC, VALOR, IDFUNC) values "
            "(3, 2, '2026-12-10', 'SANGRIA DE CAIXA- MOTIVO: y', 'MOVIMENTO', 'D', 999, 1)");
    DmPelgrum->RelatorioFechamentoCaixa(Hoje());
    TClientDataSet* rel = DmPelgrum->xCdsRelCaixa;
    QStringList linhas;
    for (rel->First(); !rel->Eof(); rel->Next())
        linhas << rel->FieldByName("DESCRICAO")->AsString() + "|"
                + FormatFloat("0.00", rel->FieldByName("VL_INFORMADO")->AsFloat()) + "|"
                + FormatFloat("0.00", rel->FieldByName("VL_IMPRESSORA")->AsFloat()) + "|"
                + FormatFloat("0.00", rel->FieldByName("VL_DIVERGENTE")->AsFloat());
    // The difference is informed minus printer: 25 - 30 = -5 for the withdrawal, and 100 - 100 = 0
    // for the supply.
    EXPECT_TRUE(linhas.contains("SANGRIA|25,00|30,00|-5,00")) << linhas.join(" / ").toStdString();
    EXPECT_TRUE(linhas.contains("SUPRIMENTO|100,00|100,00|0,00")) << linhas.join(" / ").toStdString();
    const QString bobina = Bobina();
    EXPECT_TRUE(bobina.contains(QStringLiteral("RELATORIO DE FECHAMENTO DE CAIXA")));
    EXPECT_TRUE(bobina.contains(QStringLiteral("Informado: 25,00 - Impressora: 30,00 - Divergente: -5,00")));
}

} // namespace

TEST_F(ComandosECF, ProgrammingCommandsReachThePrinter)
{
    // No fiscal day open, so the printer takes programming. The rate box "18" reaches the printer
    // as 18 %.
    {
        TModalDriver driver;
        driver.OnNextModal(Responde("18,5"));
        FJanela->CadastrarAliquotanoECF1Click();
    }
    // A copy taken after the first command, so it also serves as the baseline for the size check
    // at the end.
    const QList<TFscECFAliquota> aliquotas = ECF->Aliquotas();
    // Fatal, because last() must not be called on an empty list.
    ASSERT_FALSE(aliquotas.isEmpty());
    EXPECT_DOUBLE_EQ(aliquotas.last().Aliquota, 18.5);
    {
        TModalDriver driver;
        driver.OnNextModal(Responde("CHEQUE"));
        FJanela->CadastrarFormadePagamentonaImpressora1Click();
    }
    ASSERT_FALSE(ECF->FormasPagamento().isEmpty());
    EXPECT_EQ(ECF->FormasPagamento().last().Descricao, QStringLiteral("CHEQUE"));
    EXPECT_TRUE(FDialogos.Records().isEmpty());

    // A text that is no number: the command's own warning, the printer untouched.
    FDialogos.Expect(mtWarning, QStringLiteral("Erro ao cadastrar aliquota!!!"));
    {
        TModalDriver driver;
        // The warning is queued before the click because it appears while the command is still
        // running.
        driver.OnNextModal(Responde("abc"));
        FJanela->CadastrarAliquotanoECF1Click();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(ECF->Aliquotas().size(), aliquotas.size());
}
