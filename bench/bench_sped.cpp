// The month's EFD ICMS/IPI file (profile A) through the caller's function, on a month of 100,000
// sales of three taxed items made by SQL before any timing: 50,000 NFC-e and 50,000 fiscal-printer
// coupons under 31 reductions of one printer, 2,000 products in stock. Goal: median under 10 s and
// peak resident memory (fixture included) under 200 MB. Reported with the file's size and block
// C's share of it; the files' structure, sums, access keys and grand totals are checked once all
// runs are done, outside the timing and after the peak is taken.
#include "bench/PicoMemoria.h"
#include "core/uLibrary.h"
#include "fiscal/paf/uDmSPED.h"
#include "fiscal/paf/uGeraEFD.h"
#include "fiscal/paf/uRotinas_EFD.h"
#include "fiscal/paf/uRotinas_PisCofins.h"
#include "platform/comp/FscSPEDFiscal.h"
#include "platform/comp/FscSPEDPisCofins.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLConnection.h"
#include "platform/sys/Digits.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/EstruturaSPEDContribuicoes.h"
#include "tests/support/RegrasContribuicoes.h"
#include "tests/support/SomasSPED.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace {

// TIVENCO_BENCH_VENDAS sets a smaller month for a quick look (half NFC-e, half coupons).
const int kVendas = qEnvironmentVariableIntValue("TIVENCO_BENCH_VENDAS") > 0
    ? qEnvironmentVariableIntValue("TIVENCO_BENCH_VENDAS")
    : 100000;
const int kProdutos = 2000;
const int kDias = 31;

TSQLConnection& Conexao()
{
    static const QString caminho = NewTestDatabase(QStringLiteral("BENCH_SPED.FDB"));
    static TSQLConnection conexao;
    if (conexao.Connected())
        return conexao;
    conexao.Params.Database = caminho;
    conexao.Open();
    gConexao = &conexao;
    gIDEmpresa = 1;
    conexao.ExecuteDirect(QStringLiteral("insert into CLASSIFICACAO (ID, APROPRIAR_ICMS_AP) values (1, 'N')"));
    conexao.ExecuteDirect(QStringLiteral(
        "insert into CONTATO (ID, ATIVO, NOME, CNPJ_CPF, CODCIDADE, UF_END) values (1, 'S', 'Consumidor', '', "
        "'3550308', 'SP')"));
    conexao.ExecuteDirect(
        QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                       "insert into PRODUTOS (ID, DESCRICAO, UNIDADE, EAN13, CODIGO_NCM, ALIQUOTA_ICMS, PRECO_COMPRA, "
                       "BENS_CONSUMO, COMBUSTIVEL) values (:i, 'PRODUTO ' || :i, 'UN', '789' || lpad(:i, 10, '0'), "
                       "'10063021', 18, 2, 'N', 'N'); "
                       "insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (:i, 1, :i, 100); "
                       "i = i + 1; end end")
            .arg(kProdutos));
    const int nfce = kVendas / 2;
    const int cupons = kVendas - nfce;
    const int porDia = (cupons + kDias - 1) / kDias;
    // NFC-e: key with model 65 and its modulo-11 check digit, three items of 10.00 at 18%.
    conexao.ExecuteDirect(QStringLiteral(
        "execute block as declare i integer = 1; declare d timestamp; declare j integer; declare k varchar(44); "
        "declare s integer; declare p integer; declare n integer; begin "
        "while (i <= %1) do begin "
        "d = dateadd(mod(i, 31) day to timestamp '2016-03-01 10:00'); "
        "k = '3516031122233300018165001' || lpad(:i, 9, '0') || '1' || lpad(:i, 8, '0'); "
        "s = 0; p = 2; n = 43; while (n > 0) do begin "
        "s = s + cast(substring(k from n for 1) as integer) * p; p = iif(p = 9, 2, p + 1); n = n - 1; end "
        "s = mod(s, 11); k = k || iif(s < 2, 0, 11 - s); "
        "insert into PEDIDO (ID, IDEMPRESA, IDCLIENTE, ID_CLASSIFICACAO, CANCELADO, NUMERO_DOC, STATUS_NFE, "
        "CHAVE_NFE, DATA_PEDIDO, DATA_ENTREGA, VALOR_TOTAL, VALOR, BASE_ICMS, VALOR_ICMS) values (:i, 1, 1, 1, "
        "'N', :i, '100', :k, :d, "
        ":d, 30, 30, 30, 5.4); "
        "j = 0; while (j < 3) do begin "
        "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, CST, CFOP, ALIQ_ICMS, "
        "BASE_ICMS, VALOR_ICMS, UNIDADE, CANCELADO, CST_PIS, CST_COFINS, VALOR_COBRADO, DESCONTO_RATEIO, "
        "ACRESCIMO_RATEIO) values (:i * 3 + :j, :i, mod(:i * 3 + :j, %2) + 1, 1, 10, 10, '000', '5102', 18, 10, "
        "1.8, 'UN', 'N', '01', '01', 10, 0, 0); j = j + 1; end "
        "i = i + 1; end end")
                              .arg(nfce)
                              .arg(kProdutos));
    // Coupons: COO in sequence, one reduction per day of the printer ECF1, its gross sale the day's
    // coupons (29.00 each) and its grand total growing by it.
    conexao.ExecuteDirect(QStringLiteral(
        "execute block as declare i integer = 1; declare id integer; declare d timestamp; declare j integer; "
        "declare bruta double precision; declare gt double precision = 0; "
        "begin while (i <= %1) do begin "
        "id = %2 + i; d = dateadd((i - 1) / %3 day to timestamp '2016-03-01 11:00'); "
        "insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, CANCELADO, COO, CCF, NUMSERIEECF, DATA_PEDIDO, "
        "DATA_ENTREGA, VALOR_TOTAL, DESCONTO, ACRESCIMO, CNPJCPF, CLIENTE) values (:id, 1, 1, 'N', :i, :i, 'ECF1', "
        ":d, :d, 29, 1, 0, '', ''); "
        "j = 0; while (j < 3) do begin "
        "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, CST, CFOP, ALIQ_ICMS, "
        "UNIDADE, CANCELADO, CST_PIS, CST_COFINS, VALOR_COBRADO, DESCONTO_RATEIO, ACRESCIMO_RATEIO) values "
        "(:id * 3 + :j, :id, mod(:id * 3 + :j, %4) + 1, 1, 10, 10, '000', '5102', 18, 'UN', 'N', '01', '01', 10, "
        "iif(:j = 0, 0.34, 0.33), 0); j = j + 1; end "
        "i = i + 1; end "
        "i = 0; while (i < %5) do begin "
        "bruta = 29 * maxvalue(minvalue((:i + 1) * %3, %1) - :i * %3, 0); gt = gt + bruta; "
        "insert into REGISTRO60M (ID, SERIAECF, CAIXA, DATA_MOVIMENTO, CONTADOR_REINICIO, CONTADOR_REDUCAO, "
        "COO_INICIAL, COO_FINAL, VENDA_BRUTA, GRANDE_TOTAL, IDEMPRESA) values (:i + 1, 'ECF1', '001', "
        "dateadd(:i day to date '2016-03-01'), 1, :i + 1, :i * %3 + 1, minvalue((:i + 1) * %3, %1), :bruta, "
        ":gt, 1); "
        "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (:i + 1, :i + 1, '1800', "
        ":bruta); i = i + 1; end end")
                              .arg(cupons)
                              .arg(nfce)
                              .arg(porDia)
                              .arg(kProdutos)
                              .arg(kDias));
    // TIVENCO_BENCH_CFE adds that many CF-e of one device over the month: three items of 10.00 at 18%
    // and 1.00 off the sale, so each item carries a share of it.
    if (const int cfes = qEnvironmentVariableIntValue("TIVENCO_BENCH_CFE"); cfes > 0)
        conexao.ExecuteDirect(QStringLiteral(
            "execute block as declare i integer = 1; declare id integer; declare d timestamp; declare j integer; "
            "declare k varchar(44); declare s integer; declare p integer; declare n integer; begin "
            "while (i <= %1) do begin "
            "id = %2 + i; d = dateadd(mod(i, 31) day to timestamp '2016-03-01 12:00'); "
            "k = '35160311222333000181599000012340' || lpad(:i, 5, '0') || '123456'; "
            "s = 0; p = 2; n = 43; while (n > 0) do begin "
            "s = s + cast(substring(k from n for 1) as integer) * p; p = iif(p = 9, 2, p + 1); n = n - 1; end "
            "s = mod(s, 11); k = k || iif(s < 2, 0, 11 - s); "
            "insert into PEDIDO (ID, IDEMPRESA, ID_CLASSIFICACAO, CANCELADO, MODELO, CHAVE_NFE, DATA_PEDIDO, "
            "DATA_ENTREGA, VALOR, DESCONTO, ACRESCIMO, VALOR_TOTAL, CNPJCPF) values (:id, 1, 1, 'N', '59', "
            "'CFe' || :k, :d, :d, 30, 1, 0, 29, ''); "
            "j = 0; while (j < 3) do begin "
            "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, CST, CFOP, ALIQ_ICMS, "
            "BASE_ICMS, VALOR_ICMS, UNIDADE, CANCELADO, CST_PIS, CST_COFINS, VALOR_COBRADO, DESCONTO_RATEIO, "
            "ACRESCIMO_RATEIO) values (:id * 3 + :j, :id, mod(:id * 3 + :j, %3) + 1, 1, 10, 10, '000', '5102', 18, "
            "10, 1.8, 'UN', 'N', '01', '01', 10, iif(:j = 0, 0.34, 0.33), 0); "
            "j = j + 1; end "
            "i = i + 1; end end")
                                  .arg(cfes)
                                  .arg(kVendas + 1000)
                                  .arg(kProdutos));
    return conexao;
}

void Empresa(TClientDataSet& empresa, TClientDataSet& contabil)
{
    for (TClientDataSet* cds : { &empresa, &contabil }) {
        cds->Close();
        cds->FieldDefs().Clear();
        for (const char* c : { "RAZAO_SOCIAL", "CNPJ_CPF", "UF", "INSCRICAO_RG", "CONTABILIDADE", "COD_MUNICIPIO" })
            cds->FieldDefs().Add(QLatin1String(c), TFieldType::ftString, 50);
        cds->FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger); // the EFD-Contribuições file's company

        cds->CreateDataSet();
    }
    empresa.Append();
    empresa.FieldByName(QStringLiteral("RAZAO_SOCIAL"))->SetAsString(QStringLiteral("Loja"));
    empresa.FieldByName(QStringLiteral("CNPJ_CPF"))->SetAsString(QStringLiteral("11222333000181"));
    empresa.FieldByName(QStringLiteral("UF"))->SetAsString(QStringLiteral("SP"));
    empresa.FieldByName(QStringLiteral("INSCRICAO_RG"))->SetAsString(QStringLiteral("110042490114"));
    empresa.FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
    empresa.FieldByName(QStringLiteral("COD_MUNICIPIO"))->SetAsString(QStringLiteral("3550308"));
    empresa.Post();
    contabil.Append();
    contabil.FieldByName(QStringLiteral("CONTABILIDADE"))->SetAsString(QStringLiteral("Contabilidade"));
    contabil.FieldByName(QStringLiteral("COD_MUNICIPIO"))->SetAsString(QStringLiteral("3550308"));
    contabil.Post();
}

// What a validator reads in the figures besides the structure: every access key's check digit
// (C100 CHV_NFE) and, per printer, each day's grand total the last one's plus the day's gross sale
// (C405 GT_FIN and VL_BRT).
QString VerificaChavesEGrandeTotal(const QByteArray& arquivo)
{
    qint64 gt = -1;
    int chaves = 0;
    for (const somas_sped::TLinhaSPED& l : somas_sped::LinhasSPED(arquivo)) {
        const QByteArray& reg = l.campos.value(0);
        if (reg == "C100" && !l.campos.value(8).isEmpty()) {
            const QString chave = QString::fromLatin1(l.campos.value(8));
            if (chave.size() != 44 || DigitoModulo11(QStringView(chave).left(43), 2, 9) != chave.at(43).digitValue())
                return QStringLiteral("linha %1: chave %2 com dígito verificador errado").arg(l.numero).arg(chave);
            ++chaves;
        }
        if (reg == "C400")
            gt = -1;
        if (reg == "C405") {
            qint64 fim = 0, bruta = 0;
            somas_sped::Centavos(l.campos.value(5), fim);
            somas_sped::Centavos(l.campos.value(6), bruta);
            if (gt >= 0 && fim != gt + bruta)
                return QStringLiteral("linha %1: grande total %2, o anterior %3 mais a venda bruta %4")
                    .arg(l.numero)
                    .arg(fim)
                    .arg(gt)
                    .arg(bruta);
            gt = fim;
        }
    }
    return chaves > 0 ? QString() : QStringLiteral("nenhuma chave de acesso");
}

QString VerificaEFD(const QByteArray& arquivo)
{
    for (auto verifica : { VerificaEstruturaEFD, VerificaSomasEFD, VerificaChavesEGrandeTotal })
        if (const QString erro = verifica(arquivo); !erro.isEmpty())
            return erro;
    return QString();
}

QString VerificaContribuicoes(const QByteArray& arquivo)
{
    for (auto verifica : { VerificaEstruturaContribuicoes, VerificaSomasContribuicoes, VerificaRegrasContribuicoes })
        if (const QString erro = verifica(arquivo); !erro.isEmpty())
            return erro;
    return QString();
}

// The files the runs wrote, checked once every benchmark is done: reading and splitting a whole
// month takes more memory than building it, and the peak is the builders'.
std::vector<std::pair<QString, QString (*)(const QByteArray&)>>& Verificacoes()
{
    static std::vector<std::pair<QString, QString (*)(const QByteArray&)>> v;
    return v;
}

// The peak memory right after the runs, then the file's size, lines and block C's share, read a
// line at a time.
void Medidas(benchmark::State& state, const QString& arquivo, QString (*verifica)(const QByteArray&))
{
    rusage uso {};
    getrusage(RUSAGE_SELF, &uso);
    state.counters["pico_MB"] = double(uso.ru_maxrss) / 1024;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no file");
        return;
    }
    qint64 blocoC = 0;
    qint64 linhas = 0;
    while (!f.atEnd()) {
        const QByteArray linha = f.readLine();
        ++linhas;
        if (linha.startsWith("|C"))
            blocoC += linha.size();
    }
    state.counters["arquivo_MB"] = double(f.size()) / (1024 * 1024);
    state.counters["bloco_C_pct"] = 100.0 * double(blocoC) / double(qMax<qint64>(f.size(), 1));
    state.counters["linhas"] = double(linhas);
    for (const auto& v : Verificacoes())
        if (v.first == arquivo)
            return;
    Verificacoes().emplace_back(arquivo, verifica);
}

void ArquivoEFD_Mes(benchmark::State& state)
{
    Conexao();
    TDmSPED dm;
    TFscSPEDFiscal escritor;
    dm.sCOD_VER = 9;
    // The shop's own state's revenue code: the month has ICMS to pay.
    dm.sCodRec = QStringLiteral("046-2");
    dm.oSpedEFD->SetEscritor(&escritor);
    TClientDataSet empresa, contabil, inventario, ufst;
    Empresa(empresa, contabil);
    const QString pasta = TestTempFolder();
    for (auto _ : state)
        GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), pasta,
            QStringLiteral("EFD_BENCH.TXT"));
    Medidas(state, pasta + QStringLiteral("/EFD_BENCH.TXT"), VerificaEFD);
}

} // namespace

// The EFD-Contribuições file of the same month, detailed regime with purchases on, through its
// function; the same goals, reported beside the EFD ICMS/IPI file.
void ArquivoPisCofins_Mes(benchmark::State& state)
{
    Conexao();
    TDmSPED dm;
    TFscSPEDPisCofins escritor;
    dm.sCOD_VERPC = 3;
    dm.sEscrApur = 2;
    dm.oSpedPC->SetEscritor(&escritor);
    dm.oSpedPC->sNotasEntrada = true;
    TClientDataSet empresa, contabil;
    Empresa(empresa, contabil);
    const QString pasta = TestTempFolder();
    for (auto _ : state)
        GeraArquivoPisCofins(dm, empresa, contabil, EncodeDate(2016, 3, 1), EncodeDate(2016, 3, 31), pasta,
            QStringLiteral("PISCOFINS_BENCH.TXT"));
    Medidas(state, pasta + QStringLiteral("/PISCOFINS_BENCH.TXT"), VerificaContribuicoes);
}

BENCHMARK(ArquivoEFD_Mes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(ArquivoPisCofins_Mes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetProgramFolder(TestTempFolder());
    benchmark::Initialize(&argc, argv);
    Conexao(); // the month is made before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gConexao = nullptr;
    const int falhas = pico_memoria::MedeVerificacao([] {
        int falhas = 0;
        for (const auto& [arquivo, verifica] : Verificacoes()) {
            QFile f(arquivo);
            const QString erro = f.open(QIODevice::ReadOnly) ? verifica(f.readAll()) : QStringLiteral("sem arquivo");
            std::fprintf(stderr, "%s: %s\n", qPrintable(QFileInfo(arquivo).fileName()),
                erro.isEmpty() ? "estrutura e somas conferidas" : qPrintable(erro));
            falhas += erro.isEmpty() ? 0 : 1;
        }
        return falhas;
    });
    return falhas == 0 ? 0 : 1;
}
