/*
 * Keeps the fuel station's datasets and answers questions about its meters, nozzles, tanks and
 * sales. The constructor runs CriaDados, which creates the datasets, typed fields and handlers,
 * and then AjustaFormatosCampos, which needs those fields. The Dados_ openers share one path:
 * PreparaTrio sets the query up, the parameters of its text are filled, and AbreTrio opens the
 * dataset and gives the result. New records get their key and defaults from the handlers, and
 * saving a dispensing signs it again. The Retorna and Verifica functions run queries of their own,
 * so they do not disturb the rows a screen has open.
 */
#include "fuel/uDmPosto.h"

#include "core/uLibrary.h"
#include "platform/db/FieldType.h"
#include "platform/sys/Clock.h"

#include <QRegularExpression>
#include <cmath>

// Starts null and is not filled by the constructor: it must be assigned before code such as the
// meter report goes through it.
TDmPosto* DmPosto = nullptr;

namespace {

// Three decimals for litres, meters and unit prices, the precision the signing step rounds the
// meter and the volume to.
const char* const kFormatoQuant = "###,###,###0.000";
// Money on screen: two decimals, the amount of a dispensing included.
const char* const kFormatoDinheiro = "###,###,###0.00";

// The dispensing openers' text up to the selection.
QStringList SelecaoAbastecimentos()
{
    // The outer joins keep a dispensing whose nozzle or pump is not registered. The aliases a, bi
    // and bo are part of the contract: AbreAbastecimentos appends conditions that name them.
    return { QStringLiteral("select a.* from abastecimentos a"),
        QStringLiteral("left outer join bicos_abastec bi on bi.bico_concentrador = a.num_bico"),
        QStringLiteral("left outer join bombas_abastec bo on bo.id = bi.id_bomba") };
}

// The first column of the query's first row; null when no row came.
QVariant PrimeiroValor(TSQLQuery& qry)
{
    // A row whose column is null and a missing row are different variants, which is why the
    // callers test both isValid and isNull.
    qry.Open();
    return qry.Eof() ? QVariant() : qry.Fields(0)->Value();
}

} // namespace

TDmPosto::TDmPosto(TComponent* AOwner)
    : TComponent(AOwner)
{
    SetName(QStringLiteral("DmPosto"));
    CriaDados();
    AjustaFormatosCampos();
}

TDmPosto::~TDmPosto() = default;

// Creates everything with this module as owner. The texts given here stay in use for the datasets
// whose openers pass no text of their own; for the others they are just a starting point.
void TDmPosto::CriaDados()
{
    CriaTrio(this, QStringLiteral("Abastecimentos"), QStringLiteral("ABASTECIMENTOS"), SelecaoAbastecimentos(),
        QryAbastecimentos, DspAbastecimentos, CdsAbastecimentos);
    // The second list has its own rows but shares the provider, and so the query, of the first.
    // That lets a screen keep both lists, as long as each opening sets the query text again, which
    // AbreAbastecimentos does.
    CdsAbastecimentos1 = new TClientDataSet(this);
    CdsAbastecimentos1->SetName(QStringLiteral("CdsAbastecimentos1"));
    CdsAbastecimentos1->SetProvider(DspAbastecimentos);
    CriaTrio(this, QStringLiteral("Bicos"), QStringLiteral("BICOS_ABASTEC"),
        { QStringLiteral("select * from bicos_abastec") }, QryBicos, DspBicos, CdsBicos);
    CriaTrio(this, QStringLiteral("BicoPerda"), QStringLiteral("BICO_PERDAS"),
        { QStringLiteral("select * from bico_perdas b") }, QryBicoPerda, DspBicoPerda, CdsBicoPerda);
    CriaTrio(this, QStringLiteral("Bombas"), QStringLiteral("BOMBAS_ABASTEC"),
        { QStringLiteral("select * from bombas_abastec b") }, QryBombas, DspBombas, CdsBombas);
    // The seals are read by pump: this where line stays fixed and Dados_Bomba_Lacre just supplies
    // the value.
    CriaTrio(this, QStringLiteral("BombasLacre"), QStringLiteral("BOMBAS_LACRES"),
        { QStringLiteral("select * from bombas_lacres l"), QStringLiteral("where l.id_bomba = :pIDBomba") },
        QryBombasLacre, DspBombasLacre, CdsBombasLacre);
    CriaTrio(this, QStringLiteral("ConfigPosto"), QStringLiteral("CONFIG_POSTO"),
        { QStringLiteral("select * from config_posto") }, QryConfigPosto, DspConfigPosto, CdsConfigPosto);
    // Only a book without a closing date is selected, so an empty result means that no book is
    // open.
    CriaTrio(this, QStringLiteral("LivroLMC"), QStringLiteral("LIVRO_LMC"),
        { QStringLiteral("select * from livro_lmc l"), QStringLiteral("where l.data_fechamento is null") }, QryLivroLMC,
        DspLivroLMC, CdsLivroLMC);
    CriaTrio(this, QStringLiteral("LivroLMCPag"), QStringLiteral("LIVRO_LMC_PAG"),
        { QStringLiteral("select * from livro_lmc_pag p"), QStringLiteral("where p.num_livro = :pNumLivro") },
        QryLivroLMCPag, DspLivroLMCPag, CdsLivroLMCPag);
    CriaTrio(this, QStringLiteral("PlacasAbastec"), QStringLiteral("PLACAS_ABASTEC"),
        { QStringLiteral("select * from placas_abastec") }, QryPlacasAbastec, DspPlacasAbastec, CdsPlacasAbastec);
    CriaTrio(this, QStringLiteral("Tanques"), QStringLiteral("TANQUES_ABASTEC"),
        { QStringLiteral("select * from tanques_abastec t") }, QryTanques, DspTanques, CdsTanques);
    // Limited to losses of the current day not yet printed; a row leaves this dataset once
    // IMPRESSO is no longer 0 or the day changes.
    CriaTrio(this, QStringLiteral("TanquePerda"), QStringLiteral("TANQUE_PERDAS"),
        { QStringLiteral("select * from tanque_perdas t"), QStringLiteral("where t.data = current_date"),
            QStringLiteral("and t.impresso = 0") },
        QryTanquePerda, DspTanquePerda, CdsTanquePerda);
    // The held dispensings live in a table with the same columns as the dispensings, which is what
    // lets both share the new-record handler and FormataLista.
    CriaTrio(this, QStringLiteral("AbastTemp"), QStringLiteral("ABAST_PENDENTE"),
        { QStringLiteral("select * from abast_pendente") }, QryAbastTemp, DspAbastTemp, CdsAbastTemp);
    CriaTrio(this, QStringLiteral("BicoComunica"), QStringLiteral("BICO_COMUNICA"),
        { QStringLiteral("select * from bico_comunica bc") }, QryBicoComunica, DspBicoComunica, CdsBicoComunica);

    // The typed fields are made before any opening, so code can use the pointers directly. The
    // number after the name is the size of a text column or the decimals of a BCD one.
    CdsAbastecimentosID = Campo<TIntegerField>(CdsAbastecimentos, "ID", 0, true);
    CdsAbastecimentosNUM_BICO = Campo<TStringField>(CdsAbastecimentos, "NUM_BICO", 2);
    CdsAbastecimentosDATA = Campo<TSQLTimeStampField>(CdsAbastecimentos, "DATA");
    CdsAbastecimentosHORA = Campo<TSQLTimeStampField>(CdsAbastecimentos, "HORA");
    // Meter and litres are BCD fields with three decimals, which hold values such as 0.1 exactly;
    // price and amount are binary floating point.
    CdsAbastecimentosENCERRANTE = Campo<TFMTBCDField>(CdsAbastecimentos, "ENCERRANTE", 3);
    CdsAbastecimentosLITROS = Campo<TFMTBCDField>(CdsAbastecimentos, "LITROS", 3);
    CdsAbastecimentosPRECO_UNIT = Campo<TFloatField>(CdsAbastecimentos, "PRECO_UNIT");
    CdsAbastecimentosVALOR_TOTAL = Campo<TFloatField>(CdsAbastecimentos, "VALOR_TOTAL");
    CdsAbastecimentosSTATUS_ABASTEC = Campo<TIntegerField>(CdsAbastecimentos, "STATUS_ABASTEC");
    CdsAbastecimentosCOO_CUPOM = Campo<TIntegerField>(CdsAbastecimentos, "COO_CUPOM");
    CdsAbastecimentosNOTAFISCAL_NUM = Campo<TStringField>(CdsAbastecimentos, "NOTAFISCAL_NUM", 10);
    CdsAbastecimentosMD5REGISTRO = Campo<TStringField>(CdsAbastecimentos, "MD5REGISTRO", 32);
    CdsAbastecimentosDESCRICAO = Campo<TStringField>(CdsAbastecimentos, "DESCRICAO", 50);
    CdsAbastecimentosIDPRODUTO = Campo<TIntegerField>(CdsAbastecimentos, "IDPRODUTO");
    CdsAbastecimentosNUMSERIEECF = Campo<TStringField>(CdsAbastecimentos, "NUMSERIEECF", 30);
    CdsAbastecimentosDATA_EMISSAO = Campo<TSQLTimeStampField>(CdsAbastecimentos, "DATA_EMISSAO");
    CdsAbastecimentosHORA_EMISSAO = Campo<TSQLTimeStampField>(CdsAbastecimentos, "HORA_EMISSAO");
    CdsAbastecimentosDATA_ABAST = Campo<TSQLTimeStampField>(CdsAbastecimentos, "DATA_ABAST");
    CdsAbastecimentosHORA_ABASTEC = Campo<TSQLTimeStampField>(CdsAbastecimentos, "HORA_ABASTEC");
    CdsAbastecimentosREMANECENTE = Campo<TStringField>(CdsAbastecimentos, "REMANECENTE", 1);
    CdsAbastecimentosAUTOMATICO = Campo<TStringField>(CdsAbastecimentos, "AUTOMATICO", 1);
    // A field object belongs to one dataset, so the second list needs a full set of its own. A
    // column added to the first list has to be added here as well for both to offer it.
    CdsAbastecimentos1ID = Campo<TIntegerField>(CdsAbastecimentos1, "ID", 0, true);
    CdsAbastecimentos1NUM_BICO = Campo<TStringField>(CdsAbastecimentos1, "NUM_BICO", 2);
    CdsAbastecimentos1DATA = Campo<TSQLTimeStampField>(CdsAbastecimentos1, "DATA");
    CdsAbastecimentos1HORA = Campo<TSQLTimeStampField>(CdsAbastecimentos1, "HORA");
    CdsAbastecimentos1ENCERRANTE = Campo<TFMTBCDField>(CdsAbastecimentos1, "ENCERRANTE", 3);
    CdsAbastecimentos1LITROS = Campo<TFMTBCDField>(CdsAbastecimentos1, "LITROS", 3);
    CdsAbastecimentos1PRECO_UNIT = Campo<TFloatField>(CdsAbastecimentos1, "PRECO_UNIT");
    CdsAbastecimentos1VALOR_TOTAL = Campo<TFloatField>(CdsAbastecimentos1, "VALOR_TOTAL");
    CdsAbastecimentos1STATUS_ABASTEC = Campo<TIntegerField>(CdsAbastecimentos1, "STATUS_ABASTEC");
    CdsAbastecimentos1COO_CUPOM = Campo<TIntegerField>(CdsAbastecimentos1, "COO_CUPOM");
    CdsAbastecimentos1NOTAFISCAL_NUM = Campo<TStringField>(CdsAbastecimentos1, "NOTAFISCAL_NUM", 10);
    CdsAbastecimentos1MD5REGISTRO = Campo<TStringField>(CdsAbastecimentos1, "MD5REGISTRO", 32);
    CdsAbastecimentos1DESCRICAO = Campo<TStringField>(CdsAbastecimentos1, "DESCRICAO", 50);
    CdsAbastecimentos1IDPRODUTO = Campo<TIntegerField>(CdsAbastecimentos1, "IDPRODUTO");
    CdsAbastecimentos1NUMSERIEECF = Campo<TStringField>(CdsAbastecimentos1, "NUMSERIEECF", 30);
    CdsAbastecimentos1DATA_EMISSAO = Campo<TSQLTimeStampField>(CdsAbastecimentos1, "DATA_EMISSAO");
    CdsAbastecimentos1HORA_EMISSAO = Campo<TSQLTimeStampField>(CdsAbastecimentos1, "HORA_EMISSAO");
    CdsAbastecimentos1DATA_ABAST = Campo<TSQLTimeStampField>(CdsAbastecimentos1, "DATA_ABAST");
    CdsAbastecimentos1HORA_ABASTEC = Campo<TSQLTimeStampField>(CdsAbastecimentos1, "HORA_ABASTEC");
    CdsAbastecimentos1REMANECENTE = Campo<TStringField>(CdsAbastecimentos1, "REMANECENTE", 1);
    CdsAbastecimentos1AUTOMATICO = Campo<TStringField>(CdsAbastecimentos1, "AUTOMATICO", 1);
    CdsBicosID = Campo<TIntegerField>(CdsBicos, "ID", 0, true);
    CdsBicosID_TANQUE = Campo<TIntegerField>(CdsBicos, "ID_TANQUE");
    CdsBicosID_BOMBA = Campo<TIntegerField>(CdsBicos, "ID_BOMBA");
    // Two characters of text, not a number: this is the value matched against NUM_BICO of the
    // dispensings, so a leading zero counts.
    CdsBicosBICO_CONCENTRADOR = Campo<TStringField>(CdsBicos, "BICO_CONCENTRADOR", 2);
    CdsBicosPRECO = Campo<TFloatField>(CdsBicos, "PRECO");
    CdsBicosENCERRANTE = Campo<TFloatField>(CdsBicos, "ENCERRANTE");
    CdsBicosNUM_LOGICO = Campo<TStringField>(CdsBicos, "NUM_LOGICO", 2);
    CdsBicosATIVO = Campo<TStringField>(CdsBicos, "ATIVO", 1);
    CdsBicoPerdaID = Campo<TIntegerField>(CdsBicoPerda, "ID", 0, true);
    CdsBicoPerdaNUMBICO = Campo<TStringField>(CdsBicoPerda, "NUMBICO", 2);
    CdsBicoPerdaDATA_MOVTO = Campo<TSQLTimeStampField>(CdsBicoPerda, "DATA_MOVTO");
    CdsBicoPerdaHORA_MOVTO = Campo<TSQLTimeStampField>(CdsBicoPerda, "HORA_MOVTO");
    CdsBicoPerdaVOLUME = Campo<TFloatField>(CdsBicoPerda, "VOLUME");
    // 'S' from the new-record handler on; Dados_Bicos_Perda filters by this column and by
    // TRAVA_ABAST.
    CdsBicoPerdaPENDENTE = Campo<TStringField>(CdsBicoPerda, "PENDENTE", 1);
    CdsBicoPerdaEF = Campo<TFloatField>(CdsBicoPerda, "EF");
    CdsBicoPerdaTRAVA_ABAST = Campo<TStringField>(CdsBicoPerda, "TRAVA_ABAST", 1);
    CdsBicoPerdaEA = Campo<TFloatField>(CdsBicoPerda, "EA");
    CdsBombasID = Campo<TIntegerField>(CdsBombas, "ID", 0, true);
    CdsBombasDESCRICAO = Campo<TStringField>(CdsBombas, "DESCRICAO", 50);
    CdsBombasBOMBA_NUMERO = Campo<TIntegerField>(CdsBombas, "BOMBA_NUMERO");
    CdsBombasSERIE = Campo<TStringField>(CdsBombas, "SERIE", 30);
    CdsBombasFABRICANTE = Campo<TStringField>(CdsBombas, "FABRICANTE", 60);
    CdsBombasMODELO = Campo<TStringField>(CdsBombas, "MODELO", 30);
    CdsBombasTIPO_MEDICAO = Campo<TIntegerField>(CdsBombas, "TIPO_MEDICAO");
    CdsBombasLacreID = Campo<TIntegerField>(CdsBombasLacre, "ID", 0, true);
    CdsBombasLacreID_BOMBA = Campo<TIntegerField>(CdsBombasLacre, "ID_BOMBA");
    CdsBombasLacreNUM_LACRE = Campo<TStringField>(CdsBombasLacre, "NUM_LACRE", 20);
    CdsBombasLacreDATA_APLIC = Campo<TSQLTimeStampField>(CdsBombasLacre, "DATA_APLIC");
    CdsConfigPostoID = Campo<TIntegerField>(CdsConfigPosto, "ID", 0, true);
    CdsConfigPostoPORTA_CBC = Campo<TIntegerField>(CdsConfigPosto, "PORTA_CBC");
    CdsConfigPostoIP_CBC = Campo<TStringField>(CdsConfigPosto, "IP_CBC", 30);
    CdsConfigPostoTIPO_CBC = Campo<TIntegerField>(CdsConfigPosto, "TIPO_CBC");
    CdsConfigPostoPORTA_IP_CBC = Campo<TIntegerField>(CdsConfigPosto, "PORTA_IP_CBC");
    CdsConfigPostoCBC_IDENTIFICADOR = Campo<TStringField>(CdsConfigPosto, "CBC_IDENTIFICADOR", 1);
    CdsConfigPostoCONCENTRADOR = Campo<TIntegerField>(CdsConfigPosto, "CONCENTRADOR");
    CdsConfigPostoSPI_SERIAL = Campo<TIntegerField>(CdsConfigPosto, "SPI_SERIAL");
    CdsConfigPostoSPI_IP = Campo<TIntegerField>(CdsConfigPosto, "SPI_IP");
    CdsConfigPostoSPI_HOST = Campo<TStringField>(CdsConfigPosto, "SPI_HOST", 15);
    CdsLivroLMCNUM_LIVRO = Campo<TIntegerField>(CdsLivroLMC, "NUM_LIVRO", 0, true);
    CdsLivroLMCQUANT_PAG = Campo<TIntegerField>(CdsLivroLMC, "QUANT_PAG");
    CdsLivroLMCDATA_ABERTURA = Campo<TDateField>(CdsLivroLMC, "DATA_ABERTURA");
    CdsLivroLMCDATA_FECHAMENTO = Campo<TDateField>(CdsLivroLMC, "DATA_FECHAMENTO");
    CdsLivroLMCPAG_ATUAL_IMPRESSA = Campo<TIntegerField>(CdsLivroLMC, "PAG_ATUAL_IMPRESSA");
    CdsLivroLMCID_RESPONSAVEL = Campo<TIntegerField>(CdsLivroLMC, "ID_RESPONSAVEL");
    CdsLivroLMCID_CONFERENTE = Campo<TIntegerField>(CdsLivroLMC, "ID_CONFERENTE");
    CdsLivroLMCID_GERENTE = Campo<TIntegerField>(CdsLivroLMC, "ID_GERENTE");
    CdsLivroLMCPagNUM_LIVRO = Campo<TIntegerField>(CdsLivroLMCPag, "NUM_LIVRO", 0, true);
    // There is no ID here: a page is known by its book and its number together, and both columns
    // carry the flag that ID has elsewhere.
    CdsLivroLMCPagNUM_PAGINA = Campo<TIntegerField>(CdsLivroLMCPag, "NUM_PAGINA", 0, true);
    CdsLivroLMCPagDATA_PAGINA = Campo<TDateField>(CdsLivroLMCPag, "DATA_PAGINA");
    CdsLivroLMCPagID_PRODUTO = Campo<TIntegerField>(CdsLivroLMCPag, "ID_PRODUTO");
    CdsLivroLMCPagEST_FECHAMENTO = Campo<TFloatField>(CdsLivroLMCPag, "EST_FECHAMENTO");
    CdsLivroLMCPagDESCRICAO = Campo<TStringField>(CdsLivroLMCPag, "DESCRICAO", 50);
    CdsPlacasAbastecID = Campo<TIntegerField>(CdsPlacasAbastec, "ID", 0, true);
    CdsPlacasAbastecID_TANQUE = Campo<TIntegerField>(CdsPlacasAbastec, "ID_TANQUE");
    CdsPlacasAbastecID_BOMBA = Campo<TIntegerField>(CdsPlacasAbastec, "ID_BOMBA");
    CdsPlacasAbastecID_BICO = Campo<TIntegerField>(CdsPlacasAbastec, "ID_BICO");
    // The day and the hour are separate columns of pure date and pure time, so the discontinuity
    // queries can compare DATA with a day directly.
    CdsPlacasAbastecDATA = Campo<TDateField>(CdsPlacasAbastec, "DATA");
    CdsPlacasAbastecHORA = Campo<TTimeField>(CdsPlacasAbastec, "HORA");
    CdsPlacasAbastecMOTIVO = Campo<TStringField>(CdsPlacasAbastec, "MOTIVO", 50);
    CdsPlacasAbastecMOTIVO1 = Campo<TStringField>(CdsPlacasAbastec, "MOTIVO1", 50);
    CdsPlacasAbastecMOTIVO2 = Campo<TStringField>(CdsPlacasAbastec, "MOTIVO2", 50);
    CdsPlacasAbastecCNPJ = Campo<TStringField>(CdsPlacasAbastec, "CNPJ", 18);
    CdsPlacasAbastecCPF = Campo<TStringField>(CdsPlacasAbastec, "CPF", 14);
    CdsPlacasAbastecNUM_LACRE_OUT = Campo<TStringField>(CdsPlacasAbastec, "NUM_LACRE_OUT", 20);
    CdsPlacasAbastecNUM_LACRE_IN = Campo<TStringField>(CdsPlacasAbastec, "NUM_LACRE_IN", 20);
    CdsPlacasAbastecENCERRANTE_OUT = Campo<TFloatField>(CdsPlacasAbastec, "ENCERRANTE_OUT");
    CdsPlacasAbastecENCERRANTE_IN = Campo<TFloatField>(CdsPlacasAbastec, "ENCERRANTE_IN");
    // The meter difference of the intervention; RetornaDadosVespeb sums it by nozzle and day, and
    // a negative value lowers the opening meter in the report.
    CdsPlacasAbastecVESPEB = Campo<TFloatField>(CdsPlacasAbastec, "VESPEB");
    CdsPlacasAbastecJUSTIFICATIVA = Campo<TStringField>(CdsPlacasAbastec, "JUSTIFICATIVA", 100);
    CdsPlacasAbastecJUSTIFICATIVA1 = Campo<TStringField>(CdsPlacasAbastec, "JUSTIFICATIVA1", 100);
    CdsPlacasAbastecJUSTIFICATIVA2 = Campo<TStringField>(CdsPlacasAbastec, "JUSTIFICATIVA2", 100);
    CdsPlacasAbastecMEDIDAS = Campo<TStringField>(CdsPlacasAbastec, "MEDIDAS", 100);
    CdsPlacasAbastecMEDIDAS1 = Campo<TStringField>(CdsPlacasAbastec, "MEDIDAS1", 100);
    CdsPlacasAbastecMEDIDAS2 = Campo<TStringField>(CdsPlacasAbastec, "MEDIDAS2", 100);
    CdsPlacasAbastecPRESTADORA = Campo<TStringField>(CdsPlacasAbastec, "PRESTADORA", 50);
    CdsTanquesID = Campo<TIntegerField>(CdsTanques, "ID", 0, true);
    CdsTanquesTANQUE_NUMERO = Campo<TIntegerField>(CdsTanques, "TANQUE_NUMERO");
    CdsTanquesID_PRODUTO = Campo<TIntegerField>(CdsTanques, "ID_PRODUTO");
    CdsTanquesDESCRICAO = Campo<TStringField>(CdsTanques, "DESCRICAO", 50);
    CdsTanquesCAPACIDADE = Campo<TFloatField>(CdsTanques, "CAPACIDADE");
    CdsTanquesDATA_ESTOQUE = Campo<TSQLTimeStampField>(CdsTanques, "DATA_ESTOQUE");
    CdsTanquesHORA_ESTOQUE = Campo<TSQLTimeStampField>(CdsTanques, "HORA_ESTOQUE");
    CdsTanquesEST_FISICO = Campo<TFloatField>(CdsTanques, "EST_FISICO");
    CdsTanquePerdaID = Campo<TIntegerField>(CdsTanquePerda, "ID", 0, true);
    CdsTanquePerdaDATA = Campo<TDateField>(CdsTanquePerda, "DATA");
    CdsTanquePerdaTANQUE_NUMERO = Campo<TIntegerField>(CdsTanquePerda, "TANQUE_NUMERO");
    CdsTanquePerdaQUANTIDADE = Campo<TFloatField>(CdsTanquePerda, "QUANTIDADE");
    CdsTanquePerdaIMPRESSO = Campo<TIntegerField>(CdsTanquePerda, "IMPRESSO");
    CdsTanquePerdaNUM_BICO = Campo<TStringField>(CdsTanquePerda, "NUM_BICO", 2);
    CdsTanquePerdaID_PRODUTO = Campo<TIntegerField>(CdsTanquePerda, "ID_PRODUTO");
    CdsTanquePerdaDESCRICAO = Campo<TStringField>(CdsTanquePerda, "DESCRICAO", 50);
    CdsTanquePerdaRESOLVIDO = Campo<TStringField>(CdsTanquePerda, "RESOLVIDO", 1);
    CdsAbastTempID = Campo<TIntegerField>(CdsAbastTemp, "ID", 0, true);
    CdsAbastTempNUM_BICO = Campo<TStringField>(CdsAbastTemp, "NUM_BICO", 2);
    CdsAbastTempDATA = Campo<TSQLTimeStampField>(CdsAbastTemp, "DATA");
    CdsAbastTempHORA = Campo<TSQLTimeStampField>(CdsAbastTemp, "HORA");
    // Unlike in the dispensings, the meter and the litres are floating point fields here.
    CdsAbastTempENCERRANTE = Campo<TFloatField>(CdsAbastTemp, "ENCERRANTE");
    CdsAbastTempLITROS = Campo<TFloatField>(CdsAbastTemp, "LITROS");
    CdsAbastTempPRECO_UNIT = Campo<TFloatField>(CdsAbastTemp, "PRECO_UNIT");
    CdsAbastTempVALOR_TOTAL = Campo<TFloatField>(CdsAbastTemp, "VALOR_TOTAL");
    CdsAbastTempSTATUS_ABASTEC = Campo<TIntegerField>(CdsAbastTemp, "STATUS_ABASTEC");
    CdsAbastTempCOO_CUPOM = Campo<TIntegerField>(CdsAbastTemp, "COO_CUPOM");
    CdsAbastTempNOTAFISCAL_NUM = Campo<TStringField>(CdsAbastTemp, "NOTAFISCAL_NUM", 10);
    CdsAbastTempMD5REGISTRO = Campo<TStringField>(CdsAbastTemp, "MD5REGISTRO", 32);
    CdsAbastTempDESCRICAO = Campo<TStringField>(CdsAbastTemp, "DESCRICAO", 50);
    CdsAbastTempIDPRODUTO = Campo<TIntegerField>(CdsAbastTemp, "IDPRODUTO");
    CdsAbastTempNUMSERIEECF = Campo<TStringField>(CdsAbastTemp, "NUMSERIEECF", 30);
    CdsAbastTempDATA_EMISSAO = Campo<TSQLTimeStampField>(CdsAbastTemp, "DATA_EMISSAO");
    CdsAbastTempHORA_EMISSAO = Campo<TSQLTimeStampField>(CdsAbastTemp, "HORA_EMISSAO");
    CdsAbastTempDATA_ABAST = Campo<TSQLTimeStampField>(CdsAbastTemp, "DATA_ABAST");
    CdsAbastTempHORA_ABASTEC = Campo<TSQLTimeStampField>(CdsAbastTemp, "HORA_ABASTEC");
    CdsAbastTempREMANECENTE = Campo<TStringField>(CdsAbastTemp, "REMANECENTE", 1);
    CdsAbastTempAUTOMATICO = Campo<TStringField>(CdsAbastTemp, "AUTOMATICO", 1);
    CdsBicoComunicaID = Campo<TIntegerField>(CdsBicoComunica, "ID", 0, true);
    CdsBicoComunicaID_BICO = Campo<TIntegerField>(CdsBicoComunica, "ID_BICO");
    // The state is a number and the interval is a pair of times without a date; the day is kept
    // apart in DATA_MOVIMENTO.
    CdsBicoComunicaCOMUNICACAO = Campo<TIntegerField>(CdsBicoComunica, "COMUNICACAO");
    CdsBicoComunicaINICIO = Campo<TTimeField>(CdsBicoComunica, "INICIO");
    CdsBicoComunicaFIM = Campo<TTimeField>(CdsBicoComunica, "FIM");
    CdsBicoComunicaNUM_BICO = Campo<TStringField>(CdsBicoComunica, "NUM_BICO", 2);
    CdsBicoComunicaCOMBUSTIVEL = Campo<TStringField>(CdsBicoComunica, "COMBUSTIVEL", 50);
    CdsBicoComunicaEI = Campo<TFloatField>(CdsBicoComunica, "EI");
    CdsBicoComunicaEF = Campo<TFloatField>(CdsBicoComunica, "EF");
    CdsBicoComunicaDATA_MOVIMENTO = Campo<TDateField>(CdsBicoComunica, "DATA_MOVIMENTO");
    CdsBicoComunicaIMPRESSO = Campo<TIntegerField>(CdsBicoComunica, "IMPRESSO");
    CdsBicoComunicaID_PRODUTO = Campo<TIntegerField>(CdsBicoComunica, "ID_PRODUTO");

    // The handlers capture this, which holds because the datasets are owned by the module and do
    // not outlive it.
    CdsAbastecimentos->OnNewRecord = [this](TDataSet* ds) { CdsAbastecimentosNewRecord(ds); };
    // Both lists of dispensings sign what they save.
    for (TClientDataSet* cds : { CdsAbastecimentos, CdsAbastecimentos1 })
        cds->BeforePost = [this](TDataSet* ds) { CdsAbastecimentosBeforePost(ds); };
    // Same defaults as a dispensing, with the key taken from the table of held ones. The signing
    // handler is not attached here.
    CdsAbastTemp->OnNewRecord = [this](TDataSet* ds) { CdsAbastecimentosNewRecord(ds); };
    // One handler serves the three registers and tells them apart by the dataset pointer it
    // receives.
    for (TClientDataSet* cds : { CdsBicos, CdsBombas, CdsTanques })
        cds->OnNewRecord = [this](TDataSet* ds) { CdsBicosNewRecord(ds); };
    CdsConfigPosto->OnNewRecord = [this](TDataSet* ds) { CdsConfigPostoNewRecord(ds); };
    CdsBicoPerda->OnNewRecord = [this](TDataSet* ds) { CdsBicoPerdaNewRecord(ds); };
    CdsPlacasAbastec->OnNewRecord = [this](TDataSet* ds) { CdsPlacasAbastecNewRecord(ds); };
    CdsBombasLacre->OnNewRecord = [this](TDataSet* ds) { CdsBombasLacreNewRecord(ds); };
}

// Changes how values are shown and typed, not what is stored. It works on the field pointers, so
// it can run only after CriaDados has filled them.
void TDmPosto::AjustaFormatosCampos()
{
    // The casts bring date and timestamp fields to one type, without which the braced list could
    // not be deduced. The lists further down with a single field class do without them.
    for (TField* data : { static_cast<TField*>(CdsBombasLacreDATA_APLIC),
             static_cast<TField*>(CdsLivroLMCDATA_ABERTURA), static_cast<TField*>(CdsLivroLMCDATA_FECHAMENTO),
             static_cast<TField*>(CdsLivroLMCPagDATA_PAGINA), static_cast<TField*>(CdsAbastecimentosDATA),
             static_cast<TField*>(CdsAbastecimentos1DATA), static_cast<TField*>(CdsTanquesDATA_ESTOQUE) }) {
        // The mask requires the four digits of the year, while those of day and month may be left
        // blank; the 1 keeps the slashes in the edited text.
        data->SetDisplayFormat(QStringLiteral("dd/mm/yyyy"));
        data->SetEditMask(QStringLiteral("!99/99/0000;1; "));
    }
    for (TField* hora : { CdsAbastecimentosHORA, CdsAbastecimentosHORA_EMISSAO, CdsAbastecimentosHORA_ABASTEC,
             CdsAbastecimentos1HORA, CdsAbastecimentos1HORA_EMISSAO, CdsAbastecimentos1HORA_ABASTEC }) {
        hora->SetDisplayFormat(QStringLiteral("hh:mm"));
        // The first hour digit is optional, so 7:30 can be typed without a leading zero; the
        // remaining digits are required.
        hora->SetEditMask(QStringLiteral("!90:00;1;"));
    }
    // The edit format keeps the three decimals and no thousands separator, so that an edited
    // value reads back as it was shown.
    for (TField* quant : { static_cast<TField*>(CdsAbastecimentosLITROS),
             static_cast<TField*>(CdsAbastecimentosENCERRANTE), static_cast<TField*>(CdsAbastecimentosPRECO_UNIT),
             static_cast<TField*>(CdsAbastecimentosVALOR_TOTAL), static_cast<TField*>(CdsAbastecimentos1LITROS),
             static_cast<TField*>(CdsAbastecimentos1ENCERRANTE), static_cast<TField*>(CdsAbastecimentos1PRECO_UNIT),
             static_cast<TField*>(CdsAbastecimentos1VALOR_TOTAL), static_cast<TField*>(CdsTanquesEST_FISICO) }) {
        // VALOR_TOTAL gets three decimals here as well, but just for the moment: the last loop of
        // this method changes how it is shown.
        quant->SetDisplayFormat(QString::fromLatin1(kFormatoQuant));
        quant->SetEditFormat(QStringLiteral("0.000"));
    }
    // Must come after the loop above, which would otherwise put three decimals back. Only the
    // display changes: 105.5 shows as 105.50 and is still edited as 105.500.
    for (TField* valor : { CdsAbastecimentosVALOR_TOTAL, CdsAbastecimentos1VALOR_TOTAL })
        valor->SetDisplayFormat(QString::fromLatin1(kFormatoDinheiro));
}

// Looks the fields up by name so that it serves both lists and the held dispensings. For the held
// ones it is the only place that sets these formats. The dataset must have the three columns,
// whatever its rows.
void TDmPosto::FormataLista(TClientDataSet* Cds)
{
    for (const char* nome : { "LITROS", "PRECO_UNIT" })
        Cds->FieldByName(QString::fromLatin1(nome))->SetDisplayFormat(QString::fromLatin1(kFormatoQuant));
    Cds->FieldByName(QStringLiteral("VALOR_TOTAL"))->SetDisplayFormat(QString::fromLatin1(kFormatoDinheiro));
}

// ---- Openers ----

bool TDmPosto::Dados_Abastecimentos(int pNumBomba, int pID)
{
    return AbreAbastecimentos(CdsAbastecimentos, pNumBomba, pID, false);
}

// Same selection as Dados_Abastecimentos, into the second list, and with pID 0 only the
// dispensings still free to be sold.
bool TDmPosto::Dados_Abastecimentos1(int pNumBomba, int pID)
{
    return AbreAbastecimentos(CdsAbastecimentos1, pNumBomba, pID, true);
}

// pID chooses the mode. Zero lists the dispensings with status 1 or 3, narrowed by pump and
// availability; a positive id brings that record whatever its status, ignoring the other two
// arguments; a negative id adds no condition and brings the whole table.
bool TDmPosto::AbreAbastecimentos(TClientDataSet* Cds, int pNumBomba, int pID, bool SoDisponiveis)
{
    QStringList sql = SelecaoAbastecimentos();
    if (pID == 0) {
        // The parentheses matter: and binds tighter than or, so without them the conditions added
        // below would apply to status 3 alone and status 1 would come unfiltered.
        sql << QStringLiteral("where (a.status_abastec = 1 or a.status_abastec = 3)");
        // Zero or less means all pumps. With a pump given, a dispensing whose nozzle is not
        // registered drops out, since the outer join leaves its pump number null.
        if (pNumBomba > 0)
            sql << QStringLiteral("and bo.bomba_numero = :pNumBomba");
        // Free means no coupon number, null or zero, and no live order item pointing at the
        // dispensing. An item with CFOP 5929 does not count as holding it, nor does a cancelled
        // item or one in a cancelled order.
        if (SoDisponiveis)
            sql << QStringLiteral("and (a.coo_cupom is null or a.coo_cupom = 0)")
                << QStringLiteral("and not(exists(select i.id_abastecimento,i.cfop from pedido p")
                << QStringLiteral("inner join pedido_itens i on p.id = i.idpedido")
                << QStringLiteral("where i.id_abastecimento = a.id")
                // An item or order without its code or flag still holds its dispensing, as the sale's
                // own check reads them; a cancelled item (F6) no longer does.
                << QStringLiteral("and coalesce(i.cfop, '') <> '5929'")
                << QStringLiteral("and coalesce(i.cancelado, 'N') <> 'S'")
                << QStringLiteral("and coalesce(p.cancelado, 'N') = 'N'))");
    } else if (pID > 0) {
        // No status test here, so a dispensing already sold can also be opened by its id.
        sql << QStringLiteral("where a.id = :pID");
    }
    // The text goes in before the parameters are filled, because the parameters come from it. The
    // tests below repeat those that added the lines: filling a parameter the text lacks, or
    // leaving one empty, would break the opening.
    PreparaTrio(Cds, QryAbastecimentos, sql);
    if (pID == 0 && pNumBomba > 0)
        Cds->Params().ParamByName(QStringLiteral("pNumBomba"))->SetAsInteger(pNumBomba);
    else if (pID > 0)
        Cds->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    // The result is kept so that the formats are applied whether or not a row was found.
    const bool achou = AbreTrio(Cds);
    FormataLista(Cds);
    return achou;
}

// The full text is passed again because the other overloads leave their own where lines in the
// same query; without it this call would repeat the last filter.
bool TDmPosto::Dados_Bicos()
{
    PreparaTrio(CdsBicos, QryBicos, { QStringLiteral("select * from bicos_abastec") });
    return AbreTrio(CdsBicos);
}

// A value below 1 leaves that filter out: (0, 3) lists the nozzles of tank 3, (2, 0) those of pump
// 2, (2, 3) those that match both, and (0, 0) all of them. These are the ids of the records, not
// the numbers painted on pump or tank.
bool TDmPosto::Dados_Bicos(int IDBomba, int IDTanque)
{
    QStringList sql { QStringLiteral("select * from bicos_abastec b") };
    if (IDTanque >= 1)
        sql << QStringLiteral("where b.id_tanque = :pIDTanque");
    // The pump line opens the where clause when no tank line came before it, and continues it
    // otherwise.
    if (IDBomba >= 1)
        sql << (IDTanque >= 1 ? QStringLiteral("and b.id_bomba = :pIDBomba")
                              : QStringLiteral("where b.id_bomba = :pIDBomba"));
    PreparaTrio(CdsBicos, QryBicos, sql);
    if (IDTanque >= 1)
        CdsBicos->Params().ParamByName(QStringLiteral("pIDTanque"))->SetAsInteger(IDTanque);
    if (IDBomba >= 1)
        CdsBicos->Params().ParamByName(QStringLiteral("pIDBomba"))->SetAsInteger(IDBomba);
    return AbreTrio(CdsBicos);
}

bool TDmPosto::Dados_Bicos(const QString& pNumBico)
{
    // Typed wide, so that a text longer than the column is simply not found.
    PreparaTrio(CdsBicos, QryBicos,
        { QStringLiteral("select * from bicos_abastec b"),
            QStringLiteral("where b.bico_concentrador = cast(:pBico as varchar(255))") });
    // The match is on text, so the caller must pass the number as it is registered: 4 and 04 are
    // different nozzles here.
    CdsBicos->Params().ParamByName(QStringLiteral("pBico"))->SetAsString(pNumBico);
    return AbreTrio(CdsBicos);
}

// An empty Pendente accepts both pending and settled losses. pTipo 1 keeps those with trava_abast
// 'N', 2 those with 'S', and any other value does not filter. A row with a null flag is found only
// in that last case.
bool TDmPosto::Dados_Bicos_Perda(const QString& NumBico, const QString& Pendente, int pTipo)
{
    QStringList sql { QStringLiteral("select * from bico_perdas b"),
        QStringLiteral("where b.numbico = cast(:pNumBico as varchar(255))") };
    if (!Pendente.isEmpty())
        sql << QStringLiteral("and b.pendente = cast(:pPendente as varchar(255))");
    if (pTipo == 1)
        sql << QStringLiteral("and b.trava_abast = 'N'");
    else if (pTipo == 2)
        sql << QStringLiteral("and b.trava_abast = 'S'");
    PreparaTrio(CdsBicoPerda, QryBicoPerda, sql);
    CdsBicoPerda->Params().ParamByName(QStringLiteral("pNumBico"))->SetAsString(NumBico);
    // Filled under the same test that added its line; for an empty Pendente the text has no such
    // parameter.
    if (!Pendente.isEmpty())
        CdsBicoPerda->Params().ParamByName(QStringLiteral("pPendente"))->SetAsString(Pendente);
    return AbreTrio(CdsBicoPerda);
}

// Opens one loss record by id, settled or not. It reuses the dataset of the search by nozzle, so
// the rows of that search are replaced.
bool TDmPosto::Dados_Bicos_Perda(int pID)
{
    PreparaTrio(CdsBicoPerda, QryBicoPerda,
        { QStringLiteral("select * from bico_perdas b"), QStringLiteral("where b.id = :pID") });
    CdsBicoPerda->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    return AbreTrio(CdsBicoPerda);
}

// Restores the unfiltered text, since the overload by id leaves its where line in the same query.
bool TDmPosto::Dados_Bomba()
{
    PreparaTrio(CdsBombas, QryBombas, { QStringLiteral("select * from bombas_abastec b") });
    return AbreTrio(CdsBombas);
}

// Positions CdsBombas on one pump. A new seal takes its pump from this dataset, so opening it also
// decides where the seal will belong.
bool TDmPosto::Dados_Bomba(int pIDBomba)
{
    PreparaTrio(CdsBombas, QryBombas,
        { QStringLiteral("select * from bombas_abastec b"), QStringLiteral("where b.id = :pID") });
    CdsBombas->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDBomba);
    return AbreTrio(CdsBombas);
}

// Relies on the text given in CriaDados, which already declares :pIDBomba; the parameter has to be
// filled before the opening.
bool TDmPosto::Dados_Bomba_Lacre(int pIDBomba)
{
    PreparaTrio(CdsBombasLacre, QryBombasLacre);
    CdsBombasLacre->Params().ParamByName(QStringLiteral("pIDBomba"))->SetAsInteger(pIDBomba);
    return AbreTrio(CdsBombasLacre);
}

// False when the table has no row yet; a record inserted then starts with the defaults of
// CdsConfigPostoNewRecord.
bool TDmPosto::Dados_ConfigPosto()
{
    PreparaTrio(CdsConfigPosto, QryConfigPosto);
    return AbreTrio(CdsConfigPosto);
}

bool TDmPosto::Dados_LivroLMC()
{
    PreparaTrio(CdsLivroLMC, QryLivroLMC);
    return AbreTrio(CdsLivroLMC);
}

// Lists the pages of one book; a book still without pages gives false, just as an unknown number
// does.
bool TDmPosto::Dados_LivroLMCPag(int pNumLivro)
{
    PreparaTrio(CdsLivroLMCPag, QryLivroLMCPag);
    CdsLivroLMCPag->Params().ParamByName(QStringLiteral("pNumLivro"))->SetAsInteger(pNumLivro);
    return AbreTrio(CdsLivroLMCPag);
}

bool TDmPosto::Dados_PlacaAbastec()
{
    PreparaTrio(CdsPlacasAbastec, QryPlacasAbastec);
    return AbreTrio(CdsPlacasAbastec);
}

// Opens a single tank by id in the dataset that the overload below uses for the whole list, so
// each call replaces the other's rows.
bool TDmPosto::Dados_Tanque(int pIDTanque)
{
    PreparaTrio(CdsTanques, QryTanques,
        { QStringLiteral("select * from tanques_abastec t"), QStringLiteral("where t.id = :pID") });
    CdsTanques->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDTanque);
    return AbreTrio(CdsTanques);
}

bool TDmPosto::Dados_Tanque()
{
    PreparaTrio(CdsTanques, QryTanques, { QStringLiteral("select * from tanques_abastec t") });
    return AbreTrio(CdsTanques);
}

// The day in the fixed text is the database server's current_date, not the clock of this machine,
// so the two must agree for today's losses to appear.
bool TDmPosto::Dados_TanquePerda()
{
    PreparaTrio(CdsTanquePerda, QryTanquePerda);
    return AbreTrio(CdsTanquePerda);
}

// No status filter: whatever is in the table of held dispensings is listed. The formats follow the
// opening, as in AbreAbastecimentos.
bool TDmPosto::Dados_AbastTemp()
{
    PreparaTrio(CdsAbastTemp, QryAbastTemp);
    const bool achou = AbreTrio(CdsAbastTemp);
    FormataLista(CdsAbastTemp);
    return achou;
}

// ---- New-record and before-post rules ----

void TDmPosto::CdsAbastecimentosNewRecord(TDataSet* DataSet)
{
    // Shared by the dispensings and the held dispensings, each keyed from its own table.
    DataSet->FieldByName(QStringLiteral("ID"))
        ->SetAsInteger(RetornaProximoID(
            DataSet == CdsAbastTemp ? QStringLiteral("ABAST_PENDENTE") : QStringLiteral("ABASTECIMENTOS")));
    // The moment of registration. DATA_ABAST and HORA_ABASTEC, the moment of the dispensing
    // itself, are left to the code that inserts; the queries by day use those, so a record without
    // them is missing from the day's meters.
    DataSet->FieldByName(QStringLiteral("DATA"))->SetAsDateTime(Date());
    DataSet->FieldByName(QStringLiteral("HORA"))->SetAsDateTime(Time());
    // Status 1 puts the new record straight into the list of AbreAbastecimentos and into the
    // report of pending dispensings.
    DataSet->FieldByName(QStringLiteral("STATUS_ABASTEC"))->SetAsInteger(1);
    // RetornaEncerranteUltZ accepts just 'N', so without this default the record would not count
    // as a last meter reading.
    DataSet->FieldByName(QStringLiteral("REMANECENTE"))->SetAsString(QStringLiteral("N"));
    DataSet->FieldByName(QStringLiteral("AUTOMATICO"))->SetAsString(QStringLiteral("N"));
}

// Rounding comes before signing. In the other order the signature would cover 12.34567 while the
// table held 12.346, and a later check against the stored row would not match.
void TDmPosto::CdsAbastecimentosBeforePost(TDataSet* DataSet)
{
    // The table keeps three decimals of the meter and the volume: sign what it will hold.
    for (const char* nome : { "ENCERRANTE", "LITROS" }) {
        // A null stays null instead of turning into 0. Otherwise the value is scaled, rounded and
        // scaled back: 12.34567 becomes 12345.67, then 12346, then 12.346.
        TField* f = DataSet->FieldByName(QLatin1String(nome));
        if (!f->IsNull())
            f->SetAsFloat(std::round(f->AsFloat() * 1000.0) / 1000.0);
    }
    // Last step on purpose: a field changed after this would no longer be covered by the
    // signature. Since it runs on each post, an edited record is signed anew, while an update made
    // by direct SQL does not pass here.
    DataSet->FieldByName(QStringLiteral("MD5REGISTRO"))->SetAsString(GeraMD5Registro(DataSet));
}

void TDmPosto::CdsBicosNewRecord(TDataSet* DataSet)
{
    // Shared by the nozzle, pump and tank datasets: each takes its key from its own table.
    const QString tabela = DataSet == CdsBombas ? QStringLiteral("BOMBAS_ABASTEC")
        : DataSet == CdsTanques                 ? QStringLiteral("TANQUES_ABASTEC")
                                                : QStringLiteral("BICOS_ABASTEC");
    // A dataset that is neither pumps nor tanks falls into the nozzle branch, so a further
    // register attached to this handler needs its own case above.
    DataSet->FieldByName(QStringLiteral("ID"))->SetAsInteger(RetornaProximoID(tabela));
}

void TDmPosto::CdsConfigPostoNewRecord(TDataSet*)
{
    // This handler and the ones below serve a single dataset, so they write through the typed
    // fields rather than looking them up by name.
    CdsConfigPostoID->SetAsInteger(RetornaProximoID(QStringLiteral("CONFIG_POSTO")));
    CdsConfigPostoPORTA_CBC->SetAsInteger(0);
    // Together with port 2001 below, a fresh configuration points at this same machine until
    // someone changes it. CONCENTRADOR is not given a default here.
    CdsConfigPostoIP_CBC->SetAsString(QStringLiteral("localhost"));
    CdsConfigPostoTIPO_CBC->SetAsInteger(0);
    CdsConfigPostoPORTA_IP_CBC->SetAsInteger(2001);
    CdsConfigPostoCBC_IDENTIFICADOR->SetAsString(QStringLiteral("N"));
}

// A new loss starts pending and dated now. The nozzle, the volume, the meters and TRAVA_ABAST are
// left to the caller; without the flag, the searches of type 1 and 2 in Dados_Bicos_Perda would
// not find it.
void TDmPosto::CdsBicoPerdaNewRecord(TDataSet*)
{
    CdsBicoPerdaID->SetAsInteger(RetornaProximoID(QStringLiteral("BICO_PERDAS")));
    CdsBicoPerdaPENDENTE->SetAsString(QStringLiteral("S"));
    // The clock is read once for both columns, so the date and the hour cannot fall on different
    // sides of midnight.
    const TDateTime agora = Now();
    CdsBicoPerdaDATA_MOVTO->SetAsDateTime(agora);
    CdsBicoPerdaHORA_MOVTO->SetAsDateTime(agora);
}

// Day and hour decide how the record is used later: the discontinuity queries find it by DATA, and
// HORA marks where the day's sale is split. If the intervention happened at another time, the
// caller must overwrite them.
void TDmPosto::CdsPlacasAbastecNewRecord(TDataSet*)
{
    CdsPlacasAbastecID->SetAsInteger(RetornaProximoID(QStringLiteral("PLACAS_ABASTEC")));
    CdsPlacasAbastecDATA->SetAsDateTime(Date());
    CdsPlacasAbastecHORA->SetAsDateTime(Time());
}

void TDmPosto::CdsBombasLacreNewRecord(TDataSet*)
{
    CdsBombasLacreID->SetAsInteger(RetornaProximoID(QStringLiteral("BOMBAS_LACRES")));
    // The seal goes to the pump that is current in CdsBombas. With that dataset closed or empty
    // the column stays unset and the caller has to fill it.
    if (CdsBombas->Active() && !CdsBombas->IsEmpty())
        CdsBombasLacreID_BOMBA->SetAsInteger(CdsBombasID->AsInteger());
}

// ---- Read-only queries ----
// The nozzle numbers come from the controller and the operator: bound, typed wide so that a
// text longer than the column finds nothing instead of failing.

namespace {

// A query on the nozzle's rows: each :pBico... parameter typed wide and given the nozzle,
// each :pData... given the day.
std::unique_ptr<TSQLQuery> ConsultaBico(
    std::initializer_list<const char*> linhas, const QString& NumBico, TDateTime DataMov = TDateTime())
{
    // Matches the whole parameter name, digits included, so that :pBico2 becomes cast(:pBico2 as
    // varchar(255)) and is not cut after :pBico. It is static, so the expression is compiled once.
    static const QRegularExpression parametro(QStringLiteral(":(pBico\\w*)"));
    auto qry = Consulta({});
    for (const char* linha : linhas)
        qry->SQL().Add(QString::fromLatin1(linha).replace(parametro, QStringLiteral("cast(:\\1 as varchar(255))")));
    // Runs after the whole text is in, because the parameters come from it. Matching by prefix
    // also fills the numbered repeats such as pBico2 and pData2; a parameter of another name, such
    // as pHora, is left for the caller.
    for (int i = 0; i < qry->Params().Count(); ++i) {
        TParam* p = qry->Params()[i];
        if (p->Name().startsWith(QStringLiteral("pBico"), Qt::CaseInsensitive))
            p->SetAsString(NumBico);
        else if (p->Name().startsWith(QStringLiteral("pData"), Qt::CaseInsensitive))
            p->SetAsDate(DataMov);
    }
    return qry;
}

// No row and a null column both give 0, so a caller cannot tell a missing reading from a true
// zero. The meter report accounts for this by testing that a reading is above 0.
double ValorDouble(TSQLQuery& qry)
{
    const QVariant v = PrimeiroValor(qry);
    return v.isValid() && !v.isNull() ? v.toDouble() : 0.0;
}

// Same rule for whole numbers; in the id lookups below, 0 therefore stands for not found.
int ValorInteiro(TSQLQuery& qry)
{
    const QVariant v = PrimeiroValor(qry);
    return v.isValid() && !v.isNull() ? v.toInt() : 0;
}

// Opens the query and looks no further than the first row, so it answers existence without
// counting.
bool TemLinha(TSQLQuery& qry)
{
    qry.Open();
    return !qry.Eof();
}

// A time of day to the whole second, as the "hh:mm:ss" comparison had it.
TDateTime HoraSegundos(TDateTime hora)
{
    // Drops the milliseconds: 10:15:30.750 becomes 10:15:30.000. Seconds are kept, so two events
    // in the same minute can still be told apart.
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(hora, h, m, s, ms);
    return EncodeTime(h, m, s, 0);
}

} // namespace

// Taken from the order items, by nozzle id, while RetornaEncerranteFim reads the dispensings by
// nozzle number. A nozzle without items gives a null maximum and so 0.
double TDmPosto::RetornaEncerranteBico(int pIDBico)
{
    auto qry = Consulta(
        { QStringLiteral("select max(i.ef) from pedido_itens i"), QStringLiteral("where i.id_bico = :pID") });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDBico);
    return ValorDouble(*qry);
}

// Expects tank and pump to point to one nozzle: there is no ordering, and the first row is taken.
// 0 means that no nozzle joins the two.
int TDmPosto::RetornaIDBico(int pIDTanque, int pIDBomba)
{
    auto qry = Consulta({ QStringLiteral("select b.id from bicos_abastec b"),
        QStringLiteral("where b.id_tanque = :pIDTanque"), QStringLiteral("and b.id_bomba = :pIDBomba") });
    qry->ParamByName(QStringLiteral("pIDTanque"))->SetAsInteger(pIDTanque);
    qry->ParamByName(QStringLiteral("pIDBomba"))->SetAsInteger(pIDBomba);
    return ValorInteiro(*qry);
}

// Turns the pump number the operator knows into the record id that the other functions ask for; 0
// when the number is not registered.
int TDmPosto::retornaIDBomba(int pBomba)
{
    auto qry = Consulta(
        { QStringLiteral("select b.id from bombas_abastec b"), QStringLiteral("where b.bomba_numero = :pBomba") });
    qry->ParamByName(QStringLiteral("pBomba"))->SetAsInteger(pBomba);
    return ValorInteiro(*qry);
}

int TDmPosto::RetornaIDTanque(int pTanque)
{
    auto qry = Consulta(
        { QStringLiteral("select t.id from tanques_abastec t"), QStringLiteral("where t.tanque_numero = :pTanque") });
    qry->ParamByName(QStringLiteral("pTanque"))->SetAsInteger(pTanque);
    return ValorInteiro(*qry);
}

// Reads a single row, so the figure is the capacity of one tank of the product and not a sum over
// its tanks.
double TDmPosto::RetornaCapacidadeTanque(int pIDProduto)
{
    auto qry = Consulta({ QStringLiteral("select t.capacidade from tanques_abastec t"),
        QStringLiteral("where t.id_produto = :pIDProduto") });
    qry->ParamByName(QStringLiteral("pIDProduto"))->SetAsInteger(pIDProduto);
    return ValorDouble(*qry);
}

// Counts the dispensings with status 2 over the whole table, with no limit of date.
int TDmPosto::RetornaTotalAfericoesBico(const QString& pNumBico)
{
    return ValorInteiro(*ConsultaBico(
        { "select count(a.id) from abastecimentos a", "where a.num_bico = :pBico", "and a.status_abastec = 2" },
        pNumBico));
}

// The comparison is strict: given the date of the last Z reduction, documents issued on that same
// day are left out. It goes by the issue date, so a dispensing without a document yet is not seen.
bool TDmPosto::VerificaMovimentoBico(TDateTime DataMov, const QString& NumBico)
{
    return TemLinha(*ConsultaBico(
        { "select a.id from abastecimentos a", "where a.data_emissao > :pData", "and a.num_bico = :pBico" }, NumBico,
        DataMov));
}

// Goes by the day of the dispensing, whatever became of it afterwards. The meter report uses it to
// decide whether the closing meter comes from the day's records.
bool TDmPosto::VerificaMovtoBicoAbast(TDateTime DataMov, const QString& NumBico)
{
    return TemLinha(
        *ConsultaBico({ "select a.id from abastecimentos a", "where a.data_abast = :pData", "and a.num_bico = :pBico" },
            NumBico, DataMov));
}

// Covers what VerificaMovimentoBico may miss: status 3 dispensings with no coupon number, dated by
// the dispensing itself. The meter report joins the two answers with or, and RetornaQuantVendida
// adds up the same two groups.
bool TDmPosto::VerificaMovimentoBicoNF(TDateTime DataMov, const QString& NumBico)
{
    return TemLinha(
        *ConsultaBico({ "select a.id from abastecimentos a", "where a.data_abast > :pData", "and a.num_bico = :pBico",
                          "and a.status_abastec = 3", "and (a.coo_cupom is null or a.coo_cupom = 0)" },
            NumBico, DataMov));
}

// The meter only grows in normal running, so the day's highest reading is its closing one. 0 when
// the nozzle had no dispensing that day.
double TDmPosto::RetornaEncerranteFim(TDateTime DataMov, const QString& NumBico)
{
    return ValorDouble(*ConsultaBico({ "select coalesce(max(a.encerrante),0) from abastecimentos a",
                                         "where a.data_abast = :pData", "and a.num_bico = :pBico" },
        NumBico, DataMov));
}

// Each record keeps the meter after the dispensing; taking the litres off gives the one before it.
// With 980.000 to 1000.000 and then to 1030.000, the results are 980.000 and 1000.000, and the
// lower opens the day.
double TDmPosto::RetornaEncerranteIni(TDateTime DataMov, const QString& NumBico)
{
    return ValorDouble(*ConsultaBico({ "select coalesce(min(a.encerrante - a.litros),0) from abastecimentos a",
                                         "where a.data_abast = :pData", "and a.num_bico = :pBico" },
        NumBico, DataMov));
}

// Adds two groups after the given day: litres by issue date, and status 3 litres without a coupon
// by dispensing date. If they come to 120.500 and 30.000, the result is 150.500. The coalesce in
// each half keeps an empty group from making the sum null, and rdb$database is Firebird's one-row
// table, which makes the expression come back once.
double TDmPosto::RetornaQuantVendida(TDateTime DataMov, const QString& NumBico)
{
    return ValorDouble(*ConsultaBico(
        { "select", "(select coalesce(sum(a.litros),0) from abastecimentos a", "where a.data_emissao > :pData",
            "and a.num_bico = :pBico)", "+", "(select coalesce(sum(a.litros),0) from abastecimentos a",
            "where a.data_abast > :pData2", "and a.num_bico = :pBico2", "and a.status_abastec = 3",
            "and (a.coo_cupom is null or a.coo_cupom = 0))", "from rdb$database" },
        NumBico, DataMov));
}

double TDmPosto::RetornaQuantVendidaPeriodo(TDateTime DataMov, TDateTime HoraBase, const QString& NumBico, int TipoMov)
{
    // One day's litres on one side of an hour: TipoMov 1 takes from HoraBase on, any other value
    // up to it. Status 4 is placed by its hour of issue and status 3 without a coupon by its hour
    // of dispensing. The hour columns are timestamps, so they are cast to time before the
    // comparison.
    auto qry = ConsultaBico(
        { "select", "(select coalesce(sum(a.litros),0) from abastecimentos a", "where a.data_emissao = :pData",
            "and a.num_bico = :pBico", "and a.status_abastec = 4",
            TipoMov == 1 ? "and cast(a.hora_emissao as time) >= :pHora)"
                         : "and cast(a.hora_emissao as time) <= :pHora)",
            "+", "(select coalesce(sum(a.litros),0) from abastecimentos a", "where a.data_abast = :pData2",
            "and a.num_bico = :pBico2", "and a.status_abastec = 3", "and (a.coo_cupom is null or a.coo_cupom = 0)",
            TipoMov == 1 ? "and cast(a.hora_abastec as time) >= :pHora2)"
                         : "and cast(a.hora_abastec as time) <= :pHora2)",
            "from rdb$database" },
        NumBico, DataMov);
    // ConsultaBico fills just the nozzle and day parameters, so both hours are set here, cut to
    // the second, and must receive the same value for the two groups to split at one point.
    qry->ParamByName(QStringLiteral("pHora"))->SetAsTime(HoraSegundos(HoraBase));
    qry->ParamByName(QStringLiteral("pHora2"))->SetAsTime(HoraSegundos(HoraBase));
    return ValorDouble(*qry);
}

// The last reading on or before the given day, so a nozzle idle for a week still gets its older
// meter. Two records of the same moment are settled by the higher meter. Records whose REMANECENTE
// is not 'N' are skipped, and 0 means that no reading was found.
double TDmPosto::RetornaEncerranteUltZ(TDateTime DataMov, const QString& NumBico)
{
    return ValorDouble(
        *ConsultaBico({ "select first 1 a.encerrante from abastecimentos a", "where a.data_abast <= :pData",
                          "and a.num_bico = :pBico", "and a.remanecente = 'N'",
                          "order by a.data_abast desc, a.hora_abastec desc, a.encerrante desc" },
            NumBico, DataMov));
}

// Litres of the nozzle waiting in the table of held dispensings, of any day and status. The sums
// over abastecimentos do not include them.
double TDmPosto::RetornaVolAbastPendente(const QString& NumBico)
{
    return ValorDouble(*ConsultaBico(
        { "select coalesce(sum(a.litros),0) from abast_pendente a", "where a.num_bico = :pBico" }, NumBico));
}

// Reads the first intervention of the day on the nozzle, by hour and then by id; later ones on the
// same day are not returned.
bool TDmPosto::RetornaDadosDescontinuidade(
    double& EncIn, double& EncOut, TDateTime& HoraQuebra, int pIDBico, TDateTime pDataMov)
{
    // The two meters are cleared before the query, so they are 0 when it finds nothing. HoraQuebra
    // is not touched in that case and may be used only after a true result.
    EncIn = 0;
    EncOut = 0;
    auto qry = Consulta({ QStringLiteral("select p.encerrante_in, p.encerrante_out, p.hora from placas_abastec p"),
        QStringLiteral("where p.id_bico = :pIDBico"), QStringLiteral("and p.data = :pData"),
        QStringLiteral("order by p.hora, p.id") });
    qry->ParamByName(QStringLiteral("pIDBico"))->SetAsInteger(pIDBico);
    qry->ParamByName(QStringLiteral("pData"))->SetAsDate(pDataMov);
    qry->Open();
    if (qry->Eof())
        return false;
    EncIn = qry->Fields(0)->AsFloat();
    EncOut = qry->Fields(1)->AsFloat();
    HoraQuebra = qry->Fields(2)->AsDateTime();
    return true;
}

// Sums up the day's interventions on the nozzle: differences of 30 and -10 give 20, while the two
// meters are the highest of each column and may come from different records. For the meters of one
// particular intervention use RetornaDadosDescontinuidade.
void TDmPosto::RetornaDadosVespeb(double& pVespeb, double& pEnc_Out, double& pEnc_In, int pIDBico, TDateTime pData)
{
    auto qry = Consulta({ QStringLiteral("select coalesce(sum(p.vespeb),0), coalesce(max(p.encerrante_out),0),"),
        QStringLiteral("coalesce(max(p.encerrante_in),0) from placas_abastec p"),
        QStringLiteral("where p.id_bico = :pIDBico"), QStringLiteral("and p.data = :pData") });
    qry->ParamByName(QStringLiteral("pIDBico"))->SetAsInteger(pIDBico);
    qry->ParamByName(QStringLiteral("pData"))->SetAsDate(pData);
    qry->Open();
    // Read without testing Eof: an aggregate without group by returns one row even when nothing
    // matches, and the coalesces turn that row into zeros.
    pVespeb = qry->Fields(0)->AsFloat();
    pEnc_Out = qry->Fields(1)->AsFloat();
    pEnc_In = qry->Fields(2)->AsFloat();
}

// Compares the difference for equality, so the caller must pass the value as it was stored; a
// reading with further decimals would count as not registered.
bool TDmPosto::VerificaDescontinuidadeRegistrada(int pIDBico, TDateTime pData, double pVespeb)
{
    auto qry
        = Consulta({ QStringLiteral("select p.id from placas_abastec p"), QStringLiteral("where p.id_bico = :pIDBico"),
            QStringLiteral("and p.data = :pData"), QStringLiteral("and p.vespeb = :pVespeb") });
    qry->ParamByName(QStringLiteral("pIDBico"))->SetAsInteger(pIDBico);
    qry->ParamByName(QStringLiteral("pData"))->SetAsDate(pData);
    qry->ParamByName(QStringLiteral("pVespeb"))->SetAsFloat(pVespeb);
    return TemLinha(*qry);
}

// The test is inverted: true means that no page of any book has this date yet, so the next one to
// be written is the first of the day.
bool TDmPosto::VerificaPrimeiroItemDataLivro(TDateTime pData)
{
    auto qry = Consulta(
        { QStringLiteral("select p.num_pagina from livro_lmc_pag p"), QStringLiteral("where p.data_pagina = :pData") });
    qry->ParamByName(QStringLiteral("pData"))->SetAsDate(pData);
    return !TemLinha(*qry);
}

// Leaves the decision to the database procedure. Only its first row counts, and its answer is
// compared without regard to case or outer spaces. When printing is allowed, Mensagem keeps
// whatever the caller had in it.
bool TDmPosto::VerificaPermissaoImprimirCupomLivre(QString& Mensagem)
{
    auto qry = Consulta({ QStringLiteral("select liberado, retorno from proc_verifica_situacao_abs") });
    qry->Open();
    if (!qry->Eof() && qry->Fields(0)->AsString().trimmed().toUpper() == QStringLiteral("TRUE"))
        return true;
    // No row counts as a refusal with an empty message, so the caller must go by the return value
    // and not by whether there is text.
    Mensagem = qry->Eof() ? QString() : qry->Fields(1)->AsString();
    return false;
}
