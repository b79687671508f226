// What becomes of a note after it is sent: its situation asked of the authority, numbers voided,
// cancellation events; against the simulated authority, and answers written by hand where the
// simulator would never give them.
#include "fiscal/nfce/dfePedidosNFe.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "fscnfe_support.h"
#include "platform/sys/Clock.h"

using namespace fscnfeteste;

namespace {

// Saved documents start with this declaration, but a document nested in another must not repeat
// it. The tests therefore cut it off with mid(kDecl.size()) when they build an expected text.
const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const QByteArray kNsNFe = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
// Twenty-seven characters, well above the minimum of 15 that a voiding demands in
// InutilizacaoRecusadaAntesDeEnviar.
const QString kJust = QStringLiteral("Venda desfeita pelo cliente");

// Cuts from the first de to the end of the next ate, both included, and gives an empty text when
// either is absent. In "xxabcyy" with de "a" and ate "c", i is 2 and f is 4, so three bytes from
// position 2 give "abc".
QByteArray Trecho(const QByteArray& texto, const QByteArray& de, const QByteArray& ate)
{
    const qsizetype i = texto.indexOf(de);
    // The search for the end starts at i, so an ate that stands before de is ignored and the
    // length cannot turn negative.
    const qsizetype f = i < 0 ? -1 : texto.indexOf(ate, i);
    return f < 0 ? QByteArray() : texto.mid(i, f + ate.size() - i);
}

// Holds copies of the strings, because the tests clear the list and with it the note these values
// came from.
struct TAutorizada {
    QString chave;
    QString nProt;
};

// Runs the component against the simulated authority. Most tests authorise a note with Autorizar,
// change the list, the clock or the simulator's faults, and then compare three things: the
// component's fields, the files left on disk and the simulator's log of requests.
class SituacaoEventosTeste : public SefazNFeBase {
protected:
    void SetUp() override
    {
        SefazNFeBase::SetUp();
        // A folder apart from Docs, so the voiding tests can tell which copy of a file was written
        // where.
        nfe.Configuracoes()->Arquivos()->PathInu = pasta.path() + QStringLiteral("/Inutilizadas");
        // Times carry the offset of the state, whatever the machine's zone.
        nfe.Configuracoes()->WebServices()->TimeZoneConf().SetModoDeteccao(tzDFE);
    }
    void TearDown() override
    {
        // Runs even when an ASSERT ends the test early. Otherwise a frozen clock would carry over
        // into the next test.
        UnfreezeClock();
        // Only InutilizacaoRecusadaAntesDeEnviar sets this hook, and it makes each signature fail;
        // it is dropped before the base class tears down.
        nfe.SSL().AntesDeAssinar = nullptr;
        SefazNFeBase::TearDown();
    }

    // A note of this number authorised through the component, left alone in the list.
    TAutorizada Autorizar(int nNF = 123)
    {
        // The list must hold one note only, since the result is read from position 0.
        nfe.NotasFiscais().Clear();
        Carregar().NFe.Ide.nNF = nNF;
        // EXPECT and not ASSERT: a fatal assertion returns without a value and cannot be used in a
        // function that has to return one.
        EXPECT_TRUE(nfe.Enviar(nNF, false, true));
        const NotaFiscal& n = nfe.NotasFiscais()[0];
        // Read after the sending, because the key depends on the number set above.
        return { n.NumID(), n.NFe.procNFe.nProt };
    }
    QString ArquivoDe(const QString& chave) const { return Docs() + u'/' + chave + QStringLiteral("-nfe.xml"); }
    QString PastaCancelamento() const { return Docs() + QStringLiteral("/Evento/Cancelamento"); }
    QString PastaInu() const { return pasta.path() + QStringLiteral("/Inutilizadas"); }
    static QString Documento(const QString& chave, int seq = 1)
    {
        // The event's Id without its leading "ID": the type, the key and a sequence of two digits,
        // so sequence 1 becomes "01".
        return QStringLiteral("110111") + chave + QStringLiteral("%1").arg(seq, 2, 10, QLatin1Char('0'))
            + QStringLiteral("-procEventoNFe.xml");
    }
    // The first signature, or the one the XPath names.
    int XmlSec1Id(const QByteArray& assinado, const char* elemento, const QString& assinatura = {})
    {
        const QString arquivo = dfeteste::GravarTemp(QStringLiteral("fscnfe-eventos-assinado.xml"), assinado);
        QByteArray saida;
        // xmlsec1 must be told which element's Id attribute the signature refers to, or the
        // reference cannot be resolved. Only the test CA is trusted, so the certificate chain is
        // verified along with the digest.
        QStringList args { QStringLiteral("--verify"), QStringLiteral("--id-attr:Id"), QLatin1String(elemento),
            QStringLiteral("--trusted-pem"), TTestPki::Instancia().CA.ArquivoCertPEM };
        // Needed when a document has more than one signature, as the combined file of a note and
        // its events does.
        if (!assinatura.isEmpty())
            args << QStringLiteral("--node-xpath") << assinatura;
        const int r = dfeteste::Executar(QStringLiteral("xmlsec1"), args << arquivo, &saida);
        // The check is made here and the tool's output is shown on failure, so callers may ignore
        // the returned code.
        EXPECT_EQ(r, 0) << saida.toStdString();
        return r;
    }
    // One cancellation in the component's batch.
    dfeNFe::TInfEvento& Cancelamento(const QString& chave, const QString& nProt, const QString& cnpj = {})
    {
        dfeNFe::TInfEvento& e = nfe.EventoNFe().AdicionarEvento().InfEvento;
        e.Chave = chave;
        // Without a given CNPJ, the author is the issuer named in the key: characters 7 to 20.
        e.CNPJ = cnpj.isEmpty() ? chave.mid(6, 14) : cnpj;
        e.TpEvento = teCancelamento;
        e.DataEvento = Now();
        e.DetEvento.nProt = nProt;
        e.DetEvento.xJust = kJust;
        // A reference into the batch. Callers use it to change a field before sending and to read
        // what the sending filled in.
        return e;
    }
    // The caller must know that the batch has an event at this position, because nothing is
    // checked here.
    const dfeNFe::TRetInfEvento& Resultado(int i) const { return nfe.EventoNFe().Evento[i]->RetInfEvento; }

    void CongelarAntesDoPrazo()
    {
        // Cancellations made at this fixed time come back as 135 unless a test forces another
        // answer. CanceladaForaDoPrazo moves the clock forward from the machine's time instead and
        // gets 155.
        FreezeClock(TDateTime::FromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(10, 30, 0))));
    }
};

} // namespace

// --- situation query ------------------------------------------------------------------------

TEST_F(SituacaoEventosTeste, NotaAutorizadaViraNfeProc)
{
    const TAutorizada a = Autorizar();
    // Removed so that the file read further down can only have been written by the query.
    QFile::remove(ArquivoDe(a.chave));
    nfe.NotasFiscais().Clear();
    NotaFiscal& n = Carregar(); // the same note as written, not yet signed
    // Drops the status changes that the authorisation caused, leaving only those of the query.
    estados.clear();
    ASSERT_TRUE(nfe.Consultar());
    TNFeConsulta& c = nfe.WebServices().Consulta();
    EXPECT_EQ(c.cStat, 100);
    EXPECT_EQ(c.Protocolo, a.nProt);
    // The protocol reaches both the service object and the loaded note, although that note was not
    // signed and knew nothing of the earlier sending.
    EXPECT_EQ(n.NFe.procNFe.nProt, a.nProt);
    EXPECT_EQ(n.NFe.procNFe.cStat, 100);
    EXPECT_EQ(estados, (QList<TStatusFscNFe> { stNFeConsulta, stIdle }));
    EXPECT_TRUE(sim.Registro(sim.Log().last())
                    .startsWith("PATH /H/SP/ws/NFeConsultaProtocolo4.asmx\nACTION "
                                "http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4/nfeConsultaNF\n"));

    const QByteArray proc = LerArquivo(ArquivoDe(a.chave));
    EXPECT_TRUE(proc.startsWith(kDecl + "<nfeProc versao=\"4.00\" " + kNsNFe + "><NFe " + kNsNFe));
    EXPECT_EQ(ErroSchema(proc, "procNFe_v4.00.xsd"), QString());
    EXPECT_EQ(XmlSec1(proc), 0);
    // The request is compared whole, so an extra field or another order of fields would fail.
    EXPECT_EQ(Doc(a.chave + QStringLiteral("-ped-sit.xml")),
        kDecl + "<consSitNFe " + kNsNFe + " versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>"
            + a.chave.toLatin1() + "</chNFe></consSitNFe>");
    const QByteArray sit = Doc(a.chave + QStringLiteral("-sit.xml"));
    EXPECT_EQ(ErroSchema(sit, "retConsSitNFe_v4.00.xsd"), QString());
    // The protocol must be copied from the answer byte for byte and not written again from parsed
    // fields.
    EXPECT_EQ(Trecho(proc, "<protNFe", "</protNFe>"), Trecho(sit, "<protNFe", "</protNFe>"));
}

TEST_F(SituacaoEventosTeste, NfeProcGuardadoNaoEReescritoSemMudanca)
{
    const TAutorizada a = Autorizar();
    const QString arquivo = ArquivoDe(a.chave);
    const QByteArray guardado = LerArquivo(arquivo);
    ASSERT_TRUE(guardado.contains("<nfeProc"));
    // QFile sets a file's time only while the file is open. ReadWrite is used because, unlike
    // WriteOnly, it does not truncate the content.
    const auto carimbar = [&arquivo](const QDateTime& quando) {
        QFile f(arquivo);
        return f.open(QIODevice::ReadWrite) && f.setFileTime(quando, QFileDevice::FileModificationTime);
    };
    // Three days back, so a rewrite, which stamps the present time, cannot be mistaken for an
    // untouched file.
    const QDateTime antigo = QDateTime::currentDateTimeUtc().addDays(-3);

    // The stored nfeProc asked about again: the same document, so the file keeps its stamp.
    ASSERT_TRUE(carimbar(antigo));
    nfe.NotasFiscais().Clear();
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(arquivo, false));
    ASSERT_TRUE(nfe.Consultar());
    EXPECT_EQ(nfe.NotasFiscais()[0].NFe.procNFe.cStat, 100);
    EXPECT_EQ(nfe.NotasFiscais()[0].XMLOriginal(), guardado);
    EXPECT_EQ(LerArquivo(arquivo), guardado);
    // Compared in whole seconds, since a file system may keep the time less precisely than
    // QDateTime does.
    EXPECT_EQ(QFileInfo(arquivo).lastModified().toSecsSinceEpoch(), antigo.toSecsSinceEpoch());

    // A file cut short holds something else: written again, whole.
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(guardado.size() / 2));
    }
    ASSERT_TRUE(carimbar(antigo));
    // The note in memory is still whole, so the query can restore the file although what is on
    // disk is useless.
    ASSERT_TRUE(nfe.Consultar());
    EXPECT_EQ(LerArquivo(arquivo), guardado);
    // Later than two days ago, while the stamp was three days old: the file was written again.
    EXPECT_GT(QFileInfo(arquivo).lastModified(), antigo.addDays(1));
}

TEST_F(SituacaoEventosTeste, NotaCanceladaPorEvento)
{
    const TAutorizada a = Autorizar();
    // The clock is held only for the cancellation and released before the query.
    CongelarAntesDoPrazo();
    ASSERT_TRUE(nfe.Cancelamento(kJust, 1));
    // The protocol of the cancellation and not of the authorisation; the query has to report this
    // one.
    const QString nProtCanc = Resultado(0).nProt;
    ASSERT_EQ(nProtCanc.size(), 15);
    UnfreezeClock();

    // Off: the note keeps its XML (as stored, not written again); only its code changes.
    nfe.NotasFiscais().Clear();
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(ArquivoDe(a.chave), false));
    NotaFiscal& n = nfe.NotasFiscais()[0];
    const QByteArray antes = n.XMLOriginal();
    const QByteArray arquivoAntes = LerArquivo(ArquivoDe(a.chave));
    ASSERT_TRUE(nfe.Consultar());
    TNFeConsulta& c = nfe.WebServices().Consulta();
    EXPECT_EQ(c.cStat, 101);
    // With a cancelled note, the service takes its protocol and its time from the event and no
    // longer from the authorisation.
    EXPECT_EQ(c.Protocolo, nProtCanc);
    EXPECT_EQ(c.DhRecbto.Value(), Resultado(0).dhRegEvento.Value());
    EXPECT_EQ(n.NFe.procNFe.cStat, 101);
    EXPECT_EQ(n.XMLOriginal(), antes);
    EXPECT_EQ(LerArquivo(ArquivoDe(a.chave)), arquivoAntes);

    // The note and its events in one document, the answer's events nested one level deeper.
    const QByteArray sit = Doc(a.chave + QStringLiteral("-sit.xml"));
    // From the first event to the end tag of the answer, so the cut holds however many events the
    // answer brings.
    const qsizetype ini = sit.indexOf("<procEventoNFe");
    const qsizetype fim = sit.indexOf("</retConsSitNFe");
    ASSERT_GT(ini, 0);
    // The inside of the stored nfeProc, the signed note followed by its protocol, without the
    // outer element. The combined file wraps it in procNFe instead.
    const QByteArray nfeProc = Trecho(arquivoAntes, "<NFe " + kNsNFe, "</protNFe>");
    const QByteArray esperado = kDecl + "<NFeDFe><procNFe versao=\"4.00\">" + nfeProc
        + "</procNFe><procEventoNFe versao=\"4.00\">" + sit.mid(ini, fim - ini) + "</procEventoNFe></NFeDFe>";
    EXPECT_EQ(Doc(a.chave + QStringLiteral("-NFeDFe.xml")), esperado);
    // The authority's event keeps its namespace where it lands: its signature verifies in the
    // combined file, as the note's does.
    XmlSec1Id(esperado, "infEvento", QStringLiteral("//*[local-name()='evento']/*[local-name()='Signature']"));
    // Both signatures are checked in the same file: the event's by its XPath in the line before,
    // the note's here.
    EXPECT_EQ(XmlSec1(esperado), 0);

    // On: the note's XML is written again, its signature still whole.
    nfe.Configuracoes()->Geral()->AtualizarXMLCancelado = true;
    ASSERT_TRUE(nfe.Consultar());
    // With the option on, the note itself takes over the cancellation's protocol, and its XML and
    // file follow.
    EXPECT_EQ(n.NFe.procNFe.nProt, nProtCanc);
    EXPECT_EQ(n.NFe.procNFe.cStat, 101);
    EXPECT_NE(n.XMLOriginal(), antes);
    EXPECT_TRUE(n.XMLOriginal().contains("<cStat>101</cStat>"));
    // The signature covers the note and not the protocol beside it, so replacing the protocol must
    // leave it valid.
    EXPECT_EQ(XmlSec1(n.XMLOriginal()), 0);
    EXPECT_EQ(XmlSec1(LerArquivo(ArquivoDe(a.chave))), 0);
}

TEST_F(SituacaoEventosTeste, CanceladaForaDoPrazo)
{
    const TAutorizada a = Autorizar();
    // Three hours ahead of the machine's clock, 3 * 3600 = 10800 seconds, and not the fixed date
    // used elsewhere. The event is still registered, but with 155 in place of 135.
    FreezeClock(TDateTime::FromQDateTime(QDateTime::currentDateTime().addSecs(3 * 3600)));
    ASSERT_TRUE(nfe.Cancelamento(kJust, 1));
    EXPECT_EQ(Resultado(0).cStat, 155);
    // A late cancellation is a registered one and leaves its document as well.
    EXPECT_TRUE(QFile::exists(Docs() + u'/' + Documento(a.chave)));
    UnfreezeClock();
    // The note is still in the list from Autorizar, so the query needs no key.
    ASSERT_TRUE(nfe.Consultar());
    EXPECT_EQ(nfe.WebServices().Consulta().cStat, 155);
    EXPECT_EQ(nfe.WebServices().Consulta().Protocolo, Resultado(0).nProt);
    EXPECT_EQ(nfe.NotasFiscais()[0].NFe.procNFe.cStat, 155);
}

TEST_F(SituacaoEventosTeste, ChaveDesconhecidaSoMudaOCodigo)
{
    NotaFiscal& n = Carregar();
    n.Assinar();
    const QByteArray xml = n.XMLOriginal();
    // Taken after signing and before the query, so the comparison at the end shows just what the
    // query left.
    const QStringList antes = Arquivos(Docs());
    // The refusal reaches the caller as an exception, yet the code is already stored in the note,
    // as the next line shows.
    EXPECT_EQ(
        Mensagem([&] { nfe.Consultar(); }), QStringLiteral("Rejeicao: NF-e nao consta na base de dados da SEFAZ"));
    EXPECT_EQ(n.NFe.procNFe.cStat, 217);
    EXPECT_TRUE(n.NFe.procNFe.nProt.isEmpty());
    EXPECT_EQ(n.XMLOriginal(), xml);
    QStringList depois = Arquivos(Docs());
    // The request and the answer are the only new files allowed; the note itself must not be
    // written.
    depois.removeAll(kChave + QStringLiteral("-ped-sit.xml"));
    depois.removeAll(kChave + QStringLiteral("-sit.xml"));
    EXPECT_EQ(depois, antes);
}

TEST_F(SituacaoEventosTeste, UsoDenegadoViraNfeProc)
{
    sim.Falhas("[cStat]\nnota=110\n");
    const TAutorizada a = Autorizar();
    sim.Falhas("");
    QFile::remove(ArquivoDe(a.chave));
    nfe.NotasFiscais().Clear();
    Carregar();
    ASSERT_TRUE(nfe.Consultar());
    // The denial is the answer the authority holds for this note. It is reported like an
    // authorisation, with the query succeeding and the protocol merged.
    EXPECT_EQ(nfe.WebServices().Consulta().cStat, 110);
    const QByteArray proc = LerArquivo(ArquivoDe(a.chave));
    EXPECT_TRUE(proc.contains("<nfeProc"));
    EXPECT_TRUE(proc.contains("<cStat>110</cStat>"));
}

TEST_F(SituacaoEventosTeste, RespostaPerdidaRecuperadaEOutraAssinaturaRecusada)
{
    sim.Falhas("Fechar=true\n");
    Carregar();
    // The connection is closed without an answer, so the sending fails here. The authority has
    // registered the note all the same, which the last query of this test brings to light.
    EXPECT_NE(Mensagem([&] { nfe.Enviar(1, false, true); }), QStringLiteral("<nenhuma exceção>"));
    // The file was written before the answer was due: it has the signed note but no protocol, and
    // it is what makes the recovery below possible.
    const QByteArray enviada = Doc(ArquivoNota());
    EXPECT_FALSE(enviada.contains("<nfeProc"));
    sim.Falhas("");

    // The same note signed again with another text: the protocol is not about it.
    nfe.NotasFiscais().Clear();
    NotaFiscal& outra = Carregar();
    // The additional text is not part of the key, so the key stays the same while the digest of
    // the signed content changes.
    outra.NFe.InfAdic.infCpl = QStringLiteral("OUTRO TEXTO");
    outra.Assinar();
    const QByteArray xmlOutra = outra.XMLOriginal();
    const QStringList arquivos = Arquivos(Docs());
    EXPECT_EQ(Mensagem([&] { nfe.Consultar(); }),
        QStringLiteral("DigestValue do documento ") + kChave + QStringLiteral(" não confere."));
    EXPECT_EQ(outra.XMLOriginal(), xmlOutra);
    // Refused before anything is merged: the code stays 0 and the XML keeps its bytes.
    EXPECT_EQ(outra.NFe.procNFe.cStat, 0);
    QStringList depois = Arquivos(Docs());
    // Only the request may be new here. An answer whose digest does not match is not kept in the
    // folder either.
    depois.removeAll(kChave + QStringLiteral("-ped-sit.xml"));
    EXPECT_EQ(depois, arquivos);

    // The note that was sent: its protocol merged.
    nfe.NotasFiscais().Clear();
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(enviada));
    // Loaded from the bytes that were sent, so the digest in the protocol matches this time.
    ASSERT_TRUE(nfe.Consultar());
    EXPECT_EQ(nfe.NotasFiscais()[0].NFe.procNFe.cStat, 100);
    const QByteArray proc = Doc(ArquivoNota());
    EXPECT_TRUE(proc.contains("<nfeProc"));
    EXPECT_EQ(XmlSec1(proc), 0);
}

TEST_F(SituacaoEventosTeste, ChavesInvalidasENotasRepetidas)
{
    EXPECT_EQ(Mensagem([&] { nfe.Consultar(QStringLiteral("123")); }), QStringLiteral("Chave \"123\" inválida."));
    // Right in length but with another last digit, so it is the check digit that fails and not the
    // size.
    EXPECT_EQ(Mensagem([&] { nfe.WebServices().Consulta().SetNFeChave(kChave.left(43) + u'5'); }),
        QStringLiteral("Chave \"") + kChave.left(43) + QStringLiteral("5\" inválida."));
    // With no note loaded and both keys refused, the service has nothing to ask about. The refused
    // keys must not linger as if they had been accepted.
    EXPECT_EQ(
        Mensagem([&] { nfe.Consultar(); }), QStringLiteral("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!"));
    EXPECT_TRUE(sim.Log().isEmpty());

    // A punctuated key is taken by its digits.
    const TAutorizada a = Autorizar();
    Carregar();
    // The blank after the fourth digit makes 45 characters; dropping it leaves the 44 of the key.
    ASSERT_TRUE(nfe.Consultar(a.chave.left(4) + u' ' + a.chave.mid(4)));
    EXPECT_EQ(nfe.NotasFiscais().Count(), 0); // a key empties the list
    EXPECT_EQ(nfe.WebServices().Consulta().NFeChave(), a.chave);

    // Two loaded notes with one key: the first is updated.
    Carregar();
    Carregar();
    ASSERT_TRUE(nfe.Consultar());
    EXPECT_EQ(nfe.NotasFiscais()[0].NFe.procNFe.cStat, 100);
    // The second note keeps its 0, because one answer is given to one note only.
    EXPECT_EQ(nfe.NotasFiscais()[1].NFe.procNFe.cStat, 0);
}

TEST_F(SituacaoEventosTeste, NenhumArquivoGuardaOCSCNemASenha)
{
    // Every file the road can leave: the traffic with its envelopes, the note, the query, the
    // cancellation and a voiding.
    nfe.Configuracoes()->WebServices()->Salvar = true;
    // Each call from here on leaves its own files, including the envelopes that are saved only
    // with the option above.
    ASSERT_TRUE(nfe.WebServices().StatusServico().Executar());
    Autorizar();
    CongelarAntesDoPrazo();
    ASSERT_TRUE(nfe.Cancelamento(kJust, 9));
    UnfreezeClock();
    ASSERT_TRUE(nfe.Inutilizar(QStringLiteral("12345678000195"), kJust, 2026, 1, 124, 130));
    const QStringList arquivos = Arquivos(pasta.path());
    // Guards the loop below: with few or no files, the search would succeed without having looked
    // at anything.
    ASSERT_GE(arquivos.size(), 12) << arquivos.join(u' ').toStdString();
    for (const QString& a : arquivos) {
        // The names come relative to the folder and include subfolders, so Docs and Inutilizadas
        // are both searched.
        const QByteArray dados = LerArquivo(pasta.path() + u'/' + a);
        EXPECT_FALSE(dados.contains(kCSC.toLatin1())) << a.toStdString();
        EXPECT_FALSE(dados.contains(TTestPki::Instancia().Senha)) << a.toStdString();
    }
}

// --- voiding --------------------------------------------------------------------------------

TEST_F(SituacaoEventosTeste, InutilizacaoDeFaixa)
{
    nfe.Configuracoes()->WebServices()->Salvar = true;
    estados.clear();
    // The CNPJ is given with its punctuation and the year with four digits. The request further
    // down must hold 12345678000195 and 26.
    ASSERT_TRUE(nfe.Inutilizar(QStringLiteral("12.345.678/0001-95"), kJust, 2026, 1, 124, 130));
    EXPECT_EQ(estados, (QList<TStatusFscNFe> { stNFeInutilizacao, stIdle }));
    TNFeInutilizacao& inu = nfe.WebServices().Inutilizacao();
    EXPECT_EQ(inu.cStat, 102);
    EXPECT_EQ(inu.Protocolo.size(), 15);
    // Built from the request: 35, year 26, CNPJ 12345678000195, model 65, series 001, then
    // 000000124 and 000000130 with nine digits each. That makes 41 digits.
    const QString id = QStringLiteral("35261234567800019565001000000124000000130");
    EXPECT_EQ(inu.NomeArquivo, PastaInu() + u'/' + id + QStringLiteral("-procInutNFe.xml"));
    const QByteArray proc = LerArquivo(inu.NomeArquivo);
    EXPECT_EQ(ErroSchema(proc, "procInutNFe_v4.00.xsd"), QString());
    // Independent proof that the request's signature survives being placed inside the combined
    // document.
    XmlSec1Id(proc, "infInut");
    const QByteArray resposta = Doc(id + QStringLiteral("-inu.xml"));
    EXPECT_EQ(Trecho(proc, "<retInutNFe", "</retInutNFe>"), Trecho(resposta, "<retInutNFe", "</retInutNFe>"));
    const QByteArray pedido = Doc(id + QStringLiteral("-ped-inu.xml"));
    EXPECT_TRUE(pedido.startsWith(kDecl + "<inutNFe " + kNsNFe + " versao=\"4.00\"><infInut Id=\"ID" + id.toLatin1()
        + "\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>26</ano><CNPJ>12345678000195</CNPJ>"
          "<mod>65</mod><serie>1</serie><nNFIni>124</nNFIni><nNFFin>130</nNFFin><xJust>Venda desfeita pelo cliente"
          "</xJust></infInut><Signature"))
        << pedido.toStdString();
    // Request and answer are joined as they were sent and received. Only the request's declaration
    // is cut off, because a declaration is not allowed in the middle of a document.
    EXPECT_EQ(proc,
        kDecl + "<ProcInutNFe versao=\"4.00\" " + kNsNFe + ">" + pedido.mid(kDecl.size())
            + Trecho(resposta, "<retInutNFe", "</retInutNFe>") + "</ProcInutNFe>");
    // Request and answer are each kept twice, in Docs and in the voiding folder, with the same
    // bytes.
    for (const QString& nome : { id + QStringLiteral("-ped-inu.xml"), id + QStringLiteral("-inu.xml") }) {
        EXPECT_EQ(LerArquivo(PastaInu() + u'/' + nome), Doc(nome)) << nome.toStdString();
        EXPECT_FALSE(Doc(nome).isEmpty()) << nome.toStdString();
    }
    EXPECT_TRUE(QFile::exists(Docs() + u'/' + id + QStringLiteral("-ped-inu-soap.xml")));

    // The same range again: the voiding stands, the request is refused.
    QFile::remove(inu.NomeArquivo);
    // The year is given as 26 this time and still means the same range as 2026 above.
    EXPECT_EQ(Mensagem([&] { nfe.Inutilizar(QStringLiteral("12345678000195"), kJust, 26, 1, 124, 130); }),
        QStringLiteral("Rejeicao: Ja existe pedido de Inutilizacao com a mesma faixa de inutilizacao"));
    EXPECT_EQ(inu.cStat, 563);
    // The file was removed just before, so this one was written by the refused call and carries
    // the refusal's code.
    EXPECT_TRUE(LerArquivo(inu.NomeArquivo).contains("<cStat>563</cStat>"));

    // A number used, a range overlapping, a note in a voided range.
    Autorizar(123);
    // The first range, 120 to 123, ends on the number authorised just above. The second, 126 to
    // 140, shares 126 to 130 with the range voided at the start.
    const struct {
        int de, ate;
        const char* motivo;
    } recusas[] = { { 120, 123, "Rejeicao: Um numero da faixa ja foi utilizado" },
        { 126, 140, "Rejeicao: Uma NF-e da faixa ja esta inutilizada na Base de dados da SEFAZ" } };
    for (const auto& r : recusas) {
        const QString nome = QStringLiteral("352612345678000195650010000%1000000%2-procInutNFe.xml")
                                 .arg(r.de, 5, 10, QLatin1Char('0'))
                                 .arg(r.ate, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(Mensagem([&] { nfe.Inutilizar(QStringLiteral("12345678000195"), kJust, 2026, 1, r.de, r.ate); }),
            QLatin1String(r.motivo));
        EXPECT_FALSE(QFile::exists(PastaInu() + u'/' + nome)) << nome.toStdString();
    }
    nfe.NotasFiscais().Clear();
    // 125 lies inside the voided range 124 to 130, so the note is refused even though the number
    // was never used.
    Carregar().NFe.Ide.nNF = 125;
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(2, false, true); }),
        QStringLiteral("Rejeicao: NF-e ja esta inutilizada na Base de dados da SEFAZ"));
}

TEST_F(SituacaoEventosTeste, InutilizacaoRecusadaAntesDeEnviar)
{
    const QString cnpj = QStringLiteral("12345678000195");
    // Each case breaks a single rule and leaves the other values good, so the message tells which
    // rule stopped it. "Quatorze letra" has 14 characters once its outer blanks are gone, one
    // fewer than required.
    const struct {
        const char* caso;
        QString cnpj;
        QString just;
        int modelo;
        QString msg;
    } casos[] = {
        { "CNPJ inválido", QStringLiteral("12.345.678/0001-00"), kJust, 65,
            QStringLiteral("CNPJ: 12345678000100, inválido.") },
        { "14 caracteres", cnpj, QStringLiteral("  Quatorze letra  "), 65,
            QStringLiteral("A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no "
                           "minimo 15 caracteres") },
        { "em branco", cnpj, QStringLiteral("   "), 65,
            QStringLiteral("Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica") },
        { "modelo 99", cnpj, kJust, 99, QStringLiteral("Modelo Inválido: 99") },
    };
    for (const auto& c : casos)
        EXPECT_EQ(Mensagem([&] { nfe.WebServices().Inutiliza(c.cnpj, c.just, 26, c.modelo, 1, 1, 2); }), c.msg)
            << c.caso;
    // All four were refused locally, before any request was made.
    EXPECT_TRUE(sim.Log().isEmpty());

    // Fifteen after trimming are enough.
    ASSERT_TRUE(nfe.WebServices().Inutiliza(cnpj, QStringLiteral(" Quinze letras.. "), 26, 65, 1, 1, 2));
    // Kept without the outer blanks: six, a blank, six and two dots make exactly 15.
    EXPECT_EQ(nfe.WebServices().Inutilizacao().Justificativa(), QStringLiteral("Quinze letras.."));

    // A signer that fails: its reason, nothing sent.
    nfe.SSL().AntesDeAssinar = [](QByteArray&, const QString&, const QString&, const QString&, const QString&,
                                   const QString&) { throw EFscDFeException(QStringLiteral("Token removido")); };
    const QString msg = Mensagem([&] { nfe.Inutilizar(cnpj, kJust, 26, 1, 3, 4); });
    // The signer's own reason is kept on the second line, below the component's account of which
    // document it was signing.
    EXPECT_EQ(msg, QStringLiteral("Falha ao assinar Inutilização Nota Fiscal Eletrônica \r\nToken removido"));
    // The single request is the valid voiding above; the one that failed to sign was not sent.
    EXPECT_EQ(sim.Log().size(), 1);
}

// --- events ---------------------------------------------------------------------------------

TEST_F(SituacaoEventosTeste, CancelamentoDeNotaAutorizada)
{
    // With this option the event's files go to Evento/Cancelamento. The other tests leave it unset
    // and find them directly in Docs.
    nfe.Configuracoes()->Arquivos()->AdicionarLiteral = true;
    nfe.Configuracoes()->WebServices()->Salvar = true;
    const TAutorizada a = Autorizar();
    const int antes = sim.Log().size();
    CongelarAntesDoPrazo();
    ASSERT_TRUE(nfe.Cancelamento(kJust, 7));
    // Two requests for one cancellation: first the query on the note, then the event itself.
    ASSERT_EQ(sim.Log().size(), antes + 2);
    EXPECT_EQ(Chamadas("NFeConsultaProtocolo4"), 1);
    EXPECT_TRUE(sim.Registro(sim.Log().last()).startsWith("PATH /H/SP/ws/NFeRecepcaoEvento4.asmx\n"));
    const dfeNFe::TInfEventoCollectionItem& item = *nfe.EventoNFe().Evento[0];
    EXPECT_EQ(item.RetInfEvento.cStat, 135);
    const QString id = QStringLiteral("ID110111") + a.chave + QStringLiteral("01");
    EXPECT_EQ(item.InfEvento.Id, id);
    // 2 for "ID", 6 for the type, 44 for the key and 2 for the sequence make 54.
    ASSERT_EQ(id.size(), 54);

    const QString documento = PastaCancelamento() + u'/' + Documento(a.chave);
    EXPECT_EQ(item.RetInfEvento.NomeArquivo, documento);
    const QByteArray proc = LerArquivo(documento);
    // The result holds the document without its declaration, while the file has it in front.
    EXPECT_EQ(item.RetInfEvento.XML, proc.mid(kDecl.size()));
    EXPECT_EQ(ErroSchema(proc, "procEventoCancNFe_v1.00.xsd"), QString());
    XmlSec1Id(proc, "infEvento");

    // Requests and answers are named after the batch number, the documents after the event's Id.
    const QString base = PastaCancelamento() + QStringLiteral("/7-");
    const QByteArray pedido = LerArquivo(base + QStringLiteral("ped-eve.xml"));
    const QByteArray resposta = LerArquivo(base + QStringLiteral("eve.xml"));
    // The event's time is that of the frozen clock, written with the offset -03:00 of the state
    // whatever zone the machine is in.
    EXPECT_TRUE(pedido.startsWith(kDecl + "<envEvento " + kNsNFe + " versao=\"1.00\"><idLote>7</idLote><evento "
        + kNsNFe + " versao=\"1.00\"><infEvento Id=\"" + id.toLatin1()
        + "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>12345678000195</CNPJ><chNFe>" + a.chave.toLatin1()
        + "</chNFe><dhEvento>2026-12-12T10:30:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1"
          "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
          "<nProt>"
        + a.nProt.toLatin1() + "</nProt><xJust>Venda desfeita pelo cliente</xJust></detEvento></infEvento><Signature"))
        << pedido.toStdString();
    EXPECT_TRUE(pedido.endsWith("</Signature></evento></envEvento>"));
    const QByteArray infResposta = Trecho(resposta, "<infEvento", "</infEvento>");
    // Checked apart because Trecho gives an empty text when nothing is found, and the expected
    // document below is built from this piece.
    ASSERT_FALSE(infResposta.isEmpty());
    // The signature is put together again from its three parts in this order, in an element that
    // declares the signature's namespace. Although the wrapping changes, the signed content does
    // not, as XmlSec1Id has shown above.
    EXPECT_EQ(proc,
        kDecl + "<procEventoNFe versao=\"1.00\" " + kNsNFe + "><evento versao=\"1.00\">"
            + Trecho(pedido, "<infEvento", "</infEvento>") + "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
            + Trecho(pedido, "<SignedInfo", "</SignedInfo>") + Trecho(pedido, "<SignatureValue", "</SignatureValue>")
            + Trecho(pedido, "<KeyInfo", "</KeyInfo>") + "</Signature></evento><retEvento versao=\"1.00\">"
            + infResposta + "</retEvento></procEventoNFe>");
    // Request and answer envelopes exist here only because Salvar was turned on.
    for (const char* soap : { "ped-eve-soap.xml", "eve-soap.xml" })
        EXPECT_TRUE(QFile::exists(base + QLatin1String(soap))) << soap;

    // Again: the query answers 101, and the event carries the cancellation's protocol.
    const QStringList arquivos = Arquivos(PastaCancelamento());
    // Cancelamento asks for the situation first and takes the protocol from that answer. As the
    // note is already cancelled, it gets the cancellation's protocol, which the authority does not
    // accept as the authorisation's.
    EXPECT_EQ(Mensagem([&] { nfe.Cancelamento(kJust, 8); }),
        QStringLiteral("Rejeicao: Protocolo de Autorizacao de Uso difere do cadastrado"));
    EXPECT_EQ(nfe.WebServices().Consulta().cStat, 101);
    // Apart from the four traffic files of batch 8, the folder must be as it was: the refusal
    // brings no document and leaves the first one in place.
    QStringList depois = Arquivos(PastaCancelamento());
    for (const QString& f : { QStringLiteral("8-ped-eve.xml"), QStringLiteral("8-eve.xml"),
             QStringLiteral("8-ped-eve-soap.xml"), QStringLiteral("8-eve-soap.xml") })
        depois.removeAll(f);
    EXPECT_EQ(depois, arquivos);

    // The first event once more: a duplicate, processed without a document.
    nfe.NotasFiscais().Clear();
    // Clearing the notes does not clear the batch, so the earlier event has to be removed
    // separately.
    nfe.EventoNFe().Evento.clear();
    Cancelamento(a.chave, a.nProt);
    ASSERT_TRUE(nfe.EnviarEvento(9));
    EXPECT_EQ(nfe.WebServices().EnvEvento().cStat, 128);
    // Two levels of result: the batch was processed, 128, while the event inside it was refused,
    // 573. That is why the call still succeeds.
    EXPECT_EQ(Resultado(0).cStat, 573);
    EXPECT_TRUE(Resultado(0).XML.isEmpty());
    EXPECT_TRUE(Resultado(0).NomeArquivo.isEmpty());
}

TEST_F(SituacaoEventosTeste, LoteDeEventosCadaUmComSeuResultado)
{
    const TAutorizada a = Autorizar(123);
    const TAutorizada b = Autorizar(124);
    // With a note loaded, an event for another key is refused, as RegrasDoLote shows. The list is
    // emptied so that both keys can go in one batch.
    nfe.NotasFiscais().Clear();
    CongelarAntesDoPrazo();
    Cancelamento(a.chave, a.nProt);
    Cancelamento(b.chave, b.nProt);
    ASSERT_TRUE(nfe.EnviarEvento(1));
    QByteArray assinaturas[2];
    for (int i = 0; i < 2; ++i) {
        const QString chave = i == 0 ? a.chave : b.chave;
        EXPECT_EQ(Resultado(i).cStat, 135) << i;
        const QByteArray proc = LerArquivo(Docs() + u'/' + Documento(chave));
        EXPECT_EQ(ErroSchema(proc, "procEventoCancNFe_v1.00.xsd"), QString()) << i;
        XmlSec1Id(proc, "infEvento");
        // Ties each answer to its event by the key it names, so swapped results would fail even
        // with equal codes.
        EXPECT_TRUE(Trecho(proc, "<retEvento", "</retEvento>").contains("<chNFe>" + chave.toLatin1() + "</chNFe>"));
        EXPECT_TRUE(Trecho(proc, "<retEvento", "</retEvento>").contains("<nProt>" + Resultado(i).nProt.toLatin1()));
        assinaturas[i] = Trecho(proc, "<SignatureValue>", "</SignatureValue>");
    }
    // Each event is signed on its own, and each document must hold the signature of its own event.
    EXPECT_NE(assinaturas[0], assinaturas[1]);
    EXPECT_NE(Resultado(0).nProt, Resultado(1).nProt);

    // One key twice: the first registered, the second a duplicate with no document of its own.
    const TAutorizada c = Autorizar(125);
    nfe.NotasFiscais().Clear();
    nfe.EventoNFe().Evento.clear();
    Cancelamento(c.chave, c.nProt);
    // The sequence makes the second Id differ from the first, ending in 02 and not 01, yet the
    // authority still counts it as a duplicate.
    Cancelamento(c.chave, c.nProt).nSeqEvento = 2;
    ASSERT_TRUE(nfe.EnviarEvento(2));
    EXPECT_EQ(Resultado(0).cStat, 135);
    EXPECT_FALSE(Resultado(0).XML.isEmpty());
    EXPECT_EQ(Resultado(1).cStat, 573);
    EXPECT_EQ(Resultado(1).xMotivo, QStringLiteral("Rejeicao: Duplicidade de Evento"));
    EXPECT_TRUE(Resultado(1).XML.isEmpty());
    // The document of the first event still holds 135: the duplicate that followed it did not
    // write over it.
    EXPECT_TRUE(LerArquivo(Docs() + u'/' + Documento(c.chave)).contains("<cStat>135</cStat>"));
}

TEST_F(SituacaoEventosTeste, RegistradosForaDoPrazoEForcado)
{
    const TAutorizada a = Autorizar(123);
    // The same shift of 10800 seconds as in CanceladaForaDoPrazo, here to look at what the
    // document says.
    FreezeClock(TDateTime::FromQDateTime(QDateTime::currentDateTime().addSecs(3 * 3600)));
    ASSERT_TRUE(nfe.Cancelamento(kJust, 1));
    EXPECT_EQ(Resultado(0).cStat, 155);
    EXPECT_TRUE(LerArquivo(Docs() + u'/' + Documento(a.chave)).contains("<cStat>155</cStat>"));

    CongelarAntesDoPrazo();
    // Makes the simulator answer events with 136, which it is not otherwise seen to do in these
    // tests.
    sim.Falhas("[cStat]\nevento=136\n");
    const TAutorizada b = Autorizar(124);
    ASSERT_TRUE(nfe.Cancelamento(kJust, 2));
    EXPECT_EQ(Resultado(0).cStat, 136);
    // 155 and 136 are treated like 135: the event counts as registered and its document is
    // written.
    EXPECT_TRUE(LerArquivo(Docs() + u'/' + Documento(b.chave)).contains("<cStat>136</cStat>"));
}

TEST_F(SituacaoEventosTeste, EventosRecusadosNaoTemDocumento)
{
    const TAutorizada a = Autorizar(123);
    sim.Falhas("[cStat]\nnota=110\n");
    const TAutorizada denegada = Autorizar(124);
    sim.Falhas("");
    CongelarAntesDoPrazo();
    // Cancelamento handles a single event and turns its refusal into an exception. EnviarEvento,
    // used below, leaves the refusal in the event's result.
    EXPECT_EQ(
        Mensagem([&] { nfe.Cancelamento(kJust, 1); }), QStringLiteral("Rejeicao: O evento exige uma NF-e autorizada"));

    nfe.NotasFiscais().Clear();
    const QString nunca = QStringLiteral("35261212345678000195650010000009991123456786");
    // The key has a correct check digit, so the refusal expected for it must come from the
    // authority and not from a local check.
    ASSERT_TRUE(ValidarChave(nunca));
    // An empty cnpj means the one in the key, and a cOrgao of 0 means that the field is left
    // alone. 11222333000181 differs from the issuer in its first eight digits; 12345678000276
    // shares them and is another establishment of the same company.
    const struct {
        const char* caso;
        QString chave, nProt, cnpj;
        int cOrgao;
        int cStat;
        const char* motivo;
    } casos[] = {
        { "nunca enviada", nunca, a.nProt, {}, 0, 494, "Rejeicao: Chave de Acesso inexistente" },
        { "outro protocolo", a.chave, QStringLiteral("135260000000999"), {}, 0, 222,
            "Rejeicao: Protocolo de Autorizacao de Uso difere do cadastrado" },
        { "outra empresa", a.chave, a.nProt, QStringLiteral("11222333000181"), 0, 213,
            "Rejeição: CNPJ-Base do Autor difere do CNPJ-Base do Certificado Digital" },
        { "outro estabelecimento", a.chave, a.nProt, QStringLiteral("12345678000276"), 0, 574,
            "Rejeição: Autor do evento diverge do emissor da NF-e" },
        { "órgão nacional em SP", a.chave, a.nProt, {}, 91, 250, "Rejeição: UF diverge da UF autorizadora" },
        { "denegada", denegada.chave, denegada.nProt, {}, 0, 580, "Rejeicao: O evento exige uma NF-e autorizada" },
    };
    for (const auto& c : casos) {
        nfe.EventoNFe().Evento.clear();
        dfeNFe::TInfEvento& e = Cancelamento(c.chave, c.nProt, c.cnpj);
        if (c.cOrgao)
            e.SetcOrgao(c.cOrgao);
        // True although the event is refused: the batch itself was accepted, and each refusal is
        // read from its event.
        ASSERT_TRUE(nfe.EnviarEvento(3)) << c.caso;
        EXPECT_EQ(Resultado(0).cStat, c.cStat) << c.caso;
        EXPECT_EQ(Resultado(0).xMotivo, QString::fromUtf8(c.motivo)) << c.caso;
        EXPECT_TRUE(Resultado(0).XML.isEmpty()) << c.caso;
        // A refused event must leave no document under the name a registered one would have.
        EXPECT_FALSE(QFile::exists(Docs() + u'/' + Documento(c.chave))) << c.caso;
    }
}

TEST_F(SituacaoEventosTeste, RegrasDoLote)
{
    EXPECT_EQ(Mensagem([&] { nfe.EnviarEvento(1); }), QStringLiteral("ERRO: Nenhum Evento adicionado ao Lote"));
    for (int i = 0; i < 21; ++i)
        Cancelamento(kChave, QStringLiteral("135260000000001"));
    // The limit of 20 is checked locally with 21 events, so nothing reaches the authority, as the
    // log confirms next.
    EXPECT_EQ(Mensagem([&] { nfe.EnviarEvento(1); }),
        QStringLiteral("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: 21"));
    EXPECT_TRUE(sim.Log().isEmpty());

    // A loaded note: another key is refused; a blank protocol comes from the note's.
    const TAutorizada a = Autorizar();
    nfe.EventoNFe().Evento.clear();
    Cancelamento(QStringLiteral("35261212345678000195650010000009991123456786"), {});
    // Autorizar left its note in the list, and an event has to be about a note that is loaded
    // whenever there is one.
    EXPECT_EQ(Mensagem([&] { nfe.EnviarEvento(1); }),
        QStringLiteral("Não existe NFe com a chave [35261212345678000195650010000009991123456786] carregada"));
    nfe.EventoNFe().Evento.clear();
    CongelarAntesDoPrazo();
    // Key, protocol, CNPJ and sequence are all left blank, so the sending has to fill them from
    // the loaded note. e points into the batch and shows the filled values afterwards.
    dfeNFe::TInfEvento& e = Cancelamento({}, {});
    e.CNPJ.clear();
    e.nSeqEvento = 0;
    const int antes = sim.Log().size();
    ASSERT_TRUE(nfe.EnviarEvento(4));
    EXPECT_EQ(sim.Log().size(), antes + 1); // no query: the note had its protocol
    EXPECT_EQ(e.Chave, a.chave);
    EXPECT_EQ(e.DetEvento.nProt, a.nProt);
    // A sequence of 0 is taken as not given and becomes 1.
    EXPECT_EQ(e.nSeqEvento, 1);
    EXPECT_EQ(Resultado(0).cStat, 135);
    const QByteArray pedido = Doc(QStringLiteral("4-ped-eve.xml"));
    EXPECT_TRUE(pedido.contains("<CNPJ>12345678000195</CNPJ>"));
    EXPECT_TRUE(pedido.contains("<nSeqEvento>1</nSeqEvento>"));

    // A note without its protocol: asked of the authority before the event.
    const TAutorizada b = Autorizar(124);
    nfe.NotasFiscais().Clear();
    NotaFiscal& semProtocolo = Carregar();
    semProtocolo.NFe.Ide.nNF = 124;
    // Generated again after the number was changed, so that the loaded note has the key of b and
    // is found for the event.
    semProtocolo.GerarXML();
    nfe.EventoNFe().Evento.clear();
    Cancelamento(b.chave, {});
    const int antesB = sim.Log().size();
    ASSERT_TRUE(nfe.EnviarEvento(5));
    // One request more than in the case above, where the note already had its protocol.
    ASSERT_EQ(sim.Log().size(), antesB + 2);
    // antesB is the log's size before the call, so this index is the first new request: the query
    // comes before the event that depends on its protocol.
    EXPECT_TRUE(sim.Registro(sim.Log()[antesB]).startsWith("PATH /H/SP/ws/NFeConsultaProtocolo4.asmx\n"));
    EXPECT_EQ(nfe.EventoNFe().Evento[0]->InfEvento.DetEvento.nProt, b.nProt);
    EXPECT_EQ(Resultado(0).cStat, 135);

    // A correction letter: the fixed condition text, and a schema this system does not ship.
    nfe.NotasFiscais().Clear();
    nfe.EventoNFe().Evento.clear();
    dfeNFe::TInfEvento& cce = nfe.EventoNFe().AdicionarEvento().InfEvento;
    cce.Chave = a.chave;
    cce.CNPJ = a.chave.mid(6, 14);
    cce.TpEvento = teCCe;
    cce.DataEvento = Now();
    cce.DetEvento.xCorrecao = QStringLiteral("Endereco do destinatario corrigido");
    cce.DetEvento.SetxCondUso({});
    // Setting an empty condition does not leave the field blank: the fixed text is put in its
    // place.
    EXPECT_EQ(cce.DetEvento.xCondUso(), dfeNFe::TDetEvento::CondicaoDeUsoCCe());
    const int antesC = sim.Log().size();
    EXPECT_EQ(Mensagem([&] { nfe.EnviarEvento(6); }),
        QStringLiteral("Arquivo \r\n") + dfeteste::PastaSchemas()
            + QStringLiteral("EnvCCe_v1.00.xsd\r\nNão encontrado"));
    // The schema is looked for before the sending, so a missing one costs no request.
    EXPECT_EQ(sim.Log().size(), antesC);
}

TEST_F(SituacaoEventosTeste, LoteForaDoSchemaEEPEC)
{
    // A justification the layout refuses: the batch goes all the same, the authority says why.
    const TAutorizada a = Autorizar();
    nfe.NotasFiscais().Clear();
    // Five characters only. A voiding with so short a text is refused locally, whereas this one is
    // left to the authority.
    Cancelamento(a.chave, a.nProt).DetEvento.xJust = QStringLiteral("Curta");
    // Here the whole batch is refused and not one event in it, and so EnviarEvento throws.
    EXPECT_EQ(Mensagem([&] { nfe.EnviarEvento(1); }), QStringLiteral("Rejeicao: Falha no schema XML"));
    EXPECT_TRUE(sim.Registro(sim.Log().last()).startsWith("PATH /H/SP/ws/NFeRecepcaoEvento4.asmx\n"));

    // An EPEC leaves with its detail, so its own schema (not shipped) stops it before it is sent.
    const QString chave55 = QStringLiteral("35261212345678000195550010000001231123456781");
    nfe.EventoNFe().Evento.clear();
    dfeNFe::TInfEvento& e = nfe.EventoNFe().AdicionarEvento().InfEvento;
    e.Chave = chave55;
    // The CNPJ has the same place in a model-55 key, which differs in the two digits after it: 55
    // in place of 65.
    e.CNPJ = chave55.mid(6, 14);
    e.TpEvento = teEPECNFe;
    e.DataEvento = Now();
    const int antes = sim.Log().size();
    EXPECT_EQ(Mensagem([&] { nfe.EnviarEvento(2); }),
        QStringLiteral("Arquivo \r\n") + dfeteste::PastaSchemas()
            + QStringLiteral("EnvEPEC_v1.00.xsd\r\nNão encontrado"));
    EXPECT_EQ(sim.Log().size(), antes);
}

TEST_F(SituacaoEventosTeste, EnderecoDoEventoPeloModeloDaChave)
{
    // A recipient manifestation goes to the national environment: a model-55 key finds it, an
    // NFC-e has none.
    TNFeEnvEvento& envio = nfe.WebServices().EnvEvento();
    const QString chave55 = QStringLiteral("35261212345678000195550010000001231123456781");
    ASSERT_TRUE(ValidarChave(chave55));
    dfeNFe::TInfEvento& e = nfe.EventoNFe().AdicionarEvento().InfEvento;
    e.Chave = chave55;
    e.CNPJ = chave55.mid(6, 14);
    e.TpEvento = teManifDestCiencia;
    e.tpAmbiente = taHomologacao;
    e.DataEvento = Now();
    // The service is run directly and not through EnviarEvento, so the test itself provides the
    // batch number and the environment.
    envio.idLote = 1;
    // How the call fails does not matter here. It only has to get as far as choosing the address,
    // which is checked next.
    EXPECT_NE(Mensagem([&] { envio.Executar(); }), QStringLiteral("<nenhuma exceção>"));
    EXPECT_TRUE(envio.URL().endsWith(QLatin1String("/H/AN/ws/NFeRecepcaoEvento4.asmx"))) << envio.URL().toStdString();
    e.Chave = kChave;
    // The same event with an NFC-e key. The section looked for is made of the model, the
    // environment's authority and the H of the test environment, and the table has none by that
    // name.
    const QString msg = Mensagem([&] { envio.Executar(); });
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Sessão \"NFCe_AN_H\", não encontrada no arquivo"))) << msg.toStdString();
}

// --- failures on the way ----------------------------------------------------------------------

TEST_F(SituacaoEventosTeste, FalhasDeTransporteNaoDeixamNadaPelaMetade)
{
    const TAutorizada a = Autorizar();
    const QByteArray arquivoNota = LerArquivo(ArquivoDe(a.chave));
    nfe.NotasFiscais().Clear();
    // Loaded back from the file, so that the note, its XML and its file agree before the faults
    // begin.
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(ArquivoDe(a.chave)));
    NotaFiscal& n = nfe.NotasFiscais()[0];
    const QByteArray xml = n.XMLOriginal();
    CongelarAntesDoPrazo();
    // The late answer never comes: a short limit ends that call, whatever the machine's speed.
    const struct {
        // Each fault breaks the call at another point: no answer in time, a closed connection, an
        // HTTP error. Only the first needs the short limit of 1000 ms; the others use the
        // simulator's usual one.
        const char* falha;
        const char* motivo;
        int limite;
    } falhas[] = { { dfeteste::kNuncaResponde, "Tempo de espera esgotado", 1000 },
        { "Fechar=true\n", "", dfeteste::kEsperaSimuladorMs },
        { "Http500=true\n", "Erro HTTP: 500", dfeteste::kEsperaSimuladorMs } };
    const struct {
        const char* servico;
        std::function<void()> chamar;
    } servicos[] = {
        { "situação", [&] { nfe.Consultar(); } },
        { "inutilização", [&] { nfe.Inutilizar(QStringLiteral("12345678000195"), kJust, 26, 1, 500, 501); } },
        { "evento",
            [&] {
                // The batch is emptied on each round, so it holds a single event, and the checks
                // after the loop see the one from the last round.
                nfe.EventoNFe().Evento.clear();
                Cancelamento(a.chave, a.nProt);
                nfe.EnviarEvento(1);
            } },
    };
    // Three faults by three services give nine rounds, each on the same note, so damage done by
    // one round would show in the next.
    for (const auto& f : falhas)
        for (const auto& s : servicos) {
            sim.Falhas(f.falha);
            nfe.Configuracoes()->WebServices()->SetTimeOut(f.limite);
            const QString msg = Mensagem(s.chamar);
            // Restored right after the call, so the short limit applies to that one call only.
            nfe.Configuracoes()->WebServices()->SetTimeOut(dfeteste::kEsperaSimuladorMs);
            EXPECT_NE(msg, QStringLiteral("<nenhuma exceção>")) << f.falha << s.servico;
            EXPECT_TRUE(msg.contains(QLatin1String(f.motivo))) << f.falha << s.servico << msg.toStdString();
            EXPECT_EQ(n.XMLOriginal(), xml) << f.falha << s.servico;
            EXPECT_EQ(n.NFe.procNFe.cStat, 100) << f.falha << s.servico;
            // Note, XML and file are each compared, since a failed call could have changed one of
            // them and not the others.
            EXPECT_EQ(LerArquivo(ArquivoDe(a.chave)), arquivoNota) << f.falha << s.servico;
            EXPECT_EQ(nfe.Status(), stIdle);
        }
    // The finished documents must not appear anywhere under the folder. The requests may, because
    // they are saved whether or not an answer comes.
    for (const QString& f : Arquivos(pasta.path())) {
        EXPECT_FALSE(f.endsWith(QLatin1String("-NFeDFe.xml"))) << f.toStdString();
        EXPECT_FALSE(f.endsWith(QLatin1String("-procInutNFe.xml"))) << f.toStdString();
        EXPECT_FALSE(f.endsWith(QLatin1String("-procEventoNFe.xml"))) << f.toStdString();
    }
    // The result of the last event is untouched: a transport failure is not recorded as an answer.
    EXPECT_EQ(Resultado(0).cStat, 0);
    EXPECT_TRUE(Resultado(0).nProt.isEmpty());
    EXPECT_TRUE(Resultado(0).XML.isEmpty());
}

// --- answers written by hand ------------------------------------------------------------------

namespace {

// Points the component at a local server that returns a fixed body, so a test can choose the exact
// text of the answer, including ones that are wrong or cut short.
class SituacaoEscritaTeste : public FscNFeBase {
protected:
    void SetUp() override
    {
        FscNFeBase::SetUp();
        const QByteArray url = servidor.Url(QStringLiteral("/ws")).toLatin1();
        // The address is asked of the running server and written into a table with just the one
        // service these tests use.
        const QString tabela = dfeteste::GravarTemp(
            QStringLiteral("situacao-escrita.ini"), "[NFCe_SP_H]\r\nNfeConsultaProtocolo_4.00=" + url + "\r\n");
        nfe.Configuracoes()->Arquivos()->SetIniServicos(tabela);
        nfe.Configuracoes()->WebServices()->SetParams({});
        nfe.LerParamsIni(false);
    }
    // A cancelled note's answer with a single event. The key goes into three places, so a foreign
    // key is consistent throughout. The end tag of the answer is left to fim, so the caller
    // decides how the text ends.
    static QByteArray Resposta(const QByteArray& chave, const QByteArray& fim)
    {
        return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
               "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4\"><retConsSitNFe versao=\"4.00\" "
               "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>SP_4</verAplic><cStat>101"
               "</cStat><xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF><dhRecbto>"
               "2026-12-12T11:00:00-03:00</dhRecbto><chNFe>"
            + chave + "</chNFe><procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111" + chave
            + "01\"><tpEvento>110111</tpEvento></infEvento></evento><retEvento versao=\"1.00\"><infEvento><cStat>135"
              "</cStat><xMotivo>Evento registrado</xMotivo><chNFe>"
            + chave
            + "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>2026-12-12T11:00:00-03:00"
              "</dhRegEvento><nProt>135260000000077</nProt></infEvento></retEvento></procEventoNFe>"
            + fim + "</nfeResultMsg></soap:Body></soap:Envelope>";
    }
    // Initialised with the fixture and so before SetUp, which needs its address.
    dfeteste::TServidorHttps servidor { TTestPki::Instancia().Servidor127 };
};

} // namespace

TEST_F(SituacaoEscritaTeste, RespostaDeOutraChaveRecusada)
{
    NotaFiscal& n = Carregar();
    const QString outra = QStringLiteral("35261212345678000195650010000009991123456786");
    // The second text ends in the right key but has path parts in front of it. The comparison must
    // be on the whole text, because files are named after the key.
    for (const QByteArray& chave : { outra.toLatin1(), QByteArray("../../../x/") + kChave.toLatin1() }) {
        servidor.CorpoResposta = Resposta(chave, "</retConsSitNFe>");
        const QString msg = Mensagem([&] { nfe.Consultar(); });
        EXPECT_TRUE(msg.startsWith(QStringLiteral("A resposta da consulta não se refere à chave consultada: \"")))
            << msg.toStdString();
        // The key asked about must stay as it was and not be replaced by the one in the answer.
        EXPECT_EQ(nfe.WebServices().Consulta().NFeChave(), kChave);
        EXPECT_EQ(n.NFe.procNFe.cStat, 0);
        // Lists the whole folder and not just Docs, so a file written anywhere else under it would
        // show up. Only the request is there.
        EXPECT_EQ(
            Arquivos(pasta.path()), QStringList { QStringLiteral("Docs/") + kChave + QStringLiteral("-ped-sit.xml") });
    }
}

TEST_F(SituacaoEscritaTeste, RespostaCortadaNaoGeraNFeDFe)
{
    NotaFiscal& n = Carregar();
    servidor.CorpoResposta = Resposta(kChave.toLatin1(), "</retConsSitNFe>");
    ASSERT_TRUE(nfe.Consultar());
    EXPECT_EQ(n.NFe.procNFe.cStat, 101);
    // The answer has no protocol of authorisation, so this value can only have come from the
    // event.
    EXPECT_EQ(nfe.WebServices().Consulta().Protocolo, QStringLiteral("135260000000077"));
    EXPECT_TRUE(QFile::exists(Docs() + u'/' + kChave + QStringLiteral("-NFeDFe.xml")));
    // Removed so that a file found after the next query would have to be a new one.
    QFile::remove(Docs() + u'/' + kChave + QStringLiteral("-NFeDFe.xml"));

    // Events whose text is cut: the answer is read, and no combined document comes of it.
    servidor.CorpoResposta = Resposta(kChave.toLatin1(), "<procEventoNFe versao=\"1.00\"><evento></retConsSitNFe>");
    ASSERT_TRUE(nfe.Consultar());
    EXPECT_EQ(n.NFe.procNFe.cStat, 101);
    // The same service object is used again, so it must not keep showing a combined document from
    // the query before.
    EXPECT_TRUE(nfe.WebServices().Consulta().RetNFeDFe.isEmpty());
    EXPECT_FALSE(QFile::exists(Docs() + u'/' + kChave + QStringLiteral("-NFeDFe.xml")));

    // Cut before the end of the answer: no key read, no answer taken.
    servidor.CorpoResposta = Resposta(kChave.toLatin1(), "");
    // The quotes enclose nothing, as no key could be read. The comparison with the key asked about
    // then refuses the answer, like one about another note.
    EXPECT_EQ(Mensagem([&] { nfe.Consultar(); }),
        QStringLiteral("A resposta da consulta não se refere à chave consultada: \"\""));
    EXPECT_TRUE(nfe.WebServices().Consulta().RetNFeDFe.isEmpty());
    EXPECT_FALSE(QFile::exists(Docs() + u'/' + kChave + QStringLiteral("-NFeDFe.xml")));
}
