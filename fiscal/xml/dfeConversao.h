/*
 * Carries coded fields between document text and typed values: a StrToX function turns code text
 * into an enumerator, program logic works on the enumerator, and the matching XToStr turns it back
 * when a document is written. Lookups follow one of two table shapes, explicit text and value
 * pairs or a list indexed by ordinal, and two templates let the paired shape work directly on an
 * enumeration's own type. An ordinal is an internal number and need not equal the code text, so it
 * should not be written to a document in its place. Several values have one-way functions only,
 * whose text has no reader.
 */
#pragma once
// The fiscal code vocabulary: one enumeration per coded field of the NF-e, NFC-e and CF-e
// layouts, the converters between each value and its code text, and the state table.
//
// Converters never throw. A reading converter (StrToX) reports a miss through ok and then
// returns the value of its table's FIRST pair; a writing converter (XToStr) gives '' for a
// value without a code. Code texts are compared without regard to letter case, blanks are
// significant, and where several pairs match the later one wins.

#include <QList>
#include <QString>
#include <QStringList>
#include <type_traits>

// ---- Enumerations without a converter -------------------------------------------------

enum TdfeTipoCampo {
    // Ordinals do not follow the digits in the names: tcDe10 has ordinal 8 and tcDe6 has ordinal
    // 10. Select a tcDe value by name, not by a range or by arithmetic on the ordinal.
    tcStr,
    tcInt,
    tcDat,
    tcDatHor,
    tcEsp,
    tcDe2,
    tcDe3,
    tcDe4,
    tcDe10,
    tcHor,
    tcDe6,
    tcDatCFe,
    tcHorCFe,
    tcDatVcto
};
enum TdfeFormatoGravacao { fgXML, fgTXT };
// These enumerations are unscoped, so their enumerators share one global scope. The prefix ta is
// also used by TdfeTipoAmbiente and TdfeTipoAutor, which means a new name must be unique among all
// of them and not just within its own enumeration.
enum TdfeTagAssinatura { taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada };
// Yes is ordinal 0 and no is ordinal 1, so a plain truth test on the value is true for iirNao.
// Compare with the enumerator by name.
enum TdfeindISSRet { iirSim, iirNao };
enum TDetFormato { tdetInteger, tdetMascara };
enum TdfePercentualTributos { ptValorProdutos, ptValorNF, ptPersonalizado };
enum TPosRecibo { prCabecalho, prRodape };
enum TdfeTamanhoPapel { tpA4, tpA4_2vias, tpA5 };
enum TImprimirUnidQtdeValor { iuComercial, iuTributavel, iuComercialETributavel };

// ---- Document, emission and operation codes --------------------------------------------

enum TdfeIndicadorPagamento { ipVista, ipPrazo, ipOutras };
enum TdfeTipoImpressao { tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica, tiNFCeA4 };
enum TdfeTipoEmissao { teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine };
// A zero-initialised variable of this type reads as taProducao, so a record that must not default
// to production has to set its environment explicitly.
enum TdfeTipoAmbiente { taProducao, taHomologacao };
enum TdfeProcessoEmissao {
    peAplicativoContribuinte,
    peAvulsaFisco,
    peAvulsaContribuinte,
    peContribuinteAplicativoFisco
};
enum TdfeDestinoOperacao { doInterna, doInterestadual, doExterior };
// Here no comes first, at ordinal 0, the reverse of TdfeindISSRet, TdfeindIncentivo and
// TdfeindRatISSQN. A cast to or from bool therefore cannot be shared between these enumerations.
enum TdfeConsumidorFinal { cfNao, cfConsumidorFinal };
enum TdfePresencaComprador {
    pcNao,
    pcPresencial,
    pcInternet,
    pcTeleatendimento,
    pcEntregaDomicilio,
    pcPresencialForaEstabelecimento,
    pcOutros
};
enum TdfeCRT { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal };
enum TdfeIndicadorTotal { itSomaTotalNFe, itNaoSomaTotalNFe };
enum TdfeECFModRef { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };
enum TdfeindIEDest { inContribuinte, inIsento, inNaoContribuinte };
enum TdfeModalidadeFrete {
    mfContaEmitente,
    mfContaDestinatario,
    mfContaTerceiros,
    mfProprioRemetente,
    mfProprioDestinatario,
    mfSemFrete
};
// ipOutros differs by one letter from ipOutras of TdfeIndicadorPagamento, and their ordinals are 4
// and 2. Passing the wrong one to a converter fails to compile, because one enumeration does not
// convert implicitly to another, but storing it in an int goes unnoticed.
enum TdfeIndicadorProcesso { ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipOutros };
enum TdfeTipoViaTransp {
    tvMaritima,
    tvFluvial,
    tvLacustre,
    tvAerea,
    tvPostal,
    tvFerroviaria,
    tvRodoviaria,
    tvConduto,
    tvMeiosProprios,
    tvEntradaSaidaFicta,
    tvCourier,
    tvHandcarry
};
enum TdfeTipoIntermedio { tiContaPropria, tiContaOrdem, tiEncomenda };

// ---- Tax codes ---------------------------------------------------------------------------

enum TdfeOrigemMercadoria {
    // National and foreign origins are interleaved: the oeNacional names have ordinals 0, 3, 4, 5
    // and 8, the oeEstrangeira names 1, 2, 6 and 7. No single ordinal range separates the two
    // groups, so a test has to list its values.
    oeNacional,
    oeEstrangeiraImportacaoDireta,
    oeEstrangeiraAdquiridaBrasil,
    oeNacionalConteudoImportacaoSuperior40,
    oeNacionalProcessosBasicos,
    oeNacionalConteudoImportacaoInferiorIgual40,
    oeEstrangeiraImportacaoDiretaSemSimilar,
    oeEstrangeiraAdquiridaBrasilSemSimilar,
    oeNacionalConteudoImportacaoSuperior70
};
// The empty value is ordinal 0, so a zero-initialised field starts as csosnVazio. TdfeCSTIcms
// differs here, since its zero is the real code cst00.
enum TdfeCSOSNIcms {
    csosnVazio,
    csosn101,
    csosn102,
    csosn103,
    csosn201,
    csosn202,
    csosn203,
    csosn300,
    csosn400,
    csosn500,
    csosn900
};
// The empty value cstVazio has ordinal 17, not 0. A field that may stay unset must be given
// cstVazio explicitly, or zero initialisation makes it cst00.
enum TdfeCSTIcms {
    cst00,
    cst10,
    cst20,
    cst30,
    cst40,
    cst41,
    cst45,
    cst50,
    cst51,
    cst60,
    cst70,
    cst80,
    cst81,
    cst90,
    // The cstPart and cstRep values are separate from the plain values with the same digits. A
    // test for cst10 does not match cstPart10, and one for cst41 does not match cstRep41, so code
    // that handles a number in general must name both. cstRep60 stands at the end, apart from
    // cstRep41.
    cstPart10,
    cstPart90,
    cstRep41,
    cstVazio,
    cstICMSOutraUF,
    cstICMSSN,
    cstRep60
};
enum TdfeDeterminacaoBaseIcms { dbiMargemValorAgregado, dbiPauta, dbiPrecoTabelado, dbiValorOperacao };
enum TdfeDeterminacaoBaseIcmsST {
    dbisPrecoTabelado,
    dbisListaNegativa,
    dbisListaPositiva,
    dbisListaNeutra,
    dbisMargemValorAgregado,
    dbisPauta
};
// mdiOutros is ordinal 8 and four more reasons follow it, so it cannot serve as an end marker for
// a loop or a range test.
enum TdfeMotivoDesoneracaoICMS {
    mdiTaxi,
    mdiDeficienteFisico,
    mdiProdutorAgropecuario,
    mdiFrotistaLocadora,
    mdiDiplomaticoConsular,
    mdiAmazoniaLivreComercio,
    mdiSuframa,
    mdiVendaOrgaosPublicos,
    mdiOutros,
    mdiDeficienteCondutor,
    mdiDeficienteNaoCondutor,
    mdiOrgaoFomento,
    mdiOlimpiadaRio2016
};
// The order is not numeric: ipi00, ipi49, ipi50 and ipi99 take ordinals 0 to 3, and ipi01 comes
// after them at 4. Sorting or comparing by ordinal does not sort by code.
enum TdfeCstIpi { ipi00, ipi49, ipi50, ipi99, ipi01, ipi02, ipi03, ipi04, ipi05, ipi51, ipi52, ipi53, ipi54, ipi55 };
// The numbering has gaps, so ordinal and code part early: pis09 is ordinal 8, pis49 is 9, pis60 is
// 17 and pis99 is 32.
enum TdfeCstPis {
    pis01,
    pis02,
    pis03,
    pis04,
    pis05,
    pis06,
    pis07,
    pis08,
    pis09,
    pis49,
    pis50,
    pis51,
    pis52,
    pis53,
    pis54,
    pis55,
    pis56,
    pis60,
    pis61,
    pis62,
    pis63,
    pis64,
    pis65,
    pis66,
    pis67,
    pis70,
    pis71,
    pis72,
    pis73,
    pis74,
    pis75,
    pis98,
    pis99
};
// The codes stand in the same order as in TdfeCstPis, so equal numbers have equal ordinals, for
// example 32 for both pis99 and cof99. A change to the order of one list breaks that match unless
// the other is changed too.
enum TdfeCstCofins {
    cof01,
    cof02,
    cof03,
    cof04,
    cof05,
    cof06,
    cof07,
    cof08,
    cof09,
    cof49,
    cof50,
    cof51,
    cof52,
    cof53,
    cof54,
    cof55,
    cof56,
    cof60,
    cof61,
    cof62,
    cof63,
    cof64,
    cof65,
    cof66,
    cof67,
    cof70,
    cof71,
    cof72,
    cof73,
    cof74,
    cof75,
    cof98,
    cof99
};
enum TdfeISSQNcSitTrib {
    ISSQNcSitTribVazio,
    ISSQNcSitTribNORMAL,
    ISSQNcSitTribRETIDA,
    ISSQNcSitTribSUBSTITUTA,
    ISSQNcSitTribISENTA
};
// The prefix ii is shared with TdfeindIncentivo, whose iiSim and iiNao have the same ordinals as
// iiExigivel and iiNaoIncidencia. Once converted to int, the two fields can no longer be told
// apart.
enum TdfeindISS {
    iiExigivel,
    iiNaoIncidencia,
    iiIsencao,
    iiExportacao,
    iiImunidade,
    iiExigSuspDecisaoJudicial,
    iiExigSuspProcessoAdm
};
enum TdfeindIncentivo { iiSim, iiNao };
enum TdfeRegTrib { RTSimplesNacional, RTRegimeNormal };
// The value for no special regime, RTISSNenhum, is last at ordinal 6. Zero initialisation gives
// RTISSMicroempresaMunicipal instead, so none has to be assigned explicitly.
enum TdfeRegTribISSQN {
    RTISSMicroempresaMunicipal,
    RTISSEstimativa,
    RTISSSociedadeProfissionais,
    RTISSCooperativa,
    RTISSMEI,
    RTISSMEEPP,
    RTISSNenhum
};
// irSim is ordinal 0, so a truth test is inverted here as well. The prefix ir is shared with
// TdfeindRegra below, where irArredondamento is also 0.
enum TdfeindRatISSQN { irSim, irNao };
enum TdfeindRegra { irArredondamento, irTruncamento };

// ---- Payment, event and service codes ----------------------------------------------------

enum TdfeFormaPagamento {
    fpDinheiro,
    fpCheque,
    fpCartaoCredito,
    fpCartaoDebito,
    fpCreditoLoja,
    fpValeAlimentacao,
    fpValeRefeicao,
    fpValePresente,
    fpValeCombustivel,
    fpDuplicataMercantil,
    fpBoletoBancario,
    fpSemPagamento,
    fpOutro
};
// The first nine values run parallel to TdfeFormaPagamento, from cash to the fuel voucher, and
// then the lists part: ordinal 9 is mpOutros here but fpDuplicataMercantil there, and fpOutro is
// 12. Map between the two by name, because a cast fails from ordinal 9 on.
enum TdfeCodigoMP {
    mpDinheiro,
    mpCheque,
    mpCartaodeCredito,
    mpCartaodeDebito,
    mpCreditoLoja,
    mpValeAlimentacao,
    mpValeRefeicao,
    mpValePresente,
    mpValeCombustivel,
    mpOutros
};
enum TdfeBandeiraCartao {
    bcVisa,
    bcMasterCard,
    bcAmericanExpress,
    bcSorocred,
    bcDinersClub,
    bcElo,
    bcHipercard,
    bcAura,
    bcCabal,
    bcOutros
};
// Related events are distinct values, so a test for one misses the other: teEPEC and teEPECNFe,
// teRegistroPassagem and teRegistroPassagemNFe, teMDFeAutorizado and teMDFeAutorizado2. Among the
// recipient's manifestation events, ordinals 2 to 5 are contiguous.
enum TdfeTpEvento {
    teCCe,
    teCancelamento,
    teManifDestConfirmacao,
    teManifDestCiencia,
    teManifDestDesconhecimento,
    teManifDestOperNaoRealizada,
    teEncerramento,
    teEPEC,
    teInclusaoCondutor,
    teMultiModal,
    teRegistroPassagem,
    teRegistroPassagemBRId,
    teEPECNFe,
    teRegistroCTe,
    teRegistroPassagemNFeCancelado,
    teRegistroPassagemNFeRFID,
    teCTeCancelado,
    teMDFeCancelado,
    teVistoriaSuframa,
    tePedProrrog1,
    tePedProrrog2,
    teCanPedProrrog1,
    teCanPedProrrog2,
    teEventoFiscoPP1,
    teEventoFiscoPP2,
    teEventoFiscoCPP1,
    teEventoFiscoCPP2,
    teRegistroPassagemNFe,
    teConfInternalizacao,
    teCTeAutorizado,
    teMDFeAutorizado,
    tePrestDesacordo,
    teGTV,
    teMDFeAutorizado2
};
enum TdfeTipoAutor { taEmpresaEmitente, taEmpresaDestinataria, taEmpresa, taFisco, taRFB, taOutros };
enum TdfeIndicadorEmissor { ieTodos, ieRaizCNPJDiferente };
enum TdfeIndicadorContinuacao { icNaoPossuiMaisDocumentos, icPossuiMaisDocumentos };
// The order differs from that of the teManifDest events: awareness is last here, at ordinal 4, but
// second among the events. Translate between the two with an explicit mapping, not with an offset.
enum TdfeSituacaoManifDest { smdSemManifestacao, smdConfirmada, smdDesconhecida, smdOperacaoNaoRealizada, smdCiencia };
enum TSituacaoDFe { snAutorizado, snDenegado, snCancelado, snEncerrado };
enum TdfeIndOperacao { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };

// ---- Transport-document codes ------------------------------------------------------------

enum TpcteTipoRodado { trNaoAplicavel, trTruck, trToco, trCavaloMecanico, trVAN, trUtilitario, trOutros };
// Not applicable is ordinal 0, as in TpcteTipoRodado, so a zero-initialised field means that no
// body type applies. The prefix tc is shared with TdfeTipoCampo.
enum TpcteTipoCarroceria { tcNaoAplicavel, tcAberta, tcFechada, tcGraneleira, tcPortaContainer, tcSider };
enum TpcteModeloNF { moNF011AAvulsa, moNFProdutor };
enum TdfeUnidTransp { utRodoTracao, utRodoReboque, utNavio, utBalsa, utAeronave, utVagao, utOutros };
enum TdfeUnidCarga { ucContainer, ucULD, ucPallet, ucOutros };
enum TpcteProp { tpTACAgregado, tpTACIndependente, tpOutros };
enum TUnidMed { uM3, uKG, uTON, uUNIDADE, uLITROS, uMMBTU };
enum TpcteModal { mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal };
enum TTipoNavegacao { tnInterior, tnCabotagem };

// ---- The engine --------------------------------------------------------------------------

// Code text to ordinal over (texts[i], values[i]) pairs; the later matching pair wins.
// A miss: ok false and values[0]. The two lists have the same length.
int StrToEnumerado(bool& ok, const QString& s, const QStringList& textos, const QList<int>& valores);
// Ordinal to code text; the later matching pair wins; '' for a value without a pair.
QString EnumeradoToStr(int valor, const QStringList& textos, const QList<int>& valores);
// Positional tables: the text of ordinal k stands at position k; the first equal text wins.
// A miss: ok false and 0.
int StrToEnumeradoIndice(bool& ok, const QString& s, const QStringList& textos);
// '' when the ordinal is outside the table.
QString EnumeradoIndiceToStr(int valor, const QStringList& textos);

// Typed forms for an enumeration's own values.
template <typename E>
requires std::is_enum_v<E> E StrToEnumerado(
    bool& ok, const QString& s, const QStringList& textos, const QList<E>& valores)
{
    // The ordinals are copied in the same order so that entry i still belongs to textos[i]. The
    // call below passes a QList of int, which the enum constraint rejects for this template, so it
    // reaches the plain overload and does not recurse.
    QList<int> v;
    v.reserve(valores.size());
    for (E e : valores)
        v.append(int(e));
    // On a hit or a miss the result is an ordinal taken from valores, so the cast gives back a
    // listed enumerator. After a miss it looks like an ordinary value, and only ok tells the
    // difference.
    return E(StrToEnumerado(ok, s, textos, v));
}
// Searches in place instead of delegating, which spares the copy to a list of int that the reading
// form makes.
template <typename E>
requires std::is_enum_v<E> QString EnumeradoToStr(E valor, const QStringList& textos, const QList<E>& valores)
{
    // Stays a null string, which compares equal to '', when no pair holds the value.
    QString r;
    // The loop has no early exit, because the last match must win: with texts "01" and "1" both
    // paired with one value, the result is "1". Stopping at the shorter list keeps both index
    // accesses in range, so a value without a text is treated as having no pair.
    for (qsizetype i = 0; i < valores.size() && i < textos.size(); ++i)
        if (valores[i] == valor)
            r = textos[i];
    return r;
}

// The 27 states and their IBGE codes (platform/sys/UF.h). Exact, case-sensitive letters; -1 / '' on a miss.
int UFtoCUF(const QString& UF);
// Reverse of UFtoCUF: 35 gives "SP". The -1 that UFtoCUF returns on a miss is no state code, so
// passing it on gives ''.
QString CUFtoUF(int cUF);

// ---- Converters: document, emission and operation codes ------------------------------------

QString IndpagToStr(TdfeIndicadorPagamento t);
TdfeIndicadorPagamento StrToIndpag(bool& ok, const QString& s);
QString TpImpToStr(TdfeTipoImpressao t);
TdfeTipoImpressao StrToTpImp(bool& ok, const QString& s);
QString TpEmisToStr(TdfeTipoEmissao t);
TdfeTipoEmissao StrToTpEmis(bool& ok, const QString& s);
QString TpAmbToStr(TdfeTipoAmbiente t);
// Test ok before using the result. A miss still returns a valid environment, which would otherwise
// steer the rest of the work unnoticed.
TdfeTipoAmbiente StrToTpAmb(bool& ok, const QString& s);
QString procEmiToStr(TdfeProcessoEmissao t);
TdfeProcessoEmissao StrToprocEmi(bool& ok, const QString& s);
QString DestinoOperacaoToStr(TdfeDestinoOperacao t);
TdfeDestinoOperacao StrToDestinoOperacao(bool& ok, const QString& s);
QString ConsumidorFinalToStr(TdfeConsumidorFinal t);
TdfeConsumidorFinal StrToConsumidorFinal(bool& ok, const QString& s);
QString PresencaCompradorToStr(TdfePresencaComprador t);
TdfePresencaComprador StrToPresencaComprador(bool& ok, const QString& s);
QString CRTToStr(TdfeCRT t);
TdfeCRT StrToCRT(bool& ok, const QString& s);
QString indTotToStr(TdfeIndicadorTotal t);
TdfeIndicadorTotal StrToindTot(bool& ok, const QString& s);
QString ECFModRefToStr(TdfeECFModRef t);
TdfeECFModRef StrToECFModRef(bool& ok, const QString& s);
QString indIEDestToStr(TdfeindIEDest t);
TdfeindIEDest StrToindIEDest(bool& ok, const QString& s);
QString modFreteToStr(TdfeModalidadeFrete t);
TdfeModalidadeFrete StrTomodFrete(bool& ok, const QString& s);
// One-way text without a declared reader. Keep the enumerator or the modFreteToStr code wherever
// the value has to be read again.
QString modFreteToDesStr(TdfeModalidadeFrete t);
QString indProcToStr(TdfeIndicadorProcesso t);
TdfeIndicadorProcesso StrToindProc(bool& ok, const QString& s);
QString TipoViaTranspToStr(TdfeTipoViaTransp t);
TdfeTipoViaTransp StrToTipoViaTransp(bool& ok, const QString& s);
QString TipoIntermedioToStr(TdfeTipoIntermedio t);
TdfeTipoIntermedio StrToTipoIntermedio(bool& ok, const QString& s);

// ---- Converters: tax codes -------------------------------------------------------------------

QString OrigToStr(TdfeOrigemMercadoria t);
TdfeOrigemMercadoria StrToOrig(bool& ok, const QString& s);
QString CSOSNIcmsToStr(TdfeCSOSNIcms t);
TdfeCSOSNIcms StrToCSOSNIcms(bool& ok, const QString& s);
// Of the three writers for this enumeration, only CSOSNIcmsToStr has a reader as its counterpart.
// Do not rely on the text of this one or of CSOSNIcmsToStrID being accepted by StrToCSOSNIcms.
QString CSOSNIcmsToStrTagPos(TdfeCSOSNIcms t);
QString CSOSNIcmsToStrID(TdfeCSOSNIcms t);
QString CSTICMSToStr(TdfeCSTIcms t);
TdfeCSTIcms StrToCSTICMS(bool& ok, const QString& s);
QString CSTICMSToStrTagPos(TdfeCSTIcms t);
QString modBCToStr(TdfeDeterminacaoBaseIcms t);
TdfeDeterminacaoBaseIcms StrTomodBC(bool& ok, const QString& s);
QString modBCSTToStr(TdfeDeterminacaoBaseIcmsST t);
TdfeDeterminacaoBaseIcmsST StrTomodBCST(bool& ok, const QString& s);
QString motDesICMSToStr(TdfeMotivoDesoneracaoICMS t);
TdfeMotivoDesoneracaoICMS StrTomotDesICMS(bool& ok, const QString& s);
QString CSTIPIToStr(TdfeCstIpi t);
TdfeCstIpi StrToCSTIPI(bool& ok, const QString& s);
QString CSTPISToStr(TdfeCstPis t);
TdfeCstPis StrToCSTPIS(bool& ok, const QString& s);
QString CSTCOFINSToStr(TdfeCstCofins t);
TdfeCstCofins StrToCSTCOFINS(bool& ok, const QString& s);
QString ISSQNcSitTribToStr(TdfeISSQNcSitTrib t);
TdfeISSQNcSitTrib StrToISSQNcSitTrib(bool& ok, const QString& s);
QString indISSToStr(TdfeindISS t);
TdfeindISS StrToindISS(bool& ok, const QString& s);
QString indIncentivoToStr(TdfeindIncentivo t);
TdfeindIncentivo StrToindIncentivo(bool& ok, const QString& s);
QString RegTribToStr(TdfeRegTrib t);
TdfeRegTrib StrToRegTrib(bool& ok, const QString& s);
QString RegTribISSQNToStr(TdfeRegTribISSQN t);
TdfeRegTribISSQN StrToRegTribISSQN(bool& ok, const QString& s);
QString indRatISSQNToStr(TdfeindRatISSQN t);
TdfeindRatISSQN StrToindRatISSQN(bool& ok, const QString& s);
QString indRegraToStr(TdfeindRegra t);
TdfeindRegra StrToindRegra(bool& ok, const QString& s);

// ---- Converters: payment, event and service codes --------------------------------------------

QString FormaPagamentoToStr(TdfeFormaPagamento t);
TdfeFormaPagamento StrToFormaPagamento(bool& ok, const QString& s);
QString FormaPagamentoToDescricao(TdfeFormaPagamento t);
QString CodigoMPToStr(TdfeCodigoMP t);
TdfeCodigoMP StrToCodigoMP(bool& ok, const QString& s);
QString CodigoMPToDescricao(TdfeCodigoMP t);
QString BandeiraCartaoToStr(TdfeBandeiraCartao t);
TdfeBandeiraCartao StrToBandeiraCartao(bool& ok, const QString& s);
QString BandeiraCartaoToDescStr(TdfeBandeiraCartao t);
QString TpEventoToStr(TdfeTpEvento t);
TdfeTpEvento StrToTpEvento(bool& ok, const QString& s);
// Has no reader of its own; TpEventoToStr and StrToTpEvento form the pair to use for storing an
// event type.
QString TpEventoToDescStr(TdfeTpEvento t);
QString TipoAutorToStr(TdfeTipoAutor t);
TdfeTipoAutor StrToTipoAutor(bool& ok, const QString& s);
QString IndicadorEmissorToStr(TdfeIndicadorEmissor t);
QString IndicadorContinuacaoToStr(TdfeIndicadorContinuacao t);
TdfeIndicadorContinuacao StrToIndicadorContinuacao(bool& ok, const QString& s);
// Reading only, as is StrToSituacaoDFe below: no writer is declared for either enumeration, so
// their values come in from text and have no way back to a code here.
TdfeSituacaoManifDest StrToSituacaoManifDest(bool& ok, const QString& s);
TSituacaoDFe StrToSituacaoDFe(bool& ok, const QString& s);
QString IndOperacaoToStr(TdfeIndOperacao t);
TdfeIndOperacao StrToIndOperacao(bool& ok, const QString& s);

// ---- Converters: transport-document codes ------------------------------------------------------

QString TipoRodadoToStr(TpcteTipoRodado t);
TpcteTipoRodado StrToTipoRodado(bool& ok, const QString& s);
QString TipoCarroceriaToStr(TpcteTipoCarroceria t);
TpcteTipoCarroceria StrToTipoCarroceria(bool& ok, const QString& s);
QString ModeloNFToStr(TpcteModeloNF t);
TpcteModeloNF StrToModeloNF(bool& ok, const QString& s);
QString UnidTranspToStr(TdfeUnidTransp t);
TdfeUnidTransp StrToUnidTransp(bool& ok, const QString& s);
QString UnidCargaToStr(TdfeUnidCarga t);
TdfeUnidCarga StrToUnidCarga(bool& ok, const QString& s);
QString TpPropToStr(TpcteProp t);
TpcteProp StrToTpProp(bool& ok, const QString& s);
// Writing only; a unit read from a document cannot be turned into a TUnidMed through this header.
QString UnidMedToStr(TUnidMed t);
QString ModalToStr(TpcteModal t);
TpcteModal StrToModal(bool& ok, const QString& s);
QString TipoNavegacaoToStr(TTipoNavegacao t);
TTipoNavegacao StrToTipoNavegacao(bool& ok, const QString& s);
