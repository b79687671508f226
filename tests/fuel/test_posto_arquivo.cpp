// The station entries of the terminal file, the ControlTech nozzle list and number formatting, and
// the alert box by kind.

#include "fuel/uFuncoesJanela.h"
#include "fuel/uFuncoesKerbavin.h"
#include "platform/sys/Exceptions.h"
#include "tests/fuel/BombasTeste.h"
#include "tests/fuel/DmPostoTeste.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

// A file that cannot be opened reads as an empty array, exactly like an empty file, so a test that
// needs the file to exist must also look for some content in it.
QByteArray LerArquivoPosto(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Adds nothing to DmPostoTeste; it gives the tests of the terminal file a suite name of their own
// on the same database, module and program folder.
class ArquivoPostoTeste : public DmPostoTeste { };

// '0' 0x30, '1' 0x31, '2' 0x32, '3' 0x33, '4' 0x34 each XOR 0x9F: 0xAF, 0xAE, 0xAD, 0xAC, 0xAB.
TEST_F(ArquivoPostoTeste, GravaEntradasEmbaralhadasQueOTerminalLeDeVolta)
{
    // An earlier layout of six nozzles: its fifth and sixth entries must go.
    EscreveArquivo(QStringLiteral("ArqVerifica.ini"),
        "[PAFECF]\r\nCAIXA=001\r\n[POSTO]\r\nTANQUE_1=x\r\nBOMBA_1=x\r\nBICO_1=x\r\nTANQUE_5=x\r\nBOMBA_5=x\r\n"
        "BICO_5=x\r\nTANQUE_6=x\r\nBOMBA_6=x\r\nBICO_6=x\r\n[GERAL]\r\nDECIMAIS=2\r\n");
    DmPosto->GravaArquivoConfigPosto();

    const QByteArray arquivo = LerArquivoPosto(FPasta.filePath(QStringLiteral("ArqVerifica.ini")));
    // One contiguous block: the entries must follow the section line directly, in the order tank,
    // pump, nozzle, with CRLF ends. Tank and pump are padded to five digits and the nozzle to two
    // before the XOR, so tank 21 is "00021", AF AF AF AD AE, and nozzle 01 is AF AE.
    const QByteArray posto = QByteArray("[POSTO]\r\n")
        + "TANQUE_1=\xAF\xAF\xAF\xAD\xAE\r\nBOMBA_1=\xAF\xAF\xAF\xAE\xAE\r\nBICO_1=\xAF\xAE\r\n"
        + "TANQUE_2=\xAF\xAF\xAF\xAD\xAD\r\nBOMBA_2=\xAF\xAF\xAF\xAE\xAE\r\nBICO_2=\xAF\xAD\r\n"
        + "TANQUE_3=\xAF\xAF\xAF\xAD\xAE\r\nBOMBA_3=\xAF\xAF\xAF\xAE\xAD\r\nBICO_3=\xAF\xAC\r\n"
        + "TANQUE_4=\xAF\xAF\xAF\xAD\xAD\r\nBOMBA_4=\xAF\xAF\xAF\xAE\xAD\r\nBICO_4=\xAF\xAB\r\n";
    // The bytes above 0x7F do not print, so a failure shows the file in hexadecimal.
    EXPECT_TRUE(arquivo.contains(posto)) << arquivo.toHex(' ').toStdString();
    // The bare suffix covers the tank, pump and nozzle keys of the entry at once.
    EXPECT_FALSE(arquivo.contains("_5=")) << arquivo.toStdString();
    EXPECT_FALSE(arquivo.contains("_6=")) << arquivo.toStdString();
    // The other sections stay.
    EXPECT_TRUE(arquivo.contains("CAIXA=001"));
    EXPECT_TRUE(arquivo.contains("DECIMAIS=2"));

    // Reading through the terminal's own reader proves the round trip. It fills the global
    // gCdsBicos, which is asserted first because the loop below dereferences it.
    Dm()->PAFECF->LeArquivoINI();
    ASSERT_NE(gCdsBicos, nullptr);
    QStringList lidos;
    for (gCdsBicos->First(); !gCdsBicos->Eof(); gCdsBicos->Next())
        lidos << QStringLiteral("%1/%2/%3")
                     .arg(gCdsBicos->FieldByName(QStringLiteral("TANQUE"))->AsInteger())
                     .arg(gCdsBicos->FieldByName(QStringLiteral("BOMBA"))->AsInteger())
                     .arg(gCdsBicos->FieldByName(QStringLiteral("BICO"))->AsString());
    // Tank and pump are read as integers and lose their padding ("00021" gives 21), while the
    // nozzle is read as text and keeps its zero.
    EXPECT_EQ(lidos, (QStringList { "21/11/01", "22/11/02", "21/12/03", "22/12/04" }));
}

TEST_F(ArquivoPostoTeste, SemBicosNadaEscreve)
{
    // With the nozzle table empty the file must stay byte for byte as it was; the copy to compare
    // is taken just before the call.
    Executa(QStringLiteral("delete from BICOS_ABASTEC"));
    const QByteArray antes = LerArquivoPosto(FPasta.filePath(QStringLiteral("ArqVerifica.ini")));
    DmPosto->GravaArquivoConfigPosto();
    EXPECT_EQ(LerArquivoPosto(FPasta.filePath(QStringLiteral("ArqVerifica.ini"))), antes);
}

// ---- The ControlTech nozzle list ----

class BicosConcentradorTeste : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The kept nozzle list lives outside the fixture and would carry over from one test to the
        // next, so it is dropped both before and after. The link is set open here because these
        // tests ask for the configuration without connecting first.
        uFuncoesKerbavin::EsqueceBicosConcentrador();
        FEstacao.Escrever("controltech", "enlace", "aberto\n");
    }
    void TearDown() override { uFuncoesKerbavin::EsqueceBicosConcentrador(); }
    int ChamadasGetConfig() const
    {
        int n = 0;
        // Adds the result of startsWith as 0 or 1; the bracket in the prefix keeps out functions
        // whose names merely begin alike.
        for (const QString& l : FEstacao.Chamadas("controltech"))
            n += l.startsWith(QStringLiteral("GetConfig("));
        return n;
    }
    bombasteste::Estacao FEstacao;
};

TEST_F(BicosConcentradorTeste, FiltroSaltaSoEntradasForaDeUsoEGuardaALista)
{
    // Entry (1,1) in use: 01 02 00 04, separator, 05 00 00 00; entry (1,2) not in use: 06 07.
    FEstacao.Escrever("controltech", "config",
        "1;1;C11A00001020004 05000000#\n"
        "1;2;C12U00006070000 00000000#\n");
    // The pairs 00 give no nozzle. Unfiltered, the second entry adds 6 and 7; filtered, its U
    // drops it whole and the first entry's 1, 2, 4 and 5 remain.
    struct {
        bool filtra;
        uFuncoesKerbavin::TBicos esperado;
    } casos[] = { { false, { 1, 2, 4, 5, 6, 7 } }, { true, { 1, 2, 4, 5 } } };
    for (const auto& c : casos) {
        // Each case starts with no kept list and an empty call log, so the calls counted below are
        // this case's own.
        uFuncoesKerbavin::EsqueceBicosConcentrador();
        FEstacao.LimparChamadas("controltech");
        uFuncoesKerbavin::TBicos bicos;
        uFuncoesKerbavin::RetornaBicosConcentrador(c.filtra, bicos);
        EXPECT_EQ(bicos, c.esperado) << "filtra " << c.filtra;
        // All 24 entries are asked although two have a text. The repeated request below must leave
        // the count at 24, not 48.
        EXPECT_EQ(ChamadasGetConfig(), 24);
        // Kept: the controller is not asked again.
        uFuncoesKerbavin::RetornaBicosConcentrador(c.filtra, bicos);
        EXPECT_EQ(bicos, c.esperado);
        EXPECT_EQ(ChamadasGetConfig(), 24);
    }
}

TEST_F(BicosConcentradorTeste, ConfiguracaoVaziaNaoDaBico)
{
    FEstacao.Escrever("controltech", "bicos", "");
    // The 9 is there to be removed: a function that returned without touching its output would
    // leave it and fail the test.
    uFuncoesKerbavin::TBicos bicos { 9 };
    uFuncoesKerbavin::RetornaBicosConcentrador(false, bicos);
    EXPECT_TRUE(bicos.empty());
}

TEST_F(BicosConcentradorTeste, EntradaRecusadaESaltada)
{
    // The line names a library function and the result it is to give, here 4 for GetConfig.
    // Refused entries must leave an empty list and raise nothing.
    FEstacao.Escrever("controltech", "falhas", "GetConfig;4\n");
    uFuncoesKerbavin::TBicos bicos { 9 };
    uFuncoesKerbavin::RetornaBicosConcentrador(false, bicos);
    EXPECT_TRUE(bicos.empty());
}

// ---- Number formatting ----

TEST(FormataPosto, ZerosEDecimais)
{
    // The width is a minimum and includes separator and decimals: width 8 with 3 decimals turns
    // 1.5 into "0001,500". A number wider than asked is kept whole (123 in width 1), and a
    // negative one gets no zeros.
    struct {
        int tamanho, decimais;
        double valor;
        const char* esperado;
    } zeros[] = { { 2, 0, 5, "05" }, { 3, 0, 0, "000" }, { 4, 0, -5, "-5" }, { 8, 3, 1.5, "0001,500" },
        { 1, 0, 123, "123" } };
    for (const auto& c : zeros) {
        // Starts with other text so that a result appended to it, or never written, shows up.
        QString texto = QStringLiteral("lixo");
        uFuncoesKerbavin::FormataZeros(c.tamanho, c.decimais, texto, c.valor);
        EXPECT_EQ(texto, QString::fromLatin1(c.esperado)) << c.tamanho << "," << c.decimais << "," << c.valor;
    }
    // The value comes in without its separator and the last digits become the decimals: 12345 with
    // 3 gives "12,345", and 123456789 with 2 gives "1.234.567,89". Zero decimals still yield one,
    // so 7 becomes "7,0".
    struct {
        int decimais;
        double valor;
        const char* esperado;
    } valores[] = { { 3, 12345, "12,345" }, { 2, 123456789, "1.234.567,89" }, { 0, 7, "7,0" } };
    for (const auto& c : valores) {
        QString texto;
        uFuncoesKerbavin::FormataValorDecimais(c.decimais, texto, c.valor);
        EXPECT_EQ(texto, QString::fromLatin1(c.esperado)) << c.decimais << "," << c.valor;
    }
    EXPECT_EQ(uFuncoesKerbavin::FormataNumeroBico(5), QStringLiteral("05"));
    EXPECT_EQ(uFuncoesKerbavin::FormataNumeroBico(12), QStringLiteral("12"));
}

// ---- Alerts ----

TEST(MensagemAlertaPosto, TituloEIconePorTipo)
{
    TScriptedDialogs dialogos;
    struct {
        const char* tipo;
        TMsgDlgType kind;
        const char* titulo;
    } casos[] = { { "ATENCAO", mtWarning, "Atenção!" }, { "INFORMACAO", mtInformation, "Informação!" },
        { "ERRO", mtError, "Erro!" } };
    for (const auto& c : casos) {
        // The dialog has to be scripted before the call that shows it.
        dialogos.Expect(c.kind, QStringLiteral("Bico 01 parado."));
        MensagemAlerta(QStringLiteral("Bico 01 parado."), QString::fromLatin1(c.tipo));
        EXPECT_EQ(dialogos.Last().Caption, QString::fromUtf8(c.titulo));
    }
    // An unknown kind shows no box, and neither does a known one in lower case: the kind is
    // compared with its case. Nothing is scripted, and the number of records must not move.
    const int antes = int(dialogos.Records().size());
    MensagemAlerta(QStringLiteral("nada"), QStringLiteral("AVISO"));
    MensagemAlerta(QStringLiteral("nada"), QStringLiteral("atencao"));
    EXPECT_EQ(int(dialogos.Records().size()), antes);
}

// The second argument of the program opens the message: run in a child started with one.
TEST(MensagemAlertaPosto, SegundoArgumentoAbreAMensagem)
{
    // The same test plays both roles. The variable marks the child, which shows the message,
    // prints it and returns before it could start a child of its own.
    if (qEnvironmentVariableIsSet("TIVENCO_ALERTA_FILHO")) {
        TScriptedDialogs dialogos;
        dialogos.ExpectKind(mtWarning);
        MensagemAlerta(QStringLiteral("Verifique!"), QStringLiteral("ATENCAO"));
        // Hexadecimal keeps the line breaks and makes the text easy to find among what the test
        // runner itself prints.
        std::fputs(dialogos.Last().Text.toUtf8().toHex().constData(), stdout);
        std::fflush(stdout);
        return;
    }
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIVENCO_ALERTA_FILHO"), QStringLiteral("1"));
    filho.setProcessEnvironment(env);
    // Google Test takes the flags it knows out of argv, so "primeiro" and "POSTO 2" are left as
    // the first and second arguments.
    filho.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=MensagemAlertaPosto.SegundoArgumentoAbreAMensagem"),
            QStringLiteral("primeiro"), QStringLiteral("POSTO 2") });
    ASSERT_TRUE(filho.waitForFinished(60000));
    const QByteArray saida = filho.readAllStandardOutput();
    // The argument comes first, then a comma and a blank line, then the message.
    EXPECT_TRUE(saida.contains(QByteArray("POSTO 2,\n\nVerifique!").toHex())) << saida.toStdString();
}

// A ControlTech dispensing text written by hand from its layout: "o" at 1, the mark at 6, the
// record number at 7-10, the nozzle at 11-12, hhmmss at 13-18, ddmmyy at 19-24, the decimals of
// price and volume at 25 and 26, price 27-30, volume 31-38, total 39-46, meter 47-54.
TEST(RegistroControlTech, CamposPelasPosicoes)
{
    // First text traced: mark "0", record "0042", nozzle "07", "135958", "101226", decimals 3 and
    // 3. Price 5899 gives 5.899 and volume 00020500 gives 20.5. Total and meter have two decimals
    // whatever those digits say: 00012093 is 120.93 and 02020500 is 20205. The two-digit year
    // becomes 20yy.
    struct {
        const char* texto;
        bool valido;
        int numero;
        const char* bico;
        const char* data;
        const char* hora;
        double preco, litros, total, encerrante;
    } casos[] = {
        { "o00000004207135958101226335899000205000001209302020500", true, 42, "07", "10/12/2026", "13:59:58", 5.899,
            20.5, 120.93, 20205 },
        // Two price decimals; unreadable decimals count as 3.
        { "o00000000102080000010127235899000100000000589900100000", true, 1, "02", "01/01/2027", "08:00:00", 58.99, 10,
            58.99, 1000 },
        { "o00000000102080000010127x?5899000010000000589900100000", true, 1, "02", "01/01/2027", "08:00:00", 5.899, 1,
            58.99, 1000 },
        // Marked not to be taken; not valid.
        { "o0000A000102080000010127335899000205000001209302020500", false, 0, "", "", "", 0, 0, 0, 0 },
        { "x00000000102080000010127335899000205000001209302020500", false, 0, "", "", "", 0, 0, 0, 0 },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        uFuncoesPosto::TAbastecimentoCBC a;
        int numero = -1;
        ASSERT_EQ(uFuncoesKerbavin::LeRegistroControlTech(QString::fromLatin1(c.texto), a, numero), c.valido);
        // A record that is not valid has no fields to compare, so the rest of its row is filler.
        if (!c.valido)
            continue;
        EXPECT_EQ(numero, c.numero);
        EXPECT_EQ(a.Bico, QString::fromLatin1(c.bico));
        EXPECT_EQ(a.Data, QString::fromLatin1(c.data));
        EXPECT_EQ(a.Hora, QString::fromLatin1(c.hora));
        EXPECT_DOUBLE_EQ(a.PrecoUnit, c.preco);
        EXPECT_DOUBLE_EQ(a.Litros, c.litros);
        EXPECT_DOUBLE_EQ(a.Total, c.total);
        EXPECT_DOUBLE_EQ(a.Encerrante, c.encerrante);
    }
    // Digits that are not digits are refused, never stored as a number.
    uFuncoesPosto::TAbastecimentoCBC a;
    int numero = 0;
    // The "x" lies in the meter. Unlike an unreadable decimals digit, which falls back to 3, it
    // must raise the conversion error.
    EXPECT_THROW(uFuncoesKerbavin::LeRegistroControlTech(
                     QStringLiteral("o00000004207135958101226335899000205000001209300100x00"), a, numero),
        EConvertError);
}
