// What a finished sale leaves outside the order: the instalments of a credit payment.

#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

bool TDmPelgrum::Gerar_Contas(int fTipo, int fIDPedido, int fIDOS, int fIDContato, int fQuantPagtos,
    const QString& fFormaPag, const QString& fContato, const QString& fDocContato, TDateTime fDataBase, double fValor)
{
    // A payment means without a count still owes its amount: one instalment.
    const int parcelas = qMax(1, fQuantPagtos);
    // The day list is checked before anything is written, so a bad one loses no half set of rows
    // and the operator learns why the receivables are missing.
    QList<int> dias;
    try {
        for (int i = 1; i <= parcelas; ++i)
            dias << RetornaNumeroPosicao(i, fFormaPag);
    } catch (const Exception&) {
        MessageDlg(
            QStringLiteral("Os prazos da forma de pagamento (\"%1\") não são uma lista de dias como 30/60/90. As "
                           "parcelas do pedido %2 não foram geradas.")
                .arg(fFormaPag)
                .arg(fIDPedido),
            mtWarning, { mbOK });
        return false;
    }
    try {
        if (!CdsContas->Active())
            Dados_Contas(0);
        for (int i = 1; i <= parcelas; ++i) {
            CdsContas->Append();
            CdsContasIDPEDIDO->SetAsInteger(fIDPedido);
            CdsContasIDOS->SetAsInteger(fIDOS);
            CdsContasIDCONTATO->SetAsInteger(fIDContato);
            CdsContasTIPO->SetAsInteger(fTipo);
            CdsContasNUMCONTA->SetAsString(ZerosEsquerda(QString::number(fIDPedido), 10));
            CdsContasSERIE->SetAsInteger(i);
            CdsContasDATA_VENC->SetAsDateTime(TDateTime(double(fDataBase) + dias[i - 1]));
            CdsContasVALOR_CONTA->SetAsFloat(fValor);
            CdsContasCONTATO->SetAsString(fContato);
            CdsContasDOC_CONTATO->SetAsString(fDocContato);
            CdsContas->Post();
        }
        const bool gravou = GravaAlteracoes(CdsContas);
        CdsContas->Close();
        return gravou;
    } catch (const Exception&) {
        if (CdsContas->Active()) {
            CdsContas->CancelUpdates();
            CdsContas->Close();
        }
        return false;
    }
}
