// An XML file loaded whatever its encoding: byte-order marks, UTF-16 both ways, UTF-8, 8-bit.
#include "FuzzSupport.h"
#include "fiscal/xml/dfeLeitor.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = FuzzBytes(data, size);
    QBuffer arquivo(&bytes);
    arquivo.open(QIODevice::ReadOnly);
    RefusalIsFine([&] {
        TLeitor leitor;
        leitor.CarregarArquivo(arquivo);
        leitor.Grupo = leitor.Arquivo;
        leitor.rCampo(tcStr, QStringLiteral("xNome"));
    });
    return 0;
}
