// The document utilities of the sale screen: the pending, issued and contingency lists, the
// manual-note sale and the resend of a pending order.
#include "checkout/uFrmListaContigencia.h"
#include "checkout/uFrmNFCeEmitida.h"
#include "checkout/uFrmNFCePendente.h"
#include "tests/checkout/CancelamentoSupport.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

namespace {

// Checks which orders each document list offers, which rows it lets the operator pick, and what
// the manual note and the resend leave in the database. The tests write PEDIDO rows straight into
// the test database, open a list over them and compare the ids in the order shown. Modal screens
// need their answers queued first, through the driver or FDialogos, because the call that opens
// them does not return until they close. A pick is read from sIDPedido, where 0 means that nothing
// was chosen.
class ListasDocumentos : public CancelamentoTeste {
protected:
    // A complete order row of company 1, terminal 001, open; then the columns set as given.
    void Pedido(int id, const QString& entrega, const QString& ajuste = {})
    {
        // The id also serves as PEDIDO_NUM, and the one date given fills both DATA_PEDIDO and
        // DATA_ENTREGA, since arg replaces each occurrence of a marker. A test that orders or
        // filters by day therefore needs to set just one value.
        Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, CAIXA, CANCELADO, CONFIRMADA, DATA_PEDIDO, "
                               "DATA_ENTREGA, VALOR_TOTAL, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, TIPODOC, "
                               "PEDIDO_NUM, ID_FORMAPAG) values (%1, 1, '001', 'N', 'N', '%2', '%2', 10, 1, 2, 11, "
                               "4, '%1', 3)")
                    .arg(id)
                    .arg(entrega));
        // The adjustment is pasted as the SET list of a second statement, so it can override a
        // column the insert already filled, such as CAIXA or CONFIRMADA. It must arrive fully
        // formatted: a marker like %1 left in it would be taken by the arg meant for the id.
        if (!ajuste.isEmpty())
            Executa(QStringLiteral("update PEDIDO set %1 where ID = %2").arg(ajuste).arg(id));
    }

    // Opens the list and returns its ids in dataset order, so a comparison with the result checks
    // the sorting as well as the filter.
    template <class TLista> QList<int> Linhas(TLista& lista)
    {
        lista.AbreLista();
        QList<int> ids;
        for (const QString& id : Coluna(lista.CdsLista, QStringLiteral("ID")))
            ids << id.toInt();
        return ids;
    }

    // The chosen row of a list opened modally, picked with Enter on the row at that index.
    template <class TLista> int Escolhe(int linha)
    {
        TLista lista;
        TModalDriver driver;
        // The handler is registered before exec, which blocks until the dialog closes. Moving to
        // the row starts from First, so the index counts from 0 at the top of the list.
        driver.OnNext<TLista>([linha](TLista* l) {
            l->CdsLista->First();
            for (int i = 0; i < linha; ++i)
                l->CdsLista->Next();
            l->EscolheLinha();
            // A refused row leaves the dialog open. Without this reject, exec would never return
            // and the test would hang; after an accepted row the dialog is already hidden and the
            // result must not be overwritten.
            if (l->isVisible())
                l->reject();
        });
        lista.exec();
        return lista.sIDPedido;
    }
};

const char* const kChave1 = "35261244555666000199590000000000011234560";
const char* const kChave2 = "35261244555666000199590000000000021234561";

// A key of its own for each order: no key stands on two orders.
QString Chave(int pedido)
{
    // The order id is padded with zeros to eleven digits, so order 5 gets a key ending in
    // 00000000005 and two different ids cannot produce the same key.
    return QStringLiteral("352612445556660001995900000000%1").arg(pedido, 11, 10, QLatin1Char('0'));
}

} // namespace

// Each order differs from a plain open one in a single situation, so a wrong row in the result
// points at the condition that failed. Orders 1 and 5 are the two that must remain.
TEST_F(ListasDocumentos, PendingListOffersOnlyOrdersStillWithoutTheirDocument)
{
    // A refused CF-e: open, unconfirmed, a session drawn, no key.
    Pedido(1, "2026-12-10 10:00:00", "NUMEROSESSAO = 111");
    // Issued and confirmed: finished.
    Pedido(2, "2026-12-10 10:10:00",
        QStringLiteral("CHAVE_NFE = '%1', CODIGOSEFAZ = 0, NUMEROSESSAO = 222, CONFIRMADA = 'S'")
            .arg(QLatin1String(kChave1)));
    // An open order abandoned.
    Pedido(3, "2026-12-10 10:20:00", "CANCELADO = 'S'");
    // Issued and then cancelled: its key and codes stay on the order.
    Pedido(4, "2026-12-10 10:30:00",
        QStringLiteral("CHAVE_NFE = '%1', CODIGOSEFAZ = 0, NUMEROSESSAO = 444, CONFIRMADA = 'S', CANCELADO = 'S'")
            .arg(QLatin1String(kChave2)));
    // Issued, but the steps after the emission never ran.
    Pedido(5, "2026-12-10 11:00:00",
        QStringLiteral("CHAVE_NFE = '%1', CODIGOSEFAZ = 0, NUMEROSESSAO = 555").arg(Chave(5)));
    // A receipt of the fiscal printer.
    Pedido(6, "2026-12-10 11:10:00", "COO = 12");
    TFrmNFCePendente lista;
    // Newest first: order 5 is of 11:00 and order 1 of 10:00. Order 5 already has a key but is not
    // confirmed, so a key alone does not take an order off this list.
    EXPECT_EQ(Linhas(lista), (QList<int> { 5, 1 }));
    EXPECT_EQ(lista.windowTitle(), "Selecionar NFCe pendente");
    EXPECT_EQ(lista.DBGrid1->Model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Número do Pedido"));

    // Index 1 is the second row, which holds order 1.
    EXPECT_EQ(Escolhe<TFrmNFCePendente>(1), 1);
    {
        TFrmNFCePendente esc;
        TModalDriver driver;
        driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) { l->reject(); });
        esc.exec();
        // Closing the list without a choice must leave 0, even though a row was current when it
        // closed.
        EXPECT_EQ(esc.sIDPedido, 0);
    }
}

// Another terminal's order is listed only once its document may exist (a session committed, an
// NFC-e key recorded or sent), with its terminal, and is never picked here: only its own terminal
// can learn from its device what was issued. An order another register is still ringing up is
// not listed at all.
TEST_F(ListasDocumentos, PendingListShowsAnotherTerminalsOrderWithItsTerminalAndRefusesIt)
{
    const struct {
        int id;
        const char* ajuste;
        bool listado;
    } casos[] = {
        { 21, "CAIXA = '002'", false }, // being rung up at 002
        { 22, "CAIXA = '002', NUMEROSESSAO = 2222", true },
        { 23, "CAIXA = '002', CHAVE_NFE_ENVIO = '35261244555666000199650010000000231000000231'", true },
        { 24, "CAIXA = '002', CHAVE_NFE = '35261244555666000199650010000000241000000241', NFE_TIPOEMISS = 9", true },
        { 25, "CAIXA = '001'", true }, // this terminal's own
    };
    // The expected ids are built from the table: the id is also the minute of the order, so later
    // cases are newer and prepending gives 25, 24, 23, 22. An id used here must therefore be a
    // valid two-digit minute.
    QList<int> esperados;
    for (const auto& c : casos) {
        Pedido(c.id, QStringLiteral("2026-12-10 10:%1:00").arg(c.id), QLatin1String(c.ajuste));
        if (c.listado)
            esperados.prepend(c.id);
    }
    // Which rows count as this terminal's own depends on this value, so the test stops here if the
    // fixture's terminal is another.
    ASSERT_EQ(Dm()->PAFECF->gCaixa, "001");
    TFrmNFCePendente lista;
    EXPECT_EQ(Linhas(lista), esperados);
    EXPECT_EQ(Coluna(lista.CdsLista, QStringLiteral("CAIXA")), (QStringList { "001", "002", "002", "002" }));

    // Rows 1 to 3 are orders 24, 23 and 22, all of terminal 002. Each must raise the warning with
    // its own number and leave no choice behind.
    for (int linha = 1; linha <= 3; ++linha) {
        SCOPED_TRACE(linha);
        FDialogos.Expect(mtWarning,
            QString::fromUtf8("O pedido %1 é do caixa 002: só o caixa 002 pode reenviá-lo ou cancelá-lo.")
                .arg(esperados[linha]));
        EXPECT_EQ(Escolhe<TFrmNFCePendente>(linha), 0);
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
    // Row 0 is order 25, of this terminal, which shows that the refusals above come from the
    // terminal and not from picking as such.
    EXPECT_EQ(Escolhe<TFrmNFCePendente>(0), 25);
}

TEST_F(ListasDocumentos, IssuedListShowsTodaysConfirmedNotesAndRefusesACancelledOne)
{
    Pedido(11, "2026-12-10 09:00:00",
        QStringLiteral("CONFIRMADA = 'S', CHAVE_NFE = '%1', STATUS_NFE = '100'").arg(QLatin1String(kChave1)));
    Pedido(12, "2026-12-10 10:00:00",
        QStringLiteral("CONFIRMADA = 'S', CHAVE_NFE = '%1', STATUS_NFE = '135', CANCELADO = 'S'")
            .arg(QLatin1String(kChave2)));
    // Orders 13 and 14 each miss one condition: 13 is of the day before, and 14 has a key but was
    // never confirmed.
    Pedido(13, "2026-12-09 10:00:00", QStringLiteral("CONFIRMADA = 'S', CHAVE_NFE = '%1'").arg(Chave(13)));
    Pedido(14, "2026-12-10 11:00:00", QStringLiteral("CHAVE_NFE = '%1'").arg(Chave(14)));
    // An empty key and a null key are separate cases in SQL, so order 15 covers the first and
    // order 16 the second.
    Pedido(15, "2026-12-10 12:00:00", "CONFIRMADA = 'S', CHAVE_NFE = ''");
    Pedido(16, "2026-12-10 13:00:00", "CONFIRMADA = 'S'");
    Pedido(17, "2026-12-10 14:00:00", QStringLiteral("CONFIRMADA = 'S', CHAVE_NFE = '%1', COO = 5").arg(Chave(17)));
    // Midnight of the next day is the first moment outside the range; an inclusive upper bound
    // would let this order in.
    Pedido(18, "2026-12-11 00:00:00", QStringLiteral("CONFIRMADA = 'S', CHAVE_NFE = '%1'").arg(Chave(18)));
    TFrmNFCeEmitida lista;
    // The cancelled order 12 stays on the list, ahead of the older 11; it is refused when picked,
    // not hidden.
    EXPECT_EQ(Linhas(lista), (QList<int> { 12, 11 }));
    EXPECT_EQ(lista.CdsLista->FieldByName("DATA_PEDIDO")->DisplayText(), "10/12/2026");

    FDialogos.Expect(mtWarning, QString::fromUtf8("A NFCe selecionada já esta cancelada!"));
    EXPECT_EQ(Escolhe<TFrmNFCeEmitida>(0), 0);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Escolhe<TFrmNFCeEmitida>(1), 11);
}

// The colour depends on the status text alone, so it is checked without opening a list. A code
// outside the green and red groups, such as 204, and an empty status both fall to black.
TEST_F(ListasDocumentos, IssuedRowsAreColouredByStatus)
{
    struct TCaso {
        const char* status;
        QColor cor;
    };
    for (const TCaso& c : { TCaso { "100", Qt::darkGreen }, TCaso { "101", Qt::red }, TCaso { "128", Qt::red },
             TCaso { "135", Qt::red }, TCaso { "136", Qt::red }, TCaso { "151", Qt::red }, TCaso { "155", Qt::red },
             TCaso { "150", Qt::darkGreen }, TCaso { "204", Qt::black }, TCaso { "", Qt::black } }) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(TFrmNFCeEmitida::CorStatus(QLatin1String(c.status)), c.cor);
    }
}

// An offline note whose XML is not stored: the operator is asked before anything is built; No
// builds nothing.
TEST_F(ListasDocumentos, ContingencySendWithoutStoredXmlAsksFirst)
{
    // Makes sure no stored XML can be found, which is what leads to the questions below.
    Executa("delete from NFE_XML");
    Pedido(21, "2026-12-10 09:00:00",
        QStringLiteral(
            "NFE_TIPOEMISS = 9, CHAVE_NFE = '%1', PROTOCOLO_NFE = 'CONT.OFFLINE', RECIBO_NFE = 'CONT.OFFLINE'")
            .arg(QLatin1String(kChave1)));
    TFrmListaContigencia lista;
    lista.AbreLista();
    // Two questions are expected, and the operator answers No to both: first to building a new
    // XML, then to looking for the file in the folders.
    FDialogos.Expect(
        mtConfirmation, QString::fromUtf8("Arquivo XML não localizado no banco de dados!\r\nGerar um novo XML?"), mbNo);
    FDialogos.Expect(mtConfirmation, QString::fromUtf8("Deseja localizar nas pasta de arquivos?"), mbNo);
    lista.BtnEnviarClick();
    EXPECT_EQ(FDialogos.Pending(), 0);
    // After both refusals nothing may have changed: no XML row, the same key on the order, and the
    // order still waiting on the list.
    EXPECT_EQ(Valor("select count(*) from NFE_XML").toInt(), 0);
    EXPECT_EQ(Valor("select CHAVE_NFE from PEDIDO where ID = 21").toString(), kChave1);
    EXPECT_EQ(Coluna(lista.CdsLista, "ID"), QStringList { "21" });
}

TEST_F(ListasDocumentos, ContingencyAdjustmentNeedsProtocolAndReceipt)
{
    Pedido(21, "2026-12-10 09:00:00",
        QStringLiteral(
            "NFE_TIPOEMISS = 9, CHAVE_NFE = '%1', PROTOCOLO_NFE = 'CONT.OFFLINE', RECIBO_NFE = 'CONT.OFFLINE'")
            .arg(QLatin1String(kChave1)));
    // Two rows that must stay off the list: order 22 has the offline emission type but an empty
    // key, and order 23 has a key but emission type 1.
    Pedido(22, "2026-12-10 09:10:00", "NFE_TIPOEMISS = 9, CHAVE_NFE = ''");
    Pedido(
        23, "2026-12-10 09:20:00", QStringLiteral("NFE_TIPOEMISS = 1, CHAVE_NFE = '%1'").arg(QLatin1String(kChave2)));
    TFrmListaContigencia lista;
    lista.AbreLista();
    EXPECT_EQ(Coluna(lista.CdsLista, "ID"), QStringList { "21" });
    EXPECT_TRUE(lista.BtnEnviar->isEnabled());

    lista.BtnAjustarClick();
    // The form is never shown in this test, so isVisible would be false for the panel whatever its
    // state. isHidden tells whether the panel itself was hidden.
    EXPECT_FALSE(lista.PnAjuste->isHidden());
    EXPECT_EQ(lista.EdtProtocolo->text(), "CONT.OFFLINE");
    EXPECT_EQ(lista.RgTipoEmissao->currentText(), "OffLine");

    lista.EdtProtocolo->setText(QStringLiteral("135260000012345"));
    // Three spaces must count as a missing receipt, although the protocol is filled in.
    lista.EdtRecibo->setText(QStringLiteral("   "));
    FDialogos.Expect(mtWarning, QString::fromUtf8("É necessário informar o protocolo e número do recibo."));
    lista.BtnConfirmarClick();
    EXPECT_EQ(Valor("select PROTOCOLO_NFE from PEDIDO where ID = 21").toString(), "CONT.OFFLINE");
    EXPECT_FALSE(lista.PnAjuste->isHidden());

    // The operator thinks again at the question: nothing written either.
    lista.EdtRecibo->setText(QStringLiteral("351000012345678"));
    lista.RgTipoEmissao->setCurrentIndex(0);
    FDialogos.Expect(mtWarning, "Confira novamente os dados para evitar problemas na geração do SPED Fiscal!")
        .Expect(mtConfirmation, QString::fromUtf8("Confirma a gravação dos dados informados?"), mbNo);
    lista.BtnConfirmarClick();
    EXPECT_EQ(Valor("select RECIBO_NFE from PEDIDO where ID = 21").toString(), "CONT.OFFLINE");

    // Opening the adjustment fills the panel from the order, so the values are typed again before
    // the attempt that is confirmed.
    lista.BtnAjustarClick();
    lista.EdtProtocolo->setText(QStringLiteral("135260000012345"));
    lista.EdtRecibo->setText(QStringLiteral("351000012345678"));
    lista.RgTipoEmissao->setCurrentIndex(0);
    FDialogos.Expect(mtWarning, "Confira novamente os dados para evitar problemas na geração do SPED Fiscal!")
        .Expect(mtConfirmation, QString::fromUtf8("Confirma a gravação dos dados informados?"), mbYes);
    lista.BtnConfirmarClick();
    // Joining the columns checks the whole write at once, and a null in one of them would make the
    // joined text null. Index 0 of the emission type is stored as 1, and status 100 is written
    // although the operator never typed it.
    EXPECT_EQ(Valor("select STATUS_NFE || '|' || PROTOCOLO_NFE || '|' || RECIBO_NFE || '|' || NFE_TIPOEMISS from "
                    "PEDIDO where ID = 21")
                  .toString(),
        "100|135260000012345|351000012345678|1");
    EXPECT_TRUE(lista.PnAjuste->isHidden());
    // With emission type 1 the order no longer counts as contingency, so the list is empty after
    // the write.
    EXPECT_TRUE(lista.CdsLista->IsEmpty());
}

TEST_F(ListasDocumentos, ManualNoteNumberChecks)
{
    Pedido(31, "2026-12-10 09:00:00", "NUMERO_DOC = '12A', NOTAMANUAL = 'S'");
    Pedido(32, "2026-12-10 09:00:00", "NUMERO_DOC = '12B', NOTAMANUAL = 'S', CANCELADO = 'S'");
    // Order 31 is moved to company 2 afterwards because the helper inserts each order under
    // company 1.
    Executa("update PEDIDO set IDEMPRESA = 2 where ID = 31");
    Pedido(33, "2026-12-10 09:00:00", "NUMERO_DOC = '77', NOTAMANUAL = 'S'");
    struct TCaso {
        const char* digitado;
        const char* recusa;
    };
    // The last case shows that blanks around the number are dropped before the lookup: " 77 " is
    // refused as already issued, just like "77". "ABC" is refused as invalid, while "12A" is
    // accepted further down.
    for (const TCaso& c :
        { TCaso { "", "É necessário informar um numero!" }, TCaso { "   ", "É necessário informar um numero!" },
            TCaso { "ABC", "O número informado não é valido. Verifique!" },
            TCaso { "77", "O nota informada já esta emitida. Verifique!" },
            TCaso { " 77 ", "O nota informada já esta emitida. Verifique!" } }) {
        SCOPED_TRACE(c.digitado);
        FDialogos.Expect(mtWarning, QString::fromUtf8(c.recusa));
        TModalDriver driver;
        Responde(driver, QString::fromUtf8(c.digitado));
        Tela->NotaManual1->trigger();
        EXPECT_TRUE(Tela->sNotaManual.isEmpty());
    }
    // The three orders inserted above and no more: a refused number must not leave an order
    // behind.
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), 3);

    // The number is bound, never pasted into the statement.
    EXPECT_FALSE(Dm()->VerificaNotaManualEmitida(QStringLiteral("1' or ''='")));
    EXPECT_FALSE(Dm()->VerificaNotaManualEmitida(QStringLiteral("x' or '1'='1")));
    // Proves that the query can find a note, so the two false results above do not come from a
    // lookup that finds nothing at all.
    EXPECT_TRUE(Dm()->VerificaNotaManualEmitida(QStringLiteral("77")));

    // 12A of another company and 12B of a cancelled order do not hold the numbers here.
    {
        TModalDriver driver;
        Responde(driver, QStringLiteral("12A"));
        // An accepted number leads on to the customer screen, which must be confirmed for the
        // order to be opened.
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        Tela->NotaManual1->trigger();
    }
    const int id = Dm()->CdsPedidosID->AsInteger();
    // Order 31 also holds 12A with NOTAMANUAL 'S' and would satisfy the final comparison, so the
    // order in hand must first be shown to be a new one.
    ASSERT_NE(id, 31);
    ASSERT_NE(id, 33);
    EXPECT_EQ(
        Valor(QStringLiteral("select NUMERO_DOC || NOTAMANUAL from PEDIDO where ID = %1").arg(id)).toString(), "12AS");
}

TEST_F(ListasDocumentos, ResendLoadsThePendingOrderWithItsPaymentsUnconfirmed)
{
    // Refused while another sale is open.
    AbreVenda();
    FDialogos.Expect(mtWarning, "Existe um registro em aberto. Resolva antes de prosseguir!");
    {
        TModalDriver driver; // no list opens
        Tela->ReenviarPendentes1->trigger();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    // Deleting the rows does not empty the dataset in memory. Loading order 0 clears it, so the
    // sale opened above no longer blocks the resend.
    Executa("delete from PEDIDO");
    Dm()->Dados_Pedido(0, 0);

    // Two units at 5 make the order's total of 10, and the single payment covers it in full,
    // marked as confirmed so that the change to 'N' can be seen.
    Pedido(41, "2026-12-10 09:00:00", "NUMEROSESSAO = 4141");
    Executa("insert into PEDIDO_ITENS (ID, IDPEDIDO, NUM_ITEM, IDPRODUTO, EAN13, DESCRICAO, QUANTIDADE, VALOR, "
            "DESCONTO, ACRESCIMO, CANCELADO) values (41, 41, 1, 1, '7891000315507', 'PRODUTO 1', 2, 5, 0, 0, 'N')");
    Executa("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, DESCRICAO, VALOR, TIPO_DOCUMENTO, "
            "CONFIRMADO, VINCULAR) values (41, 41, 3, 'DINHEIRO', 10, 0, 'S', 'N')");
    // Both globals start with values different from those expected after the resend, so the checks
    // below prove that the resend sets them.
    gTipoDocFiscal = 3;
    gListaPedidos = true;
    {
        TModalDriver driver;
        driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) { l->EscolheLinha(); });
        Tela->ReenviarPendentes1->trigger();
    }
    EXPECT_EQ(gTipoDocFiscal, 2);
    EXPECT_FALSE(gListaPedidos);
    ASSERT_FALSE(Dm()->CdsPedidos->IsEmpty());
    EXPECT_EQ(Dm()->CdsPedidosID->AsInteger(), 41);
    EXPECT_TRUE(Tela->Memo->toPlainText().contains("7891000315507"));
    EXPECT_EQ(Valor("select CONFIRMADO from PEDIDO_FORMAPAG where ID = 41").toString(), "N");
    // Nothing was sent: F4 finishes the order.
    EXPECT_TRUE(Valor("select CHAVE_NFE from PEDIDO where ID = 41").isNull());
}

TEST_F(ListasDocumentos, NFCeServiceCommandsOnTheSubmenu)
{
    EXPECT_TRUE(Tela->ReenviarPendentes1->isEnabled());
    EXPECT_TRUE(Tela->NotaManual1->isEnabled());
    for (QAction* a : { Tela->InutilizarNumeracao1, Tela->VerificarStatusServico1, Tela->GerarArquivoPDF1,
             Tela->EmitirContingencia1 })
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // The texts are gathered in menu order, so the comparison also fails if a command is added,
    // removed or moved.
    QStringList textos;
    for (QAction* a : Tela->MnuOpcoesNFCe->actions())
        textos << a->text();
    EXPECT_EQ(textos,
        (QStringList { QString::fromUtf8("Inutilizar numeração"), QString::fromUtf8("Verificar o status do serviço"),
            "Gerar Arquivo PDF", "Reenviar NFCe / CFe - SAT pendentes",
            QString::fromUtf8("Emitir NFCe em contingência") }));
}
