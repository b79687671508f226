// The main data module's creation and its configuration datasets: companies, configuration and
// terminals.
#include "platform/sys/Format.h"
#include "tests/support/DmPelgrumTeste.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

using DmPelgrumCriacao = DmPelgrumTeste;

// A database of its own, whose fiscal-document log is dropped.
class DmPelgrumSemTabela : public DmPelgrumTeste {
protected:
    // A dropped table stays dropped, so the test that does it must not work on a database that
    // other tests read.
    QString Banco() override { return BancoProprio("SEMTABELA.FDB"); }
};
using DmPelgrumConfiguracao = DmPelgrumTeste;

// The two files and the row must be in place before Dm(), because the module reads them while it
// is created.
TEST_F(DmPelgrumCriacao, ReadsSlipPrinterTerminalFileAndSetsUpSharedObjects)
{
    EscreveArquivo("cupom.ini", "[IMPRESSORA]\r\nNOME=EPSON TM-T20\r\n");
    EscreveArquivo("ArqVerifica.ini", "[PAFECF]\r\nCAIXA=007\r\n[GERAL]\r\nDECIMAIS=3\r\n");
    Executa("insert into DADOS_TECNICOS (ID, EMPRESA, DENOMINACAO) values (1, 'SOFTHOUSE', 'TIVENCO')");
    // Cleared first, so that a pointer found afterwards was set by this creation and not left by
    // an earlier test.
    gCdsEncerrantes = nullptr;
    gCdsBicos = nullptr;

    TDmPelgrum* dm = Dm();

    EXPECT_EQ(gNomeImpressora, "EPSON TM-T20");
    ASSERT_NE(gCdsEncerrantes, nullptr);
    ASSERT_NE(gCdsBicos, nullptr);
    EXPECT_TRUE(gCdsEncerrantes->Active());
    EXPECT_TRUE(gCdsEncerrantes->IsEmpty());
    EXPECT_TRUE(gCdsBicos->Active());
    ASSERT_NE(dm->PAFECF, nullptr);
    // The terminal number stays text with its zeros.
    EXPECT_EQ(dm->PAFECF->gCaixa, "007");
    // DECIMAIS=3 gives three zeros after the point.
    EXPECT_EQ(dm->PAFECF->gMascaraDec, "###,###,###,###0.000");
    EXPECT_FALSE(dm->xAtMD5);
    EXPECT_FALSE(dm->xSolucaoPendentes);
    // The document log is handed over open and empty, the software-house record open on its row.
    EXPECT_EQ(dm->PAFECF->sCdsControleDoc, dm->CdsControleDoc);
    EXPECT_TRUE(dm->CdsControleDoc->Active());
    EXPECT_TRUE(dm->CdsControleDoc->IsEmpty());
    // The pointers are compared: the terminal object works on the module's own dataset, not on a
    // copy, so a move of the cursor in one is seen by the other.
    EXPECT_EQ(dm->PAFECF->sCdsDadosTecnico, dm->CdsDadosTecnicos);
    ASSERT_TRUE(dm->CdsDadosTecnicos->Active());
    EXPECT_EQ(dm->CdsDadosTecnicosDENOMINACAO->AsString(), "TIVENCO");
    // The name has no folder before it; the expected value comes from the running test program, so
    // it holds whatever that is called.
    EXPECT_EQ(gNomeApp, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

TEST_F(DmPelgrumCriacao, MissingCupomIniGivesASingleSpacePrinter)
{
    // No cupom.ini is written here, and the result is one space, not an empty name.
    Dm();
    EXPECT_EQ(gNomeImpressora, " ");
}

TEST_F(DmPelgrumCriacao, DestructionFreesTheTerminalObjectAndTheSharedDatasets)
{
    Dm();
    // Destroys the module while the test can still look. The shared pointers must be reset with
    // it, or later code would reach freed datasets.
    FDm.Libera();
    EXPECT_EQ(gCdsEncerrantes, nullptr);
    EXPECT_EQ(gCdsBicos, nullptr);
}

TEST_F(DmPelgrumCriacao, ProgramNameLosesOnlyARealExtension)
{
    // The folder is cut off and then a final ".exe" alone, so "/opt/tivenco/pdv.caixa.exe" becomes
    // "pdv.caixa" and keeps its inner dot.
    const struct {
        const char* exe;
        const char* nome;
    } casos[] = {
        { "Tivenco.exe", "Tivenco" },
        { "/opt/tivenco/Tivenco", "Tivenco" },
        { "/opt/tivenco/pdv.caixa.exe", "pdv.caixa" },
        { "Pdv", "Pdv" },
    };
    for (const auto& c : casos)
        EXPECT_EQ(TDmPelgrum::NomeAplicativo(c.exe), c.nome) << c.exe;
}

// The module's field walk is the helper unit's: the field, the last one past the end, an empty one.
TEST(DmPelgrumTexto, RetornaCampoOfTheModule)
{
    // Positions count from 1, so 2 is "b".
    EXPECT_EQ(TDmPelgrum::RetornaCampo("a|b|c", "|", 2), "b");
    EXPECT_EQ(TDmPelgrum::RetornaCampo("a|b|c", "|", 5), "c");
    EXPECT_EQ(TDmPelgrum::RetornaCampo("abc", "|", 1), "abc");
    // Two separators side by side enclose an empty field and are not merged; merging them would
    // give "c" here.
    EXPECT_EQ(TDmPelgrum::RetornaCampo("a||c", "|", 2), "");
}

TEST_F(DmPelgrumSemTabela, DatabaseErrorWhileOpeningTheFiscalRecordsIsReportedAndTheStartGoesOn)
{
    // The table may be gone from an earlier run on the same database, and dropping it twice would
    // be an error. This must happen before Dm(), which opens the dataset on it.
    if (Valor("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'CONTROLEDOCECF'").toInt() > 0)
        Executa("drop table CONTROLEDOCECF");
    // Only the kind is expected, since the text is the database's.
    FDialogos.ExpectKind(mtError);
    TDmPelgrum* dm = Dm();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_FALSE(dm->CdsControleDoc->Active());
    // The dataset after the failed one is still opened, and the program name is still set.
    EXPECT_TRUE(dm->CdsDadosTecnicos->Active());
    EXPECT_FALSE(gNomeApp.isEmpty());
}

// Every persistent field stands for the column of the same place, name and type category, so
// that the signature of a row and the "select *" datasets see the table as it is.
TEST_F(DmPelgrumCriacao, PersistentFieldsMatchTheirTables)
{
    TDmPelgrum* dm = Dm();
    // Pairs each dataset with its table. PLANOCONTA stands twice because two datasets read it.
    const struct {
        TClientDataSet* cds;
        const char* tabela;
    } casos[] = {
        { dm->CdsEmpresa, "EMPRESA" },
        { dm->CdsConfig, "CONFIG" },
        { dm->CdsPDV, "DADOS_PDV" },
        { dm->CdsAgenda, "AGENDA" },
        { dm->CdsBancos, "BANCOS" },
        { dm->CdsBandeiras, "BANDEIRAS_TEF" },
        { dm->CdsPedidoClass, "CLASSIFICACAO" },
        { dm->CdsFormaPag, "FORMA_PAGTO" },
        { dm->CdsContador, "CONTADOR" },
        { dm->CdsOS, "ORD_SERVICO" },
        { dm->CdsOSHoras, "OS_HORAS" },
        { dm->CdsCompras, "COMPRAS" },
        { dm->CdsComprasItens, "COMPRAS_ITENS" },
        { dm->CdsTabelaComissao, "TABELA_COMISSAO" },
        { dm->CdsCST, "CST" },
        { dm->CdsCSOSN, "CSOSN" },
        { dm->CdsCFOP, "CFOP" },
        { dm->CdsCentroCusto, "CENTROCUSTO" },
        { dm->CdsPlanoConta, "PLANOCONTA" },
        { dm->CdsPNMaster, "PLANOCONTA" },
        { dm->CdsPais, "COD_PAIS" },
        { dm->CdsCNAE, "CNAE" },
        { dm->CdsControleDoc, "CONTROLEDOCECF" },
        { dm->CdsDadosTecnicos, "DADOS_TECNICOS" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cds->Name().toStdString());
        // A query without persistent fields takes its columns from the database, in the table's
        // order, and so serves as the reference.
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().Add(QString("select * from %1").arg(c.tabela));
        qry.Open();
        // ASSERT, because the loop below takes the fields of both by position, and with fewer
        // fields in the module it would read past the last one.
        ASSERT_EQ(c.cds->FieldCount(), qry.FieldCount());
        for (int i = 0; i < qry.FieldCount(); ++i) {
            // Same index on both sides: a column added to or moved in a table needs the same
            // change in the module's field list, or the names no longer agree.
            TField* campo = c.cds->Fields(i);
            EXPECT_EQ(campo->FieldName(), qry.Fields(i)->FieldName());
            EXPECT_EQ(campo->TypeName(), qry.Fields(i)->TypeName()) << campo->FieldName().toStdString();
            // The size is compared for strings alone, where it is the length of the column.
            if (campo->DataType() == TFieldType::ftString) {
                EXPECT_EQ(campo->Size(), qry.Fields(i)->Size()) << campo->FieldName().toStdString();
            }
            // Required exactly where the column is NOT NULL.
            EXPECT_EQ(campo->Required(), qry.Fields(i)->Required()) << campo->FieldName().toStdString();
        }
    }
}

// Whoever writes the order's table by hand learns from the schema which columns the row signature
// covers and which it leaves out: the lists there are the ones the program signs and checks.
TEST_F(DmPelgrumCriacao, TheSchemaNamesTheOrdersSignedColumns)
{
    // Reads the schema script from the source tree, so the test runs where the sources are
    // present.
    QFile arquivo(QStringLiteral(TIVENCO_SOURCE_DIR "/db/schema/040_checkout.sql"));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const QString sql = QString::fromUtf8(arquivo.readAll());
    const qsizetype inicio = sql.indexOf(QStringLiteral("-- Order header."));
    const qsizetype fim = sql.indexOf(QStringLiteral("CREATE TABLE PEDIDO ("));
    // Both markers must be found, and in this order, or the slice taken below would not be the
    // comment above the table.
    ASSERT_TRUE(inicio >= 0 && fim > inicio);
    QString comentario = sql.mid(inicio, fim - inicio);
    // MultilineOption lets ^ match at the start of each line, so each loses its "-- ". With the
    // line ends turned into spaces, a list that runs over several lines reads as one sentence.
    comentario.remove(QRegularExpression(QStringLiteral("^-- ?"), QRegularExpression::MultilineOption));
    comentario.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The column names from a marker to the end of its sentence.
    auto colunas = [&comentario](const QString& marca) {
        QStringList r;
        const qsizetype i = comentario.indexOf(marca);
        // A marker that is not found gives an empty list, and the comparison then fails plainly.
        if (i < 0)
            return r;
        // The list ends at the first full stop after the marker, so the sentence in the schema
        // must have no other stop among its names.
        const qsizetype ponto = comentario.indexOf(QLatin1Char('.'), i);
        // Takes words of two or more characters made of capitals, digits and underscores. Ordinary
        // words between the names are passed over, but a word written in capitals would be taken
        // for a column.
        static const QRegularExpression nome(QStringLiteral("\\b[A-Z][A-Z0-9_]+\\b"));
        for (const auto& m : nome.globalMatch(comentario.mid(i + marca.size(), ponto - i - marca.size())))
            r << m.captured();
        return r;
    };
    TDmPelgrum* dm = Dm();
    // The module gives the list ready for a select with the alias, such as "p.A, p.B"; taking off
    // "p." and splitting at ", " leaves the bare names A and B.
    const QStringList assinadas
        = dm->ColunasAssinadasPedido(QStringLiteral("p")).remove(QStringLiteral("p.")).split(QStringLiteral(", "));
    // Lists are compared with their order, which matters: the schema must name the columns in the
    // order in which they are signed.
    EXPECT_EQ(colunas(QStringLiteral("Signed, in this order:")), assinadas);
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add(QStringLiteral("select * from PEDIDO"));
    qry.Open();
    // Collects the columns of the table that are not signed, in the table's order, and the schema
    // must list them in that same order. A new column in PEDIDO therefore fails the test until the
    // schema names it on one side or the other.
    QStringList fora;
    for (int i = 0; i < qry.FieldCount(); ++i)
        if (!assinadas.contains(qry.Fields(i)->FieldName()))
            fora << qry.Fields(i)->FieldName();
    EXPECT_EQ(colunas(QStringLiteral("Left out")), fora);
}

// Display formats with the terminal's money mask: four decimals here.
TEST_F(DmPelgrumCriacao, FieldFormatsFollowTheTerminalMoneyMask)
{
    // Written before Dm(), as the formats are set while the module is created.
    EscreveArquivo("ArqVerifica.ini", "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=4\r\n");
    TDmPelgrum* dm = Dm();
    // The last group grows with the decimals: "###0.000" for three, "####0.0000" for four.
    const QString mascara = "###,###,###,####0.0000";
    const QString semFormato;
    // Each row gives a field, its format for showing, its format for editing and its input mask,
    // in that order.
    const struct {
        TField* campo;
        QString exibicao;
        QString edicao;
        QString mascaraEdicao;
    } casos[] = {
        // money shown and edited in the mask
        { dm->CdsComprasVALOR_TOTAL, mascara, mascara, semFormato },
        { dm->CdsComprasDESCONTO, mascara, mascara, semFormato },
        // money shown only
        { dm->CdsComprasItensVALOR, mascara, semFormato, semFormato },
        { dm->CdsTabelaComissaoFAIXA_FIM, mascara, semFormato, semFormato },
        { dm->CdsOSVALOR_PAGO, mascara, semFormato, semFormato },
        { dm->CdsConfigMARGEM_LUCRO, mascara, semFormato, semFormato },
        // fixed masks
        { dm->CdsTabelaComissaoCOMISSAO, "##,##0.00", semFormato, semFormato },
        { dm->CdsConfigINDICE_ISOPOR, "##,##0.00", semFormato, semFormato },
        // dates and times
        { dm->CdsAgendaDATA, "dd/mm/yyyy", semFormato, "!99/99/0000;1; " },
        { dm->CdsAgendaHORA, "hh:mm", semFormato, "!90:00;1;" },
        { dm->CdsComprasDATA_EMISSAO, "dd/mm/yyyy", semFormato, "!99/99/0000;1; " },
        { dm->CdsComprasHORA_COMPRA, "hh:mm", semFormato, "!90:00;1;" },
        { dm->CdsOSTEMPO_GASTO, "hh:mm", semFormato, "!90:00;1;" },
        { dm->CdsOSHorasDATA_TRAB, "dd/mm/yyyy", semFormato, "!99/99/0000;1; " },
        { dm->CdsPDVDATA_SB, "dd/mm/yyyy", semFormato, "!99/99/0000;1; " },
        { dm->CdsPDVHORA_SB, "hh:mm", semFormato, "!90:00;1;" },
        // fields outside the table keep no format
        { dm->CdsComprasItensQUANTIDADE, semFormato, semFormato, semFormato },
        { dm->CdsComprasIDFORNECEDOR, semFormato, semFormato, semFormato },
    };
    for (const auto& c : casos) {
        // Names dataset and field, since the same column name occurs in several datasets.
        SCOPED_TRACE(c.campo->DataSet()->Name().toStdString() + "." + c.campo->FieldName().toStdString());
        EXPECT_EQ(c.campo->DisplayFormat(), c.exibicao);
        EXPECT_EQ(c.campo->EditFormat(), c.edicao);
        EXPECT_EQ(c.campo->EditMask(), c.mascaraEdicao);
    }

    // As shown: a purchase total with four decimals, the commission with two.
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, VALOR_TOTAL, HORA_COMPRA) "
            "values (1, 5, 1, 1, 1234.5, '1899-12-30 08:07:00')");
    Executa("insert into TABELA_COMISSAO (ID, FAIXA_INI, FAIXA_FIM, COMISSAO, IDPRODUTO) values (1, 0, 99.9, 2.5, 3)");
    ASSERT_TRUE(dm->Dados_Compras(1));
    // In the mask the comma groups and the point divides; the shown text has them the Brazilian
    // way round, so 1234.5 becomes "1.234,5000".
    EXPECT_EQ(dm->CdsComprasVALOR_TOTAL->DisplayText(), "1.234,5000");
    // The value was stored on 1899-12-30, day zero of TDateTime, so it is a bare time of day; the
    // format leaves out the seconds.
    EXPECT_EQ(dm->CdsComprasHORA_COMPRA->DisplayText(), "08:07");
    ASSERT_TRUE(dm->Dados_TabelaComissao(3));
    // 2.5 has two decimals although the terminal asks for four, because this field's mask is
    // fixed.
    EXPECT_EQ(dm->CdsTabelaComissaoCOMISSAO->DisplayText(), "2,50");
    EXPECT_EQ(dm->CdsTabelaComissaoFAIXA_FIM->DisplayText(), "99,9000");
}

// A terminal file whose DECIMAIS gives no mask (the first start writes 0) keeps the mask empty,
// and money on screen still shows two decimals.
TEST_F(DmPelgrumCriacao, DecimalsWithoutAMaskShowMoneyWithTwoDecimals)
{
    EscreveArquivo("ArqVerifica.ini", "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=0\r\n");
    TDmPelgrum* dm = Dm();
    // The terminal's own mask stays empty; the two decimals below come from the formats of the
    // fields.
    EXPECT_EQ(dm->PAFECF->gMascaraDec, "");
    EXPECT_EQ(dm->CdsComprasVALOR->DisplayFormat(), "###,###,###,##0.00");
    EXPECT_EQ(dm->CdsMesasAbertasVALOR->DisplayFormat(), "###,###,###,##0.00");
    // A field with a fixed mask does not depend on DECIMAIS at all.
    EXPECT_EQ(dm->CdsConfigINDICE_TIJOLO->DisplayFormat(), "##,##0.00");
}

// Two companies, each with its configuration row.
class DmPelgrumEmpresas : public DmPelgrumTeste {
protected:
    // The rows differ in each checked value, 'S' and 11 against 'N' and 22, so a configuration
    // read for the wrong company cannot pass unseen.
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL) values (1, 'PRIMEIRA')");
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL) values (2, 'SEGUNDA')");
        Executa("insert into CONFIG (ID_EMPRESA, NUMPED_SEQ, CLIENTE_PADRAO) values (1, 'S', 11)");
        Executa("insert into CONFIG (ID_EMPRESA, NUMPED_SEQ, CLIENTE_PADRAO) values (2, 'N', 22)");
        // Moves the generator well past the ids 1 and 2 inserted by hand, so a generated id cannot
        // meet them.
        Executa("alter sequence EMPRESA_ID restart with 100");
    }
};

TEST_F(DmPelgrumEmpresas, ConfigurationFollowsTheCompanyUnderTheCursor)
{
    TDmPelgrum* dm = Dm();
    ASSERT_TRUE(dm->Dados_Empresa());
    EXPECT_EQ(dm->CdsEmpresa->RecordCount(), 2);
    ASSERT_TRUE(dm->CdsConfig->Active());
    EXPECT_EQ(dm->CdsConfigID_EMPRESA->AsInteger(), dm->CdsEmpresaID->AsInteger());
    // Remembered and not taken to be 1, so the test does not rest on the order in which the
    // companies come.
    const int primeira = dm->CdsEmpresaID->AsInteger();

    // Moving the cursor is all that is done: the configuration must follow without another call.
    dm->CdsEmpresa->Next();
    EXPECT_NE(dm->CdsEmpresaID->AsInteger(), primeira);
    EXPECT_EQ(dm->CdsConfigID_EMPRESA->AsInteger(), dm->CdsEmpresaID->AsInteger());

    ASSERT_TRUE(dm->Dados_Empresa(2));
    EXPECT_EQ(dm->CdsEmpresaRAZAO_SOCIAL->AsString(), "SEGUNDA");
    EXPECT_EQ(dm->CdsConfigCLIENTE_PADRAO->AsInteger(), 22);
    EXPECT_EQ(dm->CdsConfigNUMPED_SEQ->AsString(), "N");

    // A company that does not exist gives false, and the configuration is left open but empty, not
    // on the row of company 2.
    EXPECT_FALSE(dm->Dados_Empresa(3));
    EXPECT_TRUE(dm->CdsConfig->Active());
    EXPECT_TRUE(dm->CdsConfig->IsEmpty());

    // The configuration can be opened for a company by itself, even while the company dataset
    // stands on no row.
    EXPECT_TRUE(dm->Dados_Config(1));
    EXPECT_EQ(dm->CdsConfigCLIENTE_PADRAO->AsInteger(), 11);
    EXPECT_FALSE(dm->Dados_Config(9));
}

TEST_F(DmPelgrumEmpresas, NewCompanyTakesTheGeneratorAndBecomesCurrent)
{
    TDmPelgrum* dm = Dm();
    dm->Dados_Empresa();
    // Read before Append, because the new record draws the next value from the generator.
    const int antes = Gerador("EMPRESA_ID");
    dm->CdsEmpresa->Append();
    EXPECT_EQ(dm->CdsEmpresaID->AsInteger(), antes + 1);
    // The new company is the current one from Append on, before anything is saved.
    EXPECT_EQ(gIDEmpresa, antes + 1);
    EXPECT_EQ(dm->CdsEmpresaCOD_ASSIN->AsInteger(), 0);
    EXPECT_EQ(dm->CdsEmpresaCRT->AsInteger(), 0);
    EXPECT_EQ(dm->CdsEmpresaPERFIL_PAFECF->AsString(), "N");

    dm->CdsEmpresaRAZAO_SOCIAL->SetAsString("TERCEIRA");
    // Up to here the record exists in the dataset alone; the query after this reads what reached
    // the table.
    EXPECT_TRUE(GravaAlteracoes(dm->CdsEmpresa));
    EXPECT_EQ(Valor(QString("select RAZAO_SOCIAL from EMPRESA where ID = %1").arg(antes + 1)).toString(), "TERCEIRA");
}

TEST_F(DmPelgrumEmpresas, NewConfigurationTakesItsCompanyAndDefaults)
{
    TDmPelgrum* dm = Dm();
    // Company 2 loses its row, so the appended one is its only configuration and the final query
    // finds a single value.
    Executa("delete from CONFIG where ID_EMPRESA = 2");
    ASSERT_TRUE(dm->Dados_Empresa(2));
    dm->CdsConfig->Append();
    EXPECT_EQ(dm->CdsConfigID_EMPRESA->AsInteger(), 2);
    EXPECT_EQ(dm->CdsConfigCADASTRAR_CHEQUES->AsString(), "N");
    for (TField* zero :
        { dm->CdsConfigTELAVENDAPADRAO, dm->CdsConfigTIPO_BUSCA_CLIENTE, dm->CdsConfigEXIBIR, dm->CdsConfigTIPO_EMPRESA,
            dm->CdsConfigTIPODOC_PADRAO, dm->CdsConfigTIPO_COMISSAO, dm->CdsConfigNFE_VERSAODF }) {
        // Null is checked apart from the value, since a field left without a default would
        // otherwise be hard to tell from a zero.
        EXPECT_FALSE(zero->IsNull()) << zero->FieldName().toStdString();
        EXPECT_EQ(zero->AsInteger(), 0) << zero->FieldName().toStdString();
    }
    EXPECT_EQ(dm->CdsConfigTIPO_CALC_PERC->AsInteger(), 1);
    EXPECT_EQ(dm->CdsConfigCONTROLAR_ESTCOMP->AsString(), "N");
    EXPECT_EQ(dm->CdsConfigPED_EDITAR_CLI->AsString(), "S");
    EXPECT_EQ(dm->CdsConfigATUALIZAR_PRECO->AsString(), "S");
    // These flags start as "F", not as the "N" used by the others above.
    for (TField* dia : { dm->CdsConfigCOMISSAO_INTEGRAL_SEG, dm->CdsConfigCOMISSAO_INTEGRAL_TER,
             dm->CdsConfigCOMISSAO_INTEGRAL_QUA, dm->CdsConfigCOMISSAO_INTEGRAL_QUI, dm->CdsConfigCOMISSAO_INTEGRAL_SEX,
             dm->CdsConfigCOMISSAO_INTEGRAL_SAB, dm->CdsConfigCOMISSAO_INTEGRAL_DOM })
        EXPECT_EQ(dia->AsString(), "F") << dia->FieldName().toStdString();
    EXPECT_TRUE(GravaAlteracoes(dm->CdsConfig));
    // Read from the table, so the default is shown to be saved and not just displayed.
    EXPECT_EQ(Valor("select TIPO_CALC_PERC from CONFIG where ID_EMPRESA = 2").toInt(), 1);
}

TEST_F(DmPelgrumEmpresas, NewConfigurationWithoutACompanyTakesTheCurrentOne)
{
    TDmPelgrum* dm = Dm();
    // No company dataset is opened in this test, so the id can come from nowhere but this global.
    gIDEmpresa = 7;
    // There is no row for company 7; the call is made to open the dataset, which Append needs.
    dm->Dados_Config(7);
    dm->CdsConfig->Append();
    EXPECT_EQ(dm->CdsConfigID_EMPRESA->AsInteger(), 7);
}

class DmPelgrumTerminais : public DmPelgrumTeste {
protected:
    // The first terminal alone has DATA_SB and HORA_SB filled, for the check of their formats.
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        Executa("insert into DADOS_PDV (CAIXA, DESCRICAO, ATIVO, SINCRONIZADO, IDEMPRESA, DATA_SB, HORA_SB) "
                "values ('001', 'CAIXA 1', 'T', 'S', 1, '2026-01-15', '10:20:30')");
        Executa("insert into DADOS_PDV (CAIXA, DESCRICAO, ATIVO, SINCRONIZADO, IDEMPRESA) "
                "values ('002', 'CAIXA 2', 'T', 'S', 1)");
    }
};

TEST_F(DmPelgrumTerminais, OpenersFindOneOrAllTerminals)
{
    TDmPelgrum* dm = Dm();
    ASSERT_TRUE(dm->Dados_PDV("002"));
    EXPECT_EQ(dm->CdsPDV->RecordCount(), 1);
    EXPECT_EQ(dm->CdsPDVDESCRICAO->AsString(), "CAIXA 2");
    // An unknown terminal gives false.
    EXPECT_FALSE(dm->Dados_PDV("003"));

    ASSERT_TRUE(dm->Dados_PDV());
    EXPECT_EQ(dm->CdsPDV->RecordCount(), 2);
    // Moves to terminal 001, the one with a date and a time; the fields read below are those of
    // the row under the cursor.
    ASSERT_TRUE(dm->CdsPDV->Locate("CAIXA", "001"));
    EXPECT_EQ(dm->CdsPDVDATA_SB->DisplayText(), "15/01/2026");
    // 10:20:30 is shown without its seconds.
    EXPECT_EQ(dm->CdsPDVHORA_SB->DisplayText(), "10:20");

    // Narrows the first dataset to one row, so that the two counts below, 2 and 1, tell the
    // datasets apart.
    dm->Dados_PDV("001");
    ASSERT_TRUE(dm->Dados_PDVaux());
    EXPECT_EQ(dm->CdsPDVaux->RecordCount(), 2);
    EXPECT_EQ(dm->CdsPDV->RecordCount(), 1); // the first dataset keeps its row
}

TEST_F(DmPelgrumTerminais, NewTerminalIsActiveAndSynchronised)
{
    TDmPelgrum* dm = Dm();
    // Opens the dataset for Append; the two rows already there do not matter to the defaults.
    dm->Dados_PDV();
    dm->CdsPDV->Append();
    EXPECT_EQ(dm->CdsPDVATIVO->AsString(), "T");
    EXPECT_EQ(dm->CdsPDVSINCRONIZADO->AsString(), "S");
    // The terminal number has no default checked here and is given by hand, one that SetUp does
    // not use.
    dm->CdsPDVCAIXA->SetAsString("003");
    EXPECT_TRUE(GravaAlteracoes(dm->CdsPDV));
    EXPECT_EQ(Valor("select ATIVO from DADOS_PDV where CAIXA = '003'").toString(), "T");
}

TEST_F(DmPelgrumTerminais, ChangedMasterDataMarksEveryTerminalNotSynchronised)
{
    TDmPelgrum* dm = Dm();
    // Called without opening the terminals first: the method has to reach the rows by itself. Both
    // start as 'S', so a count of 2 means that none was passed over.
    dm->GravaPDVNaoSincronizado();
    EXPECT_EQ(Valor("select count(*) from DADOS_PDV where SINCRONIZADO = 'N'").toInt(), 2);
    // Nothing may stay pending in the dataset, nor may it be left in edit state, or a later save
    // would carry the leftovers along.
    EXPECT_EQ(dm->CdsPDV->ChangeCount(), 0);
    EXPECT_EQ(dm->CdsPDV->State(), TDataSetState::dsBrowse);
}

TEST_F(DmPelgrumTerminais, NoTerminalNothingToMark)
{
    Executa("delete from DADOS_PDV");
    TDmPelgrum* dm = Dm();
    // With no row to edit the call must come back quietly and must not insert a terminal of its
    // own.
    dm->GravaPDVNaoSincronizado();
    EXPECT_TRUE(dm->CdsPDV->IsEmpty());
}

// The access key comes from a document file: bound, so a quote in it is only a character.
TEST_F(DmPelgrumConfiguracao, PurchaseAccessKeyLookup)
{
    Executa("insert into COMPRAS (ID, NOTA, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, CHAVE_NFE) "
            "values (1, '123', 5, 1, 1, '35261211222333000181550010000001231000001230')");
    TDmPelgrum* dm = Dm();
    EXPECT_TRUE(dm->VerificaExisteNFeChave("35261211222333000181550010000001231000001230"));
    // This key differs from the stored one in two digits, so a match on a part of the key would be
    // caught.
    EXPECT_FALSE(dm->VerificaExisteNFeChave("35261211222333000181550010000001241000001240"));
    // Spliced into the statement this text would make the condition true for the stored purchase;
    // as a bound value it equals no key.
    EXPECT_FALSE(dm->VerificaExisteNFeChave("x' or '1'='1"));
    // An empty key finds nothing, although the table has a row.
    EXPECT_FALSE(dm->VerificaExisteNFeChave(""));
}

} // namespace
