#pragma once
// Steps of the sale screen that several suites drive the same way.

#include "checkout/uFrmAbreCaixa.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmLiberacao.h"
#include "checkout/uFrmRegistraDescAcres.h"
#include "core/uDmPelgrum.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/ModalDriver.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

namespace vendanatela {

// F2 with the identification confirmed, then the codes registered one per tick; the order's id.
inline int Vende(TFrmEmiCupom& pTela, const QStringList& pCodigos)
{
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        pTela.ActIncluirCupomExecute();
    }
    for (const QString& c : pCodigos) {
        TModalDriver driver;
        pTela.EdtProduto->setText(c);
        pTela.EdtProdutoExit();
        pTela.TimerItensTimer();
    }
    pTela.TimerItens->stop();
    return DmPelgrum->CdsPedidosID->AsInteger();
}

// One line typed on the open sale: its own discount or surcharge in the discount window
// (Ctrl+Alt+D) before it, the weight of a product sold in bulk asked as it comes.
struct TItemTela {
    QString codigo; // what is typed ("3X<code>" for three units)
    QString desconto; // "" for none
    QString acrescimo;
    int gramas = 0;
    bool enfileira = false; // handed over by another screen (a dispensing), not typed
};

inline void RegistraItem(TFrmEmiCupom& pTela, const TItemTela& pItem)
{
    TModalDriver driver;
    if (!pItem.desconto.isEmpty() || !pItem.acrescimo.isEmpty()) {
        pTela.AtivarDesconto1Click();
        const bool desconto = !pItem.desconto.isEmpty();
        const QString valor = desconto ? pItem.desconto : pItem.acrescimo;
        driver.OnNext<TFrmRegistraDescAcres>([desconto, valor](TFrmRegistraDescAcres* d) {
            d->GrupoAplicar->button(desconto ? 1 : 0)->click();
            d->GrupoTipo->button(0)->click();
            d->EdtValor->setText(valor);
            d->BtnConfirmar->click();
        });
    }
    if (pItem.gramas > 0)
        driver.OnNext<QInputDialog>([gramas = pItem.gramas](QInputDialog* d) {
            d->setTextValue(QString::number(gramas));
            d->accept();
        });
    if (pItem.enfileira)
        pTela.EnfileiraCodigo(pItem.codigo, true);
    else {
        pTela.EdtProduto->setText(pItem.codigo);
        pTela.EdtProdutoExit();
    }
    pTela.TimerItensTimer();
    pTela.TimerItens->stop();
    EXPECT_EQ(driver.Pending(), 0) << pItem.codigo.toStdString();
}

// F4 (or the key given) paying in cash with the amount handed over.
inline void FechaEmDinheiro(TFrmEmiCupom& pTela, const QString& pEntregue, QAction* pTecla = nullptr)
{
    TModalDriver driver(20000);
    driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
    driver.OnNext<TFrmValorFormaPag>([pEntregue](TFrmValorFormaPag* v) {
        v->EdtValor->setText(pEntregue);
        v->BtnConfirmar->click();
    });
    if (pTecla)
        pTecla->trigger();
    else
        pTela.ActFechamentoCupomExecute();
    EXPECT_EQ(driver.Pending(), 0);
}

// The next release window answered by the demo's administrator.
inline void LiberaDemo(TModalDriver& pDriver)
{
    pDriver.OnNext<TFrmLiberacao>([](TFrmLiberacao* f) {
        f->EdtUsuario->setText(QStringLiteral("ADMIN"));
        f->EdtSenha->setText(QStringLiteral("719"));
        f->EdtSenhaEnter();
    });
}

// What "Abrir o Caixa" is given on the demo: its cashier and a float of 100,00.
inline void PreencheAberturaDemo(TFrmAbreCaixa* pJanela)
{
    const int i = pJanela->ComboFuncionario->findText("OPERADOR DE CAIXA");
    pJanela->ComboFuncionario->setCurrentIndex(i);
    emit pJanela->ComboFuncionario->activated(i);
    pJanela->DbValor->setText("100,00");
    emit pJanela->DbValor->textEdited(pJanela->DbValor->text());
    pJanela->BtnConfirmar->click();
}

// "Fechamento de Caixa" given what was counted in cash and in card slips, confirmed.
inline void ContaFechamento(TFrmFechaCaixa* pJanela, const QString& pDinheiro, const QString& pCartao)
{
    for (auto [caixa, texto] :
        { std::pair { pJanela->EdtDinheiro, pDinheiro }, std::pair { pJanela->EdtCartao, pCartao } }) {
        caixa->setText(texto);
        emit caixa->textEdited(texto);
    }
    pJanela->BtnConfirmar->click();
}

} // namespace vendanatela
