// The program digest declaration ArqMD5.txt: its records byte for byte on a small program folder,
// the EAD line checked with the public key, the result and a second run.
#include "app/uModulosDados.h"
#include "core/uDmFsc.h"
#include "core/uFuncoesPAFECF.h"
#include "platform/comp/FscEAD.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/EadTeste.h"
#include "tests/support/GlobalTeste.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Capital hexadecimal, as the declaration writes its digests.
QByteArray Md5Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper();
}

// A file that cannot be opened gives empty bytes, so the problem shows up as a failed comparison
// in the test.
QByteArray Le(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertion leaves just this helper; the calling test goes on, marked as failed.
void Grava(const QString& arquivo, const QByteArray& bytes)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Sets up a small installation in a temporary folder: "bin" as the program folder, "lib" beside
// it, a fresh EAD key, the data module behind DmFsc and an in-memory table for the software house.
// The table starts with no row, which one of the tests relies on.
class ArqMD5 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRaiz.isValid());
        // A folder named like a library: the declaration must pass over it, having no contents to
        // hash.
        ASSERT_TRUE(QDir(FRaiz.path()).mkpath("bin/pasta.so"));
        ASSERT_TRUE(QDir(FRaiz.path()).mkpath("lib"));
        FPasta = FRaiz.filePath("bin");
        SetProgramFolder(FPasta);
        TFscEAD::GeraChavePrivada(FPasta + "/chave_ead.pem");
        FDm.Instala(CriaDmFsc());

        FTecnico.AddField<TStringField>("CNPJ")->SetSize(14);
        FTecnico.AddField<TStringField>("INSCEST")->SetSize(14);
        FTecnico.AddField<TStringField>("INSCMUN")->SetSize(14);
        // Wider than the 50 characters the record gives the name, unlike CNPJ and INSCEST, which
        // match their widths of 14.
        FTecnico.AddField<TStringField>("EMPRESA")->SetSize(100);
        FTecnico.AddField<TStringField>("NR_LAUDO_TECNICO")->SetSize(10);
        FTecnico.AddField<TStringField>("DENOMINACAO")->SetSize(100);
        FTecnico.AddField<TStringField>("VERSAO")->SetSize(10);
        FTecnico.CreateDataSet();
        // FPaf gets a plain pointer. FTecnico is declared before it and so is destroyed after it.
        FPaf.sCdsDadosTecnico = &FTecnico;
    }
    void TearDown() override
    {
        FDm.Libera();
        SetProgramFolder(QString());
    }

    QTemporaryDir FRaiz;
    QString FPasta;
    TModuloTeste<TDmFsc> FDm { DmFsc };
    TClientDataSet FTecnico;
    TFuncoesPAF FPaf;
};

// Compares the whole declaration with bytes laid out by hand, then checks the signature line, the
// returned digest and a second run.
TEST_F(ArqMD5, RecordsOfTheProgramFilesAreWrittenSignedAndHashed)
{
    // The executable's digest as the program reads it, on a worker started early.
    TFuncoesPAF::IniciaMD5Executavel();
    FTecnico.Append();
    FTecnico.FieldByName("CNPJ")->SetAsString("123456780001");
    FTecnico.FieldByName("INSCEST")->SetAsString("ISENTO");
    FTecnico.FieldByName("INSCMUN")->SetAsString("");
    FTecnico.FieldByName("EMPRESA")->SetAsString("Software Ltda");
    FTecnico.FieldByName("NR_LAUDO_TECNICO")->SetAsString("L-1");
    FTecnico.FieldByName("DENOMINACAO")->SetAsString("Tivenco");
    FTecnico.FieldByName("VERSAO")->SetAsString("1.2.3.4");
    FTecnico.Post();

    // One character over the 50 of the name field. The record keeps the last 50, so the expected
    // line starts with "ib0123" and the first letter is lost.
    const QString longo = "lib0123456789012345678901234567890123456789Mixed.so"; // 51 characters
    Grava(FPasta + "/" + longo, "longo");
    Grava(FPasta + "/libum.so", "um");
    // A version number after ".so" still counts as a library, while the text file below does not.
    Grava(FPasta + "/libdois.so.1", "dois");
    Grava(FPasta + "/leiame.txt", "fora");
    // A link to a library already listed. It must not get a record of its own, or the total would
    // be 6.
    ASSERT_TRUE(QFile::link(FPasta + "/libum.so", FPasta + "/libum.so.0"));
    Grava(FRaiz.filePath("lib/libtres.so"), "tres");

    const QString resultado = FPaf.GeraMD5PAFECF();

    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // The executable comes first, then the libraries of "bin" by name, then those of "lib". The
    // twelve digits of the CNPJ get zeros in front to make 14, and N9 closes with the number of N3
    // records: 1 + 3 + 1 = 000005.
    const QByteArray esperado = "N100123456780001ISENTO                      Software Ltda"
                                "                                     \r\n"
                                "N2L-1       Tivenco                                           1.2.3.4   \r\n"
                                "N3"
        + exe.fileName().toLatin1().leftJustified(50, ' ') + Md5Hex(Le(exe.filePath()))
        + "\r\n"
          "N3ib0123456789012345678901234567890123456789Mixed.so"
        + Md5Hex("longo")
        + "\r\n"
          "N3libdois.so.1                                      "
        + Md5Hex("dois")
        + "\r\n"
          "N3libum.so                                          "
        + Md5Hex("um")
        + "\r\n"
          "N3libtres.so                                        "
        + Md5Hex("tres")
        + "\r\n"
          "N900123456780001ISENTO        000005\r\n";

    ASSERT_EQ(FPaf.ArqTextoMD5, FPasta + "/ArqMD5.txt");
    const QByteArray conteudo = Le(FPaf.ArqTextoMD5);
    ASSERT_TRUE(conteudo.startsWith(esperado)) << conteudo.toStdString();
    const QByteArray ead = conteudo.mid(esperado.size());
    // The letters EAD, 256 characters of signature and CR LF.
    ASSERT_EQ(ead.size(), 3 + 256 + 2);
    ASSERT_TRUE(ead.startsWith("EAD") && ead.endsWith("\r\n"));
    // The result is the digest of the finished file, signature line included.
    EXPECT_EQ(resultado.toLatin1(), Md5Hex(conteudo));

    // The EAD line recovers, with the public key, the MD5 of the lines above it.
    const QString erro = ConfereEAD(conteudo, FPasta + "/chave_ead.pem");
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();

    // A second run over the same folder declares the same lines.
    FPaf.GeraMD5PAFECF();
    // By now ArqMD5.txt itself lies in the folder and must not become a record.
    EXPECT_TRUE(Le(FPaf.ArqTextoMD5).startsWith(esperado));
}

TEST_F(ArqMD5, WithoutTheSoftwareHouseRecordTheRecordsHoldZerosAndSpaces)
{
    FPaf.GeraMD5PAFECF();
    const QByteArray conteudo = Le(FPaf.ArqTextoMD5);
    const QList<QByteArray> linhas = conteudo.split('\n');
    // At least N1, N2, one N3, N9 and EAD. Splitting at '\n' leaves the '\r' on each line, hence
    // its place in the comparisons.
    ASSERT_GE(linhas.size(), 5);
    // The missing CNPJ is filled with zeros, while the two registrations and the name stay blank.
    EXPECT_EQ(linhas[0], "N1" + QByteArray(14, '0') + QByteArray(14 + 14 + 50, ' ') + "\r");
    EXPECT_EQ(linhas[1], "N2" + QByteArray(10 + 50 + 10, ' ') + "\r");
    // The folder holds no library in this test, so the executable is the one file counted.
    EXPECT_EQ(linhas[3], "N9" + QByteArray(14, '0') + QByteArray(14, ' ') + "000001\r");
    EXPECT_TRUE(linhas[4].startsWith("EAD"));
}

TEST_F(ArqMD5, WithoutTheEadKeyTheFailureReachesTheCaller)
{
    // Signing needs this key. Its absence has to surface as an exception, not as a declaration
    // without a valid signature.
    QFile::remove(FPasta + "/chave_ead.pem");
    EXPECT_THROW(FPaf.GeraMD5PAFECF(), Exception);
}

} // namespace
