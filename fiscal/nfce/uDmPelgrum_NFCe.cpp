// The NFC-e work of the main data module on the orders.

#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/SQLQuery.h"

bool TDmPelgrum::VerificaNFeContingencia()
{
    // A key that is empty names no note: nothing is waiting to be sent.
    auto qry = Consulta(
        { QStringLiteral("select first 1 p.id,P.CHAVE_NFE from pedido p"), QStringLiteral("where p.nfe_tipoemiss <> 1"),
            QStringLiteral("and (p.chave_nfe is not null and p.chave_nfe <> '')") });
    qry->Open();
    const bool pendente = !qry->Eof();
    qry->Close();
    return pendente;
}
