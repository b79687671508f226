// The main road with the keyboard alone, on a copy of the demo database: Enter on a focused button
// does what a click does, Enter in a field moves on, and when a dialog closes the keys are back on
// the control the cashier works with.
#include "TivencoVersao.h"
#include "app/uFrmLoginUsuario.h"
#include "app/uFrmPrincipalNFCe.h"
#include "catalog/uDMClientes.h"
#include "checkout/uFrmAbreCaixa.h"
#include "checkout/uFrmCupomDAVPV.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFechaMesa.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmLiberacao.h"
#include "core/uFrmImforma.h"
#include "core/uFrmMensageemProd.h"
#include "fiscal/paf/uFrmMenuFiscal.h"
#include "platform/ui/MessageBoxPresenter.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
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

class Teclado : public JanelasDemoTeste {
public:
    // For the table's cases.
    using JanelasDemoTeste::Principal;
    using VendaDemoTeste::Executa;
    using VendaDemoTeste::Valor;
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
        // The window's own action on Enter (print the selected pre-sale) leaves a focused
        // button its key.
        { "pre-sale list, Fechar sem Imprimir",
            [](Teclado&, Modo m) {
                TModalDriver d;
                d.OnNext<TFrmCupomDAVPV>([m](TFrmCupomDAVPV* j) { Aperta(j->BtnFechar, m); });
                TFrmCupomDAVPV j;
                const int r = j.exec();
                return QString("result %1, sIDPedido %2").arg(r).arg(j.sIDPedido);
            },
            "result 0, sIDPedido 0" },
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
        // The next field, past the report buttons that follow the last one in tab order.
        { "Menu Fiscal", [] { return std::make_unique<TFrmMenuFiscal>(); }, "EdtCNPJCPF", "ChData" },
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

// Esc in the customer identification does what its "F3 - Cancelar" does: the window closes, no
// sale opens, what was typed is dropped for the default customer, and the keys are back on the
// product code.
TEST_F(Teclado, EscInTheCustomerIdentificationDoesWhatF3Does)
{
    AbreCaixa();
    DmPelgrum->PreencheClientPadraoRegistro();
    const QString padrao = gClienteCupom.Cliente;
    TFrmEmiCupom tela;
    tela.TimerItens->stop();
    tela.PausaFilaMs = 0;
    ASSERT_TRUE(ShowAndActivate(&tela));
    for (const Qt::Key tecla : { Qt::Key_F3, Qt::Key_Escape }) {
        SCOPED_TRACE(tecla == Qt::Key_F3 ? "F3" : "Esc");
        QString depois;
        TModalDriver d(15000);
        d.OnNext<TFrmIdenticaCliente>([&](TFrmIdenticaCliente* f) {
            f->EdtCliente->setFocus();
            f->EdtCliente->selectAll();
            TypeText(nullptr, "FULANO DE TAL");
            PressKey(nullptr, tecla);
            depois = QStringLiteral("%1 %2").arg(f->isVisible() ? "aberta" : "fechada", f->sOK ? "sOK" : "-");
        });
        PressKey(nullptr, Qt::Key_F2);
        EXPECT_EQ(d.Pending(), 0);
        EXPECT_EQ(depois, "fechada -");
        EXPECT_EQ(gClienteCupom.Cliente, padrao);
        EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
        EXPECT_EQ(Valor("select count(*) from PEDIDO").toInt(), 0);
        EXPECT_EQ(Nome(ComOTeclado()), "EdtProduto");
    }
    tela.hide();
}

// "Window/control" of what holds the keys once the window system has settled: an open popup
// menu takes them before any control.
QString Onde()
{
    auto nome = [](const QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    QWidget* w = ComOTeclado();
    if (QWidget* menu = QApplication::activePopupWidget())
        return QStringLiteral("menu/") + nome(menu);
    return w ? nome(w->window()) + QLatin1Char('/') + nome(w) : QStringLiteral("(nenhum)");
}

// A day at the counter with the keyboard alone, as on a kiosk without a window manager (the
// offscreen platform has none): the message boxes are real ones, answered with Enter, nothing is
// clicked, and at every step the keys are where the cashier works.
TEST_F(Teclado, AKeyboardOnlyWalkFindsTheKeysWhereTheCashierWorksAtEveryStep)
{
    TMessageBoxPresenter caixas;
    struct TRestaura {
        IDialogPresenter* Roteiro;
        ~TRestaura() { Dialogs().SetPresenter(Roteiro); }
    } restaura { Dialogs().SetPresenter(&caixas) };
    QStringList passos;
    auto anota = [&passos](const char* passo) { passos << QString::fromUtf8(passo) + QStringLiteral(": ") + Onde(); };
    // Keys go where the keyboard's would: to an open popup menu, else to the focused control.
    auto tecla
        = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) { PressKey(QApplication::activePopupWidget(), k, m); };
    // What a window does once its own loop runs, so that the windows it opens are driven too.
    auto depois = [](std::function<void()> f) { QTimer::singleShot(0, qApp, f); };
    auto enter = [&tecla] { tecla(Qt::Key_Return); };
    // A message box: where the keys are, and Enter on its button.
    auto mensagem = [&anota, &enter](const char* passo) {
        return [&anota, &enter, passo](QWidget*) {
            anota(passo);
            enter();
        };
    };
    TModalDriver d(15000);
    TFrmPrincipalNFCe* p = Principal();

    // Login (Enter after the password logs in), then the register is found closed.
    d.OnNext<TFrmLoginUsuario>([&](TFrmLoginUsuario*) {
        anota("login");
        TypeText(nullptr, "ADMIN");
        enter();
        anota("login, senha");
        TypeText(nullptr, "719");
        enter();
    });
    d.OnNextModal("MessageDialog", mensagem("sem caixa aberto"));
    p->Timer1Timer();
    anota("janela principal");

    // The register opened: the operator picked by typing, the amount, the word of success.
    for (int i = 0; i < 4; ++i)
        tecla(Qt::Key_Backtab, Qt::ShiftModifier);
    anota("abrir o caixa");
    d.OnNext<TFrmAbreCaixa>([&](TFrmAbreCaixa*) {
        anota("abertura");
        TypeText(nullptr, "OPERADOR");
        enter();
        TypeText(nullptr, "100,00");
        enter();
        anota("abertura, confirmar");
        enter();
    });
    d.OnNextModal("MessageDialog", mensagem("caixa aberto"));
    enter();
    anota("depois da abertura");
    // The register open, the next Enter is the sale's.
    TFrmPrincipalNFCe::OnAbreTelaVenda = [p] {
        TFrmEmiCupom tela(p);
        tela.PausaFilaMs = 0;
        tela.exec();
    };
    d.OnNext<TFrmEmiCupom>([&](TFrmEmiCupom*) {
        depois([&] {
            anota("enter depois da abertura");
            tecla(Qt::Key_F10);
        });
    });
    enter();
    anota("de volta da tela de venda");

    // A cash-out: the amount, the reason and the slip's refusal (no printer here).
    tecla(Qt::Key_Backtab, Qt::ShiftModifier);
    anota("sangria");
    d.OnNextModal("InputQuery", [&](QWidget*) {
        anota("sangria, valor");
        tecla(Qt::Key_A, Qt::ControlModifier);
        TypeText(nullptr, "10,00");
        enter();
    });
    d.OnNextModal("InputQuery", [&](QWidget*) {
        anota("sangria, motivo");
        TypeText(nullptr, "TROCO");
        enter();
    });
    d.OnNextModal("MessageDialog", mensagem("sangria, sem impressora"));
    enter();
    anota("depois da sangria");

    // The sale screen of a restaurant: its menu by the Menu key and by Shift+F10, a table's
    // account with its customer window, paid in cash.
    DmPelgrum->PAFECF->gRestaurante = true;
    tecla(Qt::Key_Tab);
    anota("emitir doc fiscal");
    d.OnNext<TFrmEmiCupom>([&](TFrmEmiCupom*) {
        depois([&] {
            anota("tela de venda");
            tecla(Qt::Key_Menu);
            anota("tecla menu");
            tecla(Qt::Key_Escape);
            anota("menu fechado");
            tecla(Qt::Key_F10, Qt::ShiftModifier);
            anota("shift+f10");
            tecla(Qt::Key_Escape);

            d.OnNext<TFrmFechaMesa>([&](TFrmFechaMesa*) {
                anota("mesas");
                tecla(Qt::Key_F4);
            });
            d.OnNext<TFrmIdenticaCliente>([&](TFrmIdenticaCliente*) {
                anota("cliente da mesa");
                tecla(Qt::Key_F2);
            });
            tecla(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
            anota("mesa na tela");
            d.OnNext<TFrmFecharCupom>([&](TFrmFecharCupom*) {
                anota("pagamentos");
                tecla(Qt::Key_F1);
            });
            d.OnNext<TFrmValorFormaPag>([&](TFrmValorFormaPag*) {
                anota("valor pago");
                tecla(Qt::Key_A, Qt::ControlModifier);
                TypeText(nullptr, "1000,00");
                enter();
            });
            tecla(Qt::Key_F4);
            anota("venda fechada");
            tecla(Qt::Key_F10);
        });
    });
    enter();
    anota("depois da venda da mesa");

    // A shop with pre-sales: the list, and from it the Menu Fiscal, whose CPF field takes Enter
    // as a move.
    DmPelgrum->PAFECF->gRestaurante = false;
    DmPelgrum->PAFECF->gDAVPV = true;
    d.OnNext<TFrmEmiCupom>([&](TFrmEmiCupom*) {
        depois([&] {
            anota("tela de venda de novo");
            d.OnNext<TFrmCupomDAVPV>([&](TFrmCupomDAVPV*) {
                depois([&] {
                    anota("pré-vendas");
                    d.OnNext<TFrmMenuFiscal>([&](TFrmMenuFiscal*) {
                        anota("menu fiscal");
                        tecla(Qt::Key_Backtab, Qt::ShiftModifier);
                        anota("menu fiscal, cpf");
                        TypeText(nullptr, "11144477735");
                        enter();
                        anota("menu fiscal, enter no cpf");
                        tecla(Qt::Key_Escape);
                    });
                    tecla(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
                    anota("pré-vendas de volta");
                    for (int i = 0; i < 4; ++i)
                        tecla(Qt::Key_Tab);
                    anota("pré-vendas, fechar");
                    enter();
                });
            });
            tecla(Qt::Key_F12);
            anota("sem pré-venda");
            tecla(Qt::Key_F10);
        });
    });
    enter();
    anota("depois da tela de venda");

    // The register closed: the release, the count and the question.
    for (int i = 0; i < 3; ++i)
        tecla(Qt::Key_Backtab, Qt::ShiftModifier);
    anota("fechar o caixa");
    d.OnNext<TFrmLiberacao>([&](TFrmLiberacao*) {
        anota("liberação");
        TypeText(nullptr, "ADMIN");
        enter();
        TypeText(nullptr, "719");
        enter();
    });
    d.OnNext<TFrmFechaCaixa>([&](TFrmFechaCaixa*) {
        anota("contagem");
        TypeText(nullptr, "10,00");
        for (int i = 0; i < 4; ++i)
            enter();
        anota("contagem, confirmar");
        enter();
    });
    d.OnNextModal("MessageDialog", mensagem("confirma o fechamento"));
    d.OnNextModal("MessageDialog", mensagem("caixa fechado"));
    enter();
    anota("depois do fechamento");
    // The next Enter opens the next register, not the closing of none.
    d.OnNext<TFrmAbreCaixa>([&](TFrmAbreCaixa* j) {
        anota("abertura de novo");
        j->BtnCancelar->click();
    });
    enter();
    EXPECT_EQ(d.Pending(), 0);

    const QStringList esperados = {
        "login: FrmLoginUsuario/EdtUsuario",
        "login, senha: FrmLoginUsuario/EdtSenha",
        "sem caixa aberto: MessageDialog/OK",
        "janela principal: FrmPrincipalNFCe/SpeedButton5",
        "abrir o caixa: FrmPrincipalNFCe/SpeedButton1",
        "abertura: FrmAbreCaixa/ComboFuncionario",
        "abertura, confirmar: FrmAbreCaixa/BtnConfirmar",
        "caixa aberto: MessageDialog/OK",
        "depois da abertura: FrmPrincipalNFCe/SpeedButton5",
        "enter depois da abertura: FrmEmiCupom/EdtProduto",
        "de volta da tela de venda: FrmPrincipalNFCe/SpeedButton5",
        "sangria: FrmPrincipalNFCe/SpeedButton4",
        "sangria, valor: InputQuery/QLineEdit",
        "sangria, motivo: InputQuery/QLineEdit",
        "sangria, sem impressora: MessageDialog/OK",
        "depois da sangria: FrmPrincipalNFCe/SpeedButton4",
        "emitir doc fiscal: FrmPrincipalNFCe/SpeedButton5",
        "tela de venda: FrmEmiCupom/EdtProduto",
        "tecla menu: menu/PopupMenu1",
        "menu fechado: FrmEmiCupom/EdtProduto",
        "shift+f10: menu/PopupMenu1",
        "mesas: FrmFechaMesa/DBGrid1",
        "cliente da mesa: FrmIdenticaCliente/EdtCliente",
        "mesa na tela: FrmEmiCupom/EdtProduto",
        "pagamentos: FrmFecharCupom/EdtDesconto",
        "valor pago: FrmValorFormaPag/EdtValor",
        "venda fechada: FrmEmiCupom/EdtProduto",
        "depois da venda da mesa: FrmPrincipalNFCe/SpeedButton5",
        "tela de venda de novo: FrmEmiCupom/EdtProduto",
        "pré-vendas: FrmCupomDAVPV/DBGrid1",
        "menu fiscal: FrmMenuFiscal/BtnVendas",
        "menu fiscal, cpf: FrmMenuFiscal/EdtCNPJCPF",
        "menu fiscal, enter no cpf: FrmMenuFiscal/ChData",
        "pré-vendas de volta: FrmCupomDAVPV/DBGrid1",
        "pré-vendas, fechar: FrmCupomDAVPV/BtnFechar",
        "sem pré-venda: FrmEmiCupom/EdtProduto",
        "depois da tela de venda: FrmPrincipalNFCe/SpeedButton5",
        "fechar o caixa: FrmPrincipalNFCe/SpeedButton2",
        "liberação: FrmLiberacao/EdtUsuario",
        "contagem: FrmFechaCaixa/EdtDinheiro",
        "contagem, confirmar: FrmFechaCaixa/BtnConfirmar",
        "confirma o fechamento: MessageDialog/Yes",
        "caixa fechado: MessageDialog/OK",
        "depois do fechamento: FrmPrincipalNFCe/SpeedButton1",
        "abertura de novo: FrmAbreCaixa/ComboFuncionario",
    };
    EXPECT_EQ(passos, esperados);
}

// Without a window manager nobody applies the maximised state: the main window and the sale
// screen must already be at the screen's size by themselves.
TEST_F(Teclado, TheMainWindowAndTheSaleScreenOpenAtTheScreensSize)
{
    TFrmPrincipalNFCe principal;
    principal.Timer1->stop();
    const QRect tela = principal.screen()->availableGeometry();
    EXPECT_EQ(principal.geometry(), tela) << "before anything places it";
    EXPECT_TRUE(principal.windowState() & Qt::WindowMaximized);

    AbreCaixa();
    TFrmEmiCupom venda;
    venda.TimerItens->stop();
    venda.show();
    EXPECT_EQ(venda.geometry(), tela);
    venda.hide();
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
    p->Timer1Timer();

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
