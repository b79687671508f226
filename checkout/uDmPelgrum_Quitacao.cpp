// Settlements of accounts: the settled stamp, the unpaid remainder, the reversal of linked
// accounts and the cash movement of a settlement, and the two direct settlement statements.

#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

namespace {

QString L(const char* texto)
{
    return QString::fromUtf8(texto);
}

} // namespace

void TDmPelgrum::CdsContasBeforePost(TDataSet*)
{
    if (sProcessoQui != 1)
        return;
    CdsContasDATA_QUIT->SetAsDateTime(DataAtual());
    CdsContasSTATUS->SetAsInteger(1);
    CdsContasVALOR_QUITATO->SetAsFloat(sValorQuitacao);
}

void TDmPelgrum::CdsContasAfterApplyUpdates(TDataSet*)
{
    if (sProcessoQui != 1 && sRemoveQui != 1)
        return;
    const QString conta = CdsContasNUMCONTA->AsString() + L("/") + CdsContasSERIE->AsString();
    const QString venc = DateToStr(CdsContasDATA_VENC->AsDateTime());
    const bool pagar = sTipoConta == 1;
    auto movimento = [this](const QString& historico, const QString& origem, const QString& dc) {
        // Only a register of this terminal opened today takes the movement.
        QString operador;
        TDateTime dataCaixa;
        if (!VerificaCaixaAberto(operador, dataCaixa) || DateOf(dataCaixa) != DataAtual())
            return;
        QString erro;
        if (!Dados_Caixa(dataCaixa, true)
            || !Grava_MovCaixa(historico, origem, dc, CdsContasVALOR_QUITATO->AsCurrency(), &erro))
            MessageDlg(L("Erro ao gravar o movimento de caixa da conta: ") + erro, mtError, { mbOK });
    };
    if (sProcessoQui == 1) {
        const Currency esperado = CdsContasVALOR_CONTA->AsCurrency() + CdsContasVALOR_ACRESCIMO->AsCurrency()
            - CdsContasVALOR_DESCONTO->AsCurrency() - CdsContasJUROS->AsCurrency() - CdsContasMULTA->AsCurrency();
        const Currency pago = CdsContasVALOR_QUITATO->AsCurrency();
        if (pago < esperado) {
            QString erro;
            if (!GravaContaAdicionalPagtoParcial(CdsContasID->AsInteger(), (esperado - pago).ToDouble(), &erro))
                MessageDlg(L("Erro ao gravar o saldo restante da conta: ") + erro, mtError, { mbOK });
        }
        if (pagar)
            movimento(L("PAGTO CONTA No") + conta + L("VENC: ") + venc, L("CONTAS A PAGAR"), L("D"));
        else
            movimento(L("RECBTO CONTA No ") + conta + L(", VENC: ") + venc, L("CONTAS A RECEBER"), L("C"));
    }
    if (sRemoveQui == 1) {
        ExcluiContasVinculadas(CdsContasID->AsInteger());
        if (pagar)
            movimento(L("ESTORNO DE CONTA No") + conta + L("VENC: ") + venc, L("CONTAS A PAGAR"), L("C"));
        else
            movimento(L("ESTORNO DE CONTA No ") + conta + L(", VENC: ") + venc, L("CONTAS A RECEBER"), L("D"));
    }
}

bool TDmPelgrum::GravaContaAdicionalPagtoParcial(int pIDConta, double pValor, QString* Erro)
{
    try {
        auto qry = Consulta({ "execute procedure proc_grava_conta_parcial(:pIDConta,:pValorParcial)" });
        qry->ParamByName(L("pIDConta"))->SetAsInteger(pIDConta);
        qry->ParamByName(L("pValorParcial"))->SetAsFloat(pValor);
        qry->ExecSQL();
        return true;
    } catch (const Exception& e) {
        if (Erro)
            *Erro = e.Message();
        return false;
    }
}

void TDmPelgrum::ExcluiContasVinculadas(int IDConta)
{
    auto qry = Consulta({ "delete from contas x", "where x.idctavinculada = :pID" });
    qry->ParamByName(L("pID"))->SetAsInteger(IDConta);
    qry->ExecSQL();
}

void TDmPelgrum::GravaQuitacaoDocumento(int pIDConta, double pValorPago)
{
    // The amount is bound: the regional settings play no part and are never touched.
    try {
        auto qry = Consulta({ "update contas c set ", "c.valor_quitato = :pValor, ", "c.data_quit = current_date ",
            "where c.id = :pID" });
        qry->ParamByName(L("pValor"))->SetAsFloat(SimpleRoundTo(pValorPago));
        qry->ParamByName(L("pID"))->SetAsInteger(pIDConta);
        qry->ExecSQL();
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, { mbOK });
    }
}

void TDmPelgrum::GravaQuitacaoConta(TDateTime pDataBaixa, double pValor, const QString& pNossoNum)
{
    auto qry = Consulta({ "update contas c set", "c.data_quit = :pData,", "c.valor_quitato = :pValor",
        "where c.nosso_numero = :pNossoNum" });
    qry->ParamByName(L("pData"))->SetAsDate(DateOf(pDataBaixa));
    qry->ParamByName(L("pValor"))->SetAsFloat(SimpleRoundTo(pValor));
    qry->ParamByName(L("pNossoNum"))->SetAsString(pNossoNum);
    qry->ExecSQL();
}
