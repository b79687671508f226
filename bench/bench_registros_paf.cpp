// The PAF-ECF register file of a month of two terminals, 1,667 coupons a day each (100,020 in the
// month; TIVENCO_BENCH_CUPONS_DIA sets another number for a quick look), 3 items and 1 or 2
// payments per coupon, one reduction per terminal and day, 2,000 products: RegistrosECF and the
// EAD signature, median of 3. Goal: under 10 s with the process's peak resident memory (fixture
// included) under 200 MB ("pico_MB"). Beside the time, "verificacao_ms" and "verificacao_pct", the
// part spent in the row checks; and, in the same run, the EFD ICMS/IPI file of the same month
// ("EFDMesmoMes") and the register file with each checked line read again by a query of its own
// ("PorConsulta"), as the check was first written. The month is November 2016, within the periods
// the EFD writer serves.
#include "app/uModulosDados.h"
#include "bench/EfdMesmoMes.h"
#include "catalog/uDmProdutos.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/paf/RegistrosPAFLeitura.h"
#include "platform/comp/FscEAD.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/DbTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

const int kPorDia = qEnvironmentVariableIntValue("TIVENCO_BENCH_CUPONS_DIA") > 0
    ? qEnvironmentVariableIntValue("TIVENCO_BENCH_CUPONS_DIA")
    : 1667;
// COO numbers a terminal's day takes: its coupons, then its report and cancellation.
const int kCOODia = kPorDia + 20;

struct Ambiente {
    QTemporaryDir Pasta;
    std::unique_ptr<TSQLConnection> Conexao;
    std::unique_ptr<TDmAuxiliar> Auxiliar;
    std::unique_ptr<TDmPelgrum> Principal;
    std::unique_ptr<TDmProdutos> Produtos;
    std::unique_ptr<TDmFsc> Fsc;
    std::unique_ptr<TScriptedDialogs> Dialogos;
    QString Chave;
};

void Sql(const QString& s)
{
    gConexao->ExecuteDirect(s);
}

// Each reduction's totalisers are what its coupons sold: the items of the sales by rate,
// substitution, exemption and non-taxation, each net of its share of the coupon's discount and
// surcharge (by item value to the cent, the last item taking what rounding left), as the file's
// items carry them; the cancelled coupons and the discounts; its gross sale their sum, and the
// printer's grand total grows by it day after day.
void TotalizadoresDasVendas()
{
    const QString doDia = QStringLiteral("from REGISTRO60M m inner join PEDIDO p on p.NUMSERIEECF = m.SERIAECF and "
                                         "p.COO between m.COO_INICIAL and m.COO_FINAL ");
    const QString colunas
        = QStringLiteral("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR, CAIXA, SERIAECF, "
                         "CONTADOR_REDUCAO) ");
    // Per item: its value V0, its rounded shares RD and RA, their sums over the coupon SD and SA, and
    // ULTIMO 1 for the coupon's last item.
    Sql(colunas
        + QStringLiteral("select ID_Z * 10 + K, ID_Z, TRIB, sum(V), CAIXA, SERIAECF, CRZ from (select ID_Z, CAIXA, "
                         "SERIAECF, CRZ, TRIB, K, V0 - iif(ULTIMO = 1, DESCONTO - (SD - RD), RD) + iif(ULTIMO = 1, "
                         "ACRESCIMO - (SA - RA), RA) as V from (select y.*, sum(RD) over (partition by PID) as SD, "
                         "sum(RA) over (partition by PID) as SA from (select m.ID as ID_Z, m.CAIXA, m.SERIAECF, "
                         "m.CONTADOR_REDUCAO as CRZ, p.ID as PID, p.DESCONTO, p.ACRESCIMO, i.VALOR_TOTAL as V0, "
                         "round(p.DESCONTO * i.VALOR_TOTAL / sum(i.VALOR_TOTAL) over (partition by p.ID), 2) as RD, "
                         "round(p.ACRESCIMO * i.VALOR_TOTAL / sum(i.VALOR_TOTAL) over (partition by p.ID), 2) as RA, "
                         "row_number() over (partition by p.ID order by i.ID desc) as ULTIMO, decode(i.CST, '060', "
                         "'F', '040', 'I', '041', 'N', lpad(cast(cast(i.ALIQ_ICMS * 100 as integer) as varchar(5)), "
                         "4, '0')) as TRIB, decode(i.CST, '060', 4, '040', 5, '041', 6, decode(cast(i.ALIQ_ICMS as "
                         "integer), 18, 1, 7, 2, 3)) as K ")
        + doDia
        + QStringLiteral("inner join PEDIDO_ITENS i on i.IDPEDIDO = p.ID where p.CANCELADO = 'N' and i.CANCELADO = "
                         "'N') y) x) z group by ID_Z, K, TRIB, CAIXA, SERIAECF, CRZ"));
    Sql(colunas
        + QStringLiteral("select m.ID * 10 + 7, m.ID, 'CANC', sum(p.VALOR_TOTAL), m.CAIXA, m.SERIAECF, "
                         "m.CONTADOR_REDUCAO ")
        + doDia + QStringLiteral("where p.CANCELADO = 'S' group by m.ID, m.CAIXA, m.SERIAECF, m.CONTADOR_REDUCAO"));
    Sql(colunas
        + QStringLiteral("select m.ID * 10 + 8, m.ID, 'DESC', sum(p.DESCONTO), m.CAIXA, m.SERIAECF, "
                         "m.CONTADOR_REDUCAO ")
        + doDia
        + QStringLiteral("where p.CANCELADO = 'N' group by m.ID, m.CAIXA, m.SERIAECF, m.CONTADOR_REDUCAO having "
                         "sum(p.DESCONTO) > 0"));
    Sql("update REGISTRO60M m set VENDA_BRUTA = coalesce((select sum(a.TOTALIZADOR) from REGISTRO60A a where "
        "a.ID_REG60M = m.ID), 0)");
    Sql("update REGISTRO60M m set GRANDE_TOTAL = 1000000 + (select sum(x.VENDA_BRUTA) from REGISTRO60M x where "
        "x.SERIAECF = m.SERIAECF and x.CONTADOR_REDUCAO <= m.CONTADOR_REDUCAO)");
}

// Every row of the table signed as the program signs it.
void Assina(const QString& tabela)
{
    QList<QPair<int, QString>> assinaturas;
    {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(QStringLiteral("select * from ") + tabela);
        qry.Open();
        for (; !qry.Eof(); qry.Next())
            assinaturas << qMakePair(qry.FieldByName(QStringLiteral("ID"))->AsInteger(), GeraMD5Registro(&qry));
    }
    TScopedTransaction t(*gConexao);
    TSQLQuery upd;
    upd.SetSQLConnection(gConexao);
    upd.SQL().SetText(QStringLiteral("update ") + tabela + QStringLiteral(" set MD5REGISTRO = :pMD5 where ID = :pID"));
    for (const auto& a : assinaturas) {
        upd.ParamByName(QStringLiteral("pMD5"))->SetAsString(a.second);
        upd.ParamByName(QStringLiteral("pID"))->SetAsInteger(a.first);
        upd.ExecSQL();
    }
    t.Commit();
}

Ambiente& Prepara()
{
    static Ambiente a;
    if (a.Conexao)
        return a;
    SetProgramFolder(TestTempFolder());
    a.Conexao = std::make_unique<TSQLConnection>();
    a.Conexao->Params.Database = NewTestDatabase(QStringLiteral("BENCH_REGISTROS_PAF.FDB"));
    a.Conexao->Open();
    gConexao = a.Conexao.get();
    gIDEmpresa = 1;
    Sql("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG, INSC_MUNIC, UF) values (1, "
        "'MERCADO TIVENCO LTDA', '12.345.678/0001-90', '110042490114', '12345', 'GO')");
    Sql("insert into DADOS_PDV (CAIXA, DESCRICAO, SERIAL_ECF, ATIVO, MODELO_ECF, TIPO_ECF, MARCA_ECF, VERSAO_ECF, "
        "IDEMPRESA) values ('001', 'CAIXA 1', 'BE0101SN000000000001', 'S', 'MP-4200 TH FI', 'ECF-IF', 'BEMATECH', "
        "'01.00.02', 1)");
    Sql("insert into DADOS_PDV (CAIXA, DESCRICAO, SERIAL_ECF, ATIVO, MODELO_ECF, TIPO_ECF, MARCA_ECF, VERSAO_ECF, "
        "IDEMPRESA) values ('002', 'CAIXA 2', 'BE0101SN000000000002', 'S', 'MP-4200 TH FI', 'ECF-IF', 'BEMATECH', "
        "'01.00.02', 1)");
    Sql("insert into DADOS_TECNICOS (ID, EMPRESA, NR_LAUDO_TECNICO, CNPJ, INSCEST, INSCMUN, DENOMINACAO, VERSAO, MD5, "
        "VERSAO_ERPAFECF, DATA_ESTOQUE, HORA_ESTOQUE) values (1, 'SOFTHOUSE SISTEMAS LTDA', 'LAU0012026', "
        "'98.765.432/0001-10', '', '5555', 'TIVENCO', '1.0', 'ABCDEF0123456789ABCDEF0123456789', '02.06', "
        "'2016-11-30', '2016-11-30 22:00:00')");
    // 2,000 products: taxed at 18 %, 7 % and 12 %, substitution, exempt, not taxed.
    Sql("execute block as declare i integer = 1; begin while (i <= 2000) do begin "
        "insert into PRODUTOS (ID, EAN13, DESCRICAO, UNIDADE, TRIBUTACAO, ALIQUOTA_ICMS, PRECO_VENDA, ESTOQUE, ATIVO) "
        "values (:i, 7891000000000 + :i, 'PRODUTO ' || :i, 'UN', decode(mod(:i, 6), 0, 0, 1, 1, 5, 3, 2), "
        "decode(mod(:i, 6), 2, 18, 3, 7, 4, 12, 0), 4.5, 100, 'T'); "
        "insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (:i, 1, :i, 100); i = i + 1; end end");
    // kPorDia coupons a day per terminal over November: 3 items taxed as their products, 1 or 2
    // payments; every 50th cancelled.
    Sql(QStringLiteral(
        "execute block as declare t integer; declare d integer; declare c integer; declare p integer = 0; "
        "declare k integer; declare prod integer; declare caixa varchar(3); declare serie varchar(20); declare momento "
        "timestamp; "
        "begin t = 1; while (t <= 2) do begin caixa = lpad(t, 3, '0'); serie = 'BE0101SN00000000000' || t; "
        "d = 0; while (d < 30) do begin c = 0; while (c < %1) do begin p = p + 1; "
        "momento = dateadd(c * 30 second to dateadd(d day to timestamp '2016-11-01 08:00:00')); "
        "insert into PEDIDO (ID, PEDIDO_NUM, DATA_PEDIDO, DATA_ENTREGA, CONFIRMADA, CANCELADO, MODELO, VALOR, "
        "DESCONTO, ACRESCIMO, VALOR_TOTAL, COO, CCF, NUMSERIEECF, CLIENTE, CNPJCPF, CAIXA, IDEMPRESA) values (:p, :p, "
        ":momento, :momento, 'S', iif(mod(:c, 50) = 49, 'S', 'N'), '2D', 13.5, iif(mod(:c, 7) = 0, 0.5, 0), "
        "iif(mod(:c, 11) = 0, 0.25, 0), 13.5 - iif(mod(:c, 7) = 0, 0.5, 0) + iif(mod(:c, 11) = 0, 0.25, 0), "
        ":d * %2 + :c + 1, :d * %1 + :c + 1, :serie, 'CONSUMIDOR', '11111111111', :caixa, 1); k = 1; "
        "while (k <= 3) do begin prod = mod(:p * 3 + :k, 2000) + 1; insert into PEDIDO_ITENS (ID, IDPEDIDO, "
        "NUM_ITEM, IDPRODUTO, DESCRICAO, EAN13, QUANTIDADE, VALOR, DESCONTO, ACRESCIMO, VALOR_TOTAL, CANCELADO, "
        "UNIDADE, CST, CFOP, ALIQ_ICMS) values (:p * 3 + :k, :p, :k, :prod, 'PRODUTO ' || :prod, 7891000000000 + "
        ":prod, 1, 4.5, 0, 0, 4.5, 'N', 'UN', decode(mod(:prod, 6), 0, '040', 1, '060', 5, '041', '000'), "
        "iif(mod(:prod, 6) = 1, '5405', '5102'), decode(mod(:prod, 6), 2, 18, 3, 7, 4, 12, 0)); k = k + 1; end "
        "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, VALOR, TROCO, TIPO_DOCUMENTO, DESCRICAO) values (:p * 2, :p, "
        "iif(mod(:c, 2) = 0, 13.5, 10), 0, 0, 'DINHEIRO'); if (mod(:c, 2) = 1) then insert into PEDIDO_FORMAPAG "
        "(ID, IDPEDIDO, VALOR, TROCO, TIPO_DOCUMENTO, DESCRICAO) values (:p * 2 + 1, :p, 3.5, 0, 2, 'CARTAO'); "
        "c = c + 1; end d = d + 1; end t = t + 1; end end")
            .arg(kPorDia)
            .arg(kCOODia));
    // One reduction per terminal and day; a management report and a non-fiscal cancellation per
    // terminal and day.
    Sql(QStringLiteral(
        "execute block as declare t integer; declare d integer; declare r integer = 0; declare caixa varchar(3); "
        "declare serie varchar(20); begin t = 1; while (t <= 2) do begin caixa = lpad(t, 3, '0'); "
        "serie = 'BE0101SN00000000000' || t; d = 0; while (d < 30) do begin r = r + 1; "
        "insert into REGISTRO60M (ID, CAIXA, SERIAECF, CONTADOR_REDUCAO, CONTADOR_REINICIO, COO_INICIAL, COO_FINAL, "
        "DATA_MOVIMENTO, DATA_EMISSAO, HORA_EMISSAO, VENDA_BRUTA, GRANDE_TOTAL, IDEMPRESA) values (:r, :caixa, "
        ":serie, :d + 1, 1, :d * %1 + 1, :d * %1 + %1, dateadd(:d day to date '2016-11-01'), "
        "dateadd(:d + 1 day to date '2016-11-01'), dateadd(:d + 1 day to timestamp '2016-11-01 00:10:00'), 0, 0, 1); "
        "insert into CONTROLEDOCECF (ID, COO, GNF, GRG, CDC, SIGLA, DATA, HORA, CAIXA, IDEMPRESA) values (:r * 2, "
        ":d * %1 + %2 + 1, 1, 1, 0, 'RG', dateadd(:d day to date '2016-11-01'), dateadd(:d day to timestamp "
        "'2016-11-01 "
        "23:00:00'), :caixa, 1); "
        "insert into CONTROLEDOCECF (ID, COO, GNF, GRG, CDC, SIGLA, DATA, HORA, CAIXA, IDEMPRESA) values (:r * 2 + 1, "
        ":d * %1 + %2 + 2, 2, 0, 1, 'CN', dateadd(:d day to date '2016-11-01'), dateadd(:d day to timestamp "
        "'2016-11-01 "
        "23:05:00'), :caixa, 1); "
        "d = d + 1; end t = t + 1; end end")
            .arg(kCOODia)
            .arg(kPorDia));
    TotalizadoresDasVendas();
    Sql("insert into PAF_REGISTRO_A2 (ID, DATA_MOVIMENTO, DESCRICAO, COD_TIPO, VALOR) values (1, '2016-11-05', "
        "'DINHEIRO', 1, 150)");
    for (const char* t : { "PEDIDO", "PEDIDO_ITENS", "PRODUTOS", "REGISTRO60M", "REGISTRO60A", "CONTROLEDOCECF",
             "PEDIDO_FORMAPAG", "PAF_REGISTRO_A2" })
        Assina(QLatin1String(t));

    a.Dialogos = std::make_unique<TScriptedDialogs>();
    a.Auxiliar = std::make_unique<TDmAuxiliar>();
    DmAuxiliar = a.Auxiliar.get();
    a.Principal = CriaDmPelgrum();
    DmPelgrum = a.Principal.get();
    a.Produtos = std::make_unique<TDmProdutos>();
    DmProdutos = a.Produtos.get();
    TDmPelgrum* dm = a.Principal.get();
    dm->Dados_DadosTecnicos();
    Sql(QStringLiteral("update DADOS_TECNICOS set MD5REGISTRO = '%1'").arg(GeraMD5Registro(dm->CdsDadosTecnicos)));
    dm->PAFECF->gCaixa = QStringLiteral("001");
    dm->PAFECF->gSerial = QStringLiteral("BE0101SN000000000001");
    dm->PAFECF->sControleECFAtivo = 1; // printer off: the terminal's fixed rate table
    a.Fsc = CriaDmFsc();
    DmFsc = a.Fsc.get();
    a.Chave = a.Pasta.filePath(QStringLiteral("chave_ead.pem"));
    TFscEAD::GeraChavePrivada(a.Chave);
    DmFsc->FscEAD1->OnGetChavePrivada = [](QByteArray& pem) {
        QFile f(Prepara().Chave);
        if (f.open(QIODevice::ReadOnly))
            pem = f.readAll();
    };
    return a;
}

// The process's peak resident memory so far, fixture included.
void Pico(benchmark::State& state)
{
    rusage uso {};
    getrusage(RUSAGE_SELF, &uso);
    state.counters["pico_MB"] = double(uso.ru_maxrss) / 1024;
}

void Registros(benchmark::State& state, bool porConsulta)
{
    Ambiente& a = Prepara();
    const QString nome = a.Pasta.filePath(QStringLiteral("REGISTROS.TXT"));
    DmPelgrum->sVerificaPorConsulta = porConsulta;
    double verificacao = 0, total = 0;
    for (auto _ : state) {
        registros_paf::ZeraTempoVerificacao();
        QElapsedTimer relogio;
        relogio.start();
        if (!DmPelgrum->RegistrosECF(nome, EncodeDate(2016, 11, 1), EncodeDate(2016, 11, 30), false))
            state.SkipWithError("RegistrosECF falhou");
        DmFsc->FscEAD1->AssinarArquivoComEAD(nome);
        total += double(relogio.nsecsElapsed()) / 1e6;
        verificacao += double(registros_paf::TempoVerificacaoNs()) / 1e6;
    }
    DmPelgrum->sVerificaPorConsulta = false;
    state.counters["verificacao_ms"] = benchmark::Counter(verificacao, benchmark::Counter::kAvgIterations);
    state.counters["verificacao_pct"] = total > 0 ? 100 * verificacao / total : 0;
    state.counters["bytes"] = double(QFileInfo(nome).size());
    Pico(state);
}

void BM_RegistrosECF(benchmark::State& state)
{
    Registros(state, false);
}

void BM_RegistrosECF_PorConsulta(benchmark::State& state)
{
    Registros(state, true);
}

void BM_EFDMesmoMes(benchmark::State& state)
{
    Ambiente& a = Prepara();
    efdbench::EFDMesmoMes(state, EncodeDate(2016, 11, 1), EncodeDate(2016, 11, 30), a.Pasta.path());
    Pico(state);
}

BENCHMARK(BM_RegistrosECF)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_EFDMesmoMes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RegistrosECF_PorConsulta)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FormatSettings = TFormatSettings::Brazilian();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int falhas = efdbench::VerificaArquivosEFD();
    Ambiente& a = Prepara();
    DmFsc = nullptr;
    a.Fsc.reset();
    DmProdutos = nullptr;
    a.Produtos.reset();
    DmPelgrum = nullptr;
    a.Principal.reset();
    DmAuxiliar = nullptr;
    a.Auxiliar.reset();
    a.Dialogos.reset();
    gConexao = nullptr;
    a.Conexao.reset();
    return falhas == 0 ? 0 : 1;
}
