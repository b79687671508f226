// The prepaid top-ups of the main data module: one RECARGAS row per approved top-up of this
// terminal.

#include "checkout/uTEFVenda.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

namespace {

// Gives the readers below the terminal code they filter by. It goes through the global module
// because it is a free function, and yields an empty string while the module or its PAFECF object
// does not exist yet.
QString TerminalRecarga()
{
    return DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gCaixa : QString();
}

} // namespace

// Builds the query, provider and client dataset for one terminal and one day, then binds the typed
// fields the writer fills. It has to run before the other top-up methods use CdsRecargas.
void TDmPelgrum::CriaDadosRecargas()
{
    CriaTrio(QStringLiteral("Recargas"), QStringLiteral("RECARGAS"),
        { QStringLiteral("select * from recargas r"), QStringLiteral("where r.caixa = :pCaixa"),
            QStringLiteral("and r.data = :pData") },
        QryRecargas, DspRecargas, CdsRecargas);
    CdsRecargasID = Campo<TIntegerField>(CdsRecargas, "ID", 0, true);
    CdsRecargasDATA = Campo<TDateField>(CdsRecargas, "DATA", 0, true);
    CdsRecargasHORA = Campo<TTimeField>(CdsRecargas, "HORA", 0, true);
    CdsRecargasDDD = Campo<TStringField>(CdsRecargas, "DDD", 2, true);
    // The text sizes are the limits a value must fit, which is why the NSU and the network name
    // are passed through helpers before they are stored.
    CdsRecargasCELULAR = Campo<TStringField>(CdsRecargas, "CELULAR", 10, true);
    CdsRecargasVALOR = Campo<TFloatField>(CdsRecargas, "VALOR", 0, true);
    CdsRecargasNSU = Campo<TStringField>(CdsRecargas, "NSU", 10, true);
    CdsRecargasNOME_REDE = Campo<TStringField>(CdsRecargas, "NOME_REDE", 20, true);
    CdsRecargasCAIXA = Campo<TStringField>(CdsRecargas, "CAIXA", 3, true);
    CdsRecargasTIPO_DOCUMENTO = Campo<TIntegerField>(CdsRecargas, "TIPO_DOCUMENTO", 0, true);
    // Append fires this event, so a new row has its ID before the writer sets any other field.
    CdsRecargas->OnNewRecord = [this](TDataSet* ds) { CdsRecargasNewRecord(ds); };
}

// The key is drawn when the row is created, not when it is saved.
void TDmPelgrum::CdsRecargasNewRecord(TDataSet*)
{
    CdsRecargasID->SetAsInteger(RetornaProximoID(QStringLiteral("RECARGAS")));
}

// Loads this terminal's rows for the day of pData; the time is dropped because the column compared
// holds a plain date.
bool TDmPelgrum::Dados_Recargas(TDateTime pData)
{
    Prepara(CdsRecargas, QryRecargas);
    CdsRecargas->Params().ParamByName(QStringLiteral("pCaixa"))->SetAsString(TerminalRecarga());
    CdsRecargas->Params().ParamByName(QStringLiteral("pData"))->SetAsDate(DateOf(pData));
    return Abre(CdsRecargas);
}

// Appends one row from the two arguments and the payment values PAFECF still holds, so it must be
// called before those are replaced by another transaction. It returns nothing: a failure is shown
// to the operator and the half-made row is discarded.
void TDmPelgrum::GravaDadosRecarga(const QString& pDDD, const QString& pCelular)
{
    TFuncoesPAF* paf = PAFECF;
    try {
        // The clock is read once, so date and time agree even when the save crosses midnight.
        const TDateTime agora = Now();
        // The dataset has to be open before Append, and is opened on the day being written.
        Dados_Recargas(agora);
        CdsRecargas->Append();
        CdsRecargasDATA->SetAsDateTime(DateOf(agora));
        CdsRecargasHORA->SetAsDateTime(TimeOf(agora));
        CdsRecargasDDD->SetAsString(pDDD);
        CdsRecargasCELULAR->SetAsString(pCelular);
        CdsRecargasVALOR->SetAsFloat(paf->gVrOriginalTEF);
        // Fitted as the card rows fit them: a longer value would make the row unsavable.
        CdsRecargasNSU->SetAsString(NSUColunaTEF(paf->gNSU));
        CdsRecargasNOME_REDE->SetAsString(RedeColunaTEF(paf->gNomeRede));
        CdsRecargasCAIXA->SetAsString(paf->gCaixa);
        CdsRecargasTIPO_DOCUMENTO->SetAsInteger(0);
        // The helper shows a refused save itself; the top-up is paid all the same.
        if (!GravaAlteracoes(CdsRecargas) && CdsRecargas->State() != TDataSetState::dsBrowse)
            CdsRecargas->Cancel();
    } catch (const Exception& e) {
        // The exception may come before Append or after it; Cancel is needed just when a row is
        // still being edited.
        if (CdsRecargas->State() != TDataSetState::dsBrowse)
            CdsRecargas->Cancel();
        ShowMessage(e.Message());
    }
}

// Tells whether this terminal already has a row with the NSU. The date is not part of the search,
// so an older row counts as well, while the same NSU on another terminal does not.
bool TDmPelgrum::ExisteRecarga(const QString& pNSU)
{
    auto qry = Consulta({ "select count(*) from recargas r", "where r.caixa = :pCaixa", "and r.nsu = :pNSU" });
    qry->ParamByName(QStringLiteral("pCaixa"))->SetAsString(TerminalRecarga());
    // The NSU as the row stored it.
    qry->ParamByName(QStringLiteral("pNSU"))->SetAsString(NSUColunaTEF(pNSU));
    qry->Open();
    // A count returns one row even when nothing matches, so the number decides and not the
    // presence of a row.
    return !qry->Eof() && qry->Fields(0)->AsInteger() > 0;
}
