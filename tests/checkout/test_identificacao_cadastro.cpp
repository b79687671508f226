// The identification's pick from the customer register (F4), and F2 without a customer.
#include "catalog/uFrmClientes.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiTesting.h"
#include "tests/support/TelaVendaTeste.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Drives the customer identification window against a register that holds a known contact, SILVIA
// SOUZA with ID 50, and checks what the window and gClienteCupom hold afterwards. Both tests queue
// their answer to the customer list before the call that opens it, because the modal list runs
// inside that call. One test reaches the list through the selection action, the other by
// confirming while no customer is set.
class IdentificacaoCadastro : public TelaVendaTeste {
protected:
    void Cadastros() override
    {
        // Emptied first, so SP and RJ are the only states left after the loop. Each string
        // supplies three quoted values that replace %1 in one go; the date is the fourth column.
        Executa("delete from COD_UF_IBGE");
        for (const char* uf : { "'35', 'SP', 'SAO PAULO'", "'33', 'RJ', 'RIO DE JANEIRO'" })
            Executa(QStringLiteral("insert into COD_UF_IBGE (CODIGO, UF, DESCRICAO, DATA_INICIO) values (%1, "
                                   "'2008-01-01')")
                        .arg(QLatin1String(uf)));
        Executa("insert into CONTATO (ID, ATIVO, TIPO_CONTATO, NOME, ENDERECO, NUM_END, COMPLEMENTO, BAIRRO_END, "
                "CIDADE_END, UF_END, CEP_END, CNPJ_CPF, INSC_RG) values (50, 'F', 'F', 'SILVIA SOUZA', 'RUA B', '12', "
                "'FUNDOS', 'CENTRO', 'NITEROI', 'RJ', '24020000', '52998224725', 'MG123')");
    }

    // Only queues the answer; the lambda runs when the next TFrmClientes opens. The lower-case
    // "silv" has to find SILVIA SOUZA, and Return on the grid picks her.
    static void EscolheSilvia(TModalDriver& driver)
    {
        driver.OnNext<TFrmClientes>([](TFrmClientes* l) {
            EXPECT_TRUE(l->sApenasConsulta);
            l->EdtLocalizar->setText("silv");
            l->ActLocalizar->trigger();
            PressKey(l->GridDados, Qt::Key_Return);
        });
    }
};

TEST_F(IdentificacaoCadastro, F4FillsTheEntriesFromTheChosenContact)
{
    TFrmIdenticaCliente janela;
    janela.show();
    EXPECT_TRUE(janela.BtnSelecionar->isEnabled());
    // Plate and odometer are not part of the contact row, so they are typed before the choice: it
    // must fill the other ten entries and leave these two alone.
    janela.EdtPlaca->setText("XYZ9876");
    janela.EdtOdometro->setText("1234");
    TModalDriver driver;
    EscolheSilvia(driver);
    janela.findChild<QAction*>("ActSelecionar")->trigger();
    EXPECT_EQ(janela.IDCLiente, 50);
    const QStringList entradas { janela.EdtCliente->text(), janela.EdtEndereco->text(), janela.EdtNumero->text(),
        janela.EdtComplemento->text(), janela.EdtBairro->text(), janela.EdtCidade->text(),
        janela.ComboUF->currentText(), janela.EdtCep->text(), janela.EdtCPF->text(), janela.EdtIdentidade->text(),
        janela.EdtPlaca->text(), janela.EdtOdometro->text() };
    EXPECT_EQ(entradas,
        QStringList({ "SILVIA SOUZA", "RUA B", "12", "FUNDOS", "CENTRO", "NITEROI", "RJ", "24020000", "52998224725",
            "MG123", "XYZ9876", "1234" }));

    // Closing the list without a choice changes nothing.
    driver.OnNext<TFrmClientes>([](TFrmClientes* l) { l->ActFechar->trigger(); });
    janela.findChild<QAction*>("ActSelecionar")->trigger();
    EXPECT_EQ(janela.IDCLiente, 50);
    EXPECT_EQ(janela.EdtCliente->text(), "SILVIA SOUZA");
    janela.BtnCancelarClick();
}

TEST_F(IdentificacaoCadastro, F2WithoutACustomerWarnsAndOpensTheList)
{
    TFrmIdenticaCliente janela;
    janela.show();
    janela.IDCLiente = 0;
    // The warning and the list both come up inside BtnConfirmarClick, so both answers must be in
    // place before it is called.
    FDialogos.Expect(mtWarning, QString::fromUtf8("É necessário selecionar o cliente padrão!"));
    TModalDriver driver;
    EscolheSilvia(driver);
    janela.BtnConfirmarClick();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_FALSE(janela.sOK);
    EXPECT_TRUE(janela.isVisible());
    EXPECT_EQ(janela.IDCLiente, 50);
    EXPECT_EQ(janela.EdtCliente->text(), "SILVIA SOUZA");
    // The first confirmation ended with a customer chosen but nothing confirmed. This second one
    // finds ID 50 set, so it accepts and hands the customer to gClienteCupom.
    janela.BtnConfirmarClick();
    EXPECT_TRUE(janela.sOK);
    EXPECT_EQ(gClienteCupom.ID, 50);
    EXPECT_EQ(gClienteCupom.UF, "RJ");
}

} // namespace
