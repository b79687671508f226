// The Sintegra file written line by line from the sale and reduction tables, beside the
// component's road.

#include "core/uDmAuxiliar.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/paf/LinhaFixa.h"
#include "fiscal/paf/RegistrosPAFLeitura.h"
#include "platform/comp/FscSintegra.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Digits.h"
#include "platform/sys/Format.h"

namespace sintegra_texto {

// The tax status of a coupon line: I, F, N, or the rate's four digits.
QString SituacaoTributaria(const TDataSet* q)
{
    const TField* t = q->FieldByName(QStringLiteral("TRIBUTACAO"));
    switch (t->IsNull() ? -1 : t->AsInteger()) {
    case 0:
        return QStringLiteral("I");
    case 1:
        return QStringLiteral("F");
    case 3:
        return QStringLiteral("N");
    case 2:
    case 4:
        return AliquotaQuatroDigitos(registros_paf::Num(q, "ALIQUOTA_ICMS"));
    default:
        throw EArquivoFiscal(QStringLiteral("Produto %1: tributação \"%2\" sem valor no leiaute do Sintegra.")
                                 .arg(registros_paf::Txt(q, "EAN13").trimmed(), t->AsString()));
    }
}

// The terminal's sales of whole days, whatever time a sale was stored with.
void ParametrosVendas(TSQLQuery* q, TDateTime primeiro, TDateTime ultimo, const QString& caixa)
{
    q->ParamByName(QStringLiteral("pData"))->SetAsDate(DateOf(primeiro));
    q->ParamByName(QStringLiteral("pDiaSeguinte"))->SetAsDate(IncDay(DateOf(ultimo)));
    q->ParamByName(QStringLiteral("pCaixa"))->SetAsString(caixa);
}

// A period's rows (whole days), of one terminal when the query names one.
void ParametrosPeriodo(TSQLQuery* q, TDateTime datai, TDateTime dataf, const QString* caixa)
{
    q->ParamByName(QStringLiteral("pDatai"))->SetAsDate(DateOf(datai));
    q->ParamByName(QStringLiteral("pDiaSeguinte"))->SetAsDate(IncDay(DateOf(dataf)));
    if (caixa)
        q->ParamByName(QStringLiteral("pCaixa"))->SetAsString(*caixa);
}

QString MesAno(TDateTime d)
{
    return FormatDateTime(QStringLiteral("mmyyyy"), d);
}

// The state registration's digits, as the component writes it: a masked one cut to 14
// characters would be another number.
QString Inscricao(const TField* f)
{
    return SomenteDigitosASCII(f->AsString());
}

} // namespace sintegra_texto

void TDmPelgrum::AcumulaTotalRegistro(const QString& Registro, int Quantidade)
{
    TClientDataSet* c = DmAuxiliar->CdsRegAuxVP;
    if (c->Locate(QStringLiteral("Registro"), Registro)) {
        c->Edit();
    } else {
        c->Append();
        c->FieldByName(QStringLiteral("Registro"))->SetAsString(Registro);
        c->FieldByName(QStringLiteral("Total"))->SetAsInteger(0);
    }
    TField* total = c->FieldByName(QStringLiteral("Total"));
    total->SetAsInteger(total->AsInteger() + Quantidade);
    c->Post();
    sTotalReg += Quantidade;
}

void TDmPelgrum::ProcessaRegistro10(
    TDateTime pDatai, TDateTime pDataf, const QString& pEstrutura, const QString& pNatureza, const QString& pFinalidade)
{
    EscreveLinha(TLinhaFixa(QStringLiteral("10"))
                     .N(CdsEmpresaCNPJ_CPF->AsString(), 14, "CNPJ")
                     .X(sintegra_texto::Inscricao(CdsEmpresaINSCRICAO_RG), 14)
                     .X(CdsEmpresaRAZAO_SOCIAL->AsString().left(35).trimmed(), 35)
                     .X(CdsEmpresaCIDADE->AsString(), 30)
                     .X(CdsEmpresaUF->AsString(), 2)
                     .N(FaxSintegra(CdsEmpresaTELEFAX->AsString()), 10, "Fax")
                     .Data(pDatai)
                     .Data(pDataf)
                     .X(pEstrutura, 1)
                     .X(pNatureza, 1)
                     .X(pFinalidade, 1));
}

void TDmPelgrum::ProcessaRegistro11()
{
    EscreveLinha(TLinhaFixa(QStringLiteral("11"))
                     .X(CdsEmpresaENDERECO->AsString(), 34)
                     .N(CdsEmpresaNUMERO->AsString(), 5, "Número")
                     .X(CdsEmpresaCOMPLEMENTO->AsString(), 22)
                     .X(CdsEmpresaBAIRRO->AsString(), 15)
                     .N(CdsEmpresaCEP->AsString(), 8, "CEP")
                     .X(CdsEmpresaCONTATO->AsString(), 28)
                     .N(CdsEmpresaTELEFONE->AsString(), 12, "Telefone"));
}

void TDmPelgrum::ProcessaRegistro60m(TDateTime pDatai, TDateTime pDataf, bool p60d, bool p60i, bool p60r)
{
    using namespace registros_paf;
    using namespace sintegra_texto;
    int linhas = 0;
    bool mapas = false;
    const QString caixa = PAFECF ? PAFECF->gCaixa : QString();
    // Read from the sales of the days asked (the date's index), not from every product.
    const QString vendas
        = QStringLiteral("from pedido join pedido_itens on pedido.id = pedido_itens.idpedido "
                         "join produtos on produtos.id = pedido_itens.idproduto "
                         "where pedido.data_pedido >= :pData and pedido.data_pedido < :pDiaSeguinte "
                         "and pedido.cancelado = 'N' and pedido.confirmada = 'S' and pedido_itens.cancelado = 'N' "
                         "and pedido.caixa = cast(:pCaixa as varchar(1000)) ");
    const QString quantidadeValor = QStringLiteral(
        "sum(pedido_itens.quantidade) as quantidade,"
        "sum((pedido_itens.quantidade*pedido_itens.valor) - coalesce(pedido_itens.desconto, 0)) as valor ");
    if (Dados_60M(pDatai, pDataf, caixa, 0)) {
        for (Cds60M->First(); !Cds60M->Eof(); Cds60M->Next()) {
            // A reduction without sales has nothing for the tax authority: neither it nor its
            // totalisers and items.
            if (Int(Cds60M, "COO_FINAL") <= 0 || Num(Cds60M, "VENDA_BRUTA") <= 0)
                continue;
            mapas = true;
            // The day of the sales dates the reduction and every line under it, as the component
            // writes them: the validator ties a 60D or 60I to the 60M of its own date.
            const TDateTime dia = Dt(Cds60M, "DATA_MOVIMENTO");
            const QString serie = Txt(Cds60M, "SERIAECF");
            EscreveLinha(TLinhaFixa(QStringLiteral("60M"))
                             .Data(dia)
                             .X(serie, 20)
                             .X(Txt(Cds60M, "CAIXA"), 3)
                             .Fixo("2D")
                             .N(Int(Cds60M, "COO_INICIAL"), 6, "COO inicial")
                             .N(Int(Cds60M, "COO_FINAL"), 6, "COO final")
                             .N(Int(Cds60M, "CONTADOR_REDUCAO"), 6, "CRZ")
                             .N(Int(Cds60M, "CONTADOR_REINICIO"), 3, "CRO")
                             .V(Num(Cds60M, "VENDA_BRUTA"), 16, "Venda bruta")
                             .V(Num(Cds60M, "GRANDE_TOTAL"), 16, "Grande total")
                             .Brancos(37));
            ++linhas;

            if (Dados_60A(Cds60M->FieldByName(QStringLiteral("ID"))->AsInteger())) {
                for (Cds60A->First(); !Cds60A->Eof(); Cds60A->Next()) {
                    if (Num(Cds60A, "TOTALIZADOR") <= 0)
                        continue;
                    EscreveLinha(TLinhaFixa(QStringLiteral("60A"))
                                     .Data(dia)
                                     .X(serie, 20)
                                     .X(Txt(Cds60A, "ALIQUOTA_TRIB"), 4)
                                     .V(Num(Cds60A, "TOTALIZADOR"), 12, "Totalizador")
                                     .Brancos(79));
                    ++linhas;
                }
            }

            if (p60d) {
                auto q = Consulta({ QStringLiteral("select produtos.ean13,produtos.aliquota_icms,produtos.tributacao,"),
                    quantidadeValor, vendas,
                    QStringLiteral("group by produtos.ean13,produtos.aliquota_icms,produtos.tributacao "
                                   "order by produtos.ean13") });
                ParametrosVendas(q.get(), dia, dia, caixa);
                for (q->Open(); !q->Eof(); q->Next()) {
                    const double valor = Num(q.get(), "VALOR");
                    EscreveLinha(TLinhaFixa(QStringLiteral("60D"))
                                     .Data(dia)
                                     .X(serie, 20)
                                     .X(Txt(q.get(), "EAN13"), 14)
                                     .Q(Num(q.get(), "QUANTIDADE"), 13, "Quantidade")
                                     .V(valor, 16, "Valor")
                                     .V(valor, 16, "Base de cálculo")
                                     .X(SituacaoTributaria(q.get()), 4)
                                     .V(Num(q.get(), "ALIQUOTA_ICMS") * valor / 100, 13, "ICMS")
                                     .Brancos(19));
                    ++linhas;
                }
            }
            if (p60i) {
                auto q = Consulta({ QStringLiteral("select pedido.coo,pedido_itens.num_item,produtos.ean13,"
                                                   "pedido_itens.quantidade,pedido_itens.valor,produtos.aliquota_icms,"
                                                   "pedido_itens.desconto,produtos.tributacao "),
                    vendas, QStringLiteral("order by pedido.coo, pedido_itens.num_item") });
                ParametrosVendas(q.get(), dia, dia, caixa);
                const QString serial = PAFECF ? PAFECF->gSerial.trimmed() : QString();
                for (q->Open(); !q->Eof(); q->Next()) {
                    const double quantidade = Num(q.get(), "QUANTIDADE");
                    if (quantidade == 0)
                        throw EArquivoFiscal(QStringLiteral("Cupom %1, item %2: quantidade zero.")
                                                 .arg(Int(q.get(), "COO"))
                                                 .arg(Int(q.get(), "NUM_ITEM")));
                    const double unitario
                        = (quantidade * Num(q.get(), "VALOR") - Num(q.get(), "DESCONTO")) / quantidade;
                    EscreveLinha(TLinhaFixa(QStringLiteral("60I"))
                                     .Data(dia)
                                     .X(serial, 20)
                                     .Fixo("2D")
                                     .N(Int(q.get(), "COO"), 6, "COO")
                                     .N(Int(q.get(), "NUM_ITEM"), 3, "Item")
                                     .X(Txt(q.get(), "EAN13"), 14)
                                     .Q(quantidade, 13, "Quantidade")
                                     .V(unitario, 13, "Valor")
                                     .V(unitario, 12, "Base de cálculo")
                                     .X(SituacaoTributaria(q.get()), 4)
                                     .V(Num(q.get(), "ALIQUOTA_ICMS") * Num(q.get(), "VALOR") / 100, 12, "ICMS")
                                     .Brancos(16));
                    ++linhas;
                }
            }
        }
    }
    // 60R sums each month of the period once, after the last reduction: written per reduction it
    // would repeat every product once for every day.
    if (p60r && mapas) {
        auto q = Consulta({ QStringLiteral("select extract(year from pedido.data_pedido) as ano,"
                                           "extract(month from pedido.data_pedido) as mes,"
                                           "produtos.ean13,produtos.aliquota_icms,produtos.tributacao,"),
            quantidadeValor, vendas, QStringLiteral("group by 1, 2, 3, 4, 5 order by 1, 2, 3") });
        ParametrosVendas(q.get(), pDatai, pDataf, caixa);
        for (q->Open(); !q->Eof(); q->Next()) {
            const double valor = Num(q.get(), "VALOR");
            EscreveLinha(TLinhaFixa(QStringLiteral("60R"))
                             .N(MesAno(EncodeDate(int(Int(q.get(), "ANO")), int(Int(q.get(), "MES")), 1)), 6, "Mês/ano")
                             .X(Txt(q.get(), "EAN13"), 14)
                             .Q(Num(q.get(), "QUANTIDADE"), 13, "Quantidade")
                             .V(valor, 16, "Valor")
                             .V(valor, 16, "Base de cálculo")
                             .X(SituacaoTributaria(q.get()), 4)
                             .Brancos(54));
            ++linhas;
        }
    }
    if (linhas > 0)
        AcumulaTotalRegistro(QStringLiteral("60"), linhas);
}

void TDmPelgrum::ProcessaRegistro61(TDateTime pDatai, TDateTime pDataf)
{
    using namespace registros_paf;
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
        RetornaFaixaRegistro61(primeiro, ultimo, DateOf(emissao));
        TLinhaFixa l(QStringLiteral("61"));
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
        switch (t->IsNull() ? -1 : t->AsInteger()) {
        case 0:
        case 3:
            l.V(total, 13, "Valor").Zeros(13).Zeros(12).V(total, 13, "Isentas").Zeros(13);
            break;
        case 1:
            l.V(total, 13, "Valor").Zeros(13).Zeros(12).Zeros(13).V(total, 13, "Outras");
            break;
        case 2:
        case 4:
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
        EscreveLinha(TLinhaFixa(QStringLiteral("61R"))
                         .N(sintegra_texto::MesAno(pDatai), 6, "Mês/ano")
                         .X(Txt(q.get(), "EAN13"), 14)
                         .Q(Num(q.get(), "QUANTIDADE"), 13, "Quantidade")
                         .V(Num(q.get(), "VALOR"), 16, "Valor")
                         .V(Num(q.get(), "VALOR"), 16, "Base de cálculo")
                         .V(Num(q.get(), "ALIQ_ICMS"), 4, "Alíquota")
                         .Brancos(54));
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
    auto q = Consulta({ QStringLiteral("select produtos.ean13,produtos.descricao,pedido_itens.valor,"
                                       "pedido_itens.aliq_icms,pedido_itens.aliq_ipi,produtos.unidade,"
                                       "produtos.codigo_NCM,pedido_itens.reducao_base,"
                                       "sum(pedido_itens.base_icms_st) as base_icms_st from pedido"),
        QStringLiteral("join pedido_itens on pedido.id = pedido_itens.idpedido"),
        QStringLiteral("left outer join produtos on produtos.id = pedido_itens.idproduto"),
        QStringLiteral("where pedido.data_pedido >= :pDatai and pedido.data_pedido < :pDiaSeguinte"),
        QStringLiteral("and pedido.cancelado = 'N' and pedido.confirmada = 'S' and pedido_itens.cancelado = 'N'"),
        QStringLiteral("group by produtos.ean13,produtos.descricao,pedido_itens.valor,pedido_itens.aliq_icms,"
                       "pedido_itens.aliq_ipi,produtos.unidade,produtos.codigo_NCM,pedido_itens.reducao_base"),
        QStringLiteral("order by produtos.ean13") });
    sintegra_texto::ParametrosPeriodo(q.get(), pDatai, pDataf, nullptr);
    int linhas = 0;
    for (q->Open(); !q->Eof(); q->Next()) {
        EscreveLinha(TLinhaFixa(QStringLiteral("75"))
                         .Data(pDatai)
                         .Data(pDataf)
                         .X(Txt(q.get(), "EAN13"), 14)
                         .X(Txt(q.get(), "CODIGO_NCM"), 8)
                         .X(Txt(q.get(), "DESCRICAO"), 53)
                         .X(Txt(q.get(), "UNIDADE"), 6)
                         .V(Num(q.get(), "ALIQ_IPI"), 5, "Alíquota do IPI")
                         .V(Num(q.get(), "ALIQ_ICMS"), 4, "Alíquota do ICMS")
                         .V(Num(q.get(), "REDUCAO_BASE"), 5, "Redução da base")
                         .V(Num(q.get(), "BASE_ICMS_ST"), 13, "Base de cálculo ST"));
        ++linhas;
    }
    if (linhas > 0)
        AcumulaTotalRegistro(QStringLiteral("75"), linhas);
}

void TDmPelgrum::ProcessaRegistro90()
{
    TClientDataSet* c = DmAuxiliar->CdsRegAuxVP;
    int total = 3;
    for (c->First(); !c->Eof(); c->Next())
        total += c->FieldByName(QStringLiteral("Total"))->AsInteger();
    const int linhas = c->RecordCount();
    int i = 0;
    for (c->First(); !c->Eof(); c->Next()) {
        TLinhaFixa l(QStringLiteral("90"));
        l.N(CdsEmpresaCNPJ_CPF->AsString(), 14, "CNPJ")
            .X(sintegra_texto::Inscricao(CdsEmpresaINSCRICAO_RG), 14)
            .X(c->FieldByName(QStringLiteral("Registro"))->AsString(), 2)
            .N(c->FieldByName(QStringLiteral("Total"))->AsInteger(), 8, "Total");
        if (++i == linhas) {
            l.Fixo("99").N(total, 8, "Total geral").Brancos(75);
        } else {
            l.Brancos(85);
            ++total;
        }
        EscreveLinha(l.N(linhas, 1, "Registros 90"));
        ++sTotalReg;
    }
}

void TDmPelgrum::GeraSintegraTexto(const QString& fNomeArquivo, TDateTime pDatai, TDateTime pDataf)
{
    if (!Dados_Empresa(gIDEmpresa))
        throw Exception(QStringLiteral("Empresa %1 não encontrada.").arg(gIDEmpresa));
    TArquivoFixo arquivo(fNomeArquivo);
    sArquivo = &arquivo;
    struct Solta {
        TArquivoFixo*& a;
        ~Solta() { a = nullptr; }
    } solta { sArquivo };
    sTotalReg = 0;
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
