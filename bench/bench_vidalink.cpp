// The benefit sale's two steps on a copy of the demo database, against the simulated VidaLink
// client answering at once, the client's fixed pauses scaled out: "Consultar" of an authorisation
// of 20 medicines (activity test, consultation, answer read, the listing in the box) and
// "Confirmar" to the order loaded on the sale screen's datasets (the order built in one
// transaction). Medians of several; the simulator's own time, from its log, apart. Goals: the
// consultation's own share under 20 ms, the order's build under 100 ms.

#include "app/uModulosDados.h"
#include "checkout/uFrmAutorizaVidaLink.h"
#include "checkout/unitVidaLink.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/SQLConnection.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/FarmaciaSimTeste.h"
#include "tests/support/ProgramaTeste.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// This count drives the products inserted, the script lines for each authorisation and the checks
// on both steps, so changing it here keeps the three in agreement.
const int kMedicamentos = 20;
// The first round is dropped, so 12 rounds leave 11 samples, an odd count with a true middle
// value.
const int kRodadas = 12;

// Works on its own copy, so the caller's samples keep their order. With 11 values it returns index
// 5 of the sorted list; an even count would give the upper of the two middle values, and an empty
// list gives 0.
double MedianaVl(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The number is padded to five digits so that the code has 13: i = 0 gives 7899910000501.
QString EanVl(int i)
{
    return QStringLiteral("78999100%1").arg(501 + i, 5, 10, QLatin1Char('0'));
}

// The simulator's own time of requests after desde, in ms.
double TempoSimuladorVl(const QByteArray& log, int desde)
{
    // Sums the microseconds of the log lines numbered above desde and divides by 1000. There is no
    // upper limit, so the caller must read the log before a later round adds its own requests.
    double total = 0;
    static const QRegularExpression re(QStringLiteral("respondido (\\d+) \\w+ em (\\d+) us"));
    for (auto it = re.globalMatch(QString::fromLatin1(log)); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1).toInt() > desde)
            total += m.captured(2).toDouble() / 1000.0;
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The database copy and both ini files live under this folder, which is removed with its
    // contents when raiz is destroyed, so the demo model itself is not changed.
    QTemporaryDir raiz;
    QDir(raiz.path()).mkpath(QStringLiteral("bin/Dados"));
    const QString pasta = raiz.filePath(QStringLiteral("bin"));
    SetProgramFolder(pasta);
    const QString banco = pasta + QStringLiteral("/Dados/DADOS.GDB");
    QFile::copy(TProgramaTeste::ModeloDemo(), banco);
    // QFile::copy carries the source's permissions over, so a read-only model would otherwise
    // leave a database that refuses the inserts below.
    QFile(banco).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    auto escreve = [&pasta](const char* nome, const QByteArray& texto) {
        QFile f(pasta + QLatin1Char('/') + QLatin1String(nome));
        f.open(QIODevice::WriteOnly);
        f.write(texto);
    };
    escreve("config.ini", "[DADOS]\r\nPATH=" + banco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n");
    escreve("ArqVerifica.ini", "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n");
    QByteArray roteiro;
    {
        // The connection is confined to this block and is gone before the data modules are created
        // on the same database.
        TSQLConnection c;
        c.Params.Database = banco;
        c.Params.User_Name = QStringLiteral("SYSDBA");
        c.Open();
        for (int i = 0; i < kMedicamentos; ++i) {
            const int id = 501 + i;
            // Copies product 1 and replaces its ID, description, EAN and stock, so the other
            // listed columns hold values the demo database already accepts. Without a product 1
            // the select yields no row and nothing is inserted.
            c.ExecuteDirect(QStringLiteral(
                "insert into PRODUTOS (ID, DESCRICAO, EAN13, GRUPO, UNIDADE, QUANT_CAIXA, ALIQUOTA_ICMS, ALIQUOTA_IPI, "
                "ESTOQUE, PRECO_COMPRA, PRECO_VENDA, TIPOPROD, PERC_DESC, PERC_COM, ATIVO, TIPO_PRODUTO, "
                "MARGEM_LUCRO, CONTROLAR_ESTOQUE, TRIBUTACAO, FRACIONADO, CODIGO_NCM, REDUCAO_BASE, EDITA_DESC_PED, "
                "COMBUSTIVEL, IPPT, IAT, SINCRONIZADO, EXCECAO_NCM, CST_INTERNO, CFOP_INTERNO, CSOSN_INTERNO, "
                "BENS_CONSUMO, PROD_COMPONENTE, PESAVEL, CST_PIS, CST_COFINS, A_GRANEL, ITEM_A_COMPOR) select %1, "
                "'MEDICAMENTO ' || %1, '%2', GRUPO, UNIDADE, QUANT_CAIXA, ALIQUOTA_ICMS, ALIQUOTA_IPI, 100000, "
                "PRECO_COMPRA, PRECO_VENDA, TIPOPROD, PERC_DESC, PERC_COM, ATIVO, TIPO_PRODUTO, MARGEM_LUCRO, "
                "CONTROLAR_ESTOQUE, TRIBUTACAO, FRACIONADO, CODIGO_NCM, REDUCAO_BASE, EDITA_DESC_PED, COMBUSTIVEL, "
                "IPPT, IAT, SINCRONIZADO, EXCECAO_NCM, CST_INTERNO, CFOP_INTERNO, CSOSN_INTERNO, BENS_CONSUMO, "
                "PROD_COMPONENTE, PESAVEL, CST_PIS, CST_COFINS, A_GRANEL, ITEM_A_COMPOR from PRODUTOS where ID = 1")
                                .arg(id)
                                .arg(EanVl(i)));
            // The stock row belongs to company 1, the same one set in gIDEmpresa below.
            c.ExecuteDirect(QStringLiteral("insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (%1, 1, "
                                           "%1, 100000)")
                                .arg(id));
        }
    }
    // One authorisation of 20 medicines per round: an authorisation is sold once.
    for (int r = 0; r < kRodadas; ++r) {
        // The script carries the number padded to twelve digits, 000000009000 for round 0, while
        // the window is later given plain 9000.
        const QString aut = QStringLiteral("%1").arg(9000 + r, 12, 10, QLatin1Char('0'));
        roteiro += "autorizacao " + aut.toLatin1() + " nome=CONVENIADO " + QByteArray::number(r) + "\n";
        for (int i = 0; i < kMedicamentos; ++i)
            roteiro += "medicamento " + aut.toLatin1() + ' ' + EanVl(i).toLatin1()
                + " qtd=2;medio=2490;venda=1990;vista=2000;receber=150;subsidio=100;reembolso=500\n";
    }
    farmaciateste::Cliente cliente;
    cliente.Roteiro(roteiro);
    cliente.Inicia();

    TScriptedDialogs dialogos;
    // The data modules are created before DmPelgrum and DmAuxiliar are used, and after the program
    // folder, the ini files and the database are in place.
    auto modulos = std::make_unique<TModulosDados>();
    gIDEmpresa = 1;
    TDmPelgrum* dm = DmPelgrum;
    dm->Dados_Empresa(1);
    dm->Dados_Config(1);
    dm->CarregaDadosEmpresa();
    dm->PAFECF->gCaixa = QStringLiteral("001");
    TPBMVidaLink* vl = DmAuxiliar->PBMVidaLink1;
    vl->Pasta_Envio = cliente.Envio();
    vl->Pasta_Resposta = cliente.Resposta();
    ScaleSleeps(0);

    std::vector<double> consulta, simulador, pedido;
    for (int r = 0; r < kRodadas; ++r) {
        // A new window per round carries over no listing or order number, and it is built before
        // the clock starts.
        TFrmAutorizaVidaLink janela;
        janela.EdtAutorizacao->setText(QString::number(9000 + r));
        // The request count before the click marks which log lines belong to this round.
        const int antes = cliente.Pedidos();
        QElapsedTimer t;
        t.start();
        janela.BtnLocalizarClick();
        const double msConsulta = t.nsecsElapsed() / 1e6;
        // A consultation that failed could finish quickly and pass for a good time, so the run
        // stops unless the 20 medicines arrived and the box has text.
        if (vl->Solicitacao.Count() != kMedicamentos || janela.RichEdit1->toPlainText().isEmpty()) {
            std::fprintf(stderr, "consultation %d failed\n", r);
            return 1;
        }
        // Restarting here keeps the checks above out of the order's time.
        t.restart();
        janela.BtnConfirmaClick();
        const int id = janela.sIDPedido;
        // Loading the order and its items is part of the measured step, so both calls come before
        // the clock is read.
        dm->Dados_Pedido(id, 0);
        dm->Dados_PedidoItens(id);
        const double msPedido = t.nsecsElapsed() / 1e6;
        if (id < 1 || dm->CdsPedidoItens->RecordCount() != kMedicamentos) {
            std::fprintf(stderr, "order %d failed\n", r);
            return 1;
        }
        // The round makes two requests, the activity test and the consultation, so the wait is for
        // number antes + 2. The space after the number keeps 1 from matching 12. Waiting here,
        // after both times are taken, adds nothing to them.
        cliente.EsperaLog(QStringLiteral("respondido %1 ").arg(antes + 2).toLatin1());
        if (r == 0)
            continue; // the first one warms the caches
        consulta.push_back(msConsulta);
        simulador.push_back(TempoSimuladorVl(cliente.Log(), antes));
        pedido.push_back(msPedido);
    }
    ScaleSleeps(1);
    // The terminal's share is the difference of two medians, not the median of the differences of
    // the rounds.
    const double mc = MedianaVl(consulta), ms = MedianaVl(simulador), mp = MedianaVl(pedido);
    std::printf("Consultar, %d medicines: median %.2f ms; simulator %.2f ms; terminal %.2f ms (goal < 20 ms)\n",
        kMedicamentos, mc, ms, mc - ms);
    std::printf("Confirmar to the order loaded, %d items in one transaction: median %.2f ms (goal < 100 ms)\n",
        kMedicamentos, mp);
    // Left to the end of main, the modules would be destroyed after the program folder had been
    // cleared.
    modulos.reset();
    SetProgramFolder(QString());
    // Exit code 0 means both goals were met and 2 that one was missed; 1 is kept for a round that
    // failed.
    return mc - ms < 20 && mp < 100 ? 0 : 2;
}
