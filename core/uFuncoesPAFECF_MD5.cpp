#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/comp/FscEAD.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <future>
#include <mutex>

namespace {

QString Coluna(TClientDataSet* Cds, const char* Nome)
{
    if (!Cds || !Cds->Active() || Cds->IsEmpty())
        return QString();
    TField* f = Cds->FindField(QLatin1String(Nome));
    return f ? f->AsString() : QString();
}

// On Linux there is no *.exe nor *.dll: what the declaration lists is the running executable
// and the program's own shared libraries, in the program's folder and in lib/ beside it.
// Links are left out: they would declare the same library twice.
QFileInfoList BibliotecasDoPrograma()
{
    QFileInfoList lista;
    const QDir pasta(ProgramFolder());
    const QStringList pastas { pasta.path(), pasta.filePath(QStringLiteral("../lib")) };
    for (const QString& p : pastas)
        lista += QDir(p).entryInfoList(
            { QStringLiteral("*.so"), QStringLiteral("*.so.*") }, QDir::Files | QDir::NoSymLinks, QDir::Name);
    return lista;
}

// The executable is large and cannot be rewritten while it runs: its digest is read once per run.
std::mutex gTravaMD5Executavel;
std::shared_future<QString> gMD5Executavel;

std::shared_future<QString> MD5Executavel(std::launch Modo)
{
    const std::lock_guard trava(gTravaMD5Executavel);
    if (!gMD5Executavel.valid())
        gMD5Executavel = std::async(Modo, [caminho = QCoreApplication::applicationFilePath()] {
            return MD5Arquivo(caminho);
        }).share();
    return gMD5Executavel;
}

// A read that failed is tried again the next time.
QString LeMD5Executavel()
{
    const std::shared_future<QString> futuro = MD5Executavel(std::launch::deferred);
    try {
        return futuro.get();
    } catch (...) {
        const std::lock_guard trava(gTravaMD5Executavel);
        gMD5Executavel = {};
        throw;
    }
}

QString NomeN3(const QString& Nome, bool Maiusculas)
{
    if (Nome.size() <= 50)
        return CompletaEspacos(Nome, 1, 50);
    const QString fim = Nome.right(50);
    return Maiusculas ? fim.toUpper() : fim;
}

} // namespace

void TFuncoesPAF::IniciaMD5Executavel()
{
    MD5Executavel(std::launch::async);
}

QString TFuncoesPAF::GeraMD5PAFECF()
{
    if (DmPelgrum && sCdsDadosTecnico == DmPelgrum->CdsDadosTecnicos)
        DmPelgrum->Dados_DadosTecnicos();
    const QString cnpj = ZerosEsquerda(Coluna(sCdsDadosTecnico, "CNPJ"), 14);
    const QString ie = CompletaEspacos(Coluna(sCdsDadosTecnico, "INSCEST"), 1, 14);
    const QString im = CompletaEspacos(Coluna(sCdsDadosTecnico, "INSCMUN"), 1, 14);

    ArqTextoMD5 = ProgramFile(QStringLiteral("ArqMD5.txt"));
    if (QFileInfo::exists(ArqTextoMD5) && !QFile::remove(ArqTextoMD5))
        throw EInOutError(QStringLiteral("Não foi possível apagar o arquivo \"%1\"").arg(ArqTextoMD5));
    QFile arquivo(ArqTextoMD5);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EInOutError(
            QStringLiteral("Não foi possível criar o arquivo \"%1\": %2").arg(ArqTextoMD5, arquivo.errorString()));

    QByteArray texto;
    const auto linha = [&texto](const QString& registro) { texto += ToAnsi(registro) + "\r\n"; };
    linha(QStringLiteral("N1") + cnpj + ie + im + CompletaEspacos(Coluna(sCdsDadosTecnico, "EMPRESA"), 1, 50));
    linha(QStringLiteral("N2") + CompletaEspacos(Coluna(sCdsDadosTecnico, "NR_LAUDO_TECNICO"), 1, 10)
        + CompletaEspacos(Coluna(sCdsDadosTecnico, "DENOMINACAO"), 1, 50)
        + CompletaEspacos(Coluna(sCdsDadosTecnico, "VERSAO"), 1, 10));

    int quantidade = 0;
    std::exception_ptr falha;
    try {
        const QFileInfo executavel(QCoreApplication::applicationFilePath());
        linha(QStringLiteral("N3") + NomeN3(executavel.fileName(), true) + LeMD5Executavel());
        ++quantidade;
        for (const QFileInfo& biblioteca : BibliotecasDoPrograma()) {
            linha(QStringLiteral("N3") + NomeN3(biblioteca.fileName(), false) + MD5Arquivo(biblioteca.filePath()));
            ++quantidade;
        }
    } catch (...) {
        falha = std::current_exception();
    }
    linha(QStringLiteral("N9") + cnpj + ie + ZerosEsquerda(QString::number(quantidade), 6));
    const bool gravado = arquivo.write(texto) == texto.size() && arquivo.flush();
    arquivo.close();
    if (falha)
        std::rethrow_exception(falha);
    if (!gravado)
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo \"%1\"").arg(ArqTextoMD5));

    // The file is closed before the signer opens it, so no pause is needed for it to settle.
    if (!DmFsc || !DmFsc->FscEAD1)
        throw Exception(QStringLiteral("O assinador EAD não está disponível."));
    DmFsc->FscEAD1->AssinarArquivoComEAD(ArqTextoMD5);
    return MD5Arquivo(ArqTextoMD5);
}
