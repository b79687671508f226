/*
 * Feeds the scale class scripted answers from a text file instead of a device. Ativar reads the
 * script from the folder given to SetPasta, and each LePeso then takes the next answer, so the
 * folder must be set first. UltimoPesoLido follows the latest read, and a bad script leaves the
 * scale inactive.
 */
#include "platform/comp/FscBAL.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(FscBAL, WeightsComeFromTheScriptInOrderAndTheLastRepeats)
{
    QTemporaryDir pasta;
    QFile f(pasta.filePath(QStringLiteral("balanca.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Comment and blank lines give no answer, and both decimal signs are read. The status words
    // become negative weights: -1 for INSTAVEL, -10 for sobrecarga (lower case works too), -2 for
    // NEGATIVO.
    f.write("# pesagens do teste\n1.255\n\n0,500\nINSTAVEL\nsobrecarga\nNEGATIVO\nSEMRESPOSTA\n2\n");
    f.close();
    TFscBAL bal;
    bal.SetPasta(pasta.path());
    bal.SetModelo(int(TFscBALModelo::balToledo));
    bal.SetPorta(QStringLiteral("/dev/nao-existe"));
    bal.Ativar();
    for (double esperado : { 1.255, 0.5, -1.0, -10.0, -2.0 }) {
        EXPECT_DOUBLE_EQ(bal.LePeso(2000), esperado);
        EXPECT_DOUBLE_EQ(bal.UltimoPesoLido(), esperado);
    }
    try {
        bal.LePeso(150);
        ADD_FAILURE() << "a scale that does not answer gave a weight";
    } catch (const EFscBAL& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("A balança não respondeu em 150 ms"));
    }
    // A failed read clears the earlier -2 instead of leaving it to pass for a current weight.
    EXPECT_DOUBLE_EQ(bal.UltimoPesoLido(), 0);
    EXPECT_DOUBLE_EQ(bal.LePeso(), 2);
    EXPECT_DOUBLE_EQ(bal.LePeso(), 2);
    try {
        bal.SetPorta(QStringLiteral("/dev/ttyS1"));
        ADD_FAILURE() << "port changed while active";
    } catch (const EFscBAL& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Não é possível mudar a Porta com o Dispositivo Ativo"));
    }
    // Switched off and on, the script starts over.
    bal.Desativar();
    bal.Ativar();
    EXPECT_DOUBLE_EQ(bal.LePeso(), 1.255);
}

TEST(FscBAL, AMalformedScriptIsRefusedWithItsLine)
{
    QTemporaryDir pasta;
    // The first test writes this name in lower case, so both spellings must be found.
    QFile f(pasta.filePath(QStringLiteral("BALANCA.TXT")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1.000\n1,2,3\n");
    f.close();
    TFscBAL bal;
    bal.SetPasta(pasta.path());
    bal.SetModelo(1);
    try {
        bal.Ativar();
        ADD_FAILURE() << "malformed script accepted";
    } catch (const EFscBAL& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Roteiro da balança, linha 2: resposta inválida \"1,2,3\""));
    }
    EXPECT_FALSE(bal.Ativo());
    // Refused in turn: a word, a sign, an exponent, a non-number, a point without decimals and too
    // many digits.
    for (const char* ruim : { "abc", "-1", "1e5", "nan", "1.", "1234567" })
        EXPECT_THROW(TFscBAL::LeRoteiro(QString::fromLatin1(ruim)), EFscBAL) << ruim;
    // A test's own weight needs no file.
    TFscBAL outra;
    outra.SetPasta(pasta.filePath(QStringLiteral("vazia")));
    outra.SetModelo(1);
    outra.Ativar();
    EXPECT_DOUBLE_EQ(outra.LePeso(), 0);
    outra.SetRoteiro({ QStringLiteral("0.750"), QStringLiteral("SEMRESPOSTA") });
    EXPECT_DOUBLE_EQ(outra.LePeso(), 0.75);
    EXPECT_THROW(outra.LePeso(), EFscBAL);
}

} // namespace
