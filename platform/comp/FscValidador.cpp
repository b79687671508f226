#include "platform/comp/FscValidador.h"

TFscValidador::TFscValidador(TComponent* AOwner)
    : TFscComponent(AOwner)
{
}

bool TFscValidador::Validar()
{
    FMsgErro.clear();
    QString doc;
    for (QChar c : FDocumento)
        if (!FIgnorarChar.contains(c))
            doc += c;
    if (FTipoDocto != TFscValTipoDocto::docGTIN) {
        FMsgErro = QStringLiteral("Tipo de documento não suportado pelo validador");
        return false;
    }
    for (QChar c : doc)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            FMsgErro = QStringLiteral("GTIN deve conter apenas dígitos");
            return false;
        }
    const int n = int(doc.size());
    if (n != 8 && n != 12 && n != 13 && n != 14) {
        FMsgErro = QStringLiteral("GTIN deve ter 8, 12, 13 ou 14 dígitos");
        return false;
    }
    // Weights 3 and 1 alternate from the digit next to the check digit leftwards.
    int soma = 0;
    for (int i = n - 2, peso = 3; i >= 0; --i, peso = 4 - peso)
        soma += (doc.at(i).unicode() - '0') * peso;
    const int dv = (10 - soma % 10) % 10;
    if (dv != doc.at(n - 1).unicode() - '0') {
        FMsgErro = QStringLiteral("Dígito verificador do GTIN inválido");
        return false;
    }
    return true;
}
