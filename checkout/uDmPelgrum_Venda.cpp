// The sale screen's data work: the order header at the opening, the customer of the sale, one item
// of the current product, its fiscal-printer registration and the product check.

#include "catalog/uDMClientes.h"
#include "catalog/uDmProdutos.h"
#include "checkout/uEspacoVenda.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fuel/uDmPosto.h"
#include "platform/comp/FscECF.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/EngineLock.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QInputDialog>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// Shows a warning with a single OK button; the sale steps below use it when they stop for a reason
// the operator can act on.
void AvisoVenda(const QString& texto)
{
    MessageDlg(texto, mtWarning, { mbOK });
}

// The order and its items again as stored, after a rolled-back item registration.
void RelePedidoVenda(int IDPedido)
{
    // Called after a failure already handled, so an error while reading again is swallowed and
    // can't replace the first result. An id of zero or less has no stored order to read.
    try {
        if (IDPedido > 0) {
            DmPelgrum->Dados_Pedido(IDPedido, 0);
            DmPelgrum->Dados_PedidoItens(IDPedido);
        }
    } catch (const std::exception&) {
    }
}

// Decimal places for the till's prices, with two as the fallback while PAFECF does not exist.
int Decimais(TDmPelgrum* dm)
{
    return dm->PAFECF ? dm->PAFECF->gDecimais : 2;
}

// Asks a whole number until one is typed; false when the operator gives up.
bool PedeInteiro(const QString& titulo, const QString& texto, double& valor)
{
    // Cancelling and typing something that isn't a whole number lead to the same question;
    // answering anything but yes ends the loop. valor is written just before true is returned, so
    // a refusal leaves the caller's variable untouched.
    for (;;) {
        // A new dialog is built on each round, so a rejected text does not reappear.
        QInputDialog caixa;
        caixa.setObjectName(QStringLiteral("InputQuery"));
        caixa.setWindowTitle(titulo);
        caixa.setLabelText(texto);
        const bool ok = caixa.exec() == QDialog::Accepted;
        const QString resposta = caixa.textValue().trimmed();
        if (ok && VerificaInteiro(resposta)) {
            valor = resposta.toInt();
            return true;
        }
        if (ApplicationMessageBox(QStringLiteral("Valor inválido - Deseja digitar outro Peso?"), QStringLiteral("Erro"),
                MB_YESNO | MB_ICONERROR)
            != IDYES) {
            AvisoVenda(QStringLiteral("O Produto não foi incluído"));
            return false;
        }
    }
}

// Room the data folder must have for a sale to start: far more than one sale writes, so that the
// sale started is also kept.
constexpr qint64 kEspacoMinimoVenda = 16 * 1024 * 1024;

} // namespace

// An empty result means that the sale may start; otherwise it is the message for the operator.
// With no connection, or when the free space can't be read (a negative number), the sale is not
// held back.
QString SemEspacoParaVenda()
{
    if (!gConexao)
        return QString();
    const qint64 livre = DatabaseFreeSpace(gConexao->Params.Database);
    if (livre < 0)
        return QString();
    // The engine's files get the blocks they may touch while the sale is written (a file made or
    // grown since the start included), before the room is measured.
    if (livre >= kEspacoMinimoVenda && BackEngineLockFiles() == 0
        && DatabaseFreeSpace(gConexao->Params.Database) >= kEspacoMinimoVenda)
        return QString();
    // The space is measured again for the message, because backing the engine's files may have
    // used some since the first reading.
    return QStringLiteral("Nenhuma venda pode ser iniciada: a pasta de dados \"%1\" tem apenas %2 MB livres, e uma "
                          "venda precisa de pelo menos %3 MB livres nela para ser gravada.\r\nLibere espaço nesse "
                          "disco (apague arquivos que não sejam do sistema ou amplie o disco) e tente de novo.")
        .arg(QDir::toNativeSeparators(DatabaseFolder(gConexao->Params.Database)),
            MegabytesDown(DatabaseFreeSpace(gConexao->Params.Database)), MegabytesUp(kEspacoMinimoVenda));
}

// Returns the reason why an order takes no more items, or an empty string when it still does. An
// order id with no stored row also gives an empty string, so this is no test of existence.
QString TDmPelgrum::MotivoPedidoEncerrado(int pIDPedido)
{
    // The stored row, not the datasets: another road may have settled the order meanwhile. A
    // pre-sale is confirmed before its document and still takes the sale screen's items.
    auto qry = Consulta({ "select p.cancelado, p.confirmada, p.chave_nfe from pedido p", "where p.id = :pID" });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDPedido);
    qry->Open();
    if (qry->Eof())
        return QString();
    // Cancellation is tested first and is enough by itself.
    if (qry->Fields(0)->AsString() == QLatin1String("S"))
        return QStringLiteral("O pedido %1 está cancelado").arg(pIDPedido);
    // Both signs are needed: a confirmed order with a blank chave_nfe still counts as open.
    if (qry->Fields(1)->AsString() == QLatin1String("S") && !qry->Fields(2)->AsString().trimmed().isEmpty())
        return QStringLiteral("O pedido %1 já foi finalizado com o seu documento fiscal").arg(pIDPedido);
    return QString();
}

// Gets the order header ready for a sale: keeps one already open, or opens the document and writes
// the header from the printer or clock, the counters and the current customer. True means items
// can follow. Failure takes three forms: false with Mensagem filled, false after a warning was
// shown or a save refused, or Abort(), which leaves by exception; a caller must be ready for each.
bool TDmPelgrum::IncluirCupomExecute(QString& Mensagem, bool pDAV, bool pPV)
{
    if (CdsPedidos->Active() && !CdsPedidos->IsEmpty()) {
        // A settled order left in the datasets (a cancellation recorded on it) is no open sale:
        // items rung up now would go out with no document and no money in the till.
        const bool cancelado = CdsPedidosCANCELADO->AsString() == QLatin1String("S");
        const bool confirmado = CdsPedidosCONFIRMADA->AsString() == QLatin1String("S");
        // A cancelled order called up as a DAV or pre-sale is refused with a message, because its
        // own row would be the one reopened.
        if (cancelado && (pDAV || pPV)) {
            Mensagem = QStringLiteral("O pedido %1 está cancelado e não pode ser aberto como venda.")
                           .arg(CdsPedidosID->AsInteger());
            return false;
        }
        // In the other cases the old order is dropped by loading id 0 into the header, items and
        // payments, so the code below starts a new one. A confirmed order is kept for a DAV or
        // pre-sale.
        if (cancelado || (confirmado && !pDAV && !pPV)) {
            Dados_Pedido(0, 0);
            Dados_PedidoItens(0);
            Dados_PedidoFP(0, false);
        }
    }
    // An order already open for a plain sale needs no second header. Orders of a table or with a
    // dispensing go on, and have their header filled again below.
    if (!pDAV && !pPV && CdsPedidos->Active() && !CdsPedidos->IsEmpty() && CdsPedidosID_MESA->AsInteger() < 1
        && CdsPedidosABASTECIMENTO->AsString() != QStringLiteral("S")) {
        if (gTipoDocFiscal != cDocECF)
            return true;
        if (EstadoECF() == TFscECFEstado::estVenda) {
            AvisoVenda(QStringLiteral("Verifique a existencia de cupom fiscal em aberto!"));
            return false;
        }
        return true;
    }
    // Before the printer opens a coupon: nothing of the sale could be kept.
    Mensagem = SemEspacoParaVenda();
    if (!Mensagem.isEmpty())
        return false;
    if (gTipoDocFiscal != cDocECF) {
        PAFECF->CapturaContadoresECF(gTipoDocFiscal);
    } else {
        QString msg;
        // The checks come before any command that opens a coupon, so a refusal here leaves no
        // document on the printer.
        if (!PAFECF->VerificacoesPAFECF(msg)) {
            AvisoVenda(msg);
            PAFECF->sControleECFAtivo = 2;
            Abort();
        }
        // Tests the digits alone, so a document made of punctuation or blanks counts as missing.
        // The value put in its place also reaches CNPJCPF further down when the customer is found.
        if (SomenteNumeros(gClienteCupom.CPF).trimmed().isEmpty())
            gClienteCupom.CPF = QStringLiteral("11111111111");
        // An open report is closed, with half a second for the printer before the coupon command.
        // Any other state but free stops the sale.
        if (EstadoECF() == TFscECFEstado::estRelatorio) {
            DmFsc->FscECF1->FechaRelatorio();
            Sleep(500);
        } else if (EstadoECF() != TFscECFEstado::estLivre) {
            AvisoVenda(QStringLiteral("Impressora já esta em estado de venda. Verifique!"));
            return false;
        }
        if (!PAFECF->AbreCupomFiscal()) {
            // Set before Abort(), since nothing after that call runs.
            Mensagem = QStringLiteral("Erro ao comunicar com o ECF!");
            Abort();
        }
        PAFECF->GravaDadosDocECF(QStringLiteral("RV"), 0);
    }
    // Taken after the coupon has been opened, because the header fields below copy these counters.
    PAFECF->CapturaContadoresECF(gTipoDocFiscal);
    Dados_PedidoClassificacao(0, CdsConfigCLASSIFICA_PADRAO->AsInteger(), false);
    // A row still loaded here is a DAV, pre-sale, table or dispensing order and is edited in
    // place; otherwise a new order is appended.
    if (!CdsPedidos->IsEmpty())
        CdsPedidos->Edit();
    else
        CdsPedidos->Append();
    CdsPedidosCOO->SetAsInteger(PAFECF->gCOO);
    CdsPedidosCCF->SetAsInteger(PAFECF->gCCF);
    CdsPedidosGNF->SetAsInteger(PAFECF->gGNF);
    CdsPedidosCAIXA->SetAsString(PAFECF->gCaixa);
    // Stays empty for documents that don't come from the fiscal printer.
    CdsPedidosNUMSERIEECF->SetAsString(
        gTipoDocFiscal == cDocECF && DmFsc && DmFsc->FscECF1 ? DmFsc->FscECF1->NumSerie() : QString());
    // The printer's own date and time go into the order of a printed coupon; other documents use
    // the computer's clock.
    if (gTipoDocFiscal != cDocECF) {
        CdsPedidosDATA_ENTREGA->SetAsDateTime(Now());
        CdsPedidosHORA_ENTREGA->SetAsDateTime(Now());
    } else {
        CdsPedidosDATA_ENTREGA->SetAsDateTime(gDataDocECF);
        CdsPedidosHORA_ENTREGA->SetAsDateTime(gHoraDocECF);
    }
    CdsPedidosDAV->SetAsString(pDAV ? QStringLiteral("S") : QStringLiteral("N"));
    // The contact must exist, but the values come from gClienteCupom, which may hold details typed
    // for this sale. If it isn't found, the customer fields are left as they were.
    if (DmClientes && DmClientes->Dados_Contato(gClienteCupom.ID)) {
        CdsPedidosIDCLIENTE->SetAsInteger(gClienteCupom.ID);
        CdsPedidosCLIENTE->SetAsString(gClienteCupom.Cliente);
        CdsPedidosEND_ENTREGA->SetAsString(gClienteCupom.Endereco);
        CdsPedidosNUM_END_ENTREGA->SetAsString(gClienteCupom.Numero);
        CdsPedidosCOMPL_END_ENTREGA->SetAsString(gClienteCupom.Complemento);
        CdsPedidosBAIRRO_END_ENTREGA->SetAsString(gClienteCupom.Bairro);
        CdsPedidosCID_END_ENTREGA->SetAsString(gClienteCupom.Cidade);
        CdsPedidosUF_END_ENTREGA->SetAsString(gClienteCupom.UF);
        CdsPedidosCEP_END_ENTREGA->SetAsString(gClienteCupom.Cep);
        CdsPedidosCNPJCPF->SetAsString(gClienteCupom.CPF);
        CdsPedidosINSCEST->SetAsString(gClienteCupom.Identidade);
        CdsPedidosPLACA_VEIC->SetAsString(gClienteCupom.Placa);
        CdsPedidosODOMETRO->SetAsString(gClienteCupom.Odometro);
    }
    if (GravaAlteracoes(CdsPedidos))
        return true;
    // An order the database did not take is no sale: kept in the dataset, the next code would
    // register items on it and the closing issue its document.
    CdsPedidos->CancelUpdates();
    return false;
}

// Loads the configured default customer into gClienteCupom, from where the opening of a sale
// copies it to the order. If the contact isn't found, the previous customer stays in place.
void TDmPelgrum::PreencheClientPadraoRegistro()
{
    // Without a configuration row the id is 0, and the lookup decides whether such a contact
    // exists.
    const int id = CdsConfig->Active() && !CdsConfig->IsEmpty() ? CdsConfigCLIENTE_PADRAO->AsInteger() : 0;
    if (!DmClientes || !DmClientes->Dados_Contato(id))
        return;
    TDataSet* c = DmClientes->CdsContatos;
    auto t = [c](const char* campo) { return c->FieldByName(QString::fromUtf8(campo))->AsString(); };
    gClienteCupom.ID = c->FieldByName(QStringLiteral("ID"))->AsInteger();
    gClienteCupom.Cliente = t("NOME");
    gClienteCupom.Endereco = t("ENDERECO");
    gClienteCupom.Numero = t("NUM_END");
    gClienteCupom.Complemento = t("COMPLEMENTO");
    gClienteCupom.Bairro = t("BAIRRO_END");
    gClienteCupom.Cidade = t("CIDADE_END");
    gClienteCupom.UF = t("UF_END");
    gClienteCupom.Cep = t("CEP_END");
    gClienteCupom.CPF = t("CNPJ_CPF");
    gClienteCupom.Identidade = t("INSC_RG");
    // A plate and odometer belong to one sale: the default customer has none, so they must not
    // reach the next order.
    gClienteCupom.Placa.clear();
    gClienteCupom.Odometro.clear();
}

// Copies ten fields of the contact loaded in DmClientes to the order (pTipo 0) or to CdsOS (pTipo
// 1); another value does nothing. It neither looks up the contact nor calls Edit, so both datasets
// must be ready beforehand.
void TDmPelgrum::PreencheDadosCliente(int pTipo)
{
    if (!DmClientes || (pTipo != 0 && pTipo != 1))
        return;
    TDataSet* c = DmClientes->CdsContatos;
    // The three lists are read by the same index: position 3 takes COMPL_ENT to COMPL_END_ENTREGA
    // or COMPLEMENTO. A field added to one must be added to all, and the loop's limit of 10
    // raised.
    static const char* const origem[] = { "NOME", "END_ENTREGA", "NUM_END_ENTREGA", "COMPL_ENT", "BAIRRO_END_ENTREGA",
        "CID_END_ENTREGA", "UF_END_ENT", "CEP_END_ENTREGA", "CNPJ_CPF", "INSC_RG" };
    static const char* const pedido[] = { "CLIENTE", "END_ENTREGA", "NUM_END_ENTREGA", "COMPL_END_ENTREGA",
        "BAIRRO_END_ENTREGA", "CID_END_ENTREGA", "UF_END_ENTREGA", "CEP_END_ENTREGA", "CNPJCPF", "INSCEST" };
    static const char* const os[]
        = { "CONTATO", "ENDERECO", "NUMERO", "COMPLEMENTO", "BAIRRO", "CIDADE", "UF", "CEP", "CNPJCPF", "INSCRICAORG" };
    TDataSet* destino = pTipo == 0 ? static_cast<TDataSet*>(CdsPedidos) : static_cast<TDataSet*>(CdsOS);
    for (int i = 0; i < 10; ++i)
        destino->FieldByName(QString::fromUtf8(pTipo == 0 ? pedido[i] : os[i]))
            ->SetAsString(c->FieldByName(QString::fromUtf8(origem[i]))->AsString());
}

// Checks the current product before it is sold and tells the operator what is wrong. With no
// product loaded there is nothing to object to and the answer is true.
bool TDmPelgrum::VerificaDadosProduto()
{
    TClientDataSet* p = DmProdutos ? DmProdutos->CdsProdutos : nullptr;
    if (!p || !p->Active() || p->IsEmpty())
        return true;
    bool ok = true;
    // Doesn't return at once, so a product lacking both classification and price gets both
    // warnings in one go.
    if (DmProdutos->CdsProdutosTRIBUTACAO->IsNull()) {
        AvisoVenda(QStringLiteral("Produto sem classificação. Verifique!!!"));
        ok = false;
    }
    const int trib = DmProdutos->CdsProdutosTRIBUTACAO->AsInteger();
    // Classes 2 and 4 are the ones whose rate is sent to the printer as a number, so they can't do
    // without one.
    if ((trib == 2 || trib == 4) && DmProdutos->CdsProdutosALIQUOTA_ICMS->AsFloat() <= 0) {
        AvisoVenda(QStringLiteral("É necessário cadastrar a aliquota do produto!!!"));
        ok = false;
    }
    if (DmProdutos->CdsProdutosPRECO_VENDA->AsFloat() <= 0) {
        AvisoVenda(QStringLiteral("Produto sem preço de venda. Verifique!!!"));
        return false;
    }
    return ok;
}

// Deletes the stored row directly; an item dataset already loaded goes on showing it until it is
// read again.
void TDmPelgrum::ApagaRegistroItem(int IDItem)
{
    auto qry = Consulta({ QStringLiteral("delete from pedido_itens i"), QStringLiteral("where i.id = :pID") });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(IDItem);
    qry->ExecSQL();
}

// Settles quantity, discount and surcharge, checks that the order is still open, then stores the
// current product as an item. For a dispensing, the item, the taking of the dispensing and the
// order's mark share one transaction. False means that no item was stored; gAbastecimento is
// cleared once writing has begun, but a refusal before that leaves it for another try.
bool TDmPelgrum::InsereItemCupom(double pQuant, double pAcres, double pDesc, bool pPercentual, bool pPedeQuantidade)
{
    TDmProdutos* p = DmProdutos;
    double quant = pQuant;
    // A dispensing's litres are what the pump measured: nothing to ask.
    if (pPedeQuantidade && !FechamentoMesa && gAbastecimento.ID <= 0) {
        double resposta = 0;
        if (p->CdsProdutosA_GRANEL->AsString() == QStringLiteral("S")) {
            if (!PedeInteiro(QStringLiteral("Peso"), QStringLiteral("Insira o peso em GRAMAS:"), resposta))
                return false;
            // Bulk goods are typed in grams and sold by the kilo: 350 becomes 0.35.
            quant = resposta / 1000;
        } else if (p->CdsProdutosUNIDADE->AsString() != QStringLiteral("UN")) {
            // Products sold by "UN" are not asked about and keep pQuant.
            if (!PedeInteiro(QStringLiteral("Quantidade"), QStringLiteral("Insira a quantidade deseja:"), resposta))
                return false;
            quant = resposta;
        }
    }
    const double preco = p->CdsProdutosPRECO_VENDA->AsFloat();
    double desconto = pDesc, acrescimo = pAcres;
    // Turns percentages into money on the unit price: 10 on a price of 50.00 gives 5.00. From here
    // on both values are amounts.
    if (pPercentual) {
        desconto = pDesc * preco / 100;
        acrescimo = pAcres * preco / 100;
    }
    // Equality is refused too, so a price or quantity of zero stops here even without a discount.
    if (desconto >= preco * quant) {
        AvisoVenda(QStringLiteral("O desconto deve ser menor que o preço total!"));
        return false;
    }
    // A surcharge equal to the total still passes: on 50.00, 50.00 is accepted and 50.01 is not.
    if (acrescimo > preco * quant) {
        AvisoVenda(QStringLiteral("O acrescimo não pode exceder à 100% do total!"));
        return false;
    }
    const int idPedido = CdsPedidosID->AsInteger();
    // sPedidoAbertoConferido names an order already checked and spares one query. The exchange
    // sets it back to 0 as it is read, so the following item is checked against the database
    // again.
    if (const QString encerrado
        = std::exchange(sPedidoAbertoConferido, 0) == idPedido ? QString() : MotivoPedidoEncerrado(idPedido);
        !encerrado.isEmpty()) {
        AvisoVenda(encerrado + QStringLiteral(": nenhum item pode ser incluído nele.\r\nAbra uma nova venda (F2)."));
        return false;
    }
    const bool abastecimento = gAbastecimento.ID > 0;
    try {
        // The item, its dispensing sold and the order's fuel mark stand or fall together. A row
        // another terminal holds is waited for a bounded time, as every write of the till is: a
        // dispensing held past it counts as taken.
        std::optional<TScopedTransaction> transacao;
        // An ordinary item is a single save and starts no transaction here; the optional then
        // stays empty.
        if (abastecimento)
            transacao.emplace(*gConexao, std::nullopt, kEsperaBloqueio);
        const int dec = Decimais(this);
        CdsPedidoItens->Append();
        CdsPedidoItensIDPRODUTO->SetAsInteger(p->CdsProdutosID->AsInteger());
        CdsPedidoItensQUANTIDADE->SetAsFloat(quant);
        // Extra decimals are cut, not rounded: with two decimals 2.999 is stored as 2.99.
        CdsPedidoItensVALOR->SetAsFloat(TruncaValor(dec, preco).ToDouble());
        CdsPedidoItensDESCONTO->SetAsFloat(TruncaValor(dec, desconto).ToDouble());
        CdsPedidoItensACRESCIMO->SetAsFloat(TruncaValor(dec, acrescimo).ToDouble());
        CdsPedidoItensEAN13->SetAsString(p->CdsProdutosEAN13->AsString());
        CdsPedidoItensDESCRICAO->SetAsString(p->CdsProdutosDESCRICAO->AsString());
        if (abastecimento) {
            CdsPedidoItensID_ABASTECIMENTO->SetAsInteger(gAbastecimento.ID);
            // Replaces the shortened price set above with the pump's own, and takes the total from
            // the dispensing instead of working it out.
            CdsPedidoItensVALOR->SetAsFloat(gAbastecimento.Preco_Unit);
            CdsPedidoItensVALOR_TOTAL->SetAsFloat(gAbastecimento.Valor_Total);
            CdsPedidoItensID_BICO->SetAsInteger(gAbastecimento.ID_Bico);
            CdsPedidoItensID_BOMBA->SetAsInteger(gAbastecimento.ID_Bomba);
            CdsPedidoItensID_TANQUE->SetAsInteger(gAbastecimento.ID_Tanque);
            // The opening reading is derived from the closing one: 1500 less 40 litres gives 1460.
            CdsPedidoItensEI->SetAsFloat(gAbastecimento.Encerrante - gAbastecimento.Litros);
            CdsPedidoItensEF->SetAsFloat(gAbastecimento.Encerrante);
        }
        // The commit helper shows a failed save and swallows it: without this check the item
        // would be drawn on the receipt while nothing was stored.
        if (!GravaAlteracoes(CdsPedidoItens)) {
            // Cancel drops a row still being edited and CancelUpdates one posted but not stored;
            // without them the refused item would go along with the next save.
            if (CdsPedidoItens->State() != TDataSetState::dsBrowse)
                CdsPedidoItens->Cancel();
            CdsPedidoItens->CancelUpdates();
            if (abastecimento)
                gAbastecimento = TAbastecimento();
            return false;
        }
        if (abastecimento) {
            // Takes the dispensing after the item is saved, because it needs the item's ID. An
            // absent DmPosto counts as not taken.
            const bool tomado = DmPosto
                && DmPosto->TomaAbastecimentoVenda(gAbastecimento.ID, CdsPedidoItensID->AsInteger(),
                    CdsPedidosCOO->AsInteger(), CdsPedidosDATA_ENTREGA->AsDateTime(),
                    CdsPedidosHORA_ENTREGA->AsDateTime());
            if (!tomado) {
                // Rolled back before reading again, so that the datasets show the stored state
                // without this item.
                transacao->Rollback();
                RelePedidoVenda(idPedido);
                gAbastecimento = TAbastecimento();
                AvisoVenda(QStringLiteral("Este abastecimento não está mais disponível para venda!"));
                return false;
            }
            // The mark makes later openings treat this order as one with a dispensing; if it can't
            // be saved, the item goes too.
            CdsPedidos->Edit();
            CdsPedidosABASTECIMENTO->SetAsString(QStringLiteral("S"));
            if (!GravaAlteracoes(CdsPedidos)) {
                transacao->Rollback();
                RelePedidoVenda(idPedido);
                gAbastecimento = TAbastecimento();
                return false;
            }
            transacao->Commit();
        }
        // The dispensing is used up and must not attach to the next item, but these two values
        // outlive the reset.
        const QString automatico = gAbastecimento.Automatico, numeroDoc = gAbastecimento.NumeroDoc;
        gAbastecimento = TAbastecimento();
        gAbastecimento.Automatico = automatico;
        gAbastecimento.NumeroDoc = numeroDoc;
        return true;
    } catch (const std::exception&) {
        // The rolled-back item may already stand in the datasets' merged rows; the dispensing
        // must not ride on the next item typed.
        if (abastecimento) {
            // The transaction object lives inside the try block, so it has already been destroyed,
            // and its work undone, when this handler reads the order again.
            RelePedidoVenda(idPedido);
            gAbastecimento = TAbastecimento();
        }
        return false;
    }
}

// Sends the current item to the fiscal printer. It reads price, discount and surcharge from the
// current row of CdsPedidoItens and the rest from the current product, so it belongs after
// InsereItemCupom has stored the item. False covers a missing tax class, a printer refusal and any
// exception on the way.
bool TDmPelgrum::RegistraItemECF(const QString& sQuant)
{
    try {
        TDmProdutos* p = DmProdutos;
        // Printer model 1 takes one-letter tax codes, the others two letters.
        const bool curto = PAFECF->gModeloECF == 1;
        QString aliq;
        switch (p->CdsProdutosTRIBUTACAO->AsInteger()) {
        case 2:
        case 4:
            // Two decimals, padded to five characters: a rate of 7 is sent as 07 followed by the
            // separator and 00.
            aliq = ZerosEsquerda(FormatFloat(QStringLiteral("0.00"), p->CdsProdutosALIQUOTA_ICMS->AsFloat()), 5);
            break;
        case 1:
            aliq = curto ? QStringLiteral("F") : QStringLiteral("FF");
            break;
        case 3:
            aliq = curto ? QStringLiteral("N") : QStringLiteral("NN");
            break;
        case 0:
            aliq = curto ? QStringLiteral("I") : QStringLiteral("II");
            break;
        default:
            break;
        }
        // The null test is needed besides the empty one, since a null class reads as 0 and would
        // pass for class 0.
        if (p->CdsProdutosTRIBUTACAO->IsNull() || aliq.isEmpty()) {
            AvisoVenda(QStringLiteral("Aliquota do produto não esta definida!!!"));
            return false;
        }
        const QString tipo
            = p->CdsProdutosFRACIONADO->AsString() == QStringLiteral("S") ? QStringLiteral("F") : QStringLiteral("I");
        // Cut to 29 characters first and trimmed afterwards, so the cut can't leave a blank at the
        // end.
        const QString desc = p->CdsProdutosDESCRICAO->AsString().left(29).trimmed();
        // A dispensing keeps the pump's three-decimal price: cut to the terminal's decimals the
        // printer would charge another value than the till.
        const bool abastecimento = CdsPedidoItensID_ABASTECIMENTO->AsInteger() > 0
            || p->CdsProdutosCOMBUSTIVEL->AsString() == QStringLiteral("S");
        // With a terminal set to two decimals, a fuel price of 5.899 stays 5.899, while another
        // product's would become 5.89. A setting above three is kept.
        const double preco = TruncaValor(
            abastecimento ? qMax(PAFECF->gDecimais, 3) : PAFECF->gDecimais, CdsPedidoItensVALOR->AsFloat())
                                 .ToDouble();
        QString tipoDA = QStringLiteral("D");
        double valorDA = 0;
        if (CdsPedidoItensDESCONTO->AsFloat() > 0)
            valorDA = TruncaValor(2, CdsPedidoItensDESCONTO->AsFloat()).ToDouble();
        // The printer call has room for one adjustment, so a surcharge replaces a discount when
        // the item has both.
        if (CdsPedidoItensACRESCIMO->AsFloat() > 0) {
            tipoDA = QStringLiteral("A");
            valorDA = TruncaValor(2, CdsPedidoItensACRESCIMO->AsFloat()).ToDouble();
        }
        // sQuant is converted here; text that isn't a number raises an exception, and the method
        // returns false with nothing printed.
        return PAFECF->ImprimeItemECF(p->CdsProdutosUNIDADE->AsString(), p->CdsProdutosEAN13->AsString(), desc, aliq,
            tipo, tipoDA, StrToFloat(sQuant), preco, valorDA);
    } catch (const std::exception&) {
        return false;
    }
}
