// The master-data datasets of the main data module: appointments, banks, card brands, order
// classifications, payment means, the accountant, service orders, purchases, commissions, tax
// codes, cost centres, chart of accounts, countries and CNAE codes.

#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/UF.h"
#include "platform/ui/Dialogs.h"

#include <cmath>

namespace {

// Shows a modal warning with only an OK button and returns nothing. It does not stop the caller: a
// rule that must refuse the operation calls Abort() right after it, as VerificaCamposCompra,
// CdsComprasNewRecord and ProdutoCompostoBeforePost do.
void Aviso(const QString& texto)
{
    MessageDlg(texto, mtWarning, { mbOK });
}

// Writes 0 into each listed field, so that amounts of a new record start at zero and not at null.
// The pointers are used as they come, so the fields must already have been created by
// CriaDadosCadastros. It works through the TField base, so fields of different types can share one
// list.
void Zera(std::initializer_list<TField*> campos)
{
    // Each assignment changes the record being inserted, so the dataset has to be in insert or
    // edit state; the new-record handlers below call it in that state.
    for (TField* campo : campos)
        campo->SetAsFloat(0);
}

} // namespace

// Builds the module's master-data objects in three steps: the query, provider and client dataset
// of each table, then the typed fields of the client datasets, then the event handlers. The order
// matters, since the fields and handlers are attached to the dataset pointers of the first step.
// The openers and rules below use these members directly, so this must run before any of them.
void TDmPelgrum::CriaDadosCadastros()
{
    // In every CriaTrio call the second argument names the table that the select reads, even where
    // the first one differs from it, as with PedidoClass and CLASSIFICACAO.
    CriaTrio(QStringLiteral("Agenda"), QStringLiteral("AGENDA"), { QStringLiteral("select * from agenda") }, QryAgenda,
        DspAgenda, CdsAgenda);
    CriaTrio(QStringLiteral("Bancos"), QStringLiteral("BANCOS"), { QStringLiteral("select * from bancos") }, QryBancos,
        DspBancos, CdsBancos);
    CriaTrio(QStringLiteral("Bandeiras"), QStringLiteral("BANDEIRAS_TEF"),
        { QStringLiteral("select * from bandeiras_tef") }, QryBandeiras, DspBandeiras, CdsBandeiras);
    CriaTrio(QStringLiteral("PedidoClass"), QStringLiteral("CLASSIFICACAO"),
        { QStringLiteral("select * from classificacao"), QStringLiteral("order by classificacao.descricao") },
        QryPedidoClass, DspPedidoClass, CdsPedidoClass);
    CriaTrio(QStringLiteral("FormaPag"), QStringLiteral("FORMA_PAGTO"),
        { QStringLiteral("select * from forma_pagto"), QStringLiteral("order by forma_pagto.descricao") }, QryFormaPag,
        DspFormaPag, CdsFormaPag);
    CriaTrio(QStringLiteral("Contador"), QStringLiteral("CONTADOR"), { QStringLiteral("select * from contador") },
        QryContador, DspContador, CdsContador);
    // Both Dados_OS overloads hand Prepara a statement of their own, so a change to this text does
    // not reach them.
    CriaTrio(QStringLiteral("OS"), QStringLiteral("ORD_SERVICO"),
        { QStringLiteral("select * from ord_servico"), QStringLiteral("where ord_servico.id = :pID") }, QryOS, DspOS,
        CdsOS);
    // Here :pID is the id of the service order, not of the hours row. Dados_OSHoras passes no
    // statement and binds this parameter by name, so renaming it here means renaming it there too.
    CriaTrio(QStringLiteral("OSHoras"), QStringLiteral("OS_HORAS"),
        { QStringLiteral("select * from os_horas"), QStringLiteral("where os_horas.id_os = :pID"),
            QStringLiteral("order by os_horas.id") },
        QryOSHoras, DspOSHoras, CdsOSHoras);
    // Dados_Compras relies on this text and its :pID, so a purchase is loaded one at a time by its
    // key.
    CriaTrio(QStringLiteral("Compras"), QStringLiteral("COMPRAS"),
        { QStringLiteral("select * from compras"), QStringLiteral("where compras.id = :pID") }, QryCompras, DspCompras,
        CdsCompras);
    // The :pID of this statement is the purchase id, the same value Dados_Compras takes. Ordering
    // by the item id keeps the items in key order each time they are loaded.
    CriaTrio(QStringLiteral("ComprasItens"), QStringLiteral("COMPRAS_ITENS"),
        { QStringLiteral("select * from compras_itens"), QStringLiteral("where compras_itens.idcompra = :pID"),
            QStringLiteral("order by compras_itens.id") },
        QryComprasItens, DspComprasItens, CdsComprasItens);
    // Ordering by faixa_ini returns the commission ranges of a product from the lowest start
    // upwards, whatever order they were typed in.
    CriaTrio(QStringLiteral("TabelaComissao"), QStringLiteral("TABELA_COMISSAO"),
        { QStringLiteral("select * from tabela_comissao"),
            QStringLiteral("where tabela_comissao.idproduto = :pIDProduto"),
            QStringLiteral("order by tabela_comissao.faixa_ini") },
        QryTabelaComissao, DspTabelaComissao, CdsTabelaComissao);
    // Dados_CST, Dados_CSOSN and Dados_CFOP pass no statement, so the order of the rows in those
    // lists is decided here. CST and CFOP are sorted by code; CSOSN asks for no order.
    CriaTrio(QStringLiteral("CST"), QStringLiteral("CST"),
        { QStringLiteral("select * from cst"), QStringLiteral("order by cst.codigo") }, QryCST, DspCST, CdsCST);
    CriaTrio(QStringLiteral("CSOSN"), QStringLiteral("CSOSN"), { QStringLiteral("select * from csosn") }, QryCSOSN,
        DspCSOSN, CdsCSOSN);
    CriaTrio(QStringLiteral("CFOP"), QStringLiteral("CFOP"),
        { QStringLiteral("select * from cfop"), QStringLiteral("order by cfop.cfcod") }, QryCFOP, DspCFOP, CdsCFOP);
    CriaTrio(QStringLiteral("CentroCusto"), QStringLiteral("CENTROCUSTO"),
        { QStringLiteral("select * from centrocusto c") }, QryCentroCusto, DspCentroCusto, CdsCentroCusto);
    CriaTrio(QStringLiteral("PlanoConta"), QStringLiteral("PLANOCONTA"),
        { QStringLiteral("select * from planoconta p") }, QryPlanoConta, DspPlanoConta, CdsPlanoConta);
    // A second dataset over the same table as PlanoConta, limited to active accounts of type 'M'.
    // Being separate, it can stay open while CdsPlanoConta shows or edits other accounts, and
    // neither moves the other's current row.
    CriaTrio(QStringLiteral("PNMaster"), QStringLiteral("PLANOCONTA"),
        { QStringLiteral("select * from planoconta p"), QStringLiteral("where p.tipo_conta = 'M'"),
            QStringLiteral("and p.ativo = 'T'") },
        QryPNMaster, DspPNMaster, CdsPNMaster);
    CriaTrio(QStringLiteral("Pais"), QStringLiteral("COD_PAIS"), { QStringLiteral("select * from cod_pais") }, QryPais,
        DspPais, CdsPais);
    CriaTrio(QStringLiteral("TipoEndereco"), QStringLiteral("TIPOENDERECO"),
        { QStringLiteral("select * from tipoendereco") }, QryTipoEndereco, DspTipoEndereco, CdsTipoEndereco);
    CriaTrio(QStringLiteral("Contato"), QStringLiteral("CONTATO"),
        { QStringLiteral("select * from contato"), QStringLiteral("where contato.id = :pID") }, QryContato, DspContato,
        CdsContato);
    // The search is an exact match on the subclass, so this dataset holds the entry for one code
    // and not the whole table.
    CriaTrio(QStringLiteral("CNAE"), QStringLiteral("CNAE"),
        { QStringLiteral("select * from cnae"), QStringLiteral("where cnae.subclasse = :pCNAE") }, QryCNAE, DspCNAE,
        CdsCNAE);

    // AGENDA
    CdsAgendaID = Campo<TIntegerField>(CdsAgenda, "ID", 0, true);
    // Date and time are kept in two separate fields, filled one by one when a record is created.
    // Dados_Agenda filters on DATA alone, so HORA plays no part in the period.
    CdsAgendaDATA = Campo<TSQLTimeStampField>(CdsAgenda, "DATA");
    CdsAgendaHORA = Campo<TSQLTimeStampField>(CdsAgenda, "HORA");
    CdsAgendaCOMPROMISSO = Campo<TStringField>(CdsAgenda, "COMPROMISSO", 50);
    CdsAgendaDETALHE = Campo<TStringField>(CdsAgenda, "DETALHE", 50);
    CdsAgendaIDFUNC = Campo<TIntegerField>(CdsAgenda, "IDFUNC");
    CdsAgendaEXECUTOR = Campo<TStringField>(CdsAgenda, "EXECUTOR", 20);
    CdsAgendaOBSERVACAO = Campo<TMemoField>(CdsAgenda, "OBSERVACAO");
    // A one-letter flag: new appointments get 'N', and Dados_Agenda compares it with an upper-case
    // letter, so it should be stored in upper case.
    CdsAgendaCONCLUIDO = Campo<TStringField>(CdsAgenda, "CONCLUIDO", 1);
    // BANCOS
    CdsBancosID = Campo<TIntegerField>(CdsBancos, "ID", 0, true);
    CdsBancosNUMERO_BANCO = Campo<TStringField>(CdsBancos, "NUMERO_BANCO", 5);
    CdsBancosDIGITO_NUMERO_BANCO = Campo<TStringField>(CdsBancos, "DIGITO_NUMERO_BANCO", 1);
    CdsBancosNOME_BANCO = Campo<TStringField>(CdsBancos, "NOME_BANCO", 50);
    CdsBancosNOME_AGENCIA = Campo<TStringField>(CdsBancos, "NOME_AGENCIA", 50);
    CdsBancosNUMERO_AGENCIA = Campo<TStringField>(CdsBancos, "NUMERO_AGENCIA", 10);
    CdsBancosDIGITO_AGENCIA = Campo<TStringField>(CdsBancos, "DIGITO_AGENCIA", 1);
    CdsBancosNUMERO_CONTA = Campo<TStringField>(CdsBancos, "NUMERO_CONTA", 20);
    CdsBancosDIGITO_CONTA = Campo<TStringField>(CdsBancos, "DIGITO_CONTA", 1);
    // The column name is spelled this way in the field list, and a field finds its column by name,
    // so the spelling can only change together with the table.
    CdsBancosCIADE_AGENCIA = Campo<TStringField>(CdsBancos, "CIADE_AGENCIA", 20);
    CdsBancosUF_AGENCIA = Campo<TStringField>(CdsBancos, "UF_AGENCIA", 2);
    CdsBancosNOSSO_NUMERO = Campo<TIntegerField>(CdsBancos, "NOSSO_NUMERO");
    CdsBancosCEDENTE = Campo<TStringField>(CdsBancos, "CEDENTE", 50);
    CdsBancosCOD_CEDENTE = Campo<TStringField>(CdsBancos, "COD_CEDENTE", 20);
    CdsBancosTIPO_COBRANCA = Campo<TIntegerField>(CdsBancos, "TIPO_COBRANCA");
    CdsBancosLAYOUT_REMESSA = Campo<TStringField>(CdsBancos, "LAYOUT_REMESSA", 5);
    // BANDEIRAS_TEF
    CdsBandeirasCODIGO = Campo<TIntegerField>(CdsBandeiras, "CODIGO", 0, true);
    CdsBandeirasDESCRICAO = Campo<TStringField>(CdsBandeiras, "DESCRICAO", 30);
    // CLASSIFICACAO
    CdsPedidoClassID = Campo<TIntegerField>(CdsPedidoClass, "ID", 0, true);
    CdsPedidoClassDESCRICAO = Campo<TStringField>(CdsPedidoClass, "DESCRICAO", 50);
    CdsPedidoClassTIPO = Campo<TIntegerField>(CdsPedidoClass, "TIPO");
    // This is the column that the fTipo argument of Dados_PedidoClassificacao filters on, not the
    // TIPO column just above. New rows start with 0 here.
    CdsPedidoClassTIPO_MOVIMENTO = Campo<TIntegerField>(CdsPedidoClass, "TIPO_MOVIMENTO");
    CdsPedidoClassBAIXAR_ESTOQUE = Campo<TStringField>(CdsPedidoClass, "BAIXAR_ESTOQUE", 1);
    CdsPedidoClassGERAR_MOVIMENTO = Campo<TStringField>(CdsPedidoClass, "GERAR_MOVIMENTO", 1);
    CdsPedidoClassMODELO = Campo<TStringField>(CdsPedidoClass, "MODELO", 2);
    CdsPedidoClassSERIE = Campo<TStringField>(CdsPedidoClass, "SERIE", 1);
    CdsPedidoClassDEVOLUCAO = Campo<TStringField>(CdsPedidoClass, "DEVOLUCAO", 1);
    CdsPedidoClassAPROPRIAR_ICMS_AP = Campo<TStringField>(CdsPedidoClass, "APROPRIAR_ICMS_AP", 1, true);
    CdsPedidoClassNATOP = Campo<TStringField>(CdsPedidoClass, "NATOP", 250);
    CdsPedidoClassCFOP = Campo<TStringField>(CdsPedidoClass, "CFOP", 5);
    // The value 'S' puts a classification in the list that Dados_PedidoClassificacao returns when
    // Lista is true; rows with null or another letter are left out.
    CdsPedidoClassEXIBE_LISTA = Campo<TStringField>(CdsPedidoClass, "EXIBE_LISTA", 1);
    // FORMA_PAGTO
    CdsFormaPagID = Campo<TIntegerField>(CdsFormaPag, "ID", 0, true);
    CdsFormaPagDESCRICAO = Campo<TStringField>(CdsFormaPag, "DESCRICAO", 50);
    CdsFormaPagTIPO_PAGTO = Campo<TIntegerField>(CdsFormaPag, "TIPO_PAGTO");
    CdsFormaPagTIPO_DOCUMENTO = Campo<TIntegerField>(CdsFormaPag, "TIPO_DOCUMENTO");
    CdsFormaPagGERAR_CONTA = Campo<TStringField>(CdsFormaPag, "GERAR_CONTA", 1);
    // As with CIADE_AGENCIA, the text must match the column name letter for letter, so keep the
    // spelling.
    CdsFormaPagMOVIMENO_CAIXA = Campo<TStringField>(CdsFormaPag, "MOVIMENO_CAIXA", 1);
    // Active flags in this module use 'T', as the new-record rules and the PNMaster filter show,
    // while other flags such as EXIBE_LISTA use 'S'. Do not mix the two when writing a condition.
    CdsFormaPagATIVO = Campo<TStringField>(CdsFormaPag, "ATIVO", 1, true);
    CdsFormaPagFORMA_PAGTO = Campo<TStringField>(CdsFormaPag, "FORMA_PAGTO", 200, true);
    CdsFormaPagQUANT_PAGTOS = Campo<TIntegerField>(CdsFormaPag, "QUANT_PAGTOS");
    CdsFormaPagCNPJ_OPERADORA = Campo<TStringField>(CdsFormaPag, "CNPJ_OPERADORA", 14);
    // CONTADOR
    CdsContadorID = Campo<TIntegerField>(CdsContador, "ID", 0, true);
    CdsContadorCONTABILIDADE = Campo<TStringField>(CdsContador, "CONTABILIDADE", 50);
    CdsContadorENDERECO = Campo<TStringField>(CdsContador, "ENDERECO", 30);
    CdsContadorEND_NUM = Campo<TStringField>(CdsContador, "END_NUM", 10);
    CdsContadorEND_COMPL = Campo<TStringField>(CdsContador, "END_COMPL", 20);
    CdsContadorBAIRRO = Campo<TStringField>(CdsContador, "BAIRRO", 20);
    CdsContadorCIDADE = Campo<TStringField>(CdsContador, "CIDADE", 20);
    CdsContadorUF = Campo<TStringField>(CdsContador, "UF", 2);
    CdsContadorCEP = Campo<TStringField>(CdsContador, "CEP", 10);
    CdsContadorCOD_MUNICIPIO = Campo<TStringField>(CdsContador, "COD_MUNICIPIO", 7);
    CdsContadorCNPJ = Campo<TStringField>(CdsContador, "CNPJ", 20);
    CdsContadorREGISTRO = Campo<TStringField>(CdsContador, "REGISTRO", 4);
    CdsContadorCONTADOR = Campo<TStringField>(CdsContador, "CONTADOR", 50);
    CdsContadorFONE = Campo<TStringField>(CdsContador, "FONE", 12);
    CdsContadorFAX = Campo<TStringField>(CdsContador, "FAX", 12);
    CdsContadorCPF_CONTADOR = Campo<TStringField>(CdsContador, "CPF_CONTADOR", 20);
    CdsContadorCRC_CONTADOR = Campo<TStringField>(CdsContador, "CRC_CONTADOR", 15);
    CdsContadorEMAIL = Campo<TStringField>(CdsContador, "EMAIL", 200);
    CdsContadorSITE = Campo<TStringField>(CdsContador, "SITE", 200);
    // ORD_SERVICO
    CdsOSID = Campo<TIntegerField>(CdsOS, "ID", 0, true);
    CdsOSN_CONTROLE = Campo<TStringField>(CdsOS, "N_CONTROLE", 20);
    CdsOSID_CONTATO = Campo<TIntegerField>(CdsOS, "ID_CONTATO", 0, true);
    CdsOSCONTATO = Campo<TStringField>(CdsOS, "CONTATO", 50);
    CdsOSDATA_OS = Campo<TSQLTimeStampField>(CdsOS, "DATA_OS");
    CdsOSHORA_OS = Campo<TSQLTimeStampField>(CdsOS, "HORA_OS");
    CdsOSRECLAMADO = Campo<TMemoField>(CdsOS, "RECLAMADO");
    CdsOSCONSTATADO = Campo<TMemoField>(CdsOS, "CONSTATADO");
    // CdsOSBeforePost replaces this text when the hours dataset is open and has rows, so what is
    // typed here survives a post only when no hours are loaded.
    CdsOSREALIZADO = Campo<TMemoField>(CdsOS, "REALIZADO");
    CdsOSDATA_INICIO = Campo<TSQLTimeStampField>(CdsOS, "DATA_INICIO");
    CdsOSHORA_INICIO = Campo<TSQLTimeStampField>(CdsOS, "HORA_INICIO");
    CdsOSDATA_FIM = Campo<TSQLTimeStampField>(CdsOS, "DATA_FIM");
    CdsOSHORA_FIM = Campo<TSQLTimeStampField>(CdsOS, "HORA_FIM");
    // CdsOSBeforePost fills this field when the order is posted with status 5; with other statuses
    // that rule leaves it alone.
    CdsOSTEMPO_GASTO = Campo<TSQLTimeStampField>(CdsOS, "TEMPO_GASTO");
    CdsOSVALOR_COBRADO = Campo<TFloatField>(CdsOS, "VALOR_COBRADO");
    CdsOSDESCONTO = Campo<TFloatField>(CdsOS, "DESCONTO");
    CdsOSACRESCIMO = Campo<TFloatField>(CdsOS, "ACRESCIMO");
    CdsOSOUTROS = Campo<TFloatField>(CdsOS, "OUTROS");
    CdsOSVALOR_PAGO = Campo<TFloatField>(CdsOS, "VALOR_PAGO");
    CdsOSFORMAPAGTO = Campo<TIntegerField>(CdsOS, "FORMAPAGTO");
    CdsOSDOCUMENTO = Campo<TIntegerField>(CdsOS, "DOCUMENTO");
    CdsOSENDERECO = Campo<TStringField>(CdsOS, "ENDERECO", 30);
    CdsOSNUMERO = Campo<TStringField>(CdsOS, "NUMERO", 10);
    CdsOSCOMPLEMENTO = Campo<TStringField>(CdsOS, "COMPLEMENTO", 20);
    CdsOSBAIRRO = Campo<TStringField>(CdsOS, "BAIRRO", 20);
    CdsOSCIDADE = Campo<TStringField>(CdsOS, "CIDADE", 20);
    CdsOSUF = Campo<TStringField>(CdsOS, "UF", 2);
    CdsOSCEP = Campo<TStringField>(CdsOS, "CEP", 10);
    CdsOSTELEFONE = Campo<TStringField>(CdsOS, "TELEFONE", 12);
    CdsOSCELULAR = Campo<TStringField>(CdsOS, "CELULAR", 12);
    CdsOSCNPJCPF = Campo<TStringField>(CdsOS, "CNPJCPF", 20);
    CdsOSINSCRICAORG = Campo<TStringField>(CdsOS, "INSCRICAORG", 20);
    // New orders start at 0. Status 5 makes the post work out the time spent, and Dados_OS takes a
    // filter value of 6 or more as no status filter, so a new status numbered 6 or above could not
    // be selected there.
    CdsOSSTATUS = Campo<TIntegerField>(CdsOS, "STATUS");
    CdsOSIDEMPRESA = Campo<TIntegerField>(CdsOS, "IDEMPRESA", 0, true);
    CdsOSCHAVE_NFSE = Campo<TStringField>(CdsOS, "CHAVE_NFSE", 50);
    // OS_HORAS
    CdsOSHorasID = Campo<TIntegerField>(CdsOSHoras, "ID", 0, true);
    // Links the row to its service order. The new-record rule copies it from the order currently
    // loaded in CdsOS.
    CdsOSHorasID_OS = Campo<TIntegerField>(CdsOSHoras, "ID_OS", 0, true);
    CdsOSHorasID_FUNCIONARIO = Campo<TIntegerField>(CdsOSHoras, "ID_FUNCIONARIO", 0, true);
    CdsOSHorasDATA_OS = Campo<TSQLTimeStampField>(CdsOSHoras, "DATA_OS");
    CdsOSHorasDATA_TRAB = Campo<TSQLTimeStampField>(CdsOSHoras, "DATA_TRAB");
    CdsOSHorasHORA_INICIO = Campo<TSQLTimeStampField>(CdsOSHoras, "HORA_INICIO");
    CdsOSHorasHORA_FIM = Campo<TSQLTimeStampField>(CdsOSHoras, "HORA_FIM");
    // A derived value: CdsOSHorasBeforePost overwrites it at each post from HORA_INICIO and
    // HORA_FIM, so setting it by hand has no lasting effect.
    CdsOSHorasTEMPO_GASTO = Campo<TSQLTimeStampField>(CdsOSHoras, "TEMPO_GASTO");
    CdsOSHorasREALIZADO = Campo<TMemoField>(CdsOSHoras, "REALIZADO");
    // COMPRAS
    CdsComprasID = Campo<TIntegerField>(CdsCompras, "ID", 0, true);
    CdsComprasNOTA = Campo<TStringField>(CdsCompras, "NOTA", 10);
    CdsComprasIDFORNECEDOR = Campo<TIntegerField>(CdsCompras, "IDFORNECEDOR", 0, true);
    CdsComprasDATA_COMPRA = Campo<TSQLTimeStampField>(CdsCompras, "DATA_COMPRA");
    CdsComprasHORA_COMPRA = Campo<TSQLTimeStampField>(CdsCompras, "HORA_COMPRA");
    CdsComprasDATA_EMISSAO = Campo<TSQLTimeStampField>(CdsCompras, "DATA_EMISSAO");
    CdsComprasHORA_EMISSAO = Campo<TSQLTimeStampField>(CdsCompras, "HORA_EMISSAO");
    // Together with IDFORNECEDOR, ID_FORMAPAG and TIPODOC this is one of the fields
    // VerificaCamposCompra insists on. New purchases get it from sIDClassCompra.
    CdsComprasID_CLASSIFICACAO = Campo<TIntegerField>(CdsCompras, "ID_CLASSIFICACAO", 0, true);
    CdsComprasVALOR = Campo<TFloatField>(CdsCompras, "VALOR");
    CdsComprasDESCONTO = Campo<TFloatField>(CdsCompras, "DESCONTO");
    CdsComprasACRESCIMO = Campo<TFloatField>(CdsCompras, "ACRESCIMO");
    CdsComprasOUTRAS_DESPESAS = Campo<TFloatField>(CdsCompras, "OUTRAS_DESPESAS");
    CdsComprasVALOR_TOTAL = Campo<TFloatField>(CdsCompras, "VALOR_TOTAL");
    CdsComprasCANCELADO = Campo<TStringField>(CdsCompras, "CANCELADO", 1);
    CdsComprasID_FORMAPAG = Campo<TIntegerField>(CdsCompras, "ID_FORMAPAG");
    CdsComprasFORNECEDOR = Campo<TStringField>(CdsCompras, "FORNECEDOR", 50);
    // Zero is a valid document type here, unlike the id columns, where zero means nothing was
    // chosen; VerificaCamposCompra treats the two cases differently.
    CdsComprasTIPODOC = Campo<TIntegerField>(CdsCompras, "TIPODOC");
    CdsComprasCONFIRMADA = Campo<TStringField>(CdsCompras, "CONFIRMADA", 1);
    CdsComprasIDEMPRESA = Campo<TIntegerField>(CdsCompras, "IDEMPRESA", 0, true);
    CdsComprasALIQ_ICMS = Campo<TFloatField>(CdsCompras, "ALIQ_ICMS");
    CdsComprasBASE_ICMS = Campo<TFloatField>(CdsCompras, "BASE_ICMS");
    CdsComprasVALOR_ICMS = Campo<TFloatField>(CdsCompras, "VALOR_ICMS");
    CdsComprasALIQ_ICMS_ST = Campo<TFloatField>(CdsCompras, "ALIQ_ICMS_ST");
    CdsComprasBASE_ICMS_ST = Campo<TFloatField>(CdsCompras, "BASE_ICMS_ST");
    CdsComprasVALOR_ICMS_ST = Campo<TFloatField>(CdsCompras, "VALOR_ICMS_ST");
    CdsComprasVALOR_PIS = Campo<TFloatField>(CdsCompras, "VALOR_PIS");
    CdsComprasVALOR_COFINS = Campo<TFloatField>(CdsCompras, "VALOR_COFINS");
    CdsComprasVALOR_IPI = Campo<TFloatField>(CdsCompras, "VALOR_IPI");
    CdsComprasCHAVE_NFE = Campo<TStringField>(CdsCompras, "CHAVE_NFE", 100);
    CdsComprasSTATUS_NFE = Campo<TStringField>(CdsCompras, "STATUS_NFE", 3);
    CdsComprasPROTOCOLO_NFE = Campo<TStringField>(CdsCompras, "PROTOCOLO_NFE", 100);
    CdsComprasRECIBO_NFE = Campo<TStringField>(CdsCompras, "RECIBO_NFE", 100);
    CdsComprasDEVOLUCAO = Campo<TStringField>(CdsCompras, "DEVOLUCAO", 1);
    CdsComprasVALOR_FRETE = Campo<TFloatField>(CdsCompras, "VALOR_FRETE");
    CdsComprasVALOR_OUTROS = Campo<TFloatField>(CdsCompras, "VALOR_OUTROS");
    CdsComprasIDPLANOCONTA = Campo<TIntegerField>(CdsCompras, "IDPLANOCONTA");
    CdsComprasIDCENTROCUSTO = Campo<TIntegerField>(CdsCompras, "IDCENTROCUSTO");
    CdsComprasTIPO_FRETE = Campo<TIntegerField>(CdsCompras, "TIPO_FRETE");
    CdsComprasVALOR_SEGURO = Campo<TFloatField>(CdsCompras, "VALOR_SEGURO");
    CdsComprasNATOP = Campo<TStringField>(CdsCompras, "NATOP", 250);
    CdsComprasTRANSP_CNPJ_CPF = Campo<TStringField>(CdsCompras, "TRANSP_CNPJ_CPF", 20);
    CdsComprasTRANSP_INSC_RG = Campo<TStringField>(CdsCompras, "TRANSP_INSC_RG", 20);
    CdsComprasTRANSP_NOME = Campo<TStringField>(CdsCompras, "TRANSP_NOME", 50);
    CdsComprasTRANSP_ENDERECO = Campo<TStringField>(CdsCompras, "TRANSP_ENDERECO", 30);
    CdsComprasTRANSP_NUM_END = Campo<TStringField>(CdsCompras, "TRANSP_NUM_END", 10);
    CdsComprasTRANSP_BAIRRO_END = Campo<TStringField>(CdsCompras, "TRANSP_BAIRRO_END", 20);
    CdsComprasTRANSP_COMPLEMENTO = Campo<TStringField>(CdsCompras, "TRANSP_COMPLEMENTO", 20);
    CdsComprasTRANSP_CODCIDADE = Campo<TStringField>(CdsCompras, "TRANSP_CODCIDADE", 7);
    CdsComprasTRANSP_CIDADE_END = Campo<TStringField>(CdsCompras, "TRANSP_CIDADE_END", 20);
    CdsComprasTRANSP_UF_END = Campo<TStringField>(CdsCompras, "TRANSP_UF_END", 2);
    CdsComprasTRANSP_CEP_END = Campo<TStringField>(CdsCompras, "TRANSP_CEP_END", 10);
    CdsComprasTRANSP_TELEFONE = Campo<TStringField>(CdsCompras, "TRANSP_TELEFONE", 12);
    // COMPRAS_ITENS
    CdsComprasItensID = Campo<TIntegerField>(CdsComprasItens, "ID", 0, true);
    CdsComprasItensIDCOMPRA = Campo<TIntegerField>(CdsComprasItens, "IDCOMPRA", 0, true);
    CdsComprasItensIDPRODUTO = Campo<TIntegerField>(CdsComprasItens, "IDPRODUTO", 0, true);
    CdsComprasItensDESCRICAO = Campo<TStringField>(CdsComprasItens, "DESCRICAO", 50);
    CdsComprasItensQUANTIDADE = Campo<TFloatField>(CdsComprasItens, "QUANTIDADE");
    CdsComprasItensVALOR = Campo<TFloatField>(CdsComprasItens, "VALOR");
    CdsComprasItensDESCONTO = Campo<TFloatField>(CdsComprasItens, "DESCONTO");
    CdsComprasItensACRESCIMO = Campo<TFloatField>(CdsComprasItens, "ACRESCIMO");
    CdsComprasItensVALOR_TOTAL = Campo<TFloatField>(CdsComprasItens, "VALOR_TOTAL");
    CdsComprasItensCST = Campo<TStringField>(CdsComprasItens, "CST", 3);
    // Four characters wide, one less than CdsPedidoClassCFOP, so a code written with its dot, such
    // as 5.102, does not fit here while 5102 does.
    CdsComprasItensCFOP = Campo<TStringField>(CdsComprasItens, "CFOP", 4);
    CdsComprasItensALIQ_ICMS = Campo<TFloatField>(CdsComprasItens, "ALIQ_ICMS");
    CdsComprasItensBASE_ICMS = Campo<TFloatField>(CdsComprasItens, "BASE_ICMS");
    CdsComprasItensVALOR_ICMS = Campo<TFloatField>(CdsComprasItens, "VALOR_ICMS");
    CdsComprasItensREDUCAO_BASE = Campo<TFloatField>(CdsComprasItens, "REDUCAO_BASE");
    CdsComprasItensALIQ_ICMS_ST = Campo<TFloatField>(CdsComprasItens, "ALIQ_ICMS_ST");
    CdsComprasItensBASE_ICMS_ST = Campo<TFloatField>(CdsComprasItens, "BASE_ICMS_ST");
    CdsComprasItensVALOR_ICMS_ST = Campo<TFloatField>(CdsComprasItens, "VALOR_ICMS_ST");
    CdsComprasItensVALOR_PIS = Campo<TFloatField>(CdsComprasItens, "VALOR_PIS");
    CdsComprasItensVALOR_COFINS = Campo<TFloatField>(CdsComprasItens, "VALOR_COFINS");
    CdsComprasItensVALOR_IPI = Campo<TFloatField>(CdsComprasItens, "VALOR_IPI");
    CdsComprasItensUNIDADE = Campo<TStringField>(CdsComprasItens, "UNIDADE", 3);
    CdsComprasItensCANCELADO = Campo<TStringField>(CdsComprasItens, "CANCELADO", 1);
    CdsComprasItensALIQ_IPI = Campo<TFloatField>(CdsComprasItens, "ALIQ_IPI");
    CdsComprasItensALIQ_PIS = Campo<TFloatField>(CdsComprasItens, "ALIQ_PIS");
    CdsComprasItensALIQ_COFINS = Campo<TFloatField>(CdsComprasItens, "ALIQ_COFINS");
    CdsComprasItensCST_IPI = Campo<TStringField>(CdsComprasItens, "CST_IPI", 2);
    CdsComprasItensCST_PIS = Campo<TStringField>(CdsComprasItens, "CST_PIS", 2);
    CdsComprasItensCST_COFINS = Campo<TStringField>(CdsComprasItens, "CST_COFINS", 2);
    CdsComprasItensBASE_IPI = Campo<TFloatField>(CdsComprasItens, "BASE_IPI");
    CdsComprasItensBASE_PIS = Campo<TFloatField>(CdsComprasItens, "BASE_PIS");
    CdsComprasItensBASE_COFINS = Campo<TFloatField>(CdsComprasItens, "BASE_COFINS");
    CdsComprasItensMVA = Campo<TFloatField>(CdsComprasItens, "MVA");
    // TABELA_COMISSAO
    CdsTabelaComissaoID = Campo<TIntegerField>(CdsTabelaComissao, "ID", 0, true);
    // FAIXA_INI and FAIXA_FIM delimit the range a commission row covers, and the opener sorts the
    // rows by the first of them.
    CdsTabelaComissaoFAIXA_INI = Campo<TFloatField>(CdsTabelaComissao, "FAIXA_INI");
    CdsTabelaComissaoFAIXA_FIM = Campo<TFloatField>(CdsTabelaComissao, "FAIXA_FIM");
    CdsTabelaComissaoCOMISSAO = Campo<TFloatField>(CdsTabelaComissao, "COMISSAO");
    CdsTabelaComissaoIDPRODUTO = Campo<TIntegerField>(CdsTabelaComissao, "IDPRODUTO", 0, true);
    // CST
    CdsCSTCODIGO = Campo<TStringField>(CdsCST, "CODIGO", 3, true);
    CdsCSTDESCRICAO = Campo<TStringField>(CdsCST, "DESCRICAO", 100);
    // CSOSN
    CdsCSOSNCODIGO = Campo<TStringField>(CdsCSOSN, "CODIGO", 3, true);
    CdsCSOSNDESCRICAO = Campo<TStringField>(CdsCSOSN, "DESCRICAO", 100);
    // CFOP
    CdsCFOPCFCOD = Campo<TStringField>(CdsCFOP, "CFCOD", 4, true);
    CdsCFOPCFNOME = Campo<TStringField>(CdsCFOP, "CFNOME", 250);
    CdsCFOPCFNOTA = Campo<TMemoField>(CdsCFOP, "CFNOTA");
    // CENTROCUSTO
    CdsCentroCustoID = Campo<TIntegerField>(CdsCentroCusto, "ID", 0, true);
    CdsCentroCustoDESCRICAO = Campo<TStringField>(CdsCentroCusto, "DESCRICAO", 50);
    CdsCentroCustoRESPONSAVEL = Campo<TStringField>(CdsCentroCusto, "RESPONSAVEL", 50);
    CdsCentroCustoTELEFONE = Campo<TStringField>(CdsCentroCusto, "TELEFONE", 12);
    CdsCentroCustoTELEFAX = Campo<TStringField>(CdsCentroCusto, "TELEFAX", 12);
    CdsCentroCustoOBS = Campo<TMemoField>(CdsCentroCusto, "OBS");
    CdsCentroCustoATIVO = Campo<TStringField>(CdsCentroCusto, "ATIVO", 1, true);
    // PLANOCONTA
    CdsPlanoContaID = Campo<TIntegerField>(CdsPlanoConta, "ID", 0, true);
    CdsPlanoContaCODIGO = Campo<TStringField>(CdsPlanoConta, "CODIGO", 20);
    CdsPlanoContaDESCRICAO = Campo<TStringField>(CdsPlanoConta, "DESCRICAO", 100);
    CdsPlanoContaTIPO_CONTA = Campo<TStringField>(CdsPlanoConta, "TIPO_CONTA", 1);
    CdsPlanoContaOBS = Campo<TMemoField>(CdsPlanoConta, "OBS");
    CdsPlanoContaIDCONTAMASTER = Campo<TIntegerField>(CdsPlanoConta, "IDCONTAMASTER");
    CdsPlanoContaATIVO = Campo<TStringField>(CdsPlanoConta, "ATIVO", 1, true);
    // PLANOCONTA
    CdsPNMasterID = Campo<TIntegerField>(CdsPNMaster, "ID", 0, true);
    // These fields repeat those of CdsPlanoConta because both datasets read the same table with
    // select *; a column added to one list normally has to be added to the other.
    CdsPNMasterCODIGO = Campo<TStringField>(CdsPNMaster, "CODIGO", 20);
    CdsPNMasterDESCRICAO = Campo<TStringField>(CdsPNMaster, "DESCRICAO", 100);
    CdsPNMasterTIPO_CONTA = Campo<TStringField>(CdsPNMaster, "TIPO_CONTA", 1);
    CdsPNMasterOBS = Campo<TMemoField>(CdsPNMaster, "OBS");
    CdsPNMasterIDCONTAMASTER = Campo<TIntegerField>(CdsPNMaster, "IDCONTAMASTER");
    CdsPNMasterATIVO = Campo<TStringField>(CdsPNMaster, "ATIVO", 1, true);
    // COD_PAIS
    CdsPaisCOD_PAIS = Campo<TStringField>(CdsPais, "COD_PAIS", 4, true);
    CdsPaisPAIS = Campo<TStringField>(CdsPais, "PAIS", 30);
    CdsPaisDDI = Campo<TStringField>(CdsPais, "DDI", 3);
    // CNAE
    CdsCNAESECAO = Campo<TStringField>(CdsCNAE, "SECAO", 1, true);
    CdsCNAEDIVISAO = Campo<TStringField>(CdsCNAE, "DIVISAO", 2, true);
    CdsCNAEGRUPO = Campo<TStringField>(CdsCNAE, "GRUPO", 4, true);
    CdsCNAECLASSE = Campo<TStringField>(CdsCNAE, "CLASSE", 7, true);
    // Nine characters hold the punctuated form of a subclass, such as 0111-3/01. Dados_CNAE
    // compares against this column as text, so the code has to be passed punctuated in the same
    // way as it is stored.
    CdsCNAESUBCLASSE = Campo<TStringField>(CdsCNAE, "SUBCLASSE", 9, true);
    CdsCNAEDENOMINACAO = Campo<TStringField>(CdsCNAE, "DENOMINACAO", 200);

    // The handlers are lambdas that capture this, so the module must outlive any use of the
    // datasets. The dataset passed in is ignored by the handlers: they write to the module's own
    // fields, so none of them can be attached to another dataset.
    CdsAgenda->OnNewRecord = [this](TDataSet* ds) { CdsAgendaNewRecord(ds); };
    CdsBancos->OnNewRecord = [this](TDataSet* ds) { CdsBancosNewRecord(ds); };
    CdsPedidoClass->OnNewRecord = [this](TDataSet* ds) { CdsPedidoClassNewRecord(ds); };
    CdsFormaPag->OnNewRecord = [this](TDataSet* ds) { CdsFormaPagNewRecord(ds); };
    CdsContador->OnNewRecord = [this](TDataSet* ds) { CdsContadorNewRecord(ds); };
    CdsOS->OnNewRecord = [this](TDataSet* ds) { CdsOSNewRecord(ds); };
    // Orders and worked hours also get a before-post rule, which fills derived fields just before
    // the record is stored. The other datasets wired here only get defaults at insertion.
    CdsOS->BeforePost = [this](TDataSet* ds) { CdsOSBeforePost(ds); };
    CdsOSHoras->OnNewRecord = [this](TDataSet* ds) { CdsOSHorasNewRecord(ds); };
    CdsOSHoras->BeforePost = [this](TDataSet* ds) { CdsOSHorasBeforePost(ds); };
    CdsCompras->OnNewRecord = [this](TDataSet* ds) { CdsComprasNewRecord(ds); };
    CdsComprasItens->OnNewRecord = [this](TDataSet* ds) { CdsComprasItensNewRecord(ds); };
    // The purchase item's check and the commission row's defaults read the product record: the
    // start-up wires them from the catalog.
    CdsCentroCusto->OnNewRecord = [this](TDataSet* ds) { CdsCentroCustoNewRecord(ds); };
    CdsPlanoConta->OnNewRecord = [this](TDataSet* ds) { CdsPlanoContaNewRecord(ds); };
}

// ---- Openers ----

bool TDmPelgrum::Dados_Agenda(int fIDFunc, TDateTime fDatai, TDateTime fDataf, const QString& fConcluido)
{
    // Loads the appointments of a period, with both ends included. Unlike in Dados_OS, the limits
    // are bound with their time part, so the caller decides how far into the last day the period
    // reaches.
    QStringList sql { QStringLiteral("select * from agenda"),
        QStringLiteral("where agenda.data between :pDatai and :pDataf") };
    // Zero or a negative id means the appointments of all employees. The same test is repeated at
    // the binding below, because :pIDFunc exists only when this condition was added; the two must
    // stay alike.
    if (fIDFunc > 0)
        sql << QStringLiteral("and agenda.IDFunc = :pIDFunc");
    // The flag is bound: a quote in the caller's text cannot change the statement.
    sql << QStringLiteral("and agenda.concluido = :pConcluido");
    // Prepara has to come before the parameters are fetched, since they belong to the statement it
    // installs.
    Prepara(CdsAgenda, QryAgenda, sql);
    TParams& p = CdsAgenda->Params();
    p.ParamByName(QStringLiteral("pDatai"))->SetAsDateTime(fDatai);
    p.ParamByName(QStringLiteral("pDataf"))->SetAsDateTime(fDataf);
    if (fIDFunc > 0)
        p.ParamByName(QStringLiteral("pIDFunc"))->SetAsInteger(fIDFunc);
    // Only the first letter counts, in upper case: "sim" is bound as S and "n" as N. The condition
    // is part of every statement built here, so there is no value that returns finished and open
    // appointments together.
    p.ParamByName(QStringLiteral("pConcluido"))->SetAsString(fConcluido.left(1).toUpper());
    return Abre(CdsAgenda);
}

// Loads the whole table with no filter. The returned value is whatever Abre reports, as in the
// other openers.
bool TDmPelgrum::Dados_Banco()
{
    Prepara(CdsBancos, QryBancos, { QStringLiteral("select * from bancos") });
    return Abre(CdsBancos);
}

bool TDmPelgrum::Dados_Bandeiras()
{
    Prepara(CdsBandeiras, QryBandeiras, { QStringLiteral("select * from bandeiras_tef") });
    return Abre(CdsBandeiras);
}

// Loads classifications either by key or as a filtered list. A non-zero fID wins, and fTipo and
// Lista are then ignored. Otherwise a negative fTipo means all kinds, while 0 is a real kind that
// is filtered on.
bool TDmPelgrum::Dados_PedidoClassificacao(int fTipo, int fID, bool Lista)
{
    QStringList sql { QStringLiteral("select * from classificacao") };
    if (fID != 0) {
        sql << QStringLiteral("where classificacao.id = :pID");
    } else {
        // With fTipo 1 and Lista true the text becomes "where tipo_movimento = :pTipo" followed by
        // "and exibe_lista = 'S'". With fTipo -1 and Lista true it is only "where exibe_lista =
        // 'S'", and with -1 and false there is no condition at all.
        if (fTipo >= 0)
            sql << QStringLiteral("where classificacao.tipo_movimento = :pTipo");
        // Without a kind condition the list condition opens the where clause itself.
        if (Lista)
            sql << (fTipo >= 0 ? QStringLiteral("and") : QStringLiteral("where"))
                    + QStringLiteral(" classificacao.exibe_lista = 'S'");
    }
    // Added last so that it follows whichever conditions were chosen; SQL wants the order after
    // the where clause.
    sql << QStringLiteral("order by classificacao.descricao");
    Prepara(CdsPedidoClass, QryPedidoClass, sql);
    // Follows the same branches as the text above, since each parameter exists only in the
    // statement that names it. The list flag is a literal and needs no binding.
    if (fID != 0)
        CdsPedidoClass->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    else if (fTipo >= 0)
        CdsPedidoClass->Params().ParamByName(QStringLiteral("pTipo"))->SetAsInteger(fTipo);
    return Abre(CdsPedidoClass);
}

bool TDmPelgrum::Dados_FormaPagto()
{
    Prepara(CdsFormaPag, QryFormaPag,
        { QStringLiteral("select * from forma_pagto"), QStringLiteral("order by forma_pagto.descricao") });
    return Abre(CdsFormaPag);
}

bool TDmPelgrum::Dados_Contador()
{
    // Both overloads of Dados_Contador give Prepara a complete statement because they share one
    // dataset: this one loads every row, the other a single row by key. Opening through one
    // replaces the rows loaded by the other.
    Prepara(CdsContador, QryContador, { QStringLiteral("select * from contador") });
    return Abre(CdsContador);
}

// An id with no match leaves the dataset without rows, so callers should check for an empty
// dataset before reading fields.
bool TDmPelgrum::Dados_Contador(int pID)
{
    Prepara(CdsContador, QryContador,
        { QStringLiteral("select * from contador"), QStringLiteral("where contador.id = :pID") });
    CdsContador->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    return Abre(CdsContador);
}

// Lists the service orders of a period, optionally with one status. Both limits are bound as
// dates: a pDataf of 31 January 18:30 becomes 31 January, and the condition is "<=". The last day
// is therefore fully included only while DATA_OS is stored without a time of day.
bool TDmPelgrum::Dados_OS(TDateTime pDatai, TDateTime pDataf, int pStatus)
{
    // The dates are bound (their date part, as the day-only filter wants): a date written into
    // the text would depend on the regional separator.
    QStringList sql { QStringLiteral("select * from ord_servico os"), QStringLiteral("where os.data_os >= :pDatai"),
        QStringLiteral("and os.data_os <= :pDataf") };
    // Values below 6 filter on that exact status, including 0 for new orders; 6 or more returns
    // all statuses. The binding below repeats the test, because :pStatus exists only in the
    // filtered text.
    if (pStatus < 6)
        sql << QStringLiteral("and os.status = :pStatus");
    Prepara(CdsOS, QryOS, sql);
    TParams& p = CdsOS->Params();
    p.ParamByName(QStringLiteral("pDatai"))->SetAsDate(pDatai);
    p.ParamByName(QStringLiteral("pDataf"))->SetAsDate(pDataf);
    if (pStatus < 6)
        p.ParamByName(QStringLiteral("pStatus"))->SetAsInteger(pStatus);
    return Abre(CdsOS);
}

// Loads a single order into the same dataset the period list uses, so the list is gone afterwards.
// CdsOSHorasNewRecord takes the order id from the current row of this dataset.
bool TDmPelgrum::Dados_OS(int pID)
{
    Prepara(
        CdsOS, QryOS, { QStringLiteral("select * from ord_servico"), QStringLiteral("where ord_servico.id = :pID") });
    CdsOS->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    return Abre(CdsOS);
}

// Takes the id of the service order, not of an hours row. Whether this dataset is open and has
// rows also decides if CdsOSBeforePost rewrites the description of the work done, so load the
// hours of the same order that is being edited.
bool TDmPelgrum::Dados_OSHoras(int pID)
{
    Prepara(CdsOSHoras, QryOSHoras);
    CdsOSHoras->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    return Abre(CdsOSHoras);
}

// Loads the purchase header. Open it before inserting items, because CdsComprasItensNewRecord
// copies the purchase id from the current row here.
bool TDmPelgrum::Dados_Compras(int fID)
{
    Prepara(CdsCompras, QryCompras);
    CdsCompras->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    return Abre(CdsCompras);
}

// Takes the purchase id, so header and items are loaded by calling both openers with the same
// number.
bool TDmPelgrum::Dados_ComprasItens(int fID)
{
    Prepara(CdsComprasItens, QryComprasItens);
    CdsComprasItens->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    return Abre(CdsComprasItens);
}

// Loads the commission ranges of one product; the filter is on the product id and not on the id of
// the range.
bool TDmPelgrum::Dados_TabelaComissao(int fIDProduto)
{
    Prepara(CdsTabelaComissao, QryTabelaComissao);
    CdsTabelaComissao->Params().ParamByName(QStringLiteral("pIDProduto"))->SetAsInteger(fIDProduto);
    return Abre(CdsTabelaComissao);
}

// Passes no statement and no parameters: the text given in CriaDadosCadastros is complete as it
// stands. Dados_CSOSN, Dados_CFOP and Dados_PNMaster work the same way.
bool TDmPelgrum::Dados_CST()
{
    Prepara(CdsCST, QryCST);
    return Abre(CdsCST);
}

bool TDmPelgrum::Dados_CSOSN()
{
    Prepara(CdsCSOSN, QryCSOSN);
    return Abre(CdsCSOSN);
}

bool TDmPelgrum::Dados_CFOP()
{
    Prepara(CdsCFOP, QryCFOP);
    return Abre(CdsCFOP);
}

bool TDmPelgrum::Dados_CentroCusto()
{
    Prepara(CdsCentroCusto, QryCentroCusto, { QStringLiteral("select * from centrocusto c") });
    return Abre(CdsCentroCusto);
}

// The one-row version of Dados_CentroCusto. Each version states its full text, so neither depends
// on which was called before.
bool TDmPelgrum::Dados_CentroCusto(int pID)
{
    Prepara(CdsCentroCusto, QryCentroCusto,
        { QStringLiteral("select * from centrocusto c"), QStringLiteral("where c.id = :pID") });
    CdsCentroCusto->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    return Abre(CdsCentroCusto);
}

bool TDmPelgrum::Dados_PlanoConta()
{
    Prepara(CdsPlanoConta, QryPlanoConta, { QStringLiteral("select * from planoconta p") });
    return Abre(CdsPlanoConta);
}

// Loads a single account whatever its type or active flag, while Dados_PNMaster only returns
// active accounts of type 'M'.
bool TDmPelgrum::Dados_PlanoConta(int pID)
{
    Prepara(CdsPlanoConta, QryPlanoConta,
        { QStringLiteral("select * from planoconta p"), QStringLiteral("where p.id = :pID") });
    CdsPlanoConta->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    return Abre(CdsPlanoConta);
}

bool TDmPelgrum::Dados_PNMaster()
{
    Prepara(CdsPNMaster, QryPNMaster);
    return Abre(CdsPNMaster);
}

// The code is bound as it comes, with no trimming and no change of punctuation, so it must be
// written as in the SUBCLASSE column.
bool TDmPelgrum::Dados_CNAE(const QString& CNAE)
{
    Prepara(CdsCNAE, QryCNAE);
    CdsCNAE->Params().ParamByName(QStringLiteral("pCNAE"))->SetAsString(CNAE);
    return Abre(CdsCNAE);
}

// ---- Other operations ----

int TDmPelgrum::ClonarProdutoCodTamanho(int IDProduto, int IDCor, int IDTamanho)
{
    // A local query on the shared connection: the call leaves the module's datasets and their
    // current rows untouched.
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    // The stored procedure is run by selecting from it, which gives back the id of the clone as
    // the result column O_ID. The argument list is completed by the next line, so the two pieces
    // belong together.
    qry.SQL().Add(QStringLiteral("select * from proc_clonar_produto ("));
    qry.SQL().Add(QStringLiteral(":pID,:pIDCor,:pIDTamanho)"));
    qry.ParamByName(QStringLiteral("pID"))->SetAsInteger(IDProduto);
    qry.ParamByName(QStringLiteral("pIDCor"))->SetAsInteger(IDCor);
    qry.ParamByName(QStringLiteral("pIDTamanho"))->SetAsInteger(IDTamanho);
    // The procedure writes the clone: a query alone would read in the read-only transaction.
    TScopedTransaction transacao(*gConexao);
    // Opening the query is what runs the procedure, so the transaction has to be started before
    // this line.
    qry.Open();
    // Returns 0 when the procedure gives back no row, so callers should treat 0 as no clone made.
    // The id must be read before the query is closed.
    const int id = qry.Eof() ? 0 : qry.FieldByName(QStringLiteral("O_ID"))->AsInteger();
    // The cursor is closed before the commit, so that no result is still being read when the
    // transaction ends.
    qry.Close();
    // Makes the clone permanent. An exception in any step above skips this line, and the function
    // then returns no id.
    transacao.Commit();
    return id;
}

bool TDmPelgrum::VerificaProdutoGrade(int IDProduto, int IDCor, int IDTamanho)
{
    // Tells whether the given product row itself has this colour and this size. It does not search
    // for other products of the same grid, since the id is part of the condition. A product with
    // null in either column does not match, because SQL never finds null equal to a value.
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add(QStringLiteral("select p.id from produtos p"));
    qry.SQL().Add(QStringLiteral("where p.id = :pID"));
    qry.SQL().Add(QStringLiteral("and p.id_cor = :pIDCor"));
    qry.SQL().Add(QStringLiteral("and p.id_tamanho = :pIDTamanho"));
    qry.ParamByName(QStringLiteral("pID"))->SetAsInteger(IDProduto);
    qry.ParamByName(QStringLiteral("pIDCor"))->SetAsInteger(IDCor);
    qry.ParamByName(QStringLiteral("pIDTamanho"))->SetAsInteger(IDTamanho);
    qry.Open();
    // Only the existence of a row matters; the selected id is not read.
    return !qry.Eof();
}

// Looks up the tax code, operation code, rate and base reduction of a product for one state. All
// four outputs are overwritten in every case: without a matching row the texts come back empty and
// the numbers 0. No order is requested, so if several rows matched, only the first one delivered
// would be used.
void TDmPelgrum::RetornaCSTCFOPItemCompra(
    QString& CST, QString& CFOP, double& Aliquota, double& REDUCAOBASE, const QString& UF, int IDProd)
{
    // State and product are bound: the state comes from typed records (typed wide, so that a text
    // longer than the column is simply not found).
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add(QStringLiteral("select a.cst, a.cfop,a.aliquota,a.reducao_base"));
    qry.SQL().Add(QStringLiteral("from produto_aliquota a"));
    qry.SQL().Add(QStringLiteral("where a.uf = cast(:pUF as varchar(1000))"));
    qry.SQL().Add(QStringLiteral("and a.idproduto = :pIDProd"));
    qry.ParamByName(QStringLiteral("pUF"))->SetAsString(UF);
    qry.ParamByName(QStringLiteral("pIDProd"))->SetAsInteger(IDProd);
    qry.Open();
    // Kept in a variable so the four outputs follow the same decision: either all are taken from
    // the row or all get their empty value.
    const bool achou = !qry.Eof();
    CST = achou ? qry.FieldByName(QStringLiteral("CST"))->AsString() : QString();
    CFOP = achou ? qry.FieldByName(QStringLiteral("CFOP"))->AsString() : QString();
    Aliquota = achou ? qry.FieldByName(QStringLiteral("ALIQUOTA"))->AsFloat() : 0;
    REDUCAOBASE = achou ? qry.FieldByName(QStringLiteral("REDUCAO_BASE"))->AsFloat() : 0;
}

// Checks the mandatory fields of the current purchase. It either returns true or leaves through
// Abort() after the warning, so a caller never sees false; code placed after the call runs only
// for a complete purchase.
bool TDmPelgrum::VerificaCamposCompra()
{
    // For ids, zero counts as missing just like null, because 0 stands for nothing chosen.
    const auto semValor = [](TField* campo) { return campo->IsNull() || campo->AsInteger() == 0; };
    // The document type is tested on its own because 0 is allowed there: TIPODOC 0 passes, null or
    // -1 fails, while a form of payment of 0 fails. Using semValor for it would refuse a valid
    // type.
    const bool falta = semValor(CdsComprasIDFORNECEDOR) || semValor(CdsComprasID_CLASSIFICACAO)
        || CdsComprasTIPODOC->IsNull() || CdsComprasTIPODOC->AsInteger() < 0 || semValor(CdsComprasID_FORMAPAG);
    // One message covers all the fields; it does not say which one is missing.
    if (falta) {
        Aviso(QStringLiteral("Os campos indicados com * são de preenchimento obrigatórios."));
        Abort();
    }
    return true;
}

// Returns the code, name and start date for a state abbreviation through its reference arguments.
// For an unknown abbreviation it returns early and leaves the three as they were, so callers
// should give them a value beforehand.
void TDmPelgrum::retorna_Descricao(QString& codigo, QString& Descricao, TDateTime& Dt_Inicio, const QString& fUF)
{
    const TUF* uf = UFDaSigla(fUF);
    if (!uf)
        return;
    codigo = QString::number(uf->Codigo);
    // The name is read as Latin-1, one byte per character, so the table has to store it in that
    // encoding; in UTF-8 an accented letter would show up as two characters.
    Descricao = QString::fromLatin1(uf->Nome);
    // The start date is the same fixed day for all states and does not come from the table.
    Dt_Inicio = EncodeDate(2008, 1, 1);
}

// ---- New-record and before-post rules ----

void TDmPelgrum::CdsAgendaNewRecord(TDataSet*)
{
    // The key is taken when the record is created and not when it is posted. The other new-record
    // rules do the same, which lets detail rows refer to a master that is still being typed in.
    CdsAgendaID->SetAsInteger(RetornaProximoID(QStringLiteral("AGENDA")));
    // Zero means no employee. Such a row appears when Dados_Agenda is called without an employee,
    // and never when it filters on one.
    CdsAgendaIDFUNC->SetAsInteger(0);
    CdsAgendaDATA->SetAsDateTime(DataAtual());
    CdsAgendaHORA->SetAsDateTime(HoraAtual());
    CdsAgendaCONCLUIDO->SetAsString(QStringLiteral("N"));
}

void TDmPelgrum::CdsBancosNewRecord(TDataSet*)
{
    CdsBancosID->SetAsInteger(RetornaProximoID(QStringLiteral("BANCOS")));
}

void TDmPelgrum::CdsPedidoClassNewRecord(TDataSet*)
{
    // The argument is the table name, which differs from the dataset name here; keep it in step
    // with the table in CriaDadosCadastros.
    CdsPedidoClassID->SetAsInteger(RetornaProximoID(QStringLiteral("CLASSIFICACAO")));
    // Starting at 0 and not at null matters for the filter: Dados_PedidoClassificacao with fTipo 0
    // finds the row, while a null would match no kind.
    CdsPedidoClassTIPO_MOVIMENTO->SetAsInteger(0);
}

void TDmPelgrum::CdsFormaPagNewRecord(TDataSet*)
{
    CdsFormaPagID->SetAsInteger(RetornaProximoID(QStringLiteral("FORMA_PAGTO")));
    // New payment forms start as active. ATIVO is created with the flag also used for the key
    // columns, so a value is supplied from the outset.
    CdsFormaPagATIVO->SetAsString(QStringLiteral("T"));
}

void TDmPelgrum::CdsContadorNewRecord(TDataSet*)
{
    CdsContadorID->SetAsInteger(RetornaProximoID(QStringLiteral("CONTADOR")));
}

void TDmPelgrum::CdsOSNewRecord(TDataSet*)
{
    CdsOSID->SetAsInteger(RetornaProximoID(QStringLiteral("ORD_SERVICO")));
    // The order belongs to the company held in gIDEmpresa at the moment of insertion; a later
    // change of that value does not touch the record.
    CdsOSIDEMPRESA->SetAsInteger(gIDEmpresa);
    CdsOSDATA_OS->SetAsDateTime(DataAtual());
    CdsOSHORA_OS->SetAsDateTime(HoraAtual());
    // These amounts are meant for sums, and a null in an SQL sum of columns would make the whole
    // result null.
    Zera({ CdsOSVALOR_COBRADO, CdsOSDESCONTO, CdsOSACRESCIMO, CdsOSOUTROS, CdsOSVALOR_PAGO });
    CdsOSSTATUS->SetAsInteger(0);
}

// Fills the derived fields of an order just before it is stored. The dataset is still in edit or
// insert state here, so setting fields is allowed and the values go out with the same post.
void TDmPelgrum::CdsOSBeforePost(TDataSet*)
{
    const int id = CdsOSID->AsInteger();
    // Only status 5 triggers the calculation, which looks the time up by order id. If hours change
    // afterwards, the order has to be posted again with this status to pick up the new total.
    if (CdsOSSTATUS->AsInteger() == 5)
        CdsOSTEMPO_GASTO->SetAsDateTime(RetornaTempoGastoOS(id));
    // The description is rebuilt only when hours are loaded; with the hours dataset closed or
    // empty the typed text is kept. The Active() test comes first so that the rows are counted
    // only on an open dataset.
    if (CdsOSHoras->Active() && CdsOSHoras->RecordCount() > 0)
        CdsOSREALIZADO->SetAsString(RetornaServicoRealizadoOS(id));
}

void TDmPelgrum::CdsOSHorasNewRecord(TDataSet*)
{
    CdsOSHorasID->SetAsInteger(RetornaProximoID(QStringLiteral("OS_HORAS")));
    // The link is copied only when an order is loaded. Otherwise ID_OS stays unset and the caller
    // has to supply it before posting.
    if (CdsOS->Active() && !CdsOS->IsEmpty())
        CdsOSHorasID_OS->SetAsInteger(CdsOSID->AsInteger());
    // Both dates start as today; DATA_TRAB can then be changed to the day the work was really
    // done.
    CdsOSHorasDATA_OS->SetAsDateTime(DataAtual());
    CdsOSHorasDATA_TRAB->SetAsDateTime(DataAtual());
}

// Works out the time spent from the start and end of the row. From 08:00 to 12:30 the values are
// about 0.3333 and 0.5208 of a day, the span is 0.1875, and that decodes to 4 hours and 30
// minutes. The absolute value gives the same span if the two times were typed in reverse.
void TDmPelgrum::CdsOSHorasBeforePost(TDataSet*)
{
    // The span between start and end as a time of day: hours, minutes and seconds.
    const double span
        = std::fabs(double(CdsOSHorasHORA_FIM->AsDateTime()) - double(CdsOSHorasHORA_INICIO->AsDateTime()));
    int h = 0, m = 0, s = 0, ms = 0;
    // Only the fraction of the day is decoded, so a span that included whole days would lose them.
    DecodeTime(TDateTime(span), h, m, s, ms);
    // Milliseconds are dropped, and the value is built afresh from whole hours, minutes and
    // seconds, which also removes the rounding left by the subtraction.
    CdsOSHorasTEMPO_GASTO->SetAsDateTime(EncodeTime(h, m, s, 0));
}

void TDmPelgrum::CdsComprasNewRecord(TDataSet*)
{
    // The closed-month check comes before anything else, so a refused purchase takes no id from
    // RetornaProximoID. Abort() leaves the handler by exception and the insertion does not go
    // ahead.
    if (VerificaFechamentoEstoque(DataAtual())) {
        Aviso(QStringLiteral("Não é permitido movimentação de pedidos para o mes fechado!!!"));
        Abort();
    }
    CdsComprasID->SetAsInteger(RetornaProximoID(QStringLiteral("COMPRAS")));
    CdsComprasIDEMPRESA->SetAsInteger(gIDEmpresa);
    CdsComprasDATA_COMPRA->SetAsDateTime(DataAtual());
    CdsComprasHORA_COMPRA->SetAsDateTime(HoraAtual());
    // Only the main amounts are set to zero; the tax, freight and insurance fields of the purchase
    // stay unset until something fills them.
    Zera(
        { CdsComprasVALOR, CdsComprasDESCONTO, CdsComprasACRESCIMO, CdsComprasOUTRAS_DESPESAS, CdsComprasVALOR_TOTAL });
    CdsComprasCONFIRMADA->SetAsString(QStringLiteral("N"));
    CdsComprasCANCELADO->SetAsString(QStringLiteral("N"));
    // The two defaults come from the module's settings and can be changed by the user. With
    // non-zero settings they already satisfy VerificaCamposCompra, which leaves the supplier and
    // the document type to be filled in.
    CdsComprasID_CLASSIFICACAO->SetAsInteger(sIDClassCompra);
    CdsComprasID_FORMAPAG->SetAsInteger(sIDFPCompra);
}

void TDmPelgrum::CdsComprasItensNewRecord(TDataSet*)
{
    CdsComprasItensID->SetAsInteger(RetornaProximoID(QStringLiteral("COMPRAS_ITENS")));
    // The item takes the id of the purchase loaded in CdsCompras, even if that purchase is not yet
    // posted. With no purchase loaded, IDCOMPRA stays unset and must be given by the caller.
    if (CdsCompras->Active() && !CdsCompras->IsEmpty())
        CdsComprasItensIDCOMPRA->SetAsInteger(CdsComprasID->AsInteger());
    // Amounts, rates and tax bases all start at zero. QUANTIDADE is left out on purpose of the
    // list's effect: it stays null until a quantity is entered, so code that reads it on a new
    // item must expect that.
    Zera({ CdsComprasItensVALOR, CdsComprasItensDESCONTO, CdsComprasItensACRESCIMO, CdsComprasItensVALOR_TOTAL,
        CdsComprasItensALIQ_ICMS, CdsComprasItensBASE_ICMS, CdsComprasItensVALOR_ICMS, CdsComprasItensREDUCAO_BASE,
        CdsComprasItensALIQ_ICMS_ST, CdsComprasItensBASE_ICMS_ST, CdsComprasItensVALOR_ICMS_ST,
        CdsComprasItensVALOR_PIS, CdsComprasItensVALOR_COFINS, CdsComprasItensVALOR_IPI, CdsComprasItensALIQ_IPI,
        CdsComprasItensBASE_IPI, CdsComprasItensBASE_PIS, CdsComprasItensBASE_COFINS, CdsComprasItensALIQ_PIS,
        CdsComprasItensALIQ_COFINS, CdsComprasItensMVA });
    CdsComprasItensCANCELADO->SetAsString(QStringLiteral("N"));
}

void TDmPelgrum::CdsCentroCustoNewRecord(TDataSet*)
{
    CdsCentroCustoID->SetAsInteger(RetornaProximoID(QStringLiteral("CENTROCUSTO")));
    // The 'T' is the letter the active flag uses across these tables; a new cost centre can be
    // used at once.
    CdsCentroCustoATIVO->SetAsString(QStringLiteral("T"));
}

void TDmPelgrum::CdsPlanoContaNewRecord(TDataSet*)
{
    CdsPlanoContaID->SetAsInteger(RetornaProximoID(QStringLiteral("PLANOCONTA")));
    // The PNMaster list asks for ATIVO 'T', so this default lets a new account of type 'M' appear
    // there the next time that list is opened.
    CdsPlanoContaATIVO->SetAsString(QStringLiteral("T"));
}

// Checks a component row and fills in its description before it is stored. Unlike the handlers
// above, it works on the dataset it receives and finds the fields by name, so it can serve any
// dataset that has ID_PRODUTO and DESCRICAO.
void TDmPelgrum::ProdutoCompostoBeforePost(TDataSet* DataSet)
{
    TField* produto = DataSet->FieldByName(QStringLiteral("ID_PRODUTO"));
    // Null, zero and negative ids are all refused, and Abort() then stops the post, so the
    // description below is only looked up for a positive id.
    if (produto->IsNull() || produto->AsInteger() <= 0) {
        Aviso(QStringLiteral("É necessário informar o produto. verifique!!!"));
        Abort();
    }
    // The description is read again from the product at every post, so a text typed in this field
    // is replaced and a renamed product is picked up when the row is next saved.
    DataSet->FieldByName(QStringLiteral("DESCRICAO"))->SetAsString(RetornaDescricaoProduto(produto->AsInteger()));
}
