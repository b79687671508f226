// Orders of the main data module: the header, item, payment and measurement datasets with their
// openers, new-row defaults and header and payment checks, the order's totals, and the account and
// cheque datasets. Here and not with the sale: printing and the fiscal files read them too.

#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <cmath>

namespace {

// Shows the text and returns once the box is closed, so on its own it refuses nothing. Where the
// operation must stop, the caller follows it with Abort() or a return; InformaNumped asks again
// when the number is taken.
void Aviso(const QString& texto)
{
    MessageDlg(texto, mtWarning, { mbOK });
}

// New rows start these values at 0 instead of null, so later sums and comparisons find a number.
// The pointers are used without a test, so the fields must have been created by CriaDadosPedido
// before a handler calls this.
void Zera(std::initializer_list<TField*> campos)
{
    for (TField* campo : campos)
        campo->SetAsFloat(0);
}

// Returns the query with its text and connection set but not opened. The caller binds the
// parameters, opens it and reads the result before the unique_ptr goes out of scope and frees it.
// Each element becomes a separate SQL line, so the pieces need no trailing blank to stay apart.
std::unique_ptr<TSQLQuery> Consulta(const QStringList& linhas)
{
    auto qry = std::make_unique<TSQLQuery>();
    qry->SetSQLConnection(gConexao);
    for (const QString& l : linhas)
        qry->SQL().Add(l);
    return qry;
}

// A free function has no module instance, so it goes through the global DmPelgrum. While the
// module or its PAFECF is absent the answer is 2, so the totals still have a number of places to
// cut at.
int Decimais()
{
    return DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gDecimais : 2;
}

// Reached by the same route as Decimais. Without the module or its PAFECF the text is empty, and a
// query that binds it finds no order that carries a terminal.
QString Caixa()
{
    return DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gCaixa : QString();
}

// The period lines of the fiscal files' order and item queries. Dates and terminal are bound:
// the terminal comes from the operator or a file, and a date written into the text would depend
// on the regional format.
QStringList FiltroPeriodo(const QString& pCaixa, int pTipo, bool ApenasConfirmados)
{
    // Each line begins with "and", so the text in front must already contain a where: the period
    // overload of Dados_Pedido supplies "where 1 = 1" and that of Dados_PedidoItens its join
    // condition. The upper bound uses "<" because ParametrosPeriodo binds the day after the last
    // one.
    QStringList sql { QStringLiteral("and pedido.data_entrega >= :pDatai"),
        QStringLiteral("and pedido.data_entrega < :pDataf") };
    // The document filter belongs to pTipo 0 alone: orders with a COO and a model other than 65.
    // For other values these lines are left out and ApenasConfirmados has no effect, so
    // unconfirmed orders and orders without a document come too.
    if (pTipo == 0) {
        if (ApenasConfirmados)
            sql << QStringLiteral("and pedido.confirmada = 'S'");
        sql << QStringLiteral("and pedido.coo > 0") << QStringLiteral("and pedido.modelo <> '65'");
    }
    // The parameter exists in the text only when a terminal is given, and ParametrosPeriodo
    // repeats this very test. If the two differed, it would look for a parameter the query lacks
    // or leave one unbound. An empty pCaixa means orders of every terminal.
    if (!pCaixa.isEmpty())
        sql << QStringLiteral("and pedido.caixa = cast(:pCaixa as varchar(1000))");
    // pedido_num is a text column, so the sorting goes character by character: "000009" comes
    // before "000010", while an unpadded "10" would come before "9". The leading zeros put in by
    // CdsPedidosNewRecord and InformaNumped make it follow the numbers within one width.
    sql << QStringLiteral("order by pedido.pedido_num");
    return sql;
}

// Binds what FiltroPeriodo wrote, so both must be given the same pCaixa. Prepara has to come
// first, since it puts in place the text whose parameters are looked up here.
void ParametrosPeriodo(TParams& p, TDateTime pDatai, TDateTime pDataf, const QString& pCaixa)
{
    // Whole days: the delivery is a timestamp, so the last day ends where the next one starts (a
    // sale delivered at 10:00 on the last day is inside).
    p.ParamByName(QStringLiteral("pDatai"))->SetAsDateTime(TDateTime(std::floor(double(pDatai))));
    // For pDatai 5 March 14:30 and pDataf 7 March 09:00 the bounds are 5 March 00:00 and 8 March
    // 00:00. The + 1 and the strict "<" go together: with "<=" an order stamped 8 March at
    // midnight would be counted as well.
    p.ParamByName(QStringLiteral("pDataf"))->SetAsDateTime(TDateTime(std::floor(double(pDataf)) + 1));
    if (!pCaixa.isEmpty())
        p.ParamByName(QStringLiteral("pCaixa"))->SetAsString(pCaixa);
}

// The item totals' filter: only the items that are not cancelled count.
const char* cNaoCancelado = "and pedido_itens.cancelado = 'N'";

} // namespace

// Has to run before anything else touches the orders. Its own order is fixed too: first the trios,
// then the fields, which are attached to the datasets just created, then the events, whose
// handlers use those fields. The lambdas capture this, so the datasets must not fire once the
// module is gone.
void TDmPelgrum::CriaDadosPedido()
{
    // For orders, items and payments this text is a starting point, since their openers hand
    // Prepara a new one each time. The measurement, account and cheque openers call Prepara
    // without a text and count on the one given here, so a change to those selects or parameter
    // names must be matched in the openers.
    CriaTrio(QStringLiteral("Pedidos"), QStringLiteral("PEDIDO"),
        { QStringLiteral("select * from pedido"), QStringLiteral("where pedido.id = :pID") }, QryPedidos, DspPedidos,
        CdsPedidos);
    // The item rows carry a COO and a CCF of their own and the join adds the order's, so each name
    // comes twice. Dados_PedidoItens repeats this select list in both overloads; the three have to
    // stay alike, because the same fields below are filled from them.
    CriaTrio(QStringLiteral("PedidoItens"), QStringLiteral("PEDIDO_ITENS"),
        { QStringLiteral("select pedido_itens.*,pedido.coo,pedido.ccf"), QStringLiteral("from pedido_itens"),
            QStringLiteral("inner join pedido on pedido.id = pedido_itens.idpedido"),
            QStringLiteral("where pedido_itens.idpedido = :pID") },
        QryPedidoItens, DspPedidoItens, CdsPedidoItens);
    // The parameter is pIDPedido here, not pID as in most of the neighbouring queries;
    // Dados_PedidoFP binds it by that name.
    CriaTrio(QStringLiteral("PedidoFP"), QStringLiteral("PEDIDO_FORMAPAG"),
        { QStringLiteral("select * from pedido_formapag f"), QStringLiteral("where f.idpedido = :pIDPedido"),
            QStringLiteral("order by f.tipo_documento") },
        QryPedidoFP, DspPedidoFP, CdsPedidoFP);
    CriaTrio(QStringLiteral("PedidoCompItem"), QStringLiteral("PEDIDO_COMPOSICAO_ITEM"),
        { QStringLiteral("select * from pedido_composicao_item"),
            QStringLiteral("where pedido_composicao_item.id_pedido = :pIDPed"),
            QStringLiteral("and pedido_composicao_item.id_itempedido = :pIDItem") },
        QryPedidoCompItem, DspPedidoCompItem, CdsPedidoCompItem);
    CriaTrio(QStringLiteral("Contas"), QStringLiteral("CONTAS"),
        { QStringLiteral("select * from contas"), QStringLiteral("where contas.id = :pID") }, QryContas, DspContas,
        CdsContas);
    // A second dataset over the CONTAS table, selected by order and type. The accounts of an order
    // can be listed through it while CdsContas stays on the single account it was opened for.
    CriaTrio(QStringLiteral("ContasAux"), QStringLiteral("CONTAS"),
        { QStringLiteral("select * from contas"), QStringLiteral("where contas.idpedido = :pID"),
            QStringLiteral("and contas.tipo = :pTipo") },
        QryContasAux, DspContasAux, CdsContasAux);
    CriaTrio(QStringLiteral("Cheques"), QStringLiteral("CHEQUES"),
        { QStringLiteral("select * from cheques"), QStringLiteral("where cheques.id = :pID") }, QryCheque, DspCheques,
        CdsCheques);
    // The member is QryCheque while the trio's base name is Cheques, so the component is given its
    // name explicitly.
    QryCheque->SetName(QStringLiteral("QryCheque"));

    // PEDIDO
    CdsPedidosID = Campo<TIntegerField>(CdsPedidos, "ID", 0, true);
    // Ten characters, exactly what the automatic number fills: CdsPedidosNewRecord pads the new id
    // with zeros to 10. A typed number is padded to 6.
    CdsPedidosPEDIDO_NUM = Campo<TStringField>(CdsPedidos, "PEDIDO_NUM", 10);
    CdsPedidosIDCLIENTE = Campo<TIntegerField>(CdsPedidos, "IDCLIENTE", 0, true);
    CdsPedidosID_VENDEDOR = Campo<TIntegerField>(CdsPedidos, "ID_VENDEDOR", 0, true);
    CdsPedidosDATA_PEDIDO = Campo<TSQLTimeStampField>(CdsPedidos, "DATA_PEDIDO");
    CdsPedidosHORA_PEDIDO = Campo<TSQLTimeStampField>(CdsPedidos, "HORA_PEDIDO");
    CdsPedidosDATA_ENTREGA = Campo<TSQLTimeStampField>(CdsPedidos, "DATA_ENTREGA");
    CdsPedidosHORA_ENTREGA = Campo<TSQLTimeStampField>(CdsPedidos, "HORA_ENTREGA");
    CdsPedidosID_CLASSIFICACAO = Campo<TIntegerField>(CdsPedidos, "ID_CLASSIFICACAO", 0, true);
    CdsPedidosCONFIRMADA = Campo<TStringField>(CdsPedidos, "CONFIRMADA", 1);
    CdsPedidosENTREGUE = Campo<TStringField>(CdsPedidos, "ENTREGUE", 1);
    CdsPedidosVALOR = Campo<TFloatField>(CdsPedidos, "VALOR");
    CdsPedidosDESCONTO = Campo<TFloatField>(CdsPedidos, "DESCONTO");
    CdsPedidosACRESCIMO = Campo<TFloatField>(CdsPedidos, "ACRESCIMO");
    CdsPedidosOUTRAS_DESPESAS = Campo<TFloatField>(CdsPedidos, "OUTRAS_DESPESAS");
    CdsPedidosVALOR_TOTAL = Campo<TFloatField>(CdsPedidos, "VALOR_TOTAL");
    CdsPedidosCANCELADO = Campo<TStringField>(CdsPedidos, "CANCELADO", 1);
    CdsPedidosID_FORMAPAG = Campo<TIntegerField>(CdsPedidos, "ID_FORMAPAG");
    CdsPedidosEND_ENTREGA = Campo<TStringField>(CdsPedidos, "END_ENTREGA", 30);
    CdsPedidosNUM_END_ENTREGA = Campo<TStringField>(CdsPedidos, "NUM_END_ENTREGA", 10);
    CdsPedidosCOMPL_END_ENTREGA = Campo<TStringField>(CdsPedidos, "COMPL_END_ENTREGA", 20);
    CdsPedidosBAIRRO_END_ENTREGA = Campo<TStringField>(CdsPedidos, "BAIRRO_END_ENTREGA", 20);
    CdsPedidosCID_END_ENTREGA = Campo<TStringField>(CdsPedidos, "CID_END_ENTREGA", 20);
    CdsPedidosUF_END_ENTREGA = Campo<TStringField>(CdsPedidos, "UF_END_ENTREGA", 2);
    CdsPedidosCEP_END_ENTREGA = Campo<TStringField>(CdsPedidos, "CEP_END_ENTREGA", 10);
    CdsPedidosCLIENTE = Campo<TStringField>(CdsPedidos, "CLIENTE", 50);
    CdsPedidosTIPODOC = Campo<TIntegerField>(CdsPedidos, "TIPODOC");
    CdsPedidosTIPO_PEDIDO = Campo<TIntegerField>(CdsPedidos, "TIPO_PEDIDO");
    CdsPedidosVALOR_REAL = Campo<TFloatField>(CdsPedidos, "VALOR_REAL");
    CdsPedidosMARGEM_VENDA = Campo<TFloatField>(CdsPedidos, "MARGEM_VENDA");
    CdsPedidosVALOR_COMISSAO = Campo<TFloatField>(CdsPedidos, "VALOR_COMISSAO");
    CdsPedidosTOTAL_GERAL = Campo<TFloatField>(CdsPedidos, "TOTAL_GERAL");
    CdsPedidosCOO = Campo<TIntegerField>(CdsPedidos, "COO");
    CdsPedidosCCF = Campo<TIntegerField>(CdsPedidos, "CCF");
    CdsPedidosGNF = Campo<TIntegerField>(CdsPedidos, "GNF");
    CdsPedidosDAV = Campo<TStringField>(CdsPedidos, "DAV", 1);
    CdsPedidosCNPJCPF = Campo<TStringField>(CdsPedidos, "CNPJCPF", 18);
    CdsPedidosINSCEST = Campo<TStringField>(CdsPedidos, "INSCEST", 18);
    CdsPedidosVALOR_TROCO = Campo<TFloatField>(CdsPedidos, "VALOR_TROCO");
    CdsPedidosCAIXA = Campo<TStringField>(CdsPedidos, "CAIXA", 3);
    CdsPedidosIDEMPRESA = Campo<TIntegerField>(CdsPedidos, "IDEMPRESA", 0, true);
    CdsPedidosDAV_IMPRESSO = Campo<TIntegerField>(CdsPedidos, "DAV_IMPRESSO");
    CdsPedidosNATOP = Campo<TStringField>(CdsPedidos, "NATOP", 250);
    CdsPedidosALIQ_ICMS = Campo<TFloatField>(CdsPedidos, "ALIQ_ICMS");
    CdsPedidosBASE_ICMS = Campo<TFloatField>(CdsPedidos, "BASE_ICMS");
    CdsPedidosVALOR_ICMS = Campo<TFloatField>(CdsPedidos, "VALOR_ICMS");
    CdsPedidosALIQ_ICMS_ST = Campo<TFloatField>(CdsPedidos, "ALIQ_ICMS_ST");
    CdsPedidosBASE_ICMS_ST = Campo<TFloatField>(CdsPedidos, "BASE_ICMS_ST");
    CdsPedidosVALOR_ICMS_ST = Campo<TFloatField>(CdsPedidos, "VALOR_ICMS_ST");
    CdsPedidosVALOR_PIS = Campo<TFloatField>(CdsPedidos, "VALOR_PIS");
    CdsPedidosVALOR_COFINS = Campo<TFloatField>(CdsPedidos, "VALOR_COFINS");
    CdsPedidosVALOR_IPI = Campo<TFloatField>(CdsPedidos, "VALOR_IPI");
    // An MD5 written in hexadecimal takes 32 characters. CdsPedidosBeforePost refills this field
    // on each post that gets through its checks.
    CdsPedidosMD5REGISTRO = Campo<TStringField>(CdsPedidos, "MD5REGISTRO", 32);
    CdsPedidosNUMPV = Campo<TStringField>(CdsPedidos, "NUMPV", 10);
    CdsPedidosCER = Campo<TIntegerField>(CdsPedidos, "CER");
    CdsPedidosID_MESA = Campo<TIntegerField>(CdsPedidos, "ID_MESA");
    CdsPedidosABASTECIMENTO = Campo<TStringField>(CdsPedidos, "ABASTECIMENTO", 1);
    CdsPedidosSTATUS_ABASTEC = Campo<TIntegerField>(CdsPedidos, "STATUS_ABASTEC");
    CdsPedidosNUMSERIEECF = Campo<TStringField>(CdsPedidos, "NUMSERIEECF", 30);
    CdsPedidosPLACA_VEIC = Campo<TStringField>(CdsPedidos, "PLACA_VEIC", 7);
    CdsPedidosODOMETRO = Campo<TStringField>(CdsPedidos, "ODOMETRO", 10);
    CdsPedidosCHAVE_NFE = Campo<TStringField>(CdsPedidos, "CHAVE_NFE", 100);
    CdsPedidosSTATUS_NFE = Campo<TStringField>(CdsPedidos, "STATUS_NFE", 3);
    CdsPedidosPROTOCOLO_NFE = Campo<TStringField>(CdsPedidos, "PROTOCOLO_NFE", 100);
    CdsPedidosRECIBO_NFE = Campo<TStringField>(CdsPedidos, "RECIBO_NFE", 100);
    CdsPedidosDEVOLUCAO = Campo<TStringField>(CdsPedidos, "DEVOLUCAO", 1);
    CdsPedidosNUMERO_DOC = Campo<TStringField>(CdsPedidos, "NUMERO_DOC", 10);
    CdsPedidosSINCRONIZADO = Campo<TStringField>(CdsPedidos, "SINCRONIZADO", 1);
    CdsPedidosIDUSUARIOCANC = Campo<TIntegerField>(CdsPedidos, "IDUSUARIOCANC");
    CdsPedidosVALOR_CARGA_TRIB = Campo<TFloatField>(CdsPedidos, "VALOR_CARGA_TRIB");
    CdsPedidosNUMDAV = Campo<TStringField>(CdsPedidos, "NUMDAV", 10);
    CdsPedidosTIPO_FRETE = Campo<TIntegerField>(CdsPedidos, "TIPO_FRETE");
    CdsPedidosVALOR_FRETE = Campo<TFloatField>(CdsPedidos, "VALOR_FRETE");
    CdsPedidosVALOR_SEGURO = Campo<TFloatField>(CdsPedidos, "VALOR_SEGURO");
    CdsPedidosVALOR_OUTROS = Campo<TFloatField>(CdsPedidos, "VALOR_OUTROS");
    CdsPedidosBASE_ISS = Campo<TFloatField>(CdsPedidos, "BASE_ISS");
    CdsPedidosVALOR_ISS = Campo<TFloatField>(CdsPedidos, "VALOR_ISS");
    CdsPedidosBASE_PIS = Campo<TFloatField>(CdsPedidos, "BASE_PIS");
    CdsPedidosBASE_COFINS = Campo<TFloatField>(CdsPedidos, "BASE_COFINS");
    CdsPedidosBASE_IPI = Campo<TFloatField>(CdsPedidos, "BASE_IPI");
    CdsPedidosIDPLANOCONTAS = Campo<TIntegerField>(CdsPedidos, "IDPLANOCONTAS");
    CdsPedidosIDCENTROCUSTO = Campo<TIntegerField>(CdsPedidos, "IDCENTROCUSTO");
    CdsPedidosNFE_TIPOEMISS = Campo<TIntegerField>(CdsPedidos, "NFE_TIPOEMISS");
    CdsPedidosNAUTORIZA_VIDALINK = Campo<TStringField>(CdsPedidos, "NAUTORIZA_VIDALINK", 20);
    CdsPedidosNUM_LOTE = Campo<TStringField>(CdsPedidos, "NUM_LOTE", 20);
    CdsPedidosARQUIVO_XML = Campo<TStringField>(CdsPedidos, "ARQUIVO_XML", 512);
    CdsPedidosVAL_CARGA_FED = Campo<TFloatField>(CdsPedidos, "VAL_CARGA_FED");
    CdsPedidosVAL_CARGA_EST = Campo<TFloatField>(CdsPedidos, "VAL_CARGA_EST");
    CdsPedidosVAL_CARGA_MUN = Campo<TFloatField>(CdsPedidos, "VAL_CARGA_MUN");
    CdsPedidosNOTAMANUAL = Campo<TStringField>(CdsPedidos, "NOTAMANUAL", 1);
    CdsPedidosCOO_CONF_MESA = Campo<TIntegerField>(CdsPedidos, "COO_CONF_MESA");
    CdsPedidosMODELO = Campo<TStringField>(CdsPedidos, "MODELO", 3);
    CdsPedidosDATA_AUTORIZA = Campo<TSQLTimeStampField>(CdsPedidos, "DATA_AUTORIZA");
    CdsPedidosHORA_AUTORIZA = Campo<TSQLTimeStampField>(CdsPedidos, "HORA_AUTORIZA");
    CdsPedidosOBSNFE_1 = Campo<TStringField>(CdsPedidos, "OBSNFE_1", 150);
    CdsPedidosOBSNFE_2 = Campo<TStringField>(CdsPedidos, "OBSNFE_2", 150);
    CdsPedidosOBSNFE_3 = Campo<TStringField>(CdsPedidos, "OBSNFE_3", 150);
    CdsPedidosOBSNFE_4 = Campo<TStringField>(CdsPedidos, "OBSNFE_4", 150);
    CdsPedidosCODIGOSEFAZ = Campo<TIntegerField>(CdsPedidos, "CODIGOSEFAZ");
    CdsPedidosNUMEROSESSAO = Campo<TIntegerField>(CdsPedidos, "NUMEROSESSAO");
    CdsPedidosCST = Campo<TStringField>(CdsPedidos, "CST", 3);
    CdsPedidosCFOP = Campo<TStringField>(CdsPedidos, "CFOP", 4);
    CdsPedidosHORA_SESSAO = Campo<TStringField>(CdsPedidos, "HORA_SESSAO", 14);
    CdsPedidosSESSAO_CANC = Campo<TStringField>(CdsPedidos, "SESSAO_CANC", 6);
    CdsPedidosCHAVE_CANC = Campo<TStringField>(CdsPedidos, "CHAVE_CANC", 44);
    CdsPedidosNCFE_SESSAO = Campo<TStringField>(CdsPedidos, "NCFE_SESSAO", 250);
    // PEDIDO_ITENS
    CdsPedidoItensID = Campo<TIntegerField>(CdsPedidoItens, "ID", 0, true);
    CdsPedidoItensIDPEDIDO = Campo<TIntegerField>(CdsPedidoItens, "IDPEDIDO", 0, true);
    CdsPedidoItensIDPRODUTO = Campo<TIntegerField>(CdsPedidoItens, "IDPRODUTO", 0, true);
    CdsPedidoItensDESCRICAO = Campo<TStringField>(CdsPedidoItens, "DESCRICAO", 50);
    CdsPedidoItensQUANTIDADE = Campo<TFloatField>(CdsPedidoItens, "QUANTIDADE");
    CdsPedidoItensVALOR = Campo<TFloatField>(CdsPedidoItens, "VALOR");
    CdsPedidoItensDESCONTO = Campo<TFloatField>(CdsPedidoItens, "DESCONTO");
    CdsPedidoItensACRESCIMO = Campo<TFloatField>(CdsPedidoItens, "ACRESCIMO");
    CdsPedidoItensVALOR_TOTAL = Campo<TFloatField>(CdsPedidoItens, "VALOR_TOTAL");
    CdsPedidoItensMARGEM = Campo<TFloatField>(CdsPedidoItens, "MARGEM");
    CdsPedidoItensVALOR_REAL = Campo<TFloatField>(CdsPedidoItens, "VALOR_REAL");
    CdsPedidoItensTIPOPROD = Campo<TIntegerField>(CdsPedidoItens, "TIPOPROD");
    CdsPedidoItensCANCELADO = Campo<TStringField>(CdsPedidoItens, "CANCELADO", 1);
    CdsPedidoItensNUM_ITEM = Campo<TIntegerField>(CdsPedidoItens, "NUM_ITEM");
    CdsPedidoItensEAN13 = Campo<TStringField>(CdsPedidoItens, "EAN13", 14);
    CdsPedidoItensCST = Campo<TStringField>(CdsPedidoItens, "CST", 3);
    CdsPedidoItensCFOP = Campo<TStringField>(CdsPedidoItens, "CFOP", 4);
    CdsPedidoItensALIQ_ICMS = Campo<TFloatField>(CdsPedidoItens, "ALIQ_ICMS");
    CdsPedidoItensBASE_ICMS = Campo<TFloatField>(CdsPedidoItens, "BASE_ICMS");
    CdsPedidoItensVALOR_ICMS = Campo<TFloatField>(CdsPedidoItens, "VALOR_ICMS");
    CdsPedidoItensREDUCAO_BASE = Campo<TFloatField>(CdsPedidoItens, "REDUCAO_BASE");
    CdsPedidoItensALIQ_ICMS_ST = Campo<TFloatField>(CdsPedidoItens, "ALIQ_ICMS_ST");
    CdsPedidoItensBASE_ICMS_ST = Campo<TFloatField>(CdsPedidoItens, "BASE_ICMS_ST");
    CdsPedidoItensVALOR_ICMS_ST = Campo<TFloatField>(CdsPedidoItens, "VALOR_ICMS_ST");
    CdsPedidoItensVALOR_PIS = Campo<TFloatField>(CdsPedidoItens, "VALOR_PIS");
    CdsPedidoItensVALOR_COFINS = Campo<TFloatField>(CdsPedidoItens, "VALOR_COFINS");
    CdsPedidoItensVALOR_IPI = Campo<TFloatField>(CdsPedidoItens, "VALOR_IPI");
    CdsPedidoItensMD5REGISTRO = Campo<TStringField>(CdsPedidoItens, "MD5REGISTRO", 32);
    CdsPedidoItensID_BICO = Campo<TIntegerField>(CdsPedidoItens, "ID_BICO");
    CdsPedidoItensID_TANQUE = Campo<TIntegerField>(CdsPedidoItens, "ID_TANQUE");
    CdsPedidoItensID_BOMBA = Campo<TIntegerField>(CdsPedidoItens, "ID_BOMBA");
    CdsPedidoItensEI = Campo<TFloatField>(CdsPedidoItens, "EI");
    CdsPedidoItensEF = Campo<TFloatField>(CdsPedidoItens, "EF");
    CdsPedidoItensMVA = Campo<TFloatField>(CdsPedidoItens, "MVA");
    CdsPedidoItensID_VENDEDOR = Campo<TIntegerField>(CdsPedidoItens, "ID_VENDEDOR");
    CdsPedidoItensCOO = Campo<TIntegerField>(CdsPedidoItens, "COO");
    CdsPedidoItensCCF = Campo<TIntegerField>(CdsPedidoItens, "CCF");
    CdsPedidoItensGNF = Campo<TIntegerField>(CdsPedidoItens, "GNF");
    CdsPedidoItensNUMSERIEECF = Campo<TStringField>(CdsPedidoItens, "NUMSERIEECF", 30);
    CdsPedidoItensID_ABASTECIMENTO = Campo<TIntegerField>(CdsPedidoItens, "ID_ABASTECIMENTO");
    CdsPedidoItensALIQ_PIS = Campo<TFloatField>(CdsPedidoItens, "ALIQ_PIS");
    CdsPedidoItensALIQ_COFINS = Campo<TFloatField>(CdsPedidoItens, "ALIQ_COFINS");
    CdsPedidoItensBASE_PIS = Campo<TFloatField>(CdsPedidoItens, "BASE_PIS");
    CdsPedidoItensBASE_COFINS = Campo<TFloatField>(CdsPedidoItens, "BASE_COFINS");
    CdsPedidoItensALIQ_IPI = Campo<TFloatField>(CdsPedidoItens, "ALIQ_IPI");
    CdsPedidoItensBASE_IPI = Campo<TFloatField>(CdsPedidoItens, "BASE_IPI");
    CdsPedidoItensCST_IPI = Campo<TStringField>(CdsPedidoItens, "CST_IPI", 2);
    CdsPedidoItensCST_PIS = Campo<TStringField>(CdsPedidoItens, "CST_PIS", 2);
    CdsPedidoItensCST_COFINS = Campo<TStringField>(CdsPedidoItens, "CST_COFINS", 2);
    CdsPedidoItensALIQ_ISS = Campo<TFloatField>(CdsPedidoItens, "ALIQ_ISS");
    CdsPedidoItensBASE_ISS = Campo<TFloatField>(CdsPedidoItens, "BASE_ISS");
    CdsPedidoItensVALOR_ISS = Campo<TFloatField>(CdsPedidoItens, "VALOR_ISS");
    CdsPedidoItensUNIDADE = Campo<TStringField>(CdsPedidoItens, "UNIDADE", 3);
    CdsPedidoItensVALOR_REENBOLSO = Campo<TFloatField>(CdsPedidoItens, "VALOR_REENBOLSO");
    CdsPedidoItensVALOR_SUBSIDIO = Campo<TFloatField>(CdsPedidoItens, "VALOR_SUBSIDIO");
    // These two hold the order's values, brought in by the join; the item's own are in COO and CCF
    // above.
    CdsPedidoItensCOO_1 = Campo<TIntegerField>(CdsPedidoItens, "COO_1");
    CdsPedidoItensCCF_1 = Campo<TIntegerField>(CdsPedidoItens, "CCF_1");
    CdsPedidoItensID_BICO_PERDA = Campo<TIntegerField>(CdsPedidoItens, "ID_BICO_PERDA");
    CdsPedidoItensID_COR = Campo<TIntegerField>(CdsPedidoItens, "ID_COR");
    CdsPedidoItensID_TAMANHO = Campo<TIntegerField>(CdsPedidoItens, "ID_TAMANHO");
    CdsPedidoItensCSOSN = Campo<TStringField>(CdsPedidoItens, "CSOSN", 3);
    // Null has a meaning in these three. An item without a charged value falls back to VALOR_TOTAL
    // in ItemVendaAtual and RetornaTotalCupom, and one that lacks either share counts as not yet
    // apportioned. CdsPedidoItensNewRecord therefore leaves them unset; a default of 0 there would
    // turn "unknown" into "nothing charged".
    CdsPedidoItensVALOR_COBRADO = Campo<TFMTBCDField>(CdsPedidoItens, "VALOR_COBRADO", 4);
    CdsPedidoItensDESCONTO_RATEIO = Campo<TFMTBCDField>(CdsPedidoItens, "DESCONTO_RATEIO", 4);
    CdsPedidoItensACRESCIMO_RATEIO = Campo<TFMTBCDField>(CdsPedidoItens, "ACRESCIMO_RATEIO", 4);
    // PEDIDO_FORMAPAG
    CdsPedidoFPID = Campo<TIntegerField>(CdsPedidoFP, "ID", 0, true);
    CdsPedidoFPIDPEDIDO = Campo<TIntegerField>(CdsPedidoFP, "IDPEDIDO", 0, true);
    CdsPedidoFPID_FORMAPAG_CUPOM = Campo<TIntegerField>(CdsPedidoFP, "ID_FORMAPAG_CUPOM", 0, true);
    CdsPedidoFPVALOR = Campo<TFloatField>(CdsPedidoFP, "VALOR");
    CdsPedidoFPTROCO = Campo<TFloatField>(CdsPedidoFP, "TROCO");
    CdsPedidoFPTIPO_DOCUMENTO = Campo<TIntegerField>(CdsPedidoFP, "TIPO_DOCUMENTO");
    CdsPedidoFPDESCRICAO = Campo<TStringField>(CdsPedidoFP, "DESCRICAO", 20);
    CdsPedidoFPCONFIRMADO = Campo<TStringField>(CdsPedidoFP, "CONFIRMADO", 1);
    CdsPedidoFPMD5REGISTRO = Campo<TStringField>(CdsPedidoFP, "MD5REGISTRO", 32);
    CdsPedidoFPDESCONTO = Campo<TFloatField>(CdsPedidoFP, "DESCONTO");
    CdsPedidoFPCOO = Campo<TIntegerField>(CdsPedidoFP, "COO");
    CdsPedidoFPCCF = Campo<TIntegerField>(CdsPedidoFP, "CCF");
    CdsPedidoFPGNF = Campo<TIntegerField>(CdsPedidoFP, "GNF");
    CdsPedidoFPNUMSERIEECF = Campo<TStringField>(CdsPedidoFP, "NUMSERIEECF", 30);
    CdsPedidoFPVINCULAR = Campo<TStringField>(CdsPedidoFP, "VINCULAR", 1, true);
    CdsPedidoFPTIPO_TEF = Campo<TStringField>(CdsPedidoFP, "TIPO_TEF", 10);
    CdsPedidoFPNOME_REDE = Campo<TStringField>(CdsPedidoFP, "NOME_REDE", 20);
    CdsPedidoFPNSU_DOC = Campo<TStringField>(CdsPedidoFP, "NSU_DOC", 10);
    CdsPedidoFPPARCELAS_TEF = Campo<TIntegerField>(CdsPedidoFP, "PARCELAS_TEF");
    CdsPedidoFPCNPJ_OPERADORA = Campo<TStringField>(CdsPedidoFP, "CNPJ_OPERADORA", 14);
    // PEDIDO_COMPOSICAO_ITEM
    CdsPedidoCompItemID = Campo<TIntegerField>(CdsPedidoCompItem, "ID", 0, true);
    CdsPedidoCompItemID_PEDIDO = Campo<TIntegerField>(CdsPedidoCompItem, "ID_PEDIDO", 0, true);
    CdsPedidoCompItemID_ITEMPEDIDO = Campo<TIntegerField>(CdsPedidoCompItem, "ID_ITEMPEDIDO", 0, true);
    CdsPedidoCompItemQUANT_VIGAS = Campo<TFloatField>(CdsPedidoCompItem, "QUANT_VIGAS");
    CdsPedidoCompItemCOMPRIMENTO_VIGA = Campo<TFloatField>(CdsPedidoCompItem, "COMPRIMENTO_VIGA");
    CdsPedidoCompItemTOTAL_M2 = Campo<TFloatField>(CdsPedidoCompItem, "TOTAL_M2");
    CdsPedidoCompItemVALOR_M2 = Campo<TFloatField>(CdsPedidoCompItem, "VALOR_M2");
    // CONTAS
    CdsContasID = Campo<TIntegerField>(CdsContas, "ID", 0, true);
    CdsContasIDCONTATO = Campo<TIntegerField>(CdsContas, "IDCONTATO", 0, true);
    CdsContasDATA_LANC = Campo<TSQLTimeStampField>(CdsContas, "DATA_LANC");
    CdsContasORIGEM = Campo<TIntegerField>(CdsContas, "ORIGEM");
    CdsContasIDPEDIDO = Campo<TIntegerField>(CdsContas, "IDPEDIDO");
    CdsContasTIPO = Campo<TIntegerField>(CdsContas, "TIPO");
    CdsContasNUMCONTA = Campo<TStringField>(CdsContas, "NUMCONTA", 10);
    CdsContasSERIE = Campo<TIntegerField>(CdsContas, "SERIE");
    CdsContasDATA_VENC = Campo<TSQLTimeStampField>(CdsContas, "DATA_VENC");
    CdsContasDATA_QUIT = Campo<TSQLTimeStampField>(CdsContas, "DATA_QUIT");
    CdsContasVALOR_CONTA = Campo<TFloatField>(CdsContas, "VALOR_CONTA");
    CdsContasVALOR_DESCONTO = Campo<TFloatField>(CdsContas, "VALOR_DESCONTO");
    CdsContasVALOR_ACRESCIMO = Campo<TFloatField>(CdsContas, "VALOR_ACRESCIMO");
    CdsContasVALOR_QUITATO = Campo<TFloatField>(CdsContas, "VALOR_QUITATO");
    CdsContasSTATUS = Campo<TIntegerField>(CdsContas, "STATUS");
    CdsContasCONTATO = Campo<TStringField>(CdsContas, "CONTATO", 50);
    CdsContasDOC_CONTATO = Campo<TStringField>(CdsContas, "DOC_CONTATO", 20);
    CdsContasJUROS = Campo<TFloatField>(CdsContas, "JUROS");
    CdsContasMULTA = Campo<TFloatField>(CdsContas, "MULTA");
    CdsContasIDOS = Campo<TIntegerField>(CdsContas, "IDOS");
    CdsContasIDEMPRESA = Campo<TIntegerField>(CdsContas, "IDEMPRESA", 0, true);
    CdsContasIDCTAVINCULADA = Campo<TIntegerField>(CdsContas, "IDCTAVINCULADA");
    CdsContasNOSSO_NUMERO = Campo<TStringField>(CdsContas, "NOSSO_NUMERO", 30);
    CdsContasBOLETO_IMPRESSO = Campo<TStringField>(CdsContas, "BOLETO_IMPRESSO", 3);
    CdsContasREMESSA_ENVIADA = Campo<TStringField>(CdsContas, "REMESSA_ENVIADA", 3);
    CdsContasPARCELAS = Campo<TIntegerField>(CdsContas, "PARCELAS");
    // CONTAS
    CdsContasAuxID = Campo<TIntegerField>(CdsContasAux, "ID", 0, true);
    CdsContasAuxIDCONTATO = Campo<TIntegerField>(CdsContasAux, "IDCONTATO", 0, true);
    CdsContasAuxDATA_LANC = Campo<TSQLTimeStampField>(CdsContasAux, "DATA_LANC");
    CdsContasAuxORIGEM = Campo<TIntegerField>(CdsContasAux, "ORIGEM");
    CdsContasAuxIDPEDIDO = Campo<TIntegerField>(CdsContasAux, "IDPEDIDO");
    CdsContasAuxTIPO = Campo<TIntegerField>(CdsContasAux, "TIPO");
    CdsContasAuxNUMCONTA = Campo<TStringField>(CdsContasAux, "NUMCONTA", 10);
    CdsContasAuxSERIE = Campo<TIntegerField>(CdsContasAux, "SERIE");
    CdsContasAuxDATA_VENC = Campo<TSQLTimeStampField>(CdsContasAux, "DATA_VENC");
    CdsContasAuxDATA_QUIT = Campo<TSQLTimeStampField>(CdsContasAux, "DATA_QUIT");
    CdsContasAuxVALOR_CONTA = Campo<TFloatField>(CdsContasAux, "VALOR_CONTA");
    CdsContasAuxVALOR_DESCONTO = Campo<TFloatField>(CdsContasAux, "VALOR_DESCONTO");
    CdsContasAuxVALOR_ACRESCIMO = Campo<TFloatField>(CdsContasAux, "VALOR_ACRESCIMO");
    CdsContasAuxVALOR_QUITATO = Campo<TFloatField>(CdsContasAux, "VALOR_QUITATO");
    CdsContasAuxSTATUS = Campo<TIntegerField>(CdsContasAux, "STATUS");
    CdsContasAuxCONTATO = Campo<TStringField>(CdsContasAux, "CONTATO", 50);
    CdsContasAuxDOC_CONTATO = Campo<TStringField>(CdsContasAux, "DOC_CONTATO", 20);
    CdsContasAuxJUROS = Campo<TFloatField>(CdsContasAux, "JUROS");
    CdsContasAuxMULTA = Campo<TFloatField>(CdsContasAux, "MULTA");
    CdsContasAuxIDOS = Campo<TIntegerField>(CdsContasAux, "IDOS");
    CdsContasAuxIDEMPRESA = Campo<TIntegerField>(CdsContasAux, "IDEMPRESA", 0, true);
    CdsContasAuxIDCTAVINCULADA = Campo<TIntegerField>(CdsContasAux, "IDCTAVINCULADA");
    CdsContasAuxNOSSO_NUMERO = Campo<TStringField>(CdsContasAux, "NOSSO_NUMERO", 30);
    CdsContasAuxBOLETO_IMPRESSO = Campo<TStringField>(CdsContasAux, "BOLETO_IMPRESSO", 3);
    CdsContasAuxREMESSA_ENVIADA = Campo<TStringField>(CdsContasAux, "REMESSA_ENVIADA", 3);
    CdsContasAuxPARCELAS = Campo<TIntegerField>(CdsContasAux, "PARCELAS");
    // CHEQUES
    CdsChequesID = Campo<TIntegerField>(CdsCheques, "ID", 0, true);
    CdsChequesID_CLIENTE = Campo<TIntegerField>(CdsCheques, "ID_CLIENTE");
    CdsChequesID_PEDIDO = Campo<TIntegerField>(CdsCheques, "ID_PEDIDO");
    CdsChequesCOD_BANCO = Campo<TStringField>(CdsCheques, "COD_BANCO", 10);
    CdsChequesNOME_BANCO = Campo<TStringField>(CdsCheques, "NOME_BANCO", 50);
    CdsChequesNUM_CONTA = Campo<TStringField>(CdsCheques, "NUM_CONTA", 20);
    CdsChequesNUM_CHEQUE = Campo<TStringField>(CdsCheques, "NUM_CHEQUE", 10);
    CdsChequesAGENCIA = Campo<TStringField>(CdsCheques, "AGENCIA", 10);
    CdsChequesEMITENTE = Campo<TStringField>(CdsCheques, "EMITENTE", 50);
    CdsChequesCNPJ_CPF_EMITENTE = Campo<TStringField>(CdsCheques, "CNPJ_CPF_EMITENTE", 20);
    CdsChequesVALOR = Campo<TFloatField>(CdsCheques, "VALOR");
    CdsChequesDATA_EMISSAO = Campo<TSQLTimeStampField>(CdsCheques, "DATA_EMISSAO");
    CdsChequesBOM_PARA = Campo<TSQLTimeStampField>(CdsCheques, "BOM_PARA");
    CdsChequesSTATUS = Campo<TIntegerField>(CdsCheques, "STATUS");
    CdsChequesDATA_CAD = Campo<TSQLTimeStampField>(CdsCheques, "DATA_CAD");
    CdsChequesCLIENTE = Campo<TStringField>(CdsCheques, "CLIENTE", 50);

    CdsPedidos->OnNewRecord = [this](TDataSet* ds) { CdsPedidosNewRecord(ds); };
    CdsPedidos->BeforePost = [this](TDataSet* ds) { CdsPedidosBeforePost(ds); };
    CdsPedidoItens->OnNewRecord = [this](TDataSet* ds) { CdsPedidoItensNewRecord(ds); };
    // The item rule reads the product record and belongs to the sale: the start-up wires it.
    CdsPedidoFP->OnNewRecord = [this](TDataSet* ds) { CdsPedidoFPNewRecord(ds); };
    CdsPedidoFP->BeforePost = [this](TDataSet* ds) { CdsPedidoFPBeforePost(ds); };
    CdsPedidoCompItem->OnNewRecord = [this](TDataSet* ds) { CdsPedidoCompItemNewRecord(ds); };
    CdsContas->OnNewRecord = [this](TDataSet* ds) { CdsContasNewRecord(ds); };
    // The same handler as for CdsContas: it works on the dataset it is given, so it fills
    // whichever of the two is inserting.
    CdsContasAux->OnNewRecord = [this](TDataSet* ds) { CdsContasNewRecord(ds); };
    CdsCheques->OnNewRecord = [this](TDataSet* ds) { CdsChequesNewRecord(ds); };
}

// ---- Openers ----

QString TDmPelgrum::ColunasAssinadasPedido(const QString& Alias) const
{
    // Walks the dataset's fields and puts the alias before each: for the alias "p" the parts read
    // p.ID, p.PEDIDO_NUM and so on. The list follows the fields created in CriaDadosPedido, so
    // adding one there widens it here as well. The alias must be the one the caller gives the
    // table in its from clause.
    QStringList colunas;
    colunas.reserve(CdsPedidos->FieldCount());
    for (int i = 0; i < CdsPedidos->FieldCount(); ++i)
        colunas << Alias + QLatin1Char('.') + CdsPedidos->Fields(i)->FieldName();
    return colunas.join(QStringLiteral(", "));
}

// fID is taken as a COO when pCOO is 1 and as the order's id for any other value. Both texts name
// the parameter pID, so one binding serves either case.
bool TDmPelgrum::Dados_Pedido(int fID, int pCOO)
{
    // The text is set again at each call because the period overload works on the same dataset and
    // would otherwise leave its own filter behind.
    Prepara(CdsPedidos, QryPedidos,
        { QStringLiteral("select * from pedido"),
            pCOO == 1 ? QStringLiteral("where pedido.coo = :pID") : QStringLiteral("where pedido.id = :pID") });
    CdsPedidos->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    return Abre(CdsPedidos);
}

// Loads into the same CdsPedidos as the single-order opener, so an order being worked on is
// replaced by the period's rows. The steps cannot be swapped: the text brings the parameters, and
// these must hold their values before the dataset is opened.
bool TDmPelgrum::Dados_Pedido(
    TDateTime pDatai, TDateTime pDataf, const QString& pCaixa, int pTipo, bool ApenasConfirmados)
{
    Prepara(CdsPedidos, QryPedidos,
        QStringList { QStringLiteral("select * from pedido"), QStringLiteral("where 1 = 1") }
            + FiltroPeriodo(pCaixa, pTipo, ApenasConfirmados));
    ParametrosPeriodo(CdsPedidos->Params(), pDatai, pDataf, pCaixa);
    return Abre(CdsPedidos);
}

// Cancelled items are loaded too. The openers do not filter them; the code that adds up or
// apportions leaves them out by CANCELADO.
bool TDmPelgrum::Dados_PedidoItens(int fID)
{
    Prepara(CdsPedidoItens, QryPedidoItens,
        { QStringLiteral("select pedido_itens.*,pedido.coo,pedido.ccf"), QStringLiteral("from pedido_itens"),
            QStringLiteral("inner join pedido on pedido.id = pedido_itens.idpedido"),
            QStringLiteral("where pedido_itens.idpedido = :pID") });
    CdsPedidoItens->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    return Abre(CdsPedidoItens);
}

// Uses the same filter as the period overload of Dados_Pedido, so with equal arguments the items
// belong to the orders that one loads. Both sort by pedido_num, but the query does not settle the
// sequence of the items inside one order.
bool TDmPelgrum::Dados_PedidoItens(
    TDateTime pDatai, TDateTime pDataf, const QString& pCaixa, int pTipo, bool ApenasConfirmados)
{
    Prepara(CdsPedidoItens, QryPedidoItens,
        QStringList { QStringLiteral("select pedido_itens.*,pedido.coo,pedido.ccf"),
            QStringLiteral("from pedido, pedido_itens"), QStringLiteral("where pedido.id = pedido_itens.idpedido") }
            + FiltroPeriodo(pCaixa, pTipo, ApenasConfirmados));
    ParametrosPeriodo(CdsPedidoItens->Params(), pDatai, pDataf, pCaixa);
    return Abre(CdsPedidoItens);
}

bool TDmPelgrum::Dados_PedidoFP(int fID, bool pOrdemConf)
{
    QStringList sql { QStringLiteral("select * from pedido_formapag f"),
        QStringLiteral("where f.idpedido = :pIDPedido") };
    // This view is for confirming linked payments: document types 1 and 2 marked VINCULAR 'S'. A
    // new payment has 'N' in confirmado, which sorts ahead of 'S', so those still to be confirmed
    // come first. Without pOrdemConf the order's payments come without this restriction.
    if (pOrdemConf) {
        sql << QStringLiteral("and (f.tipo_documento = 1 or f.tipo_documento = 2)")
            << QStringLiteral("and f.VINCULAR = 'S'") << QStringLiteral("order by f.confirmado");
    } else {
        // With sTipoTef 0 or 2 the document types rise; with another value they fall, so types 1,
        // 2 and 3 come as 3, 2, 1. Without PAFECF a 0 is assumed, hence the rising order.
        const int tef = PAFECF ? PAFECF->sTipoTef : 0;
        // The id settles ties, so that every walk numbers the linked rows alike.
        sql << ((tef == 0 || tef == 2) ? QStringLiteral("order by f.tipo_documento, f.id")
                                       : QStringLiteral("order by f.tipo_documento desc, f.id"));
    }
    Prepara(CdsPedidoFP, QryPedidoFP, sql);
    CdsPedidoFP->Params().ParamByName(QStringLiteral("pIDPedido"))->SetAsInteger(fID);
    return Abre(CdsPedidoFP);
}

// Both ids must match: the right item with the wrong order finds nothing. The text is the one set
// in CriaDadosPedido, so the two parameter names must stay as they are written there.
bool TDmPelgrum::Dados_PedidoCompItem(int fIDPed, int fIDItemPed)
{
    Prepara(CdsPedidoCompItem, QryPedidoCompItem);
    CdsPedidoCompItem->Params().ParamByName(QStringLiteral("pIDPed"))->SetAsInteger(fIDPed);
    CdsPedidoCompItem->Params().ParamByName(QStringLiteral("pIDItem"))->SetAsInteger(fIDItemPed);
    return Abre(CdsPedidoCompItem);
}

bool TDmPelgrum::Dados_Contas(int fID)
{
    Prepara(CdsContas, QryContas);
    CdsContas->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    return Abre(CdsContas);
}

bool TDmPelgrum::Dados_Cheque(int fID)
{
    Prepara(CdsCheques, QryCheque);
    CdsCheques->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    return Abre(CdsCheques);
}

// Fills CdsContasAux and leaves CdsContas alone. fTipo is compared with the TIPO column, which
// CdsContasNewRecord fills from sTipoConta, so the same values have to be used for creating the
// accounts and for finding them.
bool TDmPelgrum::Dados_ContasPedido(int fIDPedido, int fTipo)
{
    Prepara(CdsContasAux, QryContasAux);
    CdsContasAux->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fIDPedido);
    CdsContasAux->Params().ParamByName(QStringLiteral("pTipo"))->SetAsInteger(fTipo);
    return Abre(CdsContasAux);
}

// ---- Totals ----

double TDmPelgrum::RetornaTotalFormaPafCupom(int pID)
{
    // Each payment as the decimal it was typed, added in money: no binary sum reaches the cut.
    auto qry = Consulta({ QStringLiteral("select fp.valor"), QStringLiteral("from pedido_formapag fp"),
        QStringLiteral("where fp.idpedido = :pID") });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    qry->Open();
    // Currency keeps four decimals exactly. In doubles 0.1 + 0.7 gives 0.7999999999999999, which a
    // cut at two places would turn into 0.79; here the total is 0.80. For an order without
    // payments the loop does not run and the result is 0.
    Currency total;
    for (; !qry->Eof(); qry->Next())
        total += Currency(qry->Fields(0)->AsFloat());
    return TruncaValor(Decimais(), total.ToDouble()).ToDouble();
}

bool TDmPelgrum::RetornaValoresTributarios(double& abase_icms, double& avalor_icms, double& abase_icms_st,
    double& avalor_icms_st, double& abase_pis, double& avalor_pis, double& abase_cofins, double& avalor_cofins,
    double& abase_ipi, double& avalor_ipi, double& abase_iss, double& avalor_iss, int pID)
{
    // saidas and colunas run in step: position i of one belongs to position i of the other, and
    // CdsPedidosBeforePost lines up its twelve fields in the same sequence. A tax added to one
    // list has to go to the same place in the others, and the 12 in the loops grows with it.
    double* saidas[] = { &abase_icms, &avalor_icms, &abase_icms_st, &avalor_icms_st, &abase_pis, &avalor_pis,
        &abase_cofins, &avalor_cofins, &abase_ipi, &avalor_ipi, &abase_iss, &avalor_iss };
    static const char* colunas[] = { "base_icms", "valor_icms", "base_icms_st", "valor_icms_st", "base_pis",
        "valor_pis", "base_cofins", "valor_cofins", "base_ipi", "valor_ipi", "base_iss", "valor_iss" };
    // Cleared before the query, so the caller's variables hold defined numbers even when the
    // method returns false.
    for (double* s : saidas)
        *s = 0;
    QStringList sql { QStringLiteral("select") };
    // For i = 0 the line reads "sum(i.base_icms) as base_icms,". The last one, for i = 11, gets no
    // comma because "from" follows it. The column name is used twice, as the argument of the sum
    // and as the name of the result.
    for (int i = 0; i < 12; ++i)
        sql << QStringLiteral("sum(i.%1) as %1%2")
                   .arg(QString::fromUtf8(colunas[i]), i < 11 ? QStringLiteral(",") : QString());
    // A cancelled item is not part of the document: its taxes are not the order's.
    sql << QStringLiteral("from pedido_itens i") << QStringLiteral("where i.idpedido = :pID")
        << QStringLiteral("and i.cancelado = 'N'");
    auto qry = Consulta(sql);
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    qry->Open();
    // A sum without a group by gives one row even when no item matches, so true says that the
    // query answered and not that the order has items.
    if (qry->Eof())
        return false;
    for (int i = 0; i < 12; ++i)
        *saidas[i] = qry->Fields(i)->AsFloat();
    return true;
}

double TDmPelgrum::RetornaTotalCupom(int pIDCupom)
{
    auto qry
        = Consulta({ QStringLiteral("select pedido_itens.valor_cobrado, pedido_itens.valor_total from pedido_itens"),
            QStringLiteral("where pedido_itens.idpedido = :pID"), QString::fromUtf8(cNaoCancelado) });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDCupom);
    qry->Open();
    // Added row by row, not with sum(), because each row picks its own source: the charged value
    // if stored, otherwise the item's total passed through TruncaValor. With one item charged
    // 10.00 and another without a charged value but a total of 5.50 the result is 15.50.
    Currency total;
    for (; !qry->Eof(); qry->Next())
        total += qry->Fields(0)->IsNull() ? TruncaValor(Decimais(), qry->Fields(1)->AsFloat())
                                          : Currency(qry->Fields(0)->AsFloat());
    return total.ToDouble();
}

TItemVenda TDmPelgrum::ItemVendaAtual() const
{
    // A copy by value of the row under the cursor, so it stays good after the cursor moves. The
    // values are given by position and must follow the sequence of TItemVenda's members. The
    // fourth is the charged value, or the item's total when none is stored, the same preference as
    // in RetornaTotalCupom.
    TItemVenda item { CdsPedidoItensID->AsInteger(), CdsPedidoItensQUANTIDADE->AsFloat(),
        CdsPedidoItensVALOR->AsFloat(),
        CdsPedidoItensVALOR_COBRADO->IsNull() ? CdsPedidoItensVALOR_TOTAL->AsFloat()
                                              : CdsPedidoItensVALOR_COBRADO->AsFloat(),
        CdsPedidoItensDESCONTO->AsFloat(), CdsPedidoItensACRESCIMO->AsFloat() };
    // Both shares must be present. With one of them null the item counts as not apportioned,
    // although the two lines below still copy what the fields give.
    item.Rateado = !CdsPedidoItensDESCONTO_RATEIO->IsNull() && !CdsPedidoItensACRESCIMO_RATEIO->IsNull();
    item.DescontoRateio = CdsPedidoItensDESCONTO_RATEIO->AsFloat();
    item.AcrescimoRateio = CdsPedidoItensACRESCIMO_RATEIO->AsFloat();
    return item;
}

namespace {

// Puts the items' cursor back where it was and lets the controls follow it again.
auto VoltaAoItem(TClientDataSet* itens)
{
    // The dataset must be open by now, because its position is read at once. The caller keeps the
    // returned guard in a named variable until its walk is over; a discarded guard would run
    // immediately, before the cursor had moved.
    const int posicao = itens->RecNo();
    itens->DisableControls();
    return qScopeGuard([itens, posicao] {
        // An empty dataset gives no position to go back to, and there may be fewer rows by now, so
        // the position is checked first. EnableControls is outside the test because each
        // DisableControls needs its counterpart.
        if (posicao > 0 && posicao <= itens->RecordCount())
            itens->SetRecNo(posicao);
        itens->EnableControls();
    });
}

} // namespace

// Items already open are taken as they stand, pending edits included, and are not read again. The
// caller must therefore see to it that they belong to the order CdsPedidos is on.
std::vector<TItemVenda> TDmPelgrum::ItensVendaAtuais()
{
    // A window that works on the header alone (the payments window opened on an order) reads them.
    if (!CdsPedidoItens->Active())
        Dados_PedidoItens(CdsPedidosID->AsInteger());
    const auto volta = VoltaAoItem(CdsPedidoItens);
    std::vector<TItemVenda> itens;
    // Exactly "N" is required, so an item with a null CANCELADO is left out like a cancelled one.
    // GravaRateioItens repeats this test and this walk to match the shares with the rows; a change
    // to either has to be made in both.
    for (CdsPedidoItens->First(); !CdsPedidoItens->Eof(); CdsPedidoItens->Next())
        if (CdsPedidoItensCANCELADO->AsString() == QLatin1String("N"))
            itens.push_back(ItemVendaAtual());
    return itens;
}

// Splits the order's discount and addition among the items that count and stores each one's share.
// The amounts come from the header, so CdsPedidos has to be on the order the items belong to.
void TDmPelgrum::GravaRateioItens()
{
    // Comes before VoltaAoItem because it may have to open the dataset. Its own guard has already
    // put the cursor back when the next one notes the position.
    std::vector<TItemVenda> itens = ItensVendaAtuais();
    // Worked out anew: the sale's discount may have changed since they were stored.
    for (TItemVenda& item : itens)
        item.Rateado = false;
    const auto volta = VoltaAoItem(CdsPedidoItens);
    const std::vector<TRateioItem> rateio
        = RateioDosItens(itens, CdsPedidosDESCONTO->AsFloat(), CdsPedidosACRESCIMO->AsFloat(), Decimais());
    // Only the shares change: the item's rules are not run again, the row is re-signed.
    xAtMD5 = true;
    // Guards run in the reverse of their creation: the flag is cleared first, then the cursor goes
    // back, also when a Post throws. The flag is set to false and not to its earlier value, so a
    // caller that was holding xAtMD5 has to set it again.
    const auto restaura = qScopeGuard([this] { xAtMD5 = false; });
    // k counts the items that have a share, while the cursor counts rows. For rows "N", cancelled,
    // "N" the first takes rateio[0], the second gets 0 and leaves k alone, and the third takes
    // rateio[1]. Raising k on the cancelled row would run past the end of rateio.
    size_t k = 0;
    for (CdsPedidoItens->First(); !CdsPedidoItens->Eof(); CdsPedidoItens->Next()) {
        const bool vale = CdsPedidoItensCANCELADO->AsString() == QLatin1String("N");
        // The shares come in cents: 333 becomes 3.33. A cancelled item gets 0, which also clears a
        // share stored before it was cancelled.
        const double desconto = vale ? rateio[k].Desconto / 100.0 : 0;
        const double acrescimo = vale ? rateio[k].Acrescimo / 100.0 : 0;
        if (vale)
            ++k;
        // A row whose shares are already right is not edited, so it is neither signed again nor
        // sent. Null is tested separately from the value: an item whose share is 0 but was never
        // stored must still be written, or ItemVendaAtual would go on reporting it as not
        // apportioned.
        if (!CdsPedidoItensDESCONTO_RATEIO->IsNull() && !CdsPedidoItensACRESCIMO_RATEIO->IsNull()
            && CdsPedidoItensDESCONTO_RATEIO->AsFloat() == desconto
            && CdsPedidoItensACRESCIMO_RATEIO->AsFloat() == acrescimo)
            continue;
        CdsPedidoItens->Edit();
        CdsPedidoItensDESCONTO_RATEIO->SetAsFloat(desconto);
        CdsPedidoItensACRESCIMO_RATEIO->SetAsFloat(acrescimo);
        CdsPedidoItens->Post();
    }
    // With no changes the database is not touched. Otherwise whatever is pending in the dataset is
    // sent, edits made before this call included.
    if (CdsPedidoItens->ChangeCount() > 0)
        GravaAlteracoes(CdsPedidoItens);
}

// The gross value, whatever the items' discounts and additions: 2 x 5.00 and 1 x 3.50 give 13.50.
// The database does the sum and the cut is applied once, to the total, whereas RetornaTotalCupom
// adds the items one by one.
double TDmPelgrum::RetornaTotalCupomSemDesconto(int pIDCupom)
{
    auto qry = Consulta(
        { QStringLiteral("select sum(pedido_itens.valor*pedido_itens.quantidade) as valor from pedido_itens"),
            QStringLiteral("where pedido_itens.idpedido = :pID"), QString::fromUtf8(cNaoCancelado) });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDCupom);
    qry->Open();
    return TruncaValor(Decimais(), qry->Fields(0)->AsFloat()).ToDouble();
}

// For each item, the product's discount percentage less the one actually given; the smallest says
// how much room is left. With VALOR 50, QUANTIDADE 2 and DESCONTO 4 the discount is 4%: a
// PERC_DESC of 10 leaves 6 and one of 5 leaves 1, so an order with both answers 1. A negative
// result means that some item is past its product's percentage.
double TDmPelgrum::RetornaAMenorDiferencaDoPercDesconto(int pIDCupom)
{
    auto qry = Consulta(
        { QStringLiteral("SELECT MIN(PRODUTOS.PERC_DESC - ((PEDIDO_ITENS.DESCONTO / (PEDIDO_ITENS.VALOR * "
                         "PEDIDO_ITENS.QUANTIDADE)) * 100)) AS VALOR FROM PEDIDO_ITENS INNER JOIN PRODUTOS ON "
                         "(PEDIDO_ITENS.IDPRODUTO = PRODUTOS.ID)"),
            QStringLiteral("where pedido_itens.idpedido = :pID"), QString::fromUtf8(cNaoCancelado) });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDCupom);
    qry->Open();
    return TruncaValor(Decimais(), qry->Fields(0)->AsFloat()).ToDouble();
}

double TDmPelgrum::CapturaQuantVendidaData(int pIDProd, TDateTime pDataMov)
{
    // This terminal's sales only: several terminals share one database.
    auto qry = Consulta({ QStringLiteral("select sum(i.quantidade) as quant"), QStringLiteral("from pedido p"),
        QStringLiteral("inner join pedido_itens i on p.id = i.idpedido"),
        QStringLiteral("where p.data_entrega = :pData"), QStringLiteral("and p.confirmada = 'S'"),
        QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and p.coo > 0"),
        QStringLiteral("and i.idproduto = :pIDProd"), QStringLiteral("and p.caixa = cast(:pCaixa as varchar(1000))") });
    qry->ParamByName(QStringLiteral("pData"))->SetAsDateTime(TDateTime(std::floor(double(pDataMov))));
    qry->ParamByName(QStringLiteral("pIDProd"))->SetAsInteger(pIDProd);
    qry->ParamByName(QStringLiteral("pCaixa"))->SetAsString(Caixa());
    qry->Open();
    return qry->Fields(0)->AsFloat();
}

// ---- Header ----

void TDmPelgrum::CdsPedidosNewRecord(TDataSet*)
{
    // Checked before an id is drawn, so a refused order uses up no number. The operator has
    // already read the reason when Abort() raises its silent exception, which gives up the insert.
    if (VerificaFechamentoEstoque(DataAtual())) {
        Aviso(QStringLiteral("Não é permitido movimentação de pedidos para o mes fechado!!!"));
        Abort();
    }
    const int id = RetornaProximoID(QStringLiteral("PEDIDO"));
    CdsPedidosID->SetAsInteger(id);
    CdsPedidosDATA_PEDIDO->SetAsDateTime(DataAtual());
    CdsPedidosHORA_PEDIDO->SetAsDateTime(HoraAtual());
    CdsPedidosIDEMPRESA->SetAsInteger(gIDEmpresa);
    Zera({ CdsPedidosVALOR, CdsPedidosVALOR_REAL, CdsPedidosDESCONTO, CdsPedidosACRESCIMO, CdsPedidosOUTRAS_DESPESAS,
        CdsPedidosVALOR_TOTAL, CdsPedidosMARGEM_VENDA, CdsPedidosVALOR_CARGA_TRIB });
    // An order can be started without a configuration row: cfg then gives 0 for each default.
    // VerificaCampos takes 0 as not filled in for the customer, seller, classification and payment
    // form, so these have to be chosen before it lets the order pass.
    const bool config = CdsConfig->Active() && !CdsConfig->IsEmpty();
    auto cfg = [config](TField* f) { return config ? f->AsInteger() : 0; };
    CdsPedidosTIPODOC->SetAsInteger(cfg(CdsConfigTIPODOC_PADRAO));
    CdsPedidosIDCLIENTE->SetAsInteger(cfg(CdsConfigCLIENTE_PADRAO));
    CdsPedidosID_VENDEDOR->SetAsInteger(cfg(CdsConfigVENDEDOR_PADRAO));
    // With gTipoDocFiscal equal to cDocECF the default is CLASSIFICA_PADRAO; any other value takes
    // CLASSIFICA_NFCE. The choice matters later, because CdsPedidosBeforePost derives the model,
    // the operation text and the numbering from the classification.
    CdsPedidosID_CLASSIFICACAO->SetAsInteger(
        gTipoDocFiscal == cDocECF ? cfg(CdsConfigCLASSIFICA_PADRAO) : cfg(CdsConfigCLASSIFICA_NFCE));
    CdsPedidosID_FORMAPAG->SetAsInteger(cfg(CdsConfigFORMAPAG_PADRAO));
    // CdsPedidosBeforePost compares these letters. CONFIRMADA "N" together with COO 0 marks the
    // order as open, and DAV "N" is what lets it give out a DAV number; with DAV left null neither
    // of its two DAV branches would apply.
    for (TField* f : { CdsPedidosCONFIRMADA, CdsPedidosENTREGUE, CdsPedidosCANCELADO, CdsPedidosDAV,
             CdsPedidosABASTECIMENTO, CdsPedidosDEVOLUCAO, CdsPedidosNOTAMANUAL })
        f->SetAsString(QStringLiteral("N"));
    for (TField* f : { CdsPedidosDAV_IMPRESSO, CdsPedidosID_MESA, CdsPedidosCER, CdsPedidosSTATUS_ABASTEC,
             CdsPedidosCOO, CdsPedidosCCF, CdsPedidosGNF })
        f->SetAsInteger(0);
    // CdsPedidoItensNewRecord raises the counter before using it, so the first item of the new
    // order gets number 1.
    sNumItem = 0;
    // The typed number comes last, onto a row that already holds its defaults.
    if (gNumPedSeq == QStringLiteral("S"))
        CdsPedidosPEDIDO_NUM->SetAsString(ZerosEsquerda(QString::number(id), 10));
    else
        InformaNumped();
}

// True means that the number is in the row and, for an order that already existed, that it was
// also saved. False follows a cancelled box, an error or a save that did not succeed.
bool TDmPelgrum::InformaNumped()
{
    // Goes round again only for a number that is already taken; the other paths leave the method.
    // The box is built anew each time, so it comes back empty.
    for (;;) {
        QInputDialog caixa;
        caixa.setObjectName(QStringLiteral("InputQuery"));
        caixa.setWindowTitle(QStringLiteral("Número do Pedido"));
        caixa.setLabelText(QStringLiteral("Informe o Numero do Pedido"));
        if (caixa.exec() != QDialog::Accepted) {
            // An order that already has a number keeps it, and cancelling then needs no message.
            if (CdsPedidosPEDIDO_NUM->AsString().isEmpty())
                Aviso(QStringLiteral("Será necessário informar o número do pedido para inserir dados!!!"));
            return false;
        }
        // Padded before the lookup, so "123" is both searched for and stored as "000123" and the
        // two spellings count as one number.
        const QString numero = ZerosEsquerda(caixa.textValue(), 6);
        try {
            if (VerificaNumeroPedido(numero)) {
                Aviso(QStringLiteral("Pedido já cadastrado no aplicativo. verifique!!!"));
                continue;
            }
            // A row being created is saved by its creator once its defaults are in.
            if (CdsPedidos->State() == TDataSetState::dsInsert) {
                CdsPedidosPEDIDO_NUM->SetAsString(numero);
                return true;
            }
            // An existing order must be in edit state before a field can be set; if it already is,
            // Edit is not called again. It is saved right away, and that save also takes along
            // other changes pending in the order.
            if (CdsPedidos->State() != TDataSetState::dsEdit)
                CdsPedidos->Edit();
            CdsPedidosPEDIDO_NUM->SetAsString(numero);
            return GravaAlteracoes(CdsPedidos);
        } catch (const Exception&) {
            // Covers the lookup, the assignment and the save alike: such an error ends as a
            // message and a false result and does not reach the caller.
            MessageDlg(QStringLiteral("Erro ao informar o número do pedido"), mtError, { mbOK });
            return false;
        }
    }
}

void TDmPelgrum::CdsPedidosBeforePost(TDataSet* DataSet)
{
    // With xAtMD5 set, the post only renews the signature: the checks, the classification's
    // values, the tax totals and the numbering are skipped, so a row can be signed again without
    // its contents changing.
    if (!xAtMD5) {
        // Zero passes. Abort() in this event stops the post, so the row stays in edit with the
        // operator's values and can be corrected.
        auto negativo = [](TField* f) { return f->AsFloat() < 0; };
        if (negativo(CdsPedidosDESCONTO) || negativo(CdsPedidosACRESCIMO) || negativo(CdsPedidosVALOR)) {
            Aviso(QStringLiteral("Não é permitido valores negativos!!!"));
            Abort();
        }
        // Opened on first need and then kept open. Locate moves the cursor to the order's
        // classification, and the CdsPedidoClass fields below are read from that row, which is why
        // they are used only when it was found.
        if (!CdsPedidoClass->Active())
            Dados_PedidoClassificacao(1, 0, false);
        const bool achou = CdsPedidoClass->Locate(QStringLiteral("ID"), CdsPedidosID_CLASSIFICACAO->AsInteger());
        // No classification: no kind, so none of the pre-sale or DAV numbering applies.
        int tipo = -1;
        if (achou) {
            tipo = CdsPedidoClassTIPO->AsInteger();
            CdsPedidosNATOP->SetAsString(CdsPedidoClassNATOP->AsString());
            // An issued order keeps the model of the document it became.
            if (CdsPedidosCONFIRMADA->AsString() != QStringLiteral("S"))
                CdsPedidosMODELO->SetAsString(CdsPedidoClassMODELO->AsString());
            CdsPedidosTIPO_PEDIDO->SetAsInteger(tipo);
            // Only the order's own classification says whether it is a return.
            if (!TrimBrancos(CdsPedidoClassDEVOLUCAO->AsString()).isEmpty())
                CdsPedidosDEVOLUCAO->SetAsString(CdsPedidoClassDEVOLUCAO->AsString());
        } else {
            CdsPedidosNATOP->SetAsString(QStringLiteral("VENDA DE MERCADORIAS"));
        }
        const bool config = CdsConfig->Active() && !CdsConfig->IsEmpty();
        // Holds for kind 3 alone; kind 4 also gets a DAV number but may have the default customer.
        // Without a configuration row there is no default customer to compare with, so the check
        // does not apply.
        if (tipo == 3 && config && CdsPedidosIDCLIENTE->AsInteger() == CdsConfigCLIENTE_PADRAO->AsInteger()) {
            Aviso(QStringLiteral("Não é permitido DAV com cliente padrão!!!"));
            Abort();
        }
        // Null and negative ids are stopped here. A 0, which a new order gets when there is no
        // configuration, is refused by VerificaCampos.
        if (CdsPedidosIDCLIENTE->IsNull() || CdsPedidosIDCLIENTE->AsInteger() < 0) {
            Aviso(QStringLiteral("É necessário informar o cliente!!!"));
            Abort();
        }
        // The sums come from a query of their own and not from CdsPedidoItens, so they see the
        // items already saved in the database. Items still pending must be saved before the header
        // is posted, or their taxes are missing from it.
        double v[12] = {};
        if (RetornaValoresTributarios(
                v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], CdsPedidosID->AsInteger())) {
            TField* campos[]
                = { CdsPedidosBASE_ICMS, CdsPedidosVALOR_ICMS, CdsPedidosBASE_ICMS_ST, CdsPedidosVALOR_ICMS_ST,
                      CdsPedidosBASE_PIS, CdsPedidosVALOR_PIS, CdsPedidosBASE_COFINS, CdsPedidosVALOR_COFINS,
                      CdsPedidosBASE_IPI, CdsPedidosVALOR_IPI, CdsPedidosBASE_ISS, CdsPedidosVALOR_ISS };
            for (int i = 0; i < 12; ++i)
                campos[i]->SetAsFloat(v[i]);
        }
        // Pre-sale and DAV numbers change only while the order is open and has no document.
        const bool aberto = CdsPedidosCONFIRMADA->AsString() == QStringLiteral("N") && CdsPedidosCOO->AsInteger() == 0;
        if (aberto) {
            // NUMPV belongs to kind 2. The first post under that kind draws a number and later
            // posts find it filled and keep it. Changing to another kind clears it, so an order
            // that comes back to kind 2 gets a new number.
            if (tipo != 2 && !CdsPedidosNUMPV->AsString().isEmpty())
                CdsPedidosNUMPV->Clear();
            else if (tipo == 2 && CdsPedidosNUMPV->AsString().isEmpty())
                CdsPedidosNUMPV->SetAsString(
                    ZerosEsquerda(QString::number(RetornaProximoID(QStringLiteral("NUMPV"))), 10));
            // Kinds 3 and 4 share one numbering, so a change from 3 to 4 keeps DAV "S" and the
            // number already given. Leaving both sets DAV to "N" and clears NUMDAV; returning
            // draws the next number.
            if (tipo != 3 && tipo != 4 && CdsPedidosDAV->AsString() == QStringLiteral("S")) {
                CdsPedidosDAV->SetAsString(QStringLiteral("N"));
                CdsPedidosNUMDAV->Clear();
            } else if ((tipo == 3 || tipo == 4) && CdsPedidosDAV->AsString() == QStringLiteral("N")) {
                CdsPedidosDAV->SetAsString(QStringLiteral("S"));
                CdsPedidosNUMDAV->SetAsString(
                    ZerosEsquerda(QString::number(RetornaProximoID(QStringLiteral("NUMDAV"))), 10));
            }
        }
        // Inside the block, so an ordinary save marks the order as not synchronised while a post
        // that only renews the signature leaves the mark as it was.
        CdsPedidosSINCRONIZADO->SetAsString(QStringLiteral("N"));
    }
    // Comes last because the signature is worked out from the record: a field assigned after it
    // would be saved without being covered.
    CdsPedidosMD5REGISTRO->SetAsString(GeraMD5Registro(DataSet));
}

bool TDmPelgrum::VerificaCampos()
{
    // Zero counts as empty because it is what a new order holds when no default is configured. The
    // method returns true or leaves through Abort(), so a caller need not handle false.
    auto vazio = [](TField* f) { return f->IsNull() || f->AsInteger() == 0; };
    // TIPODOC is tested differently from the others: 0 is a valid type there, and only null and
    // negative values are refused.
    if (vazio(CdsPedidosIDCLIENTE) || vazio(CdsPedidosID_VENDEDOR) || vazio(CdsPedidosID_CLASSIFICACAO)
        || CdsPedidosTIPODOC->IsNull() || CdsPedidosTIPODOC->AsInteger() < 0
        || CdsPedidosPEDIDO_NUM->AsString().isEmpty() || vazio(CdsPedidosID_FORMAPAG)) {
        Aviso(QStringLiteral("Os campos indicados com * são de preenchimento obrigatórios."));
        Abort();
    }
    return true;
}

// ---- Items, payments, measurements ----

void TDmPelgrum::CdsPedidoItensNewRecord(TDataSet*)
{
    // Raised before use, starting from the 0 set by CdsPedidosNewRecord. The openers do not touch
    // the counter, so for an order opened again it must already hold the last number used, or the
    // numbering would repeat.
    ++sNumItem;
    CdsPedidoItensID->SetAsInteger(RetornaProximoID(QStringLiteral("PEDIDO_ITENS")));
    // The item is tied to whatever order CdsPedidos is on, so the header must be on the right row
    // before an item is inserted.
    CdsPedidoItensIDPEDIDO->SetAsInteger(CdsPedidosID->AsInteger());
    Zera({ CdsPedidoItensVALOR, CdsPedidoItensVALOR_REAL, CdsPedidoItensDESCONTO, CdsPedidoItensACRESCIMO,
        CdsPedidoItensVALOR_TOTAL, CdsPedidoItensVALOR_REENBOLSO, CdsPedidoItensVALOR_SUBSIDIO });
    CdsPedidoItensCANCELADO->SetAsString(QStringLiteral("N"));
    CdsPedidoItensNUM_ITEM->SetAsInteger(sNumItem);
}

void TDmPelgrum::CdsPedidoFPNewRecord(TDataSet*)
{
    CdsPedidoFPID->SetAsInteger(RetornaProximoID(QStringLiteral("PEDIDO_FORMAPAG")));
    // As with the items, the link is taken from the current header row.
    CdsPedidoFPIDPEDIDO->SetAsInteger(CdsPedidosID->AsInteger());
    Zera({ CdsPedidoFPVALOR, CdsPedidoFPTROCO, CdsPedidoFPDESCONTO });
    CdsPedidoFPCONFIRMADO->SetAsString(QStringLiteral("N"));
    // Not linked at first, so the payment stays out of the confirmation list of Dados_PedidoFP
    // until it is marked "S".
    CdsPedidoFPVINCULAR->SetAsString(QStringLiteral("N"));
}

void TDmPelgrum::CdsPedidoFPBeforePost(TDataSet* DataSet)
{
    // The document's numbers are copied at the moment of posting. A payment posted before the
    // document exists therefore carries the order's initial zeros, and it takes the real numbers
    // when it is posted again. With the header closed or empty, or with xAtMD5 set, the payment
    // keeps its own.
    if (!xAtMD5 && CdsPedidos->Active() && !CdsPedidos->IsEmpty()) {
        CdsPedidoFPCOO->SetAsInteger(CdsPedidosCOO->AsInteger());
        CdsPedidoFPCCF->SetAsInteger(CdsPedidosCCF->AsInteger());
        CdsPedidoFPGNF->SetAsInteger(CdsPedidosGNF->AsInteger());
        CdsPedidoFPNUMSERIEECF->SetAsString(CdsPedidosNUMSERIEECF->AsString());
    }
    // After the copy above, so that the signature is worked out with the document numbers already
    // in the row.
    CdsPedidoFPMD5REGISTRO->SetAsString(GeraMD5Registro(DataSet));
}

void TDmPelgrum::CdsPedidoCompItemNewRecord(TDataSet*)
{
    CdsPedidoCompItemID->SetAsInteger(RetornaProximoID(QStringLiteral("PEDIDO_COMPOSICAO_ITEM")));
    // A measurement needs both links, and Dados_PedidoCompItem finds it by the two together. The
    // header and the items must both be on the intended rows when it is inserted.
    CdsPedidoCompItemID_PEDIDO->SetAsInteger(CdsPedidosID->AsInteger());
    CdsPedidoCompItemID_ITEMPEDIDO->SetAsInteger(CdsPedidoItensID->AsInteger());
    Zera({ CdsPedidoCompItemTOTAL_M2, CdsPedidoCompItemVALOR_M2 });
}

// ---- Accounts and cheques ----

void TDmPelgrum::CdsContasNewRecord(TDataSet* DataSet)
{
    // The fields are reached by name through the dataset received, since this handler serves
    // CdsContas and CdsContasAux; the CdsContas pointers would write to the wrong one when the
    // other is inserting.
    DataSet->FieldByName(QStringLiteral("ID"))->SetAsInteger(RetornaProximoID(QStringLiteral("CONTAS")));
    DataSet->FieldByName(QStringLiteral("IDEMPRESA"))->SetAsInteger(gIDEmpresa);
    DataSet->FieldByName(QStringLiteral("DATA_LANC"))->SetAsDateTime(DataAtual());
    DataSet->FieldByName(QStringLiteral("STATUS"))->SetAsInteger(0);
    // Whoever inserts an account sets sTipoConta first; the value left there by the previous use
    // is taken otherwise. Dados_ContasPedido filters by this column.
    DataSet->FieldByName(QStringLiteral("TIPO"))->SetAsInteger(sTipoConta);
    for (const char* c : { "VALOR_CONTA", "VALOR_DESCONTO", "VALOR_ACRESCIMO", "JUROS", "MULTA", "VALOR_QUITATO" })
        DataSet->FieldByName(QString::fromUtf8(c))->SetAsFloat(0);
}

void TDmPelgrum::CdsChequesNewRecord(TDataSet*)
{
    CdsChequesID->SetAsInteger(RetornaProximoID(QStringLiteral("CHEQUES")));
    CdsChequesDATA_CAD->SetAsDateTime(DataAtual());
    CdsChequesVALOR->SetAsFloat(0);
    CdsChequesSTATUS->SetAsInteger(0);
    // A cheque can be entered without an order: the link is filled in only when an order is loaded
    // and is otherwise left unset. An order still open from earlier work would be linked too, so
    // the header's state matters when a cheque is inserted.
    if (CdsPedidos->Active() && !CdsPedidos->IsEmpty())
        CdsChequesID_PEDIDO->SetAsInteger(CdsPedidosID->AsInteger());
}
