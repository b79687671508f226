/*
 * Declares the NF-e enumerations and the functions that turn them into codes, service names,
 * schema names, version numbers and print text. Sending a request starts from a TLayOut, which
 * yields the service name and the request schema through two independent functions. The
 * enumerators are global like those of the included header, so names must not clash across the two
 * files.
 */
#pragma once
// The codes that belong to the NF-e alone: service layouts with their service names and request
// schemas, model, layout version, purpose and direction, vehicle and weapon codes, integrated
// payment, and the printable texts of the vehicle codes. Same conventions as dfeConversao.h.

#include "fiscal/xml/dfeConversao.h"

#include <QString>

enum TdfeTipoNFe : int { tnEntrada, tnSaida };
enum TdfeFinalidadeNFe : int { fnNormal, fnComplementar, fnAjuste, fnDevolucao };
// Ordinals 0 and 1 are not the model numbers; ModeloDFToStr gives "55" and "65".
enum TdfeModeloDF : int { moNFe, moNFCe };
enum TdfeVersaoDF : int { ve200, ve300, ve310, ve400 };
enum TdfeIndicadorNFe : int { inTodas, inSemManifestacaoComCiencia, inSemManifestacaoSemCiencia };
enum TdfeTipoOperacao : int { toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros };
enum TdfeCondicaoVeiculo : int { cvAcabado, cvInacabado, cvSemiAcabado };
enum TdfeTipoArma : int { taUsoPermitido, taUsoRestrito };
// Zero is tiNaoInformado, so a zero-initialised field counts as not informed.
enum TtpIntegra : int { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };
// No function here converts these values to or from text.
enum TStatusFscNFe : int {
    stIdle,
    stNFeStatusServico,
    stNFeRecepcao,
    stNFeRetRecepcao,
    stNFeConsulta,
    stNFeCancelamento,
    stNFeInutilizacao,
    stNFeRecibo,
    stNFeCadastro,
    stNFeEmail,
    stNFeCCe,
    stNFeEvento,
    stConsNFeDest,
    stDownloadNFe,
    stAdmCSCNFCe,
    stDistDFeInt,
    stEnvioWebService
};
// The service name table is indexed by this order, so a new layout needs an entry at the same
// position there and a case in LayOutToSchema.
enum TLayOut : int {
    LayNfeRecepcao,
    LayNfeRetRecepcao,
    LayNfeCancelamento,
    LayNfeInutilizacao,
    LayNfeConsulta,
    LayNfeStatusServico,
    LayNfeCadastro,
    LayNFeCCe,
    LayNFeEvento,
    LayNFeEventoAN,
    LayNFeConsNFeDest,
    LayNFeDownloadNFe,
    LayNfeAutorizacao,
    LayNfeRetAutorizacao,
    LayAdministrarCSCNFCe,
    LayDistDFeInt,
    LayNFCeEPEC
};
// The fixed int type makes TSchemaNFe(-1) a well-defined value, which StrToSchemaNFe uses for
// unknown text. The order must match the list of schema names.
enum TSchemaNFe : int {
    schErro,
    schNfe,
    schcancNFe,
    schInutNFe,
    schEnvCCe,
    schEnvEventoCancNFe,
    schEnvConfRecebto,
    schEnvEPEC,
    schresNFe,
    schresEvento,
    schprocNFe,
    schprocEventoNFe,
    schconsReciNFe,
    schconsSitNFe,
    schconsStatServ,
    schconsCad,
    schenvEvento,
    schconsNFeDest,
    schdownloadNFe,
    schretEnviNFe,
    schadmCscNFCe,
    schdistDFeInt,
    scheventoEPEC
};

QString LayOutToServico(TLayOut t);
TLayOut ServicoToLayOut(bool& ok, const QString& s);
TSchemaNFe LayOutToSchema(TLayOut t);
QString SchemaNFeToStr(TSchemaNFe t);
// The text before the first "_", "sch" put in front when missing; TSchemaNFe(-1) when unknown.
TSchemaNFe StrToSchemaNFe(const QString& s);

QString tpNFToStr(TdfeTipoNFe t);
TdfeTipoNFe StrTotpNF(bool& ok, const QString& s);
QString finNFeToStr(TdfeFinalidadeNFe t);
TdfeFinalidadeNFe StrTofinNFe(bool& ok, const QString& s);
// Writing only; no reader is declared for this indicator.
QString IndicadorNFeToStr(TdfeIndicadorNFe t);
QString ModeloDFToStr(TdfeModeloDF t);
TdfeModeloDF StrToModeloDF(bool& ok, const QString& s);
QString ModeloDFToPrefixo(TdfeModeloDF t);
QString tpOPToStr(TdfeTipoOperacao t);
TdfeTipoOperacao StrTotpOP(bool& ok, const QString& s);
QString condVeicToStr(TdfeCondicaoVeiculo t);
TdfeCondicaoVeiculo StrTocondVeic(bool& ok, const QString& s);
QString tpArmaToStr(TdfeTipoArma t);
TdfeTipoArma StrTotpArma(bool& ok, const QString& s);
QString tpIntegraToStr(TtpIntegra t);
TtpIntegra StrTotpIntegra(bool& ok, const QString& s);

// Sets ok to true for every number, so it does not reveal an unusual version.
TdfeVersaoDF DblToVersaoDF(bool& ok, double Versao);
double VersaoDFToDbl(TdfeVersaoDF t);

// Printable texts of the printed invoice.
QString VeiculoRestricaoStr(int tpRest);
// Takes the code as text and parses it, so "4" and "04" give the same colour.
// VeiculoCombustivelStr works the same way, whereas the restriction, kind and type functions
// expect a number.
QString VeiculoCorDENATRANStr(const QString& cCorDENATRAN);
QString VeiculoCondicaoStr(TdfeCondicaoVeiculo t);
QString VeiculoVINStr(const QString& VIN);
QString VeiculoEspecieStr(int espVeic);
QString VeiculoTipoStr(int tpVeic);
QString VeiculoCombustivelStr(const QString& tpComb);
// Returns '' for a value outside the enumeration, as do VeiculoCondicaoStr and ArmaTipoStr, with
// no notice in the printout.
QString VeiculoTipoOperacaoStr(TdfeTipoOperacao t);
QString ArmaTipoStr(TdfeTipoArma t);
