#pragma once
// What the SAT tests share: where the simulated device library is, a fresh device per test, and
// the hand-written documents sent to it.

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef TIVENCO_SATSIM_LIB
#error "TIVENCO_SATSIM_LIB is defined by sim/sat/CMakeLists.txt for the SAT test programs"
#endif

namespace satteste {

inline QString SimuladorLib()
{
    return QStringLiteral(TIVENCO_SATSIM_LIB);
}
inline QString SimuladorIncompletoLib()
{
    return QStringLiteral(TIVENCO_SATSIM_INCOMPLETA_LIB);
}
inline QString ChavePublica()
{
    return QStringLiteral(TIVENCO_SATSIM_CHAVE_PUBLICA);
}

// A fresh simulated device: its state folder lives as long as the object.
class Dispositivo {
public:
    Dispositivo()
    {
        qputenv("TIVENCO_SATSIM_DIR", FPasta.path().toUtf8());
        // A fixed clock and key part make the documents predictable.
        Controle("relogio=20261212100000\ncNF=123456\n");
    }
    ~Dispositivo() { qunsetenv("TIVENCO_SATSIM_DIR"); }
    QString Pasta() const { return FPasta.path(); }
    QString Arquivo(const QString& nome) const { return FPasta.filePath(nome); }
    void Controle(const QByteArray& linhas)
    {
        QFile f(Arquivo("controle"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(linhas);
    }
    // The record of sessions as the device itself reads it: a kill inside its append (a write cut
    // at a page by the dying process) leaves a last record without its end, which is no record.
    QByteArray Ler(const QString& nome) const
    {
        QFile f(Arquivo(nome));
        const QByteArray texto = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return nome == QLatin1String("sessoes") ? texto.left(texto.lastIndexOf('\n') + 1) : texto;
    }

private:
    QTemporaryDir FPasta;
};

// The activation and the link used by every sale below.
inline constexpr const char* kCodigoAtivacao = "sat-teste-1234";
inline constexpr const char* kCNPJSoftwareHouse = "11222333000181";
inline constexpr const char* kCNPJEmitente = "44555666000199";
inline constexpr const char* kSignAC = "ASSINATURA-AC-TESTE";

// Three items: a rounded one with a discount, a fuel item cut to cents, one with a surcharge;
// a subtotal discount shared among them, two payments with change.
//   item 1: 2.5000 x 3.99 = 9.975 -> 9.98; - 0.50 = 9.48
//   item 2: 3.3330 x 4.199 = 13.995567 -> cut 13.99
//   item 3: 1.0000 x 10.00 = 10.00; + 1.00 = 11.00
//   sum 34.47 - 0.47 = 34.00; paid 40.00, change 6.00
inline QByteArray VendaXml()
{
    return QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe versaoDadosEnt=\"0.07\">"
        "<ide><CNPJ>11222333000181</CNPJ><signAC>ASSINATURA-AC-TESTE</signAC><numeroCaixa>001</numeroCaixa></ide>"
        "<emit><CNPJ>44555666000199</CNPJ><IE>111222333444</IE><indRatISSQN>N</indRatISSQN></emit><dest/>"
        "<det nItem=\"1\"><prod><cProd>0001</cProd><xProd>Café torrado</xProd><NCM>09012100</NCM><CFOP>5102</CFOP>"
        "<uCom>kg</uCom><qCom>2.5000</qCom><vUnCom>3.99</vUnCom><indRegra>A</indRegra><vDesc>0.50</vDesc></prod>"
        "<imposto><ICMS><ICMS00><Orig>0</Orig><CST>00</CST><pICMS>18.00</pICMS></ICMS00></ICMS>"
        "<PIS><PISAliq><CST>01</CST><vBC>9.35</vBC><pPIS>0.0165</pPIS></PISAliq></PIS>"
        "<COFINS><COFINSAliq><CST>01</CST><vBC>9.35</vBC><pCOFINS>0.0760</pCOFINS></COFINSAliq></COFINS>"
        "</imposto></det>"
        "<det nItem=\"2\"><prod><cProd>0002</cProd><xProd>Gasolina comum</xProd><CFOP>5656</CFOP><uCom>L</uCom>"
        "<qCom>3.3330</qCom><vUnCom>4.199</vUnCom><indRegra>T</indRegra></prod>"
        "<imposto><ICMS><ICMS40><Orig>0</Orig><CST>60</CST></ICMS40></ICMS><PIS><PISNT><CST>04</CST></PISNT></PIS>"
        "<COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS></imposto></det>"
        "<det nItem=\"3\"><prod><cProd>0003</cProd><xProd>Pão &amp; manteiga</xProd><CFOP>5102</CFOP>"
        "<uCom>un</uCom><qCom>1.0000</qCom><vUnCom>10.00</vUnCom><indRegra>A</indRegra><vOutro>1.00</vOutro></prod>"
        "<imposto><ICMS><ICMS00><Orig>0</Orig><CST>00</CST><pICMS>7.00</pICMS></ICMS00></ICMS>"
        "<PIS><PISQtde><CST>03</CST><qBCProd>1.0000</qBCProd><vAliqProd>0.1000</vAliqProd></PISQtde></PIS>"
        "<COFINS><COFINSOutr><CST>99</CST><vBC>10.85</vBC><pCOFINS>0.0300</pCOFINS></COFINSOutr></COFINS>"
        "</imposto></det>"
        "<total><DescAcrEntr><vDescSubtot>0.47</vDescSubtot></DescAcrEntr><vCFeLei12741>3.10</vCFeLei12741></total>"
        "<pgto><MP><cMP>01</cMP><vMP>20.00</vMP></MP><MP><cMP>03</cMP><vMP>20.00</vMP><cAdmC>005</cAdmC></MP></pgto>"
        "</infCFe></CFe>");
}

// The key of the first CF-e of the device above: cUF 35, 2612, issuer, 59, serial 900004019,
// nCFe 000001, cNF 123456 and its check digit (weights 2..9 from the right: remainder 1 -> 0).
inline constexpr const char* kChavePrimeiraVenda = "35261244555666000199599000040190000011234560";

// The cancellation request of the application for a key.
inline QByteArray CancelamentoXml(const QByteArray& chCanc)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFeCanc><infCFe chCanc=\"" + chCanc
        + "\"><ide><CNPJ>11222333000181</CNPJ><signAC>ASSINATURA-AC-TESTE</signAC><numeroCaixa>001</numeroCaixa>"
          "</ide><emit></emit><dest></dest><total></total></infCFe></CFeCanc>";
}

// xmlsec1 checks the enveloped signature of infCFe against the simulator's public key.
inline bool AssinaturaConfere(const QByteArray& xml, QString* saida = nullptr)
{
    QTemporaryDir dir;
    const QString arq = dir.filePath("doc.xml");
    QFile f(arq);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(xml);
    f.close();
    QProcess p;
    p.start("xmlsec1", { "--verify", "--id-attr:Id", "infCFe", "--pubkey-pem", ChavePublica(), arq });
    p.waitForFinished(30000);
    if (saida)
        *saida = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The text of an element's content replaced by "#", for comparing documents with signatures.
inline QByteArray Mascarar(QByteArray xml, const QByteArray& tag)
{
    const QByteArray abre = "<" + tag + ">", fecha = "</" + tag + ">";
    int from = 0;
    while (true) {
        const int a = xml.indexOf(abre, from);
        if (a < 0)
            break;
        const int b = xml.indexOf(fecha, a);
        if (b < 0)
            break;
        xml.replace(a + abre.size(), b - a - abre.size(), "#");
        from = a + abre.size() + 1;
    }
    return xml;
}

} // namespace satteste
