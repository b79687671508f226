// The pending cancellation requests a terminal reads when the sale screen opens and at every F5,
// among 100 and among 1,000,000 orders of that terminal, 3 of them with a request: the page fetches
// and records read by the engine (from the monitoring tables, through a second connection) and
// the time, warm (median of 15 reads) and the first read after the database was opened. Beside it,
// the same read written as before (canc_pendente is not null and caixa = :pCaixa), on the same
// database, for comparison. Goal: the read costs the same at both sizes.

#include "app/uModulosDados.h"
#include "catalog/uDmProdutos.h"
#include "checkout/uCancelamentoVenda.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DbTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Custo {
    qint64 Fetches = 0;
    qint64 Registros = 0;
};

// What the bench's attachment has cost the engine so far, read in a fresh transaction of the
// observer (a monitoring snapshot lasts as long as its transaction).
Custo CustoAte(TSQLConnection& observador, qint64 anexo)
{
    TScopedTransaction t(observador);
    TSQLQuery q;
    q.SetSQLConnection(&observador);
    q.SQL().SetText(QStringLiteral("select io.MON$PAGE_FETCHES, r.MON$RECORD_SEQ_READS + r.MON$RECORD_IDX_READS "
                                   "from MON$ATTACHMENTS a join MON$IO_STATS io on io.MON$STAT_ID = a.MON$STAT_ID "
                                   "join MON$RECORD_STATS r on r.MON$STAT_ID = a.MON$STAT_ID "
                                   "where a.MON$ATTACHMENT_ID = %1")
                        .arg(anexo));
    q.Open();
    Custo c { q.Fields(0)->AsLargeInt(), q.Fields(1)->AsLargeInt() };
    q.Close();
    t.Commit();
    return c;
}

struct Medida {
    Custo Leitura;
    double PrimeiraMs = 0;
    double MedianaMs = 0;
    int Solicitacoes = 0;
};

Medida Mede(TSQLConnection& observador, qint64 anexo, const std::function<int()>& le)
{
    Medida m;
    std::vector<double> tempos;
    for (int i = 0; i < 16; ++i) {
        const Custo antes = CustoAte(observador, anexo);
        QElapsedTimer t;
        t.start();
        m.Solicitacoes = le();
        const double ms = t.nsecsElapsed() / 1e6;
        const Custo depois = CustoAte(observador, anexo);
        if (i == 0) {
            m.PrimeiraMs = ms;
            continue;
        }
        m.Leitura = { depois.Fetches - antes.Fetches, depois.Registros - antes.Registros };
        tempos.push_back(ms);
    }
    std::sort(tempos.begin(), tempos.end());
    m.MedianaMs = tempos[tempos.size() / 2];
    return m;
}

bool Roda(int pedidos)
{
    const QString banco = NewTestDatabase(QStringLiteral("BENCH_SOLICITACOES_%1.FDB").arg(pedidos));
    {
        TSQLConnection carga;
        carga.Params.Database = banco;
        carga.Open();
        // Three requests spread over the terminal's orders; another terminal's request beside them.
        carga.ExecuteDirect(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                                           "insert into PEDIDO (ID, CAIXA, CANC_PENDENTE) values (:i, '001', "
                                           "iif(mod(:i, %2) = 0, '2', null)); i = i + 1; end end")
                                .arg(pedidos)
                                .arg(pedidos / 3));
        carga.ExecuteDirect(
            QStringLiteral("insert into PEDIDO (ID, CAIXA, CANC_PENDENTE) values (%1, '002', '2')").arg(pedidos + 1));
    }
    TSQLConnection conexao;
    conexao.Params.Database = banco;
    conexao.Open();
    gConexao = &conexao;
    TSQLConnection observador;
    observador.Params.Database = banco;
    observador.Open();
    qint64 anexo = 0;
    {
        TSQLQuery q;
        q.SetSQLConnection(&conexao);
        q.SQL().SetText(QStringLiteral("select current_connection from RDB$DATABASE"));
        q.Open();
        anexo = q.Fields(0)->AsLargeInt();
    }
    Medida agora, antes;
    {
        TDmAuxiliar auxiliar;
        DmAuxiliar = &auxiliar;
        auto principal = CriaDmPelgrum();
        DmPelgrum = principal.get();
        TDmProdutos produtos;
        DmProdutos = &produtos;
        principal->PAFECF->gCaixa = QStringLiteral("001");
        // The screen's own read; no request is settled (none is of that order).
        agora = Mede(observador, anexo, [] {
            const TSolicitacoesCancelamento r = ResolveCancelamentosPendentes(cDocSAT, false, INT_MAX);
            return r.Gravadas + r.Indefinidas;
        });
        antes = Mede(observador, anexo, [&conexao] {
            TSQLQuery q;
            q.SetSQLConnection(&conexao);
            q.SQL().SetText(QStringLiteral("select p.id, p.canc_pendente, p.sessao_canc, p.chave_nfe, p.coo, "
                                           "p.numserieecf from pedido p where p.canc_pendente is not null and "
                                           "p.caixa = :pCaixa order by p.id"));
            q.ParamByName(QStringLiteral("pCaixa"))->SetAsString(QStringLiteral("001"));
            int n = 0;
            for (q.Open(); !q.Eof(); q.Next())
                ++n;
            return n;
        });
        DmProdutos = nullptr;
        DmPelgrum = nullptr;
        principal.reset();
        DmAuxiliar = nullptr;
    }
    gConexao = nullptr;
    // Both reads of the same requests: the earlier one counted here.
    std::printf("%9d orders  pending-request read  %8lld fetches %8lld records  %8.3f ms warm  %8.3f ms first\n",
        pedidos, agora.Leitura.Fetches, agora.Leitura.Registros, agora.MedianaMs, agora.PrimeiraMs);
    std::printf("%9d orders  as read before        %8lld fetches %8lld records  %8.3f ms warm  %8.3f ms first   "
                "(%d requests)\n",
        pedidos, antes.Leitura.Fetches, antes.Leitura.Registros, antes.MedianaMs, antes.PrimeiraMs, antes.Solicitacoes);
    return antes.Solicitacoes == 3;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetProgramFolder(TestTempFolder());
    QFile f(TestTempFolder() + QStringLiteral("/ArqVerifica.ini"));
    f.open(QIODevice::WriteOnly);
    f.write("[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n");
    f.close();
    gIDEmpresa = 1;
    bool ok = true;
    for (int pedidos : { 100, 1000000 })
        ok = Roda(pedidos) && ok;
    SetProgramFolder(QString());
    return ok ? 0 : 1;
}
