#include "platform/comp/FscECF.h"

#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"

TFscECF::TFscECF(TComponent* AOwner)
    : TFscComponent(AOwner)
{
}

void TFscECF::SetPorta(const QString& v)
{
    if (FAtivo && v != FPorta)
        throw Exception(QStringLiteral("Não é possível mudar a Porta com o ECF Ativo"));
    FPorta = v;
}

void TFscECF::Ativar()
{
    if (FModelo == 0)
        throw Exception(QStringLiteral("Modelo de ECF não definido: não há impressora fiscal a ativar"));
    // No printer driver exists yet for any model.
    throw Exception(QStringLiteral("Modelo de ECF %1 não suportado").arg(FModelo));
}

TDateTime TFscECF::DataHora() const
{
    return FDataHora != 0 ? FDataHora : Now();
}

void TFscECF::Dispara(TFscECFDepois evento)
{
    const std::function<void()>* alvo = nullptr;
    switch (evento) {
    case TFscECFDepois::AbreCupom:
        alvo = &OnDepoisAbreCupom;
        break;
    case TFscECFDepois::FechaCupom:
        alvo = &OnDepoisFechaCupom;
        break;
    case TFscECFDepois::FechaNaoFiscal:
        alvo = &OnDepoisFechaNaoFiscal;
        break;
    case TFscECFDepois::FechaRelatorio:
        alvo = &OnDepoisFechaRelatorio;
        break;
    case TFscECFDepois::AbreRelatorioGerencial:
        alvo = &OnDepoisAbreRelatorioGerencial;
        break;
    case TFscECFDepois::LeituraX:
        alvo = &OnDepoisLeituraX;
        break;
    case TFscECFDepois::ReducaoZ:
        alvo = &OnDepoisReducaoZ;
        break;
    case TFscECFDepois::Sangria:
        alvo = &OnDepoisSangria;
        break;
    case TFscECFDepois::Suprimento:
        alvo = &OnDepoisSuprimento;
        break;
    }
    if (alvo && *alvo)
        (*alvo)();
}

void TFscECF::DisparaSemPapel()
{
    if (OnErrorSemPapel)
        OnErrorSemPapel();
}
