// The DANFE NFC-e: every band's text on the prepared page of a note filled by hand, the summary
// and cancellation prints, the paper the report asks for, the PDF read back with poppler and zbar,
// an authorised note from the simulated authority, and prints through a private CUPS server.
#include "fiscal/nfce/FscNFeDANFCeFortes.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "fscnfe_support.h"
#include "nfew_support.h"
#include "platform/print/QRCode.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/PdfTeste.h"
#include "tests/support/PrivateCups.h"
#include "tests/support/SefazSimTeste.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <qrencode.h>

using namespace pdfteste;
using dfeNFe::TNFe;

namespace {

using Fr = TFscNFeDANFCeFortesFr;

// Follows the fields set in PreencherNota: state 35, 2612 for December 2026, the issuer's CNPJ,
// model 65, series 001, number 000000123, emission type 1, code 12345678 and check digit 4. The
// names of the PDF files are built from it.
const QString kChaveDANFCe = QStringLiteral("35261212345678000195650010000001231123456784");
// Built from the key above, so it has to stay below it: constants at this level are initialised in
// the order they are written.
const QString kQRManual = QStringLiteral("https://qr.sp/qrcode?p=") + kChaveDANFCe + QStringLiteral("|2|2|1|ABCDEF");

// The day is fixed and no zone is given. The printed clock is expected to show these same hours,
// minutes and seconds.
TDateTime MomentoDANFCe(int h, int m, int s)
{
    return TDateTime::FromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(h, m, s)));
}

// The sale of the hand-filled note: three items (the second with a discount, the third with a
// discount and a surcharge), paid in cash and by credit card, authorised.
void PreencherNota(TNFe& n)
{
    n.infNFe.ID = QStringLiteral("NFe") + kChaveDANFCe;
    n.infNFe.SetVersao(4.00);
    n.Ide.cUF = 35;
    n.Ide.nNF = 123;
    n.Ide.serie = 1;
    n.Ide.modelo = 65;
    n.Ide.dEmi = MomentoDANFCe(10, 0, 0);
    n.Ide.tpAmb = taHomologacao;
    n.Ide.tpEmis = teNormal;
    n.Emit.CNPJCPF = QStringLiteral("12345678000195");
    n.Emit.xNome = QStringLiteral("MERCADO SÃO JOSÉ LTDA");
    n.Emit.xFant = QStringLiteral("MERCADO SÃO JOSÉ");
    n.Emit.IE = QStringLiteral("111222333444");
    auto& e = n.Emit.EnderEmit;
    e.xLgr = QStringLiteral("RUA DAS FLORES");
    e.nro = QStringLiteral("100");
    e.xCpl = QStringLiteral("SALA 2");
    e.xBairro = QStringLiteral("CENTRO");
    e.xMun = QStringLiteral("SÃO PAULO");
    e.UF = QStringLiteral("SP");
    e.CEP = 1310100;
    e.fone = QStringLiteral("1133334444");

    struct Item {
        const char *cProd, *cEAN, *xProd;
        double qCom, vUnCom, vProd, vDesc, vOutro;
    };
    // The three rows also cover three forms of barcode: a real one, the text SEM GTIN and an empty
    // one. The amounts add up to the note's total further down.
    const Item itens[] = {
        { "1001", "7891234000033", "AÇÚCAR CRISTAL 1KG", 2, 3.99, 7.98, 0, 0 },
        { "1002", "SEM GTIN", "CAFÉ TORRADO 500G", 1, 15.9, 15.9, 1, 0 },
        { "1003", "", "LEITE INTEGRAL 1L", 3, 4.5, 13.5, 0.5, 0.2 },
    };
    int nItem = 0;
    for (const Item& i : itens) {
        auto& d = n.Det.Add();
        d.Prod.nItem = ++nItem;
        d.Prod.cProd = QString::fromUtf8(i.cProd);
        d.Prod.cEAN = QString::fromUtf8(i.cEAN);
        d.Prod.xProd = QString::fromUtf8(i.xProd);
        d.Prod.uCom = QStringLiteral("UN");
        d.Prod.qCom = Currency(i.qCom);
        d.Prod.vUnCom = i.vUnCom;
        d.Prod.vProd = Currency(i.vProd);
        d.Prod.vDesc = Currency(i.vDesc);
        d.Prod.vOutro = Currency(i.vOutro);
    }
    // The semicolon marks a line break; the item's text is expected as "LOTE 12", a new line, then
    // "VAL 01/27".
    n.Det.Items(0).infAdProd = QStringLiteral("LOTE 12;VAL 01/27");
    // Typed in, but it agrees with the items and the payments: 7.98 + (15.90 - 1.00) + (13.50 -
    // 0.50 + 0.20) = 36.08, and 20.00 + 16.08 = 36.08.
    n.Total.ICMSTot.vNF = Currency(36.08);
    auto& dinheiro = n.pag.Add();
    dinheiro.tPag = fpDinheiro;
    dinheiro.vPag = Currency(20);
    auto& cartao = n.pag.Add();
    cartao.tPag = fpCartaoCredito;
    cartao.vPag = Currency(16.08);
    n.infNFeSupl.qrCode = kQRManual;
    n.infNFeSupl.urlChave = QStringLiteral("https://consulta.sp/nfce");
    // Status 100 together with a protocol makes the note authorised. Tests of an unsent note set
    // the status to 0, and most of them clear the protocol too.
    n.procNFe.cStat = 100;
    n.procNFe.nProt = QStringLiteral("135260000000001");
    n.procNFe.dhRecbto = MomentoDANFCe(10, 0, 5);
}

// The texts of one band's visible labels and memos on the prepared page, in order.
QStringList Banda(const TBandReport& r, const QString& Nome)
{
    // A band placed several times adds its texts each time, so the lines of all the items follow
    // one another in one list. The text is taken from the placed element because the design
    // element is shared by those repeats. Images are left out.
    QStringList t;
    for (const TPlacedElement& pe : r.Page())
        if (pe.Band->Name == Nome
            && (pe.Element->kind == TReportElement::Label || pe.Element->kind == TReportElement::Memo))
            t << pe.Text;
    return t;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray LerArquivoDANFCe(const QString& Caminho)
{
    QFile f(Caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One name for each placed band, in page order and with repeats. Unlike Banda, it also shows bands
// that hold no text.
QStringList BandasImpressas(const TBandReport& r)
{
    QStringList nomes;
    for (const TPlacedBand& b : r.PlacedBands())
        nomes << b.Band->Name;
    return nomes;
}

// GoogleTest makes a new fixture for each test, so changes to the note or the component do not
// leak into the next one. Within a test they last: a test alters nota or danfe and then asks for a
// new report.
class DANFCe : public ::testing::Test {
protected:
    void SetUp() override { PreencherNota(nota); }

    // The sale report prepared for the note as the component is set.
    std::unique_ptr<Fr> Venda(bool Resumido = false)
    {
        auto fr = std::make_unique<Fr>(&danfe, nota);
        // The summary switch has to be set before Prepare, which places the bands.
        fr->fResumido = Resumido;
        fr->rlVenda.Prepare();
        return fr;
    }
    // The cancellation is a second report on the same form. It is built from the same note and
    // component, so a test can compare it with the sale.
    std::unique_ptr<Fr> Cancelamento()
    {
        auto fr = std::make_unique<Fr>(&danfe, nota);
        fr->fResumido = true;
        fr->rlCancelamento.Prepare();
        return fr;
    }

    TFscNFeDANFCeFortes danfe;
    TNFe nota;
    QTemporaryDir dir;
};

} // namespace

// Compares the text band by band, then the sequence of the bands, so that both a wrong text and a
// misplaced or missing band show up.
TEST_F(DANFCe, HeaderItemsAndTotals)
{
    // Fixes the quantity at three decimals, which is why 2 is expected as 2,000 in the item lines.
    danfe.CasasDecimais()->SetqCom(3);
    const auto fr = Venda();
    const TBandReport& r = fr->rlVenda;
    EXPECT_EQ(Banda(r, QStringLiteral("rlbDadosCliche")),
        (QStringList { QStringLiteral("MERCADO SÃO JOSÉ"), QStringLiteral("MERCADO SÃO JOSÉ LTDA 12.345.678/0001-95"),
            QStringLiteral("RUA DAS FLORES, 100 - SALA 2 - CENTRO - SÃO PAULO - SP - 01310-100 - FONE: 1133334444") }));
    EXPECT_EQ(Banda(r, QStringLiteral("rlbMsgDANFe")),
        (QStringList {
            QStringLiteral("DOCUMENTO AUXILIAR DA NOTA FISCAL "), QStringLiteral("DE CONSUMIDOR ELETRÔNICA") }));
    EXPECT_EQ(Banda(r, QStringLiteral("rlbLegenda")),
        QStringList { QStringLiteral("    #|COD|DESC|QTD|UN| VL UN R$|(VLTR R$)*| VL ITEM R$") });
    // Quantity in 12, unit centred in 5, " X ", unit value in 12, item value in 12. A note of
    // homologation says so in its first item's description, and the paper says what the note does.
    EXPECT_EQ(Banda(r, QStringLiteral("rlbDetItem")),
        (QStringList {
            QStringLiteral(
                "001 1001 NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL-LOTE 12\nVAL 01/27"),
            QStringLiteral("       2,000 UN   X         3,99        7,98"),
            QStringLiteral("002 1002 CAFÉ TORRADO 500G"),
            QStringLiteral("       1,000 UN   X        15,90       15,90"),
            QStringLiteral("003 1003 LEITE INTEGRAL 1L"),
            QStringLiteral("       3,000 UN   X         4,50       13,50") }));
    // Item 2: discount alone, with the net value; item 3: the net value moves to the surcharge.
    EXPECT_EQ(Banda(r, QStringLiteral("rlbDescItem")),
        (QStringList { QStringLiteral("Desconto"), QStringLiteral("-1,00"), QStringLiteral("Valor Líquido"),
            QStringLiteral("14,90"), QStringLiteral("Desconto"), QStringLiteral("-0,50") }));
    // The net value is expected after the last adjustment of an item: 15.90 - 1.00 = 14.90 beside
    // the discount of item 2, but 13.50 - 0.50 + 0.20 = 13.20 beside the surcharge of item 3.
    EXPECT_EQ(Banda(r, QStringLiteral("rlbOutroItem")),
        (QStringList { QStringLiteral("Acréscimo"), QStringLiteral("+0,20"), QStringLiteral("Valor Líquido"),
            QStringLiteral("13,20") }));
    QList<double> alturasDesconto;
    for (const TPlacedBand& b : r.PlacedBands())
        if (b.Band->Name == QStringLiteral("rlbDescItem"))
            alturasDesconto << b.H;
    // The discount band of item 2 holds two lines, discount and net value, and is 24 high; that of
    // item 3 holds the discount alone and has to shrink to 12.
    EXPECT_EQ(alturasDesconto, (QList<double> { 24, 12 }));

    // The 003 counts the item lines, not the quantities, which would add up to 6.
    EXPECT_EQ(Banda(r, QStringLiteral("rlbTotal")),
        (QStringList { QStringLiteral("QTD. TOTAL DE ITENS"), QStringLiteral("003"), QStringLiteral("VALOR TOTAL R$"),
            QStringLiteral("36,08"), QStringLiteral("FORMA DE PAGAMENTO"), QStringLiteral("Valor Pago") }));
    EXPECT_EQ(Banda(r, QStringLiteral("rlbPagamento")),
        (QStringList { QStringLiteral("Dinheiro"), QStringLiteral("20,00"), QStringLiteral("Cartão de Crédito"),
            QStringLiteral("16,08") }));
    // Item 1 has no adjustment, so its band is followed directly by that of item 2. No change is
    // due, so no rlbTroco appears among the payments.
    EXPECT_EQ(BandasImpressas(r),
        (QStringList { QStringLiteral("rlbDadosCliche"), QStringLiteral("rlbMsgDANFe"), QStringLiteral("rlbLegenda"),
            QStringLiteral("rlbDetItem"), QStringLiteral("rlbDetItem"), QStringLiteral("rlbDescItem"),
            QStringLiteral("rlbDetItem"), QStringLiteral("rlbDescItem"), QStringLiteral("rlbOutroItem"),
            QStringLiteral("rlbGap"), QStringLiteral("rlbTotal"), QStringLiteral("rlbPagamento"),
            QStringLiteral("rlbPagamento"), QStringLiteral("rlbMensagemFiscal"), QStringLiteral("rlbConsumidor"),
            QStringLiteral("rlbRodape") }));

    // Without the discount and surcharge bands the items stand alone.
    danfe.ImprimeDescAcrescItem = false;
    // The report held in fr was prepared before the switch changed, so each check prepares a new
    // one.
    EXPECT_FALSE(BandasImpressas(Venda()->rlVenda).contains(QStringLiteral("rlbDescItem")));
    EXPECT_FALSE(BandasImpressas(Venda()->rlVenda).contains(QStringLiteral("rlbOutroItem")));
}

// The CEP is printed as its eight digits, leading zeros kept; 0 prints none.
TEST_F(DANFCe, EmitterAddressLine)
{
    struct Caso {
        int cep;
        const char *xCpl, *fone;
        const char* esperado;
    };
    // An empty complement or phone has to take its separator and label with it. In the row with
    // 1001, the number is padded to 00001001 and printed as 00001-001.
    const Caso casos[] = {
        { 1310100, "SALA 2", "1133334444",
            "RUA DAS FLORES, 100 - SALA 2 - CENTRO - SÃO PAULO - SP - 01310-100 - FONE: 1133334444" },
        { 89010000, "", "", "RUA DAS FLORES, 100 - CENTRO - SÃO PAULO - SP - 89010-000" },
        { 1001, "", "", "RUA DAS FLORES, 100 - CENTRO - SÃO PAULO - SP - 00001-001" },
        { 0, "", "1133334444", "RUA DAS FLORES, 100 - CENTRO - SÃO PAULO - SP - FONE: 1133334444" },
    };
    for (const Caso& c : casos) {
        nota.Emit.EnderEmit.CEP = c.cep;
        nota.Emit.EnderEmit.xCpl = QString::fromUtf8(c.xCpl);
        nota.Emit.EnderEmit.fone = QString::fromUtf8(c.fone);
        // The address is the last text of the header band, after the trade name and the line with
        // the legal name and CNPJ.
        EXPECT_EQ(Banda(Venda()->rlVenda, QStringLiteral("rlbDadosCliche")).last(), QString::fromUtf8(c.esperado))
            << c.cep;
    }
}

TEST_F(DANFCe, PaymentNamesAndChange)
{
    // Only the kind of payment changes; its amount stays at 16.08.
    nota.pag.Items(1).tPag = fpBoletoBancario;
    auto& sem = nota.pag.Add();
    // No amount is set for this payment, and it is still expected as a line with 0,00.
    sem.tPag = fpSemPagamento;
    EXPECT_EQ(Banda(Venda()->rlVenda, QStringLiteral("rlbPagamento")),
        (QStringList { QStringLiteral("Dinheiro"), QStringLiteral("20,00"), QStringLiteral("Boleto Bancário"),
            QStringLiteral("16,08"), QStringLiteral("Sem pagamento"), QStringLiteral("0,00") }));
    EXPECT_FALSE(BandasImpressas(Venda()->rlVenda).contains(QStringLiteral("rlbTroco")));
    // The change printed here comes from the component's vTroco, not from a field of the note.
    // While it is unset the band must not appear at all.
    danfe.vTroco = Currency(1.5);
    EXPECT_EQ(Banda(Venda()->rlVenda, QStringLiteral("rlbTroco")),
        (QStringList { QStringLiteral("Troco R$"), QStringLiteral("1,50") }));
}

TEST_F(DANFCe, FiscalMessageBand)
{
    struct Caso {
        const char* nome;
        TdfeTipoAmbiente tpAmb;
        TdfeTipoEmissao tpEmis;
        int cStat;
        bool cancelada, viaConsumidor;
        QStringList esperado;
    };
    // The number is padded to nine digits and the series to three, so 123 and 1 become 000000123
    // and 001.
    const QString numero = QStringLiteral("Número 000000123 - Série 001");
    const QString consulta = QStringLiteral("Consulte pela Chave de Acesso em https://consulta.sp/nfce");
    const QString chave = QStringLiteral("3526 1212 3456 7800 0195 6500 1000 0001 2311 2345 6784");
    const QString protocolo = QStringLiteral("Protocolo de Autorização: 135260000000001 12/12/2026 10:00:05");
    const QString emissao = QStringLiteral("Emissão 12/12/2026 10:00:00 - Via Consumidor");
    // The rows cross environment, emission type and status. An unsent note of normal emission
    // shows the unsent line in place of the key, while an unsent offline note shows its key
    // without a protocol. The cancelled row keeps key and protocol and adds one line at the end.
    const Caso casos[] = {
        { "homologation, normal", taHomologacao, teNormal, 100, false, true,
            { QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"), numero, emissao, consulta, chave,
                protocolo } },
        { "homologation, offline", taHomologacao, teOffLine, 100, false, true,
            { QStringLiteral("EMITIDA EM CONTINGÊNCIA - AMB. HOMOLOG. SEM VALOR FISCAL"), numero, emissao, consulta,
                chave, protocolo } },
        { "production, offline", taProducao, teOffLine, 100, false, true,
            { QStringLiteral("EMITIDA EM CONTINGÊNCIA"), numero, emissao, consulta, chave, protocolo } },
        { "production, normal, establishment's copy", taProducao, teNormal, 100, false, false,
            { numero, QStringLiteral("Emissão 12/12/2026 10:00:00 - Via Estabelecimento"), consulta, chave,
                protocolo } },
        { "not sent", taProducao, teNormal, 0, false, true,
            { numero, emissao, consulta, QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ") } },
        { "offline, not sent yet: the key", taProducao, teOffLine, 0, false, true,
            { QStringLiteral("EMITIDA EM CONTINGÊNCIA"), numero, emissao, consulta, chave } },
        { "cancelled", taProducao, teNormal, 100, true, true,
            { numero, emissao, consulta, chave, protocolo, QStringLiteral("NFC-e CANCELADA") } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Every row sets all these fields, because the note and the component are shared by the
        // rows and a value left out would carry over from the row before.
        nota.Ide.tpAmb = c.tpAmb;
        nota.Ide.tpEmis = c.tpEmis;
        nota.procNFe.cStat = c.cStat;
        nota.procNFe.nProt = c.cStat == 0 ? QString() : QStringLiteral("135260000000001");
        danfe.NFeCancelada = c.cancelada;
        danfe.ViaConsumidor = c.viaConsumidor;
        const auto fr = Venda();
        EXPECT_EQ(Banda(fr->rlVenda, QStringLiteral("rlbMensagemFiscal")), c.esperado);
        // Red is expected for a note with status 0 and normal emission, which is the "not sent"
        // row. The offline row with status 0 expects its key in black.
        const QColor cor = c.cStat == 0 && c.tpEmis == teNormal ? QColor(Qt::red) : QColor(Qt::black);
        for (const TPlacedElement& pe : fr->rlVenda.Page()) {
            // This picks the element that shows either the key or the unsent line. Whether it is
            // present is settled by the comparison of the whole band above.
            if (pe.Text == QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ") || pe.Text == chave) {
                EXPECT_EQ(pe.Element->Color, cor);
            }
        }
    }
}

TEST_F(DANFCe, ConsumerAndFooter)
{
    struct Caso {
        const char* nome;
        const char *doc, *estrangeiro, *nome_;
        const char* esperado;
    };
    // The label follows the document: 11 digits are shown as a CPF, 14 as a CNPJ, and the foreign
    // id is used when CNPJCPF is empty. With none of them the consumer is printed as not
    // identified.
    const Caso casos[] = {
        { "none", "", "", "", "CONSUMIDOR NÃO IDENTIFICADO" },
        { "CPF", "12345678909", "", "José da Silva", "CONSUMIDOR CPF: 123.456.789-09 José da Silva" },
        { "CNPJ", "12345678000195", "", "ACME LTDA", "CONSUMIDOR CNPJ: 12.345.678/0001-95 ACME LTDA" },
        { "foreign id", "", "AB123", "John Smith", "CONSUMIDOR Id. Estrangeiro: AB123 John Smith" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        nota.Dest.CNPJCPF = QString::fromUtf8(c.doc);
        nota.Dest.idEstrangeiro = QString::fromUtf8(c.estrangeiro);
        nota.Dest.xNome = QString::fromUtf8(c.nome_);
        EXPECT_EQ(
            Banda(Venda()->rlVenda, QStringLiteral("rlbConsumidor")), QStringList { QString::fromUtf8(c.esperado) });
    }
    // The loop leaves the consumer of its last row in the note, so John Smith is expected again
    // below. The address adds a second text to the band; the spaces around " RUA B " are trimmed,
    // and unset fields leave no gap.
    auto& d = nota.Dest.EnderDest;
    d.xLgr = QStringLiteral(" RUA B ");
    d.nro = QStringLiteral("7");
    d.xBairro = QStringLiteral("VILA");
    d.xMun = QStringLiteral("CAMPINAS");
    EXPECT_EQ(Banda(Venda()->rlVenda, QStringLiteral("rlbConsumidor")),
        (QStringList {
            QStringLiteral("CONSUMIDOR Id. Estrangeiro: AB123 John Smith"), QStringLiteral("RUA B 7 VILA CAMPINAS") }));

    // Footer: no observations, no taxes, the layout's own system line.
    EXPECT_EQ(Banda(Venda()->rlVenda, QStringLiteral("rlbRodape")), QStringList { Fr::kSistemaPadrao });
    // The named observation is expected first, as "field: text", followed by the taxpayer's
    // message with its semicolon turned into a line break. The tax line appears once vTotTrib has
    // a value.
    auto& obs = nota.InfAdic.obsCont.Add();
    obs.xCampo = QStringLiteral("PEDIDO");
    obs.xTexto = QStringLiteral("123");
    nota.InfAdic.infCpl = QStringLiteral("Obrigado;Volte sempre");
    nota.Total.ICMSTot.vTotTrib = Currency(4.56);
    danfe.Sistema = QStringLiteral("Sistema Loja 2.0");
    EXPECT_EQ(Banda(Venda()->rlVenda, QStringLiteral("rlbRodape")),
        (QStringList { QStringLiteral("PEDIDO: 123\nObrigado\nVolte sempre"),
            QStringLiteral("   Tributos Incidentes Lei Federal 12.741/12 - Total R$ 4,56"),
            QStringLiteral("Sistema Loja 2.0") }));
    // A system name made of spaces counts as none, so the standard line comes back.
    danfe.Sistema = QStringLiteral("   ");
    EXPECT_EQ(Banda(Venda()->rlVenda, QStringLiteral("rlbRodape")).last(), Fr::kSistemaPadrao);
}

TEST_F(DANFCe, SummaryLeavesOutTheItems)
{
    // The message and the change are set so that the summary has a footer text and a change band
    // to keep.
    nota.InfAdic.infCpl = QStringLiteral("Obrigado");
    danfe.vTroco = Currency(1.5);
    const auto fr = Venda(true);
    // Compared with the sale, the legend, the items with their adjustments and the gap are gone;
    // everything from the totals on stays.
    EXPECT_EQ(BandasImpressas(fr->rlVenda),
        (QStringList { QStringLiteral("rlbDadosCliche"), QStringLiteral("rlbMsgDANFe"), QStringLiteral("rlbTotal"),
            QStringLiteral("rlbPagamento"), QStringLiteral("rlbPagamento"), QStringLiteral("rlbTroco"),
            QStringLiteral("rlbMensagemFiscal"), QStringLiteral("rlbConsumidor"), QStringLiteral("rlbRodape") }));

    // And so does the PDF of the summary, which keeps totals and payments.
    danfe.SetPathPDF(dir.path());
    // Goes through the component's own call, so it also checks that this call asks for the summary
    // and names the file after the key.
    danfe.ImprimirDANFEResumidoPDF(&nota);
    const QString t = TextoPDF(dir.filePath(kChaveDANFCe + QStringLiteral("-nfe.pdf")));
    for (const char* ausente : { "#|COD", "AÇÚCAR CRISTAL", "Desconto", "Acréscimo", "Valor Líquido" })
        EXPECT_FALSE(t.contains(QString::fromUtf8(ausente))) << ausente;
    for (const char* presente : { "QTD. TOTAL DE ITENS 003", "VALOR TOTAL R$ 36,08", "Dinheiro 20,00",
             "Cartão de Crédito 16,08", "Troco R$ 1,50", "Obrigado" })
        EXPECT_TRUE(t.contains(QString::fromUtf8(presente))) << presente << "\n" << t.toStdString();
}

TEST_F(DANFCe, PaperHeights)
{
    // Design units: item 26, header 96, footer 236, legend 14, payments 62, fiscal message 118,
    // consumer 36; 3.75 units to the millimetre, 5.4 units more per item, 20 mm added, 300 at least.
    EXPECT_EQ(Fr::kAlturaDetItem, 26);
    // The sum is the height of a sale before the items are counted: 96 + 236 + 14 + 62 + 118 + 36
    // + 26 = 588 units.
    EXPECT_EQ(Fr::kAlturaCabecalho + Fr::kAlturaRodape + Fr::kAlturaLegenda + Fr::kAlturaPagamento
            + Fr::kAlturaMensagemFiscal + Fr::kAlturaConsumidor + Fr::kAlturaDetItem,
        588);
    // Each expected height is the fixed 588 units plus 31.4 (26 + 5.4) for each item, that part
    // truncated, turned into millimetres, with 20 added and truncated again. For 15 items: 588 +
    // 471 = 1059, then 282.4 + 20 = 302.4, so 302 mm. Below 300 the floor applies.
    const struct {
        int itens, mm;
    } casos[] = {
        { 3, 300 }, // trunc(31.4 x 3) = 94; 682 / 3.75 = 181.9 -> 201 mm, below the floor
        { 14, 300 }, // trunc(439.6) = 439; 1027 / 3.75 = 273.9 -> 293 mm
        { 15, 302 }, // trunc(471.0) = 471; 1059 / 3.75 = 282.4 -> 302 mm
        { 40, 511 }, // trunc(1256.0) = 1256; 1844 / 3.75 = 491.7 -> 511 mm
    };
    danfe.SetPathPDF(dir.path());
    const QString pdf = dir.filePath(kChaveDANFCe + QStringLiteral("-nfe.pdf"));
    for (const auto& c : casos) {
        SCOPED_TRACE(c.itens);
        // Items are added and not removed, so the rows have to be in ascending order of their
        // counts.
        while (nota.Det.Count() < c.itens) {
            auto& d = nota.Det.Add();
            // Count already includes the item just added, so this gives the next number starting
            // from 1.
            d.Prod.nItem = nota.Det.Count();
            d.Prod.cProd = QStringLiteral("9");
            d.Prod.xProd = QStringLiteral("PRODUTO");
            d.Prod.uCom = QStringLiteral("UN");
            d.Prod.qCom = Currency(1);
            d.Prod.vUnCom = 1;
            d.Prod.vProd = Currency(1);
        }
        danfe.ImprimirDANFEPDF(&nota);
        // The key does not change between rows, so each print replaces the same file and the page
        // measured is the latest one.
        EXPECT_EQ(PaginaMM(pdf), QSize(74, c.mm));
        // The roll holds everything the report placed.
        const auto fr = Venda();
        // The margins are taken off the paper before converting to pixels; what remains is the
        // height available to the bands.
        const double papelPx = (fr->rlVenda.PaperHeightMM - danfe.MargemSuperior - danfe.MargemInferior) * kPixelsPorMM;
        EXPECT_LE(fr->rlVenda.ContentHeightPx(), papelPx);
    }

    // The cancellation is sized to its content: 74 + 40 + 50 + 84 + 210 = 458 units, 122.1 mm,
    // plus 10; with the taxpayer's message 40 more: 498 units, 132.8 mm, plus 10.
    EXPECT_EQ(Cancelamento()->rlCancelamento.PaperHeightMM, 132);
    // The message adds its own band of 40 units to the cancellation, which is why the paper grows
    // from 132 to 142 mm.
    nota.InfAdic.infCpl = QStringLiteral("Obrigado");
    const auto can = Cancelamento();
    EXPECT_EQ(can->rlCancelamento.PaperHeightMM, 142);
    EXPECT_LE(can->rlCancelamento.ContentHeightPx(), (142 - 2) * kPixelsPorMM);
}

TEST_F(DANFCe, PdfFileTextFontsAndTheRedKey)
{
    danfe.SetPathPDF(dir.path());
    // Status 0 with normal emission is the case in which the unsent line is printed in red,
    // checked further down by its pixels.
    nota.procNFe.cStat = 0;
    nota.procNFe.nProt.clear();
    danfe.ImprimirDANFEPDF(&nota);
    // The name is the key without the NFe prefix of the note's ID. Comparing the whole folder also
    // shows that no temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { kChaveDANFCe + QStringLiteral("-nfe.pdf") });
    const QString pdf = dir.filePath(kChaveDANFCe + QStringLiteral("-nfe.pdf"));
    EXPECT_EQ(PaginaMM(pdf), QSize(74, 300));
    EXPECT_TRUE(Rodar(QStringLiteral("pdffonts"), { pdf }).contains(QStringLiteral("LiberationSans")));

    // The bands in their order.
    const QString t = TextoPDF(pdf);
    // A text that is not found has position -1, so starting at -1 makes even a missing first text
    // fail the strict comparison below.
    qsizetype antes = -1;
    // The long homologation description is looked for in two pieces, so a line wrap between them
    // does not matter.
    for (const char* trecho : { "MERCADO SÃO JOSÉ LTDA 12.345.678/0001-95", "01310-100", "DE CONSUMIDOR ELETRÔNICA",
             "#|COD|DESC", "001 1001 NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO -", "SEM VALOR FISCAL-LOTE 12",
             "VAL 01/27", "Valor Líquido 14,90", "Acréscimo +0,20", "QTD. TOTAL DE ITENS 003",
             "Cartão de Crédito 16,08", "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL",
             "Número 000000123 - Série 001", "NFC-E NÃO ENVIADA PARA SEFAZ", "CONSUMIDOR NÃO IDENTIFICADO" }) {
        const qsizetype aqui = t.indexOf(QString::fromUtf8(trecho));
        EXPECT_GT(aqui, antes) << trecho << "\n" << t.toStdString();
        // Keeps the furthest position reached. One missing text therefore fails once, and the
        // following ones are still compared with the last one found.
        antes = qMax(antes, aqui);
    }
    EXPECT_FALSE(t.contains(QStringLiteral("Protocolo de Autorização")));

    // The unsent key is red on the page: pure red pixels in a colour rendering.
    QImage pagina(RenderizarPDF(pdf, dir.filePath(QStringLiteral("cores")), 100, true));
    ASSERT_FALSE(pagina.isNull());
    int vermelhos = 0;
    for (int y = 0; y < pagina.height(); ++y)
        for (int x = 0; x < pagina.width(); ++x) {
            const QColor c = pagina.pixelColor(x, y);
            // The comparison adds 1 for each red pixel. The limits accept strong red and leave out
            // the paler pixels at the smoothed edges of the letters.
            vermelhos += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(vermelhos, 20);

    // QR code as zbar reads it, and the symbol drawn module by module as the encoder makes it.
    EXPECT_EQ(Simbolos(pdf, dir.path()), QStringList { QStringLiteral("QR-Code:") + kQRManual });
}

TEST_F(DANFCe, FailuresLeaveNoFile)
{
    // A folder that does not exist is reported.
    danfe.SetPathPDF(dir.filePath(QStringLiteral("nao/existe")));
    // The folder is two levels deep and neither level exists. The print has to throw instead of
    // returning without a file.
    EXPECT_THROW(danfe.ImprimirDANFEPDF(&nota), Exception);
    // A note whose QR code cannot be made (no linked component, no CSC) still prints without it...
    nota.infNFeSupl.qrCode.clear();
    danfe.SetPathPDF(dir.path());
    danfe.ImprimirDANFEPDF(&nota);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(kChaveDANFCe + QStringLiteral("-nfe.pdf"))));
    // Removed so that the empty folder expected below proves something about the next print.
    QFile::remove(dir.filePath(kChaveDANFCe + QStringLiteral("-nfe.pdf")));
    // ... but a report that does not prepare (the component refuses the QR code) writes nothing.
    TFscNFe nfe;
    // With a component linked, the missing QR code is requested from it. This component belongs to
    // the test body while danfe belongs to the fixture, so the link has to be cut again before the
    // test ends.
    danfe.SetFscNFe(&nfe);
    EXPECT_THROW(danfe.ImprimirDANFEPDF(&nota), Exception);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // A logo that cannot be read prints the DANFE without it.
    danfe.SetFscNFe(nullptr);
    // With the QR code back in the note, the reports below no longer depend on making one and what
    // varies is the logo.
    nota.infNFeSupl.qrCode = kQRManual;
    // Two kinds of unusable logo: the path of a missing file, and a text that is no image at all.
    for (const QString& logo : { dir.filePath(QStringLiteral("sem-logo.png")), QStringLiteral("não é imagem") }) {
        danfe.Logo = logo;
        const auto fr = Venda();
        for (const TPlacedElement& pe : fr->rlVenda.Page()) {
            // The search is limited to the header band because the footer may hold an image of its
            // own, the QR code.
            if (pe.Band->Name == QStringLiteral("rlbDadosCliche")) {
                EXPECT_NE(pe.Element->kind, TReportElement::Image);
            }
        }
    }
    // A readable one is drawn, at the size asked for.
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::black);
    const QString arquivo = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(img.save(arquivo));
    danfe.Logo = arquivo;
    // The picture is 40 x 20, a proportion of 2 to 1, while 90 x 30 is 3 to 1. The check below
    // thus shows that the requested size is used, not one derived from the picture.
    danfe.TamanhoLogoHeight = 30;
    danfe.TamanhoLogoWidth = 90;
    const auto fr = Venda();
    ASSERT_FALSE(fr->rlVenda.Page().empty());
    // The logo is expected to be the first element placed on the page, before the issuer's texts.
    const TPlacedElement& primeiro = fr->rlVenda.Page().front();
    EXPECT_EQ(primeiro.Element->kind, TReportElement::Image);
    EXPECT_EQ(primeiro.H, 30);
    EXPECT_EQ(primeiro.W, 90);
}

// A note issued at 10:00 in São Paulo and read on a machine in another zone prints its own clock:
// the emission and the protocol's moment on the PDF's text are the note's, not the machine's.
TEST_F(DANFCe, PdfShowsTheNotesOwnClockInAnyMachineZone)
{
    QByteArray xml;
    {
        // The fixed offset lasts just for the writing. The guard ends with this block, so the
        // reading and printing below run under the previous settings.
        nfew_teste::TFusoFixo fuso;
        xml = nota.GerarXML(false);
    }
    // These two checks confirm the starting point: the XML carries -03:00 on both moments. Without
    // that, the comparison across zones would prove nothing.
    ASSERT_TRUE(xml.contains("<dhEmi>2026-12-12T10:00:00-03:00</dhEmi>")) << xml.toStdString();
    ASSERT_TRUE(xml.contains("<dhRecbto>2026-12-12T10:00:05-03:00</dhRecbto>")) << xml.toStdString();
    danfe.SetPathPDF(dir.path());
    // If the moment were converted to the machine's zone, 10:00 at -03:00 would print as 13:00 in
    // UTC and as 22:00 in Tokyo; the texts below would then differ.
    for (const char* zona : { "UTC", "America/Sao_Paulo", "Asia/Tokyo" }) {
        SCOPED_TRACE(zona);
        // Set before the note is read, so both the reading and the printing take place in this
        // zone, and undone at the end of each pass.
        nfew_teste::TZonaDaMaquina maquina(zona);
        TNFe lida;
        lida.SetXMLString(xml);
        // Named by the key the writer put in the note.
        const QString pdf = dir.filePath(lida.infNFe.ID.mid(3) + QStringLiteral("-nfe.pdf"));
        // All passes use the same file name. Without this, a failed print would go unnoticed
        // behind the PDF of the pass before.
        QFile::remove(pdf);
        danfe.ImprimirDANFEPDF(&lida);
        ASSERT_TRUE(QFileInfo::exists(pdf)) << pdf.toStdString();
        // Line breaks and repeated spaces become single spaces, so a sentence wrapped on the paper
        // is still found whole.
        const QString t = TextoPDF(pdf).simplified();
        EXPECT_TRUE(t.contains(QStringLiteral("Emissão 12/12/2026 10:00:00 - Via Consumidor"))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("Protocolo de Autorização: 135260000000001 12/12/2026 10:00:05")))
            << t.toStdString();
    }
}

TEST_F(DANFCe, CancellationReceipt)
{
    // A consumer with a foreign id, a municipal registration and an offline note in production
    // fill the optional parts of the receipt.
    nota.Dest.idEstrangeiro = QStringLiteral("AB123");
    nota.Dest.xNome = QStringLiteral("John Smith");
    nota.Emit.IM = QStringLiteral("12345");
    nota.Ide.tpAmb = taProducao;
    nota.Ide.tpEmis = teOffLine;
    const auto fr = Cancelamento();
    const TBandReport& r = fr->rlCancelamento;
    // This layout differs from the sale's header: the legal name has a line of its own, and the
    // CNPJ is printed as bare digits beside the IE and IM.
    EXPECT_EQ(Banda(r, QStringLiteral("rlbDadosClicheCan")),
        (QStringList { QStringLiteral("MERCADO SÃO JOSÉ"), QStringLiteral("MERCADO SÃO JOSÉ LTDA"),
            QStringLiteral("CNPJ:12345678000195 IE:111222333444 IM:12345"),
            QStringLiteral("RUA DAS FLORES, 100 - SALA 2 - CENTRO - SÃO PAULO - SP - 01310-100 - FONE: 1133334444") }));
    EXPECT_EQ(Banda(r, QStringLiteral("rlbTitulosCan")),
        (QStringList { QStringLiteral("DANFE NFC-e - Documento Auxiliar"), QStringLiteral("DOCUMENTO CANCELADO"),
            QStringLiteral("da Nota Fiscal Eletrônica para Consumidor Final") }));
    // The label is written "ID Estrangeiro" here and "Id. Estrangeiro" in the sale, so the two
    // expectations cannot be shared.
    EXPECT_EQ(Banda(r, QStringLiteral("rlbConsumidorCan")),
        (QStringList { QStringLiteral("CONSUMIDOR"), QStringLiteral("CONSUMIDOR ID Estrangeiro: AB123 John Smith") }));
    // The emission line has no mention of whose copy it is, and the key has a heading of its own.
    // Both points differ from the sale.
    EXPECT_EQ(Banda(r, QStringLiteral("rlbMensagemFiscalCan")),
        (QStringList { QStringLiteral("EMITIDA EM CONTINGÊNCIA"), QStringLiteral("Número 000000123 - Série 001"),
            QStringLiteral("Emissão 12/12/2026 10:00:00"), QStringLiteral("CHAVE DE ACESSO"),
            QStringLiteral("3526 1212 3456 7800 0195 6500 1000 0001 2311 2345 6784") }));
    EXPECT_EQ(Banda(r, QStringLiteral("rlbRodapeCan")),
        (QStringList { QStringLiteral("Consulta via leitor de QR Code"),
            QStringLiteral("Protocolo de Autorização: 135260000000001 12/12/2026 10:00:05"), Fr::kSistemaPadrao }));
    // No legend in the cancellation, no taxpayer's area without infCpl.
    EXPECT_EQ(BandasImpressas(r),
        (QStringList { QStringLiteral("rlbDadosClicheCan"), QStringLiteral("rlbTitulosCan"),
            QStringLiteral("rlbConsumidorCan"), QStringLiteral("rlbMensagemFiscalCan"),
            QStringLiteral("rlbRodapeCan") }));

    // In homologation always the homologation text; an unsent note in contingency still shows
    // the unsent line in place of the key.
    nota.Ide.tpAmb = taHomologacao;
    // The emission type is still offline from above. In the sale such a note shows its key, so the
    // last text checked below is a rule of the cancellation alone.
    nota.procNFe.cStat = 0;
    nota.InfAdic.infCpl = QStringLiteral("Obrigado;Volte");
    // A second report is prepared because the note has changed since the first one was.
    const auto outro = Cancelamento();
    const QStringList fiscal = Banda(outro->rlCancelamento, QStringLiteral("rlbMensagemFiscalCan"));
    EXPECT_EQ(fiscal.first(), QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"));
    EXPECT_EQ(fiscal.last(), QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ"));
    EXPECT_EQ(Banda(outro->rlCancelamento, QStringLiteral("rlbMsgContribuinteCan")),
        (QStringList {
            QStringLiteral("AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE"), QStringLiteral("Obrigado\nVolte") }));
}

namespace {

// The NF-e component against the simulated authority, with the DANFE linked to it.
class DANFCeSefaz : public fscnfeteste::FscNFeBase {
protected:
    void SetUp() override
    {
        FscNFeBase::SetUp();
        // The CSC and its id are given to the simulator before it starts.
        sim.Contribuinte("CSC=" + fscnfeteste::kCSC.toLatin1() + "\nIdCSC=1\n");
        // A failed start is fatal in SetUp, so the test body does not run against a missing
        // server.
        ASSERT_TRUE(sim.Iniciar()) << sim.Erro.toStdString();
        // Points the component at the simulator's own list of service addresses.
        nfe.Configuracoes()->Arquivos()->SetIniServicos(sim.Servicos());
        nfe.Configuracoes()->WebServices()->AguardarConsultaRet = 0;
        // The link lets the DANFE find the notes in the component's list and obtain a QR code for
        // a note that has none.
        danfe.SetFscNFe(&nfe);
        danfe.SetPathPDF(saida.path());
    }

    // The simulator's own consultation address for SP homologation.
    QString URLConsultaSimulador() const
    {
        QFile f(sim.Servicos());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QString ini = QString::fromUtf8(f.readAll());
        const qsizetype secao = ini.indexOf(QStringLiteral("[NFCe_SP_H]"));
        // The search starts at the section's heading, so the same entry in an earlier section is
        // not taken. If the heading is missing, qMax turns -1 into 0 and the whole file is
        // searched. No match gives an empty text, which the caller has to check.
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("URL-ConsultaNFCe=([^\\r\\n]+)")).match(ini, qMax<qsizetype>(0, secao));
        return m.captured(1).trimmed();
    }

    // Members are destroyed before the base class, so the DANFE goes away before the component it
    // is linked to.
    dfeteste::TSefazSim sim;
    TFscNFeDANFCeFortes danfe;
    QTemporaryDir saida;
};

// The symbol as libqrencode makes it for Texto, module by module, against the picture drawn:
// one pixel per module after a quiet zone of one.
void ConferirModulos(const QImage& Desenho, const QString& Texto)
{
    const QByteArray utf8 = Texto.toUtf8();
    // Version 0 lets libqrencode choose the smallest symbol that holds the text. The correction
    // level has to equal the one used for the drawing, or the modules differ.
    QRcode* qr = QRcode_encodeData(
        int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0, QR_ECLEVEL_M);
    ASSERT_NE(qr, nullptr);
    const int n = qr->width;
    ASSERT_EQ(Desenho.size(), QSize(n + 2, n + 2));
    int diferentes = 0;
    for (int y = 0; y < n + 2; ++y)
        for (int x = 0; x < n + 2; ++x) {
            // The quiet zone shifts the symbol by one, so pixel (1,1) is compared with module 0
            // and the outer rows and columns must be light. The lowest bit of a module's byte says
            // whether it is dark.
            const bool escuro = x > 0 && y > 0 && x <= n && y <= n && (qr->data[(y - 1) * n + (x - 1)] & 1);
            // Adds 1 when the drawing and the expected module disagree, with a grey level below
            // 128 counting as dark.
            diferentes += (qGray(Desenho.pixel(x, y)) < 128) != escuro;
        }
    QRcode_free(qr);
    EXPECT_EQ(diferentes, 0);
}

// Returns the picture held by the footer's image element, not a rendering of the page, so one
// pixel is still one module. Without such an element the image is null, and its size fails the
// comparison in ConferirModulos.
QImage QRDesenhado(TFscNFeDANFCeFortes& Danfe, const TNFe& Nota)
{
    Fr fr(&Danfe, Nota);
    fr.rlVenda.Prepare();
    for (const TPlacedElement& pe : fr.rlVenda.Page())
        if (pe.Band->Name == QStringLiteral("rlbRodape") && pe.Element->kind == TReportElement::Image)
            return pe.Element->Picture;
    return QImage();
}

} // namespace

TEST_F(DANFCeSefaz, AuthorisedNoteExportedAsPdf)
{
    NotaFiscal& n = Carregar();
    ASSERT_TRUE(nfe.Enviar(1, false, true));
    // Authorisation and a QR code are preconditions for what follows, so the test stops here if
    // either is missing.
    ASSERT_EQ(n.NFe.procNFe.cStat, 100);
    ASSERT_FALSE(n.NFe.infNFeSupl.qrCode.isEmpty());

    danfe.ImprimirDANFEPDF(); // the first note of the component's list
    // The note's ID starts with letters; its digits alone are the key used in the file name.
    const QString chave = SomenteDigitos(n.NFe.infNFe.ID);
    const QString pdf = saida.filePath(chave + QStringLiteral("-nfe.pdf"));
    ASSERT_TRUE(QFileInfo::exists(pdf));
    QString t = TextoPDF(pdf);
    EXPECT_TRUE(t.contains(QStringLiteral("Protocolo de Autorização: ") + n.NFe.procNFe.nProt)) << t.toStdString();
    const QString url = URLConsultaSimulador();
    ASSERT_FALSE(url.isEmpty());
    // The address may wrap over several lines, so all white space is removed before the search.
    // This changes t itself, so texts with spaces have to be checked earlier.
    EXPECT_TRUE(t.remove(QRegularExpression(QStringLiteral("\\s"))).contains(url)) << url.toStdString();

    // Two separate checks: what a reader decodes from the PDF, and the exact modules of the
    // picture in the report.
    EXPECT_EQ(Simbolos(pdf, saida.path()), QStringList { QStringLiteral("QR-Code:") + n.NFe.infNFeSupl.qrCode });
    ConferirModulos(QRDesenhado(danfe, n.NFe), n.NFe.infNFeSupl.qrCode);
}

TEST_F(DANFCeSefaz, OfflineNoteWithoutQrCodeGetsTheComponentsOne)
{
    NotaFiscal& n = Carregar();
    n.NFe.Ide.tpEmis = teOffLine;
    // Has to run before the QR code is read in the next step, since signing is what puts it in the
    // note.
    const QByteArray assinado = n.XMLAssinado(); // the component also puts its QR code in the note
    const QString esperado = n.NFe.infNFeSupl.qrCode;
    ASSERT_TRUE(esperado.contains(QStringLiteral("|2|2|"))) << esperado.toStdString();

    // The same note read back without its QR code, its signature written plainly and with "ds:".
    QByteArray semQR = assinado;
    const qsizetype a = semQR.indexOf("<infNFeSupl>"), b = semQR.indexOf("</infNFeSupl>");
    ASSERT_TRUE(a > 0 && b > a);
    // The 13 is the length of "</infNFeSupl>", so the closing tag is removed together with the
    // group.
    semQR.remove(a, b + 13 - a);
    const qsizetype s = semQR.indexOf("<Signature");
    ASSERT_GT(s, 0);
    QByteArray prefixado = semQR.left(s);
    // With the QR group gone, the text from the signature up to the end of the note is cut out to
    // be rewritten on its own.
    QByteArray assinatura = semQR.mid(s, semQR.indexOf("</NFe>") - s);
    // Closing tags get the prefix here and opening tags in the loop below. The namespace
    // declaration has to name the prefix too, or the result would not be valid XML with
    // namespaces.
    assinatura.replace("</", "</ds:").replace("xmlns=", "xmlns:ds=");
    // After an insertion the search goes on past the current "<", so no tag is prefixed twice:
    // <DigestValue> becomes <ds:DigestValue>, and closing tags, already done, are skipped.
    for (qsizetype i = 0; (i = assinatura.indexOf('<', i)) >= 0; ++i)
        if (assinatura[i + 1] != '/')
            assinatura.insert(i + 1, "ds:");
    prefixado += assinatura + semQR.mid(semQR.indexOf("</NFe>"));
    ASSERT_TRUE(prefixado.contains("<ds:DigestValue>")) << prefixado.toStdString();

    for (const QByteArray* xml : { &semQR, &prefixado }) {
        TNFe lida;
        lida.SetXMLString(*xml);
        ASSERT_TRUE(lida.infNFeSupl.qrCode.isEmpty());
        // The digest has to be read the same way from both spellings of the signature before the
        // QR code made from each note is compared.
        EXPECT_EQ(lida.signature.DigestValue, n.NFe.signature.DigestValue);
        // Both notes have the same ID and so the same file name. A folder for each pass keeps the
        // second from reading the first one's PDF.
        QTemporaryDir pasta;
        danfe.SetPathPDF(pasta.path());
        danfe.ImprimirDANFEPDF(&lida);
        const QString pdf = pasta.filePath(SomenteDigitos(lida.infNFe.ID) + QStringLiteral("-nfe.pdf"));
        // The note arrived without a QR code, so the one on the paper was made while printing, and
        // it has to equal the one made when signing.
        EXPECT_EQ(Simbolos(pdf, pasta.path()), QStringList { QStringLiteral("QR-Code:") + esperado });
        ConferirModulos(QRDesenhado(danfe, lida), esperado);
    }
}

namespace {

// Prints through a private print server whose "Laser" queue keeps each job as a PDF.
class DANFCeImpressora : public DANFCe {
protected:
    void SetUp() override
    {
        // The base fixture fills the note first; without it there would be nothing to print.
        DANFCe::SetUp();
        // Keeps the path where the queue stores its output, which the tests later read and check.
        arquivo = cups.AddQueue(QStringLiteral("Laser"));
        danfe.Impressora = QStringLiteral("Laser");
        // Printing goes straight to the queue, so no dialog waits for an answer. The preview test
        // turns this on again.
        danfe.MostrarPreview = false;
    }
    // The job's bytes kept as a PDF file, for poppler.
    QString Job(int Quantos = 1)
    {
        // Waits until the queue has received the given number of jobs before taking the bytes.
        const QByteArray bytes = cups.WaitJobCount(arquivo, Quantos);
        const QString pdf = dir.filePath(QStringLiteral("job.pdf"));
        QFile f(pdf);
        // Each call overwrites the same job.pdf, so a path returned earlier shows the newest job
        // read.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return pdf;
    }
    TPrivateCups cups;
    QString arquivo;
};

} // namespace

TEST_F(DANFCeImpressora, SaleOnTheNamedQueue)
{
    danfe.ImprimirDANFE(&nota);
    const QString pdf = Job();
    // If the output is no PDF, the print server's own log is shown with the failure.
    ASSERT_TRUE(LerArquivoDANFCe(pdf).startsWith("%PDF")) << cups.ErrorLog().toStdString();
    EXPECT_EQ(PaginaMM(pdf).width(), 74);
    const QString t = TextoPDF(pdf);
    for (const char* trecho : { "MERCADO SÃO JOSÉ", "Número 000000123 - Série 001", "Cartão de Crédito 16,08" })
        EXPECT_TRUE(t.contains(QString::fromUtf8(trecho))) << trecho;

    // A queue that does not exist: the message, and nothing printed.
    danfe.Impressora = QStringLiteral("Matricial");
    // Caught by hand because the wording of the message is checked as well as the exception;
    // reaching the line after the print is itself a failure.
    try {
        danfe.ImprimirDANFE(&nota);
        ADD_FAILURE() << "printed on a queue that does not exist";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Impressora \"Matricial\" não encontrada"));
    }
    // The queue's output must still equal the copy saved before the failed print. Job() is not
    // used here because it would overwrite that copy.
    EXPECT_EQ(cups.WaitJobCount(arquivo, 1), LerArquivoDANFCe(pdf));
}

// The queue's printer is kept between jobs; a queue removed, added again or sent elsewhere since the
// last job is what the next job finds.
TEST_F(DANFCeImpressora, QueueRemovedOrChangedBetweenJobs)
{
    const auto lpadmin = [this](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Directs lpadmin to the private server's socket, so the queues of the machine itself are
        // not touched.
        env.insert(QStringLiteral("CUPS_SERVER"), cups.Socket());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("lpadmin"), args);
        // A fatal check inside a lambda leaves the lambda, not the test, so the steps after a
        // failed lpadmin still run. Its output is shown with the failure.
        ASSERT_TRUE(p.waitForFinished(15000) && p.exitCode() == 0) << p.readAll().toStdString();
    };
    // The second print reuses the queue's printer after a job has already gone through it.
    danfe.ImprimirDANFE(&nota);
    danfe.ImprimirDANFE(&nota);
    ASSERT_TRUE(cups.WaitJobCount(arquivo, 2).startsWith("%PDF")) << cups.ErrorLog().toStdString();
    // The size of the .jobs file serves as the count of jobs received: 2 after two prints.
    EXPECT_EQ(QFileInfo(arquivo + QStringLiteral(".jobs")).size(), 2);

    // Deletes the queue while the component has already printed on it. The next print has to
    // notice and refuse with the same message as for an unknown name.
    lpadmin({ QStringLiteral("-x"), QStringLiteral("Laser") });
    try {
        danfe.ImprimirDANFE(&nota);
        ADD_FAILURE() << "printed on a removed queue";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Impressora \"Laser\" não encontrada"));
    }

    // Back, its jobs now going to another device.
    const QString outro = QFileInfo(arquivo).absolutePath() + QStringLiteral("/Outro.bin");
    // Creates the queue again under the same name: -E enables it and makes it accept jobs, and -v
    // sends them to a new file.
    lpadmin({ QStringLiteral("-p"), QStringLiteral("Laser"), QStringLiteral("-E"), QStringLiteral("-v"),
        QStringLiteral("capture:") + outro });
    danfe.ImprimirDANFE(&nota);
    // Job() reads from the first queue's file, so the bytes at the new destination are fetched and
    // saved here.
    EXPECT_TRUE(TextoPDF([&] {
        const QByteArray bytes = cups.WaitJobCount(outro, 1);
        const QString pdf = dir.filePath(QStringLiteral("outro.pdf"));
        QFile f(pdf);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return pdf;
    }())
                    .contains(QStringLiteral("MERCADO SÃO JOSÉ")))
        << cups.ErrorLog().toStdString();
    // The old destination still counts two jobs, so the last print did not go there.
    EXPECT_EQ(QFileInfo(arquivo + QStringLiteral(".jobs")).size(), 2);
}

TEST_F(DANFCeImpressora, PreviewPrintsOnlyFromItself)
{
    danfe.MostrarPreview = true;
    {
        TModalDriver driver;
        // The answer has to be registered before printing, since the preview is modal and the call
        // below does not return until it is closed.
        driver.OnNext<QPrintPreviewDialog>([](QPrintPreviewDialog* d) { d->reject(); });
        danfe.ImprimirDANFE(&nota);
        // Nothing pending means the preview really opened. Without this check, a print that
        // skipped it would go unnoticed here.
        EXPECT_EQ(driver.Pending(), 0);
    }
    // The queue's file does not exist until a first job arrives, so its absence shows that closing
    // the preview sent nothing.
    EXPECT_FALSE(QFileInfo::exists(arquivo)) << "a closed preview printed";
    {
        TModalDriver driver;
        driver.OnNext<QPrintPreviewDialog>([](QPrintPreviewDialog* d) {
            // The toolbar button is found by its text. It is triggered through the event queue, so
            // the print dialog opens after this handler has returned and not inside it.
            for (QAction* a : d->findChildren<QAction*>())
                if (a->text().contains(QStringLiteral("Print"), Qt::CaseInsensitive) && !a->text().contains('.'))
                    QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
        });
        // The second answer is for the print dialog opened by that button; both have to be used up
        // for the pending count to be 0.
        driver.OnNext<QPrintDialog>([](QPrintDialog* d) { d->accept(); });
        danfe.ImprimirDANFE(&nota);
        EXPECT_EQ(driver.Pending(), 0);
    }
    EXPECT_TRUE(TextoPDF(Job()).contains(QStringLiteral("MERCADO SÃO JOSÉ"))) << cups.ErrorLog().toStdString();
}

TEST_F(DANFCeImpressora, CancelledReceipt)
{
    nota.Dest.idEstrangeiro = QStringLiteral("AB123");
    nota.Dest.xNome = QStringLiteral("John Smith");
    // The note itself is not marked as cancelled: the call alone selects the receipt. Status and
    // protocol stay those of the authorised note, which is why the protocol line is expected
    // below.
    danfe.ImprimirDANFECancelado(&nota);
    const QString t = TextoPDF(Job());
    for (const char* trecho : { "DANFE NFC-e - Documento Auxiliar", "DOCUMENTO CANCELADO",
             "da Nota Fiscal Eletrônica para Consumidor Final", "CONSUMIDOR ID Estrangeiro: AB123 John Smith",
             "Protocolo de Autorização: 135260000000001 12/12/2026 10:00:05" })
        EXPECT_TRUE(t.contains(QString::fromUtf8(trecho))) << trecho << "\n" << t.toStdString();
}
