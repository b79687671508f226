// Kind 0, read from the virtual fiscal printer's roll: the table conference as a management
// report, the reports of open accounts and moved items, the accounts left open issued (a zero
// total cancelled), and the first line of the closing message; the raw conference on a queue.
#include "app/uModulosDados.h"
#include "checkout/uFechamentoVenda.h"
#include "core/uDmFsc.h"
#include "platform/comp/FscECF.h"
#include "platform/print/RawPrint.h"
#include "tests/support/CupsTeste.h"
#include "tests/support/TelaVendaTeste.h"

namespace {

class MesasECF : public TelaVendaTeste {
protected:
    void SetUp() override
    {
        TelaVendaTeste::SetUp();
        Executa("delete from CONTROLEDOCECF");
        FFsc.Instala(CriaDmFsc());
        ECF = PreparaECFVirtual(FPasta.filePath(QStringLiteral("ecf")));
    }

    void TearDown() override
    {
        Tela.reset();
        FDm.Libera();
        FFsc.Libera();
        TelaVendaTeste::TearDown();
    }

    // Product 12 at 2.50, taxed at 7 %; account 5 of table 5, opened 8 December at 12:34:56,
    // three rows: a valid one, one moved from table 3 and a cancelled one.
    void Cadastros() override
    {
        for (const char* tabela : { "MESAS", "MESAS_ABERTAS", "MESAS_ITENS" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        Produto(12, 100, "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, ALIQUOTA_ICMS, A_GRANEL",
            "'0000000000012', 2.5, 'UN', 'S', 2, 7, 'N'");
        Executa("insert into MESAS_ABERTAS (ID, ID_MESA, DATA, HORA, VALOR, CER_CONFERENCIA, STATUS, NUMERO_MESA, COO) "
                "values (5, 5, '2026-12-08', '1899-12-30 12:34:56', 5, 0, 0, '5 ', 0)");
        const char* itens[] = { "1, 12, 1, 2.5, 2.5, 'N', 0, 'PRODUTO DOZE', ''",
            "2, 12, 1, 2.5, 2.5, 'N', 3, 'PRODUTO DOZE', '5'", "3, 12, 2, 2.5, 5, 'S', 0, 'PRODUTO DOZE', ''" };
        for (const char* i : itens)
            Executa(
                QStringLiteral("insert into MESAS_ITENS (ID, ID_PRODUTO, QUANT, PRECO_UNIT, PRECO_TOTAL, CANCELADO, "
                               "ID_MESA_ORIGEM, DESCRICAO, NUMERO_MESA_ORIG, ID_MESA) values (%1, 5)")
                    .arg(QLatin1String(i)));
    }

    QString Bobina() const
    {
        QFile f(ECF->ArquivoBobina());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TModuloTeste<TDmFsc> FFsc { DmFsc };
    TFscECF* ECF = nullptr;
};

const QString kTracos(40, '-');

TEST_F(MesasECF, ConferenceOnTheRollWithTheAccountsDateAndTime)
{
    const int cer = Dm()->PAFECF->sContaCER;
    Dm()->EmitirConferenciaMesa(5);
    const QString bobina = Bobina();
    const QStringList linhas = { "Data: 08/12/2026 - Hora: 12:34:56", "Mesa No.: 5", kTracos, "Codigo   Descricao",
        "Quant.  x  Preco    =     Total", kTracos, "00012 - PRODUTO DOZE", "1,000   x   2,500   =   2,500",
        "00012 - PRODUTO DOZE", "1,000   x   2,500   =   2,500", "Produto 00012 - Transf.da mesa: 5",
        "00012 - PRODUTO DOZE", "2,000   x   2,500   =   5,000", "Produto 00012 - Cancelado", kTracos,
        "Total da Mesa: 5,00", kTracos, QString::fromUtf8("AGUARDE A EMISSÃO DO CUPOM FISCAL") };
    EXPECT_TRUE(bobina.contains(linhas.join('\n'))) << bobina.toStdString();
    EXPECT_TRUE(bobina.contains("* * * Conferencia de Mesa * * *")) << bobina.toStdString();
    EXPECT_EQ(Dm()->PAFECF->sContaCER, cer + 1);
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);

    // An account that does not exist prints nothing.
    const QString antes = Bobina();
    Dm()->EmitirConferenciaMesa(99);
    EXPECT_EQ(Bobina(), antes);
}

TEST_F(MesasECF, ReportsOfOpenAndMovedItemsAndNothingWithoutRows)
{
    TDmPelgrum* dm = Dm();
    dm->Dados_MesasAbertas(TDateTime(0));
    dm->PAFECF->MesasAbertas(dm->CdsMesasAbertas);
    dm->PAFECF->MesasTransferidas();
    const QString bobina = Bobina();
    EXPECT_TRUE(bobina.contains("MESAS ABERTAS\n\nNumero: 5 Data: 08/12/2026 Hora: 12:34:56\n"))
        << bobina.toStdString();
    EXPECT_TRUE(bobina.contains("TRANSFERENCIAS ENTRE MESAS\n\nOrig.: 5 Dest.: 5 Prod.: PRODUTO DOZE Qtde: 1,000 "
                                "Valor: 2,50\n"))
        << bobina.toStdString();

    Executa("update MESAS_ABERTAS set STATUS = 3");
    dm->Dados_MesasAbertas(TDateTime(0));
    const QString antes = Bobina();
    dm->PAFECF->MesasAbertas(dm->CdsMesasAbertas);
    dm->PAFECF->MesasTransferidas();
    EXPECT_EQ(Bobina(), antes);
}

TEST_F(MesasECF, FirstLineOfTheClosingMessage)
{
    EXPECT_EQ(TDmPelgrum::PrimeiraLinhaMesaECF(7, 1234, 5),
        QString::fromUtf8("ECF: 001 - Conferência de Mesa - CER nº 0007 - COO nº 001234"));
    EXPECT_EQ(TDmPelgrum::PrimeiraLinhaMesaECF(0, 1234, 5),
        QString::fromUtf8("Consumo da Mesa 5  – SEM EMISSÃO DE CONFERÊNCIA DE MESA"));
    EXPECT_TRUE(MensagemFechamentoECFMesa("PV0000000012").startsWith("PV0000000012\r\n"));
}

TEST_F(MesasECF, ZeroTotalAccountLeftOpenIsIssuedAndCancelled)
{
    Executa("update MESAS_ITENS set CANCELADO = 'S'");
    Executa("update MESAS_ABERTAS set VALOR = 0");
    Dm()->PAFECF->gAgrupaVenda = false;
    Dm()->FechamentoMesa = true;
    EXPECT_FALSE(Dm()->LocalizaEmiteMesaAberta(EncodeDate(2026, 12, 9)));
    EXPECT_EQ(Conta("select STATUS from MESAS_ABERTAS where ID = 5"), 2);
    EXPECT_EQ(Valor("select CANCELADO from PEDIDO where ID_MESA = 5").toString(), "S");
    const QString bobina = Bobina();
    // Every row registered and cancelled on the coupon, then the coupon cancelled.
    EXPECT_TRUE(bobina.contains("003 0000000000012 PRODUTO 12 2,000 UN X 2,500 T7,00% 5,00\ncancelamento item 003 "
                                "-5,00\nCUPOM FISCAL CANCELADO\n"))
        << bobina.toStdString();
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
}

// The printer refusing the cash payment of an account left open: the message, the coupon
// cancelled with its order, and the account still open with its rows taken again by the next
// closing, never confirmed without a closed coupon.
TEST_F(MesasECF, AccountLeftOpenWhoseCouponCannotCloseStaysOpen)
{
    TFuncoesPAF* paf = Dm()->PAFECF;
    paf->gDINHEIRO = QStringLiteral("01");
    paf->AtualizaINI(false);
    paf->gAgrupaVenda = false;
    Dm()->FechamentoMesa = true;
    // Refused again when tried once more.
    for (int chamada : { 1, 2 })
        ECF->ProgramaRecusa(
            { QStringLiteral("EfetuaPagamento"), chamada, false, QStringLiteral("ERRO 99: COMANDO NAO EXECUTADO") });
    FDialogos.Expect(mtWarning, QString::fromUtf8("Não foi possível fechar o cupom da mesa 5. Verifique o ECF!"));
    EXPECT_FALSE(Dm()->LocalizaEmiteMesaAberta(EncodeDate(2026, 12, 9)));
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    EXPECT_EQ(Conta("select STATUS from MESAS_ABERTAS where ID = 5"), 0);
    const int pedido = Conta("select max(ID) from PEDIDO where ID_MESA = 5");
    ASSERT_GT(pedido, 0);
    EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(pedido)).toString(), "S");
    EXPECT_EQ(Valor(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido)).toString(), "N");
    const QString bobina = Bobina();
    EXPECT_TRUE(bobina.contains("CUPOM FISCAL CANCELADO\nVALOR R$ ")) << bobina.toStdString();
    EXPECT_FALSE(bobina.contains("FIM DO CUPOM FISCAL")) << bobina.toStdString();
    const int outro = Dm()->RegistraFechamentoMesa(5);
    ASSERT_GT(outro, pedido);
    EXPECT_EQ(Conta(QStringLiteral("select count(*) from MESAS_ITENS where IDPEDIDO = %1").arg(outro)), 3);
}

// A row a waiter adds while an account left open is being issued is not lost with the sold
// account: it goes to a new open account of the table, and the operator is told.
TEST_F(MesasECF, RowAddedWhileAnAccountLeftOpenIsIssuedGoesToANewAccount)
{
    TFuncoesPAF* paf = Dm()->PAFECF;
    paf->gDINHEIRO = QStringLiteral("01");
    paf->AtualizaINI(false);
    Dm()->FechamentoMesa = true;
    bool acrescentado = false;
    ECF->OnAguardandoRespostaChange = [this, &acrescentado] {
        if (!acrescentado && ECF->AguardandoResposta() && ECF->OperacaoAtual() == QLatin1String("EfetuaPagamento")) {
            acrescentado = true;
            Executa("insert into MESAS_ITENS (ID, ID_MESA, ID_PRODUTO, QUANT, PRECO_UNIT, PRECO_TOTAL, CANCELADO, "
                    "ID_MESA_ORIGEM, DESCRICAO, NUMERO_MESA_ORIG) values (9, 5, 12, 1, 2.5, 2.5, 'N', 0, "
                    "'PRODUTO DOZE', '')");
        }
    };
    FDialogos.Expect(mtInformation,
        QString::fromUtf8("Itens lançados na mesa 5 durante o fechamento ficaram em uma nova conta aberta."));
    EXPECT_FALSE(Dm()->LocalizaEmiteMesaAberta(EncodeDate(2026, 12, 9)));
    ECF->OnAguardandoRespostaChange = nullptr;
    EXPECT_EQ(FDialogos.Pending(), 0);
    ASSERT_TRUE(acrescentado);
    EXPECT_EQ(Conta("select STATUS from MESAS_ABERTAS where ID = 5"), 3);
    const int nova = Conta("select ID from MESAS_ABERTAS where ID_MESA = 5 and STATUS = 0");
    ASSERT_GT(nova, 0);
    ASSERT_NE(nova, 5);
    EXPECT_EQ(Conta("select ID_MESA from MESAS_ITENS where ID = 9"), nova);
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("select VALOR from MESAS_ABERTAS where ID = %1").arg(nova)).toDouble(), 2.5);
    EXPECT_EQ(Conta("select count(*) from MESAS_ITENS where ID_MESA = 5 and IDPEDIDO is null"), 0);
    EXPECT_EQ(Valor("select CONFIRMADA from PEDIDO where ID_MESA = 5").toString(), "S");
}

// A pending PV on the fiscal printer: its coupon with its items, then cancelled; the order marked
// cancelled and no longer listed.
TEST_F(MesasECF, PendingPreSaleIssuedAndCancelled)
{
    Executa("insert into PEDIDO (ID, IDEMPRESA, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, ID_FORMAPAG, TIPODOC, "
            "NUMPV, ABASTECIMENTO, CONFIRMADA, CANCELADO, COO, DATA_PEDIDO, VALOR, VALOR_TOTAL, DESCONTO, ACRESCIMO) "
            "values (40, 1, 1, 2, 10, 3, 4, '0000000012', 'N', 'S', 'N', 0, '2026-12-09', 5, 5, 0, 0)");
    Executa("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, NUM_ITEM, DESCRICAO, QUANTIDADE, VALOR, DESCONTO, "
            "ACRESCIMO, VALOR_TOTAL, CANCELADO, EAN13) values (41, 40, 12, 1, 'PRODUTO 12', 2, 2.5, 0, 0, 5, 'N', "
            "'0000000000012')");
    // The printer's cash kept in the terminal file: the sale's opening reads the file again.
    Dm()->PAFECF->gDINHEIRO = QStringLiteral("01");
    Dm()->PAFECF->AtualizaINI(false);
    EXPECT_FALSE(Dm()->LocalizaCancelaPrevendaPendente(EncodeDate(2026, 12, 9)));
    EXPECT_FALSE(Dm()->xSolucaoPendentes);
    EXPECT_EQ(Valor("select CANCELADO from PEDIDO where ID = 40").toString(), "S");
    const QString bobina = Bobina();
    EXPECT_TRUE(bobina.contains("001 0000000000012 PRODUTO 12 2,000 UN X 2,500 T7,00% 5,00\n")) << bobina.toStdString();
    // Paid in cash and closed with the PV's line, then cancelled as a closed coupon.
    EXPECT_TRUE(bobina.contains("DINHEIRO 5,00\nPV0000000012\n")) << bobina.toStdString();
    EXPECT_TRUE(bobina.contains("FIM DO CUPOM FISCAL\n")) << bobina.toStdString();
    EXPECT_TRUE(bobina.contains("CUPOM FISCAL CANCELADO\nCOO do cupom cancelado: ")) << bobina.toStdString();
    EXPECT_FALSE(Dm()->Dados_DavPrevendaAbertos(2));
}

// A step of the PV's closing the printer refuses once is tried again: the coupon closes with its
// "PV" line and is then cancelled. Refused twice, the operator is told, the open coupon is
// cancelled with the order as before, without the cash row the printer never closed on, and the run
// stops there.
TEST_F(MesasECF, PendingPreSaleWhosePrinterRefusesAStep)
{
    struct Caso {
        const char* operacao;
        int recusas;
    };
    const Caso casos[] = { { "EfetuaPagamento", 1 }, { "SubtotalizaCupom", 1 }, { "FechaCupom", 1 },
        { "EfetuaPagamento", 2 }, { "FechaCupom", 2 } };
    Dm()->PAFECF->gDINHEIRO = QStringLiteral("01");
    Dm()->PAFECF->AtualizaINI(false);
    int id = 40;
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.operacao) + " x" + std::to_string(c.recusas));
        const QString pv = QStringLiteral("00000000%1").arg(id);
        Executa(
            QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, ID_FORMAPAG, "
                           "TIPODOC, NUMPV, ABASTECIMENTO, CONFIRMADA, CANCELADO, COO, DATA_PEDIDO, VALOR, "
                           "VALOR_TOTAL, DESCONTO, ACRESCIMO) values (%1, 1, 1, 2, 10, 3, 4, '%2', 'N', 'S', 'N', "
                           "0, '2026-12-09', 5, 5, 0, 0)")
                .arg(id)
                .arg(pv));
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, NUM_ITEM, DESCRICAO, QUANTIDADE, "
                               "VALOR, DESCONTO, ACRESCIMO, VALOR_TOTAL, CANCELADO, EAN13) values (%1, %2, 12, 1, "
                               "'PRODUTO 12', 2, 2.5, 0, 0, 5, 'N', '0000000000012')")
                    .arg(id + 1)
                    .arg(id));
        const qsizetype inicio = Bobina().size();
        for (int chamada = 1; chamada <= c.recusas; ++chamada)
            ECF->ProgramaRecusa(
                { QString::fromLatin1(c.operacao), chamada, false, QStringLiteral("ERRO 99: COMANDO NAO EXECUTADO") });
        const bool fecha = c.recusas < 2;
        if (!fecha)
            FDialogos.Expect(mtWarning,
                QString::fromUtf8("Não foi possível fechar o cupom da pré-venda PV%1: ele será cancelado sem o "
                                  "número da pré-venda. Verifique o ECF!")
                    .arg(pv));
        EXPECT_FALSE(Dm()->LocalizaCancelaPrevendaPendente(EncodeDate(2026, 12, 9)));
        ECF->LimpaRecusas();
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
        const QString bobina = Bobina().mid(inicio);
        EXPECT_EQ(bobina.contains("DINHEIRO 5,00\nPV" + pv + "\n"), fecha) << bobina.toStdString();
        EXPECT_EQ(bobina.contains("FIM DO CUPOM FISCAL\n"), fecha) << bobina.toStdString();
        EXPECT_EQ(bobina.count("CUPOM FISCAL CANCELADO\n"), 1) << bobina.toStdString();
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "S");
        EXPECT_EQ(
            Conta(QStringLiteral("select count(*) from PEDIDO_FORMAPAG where IDPEDIDO = %1").arg(id)), fecha ? 1 : 0);
        id += 10;
    }
}

class MesasConferenciaCrua : public TCupsTeste<TelaVendaTeste> {
protected:
    void SetUp() override
    {
        NovaFila(QStringLiteral("mesas"));
        TCupsTeste<TelaVendaTeste>::SetUp();
        SetRawCurrentPrinter(FFila);
    }
    void TearDown() override
    {
        SetRawCurrentPrinter(QString());
        TCupsTeste<TelaVendaTeste>::TearDown();
    }
    void Cadastros() override
    {
        for (const char* tabela : { "MESAS_ABERTAS", "MESAS_ITENS" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        Executa("insert into MESAS_ABERTAS (ID, ID_MESA, DATA, HORA, VALOR, CER_CONFERENCIA, STATUS, NUMERO_MESA, COO) "
                "values (5, 5, '2026-12-08', '1899-12-30 12:34:56', 2.5, 0, 0, '5', 0)");
        Executa("insert into MESAS_ITENS (ID, ID_MESA, ID_PRODUTO, QUANT, PRECO_UNIT, PRECO_TOTAL, CANCELADO, "
                "ID_MESA_ORIGEM, DESCRICAO, NUMERO_MESA_ORIG) values (1, 5, 12, 1, 2.5, 2.5, 'N', 0, 'CAFÉ', '')");
    }
};

// The raw conference carries the moment of the printing (the frozen clock), not the account's.
TEST_F(MesasConferenciaCrua, PrintedWithTheClockOfThePrinting)
{
    Dm()->EmitirConferenciaMesaNFCe(5);
    const QByteArray tracos(40, '-');
    const QByteArray esperado = "\x1B\x40"
                                "      * * * Conferencia de Mesa * * *      \r\n"
                                "Data: 10/12/2026 - Hora: 14:05:09\r\n"
                                "Mesa No.: 5\r\n"
        + tracos + "\r\nCodigo   Descricao\r\nQuant.  x  Preco    =     Total\r\n" + tracos
        + "\r\n00012 - CAF\xC9\r\n1,000   x   2,500   =   2,500\r\n" + tracos + "\r\nTotal da Mesa: 2,50\r\n" + tracos
        + "\r\nAGUARDE A EMISS\xC3O DO CUPOM FISCAL\r\n\r\n\x0C";
    EXPECT_EQ(Impressos(1), esperado);
}

} // namespace
