/*
 * Copies the products of a second database into the program's own produtos table, one at a time.
 * The source is read through its own connection in a single pass, while each product is written
 * through gConexao in a transaction of its own, together with its stock and tax rows. The column
 * list drives both the insert text and its parameter names, so the list and the assignments in the
 * loop must be changed together. Codes missing in the source get defaults, and a product that
 * fails is reported and skipped.
 */
#include "catalog/uDmProdutos.h"
#include "core/uDmConexao.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>

namespace {

// The columns of an imported product, in the statement's order.
const char* const kColunasImportacao[] = { "id", "descricao", "referencia", "ean13", "grupo", "subgrupo", "unidade",
    "quant_caixa", "aliquota_icms", "aliquota_ipi", "estoque", "preco_compra", "preco_venda", "tipoprod", "perc_com",
    "ativo", "tipo_produto", "margem_lucro", "controlar_estoque", "tributacao", "fracionado", "codigo_ncm",
    "edita_desc_ped", "combustivel", "ippt", "iat", "mva", "aliquota_pis", "aliquota_cofins", "sincronizado",
    "excecao_ncm", "cst_interno", "cfop_interno", "csosn_interno", "bens_consumo", "cst_pis", "cst_cofins" };

// Builds the insert from the column list, giving each parameter the name of its column, so the two
// halves cannot get out of step. The result starts "insert into produtos (id,descricao," and
// "values (:id,:descricao,".
QStringList SQLInsereProdutoImportado()
{
    QString colunas, valores;
    for (const char* c : kColunasImportacao) {
        if (!colunas.isEmpty()) {
            colunas += QLatin1Char(',');
            valores += QLatin1Char(',');
        }
        colunas += QLatin1String(c);
        valores += QLatin1Char(':') + QLatin1String(c);
    }
    return { QStringLiteral("insert into produtos (") + colunas + QLatin1Char(')'),
        QStringLiteral("values (") + valores + QLatin1Char(')') };
}

} // namespace

// Nothing here looks for products imported before: each run draws new ids and inserts every source
// row again.
void TDmProdutos::ProcessaImportacaoProdutosVORMAK()
{
    if (!DmConexao || !DmConexao->ConectaBancoVORMAK()) {
        Dialogs().Warning(
            QStringLiteral("Não foi possível estabelecer uma conexão com o Banco de dados V15. Verifique!!!"));
        return;
    }
    // Lets the windows repaint before the import, which then keeps the thread busy until it ends.
    QApplication::processEvents();
    TSQLQuery origem;
    origem.SetSQLConnection(&DmConexao->ConexaoVORMAK);
    for (const char* linha :
        { "select p.codigo, p.produto, p.unidade,", "       p.codbarra, p.qtde_embalagem, p.comissao,",
            "       p.precovenda, p.precocusto, e.estoque_atual,", "       p.codgrupo, p.codsubgrupo, p.margem_minima,",
            "       p.referencia, p.ncm, p.iat, p.ippt,", "       p.cst,p.aliquota,p.csosn,p.codaliquota,",
            "       p.margem_agregada,p.classificacao_fiscal,p.csosn", "from c000025 p",
            "left outer join c000100 e on (p.codigo = e.codproduto and e.codfilial = :pfilial)" })
        origem.SQL().Add(QString::fromUtf8(linha));
    // The source keeps the branch as six-character text, so company 1 is searched as "000001". The
    // filter sits in the join condition rather than in a where clause, so a product without stock
    // in that branch still comes, with a null estoque_atual.
    origem.ParamByName(QStringLiteral("pfilial"))
        ->SetAsString(QString::number(gIDEmpresa).rightJustified(6, QLatin1Char('0')));
    origem.Open();
    // Stays empty when the company dataset is not open; the tax rows are then inserted with an
    // empty state.
    const QString uf = DmPelgrum && DmPelgrum->CdsEmpresa->Active() ? DmPelgrum->CdsEmpresaUF->AsString() : QString();
    const QStringList sqlInsere = SQLInsereProdutoImportado();
    for (; !origem.Eof(); origem.Next()) {
        auto texto = [&origem](const char* campo) { return origem.FieldByName(QLatin1String(campo))->AsString(); };
        auto numero = [&origem](const char* campo) { return origem.FieldByName(QLatin1String(campo))->AsFloat(); };
        // The default replaces only a null: a stored 0 stays 0.
        auto inteiro = [&origem](const char* campo, int seNulo) {
            TField* f = origem.FieldByName(QLatin1String(campo));
            return f->IsNull() ? seNulo : f->AsInteger();
        };
        QString ncm = SomenteNumeros(texto("ncm").left(8));
        // The second source column is used only when the first yields no digit at all.
        if (ncm.isEmpty())
            ncm = SomenteNumeros(texto("classificacao_fiscal").left(8));
        // Here the digits are picked out before the cut, so "5.102" gives "5102".
        QString cfop = SomenteNumeros(texto("codaliquota").trimmed()).left(4);
        if (cfop.isEmpty())
            cfop = QStringLiteral("5102");
        QString csosn = SomenteNumeros(texto("csosn").trimmed()).left(3);
        if (csosn.isEmpty())
            csosn = QStringLiteral("102");
        const double estoque = numero("estoque_atual");
        // The product, its stock row and its tax row stand or fall together: a failed insert
        // leaves no rows behind for an id that does not exist.
        try {
            // The transaction covers one product, so those already committed stay when a later one
            // fails. The source cursor belongs to another connection and is not touched by a
            // commit or rollback here.
            TScopedTransaction transacao(*gConexao);
            // Drawn before the inserts because the product, stock and tax rows all carry this id.
            const int id = RetornaProximoID(QStringLiteral("PRODUTOS"));
            auto insere = Consulta({});
            for (const QString& linha : sqlInsere)
                insere->SQL().Add(linha);
            // The name passed must be one of the columns in kColunasImportacao, as only those
            // became parameters.
            auto p = [&insere](const char* nome) { return insere->ParamByName(QLatin1String(nome)); };
            p("id")->SetAsInteger(id);
            p("descricao")->SetAsString(texto("produto"));
            p("referencia")->SetAsString(texto("referencia"));
            p("ean13")->SetAsString(texto("codbarra"));
            p("grupo")->SetAsInteger(inteiro("codgrupo", 1));
            p("subgrupo")->SetAsInteger(inteiro("codsubgrupo", 1));
            p("unidade")->SetAsString(texto("unidade"));
            p("quant_caixa")->SetAsFloat(numero("qtde_embalagem"));
            p("aliquota_icms")->SetAsFloat(numero("aliquota"));
            // Fields that the source query does not deliver, like this one, get the same fixed
            // value for every product.
            p("aliquota_ipi")->SetAsFloat(0);
            p("estoque")->SetAsFloat(estoque);
            p("preco_compra")->SetAsFloat(numero("precocusto"));
            p("preco_venda")->SetAsFloat(numero("precovenda"));
            p("tipoprod")->SetAsInteger(0);
            p("perc_com")->SetAsFloat(numero("comissao"));
            p("ativo")->SetAsString(QStringLiteral("T"));
            p("tipo_produto")->SetAsInteger(0);
            p("margem_lucro")->SetAsFloat(numero("margem_minima"));
            p("controlar_estoque")->SetAsString(QStringLiteral("S"));
            p("tributacao")->SetAsInteger(0);
            p("fracionado")->SetAsString(QStringLiteral("N"));
            p("codigo_ncm")->SetAsString(ncm);
            p("edita_desc_ped")->SetAsString(QStringLiteral("N"));
            p("combustivel")->SetAsString(QStringLiteral("N"));
            p("ippt")->SetAsString(texto("ippt"));
            p("iat")->SetAsString(texto("iat"));
            p("mva")->SetAsFloat(numero("margem_agregada"));
            p("aliquota_pis")->SetAsFloat(1.65);
            p("aliquota_cofins")->SetAsFloat(7.6);
            p("sincronizado")->SetAsString(QStringLiteral("N"));
            p("excecao_ncm")->SetAsInteger(0);
            p("cst_interno")->SetAsString(texto("cst"));
            p("cfop_interno")->SetAsString(cfop);
            p("csosn_interno")->SetAsString(csosn);
            p("bens_consumo")->SetAsString(QStringLiteral("N"));
            p("cst_pis")->SetAsString(QStringLiteral("49"));
            p("cst_cofins")->SetAsString(QStringLiteral("49"));
            insere->ExecSQL();
            // The quantity stored in the product goes into the company's stock row as well, so
            // both start out equal.
            CriaEstoqueEmpresa(id, gIDEmpresa, estoque);
            // Takes the cfop and csosn with their defaults applied, the same ones written to the
            // product, so the two records agree.
            InsereProdutoAliquota(id, uf, texto("cst"), cfop, csosn, numero("aliquota"), 0);
            // Must stay the last step: an exception in any insert above skips it, and the product
            // is not kept.
            transacao.Commit();
        } catch (const Exception& e) {
            // The message holds the import until the operator closes it; the loop then goes on
            // with the next product.
            ShowMessage(e.Message());
        }
    }
    origem.Close();
    QApplication::processEvents();
}
