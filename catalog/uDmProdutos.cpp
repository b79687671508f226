/*
 * Builds the product datasets with their typed fields, loads them through a family of openers, and
 * fills in keys, defaults and derived values as rows are inserted and posted. An opener sets the
 * statement with PreparaTrio, binds its parameters by name and returns what AbreTrio reports, in
 * that order. The current row of CdsProdutos is shared state: the handlers for new tax rates,
 * components and supplier rows copy its ID, so the product has to be positioned first. Moving
 * through CdsGrupo reloads CdsSubGrupo in the same way. CdsProdutos and CdsProdutos2 share one
 * query and provider, so opening either replaces the statement behind both.
 */
#include "catalog/uDmProdutos.h"

#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/sys/Exceptions.h"

// The constructor does not set this pointer, so code that may run before the module exists tests
// it for null first.
TDmProdutos* DmProdutos = nullptr;

namespace {

// Serves the Produtos and Tabela datasets at creation and Dados_Produto by id. The name pID must
// stay the same as the one that opener binds.
const QStringList cSqlProdutoPorID { QStringLiteral("select * from produtos"),
    QStringLiteral("where produtos.id = :pID") };

} // namespace

// The order matters: AjustaMascaras dereferences field pointers that are null until
// CriaDadosProdutos has run.
TDmProdutos::TDmProdutos(TComponent* AOwner)
    : TComponent(AOwner)
{
    setObjectName("DmProdutos");
    CriaDadosProdutos();
    CriaDadosEstoque();
    AjustaMascaras();
}

// Nothing is deleted by hand: the datasets are created with this module as their owner.
TDmProdutos::~TDmProdutos() = default;

// Works in three passes that depend on each other: the datasets come first, because CriaTrio fills
// the Qry, Dsp and Cds pointers; then the fields, which attach to those datasets; then the event
// handlers, which dereference the fields. A new table needs its step in each pass it uses.
void TDmProdutos::CriaDadosProdutos()
{
    CriaTrio(this, QStringLiteral("Produtos"), QStringLiteral("PRODUTOS"), cSqlProdutoPorID, QryProdutos, DspProdutos,
        CdsProdutos);
    // A second client on the provider of CdsProdutos, so it has no query of its own. It gets
    // neither persistent fields nor event handlers here: rows inserted through it would receive no
    // key, defaults or MD5.
    CdsProdutos2 = new TClientDataSet(this);
    CdsProdutos2->SetName(QStringLiteral("CdsProdutos2"));
    CdsProdutos2->SetProvider(DspProdutos);
    // A narrow column list instead of select *, for listing the whole table. The twelve columns
    // match the twelve CdsProdutoAux fields created below; a field added there needs its column
    // here too.
    CriaTrio(this, QStringLiteral("ProdutoAux"), QStringLiteral("PRODUTOS"),
        { QStringLiteral("select produtos.id,produtos.descricao,produtos.unidade,produtos.grupo,"),
            QStringLiteral("produtos.aliquota_icms,produtos.preco_venda,produtos.margem_lucro,"),
            QStringLiteral("produtos.TIPO_PRODUTO,produtos.tipoprod,produtos.preco_compra,"),
            QStringLiteral("produtos.ippt,produtos.iat"), QStringLiteral("from produtos"),
            QStringLiteral("order by produtos.descricao") },
        QryProdutoAux, DspProdutoAux, CdsProdutoAux);
    CriaTrio(
        this, QStringLiteral("Tabela"), QStringLiteral("PRODUTOS"), cSqlProdutoPorID, QryTabela, DspTabela, CdsTabela);
    CriaTrio(this, QStringLiteral("Grupo"), QStringLiteral("GRUPO"),
        { QStringLiteral("select * from grupo"), QStringLiteral("order by grupo.descricao") }, QryGrupo, DspGrupo,
        CdsGrupo);
    // The parameter pID is the group's id here, not the subgroup's.
    CriaTrio(this, QStringLiteral("SubGrupo"), QStringLiteral("SUBGRUPO"),
        { QStringLiteral("select * from subgrupo"), QStringLiteral("where idgrupo = :pID") }, QrySubGrupo, DspSubGrupo,
        CdsSubGrupo);
    // A starting statement: both Dados_NCM overloads replace it with their own text.
    CriaTrio(this, QStringLiteral("NCM"), QStringLiteral("NCM"),
        { QStringLiteral("select * from NCM"), QStringLiteral("where NCM.codigo = :pCodigo") }, QryNCM, DspNCM, CdsNCM);
    // Dados_Cest replaces this text with a prefix search before it opens the dataset.
    CriaTrio(this, QStringLiteral("Cest"), QStringLiteral("TAB_CEST"),
        { QStringLiteral("select * from tab_cest c"), QStringLiteral("where c.ncm like '%'") }, QryCest, DspCest,
        CdsCest);
    CriaTrio(this, QStringLiteral("CSTPisCofins"), QStringLiteral("CST_PIS_COFINS"),
        { QStringLiteral("select * from cst_pis_cofins") }, QryCSTPisCofins, DspCSTPisCofins, CdsCSTPisCofins);
    CriaTrio(this, QStringLiteral("Produto_Aliquota"), QStringLiteral("PRODUTO_ALIQUOTA"),
        { QStringLiteral("select * from produto_aliquota"), QStringLiteral("where produto_aliquota.idproduto = :pID") },
        QryProduto_Aliquota, DspProduto_Aliquota, CdsProduto_Aliquota);
    // The id column holds the composite product's id, not a key of the row, so one pID brings all
    // the components of that product.
    CriaTrio(this, QStringLiteral("ProdutoComposto"), QStringLiteral("PRODUTO_COMPOSTO"),
        { QStringLiteral("select * from produto_composto"), QStringLiteral("where produto_composto.id = :pID") },
        QryProdutoComposto, DspProdutoComposto, CdsProdutoComposto);
    CriaTrio(this, QStringLiteral("ProdutoCor"), QStringLiteral("PRODUTO_CORES"),
        { QStringLiteral("select * from produto_cores p"), QStringLiteral("order by p.nome") }, QryProdutoCor,
        DspProdutoCor, CdsProdutoCor);
    CriaTrio(this, QStringLiteral("ProdutoTamanho"), QStringLiteral("PRODUTO_TAMANHO"),
        { QStringLiteral("select * from produto_tamanho p"), QStringLiteral("order by p.numero") }, QryProdutoTamanho,
        DspProdutoTamanho, CdsProdutoTamanho);
    // The parameter is called pIDProd here, unlike the pID of the neighbouring statements;
    // Dados_ProdFornecedor binds it by that name.
    CriaTrio(this, QStringLiteral("ProdutoFornecedor"), QStringLiteral("PRODUTO_FORNECEDOR"),
        { QStringLiteral("Select * from produto_fornecedor"),
            QStringLiteral("where produto_fornecedor.idProduto = :pIDProd") },
        QryProdutoFornecedor, DspProdutoFornecedor, CdsProdutoFornecedor);

    // PRODUTOS
    CdsProdutosID = Campo<TIntegerField>(CdsProdutos, "ID", 0, true);
    // The third argument is the text width and the fourth marks the field as required. Of the
    // required product fields, CdsProdutosNewRecord fills all but DESCRICAO and CODIGO_NCM, so
    // those two must be entered before a new product can be posted.
    CdsProdutosDESCRICAO = Campo<TStringField>(CdsProdutos, "DESCRICAO", 90, true);
    CdsProdutosREFERENCIA = Campo<TStringField>(CdsProdutos, "REFERENCIA", 20);
    // Wide enough for the 13-digit code that CdsProdutosBeforePost builds when this is left empty.
    CdsProdutosEAN13 = Campo<TStringField>(CdsProdutos, "EAN13", 14);
    CdsProdutosDUN14 = Campo<TStringField>(CdsProdutos, "DUN14", 14);
    CdsProdutosGRUPO = Campo<TIntegerField>(CdsProdutos, "GRUPO");
    CdsProdutosSUBGRUPO = Campo<TIntegerField>(CdsProdutos, "SUBGRUPO");
    CdsProdutosUNIDADE = Campo<TStringField>(CdsProdutos, "UNIDADE", 3);
    CdsProdutosQUANT_CAIXA = Campo<TFloatField>(CdsProdutos, "QUANT_CAIXA");
    CdsProdutosALIQUOTA_ICMS = Campo<TFloatField>(CdsProdutos, "ALIQUOTA_ICMS");
    CdsProdutosALIQUOTA_IPI = Campo<TFloatField>(CdsProdutos, "ALIQUOTA_IPI");
    CdsProdutosESTOQUE = Campo<TFloatField>(CdsProdutos, "ESTOQUE");
    CdsProdutosPRECO_COMPRA = Campo<TFloatField>(CdsProdutos, "PRECO_COMPRA");
    CdsProdutosPRECO_VENDA = Campo<TFloatField>(CdsProdutos, "PRECO_VENDA");
    // TIPOPROD and TIPO_PRODUTO, a few lines below, are two separate columns. Both start at 0 on a
    // new product, so a mix-up does not show at once.
    CdsProdutosTIPOPROD = Campo<TIntegerField>(CdsProdutos, "TIPOPROD");
    CdsProdutosPERC_DESC = Campo<TFloatField>(CdsProdutos, "PERC_DESC");
    CdsProdutosPERC_COM = Campo<TFloatField>(CdsProdutos, "PERC_COM");
    CdsProdutosATIVO = Campo<TStringField>(CdsProdutos, "ATIVO", 1, true);
    CdsProdutosTIPO_PRODUTO = Campo<TIntegerField>(CdsProdutos, "TIPO_PRODUTO");
    CdsProdutosMARGEM_LUCRO = Campo<TFloatField>(CdsProdutos, "MARGEM_LUCRO");
    CdsProdutosCONTROLAR_ESTOQUE = Campo<TStringField>(CdsProdutos, "CONTROLAR_ESTOQUE", 1);
    CdsProdutosTRIBUTACAO = Campo<TIntegerField>(CdsProdutos, "TRIBUTACAO");
    CdsProdutosFRACIONADO = Campo<TStringField>(CdsProdutos, "FRACIONADO", 1);
    CdsProdutosCODIGO_NCM = Campo<TStringField>(CdsProdutos, "CODIGO_NCM", 8, true);
    CdsProdutosREDUCAO_BASE = Campo<TFloatField>(CdsProdutos, "REDUCAO_BASE");
    CdsProdutosEDITA_DESC_PED = Campo<TStringField>(CdsProdutos, "EDITA_DESC_PED", 1, true);
    // Holds the 32 hexadecimal digits of an MD5, written by CdsProdutosBeforePost on each post
    // through CdsProdutos.
    CdsProdutosMD5REGISTRO = Campo<TStringField>(CdsProdutos, "MD5REGISTRO", 32);
    CdsProdutosGARANTIA = Campo<TStringField>(CdsProdutos, "GARANTIA", 1);
    CdsProdutosGARANTIA_MESES = Campo<TIntegerField>(CdsProdutos, "GARANTIA_MESES");
    CdsProdutosDATA_ESTOQUE = Campo<TSQLTimeStampField>(CdsProdutos, "DATA_ESTOQUE");
    CdsProdutosHORA_ESTOQUE = Campo<TSQLTimeStampField>(CdsProdutos, "HORA_ESTOQUE");
    CdsProdutosCOMBUSTIVEL = Campo<TStringField>(CdsProdutos, "COMBUSTIVEL", 1);
    CdsProdutosIPPT = Campo<TStringField>(CdsProdutos, "IPPT", 1);
    CdsProdutosIAT = Campo<TStringField>(CdsProdutos, "IAT", 1);
    CdsProdutosMVA = Campo<TFloatField>(CdsProdutos, "MVA");
    CdsProdutosALIQUOTA_PIS = Campo<TFloatField>(CdsProdutos, "ALIQUOTA_PIS");
    CdsProdutosALIQUOTA_COFINS = Campo<TFloatField>(CdsProdutos, "ALIQUOTA_COFINS");
    CdsProdutosSINCRONIZADO = Campo<TStringField>(CdsProdutos, "SINCRONIZADO", 1);
    // Together with CODIGO_NCM this forms the pair of values by which Dados_NCM finds one NCM row.
    CdsProdutosEXCECAO_NCM = Campo<TIntegerField>(CdsProdutos, "EXCECAO_NCM");
    CdsProdutosINDICEA = Campo<TStringField>(CdsProdutos, "INDICEA", 4);
    CdsProdutosCST_INTERNO = Campo<TStringField>(CdsProdutos, "CST_INTERNO", 3);
    CdsProdutosCFOP_INTERNO = Campo<TStringField>(CdsProdutos, "CFOP_INTERNO", 4);
    CdsProdutosCSOSN_INTERNO = Campo<TStringField>(CdsProdutos, "CSOSN_INTERNO", 3);
    CdsProdutosBENS_CONSUMO = Campo<TStringField>(CdsProdutos, "BENS_CONSUMO", 1, true);
    CdsProdutosPROD_COMPONENTE = Campo<TStringField>(CdsProdutos, "PROD_COMPONENTE", 1, true);
    CdsProdutosIDPRODPRINCIPAL = Campo<TIntegerField>(CdsProdutos, "IDPRODPRINCIPAL");
    CdsProdutosPROD_FINALIDADE = Campo<TStringField>(CdsProdutos, "PROD_FINALIDADE", 250);
    CdsProdutosVIDAUTIL_MESES = Campo<TIntegerField>(CdsProdutos, "VIDAUTIL_MESES");
    CdsProdutosCOD_CEST = Campo<TStringField>(CdsProdutos, "COD_CEST", 7);
    CdsProdutosPESAVEL = Campo<TStringField>(CdsProdutos, "PESAVEL", 1);
    CdsProdutosCST_PIS = Campo<TStringField>(CdsProdutos, "CST_PIS", 2);
    CdsProdutosCST_COFINS = Campo<TStringField>(CdsProdutos, "CST_COFINS", 2);
    CdsProdutosDT_INI_PROMO = Campo<TDateField>(CdsProdutos, "DT_INI_PROMO");
    CdsProdutosDT_FIM_PROMO = Campo<TDateField>(CdsProdutos, "DT_FIM_PROMO");
    CdsProdutosPRECO_PROMOCAO = Campo<TFloatField>(CdsProdutos, "PRECO_PROMOCAO");
    CdsProdutosID_COR = Campo<TIntegerField>(CdsProdutos, "ID_COR");
    CdsProdutosID_TAMANHO = Campo<TIntegerField>(CdsProdutos, "ID_TAMANHO");
    CdsProdutosPATH_IMAGEM = Campo<TStringField>(CdsProdutos, "PATH_IMAGEM", 512);
    CdsProdutosFRETE = Campo<TFloatField>(CdsProdutos, "FRETE");
    CdsProdutosCUSTO_OPER = Campo<TFloatField>(CdsProdutos, "CUSTO_OPER");
    CdsProdutosOUTRAS_DESP = Campo<TFloatField>(CdsProdutos, "OUTRAS_DESP");
    CdsProdutosALIQ_SSIMPLES = Campo<TFloatField>(CdsProdutos, "ALIQ_SSIMPLES");
    CdsProdutosA_GRANEL = Campo<TStringField>(CdsProdutos, "A_GRANEL", 1, true);
    CdsProdutosITEM_A_COMPOR = Campo<TStringField>(CdsProdutos, "ITEM_A_COMPOR", 1, true);
    // PRODUTOS
    CdsProdutoAuxID = Campo<TIntegerField>(CdsProdutoAux, "ID", 0, true);
    // Not required here, though it is in CdsProdutos: the same column can carry different rules in
    // the two datasets.
    CdsProdutoAuxDESCRICAO = Campo<TStringField>(CdsProdutoAux, "DESCRICAO", 90);
    CdsProdutoAuxUNIDADE = Campo<TStringField>(CdsProdutoAux, "UNIDADE", 3);
    CdsProdutoAuxGRUPO = Campo<TIntegerField>(CdsProdutoAux, "GRUPO");
    CdsProdutoAuxALIQUOTA_ICMS = Campo<TFloatField>(CdsProdutoAux, "ALIQUOTA_ICMS");
    CdsProdutoAuxPRECO_VENDA = Campo<TFloatField>(CdsProdutoAux, "PRECO_VENDA");
    CdsProdutoAuxMARGEM_LUCRO = Campo<TFloatField>(CdsProdutoAux, "MARGEM_LUCRO");
    CdsProdutoAuxTIPO_PRODUTO = Campo<TIntegerField>(CdsProdutoAux, "TIPO_PRODUTO");
    CdsProdutoAuxTIPOPROD = Campo<TIntegerField>(CdsProdutoAux, "TIPOPROD");
    CdsProdutoAuxPRECO_COMPRA = Campo<TFloatField>(CdsProdutoAux, "PRECO_COMPRA");
    CdsProdutoAuxIPPT = Campo<TStringField>(CdsProdutoAux, "IPPT", 1);
    CdsProdutoAuxIAT = Campo<TStringField>(CdsProdutoAux, "IAT", 1);
    // GRUPO
    CdsGrupoID = Campo<TIntegerField>(CdsGrupo, "ID", 0, true);
    CdsGrupoDESCRICAO = Campo<TStringField>(CdsGrupo, "DESCRICAO", 20);
    CdsGrupoATIVO = Campo<TStringField>(CdsGrupo, "ATIVO", 1);
    CdsGrupoATIVO_VENDA = Campo<TStringField>(CdsGrupo, "ATIVO_VENDA", 1);
    // SUBGRUPO
    CdsSubGrupoID = Campo<TIntegerField>(CdsSubGrupo, "ID", 0, true);
    CdsSubGrupoIDGRUPO = Campo<TIntegerField>(CdsSubGrupo, "IDGRUPO");
    CdsSubGrupoDESCRICAO = Campo<TStringField>(CdsSubGrupo, "DESCRICAO", 20);
    CdsSubGrupoATIVO = Campo<TStringField>(CdsSubGrupo, "ATIVO", 1);
    CdsSubGrupoTIPO = Campo<TIntegerField>(CdsSubGrupo, "TIPO");
    // NCM
    CdsNCMCODIGO = Campo<TStringField>(CdsNCM, "CODIGO", 10, true);
    // Required along with CODIGO, since one code may appear under several exceptions.
    // CdsNCMNewRecord starts it at 0.
    CdsNCMEXCECAO = Campo<TIntegerField>(CdsNCM, "EXCECAO", 0, true);
    CdsNCMTABELA = Campo<TIntegerField>(CdsNCM, "TABELA");
    CdsNCMALIQ_NACIONAL = Campo<TFloatField>(CdsNCM, "ALIQ_NACIONAL");
    CdsNCMALIQ_IMPORTACAO = Campo<TFloatField>(CdsNCM, "ALIQ_IMPORTACAO");
    CdsNCMALIQ_ESTADUAL = Campo<TFloatField>(CdsNCM, "ALIQ_ESTADUAL");
    CdsNCMALIQ_MUNICIPAL = Campo<TFloatField>(CdsNCM, "ALIQ_MUNICIPAL");
    CdsNCMDESCRICAO = Campo<TStringField>(CdsNCM, "DESCRICAO", 512);
    CdsNCMVIGENCIAINICIO = Campo<TDateField>(CdsNCM, "VIGENCIAINICIO");
    CdsNCMVIGENCIAFIM = Campo<TDateField>(CdsNCM, "VIGENCIAFIM");
    CdsNCMCHAVE = Campo<TStringField>(CdsNCM, "CHAVE", 6);
    CdsNCMVERSAO = Campo<TStringField>(CdsNCM, "VERSAO", 6);
    CdsNCMFONTE = Campo<TStringField>(CdsNCM, "FONTE", 34);
    // TAB_CEST
    CdsCestCEST = Campo<TStringField>(CdsCest, "CEST", 7);
    CdsCestNCM = Campo<TStringField>(CdsCest, "NCM", 8);
    CdsCestDESCRICAO = Campo<TStringField>(CdsCest, "DESCRICAO", 200);
    // CST_PIS_COFINS (read only)
    CdsCSTPisCofinsCOD_CST_PIS_COFINS = Campo<TStringField>(CdsCSTPisCofins, "COD_CST_PIS_COFINS", 2);
    CdsCSTPisCofinsDESCRICAO = Campo<TStringField>(CdsCSTPisCofins, "DESCRICAO", 150);
    // PRODUTO_ALIQUOTA
    CdsProduto_AliquotaID = Campo<TIntegerField>(CdsProduto_Aliquota, "ID", 0, true);
    CdsProduto_AliquotaIDPRODUTO = Campo<TIntegerField>(CdsProduto_Aliquota, "IDPRODUTO");
    CdsProduto_AliquotaUF = Campo<TStringField>(CdsProduto_Aliquota, "UF", 2);
    CdsProduto_AliquotaCST = Campo<TStringField>(CdsProduto_Aliquota, "CST", 3);
    CdsProduto_AliquotaCFOP = Campo<TStringField>(CdsProduto_Aliquota, "CFOP", 4);
    CdsProduto_AliquotaALIQUOTA = Campo<TFloatField>(CdsProduto_Aliquota, "ALIQUOTA");
    CdsProduto_AliquotaREDUCAO_BASE = Campo<TFloatField>(CdsProduto_Aliquota, "REDUCAO_BASE");
    CdsProduto_AliquotaCSOSN = Campo<TStringField>(CdsProduto_Aliquota, "CSOSN", 3);
    // PRODUTO_COMPOSTO
    CdsProdutoCompostoID = Campo<TIntegerField>(CdsProdutoComposto, "ID", 0, true);
    // Names the component, while ID names the composite product. CdsProdutoCompostoNewRecord fills
    // ID but not this one, so a new row starts without it.
    CdsProdutoCompostoID_PRODUTO = Campo<TIntegerField>(CdsProdutoComposto, "ID_PRODUTO", 0, true);
    CdsProdutoCompostoQUANTIDADE = Campo<TFloatField>(CdsProdutoComposto, "QUANTIDADE");
    CdsProdutoCompostoDESCRICAO = Campo<TStringField>(CdsProdutoComposto, "DESCRICAO", 50);
    CdsProdutoCompostoUNIDADE = Campo<TStringField>(CdsProdutoComposto, "UNIDADE", 3);
    CdsProdutoCompostoVALOR = Campo<TFloatField>(CdsProdutoComposto, "VALOR");
    // PRODUTO_CORES
    CdsProdutoCorID = Campo<TIntegerField>(CdsProdutoCor, "ID", 0, true);
    CdsProdutoCorNOME = Campo<TStringField>(CdsProdutoCor, "NOME", 30);
    // PRODUTO_TAMANHO
    CdsProdutoTamanhoID = Campo<TIntegerField>(CdsProdutoTamanho, "ID", 0, true);
    // A number separate from the ID: Dados_ProdTamanho lists the sizes by it, and a new size is
    // given the next one.
    CdsProdutoTamanhoNUMERO = Campo<TIntegerField>(CdsProdutoTamanho, "NUMERO");
    CdsProdutoTamanhoMETRAGEM = Campo<TFloatField>(CdsProdutoTamanho, "METRAGEM");
    // PRODUTO_FORNECEDOR
    CdsProdutoFornecedorID = Campo<TIntegerField>(CdsProdutoFornecedor, "ID", 0, true);
    CdsProdutoFornecedorIDPRODUTO = Campo<TIntegerField>(CdsProdutoFornecedor, "IDPRODUTO");
    CdsProdutoFornecedorIDFORNECEDOR = Campo<TIntegerField>(CdsProdutoFornecedor, "IDFORNECEDOR");
    // A copy of the contact's name kept in the row; CdsProdutoFornecedorBeforePost renews it from
    // IDFORNECEDOR.
    CdsProdutoFornecedorNOME_FORNECEDOR = Campo<TStringField>(CdsProdutoFornecedor, "NOME_FORNECEDOR", 50);
    CdsProdutoFornecedorVALOR_COMPRA = Campo<TFloatField>(CdsProdutoFornecedor, "VALOR_COMPRA");
    CdsProdutoFornecedorDATA_ULTCOMPRA = Campo<TSQLTimeStampField>(CdsProdutoFornecedor, "DATA_ULTCOMPRA");
    // From here on the handlers are wired. They capture this, so the datasets must not fire events
    // once the module is gone.
    CdsProdutos->OnNewRecord = [this](TDataSet* ds) { CdsProdutosNewRecord(ds); };
    CdsProdutos->BeforePost = [this](TDataSet* ds) { CdsProdutosBeforePost(ds); };
    CdsProdutos->AfterScroll = [this](TDataSet* ds) { CdsProdutosAfterScroll(ds); };
    CdsGrupo->OnNewRecord = [this](TDataSet* ds) { CdsGrupoNewRecord(ds); };
    // Also fires when the group list is opened, so the subgroups of the first group are loaded
    // without a separate call.
    CdsGrupo->AfterScroll = [this](TDataSet* ds) { CdsGrupoAfterScroll(ds); };
    CdsSubGrupo->OnNewRecord = [this](TDataSet* ds) { CdsSubGrupoNewRecord(ds); };
    CdsNCM->OnNewRecord = [this](TDataSet* ds) { CdsNCMNewRecord(ds); };
    CdsProduto_Aliquota->OnNewRecord = [this](TDataSet* ds) { CdsProduto_AliquotaNewRecord(ds); };
    CdsProdutoComposto->OnNewRecord = [this](TDataSet* ds) { CdsProdutoCompostoNewRecord(ds); };
    // The composite-product rule lives with the main data module's master data.
    CdsProdutoComposto->BeforePost = [](TDataSet* ds) {
        // Without the main module the component row is posted with no rule applied.
        if (DmPelgrum)
            DmPelgrum->ProdutoCompostoBeforePost(ds);
    };
    CdsProdutoCor->OnNewRecord = [this](TDataSet* ds) { CdsProdutoCorNewRecord(ds); };
    CdsProdutoTamanho->OnNewRecord = [this](TDataSet* ds) { CdsProdutoTamanhoNewRecord(ds); };
    CdsProdutoFornecedor->OnNewRecord = [this](TDataSet* ds) { CdsProdutoFornecedorNewRecord(ds); };
    CdsProdutoFornecedor->BeforePost = [this](TDataSet* ds) { CdsProdutoFornecedorBeforePost(ds); };
}

// Called from the constructor, so the money mask is the one known at that moment. If PAFECF is not
// loaded by then, the money fields receive an empty format.
void TDmProdutos::AjustaMascaras()
{
    // The terminal's money mask, once the main data module has read the terminal file.
    const QString dinheiro = DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->MascaraDinheiroTela() : QString();
    // The flag decides whether the format also applies while typing; fields passed with false get
    // the format for display alone.
    const auto formata = [](std::initializer_list<TField*> campos, const QString& formato, bool edicao) {
        for (TField* campo : campos) {
            campo->SetDisplayFormat(formato);
            if (edicao)
                campo->SetEditFormat(formato);
        }
    };
    // VALOR of a component shares the money mask because it is edited as an amount, like the two
    // product prices.
    formata({ CdsProdutosPRECO_COMPRA, CdsProdutosPRECO_VENDA, CdsProdutoCompostoVALOR }, dinheiro, true);
    // These amounts get the mask for display but no edit format.
    formata({ CdsProdutoAuxPRECO_VENDA, CdsProdutoAuxPRECO_COMPRA, CdsProdutoFornecedorVALOR_COMPRA }, dinheiro, false);
    // Two forced decimals with thousands grouping: 1234.5 shows as 1,234.50, with the separators
    // of the regional settings.
    formata({ CdsProdutosALIQUOTA_ICMS, CdsProdutosALIQUOTA_IPI, CdsProdutosMARGEM_LUCRO, CdsProdutosREDUCAO_BASE,
                CdsProdutosFRETE, CdsProdutosOUTRAS_DESP, CdsProdutosCUSTO_OPER, CdsProdutosALIQ_SSIMPLES,
                CdsProdutoTamanhoMETRAGEM },
        QStringLiteral("##,##0.00"), true);
    formata({ CdsProdutoAuxMARGEM_LUCRO }, QStringLiteral("##,##0.00"), false);
    // Three decimals, so that fractional quantities stay visible: 0.5 shows as 0.500.
    formata({ CdsProdutoCompostoQUANTIDADE }, QStringLiteral("###,###,###0.000"), true);
    // In this mask the 9s are optional digits and the 0s required ones, so the year needs all
    // four. The 1 keeps the slashes in the text handed to the field, and the last part makes a
    // space the blank character.
    CdsProdutoFornecedorDATA_ULTCOMPRA->SetEditMask(QStringLiteral("!99/99/0000;1; "));
    CdsProdutoFornecedorDATA_ULTCOMPRA->SetDisplayFormat(QStringLiteral("dd/mm/yyyy"));
}

// ---- Openers ----

bool TDmProdutos::Dados_Produto(const QString& fEAN13)
{
    // Typed wide, so that a longer scanned text is simply not found.
    PreparaTrio(CdsProdutos, QryProdutos,
        { QStringLiteral("select * from produtos"),
            QStringLiteral("where produtos.EAN13 = cast(:pEAN13 as varchar(1000))") });
    // The parameter belongs to the statement just set, so binding has to come after PreparaTrio
    // and before AbreTrio. The same holds for the other openers with parameters.
    CdsProdutos->Params().ParamByName(QStringLiteral("pEAN13"))->SetAsString(fEAN13);
    return AbreTrio(CdsProdutos);
}

bool TDmProdutos::Dados_Produto(int fID)
{
    // The text is passed again because the other openers of CdsProdutos leave their own statement
    // in the shared query.
    PreparaTrio(CdsProdutos, QryProdutos, cSqlProdutoPorID);
    CdsProdutos->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    return AbreTrio(CdsProdutos);
}

bool TDmProdutos::Dados_Produto()
{
    // There is no order by, so the database decides which product comes first and becomes the
    // current one. Callers that need a given product should use the opener by id.
    PreparaTrio(CdsProdutos, QryProdutos, { QStringLiteral("select * from produtos") });
    return AbreTrio(CdsProdutos);
}

bool TDmProdutos::Dados_Produto3(const QString& fEAN13, const QString& pID)
{
    // The id comes as text from the caller: it is bound as a number, never pasted into the SQL.
    int id = 0;
    // Conversion comes before the dataset is touched, so a bad id leaves the previously opened
    // product in place. An empty pID skips it and searches by bar code alone.
    if (!pID.isEmpty()) {
        bool ok = false;
        // Surrounding spaces are accepted, so " 12 " gives 12. Text such as "12a", spaces alone or
        // a number beyond the int range fails and raises the exception.
        id = pID.trimmed().toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(pID));
    }
    QStringList sql { QStringLiteral("select * from produtos") };
    // With an id, both conditions must hold: the right id with another bar code finds nothing.
    sql << (pID.isEmpty()
            ? QStringLiteral("where produtos.EAN13 = cast(:pEAN13 as varchar(1000))")
            : QStringLiteral("where produtos.EAN13 = cast(:pEAN13 as varchar(1000)) and produtos.ID = :pID"));
    PreparaTrio(CdsProdutos, QryProdutos, sql);
    CdsProdutos->Params().ParamByName(QStringLiteral("pEAN13"))->SetAsString(fEAN13);
    // Repeats the test that chose the where clause, because :pID exists only in the longer
    // statement.
    if (!pID.isEmpty())
        CdsProdutos->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(id);
    return AbreTrio(CdsProdutos);
}

bool TDmProdutos::Dados_ProdutoPosto()
{
    // Relies on 'S' in COMBUSTIVEL; a new product starts with 'N' and so stays out until it is
    // marked.
    PreparaTrio(CdsProdutos, QryProdutos,
        { QStringLiteral("select * from produtos"), QStringLiteral("where produtos.combustivel = 'S'") });
    return AbreTrio(CdsProdutos);
}

// Loads CdsProdutos2 through the query that CdsProdutos also uses. The openers of CdsProdutos set
// their own text each time, so they do not depend on what this one leaves behind.
bool TDmProdutos::Dados_Produto2(TDateTime pDatai, TDateTime pDataf, bool ApenasProdMovto)
{
    CdsProdutos2->Close();
    // Casting data_entrega to a date drops its time, so an order delivered at 18:00 on pDataf
    // still counts. The joins yield a row per order item: a product found in three confirmed items
    // comes three times. Taking p.* keeps the same columns as the other branch. A pDatai later
    // than pDataf gives no rows.
    if (ApenasProdMovto) {
        // The days and the company are bound: written into the text they would depend on the
        // regional date format.
        PreparaTrio(CdsProdutos2, QryProdutos,
            { QStringLiteral("select p.* from pedido n"),
                QStringLiteral("inner join pedido_itens i on n.id = i.idpedido"),
                QStringLiteral("inner join produtos p on i.idproduto = p.id"),
                QStringLiteral("where cast(n.data_entrega as date) between :pDatai and :pDataf"),
                QStringLiteral("and n.idempresa = :pIDEmpresa"), QStringLiteral("and n.confirmada = 'S'") });
        TParams& p = CdsProdutos2->Params();
        p.ParamByName(QStringLiteral("pDatai"))->SetAsDate(pDatai);
        p.ParamByName(QStringLiteral("pDataf"))->SetAsDate(pDataf);
        // The company is read at the moment of the call; after a change of company the dataset has
        // to be opened again.
        p.ParamByName(QStringLiteral("pIDEmpresa"))->SetAsInteger(gIDEmpresa);
    } else {
        // Here both dates and the company are ignored.
        PreparaTrio(CdsProdutos2, QryProdutos, { QStringLiteral("select * from produtos") });
    }
    return AbreTrio(CdsProdutos2);
}

bool TDmProdutos::Dados_ProdutoAux()
{
    // No statement is passed: the one given to CriaTrio applies, already sorted by description.
    // The other openers that call PreparaTrio with two arguments work the same way.
    PreparaTrio(CdsProdutoAux, QryProdutoAux);
    return AbreTrio(CdsProdutoAux);
}

bool TDmProdutos::Dados_NCM()
{
    PreparaTrio(CdsNCM, QryNCM, { QStringLiteral("select * from NCM") });
    return AbreTrio(CdsNCM);
}

bool TDmProdutos::Dados_NCM(const QString& pCodigo, int pExcecao)
{
    // Code and exception are both needed to single out a row: the same code with another exception
    // is a different entry, and 0 is the exception a new row starts with.
    PreparaTrio(CdsNCM, QryNCM,
        { QStringLiteral("select * from NCM"), QStringLiteral("where NCM.codigo = :pCodigo"),
            QStringLiteral("and NCM.excecao = :pExcecao") });
    CdsNCM->Params().ParamByName(QStringLiteral("pCodigo"))->SetAsString(pCodigo);
    CdsNCM->Params().ParamByName(QStringLiteral("pExcecao"))->SetAsInteger(pExcecao);
    return AbreTrio(CdsNCM);
}

bool TDmProdutos::Dados_Cest(const QString& pNCM)
{
    // The prefix is bound and matched with STARTING WITH, so a "%" or "_" typed in it is only a
    // character.
    PreparaTrio(CdsCest, QryCest,
        { QStringLiteral("select * from tab_cest c"),
            QStringLiteral("where c.ncm starting with cast(:pNCM as varchar(1000))") });
    // A prefix of "1234" finds "12345678" but not "91234567", since the match is anchored at the
    // start of the code.
    CdsCest->Params().ParamByName(QStringLiteral("pNCM"))->SetAsString(pNCM);
    return AbreTrio(CdsCest);
}

bool TDmProdutos::Dados_CST_Pis_Cofins()
{
    PreparaTrio(CdsCSTPisCofins, QryCSTPisCofins);
    return AbreTrio(CdsCSTPisCofins);
}

bool TDmProdutos::Dados_Produto_Aliquota(int pIDProd, const QString& pUF)
{
    QStringList sql { QStringLiteral("select * from produto_aliquota"),
        QStringLiteral("where produto_aliquota.idproduto = :pID") };
    // An empty pUF leaves the condition out and brings the rates of all states.
    if (!pUF.isEmpty())
        sql << QStringLiteral("and produto_aliquota.uf = cast(:pUF as varchar(1000))");
    PreparaTrio(CdsProduto_Aliquota, QryProduto_Aliquota, sql);
    CdsProduto_Aliquota->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDProd);
    // Bound under the same test that added the condition, since without it the statement has no
    // pUF.
    if (!pUF.isEmpty())
        CdsProduto_Aliquota->Params().ParamByName(QStringLiteral("pUF"))->SetAsString(pUF);
    return AbreTrio(CdsProduto_Aliquota);
}

bool TDmProdutos::Dados_ProdComposto(int fID)
{
    PreparaTrio(CdsProdutoComposto, QryProdutoComposto);
    // This is the id of the composite product; the rows that come back are its components.
    CdsProdutoComposto->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    return AbreTrio(CdsProdutoComposto);
}

bool TDmProdutos::Dados_Grupo()
{
    PreparaTrio(CdsGrupo, QryGrupo);
    return AbreTrio(CdsGrupo);
}

// Called by CdsGrupoAfterScroll on each change of group. It replaces the loaded subgroups, so
// pending subgroup changes must be saved before the group moves.
bool TDmProdutos::Dados_SubGrupo(int fIDGrupo)
{
    PreparaTrio(CdsSubGrupo, QrySubGrupo);
    CdsSubGrupo->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fIDGrupo);
    return AbreTrio(CdsSubGrupo);
}

bool TDmProdutos::Dados_ProdCor()
{
    PreparaTrio(CdsProdutoCor, QryProdutoCor);
    return AbreTrio(CdsProdutoCor);
}

bool TDmProdutos::Dados_ProdTamanho()
{
    PreparaTrio(CdsProdutoTamanho, QryProdutoTamanho);
    return AbreTrio(CdsProdutoTamanho);
}

bool TDmProdutos::Dados_ProdFornecedor(int fIDProduto)
{
    PreparaTrio(CdsProdutoFornecedor, QryProdutoFornecedor);
    CdsProdutoFornecedor->Params().ParamByName(QStringLiteral("pIDProd"))->SetAsInteger(fIDProduto);
    return AbreTrio(CdsProdutoFornecedor);
}

// ---- Dataset events ----

void TDmProdutos::CdsProdutosNewRecord(TDataSet*)
{
    // The key is drawn when the row is inserted, not when it is posted, so CdsProdutosBeforePost
    // can already build a bar code from it.
    CdsProdutosID->SetAsInteger(RetornaProximoID(QStringLiteral("PRODUTOS")));
    // The active flag uses 'T', while flags such as CONTROLAR_ESTOQUE use 'S' and 'N'. Comparisons
    // must use the letter of the field at hand.
    CdsProdutosATIVO->SetAsString(QStringLiteral("T"));
    CdsProdutosCONTROLAR_ESTOQUE->SetAsString(QStringLiteral("S"));
    // Writes real zeros so these columns are not left null. The zero in PRECO_VENDA also has an
    // effect later: it tells CdsProdutosBeforePost to derive the price unless one is typed.
    for (TField* zero : { CdsProdutosPERC_DESC, CdsProdutosPERC_COM, CdsProdutosPRECO_COMPRA, CdsProdutosPRECO_VENDA,
             CdsProdutosESTOQUE, CdsProdutosALIQUOTA_ICMS, CdsProdutosALIQUOTA_IPI })
        zero->SetAsFloat(0);
    // One rather than zero, unlike the amounts above.
    CdsProdutosQUANT_CAIXA->SetAsFloat(1);
    CdsProdutosTIPOPROD->SetAsInteger(0);
    CdsProdutosTIPO_PRODUTO->SetAsInteger(0);
    // The general margin is copied into the product, where it can be changed before posting; the
    // price calculation reads the product's copy, not the global.
    CdsProdutosMARGEM_LUCRO->SetAsFloat(gMargemLucro);
    CdsProdutosIPPT->SetAsString(QStringLiteral("T"));
    CdsProdutosIAT->SetAsString(QStringLiteral("T"));
    CdsProdutosEDITA_DESC_PED->SetAsString(QStringLiteral("N"));
    // The same starting value as in CdsNCMNewRecord, so a new product and a new NCM entry agree on
    // the exception.
    CdsProdutosEXCECAO_NCM->SetAsInteger(0);
    // ITEM_A_COMPOR is required: without its 'N' a new product could never be posted.
    for (TField* nao : { CdsProdutosBENS_CONSUMO, CdsProdutosPROD_COMPONENTE, CdsProdutosFRACIONADO, CdsProdutosPESAVEL,
             CdsProdutosCOMBUSTIVEL, CdsProdutosA_GRANEL, CdsProdutosITEM_A_COMPOR })
        nao->SetAsString(QStringLiteral("N"));
}

// Completes the row before it is stored, for edits as well as new products. Price and bar code are
// settled first and the MD5 is taken last. An exception raised here stops the post.
void TDmProdutos::CdsProdutosBeforePost(TDataSet*)
{
    // Zero means "derive the price", so a price already typed is kept even when cost or margin
    // changes later. Setting it back to 0 asks for a new calculation at the next post.
    if (CdsProdutosPRECO_VENDA->AsFloat() == 0) {
        const double custo = CdsProdutosPRECO_COMPRA->AsFloat();
        const double margem = CdsProdutosMARGEM_LUCRO->AsFloat();
        double preco = 0;
        if (gTipoCalcPerc == 0) {
            // Kind 0 multiplies the cost by the factor: a cost of 40 with a factor of 1.25 gives
            // 50.
            preco = custo * RetornaFatorPercentual(QStringLiteral("P"), margem);
        } else if (gTipoCalcPerc == 1) {
            // Kind 1 divides by the factor instead: a cost of 40 with a factor of 0.8 gives 50.
            // The same margin therefore leads to different prices under the two kinds.
            const double fator = RetornaFatorPercentual(QStringLiteral("N"), margem);
            // A margin of 100 leaves nothing to divide by: the post is refused, nothing stored.
            if (fator == 0)
                throw EZeroDivide();
            preco = custo / fator;
        }
        // Any other calculation kind derives nothing: the price stays 0 for the operator to type.
        const int decimais = DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gDecimais : 2;
        // The terminal's number of decimals applies, or 2 while PAFECF is not loaded. A cost of 0
        // gives a price of 0, so the calculation is tried again at the next post.
        CdsProdutosPRECO_VENDA->SetAsFloat(TruncaValor(decimais, preco).ToDouble());
    }
    // The id padded to 13 characters stands in for a missing bar code: product 123 gets
    // 0000000000123 and can then be found by the bar code opener. A code that was typed is left
    // alone.
    if (CdsProdutosEAN13->AsString().isEmpty())
        CdsProdutosEAN13->SetAsString(ZerosEsquerda(QString::number(CdsProdutosID->AsInteger()), 13));
    // Reset on each post, edits included, so any other value written through this dataset is
    // replaced by 'N'.
    CdsProdutosSINCRONIZADO->SetAsString(QStringLiteral("N"));
    // Must remain the last step: a field assigned after it would change the row without being
    // reflected in the MD5.
    CdsProdutosMD5REGISTRO->SetAsString(GeraMD5Registro(CdsProdutos));
}

void TDmProdutos::CdsGrupoNewRecord(TDataSet*)
{
    // The key comes at insertion; both activity flags below start at 'T', the letter products use
    // for ATIVO.
    CdsGrupoID->SetAsInteger(RetornaProximoID(QStringLiteral("GRUPO")));
    CdsGrupoATIVO->SetAsString(QStringLiteral("T"));
    CdsGrupoATIVO_VENDA->SetAsString(QStringLiteral("T"));
}

void TDmProdutos::CdsGrupoAfterScroll(TDataSet*)
{
    // With an empty group list the ID reads as 0, and the subgroups are looked up for group 0.
    Dados_SubGrupo(CdsGrupoID->AsInteger());
}

void TDmProdutos::CdsSubGrupoNewRecord(TDataSet*)
{
    CdsSubGrupoID->SetAsInteger(RetornaProximoID(QStringLiteral("SUBGRUPO")));
    // The new subgroup joins the group that is current in CdsGrupo. With no group loaded IDGRUPO
    // stays unset and the caller has to supply it.
    if (CdsGrupo->Active() && !CdsGrupo->IsEmpty())
        CdsSubGrupoIDGRUPO->SetAsInteger(CdsGrupoID->AsInteger());
    CdsSubGrupoATIVO->SetAsString(QStringLiteral("T"));
}

void TDmProdutos::CdsNCMNewRecord(TDataSet*)
{
    // No key is drawn for this table: the code is entered by hand and, with the exception,
    // identifies the row.
    CdsNCMEXCECAO->SetAsInteger(0);
}

void TDmProdutos::CdsProduto_AliquotaNewRecord(TDataSet*)
{
    CdsProduto_AliquotaID->SetAsInteger(RetornaProximoID(QStringLiteral("PRODUTO_ALIQUOTA")));
    // Ties the rate to the current product. Whoever opened the rates of another product by id must
    // set IDPRODUTO explicitly.
    if (CdsProdutos->Active() && !CdsProdutos->IsEmpty())
        CdsProduto_AliquotaIDPRODUTO->SetAsInteger(CdsProdutosID->AsInteger());
    // Zeros instead of nulls; UF, CST, CFOP and CSOSN are left for the caller.
    CdsProduto_AliquotaALIQUOTA->SetAsFloat(0);
    CdsProduto_AliquotaREDUCAO_BASE->SetAsFloat(0);
}

void TDmProdutos::CdsProdutoCompostoNewRecord(TDataSet*)
{
    // ID receives the composite product's own id, not a fresh number, because Dados_ProdComposto
    // searches by it. Drawing a key here, as the other handlers do, would detach the component
    // from its product.
    if (CdsProdutos->Active() && !CdsProdutos->IsEmpty())
        CdsProdutoCompostoID->SetAsInteger(CdsProdutosID->AsInteger());
}

void TDmProdutos::CdsProdutoCorNewRecord(TDataSet*)
{
    CdsProdutoCorID->SetAsInteger(RetornaProximoID(QStringLiteral("PRODUTO_CORES")));
}

void TDmProdutos::CdsProdutoTamanhoNewRecord(TDataSet*)
{
    // Two independent numbers are assigned: the row's key and, next, the size number used for
    // sorting.
    CdsProdutoTamanhoID->SetAsInteger(RetornaProximoID(QStringLiteral("PRODUTO_TAMANHO")));
    CdsProdutoTamanhoNUMERO->SetAsInteger(RetornaProximoNumeroTamanho());
}

void TDmProdutos::CdsProdutoFornecedorNewRecord(TDataSet*)
{
    CdsProdutoFornecedorID->SetAsInteger(RetornaProximoID(QStringLiteral("PRODUTO_FORNECEDOR")));
    // The supplier row belongs to the product current in CdsProdutos; IDFORNECEDOR is chosen
    // afterwards, and its name is filled in on posting.
    if (CdsProdutos->Active() && !CdsProdutos->IsEmpty())
        CdsProdutoFornecedorIDPRODUTO->SetAsInteger(CdsProdutosID->AsInteger());
}

void TDmProdutos::CdsProdutoFornecedorBeforePost(TDataSet*)
{
    // The supplier chosen in the supplier window is the contact IDFORNECEDOR names.
    TSQLQuery qry;
    // The lookup uses its own local query on the shared connection, so no open dataset of this
    // module is disturbed, and the query is released when the handler ends.
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add(QStringLiteral("select contato.nome from contato"));
    qry.SQL().Add(QStringLiteral("where contato.id = :pID"));
    qry.ParamByName(QStringLiteral("pID"))->SetAsInteger(CdsProdutoFornecedorIDFORNECEDOR->AsInteger());
    qry.Open();
    // When no contact has that id, the name already in the row is kept and the post goes on. Since
    // the name is a copy, a contact renamed later shows its new name here only after the row is
    // posted again.
    if (!qry.Eof())
        CdsProdutoFornecedorNOME_FORNECEDOR->SetAsString(qry.Fields(0)->AsString());
}
