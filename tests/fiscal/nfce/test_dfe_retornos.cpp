// The authority's answers read into objects: a table of answers written by hand, and every
// prefix of each (a cut answer) read without a crash.
#include "fiscal/nfce/dfeRetornosNFe.h"
#include "platform/sys/DateTime.h"

#include <gtest/gtest.h>

using namespace dfeNFe;

namespace {

// The access key shared by the answers below: state 35, year and month 2612, the CNPJ, model 65,
// series 001, number 000000123, emission type 1, code 12345678 and check digit 4. It is kept as
// bytes to be joined into the XML, and turned into a QString where a field is compared.
const QByteArray kChaveRetorno = "35261212345678000195650010000001231123456784";

const QByteArray kStatus
    = "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
      "<verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo>"
      "<cUF>35</cUF><dhRecbto>2026-12-12T10:20:30-03:00</dhRecbto><tMed>1</tMed>"
      "<dhRetorno>2026-12-12T11:00:00-03:00</dhRetorno><xObs>Tudo certo</xObs></retConsStatServ>";

// The receipt date stands beside infRec and not inside it, yet the test expects to find it in
// infRec.dhRecbto.
const QByteArray kRecibo
    = "<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
      "<verAplic>SP_NFCE</verAplic><cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo>"
      "<cUF>35</cUF><dhRecbto>2026-12-12T10:20:30-03:00</dhRecbto><infRec><nRec>351000000000123</nRec>"
      "<tMed>2</tMed></infRec></retEnviNFe>";

// Builds one protocol, with the Id made of ID and nProt. The tests call it again with the same
// arguments to get the exact bytes expected in XMLprotNFe, so a change here alters both the input
// and the expected value.
QByteArray Prot(const char* chave, const char* nProt, int cStat)
{
    return QByteArray("<protNFe versao=\"4.00\"><infProt Id=\"ID") + nProt
        + "\"><tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><chNFe>" + chave
        + "</chNFe><dhRecbto>2026-12-12T10:20:31-03:00</dhRecbto><nProt>" + nProt
        + "</nProt><digVal>ZGln</digVal><cStat>" + QByteArray::number(cStat)
        + "</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
          "</infProt></protNFe>";
}

// Puts two protocols in the answer whatever cStat is, so that a test can tell whether the reader
// drops them because of the status and not because they are absent. The second key is for note
// number 124 and the first for 123.
QByteArray Lote(int cStat)
{
    return "<retConsReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
           "<verAplic>SP_NFCE</verAplic><nRec>351000000000123</nRec><cStat>"
        + QByteArray::number(cStat)
        + "</cStat><xMotivo>x</xMotivo><cUF>35</cUF><dhRecbto>2026-12-12T10:20:31-03:00</dhRecbto>"
        + Prot(kChaveRetorno, "135260000000001", 100)
        + Prot("35261212345678000195650010000001241123456780", "135260000000002", 100) + "</retConsReciNFe>";
}

// Builds an event together with its result. Both parts have an infEvento, so a reader must keep
// them apart: xJust is only in the request, and cStat 135 only in the result. seq must have two
// digits, as it closes the Id whole while nSeqEvento takes the second digit alone: "02" gives 2.
// dest is inserted as raw XML and may be empty.
QByteArray ProcEvento(const char* tipo, const char* seq, const char* dest)
{
    return QByteArray(
               "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><evento versao=\"1.00\">"
               "<infEvento Id=\"ID")
        + tipo + kChaveRetorno + seq + "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>12345678000195</CNPJ><chNFe>"
        + kChaveRetorno + "</chNFe><dhEvento>2026-12-12T10:30:00-03:00</dhEvento><tpEvento>" + tipo
        + "</tpEvento><nSeqEvento>" + QByteArray::number(seq[1] - '0')
        + "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
          "<descEvento>Cancelamento</descEvento><nProt>135260000000001</nProt><xJust>Venda cancelada pelo "
          "cliente</xJust>"
          "</detEvento></infEvento></evento><retEvento versao=\"1.00\"><infEvento "
          "Id=\"ID135260000000099\"><tpAmb>2</tpAmb>"
          "<verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento "
          "registrado</xMotivo><chNFe>"
        + kChaveRetorno + "</chNFe><tpEvento>" + tipo + "</tpEvento><xEvento>Cancelamento</xEvento><nSeqEvento>"
        + QByteArray::number(seq[1] - '0') + "</nSeqEvento>" + dest
        + "<dhRegEvento>2026-12-12T10:30:01-03:00</dhRegEvento><nProt>135260000000099</nProt></infEvento></retEvento>"
          "</procEventoNFe>";
}

// The caller passes the protocol and events in resto as ready XML, which goes in just before the
// root closes.
QByteArray Situacao(int cStat, const QByteArray& resto)
{
    return "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
           "<verAplic>SP_NFCE</verAplic><cStat>"
        + QByteArray::number(cStat)
        + "</cStat><xMotivo>x</xMotivo><cUF>35</cUF><dhRecbto>2026-12-12T10:40:00-03:00</dhRecbto>" + "<chNFe>"
        + kChaveRetorno + "</chNFe>" + resto + "</retConsSitNFe>";
}

const QByteArray kInutilizacao
    = "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut>"
      "<tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><cStat>102</cStat>"
      "<xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>26</ano>"
      "<CNPJ>12345678000195</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>20</nNFFin>"
      "<dhRecbto>2026-12-12T10:50:00-03:00</dhRecbto><nProt>135260000000100</nProt></infInut>"
      "</retInutNFe>";

// Here the result comes without the event that was sent, and there are two levels of status: 128
// for the batch and 135 for the event inside it.
QByteArray RetEnvEvento(const QByteArray& dest)
{
    return "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
           "versao=\"1.00\"><idLote>7</idLote><tpAmb>2</tpAmb>"
           "<verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de Evento "
           "Processado</xMotivo>"
           "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao>"
           "<cStat>135</cStat><xMotivo>Evento registrado</xMotivo><chNFe>"
        + kChaveRetorno + "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento</xEvento><nSeqEvento>1</nSeqEvento>"
        + dest
        + "<dhRegEvento>2026-12-12T10:30:01-03:00</dhRegEvento><nProt>135260000000099</nProt>"
          "<chNFePend>35261212345678000195650010000001241123456780</chNFePend></infEvento></retEvento></retEnvEvento>";
}

// Loads the text into the reader and runs the method it is given. The method is a parameter
// because its name is LerXml in some classes and LerXML in another. The object is not reset here,
// so a caller that passes the same one twice also tests what the read method clears.
template <typename R> bool LerRetorno(R& r, const QByteArray& texto, bool (R::*metodo)())
{
    r.Leitor.Arquivo = texto;
    return (r.*metodo)();
}

TEST(Retornos, StatusELoteRecebido)
{
    TRetConsStatServ sta;
    ASSERT_TRUE(LerRetorno(sta, kStatus, &TRetConsStatServ::LerXml));
    EXPECT_EQ(sta.versao, u"4.00");
    EXPECT_EQ(sta.tpAmb, taHomologacao);
    EXPECT_EQ(sta.cStat, 107);
    EXPECT_EQ(sta.cUF, 35);
    EXPECT_EQ(sta.tMed, 1);
    // The offset does not shift the value: 10:20:30-03:00 is read as 10:20:30, not as 13:20:30 in
    // UTC.
    EXPECT_EQ(sta.dhRecbto, EncodeDate(2026, 12, 12) + EncodeTime(10, 20, 30, 0));
    EXPECT_EQ(sta.dhRetorno, EncodeDate(2026, 12, 12) + EncodeTime(11, 0, 0, 0));
    EXPECT_EQ(sta.xObs, u"Tudo certo");

    TretEnvNFe env;
    ASSERT_TRUE(LerRetorno(env, kRecibo, &TretEnvNFe::LerXml));
    EXPECT_EQ(env.cStat, 103);
    EXPECT_EQ(env.infRec.nRec, u"351000000000123");
    EXPECT_EQ(env.infRec.tMed, 2);
    EXPECT_EQ(env.infRec.dhRecbto, EncodeDate(2026, 12, 12) + EncodeTime(10, 20, 30, 0));

    TRetConsStatServ outro;
    EXPECT_FALSE(LerRetorno(outro, kRecibo, &TRetConsStatServ::LerXml)); // another answer's root
    // The receipt does hold a cStat of 103, so 0 shows that nothing was read after the root failed
    // to match.
    EXPECT_EQ(outro.cStat, 0);
}

TEST(Retornos, ProtocolosDoLoteSoComLoteProcessado)
{
    TRetConsReciNFe rec;
    ASSERT_TRUE(LerRetorno(rec, Lote(104), &TRetConsReciNFe::LerXML));
    ASSERT_EQ(rec.ProtNFe.size(), 2);
    EXPECT_EQ(rec.ProtNFe[0].chNFe, QString::fromLatin1(kChaveRetorno));
    EXPECT_EQ(rec.ProtNFe[0].nProt, u"135260000000001");
    EXPECT_EQ(rec.ProtNFe[0].cStat, 100);
    EXPECT_EQ(rec.ProtNFe[0].digVal, u"ZGln");
    // The protocol is also kept as the original text, byte for byte, and not written again from
    // the fields.
    EXPECT_EQ(rec.ProtNFe[0].XMLprotNFe, Prot(kChaveRetorno, "135260000000001", 100));
    EXPECT_EQ(rec.ProtNFe[1].nProt, u"135260000000002");

    // Uses rec again while it still holds two protocols. Status 105 has to leave the list empty,
    // although the answer carries the same two, so old entries must go and new ones must be
    // ignored. The read itself still returns true.
    ASSERT_TRUE(LerRetorno(rec, Lote(105), &TRetConsReciNFe::LerXML));
    EXPECT_EQ(rec.cStat, 105);
    EXPECT_TRUE(rec.ProtNFe.isEmpty());
}

TEST(Retornos, SituacaoProtocoloCancelamentoEEventos)
{
    TRetConsSitNFe sit;
    ASSERT_TRUE(LerRetorno(sit, Situacao(100, Prot(kChaveRetorno, "135260000000001", 100)), &TRetConsSitNFe::LerXml));
    EXPECT_EQ(sit.protNFe.nProt, u"135260000000001");
    EXPECT_EQ(sit.protNFe.cStat, 100);
    EXPECT_EQ(sit.XMLprotNFe, Prot(kChaveRetorno, "135260000000001", 100));
    EXPECT_TRUE(sit.procEventoNFe.empty());

    TRetConsSitNFe desconhecida;
    // Status 217 comes with a full protocol in the answer, and the reader must leave it out: the
    // fields stay at their defaults and the raw text stays empty.
    ASSERT_TRUE(
        LerRetorno(desconhecida, Situacao(217, Prot(kChaveRetorno, "135260000000001", 100)), &TRetConsSitNFe::LerXml));
    EXPECT_EQ(desconhecida.cStat, 217);
    EXPECT_TRUE(desconhecida.protNFe.nProt.isEmpty());
    EXPECT_EQ(desconhecida.protNFe.cStat, 0);
    EXPECT_TRUE(desconhecida.XMLprotNFe.isEmpty());

    TRetConsSitNFe cancelada;
    // With status 101 the protocol of the authorisation is still read, along with the two events
    // in the order they appear.
    ASSERT_TRUE(LerRetorno(cancelada,
        Situacao(101,
            Prot(kChaveRetorno, "135260000000001", 100)
                + ProcEvento("110111", "01", "<CNPJDest>11222333000181</CNPJDest>") + ProcEvento("110110", "02", "")),
        &TRetConsSitNFe::LerXml));
    EXPECT_EQ(cancelada.protNFe.nProt, u"135260000000001");
    // Asserted before the indexing below, which would go out of range if an event were missing.
    ASSERT_EQ(cancelada.procEventoNFe.size(), 2u);
    const TRetEventoNFe& e1 = *cancelada.procEventoNFe[0].RetEventoNFe;
    EXPECT_EQ(e1.InfEvento.TpEvento, teCancelamento);
    EXPECT_EQ(e1.InfEvento.DetEvento.xJust, u"Venda cancelada pelo cliente");
    ASSERT_EQ(e1.retEvento.size(), 1);
    EXPECT_EQ(e1.retEvento[0].RetInfEvento.cStat, 135);
    // Comes from the result half of the event, while xJust above comes from the request half; both
    // have to end up in the same object.
    EXPECT_EQ(e1.retEvento[0].RetInfEvento.CNPJDest, u"11222333000181");
    // 14 is the length of <procEventoNFe, so the stored text has to begin at the event's own tag
    // and not at the root of the answer.
    EXPECT_EQ(e1.XML.left(14), QByteArray("<procEventoNFe"));
    const TRetEventoNFe& e2 = *cancelada.procEventoNFe[1].RetEventoNFe;
    EXPECT_EQ(e2.InfEvento.TpEvento, teCCe);
    EXPECT_EQ(e2.InfEvento.nSeqEvento, 2);
}

TEST(Retornos, InutilizacaoEEventos)
{
    TRetInutNFe inu;
    ASSERT_TRUE(LerRetorno(inu, kInutilizacao, &TRetInutNFe::LerXml));
    EXPECT_EQ(inu.cStat, 102);
    EXPECT_EQ(inu.Modelo, 65);
    EXPECT_EQ(inu.nNFFin, 20);
    EXPECT_EQ(inu.nProt, u"135260000000100");

    TRetEventoNFe eve;
    ASSERT_TRUE(LerRetorno(eve, RetEnvEvento("<CPFDest>52998224725</CPFDest>"), &TRetEventoNFe::LerXml));
    EXPECT_EQ(eve.idLote, 7);
    // The status of the batch, which must not be overwritten by the 135 of the event nested in it.
    EXPECT_EQ(eve.cStat, 128);
    ASSERT_EQ(eve.retEvento.size(), 1);
    const TRetInfEvento& r = eve.retEvento[0].RetInfEvento;
    EXPECT_EQ(r.cStat, 135);
    EXPECT_EQ(r.tpEvento, teCancelamento);
    EXPECT_EQ(r.CNPJDest, u"52998224725"); // the CPF when there is no CNPJ
    EXPECT_EQ(r.chNFePend, QStringList { QStringLiteral("35261212345678000195650010000001241123456780") });
    EXPECT_EQ(r.dhRegEvento, EncodeDate(2026, 12, 12) + EncodeTime(10, 30, 1, 0));

    // An event without any result: False, but the event itself is read.
    QByteArray soEvento = ProcEvento("110111", "01", "");
    // Cuts at the first <retEvento, which also takes away the closing tag of procEventoNFe. The
    // reader therefore has to find the event without a closed root.
    soEvento = soEvento.left(soEvento.indexOf("<retEvento"));
    TRetEventoNFe sem;
    EXPECT_FALSE(LerRetorno(sem, soEvento, &TRetEventoNFe::LerXml));
    EXPECT_EQ(sem.InfEvento.Chave, QString::fromLatin1(kChaveRetorno));
    EXPECT_EQ(sem.InfEvento.DetEvento.nProt, u"135260000000001");
}

// The return values are ignored on purpose: a cut answer may or may not be accepted, and what
// counts is that reading it ends without a crash.
TEST(Retornos, RespostaCortadaEmQualquerByteNuncaDerruba)
{
    const QByteArray respostas[]
        = { kStatus, kRecibo, Lote(104), Situacao(101, Prot(kChaveRetorno, "1", 100) + ProcEvento("110111", "01", "")),
              kInutilizacao, RetEnvEvento("") };
    for (const QByteArray& inteira : respostas) {
        // Runs from 0 to the full size inclusive, so the empty text and the whole answer are tried
        // too. Each prefix goes to the seven readers, which means that they also meet answers with
        // a root that is not theirs. New objects are made each time so that nothing carries over
        // from a longer or shorter prefix.
        for (qsizetype n = 0; n <= inteira.size(); ++n) {
            // A copy of exactly n bytes, so that reading past it is seen by the sanitizers.
            const QByteArray cortada(inteira.constData(), n);
            TRetConsStatServ a;
            LerRetorno(a, cortada, &TRetConsStatServ::LerXml);
            TretEnvNFe b;
            LerRetorno(b, cortada, &TretEnvNFe::LerXml);
            TRetConsReciNFe c;
            LerRetorno(c, cortada, &TRetConsReciNFe::LerXML);
            TRetConsSitNFe d;
            LerRetorno(d, cortada, &TRetConsSitNFe::LerXml);
            TRetInutNFe e;
            LerRetorno(e, cortada, &TRetInutNFe::LerXml);
            TRetEventoNFe f;
            LerRetorno(f, cortada, &TRetEventoNFe::LerXml);
            TRetCancNFe g;
            LerRetorno(g, cortada, &TRetCancNFe::LerXml);
        }
    }
    // Hostile content: entity declarations are plain text to these readers, never expanded.
    TRetConsStatServ h;
    // The DOCTYPE stands before the root, and the reader must still find retConsStatServ and
    // return true.
    EXPECT_TRUE(LerRetorno(h,
        "<!DOCTYPE r [<!ENTITY x SYSTEM "
        "\"file:///etc/passwd\">]><retConsStatServ><cStat>107</cStat><xMotivo>&x;</xMotivo>"
        "</retConsStatServ>",
        &TRetConsStatServ::LerXml));
    EXPECT_EQ(h.cStat, 107);
    // On Unix systems the named file normally has an entry for root, so that word in xMotivo would
    // mean the entity had been replaced by the file's content.
    EXPECT_FALSE(h.xMotivo.contains(QStringLiteral("root")));
}

} // namespace
