/*
 * Checks the functions that turn fiscal document enum values into their text codes and back. The
 * first test drives the generic lookup engine with small made-up tables, and the later ones go
 * through the concrete converters group by group. Tables that read and write alike go through
 * ConferirPares, while tables where several values share a code, or where reading and writing
 * differ, are spelled out case by case. Reading reports a hit through a bool reference and still
 * returns a value on a miss, so the checks look at both. Expected codes are literals, so changing
 * a table in the converters means changing it here too.
 */
#include "fiscal/xml/dfeConversao.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {
// Every pair both ways, and a miss giving the table's first value with ok false.
template <typename E>
void ConferirPares(const char* nome, QString (*paraTexto)(E), E (*deTexto)(bool&, const QString&),
    const std::vector<std::pair<E, const char*>>& pares, E falha)
{
    // Both directions run for one pair before the next, so a pair belongs in this list only if its
    // code reads back to the same value. Values that share a code must be tested outside this
    // helper. The streamed name and number identify the failing entry, since many tables pass
    // through these same lines.
    for (const auto& [valor, codigo] : pares) {
        EXPECT_EQ(paraTexto(valor), QString::fromLatin1(codigo)) << nome << " value " << int(valor);
        // Starts false so that a converter that finds the code but does not set the flag fails the
        // check below.
        bool ok = false;
        EXPECT_EQ(deTexto(ok, QString::fromLatin1(codigo)), valor) << nome << " code " << codigo;
        EXPECT_TRUE(ok) << nome << " code " << codigo;
    }
    // Starts true for the opposite reason: a miss has to clear the flag actively, not just leave
    // it alone.
    bool ok = true;
    // The text zz9 is a code in none of the tables passed in. The expected result is a separate
    // argument because it need not be the first pair in the list, or in the list at all: indTot
    // passes its second value and CSOSN passes csosnVazio, which has no pair there.
    EXPECT_EQ(deTexto(ok, QStringLiteral("zz9")), falha) << nome << " miss";
    EXPECT_FALSE(ok) << nome << " miss";
}

// Takes a plain literal and puts the flag last, with E deduced from the converter passed in. The
// flag belongs to the caller, so it has to be checked before the next call overwrites it.
template <typename E> E Ler(E (*deTexto)(bool&, const QString&), const char* codigo, bool& ok)
{
    return deTexto(ok, QString::fromLatin1(codigo));
}
} // namespace

TEST(dfeConversao, Engine)
{
    // The two lists are parallel: the text at a position belongs to the value at the same
    // position. The repeated "a" stands for 5 and then 2, and the empty text stands for 3, so one
    // small table covers duplicates, letter case and empty input.
    const QStringList textos = { "a", "B", "a", "" };
    const QList<int> valores = { 5, 1, 2, 3 };
    bool ok = false;
    EXPECT_EQ(StrToEnumerado(ok, QStringLiteral("A"), textos, valores), 2); // later pair wins, case ignored
    EXPECT_TRUE(ok);
    // Empty input is an ordinary key. It hits here because the table has an empty entry at
    // position 3; a table without one treats it as a miss.
    EXPECT_EQ(StrToEnumerado(ok, QStringLiteral(""), textos, valores), 3);
    EXPECT_TRUE(ok);
    // The value returned on a miss is the first of the value list, 5, not zero and not the
    // position.
    EXPECT_EQ(StrToEnumerado(ok, QStringLiteral(" b"), textos, valores), 5); // blanks count: a miss
    EXPECT_FALSE(ok);
    EXPECT_EQ(EnumeradoToStr(1, textos, valores), QStringLiteral("B"));
    // Writing has no flag. The value 4 is not in the list and gives an empty text, which looks the
    // same as the legitimate empty text of value 3, because QString compares null and empty as
    // equal.
    EXPECT_EQ(EnumeradoToStr(4, textos, valores), QString());
    // The index variant resolves duplicates the other way round from StrToEnumerado: "b" sits at 1
    // and 2, and the earlier position wins. Reordering or repeating entries therefore has
    // different effects in the two functions.
    EXPECT_EQ(StrToEnumeradoIndice(ok, QStringLiteral("b"), { "a", "b", "b" }), 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToEnumeradoIndice(ok, QStringLiteral("c"), { "a", "b" }), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(EnumeradoIndiceToStr(1, { "a", "b" }), QStringLiteral("b"));
    // Position 2 is one past the end of a two-entry list; the result is an empty text, not an
    // out-of-range access.
    EXPECT_EQ(EnumeradoIndiceToStr(2, { "a", "b" }), QString());
}

TEST(dfeConversao, DocumentEmissionAndOperationCodes)
{
    ConferirPares<TdfeIndicadorPagamento>(
        "indPag", IndpagToStr, StrToIndpag, { { ipVista, "0" }, { ipPrazo, "1" }, { ipOutras, "2" } }, ipVista);
    ConferirPares<TdfeTipoEmissao>("tpEmis", TpEmisToStr, StrToTpEmis,
        { { teNormal, "1" }, { teContingencia, "2" }, { teSCAN, "3" }, { teDPEC, "4" }, { teFSDA, "5" },
            { teSVCAN, "6" }, { teSVCRS, "7" }, { teSVCSP, "8" }, { teOffLine, "9" } },
        teNormal);
    ConferirPares<TdfeTipoAmbiente>(
        "tpAmb", TpAmbToStr, StrToTpAmb, { { taProducao, "1" }, { taHomologacao, "2" } }, taProducao);
    ConferirPares<TdfeProcessoEmissao>("procEmi", procEmiToStr, StrToprocEmi,
        { { peAplicativoContribuinte, "0" }, { peAvulsaFisco, "1" }, { peAvulsaContribuinte, "2" },
            { peContribuinteAplicativoFisco, "3" } },
        peAplicativoContribuinte);
    ConferirPares<TdfeDestinoOperacao>("idDest", DestinoOperacaoToStr, StrToDestinoOperacao,
        { { doInterna, "1" }, { doInterestadual, "2" }, { doExterior, "3" } }, doInterna);
    ConferirPares<TdfeConsumidorFinal>(
        "indFinal", ConsumidorFinalToStr, StrToConsumidorFinal, { { cfNao, "0" }, { cfConsumidorFinal, "1" } }, cfNao);
    // The codes jump from 5 to 9, so pcOutros cannot be derived by counting entries; the code has
    // to come from the table.
    ConferirPares<TdfePresencaComprador>("indPres", PresencaCompradorToStr, StrToPresencaComprador,
        { { pcNao, "0" }, { pcPresencial, "1" }, { pcInternet, "2" }, { pcTeleatendimento, "3" },
            { pcEntregaDomicilio, "4" }, { pcPresencialForaEstabelecimento, "5" }, { pcOutros, "9" } },
        pcNao);
    ConferirPares<TdfeindIEDest>("indIEDest", indIEDestToStr, StrToindIEDest,
        { { inContribuinte, "1" }, { inIsento, "2" }, { inNaoContribuinte, "9" } }, inContribuinte);
    ConferirPares<TdfeModalidadeFrete>("modFrete", modFreteToStr, StrTomodFrete,
        { { mfContaEmitente, "0" }, { mfContaDestinatario, "1" }, { mfContaTerceiros, "2" },
            { mfProprioRemetente, "3" }, { mfProprioDestinatario, "4" }, { mfSemFrete, "9" } },
        mfContaEmitente);
    ConferirPares<TdfeIndicadorProcesso>("indProc", indProcToStr, StrToindProc,
        { { ipSEFAZ, "0" }, { ipJusticaFederal, "1" }, { ipJusticaEstadual, "2" }, { ipSecexRFB, "3" },
            { ipOutros, "9" } },
        ipSEFAZ);
    // One- and two-digit codes live in the same table, so "1" must not match the start of "10",
    // "11" or "12". The lookup compares the whole text.
    ConferirPares<TdfeTipoViaTransp>("tpViaTransp", TipoViaTranspToStr, StrToTipoViaTransp,
        { { tvMaritima, "1" }, { tvFluvial, "2" }, { tvLacustre, "3" }, { tvAerea, "4" }, { tvPostal, "5" },
            { tvFerroviaria, "6" }, { tvRodoviaria, "7" }, { tvConduto, "8" }, { tvMeiosProprios, "9" },
            { tvEntradaSaidaFicta, "10" }, { tvCourier, "11" }, { tvHandcarry, "12" } },
        tvMaritima);
    ConferirPares<TdfeTipoIntermedio>("tpIntermedio", TipoIntermedioToStr, StrToTipoIntermedio,
        { { tiContaPropria, "1" }, { tiContaOrdem, "2" }, { tiEncomenda, "3" } }, tiContaPropria);
    // Here the empty text is a real code, so reading it sets the flag, while a miss returns the
    // same ECFModRefVazio with the flag cleared. The flag is what tells "left blank" from
    // "unknown".
    ConferirPares<TdfeECFModRef>("ECFModRef", ECFModRefToStr, StrToECFModRef,
        { { ECFModRefVazio, "" }, { ECFModRef2B, "2B" }, { ECFModRef2C, "2C" }, { ECFModRef2D, "2D" } },
        ECFModRefVazio);
    // The miss value is itNaoSomaTotalNFe, code "0", although it stands second in this list. An
    // unreadable indicator thus comes back as the value that does not add to the total.
    ConferirPares<TdfeIndicadorTotal>(
        "indTot", indTotToStr, StrToindTot, { { itSomaTotalNFe, "1" }, { itNaoSomaTotalNFe, "0" } }, itNaoSomaTotalNFe);

    // One flag serves all the reads below. Keep each check of it right after the read it belongs
    // to.
    bool ok = false;
    // Two values written with one code; reading it gives the later pair.
    EXPECT_EQ(TpImpToStr(tiNFCe), QStringLiteral("4"));
    EXPECT_EQ(TpImpToStr(tiNFCeA4), QStringLiteral("4"));
    EXPECT_EQ(TpImpToStr(tiMsgEletronica), QStringLiteral("5"));
    EXPECT_EQ(Ler(StrToTpImp, "4", ok), tiNFCeA4);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Ler(StrToTpImp, "1", ok), tiRetrato);
    // There is no code "6" in this table, and a miss gives tiSemGeracao, not the tiRetrato that
    // "1" stands for.
    EXPECT_EQ(Ler(StrToTpImp, "6", ok), tiSemGeracao);
    EXPECT_FALSE(ok);
    // CRT: the empty text reads as the normal regime, which is written "3".
    EXPECT_EQ(CRTToStr(crtSimplesNacional), QStringLiteral("1"));
    EXPECT_EQ(CRTToStr(crtSimplesExcessoReceita), QStringLiteral("2"));
    EXPECT_EQ(CRTToStr(crtRegimeNormal), QStringLiteral("3"));
    EXPECT_EQ(Ler(StrToCRT, "", ok), crtRegimeNormal);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Ler(StrToCRT, "2", ok), crtSimplesExcessoReceita);
    // The unknown "7" returns the same value as the empty text above, so just the flag separates
    // them: true for the empty text, false here.
    EXPECT_EQ(Ler(StrToCRT, "7", ok), crtRegimeNormal);
    EXPECT_FALSE(ok);
    // "0" is a miss in this table, while StrToRegTrib, tested in TaxCodes, accepts "0" as a hit
    // for its own normal regime. The two regime tables are not interchangeable.
    EXPECT_EQ(Ler(StrToCRT, "0", ok), crtRegimeNormal);
    EXPECT_FALSE(ok);
    // Letter case is ignored in the concrete tables as well, as the engine test showed with "A".
    EXPECT_EQ(Ler(StrToECFModRef, "2b", ok), ECFModRef2B);
    EXPECT_TRUE(ok);
    // Three misses on one table: a leading blank is not trimmed, an empty text has no entry here,
    // and "3" lies beyond the known codes. All of them return taProducao, code "1", so a caller
    // that ignores the flag would take bad input for the production environment.
    EXPECT_EQ(Ler(StrToTpAmb, " 1", ok), taProducao);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Ler(StrToTpAmb, "", ok), taProducao);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Ler(StrToTpAmb, "3", ok), taProducao);
    EXPECT_FALSE(ok);
    // Codes are compared as text, not as numbers, so "010" does not match "10".
    EXPECT_EQ(Ler(StrToTipoViaTransp, "010", ok), tvMaritima);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Ler(StrToindTot, "x", ok), itNaoSomaTotalNFe);
    EXPECT_FALSE(ok);

    // The description carries its own number and covers four of the six freight values. The two
    // mfProprio values have codes "3" and "4" in modFreteToStr but give an empty text here, so
    // calling code must cope with an empty description.
    EXPECT_EQ(modFreteToDesStr(mfContaEmitente), QStringLiteral("0 - EMITENTE"));
    EXPECT_EQ(modFreteToDesStr(mfContaDestinatario), QStringLiteral("1 - DEST/REM"));
    EXPECT_EQ(modFreteToDesStr(mfContaTerceiros), QStringLiteral("2 - TERCEIROS"));
    EXPECT_EQ(modFreteToDesStr(mfSemFrete), QStringLiteral("9 - SEM FRETE"));
    EXPECT_EQ(modFreteToDesStr(mfProprioRemetente), QString());
    EXPECT_EQ(modFreteToDesStr(mfProprioDestinatario), QString());
}

TEST(dfeConversao, TaxCodes)
{
    ConferirPares<TdfeOrigemMercadoria>("orig", OrigToStr, StrToOrig,
        { { oeNacional, "0" }, { oeEstrangeiraImportacaoDireta, "1" }, { oeEstrangeiraAdquiridaBrasil, "2" },
            { oeNacionalConteudoImportacaoSuperior40, "3" }, { oeNacionalProcessosBasicos, "4" },
            { oeNacionalConteudoImportacaoInferiorIgual40, "5" }, { oeEstrangeiraImportacaoDiretaSemSimilar, "6" },
            { oeEstrangeiraAdquiridaBrasilSemSimilar, "7" }, { oeNacionalConteudoImportacaoSuperior70, "8" } },
        oeNacional);
    // csosnVazio is the miss value but is left out of the pairs, because it is written as "0" and
    // read from the empty text. The helper would fail on it, so it is checked by hand further
    // down.
    ConferirPares<TdfeCSOSNIcms>("CSOSN", CSOSNIcmsToStr, StrToCSOSNIcms,
        { { csosn101, "101" }, { csosn102, "102" }, { csosn103, "103" }, { csosn201, "201" }, { csosn202, "202" },
            { csosn203, "203" }, { csosn300, "300" }, { csosn400, "400" }, { csosn500, "500" }, { csosn900, "900" } },
        csosnVazio);
    ConferirPares<TdfeDeterminacaoBaseIcms>("modBC", modBCToStr, StrTomodBC,
        { { dbiMargemValorAgregado, "0" }, { dbiPauta, "1" }, { dbiPrecoTabelado, "2" }, { dbiValorOperacao, "3" } },
        dbiMargemValorAgregado);
    ConferirPares<TdfeDeterminacaoBaseIcmsST>("modBCST", modBCSTToStr, StrTomodBCST,
        { { dbisPrecoTabelado, "0" }, { dbisListaNegativa, "1" }, { dbisListaPositiva, "2" }, { dbisListaNeutra, "3" },
            { dbisMargemValorAgregado, "4" }, { dbisPauta, "5" } },
        dbisPrecoTabelado);
    // The codes run from 1 to 12 and then jump to 16. "13" falls in the gap and is used as a miss
    // at the end of this test.
    ConferirPares<TdfeMotivoDesoneracaoICMS>("motDesICMS", motDesICMSToStr, StrTomotDesICMS,
        { { mdiTaxi, "1" }, { mdiDeficienteFisico, "2" }, { mdiProdutorAgropecuario, "3" },
            { mdiFrotistaLocadora, "4" }, { mdiDiplomaticoConsular, "5" }, { mdiAmazoniaLivreComercio, "6" },
            { mdiSuframa, "7" }, { mdiVendaOrgaosPublicos, "8" }, { mdiOutros, "9" }, { mdiDeficienteCondutor, "10" },
            { mdiDeficienteNaoCondutor, "11" }, { mdiOrgaoFomento, "12" }, { mdiOlimpiadaRio2016, "16" } },
        mdiTaxi);
    // The pairs are not in numeric order, which does not matter to the helper, as it checks each
    // pair on its own.
    ConferirPares<TdfeCstIpi>("CST IPI", CSTIPIToStr, StrToCSTIPI,
        { { ipi00, "00" }, { ipi49, "49" }, { ipi50, "50" }, { ipi99, "99" }, { ipi01, "01" }, { ipi02, "02" },
            { ipi03, "03" }, { ipi04, "04" }, { ipi05, "05" }, { ipi51, "51" }, { ipi52, "52" }, { ipi53, "53" },
            { ipi54, "54" }, { ipi55, "55" } },
        ipi00);
    // One list of 33 codes serves both PIS and COFINS. The position of a code must equal the
    // ordinal of its enum value in both enums: "49" is at 9, "60" at 17 and "99" at 32.
    const char* cst[] = { "01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50", "51", "52", "53", "54",
        "55", "56", "60", "61", "62", "63", "64", "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99" };
    std::vector<std::pair<TdfeCstPis, const char*>> pis;
    std::vector<std::pair<TdfeCstCofins, const char*>> cofins;
    // The enum value is made from the position, so a value inserted in the middle of either enum
    // shifts what follows it and pairs it with the wrong code. The bound 33 must grow together
    // with the list.
    for (int i = 0; i < 33; ++i) {
        pis.emplace_back(TdfeCstPis(i), cst[i]);
        cofins.emplace_back(TdfeCstCofins(i), cst[i]);
    }
    // Two spot checks that the enums still line up with the list, one at the end of PIS and one in
    // the middle of COFINS. ASSERT leaves the test at once, so a shifted enum is reported here
    // rather than as a long run of mismatched pairs.
    ASSERT_EQ(int(pis99), 32);
    ASSERT_EQ(int(cof60), 17);
    ConferirPares<TdfeCstPis>("CST PIS", CSTPISToStr, StrToCSTPIS, pis, pis01);
    ConferirPares<TdfeCstCofins>("CST COFINS", CSTCOFINSToStr, StrToCSTCOFINS, cofins, cof01);
    ConferirPares<TdfeISSQNcSitTrib>("cSitTrib", ISSQNcSitTribToStr, StrToISSQNcSitTrib,
        { { ISSQNcSitTribVazio, "" }, { ISSQNcSitTribNORMAL, "N" }, { ISSQNcSitTribRETIDA, "R" },
            { ISSQNcSitTribSUBSTITUTA, "S" }, { ISSQNcSitTribISENTA, "I" } },
        ISSQNcSitTribVazio);
    ConferirPares<TdfeindISS>("indISS", indISSToStr, StrToindISS,
        { { iiExigivel, "1" }, { iiNaoIncidencia, "2" }, { iiIsencao, "3" }, { iiExportacao, "4" },
            { iiImunidade, "5" }, { iiExigSuspDecisaoJudicial, "6" }, { iiExigSuspProcessoAdm, "7" } },
        iiExigivel);
    ConferirPares<TdfeindIncentivo>(
        "indIncentivo", indIncentivoToStr, StrToindIncentivo, { { iiSim, "1" }, { iiNao, "2" } }, iiSim);
    // RTISSNenhum comes first in the pairs and is the miss value, but it is not the first
    // enumerator; its ordinal is checked near the end of this test.
    ConferirPares<TdfeRegTribISSQN>("cRegTribISSQN", RegTribISSQNToStr, StrToRegTribISSQN,
        { { RTISSNenhum, "0" }, { RTISSMicroempresaMunicipal, "1" }, { RTISSEstimativa, "2" },
            { RTISSSociedadeProfissionais, "3" }, { RTISSCooperativa, "4" }, { RTISSMEI, "5" }, { RTISSMEEPP, "6" } },
        RTISSNenhum);
    ConferirPares<TdfeindRatISSQN>(
        "indRatISSQN", indRatISSQNToStr, StrToindRatISSQN, { { irSim, "S" }, { irNao, "N" } }, irSim);
    ConferirPares<TdfeindRegra>("indRegra", indRegraToStr, StrToindRegra,
        { { irArredondamento, "A" }, { irTruncamento, "T" } }, irArredondamento);

    bool ok = false;
    // ICMS situation: writing and reading tables differ.
    const std::pair<TdfeCSTIcms, const char*> escrita[]
        = { { cst00, "00" }, { cst10, "10" }, { cst20, "20" }, { cst30, "30" }, { cst40, "40" }, { cst41, "41" },
              { cst45, "" }, { cst50, "50" }, { cst51, "51" }, { cst60, "60" }, { cst70, "70" }, { cst80, "80" },
              { cst81, "81" }, { cst90, "90" }, { cstPart10, "10" }, { cstPart90, "90" }, { cstRep41, "41" },
              { cstVazio, "" }, { cstICMSOutraUF, "90" }, { cstICMSSN, "SN" }, { cstRep60, "60" } };
    // The helper cannot be used here because several values share a written code. cst10 and
    // cstPart10 both give "10", while cst90, cstPart90 and cstICMSOutraUF all give "90". The
    // values cst45 and cstVazio give an empty text.
    for (const auto& [v, c] : escrita)
        EXPECT_EQ(CSTICMSToStr(v), QString::fromLatin1(c)) << int(v);
    // Reading is not the reverse of writing. cstICMSOutraUF is written "90" but read from "91",
    // since "90" belongs to cst90, and cstICMSSN is written "SN" but read from "92". The cstPart
    // and cstRep values are not reached from any of these codes, so writing one and reading it
    // back loses it.
    const std::pair<const char*, TdfeCSTIcms> leitura[]
        = { { "00", cst00 }, { "10", cst10 }, { "20", cst20 }, { "30", cst30 }, { "40", cst40 }, { "41", cst41 },
              { "50", cst50 }, { "51", cst51 }, { "60", cst60 }, { "70", cst70 }, { "80", cst80 }, { "81", cst81 },
              { "90", cst90 }, { "91", cstICMSOutraUF }, { "92", cstICMSSN } };
    for (const auto& [c, v] : leitura) {
        EXPECT_EQ(Ler(StrToCSTICMS, c, ok), v) << c;
        EXPECT_TRUE(ok) << c;
    }
    // "SN" and the empty text are produced by the writer, yet the reader rejects them. Each of
    // these three comes back as cst00 with the flag cleared, so cstVazio does not survive a round
    // trip.
    for (const char* falha : { "SN", "45", "" }) {
        EXPECT_EQ(Ler(StrToCSTICMS, falha, ok), cst00) << falha;
        EXPECT_FALSE(ok) << falha;
    }
    // The position is a text, not a number, because some entries carry a letter, such as "10a" and
    // "10b". Values may share one: cst40, cst41 and cst50 all give "06". Four values have no
    // position and give an empty text: cst45, cstVazio, cstICMSOutraUF and cstICMSSN.
    const std::pair<TdfeCSTIcms, const char*> pos[]
        = { { cst00, "02" }, { cst10, "03" }, { cst20, "04" }, { cst30, "05" }, { cst40, "06" }, { cst41, "06" },
              { cst45, "" }, { cst50, "06" }, { cst51, "07" }, { cst60, "08" }, { cst70, "09" }, { cst80, "10" },
              { cst81, "11" }, { cst90, "12" }, { cstPart10, "10a" }, { cstPart90, "10a" }, { cstRep41, "10b" },
              { cstVazio, "" }, { cstICMSOutraUF, "" }, { cstICMSSN, "" }, { cstRep60, "10b" } };
    for (const auto& [v, c] : pos)
        EXPECT_EQ(CSTICMSToStrTagPos(v), QString::fromLatin1(c)) << int(v);

    // Simples Nacional: the empty value is written "0" but read from ''.
    EXPECT_EQ(CSOSNIcmsToStr(csosnVazio), QStringLiteral("0"));
    EXPECT_EQ(Ler(StrToCSOSNIcms, "", ok), csosnVazio);
    EXPECT_TRUE(ok);
    // Reading back the "0" that the writer produced still returns csosnVazio, but as a miss. The
    // value alone looks right, and the flag is what shows the difference.
    EXPECT_EQ(Ler(StrToCSOSNIcms, "0", ok), csosnVazio);
    EXPECT_FALSE(ok);
    // The columns are the value, the code of the tag group it is placed in, and that group's
    // identifier. Groups are shared: csosn103, csosn300 and csosn400 go into the group of
    // csosn102, and csosn203 into that of csosn202. The group code can therefore differ from the
    // value's own code, as with csosn300, written "300" but grouped under "102".
    const std::tuple<TdfeCSOSNIcms, const char*, const char*> sn[] = { { csosnVazio, "", "" },
        { csosn101, "101", "10c" }, { csosn102, "102", "10d" }, { csosn103, "102", "10d" }, { csosn201, "201", "10e" },
        { csosn202, "202", "10f" }, { csosn203, "202", "10f" }, { csosn300, "102", "10d" }, { csosn400, "102", "10d" },
        { csosn500, "500", "10g" }, { csosn900, "900", "10h" } };
    for (const auto& [v, tag, id] : sn) {
        EXPECT_EQ(CSOSNIcmsToStrTagPos(v), QString::fromLatin1(tag)) << int(v);
        EXPECT_EQ(CSOSNIcmsToStrID(v), QString::fromLatin1(id)) << int(v);
    }

    // CF-e issuer's regime: "0" and "3" both read as the normal regime, written "3".
    EXPECT_EQ(RegTribToStr(RTRegimeNormal), QStringLiteral("3"));
    EXPECT_EQ(RegTribToStr(RTSimplesNacional), QStringLiteral("1"));
    EXPECT_EQ(Ler(StrToRegTrib, "0", ok), RTRegimeNormal);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Ler(StrToRegTrib, "1", ok), RTSimplesNacional);
    // "2" is a valid code for StrToCRT but not for this table, where it falls back to
    // RTRegimeNormal.
    EXPECT_EQ(Ler(StrToRegTrib, "2", ok), RTRegimeNormal);
    EXPECT_FALSE(ok);
    // The value written as "0" has ordinal 6, so casting between the code number and this enum
    // gives the wrong regime; conversions have to go through the table.
    EXPECT_EQ(int(RTISSNenhum), 6);
    EXPECT_EQ(Ler(StrToindRatISSQN, "n", ok), irNao);
    EXPECT_EQ(Ler(StrToindRegra, "t", ok), irTruncamento);
    // "57" lies in the gap between "56" and "60", so it is a miss even though it is inside the
    // overall range.
    EXPECT_EQ(Ler(StrToCSTPIS, "57", ok), pis01);
    EXPECT_FALSE(ok);
    // An empty IPI code is not the same as "00": both return ipi00, but the empty one clears the
    // flag.
    EXPECT_EQ(Ler(StrToCSTIPI, "", ok), ipi00);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Ler(StrTomotDesICMS, "13", ok), mdiTaxi);
    EXPECT_FALSE(ok);
}

TEST(dfeConversao, PaymentEventAndServiceCodes)
{
    ConferirPares<TdfeFormaPagamento>("tPag", FormaPagamentoToStr, StrToFormaPagamento,
        { { fpDinheiro, "01" }, { fpCheque, "02" }, { fpCartaoCredito, "03" }, { fpCartaoDebito, "04" },
            { fpCreditoLoja, "05" }, { fpValeAlimentacao, "10" }, { fpValeRefeicao, "11" }, { fpValePresente, "12" },
            { fpValeCombustivel, "13" }, { fpDuplicataMercantil, "14" }, { fpBoletoBancario, "15" },
            { fpSemPagamento, "90" }, { fpOutro, "99" } },
        fpDinheiro);
    // This table lacks the codes "14", "15" and "90" that tPag has. A payment code valid in one
    // may be a miss in the other, as "14" is below.
    ConferirPares<TdfeCodigoMP>("cMP", CodigoMPToStr, StrToCodigoMP,
        { { mpDinheiro, "01" }, { mpCheque, "02" }, { mpCartaodeCredito, "03" }, { mpCartaodeDebito, "04" },
            { mpCreditoLoja, "05" }, { mpValeAlimentacao, "10" }, { mpValeRefeicao, "11" }, { mpValePresente, "12" },
            { mpValeCombustivel, "13" }, { mpOutros, "99" } },
        mpDinheiro);
    ConferirPares<TdfeBandeiraCartao>("tBand", BandeiraCartaoToStr, StrToBandeiraCartao,
        { { bcVisa, "01" }, { bcMasterCard, "02" }, { bcAmericanExpress, "03" }, { bcSorocred, "04" },
            { bcDinersClub, "05" }, { bcElo, "06" }, { bcHipercard, "07" }, { bcAura, "08" }, { bcCabal, "09" },
            { bcOutros, "99" } },
        bcVisa);
    ConferirPares<TdfeTipoAutor>("tpAutor", TipoAutorToStr, StrToTipoAutor,
        { { taEmpresaEmitente, "1" }, { taEmpresaDestinataria, "2" }, { taEmpresa, "3" }, { taFisco, "5" },
            { taRFB, "6" }, { taOutros, "9" } },
        taEmpresaEmitente);
    ConferirPares<TdfeIndicadorContinuacao>("indCont", IndicadorContinuacaoToStr, StrToIndicadorContinuacao,
        { { icNaoPossuiMaisDocumentos, "0" }, { icPossuiMaisDocumentos, "1" } }, icNaoPossuiMaisDocumentos);
    ConferirPares<TdfeIndOperacao>("indOp", IndOperacaoToStr, StrToIndOperacao,
        { { ioConsultaCSC, "1" }, { ioNovoCSC, "2" }, { ioRevogaCSC, "3" } }, ioConsultaCSC);
    // Checked for writing alone, so the pairs helper, which needs both directions, does not apply.
    EXPECT_EQ(IndicadorEmissorToStr(ieTodos), QStringLiteral("0"));
    EXPECT_EQ(IndicadorEmissorToStr(ieRaizCNPJDiferente), QStringLiteral("1"));

    bool ok = false;
    // Reads without a matching write check. An unknown code falls back to smdSemManifestacao here
    // and to snAutorizado for StrToSituacaoDFe, so "0" would pass for an authorised document if
    // the flag were ignored.
    EXPECT_EQ(Ler(StrToSituacaoManifDest, "4", ok), smdCiencia);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Ler(StrToSituacaoManifDest, "5", ok), smdSemManifestacao);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Ler(StrToSituacaoDFe, "3", ok), snCancelado);
    EXPECT_EQ(Ler(StrToSituacaoDFe, "0", ok), snAutorizado);
    EXPECT_FALSE(ok);
    // "14" reads as fpDuplicataMercantil through StrToFormaPagamento, but here it is unknown and
    // becomes mpDinheiro.
    EXPECT_EQ(Ler(StrToCodigoMP, "14", ok), mpDinheiro);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Ler(StrToBandeiraCartao, "10", ok), bcVisa);
    EXPECT_FALSE(ok);

    // Descriptions are indexed by enum ordinal, so their order must follow the enum. A value added
    // before fpOutro needs its text at the same place here, or the loop compares shifted texts and
    // runs past the end of the array.
    const char* formas[] = { "Dinheiro", "Cheque", "Cartão de Crédito", "Cartão de Débito", "Crédito Loja",
        "Vale Alimentação", "Vale Refeição", "Vale Presente", "Vale Combustível", "Duplicata Mercantil",
        "Boleto Bancário", "Sem pagamento", "Outro" };
    // The accented texts are stored as UTF-8 bytes and need fromUtf8; fromLatin1 would turn a
    // letter such as "ã" into two characters. The card brands further down are plain ASCII, where
    // either works.
    for (int i = 0; i <= int(fpOutro); ++i)
        EXPECT_EQ(FormaPagamentoToDescricao(TdfeFormaPagamento(i)), QString::fromUtf8(formas[i]));
    const char* meios[] = { "Dinheiro", "Cheque", "Cartão de Crédito", "Cartão de Débito", "Crédito Loja",
        "Vale Alimentação", "Vale Refeição", "Vale Presente", "Vale Combustível", "Outros" };
    for (int i = 0; i <= int(mpOutros); ++i)
        EXPECT_EQ(CodigoMPToDescricao(TdfeCodigoMP(i)), QString::fromUtf8(meios[i]));
    const char* bandeiras[] = { "Visa", "MasterCard", "AmericanExpress", "Sorocred", "Diners Club", "Elo", "Hipercard",
        "Aura", "Cabal", "Outros" };
    for (int i = 0; i <= int(bcOutros); ++i)
        EXPECT_EQ(BandeiraCartaoToDescStr(TdfeBandeiraCartao(i)), QString::fromLatin1(bandeiras[i]));

    // The columns are the value, its six-digit code and its short name. The codes are all
    // different, so they round-trip, but the names do not identify an event: teEPEC and teEPECNFe
    // are both "EPEC", and teMDFeAutorizado2 has an empty name. "000000" is a real code, not a
    // marker for a missing one.
    const std::tuple<TdfeTpEvento, const char*, const char*> eventos[] = { { teCCe, "110110", "CCe" },
        { teCancelamento, "110111", "Cancelamento" }, { teManifDestConfirmacao, "210200", "Confirmacao" },
        { teManifDestCiencia, "210210", "Ciencia" }, { teManifDestDesconhecimento, "210220", "Desconhecimento" },
        { teManifDestOperNaoRealizada, "210240", "NaoRealizada" }, { teEncerramento, "110112", "Encerramento" },
        { teEPEC, "110113", "EPEC" }, { teInclusaoCondutor, "110114", "IncCondutor" },
        { teMultiModal, "110160", "Multimodal" }, { teRegistroPassagem, "310620", "RegPassagem" },
        { teRegistroPassagemBRId, "510620", "RegPassagemBRId" }, { teEPECNFe, "110140", "EPEC" },
        { teRegistroCTe, "610600", "RegCTe" }, { teRegistroPassagemNFeCancelado, "610501", "RegPassagemNFeCancelado" },
        { teRegistroPassagemNFeRFID, "610550", "RegPassagemNFeRFID" }, { teCTeCancelado, "610601", "CTeCancelado" },
        { teMDFeCancelado, "610611", "MDFeCancelado" }, { teVistoriaSuframa, "990900", "VistoriaSuframa" },
        { tePedProrrog1, "111500", "PedProrrog1" }, { tePedProrrog2, "111501", "PedProrrog2" },
        { teCanPedProrrog1, "111502", "CanPedProrrog1" }, { teCanPedProrrog2, "111503", "CanPedProrrog2" },
        { teEventoFiscoPP1, "411500", "EventoFiscoPP1" }, { teEventoFiscoPP2, "411501", "EventoFiscoPP2" },
        { teEventoFiscoCPP1, "411502", "EventoFiscoCPP1" }, { teEventoFiscoCPP2, "411503", "EventoFiscoCPP2" },
        { teRegistroPassagemNFe, "610500", "RegPassagemNFe" }, { teConfInternalizacao, "990910", "ConfInternalizacao" },
        { teCTeAutorizado, "000000", "CTeAutorizado" }, { teMDFeAutorizado, "610610", "MDFeAutorizado" },
        { tePrestDesacordo, "610110", "PrestDesacordo" }, { teGTV, "110170", "GTV" },
        { teMDFeAutorizado2, "310610", "" } };
    for (const auto& [v, codigo, nome] : eventos) {
        EXPECT_EQ(TpEventoToStr(v), QString::fromLatin1(codigo)) << int(v);
        EXPECT_EQ(Ler(StrToTpEvento, codigo, ok), v) << codigo;
        EXPECT_TRUE(ok) << codigo;
        EXPECT_EQ(TpEventoToDescStr(v), QString::fromLatin1(nome)) << int(v);
    }
    EXPECT_EQ(Ler(StrToTpEvento, "999999", ok), teCCe);
    EXPECT_FALSE(ok);
    // Differs from the valid "210200" in its last digit, to show that a close code is not matched.
    // A miss returns teCCe, itself a real event, so the flag must be checked before acting on the
    // result.
    EXPECT_EQ(Ler(StrToTpEvento, "210201", ok), teCCe);
    EXPECT_FALSE(ok);
}

TEST(dfeConversao, TransportDocumentCodes)
{
    ConferirPares<TpcteTipoRodado>("tpRod", TipoRodadoToStr, StrToTipoRodado,
        { { trNaoAplicavel, "00" }, { trTruck, "01" }, { trToco, "02" }, { trCavaloMecanico, "03" }, { trVAN, "04" },
            { trUtilitario, "05" }, { trOutros, "06" } },
        trNaoAplicavel);
    ConferirPares<TpcteTipoCarroceria>("tpCar", TipoCarroceriaToStr, StrToTipoCarroceria,
        { { tcNaoAplicavel, "00" }, { tcAberta, "01" }, { tcFechada, "02" }, { tcGraneleira, "03" },
            { tcPortaContainer, "04" }, { tcSider, "05" } },
        tcNaoAplicavel);
    ConferirPares<TpcteModeloNF>(
        "mod", ModeloNFToStr, StrToModeloNF, { { moNF011AAvulsa, "01" }, { moNFProdutor, "04" } }, moNF011AAvulsa);
    ConferirPares<TdfeUnidTransp>("tpUnidTransp", UnidTranspToStr, StrToUnidTransp,
        { { utRodoTracao, "1" }, { utRodoReboque, "2" }, { utNavio, "3" }, { utBalsa, "4" }, { utAeronave, "5" },
            { utVagao, "6" }, { utOutros, "7" } },
        utRodoTracao);
    ConferirPares<TdfeUnidCarga>("tpUnidCarga", UnidCargaToStr, StrToUnidCarga,
        { { ucContainer, "1" }, { ucULD, "2" }, { ucPallet, "3" }, { ucOutros, "4" } }, ucContainer);
    ConferirPares<TpcteProp>("tpProp", TpPropToStr, StrToTpProp,
        { { tpTACAgregado, "0" }, { tpTACIndependente, "1" }, { tpOutros, "2" } }, tpTACAgregado);
    ConferirPares<TpcteModal>("modal", ModalToStr, StrToModal,
        { { mdRodoviario, "01" }, { mdAereo, "02" }, { mdAquaviario, "03" }, { mdFerroviario, "04" },
            { mdDutoviario, "05" }, { mdMultimodal, "06" } },
        mdRodoviario);
    ConferirPares<TTipoNavegacao>(
        "tpNav", TipoNavegacaoToStr, StrToTipoNavegacao, { { tnInterior, "0" }, { tnCabotagem, "1" } }, tnInterior);
    // Writing alone is checked, again by ordinal: the text at position i belongs to the i-th unit,
    // up to uMMBTU.
    const char* unidades[] = { "00", "01", "02", "03", "04", "05" };
    for (int i = 0; i <= int(uMMBTU); ++i)
        EXPECT_EQ(UnidMedToStr(TUnidMed(i)), QString::fromLatin1(unidades[i]));

    bool ok = true;
    // Leading zeros are part of the code. "6" does not match "06" here, nor "1" match "01" below,
    // and in the other direction "07" does not match the one-digit "7" of the transport units.
    EXPECT_EQ(Ler(StrToTipoRodado, "6", ok), trNaoAplicavel);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Ler(StrToModeloNF, "1", ok), moNF011AAvulsa);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Ler(StrToUnidTransp, "07", ok), utRodoTracao);
    EXPECT_FALSE(ok);
    // "00" is a valid code for the wheel and body types above, but the modal table starts at "01".
    EXPECT_EQ(Ler(StrToModal, "00", ok), mdRodoviario);
    EXPECT_FALSE(ok);
}
