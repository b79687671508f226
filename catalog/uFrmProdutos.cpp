/*
 * Lists the active products that match a code or a piece of the description, and either hands the
 * chosen row to the caller or opens it for maintenance. SQLPesquisa builds the statement,
 * ActLocalizarExecute runs it and dresses the grid, and GridDadosEscolhe decides by
 * sApenasConsulta what a choice means. Creating, changing and deleting end in a new search so that
 * the grid follows the database. Three private flags keep focus changes, the showing of the window
 * and the automatic choice from re-entering one another. Callers set the public options before the
 * window is shown, because the first search runs from FormShow.
 */
#include "catalog/uFrmProdutos.h"

#include "catalog/uDmProdutos.h"
#include "catalog/uFrmCadProdutos.h"
#include "catalog/uFrmEstoqueLoja.h"
#include "catalog/uFrmProdutoCores.h"
#include "catalog/uFrmProdutoTamanho.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Format.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Grid columns of the list: field, title; the colour and size ids stay hidden.
const struct {
    // Must name a column that SQLPesquisa selects: the grid binds to it and MontaRelatorio looks
    // it up by name on every row.
    const char* campo;
    const char* titulo;
    int largura; // printed width, pixels
    // Used, like the width, by MontaRelatorio alone; the grid takes just the field and the title.
    TRLAlign alinhamento;
} kColunasProdutos[] = {
    { "EAN13", "EAN", 80, TRLAlign::Left },
    { "DESCRICAO", "Descrição", 190, TRLAlign::Left },
    { "NOME", "Cor", 50, TRLAlign::Left },
    { "METRAGEM", "Tam.", 30, TRLAlign::Right },
    { "UNIDADE", "Unid.", 30, TRLAlign::Left },
    { "QUANTIDADE", "Estoque", 50, TRLAlign::Right },
    { "PRECO_VENDA", "Preço Unit.", 55, TRLAlign::Right },
    { "CST_INTERNO", "CST", 25, TRLAlign::Left },
    { "CFOP_INTERNO", "CFOP", 30, TRLAlign::Left },
    { "ALIQUOTA_ICMS", "Aliq.ICMS", 40, TRLAlign::Right },
    { "IPPT", "IPPT", 25, TRLAlign::Left },
    { "IAT", "IAT", 20, TRLAlign::Left },
    { "ID", "Cód.Interno", 45, TRLAlign::Right },
    { "REFERENCIA", "Referência", 60, TRLAlign::Left },
};

} // namespace

TFrmProdutos::TFrmProdutos(QWidget* parent)
    : TFrmConsPadrao(parent)
{
    setObjectName(QStringLiteral("FrmProdutos"));
    setWindowTitle(QStringLiteral("Consulta de Produtos"));
    resize(1000, 560);
    // The first screen comes at once; the rest as the grid reaches it.
    CdsConsulta->SetPacketRecords(40);
    BtnEstoqueLojas = new QPushButton(QStringLiteral("Estoque Lojas"), this);
    BtnEstoqueLojas->setObjectName(QStringLiteral("BtnEstoqueLojas"));
    BtnClonar = new QPushButton(QStringLiteral("Clonar Produto"), this);
    BtnClonar->setObjectName(QStringLiteral("BtnClonar"));
    // An auto-default button in a dialog would answer Enter, which here belongs to the search box
    // and the grid.
    for (QPushButton* b : { BtnEstoqueLojas, BtnClonar })
        b->setAutoDefault(false);
    // The extra row joins the base window's own layout, so it depends on that being a box layout;
    // with another kind the buttons get no place in it.
    if (auto* caixa = qobject_cast<QBoxLayout*>(layout())) {
        auto* extra = new QHBoxLayout;
        extra->addStretch(1);
        extra->addWidget(BtnEstoqueLojas);
        extra->addWidget(BtnClonar);
        caixa->addLayout(extra);
    }
    // Visibility is settled once, here; FormShow later only enables or disables the button.
    BtnClonar->setVisible(DmPelgrum && DmPelgrum->sClonarProdutos == QLatin1String("S"));
    setTabOrder(BtnFechar, BtnEstoqueLojas);
    setTabOrder(BtnEstoqueLojas, BtnClonar);
    connect(BtnEstoqueLojas, &QPushButton::clicked, this, [this] { RunGuarded([this] { EstoqueLojas(); }); });
    connect(BtnClonar, &QPushButton::clicked, this, [this] { RunGuarded([this] { ClonarProduto(); }); });
    // editingFinished comes both from Enter and from losing the focus, so a search also needs a
    // visible window and a change reported by PesquisaMudou; otherwise simply walking through the
    // box would run it again.
    connect(EdtLocalizar, &QLineEdit::editingFinished, this, [this] {
        if (isVisible() && PesquisaMudou())
            RunGuarded([this] { ActLocalizarExecute(); });
    });
    connect(GridDados, &TDBGrid::EnterPressed, this, [this](int) { RunGuarded([this] { GridDadosEscolhe(); }); });
    connect(GridDados, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex&) { RunGuarded([this] { GridDadosEscolhe(); }); });
}

// Builds the text without running it and depends on its arguments alone. The statement also holds
// pIDEmpresa, which the caller must fill besides the parameter that Valor belongs to.
QStringList TFrmProdutos::SQLPesquisa(
    int TipoPesq, const QString& Texto, int RegistraMesa, bool PermitirCombustivel, QVariant& Valor)
{
    QStringList sql { QStringLiteral("select produtos.id,produtos.EAN13,produtos.descricao,"),
        QStringLiteral("produtos.referencia,produtos.unidade,produtos.cst_interno,"),
        QStringLiteral("produtos.cfop_interno,estoque.quantidade,produtos.preco_venda,"),
        QStringLiteral("produtos.ippt,produtos.iat,produtos.ALIQUOTA_ICMS,produtos.id_cor,"),
        QStringLiteral("produtos.id_tamanho,produto_cores.nome,produto_tamanho.metragem from produtos"),
        QStringLiteral("left outer join estoque on (estoque.idproduto = produtos.id and"),
        QStringLiteral("                            estoque.idempresa = :pIDEmpresa)"),
        QStringLiteral("left outer join grupo on produtos.grupo = grupo.id"),
        QStringLiteral("left outer join produto_cores on produtos.id_cor = produto_cores.id"),
        QStringLiteral("left outer join produto_tamanho on produtos.id_tamanho = produto_tamanho.id"),
        QStringLiteral("where produtos.ativo = 'T'") };
    // Only the value 1 narrows the list; every other value leaves both conditions out.
    if (RegistraMesa == 1) {
        sql << QStringLiteral(" and (produtos.tipoprod = 0 ");
        sql << QStringLiteral("and produtos.item_a_compor = 'N')");
    }
    if (!PermitirCombustivel)
        sql << QStringLiteral("and produtos.combustivel = 'N'");
    if (TipoPesq == 0) {
        Valor = StrToInt(Texto);
        sql << QStringLiteral("and produtos.id = :pID ");
    } else {
        // The wildcards travel inside the parameter: "cola" becomes %COLA% and matches at any
        // position, while an empty text becomes %% and filters out no filled description. Only the
        // typed text is upper-cased; the column is compared as stored.
        Valor = QLatin1Char('%') + Texto.toUpper() + QLatin1Char('%');
        sql << QStringLiteral("and produtos.descricao like :pLoc ");
    }
    // Stock rows are unique per product and company, so the join adds no row and nothing needs
    // grouping: the engine can walk the description index and stop at the first screen.
    sql << QStringLiteral(" order by produtos.descricao");
    return sql;
}

namespace {

// A record window beneath (F6 there) is typing a product in the shared product dataset: opening,
// deleting or cloning a product rereads that dataset and would drop the row unsaved.
bool ProdutoSendoDigitado()
{
    const TClientDataSet* cds = DmProdutos ? DmProdutos->CdsProdutos : nullptr;
    // Insert and edit are the states that hold unsaved values; a missing module or a closed
    // dataset counts as nobody typing.
    return cds && cds->Active() && (cds->State() == TDataSetState::dsInsert || cds->State() == TDataSetState::dsEdit);
}

} // namespace

// Turns maintenance off while a product is being typed beneath, then runs the first search. The
// methods behind the actions test the same condition again, since GridDadosEscolhe calls
// ActAlterarExecute directly, whatever the action's enabled state.
void TFrmProdutos::FormShow()
{
    TFrmConsPadrao::FormShow();
    const bool soEscolher = ProdutoSendoDigitado();
    for (QAction* acao : { ActNovo, ActAlterar, ActExcluir })
        acao->setEnabled(!soEscolher);
    BtnClonar->setEnabled(!soEscolher);
    // Raised only around the first search, so that ActLocalizarExecute knows the window's own
    // event loop has yet to start and postpones an automatic choice.
    FMostrando = true;
    RunGuarded([this] { ActLocalizarExecute(); });
    FMostrando = false;
    EdtLocalizar->setFocus();
}

void TFrmProdutos::ActLocalizarExecute()
{
    // Moving the focus to the grid leaves the search box, which searches again: the same search,
    // which would close the window under this one when it chooses.
    if (FPesquisando)
        return;
    FPesquisando = true;
    // The guard lowers the flag when the search raises too; left up, it would make every later
    // search return at once.
    const auto fimPesquisa = qScopeGuard([this] { FPesquisando = false; });
    // The statement is built before the list is closed: a code that is not a number raises here,
    // and the previous result stays in the grid.
    QVariant valor;
    const QStringList sql
        = SQLPesquisa(CbxTipoPesq->currentIndex(), EdtLocalizar->text(), registraMesa, sPermitirCombustivel, valor);
    CdsConsulta->Close();
    QryConsulta->SQL().Clear();
    for (const QString& linha : sql)
        QryConsulta->SQL().Add(linha);
    // The parameters come from the new statement, so they are fetched after its text is in place
    // and before any value is set.
    CdsConsulta->FetchParams();
    CdsConsulta->Params().ParamByName(QStringLiteral("pIDEmpresa"))->SetAsInteger(gIDEmpresa);
    // Follows the same test as SQLPesquisa, because the statement holds either pID or pLoc and the
    // other name would not be found.
    if (CbxTipoPesq->currentIndex() == 0)
        CdsConsulta->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(valor.toInt());
    else
        CdsConsulta->Params().ParamByName(QStringLiteral("pLoc"))->SetAsString(valor.toString());
    CdsConsulta->Open();
    if (TField* f = CdsConsulta->FindField(QStringLiteral("PRECO_VENDA")); f && DmPelgrum && DmPelgrum->PAFECF)
        f->SetDisplayFormat(DmPelgrum->PAFECF->MascaraDinheiroTela());
    // Three decimals, so a quantity of 1.5 shows as 1 with 500 after the separator. MontaRelatorio
    // prints the display text, so these formats reach the report too.
    if (TField* f = CdsConsulta->FindField(QStringLiteral("QUANTIDADE")))
        f->SetDisplayFormat(QStringLiteral("###,###,###0.000"));
    if (TField* f = CdsConsulta->FindField(QStringLiteral("ALIQUOTA_ICMS")))
        f->SetDisplayFormat(QStringLiteral("###,###0.00"));
    QList<TGridColumn> colunas;
    for (const auto& c : kColunasProdutos)
        colunas << TGridColumn { QString::fromUtf8(c.campo), QString::fromUtf8(c.titulo) };
    GridDados->SetColumns(colunas);
    GridDados->setFocus();
    // Outside pick mode the choice opens the record and searches again: that search must not
    // choose once more, or the record would reopen for ever.
    if (isFood && !FEscolhaAutomatica) {
        // The type returns to code after the statement has run, so the change affects the next
        // search and not this one.
        CbxTipoPesq->setCurrentIndex(0);
        CdsConsulta->First();
        // A modal window closed while it is being shown never comes back from exec(): the choice
        // waits for its loop.
        if (FMostrando)
            QTimer::singleShot(0, this, [this] { RunGuarded([this] { EscolhaAutomatica(); }); });
        else
            EscolhaAutomatica();
    }
    EdtLocalizar->setFocus();
}

// Chooses the current row as Enter would. The flag stays up until the record window has closed and
// the search behind it has ended, and the guard lowers it even if the choice raises.
void TFrmProdutos::EscolhaAutomatica()
{
    FEscolhaAutomatica = true;
    const auto fim = qScopeGuard([this] { FEscolhaAutomatica = false; });
    GridDadosEscolhe();
    EdtLocalizar->setFocus();
}

// In pick mode the row is copied to the public fields before accept, for the caller to read once
// exec returns. A window closed without a choice leaves sIDProd at 0, which is what
// TFrmSelListaEstoque tests.
void TFrmProdutos::GridDadosEscolhe()
{
    if (!CdsConsulta->Active() || CdsConsulta->IsEmpty())
        return;
    if (sApenasConsulta) {
        sIDProd = CdsConsulta->FieldByName(QStringLiteral("ID"))->AsInteger();
        // Colour and size names come from outer joins, so a product without them is still listed
        // and can be chosen.
        xIDCor = CdsConsulta->FieldByName(QStringLiteral("ID_COR"))->AsInteger();
        xIDTamanho = CdsConsulta->FieldByName(QStringLiteral("ID_TAMANHO"))->AsInteger();
        xNomeCor = CdsConsulta->FieldByName(QStringLiteral("NOME"))->AsString();
        xTamanho = CdsConsulta->FieldByName(QStringLiteral("METRAGEM"))->AsString();
        accept();
        return;
    }
    ActAlterarExecute();
}

// Zero asks for a new product, as ActNovoExecute does; a change passes the row's id. exec blocks
// until the record window closes, which is what lets the callers search again right after it.
void TFrmProdutos::AbreCadastro(int IDProduto)
{
    TFrmCadProdutos cadastro(this);
    cadastro.sIDProduto = IDProduto;
    cadastro.exec();
}

void TFrmProdutos::ActNovoExecute()
{
    if (ProdutoSendoDigitado())
        return;
    AbreCadastro(0);
    ActLocalizarExecute();
}

void TFrmProdutos::ActAlterarExecute()
{
    if (!CdsConsulta->Active() || CdsConsulta->IsEmpty() || ProdutoSendoDigitado())
        return;
    AbreCadastro(CdsConsulta->FieldByName(QStringLiteral("ID"))->AsInteger());
    ActLocalizarExecute();
}

void TFrmProdutos::ActExcluirExecute()
{
    if (!CdsConsulta->Active() || CdsConsulta->IsEmpty() || ProdutoSendoDigitado())
        return;
    const int id = CdsConsulta->FieldByName(QStringLiteral("ID"))->AsInteger();
    // Loaded before anything else because the final Delete acts on the current row of this shared
    // dataset, not on the list's row.
    if (!DmProdutos->Dados_Produto(id))
        return;
    if (!Dialogs().Confirm(QStringLiteral("Confirma a exclusão do produto selecionado?")))
        return;
    // Nothing in the schema keeps a product that is still named elsewhere: it is refused here,
    // and its own stock rows and per-state rates go with it in one transaction.
    const struct {
        const char* sql;
        const char* motivo;
    } usos[] = {
        { "select first 1 1 from pedido_itens where idproduto = :pID",
            "O produto possui vendas e não pode ser excluído." },
        { "select first 1 1 from movimento_est where idproduto = :pID",
            "O produto possui movimentos de estoque e não pode ser excluído." },
        { "select first 1 1 from produto_composto where id_produto = :pID or id = :pID",
            "O produto faz parte de uma composição e não pode ser excluído." },
        { "select first 1 1 from bicos_abastec b join tanques_abastec t on b.id_tanque = t.id "
          "where t.id_produto = :pID",
            "O produto é vendido por um bico de combustível e não pode ser excluído." },
    };
    // The tests run in order and the first hit ends the deletion with its own reason: a product
    // both sold and part of a composition is reported as sold.
    for (const auto& u : usos) {
        auto qry = Consulta({ QString::fromUtf8(u.sql) });
        qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(id);
        qry->Open();
        if (!qry->Eof()) {
            Dialogs().Warning(QString::fromUtf8(u.motivo));
            return;
        }
    }
    {
        // The dependent rows go by direct statements and the product through its dataset; Commit
        // is reached only once the product's own deletion has been saved.
        TScopedTransaction transacao(*gConexao);
        for (const char* sql :
            { "delete from estoque where idproduto = :pID", "delete from produto_aliquota where idproduto = :pID" }) {
            auto qry = Consulta({ QString::fromUtf8(sql) });
            qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(id);
            qry->ExecSQL();
        }
        DmProdutos->CdsProdutos->Delete();
        // When the save fails, CancelUpdates withdraws the deletion still pending in the client
        // dataset, so that a later save does not send it.
        if (GravaAlteracoes(DmProdutos->CdsProdutos))
            transacao.Commit();
        else
            DmProdutos->CdsProdutos->CancelUpdates();
    }
    ActLocalizarExecute();
}

// Has no ProdutoSendoDigitado test, and FormShow leaves its button alone, so store stock can be
// consulted while a product is being typed beneath.
void TFrmProdutos::EstoqueLojas()
{
    if (!CdsConsulta->Active() || CdsConsulta->IsEmpty())
        return;
    TFrmEstoqueLoja estoque(this);
    estoque.sIDProduto = CdsConsulta->FieldByName(QStringLiteral("ID"))->AsInteger();
    estoque.exec();
}

// Asks for a colour and then a size, both in pick mode, and copies the product for that pair. A
// true answer from VerificaProdutoGrade ends the method before any copy is made.
void TFrmProdutos::ClonarProduto()
{
    if (!CdsConsulta->Active() || CdsConsulta->IsEmpty() || ProdutoSendoDigitado())
        return;
    const int id = CdsConsulta->FieldByName(QStringLiteral("ID"))->AsInteger();
    TFrmProdutoCores cores(this);
    cores.sApenasConsulta = true;
    cores.exec();
    TFrmProdutoTamanho tamanhos(this);
    tamanhos.sApenasConsulta = true;
    tamanhos.exec();
    if (DmPelgrum->VerificaProdutoGrade(id, cores.sIDCor, tamanhos.sIDTamanho))
        return;
    // A positive result is the copy's id, which is loaded into the shared dataset; zero or less is
    // reported as a failure.
    const int copia = DmPelgrum->ClonarProdutoCodTamanho(id, cores.sIDCor, tamanhos.sIDTamanho);
    if (copia > 0)
        DmProdutos->Dados_Produto(copia);
    else
        Dialogs().Warning(QStringLiteral("Erro ao clonar o produto. Verifique!!!"));
}

// Walks the whole result, which also brings in the rows beyond the packets of 40 the grid has
// fetched so far. With the list closed, the report has its title and columns but no rows.
TRelatorioPaginado TFrmProdutos::MontaRelatorio()
{
    TRelatorioPaginado r;
    r.Titulo = QStringLiteral("Relatório de Produtos");
    for (const auto& c : kColunasProdutos)
        r.Colunas << TColunaRelatorio { QString::fromUtf8(c.titulo), c.largura, c.alinhamento };
    if (!CdsConsulta->Active())
        return r;
    // The walk moves the list's cursor, so the position is kept and the controls are disabled to
    // stop the grid from following it.
    const int atual = CdsConsulta->RecNo();
    CdsConsulta->DisableControls();
    for (CdsConsulta->First(); !CdsConsulta->Eof(); CdsConsulta->Next()) {
        QStringList linha;
        for (const auto& c : kColunasProdutos)
            linha << CdsConsulta->FieldByName(QString::fromUtf8(c.campo))->DisplayText();
        r.Linhas << linha;
    }
    // A position of zero or less means there was no current row to return to.
    if (atual > 0)
        CdsConsulta->SetRecNo(atual);
    CdsConsulta->EnableControls();
    return r;
}

void TFrmProdutos::ActImprimirExecute()
{
    VisualizarRelatorio(MontaRelatorio());
}
