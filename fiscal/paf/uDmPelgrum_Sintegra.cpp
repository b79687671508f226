// The Sintegra file of "Vendas do Período": the stored procedures' rows into the component's
// register lists, and the file written and signed.

#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/paf/RegistrosPAFLeitura.h"
#include "fiscal/paf/SintegraItensCobrados.h"
#include "fiscal/paf/TotalizadorZ.h"
#include "platform/comp/FscEAD.h"
#include "platform/comp/FscSintegra.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Digits.h"
#include "platform/sys/Format.h"

#include <QFile>
#include <QSet>
#include <array>
#include <cmath>
#include <functional>
#include <type_traits>
#include <variant>
#include <vector>

namespace sintegra_itens {

// Reads the uncancelled items of the uncancelled sales from De to Ate and gives what each was
// charged, in cents turned into a double. The coupon's discount and surcharge belong to the whole
// sale, so items are gathered coupon by coupon and their Valor is filled only when the coupon is
// complete. An empty Serie takes every printer.
std::vector<TItemCobrado> ItensCobrados(TDateTime De, TDateTime Ate, const QString& Serie)
{
    TSQLQuery q;
    q.SetSQLConnection(gConexao);
    q.SQL().Add(QStringLiteral("select p.ID, p.DATA_PEDIDO, p.COO, i.NUM_ITEM, v.CODIGO, p.DESCONTO, p.ACRESCIMO,"));
    // These columns come after the seven named above, which the loop reads by position 0 to 6. A
    // column added before this point shifts those positions.
    q.SQL().Add(ColunasItemVenda());
    q.SQL().Add(QStringLiteral("from PEDIDO p join PEDIDO_ITENS i on i.IDPEDIDO = p.ID"));
    q.SQL().Add(QStringLiteral("join V_SINTEGRA_PRODUTO v on v.ID = i.IDPRODUTO"));
    // The period is half open: for an Ate of 31 March the bound is 1 April, so a sale at 23:59 on
    // the 31st still counts. A sale whose COO is null or zero is left out.
    q.SQL().Add(QStringLiteral("where p.DATA_PEDIDO >= :pDe and p.DATA_PEDIDO < :pDiaSeguinte and p.COO + 0 > 0"));
    q.SQL().Add(QStringLiteral("and (cast(:pSerie as varchar(30)) is null or p.NUMSERIEECF = :pSerie2)"));
    q.SQL().Add(QStringLiteral("and coalesce(p.CANCELADO, 'N') = 'N' and coalesce(i.CANCELADO, 'N') = 'N'"));
    // The order by p.ID keeps a coupon's rows together. The loop closes a coupon when the ID
    // changes, so interleaved rows would split one sale and share its discount wrongly.
    q.SQL().Add(QStringLiteral("order by p.ID, i.NUM_ITEM, i.ID"));
    q.ParamByName(QStringLiteral("pDe"))->SetAsDate(DateOf(De));
    q.ParamByName(QStringLiteral("pDiaSeguinte"))->SetAsDate(IncDay(DateOf(Ate)));
    // The same serial is bound twice, once for the null test and once for the comparison. A
    // cleared parameter makes the null test true, which turns the printer filter off.
    for (const char* nome : { "pSerie", "pSerie2" }) {
        TParam* p = q.ParamByName(QLatin1String(nome));
        if (Serie.isEmpty())
            p->Clear();
        else
            p->SetAsString(Serie);
    }
    // The number of decimals comes from the PAF-ECF settings when they are loaded, otherwise 2.
    const int decimais = DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gDecimais : 2;
    std::vector<TItemCobrado> r;
    qint64 pedido = 0;
    double desconto = 0, acrescimo = 0;
    std::vector<TItemVenda> itens;
    // Index in r of the first item of the coupon being gathered; itens[k] and r[inicio + k] are
    // the same item.
    size_t inicio = 0;
    // What each item of the coupon charged, as every document of the sale states it.
    auto fecha = [&] {
        const std::vector<::TValoresItem> valores = ValoresDosItens(itens, desconto, acrescimo, decimais);
        // The amounts are whole cents: a gross of 1000, a discount of 50 and no surcharge give
        // 950, stored as 9.50.
        for (size_t k = 0; k < valores.size(); ++k)
            r[inicio + k].Valor = double(valores[k].Bruto - valores[k].Desconto + valores[k].Acrescimo) / 100.0;
        itens.clear();
        // The next coupon starts where r ends now. This holds because fecha runs before the new
        // coupon's first item is added to r.
        inicio = r.size();
    };
    q.Open();
    const TLeitorItemVenda item(q);
    for (; !q.Eof(); q.Next()) {
        const qint64 id = q.Fields(0)->AsLargeInt();
        // The previous coupon must be closed before desconto and acrescimo are overwritten below,
        // since fecha reads them by reference. On the first row itens is empty, so nothing is
        // closed.
        if (id != pedido && !itens.empty())
            fecha();
        pedido = id;
        desconto = q.Fields(5)->AsFloat();
        acrescimo = q.Fields(6)->AsFloat();
        TItemCobrado& it = r.emplace_back();
        it.Dia = DateOf(q.Fields(1)->AsDateTime());
        it.COO = q.Fields(2)->AsLargeInt();
        it.Item = q.Fields(3)->AsInteger();
        it.Codigo = q.Fields(4)->AsString();
        itens.push_back(item());
    }
    // No change of ID follows the last coupon, so it is closed here. With no rows at all the
    // result is simply empty.
    if (!itens.empty())
        fecha();
    return r;
}

// Charged values keyed by coupon number and item number, as GerarRegistro60I looks them up. Rows
// that share a key are added together.
QHash<QPair<qint64, int>, double> PorCupomItem(const std::vector<TItemCobrado>& Itens)
{
    QHash<QPair<qint64, int>, double> r;
    for (const TItemCobrado& i : Itens)
        r[qMakePair(i.COO, i.Item)] += i.Valor;
    return r;
}

// Charged values added up by product code. With PorMes the key starts with the month as six
// digits, so code 500 sold in January 2024 is under "012024500"; GerarRegistro60R builds the same
// key from its own row. Without PorMes the key is the code alone.
QHash<QString, double> PorProduto(const std::vector<TItemCobrado>& Itens, bool PorMes)
{
    // The sums are kept as Currency and turned into double once at the end, so a long run of
    // additions does not gather binary rounding errors.
    QHash<QString, Currency> soma;
    for (const TItemCobrado& i : Itens)
        soma[(PorMes ? FormatDateTime(QStringLiteral("mmyyyy"), i.Dia) : QString()) + i.Codigo] += Currency(i.Valor);
    QHash<QString, double> r;
    for (auto it = soma.cbegin(); it != soma.cend(); ++it)
        r.insert(it.key(), it.value().ToDouble());
    return r;
}

// Replaces a procedure's amounts by those of the value really charged. A non-zero base becomes the
// charged value and the ICMS is scaled by charged over original: 100.00 with ICMS 18.00, charged
// 95.00, gives base 95.00 and ICMS 17.10. A zero base marks a row without tax, so only Valor is
// set.
TValoresItem Cobrados(double Cobrado, double Valor, double Base, double Icms)
{
    TValoresItem r;
    r.Valor = Cobrado;
    if (Base != 0) {
        r.Base = Cobrado;
        // An original value of zero has no proportion to apply, so the ICMS becomes zero instead
        // of a division by zero.
        r.Icms = Valor != 0 ? Icms * Cobrado / Valor : 0;
    }
    return r;
}

} // namespace sintegra_itens

namespace sintegra_dados {

// Common opening of every procedure query: close, replace the text, bind, open. The result tells
// whether there is a first row; the query stays open either way, and the next call on the same
// query closes it.
bool AbreProcedimento(TSQLQuery* qry, const QString& sql, const std::function<void(TSQLQuery*)>& parametros)
{
    qry->Close();
    qry->SQL().Clear();
    qry->SQL().Add(sql);
    // The parameters exist only once the SQL text is set, so the callback runs after it and before
    // Open.
    parametros(qry);
    qry->Open();
    return !qry->Eof();
}

// Opens a procedure that takes a period and the current company. The procedure's name cannot be a
// bound parameter, so it is put into the text; the callers here pass fixed literals. The dates
// lose their time of day.
bool AbrePeriodo(TSQLQuery* qry, const char* proc, TDateTime pDatai, TDateTime pDataf)
{
    return AbreProcedimento(qry,
        QStringLiteral("select * from %1(:pDatai, :pDataf, :pEmpresa)").arg(QLatin1String(proc)), [&](TSQLQuery* q) {
            q->ParamByName(QStringLiteral("pDatai"))->SetAsDate(DateOf(pDatai));
            q->ParamByName(QStringLiteral("pDataf"))->SetAsDate(DateOf(pDataf));
            q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
        });
}

// A day's coupon records of one printer; no serial reads every printer's.
bool AbreDia(TSQLQuery* qry, const char* proc, TDateTime dia, const QString& serie)
{
    return AbreProcedimento(
        qry, QStringLiteral("select * from %1(:pDataEmis, :pNumSerie)").arg(QLatin1String(proc)), [&](TSQLQuery* q) {
            q->ParamByName(QStringLiteral("pDataEmis"))->SetAsDate(DateOf(dia));
            TParam* p = q->ParamByName(QStringLiteral("pNumSerie"));
            if (serie.isEmpty())
                p->Clear();
            else
                p->SetAsString(serie);
        });
}

// The component all the registers are collected in. It throws instead of giving back null, so
// callers use the reference without a test.
TFscSintegra& Sintegra()
{
    if (!DmFsc || !DmFsc->FscSintegra1)
        throw Exception(QStringLiteral("Componente do Sintegra não disponível."));
    return *DmFsc->FscSintegra1;
}

// Builds the product line that goes with an item or inventory line. Its validity period is copied
// from register 10, so GerarRegistro10 must have run before any register that adds products.
TRegistro75 Produto75(const QString& codigo, double aliquota, const QString& descricao, const QString& unidade)
{
    const TFscSintegra& s = Sintegra();
    TRegistro75 r;
    r.FCodigo = codigo;
    r.FAliquotaICMS = aliquota;
    r.FDataInicial = s.Registro10.FDataInicial;
    r.FDataFinal = s.Registro10.FDataFinal;
    r.FDescricao = descricao;
    r.FUnidade = unidade;
    return r;
}

// A column of a procedure's row and the register field it fills: a null column leaves the
// field empty or zero, a whole number is rounded from the column's value.
template <class R> struct TColuna {
    const char* Nome;
    // The type of the member pointer decides how Preenche reads the column: a double field goes
    // through AsFloat, a QString field through AsString. A register field of another type does not
    // compile here until it gets an alternative.
    std::variant<QString R::*, double R::*, qint64 R::*, int R::*, TDateTime R::*> Campo;
};

// One register per row of the opened procedure (Aberto: it gave rows), appended to Destino;
// Depois runs on the register just appended, beside the row it came from. The columns are
// looked up once per procedure, not once per row: a month holds hundreds of thousands of items.
// Texts repeat from row to row (a product's code in each of its items): every distinct text is
// held once and shared.
template <class R, std::size_t N, class Lista>
void Preenche(bool Aberto, TSQLQuery* q, const TColuna<R> (&Colunas)[N], Lista& Destino,
    const std::type_identity_t<std::function<void(R&, const TSQLQuery*)>>& Depois = {})
{
    if (!Aberto)
        return;
    // insert gives back the element already in the set when the text is known, so the register
    // receives a copy that shares that element's storage. The set dies with the call; the
    // registers keep the shared texts alive.
    QSet<QString> textos;
    std::array<const TField*, N> campos;
    // The field pointers belong to the open result, so they are fetched after the opening and used
    // only until the Close below.
    for (std::size_t i = 0; i < N; ++i)
        campos[i] = q->FieldByName(QLatin1String(Colunas[i].Nome));
    for (; !q->Eof(); q->Next()) {
        // This reference lasts only until Destino grows or shrinks. Depois may append to other
        // lists, but not to this one before it has finished with the register.
        R& r = Destino.emplace_back();
        for (std::size_t i = 0; i < N; ++i) {
            const TField* f = campos[i];
            const bool nulo = f->IsNull();
            // Exactly one branch is compiled for each field type. The last one serves the
            // whole-number fields: 2.9999 becomes 3 rather than being cut to 2, and halves round
            // away from zero.
            std::visit(
                [&](auto membro) {
                    using T = std::remove_reference_t<decltype(r.*membro)>;
                    if constexpr (std::is_same_v<T, QString>)
                        r.*membro = nulo ? QString() : *textos.insert(f->AsString());
                    else if constexpr (std::is_same_v<T, double>)
                        r.*membro = nulo ? 0 : f->AsFloat();
                    else if constexpr (std::is_same_v<T, TDateTime>)
                        r.*membro = nulo ? TDateTime(0) : f->AsDateTime();
                    else
                        r.*membro = nulo ? 0 : T(std::llround(f->AsFloat()));
                },
                Colunas[i].Campo);
        }
        if (Depois)
            Depois(r, q);
    }
    // Closing here frees the query for the next register. While the 60M rows are read their query
    // stays open, so the registers nested inside them use the auxiliary queries.
    q->Close();
}

// The reduction the 60A, 60D and 60I being read belong to: the 60M row current in the main
// query.
TRegistro60M Mapa60M()
{
    // This reads the row QryRegistros stands on, so it is meaningful only from within the 60M loop
    // of GerarRegistro60M. The result is a copy with three fields filled.
    const TSQLQuery* m = DmAuxiliar->QryRegistros;
    TRegistro60M r;
    r.FEmissao = registros_paf::Dt(m, "EMISSAO");
    r.FNumSerie = registros_paf::Txt(m, "NUMSERIE");
    r.FModeloDoc = registros_paf::Txt(m, "MODELODOC");
    return r;
}

// Stamps a detail register with the date and printer serial of its reduction; their columns are
// not in the detail's own column table.
template <class R> void DoMapa(R& r, const TRegistro60M& Mapa)
{
    r.FEmissao = Mapa.FEmissao;
    r.FNumSerie = Mapa.FNumSerie;
}

} // namespace sintegra_dados

bool TDmAuxiliar::AbreDadosRegistro50(TDateTime pDatai, TDateTime pDataf)
{
    // The period registers share QryRegistros: opening one closes the one before, so each must be
    // read to its end before the next is opened.
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_50", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro51(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_51", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro53(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_53", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro54(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_54", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro60M(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_60M", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro60A(int Cd_Reg60m)
{
    // Uses QryRegAuxiliar because QryRegistros still holds the 60M row whose key is passed here.
    return sintegra_dados::AbreProcedimento(QryRegAuxiliar,
        QStringLiteral("select * from proc_registro_60A(:pCdReg60m)"),
        [&](TSQLQuery* q) { q->ParamByName(QStringLiteral("pCdReg60m"))->SetAsInteger(Cd_Reg60m); });
}

bool TDmAuxiliar::AbreDadosRegistro60D(TDateTime DtaEmis, const QString& pNumSerie)
{
    // 60D, 60I and 60R take turns on QryRegAuxiliar1. Each is read and closed before the next one
    // opens, and the 60M query is left untouched.
    return sintegra_dados::AbreDia(QryRegAuxiliar1, "proc_registro_60d", DtaEmis, pNumSerie);
}

bool TDmAuxiliar::AbreDadosRegistro60I(TDateTime DtaEmis, const QString& pNumSerie)
{
    return sintegra_dados::AbreDia(QryRegAuxiliar1, "proc_registro_60i", DtaEmis, pNumSerie);
}

bool TDmAuxiliar::AbreDadosRegistro60R(const QString& pNumSerie, TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbreProcedimento(QryRegAuxiliar1,
        QStringLiteral("select * from PROC_REGISTRO_60R(:pDatai, :pDataf, :pNumSerie)"), [&](TSQLQuery* q) {
            q->ParamByName(QStringLiteral("pDatai"))->SetAsDate(DateOf(pDatai));
            q->ParamByName(QStringLiteral("pDataf"))->SetAsDate(DateOf(pDataf));
            q->ParamByName(QStringLiteral("pNumSerie"))->SetAsString(pNumSerie);
        });
}

bool TDmAuxiliar::AbreDadosRegistro61(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_61", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro61R(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_61R", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro70(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_70", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro71(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_71", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro74(TDateTime pDtInvent)
{
    // The inventory is asked for on one date, not over a period, and for the current company.
    return sintegra_dados::AbreProcedimento(
        QryRegistros, QStringLiteral("select * from proc_registro_74(:pDtInvent,:pEmpresa)"), [&](TSQLQuery* q) {
            q->ParamByName(QStringLiteral("pDtInvent"))->SetAsDate(DateOf(pDtInvent));
            q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
        });
}

// Fills the header from the company record, which Dados_Empresa must have loaded first. The two
// dates kept here are also the ones Produto75 copies into each product line.
void TDmPelgrum::GerarRegistro10(
    TDateTime pDatai, TDateTime pDataf, const QString& pConvenio, const QString& pNatureza, const QString& pFinalidade)
{
    TRegistro10& r = sintegra_dados::Sintegra().Registro10;
    r.FCNPJ = SomenteDigitosASCII(CdsEmpresaCNPJ_CPF->AsString());
    r.FInscricao = InscricaoSintegra(CdsEmpresaINSCRICAO_RG->AsString());
    r.FRazaoSocial = CdsEmpresaRAZAO_SOCIAL->AsString();
    r.FCidade = CdsEmpresaCIDADE->AsString();
    r.FEstado = CdsEmpresaUF->AsString();
    r.FTelefone = CdsEmpresaTELEFONE->AsString();
    r.FDataInicial = DateOf(pDatai);
    r.FDataFinal = DateOf(pDataf);
    r.FCodigoConvenio = pConvenio;
    r.FNaturezaInformacoes = pNatureza;
    r.FFinalidadeArquivo = pFinalidade;
}

// Fills the company's address and contact from the same loaded record as register 10.
void TDmPelgrum::GerarRegistro11()
{
    TRegistro11& r = sintegra_dados::Sintegra().Registro11;
    r.FEndereco = CdsEmpresaENDERECO->AsString();
    r.FNumero = SomenteDigitosASCII(CdsEmpresaNUMERO->AsString());
    r.FComplemento = CdsEmpresaCOMPLEMENTO->AsString();
    r.FBairro = CdsEmpresaBAIRRO->AsString();
    r.FCep = CdsEmpresaCEP->AsString();
    r.FResponsavel = CdsEmpresaCONTATO->AsString();
    r.FTelefone = CdsEmpresaTELEFONE->AsString();
}

void TDmPelgrum::GerarRegistro50(TDateTime pDatai, TDateTime pDataf)
{
    using namespace sintegra_dados;
    using R = TRegistro50;
    // Loads the company again so that its state is at hand even when this method is called on its
    // own. The state is copied once, before the rows are read.
    Dados_Empresa(gIDEmpresa);
    const QString ufEmpresa = CdsEmpresaUF->AsString();
    static const TColuna<R> colunas[] = { { "CPFCNPJ", &R::FCPFCNPJ }, { "INSCRICAO", &R::FInscricao },
        { "DATADOCUMENTO", &R::FDataDocumento }, { "UF", &R::FUF }, { "MODELO", &R::FModelo }, { "SERIE", &R::FSerie },
        { "NUMERO", &R::FNumero }, { "CFOP", &R::FCfop }, { "EMISSORDOCUMENTO", &R::FEmissorDocumento },
        { "VALORCONTABIL", &R::FValorContabil }, { "BASEDECALCULO", &R::FBasedeCalculo }, { "ICMS", &R::FIcms },
        { "ISENTAS", &R::FIsentas }, { "OUTRAS", &R::FOutras }, { "ALIQUOTA", &R::FAliquota },
        { "SITUACAO", &R::FSituacao } };
    Preenche(DmAuxiliar->AbreDadosRegistro50(pDatai, pDataf), DmAuxiliar->QryRegistros, colunas, Sintegra().Registros50,
        [&](R& r, const TSQLQuery*) {
            // A customer recorded without a state is one of the company's own.
            if (r.FUF.trimmed().isEmpty())
                r.FUF = ufEmpresa;
        });
}

void TDmPelgrum::GerarRegistro51(TDateTime pDatai, TDateTime pDataf)
{
    using namespace sintegra_dados;
    using R = TRegistro51;
    // Some fields have names unlike their columns: UF goes to FEstado and NUMERO to FString. The
    // table is the only place that ties them.
    static const TColuna<R> colunas[]
        = { { "CPFCNPJ", &R::FCPFCNPJ }, { "INSCRICAO", &R::FInscricao }, { "DATADOCUMENTO", &R::FDataDocumento },
              { "UF", &R::FEstado }, { "SERIE", &R::FSerie }, { "NUMERO", &R::FString }, { "CFOP", &R::FCfop },
              { "VALORCONTABIL", &R::FValorContabil }, { "VALORIPI", &R::FValorIpi }, { "ISENTAS", &R::FValorIsentas },
              { "OUTRAS", &R::FValorOutras }, { "SITUACAO", &R::FSituacao } };
    Preenche(
        DmAuxiliar->AbreDadosRegistro51(pDatai, pDataf), DmAuxiliar->QryRegistros, colunas, Sintegra().Registros51);
}

void TDmPelgrum::GerarRegistro53(TDateTime pDatai, TDateTime pDataf)
{
    using namespace sintegra_dados;
    using R = TRegistro53;
    static const TColuna<R> colunas[]
        = { { "CPFCNPJ", &R::FCPFCNPJ }, { "INSCRICAO", &R::FInscricao }, { "DATADOCUMENTO", &R::FDataDocumento },
              { "UF", &R::FEstado }, { "MODELO", &R::FModelo }, { "SERIE", &R::FSerie }, { "NUMERO", &R::FString },
              { "CFOP", &R::FCfop }, { "EMISSORDOCUMENTO", &R::FEmitente }, { "BASEDECALCULOST", &R::FBaseST },
              { "ICMSST", &R::FIcmsRetido }, { "OUTRAS_DESP", &R::FDespesas }, { "SITUACAO", &R::FSituacao } };
    Preenche(
        DmAuxiliar->AbreDadosRegistro53(pDatai, pDataf), DmAuxiliar->QryRegistros, colunas, Sintegra().Registros53);
}

void TDmPelgrum::GerarRegistro54(TDateTime pDatai, TDateTime pDataf)
{
    using namespace sintegra_dados;
    using R = TRegistro54;
    static const TColuna<R> colunas[]
        = { { "CPFCNPJ", &R::FCPFCNPJ }, { "MODELO", &R::FModelo }, { "SERIE", &R::FSerie }, { "NUMERO", &R::FNumero },
              { "CFOP", &R::FCFOP }, { "CST", &R::FCST }, { "NUMEROITEM", &R::FNumeroItem }, { "CODIGO", &R::FCodigo },
              { "DESCRICAO", &R::FDescricao }, { "QUANTIDADE", &R::FQuantidade }, { "VALOR", &R::FValor },
              { "VALORDESCONTO", &R::FValorDescontoDespesa }, { "BASEDECALCULO", &R::FBasedeCalculo },
              { "BASEST", &R::FBaseST }, { "VALORIPI", &R::FValorIpi }, { "ALIQUOTA", &R::FAliquota } };
    // Each item also yields a product line with the item's rate. The unit is not a field of
    // register 54, so it is taken from the row while the query still stands on it.
    Preenche(DmAuxiliar->AbreDadosRegistro54(pDatai, pDataf), DmAuxiliar->QryRegistros, colunas, Sintegra().Registros54,
        [](const R& r, const TSQLQuery* q) {
            Sintegra().Registros75.push_back(
                Produto75(r.FCodigo, r.FAliquota, r.FDescricao, registros_paf::Txt(q, "UNIDADE")));
        });
}

// Reads the reductions of the period and, on each row, adds the details that belong to it. The 60A
// is read for every reduction; the flags choose the 60D, 60I and 60R.
void TDmPelgrum::GerarRegistro60M(TDateTime pDatai, TDateTime pDataf, bool p60d, bool p60i, bool p60r)
{
    using namespace sintegra_dados;
    using R = TRegistro60M;
    static const TColuna<R> colunas[] = { { "EMISSAO", &R::FEmissao }, { "NUMSERIE", &R::FNumSerie },
        { "NUMORDEM", &R::FNumOrdem }, { "MODELODOC", &R::FModeloDoc }, { "COOINICIAL", &R::FCooInicial },
        { "COOFINAL", &R::FCooFinal }, { "CRZ", &R::FCRZ }, { "CRO", &R::FCRO }, { "VENDABRUTA", &R::FVendaBruta },
        { "VALORGT", &R::FValorGT } };
    QStringList impressoras; // a printer's 60R covers the whole period: once per printer
    Preenche(DmAuxiliar->AbreDadosRegistro60M(pDatai, pDataf), DmAuxiliar->QryRegistros, colunas,
        Sintegra().Registros60M, [&](const R& r, const TSQLQuery* q) {
            // The details run inside the row callback because Mapa60M reads the current row of
            // this same query. They append to other lists, so r stays valid throughout.
            GerarRegistro60A(int(registros_paf::Int(q, "CD_REGISTRO60M")));
            if (p60d)
                GerarRegistro60D(r.FEmissao);
            if (p60i)
                GerarRegistro60I(r.FEmissao);
            // With two printers and thirty reductions each, sixty rows pass here but the 60R is
            // read twice.
            if (p60r && !impressoras.contains(r.FNumSerie)) {
                impressoras << r.FNumSerie;
                GerarRegistro60R(pDatai, pDataf, r.FNumSerie);
            }
        });
}

void TDmPelgrum::GerarRegistro60A(int Cd_Reg60m)
{
    using namespace sintegra_dados;
    using R = TRegistro60A;
    static const TColuna<R> colunas[] = { { "STALIQUOTA", &R::FStAliquota }, { "VALOR", &R::FValor } };
    // Taken once before the loop, since it is the same for every line of this reduction.
    const TRegistro60M mapa = Mapa60M();
    Preenche(DmAuxiliar->AbreDadosRegistro60A(Cd_Reg60m), DmAuxiliar->QryRegAuxiliar, colunas, Sintegra().Registros60A,
        [&](R& r, const TSQLQuery*) {
            DoMapa(r, mapa);
            // Stored as the printer or a SPED file gave it ("01T1800", "01S0500", "Can-T", ...).
            r.FStAliquota = SituacaoTributaria60A(r.FStAliquota);
        });
}

void TDmPelgrum::GerarRegistro60D(TDateTime DtaEmis)
{
    using namespace sintegra_dados;
    using R = TRegistro60D;
    static const TColuna<R> colunas[] = { { "CODIGO", &R::FCodigo }, { "QUANTIDADE", &R::FQuantidade },
        { "VALOR", &R::FValor }, { "BASEDECALCULO", &R::FBaseDeCalculo }, { "STALIQUOTA", &R::FStAliquota },
        { "VALORICMS", &R::FValorIcms } };
    const TRegistro60M mapa = Mapa60M();
    // What the day's coupons of this printer charged, by product code. The same date is given as
    // start and end, which covers that whole day.
    const QHash<QString, double> cobrado
        = sintegra_itens::PorProduto(sintegra_itens::ItensCobrados(DtaEmis, DtaEmis, mapa.FNumSerie), false);
    // The reduction's own printer: two printers reduce on the same day.
    Preenche(DmAuxiliar->AbreDadosRegistro60D(DtaEmis, mapa.FNumSerie), DmAuxiliar->QryRegAuxiliar1, colunas,
        Sintegra().Registros60D, [&](R& r, const TSQLQuery* q) {
            DoMapa(r, mapa);
            // The row's own amounts are passed before being overwritten, as the ICMS is scaled by
            // them. A product with no charged item gets zero from the lookup, and its value, base
            // and ICMS all become zero.
            const auto v = sintegra_itens::Cobrados(cobrado.value(r.FCodigo), r.FValor, r.FBaseDeCalculo, r.FValorIcms);
            r.FValor = v.Valor;
            r.FBaseDeCalculo = v.Base;
            r.FValorIcms = v.Icms;
            Sintegra().Registros75.push_back(Produto75(r.FCodigo, registros_paf::Num(q, "PERC_ICMS"),
                registros_paf::Txt(q, "DESCRICAO"), registros_paf::Txt(q, "UNIDADE")));
        });
}

void TDmPelgrum::GerarRegistro60I(TDateTime DtaEmis)
{
    using namespace sintegra_dados;
    using R = TRegistro60I;
    static const TColuna<R> colunas[] = { { "CUPOM", &R::FCupom }, { "ITEM", &R::FItem }, { "CODIGO", &R::FCodigo },
        { "QUANTIDADE", &R::FQuantidade }, { "VALOR", &R::FValor }, { "BASEDECALCULO", &R::FBaseDeCalculo },
        { "STALIQUOTA", &R::FStAliquota }, { "VALORICMS", &R::FValorIcms } };
    const TRegistro60M mapa = Mapa60M();
    // Keyed by coupon and item, and limited to the reduction's day and printer like the
    // procedure's rows read below.
    const QHash<QPair<qint64, int>, double> cobrado
        = sintegra_itens::PorCupomItem(sintegra_itens::ItensCobrados(DtaEmis, DtaEmis, mapa.FNumSerie));
    Preenche(DmAuxiliar->AbreDadosRegistro60I(DtaEmis, mapa.FNumSerie), DmAuxiliar->QryRegAuxiliar1, colunas,
        Sintegra().Registros60I, [&](R& r, const TSQLQuery*) {
            DoMapa(r, mapa);
            // The procedure's value is the unit price: the item's total over its quantity.
            const double total = r.FValor * r.FQuantidade;
            // The charged value is a line total, so it is compared with total and not with the
            // unit price. The casts give the key exactly the types of the hash.
            const auto v = sintegra_itens::Cobrados(
                cobrado.value(qMakePair(qint64(r.FCupom), int(r.FItem))), total, r.FBaseDeCalculo, r.FValorIcms);
            // The total goes back to a unit price: 3 units at 10.00 make 30.00; charged 27.00, the
            // item is written at 9.00. With ICMS 5.40 the tax becomes 4.86. A zero quantity gives
            // zero.
            r.FValor = r.FQuantidade != 0 ? v.Valor / r.FQuantidade : 0;
            r.FBaseDeCalculo = v.Base;
            r.FValorIcms = v.Icms;
            r.FModeloDoc = mapa.FModeloDoc;
        });
}

// Monthly totals by product for one printer over the whole period. It takes the serial as an
// argument and does not depend on the current reduction.
void TDmPelgrum::GerarRegistro60R(TDateTime pDatai, TDateTime pDataf, const QString& NumSerie)
{
    using namespace sintegra_dados;
    using R = TRegistro60R;
    static const TColuna<R> colunas[]
        = { { "MESANO", &R::FMesAno }, { "CODIGO", &R::FCodigo }, { "QUANTIDADE", &R::FQtd }, { "VALOR", &R::FValor },
              { "BASEDECALCULO", &R::FBaseDeCalculo }, { "STALIQUOTA", &R::FAliquota } };
    // Grouped by month as well as product, since a period may span several months and each row
    // here is one month of one product.
    const QHash<QString, double> cobrado
        = sintegra_itens::PorProduto(sintegra_itens::ItensCobrados(pDatai, pDataf, NumSerie), true);
    Preenche(DmAuxiliar->AbreDadosRegistro60R(NumSerie, pDatai, pDataf), DmAuxiliar->QryRegAuxiliar1, colunas,
        Sintegra().Registros60R, [&](R& r, const TSQLQuery*) {
            // The key joins the row's MESANO and CODIGO, so MESANO must have the same "mmyyyy"
            // form PorProduto uses; otherwise the lookup finds nothing and gives zero. This
            // register has no ICMS column, so zero is passed and the result's Icms is ignored.
            const auto v
                = sintegra_itens::Cobrados(cobrado.value(r.FMesAno + r.FCodigo), r.FValor, r.FBaseDeCalculo, 0);
            r.FValor = v.Valor;
            r.FBaseDeCalculo = v.Base;
        });
}

void TDmPelgrum::GerarRegistro61(TDateTime pDatai, TDateTime pDataf)
{
    using namespace sintegra_dados;
    using R = TRegistro61;
    static const TColuna<R> colunas[] = { { "EMISSAO", &R::FEmissao }, { "MODELO", &R::FModelo },
        { "SERIE", &R::FSerie }, { "SUBSERIE", &R::FSubSerie }, { "NUMORDEMINICIAL", &R::FNumOrdemInicial },
        { "NUMORDEMFINAL", &R::FNumOrdemFinal }, { "VALOR", &R::FValor }, { "BASEDECALCULO", &R::FBaseDeCalculo },
        { "VALORICMS", &R::FValorIcms }, { "ISENTAS", &R::FIsentas }, { "OUTRAS", &R::FOutras },
        { "ALIQUOTA", &R::FAliquota } };
    // The amounts are taken as the procedure gives them, with no adjustment to charged values.
    Preenche(
        DmAuxiliar->AbreDadosRegistro61(pDatai, pDataf), DmAuxiliar->QryRegistros, colunas, Sintegra().Registros61);
}

void TDmPelgrum::GerarRegistro61R(TDateTime pDatai, TDateTime pDataf)
{
    using namespace sintegra_dados;
    using R = TRegistro61R;
    static const TColuna<R> colunas[] = { { "MESANO", &R::FMesAno }, { "CODIGO", &R::FCodigo }, { "QTD", &R::FQtd },
        { "VALOR", &R::FValor }, { "BASEDECALCULO", &R::FBaseDeCalculo }, { "ALIQUOTA", &R::FAliquota } };
    Preenche(
        DmAuxiliar->AbreDadosRegistro61R(pDatai, pDataf), DmAuxiliar->QryRegistros, colunas, Sintegra().Registros61R);
}

void TDmPelgrum::GerarRegistro70(TDateTime pDatai, TDateTime pDataf)
{
    using namespace sintegra_dados;
    using R = TRegistro70;
    static const TColuna<R> colunas[]
        = { { "CPFCNPJ", &R::FCPFCNPJ }, { "INSCRICAO", &R::FInscricao }, { "DATADOCUMENTO", &R::FDataDocumento },
              { "UF", &R::FUF }, { "MODELO", &R::FModelo }, { "SERIE", &R::FSerie }, { "SUBSERIE", &R::FSubSerie },
              { "NUMERO", &R::FNumero }, { "CFOP", &R::FCfop }, { "VALORCONTABIL", &R::FValorContabil },
              { "BASEDECALCULO", &R::FBasedeCalculo }, { "ICMS", &R::FIcms }, { "ISENTAS", &R::FIsentas },
              { "OUTRAS", &R::FOutras }, { "CIFFOBOUTROS", &R::FCifFobOutros }, { "SITUACAO", &R::FSituacao } };
    Preenche(
        DmAuxiliar->AbreDadosRegistro70(pDatai, pDataf), DmAuxiliar->QryRegistros, colunas, Sintegra().Registros70);
}

void TDmPelgrum::GerarRegistro71(TDateTime pDatai, TDateTime pDataf)
{
    // The goods a transport document carried (taker, sender, the invoices) are not recorded
    // anywhere; a 71 of made-up values would be a false statement to the tax authority, so none
    // is added. The rows are only read.
    if (DmAuxiliar->AbreDadosRegistro71(pDatai, pDataf))
        DmAuxiliar->QryRegistros->Close();
}

void TDmPelgrum::GerarRegistro74(TDateTime pDtInvent)
{
    using namespace sintegra_dados;
    using R = TRegistro74;
    static const TColuna<R> colunas[] = { { "DATA", &R::FData }, { "CODIGO", &R::FCodigo },
        { "QUANTIDADE", &R::FQuantidade }, { "VALORPRODUTO", &R::FValorProduto }, { "CODIGOPOSSE", &R::FCodigoPosse },
        { "CNPJPOSSUIDOR", &R::FCNPJPossuidor }, { "INSCRICAOPOSSUIDOR", &R::FInscricaoPossuidor },
        { "UFPOSSUIDOR", &R::FUFPossuidor } };
    // Held by reference because the callback may take back the line Preenche has just added to it.
    std::vector<R>& lista = Sintegra().Registros74;
    Preenche(DmAuxiliar->AbreDadosRegistro74(pDtInvent), DmAuxiliar->QryRegistros, colunas, lista,
        [&lista](const R& r, const TSQLQuery* q) {
            // Nothing in stock is no inventory line, nor a product line for it.
            if (r.FQuantidade <= 0) {
                // Removes the register r refers to, so r must not be touched afterwards and the
                // callback returns at once. A null quantity was read as zero and is dropped here
                // too, as is a negative one.
                lista.pop_back();
                return;
            }
            Sintegra().Registros75.push_back(Produto75(r.FCodigo, registros_paf::Num(q, "ALIQUOTA"),
                registros_paf::Txt(q, "DESCRICAO"), registros_paf::Txt(q, "UNIDADE")));
        });
}

// Collects the registers of the period, writes the file and signs it. Either a complete signed
// file is left, or the exception reaches the caller and no file stays under that name.
void TDmPelgrum::GeraArquivoSintegra(const QString& fNomeArquivo, TDateTime pDatai, TDateTime pDataf)
{
    // Fetched outside the try: without the component there is nothing to clear, and a file already
    // on disk is left alone.
    TFscSintegra& s = sintegra_dados::Sintegra();
    // The register methods only append, so what an earlier run left in the lists would be written
    // again without this.
    s.LimparRegistros();
    try {
        s.FileName = fNomeArquivo;
        s.VersaoValidador = TVersaoValidador::vv524;
        // Registers 10 and 11 read the company's fields directly, so a company that is not found
        // stops the run before they are filled.
        if (!Dados_Empresa(gIDEmpresa))
            throw Exception(QStringLiteral("Empresa %1 não encontrada.").arg(gIDEmpresa));
        // Register 10 must come first: the product lines added by 54 and 60D copy their period
        // from it.
        GerarRegistro10(pDatai, pDataf, QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("1"));
        GerarRegistro11();
        GerarRegistro50(pDatai, pDataf);
        GerarRegistro54(pDatai, pDataf);
        GerarRegistro60M(pDatai, pDataf, true, true, true);
        GerarRegistro61(pDatai, pDataf);
        s.GeraArquivo();
        // The signature is made on the file on disk, so it comes after GeraArquivo. A failure here
        // also ends in the catch, and the unsigned file is removed.
        DmFsc->FscEAD1->AssinarArquivoComEAD(fNomeArquivo);
    } catch (...) {
        s.LimparRegistros();
        // Removes a half-written or unsigned file. It runs for a failure at any step of the try,
        // so a file that already had this name goes as well, even if nothing new was written.
        QFile::remove(fNomeArquivo);
        throw;
    }
}
