// The terminal-state object's creation and the fiscal-printer operations that need no printer
// driver: the counters of a document that is not a printer coupon, and switching the printer off.
#include "core/uDmFsc.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/comp/FscECF.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

std::unique_ptr<TFuncoesPAF> TFuncoesPAF::CrieInstancia()
{
    return std::make_unique<TFuncoesPAF>();
}

void TFuncoesPAF::DestruaInstancia(std::unique_ptr<TFuncoesPAF>& Instancia)
{
    Instancia.reset();
}

void TFuncoesPAF::CapturaContadoresECF(int pTipo)
{
    if (pTipo != cDocECF) {
        gCDC = gCOO = gGNF = gGRG = gCCF = gCRZ = gCRO = 0;
        return;
    }
    try {
        if (!DmFsc)
            throw Exception(QStringLiteral("ECF não disponível"));
        TFscECF* ecf = DmFsc->FscECF1;
        gCDC = StrToInt(ecf->NumCDC());
        gCOO = StrToInt(ecf->NumCupom());
        gGNF = StrToInt(ecf->NumGNF());
        gGRG = StrToInt(ecf->NumGRG());
        gCCF = StrToInt(ecf->NumCCF());
        gCRZ = StrToInt(ecf->NumCRZ());
        gCRO = StrToInt(ecf->NumCRO());
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao comunicar com o ECF!"), mtWarning, { mbOK });
    }
}

void TFuncoesPAF::FechaPortaSerial()
{
    if (DmFsc)
        DmFsc->FscECF1->Desativar();
}
