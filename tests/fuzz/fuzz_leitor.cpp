// The generic tag reader: groups cut level by level, every field type, attributes. The first line
// of the input names the tags asked for, so the fuzzer can steer them; the rest is the document.
#include "FuzzSupport.h"
#include "fiscal/xml/dfeLeitor.h"

#include <QList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    const qsizetype quebra = bytes.indexOf('\n');
    QList<QByteArray> tags = (quebra < 0 ? QByteArray() : bytes.left(quebra)).split(' ');
    for (const char* t : { "infCFe", "det", "prod", "vItem", "Id=", "dEmi" })
        tags << QByteArray(t);
    TLeitor leitor;
    leitor.Arquivo = quebra < 0 ? bytes : bytes.mid(quebra + 1);
    leitor.Grupo = leitor.Arquivo;
    for (int nivel = 1; nivel <= 9; ++nivel) {
        const QString tag = QString::fromLatin1(tags.at(nivel % tags.size()));
        RefusalIsFine([&] { leitor.Grupo = leitor.rExtrai(nivel, tag, QString(), 1 + nivel % 3); });
        for (int tipo = tcStr; tipo <= tcDatVcto; ++tipo)
            RefusalIsFine([&] {
                leitor.rCampo(TdfeTipoCampo(tipo), QString::fromLatin1(tags.at((nivel + tipo) % tags.size())),
                    QString::fromLatin1(tags.at(tipo % tags.size())));
            });
        RefusalIsFine([&] { leitor.rCampoCNPJCPF(); });
        RefusalIsFine([&] { leitor.rAtributo(tag, QString::fromLatin1(tags.first())); });
    }
    return 0;
}
