// The postal web services' answers: the SOAP answer read by its declared encoding (either
// service's), then the street lines of its result; and any text read as street lines.
#include "FuzzSupport.h"
#include "catalog/uFrmBuscaEnd.h"
#include "platform/net/SoapRpc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    QMap<QString, QString> saida;
    QString erro;
    const bool lida = SoapLerResposta(bytes, saida, erro);
    if (!lida && erro.isEmpty()) // a refusal always says why
        __builtin_trap();
    if (lida && bytes.contains("<!DOCTYPE"))
        __builtin_trap(); // a DTD is never read
    for (const QString& valor : saida)
        for (const TLogradouroLido& l : LerLogradouros(valor))
            if (l.CEP.contains(u'-') || l.UF.contains(u'-'))
                __builtin_trap(); // a separator never lands inside a field
    LerLogradouros(QString::fromUtf8(bytes));
    return 0;
}
