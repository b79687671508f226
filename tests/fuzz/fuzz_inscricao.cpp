// A state registration as typed in a customer record: the first two bytes are the state, the rest
// the number. The check and the mask never raise, and a number the check accepts keeps its
// digits through the mask and is accepted again in its masked form.
#include "FuzzSupport.h"
#include "platform/comp/FscValidador.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    const QString uf = QString::fromLatin1(bytes.left(2));
    const QString ie = QString::fromUtf8(bytes.mid(2));
    const bool valida = TFscValidador::InscricaoEstadualValida(ie, uf);
    TFscValidador v;
    v.SetTipoDocto(TFscValTipoDocto::docInscEst);
    v.SetComplemento(uf);
    v.SetDocumento(ie);
    const QString formatada = v.Formatar();
    v.SetDocumento(formatada);
    v.SetIgnorarChar(QStringLiteral("./-"));
    if (valida && !v.Validar())
        std::abort();
    return 0;
}
