// The terminal object's fiscal-printer and scale operations: each asks the device for one thing
// and turns a failure into the terminal's fixed message, a False result, or both.
#include "core/uDadosUltimaZ.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/comp/FscBAL.h"
#include "platform/comp/FscECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Clock.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

constexpr int kModeloEpson = 13; // may report an error for a coupon step it did
constexpr int kModeloSweda = 3; // takes no serial settings from the terminal

// Throws instead of returning null, so a missing DmFsc takes the same catch path as a printer
// error in the methods that have one. Methods without a catch, such as MemoriaFiscal and
// CancelarCupomNaoFiscal, let it through to their caller.
TFscECF* ECF()
{
    if (!DmFsc)
        throw Exception(QStringLiteral("ECF não disponível"));
    return DmFsc->FscECF1;
}

TFscBAL* Balanca()
{
    if (!DmFsc)
        throw Exception(QStringLiteral("Balança não disponível"));
    return DmFsc->FscBAL1;
}

// The printer takes single-byte text: what 1252 lacks arrives as '?'.
QString UmByte(const QString& texto)
{
    // The trip to single bytes and back makes the substitution happen here, while the driver calls
    // still get a QString.
    return FromAnsi(ToAnsi(texto));
}

TDateTime SoData(TDateTime dt)
{
    // Dates are cut to whole days because VerificaJornadaFiscal and EmiteReducaoZ compare them
    // directly; a leftover time of day would make the same day look different.
    return DateOf(dt);
}

// The time of day without fractions of a second.
TDateTime SoHora(TDateTime dt)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(dt, h, m, s, ms);
    // 14:05:09.730 becomes 14:05:09. The date part is dropped as well, since only the decoded time
    // goes into the result.
    return EncodeTime(h, m, s, 0);
}

// 44 blanks, the same width as the centred titles in the vouchers below.
const QString kLinhaBranca(44, QLatin1Char(' '));

// After an error of a model-13 coupon step: the printer is read, and the step counts as done only
// when the printer is where the step leaves it. Without the reading taken before the step there
// is nothing to compare with.
template <typename T, typename F> bool ChegouAoPasso(int modelo, const std::optional<T>& antes, F&& chegou)
{
    // The empty-reading test also protects the callers' pointer: when ECF() itself threw, their
    // ecf is still null, but then antes is empty too and chegou is not run.
    if (modelo != kModeloEpson || !antes)
        return false;
    try {
        return chegou(*antes);
    } catch (const Exception&) {
        // A second reading that fails proves nothing about the step, so the step stays failed.
        return false;
    }
}

// The printer's reading before a step of model 13; empty for other models or when it fails.
template <typename F> auto LeituraAntes(int modelo, F&& le) -> std::optional<decltype(le())>
{
    // For other models le is not called, so they get no extra printer traffic. The optional takes
    // its type from le: int for a coupon number, double for a total.
    if (modelo != kModeloEpson)
        return std::nullopt;
    try {
        return le();
    } catch (const Exception&) {
        // A failed reading does not stop the step that follows; it only takes away the later check
        // by ChegouAoPasso.
        return std::nullopt;
    }
}

} // namespace

// Refreshes the serial number and grand total in the INI file from the printer. With
// CapturaMD5Atual false, the gMD5 already in memory is written again.
void TFuncoesPAF::AtualizaINI(bool CapturaMD5Atual)
{
    // A terminal that does not use the printer, or has no INI file yet, is left alone; the file is
    // not created here.
    if (gTipoDocFiscal != cDocECF || !QFileInfo::exists(NomeArquivoINI()))
        return;
    // Not caught here: if the printer cannot be read, the exception leaves before GravaArqINI, and
    // the file keeps its earlier values.
    CapturaDadosECF();
    gSerial = gDadosECF.Serial;
    gGT = FormatFloat(QStringLiteral("0.00"), gDadosECF.GT);
    if (CapturaMD5Atual)
        gMD5 = GeraMD5PAFECF();
    GravaArqINI(gSerial, gGT, gMD5, gModeloECF);
}

// Applies the terminal's settings to the printer component and opens the connection. The order
// matters: close, set model, port and line settings, then activate.
bool TFuncoesPAF::AbrePortaSerial()
{
    try {
        TFscECF* ecf = ECF();
        ecf->SetOperador(gCaixa);
        if (gModeloECF == 0) {
            MessageDlg(QStringLiteral("É necessário configurar uma impressora!"), mtInformation, { mbOK });
            // The quit is queued, so it runs from the event loop once this call stack has unwound,
            // not in the middle of it.
            if (QCoreApplication::instance())
                QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
        }
        // An open connection is dropped first, so that the new model and port are set on an
        // inactive device.
        if (ecf->Ativo())
            ecf->Desativar();
        ecf->SetModelo(gModeloECF);
        ecf->SetPorta(gPortaECF);
        if (gModeloECF != kModeloSweda) {
            // Device() gives a reference, so these assignments go straight into the component and
            // are in place when Ativar runs.
            TFscECFDevice& d = ecf->Device();
            d.Baud = gBaudRateECF;
            d.Data = gDataBitsECF;
            d.Parity = gParityECF;
            d.Stop = gStopBitsECF;
            d.HandShake = gHandShakingECF;
            d.HardFlow = gHardFlowECF;
            d.SoftFlow = gSoftFlowECF;
        }
        ecf->Ativar();
        return true;
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao comunicar com ECF. Verifique o ECF!"), mtError, { mbOK });
        return false;
    }
}

// Tests the printer by closing and reopening the connection. On success the connection is left
// active, so callers can go on using it.
bool TFuncoesPAF::VerificaImpressoraLigada()
{
    try {
        TFscECF* ecf = ECF();
        ecf->Desativar();
        ecf->Ativar();
        if (!ecf->Ativo()) {
            // RetornaIndiceAliquota reads this flag: with any value but 0 it fills in its fixed
            // rates instead of asking the printer. An exception from Ativar goes to the catch and
            // leaves the flag as it was.
            sControleECFAtivo = 1;
            return false;
        }
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// Fills gDadosECF from the printer. Errors are not caught, so a caller such as AtualizaINI stops
// before using half-read data.
void TFuncoesPAF::CapturaDadosECF()
{
    TFscECF* ecf = ECF();
    gDadosECF.Serial = ecf->NumSerie();
    gDadosECF.GT = ecf->GrandeTotal();
    // The clock is read once and then split, so date and time belong to the same moment even
    // around midnight.
    const TDateTime agora = ecf->DataHora();
    gDadosECF.Data = SoData(agora);
    gDadosECF.Hora = TimeOf(agora);
}

double TFuncoesPAF::RetornaVBECF()
{
    try {
        return ECF()->VendaBruta();
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro na comunicação com o ECF!!"), mtError, { mbOK });
        // 0 stands for a failed reading as well as for a real total of zero; only the message
        // tells them apart.
        return 0;
    }
}

// Both texts come from one clock reading. On failure only Mensagem is set and pData and pHora keep
// what the caller had in them; on success Mensagem is left untouched.
bool TFuncoesPAF::RetornaDataHoraECF(QString& Mensagem, QString& pData, QString& pHora)
{
    try {
        const TDateTime agora = ECF()->DataHora();
        pData = FormatDateTime(QStringLiteral("dd/mm/yyyy"), agora);
        pHora = FormatDateTime(QStringLiteral("hh:nn:ss"), agora);
        return true;
    } catch (const Exception&) {
        Mensagem = QStringLiteral("Falha na comunicação com o ECF");
        return false;
    }
}

bool TFuncoesPAF::VerificaCupomAberto()
{
    try {
        // Every state except estLivre counts as open, so estVenda and estPagamento give true, and
        // so does estRequerX. A failed reading gives false after the message.
        return ECF()->Estado() != TFscECFEstado::estLivre;
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao cominicar com o ECF!"), mtError, { mbOK });
        return false;
    }
}

// Tells whether the printer's fiscal day can be used for today, from its movement date and its
// state.
bool TFuncoesPAF::VerificaJornadaFiscal()
{
    TDateTime movimento;
    TFscECFEstado estado = TFscECFEstado::estDesconhecido;
    try {
        TFscECF* ecf = ECF();
        movimento = SoData(ecf->DataMovimento());
        estado = ecf->Estado();
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao comunicar com a impressora!!!"), mtWarning, { mbOK });
        // Leaves the method here, so a failed reading gives the caller neither true nor false.
        Abort();
    }
    // With today the 10th, a movement date of the 9th gives false. A movement date of the 10th
    // gives true, unless the printer is in estRequerX. A movement date later than today also gives
    // true.
    const TDateTime hoje = DataAtual();
    if (hoje > movimento)
        return false;
    if (hoje == movimento && estado == TFscECFEstado::estRequerX)
        return false;
    return true;
}

bool TFuncoesPAF::AbreCupomFiscal()
{
    TFscECF* ecf = nullptr;
    std::optional<int> coo;
    try {
        ecf = ECF();
        // Must be read before AbreCupom, because the catch below compares the coupon number with
        // this one.
        coo = LeituraAntes(gModeloECF, [ecf] { return ecf->NumCupom().toInt(); });
        const QString documento = gClienteCupom.CPF.trimmed();
        // This value selects a coupon opened without customer data. The trimming serves the
        // comparison only; the printer gets CPF as it was typed.
        if (documento != QLatin1String("11111111111"))
            ecf->AbreCupom(gClienteCupom.CPF, gClienteCupom.Cliente,
                gClienteCupom.Endereco + QLatin1Char(',') + gClienteCupom.Numero + QLatin1Char('-')
                    + gClienteCupom.Bairro,
                false);
        else
            ecf->AbreCupom();
        return true;
    } catch (const Exception&) {
        // The coupon counts as opened when the printer is selling and its number has moved on, say
        // from 120 to 121. An unchanged number means that an open coupon was there before this
        // call.
        if (ChegouAoPasso(gModeloECF, coo, [ecf](int antes) {
                return ecf->Estado() == TFscECFEstado::estVenda && ecf->NumCupom().toInt() != antes;
            }))
            return true;
        MessageDlg(QStringLiteral("Erro ao abrir cupom fiscal. Verifique o ECF!"), mtError, { mbOK });
        return false;
    }
}

// Returns false without a message, so the caller has to report the failure. Unlike opening, paying
// and closing, a failed item is not checked against the printer afterwards, for model 13 either.
bool TFuncoesPAF::ImprimeItemECF(const QString& pUnid, const QString& pEAN, const QString& pDesc, const QString& pAliq,
    const QString&, const QString& tipoDescAcre, double pQuant, double pVal, double pDesconto)
{
    try {
        ECF()->VendeItem(pEAN, pDesc, pAliq, pQuant, pVal, pDesconto, pUnid, QStringLiteral("$"), tipoDescAcre, -1);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TFuncoesPAF::CancelarItemCupom(const QString& pItem)
{
    try {
        // Text that is not a whole number fails in StrToInt and ends as the same False as a
        // refusal by the printer.
        ECF()->CancelaItemVendido(StrToInt(pItem));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TFuncoesPAF::IniciaFechamentoCupom(const QString&, const QString& pVal)
{
    TFscECF* ecf = nullptr;
    std::optional<double> subtotal;
    double ajuste = 0;
    try {
        ecf = ECF();
        // Taken before SubtotalizaCupom applies the adjustment, as the base for the comparison in
        // the catch.
        subtotal = LeituraAntes(gModeloECF, [ecf] { return ecf->SubTotal(); });
        ajuste = StrToFloat(pVal);
        ecf->SubtotalizaCupom(ajuste, QString());
        return true;
    } catch (const Exception&) {
        // Compared in cents, so that binary fractions of a double do not decide. With 50.00 before
        // and an adjustment of -5.00, the printer must be in estPagamento and show 4500 = 5000 -
        // 500.
        return ChegouAoPasso(gModeloECF, subtotal, [ecf, ajuste](double antes) {
            return ecf->Estado() == TFscECFEstado::estPagamento
                && EmCentavos(ecf->SubTotal()) == EmCentavos(antes) + EmCentavos(ajuste);
        });
    }
}

bool TFuncoesPAF::RegistraFormaPagtoCupom(const QString& pFormaPag, double pVal)
{
    TFscECF* ecf = nullptr;
    std::optional<double> pago;
    try {
        ecf = ECF();
        pago = LeituraAntes(gModeloECF, [ecf] { return ecf->TotalPago(); });
        ecf->EfetuaPagamento(pFormaPag, pVal, QString(), false, 0);
        return true;
    } catch (const Exception&) {
        // With 20.00 already paid and a payment of 30.00, the step counts as done only if the
        // printer now shows 5000 = 2000 + 3000 cents.
        return ChegouAoPasso(gModeloECF, pago,
            [ecf, pVal](double antes) { return EmCentavos(ecf->TotalPago()) == EmCentavos(antes) + EmCentavos(pVal); });
    }
}

bool TFuncoesPAF::TerminaFechamentoCupom(const QString& pMensagem)
{
    TFscECF* ecf = nullptr;
    std::optional<int> coo;
    try {
        ecf = ECF();
        coo = LeituraAntes(gModeloECF, [ecf] { return ecf->NumCupom().toInt(); });
        ecf->FechaCupom(UmByte(pMensagem), 0);
        return true;
    } catch (const Exception&) {
        // Here the number must equal the earlier one, the reverse of AbreCupomFiscal, because
        // closing belongs to the coupon already open. The document type is tested as well, since a
        // free printer alone does not show that this coupon was closed.
        return ChegouAoPasso(gModeloECF, coo, [ecf](int antes) {
            const TFscECFUltimoDocumento u = ecf->UltimoDocumento();
            return ecf->Estado() == TFscECFEstado::estLivre && u.Tipo == TFscECFTipoDocumento::CupomFechado
                && u.COOCupom == antes;
        });
    }
}

bool TFuncoesPAF::CancelaCupomECF()
{
    try {
        ECF()->CancelaCupom(0);
        return true;
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao comunicar com a impressora!"), mtWarning, { mbOK });
        return false;
    }
}

// Type 0 opens a document linked to coupon pCOO, type 1 a managerial report. Errors are not
// caught: EmiteGerencialVidaLink relies on the exception to change over to a managerial report.
bool TFuncoesPAF::AbreCupomNaoFiscalECF(int pTipoRel, const QString& pFormaPag, const QString& pCOO, double pValor)
{
    if (pTipoRel == 0)
        ECF()->AbreCupomVinculado(pCOO, pFormaPag, pValor);
    else if (pTipoRel == 1)
        ECF()->AbreRelatorioGerencial(gIndiceGerencial < 1 ? 0 : gIndiceGerencial);
    return true;
}

// pTipoRel must be the type the document was opened with. The text goes out as given, so the
// caller supplies the line end.
bool TFuncoesPAF::ImprimeLinhaDocNaoFiscalECF(int pTipoRel, const QString& pTexto)
{
    try {
        if (pTipoRel == 0)
            ECF()->LinhaCupomVinculado(pTexto);
        else if (pTipoRel == 1)
            ECF()->LinhaRelatorioGerencial(pTexto, 0);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TFuncoesPAF::FechaCupomNaoFiscalECF()
{
    try {
        // One call ends both kinds of document. Nothing is logged here, unlike in
        // FechaRelatorioGerencial, so the caller records the document itself.
        ECF()->FechaRelatorio();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void TFuncoesPAF::CancelarCupomNaoFiscal()
{
    ECF()->CancelaNaoFiscal();
}

// Shows the failure itself, which is why the voucher methods below simply return when it gives
// false.
bool TFuncoesPAF::Abre_RelatorioGerencial(int Indice)
{
    try {
        ECF()->AbreRelatorioGerencial(Indice <= 0 ? 0 : Indice);
        return true;
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao comunicar com a impressora!!!"), mtError, { mbOK });
        return false;
    }
}

bool TFuncoesPAF::ImprimeRelatorioGerencial(const QString& pTexto)
{
    try {
        // The line end is added here, so callers pass the bare line.
        ECF()->LinhaRelatorioGerencial(UmByte(pTexto + QStringLiteral("\r\n")), 0);
        return true;
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao comunicar com a impressora!!!"), mtError, { mbOK });
        return false;
    }
}

// Closes the report, then logs it under the printer's own date and time. GravaDadosDocECF takes
// both from the globals set here, so they must be assigned before it is called.
void TFuncoesPAF::FechaRelatorioGerencial(int pTipoDoc)
{
    try {
        TFscECF* ecf = ECF();
        ecf->FechaRelatorio();
        gDataDocECF = SoData(ecf->DataHora());
        gHoraDocECF = SoHora(ecf->DataHora());
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao comunicar com a impressora!!!"), mtError, { mbOK });
        // A report that could not be closed or dated gets no row in the log.
        return;
    }
    GravaDadosDocECF(pTipoDoc == 0 ? QStringLiteral("RG") : QStringLiteral("CM"), 0);
}

// Adds one row to the document log, dated from gDataDocECF and gHoraDocECF. The shifted time is
// written back to gHoraDocECF, so the global is changed after the call.
bool TFuncoesPAF::GravaDadosDocECF(const QString& pSigla, int pTipo)
{
    try {
        // The log keeps the document a moment before the printer's after-event time.
        const int recuo = pTipo == 0 ? 1 : pTipo == 1 ? 2 : 0;
        int h = 0, m = 0, s = 0, ms = 0;
        DecodeTime(gHoraDocECF, h, m, s, ms);
        // A time within the first seconds of the day stays at midnight rather than going back a day.
        const int segundos = std::max(0, h * 3600 + m * 60 + s - recuo);
        // 10:00:00 set back by 1 is 35999 seconds: 35999 / 3600 = 9, 599 % 60 = 59 and 35999 % 60
        // = 59, so 09:59:59.
        gHoraDocECF = EncodeTime(segundos / 3600, segundos / 60 % 60, segundos % 60, 0);

        // It catches its own errors and shows a message, so a failed reading does not stop the
        // row; the counters not yet reached then keep their earlier values.
        CapturaContadoresECF(cDocECF);
        if (!sCdsControleDoc)
            return false;
        sCdsControleDoc->Append();
        sCdsControleDoc->FieldByName(QStringLiteral("SIGLA"))->SetAsString(pSigla);
        sCdsControleDoc->FieldByName(QStringLiteral("DATA"))->SetAsDateTime(gDataDocECF);
        sCdsControleDoc->FieldByName(QStringLiteral("HORA"))->SetAsDateTime(gHoraDocECF);
        return GravaAlteracoes(sCdsControleDoc);
    } catch (const Exception&) {
        // The dataset is shared, so a row left half filled by an error is dropped; otherwise the
        // next user would find it still in insert mode.
        if (sCdsControleDoc && sCdsControleDoc->State() != TDataSetState::dsBrowse)
            sCdsControleDoc->Cancel();
        return false;
    }
}

namespace {

// A cash-out or cash-in voucher of a typed value, recorded in the document log.
void MovimentoCaixa(TFuncoesPAF& paf, const QString& pValor, bool sangria)
{
    // Text that is not a number ends in the same message as a printer failure, because the
    // conversion is inside the try.
    try {
        const double valor = StrToFloat(pValor);
        // Zero and negative values are ignored without a message: nothing is printed or logged.
        if (valor <= 0)
            return;
        if (sangria)
            ECF()->Sangria(valor, QString(), QStringLiteral("SANGRIA"), QStringLiteral("DINHEIRO"));
        else
            ECF()->Suprimento(valor, QString(), QStringLiteral("SUPRIMENTO"), QStringLiteral("DINHEIRO"));
        // Reached only when the printer call returned without an exception, so a refused voucher
        // is not logged.
        paf.GravaDadosDocECF(QStringLiteral("CN"), 0);
    } catch (const Exception&) {
        ShowMessage(QStringLiteral("Falha de comunicação com ECF!"));
    }
}

} // namespace

void TFuncoesPAF::EfetuaSangria(const QString& pValor)
{
    MovimentoCaixa(*this, pValor, true);
}

void TFuncoesPAF::EfetuaSuprimento(const QString& pValor)
{
    MovimentoCaixa(*this, pValor, false);
}

void TFuncoesPAF::AbreGavetaDinheiro()
{
    try {
        TFscECF* ecf = ECF();
        // The drawer is asked first, so one that is already open gets no second command.
        if (!ecf->GavetaAberta())
            ecf->AbreGaveta();
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro de cominucação com a impressora!!!"), mtError, { mbOK });
    }
}

// NomeArquivo matters only when Arquivo is true; otherwise the reading goes to the printer's
// paper.
void TFuncoesPAF::LeituraX(bool Arquivo, const QString& NomeArquivo)
{
    try {
        if (Arquivo)
            ECF()->LeituraXSerial(NomeArquivo);
        else
            ECF()->LeituraX();
    } catch (const Exception&) {
        ShowMessage(QStringLiteral("Falha de comunicação com ECF!"));
    }
}

void TFuncoesPAF::AbreJornadaFiscal(double pValor)
{
    try {
        TFscECF* ecf = ECF();
        // The reading comes first, so if it fails no opening cash is registered or logged.
        ecf->LeituraX();
        // With a value of 0 the day opens with the reading alone, without a cash voucher.
        if (pValor > 0) {
            ecf->Suprimento(pValor, QString(), QStringLiteral("SUPRIMENTO"), QStringLiteral("DINHEIRO"));
            GravaDadosDocECF(QStringLiteral("CN"), 0);
        }
    } catch (const Exception&) {
        ShowMessage(QStringLiteral("Erro ao comunicar com a impressora!"));
    }
}

void TFuncoesPAF::FecharAbreJornadaFiscal(TDateTime DataHora)
{
    try {
        ECF()->ReducaoZ(DataHora);
    } catch (const Exception&) {
        ShowMessage(QStringLiteral("Erro ao comunicar com a impressora!"));
    }
}

void TFuncoesPAF::EmiteReducaoZ()
{
    // This check is outside the try: if the movement date cannot be read, the exception goes to
    // the caller and no reduction is sent. A movement dated today is refused, so the method serves
    // days still open from an earlier date.
    if (DataAtual() == SoData(ECF()->DataMovimento())) {
        MessageDlg(QStringLiteral("Para emitir a redução do dia, use a opção para fechar a Jornada Fiscal!"), mtWarning,
            { mbOK });
        Abort();
    }
    try {
        ECF()->ReducaoZ(0);
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao comunicar com a impressora!"), mtError, { mbOK });
    }
}

// pTipo chooses between a file and paper, pInterval between dates and numbers. Only the chosen
// pair is converted, so pInicio and pFim may be empty for a date interval. Errors go to the
// caller.
void TFuncoesPAF::MemoriaFiscal(const QString& pInicio, const QString& pFim, TDateTime pDatai, TDateTime pDataf,
    bool pTipo, bool pInterval, bool pTipoLeitura, const QString& pNomeArq)
{
    TFscECF* ecf = ECF();
    if (pTipo) {
        if (pInterval)
            ecf->LeituraMemoriaFiscalSerial(pDatai, pDataf, pNomeArq, pTipoLeitura);
        else
            ecf->LeituraMemoriaFiscalSerial(StrToInt(pInicio), StrToInt(pFim), pNomeArq, pTipoLeitura);
    } else {
        if (pInterval)
            ecf->LeituraMemoriaFiscal(pDatai, pDataf, pTipoLeitura);
        else
            ecf->LeituraMemoriaFiscal(StrToInt(pInicio), StrToInt(pFim), pTipoLeitura);
    }
}

// Times are cut from both dates before the call. A failure gives false without a message, while
// ArqAC1704, built the same way, also shows the error text.
bool TFuncoesPAF::EspelhoMFD(const QString& pArquivo, const QString& pInicio, const QString& pFim, TDateTime pDatai,
    TDateTime pDataf, bool pinterval)
{
    try {
        if (pinterval)
            ECF()->PafMF_MFD_Espelho(SoData(pDatai), SoData(pDataf), pArquivo);
        else
            ECF()->PafMF_MFD_Espelho(StrToInt(pInicio), StrToInt(pFim), pArquivo);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TFuncoesPAF::ArqAC1704(const QString& pArquivo, const QString& pInicio, const QString& pFim, TDateTime pDatai,
    TDateTime pDataf, bool pinterval)
{
    try {
        if (pinterval)
            ECF()->PafMF_MFD_Cotepe1704(SoData(pDatai), SoData(pDataf), pArquivo);
        else
            ECF()->PafMF_MFD_Cotepe1704(StrToInt(pInicio), StrToInt(pFim), pArquivo);
        return true;
    } catch (const Exception& e) {
        // Shows the exception's own text rather than a fixed message, as ArquivoMF and ArquivoMFD
        // do, so the operator sees the cause.
        ShowMessage(e.Message());
        return false;
    }
}

bool TFuncoesPAF::ArquivoMF(const QString& pArquivo)
{
    try {
        ECF()->PafMF_ArqMF_Binario(pArquivo, true);
        return true;
    } catch (const Exception& e) {
        ShowMessage(e.Message());
        return false;
    }
}

bool TFuncoesPAF::ArquivoMFD(const QString& pArquivo)
{
    try {
        ECF()->PafMF_ArqMFD_Binario(pArquivo, 0, 0, true);
        return true;
    } catch (const Exception& e) {
        ShowMessage(e.Message());
        return false;
    }
}

void TFuncoesPAF::CapturaDadosUltimaZECF(int& CRZ, int& CRO, double& VB)
{
    // Cleared first, so the caller does not keep figures from an earlier call when something below
    // throws.
    CRZ = 0;
    CRO = 0;
    VB = 0;
    const QString texto = ECF()->DadosUltimaReducaoZ();
    const QString arquivo = ProgramFile(QStringLiteral("TempECF.ini"));
    QFile::remove(arquivo);
    {
        // The inner block closes the file before the parsing starts. The values are then taken
        // from the text in memory, not from this copy, yet a copy that cannot be written still
        // stops the method.
        QFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly) || f.write(ToAnsi(texto)) < 0)
            throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo \"%1\"").arg(arquivo));
    }
    const TIniTexto ini(texto);
    CRZ = StrToInt(ini.ReadString(QStringLiteral("ECF"), QStringLiteral("NumCRZ")));
    CRO = StrToInt(ini.ReadString(QStringLiteral("ECF"), QStringLiteral("NumCRO")));
    const QString vb
        = ini.ReadString(QStringLiteral("Totalizadores"), QStringLiteral("VendaBruta"), QStringLiteral("0"));
    // A total without a single digit leaves VB at 0 instead of being passed to the number
    // conversion.
    if (!SomenteNumeros(vb).isEmpty())
        VB = ini.ReadFloat(QStringLiteral("Totalizadores"), QStringLiteral("VendaBruta"));
}

void TFuncoesPAF::CapturaDadosUltimaZBanco(int& CRZ, int& CRO, double& VB, const QString& NumSerie)
{
    CRZ = 0;
    CRO = 0;
    VB = 0;
    // The subquery picks the highest id stored for this serial number, so the figures come from
    // the latest row of that printer and not of another one in the same table.
    auto qry = Consulta({ QStringLiteral("select x.contador_reinicio,x.contador_reducao,"),
        QStringLiteral("x.venda_bruta from registro60m x"),
        QStringLiteral("where x.id = (select max(y.id) from registro60m y"),
        QStringLiteral("where y.seriaecf = cast(:pNumSerie as varchar(1000)))") });
    qry->ParamByName(QStringLiteral("pNumSerie"))->SetAsString(NumSerie);
    qry->Open();
    // A serial number without rows leaves all three results at 0, which is not treated as an
    // error.
    if (qry->Eof())
        return;
    // CRZ is the reduction counter and CRO the restart counter, the reverse of their order in the
    // select; reading by name keeps them apart.
    CRZ = qry->FieldByName(QStringLiteral("CONTADOR_REDUCAO"))->AsInteger();
    CRO = qry->FieldByName(QStringLiteral("CONTADOR_REINICIO"))->AsInteger();
    VB = qry->FieldByName(QStringLiteral("VENDA_BRUTA"))->AsFloat();
}

void TFuncoesPAF::AdicionarAliquotaECF(const QString& pAliq, int)
{
    try {
        // The main window hands the rate over as the printer's digits ("1800" for 18 %); read as a
        // plain number it would program 1800 %, which every printer refuses.
        const QString texto = pAliq.trimmed();
        // Digits alone are hundredths of a percent: "1250" gives 12.5, and a bare "18" would give
        // 0.18. Text with a decimal separator is taken as the percentage itself. Dividing by 100.0
        // rather than 100 keeps the fraction.
        const bool soDigitos = !texto.isEmpty() && SomenteNumeros(texto) == texto;
        const double aliquota = soDigitos ? StrToInt(texto) / 100.0 : StrToFloat(texto);
        ECF()->ProgramaAliquota(aliquota, 'T', QString());
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao cadastrar aliquota!!!"), mtWarning, { mbOK });
    }
}

void TFuncoesPAF::AdicionarFormaPagtoECF(const QString& pFormaPag)
{
    try {
        QString descricao = pFormaPag;
        ECF()->ProgramaFormaPagamento(descricao, true, QString());
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao cadastrar aliquota!!!"), mtWarning, { mbOK });
    }
}

void TFuncoesPAF::AdicionarRelatorioGerencialECF(const QString& pDescricao)
{
    try {
        QString descricao = pDescricao;
        ECF()->ProgramaRelatoriosGerenciais(descricao, QString());
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao cadastrar indice!!!"), mtWarning, { mbOK });
    }
}

// Appends one row for each rate, so the dataset must be open. Rows already in it are kept, and a
// second call adds the rates again.
void TFuncoesPAF::RetornaIndiceAliquota(TClientDataSet*& CdsTotalizador)
{
    auto grava = [&](const QString& totalizador, double aliquota) {
        CdsTotalizador->Append();
        CdsTotalizador->FieldByName(QStringLiteral("TOTALIZADOR"))->SetAsString(totalizador);
        CdsTotalizador->FieldByName(QStringLiteral("ALIQUOTA"))->SetAsFloat(aliquota);
        CdsTotalizador->Post();
    };
    if (sControleECFAtivo == 0) {
        TFscECF* ecf = ECF();
        // Reads the rates from the printer, so it has to come before Aliquotas() is walked.
        ecf->LerTotaisAliquota();
        for (const TFscECFAliquota& a : ecf->Aliquotas())
            grava(ZerosEsquerda(a.Indice, 2), a.Aliquota);
        return;
    }
    // Used when VerificaImpressoraLigada has marked the printer as not active. The two-digit
    // indexes match the form that ZerosEsquerda gives the printer's own, such as "1" to "01".
    const struct {
        const char* indice;
        double aliquota;
    } fixas[] = { { "01", 7.00 }, { "02", 12.00 }, { "03", 17.00 }, { "04", 18.00 }, { "05", 25.00 }, { "06", 7.60 } };
    for (const auto& f : fixas)
        grava(QLatin1String(f.indice), f.aliquota);
}

// Takes the highest coupon number logged today under RV and looks at the sale with that number.
// Only a sale marked N gives false; a missing sale counts as closed.
bool TFuncoesPAF::VerificaCupomFiscalFechado()
{
    auto ultimo = Consulta({ QStringLiteral("select max(c.coo) from controledocecf c"),
        QStringLiteral("where c.sigla = 'RV'"), QStringLiteral("and c.data = :pdata") });
    ultimo->ParamByName(QStringLiteral("pdata"))->SetAsDate(Date());
    ultimo->Open();
    // max() over no rows still returns one row holding a null, so the null test is needed besides
    // Eof.
    const int coo = ultimo->Eof() || ultimo->Fields(0)->IsNull() ? 0 : ultimo->Fields(0)->AsInteger();
    auto venda
        = Consulta({ QStringLiteral("select p.confirmada from pedido p"), QStringLiteral("where p.coo = :pCOO") });
    venda->ParamByName(QStringLiteral("pCOO"))->SetAsInteger(coo);
    venda->Open();
    return venda->Eof() || venda->Fields(0)->AsString() != QLatin1String("N");
}

// Same order as for the printer: close, set everything, activate. False comes without a message,
// so the caller has to tell the operator.
bool TFuncoesPAF::AtivarBalancaCaixa()
{
    try {
        TFscBAL* bal = Balanca();
        if (bal->Ativo())
            bal->Desativar();
        bal->SetModelo(gModeloBal);
        TFscBALDevice& d = bal->Device();
        d.HandShake = gHandShake;
        d.Parity = gParity;
        d.Stop = gStopBits;
        d.Data = gDataBits;
        d.Baud = gBaudRate;
        bal->SetPorta(gPortaBal);
        bal->Ativar();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

double TFuncoesPAF::CapturarPesoBalanca()
{
    TFscBAL* bal = Balanca();
    // The reading must come before UltimoPesoLido, which only returns the last weight taken.
    // AtivarBalancaCaixa has to have opened the scale; errors go to the caller.
    bal->LePeso(2000);
    return bal->UltimoPesoLido();
}

void TFuncoesPAF::FinalizaLeitura()
{
    Balanca()->Desativar();
}

void TFuncoesPAF::EmiteGerencialSangria(const QString& pCaixa, const QString& pOperador, TDateTime pData, double pValor)
{
    if (!Abre_RelatorioGerencial(gIndiceGerencial))
        return;
    for (const QString& linha : { QStringLiteral("              SANGRIA DE CAIXA              "), kLinhaBranca,
             QStringLiteral("CAIXA: ") + pCaixa, QStringLiteral("OPERADOR: ") + pOperador,
             QStringLiteral("DATA: ") + FormatDateTime(QStringLiteral("dd/mm/yyyy"), pData),
             QStringLiteral("VALOR: ") + FormatFloat(QStringLiteral("0.00"), pValor), kLinhaBranca })
        ImprimeRelatorioGerencial(linha);
    // Closing also writes the RG row to the document log, so no separate call is needed.
    FechaRelatorioGerencial(0);
}

void TFuncoesPAF::EmiteGerencialVendaPrazo(TDateTime pData, double pValor, const QString& pCliente)
{
    if (!Abre_RelatorioGerencial(gIndiceGerencial))
        return;
    // The customer's name is cut to 33 characters: with the 9 of "CLIENTE: " the line has 42 at
    // most and stays within the 44 of the fixed lines.
    for (const QString& linha : { QStringLiteral("              VENDA A PRAZO                 "),
             QStringLiteral("DATA: ") + FormatDateTime(QStringLiteral("dd/mm/yyyy"), pData),
             QStringLiteral("VALOR DO COMPRA: ") + FormatFloat(QStringLiteral("0.00"), pValor),
             QStringLiteral("CLIENTE: ") + pCliente.left(33), kLinhaBranca, kLinhaBranca, kLinhaBranca,
             QStringLiteral("   --------------------------------------   "),
             QStringLiteral("           ASSINATURA DO CLIENTE            "), kLinhaBranca,
             QStringLiteral("     RECONHEÇO E PAGAREI A DIVIDA ACIMA     "), kLinhaBranca })
        ImprimeRelatorioGerencial(linha);
    FechaRelatorioGerencial(0);
}

void TFuncoesPAF::EmiteGerencialVidaLink(
    const QString& Texto, const QString& pCOO, const QString& pFormaPag, double pValor)
{
    // Linked to the coupon when the printer takes it; a managerial report otherwise.
    bool vinculado = false;
    // For type 0 a refusal arrives as an exception, not as a False result, so the catch is what
    // leads to the managerial report below.
    try {
        vinculado = AbreCupomNaoFiscalECF(0, pFormaPag, pCOO, pValor);
    } catch (const Exception&) {
        vinculado = false;
    }
    if (vinculado) {
        // The line end is added here because this call sends the text unchanged;
        // ImprimeRelatorioGerencial below adds its own and gets Texto bare.
        ImprimeLinhaDocNaoFiscalECF(0, Texto + QStringLiteral("\r\n"));
        FechaCupomNaoFiscalECF();
        // The linked document is logged here as CC; the managerial report is logged as RG by
        // FechaRelatorioGerencial.
        GravaDadosDocECF(QStringLiteral("CC"), 0);
        return;
    }
    // A report the printer did not open takes no lines: its refusal was shown once.
    if (!Abre_RelatorioGerencial(0))
        return;
    ImprimeRelatorioGerencial(Texto);
    FechaRelatorioGerencial(0);
}

void TFuncoesPAF::ImprimirFechamentoCaixa(const QString& Operador, const QString& Caixa, double Valor)
{
    if (!Abre_RelatorioGerencial(gIndiceGerencial))
        return;
    // Read once, so the printed date and time belong to the same moment.
    const TDateTime agora = Now();
    for (const QString& linha : { QStringLiteral("Relatorio de fechamento de caixa"),
             QStringLiteral("Data Fechamento: ") + FormatDateTime(QStringLiteral("dd/mm/yyyy"), agora),
             QStringLiteral("Hora Fechamento: ") + FormatDateTime(QStringLiteral("hh:nn:ss"), agora),
             QStringLiteral("Operador Atual: ") + Operador, QStringLiteral("Caixa aberto para: ") + Caixa,
             QStringLiteral("Valor informado na sangria: ") + FormatFloat(QStringLiteral("0.00"), Valor) })
        ImprimeRelatorioGerencial(linha);
    FechaRelatorioGerencial(0);
}

int TFuncoesPAF::RetornaQuantArqXML(int Tipo)
{
    // Qt takes an empty path as the current folder, so without this test files from an unrelated
    // place would be counted.
    if (gPathArqMenu.isEmpty())
        return 0;
    // 0 counts the REDUCAO files; any other value counts the ESTOQUE files.
    const QString padrao = Tipo == 0 ? QStringLiteral("REDUCAO_*.xml") : QStringLiteral("ESTOQUE_*.xml");
    // Hidden and system files count too, but files in subfolders do not.
    return int(QDir(gPathArqMenu).entryList({ padrao }, QDir::Files | QDir::Hidden | QDir::System).size());
}

QString TFuncoesPAF::RemoveAspas(const QString& pTexto)
{
    // remove() works in place, hence the copy. It takes out every double quote, not just an outer
    // pair: a"b"c becomes abc.
    QString r = pTexto;
    return r.remove(QLatin1Char('"'));
}
