// Tables and pre-sales sold on the virtual fiscal printer (kind 0) on the demo database: F8 on a
// table and F12 on a pre-sale load the order onto an open coupon, F4 in cash closes it and the
// order is confirmed with its COO; a PV chosen for cancellation leaves a coupon closed with its
// "PV" line and then cancelled; a printer refusing an item while loading cancels the coupon; the
// terminal's checks come before the pre-sale list.
#include "checkout/uFrmCupomDAVPV.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFechaMesa.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmLiberacao.h"
#include "platform/comp/FscECF.h"
#include "tests/checkout/FechamentoECFSupport.h"
#include "tests/checkout/MesasVendaSupport.h"
#include "tests/support/CheckoutTeste.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

class MesasDavECF : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        Escreve("ArqVerifica.ini", fechamentoecf::ArqVerifica());
        IniciaModulos();
        AbreCaixa();
        TFuncoesPAF* paf = DmPelgrum->PAFECF;
        paf->gRestaurante = Restaurante();
        paf->gDAVPV = true;
        for (const char* tabela : { "PAF_REGISTRO_A2", "CONTROLEDOCECF", "CAIXA_MOV" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        Tela = mesasvenda::AbreTela();
        fechamentoecf::ProgramaImpressora(*DmFsc->FscECF1, FPasta + QStringLiteral("/ECFVirtual"), false);
        ECF = PreparaECFVirtual(DmFsc->FscECF1->Pasta());
        Tela->PausaRegistroECFMs = 0;
        Tela->PausaNovaTentativaECFMs = 0;
    }

    void TearDown() override
    {
        Tela.reset();
        VendaDemoTeste::TearDown();
    }

    // Tables hide the pre-sale command.
    virtual bool Restaurante() const { return true; }

    // F8 on the demo's account conta, "Fechamento de Mesas" answered by F4 on it.
    void F8Mesa(int conta)
    {
        mesasvenda::F8(*Tela, conta, [](TFrmFechaMesa* f) { f->ActFecharMesa->trigger(); });
    }

    // F12 with the list answered by acao on the order pedido.
    void F12(int pedido, std::function<void(TFrmCupomDAVPV*)> acao)
    {
        TModalDriver driver;
        driver.OnNext<TFrmCupomDAVPV>([pedido, acao](TFrmCupomDAVPV* f) {
            ASSERT_TRUE(DmPelgrum->CdsDavPV->Locate("ID", pedido));
            acao(f);
            if (f->isVisible())
                f->reject();
        });
        Tela->ActImprimirDAV->trigger();
        EXPECT_EQ(driver.Pending(), 0);
    }

    // F4 with one cash payment of that amount.
    void FechaEmDinheiro(const QString& valor)
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
        driver.OnNext<TFrmValorFormaPag>([valor](TFrmValorFormaPag* v) {
            v->EdtValor->setText(valor);
            v->BtnConfirmar->click();
        });
        Tela->ActFechamentoCupomExecute();
        EXPECT_EQ(driver.Pending(), 0);
    }

    // A pre-sale of two beers at 3.99, confirmed and not issued; numpv empty makes it a DAV.
    void PreVenda(int id, const char* numdav, const char* numpv)
    {
        Executa(QStringLiteral(
            "insert into PEDIDO (ID, IDEMPRESA, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, ID_FORMAPAG, TIPODOC, "
            "NUMDAV, NUMPV, ABASTECIMENTO, CONFIRMADA, CANCELADO, COO, DATA_PEDIDO, VALOR, VALOR_TOTAL, DESCONTO, "
            "ACRESCIMO) values (%1, 1, 1, 1, 10, 1, 4, '%2', '%3', 'N', 'S', 'N', 0, '2026-12-12', 7.98, 7.98, 0, 0)")
                    .arg(id)
                    .arg(QLatin1String(numdav), QLatin1String(numpv)));
        Executa(QStringLiteral(
            "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, NUM_ITEM, DESCRICAO, QUANTIDADE, VALOR, DESCONTO, "
            "ACRESCIMO, VALOR_TOTAL, CANCELADO, EAN13, UNIDADE) values (%1, %2, 8, 1, 'CERVEJA PILSEN LATA 350ML', 2, "
            "3.99, 0, 0, 7.98, 'N', '7891234000088', 'UN')")
                    .arg(id + 1)
                    .arg(id));
    }

    // The roll's documents of that kind ("CF", "CAN"), each one's lines after its heading.
    QList<QStringList> Documentos(const QString& tipo) const
    {
        QFile f(ECF->ArquivoBobina());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QList<QStringList> r;
        bool dentro = false;
        for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (l.startsWith(QLatin1String("#DOC|"))) {
                dentro = l.section(QLatin1Char('|'), 2, 2) == tipo;
                if (dentro)
                    r << QStringList();
            } else if (dentro && !l.isEmpty())
                r.last() << l;
        }
        return r;
    }

    QString Coluna(int pedido, const char* coluna)
    {
        return Valor(QStringLiteral("select %1 from PEDIDO where ID = %2").arg(QLatin1String(coluna)).arg(pedido))
            .toString();
    }

    int Conta(const QString& sql) { return Valor(sql).toInt(); }

    std::unique_ptr<TFrmEmiCupom> Tela;
    TFscECF* ECF = nullptr;
};

class DavECF : public MesasDavECF {
protected:
    bool Restaurante() const override { return false; }
};

// F8, F4 on table 1: beer 2 x 3.99 and the moved soft drink registered, the cancelled water
// registered and cancelled by its number; F4 in cash closes the coupon with the table's line and
// the order carries its COO; the account is sold.
TEST_F(MesasDavECF, TableSoldOnTheFiscalPrinter)
{
    F8Mesa(1);
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    ASSERT_GT(pedido, 0);
    EXPECT_TRUE(Tela->sMesa);
    EXPECT_EQ(Tela->EdtTotalCupom->text(), "16,97");
    EXPECT_TRUE(Tela->Memo->toPlainText().contains("Item cancelado: 003")) << Tela->Memo->toPlainText().toStdString();
    ASSERT_EQ(ECF->Estado(), TFscECFEstado::estVenda);

    FechaEmDinheiro(QStringLiteral("20,00"));
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    EXPECT_EQ(Coluna(pedido, "CONFIRMADA"), "S");
    EXPECT_EQ(Coluna(pedido, "COO").toInt(), ECF->NumCupom().toInt());
    EXPECT_EQ(Conta("select STATUS from MESAS_ABERTAS where ID = 1"), 3);
    const QList<QStringList> cupons = Documentos(QStringLiteral("CF"));
    ASSERT_FALSE(cupons.isEmpty());
    const QStringList cupom = cupons.last();
    const QString texto = cupom.join('\n');
    for (const char* linha : { "001 7891234000088 CERVEJA PILSEN LATA 350ML 2,000 UN X 3,990 F1 7,98",
             "002 7891234000064 REFRIGERANTE COLA 2L 1,000 UN X 8,990 F1 8,99",
             "003 7891234000071 AGUA MINERAL 500ML 1,000 UN X 2,000 F1 2,00", "cancelamento item 003 -2,00",
             "DINHEIRO 20,00", "TROCO R$ 3,03" })
        EXPECT_TRUE(cupom.contains(QString::fromUtf8(linha))) << linha << "\n" << texto.toStdString();
    // The closing text opens with the table's line: no conference was printed for it.
    const qsizetype troco = cupom.indexOf(QStringLiteral("TROCO R$ 3,03"));
    ASSERT_GE(troco, 0);
    ASSERT_LT(troco + 1, cupom.size());
    EXPECT_EQ(cupom[troco + 1], QString::fromUtf8("Consumo da Mesa 1 \u2013 SEM EMISSÃO DE CONFERÊNCIA DE MESA"))
        << texto.toStdString();
    EXPECT_EQ(cupom.last(), "FIM DO CUPOM FISCAL");
}

// F12 in kind 0: the DAV's items on an open coupon, F4 in cash, the COO on the order, the DAV
// no longer listed and its row's signature good.
TEST_F(DavECF, PreSaleSoldOnTheFiscalPrinter)
{
    PreVenda(600, "600", "");
    F12(600, [this](TFrmCupomDAVPV* f) {
        FDialogos.Expect(mtConfirmation, QString::fromUtf8("Confirma a emissão do cupom deste registro?"), mbYes);
        f->ActImprimir->trigger();
    });
    ASSERT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), 600);
    EXPECT_TRUE(Tela->sDAV);
    EXPECT_EQ(Tela->EdtTotalCupom->text(), "7,98");
    ASSERT_EQ(ECF->Estado(), TFscECFEstado::estVenda);

    FechaEmDinheiro(QStringLiteral("10,00"));
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    EXPECT_EQ(Coluna(600, "CONFIRMADA"), "S");
    EXPECT_EQ(Coluna(600, "CANCELADO"), "N");
    EXPECT_EQ(Coluna(600, "COO").toInt(), ECF->NumCupom().toInt());
    const QStringList cupom = Documentos(QStringLiteral("CF")).value(0);
    EXPECT_TRUE(cupom.contains("001 7891234000088 CERVEJA PILSEN LATA 350ML 2,000 UN X 3,990 F1 7,98"))
        << cupom.join('\n').toStdString();
    EXPECT_TRUE(cupom.contains("TROCO R$ 2,02")) << cupom.join('\n').toStdString();
    EXPECT_FALSE(DmPelgrum->Dados_DavPrevendaAbertos(0));
    // The order row, claimed by this terminal and sold, passes its signature check; a byte
    // changed in a signed column fails it.
    EXPECT_EQ(Coluna(600, "CAIXA_RESERVA"), "001");
    EXPECT_TRUE(DmPelgrum->VerificaMD5Registro(0, 600, 0));
    Executa("update PEDIDO set VALOR_TROCO = 2.03 where ID = 600");
    EXPECT_FALSE(DmPelgrum->VerificaMD5Registro(0, 600, 0));
}

// "Cancelar Pré Venda" in kind 0: the PV's coupon paid in cash and closed with its "PV" line, then
// cancelled; the order cancelled and no longer listed.
TEST_F(DavECF, PreSaleCancelledLeavesItsCouponClosedThenCancelled)
{
    PreVenda(610, "", "0000000610");
    F12(610, [this](TFrmCupomDAVPV* f) {
        FDialogos.Expect(mtConfirmation, QString::fromUtf8("Confirma o cancelamento desta Pré-Venda?"), mbYes);
        f->ActCancelar->trigger();
    });
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    EXPECT_EQ(Coluna(610, "CANCELADO"), "S");
    const QStringList cupom = Documentos(QStringLiteral("CF")).value(0);
    const QString texto = cupom.join('\n');
    EXPECT_TRUE(cupom.contains("001 7891234000088 CERVEJA PILSEN LATA 350ML 2,000 UN X 3,990 F1 7,98"))
        << texto.toStdString();
    const qsizetype pago = cupom.indexOf(QStringLiteral("DINHEIRO 7,98"));
    ASSERT_GE(pago, 0) << texto.toStdString();
    ASSERT_LT(pago + 1, cupom.size());
    EXPECT_EQ(cupom[pago + 1], "PV0000000610") << texto.toStdString();
    EXPECT_EQ(cupom.last(), "FIM DO CUPOM FISCAL");
    const QStringList cancelamento = Documentos(QStringLiteral("CAN")).value(0);
    EXPECT_TRUE(cancelamento.contains("VALOR R$ 7,98")) << cancelamento.join('\n').toStdString();
    EXPECT_FALSE(DmPelgrum->Dados_DavPrevendaAbertos(2));
    EXPECT_FALSE(Tela->sDAV);
}

// "Cancelar Pré Venda" with the printer refusing the cash payment: refused once, the payment is
// tried again and the coupon still closes with its "PV" line; refused twice, the operator is told,
// the open coupon is cancelled with the order and no cash row stays.
TEST_F(DavECF, PreSaleCancelledWhileThePrinterRefusesThePayment)
{
    for (int recusas : { 1, 2 }) {
        SCOPED_TRACE(recusas);
        const int id = 600 + 10 * recusas;
        const QString pv = QStringLiteral("00000006%1").arg(10 * recusas);
        PreVenda(id, "", pv.toLatin1().constData());
        for (int chamada = 1; chamada <= recusas; ++chamada)
            ECF->ProgramaRecusa({ QStringLiteral("EfetuaPagamento"), chamada, false,
                QStringLiteral("ERRO 99: COMANDO NAO EXECUTADO") });
        F12(id, [this, recusas, &pv](TFrmCupomDAVPV* f) {
            FDialogos.Expect(mtConfirmation, QString::fromUtf8("Confirma o cancelamento desta Pré-Venda?"), mbYes);
            if (recusas > 1)
                FDialogos.Expect(mtWarning,
                    QString::fromUtf8("Não foi possível fechar o cupom da pré-venda PV%1: ele será cancelado sem o "
                                      "número da pré-venda. Verifique o ECF!")
                        .arg(pv));
            f->ActCancelar->trigger();
        });
        ECF->LimpaRecusas();
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
        EXPECT_EQ(Coluna(id, "CANCELADO"), "S");
        EXPECT_EQ(Conta(QStringLiteral("select count(*) from PEDIDO_FORMAPAG where IDPEDIDO = %1").arg(id)),
            recusas > 1 ? 0 : 1);
        QFile f(ECF->ArquivoBobina());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString bobina = QString::fromUtf8(f.readAll());
        EXPECT_EQ(bobina.contains("DINHEIRO 7,98\nPV" + pv + "\n"), recusas == 1) << bobina.toStdString();
        EXPECT_FALSE(Tela->sDAV);
    }
    // The first coupon closed; the second was cancelled open.
    const QList<QStringList> cupons = Documentos(QStringLiteral("CF"));
    ASSERT_EQ(cupons.size(), 2);
    EXPECT_EQ(cupons[0].last(), "FIM DO CUPOM FISCAL");
    EXPECT_FALSE(cupons[1].contains("FIM DO CUPOM FISCAL")) << cupons[1].join('\n').toStdString();
}

// The printer refusing the second item while a table loads: the two messages, the coupon
// cancelled with its order, and the account's rows taken again by the table's next closing.
TEST_F(MesasDavECF, ItemRefusedWhileLoadingCancelsTheCoupon)
{
    ECF->ProgramaRecusa({ QStringLiteral("VendeItem"), 2, false, QStringLiteral("ERRO 99: COMANDO NAO EXECUTADO") });
    FDialogos.Expect(mtWarning, "Erro ao incluir item. Verifique!")
        .Expect(mtWarning, QString::fromUtf8("O cupom fiscal será cancelado!"));
    TModalDriver driver;
    driver.OnNext<TFrmFechaMesa>([](TFrmFechaMesa* f) {
        ASSERT_TRUE(DmPelgrum->CdsMesasAbertas->Locate("ID", 1));
        f->ActFecharMesa->trigger();
    });
    driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
    driver.OnNext<TFrmLiberacao>([](TFrmLiberacao* f) {
        f->EdtUsuario->setText(QStringLiteral("ADMIN"));
        f->EdtSenha->setText(QStringLiteral("719"));
        f->EdtSenhaEnter();
    });
    FDialogos.Expect(mtConfirmation, "Confirma o Cancelamento do documento?", mbYes);
    RunGuarded([this] { Tela->MnuFecharMesa->trigger(); });
    EXPECT_EQ(driver.Pending(), 0);
    EXPECT_EQ(FDialogos.Pending(), 0);
    const int pedido = Conta("select max(ID) from PEDIDO where ID_MESA = 1");
    ASSERT_GT(pedido, 0);
    EXPECT_EQ(Coluna(pedido, "CANCELADO"), "S");
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    const QStringList cupom = Documentos(QStringLiteral("CF")).value(0);
    EXPECT_TRUE(cupom.contains("CUPOM FISCAL CANCELADO")) << cupom.join('\n').toStdString();
    EXPECT_FALSE(Tela->sMesa);
    EXPECT_EQ(Conta("select STATUS from MESAS_ABERTAS where ID = 1"), 0);
    const int outro = DmPelgrum->RegistraFechamentoMesa(1);
    ASSERT_GT(outro, pedido);
    EXPECT_EQ(
        Conta(QStringLiteral("select count(*) from MESAS_ITENS where ID_MESA = 1 and IDPEDIDO = %1").arg(outro)), 3);
    EXPECT_EQ(Conta(QStringLiteral("select count(*) from PEDIDO_ITENS where IDPEDIDO = %1").arg(outro)), 3);
}

// The terminal's checks come before the list: a blocked terminal, then a printer whose serial
// differs from the terminal file's.
TEST_F(DavECF, ChecksBeforeThePreSaleList)
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    TModalDriver driver;
    paf->sControleECFAtivo = 1;
    FDialogos.Expect(mtWarning, "Sistema bloqueado. Tenter entrar novamente!");
    Tela->ActImprimirDAV->trigger();
    EXPECT_EQ(FDialogos.Pending(), 0);

    paf->sControleECFAtivo = 0;
    paf->GravaArqINI(QStringLiteral("OUTRA"), paf->gGT, paf->gMD5, paf->gModeloECF);
    FDialogos.Expect(mtWarning, QString::fromUtf8("Serial do ECF não confere. Verifique!"));
    Tela->ActImprimirDAV->trigger();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(paf->sControleECFAtivo, 2);
    // No list was shown: the driver had nothing to answer and no order was loaded.
    EXPECT_TRUE(!DmPelgrum->CdsPedidos->Active() || DmPelgrum->CdsPedidos->IsEmpty());
}

} // namespace
