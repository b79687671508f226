/*
 * Drives a TFscNFe from GoogleTest fixtures, either alone or against a simulated authority.
 * FscNFeBase gives each test its own temporary program folder and configures the component to save
 * below it; the file helpers then read back what was written. SefazNFeBase runs that setup first,
 * starts the simulator and only then points the component at the simulator's service table. Its
 * log and the recorded status changes let a test check which calls were made and in what order the
 * states came.
 */
#pragma once
// The NF-e component as the tests configure it: NFC-e 4.00 in SP homologation, the test PKI's
// company certificate through OpenSSL, the repository's schemas, files below a temporary folder.

#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "fiscal/nfce/FscNFeWebServices.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DFeTeste.h"
#include "tests/support/SefazSimTeste.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace fscnfeteste {

// Goes to the component in Configurar() and to the simulator in SefazNFeBase::SetUp(), so both
// sides hold the same code.
inline const QString kCSC = QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123");
inline const QString kChave = QStringLiteral("35261212345678000195650010000001231123456784");

// Returns a marker text when nothing is thrown, so a comparison with an expected message fails
// readably. Exceptions not derived from Exception pass through.
inline QString Mensagem(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<nenhuma exceção>");
}

// A file that cannot be opened and an empty file both give an empty array.
inline QByteArray LerArquivo(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below a folder, relative paths, sorted.
inline QStringList Arquivos(const QString& pasta)
{
    QStringList r;
    QDirIterator it(pasta, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << QDir(pasta).relativeFilePath(it.next());
    // QDirIterator promises no order, so without the sort a comparison with a fixed list could
    // vary by file system.
    r.sort();
    return r;
}

class FscNFeBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(pasta.path());
        Configurar(nfe);
    }
    // Resets the program folder before the destructor of pasta deletes the directory it names.
    void TearDown() override { SetProgramFolder(QString()); }

    // Takes the component as a parameter so that a test can set up a second one alike. An empty
    // tabela leaves the service table untouched.
    void Configurar(TFscNFe& c, const QString& tabela = {})
    {
        const TTestCertificado& cert = TTestPki::Instancia().ECNPJ;
        TConfiguracoesNFe* cfg = c.Configuracoes();
        cfg->Geral()->SetSSLLib(libOpenSSL);
        cfg->Geral()->SetModeloDF(moNFCe);
        cfg->Geral()->VersaoDF = ve400;
        cfg->Geral()->SetCSC(kCSC);
        cfg->Geral()->SetIdCSC(QStringLiteral("000001"));
        cfg->Geral()->IncluirQRCodeXMLNFCe = true;
        cfg->Certificados()->SetArquivoPFX(cert.ArquivoPfx);
        cfg->Certificados()->SetSenha(TTestPki::Instancia().Senha);
        cfg->Certificados()->SetArquivoCA(TTestPki::Instancia().CA.ArquivoCertPEM);
        cfg->WebServices()->SetUF(QStringLiteral("SP"));
        cfg->WebServices()->SetAmbiente(taHomologacao);
        // Tests of late answers set theirs.
        cfg->WebServices()->SetTimeOut(dfeteste::kEsperaSimuladorMs);
        cfg->Arquivos()->SetPathSchemas(dfeteste::PastaSchemas());
        cfg->Arquivos()->SetPathSalvar(Docs());
        if (!tabela.isEmpty())
            cfg->Arquivos()->SetIniServicos(tabela);
    }
    QString Docs() const { return pasta.path() + QStringLiteral("/Docs"); }
    QByteArray Doc(const QString& nome) const { return LerArquivo(Docs() + u'/' + nome); }
    QString ArquivoNota() const { return kChave + QStringLiteral("-nfe.xml"); }

    // The hand-written note, loaded into the list (not signed).
    NotaFiscal& Carregar(int itens = 1)
    {
        // EXPECT is used because the ASSERT macros need a function returning void.
        EXPECT_TRUE(nfe.NotasFiscais().LoadFromString(dfeteste::Nota(itens)));
        return nfe.NotasFiscais()[nfe.NotasFiscais().Count() - 1];
    }

    int XmlSec1(const QByteArray& assinado, QByteArray* saida = nullptr)
    {
        const QString arquivo = dfeteste::GravarTemp(QStringLiteral("fscnfe-assinado.xml"), assinado);
        // Without a DTD, xmlsec1 does not know that Id on infNFe is an XML ID, and the signature's
        // "#NFe..." reference would not resolve.
        return dfeteste::Executar(QStringLiteral("xmlsec1"),
            { QStringLiteral("--verify"), QStringLiteral("--id-attr:Id"), QStringLiteral("infNFe"),
                QStringLiteral("--trusted-pem"), TTestPki::Instancia().CA.ArquivoCertPEM, arquivo },
            saida);
    }

    // Declared before nfe, hence destroyed after it: the folder outlives the component.
    QTemporaryDir pasta;
    TFscNFe nfe;
};

// The component against the simulated authority, the component's status changes recorded.
class SefazNFeBase : public FscNFeBase {
protected:
    void SetUp() override
    {
        FscNFeBase::SetUp();
        sim.Contribuinte("CSC=" + kCSC.toLatin1() + "\nIdCSC=1\n");
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without
        // its simulator.
        ASSERT_TRUE(sim.Iniciar()) << sim.Erro.toStdString();
        nfe.Configuracoes()->Arquivos()->SetIniServicos(sim.Servicos());
        nfe.Configuracoes()->WebServices()->AguardarConsultaRet = 0;
        nfe.OnStatusChange = [this] { estados << nfe.Status(); };
    }

    // Calls of one service in the simulator's log.
    int Chamadas(const QByteArray& servico) const
    {
        int n = 0;
        // The ".asmx" belongs to the prefix, so a service whose name merely begins with servico is
        // not counted.
        for (const QString& r : sim.Log())
            n += sim.Registro(r).startsWith("PATH /H/SP/ws/" + servico + ".asmx") ? 1 : 0;
        return n;
    }
    // An empty result means valid. The schema name is appended to the folder without adding a
    // separator.
    QString ErroSchema(const QByteArray& xml, const char* schema)
    {
        QString erro;
        return nfe.SSL().Validar(xml, dfeteste::PastaSchemas() + QLatin1String(schema), erro) ? QString() : erro;
    }

    dfeteste::TSefazSim sim;
    QList<TStatusFscNFe> estados;
};

} // namespace fscnfeteste
