// The IBPT import into the NCM table: the file asked through the open dialog, one row per item,
// the lines left out counted in one message at the end, nothing asked when the table has rows.
#include "app/uModulosDados.h"
#include "catalog/uDmProdutos.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/GTestUi.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/DialogoArquivoTeste.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test runs DmProdutos->ImportaDadosTabelaNCM() against a real test database and compares the
// NCM rows it leaves with expected text lines. The fixture builds a temporary program folder with
// its configuration and CSV, connects the data modules and empties the table. A test writes its
// CSV, queues the answer to the file dialog and the expected messages, and only then calls the
// import, because the dialog opens inside that call. The database outlives a single test, so rows
// must be cleared before each import that should ask for a file.
const QByteArray cCabecalho = "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;"
                              "vigenciainicio;vigenciafim;chave;versao;fonte\r\n";

class ImportaNCM : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Being static, the database is created once per process and shared by the tests, while
        // the folder and the modules are new for each one.
        static const QString banco = NewTestDatabase(QStringLiteral("IBPT.FDB"));
        ASSERT_TRUE(FRaiz.isValid());
        ASSERT_TRUE(QDir(FRaiz.path()).mkpath("bin/tabela"));
        FPasta = FRaiz.filePath("bin");
        SetProgramFolder(FPasta);
        QFile config(FPasta + "/config.ini");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[DADOS]\r\nPATH=" + banco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n");
        // Closing flushes the buffered text to disk before TModulosDados is built; the QFile
        // itself would otherwise stay open until SetUp returns.
        config.close();
        FModulos = std::make_unique<TModulosDados>();
        ASSERT_TRUE(FModulos->Conectado());
        gConexao->ExecuteDirect(QStringLiteral("delete from NCM"));
    }
    void TearDown() override
    {
        // The modules go first, while the program folder and the temporary directory still exist;
        // FRaiz deletes its directory only when the fixture is destroyed.
        FModulos.reset();
        SetProgramFolder(QString());
    }

    // Writes the header plus the given lines and returns the path. The name is fixed and WriteOnly
    // truncates, so a later call replaces the earlier file; the QFile closes on return, before the
    // import reads it.
    QString Arquivo(const QByteArray& linhas)
    {
        const QString nome = FPasta + "/tabela/ibpt.csv";
        QFile f(nome);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cCabecalho + linhas);
        return nome;
    }

    // The dialog answered with the file (empty: cancelled), its set-up checked on the way.
    void Responde(TModalDriver& driver, const QString& arquivo)
    {
        // The handler runs after Responde has returned, so the path is captured by value.
        driver.OnNext<QFileDialog>([this, arquivo](QFileDialog* d) {
            EXPECT_EQ(d->objectName(), QStringLiteral("OpenDialog"));
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Abrir tabela IBPTax"));
            // Canonical paths resolve symbolic links, so a temporary folder reached through a link
            // still compares equal.
            EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(FPasta + "/tabela").canonicalPath());
            EXPECT_EQ(d->defaultSuffix(), QStringLiteral("csv"));
            if (arquivo.isEmpty()) {
                // QFileDialog makes done() protected, while QDialog has it public, hence the cast.
                static_cast<QDialog*>(d)->done(QDialog::Rejected);
            } else {
                EXPECT_TRUE(EscolheArquivo(d, arquivo));
            }
        });
    }

    // CODIGO|EXCECAO|TABELA|rates|DESCRICAO, in key order.
    static QStringList Linhas()
    {
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(
            QStringLiteral("select CODIGO, EXCECAO, TABELA, ALIQ_NACIONAL, ALIQ_IMPORTACAO, ALIQ_ESTADUAL, "
                           "ALIQ_MUNICIPAL, DESCRICAO, VIGENCIAINICIO, CHAVE from NCM order by CODIGO, EXCECAO"));
        q.Open();
        QStringList l;
        for (; !q.Eof(); q.Next()) {
            QStringList campos;
            // Fields 3 to 6 are the rates, printed as plain numbers so that trailing zeros don't
            // matter: 18,00 in the file reads back as 18.
            for (int i = 0; i < 8; ++i)
                campos << (i >= 3 && i <= 6 ? QString::number(q.Fields(i)->AsFloat()) : q.Fields(i)->AsString());
            // The validity start and the key must stay null even when the CSV line carries them,
            // as the first line of the first test does.
            EXPECT_TRUE(q.Fields(8)->IsNull() && q.Fields(9)->IsNull());
            l << campos.join('|');
        }
        return l;
    }

    QTemporaryDir FRaiz;
    QString FPasta;
    std::unique_ptr<TModulosDados> FModulos;
};

TEST_F(ImportaNCM, EachItemBecomesARowWithItsRates)
{
    // The two lines cover both notations: quoted text with decimal commas (4,20 gives 4.2) and
    // bare text with decimal points. An empty exception becomes 0, and 01 becomes 1.
    const QString arquivo
        = Arquivo("\"0101.21.00\";\"\";0;\"Cavalos\";4,20;6,80;18,00;0,00;01/01/2026;30/06/2026;K;V;F\r\n"
                  "22030000;01;0;Cervejas;27.5;29;18;0;;;;;\r\n");
    TScriptedDialogs dialogos;
    TModalDriver driver;
    Responde(driver, arquivo);
    DmProdutos->ImportaDadosTabelaNCM();
    EXPECT_EQ(Linhas(), (QStringList { "0101.21.00|0|0|4.2|6.8|18|0|Cavalos", "22030000|1|0|27.5|29|18|0|Cervejas" }));
    EXPECT_TRUE(dialogos.Records().isEmpty());

    // With rows in the table nothing is asked again.
    TModalDriver nenhum;
    // The two rows just imported are still there, so the driver, given no handler, must see no
    // dialog.
    DmProdutos->ImportaDadosTabelaNCM();
    EXPECT_EQ(nenhum.Seen(), QStringList());
}

TEST_F(ImportaNCM, LongDescriptionIsCutTo512)
{
    const QByteArray longa(600, 'D');
    const QString arquivo = Arquivo("0102;;0;" + longa + ";1;2;3;4;;;;;\r\n");
    TScriptedDialogs dialogos;
    TModalDriver driver;
    Responde(driver, arquivo);
    DmProdutos->ImportaDadosTabelaNCM();
    EXPECT_EQ(Linhas(), QStringList { "0102|0|0|1|2|3|4|" + QString(512, 'D') });
}

TEST_F(ImportaNCM, LinesLeftOutAreCountedAndTheRestImported)
{
    // Complete lines have 13 fields like the header. In the last case 0101 has only 12, and 0102
    // has an empty table field, which drops the line although an empty exception is accepted as 0.
    struct {
        const char* Nome;
        QByteArray Linhas;
        QStringList Esperado;
        const char* Mensagem;
    } casos[] = {
        { "an exception that is no whole number skips its line only",
            "0101;;0;A;1;1;1;1;;;;;\r\n0102;1a;0;B;1;1;1;1;;;;;\r\n0103;;0;C;1;1;1;1;;;;;\r\n",
            { "0101|0|0|1|1|1|1|A", "0103|0|0|1|1|1|1|C" },
            "Tabela IBPT: 2 linha(s) importada(s), 1 linha(s) ignorada(s)." },
        { "a table that is no number skips its line, not the row with what came before the fault",
            "0101;;0;A;1;1;1;1;;;;;\r\n0102;;X;B;1;1;1;1;;;;;\r\n0103;;0;C;1;1;1;1;;;;;\r\n",
            { "0101|0|0|1|1|1|1|A", "0103|0|0|1|1|1|1|C" },
            "Tabela IBPT: 2 linha(s) importada(s), 1 linha(s) ignorada(s)." },
        { "short and blank lines", "0101;;0;A;1;1;1;1;;;;\r\n0102;;;B;1;1;1;1;;;;;\r\n0103;;0;C;1;1;1;1;;;;;\r\n",
            { "0103|0|0|1|1|1|1|C" }, "Tabela IBPT: 1 linha(s) importada(s), 2 linha(s) ignorada(s)." },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        // SetUp runs once per test, not per case; rows left by the previous case would keep the
        // import from asking for a file.
        gConexao->ExecuteDirect(QStringLiteral("delete from NCM"));
        TScriptedDialogs dialogos;
        dialogos.Expect(mtWarning, QString::fromUtf8(c.Mensagem));
        TModalDriver driver;
        Responde(driver, Arquivo(c.Linhas));
        DmProdutos->ImportaDadosTabelaNCM();
        EXPECT_EQ(Linhas(), c.Esperado);
    }
}

// Both 0101 lines have an empty exception and table 0. The first stays with its rates of 1, the
// repeated one counts as ignored, and 0103 still goes in: 2 imported, 1 ignored.
TEST_F(ImportaNCM, RefusedRowIsShownAndDoesNotStopTheLaterOnes)
{
    // The second line repeats the key of the first.
    const QString arquivo
        = Arquivo("0101;;0;A;1;1;1;1;;;;;\r\n0101;;0;Repetida;2;2;2;2;;;;;\r\n0103;;0;C;1;1;1;1;;;;;\r\n");
    TScriptedDialogs dialogos;
    dialogos.ExpectKind(mtCustom); // the commit helper's message for that row
    dialogos.Expect(mtWarning, QStringLiteral("Tabela IBPT: 2 linha(s) importada(s), 1 linha(s) ignorada(s)."));
    TModalDriver driver;
    Responde(driver, arquivo);
    DmProdutos->ImportaDadosTabelaNCM();
    EXPECT_EQ(Linhas(), (QStringList { "0101|0|0|1|1|1|1|A", "0103|0|0|1|1|1|1|C" }));
}

TEST_F(ImportaNCM, NothingImportedSaysSoUnlessTheDialogWasCancelled)
{
    {
        // Only the header: the reader finds no data line.
        TScriptedDialogs dialogos;
        dialogos.ExpectContaining(
            mtWarning, QStringLiteral("Tabela IBPT: 0 linha(s) importada(s), 0 linha(s) ignorada(s)."));
        TModalDriver driver;
        Responde(driver, Arquivo(QByteArray()));
        DmProdutos->ImportaDadosTabelaNCM();
        EXPECT_TRUE(Linhas().isEmpty());
    }
    {
        // The header-only import left the table empty, so the dialog opens again here; cancelling
        // it must produce no message, not even the zero count.
        TScriptedDialogs dialogos;
        TModalDriver driver;
        Responde(driver, QString());
        DmProdutos->ImportaDadosTabelaNCM();
        EXPECT_TRUE(Linhas().isEmpty());
        EXPECT_TRUE(dialogos.Records().isEmpty());
    }
}

} // namespace
