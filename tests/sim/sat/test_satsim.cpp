// The simulated SAT device driven directly through dlopen, as a device library is used.
#include "tests/support/SatSimTeste.h"

#include <QElapsedTimer>
#include <QFile>
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <vector>

using namespace satteste;

namespace {

using FnSessaoCodigo = const char* (*)(int, const char*);
using FnSessaoCodigoTexto = const char* (*)(int, const char*, const char*);
using FnSessaoCodigo2Textos = const char* (*)(int, const char*, const char*, const char*);

// The simulator's functions, looked up by name.
struct Sat {
    // Null when the library could not be loaded; the function pointers then stay null too, and
    // SetUp stops the test before one is called.
    void* lib = nullptr;
    // Takes the session, the activation type, the activation code, the CNPJ and the state code. As
    // with the other functions here, the caller does not free the returned text; the tests copy it
    // into a QString at once.
    const char* (*AtivarSAT)(int, int, const char*, const char*, int) = nullptr;
    FnSessaoCodigo2Textos AssociarAssinatura = nullptr;
    FnSessaoCodigoTexto EnviarDadosVenda = nullptr;
    FnSessaoCodigoTexto TesteFimAFim = nullptr;
    FnSessaoCodigo2Textos CancelarUltimaVenda = nullptr;
    // The one query here without an activation code, so it answers before the device is activated
    // and linked as well as after.
    const char* (*ConsultarSAT)(int) = nullptr;
    FnSessaoCodigo ConsultarStatusOperacional = nullptr;
    // The first number is the session of the query itself, the last one the session whose stored
    // answer is wanted.
    const char* (*ConsultarNumeroSessao)(int, const char*, int) = nullptr;
    FnSessaoCodigoTexto ConfigurarInterfaceDeRede = nullptr;
    FnSessaoCodigoTexto ComunicarCertificadoICPBRASIL = nullptr;
    FnSessaoCodigo ExtrairLogs = nullptr;
    FnSessaoCodigo BloquearSAT = nullptr;
    FnSessaoCodigo DesbloquearSAT = nullptr;
    FnSessaoCodigo AtualizarSoftwareSAT = nullptr;
    // After the session come the current code, an option telling which kind of code that is (1 the
    // activation code, 2 the emergency code), the new code and its confirmation.
    const char* (*TrocarCodigoDeAtivacao)(int, const char*, int, const char*, const char*) = nullptr;

    // A constructor cannot carry a fatal assertion, so a failed load just returns here and is
    // reported by SetUp.
    Sat()
    {
        // RTLD_NOW resolves the library's undefined functions at load time, so a missing
        // dependency fails here and not in the middle of a call. RTLD_LOCAL keeps its symbols from
        // being used to resolve libraries loaded later.
        lib = dlopen(SimuladorLib().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return;
        Pega(AtivarSAT, "AtivarSAT");
        Pega(AssociarAssinatura, "AssociarAssinatura");
        Pega(EnviarDadosVenda, "EnviarDadosVenda");
        Pega(TesteFimAFim, "TesteFimAFim");
        Pega(CancelarUltimaVenda, "CancelarUltimaVenda");
        Pega(ConsultarSAT, "ConsultarSAT");
        Pega(ConsultarStatusOperacional, "ConsultarStatusOperacional");
        Pega(ConsultarNumeroSessao, "ConsultarNumeroSessao");
        Pega(ConfigurarInterfaceDeRede, "ConfigurarInterfaceDeRede");
        Pega(ComunicarCertificadoICPBRASIL, "ComunicarCertificadoICPBRASIL");
        Pega(ExtrairLogs, "ExtrairLogs");
        Pega(BloquearSAT, "BloquearSAT");
        Pega(DesbloquearSAT, "DesbloquearSAT");
        Pega(AtualizarSoftwareSAT, "AtualizarSoftwareSAT");
        Pega(TrocarCodigoDeAtivacao, "TrocarCodigoDeAtivacao");
    }
    ~Sat()
    {
        if (lib)
            dlclose(lib);
    }
    // The cast takes its type from the field passed in. Neither compiler nor loader compares that
    // type with the function found, so each field's declaration must match the library's signature
    // exactly.
    template <class F> void Pega(F& f, const char* nome) { f = reinterpret_cast<F>(dlsym(lib, nome)); }
};

// Empty fields are kept, so an index is always the position in the published layout: 0 the
// session, 1 the return code. The QString is a copy and does not depend on the library's buffer
// afterwards.
QStringList Campos(const char* resposta)
{
    return QString::fromUtf8(resposta).split(QLatin1Char('|'));
}

class SatSim : public ::testing::Test {
protected:
    // dlerror is evaluated only when the assertion fails, and then still holds the reason left by
    // dlopen in the Sat constructor.
    void SetUp() override { ASSERT_NE(sat.lib, nullptr) << dlerror(); }

    // Activated and linked to the software house's signature.
    void AtivarEVincular()
    {
        // The CNPJ goes punctuated here and as bare digits in the activation test; both are
        // accepted. The 35 is the state code that later opens each key and fills cUF.
        ASSERT_EQ(Campos(sat.AtivarSAT(1, 1, kCodigoAtivacao, "44.555.666/0001-99", 35))[1], "04000");
        // The 28 digits are two CNPJs end to end: 11222333000181, which the sale sends in ide, and
        // 44555666000199, the issuer just activated. Activation has to come first, since the
        // second half is compared with it.
        ASSERT_EQ(
            Campos(sat.AssociarAssinatura(2, kCodigoAtivacao, "1122233300018144555666000199", kSignAC))[1], "13000");
    }

    // Declared before sat on purpose: members are built in order and destroyed in reverse, so the
    // device's state exists before the library is loaded and outlives its unloading.
    Dispositivo dev;
    Sat sat;
};

TEST_F(SatSim, ActivationAndLinkAsADeviceChecksThem)
{
    // A fresh folder is a device that is not activated.
    QStringList r = Campos(sat.EnviarDadosVenda(10, kCodigoAtivacao, VendaXml().constData()));
    // The activation code sent is the right one, yet the answer is 06002: on a device without
    // activation there is no code to match it with.
    EXPECT_EQ(r.mid(0, 4), (QStringList { "10", "06002", "0000", "SAT ainda não ativado" }));

    r = Campos(sat.AtivarSAT(11, 1, kCodigoAtivacao, "44555666000199", 35));
    EXPECT_EQ(r.mid(0, 3), (QStringList { "11", "04000", "Ativado corretamente" }));
    // Repeating the activation with identical data is refused too; it is not treated as a harmless
    // repeat.
    EXPECT_EQ(Campos(sat.AtivarSAT(12, 1, kCodigoAtivacao, "44555666000199", 35)).mid(1, 2),
        (QStringList { "04003", "SAT já ativado" }));

    // Activated but not linked, then a wrong code, then a link for another issuer.
    EXPECT_EQ(Campos(sat.EnviarDadosVenda(13, kCodigoAtivacao, VendaXml().constData())).mid(1, 3),
        (QStringList { "06003", "0000", "SAT não vinculado ao AC" }));
    // The device is still unlinked here, so 06001 in place of 06003 shows that the code is checked
    // before the link.
    EXPECT_EQ(Campos(sat.EnviarDadosVenda(14, "outro-codigo", VendaXml().constData())).mid(1, 3),
        (QStringList { "06001", "0000", "Código de ativação inválido" }));
    // The first 14 digits are the right software house; only the issuer, 99999999000191, differs
    // from the activated one. The refusal leaves the device unlinked, and the correct link right
    // after it still succeeds.
    EXPECT_EQ(Campos(sat.AssociarAssinatura(15, kCodigoAtivacao, "1122233300018199999999000191", kSignAC)).mid(1, 2),
        (QStringList {
            "13004", "CNPJ da Software House + CNPJ do emitente assinado no campo signAC difere do informado" }));
    EXPECT_EQ(Campos(sat.AssociarAssinatura(16, kCodigoAtivacao, "1122233300018144555666000199", kSignAC)).mid(1, 2),
        (QStringList { "13000", "Assinatura do AC registrada" }));

    // A sale signed by another application does not match the link.
    QByteArray outra = VendaXml().replace("ASSINATURA-AC-TESTE", "OUTRA-ASSINATURA");
    // The link stored the signature given to AssociarAssinatura, and a sale's signAC must equal
    // it. The rest of this sale is unchanged, so the signature alone causes the 06004.
    EXPECT_EQ(Campos(sat.EnviarDadosVenda(17, kCodigoAtivacao, outra.constData())).mid(1, 3),
        (QStringList { "06004", "0000", "Vinculação do AC não confere" }));

    // The argument is not a decodable certificate, so success here says only that the text was
    // received.
    EXPECT_EQ(Campos(sat.ComunicarCertificadoICPBRASIL(18, kCodigoAtivacao, "MIIB...")).mid(1, 2),
        (QStringList { "05000", "Certificado transmitido com sucesso" }));
    EXPECT_EQ(Campos(sat.ConsultarSAT(19)).mid(0, 3), (QStringList { "19", "08000", "SAT em operação" }));
}

TEST_F(SatSim, AcceptedSaleIsCompletedSignedAndAnsweredInTheSaleLayout)
{
    // With the moment and cNF fixed, the key can be predicted: 35, 2612 for year and month, the
    // issuer's CNPJ, 59, the serial 900004019, number 000001, cNF 123456 and check digit 0. The
    // city has an accented letter so that the control file's encoding is tested as well.
    dev.Controle("relogio=20261212100000\ncNF=123456\nemit.xMun=SÃO JOSÉ\n");
    AtivarEVincular();
    const QString linha = QString::fromUtf8(sat.EnviarDadosVenda(777, kCodigoAtivacao, VendaXml().constData()));
    const QStringList r = linha.split(QLatin1Char('|'));
    // The published sale layout, twelve fields: session, code, error code, message, tax-authority
    // code and message, the CF-e in Base64, its moment, the key, the total, the consumer, the QR
    // signature; the CF-e number is in the key only.
    ASSERT_EQ(r.size(), 12) << linha.toStdString();
    // Fields 6 and 11 are put back as received, because they are checked separately below; this
    // comparison fixes the other ten, including the empty authority and consumer fields.
    EXPECT_EQ(linha,
        "777|06000|0000|Emitido com sucesso|||" + r[6] + "|20261212100000|CFe" + kChavePrimeiraVenda + "|34.00||"
            + r[11]);
    // 2048 bits are 256 bytes, and Base64 writes four characters for every three bytes begun: 86 x
    // 4 = 344.
    EXPECT_EQ(r[11].size(), 344); // RSA 2048 signature in Base64

    const QByteArray xml = QByteArray::fromBase64(r[6].toLatin1());
    // Drops the BEGIN and END lines and the line breaks of the PEM file, which leaves the bare
    // Base64 that an X509Certificate element holds.
    const QByteArray cert = [] {
        QFile f(QStringLiteral(TIVENCO_SATSIM_CERTIFICADO));
        f.open(QIODevice::ReadOnly);
        QByteArray body;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.startsWith("-----"))
                body += line.trimmed();
        return body;
    }();
    // Written from the CF-e layout: the device's numbers, the computed values and totals,
    // the shared subtotal discount (0.47 x 9.48/34.47 = 0.129, x 13.99/34.47 = 0.190, x 11.00/34.47 = 0.149: 0.12,
    // 0.19, 0.14 and the two cents left to the largest remainders, 0.13, 0.19, 0.15),
    // the taxes on the values after it, the issuer's registration; signature values masked.
    const QByteArray esperado
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe>"
          "<infCFe Id=\"CFe35261244555666000199599000040190000011234560\" versao=\"0.07\" versaoDadosEnt=\"0.07\" "
          "versaoSB=\"010000\">"
          "<ide><cUF>35</cUF><cNF>123456</cNF><mod>59</mod><nserieSAT>900004019</nserieSAT><nCFe>000001</nCFe>"
          "<dEmi>20261212</dEmi><hEmi>100000</hEmi><cDV>0</cDV><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ>"
          "<signAC>ASSINATURA-AC-TESTE</signAC><assinaturaQRCODE>#</assinaturaQRCODE><numeroCaixa>001</numeroCaixa>"
          "</ide>"
          "<emit><CNPJ>44555666000199</CNPJ><xNome>EMPRESA DE TESTE DO SIMULADOR LTDA</xNome><xFant>LOJA TESTE</xFant>"
          "<enderEmit><xLgr>RUA DAS FLORES</xLgr><nro>100</nro><xBairro>CENTRO</xBairro><xMun>SÃO JOSÉ</xMun>"
          "<CEP>01001000</CEP></enderEmit><IE>111222333444</IE><cRegTrib>3</cRegTrib><indRatISSQN>N</indRatISSQN>"
          "</emit><dest></dest>"
          "<det nItem=\"1\"><prod><cProd>0001</cProd><xProd>Café torrado</xProd><NCM>09012100</NCM><CFOP>5102</CFOP>"
          "<uCom>kg</uCom><qCom>2.5000</qCom><vUnCom>3.99</vUnCom><vProd>9.98</vProd><indRegra>A</indRegra>"
          "<vDesc>0.50</vDesc><vItem>9.48</vItem><vRatDesc>0.13</vRatDesc></prod>"
          "<imposto><ICMS><ICMS00><Orig>0</Orig><CST>00</CST><pICMS>18.00</pICMS><vICMS>1.68</vICMS></ICMS00></ICMS>"
          "<PIS><PISAliq><CST>01</CST><vBC>9.35</vBC><pPIS>0.0165</pPIS><vPIS>0.15</vPIS></PISAliq></PIS>"
          "<COFINS><COFINSAliq><CST>01</CST><vBC>9.35</vBC><pCOFINS>0.0760</pCOFINS><vCOFINS>0.71</vCOFINS>"
          "</COFINSAliq></COFINS></imposto></det>"
          "<det nItem=\"2\"><prod><cProd>0002</cProd><xProd>Gasolina comum</xProd><CFOP>5656</CFOP><uCom>L</uCom>"
          "<qCom>3.3330</qCom><vUnCom>4.199</vUnCom><vProd>13.99</vProd><indRegra>T</indRegra><vItem>13.99</vItem>"
          "<vRatDesc>0.19</vRatDesc></prod>"
          "<imposto><ICMS><ICMS40><Orig>0</Orig><CST>60</CST></ICMS40></ICMS><PIS><PISNT><CST>04</CST></PISNT></PIS>"
          "<COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS></imposto></det>"
          "<det nItem=\"3\"><prod><cProd>0003</cProd><xProd>Pão &amp; manteiga</xProd><CFOP>5102</CFOP>"
          "<uCom>un</uCom><qCom>1.0000</qCom><vUnCom>10.00</vUnCom><vProd>10.00</vProd><indRegra>A</indRegra>"
          "<vOutro>1.00</vOutro><vItem>11.00</vItem><vRatDesc>0.15</vRatDesc></prod>"
          "<imposto><ICMS><ICMS00><Orig>0</Orig><CST>00</CST><pICMS>7.00</pICMS><vICMS>0.76</vICMS></ICMS00></ICMS>"
          "<PIS><PISQtde><CST>03</CST><qBCProd>1.0000</qBCProd><vAliqProd>0.1000</vAliqProd><vPIS>0.10</vPIS>"
          "</PISQtde></PIS>"
          "<COFINS><COFINSOutr><CST>99</CST><vBC>10.85</vBC><pCOFINS>0.0300</pCOFINS><vCOFINS>0.33</vCOFINS>"
          "</COFINSOutr></COFINS></imposto></det>"
          "<total><ICMSTot><vICMS>2.44</vICMS><vProd>33.97</vProd><vDesc>0.50</vDesc><vPIS>0.25</vPIS>"
          "<vCOFINS>1.04</vCOFINS><vPISST>0.00</vPISST><vCOFINSST>0.00</vCOFINSST><vOutro>1.00</vOutro></ICMSTot>"
          "<vCFe>34.00</vCFe><DescAcrEntr><vDescSubtot>0.47</vDescSubtot></DescAcrEntr>"
          "<vCFeLei12741>3.10</vCFeLei12741></total>"
          "<pgto><MP><cMP>01</cMP><vMP>20.00</vMP></MP><MP><cMP>03</cMP><vMP>20.00</vMP><cAdmC>005</cAdmC></MP>"
          "<vTroco>6.00</vTroco></pgto></infCFe>"
          "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
          "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
          "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
          "<Reference URI=\"#CFe35261244555666000199599000040190000011234560\"><Transforms>"
          "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
          "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
          "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue>#</DigestValue>"
          "</Reference></SignedInfo><SignatureValue>#</SignatureValue><KeyInfo><X509Data><X509Certificate>"
        + cert + "</X509Certificate></X509Data></KeyInfo></Signature></CFe>";
    // These three values are covered by cryptographic checks of their own, so each is replaced by
    // the # written in the expected text. Everything else must match to the byte.
    QByteArray mascarado = xml;
    for (const char* tag : { "assinaturaQRCODE", "DigestValue", "SignatureValue" })
        mascarado = Mascarar(mascarado, tag);
    // Item 1: 2.5 x 3.99 = 9.975 is rounded to 9.98 under rule A. Item 2: 3.333 x 4.199 = 13.995
    // is cut to 13.99 under rule T. Taxes use the value after the shared discount: 9.48 - 0.13 =
    // 9.35, of which 18% is 1.68; 11.00 - 0.15 = 10.85, of which 7% is 0.76; together 2.44. The
    // total is 33.97 - 0.50 + 1.00 - 0.47 = 34.00, and 40.00 paid leaves 6.00 change.
    EXPECT_EQ(mascarado.toStdString(), esperado.toStdString());

    // The signature of infCFe verifies with xmlsec1 against the device's public key, and one
    // changed value breaks it.
    QString saida;
    EXPECT_TRUE(AssinaturaConfere(xml, &saida)) << saida.toStdString();
    QByteArray adulterado = xml;
    // The total lies inside infCFe, so the stored digest no longer fits. Had the replacement
    // matched nothing, the signature would still verify and the next check would fail, so a change
    // of layout cannot hide here.
    adulterado.replace("<vCFe>34.00</vCFe>", "<vCFe>35.00</vCFe>");
    EXPECT_FALSE(AssinaturaConfere(adulterado));

    // The QR code signature covers key, moment, total, consumer and signAC.
    QFile pub(ChavePublica());
    ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
    const QByteArray pem = pub.readAll();
    // This BIO reads straight from pem without copying it, so pem must stay alive and unchanged
    // until the BIO is freed.
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // Fatal, because a null key would make the verification below meaningless.
    ASSERT_NE(key, nullptr);
    // The parts are joined with no separator, in this order. The key goes without its CFe prefix,
    // the total is written as in the answer, and the empty string holds the place of the consumer,
    // whom this sale does not name.
    const QByteArray dados = QByteArray(kChavePrimeiraVenda) + "20261212100000" + "34.00" + "" + kSignAC;
    const QByteArray sig = QByteArray::fromBase64(r[11].toLatin1());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key);
    // The call returns 1 for a match, 0 for a mismatch and possibly a negative number for an
    // error, so the result is compared with 1 and not taken as true or false.
    EXPECT_EQ(EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.constData()), size_t(sig.size()),
                  reinterpret_cast<const unsigned char*>(dados.constData()), size_t(dados.size())),
        1);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);

    // The next sale takes the next number (nCFe, digits 32 to 37 of the key; remainder 8 -> 3).
    const QStringList r2 = Campos(sat.EnviarDadosVenda(778, kCodigoAtivacao, VendaXml().constData()));
    // The last digit of nCFe has weight 8 in the modulo 11 sum. Going from 1 to 2 adds 8, so the
    // remainder goes from 0 to 8 and the check digit from 0 to 11 - 8 = 3. The clock and cNF have
    // not changed, so nothing else in the key differs.
    EXPECT_EQ(r2[8], "CFe35261244555666000199599000040190000021234563");
}

TEST_F(SatSim, SaleContentRefusalsCarryTheReason)
{
    AtivarEVincular();
    // Each case is the good sale with one piece of text exchanged: de is what VendaXml contains,
    // para what takes its place, and motivo the part of the message that names the reason.
    struct Caso {
        const char* nome;
        QByteArray de, para;
        const char* motivo;
    };
    // The good sale has items of 9.48, 13.99 and 11.00, a total of 34.00 and payments of 40.00.
    // The limits are missed by little: 13.99 + 20.00 = 33.99 is one cent short, and a surcharge of
    // 5.54 on 34.47 asks for 40.01. A discount is measured against vProd alone: 10.50 on item 3 is
    // refused although its surcharge would leave 0.50. The first search text ends in the next
    // <MP>, so that only the first of two equal payments is changed.
    const Caso casos[] = {
        { "payments below the total", "<vMP>20.00</vMP></MP><MP>", "<vMP>13.99</vMP></MP><MP>",
            "soma dos pagamentos (33.99) menor que o total do CF-e (34.00)" },
        { "vProd sent that differs from qCom x vUnCom", "<vUnCom>3.99</vUnCom>",
            "<vUnCom>3.99</vUnCom><vProd>9.97</vProd>",
            "<vProd> de item 1 informado 9.97 difere de qCom x vUnCom = 9.98" },
        { "fuel item cut, not rounded", "<vUnCom>4.199</vUnCom>", "<vUnCom>4.199</vUnCom><vProd>14.00</vProd>",
            "<vProd> de item 2 informado 14.00 difere de qCom x vUnCom = 13.99" },
        { "vItem sent that differs", "<vOutro>1.00</vOutro>", "<vOutro>1.00</vOutro><vItem>10.00</vItem>",
            "<vItem> de item 3 informado 10.00 difere de vProd - vDesc + vOutro = 11.00" },
        { "vCFe sent that differs", "<vCFeLei12741>", "<vCFe>34.47</vCFe><vCFeLei12741>",
            "<vCFe> de total informado 34.47 difere de soma de vItem - vDescSubtot + vAcresSubtot = 34.00" },
        { "discount above the item", "<vDesc>0.50</vDesc>", "<vDesc>10.00</vDesc>",
            "desconto maior que o valor do item 1" },
        { "subtotal discount above the items", "<vDescSubtot>0.47</vDescSubtot>", "<vDescSubtot>40.00</vDescSubtot>",
            "desconto sobre o subtotal maior que a soma dos itens" },
        { "discount above the item covered by its surcharge", "<vOutro>1.00</vOutro>",
            "<vDesc>10.50</vDesc><vOutro>1.00</vOutro>", "desconto maior que o valor do item 3" },
        { "negative item discount", "<vDesc>0.50</vDesc>", "<vDesc>-0.50</vDesc>",
            "valor inválido em <vDesc> de item 1: \"-0.50\"" },
        { "negative item surcharge", "<vOutro>1.00</vOutro>", "<vOutro>-1.00</vOutro>",
            "valor inválido em <vOutro> de item 3: \"-1.00\"" },
        { "negative unit price", "<vUnCom>3.99</vUnCom>", "<vUnCom>-3.99</vUnCom>",
            "valor inválido em <vUnCom> de item 1: \"-3.99\"" },
        { "negative subtotal discount", "<vDescSubtot>0.47</vDescSubtot>", "<vDescSubtot>-0.47</vDescSubtot>",
            "valor inválido em <vDescSubtot> de DescAcrEntr: \"-0.47\"" },
        { "discount and surcharge on the subtotal together", "<vDescSubtot>0.47</vDescSubtot>",
            "<vDescSubtot>0.47</vDescSubtot><vAcresSubtot>0.47</vAcresSubtot>",
            "vDescSubtot e vAcresSubtot informados juntos" },
        { "payments below the total after the subtotal surcharge", "<vDescSubtot>0.47</vDescSubtot>",
            "<vAcresSubtot>5.54</vAcresSubtot>", "soma dos pagamentos (40.00) menor que o total do CF-e (40.01)" },
        { "no payment group",
            "<pgto><MP><cMP>01</cMP><vMP>20.00</vMP></MP><MP><cMP>03</cMP><vMP>20.00</vMP><cAdmC>005</cAdmC></MP></"
            "pgto>",
            "", "grupo <pgto> ausente em infCFe" },
        { "item numbers out of sequence", "<det nItem=\"2\">", "<det nItem=\"5\">", "nItem fora de sequência" },
        { "unreadable quantity", "<qCom>2.5000</qCom>", "<qCom>2,5</qCom>", "valor inválido em <qCom> de item 1" },
        { "malformed XML", "</ide>", "</idee>", "XML mal formado" },
        { "issuer other than the activated one", "<emit><CNPJ>44555666000199</CNPJ>",
            "<emit><CNPJ>44555666000100</CNPJ>", "signAC ou CNPJs não conferem" },
    };
    // Raised before each call, so no case can be refused for a repeated session instead of its
    // content.
    int sessao = 100;
    for (const Caso& c : casos) {
        QByteArray xml = VendaXml();
        // Without this, an edit to VendaXml could turn the replacement into a no-op and the case
        // would send a good sale.
        ASSERT_TRUE(xml.contains(c.de)) << c.nome;
        xml.replace(c.de, c.para);
        const QStringList r = Campos(sat.EnviarDadosVenda(++sessao, kCodigoAtivacao, xml.constData()));
        ASSERT_GE(r.size(), 6) << c.nome;
        const QString esperado = QString::fromUtf8(c.motivo);
        // The foreign issuer is caught by the check of the link, with its own code 06004, and not
        // as a content error, so the content checks below do not apply to it.
        if (esperado.startsWith("signAC")) {
            EXPECT_EQ(r[1], "06004") << c.nome;
            continue;
        }
        EXPECT_EQ(r[1], "06010") << c.nome;
        // All content errors share the code 1999; only the text in field 3 tells them apart.
        EXPECT_EQ(r[2], "1999") << c.nome;
        EXPECT_TRUE(r[3].startsWith("Erro de validação do conteúdo: ")) << c.nome;
        EXPECT_TRUE(r[3].contains(esperado)) << c.nome << ": " << r[3].toStdString();
    }
    // No refused sale took a number.
    EXPECT_EQ(Campos(sat.EnviarDadosVenda(200, kCodigoAtivacao, VendaXml().constData()))[8],
        QString("CFe") + kChavePrimeiraVenda);
}

// A subtotal discount or surcharge the device shares over the items in proportion to their value
// after their own discount or surcharge, in cents by the largest remainder (the later item first on a
// tie), no item taking more of a discount than it is worth after its own discount or surcharge;
// services take part in a discount only with indRatISSQN S. Worked by hand.
TEST_F(SatSim, SubtotalDiscountOrSurchargeIsSharedByItemValueInCents)
{
    AtivarEVincular();
    // One line of a sale, reduced to what affects the sharing. The numbers are text because they
    // go into the XML as written.
    struct Item {
        const char* qCom;
        const char* vUnCom;
        const char* proprio; // the item's own vDesc / vOutro elements
        bool servico;
    };
    struct Caso {
        const char* nome;
        std::vector<Item> itens;
        const char* indRatISSQN;
        const char* subtotal; // the DescAcrEntr element
        const char* vMP;
        // Has one entry per item, in order; the checking loop runs over this list, so a shorter
        // one would leave items unchecked.
        std::vector<const char*> rateio; // each item's vRatDesc / vRatAcr element, "" for none
        const char* vCFe;
        const char* vTroco;
    };
    // The 0.06 case in full: the items add up to 4.01, so each 1.00 is due 0.01496 and the 0.01 is
    // due 0.00015. Cutting to cents gives four times 0.01 and a zero, with two cents left over.
    // The four equal remainders are the largest, and on a tie the later items win, so items 3 and
    // 4 go to 0.02 and the item of 0.01 gets nothing.
    const Caso casos[] = {
        { "1.00 off three items of 3.33: 0.333 rounds to 0.33, the last takes 0.34",
            { { "1.0000", "3.33", "", false }, { "1.0000", "3.33", "", false }, { "1.0000", "3.33", "", false } }, "N",
            "<vDescSubtot>1.00</vDescSubtot>", "10.00",
            { "<vRatDesc>0.33</vRatDesc>", "<vRatDesc>0.33</vRatDesc>", "<vRatDesc>0.34</vRatDesc>" }, "8.99", "1.01" },
        { "surcharge 1.00 over 10.00 and 30.00", { { "1.0000", "10.00", "", false }, { "1.0000", "30.00", "", false } },
            "N", "<vAcresSubtot>1.00</vAcresSubtot>", "41.00", { "<vRatAcr>0.25</vRatAcr>", "<vRatAcr>0.75</vRatAcr>" },
            "41.00", "0.00" },
        { "by the value after the item's own discount: 20.00 - 10.00 against 10.00",
            { { "1.0000", "20.00", "<vDesc>10.00</vDesc>", false }, { "1.0000", "10.00", "", false } }, "N",
            "<vDescSubtot>2.00</vDescSubtot>", "20.00", { "<vRatDesc>1.00</vRatDesc>", "<vRatDesc>1.00</vRatDesc>" },
            "18.00", "2.00" },
        { "by the value after the item's own surcharge: 10.00 + 10.00 against 10.00",
            { { "1.0000", "10.00", "<vOutro>10.00</vOutro>", false }, { "1.0000", "10.00", "", false } }, "N",
            "<vDescSubtot>0.30</vDescSubtot>", "29.70", { "<vRatDesc>0.20</vRatDesc>", "<vRatDesc>0.10</vRatDesc>" },
            "29.70", "0.00" },
        { "half a cent each: the odd cent to the later item on the tie",
            { { "1.0000", "0.10", "", false }, { "1.0000", "0.10", "", false } }, "N",
            "<vDescSubtot>0.05</vDescSubtot>", "0.15", { "<vRatDesc>0.02</vRatDesc>", "<vRatDesc>0.03</vRatDesc>" },
            "0.15", "0.00" },
        // By the largest remainder: five of the ten take a cent, none a negative share.
        { "0.05 off ten of 2.50", std::vector<Item>(10, { "1.0000", "2.50", "", false }), "N",
            "<vDescSubtot>0.05</vDescSubtot>", "24.95",
            { "", "", "", "", "", "<vRatDesc>0.01</vRatDesc>", "<vRatDesc>0.01</vRatDesc>", "<vRatDesc>0.01</vRatDesc>",
                "<vRatDesc>0.01</vRatDesc>", "<vRatDesc>0.01</vRatDesc>" },
            "24.95", "0.00" },
        { "0.06 off four of 1.00 and one of 0.01: nothing past the 0.01",
            { { "1.0000", "1.00", "", false }, { "1.0000", "1.00", "", false }, { "1.0000", "1.00", "", false },
                { "1.0000", "1.00", "", false }, { "1.0000", "0.01", "", false } },
            "N", "<vDescSubtot>0.06</vDescSubtot>", "3.95",
            { "<vRatDesc>0.01</vRatDesc>", "<vRatDesc>0.01</vRatDesc>", "<vRatDesc>0.02</vRatDesc>",
                "<vRatDesc>0.02</vRatDesc>", "" },
            "3.95", "0.00" },
        { "a surcharge of 0.05 over ten of 2.50", std::vector<Item>(10, { "1.0000", "2.50", "", false }), "N",
            "<vAcresSubtot>0.05</vAcresSubtot>", "25.05",
            { "", "", "", "", "", "<vRatAcr>0.01</vRatAcr>", "<vRatAcr>0.01</vRatAcr>", "<vRatAcr>0.01</vRatAcr>",
                "<vRatAcr>0.01</vRatAcr>", "<vRatAcr>0.01</vRatAcr>" },
            "25.05", "0.00" },
        // Beans 8.49 twice, the first +8.49: 20.00 of 25.47 off by value, 13.33 and 6.67, each within
        // what its item is worth after its own surcharge (16.98 and 8.49).
        { "past an item's gross, within what it is worth after its own surcharge",
            { { "1.0000", "8.49", "<vOutro>8.49</vOutro>", false }, { "1.0000", "8.49", "", false } }, "N",
            "<vDescSubtot>20.00</vDescSubtot>", "5.47", { "<vRatDesc>13.33</vRatDesc>", "<vRatDesc>6.67</vRatDesc>" },
            "5.47", "0.00" },
        { "a service takes no discount with indRatISSQN N",
            { { "1.0000", "10.00", "", false }, { "1.0000", "10.00", "", true } }, "N",
            "<vDescSubtot>1.00</vDescSubtot>", "19.00", { "<vRatDesc>1.00</vRatDesc>", "" }, "19.00", "0.00" },
        { "a service takes its part of the discount with indRatISSQN S",
            { { "1.0000", "10.00", "", false }, { "1.0000", "10.00", "", true } }, "S",
            "<vDescSubtot>1.00</vDescSubtot>", "19.00", { "<vRatDesc>0.50</vRatDesc>", "<vRatDesc>0.50</vRatDesc>" },
            "19.00", "0.00" },
        { "a surcharge goes over the service too",
            { { "1.0000", "10.00", "", false }, { "1.0000", "10.00", "", true } }, "N",
            "<vAcresSubtot>1.00</vAcresSubtot>", "21.00", { "<vRatAcr>0.50</vRatAcr>", "<vRatAcr>0.50</vRatAcr>" },
            "21.00", "0.00" },
    };
    int sessao = 300;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A sale with little beyond what the sharing needs. It has no vProd, vItem, vCFe or
        // vTroco, so those figures in the answer are the device's own work. The CNPJs and signAC
        // are those of AtivarEVincular; others would end in 06004.
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe versaoDadosEnt=\"0.07\">"
                         "<ide><CNPJ>11222333000181</CNPJ><signAC>ASSINATURA-AC-TESTE</signAC>"
                         "<numeroCaixa>001</numeroCaixa></ide><emit><CNPJ>44555666000199</CNPJ><IE>111222333444</IE>"
                         "<indRatISSQN>"
            + QByteArray(c.indRatISSQN) + "</indRatISSQN></emit><dest/>";
        for (size_t i = 0; i < c.itens.size(); ++i) {
            const Item& it = c.itens[i];
            // Items are numbered from 1 without gaps, as the device demands. A service differs in
            // two places that go together: CFOP 5933 in place of 5102, and an ISSQN group in place
            // of ICMS.
            xml += "<det nItem=\"" + QByteArray::number(qsizetype(i + 1)) + "\"><prod><cProd>"
                + QByteArray::number(qsizetype(i + 1)) + "</cProd><xProd>ITEM</xProd><CFOP>"
                + (it.servico ? "5933" : "5102") + "</CFOP><uCom>UN</uCom><qCom>" + it.qCom + "</qCom><vUnCom>"
                + it.vUnCom + "</vUnCom><indRegra>A</indRegra>" + it.proprio + "</prod><imposto>"
                + (it.servico ? "<ISSQN><vDeducISSQN>0.00</vDeducISSQN><vAliq>5.00</vAliq></ISSQN>"
                              : "<ICMS><ICMS40><Orig>0</Orig><CST>40</CST></ICMS40></ICMS>")
                + "<PIS><PISNT><CST>04</CST></PISNT></PIS><COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS>"
                  "</imposto></det>";
        }
        xml += "<total><DescAcrEntr>" + QByteArray(c.subtotal)
            + "</DescAcrEntr><vCFeLei12741>0.00</vCFeLei12741>"
              "</total><pgto><MP><cMP>01</cMP><vMP>"
            + QByteArray(c.vMP) + "</vMP></MP></pgto></infCFe></CFe>";
        const QStringList r = Campos(sat.EnviarDadosVenda(++sessao, kCodigoAtivacao, xml.constData()));
        // value(1) yields an empty string when the answer is too short, where an index would be
        // out of range. Once 06000 is confirmed, fields 6 and 9 can be read.
        ASSERT_EQ(r.value(1), "06000") << r.join('|').toStdString();
        EXPECT_EQ(r[9], c.vCFe);
        const QByteArray cfe = QByteArray::fromBase64(r[6].toLatin1());
        // Moves to the end of each item checked, so the items must also appear in the order they
        // were sent.
        int de = 0;
        for (size_t i = 0; i < c.rateio.size(); ++i) {
            const int a = cfe.indexOf("<det nItem=\"" + QByteArray::number(qsizetype(i + 1)) + "\">", de);
            ASSERT_GE(a, 0);
            const int b = cfe.indexOf("</prod>", a);
            // Cut at the item's own closing prod tag; otherwise a share belonging to a later item
            // could satisfy the check for this one.
            const QByteArray prod = cfe.mid(a, b - a);
            const QByteArray esperado = c.rateio[i];
            // An empty entry means the element must be missing, not present as 0.00; the prefix
            // <vRat covers discount and surcharge alike. Otherwise the share must stand directly
            // after vItem, which fixes its place in the layout as well as its amount.
            if (esperado.isEmpty())
                EXPECT_FALSE(prod.contains("<vRat")) << prod.toStdString();
            else
                EXPECT_TRUE(prod.contains("</vItem>" + esperado)) << prod.toStdString();
            de = b;
        }
        EXPECT_TRUE(cfe.contains("<vCFe>" + QByteArray(c.vCFe) + "</vCFe>"));
        // Change is the payment less the total after sharing: in the first case 10.00 - 8.99 =
        // 1.01.
        EXPECT_TRUE(cfe.contains("<vTroco>" + QByteArray(c.vTroco) + "</vTroco>"));
    }
}

TEST_F(SatSim, CancellationOfTheLastSaleWithinThirtyMinutes)
{
    AtivarEVincular();
    const QStringList venda = Campos(sat.EnviarDadosVenda(3, kCodigoAtivacao, VendaXml().constData()));
    ASSERT_EQ(venda[1], "06000");
    // Field 8 already carries the CFe prefix, and the cancellation takes the key in that form.
    const QByteArray chave = venda[8].toLatin1();

    // The key is right and only the code is wrong, so the refusal comes from the code; it must
    // also leave the sale open to the cancellation below.
    EXPECT_EQ(
        Campos(sat.CancelarUltimaVenda(4, "errado", chave.constData(), CancelamentoXml(chave).constData())).mid(1, 3),
        (QStringList { "07001", "0000", "Código de ativação inválido" }));
    // A well-formed key of the same device for number 000099. Its check digit 9 is correct
    // (remainder 2, 11 - 2 = 9), so it is refused for not being the last sale and not for being
    // malformed.
    const QByteArray outra = "CFe35261244555666000199599000040190000991234569";
    QStringList r = Campos(sat.CancelarUltimaVenda(5, kCodigoAtivacao, outra.constData(), CancelamentoXml(outra)));
    EXPECT_EQ(r[1], "07002");
    EXPECT_TRUE(r[3].startsWith("Cupom inválido")) << r[3].toStdString();

    // 29 minutes later it is still in time.
    dev.Controle("relogio=20261212102900\ncNF=123456\n");
    const QString linha = QString::fromUtf8(
        sat.CancelarUltimaVenda(6, kCodigoAtivacao, chave.constData(), CancelamentoXml(chave).constData()));
    r = linha.split(QLatin1Char('|'));
    // The published cancellation layout, twelve fields like the sale's. The cancellation takes
    // the next number: nCFe 000002, its own key and check digit (remainder 8 -> 3).
    ASSERT_EQ(r.size(), 12) << linha.toStdString();
    // The moment and the key are those of the cancellation, while 34.00 is the total of the sale
    // it cancels.
    EXPECT_EQ(linha,
        "6|07000|0000|Cupom cancelado com sucesso|||" + r[6]
            + "|20261212102900|CFe35261244555666000199599000040190000021234563|34.00||" + r[11]);
    EXPECT_EQ(r[11].size(), 344);
    const QByteArray canc = QByteArray::fromBase64(r[6].toLatin1());
    // Two moments appear: directly under infCFe the emission of the cancelled sale, 100000, and
    // inside ide that of the cancellation, 102900. In the same way, Id is the new key and chCanc
    // the cancelled one.
    EXPECT_TRUE(canc.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFeCanc><infCFe "
                                "Id=\"CFe35261244555666000199599000040190000021234563\" versao=\"0.07\" "
                                "chCanc=\"CFe35261244555666000199599000040190000011234560\">"
                                "<dEmi>20261212</dEmi><hEmi>100000</hEmi><ide><cUF>35</cUF><cNF>123456</cNF>"
                                "<mod>59</mod><nserieSAT>900004019</nserieSAT><nCFe>000002</nCFe><dEmi>20261212</dEmi>"
                                "<hEmi>102900</hEmi><cDV>3</cDV><CNPJ>11222333000181</CNPJ>"
                                "<signAC>ASSINATURA-AC-TESTE</signAC>"))
        << canc.toStdString();
    // No items or payments are repeated, just the total, and the signature follows infCFe
    // directly.
    EXPECT_TRUE(canc.contains("<dest></dest><total><vCFe>34.00</vCFe></total></infCFe><Signature"));
    QString saida;
    EXPECT_TRUE(AssinaturaConfere(canc, &saida)) << saida.toStdString();

    // Only the last sale, only once.
    r = Campos(sat.CancelarUltimaVenda(7, kCodigoAtivacao, chave.constData(), CancelamentoXml(chave).constData()));
    // The same key that was accepted a moment ago now gets 07002, the answer given for a key that
    // is not the last sale.
    EXPECT_EQ(r[1], "07002");
}

TEST_F(SatSim, CancellationAfterThirtyMinutesIsRefused)
{
    AtivarEVincular();
    const QByteArray chave = Campos(sat.EnviarDadosVenda(3, kCodigoAtivacao, VendaXml().constData()))[8].toLatin1();
    // The sale was issued at 10:00:00, so 10:30:01 is one second past the limit. Only the device's
    // clock moves; the test does not wait.
    dev.Controle("relogio=20261212103001\n");
    const QStringList r
        = Campos(sat.CancelarUltimaVenda(4, kCodigoAtivacao, chave.constData(), CancelamentoXml(chave).constData()));
    EXPECT_EQ(r[1], "07007");
    EXPECT_TRUE(r[3].startsWith("Tempo limite de cancelamento excedido")) << r[3].toStdString();
}

TEST_F(SatSim, SessionQueryAnswersTheStoredLine)
{
    AtivarEVincular();
    const QString venda = QString::fromUtf8(sat.EnviarDadosVenda(4321, kCodigoAtivacao, VendaXml().constData()));
    // Its answer is not looked at: the call is made to leave a short record after the long one of
    // the sale.
    sat.ConsultarSAT(4322);
    // The stored line comes back unchanged, so it begins with 4321, the session asked about, and
    // not with 5000, the session of the query. Only when nothing is found does the answer carry
    // the query's own number, as 5002 does below.
    EXPECT_EQ(QString::fromUtf8(sat.ConsultarNumeroSessao(5000, kCodigoAtivacao, 4321)), venda);
    EXPECT_EQ(
        QString::fromUtf8(sat.ConsultarNumeroSessao(5001, kCodigoAtivacao, 4322)), "4322|08000|SAT em operação||");
    EXPECT_EQ(
        QString::fromUtf8(sat.ConsultarNumeroSessao(5002, kCodigoAtivacao, 999)), "5002|11003|Sessão não existe||");
}

// A record a kill cut short (the sale's long answer written in part) is no record: the session
// query finds no answer under it, and the next record goes on a line of its own.
TEST_F(SatSim, ARecordCutShortByAKillIsNoRecord)
{
    AtivarEVincular();
    const QString venda = QString::fromUtf8(sat.EnviarDadosVenda(4321, kCodigoAtivacao, VendaXml().constData()));
    {
        // The inner block closes the file, which writes out the buffered bytes before the library
        // reads it.
        QFile registro(dev.Arquivo(QStringLiteral("sessoes")));
        ASSERT_TRUE(registro.open(QIODevice::Append));
        // A record is the session, a tab, the answer and a line break. This one stops inside the
        // key with no line break, which is the sign that it was cut short.
        registro.write("4400\t4400|06000|0000|Emitido com sucesso||||20261212100000|CFe3526");
    }
    EXPECT_EQ(
        QString::fromUtf8(sat.ConsultarNumeroSessao(5000, kCodigoAtivacao, 4400)), "5000|11003|Sessão não existe||");
    // A new call has to be recorded after the fragment. Were it simply appended, 4401 would run on
    // from the cut key and could not be found.
    sat.ConsultarSAT(4401);
    EXPECT_EQ(
        QString::fromUtf8(sat.ConsultarNumeroSessao(5001, kCodigoAtivacao, 4401)), "4401|08000|SAT em operação||");
    // Dealing with the fragment must not touch the complete records before it.
    EXPECT_EQ(QString::fromUtf8(sat.ConsultarNumeroSessao(5002, kCodigoAtivacao, 4321)), venda);
    const QByteArray registros = dev.Ler(QStringLiteral("sessoes"));
    // The fragment is removed from the file, not merely closed with a line break and left in
    // place.
    EXPECT_FALSE(registros.contains("4400\t"));
    EXPECT_TRUE(registros.endsWith('\n'));
}

TEST_F(SatSim, RepeatedSaleSessionIsRefusedAndLeavesTheFirstSaleAnswering)
{
    AtivarEVincular();
    const QString primeira = QString::fromUtf8(sat.EnviarDadosVenda(4321, kCodigoAtivacao, VendaXml().constData()));
    ASSERT_EQ(primeira.split(QLatin1Char('|'))[1], "06000");
    // A status query under a sale's session is no sale: its session does not count.
    sat.ConsultarSAT(777);

    // The refusal has the six fields of an error answer, the last two empty, and carries no key:
    // no second sale was issued.
    EXPECT_EQ(Campos(sat.EnviarDadosVenda(4321, kCodigoAtivacao, VendaXml().constData())),
        QStringList({ "4321", "06099", "0000",
            "Erro desconhecido na emissão: número de sessão já usado em uma venda recente", "", "" }));
    // The refusal must not be stored over the sale. A till that lost the first answer can still
    // fetch it by asking for its session.
    EXPECT_EQ(QString::fromUtf8(sat.ConsultarNumeroSessao(5000, kCodigoAtivacao, 4321)), primeira);
    EXPECT_EQ(Campos(sat.EnviarDadosVenda(777, kCodigoAtivacao, VendaXml().constData()))[1], "06000");

    // Told to accept, the device issues a second sale under the session.
    dev.Controle("relogio=20261212100000\ncNF=123456\nsessao_repetida=aceitar\n");
    const QStringList segunda = Campos(sat.EnviarDadosVenda(4321, kCodigoAtivacao, VendaXml().constData()));
    ASSERT_EQ(segunda[1], "06000");
    // The clock and cNF are the same as before, so the keys differ because the second sale took a
    // number of its own.
    EXPECT_NE(segunda[8], primeira.split(QLatin1Char('|'))[8]);
}

TEST_F(SatSim, StatusBlockingAndNetwork)
{
    AtivarEVincular();
    // The published status layout, 28 fields; the certificate's issue and expiry are days
    // (YYYYMMDD), every other moment YYYYMMDDhhmmss. No sale yet: no keys.
    const QString status = QString::fromUtf8(sat.ConsultarStatusOperacional(5, kCodigoAtivacao));
    // Positions used below: 6 to 12 are the network settings, 20 the key of the last sale, empty
    // for now, and 27 the state of operation, 0 when not blocked.
    EXPECT_EQ(status,
        "5|10000|Resposta com sucesso|||900004019|DHCP|192.168.1.50|00:1A:2B:3C:4D:5E|255.255.255.0|192.168.1.1|"
        "192.168.1.1|8.8.8.8|CONECTADO|ALTO|4 GB|0 KB|20261212100000|01.00.00|00.07||||20261212100000|"
        "20261212100000|20261212|20311212|0");
    QStringList r = status.split(QLatin1Char('|'));

    EXPECT_EQ(Campos(sat.BloquearSAT(6, kCodigoAtivacao))[1], "16000");
    EXPECT_EQ(Campos(sat.ConsultarStatusOperacional(7, kCodigoAtivacao))[27], "2");
    // The session, 8, is not used again: the sale after unblocking goes under 10, so it cannot
    // meet the check for repeated sessions.
    EXPECT_EQ(Campos(sat.EnviarDadosVenda(8, kCodigoAtivacao, VendaXml().constData())).mid(1, 3),
        (QStringList { "06006", "0000", "SAT bloqueado pelo contribuinte" }));
    EXPECT_EQ(Campos(sat.DesbloquearSAT(9, kCodigoAtivacao))[1], "17000");
    EXPECT_EQ(Campos(sat.EnviarDadosVenda(10, kCodigoAtivacao, VendaXml().constData()))[1], "06000");

    const char* rede = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><tipoInter>ETHE</tipoInter>"
                       "<tipoLan>IPFIX</tipoLan><lanIP>10.0.0.7</lanIP><lanMask>255.0.0.0</lanMask>"
                       "<lanGW>10.0.0.1</lanGW><lanDNS1>10.0.0.2</lanDNS1><lanDNS2>10.0.0.3</lanDNS2>"
                       "<proxy>0</proxy></config>";
    EXPECT_EQ(Campos(sat.ConfigurarInterfaceDeRede(11, kCodigoAtivacao, rede)).mid(1, 2),
        (QStringList { "12000", "Rede configurada com sucesso" }));
    r = Campos(sat.ConsultarStatusOperacional(12, kCodigoAtivacao));
    // The settings just sent replace the former ones, except the MAC address in field 8: it is not
    // part of the configuration and keeps its value.
    EXPECT_EQ(r.mid(6, 7),
        (QStringList { "IPFIX", "10.0.0.7", "00:1A:2B:3C:4D:5E", "255.0.0.0", "10.0.0.1", "10.0.0.2", "10.0.0.3" }));
    // The status gives the key without the CFe prefix. That it is the key of number 000001 also
    // shows that the sale refused while blocked took no number.
    EXPECT_EQ(r[20], kChavePrimeiraVenda);
    // The element is never closed, so the text is not well-formed XML and the configuration is
    // refused.
    EXPECT_EQ(Campos(sat.ConfigurarInterfaceDeRede(13, kCodigoAtivacao, "<config>"))[1], "12002");
    EXPECT_EQ(Campos(sat.ConsultarStatusOperacional(14, "errado"))[1], "10001");
}

TEST_F(SatSim, EndToEndTestAndLogsAndCodeChange)
{
    AtivarEVincular();
    const QString linha = QString::fromUtf8(sat.TesteFimAFim(20, kCodigoAtivacao, VendaXml().constData()));
    QStringList r = linha.split(QLatin1Char('|'));
    // The published end-to-end layout keeps nine fields, its document number among them (a
    // test takes number 0: key check digit 8).
    ASSERT_EQ(r.size(), 9) << linha.toStdString();
    // Only the CF-e in field 5 is put back as received. With number 0 the weighted sum is 8 less
    // than for number 1, so the remainder goes from 0 to 3 and the check digit becomes 11 - 3 = 8.
    EXPECT_EQ(linha,
        "20|09000|Emitido com sucesso|||" + r[5]
            + "|20261212100000|000000|CFe35261244555666000199599000040190000001234568");
    const QByteArray teste = QByteArray::fromBase64(r[5].toLatin1());
    EXPECT_TRUE(teste.contains("<nCFe>000000</nCFe>"));
    // A test document is signed in the same way as a sale, so the same verification applies.
    EXPECT_TRUE(AssinaturaConfere(teste));
    // A test issues no sale: the first sale still takes number 1.
    EXPECT_EQ(Campos(sat.EnviarDadosVenda(21, kCodigoAtivacao, VendaXml().constData()))[8],
        QString("CFe") + kChavePrimeiraVenda);

    r = Campos(sat.ExtrairLogs(22, kCodigoAtivacao));
    ASSERT_GE(r.size(), 6);
    EXPECT_EQ(r.mid(1, 2), (QStringList { "15000", "Transferência completa" }));
    // The log travels in Base64 in field 5, so its own separators and line breaks cannot disturb
    // the fields of the answer.
    const QString log = QString::fromUtf8(QByteArray::fromBase64(r[5].toLatin1()));
    EXPECT_TRUE(log.contains("20261212100000|SAT|info|EnviarDadosVenda sessao 21 retorno 06000")) << log.toStdString();
    // The calls in the log were made with the activation code, and it must not be written there.
    EXPECT_FALSE(log.contains(kCodigoAtivacao));

    // The current code is right and only the confirmation differs from the new code. The device
    // must keep the old code, which the next call still uses.
    EXPECT_EQ(Campos(sat.TrocarCodigoDeAtivacao(23, kCodigoAtivacao, 1, "novo-codigo", "outro")).mid(1, 1),
        QStringList { "18002" });
    EXPECT_EQ(Campos(sat.TrocarCodigoDeAtivacao(24, kCodigoAtivacao, 1, "novo-codigo", "novo-codigo"))[1], "18000");
    // The old code stops working at once; there is no period in which both are accepted.
    EXPECT_EQ(Campos(sat.ConsultarStatusOperacional(25, kCodigoAtivacao))[1], "10001");
    EXPECT_EQ(Campos(sat.ConsultarStatusOperacional(26, "novo-codigo"))[1], "10000");
    EXPECT_EQ(Campos(sat.AtualizarSoftwareSAT(27, "novo-codigo"))[1], "14000");

    // The emergency code opens the change when the activation code is lost.
    dev.Controle("relogio=20261212100000\ncodigoEmergencia=emergencia-01\n");
    // With option 2 the code given is compared with the emergency code, so a wrong one is refused,
    // and the change that follows succeeds without novo-codigo ever being given.
    EXPECT_EQ(Campos(sat.TrocarCodigoDeAtivacao(28, "errado", 2, "outro", "outro"))[1], "18001");
    EXPECT_EQ(Campos(sat.TrocarCodigoDeAtivacao(29, "emergencia-01", 2, "recuperado", "recuperado"))[1], "18000");
    EXPECT_EQ(Campos(sat.ConsultarStatusOperacional(30, "recuperado"))[1], "10000");
}

TEST_F(SatSim, ForcedAnswersAndDelayComeFromTheStateFolder)
{
    AtivarEVincular();
    // A forcar entry names one function and the code it must answer; atraso_ms holds the answer
    // back by that many milliseconds.
    dev.Controle("relogio=20261212100000\nforcar.EnviarDadosVenda=06098\natraso_ms=150\n");
    // The device's clock is fixed by the control file and cannot measure the delay, so elapsed
    // time is taken here.
    QElapsedTimer t;
    t.start();
    const QStringList r = Campos(sat.EnviarDadosVenda(30, kCodigoAtivacao, VendaXml().constData()));
    // Only the lower bound is checked, because a busy machine may take longer.
    EXPECT_GE(t.elapsed(), 150);
    // A forced answer keeps the session sent, the usual layout and the message belonging to its
    // code, so a caller parses it like any other.
    EXPECT_EQ(r.mid(0, 4), (QStringList { "30", "06098", "0000", "SAT em processamento. Tente novamente." }));
    // The library stays loaded and still follows the new content, so the control file is read
    // again during the test and not just once at loading.
    dev.Controle("forcar.ConsultarSAT=08098\n");
    EXPECT_EQ(Campos(sat.ConsultarSAT(31))[1], "08098");
}

TEST_F(SatSim, WithoutAStateFolderEveryCallFailsClearly)
{
    // Removed after the fixture has loaded the library, so what is tested is that the variable is
    // looked up at the time of the call.
    qunsetenv("TIVENCO_SATSIM_DIR");
    // The device was not activated either, yet the answer is 06099 and not 06002: the folder is
    // needed before the activation can be looked up.
    const QStringList r = Campos(sat.EnviarDadosVenda(1, kCodigoAtivacao, VendaXml().constData()));
    EXPECT_EQ(r[1], "06099");
    // The message must name the variable, so that whoever set up the environment can see what is
    // absent.
    EXPECT_TRUE(r[3].contains("TIVENCO_SATSIM_DIR"));
}

} // namespace
