// The request documents of the web services and the event model behind the event request.
#include "fiscal/nfce/FscDFeSSL.h"
#include "fiscal/nfce/dfePedidosNFe.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "fscnfe_support.h"
#include "platform/sys/DateTime.h"
#include "tests/support/DFeTeste.h"

#include <gtest/gtest.h>

using namespace dfeNFe;
using namespace dfeteste;

namespace {

using fscnfeteste::kChave;

using fscnfeteste::Mensagem;

// Schema check of a request; those that the authority wants signed are signed first.
QString ErrosDeSchema(const QByteArray& xml, const QString& schema, const QString& doc = {}, const QString& inf = {})
{
    // The result is empty when the document is valid and holds the validator's message otherwise,
    // so a test that compares it with an empty text prints the schema error on failure. The names
    // in doc and inf are the root element and the element to be signed; with doc empty the XML is
    // checked as it came.
    const TTestPki& pki = TTestPki::Instancia();
    TDFeSSL ssl;
    ssl.SetSSLLib(libOpenSSL);
    ssl.SetSenha(pki.Senha);
    ssl.SetArquivoPFX(pki.ECNPJ.ArquivoPfx);
    const QByteArray alvo = doc.isEmpty() ? xml : ssl.Assinar(xml, doc, inf);
    QString erro;
    return ssl.Validar(alvo, PastaSchemas() + schema, erro) ? QString() : erro;
}

TEST(EventoModelo, CodigosDescricoesETitulos)
{
    // Each row ties an event type to its code, its description in the XML and its title for
    // people. Rows with nullptr are types whose description raises, although they still have a
    // code and the title "Não Definido".
    const struct {
        TdfeTpEvento tipo;
        const char* codigo;
        const char* desc; // nullptr: raises
        const char* titulo;
    } casos[] = {
        { teCCe, "110110", "Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA" },
        { teCancelamento, "110111", "Cancelamento", "CANCELAMENTO DE NF-e" },
        { teManifDestOperNaoRealizada, "210240", "Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA" },
        { teEPECNFe, "110140", "EPEC", "EPEC" },
        { tePedProrrog2, "111501", "Pedido de Prorrogacao", "Pedido de Prorrogacao" },
        { teRegistroPassagemNFe, "610500", "Registro de Passagem NF-e", "REGISTRO DE PASSAGEM NF-e" },
        { teCTeAutorizado, "000000", "CT-e Autorizado", "CT-e Autorizado" },
        { tePrestDesacordo, "610110", nullptr, "Não Definido" },
        { teGTV, "110170", nullptr, "Não Definido" },
        { teMDFeAutorizado2, "310610", "MDF-e Autorizado", "MDF-e Autorizado" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        TInfEvento e;
        e.TpEvento = c.tipo;
        EXPECT_EQ(e.TipoEvento(), QString::fromLatin1(c.codigo));
        bool ok = false;
        // The code has to be unique among the types listed, or the way back would find another
        // one. That holds even for the code 000000 of teCTeAutorizado.
        EXPECT_EQ(StrToTpEvento(ok, e.TipoEvento()), c.tipo); // the code comes back as the same type
        EXPECT_TRUE(ok);
        if (c.desc)
            EXPECT_EQ(e.DescEvento(), QString::fromUtf8(c.desc));
        else
            EXPECT_EQ(Mensagem([&] { e.DescEvento(); }), QStringLiteral("Descrição do Evento não Implementado!"));
        // The title comes from a static function of the type alone and never raises for these
        // rows, unlike DescEvento. It is read as UTF-8 because several titles have accents.
        EXPECT_EQ(TInfEvento::DescricaoTipoEvento(c.tipo), QString::fromUtf8(c.titulo));
    }
}

TEST(EventoModelo, OrgaoDaChaveECondicaoDeUso)
{
    TInfEvento e;
    // With neither an explicit value nor a key there is nothing to take the agency from, so the
    // getter raises instead of returning zero.
    EXPECT_EQ(Mensagem([&] { e.cOrgao(); }), QStringLiteral("Campo cOrgao não informado"));
    e.Chave = kChave;
    // The agency is taken from the first two digits of the key, 35.
    EXPECT_EQ(e.cOrgao(), 35);
    // A value that was set wins over the one in the key: the key still starts with 35, but 91 is
    // returned. This is how an event can go to an agency other than the issuer's state.
    e.SetcOrgao(91);
    EXPECT_EQ(e.cOrgao(), 91);
    // The version was never assigned, so this is the default.
    EXPECT_EQ(e.VersaoEvento(), u"1.00");

    // An empty condition is replaced by the standard legal text. Anything else, such as "outra"
    // below, is kept as given.
    e.DetEvento.SetxCondUso(QString());
    EXPECT_TRUE(
        e.DetEvento.xCondUso().startsWith(QStringLiteral("A Carta de Correcao e disciplinada pelo paragrafo 1o-A")));
    EXPECT_TRUE(e.DetEvento.xCondUso().endsWith(QStringLiteral("III - a data de emissao ou de saida.")));
    e.DetEvento.SetxCondUso(QStringLiteral("outra"));
    EXPECT_EQ(e.DetEvento.xCondUso(), u"outra");
}

TEST(Pedidos, ConsultasSimplesByteAByteEValidasNoSchema)
{
    TConsStatServ sta;
    sta.tpAmb = taHomologacao;
    sta.cUF = 35;
    sta.Versao = QStringLiteral("4.00");
    EXPECT_TRUE(sta.GerarXML());
    // The whole text is compared because the order of the elements is part of the schema. The
    // environment is written as a number: 2 for taHomologacao here and 1 for taProducao in the
    // next request.
    EXPECT_EQ(sta.Gerador.ArquivoFormatoXML,
        QByteArray("<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                   "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>"));
    EXPECT_EQ(ErrosDeSchema(sta.Gerador.ArquivoFormatoXML, QStringLiteral("consStatServ_v4.00.xsd")), QString());

    TConsSitNFe sit;
    sit.tpAmb = taProducao;
    sit.chNFe = kChave;
    sit.Versao = QStringLiteral("4.00");
    EXPECT_TRUE(sit.GerarXML());
    EXPECT_EQ(sit.Gerador.ArquivoFormatoXML,
        QByteArray("<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>1</tpAmb>"
                   "<xServ>CONSULTAR</xServ><chNFe>35261212345678000195650010000001231123456784</chNFe></consSitNFe>"));
    EXPECT_EQ(ErrosDeSchema(sit.Gerador.ArquivoFormatoXML, QStringLiteral("consSitNFe_v4.00.xsd")), QString());
    // The file name is built from the access key, so each note queried gets its own file. The
    // receipt query below does the same with the receipt number.
    EXPECT_EQ(sit.ObterNomeArquivo(), kChave + QStringLiteral("-ped-sit.xml"));

    TConsReciNFe rec;
    rec.tpAmb = taHomologacao;
    rec.nRec = QStringLiteral("351000000000123");
    rec.Versao = QStringLiteral("4.00");
    EXPECT_TRUE(rec.GerarXML());
    EXPECT_EQ(rec.Gerador.ArquivoFormatoXML,
        QByteArray("<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                   "<nRec>351000000000123</nRec></consReciNFe>"));
    EXPECT_EQ(ErrosDeSchema(rec.Gerador.ArquivoFormatoXML, QStringLiteral("consReciNFe_v4.00.xsd")), QString());
    EXPECT_EQ(rec.ObterNomeArquivo(), u"351000000000123-ped-rec.xml");
}

TEST(Pedidos, InutilizacaoIdAnoEAlertas)
{
    // The Id is ID, the state 35, the year 24, the 14 digits of the CNPJ, the model 65, the series
    // in three digits (001) and both numbers in nine (000000010 and 000000020). That makes
    // 2+2+2+14+2+3+9+9 = 43 characters, the length checked below.
    const QByteArray esperado = "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                                "<infInut Id=\"ID35241234567800019565001000000010000000020\"><tpAmb>2</tpAmb>"
                                "<xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano><CNPJ>12345678000195</CNPJ>"
                                "<mod>65</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>20</nNFFin>"
                                "<xJust>Numeracao pulada por falha</xJust></infInut></inutNFe>";
    // The year may come with four digits or with two, and both must give the same request.
    for (int ano : { 2024, 24 }) {
        SCOPED_TRACE(ano);
        TinutNFe inu;
        inu.tpAmb = taHomologacao;
        inu.cUF = 35;
        inu.ano = ano;
        // The punctuation is taken off before the CNPJ goes into the Id and into its element; left
        // in, it would make the Id too long.
        inu.CNPJ = QStringLiteral("12.345.678/0001-95");
        inu.modelo = 65;
        inu.serie = 1;
        inu.nNFIni = 10;
        inu.nNFFin = 20;
        inu.xJust = QStringLiteral("Numeracao pulada por falha");
        inu.Versao = QStringLiteral("4.00");
        EXPECT_TRUE(inu.GerarXML()) << inu.Gerador.ListaDeAlertas.join(u'|').toStdString();
        EXPECT_EQ(inu.IDInutilizacao.size(), 43);
        // Generating changes the object: the field itself is cut to two digits, so a caller that
        // needs 2024 afterwards has to keep its own copy.
        EXPECT_EQ(inu.ano, 24);
        EXPECT_EQ(inu.Gerador.ArquivoFormatoXML, esperado);
        // The file name is the Id without its two leading letters.
        EXPECT_EQ(inu.ObterNomeArquivo(), u"35241234567800019565001000000010000000020-ped-inu.xml");
    }
    TinutNFe inu;
    inu.cUF = 35;
    inu.ano = 24;
    inu.CNPJ = QStringLiteral("1234567800019"); // 13 digits
    inu.modelo = 65;
    inu.serie = 1;
    // The range runs backwards, from 30 to 20, so this request has two faults and both must be
    // reported.
    inu.nNFIni = 30;
    inu.nNFFin = 20;
    inu.xJust = QStringLiteral("Numeracao pulada por falha");
    inu.Versao = QStringLiteral("4.00");
    EXPECT_FALSE(inu.GerarXML());
    // One digit missing from the CNPJ makes the Id one character short, 42 instead of 43. It is
    // not padded to hide the fault.
    EXPECT_EQ(inu.IDInutilizacao.size(), 42);
    // A bad request still produces its XML. The return value and the list of alerts are what tell
    // the caller not to send it.
    EXPECT_FALSE(inu.Gerador.ArquivoFormatoXML.isEmpty()); // still written
    const QString alertas = inu.Gerador.ListaDeAlertas.join(u'|');
    EXPECT_TRUE(alertas.contains(QStringLiteral("ID de inutilização inválido"))) << alertas.toStdString();
    EXPECT_TRUE(alertas.contains(QStringLiteral("O numero final não pode ser menor que o inicial")));
}

TEST(Pedidos, InutilizacaoAssinadaValidaNoSchema)
{
    TinutNFe inu;
    inu.tpAmb = taHomologacao;
    inu.cUF = 35;
    inu.ano = 2026;
    inu.CNPJ = QStringLiteral("12345678000195");
    inu.modelo = 65;
    inu.serie = 1;
    inu.nNFIni = 10;
    inu.nNFFin = 20;
    inu.xJust = QStringLiteral("Numeracao pulada por falha");
    inu.Versao = QStringLiteral("4.00");
    ASSERT_TRUE(inu.GerarXML());
    // The request is signed on infInut before validation. The year was given as 2026, so this also
    // checks that the reduced form, 26, satisfies the schema.
    EXPECT_EQ(ErrosDeSchema(inu.Gerador.ArquivoFormatoXML, QStringLiteral("inutNFe_v4.00.xsd"),
                  QStringLiteral("inutNFe"), QStringLiteral("infInut")),
        QString());
}

// Events carry a date with a time zone offset. The fixture fixes how that offset is found, so the
// expected -03:00 does not depend on the zone of the machine running the tests.
class EventoTeste : public ::testing::Test {
protected:
    void SetUp() override { TimeZoneConf().SetModoDeteccao(tzDFE); }
    // The mode is a global setting and goes back to the system's zone, or the dates of later tests
    // would change.
    void TearDown() override { TimeZoneConf().SetModoDeteccao(tzSistema); }
    // Fills a batch with one complete cancellation and returns a reference to the event inside it.
    // A test can then change the type or the key before generating, and read the Id afterwards;
    // the reference is good for as long as ev exists.
    TInfEvento& Cancelamento(TEventoNFe& ev, const QString& autor)
    {
        ev.idLote = 1;
        ev.Versao = QStringLiteral("1.00");
        TInfEvento& e = ev.AdicionarEvento().InfEvento;
        e.TpEvento = teCancelamento;
        e.tpAmbiente = taHomologacao;
        e.CNPJ = autor;
        e.Chave = kChave;
        // A TDateTime holds the day in its whole part and the time in its fraction, so the two are
        // simply added.
        e.DataEvento = EncodeDate(2026, 12, 12) + EncodeTime(10, 20, 30, 0);
        e.nSeqEvento = 1;
        e.DetEvento.nProt = QStringLiteral("135260000000001");
        e.DetEvento.xJust = QStringLiteral("Venda cancelada pelo cliente");
        // Text of another event type is put in on purpose: it must not appear in the cancellation,
        // and the correction letter test uses it as its content.
        e.DetEvento.xCorrecao = QStringLiteral("nao pertence ao cancelamento");
        return e;
    }
};

TEST_F(EventoTeste, CancelamentoByteAByteEValidoNoSchema)
{
    // The key is a constant written by hand, so its check digit is tested first. A wrong one would
    // otherwise show up below as a puzzling failure of the event.
    ASSERT_TRUE(ValidarChave(kChave));
    TEventoNFe ev;
    TInfEvento& e = Cancelamento(ev, QStringLiteral("12345678000195"));
    EXPECT_TRUE(ev.GerarXML()) << ev.Gerador.ListaDeAlertas.join(u'|').toStdString();
    // The Id is ID, the code 110111, the 44 digits of the key and the sequence in two digits, 01:
    // 2+6+44+2 = 54 characters. It is filled in during GerarXML, so it can be read only after that
    // call.
    EXPECT_EQ(e.Id, u"ID1101113526121234567800019565001000000123112345678401");
    EXPECT_EQ(e.Id.size(), 54);
    // The event is kept apart from its envelope because it serves twice: inside the expected
    // batch, and alone as the text to be signed.
    const QByteArray evento = "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
                              "<infEvento Id=\"ID1101113526121234567800019565001000000123112345678401\">"
                              "<cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>12345678000195</CNPJ>"
                              "<chNFe>35261212345678000195650010000001231123456784</chNFe>"
                              "<dhEvento>2026-12-12T10:20:30-03:00</dhEvento><tpEvento>110111</tpEvento>"
                              "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
                              "<descEvento>Cancelamento</descEvento><nProt>135260000000001</nProt>"
                              "<xJust>Venda cancelada pelo cliente</xJust></detEvento></infEvento></evento>";
    EXPECT_EQ(ev.Gerador.ArquivoFormatoXML,
        "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>" + evento
            + "</envEvento>");
    // The name takes the batch number, 1, and a suffix that depends on the event type.
    EXPECT_EQ(ev.ObterNomeArquivo(teCancelamento), u"1-can-eve.xml");
    // Each event is signed by itself, then put back into the batch.
    const TTestPki& pki = TTestPki::Instancia();
    TDFeSSL ssl;
    ssl.SetSSLLib(libOpenSSL);
    ssl.SetSenha(pki.Senha);
    ssl.SetArquivoPFX(pki.ECNPJ.ArquivoPfx);
    QByteArray assinado = ssl.Assinar(evento, QStringLiteral("evento"), QStringLiteral("infEvento"));
    // The signer puts an XML declaration in front. It has to go, because a declaration in the
    // middle of envEvento would make the batch malformed.
    assinado = assinado.mid(assinado.indexOf("<evento"));
    EXPECT_EQ(ErrosDeSchema("<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>"
                      + assinado + "</envEvento>",
                  QStringLiteral("envEventoCancNFe_v1.00.xsd")),
        QString());
}

TEST_F(EventoTeste, AutorPorQuantidadeDeDigitos)
{
    // The number of digits chooses the element: 14 gives CNPJ, 11 gives CPF, any other count tried
    // here gives none. The 12-digit author passes without an alert, while the last row has the
    // right length but wrong check digits and so makes GerarXML return false.
    const struct {
        const char* autor;
        const char* trecho; // what stands between tpAmb and chNFe
        bool ok;
    } casos[] = {
        { "12345678000195", "<CNPJ>12345678000195</CNPJ>", true },
        { "52998224725", "<CPF>52998224725</CPF>", true },
        { "123456789012", "", true }, // 12 digits: neither
        { "12345678000100", "<CNPJ>12345678000100</CNPJ>", false },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.autor);
        TEventoNFe ev;
        Cancelamento(ev, QString::fromLatin1(c.autor));
        EXPECT_EQ(ev.GerarXML(), c.ok) << ev.Gerador.ListaDeAlertas.join(u'|').toStdString();
        // The expected piece is glued between its two neighbours, so the row with an empty piece
        // proves that chNFe follows tpAmb directly.
        EXPECT_TRUE(ev.Gerador.ArquivoFormatoXML.contains(QByteArray("<tpAmb>2</tpAmb>") + c.trecho + "<chNFe>"));
    }
}

TEST_F(EventoTeste, CartaDeCorrecaoSemCondicaoLevaOTextoFixo)
{
    TEventoNFe ev;
    TInfEvento& e = Cancelamento(ev, QStringLiteral("12345678000195"));
    // Changing the type alone is enough to change the detail group: the correction text is now
    // written and the reason, still filled in, is left out.
    e.TpEvento = teCCe;
    EXPECT_TRUE(ev.GerarXML()) << ev.Gerador.ListaDeAlertas.join(u'|').toStdString();
    // The condition of use was never set here, so the generator supplies the standard text by
    // itself.
    EXPECT_TRUE(ev.Gerador.ArquivoFormatoXML.contains(
        "<descEvento>Carta de Correcao</descEvento><xCorrecao>nao pertence ao cancelamento</xCorrecao>"
        "<xCondUso>A Carta de Correcao e disciplinada"));
    EXPECT_FALSE(ev.Gerador.ArquivoFormatoXML.contains("<xJust>"));
    EXPECT_EQ(ev.ObterNomeArquivo(teCCe), u"1-cce.xml");
    // Types without a file name of their own raise instead of falling back to a general one.
    EXPECT_EQ(Mensagem([&] { ev.ObterNomeArquivo(teGTV); }),
        QStringLiteral("Obter nome do arquivo de Evento não Implementado!"));
}

TEST_F(EventoTeste, DetalheDoEPECPeloModeloDaChave)
{
    // The model is digits 21 and 22 of the key, 55 here and 65 in kChave. Changing it also changes
    // the check digit, from 4 to 1, which is why the key is validated first.
    const QString chave55 = QStringLiteral("35261212345678000195550010000001231123456781");
    ASSERT_TRUE(ValidarChave(chave55));
    const QByteArray autor = "<cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>Tivenco 1.0</verAplic>"
                             "<dhEmi>2026-12-12T09:15:00-03:00</dhEmi><tpNF>1</tpNF><IE>110042490114</IE>";
    // For model 55 the totals go inside dest and include vST. For model 65 they follow dest and
    // vST is absent, as is the recipient's IE even when one is given. A consumer without a
    // document, or with a document but no UF, leaves out the whole dest group.
    const struct {
        const char* caso;
        QString chave;
        const char* uf;
        const char* doc;
        const char* estrangeiro;
        const char* ie;
        QByteArray resto; // what follows the author's group
    } casos[] = {
        { "NF-e, destinatário com CNPJ e IE", chave55, "SP", "11.222.333/0001-81", "", "123456789",
            "<dest><UF>SP</UF><CNPJ>11222333000181</CNPJ><IE>123456789</IE><vNF>150.00</vNF><vICMS>18.00</vICMS>"
            "<vST>0.00</vST></dest>" },
        { "NF-e, estrangeiro", chave55, "EX", "", "AB12345", "",
            "<dest><UF>EX</UF><idEstrangeiro>AB12345</idEstrangeiro><vNF>150.00</vNF><vICMS>18.00</vICMS>"
            "<vST>0.00</vST></dest>" },
        { "NFC-e, consumidor identificado", kChave, "SP", "529.982.247-25", "", "123456789",
            "<dest><UF>SP</UF><CPF>52998224725</CPF></dest><vNF>150.00</vNF><vICMS>18.00</vICMS>" },
        { "NFC-e, consumidor sem documento", kChave, "SP", "", "", "", "<vNF>150.00</vNF><vICMS>18.00</vICMS>" },
        { "NFC-e, documento sem UF", kChave, "", "52998224725", "", "", "<vNF>150.00</vNF><vICMS>18.00</vICMS>" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        TEventoNFe ev;
        TInfEvento& e = Cancelamento(ev, QStringLiteral("12345678000195"));
        e.TpEvento = teEPECNFe;
        e.Chave = c.chave;
        TDetEvento& d = e.DetEvento;
        d.cOrgaoAutor = 35;
        d.tpAutor = taEmpresaEmitente;
        d.verAplic = QStringLiteral("Tivenco 1.0");
        // The emission time, 09:15, is not the 10:20:30 of the event, so a mix-up of the two dates
        // would show in dhEmi.
        d.dhEmi = EncodeDate(2026, 12, 12) + EncodeTime(9, 15, 0, 0);
        d.tpNF = tnSaida;
        d.IE = QStringLiteral("110042490114");
        d.dest.UF = QLatin1String(c.uf);
        // The document may come with punctuation; its digits decide between CNPJ and CPF, as
        // 529.982.247-25 becoming CPF 52998224725 shows.
        d.dest.CNPJCPF = QLatin1String(c.doc);
        d.dest.idEstrangeiro = QLatin1String(c.estrangeiro);
        d.dest.IE = QLatin1String(c.ie);
        // Whole numbers go in and two decimals come out: 150 is written as 150.00 and 18 as 18.00.
        d.vNF = 150;
        d.vICMS = 18;
        EXPECT_TRUE(ev.GerarXML()) << ev.Gerador.ListaDeAlertas.join(u'|').toStdString();
        const QByteArray& xml = ev.Gerador.ArquivoFormatoXML;
        const qsizetype ini = xml.indexOf("<detEvento");
        // The closing tag has 12 characters, so this index is just past it and the slice below
        // holds the complete group.
        const qsizetype fim = xml.indexOf("</detEvento>") + 12;
        EXPECT_EQ(xml.mid(ini, fim - ini),
            "<detEvento versao=\"1.00\"><descEvento>EPEC</descEvento>" + autor + c.resto + "</detEvento>");
        // Unlike the cancellation, whose name has the batch number, this file is named after the
        // key of the note.
        EXPECT_EQ(ev.ObterNomeArquivo(teEPECNFe), c.chave + QStringLiteral("-ped-epec.xml"));
    }
}

TEST(Pedidos, LoteEnviNFe)
{
    // One note has an XML declaration and the other has none. Inside the batch both must start at
    // NFe, so the first loses its declaration.
    const QByteArray n1
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><a/></NFe>";
    const QByteArray n2 = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><b/></NFe>";
    // The batch number is text, so the zeros in "0012" are kept. Version 4.00 in synchronous mode
    // writes indSinc with 1.
    EXPECT_EQ(TextoEnviNFe(QStringLiteral("4.00"), QStringLiteral("0012"), true, true, { n1, n2 }),
        QByteArray("<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>0012</idLote>"
                   "<indSinc>1</indSinc><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><a/></NFe>"
                   "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><b/></NFe></enviNFe>"));
    // This call has version 2.00 and both flags false, and the indSinc element is absent
    // altogether rather than written as 0.
    EXPECT_EQ(TextoEnviNFe(QStringLiteral("2.00"), QStringLiteral("7"), false, false, { n2 }),
        QByteArray("<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><idLote>7</idLote>"
                   "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><b/></NFe></enviNFe>"));

    // A signed note in a batch is what the authority's schema accepts.
    const TTestPki& pki = TTestPki::Instancia();
    TDFeSSL ssl;
    ssl.SetSSLLib(libOpenSSL);
    ssl.SetSenha(pki.Senha);
    ssl.SetArquivoPFX(pki.ECNPJ.ArquivoPfx);
    // The signed note arrives with a declaration in front, as the signer writes it, so this also
    // runs the removal on real output. Nothing in the note may change on the way in, since its
    // signature covers the content.
    const QByteArray lote = TextoEnviNFe(QStringLiteral("4.00"), QStringLiteral("1"), true, true,
        { ssl.Assinar(Nota(), QStringLiteral("NFe"), QStringLiteral("infNFe")) });
    QString erro;
    EXPECT_TRUE(ssl.Validar(lote, PastaSchemas() + QStringLiteral("enviNFe_v4.00.xsd"), erro)) << erro.toStdString();
}

} // namespace

namespace {

TEST(Pedidos, InutilizacaoEEventoLidosDeVolta)
{
    // The request and the reply stand side by side with no common root, so the text is not a
    // well-formed document. The reader has to find each group by its name.
    const QByteArray texto = "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                             "<infInut Id=\"ID35261234567800019565001000000010000000020\"><tpAmb>2</tpAmb>"
                             "<xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>26</ano><CNPJ>12345678000195</CNPJ>"
                             "<mod>65</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>20</nNFFin>"
                             "<xJust>Numeracao pulada por falha</xJust></infInut></inutNFe>"
                             "<retInutNFe versao=\"4.00\"><infInut><tpAmb>2</tpAmb><cStat>102</cStat>"
                             "<nProt>135260000000100</nProt></infInut></retInutNFe>";
    TinutNFe inu;
    EXPECT_TRUE(inu.LerXMLFromString(texto));
    EXPECT_EQ(inu.IDInutilizacao, u"ID35261234567800019565001000000010000000020");
    EXPECT_EQ(inu.Versao, u"4.00");
    EXPECT_EQ(inu.nNFFin, 20);
    EXPECT_EQ(inu.xJust, u"Numeracao pulada por falha");
    // Both groups contain an infInut. The status and protocol belong to the reply and go to
    // RetInutNFe, while the fields checked above come from the request.
    EXPECT_EQ(inu.RetInutNFe.cStat, 102);
    EXPECT_EQ(inu.RetInutNFe.nProt, u"135260000000100");

    TEventoNFe ev;
    const QByteArray evento
        = "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111"
          "3526121234567800019565001000000123112345678401\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb>"
          "<CNPJ>12345678000195</CNPJ><chNFe>35261212345678000195650010000001231123456784</chNFe>"
          "<dhEvento>2026-12-12T10:20:30-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
          "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
          "<nProt>135260000000001</nProt><xJust>Venda cancelada pelo cliente</xJust></detEvento></infEvento>"
          "</evento><retEvento versao=\"1.00\"><infEvento><cStat>135</cStat><nProt>135260000000099</nProt>"
          "</infEvento></retEvento></procEventoNFe>";
    EXPECT_TRUE(ev.LerXMLFromString(evento));
    // An assertion, because the lines below index the first event and would read past the end of
    // an empty list.
    ASSERT_EQ(ev.Evento.size(), 1u);
    // The type is found again from the code 110111 in the text.
    EXPECT_EQ(ev.Evento[0]->InfEvento.TpEvento, teCancelamento);
    EXPECT_EQ(ev.Evento[0]->InfEvento.DetEvento.xJust, u"Venda cancelada pelo cliente");
    EXPECT_EQ(ev.Evento[0]->RetInfEvento.cStat, 135);
    // There are two protocols in the text: 135260000000001 is the note's, inside the detail, and
    // 135260000000099 is the one given to the event in the reply. The reader must not mix them up.
    EXPECT_EQ(ev.Evento[0]->RetInfEvento.nProt, u"135260000000099");
}

} // namespace
