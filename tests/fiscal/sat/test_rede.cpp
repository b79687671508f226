// The SAT network settings and their XML.
#include "fiscal/sat/dfeRede.h"
#include "fiscal/sat/dfeRedeW.h"
#include "platform/sys/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dfeRede;

namespace {
// Builds the expected document byte for byte: the XML declaration, the config root, then each
// given element indented by three blanks and ended by CRLF. The tests compare it with AsXMLString
// by plain equality, so one changed blank or line ending makes the cases fail.
QByteArray Linhas(std::initializer_list<const char*> linhas)
{
    QByteArray r = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<config>\r\n";
    for (const char* l : linhas)
        r += QByteArray("   ") + l + "\r\n";
    return r + "</config>\r\n";
}
} // namespace

// Runs a table of settings through the writer. Elements appear only where the chosen interface,
// LAN type and proxy mode call for them, and the comparison also fixes their order.
TEST(TRede, XmlByInterfaceLanAndProxy)
{
    struct Caso {
        const char* nome;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // changes a fresh TRede, so a case lists only what differs from the defaults: wired, DHCP,
        // proxy 0.
        void (*montar)(TRede&);
        QByteArray esperado;
    };
    const Caso casos[] = {
        { "wired DHCP", [](TRede&) {},
            Linhas({ "<tipoInter>ETHE</tipoInter>", "<tipoLan>DHCP</tipoLan>", "<proxy>0</proxy>" }) },
        { "wired ignores the wireless and other LAN settings",
            [](TRede& r) {
                // These values belong to modes that are not selected, so the expected text is the
                // same as for an untouched object. Stale settings must not leak into the document.
                r.SSID = QStringLiteral("loja");
                r.codigo = QStringLiteral("x");
                r.lanIP = QStringLiteral("10.0.0.2");
                r.usuario = QStringLiteral("u");
                r.proxy_ip = QStringLiteral("10.0.0.9");
            },
            Linhas({ "<tipoInter>ETHE</tipoInter>", "<tipoLan>DHCP</tipoLan>", "<proxy>0</proxy>" }) },
        { "wireless without security, fixed addresses, proxy with settings",
            [](TRede& r) {
                // The security type stays at its default here, so no seg element is expected,
                // while the key in codigo is still written.
                r.tipoInter = infWIFI;
                r.SSID = QStringLiteral("LOJA-01");
                r.codigo = QStringLiteral("chave123");
                r.tipoLan = lanIPFIX;
                r.lanIP = QStringLiteral("192.168.0.50");
                r.lanMask = QStringLiteral("255.255.255.0");
                r.lanGW = QStringLiteral("192.168.0.1");
                r.lanDNS1 = QStringLiteral("8.8.8.8");
                r.lanDNS2 = QStringLiteral("8.8.4.4");
                // Proxy mode 1 brings in the address, port, user and password, in that order.
                r.proxy = 1;
                r.proxy_ip = QStringLiteral("192.168.0.2");
                r.proxy_porta = 3128;
                r.proxy_user = QStringLiteral("caixa");
                r.proxy_senha = QStringLiteral("segredo");
            },
            Linhas({ "<tipoInter>WIFI</tipoInter>", "<SSID>LOJA-01</SSID>", "<codigo>chave123</codigo>",
                "<tipoLan>IPFIX</tipoLan>", "<lanIP>192.168.0.50</lanIP>", "<lanMask>255.255.255.0</lanMask>",
                "<lanGW>192.168.0.1</lanGW>", "<lanDNS1>8.8.8.8</lanDNS1>", "<lanDNS2>8.8.4.4</lanDNS2>",
                "<proxy>1</proxy>", "<proxy_ip>192.168.0.2</proxy_ip>", "<proxy_porta>3128</proxy_porta>",
                "<proxy_user>caixa</proxy_user>", "<proxy_senha>segredo</proxy_senha>" }) },
        { "WPA2, PPPoE, transparent proxy with only its address",
            [](TRede& r) {
                r.tipoInter = infWIFI;
                r.SSID = QStringLiteral("LOJA-02");
                r.seg = segWPA2;
                r.codigo = QStringLiteral("k");
                r.tipoLan = lanPPPoE;
                r.usuario = QStringLiteral("cliente@provedor");
                r.senha = QStringLiteral("p");
                // A fixed address left over from another LAN type: with PPPoE chosen, only usuario
                // and senha are written.
                r.lanIP = QStringLiteral("10.0.0.2");
                r.proxy = 2;
                // Port, user and password are left unset, and the expected document has no
                // elements for them, not even empty ones.
                r.proxy_ip = QStringLiteral("10.0.0.1");
            },
            Linhas({ "<tipoInter>WIFI</tipoInter>", "<SSID>LOJA-02</SSID>", "<seg>WPA2</seg>", "<codigo>k</codigo>",
                "<tipoLan>PPPoE</tipoLan>", "<usuario>cliente@provedor</usuario>", "<senha>p</senha>",
                "<proxy>2</proxy>", "<proxy_ip>10.0.0.1</proxy_ip>" }) },
    };
    for (const Caso& c : casos) {
        // Adds the case name to a failure message, since the comparison below is the same line for
        // all the cases.
        SCOPED_TRACE(c.nome);
        TRede r;
        c.montar(r);
        EXPECT_EQ(r.AsXMLString(), c.esperado);
    }
}

// Checks that secrets bypass the clean-up applied to names. Folding an accent or joining two
// blanks in a password would give the device a different password.
TEST(TRede, KeysAndPasswordsReachTheDeviceAsTyped)
{
    TRede r;
    r.tipoInter = infWIFI;
    r.SSID = QStringLiteral("Café");
    r.seg = segWPA_PERSONAL;
    // Combines what a text filter would alter: outer blanks, a double blank, accents and markup
    // characters.
    r.codigo = QStringLiteral(" Pão & <Chá>  \"x\" ");
    r.tipoLan = lanPPPoE;
    r.senha = QStringLiteral("a  b");
    r.proxy = 1;
    r.proxy_senha = QStringLiteral("ção'1");
    const QByteArray xml = r.AsXMLString();
    // Only the markup characters change, into entities; accents stay as UTF-8 bytes and the blanks
    // survive. A hex escape runs on while hex digits follow, so \xA3o ends correctly because o is
    // not one.
    EXPECT_TRUE(xml.contains("   <codigo> P\xC3\xA3o &amp; &lt;Ch\xC3\xA1&gt;  &quot;x&quot; </codigo>\r\n"))
        << xml.constData();
    EXPECT_TRUE(xml.contains("   <senha>a  b</senha>\r\n"));
    EXPECT_TRUE(xml.contains("   <proxy_senha>\xC3\xA7\xC3\xA3o&#39;1</proxy_senha>\r\n"));
    // Names still go through the text filter.
    EXPECT_TRUE(xml.contains("   <SSID>Cafe</SSID>\r\n"));

    // Reads the same document into a new object, which shows that the entities are decoded back
    // and that inner double blanks survive the trip.
    TRede lida;
    lida.SetXMLString(xml);
    EXPECT_EQ(lida.codigo, QStringLiteral("Pão & <Chá>  \"x\"")); // the reader trims
    EXPECT_EQ(lida.senha, QStringLiteral("a  b"));
    EXPECT_EQ(lida.proxy_senha, QStringLiteral("ção'1"));
    EXPECT_EQ(lida.seg, segWPA_PERSONAL);
}

// Drives the writer class directly, because its alerts are not visible through AsXMLString. Keys
// skip the text filter but still go through the length check.
TEST(TRede, KeysKeepTheWriterSizeRules)
{
    TRede r;
    r.tipoInter = infWIFI;
    r.codigo = QString(65, QLatin1Char('k'));
    // The writer is given the address of r, so r is declared first and outlives it.
    TRedeW w(&r);
    EXPECT_FALSE(w.GerarXml());
    // An assertion rather than an expectation: the next line indexes the list and must not run if
    // it is empty.
    ASSERT_EQ(w.Gerador.ListaDeAlertas.size(), 1);
    EXPECT_TRUE(w.Gerador.ListaDeAlertas[0].contains(QLatin1String("ID:C04/codigo(")));
    // The overlong key is written whole, not cut. A false result therefore means that alerts
    // exist, not that there is no document.
    EXPECT_TRUE(w.Gerador.ArquivoFormatoXML.contains("<codigo>" + QByteArray(65, 'k') + "</codigo>"));
}

// Writes a full set of settings, reads them into another object and compares the two documents. It
// then feeds hand-written XML to the reader to fix its tolerance rules.
TEST(TRede, ReadBack)
{
    TRede r;
    r.tipoInter = infWIFI;
    r.SSID = QStringLiteral("LOJA");
    r.seg = segWPA_ENTERPRISE;
    r.codigo = QStringLiteral("c");
    r.tipoLan = lanIPFIX;
    r.lanIP = QStringLiteral("1.2.3.4");
    r.lanMask = QStringLiteral("255.0.0.0");
    r.lanGW = QStringLiteral("1.2.3.1");
    r.lanDNS1 = QStringLiteral("1.1.1.1");
    r.lanDNS2 = QStringLiteral("9.9.9.9");
    r.proxy = 1;
    r.proxy_ip = QStringLiteral("1.2.3.5");
    r.proxy_porta = 8080;
    r.proxy_user = QStringLiteral("u");
    r.proxy_senha = QStringLiteral("s");

    TRede lida;
    // Planted so that the check below can show that reading clears fields the document lacks. With
    // fixed addresses, no usuario element is written.
    lida.usuario = QStringLiteral("antes");
    lida.SetXMLString(r.AsXMLString());
    EXPECT_EQ(lida.AsXMLString(), r.AsXMLString());
    EXPECT_EQ(lida.seg, segWPA_ENTERPRISE);
    EXPECT_EQ(lida.tipoLan, lanIPFIX);
    EXPECT_EQ(lida.proxy_porta, 8080);
    EXPECT_TRUE(lida.usuario.isEmpty());

    // Every element is read whatever the types; codes in any letter case; unknown codes give the first value.
    lida.SetXMLString("<config><tipoInter>WiFi</tipoInter><seg>wpa</seg><tipoLan>pppoe</tipoLan>"
                      "<lanIP>5.5.5.5</lanIP><usuario>u</usuario><senha>s</senha><proxy>0</proxy>"
                      "<proxy_ip>6.6.6.6</proxy_ip></config>");
    // The same object is reused, so these values must replace WPAENTERPRISE and IPFIX from the
    // previous read.
    EXPECT_EQ(lida.tipoInter, infWIFI);
    EXPECT_EQ(lida.seg, segWPA);
    EXPECT_EQ(lida.tipoLan, lanPPPoE);
    EXPECT_EQ(lida.lanIP, QStringLiteral("5.5.5.5"));
    // Kept in memory although proxy is 0; the writer, unlike the reader, would leave it out.
    EXPECT_EQ(lida.proxy_ip, QStringLiteral("6.6.6.6"));
    // The object held WIFI, WPA and PPPoE before this call, so the defaults checked next show that
    // unknown codes reset the fields instead of leaving the old values.
    lida.SetXMLString("<config><tipoInter>RADIO</tipoInter><seg>WPA3</seg><tipoLan>X</tipoLan></config>");
    EXPECT_EQ(lida.tipoInter, infETHE);
    EXPECT_EQ(lida.seg, segNONE);
    EXPECT_EQ(lida.tipoLan, lanDHCP);
    // The elements count only under a config root; the WIFI placed under another root is not taken
    // up.
    lida.SetXMLString("<outro><tipoInter>WIFI</tipoInter></outro>");
    EXPECT_EQ(lida.tipoInter, infETHE);

    bool ok = true;
    EXPECT_EQ(StrToSegSemFio(ok, QStringLiteral("")), segNONE);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToTipoLan(ok, QStringLiteral("ipfix")), lanIPFIX);
    EXPECT_TRUE(ok);
    // The returned value is ignored on purpose: an unknown code also yields a usable enum value,
    // so only ok tells it apart from a real match.
    StrToTipoInterface(ok, QStringLiteral("LAN"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(SegSemFioToStr(segWPA_PERSONAL), QStringLiteral("WPAPERSONAL"));
}

// Saves to disk, compares the bytes with the in-memory document and loads them back.
TEST(TRede, Files)
{
    TRede r;
    r.tipoInter = infWIFI;
    r.SSID = QStringLiteral("LOJA");
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("rede.xml"));
    EXPECT_TRUE(r.SaveToFile(arquivo, true));
    QFile f(arquivo);
    // Opened without the Text flag, so Qt leaves the CRLF endings alone and the bytes can be
    // compared as they are.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), r.AsXMLString());
    TRede lida;
    EXPECT_TRUE(lida.LoadFromFile(arquivo));
    EXPECT_EQ(lida.SSID, QStringLiteral("LOJA"));
    EXPECT_THROW(lida.LoadFromFile(dir.filePath(QStringLiteral("nada.xml"))), EInOutError);
    // The folder x does not exist. Saving does not create it and reports the failure by exception,
    // not through the boolean result.
    EXPECT_THROW(r.SaveToFile(dir.filePath(QStringLiteral("x/y.xml"))), EInOutError);
}
