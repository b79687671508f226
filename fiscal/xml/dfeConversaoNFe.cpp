/*
 * Implements the NF-e code conversions on top of the table helpers, plus the lookups that need
 * more than a table. Small code lists are tables ordered like their enumerations, so a position in
 * the list stands for an ordinal and both sides must change together. Service calls go from a
 * TLayOut to its service name and, separately, to the schema of its request. The vehicle and
 * weapon functions only produce text for print, and most of them turn an unknown code into a
 * visible notice instead of failing.
 */
#include "fiscal/xml/dfeConversaoNFe.h"

#include "fiscal/xml/dfeTabela.h"

namespace {
using dfeTabela::Escrever;
using dfeTabela::Ler;
using dfeTabela::Ordinaria;
using dfeTabela::TTabela;

// The texts follow the order of TLayOut, so a new layout needs its name at the same position.
// LayNFeCCe, LayNFeEvento and LayNFeEventoAN share "RecepcaoEvento", so reading that name back
// cannot tell which of the three was meant.
const TTabela& Servicos()
{
    // Built on the first call and reused afterwards; the language guarantees that this
    // initialisation runs once even with concurrent callers.
    static const TTabela t = Ordinaria({ "NfeRecepcao", "NfeRetRecepcao", "NfeCancelamento", "NfeInutilizacao",
        "NfeConsultaProtocolo", "NfeStatusServico", "NfeConsultaCadastro", "RecepcaoEvento", "RecepcaoEvento",
        "RecepcaoEvento", "NfeConsultaDest", "NfeDownloadNF", "NfeAutorizacao", "NfeRetAutorizacao",
        "AdministrarCSCNFCe", "NFeDistribuicaoDFe", "EventoEPEC" });
    return t;
}

// Follows the order of TSchemaNFe, from schErro at 0 to scheventoEPEC at 22. The names keep their
// "sch" prefix because SchemaNFeToStr cuts off three characters and StrToSchemaNFe compares with
// the prefix in place.
const QStringList& NomesSchema()
{
    static const QStringList n = { "schErro", "schNfe", "schcancNFe", "schInutNFe", "schEnvCCe", "schEnvEventoCancNFe",
        "schEnvConfRecebto", "schEnvEPEC", "schresNFe", "schresEvento", "schprocNFe", "schprocEventoNFe",
        "schconsReciNFe", "schconsSitNFe", "schconsStatServ", "schconsCad", "schenvEvento", "schconsNFeDest",
        "schdownloadNFe", "schretEnviNFe", "schadmCscNFCe", "schdistDFeInt", "scheventoEPEC" };
    return n;
}

// Position-indexed printable text, or '' outside the list.
QString Item(const QStringList& l, int i)
{
    return (i >= 0 && i < l.size()) ? l[i] : QString();
}

// Surrounding blanks and leading zeros are accepted, so " 04 " gives 4. Empty, non-numeric or
// overflowing text gives 0, which the callers treat as out of range because their codes start at
// 1.
int NumeroOuZero(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}
} // namespace

QString LayOutToServico(TLayOut t)
{
    return Escrever(int(t), Servicos());
}
TLayOut ServicoToLayOut(bool& ok, const QString& s)
{
    return TLayOut(Ler(ok, s, Servicos()));
}

// Several layouts share a schema: both sending services use schNfe and the three event layouts use
// schenvEvento, so a schema does not identify its layout.
TSchemaNFe LayOutToSchema(TLayOut t)
{
    // Without a default branch the compiler can warn when a new TLayOut value is not handled. A
    // value outside the cases leaves the switch and ends as schErro.
    switch (t) {
    case LayNfeRecepcao:
        return schNfe;
    case LayNfeRetRecepcao:
        return schconsReciNFe;
    case LayNfeCancelamento:
        return schcancNFe;
    case LayNfeInutilizacao:
        return schInutNFe;
    case LayNfeConsulta:
        return schconsSitNFe;
    case LayNfeStatusServico:
        return schconsStatServ;
    case LayNfeCadastro:
        return schconsCad;
    case LayNFeCCe:
    case LayNFeEvento:
    case LayNFeEventoAN:
        return schenvEvento;
    case LayNFeConsNFeDest:
        return schconsNFeDest;
    case LayNFeDownloadNFe:
        return schdownloadNFe;
    case LayNfeAutorizacao:
        return schNfe;
    case LayNfeRetAutorizacao:
        return schretEnviNFe;
    case LayAdministrarCSCNFCe:
        return schadmCscNFCe;
    case LayDistDFeInt:
        return schdistDFeInt;
    case LayNFCeEPEC:
        return scheventoEPEC;
    }
    return schErro;
}

QString SchemaNFeToStr(TSchemaNFe t)
{
    // Drops the "sch" prefix, so schprocNFe gives "procNFe". For an ordinal outside the list, such
    // as the -1 of a failed read, Item returns an empty string and mid leaves it empty.
    return Item(NomesSchema(), int(t)).mid(3);
}

TSchemaNFe StrToSchemaNFe(const QString& s)
{
    // Cuts a schema file name down to its root: "procNFe_v4.00" becomes "procNFe", then
    // "schprocNFe", which is found at position 10.
    QString nome = s.section(QLatin1Char('_'), 0, 0);
    if (!nome.startsWith(QLatin1String("sch")))
        nome = QStringLiteral("sch") + nome;
    const QStringList& n = NomesSchema();
    for (int i = 0; i < n.size(); ++i)
        if (n[i].compare(nome, Qt::CaseInsensitive) == 0)
            return TSchemaNFe(i);
    // Kept apart from schErro, which is a listed name and is what the text "Erro" gives. Callers
    // must test for -1, as there is no ok flag.
    return TSchemaNFe(-1);
}

// Each line defines a writer and its reader from one list of codes in enumerator order. The order
// carries the meaning: toOutros is the fourth TdfeTipoOperacao, so its "0" stands last, and moNFCe
// is the second model and takes "65".
DFE_PAR(TdfeTipoNFe, tpNFToStr, StrTotpNF, "0", "1")
DFE_PAR(TdfeFinalidadeNFe, finNFeToStr, StrTofinNFe, "1", "2", "3", "4")
DFE_PAR(TdfeModeloDF, ModeloDFToStr, StrToModeloDF, "55", "65")
DFE_PAR(TdfeTipoOperacao, tpOPToStr, StrTotpOP, "1", "2", "3", "0")
DFE_PAR(TdfeCondicaoVeiculo, condVeicToStr, StrTocondVeic, "1", "2", "3")
DFE_PAR(TdfeTipoArma, tpArmaToStr, StrTotpArma, "0", "1")
DFE_PAR(TtpIntegra, tpIntegraToStr, StrTotpIntegra, "", "1", "2")

QString IndicadorNFeToStr(TdfeIndicadorNFe t)
{
    // Written out by hand because this enumeration has a writer but no reader.
    static const TTabela tab = Ordinaria({ "0", "1", "2" });
    return Escrever(int(t), tab);
}

QString ModeloDFToPrefixo(TdfeModeloDF t)
{
    return t == moNFCe ? QStringLiteral("NFCe") : QStringLiteral("NFe");
}

TdfeVersaoDF DblToVersaoDF(bool& ok, double Versao)
{
    // No input is refused; the number is sorted into a band instead. Below 3 gives ve200, 3.05
    // gives ve300, 3.10 gives ve310, and 4 or more gives ve400. The tests must stay in ascending
    // order, since each relies on the earlier ones having failed.
    ok = true;
    if (Versao < 3)
        return ve200;
    if (Versao < 3.1)
        return ve300;
    if (Versao < 4)
        return ve310;
    return ve400;
}

double VersaoDFToDbl(TdfeVersaoDF t)
{
    // Each number returned here falls into the band that DblToVersaoDF maps to the same
    // enumerator, so the four versions survive a round trip.
    switch (t) {
    case ve200:
        return 2.00;
    case ve300:
        return 3.00;
    case ve310:
        return 3.10;
    case ve400:
        return 4.00;
    }
    return 2.00;
}

QString VeiculoRestricaoStr(int tpRest)
{
    switch (tpRest) {
    case 0:
        return QStringLiteral("0-NÃO HÁ");
    case 1:
        return QStringLiteral("1-ALIENAÇÃO FIDUCIÁRIA");
    case 2:
        return QStringLiteral("2-RESERVA DE DOMICÍLIO");
    case 3:
        return QStringLiteral("3-RESERVA DE DOMÍNIO");
    case 4:
        return QStringLiteral("4-PENHOR DE VEÍCULOS");
    case 9:
        return QStringLiteral("9-OUTRAS");
    }
    // The unknown number is put in front of the notice, so the printout still shows which code
    // arrived.
    return QString::number(tpRest) + QStringLiteral("NÃO DEFINIDO");
}

QString VeiculoCorDENATRANStr(const QString& cCorDENATRAN)
{
    // The empty entry at position 0 makes the index equal to the code: "04" is parsed to 4 and
    // gives "04-BRANCA". The range test below keeps that entry from being returned and protects
    // the index access.
    static const QStringList cores = { QString(), QStringLiteral("01-AMARELO"), QStringLiteral("02-AZUL"),
        QStringLiteral("03-BEGE"), QStringLiteral("04-BRANCA"), QStringLiteral("05-CINZA"),
        QStringLiteral("06-DOURADA"), QStringLiteral("07-GRENÁ"), QStringLiteral("08-LARANJA"),
        QStringLiteral("09-MARROM"), QStringLiteral("10-PRATA"), QStringLiteral("11-PRETA"), QStringLiteral("12-ROSA"),
        QStringLiteral("13-ROXA"), QStringLiteral("14-VERDE"), QStringLiteral("15-VERMELHA"),
        QStringLiteral("16-FANTASIA") };
    const int n = NumeroOuZero(cCorDENATRAN);
    if (n >= 1 && n <= 16)
        return cores[n];
    return cCorDENATRAN + QStringLiteral("NÃO DEFINIDA");
}

QString VeiculoCondicaoStr(TdfeCondicaoVeiculo t)
{
    static const QStringList l
        = { QStringLiteral("1-ACABADO"), QStringLiteral("2-INACABADO"), QStringLiteral("3-SEMI-ACABADO") };
    // The list is indexed by ordinal, one less than the printed number: cvAcabado is ordinal 0 and
    // prints as 1.
    return Item(l, int(t));
}

QString VeiculoVINStr(const QString& VIN)
{
    // Exact and case-sensitive. Unlike the numeric vehicle codes, an unknown value is not repeated
    // in the notice.
    if (VIN == QLatin1String("R"))
        return QStringLiteral("R-REMARCADO");
    if (VIN == QLatin1String("N"))
        return QStringLiteral("N-NORMAL");
    return QStringLiteral("NÃO DEFINIDA");
}

QString VeiculoEspecieStr(int espVeic)
{
    static const QStringList l = { QString(), QStringLiteral("01-PASSAGEIRO"), QStringLiteral("02-CARGA"),
        QStringLiteral("03-MISTO"), QStringLiteral("04-CORRIDA"), QStringLiteral("05-TRAÇÃO"),
        QStringLiteral("06-ESPECIAL"), QStringLiteral("07-COLEÇÃO") };
    // The limits must grow with the list. Position 0 is a filler, so seven kinds occupy positions
    // 1 to 7.
    if (espVeic >= 1 && espVeic <= 7)
        return l[espVeic];
    return QString::number(espVeic) + QStringLiteral("NÃO DEFINIDA");
}

QString VeiculoTipoStr(int tpVeic)
{
    static const QStringList l = { QString(), QStringLiteral("01-BICICLETA"), QStringLiteral("02-CICLOMOTOR"),
        QStringLiteral("03-MOTONETA"), QStringLiteral("04-MOTOCICLETA"), QStringLiteral("05-TRICICLO"),
        QStringLiteral("06-AUTOMÓVEL"), QStringLiteral("07-MICROONIBUS"), QStringLiteral("08-ONIBUS"),
        QStringLiteral("09-BONDE"), QStringLiteral("10-REBOQUE"), QStringLiteral("11-SEMI-REBOQUE"),
        QStringLiteral("12-CHARRETE"), QStringLiteral("13-CAMIONETA"), QStringLiteral("14-CAMINHÃO"),
        QStringLiteral("15-CARROÇA"), QStringLiteral("16-CARRO DE MÃO"), QStringLiteral("17-CAMINHÃO TRATOR"),
        QStringLiteral("18-TRATOR DE RODAS"), QStringLiteral("19-TRATOR DE ESTEIRAS"),
        QStringLiteral("20-TRATOR MISTO"), QStringLiteral("21-QUADRICICLO"), QStringLiteral("22-CHASSI/PLATAFORMA"),
        QStringLiteral("23-CAMINHONETE"), QStringLiteral("24-SIDE-CAR"), QStringLiteral("25-UTILITÁRIO"),
        QStringLiteral("26-MOTOR-CASA") };
    // Same scheme as the kinds: code 6 gives the car entry, while 0 and 27 fall through to the
    // notice.
    if (tpVeic >= 1 && tpVeic <= 26)
        return l[tpVeic];
    return QString::number(tpVeic) + QStringLiteral("NÃO DEFINIDO");
}

QString VeiculoCombustivelStr(const QString& tpComb)
{
    static const QStringList l = { QString(), QStringLiteral("01-ÁLCOOL"), QStringLiteral("02-GASOLINA"),
        QStringLiteral("03-DIESEL"), QStringLiteral("04-GASOGÊNIO"), QStringLiteral("05-GÁS METANO"),
        QStringLiteral("06-ELETRICO/F INTERNA"), QStringLiteral("07-ELETRICO/F EXTERNA"),
        QStringLiteral("08-GASOLINA/GNC"), QStringLiteral("09-ÁLCOOL/GNC"), QStringLiteral("10-DIESEL / GNC"),
        QStringLiteral("11-VIDE CAMPO OBSERVAÇÃO"), QStringLiteral("12-ÁLCOOL/GNV"), QStringLiteral("13-GASOLINA/GNV"),
        QStringLiteral("14-DIESEL/GNV"), QStringLiteral("15-GÁS NATURAL VEICULAR"),
        QStringLiteral("16-ÁLCOOL/GASOLINA"), QStringLiteral("17-GASOLINA/ÁLCOOL/GNV"),
        QStringLiteral("18-GASOLINA/ELÉTRICO") };
    const int n = NumeroOuZero(tpComb);
    if (n >= 1 && n <= 18)
        return l[n];
    // The text is returned as it was received, not as the parsed number, so non-numeric input
    // remains readable in the notice.
    return tpComb + QStringLiteral("NÃO DEFINIDO");
}

QString VeiculoTipoOperacaoStr(TdfeTipoOperacao t)
{
    // A switch is used because the printed number does not follow the ordinal: toOutros has
    // ordinal 3 but prints as 0, in line with tpOPToStr.
    switch (t) {
    case toVendaConcessionaria:
        return QStringLiteral("1-VENDA CONCESSIONÁRIA");
    case toFaturamentoDireto:
        return QStringLiteral("2-FAT. DIRETO CONS. FINAL");
    case toVendaDireta:
        return QStringLiteral("3-VENDA DIRETA");
    case toOutros:
        return QStringLiteral("0-OUTROS");
    }
    return QString();
}

QString ArmaTipoStr(TdfeTipoArma t)
{
    // The leading digit agrees with the code that tpArmaToStr writes for the same value.
    switch (t) {
    case taUsoPermitido:
        return QStringLiteral("0-USO PERMITIDO");
    case taUsoRestrito:
        return QStringLiteral("1-USO RESTRITO");
    }
    return QString();
}
