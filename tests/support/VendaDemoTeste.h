#pragma once
// The program's modules on a copy of the demo database, as the start-up leaves them: a fresh
// simulated SAT device activated for the demo company, the extract's port a file of the program's
// folder, this terminal's register open, a frozen clock (the device's own clock reads the same)
// and scripted dialogs.

#include "app/uDemonstracao.h"
#include "app/uFrmPrincipalNFCe.h"
#include "app/uModulosDados.h"
#include "checkout/uFrmEmiCupom.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/sat/FscSAT.h"
#include "platform/comp/FscEAD.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/GTestUi.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/GlobalTeste.h"
#include "tests/support/ProgramaTeste.h"
#include "tests/support/SatSimTeste.h"
#include "tests/support/SefazSimTeste.h"
#include "tests/support/TestPki.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class VendaDemoTeste : public ::testing::Test {
protected:
    // 12 December 2026, 10:00:00: the simulated device's clock.
    static TDateTime Agora() { return EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0, 0); }

    void SetUp() override
    {
        static int n = 0;
        ASSERT_TRUE(FRaiz.isValid());
        ASSERT_TRUE(QDir(FRaiz.path()).mkpath("bin/Dados"));
        FPasta = FRaiz.filePath("bin");
        FBanco = QStringLiteral("%1/VENDA%2.FDB").arg(TestTempFolder()).arg(++n);
        QFile::remove(FBanco);
        ASSERT_TRUE(QFile::copy(TProgramaTeste::ModeloDemo(), FBanco));
        QFile(FBanco).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        SetProgramFolder(FPasta);
        FreezeClock(Agora());
        Escreve("config.ini", "[DADOS]\r\nPATH=" + FBanco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n");
        Escreve("ArqVerifica.ini", "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n");
        FExtrato = FPasta + QStringLiteral("/extrato.txt");
        // The demo's device, library and extract port, here.
        {
            TSQLConnection c;
            c.Params.Database = FBanco;
            c.Params.User_Name = QStringLiteral("SYSDBA");
            c.Open();
            c.ExecuteDirect(QStringLiteral("update CONFIG set NOME_DLL_SAT = '%1', SAT_POS_PORTA = '%2'")
                                .arg(satteste::SimuladorLib(), FExtrato));
            AtivaSATDemonstracao(c);
        }
        gListaPedidos = false;
        FTipoDoc.Instala(2);
    }

    void TearDown() override
    {
        FModulos.reset();
        gListaPedidos = false;
        FTipoDoc.Restaura();
        gClienteCupom = TClienteCupom();
        UnfreezeClock();
        SetProgramFolder(QString());
        QFile::remove(FBanco);
    }

    // The modules, the company's configuration and the operator, as the start-up sequence leaves
    // them.
    void IniciaModulos() { IniciaModulosDemonstracao(FModulos); }

public:
    // The same for a process that is no fixture of this kind.
    static void IniciaModulosDemonstracao(std::unique_ptr<TModulosDados>& Modulos)
    {
        Modulos = std::make_unique<TModulosDados>();
        ASSERT_TRUE(Modulos->Conectado());
        gIDEmpresa = 1;
        TDmPelgrum* dm = DmPelgrum;
        ASSERT_TRUE(dm->Dados_Empresa(1));
        ASSERT_TRUE(dm->Dados_Config(1));
        dm->CarregaDadosEmpresa();
        dm->PAFECF->gCaixa = QStringLiteral("001");
        dm->PAFECF->gOperador = QStringLiteral("ADMIN");
        dm->PAFECF->gNomeOperador = QStringLiteral("ADMINISTRADOR");
    }

protected:
    // Another terminal's register opened first, then this terminal's with its float.
    int AbreCaixa(double fundo = 100)
    {
        Executa("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, FECHADO, IDEMPRESA, "
                "CAIXA, IDOPERADOR) values (gen_id(CAIXA_ID, 1), '2026-12-12', '2026-12-12 08:00:00', 50, 2, 'N', 1, "
                "'002', 1)");
        Executa(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, FECHADO, "
                               "IDEMPRESA, CAIXA, IDOPERADOR) values (gen_id(CAIXA_ID, 1), '2026-12-12', "
                               "'2026-12-12 09:00:00', %1, 2, 'N', 1, '001', 1)")
                    .arg(fundo));
        return Valor("select max(ID) from CAIXA").toInt();
    }

    // NFC-e in the demo company's name (the test PKI's e-CNPJ of 11222333000181), sent to the
    // simulated authority (before it starts).
    void ConfiguraNFCe(dfeteste::TSefazSim& pSefaz)
    {
        pSefaz.Contribuinte("CSC=0123456789ABCDEF0123456789ABCDEF0123\nIdCSC=1\n");
        const TTestPki& pki = TTestPki::Instancia();
        Executa(QStringLiteral("update CONFIG set NFE_FORMA_EMISS = 1, NFE_VERSAODF = 3, NFE_WS_AMBIENTE = 1, "
                               "NFE_WS_UF = 'SP', NFE_TOKEN = '0123456789ABCDEF0123456789ABCDEF0123', "
                               "NFE_IDTOKEN = '000001', NFE_PATH_CERTF = '%1', NFE_SENHA_CERTF = '%2', "
                               "NFE_PATH_ARQUIVO = '%3', GERENCIAL_NFCE = 'N', NFE_DANFE_PREVIEW = 'N'")
                    .arg(pki.OutraEmpresa.ArquivoPfx, QString::fromLatin1(pki.Senha), FPasta + "/Docs"));
        Escreve("config.ini",
            "[DADOS]\r\nPATH=" + FBanco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n[NFCe]\r\nArquivoCA="
                + pki.CA.ArquivoCertPEM.toUtf8() + "\r\nIniServicos=" + pSefaz.Servicos().toUtf8() + "\r\n");
    }

public:
    // The sale screen of kind 1 as this terminal shows it, its NF-e component set up on show.
    static std::unique_ptr<TFrmEmiCupom> AbreTelaNFCe()
    {
        DmPelgrum->Dados_Config(1);
        DmPelgrum->CarregaDadosEmpresa();
        gTipoDocFiscal = 1;
        auto tela = std::make_unique<TFrmEmiCupom>();
        tela->TimerItens->stop();
        tela->PausaFilaMs = 0;
        tela->FormShow();
        tela->TimerItens->stop();
        TFscNFe* nfe = DmFsc->FscNFe1;
        nfe->Configuracoes()->Arquivos()->SetPathSchemas(dfeteste::PastaSchemas());
        nfe->Configuracoes()->WebServices()->AguardarConsultaRet = 0;
        nfe->Configuracoes()->WebServices()->SetTimeOut(dfeteste::kEsperaSimuladorMs);
        return tela;
    }

protected:
    // The windows' roads: a key for the files the Menu Fiscal signs, and no cash-out warning in
    // the way.
    void PreparaJanelas()
    {
        TFscEAD::GeraChavePrivada(FPasta + "/chave_ead.pem");
        Escreve("ArqVerifica.ini", "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\nVALOR_SANGRIA=100000\r\n");
    }

    void Executa(const QString& sql) { gConexao->ExecuteDirect(sql); }

    // The first column of the first row; null when no row came.
    QVariant Valor(const QString& sql)
    {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(sql);
        qry.Open();
        return qry.Eof() ? QVariant() : qry.Fields(0)->Value();
    }

    void Escreve(const QString& nome, const QByteArray& conteudo)
    {
        QFile f(FPasta + QLatin1Char('/') + nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(conteudo);
    }

    QByteArray Extrato() const
    {
        QFile f(FExtrato);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The sales the device issued, from its own log of sessions (a session query that repeats a
    // sale's answer is not a sale).
    int VendasNoDispositivo() const { return VendasEmSessoes(FDispositivo.Ler("sessoes")); }
    // The same from the contents of a device's record of sessions.
    static int VendasEmSessoes(const QByteArray& Sessoes)
    {
        int n = 0;
        for (const QByteArray& linha : Sessoes.split('\n')) {
            const QList<QByteArray> resposta = linha.split('\t').value(1).split('|');
            if (resposta.value(1) == "06000" && resposta.value(0) == linha.split('\t').value(0))
                ++n;
        }
        return n;
    }

    // Every sale the device's own record of sessions holds (another device's when given) is on
    // exactly one order: none lost, none shared; a second document for a sale is on no order.
    void CadaVendaDoDispositivoEmUmPedido(const QByteArray& Sessoes)
    {
        QMap<QString, int> pedidos;
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(
            QStringLiteral("select trim(CHAVE_NFE) from PEDIDO where nullif(trim(CHAVE_NFE), '') is not null"));
        for (q.Open(); !q.Eof(); q.Next())
            ++pedidos[q.Fields(0)->AsString()];
        int vendas = 0;
        for (const QByteArray& linha : Sessoes.split('\n')) {
            const QList<QByteArray> resposta = linha.split('\t').value(1).split('|');
            if (resposta.value(1) != "06000" || resposta.value(0) != linha.split('\t').value(0))
                continue;
            ++vendas;
            const QString chave = QString::fromLatin1(resposta.value(8)).mid(3);
            EXPECT_EQ(pedidos.value(chave), 1) << chave.toStdString();
        }
        EXPECT_GT(vendas, 0);
        for (auto it = pedidos.cbegin(); it != pedidos.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    }

    satteste::Dispositivo FDispositivo; // first: its folder is in the environment before activation
    QTemporaryDir FRaiz;
    QString FPasta;
    QString FBanco;
    QString FExtrato;
    std::unique_ptr<TModulosDados> FModulos;
    TScriptedDialogs FDialogos;
    TGlobalTeste<int> FTipoDoc { gTipoDocFiscal };
};

// The windows' roads on the demo: the modules started with the operator the login leaves, and
// the main window on demand, its end of the program recorded instead of ending the test program.
class JanelasDemoTeste : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        PreparaJanelas();
        IniciaModulos();
        DmPelgrum->PAFECF->gIDOperador = 1; // as the login leaves it
    }
    void TearDown() override
    {
        FJanela.reset();
        TFrmPrincipalNFCe::OnAbreTelaVenda = nullptr;
        TFrmPrincipalNFCe::OnTerminaAplicacao = FTermino;
        VendaDemoTeste::TearDown();
    }

    // The main window as the start-up leaves it, without running the start sequence.
    TFrmPrincipalNFCe* Principal()
    {
        FTerminou = false;
        TFrmPrincipalNFCe::OnTerminaAplicacao = [this] { FTerminou = true; };
        FJanela = std::make_unique<TFrmPrincipalNFCe>();
        FJanela->Timer1->stop();
        EXPECT_TRUE(ShowAndActivate(FJanela.get()));
        return FJanela.get();
    }

    std::unique_ptr<TFrmPrincipalNFCe> FJanela;
    bool FTerminou = false; // the main window ended the program
    const std::function<void()> FTermino = TFrmPrincipalNFCe::OnTerminaAplicacao;
};
