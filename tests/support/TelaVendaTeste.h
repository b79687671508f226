#pragma once
// The sale screen over the checkout fixture: the default customer (id 1, a placeholder CPF), the
// rows each suite adds in Cadastros(), terminal "001" and the screen with its item queue driven by
// hand.

#include "catalog/uDMClientes.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "tests/support/CheckoutTeste.h"
#include "tests/support/GlobalTeste.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

class TelaVendaTeste : public CheckoutProdutosTeste {
protected:
    void SetUp() override
    {
        CheckoutProdutosTeste::SetUp();
        // The database keeps the default customer from being deleted while the configuration names it.
        Executa("update CONFIG set CLIENTE_PADRAO = null");
        for (const char* tabela : { "CONTATO", "NCM" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        Executa("insert into CONTATO (ID, ATIVO, NOME, CNPJ_CPF, ENDERECO, CIDADE_END) values (1, 'S', 'CONSUMIDOR', "
                "'11111111111', 'RUA A', 'CIDADE')");
        Executa("update CONFIG set CLIENTE_PADRAO = 1");
        FClientes.Cria();
        Cadastros();
        TDmPelgrum* dm = Dm();
        dm->PAFECF->gCaixa = QStringLiteral("001");
        dm->sNumItem = 0;
        gClienteCupom = TClienteCupom();
        Tela = std::make_unique<TFrmEmiCupom>();
        Tela->TimerItens->stop();
        Tela->PausaFilaMs = 0;
        dm->Dados_Pedido(0, 0);
        dm->Dados_PedidoItens(0);
    }

    void TearDown() override
    {
        Tela.reset();
        FClientes.Libera();
        gClienteCupom = TClienteCupom();
        gListaPedidos = false;
        CheckoutProdutosTeste::TearDown();
    }

    // The suite's products and settings, before the screen opens.
    virtual void Cadastros() { }

    // F2 with the identification confirmed as it opens.
    void AbreVenda()
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        Tela->ActIncluirCupomExecute();
    }

    int Conta(const QString& sql) { return Valor(sql).toInt(); }

    TModuloTeste<TDmClientes> FClientes { DmClientes };
    std::unique_ptr<TFrmEmiCupom> Tela;
};
