// The documents against the simulated SAT device: the application's part the writer produces is
// accepted, the signed CF-e it returns is read back and saved unchanged (its signature still
// checks), and the cancellation request built from it cancels the sale.
#include "tests/support/SatSimTeste.h"
#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/dfeCFeCanc.h"
#include "fiscal/xml/dfeAuxiliar.h"

#include <QFile>
#include <dlfcn.h>

using namespace satteste;

namespace {
struct Dispositivo5 {
    void* lib = nullptr;
    const char* (*AtivarSAT)(int, int, const char*, const char*, int) = nullptr;
    const char* (*AssociarAssinatura)(int, const char*, const char*, const char*) = nullptr;
    const char* (*EnviarDadosVenda)(int, const char*, const char*) = nullptr;
    const char* (*CancelarUltimaVenda)(int, const char*, const char*, const char*) = nullptr;

    Dispositivo5()
    {
        lib = dlopen(SimuladorLib().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return;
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
    return QString::fromUtf8(resposta).split(QLatin1Char('|'));
}

// The document leaves the program in UTF-8, as it declares.
QByteArray ParaODispositivo(const QByteArray& xml)
{
    return dfeDeAnsi(xml).toUtf8();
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
    cfe.RetirarAcentos = false;
    cfe.infCFe.versaoDadosEnt = 0.07;
    cfe.ide.CNPJ = QLatin1String(kCNPJSoftwareHouse);
    cfe.ide.signAC = QLatin1String(kSignAC);
    cfe.ide.numeroCaixa = 1;
    cfe.Emit.CNPJ = QLatin1String(kCNPJEmitente);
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
    a.Imposto.PIS.vBC = Currency(9.48);
    a.Imposto.PIS.pPIS = Currency(0.0165);
    a.Imposto.COFINS.CST = cof01;
    a.Imposto.COFINS.vBC = Currency(9.48);
    a.Imposto.COFINS.pCOFINS = Currency(0.076);
    dfeCFe::TDetCollectionItem& b = cfe.Det.Add();
    b.nItem = 2;
    b.Prod.cProd = QStringLiteral("0002");
    b.Prod.xProd = QStringLiteral("Gasolina comum");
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
    mp.vMP = Currency(30);

    const QStringList r
        = Campos(sat.EnviarDadosVenda(3, kCodigoAtivacao, ParaODispositivo(cfe.GerarXML(true)).constData()));
    ASSERT_GE(r.size(), 10) << r.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(r[1], "06000") << r.join(QLatin1Char('|')).toStdString();
    const QByteArray recebido = QByteArray::fromBase64(r[6].toLatin1());
    cfe.SetXMLString(recebido);

    EXPECT_EQ(QStringLiteral("CFe") + cfe.infCFe.ID, r[9]);
    EXPECT_EQ(cfe.ide.nCFe, 1);
    EXPECT_EQ(cfe.Emit.CNPJ, QLatin1String(kCNPJEmitente));
    EXPECT_EQ(cfe.Dest.CNPJCPF, QStringLiteral("12345678909"));
    ASSERT_EQ(cfe.Det.Count(), 2);
    EXPECT_EQ(cfe.Det.Items(0).Prod.xProd, QStringLiteral("Café torrado & moído"));
    EXPECT_EQ(cfe.Det.Items(0).Prod.vItem, Currency(9.48)); // 2.5 x 3.99 = 9.975 -> 9.98, less 0.50
    EXPECT_TRUE(cfe.Det.Items(1).Prod.EhCombustivel);
    EXPECT_EQ(cfe.Det.Items(1).Prod.vProd, Currency(13.99)); // 3.333 x 4.199 cut to cents
    EXPECT_EQ(cfe.Total.vCFe, Currency(23.47));
    EXPECT_EQ(cfe.Pagto.vTroco, Currency(6.53));
    EXPECT_EQ(QString::number(cfe.Total.vCFe.ToDouble(), 'f', 2), r[10]);
    EXPECT_FALSE(cfe.signature.SignatureValue.isEmpty());

    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("venda.xml"));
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
    canc.infCFe.chCanc = QStringLiteral("CFe") + cfe.infCFe.ID;
    canc.infCFe.SetdEmi(cfe.ide.dEmi());
    canc.infCFe.SethEmi(cfe.ide.hEmi());
    canc.ide.CNPJ = cfe.ide.CNPJ;
    canc.ide.signAC = cfe.ide.signAC;
    canc.ide.numeroCaixa = cfe.ide.numeroCaixa;
    canc.Dest.CNPJCPF = cfe.Dest.CNPJCPF;
    const QByteArray chave = canc.infCFe.chCanc.toLatin1();
    const QStringList rc = Campos(sat.CancelarUltimaVenda(
        4, kCodigoAtivacao, chave.constData(), ParaODispositivo(canc.GerarXML(true)).constData()));
    ASSERT_GE(rc.size(), 10) << rc.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(rc[1], "07000") << rc.join(QLatin1Char('|')).toStdString();
    canc.SetXMLString(QByteArray::fromBase64(rc[6].toLatin1()));
    EXPECT_EQ(canc.infCFe.chCanc, QString::fromLatin1(chave));
    EXPECT_EQ(QStringLiteral("CFe") + canc.infCFe.ID, rc[9]);
    EXPECT_EQ(canc.ide.nCFe, 2);
    EXPECT_EQ(canc.Total.vCFe, Currency(23.47));
    EXPECT_EQ(canc.signature.URI, QStringLiteral("#") + rc[9]);
}
