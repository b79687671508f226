// The process-wide data modules: the connection first, the main data module on that connection,
// both published through their globals and freed in the reverse order; a failed connection is
// reported and no later module is created on it.
#include "app/uModulosDados.h"
#include "catalog/uDMClientes.h"
#include "catalog/uDmProdutos.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmConexao.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/paf/uDmSPED.h"
#include "fiscal/sat/FscSAT.h"
#include "fuel/uDmPosto.h"
#include "platform/db/SQLScript.h"
#include "platform/db/SQLStatement.h"
#include "platform/db/Schema.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/GTestUi.h"
#include "tests/support/DbTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

class ModulosDados : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int n = 0;
        FPasta = QStringLiteral("%1/modulos%2").arg(TestTempFolder()).arg(++n);
        ASSERT_TRUE(QDir().mkpath(FPasta));
        SetProgramFolder(FPasta);
        FHookAnterior = TDmConexao::OnTerminaAplicacao;
        TDmConexao::OnTerminaAplicacao = [this] { ++FTerminos; };
        EscreveArquivo("ArqVerifica.ini", "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n");
    }
    void TearDown() override
    {
        TDmConexao::OnTerminaAplicacao = FHookAnterior;
        SetProgramFolder(QString());
        EXPECT_EQ(DmConexao, nullptr);
        EXPECT_EQ(DmAuxiliar, nullptr);
        EXPECT_EQ(DmPelgrum, nullptr);
        EXPECT_EQ(DmClientes, nullptr);
        EXPECT_EQ(DmProdutos, nullptr);
        EXPECT_EQ(DmSPED, nullptr);
        EXPECT_EQ(DmPosto, nullptr);
        EXPECT_EQ(DmFsc, nullptr);
        EXPECT_EQ(gConexao, nullptr);
        TModulosDados::OnModulo = nullptr;
    }
    void EscreveArquivo(const QString& nome, const QByteArray& texto) const
    {
        QFile f(FPasta + QLatin1Char('/') + nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
    }
    void ConfigApontaPara(const QString& banco) const
    {
        EscreveArquivo("config.ini", "[DADOS]\r\nPATH=" + banco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n");
    }

    QString FPasta;
    int FTerminos = 0;
    std::function<void()> FHookAnterior;
};

TEST_F(ModulosDados, MainModuleIsBuiltOnTheConnectionAndBothGoAtTheEnd)
{
    ConfigApontaPara(TestDatabaseFile());
    TScriptedDialogs dialogs;
    {
        TModulosDados modulos;
        EXPECT_TRUE(modulos.Conectado());
        ASSERT_NE(DmConexao, nullptr);
        ASSERT_NE(DmPelgrum, nullptr);
        EXPECT_EQ(gConexao, &DmConexao->ConexaoDBX);
        EXPECT_EQ(DmPelgrum->QryEmpresa->SQLConnection(), &DmConexao->ConexaoDBX);
        // The auxiliary module comes between them: its query on the shared connection, its
        // in-memory datasets open and empty.
        ASSERT_NE(DmAuxiliar, nullptr);
        EXPECT_EQ(DmAuxiliar->QryAux->SQLConnection(), &DmConexao->ConexaoDBX);
        for (TClientDataSet* cds :
            { DmAuxiliar->CdsRegAuxVP, DmAuxiliar->ControleLinhaBloco, DmAuxiliar->CdsListaEstoque }) {
            EXPECT_TRUE(cds->Active()) << cds->objectName().toStdString();
            EXPECT_TRUE(cds->IsEmpty()) << cds->objectName().toStdString();
        }
        DmAuxiliar->QryAux->SQL().SetText("select 1 from rdb$database");
        DmAuxiliar->QryAux->Open();
        EXPECT_FALSE(DmAuxiliar->QryAux->IsEmpty());
        DmAuxiliar->QryAux->Close();
        ASSERT_NE(DmPelgrum->PAFECF, nullptr);
        EXPECT_EQ(DmPelgrum->PAFECF->gCaixa, QStringLiteral("001"));
        // The module's datasets work on the shared connection.
        EXPECT_NO_THROW(DmPelgrum->Dados_PDV());
        // The people and product modules follow, on the same connection.
        ASSERT_NE(DmClientes, nullptr);
        ASSERT_NE(DmProdutos, nullptr);
        EXPECT_EQ(DmClientes->QryContatos->SQLConnection(), &DmConexao->ConexaoDBX);
        EXPECT_EQ(DmProdutos->QryProdutos->SQLConnection(), &DmConexao->ConexaoDBX);
        EXPECT_NO_THROW(DmProdutos->Dados_Produto(1));
        EXPECT_NO_THROW(DmClientes->Dados_Usuarios());
        EXPECT_EQ(FTerminos, 0);
    }
    EXPECT_TRUE(dialogs.Records().isEmpty());
}

TEST_F(ModulosDados, ModulesAreCreatedInTheirOrderAndFreedInReverse)
{
    ConfigApontaPara(TestDatabaseFile());
    TScriptedDialogs dialogs;
    QStringList ordem;
    TModulosDados::OnModulo = [&ordem](const QString& modulo, bool criado) {
        ordem << (criado ? QStringLiteral("+") : QStringLiteral("-")) + modulo;
        // Each module's global is set while it lives and the earlier ones stay set.
        if (criado && modulo == QLatin1String("DmFsc")) {
            EXPECT_NE(DmConexao, nullptr);
            EXPECT_NE(DmAuxiliar, nullptr);
            EXPECT_NE(DmPelgrum, nullptr);
            EXPECT_NE(DmClientes, nullptr);
            EXPECT_NE(DmProdutos, nullptr);
            EXPECT_NE(DmSPED, nullptr);
            EXPECT_NE(DmPosto, nullptr);
            EXPECT_NE(DmFsc, nullptr);
        }
    };
    {
        TModulosDados modulos;
        ASSERT_NE(DmFsc, nullptr);
        // The container comes up with its layout settings.
        EXPECT_EQ(DmFsc->FscSAT1->ConfigArquivos()->PrefixoArqCFe(), QStringLiteral("AD"));
    }
    EXPECT_EQ(ordem,
        QStringList({ "+DmConexao", "+DmAuxiliar", "+DmPelgrum", "+DmClientes", "+DmProdutos", "+DmSPED", "+DmPosto",
            "+DmFsc", "-DmFsc", "-DmPosto", "-DmSPED", "-DmProdutos", "-DmClientes", "-DmPelgrum", "-DmAuxiliar",
            "-DmConexao" }));
    EXPECT_TRUE(dialogs.Records().isEmpty());
}

TEST_F(ModulosDados, FailedConnectionIsReportedAndNoLaterModuleIsCreated)
{
    ConfigApontaPara(FPasta + "/Dados/NAOEXISTE.GDB");
    TScriptedDialogs dialogs;
    dialogs.ExpectContaining(mtError, "NAOEXISTE.GDB\" não existe.");
    {
        TModulosDados modulos;
        EXPECT_FALSE(modulos.Conectado());
        EXPECT_NE(DmConexao, nullptr);
        EXPECT_EQ(DmPelgrum, nullptr);
        EXPECT_EQ(gConexao, nullptr);
        EXPECT_EQ(FTerminos, 1);
    }
    EXPECT_EQ(dialogs.Pending(), 0);
}

// Cuts a database's file short where the engine still attaches it but can no longer read the
// schema version (the rows written last); false when no such place is found.
bool CortaDepoisDaAbertura(const QString& banco)
{
    QFile f(banco);
    const qint64 total = f.size();
    // Every page size is a multiple of 4 KB.
    for (qint64 tamanho = total - 4096; tamanho > 0; tamanho -= 4096) {
        if (!f.resize(tamanho))
            return false;
        TSQLConnection conn;
        conn.Params.Database = banco;
        try {
            conn.Open();
        } catch (const Exception&) {
            return false;
        }
        try {
            TSQLStatement st(&conn);
            st.Execute(QStringLiteral("SELECT VERSAO FROM VERSAO_BANCO"));
            while (st.Next()) { }
        } catch (const Exception&) {
            try {
                conn.Close();
            } catch (const Exception&) {
            }
            return true;
        }
    }
    return false;
}

const QString& MensagemSomenteLeitura()
{
    static const QString m = QString::fromUtf8(
        "O banco de dados \"%1\" não pode ser gravado: o arquivo está somente para leitura ou protegido contra "
        "alterações, e o programa precisa gravar nele.\r\nPeça ao responsável técnico que libere a gravação do "
        "arquivo (permissão de escrita para o usuário do programa, sem o atributo de imutável) e abra o programa de "
        "novo.");
    return m;
}

const QString& MensagemIlegivel()
{
    static const QString m = QString::fromUtf8(
        "O banco de dados \"%1\" não pôde ser lido: o arquivo está incompleto (cortado), danificado ou não é um "
        "banco de dados.\r\nRestaure a última cópia de segurança do banco de dados nesse caminho (o README do "
        "programa diz como, em \"Restoring a backup\"), ou corrija o caminho na chave PATH da seção DADOS de "
        "config.ini, e abra o programa de novo.");
    return m;
}

const QString& MensagemPasta()
{
    static const QString m = QString::fromUtf8(
        "O caminho do banco de dados \"%1\" é uma pasta, não um arquivo de banco de dados.\r\nSe o banco de dados "
        "estava nesse caminho, tire a pasta de lá (ou dê outro nome a ela) e restaure nesse caminho a última cópia "
        "de segurança do banco de dados (o README do programa diz como, em \"Restoring a backup\"); ou corrija o "
        "caminho na chave PATH da seção DADOS de config.ini. Depois, abra o programa de novo.");
    return m;
}

// The file's first 64 KB (its header page and the ones after it) overwritten.
bool EstragaInicio(const QString& banco, bool ruido)
{
    QFile f(banco);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray inicio(64 * 1024, '\0');
    if (ruido)
        for (qsizetype i = 0; i < inicio.size(); ++i)
            inicio[i] = char((i * 1103515245 + 12345) >> 7);
    return f.write(inicio) == inicio.size();
}

// The ways a database file cannot serve the program: it may not be written, or it is cut short.
struct CasoArquivoInutil {
    const char* nome;
    std::function<bool(const QString&)> estraga; // false: this machine cannot make the case
    const QString& mensagem;
    bool opcional = false; // a file system without the attribute cannot make it
    bool anexado = false; // the engine attaches it, and so writes its header as every attach does
};

QList<CasoArquivoInutil> CasosArquivoInutil()
{
    return {
        { "somente leitura", [](const QString& b) { return QFile::setPermissions(b, QFile::ReadOwner); },
            MensagemSomenteLeitura() },
        { "imutavel",
            [](const QString& b) {
                return QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), b }) == 0;
            },
            MensagemSomenteLeitura(), true },
        { "cortado antes da abertura",
            [](const QString& b) {
                QFile f(b);
                return f.resize(f.size() / 4);
            },
            MensagemIlegivel() },
        { "cortado depois da abertura", CortaDepoisDaAbertura, MensagemIlegivel(), false, true },
        { "zeros no inicio", [](const QString& b) { return EstragaInicio(b, false); }, MensagemIlegivel() },
        { "ruido no inicio", [](const QString& b) { return EstragaInicio(b, true); }, MensagemIlegivel() },
        { "pasta no lugar",
            [](const QString& b) { return QFile::remove(b) && QDir().mkpath(b + QStringLiteral("/restos")); },
            MensagemPasta() },
    };
}

// Undoes what a case did to the file, so that it can be removed.
void LiberaArquivo(const QString& banco)
{
    QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), banco });
    QFile::setPermissions(banco, QFile::ReadOwner | QFile::WriteOwner);
    if (QFileInfo(banco).isDir())
        QDir(banco).removeRecursively();
}

// A database file the program cannot use (it may not write it, or it is cut short) is told in one
// plain message that names it and says what to do; nothing else is opened on it and the program
// ends.
TEST_F(ModulosDados, ADatabaseFileThatCannotServeIsToldOnceAndTheProgramEnds)
{
    int n = 0;
    for (const CasoArquivoInutil& c : CasosArquivoInutil()) {
        SCOPED_TRACE(c.nome);
        const QString banco = NewTestDatabase(QStringLiteral("modulos_arquivo%1").arg(++n));
        const auto libera = qScopeGuard([&banco] { LiberaArquivo(banco); });
        if (!c.estraga(banco)) {
            if (!c.opcional)
                ADD_FAILURE() << "could not make the case on this machine";
            continue;
        }
        ConfigApontaPara(banco);
        FTerminos = 0;
        TScriptedDialogs dialogs;
        dialogs.Expect(mtError, c.mensagem.arg(banco));
        {
            TModulosDados modulos;
            EXPECT_FALSE(modulos.Conectado());
            EXPECT_FALSE(DmConexao->ConexaoDBX.Connected());
            EXPECT_EQ(DmAuxiliar, nullptr);
            EXPECT_EQ(DmPelgrum, nullptr);
            EXPECT_EQ(gConexao, nullptr);
        }
        EXPECT_EQ(dialogs.Pending(), 0);
        EXPECT_EQ(dialogs.Records().size(), 1);
        EXPECT_EQ(FTerminos, 1);
    }
}

// The file's size, its permissions and, unless only the header may change, its bytes.
QString Retrato(const QString& arquivo, bool conteudo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(ilegível)");
    const QString bytes = conteudo
        ? QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex())
        : QString();
    return bytes + QStringLiteral(" %1 bytes, permissões %2").arg(f.size()).arg(int(f.permissions()), 0, 16);
}

// ./run's database step on a file the program could not use: the same plain message on the error
// output (naming the file and what to do, not the engine's English), a failed exit, and the file
// as it was: neither dropped nor made again (an attached file's header aside).
TEST_F(ModulosDados, TheDatabaseToolTellsOfAFileThatCannotServeAsTheProgramDoesAndKeepsIt)
{
    int n = 0;
    for (const CasoArquivoInutil& c : CasosArquivoInutil()) {
        SCOPED_TRACE(c.nome);
        const QString banco = NewTestDatabase(QStringLiteral("initdb_arquivo%1").arg(++n));
        const auto libera = qScopeGuard([&banco] { LiberaArquivo(banco); });
        if (!c.estraga(banco)) {
            if (!c.opcional)
                ADD_FAILURE() << "could not make the case on this machine";
            continue;
        }
        const QString antes = Retrato(banco, !c.anexado);
        QProcess ferramenta;
        ferramenta.setProgram(QStringLiteral(TIVENCO_BINARY_DIR "/bin/tivenco-initdb"));
        ferramenta.setArguments({ banco, QStringLiteral("--demo"), QStringLiteral("--replace-old-demo") });
        ferramenta.start();
        ASSERT_TRUE(ferramenta.waitForFinished(120000));
        const QString erros = QString::fromUtf8(ferramenta.readAllStandardError());
        EXPECT_EQ(ferramenta.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(ferramenta.exitCode(), 0);
        QString mensagem = c.mensagem.arg(banco);
        mensagem.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(erros, QStringLiteral("tivenco-initdb: ") + mensagem + QLatin1Char('\n'));
        EXPECT_EQ(Retrato(banco, !c.anexado), antes);
    }
}

TEST_F(ModulosDados, MainModuleThatCannotOpenFreesTheConnectionAndLeavesNoGlobalBehind)
{
    // A database of the right version but without the tables: the terminal file's pump map
    // cannot be counted.
    const QString banco = NewTestDatabase("modulos_sem_tabelas", false);
    {
        TSQLConnection conn;
        conn.Params.Database = banco;
        conn.Open();
        RunSQLScriptFile(conn, QStringLiteral(TIVENCO_SOURCE_DIR "/db/schema/001_version.sql"));
        TSQLStatement st(&conn);
        st.Execute(QStringLiteral("INSERT INTO VERSAO_BANCO (VERSAO) VALUES (%1)").arg(kSchemaVersion));
    }
    ConfigApontaPara(banco);
    TScriptedDialogs dialogs;
    EXPECT_THROW(TModulosDados modulos, EDatabaseError);
    // TearDown checks that DmConexao, DmPelgrum and gConexao are all clear.
    EXPECT_EQ(FTerminos, 0);
}

} // namespace
