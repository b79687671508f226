// The NCM list as the portal publishes it or as anything else answering at its address: read
// whole or refused with the family's exception; every code read is digits only, and a list read
// once reads the same again.
#include "FuzzSupport.h"
#include "platform/comp/FscNCMs.h"

#include <cstdio>
#include <cstdlib>

namespace {
void FalhaNcm(const char* o_que, const QString& detalhe)
{
    std::fprintf(stderr, "%s: %s\n", o_que, qPrintable(detalhe));
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    RefusalIsFine([&] {
        const std::vector<TFscNCM> lista = TFscNCMs::LerLista(bytes);
        if (lista.empty())
            FalhaNcm("an empty list was accepted", QString());
        for (const TFscNCM& ncm : lista) {
            if (ncm.CodigoNcm.isEmpty())
                FalhaNcm("a code without digits", ncm.Codigo);
            for (QChar c : ncm.CodigoNcm)
                if (!c.isDigit() || c.unicode() > '9')
                    FalhaNcm("a code with more than digits", ncm.Codigo);
        }
        if (TFscNCMs::LerLista(bytes).size() != lista.size())
            FalhaNcm("a second reading differs", QString::number(lista.size()));
    });
    return 0;
}
