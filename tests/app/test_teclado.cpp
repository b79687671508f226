// The main road with the keyboard alone, on a copy of the demo database: Enter on a focused button
// does what a click does, Enter in a field moves on, and when a dialog closes the keys are back on
// the control the cashier works with.
#include "TivencoVersao.h"
#include "app/uFrmLoginUsuario.h"
#include "app/uFrmPrincipalNFCe.h"
#include "catalog/uDMClientes.h"
#include "checkout/uFrmAbreCaixa.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmLiberacao.h"
#include "core/uFrmImforma.h"
#include "core/uFrmMensageemProd.h"
#include "platform/comp/FscEAD.h"
#include "platform/ui/MessageBoxPresenter.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

enum class Modo { Clique, Enter };

// The button pressed the way the case asks: a click, or Enter with the button focused.
void Aperta(QAbstractButton* b, Modo modo)
{
    if (modo == Modo::Clique) {
        b->click();
        return;
    }
    b->setFocus();
    PressKey(b, Qt::Key_Return);
}

// The control with the keyboard once the window system has settled.
QWidget* ComOTeclado()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    return QApplication::focusWidget();
}

QString Nome(const QWidget* w)
{
    return w ? w->objectName() : QStringLiteral("(nenhum)");
}

class Teclado : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        TFscEAD::GeraChavePrivada(FPasta + "/chave_ead.pem");
        Escreve("ArqVerifica.ini", "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\nVALOR_SANGRIA=100000\r\n");
        IniciaModulos();
        DmPelgrum->PAFECF->gIDOperador = 1; // as the login leaves it
    }
    void TearDown() override
    {
        TFrmPrincipalNFCe::OnAbreTelaVenda = nullptr;
        FJanela.reset();
        VendaDemoTeste::TearDown();
    }

public:
    // For the table's cases.
    using VendaDemoTeste::Executa;
    using VendaDemoTeste::Valor;

    // The main window as the start-up leaves it, without running the start sequence.
    TFrmPrincipalNFCe* Principal()
    {
        FJanela = std::make_unique<TFrmPrincipalNFCe>();
        FJanela->Timer1->stop();
        EXPECT_TRUE(ShowAndActivate(FJanela.get()));
        return FJanela.get();
    }

protected:
    std::unique_ptr<TFrmPrincipalNFCe> FJanela;
};

struct CasoBotao {
    const char* Janela;
    // Opens the window, fills it and presses its button; tells what came of it.
    std::function<QString(Teclado&, Modo)> Executa;
    QString Esperado;
};

TEST_F(Teclado, EnterOnAFocusedButtonDoesWhatAClickDoes)
{
    const CasoBotao casos[] = {
        { "login, Confirmar",
            [](Teclado&, Modo m) {
                TModalDriver d;
                d.OnNext<TFrmLoginUsuario>([m](TFrmLoginUsuario* l) {
                    l->EdtUsuario->setText("ADMIN");
                    l->EdtSenha->setText("719");
                    Aperta(l->BtnConfirmar, m);
                });
                TFrmLoginUsuario l;
                const int r = l.exec();
                return QString("result %1, sOK %2").arg(r).arg(l.sOK);
            },
            "result 1, sOK 1" },
        { "login, Cancelar",
            [](Teclado&, Modo m) {
                TModalDriver d;
                d.OnNext<TFrmLoginUsuario>([m](TFrmLoginUsuario* l) { Aperta(l->BtnCancelar, m); });
                TFrmLoginUsuario l;
                const int r = l.exec();
                return QString("result %1, sOK %2").arg(r).arg(l.sOK);
            },
            "result 0, sOK 0" },
        { "register opening, Confirmar",
            [](Teclado& t, Modo m) {
                TModalDriver d;
                d.OnNext<TFrmAbreCaixa>([m](TFrmAbreCaixa* j) {
                    const int i = j->ComboFuncionario->findText("OPERADOR DE CAIXA");
                    j->ComboFuncionario->setCurrentIndex(i);
                    emit j->ComboFuncionario->activated(i);
                    j->DbValor->setText("100,00");
                    emit j->DbValor->textEdited(j->DbValor->text());
                    Aperta(j->BtnConfirmar, m);
                });
                DmClientes->Dados_Funcionario();
                DmPelgrum->Dados_Caixa(DataAtual(), true);
                TFrmAbreCaixa j;
                const int r = j.exec();
                const int abertos = t.Valor("select count(*) from CAIXA where CAIXA = '001' and FECHADO = 'N'").toInt();
                t.Executa("delete from CAIXA");
                return QString("result %1, sValor %2, registers open %3").arg(r).arg(j.sValor).arg(abertos);
            },
            "result 1, sValor 100, registers open 1" },
        { "register closing, Confirmar",
            [](Teclado&, Modo m) {
                TModalDriver d;
                d.OnNext<TFrmFechaCaixa>([m](TFrmFechaCaixa* j) {
                    j->EdtDinheiro->setText("10,00");
                    emit j->EdtDinheiro->textEdited(j->EdtDinheiro->text());
                    Aperta(j->BtnConfirmar, m);
                });
                TFrmFechaCaixa j;
                const int r = j.exec();
                return QString("result %1, sDinheiro %2").arg(r).arg(j.sDinheiro);
            },
            "result 1, sDinheiro 10" },
        { "customer identification, Confirmar",
            [](Teclado&, Modo m) {
                TModalDriver d;
                d.OnNext<TFrmIdenticaCliente>([m](TFrmIdenticaCliente* f) { Aperta(f->BtnConfirmar, m); });
                TFrmIdenticaCliente f;
                const int r = f.exec();
                return QString("result %1, sOK %2").arg(r).arg(f.sOK);
            },
            "result 1, sOK 1" },
        { "amount, Confirmar",
            [](Teclado&, Modo m) {
                TModalDriver d;
                d.OnNext<TFrmValorFormaPag>([m](TFrmValorFormaPag* v) {
                    v->EdtValor->setText("50,00");
                    Aperta(v->BtnConfirmar, m);
                });
                TFrmValorFormaPag v;
                const int r = v.exec();
                return QString("result %1, sOK %2, sValor %3").arg(r).arg(v.sOK).arg(v.sValor);
            },
            "result 1, sOK 1, sValor 50" },
        { "amount, Cancelar",
            [](Teclado&, Modo m) {
                TModalDriver d;
                d.OnNext<TFrmValorFormaPag>([m](TFrmValorFormaPag* v) { Aperta(v->BtnCancelar, m); });
                TFrmValorFormaPag v;
                const int r = v.exec();
                return QString("result %1, sOK %2").arg(r).arg(v.sOK);
            },
            "result 0, sOK 0" },
        { "POS card data, OK",
            [](Teclado&, Modo m) {
                TModalDriver d;
                d.OnNext<TFrmDadosPOS>([m](TFrmDadosPOS* p) {
                    p->CbxBandeiras->setCurrentIndex(0);
                    p->EdtNSU->setText("123456");
                    Aperta(p->BtnOK, m);
                });
                TFrmDadosPOS p;
                const int r = p.exec();
                return QString("result %1, sOK %2").arg(r).arg(p.sOK);
            },
            "result 1, sOK 1" },
        { "message box, the second button",
            [](Teclado&, Modo m) {
                TModalDriver d;
                d.OnNextModal("MessageDialog",
                    [m](QWidget* w) { Aperta(w->findChild<QPushButton*>(TMessageBoxPresenter::ButtonName(mbNo)), m); });
                TDialogRequest pedido;
                pedido.Kind = mtConfirmation;
                pedido.Caption = QStringLiteral("Confirmação");
                pedido.Text = QStringLiteral("Prosseguir?");
                pedido.Buttons = { mbYes, mbNo };
                pedido.ButtonCaptions = { QStringLiteral("Sim"), QStringLiteral("Não") };
                pedido.DefaultButton = mbYes;
                TMessageBoxPresenter caixa;
                return QString("answer %1").arg(TMessageBoxPresenter::ButtonName(caixa.Present(pedido)));
            },
            "answer No" },
        { "main window toolbar, Sobre o Sistema",
            [](Teclado& t, Modo m) {
                TFrmPrincipalNFCe* p = t.Principal();
                TModalDriver d;
                d.OnNext<TFrmImforma>([](TFrmImforma* f) { f->close(); });
                Aperta(p->SpeedButton9, m);
                return d.Seen().join(',');
            },
            "FrmImforma" },
    };
    for (const CasoBotao& c : casos) {
        SCOPED_TRACE(c.Janela);
        EXPECT_EQ(c.Executa(*this, Modo::Clique), c.Esperado);
        EXPECT_EQ(c.Executa(*this, Modo::Enter), c.Esperado);
    }
}

struct CasoCampo {
    const char* Janela;
    std::function<std::unique_ptr<QDialog>()> Cria;
    const char* De;
    const char* Para;
};

TEST_F(Teclado, EnterInAFieldMovesToTheNextOne)
{
    DmClientes->Dados_Funcionario();
    const CasoCampo casos[] = {
        { "login", [] { return std::make_unique<TFrmLoginUsuario>(); }, "EdtUsuario", "EdtSenha" },
        { "register closing", [] { return std::make_unique<TFrmFechaCaixa>(); }, "EdtDinheiro", "EdtCartao" },
        { "release", [] { return std::make_unique<TFrmLiberacao>(); }, "EdtUsuario", "EdtSenha" },
        { "customer identification", [] { return std::make_unique<TFrmIdenticaCliente>(); }, "EdtCliente",
            "EdtEndereco" },
    };
    for (const CasoCampo& c : casos) {
        SCOPED_TRACE(c.Janela);
        std::unique_ptr<QDialog> janela = c.Cria();
        ASSERT_TRUE(ShowAndActivate(janela.get()));
        auto* de = janela->findChild<QWidget*>(c.De);
        ASSERT_NE(de, nullptr);
        de->setFocus();
        PressKey(de, Qt::Key_Return);
        EXPECT_EQ(Nome(FocusedControl(janela.get())), c.Para);
        EXPECT_TRUE(janela->isVisible()) << "Enter in a field closes nothing";
        janela->reject();
    }
}

TEST_F(Teclado, LettersInAnAmountAreRefusedAndAnEmptyAmountGivesOneMessage)
{
    TModalDriver d;
    d.OnNext<TFrmValorFormaPag>([this](TFrmValorFormaPag* v) {
        v->EdtValor->clear();
        v->EdtValor->setFocus();
        TypeText(v->EdtValor, "1a2b,c5");
        EXPECT_EQ(v->EdtValor->text(), "12,5") << "letters never reach the field";
        v->EdtValor->clear();
        TypeText(v->EdtValor, "abc");
        EXPECT_EQ(v->EdtValor->text(), "");
        // Enter with nothing that reads as an amount: one message, the window stays.
        FDialogos.Expect(mtWarning, QString::fromUtf8("É necessário informar um valor!"));
        PressKey(v->EdtValor, Qt::Key_Return);
        EXPECT_EQ(FDialogos.Records().size(), 1);
        EXPECT_TRUE(v->isVisible());
        TypeText(v->EdtValor, "7,5");
        PressKey(v->EdtValor, Qt::Key_Return);
    });
    TFrmValorFormaPag v;
    EXPECT_EQ(v.exec(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(v.sValor, 7.5);
    EXPECT_EQ(FDialogos.Records().size(), 1);
}

TEST_F(Teclado, TheKeysComeBackToTheControlThatWasWorkingWhenADialogCloses)
{
    // The main window: the toolbar button that opened the about window has the keys again.
    TFrmPrincipalNFCe* p = Principal();
    {
        TModalDriver d;
        d.OnNext<TFrmImforma>([](TFrmImforma* f) { f->close(); });
        p->SpeedButton9->setFocus();
        PressKey(p->SpeedButton9, Qt::Key_Return);
        EXPECT_EQ(d.Pending(), 0);
    }
    EXPECT_EQ(Nome(ComOTeclado()), "SpeedButton9");
    EXPECT_EQ(QApplication::activeWindow(), p);

    // A failed login puts the keys on the user field after its message.
    {
        TModalDriver d;
        FDialogos.Expect(mtWarning, QString::fromUtf8("Usuário ou senha inválidos. Verifique!!!"));
        QString foco;
        d.OnNext<TFrmLoginUsuario>([&foco](TFrmLoginUsuario* l) {
            l->EdtUsuario->setText("ADMIN");
            l->EdtSenha->setText("errada");
            Aperta(l->BtnConfirmar, Modo::Enter);
            foco = Nome(ComOTeclado());
            Aperta(l->BtnCancelar, Modo::Enter);
        });
        TFrmLoginUsuario l;
        l.exec();
        EXPECT_EQ(foco, "EdtUsuario");
    }
}

TEST_F(Teclado, ASaleWithTheKeyboardAloneKeepsTheKeysOnTheProductCode)
{
    AbreCaixa();
    TFrmEmiCupom tela;
    tela.TimerItens->stop();
    tela.PausaFilaMs = 0;
    ASSERT_TRUE(ShowAndActivate(&tela));
    EXPECT_EQ(Nome(ComOTeclado()), "EdtProduto");

    TModalDriver d(15000);
    // F2: the identification confirmed with Enter on its button.
    d.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { Aperta(f->BtnConfirmar, Modo::Enter); });
    PressKey(nullptr, Qt::Key_F2);
    EXPECT_EQ(d.Pending(), 0);
    EXPECT_EQ(Nome(ComOTeclado()), "EdtProduto");

    // A code and Enter registers it; the keys stay on the code.
    TypeText(nullptr, "7891234000019");
    PressKey(nullptr, Qt::Key_Return);
    tela.TimerItensTimer();
    EXPECT_EQ(Valor("select count(*) from PEDIDO_ITENS").toInt(), 1);
    EXPECT_EQ(Nome(ComOTeclado()), "EdtProduto");

    // An unknown code: the red bar says how to leave it, Esc does, and the keys are on the code.
    QString rodape;
    d.OnNext<TFrmMensageemProd>([&rodape](TFrmMensageemProd* m) {
        rodape = m->PnMensagem->text() + " / " + m->LblEsc->text();
        PressKey(m, Qt::Key_A);
        EXPECT_TRUE(m->isVisible()) << "a stray key leaves the bar up";
        PressKey(m, Qt::Key_Escape);
    });
    TypeText(nullptr, "999");
    PressKey(nullptr, Qt::Key_Return);
    tela.TimerItensTimer();
    EXPECT_EQ(rodape, QString::fromUtf8("Produto não cadastrado! / Pressione Esc para continuar"));
    EXPECT_EQ(Nome(ComOTeclado()), "EdtProduto");

    // F4: the payments window takes cash with Enter on its button, the amount with Enter in its
    // field; the sale is issued and the keys are back on the code.
    d.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { Aperta(f->BtnDinheiro, Modo::Enter); });
    d.OnNext<TFrmValorFormaPag>([](TFrmValorFormaPag* v) {
        v->EdtValor->selectAll();
        TypeText(v->EdtValor, "100,00");
        PressKey(v->EdtValor, Qt::Key_Return);
    });
    PressKey(nullptr, Qt::Key_F4);
    EXPECT_EQ(d.Pending(), 0);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(Nome(ComOTeclado()), "EdtProduto");
    tela.hide();
}

TEST_F(Teclado, OneVersionInTheCaptionTheStatusBarTheSoftwareHouseRecordAndTheDigestFile)
{
    // A demo made by an older build still names that build's version.
    Executa("update DADOS_TECNICOS set VERSAO = '0.0.0.0'");
    const QString versao = RetornaVersaoExe();
    EXPECT_EQ(versao, QStringLiteral(TIVENCO_VERSAO));
    EXPECT_NE(versao, "0.0.0.0");

    TModalDriver d;
    d.OnNext<TFrmLoginUsuario>([](TFrmLoginUsuario* l) { Aperta(l->BtnCancelar, Modo::Enter); });
    TFrmPrincipalNFCe* p = Principal();
    TFrmPrincipalNFCe::OnTerminaAplicacao = [] {};
    p->Timer1Timer();
    TFrmPrincipalNFCe::OnTerminaAplicacao = nullptr;

    EXPECT_EQ(p->windowTitle(), "Emissor de Documento Fiscal - versão " + versao);
    EXPECT_EQ(
        p->StatusBar1[4]->text(), QString::fromUtf8("Aplicativo para Emissão de Documento Fiscal - Versão: ") + versao);
    EXPECT_EQ(Valor("select VERSAO from DADOS_TECNICOS").toString().trimmed(), versao);
    QFile md5(FPasta + "/ArqMD5.txt");
    ASSERT_TRUE(md5.open(QIODevice::ReadOnly));
    const QList<QByteArray> linhas = md5.readAll().split('\n');
    ASSERT_GE(linhas.size(), 2);
    // N2: the report number (10), the name (50) and the version (10).
    EXPECT_EQ(linhas[1].mid(62, 10).trimmed(), versao.toLatin1()) << linhas[1].toStdString();
}

TEST_F(Teclado, TheRegisterOpeningSaysItWorkedAndTheMainWindowShowsTheRegister)
{
    TFrmPrincipalNFCe* p = Principal();
    p->AtualizaSituacaoCaixa();
    EXPECT_EQ(p->PnCaixa->text(), "Caixa fechado");

    TModalDriver d;
    d.OnNext<TFrmAbreCaixa>([](TFrmAbreCaixa* j) {
        const int i = j->ComboFuncionario->findText("OPERADOR DE CAIXA");
        j->ComboFuncionario->setCurrentIndex(i);
        emit j->ComboFuncionario->activated(i);
        j->DbValor->setText("100,00");
        emit j->DbValor->textEdited(j->DbValor->text());
        Aperta(j->BtnConfirmar, Modo::Enter);
    });
    FDialogos.Expect(mtInformation, "Caixa aberto com sucesso!");
    p->ActAbreCaixaExecute();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(p->PnCaixa->text(), "Caixa aberto: ADMIN em 12/12/2026");

    // Cancelled: no word of success.
    Executa("delete from CAIXA_MOV");
    Executa("delete from CAIXA");
    d.OnNext<TFrmAbreCaixa>([](TFrmAbreCaixa* j) { Aperta(j->BtnCancelar, Modo::Enter); });
    p->ActAbreCaixaExecute();
    EXPECT_EQ(p->PnCaixa->text(), "Caixa fechado");
}

} // namespace
