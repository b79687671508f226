// The simulated pump controllers' state files as a test (or a person) may leave them: "bicos",
// "fila", "falhas" and "enlace" from one input split at NUL bytes. Every read gives nozzles,
// dispensings or nothing, never a crash; a dispensing read back from its own queue line is the
// same dispensing.
#include "FuzzSupport.h"
#include "bombasim.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void Escreve(const QString& caminho, const QByteArray& conteudo)
{
    QFile f(caminho);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(conteudo);
}

bool Iguais(const bombasim::Abastecimento& a, const bombasim::Abastecimento& b)
{
    return a.Bico == b.Bico && a.Litros == b.Litros && a.Preco == b.Preco && a.Data == b.Data && a.Hora == b.Hora
        && a.Salto == b.Salto && a.Total == b.Total && a.Marca == b.Marca;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir raiz;
    const QString pasta = raiz.path();
    const std::string p = pasta.toStdString();
    const QList<QByteArray> partes = FuzzBytes(data, size).split('\0');
    const char* const nomes[] = { "bicos", "fila", "falhas", "enlace" };
    for (int i = 0; i < 4; ++i) {
        if (i < partes.size())
            Escreve(pasta + QLatin1Char('/') + QLatin1String(nomes[i]), partes[i]);
        else
            QFile::remove(pasta + QLatin1Char('/') + QLatin1String(nomes[i]));
    }
    QFile::remove(pasta + QStringLiteral("/chamadas.log"));

    for (char padrao : { 'S', 'L' }) {
        std::vector<bombasim::Bico> bicos = bombasim::LerBicos(p, padrao);
        bombasim::Forcado(p, "LeAbastecimento", bicos.empty() ? std::string() : bicos.front().Numero);
        bombasim::Enlace(p);
        for (const bombasim::Bico& b : bicos)
            bombasim::Aguardando(p, bicos, b.Numero);
        std::string resto;
        std::optional<bombasim::Abastecimento> primeiro;
        {
            bombasim::TArquivoEstado fila(p + "/fila");
            primeiro = bombasim::Primeiro(p, fila, bicos, resto);
        }
        if (!primeiro)
            continue;
        if (bombasim::Bico* b = bombasim::Achar(bicos, primeiro->Bico))
            bombasim::Avancar(*b, *primeiro);
        // Its own line reads back as the same dispensing.
        Escreve(pasta + QStringLiteral("/fila"), QByteArray::fromStdString(bombasim::Linha(*primeiro) + "\n"));
        bombasim::TArquivoEstado fila(p + "/fila");
        std::string outroResto;
        const std::optional<bombasim::Abastecimento> relido = bombasim::Primeiro(p, fila, bicos, outroResto);
        if (!relido || !Iguais(*primeiro, *relido))
            __builtin_trap();
    }
    return 0;
}
