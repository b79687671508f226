#pragma once
// TDmPosto: the fuel-station data module (pumps, nozzles, tanks, dispensings). One instance,
// DmPosto, created at start-up after DmSPED. Its datasets join it with the fuel screens; the
// display formats of their fields are set when the module is created.

#include "core/uDadosTrio.h"
#include "fuel/uFuncoesPosto.h"
#include "platform/comp/Component.h"
#include "platform/sys/DateTime.h"

#include <QString>
#include <functional>

class TDmPosto : public TComponent {
public:
    explicit TDmPosto(TComponent* AOwner = nullptr);
    ~TDmPosto() override;
    TDmPosto(const TDmPosto&) = delete;
    TDmPosto& operator=(const TDmPosto&) = delete;

    // Working values of the fuel book.
    double SALDO = 0, VTACF = 0, VTANF = 0, AFER = 0, VESPEB = 0;

    // ---- Openers: each replaces its dataset's rows; true when a row came ----

    // pID 0: the dispensings pending or issued on a note (of pump number pNumBomba when it is
    // above 0); above 0: that dispensing; below 0: every dispensing.
    bool Dados_Abastecimentos(int pNumBomba, int pID);
    // The screen's list: as above, and with pID 0 without those already on a coupon or on a
    // live sale item (other than a "5929" one).
    bool Dados_Abastecimentos1(int pNumBomba, int pID);
    bool Dados_Bicos();
    // The nozzles of that pump and tank (each only when it is 1 or above).
    bool Dados_Bicos(int IDBomba, int IDTanque);
    // The nozzle with that controller number.
    bool Dados_Bicos(const QString& pNumBico);
    // The nozzle's meter discontinuities; only those with that PENDENTE when it is not empty;
    // pTipo 1 those not holding dispensings, 2 those holding them, otherwise both.
    bool Dados_Bicos_Perda(const QString& NumBico, const QString& Pendente, int pTipo);
    bool Dados_Bicos_Perda(int pID);
    bool Dados_Bomba();
    bool Dados_Bomba(int pIDBomba);
    bool Dados_Bomba_Lacre(int pIDBomba);
    bool Dados_ConfigPosto();
    // The open book.
    bool Dados_LivroLMC();
    bool Dados_LivroLMCPag(int pNumLivro);
    bool Dados_PlacaAbastec();
    bool Dados_Tanque(int pIDTanque);
    bool Dados_Tanque();
    // Today's tank losses not printed yet (today by the database's clock).
    bool Dados_TanquePerda();
    bool Dados_AbastTemp();

    // ---- Read-only queries ----

    // The highest meter a sale item of that nozzle id carries; 0 when none.
    double RetornaEncerranteBico(int pIDBico);
    // Ids; 0 when none.
    int RetornaIDBico(int pIDTanque, int pIDBomba);
    int retornaIDBomba(int pBomba);
    int RetornaIDTanque(int pTanque);
    double RetornaCapacidadeTanque(int pIDProduto);
    // Dispensings of the nozzle sent to calibration.
    int RetornaTotalAfericoesBico(const QString& pNumBico);
    // A dispensing of the nozzle issued after that day.
    bool VerificaMovimentoBico(TDateTime DataMov, const QString& NumBico);
    // A dispensing of the nozzle on that day.
    bool VerificaMovtoBicoAbast(TDateTime DataMov, const QString& NumBico);
    // A dispensing of the nozzle after that day, issued on a note and not on a coupon.
    bool VerificaMovimentoBicoNF(TDateTime DataMov, const QString& NumBico);
    // Highest meter / lowest start meter of the nozzle's dispensings of that day; 0 when none.
    double RetornaEncerranteFim(TDateTime DataMov, const QString& NumBico);
    double RetornaEncerranteIni(TDateTime DataMov, const QString& NumBico);
    // Litres issued after that day, plus litres dispensed after it that went on a note only.
    double RetornaQuantVendida(TDateTime DataMov, const QString& NumBico);
    // The same on that day alone, at or after HoraBase (TipoMov 1) or at or before it (any
    // other), to the second.
    double RetornaQuantVendidaPeriodo(TDateTime DataMov, TDateTime HoraBase, const QString& NumBico, int TipoMov);
    // The meter of the nozzle's last read (not generated) dispensing up to that day; 0 when none.
    double RetornaEncerranteUltZ(TDateTime DataMov, const QString& NumBico);
    // Litres of the nozzle's held dispensings.
    double RetornaVolAbastPendente(const QString& NumBico);
    // Meters after and before, and the time, of the nozzle's intervention of that day; false
    // (meters 0) when none.
    bool RetornaDadosDescontinuidade(
        double& EncIn, double& EncOut, TDateTime& HoraQuebra, int pIDBico, TDateTime pDataMov);
    // Volume, highest meter before and highest meter after of the nozzle's interventions of that
    // day (0 when none).
    void RetornaDadosVespeb(double& pVespeb, double& pEnc_Out, double& pEnc_In, int pIDBico, TDateTime pData);
    // An intervention of the nozzle on that day that moved exactly that volume.
    bool VerificaDescontinuidadeRegistrada(int pIDBico, TDateTime pData, double pVespeb);
    // True when the book has no page of that day.
    bool VerificaPrimeiroItemDataLivro(TDateTime pData);
    // Whether the database allows a dispensing registered by hand; when not, Mensagem says why.
    bool VerificaPermissaoImprimirCupomLivre(QString& Mensagem);

    // ---- Station file ----

    // The station's tanks, pumps and nozzles into section "POSTO" of the terminal file (emptied
    // first), numbered from 1, each value zero-padded and scrambled; nothing without a nozzle.
    void GravaArquivoConfigPosto();

    // ---- Registration ----
    // Each works in the caller's transaction when there is one. Nozzles and dates are bound.

    // Stores one dispensing (now as its moment; the controller's date, time and total are not
    // kept) with the price cut to the terminal's decimals, status 3 with a note number, and takes
    // its litres from the product's stock in both counters with a movement row. Raises for a
    // nozzle that is not registered.
    void RegistraAbastecimentos(const QString& pNumBico, const QString& pData, const QString& pHora, double pEncerrante,
        double pLitros, double pValUnit, double pTotal, bool pRemanecente, bool pAutomatico, const QString& pNumNota);
    // Holds one dispensing with the controller's date and time (EConvertError, nothing stored,
    // when they do not read in the terminal's format); status 1, no stock movement. A nozzle
    // that is not registered is held without product.
    void RegistraAbastTemporario(const QString& pNumBico, const QString& pData, const QString& pHora,
        double pEncerrante, double pLitros, double pValUnit, double pTotal, bool pRemanecente, bool pAutomatico,
        const QString& pNumNota);
    void GravaEncerranteBico(const QString& pNumBico, double pEncerrante);
    // Moves the nozzle's held dispensings into the dispensings, in their order, signed, each
    // taking its litres from stock, in one transaction.
    void MoveAbastecimentosTemporarios(const QString& NumBico);
    // Every loss row of the nozzle stops being pending.
    void ResolveDescontinuidade(const QString& NumBico);

    // One dispensing read from the controller, stored with its fingerprint in one transaction:
    // held (Pendente) or registered with the nozzle's meter. False, storing nothing, when its
    // fingerprint is already stored (a record offered again after its commit). Raises when the
    // transaction fails; nothing is then stored.
    bool GravaAbastecimentoLido(const uFuncoesPosto::TAbastecimentoCBC& Abast, bool Pendente);
    // The record's fingerprint is stored: it was registered or held already.
    bool AbastecimentoJaGravado(const uFuncoesPosto::TAbastecimentoCBC& Abast);

    // ---- Dispensings in the sale (fuel/uDmPosto_Venda.cpp) ----

    // Status, coupon, note, the printer's serial and, with a date, the issue moment of the
    // dispensing, signed again; an id that does not exist changes nothing.
    void AlteraStatusAbastecimento(
        int pID, int pStatus, int pCOO, const QString& pNotaFiscal, TDateTime pDataEmissao, TDateTime pHoraEmissao);
    // Every dispensing on an item of the order is pending again, in one transaction.
    void RetornaStatusAbastecCupom(int pIDCupom);
    // Those dispensings pending again, in one transaction (the caller's when there is one).
    // ExcetoEmVendaViva, after a cancellation's own save: one that a live item still carries (given
    // back earlier and sold since on another sale) stays sold there.
    void RetornaAbastecimentos(const QList<int>& IDs, bool ExcetoEmVendaViva = false);
    // The dispensing goes to calibration (status 2) and its litres back into its product's stock
    // in both counters, in one transaction; false, changing nothing, when it is not pending (also
    // when another terminal is taking it at the same moment).
    bool EnviaParaAfericao(int pID);
    // The dispensing sold on the sale item pIDItem (status 4 with the coupon and the order's
    // moment), in the caller's transaction; false, changing nothing, when it is no longer pending
    // or another live sale item carries it (another terminal took it first).
    bool TomaAbastecimentoVenda(int pID, int pIDItem, int pCOO, TDateTime pDataEmissao, TDateTime pHoraEmissao);

    // ---- Physical stock, pump interventions, LMC book, gaps (fuel/uDmPosto_Estoque.cpp) ----

    void LimpaEstoqueFisicoAnterior();
    // The tank's measured stock, now.
    void GravaEstoqueFisico(int pID, double pEstoque);
    // True when some tank has no measured stock; Tanques: their numbers, each followed by ", ".
    bool VerificaInformacaoEstFisico(QString& Tanques);
    // A tank loss of the difference (whichever stock is larger) for each nozzle whose tank's
    // measured stock differs from the system's, unless the nozzle has one unresolved.
    void ConfrontaEstoqueFisico();
    // One intervention row (vespeb = EI - EF); false when the insert fails.
    bool Gera_Registro_Manutencao_Bomba(double EF, double EI, int pIDBomba, int pIDTanque, int pIDBico, TDateTime pData,
        TDateTime pHora, const QString& pCNPJ, const QString& pCPF, const QString& pLacreOld, const QString& pLacreNew,
        const QString& pMotivo, const QString& pMotivo1, const QString& pMotivo2, const QString& pJustificativa,
        const QString& pJustificativa1, const QString& pJustificativa2, const QString& pMedidas,
        const QString& pMedidas1, const QString& pMedidas2);
    bool Grava_Encerrante_Manutencao_Bomba(int pIDPlaca, double pEncerrante, double pVESPEB);
    // Every nozzle active ("S") or not.
    void AtivaDesativaBicos(const QString& Ativo);
    // The open book edited, or a new one appended, with its printed page and, with a closing
    // date, its closing and signatories.
    void Grava_RegistroLivroLMC(int pPagina, int pLivro, int pQuantPag, TDateTime pDataAbertura,
        TDateTime pDataFechamento, int pIDResponsavel, int pIDConferente, int pIDGerente);
    // The first gap between the nozzle's dispensings from that day on, in meter order: the start
    // meter of the dispensing after it (0 when none), Quantidade the missing litres,
    // DataAbastec that dispensing's day.
    double GeraAbastecimentoSaldoRemanecente(
        double& Quantidade, TDateTime& DataAbastec, TDateTime pDataMov, const QString& pNumBico, double pVespeb);
    // The same over that day's dispensings at or after (pTipo 1) or at or before pHoraBase; a
    // backward gap that an intervention of that volume explains is no gap.
    double GeraAbastecimentoSaldoRemanecentePeriodo(double& Quantidade, TDateTime& DataAbastec, TDateTime pDataMov,
        const QString& pNumBico, double pVespeb, int pTipo, TDateTime pHoraBase);

    // The day's remaining balance, nozzle by nozzle as proc_retorna_remanecente gives them for
    // the fiscal printer's movement date: the litres the meters show beyond the dispensings
    // (from that date alone with FechamentoDia, else since the reduction Z) registered in the
    // gaps between the nozzle's readings, its discontinuities resolved and its held dispensings
    // moved, one transaction per nozzle. A second run of the day finds nothing left. Always
    // false.
    bool GeraCupomSaldoRemanescente(bool FechamentoDia);
    // The fiscal printer's movement date; today without a printer that tells it.
    static TDateTime DataMovimentoECF();

    // ---- Meter discontinuities ----

    // Appends and saves a loss row on the open CdsBicoPerda.
    void AdicionaPerdaBico(const QString& NumBico, const QString& Trava, double Volume, double ef, double ea);
    // Nozzle, EF, EA (as EI) and moment of one loss row; false (EF, EI 0, Data and Hora now)
    // when there is none.
    bool RetornaDadosBicoPerda(QString& NumBico, double& EF, double& EI, TDateTime& Data, TDateTime& Hora, int IDPerda);
    // The continuity of a dispensing of the nozzle ending at pEncerrante: the start meter against
    // the last meter stored, both cut to thousandths. A gap (not exempted by an intervention of
    // that day: with plain reads any gap, with identified reads only one below zero) records a
    // held loss row and answers true with the alert's text in Mensagem (the caller shows it once
    // the dispensing is stored).
    bool VerificaDescontinuidadeEncerrante(const QString& pNumBico, double pEncerrante, double pLitros, TDateTime pData,
        bool pIdentificado, QString& Mensagem);

    // ---- Communication losses ----

    // (1, "", 0) a general loss; (1, nozzle, 0) a loss of that nozzle; (0, nozzle, meter) the
    // nozzle's communication back, closing its open interval.
    void GravaPerdaComunicacaoBico(int Comunica, const QString& NumBico, double EI);
    bool VerificaRegistroSemComunicacao(const QString& NumBico);
    bool VerificaPerdaComunicacaoBicos();
    bool VerificaPerdaComunicacaoGeral();
    // Opens CdsBicoComunica on the open losses of that day (of today and before when pDataMov is
    // 0; an interval open across midnight is still open), unreported unless SemComunicacao.
    // True when there is one and ReducaoZ, or the oldest began more than 600 seconds ago.
    bool VerificaComunicacaoBicos(bool ReducaoZ, bool SemComunicacao, TDateTime pDataMov);
    // Opens CdsBicoComunica on the reported returns of today (of the last reduction Z's day
    // with ReducaoZ); true when there is one.
    bool VerificaRetornoComunicacaoBico(bool ReducaoZ);

    // ---- Tank losses ----

    void GravaPerdaCombustivel(const QString& NumBico, double EI);
    bool VerificaBicoLiberadoEstoque(const QString& NumBico);
    void ResolvePendenciaEstoqueCombustivel(const QString& NumBico);
    void VerificaResolvePennciaEstoqueCombustivel(TDataSet* fItens);

    // ---- Companytec link ----

    // Opens the link of config_posto (network below port 1, else serial) when TIPO_CBC is 1;
    // false otherwise, or with the warning on an exception.
    bool ConectaConcentrador();
    void DesconectaConcentrador();
    // The nozzle's meter as the controller reports it; 0 when it cannot be read.
    double RetornaEncBicoConcentrador(const QString& NumBico);
    // 10 to the number of digits after the first "," or "." (1 without one).
    static double RetornaCasasDecimais(const QString& Valor);
    // A meter text of the controller in litres: "FALHA" 0, "12345,678" 12345.678, "12345" 12345.
    static double ValorEncerrante(const QString& Texto);

    // ---- Dataset events ----

    void CdsAbastecimentosNewRecord(TDataSet* DataSet);
    void CdsAbastecimentosBeforePost(TDataSet* DataSet);
    void CdsBicosNewRecord(TDataSet* DataSet);
    void CdsConfigPostoNewRecord(TDataSet* DataSet);
    void CdsBicoPerdaNewRecord(TDataSet* DataSet);
    void CdsPlacasAbastecNewRecord(TDataSet* DataSet);
    void CdsBombasLacreNewRecord(TDataSet* DataSet);

    // CdsAbastecimentos and CdsAbastecimentos1 share QryAbastecimentos and DspAbastecimentos.
    TSQLQuery* QryAbastecimentos = nullptr;
    TDataSetProvider* DspAbastecimentos = nullptr;
    TClientDataSet* CdsAbastecimentos = nullptr;
    TClientDataSet* CdsAbastecimentos1 = nullptr;
    TSQLQuery* QryBicos = nullptr;
    TDataSetProvider* DspBicos = nullptr;
    TClientDataSet* CdsBicos = nullptr;
    TSQLQuery* QryBicoPerda = nullptr;
    TDataSetProvider* DspBicoPerda = nullptr;
    TClientDataSet* CdsBicoPerda = nullptr;
    TSQLQuery* QryBombas = nullptr;
    TDataSetProvider* DspBombas = nullptr;
    TClientDataSet* CdsBombas = nullptr;
    TSQLQuery* QryBombasLacre = nullptr;
    TDataSetProvider* DspBombasLacre = nullptr;
    TClientDataSet* CdsBombasLacre = nullptr;
    TSQLQuery* QryConfigPosto = nullptr;
    TDataSetProvider* DspConfigPosto = nullptr;
    TClientDataSet* CdsConfigPosto = nullptr;
    TSQLQuery* QryLivroLMC = nullptr;
    TDataSetProvider* DspLivroLMC = nullptr;
    TClientDataSet* CdsLivroLMC = nullptr;
    TSQLQuery* QryLivroLMCPag = nullptr;
    TDataSetProvider* DspLivroLMCPag = nullptr;
    TClientDataSet* CdsLivroLMCPag = nullptr;
    TSQLQuery* QryPlacasAbastec = nullptr;
    TDataSetProvider* DspPlacasAbastec = nullptr;
    TClientDataSet* CdsPlacasAbastec = nullptr;
    TSQLQuery* QryTanques = nullptr;
    TDataSetProvider* DspTanques = nullptr;
    TClientDataSet* CdsTanques = nullptr;
    TSQLQuery* QryTanquePerda = nullptr;
    TDataSetProvider* DspTanquePerda = nullptr;
    TClientDataSet* CdsTanquePerda = nullptr;
    TSQLQuery* QryAbastTemp = nullptr;
    TDataSetProvider* DspAbastTemp = nullptr;
    TClientDataSet* CdsAbastTemp = nullptr;
    TSQLQuery* QryBicoComunica = nullptr;
    TDataSetProvider* DspBicoComunica = nullptr;
    TClientDataSet* CdsBicoComunica = nullptr;

    // Persistent fields, in column order in the .cpp.
    // CdsAbastecimentos: ABASTECIMENTOS
    TIntegerField *CdsAbastecimentosID = nullptr, *CdsAbastecimentosSTATUS_ABASTEC = nullptr,
                  *CdsAbastecimentosCOO_CUPOM = nullptr, *CdsAbastecimentosIDPRODUTO = nullptr;
    TStringField *CdsAbastecimentosNUM_BICO = nullptr, *CdsAbastecimentosNOTAFISCAL_NUM = nullptr,
                 *CdsAbastecimentosMD5REGISTRO = nullptr, *CdsAbastecimentosDESCRICAO = nullptr,
                 *CdsAbastecimentosNUMSERIEECF = nullptr, *CdsAbastecimentosREMANECENTE = nullptr,
                 *CdsAbastecimentosAUTOMATICO = nullptr;
    TSQLTimeStampField *CdsAbastecimentosDATA = nullptr, *CdsAbastecimentosHORA = nullptr,
                       *CdsAbastecimentosDATA_EMISSAO = nullptr, *CdsAbastecimentosHORA_EMISSAO = nullptr,
                       *CdsAbastecimentosDATA_ABAST = nullptr, *CdsAbastecimentosHORA_ABASTEC = nullptr;
    TFMTBCDField *CdsAbastecimentosENCERRANTE = nullptr, *CdsAbastecimentosLITROS = nullptr;
    TFloatField *CdsAbastecimentosPRECO_UNIT = nullptr, *CdsAbastecimentosVALOR_TOTAL = nullptr;
    // CdsAbastecimentos1: ABASTECIMENTOS
    TIntegerField *CdsAbastecimentos1ID = nullptr, *CdsAbastecimentos1STATUS_ABASTEC = nullptr,
                  *CdsAbastecimentos1COO_CUPOM = nullptr, *CdsAbastecimentos1IDPRODUTO = nullptr;
    TStringField *CdsAbastecimentos1NUM_BICO = nullptr, *CdsAbastecimentos1NOTAFISCAL_NUM = nullptr,
                 *CdsAbastecimentos1MD5REGISTRO = nullptr, *CdsAbastecimentos1DESCRICAO = nullptr,
                 *CdsAbastecimentos1NUMSERIEECF = nullptr, *CdsAbastecimentos1REMANECENTE = nullptr,
                 *CdsAbastecimentos1AUTOMATICO = nullptr;
    TSQLTimeStampField *CdsAbastecimentos1DATA = nullptr, *CdsAbastecimentos1HORA = nullptr,
                       *CdsAbastecimentos1DATA_EMISSAO = nullptr, *CdsAbastecimentos1HORA_EMISSAO = nullptr,
                       *CdsAbastecimentos1DATA_ABAST = nullptr, *CdsAbastecimentos1HORA_ABASTEC = nullptr;
    TFMTBCDField *CdsAbastecimentos1ENCERRANTE = nullptr, *CdsAbastecimentos1LITROS = nullptr;
    TFloatField *CdsAbastecimentos1PRECO_UNIT = nullptr, *CdsAbastecimentos1VALOR_TOTAL = nullptr;
    // CdsBicos: BICOS_ABASTEC
    TIntegerField *CdsBicosID = nullptr, *CdsBicosID_TANQUE = nullptr, *CdsBicosID_BOMBA = nullptr;
    TStringField *CdsBicosBICO_CONCENTRADOR = nullptr, *CdsBicosNUM_LOGICO = nullptr, *CdsBicosATIVO = nullptr;
    TFloatField *CdsBicosPRECO = nullptr, *CdsBicosENCERRANTE = nullptr;
    // CdsBicoPerda: BICO_PERDAS
    TIntegerField* CdsBicoPerdaID = nullptr;
    TStringField *CdsBicoPerdaNUMBICO = nullptr, *CdsBicoPerdaPENDENTE = nullptr, *CdsBicoPerdaTRAVA_ABAST = nullptr;
    TSQLTimeStampField *CdsBicoPerdaDATA_MOVTO = nullptr, *CdsBicoPerdaHORA_MOVTO = nullptr;
    TFloatField *CdsBicoPerdaVOLUME = nullptr, *CdsBicoPerdaEF = nullptr, *CdsBicoPerdaEA = nullptr;
    // CdsBombas: BOMBAS_ABASTEC
    TIntegerField *CdsBombasID = nullptr, *CdsBombasBOMBA_NUMERO = nullptr, *CdsBombasTIPO_MEDICAO = nullptr;
    TStringField *CdsBombasDESCRICAO = nullptr, *CdsBombasSERIE = nullptr, *CdsBombasFABRICANTE = nullptr,
                 *CdsBombasMODELO = nullptr;
    // CdsBombasLacre: BOMBAS_LACRES
    TIntegerField *CdsBombasLacreID = nullptr, *CdsBombasLacreID_BOMBA = nullptr;
    TStringField* CdsBombasLacreNUM_LACRE = nullptr;
    TSQLTimeStampField* CdsBombasLacreDATA_APLIC = nullptr;
    // CdsConfigPosto: CONFIG_POSTO
    TIntegerField *CdsConfigPostoID = nullptr, *CdsConfigPostoPORTA_CBC = nullptr, *CdsConfigPostoTIPO_CBC = nullptr,
                  *CdsConfigPostoPORTA_IP_CBC = nullptr, *CdsConfigPostoCONCENTRADOR = nullptr,
                  *CdsConfigPostoSPI_SERIAL = nullptr, *CdsConfigPostoSPI_IP = nullptr;
    TStringField *CdsConfigPostoIP_CBC = nullptr, *CdsConfigPostoCBC_IDENTIFICADOR = nullptr,
                 *CdsConfigPostoSPI_HOST = nullptr;
    // CdsLivroLMC: LIVRO_LMC
    TIntegerField *CdsLivroLMCNUM_LIVRO = nullptr, *CdsLivroLMCQUANT_PAG = nullptr,
                  *CdsLivroLMCPAG_ATUAL_IMPRESSA = nullptr, *CdsLivroLMCID_RESPONSAVEL = nullptr,
                  *CdsLivroLMCID_CONFERENTE = nullptr, *CdsLivroLMCID_GERENTE = nullptr;
    TDateField *CdsLivroLMCDATA_ABERTURA = nullptr, *CdsLivroLMCDATA_FECHAMENTO = nullptr;
    // CdsLivroLMCPag: LIVRO_LMC_PAG
    TIntegerField *CdsLivroLMCPagNUM_LIVRO = nullptr, *CdsLivroLMCPagNUM_PAGINA = nullptr,
                  *CdsLivroLMCPagID_PRODUTO = nullptr;
    TDateField* CdsLivroLMCPagDATA_PAGINA = nullptr;
    TFloatField* CdsLivroLMCPagEST_FECHAMENTO = nullptr;
    TStringField* CdsLivroLMCPagDESCRICAO = nullptr;
    // CdsPlacasAbastec: PLACAS_ABASTEC
    TIntegerField *CdsPlacasAbastecID = nullptr, *CdsPlacasAbastecID_TANQUE = nullptr,
                  *CdsPlacasAbastecID_BOMBA = nullptr, *CdsPlacasAbastecID_BICO = nullptr;
    TDateField* CdsPlacasAbastecDATA = nullptr;
    TTimeField* CdsPlacasAbastecHORA = nullptr;
    TStringField *CdsPlacasAbastecMOTIVO = nullptr, *CdsPlacasAbastecMOTIVO1 = nullptr,
                 *CdsPlacasAbastecMOTIVO2 = nullptr, *CdsPlacasAbastecCNPJ = nullptr, *CdsPlacasAbastecCPF = nullptr,
                 *CdsPlacasAbastecNUM_LACRE_OUT = nullptr, *CdsPlacasAbastecNUM_LACRE_IN = nullptr,
                 *CdsPlacasAbastecJUSTIFICATIVA = nullptr, *CdsPlacasAbastecJUSTIFICATIVA1 = nullptr,
                 *CdsPlacasAbastecJUSTIFICATIVA2 = nullptr, *CdsPlacasAbastecMEDIDAS = nullptr,
                 *CdsPlacasAbastecMEDIDAS1 = nullptr, *CdsPlacasAbastecMEDIDAS2 = nullptr,
                 *CdsPlacasAbastecPRESTADORA = nullptr;
    TFloatField *CdsPlacasAbastecENCERRANTE_OUT = nullptr, *CdsPlacasAbastecENCERRANTE_IN = nullptr,
                *CdsPlacasAbastecVESPEB = nullptr;
    // CdsTanques: TANQUES_ABASTEC
    TIntegerField *CdsTanquesID = nullptr, *CdsTanquesTANQUE_NUMERO = nullptr, *CdsTanquesID_PRODUTO = nullptr;
    TStringField* CdsTanquesDESCRICAO = nullptr;
    TFloatField *CdsTanquesCAPACIDADE = nullptr, *CdsTanquesEST_FISICO = nullptr;
    TSQLTimeStampField *CdsTanquesDATA_ESTOQUE = nullptr, *CdsTanquesHORA_ESTOQUE = nullptr;
    // CdsTanquePerda: TANQUE_PERDAS
    TIntegerField *CdsTanquePerdaID = nullptr, *CdsTanquePerdaTANQUE_NUMERO = nullptr,
                  *CdsTanquePerdaIMPRESSO = nullptr, *CdsTanquePerdaID_PRODUTO = nullptr;
    TDateField* CdsTanquePerdaDATA = nullptr;
    TFloatField* CdsTanquePerdaQUANTIDADE = nullptr;
    TStringField *CdsTanquePerdaNUM_BICO = nullptr, *CdsTanquePerdaDESCRICAO = nullptr,
                 *CdsTanquePerdaRESOLVIDO = nullptr;
    // CdsAbastTemp: ABAST_PENDENTE
    TIntegerField *CdsAbastTempID = nullptr, *CdsAbastTempSTATUS_ABASTEC = nullptr, *CdsAbastTempCOO_CUPOM = nullptr,
                  *CdsAbastTempIDPRODUTO = nullptr;
    TStringField *CdsAbastTempNUM_BICO = nullptr, *CdsAbastTempNOTAFISCAL_NUM = nullptr,
                 *CdsAbastTempMD5REGISTRO = nullptr, *CdsAbastTempDESCRICAO = nullptr,
                 *CdsAbastTempNUMSERIEECF = nullptr, *CdsAbastTempREMANECENTE = nullptr,
                 *CdsAbastTempAUTOMATICO = nullptr;
    TSQLTimeStampField *CdsAbastTempDATA = nullptr, *CdsAbastTempHORA = nullptr, *CdsAbastTempDATA_EMISSAO = nullptr,
                       *CdsAbastTempHORA_EMISSAO = nullptr, *CdsAbastTempDATA_ABAST = nullptr,
                       *CdsAbastTempHORA_ABASTEC = nullptr;
    TFloatField *CdsAbastTempENCERRANTE = nullptr, *CdsAbastTempLITROS = nullptr, *CdsAbastTempPRECO_UNIT = nullptr,
                *CdsAbastTempVALOR_TOTAL = nullptr;
    // CdsBicoComunica: BICO_COMUNICA
    TIntegerField *CdsBicoComunicaID = nullptr, *CdsBicoComunicaID_BICO = nullptr,
                  *CdsBicoComunicaCOMUNICACAO = nullptr, *CdsBicoComunicaIMPRESSO = nullptr,
                  *CdsBicoComunicaID_PRODUTO = nullptr;
    TTimeField *CdsBicoComunicaINICIO = nullptr, *CdsBicoComunicaFIM = nullptr;
    TStringField *CdsBicoComunicaNUM_BICO = nullptr, *CdsBicoComunicaCOMBUSTIVEL = nullptr;
    TFloatField *CdsBicoComunicaEI = nullptr, *CdsBicoComunicaEF = nullptr;
    TDateField* CdsBicoComunicaDATA_MOVIMENTO = nullptr;

private:
    void CriaDados();
    void AjustaFormatosCampos();
    // Opens the dataset on no row, to append to it without reading the table.
    void AbreParaInclusao(TClientDataSet* Cds, TSQLQuery* Qry, const QString& Tabela);
    // Fills a new dispensing row of either table; the product comes from the nozzle's tank.
    void PreencheAbastecimento(TClientDataSet* Cds, const QString& pNumBico, double pEncerrante, double pLitros,
        double pValUnit, bool pRemanecente, bool pAutomatico, const QString& pNumNota, int& IDProduto);
    // The dispensing openers; SoDisponiveis: the screen's list.
    bool AbreAbastecimentos(TClientDataSet* Cds, int pNumBomba, int pID, bool SoDisponiveis);
    // What a backward meter gap of the nozzle counts: nothing when an intervention of that
    // volume on that day explains it.
    std::function<double(double, TDateTime)> SaltoAtrasExplicado(int pIDBico);
    // The display format of the dispensing lists, set after they open.
    static void FormataLista(TClientDataSet* Cds);
    template <class F> static F* Campo(TClientDataSet* Cds, const char* Nome, int Tamanho = 0, bool Obrigatorio = false)
    {
        return CampoPersistente<F>(Cds, Nome, Tamanho, Obrigatorio);
    }
};

extern TDmPosto* DmPosto;

// Runs a statement that takes one dispensing row by its status; true when it took the row. A row
// another terminal holds or changed at the same moment is taken by that terminal: false.
bool TomaLinhaAbastecimento(TSQLQuery& Toma);

// Saves the dataset (a sale's cancellation) and puts those dispensings back to pending in one
// transaction; false, nothing written, when the save fails (shown to the operator). Without
// dispensings, the plain save. Inside an action run by ExecutaAcaoConcorrente a row another
// terminal holds passes on to the action, whose retry must edit the row again.
bool GravaRetornandoAbastecimentos(TClientDataSet* Cds, const QList<int>& Abastecimentos);
