// Settlements of accounts: the settled stamp, the unpaid remainder, the reversal of linked
// accounts and the cash movement of a settlement, the two direct settlement statements, and the
// bank collection marks.

#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

// Writes settlements in two ways. Posts on the accounts dataset pass through two handlers: the one
// before the post stamps date, status and amount, and the one after the updates are applied
// creates the unpaid remainder or removes linked accounts, then records the cash movement. Both
// are steered by the shared flags sProcessoQui and sRemoveQui, which the caller must set before
// posting. The remaining methods send their own SQL straight to the tables, so neither handler
// runs for them and no cash movement follows.
void TDmPelgrum::CdsContasBeforePost(TDataSet*)
{
    if (sProcessoQui != 1)
        return;
    // The three fields are set before the post so that they travel in the same row write, and the
    // handler below can read the paid amount back from the dataset.
    CdsContasDATA_QUIT->SetAsDateTime(DataAtual());
    CdsContasSTATUS->SetAsInteger(1);
    CdsContasVALOR_QUITATO->SetAsFloat(sValorQuitacao);
}

void TDmPelgrum::CdsContasAfterApplyUpdates(TDataSet*)
{
    // An ordinary edit of an account has neither flag at 1 and must leave the cash and the linked
    // accounts alone.
    if (sProcessoQui != 1 && sRemoveQui != 1)
        return;
    const QString conta = CdsContasNUMCONTA->AsString() + QStringLiteral("/") + CdsContasSERIE->AsString();
    const QString venc = DateToStr(CdsContasDATA_VENC->AsDateTime());
    const bool pagar = sTipoConta == 1;
    auto movimento = [this](const QString& historico, const QString& origem, const QString& dc) {
        // Only a register of this terminal opened today takes the movement.
        QString operador;
        TDateTime dataCaixa;
        // With no register open, or one opened on another day, the settlement stands without a
        // cash movement and no message is shown.
        if (!VerificaCaixaAberto(operador, dataCaixa) || DateOf(dataCaixa) != DataAtual())
            return;
        QString erro;
        // The day's register is loaded first; if that fails, the || skips the write and the
        // message is shown.
        if (!Dados_Caixa(dataCaixa, true)
            || !Grava_MovCaixa(historico, origem, dc, CdsContasVALOR_QUITATO->AsCurrency(), &erro))
            MessageDlg(QStringLiteral("Erro ao gravar o movimento de caixa da conta: ") + erro, mtError, { mbOK });
    };
    if (sProcessoQui == 1) {
        const Currency esperado = CdsContasVALOR_CONTA->AsCurrency() + CdsContasVALOR_ACRESCIMO->AsCurrency()
            - CdsContasVALOR_DESCONTO->AsCurrency() - CdsContasJUROS->AsCurrency() - CdsContasMULTA->AsCurrency();
        const Currency pago = CdsContasVALOR_QUITATO->AsCurrency();
        // With 100.00 expected and 60.00 paid, 40.00 goes to a new account; paying the exact sum
        // or more creates none.
        if (pago < esperado) {
            QString erro;
            if (!GravaContaAdicionalPagtoParcial(CdsContasID->AsInteger(), (esperado - pago).ToDouble(), &erro))
                MessageDlg(QStringLiteral("Erro ao gravar o saldo restante da conta: ") + erro, mtError, { mbOK });
        }
        // Paying a bill is a debit and receiving one a credit; the reversal further down swaps the
        // letters so that the two movements cancel out.
        if (pagar)
            movimento(QStringLiteral("PAGTO CONTA No") + conta + QStringLiteral("VENC: ") + venc,
                QStringLiteral("CONTAS A PAGAR"), QStringLiteral("D"));
        else
            movimento(QStringLiteral("RECBTO CONTA No ") + conta + QStringLiteral(", VENC: ") + venc,
                QStringLiteral("CONTAS A RECEBER"), QStringLiteral("C"));
    }
    if (sRemoveQui == 1) {
        // Accounts linked to this one are deleted before the reversing movement, whose amount is
        // the VALOR_QUITATO still in the row.
        ExcluiContasVinculadas(CdsContasID->AsInteger());
        if (pagar)
            movimento(QStringLiteral("ESTORNO DE CONTA No") + conta + QStringLiteral("VENC: ") + venc,
                QStringLiteral("CONTAS A PAGAR"), QStringLiteral("C"));
        else
            movimento(QStringLiteral("ESTORNO DE CONTA No ") + conta + QStringLiteral(", VENC: ") + venc,
                QStringLiteral("CONTAS A RECEBER"), QStringLiteral("D"));
    }
}

// The stored procedure builds the remainder account from the original's id; a failure comes back
// as false, with its text in Erro when the caller passed a pointer.
bool TDmPelgrum::GravaContaAdicionalPagtoParcial(int pIDConta, double pValor, QString* Erro)
{
    try {
        auto qry = Consulta({ "execute procedure proc_grava_conta_parcial(:pIDConta,:pValorParcial)" });
        qry->ParamByName(QStringLiteral("pIDConta"))->SetAsInteger(pIDConta);
        qry->ParamByName(QStringLiteral("pValorParcial"))->SetAsFloat(pValor);
        qry->ExecSQL();
        return true;
    } catch (const Exception& e) {
        if (Erro)
            *Erro = e.Message();
        return false;
    }
}

// Deletes by the link column, so the account itself stays. There is no handler here: a database
// error reaches the caller.
void TDmPelgrum::ExcluiContasVinculadas(int IDConta)
{
    auto qry = Consulta({ "delete from contas x", "where x.idctavinculada = :pID" });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(IDConta);
    qry->ExecSQL();
}

// Settles by account id with the server's date. An error is shown and not returned, so the caller
// can't tell whether the row was written.
void TDmPelgrum::GravaQuitacaoDocumento(int pIDConta, double pValorPago)
{
    // The amount is bound: the regional settings play no part and are never touched.
    try {
        auto qry = Consulta({ "update contas c set ", "c.valor_quitato = :pValor, ", "c.data_quit = current_date ",
            "where c.id = :pID" });
        qry->ParamByName(QStringLiteral("pValor"))->SetAsFloat(SimpleRoundTo(pValorPago));
        qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDConta);
        qry->ExecSQL();
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, { mbOK });
    }
}

// Matches by bank number instead of id, so every account carrying that number is updated and an
// unknown number changes nothing, without an error. The time of day is cut from the date.
void TDmPelgrum::GravaQuitacaoConta(TDateTime pDataBaixa, double pValor, const QString& pNossoNum)
{
    auto qry = Consulta({ "update contas c set", "c.data_quit = :pData,", "c.valor_quitato = :pValor",
        "where c.nosso_numero = :pNossoNum" });
    qry->ParamByName(QStringLiteral("pData"))->SetAsDate(DateOf(pDataBaixa));
    qry->ParamByName(QStringLiteral("pValor"))->SetAsFloat(SimpleRoundTo(pValor));
    qry->ParamByName(QStringLiteral("pNossoNum"))->SetAsString(pNossoNum);
    qry->ExecSQL();
}

// Stores the number exactly as given; any counting up is the caller's job.
void TDmPelgrum::GravaNossoNumBanco(int pIDBanco, int pNossoNumero)
{
    auto qry = Consulta({ "update bancos b set ", "b.nosso_numero = :pNossoNumero", "where b.id = :pID" });
    qry->ParamByName(QStringLiteral("pNossoNumero"))->SetAsInteger(pNossoNumero);
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDBanco);
    qry->ExecSQL();
}

// The counter belongs to the current company's configuration row, chosen by gIDEmpresa.
void TDmPelgrum::GravaContadorRemessa(int pContadorRemessa)
{
    auto qry = Consulta({ "update config c set ", "c.cont_remessa = :pContador", "where c.id_empresa = :pEmpresa" });
    qry->ParamByName(QStringLiteral("pContador"))->SetAsInteger(pContadorRemessa);
    qry->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
    qry->ExecSQL();
}

// Marking an account twice is harmless, since the same 'S' is written again.
void TDmPelgrum::GravaCobrancaImpressa(int pIDCobranca)
{
    auto qry = Consulta({ "update contas c set", "c.boleto_impresso = 'S'", "where c.id = :pID" });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDCobranca);
    qry->ExecSQL();
}

// Kept apart from the printed mark, so one can be set without the other.
void TDmPelgrum::GravaCobrancaRemessa(int pIDCobranca)
{
    auto qry = Consulta({ "update contas c set", "c.remessa_enviada = 'S'", "where c.id = :pID" });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pIDCobranca);
    qry->ExecSQL();
}
