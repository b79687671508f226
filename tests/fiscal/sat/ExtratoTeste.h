/*
 * Builds sale requests as XML, hands them to a simulated SAT device loaded as a shared library,
 * and turns the signed answers into CF-e objects. A Sat object prepares its device and finds the
 * library's entry points when it is constructed. Vender sends a request and fills a TCFe; Cancelar
 * takes that TCFe, builds the request from its key and fills a TCFeCanc. Cancelar works on the
 * last sale, so it has to follow Vender on the same object. Both draw their session numbers from
 * one counter.
 */
#pragma once
// The documents the extract tests print: sales and cancellations issued by the simulated SAT
// device and read back with the CF-e reader.

#include "tests/support/SatSimTeste.h"
#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/dfeCFeCanc.h"

#include <QFile>
#include <QStringList>
#include <dlfcn.h>
#include <memory>

namespace extratoteste {

// The requests and the linking call below repeat this number and the next as literals, so a change
// here must be made there too.
inline constexpr const char* kCNPJEmit = "11222333000181";
inline constexpr const char* kCNPJSH = "44555666000199";

// The issuer the device knows: a trade name and a town outside ASCII.
inline constexpr const char* kControle = "relogio=20261212100000\ncNF=123456\n"
                                         "emit.xFant=MERCADO SÃO JOSÉ\nemit.xMun=SÃO JOSÉ\n";

// Two items: a whole quantity and a fractional one with a discount; a known consumer; change.
//   001: 2 x 3.99 = 7.98          002: 1.25 x 10.00 = 12.50 - 0.50
//   total 19.98, paid 20.00, change 0.02
inline QByteArray VendaApp(const QByteArray& dest = "<CPF>12345678909</CPF><xNome>José da Silva</xNome>",
    const QByteArray& infAdic = "<infAdic><infCpl>Obrigado;Volte sempre</infCpl></infAdic>")
{
    // dest and infAdic go into the text unescaped, so callers pass well-formed markup. The request
    // holds quantities, prices and the discount but no item or sale totals; those come back from
    // the device.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe versaoDadosEnt=\"0.07\">"
           "<ide><CNPJ>44555666000199</CNPJ><signAC>ASSINATURA-AC-TESTE</signAC><numeroCaixa>001</numeroCaixa></ide>"
           "<emit><CNPJ>11222333000181</CNPJ><IE>111222333444</IE><IM>12345</IM><indRatISSQN>N</indRatISSQN></emit>"
           "<dest>"
        + dest
        + "</dest>"
          "<det nItem=\"1\"><prod><cProd>0001</cProd><xProd>Café torrado</xProd><CFOP>5102</CFOP>"
          "<uCom>kg</uCom><qCom>2.0000</qCom><vUnCom>3.99</vUnCom><indRegra>A</indRegra></prod>"
          "<imposto><ICMS><ICMS00><Orig>0</Orig><CST>00</CST><pICMS>18.00</pICMS></ICMS00></ICMS>"
          "<PIS><PISNT><CST>04</CST></PISNT></PIS><COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS></imposto></det>"
          "<det nItem=\"2\"><prod><cProd>0002</cProd><xProd>Pão de queijo</xProd><CFOP>5102</CFOP>"
          "<uCom>un</uCom><qCom>1.2500</qCom><vUnCom>10.00</vUnCom><indRegra>A</indRegra><vDesc>0.50</vDesc></prod>"
          "<imposto><ICMS><ICMS00><Orig>0</Orig><CST>00</CST><pICMS>18.00</pICMS></ICMS00></ICMS>"
          "<PIS><PISNT><CST>04</CST></PISNT></PIS><COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS></imposto></det>"
          "<total><vCFeLei12741>3.10</vCFeLei12741></total>"
          "<pgto><MP><cMP>01</cMP><vMP>20.00</vMP></MP></pgto>"
        + infAdic + "</infCFe></CFe>";
}

// A sale of Itens identical one-unit items of 1.00, paid in cash.
inline QByteArray VendaApp(int Itens)
{
    QByteArray det;
    // Items count from 1 and codes from 1001: item 3 is code 1003, "Produto 3".
    for (int i = 1; i <= Itens; ++i)
        det += "<det nItem=\"" + QByteArray::number(i) + "\"><prod><cProd>" + QByteArray::number(1000 + i)
            + "</cProd><xProd>Produto " + QByteArray::number(i)
            + "</xProd><CFOP>5102</CFOP><uCom>un</uCom><qCom>1.0000</qCom><vUnCom>1.00</vUnCom>"
              "<indRegra>A</indRegra></prod><imposto><ICMS><ICMS00><Orig>0</Orig><CST>00</CST><pICMS>18.00</pICMS>"
              "</ICMS00></ICMS><PIS><PISNT><CST>04</CST></PISNT></PIS><COFINS><COFINSNT><CST>04</CST></COFINSNT>"
              "</COFINS></imposto></det>";
    // The payment equals the number of items, so there is no change: 3 items are paid with 3.00.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe versaoDadosEnt=\"0.07\">"
           "<ide><CNPJ>44555666000199</CNPJ><signAC>ASSINATURA-AC-TESTE</signAC><numeroCaixa>001</numeroCaixa></ide>"
           "<emit><CNPJ>11222333000181</CNPJ><IE>111222333444</IE><indRatISSQN>N</indRatISSQN></emit><dest/>"
        + det + "<total/><pgto><MP><cMP>01</cMP><vMP>" + QByteArray::number(Itens)
        + ".00</vMP></MP></pgto></infCFe></CFe>";
}

// A device activated for the issuer above, whose last CF-e number is UltimoCFe.
class Sat {
public:
    explicit Sat(const QByteArray& ControleExtra = QByteArray(), int UltimoCFe = 122)
    {
        // ControleExtra follows the fixed lines, so it must use the same key=value form, one per
        // line.
        FDev.Controle(QByteArray(kControle) + ControleExtra);
        // RTLD_NOW makes a library with unresolved symbols fail here and not in the middle of a
        // test; RTLD_LOCAL keeps its symbols from serving other libraries.
        FLib = dlopen(satteste::SimuladorLib().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!FLib)
            return;
        // dlsym returns an untyped pointer, so the signature in the cast must match the library's
        // function exactly.
        auto ativar
            = reinterpret_cast<const char* (*)(int, int, const char*, const char*, int)>(dlsym(FLib, "AtivarSAT"));
        auto associar = reinterpret_cast<const char* (*)(int, const char*, const char*, const char*)>(
            dlsym(FLib, "AssociarAssinatura"));
        FVenda = reinterpret_cast<decltype(FVenda)>(dlsym(FLib, "EnviarDadosVenda"));
        FCancelar = reinterpret_cast<decltype(FCancelar)>(dlsym(FLib, "CancelarUltimaVenda"));
        Campos(ativar(1, 1, satteste::kCodigoAtivacao, kCNPJEmit, 35));
        // The third argument is the two CNPJs joined, the one from ide first and the issuer's
        // after it.
        Campos(associar(2, satteste::kCodigoAtivacao, "4455566600019911222333000181", satteste::kSignAC));
        // Appended after activation. The leading line break keeps the entry on a line of its own
        // even if the file does not end in one.
        QFile estado(FDev.Arquivo("estado"));
        if (estado.open(QIODevice::Append))
            estado.write("\nultimoCFe=" + QByteArray::number(UltimoCFe) + "\n");
    }
    // The library is unloaded here, before the members, FDev among them, are destroyed.
    ~Sat()
    {
        if (FLib)
            dlclose(FLib);
    }
    // Vender and Cancelar call through these pointers without checking them, so a test must ask
    // this first.
    bool Pronto() const { return FLib && FVenda && FCancelar; }

    // The device's signed CF-e of the sale, read into Cfe.
    void Vender(const QByteArray& App, dfeCFe::TCFe& Cfe)
    {
        const QStringList r = Campos(FVenda(++FSessao, satteste::kCodigoAtivacao, App.constData()));
        // The size is checked before fields 1 and 6 are read. A failed ASSERT leaves only this
        // method; the caller goes on with Cfe unfilled.
        ASSERT_GE(r.size(), 10) << r.join('|').toStdString();
        ASSERT_EQ(r[1], "06000") << r.join('|').toStdString();
        Cfe.SetXMLString(QByteArray::fromBase64(r[6].toLatin1()));
    }

    // The cancellation of the sale Cfe (the last one), read into Canc.
    void Cancelar(const dfeCFe::TCFe& Cfe, dfeCFeCanc::TCFeCanc& Canc)
    {
        // The ID is held without its "CFe" prefix, which the device expects both in the argument
        // and in the request.
        const QByteArray chave = "CFe" + Cfe.infCFe.ID.toLatin1();
        const QByteArray pedido = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFeCanc><infCFe chCanc=\"" + chave
            + "\"><ide><CNPJ>44555666000199</CNPJ><signAC>ASSINATURA-AC-TESTE</signAC><numeroCaixa>001</numeroCaixa>"
              "</ide><emit/><dest/><total/></infCFe></CFeCanc>";
        const QStringList r
            = Campos(FCancelar(++FSessao, satteste::kCodigoAtivacao, chave.constData(), pedido.constData()));
        ASSERT_GE(r.size(), 10) << r.join('|').toStdString();
        // The success code of a cancellation differs from the 06000 of a sale.
        ASSERT_EQ(r[1], "07000") << r.join('|').toStdString();
        Canc.SetXMLString(QByteArray::fromBase64(r[6].toLatin1()));
    }

private:
    // Copies the answer into a QString at once, so nothing depends on the library's buffer later.
    // A null answer gives a single empty field, which the size checks reject.
    static QStringList Campos(const char* resposta) { return QString::fromUtf8(resposta).split(QLatin1Char('|')); }

    satteste::Dispositivo FDev;
    void* FLib = nullptr;
    const char* (*FVenda)(int, const char*, const char*) = nullptr;
    const char* (*FCancelar)(int, const char*, const char*, const char*) = nullptr;
    // The constructor uses sessions 1 and 2; sales and cancellations start at 11.
    int FSessao = 10;
};

} // namespace extratoteste
