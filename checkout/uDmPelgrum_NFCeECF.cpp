// The NFC-e's text receipt and the re-issue of a pending order, both on the fiscal printer.

#include "checkout/uDmPelgrum_NFCeECF.h"

#include "catalog/uDmProdutos.h"
#include "checkout/uFechamentoVenda.h"
#include "checkout/uLancamentosVenda.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/nfce/FscNFe.h"
#include "platform/comp/FscECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

namespace nfceecf {

namespace {

// 48 dashes set the width of the receipt. The three title lines are padded by hand to the same 48
// characters, so a change here has to be carried over to them.
const QString kSeparadorNFCe(48, QLatin1Char('-'));

QString Dinheiro(double v)
{
    return FormataValorEsquerda(10, 2, v);
}

// The unidentified consumer's placeholder names nobody, as in the note itself.
bool ConsumidorIdentificado(const QString& cnpjcpf)
{
    // Punctuation is stripped before the comparison, so a placeholder stored as 111.111.111-11 is
    // recognised as well as the bare digits. A blank document also counts as unidentified.
    const QString d = SomenteNumeros(cnpjcpf);
    return !d.isEmpty() && d != QLatin1String("11111111111");
}

// The order's items in their numbering while in scope: the dataset's query has no order of its own.
class TItensEmOrdem {
public:
    // Create it before calling First() on the dataset and keep it alive for the whole loop. It
    // only borrows the dataset, which has to outlive it.
    explicit TItensEmOrdem(TClientDataSet* itens)
        : FItens(itens)
        , FAntes(itens->IndexFieldNames())
    {
        FItens->SetIndexFieldNames(QStringLiteral("NUM_ITEM"));
    }
    // The earlier index comes back on each way out of the scope, a return or an exception
    // included, so other users of the shared dataset find their own order again.
    ~TItensEmOrdem() { FItens->SetIndexFieldNames(FAntes); }
    // A copy would put the old index back when it died, while the original still relied on
    // NUM_ITEM.
    TItensEmOrdem(const TItensEmOrdem&) = delete;
    TItensEmOrdem& operator=(const TItensEmOrdem&) = delete;

private:
    TClientDataSet* FItens;
    QString FAntes;
};

} // namespace

QString EnderecoConsultaNFCe(TDmPelgrum& dm)
{
    // AM and RS in sUFWSAux win. Any other value there is ignored in favour of gUFAlternada, and
    // when that is blank, of the company's own state. So " rs " gives RS, while "SP" with
    // gUFAlternada blank gives CdsEmpresaUF. The company row must therefore be loaded before the
    // call, as LinhasGerencialNFCe does.
    QString uf = dm.sUFWSAux.trimmed().toUpper();
    if (uf != QLatin1String("AM") && uf != QLatin1String("RS"))
        uf = dm.PAFECF->gUFAlternada.trimmed().isEmpty() ? dm.CdsEmpresaUF->AsString().trimmed()
                                                         : dm.PAFECF->gUFAlternada.trimmed();
    try {
        // In this module sAmbiente 1 means the test environment, the same reading that prints the
        // "homologação" notice on the receipt. The tpAmb code of the NF-e layout runs the other
        // way, with 1 for production, so the two must not be mixed.
        return DmFsc->FscNFe1->GetURLConsultaNFCe(UFtoCUF(uf), dm.sAmbiente == 1 ? taHomologacao : taProducao);
    } catch (const Exception&) {
        // A state the table does not know leaves the line blank rather than the receipt unprinted.
        return QString();
    }
}

QStringList LinhasGerencialNFCe(TDmPelgrum& dm, int pIDPedido)
{
    // Loading the order replaces whatever order the shared module held, and the item, payment and
    // company rows loaded next belong to the same receipt. An empty result is the signal on which
    // EmitereGerecialNFCe opens no report.
    if (!dm.Dados_Pedido(pIDPedido, 0) || dm.CdsPedidos->IsEmpty())
        return {};
    dm.Dados_PedidoItens(pIDPedido);
    dm.Dados_PedidoFP(pIDPedido, false);
    dm.Dados_Empresa(gIDEmpresa);

    QStringList l;
    auto sep = [&l] { l << kSeparadorNFCe; };
    auto empresa = [](TField* f) { return f->AsString().trimmed(); };
    l << dm.CdsEmpresaRAZAO_SOCIAL->AsString()
      << QStringLiteral("CNPJ: ") + empresa(dm.CdsEmpresaCNPJ_CPF) + QStringLiteral(" - IE: ")
            + empresa(dm.CdsEmpresaINSCRICAO_RG)
      << empresa(dm.CdsEmpresaENDERECO) + QStringLiteral(", ") + empresa(dm.CdsEmpresaNUMERO) + QStringLiteral(" - ")
            + empresa(dm.CdsEmpresaBAIRRO)
      << empresa(dm.CdsEmpresaCIDADE) + QStringLiteral(" - ") + dm.CdsEmpresaUF->AsString();
    sep();
    l << QStringLiteral("        DANFE NFC-e Documento auxiliar          ")
      << QStringLiteral("     da Nota Fiscal de Consumidor Eletrônica    ")
      << QStringLiteral("  Não permite aproveitamento de crédido do ICMS ");
    sep();
    l << QStringLiteral("Código  Descrição") << QStringLiteral("   Quant.    Und.        Vl.Unit        Vl.Total");
    sep();

    int itens = 0;
    // The guard stays in force until the function returns, so the items are walked by NUM_ITEM and
    // the old index is restored only after the last line is built.
    const TItensEmOrdem ordem(dm.CdsPedidoItens);
    for (dm.CdsPedidoItens->First(); !dm.CdsPedidoItens->Eof(); dm.CdsPedidoItens->Next()) {
        // Only an explicit "N" is printed; a blank flag is left out just like a cancelled item.
        // The counter is raised after this test, so the total of items agrees with the items
        // listed above it.
        if (dm.CdsPedidoItensCANCELADO->AsString() != QLatin1String("N"))
            continue;
        ++itens;
        // A 13-digit code, the 3 characters of the dash and 29 of description make 45, which fits
        // the 48 columns. A longer cut could push the line past the paper's width.
        l << dm.CdsPedidoItensEAN13->AsString() + QStringLiteral(" - ")
                + dm.CdsPedidoItensDESCRICAO->AsString().left(29)
          << QStringLiteral("   ") + FormataValorEsquerda(8, 3, dm.CdsPedidoItensQUANTIDADE->AsFloat())
                + QStringLiteral("   ") + dm.CdsPedidoItensUNIDADE->AsString() + QStringLiteral("   ")
                + FormataValorEsquerda(8, 2, dm.CdsPedidoItensVALOR->AsFloat()) + QStringLiteral("   ")
                + FormataValorEsquerda(8, 2, dm.CdsPedidoItensVALOR_TOTAL->AsFloat());
    }
    sep();
    // The four "Valor" labels are dotted out to 20 characters each, so their amounts start in the
    // same column. A reworded label needs the same length.
    l << QStringLiteral("QTD. Total de itens: ") + QString::number(itens)
      << QStringLiteral("Valor dos produtos: ") + Dinheiro(dm.CdsPedidosVALOR->AsFloat())
      << QStringLiteral("Valor Desconto....: ") + Dinheiro(dm.CdsPedidosDESCONTO->AsFloat())
      << QStringLiteral("Valor Acrescimos..: ") + Dinheiro(dm.CdsPedidosACRESCIMO->AsFloat())
      << QStringLiteral("Valor total NFCe..: ") + Dinheiro(dm.CdsPedidosVALOR_TOTAL->AsFloat()) << QString()
      << QStringLiteral("FORMA DE PAGAMENTO");

    // Each payment row carries its own change, so the change is added up over the rows and shown
    // once. Rows with 5.00 and 0 give a single line of 5.00; a sum of zero gives no line.
    Currency troco(0);
    for (dm.CdsPedidoFP->First(); !dm.CdsPedidoFP->Eof(); dm.CdsPedidoFP->Next()) {
        l << dm.CdsPedidoFPDESCRICAO->AsString() + QStringLiteral(" - ") + Dinheiro(dm.CdsPedidoFPVALOR->AsFloat());
        troco = troco + Currency(dm.CdsPedidoFPTROCO->AsFloat());
    }
    if (troco > Currency(0))
        l << QStringLiteral("Valor do troco..: ") + Dinheiro(troco.ToDouble());
    sep();
    l << QStringLiteral("Tributos totais incidentes: ") + Dinheiro(dm.CdsPedidosVALOR_CARGA_TRIB->AsFloat())
      << QStringLiteral("Lei federal 12.741/2012");
    sep();
    l << QStringLiteral("MD-5:") + dm.PAFECF->gMD5;
    sep();
    if (dm.sAmbiente == 1) {
        l << QStringLiteral("Emitida em ambiente de homologação.") << QStringLiteral("Sem valor fiscal.");
        sep();
    }
    l << QStringLiteral("Número: ") + dm.CdsPedidosNUMERO_DOC->AsString() + QStringLiteral(" - Série: 001")
      << QStringLiteral("Emissão: ")
            + FormatDateTime(QStringLiteral("dd/mm/yyyy"), dm.CdsPedidosDATA_ENTREGA->AsDateTime()) + QLatin1Char(' ')
            + FormatDateTime(QStringLiteral("hh:nn:ss"), dm.CdsPedidosHORA_ENTREGA->AsDateTime());
    sep();
    // The address may come back blank for a state without a table entry; the caption and the
    // access key are printed all the same.
    l << QStringLiteral("Consulte pela chave de acesso em:") << EnderecoConsultaNFCe(dm) << QString();
    l << QStringLiteral("CHAVE DE ACESSO") << dm.CdsPedidosCHAVE_NFE->AsString();
    sep();
    l << QStringLiteral("CONSUMIDOR");
    if (ConsumidorIdentificado(dm.CdsPedidosCNPJCPF->AsString())) {
        l << QStringLiteral("CPF/CNPJ: ") + dm.CdsPedidosCNPJCPF->AsString() << dm.CdsPedidosCLIENTE->AsString()
          << dm.CdsPedidosEND_ENTREGA->AsString() + QStringLiteral(", ") + dm.CdsPedidosNUM_END_ENTREGA->AsString()
                + QStringLiteral(" - ") + dm.CdsPedidosBAIRRO_END_ENTREGA->AsString()
          << dm.CdsPedidosCID_END_ENTREGA->AsString() + QStringLiteral(" - ") + dm.CdsPedidosUF_END_ENTREGA->AsString()
                + QStringLiteral(" - ") + QStringLiteral("CEP:") + dm.CdsPedidosCEP_END_ENTREGA->AsString();
    } else {
        l << QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO");
    }
    sep();
    l << QStringLiteral("Protoculo de autorização")
      << dm.CdsPedidosPROTOCOLO_NFE->AsString() + QLatin1Char(' ')
            + FormatDateTime(QStringLiteral("dd/mm/yyyy"), dm.CdsPedidosDATA_AUTORIZA->AsDateTime()) + QLatin1Char(' ')
            + FormatDateTime(QStringLiteral("hh:nn:ss"), dm.CdsPedidosHORA_AUTORIZA->AsDateTime());
    sep();
    return l;
}

int EmitereGerecialNFCe(TDmPelgrum& dm, int pIDPedido, const QString& /*Path_BMP*/)
{
    TFuncoesPAF* paf = dm.PAFECF;
    if (!paf->AbrePortaSerial())
        return 0;
    // The lines are complete before the report is opened, so a missing order never leaves an empty
    // report on the printer. The port is already open by then and is closed below in that case
    // too.
    const QStringList linhas = LinhasGerencialNFCe(dm, pIDPedido);
    int coo = 0;
    // A report the printer refuses is told once: it takes no lines, and the first line refused
    // ends the lines. A report cut short is still closed while the printer answers.
    if (!linhas.isEmpty() && paf->Abre_RelatorioGerencial(paf->gIndiceNFCe)) {
        bool inteiro = true;
        for (const QString& linha : linhas)
            if (!paf->ImprimeRelatorioGerencial(linha)) {
                inteiro = false;
                break;
            }
        // The printer is asked whether it is on only after a refused line; a report printed whole
        // goes straight to its closing.
        if (inteiro || paf->VerificaImpressoraLigada())
            paf->FechaRelatorioGerencial(0);
        // Once the port is closed the printer no longer tells it.
        try {
            // The number is an extra: if reading it raises an exception, or the text is not a
            // number, the result stays 0 and the port is still closed.
            if (DmFsc && DmFsc->FscECF1 && DmFsc->FscECF1->Ativo())
                coo = DmFsc->FscECF1->NumCupom().toInt();
        } catch (const Exception&) {
        }
    }
    paf->FechaPortaSerial();
    return coo;
}

bool EmiteNFePendenteAutomatica(TDmPelgrum& dm, int pIDPedido)
{
    TFuncoesPAF* paf = dm.PAFECF;
    try {
        // Anything other than "N" in CANCELADO counts as nothing to issue, and the answer is true
        // so that the caller does not treat it as a failure.
        if (!dm.Dados_Pedido(pIDPedido, 0) || dm.CdsPedidos->IsEmpty()
            || dm.CdsPedidosCANCELADO->AsString() != QLatin1String("N"))
            return true;
        dm.Dados_PedidoItens(pIDPedido);
        dm.Dados_PedidoFP(pIDPedido, false);
        dm.Dados_Empresa(gIDEmpresa);
        dm.PreencheClienteCupomContato(dm.CdsPedidosIDCLIENTE->AsInteger());

        QString mensagem;
        // The coupon has to be started before any item is sent. With an empty mensagem the failure
        // is returned without a dialog from here.
        if (!dm.IncluirCupomExecute(mensagem, true, false)) {
            if (!mensagem.isEmpty())
                ShowMessage(mensagem);
            return false;
        }
        const TItensEmOrdem ordem(dm.CdsPedidoItens);
        for (dm.CdsPedidoItens->First(); !dm.CdsPedidoItens->Eof(); dm.CdsPedidoItens->Next()) {
            dm.CdsPedidoItens->Edit();
            GravaAlteracoes(dm.CdsPedidoItens);
            // RegistraItemECF is handed only the quantity, so the item row and its product are
            // made current before the call.
            DmProdutos->Dados_Produto(dm.CdsPedidoItensEAN13->AsString());
            if (!dm.RegistraItemECF(FormatFloat(QStringLiteral("0.000"), dm.CdsPedidoItensQUANTIDADE->AsFloat())))
                continue;
            paf->AtualizaINI(false);
            // A cancelled item is registered first and cancelled afterwards, which keeps the
            // printer's numbering in step with NUM_ITEM: with item 2 of 3 cancelled, item 3 is
            // still the third. The number goes padded to three digits, 7 as "007". This is also
            // why the items have to be walked in order.
            if (dm.CdsPedidoItensCANCELADO->AsString() == QLatin1String("S"))
                paf->CancelarItemCupom(ZerosEsquerda(dm.CdsPedidoItensNUM_ITEM->AsString(), 3));
        }
        // A coupon the printer did not close is no issued sale: the order stays pending.
        bool fechado = paf->IniciaFechamentoCupom(QStringLiteral("D"), QStringLiteral("0,00"));
        // From here fechado carries the printer's last answer: the first refused payment ends the
        // loop and the closing below is not attempted. An id that is not among the loaded payments
        // is passed over.
        for (int pagamento : lancamentosvenda::PagamentosNaOrdemECF(&dm)) {
            if (!fechado)
                break;
            if (!dm.CdsPedidoFP->Locate(QStringLiteral("ID"), pagamento))
                continue;
            const int tipo = dm.CdsPedidoFPTIPO_DOCUMENTO->AsInteger();
            // The list is indexed by TIPO_DOCUMENTO, so its order is part of the data's meaning: 0
            // is gDINHEIRO, 2 is gCARTAO, 6 is gOUTROS. A type outside 0 to 6 gives an empty name
            // instead of reading past the array.
            const QString nomes[]
                = { paf->gDINHEIRO, paf->gCHEQUE, paf->gCARTAO, paf->gNP, paf->gCARNE, paf->gBOLETO, paf->gOUTROS };
            const QString forma = tipo >= 0 && tipo < int(std::size(nomes)) ? nomes[tipo] : QString();
            double valor = dm.CdsPedidoFPVALOR->AsFloat();
            // For a card, the amount registered includes the change and leaves out the discount: a
            // VALOR of 100 with TROCO 20 and DESCONTO 5 is sent as 115. Other types send VALOR as
            // it stands.
            if (tipo == 2)
                valor += dm.CdsPedidoFPTROCO->AsFloat() - dm.CdsPedidoFPDESCONTO->AsFloat();
            fechado = paf->RegistraFormaPagtoCupom(forma, TruncaValor(paf->gDecimais, valor).ToDouble());
        }
        // The exception leads to the handler below, which shows the text and returns false.
        // CONFIRMADA is written only past this point, after the printer has accepted the closing.
        if (!fechado || !paf->TerminaFechamentoCupom(MensagemProgramasEstaduaisECF()))
            throw Exception(QStringLiteral("O cupom fiscal do pedido não foi concluído."));
        paf->AtualizaINI(false);
        dm.CdsPedidos->Edit();
        dm.CdsPedidosCONFIRMADA->SetAsString(QStringLiteral("S"));
        if (!GravaAlteracoes(dm.CdsPedidos))
            throw Exception(QStringLiteral("Não foi possível confirmar o pedido."));
        return true;
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
    return false;
}

} // namespace nfceecf
