// The fiscal XML writer and reader against libxml2 on one document of 100 items of 30 fields.

#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeGerador.h"
#include "fiscal/xml/dfeLeitor.h"

#include <QString>
#include <QVariant>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>
#include <vector>

namespace {
// 100 items of 30 fields make 3000 fields per document, the figure the benchmarks use for their
// throughput.
constexpr int kItens = 100;
constexpr int kCampos = 30;

// The type travels with the value because it decides both how a writer formats the field and how a
// reader converts it back.
struct TCampo {
    TdfeTipoCampo tipo;
    QString tag;
    QVariant valor;
};

// The model's data: texts as QString, numbers as double/int, as a document writer holds them.
std::vector<std::vector<TCampo>> Itens()
{
    // The types repeat every five fields, so an item has 12 texts and six each of tcInt, tcDe2 and
    // tcDe4. For i = 1, q is 2.5: field 2 holds 10.33325 and field 3 about 0.35714, so both
    // writers have rounding to do.
    std::vector<std::vector<TCampo>> itens;
    for (int i = 1; i <= kItens; ++i) {
        std::vector<TCampo> c;
        const double q = 1.5 + i;
        for (int k = 0; k < kCampos; ++k) {
            const QString tag = QStringLiteral("campo%1").arg(k);
            switch (k % 5) {
            case 0:
                // The ampersand makes the writers escape, and the accented letter takes more than
                // one byte in UTF-8.
                c.push_back({ tcStr, tag, QStringLiteral("Produto número %1 & cia").arg(i) });
                break;
            case 1:
                c.push_back({ tcInt, tag, 5102 + k });
                break;
            case 2:
                c.push_back({ tcDe2, tag, q * 3.3333 + k });
                break;
            case 3:
                c.push_back({ tcDe4, tag, q / 7.0 });
                break;
            case 4:
                c.push_back({ tcStr, tag, QStringLiteral("7891000%1").arg(i * 100 + k) });
                break;
            }
        }
        itens.push_back(std::move(c));
    }
    return itens;
}

// The items are built on the first call and shared from then on, so both writers work on the same
// values and the returned reference stays valid.
const std::vector<std::vector<TCampo>>& Dados()
{
    static const auto d = Itens();
    return d;
}

QByteArray EscreverTGerador()
{
    TGerador g;
    g.wGrupo(DeclaracaoXML(), QString(), false);
    g.wGrupo(QStringLiteral("doc"), QStringLiteral("A01"));
    int n = 0;
    for (const auto& item : Dados()) {
        // The attribute is joined to the group's name on opening, while the closing call below
        // passes just the name with a slash. Numbering starts at 1.
        g.wGrupo(
            QStringLiteral("det") + AtributoXML(QStringLiteral("nItem"), QString::number(++n)), QStringLiteral("H01"));
        g.wGrupo(QStringLiteral("prod"), QStringLiteral("I01"));
        for (const TCampo& c : item)
            g.wCampo(c.tipo, QStringLiteral("I02"), c.tag, 1, 60, 1, c.valor, QStringLiteral("Campo"));
        g.wGrupo(QStringLiteral("/prod"));
        g.wGrupo(QStringLiteral("/det"));
    }
    g.wGrupo(QStringLiteral("/doc"));
    return g.ArquivoFormatoXML;
}

// Writes the same groups and fields through libxml2. Its interface takes UTF-8, so converting the
// QString tags and texts is part of the measured work.
QByteArray EscreverLibxml2()
{
    xmlBufferPtr buf = xmlBufferCreate();
    xmlTextWriterPtr w = xmlNewTextWriterMemory(buf, 0);
    xmlTextWriterStartDocument(w, "1.0", "UTF-8", nullptr);
    xmlTextWriterStartElement(w, BAD_CAST "doc");
    int n = 0;
    char num[64];
    for (const auto& item : Dados()) {
        xmlTextWriterStartElement(w, BAD_CAST "det");
        // The buffer num is shared with the field values below; that works because the attribute
        // is written before the next use overwrites it.
        std::snprintf(num, sizeof num, "%d", ++n);
        xmlTextWriterWriteAttribute(w, BAD_CAST "nItem", BAD_CAST num);
        xmlTextWriterStartElement(w, BAD_CAST "prod");
        for (const TCampo& c : item) {
            const QByteArray tag = c.tag.toUtf8();
            switch (c.tipo) {
            case tcInt:
                std::snprintf(num, sizeof num, "%d", c.valor.toInt());
                break;
            case tcDe2:
                std::snprintf(num, sizeof num, "%.2f", c.valor.toDouble());
                break;
            case tcDe4:
                std::snprintf(num, sizeof num, "%.4f", c.valor.toDouble());
                break;
            default:
                break;
            }
            // The temporary UTF-8 text lives until the end of the full call, long enough for the
            // writer to take its content. The numbers come from num, filled by the switch above:
            // 10.33325 as tcDe2 is written as 10.33.
            if (c.tipo == tcStr)
                xmlTextWriterWriteElement(
                    w, BAD_CAST tag.constData(), BAD_CAST c.valor.toString().toUtf8().constData());
            else
                xmlTextWriterWriteElement(w, BAD_CAST tag.constData(), BAD_CAST num);
        }
        xmlTextWriterEndElement(w);
        xmlTextWriterEndElement(w);
    }
    xmlTextWriterEndDocument(w);
    // Freeing the writer flushes what it still holds but leaves buf to this function, so the
    // content is read afterwards and buf is freed last, once the QByteArray has its copy.
    xmlFreeTextWriter(w);
    QByteArray r(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return r;
}

void BM_Escrita_TGerador(benchmark::State& st)
{
    for (auto _ : st)
        benchmark::DoNotOptimize(EscreverTGerador());
    // Throughput is counted in fields rather than documents, which lets the writing and reading
    // results be set side by side.
    st.SetItemsProcessed(st.iterations() * kItens * kCampos);
}

void BM_Escrita_libxml2(benchmark::State& st)
{
    for (auto _ : st)
        benchmark::DoNotOptimize(EscreverLibxml2());
    st.SetItemsProcessed(st.iterations() * kItens * kCampos);
}

void BM_Leitura_TLeitor(benchmark::State& st)
{
    // The document and the tag names are prepared outside the timed loop, so only the reading is
    // measured.
    const QByteArray doc = EscreverTGerador();
    std::vector<QString> tags;
    for (const TCampo& c : Dados()[0])
        tags.push_back(c.tag);
    for (auto _ : st) {
        TLeitor l;
        l.Arquivo = doc;
        double soma = 0;
        // Asks for the det groups by position, from 1, until an empty result ends the loop at
        // position 101. Within each one, prod is extracted before its fields are read.
        for (int i = 1; !l.rExtrai(1, QStringLiteral("det"), QString(), i).isEmpty(); ++i) {
            l.rExtrai(2, QStringLiteral("prod"));
            for (int k = 0; k < kCampos; ++k) {
                const TdfeTipoCampo t = Dados()[0][size_t(k)].tipo;
                const QVariant v = l.rCampo(t, tags[size_t(k)]);
                // Numbers add their value and texts their length, so each field read contributes
                // to a result the compiler must keep.
                if (t != tcStr)
                    soma += v.toDouble();
                else
                    soma += double(v.toString().size());
            }
        }
        benchmark::DoNotOptimize(soma);
    }
    st.SetItemsProcessed(st.iterations() * kItens * kCampos);
}

void BM_Leitura_libxml2(benchmark::State& st)
{
    // Both readers get the document written by TGerador, so they face the same bytes.
    const QByteArray doc = EscreverTGerador();
    for (auto _ : st) {
        xmlTextReaderPtr r = xmlReaderForMemory(doc.constData(), int(doc.size()), "doc.xml", nullptr, 0);
        double soma = 0;
        int campo = 0;
        while (xmlTextReaderRead(r) == 1) {
            if (xmlTextReaderNodeType(r) != XML_READER_TYPE_TEXT)
                continue;
            const char* valor = reinterpret_cast<const char*>(xmlTextReaderConstValue(r));
            // The type is found by position: text node 32 gives 32 % 30 = 2, a tcDe2. This needs
            // exactly one text node per field; an empty field would shift the types of those after
            // it.
            const TdfeTipoCampo t = Dados()[0][size_t(campo % kCampos)].tipo;
            // The text belongs to the reader and is used before the next read; numbers are
            // converted in place, without a QString.
            if (t != tcStr)
                soma += std::strtod(valor, nullptr);
            else
                soma += double(QString::fromUtf8(valor).size());
            ++campo;
        }
        xmlFreeTextReader(r);
        benchmark::DoNotOptimize(soma);
    }
    st.SetItemsProcessed(st.iterations() * kItens * kCampos);
}
} // namespace

// Benchmarks run in the order registered here, so each TGerador or TLeitor result is followed by
// its libxml2 counterpart.
BENCHMARK(BM_Escrita_TGerador)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Escrita_libxml2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Leitura_TLeitor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Leitura_libxml2)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
