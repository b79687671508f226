/*
 * Composes the extract of a sale or of its cancellation as lines of printer tags and hands them to
 * the printer component. Each public print method passes its arguments to the base class, makes
 * sure the printer is on, lets the Montar methods append their sections to FBuffer in paper order,
 * and sends the buffer. MontarCabecalho must run first, because it empties FBuffer and resets the
 * title flag shared by the taxpayer notes. The printer must be set before anything is composed,
 * since line widths, the barcode tag and the cut depend on it.
 */
#include "fiscal/sat/FscSATExtratoESCPOS.h"

#include "fiscal/sat/FscSATResposta.h"
#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/dfeCFeCanc.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeConversao.h"
#include "fiscal/xml/dfeFormatoImpresso.h"
#include "platform/sys/Format.h"
#include "printing/FscPosPrinter.h"

#include <cmath>

using namespace extrato;

TFscSATExtratoESCPOS::TFscSATExtratoESCPOS(TComponent* AOwner)
    : TFscSATExtratoClass(AOwner)
{
}

TFscSATExtratoESCPOS::~TFscSATExtratoESCPOS() = default;

int TFscSATExtratoESCPOS::ColunasNormal() const
{
    return FPosPrinter->ColunasFonteNormal();
}

int TFscSATExtratoESCPOS::ColunasCondensada() const
{
    return FPosPrinter->ColunasFonteCondensada();
}

// Picks the subset C tag unless the printer lists it as unsupported. The list is searched with the
// angle brackets, but the name returned has none, because MontarCodBarras adds them for the
// opening and closing tags.
QString TFscSATExtratoESCPOS::TagCodBarras() const
{
    return FPosPrinter->TagsNaoSuportadas().contains(QStringLiteral("<code128c>")) ? QStringLiteral("code128")
                                                                                   : QStringLiteral("code128c");
}

// Falls back to the bare key when the grouped one would not fit a condensed line. A grouped text
// of 54 characters is kept on 56 columns but replaced on 48; an exact fit still counts as fitting.
QString TFscSATExtratoESCPOS::TextoChave(const QString& Chave) const
{
    const QString grupos = FormatarChaveAcesso(Chave);
    return grupos.size() > ColunasCondensada() ? Chave : grupos;
}

void TFscSATExtratoESCPOS::MontarCabecalho(bool Cancelamento)
{
    // A failed print leaves its lines in FBuffer, so the buffer and the title flag are both reset
    // here. Otherwise the next extract would begin with old lines or lack the title of its
    // taxpayer notes.
    FBuffer.clear();
    FTituloObsContribuinte = false;
    const dfeCFe::TCFe& cfe = *CFe();
    const dfeCFe::TEmit& emi = cfe.Emit;
    const dfeCFe::TenderEmit& ender = emi.EnderEmit;

    FBuffer << QStringLiteral("</zera></ce></logo>");
    FBuffer << QStringLiteral("<n>") + emi.xFant + QStringLiteral("</n>");
    FBuffer << QStringLiteral("<c>") + emi.xNome;
    FBuffer << ender.xLgr.trimmed() + ' ' + ender.nro.trimmed() + ' ' + ender.xCpl.trimmed() + ' '
            + ender.xBairro.trimmed() + '-' + ender.xMun.trimmed() + '-' + FormatarCEP(ender.CEP);
    FBuffer << QStringLiteral("</ae><c>CNPJ:") + FormatarCNPJ(emi.CNPJ) + QStringLiteral(" IE:") + emi.IE.trimmed()
            + QStringLiteral(" IM:") + emi.IM.trimmed();
    FBuffer << QStringLiteral("</linha_simples>");
    // A test document shows a fixed number and warning rows instead of its own number. The rows of
    // > follow the normal font's column count.
    if (cfe.ide.tpAmb == taHomologacao) {
        FBuffer << QStringLiteral("</fn></ce><n>Extrato No. 000000");
        FBuffer << QStringLiteral("CUPOM FISCAL ELETRÔNICO - SAT</n>");
        FBuffer << QStringLiteral(" ") << QStringLiteral(" = T E S T E =") << QStringLiteral(" ");
        for (int i = 0; i < 3; ++i)
            FBuffer << QString(ColunasNormal(), QLatin1Char('>'));
    } else {
        // A cancellation has its own number, and the header shows that one, not the number of the
        // cancelled sale. Padding fills up to six digits, so 1234 becomes 001234; a longer number
        // is kept whole.
        const int nCFe = Cancelamento ? CFeCanc()->ide.nCFe : cfe.ide.nCFe;
        FBuffer << QStringLiteral("</fn></ce><n>Extrato No. ") + QString::number(nCFe).rightJustified(6, '0');
        FBuffer << QStringLiteral("CUPOM FISCAL ELETRÔNICO - SAT</n>");
    }
    FBuffer << QStringLiteral("</linha_simples>");
    const QString doc = cfe.Dest.CNPJCPF.trimmed();
    FBuffer << QStringLiteral("</ae><c>CPF/CNPJ do Consumidor: ")
            + (doc.isEmpty() ? QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO") : FormatarCNPJouCPF(cfe.Dest.CNPJCPF));
    if (!cfe.Dest.xNome.trimmed().isEmpty())
        FBuffer << QStringLiteral("Razão Social/Nome: ") + cfe.Dest.xNome;
}

void TFscSATExtratoESCPOS::MontarItens()
{
    const int C = ColunasCondensada();
    FBuffer << QStringLiteral("</ae><c></linha_simples>");
    FBuffer << Justificar(QStringLiteral("#|COD|DESC|QTD|UN|VL UN R$|(VLTR R$)*|VL ITEM R$"), C);
    FBuffer << QStringLiteral("</linha_simples>");

    const QString marcador = QStringLiteral("[DesProd]");
    for (int i = 0; i < CFe()->Det.Count(); ++i) {
        const dfeCFe::TDetCollectionItem& det = CFe()->Det.Items(i);
        const dfeCFe::TProd& p = det.Prod;
        const QString numero = QString::number(det.nItem).rightJustified(3, '0');
        // A blank EAN falls back to cProd even when the option is on.
        const QString codigo
            = UsaCodigoEanImpressao && !p.cEAN.trimmed().isEmpty() ? p.cEAN.trimmed() : p.cProd.trimmed();
        const QString descricao = p.xProd.trimmed();
        const double q = p.qCom.ToDouble();
        // Raw() counts ten-thousandths, so a remainder of zero means a whole quantity: 30000
        // prints as 3, while 25000, which is 2.5, goes through the quantity mask.
        const QString quantidade
            = p.qCom.Raw() % 10000 == 0 ? QString::number(p.qCom.Raw() / 10000) : Dinheiro(q, Mask_qCom);
        const QString unidade = p.uCom.trimmed();
        const QString unitario = Dinheiro(p.vUnCom, p.EhCombustivel ? QStringLiteral(",0.000") : Mask_vUnCom);
        // Without a tax amount a space remains, because in the one-line form this text is all that
        // separates the unit price from the total.
        const QString imposto = det.Imposto.vItem12741.Raw() > 0
            ? QStringLiteral(" (") + Dinheiro(det.Imposto.vItem12741) + QStringLiteral(") ")
            : QStringLiteral(" ");
        const QString total = Dinheiro(p.vProd);

        if (ImprimeEmUmaLinha) {
            QString linha = numero + ' ' + codigo + ' ' + marcador + ' ' + quantidade + ' ' + unidade
                + QStringLiteral(" X ") + unitario + imposto + total;
            // The description gets the room the other columns leave. With 48 columns, a
            // 35-character line and the 9-character marker, w is 48 - 35 + 9 = 22, and the
            // finished line is 35 - 9 + 22 = 48. When w is zero or less the description is
            // dropped. The tags are put in front afterwards, so that they are not counted as
            // columns.
            const int w = C - int(linha.size()) + int(marcador.size());
            linha.replace(marcador, w > 0 ? PadRight(descricao, w) : QString());
            FBuffer << QStringLiteral("</ae><c>") + linha;
        } else {
            FBuffer << QStringLiteral("</ae><c>") + numero + ' ' + codigo + ' ' + descricao;
            FBuffer << QStringLiteral("</ae><c>")
                    + Justificar(PadRight(quantidade, 15) + ' ' + PadRight(unidade, 6) + QStringLiteral(" X ")
                            + PadRight(unitario, 13) + '|' + imposto + total,
                        C);
        }

        // The masks carry the sign, since the amounts themselves are positive here. A discount of
        // 2 on an item of 10 shows as minus 2, followed by the net 8.
        if (ImprimeDescAcrescItem) {
            if (p.vDesc.Raw() > 0)
                FBuffer << QStringLiteral("</ae><c>")
                        + Justificar(QStringLiteral("desconto ")
                                + PadLeft(Dinheiro(p.vDesc, QStringLiteral("-,0.00")), 15) + '|'
                                + Dinheiro(p.vProd - p.vDesc),
                            C);
            if (p.vOutro.Raw() > 0)
                FBuffer << QStringLiteral("</ae><c>")
                        + Justificar(QStringLiteral("acréscimo ")
                                + PadLeft(Dinheiro(p.vOutro, QStringLiteral("+,0.00")), 15) + '|'
                                + Dinheiro(p.vProd + p.vOutro),
                            C);
        }
        const dfeCFe::TISSQN& iss = det.Imposto.ISSQN;
        if (iss.vDeducISSQN.Raw() > 0) {
            FBuffer << Justificar(
                QStringLiteral("Dedução para ISSQN|") + Dinheiro(iss.vDeducISSQN, QStringLiteral("-,0.00")), C);
            FBuffer << Justificar(QStringLiteral("Base de cálculo ISSQN|") + Dinheiro(iss.vBC), C);
        }
    }
}

// Adds the discount in ICMSTot to the one given on the subtotal, and does the same for surcharges,
// so discounts of 2 and 3 become one line of 5. The short form leaves these lines out but keeps
// the total.
void TFscSATExtratoESCPOS::MontarTotais(bool Resumido)
{
    const int C = ColunasCondensada();
    const dfeCFe::TTotal& t = CFe()->Total;
    const Currency D = t.ICMSTot.vDesc + t.DescAcrEntr.vDescSubtot;
    const Currency A = t.ICMSTot.vOutro + t.DescAcrEntr.vAcresSubtot;
    if (!Resumido) {
        // The subtotal appears only if a discount or surcharge stands between it and the total.
        if (D.Raw() > 0 || A.Raw() > 0)
            FBuffer << QStringLiteral("<c>") + Justificar(QStringLiteral("Subtotal|") + Dinheiro(t.ICMSTot.vProd), C);
        if (D.Raw() > 0)
            FBuffer << QStringLiteral("<c>")
                    + Justificar(QStringLiteral("Descontos|") + Dinheiro(D, QStringLiteral("-,0.00")), C);
        if (A.Raw() > 0)
            FBuffer << QStringLiteral("<c>")
                    + Justificar(QStringLiteral("Acréscimos|") + Dinheiro(A, QStringLiteral("+,0.00")), C);
    }
    // The expanded font has its own column count, so this line must be justified to that width and
    // not to C.
    FBuffer << QStringLiteral("</ae></fn><e>")
            + Justificar(QStringLiteral("TOTAL R$|") + Dinheiro(t.vCFe), FPosPrinter->ColunasFonteExpandida())
            + QStringLiteral("</e>");
}

void TFscSATExtratoESCPOS::MontarPagamentos()
{
    const int C = ColunasCondensada();
    const dfeCFe::TMPCollection& pagto = CFe()->Pagto;
    for (int i = 0; i < pagto.Count(); ++i)
        FBuffer << QStringLiteral("<c>")
                + Justificar(CodigoMPToDescricao(pagto.Items(i).cMP) + '|' + Dinheiro(pagto.Items(i).vMP), C);
    if (pagto.vTroco.Raw() > 0)
        FBuffer << QStringLiteral("<c>") + Justificar(QStringLiteral("Troco R$|") + Dinheiro(pagto.vTroco), C);
}

void TFscSATExtratoESCPOS::MontarObsFisco()
{
    const dfeCFe::TCFe& cfe = *CFe();
    const bool simples = cfe.Emit.cRegTrib == RTSimplesNacional;
    // The blank line that sets the notes apart is written only if a note follows, and the Simples
    // Nacional notice counts as one even when obsFisco is empty.
    if (cfe.InfAdic.obsFisco.Count() > 0 || simples)
        FBuffer << QStringLiteral("<c> ");
    if (simples)
        FBuffer << QStringLiteral("<c>ICMS a ser recolhido conforme LC 123/2006 - Simples Nacional");
    for (int i = 0; i < cfe.InfAdic.obsFisco.Count(); ++i) {
        const auto& obs = cfe.InfAdic.obsFisco.Items(i);
        FBuffer << QStringLiteral("<c>") + obs.xCampo + '-' + obs.xTexto;
    }
}

void TFscSATExtratoESCPOS::MontarEntrega()
{
    const dfeCFe::TEntrega& e = CFe()->Entrega;
    const QStringList partes
        = { e.xLgr.trimmed(), e.nro.trimmed(), e.xCpl.trimmed(), e.xBairro.trimmed(), e.xMun.trimmed() };
    // With every address part blank the whole section is skipped; the consumer's name alone does
    // not bring it up.
    if (partes.join(QString()).isEmpty())
        return;
    FBuffer << QStringLiteral("</fn></linha_simples>") << QStringLiteral("DADOS PARA ENTREGA");
    FBuffer << QStringLiteral("<c>") + partes.join(QLatin1Char(' '));
    FBuffer << CFe()->Dest.xNome;
}

// The free text and the tax amount each need this title. The flag lets both ask for it while it is
// printed once; MontarCabecalho clears it for the next extract.
void TFscSATExtratoESCPOS::MontarTituloObsContribuinte()
{
    if (FTituloObsContribuinte)
        return;
    FTituloObsContribuinte = true;
    FBuffer << QStringLiteral("</fn></linha_simples>") << QStringLiteral("OBSERVAÇÕES DO CONTRIBUINTE");
}

void TFscSATExtratoESCPOS::MontarObsContribuinte(bool Resumido)
{
    const dfeCFe::TCFe& cfe = *CFe();
    const QString infCpl = cfe.InfAdic.infCpl.trimmed();
    if (!infCpl.isEmpty()) {
        MontarTituloObsContribuinte();
        FBuffer << QStringLiteral("<c>") + QString(infCpl).replace(QLatin1Char(';'), QLatin1Char('\n'));
    }
    if (cfe.Total.vCFeLei12741.Raw() > 0) {
        MontarTituloObsContribuinte();
        // Explains the bracketed amounts beside the items, which the short form does not print.
        if (!Resumido)
            FBuffer << QStringLiteral("<c>*Valor aproximado dos tributos do item");
        FBuffer << QStringLiteral("<c>")
                + Justificar(QStringLiteral("Valor aproximado dos tributos deste cupom R$ |<n>")
                        + Dinheiro(cfe.Total.vCFeLei12741),
                    ColunasCondensada());
        // Closes the <n> opened in the entry before, so the two entries must stay together and in
        // this order.
        FBuffer << QStringLiteral("</n>(conforme Lei Fed. 12.741/2012)");
    }
}

// Prints the key as one barcode or as two of 22 digits, which cover a 44-digit key. rSim and rNao
// decide alone. With rAuto a single line needs the subset C tag and either the caller's demand or
// enough width: 44 characters need at least 46 normal columns.
void TFscSATExtratoESCPOS::MontarCodBarras(const QString& Chave, bool UmaLinhaSempreEmCode128c)
{
    const QString tag = TagCodBarras();
    const bool code128c = tag == QLatin1String("code128c");
    bool umaLinha = ImprimeChaveEmUmaLinha == rSim;
    if (ImprimeChaveEmUmaLinha == rAuto && code128c)
        umaLinha = UmaLinhaSempreEmCode128c || ColunasNormal() - 2 >= Chave.size();
    auto linha
        = [&tag](const QString& digitos) { return '<' + tag + '>' + digitos + QStringLiteral("</") + tag + '>'; };
    if (umaLinha)
        FBuffer << linha(Chave);
    else
        FBuffer << linha(Chave.mid(0, 22)) << linha(Chave.mid(22, 22));
}

// Sets type 2 and error level 0 for this code, then emits the printer's configured values again.
// Without that second half, QR codes later in the tag stream would inherit the settings made here.
QString TFscSATExtratoESCPOS::LinhaQRCode(const QString& Conteudo) const
{
    TFscConfigQRCode& qr = FPosPrinter->ConfigQRCode();
    return QStringLiteral("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode>") + Conteudo
        + QStringLiteral("</qrcode><qrcode_tipo>") + QString::number(qr.Tipo())
        + QStringLiteral("</qrcode_tipo><qrcode_error>") + QString::number(qr.ErrorLevel())
        + QStringLiteral("</qrcode_error>");
}

void TFscSATExtratoESCPOS::MontarCorte()
{
    FBuffer << (FPosPrinter->CortaPapel() ? QStringLiteral("</corte_total>") : QStringLiteral("</pular_linhas>"));
}

// On a cancellation this is only the middle of the paper, so the caller asks for no cut, and the
// application message is left to MontarDadosCancelamento.
void TFscSATExtratoESCPOS::MontarRodape(bool CortarPapel, bool Cancelamento)
{
    const dfeCFe::TCFe& cfe = *CFe();
    const int C = ColunasCondensada();
    FBuffer << QStringLiteral("</fn></linha_simples>");
    if (Cancelamento)
        FBuffer << QStringLiteral("</ce><n>DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO</n>");
    FBuffer << QStringLiteral("</ce>SAT No. <n>") + QString::number(cfe.ide.nserieSAT) + QStringLiteral("</n>");
    FBuffer << DataHora(cfe.ide.DataHora());
    // The key is written as text only when the barcode is not set to show it, which avoids
    // printing it twice.
    if (!FPosPrinter->ConfigBarras().MostrarCodigo)
        FBuffer << QStringLiteral("<c>") + TextoChave(cfe.infCFe.ID) + QStringLiteral("</fn>");
    MontarCodBarras(cfe.infCFe.ID, false);
    if (ImprimeQRCode)
        FBuffer << LinhaQRCode(CalcularConteudoQRCode(cfe.infCFe.ID, cfe.ide.DataHora(), cfe.Total.vCFe.ToDouble(),
            cfe.Dest.CNPJCPF.trimmed(), cfe.ide.assinaturaQRCODE));
    if (!Cancelamento) {
        if (!MsgAppQRCode.isEmpty())
            FBuffer << QStringLiteral("</ce><c>") + QuebrarLinhas(MsgAppQRCode, C);
        if (!SoftwareHouse.isEmpty() || !Site.isEmpty())
            FBuffer << QStringLiteral("</linha_simples>");
        if (!SoftwareHouse.isEmpty())
            FBuffer << QStringLiteral("</ce><c>") + SoftwareHouse;
        if (!Site.isEmpty())
            FBuffer << QStringLiteral("</ce><c>") + Site;
    }
    if (CortarPapel)
        MontarCorte();
}

// Closes the paper of a cancellation and makes the cut that MontarRodape was told to leave out.
// Under rAuto the key goes on one line whenever subset C is available, whatever the width.
void TFscSATExtratoESCPOS::MontarDadosCancelamento()
{
    const dfeCFeCanc::TCFeCanc& canc = *CFeCanc();
    FBuffer << QStringLiteral("</fn></linha_simples>");
    FBuffer << QStringLiteral("</ce><n>DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO</n>");
    FBuffer << QStringLiteral("</ce>SAT No. <n>") + QString::number(CFe()->ide.nserieSAT) + QStringLiteral("</n>");
    FBuffer << DataHora(canc.ide.DataHora());
    if (!FPosPrinter->ConfigBarras().MostrarCodigo)
        FBuffer << QStringLiteral("<c>") + TextoChave(canc.infCFe.ID) + QStringLiteral("</fn>");
    MontarCodBarras(canc.infCFe.ID, true);
    if (ImprimeQRCode)
        FBuffer << LinhaQRCode(CalcularConteudoQRCode(canc.infCFe.ID, canc.ide.DataHora(), canc.Total.vCFe.ToDouble(),
            canc.Dest.CNPJCPF.trimmed(), canc.ide.assinaturaQRCODE));
    if (!MsgAppQRCode.isEmpty())
        FBuffer << QStringLiteral("</ce><c>") + QuebrarLinhas(MsgAppQRCode, ColunasCondensada());
    MontarCorte();
}

// The Montar methods use FPosPrinter without testing it and rely on the check made here. The guard
// is built after Ativar() returns, so a failed activation is not followed by Desativar(). A null
// guard does nothing, because unique_ptr does not run its deleter on null.
TFscSATExtratoESCPOS::TDesligaPosPrinter TFscSATExtratoESCPOS::PrepararPosPrinter()
{
    if (!FPosPrinter)
        throw EFscSATErro(QStringLiteral("Componente PosPrinter não associado"));
    // Left as it was found: a printer switched on here and left on would take the next extract
    // into the same file, after this one.
    if (FPosPrinter->Ativo())
        return TDesligaPosPrinter(nullptr);
    FPosPrinter->Ativar();
    return TDesligaPosPrinter(FPosPrinter.data());
}

// Serves as a deleter but frees nothing, as the printer is not owned. It runs from a destructor,
// where an escaping exception would end the program.
void TFscSATExtratoESCPOS::DesligaPosPrinter::operator()(TFscPosPrinter* Impressora) const
{
    try {
        Impressora->Desativar();
    } catch (const std::exception&) {
        // Switching off never hides what the printing itself did or raised.
    }
}

void TFscSATExtratoESCPOS::EnviarBuffer()
{
    for (int i = 0; i < NumCopias(); ++i) {
        FPosPrinter->Buffer().AddStrings(FBuffer);
        FPosPrinter->Imprimir(QString(), false, true, true, 1);
    }
    // Reached only when every copy went through; an exception in the loop leaves the lines
    // readable through Buffer().
    FBuffer.clear();
}

// The sections read the sale through CFe(), not through ACFe, hence the base call first. The guard
// lives to the end of the method, so a printer switched on here goes off after EnviarBuffer or
// when an exception leaves the method.
void TFscSATExtratoESCPOS::ImprimirExtrato(dfeCFe::TCFe* ACFe)
{
    TFscSATExtratoClass::ImprimirExtrato(ACFe);
    const auto desliga = PrepararPosPrinter();
    MontarCabecalho(false);
    MontarItens();
    MontarTotais(false);
    MontarPagamentos();
    MontarObsFisco();
    MontarEntrega();
    MontarObsContribuinte(false);
    MontarRodape(true, false);
    EnviarBuffer();
}

// Skips the items, and passes true so that the totals and notes drop the lines that go with them.
void TFscSATExtratoESCPOS::ImprimirExtratoResumido(dfeCFe::TCFe* ACFe)
{
    TFscSATExtratoClass::ImprimirExtratoResumido(ACFe);
    const auto desliga = PrepararPosPrinter();
    MontarCabecalho(false);
    MontarTotais(true);
    MontarPagamentos();
    MontarObsFisco();
    MontarEntrega();
    MontarObsContribuinte(true);
    MontarRodape(true, false);
    EnviarBuffer();
}

// Puts the cancelled sale and its cancellation on one piece of paper, without items, payments or
// notes.
void TFscSATExtratoESCPOS::ImprimirExtratoCancelamento(dfeCFe::TCFe* ACFe, dfeCFeCanc::TCFeCanc* ACFeCanc)
{
    TFscSATExtratoClass::ImprimirExtratoCancelamento(ACFe, ACFeCanc);
    const auto desliga = PrepararPosPrinter();
    MontarCabecalho(true);
    MontarTotais(true);
    MontarRodape(false, true);
    MontarDadosCancelamento();
    EnviarBuffer();
}
