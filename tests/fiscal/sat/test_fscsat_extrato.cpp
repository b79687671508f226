// The CF-e extract base: options, the link to the SAT component, the layouts, the QR code text.
#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/FscSATExtratoClass.h"
#include "platform/sys/ProgramFolder.h"

#include <gtest/gtest.h>

namespace {

// Reads freshly built objects, so a changed default has to be changed here too. Nothing is linked
// yet: the SAT component is null and so is the logo.
TEST(FscSATExtrato, Defaults)
{
    TFscSATExtratoClass e;
    EXPECT_EQ(e.About(), "FscSATExtratoClass");
    EXPECT_EQ(e.Mask_qCom, ",0.0000");
    EXPECT_EQ(e.Mask_vUnCom, ",0.000");
    EXPECT_TRUE(e.ImprimeQRCode);
    EXPECT_FALSE(e.MostrarPreview);
    EXPECT_FALSE(e.MostrarSetup);
    EXPECT_EQ(e.NumCopias(), 1);
    EXPECT_EQ(e.SoftwareHouse, "Projeto Fsc");
    EXPECT_FALSE(e.Site.isEmpty());
    EXPECT_FALSE(e.Site.contains("http") || e.Site.contains("www"));
    EXPECT_EQ(e.Filtro, fiNenhum);
    EXPECT_EQ(e.MsgAppQRCode,
        "Consulte o QR Code pelo aplicativo  \"De olho na nota\", disponível na AppStore "
        "(Apple) e PlayStore (Android)");
    EXPECT_EQ(e.LayOut(), lCompleto);
    EXPECT_EQ(e.FscSAT(), nullptr);
    EXPECT_TRUE(e.PictureLogo().isNull());

    TFscSATExtratoFortesClass f;
    EXPECT_EQ(f.About(), "FscSATExtratoFortes ver: 0.1.0");
    EXPECT_EQ(f.LarguraBobina, 302);
    EXPECT_EQ(f.EspacoFinal, 0);
    EXPECT_EQ(f.Margens.Topo, 2);
    EXPECT_EQ(f.Margens.Esquerda, 2);
    EXPECT_EQ(f.Margens.Fundo, 4);
    EXPECT_EQ(f.Margens.Direita, 2);
}

TEST(FscSATExtrato, LinkToTheSATComponentBothWays)
{
    TFscSATExtratoClass e;
    TComponent outro;
    try {
        // The setter accepts a general component and checks its type at run time; a refusal leaves
        // the link null, as checked after the catch.
        e.SetFscSAT(&outro);
        FAIL();
    } catch (const EFscSATErro& err) {
        EXPECT_EQ(err.Message(), "FscSATExtrato.SAT deve ser do tipo TFscSAT");
    }
    EXPECT_EQ(e.FscSAT(), nullptr);

    TFscSAT sat1, sat2;
    e.SetFscSAT(&sat1);
    EXPECT_EQ(sat1.Extrato(), &e);
    // Moving to sat2 must also clear the pointer held by sat1, or both components would claim the
    // same extract.
    e.SetFscSAT(&sat2);
    EXPECT_EQ(sat1.Extrato(), nullptr);
    EXPECT_EQ(sat2.Extrato(), &e);

    TFscSATExtratoClass outroExtrato;
    // The same rule from the other side: the new extract takes the place of e, which loses its
    // link.
    sat2.SetExtrato(&outroExtrato);
    EXPECT_EQ(e.FscSAT(), nullptr);
    EXPECT_EQ(outroExtrato.FscSAT(), &sat2);

    {
        // Ends its life at the closing brace while still linked; without the clean-up, e would
        // keep a pointer to a destroyed object.
        TFscSAT temporario;
        e.SetFscSAT(&temporario);
    }
    // The SAT component went away: the link is gone with it.
    EXPECT_EQ(e.FscSAT(), nullptr);
}

TEST(FscSATExtrato, LayoutsAndTheDocumentsToPrint)
{
    TFscSATExtratoClass e;
    try {
        e.ImprimirExtrato();
        FAIL();
    } catch (const EFscSATErro& err) {
        EXPECT_EQ(err.Message(), "Componente FscSAT não atribuído");
    }
    TFscSAT sat;
    e.SetFscSAT(&sat);
    // The short layout comes first because the full one is the default: the last call then proves
    // that ImprimirExtrato sets it back.
    e.ImprimirExtratoResumido();
    EXPECT_EQ(e.LayOut(), lResumido);
    e.ImprimirExtratoCancelamento();
    EXPECT_EQ(e.LayOut(), lCancelamento);
    e.ImprimirExtrato();
    EXPECT_EQ(e.LayOut(), lCompleto);
    // The same pointer is expected: the extract prints the document held by the SAT component, not
    // a copy.
    EXPECT_EQ(e.CFe(), sat.CFe());
}

TEST(FscSATExtrato, QRCodeContent)
{
    // Month, day, hour, minute and second all have one digit, so the zero padding shows:
    // 20160304090507.
    const TDateTime momento = TDateTime::FromQDateTime(QDateTime(QDate(2016, 3, 4), QTime(9, 5, 7)));
    const QString chave = "35160361099008000141599000026310000100500297";
    struct Caso {
        const char* nome;
        double valor;
        const char* consumidor;
        const char* esperado;
    };
    // The value has two decimals, a point and no grouping: 1234567.891 gives 1234567.89, and
    // 12.345 gives 12.35. An anonymous sale leaves the consumer field empty between two bars, so
    // the signature keeps its position.
    const Caso casos[] = {
        { "anonymous sale", 12.5, "", "|20160304090507|12.50||ASSIN" },
        { "consumer trimmed", 12.5, "  12345678909 ", "|20160304090507|12.50|12345678909|ASSIN" },
        { "half a cent up as the decimal text reads", 12.345, "", "|20160304090507|12.35||ASSIN" },
        { "no thousands separator", 1234567.891, "", "|20160304090507|1234567.89||ASSIN" },
        { "zero", 0, "11222333000181", "|20160304090507|0.00|11222333000181|ASSIN" },
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TFscSATExtratoClass::CalcularConteudoQRCode(chave, momento, c.valor, c.consumidor, "ASSIN"),
            chave + c.esperado)
            << c.nome;
}

TEST(FscSATExtrato, FileNameOfTheExport)
{
    SetProgramFolder("/opt/tivenco");
    TFscSATExtratoClass e;
    // A bare name is trimmed and placed in the program folder; a name with its own folder stays as
    // given, and an empty one stays empty instead of turning into the folder alone.
    e.SetNomeArquivo(" extrato.pdf ");
    EXPECT_EQ(e.NomeArquivo(), "/opt/tivenco/extrato.pdf");
    e.SetNomeArquivo("/tmp/saida/extrato.pdf");
    EXPECT_EQ(e.NomeArquivo(), "/tmp/saida/extrato.pdf");
    e.SetNomeArquivo("");
    EXPECT_EQ(e.NomeArquivo(), "");
    // The expectations above do not stop the test, so this line is reached even when one fails.
    SetProgramFolder(QString());

    QImage logo(4, 4, QImage::Format_RGB32);
    logo.fill(Qt::red);
    e.SetPictureLogo(logo);
    // QImage shares its pixels until one side writes. This fill detaches logo, so a setter that
    // stored the image by value still holds red.
    logo.fill(Qt::blue);
    EXPECT_EQ(e.PictureLogo().pixelColor(0, 0), QColor(Qt::red)); // a copy, not the caller's picture
}

} // namespace
