// The documents against the simulated SAT device: the application's part the writer produces is
// accepted, the signed CF-e it returns is read back and saved unchanged (its signature still
// checks), and the cancellation request built from it cancels the sale.
#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/dfeCFeCanc.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "tests/support/SatSimTeste.h"

#include <QFile>
#include <dlfcn.h>

using namespace satteste;

namespace {
// Holds the simulator library open and calls it through its C functions, with no SAT component
// between. The pointers stay null if the library does not load, so a test checks lib before
// calling. A copy would close the same handle twice.
struct Dispositivo5 {
    void* lib = nullptr;
    const char* (*AtivarSAT)(int, int, const char*, const char*, int) = nullptr;
    const char* (*AssociarAssinatura)(int, const char*, const char*, const char*) = nullptr;
    const char* (*EnviarDadosVenda)(int, const char*, const char*) = nullptr;
    const char* (*CancelarUltimaVenda)(int, const char*, const char*, const char*) = nullptr;

    Dispositivo5()
    {
        // RTLD_NOW resolves the library's symbols here, so a missing one shows as a failed load
        // and not in the middle of a sale; RTLD_LOCAL keeps its names from being used by libraries
        // loaded later. The temporary byte array lives until dlopen returns.
        lib = dlopen(SimuladorLib().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return;
        // dlsym gives an untyped address. Taking the type from the member itself keeps the cast
        // and the declaration from drifting apart.
        AtivarSAT = reinterpret_cast<decltype(AtivarSAT)>(dlsym(lib, "AtivarSAT"));
        AssociarAssinatura = reinterpret_cast<decltype(AssociarAssinatura)>(dlsym(lib, "AssociarAssinatura"));
        EnviarDadosVenda = reinterpret_cast<decltype(EnviarDadosVenda)>(dlsym(lib, "EnviarDadosVenda"));
        CancelarUltimaVenda = reinterpret_cast<decltype(CancelarUltimaVenda)>(dlsym(lib, "CancelarUltimaVenda"));
    }
    ~Dispositivo5()
    {
        if (lib)
            dlclose(lib);
    }
};

QStringList Campos(const char* resposta)
{
    // The device answers with one line of fields parted by bars. The tests use field 1 for the
    // return code, 6 for the document in Base64, 8 for the key with its CFe prefix and 9 for the
    // total.
    return QString::fromUtf8(resposta).split(QLatin1Char('|'));
}

// A sale of two items, accents kept.
void Venda(dfeCFe::TCFe& cfe)
{
    // With accents kept, the text sent carries UTF-8 bytes beyond ASCII, which the tests compare.
    cfe.RetirarAcentos = false;
    cfe.infCFe.versaoDadosEnt = 0.07;
    cfe.ide.CNPJ = QLatin1String(kCNPJSoftwareHouse);
    cfe.ide.signAC = QLatin1String(kSignAC);
    cfe.ide.numeroCaixa = 1;
    cfe.Emit.CNPJ = QLatin1String(kCNPJEmitente);
    // The state registration and the CPF are given with their punctuation on purpose: the writer
    // sends 111222333444 and 12345678909.
    cfe.Emit.IE = QStringLiteral("111.222.333.444");
    cfe.Emit.cRegTrib = RTRegimeNormal;
    cfe.Emit.indRatISSQN = irNao;
    cfe.Dest.CNPJCPF = QStringLiteral("123.456.789-09");
    dfeCFe::TDetCollectionItem& a = cfe.Det.Add();
    a.nItem = 1;
    a.Prod.cProd = QStringLiteral("0001");
    a.Prod.xProd = QStringLiteral("Café torrado & moído");
    a.Prod.CFOP = QStringLiteral("5102");
    a.Prod.uCom = QStringLiteral("kg");
    a.Prod.qCom = Currency(2.5);
    a.Prod.vUnCom = 3.99;
    a.Prod.vDesc = Currency(0.5);
    a.Imposto.ICMS.CST = cst00;
    a.Imposto.ICMS.pICMS = Currency(18);
    a.Imposto.PIS.CST = pis01;
    // The tax base is the item after its discount: 2.5 x 3.99 gives 9.98, less 0.50 is 9.48.
    a.Imposto.PIS.vBC = Currency(9.48);
    a.Imposto.PIS.pPIS = Currency(0.0165);
    a.Imposto.COFINS.CST = cof01;
    a.Imposto.COFINS.vBC = Currency(9.48);
    a.Imposto.COFINS.pCOFINS = Currency(0.076);
    dfeCFe::TDetCollectionItem& b = cfe.Det.Add();
    b.nItem = 2;
    b.Prod.cProd = QStringLiteral("0002");
    b.Prod.xProd = QStringLiteral("Gasolina comum");
    // This flag makes the writer print the price with three decimals and the cut rule, 4.199 and
    // T, where the first item gets 3.99 and A.
    b.Prod.EhCombustivel = true;
    b.Prod.CFOP = QStringLiteral("5656");
    b.Prod.uCom = QStringLiteral("L");
    b.Prod.qCom = Currency(3.333);
    b.Prod.vUnCom = 4.199;
    b.Imposto.ICMS.CST = cst60;
    b.Imposto.PIS.CST = pis04;
    b.Imposto.COFINS.CST = cof04;
    cfe.Total.vCFeLei12741 = Currency(3.10);
    dfeCFe::TMPCollectionItem& mp = cfe.Pagto.Add();
    // The means of payment is not set, so it stays at its default, which the writer sends as 01,
    // cash.
    mp.vMP = Currency(30);
}

// The device activated and linked to the application.
void Preparar(Dispositivo5& sat)
{
    // This helper returns void because the ASSERT macros leave a function without giving a value.
    ASSERT_NE(sat.lib, nullptr) << dlerror();
    ASSERT_EQ(Campos(sat.AtivarSAT(1, 1, kCodigoAtivacao, "44.555.666/0001-99", 35))[1], "04000");
    // Linking comes after activation. The long number is the software house's CNPJ followed
    // directly by the issuer's, 11222333000181 and 44555666000199.
    ASSERT_EQ(Campos(sat.AssociarAssinatura(2, kCodigoAtivacao, "1122233300018144555666000199", kSignAC))[1], "13000");
}
} // namespace

TEST(TCFeSatSim, SaleIssuedReadSavedAndCancelled)
{
    Dispositivo dev;
    Dispositivo5 sat;
    ASSERT_NE(sat.lib, nullptr) << dlerror();
    ASSERT_EQ(Campos(sat.AtivarSAT(1, 1, kCodigoAtivacao, "44.555.666/0001-99", 35))[1], "04000");
    ASSERT_EQ(Campos(sat.AssociarAssinatura(2, kCodigoAtivacao, "1122233300018144555666000199", kSignAC))[1], "13000");

    dfeCFe::TCFe cfe;
    Venda(cfe);
    // The text sent has no vProd, vItem or vCFe: those are for the device to work out, and they
    // are checked after its answer is read.
    const QByteArray enviado = cfe.GerarXML(true);
    // What the device receives, byte for byte as before the text became UTF-8 inside.
    EXPECT_EQ(enviado.toStdString(),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe versaoDadosEnt=\"0.07\">"
                   "<ide><CNPJ>11222333000181</CNPJ><signAC>ASSINATURA-AC-TESTE</signAC><numeroCaixa>001</numeroCaixa>"
                   "</ide><emit><CNPJ>44555666000199</CNPJ><IE>111222333444</IE><indRatISSQN>N</indRatISSQN></emit>"
                   "<dest><CPF>12345678909</CPF></dest>"
                   "<det nItem=\"1\"><prod><cProd>0001</cProd><xProd>Caf\xC3\xA9 torrado &amp; mo\xC3\xAD"
                   "do</xProd>"
                   "<CFOP>5102</CFOP><uCom>kg</uCom><qCom>2.5000</qCom><vUnCom>3.99</vUnCom><indRegra>A</indRegra>"
                   "<vDesc>0.50</vDesc></prod><imposto><ICMS><ICMS00><Orig>0</Orig><CST>00</CST><pICMS>18.00</pICMS>"
                   "</ICMS00></ICMS><PIS><PISAliq><CST>01</CST><vBC>9.48</vBC><pPIS>0.0165</pPIS></PISAliq></PIS>"
                   "<COFINS><COFINSAliq><CST>01</CST><vBC>9.48</vBC><pCOFINS>0.0760</pCOFINS></COFINSAliq></COFINS>"
                   "</imposto></det>"
                   "<det nItem=\"2\"><prod><cProd>0002</cProd><xProd>Gasolina comum</xProd><CFOP>5656</CFOP>"
                   "<uCom>L</uCom><qCom>3.3330</qCom><vUnCom>4.199</vUnCom><indRegra>T</indRegra></prod>"
                   "<imposto><ICMS><ICMS40><Orig>0</Orig><CST>60</CST></ICMS40></ICMS><PIS><PISNT><CST>04</CST>"
                   "</PISNT></PIS><COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS></imposto></det>"
                   "<total><vCFeLei12741>3.10</vCFeLei12741></total>"
                   "<pgto><MP><cMP>01</cMP><vMP>30.00</vMP></MP></pgto></infCFe></CFe>")
            .toStdString());

    const QStringList r = Campos(sat.EnviarDadosVenda(3, kCodigoAtivacao, enviado.constData()));
    // The size is tested before fields up to 9 are used, and a failure prints the whole answer,
    // which carries the device's own message.
    ASSERT_GE(r.size(), 10) << r.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(r[1], "06000") << r.join(QLatin1Char('|')).toStdString();
    const QByteArray recebido = QByteArray::fromBase64(r[6].toLatin1());
    // The answer is read into the object that held the sale, so what follows comes from the
    // device's document and no longer from Venda.
    cfe.SetXMLString(recebido);

    EXPECT_EQ(QStringLiteral("CFe") + cfe.infCFe.ID, r[8]);
    EXPECT_EQ(cfe.ide.nCFe, 1);
    EXPECT_EQ(cfe.Emit.CNPJ, QLatin1String(kCNPJEmitente));
    EXPECT_EQ(cfe.Dest.CNPJCPF, QStringLiteral("12345678909"));
    ASSERT_EQ(cfe.Det.Count(), 2);
    EXPECT_EQ(cfe.Det.Items(0).Prod.xProd, QStringLiteral("Café torrado & moído"));
    EXPECT_EQ(cfe.Det.Items(0).Prod.vItem, Currency(9.48)); // 2.5 x 3.99 = 9.975 -> 9.98, less 0.50
    EXPECT_TRUE(cfe.Det.Items(1).Prod.EhCombustivel);
    EXPECT_EQ(cfe.Det.Items(1).Prod.vProd, Currency(13.99)); // 3.333 x 4.199 cut to cents
    // 9.48 + 13.99 = 23.47, and the 30.00 handed over less that leaves 6.53. Fuel is cut: 3.333 x
    // 4.199 = 13.995..., which rounding would have made 14.00.
    EXPECT_EQ(cfe.Total.vCFe, Currency(23.47));
    EXPECT_EQ(cfe.Pagto.vTroco, Currency(6.53));
    EXPECT_EQ(QString::number(cfe.Total.vCFe.ToDouble(), 'f', 2), r[9]);
    EXPECT_FALSE(cfe.signature.SignatureValue.isEmpty());

    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("venda.xml"));
    // The file must hold the received bytes. A text written anew from the fields could differ in a
    // blank or a digit, and the signature would then fail.
    cfe.SaveToFile(arquivo);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray salvo = f.readAll();
    EXPECT_EQ(salvo, recebido);
    QString saida;
    EXPECT_TRUE(AssinaturaConfere(salvo, &saida)) << saida.toStdString();

    // The cancellation request from the sale held in memory, as the SAT component builds it.
    dfeCFeCanc::TCFeCanc canc;
    canc.infCFe.versao = cfe.infCFe.versao;
    // The ID is held without its prefix, while the cancellation names the sale by the full key, so
    // the prefix is put back.
    canc.infCFe.chCanc = QStringLiteral("CFe") + cfe.infCFe.ID;
    canc.infCFe.SetdEmi(cfe.ide.dEmi());
    canc.infCFe.SethEmi(cfe.ide.hEmi());
    canc.ide.CNPJ = cfe.ide.CNPJ;
    canc.ide.signAC = cfe.ide.signAC;
    canc.ide.numeroCaixa = cfe.ide.numeroCaixa;
    canc.Dest.CNPJCPF = cfe.Dest.CNPJCPF;
    // A named array keeps the bytes alive for the call; a pointer into a temporary that had
    // already gone would be left hanging.
    const QByteArray chave = canc.infCFe.chCanc.toLatin1();
    const QStringList rc
        = Campos(sat.CancelarUltimaVenda(4, kCodigoAtivacao, chave.constData(), canc.GerarXML(true).constData()));
    ASSERT_GE(rc.size(), 10) << rc.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(rc[1], "07000") << rc.join(QLatin1Char('|')).toStdString();
    // The request object now takes in the device's cancellation. chCanc still names the sale,
    // while infCFe.ID is the key of the cancellation itself, which takes the next number, 2, after
    // the sale's 1.
    canc.SetXMLString(QByteArray::fromBase64(rc[6].toLatin1()));
    EXPECT_EQ(canc.infCFe.chCanc, QString::fromLatin1(chave));
    EXPECT_EQ(QStringLiteral("CFe") + canc.infCFe.ID, rc[8]);
    EXPECT_EQ(canc.ide.nCFe, 2);
    EXPECT_EQ(canc.Total.vCFe, Currency(23.47));
    EXPECT_EQ(canc.signature.URI, QStringLiteral("#") + rc[8]);
}

TEST(TCFeSatSim, CharactersOutsideLatin1ComeBackSignedAsSent)
{
    Dispositivo dev;
    Dispositivo5 sat;
    Preparar(sat);
    dfeCFe::TCFe cfe;
    Venda(cfe);
    // The characters take 2, 3, 3 and 4 bytes in UTF-8 after the accented e. The last lies beyond
    // 16 bits, so a QString holds it as two units that must be joined into a single sequence of
    // four bytes.
    cfe.Det.Items(0).Prod.xProd = QStringLiteral("Café ő € ☃ 𝄞");
    // The line break does not survive the trip: the writer sends it as a semicolon, and that is
    // what is read back.
    cfe.InfAdic.infCpl = QStringLiteral("Padaria São José\nàs 7h");
    const QByteArray enviado = cfe.GerarXML(true);
    const QByteArray xProd = "<xProd>Caf\xC3\xA9 \xC5\x91 \xE2\x82\xAC \xE2\x98\x83 \xF0\x9D\x84\x9E</xProd>";
    EXPECT_TRUE(enviado.contains(xProd));
    const QStringList r = Campos(sat.EnviarDadosVenda(3, kCodigoAtivacao, enviado.constData()));
    ASSERT_GE(r.size(), 10) << r.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(r[1], "06000") << r.join(QLatin1Char('|')).toStdString();
    const QByteArray recebido = QByteArray::fromBase64(r[6].toLatin1());
    EXPECT_TRUE(recebido.contains(xProd));
    QString saida;
    // The signature is checked on the received bytes, before the document is read, so this check
    // does not depend on the reader.
    EXPECT_TRUE(AssinaturaConfere(recebido, &saida)) << saida.toStdString();

    cfe.SetXMLString(recebido);
    EXPECT_EQ(cfe.XMLOriginal(), recebido);
    EXPECT_EQ(cfe.Det.Items(0).Prod.xProd, QStringLiteral("Café ő € ☃ 𝄞"));
    EXPECT_EQ(cfe.InfAdic.infCpl, QStringLiteral("Padaria São José;às 7h"));
}
