#pragma once
// The sale screen with a supervisor for the releases, products with NCM rates and, on request, an
// activated simulated SAT whose issued sales are stored on orders as the closing stores them.

#include "app/uModulosDados.h"
#include "checkout/uFrmLiberacao.h"
#include "core/uDmFsc.h"
#include "core/uFrmMensageemProd.h"
#include "fiscal/sat/FscSAT.h"
#include "tests/support/SatSimTeste.h"
#include "tests/support/TelaVendaTeste.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

class CancelamentoTeste : public TelaVendaTeste {
protected:
    static constexpr int kSupervisor = 2;

    // 1: 5.00 under NCM 04029900 (10 / 5 / 1 %); 2: 8.00 under 22021000 (12 / 6 / 2 %); both taxed
    // at the 7 % rate the virtual printer holds.
    void Cadastros() override
    {
        for (const char* tabela : { "USUARIOS", "NFE_XML" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        Executa(QStringLiteral("insert into USUARIOS (ID, USUARIO, SENHA, ATIVO, TIPO_USUARIO, ID_PERFIL) values "
                               "(2, 'SUPER', '%1', 'T', 1, 1)")
                    .arg(EmbaralhaTexto(QStringLiteral("Chefe"), cChaveSistema)));
        Produto(1, 100, "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, ALIQUOTA_ICMS, CODIGO_NCM, EXCECAO_NCM",
            "'7891000315507', 5, 'UN', 'N', 2, 7, '04029900', 0");
        Produto(2, 100, "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, ALIQUOTA_ICMS, CODIGO_NCM, EXCECAO_NCM",
            "'7894900011517', 8, 'UN', 'N', 2, 7, '22021000', 0");
        Executa("insert into NCM (CODIGO, EXCECAO, ALIQ_NACIONAL, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) values "
                "('04029900', 0, 10, 5, 1)");
        Executa("insert into NCM (CODIGO, EXCECAO, ALIQ_NACIONAL, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) values "
                "('22021000', 0, 12, 6, 2)");
    }

    void TearDown() override
    {
        Tela.reset();
        FDm.Libera();
        FFsc.Libera();
        TelaVendaTeste::TearDown();
    }

    // The next release window answered by the supervisor.
    static void Libera(TModalDriver& driver)
    {
        driver.OnNext<TFrmLiberacao>([](TFrmLiberacao* f) {
            f->EdtUsuario->setText(QStringLiteral("SUPER"));
            f->EdtSenha->setText(QStringLiteral("Chefe"));
            f->EdtSenhaEnter();
        });
    }

    // The next text box answered with that text (or cancelled).
    static void Responde(TModalDriver& driver, const QString& texto, bool cancela = false)
    {
        driver.OnNextModal(QStringLiteral("InputQuery"), [texto, cancela](QWidget* w) {
            auto* caixa = qobject_cast<QDialog*>(w);
            if (auto* campo = w->findChild<QLineEdit*>())
                campo->setText(texto);
            cancela ? caixa->reject() : caixa->accept();
        });
    }

    void Registra(const QString& codigo)
    {
        Tela->EdtProduto->setText(codigo);
        Tela->EdtProdutoExit();
        Tela->TimerItensTimer();
    }

    // A simulated SAT, activated and linked, reached through DmFsc as the sale screen reaches it;
    // its extract goes to the file "extrato.bin" of the program folder.
    void AtivaSAT(const QByteArray& serie = "900004019")
    {
        FFsc.Libera();
        FDispositivo.reset(); // before the next one names its folder
        FDispositivo = std::make_unique<satteste::Dispositivo>();
        // Two devices never share a serial: it is part of every key they issue.
        FDispositivo->Controle("relogio=20261212100000\ncNF=123456\nnserieSAT=" + serie + "\n");
        FFsc.Instala(CriaDmFsc());
        DmFsc->sCodAtivacao = QString::fromLatin1(satteste::kCodigoAtivacao);
        DmFsc->sSwHAssinatura = QString::fromLatin1(satteste::kSignAC);
        TDmPelgrum* dm = Dm();
        dm->sAMBIENTE_SAT = 1;
        dm->sSAT_VERSAO = QStringLiteral("0.07");
        dm->sSAT_PAG_CODIGO = 65001;
        dm->sSAT_UTF8 = QStringLiteral("S");
        dm->sNOME_DLL_SAT = satteste::SimuladorLib();
        dm->sSAT_IMPRESSORA = 1;
        dm->sSAT_POS_PORTA = FPasta.filePath(QStringLiteral("extrato.bin"));
        dm->sSAT_POS_COLUNAS = 48;
        dm->AjustaFscSAT();
        dm->PrepararImpressao();
        dm->Dados_Config(1); // the set-up moved it to the company's row, which this database lacks
        TFscSAT* sat = DmFsc->FscSAT1;
        sat->Inicializar();
        sat->AtivarSAT(1, "44.555.666/0001-99", 35);
        ASSERT_EQ(sat->Resposta().codigoDeRetorno(), 4000);
        sat->AssociarAssinatura("1122233300018144555666000199", satteste::kSignAC);
        ASSERT_EQ(sat->Resposta().codigoDeRetorno(), 13000);
    }

    // An order of this terminal with two units of product 1, confirmed, and its sale issued by
    // the device and stored on it as the closing stores it.
    int VendaEmitida()
    {
        AbreVenda();
        Registra(QStringLiteral("2X7891000315507"));
        TDmPelgrum* dm = Dm();
        const int id = dm->CdsPedidosID->AsInteger();
        Executa(QStringLiteral("update PEDIDO set CONFIRMADA = 'S' where ID = %1").arg(id));
        TFscSAT* sat = DmFsc->FscSAT1;
        sat->EnviarDadosVenda(satteste::VendaXml());
        EXPECT_EQ(sat->Resposta().codigoDeRetorno(), 6000);
        dm->Grava_DadosSAT(id, sat->CFe()->infCFe.ID, sat->Resposta().codigoSEFAZ(), sat->numeroSessao());
        dm->GravaArquivoXML(sat->CFe()->infCFe.ID.toUtf8(), sat->Resposta().RetornoStr().toUtf8());
        dm->Dados_Pedido(0, 0);
        dm->Dados_PedidoItens(0);
        Tela->Memo->clear();
        return id;
    }

    // The simulator's log lines of that command.
    int ChamadasSAT(const char* comando) const
    {
        return FDispositivo ? int(FDispositivo->Ler(QStringLiteral("log")).count(QByteArray(comando) + " sessao ")) : 0;
    }

    std::unique_ptr<satteste::Dispositivo> FDispositivo;
    TModuloTeste<TDmFsc> FFsc { DmFsc };
};
