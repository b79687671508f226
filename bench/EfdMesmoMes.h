#pragma once
// The EFD ICMS/IPI file of a benchmark's month through the caller's function, for the figure beside
// another file of the same run: a company and an accountant of its own in São Paulo, no inventory
// and no substitution states.

#include "bench/PicoMemoria.h"
#include "fiscal/paf/uDmSPED.h"
#include "fiscal/paf/uGeraEFD.h"
#include "fiscal/paf/uRotinas_EFD.h"
#include "platform/comp/FscSPEDFiscal.h"
#include "platform/db/ClientDataSet.h"
#include "tests/support/EstruturaSPED.h"
#include "tests/support/SomasSPED.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace efdbench {

// The files the runs wrote, checked once every benchmark is done (reading a whole month takes more
// memory than building it, and the peak is the builder's).
inline QStringList& ArquivosEscritos()
{
    static QStringList arquivos;
    return arquivos;
}

// Each written file's structure and sums as a validator reads them; the number of files refused.
// The checks' peak memory is reported apart from the benchmarks'.
inline int VerificaArquivosEFD()
{
    return pico_memoria::MedeVerificacao([] {
        int falhas = 0;
        for (const QString& arquivo : ArquivosEscritos()) {
            QFile f(arquivo);
            QString erro = QStringLiteral("sem arquivo");
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray conteudo = f.readAll();
                erro = VerificaEstruturaEFD(conteudo);
                if (erro.isEmpty())
                    erro = VerificaSomasEFD(conteudo);
            }
            std::fprintf(stderr, "%s: %s\n", qPrintable(QFileInfo(arquivo).fileName()),
                erro.isEmpty() ? "estrutura e somas conferidas" : qPrintable(erro));
            falhas += erro.isEmpty() ? 0 : 1;
        }
        return falhas;
    });
}

// Writes EFD.TXT into the folder once per iteration; "bytes" counts its size.
inline void EFDMesmoMes(benchmark::State& state, TDateTime inicio, TDateTime fim, const QString& pasta)
{
    TDmSPED dm;
    TFscSPEDFiscal escritor;
    // The shop's own state's revenue code: the month has ICMS to pay.
    dm.sCodRec = QStringLiteral("046-2");
    dm.oSpedEFD->SetEscritor(&escritor);
    TClientDataSet empresa, contabil, inventario, ufst;
    for (TClientDataSet* cds : { &empresa, &contabil }) {
        for (const char* c : { "RAZAO_SOCIAL", "CNPJ_CPF", "UF", "INSCRICAO_RG", "CONTABILIDADE", "COD_MUNICIPIO" })
            cds->FieldDefs().Add(QLatin1String(c), TFieldType::ftString, 50);
        cds->FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
        cds->CreateDataSet();
    }
    empresa.Append();
    empresa.FieldByName(QStringLiteral("RAZAO_SOCIAL"))->SetAsString(QStringLiteral("PANIFICACAO SAO JOAO"));
    empresa.FieldByName(QStringLiteral("CNPJ_CPF"))->SetAsString(QStringLiteral("12345678000195"));
    empresa.FieldByName(QStringLiteral("UF"))->SetAsString(QStringLiteral("SP"));
    empresa.FieldByName(QStringLiteral("INSCRICAO_RG"))->SetAsString(QStringLiteral("110042490114"));
    empresa.FieldByName(QStringLiteral("COD_MUNICIPIO"))->SetAsString(QStringLiteral("3550308"));
    empresa.FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
    empresa.Post();
    contabil.Append();
    contabil.FieldByName(QStringLiteral("CONTABILIDADE"))->SetAsString(QStringLiteral("ESCRITORIO CONTABIL"));
    contabil.FieldByName(QStringLiteral("COD_MUNICIPIO"))->SetAsString(QStringLiteral("3550308"));
    contabil.Post();
    for (auto _ : state)
        GeraArquivoEFD(dm, inventario, ufst, empresa, contabil, inicio, fim, pasta, QStringLiteral("EFD.TXT"));
    state.counters["bytes"] = double(QFileInfo(pasta + QStringLiteral("/EFD.TXT")).size());
    if (!ArquivosEscritos().contains(pasta + QStringLiteral("/EFD.TXT")))
        ArquivosEscritos().append(pasta + QStringLiteral("/EFD.TXT"));
}

} // namespace efdbench
