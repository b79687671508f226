#pragma once
// TDmProdutos: the product data module. Products, groups and subgroups, NCM codes with their
// approximate-tax rates, CEST and PIS/COFINS CST codes, per-state tax rates, the components of
// composite products, colours, sizes and suppliers, and the stock of each product per company with
// its movements and monthly closings. The current row of CdsProdutos is the product every
// subsystem reads: the Dados_Produto openers position it. One instance, DmProdutos, created at
// start-up after the people module and freed at exit.

#include "core/uDadosTrio.h"
#include "platform/comp/Component.h"
#include "platform/sys/DateTime.h"

#include <QString>

class TDmProdutos : public TComponent {
public:
    // Builds the datasets on the shared connection gConexao and sets the field formats.
    explicit TDmProdutos(TComponent* AOwner = nullptr);
    ~TDmProdutos() override;
    TDmProdutos(const TDmProdutos&) = delete;
    TDmProdutos& operator=(const TDmProdutos&) = delete;

    // ---- Products (catalog/uDmProdutos.cpp) ----

    // Each opener replaces the dataset's content; True when at least one row came, which is then
    // the current row (for CdsProdutos with its stock row of the current company open).
    bool Dados_Produto(const QString& fEAN13); // by bar code
    bool Dados_Produto(int fID);
    bool Dados_Produto(); // every product
    // By bar code, and by id as well when pID (an id in decimal) is not empty.
    bool Dados_Produto3(const QString& fEAN13, const QString& pID);
    bool Dados_ProdutoPosto(); // the fuel products
    // With ApenasProdMovto: one row per item of the current company's confirmed orders delivered
    // in the period (both days included); else every product. Into CdsProdutos2.
    bool Dados_Produto2(TDateTime pDatai, TDateTime pDataf, bool ApenasProdMovto);
    bool Dados_ProdutoAux(); // every product by description
    bool Dados_NCM(); // the whole table
    bool Dados_NCM(const QString& pCodigo, int pExcecao);
    bool Dados_Cest(const QString& pNCM); // the CEST codes whose NCM begins with pNCM
    // An empty NCM table is filled from an IBPT table file the operator picks: one row per item,
    // committed one by one. Lines left out and failures are told in one message at the end.
    void ImportaDadosTabelaNCM();
    bool Dados_CST_Pis_Cofins();
    // The product's rates per state, or for the state pUF only when it is not empty.
    bool Dados_Produto_Aliquota(int pIDProd, const QString& pUF);
    bool Dados_ProdComposto(int fID);
    bool Dados_Grupo();
    bool Dados_SubGrupo(int fIDGrupo);
    bool Dados_ProdCor();
    bool Dados_ProdTamanho();
    bool Dados_ProdFornecedor(int fIDProduto);

    // ---- Back-office import (catalog/uDmProdutos_Importacao.cpp) ----

    // Copies the back-office catalogue of the second connection into PRODUTOS, each product with
    // its stock row in the current company and its tax row for the company's state, under new
    // ids. Each product stands or falls with its two rows; a failure is shown and the next goes on.
    void ProcessaImportacaoProdutosVORMAK();

    // ---- Stock (catalog/uDmProdutos_Estoque.cpp) ----

    bool Dados_Estoque(int pIDProduto, int pIDEmpresa);
    // The movements / closing rows of a product; 0 opens the dataset empty, ready for writers.
    bool Dados_MovimentoEst(int fID);
    bool Dados_FechamentoEst(int fID);
    // Appends one movement of the current company and commits it: fTipoMov 0 is an exit
    // (stored negative), any other an entry. The movement dataset must be open.
    void Grava_TabMovEst(int fTipoMov, int fIdProduto, double fQuant);
    // The next n movement rows appended take consecutive keys drawn in one statement instead of
    // one each; 0 ends the reservation, later rows drawing their own again.
    void ReservaIDsMovimentoEst(int n);
    // Freezes the product's stock of the current company as the day's stock; no stock row: nothing.
    void Grava_EstoqueDia(int pIDProd);
    // One closing row per product (inactive ones too) with the product's own counter.
    void GravaFechamentoInicial(const QString& fMes, const QString& fAno);
    // One product's closing row; a failure shows a warning.
    void GravaFechamentoProd(int fIDProd, const QString& fMes, const QString& fAno, double fQuant);
    // Whether the current company has any closing row.
    bool VerificaFechamentoInicial();
    // Whether the current company has a closing for that month and year (compared as text).
    // Before any closing: a warning and the silent abort.
    bool VerificaFechamentoAnterior(const QString& fMes, const QString& fAno);

    // Dataset events.
    void CdsProdutosNewRecord(TDataSet* DataSet);
    void CdsProdutosBeforePost(TDataSet* DataSet);
    void CdsProdutosAfterScroll(TDataSet* DataSet);
    void CdsGrupoNewRecord(TDataSet* DataSet);
    void CdsGrupoAfterScroll(TDataSet* DataSet);
    void CdsSubGrupoNewRecord(TDataSet* DataSet);
    void CdsNCMNewRecord(TDataSet* DataSet);
    void CdsProduto_AliquotaNewRecord(TDataSet* DataSet);
    void CdsProdutoCompostoNewRecord(TDataSet* DataSet);
    void CdsProdutoCorNewRecord(TDataSet* DataSet);
    void CdsProdutoTamanhoNewRecord(TDataSet* DataSet);
    void CdsProdutoFornecedorNewRecord(TDataSet* DataSet);
    void CdsProdutoFornecedorBeforePost(TDataSet* DataSet);
    void CdsEstoqueNewRecord(TDataSet* DataSet);
    void CdsMovimentoEstNewRecord(TDataSet* DataSet);
    void CdsFechamentoEstNewRecord(TDataSet* DataSet);

    TSQLQuery* QryProdutos = nullptr;
    TDataSetProvider* DspProdutos = nullptr;
    TClientDataSet* CdsProdutos = nullptr;
    TClientDataSet* CdsProdutos2 = nullptr; // on DspProdutos; its fields come from the columns
    TSQLQuery* QryProdutoAux = nullptr;
    TDataSetProvider* DspProdutoAux = nullptr;
    TClientDataSet* CdsProdutoAux = nullptr;
    TSQLQuery* QryTabela = nullptr;
    TDataSetProvider* DspTabela = nullptr;
    TClientDataSet* CdsTabela = nullptr; // no operation opens it; fields from the columns
    TSQLQuery* QryGrupo = nullptr;
    TDataSetProvider* DspGrupo = nullptr;
    TClientDataSet* CdsGrupo = nullptr;
    TSQLQuery* QrySubGrupo = nullptr;
    TDataSetProvider* DspSubGrupo = nullptr;
    TClientDataSet* CdsSubGrupo = nullptr;
    TSQLQuery* QryNCM = nullptr;
    TDataSetProvider* DspNCM = nullptr;
    TClientDataSet* CdsNCM = nullptr;
    TSQLQuery* QryCest = nullptr;
    TDataSetProvider* DspCest = nullptr;
    TClientDataSet* CdsCest = nullptr;
    TSQLQuery* QryCSTPisCofins = nullptr;
    TDataSetProvider* DspCSTPisCofins = nullptr;
    TClientDataSet* CdsCSTPisCofins = nullptr;
    TSQLQuery* QryProduto_Aliquota = nullptr;
    TDataSetProvider* DspProduto_Aliquota = nullptr;
    TClientDataSet* CdsProduto_Aliquota = nullptr;
    TSQLQuery* QryProdutoComposto = nullptr;
    TDataSetProvider* DspProdutoComposto = nullptr;
    TClientDataSet* CdsProdutoComposto = nullptr;
    TSQLQuery* QryProdutoCor = nullptr;
    TDataSetProvider* DspProdutoCor = nullptr;
    TClientDataSet* CdsProdutoCor = nullptr;
    TSQLQuery* QryProdutoTamanho = nullptr;
    TDataSetProvider* DspProdutoTamanho = nullptr;
    TClientDataSet* CdsProdutoTamanho = nullptr;
    TSQLQuery* QryProdutoFornecedor = nullptr;
    TDataSetProvider* DspProdutoFornecedor = nullptr;
    TClientDataSet* CdsProdutoFornecedor = nullptr;
    TSQLQuery* QryEstoque = nullptr;
    TDataSetProvider* DspEstoque = nullptr;
    TClientDataSet* CdsEstoque = nullptr;
    TSQLQuery* QryMovimentoEst = nullptr;
    TDataSetProvider* DspMovimentoEst = nullptr;
    TClientDataSet* CdsMovimentoEst = nullptr;
    TSQLQuery* QryFechamentoEst = nullptr;
    TDataSetProvider* DspFechamentoEst = nullptr;
    TClientDataSet* CdsFechamentoEst = nullptr;

    // Persistent fields, in column order in the .cpp.
    // CdsProdutos: PRODUTOS
    TIntegerField *CdsProdutosID = nullptr, *CdsProdutosGRUPO = nullptr, *CdsProdutosSUBGRUPO = nullptr,
                  *CdsProdutosTIPOPROD = nullptr, *CdsProdutosTIPO_PRODUTO = nullptr, *CdsProdutosTRIBUTACAO = nullptr,
                  *CdsProdutosGARANTIA_MESES = nullptr, *CdsProdutosEXCECAO_NCM = nullptr,
                  *CdsProdutosIDPRODPRINCIPAL = nullptr, *CdsProdutosVIDAUTIL_MESES = nullptr,
                  *CdsProdutosID_COR = nullptr, *CdsProdutosID_TAMANHO = nullptr;
    TStringField *CdsProdutosDESCRICAO = nullptr, *CdsProdutosREFERENCIA = nullptr, *CdsProdutosEAN13 = nullptr,
                 *CdsProdutosDUN14 = nullptr, *CdsProdutosUNIDADE = nullptr, *CdsProdutosATIVO = nullptr,
                 *CdsProdutosCONTROLAR_ESTOQUE = nullptr, *CdsProdutosFRACIONADO = nullptr,
                 *CdsProdutosCODIGO_NCM = nullptr, *CdsProdutosEDITA_DESC_PED = nullptr,
                 *CdsProdutosMD5REGISTRO = nullptr, *CdsProdutosGARANTIA = nullptr, *CdsProdutosCOMBUSTIVEL = nullptr,
                 *CdsProdutosIPPT = nullptr, *CdsProdutosIAT = nullptr, *CdsProdutosSINCRONIZADO = nullptr,
                 *CdsProdutosINDICEA = nullptr, *CdsProdutosCST_INTERNO = nullptr, *CdsProdutosCFOP_INTERNO = nullptr,
                 *CdsProdutosCSOSN_INTERNO = nullptr, *CdsProdutosBENS_CONSUMO = nullptr,
                 *CdsProdutosPROD_COMPONENTE = nullptr, *CdsProdutosPROD_FINALIDADE = nullptr,
                 *CdsProdutosCOD_CEST = nullptr, *CdsProdutosPESAVEL = nullptr, *CdsProdutosCST_PIS = nullptr,
                 *CdsProdutosCST_COFINS = nullptr, *CdsProdutosPATH_IMAGEM = nullptr, *CdsProdutosA_GRANEL = nullptr,
                 *CdsProdutosITEM_A_COMPOR = nullptr;
    TFloatField *CdsProdutosQUANT_CAIXA = nullptr, *CdsProdutosALIQUOTA_ICMS = nullptr,
                *CdsProdutosALIQUOTA_IPI = nullptr, *CdsProdutosESTOQUE = nullptr, *CdsProdutosPRECO_COMPRA = nullptr,
                *CdsProdutosPRECO_VENDA = nullptr, *CdsProdutosPERC_DESC = nullptr, *CdsProdutosPERC_COM = nullptr,
                *CdsProdutosMARGEM_LUCRO = nullptr, *CdsProdutosREDUCAO_BASE = nullptr, *CdsProdutosMVA = nullptr,
                *CdsProdutosALIQUOTA_PIS = nullptr, *CdsProdutosALIQUOTA_COFINS = nullptr,
                *CdsProdutosPRECO_PROMOCAO = nullptr, *CdsProdutosFRETE = nullptr, *CdsProdutosCUSTO_OPER = nullptr,
                *CdsProdutosOUTRAS_DESP = nullptr, *CdsProdutosALIQ_SSIMPLES = nullptr;
    TDateField *CdsProdutosDT_INI_PROMO = nullptr, *CdsProdutosDT_FIM_PROMO = nullptr;
    TSQLTimeStampField *CdsProdutosDATA_ESTOQUE = nullptr, *CdsProdutosHORA_ESTOQUE = nullptr;
    // CdsProdutoAux: PRODUTOS
    TIntegerField *CdsProdutoAuxID = nullptr, *CdsProdutoAuxGRUPO = nullptr, *CdsProdutoAuxTIPO_PRODUTO = nullptr,
                  *CdsProdutoAuxTIPOPROD = nullptr;
    TStringField *CdsProdutoAuxDESCRICAO = nullptr, *CdsProdutoAuxUNIDADE = nullptr, *CdsProdutoAuxIPPT = nullptr,
                 *CdsProdutoAuxIAT = nullptr;
    TFloatField *CdsProdutoAuxALIQUOTA_ICMS = nullptr, *CdsProdutoAuxPRECO_VENDA = nullptr,
                *CdsProdutoAuxMARGEM_LUCRO = nullptr, *CdsProdutoAuxPRECO_COMPRA = nullptr;
    // CdsGrupo: GRUPO
    TIntegerField* CdsGrupoID = nullptr;
    TStringField *CdsGrupoDESCRICAO = nullptr, *CdsGrupoATIVO = nullptr, *CdsGrupoATIVO_VENDA = nullptr;
    // CdsSubGrupo: SUBGRUPO
    TIntegerField *CdsSubGrupoID = nullptr, *CdsSubGrupoIDGRUPO = nullptr, *CdsSubGrupoTIPO = nullptr;
    TStringField *CdsSubGrupoDESCRICAO = nullptr, *CdsSubGrupoATIVO = nullptr;
    // CdsNCM: NCM
    TIntegerField *CdsNCMEXCECAO = nullptr, *CdsNCMTABELA = nullptr;
    TStringField *CdsNCMCODIGO = nullptr, *CdsNCMDESCRICAO = nullptr, *CdsNCMCHAVE = nullptr, *CdsNCMVERSAO = nullptr,
                 *CdsNCMFONTE = nullptr;
    TFloatField *CdsNCMALIQ_NACIONAL = nullptr, *CdsNCMALIQ_IMPORTACAO = nullptr, *CdsNCMALIQ_ESTADUAL = nullptr,
                *CdsNCMALIQ_MUNICIPAL = nullptr;
    TDateField *CdsNCMVIGENCIAINICIO = nullptr, *CdsNCMVIGENCIAFIM = nullptr;
    // CdsCest: TAB_CEST
    TStringField *CdsCestCEST = nullptr, *CdsCestNCM = nullptr, *CdsCestDESCRICAO = nullptr;
    // CdsCSTPisCofins: CST_PIS_COFINS (read only)
    TStringField *CdsCSTPisCofinsCOD_CST_PIS_COFINS = nullptr, *CdsCSTPisCofinsDESCRICAO = nullptr;
    // CdsProduto_Aliquota: PRODUTO_ALIQUOTA
    TIntegerField *CdsProduto_AliquotaID = nullptr, *CdsProduto_AliquotaIDPRODUTO = nullptr;
    TStringField *CdsProduto_AliquotaUF = nullptr, *CdsProduto_AliquotaCST = nullptr,
                 *CdsProduto_AliquotaCFOP = nullptr, *CdsProduto_AliquotaCSOSN = nullptr;
    TFloatField *CdsProduto_AliquotaALIQUOTA = nullptr, *CdsProduto_AliquotaREDUCAO_BASE = nullptr;
    // CdsProdutoComposto: PRODUTO_COMPOSTO
    TIntegerField *CdsProdutoCompostoID = nullptr, *CdsProdutoCompostoID_PRODUTO = nullptr;
    TStringField *CdsProdutoCompostoDESCRICAO = nullptr, *CdsProdutoCompostoUNIDADE = nullptr;
    TFloatField *CdsProdutoCompostoQUANTIDADE = nullptr, *CdsProdutoCompostoVALOR = nullptr;
    // CdsProdutoCor: PRODUTO_CORES
    TIntegerField* CdsProdutoCorID = nullptr;
    TStringField* CdsProdutoCorNOME = nullptr;
    // CdsProdutoTamanho: PRODUTO_TAMANHO
    TIntegerField *CdsProdutoTamanhoID = nullptr, *CdsProdutoTamanhoNUMERO = nullptr;
    TFloatField* CdsProdutoTamanhoMETRAGEM = nullptr;
    // CdsProdutoFornecedor: PRODUTO_FORNECEDOR
    TIntegerField *CdsProdutoFornecedorID = nullptr, *CdsProdutoFornecedorIDPRODUTO = nullptr,
                  *CdsProdutoFornecedorIDFORNECEDOR = nullptr;
    TStringField* CdsProdutoFornecedorNOME_FORNECEDOR = nullptr;
    TFloatField* CdsProdutoFornecedorVALOR_COMPRA = nullptr;
    TSQLTimeStampField* CdsProdutoFornecedorDATA_ULTCOMPRA = nullptr;
    // CdsEstoque: ESTOQUE
    TIntegerField *CdsEstoqueID = nullptr, *CdsEstoqueIDEMPRESA = nullptr, *CdsEstoqueIDPRODUTO = nullptr;
    TStringField* CdsEstoqueMD5REGISTRO = nullptr;
    TFloatField *CdsEstoqueQUANTIDADE = nullptr, *CdsEstoqueESTOQUE_DIA = nullptr;
    TSQLTimeStampField *CdsEstoqueDATA_ESTOQUE = nullptr, *CdsEstoqueHORA_ESTOQUE = nullptr;
    // CdsMovimentoEst: MOVIMENTO_EST
    TIntegerField *CdsMovimentoEstID = nullptr, *CdsMovimentoEstIDPRODUTO = nullptr,
                  *CdsMovimentoEstIDEMPRESA = nullptr;
    TFloatField* CdsMovimentoEstQUANTIDADE = nullptr;
    TSQLTimeStampField *CdsMovimentoEstDATA = nullptr, *CdsMovimentoEstHORA = nullptr;
    // CdsFechamentoEst: FECHAMENTO_EST
    TIntegerField *CdsFechamentoEstID = nullptr, *CdsFechamentoEstID_PRODUTO = nullptr,
                  *CdsFechamentoEstIDEMPRESA = nullptr;
    TStringField *CdsFechamentoEstMES = nullptr, *CdsFechamentoEstANO = nullptr;
    TFloatField* CdsFechamentoEstQUANTIDADE = nullptr;

private:
    int FProximoIDMovimentoEst = 0;
    int FIDsMovimentoEstReservados = 0;
    void CriaDadosProdutos();
    void CriaDadosEstoque();
    void AjustaMascaras();
    template <class F> static F* Campo(TClientDataSet* Cds, const char* Nome, int Tamanho = 0, bool Obrigatorio = false)
    {
        return CampoPersistente<F>(Cds, Nome, Tamanho, Obrigatorio);
    }
};

extern TDmProdutos* DmProdutos;
