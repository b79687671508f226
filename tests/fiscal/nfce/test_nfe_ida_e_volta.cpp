// A note written, read and written again keeps its bytes: the QR code's CDATA, the emitter's CNPJ
// in the key and in <CNPJ>, and a referenced model-1 note come back as they went.
#include "fiscal/nfce/dfeNFeW.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "nfew_support.h"
#include "platform/sys/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <ctime>
#include <gtest/gtest.h>

using namespace dfeNFe;
using namespace nfew_teste;

namespace {

// Write, read, write again: the second text must equal the first.
QByteArray IdaEVolta(TNFe& n, QByteArray* segunda)
{
    const QByteArray primeira = n.GerarXML(false);
    TNFe lida;
    lida.SetXMLString(primeira);
    *segunda = lida.GerarXML(false);
    return primeira;
}

TEST(NFeIdaEVolta, CadaArquivoDoCorpusDoFuzzVoltaIgual)
{
    const QDir pasta(QStringLiteral(TIVENCO_SOURCE_DIR "/tests/fuzz/corpus/nfe"));
    const QStringList arquivos = pasta.entryList(QDir::Files);
    ASSERT_FALSE(arquivos.isEmpty());
    for (const QString& nome : arquivos) {
        SCOPED_TRACE(nome.toStdString());
        QFile f(pasta.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        TNFe n;
        try {
            n.SetXMLString(f.readAll());
        } catch (const Exception&) {
            continue; // a seed the reader refuses has nothing to write back
        }
        QByteArray segunda;
        const QByteArray primeira = IdaEVolta(n, &segunda);
        EXPECT_EQ(segunda.toStdString(), primeira.toStdString());
    }
}

TEST(NFeIdaEVolta, OQRCodeEhTextoMesmoComMarcacaoOuFimDeCDATA)
{
    const QString casos[] = {
        QStringLiteral("https://nfce.sefaz.exemplo/qrcode?p=1]]>2|3"),
        QStringLiteral("https://nfce.sefaz.exemplo/qrcode?p=<pag><tPag>01</tPag><vPag>9.99</vPag></pag>"),
        QStringLiteral("https://nfce.sefaz.exemplo/qrcode?chNFe=1&nVersao=100]]]]>&amp;<![CDATA[x"),
    };
    for (const QString& qr : casos) {
        SCOPED_TRACE(qr.toStdString());
        auto n = NFCe(4.00);
        const int pagamentos = n->pag.Count();
        n->infNFeSupl.qrCode = qr;
        QByteArray segunda;
        const QByteArray primeira = IdaEVolta(*n, &segunda);
        EXPECT_EQ(segunda.toStdString(), primeira.toStdString());
        // A real XML parser reads the same text: the markup stayed text.
        QXmlStreamReader x(primeira);
        QString lidoPeloParser;
        while (x.readNext() != QXmlStreamReader::Invalid && !x.atEnd())
            if (x.isStartElement() && x.name() == u"qrCode")
                lidoPeloParser = x.readElementText();
        EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
        EXPECT_EQ(lidoPeloParser, qr);
        TNFe lida;
        lida.SetXMLString(primeira);
        EXPECT_EQ(lida.infNFeSupl.qrCode, qr);
        EXPECT_EQ(lida.pag.Count(), pagamentos);
    }
}

TEST(NFeIdaEVolta, OCNPJDoEmitenteCurtoEhCompletadoAEsquerdaNaChaveENoCNPJ)
{
    for (const char* cnpj : { "123456780001", "1234567800019" }) {
        SCOPED_TRACE(cnpj);
        auto n = NFCe(4.00);
        n->Emit.CNPJCPF = QString::fromLatin1(cnpj);
        QStringList alertas;
        const QByteArray xml = Escrever(*n, &alertas);
        const QByteArray esperado = QByteArray(14 - qstrlen(cnpj), '0') + cnpj;
        EXPECT_EQ(Elemento(Elemento(xml, "emit"), "CNPJ"), "<CNPJ>" + esperado + "</CNPJ>");
        EXPECT_EQ(n->infNFe.ID.mid(3 + 6, 14).toLatin1(), esperado);
        EXPECT_TRUE(alertas.join(u'\n').contains(QStringLiteral("CNPJ/CPF"))) << alertas.join(u'\n').toStdString();
        QByteArray segunda;
        const QByteArray primeira = IdaEVolta(*n, &segunda);
        EXPECT_EQ(segunda.toStdString(), primeira.toStdString());
    }
}

TEST(NFeIdaEVolta, ANotaModelo1ReferenciadaEhSempreUmCNPJ)
{
    auto n = NFe55(4.00);
    auto& ref = n->Ide.NFref.Add();
    ref.RefNF.cUF = 35;
    ref.RefNF.AAMM = QStringLiteral("2612");
    ref.RefNF.CNPJ = QStringLiteral("12345678909"); // eleven digits, yet a company's number
    ref.RefNF.modelo = 1;
    ref.RefNF.serie = 1;
    ref.RefNF.nNF = 7;
    QByteArray segunda;
    const QByteArray primeira = IdaEVolta(*n, &segunda);
    EXPECT_EQ(Elemento(Elemento(primeira, "refNF"), "CNPJ"), "<CNPJ>00012345678909</CNPJ>");
    EXPECT_EQ(segunda.toStdString(), primeira.toStdString());
    TNFe lida;
    lida.SetXMLString(primeira);
    EXPECT_EQ(lida.Ide.NFref.Items(0).RefNF.CNPJ, "00012345678909");
}

// Layout 2.00: goods leaving at midnight have the exit time 00:00:00, kept when the note is read
// and written again; a note read without an exit time writes none.
TEST(NFeIdaEVolta, ASaidaAMeiaNoiteTemHora)
{
    auto n = NFe55(2.00);
    n->Ide.dSaiEnt = EncodeDate(2017, 5, 2);
    n->Ide.hSaiEnt = EncodeDate(2017, 5, 2); // 00:00:00 of the exit's day
    QByteArray segunda;
    const QByteArray primeira = IdaEVolta(*n, &segunda);
    EXPECT_TRUE(primeira.contains("<dSaiEnt>2017-05-02</dSaiEnt><hSaiEnt>00:00:00</hSaiEnt>"))
        << primeira.toStdString();
    EXPECT_EQ(segunda.toStdString(), primeira.toStdString());

    QByteArray semHora = primeira;
    semHora.replace("<hSaiEnt>00:00:00</hSaiEnt>", "");
    TNFe lida;
    lida.SetXMLString(semHora);
    EXPECT_EQ(lida.Ide.hSaiEnt.Value(), 0);
    EXPECT_EQ(lida.GerarXML(false).toStdString(), semHora.toStdString());
}

// A note issued at 10:00 in São Paulo, read and written again on a machine in another zone, keeps
// every moment's offset: nothing moves, and its own clock is what the model holds.
TEST(NFeIdaEVolta, CadaMomentoGuardaOProprioFuso)
{
    const QByteArray momentos[][2] = {
        { "<dhEmi>", "<dhEmi>2026-12-10T10:00:00-03:00</dhEmi>" },
        { "<dhSaiEnt>", "<dhSaiEnt>2026-12-10T11:30:00-03:00</dhSaiEnt>" },
        { "<dhCont>", "<dhCont>2026-12-10T09:45:00-03:00</dhCont>" },
        { "<dhRecbto>", "<dhRecbto>2026-12-10T10:00:05-03:00</dhRecbto>" },
    };
    QByteArray nota;
    {
        TFusoFixo fuso;
        std::unique_ptr<TNFe> n = NFe55(4.00);
        n->Ide.dEmi = EncodeDate(2026, 12, 10) + EncodeTime(10, 0, 0, 0);
        n->Ide.dSaiEnt = EncodeDate(2026, 12, 10) + EncodeTime(11, 30, 0, 0);
        n->Ide.tpEmis = teOffLine;
        n->Ide.dhCont = EncodeDate(2026, 12, 10) + EncodeTime(9, 45, 0, 0);
        n->Ide.xJust = QStringLiteral("FALHA TECNICA - FALTA DE CONEXAO INTERNET");
        n->procNFe.dhRecbto = EncodeDate(2026, 12, 10) + EncodeTime(10, 0, 5, 0);
        n->procNFe.nProt = QStringLiteral("135260000000001");
        n->procNFe.cStat = 150;
        nota = n->GerarXML(false);
    }
    for (const auto& m : momentos)
        ASSERT_TRUE(nota.contains(m[1])) << m[0].toStdString() << nota.toStdString();
    for (const char* zona : { "UTC", "America/Sao_Paulo", "Asia/Tokyo" }) {
        SCOPED_TRACE(zona);
        TZonaDaMaquina maquina(zona);
        TNFe lida;
        lida.SetXMLString(nota);
        EXPECT_EQ(lida.GerarXML(false).toStdString(), nota.toStdString());
        EXPECT_EQ(DateTimeTodh(lida.Ide.dEmi), QStringLiteral("2026-12-10T10:00:00"));
        EXPECT_EQ(DateTimeTodh(lida.procNFe.dhRecbto), QStringLiteral("2026-12-10T10:00:05"));
    }
}

} // namespace
