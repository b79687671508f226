// The Menu Fiscal window on the virtual printer: button states, range fields, file names, and the
// buttons that write files or count the Bloco X files waiting.

#include "app/uModulosDados.h"
#include "catalog/uDmProdutos.h"
#include "catalog/uFrmSelListaEstoque.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "fiscal/paf/uDmSPED.h"
#include "fiscal/paf/uFrmMenuFiscal.h"
#include "fuel/uDmPosto.h"
#include "platform/comp/FscAAC.h"
#include "platform/comp/FscEAD.h"
#include "platform/comp/FscECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/DmPelgrumTeste.h"
#include "tests/support/EadTeste.h"
#include "tests/support/EstruturaSPED.h"
#include "tests/support/SomasSPED.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

namespace {

class MenuFiscal : public DmPelgrumTeste {
protected:
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        for (const char* t : { "REGISTRO60A", "REGISTRO60M", "PAF_REGISTRO_A2", "PEDIDO_ITENS", "PEDIDO" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        FAux.Cria();
        FProdutos.Cria();
        gIDEmpresa = 1;
        FTipoDoc.Instala(0);
        FFsc.Instala(CriaDmFsc());
        ECF = DmFsc->FscECF1;
        ECF->SetPasta(FPasta.filePath(QStringLiteral("ecf")));
        PAF = Dm()->PAFECF;
        PAF->gCaixa = QStringLiteral("001");
        PAF->gModeloECF = 17;
        ASSERT_TRUE(PAF->AbrePortaSerial());
        PAF->gSerial = ECF->NumSerie();
        PAF->gPathArqMenu = FPasta.filePath(QStringLiteral("Menu Fiscal")) + QLatin1Char('/');
        QDir().mkpath(PAF->gPathArqMenu);
        FChave = FPasta.filePath(QStringLiteral("chave_ead.pem"));
        TFscEAD::GeraChavePrivada(FChave);
        DmFsc->FscEAD1->OnGetChavePrivada = [this](QByteArray& pem) {
            QFile f(FChave);
            if (f.open(QIODevice::ReadOnly))
                pem = f.readAll();
        };
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG, CIDADE, UF, TELEFONE, ENDERECO, "
                "NUMERO, BAIRRO, CEP, CONTATO) values (1, 'PANIFICACAO SAO JOAO', '12.345.678/0001-95', "
                "'110.042.490.114', 'SAO PAULO', 'SP', '1133334444', 'RUA DAS FLORES', '120', 'CENTRO', "
                "'01001-000', 'MARIA')");
        Executa("insert into DADOS_TECNICOS (ID, EMPRESA, NR_LAUDO_TECNICO, CNPJ, DENOMINACAO, VERSAO, PAFECF) "
                "values (1, 'SOFTWARE HOUSE LTDA', 'ABC1234567890', '11.222.333/0001-81', 'TIVENCO', '1.1.0', "
                "'Tivenco')");
        Janela = std::make_unique<TFrmMenuFiscal>();
    }

    void TearDown() override
    {
        Janela.reset();
        FDm.Libera();
        FFsc.Libera();
        FProdutos.Libera();
        FAux.Libera();
        FTipoDoc.Restaura();
        DmPelgrumTeste::TearDown();
    }

    void Mostra()
    {
        Janela->show();
        QCoreApplication::processEvents();
    }

    QStringList Arquivos() const { return QDir(PAF->gPathArqMenu).entryList(QDir::Files, QDir::Name); }

    // The last document on the virtual printer's roll: its mark, then its printed lines.
    QStringList UltimoDocumento() const
    {
        const QString bobina = QString::fromUtf8(Le(ECF->ArquivoBobina()));
        return bobina.mid(bobina.lastIndexOf(QLatin1String("#DOC|"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // "Identificação do PAF-ECF" pressed on a fresh day with no document recorded, no dialog
    // shown: the report's lines from its title on (the whole last document when it has none).
    QStringList ImprimeIdentificacao()
    {
        Executa("delete from CONTROLEDOCECF");
        Mostra();
        ECF->LeituraX();
        Janela->BtnIdentifica->click();
        EXPECT_TRUE(FDialogos.Records().isEmpty());
        const QStringList documento = UltimoDocumento();
        const qsizetype inicio = documento.indexOf(QStringLiteral("IDENTIFICAÇÃO DO PAF-ECF"));
        return inicio < 0 ? documento : documento.mid(inicio);
    }

    QByteArray Le(const QString& caminho) const
    {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The next text box answered with that text (or cancelled).
    void Responde(const QString& texto, bool cancela = false)
    {
        FDriver.OnNextModal(QStringLiteral("InputQuery"), [texto, cancela](QWidget* w) {
            auto* caixa = qobject_cast<QDialog*>(w);
            if (auto* campo = w->findChild<QLineEdit*>())
                campo->setText(texto);
            cancela ? caixa->reject() : caixa->accept();
        });
    }

    // The identification saved by the software house under its secret, then read by a component
    // attached to the printer; the component, owned by the printer.
    TFscAAC* AnexaAAC(const TFscECFIdentificacaoPAF& Identificacao)
    {
        const QString arquivo = FPasta.filePath(QStringLiteral("tivenco.aac"));
        const auto segredo = [](QByteArray& c) { c = "segredo da software house"; };
        TFscAAC softwareHouse;
        softwareHouse.SetNomeArquivo(arquivo);
        softwareHouse.OnGetChave = segredo;
        softwareHouse.IdentPAF() = Identificacao;
        softwareHouse.SalvarArquivo();
        auto* aac = new TFscAAC(ECF);
        aac->SetNomeArquivo(arquivo);
        aac->OnGetChave = segredo;
        aac->AbrirArquivo();
        return aac;
    }

    TModuloTeste<TDmAuxiliar> FAux { DmAuxiliar };
    TModuloTeste<TDmProdutos> FProdutos { DmProdutos };
    TModuloTeste<TDmFsc> FFsc { DmFsc };
    TGlobalTeste<int> FTipoDoc { gTipoDocFiscal };
    TModalDriver FDriver;
    TFscECF* ECF = nullptr;
    TFuncoesPAF* PAF = nullptr;
    QString FChave;
    std::unique_ptr<TFrmMenuFiscal> Janela;
};

TEST_F(MenuFiscal, ButtonStatesByPrinterStateAndBusiness)
{
    struct Caso {
        int estado;
        bool posto, restaurante;
        QStringList desligados;
    };
    // The table and fuel reports print on the fiscal printer: off whenever it is not in order.
    const QStringList relatorios { "BtnTransfMesa", "BtnEncerrantes", "BtnAbastecPend" };
    const Caso casos[] = {
        { 0, false, false, {} },
        { 0, true, true, {} },
        { 1, true, false, relatorios + QStringList { "BtnLeituraX", "BtnLMF", "BtnIdentifica", "BtnParamentros" } },
        { 2, false, true, relatorios + QStringList { "BtnIdentifica", "BtnParamentros" } },
    };
    const QStringList todos { "BtnLeituraX", "BtnLMF", "BtnArqMF", "BtnArquivo", "BtnArq1704", "BtnIdentifica",
        "BtnVendas", "BtnTabIndTec", "BtnParamentros", "BtnMovimento", "BtnTransfMesa", "BtnEncerrantes",
        "BtnAbastecPend", "BtnEspelho", "BtnFiscoRedZ", "BtnFiscoEst", "BtnVendasIdent", "BtnEncerrar" };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.estado);
        PAF->sControleECFAtivo = c.estado;
        PAF->gPosto = c.posto;
        PAF->gRestaurante = c.restaurante;
        Janela->hide();
        Mostra();
        QStringList desligados;
        for (const QString& nome : todos)
            if (!Janela->findChild<QPushButton*>(nome)->isEnabled())
                desligados << nome;
        desligados.sort();
        QStringList esperado = c.desligados;
        esperado.sort();
        EXPECT_EQ(desligados, esperado);
        EXPECT_EQ(Janela->BtnTransfMesa->isVisibleTo(Janela.get()), c.restaurante);
        EXPECT_EQ(Janela->BtnEncerrantes->isVisibleTo(Janela.get()), c.posto);
        EXPECT_EQ(Janela->BtnAbastecPend->isVisibleTo(Janela.get()), c.posto);
    }
}

// A terminal that issues its documents without a fiscal printer (CF-e, NFC-e, plain orders) finds
// none answering: every button the printer serves is off, the files from the database stay, and
// the menu opens on the first of those. On a fiscal-printer terminal whose printer is off, the
// memory files stay on and tell of the printer when it does not give them.
TEST_F(MenuFiscal, ATerminalWithoutAFiscalPrinterGreysEveryButtonThatNeedsOne)
{
    const QStringList impressora { "BtnLeituraX", "BtnLMF", "BtnArqMF", "BtnArquivo", "BtnArq1704", "BtnEspelho",
        "BtnIdentifica", "BtnParamentros", "BtnTransfMesa", "BtnEncerrantes", "BtnAbastecPend" };
    const QStringList banco { "BtnVendas", "BtnTabIndTec", "BtnMovimento", "BtnFiscoRedZ", "BtnFiscoEst",
        "BtnVendasIdent", "BtnEncerrar" };
    PAF->gPosto = true;
    PAF->gRestaurante = true;
    PAF->sControleECFAtivo = 1; // as the openers leave it when no printer answers
    for (int tipo : { cDocNFCe, cDocSAT, cDocListaPedidos }) {
        SCOPED_TRACE(tipo);
        gTipoDocFiscal = tipo;
        Janela->hide();
        Mostra();
        for (const QString& nome : impressora)
            EXPECT_FALSE(Janela->findChild<QPushButton*>(nome)->isEnabled()) << nome.toStdString();
        for (const QString& nome : banco)
            EXPECT_TRUE(Janela->findChild<QPushButton*>(nome)->isEnabled()) << nome.toStdString();
        EXPECT_EQ(Janela->focusWidget(), Janela->BtnVendas);
    }

    // A fiscal-printer terminal with its printer off: the memory file is asked of it, and the
    // failure speaks of the printer, not of a library.
    gTipoDocFiscal = cDocECF;
    ECF->Desativar();
    Janela->hide();
    Mostra();
    ASSERT_TRUE(Janela->BtnArqMF->isEnabled());
    FDialogos.ExpectKind(mtCustom);
    FDialogos.Expect(mtWarning, QStringLiteral("Erro ao gerar o arquivo. Verifique a impressora fiscal."));
    Janela->BtnArqMF->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    for (const TDialogRecord& r : FDialogos.Records())
        EXPECT_FALSE(r.Text.contains(QStringLiteral("DLL"))) << r.Text.toStdString();
}

// Enter in a field goes on to the next field, never onto a report's button: two Enters from the
// CPF field print nothing.
TEST_F(MenuFiscal, EnterInAFieldNeverLandsOnAReport)
{
    Mostra();
    Janela->activateWindow();
    ECF->LeituraX();
    const QString rolo = QString::fromUtf8(Le(ECF->ArquivoBobina()));
    const auto enter = [](QWidget* w) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(w, &e);
    };
    Janela->EdtCNPJCPF->setFocus();
    Janela->EdtCNPJCPF->setText(QStringLiteral("11144477735"));
    QStringList caminho;
    for (int i = 0; i < 3; ++i) {
        enter(Janela->focusWidget());
        caminho << Janela->focusWidget()->objectName();
    }
    EXPECT_EQ(caminho, QStringList({ "ChData", "Datai", "Dataf" }));
    EXPECT_EQ(QString::fromUtf8(Le(ECF->ArquivoBobina())), rolo) << "nothing printed";
    EXPECT_TRUE(FDialogos.Records().isEmpty());
    EXPECT_TRUE(Janela->isVisible());
}

TEST_F(MenuFiscal, RangeFields)
{
    Mostra();
    EXPECT_EQ(Janela->GrpFaixa->title(), " Faixa de Dados - Data ");
    EXPECT_TRUE(Janela->Datai->isVisibleTo(Janela.get()));
    EXPECT_FALSE(Janela->EdInicio->isVisibleTo(Janela.get()));
    EXPECT_FALSE(Janela->ChCOO->isEnabled());
    EXPECT_EQ(Janela->Datai->date(), QDate(2026, 12, 10));
    EXPECT_EQ(Janela->CbxAno->count(), 201);
    EXPECT_EQ(Janela->CbxAno->currentText(), "2026");
    EXPECT_EQ(Janela->CbxMes->currentText(), "DEZEMBRO");

    Janela->ChData->click();
    EXPECT_EQ(Janela->GrpFaixa->title(), " Faixa de Dados - CRZ ");
    EXPECT_EQ(Janela->EdInicio->maxLength(), 4);
    EXPECT_TRUE(Janela->EdInicio->isVisibleTo(Janela.get()));
    EXPECT_FALSE(Janela->Datai->isVisibleTo(Janela.get()));
    Janela->ChCOO->click();
    EXPECT_EQ(Janela->GrpFaixa->title(), " Faixa de Dados - COO ");
    EXPECT_EQ(Janela->EdFim->maxLength(), 6);
    Janela->ChData->click();
    EXPECT_TRUE(Janela->Datai->isVisibleTo(Janela.get()));
    EXPECT_FALSE(Janela->EdInicio->isVisibleTo(Janela.get()));
}

TEST_F(MenuFiscal, RegisterFileNames)
{
    Mostra();
    struct Caso {
        QString serial, codigo, esperado;
    };
    const Caso casos[] = {
        { "BE0101SN000000000001", "12", "000012SN00000000000110122026.TXT" },
        { "ABCDEFGHIJ", "0", "000000ABCDEFGHIJ10122026.TXT" },
    };
    PAF->sControleECFAtivo = 1; // the printer off: the terminal's recorded serial
    for (const Caso& c : casos) {
        PAF->pSerial = c.serial;
        PAF->gCodNacional = c.codigo;
        EXPECT_EQ(Janela->NomeArquivoRegistros(), c.esperado);
    }
}

TEST_F(MenuFiscal, N3LinesOfTheDigestFile)
{
    const QByteArray conteudo = "N1xxxx\r\n"
                                "N2yyyy\r\n"
                                "N3"
        + QByteArray("TIVENCO").leftJustified(50, ' ')
        + "0123456789abcdef0123456789abcdef\r\n"
          "N3"
        + QByteArray("libtivenco.so").leftJustified(50, ' ')
        + "fedcba9876543210fedcba9876543210\r\n"
          "N3curto\r\n"
          "N3"
        + QByteArray("longo.so").leftJustified(50, ' ') + QByteArray(60, 'a')
        + "\r\n"
          "N9zzzz";
    TFscECFIdentificacaoPAF id;
    bool principal = false;
    LeLinhasN3ArqMD5(conteudo, QStringLiteral("Tivenco  "), id, principal);
    ASSERT_TRUE(principal);
    EXPECT_EQ(id.Paf.PrincipalExe.Nome, "TIVENCO");
    EXPECT_EQ(id.Paf.PrincipalExe.MD5, "0123456789abcdef0123456789abcdef");
    ASSERT_EQ(id.OutrosArquivos.size(), 3);
    EXPECT_EQ(id.OutrosArquivos[0].Nome, "libtivenco.so");
    EXPECT_EQ(id.OutrosArquivos[1].Nome, "curto");
    EXPECT_EQ(id.OutrosArquivos[1].MD5, "");
    EXPECT_EQ(id.OutrosArquivos[2].MD5, QString(32, 'a'));
}

TEST_F(MenuFiscal, SalesOfThePeriodAnswers)
{
    Mostra();
    const QString sintegra = PAF->gPathArqMenu + "ABC123456789010122026140509.TXT";
    // " s ": the signed Sintegra file.
    Responde(QStringLiteral(" s "));
    FDialogos.Expect(mtInformation, QStringLiteral("Arquios gerados em: ") + sintegra);
    Janela->BtnVendas->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    const QByteArray conteudo = Le(sintegra);
    ASSERT_FALSE(conteudo.isEmpty());
    EXPECT_TRUE(conteudo.startsWith("10123456780001951100424901"));
    EXPECT_EQ(ConfereEAD(conteudo, FChave), QString());
    QFile::remove(sintegra);

    // "x": refused; Cancel: nothing.
    Responde(QStringLiteral("x"));
    FDialogos.Expect(mtWarning, QStringLiteral("O tipo de relatório selecionado é inválido!"));
    Janela->BtnVendas->click();
    Responde(QString(), true);
    Janela->BtnVendas->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(Arquivos().isEmpty());

    // Not a date range: refused before asking.
    Janela->ChData->click();
    FDialogos.Expect(mtWarning, QStringLiteral("Apenas por intervado de data!"));
    Janela->BtnVendas->click();
    FDialogos.Expect(mtWarning, QStringLiteral("Apenas por intervado de data!"));
    Janela->BtnMovimento->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(Arquivos().isEmpty());
}

TEST_F(MenuFiscal, RegistersFileSignedAndUnsafeNamesRefused)
{
    Mostra();
    PAF->gCodNacional = QStringLiteral("12");
    const QString nome = PAF->gPathArqMenu + Janela->NomeArquivoRegistros();
    FDialogos.Expect(mtInformation, QStringLiteral("Arquivo gerado em: ") + nome);
    Janela->BtnMovimento->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(ConfereEAD(Le(nome), FChave), QString());
    QFile::remove(nome);

    for (const QString& codigo : { QStringLiteral("1/2"), QStringLiteral(".."), QStringLiteral("a\\b") }) {
        PAF->gCodNacional = codigo;
        FDialogos.Expect(mtError, QStringLiteral("Nome de arquivo inválido: ") + codigo);
        Janela->BtnMovimento->click();
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
    EXPECT_TRUE(Arquivos().isEmpty());
}

TEST_F(MenuFiscal, BlocoXFilesWaiting)
{
    Mostra();
    Janela->BtnFiscoRedZ->click();
    Janela->BtnFiscoEst->click();
    EXPECT_TRUE(FDialogos.Records().isEmpty());
    for (const char* nome : { "REDUCAO_X_20261209.xml", "REDUCAO_X_20261210.xml", "ESTOQUE_20261210.xml" }) {
        QFile f(PAF->gPathArqMenu + QLatin1String(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    FDialogos.Expect(mtInformation, QStringLiteral("Arquivo pendentes de envio: 2"));
    Janela->BtnFiscoRedZ->click();
    FDialogos.Expect(mtInformation, QStringLiteral("Arquivo pendentes de envio: 1"));
    Janela->BtnFiscoEst->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST_F(MenuFiscal, ReadingsNeedTheIdlePrinter)
{
    Mostra();
    ECF->LeituraX();
    ECF->AbreCupom();
    for (QPushButton* b : { Janela->BtnLeituraX, Janela->BtnLMF, Janela->BtnIdentifica, Janela->BtnParamentros }) {
        FDialogos.Expect(mtWarning, QStringLiteral("Existe um cupom aberto na ECF. Verifique!"));
        b->click();
        EXPECT_EQ(FDialogos.Pending(), 0) << b->objectName().toStdString();
    }
    ECF->CancelaCupom();
    // A shop's X reading says nothing more.
    Janela->BtnLeituraX->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
}

// The mirror and the COTEPE file carry one EAD line, the new one, however often they are made; a
// failing step says no success.
TEST_F(MenuFiscal, PrinterFilesSignedOnceAndFailuresSayNoSuccess)
{
    Mostra();
    ECF->LeituraX();
    const QString espelho = PAF->gPathArqMenu + "ESPELHO_MFD_DATA.TXT";
    for (int vez = 0; vez < 2; ++vez) {
        FDialogos.Expect(
            mtInformation, QStringLiteral("Arquivo ") + espelho + QStringLiteral("\r\ngerado com sucesso!!!"));
        Janela->BtnEspelho->click();
        EXPECT_EQ(FDialogos.Pending(), 0);
        const QByteArray conteudo = Le(espelho);
        EXPECT_EQ(ConfereEAD(conteudo, FChave), QString());
        EXPECT_EQ(conteudo.count("\r\nEAD"), 1);
    }
    QFile::remove(espelho);

    // A number range that is no number: the printer step fails with its own message.
    Janela->ChData->click();
    const qsizetype antes = FDialogos.Records().size();
    FDialogos.ExpectKind(mtCustom);
    Janela->BtnArq1704->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FDialogos.Records().size(), antes + 1);
    EXPECT_FALSE(FDialogos.Last().Text.contains(QStringLiteral("gerado com sucesso")));
    EXPECT_TRUE(Arquivos().isEmpty());
}

// The station's and the restaurant's reports: each waits for the idle printer, the meter report
// for a date range; with nothing pending the pending-dispensings report says so.
TEST_F(MenuFiscal, StationAndTableReports)
{
    PAF->gPosto = true;
    PAF->gRestaurante = true;
    Mostra();
    ECF->LeituraX();
    ECF->AbreCupom();
    for (QPushButton* b : { Janela->BtnTransfMesa, Janela->BtnEncerrantes, Janela->BtnAbastecPend }) {
        FDialogos.Expect(mtWarning, QStringLiteral("Existe um cupom aberto na ECF. Verifique!"));
        b->click();
        EXPECT_EQ(FDialogos.Pending(), 0) << b->objectName().toStdString();
    }
    ECF->CancelaCupom();
    Janela->ChData->setChecked(false);
    FDialogos.Expect(mtWarning, QStringLiteral("Apenas por intervado de data!"));
    Janela->BtnEncerrantes->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    FDialogos.Expect(mtWarning, QStringLiteral("Não há abastecimentos pendentes!!"));
    Janela->BtnAbastecPend->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    // No table moved: nothing to print, nothing to say.
    Janela->BtnTransfMesa->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
}

// At a fuel station the X reading is followed by the meter report; when the printer's checks
// failed the report cannot run, and the operator is told so unless the printer is blocked.
TEST_F(MenuFiscal, StationXReadingThenTheMeterReport)
{
    TModuloTeste<TDmPosto> posto { DmPosto };
    posto.Cria();
    for (const char* t :
        { "ABASTECIMENTOS", "PLACAS_ABASTEC", "BICOS_ABASTEC", "BOMBAS_ABASTEC", "TANQUES_ABASTEC", "CONFIG_POSTO" })
        Executa(QStringLiteral("delete from ") + QLatin1String(t));
    // One nozzle that never dispensed, no pump controller.
    Executa("delete from PRODUTOS where ID = 9010");
    Executa("insert into PRODUTOS (ID, DESCRICAO, COMBUSTIVEL) values (9010, 'GASOLINA COMUM', 'S')");
    Executa("insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO, DESCRICAO) values (1, 21, 9010, 'T1')");
    Executa("insert into BOMBAS_ABASTEC (ID, DESCRICAO, BOMBA_NUMERO) values (1, 'BOMBA A', 11)");
    Executa("insert into BICOS_ABASTEC values (1, 1, 1, '01', 6.19, 0, '01', 'S')");
    PAF->gPosto = true;
    Mostra();
    ECF->LeituraX();
    const auto bobina = [this] { return QString::fromUtf8(Le(ECF->ArquivoBobina())); };
    // What the printer printed from the last X reading on.
    const auto desdeLeituraX = [&] {
        const QString b = bobina();
        return b.mid(b.lastIndexOf(QLatin1String("LEITURA X")));
    };

    Janela->BtnLeituraX->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(FDialogos.Records().isEmpty());
    QString impresso = desdeLeituraX();
    EXPECT_TRUE(impresso.contains(QStringLiteral("CONTROLE DE ENCERRANTES\n"))) << impresso.toStdString();
    EXPECT_TRUE(impresso.contains(QStringLiteral("#CE:B01  EI0000000,000 EF0000000,000 V0,000\n")))
        << impresso.toStdString();

    PAF->sControleECFAtivo = 2;
    Mostra();
    FDialogos.Expect(mtWarning, QStringLiteral("Existe dados incoerentes na configuração do sistema!"));
    Janela->BtnLeituraX->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    impresso = desdeLeituraX();
    EXPECT_FALSE(impresso.isEmpty());
    EXPECT_FALSE(impresso.contains(QStringLiteral("CONTROLE DE ENCERRANTES"))) << impresso.toStdString();
    Executa("delete from BICOS_ABASTEC");
    Executa("delete from BOMBAS_ABASTEC");
    Executa("delete from TANQUES_ABASTEC");
    Executa("delete from PRODUTOS where ID = 9010");
}

// "Estoque Parcial" lets the operator choose the products of the registers file; a list left from
// before is emptied first either way.
TEST_F(MenuFiscal, PartialStockAsksForTheProducts)
{
    Mostra();
    PAF->gCodNacional = QStringLiteral("12");
    const QString nome = PAF->gPathArqMenu + Janela->NomeArquivoRegistros();
    int listas = 0;
    for (int estoque : { 0, 1 }) {
        SCOPED_TRACE(estoque);
        Janela->GrupoEstoque->button(estoque)->setChecked(true);
        TClientDataSet* lista = DmAuxiliar->CdsListaEstoque;
        lista->Append();
        lista->FieldByName(QStringLiteral("IDPRODUTO"))->SetAsInteger(99);
        lista->Post();
        std::optional<TModalDriver> driver;
        if (estoque == 1) {
            driver.emplace();
            driver->OnNext<TFrmSelListaEstoque>([&listas](TFrmSelListaEstoque* j) {
                ++listas;
                EXPECT_TRUE(DmAuxiliar->CdsListaEstoque->IsEmpty());
                j->reject();
            });
        }
        FDialogos.Expect(mtInformation, QStringLiteral("Arquivo gerado em: ") + nome);
        Janela->BtnMovimento->click();
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(listas, estoque);
        EXPECT_TRUE(lista->IsEmpty());
        QFile::remove(nome);
    }
}

// "Identificação do PAF-ECF" prints the identification built from the software-house row and
// the digest file beside the program: the "N3" line whose name is the program's (other case,
// trailing blanks) is the main program, the other "N3" lines the other files, and N1, N2 and N9
// lines are no files. The report is recorded as "RG".
TEST_F(MenuFiscal, IdentificationPrintedFromTheDigestFile)
{
    Executa("update DADOS_TECNICOS set PAFECF = 'Tivenco  ', VERSAO_ERPAFECF = '02.06', ENDERECO = 'RUA A, 1', "
            "CIDADE = 'CAMPINAS', UF = 'SP', CEP = '13000-000', TELEFONE = '1930303030', CONTATO = 'JOSE', "
            "EMAIL = 'jose@sh.com.br'");
    {
        QFile md5(ProgramFile(QStringLiteral("ArqMD5.txt")));
        ASSERT_TRUE(md5.open(QIODevice::WriteOnly));
        md5.write("N1" + QByteArray("11222333000181") + "\r\n" + "N2" + QByteArray("ABC1234567890") + "\r\n" + "N3"
            + QByteArray("TIVENCO").leftJustified(50, ' ') + "0123456789abcdef0123456789abcdef\r\n" + "N3"
            + QByteArray("libtivenco.so").leftJustified(50, ' ') + "fedcba9876543210fedcba9876543210\r\n" + "N9"
            + QByteArray("11222333000181") + "000002\r\n");
    }
    PAF->gMD5 = QStringLiteral("00112233445566778899aabbccddeeff");
    const QStringList relatorio = ImprimeIdentificacao();
    const QStringList esperado { "IDENTIFICAÇÃO DO PAF-ECF", "NÚMERO DO LAUDO: ABC1234567890",
        "VERSÃO DA ER-PAF-ECF: 02.06", "EMPRESA DESENVOLVEDORA", "RAZÃO SOCIAL: SOFTWARE HOUSE LTDA",
        "CNPJ: 11.222.333/0001-81", "ENDEREÇO: RUA A, 1", "CIDADE/UF: CAMPINAS/SP", "CEP: 13000-000",
        "TELEFONE: 1930303030", "CONTATO: JOSE", "E-MAIL: jose@sh.com.br", "PROGRAMA", "NOME COMERCIAL: TIVENCO",
        "VERSÃO: 1.1.0", "PRINCIPAL ARQUIVO EXECUTÁVEL: TIVENCO", "MD5: 0123456789abcdef0123456789abcdef",
        "ARQUIVO DA LISTA DE AUTENTICADOS: ArqMD5.txt", "MD5: 00112233445566778899aabbccddeeff", "DEMAIS ARQUIVOS",
        "libtivenco.so", "MD5: fedcba9876543210fedcba9876543210", "ECFs AUTORIZADOS", ECF->NumSerie() };
    EXPECT_EQ(relatorio.mid(0, esperado.size()), esperado);
    EXPECT_EQ(Valor("select list(SIGLA) from CONTROLEDOCECF").toString(), "RG");
}

// With an authorised-files component on the printer, "Identificação do PAF-ECF" prints the
// identification that component deciphered from its file, as it stands: in the printer's first
// report whatever the terminal's index, with its own printers, nothing from the software-house row
// or the digest file, and no document recorded.
TEST_F(MenuFiscal, IdentificationFromTheAuthorisedFilesComponent)
{
    {
        QFile md5(ProgramFile(QStringLiteral("ArqMD5.txt")));
        ASSERT_TRUE(md5.open(QIODevice::WriteOnly));
        md5.write("N3" + QByteArray("Tivenco").leftJustified(50, ' ') + "99999999999999999999999999999999\r\n");
    }
    PAF->gMD5 = QStringLiteral("88888888888888888888888888888888");
    QString segundo = QStringLiteral("IDENTIFICACAO");
    ECF->ProgramaRelatoriosGerenciais(segundo, QStringLiteral("02"));
    PAF->gIndiceIdentifica = 2;
    TFscECFIdentificacaoPAF i;
    i.NumeroLaudo = QStringLiteral("LAU0042");
    i.VersaoER = QStringLiteral("02.06");
    i.Empresa = { QStringLiteral("INFORMÁTICA SÃO JOÃO LTDA"), QStringLiteral("11222333000181"),
        QStringLiteral("RUA B, 2"), QStringLiteral("CAMPINAS"), QStringLiteral("SP"), QStringLiteral("13000000"),
        QStringLiteral("1930303030"), QStringLiteral("ANA"), QStringLiteral("ana@sh.com.br") };
    i.Paf = { QStringLiteral("TIVENCO PDV"), QStringLiteral("2.0.1"),
        { QStringLiteral("Tivenco"), QStringLiteral("0123456789abcdef0123456789abcdef") } };
    i.ArquivoListaAutenticados = { QStringLiteral("ArqMD5.txt"), QStringLiteral("00112233445566778899aabbccddeeff") };
    i.OutrosArquivos = { { QStringLiteral("libtivenco.so"), QStringLiteral("fedcba9876543210fedcba9876543210") },
        { QStringLiteral("libsatsim.so"), QStringLiteral("abcdefabcdefabcdefabcdefabcdefab") } };
    i.ECFsAutorizados = { QStringLiteral("TIVENCO0000000000001"), QStringLiteral("TIVENCO0000000000009") };
    AnexaAAC(i);
    const QStringList relatorio = ImprimeIdentificacao();
    EXPECT_TRUE(UltimoDocumento().contains(QStringLiteral("01 RELATORIO GERAL")));
    const QStringList esperado { "IDENTIFICAÇÃO DO PAF-ECF", "NÚMERO DO LAUDO: LAU0042", "VERSÃO DA ER-PAF-ECF: 02.06",
        "EMPRESA DESENVOLVEDORA", "RAZÃO SOCIAL: INFORMÁTICA SÃO JOÃO LTDA", "CNPJ: 11222333000181",
        "ENDEREÇO: RUA B, 2", "CIDADE/UF: CAMPINAS/SP", "CEP: 13000000", "TELEFONE: 1930303030", "CONTATO: ANA",
        "E-MAIL: ana@sh.com.br", "PROGRAMA", "NOME COMERCIAL: TIVENCO PDV", "VERSÃO: 2.0.1",
        "PRINCIPAL ARQUIVO EXECUTÁVEL: Tivenco", "MD5: 0123456789abcdef0123456789abcdef",
        "ARQUIVO DA LISTA DE AUTENTICADOS: ArqMD5.txt", "MD5: 00112233445566778899aabbccddeeff", "DEMAIS ARQUIVOS",
        "libtivenco.so", "MD5: fedcba9876543210fedcba9876543210", "libsatsim.so",
        "MD5: abcdefabcdefabcdefabcdefabcdefab", "ECFs AUTORIZADOS", "TIVENCO0000000000001", "TIVENCO0000000000009",
        "FIM DO RELATÓRIO" };
    EXPECT_EQ(relatorio, esperado);
    EXPECT_EQ(Valor("select count(*) from CONTROLEDOCECF").toInt(), 0);
}

// The window walked by keyboard: it opens on its first button the printer's state leaves on; Tab
// goes down the left column of buttons, then the right one, passing what is off or hidden (a
// shop has no table or fuel buttons, "Faixa de COO" is off with a date range), then the fields,
// the kind of range before the range; the range fields take digits only, up to their length.
TEST_F(MenuFiscal, KeyboardWalk)
{
    const auto tecla = [](QWidget* w, int tecla, const QString& texto = QString()) {
        QKeyEvent e(QEvent::KeyPress, tecla, Qt::NoModifier, texto);
        QApplication::sendEvent(w, &e);
    };
    const auto caminho = [&](int passos) {
        QStringList r;
        for (int i = 0; i < passos; ++i) {
            QWidget* w = Janela->focusWidget();
            if (!w)
                break;
            r << w->objectName();
            tecla(w, Qt::Key_Tab);
        }
        return r;
    };
    Mostra();
    Janela->activateWindow();
    QCoreApplication::processEvents();
    // A date takes Tab on to its month and year before leaving; a radio group is one stop.
    EXPECT_EQ(caminho(30),
        QStringList({ "BtnLeituraX", "BtnLMF", "BtnArqMF", "BtnArquivo", "BtnArq1704", "BtnIdentifica", "BtnVendas",
            "BtnTabIndTec", "BtnParamentros", "BtnMovimento", "BtnEspelho", "BtnFiscoRedZ", "BtnFiscoEst",
            "BtnVendasIdent", "BtnEncerrar", "ChData", "Datai", "Datai", "Datai", "Dataf", "Dataf", "Dataf", "RdLMF_0",
            "RdEstoque_0", "CbxMes", "CbxAno", "EdtCNPJCPF", "BtnLeituraX", "BtnLMF", "BtnArqMF" }));
    Janela->close();

    // The printer off: LX and LMF are off, the menu opens on "Arq. MF".
    PAF->sControleECFAtivo = 1;
    Mostra();
    EXPECT_EQ(Janela->focusWidget(), Janela->BtnArqMF);
    // A number range chosen from the keyboard: its fields follow the check boxes.
    Janela->ChData->setFocus();
    tecla(Janela->ChData, Qt::Key_Space, QStringLiteral(" "));
    QKeyEvent solta(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(Janela->ChData, &solta);
    ASSERT_FALSE(Janela->ChData->isChecked());
    EXPECT_EQ(Janela->GrpFaixa->title(), " Faixa de Dados - CRZ ");
    EXPECT_EQ(caminho(5), QStringList({ "ChData", "ChCOO", "EdInicio", "EdFim", "RdLMF_0" }));
    for (QLineEdit* campo : { Janela->EdInicio, Janela->EdFim }) {
        for (const char* c : { "1", "a", "2", "-", " ", "3", "4", "5" })
            tecla(campo, c[0] >= '0' && c[0] <= '9' ? Qt::Key_0 + (c[0] - '0') : Qt::Key_A, QString::fromLatin1(c));
        EXPECT_EQ(campo->text(), QStringLiteral("1234"));
    }
}

// With an authorised-files component whose identification declares its parameters, "Parâmetros
// de Configuração" prints them in the printer's first report whatever the terminal's index, and
// records it as the management report is; a printer out of paper records nothing; a file written
// before parameters were declared opens and leaves the company's report.
TEST_F(MenuFiscal, ParametersFromTheAuthorisedFilesComponent)
{
    Executa("update EMPRESA set UF = 'ES'");
    QString segundo = QStringLiteral("PARAMETROS");
    ECF->ProgramaRelatoriosGerenciais(segundo, QStringLiteral("02"));
    PAF->gIndiceParametro = 2;
    TFscECFIdentificacaoPAF i;
    i.NumeroLaudo = QStringLiteral("LAU0042");
    i.Paf.Nome = QStringLiteral("TIVENCO PDV");
    i.Paf.Versao = QStringLiteral("2.0.1");
    i.Parametros = TFscECFParametrosPAF { .PerfilRequisitos = QStringLiteral("V"),
        .TipoFuncionamento = QStringLiteral("EM REDE"),
        .TipoDesenvolvimento = QStringLiteral("COMERCIALIZÁVEL"),
        .Integracao = QStringLiteral("RETAGUARDA"),
        .PreVenda = true,
        .DAVImpressoraNaoFiscal = true,
        .PostoCombustiveis = true,
        .RestauranteECF = true,
        .FarmaciaManipulacao = true,
        .TransportePassageiros = true };
    TFscAAC* aac = AnexaAAC(i);
    Executa("delete from CONTROLEDOCECF");
    Mostra();
    ECF->LeituraX();

    Janela->BtnParamentros->click();
    EXPECT_TRUE(FDialogos.Records().isEmpty());
    QStringList documento = UltimoDocumento();
    EXPECT_TRUE(documento.contains(QStringLiteral("01 RELATORIO GERAL"))) << documento.join('\n').toStdString();
    const QStringList esperado { "PARÂMETROS DE CONFIGURAÇÃO", "NÚMERO DO LAUDO: LAU0042",
        "NOME COMERCIAL: TIVENCO PDV", "VERSÃO: 2.0.1", "PERFIL DE REQUISITO CONFIGURADO: V", "FUNCIONALIDADES",
        "TIPO DE FUNCIONAMENTO: EM REDE", "TIPO DE DESENVOLVIMENTO: COMERCIALIZÁVEL",
        "INTEGRAÇÃO DO PAF-ECF: RETAGUARDA", "PARÂMETROS PARA NÃO CONCOMITÂNCIA", "PRÉ-VENDA: SIM", "DAV POR ECF: NÃO",
        "DAV IMPRESSO EM IMPRESSORA NÃO FISCAL: SIM", "DAV-OS: NÃO", "APLICAÇÕES ESPECIAIS",
        "TAB. ÍNDICE TÉCNICO DE PRODUÇÃO: NÃO", "POSTO REVENDEDOR DE COMBUSTÍVEIS: SIM",
        "BAR/RESTAURANTE - ECF-RESTAURANTE: SIM", "BAR/RESTAURANTE - ECF-COMUM: NÃO", "FARMÁCIA DE MANIPULAÇÃO: SIM",
        "OFICINA DE CONSERTO: NÃO", "TRANSPORTE DE PASSAGEIROS: SIM", "FIM DO RELATÓRIO" };
    const qsizetype inicio = documento.indexOf(QStringLiteral("PARÂMETROS DE CONFIGURAÇÃO"));
    EXPECT_EQ(inicio < 0 ? documento : documento.mid(inicio), esperado);
    EXPECT_EQ(Valor("select list(SIGLA) from CONTROLEDOCECF").toString(), "RG");

    ECF->SetSemPapel(true);
    FDialogos.Expect(mtCustom, QStringLiteral("ECF Sem papel. Verifique!"))
        .Expect(mtError, QStringLiteral("ECF sem papel"));
    Janela->BtnParamentros->click();
    ECF->SetSemPapel(false);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Valor("select count(*) from CONTROLEDOCECF").toInt(), 1);

    // The file of the component's own tests, made outside the program before parameters existed:
    // {"NumeroLaudo":"L1","ECFsAutorizados":["S1"]}.
    {
        QFile antigo(aac->NomeArquivo());
        ASSERT_TRUE(antigo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        antigo.write(QByteArray::fromHex(
            "41414331000102030405060708090a0bd0c520d6ed427ff50cf7ac7c26b889120b394109c529602f0defd21f"
            "c87ca7e3c293353af3759cd996b4da80203713c0483f6d02547ff069a1e546b199"));
    }
    aac->AbrirArquivo();
    ASSERT_EQ(aac->IdentPAF().NumeroLaudo, QStringLiteral("L1"));
    Janela->BtnParamentros->click();
    documento = UltimoDocumento();
    EXPECT_TRUE(documento.contains(QStringLiteral("02 PARAMETROS"))) << documento.join('\n').toStdString();
    EXPECT_EQ(documento.mid(documento.size() - 3),
        QStringList({ "UF: ES", "PERFIL DE REQUISITO CONFIGURADO: Y", "FIM DO RELATÓRIO" }));
    EXPECT_EQ(Valor("select list(SIGLA) from CONTROLEDOCECF").toString(), "RG,RG");
}

// "Tab. Índice Técnico Produção" and "Vendas Identificadas pelo CPF/CNPJ" replace the folder's old
// file with a new one signed with the EAD and say where it is; the month and year of the lists and
// the typed document choose the identified sales.
TEST_F(MenuFiscal, TechnicalIndexAndIdentifiedSalesSigned)
{
    Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, ATIVO) values (10, 'CESTA BASICA', 'UN', 'T')");
    Executa("insert into PRODUTO_COMPOSTO (ID, ID_PRODUTO, QUANTIDADE, DESCRICAO, UNIDADE) values (10, 1, 2, "
            "'ARROZ 5KG', 'UN')");
    const char* colunas = "insert into PEDIDO (ID, PEDIDO_NUM, DATA_PEDIDO, DATA_ENTREGA, CONFIRMADA, CANCELADO, DAV, "
                          "MODELO, VALOR, DESCONTO, ACRESCIMO, VALOR_TOTAL, COO, CCF, NUMSERIEECF, CNPJCPF, CAIXA, "
                          "IDEMPRESA) values ";
    Executa(QLatin1String(colunas)
        + "(30, '30', '2026-11-05 10:00:00', '2026-11-05 10:00:00', 'S', 'N', 'N', '2D', 10.5, 0, 0, 10.5, 60, 50, "
          "'BE0101SN000000000001', '12345678909', '001', 1)");
    Executa(QLatin1String(colunas)
        + "(31, '31', '2026-11-06 10:00:00', '2026-11-06 10:00:00', 'S', 'N', 'N', '2D', 2, 0, 0, 2, 61, 51, "
          "'BE0101SN000000000001', '98765432100', '001', 1)");
    Executa(QLatin1String(colunas)
        + "(32, '32', '2026-12-01 10:00:00', '2026-12-01 10:00:00', 'S', 'N', 'N', '2D', 7, 0, 0, 7, 62, 52, "
          "'BE0101SN000000000001', '12345678909', '001', 1)");
    const QString indice = PAF->gPathArqMenu + QStringLiteral("TAB.IND.TEC.PRODUCAO.TXT");
    const QString vendas = PAF->gPathArqMenu + QStringLiteral("Vendas_Identifidacadas.txt");
    for (const QString& velho : { indice, vendas }) {
        QFile f(velho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ARQUIVO ANTERIOR\r\n");
    }
    Mostra();

    FDialogos.Expect(
        mtInformation, QStringLiteral("Arquivo \"") + indice + QStringLiteral("\",\r\ngerado com sucesso!!!"));
    Janela->BtnTabIndTec->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    QByteArray conteudo = Le(indice);
    EXPECT_EQ(ConfereEAD(conteudo, FChave), QString());
    EXPECT_TRUE(conteudo.startsWith("|001|10|CESTA BASICA|UN|\r\nEAD")) << conteudo.toStdString();

    Janela->EdtCNPJCPF->setText(QStringLiteral("123.456.789-09"));
    Janela->CbxMes->setCurrentIndex(10);
    Janela->CbxAno->setCurrentIndex(Janela->CbxAno->findText(QStringLiteral("2026")));
    FDialogos.Expect(mtInformation, QStringLiteral("Arquivo gerado em: ") + vendas);
    Janela->BtnVendasIdent->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    conteudo = Le(vendas);
    EXPECT_EQ(ConfereEAD(conteudo, FChave), QString());
    const QByteArrayList linhas = conteudo.split('\n');
    ASSERT_EQ(linhas.size(), 7) << conteudo.toStdString(); // Z1, Z2, Z3, one Z4, Z9, EAD and after it
    EXPECT_TRUE(linhas[0].startsWith("Z1"));
    EXPECT_EQ(linhas[3].left(46),
        QByteArray("Z4"
                   "00012345678909"
                   "00000000001050"
                   "20261101"
                   "20261130"));
    EXPECT_TRUE(linhas[4].startsWith("Z9"));
    EXPECT_TRUE(linhas[4].endsWith("000001\r"));
}

// The fiscal-memory reading by the range the window shows: the file of that kind and range is
// deleted first, and the printer prints the reading.
TEST_F(MenuFiscal, FiscalMemoryReadingByDateOrReduction)
{
    Mostra();
    ECF->LeituraX();
    ECF->ReducaoZ();
    const struct {
        int tipo; // RdLMF: 0 complete, 1 simplified
        bool porData;
        const char* arquivo;
        const char* titulo;
        const char* faixa;
    } casos[] = {
        { 1, false, "LMFS_CRZ.TXT", "LEITURA DA MEMÓRIA FISCAL SIMPLIFICADA", "CRZ: 0001 a 0001" },
        { 0, false, "LMFC_CRZ.TXT", "LEITURA DA MEMÓRIA FISCAL", "CRZ: 0001 a 0001" },
        { 1, true, "LMFS_DATA.TXT", "LEITURA DA MEMÓRIA FISCAL SIMPLIFICADA", "DATA: 10/12/2026 a 10/12/2026" },
        { 0, true, "LMFC_DATA.TXT", "LEITURA DA MEMÓRIA FISCAL", "DATA: 10/12/2026 a 10/12/2026" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.arquivo);
        const QString arquivo = PAF->gPathArqMenu + QLatin1String(c.arquivo);
        {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("antigo");
        }
        Janela->GrupoLMF->button(c.tipo)->setChecked(true);
        if (Janela->ChData->isChecked() != c.porData)
            Janela->ChData->click();
        if (!c.porData) {
            Janela->EdInicio->setText(QStringLiteral("1"));
            Janela->EdFim->setText(QStringLiteral("1"));
        }
        Janela->BtnLMF->click();
        EXPECT_TRUE(FDialogos.Records().isEmpty());
        EXPECT_FALSE(QFile::exists(arquivo));
        EXPECT_EQ(Janela->NomeArquivo, arquivo);
        const QStringList documento = UltimoDocumento();
        ASSERT_FALSE(documento.isEmpty());
        EXPECT_TRUE(documento.first().contains(QStringLiteral("|LMF|"))) << documento.first().toStdString();
        EXPECT_TRUE(documento.contains(QString::fromUtf8(c.titulo)));
        EXPECT_TRUE(documento.contains(QString::fromUtf8(c.faixa)));
        EXPECT_EQ(documento.filter(QRegularExpression(QStringLiteral("^CRZ:0001 CRO:001 "))).size(), 1);
    }
}

// "Vendas do Período" answered "E": the SPED EFD file of the period in the layout that serves it,
// written and signed; a period after the last layout is refused, naming the last period served,
// and leaves no file.
TEST_F(MenuFiscal, SalesOfThePeriodAsSpedEfd)
{
    TModuloTeste<TDmSPED> sped { DmSPED };
    sped.Cria();
    Mostra();
    Responde(QStringLiteral("e"));
    FDialogos.Expect(mtError,
        QStringLiteral("O SPED EFD ICMS/IPI deste programa atende os períodos de 01/2008 a 12/2016 (leiautes 001 a "
                       "010): o último período atendido é 12/2016, e o de 10/12/2026 a 10/12/2026 não pode ser "
                       "gerado."));
    Janela->BtnVendas->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(Arquivos().isEmpty());

    // March 2016, but the company has no municipality code: the same, naming what is missing.
    Janela->Datai->setDate(QDate(2016, 3, 1));
    Janela->Dataf->setDate(QDate(2016, 3, 31));
    Responde(QStringLiteral("e"));
    FDialogos.Expect(
        mtError, QStringLiteral("Registro 0000, campo COD_MUN (empresa): falta o código IBGE do município."));
    Janela->BtnVendas->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(Arquivos().isEmpty());

    Executa("update EMPRESA set COD_MUNICIPIO = '3550308', IDCONTADOR = 1 where ID = 1");
    Executa("insert into CONTADOR (ID, CONTABILIDADE, COD_MUNICIPIO) values (1, 'CONTAS', '3550308')");
    const QString efd = PAF->gPathArqMenu + "ABC123456789001032016140509.TXT";
    Responde(QStringLiteral("e"));
    FDialogos.Expect(mtInformation, QStringLiteral("Arquios gerados em: ") + efd);
    Janela->BtnVendas->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    const QByteArray conteudo = Le(efd);
    ASSERT_FALSE(conteudo.isEmpty());
    EXPECT_EQ(ConfereEAD(conteudo, FChave), QString());
    const QByteArray semEad = conteudo.left(conteudo.lastIndexOf("EAD"));
    EXPECT_EQ(VerificaEstruturaEFD(semEad), QString()) << semEad.constData();
    EXPECT_EQ(VerificaSomasEFD(semEad), QString()) << semEad.constData();
    EXPECT_TRUE(semEad.startsWith("|0000|010|0|01032016|31032016|PANIFICACAO SAO JOAO|"))
        << semEad.left(200).constData();
    EXPECT_TRUE(semEad.contains("\r\n|H005|31032016|")) << semEad.constData();
    sped.Libera();
}

// The EFD is a month's file: a period across months is refused with a warning before anything is
// read or written, whatever else the shop lacks; a part of one month only when the operator says the
// shop's activity starts or ends in it.
TEST_F(MenuFiscal, SalesOfThePeriodAsSpedEfdOnlyForOneMonth)
{
    TModuloTeste<TDmSPED> sped { DmSPED };
    sped.Cria();
    Mostra();
    const struct {
        QDate de, ate;
        const char* periodo;
    } casos[] = {
        { QDate(2015, 12, 1), QDate(2016, 1, 31), "01/12/2015 a 31/01/2016" },
        { QDate(2016, 3, 15), QDate(2016, 4, 14), "15/03/2016 a 14/04/2016" },
    };
    for (const auto& c : casos) {
        Janela->Datai->setDate(c.de);
        Janela->Dataf->setDate(c.ate);
        Responde(QStringLiteral("e"));
        FDialogos.Expect(mtWarning,
            QStringLiteral("O SPED EFD ICMS/IPI é mensal: o período de %1 passa de um mês e não foi gerado. Informe "
                           "datas de um mesmo mês.")
                .arg(QLatin1String(c.periodo)));
        Janela->BtnVendas->click();
        EXPECT_EQ(FDialogos.Pending(), 0) << c.periodo;
        EXPECT_TRUE(Arquivos().isEmpty()) << c.periodo;
    }

    Executa("update EMPRESA set COD_MUNICIPIO = '3550308', IDCONTADOR = 1 where ID = 1");
    Executa("insert into CONTADOR (ID, CONTABILIDADE, COD_MUNICIPIO) values (1, 'CONTAS', '3550308')");
    Janela->Datai->setDate(QDate(2016, 3, 10));
    Janela->Dataf->setDate(QDate(2016, 3, 25));
    const QString pergunta = QStringLiteral("O período de 10/03/2016 a 25/03/2016 não é o mês inteiro. É o mês de "
                                            "início ou de encerramento das atividades da empresa?");
    Responde(QStringLiteral("e"));
    FDialogos.Expect(mtConfirmation, pergunta, mbNo);
    FDialogos.Expect(mtWarning,
        QStringLiteral("O SPED EFD ICMS/IPI não foi gerado: o período de 10/03/2016 a 25/03/2016 não é o mês inteiro "
                       "(01/03/2016 a 31/03/2016). Só o mês de início ou de encerramento das atividades pode ter um "
                       "período menor."));
    Janela->BtnVendas->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(Arquivos().isEmpty());

    const QString efd = PAF->gPathArqMenu + "ABC123456789010032016140509.TXT";
    Responde(QStringLiteral("e"));
    FDialogos.Expect(mtConfirmation, pergunta, mbYes);
    FDialogos.Expect(mtInformation, QStringLiteral("Arquios gerados em: ") + efd);
    Janela->BtnVendas->click();
    EXPECT_EQ(FDialogos.Pending(), 0);
    const QByteArray conteudo = Le(efd);
    EXPECT_TRUE(conteudo.startsWith("|0000|010|0|10032016|25032016|")) << conteudo.left(200).constData();
    EXPECT_EQ(VerificaSomasEFD(conteudo.left(conteudo.lastIndexOf("EAD"))), QString()) << conteudo.constData();
    sped.Libera();
}

} // namespace
