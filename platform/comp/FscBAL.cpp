#include "platform/comp/FscBAL.h"

#include "platform/sys/Exceptions.h"

namespace {
const QString cPortaAtiva = QStringLiteral("Não é possível mudar a Porta com o Dispositivo Ativo");
}

TFscBAL::TFscBAL(TComponent* AOwner)
    : TFscComponent(AOwner)
{
}

void TFscBAL::SetModelo(int v)
{
    if (FAtivo && v != FModelo)
        throw Exception(QStringLiteral("Não é possível mudar o Modelo com o Dispositivo Ativo"));
    FModelo = v;
}

void TFscBAL::SetPorta(const QString& v)
{
    if (FAtivo && v != FPorta)
        throw Exception(cPortaAtiva);
    FPorta = v;
}

void TFscBAL::Ativar()
{
    if (FAtivo)
        return;
    if (FModelo == 0)
        throw Exception(QStringLiteral("Modelo de balança não definido"));
    FAtivo = true;
}

double TFscBAL::LePeso(int TimeOut)
{
    Q_UNUSED(TimeOut);
    if (!FAtivo)
        throw Exception(QStringLiteral("Balança não está ativa"));
    FUltimoPeso = FPesoSimulado;
    return FUltimoPeso;
}
