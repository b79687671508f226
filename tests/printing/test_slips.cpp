// Raw output to the current printer and the non-fiscal slips, through a private print server
// whose capture backend keeps every job's bytes; the expected bytes are written out by hand.
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "platform/print/RawPrint.h"
#include "platform/sys/Format.h"
#include "printing/CharPrinter.h"
#include "tests/printing/PrintingSupport.h"
#include "tests/support/CupsTeste.h"
#include "tests/support/DmPelgrumTeste.h"

#include <memory>

namespace {

class Slips : public TCupsTeste<DmPelgrumTeste> {
protected:
    void SetUp() override
    {
        // FFila is read after NovaFila, so the ini file used by the slips and the current raw
        // printer both name the queue of this test.
        DmPelgrumTeste::SetUp();
        NovaFila(QStringLiteral("slip"));
        EscreveArquivo(QStringLiteral("cupom.ini"), "[IMPRESSORA]\r\nNOME=" + FFila.toUtf8() + "\r\n");
        SetRawCurrentPrinter(FFila);
    }

    void TearDown() override
    {
        // The current printer is set through a free function and outlives the fixture, so it is
        // cleared here; otherwise a later test could start with a queue that belongs to this one.
        SetRawCurrentPrinter(QString());
        DmPelgrumTeste::TearDown();
    }
};

// Bytes shown as Latin-1 text, so that a difference reads line by line.
std::string Txt(const QByteArray& b)
{
    return QString::fromLatin1(b).toStdString();
}

// Every line gets its line break, the last one included, and an empty string stands for a bare
// line break. The bytes are taken as they are, so accented text has to be added separately through
// H.
QByteArray Linhas(std::initializer_list<const char*> linhas)
{
    QByteArray b;
    for (const char* l : linhas)
        b += QByteArray(l) + "\r\n";
    return b;
}

// ---- Raw output

TEST_F(Slips, RawOutputWritesEveryByteOfEveryPieceInOneJob)
{
    // The length is above 255, so a piece whose size was kept in a single byte would come out
    // short.
    const QByteArray longa(300, 'x');
    TCharPrinter impressora;
    ASSERT_TRUE(impressora.OpenDoc(QString()));
    impressora.SendData(QString::fromLatin1(longa));
    impressora.SendData(QStringLiteral("\r\nação"));
    impressora.SendData(QStringLiteral("\x1B\x40\x0C"));
    impressora.CloseDoc();
    // 300 bytes whole, "ç" and "ã" one byte each in Windows-1252, escapes untouched.
    const QByteArray esperado = longa + H("0D 0A 61 E7 E3 6F 1B 40 0C");
    EXPECT_EQ(Txt(Impresso(esperado.size())), Txt(esperado)) << FCups->ErrorLog().toStdString();

    // Two pieces give the same bytes as the joined text.
    const QString fila2 = FFila + QStringLiteral("b");
    // A second queue with its own capture file keeps this job apart from the bytes already printed
    // above.
    const QString arquivo2 = FCups->AddQueue(fila2);
    SetRawCurrentPrinter(fila2);
    TCharPrinter outra;
    outra.OpenDoc(QStringLiteral("t"));
    outra.SendData(QStringLiteral("VENDA "));
    outra.SendData(QStringLiteral("A PRAZO"));
    outra.CloseDoc();
    EXPECT_EQ(FCups->WaitJobs(arquivo2, 13), QByteArray("VENDA A PRAZO"));
}

TEST_F(Slips, RawOutputWithoutPrinterDropsEverythingAndSaysSo)
{
    TCharPrinter impressora;
    impressora.CloseDoc(); // nothing open: nothing happens
    EXPECT_EQ(impressora.PrintStream(), nullptr);

    SetRawCurrentPrinter(QStringLiteral("nao-existe"));
    // A failed OpenDoc leaves no document open, so the SendData and CloseDoc that follow must have
    // no effect.
    EXPECT_FALSE(impressora.OpenDoc(QString()));
    EXPECT_FALSE(impressora.DocumentoAberto());
    impressora.SendData(QStringLiteral("perdido"));
    impressora.CloseDoc();
    // A second OpenDoc while a document is open does nothing.
    SetRawCurrentPrinter(FFila);
    ASSERT_TRUE(impressora.OpenDoc(QString()));
    TPrinterStream* stream = impressora.PrintStream();
    // It still returns true, because a document is open, and the unchanged stream pointer shows
    // that no second one was started.
    EXPECT_TRUE(impressora.OpenDoc(QString()));
    EXPECT_EQ(impressora.PrintStream(), stream);
    impressora.SendData(QStringLiteral("ok"));
    impressora.CloseDoc();
    // Just these two bytes arrive, so the text sent while no document was open was really dropped
    // and not kept for the next job.
    EXPECT_EQ(Impresso(2), QByteArray("ok"));
}

// ---- Cash slips

TEST_F(Slips, CashOutAndCashInSlips)
{
    // Called for its effect: the slips below are reached through the global DmPelgrum.
    Dm();
    const TDateTime momento = EncodeDate(2026, 12, 10) + EncodeTime(14, 5, 9, 0);
    // The slip shows the time without its seconds and 12.5 as 12,50. An empty reason still prints
    // its label.
    DmPelgrum->PAFECF->EmiteGerencialSangriaNFCe(QStringLiteral("001"), QStringLiteral("ADMIN"), momento, 12.5, "");
    const QByteArray sangria = Linhas({ "                SANGRIA DE CAIXA            ", "CAIXA: 001", "OPERADOR: ADMIN",
        "DATA: 10/12/2026 - HORARIO: 14:05", "VALOR: 12,50", "Motivo: ", "------------------------------------------",
        "", "", "", "" });
    EXPECT_EQ(Txt(Impresso(sangria.size())), Txt(sangria)) << FCups->ErrorLog().toStdString();

    DmPelgrum->PAFECF->EmiteGerencialSSuprimentoNFCe(
        QStringLiteral("002"), QStringLiteral("MARIA"), momento, 1234.567, QStringLiteral("troco açougue"));
    // The amount 1234.567 is rounded to 1234,57 and gets no thousands separator. The "ç" is
    // written as the single byte E7, its Windows-1252 code.
    const QByteArray suprimento = Linhas({ "                SUPRIMENTO DE CAIXA            ", "CAIXA: 002",
                                      "OPERADOR: MARIA", "DATA: 10/12/2026 - HORARIO: 14:05", "VALOR: 1234,57" })
        + "Motivo: troco a" + H("E7") + "ougue\r\n"
        + Linhas({ "------------------------------------------", "", "", "", "" });
    // The capture holds the queue's output from the start, so the second check compares both slips
    // together.
    EXPECT_EQ(Txt(Impresso(sangria.size() + suprimento.size())), Txt(sangria + suprimento));
}

TEST_F(Slips, MissingSlipPrinterIsReportedAndNothingPrints)
{
    Dm();
    // No cupom.ini (the name is one blank), and a queue the server does not have.
    for (const QByteArray& ini : { QByteArray(), QByteArray("[IMPRESSORA]\r\nNOME=sumiu\r\n") }) {
        // SetUp wrote a file that names a working queue. It has to go first, or the round without
        // an ini file would print normally.
        QFile::remove(FPasta.filePath(QStringLiteral("cupom.ini")));
        if (!ini.isEmpty())
            EscreveArquivo(QStringLiteral("cupom.ini"), ini);
        // The dialog is announced before the call that shows it, and a pending count of zero
        // afterwards proves that it appeared.
        FDialogos.Expect(mtCustom, QStringLiteral("Impressora não encontrada. Defina em Configuraçòes de cupom"));
        DmPelgrum->PAFECF->EmiteGerencialSangriaNFCe("001", "ADMIN", Agora(), 5, "x");
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
    // The order slip takes its printer from this global and not from the ini file, so the missing
    // name is set here directly.
    gNomeImpressora = QStringLiteral(" ");
    FDialogos.Expect(mtCustom, QStringLiteral("Impressora não encontrada. Defina em Configuraçòes de cupom"));
    DmPelgrum->ImprimirComprovanteNFrente(1);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

// ---- Credit-sale slip

TEST_F(Slips, CreditSaleSlip)
{
    Dm();
    // The customer name is longer than the slip allows. It is cut after 33 characters, which
    // together with the 9 of the label makes a line of 42.
    DmPelgrum->PAFECF->EmiteGerencialVendaPrazoNFCe(
        EncodeDate(2026, 12, 10), 99.9, QStringLiteral("JOSE DA SILVA SAURO DE ALBUQUERQUE MELO"));
    // The empty lines of this slip are printed as 44 blanks and not as bare line breaks, so the
    // comparison needs them in full.
    const QByteArray branco(44, ' ');
    // The title is a printed line of its own, the date on the next.
    const QByteArray esperado = H("1B 40") + "              VENDA A PRAZO                 \r\n" + "DATA: 10/12/2026\r\n"
        + "VALOR DO COMPRA: 99,90\r\n" + "CLIENTE: JOSE DA SILVA SAURO DE ALBUQUERQU\r\n" + branco + "\r\n" + branco
        + "\r\n" + branco + "\r\n" + "   --------------------------------------   \r\n"
        + "           ASSINATURA DO CLIENTE            \r\n" + branco + "\r\n" + "     RECONHE" + H("C7")
        + "O E PAGAREI A DIVIDA ACIMA     \r\n" + branco + "\r\n" + H("0C");
    EXPECT_EQ(Txt(Impresso(esperado.size())), Txt(esperado)) << FCups->ErrorLog().toStdString();
}

// ---- Pharmacy-benefit slip

TEST_F(Slips, BenefitSlipTitleIsALineOfItsOwn)
{
    Dm();
    // The text holds its own line break and none at the end. The slip keeps the inner one and adds
    // the last before the form feed.
    DmPelgrum->PAFECF->EmiteGerencialVidaLinkNFCe(
        QStringLiteral("COMPROVANTE VIDALINK - DEMONSTRACAO\r\nAUT 000000001234"), QStringLiteral("000123"),
        QStringLiteral("CONVENIO"), 13);
    // The amount, the coupon and the payment name are not printed.
    const QByteArray esperado = H("1B 40") + "              CUPOM VIDALINK                \r\n"
        + "COMPROVANTE VIDALINK - DEMONSTRACAO\r\n" + "AUT 000000001234\r\n" + H("0C");
    EXPECT_EQ(Txt(Impresso(esperado.size())), Txt(esperado)) << FCups->ErrorLog().toStdString();
}

// ---- Order slip

class OrderSlip : public Slips {
protected:
    void SetUp() override
    {
        Slips::SetUp();
        // The helpers below insert fixed IDs, so rows left in these tables could collide with them
        // or add to the slip.
        for (const char* t : { "PEDIDO", "PEDIDO_ITENS", "PEDIDO_FORMAPAG" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        // The blanks around the values are deliberate: the slip header must show the document, the
        // address and the city trimmed. The company name keeps its trailing blank in the expected
        // bytes.
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG, ENDERECO, NUMERO, BAIRRO, CIDADE, UF) "
                "values (1, 'LOJA TESTE LTDA ', ' 12345678000195 ', ' 123456 ', ' RUA A ', ' 10 ', ' CENTRO ', "
                "' CAMPINAS ', 'SP')");
        // These globals choose the company row inserted above and the queue that
        // ImprimirComprovanteNFrente prints to.
        gIDEmpresa = 1;
        gNomeImpressora = FFila;
    }
    // The order always has ID 7, which Item and Pagamento repeat as their foreign key. Its total
    // agrees with the other amounts: 70 less a discount of 2.5 is 67.5.
    void Pedido(const char* documento, const char* cliente)
    {
        Executa(QStringLiteral("insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, PEDIDO_NUM, "
                               "DATA_ENTREGA, HORA_ENTREGA, VALOR, DESCONTO, ACRESCIMO, VALOR_TOTAL, CNPJCPF, CLIENTE) "
                               "values (7, 1, 1, 1, '000123', '2026-12-10', '2026-12-10 09:08:07', 70, 2.5, 0, 67.5, "
                               "'%1', '%2')")
                    .arg(QLatin1String(documento), QLatin1String(cliente)));
    }
    void Item(int id, const char* cancelado, const char* ean, const QString& descricao, double qt, double valor)
    {
        // Each arg call fills the lowest markers still open, so the calls must keep the order of
        // the columns. Numbers are written with a decimal point whatever the locale, as SQL needs.
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, CANCELADO, EAN13, DESCRICAO, "
                               "QUANTIDADE, UNIDADE, VALOR, VALOR_TOTAL) values (%1, 7, 1, '%2', '%3', '%4', %5, 'UN', "
                               "%6, %7)")
                    .arg(id)
                    .arg(QLatin1String(cancelado), QLatin1String(ean), descricao)
                    .arg(qt)
                    .arg(valor)
                    .arg(qt * valor));
    }
    // Payments of the order take their place by ID; the tests use ascending ones, so that the last
    // payment is well defined.
    void Pagamento(int id, int tipo, const char* descricao, double valor, double troco)
    {
        Executa(QStringLiteral("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, TIPO_DOCUMENTO, DESCRICAO, VALOR, TROCO) "
                               "values (%1, 7, %2, '%3', %4, %5)")
                    .arg(id)
                    .arg(tipo)
                    .arg(QLatin1String(descricao))
                    .arg(valor)
                    .arg(troco));
    }
    // The expected header repeats the values that SetUp and Pedido insert, so a change there has
    // to be made here as well.
    static QByteArray Cabecalho()
    {
        return H("1B 45 20") + "LOJA TESTE LTDA " + H("1B 46 1B 35") + "\r\n"
            + Linhas({ "CNPJ: 12345678000195 - IE: 123456", "RUA A, 10 - CENTRO", "CAMPINAS - SP 10/12/2026 09:08:07",
                "          PEDIDO NUM.: 000123", "RELATORIO DETALHADO DO PEDIDO ",
                "------------------------------------------", "Codigo       Descricao",
                "         Qtde       Un Val.Unit Val.Total" });
    }
};

TEST_F(OrderSlip, CancelledItemsLeftOutLastPaymentOnlyChangeAndCustomer)
{
    Pedido("123.456.789-09", "JOSE");
    // The accents are replaced and the description is cut to 28 characters, which with the
    // 13-digit code and a blank fills the 42 columns.
    Item(1, "N", "7891234567895", QString::fromUtf8("Pão de Açúcar Integral Extra Fino"), 2, 25);
    // A cancelled item is neither listed nor counted, so the slip reports 2 items.
    Item(2, "S", "7890000000001", QStringLiteral("CANCELADO"), 1, 99);
    // The line total is 1.5 * 13.333 = 19.9995, printed as 20,00, while the unit price appears as
    // 13,33.
    Item(3, "N", "7890000000002", QStringLiteral("AGUA"), 1.5, 13.333);
    Pagamento(1, 0, "Dinheiro", 50, 5);
    // Only this last payment is named, shortened to 11 characters. The change of 5,00 is printed
    // all the same, although it belongs to the first one.
    Pagamento(2, 2, "Cartao Credito", 20, 0);
    Dm()->ImprimirComprovanteNFrente(7);
    const QByteArray esperado = Cabecalho()
        // The unit is a fixed text of 3: "UN " and then the nine blanks.
        + Linhas({ "7891234567895 Pao de Acucar Integral Extra", "        2,000 UN             25,00     50,00",
            "7890000000002 AGUA", "        1,500 UN             13,33     20,00",
            "------------------------------------------", "QTD. Total de itens:  2",
            "Valor dos produtos.:                70,00", "Valor Desconto.....:                 2,50",
            "Valor Acrescimos...:                 0,00", "Valor total Pedido :                67,50",
            "FORMA DE PAGAMENTO :Cartao Cred     20,00", "Valor do troco...:                   5,00",
            "LISTA DE PEDIDO.", "CLIENTE:123.456.789-09JOSE" });
    EXPECT_EQ(Txt(Impresso(esperado.size())), Txt(esperado)) << FCups->ErrorLog().toStdString();
}

TEST_F(OrderSlip, AllCancelledNoChangeAndNoDigitInTheDocument)
{
    // The document has no digit in it, and then the whole customer line is left out, name
    // included.
    Pedido("ISENTO", "MARIA");
    // With the only item cancelled the count is 0, yet the product value stays at 70,00: the
    // totals come from the order row and are not added up from the items.
    Item(1, "S", "7890000000001", QStringLiteral("X"), 1, 10);
    // Change of zero drops its line from the slip instead of printing 0,00.
    Pagamento(1, 0, "PIX", 67.5, 0);
    Dm()->ImprimirComprovanteNFrente(7);
    const QByteArray esperado = Cabecalho()
        + Linhas({ "------------------------------------------", "QTD. Total de itens:  0",
            "Valor dos produtos.:                70,00", "Valor Desconto.....:                 2,50",
            "Valor Acrescimos...:                 0,00", "Valor total Pedido :                67,50",
            "FORMA DE PAGAMENTO :PIX             67,50", "LISTA DE PEDIDO." });
    EXPECT_EQ(Txt(Impresso(esperado.size())), Txt(esperado)) << FCups->ErrorLog().toStdString();

    // A missing order prints nothing and says nothing.
    Dm()->ImprimirComprovanteNFrente(8);
}

// ---- Accent replacement

TEST(RetiraAcentos, ReplacementsAndSpecialCharacters)
{
    // Especiais asks for punctuation and symbols to be removed as well: "ação!" gives "acao" with
    // it and "acao!" without it.
    struct Caso {
        const char* Texto;
        bool Especiais;
        const char* Esperado;
    };
    const Caso casos[] = {
        { "ÚNICO", false, "uNICO" },
        { "ação!", true, "acao" },
        { "ação!", false, "acao!" },
        { "Pão de Açúcar", false, "Pao de Acucar" },
        { "ÀÁÂÃÄ àáâãä ÈÉ èé ÌÍ ìí ÒÓÔÕÖ òóôõö ÙÚÜ ùúü Çç Ññ", false,
            "AAAAA aaaaa EE ee II ii OOOOO ooooo uuu uuu Cc Nn" },
        // Letters outside the table stay.
        { "Êê Îî Ûû ë ï", false, "Êê Îî Ûû ë ï" },
        { "a<b>c!@#$%¨&*()_+={}[]?;:,|\"~^´`æÆø£ØƒªºÀ¿®½¼ßµþýÝ.z", true, "abcA.z" },
    };
    for (const Caso& c : casos) {
        // Names the input text in a failure message, since all cases share the same check.
        SCOPED_TRACE(c.Texto);
        EXPECT_EQ(TDmPelgrum::RetiraAcentos(QString::fromUtf8(c.Texto), c.Especiais), QString::fromUtf8(c.Esperado));
    }
}

} // namespace
