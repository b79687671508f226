// Answer lines of the SAT device, its status and the status texts.
#include "fiscal/sat/FscSATResposta.h"

#include <gtest/gtest.h>

namespace {

// One raw answer line with the values it must yield. The field campos counts the entries after the
// split, which is the number of separators plus one, empty entries included.
struct CasoResposta {
    const char* nome;
    const char* linha;
    int sessao, retorno, erro;
    const char* mensagem;
    int codigoSEFAZ;
    const char* mensagemSEFAZ;
    int campos;
};

// Written by hand from the answer layouts of each command family.
const CasoResposta kRespostas[] = {
    { "activation, no error field", "123456|04000|Ativado corretamente|||Q1NS", 123456, 4000, 0, "Ativado corretamente",
        0, "", 6 },
    { "sale accepted, error field 0000", "123456|06000|0000|Emitido|||QmFz|x", 123456, 6000, 0, "Emitido", 0, "", 8 },
    { "sale refused with a rejection code", "77|06010|1999|Erro de validação do conteúdo: vMP||", 77, 6010, 1999,
        "Erro de validação do conteúdo: vMP", 0, "", 6 },
    { "tax authority code and message", "123456|04000|Mensagem|1234|Rejeicao", 123456, 4000, 0, "Mensagem", 1234,
        "Rejeicao", 5 },
    { "error field but too few fields: the whole line", "123456|04000|1999|Erro", 123456, 4000, 1999,
        "123456|04000|1999|Erro", 0, "", 4 },
    { "four digits with blanks count", "5|06001| 0000 |Código de ativação inválido||", 5, 6001, 0,
        "Código de ativação inválido", 0, "", 6 },
    { "three digits and a letter is the message", "5|07002|123A|x|y", 5, 7002, 0, "123A", 0, "y", 5 },
    { "five digits is the message", "5|07002|12345|x|y", 5, 7002, 0, "12345", 0, "y", 5 },
    { "cancellation accepted", "9|07000|0000|Cupom cancelado com sucesso|||PD94|20261212102900|CFe1|34.00||Q", 9, 7000,
        0, "Cupom cancelado com sucesso", 0, "", 12 },
    { "query", "19|08000|SAT em operação||", 19, 8000, 0, "SAT em operação", 0, "", 5 },
    { "end-to-end test", "20|09000|Emitido com sucesso|||PD94bWw=|20261212100000|000000|CFe35", 20, 9000, 0,
        "Emitido com sucesso", 0, "", 9 },
    { "session query not found", "5002|11003|Sessão não existe||", 5002, 11003, 0, "Sessão não existe", 0, "", 5 },
    { "network", "1|12000|Rede configurada com sucesso||", 1, 12000, 0, "Rede configurada com sucesso", 0, "", 5 },
    { "signature", "2|13004|CNPJ difere|0|", 2, 13004, 0, "CNPJ difere", 0, "", 5 },
    { "logs", "22|15000|Transferência completa|||MjAyNg==", 22, 15000, 0, "Transferência completa", 0, "", 6 },
    { "blocking codes", "6|16000|Equipamento SAT bloqueado com sucesso||", 6, 16000, 0,
        "Equipamento SAT bloqueado com sucesso", 0, "", 5 },
    { "certificate", "18|05000|Certificado transmitido com sucesso||", 18, 5000, 0,
        "Certificado transmitido com sucesso", 0, "", 5 },
    { "status head", "4|10000|Resposta com sucesso|||900004019|DHCP", 4, 10000, 0, "Resposta com sucesso", 0, "", 7 },
    { "update", "27|14000|Software atualizado com sucesso||", 27, 14000, 0, "Software atualizado com sucesso", 0, "",
        5 },
    { "unblocking", "9|17000|Equipamento SAT desbloqueado com sucesso||", 9, 17000, 0,
        "Equipamento SAT desbloqueado com sucesso", 0, "", 5 },
    { "activation code change", "24|18000|Código de ativação alterado com sucesso||", 24, 18000, 0,
        "Código de ativação alterado com sucesso", 0, "", 5 },
    { "not a number in the codes", "abc|x6000|m|c|s", 0, 0, 0, "m", 0, "s", 5 },
    { "no separator at all", "SAT sem resposta", 0, 0, 0, "SAT sem resposta", 0, "", 1 },
    { "empty line", "", 0, 0, 0, "", 0, "", 1 },
    { "only session and code", "12|06098", 12, 6098, 0, "12|06098", 0, "", 2 },
    { "quotes are plain text", "3|08000|\"SAT\" ok|0|\"x\"", 3, 8000, 0, "\"SAT\" ok", 0, "\"x\"", 5 },
};

// Fields 0 and 1 are session and return code. A third field of exactly four digits, blanks aside,
// is the error code and moves the message to field 3; 123A and 12345 are messages themselves. The
// table's lines of one, two and four fields give the whole line as message, though an error code
// such as 1999 is still read.
TEST(FscSATResposta, AnswerLinesSplitIntoTheSharedFields)
{
    // One object takes all lines in turn, so each must overwrite what the last one left: the row
    // with 1234 and Rejeicao is followed by one that expects 0 and an empty text.
    TFscSATResposta r;
    for (const CasoResposta& c : kRespostas) {
        r.SetRetornoStr(QString::fromUtf8(c.linha));
        EXPECT_EQ(r.RetornoStr(), QString::fromUtf8(c.linha)) << c.nome;
        EXPECT_EQ(r.numeroSessao(), c.sessao) << c.nome;
        // Codes are read as decimal numbers despite the leading zero, so 04000 is 4000; a text
        // such as x6000 gives 0.
        EXPECT_EQ(r.codigoDeRetorno(), c.retorno) << c.nome;
        EXPECT_EQ(r.codigoDeErro(), c.erro) << c.nome;
        // toStdString yields UTF-8, the encoding in which the table's accented texts are read.
        EXPECT_EQ(r.mensagemRetorno().toStdString(), c.mensagem) << c.nome;
        EXPECT_EQ(r.codigoSEFAZ(), c.codigoSEFAZ) << c.nome;
        EXPECT_EQ(r.mensagemSEFAZ().toStdString(), c.mensagemSEFAZ) << c.nome;
        EXPECT_EQ(r.RetornoLst().size(), c.campos) << c.nome;
    }
}

TEST(FscSATResposta, PayloadsStayAtTheirFixedPositionsAndClearForgetsEverything)
{
    TFscSATResposta r;
    // With the error field present the payload sits at index 6; the sample further down has no
    // error field and carries it at index 5. Code that reads payloads has to know which form the
    // command answers with.
    r.SetRetornoStr("123456|06000|0000|Emitido|||QmFz|x");
    EXPECT_EQ(r.RetornoLst()[6], "QmFz");
    EXPECT_EQ(QByteArray::fromBase64(r.RetornoLst()[6].toLatin1()), "Bas");
    // Empty fields between separators are entries too.
    EXPECT_EQ(r.RetornoLst()[4], "");
    EXPECT_EQ(r.RetornoLst()[5], "");

    r.SetRetornoStr("20|09000|Emitido com sucesso|||PD94bWw=|x");
    EXPECT_EQ(QByteArray::fromBase64(r.RetornoLst()[5].toLatin1()), "<?xml");

    // A new line replaces every field of the previous one.
    r.SetRetornoStr("1|04000|Mensagem|1234|Rejeicao");
    // Has no tax authority data, so 1234 and Rejeicao from the line before must be gone.
    r.SetRetornoStr("2|08000|ok||");
    EXPECT_EQ(r.codigoSEFAZ(), 0);
    EXPECT_EQ(r.mensagemSEFAZ(), "");
    r.Clear();
    // Clear leaves no entries at all, unlike an empty line, which splits into one empty entry.
    EXPECT_EQ(r.RetornoLst().size(), 0);
    EXPECT_EQ(r.codigoDeRetorno(), 0);
    EXPECT_EQ(r.RetornoStr(), "");
}

// A status answer of 28 fields, as the device lays it out.
QString Status28(const QString& estado)
{
    // The shared answer fields take indexes 0 to 4, the serial number is at 5 and the state closes
    // the line at 27. The argument must not contain a bar, or the count would no longer be 28 and
    // the fields would be read by another layout.
    return "4|10000|Resposta com sucesso|||900004019|IPFIX|10.0.0.7|00:1A:2B:3C:4D:5E|255.0.0.0|10.0.0.1|10.0.0.2|"
           "10.0.0.3|NAO_CONECTADO|medio|4 GB|12 KB|20261212100501|01.00.00|00.07|3526A|3526I|3526F|"
           "20261212100000|20261211080000|20260101|20310101|"
        + estado;
}

TEST(FscSATStatus, TwentyEightFieldsCarryTheLastCFeNumber)
{
    TFscSATResposta r;
    r.SetRetornoStr(Status28("2"));
    // Stops the test on a wrong count, because the number of fields decides which positions are
    // read below.
    ASSERT_EQ(r.RetornoLst().size(), 28);
    TFscSATStatus s;
    TFscSATStatusRede rede;
    // One call fills two objects: the network settings go to rede, the rest to the status. Each
    // address in the sample is different, so two swapped positions would show up.
    s.LerResposta(r.RetornoLst(), rede);
    EXPECT_EQ(rede.tipoLan, "IPFIX");
    EXPECT_EQ(rede.lanIP, "10.0.0.7");
    EXPECT_EQ(rede.lanMask, "255.0.0.0");
    EXPECT_EQ(rede.lanGW, "10.0.0.1");
    EXPECT_EQ(rede.lanDNS1, "10.0.0.2");
    EXPECT_EQ(rede.lanDNS2, "10.0.0.3");
    EXPECT_EQ(s.NSERIE(), "900004019");
    EXPECT_EQ(s.LAN_MAC(), "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(s.STATUS_LAN(), lanNAO_CONECTADO);
    EXPECT_EQ(s.NIVEL_BATERIA(), batMEDIO); // letter case ignored
    EXPECT_EQ(s.MT_TOTAL(), "4 GB");
    EXPECT_EQ(s.MT_USADA(), "12 KB");
    EXPECT_EQ(s.DH_ATUAL().ToQDateTime(), QDateTime(QDate(2026, 12, 12), QTime(10, 5, 1)));
    EXPECT_EQ(s.VER_SB(), "01.00.00");
    EXPECT_EQ(s.VER_LAYOUT(), "00.07");
    EXPECT_EQ(s.ULTIMO_CFe(), "3526A");
    EXPECT_EQ(s.LISTA_INICIAL(), "3526I");
    EXPECT_EQ(s.LISTA_FINAL(), "3526F");
    EXPECT_EQ(s.DH_CFe().ToQDateTime(), QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)));
    EXPECT_EQ(s.DH_ULTIMA().ToQDateTime(), QDateTime(QDate(2026, 12, 11), QTime(8, 0, 0)));
    // The certificate dates have eight digits here and fourteen in the next test; both forms must
    // give the day.
    EXPECT_EQ(s.CERT_EMISSAO().ToQDate(), QDate(2026, 1, 1));
    EXPECT_EQ(s.CERT_VENCIMENTO().ToQDate(), QDate(2031, 1, 1));
    // The device may send the state as a number: 2 is read as the enumerator with that value.
    EXPECT_EQ(s.ESTADO_OPERACAO(), opBLOQUEIO_CONTRIBUINTE);
}

TEST(FscSATStatus, TwentySevenFieldsHaveNoLastNumberAndShiftTheDates)
{
    // Without LISTA_FINAL: the dates start at 22 and the state is at 26.
    TFscSATResposta r;
    // Besides the missing field, this line carries the state as lower-case text and a battery
    // level that matches no known name.
    r.SetRetornoStr("4|10000|ok|||900004019|DHCP|1.1.1.1|MAC|M|G|D1|D2|CONECTADO|XPTO|4 GB|1 KB|20261212100501|"
                    "SB|LY|ULT|INI|20261212100000|20261211080000|20260101000000|20310101000000|bloqueio_sefaz");
    ASSERT_EQ(r.RetornoLst().size(), 27);
    TFscSATStatus s;
    TFscSATStatusRede rede;
    s.LerResposta(r.RetornoLst(), rede);
    EXPECT_EQ(s.LISTA_INICIAL(), "INI");
    EXPECT_EQ(s.LISTA_FINAL(), "");
    EXPECT_EQ(s.DH_CFe().ToQDateTime(), QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)));
    // Read by the 28-field positions, the expiry date would come from index 26, which holds the
    // state here, and the state from index 27, past the end of the list.
    EXPECT_EQ(s.CERT_VENCIMENTO().ToQDate(), QDate(2031, 1, 1));
    EXPECT_EQ(s.ESTADO_OPERACAO(), opBLOQUEIO_SEFAZ);
    // An unknown level falls back to the high one without any sign in the status, so batALTO does
    // not prove that the device reported it.
    EXPECT_EQ(s.NIVEL_BATERIA(), batALTO); // an unknown battery text
}

TEST(FscSATStatus, OperationStateNumbersOutsideTheEnumerationAreNeverCast)
{
    struct Caso {
        const char* estado;
        TFscSATEstadoOperacao esperado;
    };
    // Numbers 0 to 4 and the names are accepted, with blanks around them ignored. The rest falls
    // back to unblocked: 5 and 255 have no enumerator, 99999999999 does not fit a 32-bit integer,
    // and the empty text holds no state.
    const Caso casos[] = {
        { "0", opDESBLOQUEADO },
        { "4", opBLOQUEIO_DESATIVACAO },
        { " 3 ", opBLOQUEIO_AUTONOMO },
        { "5", opDESBLOQUEADO },
        { "255", opDESBLOQUEADO },
        { "99999999999", opDESBLOQUEADO },
        { "BLOQUEIO_AUTONOMO", opBLOQUEIO_AUTONOMO },
        { "", opDESBLOQUEADO },
    };
    for (const Caso& c : casos) {
        TFscSATResposta r;
        r.SetRetornoStr(Status28(QString::fromLatin1(c.estado)));
        TFscSATStatus s;
        TFscSATStatusRede rede;
        s.LerResposta(r.RetornoLst(), rede);
        // Compared as integers, so a failure prints plain numbers.
        EXPECT_EQ(int(s.ESTADO_OPERACAO()), int(c.esperado)) << c.estado;
        // A value outside the enumeration has an empty name, so this catches a stray number that
        // was cast after all.
        EXPECT_FALSE(TFscSATStatus::EstadoOperacaoToStr(s.ESTADO_OPERACAO()).isEmpty()) << c.estado;
    }
}

TEST(FscSATStatus, AnswerDates)
{
    struct Caso {
        const char* texto;
        QDateTime esperado; // invalid: no date
    };
    // Eight digits mean midnight of that day and fourteen add the time. A bad part voids the whole
    // date rather than being rounded or carried over: hour 25 does not become the next day, and 29
    // February passes in 2024 but not in 2026.
    const Caso casos[] = {
        { "20261212100501", QDateTime(QDate(2026, 12, 12), QTime(10, 5, 1)) },
        { " 20261212100501 ", QDateTime(QDate(2026, 12, 12), QTime(10, 5, 1)) },
        { "20260229", QDateTime() }, // no such day
        { "20240229", QDateTime(QDate(2024, 2, 29), QTime(0, 0)) },
        { "20261312000000", QDateTime() }, // month 13
        { "20261212250000", QDateTime() }, // hour 25
        { "", QDateTime() },
        { "abcd", QDateTime() },
    };
    for (const Caso& c : casos) {
        const TDateTime d = TFscSATStatus::DataDaResposta(QString::fromLatin1(c.texto));
        // The value 0 stands for no date, so callers have to test for it before showing the
        // result.
        if (c.esperado.isValid())
            EXPECT_EQ(d.ToQDateTime(), c.esperado) << c.texto;
        else
            EXPECT_EQ(d.Value(), 0.0) << c.texto;
    }
}

TEST(FscSATStatus, TextsOfTheThreeEnumerations)
{
    // Each conversion writes the flag both ways: after the failure with desligado, the valid Baixo
    // must set it back to true.
    bool ok = true;
    EXPECT_EQ(TFscSATStatus::StrToStatusLan(ok, "nao_conectado"), lanNAO_CONECTADO);
    EXPECT_TRUE(ok);
    // An unknown text still returns a real enumerator, here the connected state, so only the flag
    // tells a failure from a genuine answer.
    EXPECT_EQ(TFscSATStatus::StrToStatusLan(ok, "desligado"), lanCONECTADO);
    EXPECT_FALSE(ok);
    EXPECT_EQ(TFscSATStatus::StrToNivelBateria(ok, "Baixo"), batBAIXO);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TFscSATStatus::StrToEstadoOperacao(ok, "x"), opDESBLOQUEADO);
    EXPECT_FALSE(ok);
    EXPECT_EQ(TFscSATStatus::StatusLanToStr(lanNAO_CONECTADO), "NAO_CONECTADO");
    EXPECT_EQ(TFscSATStatus::NivelBateriaToStr(batMEDIO), "MEDIO");
    EXPECT_EQ(TFscSATStatus::EstadoOperacaoToStr(opBLOQUEIO_DESATIVACAO), "BLOQUEIO_DESATIVACAO");
    // A number without an enumerator gives an empty text instead of an error.
    EXPECT_EQ(TFscSATStatus::EstadoOperacaoToStr(TFscSATEstadoOperacao(9)), "");
}

TEST(FscSATErro, NotImplementedMessageCarriesOperationAndModel)
{
    const QString m = FscSATMsg::NaoImplementado("EnviarDadosVenda", "Não Definido");
    // Only the opening is fixed, including its blanks and line ends; what follows may change as
    // long as it holds no web address, which the next two checks cover.
    EXPECT_TRUE(m.startsWith("Procedure: EnviarDadosVenda \r\n não implementada para o SAT: Não Definido\r\n\r\n"
                             "Ajude no desenvolvimento do FscSAT. \r\n"));
    EXPECT_FALSE(m.contains("http"));
    EXPECT_FALSE(m.contains("www"));
}

} // namespace
