// The DANFE base: its settings and their clamps, the text helpers of the item columns under
// either decimal separator, the operations a layout must replace, and the link to the NF-e
// component kept on both sides.
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/FscNFeDANFCeFortes.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "tests/support/GlobalTeste.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs the action and turns its outcome into text, so a test can compare messages with EXPECT_EQ.
// When nothing is raised it returns a marker text, which fails such a comparison visibly instead
// of passing as an empty message. Exceptions not derived from Exception go through to the test
// framework.
QString ErroDANFE(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<nenhuma exceção>");
}

// Each case runs with "," and then with "." as the decimal separator of the regional settings.
class DANFEClasse : public ::testing::TestWithParam<char> {
protected:
    // Runs after the members are built, so danfe exists before the separators change. The
    // thousands separator is switched together with the decimal one, because two equal separators
    // would make the formatted numbers ambiguous.
    void SetUp() override
    {
        TFormatSettings s = FormatSettings;
        s.DecimalSeparator = QLatin1Char(GetParam());
        s.ThousandSeparator = QLatin1Char(GetParam() == ',' ? '.' : ',');
        regional.Instala(s);
    }
    // Declared before danfe, so it is built first and destroyed last: the DANFE never outlives the
    // settings holder.
    TGlobalTeste<TFormatSettings> regional { FormatSettings };
    TFscNFeDANFEClass danfe;
};

INSTANTIATE_TEST_SUITE_P(Separador, DANFEClasse, ::testing::Values(',', '.'));

TEST_P(DANFEClasse, DefaultsOfEveryField)
{
    const TFscNFeDANFEClass& d = danfe;
    EXPECT_EQ(d.FscNFe(), nullptr);
    // The fields are walked by address, so a new text field is not checked until it is added to
    // this list; the same goes for the flag and number lists below.
    for (const QString* s : { &d.Logo, &d.Sistema, &d.Usuario, &d.Impressora, &d.Fax, &d.Site, &d.Email,
             &d.ProtocoloNFe, &d.ExibeResumoCanhoto_Texto, &d.FonteTributos, &d.ChaveTributos })
        EXPECT_TRUE(s->isEmpty());
    EXPECT_EQ(d.PathPDF(), QString());
    for (const bool* ligado :
        { &d.ImprimirTotalLiquido, &d.MostrarPreview, &d.MostrarStatus, &d.ImprimirDetalhamentoEspecifico,
            &d.ImprimeItens, &d.ViaConsumidor, &d.ImprimeEmUmaLinha, &d.ImprimeDescAcrescItem })
        EXPECT_TRUE(*ligado);
    for (const bool* desligado :
        { &d.ImprimeNomeFantasia, &d.ExpandirLogoMarca, &d.ImprimeDescPorc, &d.ExibeResumoCanhoto,
            &d.FormularioContinuo, &d.NFeCancelada, &d.UsaCodigoEanImpressao, &d.LogoEmCima, &d.TributosSeparadamente })
        EXPECT_FALSE(*desligado);
    EXPECT_EQ(d.TipoDANFE, tiSemGeracao);
    EXPECT_EQ(d.NumCopias, 1);
    EXPECT_DOUBLE_EQ(d.MargemInferior, 0.8);
    EXPECT_DOUBLE_EQ(d.MargemSuperior, 0.8);
    EXPECT_DOUBLE_EQ(d.MargemEsquerda, 0.6);
    EXPECT_DOUBLE_EQ(d.MargemDireita, 0.51);
    EXPECT_EQ(d.TamanhoFonte_DemaisCampos, 10);
    EXPECT_EQ(d.ProdutosPorPagina, 0);
    for (const int* zero : { &d.TamanhoLogoHeight, &d.TamanhoLogoWidth, &d.RecuoEndereco, &d.RecuoEmpresa,
             &d.TamanhoFonteEndereco, &d.RecuoLogo })
        EXPECT_EQ(*zero, 0);
    // Compared through the raw stored number, so a tiny nonzero amount cannot pass as zero.
    for (const Currency* zero : { &d.vTroco, &d.vTribFed, &d.vTribEst, &d.vTribMun })
        EXPECT_EQ(zero->Raw(), 0);
    EXPECT_EQ(d.PosCanhoto, prCabecalho);

    // The decimal places live in a subcomponent owned by the DANFE, so callers may change it
    // through the pointer but must not delete it.
    const TCasasDecimais* c = d.CasasDecimais();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Name(), QStringLiteral("CasasDecimais"));
    EXPECT_EQ(c->Owner(), &danfe);
    EXPECT_TRUE(c->IsSubComponent());
    EXPECT_EQ(c->Formato, tdetInteger);
    EXPECT_EQ(c->qCom(), 2);
    EXPECT_EQ(c->vUnCom(), 2);
    EXPECT_EQ(c->Mask_qCom, QStringLiteral(",0.00"));
    EXPECT_EQ(c->Mask_vUnCom, QStringLiteral(",0.00"));
}

TEST_P(DANFEClasse, DecimalPlacesAreClamped)
{
    TCasasDecimais& c = *danfe.CasasDecimais();
    const struct {
        int valor, qCom, vUnCom;
    } casos[] = { { 5, 2, 5 }, { -1, 2, 2 }, { 4, 4, 4 }, { 0, 0, 0 }, { 10, 2, 10 }, { 11, 2, 2 } };
    for (const auto& k : casos) {
        c.SetqCom(k.valor);
        c.SetvUnCom(k.valor);
        EXPECT_EQ(c.qCom(), k.qCom) << k.valor;
        EXPECT_EQ(c.vUnCom(), k.vUnCom) << k.valor;
    }
}

// The expected texts are the same for both parameters, so these columns must print a decimal comma
// and a thousands dot whatever the regional settings say.
TEST_P(DANFEClasse, NumberColumns)
{
    TCasasDecimais& c = *danfe.CasasDecimais();
    struct Caso {
        const char* nome;
        std::function<void()> ajustar;
        std::function<QString()> chamar;
        const char* esperado;
    };
    // The cases share one settings object and run in this order, and a case with an empty first
    // function relies on what earlier ones left behind. Moving or removing a case can therefore
    // change the result of those after it.
    const Caso casos[] = {
        { "whole quantity, not forced", [] {}, [&] { return danfe.FormatQuantidade(3, false); }, "3" },
        { "whole quantity forced, 3 places", [&] { c.SetqCom(3); }, [&] { return danfe.FormatQuantidade(3); },
            "3,000" },
        { "thousands, 2 places", [&] { c.SetqCom(2); }, [&] { return danfe.FormatQuantidade(1234.5); }, "1.234,50" },
        { "fraction not forced still takes the places", [&] { c.SetqCom(3); },
            [&] { return danfe.FormatQuantidade(2.5, false); }, "2,500" },
        { "no places", [&] { c.SetqCom(0); }, [&] { return danfe.FormatQuantidade(1234.4); }, "1.234" },
        { "quantity by mask",
            [&] {
                // Mask mode stays on for the next two cases as well, until the format is set back
                // to tdetInteger.
                c.Formato = tdetMascara;
                c.Mask_qCom = QStringLiteral(",0.000");
            },
            [&] { return danfe.FormatQuantidade(2.5); }, "2,500" },
        { "empty mask reads as ,0.00", [&] { c.Mask_qCom.clear(); }, [&] { return danfe.FormatQuantidade(2.5); },
            "2,50" },
        { "unit value by mask", [&] { c.Mask_vUnCom = QStringLiteral("###,###,##0.000"); },
            [&] { return danfe.FormatValorUnitario(12345.6789); }, "12.345,679" },
        { "unit value by places, whole",
            [&] {
                // Leaves mask mode; otherwise the three-place mask set just before would still
                // decide the text and the four places would have no effect.
                c.Formato = tdetInteger;
                c.SetvUnCom(4);
            },
            [&] { return danfe.FormatValorUnitario(10); }, "10,0000" },
        { "quantities with the taxable one", [&] { c.SetqCom(2); }, [&] { return danfe.ManterQuantidades(2, 0.5); },
            "2,00\r\n0,50" },
        { "quantities without it", [] {}, [&] { return danfe.ManterQuantidades(2, 0); }, "2,00" },
        { "unit values with the taxable one", [&] { c.SetvUnCom(2); },
            [&] { return danfe.ManterValoresUnitarios(3.99, 1.5); }, "3,99\r\n1,50" },
        { "unit values without it", [] {}, [&] { return danfe.ManterValoresUnitarios(3.99, -1); }, "3,99" },
    };
    for (const Caso& k : casos) {
        // The settings must be changed before the call, since the text is computed from their
        // state at that moment.
        k.ajustar();
        EXPECT_EQ(k.chamar(), QString::fromUtf8(k.esperado)) << k.nome;
    }
}

TEST_P(DANFEClasse, TextColumnsAndTheFolder)
{
    // Both units are trimmed first, so a second unit made of blanks counts as missing and adds no
    // line break. A real one goes on its own line after a CR LF pair.
    EXPECT_EQ(danfe.ManterUnidades(QStringLiteral(" UN "), QStringLiteral(" ")), QStringLiteral("UN"));
    EXPECT_EQ(danfe.ManterUnidades(QStringLiteral("UN"), QStringLiteral(" KG")), QStringLiteral("UN\r\nKG"));

    // With the flag off, the product's own code is printed even though an EAN is present.
    EXPECT_EQ(danfe.ManterCodigo(QStringLiteral("7891234000033"), QStringLiteral(" 1001 ")), QStringLiteral("1001"));
    danfe.UsaCodigoEanImpressao = true;
    EXPECT_EQ(
        danfe.ManterCodigo(QStringLiteral(" 7891234000033 "), QStringLiteral("1001")), QStringLiteral("7891234000033"));
    // The flag is still on here, but a blank EAN falls back to the own code, so the column is not
    // left empty.
    EXPECT_EQ(danfe.ManterCodigo(QStringLiteral("  "), QStringLiteral(" 1001 ")), QStringLiteral("1001"));

    EXPECT_EQ(danfe.ManterNomeImpresso(QStringLiteral("RAZÃO LTDA"), QStringLiteral("FANTASIA")),
        QStringLiteral("RAZÃO LTDA"));
    danfe.ImprimeNomeFantasia = true;
    EXPECT_EQ(
        danfe.ManterNomeImpresso(QStringLiteral("RAZÃO LTDA"), QStringLiteral("FANTASIA")), QStringLiteral("FANTASIA"));
    // Even with the flag on, an empty trade name gives the company name.
    EXPECT_EQ(danfe.ManterNomeImpresso(QStringLiteral("RAZÃO LTDA"), QString()), QStringLiteral("RAZÃO LTDA"));

    // The setter trims the text and ends it with a separator, without doubling one that is already
    // there. A blank path is ignored and the previous folder stays, which is why the blank case
    // must follow a valid one.
    danfe.SetPathPDF(QStringLiteral("Docs/PDF"));
    EXPECT_EQ(danfe.PathPDF(), QStringLiteral("Docs/PDF/"));
    danfe.SetPathPDF(QStringLiteral("   "));
    EXPECT_EQ(danfe.PathPDF(), QStringLiteral("Docs/PDF/"));
    danfe.SetPathPDF(QStringLiteral(" /tmp/nfce/ "));
    EXPECT_EQ(danfe.PathPDF(), QStringLiteral("/tmp/nfce/"));
}

} // namespace

TEST(DANFEOperacoes, BaseRaisesForEveryPrintAndTheLayoutForEvents)
{
    TFscNFeDANFEClass base;
    using Op = void (TFscNFeDANFEClass::*)(dfeNFe::TNFe*);
    // The operations are held as member pointers so that one loop can call them all. Several share
    // the word "Imprimir", so the message alone does not tell a note from an event or an
    // inutilização.
    const struct {
        Op op;
        const char* palavra;
    } casos[] = {
        { &TFscNFeDANFEClass::ImprimirDANFE, "Imprimir" },
        { &TFscNFeDANFEClass::ImprimirDANFECancelado, "ImprimirCancelado" },
        { &TFscNFeDANFEClass::ImprimirDANFEResumido, "ImprimirResumido" },
        { &TFscNFeDANFEClass::ImprimirDANFEPDF, "ImprimirDANFEPDF" },
        { &TFscNFeDANFEClass::ImprimirDANFEResumidoPDF, "ImprimirDANFEResumidoPDF" },
        { &TFscNFeDANFEClass::ImprimirEVENTO, "Imprimir" },
        { &TFscNFeDANFEClass::ImprimirEVENTOPDF, "ImprimirPDF" },
        { &TFscNFeDANFEClass::ImprimirINUTILIZACAO, "Imprimir" },
        { &TFscNFeDANFEClass::ImprimirINUTILIZACAOPDF, "ImprimirPDF" },
    };
    // A null note is enough here, because the base raises its error without needing one.
    for (const auto& c : casos)
        EXPECT_EQ(ErroDANFE([&] { (base.*c.op)(nullptr); }),
            QString::fromLatin1(c.palavra) + QStringLiteral(" não implementado em: TFscNFeDANFEClass"));

    // The layout inherits the event and inutilização operations, yet the message carries its own
    // class name: the name comes from the object's real class, not from the class that defines the
    // method.
    TFscNFeDANFCeFortes layout;
    EXPECT_EQ(ErroDANFE([&] { layout.ImprimirEVENTO(); }),
        QStringLiteral("Imprimir não implementado em: TFscNFeDANFCeFortes"));
    EXPECT_EQ(ErroDANFE([&] { layout.ImprimirINUTILIZACAOPDF(); }),
        QStringLiteral("ImprimirPDF não implementado em: TFscNFeDANFCeFortes"));
    // Neither a note nor a component to take one from.
    for (const auto& imprimir : std::initializer_list<std::function<void()>> { [&] { layout.ImprimirDANFE(); },
             [&] { layout.ImprimirDANFEPDF(); }, [&] { layout.ImprimirDANFEResumido(); },
             [&] { layout.ImprimirDANFEResumidoPDF(); }, [&] { layout.ImprimirDANFECancelado(); } })
        EXPECT_EQ(ErroDANFE(imprimir), QStringLiteral("Componente FscNFe não atribuído"));
}

TEST(DANFEOperacoes, LinkKeptOnBothSides)
{
    TFscNFeDANFEClass danfe;
    TFscComponent outro;
    // A component of another class is refused with an error and the link stays null, so a failed
    // call leaves no half-made connection.
    EXPECT_EQ(ErroDANFE([&] { danfe.SetFscNFe(&outro); }), QStringLiteral("FscDANFE.NFE deve ser do tipo TFscNFe"));
    EXPECT_EQ(danfe.FscNFe(), nullptr);

    TFscNFe a, b;
    // Setting the link on one side must also set it on the other; each step below checks both ends
    // for this reason.
    danfe.SetFscNFe(&a);
    EXPECT_EQ(a.DANFE(), &danfe);
    danfe.SetFscNFe(&b); // the old component loses this DANFE
    EXPECT_EQ(a.DANFE(), nullptr);
    EXPECT_EQ(b.DANFE(), &danfe);
    TFscNFeDANFCeFortes layout;
    b.SetDANFE(&layout); // from the component's side: the first DANFE lets go
    EXPECT_EQ(danfe.FscNFe(), nullptr);
    EXPECT_EQ(layout.FscNFe(), &b);

    // Either side destroyed first clears the other's link.
    {
        // Linking the layout to this component first takes it away from b. Leaving the block
        // destroys the component, which must clear the layout's pointer, or it would point to
        // freed memory.
        auto nfe = std::make_unique<TFscNFe>();
        layout.SetFscNFe(nfe.get());
        EXPECT_EQ(b.DANFE(), nullptr);
    }
    EXPECT_EQ(layout.FscNFe(), nullptr);
    {
        // The reverse order: here the DANFE dies first and a must forget it.
        auto temporario = std::make_unique<TFscNFeDANFCeFortes>();
        a.SetDANFE(temporario.get());
        EXPECT_EQ(temporario->FscNFe(), &a);
    }
    EXPECT_EQ(a.DANFE(), nullptr);
}
