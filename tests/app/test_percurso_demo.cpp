// Every road the README names, walked on one copy of the demo database as a fresh clone would run
// it: the terminal file the first start writes, the slip printer and print queue ./run sets up,
// the simulators the program and ./run start. After the walk the stored rows must show the shop
// unharmed: shelf prices as they were, the till holding the cash and card slips kept, one document
// per sale, every signed row intact, the register file's stock the shelf's, and a closing that
// declares what each method took ending at 0,00.
#include "app/uFrmPrincipalNFCe.h"
#include "checkout/uFrmAbreCaixa.h"
#include "checkout/uFrmAutorizaVidaLink.h"
#include "checkout/uFrmCupomDAVPV.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFechaMesa.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmRecargaPre.h"
#include "checkout/unitVidaLink.h"
#include "core/uDmAuxiliar.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/paf/uFrmMenuFiscal.h"
#include "fuel/uCapturaAbastecimentos.h"
#include "fuel/uDmPosto.h"
#include "fuel/uFrmCupomAbastecimento.h"
#include "fuel/uFuncoesKerbavin.h"
#include "platform/comp/FscEAD.h"
#include "platform/ini/IniFile.h"
#include "platform/print/RawPrint.h"
#include "platform/sys/Format.h"
#include "tests/checkout/MesasVendaSupport.h"
#include "tests/fuel/BombasTeste.h"
#include "tests/support/AssinaturasTeste.h"
#include "tests/support/ImpressorasDemoTeste.h"
#include "tests/support/VendaDemoTeste.h"
#include "tests/support/VendaNaTelaTeste.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <map>

namespace {

// The codes are typed at the sale screen and, in the register file road, looked up among the
// PRODUTOS.EAN13 values. The prices follow from the totals asserted below: beans are 8,49 and
// sugar 4,59, so rice is 24,90 in the first sale's 37,98.
const char* const kArroz = "7891234000019";
const char* const kFeijao = "7891234000026";
const char* const kAcucar = "7891234000033";

// SetUp builds the whole shop in order: printers, TEF links and keys, fuel and benefit simulators,
// the modules, the main window, an open till and at last the sale screen. The helpers below drive
// that screen as an operator would. A dialog blocks the call that opens it, so each helper queues
// its answers in a TModalDriver and its messages in FDialogos before the action runs.
class PercursoDemo : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        // The scale is not tied to the fixture object, so TearDown puts it back to 1. Otherwise
        // later tests in the same process would run with shortened waits too.
        ScaleSleeps(0.01);
        VendaDemoTeste::SetUp();
        // A fresh clone: no terminal file yet; the print queues, cupom.ini and the TEF links as
        // ./run leaves them.
        QFile::remove(FPasta + "/ArqVerifica.ini");
        // The printers come before RawDefaultPrinter() is read below, because the default queue is
        // one of the things they set up.
        FImpressoras = std::make_unique<TImpressorasDemo>(FPasta);
        ASSERT_TRUE(FImpressoras->Iniciado()) << FImpressoras->Erro().toStdString();
        // The program takes the default queue at its first print.
        SetRawCurrentPrinter(RawDefaultPrinter());
        ASSERT_TRUE(QDir(FPasta).mkpath("tef/Req"));
        ASSERT_TRUE(QDir(FPasta).mkpath("tef/Resp"));
        // Both manager names point at one simulator binary. QFile::link fails when the name
        // already exists, so this relies on a new folder for each test.
        for (const char* nome : { "Tef_dial.exe", "ClientSitef.exe" })
            ASSERT_TRUE(QFile::link(QStringLiteral(TIVENCO_TEFSIM_BIN), FPasta + "/tef/" + QLatin1String(nome)));
        // Set in this process's own environment because the program starts the TEF manager itself
        // later on, and a child process inherits the variables in force when it starts.
        qputenv("TIVENCO_TEFSIM_DIR", (FPasta + "/Dados/tef").toUtf8());
        // The program signs its fiscal files with this key, and EADConfere takes the public half
        // from the same file, so the key must not be generated again during the walk.
        TFscEAD::GeraChavePrivada(FPasta + "/chave_ead.pem");
        // Nozzles remembered from another test are dropped before the four of this station are
        // written. TearDown does the same for the tests that follow.
        uFuncoesKerbavin::EsqueceBicosConcentrador();
        // Nozzle 01 carries the same 5.89 as the dispensing queued in the fuel road, where 20 at
        // 5.89 gives the 117,80 that is paid.
        FEstacao.Escrever("companytec", "bicos", "01;5.89;0;S\n02;5.89;0;S\n03;5.89;0;S\n04;5.89;0;S\n");
        // The benefit client as ./run starts it: the default folders, the demo script.
        ASSERT_TRUE(QDir(FPasta).mkpath("Dados/farmacia"));
        // QFile::copy never overwrites and returns false if the target exists, so the script has
        // to be placed once, before the simulator starts.
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(TIVENCO_SOURCE_DIR "/sim/farmacia/roteiro-demo"), FPasta + "/Dados/farmacia/roteiro"));
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert("TIVENCO_FARMACIASIM_DIR", FPasta + "/Dados/farmacia");
        // Environment and working directory count only if set before start(). The two folder
        // arguments are relative, so they resolve against the program folder.
        FFarmacia.setProcessEnvironment(ambiente);
        FFarmacia.setWorkingDirectory(FPasta);
        FFarmacia.start(QStringLiteral(TIVENCO_FARMACIASIM_BIN), { "PDV01/ENVIO", "PDV01/RESPOSTA" });
        // A fatal failure here ends SetUp and gtest skips the test body but still calls TearDown,
        // which therefore has to cope with a half-built fixture.
        ASSERT_TRUE(FFarmacia.waitForStarted(60000));
        // The modules start once the printers, links, key and simulators are in place. DmPelgrum
        // is used only from here on.
        IniciaModulos();
        // The main window's creation writes the first terminal file.
        FJanela = std::make_unique<TFrmPrincipalNFCe>();
        // The window's own timer is stopped so that its ticks cannot run in the event loops of the
        // dialogs the roads open.
        FJanela->Timer1->stop();
        ASSERT_TRUE(QFile::exists(FPasta + "/ArqVerifica.ini"));
        // "Abrir o Caixa" with a float of 100,00, by the operator the login leaves.
        DmPelgrum->PAFECF->gIDOperador = 1;
        {
            TModalDriver driver;
            // ActAbreCaixaExecute returns only when its dialog has closed, so the step that fills
            // it in and the expected message are both queued beforehand.
            driver.OnNext<TFrmAbreCaixa>(vendanatela::PreencheAberturaDemo);
            FDialogos.Expect(mtInformation, QStringLiteral("Caixa aberto com sucesso!"));
            FJanela->ActAbreCaixaExecute();
        }
        // The sale screen is opened last, on a till that is already open, and a blank
        // gAbastecimento keeps a dispensing of an earlier test out of the first sale.
        Tela = mesasvenda::AbreTela();
        gAbastecimento = TAbastecimento();
    }

    // The screens go first, while the modules under them still exist, then the base fixture, and
    // the simulators and printers last. Each step tolerates a SetUp that stopped early: resetting
    // an empty pointer does nothing, and kill() on a process that is not running has no effect.
    void TearDown() override
    {
        Tela.reset();
        FJanela.reset();
        gAbastecimento = TAbastecimento();
        uFuncoesKerbavin::EsqueceBicosConcentrador();
        VendaDemoTeste::TearDown();
        FFarmacia.kill();
        FFarmacia.waitForFinished(5000);
        FImpressoras.reset();
        qunsetenv("TIVENCO_TEFSIM_DIR");
        SetRawCurrentPrinter(QString());
        ScaleSleeps(1);
    }

    int Conta(const QString& sql) { return Valor(sql).toInt(); }
    // The column name is spliced into the statement because SQL cannot bind an identifier, so pass
    // only literal column names. The value comes back as text, and callers that need a number
    // convert it themselves.
    QString Pedido(const char* coluna, int pedido)
    {
        return Valor(QStringLiteral("select %1 from PEDIDO where ID = %2").arg(QLatin1String(coluna)).arg(pedido))
            .toString();
    }

    // Keys in a section of the terminal file, as the README has the user write them, read again.
    void Ajusta(const char* secao, const QList<std::pair<const char*, const char*>>& chaves)
    {
        {
            // The inner block destroys the TIniFile before LeArquivoINI opens the same file, so
            // the writes are finished when the settings are read back.
            TIniFile ini(FPasta + "/ArqVerifica.ini");
            for (auto [chave, valor] : chaves)
                ini.WriteString(QLatin1String(secao), QLatin1String(chave), QLatin1String(valor));
        }
        DmPelgrum->PAFECF->LeArquivoINI();
        // A new screen is built so that it starts from the changed settings. The old one is
        // destroyed here, so no pointer into Tela may be kept across a call to Ajusta.
        Tela = mesasvenda::AbreTela();
    }

    // F2 with the default customer, then the codes.
    int Vende(const QStringList& codigos) { return vendanatela::Vende(*Tela, codigos); }

    // F4 (or the key given) paying in cash with the amount handed over.
    void FechaEmDinheiro(const QString& entregue, QAction* tecla = nullptr)
    {
        vendanatela::FechaEmDinheiro(*Tela, entregue, tecla);
    }

    // Cancels one item by its number on the sale, counted from 1: after rice and beans, F6(1)
    // takes off the rice and leaves 8,49. The release dialog is queued before the item prompt
    // because the steps are answered in the order they were added.
    void F6(int item)
    {
        TModalDriver driver;
        vendanatela::LiberaDemo(driver);
        driver.OnNextModal(QStringLiteral("InputQuery"), [item](QWidget* w) {
            w->findChild<QLineEdit*>()->setText(QString::number(item));
            qobject_cast<QDialog*>(w)->accept();
        });
        RunGuarded([this] { Tela->ActCancelarItemExecute(); });
        // Nothing pending means that both dialogs really opened. Without this check a cancel that
        // asked for no release would pass unnoticed.
        EXPECT_EQ(driver.Pending(), 0);
    }

    // Ctrl+Alt+P: the capture ticks until the dispensing is listed, Enter on it confirmed.
    void Abastecimento()
    {
        TModalDriver driver;
        driver.OnNext<TFrmCupomAbastecimento>([this](TFrmCupomAbastecimento* f) {
            // With no pause the capture can be ticked by hand in a tight loop instead of waiting
            // for its timer.
            f->Captura()->Pausa = 0;
            // At most five ticks, and none if a dispensing is already listed. That is the case on
            // the fuel road's second call, where F6 has just put the dispensing back on the list.
            for (int i = 0; i < 5 && !DmPosto->Dados_Abastecimentos1(0, 0); ++i)
                f->Captura()->Timer1Timer();
            f->ActAtualizar->trigger();
            ASSERT_EQ(DmPosto->CdsAbastecimentos1->RecordCount(), 1);
            FDialogos.Expect(
                mtConfirmation, QString::fromUtf8("Confirma a emissão do cupom deste abastecimento?"), mbYes);
            f->ActEmitirCupom->trigger();
            // The dialog may have closed itself once the slip was confirmed. If it is still open
            // it is dismissed here, since ActAbastecimentoExecute does not return before it
            // closes.
            if (f->isVisible())
                f->reject();
        });
        Tela->ActAbastecimentoExecute();
        EXPECT_EQ(driver.Pending(), 0);
        // The customer dialog is expected only when no order is open. The fuel road's second call
        // finds its order still open, so the dispensing joins that sale and no customer is asked
        // for.
        TModalDriver fila;
        if (DmPelgrum->CdsPedidos->IsEmpty())
            fila.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        // The tick that takes the confirmed dispensing to the sale is run by hand and the timer
        // then stopped, so that it cannot fire again in a later road.
        Tela->TimerItensTimer();
        Tela->TimerItens->stop();
    }

    // A file that cannot be opened reads as empty, so a missing file and an empty one look the
    // same to callers: a count of 0, or an EADConfere that returns false.
    QByteArray Arquivo(const QString& caminho) const
    {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The README's check of an EAD line with the demo key, from the program's folder.
    bool EADConfere(const QString& arquivo)
    {
        const QByteArray conteudo = Arquivo(arquivo);
        // The last match is taken because the signature closes the file. The index is that of the
        // line break before "EAD", which both the signature offset and the signed range below
        // depend on.
        const int fim = conteudo.lastIndexOf("\nEAD");
        if (fim < 0)
            return false;
        QFile ead(FPasta + "/ead.bin");
        if (!ead.open(QIODevice::WriteOnly))
            return false;
        // The hex digits start four characters after the break, past "\nEAD". The 256 digits
        // decode to 128 bytes, the size of a signature by a 1024-bit RSA key.
        ead.write(QByteArray::fromHex(conteudo.mid(fim + 4, 256)));
        // Closing flushes the bytes to disk before openssl, a separate process, opens the file.
        ead.close();
        QProcess pub;
        pub.setWorkingDirectory(FPasta);
        // Both openssl commands use bare file names, so they work only with the program folder as
        // their working directory.
        pub.start("openssl", { "pkey", "-in", "chave_ead.pem", "-pubout", "-out", "publica.pem" });
        if (!pub.waitForFinished(10000) || pub.exitCode() != 0)
            return false;
        QProcess rec;
        rec.setWorkingDirectory(FPasta);
        // With -verifyrecover openssl undoes the signature with the public key and prints the data
        // that was signed, here compared with a digest computed afresh.
        rec.start("openssl", { "pkeyutl", "-verifyrecover", "-pubin", "-inkey", "publica.pem", "-in", "ead.bin" });
        if (!rec.waitForFinished(10000) || rec.exitCode() != 0)
            return false;
        // The signed text runs up to and including the line break before "EAD", hence fim + 1.
        // Leaving that break out would change the MD5 and make every file fail.
        return rec.readAllStandardOutput().toHex()
            == QCryptographicHash::hash(conteudo.left(fim + 1), QCryptographicHash::Md5).toHex();
    }

    std::unique_ptr<TImpressorasDemo> FImpressoras;
    // Stands for the fuel station by means of what is written to it: "bicos" lists the nozzles and
    // "fila" the dispensings waiting to be captured.
    bombasteste::Estacao FEstacao;
    QProcess FFarmacia;
    std::unique_ptr<TFrmPrincipalNFCe> FJanela;
    // Replaced by each Ajusta call and released before FJanela. The test also releases it by
    // itself before closing the till.
    std::unique_ptr<TFrmEmiCupom> Tela;
};

// The printers ./run gives the demo: the slip printer cupom.ini names and the default print queue,
// each writing a file beside the program; the slips of each print there.
TEST(ImpressorasDemo, SlipsAndReceiptsLandInTheFilesBesideTheProgram)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    SetProgramFolder(pasta.path());
    {
        // The inner block ends the printers before the temporary folder they write to is removed.
        TImpressorasDemo impressoras(pasta.path());
        ASSERT_TRUE(impressoras.Iniciado()) << impressoras.Erro().toStdString();
        EXPECT_EQ(NomeImpressoraCupom(), "Cupom");
        SetRawCurrentPrinter(RawDefaultPrinter());
        EXPECT_EQ(RawCurrentPrinter(), "Comprovantes");
        TFuncoesPAF paf;
        // A fixed moment, so that the date line of the receipt can be compared as exact text.
        const TDateTime quando = EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0, 0);
        paf.EmiteGerencialSangriaNFCe(
            QStringLiteral("001"), QStringLiteral("ADMIN"), quando, 10, QStringLiteral("TROCO"));
        paf.EmiteGerencialSSuprimentoNFCe(
            QStringLiteral("001"), QStringLiteral("ADMIN"), quando, 20, QStringLiteral("FUNDO"));
        paf.EmiteGerencialVendaPrazoNFCe(quando, 12.5, QStringLiteral("JOAO DA SILVA"));
        // The text reaches the file some time after the print call returns, so the read waits for
        // the marker. Two are needed because the withdrawal and the supply slip each carry one
        // "Motivo: " line, and stopping at the first could miss the second slip.
        const QByteArray cupom = TImpressorasDemo::Espera(impressoras.Cupom(), "Motivo: ", 2);
        EXPECT_TRUE(cupom.startsWith("                SANGRIA DE CAIXA            \r\nCAIXA: 001\r\n"))
            << cupom.toStdString();
        EXPECT_TRUE(cupom.contains("Motivo: TROCO\r\n")) << cupom.toStdString();
        EXPECT_TRUE(cupom.contains("                SUPRIMENTO DE CAIXA            \r\n")) << cupom.toStdString();
        const QByteArray comprovantes = TImpressorasDemo::Espera(impressoras.Comprovantes(), "CLIENTE: JOAO DA SILVA");
        // The receipt opens with ESC @, the ESC/POS command that resets a printer. The slip file
        // above starts directly with its text.
        EXPECT_TRUE(
            comprovantes.startsWith("\x1B\x40              VENDA A PRAZO                 \r\nDATA: 12/12/2026\r\n"))
            << comprovantes.toStdString();
        EXPECT_FALSE(cupom.contains("VENDA A PRAZO"));
    }
    // The current printer and the program folder are process-wide, so they are cleared for the
    // tests that follow.
    SetRawCurrentPrinter(QString());
    SetProgramFolder(QString());
}

// The roads share one database in a single test because the closing checks add up over all of
// them. A road that takes money adds to dinheiro or cartao, and one that issues a standing
// document adds its order to vendas, so a new road must keep these three in step.
TEST_F(PercursoDemo, EveryReadmeRoadLeavesPricesTillAndDocumentsRight)
{
    // Each road on its own: one that stops short leaves the next ones to walk.
    auto Percurso = [](const char* nome, const std::function<void()>& passos) {
        // Names the road in every failure raised while its steps run, including those raised
        // inside helpers.
        SCOPED_TRACE(nome);
        TDmPelgrum* dm = DmPelgrum;
        // A fatal assertion returns only from the steps' own lambda, so a road can end with its
        // order still open. The next one would then add its items to that order.
        if (dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty()) {
            ADD_FAILURE() << "the road before left its sale open";
            // The order is cancelled straight in the table, as the screen may be stuck halfway
            // through the sale. The failure added above is not fatal, so the road about to start
            // still runs.
            gConexao->ExecuteDirect(
                QStringLiteral("update PEDIDO set CANCELADO = 'S' where ID = %1").arg(dm->CdsPedidosID->AsInteger()));
            // Loading order 0 drops the cancelled order from the open datasets, so the screen
            // finds no sale in progress.
            dm->Dados_Pedido(0, 0);
            dm->Dados_PedidoItens(0);
            dm->Dados_PedidoFP(0, false);
        }
        passos();
    };
    // Prices by product ID, taken before any sale and compared after the walk, so a sale that
    // wrote its own price back to the shelf would show.
    std::map<int, double> precos;
    {
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText("select ID, PRECO_VENDA from PRODUTOS");
        for (q.Open(); !q.Eof(); q.Next())
            precos[q.Fields(0)->AsInteger()] = q.Fields(1)->AsFloat();
    }
    double dinheiro = 100; // the float, then the cash of each sale that stands
    double cartao = 0; // the card slips
    QList<int> vendas; // the orders closed with a document

    Percurso("a first sale", [&] {
        const int pedido = Vende({ kArroz, kFeijao, kAcucar });
        FechaEmDinheiro("50,00");
        // 50,00 handed over for 37,98 leaves 12,02 of change, so the till gains 37,98 and not
        // 50,00.
        EXPECT_DOUBLE_EQ(Pedido("VALOR_TROCO", pedido).toDouble(), 12.02);
        const QString chave = Pedido("CHAVE_NFE", pedido);
        // Fatal, because an empty key would turn the file pattern below into "**", which matches
        // any file and would let the search succeed for nothing.
        ASSERT_EQ(chave.size(), 44);
        // The CF-e kept below the company's CNPJ and the sale's month.
        QDirIterator cfe(FPasta + "/SAT/CFeVenda/11222333000181/202612", { "*" + chave + "*" });
        EXPECT_TRUE(cfe.hasNext());
        EXPECT_FALSE(Extrato().isEmpty());
        dinheiro += 37.98;
        vendas << pedido;
    });
    Percurso("F6 on an item, then F5 on the issued CF-e", [&] {
        const int pedido = Vende({ kArroz, kFeijao });
        F6(1);
        EXPECT_EQ(Pedido("CANCELADO", pedido), "N");
        EXPECT_EQ(Conta(QStringLiteral("select count(*) from PEDIDO_ITENS where IDPEDIDO = %1 and CANCELADO = 'S'")
                            .arg(pedido)),
            1);
        // Only the beans are left, so 8,49 is the exact amount and there is no change.
        FechaEmDinheiro("8,49");
        ASSERT_EQ(Pedido("CHAVE_NFE", pedido).size(), 44);
        FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
        {
            TModalDriver driver;
            vendanatela::LiberaDemo(driver);
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        // This sale enters neither dinheiro nor vendas. It did reach the device before it was
        // cancelled, which is where the extra one in the closing counts comes from.
        EXPECT_EQ(Pedido("CANCELADO", pedido), "S");
        // The cancelled sale's cash leaves the till with it.
        EXPECT_DOUBLE_EQ(DmPelgrum->PAFECF->RetornaSaldoCaixa("001", DataAtual()), dinheiro);
    });
    Percurso("fuel with F6", [&] {
        FEstacao.Escrever("companytec", "fila", "01;20;5.89\n");
        Abastecimento();
        const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
        ASSERT_GT(pedido, 0);
        // Read after the capture, so the highest ID is that of the dispensing just sold. The count
        // below uses it to prove that the same one came back.
        const int abastecimento = Conta("select max(ID) from ABASTECIMENTOS");
        F6(1);
        // The dispensing is back on the list and sold again on the same sale.
        EXPECT_TRUE(DmPosto->Dados_Abastecimentos1(0, 0));
        Abastecimento();
        // The item cancelled with F6 stays in the table marked 'S', so the filter on CANCELADO is
        // needed to count only the item sold again.
        EXPECT_EQ(Conta(QStringLiteral("select count(*) from PEDIDO_ITENS where IDPEDIDO = %1 and CANCELADO = 'N' "
                                       "and ID_ABASTECIMENTO = %2")
                            .arg(pedido)
                            .arg(abastecimento)),
            1);
        FechaEmDinheiro("117,80");
        EXPECT_EQ(Pedido("CHAVE_NFE", pedido).size(), 44);
        const QByteArray enviado = FDispositivo.Ler("ultima_venda.xml");
        // The sale has two item rows for this dispensing but may send only the standing one.
        // Sending both would charge the 117,80 twice.
        EXPECT_EQ(enviado.count("<det nItem="), 1) << enviado.toStdString();
        EXPECT_TRUE(enviado.contains("<vCFe>117.80</vCFe>")) << enviado.toStdString();
        // Once the sale has its document the dispensing must be off the list, or it could be sold
        // a second time.
        EXPECT_FALSE(DmPosto->Dados_Abastecimentos1(0, 0));
        dinheiro += 117.80;
        vendas << pedido;
    });
    Percurso("a restaurant table", [&] {
        mesasvenda::F8(*Tela, 1, [](TFrmFechaMesa* f) { f->ActFecharMesa->trigger(); });
        const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
        ASSERT_GT(pedido, 0);
        EXPECT_EQ(Tela->EdtTotalCupom->text(), "16,97");
        // The 20,00 includes 3,03 of change, so only 16,97 is added to the till below.
        FechaEmDinheiro("20,00");
        EXPECT_EQ(Pedido("CHAVE_NFE", pedido).size(), 44);
        EXPECT_EQ(Conta("select STATUS from MESAS_ABERTAS where ID = 1"), 3);
        dinheiro += 16.97;
        vendas << pedido;
    });
    Percurso("pre-sales from the example file", [&] {
        // Ajusta rebuilds the sale screen, so the table settings are off for this road only. The
        // call at its end turns RESTAURANTE back on and the automatic import off.
        Ajusta("GERAL", { { "RESTAURANTE", "0" }, { "ARQ_TXT_DAV", "1" }, { "TXT_AUTOMATICO", "1" } });
        ASSERT_TRUE(QDir(FPasta).mkpath("txt"));
        // A copy is used because the import consumes the file, as the check after the dialog
        // shows.
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(TIVENCO_SOURCE_DIR "/docs/exemplos/prevenda_000.txt"), FPasta + "/txt/prevenda_000.txt"));
        {
            // The list imports the file by itself and closes on its last pre-sale.
            TModalDriver driver(20000);
            // The step does nothing because the list closes by itself. It is queued only so that
            // Pending() proves the list appeared.
            driver.OnNext<TFrmCupomDAVPV>([](TFrmCupomDAVPV*) {});
            Tela->MnuImprimirDAV->trigger();
            EXPECT_EQ(driver.Pending(), 0);
        }
        EXPECT_FALSE(QFile::exists(FPasta + "/txt/prevenda_000.txt"));
        const int agua = DmPelgrum->CdsPedidosID->AsInteger();
        ASSERT_GT(agua, 0);
        EXPECT_EQ(Pedido("NUMDAV", agua), "9002");
        EXPECT_EQ(Tela->EdtTotalCupom->text(), "4,00");
        // Paid in full by the pre-sale: F10 closes; the list comes back for the next one, and the
        // other pre-sale of the file is on it, issued from there with Enter.
        int cerveja = 0;
        {
            TModalDriver driver(20000);
            driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
            // The list opens inside the same ActFechamentoCupomExecute call, after the payment
            // dialog, so both steps go into one driver. The ID is kept before ActImprimir runs,
            // while the record is still the selected one.
            driver.OnNext<TFrmCupomDAVPV>([this, &cerveja](TFrmCupomDAVPV* f) {
                ASSERT_TRUE(DmPelgrum->CdsDavPV->Locate("NUMDAV", QStringLiteral("9001")));
                cerveja = DmPelgrum->CdsDavPVID->AsInteger();
                FDialogos.Expect(
                    mtConfirmation, QString::fromUtf8("Confirma a emissão do cupom deste registro?"), mbYes);
                f->ActImprimir->trigger();
            });
            Tela->ActFechamentoCupomExecute();
            EXPECT_EQ(driver.Pending(), 0);
        }
        ASSERT_GT(cerveja, 0);
        EXPECT_EQ(Tela->EdtTotalCupom->text(), "7,98");
        {
            TModalDriver driver(20000);
            driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
            // With both pre-sales issued, the list is closed without choosing another, which
            // leaves no sale open for the next road.
            driver.OnNext<TFrmCupomDAVPV>([](TFrmCupomDAVPV* f) { f->ActFechar->trigger(); });
            Tela->ActFechamentoCupomExecute();
            EXPECT_EQ(driver.Pending(), 0);
        }
        for (auto [pedido, total] : { std::pair { agua, 4.0 }, std::pair { cerveja, 7.98 } }) {
            SCOPED_TRACE(pedido);
            EXPECT_EQ(Pedido("CHAVE_NFE", pedido).size(), 44);
            // One payment, the pre-sale's, and no change: the rows and the CF-e agree.
            EXPECT_EQ(Conta(QStringLiteral("select count(*) from PEDIDO_FORMAPAG where IDPEDIDO = %1").arg(pedido)), 1);
            // A payment recorded both by the pre-sale and by the closing dialog would show as two
            // rows or as double the total, 15,96 instead of 7,98.
            EXPECT_DOUBLE_EQ(
                Valor(QStringLiteral("select sum(VALOR) from PEDIDO_FORMAPAG where IDPEDIDO = %1").arg(pedido))
                    .toDouble(),
                total);
            // VALOR_TROCO may be null when nothing was given back, and coalesce lets that count as
            // no change.
            EXPECT_DOUBLE_EQ(
                Valor(QStringLiteral("select coalesce(VALOR_TROCO, 0) from PEDIDO where ID = %1").arg(pedido))
                    .toDouble(),
                0);
            dinheiro += total;
            vendas << pedido;
        }
        // The device file holds the last sale sent, so only the second pre-sale, of 7,98, can be
        // checked here.
        const QByteArray enviado = FDispositivo.Ler("ultima_venda.xml");
        EXPECT_TRUE(enviado.contains("<vMP>7.98</vMP>")) << enviado.toStdString();
        Ajusta("GERAL", { { "RESTAURANTE", "1" }, { "TXT_AUTOMATICO", "0" } });
    });
    Percurso("a linked card, the manager started by the program", [&] {
        EXPECT_TRUE(DmPelgrum->PAFECF->gTEF);
        const int pedido = Vende({ kFeijao });
        const QString vinculado = QString::fromUtf8("Deseja emitir documento vinculado para o pagamento?");
        // The order matters: first the question about the linked document, then the warning that
        // the manager is not running. The program then starts it from the links made in SetUp.
        FDialogos.Expect(mtConfirmation, vinculado, mbYes)
            .Expect(mtWarning, QString::fromUtf8("Gerenciador padrão desativado e será ativado automaticamente!"));
        {
            TModalDriver driver(20000);
            driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) {
                // The card type is chosen before the card action fires, which then opens the
                // amount dialog queued next.
                f->CbxPrazo->setCurrentIndex(f->CbxPrazo->findText("CARTAO DE DEBITO"));
                f->ActCartao->trigger();
            });
            driver.OnNext<TFrmValorFormaPag>([](TFrmValorFormaPag* v) {
                v->EdtValor->setText("8,49");
                v->BtnConfirmar->click();
            });
            Tela->ActFechamentoCupomExecute();
            EXPECT_EQ(driver.Pending(), 0);
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Pedido("CHAVE_NFE", pedido).size(), 44);
        EXPECT_EQ(
            Valor(QStringLiteral("select CONFIRMADO from PEDIDO_FORMAPAG where IDPEDIDO = %1").arg(pedido)).toString(),
            "S");
        EXPECT_TRUE(TImpressorasDemo::Espera(FImpressoras->Comprovantes(), "CUPOM TEF VINCULADO")
                        .contains("CUPOM TEF VINCULADO"));
        // Kept apart from the cash because the closing declares each method on its own, while the
        // till balance counts both.
        cartao += 8.49;
        vendas << pedido;
    });
    Percurso("a prepaid top-up", [&] {
        Ajusta("TEF", { { "TIPOTEF", "1" } });
        EXPECT_TRUE(Tela->RecargaPrePago1->isVisible());
        // The linked card road has already printed this heading, so the receipts are counted
        // first. Waiting for the heading alone would succeed at once on the old one.
        const int recibos = Arquivo(FImpressoras->Comprovantes()).count("CUPOM TEF VINCULADO");
        TModalDriver driver(20000);
        driver.OnNext<TFrmRecargaPre>([this](TFrmRecargaPre* j) {
            j->EdtDDD1->setText("11");
            j->EdtCelular1->setText("98765-4321");
            // The number is entered twice, and both entries must be the same for the top-up to be
            // accepted.
            j->EdtDDD2->setText("11");
            j->EdtCelular2->setText("98765-4321");
            FDialogos.Expect(mtConfirmation, "Confirma a recarga?", mbYes);
            j->ActConfirmarExecute();
            j->ActCancelarExecute();
        });
        Tela->RecargaPrePago1->trigger();
        EXPECT_EQ(driver.Pending(), 0);
        // The top-up is recorded in its own table and adds nothing to dinheiro, cartao or vendas,
        // so the closing checks also prove that it leaves the till and the documents alone.
        EXPECT_EQ(Conta("select count(*) from RECARGAS"), 1);
        const QByteArray impresso
            = TImpressorasDemo::Espera(FImpressoras->Comprovantes(), "CUPOM TEF VINCULADO", recibos + 1);
        EXPECT_GT(impresso.count("CUPOM TEF VINCULADO"), recibos) << impresso.toStdString();
        Ajusta("TEF", { { "TIPOTEF", "0" } });
    });
    Percurso("a pharmacy-benefit sale", [&] {
        {
            TModalDriver driver(20000);
            driver.OnNext<TFrmAutorizaVidaLink>([](TFrmAutorizaVidaLink* f) {
                f->EdtAutorizacao->setText(QStringLiteral("1234"));
                f->BtnLocalizar->click();
                f->BtnConfirma->click();
            });
            Tela->ActEmitirCupomVidaLink->trigger();
            EXPECT_EQ(driver.Pending(), 0);
        }
        const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
        ASSERT_GT(pedido, 0);
        EXPECT_EQ(Tela->EdtTotalCupom->text(), "46,79");
        // 46,79 out of 50,00 leaves 3,21 of change, so only 46,79 goes into the till.
        FechaEmDinheiro("50,00");
        EXPECT_EQ(Pedido("CHAVE_NFE", pedido).size(), 44);
        // Reported to the programme, its receipt on the print queue.
        EXPECT_FALSE(Arquivo(FPasta + "/Dados/farmacia/vendas").isEmpty());
        EXPECT_TRUE(
            TImpressorasDemo::Espera(FImpressoras->Comprovantes(), "CUPOM VIDALINK").contains("CUPOM VIDALINK"));
        dinheiro += 46.79;
        vendas << pedido;
    });
    Percurso("the order list on the slip printer", [&] {
        const int pedido = Vende({ kAcucar });
        // The order list is another way to close a sale: the cash counts and the order is
        // confirmed, but no CF-e is issued. That is why the order is left out of vendas.
        FechaEmDinheiro("4,59", Tela->ListaPedidos1);
        EXPECT_EQ(Pedido("CONFIRMADA", pedido), "S");
        EXPECT_TRUE(Pedido("CHAVE_NFE", pedido).isEmpty());
        EXPECT_TRUE(TImpressorasDemo::Espera(FImpressoras->Cupom(), "ACUCAR REFINADO").contains("ACUCAR REFINADO"));
        dinheiro += 4.59;
    });
    Percurso("the Menu Fiscal from the sale screen and a file of it", [&] {
        // Filled in by the dialog step. If the menu never opened it stays empty, and EADConfere
        // returns false instead of checking some other file.
        QString arquivo;
        {
            TModalDriver driver(20000);
            driver.OnNextModal(QStringLiteral("FrmMenuFiscal"), [this, &arquivo](QWidget* w) {
                FDialogos.ExpectContaining(mtInformation, QStringLiteral("gerado com sucesso"));
                w->findChild<QPushButton*>(QStringLiteral("BtnTabIndTec"))->click();
                arquivo = FPasta + "/Menu Fiscal/TAB.IND.TEC.PRODUCAO.TXT";
                qobject_cast<QDialog*>(w)->reject();
            });
            Tela->ActMenuFiscal->trigger();
            EXPECT_EQ(driver.Pending(), 0);
        }
        EXPECT_TRUE(EADConfere(arquivo)) << arquivo.toStdString();
        // The terminal sells on afterwards.
        EXPECT_EQ(DmPelgrum->PAFECF->sControleECFAtivo, 0);
    });
    Percurso("the register file's stock", [&] {
        const QDir pasta(FPasta + "/Menu Fiscal");
        // The register file's name is not fixed in the test, so the folder is listed before and
        // after. The table file of the previous road is already there and must not be taken for
        // the new one.
        const QStringList antes = pasta.entryList(QDir::Files);
        {
            TModalDriver driver(20000);
            driver.OnNextModal(QStringLiteral("FrmMenuFiscal"), [this](QWidget* w) {
                // The cast is unchecked and relies on the dialog having been matched by its name,
                // "FrmMenuFiscal".
                auto* menu = static_cast<TFrmMenuFiscal*>(w);
                menu->ChData->setChecked(true);
                FDialogos.ExpectContaining(mtInformation, QStringLiteral("Arquivo gerado em: "));
                menu->BtnMovimento->click();
                menu->reject();
            });
            Tela->ActMenuFiscal->trigger();
            EXPECT_EQ(driver.Pending(), 0);
        }
        QStringList novos = pasta.entryList(QDir::Files);
        for (const QString& a : antes)
            novos.removeAll(a);
        ASSERT_EQ(novos.size(), 1) << novos.join(' ').toStdString();
        const QString arquivo = pasta.filePath(novos.first());
        EXPECT_TRUE(EADConfere(arquivo)) << arquivo.toStdString();
        QMap<QString, QString> e2; // by product code
        // An E2 line holds the two-character type, the 14-digit CNPJ and then the product code, so
        // the code starts at 16 and is 14 wide. Trimming removes the padding so that the map can
        // be searched by the plain EAN.
        for (const QByteArray& l : Arquivo(arquivo).split('\n'))
            if (l.startsWith("E2"))
                e2.insert(QString::fromLatin1(l.mid(16, 14).trimmed()), QString::fromLatin1(l.trimmed()));
        // Each product with the stock on its shelf, and its unit without the filler of an altered row.
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText("select EAN13, DESCRICAO, UNIDADE, ESTOQUE from PRODUTOS");
        int produtos = 0;
        for (q.Open(); !q.Eof(); q.Next(), ++produtos) {
            const QString ean = q.Fields(0)->AsString();
            const double estoque = q.Fields(3)->AsFloat();
            // The whole line is rebuilt from the product's row. Stock is written in thousandths
            // with the sign apart: 117 becomes "+000117000" and -2.5 would become "-000002500". A
            // product missing from the file gives an empty string and fails here.
            EXPECT_EQ(e2.value(ean),
                "E2" + QStringLiteral("11222333000181") + ean.leftJustified(14, u' ')
                    + q.Fields(1)->AsString().leftJustified(50, u' ') + q.Fields(2)->AsString().leftJustified(6, u' ')
                    + (estoque < 0 ? u'-' : u'+')
                    + QString::number(qAbs(qRound64(estoque * 1000))).rightJustified(9, u'0'));
        }
        // The loop only shows that each product has its line. Equal sizes also rule out lines for
        // codes the shop does not have.
        EXPECT_EQ(e2.size(), produtos);
        // Rice: 120 shipped, one in the first sale and two in the benefit sale (the second sale gave
        // its own back with F6).
        EXPECT_TRUE(e2.value(QLatin1String(kArroz)).endsWith(QLatin1String("UN    +000117000")))
            << e2.value(QLatin1String(kArroz)).toStdString();
    });

    // The shop's data after the walk.
    {
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText("select ID, PRECO_VENDA from PRODUTOS");
        for (q.Open(); !q.Eof(); q.Next())
            EXPECT_DOUBLE_EQ(q.Fields(1)->AsFloat(), precos[q.Fields(0)->AsInteger()]) << q.Fields(0)->AsInteger();
    }
    // The cash should be 336,11: the float of 100,00 plus 37,98, 117,80, 16,97, 4,00, 7,98, 46,79
    // and 4,59. With the card slip of 8,49 the balance is 344,60. The tolerance absorbs the
    // rounding of summed doubles.
    EXPECT_NEAR(DmPelgrum->PAFECF->RetornaSaldoCaixa("001", DataAtual()), dinheiro + cartao, 0.001);
    // Every order must have ended either confirmed or cancelled. One that is neither is a sale
    // left open.
    EXPECT_EQ(Conta("select count(*) from PEDIDO where CONFIRMADA = 'N' and CANCELADO = 'N'"), 0);
    QStringList chaves;
    for (int pedido : vendas) {
        EXPECT_EQ(Pedido("CONFIRMADA", pedido), "S") << pedido;
        EXPECT_EQ(Pedido("CANCELADO", pedido), "N") << pedido;
        chaves << Pedido("CHAVE_NFE", pedido);
    }
    // Two sales sharing a key, or two without one, would shrink the list and fail the comparison.
    chaves.removeDuplicates();
    EXPECT_EQ(chaves.size(), vendas.size());
    // The cancelled sale was issued too: one document per sale at the device.
    EXPECT_EQ(VendasNoDispositivo(), vendas.size() + 1);
    // The cancelled order keeps its key, hence the extra one here too. The order list sale has
    // none and is not counted.
    EXPECT_EQ(Conta("select count(*) from PEDIDO where CHAVE_NFE is not null and CHAVE_NFE <> ''"), vendas.size() + 1);
    // What the demo shipped and every sale of the walk stays signed.
    EXPECT_EQ(LinhasAlteradas(DmPelgrum), QStringList());
    EXPECT_EQ(FDialogos.Pending(), 0);

    // "Fechar o Caixa" declaring what each method took: the float and the cash in cash, the slip
    // in card. The closing comes out at 0,00.
    Tela.reset();
    {
        TModalDriver driver;
        vendanatela::LiberaDemo(driver);
        // The dialog step uses the running totals of the walk, so it declares 336,11 in cash and
        // 8,49 on card. An amount missed by a road would show up here as a difference.
        driver.OnNext<TFrmFechaCaixa>([&](TFrmFechaCaixa* f) {
            vendanatela::ContaFechamento(f, FormatFloat("0.00", dinheiro), FormatFloat("0.00", cartao));
        });
        FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma o fechamento do caixa aberto para ADMIN"), mbYes);
        FDialogos.Expect(mtInformation, QStringLiteral("Caixa fechado com sucesso!"));
        FJanela->ActFechaCaixaExecute();
        EXPECT_EQ(driver.Pending(), 0);
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    TSQLQuery caixa;
    caixa.SetSQLConnection(gConexao);
    caixa.SQL().SetText(
        "select FECHADO, VALOR_DINHEIRO, VALOR_CARTAO, VALOR_FECHAMENTO from CAIXA where CAIXA = '001'");
    caixa.Open();
    ASSERT_FALSE(caixa.Eof());
    EXPECT_EQ(caixa.Fields(0)->AsString(), "S");
    // The stored amounts are compared by method as well, because a sale booked under the wrong one
    // would leave the overall balance unchanged.
    EXPECT_NEAR(caixa.Fields(1)->AsFloat(), dinheiro, 0.001);
    EXPECT_NEAR(caixa.Fields(2)->AsFloat(), cartao, 0.001);
    // Compared as formatted text, so a remainder smaller than half a cent from adding doubles
    // still counts as 0,00.
    EXPECT_EQ(FormatFloat("0.00", caixa.Fields(3)->AsFloat()), "0,00");
}

} // namespace
