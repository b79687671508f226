// The VidaLink benefit client: the text alignment of its requests, the answer readers over
// hand-written bytes (1252, positions in bytes), and the exchanges against the simulated client:
// the requests byte for byte, the refusals, an answer to another exchange, a silent client.
#include "checkout/unitVidaLink.h"
#include "platform/sys/Clock.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/GTestUi.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/FarmaciaSimTeste.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Builds an answer file's bytes from lines joined by '\n': each line is encoded through ToAnsi and
// closed with CR LF. Empty pieces are dropped, so a trailing '\n' adds no line, while a line made
// of blanks is kept.
QByteArray Crlf1252(const QString& linhas)
{
    QByteArray r;
    for (const QString& l : linhas.split(QLatin1Char('\n')))
        if (!l.isEmpty())
            r += ToAnsi(l) + "\r\n";
    return r;
}

// Forty characters of message, blanks to the right.
QString M40(const char* t)
{
    // The padding is counted after decoding from UTF-8, in characters. leftJustified does not cut,
    // so a text over 40 characters would push all the fields after the message out of place.
    return QString::fromUtf8(t).leftJustified(40, QLatin1Char(' '));
}

// Runs AlinhaString over a table of hand-worked results, then over three alignment letters it must
// refuse. TScriptedDialogs holds the dialogs expected, so the refusals can be checked without a
// user.
TEST(VidaLinkAlinhaString, CasosEscritosAMao)
{
    struct Caso {
        const char* texto;
        int tamanho;
        // alinha 'D' puts the filling on the left and 'E' on the right, in either letter case;
        // preenche is the filling character; retira 'S' also drops the dots and commas, 'N' keeps
        // them.
        char alinha, preenche, retira;
        const char* esperado;
    };
    // Outer blanks go before the filling: "  12  " to 4 becomes "0012". With 'S', " 1.234,5 "
    // becomes "12345" and then "00012345". A text that is too long keeps its first characters, so
    // thirteen digits to 12 lose the last one. Under 'E', "abcdef" to 4 also comes back in
    // capitals.
    const Caso casos[] = {
        { "123", 6, 'D', '0', 'N', "000123" },
        { "123", 6, 'd', '0', 'N', "000123" },
        { "ab", 4, 'e', '*', 'N', "ab**" },
        { "  12  ", 4, 'D', '0', 'N', "0012" },
        { " 1.234,5 ", 8, 'D', '0', 'S', "00012345" },
        { "1.2", 4, 'D', '0', 'N', "01.2" },
        { "abcdef", 4, 'E', ' ', 'N', "ABCD" },
        { "abc", 3, 'D', '0', 'N', "abc" },
        { "1234567890123", 12, 'D', '0', 'S', "123456789012" },
    };
    TScriptedDialogs dialogos;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(TPBMVidaLink::AlinhaString(QString::fromUtf8(c.texto), c.tamanho, QLatin1Char(c.alinha),
                      QLatin1Char(c.preenche), QLatin1Char(c.retira)),
            QString::fromUtf8(c.esperado));
    }
    // A letter that is neither D nor E shows one dialog and gives an empty text. The dialog is
    // queued before the call because it opens inside it. In Qt an empty string equals QString(),
    // so the comparison accepts either.
    for (char outro : { 'C', 'x', ' ' }) {
        dialogos.Expect(mtCustom, "Problemas na funcao AlinhaString");
        EXPECT_EQ(
            TPBMVidaLink::AlinhaString(QStringLiteral("12"), 4, QLatin1Char(outro), QLatin1Char('0'), QLatin1Char('N')),
            QString());
    }
    EXPECT_EQ(dialogos.Pending(), 0);
}

// A consultation answer laid out by hand: sequence 0042, member name with accents in 1252.
QByteArray ConsultaAMao(const QString& medicamentos)
{
    // The header has fixed widths: sequence 4, function 2, answer code 2, message 40,
    // authorisation 12, CNPJ 14, plan 8, member code 30, name 40, type 1, which makes 153 bytes.
    // The type is therefore at byte 152, counting from 0.
    const QString primeira = QStringLiteral("004212OK") + M40("AUTORIZACAO OK") + QStringLiteral("000000001234")
        + QStringLiteral("11222333000181") + QStringLiteral("PLANO001") + QStringLiteral("CONV-77").leftJustified(30)
        + QString::fromUtf8("JOSÉ DA CONCEIÇÃO").leftJustified(40) + QStringLiteral("2");
    // The encoding matters for the last field: in UTF-8 the letters É, Ç and Ã would take two
    // bytes each and move the type from byte 152 to 155.
    return Crlf1252(primeira + QLatin1Char('\n') + medicamentos);
}

// Reads one answer with a header and two medicines and checks each field. The second medicine
// carries text where numbers belong, to show that a bad field reads 0 without disturbing its
// neighbours.
TEST(VidaLinkResposta, ConsultaCampoACampo)
{
    TSolicitacao s;
    // A value left from an earlier exchange. The answer carries no NSU, so the reader has to clear
    // the field itself.
    s.NSU_Autorizacao = QStringLiteral("velho");
    CarregaConsultaVidaLink(
        // EAN, quantity, average, selling, cash and receivable prices, subsidy and refund in
        // cents, then the two percentages in hundredths.
        ConsultaAMao(QStringLiteral("7891234000019"
                                    "02"
                                    "0001990"
                                    "0001099"
                                    "0001200"
                                    "0000050"
                                    "0000030"
                                    "0000500"
                                    "01250"
                                    "00750\n"
                                    "   \n"
                                    "7891234000026"
                                    "03"
                                    "0001990"
                                    "ABC1234"
                                    "0000000"
                                    "0000000"
                                    "0000000"
                                    "0000000"
                                    "XX100"
                                    "01000\n")),
        s);
    EXPECT_EQ(s.Sequencia, "0042");
    EXPECT_EQ(s.Id_Funcao, "12");
    EXPECT_EQ(s.Cod_Rdsposta, "OK");
    EXPECT_EQ(s.Mensagem, M40("AUTORIZACAO OK"));
    EXPECT_EQ(s.Autorizacao, "000000001234");
    EXPECT_EQ(s.CNPJ, "11222333000181");
    EXPECT_EQ(s.Plano_Convenio, "PLANO001");
    EXPECT_EQ(s.Cod_Conveniado, QStringLiteral("CONV-77").leftJustified(30));
    // Accented letters are one byte each: the fields after the name stay in place.
    EXPECT_EQ(s.Nome_Conveniado, QString::fromUtf8("JOSÉ DA CONCEIÇÃO").leftJustified(40));
    EXPECT_EQ(s.Tipo_Autorizacao, "2");
    EXPECT_EQ(s.NSU_Autorizacao, "");
    // The line of three blanks between the medicines is skipped and makes no item. The assertion
    // stops the test before Items(1) could be read from a shorter list.
    ASSERT_EQ(s.Count(), 2);
    const TMedicamentos& a = s.Items(0);
    EXPECT_EQ(a.Ean, "7891234000019");
    EXPECT_EQ(a.Qtd_Autorizada, 2);
    // The file holds cents and Raw() counts ten-thousandths, so 0001990 becomes 1990 x 100 =
    // 199000.
    EXPECT_EQ(a.Preco_Medio.Raw(), 199000); // 19.90
    EXPECT_EQ(a.Preco_Venda.Raw(), 109900);
    EXPECT_EQ(a.Preco_AVista.Raw(), 120000);
    EXPECT_EQ(a.Preco_AReceber.Raw(), 5000);
    EXPECT_EQ(a.Valor_Subsidio.Raw(), 3000);
    EXPECT_EQ(a.Valor_Reembolso.Raw(), 50000);
    // Hundredths of a percent: 01250 / 100 = 12.5.
    EXPECT_DOUBLE_EQ(a.Percentual_Repos, 12.5);
    EXPECT_DOUBLE_EQ(a.Percentual_VidaLink, 7.5);
    const TMedicamentos& b = s.Items(1);
    EXPECT_EQ(b.Qtd_Autorizada, 3);
    EXPECT_EQ(b.Preco_Medio.Raw(), 199000);
    // A price that is no number, and a percentage, read 0.
    EXPECT_EQ(b.Preco_Venda.Raw(), 0);
    EXPECT_DOUBLE_EQ(b.Percentual_Repos, 0);
    // The field after the unreadable "XX100" is still taken from its own position: 01000 / 100 =
    // 10.
    EXPECT_DOUBLE_EQ(b.Percentual_VidaLink, 10.0);
}

// Gives the reader answers that stop early. What lies past the end of a line must read as an empty
// text or 0, and a field cut in the middle keeps the characters it has.
TEST(VidaLinkResposta, LinhasCurtasNaoLemAlemDoFim)
{
    struct Caso {
        const char* nome;
        QByteArray bytes;
        // Each case brings its own checks, run on a fresh TSolicitacao after the reading, so
        // nothing passes from one case to the next.
        std::function<void(const TSolicitacao&)> confere;
    };
    const Caso casos[] = {
        { "so a sequencia", "0042\r\n",
            [](const TSolicitacao& s) {
                EXPECT_EQ(s.Sequencia, "0042");
                EXPECT_EQ(s.Cod_Rdsposta, "");
                EXPECT_EQ(s.Autorizacao, "");
                EXPECT_EQ(s.Count(), 0);
            } },
        { "cabecalho cortado na autorizacao", "004212OK" + QByteArray(40, ' ') + "000000\r\n",
            [](const TSolicitacao& s) {
                // Six of the twelve digits arrived: they are kept as they are, with no filling.
                EXPECT_EQ(s.Autorizacao, "000000");
                EXPECT_EQ(s.CNPJ, "");
                EXPECT_EQ(s.Tipo_Autorizacao, "");
            } },
        { "medicamento so com EAN e um digito", "0042\r\n78912340000190\r\n",
            [](const TSolicitacao& s) {
                // Inside a lambda the assertion leaves just the lambda, which is enough to keep
                // Items(0) from being read on an empty list.
                ASSERT_EQ(s.Count(), 1);
                EXPECT_EQ(s.Items(0).Ean, "7891234000019");
                EXPECT_EQ(s.Items(0).Qtd_Autorizada, 0);
                EXPECT_EQ(s.Items(0).Preco_Medio.Raw(), 0);
                EXPECT_DOUBLE_EQ(s.Items(0).Percentual_VidaLink, 0);
            } },
        { "sem CR e sem LF final", "0042\n789",
            [](const TSolicitacao& s) {
                // A bare LF ends the header and the end of the bytes ends the medicine. An EAN of
                // three characters still makes an item.
                ASSERT_EQ(s.Count(), 1);
                EXPECT_EQ(s.Items(0).Ean, "789");
            } },
        { "vazio", "",
            [](const TSolicitacao& s) {
                EXPECT_EQ(s.Sequencia, "");
                EXPECT_EQ(s.Count(), 0);
            } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TSolicitacao s;
        CarregaConsultaVidaLink(c.bytes, s);
        c.confere(s);
    }
}

// ComprovanteVidaLink reads a sale's answer in two ways. For an accepted sale (true) the header
// line is left out and the rest is split at "@"; for a refused one (false) the lines come back
// whole, header included.
TEST(VidaLinkResposta, ComprovanteDaVenda)
{
    // The two "@" in a row stand for a blank line of the receipt, which must survive as an empty
    // entry.
    const QByteArray aceita = Crlf1252(QStringLiteral("000113OK") + M40("VENDA CONFIRMADA") + QStringLiteral("\n")
        + QString::fromUtf8("COMPROVANTE@AUTORIZAÇÃO 1234@@FIM\n"));
    EXPECT_EQ(ComprovanteVidaLink(aceita, true),
        QStringList({ "COMPROVANTE", QString::fromUtf8("AUTORIZAÇÃO 1234"), "", "FIM" }));
    const QByteArray recusada
        = Crlf1252(QStringLiteral("000113NK") + M40("AUTORIZACAO JA UTILIZADA") + "\nOUTRA LINHA\n");
    EXPECT_EQ(ComprovanteVidaLink(recusada, false),
        QStringList({ QStringLiteral("000113NK") + M40("AUTORIZACAO JA UTILIZADA"), "OUTRA LINHA" }));
    // A receipt ending in "@" has no empty last line; none at all gives none.
    EXPECT_EQ(ComprovanteVidaLink("000113OK\r\nA@B@\r\n", true), QStringList({ "A", "B" }));
    EXPECT_EQ(ComprovanteVidaLink("000113OK\r\n", true), QStringList());
}

// ---- Exchanges against the simulated client

class TrocaVidaLink : public ::testing::Test {
protected:
    // Prepares a temporary program folder, short waits, a fixed random seed and a simulated client
    // with one known authorisation. If the folder check fails, GoogleTest does not run the test
    // body.
    void SetUp() override
    {
        ASSERT_TRUE(FProg.isValid());
        SetProgramFolder(FProg.path());
        ScaleSleeps(0.01);
        // The request sequence is drawn from the random source, so a fixed seed lets a test work
        // out the expected number.
        SetRandomSeed(4321);
        Vl.Pasta_Envio = FCli.Envio();
        Vl.Pasta_Resposta = FCli.Resposta();
        Vl.LimiteResposta = 2000;
        // The script is written before the client starts, so its first exchange already finds the
        // authorisation. Prices are in cents: venda=1099 is read as Raw() 109900.
        FCli.Roteiro("autorizacao 000000001234 nome=MARIA;plano=PLANO001;conveniado=C1;cnpj=11222333000181\n"
                     "medicamento 000000001234 7891234000019 qtd=2;medio=1990;venda=1099;reembolso=500\n"
                     "comprovante 000000001234 CUPOM VIDALINK@AUT 1234@@FIM\n");
        FCli.Inicia();
    }
    void TearDown() override
    {
        // The sleep scale and the program folder are not held by the fixture, so they are put back
        // here for the tests that follow.
        ScaleSleeps(1);
        SetProgramFolder(QString());
    }
    // Writes the script back whole with the new lines at its end, so the authorisation set up in
    // SetUp stays known. Empty bytes change nothing.
    void Acrescenta(const QByteArray& linhas) { FCli.Roteiro(FCli.Ler("roteiro") + linhas); }
    QStringList Envio() const { return QDir(FCli.Envio()).entryList(QDir::Files); }

    QTemporaryDir FProg;
    farmaciateste::Cliente FCli;
    TPBMVidaLink Vl;
    TScriptedDialogs FDialogos;
};

TEST_F(TrocaVidaLink, ConsultaComPontoEnviaDozeDigitosComASequenciaDoTeste)
{
    // The dot is dropped and the number filled to twelve digits: "1.234" goes out as 000000001234.
    ASSERT_TRUE(Vl.VerificaAutorizacao(QStringLiteral("1.234")));
    EXPECT_EQ(FDialogos.Records().size(), 0);
    const QByteArray teste = FCli.Pedido(1);
    // Four digits of sequence, the function 11 and CR LF. The consultation that follows, function
    // 12, must repeat the same sequence.
    ASSERT_EQ(teste.size(), 8);
    EXPECT_EQ(teste.mid(4), "11\r\n");
    EXPECT_EQ(FCli.Pedido(2), teste.left(4) + "12000000001234\r\n");
    EXPECT_EQ(Vl.Solicitacao.Autorizacao, "000000001234");
    EXPECT_EQ(Vl.Solicitacao.Nome_Conveniado, QStringLiteral("MARIA").leftJustified(40));
    ASSERT_EQ(Vl.Solicitacao.Count(), 1);
    EXPECT_EQ(Vl.Solicitacao.Items(0).Preco_Venda.Raw(), 109900);
    // The random source gives the sequence: the same seed, the same sequence.
    SetRandomSeed(4321);
    // The draw is repeated from the same seed, so it matches as long as nothing else draws between
    // SetUp and the first request. A number under 1000 gets zeros in front to fill four digits.
    EXPECT_EQ(teste.left(4),
        TPBMVidaLink::AlinhaString(
            QString::number(Random(9999)), 4, QLatin1Char('D'), QLatin1Char('0'), QLatin1Char('N'))
            .toLatin1());
}

TEST_F(TrocaVidaLink, TrezeDigitosViramOsDozePrimeiros)
{
    // The script knows the number already cut to twelve digits. Without this entry the client
    // would refuse the consultation as not found.
    Acrescenta("autorizacao 123456789012 nome=JOAO\n");
    ASSERT_TRUE(Vl.VerificaAutorizacao(QStringLiteral("1234567890123")));
    EXPECT_EQ(FCli.Pedido(2).mid(4), "12123456789012\r\n");
}

TEST_F(TrocaVidaLink, RecusasDaConsulta)
{
    struct Caso {
        const char* nome;
        const char* numero;
        QByteArray roteiro;
        QStringList mensagens;
        // How far the call gets: 0 when the number is refused before sending, 1 when the test
        // exchange fails, 2 when the consultation itself is refused.
        int pedidos;
    };
    // With another sequence two dialogs come up, and the second ends after "\r\r" with no message,
    // because an answer to another exchange must not lend its text.
    const Caso casos[] = {
        { "letra", "12a4", "", { QString::fromUtf8("Número inválido !") }, 0 },
        { "recusada", "1234", "CONSULTA recusa=AUTORIZACAO CANCELADA\n",
            { QStringLiteral("Erro no retorno da consulta: \r\r") + M40("AUTORIZACAO CANCELADA") }, 2 },
        { "desconhecida", "999", "",
            { QStringLiteral("Erro no retorno da consulta: \r\r") + M40("AUTORIZACAO NAO ENCONTRADA") }, 2 },
        { "outra sequencia", "1234", "CONSULTA sequencia=9999\n",
            { QString::fromUtf8("Numero de seqüência da consulta inválida !"),
                QStringLiteral("Erro no retorno da consulta: \r\r") },
            2 },
        { "teste recusado", "1234", "TESTE recusa=FORA DO AR\n", { "Servidor VIDALINK INATIVO !" }, 1 },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The client counts requests over the whole test, so each case compares the difference.
        const int antes = FCli.Pedidos();
        // Earlier lines are not cleared here. The table relies on a directive such as CONSULTA
        // recusa= serving one exchange, since the next case expects a different message.
        Acrescenta(c.roteiro);
        // This text is global and outlives a call; it is cleared so a case cannot inherit the
        // message of the one before.
        gMensagemVidaLink.clear();
        for (const QString& m : c.mensagens)
            FDialogos.Expect(mtCustom, m);
        EXPECT_FALSE(Vl.VerificaAutorizacao(QString::fromUtf8(c.numero)));
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(FCli.Pedidos() - antes, c.pedidos);
        // A refusal must leave no request file behind in the sending folder.
        EXPECT_TRUE(Envio().isEmpty()) << Envio().join(' ').toStdString();
    }
}

TEST_F(TrocaVidaLink, ClienteMudoPerguntaSeContinuaEDesistirEARecusa)
{
    // Shorter than in SetUp because the limit runs out twice: once before the Yes and once more
    // before the No.
    Vl.LimiteResposta = 300;
    Acrescenta("TESTE semresposta\n");
    const QString pergunta = QString::fromUtf8("O cliente VIDALINK não respondeu. Continuar aguardando?");
    // Yes waits for another whole limit and then asks again; No gives up, which ends in the same
    // message as a refused test.
    FDialogos.Expect(mtConfirmation, pergunta, mbYes)
        .Expect(mtConfirmation, pergunta, mbNo)
        .Expect(mtCustom, "Servidor VIDALINK INATIVO !");
    EXPECT_FALSE(Vl.VerificaAutorizacao(QStringLiteral("1234")));
    EXPECT_EQ(FDialogos.Pending(), 0);
    // The waiting flag is global and has to be down again on the giving-up path too.
    EXPECT_FALSE(gAguardaRespostaVidaLink);
}

TEST_F(TrocaVidaLink, VendaEnviaOsItensELeOComprovante)
{
    // The sale takes its medicines from the consultation held in Solicitacao, so this call must
    // come first.
    ASSERT_TRUE(Vl.VerificaAutorizacao(QStringLiteral("1234")));
    Acrescenta("VENDA lento=5\n");
    ASSERT_TRUE(Vl.ConfirmaVenda(QStringLiteral("1"), QStringLiteral("1234"), Vl.Solicitacao.Autorizacao));
    // The third request follows directly on the two of the consultation. After 0001 and the
    // function 13, the arguments "1", "1234" and the authorisation are filled to 4, 6 and 12
    // digits. The second line is the EAN followed by the quantity 02.
    EXPECT_EQ(FCli.Pedido(3), "0001130001001234000000001234\r\n789123400001902\r\n");
    // Written slowly, the answer is still read whole.
    EXPECT_EQ(Vl.Solicitacao.ComprovanteVinculado, QStringList({ "CUPOM VIDALINK", "AUT 1234", "", "FIM" }));
    EXPECT_EQ(FCli.Ler("vendas"), "000000001234;0001;001234\n");

    // The same authorisation again: the client refuses; its whole answer is the receipt list.
    FDialogos.Expect(mtCustom, QStringLiteral("Problemas no retorno da venda !\r\r") + M40("AUTORIZACAO JA UTILIZADA"));
    EXPECT_FALSE(Vl.ConfirmaVenda(QStringLiteral("1"), QStringLiteral("1235"), Vl.Solicitacao.Autorizacao));
    // A refused sale replaces the earlier receipt with the client's own lines, so the old one
    // cannot be printed again by mistake.
    EXPECT_EQ(Vl.Solicitacao.ComprovanteVinculado,
        QStringList({ QStringLiteral("000113NK") + M40("AUTORIZACAO JA UTILIZADA") }));
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST_F(TrocaVidaLink, VendaSemMedicamentosNaoEnviaNada)
{
    // No consultation was made, so the list of medicines is empty and the sale stops before the
    // first request.
    FDialogos.Expect(mtCustom, "Nenhum produto vendido !");
    EXPECT_FALSE(Vl.ConfirmaVenda(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("000000001234")));
    EXPECT_EQ(FCli.Pedidos(), 0);
}

// An answer that cannot be removed would be taken for the next exchange's: nothing is sent, the
// consultation held stays, and once the folder is sound again the same call goes through.
TEST_F(TrocaVidaLink, RespostaQueNaoSaiDaPastaNaoDeixaContinuar)
{
    ASSERT_TRUE(Vl.VerificaAutorizacao(QStringLiteral("1234")));
    // Taken after the consultation, so the later comparison shows that neither refused call sent
    // anything.
    const int pedidos = FCli.Pedidos();
    // A folder under an answer's name: no removal takes it while it holds something.
    const QString preso = QDir(FCli.Resposta()).filePath(QStringLiteral("Venda.txt"));
    ASSERT_TRUE(QDir().mkpath(preso + QStringLiteral("/dentro")));
    const QString problema = QStringLiteral("Problemas ao excluir o arquivo: \r") + preso;
    const QString naoContinua = QString::fromUtf8("Não é possível continuar !");

    // The first dialog names the file that would not go, the second tells that the operation
    // stops.
    FDialogos.Expect(mtCustom, problema).Expect(mtCustom, naoContinua);
    EXPECT_FALSE(Vl.ConfirmaVenda(QStringLiteral("1"), QStringLiteral("1234"), Vl.Solicitacao.Autorizacao));
    EXPECT_EQ(FDialogos.Pending(), 0);
    // The consultation is blocked as well, although the name that is stuck belongs to a sale's
    // answer.
    FDialogos.Expect(mtCustom, problema).Expect(mtCustom, naoContinua);
    EXPECT_FALSE(Vl.VerificaAutorizacao(QStringLiteral("1234")));
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FCli.Pedidos(), pedidos);
    EXPECT_TRUE(Envio().isEmpty()) << Envio().join(' ').toStdString();
    EXPECT_EQ(FCli.Ler("vendas"), "");
    // The refused consultation must not have emptied the one already held: the sale below still
    // needs its item.
    ASSERT_EQ(Vl.Solicitacao.Count(), 1);
    EXPECT_EQ(Vl.Solicitacao.Autorizacao, "000000001234");

    ASSERT_TRUE(QDir(preso).removeRecursively());
    ASSERT_TRUE(Vl.ConfirmaVenda(QStringLiteral("1"), QStringLiteral("1234"), Vl.Solicitacao.Autorizacao));
    EXPECT_EQ(FCli.Ler("vendas"), "000000001234;0001;001234\n");
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST(VidaLinkPastas, DoArquivoDoTerminalOuAbaixoDoPrograma)
{
    QTemporaryDir prog;
    // Set before the client object is built, because the expected folders lie below it. The
    // temporary folder is empty, so the default PDV01 applies.
    SetProgramFolder(prog.path());
    TPBMVidaLink padrao;
    EXPECT_EQ(padrao.Pasta_Envio, prog.path() + "/PDV01/ENVIO");
    EXPECT_EQ(padrao.Pasta_Resposta, prog.path() + "/PDV01/RESPOSTA");
    // Reset while the temporary folder still exists, so no later test is left with the path of a
    // deleted one.
    SetProgramFolder(QString());
}

} // namespace
