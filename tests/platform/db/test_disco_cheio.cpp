// A database whose disk fills up, on a real small disk: the write the engine refuses is a full disk
// in the operator's words, naming the folder, never the engine's English; with room back the same
// connection writes again.
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLStatement.h"
#include "tests/support/DiscoPequenoTeste.h"

#include <QDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <ibase.h>

namespace {

// Rows of text the engine cannot compress (about 7 KB each), written in one statement.
QString Linhas(int n)
{
    return QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin insert into "
                          "DISCO_CHEIO_TESTE values (:i, (select list(x, '') from (select uuid_to_char(gen_uuid()) x "
                          "from rdb$types rows 200))); i = i + 1; end end")
        .arg(n);
}

TEST(DiscoCheio, EscritaRecusadaFalaDaPastaEOBancoVoltaAGravarComEspaco)
{
    TDiscoPequeno disco(24 * 1024 * 1024);
    if (!disco.Montado())
        GTEST_SKIP() << disco.Motivo().toStdString();
    const QString banco = QDir(disco.Pasta()).filePath(QStringLiteral("DADOS.FDB"));
    TSQLConnection::CreateDatabase(banco, QStringLiteral("SYSDBA"), QString());
    {
        TSQLConnection c;
        c.Params.Database = banco;
        c.Open();
        c.ExecuteDirect(QStringLiteral("create table DISCO_CHEIO_TESTE (ID integer, TEXTO varchar(8000))"));
        EXPECT_EQ(DatabaseFolder(banco), disco.Pasta());
        EXPECT_GT(DatabaseFreeSpace(banco), 1024 * 1024);

        disco.Enche();
        EXPECT_LT(DatabaseFreeSpace(banco), 64 * 1024);
        try {
            c.ExecuteDirect(Linhas(400));
            ADD_FAILURE() << "a full disk took 3 MB";
        } catch (const EFirebirdError& e) {
            EXPECT_TRUE(e.DiskFull());
            EXPECT_TRUE(e.HasCode(isc_io_error));
            EXPECT_TRUE(e.SystemErrors().contains(ENOSPC));
            EXPECT_EQ(e.Message(),
                QStringLiteral("Disco cheio: não há espaço para o banco de dados gravar na pasta \"%1\". Nada desta "
                               "operação foi gravado.\r\nLibere espaço nesse disco (apague arquivos que não sejam do "
                               "sistema ou amplie o disco) e repita a operação.")
                    .arg(disco.Pasta()));
        }
        EXPECT_FALSE(c.InTransaction());

        disco.Libera();
        c.ExecuteDirect(Linhas(100));
        TSQLStatement contagem(&c);
        contagem.Execute(QStringLiteral("select count(*) from DISCO_CHEIO_TESTE"));
        ASSERT_TRUE(contagem.Next());
        EXPECT_EQ(contagem.Value(0).toLongLong(), 100);
    }
    TSQLConnection::DropDatabase(banco, QStringLiteral("SYSDBA"), QString());
}

TEST(DiscoCheio, PastaDeDadosSoDeUmBancoLocal)
{
    EXPECT_EQ(DatabaseFolder(QStringLiteral("/srv/dados/DADOS.FDB")), QStringLiteral("/srv/dados"));
    EXPECT_TRUE(DatabaseFolder(QStringLiteral("127.0.0.1:/srv/dados/DADOS.FDB")).isEmpty());
    EXPECT_TRUE(DatabaseFolder(QStringLiteral("servidor/3050:/srv/dados/DADOS.FDB")).isEmpty());
    EXPECT_EQ(DatabaseFreeSpace(QStringLiteral("127.0.0.1:/srv/dados/DADOS.FDB")), -1);
    EXPECT_EQ(DatabaseFreeSpace(QString()), -1);
}

// Another engine error keeps the engine's own text.
TEST(DiscoCheio, SoOErroDeDiscoTrocaOTexto)
{
    const EFirebirdError conflito(QStringLiteral("deadlock"), { isc_deadlock, isc_update_conflict }, -913);
    EXPECT_FALSE(conflito.DiskFull());
    const EFirebirdError outroES(QStringLiteral("I/O error"), { isc_io_error, isc_io_write_err }, -902, { EIO });
    EXPECT_FALSE(outroES.DiskFull());
    const EFirebirdError cota(QStringLiteral("I/O error"), { isc_io_error, isc_io_write_err }, -902, { EDQUOT });
    EXPECT_TRUE(cota.DiskFull());
}

} // namespace

// The room a disk has is never shown above what it is, the room a step needs never below: a refusal
// cannot read "16,0 MB livres ... pelo menos 16,0 MB".
TEST(DiscoCheio, MegabytesOfTheRoomLeftRoundDownOfTheRoomNeededUp)
{
    constexpr qint64 kMB = 1024 * 1024;
    struct Caso {
        qint64 bytes;
        const char* abaixo;
        const char* acima;
    };
    const Caso casos[] = {
        { 16 * kMB - 1, "15,9", "16,0" },
        { 16 * kMB, "16,0", "16,0" },
        { 16 * kMB + 1, "16,0", "16,1" },
        { 5 * kMB + kMB / 20, "5,0", "5,1" },
        { 0, "0,0", "0,0" },
        { -4096, "0,0", "0,0" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(MegabytesDown(c.bytes), QString::fromLatin1(c.abaixo));
        EXPECT_EQ(MegabytesUp(c.bytes), QString::fromLatin1(c.acima));
    }
}
