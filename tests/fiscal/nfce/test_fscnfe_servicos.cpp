// The NF-e component's web services against the simulated authority (and, for answers it would
// never give, a server answering hand-written bytes): status, sending, polling, stored files.
#include "fiscal/xml/dfeAuxiliar.h"
#include "fscnfe_support.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QElapsedTimer>

using namespace fscnfeteste;
using dfeteste::Nota;

namespace {

// Saved files are compared with this byte for byte, so the quoting, the capitals of UTF-8 and the
// lack of a line break before the root element all count.
const QByteArray kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Cuts from the first "de" to the end of the first "ate" found from there on, both marks included.
// Entre("a<x>1</x>b", "<x>", "</x>") has i = 1 and f = 5, takes 5 + 4 - 1 = 8 bytes and gives
// "<x>1</x>". If either mark is missing the result is empty, so callers that compare two slices
// first assert that one is not empty.
QByteArray Entre(const QByteArray& texto, const QByteArray& de, const QByteArray& ate)
{
    const qsizetype i = texto.indexOf(de);
    const qsizetype f = i < 0 ? -1 : texto.indexOf(ate, i);
    return f < 0 ? QByteArray() : texto.mid(i, f + ate.size() - i);
}

class EnvioNFeTeste : public SefazNFeBase { };

} // namespace

TEST_F(EnvioNFeTeste, StatusDoServico)
{
    // The frozen time supplies the 20261212102030 at the start of the saved request's name. The
    // clock is released before the first check, so a failing check can't leave it frozen.
    FreezeClock(TDateTime::FromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(10, 20, 30))));
    TNFeStatusServico& st = nfe.WebServices().StatusServico();
    const bool ok = st.Executar();
    UnfreezeClock();
    EXPECT_TRUE(ok);
    EXPECT_EQ(st.cStat, 107);
    EXPECT_EQ(estados, (QList<TStatusFscNFe> { stNFeStatusServico, stIdle }));
    EXPECT_EQ(Doc(QStringLiteral("20261212102030-ped-sta.xml")),
        kDeclaracao
            + "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
              "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>");
    ASSERT_EQ(sim.Log().size(), 1);
    // The record opens with the path and the action, so one prefix proves the environment (H), the
    // state (SP) and the service's operation together.
    EXPECT_TRUE(sim.Registro(sim.Log()[0])
                    .startsWith("PATH /H/SP/ws/NFeStatusServico4.asmx\nACTION "
                                "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF\n"));
    EXPECT_FALSE(sim.Registro(sim.Log()[0]).contains("nfeCabecMsg"));

    // With a forced 108 the call returns false instead of throwing. The code is still read into
    // cStat, and the component goes back to idle.
    sim.Falhas("[cStat]\nNFeStatusServico4=108\n");
    EXPECT_FALSE(st.Executar());
    EXPECT_EQ(st.cStat, 108);
    EXPECT_EQ(nfe.Status(), stIdle);
}

TEST_F(EnvioNFeTeste, EnvioSincrono)
{
    Carregar();
    // The arguments are the batch number, whether to print, and whether to ask for a synchronous
    // answer. The number comes back as idLote and as the "1-" of the batch's file names.
    ASSERT_TRUE(nfe.Enviar(1, false, true));
    EXPECT_EQ(estados, (QList<TStatusFscNFe> { stNFeRecepcao, stIdle }));
    ASSERT_EQ(sim.Log().size(), 1);
    NotaFiscal& n = nfe.NotasFiscais()[0];
    EXPECT_EQ(n.NFe.procNFe.cStat, 100);
    EXPECT_TRUE(n.Confirmada());
    // No receipt files belong here: the synchronous answer carries the protocol itself, so only
    // the request, the answer and the note are stored.
    EXPECT_EQ(Arquivos(Docs()),
        (QStringList { QStringLiteral("1-env-lot.xml"), QStringLiteral("1-pro-lot.xml"), ArquivoNota() }));

    const QByteArray proc = Doc(ArquivoNota());
    EXPECT_TRUE(
        proc.startsWith(kDeclaracao + "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"));
    // Wrapping the signed note in nfeProc must keep the document valid and its signature
    // verifiable, which is why schema and signature are both checked on the stored file.
    EXPECT_EQ(ErroSchema(proc, "procNFe_v4.00.xsd"), QString());
    EXPECT_EQ(XmlSec1(proc), 0);
    const QByteArray resposta = Doc(QStringLiteral("1-pro-lot.xml"));
    const QByteArray prot = Entre(resposta, "<protNFe", "</protNFe>");
    ASSERT_FALSE(prot.isEmpty());
    // The protocol has to reach the stored note exactly as the authority wrote it, without being
    // rebuilt from parsed fields.
    EXPECT_EQ(Entre(proc, "<protNFe", "</protNFe>"), prot);
    // The digest inside the protocol is what ties it to this content of the note, not just to its
    // key.
    EXPECT_TRUE(prot.contains("<digVal>" + n.NFe.signature.DigestValue.toLatin1() + "</digVal>"));

    // The batch as the layout writes it around the signed note.
    const QByteArray assinado = Entre(Doc(ArquivoNota()), "<NFe xmlns", "</NFe>");
    EXPECT_EQ(Doc(QStringLiteral("1-env-lot.xml")),
        kDeclaracao
            + "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote>"
              "<indSinc>1</indSinc>"
            + assinado + "</enviNFe>");

    // The same note again: refused as a duplicate, nothing merged.
    nfe.NotasFiscais().Clear();
    NotaFiscal& outra = Carregar();
    // Mensagem runs the call and returns the text of the exception. A synchronous refusal surfaces
    // as an exception, and the note keeps cStat 0 and an empty protocol number.
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(2, false, true); }), QStringLiteral("Rejeicao: Duplicidade de NF-e"));
    EXPECT_EQ(outra.NFe.procNFe.cStat, 0);
    EXPECT_TRUE(outra.NFe.procNFe.nProt.isEmpty());
    EXPECT_FALSE(outra.XMLOriginal().contains("<nfeProc"));
}

TEST_F(EnvioNFeTeste, NotaAlteradaEUsoForcado)
{
    // The note is signed first and its text changed afterwards, so the digest no longer matches.
    // Envia sends that text as it stands, whereas the other tests call Enviar on unsigned notes
    // and let it do the signing.
    NotaFiscal& n = Carregar();
    n.Assinar();
    QByteArray alterado = n.XMLAssinado();
    alterado.replace("RUA A", "RUA B");
    n.SetXMLOriginal(alterado);
    EXPECT_EQ(Mensagem([&] { nfe.WebServices().Envia(1, true); }),
        QStringLiteral("Rejeicao: Assinatura difere do calculado"));

    // Forces the status of the note itself, not of the service. Enviar returns true for 110, and
    // the protocol is merged and stored as for an authorized note.
    sim.Falhas("[cStat]\nnota=110\n");
    nfe.NotasFiscais().Clear();
    Carregar().NFe.Ide.nNF = 200;
    ASSERT_TRUE(nfe.Enviar(3, false, true));
    NotaFiscal& usoDenegado = nfe.NotasFiscais()[0];
    EXPECT_EQ(usoDenegado.NFe.procNFe.cStat, 110);
    // Number 200 changes the access key and with it the file name, so the note is asked for its
    // path instead of using ArquivoNota().
    EXPECT_TRUE(LerArquivo(usoDenegado.CalcularNomeArquivoCompleto()).contains("<cStat>110</cStat>"));
}

namespace {

// A DANFE that records what it was asked to print.
class TDANFEGravador : public TFscNFeDANFEClass {
public:
    using TFscNFeDANFEClass::TFscNFeDANFEClass;
    // Keeps the note's number in call order, and 0 for a null pointer, so a call without a note
    // would still show up in the list.
    void ImprimirDANFE(dfeNFe::TNFe* NFe) override { Impressas << (NFe ? NFe->Ide.nNF : 0); }
    QList<int> Impressas;
};

} // namespace

TEST_F(EnvioNFeTeste, ImprimeSoAsNotasConfirmadas)
{
    TDANFEGravador danfe;
    nfe.SetDANFE(&danfe);
    Carregar();
    ASSERT_TRUE(nfe.Enviar(1, false, true));
    EXPECT_EQ(danfe.Impressas, QList<int>()); // not asked to print
    nfe.NotasFiscais().Clear();
    // The note as loaded is already authorized under its own number, so the printing case needs
    // another one to escape the duplicate refusal.
    Carregar().NFe.Ide.nNF = 124;
    ASSERT_TRUE(nfe.Enviar(2, true, true));
    EXPECT_EQ(danfe.Impressas, QList<int> { 124 });
    nfe.NotasFiscais().Clear();
    Carregar().NFe.Ide.nNF = 124; // a duplicate: refused, nothing printed
    // The refusal throws before printing is reached, so the list still holds just the 124 of the
    // previous sending.
    EXPECT_ANY_THROW(nfe.Enviar(3, true, true));
    EXPECT_EQ(danfe.Impressas, QList<int> { 124 });
}

TEST_F(EnvioNFeTeste, QRCodeOfflineAutorizadoEOutroCSCRecusado)
{
    NotaFiscal& n = Carregar();
    n.NFe.Ide.tpEmis = teOffLine;
    ASSERT_TRUE(nfe.Enviar(1, false, true));
    // An offline note is authorized with 150 instead of 100, and Confirmada() has to accept both.
    EXPECT_EQ(n.NFe.procNFe.cStat, 150);
    EXPECT_TRUE(n.Confirmada());
    // Day, total and the digest's bytes in hexadecimal, then the token and the hash.
    const QString digestHexa = QString::fromLatin1(n.NFe.signature.DigestValue.toLatin1().toHex().toUpper());
    // The hexadecimal is taken from the characters of the base64 digest, not from the bytes it
    // decodes to: "A" becomes 41, and a digest of 28 characters becomes 56 digits.
    EXPECT_TRUE(n.NFe.infNFeSupl.qrCode.contains(QStringLiteral("|2|2|12|5.00|") + digestHexa + QStringLiteral("|1|")))
        << n.NFe.infNFeSupl.qrCode.toStdString();

    // A CSC the authority does not know: the hash is refused.
    nfe.Configuracoes()->Geral()->SetCSC(QStringLiteral("FEDCBA9876543210FEDCBA9876543210FEDC"));
    nfe.NotasFiscais().Clear();
    Carregar().NFe.Ide.nNF = 124;
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(2, false, true); }),
        QStringLiteral("Rejeicao: Codigo de Hash no QR-Code difere do calculado"));
}

TEST_F(EnvioNFeTeste, CinquentaNotasPorRecibo)
{
    nfe.Configuracoes()->WebServices()->SetTimeOut(60000); // the authority checks fifty signatures
    // Numbers 1000 to 1049 give every note its own key, so none is refused as a duplicate of
    // another in the same batch.
    for (int i = 0; i < 50; ++i)
        Carregar().NFe.Ide.nNF = 1000 + i;
    ASSERT_TRUE(nfe.Enviar(7, false, false));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(nfe.NotasFiscais()[i].NFe.procNFe.cStat, 100) << i;
    // One sending and one query serve the whole batch: the single answer to the receipt brings
    // fifty protocols, which have to be matched to their notes.
    EXPECT_EQ(Chamadas("NFeAutorizacao4"), 1);
    EXPECT_EQ(Chamadas("NFeRetAutorizacao4"), 1);
    // With no refusal the message is the authority's plain text. The list of numbers and reasons
    // appears when a note is not confirmed, as in EnvioPorReciboComUmaNotaRecusada.
    EXPECT_EQ(nfe.WebServices().Retorno().Msg(), QStringLiteral("Autorizado o uso da NF-e"));
}

TEST_F(EnvioNFeTeste, SincronoRespondidoPorReciboOuRecusado)
{
    // A receipt in reply to a synchronous request counts as a failure: its text is thrown and no
    // query follows, although the code 103 itself means the batch was received.
    sim.Falhas("[cStat]\nNFeAutorizacao4=103\n");
    Carregar();
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(1, false, true); }), QStringLiteral("Lote recebido com sucesso"));
    EXPECT_EQ(Chamadas("NFeRetAutorizacao4"), 0);

    sim.Falhas("");
    // The list was not cleared, so this is the second note in it. Two notes in a synchronous batch
    // are what the authority refuses here.
    Carregar().NFe.Ide.nNF = 124;
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(2, false, true); }),
        QStringLiteral("Rejeicao: Solicitada resposta sincrona para Lote com mais de uma NF-e (indSinc=1)"));
    EXPECT_EQ(estados.last(), stIdle);
}

TEST_F(EnvioNFeTeste, EnvioPorReciboComUmaNotaRecusada)
{
    // The first two queries find the batch still in process and the third gets the result, hence
    // the three calls expected below.
    sim.Falhas("ConsultasEmProcessamento=2\n");
    for (int nNF : { 123, 124, 125 })
        Carregar().NFe.Ide.nNF = nNF;
    // All three are signed before the middle one is altered, so only 124 carries a signature that
    // doesn't match.
    nfe.NotasFiscais().Assinar();
    NotaFiscal& alterada = nfe.NotasFiscais()[1];
    QByteArray texto = alterada.XMLAssinado();
    texto.replace("RUA A", "RUA B");
    alterada.SetXMLOriginal(texto);
    // Forgets the states recorded while loading and signing, so the list checked below holds only
    // those of sending and polling.
    estados.clear();

    // With a receipt, one refused note doesn't fail the batch: Envia returns true, and the refusal
    // is reported through the message of Retorno(), by note number.
    ASSERT_TRUE(nfe.WebServices().Envia(1, false));
    TNFeRetRecepcao& ret = nfe.WebServices().Retorno();
    EXPECT_EQ(
        ret.Msg(), QStringLiteral("Nota(s) não confirmadas:\r\n124->Rejeicao: Assinatura difere do calculado\r\n"));
    EXPECT_EQ(Chamadas("NFeAutorizacao4"), 1);
    EXPECT_EQ(Chamadas("NFeRetAutorizacao4"), 3);
    // The component returns to idle between sending and polling: they are two separate calls, each
    // with its own state.
    EXPECT_EQ(estados, (QList<TStatusFscNFe> { stNFeRecepcao, stIdle, stNFeRetRecepcao, stIdle }));

    const QString recibo = nfe.WebServices().Enviar().Recibo();
    ASSERT_EQ(recibo.size(), 15);
    EXPECT_EQ(ret.Recibo(), recibo);
    int processadas = 0;
    for (int i = 0; i < 3; ++i) {
        const NotaFiscal& n = nfe.NotasFiscais()[i];
        // A note without a recorded file name is looked up under the default one, its key followed
        // by "-nfe.xml" in the documents folder.
        const QByteArray arquivo
            = LerArquivo(n.NomeArq.isEmpty() ? Docs() + u'/' + n.NumID() + QStringLiteral("-nfe.xml") : n.NomeArq);
        const bool proc = arquivo.contains("<nfeProc");
        processadas += proc ? 1 : 0;
        // Only the confirmed notes, at positions 0 and 2, are rewritten with their protocol. The
        // refused one at position 1 stays a plain signed note.
        EXPECT_EQ(proc, i != 1) << i;
    }
    EXPECT_EQ(processadas, 2);
    const QStringList arquivos = Arquivos(Docs());
    // The first two names start with the batch number, known before sending. The query and its
    // answer are named after the receipt, which exists only once the authority has replied.
    for (const QString& esperado : { QStringLiteral("1-env-lot.xml"), QStringLiteral("1-rec.xml"),
             recibo + QStringLiteral("-ped-rec.xml"), recibo + QStringLiteral("-pro-rec.xml") })
        EXPECT_TRUE(arquivos.contains(esperado)) << esperado.toStdString();
}

TEST_F(EnvioNFeTeste, LoteAindaEmProcessamento)
{
    sim.Falhas("ConsultasEmProcessamento=10\n");
    TWebServicesConf* ws = nfe.Configuracoes()->WebServices();
    // One repetition means two queries, the first and its repeat. The lower bound of 1000 ms below
    // equals two intervals of 500 ms.
    ws->SetTentativas(1);
    ws->SetIntervaloTentativas(500);
    Carregar();
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(1, false, false); }), QStringLiteral("Lote em processamento"));
    EXPECT_GE(relogio.elapsed(), 1000);
    EXPECT_EQ(Chamadas("NFeRetAutorizacao4"), 2);
    EXPECT_EQ(nfe.Status(), stIdle);

    // 0 through the setter keeps five repetitions: six queries.
    ws->SetTentativas(0);
    nfe.NotasFiscais().Clear();
    Carregar().NFe.Ide.nNF = 130;
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(2, false, false); }), QStringLiteral("Lote em processamento"));
    // The log covers the whole test, so the count adds the two earlier queries to the six of this
    // sending.
    EXPECT_EQ(Chamadas("NFeRetAutorizacao4"), 2 + 6);
}

TEST_F(EnvioNFeTeste, NotaDoRSPeloUsar)
{
    // The configured state chooses the address, while cUF goes into the note and its key. Both
    // have to change, because an authority refuses a note from another state, as the 226 case near
    // the end shows.
    nfe.Configuracoes()->WebServices()->SetUF(QStringLiteral("RS"));
    NotaFiscal& n = Carregar();
    n.NFe.Ide.cUF = 43;
    ASSERT_TRUE(nfe.Enviar(1, false, true));
    ASSERT_EQ(sim.Log().size(), 1);
    EXPECT_TRUE(sim.Registro(sim.Log()[0]).startsWith("PATH /H/RS/ws/NFeAutorizacao4.asmx\n"));
    EXPECT_TRUE(n.NFe.infNFeSupl.qrCode.contains(QLatin1String("/qrcode-rs?p=43")));
}

TEST_F(EnvioNFeTeste, RecusasAntesDeEnviar)
{
    NotaFiscal& n = Carregar();
    // The note says production while the component is set up for the test environment. The
    // mismatch must stop the sending before any request, so the log stays empty.
    n.NFe.Ide.tpAmb = taProducao;
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(1, false, true); }),
        QStringLiteral("Ambiente do XML (tpAmb) é diferente do configurado no Componente "
                       "(Configuracoes.WebServices.Ambiente)"));
    EXPECT_EQ(sim.Log().size(), 0);

    // The batch's size: the wrapper around the note plus the note, padded to the limit.
    const QByteArray envoltorio = "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1"
                                  "</idLote><indSinc>1</indSinc></enviNFe>";
    // Signs the note again and adds its length to that of the empty wrapper. The signing also
    // refreshes the text that Envia will send, so each change to the note needs this call before
    // the next sending.
    auto tamanhoDoLote = [&](NotaFiscal& nota) {
        nota.Assinar();
        return envoltorio.size() + Entre(nota.XMLAssinado(), "<NFe xmlns", "</NFe>").size();
    };
    nfe.NotasFiscais().Clear();
    nfe.NotasFiscais().LoadFromString(Nota(1, "PEDIDO 1", 0));
    NotaFiscal& grande = nfe.NotasFiscais()[0];
    const qsizetype base = tamanhoDoLote(grande);
    // The empty tags take 23 bytes and each X one byte in UTF-8. The filler is therefore 512001 -
    // base - 23 characters long, which brings the batch to one byte over the limit.
    grande.NFe.Det.Items(0).infAdProd = QString(512001 - base - qsizetype(qstrlen("<infAdProd></infAdProd>")), u'X');
    // Stops the test if the arithmetic no longer matches the written XML; otherwise the limit
    // would be tested at the wrong size.
    ASSERT_EQ(tamanhoDoLote(grande), 512001);
    // The message shows whole kilobytes: 512001 / 1024 is just over 500, so the size given as too
    // large reads the same as the limit.
    EXPECT_EQ(Mensagem([&] { nfe.WebServices().Envia(1, true); }),
        QStringLiteral("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: 500 Kbytes"));
    EXPECT_EQ(sim.Log().size(), 0);
    // One character less gives 512000 bytes, exactly 500 x 1024. The limit itself is accepted, so
    // the batch does go out this time.
    grande.NFe.Det.Items(0).infAdProd.chop(1);
    ASSERT_EQ(tamanhoDoLote(grande), 512000);
    // Sent: the authority, not the program, refuses an item text beyond the layout.
    EXPECT_EQ(Mensagem([&] { nfe.WebServices().Envia(1, true); }),
        QStringLiteral("Rejeicao: Falha no Schema XML do lote de NFe"));
    EXPECT_EQ(sim.Log().size(), 1);
}

TEST_F(EnvioNFeTeste, SalvarApenasNotasProcessadas)
{
    nfe.Configuracoes()->Geral()->Salvar = false; // requests and answers apart
    // Without this option a signed note is stored even before it is sent, as the transport
    // failures test relies on. With it, neither signing nor a refused sending may leave a file.
    nfe.Configuracoes()->Arquivos()->SalvarApenasNFeProcessadas = true;
    NotaFiscal& recusada = Carregar();
    recusada.Assinar();
    EXPECT_EQ(Arquivos(Docs()), QStringList());
    QByteArray texto = recusada.XMLAssinado();
    texto.replace("RUA A", "RUA B");
    recusada.SetXMLOriginal(texto);
    EXPECT_ANY_THROW(nfe.WebServices().Envia(1, true));
    EXPECT_EQ(Arquivos(Docs()), QStringList());

    nfe.NotasFiscais().Clear();
    Carregar();
    ASSERT_TRUE(nfe.Enviar(2, false, true));
    // With both options set, the protocolled note is the only file left: no request, no answer.
    EXPECT_EQ(Arquivos(Docs()), QStringList { ArquivoNota() });
    EXPECT_TRUE(Doc(ArquivoNota()).contains("<nfeProc"));
}

TEST_F(EnvioNFeTeste, FalhasDeTransporteNaoDeixamNadaPelaMetade)
{
    // The late answer never comes: a short limit ends that call, whatever the machine's speed.
    const struct {
        const char* falha;
        const char* motivo;
        int limite;
    } casos[] = { { dfeteste::kNuncaResponde, "Tempo de espera esgotado", 1000 },
        { "Fechar=true\n", "", dfeteste::kEsperaSimuladorMs },
        { "Http500=true\n", "Erro HTTP: 500", dfeteste::kEsperaSimuladorMs } };
    for (const auto& c : casos) {
        // Each pass replaces the previous failure and loads the note anew, so nothing from one
        // case carries over in the component.
        sim.Falhas(c.falha);
        nfe.NotasFiscais().Clear();
        NotaFiscal& n = Carregar();
        estados.clear();
        nfe.Configuracoes()->WebServices()->SetTimeOut(c.limite);
        const QString msg = Mensagem([&] { nfe.Enviar(1, false, true); });
        // The normal limit is put back before any check, so the short one applies to that single
        // call.
        nfe.Configuracoes()->WebServices()->SetTimeOut(dfeteste::kEsperaSimuladorMs);
        // This is the text Mensagem returns when nothing was thrown, so the check fails if a
        // transport failure goes unnoticed.
        EXPECT_NE(msg, QStringLiteral("<nenhuma exceção>")) << c.falha;
        EXPECT_TRUE(msg.contains(QLatin1String(c.motivo))) << c.falha << msg.toStdString();
        EXPECT_EQ(n.NFe.procNFe.cStat, 0) << c.falha;
        // The signed note was stored before the request went out and must survive the failure,
        // still without a protocol, so that it can be sent again.
        EXPECT_TRUE(XmlEstaAssinado(Doc(ArquivoNota()))) << c.falha;
        EXPECT_FALSE(Doc(ArquivoNota()).contains("<nfeProc")) << c.falha;
        // All cases use batch 1 and the same folder, so an answer file written by any of them
        // would be found here.
        EXPECT_FALSE(QFile::exists(Docs() + QStringLiteral("/1-pro-lot.xml"))) << c.falha;
        EXPECT_EQ(estados.last(), stIdle) << c.falha;
        EXPECT_EQ(nfe.Status(), stIdle);
    }
    // The dropped connection's note was stored by the authority: the same note is a duplicate.
    sim.Falhas("");
    nfe.NotasFiscais().Clear();
    Carregar();
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(2, false, true); }), QStringLiteral("Rejeicao: Duplicidade de NF-e"));
}

// --- answers written by hand ----------------------------------------------------------------

namespace {

// Builds the envelope by joining the pieces without parsing or escaping them, so a test can hand
// the component content that breaks the layout.
QByteArray Soap(const QByteArray& servico, const QByteArray& conteudo)
{
    return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
           "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
        + servico + "\">" + conteudo + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

// The 104 speaks for the batch and the inner 100 for the note. An empty digVal leaves the element
// out altogether, which is a different case from a digest that doesn't match.
QByteArray RespostaSincrona(const QByteArray& chave, const QByteArray& digVal)
{
    return Soap("NFeAutorizacao4",
        "<retEnviNFe versao=\"4.00\" "
        "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>SP_4</verAplic>"
        "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF><dhRecbto>2026-12-12T10:00:01-03:00"
        "</dhRecbto><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_4</verAplic><chNFe>"
            + chave + "</chNFe><dhRecbto>2026-12-12T10:00:01-03:00</dhRecbto><nProt>135260000000001</nProt>"
            + (digVal.isEmpty() ? QByteArray() : "<digVal>" + digVal + "</digVal>")
            + "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></retEnviNFe>");
}

class RespostasEscritasTeste : public FscNFeBase {
protected:
    void SetUp() override
    {
        // The base prepares the component first, because Tabela then changes its configuration.
        // The wait before querying a receipt is set to zero to keep the tests quick.
        FscNFeBase::SetUp();
        Tabela(QStringLiteral("/ws"));
        nfe.Configuracoes()->WebServices()->AguardarConsultaRet = 0;
    }
    // Every service of the section at this path of the server.
    void Tabela(const QString& caminho)
    {
        const QByteArray url = servidor.Url(caminho).toLatin1();
        // All the services share one address because the server gives the same CorpoResposta
        // whatever is asked. Each test sets that body to suit the call it makes.
        const QString tabela = dfeteste::GravarTemp(QStringLiteral("escritas.ini"),
            "[NFCe_SP_H]\r\nNfeStatusServico_4.00=" + url + "\r\nNfeAutorizacao_4.00=" + url
                + "\r\nNfeRetAutorizacao_4.00=" + url
                + "\r\nURL-QRCode=https://qr.sp/qrcode\r\nURL-ConsultaNFCe=https://consulta.sp/nfce\r\n");
        nfe.Configuracoes()->Arquivos()->SetIniServicos(tabela);
        // The parameters already loaded are emptied before the table is read again, so a second
        // call in the same test, as RelogioDaSVRS makes, replaces the address set in SetUp.
        nfe.Configuracoes()->WebServices()->SetParams({});
        nfe.LerParamsIni(false);
    }
    dfeteste::TServidorHttps servidor { TTestPki::Instancia().Servidor127 };
};

// "resto" goes after dhRecbto, where the optional average time, return time and remark belong in
// the answer.
QByteArray RespostaStatus(const QByteArray& resto)
{
    return Soap("NFeStatusServico4",
        "<retConsStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
        "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF>"
        "<dhRecbto>2026-12-12T10:00:00-03:00</dhRecbto>"
            + resto + "</retConsStatServ>");
}

} // namespace

TEST_F(RespostasEscritasTeste, ResumoDoStatusEEsperaAjustada)
{
    TWebServicesConf* ws = nfe.Configuracoes()->WebServices();
    ws->Visualizar = true;
    ws->AjustaAguardaConsultaRet = true;
    servidor.CorpoResposta = RespostaStatus("<tMed>3</tMed><dhRetorno>2026-12-12T10:30:00-03:00</dhRetorno>"
                                            "<xObs>Tudo certo</xObs>");
    TScriptedDialogs dialogos;
    // The dialog is expected with its exact text: state code 35 is shown as SP, and the times lose
    // their offset. Pending() being 0 afterwards proves that it really appeared.
    dialogos.Expect(mtCustom,
        QStringLiteral("Versão Layout: 4.00 \r\nAmbiente: 2\r\nVersão Aplicativo: SP_NFE_PL009_V4 \r\n"
                       "Status Código: 107\r\nStatus Descrição: Servico em Operacao\r\nUF: SP\r\n"
                       "Recebimento: 12/12/2026 10:00:00\r\nTempo Médio: 3\r\nRetorno: 12/12/2026 10:30:00\r\n"
                       "Observação: Tudo certo\r\n"));
    EXPECT_TRUE(nfe.WebServices().StatusServico().Executar());
    EXPECT_EQ(dialogos.Pending(), 0);
    // tMed is in seconds and the wait in milliseconds, so 3 becomes 3000.
    EXPECT_EQ(ws->AguardarConsultaRet, 3000u);
    EXPECT_EQ(nfe.WebServices().StatusServico().Msg(), QStringLiteral("Servico em Operacao\r\nTudo certo"));

    // No second dialog is scripted, so the display is turned off before the next call.
    ws->Visualizar = false;
    servidor.CorpoResposta = RespostaStatus("<tMed>2147483647</tMed>");
    EXPECT_TRUE(nfe.WebServices().StatusServico().Executar());
    // 2147483647 seconds would be 2147483647000 ms, far beyond 32 bits. The wait must end at its
    // upper bound, not at a wrapped value.
    EXPECT_EQ(ws->AguardarConsultaRet, TNFeStatusServico::kMaxAguardarConsultaRet);
}

TEST_F(RespostasEscritasTeste, RelogioDaSVRS)
{
    // An answer of the RS virtual authority whose return is far from now, outside summer time:
    // received an hour earlier than it says.
    Tabela(QStringLiteral("/nfce.svrs.rs.gov.br/ws"));
    servidor.CorpoResposta = Soap("NFeStatusServico4",
        "<retConsStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
        "<verAplic>SVRS</verAplic><cStat>108</cStat><xMotivo>Paralisado</xMotivo><cUF>43</cUF>"
        "<dhRecbto>2026-07-01T10:00:00-03:00</dhRecbto><dhRetorno>2026-07-01T12:00:00-03:00</dhRetorno>"
        "</retConsStatServ>");
    TNFeStatusServico& st = nfe.WebServices().StatusServico();
    // A 108 makes the call return false, but the answer's fields are still filled in, and the
    // corrected time is read from them: 10:00 becomes 09:00.
    EXPECT_FALSE(st.Executar());
    EXPECT_EQ(
        FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), st.dhRecbto), QStringLiteral("01/07/2026 09:00:00"));
}

TEST_F(RespostasEscritasTeste, TempoEsgotadoNoStatus)
{
    servidor.Responder = false;
    nfe.Configuracoes()->WebServices()->SetTimeOut(1000);
    const QString msg = Mensagem([&] { nfe.WebServices().StatusServico().Executar(); });
    // The fixed advice opens the message and the transport's own reason comes after it, so the two
    // are checked separately.
    EXPECT_TRUE(msg.startsWith(QStringLiteral("WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente "
                                              "novamente.\r\n")))
        << msg.toStdString();
    EXPECT_TRUE(msg.contains(QLatin1String("Tempo de espera esgotado"))) << msg.toStdString();
    EXPECT_EQ(nfe.Status(), stIdle);
}

TEST_F(RespostasEscritasTeste, ReciboForaDoLayoutNaoNomeiaArquivos)
{
    // The receipt becomes the start of file names such as "-ped-rec.xml". A value with "../" in it
    // would move them out of the documents folder, so it must be refused before a name is built
    // from it.
    servidor.CorpoResposta = Soap("NFeAutorizacao4",
        "<retEnviNFe versao=\"4.00\" "
        "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>X</verAplic>"
        "<cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF>"
        "<dhRecbto>2026-12-12T10:00:00-03:00</dhRecbto><infRec><nRec>../../x</nRec><tMed>1</tMed></infRec>"
        "</retEnviNFe>");
    Carregar();
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(1, false, false); }),
        QStringLiteral("Recibo inválido na resposta do lote: \"../../x\""));
    // A single request means the refused receipt was not used for a query either.
    EXPECT_EQ(servidor.Requisicoes, 1);
    // Lists from the test's root folder instead of Docs, so a file written elsewhere under it
    // would show up. The answer is still kept, under the batch number.
    EXPECT_EQ(Arquivos(pasta.path()),
        (QStringList { QStringLiteral("Docs/1-env-lot.xml"), QStringLiteral("Docs/1-rec.xml"),
            QStringLiteral("Docs/") + kChave + QStringLiteral("-nfe.xml") }));
}

TEST_F(RespostasEscritasTeste, ProtocolosEscritosAMao)
{
    NotaFiscal& n = Carregar();
    // Another digest: the protocol proves nothing about this note.
    servidor.CorpoResposta = RespostaSincrona(kChave.toLatin1(), "AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    // The key matches but the digest doesn't. The sending throws, and neither the note in memory
    // nor its file receives the protocol.
    EXPECT_EQ(Mensagem([&] { nfe.Enviar(1, false, true); }),
        QStringLiteral("DigestValue do documento ") + kChave + QStringLiteral(" não confere."));
    EXPECT_FALSE(n.XMLOriginal().contains("<nfeProc"));
    EXPECT_FALSE(Doc(ArquivoNota()).contains("<nfeProc"));

    // A protocol about no loaded note is skipped.
    servidor.CorpoResposta = RespostaSincrona("35261212345678000195650010000009991123456780", "x");
    // The call succeeds although the loaded note got no protocol: true here doesn't mean the note
    // was authorized, and its cStat stays 0.
    EXPECT_TRUE(nfe.Enviar(2, false, true));
    EXPECT_EQ(n.NFe.procNFe.cStat, 0);

    // Without digVal there is nothing to compare.
    servidor.CorpoResposta = RespostaSincrona(kChave.toLatin1(), {});
    // The protocol is then accepted on the key alone, merged into the note and stored.
    EXPECT_TRUE(nfe.Enviar(3, false, true));
    EXPECT_EQ(n.NFe.procNFe.cStat, 100);
    EXPECT_TRUE(Doc(ArquivoNota()).contains("<nfeProc"));
}

// --- every answer the simulator gives, against its published schema -------------------------

namespace {

// One raw call: the message as written, the answer element's content back.
class TChamadaCrua : public TDFeWebService {
public:
    // "servico" forms the SOAP namespace and action, while "chave" is the entry in the address
    // table: NFeAutorizacao4 goes with NfeAutorizacao.
    TChamadaCrua(TFscDFe* o, const QString& servico, const QString& chave, const QByteArray& mensagem)
        : TDFeWebService(o)
        , FNome(servico)
        , FChave(chave)
        , FMensagem(mensagem)
    {
        FPHeaderElement.clear();
    }

protected:
    void DefinirURL() override
    {
        FPURL = FPDFeOwner->LerURLDeParams(QStringLiteral("NFCe"), QStringLiteral("SP"), taHomologacao, FChave, 4.00);
    }
    void DefinirServicoEAction() override
    {
        FPServico = QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/") + FNome;
        FPSoapAction = FPServico;
    }
    void DefinirDadosMsg() override { FPDadosMsg = FMensagem; }
    bool TratarResposta() override
    {
        // Skips to the end of the opening tag, whatever attributes it has, and stops before the
        // closing one, so the schema check sees only the answer element.
        const qsizetype ini = FPRetornoWS.indexOf('>', FPRetornoWS.indexOf("<nfeResultMsg")) + 1;
        FPRetWS = FPRetornoWS.mid(ini, FPRetornoWS.indexOf("</nfeResultMsg>") - ini);
        // Refusals count as success here, since the cases below want to examine them. The codes
        // are checked by the test, not by this class.
        return true;
    }

private:
    QString FNome, FChave;
    QByteArray FMensagem;
};

const QByteArray kNs = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";

} // namespace

TEST_F(EnvioNFeTeste, RespostasDoSimuladorValidasPeloSchema)
{
    NotaFiscal& n = Carregar();
    n.Assinar();
    // Takes the note without its XML declaration, which could not stand inside the batch.
    const QByteArray nota = Entre(n.XMLAssinado(), "<NFe xmlns", "</NFe>");
    QByteArray segunda;
    {
        NotaFiscal& m = Carregar();
        m.NFe.Ide.nNF = 124;
        m.Assinar();
        segunda = Entre(m.XMLAssinado(), "<NFe xmlns", "</NFe>");
    }
    QByteArray outraUF; // a note of RS sent to SP's authority
    {
        NotaFiscal& m = Carregar();
        m.NFe.Ide.cUF = 43;
        m.Assinar();
        outraUF = Entre(m.XMLAssinado(), "<NFe xmlns", "</NFe>");
    }
    auto lote = [&](const char* indSinc, const QByteArray& notas) {
        return "<enviNFe " + kNs + " versao=\"4.00\"><idLote>1</idLote><indSinc>" + indSinc + "</indSinc>" + notas
            + "</enviNFe>";
    };
    auto recibo = [&](const QByteArray& nRec, const char* tpAmb = "2") {
        return "<consReciNFe " + kNs + " versao=\"4.00\"><tpAmb>" + tpAmb + "</tpAmb><nRec>" + nRec
            + "</nRec></consReciNFe>";
    };
    auto situacao = [&](const QByteArray& versao) {
        return "<consSitNFe " + kNs + " versao=\"" + versao + "\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>"
            + kChave.toLatin1() + "</chNFe></consSitNFe>";
    };
    auto status = [&](const char* tpAmb, const char* versao = "4.00") {
        return "<consStatServ " + kNs + " versao=\"" + versao + "\"><tpAmb>" + tpAmb
            + "</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
    };
    QByteArray nRec; // of the asynchronous batch below

    // The order matters. The accepted synchronous note is what the later "situação" query finds
    // with 100, and the case answered 103 supplies the receipt for the queries that use nRec.
    const struct {
        const char* caso;
        const char* servico;
        const char* chave;
        QByteArray falhas;
        // The message is built only when its case runs. The lambdas hold nRec by reference, so the
        // receipt queries see the value stored by an earlier pass instead of the empty one present
        // when the table is made.
        std::function<QByteArray()> mensagem;
        int cStat;
        // The schema is the 4.00 one even where the request claims 3.10: the refusal 215 is itself
        // written in the current layout.
        const char* schema;
    } casos[] = {
        { "status", "NFeStatusServico4", "NfeStatusServico", {}, [&] { return status("2"); }, 107,
            "retConsStatServ_v4.00.xsd" },
        { "status forçado", "NFeStatusServico4", "NfeStatusServico", "[cStat]\nNFeStatusServico4=108\n",
            [&] { return status("2"); }, 108, "retConsStatServ_v4.00.xsd" },
        { "status de outro ambiente", "NFeStatusServico4", "NfeStatusServico", {}, [&] { return status("1"); }, 252,
            "retConsStatServ_v4.00.xsd" },
        { "status de outra versão", "NFeStatusServico4", "NfeStatusServico", {}, [&] { return status("2", "3.10"); },
            215, "retConsStatServ_v4.00.xsd" },
        { "lote fora do schema", "NFeAutorizacao4", "NfeAutorizacao", {}, [&] { return lote("1", "<NFe/>"); }, 225,
            "retEnviNFe_v4.00.xsd" },
        { "síncrono de duas notas", "NFeAutorizacao4", "NfeAutorizacao", {}, [&] { return lote("1", nota + segunda); },
            764, "retEnviNFe_v4.00.xsd" },
        { "síncrono", "NFeAutorizacao4", "NfeAutorizacao", {}, [&] { return lote("1", nota); }, 104,
            "retEnviNFe_v4.00.xsd" },
        { "nota de outra UF", "NFeAutorizacao4", "NfeAutorizacao", {}, [&] { return lote("1", outraUF); }, 226,
            "retEnviNFe_v4.00.xsd" },
        { "síncrono por recibo", "NFeAutorizacao4", "NfeAutorizacao", "[cStat]\nNFeAutorizacao4=103\n",
            [&] { return lote("1", segunda); }, 103, "retEnviNFe_v4.00.xsd" },
        { "lote de outra versão", "NFeAutorizacao4", "NfeAutorizacao", {},
            [&] { return QByteArray(lote("1", nota)).replace("versao=\"4.00\"><idLote", "versao=\"3.10\"><idLote"); },
            215, "retEnviNFe_v4.00.xsd" },
        { "recibo em processamento", "NFeRetAutorizacao4", "NfeRetAutorizacao", "ConsultasEmProcessamento=1\n",
            [&] { return recibo(nRec); }, 105, "retConsReciNFe_v4.00.xsd" },
        { "recibo processado", "NFeRetAutorizacao4", "NfeRetAutorizacao", {}, [&] { return recibo(nRec); }, 104,
            "retConsReciNFe_v4.00.xsd" },
        { "recibo desconhecido", "NFeRetAutorizacao4", "NfeRetAutorizacao", {},
            [&] { return recibo("351234567890123"); }, 106, "retConsReciNFe_v4.00.xsd" },
        { "recibo de outro ambiente", "NFeRetAutorizacao4", "NfeRetAutorizacao", {}, [&] { return recibo(nRec, "1"); },
            252, "retConsReciNFe_v4.00.xsd" },
        { "situação", "NFeConsultaProtocolo4", "NfeConsultaProtocolo", {}, [&] { return situacao("4.00"); }, 100,
            "retConsSitNFe_v4.00.xsd" },
        { "situação de outra versão", "NFeConsultaProtocolo4", "NfeConsultaProtocolo", {},
            [&] { return situacao("3.10"); }, 215, "retConsSitNFe_v4.00.xsd" },
    };
    for (const auto& c : casos) {
        // Most cases pass an empty text, which clears the failure forced by the case before.
        sim.Falhas(c.falhas);
        TChamadaCrua chamada(&nfe, QLatin1String(c.servico), QLatin1String(c.chave), c.mensagem());
        // Stops at the first call that fails, because later cases depend on the notes and the
        // receipt left by earlier ones.
        ASSERT_TRUE(chamada.Executar()) << c.caso;
        const QByteArray resposta = chamada.RetWS();
        EXPECT_EQ(ErroSchema(resposta, c.schema), QString()) << c.caso << '\n' << resposta.toStdString();
        // Searches the whole answer, so the expected code may be the batch's own or the one inside
        // a note's protocol.
        EXPECT_TRUE(resposta.contains("<cStat>" + QByteArray::number(c.cStat) + "</cStat><xMotivo>"))
            << c.caso << '\n'
            << resposta.toStdString();
        // Entre keeps the tags, so the receipt starts after the 6 characters of "<nRec>" and runs
        // for 15 digits.
        if (c.cStat == 103)
            nRec = Entre(resposta, "<nRec>", "</nRec>").mid(6, 15);
    }
}
