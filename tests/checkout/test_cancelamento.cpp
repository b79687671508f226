// F5 and F6 on the sale screen: the open order abandoned, the last CF-e cancelled through the
// simulated SAT (and only this terminal's), items cancelled with their tax burden.
#include "catalog/uDmProdutos.h"
#include "checkout/uCancelamentoVenda.h"
#include "checkout/uFrmNFCeEmitida.h"
#include "checkout/uFrmNFCePendente.h"
#include "fuel/uDmPosto.h"
#include "platform/comp/FscECF.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "printing/FscPosPrinter.h"
#include "tests/checkout/CancelamentoSupport.h"
#include "tests/support/LinhaPresaTeste.h"

#include <QFile>
#include <QMap>
#include <QScopeGuard>

namespace {

const QString kEan1 = QStringLiteral("7891000315507");
const QString kEan2 = QStringLiteral("7894900011517");

class Cancelamento : public CancelamentoTeste {
protected:
    // The SAT component as a new run of the program finds it: nothing of the last sale in memory.
    void ComponenteNovo()
    {
        FFsc.Libera();
        FFsc.Instala(CriaDmFsc());
        DmFsc->sCodAtivacao = QString::fromLatin1(satteste::kCodigoAtivacao);
        DmFsc->sSwHAssinatura = QString::fromLatin1(satteste::kSignAC);
        Dm()->AjustaFscSAT();
        Dm()->PrepararImpressao();
        Dm()->Dados_Config(1);
        DmFsc->FscSAT1->Inicializar();
    }
};

} // namespace

TEST_F(Cancelamento, F5WithAnOpenOrderCancelsItAndSendsNothing)
{
    // Where the open order comes from: a sale still being entered, or an order resent from the
    // pending list that the device may have issued.
    enum TOrigem {
        Digitada, // items entered, no CF-e asked for yet
        SessaoDesconhecida, // a session drawn that the device never answered
        ComChave, // the device issued it and its key is on the order, unfinished
        SessaoEmitida, // the device issued it; only the session reached the order
        SessaoSemResposta, // a session the device cannot answer for
    };
    struct TCaso {
        const char* nome;
        TOrigem origem;
        bool cancelaSemDispositivo;
    };
    for (const TCaso& c : { TCaso { "entered", Digitada, true }, TCaso { "unknown session", SessaoDesconhecida, true },
             TCaso { "key", ComChave, false }, TCaso { "issued session", SessaoEmitida, false },
             TCaso { "session not answered", SessaoSemResposta, false } }) {
        SCOPED_TRACE(c.nome);
        Tela->Memo->clear();
        Dm()->Dados_Pedido(0, 0);
        Dm()->Dados_PedidoItens(0);
        Executa("delete from PEDIDO_ITENS");
        Executa("delete from PEDIDO");
        AtivaSAT();
        gTipoDocFiscal = 2;
        int id = 0;
        if (c.origem == ComChave) {
            id = VendaEmitida();
            Executa(QStringLiteral("update PEDIDO set CONFIRMADA = 'N' where ID = %1").arg(id));
        } else {
            AbreVenda();
            Registra(kEan1);
            id = Dm()->CdsPedidosID->AsInteger();
        }
        if (c.origem == SessaoDesconhecida || c.origem == SessaoSemResposta)
            Executa(QStringLiteral("update PEDIDO set NUMEROSESSAO = 777777 where ID = %1").arg(id));
        if (c.origem == SessaoEmitida) {
            TFscSAT* sat = DmFsc->FscSAT1;
            sat->EnviarDadosVenda(satteste::VendaXml());
            ASSERT_EQ(sat->Resposta().codigoDeRetorno(), 6000);
            Executa(
                QStringLiteral("update PEDIDO set NUMEROSESSAO = %1 where ID = %2").arg(sat->numeroSessao()).arg(id));
        }
        if (c.origem == SessaoSemResposta)
            FDispositivo->Controle("relogio=20261212100000\ncNF=123456\nforcar.ConsultarNumeroSessao=11099\n");
        if (c.origem != Digitada) {
            // A new run of the screen: the order picked from the pending list.
            Dm()->Dados_Pedido(0, 0);
            Dm()->Dados_PedidoItens(0);
            Tela->Memo->clear();
            TModalDriver driver;
            driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) { l->EscolheLinha(); });
            Tela->ReenviarPendentes1->trigger();
            ASSERT_EQ(Dm()->CdsPedidosID->AsInteger(), id);
        }
        const int vendas = ChamadasSAT("EnviarDadosVenda");
        // The device's documents and state; its status, asked before the session is judged, is no
        // document.
        const auto documentos = [this] {
            QByteArrayList d { FDispositivo->Ler(QStringLiteral("estado")),
                FDispositivo->Ler(QStringLiteral("ultima_venda.xml")) };
            for (const QByteArray& linha : FDispositivo->Ler(QStringLiteral("sessoes")).split('\n'))
                if (!linha.contains("|10000|"))
                    d << linha;
            return d;
        };
        const QByteArrayList registros = documentos();

        if (!c.cancelaSemDispositivo)
            FDialogos.ExpectContaining(mtWarning,
                QString::fromUtf8("O pedido não pode ser cancelado sem o documento fiscal: finalize-o com F4"));
        {
            TModalDriver driver;
            Libera(driver);
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(ChamadasSAT("CancelarUltimaVenda"), 0);
        EXPECT_EQ(ChamadasSAT("EnviarDadosVenda"), vendas);
        // Only a session on the order is asked of the device.
        EXPECT_EQ(ChamadasSAT("ConsultarNumeroSessao"), c.origem != Digitada && c.origem != ComChave);
        if (c.cancelaSemDispositivo) {
            EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "S");
            EXPECT_EQ(Conta(QStringLiteral("select IDUSUARIOCANC from PEDIDO where ID = %1").arg(id)), kSupervisor);
            EXPECT_TRUE(Dm()->CdsPedidos->IsEmpty());
            EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
            EXPECT_TRUE(Tela->Memo->toPlainText().isEmpty());
            continue;
        }
        // Refused: the order stays on the screen, for F4 to finish.
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "N");
        EXPECT_TRUE(Valor(QStringLiteral("select IDUSUARIOCANC from PEDIDO where ID = %1").arg(id)).isNull());
        ASSERT_FALSE(Dm()->CdsPedidos->IsEmpty());
        EXPECT_EQ(Dm()->CdsPedidosID->AsInteger(), id);
        EXPECT_FALSE(Tela->Memo->toPlainText().isEmpty());

        // Closing the screen leaves it as it is: no question about cancelling it.
        FDialogos.ExpectContaining(mtWarning, QString::fromUtf8("O pedido não será cancelado: ele continua pendente"));
        EXPECT_TRUE(Tela->FormCloseQuery());
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "N");
        EXPECT_EQ(ChamadasSAT("CancelarUltimaVenda"), 0);
        EXPECT_EQ(ChamadasSAT("EnviarDadosVenda"), vendas);
        EXPECT_EQ(documentos(), registros);
    }
}

TEST_F(Cancelamento, F5WithoutReleaseChangesNothing)
{
    AtivaSAT();
    AbreVenda();
    {
        TModalDriver driver;
        driver.OnNext<TFrmLiberacao>([](TFrmLiberacao* f) { f->reject(); });
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
    }
    EXPECT_EQ(Valor("select CANCELADO from PEDIDO").toString(), "N");
    EXPECT_FALSE(Dm()->CdsPedidos->IsEmpty());
}

TEST_F(Cancelamento, LastCFeCancelledWith07000ReturnsItsStockAndPrintsTheExtract)
{
    AtivaSAT();
    const int id = VendaEmitida();
    ASSERT_FALSE(Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(id)).toString().isEmpty());
    const double estoque = Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble();
    // The sale's money in this terminal's open register, as the closing leaves it; another
    // terminal's register is open too.
    for (const char* caixa : { "002", "001" })
        Executa(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, FECHADO, "
                               "IDEMPRESA, CAIXA, IDOPERADOR) values (gen_id(CAIXA_ID, 1), '2026-12-12', "
                               "'2026-12-12 08:00:00', 50, 2, 'N', 1, '%1', 1)")
                    .arg(QLatin1String(caixa)));
    const int registro = Conta("select max(ID) from CAIXA");
    Executa(QStringLiteral("insert into CAIXA_MOV (ID, ID_CAIXA, DATA_MOV, HISTORICO, ORIGEM, DC, VALOR, IDFUNC, "
                           "IDPEDIDO) values (gen_id(CAIXA_MOV_ID, 1), %1, '2026-12-12', 'VENDA', 'MOVIMENTO', 'C', "
                           "10, 2, %2)")
                .arg(registro)
                .arg(id));
    FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
    {
        TModalDriver driver;
        Libera(driver);
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(ChamadasSAT("CancelarUltimaVenda"), 1);
    EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "S");
    EXPECT_EQ(Conta(QStringLiteral("select IDUSUARIOCANC from PEDIDO where ID = %1").arg(id)), kSupervisor);
    EXPECT_EQ(Conta(QStringLiteral("select STATUS_ABASTEC from PEDIDO where ID = %1").arg(id)), 0);
    EXPECT_DOUBLE_EQ(Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble(), estoque + 2);
    // The sale's 10,00 out of this terminal's till in one debit, and the sale leaves nothing there.
    EXPECT_EQ(Conta(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1 and DC = 'D' and VALOR = 10 "
                                   "and ID_CAIXA = %2")
                        .arg(id)
                        .arg(registro)),
        1);
    EXPECT_EQ(Conta(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1").arg(id)), 2);
    QFile extrato(FPasta.filePath(QStringLiteral("extrato.bin")));
    ASSERT_TRUE(extrato.open(QIODevice::ReadOnly));
    EXPECT_TRUE(extrato.readAll().contains("CANCELAMENTO"));
    extrato.close();
    // The printer is off again, as after a sale: the next extract is a file of its own.
    EXPECT_FALSE(DmFsc->FscPosPrinter1->Ativo());
    DmFsc->FscSAT1->ImprimirExtrato();
    ASSERT_TRUE(extrato.open(QIODevice::ReadOnly));
    const QByteArray seguinte = extrato.readAll();
    extrato.close();
    EXPECT_FALSE(seguinte.isEmpty());
    EXPECT_FALSE(seguinte.contains("CANCELAMENTO"));
    EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
    EXPECT_FALSE(gListaPedidos);

    // Once more: the order is cancelled already, nothing is asked and the device is not asked to
    // cancel.
    FDialogos.Expect(mtWarning, QString::fromUtf8("A última venda já esta cancelada."));
    {
        TModalDriver driver;
        Libera(driver);
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
    }
    EXPECT_EQ(ChamadasSAT("CancelarUltimaVenda"), 1);
}

// The register closed while the sale screen stayed open: the sale's money is in the till and no
// open register of this terminal could give it back, so F5 is refused before the device is asked.
TEST_F(Cancelamento, F5WithNoOpenRegisterToTakeTheSalesMoneyFromSendsNothing)
{
    // The registers and movements of the suite's earlier tests gone.
    Executa("delete from CAIXA_MOV");
    Executa("delete from CAIXA");
    AtivaSAT();
    const int id = VendaEmitida();
    Executa("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, FECHADO, IDEMPRESA, CAIXA, "
            "IDOPERADOR) values (gen_id(CAIXA_ID, 1), '2026-12-12', '2026-12-12 08:00:00', 50, 2, 'S', 1, '001', 1)");
    Executa(QStringLiteral("insert into CAIXA_MOV (ID, ID_CAIXA, DATA_MOV, HISTORICO, ORIGEM, DC, VALOR, IDFUNC, "
                           "IDPEDIDO) values (gen_id(CAIXA_MOV_ID, 1), %1, '2026-12-12', 'VENDA', 'MOVIMENTO', 'C', "
                           "10, 2, %2)")
                .arg(Conta("select max(ID) from CAIXA"))
                .arg(id));
    FDialogos.Expect(mtWarning,
        QString::fromUtf8("Não há caixa aberto neste terminal (caixa 001), e a venda do pedido %1 deixou R$ 10,00 no "
                          "caixa: o cancelamento não teria de onde tirar esse valor. Abra o caixa e cancele de novo. "
                          "Nada foi enviado ao SAT.")
            .arg(id));
    {
        TModalDriver driver;
        Libera(driver);
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(ChamadasSAT("CancelarUltimaVenda"), 0);
    EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "N");
    EXPECT_TRUE(Valor(QStringLiteral("select CANC_PENDENTE from PEDIDO where ID = %1").arg(id)).isNull());
    EXPECT_EQ(Conta(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1").arg(id)), 1);
}

// The same refusal in each fiscal kind: the sale's money is in a till closed since, this terminal has
// no open register, and F5 on the last document is refused before the SAT, the authority or the
// fiscal printer is asked; nothing of the request is written.
TEST_F(Cancelamento, F5WithNoOpenRegisterSendsNothingInEveryKind)
{
    struct TCaso {
        const char* nome;
        int tipo;
        const char* destino;
    };
    for (const TCaso& c : { TCaso { "SAT", cDocSAT, "ao SAT" }, TCaso { "NFC-e", cDocNFCe, "à SEFAZ" },
             TCaso { "ECF", cDocECF, "à impressora" } }) {
        SCOPED_TRACE(c.nome);
        Executa("delete from CAIXA_MOV");
        Executa("delete from CAIXA");
        FFsc.Libera();
        TFscECF* ecf = nullptr;
        int id = 0;
        QByteArray ecfAntes;
        switch (c.tipo) {
        case cDocSAT:
            AtivaSAT();
            id = VendaEmitida();
            break;
        case cDocNFCe:
            FFsc.Instala(CriaDmFsc());
            // Today's issued list holds this note alone.
            Executa("update PEDIDO set DATA_ENTREGA = DATA_ENTREGA - 2");
            Executa(QStringLiteral("insert into PEDIDO (ID, PEDIDO_NUM, IDEMPRESA, CAIXA, CONFIRMADA, CANCELADO, "
                                   "VALOR_TOTAL, DATA_PEDIDO, DATA_ENTREGA, CHAVE_NFE, STATUS_NFE, NUMERO_DOC) values "
                                   "(gen_id(PEDIDO_ID, 1), '1', %1, '001', 'S', 'N', 10, current_date, '%2', "
                                   "'35261212345678000195650010000000451000000451', '100', '000045')")
                        .arg(gIDEmpresa)
                        .arg(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Now())));
            id = Conta("select max(ID) from PEDIDO");
            break;
        case cDocECF:
            FFsc.Instala(CriaDmFsc());
            ecf = PreparaECFVirtual(FPasta.filePath(QStringLiteral("ecf-sem-caixa")));
            Executa(QStringLiteral("insert into PEDIDO (ID, PEDIDO_NUM, IDEMPRESA, CAIXA, CONFIRMADA, CANCELADO, "
                                   "VALOR_TOTAL, DATA_PEDIDO, DATA_ENTREGA, COO) values (gen_id(PEDIDO_ID, 1), '1', "
                                   "%1, '001', 'S', 'N', 10, current_date, current_timestamp, 999990)")
                        .arg(gIDEmpresa));
            id = Conta("select max(ID) from PEDIDO");
            ecfAntes = QByteArray::number(int(ecf->UltimoDocumento().Tipo)) + ' '
                + QByteArray::number(ecf->UltimoDocumento().COOCupom);
            break;
        }
        gTipoDocFiscal = c.tipo;
        Executa("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, FECHADO, IDEMPRESA, "
                "CAIXA, IDOPERADOR) values (gen_id(CAIXA_ID, 1), '2026-12-12', '2026-12-12 08:00:00', 50, 2, 'S', 1, "
                "'001', 1)");
        Executa(QStringLiteral("insert into CAIXA_MOV (ID, ID_CAIXA, DATA_MOV, HISTORICO, ORIGEM, DC, VALOR, IDFUNC, "
                               "IDPEDIDO) values (gen_id(CAIXA_MOV_ID, 1), %1, '2026-12-12', 'VENDA', 'MOVIMENTO', "
                               "'C', 10, 2, %2)")
                    .arg(Conta("select max(ID) from CAIXA"))
                    .arg(id));
        FDialogos.Expect(mtWarning,
            QString::fromUtf8("Não há caixa aberto neste terminal (caixa 001), e a venda do pedido %1 deixou R$ 10,00 "
                              "no caixa: o cancelamento não teria de onde tirar esse valor. Abra o caixa e cancele de "
                              "novo. Nada foi enviado %2.")
                .arg(id)
                .arg(QString::fromUtf8(c.destino)));
        {
            TModalDriver driver;
            Libera(driver);
            if (c.tipo == cDocNFCe)
                driver.OnNext<TFrmNFCeEmitida>([](TFrmNFCeEmitida* l) { l->EscolheLinha(); });
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "N");
        EXPECT_TRUE(Valor(QStringLiteral("select CANC_PENDENTE from PEDIDO where ID = %1").arg(id)).isNull());
        EXPECT_EQ(Conta(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1").arg(id)), 1);
        if (c.tipo == cDocSAT) {
            EXPECT_EQ(ChamadasSAT("CancelarUltimaVenda"), 0);
        }
        if (ecf) {
            EXPECT_EQ(QByteArray::number(int(ecf->UltimoDocumento().Tipo)) + ' '
                    + QByteArray::number(ecf->UltimoDocumento().COOCupom),
                ecfAntes);
        }
        Executa(QStringLiteral("update PEDIDO set CANCELADO = 'S' where ID = %1").arg(id));
    }
}

// A cancellation settled on another terminal than the one where it was asked: the money leaves the
// asking terminal's till, by a debit that names the order (from 10,000,000 on), the till that sold
// and the till it leaves, whole; this terminal's register stays the current one.
TEST_F(Cancelamento, TheDebitLeavesTheAskingTillAndNamesBothTillsWhole)
{
    // The registers and movements of the suite's earlier tests gone.
    Executa("delete from CAIXA_MOV");
    Executa("delete from CAIXA");
    AtivaSAT();
    Executa("alter sequence PEDIDO_ID restart with 9999999");
    const int id = VendaEmitida();
    ASSERT_EQ(id, 10000000);
    Executa(QStringLiteral("update PEDIDO set CAIXA = '002' where ID = %1").arg(id));
    Dm()->ReassinaPedido(id);
    QMap<QString, int> registro;
    for (const char* caixa : { "002", "003", "001" }) {
        Executa(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, FECHADO, "
                               "IDEMPRESA, CAIXA, IDOPERADOR) values (gen_id(CAIXA_ID, 1), '2026-12-12', "
                               "'2026-12-12 08:00:00', 50, 2, 'N', 1, '%1', 1)")
                    .arg(QLatin1String(caixa)));
        registro[QLatin1String(caixa)] = Conta("select max(ID) from CAIXA");
    }
    Executa(QStringLiteral("insert into CAIXA_MOV (ID, ID_CAIXA, DATA_MOV, HISTORICO, ORIGEM, DC, VALOR, IDFUNC, "
                           "IDPEDIDO) values (gen_id(CAIXA_MOV_ID, 1), %1, '2026-12-12', 'VENDA', 'MOVIMENTO', 'C', "
                           "10, 2, %2)")
                .arg(registro.value(QStringLiteral("002")))
                .arg(id));
    const QString chave = Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(id)).toString();
    Dm()->Dados_Caixa_Aberto();
    GravaCancelamentoSAT(id, kSupervisor, chave, 123456, QByteArray(), QStringLiteral("003"));
    EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "S");
    EXPECT_EQ(Valor(QStringLiteral("select ID_CAIXA || '|' || HISTORICO from CAIXA_MOV where IDPEDIDO = %1 and DC = "
                                   "'D'")
                        .arg(id))
                  .toString(),
        QStringLiteral("%1|CANC. CFe: Pedido 10000000 (caixa 002) no caixa 003").arg(registro.value("003")));
    EXPECT_DOUBLE_EQ(
        Valor(QStringLiteral("select VALOR from CAIXA_MOV where IDPEDIDO = %1 and DC = 'D'").arg(id)).toDouble(), 10);
    EXPECT_EQ(Dm()->CdsCaixaCAIXA->AsString(), "001");
    EXPECT_EQ(Dm()->CdsCaixaID->AsInteger(), registro.value(QStringLiteral("001")));
}

// F5 pressed on 002 with 001's device, its record lost (the stock return refused), then 002's
// register closed: 001 settles the request at its next F5, or when its sale screen opens. The money
// leaves 001's open till by a debit that names the closed till where F5 was pressed, and the cashier
// is told so; with no till open on either terminal the cancellation is recorded, no debit is
// written, and the cashier is told that the sale's money left no till and is to be taken out by hand.
TEST_F(Cancelamento, ACancellationSettledAfterTheAskingTillClosedSaysWhereItsMoneyWent)
{
    TDmPelgrum* dm = Dm();
    const TDataSetNotifyEvent regraEstoque = DmProdutos->CdsMovimentoEst->AfterPost;
    int serie = 900004019;
    const struct {
        bool aberto001;
        bool naAbertura; // settled when the sale screen opens, not by F5
    } casos[] = { { true, false }, { false, false }, { true, true }, { false, true } };
    for (const auto [aberto001, naAbertura] : casos) {
        SCOPED_TRACE(aberto001 ? "001's till open" : "no till open");
        SCOPED_TRACE(naAbertura ? "at the opening" : "by F5");
        Executa("delete from CAIXA_MOV");
        Executa("delete from CAIXA");
        dm->PAFECF->gCaixa = QStringLiteral("001");
        AtivaSAT(QByteArray::number(serie++));
        const int id = VendaEmitida();
        QMap<QString, int> registro;
        for (const char* caixa : { "001", "002" }) {
            Executa(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, "
                                   "FECHADO, IDEMPRESA, CAIXA, IDOPERADOR) values (gen_id(CAIXA_ID, 1), '2026-12-12', "
                                   "'2026-12-12 08:00:00', 50, 2, 'N', 1, '%1', 1)")
                        .arg(QLatin1String(caixa)));
            registro[QLatin1String(caixa)] = Conta("select max(ID) from CAIXA");
        }
        Executa(QStringLiteral("insert into CAIXA_MOV (ID, ID_CAIXA, DATA_MOV, HISTORICO, ORIGEM, DC, VALOR, IDFUNC, "
                               "IDPEDIDO) values (gen_id(CAIXA_MOV_ID, 1), %1, '2026-12-12', 'VENDA', 'MOVIMENTO', "
                               "'C', 10, 2, %2)")
                    .arg(registro.value(QStringLiteral("001")))
                    .arg(id));

        dm->PAFECF->gCaixa = QStringLiteral("002");
        DmProdutos->CdsMovimentoEst->AfterPost = [](TDataSet*) { throw Exception(QStringLiteral("DISCO CHEIO")); };
        FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes)
            .ExpectContaining(mtCustom, QStringLiteral("mas o cancelamento não foi gravado no pedido %1").arg(id));
        {
            TModalDriver driver;
            Libera(driver);
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        DmProdutos->CdsMovimentoEst->AfterPost = regraEstoque;
        ASSERT_EQ(FDialogos.Pending(), 0);
        ASSERT_EQ(Valor(QStringLiteral("select CAIXA_CANC from PEDIDO where ID = %1").arg(id)).toString(), "002");
        Executa(aberto001 ? QStringLiteral("update CAIXA set FECHADO = 'S' where CAIXA = '002'")
                          : QStringLiteral("update CAIXA set FECHADO = 'S'"));

        dm->PAFECF->gCaixa = QStringLiteral("001");
        const QString caixa = aberto001
            ? QString::fromUtf8("O cancelamento foi gravado no pedido, com o estoque e o caixa. O caixa 002, onde o "
                                "cancelamento foi pedido, está fechado: os R$ 10,00 da venda saíram do caixa 001, "
                                "deste terminal.")
            : QString::fromUtf8("O cancelamento foi gravado no pedido, com o estoque, mas os R$ 10,00 da venda não "
                                "saíram de caixa nenhum: o caixa 002, onde o cancelamento foi pedido, e o caixa 001, "
                                "deste terminal, estão fechados. Retire esse valor do caixa à mão.");
        FDialogos.ExpectContaining(
            mtInformation, QStringLiteral("O SAT já havia cancelado a venda do pedido %1").arg(id));
        const qsizetype antes = FDialogos.Records().size();
        if (naAbertura)
            Tela->FormShow();
        else {
            TModalDriver driver;
            Libera(driver);
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        ASSERT_EQ(FDialogos.Records().size(), antes + 1);
        EXPECT_TRUE(FDialogos.Records().last().Text.endsWith(QStringLiteral("\r\n") + caixa))
            << FDialogos.Records().last().Text.toStdString();
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "S");
        EXPECT_EQ(Valor(QStringLiteral("select list(ID_CAIXA || '|' || HISTORICO || '|' || cast(VALOR as integer)) "
                                       "from CAIXA_MOV where IDPEDIDO = %1 and DC = 'D'")
                            .arg(id))
                      .toString(),
            aberto001 ? QStringLiteral("%1|CANC. CFe: Pedido %2 (caixa 001) F5 no caixa 002 fechado|10")
                            .arg(registro.value(QStringLiteral("001")))
                            .arg(id)
                      : QString());
        EXPECT_EQ(Conta("select count(*) from CAIXA_MOV where DC = 'D'"), aberto001 ? 1 : 0);
        FFsc.Libera();
    }
}

// A cancellation settled by the next F5 after another sale prints the cancelled sale as the books
// keep it, and the component holds the later sale again afterwards: the last extract printed again
// is sale 2's. With the cancelled sale's stored answer gone, nothing is printed (no other sale's
// extract either) and the cashier is told so.
TEST_F(Cancelamento, TheExtractOfACancellationSettledLaterIsTheCancelledSalesOrNone)
{
    const TDataSetNotifyEvent regraEstoque = DmProdutos->CdsMovimentoEst->AfterPost;
    const QString arquivo = FPasta.filePath(QStringLiteral("extrato.bin"));
    const auto extrato = [&arquivo] {
        QFile f(arquivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    int serie = 900004019;
    for (const bool guardada : { true, false }) {
        SCOPED_TRACE(guardada ? "stored" : "stored answer deleted");
        AtivaSAT(QByteArray::number(serie++));
        const int venda1 = VendaEmitida();
        const QString chave1 = SomenteNumeros(
            Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(venda1)).toString());
        ASSERT_EQ(chave1.size(), 44);
        DmProdutos->CdsMovimentoEst->AfterPost = [](TDataSet*) { throw Exception(QStringLiteral("DISCO CHEIO")); };
        FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes)
            .ExpectContaining(mtCustom, QStringLiteral("mas o cancelamento não foi gravado no pedido %1").arg(venda1));
        {
            TModalDriver driver;
            Libera(driver);
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        DmProdutos->CdsMovimentoEst->AfterPost = regraEstoque;
        ASSERT_EQ(FDialogos.Pending(), 0);
        ASSERT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(venda1)).toString(), "N");

        const int venda2 = VendaEmitida();
        const QString chave2 = SomenteNumeros(
            Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(venda2)).toString());
        ASSERT_EQ(chave2.size(), 44);
        ASSERT_EQ(SomenteNumeros(DmFsc->FscSAT1->CFe()->infCFe.ID), chave2);
        if (!guardada)
            Executa(QStringLiteral("delete from NFE_XML where CHAVE_NFE = '%1'").arg(chave1));
        QFile::remove(arquivo);
        FDialogos.ExpectContaining(
            mtInformation, QStringLiteral("O SAT já havia cancelado a venda do pedido %1").arg(venda1));
        if (!guardada)
            FDialogos.Expect(mtWarning,
                QString::fromUtf8("O extrato do cancelamento não foi impresso: o CF-e %1 da venda cancelada (chave %2) "
                                  "não está guardado no banco de dados ou não pôde ser lido.")
                    .arg(chave1.mid(31, 6).toInt())
                    .arg(chave1));
        {
            TModalDriver driver;
            Libera(driver);
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(venda1)).toString(), "S");
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(venda2)).toString(), "N");
        const QByteArray cancelamento = extrato();
        if (guardada) {
            EXPECT_TRUE(cancelamento.contains("CANCELAMENTO"));
            EXPECT_TRUE(cancelamento.contains(chave1.toLatin1()));
        } else
            EXPECT_TRUE(cancelamento.isEmpty()) << cancelamento.toStdString();
        EXPECT_FALSE(cancelamento.contains(chave2.toLatin1()));

        // The last sale's extract again: sale 2's, whichever CF-e the cancellation's print lent.
        QFile::remove(arquivo);
        DmFsc->FscSAT1->ImprimirExtrato();
        const QByteArray seguinte = extrato();
        EXPECT_TRUE(seguinte.contains(chave2.toLatin1()));
        EXPECT_FALSE(seguinte.contains(chave1.toLatin1()));
        EXPECT_FALSE(seguinte.contains("CANCELAMENTO"));
        FFsc.Libera();
    }
}

// The device cancelled a sale and the books lost the record; at the next opening the device cannot
// answer for the request's session. Its cancellation CF-e is the one the request stands for, not a
// sale of a database put back from a copy: the opening tells that the device could not be asked,
// and nothing of a restored copy. Whether the request is found by this terminal's name (a request
// of an earlier version, without the device's serial) or by the device it went to (another
// terminal's sale).
TEST_F(Cancelamento, ARequestTheDeviceCouldNotAnswerAtTheOpeningIsNoCFeOfARestoredCopy)
{
    TDmPelgrum* dm = Dm();
    const TDataSetNotifyEvent regraEstoque = DmProdutos->CdsMovimentoEst->AfterPost;
    int serie = 900004019;
    for (const bool outroTerminal : { false, true }) {
        SCOPED_TRACE(outroTerminal ? "another terminal's sale, by the device's serial" : "this terminal's name");
        Executa("delete from CAIXA_MOV");
        Executa("delete from CAIXA");
        const QByteArray numeroSerie = QByteArray::number(serie++);
        AtivaSAT(numeroSerie);
        const int id = VendaEmitida();
        DmProdutos->CdsMovimentoEst->AfterPost = [](TDataSet*) { throw Exception(QStringLiteral("DISCO CHEIO")); };
        FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes)
            .ExpectContaining(mtCustom, QStringLiteral("mas o cancelamento não foi gravado no pedido %1").arg(id));
        {
            TModalDriver driver;
            Libera(driver);
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        DmProdutos->CdsMovimentoEst->AfterPost = regraEstoque;
        ASSERT_EQ(FDialogos.Pending(), 0);
        ASSERT_EQ(ChamadasSAT("CancelarUltimaVenda"), 1);
        Executa(outroTerminal
                ? QStringLiteral("update PEDIDO set CAIXA = '002', CAIXA_CANC = '002' where ID = %1").arg(id)
                : QStringLiteral("update PEDIDO set SERIE_CANC = null where ID = %1").arg(id));
        dm->ReassinaPedido(id);
        FDispositivo->Controle(
            "relogio=20261212100000\ncNF=123456\nnserieSAT=" + numeroSerie + "\nforcar.ConsultarNumeroSessao=11099\n");

        FDialogos.ExpectContaining(
            mtWarning, QStringLiteral("Não foi possível saber do SAT se a venda do pedido %1 foi cancelada").arg(id));
        Tela->FormShow();
        EXPECT_EQ(FDialogos.Pending(), 0);
        for (const auto& r : FDialogos.Records())
            EXPECT_FALSE(r.Text.contains(QStringLiteral("restaurado de uma cópia antiga"))) << r.Text.toStdString();
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "N");
        EXPECT_FALSE(Valor(QStringLiteral("select CANC_PENDENTE from PEDIDO where ID = %1").arg(id)).isNull());
        Executa(QStringLiteral("update PEDIDO set CANC_PENDENTE = null, CANCELADO = 'S' where ID = %1").arg(id));
        FFsc.Libera();
    }
}

TEST_F(Cancelamento, AnotherAnswerOrNoQuestionConfirmedChangesNothing)
{
    struct TCaso {
        const char* controle; // forced device answer; empty: the operator says No
        bool pergunta;
    };
    int serie = 900004019;
    for (const TCaso& c : { TCaso { "forcar.CancelarUltimaVenda=07007\n", true },
             TCaso { "forcar.CancelarUltimaVenda=07099\n", true }, TCaso { "", false } }) {
        SCOPED_TRACE(c.controle);
        // A device of its own each time: its first sale's key is another.
        const QByteArray numeroDeSerie = QByteArray::number(serie++);
        AtivaSAT(numeroDeSerie);
        const int id = VendaEmitida();
        FDispositivo->Controle(
            QByteArray("relogio=20261212100000\ncNF=123456\nnserieSAT=") + numeroDeSerie + "\n" + c.controle);
        const double estoque = Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble();
        FDialogos.ExpectContaining(
            mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", c.pergunta ? mbYes : mbNo);
        if (c.pergunta)
            FDialogos.ExpectContaining(mtWarning, QStringLiteral("Messagem do retorno: "));
        {
            TModalDriver driver;
            Libera(driver);
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "N");
        EXPECT_TRUE(Valor(QStringLiteral("select IDUSUARIOCANC from PEDIDO where ID = %1").arg(id)).isNull());
        EXPECT_DOUBLE_EQ(Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble(), estoque);
        EXPECT_TRUE(Dm()->CdsPedidos->IsEmpty());
        FFsc.Libera();
    }
}

// The device cancels and the books cannot record it (the stock return refused, or the order's save,
// whose failure was shown already): the cashier is told which order lacks the cancellation, the
// order keeps its request, and the next F5 records the device's cancellation whole without asking
// the device to cancel again.
TEST_F(Cancelamento, CancellationTheBooksCouldNotRecordIsToldAndRecordedByTheNextF5)
{
    TDmPelgrum* dm = Dm();
    const TDataSetNotifyEvent regraPedido = dm->CdsPedidos->BeforePost;
    const TDataSetNotifyEvent regraEstoque = DmProdutos->CdsMovimentoEst->AfterPost;
    int serie = 900004019;
    for (const bool naGravacaoDoPedido : { false, true }) {
        SCOPED_TRACE(naGravacaoDoPedido ? "the order's save" : "the stock return");
        AtivaSAT(QByteArray::number(serie++));
        const int id = VendaEmitida();
        const double estoque = Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble();
        auto coluna = [this, id](const char* nome) {
            return Valor(QStringLiteral("select %1 from PEDIDO where ID = %2").arg(QLatin1String(nome)).arg(id))
                .toString()
                .trimmed();
        };
        FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
        if (naGravacaoDoPedido) {
            dm->CdsPedidos->BeforePost = [dm, regraPedido](TDataSet* d) {
                if (dm->CdsPedidosCANCELADO->AsString() == QLatin1String("S"))
                    throw Exception(QStringLiteral("DISCO CHEIO"));
                if (regraPedido)
                    regraPedido(d);
            };
            FDialogos.Expect(mtCustom, "DISCO CHEIO");
        } else
            DmProdutos->CdsMovimentoEst->AfterPost = [](TDataSet*) { throw Exception(QStringLiteral("DISCO CHEIO")); };
        // An abort's reason was shown by itself; any other is said with the notice.
        FDialogos.ExpectContaining(mtCustom,
            QStringLiteral("mas o cancelamento não foi gravado no pedido %1").arg(id)
                + (naGravacaoDoPedido
                        ? QStringLiteral(".\r\n")
                        : QStringLiteral(": Não foi possível devolver o estoque do pedido %1: DISCO CHEIO\r\n").arg(id))
                + QStringLiteral("Ele será gravado quando a tela de venda abrir de novo ou no próximo F5 sem venda "
                                 "aberta."));
        {
            TModalDriver driver;
            Libera(driver);
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        dm->CdsPedidos->BeforePost = regraPedido;
        DmProdutos->CdsMovimentoEst->AfterPost = regraEstoque;
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(ChamadasSAT("CancelarUltimaVenda"), 1);
        EXPECT_EQ(coluna("CANCELADO"), "N");
        EXPECT_EQ(coluna("CANC_PENDENTE"), QString::number(kSupervisor));
        EXPECT_TRUE(coluna("CHAVE_CANC").isEmpty());
        EXPECT_DOUBLE_EQ(Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble(), estoque);

        // The device's cancellation is recorded and told; nothing else is asked or sent.
        FDialogos.ExpectContaining(
            mtInformation, QStringLiteral("O SAT já havia cancelado a venda do pedido %1").arg(id));
        {
            TModalDriver driver;
            Libera(driver);
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(ChamadasSAT("CancelarUltimaVenda"), 1);
        EXPECT_EQ(coluna("CANCELADO"), "S");
        EXPECT_EQ(coluna("IDUSUARIOCANC").toInt(), kSupervisor);
        EXPECT_TRUE(coluna("CANC_PENDENTE").isEmpty());
        EXPECT_EQ(coluna("CHAVE_CANC").size(), 44);
        EXPECT_DOUBLE_EQ(Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble(), estoque + 2);
        FFsc.Libera();
    }
}

// A new run: the component holds no sale any more; the device still does. F5 cancels the device's
// last sale from the device's answer stored with its order; without it, the cashier is told and
// nothing is sent.
TEST_F(Cancelamento, AfterARestartF5CancelsTheDevicesLastSaleFromItsStoredAnswer)
{
    int serie = 900004019;
    for (const bool guardado : { true, false }) {
        SCOPED_TRACE(guardado ? "stored" : "not stored");
        AtivaSAT(QByteArray::number(serie++));
        const int id = VendaEmitida();
        const QString chave = Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(id)).toString();
        if (!guardado)
            Executa("delete from NFE_XML");
        ComponenteNovo();
        ASSERT_TRUE(DmFsc->FscSAT1->CFe()->infCFe.ID.isEmpty());
        const double estoque = Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble();
        if (guardado)
            FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
        else
            FDialogos.ExpectContaining(mtWarning,
                QString::fromUtf8("O CF-e 1 da última venda do SAT (pedido %1, chave %2) não está guardado no banco de "
                                  "dados: o cancelamento não foi enviado ao SAT.")
                    .arg(id)
                    .arg(chave));
        {
            TModalDriver driver;
            Libera(driver);
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(ChamadasSAT("CancelarUltimaVenda"), guardado ? 1 : 0);
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(),
            guardado ? "S" : "N");
        EXPECT_DOUBLE_EQ(
            Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble(), estoque + (guardado ? 2 : 0));
        EXPECT_EQ(FDispositivo->Ler(QStringLiteral("ultima_venda.xml")).isEmpty(), guardado);
        FFsc.Libera();
    }
}

// An order that is cancelled, or a sale holding its CF-e, left in the order datasets (as a
// cancellation recorded on it leaves them) is no open sale: the data module refuses it an item,
// F2 opens a new order, and an item typed opens one too. Nothing goes onto the settled order.
TEST_F(Cancelamento, ASettledOrderLeftInTheDatasetsTakesNoItem)
{
    AtivaSAT();
    gTipoDocFiscal = 2;
    TDmPelgrum* dm = Dm();
    const struct {
        const char* nome;
        const char* colunas;
        const char* motivo;
    } casos[] = {
        { "cancelled", "CANCELADO = 'S'", "está cancelado" },
        { "issued", "CONFIRMADA = 'S', CHAVE_NFE = '35261244555666000199599000040190000011234561'",
            "já foi finalizado" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        AbreVenda();
        Registra(kEan1);
        const int encerrado = dm->CdsPedidosID->AsInteger();
        Executa(QStringLiteral("update PEDIDO set %1 where ID = %2").arg(QLatin1String(c.colunas)).arg(encerrado));
        const auto carrega = [dm, encerrado] {
            dm->Dados_Pedido(encerrado, 0);
            dm->Dados_PedidoItens(encerrado);
        };
        carrega();
        ASSERT_TRUE(DmProdutos->Dados_Produto(kEan2));
        FDialogos.ExpectContaining(mtWarning, QString::fromUtf8(c.motivo));
        EXPECT_FALSE(dm->InsereItemCupom(1, 0, 0, false));
        EXPECT_EQ(FDialogos.Pending(), 0);

        AbreVenda();
        const int nova = dm->CdsPedidosID->AsInteger();
        EXPECT_GT(nova, encerrado);
        Registra(kEan2);
        EXPECT_EQ(Conta(QStringLiteral("select count(*) from PEDIDO_ITENS where IDPEDIDO = %1").arg(nova)), 1);

        carrega();
        {
            TModalDriver driver;
            driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
            Registra(kEan2);
        }
        EXPECT_GT(dm->CdsPedidosID->AsInteger(), nova);
        EXPECT_EQ(Conta(QStringLiteral("select count(*) from PEDIDO_ITENS where IDPEDIDO = %1").arg(encerrado)), 1);
        EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS i join PEDIDO p on p.ID = i.IDPEDIDO where p.ID = "
                      + QString::number(dm->CdsPedidosID->AsInteger())),
            1);
        Tela->LimpaTelaVenda();
    }
}

// An order settled by another road while the screen or the pending list still showed it is no sale
// to finish: F4 refuses the cancelled order on the screen before the payments, and the pending list
// refuses an order cancelled or issued after the list was read. Nothing goes to the device, and the
// order stays as the other road left it.
TEST_F(Cancelamento, AnOrderSettledByAnotherRoadIsNeitherClosedNorResent)
{
    AtivaSAT();
    gTipoDocFiscal = 2;
    TDmPelgrum* dm = Dm();
    {
        SCOPED_TRACE("F4");
        AbreVenda();
        Registra(kEan1);
        const int id = dm->CdsPedidosID->AsInteger();
        Executa(QStringLiteral("update PEDIDO set CANCELADO = 'S' where ID = %1").arg(id));
        dm->Dados_Pedido(id, 0);
        QString barra;
        {
            TModalDriver driver;
            driver.OnNext<TFrmMensageemProd>([&barra](TFrmMensageemProd* m) {
                barra = m->PnMensagem->text();
                m->reject();
            });
            RunGuarded([this] { Tela->ActFechamentoCupomExecute(); });
        }
        EXPECT_EQ(barra, QString::fromUtf8("O pedido %1 está cancelado: não há venda para finalizar.").arg(id));
        EXPECT_TRUE(dm->CdsPedidos->IsEmpty());
        EXPECT_EQ(Conta(QStringLiteral("select count(*) from PEDIDO_FORMAPAG where IDPEDIDO = %1").arg(id)), 0);
        EXPECT_EQ(Valor(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(id)).toString(), "N");
        EXPECT_EQ(ChamadasSAT("EnviarDadosVenda"), 0);
    }
    const struct {
        const char* nome;
        const char* colunas;
        const char* motivo;
    } casos[] = {
        { "cancelled", "CANCELADO = 'S'", "está cancelado e não pode ser reenviado." },
        { "issued", "CONFIRMADA = 'S', CHAVE_NFE = '35261244555666000199599000040190000011234561'",
            "já foi finalizado com o seu documento fiscal e não pode ser reenviado." },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        AbreVenda();
        Registra(kEan1);
        const int id = dm->CdsPedidosID->AsInteger();
        Tela->LimpaTelaVenda();
        FDialogos.ExpectContaining(mtWarning, QString::fromUtf8(c.motivo));
        {
            TModalDriver driver;
            driver.OnNext<TFrmNFCePendente>([this, &c, id](TFrmNFCePendente* l) {
                // Settled elsewhere while the cashier reads the list.
                Executa(QStringLiteral("update PEDIDO set %1 where ID = %2").arg(QLatin1String(c.colunas)).arg(id));
                l->EscolheLinha();
            });
            RunGuarded([this] { Tela->ReenviarPendentes1->trigger(); });
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_TRUE(dm->CdsPedidos->IsEmpty());
        EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
        EXPECT_EQ(Conta(QStringLiteral("select count(*) from PEDIDO_FORMAPAG where IDPEDIDO = %1").arg(id)), 0);
        EXPECT_EQ(ChamadasSAT("EnviarDadosVenda"), 0);
        EXPECT_EQ(ChamadasSAT("ConsultarNumeroSessao"), 0);
        Executa(QStringLiteral("update PEDIDO set CANCELADO = 'S' where ID = %1").arg(id));
    }
}

TEST_F(Cancelamento, TheDeviceCancelsThisTerminalsSaleNotTheHighestOrder)
{
    AtivaSAT();
    const int nosso = VendaEmitida();
    // Another terminal issued a CF-e afterwards: its order has the highest id.
    Executa("insert into PEDIDO (ID, CAIXA, CANCELADO, CONFIRMADA, CHAVE_NFE, CODIGOSEFAZ, NUMEROSESSAO) values "
            "(50, '002', 'N', 'S', '35261244555666000199599000040190000021234561', 0, 4242)");
    FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
    {
        TModalDriver driver;
        Libera(driver);
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
    }
    EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(nosso)).toString(), "S");
    EXPECT_EQ(Valor("select CANCELADO from PEDIDO where ID = 50").toString(), "N");

    // Without the component's sale, this terminal's last document is the one checked.
    EXPECT_EQ(Dm()->RetornaUltimaVenda(), nosso);
    Dm()->PAFECF->gCaixa = QStringLiteral("002");
    EXPECT_EQ(Dm()->RetornaUltimaVenda(), 50);
    Dm()->PAFECF->gCaixa = QStringLiteral("003");
    EXPECT_EQ(Dm()->RetornaUltimaVenda(), 0);
}

// ---- F6

class CancelamentoItem : public CancelamentoTeste {
protected:
    // Items 1 (5.00), 2 (8.00) and 3 (2 x 5.00).
    void TresItens()
    {
        AbreVenda();
        Registra(kEan1);
        Registra(kEan2);
        Registra(QStringLiteral("2X") + kEan1);
        ASSERT_EQ(Conta("select count(*) from PEDIDO_ITENS"), 3);
    }

    void CancelaItem(const QString& numero)
    {
        TModalDriver driver;
        Libera(driver);
        Responde(driver, numero);
        RunGuarded([this] { Tela->ActCancelarItemExecute(); });
    }

    QList<double> Carga()
    {
        QList<double> v;
        for (const char* c : { "VALOR_CARGA_TRIB", "VAL_CARGA_FED", "VAL_CARGA_EST", "VAL_CARGA_MUN" })
            v << std::round(Valor(QStringLiteral("select %1 from PEDIDO").arg(QLatin1String(c))).toDouble() * 100)
                    / 100;
        return v;
    }
};

TEST_F(CancelamentoItem, BurdenOfTheOtherItemsRemainsInTheElectronicKinds)
{
    TresItens();
    // Shares: item 1 0.50 / 0.25 / 0.05; item 2 0.96 / 0.48 / 0.16; item 3 1.00 / 0.50 / 0.10.
    EXPECT_EQ(Carga(), (QList<double> { 4.00, 2.46, 1.23, 0.31 }));
    CancelaItem(QStringLiteral("2"));
    EXPECT_EQ(Valor("select CANCELADO from PEDIDO_ITENS where NUM_ITEM = 2").toString(), "S");
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS where CANCELADO = 'S'"), 1);
    EXPECT_EQ(Carga(), (QList<double> { 2.40, 1.50, 0.75, 0.15 }));
    EXPECT_TRUE(Tela->Memo->toPlainText().endsWith("Item cancelado: 002"));
    EXPECT_EQ(Tela->EdtTotalCupom->text(), "15,00");

    // The same item again: refused, its burden is not taken twice.
    FDialogos.Expect(mtWarning, QString::fromUtf8("O item 002 já esta cancelado!"));
    CancelaItem(QStringLiteral("2"));
    EXPECT_EQ(Carga(), (QList<double> { 2.40, 1.50, 0.75, 0.15 }));

    // A number no item has changes nothing.
    CancelaItem(QStringLiteral("9"));
    EXPECT_EQ(Carga(), (QList<double> { 2.40, 1.50, 0.75, 0.15 }));
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS where CANCELADO = 'S'"), 1);
}

TEST_F(CancelamentoItem, RefusalsBeforeAnythingChanges)
{
    // Codes still queued: the red bar, no release asked.
    AbreVenda();
    Registra(kEan1);
    Tela->EnfileiraCodigo(kEan2, false);
    {
        QString texto;
        TModalDriver driver;
        driver.OnNext<TFrmMensageemProd>([&texto](TFrmMensageemProd* m) {
            texto = m->PnMensagem->text();
            m->reject();
        });
        RunGuarded([this] { Tela->ActCancelarItemExecute(); });
        EXPECT_EQ(texto, "Aguarde o registro de todos os itens!");
    }
    Tela->CdsListaProd->EmptyDataSet();

    for (const char* numero : { "abc", "", "1.5", "2x" }) {
        SCOPED_TRACE(numero);
        FDialogos.Expect(mtWarning, QString::fromUtf8("Numero do Item inválido!"));
        CancelaItem(QLatin1String(numero));
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
    {
        TModalDriver driver;
        Libera(driver);
        Responde(driver, QStringLiteral("1"), true);
        RunGuarded([this] { Tela->ActCancelarItemExecute(); });
    }
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS where CANCELADO = 'S'"), 0);

    Dm()->Dados_Pedido(0, 0);
    FDialogos.Expect(mtWarning, QString::fromUtf8("Não há documento em aberto no ECF!"));
    {
        TModalDriver driver;
        Libera(driver);
        RunGuarded([this] { Tela->ActCancelarItemExecute(); });
    }
}

TEST_F(CancelamentoItem, OnlyTheCancelledItemsDispensingIsSelected)
{
    const int id = NovoPedido();
    for (const char* linha : { "1, 1, 7", "2, 2, null", "3, 3, 9" })
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, NUM_ITEM, ID_ABASTECIMENTO, IDPEDIDO, CANCELADO) values "
                               "(%1, %2, 'N')")
                    .arg(QLatin1String(linha))
                    .arg(id));
    EXPECT_EQ(Dm()->AbastecimentosDoPedido(id, 3), (QList<int> { 9 }));
    EXPECT_EQ(Dm()->AbastecimentosDoPedido(id, 2), (QList<int> {}));
    EXPECT_EQ(Dm()->AbastecimentosDoPedido(id, 0), (QList<int> { 7, 9 }));
    EXPECT_EQ(Dm()->AbastecimentosDoPedido(id + 1, 0), (QList<int> {}));
}

// A fuel sale: the dispensings an item or the open order gives back when cancelled.
class CancelamentoAbastecimento : public CancelamentoItem {
protected:
    void SetUp() override
    {
        CancelamentoItem::SetUp();
        FPosto.Cria();
    }
    void TearDown() override
    {
        FPosto.Libera();
        CancelamentoItem::TearDown();
    }
    // Dispensing id, sold on item NUM_ITEM of the open order.
    void Vendido(int id, int item)
    {
        Executa(QStringLiteral("insert into ABASTECIMENTOS (ID, STATUS_ABASTEC) values (%1, 4)").arg(id));
        Executa(QStringLiteral("update PEDIDO_ITENS set ID_ABASTECIMENTO = %1 where NUM_ITEM = %2").arg(id).arg(item));
    }
    int Situacao(int id)
    {
        return Conta(QStringLiteral("select STATUS_ABASTEC from ABASTECIMENTOS where ID = %1").arg(id));
    }
    void F5()
    {
        TModalDriver driver;
        Libera(driver);
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
    }

    TModuloTeste<TDmPosto> FPosto { DmPosto };
};

// Another terminal holds a dispensing's row: F6 of its item and F5 of the open order wait a
// bounded time, say why in plain words and store nothing; the sale stays on show and, once the row
// is free, the same keys finish.
TEST_F(CancelamentoAbastecimento, ADispensingHeldElsewhereEndsF6AndF5InTimeWithTheSaleKept)
{
    TresItens();
    const int pedido = Dm()->CdsPedidosID->AsInteger();
    Vendido(71, 2);
    Vendido(72, 3);
    const QList<double> carga = Carga();
    const QString conflito = QString::fromUtf8(
        "Outro terminal está gravando os mesmos registros e não os liberou a tempo; nada desta operação foi gravado.");
    const auto mantida = [&] {
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS where CANCELADO = 'S'"), 0);
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(pedido)).toString(), "N");
        EXPECT_EQ(Carga(), carga);
        EXPECT_EQ(Situacao(71), 4);
        EXPECT_EQ(Situacao(72), 4);
        ASSERT_FALSE(Dm()->CdsPedidos->IsEmpty());
        EXPECT_EQ(Dm()->CdsPedidosID->AsInteger(), pedido);
        EXPECT_EQ(Dm()->CdsPedidosCANCELADO->AsString(), "N");
        EXPECT_EQ(Dm()->CdsPedidoItens->RecordCount(), 3);
        EXPECT_FALSE(Tela->Memo->toPlainText().contains(QStringLiteral("Item cancelado")));
        EXPECT_EQ(Tela->EdtTotalCupom->text(), "23,00");
    };
    {
        TLinhaPresa presa(
            Banco(), QStringLiteral("update ABASTECIMENTOS set STATUS_ABASTEC = STATUS_ABASTEC where ID = 71"));
        FDialogos.ExpectContaining(mtCustom, conflito);
        CancelaItem(QStringLiteral("2"));
        {
            SCOPED_TRACE("F6");
            mantida();
        }
        FDialogos.ExpectContaining(mtCustom, conflito);
        F5();
        {
            SCOPED_TRACE("F5");
            mantida();
        }
    }
    CancelaItem(QStringLiteral("2"));
    EXPECT_EQ(Valor("select CANCELADO from PEDIDO_ITENS where NUM_ITEM = 2").toString(), "S");
    EXPECT_EQ(Situacao(71), 1);
    EXPECT_EQ(Situacao(72), 4);
    EXPECT_EQ(Carga(), (QList<double> { 2.40, 1.50, 0.75, 0.15 }));
    EXPECT_TRUE(Tela->Memo->toPlainText().endsWith("Item cancelado: 002"));
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(pedido)).toString(), "S");
    EXPECT_EQ(Situacao(72), 1);
    EXPECT_TRUE(Dm()->CdsPedidos->IsEmpty());
}

// The database refuses the give-back of a dispensing with an error of its own, no row held: F6 of
// its item and F5 of the open order store nothing and the cashier reads why in Portuguese, the
// engine's words only as the detail; the sale stays on show.
TEST_F(CancelamentoAbastecimento, AnEngineErrorEndsF6AndF5InPortugueseWithTheEnginesWordsAsTheDetail)
{
    TresItens();
    const int pedido = Dm()->CdsPedidosID->AsInteger();
    Vendido(73, 2);
    Executa(QStringLiteral("create exception E_TESTE_DESISTENCIA 'devolucao recusada'"));
    Executa(QStringLiteral("create trigger T_TESTE_DESISTENCIA on transaction commit as begin "
                           "if (exists(select 1 from ABASTECIMENTOS where ID = 73 and STATUS_ABASTEC = 1)) then "
                           "exception E_TESTE_DESISTENCIA; end"));
    // Gone whatever the test's end: the other tests of this database commit too.
    const auto desfaz = qScopeGuard([this] {
        Executa(QStringLiteral("drop trigger T_TESTE_DESISTENCIA"));
        Executa(QStringLiteral("drop exception E_TESTE_DESISTENCIA"));
    });
    const QString recusa
        = QString::fromUtf8("O banco de dados recusou a gravação; nada desta operação foi gravado.\r\nDetalhe: ");
    for (const char* tecla : { "F6", "F5" }) {
        SCOPED_TRACE(tecla);
        const qsizetype antes = FDialogos.Records().size();
        FDialogos.ExpectContaining(mtCustom, recusa);
        if (QLatin1String(tecla) == QLatin1String("F6"))
            CancelaItem(QStringLiteral("2"));
        else
            F5();
        EXPECT_EQ(FDialogos.Pending(), 0);
        ASSERT_EQ(FDialogos.Records().size(), antes + 1);
        const QString texto = FDialogos.Records().last().Text;
        EXPECT_TRUE(texto.startsWith(recusa)) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("devolucao recusada"))) << texto.toStdString();
        EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS where CANCELADO = 'S'"), 0);
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(pedido)).toString(), "N");
        EXPECT_EQ(Situacao(73), 4);
        ASSERT_FALSE(Dm()->CdsPedidos->IsEmpty());
        EXPECT_EQ(Dm()->CdsPedidosID->AsInteger(), pedido);
        EXPECT_EQ(Dm()->CdsPedidoItens->RecordCount(), 3);
        EXPECT_EQ(Tela->EdtTotalCupom->text(), "23,00");
    }
}

// Kind 0 against the virtual fiscal printer: the order's total burden holds the federal share
// only, and the printer cancels the item too.
class CancelamentoItemECF : public CancelamentoItem {
protected:
    void SetUp() override
    {
        CancelamentoItem::SetUp();
        Executa("delete from CONTROLEDOCECF");
        FFsc.Instala(CriaDmFsc());
        ECF = PreparaECFVirtual(FPasta.filePath(QStringLiteral("ecf")));
    }

    TFscECF* ECF = nullptr;
};

TEST_F(CancelamentoItemECF, BurdenOfTheOtherItemsRemainsOnThePrinter)
{
    TresItens();
    EXPECT_EQ(Carga(), (QList<double> { 2.46, 2.46, 1.23, 0.31 }));
    CancelaItem(QStringLiteral("2"));
    EXPECT_EQ(Carga(), (QList<double> { 1.50, 1.50, 0.75, 0.15 }));
    EXPECT_EQ(Valor("select CANCELADO from PEDIDO_ITENS where NUM_ITEM = 2").toString(), "S");
    EXPECT_DOUBLE_EQ(ECF->SubTotal(), 15.0);
}

TEST_F(CancelamentoItemECF, F5CancelsTheOpenReceiptOnThePrinterAndTheOrder)
{
    AbreVenda();
    Registra(kEan1);
    const int id = Dm()->CdsPedidosID->AsInteger();
    ASSERT_EQ(ECF->Estado(), TFscECFEstado::estVenda);
    // No at the question: the receipt stays open.
    FDialogos.Expect(mtConfirmation, "Confirma o Cancelamento do documento?", mbNo);
    {
        TModalDriver driver;
        Libera(driver);
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
    }
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estVenda);
    EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "N");

    FDialogos.Expect(mtConfirmation, "Confirma o Cancelamento do documento?", mbYes);
    {
        TModalDriver driver;
        Libera(driver);
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "S");
    EXPECT_EQ(Conta(QStringLiteral("select IDUSUARIOCANC from PEDIDO where ID = %1").arg(id)), kSupervisor);
    EXPECT_TRUE(Dm()->CdsPedidos->IsEmpty());
    EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");

    // The last receipt is cancelled already.
    FDialogos.Expect(mtWarning, QString::fromUtf8("Ultimo cupom já esta cancelado!!!"));
    {
        TModalDriver driver;
        Libera(driver);
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
}

// ---- F5's texts

// The device's last CF-e is a cancellation no order records: the message calls it a cancellation
// and names the sale it cancelled, when the component or the books' stored answer know it; when
// nothing here knows that CF-e, it is called neither a sale nor a cancellation. Nothing is sent.
TEST_F(Cancelamento, ALastCFeThatIsACancellationTheBooksDoNotHoldIsCalledSo)
{
    AtivaSAT();
    const int id = VendaEmitida();
    const QString chave = Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(id)).toString();
    FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
    {
        TModalDriver driver;
        Libera(driver);
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
    }
    ASSERT_EQ(FDialogos.Pending(), 0);
    const QString canc = Valor(QStringLiteral("select CHAVE_CANC from PEDIDO where ID = %1").arg(id)).toString();
    ASSERT_EQ(canc.size(), 44);
    // The order's record of the cancellation lost (a copy of the books put back).
    Executa(QStringLiteral("update PEDIDO set CANCELADO = 'N', CHAVE_CANC = null, SESSAO_CANC = null where ID = %1")
                .arg(id));
    const double estoque = Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble();
    const QString inicio = QStringLiteral("O último CF-e do SAT de série 900004019 é o CF-e 2 (chave %1), ").arg(canc);
    struct TCaso {
        const char* nome;
        bool semResposta; // the cancellation's answer gone from the books
        bool novaExecucao; // the component of a new run
        QString texto;
    };
    const QString conhecido = inicio
        + QString::fromUtf8(
            "o cancelamento do CF-e 1 (chave %1, pedido %2), e nenhum pedido do banco de dados tem esse "
            "cancelamento gravado. Nada foi enviado ao SAT. Confira esse cancelamento no SAT.")
              .arg(chave)
              .arg(id);
    for (const TCaso& c : { TCaso { "known to the books", false, false, conhecido },
             TCaso { "known to this run's component only", true, false, conhecido },
             TCaso { "unknown", true, true,
                 inicio
                     + QString::fromUtf8("e nenhum pedido do banco de dados tem esse CF-e, nem como venda nem como "
                                         "cancelamento: nada foi enviado ao SAT. Confira esse CF-e no SAT.") } }) {
        SCOPED_TRACE(c.nome);
        if (c.semResposta)
            Executa(QStringLiteral("delete from NFE_XML where CHAVE_NFE containing '%1'").arg(canc));
        if (c.novaExecucao)
            ComponenteNovo();
        FDialogos.Expect(mtWarning, c.texto);
        {
            TModalDriver driver;
            Libera(driver);
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(ChamadasSAT("CancelarUltimaVenda"), 1);
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "N");
        EXPECT_DOUBLE_EQ(Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble(), estoque);
    }
}

// A status answer cut on its way back, before its last CF-e or inside it: the program cannot know
// the device's last sale and says so in a sentence of its own; nothing is asked and nothing sent.
TEST_F(Cancelamento, AStatusAnswerCutShortIsSaidSoAndNothingIsSent)
{
    AtivaSAT();
    const int id = VendaEmitida();
    const QString chave = Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(id)).toString();
    TFscSAT* sat = DmFsc->FscSAT1;
    sat->ConsultarStatusOperacional();
    const QString inteira = sat->Resposta().RetornoStr();
    // The field of its last CF-e; the key comes again in the one after it.
    const qsizetype campo = inteira.indexOf(chave);
    ASSERT_GT(campo, 0);
    for (const qsizetype corte : { inteira.lastIndexOf(QLatin1Char('|'), campo), campo + 20 }) {
        SCOPED_TRACE(corte);
        FDispositivo->Controle("relogio=20261212100000\ncNF=123456\nnserieSAT=900004019\ntruncar."
                               "ConsultarStatusOperacional="
            + QByteArray::number(corte) + "\n");
        FDialogos.Expect(mtCustom,
            QString::fromUtf8("Não foi possível consultar o SAT antes do cancelamento: a resposta do SAT de série "
                              "900004019 à consulta de status veio incompleta ou ilegível, sem o seu último CF-e: não "
                              "se sabe qual é a última venda dele.\r\nNada foi enviado ao SAT."));
        {
            TModalDriver driver;
            Libera(driver);
            RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(ChamadasSAT("CancelarUltimaVenda"), 0);
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "N");
    }
}
