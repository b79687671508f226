// The service-address table a shop may put in place of the built-in one (config.ini's
// IniServicos): any text is read into sections, and every look-up of an address, a version, the
// QR-code base or the consultation page answers or refuses cleanly.
#include "FuzzSupport.h"
#include "fiscal/nfce/FscNFe.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TFscNFe nfe;
    static bool configurado = false;
    if (!configurado) {
        nfe.Configuracoes()->Geral()->SetModeloDF(moNFCe);
        nfe.Configuracoes()->Geral()->VersaoDF = ve400;
        configurado = true;
    }
    // Read as the table file is: Latin-1 lines.
    QString texto = QString::fromLatin1(FuzzBytes(data, size));
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    nfe.Configuracoes()->WebServices()->SetParams(texto.split(u'\n'));
    RefusalIsFine([] { nfe.LerParamsIni(false); });

    for (TdfeTipoAmbiente ambiente : { taHomologacao, taProducao }) {
        nfe.Configuracoes()->WebServices()->SetAmbiente(ambiente);
        for (TLayOut layout : { LayNfeStatusServico, LayNfeAutorizacao, LayNfeRetAutorizacao, LayNfeConsulta,
                 LayNfeInutilizacao, LayNFeEvento, LayNFeEventoAN }) {
            double versao = 0;
            QString url;
            RefusalIsFine([&] { nfe.LerServicoDeParams(layout, versao, url); });
            RefusalIsFine([&] { nfe.LerVersaoDeParams(layout); });
        }
        for (int uf : { 35, 43, 13, 0 })
            RefusalIsFine([&] { nfe.GetURLConsultaNFCe(uf, ambiente); });
        double versao = 4.00;
        QString url;
        RefusalIsFine([&] { nfe.LerServicoChaveDeParams(QStringLiteral("NFCe_SP_H"), QStringLiteral("URL-QRCode"),
                                versao, url); });
    }
    return 0;
}
