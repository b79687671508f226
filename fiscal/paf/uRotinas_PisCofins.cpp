/*
 * Builds the monthly EFD-Contribuições file of PIS and COFINS from the shop's orders and
 * purchases. GeraArquivoPisCofins checks settings and period, questions the operator, then has
 * TSPED_PC append registers to one writer in block order and saves them. ItensVendidos prices the
 * sold items and keeps the reading, which the blocks filter, sort and sum until LiberaVendas drops
 * it. The bookkeeping criterion places the sales: 2 details them in block C, 0 and 1 consolidate
 * them in blocks F and 1. Block 0 must run first because it clears the writer, and the account
 * codes must be set before it.
 */
#include "fiscal/paf/uRotinas_PisCofins.h"

#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/paf/uDmSPED.h"
#include "fiscal/paf/uRotinasSPED.h"
#include "fiscal/paf/uRotinas_EFD.h"
#include "platform/comp/FscSPEDCore.h"
#include "platform/comp/FscSPEDPisCofins.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace rotinas_pc {

// Tests the end before the field, so a finished query ends the walk. Used with avancaAte in
// Consolidacoes: that one stops at the first row not below the product, and this one tells whether
// the row is really the product's.
bool MesmoProduto(TSQLQuery& q, qint64 produto)
{
    return !q.Eof() && q.FieldByName(QStringLiteral("idproduto"))->AsLargeInt() == produto;
}

// Gives the column's text with its blanks; callers that compare or print it trim it themselves
// where blanks matter.
QString Texto(TSQLQuery& q, const char* campo)
{
    return q.FieldByName(QLatin1String(campo))->AsString();
}

// A CFOP as the file takes it: its four digits ("5.102" is 5102); empty when it has not four.
QString CFOPArquivo(const QString& cfop)
{
    // Punctuation goes before the count, so "5.102" keeps four digits and passes, while "5.10"
    // keeps three and gives an empty text.
    const QString digitos = SomenteNumeros(cfop);
    return digitos.size() == 4 ? digitos : QString();
}

double Valor(TSQLQuery& q, const char* campo)
{
    return q.FieldByName(QLatin1String(campo))->AsFloat();
}

// Whole cents, as a document states an item.
double Cents(double v)
{
    // Half a cent rounds away from zero: 12.344 becomes 1234 cents and 12.34. A value that is not
    // finite has no integer to round to, so it gives 0 instead of reaching llround.
    return std::isfinite(v) ? double(std::llround(v * 100.0)) / 100.0 : 0;
}

// A line's PIS or COFINS: its base times the rate, to the cent (the validation's rule).
double Tributo(double base, double aliquota)
{
    // The base goes to whole cents first, so the result matches what a reader gets from the
    // printed base. A base of 33.33 at 0.65 is 3333 * 0.65 / 100 = 21.66 cents, which rounds to 22
    // and gives 0.22. The rate is a percentage, hence the division by 100 before rounding.
    return double(std::llround(double(std::llround(base * 100.0)) * aliquota / 100.0)) / 100.0;
}

// A line's PIS or COFINS taxed per unit of measure (C880, F510, F560): its quantity as printed
// (three decimals) times the rate in reais per unit as printed (four), to the cent, in whole units;
// a side whose situation is not 03 owes nothing per unit.
void PorUnidadeDeMedida(TRegistroSPED& r, bool pis, const QString& cst, double quantidade, double aliquota)
{
    // Works in integers from here on: 12.5 units become 12500 thousandths, and a rate of 0.1234
    // becomes 1234 ten-thousandths. Their product, 15425000, counts ten-millionths of a real.
    const qint64 milesimos = std::llround(quantidade * 1000.0);
    // The zero rate makes both the printed rate and the contribution 0 for the side that is not
    // 03, while its quantity is still stated.
    const qint64 taxa = cst == QLatin1String("03") ? std::llround(aliquota * 10000.0) : 0;
    const qint64 produto = milesimos * taxa;
    // A cent is 100000 of the product's units. Integer division cuts toward zero, so half a cent
    // is added with the product's own sign to round half away from zero: 15425000 + 50000 gives
    // 154 cents, that is 1.54.
    const qint64 centavos = (produto + (produto < 0 ? -50000 : 50000)) / 100000;
    // The three values come from the same integers, so the printed quantity times the printed rate
    // gives back the printed contribution. The field names differ between the PIS and the COFINS
    // side, the arithmetic does not.
    r.SetValor(pis ? "QUANT_BC_PIS" : "QUANT_BC_COFINS", milesimos / 1000.0)
        .SetValor(pis ? "ALIQ_PIS_QUANT" : "ALIQ_COFINS_QUANT", taxa / 10000.0)
        .SetValor(pis ? "VL_PIS" : "VL_COFINS", centavos / 100.0);
}

// Four decimals, as the money the document keeps.
double Moeda(double v)
{
    // Finer than Cents: 10.00456 stays 10.0046 here and becomes 10.00 there. It serves the amounts
    // taken over from the stored documents.
    return std::round(v * 10000.0) / 10000.0;
}

// A share of the document's ICMS or ISS base; 1 unless other expenses are there and the total
// is not zero (a zero total leaves the items unscaled rather than dividing by it).
double Proporcao(double outros, double base, double total)
{
    // The factors of 100 cancel out, leaving base over total: with other expenses of 10, a base of
    // 80 and a total of 100 the share is 0.8. Negative other expenses also leave the items
    // unscaled.
    return outros > 0 && total != 0 ? base * 100 / total / 100 : 1;
}

// C170's ICMS situation: three digits, the goods' origin and the situation ("060"). A stored code
// of three digits carries its origin first; a shorter one is a national product's (origin 0).
// A situation outside the published table (00, 10, 20, 30, 40, 41, 50, 51, 60, 70, 90), or an
// origin above 8, gives none: the field holds no Simples Nacional code.
QString CSTICMS(const QString& cst)
{
    // "60" gives "060" and "0" gives "000"; "102" splits into origin 1 and situation 02, which is
    // not in the table, and gives an empty text.
    const QString t = cst.trimmed();
    // Refuses blank, long or non-numeric codes first, so the conversion below works on one to
    // three digits.
    if (t.isEmpty() || t.size() > 3 || SomenteNumeros(t) != t)
        return QString();
    // A one-digit or two-digit code has no origin of its own and takes 0; with three digits the
    // first one is the origin and the last two are the situation.
    const QChar origem = t.size() == 3 ? t.at(0) : QLatin1Char('0');
    const int n = t.right(2).toInt();
    // Built once, on the first call, and shared by the later ones.
    static const QSet<int> situacoes = { 0, 10, 20, 30, 40, 41, 50, 51, 60, 70, 90 };
    const bool publicado = origem <= QLatin1Char('8') && situacoes.contains(n);
    return publicado ? origem + QString::number(n).rightJustified(2, QLatin1Char('0')) : QString();
}

// The IPI situation as C170 prints it. A blank code takes the catch-all of its side, 49 for a
// purchase and 99 for a sale; "5" is padded to "05"; a code outside 0 to 5, 49 to 55 and 99, or
// one with other characters than digits, prints 00.
QString CSTIPI(const QString& cst, bool compra)
{
    const QString t = cst.trimmed();
    if (t.isEmpty())
        return QLatin1String(compra ? "49" : "99");
    // Text that is not purely digits becomes -1, which no range below accepts, so "5A" is not
    // taken for 5.
    const int n = SomenteNumeros(t) == t ? t.toInt() : -1;
    const bool publicado = (n >= 0 && n <= 5) || (n >= 49 && n <= 55) || n == 99;
    return publicado ? QString::number(n).rightJustified(2, QLatin1Char('0')) : QStringLiteral("00");
}

// An item the sale kept: a line cancelled on the coupon is no revenue.
QString ItemVendido()
{
    // A fragment to append to a condition: it starts with "and" and needs pedido_itens under the
    // alias i. The coalesce keeps items whose flag is null, which a plain comparison would drop.
    return QStringLiteral("and coalesce(i.cancelado, 'N') <> 'S'");
}

// Lines summed under the key they print with, in the order their keys first came: stored codes
// that print alike (an entry's CST and none both print 49) make one line, never two of one key.
struct TLinhasSomadas {
    // One printed line: the parts of its key, kept apart so the writer can address them by
    // position, and its running totals.
    struct TLinha {
        // Position matters: the loops that print read the parts as c[0], c[1] and so on, in the
        // order the caller passed them to Soma.
        QStringList chave;
        // The totals in the order of the caller's list, for instance the value first and the
        // quantity second.
        std::vector<double> valores;
    };
    // Keeps first-come order, so sorting the items before summing them is what orders the printed
    // registers. Positions stay valid because lines are added at the end and not removed here.
    std::vector<TLinha> linhas;
    std::unordered_map<QString, size_t> indice; // a month's receipts per document are many: no walk over them
    // The index of the key's line.
    size_t Soma(const QStringList& chave, const std::vector<double>& valores)
    {
        // The current size is offered as the position of a new line. For a key already known
        // try_emplace leaves the stored position alone and reports false.
        const auto [it, nova] = indice.try_emplace(chave.join(QLatin1Char('|')), linhas.size());
        // A new key takes the values as they come; a known one skips this and has them added
        // below.
        if (nova) {
            linhas.push_back({ chave, valores });
            return it->second;
        }
        // Adds position by position, so calls on one object must pass lists of the same length; a
        // longer list than the line's first would run past its end.
        for (size_t k = 0; k < valores.size(); ++k)
            linhas[it->second].valores[k] += valores[k];
        return it->second;
    }
};

// The fiscal-printer sales, the manual consumer notes and (before C860) the CF-e SAT, one C490
// each, in this order.
const char* const kModelosC490[] = { "02", "2D", "59" };

// A document of the period the shop cancelled, by one of its kept items' codes as the exits print
// them (a document without items by none).
struct TCancelado {
    // The model the document is declared under, which can come from the key and not from
    // SqlModeloVenda, as that expression gives none to a note the authority cancelled.
    QString modelo;
    // Identifies the document when it is counted, since the same order can appear in several
    // entries.
    qint64 pedido;
    // In printed form: a missing or foreign situation code is already 49 and a CFOP without four
    // digits is empty.
    QString cstPis, cstCofins, cfop;
};

// The documents of the company's period the shop cancelled, each under its model: a CF-e (59), a
// note the authority cancelled (55 or 65, by its key), a manual consumer note (02) and a
// fiscal-printer coupon (2D). A COO the printer gave to a sale is that sale's: an order cancelled
// under it never reached the printer, and orders cancelled under one COO are one coupon.
std::vector<TCancelado> Cancelados(int empresa, TDateTime Datai, TDateTime Dataf)
{
    // The subquery coo_vendido is filled when an order that was not cancelled holds the same COO
    // of the same printer and company. The filter on kept items sits in the join's condition, so
    // an order without such items still comes back once, with null codes. Ordering by order id is
    // required: the loop below decides the model when the id changes.
    auto q = Consulta({ QStringLiteral("select p.id,p.cancelado,p.coo,p.numserieecf,p.chave_nfe,p.status_nfe,")
            + TSPED_PC::SqlModeloVenda() + QStringLiteral(" as cod_mod,"),
        QStringLiteral("(select first 1 1 from pedido v where v.coo = p.coo and v.cancelado = 'N'"),
        QStringLiteral("and v.idempresa = p.idempresa"),
        QStringLiteral("and coalesce(v.numserieecf, '') = coalesce(p.numserieecf, '')) as coo_vendido,"),
        QStringLiteral("i.cst_pis,i.cst_cofins,i.cfop from pedido p"),
        QStringLiteral("left outer join classificacao cf on p.id_classificacao = cf.id"),
        QStringLiteral("left outer join pedido_itens i on i.idpedido = p.id ") + ItemVendido(),
        QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
        QStringLiteral("and p.idempresa = :pEmpresa and cf.apropriar_icms_ap = 'N'"),
        // TFscNFe::CstatCancelada's codes; a cancellation event registered is on a cancelled order.
        QStringLiteral("and (p.cancelado = 'S' or trim(p.status_nfe) in ('101', '151', '155'))"),
        QStringLiteral("order by p.id,i.id") });
    rotinas_sped::ParamsDia(*q, Datai, Dataf);
    q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
    rotinas_sped::TCamposLidos c(*q);
    std::vector<TCancelado> cancelados;
    // Printer and COO pairs already counted, so a second order cancelled under one coupon adds
    // nothing.
    std::set<std::pair<QString, qint64>> cupons;
    // The order of the previous row and the model chosen for it; the rows that follow for the same
    // order reuse that choice without testing again.
    qint64 anterior = 0;
    QString modeloAnterior;
    for (q->Open(); !q->Eof(); q->Next()) {
        const qint64 pedido = c("id")->AsLargeInt();
        if (pedido != anterior) {
            anterior = pedido;
            const bool cancelado = c.Texto("cancelado").trimmed() == QLatin1String("S");
            const QString modelo = c.Texto("cod_mod").trimmed();
            // The model read from the key itself, needed because a cancelled note's status keeps
            // it out of cod_mod.
            const QString chave = TSPED_EFD::ModeloChave(c.Texto("chave_nfe"));
            const int cStat = c.Texto("status_nfe").trimmed().toInt();
            // Cleared first, so an order that fits none of the cases below does not inherit the
            // model of the one before.
            modeloAnterior.clear();
            // The order's own flag is enough for a CF-e and a manual note. A note needs the
            // authority's word: either a cancelled status, or a registered event on an order the
            // shop also cancelled.
            if (cancelado && (modelo == QLatin1String("59") || modelo == QLatin1String("02"))) {
                modeloAnterior = modelo;
            } else if (modelo != QLatin1String("59") && (chave == QLatin1String("55") || chave == QLatin1String("65"))
                && (TFscNFe::CstatCancelada(cStat) || (cancelado && TFscNFe::CstatEventoRegistrado(cStat)))) {
                modeloAnterior = chave;
            } else if (cancelado && modelo == QLatin1String("2D") && c("coo_vendido")->IsNull()
                && cupons.insert({ c.Texto("numserieecf").trimmed(), c("coo")->AsLargeInt() }).second) {
                // Reached for the first cancelled order of a printer and COO. The insertion stands
                // last in the condition, so an order that fails an earlier test does not claim the
                // pair.
                modeloAnterior = modelo;
            }
        }
        // Drops the rows of orders that are not declared as cancelled, such as one whose coupon
        // number belongs to a completed sale.
        if (modeloAnterior.isEmpty())
            continue;
        // One entry per kept item: an order of three items gives three entries, and DadosBlocoPC_1
        // brings them back to one document per key through its sets of orders.
        cancelados.push_back({ modeloAnterior, pedido, TSPED_PC::CodigoCSTSaida(c.Texto("cst_pis")),
            TSPED_PC::CodigoCSTSaida(c.Texto("cst_cofins")), CFOPArquivo(c.Texto("cfop")) });
    }
    return cancelados;
}

} // namespace rotinas_pc

TSPED_PC::TSPED_PC() = default;

// An SQL expression, not a value: it needs pedido under the alias p and is null for an order that
// is no fiscal document, so queries filter with "is not null". The first matching case wins, which
// puts a manual note before the coupon under it. The model is read as two digits that start 24
// places from the key's end; counting from the end makes a leading "CFe" harmless.
QString TSPED_PC::SqlModeloVenda()
{
    // A manual consumer note is typed over its coupon: its own model, counted once. A CF-e is known
    // by its key's model (59), whatever status a note column holds; an order the till marked 59
    // with a key of no note is one too. A note the authority has not authorised (rejected,
    // unanswered, offline not yet sent, denied) is none.
    return QStringLiteral(
        "(case when p.notamanual = 'S' and coalesce(trim(p.numero_doc), '') <> '' then '02' "
        "when coalesce(trim(p.chave_nfe), '') <> '' and (left(right(trim(p.chave_nfe), 24), 2) = '59' "
        "or (trim(p.modelo) = '59' and left(right(trim(p.chave_nfe), 24), 2) not in ('55', '65'))) then '59' "
        "when trim(p.status_nfe) in %1 then "
        "case when left(right(trim(p.chave_nfe), 24), 2) = '65' then '65' else '55' end "
        "when coalesce(trim(p.status_nfe), '') = '' and coalesce(trim(p.chave_nfe), '') = '' and p.coo > 0 "
        "then '2D' end)")
        .arg(rotinas_sped::ListaSqlStatusAutorizado());
}

QString TSPED_PC::DispensaECD()
{
    // Compared letter by letter with the trimmed account setting in block 0, so the operator has
    // to enter exactly this text. The error about a missing revenue account quotes it for that
    // purpose.
    return QStringLiteral("Dispensa de ECD - IN RFB nº 1.774/2017");
}

// The first day from which an NFC-e has its own C100 and C175. The period's start is compared with
// it: a file from August 2014 consolidates the NFC-e in C180, one from September writes them in
// Documentos.
TDateTime TSPED_PC::InicioC175()
{
    return EncodeDate(2014, 9, 1);
}

// The first day from which CF-e sales go to C860. Consolidacoes and SaidasCFe test the period's
// start against it in opposite senses, so under one period the CF-e are taken by one of the two
// and not by both.
TDateTime TSPED_PC::InicioC860()
{
    return EncodeDate(2015, 5, 1);
}

// One reading of a company's sales together with the request it answers; ItensVendidos compares
// that request before using it again.
struct TSPED_PC::TLeituraVendas {
    // Together with the two dates below, the key of the reading.
    int empresa = 0;
    // The dates as plain numbers, compared exactly: a period that differs by a time of day is
    // another reading.
    double inicio = 0, fim = 0;
    std::deque<TVendaLida> vendas; // stable: the items point to them
    // Sorted by order and then by item, each entry pointing into vendas above, so the two must
    // live and die together.
    std::vector<TItemVenda> itens;
};

// Drops the kept reading. Whatever was taken from ItensVendidos, the vector's reference as well as
// pointers to its items and their sales, is invalid afterwards; callers copy what they need into
// their sums first.
void TSPED_PC::LiberaVendas()
{
    FVendas.reset();
}

// Returns the period's sold items with the value really charged: the stored total cut to the
// till's decimals, less the item's share of the sale's discount, plus its share of the surcharge.
// It reads the rows, builds one TVendaLida per order, sorts, fetches the customers' documents and
// spreads the discounts. The result stays valid until LiberaVendas or a call for another company
// or period. Cancelled sales can be among them, so callers test for that.
const std::vector<TSPED_PC::TItemVenda>& TSPED_PC::ItensVendidos(int empresa, TDateTime Datai, TDateTime Dataf)
{
    // A repeated request is answered from memory, which lets the methods of block C ask in turn
    // for the same month at the cost of one reading.
    if (FVendas && FVendas->empresa == empresa && FVendas->inicio == double(Datai) && FVendas->fim == double(Dataf))
        return FVendas->itens;
    // The old reading goes before the new one starts, so two months are not held in memory at
    // once.
    FVendas.reset();
    // Filled aside and handed to FVendas at the very end; if a query throws midway, no half-read
    // month is left behind as a valid one.
    auto leitura = std::make_unique<TLeituraVendas>();
    leitura->empresa = empresa;
    leitura->inicio = Datai;
    leitura->fim = Dataf;
    // Unsorted: the engine's sort of a month's items costs more than reading them; they are put in
    // the order of sale and item here.
    const QString modelo = SqlModeloVenda();
    // A cancelled sale comes along when it is a CF-e, because its number still belongs to the
    // range its device issued (C860). The inner join leaves out orders without items. The model
    // expression appears in the columns and twice in the condition, as the condition cannot use
    // the column's name.
    auto q = Consulta({ QStringLiteral("select p.id as pedido,p.data_entrega,") + modelo
            + QStringLiteral(" as cod_mod,"),
        QStringLiteral("p.cancelado as pedido_cancelado,p.numero_doc,p.coo,p.chave_nfe,p.desconto as desc_venda,"),
        QStringLiteral("p.acrescimo as acr_venda,p.valor_total as total_venda,p.idcliente,i.id as item,i.idproduto,"),
        QStringLiteral(
            "i.cfop,i.cst_pis,i.cst_cofins,i.aliq_pis,i.aliq_cofins,i.quantidade,i.valor_total from pedido p"),
        QStringLiteral("left outer join classificacao cf on p.id_classificacao = cf.id"),
        QStringLiteral("inner join pedido_itens i on i.idpedido = p.id"),
        QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
        QStringLiteral("and p.idempresa = :pEmpresa"), QStringLiteral("and cf.apropriar_icms_ap = 'N'"),
        rotinas_pc::ItemVendido(),
        QStringLiteral("and ((p.cancelado = 'N' and ") + modelo + QStringLiteral(" is not null)")
            + QStringLiteral(" or (p.cancelado = 'S' and ") + modelo + QStringLiteral(" = '59'))") });
    // Gives the query its period; the upper limit is exclusive, so sales of the last day count
    // whatever their time.
    rotinas_sped::ParamsDia(*q, Datai, Dataf);
    q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
    q->Open();
    rotinas_sped::TCamposLidos c(*q);
    // The codes as printed, one shared text per stored one.
    QHash<QString, std::pair<QString, bool>> csts;
    // Stored text to printed CFOP. A month repeats a handful of codes, so most items share a text
    // already converted.
    QHash<QString, QString> cfops;
    // Gives the printed code and whether the stored one was no exit code. The reference points
    // into the table and may not outlive the next insertion; the calls below copy it at once.
    const auto cst = [&](const QString& bruto) -> const std::pair<QString, bool>& {
        auto it = csts.find(bruto);
        if (it == csts.end()) {
            const QString t = bruto.trimmed();
            const QString impresso = CodigoCSTSaida(t);
            // The flag compares numbers, so "1" printed as "01" counts as present. "50" is printed
            // as 49 and the two differ, so it counts as missing, as do a blank, a zero and text
            // with letters; a stored "49" is present.
            it = csts.insert(
                bruto, { impresso, t.isEmpty() || SomenteNumeros(t) != t || impresso.toInt() != t.toInt() });
        }
        return *it;
    };
    // What belongs to the whole sale while its items are still being read. Entries run parallel to
    // leitura->vendas: position k in both is the same sale.
    struct TAjuste {
        double desconto, acrescimo;
        // 0 stands for a sale without a customer.
        qint64 cliente;
    };
    std::unordered_map<qint64, size_t> indice; // sale -> its TVendaLida
    // Grows in the same step as leitura->vendas, which keeps the positions equal.
    std::vector<TAjuste> ajustes;
    std::vector<TItemVenda>& itens = leitura->itens;
    // The sale's position for each item, in reading order; it matches itens until that vector is
    // sorted.
    std::vector<size_t> vendaDoItem;
    // The till charges an item its stored total cut to its decimals; the documents state that.
    const int decimais = DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gDecimais : 2;
    for (; !q->Eof(); q->Next()) {
        Pulsa();
        const qint64 pedido = c("pedido")->AsLargeInt();
        // The next free position is offered with the order's id; the order's later items find the
        // position given to its first.
        auto [pos, nova] = indice.try_emplace(pedido, leitura->vendas.size());
        // The sale's own columns repeat on each of its rows, so they are read once, from the
        // first.
        if (nova) {
            TVendaLida v;
            v.pedido = pedido;
            v.data = c("data_entrega")->AsDateTime();
            v.modelo = c.Texto("cod_mod").trimmed();
            v.cancelado = c.Texto("pedido_cancelado").trimmed() == QLatin1String("S");
            // A document whose total is zero or less is left out of register 1900 and of the
            // receipts per document in F525.
            v.documentoComValor = c.Valor("total_venda") > 0;
            if (v.modelo == QLatin1String("59")) {
                QString k = c.Texto("chave_nfe").trimmed();
                // The prefix would shift the fixed positions read below.
                if (k.startsWith(QLatin1String("CFe")))
                    k.remove(0, 3);
                // A key that is not exactly 44 digits gives no device number; SaidasCFe passes
                // over items whose sale has none.
                if (k.size() == 44 && SomenteNumeros(k) == k) {
                    // The digits after the model hold the device's serial number, nine of them
                    // from position 22 counted from zero; the receipt's number follows in the next
                    // six.
                    v.serieSAT = k.mid(22, 9);
                    v.numeroCFe = k.mid(31, 6).toInt();
                }
                v.numero = QString::number(v.numeroCFe);
            } else if (v.modelo == QLatin1String("2D")) {
                // A coupon is known by the printer's counter, not by the note number column.
                v.numero = QString::number(c("coo")->AsLargeInt());
            } else {
                v.numero = c.Texto("numero_doc").trimmed();
            }
            leitura->vendas.push_back(std::move(v));
            // A negative discount or surcharge is taken as none, so it cannot turn into its
            // opposite when it is spread over the items.
            ajustes.push_back({ std::max(0.0, c.Valor("desc_venda")), std::max(0.0, c.Valor("acr_venda")),
                c("idcliente")->IsNull() ? 0 : c("idcliente")->AsLargeInt() });
        }
        TItemVenda it;
        it.item = c("item")->AsLargeInt();
        TField* produto = c("idproduto");
        // Kept beside the id because a missing product has to stay distinct from any number the id
        // may read as.
        it.semProduto = produto->IsNull();
        it.produto = produto->AsLargeInt();
        const QString cfop = c.Texto("cfop");
        // Looked up by the stored text as it is, so two spellings of one CFOP have two entries
        // that lead to the same printed code.
        auto f = cfops.find(cfop);
        if (f == cfops.end())
            f = cfops.insert(cfop, rotinas_pc::CFOPArquivo(cfop));
        it.cfop = *f;
        // Copies the printed code and the flag out of the shared table in one step.
        std::tie(it.cstPis, it.semCstPis) = cst(c.Texto("cst_pis"));
        std::tie(it.cstCofins, it.semCstCofins) = cst(c.Texto("cst_cofins"));
        it.aliqPis = c.Valor("aliq_pis");
        it.aliqCofins = c.Valor("aliq_cofins");
        it.quantidade = c.Valor("quantidade");
        // The charged cents of the item as the document states it, before the sale's share.
        it.valor = rotinas_pc::Cents(TruncaValor(decimais, c.Valor("valor_total")).ToDouble());
        // Noted as a position, since the pointer is set for the whole list after the reading ends.
        vendaDoItem.push_back(pos->second);
        itens.push_back(std::move(it));
    }
    q->Close();
    // Must come before the sort: vendaDoItem follows the reading order and would no longer match
    // the items after it.
    for (size_t k = 0; k < itens.size(); ++k)
        itens[k].v = &leitura->vendas[vendaDoItem[k]];
    // Puts the items of one sale next to each other, which the loop that spreads the discounts
    // depends on.
    std::sort(itens.begin(), itens.end(), [](const TItemVenda& a, const TItemVenda& b) {
        return std::tie(a.v->pedido, a.item) < std::tie(b.v->pedido, b.item);
    });
    // The customers' documents, read once each.
    std::map<qint64, QString> clientes;
    // emplace ignores an id already there, so a customer with twenty sales in the month costs one
    // query.
    for (const TAjuste& a : ajustes)
        if (a.cliente > 0)
            clientes.emplace(a.cliente, QString());
    if (!clientes.empty()) {
        auto qc = Consulta({ QStringLiteral("select c.cnpj_cpf from contato c where c.id = :pID") });
        for (auto& [id, doc] : clientes) {
            // The query is closed before its parameter changes and opened again for the next
            // customer.
            qc->Close();
            qc->ParamByName(QStringLiteral("pID"))->SetAsLargeInt(id);
            qc->Open();
            // Just the digits are kept; a contact that is no longer there gives an empty document.
            doc = qc->Eof() ? QString() : SomenteNumeros(rotinas_pc::Texto(*qc, "cnpj_cpf"));
        }
    }
    // Relies on both lists having been filled in step. Sales without a customer keep the document
    // they were created with.
    for (size_t k = 0; k < leitura->vendas.size(); ++k)
        if (ajustes[k].cliente > 0)
            leitura->vendas[k].cliente = clientes[ajustes[k].cliente];
    // Each sale's discount and surcharge over its items.
    std::vector<double> totais;
    // Walks the sorted items sale by sale: inicio is the sale's first item and fim stops at the
    // first item of the next.
    for (size_t inicio = 0; inicio < itens.size();) {
        // The inner loop takes at least the item at inicio, so fim moves forward on each round and
        // the outer loop ends.
        size_t fim = inicio;
        totais.clear();
        while (fim < itens.size() && itens[fim].v == itens[inicio].v)
            totais.push_back(itens[fim++].valor);
        // Goes from the item to its sale's id and from there, through indice, to the adjustments
        // kept aside.
        const TAjuste& a = ajustes[indice[itens[inicio].v->pedido]];
        if (a.desconto > 0 || a.acrescimo > 0) {
            // Both shares are worked out from the values before any adjustment. An item of 60.00
            // given 6.00 of the discount and nothing of the surcharge ends at 54.00.
            const std::vector<double> desc = RateiaValor(a.desconto, totais);
            const std::vector<double> acr = RateiaValor(a.acrescimo, totais);
            for (size_t k = inicio; k < fim; ++k)
                itens[k].valor = rotinas_pc::Cents(itens[k].valor - desc[k - inicio] + acr[k - inicio]);
        }
        inicio = fim;
    }
    // From here the reading counts as complete and later requests can reuse it.
    FVendas = std::move(leitura);
    return FVendas->itens;
}

// Returns an empty text when nothing is wrong, otherwise the sentence the operator is asked about,
// with the number of products, one of them by name and their revenue. A quick query answers the
// common month; just when that finds a suspect item are the sales read and priced.
QString TSPED_PC::ProdutosSemCST(int empresa, TDateTime Datai, TDateTime Dataf)
{
    // A stored code that is not an exit's (none, 0, an entry's) is written 49: no contribution. A
    // month whose items all carry an exit's code in the stored form is answered without reading them.
    {
        // The test is on stored text, so it is stricter than the final one: "1" is not in this
        // list and leads to the full reading, where it is recognised as 01 and not reported.
        const QString codigos = QStringLiteral("('01', '02', '03', '04', '05', '06', '07', '08', '09', '49', '99')");
        auto q = Consulta({ QStringLiteral("select first 1 i.id from pedido p"),
            QStringLiteral("left outer join classificacao cf on p.id_classificacao = cf.id"),
            QStringLiteral("inner join pedido_itens i on i.idpedido = p.id"),
            QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
            QStringLiteral("and p.idempresa = :pEmpresa"), QStringLiteral("and cf.apropriar_icms_ap = 'N'"),
            QStringLiteral("and p.cancelado = 'N'"), rotinas_pc::ItemVendido(),
            QStringLiteral(
                "and (coalesce(trim(i.cst_pis), '') not in %1 or coalesce(trim(i.cst_cofins), '') not in %1)")
                .arg(codigos),
            QStringLiteral("and ") + SqlModeloVenda() + QStringLiteral(" is not null") });
        rotinas_sped::ParamsDia(*q, Datai, Dataf);
        q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
        q->Open();
        // No suspect item, so the priced reading is skipped altogether.
        if (q->Eof())
            return QString();
    }
    // Makes sure the answer comes from the database as it stands now and not from an earlier
    // reading.
    LiberaVendas();
    std::map<qint64, double> produtos; // revenue per product
    // One missing code, PIS or COFINS, is enough. Items without a product are passed over because
    // the message is about products to be registered.
    for (const TItemVenda& it : ItensVendidos(empresa, Datai, Dataf))
        if (!it.v->cancelado && !it.semProduto && (it.semCstPis || it.semCstCofins))
            produtos[it.produto] += it.valor;
    // The map holds its own copies, so the reading can go before the names are looked up.
    LiberaVendas();
    // Possible even after the quick query found something, for instance when the codes were merely
    // stored without their leading zero.
    if (produtos.empty())
        return QString();
    rotinas_sped::TProdutosLidos lidos;
    QString primeiro, nomePrimeiro;
    double receita = 0;
    for (const auto& [id, valor] : produtos) {
        receita += valor;
        const QString nome = lidos.Produto(id).descricao.trimmed();
        // Picks the name that comes first regardless of case; the map runs by product id, which
        // would mean little to the operator. The isEmpty test lets the first product in.
        if (primeiro.isEmpty() || nome.compare(nomePrimeiro, Qt::CaseInsensitive) < 0) {
            nomePrimeiro = nome;
            primeiro = QStringLiteral("%1 (código %2)").arg(nome).arg(id);
        }
    }
    // Singular and plural wording hang on this count.
    const int n = int(produtos.size());
    return QStringLiteral("%1 %2 sem o código de situação tributária do PIS e da COFINS (CST_PIS, CST_COFINS), "
                          "%3 %4, somando R$ %5 de receita no período")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("produto foi vendido") : QStringLiteral("produtos foram vendidos"))
        .arg(n == 1 ? QStringLiteral("o produto") : QStringLiteral("o primeiro deles"))
        .arg(primeiro)
        .arg(FormatFloat(QStringLiteral("#,##0.00"), receita));
}

// Lists, one per text line, the orders that carry signs of a note (a number, a key or a status)
// and still have no model in SqlModeloVenda, so the file would leave them out. An empty result
// means there is nothing to ask. A note typed over a coupon has a model there and is not listed.
QString TSPED_PC::NotasNaoAutorizadas(int empresa, TDateTime Datai, TDateTime Dataf)
{
    // The three signs are joined by "or" inside one pair of brackets; without the brackets the
    // period and the company would stop limiting the result.
    auto q = Consulta({ QStringLiteral("select p.id,p.numero_doc,p.status_nfe,p.chave_nfe from pedido p"),
        QStringLiteral("left outer join classificacao cf on p.id_classificacao = cf.id"),
        QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
        QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and p.idempresa = :pEmpresa"),
        QStringLiteral("and cf.apropriar_icms_ap = 'N'"),
        QStringLiteral("and ") + SqlModeloVenda() + QStringLiteral(" is null"),
        QStringLiteral("and (coalesce(trim(p.numero_doc), '') <> '' or coalesce(trim(p.chave_nfe), '') <> ''"),
        QStringLiteral("or coalesce(trim(p.status_nfe), '') <> '')"), QStringLiteral("order by p.id") });
    rotinas_sped::ParamsDia(*q, Datai, Dataf);
    q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
    q->Open();
    QStringList pedidos;
    for (; !q->Eof(); q->Next()) {
        const QString chave = rotinas_pc::Texto(*q, "chave_nfe").trimmed();
        const QString status = rotinas_pc::Texto(*q, "status_nfe").trimmed();
        // A CF-e is no note of this list; a denied or cancelled note is settled already.
        if (chave.startsWith(QLatin1String("CFe")) || TSPED_EFD::ModeloChave(chave) == QLatin1String("59"))
            continue;
        // A status that is not a number reads as 0 and goes on to the denied and cancelled tests
        // with that value.
        const int cStat = status.toInt();
        if (!status.isEmpty() && (TFscNFe::CstatDenegada(cStat) || TFscNFe::CstatCancelada(cStat)))
            continue;
        const QString numero = rotinas_pc::Texto(*q, "numero_doc").trimmed();
        // Without a status there was no answer, so the line says unanswered or not transmitted;
        // with one, the status is quoted as a rejection. The note's number appears when the order
        // has it.
        pedidos << QStringLiteral("pedido %1%2: %3")
                       .arg(q->FieldByName(QStringLiteral("id"))->AsLargeInt())
                       .arg(numero.isEmpty() ? QString() : QStringLiteral(" (nota %1)").arg(numero))
                       .arg(status.isEmpty() ? QStringLiteral("sem autorização da SEFAZ (sem resposta ou emitida em "
                                                              "contingência e não transmitida)")
                                             : QStringLiteral("rejeitada pela SEFAZ (situação %1)").arg(status));
    }
    return pedidos.join(QLatin1Char('\n'));
}

// Defined here, after TLeituraVendas, because destroying the kept reading needs that type's full
// definition.
TSPED_PC::~TSPED_PC() = default;

// Gives the writer all blocks append to and does not return null: a writer set in FEscritor comes
// first, then the data module's component, and with neither it throws.
TFscSPEDPisCofins* TSPED_PC::Escritor() const
{
    if (FEscritor)
        return FEscritor;
    // The cast gives null both for a missing component and for one of another class, so the single
    // test below covers the two.
    auto* w = DmFsc ? qobject_cast<TFscSPEDPisCofins*>(DmFsc->FscSPEDPisCofins1) : nullptr;
    if (!w)
        throw Exception(QStringLiteral("Componente SPED PIS/COFINS não criado"));
    return w;
}

// Brings a stored situation to an exit's two digits: "1" gives "01", while a blank, "50" or "7x"
// gives 49. Applying it to its own result changes nothing, which lets Consolidacoes pass codes
// ItensVendidos has already converted.
QString TSPED_PC::CodigoCSTSaida(const QString& coluna)
{
    const QString t = coluna.trimmed();
    // Anything that is not purely digits counts as 0, which is no exit code and so falls to the
    // default below.
    const int n = !t.isEmpty() && SomenteNumeros(t) == t ? t.toInt() : 0;
    const bool saida = (n >= 1 && n <= 9) || n == 49 || n == 99;
    return QString::number(saida ? n : kCSTSaidaSemCodigo).rightJustified(2, QLatin1Char('0'));
}

// The codes accepted for the company's main activity, 0 to 4 and 9. The generator refuses any
// other before writing, and block 0 falls back on the trade code if it is called with one.
bool TSPED_PC::AtividadePublicada(int codigo)
{
    return (codigo >= 0 && codigo <= 4) || codigo == 9;
}

// The form for purchases: an empty or zero code takes the caller's default, 99 for a C170 line and
// 50 for the consolidated C191 and C195. Unlike CodigoCSTSaida, a number outside the published
// codes is not replaced but gives an empty text.
QString TSPED_PC::CodigoCST(const QString& coluna, int Padrao)
{
    const QString t = coluna.trimmed();
    int n = t.isEmpty() ? 0 : StrToInt(t);
    // The default passes through the same check as a stored code.
    if (n == 0)
        n = Padrao;
    return rotinas_sped::CSTPisCofinsPublicado(n) ? QString::number(n).rightJustified(2, QLatin1Char('0')) : QString();
}

// ---- Block 0

void TSPED_PC::DadosBlocoPC_0(TClientDataSet& CdsEmpresa, TClientDataSet& CdsContabil, TDateTime Datai, TDateTime Dataf,
    int pCOD_VERPC, int pSitEspecial, int pIndicadorPC, int pCOD_FIN, const QString& pNumeroRecAnterior,
    const QString& CodEmp, int pIncidencia, int pAproCred, int pContrApur, int pEscrApur)
{
    // The company whose documents the participants, units and items of this block are read from;
    // the establishments themselves come from CdsEmpresa.
    const int empresa = StrToInt(CodEmp.trimmed());
    TFscSPEDPisCofins& w = *Escritor();
    w.LimpaRegistros(); // a new file: the last one's registers and counts go
    // An index outside the versions the writer knows falls back on the first one.
    w.SetCOD_VER(pCOD_VERPC >= 0 && pCOD_VERPC < TFscSPEDPisCofins::kVersoes ? pCOD_VERPC : 0);

    // Codes 0 to 4 print as they are, 5 prints as blank, and any other value keeps this 0.
    // SituacaoEspecialRecusada has already turned down unknown codes when the generator calls.
    QString sitEspecial = QStringLiteral("0");
    if (pSitEspecial >= 0 && pSitEspecial <= 4)
        sitEspecial = QString::number(pSitEspecial);
    else if (pSitEspecial == 5)
        sitEspecial.clear();
    // The opening register. It does not carry the period yet: GeraArquivoPisCofins sets the dates
    // on the writer just before saving. Municipality codes are checked with the register and party
    // named, so a bad one can be traced to its record.
    w.Abertura()
        .SetTexto("TIPO_ESCRIT", QString::number(pCOD_FIN))
        .SetTexto("IND_SIT_ESP", sitEspecial)
        .SetTexto("NUM_REC_ANTERIOR", pNumeroRecAnterior)
        .SetTexto("NOME", rotinas_sped::TextoCds(CdsEmpresa, "RAZAO_SOCIAL"))
        .SetTexto("CNPJ", SomenteNumeros(rotinas_sped::TextoCds(CdsEmpresa, "CNPJ_CPF")))
        .SetTexto("UF", rotinas_sped::TextoCds(CdsEmpresa, "UF"))
        .SetInteiro("COD_MUN",
            rotinas_sped::CodigoMunicipio(
                rotinas_sped::TextoCds(CdsEmpresa, "COD_MUNICIPIO"), "0000", QStringLiteral("empresa")))
        .SetTexto("SUFRAMA", rotinas_sped::TextoCds(CdsEmpresa, "COD_SUFRAMA"))
        .SetTexto("IND_NAT_PJ", QStringLiteral("00"))
        .SetTexto("IND_ATIV", QString::number(AtividadePublicada(pIndicadorPC) ? pIndicadorPC : kAtividadeComercio));
    w.Novo("0001");
    // The accountant comes from a dataset of its own, with the numbers reduced to digits where the
    // CEP, telephone and fax are stored with punctuation.
    w.Novo("0100")
        .SetTexto("NOME", rotinas_sped::TextoCds(CdsContabil, "CONTABILIDADE"))
        .SetTexto("CPF", rotinas_sped::TextoCds(CdsContabil, "CPF_CONTADOR"))
        .SetTexto("CRC", rotinas_sped::TextoCds(CdsContabil, "CRC_CONTADOR"))
        .SetTexto("CNPJ", rotinas_sped::TextoCds(CdsContabil, "CNPJ"))
        .SetTexto("CEP", SomenteNumeros(rotinas_sped::TextoCds(CdsContabil, "CEP")))
        .SetTexto("END", rotinas_sped::TextoCds(CdsContabil, "ENDERECO"))
        .SetTexto("NUM", rotinas_sped::TextoCds(CdsContabil, "END_NUM"))
        .SetTexto("COMPL", rotinas_sped::TextoCds(CdsContabil, "END_COMPL"))
        .SetTexto("BAIRRO", rotinas_sped::TextoCds(CdsContabil, "BAIRRO"))
        .SetTexto("FONE", SomenteNumeros(rotinas_sped::TextoCds(CdsContabil, "FONE")))
        .SetTexto("FAX", SomenteNumeros(rotinas_sped::TextoCds(CdsContabil, "FAX")))
        .SetTexto("EMAIL", rotinas_sped::TextoCds(CdsContabil, "EMAIL"))
        .SetInteiro("COD_MUN",
            rotinas_sped::CodigoMunicipio(
                rotinas_sped::TextoCds(CdsContabil, "COD_MUNICIPIO"), "0100", QStringLiteral("contador")));

    // A setting outside its range keeps the layout's first code.
    auto codigo = [](int valor, std::initializer_list<const char*> codigos) {
        // The setting is a position, not the printed code: an incidence of 1 selects the second
        // entry, "2". The returned text points at a literal, so it outlives the list it was taken
        // from.
        return valor >= 0 && valor < int(codigos.size()) ? QLatin1String(codigos.begin()[valor])
                                                         : QLatin1String(*codigos.begin());
    };
    // Each indicator only where the guide takes it: the credits' method under a non-cumulative
    // incidence (1 or 3), the cumulative regime's criterion under the cumulative one (2).
    const QLatin1String incidencia = codigo(pIncidencia, { "1", "2", "3" });
    // Decides which of the two conditional fields of 0110 is filled; the other one stays blank.
    const bool cumulativo = incidencia == QLatin1String("2");
    // For IND_REG_CUM the criterion 0 prints 1, 1 prints 2 and 2 prints 9. The generator refuses 0
    // and 1 outside the cumulative incidence.
    w.Novo("0110")
        .SetTexto("COD_INC_TRIB", incidencia)
        .SetTexto("IND_APRO_CRED", cumulativo ? QString() : QString(codigo(pAproCred, { "1", "2" })))
        .SetTexto("COD_TIPO_CONT", codigo(pContrApur, { "1", "2" }))
        .SetTexto("IND_REG_CUM", cumulativo ? QString(codigo(pEscrApur, { "1", "2", "9" })) : QString());

    // Prepares, binds and opens a query of this block. Each text given to it has to use the
    // period's two parameters and pEmpresa, as all three are set here.
    auto consulta = [&](std::initializer_list<QString> sql) {
        auto q = Consulta(sql);
        rotinas_sped::ParamsDia(*q, Datai, Dataf);
        q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
        q->Open();
        return q;
    };

    // Without an open company dataset the block ends with its general registers: no establishment,
    // no items and no accounts.
    if (!CdsEmpresa.Active())
        return;
    // Shared by the whole block, so a product met among units, orders and services is looked up
    // through one object.
    rotinas_sped::TProdutosLidos produtos;
    CdsEmpresa.First();
    while (!CdsEmpresa.Eof()) {
        // The establishment's id is padded to six places, so company 7 prints as 000007.
        w.Novo("0140")
            .SetTexto("COD_EST", rotinas_sped::TextoCds(CdsEmpresa, "ID").rightJustified(6, QLatin1Char('0')))
            .SetTexto("NOME", rotinas_sped::TextoCds(CdsEmpresa, "RAZAO_SOCIAL"))
            .SetTexto("CNPJ", SomenteNumeros(rotinas_sped::TextoCds(CdsEmpresa, "CNPJ_CPF")))
            .SetTexto("UF", rotinas_sped::TextoCds(CdsEmpresa, "UF"))
            .SetTexto("IE", TSPED_EFD::IEArquivo(rotinas_sped::TextoCds(CdsEmpresa, "INSCRICAO_RG")))
            .SetInteiro("COD_MUN",
                rotinas_sped::CodigoMunicipio(
                    rotinas_sped::TextoCds(CdsEmpresa, "COD_MUNICIPIO"), "0140", QStringLiteral("empresa")))
            .SetTexto("IM", rotinas_sped::TextoCds(CdsEmpresa, "INSC_MUNIC"))
            .SetTexto("SUFRAMA", rotinas_sped::TextoCds(CdsEmpresa, "COD_SUFRAMA"));

        // Participants: customers of authorised NF-e, then (purchases on) suppliers.
        const QString colunasContato
            = QStringLiteral("select contato.id ,contato.nome,contato.cnpj_cpf,contato.insc_rg,"
                             "contato.codcidade,contato.endereco,contato.num_end,"
                             "contato.bairro_end,contato.uf_end");
        // Customers first, then suppliers; this order also sets the order of the 0150 registers.
        for (const bool fornecedores : { false, true }) {
            // Suppliers are the last round, so leaving the loop is enough.
            if (fornecedores && !sNotasEntrada)
                break;
            // Both queries group by contact and status, so a contact with notes of two statuses
            // comes back twice; the search before the register is written takes care of the
            // second.
            std::unique_ptr<TSQLQuery> q = fornecedores
                ? consulta({ colunasContato + QStringLiteral(",compras.status_nfe from compras"),
                    QStringLiteral("left outer join contato on contato.id = compras.idfornecedor"),
                    QStringLiteral("where compras.data_compra >= :pDatai and compras.data_compra < :pDataLimite"),
                    QStringLiteral("and (compras.status_nfe in %1 or compras.status_nfe is null)")
                        .arg(rotinas_sped::ListaSqlStatusAutorizado()),
                    QStringLiteral("and compras.cancelado = 'N'"), QStringLiteral("and compras.idempresa = :pEmpresa"),
                    QStringLiteral("and compras.nota is not null"), QStringLiteral("and contato.id is not null"),
                    QStringLiteral("group by contato.id ,contato.nome,contato.cnpj_cpf,contato.insc_rg,"
                                   "contato.codcidade,contato.endereco,contato.num_end,"
                                   "contato.bairro_end,contato.uf_end,compras.status_nfe") })
                : consulta({ colunasContato + QStringLiteral(",pedido.status_nfe from"),
                    // The month's notes grouped by customer before the customer's columns join:
                    // the engine sorts two narrow columns instead of every note's whole contact.
                    QStringLiteral("(select p.idcliente,p.status_nfe from pedido p"),
                    QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
                    QStringLiteral("and p.status_nfe in ") + rotinas_sped::ListaSqlStatusAutorizado(),
                    QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and p.idempresa = :pEmpresa"),
                    QStringLiteral("and p.numero_doc is not null"), QStringLiteral("and p.idcliente is not null"),
                    QStringLiteral("group by p.idcliente,p.status_nfe) pedido"),
                    QStringLiteral("inner join contato on contato.id = pedido.idcliente"),
                    QStringLiteral("order by contato.id,pedido.status_nfe") });
            while (!q->Eof()) {
                auto campo = [&](const char* nome) { return rotinas_pc::Texto(*q, nome).trimmed(); };
                // The letter tells a customer's code from a supplier's, so a contact that is both
                // can have two participants. A100 and C100 build COD_PART through the same
                // function and must pass the same letter, or the document would point at no 0150.
                const QString cod = TSPED_EFD::CodigoParticipante(
                    QLatin1Char(fornecedores ? 'F' : 'C'), q->FieldByName(QStringLiteral("id"))->AsLargeInt());
                if (!w.LocalizaRegistro("0150", cod)) {
                    // More than 11 digits go to the CNPJ field and anything shorter to the CPF
                    // field, so the two are not filled together.
                    const QString doc = SomenteNumeros(campo("cnpj_cpf"));
                    const QString ie = campo("insc_rg");
                    w.Novo("0150")
                        .SetTexto("COD_PART", cod)
                        .SetTexto("NOME", campo("nome"))
                        .SetTexto("COD_PAIS", QStringLiteral("01058"))
                        .SetTexto("CNPJ", doc.size() > 11 ? doc : QString())
                        .SetTexto("CPF", doc.size() > 11 ? QString() : doc)
                        .SetTexto("IE",
                            ie.compare(QLatin1String("ISENTO"), Qt::CaseInsensitive) == 0 ? QString()
                                                                                          : TSPED_EFD::IEArquivo(ie))
                        .SetInteiro("COD_MUN",
                            rotinas_sped::CodigoMunicipio(campo("codcidade"), "0150",
                                QStringLiteral("participante %1 - %2").arg(cod, campo("nome"))))
                        .SetTexto("END", campo("endereco").left(59))
                        .SetTexto("NUM", campo("num_end"))
                        .SetTexto("BAIRRO", campo("bairro_end"));
                }
                Pulsa();
                q->Next();
            }
        }

        // These pieces of SQL rely on fixed aliases: p for the order, i for its items, pr for the
        // product and c for the purchase.
        const QString periodoPedido
            = QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite");
        const QString juntaItens = QStringLiteral("left outer join pedido_itens i on i.idpedido = p.id");
        const QString juntaProduto = QStringLiteral("left outer join produtos pr on i.idproduto = pr.id");
        const QString periodoCompra = QStringLiteral("where c.data_compra >= :pDatai and c.data_compra < :pDataLimite");

        // Units: purchases, NF-e orders, fiscal-printer orders (the latter without status filter).
        auto unidade = [&](const QString& u) {
            const QString un = u.trimmed();
            // Units are compared after trimming, so "UN" and "UN " make one 0190. Empty units,
            // which the outer joins can produce, are passed over.
            if (!un.isEmpty() && !w.LocalizaRegistro("0190", un))
                w.Novo("0190").SetTexto("UNID", un).SetTexto("DESCR", QStringLiteral("Descricao ") + un);
        };
        // Units of purchases come first and are taken in the order they are read.
        if (sNotasEntrada) {
            auto q = consulta({ QStringLiteral("select p.unidade,c.status_nfe from compras c"),
                QStringLiteral("left outer join compras_itens i on i.idcompra = c.id"),
                QStringLiteral("left outer join produtos p on p.id = i.idproduto"), periodoCompra,
                QStringLiteral("and c.cancelado = 'N'"), QStringLiteral("and c.nota is not null"),
                QStringLiteral("and c.idempresa = :pEmpresa") });
            for (; !q->Eof(); q->Next()) {
                if (rotinas_sped::StatusAceito(*q))
                    unidade(rotinas_pc::Texto(*q, "unidade"));
                Pulsa();
            }
        }

        // The orders' item rows are read once for both their units and their items: each
        // product's first row (NF-e orders: of an authorised note) describes it, its unit and NCM
        // are the product's own (TProdutosLidos); the rows after it change nothing.
        struct TItemPedido {
            // What the first accepted row of a product says about it; unit and NCM are looked up
            // later.
            qint64 produto;
            QString descricao;
            double aliquota;
        };
        // Kept apart because their 0200 registers are written at different moments: the note
        // orders' items before the services, the coupons' after everything else.
        std::vector<TItemPedido> itensNFe, itensCupom;
        const QString colunasItemPedido = QStringLiteral("select i.idproduto,i.descricao,"
                                                         "i.aliq_icms,p.status_nfe from pedido p");
        // The same loop serves both kinds of order; cupom switches the query, the status test and
        // the way units are gathered.
        for (const bool cupom : { false, true }) {
            auto q = cupom
                ? consulta({ colunasItemPedido, juntaItens, periodoPedido, QStringLiteral("and p.cancelado = 'N'"),
                    QStringLiteral("and p.coo > 0"), QStringLiteral("and p.idempresa = :pEmpresa") })
                : consulta({ colunasItemPedido, juntaItens, periodoPedido, QStringLiteral("and p.cancelado = 'N'"),
                    QStringLiteral("and (p.numero_doc is not null or ") + SqlModeloVenda() + QStringLiteral(" = '59')"),
                    QStringLiteral("and p.idempresa = :pEmpresa") });
            // The fields are resolved once, ahead of the loop, and read row after row.
            TField* const fProduto = q->FieldByName(QStringLiteral("idproduto"));
            TField* const fDescricao = q->FieldByName(QStringLiteral("descricao"));
            TField* const fAliquota = q->FieldByName(QStringLiteral("aliq_icms"));
            TField* const fStatus = q->FieldByName(QStringLiteral("status_nfe"));
            std::vector<TItemPedido>& destino = cupom ? itensCupom : itensNFe;
            // New for each kind of order, so a product sold on a note and on a coupon appears in
            // both lists; itemPedido later writes it once.
            QSet<qint64> vistos;
            // The fiscal-printer orders' units in the order of their text, as a distinct read gave.
            std::set<QString> unidadesCupom;
            for (; !q->Eof(); q->Next()) {
                Pulsa();
                // The outer join gives an order without items one row with no product.
                if (fProduto->IsNull())
                    continue;
                if (!cupom) {
                    const QString st = fStatus->AsString().trimmed();
                    // This test stands before the product is marked as seen, so a product first
                    // met on an unauthorised note can still be described by a later, authorised
                    // one. A blank status passes.
                    if (!st.isEmpty() && !rotinas_sped::StatusAutorizado(st))
                        continue;
                }
                const qint64 id = fProduto->AsLargeInt();
                if (vistos.contains(id))
                    continue;
                vistos.insert(id);
                destino.push_back(
                    { id, cupom ? fDescricao->AsString() : fDescricao->AsString().trimmed(), fAliquota->AsFloat() });
                const QString& un = produtos.Produto(id).unidade;
                // A note order's units are registered at once, in reading order; a coupon's wait
                // in the sorted set until the loop ends.
                if (!cupom) {
                    unidade(un);
                } else if (!un.trimmed().isEmpty()) {
                    QString chave = un;
                    // Trailing blanks alone go here, so that two spellings differing in them are
                    // one entry; unidade trims both ends when it registers the unit.
                    while (chave.endsWith(QLatin1Char(' ')))
                        chave.chop(1);
                    unidadesCupom.insert(chave);
                }
            }
            for (const QString& un : unidadesCupom)
                unidade(un);
        }

        // Items: the first source that meets a product describes it.
        auto itemPedido = [&](const TItemPedido& it) {
            const QString cod = QString::number(it.produto);
            // The first description stays, so the order in which the sources are walked decides
            // which one a product gets.
            if (w.LocalizaRegistro("0200", cod))
                return;
            const rotinas_sped::TProdutosLidos::TDados pr = produtos.Produto(it.produto);
            // The description kept from the order goes through Descricao together with the
            // product, and the unit and NCM come from the product's own record.
            w.Novo("0200")
                .SetTexto("COD_ITEM", cod)
                .SetTexto("DESCR_ITEM", produtos.Descricao(it.produto, it.descricao))
                .SetTexto("COD_BARRA", QString())
                .SetTexto("UNID_INV", pr.unidade.trimmed())
                .SetTexto("TIPO_ITEM", QStringLiteral("00"))
                .SetTexto("COD_NCM", pr.ncm.trimmed())
                .SetValor("ALIQ_ICMS", it.aliquota);
        };
        enum class Item { Compra, Servico };
        // One source of 0200 registers that is still read row by row.
        struct TFonteItem {
            // False skips the source's query but not the note orders' items, which are written
            // before this is tested.
            bool ativa;
            Item tipo;
            // The list merely views its texts. They live as long as the array below because that
            // array is initialised in place, so a copy of this struct must not outlive it.
            std::initializer_list<QString> sql;
        };
        // The order is part of the result: purchases, then the note orders' items, then services,
        // and the coupons' items after the loop.
        const TFonteItem itens[] = {
            { sNotasEntrada, Item::Compra,
                { QStringLiteral("select i.idproduto,pr.unidade,i.descricao,pr.ean13,"
                                 "i.aliq_icms,c.status_nfe,"
                                 "pr.codigo_ncm from compras c"),
                    QStringLiteral("left outer join compras_itens i on i.idcompra = c.id"), juntaProduto, periodoCompra,
                    QStringLiteral("and c.cancelado = 'N'"), QStringLiteral("and c.nota is not null"),
                    QStringLiteral("and c.idempresa = :pEmpresa") } },
            { true, Item::Servico,
                { QStringLiteral("select i.idproduto,i.descricao,"
                                 "i.aliq_iss,"
                                 "p.status_nfe from pedido p"),
                    QStringLiteral("left outer join classificacao c on c.id = p.id_classificacao"), juntaItens,
                    periodoPedido, QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and p.numdav is not null"),
                    QStringLiteral("and p.idempresa = :pEmpresa"), QStringLiteral("and c.tipo = 4") } },
        };
        for (const TFonteItem& f : itens) {
            if (f.tipo == Item::Servico) // the NF-e orders' items come before the services'
                for (const TItemPedido& it : itensNFe)
                    itemPedido(it);
            if (!f.ativa)
                continue;
            auto q = consulta(f.sql);
            while (!q->Eof()) {
                TField* produto = q->FieldByName(QStringLiteral("idproduto"));
                const QString cod = QString::number(produto->AsLargeInt());
                // The cheap tests come first; the search among the written registers is made for
                // accepted rows with a product.
                if (!produto->IsNull() && rotinas_sped::StatusAceito(*q) && !w.LocalizaRegistro("0200", cod)) {
                    TRegistroSPED& r = w.Novo("0200");
                    r.SetTexto("COD_ITEM", cod)
                        .SetTexto("DESCR_ITEM",
                            produtos.Descricao(produto->AsLargeInt(), rotinas_pc::Texto(*q, "descricao").trimmed()));
                    // A service is item type 09, carries its ISS rate in the rate field and leaves
                    // unit, bar code and NCM unset; goods are type 00 with all of them.
                    if (f.tipo == Item::Servico) {
                        r.SetTexto("TIPO_ITEM", QStringLiteral("09"))
                            .SetValor("ALIQ_ICMS", q->FieldByName(QStringLiteral("aliq_iss"))->AsFloat());
                    } else {
                        r.SetTexto("COD_BARRA", rotinas_pc::Texto(*q, "ean13"))
                            .SetTexto("UNID_INV", rotinas_pc::Texto(*q, "unidade").trimmed())
                            .SetTexto("TIPO_ITEM", QStringLiteral("00"))
                            .SetTexto("COD_NCM", rotinas_pc::Texto(*q, "codigo_ncm").trimmed())
                            .SetValor("ALIQ_ICMS", q->FieldByName(QStringLiteral("aliq_icms"))->AsFloat());
                    }
                }
                Pulsa();
                q->Next();
            }
        }
        // Last of the sources, so a coupon describes just the products no purchase, note or
        // service has brought in.
        for (const TItemPedido& it : itensCupom)
            itemPedido(it);
        CdsEmpresa.Next();
    }
    // The revenue account every revenue register names and the purchases' one (the goods' stock, an
    // asset) their credits name (COD_CTA must be in 0500); the text of a company exempt from the
    // accounting book names no account.
    QSet<QString> contas;
    // Registers an account in 0500 once. When revenue and purchases share one code, the first call
    // settles its nature and name.
    auto conta = [&](const QString& codigo, const char* natureza, const char* nome) {
        const QString c = codigo.trimmed();
        // Leaves out a blank code, the exemption text and an account already written.
        if (c.isEmpty() || c == DispensaECD() || contas.contains(c))
            return;
        contas.insert(c);
        // The level is the number of parts between dots: "3.1.01" gives 3. Empty parts do not
        // count, so a final dot changes nothing. The change date is the period's first day.
        w.Novo("0500")
            .SetData("DT_ALT", Datai)
            .SetTexto("COD_NAT_CC", QLatin1String(natureza))
            .SetTexto("IND_CTA", QStringLiteral("A"))
            .SetInteiro("NIVEL", c.split(QLatin1Char('.'), Qt::SkipEmptyParts).size())
            .SetTexto("COD_CTA", c)
            .SetTexto("NOME_CTA", QLatin1String(nome));
    };
    conta(sContaReceita, "04", "Receita de vendas"); // an account of the result
    // Without purchases in the file no register names the purchases' account.
    if (sNotasEntrada)
        conta(sContaCompras, "01", "Compras de mercadorias");
}

// ---- Block 1

void TSPED_PC::DadosBlocoPC_1(TDateTime pDatai, TDateTime pDataf, int pEscrApur)
{
    // The 1900 lines are gathered in two steps, regular documents and then cancelled ones, in one
    // list of sums; the position where the second step starts tells them apart when they are
    // printed.
    TFscSPEDPisCofins& w = *Escritor();
    w.Novo("1001");
    // Under the detailed criterion the documents are already itemised in block C, so the block is
    // opened and left without 1900.
    if (pEscrApur == 2)
        return;
    // The file's company only, and its documents counted once however many items they hold, one
    // line per model of document (SqlModeloVenda): an on-time and a late note share one. Each item
    // at the value charged (ItensVendidos).
    QString cnpj;
    {
        auto e = Consulta({ QStringLiteral("select e.cnpj_cpf from empresa e where e.id = :pEmpresa") });
        e->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
        e->Open();
        // Goes into the key and the register as digits; a company that is not found gives an empty
        // text.
        cnpj = e->Eof() ? QString() : SomenteNumeros(rotinas_pc::Texto(*e, "cnpj_cpf"));
    }
    // Starts from a fresh reading, as this block runs after others that may have kept one.
    LiberaVendas();
    // Points into the kept reading and is usable up to the LiberaVendas that follows the sums.
    std::vector<const TItemVenda*> itens;
    // Cancelled sales are counted apart further down, and documents without value are not counted
    // at all.
    for (const TItemVenda& it : ItensVendidos(gIDEmpresa, pDatai, pDataf))
        if (!it.v->cancelado && it.v->documentoComValor)
            itens.push_back(&it);
    // The lines in the order of model, situations and CFOP.
    std::stable_sort(itens.begin(), itens.end(), [](const TItemVenda* a, const TItemVenda* b) {
        // Orders the items by the parts of the key, and since the sums keep first-come order, this
        // is the order of the printed lines.
        return std::tie(a->v->modelo, a->cstPis, a->cstCofins, a->cfop)
            < std::tie(b->v->modelo, b->cstPis, b->cstCofins, b->cfop);
    });
    // One row per document and key: a document whose items carry two stored codes that print alike
    // counts once.
    rotinas_pc::TLinhasSomadas somas;
    // For each line of somas the orders it covers; both lists use the same positions.
    std::vector<QSet<qint64>> documentos;
    for (const TItemVenda* it : itens) {
        // The order of the key is what the printing loop reads back: c[0] the CNPJ, c[1] the
        // model, c[2] and c[3] the situations, c[4] the CFOP.
        const size_t linha = somas.Soma({ cnpj, it->v->modelo, it->cstPis, it->cstCofins, it->cfop }, { it->valor });
        // Gives a new line its empty set before the order is added, and changes nothing for a
        // known line.
        documentos.resize(somas.linhas.size());
        // A set, so an order with three items under one CFOP counts as one document. An order with
        // items under 5102 and 5405 counts once in each of the two lines.
        documentos[linha].insert(it->v->pedido);
        Pulsa();
    }
    // The sums and sets hold copies, so the pointers gathered above are no longer needed.
    LiberaVendas();
    // The cancelled documents are declared as such (COD_SIT 02), counted by model and codes like the
    // regular ones, of no revenue.
    const size_t regulares = somas.linhas.size();
    std::vector<rotinas_pc::TCancelado> cancelados = rotinas_pc::Cancelados(gIDEmpresa, pDatai, pDataf);
    // Same order as the regular lines, and it applies among the cancelled ones, which follow as a
    // group.
    std::stable_sort(
        cancelados.begin(), cancelados.end(), [](const rotinas_pc::TCancelado& a, const rotinas_pc::TCancelado& b) {
            return std::tie(a.modelo, a.cstPis, a.cstCofins, a.cfop)
                < std::tie(b.modelo, b.cstPis, b.cstCofins, b.cfop);
        });
    for (const rotinas_pc::TCancelado& d : cancelados) {
        // The sixth part keeps a cancelled line apart from a regular one with the same five, so
        // their documents are not mixed. The value is 0 because nothing was received.
        const size_t linha = somas.Soma({ cnpj, d.modelo, d.cstPis, d.cstCofins, d.cfop, QStringLiteral("02") }, { 0 });
        documentos.resize(somas.linhas.size());
        documentos[linha].insert(d.pedido);
    }
    for (size_t k = 0; k < somas.linhas.size(); ++k) {
        const QStringList& c = somas.linhas[k].chave;
        // The sixth part of the key exists on cancelled lines alone, so it must be read just for
        // positions from regulares on. The document count is the size of the line's set.
        w.Novo("1900")
            .SetTexto("CNPJ", c[0])
            .SetTexto("COD_MOD", c[1])
            .SetTexto("COD_SIT", k < regulares ? QStringLiteral("00") : c[5])
            .SetValor("VL_TOT_REC", rotinas_pc::Moeda(somas.linhas[k].valores[0]))
            .SetInteiro("QUANT_DOC", documentos[k].size())
            .SetTexto("CST_PIS", c[2])
            .SetTexto("CST_COFINS", c[3])
            .SetTexto("CFOP", c[4])
            .SetTexto("COD_CTA", sContaReceita);
    }
    // Cancelled documents do not count here: a month with nothing else still gets the empty line
    // written below.
    if (regulares > 0)
        return;
    // A month without sales still has its 1900, of 0,00 and no document, under the model the
    // company last sold with up to the month's end (NFC-e when it never sold).
    const QString modelo = SqlModeloVenda();
    // The conditions on the order stand in the join, so the company's row comes back even when it
    // has never sold; placing nulls last puts a real sale ahead of that empty row.
    auto ultimo = Consulta(
        { QStringLiteral("select first 1 e.cnpj_cpf,") + modelo + QStringLiteral(" as cod_mod from empresa e"),
            QStringLiteral("left outer join pedido p on p.idempresa = e.id and p.cancelado = 'N'"),
            QStringLiteral("and p.data_entrega < :pDataLimite and ") + modelo + QStringLiteral(" is not null"),
            QStringLiteral("where e.id = :pEmpresa"), QStringLiteral("order by p.data_entrega desc nulls last") });
    // The limit is the day after the period's end and is exclusive, so a sale late on the last day
    // still counts.
    ultimo->ParamByName(QStringLiteral("pDataLimite"))->SetAsDate(IncDay(DateOf(pDataf), 1));
    ultimo->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
    ultimo->Open();
    // Without the company's row there is no CNPJ to declare, so no line is written.
    if (ultimo->Eof())
        return;
    const QString cod = rotinas_pc::Texto(*ultimo, "cod_mod").trimmed();
    const QString cst = QString::number(kCSTSaidaSemCodigo);
    // The situation is 49 on both sides and no CFOP is given, since no item stands behind this
    // line.
    w.Novo("1900")
        .SetTexto("CNPJ", SomenteNumeros(rotinas_pc::Texto(*ultimo, "cnpj_cpf")))
        .SetTexto("COD_MOD", cod.isEmpty() ? QStringLiteral("65") : cod)
        .SetTexto("COD_SIT", QStringLiteral("00"))
        .SetValor("VL_TOT_REC", 0)
        .SetInteiro("QUANT_DOC", 0)
        .SetTexto("CST_PIS", cst)
        .SetTexto("CST_COFINS", cst)
        .SetTexto("COD_CTA", sContaReceita);
}

// ---- Block A

bool TSPED_PC::ExisteServicoDAV(int pEmpresa, TDateTime pDatai, TDateTime pDataf)
{
    // Service sales are no CIAP assets: the same kind of sale the documents below read ('N').
    auto q = Consulta({ QStringLiteral("select first 1 p.id from pedido p"),
        QStringLiteral("left outer join classificacao cf on p.id_classificacao = cf.id"),
        QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
        QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and p.numdav is not null"),
        pEmpresa > 0 ? QStringLiteral("and p.idempresa = :pEmpresa") : QString(),
        QStringLiteral("and cf.apropriar_icms_ap = 'N'"), QStringLiteral("and cf.tipo = 4") });
    // A company number of 0 or less asks about any company, and then the query holds no company
    // condition at all.
    rotinas_sped::ParamsDia(*q, pDatai, pDataf);
    // Set under the same test that put the parameter in the text, as there is nothing to bind
    // otherwise.
    if (pEmpresa > 0)
        q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(pEmpresa);
    q->Open();
    return !q->Eof();
}

// Writes the service orders: an A010 per establishment that has some, an A100 per document and an
// A170 per group of its items. Two prepared queries are reused throughout, one for an
// establishment's documents and one for a document's items. The bookkeeping criterion plays no
// part here.
void TSPED_PC::DadosBlocoPC_A(TClientDataSet& CdsEmpresa, TDateTime pDatai, TDateTime pDataf, int /*CodEmp*/)
{
    Progresso(0, 0);
    TFscSPEDPisCofins& w = *Escritor();
    w.Novo("A001"); // without an A010 it closes as a block without data
    // The question for any company comes first, so a shop without services does not walk its
    // establishments.
    if (!CdsEmpresa.Active() || !ExisteServicoDAV(0, pDatai, pDataf))
        return;
    // The order by date and id is the order of the A100 registers.
    auto qDocs = Consulta({ QStringLiteral("select distinct p.id,p.idcliente,p.status_nfe,"),
        QStringLiteral("p.coo,p.data_entrega,p.tipo_frete,p.valor_outros,"),
        QStringLiteral("p.valor_total,p.desconto,p.base_iss,P.valor_iss,"),
        QStringLiteral("P.valor_ipi,C.cnpj_cpf,P.valor_pis,P.base_pis,"),
        QStringLiteral("P.base_cofins,P.valor_cofins,P.chave_nfe,P.valor_frete from pedido p"),
        QStringLiteral("left outer join classificacao cf on p.id_classificacao = cf.id"),
        QStringLiteral("left outer join contato c on c.id = p.idcliente"),
        QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
        QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and p.numdav is not null"),
        QStringLiteral("and p.idempresa = :pEmpresa"), QStringLiteral("and cf.apropriar_icms_ap = 'N'"),
        QStringLiteral("and cf.tipo = 4"), QStringLiteral("order by p.data_entrega,p.id") });
    // Groups a document's items by product, discount, rates, CFOP and situations, so an A170 can
    // stand for several equal rows.
    auto qItens = Consulta({ QStringLiteral("select i.idproduto,pr.unidade,i.aliq_iss,"),
        QStringLiteral("i.aliq_pis,i.aliq_cofins,i.cfop,i.cst_pis,i.cst_cofins,"),
        QStringLiteral("sum(i.quantidade) as qtd_produto,"), QStringLiteral("sum(i.valor) as val_venda,"),
        QStringLiteral("sum(i.valor_total) as total_produto,"), QStringLiteral("sum(i.desconto) as val_desc,"),
        QStringLiteral("sum(i.base_iss) as val_base_iss,"), QStringLiteral("sum(i.valor_iss) as val_iss,"),
        QStringLiteral("sum(i.base_pis) as val_base_pis,"), QStringLiteral("sum(i.valor_pis) as val_pis,"),
        QStringLiteral("sum(i.base_cofins) as val_base_cofins,"),
        QStringLiteral("sum(i.valor_cofins) as val_cofins from pedido p"),
        QStringLiteral("inner join pedido_itens i on i.idpedido = p.id"),
        QStringLiteral("inner join produtos pr on pr.id = i.idproduto"),
        QStringLiteral("where i.idpedido = :pCD_Saida"),
        QStringLiteral("group by i.idproduto,pr.unidade,i.aliq_iss,i.desconto,"),
        QStringLiteral("i.aliq_pis,i.aliq_cofins,i.cfop,i.cst_pis,i.cst_cofins"),
        QStringLiteral("order by i.idproduto,i.desconto,i.aliq_pis,i.aliq_cofins,i.cfop") });
    CdsEmpresa.First();
    for (; !CdsEmpresa.Eof(); CdsEmpresa.Next()) {
        const int empresa = CdsEmpresa.FieldByName(QStringLiteral("ID"))->AsInteger();
        // Skipped before A010 is written, so an establishment without services leaves no empty
        // header.
        if (!ExisteServicoDAV(empresa, pDatai, pDataf))
            continue;
        w.Novo("A010").SetTexto("CNPJ", SomenteNumeros(rotinas_sped::TextoCds(CdsEmpresa, "CNPJ_CPF")));
        // The same query serves each establishment in turn and is closed before it gets the next
        // one's parameters.
        qDocs->Close();
        rotinas_sped::ParamsDia(*qDocs, pDatai, pDataf);
        qDocs->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
        qDocs->Open();
        const int total = LinhasDoPasso(*qDocs);
        Mensagem(QStringLiteral("Registros de Saidas"));
        Progresso(0, total);
        int n = 0;
        for (; !qDocs->Eof(); qDocs->Next(), Progresso(++n, total)) {
            TSQLQuery& q = *qDocs;
            if (!rotinas_sped::StatusAceito(q))
                continue;
            const qint64 id = q.FieldByName(QStringLiteral("id"))->AsLargeInt();
            const qint64 cliente = q.FieldByName(QStringLiteral("idcliente"))->AsLargeInt();
            const TDateTime data = q.FieldByName(QStringLiteral("data_entrega"))->AsDateTime();
            // Scales the items' ISS further down: with other expenses present, ISS base 80 and
            // total 100, an item's ISS of 5.00 counts as 4.00.
            const double proporcao = rotinas_pc::Proporcao(rotinas_pc::Valor(q, "valor_outros"),
                rotinas_pc::Valor(q, "base_iss"), rotinas_pc::Valor(q, "valor_total"));
            // The document's ISS is its items' (each scaled by the proportion), summed below.
            TRegistroSPED& a100 = w.Novo("A100");
            // The document's number is the COO, and the delivery date stands both for the issue
            // and for the service. The ISS is still missing and is set once the items have been
            // read.
            a100.SetTexto("IND_OPER", QStringLiteral("1"))
                .SetTexto("IND_EMIT", QStringLiteral("0"))
                .SetTexto(
                    "COD_PART", cliente > 0 ? TSPED_EFD::CodigoParticipante(QLatin1Char('C'), cliente) : QString())
                .SetTexto("COD_SIT", QStringLiteral("00"))
                .SetInteiro("NUM_DOC", q.FieldByName(QStringLiteral("coo"))->AsLargeInt())
                .SetTexto("CHV_NFSE", rotinas_pc::Texto(q, "chave_nfe").trimmed())
                .SetData("DT_DOC", data)
                .SetData("DT_EXE_SERV", data)
                .SetValor("VL_DOC", rotinas_pc::Moeda(rotinas_pc::Valor(q, "valor_total")))
                .SetTexto("IND_PGTO", QStringLiteral("1"))
                .SetValor("VL_DESC", rotinas_pc::Moeda(rotinas_pc::Valor(q, "desconto")))
                .SetValor("VL_BC_PIS", rotinas_pc::Moeda(rotinas_pc::Valor(q, "base_pis")))
                .SetValor("VL_PIS", rotinas_pc::Moeda(rotinas_pc::Valor(q, "valor_pis")))
                .SetValor("VL_BC_COFINS", rotinas_pc::Moeda(rotinas_pc::Valor(q, "base_cofins")))
                .SetValor("VL_COFINS", rotinas_pc::Moeda(rotinas_pc::Valor(q, "valor_cofins")));
            // The items are read before A100 is final: its line waits for them in memory.
            struct TItemA {
                // The item's fields in the order in which the list below fills them.
                QString produto, cstPis, cstCofins;
                double vlItem, desc, bcPis, aliqPis, pis, bcCofins, aliqCofins, cofins;
            };
            std::vector<TItemA> itens;
            // The sum of the items' scaled ISS, rounded when it goes to the register and not
            // before.
            double iss = 0;
            qItens->Close();
            qItens->ParamByName(QStringLiteral("pCD_Saida"))->SetAsLargeInt(id);
            qItens->Open();
            for (; !qItens->Eof(); qItens->Next()) {
                TSQLQuery& i = *qItens;
                const double desc = rotinas_pc::Valor(i, "val_desc");
                const double unitario
                    = desc > 0 ? rotinas_pc::Valor(i, "val_venda") - desc : rotinas_pc::Valor(i, "val_venda");
                iss += rotinas_pc::Valor(i, "val_iss") * proporcao;
                // Filled by position, so a change in the order of TItemA's members must be
                // repeated here.
                itens.push_back({ QString::number(i.FieldByName(QStringLiteral("idproduto"))->AsLargeInt()),
                    CodigoCSTSaida(rotinas_pc::Texto(i, "cst_pis")), CodigoCSTSaida(rotinas_pc::Texto(i, "cst_cofins")),
                    rotinas_pc::Valor(i, "qtd_produto") * unitario, desc, rotinas_pc::Valor(i, "val_base_pis"),
                    rotinas_pc::Valor(i, "aliq_pis"), rotinas_pc::Valor(i, "val_pis"),
                    rotinas_pc::Valor(i, "val_base_cofins"), rotinas_pc::Valor(i, "aliq_cofins"),
                    rotinas_pc::Valor(i, "val_cofins") });
            }
            qItens->Close();
            // Set before the first A170 is opened, while A100 is still the writer's latest
            // register. A document without item rows states its own stored ISS instead of a zero
            // sum.
            a100.SetValor("VL_ISS", rotinas_pc::Moeda(itens.empty() ? rotinas_pc::Valor(q, "valor_iss") : iss));
            // Starts again for each document, so its first A170 is item 1.
            int numero = 0;
            for (const TItemA& it : itens)
                w.Novo("A170")
                    .SetInteiro("NUM_ITEM", ++numero)
                    .SetTexto("COD_ITEM", it.produto)
                    .SetValor("VL_ITEM", rotinas_pc::Moeda(it.vlItem))
                    .SetValor("VL_DESC", rotinas_pc::Moeda(it.desc))
                    .SetTexto("CST_PIS", it.cstPis)
                    .SetValor("VL_BC_PIS", rotinas_pc::Moeda(it.bcPis))
                    .SetValor("ALIQ_PIS", it.aliqPis)
                    .SetValor("VL_PIS", rotinas_pc::Moeda(it.pis))
                    .SetTexto("CST_COFINS", it.cstCofins)
                    .SetValor("VL_BC_COFINS", rotinas_pc::Moeda(it.bcCofins))
                    .SetValor("ALIQ_COFINS", it.aliqCofins)
                    .SetValor("VL_COFINS", rotinas_pc::Moeda(it.cofins))
                    .SetTexto("COD_CTA", sContaReceita);
        }
    }
}

// ---- Block C

void TSPED_PC::CriaCdsConsolidacao()
{
    // Replaces a dataset left from an earlier run. Consolida and Consolidacoes use it without
    // testing, so this has to run before them.
    CdsConsolidacao = std::make_unique<TClientDataSet>();
    TClientDataSet& c = *CdsConsolidacao;
    c.FieldDefs().Add(QStringLiteral("CST"), TFieldType::ftString, 3);
    c.FieldDefs().Add(QStringLiteral("CFOP"), TFieldType::ftString, 4);
    // Item value, discount, base, rate and contribution; Consolida builds the first, the third and
    // the last from the items.
    for (const char* f : { "VL_ITEM", "VL_DESC", "VL_BC", "ALIQ", "VL" })
        c.FieldDefs().Add(QLatin1String(f), TFieldType::ftFloat);
    c.CreateDataSet();
    // The lines come out by situation, CFOP and rate when walked with First and Next, so the
    // printed registers do not depend on the order in which the items arrived.
    c.SetIndexFieldNames(QStringLiteral("CST;CFOP;ALIQ"));
}

// Adds one item's value to the line of its situation, CFOP and rate, opening the line when it is
// new, and works the contribution out again from the line's whole base.
void TSPED_PC::Consolida(const QString& cst, const QString& cfop, double aliq, double valor)
{
    TClientDataSet& c = *CdsConsolidacao;
    // Rates stay apart: one line per CST, CFOP and rate, so no base is taxed at another's rate.
    const QString chaveCfop = rotinas_pc::CFOPArquivo(cfop);
    // Situation and CFOP are brought to one form before the search, so "5.102" and "5102" meet in
    // the same line.
    if (c.Locate(QStringLiteral("CST;CFOP;ALIQ"), QVariantList { cst.trimmed(), chaveCfop, aliq })) {
        c.Edit();
    } else {
        c.Append();
        c.FieldByName(QStringLiteral("CST"))->SetAsString(cst.trimmed());
        c.FieldByName(QStringLiteral("CFOP"))->SetAsString(chaveCfop);
        c.FieldByName(QStringLiteral("ALIQ"))->SetAsFloat(aliq);
        // A new line starts from zero because the sums below read the field before they add to it.
        for (const char* f : { "VL_ITEM", "VL_DESC", "VL_BC", "VL" })
            c.FieldByName(QLatin1String(f))->SetAsFloat(0);
    }
    auto soma = [&](const char* f, double v) {
        TField* campo = c.FieldByName(QLatin1String(f));
        campo->SetAsFloat(campo->AsFloat() + v);
    };
    soma("VL_ITEM", valor);
    // The base grows with the value itself, as the value already has the discounts taken off.
    soma("VL_BC", valor);
    TField* tributo = c.FieldByName(QStringLiteral("VL"));
    // Calculated on the total, not added up item by item: two items of 0.50 at 0.65 would each
    // round to 0.00, while their base of 1.00 gives 0.01.
    tributo->SetAsFloat(rotinas_pc::Tributo(c.FieldByName(QStringLiteral("VL_BC"))->AsFloat(), aliq));
    c.Post();
}

// Writes the detailed sales and purchases, and does so under criterion 2 alone. Per establishment
// the order is fixed by the registers' numbers: C100 of purchases, C100 of sales, then C180 to
// C495, then C860. The sales reading is shared by these steps and released at the end.
void TSPED_PC::DadosBlocoPC_C(
    TClientDataSet& CdsEmpresa, TDateTime pDatai, TDateTime pDataf, int /*CodEmp*/, int pEscrApur, bool VerificaSTIPI)
{
    // Created before the early return, so it exists whatever the criterion; DadosBlocoPC_9
    // discards it.
    CriaCdsConsolidacao();
    Progresso(0, 0);
    LiberaVendas();
    TFscSPEDPisCofins& w = *Escritor();
    w.Novo("C001"); // without a C010 it closes as a block without data
    // Under the other criteria the sales are consolidated by DadosBlocoPC_F.
    if (pEscrApur != 2 || !CdsEmpresa.Active())
        return;
    CdsEmpresa.First();
    while (!CdsEmpresa.Eof()) {
        // The establishment's own id goes to each step, so its documents stand under its own C010.
        const int empresa = CdsEmpresa.FieldByName(QStringLiteral("ID"))->AsInteger();
        w.Novo("C010")
            .SetTexto("CNPJ", SomenteNumeros(rotinas_sped::TextoCds(CdsEmpresa, "CNPJ_CPF")))
            .SetTexto("IND_ESCRI", QStringLiteral("1"));
        // Entries come before exits, and are left out altogether when the file takes no purchases.
        if (sNotasEntrada)
            Documentos(true, empresa, pDatai, pDataf, VerificaSTIPI);
        Documentos(false, empresa, pDatai, pDataf, VerificaSTIPI);
        Consolidacoes(empresa, pDatai, pDataf);
        SaidasCFe(empresa, pDatai, pDataf);
        CdsEmpresa.Next();
    }
    LiberaVendas();
}

// Writes one C100 per document with its lines: C170 item by item for purchases, C175 by CFOP,
// situations and rates for NFC-e sales. One loop serves both, because the two queries give their
// columns the same names. Items of purchases are read in one query walked beside the documents;
// those of sales come from ItensVendidos and, for the gross amounts, from a query of their own.
void TSPED_PC::Documentos(bool compras, int empresa, TDateTime Datai, TDateTime Dataf, bool VerificaSTIPI)
{
    // Before September 2014 an NFC-e is consolidated with the NF-e (C180): no sale has its C100.
    if (!compras && Datai < InicioC175())
        return;
    TFscSPEDPisCofins& w = *Escritor();
    // The NFC-e's lines come from their items at the value charged.
    std::unordered_map<qint64, std::vector<const TItemVenda*>> vendas;
    // Groups the NFC-e items by order. The pointers hold as long as the reading, which
    // DadosBlocoPC_C releases after its last establishment.
    if (!compras)
        for (const TItemVenda& it : ItensVendidos(empresa, Datai, Dataf))
            if (it.v->modelo == QLatin1String("65"))
                vendas[it.v->pedido].push_back(&it);
    // Dates and ids order both results, and the purchases' item query below follows the same
    // order. The payment term column a_prazo exists for sales alone.
    std::unique_ptr<TSQLQuery> qNotas = compras
        ? Consulta({ QStringLiteral("select c.id,c.idfornecedor as idcontato,c.nota as numero,"
                                    "c.data_compra as data,"),
            QStringLiteral("c.tipo_frete,c.status_nfe,c.valor_total,c.desconto,"),
            QStringLiteral("c.valor,c.base_icms,c.valor_icms,c.base_icms_st,c.devolucao,"),
            QStringLiteral("c.valor_icms_st,c.valor_ipi,c.valor_pis,c.valor_cofins,"),
            QStringLiteral("c.chave_nfe,c.valor_frete,c.valor_outros,c.valor_seguro from compras c"),
            QStringLiteral("left outer join classificacao cf on c.id_classificacao = cf.id"),
            QStringLiteral("where c.data_compra >= :pDatai and c.data_compra < :pDataLimite"),
            QStringLiteral("and c.cancelado = 'N'"), QStringLiteral("and c.nota is not null"),
            QStringLiteral("and c.idempresa = :pEmpresa"), QStringLiteral("and cf.apropriar_icms_ap = 'N'"),
            QStringLiteral("order by c.data_compra,c.id") })
        : Consulta({ QStringLiteral("select p.id,p.idcliente as idcontato,p.status_nfe,"),
            QStringLiteral("p.numero_doc as numero,p.data_entrega as data,p.tipo_frete,"),
            QStringLiteral("p.valor_total,p.desconto,p.valor,p.base_icms,p.valor_icms,"),
            QStringLiteral("p.base_icms_st,p.valor_icms_st,p.valor_ipi,"),
            QStringLiteral("p.valor_pis,p.valor_cofins,p.chave_nfe,p.valor_frete,"),
            QStringLiteral("p.valor_seguro,p.valor_outros,p.devolucao,"), rotinas_sped::SqlVendaAPrazo(),
            QStringLiteral("from pedido p"),
            QStringLiteral("left outer join classificacao x on p.id_classificacao = x.id"),
            QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
            QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and p.numero_doc is not null"),
            // A sale NF-e is declared in the month's consolidation (C180) and nowhere else.
            QStringLiteral("and ") + SqlModeloVenda() + QStringLiteral(" = '65'"),
            QStringLiteral("and p.idempresa = :pEmpresa"), QStringLiteral("and x.apropriar_icms_ap = 'N'"),
            QStringLiteral("order by p.data_entrega,p.id") });
    // An NFC-e is stated as the note states it (ValoresDosItens): its items' gross, every discount
    // and surcharge, netting what was charged.
    struct TNotaVenda {
        // The global type with the stored amounts that ValoresDosItens takes, not the class's own
        // TItemVenda with its charged value.
        std::vector<::TItemVenda> itens;
        double desconto = 0, acrescimo = 0;
    };
    // Stays empty for purchases, which is how the loop below knows to keep the purchase's stored
    // totals.
    std::unordered_map<qint64, TNotaVenda> notasVenda;
    if (!compras) {
        // Reads the stored gross, discount and surcharge of the kept items, which the charged
        // value of ItensVendidos no longer shows.
        auto q = Consulta({ QStringLiteral("select p.id,p.desconto as desc_venda,p.acrescimo as acr_venda,"),
            QStringLiteral("i.id as item,i.quantidade,i.valor,i.valor_total,i.desconto,i.acrescimo from pedido p"),
            QStringLiteral("left outer join classificacao x on p.id_classificacao = x.id"),
            QStringLiteral("inner join pedido_itens i on i.idpedido = p.id"),
            QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite"),
            QStringLiteral("and p.cancelado = 'N' and p.idempresa = :pEmpresa"),
            QStringLiteral("and x.apropriar_icms_ap = 'N' and ") + SqlModeloVenda() + QStringLiteral(" = '65'"),
            rotinas_pc::ItemVendido() });
        rotinas_sped::ParamsDia(*q, Datai, Dataf);
        q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
        rotinas_sped::TCamposLidos c(*q);
        for (q->Open(); !q->Eof(); q->Next()) {
            TNotaVenda& n = notasVenda[c("id")->AsLargeInt()];
            // The sale's discount repeats on each of its rows, so it is assigned and not added.
            n.desconto = c.Valor("desc_venda");
            n.acrescimo = c.Valor("acr_venda");
            // Filled by position: item, quantity, unit value, total, discount and surcharge.
            n.itens.push_back({ c("item")->AsLargeInt(), c.Valor("quantidade"), c.Valor("valor"),
                c.Valor("valor_total"), c.Valor("desconto"), c.Valor("acrescimo") });
        }
    }
    const int decimais = DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gDecimais : 2;
    // The alias c stands for the purchase or the order, so the statements built from this piece
    // read alike for both.
    const QString nota = compras ? QStringLiteral("from compras c inner join compras_itens i on i.idcompra = c.id")
                                 : QStringLiteral("from pedido c inner join pedido_itens i on i.idpedido = c.id");
    // The product's unit is its own (TProdutosLidos): not joined to every item row nor grouped.
    const QString grupo = QStringLiteral("i.idproduto,i.aliq_icms,i.aliq_icms_st,i.aliq_ipi,i.aliq_pis,"
                                         "i.aliq_cofins,i.cst,i.cfop,i.cst_ipi,i.cst_pis,i.cst_cofins");
    // Every document's items in one read, in the documents' order.
    const QString colunaData = compras ? QStringLiteral("c.data_compra") : QStringLiteral("c.data_entrega");
    // Date and id lead the order, as in the documents' query, so both can be walked forward
    // together. For a sale the condition 1 = 0 gives an empty result, and the shared code below
    // needs no second path.
    auto qItens = Consulta({ QStringLiteral("select %1 as doc_data,c.id as doc_id,").arg(colunaData) + grupo
            + QLatin1Char(','),
        QStringLiteral("sum(i.quantidade) as qtd_produto,avg(i.valor) as val_unitario,"),
        QStringLiteral("sum(i.valor_total) as total_produto,"), rotinas_sped::SomasTributosItens(), nota,
        QStringLiteral("where %1 >= :pDatai and %1 < :pDataLimite").arg(colunaData),
        QStringLiteral("and c.cancelado = 'N' and c.idempresa = :pEmpresa"),
        compras ? QStringLiteral("and c.nota is not null") : QStringLiteral("and c.numero_doc is not null"),
        // A sale's lines come from ItensVendidos: its items are not read here.
        compras ? QString() : QStringLiteral("and 1 = 0"), QStringLiteral("group by %1,c.id,").arg(colunaData) + grupo,
        QStringLiteral("order by 1,2,i.idproduto,i.cst,i.cfop,i.aliq_icms,i.aliq_pis,i.aliq_cofins") });
    // The notes' own items say whether ST and IPI are there.
    auto qST = Consulta({ QStringLiteral("select first 1 c.id"), nota, QStringLiteral("where c.id = :pID"),
        QStringLiteral("and i.base_icms_st > 0"),
        QStringLiteral("and (i.cst = '010' or i.cst = '060' or i.cst = '070')") });
    auto qIPI = Consulta({ QStringLiteral("select first 1 c.id"), nota, QStringLiteral("where c.id = :pID"),
        QStringLiteral("and i.valor_ipi > 0") });
    // Answers whether the prepared query finds a row for the document, and closes it again so that
    // it can be bound to the next one.
    auto temLinha = [](TSQLQuery& q, qint64 id) {
        q.Close();
        q.ParamByName(QStringLiteral("pID"))->SetAsLargeInt(id);
        q.Open();
        const bool tem = !q.Eof();
        q.Close();
        return tem;
    };

    rotinas_sped::ParamsDia(*qNotas, Datai, Dataf);
    qNotas->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
    qNotas->Open();
    rotinas_sped::ParamsDia(*qItens, Datai, Dataf);
    qItens->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
    qItens->Open();
    // Walks qItens document by document through Posiciona and DoDocumento; it works on the query
    // itself, so the loop that advances qItens advances it too.
    rotinas_sped::TLinhasDosDocumentos itens(*qItens);
    rotinas_sped::TCamposLidos cq(*qNotas);
    rotinas_sped::TCamposLidos ci(*qItens);
    rotinas_sped::TProdutosLidos produtos;
    const int total = LinhasDoPasso(*qNotas);
    Mensagem(compras ? QStringLiteral("Registros de Entrada") : QStringLiteral("Registros de Saidas"));
    Progresso(0, total);
    int n = 0;
    for (; !qNotas->Eof(); qNotas->Next(), Progresso(++n, total)) {
        TSQLQuery& q = *qNotas;
        const QString status = cq.Texto("status_nfe").trimmed();
        // Sales must carry an authorised status. Purchases go through StatusAceito, the test block
        // 0 applies to their units and items.
        if (compras ? !rotinas_sped::StatusAceito(q) : !rotinas_sped::StatusAutorizado(status))
            continue;
        const qint64 id = cq("id")->AsLargeInt();
        const QString chave = cq.Texto("chave_nfe").trimmed();
        // Read from the key; it can come out empty, and C100 then falls back on model 01.
        const QString modelo = TSPED_EFD::ModeloChave(chave);
        double vlDoc = cq.Valor("valor_total") - cq.Valor("valor_ipi");
        double bcST = cq.Valor("base_icms_st");
        double icmsST = cq.Valor("valor_icms_st");
        double ipi = cq.Valor("valor_ipi");
        // On request, the header's ST and IPI count only when an item carries them. Without an ST
        // item the ST is taken off the document's value and its base and tax go to zero; without
        // an IPI item the IPI goes to zero.
        if (VerificaSTIPI) {
            if (!temLinha(*qST, id)) {
                vlDoc = cq.Valor("valor_total") - cq.Valor("valor_icms_st") - cq.Valor("valor_ipi");
                bcST = icmsST = 0;
            }
            if (!temLinha(*qIPI, id))
                ipi = 0;
        }
        // A purchase is issued by the supplier (1); a return is the shop's own note (0).
        const bool devolucao = cq.Texto("devolucao").trimmed() == QLatin1String("S");
        const qint64 contato = cq("idcontato")->AsLargeInt();
        // Applied to the ICMS base and value of the C170 lines; the other taxes of the item are
        // stated as stored.
        const double proporcao
            = rotinas_pc::Proporcao(cq.Valor("valor_outros"), cq.Valor("base_icms"), cq.Valor("valor_total"));
        const TDateTime data = cq("data")->AsDateTime();
        // An NFC-e is declared by its analytical lines (C175), not item by item: per CFOP,
        // situations and rates, at the value charged and its base, the contributions at the rate;
        // the note's contributions are its lines'.
        rotinas_pc::TLinhasSomadas linhas;
        double pisNota = cq.Valor("valor_pis"), cofinsNota = cq.Valor("valor_cofins");
        if (!compras) {
            // The stored contributions of a sale are set aside in favour of the sum of its lines.
            pisNota = cofinsNota = 0;
            // The rates join the key as text of up to ten digits and are turned back into numbers
            // for the calculation. An order without priced items gives no lines, and its
            // contributions stay zero.
            for (const TItemVenda* it : vendas[id])
                linhas.Soma({ it->cfop, it->cstPis, it->cstCofins, QString::number(it->aliqPis, 'g', 10),
                                QString::number(it->aliqCofins, 'g', 10) },
                    { it->valor });
            for (const auto& [c, v] : linhas.linhas) {
                // Calculated per line exactly as C175 prints it, so the document's PIS is the sum
                // of the lines below it and not a rate applied to the whole note.
                pisNota += rotinas_pc::Tributo(v[0], c[3].toDouble());
                cofinsNota += rotinas_pc::Tributo(v[0], c[4].toDouble());
            }
        }
        // The stored totals, which hold for a purchase; a sale with items replaces them below.
        double mercadorias = cq.Valor("valor_total"), descontos = cq.Valor("desconto");
        double frete = 0, seguro = cq.Valor("valor_seguro"), outros = cq.Valor("valor_outros");
        // Found for sales with kept items, and for those the amounts are rebuilt from the items.
        if (const auto n = notasVenda.find(id); n != notasVenda.end()) {
            // Whole cents in integers, so adding many items leaves no rounding residue; they are
            // divided by 100 once at the end.
            long long bruto = 0, desconto = 0, acrescimo = 0;
            for (const TValoresItem& v :
                ValoresDosItens(n->second.itens, n->second.desconto, n->second.acrescimo, decimais)) {
                bruto += v.Bruto;
                desconto += v.Desconto;
                acrescimo += v.Acrescimo;
            }
            mercadorias = bruto / 100.0;
            descontos = desconto / 100.0;
            frete = cq.Valor("valor_frete");
            // The items' surcharges are stated among the other expenses, on top of those the order
            // stores.
            outros += acrescimo / 100.0;
            // Gross 100.00, discount 10.00, surcharge 2.00 and freight 5.00 give 97.00. The stored
            // other expenses are added here and not the variable outros, which already contains
            // the surcharge.
            vlDoc = (bruto - desconto + acrescimo) / 100.0 + frete + seguro + cq.Valor("valor_outros");
        }
        // A sale without a row of deferred payment is cash; a purchase is stated as on term.
        const bool aVista = !compras && cq("a_prazo")->IsNull();
        // A contact without an id leaves the participant blank, and a document whose key gives no
        // model is stated as 01. The issue date stands for the entry or exit date too.
        w.Novo("C100")
            .SetTexto("IND_OPER", QLatin1String(compras ? "0" : "1"))
            .SetTexto("IND_EMIT", QLatin1String(compras && !devolucao ? "1" : "0"))
            .SetTexto("COD_PART",
                contato > 0 ? TSPED_EFD::CodigoParticipante(QLatin1Char(compras ? 'F' : 'C'), contato) : QString())
            .SetTexto("COD_MOD", chave.isEmpty() || modelo.isEmpty() ? QStringLiteral("01") : modelo)
            .SetTexto("COD_SIT", QStringLiteral("00"))
            .SetInteiro("NUM_DOC", rotinas_sped::NumeroDocumento(cq.Texto("numero")))
            .SetTexto("CHV_NFE", TSPED_EFD::ChaveArquivo(chave))
            .SetData("DT_DOC", data)
            .SetData("DT_E_S", data)
            .SetValor("VL_DOC", rotinas_pc::Moeda(vlDoc))
            .SetTexto("IND_PGTO", QLatin1String(aVista ? "0" : "1"))
            .SetValor("VL_DESC", rotinas_pc::Moeda(descontos))
            .SetValor("VL_MERC", rotinas_pc::Moeda(mercadorias))
            .SetTexto("IND_FRT", QStringLiteral("9"))
            .SetValor("VL_FRT", rotinas_pc::Moeda(frete))
            .SetValor("VL_SEG", rotinas_pc::Moeda(seguro))
            .SetValor("VL_OUT_DA", rotinas_pc::Moeda(outros))
            .SetValor("VL_BC_ICMS", rotinas_pc::Moeda(cq.Valor("base_icms")))
            .SetValor("VL_ICMS", rotinas_pc::Moeda(cq.Valor("valor_icms")))
            .SetValor("VL_BC_ICMS_ST", rotinas_pc::Moeda(bcST))
            .SetValor("VL_ICMS_ST", rotinas_pc::Moeda(icmsST))
            .SetValor("VL_IPI", rotinas_pc::Moeda(ipi))
            .SetValor("VL_PIS", rotinas_pc::Moeda(pisNota))
            .SetValor("VL_COFINS", rotinas_pc::Moeda(cofinsNota));

        if (!compras) {
            for (const auto& [c, v] : linhas.linhas) {
                // Net of the discounts already, so the register's own discount is 0 and the same
                // value serves as the base of both contributions.
                const double valor = rotinas_pc::Cents(v[0]);
                w.Novo("C175")
                    .SetTexto("CFOP", c[0])
                    .SetValor("VL_OPR", valor)
                    .SetValor("VL_DESC", 0)
                    .SetTexto("CST_PIS", c[1])
                    .SetValor("VL_BC_PIS", valor)
                    .SetValor("ALIQ_PIS", c[3].toDouble())
                    .SetValor("VL_PIS", rotinas_pc::Tributo(valor, c[3].toDouble()))
                    .SetTexto("CST_COFINS", c[2])
                    .SetValor("VL_BC_COFINS", valor)
                    .SetValor("ALIQ_COFINS", c[4].toDouble())
                    .SetValor("VL_COFINS", rotinas_pc::Tributo(valor, c[4].toDouble()))
                    .SetTexto("COD_CTA", sContaReceita);
            }
            // A sale ends here: its lines are written, and the C170 part below is for purchases.
            continue;
        }
        // Brings the item rows to this document; rows of documents that were passed over above are
        // left behind.
        itens.Posiciona(data, id);
        int item = 0;
        const int semPisCofins = 99; // a purchase's
        const QString& conta = sContaCompras;
        // Stops at the first row of another document and leaves it current for the next round.
        for (; itens.DoDocumento(id); qItens->Next()) {
            const double qtd = ci.Valor("qtd_produto");
            // Item numbers have three places, so the first is 001. The ICMS base and value carry
            // the document's proportion, while ST, IPI, PIS and COFINS do not. A blank PIS or
            // COFINS situation takes 99.
            w.Novo("C170")
                .SetTexto("NUM_ITEM", QString::number(++item).rightJustified(3, QLatin1Char('0')))
                .SetTexto("COD_ITEM", QString::number(ci("idproduto")->AsLargeInt()))
                .SetValor("QTD", qtd)
                .SetTexto("UNID", produtos.Produto(ci("idproduto")->AsLargeInt()).unidade.trimmed())
                .SetValor("VL_ITEM",
                    rotinas_pc::Moeda(
                        compras ? qtd * (ci.Valor("val_unitario") - ci.Valor("val_desc")) : ci.Valor("total_produto")))
                .SetValor("VL_DESC", rotinas_pc::Moeda(ci.Valor("val_desc")))
                .SetTexto("IND_MOV", QStringLiteral("1"))
                .SetTexto("CST_ICMS", rotinas_pc::CSTICMS(ci.Texto("cst")))
                .SetTexto("CFOP", rotinas_pc::CFOPArquivo(ci.Texto("cfop")))
                .SetValor("VL_BC_ICMS", rotinas_pc::Moeda(ci.Valor("val_base_icms") * proporcao))
                .SetValor("ALIQ_ICMS", ci.Valor("aliq_icms"))
                .SetValor("VL_ICMS", rotinas_pc::Moeda(ci.Valor("val_icms") * proporcao))
                .SetValor("VL_BC_ICMS_ST", rotinas_pc::Moeda(ci.Valor("val_base_icms_sub")))
                .SetValor("ALIQ_ST", ci.Valor("aliq_icms_st"))
                .SetValor("VL_ICMS_ST", rotinas_pc::Moeda(ci.Valor("val_icms_sub")))
                .SetTexto("IND_APUR", QStringLiteral("0"))
                .SetTexto("CST_IPI", rotinas_pc::CSTIPI(ci.Texto("cst_ipi"), compras))
                .SetValor("VL_BC_IPI", rotinas_pc::Moeda(ci.Valor("val_base_ipi")))
                .SetValor("ALIQ_IPI", ci.Valor("aliq_ipi"))
                .SetValor("VL_IPI", rotinas_pc::Moeda(ci.Valor("val_ipi")))
                .SetTexto("CST_PIS",
                    compras ? CodigoCST(ci.Texto("cst_pis"), semPisCofins) : CodigoCSTSaida(ci.Texto("cst_pis")))
                .SetValor("VL_BC_PIS", rotinas_pc::Moeda(ci.Valor("val_base_pis")))
                .SetValor("ALIQ_PIS_PERC", ci.Valor("aliq_pis"))
                .SetValor("VL_PIS", rotinas_pc::Moeda(ci.Valor("val_pis")))
                .SetTexto("CST_COFINS",
                    compras ? CodigoCST(ci.Texto("cst_cofins"), semPisCofins) : CodigoCSTSaida(ci.Texto("cst_cofins")))
                .SetValor("VL_BC_COFINS", rotinas_pc::Moeda(ci.Valor("val_base_cofins")))
                .SetValor("ALIQ_COFINS_PERC", ci.Valor("aliq_cofins"))
                .SetValor("VL_COFINS", rotinas_pc::Moeda(ci.Valor("val_cofins")))
                .SetTexto("COD_CTA", conta);
        }
    }
}

// Writes the period's consolidated registers for one establishment: NF-e sales by product (C180),
// purchases by product when they are on (C190), and coupons, manual notes and early CF-e by model
// (C490). Sales come from the shared reading, purchases from three queries walked side by side.
void TSPED_PC::Consolidacoes(int empresa, TDateTime Datai, TDateTime Dataf)
{
    TFscSPEDPisCofins& w = *Escritor();
    // Closes, binds and opens one of the purchases' queries; each of them has the same period and
    // company parameters.
    auto abre = [&](TSQLQuery& q) {
        q.Close();
        rotinas_sped::ParamsDia(q, Datai, Dataf);
        q.ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(empresa);
        q.Open();
    };
    const QString periodoPedido = QStringLiteral("where p.data_entrega >= :pDatai and p.data_entrega < :pDataLimite");
    const QString periodoCompra = QStringLiteral("where c.data_compra >= :pDatai and c.data_compra < :pDataLimite");
    // The lines of every product come in one query ordered by product, walked beside the
    // products: one pass over the month instead of one per product.
    auto avancaAte = [](TSQLQuery& q, qint64 produto) {
        // Works for queries ordered by product and moves forward only, so the products must be
        // asked for in rising order. It stops at the product's first row or, when it has none, at
        // the next product's.
        while (!q.Eof() && q.FieldByName(QStringLiteral("idproduto"))->AsLargeInt() < produto)
            q.Next();
    };

    // NF-e sales by product (from September 2014 an NFC-e has its own C100; before, it is
    // consolidated here under model 55): the product's line, then its PIS and COFINS lines by CST,
    // CFOP and rate, each at the value charged, the base the value, the contribution at the rate.
    const std::vector<TItemVenda>& vendidos = ItensVendidos(empresa, Datai, Dataf);
    {
        // The counterpart of the early return in Documentos: in the periods where that one writes
        // no sales, the NFC-e are taken here.
        const bool nfceConsolidada = Datai < InicioC175();
        std::vector<const TItemVenda*> itens;
        for (const TItemVenda& it : vendidos)
            if (!it.semProduto && !it.v->cancelado
                && (it.v->modelo == QLatin1String("55") || (nfceConsolidada && it.v->modelo == QLatin1String("65"))))
                itens.push_back(&it);
        // Brings equal products together and, being stable, keeps the order of sale within each of
        // them.
        std::stable_sort(itens.begin(), itens.end(),
            [](const TItemVenda* a, const TItemVenda* b) { return a->produto < b->produto; });
        Mensagem(QStringLiteral("Consolidação de saídas"));
        const int total = int(itens.size());
        rotinas_sped::TProdutosLidos produtos; // the NCM; a product that is not there has no lines
        // Takes one product per round: k is its first item and fim the first item of the next
        // product.
        for (size_t k = 0; k < itens.size();) {
            const qint64 produto = itens[k]->produto;
            size_t fim = k;
            while (fim < itens.size() && itens[fim]->produto == produto)
                ++fim;
            const rotinas_sped::TProdutosLidos::TDados& pr = produtos.Produto(produto);
            // The whole run of a product without a record is skipped, since it has no NCM to
            // declare.
            if (!pr.existe) {
                k = fim;
                continue;
            }
            const QString ncm = pr.ncm.trimmed();
            // Tells whether this product's C180 is written, as it must come once and ahead of both
            // kinds of lines.
            bool cabecalho = false;
            // The same dataset serves both contributions in turn; it is emptied at the start of
            // each round so COFINS lines do not add to PIS ones.
            for (const bool pis : { true, false }) {
                CdsConsolidacao->EmptyDataSet();
                for (size_t j = k; j < fim; ++j)
                    Consolida(CodigoCSTSaida(pis ? itens[j]->cstPis : itens[j]->cstCofins), itens[j]->cfop,
                        pis ? itens[j]->aliqPis : itens[j]->aliqCofins, itens[j]->valor);
                TClientDataSet& c = *CdsConsolidacao;
                auto v = [&](const char* f) { return rotinas_pc::Cents(c.FieldByName(QLatin1String(f))->AsFloat()); };
                // C180 has to stand before its lines, yet its total comes from them. So the PIS
                // lines are first gathered, then summed for the header, and printed after it.
                if (!cabecalho) {
                    // The product's total is the sum of its PIS lines.
                    double totalImpresso = 0;
                    for (c.First(); !c.Eof(); c.Next())
                        totalImpresso += v("VL_ITEM");
                    w.Novo("C180")
                        .SetTexto("COD_MOD", QStringLiteral("55"))
                        .SetData("DT_DOC_INI", Datai)
                        .SetData("DT_DOC_FIN", Dataf)
                        .SetTexto("COD_ITEM", QString::number(produto))
                        .SetTexto("COD_NCM", ncm)
                        .SetValor("VL_TOT_ITEM", rotinas_pc::Cents(totalImpresso));
                    cabecalho = true;
                }
                for (c.First(); !c.Eof(); c.Next()) {
                    // The rate is read unrounded, while the amounts of the line go through Cents.
                    const double aliq = c.FieldByName(QStringLiteral("ALIQ"))->AsFloat();
                    // The contribution is calculated from the base as printed, so the line agrees
                    // with itself.
                    w.Novo(pis ? "C181" : "C185")
                        .SetTexto(pis ? "CST_PIS" : "CST_COFINS", c.FieldByName(QStringLiteral("CST"))->AsString())
                        .SetTexto("CFOP", c.FieldByName(QStringLiteral("CFOP"))->AsString())
                        .SetValor("VL_ITEM", v("VL_ITEM"))
                        .SetValor("VL_DESC", 0)
                        .SetValor(pis ? "VL_BC_PIS" : "VL_BC_COFINS", v("VL_BC"))
                        .SetValor(pis ? "ALIQ_PIS" : "ALIQ_COFINS", aliq)
                        .SetValor(pis ? "VL_PIS" : "VL_COFINS", rotinas_pc::Tributo(v("VL_BC"), aliq))
                        .SetTexto("COD_CTA", sContaReceita);
                }
            }
            k = fim;
            Progresso(int(k), total);
        }
    }

    // Purchases by product, per supplier, CST, CFOP and rate.
    if (sNotasEntrada) {
        // The products that have purchases in the period, in rising id; this order drives the two
        // line queries below.
        auto qProdutos = Consulta({ QStringLiteral("select i.idproduto,pr.codigo_ncm,"),
            QStringLiteral("sum((i.valor - i.desconto) * i.quantidade) as val_prod"), QStringLiteral("from compras c"),
            QStringLiteral("left outer join classificacao cf on c.id_classificacao = cf.id"),
            QStringLiteral("inner join compras_itens i on i.idcompra = c.id"),
            QStringLiteral("inner join produtos pr on i.idproduto = pr.id"), periodoCompra,
            QStringLiteral("and c.cancelado = 'N'"), QStringLiteral("and c.nota is not null"),
            QStringLiteral("and c.idempresa = :pEmpresa"), QStringLiteral("and cf.apropriar_icms_ap = 'N'"),
            QStringLiteral("group by i.idproduto,pr.codigo_ncm"), QStringLiteral("order by i.idproduto") });
        // The contribution's name is put into the column names, so it takes "pis" or "cofins".
        // Product is the first sort column, which avancaAte needs.
        auto linhas = [&](const char* tributo) {
            const QString t = QLatin1String(tributo);
            return Consulta(
                { QStringLiteral("select i.idproduto,f.cnpj_cpf,i.cst_%1 as cst,i.cfop,i.aliq_%1 as aliq,").arg(t),
                    QStringLiteral("sum((i.valor - i.desconto) * i.quantidade) as val_prod,"),
                    QStringLiteral("sum(i.desconto) as val_desc,"),
                    QStringLiteral("sum(i.valor_%1) as val_tributo from compras c").arg(t),
                    QStringLiteral("inner join compras_itens i on i.idcompra = c.id"),
                    QStringLiteral("left outer join contato f on c.idfornecedor = f.id"),
                    QStringLiteral("left outer join classificacao cf on c.id_classificacao = cf.id"), periodoCompra,
                    QStringLiteral("and c.cancelado = 'N'"), QStringLiteral("and c.nota is not null"),
                    QStringLiteral("and c.idempresa = :pEmpresa"), QStringLiteral("and cf.apropriar_icms_ap = 'N'"),
                    QStringLiteral("group by i.idproduto,f.cnpj_cpf,i.cst_%1,i.cfop,i.aliq_%1").arg(t),
                    QStringLiteral("order by 1,2,3,4,5") });
        };
        auto qPIS = linhas("pis");
        auto qCOFINS = linhas("cofins");
        // All three are open at once and are read to the end in a single pass.
        abre(*qPIS);
        abre(*qCOFINS);
        abre(*qProdutos);
        const int total = LinhasDoPasso(*qProdutos);
        Mensagem(QStringLiteral("Consolidação de entradas"));
        int n = 0;
        for (; !qProdutos->Eof(); qProdutos->Next(), Progresso(++n, total)) {
            const qint64 produto = qProdutos->FieldByName(QStringLiteral("idproduto"))->AsLargeInt();
            // The product's lines first: its total is the sum of its PIS lines as they print.
            struct TLinhaCompra {
                // One printed line of the purchases, with the supplier's document as digits.
                QString documento, cst, cfop;
                double valor, desconto, aliquota, tributo;
            };
            // Gathered before anything is written, because the header's total depends on the PIS
            // lines.
            std::vector<TLinhaCompra> linhasPC[2]; // PIS, COFINS
            for (const bool pis : { true, false }) {
                TSQLQuery& q = pis ? *qPIS : *qCOFINS;
                // Skips rows of lower products, then takes the rows of this one and stays on the
                // next product's first row, ready for the next round.
                for (avancaAte(q, produto); rotinas_pc::MesmoProduto(q, produto); q.Next())
                    linhasPC[pis ? 0 : 1].push_back({ SomenteNumeros(rotinas_pc::Texto(q, "cnpj_cpf")),
                        rotinas_pc::Texto(q, "cst"), rotinas_pc::CFOPArquivo(rotinas_pc::Texto(q, "cfop")),
                        rotinas_pc::Moeda(rotinas_pc::Valor(q, "val_prod")),
                        rotinas_pc::Moeda(rotinas_pc::Valor(q, "val_desc")), rotinas_pc::Valor(q, "aliq"),
                        rotinas_pc::Moeda(rotinas_pc::Valor(q, "val_tributo")) });
            }
            // Adds the lines as they print with two decimals, so the header matches what can be
            // read: three lines of 10.004 print 10.00 each and total 30.00, not 30.01.
            double totalImpresso = 0;
            for (const TLinhaCompra& l : linhasPC[0])
                totalImpresso += TFscSPEDCore::ValorImpresso(l.valor, 2);
            // A product without PIS lines falls back on the sum its own query gives.
            w.Novo("C190")
                .SetTexto("COD_MOD", QStringLiteral("55"))
                .SetData("DT_REF_INI", Datai)
                .SetData("DT_REF_FIN", Dataf)
                .SetTexto("COD_ITEM", QString::number(produto))
                .SetTexto("COD_NCM", rotinas_pc::Texto(*qProdutos, "codigo_ncm").trimmed())
                .SetValor("VL_TOT_ITEM",
                    linhasPC[0].empty() ? rotinas_pc::Moeda(rotinas_pc::Valor(*qProdutos, "val_prod")) : totalImpresso);
            // The C191 lines of PIS come before the C195 of COFINS. A blank situation takes 50
            // here, and the base is the line's value before its stored contribution is stated
            // beside it.
            for (const bool pis : { true, false })
                for (const TLinhaCompra& l : linhasPC[pis ? 0 : 1])
                    w.Novo(pis ? "C191" : "C195")
                        .SetTexto("CNPJ_CPF_PART", l.documento)
                        .SetTexto(pis ? "CST_PIS" : "CST_COFINS", CodigoCST(l.cst, 50))
                        .SetTexto("CFOP", l.cfop)
                        .SetValor("VL_ITEM", l.valor)
                        .SetValor("VL_DESC", l.desconto)
                        .SetValor(pis ? "VL_BC_PIS" : "VL_BC_COFINS", l.valor)
                        .SetValor(pis ? "ALIQ_PIS" : "ALIQ_COFINS", l.aliquota)
                        .SetValor(pis ? "VL_PIS" : "VL_COFINS", l.tributo)
                        .SetTexto("COD_CTA", sContaCompras);
        }
    }

    // Fiscal-printer sales and manual consumer notes (and, before May 2015, the CF-e SAT): one C490
    // per model for the period, with their lines per product, each item at the value charged.
    struct TChave {
        // The first half is false for an item without a product, so such items form a group of
        // their own ahead of the others and do not mix with a real id.
        std::pair<bool, qint64> produto;
        QString cst, cfop;
        double aliq;
        // Orders the map and with it the printed lines: product, situation, CFOP, then rate.
        bool operator<(const TChave& o) const
        {
            return std::tie(produto, cst, cfop, aliq) < std::tie(o.produto, o.cst, o.cfop, o.aliq);
        }
    };
    struct TSoma {
        // What the line prints, taken from the first item that opened it, with the value summed
        // over the rest.
        qint64 produto = 0;
        QString cfop; // as stored
        double aliq = 0, valor = 0;
    };
    std::map<TChave, TSoma> somas[std::size(rotinas_pc::kModelosC490)][2]; // per model: PIS, COFINS
    // The opposite of the test at the head of SaidasCFe, so a CF-e is declared by one of the two
    // methods.
    const bool cfeConsolidado = Datai < InicioC860();
    for (const TItemVenda& it : vendidos) {
        // Its position in the list gives the place in somas; a model outside the list ends the
        // search at the end and is skipped.
        const auto modeloC490 = std::find_if(std::begin(rotinas_pc::kModelosC490), std::end(rotinas_pc::kModelosC490),
            [&](const char* m) { return it.v->modelo == QLatin1String(m); });
        if (it.v->cancelado || modeloC490 == std::end(rotinas_pc::kModelosC490)
            || (it.v->modelo == QLatin1String("59") && !cfeConsolidado))
            continue;
        const size_t m = size_t(modeloC490 - std::begin(rotinas_pc::kModelosC490));
        // Each item goes into both maps of its model, PIS with 0 and COFINS with 1, so the two are
        // empty or filled together.
        for (int k = 0; k < 2; ++k) {
            QString cfop = it.cfop;
            while (cfop.endsWith(QLatin1Char(' ')))
                cfop.chop(1);
            const double aliq = k == 0 ? it.aliqPis : it.aliqCofins;
            const TChave chave { { !it.semProduto, it.produto }, CodigoCSTSaida(k == 0 ? it.cstPis : it.cstCofins),
                cfop, aliq };
            // The line is created with a value of zero at its first item, then the value is added
            // in the same way for new and known lines.
            auto s = somas[m][k].find(chave);
            if (s == somas[m][k].end())
                s = somas[m][k].emplace(chave, TSoma { it.produto, it.cfop, aliq }).first;
            s->second.valor += it.valor;
        }
        Pulsa();
    }
    for (size_t m = 0; m < std::size(rotinas_pc::kModelosC490); ++m) {
        // Looking at the PIS map is enough, as the COFINS one is filled by the same items; a model
        // without sales gets no C490.
        if (somas[m][0].empty())
            continue;
        w.Novo("C490")
            .SetData("DT_DOC_INI", Datai)
            .SetData("DT_DOC_FIN", Dataf)
            .SetTexto("COD_MOD", QLatin1String(rotinas_pc::kModelosC490[m]));
        Progresso(25, sProgressBar1 ? sProgressBar1->maximum() : 0);
        for (const bool pis : { true, false }) {
            for (const auto& [chave, s] : somas[m][pis ? 0 : 1]) {
                // Tributo rounds the base to cents itself, so passing the raw sum gives the same
                // contribution as the printed base would.
                w.Novo(pis ? "C491" : "C495")
                    .SetTexto("COD_ITEM", QString::number(s.produto))
                    .SetTexto(pis ? "CST_PIS" : "CST_COFINS", chave.cst)
                    .SetTexto("CFOP", rotinas_pc::CFOPArquivo(s.cfop))
                    .SetValor("VL_ITEM", rotinas_pc::Cents(s.valor))
                    .SetValor(pis ? "VL_BC_PIS" : "VL_BC_COFINS", rotinas_pc::Cents(s.valor))
                    .SetValor(pis ? "ALIQ_PIS" : "ALIQ_COFINS", s.aliq)
                    .SetValor(pis ? "VL_PIS" : "VL_COFINS", rotinas_pc::Tributo(s.valor, s.aliq))
                    .SetTexto("COD_CTA", sContaReceita);
                if (pis) {
                    if (sProgressBar1)
                        sProgressBar1->setValue(29);
                } else if (sProgressBar2) {
                    sProgressBar2->setValue(30);
                }
                Pulsa();
            }
        }
    }
}

// Writes the CF-e from May 2015 on: a C860 for each device and day with its range of numbers, then
// its lines, C870 by percentage and C880 by unit of measure. The reading also holds cancelled
// CF-e, which widen the range and add no revenue.
void TSPED_PC::SaidasCFe(int empresa, TDateTime Datai, TDateTime Dataf)
{
    if (Datai < InicioC860())
        return;
    TFscSPEDPisCofins& w = *Escritor();
    // Per device and day: the numbers it issued (the cancelled ones too) and its sold items' lines
    // per product, CFOP, situations and rates, at the value charged; the day's receipts are net of
    // every discount, so nothing more is excluded (VL_DESC).
    struct TDia {
        // The lowest and highest number seen, with 0 meaning that none has been seen yet.
        int primeiro = 0, ultimo = 0;
        rotinas_pc::TLinhasSomadas linhas;
    };
    // The time of day is cut off the date, so the receipts of one device on one day share an
    // entry; the map then gives the days in order and the devices within each day.
    std::map<std::pair<double, QString>, TDia> dias;
    std::vector<const TItemVenda*> itens;
    // A sale without a device number, from a key that was not 44 digits, cannot be placed under
    // any C860.
    for (const TItemVenda& it : ItensVendidos(empresa, Datai, Dataf))
        if (it.v->modelo == QLatin1String("59") && !it.v->serieSAT.isEmpty())
            itens.push_back(&it);
    std::stable_sort(itens.begin(), itens.end(), [](const TItemVenda* a, const TItemVenda* b) {
        // Orders the lines inside each day, since the sums keep the order in which their keys
        // first come.
        return std::tie(a->produto, a->cfop, a->cstPis, a->cstCofins)
            < std::tie(b->produto, b->cfop, b->cstPis, b->cstCofins);
    });
    for (const TItemVenda* it : itens) {
        TDia& d = dias[{ double(DateOf(it->v->data)), it->v->serieSAT }];
        // Receipts 12, 9 and 15 give the range 9 to 15. The test for 0 keeps the starting value
        // from winning the comparison.
        d.primeiro = d.primeiro == 0 ? it->v->numeroCFe : std::min(d.primeiro, it->v->numeroCFe);
        d.ultimo = std::max(d.ultimo, it->v->numeroCFe);
        // Stands after the range is updated, so a cancelled receipt's number is counted and its
        // value is not.
        if (it->v->cancelado || it->semProduto)
            continue;
        // The parts are read back by position: c[0] the product, c[1] the CFOP, c[2] and c[3] the
        // PIS situation and rate, c[4] and c[5] those of COFINS. The quantity is summed beside the
        // value for the lines taxed per unit.
        d.linhas.Soma({ QString::number(it->produto), it->cfop, it->cstPis, QString::number(it->aliqPis, 'g', 10),
                          it->cstCofins, QString::number(it->aliqCofins, 'g', 10) },
            { it->valor, it->quantidade });
        Pulsa();
    }
    for (const auto& [chave, d] : dias) {
        // A day of cancelled CF-e only has no receipt to declare.
        if (d.linhas.linhas.empty())
            continue;
        // The serial number and the day come from the map's key, the first and last receipt from
        // the range gathered above.
        w.Novo("C860")
            .SetTexto("COD_MOD", QStringLiteral("59"))
            .SetTexto("NR_SAT", chave.second)
            .SetData("DT_DOC", chave.first)
            .SetInteiro("DOC_INI", d.primeiro)
            .SetInteiro("DOC_FIM", d.ultimo);
        // A product taxed per unit of measure (CST 03) is C880's, by the quantity sold at the rate in
        // reais per unit its rate column holds; every other line is C870's.
        for (const bool porUnidade : { false, true })
            for (const auto& [c, v] : d.linhas.linhas) {
                // The list is walked twice, so the C870 lines of the day come first and the C880
                // ones follow.
                if (PorUnidade(c[2], c[4]) != porUnidade)
                    continue;
                const double valor = rotinas_pc::Cents(v[0]);
                TRegistroSPED& r = w.Novo(porUnidade ? "C880" : "C870");
                r.SetTexto("COD_ITEM", c[0]).SetTexto("CFOP", c[1]).SetValor("VL_ITEM", valor).SetValor("VL_DESC", 0);
                for (const bool pis : { true, false }) {
                    const QString& cst = pis ? c[2] : c[4];
                    const double aliq = (pis ? c[3] : c[5]).toDouble();
                    r.SetTexto(pis ? "CST_PIS" : "CST_COFINS", cst);
                    // A percentage line takes its value as the base on both sides; a line per unit
                    // has quantity and rate in their place.
                    if (!porUnidade) {
                        r.SetValor(pis ? "VL_BC_PIS" : "VL_BC_COFINS", valor)
                            .SetValor(pis ? "ALIQ_PIS" : "ALIQ_COFINS", aliq)
                            .SetValor(pis ? "VL_PIS" : "VL_COFINS", rotinas_pc::Tributo(valor, aliq));
                        continue;
                    }
                    // The whole line goes to C880 if one of its sides is 03; PorUnidadeDeMedida
                    // then gives the other side a zero rate and contribution.
                    rotinas_pc::PorUnidadeDeMedida(r, pis, cst, v[1], aliq);
                }
                r.SetTexto("COD_CTA", sContaReceita);
            }
    }
}

// One side taxed per unit of measure is enough: a line with PIS 03 and COFINS 06 counts as per
// unit as a whole, since a register holds both sides.
bool TSPED_PC::PorUnidade(const QString& cstPis, const QString& cstCofins)
{
    return cstPis == QLatin1String("03") || cstCofins == QLatin1String("03");
}

// ---- Blocks D, M and 9

void TSPED_PC::DadosBlocoPC_D()
{
    // The block is opened with its first register and holds nothing else.
    Escritor()->Novo("D001");
}

// Writes the consolidated revenue per establishment. Criterion 0, the cash regime, gives F500 or
// F510 and then the receipts of each document in F525; criterion 1, accrual, gives F550 or F560.
// Under 2 the block stays empty because block C carries the sales.
void TSPED_PC::DadosBlocoPC_F(
    TClientDataSet& CdsEmpresa, TDateTime pDatai, TDateTime pDataf, int /*CodEmp*/, int pEscrApur)
{
    TFscSPEDPisCofins& w = *Escritor();
    w.Novo("F001"); // without an F010 it closes as a block without data
    if (pEscrApur == 2 || !CdsEmpresa.Active())
        return;
    CdsEmpresa.First();
    for (; !CdsEmpresa.Eof(); CdsEmpresa.Next()) {
        const int empresa = CdsEmpresa.FieldByName(QStringLiteral("ID"))->AsInteger();
        w.Novo("F010").SetTexto("CNPJ", SomenteNumeros(rotinas_sped::TextoCds(CdsEmpresa, "CNPJ_CPF")));
        // A value other than the two known ones leaves the establishment's F010 without lines.
        if (pEscrApur != 0 && pEscrApur != 1)
            continue;
        // Every sale the file declares (SqlModeloVenda), each item at the value charged, per model
        // of document: the receipts are net of every discount, so nothing more is excluded (VL_DESC)
        // and the base is the receipt; the contribution is the base at the rate.
        LiberaVendas();
        // Read anew for each establishment. The reference and the pointers gathered in ordem serve
        // both parts below, so the reading must not be released between them.
        const std::vector<TItemVenda>& itens = ItensVendidos(empresa, pDatai, pDataf);
        std::vector<const TItemVenda*> ordem;
        for (const TItemVenda& it : itens)
            if (!it.v->cancelado)
                ordem.push_back(&it);
        std::stable_sort(ordem.begin(), ordem.end(), [](const TItemVenda* a, const TItemVenda* b) {
            // Orders the printed lines by situations and rates first, then by CFOP and model.
            return std::tie(a->cstPis, a->aliqPis, a->cstCofins, a->aliqCofins, a->cfop, a->v->modelo)
                < std::tie(b->cstPis, b->aliqPis, b->cstCofins, b->aliqCofins, b->cfop, b->v->modelo);
        });
        const bool caixa = pEscrApur == 0;
        rotinas_pc::TLinhasSomadas somas;
        // Read back by position: c[0] and c[1] are the PIS situation and rate, c[2] and c[3] those
        // of COFINS, c[4] the CFOP and c[5] the model. The values are the receipt and the
        // quantity.
        for (const TItemVenda* it : ordem)
            somas.Soma({ it->cstPis, QString::number(it->aliqPis, 'g', 10), it->cstCofins,
                           QString::number(it->aliqCofins, 'g', 10), it->cfop, it->v->modelo },
                { it->valor, it->quantidade });
        // A line taxed per unit of measure (CST 03), which F500 and F550 do not take, is F510's or
        // F560's: the quantity sold at the rate in reais per unit its rate column holds.
        for (const bool porUnidade : { false, true })
            for (const auto& [c, v] : somas.linhas) {
                // Two passes over the same sums: percentage lines in the first, lines per unit in
                // the second.
                if (PorUnidade(c[0], c[2]) != porUnidade)
                    continue;
                const double receita = rotinas_pc::Cents(v[0]);
                // Cash takes F500 or F510, accrual F550 or F560; within each pair the second is
                // the one per unit of measure. The receipt's field name changes with the regime as
                // well.
                TRegistroSPED& r = w.Novo(caixa ? (porUnidade ? "F510" : "F500") : (porUnidade ? "F560" : "F550"));
                r.SetValor(caixa ? "VL_REC_CAIXA" : "VL_REC_COMP", receita);
                for (const bool pis : { true, false }) {
                    const QString& cst = pis ? c[0] : c[2];
                    const double aliq = (pis ? c[1] : c[3]).toDouble();
                    r.SetTexto(pis ? "CST_PIS" : "CST_COFINS", cst).SetValor(pis ? "VL_DESC_PIS" : "VL_DESC_COFINS", 0);
                    if (porUnidade)
                        rotinas_pc::PorUnidadeDeMedida(r, pis, cst, v[1], aliq);
                    else
                        r.SetValor(pis ? "VL_BC_PIS" : "VL_BC_COFINS", receita)
                            .SetValor(pis ? "ALIQ_PIS" : "ALIQ_COFINS", aliq)
                            .SetValor(pis ? "VL_PIS" : "VL_COFINS", rotinas_pc::Tributo(receita, aliq));
                }
                r.SetTexto("COD_MOD", c[5]).SetTexto("CFOP", c[4]).SetTexto("COD_CTA", sContaReceita);
            }
        // The detail per document that follows belongs to the cash regime.
        if (!caixa)
            continue;
        // Each document's receipts per product: a coupon is known by its COO, a CF-e by its number,
        // every other document by its number.
        ordem.clear();
        // The same list is filled again under a narrower test that also leaves out documents
        // without value.
        for (const TItemVenda& it : itens)
            if (it.v->documentoComValor && !it.v->cancelado)
                ordem.push_back(&it);
        std::stable_sort(ordem.begin(), ordem.end(), [](const TItemVenda* a, const TItemVenda* b) {
            // Lines come out by document number, compared as text, so "10" stands before "9".
            return std::tie(a->v->numero, a->produto, a->cstPis, a->cstCofins)
                < std::tie(b->v->numero, b->produto, b->cstPis, b->cstCofins);
        });
        rotinas_pc::TLinhasSomadas receitas;
        // The customer and the document number identify the receipt, and the product and
        // situations divide it. An item without a product gets an empty code instead of a number.
        for (const TItemVenda* it : ordem)
            receitas.Soma({ it->v->cliente, it->v->numero, it->semProduto ? QString() : QString::number(it->produto),
                              it->cstPis, it->cstCofins },
                { it->valor });
        // Each line is a receipt of its own, so the amount received and its detailed part are the
        // same value.
        for (const auto& [c, v] : receitas.linhas)
            w.Novo("F525")
                .SetValor("VL_REC", rotinas_pc::Cents(v[0]))
                .SetTexto("IND_REC", QStringLiteral("05"))
                .SetTexto("CNPJ_CPF", c[0])
                .SetTexto("NUM_DOC", c[1])
                .SetTexto("COD_ITEM", c[2])
                .SetValor("VL_REC_DET", rotinas_pc::Cents(v[0]))
                .SetTexto("CST_PIS", c[3])
                .SetTexto("CST_COFINS", c[4])
                .SetTexto("COD_CTA", sContaReceita);
    }
    LiberaVendas();
}

void TSPED_PC::DadosBlocoPC_M()
{
    // As in block D, the opening register is the whole of what is written here.
    Escritor()->Novo("M001");
}

// Closes the count of registers through the writer and discards the working dataset of block C.
// The generator calls it last, after the file is saved.
void TSPED_PC::DadosBlocoPC_9()
{
    Escritor()->WriteBloco_9();
    // Absent when block C has not run since the last reset, hence the test.
    if (CdsConsolidacao)
        CdsConsolidacao->Close();
    CdsConsolidacao.reset();
}

// ---- The file

QString SituacaoEspecialRecusada(int SitEspecial, TDateTime Datai, TDateTime Dataf)
{
    // Indexed by the code itself, so the order of the texts must follow the numbers 0 to 4.
    static const char* const situacoes[]
        = { "0 (abertura)", "1 (cisão)", "2 (fusão)", "3 (incorporação)", "4 (encerramento)" };
    const QString onde = QStringLiteral("SITESPECIAL, na seção [SPEDPC] do config.ini");
    // The value for no situation is tested apart, because it is not a code of the layout and must
    // not be used as an index.
    const bool nenhuma = SitEspecial == TDmSPED::kSemSituacaoEspecial;
    // Besides refusing unknown codes, this makes the later use of the code as an index valid: past
    // this point it is either 0 to 4 or none.
    if (!nenhuma && (SitEspecial < 0 || SitEspecial > 4))
        return QStringLiteral("a situação especial informada em %1, não é um código do leiaute. Deixe-a vazia quando "
                              "não houver situação especial, ou informe 0 (abertura), 1 (cisão), 2 (fusão), "
                              "3 (incorporação) ou 4 (encerramento).")
            .arg(onde);
    const auto dia = [](TDateTime d) { return FormatDateTime(QStringLiteral("dd/mm/yyyy"), d); };
    int ano, mes, d;
    DecodeDate(Datai, ano, mes, d);
    // Both limits belong to the month in which the period starts, so the end date is measured
    // against that month too. The generator has already had the period checked as a monthly one.
    const TDateTime primeiro = EncodeDate(ano, mes, 1);
    const TDateTime ultimo = EncodeDate(ano, mes, DaysInAMonth(ano, mes));
    // Times are cut off, so a period starting at noon on day 1 still starts on the first day. From
    // 10/03 to 31/03 this is true and terminaAntes is false.
    const bool comecaDepois = DateOf(Datai) != primeiro;
    const bool terminaAntes = DateOf(Dataf) != ultimo;
    const QString declarada = nenhuma
        ? QStringLiteral("nenhuma situação especial está informada")
        : QStringLiteral("a situação especial informada é %1").arg(QString::fromUtf8(situacoes[SitEspecial]));
    // The header holds one situation: a start after the first day is an opening's, an end before the
    // last day a closure's, split's, merger's or incorporation's; no one situation covers both.
    if (comecaDepois && terminaAntes)
        return QStringLiteral("o período de %1 a %2 começa depois do primeiro dia do mês (%3) e termina antes do "
                              "último (%4), e o arquivo declara uma só situação especial: só a abertura (0) permite "
                              "começar depois do primeiro dia, e só o encerramento, a fusão, a cisão ou a "
                              "incorporação (1 a 4) permitem terminar antes do último. Gere o período até %4 ou a "
                              "partir de %3.")
            .arg(dia(Datai), dia(Dataf), dia(primeiro), dia(ultimo));
    // A late start is accepted with 0 (opening) alone; having no situation is refused here as
    // well.
    if (comecaDepois && SitEspecial != 0)
        return QStringLiteral("o período de %1 a %2 começa depois do primeiro dia do mês (%3), o que só a abertura "
                              "de atividades permite, e %4. Informe 0 (abertura) em %5, ou gere o período a partir "
                              "de %3.")
            .arg(dia(Datai), dia(Dataf), dia(primeiro), declarada, onde);
    // An early end needs 1 to 4, so both no situation and an opening are refused.
    if (terminaAntes && (nenhuma || SitEspecial == 0))
        return QStringLiteral("o período de %1 a %2 termina antes do último dia do mês (%3), o que só o "
                              "encerramento de atividades, a fusão, a cisão ou a incorporação permitem, e %4. "
                              "Informe 1 (cisão), 2 (fusão), 3 (incorporação) ou 4 (encerramento) em %5, ou gere o "
                              "período até %3.")
            .arg(dia(Datai), dia(Dataf), dia(ultimo), declarada, onde);
    // An empty text means accepted. A full month gets here with any valid code or with none.
    return QString();
}

// Loads the current company and the accountant into the main data module's datasets and passes
// them to the overload that does the work. A missing module or an unknown company stops it with an
// exception before anything is written.
void GeraArquivoPisCofins(TDmSPED& Dm, TDateTime Datai, TDateTime Dataf, const QString& Pasta, const QString& Arquivo,
    bool InicioOuFimDeAtividade)
{
    if (!DmPelgrum)
        throw Exception(QStringLiteral("Módulo de dados principal não criado"));
    if (!DmPelgrum->Dados_Empresa(gIDEmpresa))
        throw Exception(QStringLiteral("Empresa %1 não cadastrada").arg(gIDEmpresa));
    // Comes after the company has been found, and must run before the call below, which prints the
    // accountant in register 0100.
    DmPelgrum->Dados_Contador();
    GeraArquivoPisCofins(
        Dm, *DmPelgrum->CdsEmpresa, *DmPelgrum->CdsContador, Datai, Dataf, Pasta, Arquivo, InicioOuFimDeAtividade);
}

// Runs in three stages. Settings that the layout would refuse raise an exception with the
// setting's name and the accepted values; doubtful sales are put to the operator; then the blocks
// are written in file order and saved. The writer is cleared by block 0, so a refusal or an answer
// of no leaves the earlier stages without any register changed.
void GeraArquivoPisCofins(TDmSPED& Dm, TClientDataSet& CdsEmpresa, TClientDataSet& CdsContabil, TDateTime Datai,
    TDateTime Dataf, const QString& Pasta, const QString& Arquivo, bool /*InicioOuFimDeAtividade*/)
{
    const QString arquivo = QStringLiteral("SPED EFD-Contribuições");
    // A refusal text from the period check becomes the exception as it is; an empty one lets the
    // run go on.
    if (const QString recusa = PeriodoMensalRecusado(arquivo, Datai, Dataf, true); !recusa.isEmpty())
        throw EFscSPEDException(recusa);
    // Checked after the period, since it compares the dates with the month in which the period
    // starts.
    const QString recusa = SituacaoEspecialRecusada(Dm.sSitEspecial, Datai, Dataf);
    if (!recusa.isEmpty())
        throw EFscSPEDException(QStringLiteral("O %1 não foi gerado: ").arg(arquivo) + recusa);
    const QString naoGerado = QStringLiteral("O %1 não foi gerado: ").arg(arquivo);
    // The consolidated registers (F500, F550) exist only under the cumulative incidence (0110
    // COD_INC_TRIB 2); INCIDENCIA out of range is written as the non-cumulative one.
    const bool cumulativo = Dm.sIncidencia == 1;
    const bool consolidado = Dm.sEscrApur == 0 || Dm.sEscrApur == 1;
    // The position 1 of INCIDENCIA is the cumulative regime, printed as 2 in 0110. Criteria 0 and
    // 1 with any other position are stopped here, before block F could write F500 or F550 under
    // it.
    if (consolidado && !cumulativo)
        throw EFscSPEDException(naoGerado
            + QStringLiteral("a incidência tributária informada em INCIDENCIA, na seção [REGIME_APURACAO] do "
                             "config.ini, é %1 (%2), e o critério de escrituração em ESCRITURAAPUR é %3 (%4), uma "
                             "escrituração consolidada (F500 ou F550), que o leiaute só admite na incidência "
                             "exclusivamente cumulativa. Informe 1 (regime cumulativo) em INCIDENCIA, ou 2 "
                             "(regime de competência, escrituração detalhada) em ESCRITURAAPUR.")
                  .arg(Dm.sIncidencia)
                  .arg(Dm.sIncidencia == 2 ? QStringLiteral("regimes não cumulativo e cumulativo")
                                           : QStringLiteral("regime não cumulativo"))
                  .arg(Dm.sEscrApur)
                  .arg(Dm.sEscrApur == 0 ? QStringLiteral("regime de caixa, F500")
                                         : QStringLiteral("regime de competência consolidado, F550")));
    // From November 2017 a revenue register without its account stops the validation, except in the
    // cash regime of the presumed profit (F500), which the guide does not oblige.
    const bool caixa = cumulativo && Dm.sEscrApur == 0;
    // Blank after trimming counts as missing. The exemption text is not blank, so it passes here
    // and is then printed as the account without a 0500 register of its own.
    if (Dm.sContaReceita.trimmed().isEmpty() && Datai >= EncodeDate(2017, 11, 1) && !caixa)
        throw EFscSPEDException(naoGerado
            + QStringLiteral("a conta contábil das receitas de vendas (CONTARECEITA, na seção [SPEDPC] do config.ini) "
                             "está vazia, e a partir de novembro de 2017 o programa validador recusa os registros de "
                             "receita sem ela. Informe em CONTARECEITA o código da conta de receita de vendas do "
                             "plano de contas da loja; uma empresa do lucro presumido dispensada da escrituração "
                             "contábil digital (ECD), que escritura o livro caixa, informa em CONTARECEITA o texto "
                             "\"%1\".")
                  .arg(TSPED_PC::DispensaECD()));
    // The non-cumulative incidence's credits (the purchases' C170, C191 and C195) likewise.
    TSPED_PC& pc = *Dm.oSpedPC;
    // Asked for when the file takes purchases and the incidence gives credits; under the
    // cumulative one the account may stay blank.
    if (pc.sNotasEntrada && !cumulativo && Dm.sContaCompras.trimmed().isEmpty() && Datai >= EncodeDate(2017, 11, 1))
        throw EFscSPEDException(naoGerado
            + QStringLiteral("a conta contábil das compras de mercadorias (CONTACOMPRAS, na seção [SPEDPC] do "
                             "config.ini) está vazia, e a partir de novembro de 2017, na incidência não cumulativa, "
                             "o programa validador recusa os registros de crédito das compras sem ela. Informe em "
                             "CONTACOMPRAS o código da conta do plano de contas da loja em que as compras de "
                             "mercadorias são escrituradas."));
    // Refused here because block 0 would otherwise silently replace an unknown activity with
    // trade.
    if (!TSPED_PC::AtividadePublicada(Dm.sIndicadorPC))
        throw EFscSPEDException(naoGerado
            + QStringLiteral("a atividade preponderante informada em INDICADORPC, na seção [SPEDPC] do config.ini, "
                             "é %1, que não é um código do leiaute. Informe 0 (industrial ou equiparada), 1 "
                             "(prestação de serviços), 2 (comércio), 3 (financeira), 4 (imobiliária) ou 9 (outras).")
                  .arg(Dm.sIndicadorPC));
    // The layout version follows from the period and goes to block 0 as the index it validates.
    const int versao = TFscSPEDPisCofins::VersaoDoPeriodo(Datai, Dataf, true);
    // The operator settles such notes first, or has the file written without them.
    if (const QString pendentes = pc.NotasNaoAutorizadas(gIDEmpresa, Datai, Dataf); !pendentes.isEmpty()) {
        const QString pergunta = QStringLiteral("Estas vendas do período têm notas que a SEFAZ não autorizou, e o %1 "
                                                "não as declara:\n\n%2\n\nTransmita, consulte ou cancele essas "
                                                "notas antes de gerar o arquivo. Gerar o arquivo sem elas?")
                                     .arg(arquivo, pendentes);
        // No is the default button, and any answer but yes ends the run before the writer is
        // touched.
        if (MessageDlg(pergunta, mtConfirmation, mbYesNo, 0, mbNo) != mrYes)
            throw EAbort();
    }
    // Revenue without a PIS/COFINS code is written as owing no contribution: the operator registers
    // the products' codes first, or has the file written so.
    if (const QString semCodigo = pc.ProdutosSemCST(gIDEmpresa, Datai, Dataf); !semCodigo.isEmpty()) {
        const QString pergunta = QStringLiteral("No período, %1. O %2 declara essas vendas com o CST 49 (outras "
                                                "operações de saída), sem PIS nem COFINS a pagar.\n\nCadastre o "
                                                "CST de PIS e de COFINS desses produtos antes de gerar o arquivo. "
                                                "Gerar o arquivo assim?")
                                     .arg(semCodigo, arquivo);
        // Asked after the question about notes, so an operator who stops there is spared the
        // reading of the products.
        if (MessageDlg(pergunta, mtConfirmation, mbYesNo, 0, mbNo) != mrYes)
            throw EAbort();
    }
    // Set before block 0, which registers the accounts in 0500; the registers of the later blocks
    // print the same trimmed text in COD_CTA.
    pc.sContaReceita = Dm.sContaReceita.trimmed();
    pc.sContaCompras = Dm.sContaCompras.trimmed();
    // Lives to the end of the function, so it spans the reading of all the blocks. It is created
    // after both questions and is not held while the operator makes up his mind.
    const rotinas_sped::TLeituraInstantanea leitura;
    const QString codEmp = QString::number(gIDEmpresa);
    // No number of an earlier receipt is passed, so NUM_REC_ANTERIOR stays empty.
    pc.DadosBlocoPC_0(CdsEmpresa, CdsContabil, Datai, Dataf, versao, Dm.sSitEspecial, Dm.sIndicadorPC, Dm.sCOD_FIN,
        QString(), codEmp, Dm.sIncidencia, Dm.sAproCred, Dm.sContrApur, Dm.sEscrApur);
    // The calls follow the order of the blocks in the file, with block 1 after M. Each one appends
    // its opening register even when it has no data.
    pc.DadosBlocoPC_A(CdsEmpresa, Datai, Dataf, gIDEmpresa);
    pc.DadosBlocoPC_C(CdsEmpresa, Datai, Dataf, gIDEmpresa, Dm.sEscrApur, false);
    pc.DadosBlocoPC_D();
    pc.DadosBlocoPC_F(CdsEmpresa, Datai, Dataf, gIDEmpresa, Dm.sEscrApur);
    pc.DadosBlocoPC_M();
    pc.DadosBlocoPC_1(Datai, Dataf, Dm.sEscrApur);
    TFscSPEDPisCofins& w = *pc.Escritor();
    // The period and the destination are given to the writer after the blocks, so they must be set
    // before the file is saved.
    w.SetDT_INI(Datai);
    w.SetDT_FIN(Dataf);
    w.SetPath(Pasta);
    w.SetArquivo(Arquivo);
    w.SaveFileTXT();
    // Left for the end, since the dataset it discards belongs to this run and the next one creates
    // its own.
    pc.DadosBlocoPC_9();
}
