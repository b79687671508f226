#pragma once
// The sale screen of the tables' and pre-sales' tests on the demo database: opened as the
// start-up shows it with its item queue driven by hand, and F8 with "Fechamento de Mesas"
// answered on one account.

#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFechaMesa.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "core/uDmPelgrum.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/ModalDriver.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace mesasvenda {

// The screen shown, its commands on, the queue stopped.
inline std::unique_ptr<TFrmEmiCupom> AbreTela()
{
    auto tela = std::make_unique<TFrmEmiCupom>();
    tela->TimerItens->stop();
    tela->PausaFilaMs = 0;
    tela->FormShow();
    tela->TimerItens->stop();
    tela->HabilitaAcoes(true);
    return tela;
}

// F8 with the window answered by acao on account conta, the customer confirmed when the sale
// opens.
inline void F8(TFrmEmiCupom& tela, int conta, std::function<void(TFrmFechaMesa*)> acao, bool abreVenda = true)
{
    TModalDriver driver;
    driver.OnNext<TFrmFechaMesa>([conta, acao](TFrmFechaMesa* f) {
        ASSERT_TRUE(DmPelgrum->CdsMesasAbertas->Locate("ID", conta));
        acao(f);
        if (f->isVisible())
            f->reject();
    });
    if (abreVenda)
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
    tela.MnuFecharMesa->trigger();
    EXPECT_EQ(driver.Pending(), 0);
}

} // namespace mesasvenda
