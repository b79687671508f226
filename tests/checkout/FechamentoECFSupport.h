#pragma once
// The fiscal-printer sale of the closing tests: the terminal file naming the printer's payment
// means, the virtual printer programmed with them, payment rows saved before F4 as the payments
// window keeps them, and F4 confirming them; and, for any kind, payments typed in the window.

#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/comp/FscECF.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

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

// A payment typed in the payments window: its means and the amount typed.
enum class TMeio { Dinheiro, Cheque, Cartao };
struct TPagamentoTeclado {
    TMeio meio;
    const char* valor;
};

// F4's payments window (driven by driver) with the sale's discount or surcharge typed in its field
// when given, then these payments typed in order, each on its demo means (1 cash, 2 cheque, 4 debit
// card), the cheque query and the linked document declined; F10 if the window still waits; at the
// closing, each card's stand-alone terminal data (debit, ELO, NSU 000123).
inline void PagaNaJanela(TModalDriver& driver, TScriptedDialogs& dialogos,
    const std::vector<TPagamentoTeclado>& pagamentos, const QString& desconto = QString(),
    const QString& acrescimo = QString())
{
    driver.OnNext<TFrmFecharCupom>([pagamentos, desconto, acrescimo](TFrmFecharCupom* f) {
        if (!desconto.isEmpty()) {
            f->EdtDesconto->setText(desconto);
            f->EdtDescontoExit();
        }
        if (!acrescimo.isEmpty()) {
            f->EdtAcrescimo->setText(acrescimo);
            f->EdtAcrescimoExit();
        }
        for (const TPagamentoTeclado& p : pagamentos) {
            const bool dinheiro = p.meio == TMeio::Dinheiro, cheque = p.meio == TMeio::Cheque;
            f->CbxPrazo->setCurrentIndex(f->CbxPrazo->findData(dinheiro ? 1 : cheque ? 2 : 4));
            (dinheiro ? f->ActDinheiro : cheque ? f->ActCheque : f->ActCartao)->trigger();
        }
        if (f->isVisible())
            f->ActConfirmar->trigger();
    });
    for (const TPagamentoTeclado& p : pagamentos) {
        if (p.meio == TMeio::Cartao)
            dialogos.Expect(
                mtConfirmation, QString::fromUtf8("Deseja emitir documento vinculado para o pagamento?"), mbNo);
        if (p.meio == TMeio::Cheque)
            dialogos.Expect(mtConfirmation, QString::fromUtf8("Deseja realizar consulta do cheque?"), mbNo);
        driver.OnNext<TFrmValorFormaPag>([valor = p.valor](TFrmValorFormaPag* v) {
            v->EdtValor->setText(QString::fromLatin1(valor));
            v->BtnConfirmar->click();
        });
    }
    for (const TPagamentoTeclado& p : pagamentos)
        if (p.meio == TMeio::Cartao)
            driver.OnNext<TFrmDadosPOS>([](TFrmDadosPOS* d) {
                d->CbxTipoOperacao->setCurrentIndex(1);
                d->CbxBandeiras->setCurrentIndex(d->CbxBandeiras->findText(QStringLiteral("ELO")));
                d->EdtNSU->setText(QStringLiteral("000123"));
                d->BtnOK->click();
            });
}

} // namespace fechamentoecf
