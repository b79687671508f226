/*
 * Prints a consumer sale note (NFC-e) on roll paper, to a printer, a preview or a PDF. The public
 * print methods all lead to Executar, which settles the note and builds a form object holding two
 * band reports, one for the sale and one for a cancellation. The Montar methods create the bands
 * once and keep pointers to the variable elements in Campos; the BeforePrint handlers fill those
 * elements while the report runs. Record handlers store the current item or payment index, which
 * the band handlers then read, so a record must be selected before its bands are filled. The form
 * keeps only a reference to the note, which must outlive it.
 */
#include "fiscal/nfce/FscNFeDANFCeFortes.h"

#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "fiscal/nfce/dfeNFeW.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeFormatoImpresso.h"
#include "platform/print/ImprimirRelatorio.h"
#include "platform/print/QRCode.h"
#include "platform/sys/Exceptions.h"

#include <QFileInfo>
#include <cmath>

namespace {

namespace dnf = dfeNFe;
using E = TReportElement;
using extrato::Dinheiro;

// Size of the ordinary text. The smaller 7 and the larger 11 are written out where they are used.
constexpr int kFonte = 8;

// A caption on the left and its value on the right of one row.
std::pair<E*, E*> TituloValorDANFCe(TReportBand& B, const QString& Titulo, int FontPx = kFonte, bool Negrito = false)
{
    // The caption goes in first because SameRow puts the value on the row already begun. Callers
    // keep the caption pointer only when they must change or hide it later.
    E* t = B.Add(E::Label, Titulo, FontPx, Negrito);
    E* v = B.Add(E::Label, QString(), FontPx, Negrito, TRLAlign::Right);
    v->SameRow = true;
    return { t, v };
}

// Centred in N characters, cut to them; an odd blank goes to the right.
QString CentralizarDANFCe(const QString& Texto, int N)
{
    // For example, "UN" in 5 characters leaves 3 blanks, one before and two after, while "CAIXAS"
    // is cut to "CAIXA". The fixed width keeps the next columns of the item line in place.
    const QString t = Texto.left(N);
    const int folga = N - int(t.size());
    return QString(folga / 2, QLatin1Char(' ')) + t + QString(folga - folga / 2, QLatin1Char(' '));
}

// The CEP as its eight digits, zeros on the left kept: 1310100 is "01310-100".
QString CEPDANFCe(int CEP)
{
    const QString d = IntToStrZeros(qAbs(CEP), 8);
    return d.left(5) + QLatin1Char('-') + d.mid(5);
}

// Semicolons in the note's free text stand for line breaks, so "A;B" prints on two lines. The
// replacement is made on a copy and the note stays as it was.
QString Quebras(const QString& Texto)
{
    return QString(Texto).replace(QLatin1Char(';'), QLatin1Char('\n'));
}

} // namespace

// Footer text used when the component's Sistema property is blank.
const QString TFscNFeDANFCeFortesFr::kSistemaPadrao = QStringLiteral("Tivenco - sistema de ponto de venda");

// ---------------------------------------------------------------- the component

TFscNFeDANFCeFortes::TFscNFeDANFCeFortes(TComponent* AOwner)
    : TFscNFeDANFEClass(AOwner)
{
}

// The five print methods differ only in the report, the summary flag and the PDF flag they pass
// on. A null note selects the first one in the list of the linked FscNFe component.
void TFscNFeDANFCeFortes::ImprimirDANFE(dfeNFe::TNFe* NFE)
{
    Executar(NFE, TRelatorio::Venda, false, false);
}
void TFscNFeDANFCeFortes::ImprimirDANFEResumido(dfeNFe::TNFe* NFE)
{
    Executar(NFE, TRelatorio::Venda, true, false);
}
void TFscNFeDANFCeFortes::ImprimirDANFEPDF(dfeNFe::TNFe* NFE)
{
    Executar(NFE, TRelatorio::Venda, false, true);
}
void TFscNFeDANFCeFortes::ImprimirDANFEResumidoPDF(dfeNFe::TNFe* NFE)
{
    Executar(NFE, TRelatorio::Venda, true, true);
}
// The cancellation runs with the summary flag set, which keeps the item legend off its layout.
void TFscNFeDANFCeFortes::ImprimirDANFECancelado(dfeNFe::TNFe* NFE)
{
    Executar(NFE, TRelatorio::Cancelamento, true, false);
}

// Resolves the note, builds a new form for it, then either exports a PDF or hands the report to
// ImprimirRelatorio. The text is filled in by the report's BeforePrint handlers, not here.
void TFscNFeDANFCeFortes::Executar(dfeNFe::TNFe* NFE, TRelatorio Qual, bool Resumido, bool PDF)
{
    if (!NFE) {
        if (!FscNFe())
            throw Exception(QStringLiteral("Componente FscNFe não atribuído"));
        NFE = &FscNFe()->NotasFiscais()[0].NFe; // an empty list raises its index error
    }
    // Makes the note available through pNFe() while the print lasts. The guard below clears the
    // pointer on return and on an exception alike, so it never keeps pointing at a note from an
    // earlier print.
    FpNFe = NFE;
    struct Limpar {
        dfeNFe::TNFe*& p;
        ~Limpar() { p = nullptr; }
    } limpar { FpNFe };

    // Declared after the guard, so the form is destroyed before FpNFe is cleared. It refers to the
    // caller's note directly, without a copy.
    const auto fr = std::make_unique<TFscNFeDANFCeFortesFr>(this, *NFE);
    fr->fFiltro = PDF ? TFscNFeDANFCeFortesFr::fiPDF : TFscNFeDANFCeFortesFr::fiNenhum;
    // Must be set before the report runs, since the band handlers read it at that time to decide
    // what to leave out.
    fr->fResumido = Resumido;
    TBandReport& rel = Qual == TRelatorio::Venda ? fr->rlVenda : fr->rlCancelamento;
    // Keeps only the digits of the ID, dropping its "NFe" prefix. The result serves both the
    // title, where it is formatted, and the PDF file name, where it is left bare.
    const QString chave = SomenteDigitos(NFE->infNFe.ID);
    rel.Title = QStringLiteral("NFC-e: ") + FormatarChaveAcesso(chave);

    if (PDF) {
        // Prepared first, so a layout that fails leaves no file behind.
        rel.Prepare();
        // PathPDF() is either empty or ends in a slash, so the parts can simply be joined. With an
        // empty path the name is relative to the current directory.
        rel.ExportPDF(PathPDF() + chave + QStringLiteral("-nfe.pdf"));
        return;
    }

    // The sale asks for the printer when there is neither a preview nor a named queue.
    ImprimirRelatorio(rel, Impressora, NumCopias, MostrarPreview, Qual == TRelatorio::Venda && Impressora.isEmpty());
}

// ---------------------------------------------------------------- the form

struct TFscNFeDANFCeFortesFr::Campos {
    // sale
    E *imgLogo, *lNomeFantasia, *lRazaoSocial, *lEndereco;
    // The two lines of one sale item: code and description, then the figures. The same elements
    // serve each item in turn and are overwritten by rlbDetItemBeforePrint.
    E *mLinhaItem, *lLinha2;
    // The caption of the net value is kept beside the value because both are hidden together when
    // a surcharge follows the discount.
    E *lDesconto, *lTitDescLiquido, *lDescLiquido, *lOutro, *lOutroLiquido;
    E *lQtdItens, *lTotal, *lPagamento, *lValorPagamento, *lTroco;
    // lChaveDeAcesso has two uses: it shows the access key, or a red warning when the note has not
    // been sent.
    E *lMensagemFiscal, *lNumeroSerie, *lEmissaoVia, *lConsulte, *lChaveDeAcesso, *lProtocolo, *lCancelada;
    E *lConsumidor, *lEnderecoConsumidor;
    E *imgQRCode, *mObs, *lTributos, *lSistema;
    // Of these bands only rlbDescItem is changed after the layout is built, when its height is
    // adapted to one or two rows.
    TReportBand *rlbLegenda, *rlbDetItem, *rlbDescItem, *rlbOutroItem, *rlbGap;
    // cancellation
    E *imgLogoCan, *lNomeFantasiaCan, *lRazaoSocialCan, *lDocumentosCan, *lEnderecoCan;
    E *mObsCan, *lConsumidorCan, *lEnderecoConsumidorCan;
    E *lMensagemFiscalCan, *lNumeroSerieCan, *lEmissaoCan, *lChaveCan;
    E *imgQRCodeCan, *lProtocoloCan, *lSistemaCan;
};

// Campos has to exist before the Montar methods run, since they store element pointers in it. Page
// settings common to both reports follow, and the sale then replaces the common margins with those
// of the component.
TFscNFeDANFCeFortesFr::TFscNFeDANFCeFortesFr(TFscNFeDANFCeFortes* AOwner, const dfeNFe::TNFe& ANFe)
    : fFscNFeDANFCeFortes(AOwner)
    , pNFe(ANFe)
    , F(std::make_unique<Campos>())
{
    MontarVenda();
    MontarCancelamento();
    for (TBandReport* r : { &rlVenda, &rlCancelamento }) {
        r->FontFamily = QStringLiteral("Arial");
        r->PaperWidthMM = kLarguraMM;
        r->WidthPx = int(std::lround(kLarguraMM * kPixelsPorMM));
        // A starting height only: each report's BeforePrint handler replaces it with one worked
        // out from the note.
        r->PaperHeightMM = 400;
        r->MarginsMM = QMarginsF(0.61, 2, 0.61, 0);
    }
    // FormCreate: the sale takes the component's margins.
    rlVenda.MarginsMM
        = QMarginsF(AOwner->MargemEsquerda, AOwner->MargemSuperior, AOwner->MargemDireita, AOwner->MargemInferior);
    fHeightDetItem = kAlturaDetItem;
}

// Defaulted here and not in the header because the unique_ptr can only delete Campos where that
// type is complete.
TFscNFeDANFCeFortesFr::~TFscNFeDANFCeFortesFr() = default;

// Adds the design heights, converts them to millimetres and applies the minimum; the item count is
// the only part that varies. Each item takes 31.4 units and the rest 588. Fifteen items give 471 +
// 588 = 1059 units, which is 282 mm, and with the extra 20 the roll is 302 mm. With fourteen or
// fewer the minimum of 300 applies.
int TFscNFeDANFCeFortesFr::AlturaVendaMM() const
{
    const int itens = int(std::trunc((fHeightDetItem + kFolgaPorItem) * NFe().Det.Count()));
    const int soma = itens + kAlturaCabecalho + kAlturaRodape + kAlturaLegenda + kAlturaPagamento
        + kAlturaMensagemFiscal + kAlturaConsumidor + fHeightDetItem;
    return qMax(kAlturaMinimaMM, int(std::trunc(soma / kUnidadesPorMM)) + kAcrescimoMM);
}

// The fixed bands add up to 458 units, which is 122 mm and becomes 132 with the extra 10.
// Additional information on the note adds 40 units, making 498 units and 142 mm.
int TFscNFeDANFCeFortesFr::AlturaCancelamentoMM() const
{
    int soma
        = kAlturaCabecalhoCan + kAlturaTitulosCan + kAlturaConsumidorCan + kAlturaMensagemFiscalCan + kAlturaRodapeCan;
    // The same test decides whether rlbMsgContribuinteCan prints. The two must stay alike, or the
    // height would no longer match the bands.
    if (!NFe().InfAdic.infCpl.isEmpty())
        soma += kAlturaObsContribCan;
    return qMax(kAlturaMinimaCanMM, int(std::trunc(soma / kUnidadesPorMM)) + kAcrescimoCanMM);
}

// Bands are created and appended in the order they appear on paper. Elements added with an empty
// text are filled in later by the handlers.
void TFscNFeDANFCeFortesFr::MontarVenda()
{
    TBandReport& r = rlVenda;
    Campos& f = *F;
    // The handlers capture this, so the form must stay at the same address while its reports
    // exist; the header deletes copying for the class.
    r.BeforePrint = [this] { rlVendaBeforePrint(); };

    TReportBand* cliche = r.NewBand(QStringLiteral("rlbDadosCliche"));
    f.imgLogo = cliche->Add(E::Image);
    f.lNomeFantasia = cliche->Add(E::Memo, QString(), 11, true, TRLAlign::Center);
    f.lRazaoSocial = cliche->Add(E::Memo, QString(), kFonte, false, TRLAlign::Center);
    f.lEndereco = cliche->Add(E::Memo, QString(), 7, false, TRLAlign::Center);
    cliche->Add(E::DottedLine);
    r.Append(cliche);

    TReportBand* msg = r.NewBand(QStringLiteral("rlbMsgDANFe"));
    msg->Add(E::Label, QStringLiteral("DOCUMENTO AUXILIAR DA NOTA FISCAL "), kFonte, true, TRLAlign::Center);
    msg->Add(E::Label, QStringLiteral("DE CONSUMIDOR ELETRÔNICA"), kFonte, true, TRLAlign::Center);
    r.Append(msg);

    f.rlbLegenda = r.NewBand(QStringLiteral("rlbLegenda"));
    f.rlbLegenda->Add(E::DottedLine);
    f.rlbLegenda->Add(E::Label, QStringLiteral("    #|COD|DESC|QTD|UN| VL UN R$|(VLTR R$)*| VL ITEM R$"), 7);
    f.rlbLegenda->BeforePrint = [this] { return !fResumido; };
    r.Append(f.rlbLegenda);

    // Items
    TReportSubDetail* itens = r.NewSubDetail(QStringLiteral("rlsbDetItem"));
    // RecNo counts from 1 and the note's items from 0. With three items, record 4 sets the index
    // to 3 and ends the list. The index is stored before the test, and the three detail bands read
    // it. In summary mode the list ends at the first record.
    itens->DataRecord = [this](int RecNo) {
        fNumItem = RecNo - 1;
        return !fResumido && fNumItem < NFe().Det.Count();
    };
    f.rlbDetItem = r.NewBand(QStringLiteral("rlbDetItem"));
    f.mLinhaItem = f.rlbDetItem->Add(E::Memo, QString(), kFonte);
    f.lLinha2 = f.rlbDetItem->Add(E::Label, QString(), kFonte);
    f.rlbDetItem->BeforePrint = [this] { return rlbDetItemBeforePrint(); };

    f.rlbDescItem = r.NewBand(QStringLiteral("rlbDescItem"));
    f.lDesconto = TituloValorDANFCe(*f.rlbDescItem, QStringLiteral("Desconto")).second;
    std::tie(f.lTitDescLiquido, f.lDescLiquido) = TituloValorDANFCe(*f.rlbDescItem, QStringLiteral("Valor Líquido"));
    // Prints only for an item with a discount, outside summary mode and with ImprimeDescAcrescItem
    // on.
    f.rlbDescItem->BeforePrint = [this] {
        const dnf::TProd& p = NFe().Det.Items(fNumItem).Prod;
        if (fResumido || p.vDesc.Raw() <= 0 || !fFscNFeDANFCeFortes->ImprimeDescAcrescItem)
            return false;
        // With a surcharge too, the net value is printed once, below the surcharge.
        const bool soDesconto = p.vOutro.Raw() <= 0;
        // Room for two rows when the net value is shown here, and for one when it moves to the
        // surcharge band. Height and visibility are set for each item that prints, since the band
        // is reused and would otherwise keep the state of the previous one.
        F->rlbDescItem->MinHeight = soDesconto ? 24 : 12;
        F->lTitDescLiquido->Visible = F->lDescLiquido->Visible = soDesconto;
        // The discount is stored as a positive amount; the minus sign comes from the mask.
        F->lDesconto->Text = Dinheiro(p.vDesc, QStringLiteral("-,0.00"));
        F->lDescLiquido->Text = Dinheiro(p.vProd + p.vOutro - p.vDesc);
        return true;
    };

    f.rlbOutroItem = r.NewBand(QStringLiteral("rlbOutroItem"));
    f.lOutro = TituloValorDANFCe(*f.rlbOutroItem, QStringLiteral("Acréscimo")).second;
    f.lOutroLiquido = TituloValorDANFCe(*f.rlbOutroItem, QStringLiteral("Valor Líquido")).second;
    // Prints under the same conditions as the discount band, but for a surcharge. It shows the net
    // value whether or not there is a discount too.
    f.rlbOutroItem->BeforePrint = [this] {
        const dnf::TProd& p = NFe().Det.Items(fNumItem).Prod;
        if (fResumido || p.vOutro.Raw() <= 0 || !fFscNFeDANFCeFortes->ImprimeDescAcrescItem)
            return false;
        F->lOutro->Text = Dinheiro(p.vOutro, QStringLiteral("+,0.00"));
        // For example, a product value of 50.00 with a surcharge of 5.00 and a discount of 2.00
        // gives 53.00.
        F->lOutroLiquido->Text = Dinheiro(p.vProd + p.vOutro - p.vDesc);
        return true;
    };
    // The order matters: the surcharge band must come last, because it carries the net value when
    // an item has both a discount and a surcharge.
    itens->Details = { f.rlbDetItem, f.rlbDescItem, f.rlbOutroItem };
    f.rlbGap = r.NewBand(QStringLiteral("rlbGap"), 6);
    // The gap is a summary band and not a detail, so it needs its own test to stay out of the
    // summary print.
    f.rlbGap->BeforePrint = [this] { return !fResumido; };
    itens->Summaries = { f.rlbGap };
    r.Append(itens);

    // Payments, headed by the totals
    TReportBand* total = r.NewBand(QStringLiteral("rlbTotal"));
    total->Add(E::DottedLine);
    f.lQtdItens = TituloValorDANFCe(*total, QStringLiteral("QTD. TOTAL DE ITENS")).second;
    f.lTotal = TituloValorDANFCe(*total, QStringLiteral("VALOR TOTAL R$"), kFonte, true).second;
    // Heads the two payment columns. Its right-hand text is fixed, so the pointer is not kept.
    TituloValorDANFCe(*total, QStringLiteral("FORMA DE PAGAMENTO"), kFonte, true).second->Text
        = QStringLiteral("Valor Pago");
    r.Append(total);

    TReportSubDetail* pagamentos = r.NewSubDetail(QStringLiteral("rlsbPagamentos"));
    // Works like the item list, but ignores the summary flag: payments are printed in the short
    // receipt as well.
    pagamentos->DataRecord = [this](int RecNo) {
        fNumPagto = RecNo - 1;
        return fNumPagto < NFe().pag.Count();
    };
    TReportBand* pag = r.NewBand(QStringLiteral("rlbPagamento"));
    std::tie(f.lPagamento, f.lValorPagamento) = TituloValorDANFCe(*pag, QString());
    pag->BeforePrint = [this] {
        const dnf::TpagCollectionItem& p = NFe().pag.Items(fNumPagto);
        F->lPagamento->Text = FormaPagamentoToDescricao(p.tPag);
        F->lValorPagamento->Text = Dinheiro(p.vPag);
        fTotalPagto = fTotalPagto + p.vPag;
        return true;
    };
    TReportBand* troco = r.NewBand(QStringLiteral("rlbTroco"));
    f.lTroco = TituloValorDANFCe(*troco, QStringLiteral("Troco R$")).second;
    // The change comes from the component's vTroco and is not worked out from the payments. The
    // band is left out when it is zero or negative.
    troco->BeforePrint = [this] {
        const Currency t = fFscNFeDANFCeFortes->vTroco;
        F->lTroco->Text = Dinheiro(t);
        return t.Raw() > 0;
    };
    pagamentos->Details = { pag };
    pagamentos->Summaries = { troco };
    r.Append(pagamentos);

    TReportBand* fiscal = r.NewBand(QStringLiteral("rlbMensagemFiscal"));
    fiscal->Add(E::DottedLine);
    f.lMensagemFiscal = fiscal->Add(E::Memo, QString(), kFonte, true, TRLAlign::Center);
    f.lNumeroSerie = fiscal->Add(E::Label, QString(), kFonte, true, TRLAlign::Center);
    f.lEmissaoVia = fiscal->Add(E::Label, QString(), kFonte, true, TRLAlign::Center);
    f.lConsulte = fiscal->Add(E::Memo, QString(), 7, false, TRLAlign::Center);
    f.lChaveDeAcesso = fiscal->Add(E::Label, QString(), kFonte, true, TRLAlign::Center);
    f.lProtocolo = fiscal->Add(E::Memo, QString(), 7, false, TRLAlign::Center);
    // The text is fixed; rlVendaBeforePrint shows or hides it by the component's NFeCancelada. It
    // marks a sale receipt and is separate from the cancellation report.
    f.lCancelada = fiscal->Add(E::Label, QStringLiteral("NFC-e CANCELADA"), 11, true, TRLAlign::Center);
    r.Append(fiscal);

    TReportBand* cons = r.NewBand(QStringLiteral("rlbConsumidor"));
    cons->Add(E::DottedLine);
    f.lConsumidor = cons->Add(E::Memo, QString(), kFonte, true, TRLAlign::Center);
    f.lEnderecoConsumidor = cons->Add(E::Memo, QString(), 7, false, TRLAlign::Center);
    r.Append(cons);

    TReportBand* rod = r.NewBand(QStringLiteral("rlbRodape"));
    rod->Add(E::DottedLine);
    f.imgQRCode = rod->Add(E::Image);
    // The height is fixed with the layout, while the picture itself is assigned when the report
    // runs.
    f.imgQRCode->Height = 132;
    f.mObs = rod->Add(E::Memo, QString(), 7);
    f.lTributos = rod->Add(E::Memo, QString(), 7);
    f.lSistema = rod->Add(E::Label, QString(), 7, false, TRLAlign::Center);
    r.Append(rod);
}

// Builds the cancellation receipt. It has no item or payment lists, so its bands depend on the
// note as a whole and no record index is needed.
void TFscNFeDANFCeFortesFr::MontarCancelamento()
{
    TBandReport& r = rlCancelamento;
    Campos& f = *F;
    r.BeforePrint = [this] { rlCancelamentoBeforePrint(); };

    TReportBand* cab = r.NewBand(QStringLiteral("rlbDadosClicheCan"));
    f.lNomeFantasiaCan = cab->Add(E::Memo, QString(), 11, true, TRLAlign::Center);
    f.lRazaoSocialCan = cab->Add(E::Memo, QString(), kFonte, false, TRLAlign::Center);
    f.lDocumentosCan = cab->Add(E::Memo, QString(), 7, false, TRLAlign::Center);
    f.lEnderecoCan = cab->Add(E::Memo, QString(), 7, false, TRLAlign::Center);
    f.imgLogoCan = cab->Add(E::Image);
    r.Append(cab);

    TReportBand* titulos = r.NewBand(QStringLiteral("rlbTitulosCan"));
    titulos->Add(E::DottedLine);
    titulos->Add(E::Label, QStringLiteral("DANFE NFC-e - Documento Auxiliar"), kFonte, true, TRLAlign::Center);
    titulos->Add(E::Label, QStringLiteral("DOCUMENTO CANCELADO"), 11, true, TRLAlign::Center);
    titulos->Add(
        E::Label, QStringLiteral("da Nota Fiscal Eletrônica para Consumidor Final"), 7, false, TRLAlign::Center);
    r.Append(titulos);

    TReportBand* legenda = r.NewBand(QStringLiteral("rlbLegendaCan"));
    legenda->Add(E::Label, QStringLiteral("    #|COD|DESC|QTD|UN| VL UN R$|(VLTR R$)*| VL ITEM R$"), 7);
    legenda->BeforePrint = [this] { return !fResumido; };
    r.Append(legenda);

    TReportBand* contrib = r.NewBand(QStringLiteral("rlbMsgContribuinteCan"));
    contrib->Add(E::DottedLine);
    contrib->Add(E::Label, QStringLiteral("AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE"), 7, true, TRLAlign::Center);
    f.mObsCan = contrib->Add(E::Memo, QString(), 7);
    // Leaves out the whole band, heading included, when the note has no additional information.
    contrib->BeforePrint = [this] { return !NFe().InfAdic.infCpl.isEmpty(); };
    r.Append(contrib);

    TReportBand* cons = r.NewBand(QStringLiteral("rlbConsumidorCan"));
    cons->Add(E::DottedLine);
    cons->Add(E::Label, QStringLiteral("CONSUMIDOR"), kFonte, true, TRLAlign::Center);
    f.lConsumidorCan = cons->Add(E::Memo, QString(), kFonte, false, TRLAlign::Center);
    f.lEnderecoConsumidorCan = cons->Add(E::Memo, QString(), 7, false, TRLAlign::Center);
    r.Append(cons);

    TReportBand* fiscal = r.NewBand(QStringLiteral("rlbMensagemFiscalCan"));
    fiscal->Add(E::DottedLine);
    f.lMensagemFiscalCan = fiscal->Add(E::Memo, QString(), kFonte, true, TRLAlign::Center);
    f.lNumeroSerieCan = fiscal->Add(E::Label, QString(), kFonte, true, TRLAlign::Center);
    f.lEmissaoCan = fiscal->Add(E::Label, QString(), kFonte, true, TRLAlign::Center);
    fiscal->Add(E::Label, QStringLiteral("CHAVE DE ACESSO"), kFonte, true, TRLAlign::Center);
    f.lChaveCan = fiscal->Add(E::Label, QString(), kFonte, true, TRLAlign::Center);
    r.Append(fiscal);

    TReportBand* rod = r.NewBand(QStringLiteral("rlbRodapeCan"));
    rod->Add(E::DottedLine);
    rod->Add(E::Label, QStringLiteral("Consulta via leitor de QR Code"), kFonte, true, TRLAlign::Center);
    f.imgQRCodeCan = rod->Add(E::Image);
    f.imgQRCodeCan->Height = 132;
    f.lProtocoloCan = rod->Add(E::Memo, QString(), 7, false, TRLAlign::Center);
    f.lSistemaCan = rod->Add(E::Label, QString(), 7, false, TRLAlign::Center);
    r.Append(rod);
}

// Joins the filled parts only, giving for instance "Rua A, 10 - Centro - São Paulo - SP -
// 01310-100". A CEP of 0 counts as not given.
QString TFscNFeDANFCeFortesFr::EnderecoEmitente() const
{
    const dnf::TenderEmit& e = NFe().Emit.EnderEmit;
    QString r = e.xLgr;
    if (!e.nro.isEmpty())
        r += QStringLiteral(", ") + e.nro;
    for (const QString& parte : { e.xCpl, e.xBairro, e.xMun, e.UF })
        if (!parte.isEmpty())
            r += QStringLiteral(" - ") + parte;
    if (e.CEP != 0)
        r += QStringLiteral(" - ") + CEPDANFCe(e.CEP);
    if (!e.fone.isEmpty())
        r += QStringLiteral(" - FONE: ") + e.fone;
    return r;
}

// Names the buyer by foreign ID, CPF or CNPJ, in that order of choice, or as not identified when
// the note has none of them. The caption for a foreign ID is a parameter because the two reports
// word it differently.
QString TFscNFeDANFCeFortesFr::TextoConsumidor(const QString& TituloEstrangeiro) const
{
    const dnf::TDest& d = NFe().Dest;
    const QString doc = d.CNPJCPF.trimmed();
    if (d.idEstrangeiro.trimmed().isEmpty() && doc.isEmpty())
        return QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO");
    QString r;
    // A foreign ID wins even if CNPJCPF is filled too. Otherwise the length decides: 11 digits
    // make a CPF and 14 a CNPJ. Punctuation would count towards the length, so the field is
    // expected to hold bare digits.
    if (!d.idEstrangeiro.trimmed().isEmpty())
        r = TituloEstrangeiro + d.idEstrangeiro.trimmed();
    else if (doc.size() < 12)
        r = QStringLiteral("CONSUMIDOR CPF: ") + extrato::FormatarCPF(doc);
    else
        r = QStringLiteral("CONSUMIDOR CNPJ: ") + extrato::FormatarCNPJ(doc);
    return r + QLatin1Char(' ') + d.xNome;
}

// Blank parts are skipped, so no double spaces appear. When nothing is left the result is empty,
// and both reports then hide the address line.
QString TFscNFeDANFCeFortesFr::EnderecoConsumidor() const
{
    const dnf::TenderDest& e = NFe().Dest.EnderDest;
    QStringList partes;
    for (const QString& p : { e.xLgr, e.nro, e.xCpl, e.xBairro, e.xMun })
        if (!p.trimmed().isEmpty())
            partes << p.trimmed();
    return partes.join(QLatin1Char(' '));
}

QString TFscNFeDANFCeFortesFr::Protocolo() const
{
    const dnf::TProcNFe& p = NFe().procNFe;
    QString r = QStringLiteral("Protocolo de Autorização: ") + p.nProt + QLatin1Char(' ');
    // A zero date means there is no receipt time, so the text ends after the protocol number.
    if (p.dhRecbto.Value() != 0)
        r += extrato::DataHora(p.dhRecbto);
    return r;
}

// Prefers the QR code text stored in the note, so that paper and note carry the same one. Only
// when it is blank is the URL built through the linked FscNFe component. With neither source the
// image is null.
QImage TFscNFeDANFCeFortesFr::QRCode() const
{
    const dnf::TNFe& n = NFe();
    QString texto = n.infNFeSupl.qrCode.trimmed();
    TFscNFe* nfe = fFscNFeDANFCeFortes->FscNFe();
    if (texto.isEmpty() && nfe) {
        // Identifies the buyer with the same priority as TextoConsumidor: the foreign ID first,
        // then the digits of the CPF or CNPJ.
        const QString dest = !n.Dest.idEstrangeiro.trimmed().isEmpty() ? n.Dest.idEstrangeiro.trimmed()
                                                                       : SomenteDigitos(n.Dest.CNPJCPF);
        texto = nfe->GetURLQRCode(n.Ide.cUF, n.Ide.tpAmb, SomenteDigitos(n.infNFe.ID), dest, n.Ide.dEmi,
            n.Total.ICMSTot.vNF, n.Total.ICMSTot.vICMS, n.signature.DigestValue, n.infNFe.Versao(), n.Ide.tpEmis);
    }
    return texto.isEmpty() ? QImage() : QRCodeImagem(texto);
}

// The Logo property holds either a file path or the picture's contents. It is taken as a path when
// a file of that name exists, and as picture data in any other case. The data form relies on one
// byte per character, because toLatin1 cannot keep characters outside Latin-1.
QImage TFscNFeDANFCeFortesFr::Logo() const
{
    const QString logo = fFscNFeDANFCeFortes->Logo;
    if (logo.isEmpty())
        return QImage();
    QImage img;
    if (QFileInfo(logo).isFile())
        img.load(logo);
    else
        img.loadFromData(logo.toLatin1()); // the picture's own bytes
    return img; // null when it cannot be read: the DANFE prints without it
}

// Loads the logo into the header element of either report and settles its size. A null picture
// hides the element and skips the sizing.
void TFscNFeDANFCeFortesFr::AplicarLogo(TReportElement& Imagem) const
{
    const TFscNFeDANFCeFortes& c = *fFscNFeDANFCeFortes;
    Imagem.Height = 100;
    Imagem.Width = 0;
    Imagem.Picture = Logo();
    Imagem.Visible = !Imagem.Picture.isNull();
    if (!Imagem.Visible)
        return;
    // A fixed size needs both dimensions above zero and ExpandirLogoMarca off. A width of 120 with
    // a height of 0 is therefore treated as automatic, and both are passed on as 0.
    const bool automatico = c.ExpandirLogoMarca || c.TamanhoLogoWidth <= 0 || c.TamanhoLogoHeight <= 0;
    Imagem.Height = automatico ? 0 : c.TamanhoLogoHeight;
    Imagem.Width = automatico ? 0 : c.TamanhoLogoWidth;
}

// Fills everything on the sale that does not depend on a single item or payment, and ends by
// setting the paper height.
void TFscNFeDANFCeFortesFr::rlVendaBeforePrint()
{
    const dnf::TNFe& n = NFe();
    const TFscNFeDANFCeFortes& c = *fFscNFeDANFCeFortes;
    Campos& f = *F;
    fNumItem = fNumPagto = fNumObs = 0;
    fTotalPagto = Currency();
    // The list is appended to further down, so without this a second run of the same report would
    // print the observations twice.
    fObsFisco.clear();

    f.lNomeFantasia->Text = n.Emit.xFant;
    f.lRazaoSocial->Text = n.Emit.xNome + QLatin1Char(' ') + extrato::FormatarCNPJ(n.Emit.CNPJCPF);
    f.lEndereco->Text = EnderecoEmitente();
    AplicarLogo(*f.imgLogo);

    // Counts the item lines and not the quantities sold: seven lines print as "007".
    f.lQtdItens->Text = IntToStrZeros(n.Det.Count(), 3);
    f.lTotal->Text = Dinheiro(n.Total.ICMSTot.vNF);

    // Fiscal message
    const bool homologacao = n.Ide.tpAmb == taHomologacao;
    // Any emission type other than normal is treated as contingency.
    const bool contingencia = n.Ide.tpEmis != teNormal;
    // Test environment and contingency combine into four cases. A normal note in production has no
    // message, and the element is then hidden so that it leaves no blank row.
    if (homologacao)
        f.lMensagemFiscal->Text = contingencia
            ? QStringLiteral("EMITIDA EM CONTINGÊNCIA - AMB. HOMOLOG. SEM VALOR FISCAL")
            : QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL");
    else
        f.lMensagemFiscal->Text = contingencia ? QStringLiteral("EMITIDA EM CONTINGÊNCIA") : QString();
    f.lMensagemFiscal->Visible = !f.lMensagemFiscal->Text.isEmpty();
    f.lNumeroSerie->Text = QStringLiteral("Número ") + IntToStrZeros(n.Ide.nNF, 9) + QStringLiteral(" - Série ")
        + IntToStrZeros(n.Ide.serie, 3);
    f.lEmissaoVia->Text = QStringLiteral("Emissão ") + extrato::DataHora(n.Ide.dEmi) + QStringLiteral(" - Via ")
        + (c.ViaConsumidor ? QStringLiteral("Consumidor") : QStringLiteral("Estabelecimento"));
    // Without a linked component, the consultation address stored in the note is used instead.
    const QString url = c.FscNFe() ? c.FscNFe()->GetURLConsultaNFCe(n.Ide.cUF, n.Ide.tpAmb) : n.infNFeSupl.urlChave;
    f.lConsulte->Text = QStringLiteral("Consulte pela Chave de Acesso em ") + url;
    // Status 0 on a normal emission means there is no answer from SEFAZ yet, so a red warning
    // replaces the key. A contingency note is issued before it is sent, so it keeps its key.
    const bool naoEnviada = !contingencia && n.procNFe.cStat == 0;
    f.lChaveDeAcesso->Text = naoEnviada ? QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ")
                                        : FormatarChaveAcesso(SomenteDigitos(n.infNFe.ID));
    f.lChaveDeAcesso->Color = naoEnviada ? QColor(Qt::red) : QColor(Qt::black);
    f.lProtocolo->Text = n.procNFe.nProt.isEmpty() ? QString() : Protocolo();
    f.lProtocolo->Visible = !f.lProtocolo->Text.isEmpty();
    f.lCancelada->Visible = c.NFeCancelada;

    f.lConsumidor->Text = TextoConsumidor(QStringLiteral("CONSUMIDOR Id. Estrangeiro: "));
    f.lEnderecoConsumidor->Text = EnderecoConsumidor();
    f.lEnderecoConsumidor->Visible = !f.lEnderecoConsumidor->Text.isEmpty();

    // Footer
    f.imgQRCode->Picture = QRCode();
    // The contributor's observations come first, each as "field: text", and the additional
    // information follows. All of them end up in one memo, one below the other.
    for (int i = 0; i < n.InfAdic.obsCont.Count(); ++i) {
        const dnf::TobsContCollectionItem& o = n.InfAdic.obsCont.Items(i);
        fObsFisco << Quebras(o.xCampo + QStringLiteral(": ") + o.xTexto);
    }
    if (!n.InfAdic.infCpl.isEmpty())
        fObsFisco << Quebras(n.InfAdic.infCpl);
    f.mObs->Text = fObsFisco.join(QLatin1Char('\n'));
    f.mObs->Visible = !fObsFisco.isEmpty();
    f.lTributos->Text = QStringLiteral("   Tributos Incidentes Lei Federal 12.741/12 - Total R$ ")
        + Dinheiro(n.Total.ICMSTot.vTotTrib);
    // The tax line is shown only when the note has a total above zero.
    f.lTributos->Visible = n.Total.ICMSTot.vTotTrib.Raw() > 0;
    f.lSistema->Text = c.Sistema.trimmed().isEmpty() ? kSistemaPadrao : c.Sistema;

    rlVenda.PaperHeightMM = AlturaVendaMM();
}

// Fills the two lines of the item selected by the list's record handler.
bool TFscNFeDANFCeFortesFr::rlbDetItemBeforePrint()
{
    if (fResumido)
        return false;
    const TFscNFeDANFCeFortes& c = *fFscNFeDANFCeFortes;
    const dnf::TDetCollectionItem& d = NFe().Det.Items(fNumItem);
    const dnf::TProd& p = d.Prod;
    QString linha = IntToStrZeros(p.nItem, 3) + QLatin1Char(' ') + c.ManterCodigo(p.cEAN, p.cProd) + QLatin1Char(' ')
        + dnf::XProdEscrito(NFe(), p).trimmed();
    // Additional item information follows the description after a hyphen, and its semicolons
    // become line breaks.
    if (!d.infAdProd.trimmed().isEmpty())
        linha += QLatin1Char('-') + Quebras(d.infAdProd);
    F->mLinhaItem->Text = linha;
    // Columns are made by padding: 12 for quantity, 5 for the unit, 3 for " X ", 12 for the unit
    // price and 12 for the item value, 44 characters in all. A change to one width shifts those
    // after it.
    F->lLinha2->Text = extrato::PadLeft(c.FormatQuantidade(p.qCom.ToDouble()), 12)
        + CentralizarDANFCe(p.uCom.trimmed(), 5) + QStringLiteral(" X ")
        + extrato::PadLeft(c.FormatValorUnitario(p.vUnCom), 12) + extrato::PadLeft(Dinheiro(p.vProd), 12);
    return true;
}

// Counterpart of rlVendaBeforePrint for the cancellation. It shares the address, buyer, logo and
// QR code helpers, but decides on messages and key by simpler rules.
void TFscNFeDANFCeFortesFr::rlCancelamentoBeforePrint()
{
    const dnf::TNFe& n = NFe();
    const TFscNFeDANFCeFortes& c = *fFscNFeDANFCeFortes;
    Campos& f = *F;
    f.lNomeFantasiaCan->Text = n.Emit.xFant;
    f.lRazaoSocialCan->Text = n.Emit.xNome;
    QString docs = QStringLiteral("CNPJ:") + n.Emit.CNPJCPF;
    // State and municipal registrations are added only when the note has them.
    if (!n.Emit.IE.isEmpty())
        docs += QStringLiteral(" IE:") + n.Emit.IE;
    if (!n.Emit.IM.isEmpty())
        docs += QStringLiteral(" IM:") + n.Emit.IM;
    f.lDocumentosCan->Text = docs;
    f.lEnderecoCan->Text = EnderecoEmitente();
    AplicarLogo(*f.imgLogoCan);

    f.mObsCan->Text = Quebras(n.InfAdic.infCpl);
    f.lConsumidorCan->Text = TextoConsumidor(QStringLiteral("CONSUMIDOR ID Estrangeiro: "));
    f.lEnderecoConsumidorCan->Text = EnderecoConsumidor();
    f.lEnderecoConsumidorCan->Visible = !f.lEnderecoConsumidorCan->Text.isEmpty();

    // The test environment takes precedence here: contingency is mentioned only for a production
    // note, whereas the sale combines both in one message.
    if (n.Ide.tpAmb == taHomologacao)
        f.lMensagemFiscalCan->Text = QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL");
    else
        f.lMensagemFiscalCan->Text = n.Ide.tpEmis != teNormal ? QStringLiteral("EMITIDA EM CONTINGÊNCIA") : QString();
    f.lMensagemFiscalCan->Visible = !f.lMensagemFiscalCan->Text.isEmpty();
    f.lNumeroSerieCan->Text = QStringLiteral("Número ") + IntToStrZeros(n.Ide.nNF, 9) + QStringLiteral(" - Série ")
        + IntToStrZeros(n.Ide.serie, 3);
    f.lEmissaoCan->Text = QStringLiteral("Emissão ") + extrato::DataHora(n.Ide.dEmi);
    // Looks at the status alone. Unlike on the sale, a contingency note with status 0 also shows
    // the warning in place of its key.
    const bool naoEnviada = n.procNFe.cStat == 0;
    f.lChaveCan->Text = naoEnviada ? QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ")
                                   : FormatarChaveAcesso(SomenteDigitos(n.infNFe.ID));
    f.lChaveCan->Color = naoEnviada ? QColor(Qt::red) : QColor(Qt::black);

    f.imgQRCodeCan->Picture = QRCode();
    f.lProtocoloCan->Text = Protocolo();
    f.lSistemaCan->Text = c.Sistema.trimmed().isEmpty() ? kSistemaPadrao : c.Sistema;

    // Sized to its content rather than a fixed 400 mm of roll.
    rlCancelamento.PaperHeightMM = AlturaCancelamentoMM();
}
