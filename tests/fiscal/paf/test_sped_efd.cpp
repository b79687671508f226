// The SPED settings in config.ini and the EFD blocks that need no sales: D, E and H, written
// through the writer and compared with lines typed from the layout.
#include "core/uLibrary.h"
#include "fiscal/paf/uDmSPED.h"
#include "fiscal/paf/uRotinas_EFD.h"
#include "platform/comp/FscSPEDFiscal.h"
#include "platform/comp/FscSPEDPisCofins.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/EstruturaSPED.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class SpedConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // program folder that could not be created.
        ASSERT_TRUE(FPasta.isValid());
        SetProgramFolder(FPasta.path());
    }
    // Runs before FPasta is destroyed, so the program folder setting is dropped while the
    // directory still exists and does not point to a removed one afterwards.
    void TearDown() override { SetProgramFolder(QString()); }
    QString Config() const { return FPasta.filePath(QStringLiteral("config.ini")); }
    // Replaces the whole file, since WriteOnly truncates. It is opened without text mode, so the
    // \r\n in the literals reach the disk byte for byte. The bytes are flushed when f goes out of
    // scope, before the caller goes on to LeIni.
    void Escreve(const QByteArray& texto) const
    {
        QFile f(Config());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
    }
    // Returns the raw bytes, with no decoding, because the password is compared as it is stored. A
    // file that cannot be opened reads as an empty array, which makes the equality, startsWith and
    // positive contains checks fail.
    QByteArray Le() const
    {
        QFile f(Config());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Removes the folder and the config.ini in it when the fixture is destroyed.
    QTemporaryDir FPasta;
};

// The default password 719 scrambled with the system key 0x9F, as the file holds it in 1252.
const QByteArray kSenhaPadraoArquivo = "\xA8\xAE\xA6";

TEST_F(SpedConfig, AbsentAndEmptyFilesGiveTheDefaults)
{
    // The pass without a file has to come first: once Escreve has run, config.ini exists for the
    // rest of the test.
    for (bool vazio : { false, true }) {
        if (vazio)
            Escreve(QByteArray());
        TDmSPED dm;
        dm.sCOD_VER = 7; // LeIni replaces what was there
        dm.LeIni();
        EXPECT_EQ(dm.sCOD_VER, 0);
        EXPECT_EQ(dm.sCOD_FIN, 0);
        EXPECT_EQ(dm.sPERFIL, 0);
        EXPECT_EQ(dm.sINDICADOR, 0);
        EXPECT_EQ(dm.sBUF_LINHA, QStringLiteral("1000"));
        EXPECT_EQ(dm.sBUF_NOTA, QStringLiteral("1000"));
        EXPECT_EQ(dm.sNOTA, QStringLiteral("10"));
        EXPECT_EQ(dm.sPATH, QStringLiteral("C:\\"));
        EXPECT_EQ(dm.sCodRec, QString());
        EXPECT_TRUE(dm.sExibeEFD);
        EXPECT_TRUE(dm.sExibeCont);
        EXPECT_FALSE(dm.sTruncado);
        // Latin-1 and 1252 agree from 0xA0 upwards, so fromLatin1 gives the same characters as the
        // 1252 bytes of the file. The member holds the scrambled form; the next check rules out
        // the clear one.
        EXPECT_EQ(dm.sSenhaAcesso, QString::fromLatin1(kSenhaPadraoArquivo));
        EXPECT_NE(dm.sSenhaAcesso, QStringLiteral("719"));
        EXPECT_EQ(dm.sIncidencia, 0);
        // No special situation: the header's IND_SIT_ESP stays empty. The EFD-Contribuições' activity
        // is commerce; its revenue account the shop's to give.
        EXPECT_EQ(dm.sSitEspecial, TDmSPED::kSemSituacaoEspecial);
        EXPECT_EQ(dm.sIndicadorPC, 2);
        EXPECT_EQ(dm.sContaReceita, QString());
        EXPECT_TRUE(dm.oSpedEFD != nullptr);
        EXPECT_TRUE(dm.oSpedPC != nullptr);
    }
}

TEST_F(SpedConfig, NonNumericValuesGiveTheirDefaultsAndStoredValuesAreRead)
{
    // One file with every kind of value: text where a number belongs (abc, x1), codes with spaces
    // around them that must come back trimmed, a suffix that is no state (CODREC_XX) and a state
    // with an empty code (CODREC_MG). The comparison with a hash holding RJ alone shows that the
    // last two are dropped.
    Escreve("[SPED]\r\nCOD_VER=abc\r\nPERFIL=2\r\nINDICADOR=1\r\nTRUNCADO=1\r\nEXIBE_EFD=0\r\nCODREC=046-2\r\n"
            "CODREC_RJ= 100099 \r\nCODREC_XX=1\r\nCODREC_MG=\r\n"
            "[SPEDPC]\r\nCOD_VERPC=x1\r\nNATUREZA=3\r\nINDICADORPC=0\r\nCONTARECEITA= 3.01.01.001 \r\nCONTACOMPRAS= "
            "1.1.3.01 \r\n"
            "[REGIME_APURACAO]\r\nESCRITURAAPUR=2\r\n");
    TDmSPED dm;
    dm.LeIni();
    EXPECT_EQ(dm.sCOD_VER, 0);
    EXPECT_EQ(dm.sPERFIL, 2);
    EXPECT_EQ(dm.sINDICADOR, 1);
    EXPECT_TRUE(dm.sTruncado);
    // The default is true, so this shows that a stored 0 is read and not taken for a missing
    // value.
    EXPECT_FALSE(dm.sExibeEFD);
    EXPECT_EQ(dm.sCodRec, QStringLiteral("046-2"));
    // Another state's ST revenue code by its state; an empty one is none.
    EXPECT_EQ(dm.sCodRecUF, (QHash<QString, QString> { { QStringLiteral("RJ"), QStringLiteral("100099") } }));
    EXPECT_EQ(dm.sCOD_VERPC, 0);
    EXPECT_EQ(dm.sNatureza, 3);
    EXPECT_EQ(dm.sEscrApur, 2);
    EXPECT_EQ(dm.sIndicadorPC, 0);
    EXPECT_EQ(dm.sContaReceita, QStringLiteral("3.01.01.001"));
    EXPECT_EQ(dm.sContaCompras, QStringLiteral("1.1.3.01"));
}

// Compares the saved file byte for byte, so the order of sections and keys, the line ends and the
// scrambled password are all part of what is checked. A new key in GravaIni has to be added to the
// expected text at its place.
TEST_F(SpedConfig, SavingWritesTheFourSectionsInOrderKeepsTheDatabaseSectionAndTheFilePrivate)
{
    // The [DADOS] section is not one of the four that TDmSPED writes. GravaIni has to give it back
    // unchanged and still ahead of them.
    const QByteArray dados = "[DADOS]\r\nPATH=/var/lib/tivenco/DADOS.FDB\r\nUSUARIO=SYSDBA\r\nSENHA=segredo\r\n";
    Escreve(dados);
    // The file starts out private, so the mode check further down shows that saving over an
    // existing file does not widen its permissions. ANewConfigFileIsBornPrivate covers the file
    // that does not exist yet.
    ASSERT_TRUE(QFile::setPermissions(Config(), QFile::ReadOwner | QFile::WriteOwner));
    {
        TDmSPED dm;
        dm.LeIni();
        dm.GravaIni();
    }
    const QByteArray esperado = dados
        + "[SPED]\r\nCOD_VER=0\r\nCOD_FIN=0\r\nPERFIL=0\r\nINDICADOR=0\r\nBUF_LINHA=1000\r\nBUF_NOTA=1000\r\n"
          "NOTA=10\r\nPATH=C:\\\r\nCODREC=\r\nEXIBE_EFD=1\r\nEXIBE_CONT=1\r\nTRUNCADO=0\r\n"
          "[SENHA]\r\nPASSWORD="
        + kSenhaPadraoArquivo
        + "\r\n[SPEDPC]\r\nCOD_VERPC=0\r\nSITESPECIAL=\r\nINDICADORPC=2\r\nCONTARECEITA=\r\nCONTACOMPRAS="
          "\r\nTPESCRITURACAO="
          "0\r\nESCRITURACAO=0\r\n"
          "NATUREZA=0\r\n[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nAPROPRIACRED=0\r\nCONTROLEAPUR=0\r\nESCRITURAAPUR=0\r\n";
    EXPECT_EQ(Le(), esperado);
    struct stat st { };
    // Asks the system for the mode itself; the mask 0777 then leaves the permission bits and drops
    // those of the file type.
    ASSERT_EQ(stat(QFile::encodeName(Config()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A stored password goes through reading and saving untouched.
    const QString guardada = EmbaralhaTexto(QStringLiteral("Senha-42"), cChaveSistema);
    {
        TDmSPED dm;
        dm.LeIni();
        // The member takes the already scrambled text. GravaIni and LeIni must pass it on as it
        // is: scrambling it once more on either side would make the comparison below fail.
        dm.sSenhaAcesso = guardada;
        dm.sCOD_VER = 9;
        dm.GravaIni();
    }
    // A new object, so the password and the 9 can only have come from the file.
    TDmSPED dm;
    dm.LeIni();
    EXPECT_EQ(dm.sSenhaAcesso, guardada);
    EXPECT_EQ(dm.sCOD_VER, 9);
    // The states' revenue codes are saved beside the own state's, and one taken away goes.
    dm.sCodRecUF
        = { { QStringLiteral("RJ"), QStringLiteral("100099") }, { QStringLiteral("MG"), QStringLiteral("121-0") } };
    dm.GravaIni();
    // The line breaks on both sides make this match a whole line, not part of a longer key or
    // value.
    EXPECT_TRUE(Le().contains("\r\nCODREC_MG=121-0\r\n")) << Le().constData();
    EXPECT_TRUE(Le().contains("\r\nCODREC_RJ=100099\r\n")) << Le().constData();
    // Taking a state out of the hash must also take its key out of the file. If GravaIni merely
    // wrote the states it has, the old CODREC_MG would stay and come back at the next LeIni.
    dm.sCodRecUF.remove(QStringLiteral("MG"));
    dm.GravaIni();
    EXPECT_FALSE(Le().contains("CODREC_MG")) << Le().constData();
    TDmSPED relido;
    relido.LeIni();
    EXPECT_EQ(relido.sCodRecUF, (QHash<QString, QString> { { QStringLiteral("RJ"), QStringLiteral("100099") } }));
    // After several saves the database section is still intact at the top, so repeated saving
    // neither moves nor rewrites it.
    dm.GravaIni();
    EXPECT_TRUE(Le().startsWith(dados));
    EXPECT_FALSE(Le().contains("719"));
}

// The special situation is empty unless the shop sets one: an empty or absent key is none, and
// saving none writes the key empty; a number the file holds, 0 among them, is the one saved there,
// and one that is no number stays distinguishable for the file to refuse, and as typed in the file.
TEST_F(SpedConfig, TheSpecialSituationIsNoneUnlessANumberIsSaved)
{
    // Each row is read and then saved. The 5 is the case to watch: it is a number, yet it reads as
    // no special situation and saving empties the key, while 0, 4 and 9 are kept.
    const struct {
        const char* secao; // the [SPEDPC] section's lines
        // Either the number read or one of the two markers, for none and for text that is no
        // number.
        int lido;
        const char* gravado; // the key as saving writes it back
    } casos[] = {
        { "COD_VERPC=0\r\n", TDmSPED::kSemSituacaoEspecial, "SITESPECIAL=\r\n" },
        { "SITESPECIAL=\r\n", TDmSPED::kSemSituacaoEspecial, "SITESPECIAL=\r\n" },
        { "SITESPECIAL= \r\n", TDmSPED::kSemSituacaoEspecial, "SITESPECIAL=\r\n" },
        { "SITESPECIAL=5\r\n", TDmSPED::kSemSituacaoEspecial, "SITESPECIAL=\r\n" },
        { "SITESPECIAL=0\r\n", 0, "SITESPECIAL=0\r\n" },
        { "SITESPECIAL= 4 \r\n", 4, "SITESPECIAL=4\r\n" },
        { "SITESPECIAL=9\r\n", 9, "SITESPECIAL=9\r\n" },
        { "SITESPECIAL=abertura\r\n", TDmSPED::kSituacaoIlegivel, "SITESPECIAL=abertura\r\n" },
    };
    for (const auto& c : casos) {
        Escreve(QByteArray("[SPEDPC]\r\n") + c.secao);
        TDmSPED dm;
        dm.sSitEspecial = 3; // LeIni replaces what was there
        dm.LeIni();
        EXPECT_EQ(dm.sSitEspecial, c.lido) << c.secao;
        dm.GravaIni();
        // The leading line break ties the key to the start of a line. In the last row the member
        // holds only the marker, yet the typed word must be in the file after saving.
        EXPECT_TRUE(Le().contains(QByteArray("\r\n") + c.gravado)) << c.secao << Le().constData();
    }
}

// Saves without LeIni and without a file, so what is written comes from the values a new TDmSPED
// starts with, the scrambled default password among them. As the file holds a password, it must
// have mode 0600 from its first save.
TEST_F(SpedConfig, ANewConfigFileIsBornPrivate)
{
    TDmSPED dm;
    dm.GravaIni();
    struct stat st { };
    ASSERT_EQ(stat(QFile::encodeName(Config()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(Le().contains("[SENHA]\r\nPASSWORD=" + kSenhaPadraoArquivo + "\r\n"));
}

// ---- The layout of a period

// Each guide's version table: the code in force on the period's first day; outside the codes
// this program writes, a refusal that names the last period it serves.
TEST(SpedLeiaute, TheLayoutCodeFollowsThePeriod)
{
    // Serves both ends of the range: 12/2007, before the first layout, gets the same sentence as
    // 12/2026. The texts are compared whole, so any change of wording in the refusals has to be
    // made here too.
    const QString depoisEFD = QStringLiteral("O SPED EFD ICMS/IPI deste programa atende os períodos de 01/2008 a "
                                             "12/2016 (leiautes 001 a 010): o último período atendido é 12/2016, e o "
                                             "de %1 não pode ser gerado.");
    const QString depoisPC = QStringLiteral("O SPED EFD-Contribuições deste programa atende os períodos de 01/2011 a "
                                            "05/2018 (leiautes 001 a 003): o último período atendido é 05/2018, e o "
                                            "de %1 não pode ser gerado.");
    // One file, one calendar month (or the part of it a start or end of activity leaves).
    const QString mensal = QStringLiteral("O SPED EFD ICMS/IPI é mensal: o período de %1 passa de um mês e não foi "
                                          "gerado. Informe datas de um mesmo mês.");
    // The full month is fixed in the text as March 2016, so a row can use this message only with a
    // period inside that month. %1 is the guide and %2 the period asked for.
    const QString parte = QStringLiteral("O %1 não foi gerado: o período de %2 não é o mês inteiro (01/03/2016 a "
                                         "31/03/2016). Só o mês de início ou de encerramento das atividades pode ter "
                                         "um período menor.");
    const QString efd = QStringLiteral("SPED EFD ICMS/IPI"), pc = QStringLiteral("SPED EFD-Contribuições");
    // A row expects either a code or a refusal, and leaves the other empty. Neighbouring months
    // check the turn of a layout: 06/2012 gives 005 and 07/2012 gives 006 in the ICMS/IPI guide,
    // 002 and 003 in the other.
    struct {
        bool contribuicoes;
        // The time of day must not count: an end at 23:00 or 14:05:09 on the 31st still closes a
        // whole month.
        TDateTime inicio, fim;
        const char* codigo; // empty: refused
        QString recusa;
        // Lifts the whole-month rule and no other. With it, 10/03/2016 to 20/03/2016 gets code
        // 010, but 10/03/2016 to 20/04/2016 is still refused for passing a month.
        bool inicioOuFim = false; // the activity starts or ends in the month
    } const casos[] = {
        { false, EncodeDate(2008, 1, 1), EncodeDate(2008, 1, 31), "001", {} },
        { false, EncodeDate(2009, 12, 1), EncodeDate(2009, 12, 31), "002", {} },
        { false, EncodeDate(2011, 6, 1), EncodeDate(2011, 6, 30), "004", {} },
        { false, EncodeDate(2012, 6, 1), EncodeDate(2012, 6, 30), "005", {} },
        { false, EncodeDate(2012, 7, 1), EncodeDate(2012, 7, 31), "006", {} },
        { false, EncodeDate(2015, 3, 1), EncodeDate(2015, 3, 31), "009", {} },
        { false, EncodeDate(2016, 3, 1) + EncodeTime(0, 0, 0, 0), EncodeDate(2016, 3, 31) + EncodeTime(23, 0, 0, 0),
            "010", {} },
        { false, EncodeDate(2016, 12, 1), EncodeDate(2016, 12, 31) + EncodeTime(14, 5, 9, 0), "010", {} },
        { false, EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 31), "",
            depoisEFD.arg(QStringLiteral("01/12/2026 a 31/12/2026")) },
        { false, EncodeDate(2016, 12, 1), EncodeDate(2017, 1, 31), "",
            mensal.arg(QStringLiteral("01/12/2016 a 31/01/2017")) },
        { false, EncodeDate(2015, 12, 1), EncodeDate(2016, 1, 31), "",
            mensal.arg(QStringLiteral("01/12/2015 a 31/01/2016")) },
        { false, EncodeDate(2016, 3, 15), EncodeDate(2016, 4, 14), "",
            mensal.arg(QStringLiteral("15/03/2016 a 14/04/2016")) },
        { false, EncodeDate(2016, 3, 1), EncodeDate(2017, 3, 31), "",
            mensal.arg(QStringLiteral("01/03/2016 a 31/03/2017")) },
        { false, EncodeDate(2016, 3, 20), EncodeDate(2016, 3, 10), "",
            QStringLiteral("O SPED EFD ICMS/IPI não foi gerado: a data final (10/03/2016) é anterior à inicial "
                           "(20/03/2016).") },
        { false, EncodeDate(2016, 3, 10), EncodeDate(2016, 3, 20), "",
            parte.arg(efd, QStringLiteral("10/03/2016 a 20/03/2016")) },
        { false, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 30), "",
            parte.arg(efd, QStringLiteral("01/03/2016 a 30/03/2016")) },
        { false, EncodeDate(2016, 3, 2), EncodeDate(2016, 3, 31), "",
            parte.arg(efd, QStringLiteral("02/03/2016 a 31/03/2016")) },
        { false, EncodeDate(2016, 3, 10), EncodeDate(2016, 3, 20), "010", {}, true },
        { false, EncodeDate(2016, 3, 2), EncodeDate(2016, 3, 31), "010", {}, true },
        { false, EncodeDate(2016, 2, 1), EncodeDate(2016, 2, 29), "010", {} },
        { false, EncodeDate(2016, 3, 10), EncodeDate(2016, 4, 20), "",
            mensal.arg(QStringLiteral("10/03/2016 a 20/04/2016")), true },
        { true, EncodeDate(2016, 3, 10), EncodeDate(2016, 3, 20), "",
            parte.arg(pc, QStringLiteral("10/03/2016 a 20/03/2016")) },
        { true, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 30), "",
            parte.arg(pc, QStringLiteral("01/03/2016 a 30/03/2016")) },
        { true, EncodeDate(2016, 3, 2), EncodeDate(2016, 3, 31), "",
            parte.arg(pc, QStringLiteral("02/03/2016 a 31/03/2016")) },
        { true, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 30), "003", {}, true },
        { false, EncodeDate(2007, 12, 1), EncodeDate(2007, 12, 31), "",
            depoisEFD.arg(QStringLiteral("01/12/2007 a 31/12/2007")) },
        { true, EncodeDate(2011, 4, 1), EncodeDate(2011, 4, 30), "001", {} },
        { true, EncodeDate(2012, 6, 1), EncodeDate(2012, 6, 30), "002", {} },
        { true, EncodeDate(2012, 7, 1), EncodeDate(2012, 7, 31), "003", {} },
        { true, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), "003", {} },
        { true, EncodeDate(2017, 12, 1), EncodeDate(2017, 12, 31), "003", {} },
        { true, EncodeDate(2018, 1, 1), EncodeDate(2018, 1, 31), "003", {} },
        { true, EncodeDate(2018, 5, 1), EncodeDate(2018, 5, 31), "003", {} },
        { true, EncodeDate(2018, 6, 1), EncodeDate(2018, 6, 30), "",
            depoisPC.arg(QStringLiteral("01/06/2018 a 30/06/2018")) },
        { true, EncodeDate(2016, 3, 1), EncodeDate(2016, 4, 30), "",
            QStringLiteral("O SPED EFD-Contribuições é mensal: o período de 01/03/2016 a 30/04/2016 passa de um mês e "
                           "não foi gerado. Informe datas de um mesmo mês.") },
    };
    for (const auto& c : casos) {
        const QString periodo = FormatDateTime(QStringLiteral("dd/mm/yyyy"), c.inicio);
        // Both outcomes are checked whichever way the call ends. If a period that should be
        // refused returns a code, the two checks after the call fail; if one that should be
        // accepted throws, its message does not match the empty recusa.
        try {
            const QString codigo = c.contribuicoes
                ? TFscSPEDPisCofins::CodigoVersao(TFscSPEDPisCofins::VersaoDoPeriodo(c.inicio, c.fim, c.inicioOuFim))
                : TFscSPEDFiscal::CodigoVersao(TFscSPEDFiscal::VersaoDoPeriodo(c.inicio, c.fim, c.inicioOuFim));
            EXPECT_EQ(codigo, QLatin1String(c.codigo)) << periodo.toStdString();
            EXPECT_TRUE(c.recusa.isEmpty()) << periodo.toStdString();
        } catch (const EFscSPEDException& e) {
            EXPECT_EQ(e.Message(), c.recusa) << periodo.toStdString();
        }
    }
}

// ---- Blocks D, E and H

struct TBlocosTeste {
    // Declared first and so destroyed last: the folder outlives the writer that has its file
    // there.
    QTemporaryDir pasta;
    TFscSPEDFiscal sped;
    // Declared after sped, because it is given the writer's address and must be destroyed before
    // it.
    TSPED_EFD efd;
    TClientDataSet ufst;
    TClientDataSet inventario;
    TBlocosTeste()
    {
        // An index counted from 0, not the printed code: 9 is layout 010, the one in force in
        // March 2016.
        sped.SetCOD_VER(9);
        sped.SetPath(pasta.path());
        sped.SetArquivo(QStringLiteral("efd.txt"));
        // The same month that BlocoE passes to DadosBloco_E; the two have to be changed together.
        sped.SetDT_INI(EncodeDate(2016, 3, 1));
        sped.SetDT_FIN(EncodeDate(2016, 3, 31));
        efd.SetEscritor(&sped);
        // Sets up the columns, which must be there before UF or a test appends rows and looks the
        // fields up by name.
        TSPED_EFD::CriaCdsUFST(ufst);
        TSPED_EFD::CriaCdsInventario(inventario);
    }
    // Adds one state's row for block E. In the E210 line credito comes out in field 04,
    // ressarcimento in 05 and debito in 08, so UF("MG", 0, 20, 5) leaves 20 - 5 = 15 to pay.
    void UF(const char* uf, double credito, double debito, double ressarcimento = 0)
    {
        ufst.Append();
        ufst.FieldByName(QStringLiteral("UF"))->SetAsString(QString::fromLatin1(uf));
        ufst.FieldByName(QStringLiteral("CREDITO"))->SetAsFloat(credito);
        ufst.FieldByName(QStringLiteral("DEBITO"))->SetAsFloat(debito);
        ufst.FieldByName(QStringLiteral("RESSARCIMENTO"))->SetAsFloat(ressarcimento);
        ufst.Post();
    }
    // Finishes the file and returns its bytes. It comes after the blocks under test; block 9 is
    // called after SaveFileTXT, and the file is read only when both are done. A file that cannot
    // be opened gives an empty array, so the searches for expected lines fail.
    QByteArray Arquivo()
    {
        sped.SaveFileTXT();
        efd.DadosBloco_9();
        QFile f(sped.NomeArquivo());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs block E for March 2016, which is why the obligations in the expected lines bear
    // 31032016 and 032016. The defaults suit a shop that owes only its own state; codRecUF adds
    // the codes of the others.
    void BlocoE(bool truncado = true, const QString& codRec = QStringLiteral("046-2"),
        const QHash<QString, QString>& codRecUF = {})
    {
        efd.DadosBloco_E(
            ufst, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), codRec, QStringLiteral("1"), truncado, 1, codRecUF);
    }
};

TEST(SpedBlocosDEH, TheAssessmentOfTheMonth)
{
    // In the first row 1000 - 1200 is negative, so the 200 goes to the credit carried forward and
    // no E116 is written. In the fourth, rounding comes before subtracting: 1000.004 prints as
    // 1000,00 and 0.006 as 0,01, which leaves 999,99, whereas the raw difference of 999.998 would
    // round to 1000,00.
    struct {
        double debitos;
        double creditos;
        QByteArray e110;
        QByteArray e116; // empty: none
    } const casos[] = {
        { 1000, 1200, "|E110|1000,00|0,00|0,00|0,00|1200,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|200,00|0,00|\r\n", "" },
        // The balance is the debits less the credits as the line prints them, to the cent.
        { 1000.005, 0, "|E110|1000,01|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|1000,01|0,00|1000,01|0,00|0,00|\r\n",
            "|E116|000|1000,01|31032016|046-2|||||032016|\r\n" },
        // A month of cent lines whose sum lands a hair below 405000: not a cent short.
        { 405000 - 1e-9, 0,
            "|E110|405000,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|405000,00|0,00|405000,00|0,00|0,00|\r\n",
            "|E116|000|405000,00|31032016|046-2|||||032016|\r\n" },
        { 1000.004, 0.006, "|E110|1000,00|0,00|0,00|0,00|0,01|0,00|0,00|0,00|0,00|999,99|0,00|999,99|0,00|0,00|\r\n",
            "|E116|000|999,99|31032016|046-2|||||032016|\r\n" },
        { 500, 500, "|E110|500,00|0,00|0,00|0,00|500,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|\r\n", "" },
    };
    for (const auto& c : casos) {
        TBlocosTeste t;
        // The totals are set directly in the members block E reads, so no sales block has to run
        // first.
        t.efd.sDebitos = c.debitos;
        t.efd.sCreditos = c.creditos;
        t.BlocoE();
        const QByteArray arquivo = t.Arquivo();
        EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString());
        // The count in E990 includes the opening and closing lines: E001, E100, E110 and E990 make
        // 4, and E116 makes 5.
        const QByteArray esperado = "|E001|0|\r\n|E100|01032016|31032016|\r\n" + c.e110 + c.e116 + "|E990|"
            + QByteArray::number(c.e116.isEmpty() ? 4 : 5) + "|\r\n";
        EXPECT_TRUE(arquivo.contains(esperado)) << c.debitos << "\n" << arquivo.constData();
        EXPECT_FALSE(arquivo.contains("|E500|")); // activity 1: no IPI
    }
}

// Each state's ST assessment: the ST retained on exits in VL_RETENCAO_ST (08), the ST of returns in
// VL_DEVOL_ST (04) and of refunds in VL_RESSARC_ST (05); no adjustment (06, 07, 09, 10); the balance
// (08 + 09 + 10) - (03 + 04 + 05 + 06 + 07) due in 11 and 13, or carried in 14; what is due is one
// obligation (E250) to the shop's own state (002) or to another (999), with its month and the
// revenue code of the state owed (the substituted taxpayer's).
TEST(SpedBlocosDEH, SubstitutionPerStateAndNoneWithoutRows)
{
    TBlocosTeste t;
    // The shop's own state decides between the codes 002 and 999 and which revenue code applies,
    // so it must be set before BlocoE runs.
    t.sped.Abertura().SetTexto("UF", QStringLiteral("SP"));
    t.UF("SP", 50, 80);
    t.UF("RJ", 80, 50);
    t.UF("MG", 0, 20, 5);
    // RJ has no revenue code here and needs none: 50 - 80 leaves a credit of 30, which is carried
    // forward without an E250.
    t.BlocoE(true, QStringLiteral("046-2"), { { QStringLiteral("MG"), QStringLiteral("121-0") } });
    const QByteArray arquivo = t.Arquivo();
    EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString());
    // One unbroken run up to E990, so the states must come in the order of their rows and nothing
    // may stand between their records. SP owes 80 - 50 = 30 with the shop's own code, MG owes 15
    // with the code from the hash.
    EXPECT_TRUE(arquivo.contains("|E200|SP|01032016|31032016|\r\n"
                                 "|E210|1|0,00|50,00|0,00|0,00|0,00|80,00|0,00|0,00|30,00|0,00|30,00|0,00|0,00|\r\n"
                                 "|E250|002|30,00|31032016|046-2|||||032016|\r\n"
                                 "|E200|RJ|01032016|31032016|\r\n"
                                 "|E210|1|0,00|80,00|0,00|0,00|0,00|50,00|0,00|0,00|0,00|0,00|0,00|30,00|0,00|\r\n"
                                 "|E200|MG|01032016|31032016|\r\n"
                                 "|E210|1|0,00|0,00|5,00|0,00|0,00|20,00|0,00|0,00|15,00|0,00|15,00|0,00|0,00|\r\n"
                                 "|E250|999|15,00|31032016|121-0|||||032016|\r\n|E990|"))
        << arquivo.constData();

    // The reference month exists from the periods of January 2011 on, layout code 004: codes 001
    // to 003 have none.
    const struct {
        // The index from 0 again: 2 is layout 003, the last without the reference month, and 3 is
        // layout 004, the first with it. The period stays March 2016 in all three rows, so the
        // layout alone decides whether the field is there.
        int codVer;
        QByteArray e116, e250;
    } leiautes[] = {
        { 1, "|E116|000|3,00|31032016|046-2|||||\r\n", "|E250|002|12,50|31032016|046-2|||||\r\n" },
        { 2, "|E116|000|3,00|31032016|046-2|||||\r\n", "|E250|002|12,50|31032016|046-2|||||\r\n" },
        { 3, "|E116|000|3,00|31032016|046-2|||||032016|\r\n", "|E250|002|12,50|31032016|046-2|||||032016|\r\n" },
    };
    for (const auto& l : leiautes) {
        TBlocosTeste antigo;
        antigo.sped.SetCOD_VER(l.codVer);
        antigo.sped.Abertura().SetTexto("UF", QStringLiteral("SP"));
        // An ICMS debit beside the ST one, so that the same file has both an E116 and an E250 to
        // compare.
        antigo.efd.sDebitos = 3;
        antigo.UF("SP", 0, 12.5);
        antigo.BlocoE();
        const QByteArray arquivoAntigo = antigo.Arquivo();
        EXPECT_EQ(VerificaEstruturaEFD(arquivoAntigo), QString()) << l.codVer;
        EXPECT_TRUE(arquivoAntigo.contains(l.e116)) << l.codVer << "\n" << arquivoAntigo.constData();
        EXPECT_TRUE(arquivoAntigo.contains("|E210|1|0,00|0,00|0,00|0,00|0,00|12,50|0,00|0,00|12,50|0,00|12,50|0,00|"
                                           "0,00|\r\n"
            + l.e250))
            << l.codVer << "\n"
            << arquivoAntigo.constData();
    }

    // With no state rows the block must leave out the ST records altogether, not write an
    // assessment of zeros.
    TBlocosTeste sem;
    sem.BlocoE();
    EXPECT_FALSE(sem.Arquivo().contains("|E200|"));
}

// An obligation without the revenue code of the state owed stops the block before it writes anything,
// naming the setting that holds the code: CODREC for the shop's own ICMS and ST, CODREC_XX for the
// ST owed to another state. The own state's code is not another state's.
TEST(SpedBlocosDEH, AnObligationWithoutItsStatesRevenueCodeStopsTheBlock)
{
    // In the second row a code of one space counts as missing, and the SP entry in the hash does
    // not stand in for CODREC, as SP is the shop's own state. In the third the debts to SP are
    // covered, so the stop comes from RJ, for which MG's code is no help.
    const struct {
        double debitos;
        std::vector<std::pair<const char*, double>> st; // state, ST retained
        const char* codRec;
        std::vector<std::pair<const char*, const char*>> codRecUF;
        const char* mensagem;
    } casos[] = {
        { 10, {}, "", {},
            "Registro E116, campo COD_REC (ICMS devido a SP): falta o código de receita. Informe-o em "
            "CODREC, na seção [SPED] do config.ini." },
        { 0, { { "SP", 5 } }, " ", { { "SP", "046-2" } },
            "Registro E250, campo COD_REC (ICMS-ST devido a SP): falta o código de receita. Informe-o em CODREC, na "
            "seção [SPED] do config.ini." },
        { 10, { { "SP", 5 }, { "RJ", 4 } }, "046-2", { { "MG", "121-0" } },
            "Registro E250, campo COD_REC (ICMS-ST devido a RJ): falta o código de receita. Informe-o em CODREC_RJ, "
            "na seção [SPED] do config.ini." },
    };
    for (const auto& c : casos) {
        TBlocosTeste t;
        t.sped.Abertura().SetTexto("UF", QStringLiteral("SP"));
        t.efd.sDebitos = c.debitos;
        for (const auto& [uf, st] : c.st)
            t.UF(uf, 0, st);
        QHash<QString, QString> codigos;
        for (const auto& [uf, codigo] : c.codRecUF)
            codigos.insert(QLatin1String(uf), QLatin1String(codigo));
        try {
            t.BlocoE(true, QLatin1String(c.codRec), codigos);
            // Reached only if no exception came, which would mean the obligation went out without
            // its code.
            ADD_FAILURE() << "written without " << c.mensagem;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensagem));
        }
        // The codes must be checked before the first record: had the block stopped halfway, E001
        // would already be counted.
        EXPECT_EQ(t.sped.Quantidade("E001"), 0) << c.mensagem;
    }
    // Without anything owed, no code is needed.
    TBlocosTeste nada;
    // Credits alone: the 10 of ICMS and the 3 of RJ are carried forward, so neither E116 nor E250
    // arises and the empty code is accepted.
    nada.efd.sCreditos = 10;
    nada.UF("RJ", 3, 0);
    nada.BlocoE(true, QString());
    EXPECT_TRUE(nada.Arquivo().contains("|E210|1|0,00|3,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|3,00|0,00|"));
}

TEST(SpedBlocosDEH, TransportIsEmptyAndTheInventoryListsItsRows)
{
    {
        TBlocosTeste t;
        t.efd.DadosBloco_D();
        // The two dates differ on purpose: H005 must print the last argument, 02/04/2016, and not
        // the end of the period. Even without rows the block opens as H001|0 and has an H005 with
        // a zero total.
        t.efd.DadosBloco_H(t.inventario, true, EncodeDate(2016, 3, 31), EncodeDate(2016, 4, 2));
        const QByteArray arquivo = t.Arquivo();
        EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString());
        EXPECT_TRUE(arquivo.contains("|D001|1|\r\n|D990|2|\r\n"));
        EXPECT_TRUE(arquivo.contains("|H001|0|\r\n|H005|02042016|0,00|01|\r\n|H990|3|\r\n")) << arquivo.constData();
    }
    TBlocosTeste t;
    for (auto [id, qtd, valor] : { std::tuple { 7, 2.5, 1.234567 }, std::tuple { 12, 10.0, 3.0 } }) {
        t.inventario.Append();
        t.inventario.FieldByName(QStringLiteral("cd_produto"))->SetAsInteger(id);
        t.inventario.FieldByName(QStringLiteral("unidade"))->SetAsString(QStringLiteral("UN"));
        t.inventario.FieldByName(QStringLiteral("quantidade"))->SetAsFloat(qtd);
        t.inventario.FieldByName(QStringLiteral("valor"))->SetAsFloat(valor);
        // The total is stored unrounded, as 3.0864175 for the first product. H010 prints it as
        // 3,09, and H005 prints the sum, 33.0864175, as 33,09.
        t.inventario.FieldByName(QStringLiteral("total"))->SetAsFloat(qtd * valor);
        t.inventario.Post();
    }
    t.efd.DadosBloco_H(t.inventario, true, EncodeDate(2016, 3, 31), EncodeDate(2016, 3, 31));
    const QByteArray arquivo = t.Arquivo();
    EXPECT_EQ(VerificaEstruturaEFD(arquivo), QString());
    // 2.5 x 1.234567 = 3.0864175 and 10 x 3 = 30: 33.09 in all.
    EXPECT_TRUE(arquivo.contains("|H001|0|\r\n|H005|31032016|33,09|01|\r\n"
                                 "|H010|7|UN|2,500|1,234567|3,09|0|||00000|0,00|\r\n"
                                 "|H010|12|UN|10,000|3,000000|30,00|0|||00000|0,00|\r\n|H990|5|\r\n"))
        << arquivo.constData();

    // Without processing: the inventory's date and nothing else.
    TBlocosTeste n;
    // Uses the inventory that still holds the two products, so it is the false flag, not an empty
    // table, that leaves out the H010 lines and zeroes the total. H990 then counts H001, H005 and
    // itself.
    n.efd.DadosBloco_H(t.inventario, false, EncodeDate(2016, 3, 31), EncodeDate(2016, 3, 31));
    EXPECT_TRUE(n.Arquivo().contains("|H005|31032016|0,00|01|\r\n|H990|3|\r\n"));
}

} // namespace
