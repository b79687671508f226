// Pre-sales: the list of open pre-sales, the DAV duplicate check, the claim of a pre-sale by one
// terminal, and the import of "|" text files written by hand, one transaction per pre-sale.
#include "checkout/uPrevendaTXT.h"
#include "platform/sys/Exceptions.h"
#include "tests/support/LinhaPresaTeste.h"
#include "tests/support/TelaVendaTeste.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <thread>

namespace {

// A header line for terminal and DAV number; fields 3 on as given, the rest as in Campos().
QString Cabecalho(const QString& terminal, const QString& dav, const QString& tipo = "N",
    const QString& valor = "10.00", const QString& total = "10.00")
{
    QStringList f { "", tipo, terminal, dav, "10/12/2026", "10/12/2026 09:30:00", valor, "0", "0", "0", total, "RUA A",
        "10", "", "CENTRO", "CIDADE", "SP", "01001000", "CLIENTE DAV", "12345678909", "", "VENDA" };
    for (int i = 23; i <= 32; ++i)
        f << "0";
    f << "9"
      << "1.5"
      << "0"
      << "0"
      << "65";
    return f.join('|') + "|";
}

QString Item(const QString& quant = "2", const QString& valor = "5.00", const QString& total = "10.00")
{
    return "|I|1|LEITE|" + quant + "|UN|" + valor + "|0|0|" + total
        + "|7891000315507|00|5102|7|0|0|0|0|0|0|0|01|0|0|0|01|0|0|0|50|0|0|0|";
}

const QString kPagamento = "|P|10.00|0|0|Dinheiro|N|";

class Prevendas : public TelaVendaTeste {
protected:
    void Cadastros() override
    {
        Executa("delete from DAV_IMPORTADO");
        Produto(1, 100, "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, ALIQUOTA_ICMS, A_GRANEL",
            "'7891000315507', 5, 'UN', 'S', 2, 7, 'N'");
    }

    // The file in txt/ of the program folder, lines ended by CR LF, in Windows-1252.
    QString Arquivo(const QString& nome, const QStringList& linhas)
    {
        QDir(FPasta.path()).mkpath("txt");
        const QString caminho = FPasta.filePath("txt/" + nome);
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(linhas.join("\r\n").toLatin1() + "\r\n");
        return caminho;
    }

    bool Importa(const QString& caminho)
    {
        TDmPelgrum* dm = Dm();
        dm->Dados_Pedido(0, 0);
        dm->Dados_PedidoItens(0);
        dm->Dados_PedidoFP(0, false);
        return dm->CarregaDadosClientDataSet(caminho);
    }

    int Conta(const QString& sql) { return Valor(sql).toInt(); }
};

TEST_F(Prevendas, TerminalOfTheHeader)
{
    struct Caso {
        const char* Terminal;
        bool Importa;
    };
    for (const Caso& c : { Caso { "1", true }, Caso { "001", true }, Caso { "000", true }, Caso { "002", false },
             Caso { "01", true }, Caso { "0001", false } }) {
        SCOPED_TRACE(c.Terminal);
        Executa("delete from PEDIDO_FORMAPAG");
        Executa("delete from PEDIDO_ITENS");
        Executa("delete from PEDIDO");
        Executa("delete from DAV_IMPORTADO");
        const QString caminho = Arquivo("t.txt", { Cabecalho(c.Terminal, "123"), Item(), kPagamento });
        EXPECT_EQ(Importa(caminho), c.Importa);
        EXPECT_EQ(Conta("select count(*) from PEDIDO"), c.Importa ? 1 : 0);
        EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), c.Importa ? 1 : 0);
        EXPECT_EQ(Conta("select count(*) from PEDIDO_FORMAPAG"), c.Importa ? 1 : 0);
        // A file holding only other terminals' pre-sales stays for them.
        EXPECT_EQ(QFile::exists(caminho), !c.Importa);
        QFile::remove(caminho);
    }
}

TEST_F(Prevendas, HeaderColumnsAndTheImportsOwnValues)
{
    const QString caminho = Arquivo(
        "a.txt", { Cabecalho("1", "123", "n"), Item("1.5", "5.00", "7.50"), Item("1,5", "5,00", "7,50"), kPagamento });
    ASSERT_TRUE(Importa(caminho));
    EXPECT_EQ(Valor("select NUMDAV || '/' || CONFIRMADA || '/' || ENTREGUE || '/' || CAIXA || '/' || TIPO_FRETE || '/'"
                    " || CLIENTE || '/' || CNPJCPF || '/' || trim(MODELO) from PEDIDO")
                  .toString(),
        "123/S/S/001/1/CLIENTE DAV/12345678909/65");
    EXPECT_DOUBLE_EQ(Valor("select VALOR_FRETE from PEDIDO").toDouble(), 1.5);
    EXPECT_EQ(Valor("select cast(DATA_PEDIDO as varchar(24)) || '/' || cast(HORA_PEDIDO as varchar(24)) from PEDIDO")
                  .toString(),
        "2026-12-10 00:00:00.0000/2026-12-10 09:30:00.0000");
    // Delivery: the moment of the import (the frozen clock).
    EXPECT_EQ(Valor("select cast(DATA_ENTREGA as varchar(24)) from PEDIDO").toString(), "2026-12-10 14:05:09.0000");
    EXPECT_EQ(Valor("select count(*) from PEDIDO_ITENS where QUANTIDADE = 1.5").toInt(), 2);
    EXPECT_EQ(Valor("select ID_FORMAPAG_CUPOM || '/' || DESCRICAO || '/' || VINCULAR from PEDIDO_FORMAPAG").toString(),
        "1/Dinheiro/N");
    EXPECT_FALSE(QFile::exists(caminho));
}

// The pre-sale's price is the sale's: with the price update switched on the shelf keeps its own.
TEST_F(Prevendas, APreSalesPriceLeavesTheShelfPrice)
{
    gAtualizarPreco = QStringLiteral("S");
    ASSERT_TRUE(Importa(Arquivo("p.txt", { Cabecalho("1", "321", "N"), Item("1", "4.50", "4.50"), kPagamento })));
    EXPECT_DOUBLE_EQ(Valor("select VALOR from PEDIDO_ITENS").toDouble(), 4.5);
    EXPECT_DOUBLE_EQ(Valor("select PRECO_VENDA from PRODUTOS where ID = 1").toDouble(), 5);
}

// Another terminal is importing the same pre-sale and holds its number: the import waits a
// bounded time, says why in plain words and writes nothing, the file kept; once the other's import
// is undone, the same file imports.
TEST_F(Prevendas, ANumberAnotherTerminalHoldsEndsTheImportInTimeWithTheFileKept)
{
    const QString caminho = Arquivo("h.txt", { Cabecalho("1", "555"), Item(), kPagamento });
    {
        TLinhaPresa presa(Banco(),
            QStringLiteral("insert into DAV_IMPORTADO (IDEMPRESA, NUMDAV, IDPEDIDO) values (%1, '555', 999)")
                .arg(gIDEmpresa));
        FDialogos.ExpectContaining(mtError,
            QString::fromUtf8("Outro terminal está gravando os mesmos registros e não os liberou a tempo; nada desta "
                              "operação foi gravado."));
        EXPECT_FALSE(Importa(caminho));
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Conta("select count(*) from PEDIDO"), 0);
        EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), 0);
        EXPECT_TRUE(QFile::exists(caminho));
    }
    EXPECT_TRUE(Importa(caminho));
    EXPECT_EQ(Conta("select count(*) from PEDIDO where NUMDAV = '555'"), 1);
    EXPECT_FALSE(QFile::exists(caminho));
}

// Another terminal's import of the same pre-sale is undone while this one waits on its number,
// after one wait ran out and well within the bound: the import runs again and finishes, once, with
// not a word to the cashier, and the file goes.
TEST_F(Prevendas, ANumberAnotherTerminalLetsGoWithinTheBoundIsImportedOnce)
{
    const QString caminho = Arquivo("r.txt", { Cabecalho("1", "556"), Item(), kPagamento });
    TLinhaPresa presa(Banco(),
        QStringLiteral("insert into DAV_IMPORTADO (IDEMPRESA, NUMDAV, IDPEDIDO) values (%1, '556', 999)")
            .arg(gIDEmpresa));
    // Longer than one wait on the number, shorter than all of them.
    std::thread solta([&presa] {
        std::this_thread::sleep_for(std::chrono::seconds(kEsperaBloqueio + 2));
        presa.Solta();
    });
    const bool importado = Importa(caminho);
    solta.join();
    EXPECT_TRUE(importado);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Conta("select count(*) from PEDIDO where NUMDAV = '556'"), 1);
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), 1);
    EXPECT_EQ(Conta("select count(*) from PEDIDO_FORMAPAG"), 1);
    EXPECT_EQ(
        Conta("select count(*) from DAV_IMPORTADO d join PEDIDO p on p.ID = d.IDPEDIDO where d.NUMDAV = '556'"), 1);
    EXPECT_FALSE(QFile::exists(caminho));
}

TEST_F(Prevendas, TwoHeadersGiveTwoOrdersAndTheLastIsReturned)
{
    const QString caminho = Arquivo("d.txt",
        { Cabecalho("000", "201"), Item(), kPagamento, Cabecalho("002", "202"), Item(), Cabecalho("1", "203"),
            Item() });
    ASSERT_TRUE(Importa(caminho));
    EXPECT_EQ(Valor("select list(NUMDAV) from (select NUMDAV from PEDIDO order by ID)").toString(), "201,203");
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), 2);
    EXPECT_EQ(Dm()->CdsPedidosNUMDAV->AsString(), "203");
    EXPECT_EQ(Dm()->CdsPedidosID->AsInteger(), Conta("select max(ID) from PEDIDO"));
}

// A conversion error ends the import: that pre-sale rolled back whole, the one before it kept,
// the file kept.
TEST_F(Prevendas, ConversionErrorRollsBackThatPreSaleOnly)
{
    struct Caso {
        const char* Nome;
        QStringList Segunda;
        const char* Mensagem;
    };
    const Caso casos[] = {
        { "header", { Cabecalho("1", "302", "N", "") }, "'' is not a valid floating point value" },
        { "item", { Cabecalho("1", "302"), Item("2"), Item("x") }, "'x' is not a valid floating point value" },
        { "payment", { Cabecalho("1", "302"), Item(), "|P||0|0|Dinheiro|N|" },
            "'' is not a valid floating point value" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        Executa("delete from PEDIDO_FORMAPAG");
        Executa("delete from PEDIDO_ITENS");
        Executa("delete from PEDIDO");
        Executa("delete from DAV_IMPORTADO");
        const QString caminho = Arquivo("e.txt", QStringList { Cabecalho("1", "301"), Item(), kPagamento } + c.Segunda);
        FDialogos.Expect(mtError, QString::fromUtf8(c.Mensagem));
        EXPECT_FALSE(Importa(caminho));
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Valor("select list(NUMDAV) from PEDIDO").toString(), "301");
        EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), 1);
        EXPECT_EQ(Conta("select count(*) from PEDIDO_FORMAPAG"), 1);
        EXPECT_EQ(Conta("select count(*) from DAV_IMPORTADO"), 1);
        EXPECT_TRUE(QFile::exists(caminho));
        QFile::remove(caminho);
    }
}

TEST_F(Prevendas, SameFileTwiceIsADuplicateAndTheFileGoes)
{
    const QStringList linhas { Cabecalho("1", "123"), Item(), kPagamento };
    ASSERT_TRUE(Importa(Arquivo("f.txt", linhas)));
    const QString caminho = Arquivo("f.txt", linhas);
    FDialogos.Expect(mtWarning, QString::fromUtf8("O pedido número: 123, já foi importado anteriormente. Verifique!"));
    EXPECT_FALSE(Importa(caminho));
    EXPECT_FALSE(QFile::exists(caminho));
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), 1);

    // Another company's DAV of that number is not this one's.
    gIDEmpresa = 2;
    EXPECT_FALSE(Dm()->VerificaExistenciaDAV("123"));
    gIDEmpresa = 1;
    EXPECT_TRUE(Dm()->VerificaExistenciaDAV("123"));
}

TEST_F(Prevendas, DavNumberIsOnlyText)
{
    const QString dav = "1' or '1'='1";
    EXPECT_FALSE(Dm()->VerificaExistenciaDAV(dav));
    ASSERT_TRUE(Importa(Arquivo("g.txt", { Cabecalho("1", dav), Item() })));
    // Kept as it stands, to the column's size.
    EXPECT_EQ(Valor("select NUMDAV from PEDIDO").toString(), dav.left(10));
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), 1);
    // The file again: the number stored meets it.
    const QString caminho = Arquivo("g.txt", { Cabecalho("1", dav), Item() });
    FDialogos.Expect(mtWarning, "O pedido número: " + dav + ", já foi importado anteriormente. Verifique!");
    EXPECT_FALSE(Importa(caminho));
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), 1);
}

TEST_F(Prevendas, OpenPreSalesByKind)
{
    // Id, DAV, PV and what takes the order off the list.
    const char* linhas[] = {
        "1, '11', null, 'N', 'S', 'N', 0, null, '65'", // DAV
        "2, null, '22', 'N', 'S', 'N', 0, null, '65'", // PV
        "3, '33', '', 'N', 'S', 'N', 0, null, '65'", // DAV, empty PV
        "4, '44', null, 'N', 'S', 'N', 7, null, '2D'", // issued on the fiscal printer
        "5, '55', null, 'N', 'S', 'S', 0, null, '65'", // cancelled
        "6, '66', null, 'N', 'N', 'N', 0, null, '65'", // not confirmed
        "7, '77', null, 'S', 'S', 'N', 0, null, '65'", // fuel
        "8, '88', null, 'N', 'S', 'N', 0, 'CFe35261211111111111111590000000000000000000000', '59'", // CF-e
        "9, null, '99', 'N', 'S', 'N', 0, null, 'XX'", // order list
        "10, null, null, 'N', 'S', 'N', 0, null, '65'", // neither number
    };
    for (const char* l : linhas)
        Executa(QStringLiteral("insert into PEDIDO (ID, NUMDAV, NUMPV, ABASTECIMENTO, CONFIRMADA, CANCELADO, COO, "
                               "CHAVE_NFE, MODELO) values (%1)")
                    .arg(QLatin1String(l)));
    TDmPelgrum* dm = Dm();
    struct Caso {
        int Tipo;
        QStringList Ids;
    };
    for (const Caso& c : { Caso { 0, { "1", "2", "3" } }, Caso { 1, { "1", "3" } }, Caso { 2, { "2" } },
             Caso { 9, { "1", "2", "3", "10" } } }) {
        SCOPED_TRACE(c.Tipo);
        EXPECT_TRUE(dm->Dados_DavPrevendaAbertos(c.Tipo));
        dm->CdsDavPV->SetIndexFieldNames("ID");
        EXPECT_EQ(Coluna(dm->CdsDavPV, "ID"), c.Ids);
    }
    Executa("update PEDIDO set CONFIRMADA = 'N'");
    EXPECT_FALSE(dm->Dados_DavPrevendaAbertos(0));
}

TEST_F(Prevendas, ClaimByOneTerminal)
{
    Executa(
        "insert into PEDIDO (ID, NUMDAV, ABASTECIMENTO, CONFIRMADA, CANCELADO, COO) values (7, '7', 'N', 'S', 'N', 0)");
    TDmPelgrum* dm = Dm();
    EXPECT_TRUE(dm->ReservaPedidoTerminal(7));
    // The same terminal again, after a crash.
    EXPECT_TRUE(dm->ReservaPedidoTerminal(7));
    EXPECT_EQ(Valor("select CAIXA_RESERVA from PEDIDO where ID = 7").toString(), "001");
    dm->PAFECF->gCaixa = "002";
    EXPECT_FALSE(dm->ReservaPedidoTerminal(7));
    EXPECT_FALSE(dm->ReservaPedidoTerminal(8));
    EXPECT_EQ(Valor("select CAIXA_RESERVA from PEDIDO where ID = 7").toString(), "001");
}

// The reading alone: records, numbers, dates, the terminal compare.
TEST(PrevendaTXT, Reading)
{
    EXPECT_DOUBLE_EQ(PrevendaTXT::Numero("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(PrevendaTXT::Numero("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(PrevendaTXT::Numero("-2"), -2);
    const QByteArray longo(400, '9');
    for (const QByteArray& ruim : { QByteArray(""), QByteArray("x"), QByteArray("1.000,5"), longo }) {
        SCOPED_TRACE(ruim.constData());
        EXPECT_THROW(PrevendaTXT::Numero(QString::fromLatin1(ruim)), EConvertError);
    }
    bool ignoradas = false;
    const auto lidas = PrevendaTXT::LePrevendas(Cabecalho("002", "1") + "\n" + Item() + "\n" + Cabecalho("1", "2")
            + "\r\n" + Item().replace("|I|", "|i|") + "\n|X|junk\n",
        "001", &ignoradas);
    EXPECT_TRUE(ignoradas);
    ASSERT_EQ(lidas.size(), 1);
    EXPECT_EQ(lidas[0].NumDAV, "2");
    EXPECT_EQ(lidas[0].Itens.size(), 1);
    EXPECT_TRUE(lidas[0].Erro.isEmpty());
    // A bare header: its number fields are the last one, "N", no number.
    const auto nua = PrevendaTXT::LePrevendas("|N", "00N");
    ASSERT_EQ(nua.size(), 1);
    EXPECT_FALSE(nua[0].Erro.isEmpty());
    // Windows-1252 unless the UTF-8 mark says otherwise.
    EXPECT_EQ(PrevendaTXT::TextoArquivo("JO\xC3O"), QString::fromUtf8("JOÃO"));
    EXPECT_EQ(PrevendaTXT::TextoArquivo("\xEF\xBB\xBFJO\xC3\x83O"), QString::fromUtf8("JOÃO"));
}

} // namespace
