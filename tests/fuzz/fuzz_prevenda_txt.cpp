// A pre-sale text file as another program wrote it, or as someone edited it: read for two
// terminals; every pre-sale read has a header of every column or names its conversion failure,
// and none comes from a line that is not a header.
#include "FuzzSupport.h"
#include "checkout/uPrevendaTXT.h"

#include <cstdio>
#include <cstdlib>

namespace {
void FalhaPrevenda(const char* o_que, const QString& detalhe)
{
    std::fprintf(stderr, "%s: %s\n", o_que, qPrintable(detalhe));
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString texto = PrevendaTXT::TextoArquivo(FuzzBytes(data, size));
    const qsizetype linhas = texto.count(QLatin1Char('\n')) + 1;
    for (const char* caixa : { "001", "000" }) {
        RefusalIsFine([&] {
            const QList<PrevendaTXT::TPrevenda> lidas = PrevendaTXT::LePrevendas(texto, QString::fromLatin1(caixa));
            if (lidas.size() > linhas)
                FalhaPrevenda("more pre-sales than lines", QString::number(lidas.size()));
            for (const PrevendaTXT::TPrevenda& p : lidas) {
                if (p.Erro.isEmpty() && p.Cabecalho.size() != 33)
                    FalhaPrevenda("header without its columns", p.NumDAV);
                if (p.Itens.size() + p.Pagamentos.size() >= linhas)
                    FalhaPrevenda("more lines than the file", p.NumDAV);
            }
        });
    }
    RefusalIsFine([&] { PrevendaTXT::Numero(texto.left(500)); });
    return 0;
}
