// The CF-e extract on the receipt printer: the tag text of documents issued by the simulated SAT
// device, line by line, and the bytes one printer family makes of it.
#include "ExtratoTeste.h"
#include "fiscal/sat/FscSATExtratoESCPOS.h"
#include "fiscal/xml/dfeFormatoImpresso.h"
#include "fiscal/sat/FscSATResposta.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "printing/FscPosPrinter.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

using namespace extratoteste;

namespace {

// The 44-digit access key of the production sale that the simulated device issues. Its parts come
// back elsewhere in the extract: 11222333000181 is the issuer's CNPJ, 900004019 the SAT number and
// 000123 the extract number.
const QString kChave = QStringLiteral("35261211222333000181599000040190001231234565");
// Eleven groups of four digits with ten blanks take 54 characters. That fits 56 or 64 condensed
// columns but not 48 or 42, where the tests expect the bare digits instead.
const QString kChaveGrupos = QStringLiteral("3526 1211 2223 3300 0181 5990 0004 0190 0012 3123 4565");

// A printer whose jobs are kept as text: tags left as written, text in UTF-8.
struct Impressora {
    // Declared before pos, so it is destroyed after it and the folder outlives the printer whose
    // port lies inside.
    QTemporaryDir dir;
    TFscPosPrinter pos;
    QList<QByteArray> jobs;

    // The width is given in normal columns; the condensed font holds a third more, rounded down.
    // So 48 gives 64, 42 gives 56, 36 gives 48 and 32 gives 42.
    explicit Impressora(TFscPosPrinterModelo Modelo = ppEscPosEpson, int Colunas = 48)
    {
        pos.SetModelo(Modelo);
        pos.SetColunasFonteNormal(Colunas);
        pos.SetPaginaDeCodigo(pcUTF8);
        // With translation off the tags reach the callback as written, so the tests can compare
        // layout without knowing any printer's command bytes.
        pos.SetTraduzirTags(false);
        pos.SetPorta(dir.filePath(QStringLiteral("saida.prn")));
        // Collects each string sent to the device and marks it as handled. The lambda holds this,
        // so the object must stay at the address where it was built.
        pos.OnEnviarStringDevice = [this](const QByteArray& s, bool& tratado) {
            jobs << s;
            tratado = true;
        };
    }
    // The printed lines of a job, without the printer's start-up command.
    QStringList Linhas(int Job) const
    {
        // value() gives an empty array for a job that does not exist. The result is then an empty
        // list, and the caller's own line checks are what fail.
        QByteArray s = jobs.value(Job);
        const QByteArray inicio = pos.PosPrinterClass()->ComandoInicializa();
        if (!inicio.isEmpty() && s.startsWith(inicio))
            s.remove(0, inicio.size());
        // Only CR LF separates lines. A bare line feed inside a text, such as the one in the
        // customer's notes, stays within one list element, which is why some expected elements
        // contain \n.
        QStringList l = QString::fromUtf8(s).split(QStringLiteral("\r\n"));
        // A text that ends in CR LF leaves an empty last piece after the split. It is removed
        // here, so that last() is the real final line, and anything else in that place fails.
        EXPECT_EQ(l.takeLast(), QString()) << "each line ends with CR LF";
        return l;
    }
};

// Builds the expected QR code line. The caller passes the text up to and including the last bar;
// the signature is read from the document, since the device makes it and it cannot be written down
// as a literal. Type and error level are set both before and after the code.
QString Qr(const dfeCFe::TCFe& cfe, const QString& inicio)
{
    return QStringLiteral("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode>") + inicio
        + cfe.ide.assinaturaQRCODE
        + QStringLiteral("</qrcode><qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error>");
}

// Compares line by line instead of list by list, so a failure names the line and shows both texts.
void CompararLinhas(const QStringList& obtidas, const QStringList& esperadas)
{
    // Runs to the longer list, and a line that one side lacks becomes <ausente>. A surplus or
    // missing line is thus reported as a difference. EXPECT keeps going, so one run shows all the
    // differences.
    for (int i = 0; i < qMax(obtidas.size(), esperadas.size()); ++i)
        EXPECT_EQ(obtidas.value(i, QStringLiteral("<ausente>")).toStdString(),
            esperadas.value(i, QStringLiteral("<ausente>")).toStdString())
            << "line " << i;
}

} // namespace

TEST(TFscSATExtratoESCPOS, FullSaleAt48ColumnsLineByLine)
{
    // tpAmb=1 selects production. Without it the device works in homologation, where the extract
    // gains a test banner and shows number 000000.
    Sat sat("tpAmb=1\n");
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe cfe;
    sat.Vender(VendaApp(), cfe);
    // The expected texts below are built on this key, so with another one the comparison would be
    // meaningless and the test stops.
    ASSERT_EQ(cfe.infCFe.ID, kChave);

    Impressora imp;
    TFscSATExtratoESCPOS ext;
    ext.SetPosPrinter(&imp.pos);
    ext.ImprimirExtrato(&cfe);

    // The whole extract goes out as one string, not line by line.
    ASSERT_EQ(imp.jobs.size(), 1);
    // Caption, blanks and value fill the 64 condensed columns: 8 + 51 + 5.
    const QString b(64 - 8 - 5, QLatin1Char(' ')); // between a 8-letter caption and a 5-digit value
    // The amounts belong together: 2 x 3,990 = 7,98 and 1,2500 x 10,000 = 12,50 make the subtotal
    // 20,48; less 0,50 the total is 19,98, and 20,00 in cash leaves 0,02 change. The total is
    // printed in the expanded font, where the 48 columns become 24: 8 for the caption, 11 blanks
    // and 5 for the value.
    CompararLinhas(imp.Linhas(0),
        {
            "</zera></ce></logo>",
            "<n>MERCADO SÃO JOSÉ</n>",
            "<c>EMPRESA DE TESTE DO SIMULADOR LTDA",
            "RUA DAS FLORES 100  CENTRO-SÃO JOSÉ-01001-000",
            "</ae><c>CNPJ:11.222.333/0001-81 IE:111222333444 IM:12345",
            "</linha_simples>",
            "</fn></ce><n>Extrato No. 000123",
            "CUPOM FISCAL ELETRÔNICO - SAT</n>",
            "</linha_simples>",
            "</ae><c>CPF/CNPJ do Consumidor: 123.456.789-09",
            "Razão Social/Nome: José da Silva",
            "</ae><c></linha_simples>",
            "#   COD   DESC   QTD   UN   VL UN R$    (VLTR R$)*    VL ITEM R$",
            "</linha_simples>",
            "</ae><c>001 0001 Café torrado                          2 kg X 3,990 7,98",
            "</ae><c>002 0002 Pão de queijo                  1,2500 un X 10,000 12,50",
            "</ae><c>desconto           -0,50                                   12,00",
            "<c>Subtotal" + b + "20,48",
            "<c>Descontos" + QString(64 - 9 - 5, ' ') + "-0,50",
            "</ae></fn><e>TOTAL R$           19,98</e>",
            "<c>Dinheiro" + b + "20,00",
            "<c>Troco R$" + QString(64 - 8 - 4, ' ') + "0,02",
            "</fn></linha_simples>",
            "OBSERVAÇÕES DO CONTRIBUINTE",
            "<c>Obrigado\nVolte sempre",
            "<c>*Valor aproximado dos tributos do item",
            "<c>Valor aproximado dos tributos deste cupom R$             <n>3,10",
            "</n>(conforme Lei Fed. 12.741/2012)",
            "</fn></linha_simples>",
            "</ce>SAT No. <n>900004019</n>",
            "12/12/2026 10:00:00",
            "<c>" + kChaveGrupos + "</fn>",
            "<code128c>" + kChave + "</code128c>",
            Qr(cfe, kChave + "|20261212100000|19.98|12345678909|"),
            "</ce><c>Consulte o QR Code pelo aplicativo  \"De olho na nota\",\n"
            "disponível na AppStore (Apple) e PlayStore (Android)",
            "</linha_simples>",
            "</ce><c>Projeto Fsc",
            "</ce><c>Tivenco - sistema de ponto de venda",
            "</corte_total>",
        });
    // Text left in the buffer would come out at the head of the next print.
    EXPECT_TRUE(ext.Buffer().isEmpty());
}

// Lines that change with the printer's width, model and options, for one sale.
TEST(TFscSATExtratoESCPOS, WidthsModelsAndOptions)
{
    Sat sat("tpAmb=1\n");
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe cfe;
    sat.Vender(VendaApp(), cfe);

    // One printer set-up and what it changes: the legend, the text line of the key and the bar
    // code lines. An empty chave means that no text line of the key is expected.
    struct Caso {
        const char* nome;
        TFscPosPrinterModelo modelo;
        int colunas;
        TAutoSimNao umaLinha;
        bool mostrarCodigo;
        QString legenda, chave;
        QStringList barras;
    };
    const QString c128c = "<code128c>" + kChave + "</code128c>";
    // Each half has 22 digits. Code 128 set C packs digits in pairs, so an even count lets each
    // half be encoded in that set alone.
    const QStringList metades128c
        = { "<code128c>" + kChave.left(22) + "</code128c>", "<code128c>" + kChave.mid(22) + "</code128c>" };
    // Expected for the Bematech model, which gets the code128 tag in place of code128c, with the
    // same cut at 22 digits.
    const QStringList metades128
        = { "<code128>" + kChave.left(22) + "</code128>", "<code128>" + kChave.mid(22) + "</code128>" };
    // The legend with single blanks is exactly 48 characters, so at 48 columns it is neither cut
    // nor spread.
    const QString legenda48 = "# COD DESC QTD UN VL UN R$ (VLTR R$)* VL ITEM R$";
    // Sixteen blanks more than the 48-column form, shared among the seven gaps. They do not divide
    // evenly, and the last two gaps take the remainder: 3, 3, 3, 3, 3, 4, 4.
    const QString legenda64 = "#   COD   DESC   QTD   UN   VL UN R$    (VLTR R$)*    VL ITEM R$";
    // Here there are eight extra blanks, so each gap gets one and the last one gets two.
    const QString legenda56 = "#  COD  DESC  QTD  UN  VL UN R$  (VLTR R$)*   VL ITEM R$";
    // In automatic mode the bar code is one line when the normal columns less 2 reach 44, one per
    // digit of the key: 48 gives 46 and one line, 42 gives 40 and two halves. rSim and rNao
    // override this test. The form of the text line depends on the condensed width instead, so the
    // 42-column case has the grouped key together with a split bar code.
    const Caso casos[] = {
        // 36 normal columns give 48 condensed; 34 is below 44, so two halves.
        { "48 condensed", ppEscPosEpson, 36, rAuto, false, legenda48, "<c>" + kChave + "</fn>", metades128c },
        { "64 condensed", ppEscPosEpson, 48, rAuto, false, legenda64, "<c>" + kChaveGrupos + "</fn>", { c128c } },
        // 32 normal columns give 42 condensed: the legend is cut to 42 characters before it is
        // spread, and the key prints as bare digits.
        { "42 condensed", ppEscPosEpson, 32, rAuto, false, "# COD DESC QTD UN VL UN R$ (VLTR R$)* VL I",
            "<c>" + kChave + "</fn>", metades128c },
        // 42 normal columns: 40 is below 44; 56 condensed still hold the grouped key.
        { "42 columns", ppEscPosEpson, 42, rAuto, false, legenda56, "<c>" + kChaveGrupos + "</fn>", metades128c },
        { "42 columns, one line asked", ppEscPosEpson, 42, rSim, false, legenda56, "<c>" + kChaveGrupos + "</fn>",
            { c128c } },
        { "no code128c", ppEscBematech, 48, rAuto, false, legenda64, "<c>" + kChaveGrupos + "</fn>", metades128 },
        { "no code128c, one line asked", ppEscBematech, 48, rSim, false, legenda64, "<c>" + kChaveGrupos + "</fn>",
            { "<code128>" + kChave + "</code128>" } },
        { "two halves asked", ppEscPosEpson, 48, rNao, false, legenda64, "<c>" + kChaveGrupos + "</fn>", metades128c },
        { "bar code shows its digits", ppEscPosEpson, 48, rAuto, true, legenda64, QString(), { c128c } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Impressora imp(c.modelo, c.colunas);
        // When the bar code prints its own digits, the separate text line of the key is dropped.
        imp.pos.ConfigBarras().MostrarCodigo = c.mostrarCodigo;
        TFscSATExtratoESCPOS ext;
        ext.SetPosPrinter(&imp.pos);
        ext.ImprimeChaveEmUmaLinha = c.umaLinha;
        ext.ImprimirExtrato(&cfe);
        const QStringList l = imp.Linhas(0);
        EXPECT_EQ(l.value(12), c.legenda);
        // The key and bar codes follow the date line, so it serves as the anchor. indexOf gives -1
        // when the line is missing, and the slice below would then start at the top of the
        // extract.
        const int data = int(l.indexOf(QStringLiteral("12/12/2026 10:00:00")));
        ASSERT_GT(data, 0);
        QStringList esperado;
        if (!c.chave.isEmpty())
            esperado << c.chave;
        esperado << c.barras;
        // The slice starts right after the date. When no key line is expected, a printed one would
        // take the place of the bar code and fail the comparison.
        EXPECT_EQ(l.mid(data + 1, esperado.size()), esperado);
    }
}

TEST(TFscSATExtratoESCPOS, AnonymousHomologationSaleWithoutNotes)
{
    Sat sat; // the device's default environment is homologation
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe cfe;
    // The empty arguments leave out the consumer and the additional notes.
    sat.Vender(VendaApp("", ""), cfe);

    Impressora imp(ppEscPosEpson, 48);
    TFscSATExtratoESCPOS ext;
    ext.SetPosPrinter(&imp.pos);
    ext.ImprimirExtrato(&cfe);
    const QStringList l = imp.Linhas(0);
    // One arrow for each of the 48 normal columns, so a banner line fills the paper's width.
    const QString setas(48, QLatin1Char('>'));
    EXPECT_EQ(l.mid(6, 11),
        QStringList({ "</fn></ce><n>Extrato No. 000000", "CUPOM FISCAL ELETRÔNICO - SAT</n>", " ",
            " = T E S T E =", " ", setas, setas, setas, "</linha_simples>",
            "</ae><c>CPF/CNPJ do Consumidor: CONSUMIDOR NÃO IDENTIFICADO", "</ae><c></linha_simples>" }));
    // Without a consumer there is no name line either, and the rule follows the CPF/CNPJ line
    // directly.
    EXPECT_FALSE(l.join('\n').contains(QStringLiteral("Razão Social/Nome")));
    // Without infCpl the title comes with the approximate taxes.
    const int titulo = int(l.indexOf(QStringLiteral("OBSERVAÇÕES DO CONTRIBUINTE")));
    ASSERT_GT(titulo, 0);
    EXPECT_EQ(l.value(titulo + 1), QStringLiteral("<c>*Valor aproximado dos tributos do item"));
    // The consumer's field is empty but keeps its separator, hence the two bars before the
    // signature.
    EXPECT_TRUE(l.contains(Qr(cfe, cfe.infCFe.ID + "|20261212100000|19.98||")));
}

// Prints the same sale under different item options and compares the block between the legend and
// the subtotal.
TEST(TFscSATExtratoESCPOS, ItemLineVariants)
{
    Sat sat("tpAmb=1\n");
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe venda;
    sat.Vender(VendaApp(), venda);

    using Ajuste = std::function<void(TFscSATExtratoESCPOS&, dfeCFe::TCFe&)>;
    // ajuste receives both the extract and a private copy of the sale, so a case can change
    // options, document fields or both.
    struct Caso {
        const char* nome;
        Ajuste ajuste;
        QStringList itens; // the lines after the legend, up to the totals
    };
    // The discount line of the second item: 12,50 less 0,50 leaves 12,00 at the right edge. Cases
    // that print it share this text.
    const QString desconto = "</ae><c>desconto           -0,50                                   12,00";
    // One-line items fill 64 columns. The code and description stand at the left, the amounts at
    // the right, and the blanks between them absorb each change: one more decimal in the price
    // takes one blank away.
    const Caso casos[] = {
        { "two lines per item", [](TFscSATExtratoESCPOS& e, dfeCFe::TCFe&) { e.ImprimeEmUmaLinha = false; },
            { "</ae><c>001 0001 Café torrado",
                // quantity in 15, unit in 6, price in 13, then the total flush right
                "</ae><c>2" + QString(14, ' ') + " kg     X 3,990" + QString(30, ' ') + "7,98",
                "</ae><c>002 0002 Pão de queijo",
                "</ae><c>1,2500" + QString(9, ' ') + " un     X 10,000" + QString(28, ' ') + "12,50", desconto } },
        { "no discount lines", [](TFscSATExtratoESCPOS& e, dfeCFe::TCFe&) { e.ImprimeDescAcrescItem = false; },
            { "</ae><c>001 0001 Café torrado                          2 kg X 3,990 7,98",
                "</ae><c>002 0002 Pão de queijo                  1,2500 un X 10,000 12,50" } },
        { "EAN code and a four-decimal price mask",
            [](TFscSATExtratoESCPOS& e, dfeCFe::TCFe& c) {
                // The EAN is set with blanks around it and is printed trimmed. The second item is
                // given no EAN here and still shows its own code 0002.
                e.UsaCodigoEanImpressao = true;
                e.Mask_vUnCom = QStringLiteral(",0.0000");
                c.Det.Items(0).Prod.cEAN = QStringLiteral(" 7891234567895 ");
            },
            { "</ae><c>001 7891234567895 Café torrado                2 kg X 3,9900 7,98",
                "</ae><c>002 0002 Pão de queijo                 1,2500 un X 10,0000 12,50", desconto } },
        { "fuel keeps three decimals whatever the mask",
            [](TFscSATExtratoESCPOS& e, dfeCFe::TCFe& c) {
                // Two decimals turn 3,990 into 3,99 on the first item, while the fuel item still
                // prints 10,000.
                e.Mask_vUnCom = QStringLiteral(",0.00");
                c.Det.Items(1).Prod.EhCombustivel = true;
            },
            { "</ae><c>001 0001 Café torrado                           2 kg X 3,99 7,98",
                "</ae><c>002 0002 Pão de queijo                  1,2500 un X 10,000 12,50", desconto } },
        { "long description cut, approximate tax, surcharge",
            [](TFscSATExtratoESCPOS&, dfeCFe::TCFe& c) {
                // The amounts take 24 columns and the number and code with their blanks take 9.
                // With one separating blank, 30 of the 64 are left, so the description ends at
                // "extra for". The surcharge line adds 1,00 to 7,98 and shows 8,98.
                dfeCFe::TDetCollectionItem& d = c.Det.Items(0);
                d.Prod.xProd = QStringLiteral("Café torrado e moído extra forte embalagem a vácuo");
                d.Imposto.vItem12741 = Currency(0.40);
                d.Prod.vOutro = Currency(1.0);
            },
            { "</ae><c>001 0001 Café torrado e moído extra for 2 kg X 3,990 (0,40) 7,98",
                "</ae><c>acréscimo           +1,00                                   8,98",
                "</ae><c>002 0002 Pão de queijo                  1,2500 un X 10,000 12,50", desconto } },
        { "ISSQN deduction",
            [](TFscSATExtratoESCPOS& e, dfeCFe::TCFe& c) {
                // Turning off the discount and surcharge lines does not remove the ISSQN lines,
                // which still follow the item.
                e.ImprimeDescAcrescItem = false;
                c.Det.Items(1).Imposto.ISSQN.vDeducISSQN = Currency(2.0);
                c.Det.Items(1).Imposto.ISSQN.vBC = Currency(10.5);
            },
            { "</ae><c>001 0001 Café torrado                          2 kg X 3,990 7,98",
                "</ae><c>002 0002 Pão de queijo                  1,2500 un X 10,000 12,50",
                "Dedução para ISSQN" + QString(41, ' ') + "-2,00",
                "Base de cálculo ISSQN" + QString(38, ' ') + "10,50" } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        dfeCFe::TCFe cfe;
        // Each case works on its own copy, so a changed field does not leak into the next one.
        cfe.Assign(venda);
        Impressora imp;
        TFscSATExtratoESCPOS ext;
        ext.SetPosPrinter(&imp.pos);
        c.ajuste(ext, cfe);
        ext.ImprimirExtrato(&cfe);
        const QStringList l = imp.Linhas(0);
        // indexOf with a regular expression matches whole elements, so the trailing .* is needed
        // to accept the blanks and the value.
        const int subtotal = int(l.indexOf(QRegularExpression(QStringLiteral("<c>Subtotal.*"))));
        ASSERT_GT(subtotal, 14);
        CompararLinhas(l.mid(14, subtotal - 14), c.itens);
    }
}

// Totals, payments and notes of the summary and full layouts, from one sale changed per case.
TEST(TFscSATExtratoESCPOS, TotalsNotesAndDelivery)
{
    Sat sat("tpAmb=1\n");
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe venda;
    sat.Vender(VendaApp("<CPF>12345678909</CPF>", ""), venda);

    // No discount at all: only the TOTAL line.
    {
        dfeCFe::TCFe cfe;
        cfe.Assign(venda);
        // With no discount or surcharge left, Subtotal and Descontos would repeat the total and
        // are omitted. The total stays 19,98 although the items still sum to 20,48, as it is not
        // recalculated.
        cfe.Total.ICMSTot.vDesc = Currency();
        Impressora imp;
        TFscSATExtratoESCPOS ext;
        ext.SetPosPrinter(&imp.pos);
        ext.ImprimirExtrato(&cfe);
        const QString t = imp.Linhas(0).join('\n');
        EXPECT_FALSE(t.contains(QStringLiteral("Subtotal")));
        EXPECT_FALSE(t.contains(QStringLiteral("Descontos")));
        EXPECT_TRUE(t.contains(QStringLiteral("</ae></fn><e>TOTAL R$           19,98</e>")));
    }
    // Discount only on the subtotal, a surcharge, Simples Nacional with authority notes, delivery.
    dfeCFe::TCFe cfe;
    cfe.Assign(venda);
    // The discount on the items is cleared, so the printed -0,30 can come from the subtotal
    // discount alone.
    cfe.Total.ICMSTot.vDesc = Currency();
    cfe.Total.DescAcrEntr.vDescSubtot = Currency(0.30);
    // Large enough to need the thousands separator: +1.234,50 takes 9 columns, which leaves 45
    // blanks after the 10-letter caption.
    cfe.Total.DescAcrEntr.vAcresSubtot = Currency(1234.5);
    cfe.Emit.cRegTrib = RTSimplesNacional;
    auto& obs = cfe.InfAdic.obsFisco.Add();
    obs.xCampo = QStringLiteral("xCampo1");
    obs.xTexto = QStringLiteral("texto um");
    // The blanks around the street must not reach the paper; the expected line starts with "Rua B
    // 7".
    cfe.Entrega.xLgr = QStringLiteral(" Rua B ");
    cfe.Entrega.nro = QStringLiteral("7");
    cfe.Entrega.xBairro = QStringLiteral("Centro");
    cfe.Entrega.xMun = QStringLiteral("SÃO JOSÉ");
    Impressora imp;
    TFscSATExtratoESCPOS ext;
    ext.SetPosPrinter(&imp.pos);
    ext.ImprimirExtrato(&cfe);
    const QStringList l = imp.Linhas(0);
    const int sub = int(l.indexOf(QRegularExpression(QStringLiteral("<c>Subtotal.*"))));
    ASSERT_GT(sub, 0);
    // Fourteen lines from the subtotal down to the rule under the delivery address. The Simples
    // Nacional text stands before the authority's notes here, while the report prints them the
    // other way round.
    CompararLinhas(l.mid(sub, 14),
        {
            "<c>Subtotal" + QString(64 - 8 - 5, ' ') + "20,48",
            "<c>Descontos" + QString(64 - 9 - 5, ' ') + "-0,30",
            "<c>Acréscimos" + QString(64 - 10 - 9, ' ') + "+1.234,50",
            "</ae></fn><e>TOTAL R$           19,98</e>",
            "<c>Dinheiro" + QString(64 - 8 - 5, ' ') + "20,00",
            "<c>Troco R$" + QString(64 - 8 - 4, ' ') + "0,02",
            "<c> ",
            "<c>ICMS a ser recolhido conforme LC 123/2006 - Simples Nacional",
            "<c>xCampo1-texto um",
            "</fn></linha_simples>",
            "DADOS PARA ENTREGA",
            "<c>Rua B 7  Centro SÃO JOSÉ",
            "",
            "</fn></linha_simples>",
        });

    // The summary keeps totals, payments, notes and the tax total, and drops the item lines.
    Impressora imp2;
    // The same extract object moves to a second printer, so imp2 holds nothing but the summary, in
    // its job 0.
    ext.SetPosPrinter(&imp2.pos);
    ext.ImprimirExtratoResumido(&cfe);
    const QStringList r = imp2.Linhas(0);
    const QString t = r.join('\n');
    EXPECT_EQ(r.value(10).toStdString(), "</ae></fn><e>TOTAL R$           19,98</e>");
    for (const char* ausente : { "#", "001 0001", "Subtotal", "Descontos", "Acréscimos", "*Valor aproximado" })
        EXPECT_FALSE(t.contains(QLatin1String(ausente))) << ausente;
    for (const char* presente :
        { "<c>Dinheiro", "Simples Nacional", "DADOS PARA ENTREGA", "deste cupom R$", "<code128c>", "</corte_total>" })
        EXPECT_TRUE(t.contains(QString::fromUtf8(presente))) << presente;
}

TEST(TFscSATExtratoESCPOS, CancellationExtract)
{
    Sat sat("tpAmb=1\n");
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe cfe;
    sat.Vender(VendaApp(), cfe);
    dfeCFeCanc::TCFeCanc canc;
    sat.Cancelar(cfe, canc);
    // The cancellation is a document of its own and takes the number after the sale's 123.
    ASSERT_EQ(canc.ide.nCFe, 124);

    Impressora imp(ppEscPosEpson, 42); // 56 condensed columns
    // Without a cutter in use the extract has to end with </pular_linhas> instead of
    // </corte_total>.
    imp.pos.SetCortaPapel(false);
    TFscSATExtratoESCPOS ext;
    ext.SetPosPrinter(&imp.pos);
    ext.ImprimirExtratoCancelamento(&cfe, &canc);
    const QStringList l = imp.Linhas(0);
    // The heading carries the cancellation's number, not the number of the sale being cancelled.
    EXPECT_EQ(l.value(6), QStringLiteral("</fn></ce><n>Extrato No. 000124"));
    // The expanded font halves the 42 columns to 21: 8 for the caption, 8 blanks and 5 for the
    // value.
    const int total = int(l.indexOf(QStringLiteral("</ae></fn><e>TOTAL R$        19,98</e>")));
    ASSERT_EQ(total, 11);
    const QString cc = canc.infCFe.ID;
    // Two blocks follow the total, first the cancelled sale and then the cancellation, each with
    // its own key, bar code and QR code. The cancellation's QR text has its own key and signature
    // but the same date, value and CPF fields as the sale's. The hint about the phone application
    // appears once, after the second block.
    CompararLinhas(l.mid(total),
        {
            "</ae></fn><e>TOTAL R$        19,98</e>",
            "</fn></linha_simples>",
            "</ce><n>DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO</n>",
            "</ce>SAT No. <n>900004019</n>",
            "12/12/2026 10:00:00",
            "<c>" + kChaveGrupos + "</fn>",
            // 40 normal columns are fewer than 44: two halves for the sale...
            "<code128c>" + kChave.left(22) + "</code128c>",
            "<code128c>" + kChave.mid(22) + "</code128c>",
            Qr(cfe, kChave + "|20261212100000|19.98|12345678909|"),
            "</fn></linha_simples>",
            "</ce><n>DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO</n>",
            "</ce>SAT No. <n>900004019</n>",
            extrato::DataHora(canc.ide.DataHora()),
            "<c>" + FormatarChaveAcesso(cc) + "</fn>",
            // ...but one line for the cancellation
            "<code128c>" + cc + "</code128c>",
            QStringLiteral("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode>") + cc
                + "|20261212100000|19.98|12345678909|" + canc.ide.assinaturaQRCODE
                + "</qrcode><qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error>",
            "</ce><c>Consulte o QR Code pelo aplicativo  \"De olho na nota\",\n"
            "disponível na AppStore (Apple) e PlayStore (Android)",
            "</pular_linhas>",
        });
}

// Each copy is a complete job that starts with the reset and logo line and ends with its own cut
// or paper feed, so copies can be torn off separately.
TEST(TFscSATExtratoESCPOS, CopiesAndPaperEnd)
{
    Sat sat("tpAmb=1\n");
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe cfe;
    sat.Vender(VendaApp(), cfe);
    for (bool corta : { true, false }) {
        SCOPED_TRACE(corta);
        Impressora imp;
        imp.pos.SetCortaPapel(corta);
        TFscSATExtratoESCPOS ext;
        ext.SetPosPrinter(&imp.pos);
        ext.SetNumCopias(2);
        ext.ImprimirExtrato(&cfe);
        ASSERT_EQ(imp.jobs.size(), 2);
        const QStringList a = imp.Linhas(0), b = imp.Linhas(1);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.first(), QStringLiteral("</zera></ce></logo>"));
        EXPECT_EQ(a.last(), corta ? QStringLiteral("</corte_total>") : QStringLiteral("</pular_linhas>"));
    }
    Impressora nenhuma;
    TFscSATExtratoESCPOS ext;
    ext.SetPosPrinter(&nenhuma.pos);
    // Zero copies print nothing and raise no error, even though a printer and a document are both
    // present.
    ext.SetNumCopias(0);
    ext.ImprimirExtrato(&cfe);
    EXPECT_TRUE(nenhuma.jobs.isEmpty());
}

// The message tells which component is missing, so the tests compare the text and not just the
// exception type.
TEST(TFscSATExtratoESCPOS, Failures)
{
    dfeCFe::TCFe cfe;
    TFscSATExtratoESCPOS ext;
    try {
        ext.ImprimirExtrato(&cfe);
        FAIL() << "printed without a printer";
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Componente PosPrinter não associado"));
    }
    // The refused print must not leave text behind that a later one would send.
    EXPECT_TRUE(ext.Buffer().isEmpty());
    try {
        // Without an argument the document has to come from the FscSAT component. Neither it nor a
        // printer is set at this point, and the error names the SAT, so the document is looked for
        // before the printer.
        ext.ImprimirExtrato();
        FAIL() << "printed without a document";
    } catch (const EFscSATErro& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Componente FscSAT não atribuído"));
    }
    // A printer component that goes away is dropped.
    auto pos = std::make_unique<TFscPosPrinter>();
    ext.SetPosPrinter(pos.get());
    pos.reset();
    EXPECT_EQ(ext.PosPrinter(), nullptr);
}

// The same sale through the Epson dialect into a file: the code page bytes of the header and the cut.
TEST(TFscSATExtratoESCPOS, EpsonBytesToAFile)
{
    Sat sat("tpAmb=1\n");
    ASSERT_TRUE(sat.Pronto());
    dfeCFe::TCFe cfe;
    sat.Vender(VendaApp(), cfe);
    // Changed only in memory after the sale was issued, to place in the text a character that the
    // code page cannot express.
    cfe.Dest.xNome = QStringLiteral("José ★"); // the star has no place in code page 850
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("impressora.prn"));
    TFscPosPrinter pos;
    pos.SetModelo(ppEscPosEpson);
    // Unlike the text-based tests, this one keeps tag translation on, so the output contains real
    // printer commands and single-byte characters.
    pos.SetPaginaDeCodigo(pc850);
    pos.SetPorta(arquivo);
    TFscSATExtratoESCPOS ext;
    ext.SetPosPrinter(&pos);
    ext.ImprimirExtrato(&cfe);
    // The port is released before the file is opened for reading, so that the complete job is
    // there to compare.
    pos.Desativar();

    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    // Reset (ESC @ with the printer's start-up: default line spacing ESC 2, code page 850 ESC t 2),
    // centre (ESC a 1), the stored logo (GS ( L, key codes 32 32, factors 1 1), then the trade
    // name in bold (ESC E 1 / ESC E 0), where Ã is C7 and É is 90 in code page 850.
    const QByteArray cabecalho = QByteArray("\x1B\x40\x1B\x32\x1B\x74\x02\x1B\x61\x01"
                                            "\x1D\x28\x4C\x06\x00\x30\x45\x20\x20\x01\x01\r\n"
                                            "\x1B\x45\x01MERCADO S\xC7O JOS\x90\x1B\x45\x00\r\n",
        10 + 13 + 3 + 16 + 3 + 2);
    // The expected bytes are given an explicit length, 47 in all, because the commands contain
    // zero bytes and a plain C string would end at the first one. Both sides are shown in
    // hexadecimal, since control bytes would be unreadable in a failure message.
    EXPECT_EQ(b.left(cabecalho.size()).toHex(' '), cabecalho.toHex(' '));
    // "CUPOM FISCAL ELETRÔNICO": Ô is E2.
    EXPECT_TRUE(b.contains(QByteArray("CUPOM FISCAL ELETR\xE2NICO - SAT")));
    // ã is C6 and é is 82; the star becomes the substitute only here, at the printer.
    EXPECT_TRUE(b.contains(QByteArray("\r\nRaz\xC6o Social/Nome: Jos\x82 ?\r\n")));
    // Full cut (GS V 0) at the end, after the last line.
    EXPECT_TRUE(b.endsWith(QByteArray("\x1D\x56\x00\r\n", 5)) || b.endsWith(QByteArray("\x1D\x56\x00", 3)))
        << b.right(16).toHex(' ').toStdString();
}

TEST(ExtratoFormato, DocumentsPostalCodesAndKeys)
{
    // The first column already holds the result of the call, so the table can mix functions with
    // different parameters.
    struct Caso {
        QString obtido, esperado;
    };
    // Short documents are filled with zeros to 11 digits, so 191 becomes 000.000.001-91, and text
    // without digits stays as it is. Surplus digits are cut at the right. Justificar spreads the
    // blanks over the gaps marked by bars, with the remainder to the right: "a|b|c" in 10 has 7
    // blanks, split 3 and 4. Text without bars is filled at the right, and text that is too long
    // is cut to the width. The key loses its CFe prefix before it is grouped.
    const Caso casos[] = {
        { extrato::FormatarCNPJouCPF(QStringLiteral("11222333000181")), QStringLiteral("11.222.333/0001-81") },
        { extrato::FormatarCNPJouCPF(QStringLiteral(" 123.456.789-09 ")), QStringLiteral("123.456.789-09") },
        { extrato::FormatarCNPJouCPF(QStringLiteral("191")), QStringLiteral("000.000.001-91") },
        { extrato::FormatarCNPJouCPF(QStringLiteral("ESTRANGEIRO")), QStringLiteral("ESTRANGEIRO") },
        { extrato::FormatarCNPJ(QStringLiteral("1122233300018199")), QStringLiteral("11.222.333/0001-81") },
        { extrato::FormatarCEP(1001000), QStringLiteral("01001-000") },
        { extrato::FormatarCEP(88100), QStringLiteral("88100-000") }, // five digits: the district's code
        { extrato::FormatarCEP(123), QStringLiteral("00123-000") },
        { extrato::FormatarCEP(123456789), QStringLiteral("12345-678") },
        { extrato::Dinheiro(1234.5), QStringLiteral("1.234,50") },
        { extrato::Dinheiro(5.0, QStringLiteral("-,0.00")), QStringLiteral("-5,00") },
        { extrato::Dinheiro(5.0, QStringLiteral("+,0.00")), QStringLiteral("+5,00") },
        { extrato::Justificar(QStringLiteral("a|b|c"), 10), QStringLiteral("a   b    c") },
        { extrato::Justificar(QStringLiteral("sem colunas"), 14), QStringLiteral("sem colunas   ") },
        { extrato::Justificar(QStringLiteral("longo demais|1"), 6), QStringLiteral("longo ") },
        { FormatarChaveAcesso(QStringLiteral("CFe35261211222333000181599000040190001231234565")), kChaveGrupos },
    };
    for (const Caso& c : casos)
        EXPECT_EQ(c.obtido.toStdString(), c.esperado.toStdString());
}
