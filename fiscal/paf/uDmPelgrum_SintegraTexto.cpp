// The Sintegra file written line by line, beside the component's road. The lines under a
// reduction come from the procedures the component's fillers read, so both files agree.

#include "core/uDmAuxiliar.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/paf/LinhaFixa.h"
#include "fiscal/paf/RegistrosPAFLeitura.h"
#include "fiscal/paf/SintegraItensCobrados.h"
#include "fiscal/paf/TotalizadorZ.h"
#include "platform/comp/FscSintegra.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Digits.h"
#include "platform/sys/Format.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace sintegra_texto {

// A period's rows (whole days), of one terminal when the query names one.
void ParametrosPeriodo(TSQLQuery* q, TDateTime datai, TDateTime dataf, const QString* caixa)
{
    // Binds a half-open range: a period of 1 to 31 March gives 1 March and 1 April, so a row
    // stamped 23:59 on the 31st is in and one at midnight of 1 April is out. A query that uses
    // this helper must compare with >= and <, not with between.
    q->ParamByName(QStringLiteral("pDatai"))->SetAsDate(DateOf(datai));
    q->ParamByName(QStringLiteral("pDiaSeguinte"))->SetAsDate(IncDay(DateOf(dataf)));
    // A null pointer means the query has no pCaixa parameter at all, as in ProcessaRegistro75; an
    // empty text is still bound as a value.
    if (caixa)
        q->ParamByName(QStringLiteral("pCaixa"))->SetAsString(*caixa);
}

// Month first, without a separator: March 2024 gives "032024".
QString MesAno(TDateTime d)
{
    return FormatDateTime(QStringLiteral("mmyyyy"), d);
}

// A reduction of the terminal that sold something.
struct TReducao {
    // Opens the totalisers of this one reduction; the item lines are looked up by day and printer
    // serial instead.
    int ID = 0;
    // Whole day of the sales, already without its time, so that it can serve as sort key and as
    // lookup date.
    TDateTime Dia;
    QString Serie, Caixa;
    qint64 CooInicial = 0, CooFinal = 0, CRZ = 0, CRO = 0;
    double VendaBruta = 0, GrandeTotal = 0;
};

} // namespace sintegra_texto

// Keeps one row per record type in CdsRegAuxVP, the table ProcessaRegistro90 turns into the
// closing lines. A type may be added to more than once: 4 lines of 61 and then 6 of 61R leave a
// single "61" row with 10. Callers skip the call when they wrote nothing, so a type without lines
// gets no row.
void TDmPelgrum::AcumulaTotalRegistro(const QString& Registro, int Quantidade)
{
    TClientDataSet* c = DmAuxiliar->CdsRegAuxVP;
    if (c->Locate(QStringLiteral("Registro"), Registro)) {
        c->Edit();
    } else {
        c->Append();
        c->FieldByName(QStringLiteral("Registro"))->SetAsString(Registro);
        // The new row starts from zero so that the addition below serves both the new and the
        // found row.
        c->FieldByName(QStringLiteral("Total"))->SetAsInteger(0);
    }
    TField* total = c->FieldByName(QStringLiteral("Total"));
    total->SetAsInteger(total->AsInteger() + Quantidade);
    c->Post();
    sTotalReg += Quantidade;
}

// Takes the shop's data from the company dataset, which must already be open on the right company;
// GeraSintegraTexto sees to that before the first line. The name is cut to 35 characters before it
// is trimmed, so a cut that falls just after a space leaves no trailing blank.
void TDmPelgrum::ProcessaRegistro10(
    TDateTime pDatai, TDateTime pDataf, const QString& pEstrutura, const QString& pNatureza, const QString& pFinalidade)
{
    EscreveLinha(Sintegra10({ .FCNPJ = CdsEmpresaCNPJ_CPF->AsString(),
        .FInscricao = InscricaoSintegra(CdsEmpresaINSCRICAO_RG->AsString()),
        .FRazaoSocial = CdsEmpresaRAZAO_SOCIAL->AsString().left(35).trimmed(),
        .FCidade = CdsEmpresaCIDADE->AsString(),
        .FEstado = CdsEmpresaUF->AsString(),
        .FTelefone = CdsEmpresaTELEFONE->AsString(), // the component's fax: the shop's phone
        .FDataInicial = pDatai,
        .FDataFinal = pDataf,
        .FCodigoConvenio = pEstrutura,
        .FNaturezaInformacoes = pNatureza,
        .FFinalidadeArquivo = pFinalidade }));
}

// Completes record 10 from the same open company row, so it depends on the same earlier load.
void TDmPelgrum::ProcessaRegistro11()
{
    EscreveLinha(Sintegra11({ .FEndereco = CdsEmpresaENDERECO->AsString(),
        .FNumero = CdsEmpresaNUMERO->AsString(),
        .FComplemento = CdsEmpresaCOMPLEMENTO->AsString(),
        .FBairro = CdsEmpresaBAIRRO->AsString(),
        .FCep = CdsEmpresaCEP->AsString(),
        .FResponsavel = CdsEmpresaCONTATO->AsString(),
        .FTelefone = CdsEmpresaTELEFONE->AsString() }));
}

// Works in three passes: it copies the reductions worth reporting, sorts them, then writes each
// 60M followed by its own 60A, 60D and 60I lines. The monthly 60R lines come last because they
// need the list of printers gathered on the way. The three flags switch the optional kinds; 60M
// and 60A are always attempted.
void TDmPelgrum::ProcessaRegistro60m(TDateTime pDatai, TDateTime pDataf, bool p60d, bool p60i, bool p60r)
{
    using namespace registros_paf;
    using sintegra_texto::TReducao;
    const QString caixa = PAFECF ? PAFECF->gCaixa : QString();
    // A reduction without sales has nothing for the tax authority: neither it nor its totalisers
    // and items.
    std::vector<TReducao> reducoes;
    // The dataset is read to its end into plain structs first, since the lines can only be written
    // once the order is settled.
    if (Dados_60M(pDatai, pDataf, caixa, 0)) {
        for (Cds60M->First(); !Cds60M->Eof(); Cds60M->Next()) {
            if (Int(Cds60M, "COO_FINAL") <= 0 || Num(Cds60M, "VENDA_BRUTA") <= 0)
                continue;
            // The day of the sales dates the reduction and every line under it: the validator ties
            // a 60D or 60I to the 60M of its own date.
            reducoes.push_back({ int(Int(Cds60M, "ID")), DateOf(Dt(Cds60M, "DATA_MOVIMENTO")), Txt(Cds60M, "SERIAECF"),
                Txt(Cds60M, "CAIXA"), Int(Cds60M, "COO_INICIAL"), Int(Cds60M, "COO_FINAL"),
                Int(Cds60M, "CONTADOR_REDUCAO"), Int(Cds60M, "CONTADOR_REINICIO"), Num(Cds60M, "VENDA_BRUTA"),
                Num(Cds60M, "GRANDE_TOTAL") });
        }
    }
    // Two printers may reduce on one day: each day's printers in serial order, as the component
    // writes them.
    std::stable_sort(reducoes.begin(), reducoes.end(), [](const TReducao& a, const TReducao& b) {
        // Day, then serial, then CRZ: two reductions of one printer on the same day, CRZ 101 and
        // 102, come out in counter order. Rows equal in all three keep the order of the dataset.
        return std::make_tuple(a.Dia.Value(), a.Serie, a.CRZ) < std::make_tuple(b.Dia.Value(), b.Serie, b.CRZ);
    });

    // The lines under a reduction come from the component's own procedures, by the reduction's
    // printer: both writers list the same coupons with the same figures.
    int linhas = 0;
    // Serials of the printers that got a 60M line, each once. A printer whose reductions were all
    // skipped above is therefore left out of 60R too.
    QStringList impressoras;
    for (const TReducao& z : reducoes) {
        if (!impressoras.contains(z.Serie))
            impressoras << z.Serie;
        // Tag and fields without the date add up to 118 positions, and the 8 of the date make the
        // 126 of a Sintegra line. A changed width has to be made good in the closing blanks.
        EscreveLinha(TLinhaFixa(QStringLiteral("60M"))
                         .Data(z.Dia)
                         .X(z.Serie, 20)
                         .X(z.Caixa, 3)
                         .Fixo("2D")
                         .N(z.CooInicial, 6, "COO inicial")
                         .N(z.CooFinal, 6, "COO final")
                         .N(z.CRZ, 6, "CRZ")
                         .N(z.CRO, 3, "CRO")
                         .V(z.VendaBruta, 16, "Venda bruta")
                         .V(z.GrandeTotal, 16, "Grande total")
                         .Brancos(37));
        ++linhas;

        // The query is copied and closed before any line is written, because Resumo60A needs the
        // full list of totalisers of the reduction, with their tax codes already converted.
        if (DmAuxiliar->AbreDadosRegistro60A(z.ID)) {
            std::vector<TRegistro60A> totais;
            for (TSQLQuery* q = DmAuxiliar->QryRegAuxiliar; !q->Eof(); q->Next())
                totais.push_back({ z.Dia, z.Serie, SituacaoTributaria60A(Txt(q, "STALIQUOTA")), Num(q, "VALOR") });
            DmAuxiliar->QryRegAuxiliar->Close();
            for (const TRegistro60A& a : Resumo60A(totais)) {
                // A totaliser that moved nothing gets no line, and does not count towards the
                // total either.
                if (a.FValor <= 0)
                    continue;
                EscreveLinha(Sintegra60A(a));
                ++linhas;
            }
        }

        std::vector<sintegra_itens::TItemCobrado> cobrados;
        // Fetched once per reduction for 60D and 60I together; it stays empty when neither is
        // wanted.
        if (p60d || p60i)
            cobrados = sintegra_itens::ItensCobrados(z.Dia, z.Dia, z.Serie);
        if (p60d && DmAuxiliar->AbreDadosRegistro60D(z.Dia, z.Serie)) {
            // With false the sums are keyed by product code alone, which is how the loop looks
            // them up; the 60R part asks for month and code.
            const QHash<QString, double> cobrado = sintegra_itens::PorProduto(cobrados, false);
            for (TSQLQuery* q = DmAuxiliar->QryRegAuxiliar1; !q->Eof(); q->Next()) {
                // A code without charged items yields 0 from the hash, and Cobrados settles value,
                // base and ICMS from that and the procedure's own figures.
                const auto v = sintegra_itens::Cobrados(
                    cobrado.value(Txt(q, "CODIGO")), Num(q, "VALOR"), Num(q, "BASEDECALCULO"), Num(q, "VALORICMS"));
                EscreveLinha(Sintegra60D({ z.Dia, z.Serie, Txt(q, "CODIGO"), Num(q, "QUANTIDADE"), v.Valor, v.Base,
                    Txt(q, "STALIQUOTA"), v.Icms }));
                ++linhas;
            }
            DmAuxiliar->QryRegAuxiliar1->Close();
        }
        // Reuses the query object of the 60D block, so that block must have finished and closed it
        // first.
        if (p60i && DmAuxiliar->AbreDadosRegistro60I(z.Dia, z.Serie)) {
            const QHash<QPair<qint64, int>, double> cobrado = sintegra_itens::PorCupomItem(cobrados);
            for (TSQLQuery* q = DmAuxiliar->QryRegAuxiliar1; !q->Eof(); q->Next()) {
                // The procedure's value is the unit price: the item's total over its quantity.
                const double quantidade = Num(q, "QUANTIDADE");
                // The charged amount is an item total, so the unit price is raised to a total
                // before the two meet: 2.50 times 4 is handed over as 10.00. If 9.00 comes back,
                // the line below shows 9.00 / 4 = 2.25 as unit price.
                const auto v = sintegra_itens::Cobrados(cobrado.value(qMakePair(Int(q, "CUPOM"), int(Int(q, "ITEM")))),
                    Num(q, "VALOR") * quantidade, Num(q, "BASEDECALCULO"), Num(q, "VALORICMS"));
                // An item with quantity zero is written with a price of 0 instead of dividing by
                // it.
                EscreveLinha(Sintegra60I({ z.Dia, z.Serie, QStringLiteral("2D"), int(Int(q, "CUPOM")),
                    int(Int(q, "ITEM")), Txt(q, "CODIGO"), quantidade, quantidade != 0 ? v.Valor / quantidade : 0,
                    v.Base, Txt(q, "STALIQUOTA"), v.Icms }));
                ++linhas;
            }
            DmAuxiliar->QryRegAuxiliar1->Close();
        }
    }
    // 60R sums each month of the period once, after the last reduction, over every printer that
    // reduced: the record names no printer.
    if (p60r) {
        // Rows of all printers are gathered before Resumo60R sees them; summing printer by printer
        // would repeat a product sold on two of them.
        std::vector<TRegistro60R> mes;
        for (const QString& serie : impressoras) {
            if (!DmAuxiliar->AbreDadosRegistro60R(serie, pDatai, pDataf))
                continue;
            // Here the key is the month followed directly by the code, since a period may hold
            // several months. The lookup below must join the two in the same order.
            const QHash<QString, double> cobrado
                = sintegra_itens::PorProduto(sintegra_itens::ItensCobrados(pDatai, pDataf, serie), true);
            for (TSQLQuery* q = DmAuxiliar->QryRegAuxiliar1; !q->Eof(); q->Next()) {
                // The ICMS argument is 0 because 60R carries only value, base and rate.
                const auto v = sintegra_itens::Cobrados(
                    cobrado.value(Txt(q, "MESANO") + Txt(q, "CODIGO")), Num(q, "VALOR"), Num(q, "BASEDECALCULO"), 0);
                mes.push_back({ Txt(q, "MESANO"), Txt(q, "CODIGO"), Num(q, "QUANTIDADE"), v.Valor, v.Base,
                    Txt(q, "STALIQUOTA") });
            }
            DmAuxiliar->QryRegAuxiliar1->Close();
        }
        for (const TRegistro60R& r : Resumo60R(mes)) {
            EscreveLinha(Sintegra60R(r));
            ++linhas;
        }
    }
    // All the 60 subtypes share one count, so record 90 shows a single "60" line for them.
    if (linhas > 0)
        AcumulaTotalRegistro(QStringLiteral("60"), linhas);
}

// Writes one line per row of the query, with the note numbers of the row's day and five amounts
// that depend on the product's tax code. An unusable code raises an exception, which ends the
// whole generation.
void TDmPelgrum::ProcessaRegistro61(TDateTime pDatai, TDateTime pDataf)
{
    using namespace registros_paf;
    // The outer join keeps a note whose product no longer exists; its tax code is then null and
    // reaches the default case below instead of vanishing from the file.
    auto q = Consulta({ QStringLiteral("select r.data_emissao,r.modelo, r.serie, r.total,r.aliq_icms,p.tributacao,"
                                       "r.num_ordem from registro61 as r"),
        QStringLiteral("left outer join produtos as p on r.idproduto =  p.id"),
        QStringLiteral("where r.data_emissao >= :pDatai and r.data_emissao < :pDiaSeguinte"),
        QStringLiteral("and r.caixa = cast(:pCaixa as varchar(1000))"),
        QStringLiteral("group by r.data_emissao,r.modelo, r.serie,r.total,r.aliq_icms,p.tributacao,r.num_ordem"),
        QStringLiteral("order by r.num_ordem") });
    const QString caixa = PAFECF ? PAFECF->gCaixa : QString();
    sintegra_texto::ParametrosPeriodo(q.get(), pDatai, pDataf, &caixa);
    int linhas = 0;
    for (q->Open(); !q->Eof(); q->Next()) {
        const TDateTime emissao = Dt(q.get(), "DATA_EMISSAO");
        QString primeiro, ultimo;
        // The first and last number are asked for by day, so the time is taken off the emission
        // first.
        RetornaFaixaRegistro61(primeiro, ultimo, DateOf(emissao));
        TLinhaFixa l(QStringLiteral("61"));
        // These fields take 57 positions with tag and date; the five amounts add 64, and rate plus
        // final blank 5, which gives 126. Each case below must fill exactly those 64.
        l.Brancos(14)
            .Brancos(14)
            .Data(emissao)
            .Fixo("02")
            .X(QStringLiteral("D"), 3)
            .Brancos(2)
            .N(primeiro, 6, "Número inicial")
            .N(ultimo, 6, "Número final");
        const double total = Num(q.get(), "TOTAL");
        const double aliquota = Num(q.get(), "ALIQ_ICMS");
        const TField* t = q->FieldByName(QStringLiteral("TRIBUTACAO"));
        // A null code becomes -1 so that it cannot pass for code 0.
        switch (t->IsNull() ? -1 : t->AsInteger()) {
        case 0:
        case 3:
            // Codes 0 and 3 put the whole total in the exempt column and leave base and ICMS at
            // zero.
            l.V(total, 13, "Valor").Zeros(13).Zeros(12).V(total, 13, "Isentas").Zeros(13);
            break;
        case 1:
            // Code 1 differs from the case above only in the column: the total goes to the last
            // amount.
            l.V(total, 13, "Valor").Zeros(13).Zeros(12).Zeros(13).V(total, 13, "Outras");
            break;
        case 2:
        case 4:
            // The full total is the base and the rate is a percentage: 200.00 at 18 gives 36.00 of
            // ICMS.
            l.V(total, 13, "Valor")
                .V(total, 13, "Base de cálculo")
                .V(aliquota * total / 100, 12, "ICMS")
                .Zeros(13)
                .Zeros(13);
            break;
        default:
            // Without the five amounts the line would be short and shift the validator's reading.
            throw EArquivoFiscal(
                QStringLiteral("Nota %1: produto com tributação \"%2\" sem valor no leiaute do Sintegra.")
                    .arg(Txt(q.get(), "NUM_ORDEM").trimmed(), t->AsString()));
        }
        EscreveLinha(l.V(aliquota, 4, "Alíquota").Brancos(1));
        ++linhas;
    }
    if (linhas > 0)
        AcumulaTotalRegistro(QStringLiteral("61"), linhas);
}

// Details record 61 with one line per stored item. Its lines are counted under "61" as well, on
// top of those ProcessaRegistro61 added.
void TDmPelgrum::ProcessaRegistro61r(TDateTime pDatai, TDateTime pDataf)
{
    using namespace registros_paf;
    auto q = Consulta({ QStringLiteral("select produtos.ean13,registro61.descricao,registro61.quantidade,"
                                       "registro61.valor, registro61.aliq_icms from registro61"),
        QStringLiteral("left outer join produtos on produtos.id = registro61.idproduto"),
        QStringLiteral("where registro61.data_emissao >= :pDatai and registro61.data_emissao < :pDiaSeguinte"),
        QStringLiteral("and registro61.caixa = cast(:pCaixa as varchar(1000))"),
        QStringLiteral("order by registro61.num_ordem, registro61.id") });
    const QString caixa = PAFECF ? PAFECF->gCaixa : QString();
    sintegra_texto::ParametrosPeriodo(q.get(), pDatai, pDataf, &caixa);
    int linhas = 0;
    for (q->Open(); !q->Eof(); q->Next()) {
        const double valor = Num(q.get(), "VALOR");
        // The item's value is given twice, as value and as tax base.
        EscreveLinha(Sintegra61R({ sintegra_texto::MesAno(pDatai), Txt(q.get(), "EAN13"), Num(q.get(), "QUANTIDADE"),
            valor, valor, Num(q.get(), "ALIQ_ICMS") }));
        ++linhas;
    }
    if (linhas > 0)
        AcumulaTotalRegistro(QStringLiteral("61"), linhas);
}

void TDmPelgrum::ProcessaRegistro70()
{
    if (!sArquivo)
        throw EInOutError(QStringLiteral("Nenhum arquivo aberto para gravação"));
    sArquivo->EscreveBytes(QByteArrayLiteral("Registro 70"));
}

void TDmPelgrum::ProcessaRegistro75(TDateTime pDatai, TDateTime pDataf)
{
    using namespace registros_paf;
    // The product's code as the 60 lines give it: its EAN, else its id. The period's table of codes
    // has one record per code, whatever prices or rates its sales had.
    auto q = Consulta({ QStringLiteral("select coalesce(nullif(trim(produtos.ean13), ''), cast(produtos.id as "
                                       "varchar(14))) as codigo,max(produtos.descricao) as descricao,"
                                       "max(pedido_itens.aliq_icms) as aliq_icms,max(pedido_itens.aliq_ipi) as "
                                       "aliq_ipi,max(produtos.unidade) as unidade,max(produtos.codigo_NCM) as "
                                       "codigo_ncm,max(pedido_itens.reducao_base) as reducao_base,"
                                       "sum(pedido_itens.base_icms_st) as base_icms_st from pedido"),
        QStringLiteral("join pedido_itens on pedido.id = pedido_itens.idpedido"),
        QStringLiteral("left outer join produtos on produtos.id = pedido_itens.idproduto"),
        QStringLiteral("where pedido.data_pedido >= :pDatai and pedido.data_pedido < :pDiaSeguinte"),
        QStringLiteral("and pedido.cancelado = 'N' and pedido.confirmada = 'S' and pedido_itens.cancelado = 'N'"),
        QStringLiteral("group by 1"), QStringLiteral("order by 1") });
    // No terminal is bound: the code table covers the sales of all terminals in the period.
    sintegra_texto::ParametrosPeriodo(q.get(), pDatai, pDataf, nullptr);
    int linhas = 0;
    for (q->Open(); !q->Eof(); q->Next()) {
        EscreveLinha(Sintegra75({ pDatai, pDataf, Txt(q.get(), "CODIGO"), Txt(q.get(), "CODIGO_NCM"),
            Txt(q.get(), "DESCRICAO"), Txt(q.get(), "UNIDADE"), Num(q.get(), "ALIQ_IPI"), Num(q.get(), "ALIQ_ICMS"),
            Num(q.get(), "REDUCAO_BASE"), Num(q.get(), "BASE_ICMS_ST") }));
        ++linhas;
    }
    if (linhas > 0)
        AcumulaTotalRegistro(QStringLiteral("75"), linhas);
}

// Needs the counts of all earlier records, so it must run last. It writes one line per row of
// CdsRegAuxVP, and the final one also carries the grand total.
void TDmPelgrum::ProcessaRegistro90()
{
    TClientDataSet* c = DmAuxiliar->CdsRegAuxVP;
    // Starts at 3 for record 10, record 11 and the last 90 line, which the table doesn't hold.
    // With counts of 120, 10 and 30 the sum is 163; the two earlier 90 lines raise it to 165,
    // which is 2 + 160 + 3.
    int total = 3;
    for (c->First(); !c->Eof(); c->Next())
        total += c->FieldByName(QStringLiteral("Total"))->AsInteger();
    const int linhas = c->RecordCount();
    int i = 0;
    for (c->First(); !c->Eof(); c->Next()) {
        TLinhaFixa l(QStringLiteral("90"));
        l.N(CdsEmpresaCNPJ_CPF->AsString(), 14, "CNPJ")
            .X(InscricaoSintegra(CdsEmpresaINSCRICAO_RG->AsString()), 14)
            .X(c->FieldByName(QStringLiteral("Registro"))->AsString(), 2)
            .N(c->FieldByName(QStringLiteral("Total"))->AsInteger(), 8, "Total");
        // The grand total is only complete on the last line, after every earlier 90 line has added
        // itself.
        if (++i == linhas) {
            // "99", 8 digits and 75 blanks fill the same 85 positions that the other lines leave
            // blank.
            l.Fixo("99").N(total, 8, "Total geral").Brancos(75);
        } else {
            l.Brancos(85);
            ++total;
        }
        // A single digit is enough: only the types 60, 61 and 75 are counted in this run, so there
        // are three lines at most.
        EscreveLinha(l.N(linhas, 1, "Registros 90"));
        ++sTotalReg;
    }
}

// Writes the whole file in record order. An exception from any step passes to the caller, and
// Conclui is then not reached.
void TDmPelgrum::GeraSintegraTexto(const QString& fNomeArquivo, TDateTime pDatai, TDateTime pDataf)
{
    // Checked before the file object is built, so an unknown company stops the run before the
    // output is touched. The open dataset then serves records 10, 11 and 90.
    if (!Dados_Empresa(gIDEmpresa))
        throw Exception(QStringLiteral("Empresa %1 não encontrada.").arg(gIDEmpresa));
    TArquivoFixo arquivo(fNomeArquivo);
    sArquivo = &arquivo;
    // The member points to a local object, so it must be cleared on every way out. The guard is
    // declared after the file and thus destroyed before it, which keeps the pointer from outliving
    // its target.
    struct Solta {
        TArquivoFixo*& a;
        ~Solta() { a = nullptr; }
    } solta { sArquivo };
    sTotalReg = 0;
    // Counts of an earlier run would otherwise be added to this one and spoil record 90.
    DmAuxiliar->CdsRegAuxVP->EmptyDataSet();
    ProcessaRegistro10(pDatai, pDataf, QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("1"));
    ProcessaRegistro11();
    ProcessaRegistro60m(pDatai, pDataf, true, true, true);
    ProcessaRegistro61(pDatai, pDataf);
    ProcessaRegistro61r(pDatai, pDataf);
    ProcessaRegistro75(pDatai, pDataf);
    ProcessaRegistro90();
    arquivo.Conclui();
}
