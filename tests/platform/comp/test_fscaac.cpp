// The authorised-files component: its text as written by hand, the ciphered file read back, and
// every file that is not exactly what the software house wrote refused without touching what the
// component holds.

#include "platform/comp/FscAAC.h"
#include "platform/comp/FscECF.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Parameters that declare the requirement profile alone.
TFscECFParametrosPAF SoOPerfilAAC(const QString& perfil)
{
    TFscECFParametrosPAF p;
    p.PerfilRequisitos = perfil;
    return p;
}

// The fixture's default key. The ready-made file in AFileMadeFromTheLayoutOpens was ciphered with
// it, so a change here makes that test fail.
const QByteArray kSegredo = QByteArrayLiteral("segredo da software house");

// Gives the message of the EFscAAC that f throws, or an empty text when f throws nothing, so a
// refusal that does not happen shows up as a mismatch. Other exceptions pass through and fail the
// test.
QString Mensagem(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EFscAAC& e) {
        return e.Message();
    }
    return {};
}

// A file that cannot be opened reads as empty, just like a file with nothing in it.
QByteArray Le(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content; the file is closed, and so flushed, when f goes out of scope, before
// the component opens it. A failed ASSERT leaves only this helper: the calling test goes on.
void Grava(const QString& arquivo, const QByteArray& conteudo)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(conteudo);
}

// Must stay in step with kTexto, which spells out the same values by hand. The company fields not
// set here still appear in that text, as empty strings, while the unset Parametros leaves no
// member at all.
TFscECFIdentificacaoPAF Identificacao()
{
    TFscECFIdentificacaoPAF i;
    i.NumeroLaudo = QStringLiteral("LAU0001");
    i.VersaoER = QStringLiteral("02.06");
    // The three accented letters take two bytes each in UTF-8, so the file sizes checked later
    // hold only if bytes are counted, not characters.
    i.Empresa.RazaoSocial = QStringLiteral("INFORMÁTICA SÃO JOÃO LTDA");
    i.Empresa.CNPJ = QStringLiteral("11222333000181");
    i.Empresa.Cidade = QStringLiteral("CAMPINAS");
    i.Empresa.UF = QStringLiteral("SP");
    i.Paf.Nome = QStringLiteral("TIVENCO");
    i.Paf.Versao = QStringLiteral("1.1.0");
    // The name comes first here and the MD5 second; the text has them the other way round because
    // it sorts its members.
    i.Paf.PrincipalExe = { QStringLiteral("Tivenco"), QStringLiteral("0123456789abcdef0123456789abcdef") };
    i.ArquivoListaAutenticados = { QStringLiteral("ArqMD5.txt"), QStringLiteral("00112233445566778899aabbccddeeff") };
    i.OutrosArquivos = { { QStringLiteral("libtivenco.so"), QStringLiteral("fedcba9876543210fedcba9876543210") } };
    i.ECFsAutorizados = { QStringLiteral("TIVENCO0000000000001"), QStringLiteral("TIVENCO0000000000002") };
    return i;
}

// The same identification as the software house's tool would write it: members in name order.
const QByteArray kTexto = QByteArrayLiteral(
    R"({"ArquivoListaAutenticados":{"MD5":"00112233445566778899aabbccddeeff","Nome":"ArqMD5.txt"},)"
    R"("ECFsAutorizados":["TIVENCO0000000000001","TIVENCO0000000000002"],)"
    R"("Empresa":{"CEP":"","CNPJ":"11222333000181","Cidade":"CAMPINAS","Contato":"","Email":"","Endereco":"",)"
    R"("RazaoSocial":"INFORMÁTICA SÃO JOÃO LTDA","Telefone":"","UF":"SP"},)"
    R"("NumeroLaudo":"LAU0001",)"
    R"("OutrosArquivos":[{"MD5":"fedcba9876543210fedcba9876543210","Nome":"libtivenco.so"}],)"
    R"("Paf":{"Nome":"TIVENCO","PrincipalExe":{"MD5":"0123456789abcdef0123456789abcdef","Nome":"Tivenco"},)"
    R"("Versao":"1.1.0"},"VersaoER":"02.06"})");

// The parameters a software house declares for a fuel station's program sold to many, taking
// pre-sales, and the same identification's text with them: a member of their own, in name order.
TFscECFParametrosPAF Parametros()
{
    // Options not named here keep their defaults, which kTextoParametros expects to be written out
    // as false.
    return { .PerfilRequisitos = QStringLiteral("V"),
        .TipoFuncionamento = QStringLiteral("EM REDE"),
        .TipoDesenvolvimento = QStringLiteral("COMERCIALIZÁVEL"),
        .Integracao = QStringLiteral("RETAGUARDA"),
        .PreVenda = true,
        .PostoCombustiveis = true,
        .TransportePassageiros = true };
}
// Edits a copy of kTexto, which has to be defined earlier because the constants of a file are
// initialised from top to bottom. The pattern occurs once: the "Versao" inside "Paf" does not
// match, since its closing quote comes before the ER.
const QByteArray kTextoParametros = QByteArray(kTexto).replace(R"("VersaoER":)",
    R"("Parametros":{"DAVECF":false,"DAVImpressoraNaoFiscal":false,"DAVOS":false,"FarmaciaManipulacao":false,)"
    R"("IndiceTecnicoProducao":false,"Integracao":"RETAGUARDA","OficinaConserto":false,"PerfilRequisitos":"V",)"
    R"("PostoCombustiveis":true,"PreVenda":true,"RestauranteComum":false,"RestauranteECF":false,)"
    R"("TipoDesenvolvimento":"COMERCIALIZÁVEL","TipoFuncionamento":"EM REDE","TransportePassageiros":true},)"
    R"("VersaoER":)");

// Compares member by member so that a failure shows which values differ. Parametros is compared
// twice: the first check tells a missing group from one with other values.
void EsperaIgual(const TFscECFIdentificacaoPAF& a, const TFscECFIdentificacaoPAF& b)
{
    EXPECT_EQ(a.Parametros.has_value(), b.Parametros.has_value());
    EXPECT_TRUE(a.Parametros == b.Parametros);
    EXPECT_EQ(a.NumeroLaudo, b.NumeroLaudo);
    EXPECT_EQ(a.VersaoER, b.VersaoER);
    EXPECT_EQ(QStringList({ a.Empresa.RazaoSocial, a.Empresa.CNPJ, a.Empresa.Endereco, a.Empresa.Cidade, a.Empresa.UF,
                  a.Empresa.CEP, a.Empresa.Telefone, a.Empresa.Contato, a.Empresa.Email }),
        QStringList({ b.Empresa.RazaoSocial, b.Empresa.CNPJ, b.Empresa.Endereco, b.Empresa.Cidade, b.Empresa.UF,
            b.Empresa.CEP, b.Empresa.Telefone, b.Empresa.Contato, b.Empresa.Email }));
    EXPECT_EQ(QStringList({ a.Paf.Nome, a.Paf.Versao, a.Paf.PrincipalExe.Nome, a.Paf.PrincipalExe.MD5 }),
        QStringList({ b.Paf.Nome, b.Paf.Versao, b.Paf.PrincipalExe.Nome, b.Paf.PrincipalExe.MD5 }));
    EXPECT_EQ(a.ArquivoListaAutenticados.Nome, b.ArquivoListaAutenticados.Nome);
    EXPECT_EQ(a.ArquivoListaAutenticados.MD5, b.ArquivoListaAutenticados.MD5);
    // Must be an ASSERT: with lists of different lengths the loop below would index past the end
    // of the shorter one.
    ASSERT_EQ(a.OutrosArquivos.size(), b.OutrosArquivos.size());
    for (qsizetype n = 0; n < a.OutrosArquivos.size(); ++n) {
        EXPECT_EQ(a.OutrosArquivos[n].Nome, b.OutrosArquivos[n].Nome);
        EXPECT_EQ(a.OutrosArquivos[n].MD5, b.OutrosArquivos[n].MD5);
    }
    EXPECT_EQ(a.ECFsAutorizados, b.ECFsAutorizados);
}

// Each test gets a new fixture, hence its own temporary folder, key and component. FArquivo is the
// one path that the tests, the fixture's component and the components opened by AbreSobreOutra
// share.
class FscAACTeste : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no test runs without a
        // folder.
        ASSERT_TRUE(FPasta.isValid());
        FArquivo = FPasta.filePath(QStringLiteral("tivenco.aac"));
        FAac.SetNomeArquivo(FArquivo);
        // The key is read from FChave when the component asks for it, not now, so a test can
        // change or clear FChave later and the next open or save sees it.
        FAac.OnGetChave = [this](QByteArray& c) { c = FChave; };
    }

    // A component that already holds an identification, to see that a refusal keeps it.
    void AbreSobreOutra(TFscAAC& aac)
    {
        aac.SetNomeArquivo(FArquivo);
        aac.OnGetChave = [this](QByteArray& c) { c = FChave; };
        // The values put in differ from those of any file the tests write, so whatever survives a
        // successful open, or is lost in a refused one, is noticed. They are set before
        // AbrirArquivo because that call may throw, and the caller then inspects aac.
        aac.IdentPAF().NumeroLaudo = QStringLiteral("ANTERIOR");
        aac.IdentPAF().ECFsAutorizados = { QStringLiteral("ECF ANTERIOR") };
        aac.IdentPAF().Parametros = SoOPerfilAAC(QStringLiteral("W"));
        aac.AbrirArquivo();
    }

    QTemporaryDir FPasta;
    QString FArquivo;
    QByteArray FChave = kSegredo;
    TFscAAC FAac;
};

TEST_F(FscAACTeste, TheTextIsTheIdentificationAsWrittenByHand)
{
    // Writing and reading are each held against the handwritten text; a plain round trip would
    // miss a mistake made the same way in both directions.
    EXPECT_EQ(TFscAAC::Texto(Identificacao()), kTexto);
    EsperaIgual(TFscAAC::LeTexto(kTexto), Identificacao());
    // Members left out are empty; members not known are ignored.
    const TFscECFIdentificacaoPAF parcial
        = TFscAAC::LeTexto(R"({"NumeroLaudo":"L9","Paf":{"Nome":"X"},"Outro":[1,2]})");
    EXPECT_EQ(parcial.NumeroLaudo, QStringLiteral("L9"));
    EXPECT_EQ(parcial.Paf.Nome, QStringLiteral("X"));
    EXPECT_TRUE(parcial.Paf.PrincipalExe.Nome.isEmpty());
    EXPECT_TRUE(parcial.OutrosArquivos.isEmpty());
    EXPECT_TRUE(parcial.ECFsAutorizados.isEmpty());
    // No member means no parameters at all, which differs from the empty group checked in the next
    // test.
    EXPECT_FALSE(parcial.Parametros);
}

// Declared parameters are one more member; parameters left out of it are empty or not chosen.
TEST_F(FscAACTeste, TheParametersAreOneMoreMemberOfTheText)
{
    TFscECFIdentificacaoPAF i = Identificacao();
    i.Parametros = Parametros();
    EXPECT_EQ(TFscAAC::Texto(i), kTextoParametros);
    EsperaIgual(TFscAAC::LeTexto(kTextoParametros), i);
    const TFscECFIdentificacaoPAF parcial
        = TFscAAC::LeTexto(R"({"NumeroLaudo":"L9","Parametros":{"PerfilRequisitos":"W","DAVOS":true,"Outro":1}})");
    TFscECFParametrosPAF esperado;
    esperado.PerfilRequisitos = QStringLiteral("W");
    esperado.DAVOS = true;
    // An empty optional never equals a value, so this also checks that the group is present. The
    // unknown "Outro" inside it is ignored, as at the top level.
    EXPECT_TRUE(parcial.Parametros == esperado);
    // An empty group still counts as declared: it gives parameters with their defaults, not an
    // absent value.
    EXPECT_TRUE(TFscAAC::LeTexto(R"({"Parametros":{}})").Parametros == TFscECFParametrosPAF {});
}

// A file made outside the program from the layout alone: "AAC1", the nonce 00 01 .. 0b, the text
// {"NumeroLaudo":"L1","ECFsAutorizados":["S1"]} under AES-256-GCM with the SHA-256 of the secret
// as key and "AAC1" as associated data, then the tag.
TEST_F(FscAACTeste, AFileMadeFromTheLayoutOpens)
{
    // The sizes add up to 77 bytes: 4 of mark, 12 of nonce, 45 of text and 16 of tag. This text
    // has NumeroLaudo before ECFsAutorizados, so the reader must not depend on name order.
    Grava(FArquivo,
        QByteArray::fromHex("41414331000102030405060708090a0bd0c520d6ed427ff50cf7ac7c26b889120b394109c529602f0defd21f"
                            "c87ca7e3c293353af3759cd996b4da80203713c0483f6d02547ff069a1e546b199"));
    FAac.AbrirArquivo();
    EXPECT_EQ(FAac.IdentPAF().NumeroLaudo, QStringLiteral("L1"));
    EXPECT_EQ(FAac.IdentPAF().ECFsAutorizados, QStringList { QStringLiteral("S1") });
    EXPECT_TRUE(FAac.IdentPAF().Paf.Nome.isEmpty());
    // Written before parameters were declared: it holds none, and opening it drops any held before.
    EXPECT_FALSE(FAac.IdentPAF().Parametros);
}

// Saves with one component and opens with another that already holds different data, so what is
// compared can only have come from the file.
TEST_F(FscAACTeste, SavedFileReadsBackAndHidesItsText)
{
    FAac.IdentPAF() = Identificacao();
    FAac.SalvarArquivo();
    const QByteArray arquivo = Le(FArquivo);
    EXPECT_TRUE(arquivo.startsWith("AAC1"));
    // Mark, nonce, the text's bytes, tag.
    EXPECT_EQ(arquivo.size(), 4 + 12 + kTexto.size() + 16);
    // Both words occur in kTexto, so finding either would mean that the text was stored
    // unciphered.
    EXPECT_FALSE(arquivo.contains("LAU0001"));
    EXPECT_FALSE(arquivo.contains("TIVENCO"));

    TFscAAC outro;
    AbreSobreOutra(outro);
    // The identification has no parameters, so this also shows that the "W" profile held before
    // the open was dropped and not merged.
    EsperaIgual(outro.IdentPAF(), Identificacao());

    // Saved again: a new nonce, the same identification.
    FAac.SalvarArquivo();
    // With the same key, text and nonce the file would come out identical. GCM needs a different
    // nonce for each message under one key, so a repeat here would break the secrecy of the
    // format.
    EXPECT_NE(Le(FArquivo), arquivo);
    AbreSobreOutra(outro);
    EsperaIgual(outro.IdentPAF(), Identificacao());

    // With its parameters.
    FAac.IdentPAF().Parametros = Parametros();
    FAac.SalvarArquivo();
    // GCM keeps the text's length, so the file is 32 bytes longer than its text, whatever the text
    // is.
    EXPECT_EQ(Le(FArquivo).size(), 4 + 12 + kTextoParametros.size() + 16);
    EXPECT_FALSE(Le(FArquivo).contains("RETAGUARDA"));
    AbreSobreOutra(outro);
    EsperaIgual(outro.IdentPAF(), FAac.IdentPAF());
}

// Each case puts one file and one key in place, opens it over a component that already holds data,
// and expects both the exact message and the old data still there.
TEST_F(FscAACTeste, FilesNotAsWrittenAreRefusedAndChangeNothing)
{
    FAac.IdentPAF() = Identificacao();
    FAac.SalvarArquivo();
    const QByteArray bom = Le(FArquivo);
    // Returns a copy with the lowest bit of one byte flipped, the smallest change possible:
    // trocado(0) turns the 'A' of the mark, 0x41, into '@', 0x40. The good file itself is left as
    // it was for the next case.
    const auto trocado = [&bom](qsizetype pos) {
        QByteArray b = bom;
        b[pos] = char(b[pos] ^ 0x01);
        return b;
    };
    // The tag check fails in the same way for a wrong key and for changed bytes, so one message
    // has to cover both.
    const QString alterado = QStringLiteral("AAC: chave incorreta ou arquivo alterado");
    // Expected when the mark or the size already rules the file out, whatever the key.
    const QString naoAac = QStringLiteral("AAC: o arquivo não é um arquivo AAC");
    struct Caso {
        const char* nome;
        QByteArray conteudo; // empty: no file
        QByteArray chave;
        QString mensagem;
    };
    // The positions follow the layout: 0 is in the mark, 4 starts the nonce, 26 is the eleventh
    // byte of the text and the last byte belongs to the tag. 31 bytes cannot hold mark, nonce and
    // tag, so that file is no AAC; 36 bytes can, but the last 16 are then not the real tag. The
    // oversized file has a correct mark, so only its size can refuse it. The two made with Cifra
    // decipher properly and fail on their content; their valid "L2" must not reach the component
    // either.
    const QList<Caso> casos {
        { "no file", {}, kSegredo, QStringLiteral("AAC: não foi possível ler o arquivo ") + FArquivo },
        { "no key", bom, {}, QStringLiteral("AAC: chave não informada") },
        { "another key", bom, "outro segredo", alterado },
        { "mark changed", trocado(0), kSegredo, naoAac },
        { "nonce changed", trocado(4), kSegredo, alterado },
        { "text changed", trocado(4 + 12 + 10), kSegredo, alterado },
        { "tag changed", trocado(bom.size() - 1), kSegredo, alterado },
        { "cut short of a tag", bom.left(4 + 12 + 15), kSegredo, naoAac },
        { "cut in the text", bom.left(4 + 12 + 20), kSegredo, alterado },
        { "a byte more", bom + 'x', kSegredo, alterado },
        { "plain text", kTexto, kSegredo, naoAac },
        { "bigger than any identification", "AAC1" + QByteArray(1 << 20, 'x'), kSegredo, naoAac },
        { "a parameter of the wrong type",
            TFscAAC::Cifra(R"({"NumeroLaudo":"L2","Parametros":{"PreVenda":"SIM"}})", kSegredo), kSegredo,
            QStringLiteral("AAC: Parametros.PreVenda não é verdadeiro ou falso") },
        { "a line break in a parameter",
            TFscAAC::Cifra(R"({"NumeroLaudo":"L2","Parametros":{"PerfilRequisitos":"V\nW"}})", kSegredo), kSegredo,
            QStringLiteral("AAC: texto inválido em Parametros.PerfilRequisitos") },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Clears away the previous case's file, so that the case with empty content really finds
        // none.
        QFile::remove(FArquivo);
        if (!c.conteudo.isEmpty())
            Grava(FArquivo, c.conteudo);
        // Takes effect when AbreSobreOutra opens the file, since its key callback reads this
        // field.
        FChave = c.chave;
        TFscAAC aac;
        EXPECT_EQ(Mensagem([&] { AbreSobreOutra(aac); }), c.mensagem);
        // These three values are the ones AbreSobreOutra put in before opening; a reader that
        // filled the component as it went along would have replaced some of them.
        EXPECT_EQ(aac.IdentPAF().NumeroLaudo, QStringLiteral("ANTERIOR"));
        EXPECT_EQ(aac.IdentPAF().ECFsAutorizados, QStringList { QStringLiteral("ECF ANTERIOR") });
        EXPECT_TRUE(aac.IdentPAF().Parametros == SoOPerfilAAC(QStringLiteral("W")));
    }
}

// A text that is no identification is refused naming what is wrong; a line break in any text
// would print lines the software house never wrote, so it is refused when reading and when saving.
TEST_F(FscAACTeste, TextsThatAreNoIdentificationAreRefused)
{
    const struct {
        QByteArray texto;
        QString mensagem;
    } casos[] = {
        { "", "AAC: o conteúdo não é uma identificação do PAF-ECF" },
        { "[1,2]", "AAC: o conteúdo não é uma identificação do PAF-ECF" },
        { R"({"NumeroLaudo":"L1")", "AAC: o conteúdo não é uma identificação do PAF-ECF" },
        { R"({"NumeroLaudo":12})", "AAC: NumeroLaudo não é texto" },
        { R"({"Empresa":"X"})", "AAC: Empresa não é um grupo" },
        { R"({"Empresa":{"CNPJ":null}})", "AAC: Empresa.CNPJ não é texto" },
        { R"({"Paf":{"PrincipalExe":"Tivenco"}})", "AAC: Paf.PrincipalExe não é um grupo" },
        { R"({"OutrosArquivos":{"Nome":"a"}})", "AAC: OutrosArquivos não é uma lista" },
        { R"({"OutrosArquivos":["a"]})", "AAC: OutrosArquivos não é uma lista de arquivos" },
        { R"({"OutrosArquivos":[{"MD5":7}]})", "AAC: OutrosArquivos.MD5 não é texto" },
        { R"({"ECFsAutorizados":[1]})", "AAC: ECFsAutorizados não é uma lista de textos" },
        { R"({"ECFsAutorizados":["A\r\nB"]})", "AAC: texto inválido em ECFsAutorizados" },
        { R"({"Empresa":{"RazaoSocial":"A\nB"}})", "AAC: texto inválido em Empresa.RazaoSocial" },
        { R"({"ArquivoListaAutenticados":{"Nome":"a\tb"}})", "AAC: texto inválido em ArquivoListaAutenticados.Nome" },
        { R"({"Parametros":null})", "AAC: Parametros não é um grupo" },
        { R"({"Parametros":[true]})", "AAC: Parametros não é um grupo" },
        { R"({"Parametros":{"PerfilRequisitos":5}})", "AAC: Parametros.PerfilRequisitos não é texto" },
        { R"({"Parametros":{"Integracao":false}})", "AAC: Parametros.Integracao não é texto" },
        { R"({"Parametros":{"PreVenda":"S"}})", "AAC: Parametros.PreVenda não é verdadeiro ou falso" },
        { R"({"Parametros":{"DAVOS":1}})", "AAC: Parametros.DAVOS não é verdadeiro ou falso" },
        { R"({"Parametros":{"TransportePassageiros":null}})",
            "AAC: Parametros.TransportePassageiros não é verdadeiro ou falso" },
        { R"({"Parametros":{"TipoFuncionamento":"EM\r\nREDE"}})",
            "AAC: texto inválido em Parametros.TipoFuncionamento" },
        { R"({"Parametros":{"TipoDesenvolvimento":"A\u007fB"}})",
            "AAC: texto inválido em Parametros.TipoDesenvolvimento" },
    };
    // The trace adds the offending text to a failure, since the loop reports the same source line
    // for every case.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        EXPECT_EQ(Mensagem([&] { TFscAAC::LeTexto(c.texto); }), c.mensagem);
    }

    // Known content put in place first: a save that opened or truncated the file before checking
    // the identification would destroy it, and the comparisons below would show that.
    Grava(FArquivo, "anterior");
    FAac.IdentPAF() = Identificacao();
    // The bad text sits in a list item, so the check on saving has to go down into the lists as
    // well.
    FAac.IdentPAF().OutrosArquivos[0].Nome = QStringLiteral("lib\ntivenco.so");
    EXPECT_EQ(Mensagem([&] { FAac.SalvarArquivo(); }), QStringLiteral("AAC: texto inválido em OutrosArquivos.Nome"));
    EXPECT_EQ(Le(FArquivo), QByteArray("anterior"));
    // Starts again from a good identification, so the next refusal can only come from the
    // parameter changed below.
    FAac.IdentPAF() = Identificacao();
    FAac.IdentPAF().Parametros = Parametros();
    // A control character other than a line break is refused too. The escape ends at the G because
    // that is no hexadecimal digit; a letter from A to F there would become part of it.
    FAac.IdentPAF().Parametros->Integracao = QStringLiteral("RETA\x1bGUARDA");
    EXPECT_EQ(Mensagem([&] { FAac.SalvarArquivo(); }), QStringLiteral("AAC: texto inválido em Parametros.Integracao"));
    EXPECT_EQ(Le(FArquivo), QByteArray("anterior"));
    FAac.IdentPAF() = Identificacao();
    // The identification is valid again, so the missing key is the only reason left to refuse.
    FChave.clear();
    EXPECT_EQ(Mensagem([&] { FAac.SalvarArquivo(); }), QStringLiteral("AAC: chave não informada"));
    EXPECT_EQ(Le(FArquivo), QByteArray("anterior"));
}

// Attached means owned by the printer component itself.
TEST(FscAACAnexado, OnlyAComponentOwnedByThePrinterIsAttached)
{
    TFscECF ecf;
    EXPECT_EQ(TFscAAC::Anexado(nullptr), nullptr);
    // A printer that owns no such component gives null, the same answer as no printer at all.
    EXPECT_EQ(TFscAAC::Anexado(&ecf), nullptr);
    TComponent dono;
    auto* alheio = new TFscAAC(&dono);
    // A component with another owner exists by now, so the lookup must go by owner and not simply
    // find any TFscAAC.
    EXPECT_EQ(TFscAAC::Anexado(&ecf), nullptr);
    auto* aac = new TFscAAC(&ecf);
    EXPECT_EQ(TFscAAC::Anexado(&ecf), aac);
    EXPECT_NE(TFscAAC::Anexado(&ecf), alheio);
    // Deleting the component must also take it off its owner's list; otherwise the next lookup
    // would return a pointer to freed memory.
    delete aac;
    EXPECT_EQ(TFscAAC::Anexado(&ecf), nullptr);
}

} // namespace
