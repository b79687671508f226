/*
 * Builds the product registration window in code, ties its boxes to dataset fields through
 * binders, and carries one product row from loading to saving. FormShow loads the datasets for
 * sIDProduto and puts the row in insert or edit; typing then reaches CdsProdutos through the
 * binders, and the actions post it and hand it to GravaAlteracoes. The tax rate rows of the second
 * page go through their own insert, edit, confirm and cancel steps in CdsProduto_Aliquota. The
 * datasets belong to global data modules rather than to the window, so methods share state through
 * the current row and its edit state. Methods that need text still being typed emit UpdatingRecord
 * first. done() notes the product id and then closes the main datasets.
 */
#include "catalog/uFrmCadProdutos.h"

#include "catalog/uDMClientes.h"
#include "catalog/uDmProdutos.h"
#include "catalog/uFrmCadGrupo.h"
#include "catalog/uFrmCadProdFornecedor.h"
#include "catalog/uFrmProdComposto.h"
#include "catalog/uFrmProdutoCores.h"
#include "catalog/uFrmProdutoTamanho.h"
#include "catalog/uFrmProdutos.h"
#include "catalog/uFrmTabNCM.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/comp/FscNCMs.h"
#include "platform/comp/FscValidador.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Actions.h"
#include "platform/ui/DataBinders.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// Seed for Unid.txt, written when that file does not exist. Adding a unit here changes nothing on
// a machine that already has the file.
const char* const kUnidadesPadrao[]
    = { "UN", "CX", "DZ", "PR", "FD", "PC", "LT", "VD", "M2", "M3", "CM", "MM", "PA", "MT", "GG" };

// Separates the operator leaving a box from focus moved by the program. Tab, Shift+Tab and a mouse
// click count; a setFocus() call, a popup or a switch to another window does not. That way a
// message box opened by a field check does not set off the same check again.
bool SaidaPeloOperador(QEvent* event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    // The cast holds because the type was tested first: a FocusOut event is delivered as a
    // QFocusEvent.
    const auto motivo = static_cast<QFocusEvent*>(event)->reason();
    return motivo == Qt::TabFocusReason || motivo == Qt::BacktabFocusReason || motivo == Qt::MouseFocusReason;
}

} // namespace

// The three data modules must exist before the window is created, since their dataset pointers are
// handed to binders and grids here. Loading the data is left to FormShow, so the lists start
// without depending on open datasets.
TFrmCadProdutos::TFrmCadProdutos(QWidget* parent)
    : TFrmCadPadrao(parent)
{
    setObjectName(QStringLiteral("FrmCadProdutos"));
    setWindowTitle(QStringLiteral("Cadastro de Produtos"));
    resize(1000, 700);
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    auto* pagina = new QWidget(this);
    auto* grade = new QGridLayout(pagina);
    PageControl->addTab(pagina, QStringLiteral("Dados do produto"));
    // form and dono act as a cursor for the helpers below. grupo() points them at a new box, and
    // edit, lista, fixa and marca add to whichever box was opened last, so the order of the calls
    // is the layout. form stays null until the first grupo() call.
    QFormLayout* form = nullptr;
    QWidget* dono = pagina;
    // linhas is the number of grid rows the box covers: " Valores " is placed at row 0 with 2, so
    // it stands beside both tax boxes in rows 0 and 1.
    auto grupo = [&](const char* titulo, int linha, int coluna, int linhas = 1) {
        auto* g = new QGroupBox(QString::fromUtf8(titulo), pagina);
        form = new QFormLayout(g);
        dono = g;
        grade->addWidget(g, linha, coluna, linhas, 1);
        return g;
    };
    // Takes the dataset as a parameter, unlike lista and fixa, because the stock box shows a field
    // of CdsEstoque and not of the product row.
    auto edit = [&](const char* nome, const char* titulo, TDataSet* ds, const char* campo) {
        auto* e = new QLineEdit(dono);
        e->setObjectName(QString::fromUtf8(nome));
        new TDBEditBinder(e, ds, QString::fromUtf8(campo));
        form->addRow(QString::fromUtf8(titulo), e);
        return e;
    };
    // campo is the product column, chave the column of origem matched with it, and mostra the text
    // on screen: CbxCor keeps an ID in ID_COR while the operator sees NOME. The binders are
    // collected in FListas because their sources are read later, and FormShow has to reload them.
    auto lista = [&](const char* nome, const char* titulo, const char* campo, TClientDataSet* origem, const char* chave,
                     const char* mostra) {
        auto* c = new QComboBox(dono);
        c->setObjectName(QString::fromUtf8(nome));
        FListas << new TDBLookupComboBinder(
            c, cds, QString::fromUtf8(campo), origem, QString::fromUtf8(chave), QString::fromUtf8(mostra));
        form->addRow(QString::fromUtf8(titulo), c);
        return c;
    };
    // itens and valores run in parallel, so both need the same length and order. In CbxTipoProd
    // position 1 shows "Composto" and stores "1".
    auto fixa = [&](const char* nome, const char* titulo, const char* campo, const QStringList& itens,
                    const QStringList& valores) {
        auto* c = new QComboBox(dono);
        c->setObjectName(QString::fromUtf8(nome));
        new TDBComboBoxBinder(c, cds, QString::fromUtf8(campo), itens, valores);
        form->addRow(QString::fromUtf8(titulo), c);
        return c;
    };
    // setText() sends the cursor to the end, which would make typing in the middle of a word
    // impossible, so the position is put back. setText() does not emit textEdited, so the handler
    // does not call itself.
    auto maiusculas = [](QLineEdit* e) {
        connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            const int pos = e->cursorPosition();
            e->setText(t.toUpper());
            e->setCursorPosition(pos);
        });
    };

    grupo("", 0, 0, 2)->setTitle(QString());
    EdtID = edit("EdtID", "ID", cds, "ID");
    EdtID->setReadOnly(true);
    EdtDescricao = edit("EdtDescricao", "Descrição", cds, "DESCRICAO");
    maiusculas(EdtDescricao);
    EdtReferencia = edit("EdtReferencia", "Referencia", cds, "REFERENCIA");
    EdtEAN13 = edit("EdtEAN13", "EAN13", cds, "EAN13");
    CbxGrupo = lista("CbxGrupo", "Grupo", "GRUPO", DmProdutos->CdsGrupo, "ID", "DESCRICAO");
    CbxSubGrupo = lista("CbxSubGrupo", "Sub-Grupos", "SUBGRUPO", DmProdutos->CdsSubGrupo, "ID", "DESCRICAO");
    // Built by hand because this box is editable and its items come from Unid.txt, which FormShow
    // reads at each opening.
    CbxUnidade = new QComboBox(dono);
    CbxUnidade->setObjectName(QStringLiteral("CbxUnidade"));
    CbxUnidade->setEditable(true);
    new TDBComboBoxBinder(CbxUnidade, cds, QStringLiteral("UNIDADE"));
    form->addRow(QStringLiteral("Unidade"), CbxUnidade);
    EdtEmbalagem = edit("EdtEmbalagem", "Embalagem", cds, "QUANT_CAIXA");
    EdtCodNCM = edit("EdtCodNCM", "Cód. NCM", cds, "CODIGO_NCM");
    EdtExcecao = edit("EdtExcecao", "Exceção", cds, "EXCECAO_NCM");
    CbxCest = lista("CbxCest", "CEST", "COD_CEST", DmProdutos->CdsCest, "CEST", "DESCRICAO");
    CbxCSTPis = lista(
        "CbxCSTPis", "CST Pis", "CST_PIS", DmProdutos->CdsCSTPisCofins, "COD_CST_PIS_COFINS", "COD_CST_PIS_COFINS");
    CbxCSTCofins = lista("CbxCSTCofins", "CST Cofins", "CST_COFINS", DmProdutos->CdsCSTPisCofins, "COD_CST_PIS_COFINS",
        "COD_CST_PIS_COFINS");
    CbxTipoProd = fixa("CbxTipoProd", " Tipo de Produto ", "TIPOPROD",
        { QStringLiteral(" Normal"), QStringLiteral("Composto") }, { QStringLiteral("0"), QStringLiteral("1") });

    grupo(" Tributação ", 0, 1);
    EdtAliqICMS = edit("EdtAliqICMS", "Aliq. ICMS", cds, "ALIQUOTA_ICMS");
    EdtAliqIPI = edit("EdtAliqIPI", "Aliq. IPI", cds, "ALIQUOTA_IPI");
    EdtAliqPis = edit("EdtAliqPis", "Aliq. Pis", cds, "ALIQUOTA_PIS");
    EdtAliqCofins = edit("EdtAliqCofins", "Aliq. Cofins", cds, "ALIQUOTA_COFINS");
    EdtMVA = edit("EdtMVA", "MVA", cds, "MVA");
    EdtRedBase = edit("EdtRedBase", "Red. Base", cds, "REDUCAO_BASE");
    CbxTributacao = fixa("CbxTributacao", " Tipo de Tributação ", "TRIBUTACAO",
        { QStringLiteral("0 - Isento"), QStringLiteral("1 - Sub. Tributária"), QStringLiteral("2 - Tributado"),
            QStringLiteral("3 - Não Tributado"), QStringLiteral("4 - Serviço") },
        { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4") });

    grupo(" Tributação Interna ", 1, 1);
    EdtIndiceA = edit("EdtIndiceA", "Índice(A)", cds, "INDICEA");
    EdtCFOP = edit("EdtCFOP", "CFOP", cds, "CFOP_INTERNO");
    CbxCST = lista("CbxCST", "CST", "CST_INTERNO", DmPelgrum->CdsCST, "CODIGO", "DESCRICAO");
    CbxCSOSN = lista("CbxCSOSN", "CSOSN", "CSOSN_INTERNO", DmPelgrum->CdsCSOSN, "CODIGO", "DESCRICAO");

    grupo(" Valores ", 0, 2, 2);
    EdtPrecoCompra = edit("EdtPrecoCompra", "R$Compra", cds, "PRECO_COMPRA");
    EdtMargem = edit("EdtMargem", "%Lucro", cds, "MARGEM_LUCRO");
    EdtPrecoVenda = edit("EdtPrecoVenda", "R$Venda", cds, "PRECO_VENDA");
    EdtDescMax = edit("EdtDescMax", "Desc.máx.", cds, "PERC_DESC");
    EdtComissao = edit("EdtComissao", "Comissão", cds, "PERC_COM");
    // Stock has its own dataset and is read-only here. The quantity is changed by
    // AcertarEstoqueManual, which saves it apart from the product row.
    EdtEstoque = edit("EdtEstoque", "Estoque", DmProdutos->CdsEstoque, "QUANTIDADE");
    EdtEstoque->setReadOnly(true);
    EdtFrete = edit("EdtFrete", "Frete", cds, "FRETE");
    EdtCustoOper = edit("EdtCustoOper", "Custos Op.", cds, "CUSTO_OPER");
    EdtOutrasDesp = edit("EdtOutrasDesp", "Outras desp.", cds, "OUTRAS_DESP");
    EdtAliqSimples = edit("EdtAliqSimples", "Aliq.S.Simples", cds, "ALIQ_SSIMPLES");
    BtnCalcular = new QPushButton(QStringLiteral("Calcular Valores"), dono);
    BtnCalcular->setObjectName(QStringLiteral("BtnCalcular"));
    form->addRow(QString(), BtnCalcular);

    // Kept in a member because FormShow enables the box just when gTipoComissao is 2.
    GrpComissao = grupo(" Faixa de Comissão ", 2, 0);
    GridComissao = new TDBGrid(GrpComissao);
    GridComissao->setObjectName(QStringLiteral("GridComissao"));
    GridComissao->SetDataSet(DmPelgrum->CdsTabelaComissao);
    GridComissao->SetColumns({ { QStringLiteral("FAIXA_INI"), QStringLiteral("Minimo") },
        { QStringLiteral("FAIXA_FIM"), QStringLiteral("Máximo") },
        { QStringLiteral("COMISSAO"), QStringLiteral("Comissão") } });
    form->addRow(GridComissao);

    GrpAtivoPermanente = grupo(" Ativo Permanente ", 2, 1);
    EdtProdPrincipal = edit("EdtProdPrincipal", "Produto", cds, "IDPRODPRINCIPAL");
    // This box has no binder. The textChanged handler further down copies it to PROD_FINALIDADE,
    // and FormShow fills it by hand; a new place that loads a row has to think of both directions.
    MemFinalidade = new QPlainTextEdit(dono);
    MemFinalidade->setObjectName(QStringLiteral("MemFinalidade"));
    MemFinalidade->setMaximumHeight(50);
    form->addRow(QStringLiteral("Finalidade"), MemFinalidade);
    EdtVidaUtil = edit("EdtVidaUtil", "Vida útil", cds, "VIDAUTIL_MESES");

    grupo("Outras Opções", 2, 2);
    // sim and nao are the texts stored for a checked and an unchecked box. Mind the letter T: it
    // means checked in ATIVO ("T"/"F") but unchecked in IPPT ("P"/"T") and IAT ("A"/"T").
    auto marca
        = [&](const char* nome, const char* titulo, const char* campo, const char* sim = "S", const char* nao = "N") {
              auto* c = new QCheckBox(QString::fromUtf8(titulo), dono);
              c->setObjectName(QString::fromUtf8(nome));
              new TDBCheckBoxBinder(c, cds, QString::fromUtf8(campo), QString::fromUtf8(sim), QString::fromUtf8(nao));
              form->addRow(c);
              return c;
          };
    ChkAtivo = marca("ChkAtivo", "Ativo", "ATIVO", "T", "F");
    ChkFracionado = marca("ChkFracionado", "Fracionada", "FRACIONADO");
    ChkEditaDesc = marca("ChkEditaDesc", "Mudar Descrição Ped.", "EDITA_DESC_PED");
    ChkCombustivel = marca("ChkCombustivel", "Combustível", "COMBUSTIVEL");
    ChkBensConsumo = marca("ChkBensConsumo", "Bens de Consumo", "BENS_CONSUMO");
    ChkProdComponente = marca("ChkProdComponente", "Tipo Prod.Componente", "PROD_COMPONENTE");
    ChkControlarEstoque = marca("ChkControlarEstoque", "Controlar Estoque", "CONTROLAR_ESTOQUE");
    ChkPesavel = marca("ChkPesavel", "Pesável", "PESAVEL");
    ChkGranel = marca("ChkGranel", "A Granel", "A_GRANEL");
    ChkItemCompor = marca("ChkItemCompor", "Item de Composição", "ITEM_A_COMPOR");
    ChkIPPT = marca("ChkIPPT", "Produção Propria", "IPPT", "P", "T");
    ChkIAT = marca("ChkIAT", "Arredondamento", "IAT", "A", "T");

    grupo(" Cor do produto ", 3, 0);
    CbxCor = lista("CbxCor", "Cor", "ID_COR", DmProdutos->CdsProdutoCor, "ID", "NOME");
    BtnCor = new QPushButton(QStringLiteral("..."), dono);
    BtnCor->setObjectName(QStringLiteral("BtnCor"));
    form->addRow(QString(), BtnCor);
    grupo(" Tamanho do produt ", 3, 1);
    CbxTamanho = lista("CbxTamanho", "Tamanho", "ID_TAMANHO", DmProdutos->CdsProdutoTamanho, "ID", "NUMERO");
    // Shows a column of the size dataset's current row, not of the product, which is why it is
    // read-only and built outside edit().
    EdtMetragem = new QLineEdit(dono);
    EdtMetragem->setObjectName(QStringLiteral("EdtMetragem"));
    EdtMetragem->setReadOnly(true);
    new TDBEditBinder(EdtMetragem, DmProdutos->CdsProdutoTamanho, QStringLiteral("METRAGEM"));
    form->addRow(QStringLiteral("Metragem"), EdtMetragem);
    BtnTamanho = new QPushButton(QStringLiteral("..."), dono);
    BtnTamanho->setObjectName(QStringLiteral("BtnTamanho"));
    form->addRow(QString(), BtnTamanho);

    grupo("", 3, 2)->setTitle(QString());
    ImgProduto = new QLabel(dono);
    ImgProduto->setObjectName(QStringLiteral("ImgProduto"));
    // With scaled contents the picture is stretched to fill 120 x 90, whatever its proportions.
    ImgProduto->setFixedSize(120, 90);
    ImgProduto->setScaledContents(true);
    form->addRow(ImgProduto);
    BtnImagem = new QPushButton(QStringLiteral("Imagem do Produto"), dono);
    BtnImagem->setObjectName(QStringLiteral("BtnImagem"));
    form->addRow(BtnImagem);

    // "Aliquotas para NFe e NFCe"
    auto* paginaAliq = new QWidget(this);
    auto* layoutAliq = new QVBoxLayout(paginaAliq);
    PageControl->addTab(paginaAliq, QStringLiteral("Aliquotas para NFe e NFCe"));
    // Grid and panel work on this same dataset: the grid shows the rows, the panel edits the
    // current one.
    TClientDataSet* aliq = DmProdutos->CdsProduto_Aliquota;
    GridAliquotas = new TDBGrid(paginaAliq);
    GridAliquotas->setObjectName(QStringLiteral("GridAliquotas"));
    GridAliquotas->SetDataSet(aliq);
    GridAliquotas->SetColumns({ { QStringLiteral("UF"), QStringLiteral("UF") },
        { QStringLiteral("CST"), QStringLiteral("CST") }, { QStringLiteral("CFOP"), QStringLiteral("CFOP") },
        { QStringLiteral("ALIQUOTA"), QStringLiteral("Aliquota") },
        { QStringLiteral("REDUCAO_BASE"), QStringLiteral("Redução") },
        { QStringLiteral("CSOSN"), QStringLiteral("CSOSN") } });
    layoutAliq->addWidget(GridAliquotas, 1);
    // Enabled while a rate row is being inserted or edited, and disabled again by confirm, cancel
    // and FormShow. Keeping it off otherwise stops typing from reaching a row nobody opened for
    // editing.
    PnlAliquota = new QGroupBox(paginaAliq);
    PnlAliquota->setObjectName(QStringLiteral("PnlAliquota"));
    auto* formAliq = new QFormLayout(PnlAliquota);
    CbxAliqUF = new QComboBox(PnlAliquota);
    CbxAliqUF->setObjectName(QStringLiteral("CbxAliqUF"));
    new TDBLookupComboBinder(
        CbxAliqUF, aliq, QStringLiteral("UF"), DmClientes->CdsUF, QStringLiteral("UF"), QStringLiteral("UF"));
    formAliq->addRow(QStringLiteral("UF"), CbxAliqUF);
    auto editAliq = [&](const char* nome, const char* titulo, const char* campo) {
        auto* e = new QLineEdit(PnlAliquota);
        e->setObjectName(QString::fromUtf8(nome));
        new TDBEditBinder(e, aliq, QString::fromUtf8(campo));
        formAliq->addRow(QString::fromUtf8(titulo), e);
        return e;
    };
    EdtAliqCST = editAliq("EdtAliqCST", "CST", "CST");
    CbxAliqCFOP = new QComboBox(PnlAliquota);
    CbxAliqCFOP->setObjectName(QStringLiteral("CbxAliqCFOP"));
    new TDBLookupComboBinder(CbxAliqCFOP, aliq, QStringLiteral("CFOP"), DmPelgrum->CdsCFOP, QStringLiteral("CFCOD"),
        QStringLiteral("CFCOD"));
    formAliq->addRow(QStringLiteral("CFOP"), CbxAliqCFOP);
    EdtAliqAliquota = editAliq("EdtAliqAliquota", "Aliquota", "ALIQUOTA");
    EdtAliqReducao = editAliq("EdtAliqReducao", "Redução", "REDUCAO_BASE");
    EdtAliqCSOSN = editAliq("EdtAliqCSOSN", "CSOSN", "CSOSN");
    BtnAliqConfirmar = new QPushButton(QStringLiteral("Confirmar"), PnlAliquota);
    BtnAliqConfirmar->setObjectName(QStringLiteral("BtnAliqConfirmar"));
    BtnAliqCancelar = new QPushButton(QStringLiteral("Cancelar"), PnlAliquota);
    BtnAliqCancelar->setObjectName(QStringLiteral("BtnAliqCancelar"));
    auto* botoesAliq = new QHBoxLayout;
    botoesAliq->addWidget(BtnAliqConfirmar);
    botoesAliq->addWidget(BtnAliqCancelar);
    formAliq->addRow(botoesAliq);
    layoutAliq->addWidget(PnlAliquota);
    // The work runs inside RunGuarded because Qt does not support an exception leaving a slot and
    // passing through its event loop.
    connect(BtnAliqConfirmar, &QPushButton::clicked, this, [this] { RunGuarded([this] { ConfirmarAliquota(); }); });
    connect(BtnAliqCancelar, &QPushButton::clicked, this, [this] { RunGuarded([this] { CancelarAliquota(); }); });
    connect(GridAliquotas, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex&) { RunGuarded([this] { EditarAliquota(); }); });
    QAction* actInserirAliq = NewAction(this, QStringLiteral("ActInserirAliquota"),
        QStringLiteral("Inserir Aliquota para o produto"), ShortCut(Qt::Key_Insert), [this] { InserirAliquota(); });
    QAction* actDeletarAliq = NewAction(this, QStringLiteral("ActDeletarAliquota"),
        QStringLiteral("Deletar Aliquota do produto"), ShortCut(Qt::Key_Delete), [this] { DeletarAliquota(); });
    for (QAction* a : { actInserirAliq, actDeletarAliq }) {
        // Only over the grid: elsewhere Insert and Delete edit the text being typed.
        a->setShortcutContext(Qt::WidgetShortcut);
        // Adding the action to the grid does two jobs: a shortcut with widget context answers when
        // the grid has the focus, and the ActionsContextMenu policy below builds the right-click
        // menu from the grid's own actions.
        GridAliquotas->addAction(a);
    }
    GridAliquotas->setContextMenuPolicy(Qt::ActionsContextMenu);

    // Buttons and actions of the window.
    auto botao = [&](const char* nome, const QString& titulo) {
        auto* b = new QPushButton(titulo, this);
        b->setObjectName(QString::fromUtf8(nome));
        // In a dialog, push buttons are auto-default and would react to Enter. Enter serves to
        // move between boxes here, so these buttons opt out.
        b->setAutoDefault(false);
        return b;
    };
    BtnFornecedores = botao("BtnFornecedores", QStringLiteral("F8 - Fornecedores"));
    BtnGrupo = botao("BtnGrupo", QStringLiteral("Grupo"));
    BtnGrupo->setToolTip(QStringLiteral("Cadastrar Grupo"));
    BtnComposicao = botao("BtnComposicao", QStringLiteral("Composição"));
    BtnIsentar = botao("BtnIsentar", QStringLiteral("Isentar Trib/Aliq Simples"));
    BtnConfirmar = botao("BtnConfirmar", QStringLiteral("F4 - &Confirmar"));
    BtnCancelar = botao("BtnCancelar", QStringLiteral("F5 - C&ancelar"));
    // The buttons trigger the actions instead of calling the methods, so a click and a keyboard
    // shortcut follow one path.
    connect(BtnConfirmar, &QPushButton::clicked, ActConfirmar, &QAction::trigger);
    connect(BtnCancelar, &QPushButton::clicked, ActCancelar, &QAction::trigger);
    connect(BtnCalcular, &QPushButton::clicked, this, [this] { RunGuarded([this] { CalcularValores(); }); });
    connect(BtnIsentar, &QPushButton::clicked, this, [this] { RunGuarded([this] { IsentarTributos(); }); });
    connect(BtnImagem, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            // A field can be written just while its row is in insert or edit. Closing the file
            // dialog without a choice leaves the row in edit with its path unchanged.
            if (!Editando())
                DmProdutos->CdsProdutos->Edit();
            const QString nome = QFileDialog::getOpenFileName(
                this, QString(), QString(), QStringLiteral("Imagem JPeg (*.jpg);;Todos os arquivos (*)"));
            if (nome.isEmpty())
                return;
            // The row stores the path, not the picture. The image is therefore found again only
            // while the file stays where it was chosen.
            DmProdutos->CdsProdutosPATH_IMAGEM->SetAsString(nome);
            MostraImagem();
        });
    });
    QAction* actFornecedores = NewAction(this, QStringLiteral("ActFornecedores"), QStringLiteral("F8 - Fornecedores"),
        ShortCut(Qt::Key_F8), [this] { Fornecedores(); });
    connect(BtnFornecedores, &QPushButton::clicked, actFornecedores, &QAction::trigger);
    connect(BtnComposicao, &QPushButton::clicked, this, [this] { RunGuarded([this] { Composicao(); }); });
    connect(BtnGrupo, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            TFrmCadGrupo grupos(this);
            grupos.exec();
            // Groups may have been added or renamed in the dialog, so they are read again. The
            // colour and size buttons below follow the same pattern.
            DmProdutos->Dados_Grupo();
        });
    });
    connect(BtnCor, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            TFrmProdutoCores cores(this);
            cores.exec();
            DmProdutos->Dados_ProdCor();
        });
    });
    connect(BtnTamanho, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            TFrmProdutoTamanho tamanhos(this);
            tamanhos.exec();
            DmProdutos->Dados_ProdTamanho();
        });
    });
    auto* botoes = new QHBoxLayout;
    for (QPushButton* b : { BtnFornecedores, BtnGrupo, BtnComposicao, BtnIsentar })
        botoes->addWidget(b);
    botoes->addStretch(1);
    botoes->addWidget(BtnConfirmar);
    botoes->addWidget(BtnCancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(botoes);

    NewAction(this, QStringLiteral("ActAcertarEstoque"), QStringLiteral("Acertar Estoque Manual"),
        ShortCut(Qt::Key_G, Qt::ControlModifier | Qt::AltModifier), [this] { AcertarEstoqueManual(); });
    NewAction(this, QStringLiteral("ActGerarEstoque"), QStringLiteral("Gerar Dados do Estoque"),
        ShortCut(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier), [this] { GerarDadosEstoque(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu;
        // Looked up by object name, so these strings must match the names given to NewAction
        // above. A mismatch would make findChild return null.
        menu.addAction(findChild<QAction*>(QStringLiteral("ActAcertarEstoque")));
        menu.addAction(findChild<QAction*>(QStringLiteral("ActGerarEstoque")));
        menu.exec(mapToGlobal(p));
    });

    // toggled is emitted when the state changes, so loading a row whose box stays as it was is
    // silent. FormShow and ActPesquisarExecute therefore call the method themselves.
    connect(ChkBensConsumo, &QCheckBox::toggled, this, [this] { AtualizaAtivoPermanente(); });
    // Index 1 is "Composto", stored as 1 in TIPOPROD. FormShow makes the same test on the field,
    // so a change to the item order must reach both.
    connect(CbxTipoProd, &QComboBox::currentIndexChanged, this, [this](int i) { BtnComposicao->setEnabled(i == 1); });
    // Does a binder's work for the memo while the row is in edit. The comparison avoids writing a
    // text the field already holds.
    connect(MemFinalidade, &QPlainTextEdit::textChanged, this, [this] {
        if (!Editando() || MemFinalidade->signalsBlocked())
            return;
        if (DmProdutos->CdsProdutosPROD_FINALIDADE->AsString() != MemFinalidade->toPlainText())
            DmProdutos->CdsProdutosPROD_FINALIDADE->SetAsString(MemFinalidade->toPlainText());
    });
    // Enter in the commission grid saves the brackets.
    connect(GridComissao, &TDBGrid::EnterPressed, this,
        [](int) { RunGuarded([] { GravaAlteracoes(DmPelgrum->CdsTabelaComissao); }); });

    // eventFilter treats these three: the EAN and NCM boxes are checked when the operator leaves
    // them, and the third redirects Enter.
    for (QWidget* w : std::initializer_list<QWidget*> { EdtEAN13, EdtCodNCM, EdtAliqSimples })
        w->installEventFilter(this);
    TEnterAsTab::Install(this);
}

TFrmCadProdutos::~TFrmCadProdutos()
{
    // The datasets outlive the window, so the grids let go of them here while both sides still
    // exist.
    for (TDBGrid* g : { GridComissao, GridAliquotas })
        g->SetDataSet(nullptr);
}

// Reads the units from Unid.txt in the program folder, creating it from the built-in list when
// absent. If the file can be neither created nor opened the result is an empty list, which
// FormShow allows for before picking a default unit.
QStringList TFrmCadProdutos::CarregaUnidades()
{
    const QString nome = ProgramFile(QStringLiteral("Unid.txt"));
    if (!QFileInfo::exists(nome)) {
        // This QFile lives in the inner block, so it is flushed and closed by its destructor
        // before the file is opened again for reading.
        QFile arquivo(nome);
        if (arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (const char* u : kUnidadesPadrao)
                arquivo.write(QByteArray(u) + "\r\n");
        }
    }
    QStringList unidades;
    QFile arquivo(nome);
    if (arquivo.open(QIODevice::ReadOnly)) {
        // Units are short ASCII codes; anything else is read as Latin-1 rather than refused.
        const QList<QByteArray> linhas = arquivo.readAll().split('\n');
        for (QByteArray linha : linhas) {
            // Lines end in CR LF and the split is on LF, so trimming also removes the CR left
            // behind: " cx\r" becomes "CX". The empty piece after the last line end is skipped.
            linha = linha.trimmed();
            if (!linha.isEmpty())
                unidades << QString::fromLatin1(linha).toUpper();
        }
    }
    return unidades;
}

// Maps a CST code to a position in the CbxTributacao list. The first character is skipped and the
// next two are looked up: "060" gives "60" and so 1, "1 - Sub. Tributária". A code that is empty,
// too short or not in the table gives -1, which the caller takes as "leave the field alone".
int TFrmCadProdutos::TributacaoDoCST(const QString& CST)
{
    static const struct {
        const char* par;
        int tributacao;
    } tabela[] = { { "00", 2 }, { "10", 1 }, { "20", 2 }, { "30", 0 }, { "40", 0 }, { "41", 3 }, { "50", 2 },
        { "51", 2 }, { "60", 1 }, { "70", 1 }, { "90", 2 } };
    const QString par = CST.mid(1, 2);
    for (const auto& t : tabela)
        if (par == QLatin1String(t.par))
            return t.tributacao;
    return -1;
}

void TFrmCadProdutos::showEvent(QShowEvent* event)
{
    TFrmCadPadrao::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Reloading then would throw away what the operator has typed.
    if (!event->spontaneous())
        RunGuarded([this] { FormShow(); });
}

// Prepares the window each time it is opened. The caller sets sIDProduto beforehand, and for a
// product coming from an invoice also sCadNFe and the x fields. The order matters: datasets are
// read first, then the lists, then the row is put in insert or edit, and after that the invoice
// values are written.
void TFrmCadProdutos::FormShow()
{
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    DataWork = cds;
    CbxUnidade->clear();
    CbxUnidade->addItems(CarregaUnidades());
    PageControl->setCurrentIndex(0);
    DmProdutos->Dados_Produto(sIDProduto);
    DmProdutos->Dados_Estoque(sIDProduto, gIDEmpresa);
    DmProdutos->Dados_Grupo();
    DmPelgrum->Dados_TabelaComissao(sIDProduto);
    DmPelgrum->Dados_CFOP();
    DmPelgrum->Dados_CST();
    DmPelgrum->Dados_CSOSN();
    DmProdutos->Dados_CST_Pis_Cofins();
    DmProdutos->Dados_NCM();
    DmProdutos->Dados_Cest(QString());
    DmProdutos->Dados_ProdCor();
    DmProdutos->Dados_ProdTamanho();
    DmClientes->Dados_UF();
    DmProdutos->Dados_Produto_Aliquota(sIDProduto, QString());
    // Must follow the reads above, since the lists are filled from those datasets.
    for (TDBLookupComboBinder* b : FListas)
        b->ReloadList();
    HabilitaPainelAliquota(false);
    // Set here as well as in the signal handler, because no signal comes when the loaded type
    // leaves the combo at the same index.
    BtnComposicao->setEnabled(DmProdutos->CdsProdutosTIPOPROD->AsInteger() == 1);
    GrpComissao->setEnabled(gTipoComissao == 2);
    if (gTipoEmpresa == 2)
        MostraImagem();
    // No row for sIDProduto means a new product. The first unit is written to the field as well as
    // shown, so the row carries it even if the operator does not touch the box.
    if (cds->IsEmpty()) {
        cds->Append();
        if (CbxUnidade->count() > 0) {
            CbxUnidade->setCurrentIndex(0);
            DmProdutos->CdsProdutosUNIDADE->SetAsString(CbxUnidade->itemText(0));
        }
        // Taken after the default unit and before the invoice values. The default therefore does
        // not count as something typed, while data brought from an invoice does when
        // ProdutoAlterado compares.
        GuardaNovoProduto();
    } else {
        cds->Edit();
    }
    // Invoice values overwrite these fields in an existing product as well as in a new one, and an
    // empty text overwrites too. The table refers to the caller's strings without copying them,
    // which is fine as it lives just for this block.
    if (sCadNFe) {
        const struct {
            TField* campo;
            const QString& valor;
        } textos[] = { { DmProdutos->CdsProdutosDESCRICAO, xDESCRICAO },
            { DmProdutos->CdsProdutosREFERENCIA, xREFERENCIA }, { DmProdutos->CdsProdutosEAN13, xEAN13 },
            { DmProdutos->CdsProdutosUNIDADE, xUNIDADE }, { DmProdutos->CdsProdutosCODIGO_NCM, xCODIGO_NCM },
            { DmProdutos->CdsProdutosCOD_CEST, xCODIGO_CEST }, { DmProdutos->CdsProdutosCST_INTERNO, xCST_INTERNO },
            { DmProdutos->CdsProdutosCFOP_INTERNO, xCFOP_INTERNO } };
        for (const auto& t : textos)
            t.campo->SetAsString(t.valor);
        const struct {
            TField* campo;
            double valor;
        } numeros[] = { { DmProdutos->CdsProdutosALIQUOTA_ICMS, xALIQUOTA_ICMS },
            { DmProdutos->CdsProdutosALIQUOTA_IPI, xALIQUOTA_IPI },
            { DmProdutos->CdsProdutosPRECO_COMPRA, xPRECO_COMPRA },
            { DmProdutos->CdsProdutosREDUCAO_BASE, xREDUCAO_BASE }, { DmProdutos->CdsProdutosMVA, xMVA },
            { DmProdutos->CdsProdutosALIQUOTA_PIS, xALIQUOTA_PIS },
            { DmProdutos->CdsProdutosALIQUOTA_COFINS, xALIQUOTA_COFINS } };
        for (const auto& n : numeros)
            n.campo->SetAsFloat(n.valor);
        // The tax type is derived from the CST: "000" gives 2, "040" gives 0. With -1 the row
        // keeps the type it has.
        const int tributacao = TributacaoDoCST(xCST_INTERNO);
        if (tributacao >= 0)
            DmProdutos->CdsProdutosTRIBUTACAO->SetAsInteger(tributacao);
    }
    // Blocks textChanged until the method ends, so filling the memo is not taken for typing and
    // written back to the row.
    const QSignalBlocker bloqueio(MemFinalidade);
    MemFinalidade->setPlainText(DmProdutos->CdsProdutosPROD_FINALIDADE->AsString());
    AtualizaAtivoPermanente();
    EdtEAN13->setFocus();
}

// Looks at both the box and the field, so it must run after a row is loaded and not just on a
// click.
void TFrmCadProdutos::AtualizaAtivoPermanente()
{
    // The box writes 'S'; 'T' is what older rows may hold.
    GrpAtivoPermanente->setEnabled(
        ChkBensConsumo->isChecked() || DmProdutos->CdsProdutosBENS_CONSUMO->AsString() == QLatin1String("T"));
}

// Shows the picture of the current row, so it has to be called after the row or its path changes.
// An empty path clears the label; a file that Qt cannot decode gives a null pixmap and a blank
// label.
void TFrmCadProdutos::MostraImagem()
{
    const QString caminho = DmProdutos->CdsProdutosPATH_IMAGEM->AsString();
    if (caminho.isEmpty()) {
        ImgProduto->clear();
        return;
    }
    if (QFileInfo::exists(caminho))
        ImgProduto->setPixmap(QPixmap(caminho));
}

// Works out the sale price from the purchase price and writes it to the row without saving.
// Nothing is changed when the purchase price is missing: the warning comes before the row is put
// in edit.
void TFrmCadProdutos::CalcularValores()
{
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    // The boxes still being typed in write their text first.
    if (Editando())
        Q_EMIT cds->UpdatingRecord();
    // The box is tested as well as the field, because a box just emptied must count as missing. A
    // price of 0 passes and gives a sale price of 0.
    if (DmProdutos->CdsProdutosPRECO_COMPRA->IsNull() || EdtPrecoCompra->text().trimmed().isEmpty()) {
        Dialogs().Warning(QStringLiteral("É necessário informar um valor para o preço de compra"));
        return;
    }
    if (!Editando())
        cds->Edit();
    // Missing percentages are stored as 0, so the row shows the figures the price was worked out
    // from.
    for (TField* f :
        { static_cast<TField*>(DmProdutos->CdsProdutosMARGEM_LUCRO), static_cast<TField*>(DmProdutos->CdsProdutosFRETE),
            static_cast<TField*>(DmProdutos->CdsProdutosOUTRAS_DESP),
            static_cast<TField*>(DmProdutos->CdsProdutosCUSTO_OPER),
            static_cast<TField*>(DmProdutos->CdsProdutosALIQ_SSIMPLES) })
        if (f->IsNull())
            f->SetAsFloat(0);
    const double c = DmProdutos->CdsProdutosPRECO_COMPRA->AsFloat();
    const double m = DmProdutos->CdsProdutosMARGEM_LUCRO->AsFloat();
    const double f = DmProdutos->CdsProdutosFRETE->AsFloat();
    const double o = DmProdutos->CdsProdutosOUTRAS_DESP->AsFloat();
    const double p = DmProdutos->CdsProdutosCUSTO_OPER->AsFloat();
    const double s = DmProdutos->CdsProdutosALIQ_SSIMPLES->AsFloat();
    // f, o and p are percentages, not amounts, and are summed before being applied over cost plus
    // margin; s comes on top of that result. With cost 100, margin 50, freight 10, other 5,
    // operating 5 and s 10: 150 x 1.20 = 180, then 180 + 18 = 198.000.
    const double base = (c + m * c / 100) * ((f + o + p) / 100 + 1);
    const double preco = base + base * s / 100;
    const QString texto = FormatFloat(QStringLiteral("0.000"), preco);
    // The field takes the price as shown; the box keeps its three decimals until it is left.
    DmProdutos->CdsProdutosPRECO_VENDA->SetText(texto);
    EdtPrecoVenda->setText(texto);
    BtnConfirmar->setFocus();
}

// Runs when the operator leaves the EAN box: validates a typed code, or generates one when it is
// blank. Returns false just when the code was refused and the focus sent back; with no row in edit
// there is nothing to check.
bool TFrmCadProdutos::EdtEAN13Exit()
{
    if (!Editando())
        return true;
    // Makes the binders write pending text to the fields, so the check sees what is on screen and
    // not the previous value.
    Q_EMIT DmProdutos->CdsProdutos->UpdatingRecord();
    const QString ean = DmProdutos->CdsProdutosEAN13->AsString().trimmed();
    const qint64 id = DmProdutos->CdsProdutosID->AsInteger();
    if (!ean.isEmpty()) {
        const bool temDigito = std::any_of(ean.begin(), ean.end(), [](QChar ch) { return ch.isDigit(); });
        // The check needs gVerificaGTIN on, a product marked "N" in PESAVEL and at least one
        // digit. A text without digits is accepted as it stands, while a mix such as "12A" gets
        // here and fails the conversion below.
        if (gVerificaGTIN == QLatin1String("S") && DmProdutos->CdsProdutosPESAVEL->AsString() == QLatin1String("N")
            && temDigito) {
            bool ok = false;
            const qint64 numero = ean.toLongLong(&ok);
            if (!ok)
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(ean));
            // Codes equal to the product id, or with up to five digits, are accepted without
            // validation. Leading zeros do not count: "0000012345" becomes 12345, five digits.
            // This also lets through the codes generated below.
            if (numero != id && QString::number(numero).size() > 5) {
                TFscValidador validador;
                validador.SetTipoDocto(TFscValTipoDocto::docGTIN);
                validador.SetDocumento(ean);
                if (!validador.Validar()) {
                    Dialogs().Error(validador.MsgErro());
                    EdtEAN13->selectAll();
                    EdtEAN13->setFocus();
                    return false;
                }
            }
        }
        return true;
    }
    // Product 42 gets "0000000000042", its id padded to 13 digits. Left again later, the box
    // passes because the number equals the id.
    if (gGerarGTIN == QLatin1String("S"))
        DmProdutos->CdsProdutosEAN13->SetAsString(QString::number(id).rightJustified(13, QLatin1Char('0')));
    return true;
}

// Works in two steps. A blank code in a row being edited opens the NCM table for a choice, which
// is checked with the FscNCMs1 component; then whatever code the row holds must exist, together
// with its exception, in the data Dados_NCM reads. A row still without a code returns true.
bool TFrmCadProdutos::EdtCodNCMExit()
{
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    if (Editando())
        Q_EMIT cds->UpdatingRecord();
    if (DmProdutos->CdsProdutosCODIGO_NCM->AsString().isEmpty() && Editando()) {
        TFrmTabNCM tabela(this);
        tabela.exec();
        // Kept as variants so that a null goes back as a null; text and integer reads would bring
        // back "" and 0 instead.
        const QVariant codigoAntes = DmProdutos->CdsProdutosCODIGO_NCM->AsVariant();
        const QVariant excecaoAntes = DmProdutos->CdsProdutosEXCECAO_NCM->AsVariant();
        DmProdutos->CdsProdutosCODIGO_NCM->SetAsString(tabela.sCodigo);
        DmProdutos->CdsProdutosEXCECAO_NCM->SetAsInteger(tabela.sExcecao);
        if (!tabela.sCodigo.isEmpty()) {
            // The lookup component may be absent. The code then counts as published here, and the
            // search by Dados_NCM at the end decides.
            TFscNCMs* consulta = DmFsc ? DmFsc->FscNCMs1 : nullptr;
            bool publicado = true;
            try {
                publicado = !consulta || consulta->Validar(tabela.sCodigo);
            } catch (...) {
                // The service failed, not the code: the row goes back to what it was.
                DmProdutos->CdsProdutosCODIGO_NCM->SetAsVariant(codigoAntes);
                DmProdutos->CdsProdutosEXCECAO_NCM->SetAsVariant(excecaoAntes);
                throw;
            }
            if (!publicado) {
                Dialogs().Warning(QStringLiteral("O código NCM informação não possui no cadastro. Verifique!"));
                EdtCodNCM->setFocus();
                return false;
            }
            // Narrows the CEST list to the chosen NCM. When nothing is found for it, the list is
            // loaded as FormShow does, so the combo is not left empty.
            if (!DmProdutos->Dados_Cest(tabela.sCodigo))
                DmProdutos->Dados_Cest(QString());
        }
    }
    const QString codigo = DmProdutos->CdsProdutosCODIGO_NCM->AsString();
    if (codigo.isEmpty())
        return true;
    // Code and exception are searched as a pair, so an existing code with another exception number
    // can still be refused.
    if (DmProdutos->Dados_NCM(codigo, DmProdutos->CdsProdutosEXCECAO_NCM->AsInteger()))
        return true;
    Dialogs().Warning(QStringLiteral("O código NCM informação não possui no cadastro. Verifique!"));
    EdtCodNCM->setFocus();
    return false;
}

// Fills the tax fields from the [TRIBUTOS] section of tributos.ini, so the outcome depends on that
// file and not on the button's caption. The product row stays in edit until the operator confirms
// it, whereas the rate row for the configured state is saved at once.
void TFrmCadProdutos::IsentarTributos()
{
    const TIniFile ini(QStringLiteral("tributos.ini"));
    auto le = [&ini](const char* chave) {
        return ini.ReadString(QStringLiteral("TRIBUTOS"), QString::fromUtf8(chave), QString());
    };
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    if (!Editando())
        cds->Edit();
    // These names serve both as dataset columns and as keys of the ini file. An absent or empty
    // key clears the field to null instead of keeping the old value.
    const char* const colunas[] = { "ALIQUOTA_ICMS", "ALIQUOTA_IPI", "TRIBUTACAO", "ALIQUOTA_PIS", "ALIQUOTA_COFINS",
        "CST_INTERNO", "CFOP_INTERNO", "CST_PIS", "CST_COFINS", "CSOSN_INTERNO" };
    for (const char* coluna : colunas) {
        TField* campo = cds->FieldByName(QString::fromUtf8(coluna));
        const QString valor = le(coluna);
        if (valor.isEmpty())
            campo->Clear();
        else
            campo->SetAsString(valor);
    }
    const QString uf = le("AliquotaUF");
    TClientDataSet* aliq = DmProdutos->CdsProduto_Aliquota;
    // Expects aliq already in edit or insert, since it writes the fields, posts and saves. Keys
    // and columns have different names here, hence the pairs; REDUCAO_BASE is the one key without
    // the "Aliquota" prefix.
    auto preenche = [&] {
        const struct {
            TField* campo;
            const char* chave;
        } valores[] = { { DmProdutos->CdsProduto_AliquotaCST, "AliquotaCST" },
            { DmProdutos->CdsProduto_AliquotaCFOP, "AliquotaCFOP" },
            { DmProdutos->CdsProduto_AliquotaALIQUOTA, "AliquotaALIQUOTA" },
            { DmProdutos->CdsProduto_AliquotaREDUCAO_BASE, "REDUCAO_BASE" },
            { DmProdutos->CdsProduto_AliquotaCSOSN, "AliquotaCSOSN" } };
        for (const auto& v : valores) {
            const QString texto = le(v.chave);
            if (texto.isEmpty())
                v.campo->Clear();
            else
                v.campo->SetAsString(texto);
        }
        aliq->Post();
        GravaAlteracoes(aliq);
    };
    bool achou = false;
    if (aliq->Active()) {
        // There is no early exit: if several rows exist for the state, each gets the values. Every
        // other state is left as it was.
        for (aliq->First(); !aliq->Eof(); aliq->Next()) {
            if (DmProdutos->CdsProduto_AliquotaUF->AsString() != uf)
                continue;
            achou = true;
            aliq->Edit();
            preenche();
        }
    }
    // No row for the state yet, so one is added. A closed dataset is first opened for this
    // product, because Append needs it active.
    if (!achou) {
        if (!aliq->Active())
            DmProdutos->Dados_Produto_Aliquota(DmProdutos->CdsProdutosID->AsInteger(), QString());
        aliq->Append();
        DmProdutos->CdsProduto_AliquotaUF->SetAsString(uf);
        preenche();
    }
}

// Replaces the stock of the product in the current branch with the typed figure; it does not add
// to it. The change is saved straight away, whatever happens later to the product row.
void TFrmCadProdutos::AcertarEstoqueManual()
{
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    if (!cds->Active() || cds->IsEmpty()) {
        Dialogs().Warning(QStringLiteral("É necessário selecionar um produto para atualizar os dados!"));
        return;
    }
    // Starts at "0", which the test below ignores, so pressing OK without typing leaves the stock
    // untouched.
    QString texto = QStringLiteral("0");
    if (!InputQuery(QStringLiteral("Acerto Manual de Estoque"), QStringLiteral("Estoque Atual"), texto))
        return;
    try {
        const double quantidade = StrToFloat(texto);
        const int id = DmProdutos->CdsProdutosID->AsInteger();
        // Dados_Estoque loads the stock row and also tells whether there is one. Without a row
        // nothing is written; creating it is the job of GerarDadosEstoque.
        if (quantidade <= 0 || !DmProdutos->Dados_Estoque(id, gIDEmpresa))
            return;
        TClientDataSet* estoque = DmProdutos->CdsEstoque;
        estoque->Edit();
        DmProdutos->CdsEstoqueQUANTIDADE->SetAsFloat(quantidade);
        estoque->Post();
        GravaAlteracoes(estoque);
        // A row being typed stays as typed: rereading it would drop what is not saved yet.
        if (!Editando())
            DmProdutos->Dados_Produto(id);
        DmProdutos->Dados_Estoque(id, gIDEmpresa);
    } catch (const std::exception&) {
        Dialogs().Warning(QStringLiteral("Erro ao executar comando!!!"));
    }
}

// Creates stock rows with quantity 0 for the current branch. With a product loaded it covers that
// product, and refuses if the row exists; with none loaded it passes id 0, which by the question
// below stands for all products.
void TFrmCadProdutos::GerarDadosEstoque()
{
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    const bool comProduto = cds->Active() && !cds->IsEmpty();
    const int id = comProduto ? DmProdutos->CdsProdutosID->AsInteger() : 0;
    if (comProduto && DmProdutos->Dados_Estoque(id, gIDEmpresa)) {
        Dialogs().Warning(QStringLiteral("Já existe a informação de estoque do produto nesta filial!!"));
        return;
    }
    // The question ends in "Interromper?", so a yes means stop. That is why a confirmed answer
    // returns here, the reverse of the other confirmations in this window.
    if (!comProduto
        && Dialogs().Confirm(QStringLiteral("Será Gerado Informação de estoque para todos os produtos. Interromper?")))
        return;
    CriaEstoqueEmpresa(id, gIDEmpresa, 0);
    if (!comProduto)
        return;
    // A row being typed stays as typed: rereading it would drop what is not saved yet.
    if (!Editando())
        DmProdutos->Dados_Produto(id);
    DmProdutos->Dados_Estoque(id, gIDEmpresa);
}

void TFrmCadProdutos::HabilitaPainelAliquota(bool Habilitar)
{
    PnlAliquota->setEnabled(Habilitar);
}

// Starts a new rate row and leaves it in insert until ConfirmarAliquota or CancelarAliquota ends
// it. The dataset is opened for the current product if it is closed.
void TFrmCadProdutos::InserirAliquota()
{
    TClientDataSet* aliq = DmProdutos->CdsProduto_Aliquota;
    if (!aliq->Active())
        DmProdutos->Dados_Produto_Aliquota(DmProdutos->CdsProdutosID->AsInteger(), QString());
    HabilitaPainelAliquota(true);
    CbxAliqUF->setFocus();
    aliq->Append();
}

void TFrmCadProdutos::EditarAliquota()
{
    TClientDataSet* aliq = DmProdutos->CdsProduto_Aliquota;
    // A double click can come with no row to edit, and Edit on an empty client dataset would start
    // an insert instead.
    if (!aliq->Active() || aliq->IsEmpty())
        return;
    HabilitaPainelAliquota(true);
    aliq->Edit();
    CbxAliqUF->setFocus();
}

// Post ends the editing of the row in memory and GravaAlteracoes then saves it. The state is
// tested because Post raises an error when the dataset is just browsing.
void TFrmCadProdutos::ConfirmarAliquota()
{
    TClientDataSet* aliq = DmProdutos->CdsProduto_Aliquota;
    if (aliq->State() == TDataSetState::dsEdit || aliq->State() == TDataSetState::dsInsert)
        aliq->Post();
    GravaAlteracoes(aliq);
    HabilitaPainelAliquota(false);
    GridAliquotas->setFocus();
}

void TFrmCadProdutos::CancelarAliquota()
{
    // Asked before anything changes: answering no leaves the row in edit and the panel open, with
    // the typed values intact.
    if (!Dialogs().Confirm(QStringLiteral("Confirma o cancelamento deste registro?")))
        return;
    TClientDataSet* aliq = DmProdutos->CdsProduto_Aliquota;
    if (aliq->State() == TDataSetState::dsEdit || aliq->State() == TDataSetState::dsInsert)
        aliq->Cancel();
    HabilitaPainelAliquota(false);
    GridAliquotas->setFocus();
}

void TFrmCadProdutos::DeletarAliquota()
{
    TClientDataSet* aliq = DmProdutos->CdsProduto_Aliquota;
    if (!aliq->Active() || aliq->IsEmpty())
        return;
    if (!Dialogs().Confirm(QStringLiteral("Confirma a exclusão desta aliquota?")))
        return;
    aliq->Delete();
    // The row has already gone from memory, so a failed save has to bring it back. CancelUpdates
    // drops all pending changes of this dataset, not just the deletion.
    if (!GravaAlteracoes(aliq))
        aliq->CancelUpdates();
}

// The suppliers window learns its product from sIDProduto, which must be set before exec().
void TFrmCadProdutos::Fornecedores()
{
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    if (!cds->Active() || cds->IsEmpty())
        return;
    TFrmCadProdFornecedor fornecedores(this);
    fornecedores.sIDProduto = DmProdutos->CdsProdutosID->AsInteger();
    fornecedores.exec();
}

// Opens the components of a composed product and takes their cost as its purchase price. The sale
// price is not worked out again here; that is left to CalcularValores.
void TFrmCadProdutos::Composicao()
{
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    // The product is saved first because the composition is tied to its id. If the save fails the
    // components window does not open.
    if (Editando()) {
        cds->Post();
        if (!GravaAlteracoes(cds))
            return;
    }
    const int id = DmProdutos->CdsProdutosID->AsInteger();
    TFrmProdComposto composicao(this);
    composicao.sIdProduto = id;
    composicao.exec();
    const double custo = RetornaCustoProdComposto(id);
    // A cost of 0 or less leaves the purchase price alone. Otherwise the row goes back to edit, so
    // the new price still has to be confirmed.
    if (custo > 0) {
        if (!Editando())
            cds->Edit();
        DmProdutos->CdsProdutosPRECO_COMPRA->SetAsFloat(custo);
    }
}

// Lets the operator pick another product and loads it in place of the current one, with its stock,
// rates and commission brackets. Closing the list without a pick leaves sIDProd at no positive
// value, and the current row stays.
void TFrmCadProdutos::ActPesquisarExecute()
{
    TFrmProdutos lista(this);
    lista.sApenasConsulta = true;
    lista.exec();
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    bool carrega = lista.sIDProd > 0;
    // What was typed and not saved goes only when the operator agrees to drop it; the row as it
    // was read (or a new one as it started) gives way to the pick.
    if (carrega && ProdutoAlterado()) {
        // The base method is named on purpose: the override in this class would also close the
        // window. If the row is still in edit afterwards, the operator chose to keep it and the
        // pick is dropped.
        TFrmCadPadrao::ActCancelarExecute();
        carrega = !Editando();
    } else if (carrega && Editando()) {
        cds->Cancel();
    }
    if (carrega && DmProdutos->Dados_Produto(lista.sIDProd)) {
        DmProdutos->Dados_Estoque(lista.sIDProd, gIDEmpresa);
        DmProdutos->Dados_Produto_Aliquota(lista.sIDProd, QString());
        // A composed product takes the present cost of its components. The row is put in edit for
        // this, so the price is stored when the operator confirms.
        if (DmProdutos->CdsProdutosTIPOPROD->AsInteger() == 1) {
            const double custo = RetornaCustoProdComposto(lista.sIDProd);
            if (custo > 0) {
                cds->Edit();
                DmProdutos->CdsProdutosPRECO_COMPRA->SetAsFloat(custo);
            }
        }
        DmPelgrum->Dados_TabelaComissao(lista.sIDProd);
        MostraImagem();
        AtualizaAtivoPermanente();
        EdtDescricao->setFocus();
    }
    DmProdutos->Dados_Grupo();
}

// Tells whether the row differs from how it started, by comparing values and not by noting
// keystrokes: a text changed and then typed back counts as unchanged. An edited row is compared
// with its old values, a new one with the snapshot in FNovoProduto.
bool TFrmCadProdutos::ProdutoAlterado()
{
    if (!Editando())
        return false;
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    try {
        Q_EMIT cds->UpdatingRecord();
    } catch (const Exception&) {
        return true; // text a field refuses is still something typed
    }
    // An empty text and no value at all are the same to the operator.
    auto valor = [](const QVariant& v) {
        // Turns an empty text into no value, so a null that became "" is not a change. A null that
        // became 0 still is.
        return !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()) ? QVariant() : v;
    };
    const bool novo = cds->State() == TDataSetState::dsInsert;
    for (int i = 0; i < cds->FieldCount(); ++i) {
        TField* f = cds->Fields(i);
        // Lookup and calculated fields are not stored with the row, so they cannot hold unsaved
        // typing.
        if (f->FieldKind() != TFieldKind::fkData)
            continue;
        // i is the position among all the fields, which is how GuardaNovoProduto stored them. Past
        // the end of the snapshot value() gives an invalid variant, treated as empty.
        const QVariant antes = novo ? FNovoProduto.value(i) : cds->OldValue(f);
        if (valor(antes) != valor(f->Value()))
            return true;
    }
    return false;
}

// Remembers how a new row starts. Call it right after the defaults are set and before the operator
// can type; a later call would hide typed values from ProdutoAlterado. Fields of every kind are
// stored, so that positions match the field index.
void TFrmCadProdutos::GuardaNovoProduto()
{
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    FNovoProduto.clear();
    for (int i = 0; i < cds->FieldCount(); ++i)
        FNovoProduto << cds->Fields(i)->Value();
}

void TFrmCadProdutos::ActIncluirExecute()
{
    PageControl->setCurrentIndex(0);
    TFrmCadPadrao::ActIncluirExecute();
    // Comes after the base method, which starts the new row, so whatever that row begins with is
    // part of the snapshot.
    GuardaNovoProduto();
    DmPelgrum->Dados_TabelaComissao(DmProdutos->CdsProdutosID->AsInteger());
    EdtDescricao->setFocus();
}

// Saves the product and then what depends on it: the stock row of the branch and, for a product
// from an invoice, a rate row. A failed save returns at once, leaving the window open.
void TFrmCadProdutos::ActConfirmarExecute()
{
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    if (Editando())
        cds->Post();
    if (!GravaAlteracoes(cds))
        return;
    // Checked on the saved row. Without a purchase price the window stays open and the steps below
    // do not run.
    if (DmProdutos->CdsProdutosPRECO_COMPRA->IsNull()) {
        Dialogs().Warning(QStringLiteral("É necessário informar um valor para o preço de compra"));
        return;
    }
    const int id = DmProdutos->CdsProdutosID->AsInteger();
    DmPelgrum->GravaPDVNaoSincronizado();
    // A product with no stock in this branch gets a row with quantity 0. Product and stock are
    // then read again so the datasets show what was stored.
    if (!DmProdutos->Dados_Estoque(id, gIDEmpresa)) {
        CriaEstoqueEmpresa(id, gIDEmpresa, 0);
        DmProdutos->Dados_Produto(id);
        DmProdutos->Dados_Estoque(id, gIDEmpresa);
    }
    if (sCadNFe) {
        TClientDataSet* aliq = DmProdutos->CdsProduto_Aliquota;
        if (!aliq->Active())
            DmProdutos->Dados_Produto_Aliquota(id, QString());
        aliq->Append();
        // The id comes from the row just saved, and the state is that of the supplier, taken from
        // the invoice along with CST, CFOP, rate and reduction.
        DmProdutos->CdsProduto_AliquotaIDPRODUTO->SetAsInteger(id);
        DmProdutos->CdsProduto_AliquotaUF->SetAsString(xUF_Fornec);
        DmProdutos->CdsProduto_AliquotaCST->SetAsString(xCST_INTERNO);
        DmProdutos->CdsProduto_AliquotaCFOP->SetAsString(xCFOP_INTERNO);
        DmProdutos->CdsProduto_AliquotaALIQUOTA->SetAsFloat(xALIQUOTA_ICMS);
        DmProdutos->CdsProduto_AliquotaREDUCAO_BASE->SetAsFloat(xREDUCAO_BASE);
        aliq->Post();
        GravaAlteracoes(aliq);
    }
    // Leaves the id for the caller, who may have opened the window with no product. accept() then
    // leads to done().
    sIDProduto = id;
    accept();
}

void TFrmCadProdutos::ActCancelarExecute()
{
    TFrmCadPadrao::ActCancelarExecute();
    // Closing a visible dialog goes through reject() to done(), so the datasets are closed on this
    // path too.
    close();
}

// accept(), reject() and closing the window all end here, which makes it the one place to release
// the datasets.
void TFrmCadProdutos::done(int r)
{
    TFrmCadPadrao::done(r);
    TClientDataSet* cds = DmProdutos->CdsProdutos;
    // The id is read before the loop below, since a closed dataset has no current row to read it
    // from.
    if (cds->Active() && !cds->IsEmpty())
        sIDProduto = DmProdutos->CdsProdutosID->AsInteger();
    for (TClientDataSet* c : { cds, DmProdutos->CdsGrupo, DmProdutos->CdsSubGrupo, DmPelgrum->CdsTabelaComissao,
             DmProdutos->CdsProduto_Aliquota, DmPelgrum->CdsCFOP, DmPelgrum->CdsCST, DmClientes->CdsUF,
             DmProdutos->CdsNCM })
        c->Close();
}

bool TFrmCadProdutos::eventFilter(QObject* watched, QEvent* event)
{
    // The visibility test keeps the checks from running when focus is lost because the window is
    // going away. Their result is not used: a failed check moves the focus back by itself and the
    // event goes on to the base class.
    if (isVisible() && SaidaPeloOperador(event)) {
        if (watched == EdtEAN13)
            RunGuarded([this] { EdtEAN13Exit(); });
        else if (watched == EdtCodNCM)
            RunGuarded([this] { EdtCodNCMExit(); });
    }
    // Enter in "Aliq.S.Simples" goes to "Calcular Valores".
    if (watched == EdtAliqSimples && event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            BtnCalcular->setFocus();
            // Returning true swallows the key. Passed on, Enter could also be handled as a Tab and
            // move the focus a second time.
            return true;
        }
    }
    return TFrmCadPadrao::eventFilter(watched, event);
}
