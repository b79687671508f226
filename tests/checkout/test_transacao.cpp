// The writes that must stand or fall together: each operation that runs its own transaction,
// made to fail at its second write, leaves nothing of its first one behind.
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Commit.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLScript.h"
#include "tests/support/CheckoutTeste.h"

#include <functional>
#include <ostream>

namespace {

class TransacaoFalha;

struct CasoTransacao {
    const char* Nome;
    bool Mostra; // the operation shows its failure to the operator
    const char* Retrato; // what the operation writes, read as one text
    std::function<bool(TransacaoFalha&)> Operacao; // true when it reports success
};

void PrintTo(const CasoTransacao& c, std::ostream* os)
{
    *os << c.Nome;
}

const char* const kErro = "falha de teste da transacao";

// Triggers of this fixture's own database, idle until the session switches them on: then the
// first row written to any of the tables passes and is noted, and the next one raises.
class TransacaoFalha : public CheckoutProdutosTeste, public ::testing::WithParamInterface<CasoTransacao> {
public:
    QString Banco() override { return BancoProprio(QStringLiteral("transacao_falhas.fdb")); }

    void SetUp() override
    {
        CheckoutProdutosTeste::SetUp();
        static bool feito = false;
        if (!feito) {
            feito = true;
            Executa(QStringLiteral("create exception E_TRANSACAO_TESTE '%1'").arg(QLatin1String(kErro)));
            // The stock row is the second write of a product's movement.
            for (const char* tabela : { "PRODUTO_ALIQUOTA", "PEDIDO", "PEDIDO_ITENS", "PRODUTOS", "ESTOQUE" })
                Executa(QStringLiteral(
                    "create trigger T_TRANSACAO_%1 for %1 active after insert or update position 32000 as "
                    "declare variable n integer; begin "
                    "if (rdb$get_context('USER_SESSION', 'TRANSACAO_FALHA') = 'S') then begin "
                    "if (rdb$get_context('USER_SESSION', 'TRANSACAO_ESCRITA') is not null) then exception "
                    "E_TRANSACAO_TESTE; "
                    "n = rdb$set_context('USER_SESSION', 'TRANSACAO_ESCRITA', 'S'); end end")
                            .arg(QLatin1String(tabela)));
        }
        // A product with its rate row and stock, and an order of one item of it.
        Produto(1, 10, "MVA, ALIQUOTA_PIS, ALIQUOTA_COFINS", "40, 2, 8");
        Executa("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF, CST, CFOP, ALIQUOTA, REDUCAO_BASE) values "
                "(10, 1, 'SP', '000', '5102', 18, 0)");
        Pedido = NovoPedido();
        Executa(QStringLiteral("update PEDIDO set UF_END_ENTREGA = 'SP' where ID = %1").arg(Pedido));
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR_TOTAL, "
                               "CANCELADO, NUM_ITEM) values (1, %1, 1, 2, 100, 'N', 1)")
                    .arg(Pedido));
        QryAliquota.SetSQLConnection(gConexao);
        QryAliquota.SQL().Add(QStringLiteral("select * from PRODUTO_ALIQUOTA"));
        DspAliquota.SetDataSet(&QryAliquota);
        CdsAliquota.SetProvider(&DspAliquota);
    }

    void TearDown() override
    {
        CdsAliquota.Close();
        CheckoutProdutosTeste::TearDown();
    }

    void Falha(bool ligada)
    {
        Valor(QStringLiteral("select rdb$set_context('USER_SESSION', 'TRANSACAO_FALHA', %1) from rdb$database")
                  .arg(ligada ? QStringLiteral("'S'") : QStringLiteral("null")));
        Valor("select rdb$set_context('USER_SESSION', 'TRANSACAO_ESCRITA', null) from rdb$database");
    }

    // Two new rate rows waiting in a dataset's change log.
    TClientDataSet* DuasAliquotas()
    {
        CdsAliquota.Close();
        CdsAliquota.Open();
        for (int id : { 1, 2 }) {
            CdsAliquota.Append();
            CdsAliquota.FieldByName("ID")->SetAsInteger(id);
            CdsAliquota.FieldByName("IDPRODUTO")->SetAsInteger(1);
            CdsAliquota.FieldByName("UF")->SetAsString(id == 1 ? "RJ" : "MG");
            CdsAliquota.Post();
        }
        return &CdsAliquota;
    }

    TDmPelgrum* Modulo() { return Dm(); }
    TScriptedDialogs& Dialogos() { return FDialogos; }

    int Pedido = 0;
    TSQLQuery QryAliquota;
    TDataSetProvider DspAliquota;
    TClientDataSet CdsAliquota;
};

// Raised failures of the data layer as the callers of these operations see them.
bool SemErro(const std::function<void()>& f)
{
    try {
        f();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

const char* const kRetratoAliquotas = "select count(*) || '' from PRODUTO_ALIQUOTA where ID in (1, 2)";

const CasoTransacao kCasos[] = {
    { "GravaAlteracoes", true, kRetratoAliquotas,
        [](TransacaoFalha& f) { return GravaAlteracoes(f.DuasAliquotas()); } },
    { "CommitDataSet", false, kRetratoAliquotas,
        [](TransacaoFalha& f) { return SemErro([&] { CommitDataSet(gConexao, f.DuasAliquotas()); }); } },
    { "ApplyUpdates", false, kRetratoAliquotas,
        [](TransacaoFalha& f) { return SemErro([&] { f.DuasAliquotas()->ApplyUpdates(0); }); } },
    { "RunSQLScript", false, kRetratoAliquotas,
        [](TransacaoFalha&) {
            return SemErro([] {
                RunSQLScript(*gConexao,
                    "insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF) values (1, 1, 'RJ');\n"
                    "insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF) values (2, 1, 'MG');\n");
            });
        } },
    { "CalcularTributoPedido", false,
        "select (select list(coalesce(CST, '-') || '/' || coalesce(VALOR_ICMS, -1) || '/' || coalesce(MD5REGISTRO, "
        "'-'), ',') from PEDIDO_ITENS) || '|' || (select coalesce(CST, '-') || '/' || coalesce(VALOR_ICMS, -1) || '/' "
        "|| coalesce(MD5REGISTRO, '-') from PEDIDO) from RDB$DATABASE",
        [](TransacaoFalha& f) { return f.Modulo()->CalcularTributoPedido(f.Pedido, "000", "5102"); } },
    { "Grava_DadosSAT", true,
        "select coalesce(CHAVE_NFE, '-') || '/' || coalesce(NUMEROSESSAO, -1) || '/' || coalesce(MD5REGISTRO, '-') "
        "from PEDIDO",
        [](TransacaoFalha& f) {
            const int antes = int(f.Dialogos().Records().size());
            f.Modulo()->Grava_DadosSAT(
                f.Pedido, QStringLiteral("CFe35261244555666000199590000000000120000001234"), 100, 123456);
            return f.Dialogos().Records().size() == antes;
        } },
    { "Movimenta_Estoque", false,
        "select p.ESTOQUE || '/' || coalesce(p.MD5REGISTRO, '-') || '/' || e.QUANTIDADE || '/' || (select count(*) "
        "from MOVIMENTO_EST) from PRODUTOS p join ESTOQUE e on e.IDPRODUTO = p.ID where p.ID = 1",
        [](TransacaoFalha& f) {
            TDmPelgrum* dm = f.Modulo();
            dm->Dados_PedidoItens(f.Pedido);
            return dm->Movimenta_Estoque(0, dm->CdsPedidoItens);
        } },
};

} // namespace

TEST_P(TransacaoFalha, AFailureAfterTheFirstWriteLeavesNothing)
{
    const CasoTransacao& c = GetParam();
    const QString antes = Valor(QString::fromLatin1(c.Retrato)).toString();

    Falha(true);
    if (c.Mostra)
        FDialogos.ExpectContaining(mtCustom, QLatin1String(kErro));
    EXPECT_FALSE(c.Operacao(*this));
    EXPECT_EQ(FDialogos.Pending(), 0);
    // The failure came after a row was written, and that row is gone with it.
    EXPECT_EQ(Valor("select rdb$get_context('USER_SESSION', 'TRANSACAO_ESCRITA') from rdb$database").toString(), "S");
    EXPECT_FALSE(gConexao->InTransaction());
    EXPECT_EQ(Valor(QString::fromLatin1(c.Retrato)).toString(), antes);

    // Without the failure the same operation writes what the picture shows.
    Falha(false);
    FDialogos.Clear();
    EXPECT_TRUE(c.Operacao(*this));
    EXPECT_TRUE(FDialogos.Records().isEmpty());
    EXPECT_FALSE(gConexao->InTransaction());
    EXPECT_NE(Valor(QString::fromLatin1(c.Retrato)).toString(), antes);
}

INSTANTIATE_TEST_SUITE_P(OperacoesComTransacao, TransacaoFalha, ::testing::ValuesIn(kCasos),
    [](const auto& info) { return std::string(info.param.Nome); });
