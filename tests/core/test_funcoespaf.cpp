// The terminal file ArqVerifica.ini through the terminal-state object: the missing-file branch,
// every key's default, the masks of DECIMAIS, the scrambled values, the pump map, the counter of
// table-conference reports and the start-up consistency check.
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/GlobalTeste.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Each test puts ArqVerifica.ini into a temporary program folder, or leaves it out, then lets a
// TFuncoesPAF read or rewrite it and checks the object's fields, the file's keys or its raw bytes.
// LeArquivoINI comes before GravaArqINI or CriaArquivoINIPadrao in these tests, because writing
// saves what the object holds in memory. Results are often read back through a second TFuncoesPAF,
// so that they can only have come from the file. The fixture also swaps shared globals: the
// program folder, the number format, the connection gConexao and the nozzle dataset gCdsBicos. The
// database stays open for the whole suite, so SetUp empties the tables that influence a reading.
class FuncoesPAF : public ::testing::Test {
protected:
    // One connection serves the whole suite. release() gives up the smart pointer's ownership, so
    // TearDownTestSuite has to delete it.
    static void SetUpTestSuite() { Conn = OpenTestDatabase().release(); }
    static void TearDownTestSuite()
    {
        delete Conn;
        Conn = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The terminal file is looked up in the program folder, so this keeps each test's file
        // apart from the others.
        SetProgramFolder(FDir.path());
        FSalvo = FormatSettings;
        // The settings are global and decide the decimal separator; the previous ones are kept in
        // FSalvo and put back in TearDown.
        FormatSettings = TFormatSettings::Brazilian();
        FUsaConexao.Instala(Conn);
        // Rows left by an earlier test would change a reading: a CONFIG_PDV row supplies the
        // printer link, and the number of nozzle records limits the pump map.
        for (const char* sql : { "delete from CONFIG_PDV", "delete from BICOS_ABASTEC", "delete from BOMBAS_ABASTEC",
                 "delete from TANQUES_ABASTEC" })
            Conn->ExecuteDirect(sql);
        // Builds gCdsBicos, which LeArquivoINI fills and Bicos() walks.
        CriaCdsBicos();
    }
    void TearDown() override
    {
        // The temporary folder is deleted together with the fixture, so the global must stop
        // pointing to it.
        SetProgramFolder(QString());
        FormatSettings = FSalvo;
        FUsaConexao.Restaura();
    }

    QString Arquivo() const { return FDir.filePath("ArqVerifica.ini"); }
    // Writes raw bytes, so CRLF and scrambled characters reach the disk unchanged. Opening with
    // WriteOnly truncates, so each call replaces the whole file.
    void EscreveBytes(const QByteArray& bytes) const
    {
        QFile f(Arquivo());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Lists the pump map as tank/pump/nozzle, for example "1/1/01". The nozzle is read as text to
    // keep its leading zero. The walk leaves the dataset at its end.
    QStringList Bicos() const
    {
        QStringList l;
        for (gCdsBicos->First(); !gCdsBicos->Eof(); gCdsBicos->Next())
            l << QString("%1/%2/%3")
                     .arg(gCdsBicos->FieldByName("TANQUE")->AsInteger())
                     .arg(gCdsBicos->FieldByName("BOMBA")->AsInteger())
                     .arg(gCdsBicos->FieldByName("BICO")->AsString());
        return l;
    }

    inline static TSQLConnection* Conn = nullptr;
    QTemporaryDir FDir;
    TFormatSettings FSalvo;
    TGlobalTeste<TSQLConnection*> FUsaConexao { gConexao };
    // A new object for each test, so no field values carry over from another one.
    TFuncoesPAF Paf;
};

// A missing file is every key missing: each takes its default, the printer link comes from the
// database when it has one, and the three feature switches are on.
TEST_F(FuncoesPAF, MissingFileTakesThePrinterLinkFromTheDatabaseAndSwitchesTheFeaturesOn)
{
    // Values that differ from the defaults, so a field that the reading skipped would be noticed.
    Paf.gCaixa = "007";
    Paf.gSerial = "velho";
    Paf.gPortaECF = "COM9";
    Paf.gModeloECF = 3;
    Paf.gAbastCupom = 0;
    Paf.gMascaraDec = "#0.0";
    Paf.LeArquivoINI(); // no CONFIG_PDV row: the link takes its defaults
    EXPECT_EQ(Paf.gPortaECF, QString());
    EXPECT_EQ(Paf.gModeloECF, 0);
    EXPECT_EQ(Paf.gBaudRateECF, 9600);
    EXPECT_EQ(Paf.gSerial, QString());
    // The missing-file branch gives "0"; a file that merely lacks GTECF gives an empty text, as
    // the next test shows.
    EXPECT_EQ(Paf.gGT, QStringLiteral("0"));
    EXPECT_TRUE(Paf.gDAVPV && Paf.gPosto && Paf.gRestaurante);
    EXPECT_EQ(Paf.gCaixa, QString());
    EXPECT_EQ(Paf.gDecimais, 2);
    EXPECT_EQ(Paf.gAbastCupom, 2);
    EXPECT_EQ(Paf.gNumDigito, 5);
    EXPECT_EQ(Paf.gMascaraDec, QStringLiteral("#0.0")); // the masks wait for the file

    // There is no column list, so the values follow the table's column order. They differ from the
    // defaults, including the two flow flags, which are the reverse of theirs.
    Conn->ExecuteDirect("insert into CONFIG_PDV values ('BE0123', 'COM2', 5, 115200, 7, 2, 1, 3, 0, 1)");
    // The same object reads again, so the database link must also replace the defaults taken by
    // the first reading.
    Paf.LeArquivoINI();
    EXPECT_EQ(Paf.gPortaECF, QStringLiteral("COM2"));
    EXPECT_EQ(Paf.gModeloECF, 5);
    EXPECT_EQ(Paf.gBaudRateECF, 115200);
    EXPECT_EQ(Paf.gDataBitsECF, 7);
    EXPECT_EQ(Paf.gParityECF, 2);
    EXPECT_EQ(Paf.gStopBitsECF, 1);
    EXPECT_EQ(Paf.gHandShakingECF, 3);
    EXPECT_FALSE(Paf.gHardFlowECF);
    EXPECT_TRUE(Paf.gSoftFlowECF);
    EXPECT_FALSE(QFileInfo::exists(Arquivo())); // reading never creates the file
}

TEST_F(FuncoesPAF, EveryKeyTakesItsDefault)
{
    // The file exists, so this is the normal branch and not the missing-file one. Two keys hold
    // text that is no number: DECIMAIS falls back to 2 and VALOR_SANGRIA to 0.
    EscreveBytes("[GERAL]\r\nDECIMAIS=abc\r\nVALOR_SANGRIA=x\r\n");
    // Preset values that the defaults must replace.
    Paf.gCaixa = "x";
    Paf.gPathTEF = "x";
    Paf.gCodNacional = "x";
    Paf.gValorSangria = 9;
    Paf.gIndiceNFCe = 9;
    Paf.gTipoConsulta = true;
    Paf.LeArquivoINI();
    const TFuncoesPAF& p = Paf;
    // QVariant lets one table hold texts, numbers and flags. nome only labels a failure and is not
    // used to look up a key.
    struct Caso {
        const char* nome;
        QVariant valor;
        QVariant padrao;
    } casos[] = {
        { "Serial", p.gSerial, QString() },
        { "GTECF", p.gGT, QString() },
        { "Modelo", p.gModeloECF, 0 },
        { "Porta", p.gPortaECF, QString() },
        { "BaudRate", p.gBaudRateECF, 9600 },
        { "DataBitsECF", p.gDataBitsECF, 8 },
        { "ParityECF", p.gParityECF, 0 },
        { "StopBitsECF", p.gStopBitsECF, 0 },
        { "HandShakingECF", p.gHandShakingECF, 2 },
        { "HardFlowECF", p.gHardFlowECF, true },
        { "SoftFlowECF", p.gSoftFlowECF, false },
        { "CAIXA", p.gCaixa, QString() },
        { "PATHMENUFISCAL", p.gPathArqMenu, QString() },
        { "BALANCA/MODELO", p.gModeloBal, 0 },
        { "HANDSHAKE", p.gHandShake, 0 },
        { "PARITY", p.gParity, 0 },
        { "STOPBITS", p.gStopBits, 0 },
        { "DATABITIS", p.gDataBits, 0 },
        { "BAUDRATE", p.gBaudRate, 0 },
        { "PORTASERIAL", p.gPortaBal, QString() },
        { "DIGITOVERIFICADOR", p.gDigito, QString() },
        { "ATIVA", p.gBalAtiva, false },
        { "NUMDIGITOSCODIGO", p.gNumDigito, 5 },
        { "DINHEIRO", p.gDINHEIRO, QString() },
        { "CARTAO", p.gCARTAO, QString() },
        { "CHEQUE", p.gCHEQUE, QString() },
        { "NP", p.gNP, QString() },
        { "CARNE", p.gCARNE, QString() },
        { "BOLETO", p.gBOLETO, QString() },
        { "OUTROS", p.gOUTROS, QString() },
        { "CONVENIO", p.gCONVENIO, QString() },
        { "TEF", p.gTEF, false },
        { "PathTEFDial", p.gPathTEF, QStringLiteral("C:\\Tef_Dial\\") },
        { "NumCartoes", p.gCartoes, 0 },
        { "CER", p.sContaCER, 0 },
        { "VIAS", p.sTEFViaUnica, true },
        { "TIPOTEF", p.sTipoTef, 0 },
        { "VERESTADOECF", p.gVerEstadoECF, true },
        { "CHAVEPUB", p.gChavePub, QString() },
        { "CHAVEPRIV", p.gChavePriv, QString() },
        { "DAVPV", p.gDAVPV, false },
        { "POSTO", p.gPosto, false },
        { "RESTAURANTE", p.gRestaurante, false },
        { "DECIMAIS (not a number)", p.gDecimais, 2 },
        { "CNIEE", p.gCodNacional, QStringLiteral("0") },
        { "VALOR_SANGRIA (not a number)", p.gValorSangria, 0.0 },
        { "INDICE_GERENCIAL", p.gIndiceGerencial, 0 },
        { "INDICE_IDENTIFICACAO", p.gIndiceIdentifica, 0 },
        { "INDICE_PARAMETRO", p.gIndiceParametro, 0 },
        { "INDICE_ABASTEC", p.gIndiceAbastec, 0 },
        { "INDICE_ENCERRANTE", p.gIndiceEncerrante, 0 },
        { "INDICE_NFCE", p.gIndiceNFCe, 0 },
        { "INDICE_MESA_ABR", p.gIndiceMesaAbr, 0 },
        { "INDICE_CONF_MESA", p.gIndiceConfMesa, 0 },
        { "INDICE_TRANSF_MESA", p.gIndiceTransfMesa, 0 },
        { "INDICE_AFERICAO", p.gIndiceAfericao, 0 },
        { "INDICE_ESTFISICO", p.gIndiceEstFisico, 0 },
        { "INDICE_PERCACOM", p.gIndicePerdaCom, 0 },
        { "INDICE_RETCOM", p.gIndiceRetCom, 0 },
        { "INDICE_SEMCOM", p.gIndiceSemCom, 0 },
        { "INDICE_PERDAEST", p.gIndicePerdaEst, 0 },
        { "INDICE_DESCONTINUA", p.gIndiceDescontinua, 0 },
        { "GER_FECHAR_CAIXA", p.gGerFechaCaixa, false },
        { "LX_FECHAR_CAIXA", p.gLXFechaCaixa, false },
        { "ABAST_CUPOM", p.gAbastCupom, 2 },
        { "VIDALINK_ENVIO", p.gVLEnvio, QString() },
        { "VIDALINK_RESPOSTA", p.gVLResposta, QString() },
        { "UF_ALTERNADA", p.gUFAlternada, QString() },
        { "ARQ_TXT_DAV", p.gArqTXTDav, false },
        { "TXT_AUTOMATICO", p.gTXTAutomatico, false },
        { "TIPO_CONSULTA", p.gTipoConsulta, false },
        { "AGRUPA_VENDA", p.gAgrupaVenda, false },
    };
    // The table captured the fields after the reading, so this loop compares stored copies and
    // touches neither the file nor the object.
    for (const Caso& c : casos)
        EXPECT_EQ(c.valor, c.padrao) << c.nome;
    // With a file present the masks are set even though DECIMAIS was invalid, since the fallback
    // of 2 goes through the same step.
    EXPECT_EQ(p.gFormatoDec, QStringLiteral("0.00"));
    EXPECT_EQ(p.gMascaraDec, QStringLiteral("###,###,###,##0.00"));
}

TEST_F(FuncoesPAF, DecimalPlacesGiveTheFormatAndTheMask)
{
    // The format is "0." followed by one zero per decimal place, none for zero or a negative
    // count. The mask is replaced only by the counts 2 to 5 of this table; the others keep the
    // previous one. The order of the rows is therefore part of the test: moving the 6 ahead of the
    // 5 would change its expected mask.
    struct Caso {
        int decimais;
        const char* formato;
        const char* mascara;
    } casos[] = {
        { 2, "0.00", "###,###,###,##0.00" },
        { 3, "0.000", "###,###,###,###0.000" },
        { 4, "0.0000", "###,###,###,####0.0000" },
        { 5, "0.00000", "###,###,###,#####0.00000" },
        { 6, "0.000000", "###,###,###,#####0.00000" }, // mask left as the 5 before it made it
        { 0, "0.", "###,###,###,#####0.00000" },
        { -3, "0.", "###,###,###,#####0.00000" },
        // A mistyped count stops at eighteen zeros instead of exhausting memory.
        { 2000000000, "0.000000000000000000", "###,###,###,#####0.00000" },
    };
    for (const Caso& c : casos) {
        EscreveBytes(QByteArray("[GERAL]\r\nDECIMAIS=") + QByteArray::number(c.decimais) + "\r\n");
        // The same object is reused on purpose, because a mask left over from the previous count
        // is one of the results checked.
        Paf.LeArquivoINI();
        EXPECT_EQ(Paf.gFormatoDec, QLatin1String(c.formato)) << c.decimais;
        EXPECT_EQ(Paf.gMascaraDec, QLatin1String(c.mascara)) << c.decimais;
    }
}

TEST_F(FuncoesPAF, FirstStartWritesTheFileFromTheMissingFileBranch)
{
    // Fills the fields with the missing-file values, which the write below then saves.
    Paf.LeArquivoINI();
    Paf.gCaixa = "001";
    // The serial and the grand total are passed in, while the remaining keys come from the
    // object's fields. The last argument is 9 so that it can be told apart from gModeloECF, which
    // is 0.
    Paf.GravaArqINI(Paf.gSerial, Paf.gGT, "MD5", 9);
    TIniFile ini(Arquivo());
    // Checks the order of the sections as well as their names; the key lists below are compared in
    // order too.
    EXPECT_EQ(ini.ReadSections(), QStringList({ "PAFECF", "FORMAPAGTO", "BALANCA", "TEF", "RSA", "GERAL" }));
    EXPECT_EQ(ini.ReadSection("PAFECF"),
        QStringList({ "Serial", "GTECF", "Modelo", "Porta", "BaudRate", "DataBitsECF", "ParityECF", "StopBitsECF",
            "HandShakingECF", "HardFlowECF", "SoftFlowECF", "CAIXA", "PATHMENUFISCAL" }));
    EXPECT_EQ(ini.ReadSectionValues("BALANCA"),
        QStringList({ "MODELO=0", "HANDSHAKE=0", "PARITY=0", "STOPBITS=0", "DATABITIS=0", "BAUDRATE=0",
            "PORTASERIAL=", "DIGITOVERIFICADOR=", "ATIVA=0", "NUMDIGITOSCODIGO=5" }));
    EXPECT_EQ(ini.ReadString("PAFECF", "Modelo", "?"), QStringLiteral("0")); // gModeloECF, not the argument
    EXPECT_EQ(ini.ReadString("PAFECF", "CAIXA", "?"), QStringLiteral("001"));
    // The character '0' is 0x30, and 0x30 XOR 0x9F is 0xAF.
    EXPECT_EQ(ini.ReadString("PAFECF", "GTECF", "?"), QString(QChar(0xAF))); // "0" scrambled
    // The missing-file branch switched these three on, so the first file keeps them on for later
    // starts.
    for (const char* k : { "DAVPV", "POSTO", "RESTAURANTE" })
        EXPECT_EQ(ini.ReadString("GERAL", k, "?"), QStringLiteral("1")) << k;
    // The missing file's keys hold their defaults, not a zero nothing set.
    EXPECT_EQ(ini.ReadString("GERAL", "DECIMAIS", "?"), QStringLiteral("2"));
    EXPECT_EQ(ini.ReadString("GERAL", "ABAST_CUPOM", "?"), QStringLiteral("2"));
    // The rewrite leaves these two keys out, so a new file does not contain them.
    EXPECT_FALSE(ini.ValueExists("GERAL", "TIPO_CONSULTA"));
    EXPECT_FALSE(ini.ValueExists("GERAL", "AGRUPA_VENDA"));

    // A second object has nothing in memory, so its values must come from the file.
    TFuncoesPAF lido;
    lido.LeArquivoINI();
    EXPECT_EQ(lido.gCaixa, QStringLiteral("001"));
    EXPECT_EQ(lido.gGT, QStringLiteral("0"));
    EXPECT_EQ(lido.gDecimais, 2);
    // Set now that a file exists; the missing-file branch had left the mask alone.
    EXPECT_EQ(lido.gMascaraDec, QStringLiteral("###,###,###,##0.00"));
    EXPECT_EQ(lido.gFormatoDec, QStringLiteral("0.00"));
    EXPECT_TRUE(lido.gPosto);
}

TEST_F(FuncoesPAF, KeysTheRewriteDoesNotWriteSurviveIt)
{
    EscreveBytes("[GERAL]\r\nTIPO_CONSULTA=1\r\nAGRUPA_VENDA=1\r\nDECIMAIS=3\r\n");
    Paf.LeArquivoINI();
    EXPECT_TRUE(Paf.gTipoConsulta && Paf.gAgrupaVenda);
    // Changed only in memory. GravaArqINI does not write this key, so the file's 1 remains and the
    // next reading returns true.
    Paf.gTipoConsulta = false;
    Paf.GravaArqINI("S", "1", "", 0);
    TFuncoesPAF lido;
    lido.LeArquivoINI();
    EXPECT_TRUE(lido.gTipoConsulta);
    EXPECT_TRUE(lido.gAgrupaVenda);
    // This key is rewritten, and it survives because LeArquivoINI had loaded the 3 before the
    // write.
    EXPECT_EQ(lido.gDecimais, 3);
    EXPECT_EQ(lido.gFormatoDec, QStringLiteral("0.000"));
}

TEST_F(FuncoesPAF, SerialAndGrandTotalAreScrambledAndReadBack)
{
    // Loads the defaults first, so the write saves those for the keys that are not passed as
    // arguments.
    Paf.LeArquivoINI();
    Paf.GravaArqINI("0012345600", "1234,56", "", 0);
    QFile f(Arquivo());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The raw bytes are checked because a reading through the same class would hide a mistake made
    // equally in both directions.
    const QByteArray bytes = f.readAll();
    // Each character XOR 0x9F, one Windows-1252 byte each.
    EXPECT_TRUE(bytes.startsWith("[PAFECF]\r\nSerial=\xAF\xAF\xAE\xAD\xAC\xAB\xAA\xA9\xAF\xAF\r\n"
                                 "GTECF=\xAE\xAD\xAC\xAB\xB3\xAA\xA9\r\n"))
        << bytes.left(60).toHex().toStdString();
    TFuncoesPAF lido;
    lido.LeArquivoINI();
    EXPECT_EQ(lido.gSerial, QStringLiteral("0012345600"));
    EXPECT_EQ(lido.gGT, QStringLiteral("1234,56"));

    // A hand-written file: the serial " AB " scrambled (blanks become 0xBF, so the file keeps
    // them) is trimmed after unscrambling.
    EscreveBytes("[PAFECF]\r\nSerial=\xBF\xDE\xDD\xBF\r\nGTECF=\xAE\xB1\xAF\xAF\r\n");
    lido.LeArquivoINI();
    EXPECT_EQ(lido.gSerial, QStringLiteral("AB"));
    EXPECT_EQ(lido.gGT, QStringLiteral("1.00"));
}

TEST_F(FuncoesPAF, PumpMapReadsOneEntryPerNozzleRecord)
{
    // Three nozzle records are stored, and their number decides how many numbered entries of the
    // file are read.
    Conn->ExecuteDirect(
        "insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (1, 1, 1, '01')");
    Conn->ExecuteDirect(
        "insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (2, 2, 2, '02')");
    Conn->ExecuteDirect(
        "insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (3, 2, 2, '03')");
    // The POSTO entries are stored scrambled, so the test has to scramble them with the same key
    // as the program.
    const auto s = [](const char* t) { return EmbaralhaTexto(QString::fromLatin1(t), cChaveSistema); };
    {
        TIniFile ini(Arquivo());
        // Each row is tank, pump and nozzle. Letters around a digit are dropped, so "T1" reads as
        // 1 and "B2" as 2, while "X" leaves no number and its entry is skipped.
        const char* mapa[][3] = { { "T1", "1", "01" }, { "X", "2", "02" }, { "2", "B2", "03" }, { "4", "4", "04" } };
        for (int n = 1; n <= 4; ++n) {
            // The file numbers its entries from 1 and the array from 0, hence n - 1.
            ini.WriteString("POSTO", QString("TANQUE_%1").arg(n), s(mapa[n - 1][0]));
            ini.WriteString("POSTO", QString("BOMBA_%1").arg(n), s(mapa[n - 1][1]));
            ini.WriteString("POSTO", QString("BICO_%1").arg(n), s(mapa[n - 1][2]));
        }
    }
    // A row from an earlier reading; it must be gone afterwards, since reading rebuilds the map
    // and does not add to it.
    gCdsBicos->Append();
    gCdsBicos->FieldByName("BICO")->SetAsString("99");
    gCdsBicos->Post();
    Paf.LeArquivoINI();
    // Entry 2 has a tank without a digit; entry 4 is past the three nozzle records.
    EXPECT_EQ(Bicos(), QStringList({ "1/1/01", "2/2/03" }));
}

TEST_F(FuncoesPAF, TableConferenceCounter)
{
    // Without a file neither call may change the counter or create the file.
    Paf.sContaCER = 4;
    Paf.IncrementaContadorCER();
    Paf.ZeraContadorCER();
    EXPECT_EQ(Paf.sContaCER, 4); // no file: nothing
    EXPECT_FALSE(QFileInfo::exists(Arquivo()));

    // The file says 7 but the object still holds 4. The increments count from memory, so two of
    // them give 6 in both places, not 9.
    EscreveBytes("[TEF]\r\nCER=7\r\nTEF=1\r\n");
    Paf.IncrementaContadorCER();
    Paf.IncrementaContadorCER();
    EXPECT_EQ(Paf.sContaCER, 6);
    TIniFile ini(Arquivo());
    // The neighbouring key TEF shows that only CER is rewritten.
    EXPECT_EQ(ini.ReadSectionValues("TEF"), QStringList({ "CER=6", "TEF=1" }));
    Paf.ZeraContadorCER();
    EXPECT_EQ(Paf.sContaCER, 0);
    // The ini object was made before the reset, so this check relies on its reads seeing later
    // changes to the file.
    EXPECT_EQ(ini.ReadSectionValues("TEF"), QStringList({ "CER=0", "TEF=1" }));
}

TEST_F(FuncoesPAF, ConsistencyCheckOfTheFileAndThePumpMap)
{
    // The printer last read agrees with the file (no serial, no grand total) and with the clock.
    gDadosECF = TDadosECF();
    gDadosECF.Data = Date();
    gDadosECF.Hora = Time();
    QString msg = "antes";
    EXPECT_FALSE(Paf.VerificacoesPAFECF(msg));
    EXPECT_EQ(msg, QStringLiteral("Arquivo de configuração não encontrado. Verifique!"));

    EscreveBytes("[GERAL]\r\nPOSTO=0\r\n");
    // A marker text: a successful check must leave the message as it was, and a failed one must
    // replace it.
    msg = "antes";
    EXPECT_TRUE(Paf.VerificacoesPAFECF(msg));
    EXPECT_EQ(msg, QStringLiteral("antes"));

    // With the fuel station switched on, an empty pump map is an error; with POSTO=0 above, the
    // same empty map passed.
    EscreveBytes("[GERAL]\r\nPOSTO=1\r\n");
    EXPECT_FALSE(Paf.VerificacoesPAFECF(msg));
    EXPECT_EQ(msg, QStringLiteral("Não foi detectado a configuração dos bicos. Verifique!"));

    // The register now knows tank 1, pump 1 and nozzles 01 and 02. Two nozzle records also mean
    // that two entries of the file are read, which is how many each map below has.
    for (const char* sql : { "insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO) values (1, 1, 10)",
             "insert into BOMBAS_ABASTEC (ID, BOMBA_NUMERO) values (1, 1)",
             "insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (1, 1, 1, '01')",
             "insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (2, 1, 1, '02')" })
        Conn->ExecuteDirect(sql);
    const auto s = [](const char* t) { return EmbaralhaTexto(QString::fromLatin1(t), cChaveSistema); };
    // Starts from a new file each time, so no entry of an earlier map remains. The ini object ends
    // with the lambda, before the check reads the file.
    auto mapa = [&](std::initializer_list<std::array<const char*, 3>> linhas) {
        EscreveBytes("[GERAL]\r\nPOSTO=1\r\n");
        TIniFile ini(Arquivo());
        int n = 0;
        for (const auto& l : linhas) {
            ++n;
            ini.WriteString("POSTO", QString("TANQUE_%1").arg(n), s(l[0]));
            ini.WriteString("POSTO", QString("BOMBA_%1").arg(n), s(l[1]));
            ini.WriteString("POSTO", QString("BICO_%1").arg(n), s(l[2]));
        }
    };
    mapa({ { "1", "1", "01" }, { "1", "1", "02" } });
    msg = "antes";
    EXPECT_TRUE(Paf.VerificacoesPAFECF(msg));
    EXPECT_EQ(msg, QStringLiteral("antes"));

    // Every finding replaces the message and the walk goes on to the last entry.
    mapa({ { "1", "9", "01" }, { "1", "1", "07" } });
    EXPECT_FALSE(Paf.VerificacoesPAFECF(msg));
    EXPECT_EQ(msg, QStringLiteral("Bico número 07, Não encontrada no cadastro. Verifique!"));
    // Entry 2 has both an unknown tank 5 and an unknown pump 9, and the message names the tank.
    // The unknown nozzle 07 of entry 1 is replaced as well.
    mapa({ { "1", "1", "07" }, { "5", "9", "02" } });
    EXPECT_FALSE(Paf.VerificacoesPAFECF(msg));
    EXPECT_EQ(msg, QStringLiteral("Tanque número 5, Não encontrada no cadastro. Verifique!"));
    // Only the pump of entry 2 is unknown, which is the case where the pump's message is the one
    // left.
    mapa({ { "1", "1", "01" }, { "1", "9", "02" } });
    EXPECT_FALSE(Paf.VerificacoesPAFECF(msg));
    EXPECT_EQ(msg, QStringLiteral("Bomba número 9, Não encontrada no cadastro. Verifique!"));
}

} // namespace

namespace {

// Gives the permission bits alone, without the file type. It returns -1 when stat fails, so a
// missing file cannot match an expected mode such as 0600.
int Modo(const QString& arquivo)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(arquivo).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The main window's first start in an empty folder: the file is made with the terminal's defaults
// and 2 decimals (written as 0 they would cut every later price to whole units), for the owner only.
TEST_F(FuncoesPAF, FirstStartInAnEmptyFolderWritesTheDefaultsForTheOwnerOnly)
{
    Paf.LeArquivoINI(); // the missing-file branch, as at the main module's creation
    // Runs on the values of the reading above and replaces some with those of a first start, such
    // as terminal 001 and printer port 003.
    Paf.CriaArquivoINIPadrao();

    EXPECT_EQ(Modo(Arquivo()), 0600);
    TIniFile ini(Arquivo());
    EXPECT_EQ(ini.ReadString("PAFECF", "CAIXA", "?"), QStringLiteral("001"));
    EXPECT_EQ(ini.ReadString("PAFECF", "Porta", "?"), QStringLiteral("003"));
    EXPECT_EQ(ini.ReadString("PAFECF", "PATHMENUFISCAL", "?"), FDir.path() + QStringLiteral("/Menu Fiscal/"));
    EXPECT_EQ(ini.ReadString("PAFECF", "Serial", "?"), QString(QChar(0xAF))); // "0" scrambled
    // "0,00" scrambled: each '0' becomes 0xAF and the comma 0xB3.
    EXPECT_EQ(ini.ReadString("PAFECF", "GTECF", "?"), QString::fromUtf16(u"\u00AF\u00B3\u00AF\u00AF"));
    EXPECT_EQ(ini.ReadString("GERAL", "DECIMAIS", "?"), QStringLiteral("2"));

    // Reads the new file as the next start would, which also unscrambles the serial and the total
    // and sets the masks.
    TFuncoesPAF lido;
    lido.LeArquivoINI();
    EXPECT_EQ(lido.gCaixa, QStringLiteral("001"));
    EXPECT_EQ(lido.gSerial, QStringLiteral("0"));
    EXPECT_EQ(lido.gGT, QStringLiteral("0,00"));
    EXPECT_EQ(lido.gDecimais, 2);
    EXPECT_EQ(lido.gFormatoDec, QStringLiteral("0.00"));
    EXPECT_EQ(lido.gMascaraDec, QStringLiteral("###,###,###,##0.00"));
}

// The first start's file, key by key against the terminal file's table of defaults: only the
// terminal number, the printer port and the Menu Fiscal folder of the first start, the feature
// switches of the missing file and the printer link of the database differ from them.
TEST_F(FuncoesPAF, FirstStartWritesEveryKeyWithItsTableDefault)
{
    // Built at run time because the temporary folder differs from run to run.
    const QString menu = FDir.path() + QStringLiteral("/Menu Fiscal/");
    // In comLigacao, {} gives a null QString, and the loop tests isNull(). A "" there would be an
    // expected empty text, not "same as without the link".
    struct Chave {
        const char* secao;
        const char* nome;
        QString esperado;
        QString comLigacao; // with a CONFIG_PDV row; empty: as without
    };
    const Chave chaves[] = {
        { "PAFECF", "Modelo", "0", "5" },
        { "PAFECF", "Porta", "003", "COM2" },
        { "PAFECF", "BaudRate", "9600", "115200" },
        { "PAFECF", "DataBitsECF", "8", "7" },
        { "PAFECF", "ParityECF", "0", "2" },
        { "PAFECF", "StopBitsECF", "0", "1" },
        { "PAFECF", "HandShakingECF", "2", "3" },
        { "PAFECF", "HardFlowECF", "1", "0" },
        { "PAFECF", "SoftFlowECF", "0", "1" },
        { "PAFECF", "CAIXA", "001", {} },
        { "PAFECF", "PATHMENUFISCAL", menu, {} },
        { "BALANCA", "MODELO", "0", {} },
        { "BALANCA", "HANDSHAKE", "0", {} },
        { "BALANCA", "PARITY", "0", {} },
        { "BALANCA", "STOPBITS", "0", {} },
        { "BALANCA", "DATABITIS", "0", {} },
        { "BALANCA", "BAUDRATE", "0", {} },
        { "BALANCA", "PORTASERIAL", "", {} },
        { "BALANCA", "DIGITOVERIFICADOR", "", {} },
        { "BALANCA", "ATIVA", "0", {} },
        { "BALANCA", "NUMDIGITOSCODIGO", "5", {} },
        { "FORMAPAGTO", "DINHEIRO", "", {} },
        { "FORMAPAGTO", "CARTAO", "", {} },
        { "FORMAPAGTO", "CHEQUE", "", {} },
        { "FORMAPAGTO", "NP", "", {} },
        { "FORMAPAGTO", "CARNE", "", {} },
        { "FORMAPAGTO", "BOLETO", "", {} },
        { "FORMAPAGTO", "OUTROS", "", {} },
        { "FORMAPAGTO", "CONVENIO", "", {} },
        { "TEF", "TEF", "0", {} },
        { "TEF", "PathTEFDial", "C:\\Tef_Dial\\", {} },
        { "TEF", "NumCartoes", "0", {} },
        { "TEF", "CER", "0", {} },
        { "TEF", "VIAS", "1", {} },
        { "TEF", "TIPOTEF", "0", {} },
        { "TEF", "VERESTADOECF", "1", {} },
        { "RSA", "CHAVEPUB", "", {} },
        { "RSA", "CHAVEPRIV", "", {} },
        { "GERAL", "DAVPV", "1", {} },
        { "GERAL", "POSTO", "1", {} },
        { "GERAL", "RESTAURANTE", "1", {} },
        { "GERAL", "DECIMAIS", "2", {} },
        { "GERAL", "CNIEE", "0", {} },
        { "GERAL", "VALOR_SANGRIA", "0", {} },
        { "GERAL", "INDICE_GERENCIAL", "0", {} },
        { "GERAL", "INDICE_IDENTIFICACAO", "0", {} },
        { "GERAL", "INDICE_PARAMETRO", "0", {} },
        { "GERAL", "INDICE_ABASTEC", "0", {} },
        { "GERAL", "INDICE_ENCERRANTE", "0", {} },
        { "GERAL", "INDICE_NFCE", "0", {} },
        { "GERAL", "INDICE_MESA_ABR", "0", {} },
        { "GERAL", "INDICE_CONF_MESA", "0", {} },
        { "GERAL", "INDICE_TRANSF_MESA", "0", {} },
        { "GERAL", "INDICE_AFERICAO", "0", {} },
        { "GERAL", "INDICE_ESTFISICO", "0", {} },
        { "GERAL", "INDICE_PERCACOM", "0", {} },
        { "GERAL", "INDICE_RETCOM", "0", {} },
        { "GERAL", "INDICE_SEMCOM", "0", {} },
        { "GERAL", "INDICE_PERDAEST", "0", {} },
        { "GERAL", "INDICE_DESCONTINUA", "0", {} },
        { "GERAL", "GER_FECHAR_CAIXA", "0", {} },
        { "GERAL", "LX_FECHAR_CAIXA", "0", {} },
        { "GERAL", "ABAST_CUPOM", "2", {} },
        { "GERAL", "VIDALINK_ENVIO", "", {} },
        { "GERAL", "VIDALINK_RESPOSTA", "", {} },
        { "GERAL", "UF_ALTERNADA", "", {} },
        { "GERAL", "ARQ_TXT_DAV", "0", {} },
        { "GERAL", "TXT_AUTOMATICO", "0", {} },
    };
    // The pass without the link has to run first: the CONFIG_PDV row inserted by the second pass
    // stays in the table until the next SetUp.
    for (const bool ligacao : { false, true }) {
        SCOPED_TRACE(ligacao ? "with the database's printer link" : "without a printer link");
        // Removes the first pass's file, so the second pass also starts in the missing-file
        // branch.
        QFile::remove(Arquivo());
        if (ligacao)
            Conn->ExecuteDirect("insert into CONFIG_PDV values ('BE0123', 'COM2', 5, 115200, 7, 2, 1, 3, 0, 1)");
        TFuncoesPAF paf; // a fresh start: the main module's reading, then the main window's file
        paf.LeArquivoINI();
        paf.CriaArquivoINIPadrao();
        TIniFile ini(Arquivo());
        for (const Chave& c : chaves) {
            // With a link the port is COM2, not 003: the first start's own port is used only when
            // the database gave none.
            const QString esperado = ligacao && !c.comLigacao.isNull() ? c.comLigacao : c.esperado;
            // The fallback text separates a key that is absent from one written with an empty
            // value, which several rows expect.
            EXPECT_EQ(ini.ReadString(c.secao, c.nome, QStringLiteral("(ausente)")), esperado)
                << c.secao << "/" << c.nome;
        }
        // Read only, never written.
        for (const char* nome : { "TIPO_CONSULTA", "AGRUPA_VENDA" })
            EXPECT_FALSE(ini.ValueExists("GERAL", nome)) << nome;
    }
}

TEST_F(FuncoesPAF, AnExistingFileIsMadePrivateWhenRewritten)
{
    EscreveBytes("[PAFECF]\r\nCAIXA=002\r\n[GERAL]\r\nDECIMAIS=3\r\n");
    // Opens the file to group and others for reading, so the 0600 below must come from the
    // rewrite.
    QFile::setPermissions(Arquivo(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Needed before the rewrite: it loads terminal 002 and the 3 decimals, which would otherwise
    // be replaced by the object's own values.
    Paf.LeArquivoINI();
    Paf.GravaArqINI("X", "1,00", QString(), 2);
    EXPECT_EQ(Modo(Arquivo()), 0600);
    TFuncoesPAF lido;
    lido.LeArquivoINI();
    EXPECT_EQ(lido.gCaixa, QStringLiteral("002"));
    EXPECT_EQ(lido.gDecimais, 3);
}

TEST_F(FuncoesPAF, TerminalCompanyComesFromItsRegisterRow)
{
    // SetUp does not empty this table, so the test clears it here and again at its end.
    Conn->ExecuteDirect("delete from DADOS_PDV");
    Paf.gCaixa = "001";
    // No register row gives 0, not an error.
    EXPECT_EQ(Paf.RetornaIDEmpresaCaixa(), 0);
    // The other terminal's row goes in first, so a lookup that took the first row without
    // comparing CAIXA could return 9 and not 4.
    Conn->ExecuteDirect("insert into DADOS_PDV (CAIXA, DESCRICAO, ATIVO, IDEMPRESA) values ('002', 'outro', 'T', 9)");
    Conn->ExecuteDirect("insert into DADOS_PDV (CAIXA, DESCRICAO, ATIVO, IDEMPRESA) values ('001', 'este', 'T', 4)");
    EXPECT_EQ(Paf.RetornaIDEmpresaCaixa(), 4);
    // An unknown terminal gives 0 even though the table has rows, and the 4 found before is not
    // kept.
    Paf.gCaixa = "003";
    EXPECT_EQ(Paf.RetornaIDEmpresaCaixa(), 0);
    // The checks above are EXPECTs, which do not end the test on failure, so this clean-up still
    // runs after one.
    Conn->ExecuteDirect("delete from DADOS_PDV");
}

} // namespace
