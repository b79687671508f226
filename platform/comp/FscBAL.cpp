/*
 * Simulates a checkout scale that answers weights from a script. Ativar takes the script from the
 * folder's file unless SetPesoSimulado or SetRoteiro gave one before, and LePeso then hands out
 * one answer per call. FProxima is the position in the script and goes back to the start whenever
 * a script is loaded.
 */
#include "platform/comp/FscBAL.h"

#include "platform/sys/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString cPortaAtiva = QStringLiteral("Não é possível mudar a Porta com o Dispositivo Ativo");
// A script is a handful of lines; anything far larger is not one.
constexpr qint64 cMaxRoteiro = 1024 * 1024;
} // namespace

TFscBAL::TFscBAL(TComponent* AOwner)
    : TFscComponent(AOwner)
{
}

// Setting the model already in use is accepted even while the scale is on.
void TFscBAL::SetModelo(int v)
{
    if (FAtivo && v != FModelo)
        throw EFscBAL(QStringLiteral("Não é possível mudar o Modelo com o Dispositivo Ativo"));
    FModelo = v;
}

void TFscBAL::SetPorta(const QString& v)
{
    if (FAtivo && v != FPorta)
        throw EFscBAL(cPortaAtiva);
    FPorta = v;
}

QString TFscBAL::Pasta() const
{
    if (!FPasta.isEmpty())
        return FPasta;
    const QString env = qEnvironmentVariable("TIVENCO_BAL_DIR");
    return env.isEmpty() ? ProgramFile(QStringLiteral("BalancaVirtual")) : env;
}

QString TFscBAL::ArquivoRoteiro() const
{
    return FindFileNoCase(Pasta(), QStringLiteral("balanca.txt"));
}

QList<TFscBAL::TResposta> TFscBAL::LeRoteiro(const QString& texto)
{
    // No sign is accepted, so a line such as "-1" is refused and cannot pass for one of the
    // negative codes.
    static const QRegularExpression numero(QStringLiteral("^[0-9]{1,6}([.,][0-9]{1,6})?$"));
    QList<TResposta> r;
    const QStringList linhas = texto.split(QLatin1Char('\n'));
    for (int i = 0; i < linhas.size(); ++i) {
        // Trimming also removes the carriage return left by a file with CRLF line ends.
        const QString l = linhas[i].trimmed();
        if (l.isEmpty() || l.startsWith(QLatin1Char('#')))
            continue;
        const QString u = l.toUpper();
        TResposta resp;
        if (u == QLatin1String("INSTAVEL"))
            resp.Peso = -1;
        else if (u == QLatin1String("NEGATIVO"))
            resp.Peso = -2;
        else if (u == QLatin1String("SOBRECARGA"))
            resp.Peso = -10;
        else if (u == QLatin1String("SEMRESPOSTA"))
            resp.Responde = false;
        else if (numero.match(l).hasMatch())
            resp.Peso = QString(l).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        else
            throw EFscBAL(
                QStringLiteral("Roteiro da balança, linha %1: resposta inválida \"%2\"").arg(i + 1).arg(l.left(40)));
        r << resp;
    }
    return r;
}

void TFscBAL::SetPesoSimulado(double v)
{
    FRoteiro = { TResposta { true, v } };
    FProxima = 0;
    // Keeps Ativar from replacing this answer with the script file.
    FRoteiroDado = true;
}

void TFscBAL::SetRoteiro(const QStringList& linhas)
{
    // Parsed before anything else changes, so a refused script leaves the previous one in use.
    FRoteiro = LeRoteiro(linhas.join(QLatin1Char('\n')));
    FProxima = 0;
    FRoteiroDado = true;
}

void TFscBAL::Ativar()
{
    if (FAtivo)
        return;
    if (FModelo == 0)
        throw EFscBAL(QStringLiteral("Modelo de balança não definido"));
    if (!FRoteiroDado) {
        QList<TResposta> roteiro;
        QFile f(ArquivoRoteiro());
        // Without a file the script stays empty, and LePeso then answers 0.
        if (f.exists()) {
            if (f.size() > cMaxRoteiro || !f.open(QIODevice::ReadOnly))
                throw EFscBAL(QStringLiteral("Não foi possível ler o roteiro da balança: %1").arg(f.fileName()));
            roteiro = LeRoteiro(QString::fromUtf8(f.readAll()));
        }
        FRoteiro = roteiro;
        FProxima = 0;
    }
    FAtivo = true;
}

double TFscBAL::LePeso(int TimeOut)
{
    if (!FAtivo)
        throw EFscBAL(QStringLiteral("Balança não está ativa"));
    // Cleared first, so a request without an answer leaves 0 as the last weight and not the
    // previous reading.
    FUltimoPeso = 0;
    if (FRoteiro.isEmpty())
        return FUltimoPeso;
    // With two answers the calls read positions 0, 1, 1 and so on, because FProxima stops at 2 and
    // is held to the last index.
    const TResposta resp = FRoteiro[qMin(FProxima, FRoteiro.size() - 1)];
    if (FProxima < FRoteiro.size())
        ++FProxima;
    if (!resp.Responde)
        throw EFscBAL(QStringLiteral("A balança não respondeu em %1 ms").arg(TimeOut));
    FUltimoPeso = resp.Peso;
    return FUltimoPeso;
}
