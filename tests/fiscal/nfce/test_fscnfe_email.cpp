// The component's mail, the notes' streams, the correction letters and what the component hands
// to its DANFE: no tax authority, a local sender in place of the mail server.
#include "fscnfe_support.h"
#include "platform/mail/RUDaDozo.h"
#include "platform/sys/Clock.h"

#include <QBuffer>

using namespace fscnfeteste;

namespace {

// A DANFE that records every operation asked of it, with the note's number (0: none given).
class TDANFERegistroEmail : public TFscNFeDANFEClass {
public:
    using TFscNFeDANFEClass::TFscNFeDANFEClass;
    // None of these overrides prints anything. Each one leaves a text entry behind, so a test can
    // compare which operations were asked for, in what order and how often.
    void ImprimirDANFE(dfeNFe::TNFe* n) override { Anotar("DANFE", n); }
    void ImprimirDANFECancelado(dfeNFe::TNFe* n) override { Anotar("DANFECancelado", n); }
    void ImprimirDANFEResumido(dfeNFe::TNFe* n) override { Anotar("DANFEResumido", n); }
    void ImprimirDANFEPDF(dfeNFe::TNFe* n) override { Anotar("DANFEPDF", n); }
    void ImprimirDANFEResumidoPDF(dfeNFe::TNFe* n) override { Anotar("DANFEResumidoPDF", n); }
    void ImprimirEVENTO(dfeNFe::TNFe* n) override { Anotar("EVENTO", n); }
    void ImprimirEVENTOPDF(dfeNFe::TNFe* n) override { Anotar("EVENTOPDF", n); }
    void ImprimirINUTILIZACAO(dfeNFe::TNFe* n) override { Anotar("INUTILIZACAO", n); }
    void ImprimirINUTILIZACAOPDF(dfeNFe::TNFe* n) override { Anotar("INUTILIZACAOPDF", n); }
    // Tests compare this with a whole list, so an extra, missing or misplaced call fails as surely
    // as a wrong one. A PDF asked for note 123 reads "DANFEPDF 123".
    QStringList Pedidos;

private:
    void Anotar(const char* op, const dfeNFe::TNFe* n)
    {
        // A null note is written as 0. A call on the whole list thus reads "DANFE 0" and a call on
        // a single note "DANFE 123", which is how ImpressaoPeloDANFE tells the two apart.
        Pedidos << QStringLiteral("%1 %2").arg(QLatin1String(op)).arg(n ? n->Ide.nNF : 0);
    }
};

// Copies taken from the mail while the sender runs. The checks come after the send and so do not
// depend on what the mail object still holds by then.
struct TMensagemEnviada {
    QStringList Para, Copia;
    QString Assunto, Corpo, Alternativo;
    QList<TRUDaDozoAnexo> Anexos;
};

// SetUp puts a callback in place of the real sender. Each send either throws falha or leaves one
// copy in enviadas, while estados collects the status changes seen on the way.
class EmailNFeTeste : public FscNFeBase {
protected:
    void SetUp() override
    {
        FscNFeBase::SetUp();
        nfe.SetMAIL(&mail);
        // The notification carries no value, so the status is read back from the component. A
        // complete send has to leave exactly stNFeEmail followed by stIdle.
        nfe.OnStatusChange = [this] { estados << nfe.Status(); };
        TRUDaDozo::SetEnvio([this](const TRUDaDozo& m) {
            // Noted before the failure branch, so the status during the send is known even when
            // the sender then throws.
            estadoAoEnviar = nfe.Status();
            // A non-empty falha makes the send fail with exactly this text. The throw comes before
            // the copy is stored, so a failed send never shows up in enviadas.
            if (!falha.isEmpty())
                throw Exception(falha);
            TMensagemEnviada e;
            for (const TRUDaDozoEndereco& a : m.Addresses())
                e.Para << a.Email;
            for (const TRUDaDozoEndereco& a : m.CCs())
                e.Copia << a.Email;
            e.Assunto = m.Subject;
            e.Corpo = m.Body;
            e.Alternativo = m.AltBody;
            e.Anexos = m.Attachments();
            enviadas << e;
        });
    }
    void TearDown() override
    {
        // The sender is set on the class and not on one mail object, and its lambda holds the
        // address of this fixture. It has to be replaced here, before the fixture is destroyed, or
        // a later send would call into a dead object.
        TRUDaDozo::SetEnvio({});
        FscNFeBase::TearDown();
    }

    static QStringList Nomes(const QList<TRUDaDozoAnexo>& anexos)
    {
        QStringList r;
        // An attachment without a path travels as data. The "stream:" prefix keeps it distinct
        // from a file on disk that happens to have the same name.
        for (const TRUDaDozoAnexo& a : anexos)
            r << (a.Arquivo.isEmpty() ? QStringLiteral("stream:") + a.Nome : a.Arquivo);
        return r;
    }

    TRUDaDozo mail;
    QList<TMensagemEnviada> enviadas;
    QList<TStatusFscNFe> estados;
    // Starts as idle, so the later comparison with stNFeEmail also proves that the sender really
    // ran.
    TStatusFscNFe estadoAoEnviar = stIdle;
    QString falha;
};

} // namespace

TEST_F(EmailNFeTeste, GravarStreamSubstituiOConteudo)
{
    NotaFiscal& n = Carregar();
    const QByteArray xml = n.XMLOriginal();
    // Checked first because the comparisons below would also succeed between two empty texts.
    ASSERT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe"));

    // A longer earlier content, open or closed, in memory or on disk: nothing of it may trail.
    QBuffer aberto;
    // Stays open with its position after the old content, which is 500 bytes longer than the XML.
    // A plain write from there would append, and one from the start without truncating would leave
    // 500 old bytes behind.
    aberto.open(QIODevice::ReadWrite);
    aberto.write(QByteArray(xml.size() + 500, 'x'));
    // Never opened here, so GravarStream has to open the device itself.
    QBuffer fechado;
    fechado.setData(QByteArray(xml.size() + 500, 'y'));
    const QString caminho = pasta.path() + QStringLiteral("/stream.xml");
    {
        // The inner scope closes this handle, and so flushes it, before a second QFile on the same
        // path is written.
        QFile antigo(caminho);
        ASSERT_TRUE(antigo.open(QIODevice::WriteOnly));
        antigo.write(QByteArray(xml.size() + 500, 'z'));
    }
    QFile arquivo(caminho);
    for (QIODevice* d :
        { static_cast<QIODevice*>(&aberto), static_cast<QIODevice*>(&fechado), static_cast<QIODevice*>(&arquivo) }) {
        ASSERT_TRUE(n.GravarStream(*d));
    }
    EXPECT_EQ(aberto.data(), xml);
    EXPECT_EQ(fechado.data(), xml);
    // Closed before the path is read again, so that bytes still buffered in the QFile are on disk.
    // The two QBuffers are inspected in memory and need no such step.
    arquivo.close();
    EXPECT_EQ(LerArquivo(caminho), xml);

    // A note never generated is generated first.
    NotaFiscal& nova = nfe.NotasFiscais().Add();
    // Only the note's data is copied, not its XML, which the next assertion confirms. n is used
    // after the Add() above, so the test also relies on the list keeping references to its notes
    // valid as it grows.
    nova.NFe.Assign(n.NFe);
    ASSERT_TRUE(nova.XMLOriginal().isEmpty());
    QBuffer gerado;
    ASSERT_TRUE(nova.GravarStream(gerado));
    EXPECT_FALSE(nova.XMLOriginal().isEmpty());
    EXPECT_EQ(gerado.data(), nova.XMLOriginal());

    // A device that refuses the write is a failure, never a silent success.
    QFile semPasta(pasta.path() + QStringLiteral("/nao/existe/stream.xml"));
    // The folder does not exist, so the file cannot be created. Only the start of the message is
    // compared, because the rest depends on the cause of the failure.
    EXPECT_TRUE(Mensagem([&] { n.GravarStream(semPasta); }).startsWith(QStringLiteral("Erro ao gravar stream: ")));
}

TEST_F(EmailNFeTeste, LoadFromStreamLeDesdeOInicio)
{
    // Two notes back to back, the stream left at its end by the writing.
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    b.write(dfeteste::Nota(1) + dfeteste::Nota(2));
    ASSERT_TRUE(b.atEnd());
    // The position is at the end here, so reading from where the stream stands would find no note
    // at all.
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromStream(b));
    ASSERT_EQ(nfe.NotasFiscais().Count(), 2);
    EXPECT_EQ(nfe.NotasFiscais()[0].NumID(), kChave);
    // The second note is recognised by its two items, which shows that the notes were split and
    // kept in the order of the stream.
    EXPECT_EQ(nfe.NotasFiscais()[1].NFe.Det.Count(), 2);

    // What one note writes, another list reads back.
    QBuffer volta;
    ASSERT_TRUE(nfe.NotasFiscais()[1].GravarStream(volta));
    TFscNFe outro;
    Configurar(outro);
    ASSERT_TRUE(outro.NotasFiscais().LoadFromStream(volta, false));
    EXPECT_EQ(outro.NotasFiscais()[0].XMLOriginal(), nfe.NotasFiscais()[1].XMLOriginal());

    // A stream with no note adds nothing; one that cannot be read says so.
    QBuffer vazio;
    // The result speaks of the list and not of this one stream: nothing was read, yet the call
    // succeeds because one note is already loaded.
    EXPECT_TRUE(outro.NotasFiscais().LoadFromStream(vazio)); // the note loaded before counts
    EXPECT_EQ(outro.NotasFiscais().Count(), 1);
    QFile inexistente(pasta.path() + QStringLiteral("/nada.xml"));
    EXPECT_TRUE(Mensagem([&] {
        outro.NotasFiscais().LoadFromStream(inexistente);
    }).startsWith(QStringLiteral("Erro ao ler stream: ")));
    // The failed read neither adds a note nor drops the one loaded before.
    EXPECT_EQ(outro.NotasFiscais().Count(), 1);
}

TEST_F(EmailNFeTeste, EmailDaNota)
{
    const QString anexo = dfeteste::GravarTemp(QStringLiteral("condicoes.txt"), "condicoes");
    // Ends in a slash, while the folder in EmailDoEvento does not. Both expected paths have a
    // single slash before the file name, so either form is accepted.
    const QString pdf = pasta.path() + QStringLiteral("/pdf/");
    // The XML is sent from memory under the note's key, so no file has to exist for it.
    const QString xmlNome = QStringLiteral("stream:") + kChave + QStringLiteral("-nfe.xml");
    // The expected order is fixed: the XML first, then the caller's files, and the PDF last. The
    // PDF needs both the request and a DANFE; without the DANFE the mail still goes, only without
    // it.
    const struct {
        const char* caso;
        bool comDanfe;
        bool enviaPDF;
        QStringList anexos;
        QStringList esperados;
        QStringList pedidos;
    } casos[] = {
        { "PDF pedido e DANFE ligado", true, true, { anexo },
            { xmlNome, anexo, pdf + kChave + QStringLiteral("-nfe.pdf") }, { QStringLiteral("DANFEPDF 123") } },
        { "PDF não pedido", true, false, { anexo }, { xmlNome, anexo }, {} },
        { "PDF pedido sem DANFE", false, true, {}, { xmlNome }, {} },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        nfe.NotasFiscais().Clear();
        enviadas.clear();
        estados.clear();
        TDANFERegistroEmail danfe;
        danfe.SetPathPDF(pdf);
        if (c.comDanfe)
            nfe.SetDANFE(&danfe);
        NotaFiscal& n = Carregar();
        // The first line has markup and the second has none, so the plain alternative can be told
        // from the body.
        const QStringList corpo { QStringLiteral("<b>Segue a nota</b>"), QStringLiteral("Obrigado") };
        const QStringList copia { QStringLiteral("contador@loja.com.br") };
        // The second recipient has a semicolon inside the quoted name. Splitting at every
        // semicolon would give three recipients, while the expected list has two.
        n.EnviarEmail(QStringLiteral("a@cliente.com.br; \"Fulano; Filho\" <b@cliente.com.br>"),
            QStringLiteral("NFC-e 123"), &corpo, c.enviaPDF, &copia, &c.anexos);
        // Detached before the first assertion. A failing ASSERT leaves the function at once, and
        // the component would otherwise keep a pointer to a danfe that is gone.
        nfe.SetDANFE(nullptr);

        ASSERT_EQ(enviadas.size(), 1);
        const TMensagemEnviada& m = enviadas[0];
        EXPECT_EQ(m.Para,
            (QStringList { QStringLiteral("a@cliente.com.br"), QStringLiteral("Fulano; Filho <b@cliente.com.br>") }));
        EXPECT_EQ(m.Copia, copia);
        EXPECT_EQ(m.Assunto, QStringLiteral("NFC-e 123"));
        // The lines are joined with CR LF between them and none after the last.
        EXPECT_EQ(m.Corpo, QStringLiteral("<b>Segue a nota</b>\r\nObrigado"));
        // The same text with the tags removed, for readers that do not show HTML.
        EXPECT_EQ(m.Alternativo, QStringLiteral("Segue a nota\r\nObrigado"));
        EXPECT_EQ(Nomes(m.Anexos), c.esperados);
        EXPECT_EQ(m.Anexos[0].Dados, n.XMLOriginal());
        EXPECT_EQ(danfe.Pedidos, c.pedidos);
        EXPECT_EQ(estadoAoEnviar, stNFeEmail);
        EXPECT_EQ(estados, (QList<TStatusFscNFe> { stNFeEmail, stIdle }));
    }
}

TEST_F(EmailNFeTeste, FalhasDoEmail)
{
    NotaFiscal& n = Carregar();
    const QString semMail = QStringLiteral("Componente RUDaDozo não associado");

    // The sender fails: its reason reaches the caller and the component is idle again.
    falha = QStringLiteral("Conexão recusada por 127.0.0.1:25");
    // Compared whole: the sender's text must arrive with nothing added before or after it.
    EXPECT_EQ(Mensagem([&] { n.EnviarEmail(QStringLiteral("a@b.com"), QStringLiteral("x")); }), falha);
    EXPECT_EQ(estados, (QList<TStatusFscNFe> { stNFeEmail, stIdle }));
    EXPECT_EQ(nfe.Status(), stIdle);

    // No mail component, on the note and on the component.
    estados.clear();
    nfe.SetMAIL(nullptr);
    // falha is still set, so a call that reached the sender would bring that text. Getting semMail
    // shows that the missing component is noticed earlier.
    EXPECT_EQ(Mensagem([&] { n.EnviarEmail(QStringLiteral("a@b.com"), QStringLiteral("x")); }), semMail);
    EXPECT_EQ(Mensagem([&] {
        nfe.EnviarEmail(QStringLiteral("a@b.com"), QStringLiteral("x"), nullptr, nullptr, nullptr, nullptr, QString());
    }),
        semMail);
    EXPECT_EQ(nfe.Status(), stIdle);
    EXPECT_TRUE(enviadas.isEmpty());
}

TEST_F(EmailNFeTeste, EmailDoEvento)
{
    const QString pdf = pasta.path() + QStringLiteral("/eventos");
    TDANFERegistroEmail danfe;
    danfe.SetPathPDF(pdf);

    // The DANFE is missing too, so this message also shows that the empty batch is checked first.
    EXPECT_EQ(Mensagem([&] { nfe.EnviarEmailEvento(QStringLiteral("a@b.com"), QStringLiteral("x")); }),
        QStringLiteral("ERRO: Nenhum Evento adicionado ao Lote"));
    dfeNFe::TInfEvento& e = nfe.EventoNFe().AdicionarEvento().InfEvento;
    // Set by hand because the PDF's name is derived from it: the leading "ID" is dropped and
    // "-procEventoNFe.pdf" is added.
    e.Id = QStringLiteral("ID110111") + kChave + QStringLiteral("01");
    nfe.EventoNFe().AdicionarEvento().InfEvento.Id = QStringLiteral("ID110111") + kChave + QStringLiteral("02");
    EXPECT_EQ(Mensagem([&] { nfe.EnviarEmailEvento(QStringLiteral("a@b.com"), QStringLiteral("x")); }),
        QStringLiteral("Componente DANFE não associado."));
    EXPECT_TRUE(enviadas.isEmpty());

    nfe.SetDANFE(&danfe);
    // The file need not exist, since the replaced sender only records the path.
    const QStringList anexos { QStringLiteral("/tmp/carta.txt") };
    nfe.EnviarEmailEvento(QStringLiteral("a@b.com"), QStringLiteral("Cancelamento"), nullptr, nullptr, &anexos);
    // One request for a batch of two events, and with no note handed over, hence the 0.
    EXPECT_EQ(danfe.Pedidos, QStringList { QStringLiteral("EVENTOPDF 0") });
    ASSERT_EQ(enviadas.size(), 1);
    // The first event's PDF after the attachments given, and no XML stream.
    EXPECT_EQ(Nomes(enviadas[0].Anexos),
        (QStringList { QStringLiteral("/tmp/carta.txt"),
            pdf + QStringLiteral("/110111") + kChave + QStringLiteral("01-procEventoNFe.pdf") }));
    // estados was not cleared in this test, so the single pair also shows that the two refused
    // calls never changed the status.
    EXPECT_EQ(estados, (QList<TStatusFscNFe> { stNFeEmail, stIdle }));
}

TEST_F(EmailNFeTeste, ImpressaoPeloDANFE)
{
    Carregar();
    TNotasFiscais& notas = nfe.NotasFiscais();
    // The text is both the expected entry and the trace. Calls on the component or the list give
    // 0, as they pass no note, while calls on notas[0] give its number.
    const struct {
        const char* pedido;
        std::function<void()> chamar;
    } casos[] = {
        { "EVENTO 0", [&] { nfe.ImprimirEvento(); } },
        { "EVENTOPDF 0", [&] { nfe.ImprimirEventoPDF(); } },
        { "INUTILIZACAO 0", [&] { nfe.ImprimirInutilizacao(); } },
        { "INUTILIZACAOPDF 0", [&] { nfe.ImprimirInutilizacaoPDF(); } },
        { "DANFE 0", [&] { notas.Imprimir(); } },
        { "DANFECancelado 0", [&] { notas.ImprimirCancelado(); } },
        { "DANFEResumido 0", [&] { notas.ImprimirResumido(); } },
        { "DANFEPDF 0", [&] { notas.ImprimirPDF(); } },
        { "DANFEResumidoPDF 0", [&] { notas.ImprimirResumidoPDF(); } },
        { "DANFE 123", [&] { notas[0].Imprimir(); } },
        { "DANFEPDF 123", [&] { notas[0].ImprimirPDF(); } },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.pedido);
        // Each call is made first without a DANFE and must be refused, and then once more with a
        // fresh recorder, so entries from earlier cases cannot mix in.
        EXPECT_EQ(Mensagem(c.chamar), QStringLiteral("Componente DANFE não associado."));
        TDANFERegistroEmail danfe;
        nfe.SetDANFE(&danfe);
        c.chamar();
        EXPECT_EQ(danfe.Pedidos, QStringList { QLatin1String(c.pedido) });
        nfe.SetDANFE(nullptr);
    }
    // The base layout prints nothing itself and says so.
    TFscNFeDANFEClass base;
    nfe.SetDANFE(&base);
    // Mensagem gives this fixed text when nothing is thrown, so being different from it means that
    // an exception was raised.
    EXPECT_NE(Mensagem([&] { nfe.ImprimirEvento(); }), QStringLiteral("<nenhuma exceção>"));
}

TEST_F(EmailNFeTeste, CartaDeCorrecaoPassaPeloLoteDeEventos)
{
    // An earlier event in the batch is dropped; each letter comes in as a correction letter with
    // its own fields only.
    nfe.EventoNFe().AdicionarEvento().InfEvento.TpEvento = teCancelamento;
    for (int seq : { 1, 2 }) {
        dfeNFe::TInfEvento& c = nfe.CartaCorrecao().CCe.AdicionarEvento().InfEvento;
        c.Chave = kChave;
        // The issuer's CNPJ is the 14 characters of the key after the first six: a key starting
        // with 35261212345678000195 gives 12345678000195.
        c.CNPJ = kChave.mid(6, 14);
        c.SetcOrgao(35);
        c.tpAmbiente = taHomologacao;
        c.DataEvento = Now();
        c.nSeqEvento = seq;
        c.TpEvento = teCancelamento; // the copy makes it a letter whatever it says
        c.DetEvento.xCorrecao = QStringLiteral("Correcao numero %1 do endereco").arg(seq);
        c.DetEvento.xJust = QStringLiteral("nao pertence a carta");
        // The first letter gives no condition and must end up with the fixed text; the second
        // brings its own, which must survive the copy.
        c.DetEvento.SetxCondUso(seq == 1 ? QString() : QStringLiteral("Condicao propria da carta"));
    }
    // The letter's schema is not shipped: it stops there, before anything is sent.
    EXPECT_EQ(Mensagem([&] { nfe.EnviarCartaCorrecao(7); }),
        QStringLiteral("Arquivo \r\n") + dfeteste::PastaSchemas()
            + QStringLiteral("EnvCCe_v1.00.xsd\r\nNão encontrado"));
    const auto& lote = nfe.EventoNFe().Evento;
    // Two and not three: the cancellation added at the start is gone. The assertion also guards
    // the indexing below.
    ASSERT_EQ(lote.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const dfeNFe::TInfEvento& e = lote[i]->InfEvento;
        EXPECT_EQ(e.TpEvento, teCCe);
        EXPECT_EQ(e.Chave, kChave);
        EXPECT_EQ(e.cOrgao(), 35);
        EXPECT_EQ(e.nSeqEvento, i + 1);
        EXPECT_EQ(e.DetEvento.xCorrecao, QStringLiteral("Correcao numero %1 do endereco").arg(i + 1));
        EXPECT_TRUE(e.DetEvento.xJust.isEmpty());
    }
    EXPECT_EQ(lote[0]->InfEvento.DetEvento.xCondUso(), dfeNFe::TDetEvento::CondicaoDeUsoCCe());
    EXPECT_EQ(lote[1]->InfEvento.DetEvento.xCondUso(), QStringLiteral("Condicao propria da carta"));
    EXPECT_EQ(Arquivos(Docs()), QStringList());
    // The batch number had already reached the service when the missing schema stopped the call.
    EXPECT_EQ(nfe.WebServices().EnvEvento().idLote, 7);
}
