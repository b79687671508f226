#pragma once
// The fiscal-printer sale of the closing tests: the terminal file naming the printer's payment
// means, the virtual printer programmed with them, payment rows saved before F4 as the payments
// window keeps them, and F4 confirming them.

#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/comp/FscECF.h"
#include "platform/ui/ModalDriver.h"

#include <QAction>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace fechamentoecf {

// The terminal file of these tests: the payment names the printer holds.
inline QByteArray ArqVerifica()
{
    return "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n[FORMAPAGTO]\r\nDINHEIRO=DINHEIRO\r\nCHEQUE=CHEQUE\r\n"
           "CARTAO=CARTAO\r\n";
}

// A new virtual printer in that folder with cheque and card programmed beside cash; the day open
// when abreDia.
inline void ProgramaImpressora(TFscECF& ecf, const QString& pasta, bool abreDia)
{
    ecf.SetPasta(pasta);
    ecf.SetModelo(17);
    ecf.Ativar();
    for (QString forma : { QStringLiteral("CHEQUE"), QStringLiteral("CARTAO") })
        ecf.ProgramaFormaPagamento(forma);
    if (abreDia)
        ecf.LeituraX();
    ecf.Desativar();
}

// A payment row of the order saved before the closing. A card row is one already settled: the
// closing asks nothing more of it.
inline void SalvaPagamento(
    int pedido, int tipo, int forma, const char* descricao, double valor, double troco = 0, double desconto = 0)
{
    TDmPelgrum* dm = DmPelgrum;
    dm->Dados_PedidoFP(pedido, false);
    dm->CdsPedidoFP->Append();
    dm->CdsPedidoFPIDPEDIDO->SetAsInteger(pedido);
    dm->CdsPedidoFPID_FORMAPAG_CUPOM->SetAsInteger(forma);
    dm->CdsPedidoFPTIPO_DOCUMENTO->SetAsInteger(tipo);
    dm->CdsPedidoFPDESCRICAO->SetAsString(QString::fromUtf8(descricao));
    dm->CdsPedidoFPVALOR->SetAsFloat(valor);
    dm->CdsPedidoFPTROCO->SetAsFloat(troco);
    dm->CdsPedidoFPDESCONTO->SetAsFloat(desconto);
    dm->CdsPedidoFPVINCULAR->SetAsString(QStringLiteral("N"));
    dm->CdsPedidoFPCONFIRMADO->SetAsString(tipo == 2 ? QStringLiteral("S") : QStringLiteral("N"));
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidoFP));
}

// F4 confirming the payments already saved.
inline void FechaComPagamentosSalvos(TFrmEmiCupom& tela)
{
    TModalDriver driver;
    driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActConfirmar->trigger(); });
    tela.ActFechamentoCupomExecute();
}

// The lines of the roll's last coupon, after its heading.
inline QStringList UltimoCupom(const QString& bobina)
{
    QFile f(bobina);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList cupom;
    bool dentro = false;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (l.startsWith(QLatin1String("#DOC|"))) {
            dentro = l.section(QLatin1Char('|'), 2, 2) == QLatin1String("CF");
            if (dentro)
                cupom.clear();
        } else if (dentro && !l.isEmpty())
            cupom << l;
    }
    return cupom;
}

} // namespace fechamentoecf
