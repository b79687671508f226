#pragma once
// TFuncoesPAF: the terminal-state object. It holds the settings of the terminal file
// ArqVerifica.ini (read and written here) together with the state that the sale, the TEF exchange
// and the fiscal printer keep while the program runs. One instance, PAFECF of the main data module.
//
// The fiscal-printer, scale and TEF operations of the object join this class in the units of the
// subsystems that own them.

#include "platform/sys/DateTime.h"
#include "platform/sys/ProcessosIniciados.h"

#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QWidget;
class TClientDataSet;

class TFuncoesPAF {
public:
    // Every field zero, False or empty; nothing else is set up here (the terminal file is read by
    // LeArquivoINI).
    TFuncoesPAF() = default;
    ~TFuncoesPAF() = default;
    TFuncoesPAF(const TFuncoesPAF&) = delete;
    TFuncoesPAF& operator=(const TFuncoesPAF&) = delete;

    // ---- Terminal file

    // The terminal file's path: ArqVerifica.ini in the program's folder (name matched without case).
    static QString NomeArquivoINI();
    // Reads the file into the fields; a missing file takes the printer link from the database and
    // switches the three features on.
    void LeArquivoINI();
    // Writes the file from the fields; Serial and GTECF take pSerial and pTotalizador scrambled.
    // pMD5 and pModeloECF are not written (the model written is gModeloECF).
    void GravaArqINI(const QString& pSerial, const QString& pTotalizador, const QString& pMD5, int pModeloECF);
    // The first start's terminal file: printer port "003", terminal "001", the Menu Fiscal folder
    // below the program's folder and 2 decimals where not set, serial "0" and grand total "0,00".
    void CriaArquivoINIPadrao();
    // The table-conference report counter, written alone; nothing when the file is missing.
    void ZeraContadorCER();
    void IncrementaContadorCER();
    // The start-up consistency check of the fiscal-printer paths: the file, the pump map against
    // the pump, nozzle and tank records. False with Mensagem holding the last finding.
    bool VerificacoesPAFECF(QString& Mensagem);
    // Ctrl+Alt+M: the checks, then Abre (which shows the Menu Fiscal window). On a fiscal-printer
    // terminal (kind 0) a printer that does not answer locks the terminal (1), failing checks show
    // their message and lock it (2), and with ApenasImpressoraLivre nothing opens while the
    // printer holds a document. Another kind has no fiscal printer to lock its sales for: the
    // printer is only asked so that the window offers what its absence allows, and the lock is
    // back as it was once the window closes.
    void AbreMenuFiscal(const std::function<void()>& Abre, bool ApenasImpressoraLivre = false);

    // The fiscal printer's link settings from the first CONFIG_PDV row; no row: nothing changes.
    void CapturaConfigECFBanco();

    // ---- Program digest declaration (core/uFuncoesPAFECF_MD5.cpp)

    // Writes ArqMD5.txt in the program's folder (software house, program, one record per file
    // of the program with its MD5, count), has the EAD signer sign it and answers the signed
    // file's MD5. A file that cannot be hashed ends the list; the count record is still written
    // and the failure passes on.
    QString GeraMD5PAFECF();
    // Starts reading the executable's digest on a worker thread, so that the declaration at
    // start-up need not wait for the whole file; without it the declaration reads it itself.
    static void IniciaMD5Executavel();

    // ---- Cash register (checkout/uFuncoesPAFECF_Caixa.cpp)

    // The company of this terminal (IDEMPRESA of the DADOS_PDV row of gCaixa); 0 without a row.
    int RetornaIDEmpresaCaixa();
    // Credits minus debits of terminal pCaixa's register opened on pData and still open; 0
    // without such a register or movements.
    double RetornaSaldoCaixa(const QString& pCaixa, TDateTime pData);
    // The company of the terminal whose DADOS_PDV row has the fiscal printer's serial, setting
    // gCaixa to that terminal; 0 (gCaixa unchanged) without one.
    int RetornaIDEmpresa();

    // ---- TEF exchange with the payment manager (checkout/uFuncoesPAFECF_TEF.cpp)
    // Requests go to gPathReqTEF as "IntPos.tmp" moved to "IntPos.001"; answers come back in
    // gPathRespTEF; the answer of linked payment n is kept in the program's folder as
    // ArquivoCopiaTEF(n) beside a file naming its owner (DonoCopiaTEF).

    // The active-manager check (ATV); a non-empty Identifica is kept as gIdentifica afterwards.
    bool VerificaGerenciadorPadrao(const QString& Identifica);
    // Waits about 7 s for the manager's status file and deletes it.
    bool VerificaArquivoSTS();
    // pTipo 1 a cheque (CHQ), 2 a card (CRT), for gNumeroCupom and gValor.
    bool FuncaoVendaTEF(int pTipo);
    bool FuncaoAdministrativaTEF();
    // The prepaid top-up request (CEL) of that phone and postal code, digits only; a request that
    // cannot be written raises.
    bool FuncaoVendaRecarga(const QString& pDDD, const QString& pNumTel, const QString& pCEP);
    // Waits for the answer of the request just sent and reads it into the state fields; an
    // approved answer is kept as copy pControle. The function's own result is always False.
    bool AnalizaArquivoRetorno(
        bool& Aprovado, QString& Mensagem, bool& EhCheque, int pControle, const QString& ArqOrigCancelamento);
    // CNF, NCN and CNC of the answer pArquivo, or of the kept copy pControle when it is empty.
    // False when the answer is missing or the operator gave up waiting for the manager (the
    // copy then stays for a later resolution).
    bool ConfirmaTransacao(int pControle, const QString& pArquivo);
    bool NaoConfirmaTransacao(int pControle, const QString& pArquivo, bool pExibeMensagemTef);
    bool CancelaTransacaoTEF(int pControle, const QString& pArquivo);
    int RetornaNumeroBandeira(const QString& fArquivo);
    // Starts the manager (gPathGT), which ends with this object; "Applicativo GP não encontrado!"
    // and False without it.
    bool AbreGerenciadorPadrao();
    // At start-up: an answer left with a 009 "FF" line is removed with its status file.
    void Verifica_Campo9();
    void ApagaArquivosTEF(int pControle);
    void ApagaArquivosTemporariosTEF();
    void CarregarDadosPathTEF();
    void ExibeMensagem(int Tempo, const QString& Mensagem);
    bool RestauraAplicativo();
    static bool VerificaCaracterString(const QString& Texto, const QString& Caracter);
    // The manager check with one restart before a sale's request or the administrative
    // function; pFalha is the warning when the restarted manager does not answer either.
    bool VerificaGerenciadorComReinicio(const QString& pFalha);
    // The kept copy of linked payment n, and the owner recorded beside it ("PEDIDO <id>", "ADM",
    // "RECARGA"; empty when none).
    QString ArquivoCopiaTEF(int pControle) const;
    QString DonoCopiaTEF(int pControle) const;
    // Receipts of a kept copy: on the fiscal printer (document kind 0) or the raw printer.
    bool ImprimeTransacaoTEF(
        int pTipoRel, int pVias, int pControle, const QString& pFormaPag, const QString& pCOO, double pValor);
    bool ImprimeTransacaoTEFNFCe(
        int pTipoRel, int pVias, int pControle, const QString& pFormaPag, const QString& pCOO, double pValor);
    // The receipt on the printer of the current document kind.
    bool ImprimeTransacaoTEFDocumento(
        int pTipoRel, int pVias, int pControle, const QString& pFormaPag, const QString& pCOO, double pValor);
    // Settles the TEF transactions of the linked payment rows in CdsPedidoFP.
    bool VerificaResolvePendenciaTEF(TClientDataSet* CdsPedidoFP, bool FechamentoCupom, bool AberturaSistema);
    // True when the answer's network and NSU belong to a confirmed payment row.
    bool TransasaoTEFConfirmada(const QString& pArquivo);

    // ---- Non-fiscal slips (printing/uFuncoesPAFECF_Cupom.cpp)

    // The cash-out and cash-in slips on the printer of cupom.ini (read now).
    void EmiteGerencialSangriaNFCe(
        const QString& pCaixa, const QString& pOperador, TDateTime pData, double pValor, const QString& motivo);
    void EmiteGerencialSSuprimentoNFCe(
        const QString& pCaixa, const QString& pOperador, TDateTime pData, double pValor, const QString& motivo);
    // The credit-sale slip the customer signs, on the process's current printer.
    void EmiteGerencialVendaPrazoNFCe(TDateTime pData, double pValor, const QString& pCliente);
    // The benefit programme's linked receipt (Texto) on the slip printer; the coupon, payment and
    // amount are not printed.
    void EmiteGerencialVidaLinkNFCe(const QString& Texto, const QString& pCOO, const QString& pFormaPag, double pValor);

    // ---- Fuel station (fuel/uFuncoesPAFECF_Posto.cpp)

    // Litres of the nozzle's pending meter discontinuities.
    double RetornaVolPerdaPendente(const QString& pBico);
    // The last meter the database holds for the nozzle.
    double RetornaUltimoEncerranteBico(const QString& pBico);
    // A pump intervention of the nozzle on that day exists.
    bool VerificaRegistro1320(const QString& pBico, TDateTime pData);
    void LimpaInformacaoPerdaComunicacao();

    // ---- Fuel management reports (fuel/uFuncoesPAFECF_RelPosto.cpp)
    // Each opens, prints and closes one management report with its own index. The dataset
    // reports walk their dataset from its current row to the end. The calibration's report is
    // not printed on a terminal of another document kind than the fiscal printer's.

    void RelatorioAfericao(
        int Codigo, const QString& Bico, const QString& Combustivel, double quantiade, double EI, double EF);
    void RelatorioDescontinuidadeEncerrante(const QString& Bomba, const QString& Bico, const QString& Motivo,
        const QString& Justifica, const QString& Justifica1, const QString& Justifica2, const QString& Medidas,
        const QString& Medidas1, const QString& Medidas2, TDateTime Data, TDateTime hora, double EI, double EF);
    // Tanks with TANQUE_NUMERO, EST_FISICO and DESCRICAO.
    void RelatorioEstoqueCombustivel(TClientDataSet* CdsTanqueEstoque);
    // Tank losses; each printed row is marked printed.
    void RelatorioPerdaCombustive(TClientDataSet* CdsTanquePerda);
    // Communication intervals: open ones (marked 1), closed ones (marked 2), and those still open
    // at the day's close (the end is the last printer document's time; not marked).
    void RelatorioPerdaComunicacao(TClientDataSet* CdsBicoComunica);
    void RelatorioRetornoComunicacao(TClientDataSet* CdsBicoComunica);
    void RelatorioSemComunicacao(TClientDataSet* CdsBicoComunica);
    void GravaPerdaCombustivelImpresso(int pID);
    void GravaRegistrodePerdaImpresso(int pID, int pImpresso);
    // The order's items of fuel products.
    int RetornaTotalAbastcimentoCupom(int pIDCupom);

    // ---- Fiscal printer (core/uFuncoesPAFECF_ECF.cpp)

    // The object, with no set-up of its own (LeArquivoINI loads the settings), and its release.
    static std::unique_ptr<TFuncoesPAF> CrieInstancia();
    static void DestruaInstancia(std::unique_ptr<TFuncoesPAF>& Instancia);
    // pTipo 0: the seven counters read from the printer of DmFsc ("Erro ao comunicar com o
    // ECF!" when it cannot answer; counters read before the failure keep their new values).
    // Any other kind, the document is no printer coupon: the seven counters are 0.
    void CapturaContadoresECF(int pTipo);
    // Switches the printer off; a failure passes on to the caller.
    void FechaPortaSerial();

    // ---- Fiscal printer and scale operations (core/uFuncoesPAFECF_Impressora.cpp: the Menu
    // Fiscal's checks here and the fuel reports call them)
    // "Device" below is the printer FscECF1 (or the scale FscBAL1) of DmFsc. Unless a comment
    // says "passes on", a device failure is handled inside, as each comment says.

    // Serial, grand total (formatted "0.00") and, when asked, the program digest from the printer
    // into the terminal file; only in document kind 0 and when the file exists.
    void AtualizaINI(bool CapturaMD5Atual);

    // Sets the printer up from the link fields and activates it; "Erro ao comunicar com ECF.
    // Verifique o ECF!" and False when it fails. Model 0 first asks for a printer and ends the
    // program.
    bool AbrePortaSerial();
    // Restarts the printer; False when it stays off (sControleECFAtivo 1) or fails.
    bool VerificaImpressoraLigada();
    // Serial, grand total, date and time of the printer into gDadosECF; passes on.
    void CapturaDadosECF();
    // The day's gross sales; 0 with a message when the printer fails.
    double RetornaVBECF();
    // The printer's clock as "DD/MM/YYYY" and "HH:MM:SS"; False with Mensagem on failure.
    bool RetornaDataHoraECF(QString& Mensagem, QString& pData, QString& pHora);
    // True when the printer holds an open document.
    bool VerificaCupomAberto();
    // False while an earlier day waits for its Z or today waits for its X; a printer failure
    // aborts the caller's action after a warning.
    bool VerificaJornadaFiscal();
    // The coupon sequence: a failure is a silent False (the opening shows a message). Model 13
    // may report an error for a step it did: there the printer is read, and the step succeeds
    // only when the printer is where the step leaves it.
    bool AbreCupomFiscal();
    bool ImprimeItemECF(const QString& pUnid, const QString& pEAN, const QString& pDesc, const QString& pAliq,
        const QString& pTipo, const QString& tipoDescAcre, double pQuant, double pVal, double pDesconto);
    bool CancelarItemCupom(const QString& pItem);
    bool IniciaFechamentoCupom(const QString& pTipo, const QString& pVal);
    bool RegistraFormaPagtoCupom(const QString& pFormaPag, double pVal);
    bool TerminaFechamentoCupom(const QString& pMensagem);
    // Cancels the last coupon; a warning and False on failure.
    bool CancelaCupomECF();
    // pTipoRel 0: a voucher linked to a coupon payment; 1: the general management report. The
    // opening and the cancelling pass failures on.
    bool AbreCupomNaoFiscalECF(int pTipoRel, const QString& pFormaPag, const QString& pCOO, double pValor);
    bool ImprimeLinhaDocNaoFiscalECF(int pTipoRel, const QString& pTexto);
    bool FechaCupomNaoFiscalECF();
    void CancelarCupomNaoFiscal();
    // The management-report trio: each step shows "Erro ao comunicar com a impressora!!!" on its
    // own failure. A report whose opening failed stops there, so that one message tells it; a
    // line or the closing that fails lets the caller go on. The closing records the report ("RG"
    // for kind 0, "CM" for kind 1) at the printer's time.
    bool Abre_RelatorioGerencial(int Indice);
    // Management reports of the restaurant's open accounts (the rows of pCdsMesas,
    // checkout/uFuncoesPAFECF_Mesas.cpp) and of the items moved between open accounts (the Menu
    // Fiscal's, fiscal/paf/uFuncoesPAFECF_MenuFiscal.cpp); nothing without rows.
    void MesasAbertas(TClientDataSet* pCdsMesas);
    void MesasTransferidas();
    // False, after its message, when the printer refused the line.
    bool ImprimeRelatorioGerencial(const QString& pTexto);
    void FechaRelatorioGerencial(int pTipoDoc);
    // A document-log row at gDataDocECF and gHoraDocECF moved back one second (pTipo 0) or two
    // (pTipo 1), with the counters read now; False without a message when anything fails.
    bool GravaDadosDocECF(const QString& pSigla, int pTipo);
    // Cash-out and cash-in vouchers of a typed value; 0 or less does nothing.
    void EfetuaSangria(const QString& pValor);
    void EfetuaSuprimento(const QString& pValor);
    void AbreGavetaDinheiro();
    // The X reading, to the file NomeArquivo when Arquivo, else printed.
    void LeituraX(bool Arquivo, const QString& NomeArquivo);
    // Opens the fiscal day (X reading, and a cash-in of pValor when above 0); closes it with a Z.
    void AbreJornadaFiscal(double pValor);
    void FecharAbreJornadaFiscal(TDateTime DataHora);
    // The Z of an earlier day; the day's own Z is refused with a warning and a silent abort.
    void EmiteReducaoZ();
    // Fiscal-memory reading: to the file pNomeArq (pTipo) or printed, by dates (pInterval) or
    // reductions, simplified (pTipoLeitura) or complete; passes on.
    void MemoriaFiscal(const QString& pInicio, const QString& pFim, TDateTime pDatai, TDateTime pDataf, bool pTipo,
        bool pInterval, bool pTipoLeitura, const QString& pNomeArq);
    // The detail-memory mirror and the COTEPE 17/04 file, by dates (pinterval) or COO range.
    bool EspelhoMFD(const QString& pArquivo, const QString& pInicio, const QString& pFim, TDateTime pDatai,
        TDateTime pDataf, bool pinterval);
    bool ArqAC1704(const QString& pArquivo, const QString& pInicio, const QString& pFim, TDateTime pDatai,
        TDateTime pDataf, bool pinterval);
    // The signed binary downloads of the fiscal memory and of the whole detail memory.
    bool ArquivoMF(const QString& pArquivo);
    bool ArquivoMFD(const QString& pArquivo);
    // The last reduction Z as the printer tells it (also kept in TempECF.ini); a missing or
    // malformed counter passes on.
    void CapturaDadosUltimaZECF(int& CRZ, int& CRO, double& VB);
    // The last reduction stored for that serial; 0, 0, 0 without one.
    void CapturaDadosUltimaZBanco(int& CRZ, int& CRO, double& VB, const QString& NumSerie);
    // Programming of the printer; a warning on failure.
    void AdicionarAliquotaECF(const QString& pAliq, int pTipo);
    void AdicionarFormaPagtoECF(const QString& pFormaPag);
    void AdicionarRelatorioGerencialECF(const QString& pDescricao);
    // Appends one row per printer rate (TOTALIZADOR, ALIQUOTA); six fixed rates when the printer
    // is not in order.
    void RetornaIndiceAliquota(TClientDataSet*& CdsTotalizador);
    // True unless today's last fiscal coupon belongs to a sale not confirmed.
    bool VerificaCupomFiscalFechado();
    // The scale: set up and switched on (False on failure), one weight, switched off.
    bool AtivarBalancaCaixa();
    double CapturarPesoBalanca();
    void FinalizaLeitura();
    // Fixed management reports: cash withdrawal, credit sale and cash closing.
    void EmiteGerencialSangria(const QString& pCaixa, const QString& pOperador, TDateTime pData, double pValor);
    void EmiteGerencialVendaPrazo(TDateTime pData, double pValor, const QString& pCliente);
    // The benefit programme's linked receipt on the fiscal printer: a non-fiscal document linked
    // to coupon pCOO, or a managerial report when the printer refuses it.
    void EmiteGerencialVidaLink(const QString& Texto, const QString& pCOO, const QString& pFormaPag, double pValor);
    void ImprimirFechamentoCaixa(const QString& Operador, const QString& Caixa, double Valor);
    // Bloco X files waiting in the Menu Fiscal folder: reductions (Tipo 0) or stock.
    int RetornaQuantArqXML(int Tipo);
    static QString RemoveAspas(const QString& pTexto);

    // ---- Fields, in declaration order

    TClientDataSet* sCdsControleDoc = nullptr; // the fiscal-document control dataset of DmPelgrum
    TClientDataSet* sCdsDadosTecnico = nullptr; // the software-house record dataset of DmPelgrum
    QString gSerial; // fiscal-printer serial last recorded (PAFECF/Serial, scrambled)
    QString gGT; // fiscal-printer grand total last recorded, as text (PAFECF/GTECF, scrambled)
    QString gCaixa; // terminal number ("001")
    QString gPathArqMenu; // Menu Fiscal output folder
    int gCDC = 0;
    int gCOO = 0;
    int gGNF = 0;
    int gGRG = 0;
    int gCCF = 0;
    int gCRZ = 0;
    int gCRO = 0;
    int gModeloECF = 0;
    QString gChavePub;
    QString gChavePriv;
    int sContaCER = 0; // table-conference reports printed
    int sTipoTef = 0;
    int gQuantLinhas = 0;
    int gLinhaCorte = 0;
    bool sTEFViaUnica = false;
    bool gPossuiCampo29 = false;
    bool gPossuiCampo711 = false;
    bool gPossuiCampo713 = false;
    bool gPossuiCampo715 = false;
    int sControleECFAtivo = 0; // 0 normal; 1 fiscal printer off; 2 failed consistency check
    QString gMD5;
    QString gNOME_APLICACAO;
    QString gFormatoDec; // "0." followed by gDecimais zeros
    QString gMascaraDec; // display mask of money fields
    // The money mask of the screens: gMascaraDec, or two decimals while the terminal file gives
    // none (its first start writes DECIMAIS 0).
    QString MascaraDinheiroTela() const;
    QString gNOME_EXECUTAVEL;
    QString gVERSAO;
    QString gRazao_social;
    QString gDINHEIRO;
    QString gCARTAO;
    QString gCHEQUE;
    QString gOUTROS;
    QString gNP;
    QString gCARNE;
    QString gBOLETO;
    QString gCONVENIO;
    QString gVLEnvio;
    QString gVLResposta;
    int gModeloBal = 0;
    int gHandShake = 0;
    int gParity = 0;
    int gStopBits = 0;
    int gDataBits = 0;
    int gDecimais = 0;
    int gAbastCupom = 0;
    int gNumDigito = 0;
    QString gPortaBal;
    QString gDigito;
    QString gUFAlternada;
    bool gBalAtiva = false;
    int gBaudRateECF = 0;
    int gDataBitsECF = 0;
    int gParityECF = 0;
    int gStopBitsECF = 0;
    int gHandShakingECF = 0;
    bool gHardFlowECF = false;
    bool gSoftFlowECF = false;
    bool gTEF = false;
    bool gDAVPV = false;
    bool gPosto = false;
    bool gRestaurante = false;
    bool gVerEstadoECF = false;
    int gCartoes = 0; // card-linked payments allowed in one sale, 0 for no limit
    int gBaudRate = 0;
    QString gPathReqTEF;
    QString gPathRespTEF;
    QString gPathGT;
    TProcessosIniciados sGerenciadores; // the managers this terminal started
    QString gPathTEF;
    double gVendaBruta = 0;
    double gGrandeTotal = 0;
    double gCancelados = 0;
    double gDescontos = 0;
    double gSubstituicao = 0;
    double gNaoTributado = 0;
    double gIsentos = 0;
    QString gTotalizadores;
    QString gAliquotas;
    QString ArqTemp;
    QString gOperador;
    QString gNomeOperador;
    QString gCodNacional;
    QString pLetraMFAds;
    QString pMarcaECF;
    QString pTipoECF;
    QString gPortaECF;
    QString pModeloECF;
    QString pSerial;
    QString pVersao;
    QString pDataSP;
    QString pHoraSP;
    double gValorSangria = 0; // cash-out limit of the register balance
    int gIndiceGerencial = 0;
    int gIndiceIdentifica = 0;
    int gIndiceParametro = 0;
    int gIndiceMesaAbr = 0;
    int gIndiceConfMesa = 0;
    int gIndiceTransfMesa = 0;
    int gIndiceAfericao = 0;
    int gIndiceEstFisico = 0;
    int gIndicePerdaCom = 0;
    int gIndiceRetCom = 0;
    int gIndiceSemCom = 0;
    int gIndicePerdaEst = 0;
    int gIndiceDescontinua = 0;
    int gIndiceEncerrante = 0;
    int gIndiceAbastec = 0;
    int gIndiceNFCe = 0;
    bool gGerFechaCaixa = false;
    bool gLXFechaCaixa = false;
    bool gArqTXTDav = false;
    bool gTXTAutomatico = false;
    bool gTipoConsulta = false;
    bool gAgrupaVenda = false;
    QLabel* Painel = nullptr; // progress label of long fiscal-printer operations, set by their window
    QString ArqTextoMD5;
    QString gNSU;
    QString gIdentifica;
    QString gNomeRede;
    QString gValor;
    QString gData;
    QString gHora;
    QString gTransacao;
    QString gCodTrans;
    QString gFinalizacao;
    QString gNumeroCupom;
    QString gOperacao;
    int gIDOperador = 0;
    double gVrOriginalTEF = 0;
    double gVrSaqueTEF = 0;
    double gVrDescontoTEF = 0;
    int gParcelas = 0;
    QWidget* Hwnd = nullptr; // the program's window brought to the front during the TEF exchange
    QString gDonoTEF; // owner recorded beside the next kept copy ("PEDIDO <id>", "ADM", "RECARGA")
    int gLimiteRespostaTEF = 5 * 60 * 1000; // ms the customer may take at the pinpad
    int gLimiteStatusTEF = 60 * 1000; // ms for the status file after a CNF or NCN
};
