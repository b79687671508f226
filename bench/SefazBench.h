#pragma once
// What the NF-e benchmarks share: the component set up as a counter runs it against the
// simulated authority, and the simulator's own share of a round read from its time log.

#include "fiscal/nfce/FscNFe.h"
#include "tests/support/DFeTeste.h"
#include "tests/support/TestPki.h"

#include <QFile>
#include <algorithm>
#include <vector>

namespace sefazbench {

inline double Mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The simulator's own time of its last calls, in ms.
inline double TempoDoSimulador(const QString& arquivo, int ultimasChamadas = 1)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> linhas = f.readAll().trimmed().split('\n');
    double us = 0;
    for (qsizetype i = std::max<qsizetype>(0, linhas.size() - ultimasChamadas); i < linhas.size(); ++i)
        us += linhas[i].toDouble();
    return us / 1000.0;
}

// NFC-e 4.00 in SP homologation with the test PKI's company certificate. Only authorised
// documents are stored, as a counter keeps them; each stored file is flushed to disk, which the
// traffic files would repeat several times over.
inline void Configurar(TFscNFe& nfe, const QString& servicos)
{
    const TTestPki& pki = TTestPki::Instancia();
    TConfiguracoesNFe* c = nfe.Configuracoes();
    c->Geral()->SetSSLLib(libOpenSSL);
    c->Geral()->SetModeloDF(moNFCe);
    c->Geral()->VersaoDF = ve400;
    c->Geral()->SetCSC(QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123"));
    c->Geral()->SetIdCSC(QStringLiteral("000001"));
    c->Geral()->IncluirQRCodeXMLNFCe = true;
    c->Certificados()->SetArquivoPFX(pki.ECNPJ.ArquivoPfx);
    c->Certificados()->SetSenha(pki.Senha);
    c->Certificados()->SetArquivoCA(pki.CA.ArquivoCertPEM);
    c->WebServices()->SetUF(QStringLiteral("SP"));
    c->WebServices()->SetAmbiente(taHomologacao);
    c->Arquivos()->SetPathSchemas(dfeteste::PastaSchemas());
    c->Arquivos()->SetIniServicos(servicos);
    c->Geral()->Salvar = false;
    c->Arquivos()->SalvarApenasNFeProcessadas = true;
}

} // namespace sefazbench
