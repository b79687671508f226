// A received document checked against the published schemas it claims: any bytes are valid,
// invalid with a message, or refused, never read beyond the document (no outside entities).
#include "FuzzSupport.h"
#include "fiscal/nfce/FscDFeXmlSec.h"

#include <QCoreApplication>

#ifndef TIVENCO_SCHEMAS_DIR
#error "TIVENCO_SCHEMAS_DIR names the folder of the shipped schemas"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kSchemas[]
        = { "retConsSitNFe_v4.00.xsd", "procNFe_v4.00.xsd", "retEnvEventoCancNFe_v1.00.xsd", "retInutNFe_v4.00.xsd" };
    const QByteArray bytes = FuzzBytes(data, size);
    const QString schema = QStringLiteral(TIVENCO_SCHEMAS_DIR "/")
        + QString::fromLatin1(kSchemas[bytes.isEmpty() ? 0 : quint8(bytes.front()) % 4]);
    RefusalIsFine([&] {
        QString msg;
        if (!DFeXmlSec::ValidarSchema(bytes, schema, msg) && msg.isEmpty())
            __builtin_trap(); // a refusal always says why
    });
    return 0;
}
