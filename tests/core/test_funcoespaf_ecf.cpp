// The terminal-state object's fiscal-printer operations that need no printer driver.
#include "app/uModulosDados.h"
#include "core/uDmFsc.h"
#include "core/uFuncoesPAFECF.h"
#include "platform/comp/FscECF.h"
#include "platform/ui/GTestUi.h"
#include "tests/support/GlobalTeste.h"

#include <gtest/gtest.h>

namespace {

// Every test starts with DmFsc installed and a TFuncoesPAF whose counters hold 1 to 7. The values
// are all different and non-zero, so a counter that was cleared, kept or swapped shows in the list
// Contadores returns.
class FuncoesPAFECF : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fsc.Instala(CriaDmFsc());
        PAF = TFuncoesPAF::CrieInstancia();
        PAF->gCDC = 1;
        PAF->gCOO = 2;
        PAF->gGNF = 3;
        PAF->gGRG = 4;
        PAF->gCCF = 5;
        PAF->gCRZ = 6;
        PAF->gCRO = 7;
    }
    void TearDown() override
    {
        TFuncoesPAF::DestruaInstancia(PAF);
        Fsc.Libera();
    }
    QList<int> Contadores() const
    {
        return { PAF->gCDC, PAF->gCOO, PAF->gGNF, PAF->gGRG, PAF->gCCF, PAF->gCRZ, PAF->gCRO };
    }
    TModuloTeste<TDmFsc> Fsc { DmFsc };
    std::unique_ptr<TFuncoesPAF> PAF;
    TScriptedDialogs Dialogos;
};

TEST_F(FuncoesPAFECF, ADocumentThatIsNoCouponCarriesZeroCounters)
{
    for (int tipo : { 1, 2, -1 }) {
        // Puts a non-zero value back before each call, because the round before has already left
        // the counters at zero and could hide a type that does nothing.
        PAF->gCOO = 9;
        PAF->CapturaContadoresECF(tipo);
        EXPECT_EQ(Contadores(), QList<int>({ 0, 0, 0, 0, 0, 0, 0 })) << tipo;
    }
    EXPECT_TRUE(Dialogos.Records().isEmpty());
}

TEST_F(FuncoesPAFECF, APrinterThatCannotAnswerIsReportedAndTheCountersStay)
{
    Dialogos.Expect(mtWarning, QStringLiteral("Erro ao comunicar com o ECF!"));
    // Type 0 is the one that does ask the printer, so this call takes the failure path: one
    // warning, and the seven values from SetUp stay untouched.
    PAF->CapturaContadoresECF(0);
    EXPECT_EQ(Contadores(), QList<int>({ 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ(Dialogos.Pending(), 0);
}

TEST_F(FuncoesPAFECF, ClosingThePortSwitchesThePrinterOffAndCreationIsBare)
{
    EXPECT_NO_THROW(PAF->FechaPortaSerial());
    EXPECT_FALSE(DmFsc->FscECF1->Ativo());
    const auto novo = TFuncoesPAF::CrieInstancia();
    EXPECT_TRUE(novo->gCaixa.isEmpty());
    EXPECT_EQ(novo->sControleECFAtivo, 0);
    EXPECT_EQ(novo->sCdsControleDoc, nullptr);
}

} // namespace
