// Texts going into and coming out of XML: the filter with each choice of its options, and the
// restoring of entities and character references.
#include "FuzzSupport.h"
#include "fiscal/xml/dfeAuxiliar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    const QString texto = QString::fromUtf8(bytes);
    RefusalIsFine([&] {
        for (int opcoes = 0; opcoes < 8; ++opcoes) {
            const bool espacos = opcoes & 1, acentos = opcoes & 2, quebras = opcoes & 4;
            FiltrarTextoXML(espacos, bytes, acentos, quebras);
            FiltrarTextoXML(espacos, texto, acentos, quebras);
        }
        RestaurarTextoXML(bytes);
        RestaurarTextoXML(texto);
        dfeDeAnsi(bytes);
        RetornarConteudoEntre(texto, QStringLiteral("<"), QStringLiteral(">"));
    });
    return 0;
}
