// The simulated tax authority's handling of a request body: the path, the SOAP action and the
// client certificate's CNPJ on the first three lines, the body after them. Whatever arrives, the
// simulator answers with a status and a body, and never crashes.
#define SEFAZSIM_SEM_SERVIDOR
#include "FuzzSupport.h"
#include "sim/sefaz/sefazsim.cpp"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir estado;
    static const bool pronto = [] {
        Pasta = estado.path();
#ifdef TIVENCO_SCHEMAS_DIR
        PastaSchemas = QStringLiteral(TIVENCO_SCHEMAS_DIR);
#endif
        return IniciarXmlSec();
    }();
    if (!pronto)
        return 0;
    const QByteArray entrada = FuzzBytes(data, size);
    QList<QByteArray> partes = entrada.split('\n');
    if (partes.size() < 4)
        return 0;
    const QByteArray caminho = partes.takeFirst().trimmed();
    const QString acao = QString::fromLatin1(partes.takeFirst().trimmed());
    const QString cnpj = QString::fromLatin1(partes.takeFirst().trimmed());
    const TResposta r = Atender(caminho, partes.join('\n'), acao, cnpj);
    if (r.http != 200 && r.http != 500)
        __builtin_trap();
    return 0;
}
