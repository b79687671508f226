// An IBPT table file as published or as someone edited it: read whole, every item then found again
// by its own code, and every quote-free line split into one field more than it has separators.
#include "FuzzSupport.h"
#include "catalog/FscIBPTax.h"

#include <QBuffer>
#include <cstdio>
#include <cstdlib>

namespace {
void Falha(const char* o_que, const QString& detalhe)
{
    std::fprintf(stderr, "%s: %s\n", o_que, qPrintable(detalhe));
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = FuzzBytes(data, size);
    QBuffer arquivo(&bytes);
    arquivo.open(QIODevice::ReadOnly);
    TFscIBPTax ibpt;
    int relatadas = 0;
    ibpt.OnErroImportacao = [&relatadas](const QString&, const QString&) { ++relatadas; };
    RefusalIsFine([&] {
        const bool achou = ibpt.AbrirTabela(arquivo);
        const int itens = ibpt.Itens().Count();
        if (achou != (itens > 0))
            Falha("result disagrees with the items", QString::number(itens));
        // Every data line is an item or a report; a line with a failed conversion is both.
        if (itens + relatadas < ibpt.Arquivo().size() - 1)
            Falha("a line neither read nor reported", QString::number(itens + relatadas));
        for (int i = 0; i < itens; ++i) {
            const TFscIBPTaxRegistro* item = ibpt.Itens().GetItem(i);
            const TFscIBPTaxRegistro* exato = ibpt.Procurar(item->FNCM, item->FExcecao, item->FTabela);
            const TFscIBPTaxRegistro* parcial = ibpt.Procurar(item->FNCM, item->FExcecao, item->FTabela, true);
            if (!exato || !parcial)
                Falha("item not found by its own code", item->FNCM);
        }
    });
    for (const QString& linha : ibpt.Arquivo()) {
        if (linha.contains(QLatin1Char('"')))
            continue;
        const QStringList campos = TFscIBPTax::SepararCampos(linha);
        const qsizetype esperados = linha.isEmpty() ? 0 : linha.count(QLatin1Char(';')) + 1;
        if (campos.size() != esperados)
            Falha("fields lost or made up", linha);
    }
    return 0;
}
