// The dispensing screen on the simulated Companytec controller, its dialogs scripted: the pick
// for the sale, the calibration, the hand registration and the show's checks.

#include "app/uModulosDados.h"
#include "core/uDmConexao.h"
#include "core/uDmFsc.h"
#include "fuel/uCapturaAbastecimentos.h"
#include "fuel/uFrmCupomAbastecimento.h"
#include "fuel/uFrmProdPosto.h"
#include "fuel/uFuncoesKerbavin.h"
#include "platform/comp/FscECF.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiTesting.h"
#include "tests/fuel/BombasTeste.h"
#include "tests/fuel/EstacaoTeste.h"
#include "tests/support/CheckoutTeste.h"

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// Drives the dispensing screen end to end against a simulated pump station, a virtual fiscal
// printer and the test database. A test normally prepares the station, stores dispensings through
// DmPosto, opens the screen, queues the expected dialogs and then triggers an action. Results are
// read back from the database, the printer's tape, the stock and gAbastecimento, through which the
// screen hands its pick to the sale. The dialog script must be queued before the action that
// raises it, and the fixture's globals are put back in TearDown because they outlive a single
// test.
class TelaPosto : public EstacaoTeste {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the SQL below needs its database. The nozzle list
        // remembered from a former station is dropped as well, so that each test starts from the
        // station it writes itself.
        EstacaoTeste::SetUp();
        uFuncoesKerbavin::EsqueceBicosConcentrador();
        gEstoqueNegativo = QStringLiteral("S");
        Executa(QStringLiteral("delete from CONTROLEDOCECF"));
        Executa(QStringLiteral("insert into EMPRESA (ID, RAZAO_SOCIAL) values (1, 'PRIMEIRA LOJA')"));
        // Two companies exist so that a test can tell whether opening the screen keeps the
        // terminal's company or falls back to another; the stock belongs to company 1, the current
        // one by default.
        Executa(QStringLiteral("insert into EMPRESA (ID, RAZAO_SOCIAL) values (2, 'SEGUNDA LOJA')"));
        Executa(QStringLiteral("update ESTOQUE set IDEMPRESA = 1"));
        gIDEmpresa = 1;
        FFsc.Instala(CriaDmFsc());
        ECF = PreparaECFVirtual(FPasta.filePath(QStringLiteral("ecf")));
        // Marks where the tape ends now, so that Impresso() leaves out whatever preparing the
        // printer wrote. It has to be taken after ECF is set, because Bobina() asks the printer
        // for its file.
        FInicio = Bobina().size();
        Dm();
        FTerminoAnterior = TDmConexao::OnTerminaAplicacao;
        // A request to end the application is counted instead of carried out, which would take the
        // test run down with it. The former callback is kept for TearDown.
        TDmConexao::OnTerminaAplicacao = [this] { ++FTerminos; };
        gAbastecimento = TAbastecimento();
    }

    void TearDown() override
    {
        // The screen goes first, while the modules and the printer it works with are still
        // installed; the base fixture, which was set up first, is taken down last.
        FTela.reset();
        TDmConexao::OnTerminaAplicacao = FTerminoAnterior;
        uFuncoesKerbavin::EsqueceBicosConcentrador();
        gEstoqueNegativo.clear();
        gCBCIdentificador.clear();
        gAbastecimento = TAbastecimento();
        FDm.Libera();
        FFsc.Libera();
        EstacaoTeste::TearDown();
    }

    // A Companytec station on the network with plain reads; nozzle "04" (inactive) has its
    // communication loss recorded already.
    void Companytec()
    {
        // With the loss of the inactive nozzle already on record, opening the screen does not have
        // to discover it. This is a loss of one nozzle; an empty nozzle number, as other tests
        // pass, records a general one.
        DmPosto->GravaPerdaComunicacaoBico(1, QStringLiteral("04"), 0);
        Executa(QStringLiteral("insert into CONFIG_POSTO values (1, 0, '127.0.0.1', 1, 2001, 'N', 0, 0, 0, null)"));
        // One line per nozzle: number, price, meter and whether it is active. The meters of 1000,
        // 2000, 3000 and 4000 are the starting points for the values passed to Abastece.
        FEstacao.Escrever("companytec", "bicos", "01;6.19;1000;S\n02;5.899;2000;S\n03;6.19;3000;S\n04;5.899;4000;N\n");
    }

    // Opens a new screen in place of the former one. FTela owns it, so the returned pointer is
    // good until the next Abre or FTela.reset().
    TFrmCupomAbastecimento* Abre()
    {
        FTela = std::make_unique<TFrmCupomAbastecimento>();
        // No pause between captures, so the tests do not wait for the pump; the events are then
        // processed so that work the show has queued is done before the caller looks.
        FTela->Captura()->Pausa = 0;
        FTela->show();
        QApplication::processEvents();
        return FTela.get();
    }

    // A dispensing of the pump: litres on the nozzle, its meter the nozzle's last plus them.
    int Abastece(const char* bico, double litros, double encerrante, double preco = 6.19)
    {
        // Goes through the module rather than plain SQL, so the litres leave stock and the row
        // gets its signature, both of which tests check later. The total is price times litres: 10
        // at 5.899 gives 58.99.
        DmPosto->RegistraAbastecimentos(QString::fromLatin1(bico), QString(), QString(), encerrante, litros, preco,
            preco * litros, false, false, QString());
        // The new row is taken to be the one with the highest id, so rows inserted by hand must
        // not carry ids above it.
        return Inteiro(QStringLiteral("select max(id) from abastecimentos"));
    }

    QString Bobina() const
    {
        // The whole tape as text. A tape that cannot be opened reads as empty, which makes the
        // starting mark 0 when nothing has been written yet.
        QFile f(ECF->ArquivoBobina());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // FInicio counts decoded characters, not bytes, and is applied to the same decoded text, so
    // accented letters on the tape do not shift the cut.
    QString Impresso() const { return Bobina().mid(FInicio); }
    int Status(int id)
    {
        // The states met in these tests are 1 pending, 2 calibrated, 3 note issued and 4 sold. The
        // value comes from the table, not from the screen's list, which may be older.
        return Inteiro(QStringLiteral("select status_abastec from abastecimentos where id = %1").arg(id));
    }
    // The dispensing's row signature matches its columns.
    bool Assinado(int id)
    {
        // Loads this one row into CdsAbastecimentos, which both sides of the comparison then read:
        // the stored signature and the one computed again from the columns. It moves that dataset,
        // not the screen's CdsAbastecimentos1.
        DmPosto->Dados_Abastecimentos(0, id);
        return DmPosto->CdsAbastecimentosMD5REGISTRO->AsString() == GeraMD5Registro(DmPosto->CdsAbastecimentos);
    }

    TModuloTeste<TDmFsc> FFsc { DmFsc };
    TFscECF* ECF = nullptr;
    qsizetype FInicio = 0;
    bombasteste::Estacao FEstacao;
    std::unique_ptr<TFrmCupomAbastecimento> FTela;
    std::function<void()> FTerminoAnterior;
    // Counts how often the screen asked for the application to end; it adds up over all openings
    // within one test.
    int FTerminos = 0;
};

const QString kConfirmaCupom = QStringLiteral("Confirma a emissão do cupom deste abastecimento?");
const QString kConfirmaAfericao = QStringLiteral("Confirma o envio do abastecimento para aferição?");
const QString kInativo = QStringLiteral("O Bico não esta ativo. Verifique!");

// The same action is tried with no row, with the answer No and with the answer Yes; only the last
// may fill gAbastecimento and close the window.
TEST_F(TelaPosto, PickOnEmptyListDeclinedAndConfirmed)
{
    Companytec();
    TFrmCupomAbastecimento* tela = Abre();
    EXPECT_EQ(tela->windowTitle(), "Emitir Cupom Fiscal de Abastecimentos");
    // Empty list: no question, nothing chosen, the window stays.
    tela->ActEmitirCupom->trigger();
    EXPECT_EQ(gAbastecimento.ID, 0);
    EXPECT_TRUE(tela->isVisible());
    EXPECT_TRUE(tela->sPerdeConexao);

    Abastece("01", 20, 1020);
    const int nota = Abastece("02", 10, 2010, 5.899);
    // Turns the row into one with a note already issued. It must still be listed next to the
    // pending one, hence the two records below, and its note number must reach the sale as
    // NumeroDoc.
    Executa(
        QStringLiteral("update abastecimentos set notafiscal_num = '555', status_abastec = 3 where id = %1").arg(nota));
    tela->ActAtualizar->trigger();
    ASSERT_EQ(DmPosto->CdsAbastecimentos1->RecordCount(), 2);

    FDialogos.Expect(mtConfirmation, kConfirmaCupom, mbNo);
    // The actions work on the current row of CdsAbastecimentos1, so the row is chosen by moving
    // the dataset, as a user would in the grid.
    ASSERT_TRUE(DmPosto->CdsAbastecimentos1->Locate(QStringLiteral("ID"), nota));
    tela->ActEmitirCupom->trigger();
    EXPECT_EQ(gAbastecimento.ID, 0);
    EXPECT_TRUE(tela->isVisible());

    FDialogos.Expect(mtConfirmation, kConfirmaCupom, mbYes);
    tela->ActEmitirCupom->trigger();
    EXPECT_FALSE(tela->isVisible());
    // The flag was true while the window stood open and has to be down once a dispensing was
    // picked.
    EXPECT_FALSE(tela->sPerdeConexao);
    EXPECT_EQ(gAbastecimento.ID, nota);
    EXPECT_EQ(gAbastecimento.Num_Bico, "02");
    EXPECT_DOUBLE_EQ(gAbastecimento.Encerrante, 2010);
    EXPECT_DOUBLE_EQ(gAbastecimento.Litros, 10);
    EXPECT_DOUBLE_EQ(gAbastecimento.Preco_Unit, 5.899);
    EXPECT_NEAR(gAbastecimento.Valor_Total, 58.99, 1e-9);
    EXPECT_EQ(gAbastecimento.NumeroDoc, "555");
    EXPECT_EQ(gAbastecimento.Automatico, "N");
    EXPECT_EQ(gAbastecimento.ID_Bico, 0); // the sale fills the nozzle, pump and tank
    // Closing stops the polling.
    EXPECT_FALSE(tela->Captura()->Timer1->isActive());
    EXPECT_EQ(FDialogos.Pending(), 0);
}

// The nozzle's refusals, for the pick (F4) and the calibration (F2) alike.
TEST_F(TelaPosto, NozzleRefusalsForPickAndCalibration)
{
    Companytec();
    // One dispensing per reason for refusal: inactive nozzle, pending discontinuity, unresolved
    // tank loss. They are stored before the screen opens, so its first read already lists them.
    const int inativo = Abastece("04", 3, 4003, 5.899);
    const int travado = Abastece("01", 20, 1020);
    const int perda = Abastece("02", 10, 2010, 5.899);
    Executa(QStringLiteral("insert into BICO_PERDAS (ID, NUMBICO, PENDENTE, TRAVA_ABAST, VOLUME, EF, EA) values "
                           "(1, '01', 'S', 'S', 5, 1000, 1005)"));
    // IMPRESSO 1 marks the loss as already reported, so the opening has nothing to tell about it,
    // while RESOLVIDO 'N' keeps it blocking the nozzle.
    Executa(QStringLiteral("insert into TANQUE_PERDAS (ID, NUM_BICO, RESOLVIDO, QUANTIDADE, IMPRESSO) values "
                           "(1, '02', 'N', 4, 1)"));
    TFrmCupomAbastecimento* tela = Abre();
    const struct {
        int id;
        QString aviso;
    } casos[] = {
        { inativo, kInativo },
        { travado, QStringLiteral("Existe descontinuidade registrada pra este bico. Verifique!") },
        { perda, QStringLiteral("Existe perda de estoque registrada pra este bico. Verifique!") },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.id);
        // Three rows times two actions make six refusals. Each must show exactly its own warning
        // and leave the row pending, so the next round meets the same state.
        for (QAction* acao : { tela->ActEmitirCupom, tela->ActAfericao }) {
            ASSERT_TRUE(DmPosto->CdsAbastecimentos1->Locate(QStringLiteral("ID"), c.id));
            FDialogos.Expect(mtWarning, c.aviso);
            acao->trigger();
            EXPECT_EQ(FDialogos.Pending(), 0);
            EXPECT_EQ(Status(c.id), 1);
            EXPECT_EQ(gAbastecimento.ID, 0);
            EXPECT_TRUE(tela->isVisible());
        }
    }
    EXPECT_EQ(Impresso(), QString());

    // During a general loss the inactive nozzle's dispensing may be sold.
    DmPosto->GravaPerdaComunicacaoBico(1, QString(), 0);
    // The very row refused above is now accepted. The loss recorded for nozzle "04" alone was not
    // enough; the one just stored without a nozzle number is what lifts the refusal.
    ASSERT_TRUE(DmPosto->CdsAbastecimentos1->Locate(QStringLiteral("ID"), inativo));
    FDialogos.Expect(mtConfirmation, kConfirmaCupom, mbYes);
    tela->ActEmitirCupom->trigger();
    EXPECT_EQ(gAbastecimento.ID, inativo);
}

// Follows one dispensing of 20 litres through the calibration, then checks the limit of three per
// nozzle with and without a general loss.
TEST_F(TelaPosto, CalibrationPrintsReturnsStockAndCountsOnlyDuringGeneralLoss)
{
    Companytec();
    const int id = Abastece("01", 20, 1020);
    EXPECT_EQ(Estoque(10), std::make_pair(980.0, 980.0));
    TFrmCupomAbastecimento* tela = Abre();

    // Declined: nothing printed or changed.
    FDialogos.Expect(mtConfirmation, kConfirmaAfericao, mbNo);
    tela->ActAfericao->trigger();
    EXPECT_EQ(Status(id), 1);
    EXPECT_EQ(Impresso(), QString());

    FDialogos.Expect(mtConfirmation, kConfirmaAfericao, mbYes);
    tela->ActAfericao->trigger();
    // The opening meter is derived from the closing one: 1020 less 20 litres gives 1000. Meters
    // carry seven digits and three decimals.
    EXPECT_TRUE(Impresso().contains(QStringLiteral("#AB:B01 EI0001000,000 EF0001020,000 V20,000\n")))
        << Impresso().toStdString();
    EXPECT_EQ(Status(id), 2);
    EXPECT_TRUE(Assinado(id));
    EXPECT_EQ(Estoque(10), std::make_pair(1000.0, 1000.0));
    // The 20 litres that left with the dispensing and the 20 that came back must cancel out in the
    // stock movements too, not just in the balance.
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("select sum(quantidade) from movimento_est where idproduto = 10")), 0);
    EXPECT_EQ(DmPosto->CdsAbastecimentos1->RecordCount(), 0);

    // Outside a general loss a fourth calibration of the nozzle is allowed.
    Executa(QStringLiteral("update abastecimentos set status_abastec = 2"));
    // Three more rows of nozzle "01", all pending, so the count of calibrations stays at 1. The
    // update below marks the two before the last, which brings it to 3 and leaves the last as the
    // fourth candidate.
    Abastece("01", 1, 1021);
    Abastece("01", 1, 1022);
    const int quarto = Abastece("01", 1, 1023);
    tela->ActAtualizar->trigger();
    ASSERT_EQ(DmPosto->RetornaTotalAfericoesBico(QStringLiteral("01")), 1);
    Executa(QStringLiteral("update abastecimentos set status_abastec = 2 where id < %1").arg(quarto));
    ASSERT_EQ(DmPosto->RetornaTotalAfericoesBico(QStringLiteral("01")), 3);
    tela->ActAtualizar->trigger();
    ASSERT_TRUE(DmPosto->CdsAbastecimentos1->Locate(QStringLiteral("ID"), quarto));
    DmPosto->GravaPerdaComunicacaoBico(1, QString(), 0);
    // With the general loss open the count of 3 already reaches the limit, so the warning comes in
    // place of the question.
    FDialogos.Expect(mtWarning, QStringLiteral("Já foram realizadas 3 aferições para esse bico. Verifique!"));
    tela->ActAfericao->trigger();
    EXPECT_EQ(Status(quarto), 1);
    // Giving every loss an end time closes the general one. The same row, still current and still
    // pending, then passes with the count unchanged at 3.
    Executa(QStringLiteral("update bico_comunica set fim = current_time"));
    ASSERT_FALSE(DmPosto->VerificaPerdaComunicacaoGeral());
    FDialogos.Expect(mtConfirmation, kConfirmaAfericao, mbYes);
    tela->ActAfericao->trigger();
    EXPECT_EQ(Status(quarto), 2);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

// Another terminal sold the dispensing after this screen listed it: the calibration is refused
// before anything reaches the fiscal printer, and the list no longer offers it.
TEST_F(TelaPosto, CalibrationOfADispensingSoldElsewherePrintsNothing)
{
    Companytec();
    const int id = Abastece("01", 20, 1020);
    TFrmCupomAbastecimento* tela = Abre();
    ASSERT_TRUE(DmPosto->CdsAbastecimentos1->Locate(QStringLiteral("ID"), id));
    {
        // The sale goes through its own connection, so neither the screen nor its dataset hears of
        // it and the list still shows the row as pending. The connection ends with the block,
        // before the calibration starts.
        TSQLConnection outroTerminal;
        outroTerminal.Params.Database = Banco();
        outroTerminal.Open();
        TSQLQuery venda;
        venda.SetSQLConnection(&outroTerminal);
        venda.SQL().SetText(
            QStringLiteral("update abastecimentos set status_abastec = 4, coo_cupom = 77 where id = %1").arg(id));
        venda.ExecSQL();
    }
    // The question still appears, because the list is out of date; the refusal follows the Yes,
    // when the row's current state is found to be 4.
    FDialogos.Expect(mtConfirmation, kConfirmaAfericao, mbYes)
        .Expect(mtWarning, QString::fromUtf8("Este abastecimento não está mais disponível para aferição!"));
    tela->ActAfericao->trigger();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Impresso(), QString());
    EXPECT_EQ(Status(id), 4);
    // The stock stays at 980: the litres were sold, so a refused calibration must not return them.
    EXPECT_EQ(Estoque(10), std::make_pair(980.0, 980.0));
    EXPECT_EQ(DmPosto->CdsAbastecimentos1->RecordCount(), 0);
}

// A terminal whose fiscal printer does not answer: one message, and the calibration is recorded.
TEST_F(TelaPosto, CalibrationWithoutTheFiscalPrinterWarnsOnceAndIsRecorded)
{
    Companytec();
    const int id = Abastece("01", 20, 1020);
    TFrmCupomAbastecimento* tela = Abre();
    // Switched off after the opening, so the single error message belongs to the calibration and
    // not to the show's own checks.
    ECF->SetDesligada(true);
    FDialogos.Expect(mtConfirmation, kConfirmaAfericao, mbYes)
        .Expect(mtError, QStringLiteral("Erro ao comunicar com a impressora!!!"));
    tela->ActAfericao->trigger();
    EXPECT_EQ(FDialogos.Pending(), 0);
    ECF->SetDesligada(false);
    EXPECT_EQ(Impresso(), QString());
    EXPECT_EQ(Status(id), 2);
    EXPECT_EQ(Estoque(10), std::make_pair(1000.0, 1000.0));
    EXPECT_EQ(DmPosto->CdsAbastecimentos1->RecordCount(), 0);
}

// A terminal that issues its documents without a fiscal printer (the demo's CF-e one among them):
// the calibration is recorded, its litres back in the tank, with no printer call and no message.
TEST_F(TelaPosto, CalibrationOnATerminalWithoutAFiscalPrinterIsRecordedSilently)
{
    Companytec();
    TFrmCupomAbastecimento* tela = Abre();
    // A call to the printer would be refused and told.
    ECF->SetDesligada(true);
    // Each pass takes 20 litres and must give them back, so the stock returns to this value before
    // the next document type is tried.
    const double tanque = Estoque(10).first;
    double encerrante = 1000;
    for (const int tipo : { cDocSAT, cDocNFCe, cDocListaPedidos }) {
        SCOPED_TRACE(tipo);
        TGlobalTeste<int> tipoDoc(gTipoDocFiscal, tipo);
        // The meter moves on with each dispensing, 1020, 1040 and 1060, so that no pass repeats
        // the closing meter of another.
        encerrante += 20;
        const int id = Abastece("01", 20, encerrante);
        tela->ActAtualizar->trigger();
        ASSERT_TRUE(DmPosto->CdsAbastecimentos1->Locate(QStringLiteral("ID"), id));
        ASSERT_DOUBLE_EQ(Estoque(10).first, tanque - 20);
        FDialogos.Expect(mtConfirmation, kConfirmaAfericao, mbYes);
        tela->ActAfericao->trigger();
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Status(id), 2);
        EXPECT_TRUE(Assinado(id));
        EXPECT_DOUBLE_EQ(Estoque(10).first, tanque);
        EXPECT_EQ(DmPosto->CdsAbastecimentos1->RecordCount(), 0);
    }
    // Three records for three passes: each raised its question and nothing else, which rules out
    // an unexpected printer error.
    EXPECT_EQ(FDialogos.Records().size(), 3);
    ECF->SetDesligada(false);
    EXPECT_EQ(Impresso(), QString());
}

// The demo's kind: a CF-e fuel terminal, no fiscal printer. The alerts pending when the screen
// opens are recorded as reported, without a message and without printing.
TEST_F(TelaPosto, AlertsOfATerminalWithoutAFiscalPrinterAreRecordedWithoutPrinting)
{
    Companytec();
    TGlobalTeste<int> tipo(gTipoDocFiscal, cDocSAT);
    ECF->SetDesligada(true);
    auto dia = [](TDateTime d) { return FormatDateTime(QStringLiteral("yyyy-mm-dd"), d); };
    // IMPRESSO tells how far a loss has been reported. Row 90 has no end and goes from 0 to 1; row
    // 91 had its loss reported and has now ended, so it goes from 1 to 2. The placeholder takes
    // the date here, before the row is put into the insert.
    const QString linhas[] = {
        // Lost since yesterday; lost and back today.
        QStringLiteral("90, 1, 1, '09:00:00', null, '01', 1000, null, '%1', 0").arg(dia(Date() - 1)),
        QStringLiteral("91, 1, 0, '08:00:00', '08:30:00', '01', 990, 995, '%1', 1").arg(dia(Date())),
    };
    for (const QString& l : linhas)
        Executa(QStringLiteral("insert into BICO_COMUNICA (ID, ID_BICO, COMUNICACAO, INICIO, FIM, NUM_BICO, EF, EI, "
                               "DATA_MOVIMENTO, IMPRESSO, ID_PRODUTO, COMBUSTIVEL) values (%1, 10, 'GASOLINA COMUM')")
                    .arg(l));
    Executa(QStringLiteral("insert into TANQUE_PERDAS values (1, current_date, 21, 15.25, 0, '01', 10, "
                           "'GASOLINA COMUM', 'N')"));
    // Showing the screen is the whole action: its checks report the pending alerts, so the
    // returned pointer is not needed.
    Abre();
    EXPECT_TRUE(FDialogos.Records().isEmpty());
    EXPECT_EQ(Inteiro(QStringLiteral("select IMPRESSO from BICO_COMUNICA where ID = 90")), 1);
    EXPECT_EQ(Inteiro(QStringLiteral("select IMPRESSO from BICO_COMUNICA where ID = 91")), 2);
    EXPECT_EQ(Inteiro(QStringLiteral("select IMPRESSO from TANQUE_PERDAS where ID = 1")), 1);
    ECF->SetDesligada(false);
    EXPECT_EQ(Impresso(), QString());
}

// From the list, F10 closes the screen as its button says, and Esc as well.
TEST_F(TelaPosto, F10AndEscCloseFromTheList)
{
    Companytec();
    for (int tecla : { Qt::Key_F10, Qt::Key_Escape }) {
        SCOPED_TRACE(tecla);
        TFrmCupomAbastecimento* tela = Abre();
        ASSERT_TRUE(ShowAndActivate(tela));
        // The key press names no target, so the grid must hold the focus first; otherwise the test
        // would not show that the keys work from the list.
        ASSERT_EQ(FocusedControl(tela), tela->DBGrid1);
        PressKey(nullptr, tecla);
        EXPECT_FALSE(tela->isVisible());
        EXPECT_FALSE(tela->Captura()->Timer1->isActive());
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
}

// Registers a dispensing by hand during a communication loss, going through the database's
// refusal, the nozzle picker and the volume box, each with its ways of failing, before one that
// succeeds.
TEST_F(TelaPosto, HandRegistration)
{
    Companytec();
    TFrmCupomAbastecimento* tela = Abre();
    EXPECT_TRUE(tela->BtnSemComunica->isHidden());
    // Without an open communication loss the database refuses it.
    Executa(QStringLiteral("delete from bico_comunica"));
    FDialogos.Expect(mtWarning,
        QStringLiteral("Nao ha perda de comunicacao em aberto: abastecimento sem comunicacao nao permitido."));
    // The handler is called directly, since the button is hidden outside a general loss and could
    // not be clicked.
    tela->BtnSemComunicaClick();
    EXPECT_EQ(FDialogos.Pending(), 0);

    DmPosto->GravaPerdaComunicacaoBico(1, QString(), 0);
    // Nozzle "01" is free for it through its pending discontinuity; "02" is active without one.
    Executa(QStringLiteral("insert into BICO_PERDAS (ID, NUMBICO, PENDENTE, TRAVA_ABAST, VOLUME, EF, EA) values "
                           "(1, '01', 'S', 'N', 5, 1000, 1005)"));
    // Picker and volume box are modal and block the click handler, so what happens inside them has
    // to be queued on the driver beforehand.
    TModalDriver driver;
    auto AtivoRecusado = [this](int vezes) {
        for (int i = 0; i < vezes; ++i)
            FDialogos.Expect(
                mtWarning, QStringLiteral("Não pode gerar nota em contigência para produto com bico ativo!"));
    };
    // Rows "02" and "03" refused with the window kept, then "01".
    auto escolhe = [](TFrmProdPosto* f) {
        // Each run of this handler meets two refusals, for "02" and "03", before "01" is accepted
        // and the volume box opens. That is why AtivoRecusado(2) goes with every use of it.
        ASSERT_TRUE(f->DsDescontinuidade->Locate(QStringLiteral("BICO_CONCENTRADOR"), QStringLiteral("02")));
        f->Escolhe();
        EXPECT_TRUE(f->isVisible());
        ASSERT_TRUE(f->DsDescontinuidade->Locate(QStringLiteral("BICO_CONCENTRADOR"), QStringLiteral("03")));
        f->Escolhe();
        ASSERT_TRUE(f->DsDescontinuidade->Locate(QStringLiteral("BICO_CONCENTRADOR"), QStringLiteral("01")));
        f->Escolhe();
    };
    auto digita = [](const QString& texto) {
        // The text is captured by value because the handler runs later, inside the click, when the
        // string passed in is already gone.
        return [texto](QWidget* w) {
            auto* caixa = qobject_cast<QInputDialog*>(w);
            ASSERT_TRUE(caixa);
            EXPECT_EQ(caixa->windowTitle(), "Volume do abastecimento");
            EXPECT_EQ(caixa->textValue(), "0");
            caixa->setTextValue(texto);
            caixa->accept();
        };
    };

    // Bad volumes: the error, nothing stored.
    const struct {
        const char* texto;
        QString erro;
    } ruins[] = {
        { "abc", QStringLiteral("'abc' is not a valid floating point value") },
        { "0", QStringLiteral("Volume inválido: 0") },
        { "-3", QStringLiteral("Volume inválido: -3") },
    };
    for (const auto& r : ruins) {
        SCOPED_TRACE(r.texto);
        driver.OnNext<TFrmProdPosto>(escolhe);
        driver.OnNextModal(QStringLiteral("InputQuery"), digita(QString::fromLatin1(r.texto)));
        // Queued before the volume's error, in the order the dialogs appear: both nozzle refusals
        // come from the picker, which is done before a volume is asked for.
        AtivoRecusado(2);
        FDialogos.Expect(mtError, r.erro);
        tela->BtnSemComunicaClick();
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from abastecimentos")), 0);
    }
    // Cancelled box, and Esc in the picker: nothing either.
    driver.OnNext<TFrmProdPosto>(escolhe);
    // Here the nozzle was chosen and the volume box is dismissed, so the two refusals still occur
    // but no error follows. In the next case Esc leaves the picker before any choice, hence no
    // dialogs at all.
    driver.OnNextModal(QStringLiteral("InputQuery"), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    AtivoRecusado(2);
    tela->BtnSemComunicaClick();
    driver.OnNext<TFrmProdPosto>([](TFrmProdPosto* f) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(f->DBGrid1, &esc);
    });
    tela->BtnSemComunicaClick();
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from abastecimentos")), 0);

    driver.OnNext<TFrmProdPosto>(escolhe);
    // The decimal comma is accepted: "12,5" is stored as 12.5 litres.
    driver.OnNextModal(QStringLiteral("InputQuery"), digita(QStringLiteral("12,5")));
    AtivoRecusado(2);
    tela->BtnSemComunicaClick();
    EXPECT_EQ(FDialogos.Pending(), 0);
    ASSERT_EQ(Inteiro(QStringLiteral("select count(*) from abastecimentos")), 1);
    EXPECT_EQ(Valor(QStringLiteral("select num_bico from abastecimentos")).toString(), "01");
    // The closing meter is the nozzle's stored 1000 plus 12.5, not the 1005 of the pending
    // discontinuity; the stock falls by the same 12.5, from 1000 to 987.5.
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("select encerrante from abastecimentos")), 1012.5);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("select litros from abastecimentos")), 12.5);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("select preco_unit from abastecimentos")), 6.19);
    EXPECT_EQ(Estoque(10), std::make_pair(987.5, 987.5));
    // The nozzle's stored meter stays; the list shows the new dispensing.
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("select encerrante from bicos_abastec where bico_concentrador = '01'")), 1000);
    EXPECT_EQ(DmPosto->CdsAbastecimentos1->RecordCount(), 1);
}

// Three openings in one test, so FTerminos is read as a running total: 1 after the missing
// station, still 1 after the good opening, 2 after the missing company.
TEST_F(TelaPosto, ShowWithoutStationOrCompanyEndsKeepsTheTerminalsCompany)
{
    // No station configuration.
    FDialogos.Expect(mtWarning, QStringLiteral("É necessário inserir as configurações de posto!!!"));
    // The message is expected twice in a single opening, yet the application is asked to end just
    // once.
    FDialogos.Expect(mtWarning, QStringLiteral("É necessário inserir as configurações de posto!!!"));
    Abre();
    EXPECT_EQ(FTerminos, 1);
    QApplication::processEvents();
    EXPECT_FALSE(FTela->isVisible());
    FTela.reset();

    // Two companies: the terminal's second one stays current.
    Companytec();
    // Company 1 comes first in the table, so a screen that simply took the first row would be
    // caught here.
    gIDEmpresa = 2;
    Abre();
    EXPECT_EQ(FTerminos, 1);
    EXPECT_EQ(gIDEmpresa, 2);
    EXPECT_EQ(Dm()->CdsEmpresaID->AsInteger(), 2);
    FTela.reset();

    // No company at all.
    Executa(QStringLiteral("delete from EMPRESA"));
    // The station is configured by now, so the only message left to expect is the one about the
    // company.
    gIDEmpresa = 0;
    FDialogos.Expect(mtError, QStringLiteral("É necessário configurar os dados da empresa!!"));
    Abre();
    EXPECT_EQ(FTerminos, 2);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST_F(TelaPosto, CapturedDispensingListedKeepingTheRowHandButtonOnlyDuringGeneralLoss)
{
    Companytec();
    Abastece("02", 10, 2010, 5.899);
    const int atual = Abastece("03", 5, 3005);
    TFrmCupomAbastecimento* tela = Abre();
    EXPECT_TRUE(tela->Captura()->Timer1->isActive());
    // The current row is set on purpose to one that is neither the new dispensing nor on nozzle
    // "01", so keeping the position can be told from landing on the captured row.
    ASSERT_TRUE(DmPosto->CdsAbastecimentos1->Locate(QStringLiteral("ID"), atual));
    // The tick is called by hand instead of waiting for the timer. The station's queue is still
    // empty, so this one just shows the address being polled.
    tela->Captura()->Timer1Timer();
    EXPECT_EQ(tela->PnInforma->text(), "IP:127.0.0.1");

    // A queued dispensing: nozzle, litres, price, date and time. The tick stores it, but the list
    // is read again from the event loop, so events must be processed before counting.
    FEstacao.Escrever("companytec", "fila", "01;20;6.19;10/12/2026;14:00:00\n");
    tela->Captura()->Timer1Timer();
    QApplication::processEvents();
    EXPECT_EQ(DmPosto->CdsAbastecimentos1->RecordCount(), 3);
    EXPECT_EQ(DmPosto->CdsAbastecimentos1ID->AsInteger(), atual);
    EXPECT_TRUE(DmPosto->CdsAbastecimentos1->Locate(QStringLiteral("NUM_BICO"), QStringLiteral("01")));
    tela->close();
    FTela.reset();

    DmPosto->GravaPerdaComunicacaoBico(1, QString(), 0);
    EXPECT_FALSE(Abre()->BtnSemComunica->isHidden());
}

// A tick that stores several dispensings reads the list again once, after it: each read takes
// every pending and note-issued row. A later tick reads it again.
TEST_F(TelaPosto, ListReadOnceForAllATickStored)
{
    Companytec();
    TFrmCupomAbastecimento* tela = Abre();
    int leituras = 0;
    // Each new read of the list opens the dataset again, so counting openings counts reads. It is
    // hooked after Abre, which keeps the screen's own first read out of the count.
    DmPosto->CdsAbastecimentos1->AfterOpen = [&](TDataSet*) { ++leituras; };
    const int linhas = DmPosto->CdsAbastecimentos1->RecordCount();
    for (const char* bico : { "01", "02", "03" }) {
        Abastece(bico, 1, 0);
        tela->Captura()->OnAbastecimentoGravado();
    }
    // Three notifications and no read yet: they merely schedule one, which runs when events are
    // processed.
    EXPECT_EQ(leituras, 0);
    QApplication::processEvents();
    EXPECT_EQ(leituras, 1);
    EXPECT_EQ(DmPosto->CdsAbastecimentos1->RecordCount(), linhas + 3);

    Abastece("01", 1, 0);
    tela->Captura()->OnAbastecimentoGravado();
    QApplication::processEvents();
    // Shows that the pending mark is cleared after a read; if it stayed set, later dispensings
    // would not reach the list.
    EXPECT_EQ(leituras, 2);
    EXPECT_EQ(DmPosto->CdsAbastecimentos1->RecordCount(), linhas + 4);
    // The callback refers to a local counter, while the dataset belongs to the module and outlives
    // this function, so it must be unhooked before returning.
    DmPosto->CdsAbastecimentos1->AfterOpen = nullptr;
}

// Ctrl+Alt+M: the printer's condition is read, the Menu Fiscal opens with the capture paused, and
// the capture goes on after it.
TEST_F(TelaPosto, MenuFiscalOpensWithTheCapturePaused)
{
    Companytec();
    TFrmCupomAbastecimento* tela = Abre();
    ASSERT_TRUE(tela->Captura()->Timer1->isActive());
    int aberturas = 0;
    bool capturaParada = false;
    tela->OnMenuFiscal = [&] {
        ++aberturas;
        // Read inside the callback, the one moment at which the menu counts as open; after the
        // trigger returns the timer is running again.
        capturaParada = !tela->Captura()->Timer1->isActive();
    };
    tela->ActMenuFiscal->trigger();
    EXPECT_EQ(aberturas, 1);
    EXPECT_TRUE(capturaParada);
    EXPECT_TRUE(tela->Captura()->Timer1->isActive());
}

} // namespace
