/*
 * Checks the conversions specific to the NFe: layouts to service names and schemas, model and
 * operation codes, layout versions as numbers, and the vehicle and weapon texts meant for
 * printing. The code converters report a miss through a flag and return a fallback value. The
 * schema lookup and the printable texts have no flag, so a miss there has to be recognised from
 * the result itself.
 */
#include "fiscal/xml/dfeConversaoNFe.h"

#include <gtest/gtest.h>
#include <tuple>

TEST(dfeConversaoNFe, LayoutsServicesAndSchemas)
{
    // Each row ties a layout to its service name and its schema. Schemas repeat too:
    // LayNfeRecepcao and LayNfeAutorizacao both use schNfe, so neither column alone identifies
    // every layout.
    const std::tuple<TLayOut, const char*, TSchemaNFe> layouts[] = { { LayNfeRecepcao, "NfeRecepcao", schNfe },
        { LayNfeRetRecepcao, "NfeRetRecepcao", schconsReciNFe }, { LayNfeCancelamento, "NfeCancelamento", schcancNFe },
        { LayNfeInutilizacao, "NfeInutilizacao", schInutNFe },
        { LayNfeConsulta, "NfeConsultaProtocolo", schconsSitNFe },
        { LayNfeStatusServico, "NfeStatusServico", schconsStatServ },
        { LayNfeCadastro, "NfeConsultaCadastro", schconsCad }, { LayNFeCCe, "RecepcaoEvento", schenvEvento },
        { LayNFeEvento, "RecepcaoEvento", schenvEvento }, { LayNFeEventoAN, "RecepcaoEvento", schenvEvento },
        { LayNFeConsNFeDest, "NfeConsultaDest", schconsNFeDest },
        { LayNFeDownloadNFe, "NfeDownloadNF", schdownloadNFe }, { LayNfeAutorizacao, "NfeAutorizacao", schNfe },
        { LayNfeRetAutorizacao, "NfeRetAutorizacao", schretEnviNFe },
        { LayAdministrarCSCNFCe, "AdministrarCSCNFCe", schadmCscNFCe },
        { LayDistDFeInt, "NFeDistribuicaoDFe", schdistDFeInt }, { LayNFCeEPEC, "EventoEPEC", scheventoEPEC } };
    bool ok = false;
    for (const auto& [l, servico, schema] : layouts) {
        EXPECT_EQ(LayOutToServico(l), QString::fromLatin1(servico)) << int(l);
        EXPECT_EQ(LayOutToSchema(l), schema) << int(l);
        // The three event layouts are skipped because their shared name reads back as just one of
        // them; LayNFeCCe and LayNFeEvento would fail a round trip.
        if (QLatin1String(servico) != QLatin1String("RecepcaoEvento")) {
            EXPECT_EQ(ServicoToLayOut(ok, QString::fromLatin1(servico)), l);
            EXPECT_TRUE(ok);
        }
    }
    // The three event layouts share a name; reading it gives the later pair.
    EXPECT_EQ(ServicoToLayOut(ok, QStringLiteral("recepcaoevento")), LayNFeEventoAN);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ServicoToLayOut(ok, QStringLiteral("Nada")), LayNfeRecepcao);
    EXPECT_FALSE(ok);
    // A number that is no known layout gives schErro instead of a valid schema.
    EXPECT_EQ(LayOutToSchema(TLayOut(99)), schErro);

    EXPECT_EQ(SchemaNFeToStr(schconsStatServ), QStringLiteral("consStatServ"));
    EXPECT_EQ(SchemaNFeToStr(scheventoEPEC), QStringLiteral("eventoEPEC"));
    // The schema name may carry a version after an underscore, may start with "sch" or not, and is
    // matched without regard to case.
    EXPECT_EQ(StrToSchemaNFe(QStringLiteral("consStatServ_v4.00")), schconsStatServ);
    EXPECT_EQ(StrToSchemaNFe(QStringLiteral("schNfe")), schNfe);
    EXPECT_EQ(StrToSchemaNFe(QStringLiteral("nfe")), schNfe);
    // An unknown schema gives -1, not schErro, and there is no flag. Callers need to test for -1
    // before using the result as a schema or an index.
    EXPECT_EQ(int(StrToSchemaNFe(QStringLiteral("semNome_v1"))), -1);
}

TEST(dfeConversaoNFe, CodesBothWays)
{
    bool ok = false;
    // The pairs are looped over here because ConferirPares is private to the other test source.
    const std::pair<TdfeTipoNFe, const char*> tipos[] = { { tnEntrada, "0" }, { tnSaida, "1" } };
    for (const auto& [v, c] : tipos) {
        EXPECT_EQ(tpNFToStr(v), QString::fromLatin1(c));
        EXPECT_EQ(StrTotpNF(ok, QString::fromLatin1(c)), v);
        EXPECT_TRUE(ok);
    }
    const std::pair<TdfeFinalidadeNFe, const char*> fins[]
        = { { fnNormal, "1" }, { fnComplementar, "2" }, { fnAjuste, "3" }, { fnDevolucao, "4" } };
    for (const auto& [v, c] : fins) {
        EXPECT_EQ(finNFeToStr(v), QString::fromLatin1(c));
        EXPECT_EQ(StrTofinNFe(ok, QString::fromLatin1(c)), v);
    }
    EXPECT_EQ(ModeloDFToStr(moNFe), QStringLiteral("55"));
    EXPECT_EQ(ModeloDFToStr(moNFCe), QStringLiteral("65"));
    EXPECT_EQ(StrToModeloDF(ok, QStringLiteral("65")), moNFCe);
    // An unknown model becomes moNFe, so without the flag "59" would be handled as model 55.
    EXPECT_EQ(StrToModeloDF(ok, QStringLiteral("59")), moNFe);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ModeloDFToPrefixo(moNFCe), QStringLiteral("NFCe"));
    EXPECT_EQ(ModeloDFToPrefixo(moNFe), QStringLiteral("NFe"));
    EXPECT_EQ(IndicadorNFeToStr(inSemManifestacaoSemCiencia), QStringLiteral("2"));
    // toOutros is written "0" but is listed last, and it is not the fallback: the unknown "4"
    // below gives toVendaConcessionaria, code "1".
    const std::pair<TdfeTipoOperacao, const char*> ops[]
        = { { toVendaConcessionaria, "1" }, { toFaturamentoDireto, "2" }, { toVendaDireta, "3" }, { toOutros, "0" } };
    for (const auto& [v, c] : ops) {
        EXPECT_EQ(tpOPToStr(v), QString::fromLatin1(c));
        EXPECT_EQ(StrTotpOP(ok, QString::fromLatin1(c)), v);
    }
    EXPECT_EQ(StrTotpOP(ok, QStringLiteral("4")), toVendaConcessionaria);
    EXPECT_FALSE(ok);
    EXPECT_EQ(condVeicToStr(cvSemiAcabado), QStringLiteral("3"));
    EXPECT_EQ(StrTocondVeic(ok, QStringLiteral("2")), cvInacabado);
    EXPECT_EQ(tpArmaToStr(taUsoRestrito), QStringLiteral("1"));
    EXPECT_EQ(StrTotpArma(ok, QStringLiteral("0")), taUsoPermitido);
    EXPECT_EQ(tpIntegraToStr(tiNaoInformado), QString());
    EXPECT_EQ(tpIntegraToStr(tiPagNaoIntegrado), QStringLiteral("2"));
    // A blank text is a valid input meaning tiNaoInformado, so the flag is set and an absent field
    // is not an error.
    EXPECT_EQ(StrTotpIntegra(ok, QString()), tiNaoInformado);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrTotpIntegra(ok, QStringLiteral("1")), tiPagIntegrado);

    // The number is matched by range, not by equality: 3.0999 is still ve300, and ve310 begins at
    // 3.10. A value as low as 1.10 gives ve200, so converting to a version and back need not
    // return the number that was put in.
    EXPECT_EQ(DblToVersaoDF(ok, 3.0999), ve300);
    EXPECT_EQ(DblToVersaoDF(ok, 3.10), ve310);
    EXPECT_EQ(DblToVersaoDF(ok, 1.10), ve200);
    EXPECT_EQ(DblToVersaoDF(ok, 4.00), ve400);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(VersaoDFToDbl(ve310), 3.10);
    EXPECT_DOUBLE_EQ(VersaoDFToDbl(ve400), 4.00);
}

TEST(dfeConversaoNFe, PrintableVehicleTexts)
{
    // A known code gives the code, a dash and its label. An unknown one gives the input followed
    // directly by the "not defined" text, with no dash, as in the result for 5.
    EXPECT_EQ(VeiculoRestricaoStr(1), QStringLiteral("1-ALIENAÇÃO FIDUCIÁRIA"));
    EXPECT_EQ(VeiculoRestricaoStr(9), QStringLiteral("9-OUTRAS"));
    EXPECT_EQ(VeiculoRestricaoStr(5), QStringLiteral("5NÃO DEFINIDO"));
    // The code is passed as text, and its leading zero is kept in the output. Text that is not a
    // number, such as "x" below, is echoed in the same way as an unknown code.
    EXPECT_EQ(VeiculoCorDENATRANStr(QStringLiteral("07")), QStringLiteral("07-GRENÁ"));
    EXPECT_EQ(VeiculoCorDENATRANStr(QStringLiteral("99")), QStringLiteral("99NÃO DEFINIDA"));
    EXPECT_EQ(VeiculoCorDENATRANStr(QStringLiteral("x")), QStringLiteral("xNÃO DEFINIDA"));
    EXPECT_EQ(VeiculoCondicaoStr(cvSemiAcabado), QStringLiteral("3-SEMI-ACABADO"));
    EXPECT_EQ(VeiculoVINStr(QStringLiteral("R")), QStringLiteral("R-REMARCADO"));
    EXPECT_EQ(VeiculoVINStr(QStringLiteral("N")), QStringLiteral("N-NORMAL"));
    // Unlike the code tables, this lookup is case-sensitive, and its miss text does not repeat the
    // input.
    EXPECT_EQ(VeiculoVINStr(QStringLiteral("r")), QStringLiteral("NÃO DEFINIDA"));
    // A known species is padded to two digits, so 5 prints as "05", but the unknown 8 below is
    // echoed without padding.
    EXPECT_EQ(VeiculoEspecieStr(5), QStringLiteral("05-TRAÇÃO"));
    EXPECT_EQ(VeiculoEspecieStr(8), QStringLiteral("8NÃO DEFINIDA"));
    EXPECT_EQ(VeiculoTipoStr(16), QStringLiteral("16-CARRO DE MÃO"));
    EXPECT_EQ(VeiculoTipoStr(26), QStringLiteral("26-MOTOR-CASA"));
    EXPECT_EQ(VeiculoTipoStr(0), QStringLiteral("0NÃO DEFINIDO"));
    EXPECT_EQ(VeiculoCombustivelStr(QStringLiteral("10")), QStringLiteral("10-DIESEL / GNC"));
    EXPECT_EQ(VeiculoCombustivelStr(QStringLiteral("18")), QStringLiteral("18-GASOLINA/ELÉTRICO"));
    EXPECT_EQ(VeiculoCombustivelStr(QStringLiteral("19")), QStringLiteral("19NÃO DEFINIDO"));
    // The leading number is the same code that tpOPToStr writes: "2" for toFaturamentoDireto and
    // "0" for toOutros.
    EXPECT_EQ(VeiculoTipoOperacaoStr(toFaturamentoDireto), QStringLiteral("2-FAT. DIRETO CONS. FINAL"));
    EXPECT_EQ(VeiculoTipoOperacaoStr(toOutros), QStringLiteral("0-OUTROS"));
    EXPECT_EQ(ArmaTipoStr(taUsoPermitido), QStringLiteral("0-USO PERMITIDO"));
    EXPECT_EQ(ArmaTipoStr(taUsoRestrito), QStringLiteral("1-USO RESTRITO"));
}
