#include "fiscal/nfce/FscDFe.h"

TFscDFe::TFscDFe(TComponent* AOwner)
    : TFscDFe(AOwner, [](TFscDFe* o) { return new TConfiguracoes(o); })
{
}

TFscDFe::TFscDFe(TComponent* AOwner, const TFabricaConfiguracoes& CreateConfiguracoes)
    : TFscComponent(AOwner)
    , FSSL(std::make_unique<TDFeSSL>())
{
    Inicializar(CreateConfiguracoes);
}

TFscDFe::~TFscDFe()
{
    // The settings reach the facade through their owner: free them first.
    delete FPConfiguracoes;
    FPConfiguracoes = nullptr;
}

void TFscDFe::Inicializar(const TFabricaConfiguracoes& CreateConfiguracoes)
{
    FPConfiguracoes = CreateConfiguracoes(this);
    FPConfiguracoes->SetName(QStringLiteral("Configuracoes"));
    FPConfiguracoes->SetSubComponent(true);

    TCertificadosConf* cert = FPConfiguracoes->Certificados();
    TWebServicesConf* ws = FPConfiguracoes->WebServices();
    FSSL->SetArquivoPFX(cert->ArquivoPFX());
    FSSL->SetDadosPFX(cert->DadosPFX());
    FSSL->SetNumeroSerie(cert->NumeroSerie());
    FSSL->SetSenha(cert->Senha());
    FSSL->SetPastaCertificados(cert->PastaCertificados());
    FSSL->SetSenhaRepositorio(cert->SenhaRepositorio());
    FSSL->ArquivoCA = cert->ArquivoCA();
    FSSL->ProxyHost = ws->ProxyHost();
    FSSL->ProxyPort = ws->ProxyPort();
    FSSL->ProxyUser = ws->ProxyUser();
    FSSL->ProxyPass = ws->ProxyPass();
    FSSL->TimeOut = ws->TimeOut();
    FSSL->SetSSLLib(FPConfiguracoes->Geral()->SSLLib());
    FSSL->NameSpaceURI = GetNameSpaceURI();
}
