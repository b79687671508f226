/*
 * Builds a sale report and a cancellation report out of bands, then prints the one that matches
 * the layout or exports it to a file. TFscSATExtratoFortes receives the print calls, passes the
 * documents to its base class and creates a new TFscSATExtratoFortesFr for each run. The form's
 * constructor lays out both reports and keeps handles to their elements in Campos. Document values
 * are filled in later by BeforePrint callbacks, while DataRecord callbacks move the current record
 * index. Those callbacks read the documents through the owner, so owner and form must both outlive
 * the run.
 */
#include "fiscal/sat/FscSATExtratoFortesFr.h"

#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/dfeCFeCanc.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeConversao.h"
#include "fiscal/xml/dfeFormatoImpresso.h"
#include "platform/print/ImprimirRelatorio.h"
#include "platform/print/QRCode.h"
#include "platform/sys/Exceptions.h"

#include <cmath>

using namespace extrato;
using E = TReportElement;

namespace {
// Templates whose part in angle brackets is replaced by Trocar. The constants themselves stay
// untouched, so they can be filled again for the other report.
const QString kCaptionNumero = QStringLiteral("Extrato N°: <NUMERO>");
const QString kCaptionCPF = QStringLiteral("CPF/CNPJ Consumidor: <CPF_CNPJ>");
const QString kCaptionNome = QStringLiteral("Razão Social/Nome: <xNome>");

// The first occurrence replaced, as the designed captions are filled.
QString Trocar(QString Texto, const QString& De, const QString& Para)
{
    // A caption without the placeholder comes back unchanged. Only one replacement is made, so a
    // value that happens to contain the placeholder's text is not expanded again.
    const qsizetype i = Texto.indexOf(De);
    if (i >= 0)
        Texto.replace(i, De.size(), Para);
    return Texto;
}

// For example, 2.5 gives 2, 3.5 gives 4 and 2.6 gives 3.
int ArredondarPar(double v)
{
    return int(std::nearbyint(v)); // the default rounding mode sends halves to the even number
}

// A caption on the left and its value on the right of one row.
std::pair<E*, E*> TituloValor(TReportBand& B, const QString& Titulo, int FontPx = 9, bool Negrito = false)
{
    E* t = B.Add(E::Label, Titulo, FontPx, Negrito);
    E* v = B.Add(E::Label, QString(), FontPx, Negrito, TRLAlign::Right);
    // Keeps the value beside its caption instead of on a row of its own.
    v->SameRow = true;
    return { t, v };
}
} // namespace

// The elements that identify one document on paper. MontarBloco creates them and PreencherBloco
// fills them; the sale report uses one such block and the cancellation report two.
struct TFscSATExtratoFortesFr::Bloco {
    E *lNumSAT, *lDataHora, *lChave, *bc1, *bc2, *img;
};

// Handles to the elements and bands that MontarVenda and MontarCancelamento create. They start
// null, so no callback may run before both methods have finished. Nothing here frees them.
struct TFscSATExtratoFortesFr::Campos {
    // sale
    E *imgLogo, *lNomeFantasia, *lRazaoSocial, *lEndereco, *lEmitCNPJ_IE_IM, *lNumeroExtrato;
    E *lCPF_CNPJ, *lRazaoSocialNome;
    E *lSequencia, *mLinhaItem, *lTotalItem;
    E *lDesconto, *lDescLiquido, *lOutro, *lOutroLiquido, *lDeducISSQN, *lBaseISSQN;
    E *lSubTotal, *lDescontos, *lAcrescimos, *lTotal;
    E *lPagamento, *lValorPagamento, *lTroco;
    E* mObsFisco;
    E *mEndereco, *lDestinatarioTitulo, *lDestinatario;
    E *mObsContrib, *lTituloLei, *lValorLei, *lConformeLei, *lAsterisco;
    E *mMsgAppQRCode, *mSwHouseSite, *pEspacoFinal;
    Bloco venda {};
    TReportBand *rlbTeste, *rlbLegenda, *rlbDetItem, *rlbDescItem, *rlbOutroItem, *rlbDeducISSQN;
    TReportBand *rlbGap, *rlbSubTotal, *rlbDescontos, *rlbAcrescimos, *rlDadosEntrega, *rlObsContrib;
    TReportSubDetail *rlsbDetItem, *rlsbPagamentos, *rlsbObsFisco;
    // cancellation
    E *imgLogoCan, *lNomeFantasiaCan, *lEnderecoCan, *lRazaoSocialCan, *lEmitCNPJ_IE_IMCan, *lNumeroExtratoCan;
    E *lCPF_CNPJCan, *lRazaoSocialNomeCanc, *lTotalCan;
    E *mMsgAppQRCodeCanc, *mSwHouseSiteCanc, *pEspacoFinalCan;
    Bloco vendaCan {}, canc {};
    TReportBand* rlbTesteCan;
};

TFscSATExtratoFortes::TFscSATExtratoFortes(TComponent* AOwner)
    : TFscSATExtratoFortesClass(AOwner)
{
}

// The base call comes first because ExecutarRelatorio takes no arguments: it reads the layout and
// the documents back through LayOut(), CFe() and CFeCanc().
void TFscSATExtratoFortes::ImprimirExtrato(dfeCFe::TCFe* ACFe)
{
    TFscSATExtratoFortesClass::ImprimirExtrato(ACFe);
    ExecutarRelatorio();
}

void TFscSATExtratoFortes::ImprimirExtratoResumido(dfeCFe::TCFe* ACFe)
{
    TFscSATExtratoFortesClass::ImprimirExtratoResumido(ACFe);
    ExecutarRelatorio();
}

void TFscSATExtratoFortes::ImprimirExtratoCancelamento(dfeCFe::TCFe* ACFe, dfeCFeCanc::TCFeCanc* ACFeCanc)
{
    TFscSATExtratoFortesClass::ImprimirExtratoCancelamento(ACFe, ACFeCanc);
    ExecutarRelatorio();
}

// Runs one report on a form made for this call alone. The callbacks hold a pointer to that form,
// so fr must stay alive until the export or the print has returned.
void TFscSATExtratoFortes::ExecutarRelatorio()
{
    const auto fr = std::make_unique<TFscSATExtratoFortesFr>(this);
    TBandReport* rel;
    if (LayOut() == lCancelamento) {
        rel = &fr->rlCancelamento;
        rel->Title = QStringLiteral("CFeCan: ") + FormatarChaveAcesso(CFeCanc()->infCFe.ID);
    } else {
        rel = &fr->rlVenda;
        rel->Title = QStringLiteral("CFe: ") + FormatarChaveAcesso(CFe()->infCFe.ID);
        // Only the sale report has a short form. The band callbacks test this flag while the
        // report runs, so it must be set before Prepare() or printing starts.
        fr->fResumido = LayOut() == lResumido;
    }
    rel->WidthPx = LarguraBobina;
    rel->MarginsMM = QMarginsF(Margens.Esquerda, Margens.Topo, Margens.Direita, Margens.Fundo);
    rel->PaperWidthMM = ArredondarPar(LarguraBobina / kPixelsPorMM);
    // The height depends on the sale, mainly on its number of items, so it has to be worked out
    // again for each run.
    rel->PaperHeightMM = fr->CalcularAlturaRelatorio(*rel);

    // An export prepares the report, writes the file and stops here. Printer name, copies, preview
    // and setup matter only on the printing path below.
    if (Filtro != fiNenhum) {
        rel->Prepare();
        if (Filtro == fiPDF)
            rel->ExportPDF(NomeArquivo());
        else
            rel->ExportHTML(NomeArquivo());
        return;
    }

    ImprimirRelatorio(*rel, PrinterName, NumCopias(), MostrarPreview, MostrarSetup);
}

// ---------------------------------------------------------------- the form

TFscSATExtratoFortesFr::TFscSATExtratoFortesFr(TFscSATExtratoFortes* AOwner)
    : fFscSATExtrato(AOwner)
    , F(std::make_unique<Campos>())
{
    // Both methods write into F, which the initialiser list has already created. Both reports are
    // laid out on each run, although only one of them is used.
    MontarVenda();
    MontarCancelamento();
    for (TBandReport* r : { &rlVenda, &rlCancelamento }) {
        r->WidthPx = AOwner->LarguraBobina;
        const TFscSATExtratoMargem& m = AOwner->Margens;
        r->MarginsMM = QMarginsF(m.Esquerda, m.Topo, m.Direita, m.Fundo);
    }
}

TFscSATExtratoFortesFr::~TFscSATExtratoFortesFr() = default;

const dfeCFe::TCFe& TFscSATExtratoFortesFr::CFe() const
{
    return *fFscSATExtrato->CFe();
}

// Estimates the page height from fixed band heights, not from the finished layout. Each item
// counts as two rows, and 50 mm are added as reserve. The result stays between 100 and 3276:
// content of 30 mm gives 80 and is raised to 100, 200 gives 250, and 4000 is cut to 3276.
int TFscSATExtratoFortesFr::CalcularAlturaRelatorio(const TBandReport& Relatorio) const
{
    int px;
    // The reports are told apart by address, so the argument must be the form's own member and not
    // a copy of it.
    if (&Relatorio == &rlCancelamento) {
        px = kAlturaCabecalhoCan + kAlturaDadosCupomCancelado + kAlturaCanRodape;
        if (CFe().ide.tpAmb == taHomologacao)
            px += kAlturaTeste;
    } else {
        px = CFe().Det.Count() * 2 * kAlturaDetItem + kAlturaCabecalho + kAlturaRodape + kAlturaObsContrib;
    }
    const int mm = ArredondarPar(px / kPixelsPorMM) + 50;
    return qBound(100, mm, 3276);
}

// Adds the elements in paper order and leaves their texts empty. The gaps are not kept in B
// because nothing changes them later. The image height is a parameter since the blocks differ in
// it.
void TFscSATExtratoFortesFr::MontarBloco(TReportBand& Banda, Bloco& B, int AlturaQR)
{
    B.lNumSAT = Banda.Add(E::Label, QString(), 11, true, TRLAlign::Center);
    B.lDataHora = Banda.Add(E::Label, QString(), 11, false, TRLAlign::Center);
    B.lChave = Banda.Add(E::Label, QString(), 9, false, TRLAlign::Center);
    B.bc1 = Banda.Add(E::Barcode128C);
    B.bc1->Height = 26;
    Banda.Add(E::Gap)->Height = 4;
    B.bc2 = Banda.Add(E::Barcode128C);
    B.bc2->Height = 26;
    Banda.Add(E::Gap)->Height = 17;
    B.img = Banda.Add(E::Image);
    B.img->Height = AlturaQR;
}

// Takes its data as arguments instead of reading CFe(), which lets the cancellation report fill
// one block from the sale and another from the cancellation.
void TFscSATExtratoFortesFr::PreencherBloco(Bloco& B, int nserieSAT, TDateTime Momento, const QString& ID, double vCFe,
    const QString& CNPJCPF, const QString& assinaturaQRCODE)
{
    B.lNumSAT->Text = QStringLiteral("SAT N°: ") + QString::number(nserieSAT);
    B.lDataHora->Text = DataHora(Momento);
    B.lChave->Text = FormatarChaveAcesso(ID);
    // Code 128 C packs digits in pairs, so each half needs an even count. A 44-digit key splits
    // into digits 1 to 22 and 23 to 44.
    B.bc1->Text = ID.mid(0, 22);
    B.bc2->Text = ID.mid(22, 22);
    // When the QR code is switched off, the image is hidden and its content is not computed at
    // all.
    B.img->Visible = fFscSATExtrato->ImprimeQRCode;
    if (B.img->Visible)
        B.img->Picture = QRCodeImagem(
            TFscSATExtratoClass::CalcularConteudoQRCode(ID, Momento, vCFe, CNPJCPF.trimmed(), assinaturaQRCODE));
}

// Lays out the sale report. The order of the Append calls, and of Details and Summaries within a
// sub-detail, is the order on paper. Outside the callbacks no document value is read. The
// callbacks run after this method has ended, so they must go through this and F and not through
// the local references r and f.
void TFscSATExtratoFortesFr::MontarVenda()
{
    TBandReport& r = rlVenda;
    Campos& f = *F;
    r.BeforePrint = [this] { rlVendaBeforePrint(); };

    TReportBand* cliche = r.NewBand(QStringLiteral("rlbDadosCliche"));
    f.imgLogo = cliche->Add(E::Image);
    f.lNomeFantasia = cliche->Add(E::Memo, QString(), 16, true, TRLAlign::Center);
    f.lRazaoSocial = cliche->Add(E::Memo, QString(), 9, false, TRLAlign::Center);
    f.lEndereco = cliche->Add(E::Memo, QString(), 9, false, TRLAlign::Center);
    f.lEmitCNPJ_IE_IM = cliche->Add(E::Memo, QString(), 9, false, TRLAlign::Center);
    cliche->Add(E::DottedLine);
    r.Append(cliche);

    TReportBand* num = r.NewBand(QStringLiteral("rlbNumExtrato"));
    f.lNumeroExtrato = num->Add(E::Label, kCaptionNumero, 11, true, TRLAlign::Center);
    num->Add(E::Label, QStringLiteral("CUPOM FISCAL ELETRÔNICO - SAT"), 11, true, TRLAlign::Center);
    r.Append(num);

    f.rlbTeste = r.NewBand(QStringLiteral("rlbTeste"));
    f.rlbTeste->Add(E::Memo, QStringLiteral("\n= T E S T E =\n"), 11, true, TRLAlign::Center);
    for (int i = 0; i < 3; ++i)
        f.rlbTeste->Add(E::Label, QString(45, QLatin1Char('>')), 11, false, TRLAlign::Center);
    // The result of a band's BeforePrint decides whether the band appears, so these warning rows
    // show only on a test document.
    f.rlbTeste->BeforePrint = [this] { return CFe().ide.tpAmb == taHomologacao; };
    r.Append(f.rlbTeste);

    TReportBand* cons = r.NewBand(QStringLiteral("rlbConsumidor"));
    cons->Add(E::DottedLine);
    f.lCPF_CNPJ = cons->Add(E::Label, kCaptionCPF, 9);
    f.lRazaoSocialNome = cons->Add(E::Memo, kCaptionNome, 9);
    r.Append(cons);

    f.rlbLegenda = r.NewBand(QStringLiteral("rlbLegenda"));
    f.rlbLegenda->Add(E::DottedLine);
    f.rlbLegenda->Add(E::Memo, QStringLiteral("#|COD|DESC|QTD|UN| VL UN R$|(VLTR R$)*| VL ITEM R$"), 9);
    f.rlbLegenda->Add(E::DottedLine);
    // The short form has no item rows, so their legend is hidden too.
    f.rlbLegenda->BeforePrint = [this] { return !fResumido; };
    r.Append(f.rlbLegenda);

    // Items
    f.rlsbDetItem = r.NewSubDetail(QStringLiteral("rlsbDetItem"));
    // RecNo counts from 1 and Items() from 0, so record 1 sets fNumItem to 0. The result says
    // whether the record exists; an empty list ends at once. A call past the last record leaves
    // fNumItem equal to Count(), so only the bands in Details may index with it.
    f.rlsbDetItem->DataRecord = [this](int RecNo) {
        fNumItem = RecNo - 1;
        return RecNo <= CFe().Det.Count();
    };
    f.rlbDetItem = r.NewBand(QStringLiteral("rlbDetItem"));
    f.lSequencia = f.rlbDetItem->Add(E::Label, QString(), 9);
    f.lSequencia->Width = 22;
    f.mLinhaItem = f.rlbDetItem->Add(E::Memo, QString(), 9);
    f.mLinhaItem->SameRow = true;
    // The columns are fixed: the item number is 22 wide, the text runs from 24 to 224, and the
    // total starts at 226. A change to one position has to be carried over to its neighbours.
    f.mLinhaItem->Left = 24;
    f.mLinhaItem->Width = 200;
    f.lTotalItem = f.rlbDetItem->Add(E::Label, QString(), 9, false, TRLAlign::Right);
    f.lTotalItem->SameRow = true;
    f.lTotalItem->Left = 226;
    // The memo beside the total can take several lines, so the total is tied to the bottom of the
    // band instead of its top.
    f.lTotalItem->AnchorBottom = true;
    f.rlbDetItem->BeforePrint = [this] { return rlbDetItemBeforePrint(); };

    // Builds a band of two rows, the adjustment and the net value below it, and returns the two
    // value elements through v1 and v2 so that the callbacks can fill them.
    auto item = [this](const char* nome, const QString& t1, E*& v1, E*& v2) {
        TReportBand* b = rlVenda.NewBand(QString::fromLatin1(nome));
        v1 = TituloValor(*b, t1).second;
        v2 = TituloValor(*b, QStringLiteral("Valor Líquido")).second;
        return b;
    };
    f.rlbDescItem = item("rlbDescItem", QStringLiteral("Desconto"), f.lDesconto, f.lDescLiquido);
    // The texts are set even if the band then hides itself; the result alone decides. For an item
    // of 10 with a discount of 2 the rows show minus 2 and 8.
    f.rlbDescItem->BeforePrint = [this] {
        const dfeCFe::TProd& p = CFe().Det.Items(fNumItem).Prod;
        F->lDesconto->Text = Dinheiro(p.vDesc, QStringLiteral("-,0.00"));
        F->lDescLiquido->Text = Dinheiro(p.vProd - p.vDesc);
        return !fResumido && p.vDesc.Raw() > 0;
    };
    f.rlbOutroItem = item("rlbOutroItem", QStringLiteral("Acréscimo"), f.lOutro, f.lOutroLiquido);
    f.rlbOutroItem->BeforePrint = [this] {
        const dfeCFe::TProd& p = CFe().Det.Items(fNumItem).Prod;
        F->lOutro->Text = Dinheiro(p.vOutro, QStringLiteral("+,0.00"));
        F->lOutroLiquido->Text = Dinheiro(p.vProd + p.vOutro);
        return !fResumido && p.vOutro.Raw() > 0;
    };
    f.rlbDeducISSQN = r.NewBand(QStringLiteral("rlbDeducISSQN"));
    f.lDeducISSQN = TituloValor(*f.rlbDeducISSQN, QStringLiteral("Dedução para ISSQN")).second;
    f.lBaseISSQN = TituloValor(*f.rlbDeducISSQN, QStringLiteral("Base de cálculo ISSQN")).second;
    // Both amounts are printed as the document gives them; the base is not recalculated from the
    // deduction.
    f.rlbDeducISSQN->BeforePrint = [this] {
        const dfeCFe::TISSQN& iss = CFe().Det.Items(fNumItem).Imposto.ISSQN;
        F->lDeducISSQN->Text = Dinheiro(iss.vDeducISSQN, QStringLiteral("-,0.00"));
        F->lBaseISSQN->Text = Dinheiro(iss.vBC);
        return !fResumido && iss.vDeducISSQN.Raw() > 0;
    };
    f.rlsbDetItem->Details = { f.rlbDetItem, f.rlbDescItem, f.rlbOutroItem, f.rlbDeducISSQN };

    // Sums the discount in ICMSTot and the one given on the subtotal, so 2 and 3 appear as 5. The
    // callbacks copy this lambda and not its result, because the sum has to be read from the sale
    // when the report runs.
    auto D = [this] {
        const dfeCFe::TTotal& t = CFe().Total;
        return t.ICMSTot.vDesc + t.DescAcrEntr.vDescSubtot;
    };
    auto A = [this] {
        const dfeCFe::TTotal& t = CFe().Total;
        return t.ICMSTot.vOutro + t.DescAcrEntr.vAcresSubtot;
    };
    f.rlbGap = r.NewBand(QStringLiteral("rlbGap"), 10);
    f.rlbGap->BeforePrint = [this] { return !fResumido; };
    f.rlbSubTotal = r.NewBand(QStringLiteral("rlbSubTotal"));
    f.lSubTotal = TituloValor(*f.rlbSubTotal, QStringLiteral("Subtotal"), 11).second;
    // The subtotal appears only if a discount or surcharge separates it from the total.
    f.rlbSubTotal->BeforePrint = [this, D, A] {
        F->lSubTotal->Text = Dinheiro(CFe().Total.ICMSTot.vProd);
        return !fResumido && (D().Raw() > 0 || A().Raw() > 0);
    };
    f.rlbDescontos = r.NewBand(QStringLiteral("rlbDescontos"));
    f.lDescontos = TituloValor(*f.rlbDescontos, QStringLiteral("Descontos"), 11).second;
    f.rlbDescontos->BeforePrint = [this, D] {
        F->lDescontos->Text = Dinheiro(D());
        return !fResumido && D().Raw() > 0;
    };
    f.rlbAcrescimos = r.NewBand(QStringLiteral("rlbAcrescimos"));
    f.lAcrescimos = TituloValor(*f.rlbAcrescimos, QStringLiteral("Acréscimos"), 11).second;
    f.rlbAcrescimos->BeforePrint = [this, A] {
        F->lAcrescimos->Text = Dinheiro(A());
        return !fResumido && A().Raw() > 0;
    };
    TReportBand* total = r.NewBand(QStringLiteral("rlbTotal"));
    f.lTotal = TituloValor(*total, QStringLiteral("TOTAL R$"), 13, true).second;
    // Unlike the other summary bands this one does not test fResumido, because the total belongs
    // to both forms.
    total->BeforePrint = [this] {
        F->lTotal->Text = Dinheiro(CFe().Total.vCFe);
        return true;
    };
    // The total hangs from the item sub-detail, so the sub-detail must be appended for the short
    // form as well. There the detail bands and the other summaries hide themselves one by one.
    f.rlsbDetItem->Summaries = { f.rlbGap, f.rlbSubTotal, f.rlbDescontos, f.rlbAcrescimos, total };
    r.Append(f.rlsbDetItem);

    // Payments
    f.rlsbPagamentos = r.NewSubDetail(QStringLiteral("rlsbPagamentos"));
    f.rlsbPagamentos->DataRecord = [this](int RecNo) {
        fNumPagto = RecNo - 1;
        return RecNo <= CFe().Pagto.Count();
    };
    TReportBand* pag = r.NewBand(QStringLiteral("rlbPagamento"));
    // The caption changes with each payment too, so both elements of the pair are kept, not just
    // the value.
    std::tie(f.lPagamento, f.lValorPagamento) = TituloValor(*pag, QString(), 11);
    pag->BeforePrint = [this] {
        const dfeCFe::TMPCollectionItem& mp = CFe().Pagto.Items(fNumPagto);
        F->lPagamento->Text = CodigoMPToDescricao(mp.cMP);
        F->lValorPagamento->Text = Dinheiro(mp.vMP);
        return true;
    };
    TReportBand* troco = r.NewBand(QStringLiteral("rlbTroco"));
    f.lTroco = TituloValor(*troco, QStringLiteral("Troco R$"), 13).second;
    // Zero change hides the band.
    troco->BeforePrint = [this] {
        F->lTroco->Text = Dinheiro(CFe().Pagto.vTroco);
        return CFe().Pagto.vTroco.Raw() > 0;
    };
    f.rlsbPagamentos->Details = { pag };
    f.rlsbPagamentos->Summaries = { troco };
    r.Append(f.rlsbPagamentos);

    // Tax authority notes
    f.rlsbObsFisco = r.NewSubDetail(QStringLiteral("rlsbObsFisco"));
    // Walks fObsFisco and not the document's own list, because the Simples Nacional notice is
    // added there. rlVendaBeforePrint must have rebuilt the list by the time this is called.
    f.rlsbObsFisco->DataRecord = [this](int RecNo) {
        fNumObs = RecNo - 1;
        return RecNo <= fObsFisco.size();
    };
    TReportBand* obs = r.NewBand(QStringLiteral("rlbObsFisco"));
    f.mObsFisco = obs->Add(E::Memo, QString(), 9);
    obs->BeforePrint = [this] {
        // value() returns an empty text for an index outside the list, where at() would require a
        // valid one.
        F->mObsFisco->Text = fObsFisco.value(fNumObs);
        return true;
    };
    f.rlsbObsFisco->Details = { obs };
    r.Append(f.rlsbObsFisco);

    // Delivery
    f.rlDadosEntrega = r.NewBand(QStringLiteral("rlDadosEntrega"));
    f.rlDadosEntrega->Add(E::DottedLine);
    f.rlDadosEntrega->Add(E::Label, QStringLiteral("DADOS PARA ENTREGA"), 9, true, TRLAlign::Center);
    f.rlDadosEntrega->Add(E::Label, QStringLiteral("Endereço:"), 9)->Width = 70;
    f.mEndereco = f.rlDadosEntrega->Add(E::Memo, QString(), 9);
    f.mEndereco->SameRow = true;
    f.mEndereco->Left = 72;
    f.lDestinatarioTitulo = f.rlDadosEntrega->Add(E::Label, QStringLiteral("Destinatário:"), 9);
    f.lDestinatarioTitulo->Width = 70;
    f.lDestinatario = f.rlDadosEntrega->Add(E::Memo, QString(), 9);
    f.lDestinatario->SameRow = true;
    f.lDestinatario->Left = 72;
    // Five blank address parts mean there is no delivery, and the band is left out. Otherwise an
    // empty part is dropped together with its separator: Rua A, number 10, no complement, Centro
    // and Santos give "Rua A, 10 - Centro - Santos".
    f.rlDadosEntrega->BeforePrint = [this] {
        const dfeCFe::TEntrega& e = CFe().Entrega;
        if (e.xLgr.trimmed().isEmpty() && e.nro.trimmed().isEmpty() && e.xCpl.trimmed().isEmpty()
            && e.xBairro.trimmed().isEmpty() && e.xMun.trimmed().isEmpty())
            return false;
        QString end = e.xLgr;
        for (const auto& [sep, parte] : { std::pair { QStringLiteral(", "), e.nro }, { QStringLiteral(" - "), e.xCpl },
                 { QStringLiteral(" - "), e.xBairro }, { QStringLiteral(" - "), e.xMun } })
            if (!parte.isEmpty())
                end += sep + parte;
        F->mEndereco->Text = end;
        const QString nome = CFe().Dest.xNome;
        // The caption and the name are shown or hidden together, so a missing name leaves no lone
        // caption behind.
        F->lDestinatarioTitulo->Visible = !nome.isEmpty();
        F->lDestinatario->Visible = !nome.isEmpty();
        F->lDestinatario->Text = nome;
        return true;
    };
    r.Append(f.rlDadosEntrega);

    // Taxpayer notes
    f.rlObsContrib = r.NewBand(QStringLiteral("rlObsContrib"));
    f.rlObsContrib->Add(E::DottedLine);
    f.rlObsContrib->Add(E::Label, QStringLiteral("OBSERVAÇÕES DO CONTRIBUINTE"), 9, true, TRLAlign::Center);
    f.mObsContrib = f.rlObsContrib->Add(E::Memo, QString(), 9);
    std::tie(f.lTituloLei, f.lValorLei)
        = TituloValor(*f.rlObsContrib, QStringLiteral("Valor aproximado dos Tributos deste Cupom"), 9);
    f.lValorLei->Bold = true;
    f.lConformeLei = f.rlObsContrib->Add(E::Label, QStringLiteral("(Conforme Lei Fed. 12.741/2012)"), 9);
    f.lAsterisco = f.rlObsContrib->Add(E::Label, QStringLiteral("* Valor Aproximado dos Tributos dos Itens"), 9);
    // Either the free text or a tax amount is enough to show the band. The tax elements are hidden
    // separately when the amount is zero, so the free text can stand alone. The asterisk line
    // explains amounts in the item rows and therefore also needs the full form.
    f.rlObsContrib->BeforePrint = [this] {
        const dfeCFe::TCFe& c = CFe();
        F->mObsContrib->Text = QString(c.InfAdic.infCpl).replace(QLatin1Char(';'), QLatin1Char('\n'));
        // pLei12741, and inside it pAsterisco
        const bool lei = c.Total.vCFeLei12741.Raw() > 0;
        F->lValorLei->Text = Dinheiro(c.Total.vCFeLei12741);
        F->lTituloLei->Visible = F->lValorLei->Visible = F->lConformeLei->Visible = lei;
        F->lAsterisco->Visible = lei && !fResumido;
        return !c.InfAdic.infCpl.isEmpty() || lei;
    };
    r.Append(f.rlObsContrib);

    // Footer
    TReportBand* rod = r.NewBand(QStringLiteral("rlbRodape"));
    rod->Add(E::DottedLine);
    MontarBloco(*rod, f.venda, 150);
    f.mMsgAppQRCode = rod->Add(E::Memo, QString(), 9, false, TRLAlign::Center);
    f.mSwHouseSite = rod->Add(E::Memo, QString(), 8, false, TRLAlign::Center);
    // Its height is set from EspacoFinal just before printing.
    f.pEspacoFinal = rod->Add(E::Gap);
    rod->Add(E::DottedLine);
    r.Append(rod);
}

// Lays out the cancellation report in the same way, but without sub-details, as it lists neither
// items nor payments. One callback, rlCancelamentoBeforePrint, fills all the variable texts; the
// test band alone decides for itself whether it appears.
void TFscSATExtratoFortesFr::MontarCancelamento()
{
    TBandReport& r = rlCancelamento;
    Campos& f = *F;
    r.BeforePrint = [this] { rlCancelamentoBeforePrint(); };

    TReportBand* cab = r.NewBand(QStringLiteral("rlbCabecalhoCan"));
    f.imgLogoCan = cab->Add(E::Image);
    f.lNomeFantasiaCan = cab->Add(E::Memo, QString(), 16, true, TRLAlign::Center);
    f.lEnderecoCan = cab->Add(E::Memo, QString(), 9, false, TRLAlign::Center);
    f.lRazaoSocialCan = cab->Add(E::Memo, QString(), 9, false, TRLAlign::Center);
    f.lEmitCNPJ_IE_IMCan = cab->Add(E::Memo, QString(), 9, false, TRLAlign::Center);
    cab->Add(E::DottedLine);
    f.lNumeroExtratoCan = cab->Add(E::Label, kCaptionNumero, 11, true, TRLAlign::Center);
    cab->Add(E::Label, QStringLiteral("CUPOM FISCAL ELETRÔNICO - SAT"), 11, true, TRLAlign::Center);
    cab->Add(E::Label, QStringLiteral("CANCELAMENTO"), 11, true, TRLAlign::Center);
    r.Append(cab);

    f.rlbTesteCan = r.NewBand(QStringLiteral("rlbTesteCan"));
    f.rlbTesteCan->Add(E::Memo, QStringLiteral("\n= T E S T E =\n"), 11, true, TRLAlign::Center);
    for (int i = 0; i < 3; ++i)
        f.rlbTesteCan->Add(E::Label, QString(45, QLatin1Char('>')), 11, false, TRLAlign::Center);
    f.rlbTesteCan->BeforePrint = [this] { return CFe().ide.tpAmb == taHomologacao; };
    r.Append(f.rlbTesteCan);

    TReportBand* dados = r.NewBand(QStringLiteral("rlbDadosCupomCancelado"));
    dados->Add(E::DottedLine);
    dados->Add(E::Label, QStringLiteral("DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO"), 9, true, TRLAlign::Center);
    f.lCPF_CNPJCan = dados->Add(E::Label, kCaptionCPF, 9);
    f.lRazaoSocialNomeCanc = dados->Add(E::Memo, kCaptionNome, 9);
    f.lTotalCan = TituloValor(*dados, QStringLiteral("TOTAL R$"), 11, true).second;
    r.Append(dados);

    TReportBand* rod = r.NewBand(QStringLiteral("rlbCanRodape"));
    // This block shows the cancelled sale, and the one below the second title shows the
    // cancellation itself. Both stand on the same paper, so they need separate elements.
    MontarBloco(*rod, f.vendaCan, 133);
    rod->Add(E::DottedLine);
    rod->Add(E::Label, QStringLiteral("DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO"), 8, true, TRLAlign::Center);
    MontarBloco(*rod, f.canc, 150);
    f.mMsgAppQRCodeCanc = rod->Add(E::Memo, QString(), 9, false, TRLAlign::Center);
    f.mSwHouseSiteCanc = rod->Add(E::Memo, QString(), 8, false, TRLAlign::Center);
    f.pEspacoFinalCan = rod->Add(E::Gap);
    rod->Add(E::DottedLine);
    r.Append(rod);
}

// Puts street, number and complement on the first line, and district, city and CEP on the second.
// Rua A, 10 and Sala 2 give "Rua A, 10 - Sala 2"; an empty number or complement takes its
// separator with it. CEP is numeric, and zero means there is none.
QString TFscSATExtratoFortesFr::MontarEnderecoEmitente() const
{
    const dfeCFe::TenderEmit& e = CFe().Emit.EnderEmit;
    QString r = e.xLgr;
    if (!e.nro.isEmpty())
        r += QStringLiteral(", ") + e.nro;
    if (!e.xCpl.isEmpty())
        r += QStringLiteral(" - ") + e.xCpl;
    r += QLatin1Char('\n');
    if (!e.xBairro.isEmpty())
        r += e.xBairro;
    if (!e.xMun.isEmpty())
        r += QStringLiteral(" - ") + e.xMun;
    if (e.CEP != 0)
        r += QStringLiteral(" - ") + FormatarCEP(e.CEP);
    return r;
}

// The CNPJ is written in any case, while IE and IM lose their label as well when they are empty.
QString TFscSATExtratoFortesFr::MontarDocumentosEmitente() const
{
    const dfeCFe::TEmit& e = CFe().Emit;
    QString r = QStringLiteral("CNPJ:") + e.CNPJ;
    if (!e.IE.isEmpty())
        r += QStringLiteral(" IE:") + e.IE;
    if (!e.IM.isEmpty())
        r += QStringLiteral(" IM:") + e.IM;
    return r;
}

// The two callers hide the label when CNPJCPF is empty, so what the formatter makes of an empty
// text does not reach the paper.
QString TFscSATExtratoFortesFr::TextoConsumidor(const QString& Caption) const
{
    return Trocar(Caption, QStringLiteral("<CPF_CNPJ>"), FormatarCNPJouCPF(CFe().Dest.CNPJCPF));
}

// Prepares a run of the sale report: it resets the record indexes, rebuilds the notes list and
// fills the texts that do not vary from row to row.
void TFscSATExtratoFortesFr::rlVendaBeforePrint()
{
    const dfeCFe::TCFe& c = CFe();
    Campos& f = *F;
    fNumItem = fNumPagto = fNumObs = 0;
    // The list belongs to the form, so without clearing it a second run of the same report would
    // repeat the notes.
    fObsFisco.clear();
    for (int i = 0; i < c.InfAdic.obsFisco.Count(); ++i)
        fObsFisco << c.InfAdic.obsFisco.Items(i).xCampo + QLatin1Char('-') + c.InfAdic.obsFisco.Items(i).xTexto;
    // The notice follows the document's own notes. On its own it is enough to make the notes
    // section appear.
    if (c.Emit.cRegTrib == RTSimplesNacional)
        fObsFisco << QStringLiteral("ICMS a ser recolhido conforme LC 123/2006 - Simples Nacional");

    f.lNomeFantasia->Text = c.Emit.xFant;
    f.lRazaoSocial->Text = c.Emit.xNome;
    f.lEndereco->Text = MontarEnderecoEmitente();
    f.lEmitCNPJ_IE_IM->Text = MontarDocumentosEmitente();
    f.imgLogo->Picture = fFscSATExtrato->PictureLogo();
    // A test document shows zeros in place of its number. A real number is written without leading
    // zeros.
    const QString numero = c.ide.tpAmb == taHomologacao ? QStringLiteral("000000") : QString::number(c.ide.nCFe);
    f.lNumeroExtrato->Text = Trocar(kCaptionNumero, QStringLiteral("<NUMERO>"), numero);

    // lCPF_CNPJBeforePrint, lRazaoSocialNomeBeforePrint
    f.lCPF_CNPJ->Text = TextoConsumidor(kCaptionCPF);
    f.lCPF_CNPJ->Visible = !c.Dest.CNPJCPF.isEmpty();
    f.lRazaoSocialNome->Text = Trocar(kCaptionNome, QStringLiteral("<xNome>"), c.Dest.xNome);
    // Trimmed before the test, so a name made only of spaces hides the line as well.
    f.lRazaoSocialNome->Visible = !c.Dest.xNome.trimmed().isEmpty();

    PreencherBloco(f.venda, c.ide.nserieSAT, c.ide.DataHora(), c.infCFe.ID, c.Total.vCFe.ToDouble(), c.Dest.CNPJCPF,
        c.ide.assinaturaQRCODE);
    f.mMsgAppQRCode->Text = fFscSATExtrato->MsgAppQRCode;
    // Empty entries are left out before joining, so one missing text does not leave a blank line.
    QStringList sw;
    for (const QString& s : { fFscSATExtrato->SoftwareHouse, fFscSATExtrato->Site })
        if (!s.isEmpty())
            sw << s;
    f.mSwHouseSite->Text = sw.join(QLatin1Char('\n'));
    f.pEspacoFinal->Height = fFscSATExtrato->EspacoFinal;
}

// Draws on two documents: issuer, consumer and total come from the sale c, while the extract
// number comes from the cancellation k. Both must be set before the report runs, as neither is
// tested for null here.
void TFscSATExtratoFortesFr::rlCancelamentoBeforePrint()
{
    const dfeCFe::TCFe& c = CFe();
    const dfeCFeCanc::TCFeCanc& k = *fFscSATExtrato->CFeCanc();
    Campos& f = *F;
    f.lNomeFantasiaCan->Text = c.Emit.xFant;
    f.lRazaoSocialCan->Text = c.Emit.xNome;
    f.lEnderecoCan->Text = MontarEnderecoEmitente();
    f.lEmitCNPJ_IE_IMCan->Text = MontarDocumentosEmitente();
    f.imgLogoCan->Picture = fFscSATExtrato->PictureLogo();
    const QString numero = c.ide.tpAmb == taHomologacao ? QStringLiteral("000000") : QString::number(k.ide.nCFe);
    f.lNumeroExtratoCan->Text = Trocar(kCaptionNumero, QStringLiteral("<NUMERO>"), numero);
    f.lCPF_CNPJCan->Text = TextoConsumidor(kCaptionCPF);
    f.lCPF_CNPJCan->Visible = !c.Dest.CNPJCPF.isEmpty();
    f.lRazaoSocialNomeCanc->Text = Trocar(kCaptionNome, QStringLiteral("<xNome>"), c.Dest.xNome);
    f.lRazaoSocialNomeCanc->Visible = !c.Dest.xNome.trimmed().isEmpty();
    f.lTotalCan->Text = Dinheiro(c.Total.vCFe);
    // The first call identifies the cancelled sale and the second the cancellation, each with its
    // own key, time, total and signature for the QR code.
    PreencherBloco(f.vendaCan, c.ide.nserieSAT, c.ide.DataHora(), c.infCFe.ID, c.Total.vCFe.ToDouble(), c.Dest.CNPJCPF,
        c.ide.assinaturaQRCODE);
    PreencherBloco(f.canc, k.ide.nserieSAT, k.ide.DataHora(), k.infCFe.ID, k.Total.vCFe.ToDouble(), k.Dest.CNPJCPF,
        k.ide.assinaturaQRCODE);
    f.mMsgAppQRCodeCanc->Text = fFscSATExtrato->MsgAppQRCode;
    QStringList sw;
    for (const QString& s : { fFscSATExtrato->SoftwareHouse, fFscSATExtrato->Site })
        if (!s.isEmpty())
            sw << s;
    f.mSwHouseSiteCanc->Text = sw.join(QLatin1Char('\n'));
    f.pEspacoFinalCan->Height = fFscSATExtrato->EspacoFinal;
}

// Fills the row for the item that fNumItem points to, which the sub-detail's DataRecord has set.
// In the short form it declines the band before reading the item.
bool TFscSATExtratoFortesFr::rlbDetItemBeforePrint()
{
    if (fResumido)
        return false;
    const dfeCFe::TDetCollectionItem& d = CFe().Det.Items(fNumItem);
    const dfeCFe::TProd& p = d.Prod;
    Campos& f = *F;
    f.lSequencia->Text = QString::number(d.nItem).rightJustified(3, QLatin1Char('0'));
    // Builds the text between the item number and the total as one string for the memo. Items
    // flagged EhCombustivel show the unit price with three decimals whatever Mask_vUnCom says.
    QString linha = p.cProd.trimmed() + QLatin1Char(' ') + p.xProd.trimmed() + QLatin1Char(' ')
        + Dinheiro(p.qCom, fFscSATExtrato->Mask_qCom) + QLatin1Char(' ') + p.uCom.trimmed() + QStringLiteral(" X ")
        + Dinheiro(p.vUnCom, p.EhCombustivel ? QStringLiteral(",0.000") : fFscSATExtrato->Mask_vUnCom)
        + QLatin1Char(' ');
    // The tax amount is added in brackets only when it is above zero, so other items show no empty
    // brackets.
    if (d.Imposto.vItem12741.Raw() > 0)
        linha += QLatin1Char('(') + Dinheiro(d.Imposto.vItem12741) + QStringLiteral(") ");
    f.mLinhaItem->Text = linha;
    f.lTotalItem->Text = Dinheiro(p.vProd);
    return true;
}
