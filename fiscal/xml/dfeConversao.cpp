/*
 * Translates between enum values and the short codes and descriptions that fiscal documents carry.
 * Plain one-to-one lists are declared with the DFE_PAR macros. Conversions whose reading and
 * writing differ, or that group several values, are written by hand over the search helpers at the
 * top, a fixed table or a switch. Readers report success through ok, and the search helpers still
 * return a valid-looking value when nothing matches, so a caller has to test ok first. Text and
 * value are tied by position in parallel lists, so an entry added, removed or moved in one list
 * needs the same change in its partner.
 */
#include "fiscal/xml/dfeConversao.h"

#include "fiscal/xml/dfeTabela.h"
#include "platform/sys/UF.h"

namespace {
using dfeTabela::Escrever;
using dfeTabela::Ler;
using dfeTabela::Ordinaria;
using dfeTabela::TTabela;
} // namespace

// QString::compare without regard to case, with the plain ASCII pairs compared here; a text
// of another length is never equal.
bool IguaisSemCaixa(const QString& a, const QString& b)
{
    // Comparing lengths first lets the loop index both texts with one counter and settles most
    // mismatches without reading a character.
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    // QChar is a 16-bit code unit, so the data can be read as char16_t and compared as plain
    // numbers.
    const char16_t* x = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* y = reinterpret_cast<const char16_t*>(b.constData());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = x[i], d = y[i];
        // One character outside ASCII on either side hands the whole pair to Qt, whose case rules
        // go beyond a to z. The prefix already matched is compared again, which costs time but
        // cannot change the answer.
        if (c >= 0x80 || d >= 0x80)
            return QString::compare(a, b, Qt::CaseInsensitive) == 0;
        // Folding to upper case touches letters only: "2b" against "2B" turns 'b' into 'B' and
        // matches, while digits and signs must be identical.
        if (c >= 'a' && c <= 'z')
            c = char16_t(c - 'a' + 'A');
        if (d >= 'a' && d <= 'z')
            d = char16_t(d - 'a' + 'A');
        if (c != d)
            return false;
    }
    return true;
}

// Linear search over two parallel lists, ignoring case. Because the loop does not stop at a hit,
// the last match wins when a text is listed twice. -1 marks "not found", so no entry in valores
// may itself be -1: it would be reported as a failure.
int StrToEnumerado(bool& ok, const QString& s, const QStringList& textos, const QList<int>& valores)
{
    int result = -1;
    // The shorter list sets the limit, so a surplus entry in the longer one is ignored rather than
    // read out of bounds.
    const qsizetype n = qMin(textos.size(), valores.size());
    for (qsizetype i = 0; i < n; ++i)
        if (IguaisSemCaixa(s, textos[i]))
            result = valores[i];
    ok = result != -1;
    // A failed search yields the first listed value, or 0 for an empty list. That makes the first
    // entry of each table its default: CSOSN lists put csosnVazio there, while an unknown CST
    // comes back as cst00 with ok false.
    if (!ok)
        result = valores.isEmpty() ? 0 : valores[0];
    return result;
}

// The inverse search, by value. A value listed twice takes its last text, and one that is not
// listed gives a null QString, with no flag to tell the caller.
QString EnumeradoToStr(int valor, const QStringList& textos, const QList<int>& valores)
{
    QString result;
    const qsizetype n = qMin(textos.size(), valores.size());
    for (qsizetype i = 0; i < n; ++i)
        if (valores[i] == valor)
            result = textos[i];
    return result;
}

// Variant for enums numbered from 0 without gaps, where the position in textos is the value
// itself. Unlike StrToEnumerado it stops at the first match. On failure it returns 0, which is
// also the value of the first entry, so only ok tells the two apart.
int StrToEnumeradoIndice(bool& ok, const QString& s, const QStringList& textos)
{
    ok = false;
    for (qsizetype i = 0; i < textos.size(); ++i)
        if (IguaisSemCaixa(s, textos[i])) {
            ok = true;
            return int(i);
        }
    return 0;
}

QString EnumeradoIndiceToStr(int valor, const QStringList& textos)
{
    // Checks both ends because the value comes from an enum cast to int, which may hold a number
    // outside the table.
    if (valor < 0 || valor >= textos.size())
        return QString();
    return textos[valor];
}

// An abbreviation without a table entry gives -1, whereas UFParaCodigo answers 0 for unknown
// letters; callers of the two cannot share one error test.
int UFtoCUF(const QString& UF)
{
    const TUF* uf = UFDaSigla(UF);
    return uf ? uf->Codigo : -1;
}

// A code without a table entry gives a null string instead of an error.
QString CUFtoUF(int cUF)
{
    const TUF* uf = UFDoCodigo(cUF);
    return uf ? QString::fromLatin1(uf->Sigla) : QString();
}

// ---- Document, emission and operation codes

DFE_PAR(TdfeIndicadorPagamento, IndpagToStr, StrToIndpag, "0", "1", "2")
DFE_PAR(TdfeTipoImpressao, TpImpToStr, StrToTpImp, "0", "1", "2", "3", "4", "5", "4")
DFE_PAR(TdfeTipoEmissao, TpEmisToStr, StrToTpEmis, "1", "2", "3", "4", "5", "6", "7", "8", "9")
DFE_PAR(TdfeTipoAmbiente, TpAmbToStr, StrToTpAmb, "1", "2")
DFE_PAR(TdfeProcessoEmissao, procEmiToStr, StrToprocEmi, "0", "1", "2", "3")
DFE_PAR(TdfeDestinoOperacao, DestinoOperacaoToStr, StrToDestinoOperacao, "1", "2", "3")
DFE_PAR(TdfeConsumidorFinal, ConsumidorFinalToStr, StrToConsumidorFinal, "0", "1")
DFE_PAR_TAB(TdfePresencaComprador, PresencaCompradorToStr, StrToPresencaComprador,
    ({ "0", "1", "2", "3", "4", "5", "9" }),
    ({ pcNao, pcPresencial, pcInternet, pcTeleatendimento, pcEntregaDomicilio, pcPresencialForaEstabelecimento,
        pcOutros }))
DFE_PAR_TAB(TdfeCRT, CRTToStr, StrToCRT, ({ "", "1", "2", "3" }),
    ({ crtRegimeNormal, crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal }))
DFE_PAR_TAB(TdfeIndicadorTotal, indTotToStr, StrToindTot, ({ "0", "1" }), ({ itNaoSomaTotalNFe, itSomaTotalNFe }))
DFE_PAR(TdfeECFModRef, ECFModRefToStr, StrToECFModRef, "", "2B", "2C", "2D")
DFE_PAR(TdfeindIEDest, indIEDestToStr, StrToindIEDest, "1", "2", "9")
DFE_PAR(TdfeModalidadeFrete, modFreteToStr, StrTomodFrete, "0", "1", "2", "3", "4", "9")
DFE_PAR(TdfeIndicadorProcesso, indProcToStr, StrToindProc, "0", "1", "2", "3", "9")
DFE_PAR(TdfeTipoViaTransp, TipoViaTranspToStr, StrToTipoViaTransp, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
    "11", "12")
DFE_PAR(TdfeTipoIntermedio, TipoIntermedioToStr, StrToTipoIntermedio, "1", "2", "3")

QString modFreteToDesStr(TdfeModalidadeFrete t)
{
    // The number at the start of each text is part of the printed description. A mode outside
    // these four gives an empty text.
    switch (t) {
    case mfContaEmitente:
        return QStringLiteral("0 - EMITENTE");
    case mfContaDestinatario:
        return QStringLiteral("1 - DEST/REM");
    case mfContaTerceiros:
        return QStringLiteral("2 - TERCEIROS");
    case mfSemFrete:
        return QStringLiteral("9 - SEM FRETE");
    default:
        return QString();
    }
}

// ---- Tax codes

DFE_PAR(TdfeOrigemMercadoria, OrigToStr, StrToOrig, "0", "1", "2", "3", "4", "5", "6", "7", "8")

static const QStringList kCSOSN = { "101", "102", "103", "201", "202", "203", "300", "400", "500", "900" };
// Paired by index with kCSOSN: "101" with csosn101 through "900" with csosn900. The empty value is
// left out because its text differs between writing and reading; each function below puts its own
// in front.
static const QList<int> kCSOSNValores
    = { csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400, csosn500, csosn900 };

// Writes the empty value as "0", while StrToCSOSNIcms recognises it as "". Reading "0" back
// therefore sets ok to false, although the value returned is still csosnVazio, the first entry of
// that list.
QString CSOSNIcmsToStr(TdfeCSOSNIcms t)
{
    static const QStringList textos = QStringList { "0" } + kCSOSN;
    static const QList<int> valores = QList<int> { csosnVazio } + kCSOSNValores;
    return EnumeradoToStr(int(t), textos, valores);
}

TdfeCSOSNIcms StrToCSOSNIcms(bool& ok, const QString& s)
{
    // The empty text is a listed entry here, so a blank code succeeds with csosnVazio instead of
    // counting as an error.
    static const QStringList textos = QStringList { "" } + kCSOSN;
    static const QList<int> valores = QList<int> { csosnVazio } + kCSOSNValores;
    return TdfeCSOSNIcms(StrToEnumerado(ok, s, textos, valores));
}

// Gives the code that stands for a whole group of CSOSN values: 103, 300 and 400 share "102", and
// 203 shares "202". For csosn400 the result is "102", where CSOSNIcmsToStr gives "400", so this
// text cannot be used to recover the exact value. csosnVazio gives an empty string.
QString CSOSNIcmsToStrTagPos(TdfeCSOSNIcms t)
{
    switch (t) {
    case csosn101:
        return QStringLiteral("101");
    case csosn102:
    case csosn103:
    case csosn300:
    case csosn400:
        return QStringLiteral("102");
    case csosn201:
        return QStringLiteral("201");
    case csosn202:
    case csosn203:
        return QStringLiteral("202");
    case csosn500:
        return QStringLiteral("500");
    case csosn900:
        return QStringLiteral("900");
    default:
        return QString();
    }
}

// Uses the same grouping as CSOSNIcmsToStrTagPos, so a value moved to another group has to move in
// both. The letters run from "10c" to "10h"; "10a" and "10b" belong to CSTICMSToStrTagPos.
QString CSOSNIcmsToStrID(TdfeCSOSNIcms t)
{
    switch (t) {
    case csosn101:
        return QStringLiteral("10c");
    case csosn102:
    case csosn103:
    case csosn300:
    case csosn400:
        return QStringLiteral("10d");
    case csosn201:
        return QStringLiteral("10e");
    case csosn202:
    case csosn203:
        return QStringLiteral("10f");
    case csosn500:
        return QStringLiteral("10g");
    case csosn900:
        return QStringLiteral("10h");
    default:
        return QString();
    }
}

// Several values share a text: cst90, cstPart90 and cstICMSOutraUF all give "90", and cst10 and
// cstPart10 both give "10". The code alone does not identify the value, so it does not survive a
// round trip through StrToCSTICMS.
QString CSTICMSToStr(TdfeCSTIcms t)
{
    static const QStringList textos = { "00", "10", "20", "30", "40", "41", "50", "51", "60", "70", "80", "81", "90",
        "10", "90", "41", "90", "SN", "60" };
    static const QList<int> valores = { cst00, cst10, cst20, cst30, cst40, cst41, cst50, cst51, cst60, cst70, cst80,
        cst81, cst90, cstPart10, cstPart90, cstRep41, cstICMSOutraUF, cstICMSSN, cstRep60 };
    return EnumeradoToStr(int(t), textos, valores);
}

// Reads a shared code as its plain value: "10" gives cst10, not cstPart10, and "60" gives cst60,
// not cstRep60. cstICMSOutraUF and cstICMSSN are reached through "91" and "92", which CSTICMSToStr
// does not write.
TdfeCSTIcms StrToCSTICMS(bool& ok, const QString& s)
{
    static const QStringList textos
        = { "00", "10", "20", "30", "40", "41", "50", "51", "60", "70", "80", "81", "90", "91", "92" };
    static const QList<int> valores = { cst00, cst10, cst20, cst30, cst40, cst41, cst50, cst51, cst60, cst70, cst80,
        cst81, cst90, cstICMSOutraUF, cstICMSSN };
    return TdfeCSTIcms(StrToEnumerado(ok, s, textos, valores));
}

// Position text for a CST, with values of one group sharing an entry: cst40, cst41 and cst50 give
// "06", the Part values "10a" and the Rep values "10b". From there the number no longer follows
// the code, as cst51 gives "07". cstICMSOutraUF and cstICMSSN are not listed and give an empty
// string.
QString CSTICMSToStrTagPos(TdfeCSTIcms t)
{
    static const QStringList textos
        = { "02", "03", "04", "05", "06", "06", "06", "07", "08", "09", "10", "11", "12", "10a", "10a", "10b", "10b" };
    static const QList<int> valores = { cst00, cst10, cst20, cst30, cst40, cst41, cst50, cst51, cst60, cst70, cst80,
        cst81, cst90, cstPart10, cstPart90, cstRep41, cstRep60 };
    return EnumeradoToStr(int(t), textos, valores);
}

// The codes in these lists are not always in numeric order; TdfeCstIpi starts with "00", "49",
// "50", "99" before "01", so sorting a list would change its pairing. PIS and COFINS take their
// codes from one macro, which keeps the two lists identical. In TdfeRegTrib both "0" and "3"
// belong to RTRegimeNormal.
DFE_PAR(TdfeDeterminacaoBaseIcms, modBCToStr, StrTomodBC, "0", "1", "2", "3")
DFE_PAR(TdfeDeterminacaoBaseIcmsST, modBCSTToStr, StrTomodBCST, "0", "1", "2", "3", "4", "5")
DFE_PAR(TdfeMotivoDesoneracaoICMS, motDesICMSToStr, StrTomotDesICMS, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
    "11", "12", "16")
DFE_PAR(TdfeCstIpi, CSTIPIToStr, StrToCSTIPI, "00", "49", "50", "99", "01", "02", "03", "04", "05", "51", "52", "53",
    "54", "55")
#define DFE_CST_PIS_COFINS                                                                                             \
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50", "51", "52", "53", "54", "55", "56", "60", "61",  \
        "62", "63", "64", "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99"
DFE_PAR(TdfeCstPis, CSTPISToStr, StrToCSTPIS, DFE_CST_PIS_COFINS)
DFE_PAR(TdfeCstCofins, CSTCOFINSToStr, StrToCSTCOFINS, DFE_CST_PIS_COFINS)
DFE_PAR(TdfeISSQNcSitTrib, ISSQNcSitTribToStr, StrToISSQNcSitTrib, "", "N", "R", "S", "I")
DFE_PAR(TdfeindISS, indISSToStr, StrToindISS, "1", "2", "3", "4", "5", "6", "7")
DFE_PAR(TdfeindIncentivo, indIncentivoToStr, StrToindIncentivo, "1", "2")
DFE_PAR_TAB(TdfeRegTrib, RegTribToStr, StrToRegTrib, ({ "0", "1", "3" }),
    ({ RTRegimeNormal, RTSimplesNacional, RTRegimeNormal }))
DFE_PAR_TAB(TdfeRegTribISSQN, RegTribISSQNToStr, StrToRegTribISSQN, ({ "0", "1", "2", "3", "4", "5", "6" }),
    ({ RTISSNenhum, RTISSMicroempresaMunicipal, RTISSEstimativa, RTISSSociedadeProfissionais, RTISSCooperativa,
        RTISSMEI, RTISSMEEPP }))
DFE_PAR(TdfeindRatISSQN, indRatISSQNToStr, StrToindRatISSQN, "S", "N")
DFE_PAR(TdfeindRegra, indRegraToStr, StrToindRegra, "A", "T")

// ---- Payment, event and service codes

DFE_PAR(TdfeFormaPagamento, FormaPagamentoToStr, StrToFormaPagamento, "01", "02", "03", "04", "05", "10", "11", "12",
    "13", "14", "15", "90", "99")

QString FormaPagamentoToDescricao(TdfeFormaPagamento t)
{
    // Thirteen descriptions in the order of the thirteen codes of the pair above: the sixth, "Vale
    // Alimentação", belongs to "10". A new form of payment needs its entry at the same place in
    // both lists.
    static const TTabela tab = Ordinaria({ QStringLiteral("Dinheiro"), QStringLiteral("Cheque"),
        QStringLiteral("Cartão de Crédito"), QStringLiteral("Cartão de Débito"), QStringLiteral("Crédito Loja"),
        QStringLiteral("Vale Alimentação"), QStringLiteral("Vale Refeição"), QStringLiteral("Vale Presente"),
        QStringLiteral("Vale Combustível"), QStringLiteral("Duplicata Mercantil"), QStringLiteral("Boleto Bancário"),
        QStringLiteral("Sem pagamento"), QStringLiteral("Outro") });
    return Escrever(int(t), tab);
}

// A shorter list than TdfeFormaPagamento, without "14", "15" and "90". Positions therefore differ
// after "13", and a value of one enum must not be cast to the other: "99" is the tenth entry here
// and the thirteenth there.
DFE_PAR(TdfeCodigoMP, CodigoMPToStr, StrToCodigoMP, "01", "02", "03", "04", "05", "10", "11", "12", "13", "99")

QString CodigoMPToDescricao(TdfeCodigoMP t)
{
    static const TTabela tab = Ordinaria({ QStringLiteral("Dinheiro"), QStringLiteral("Cheque"),
        QStringLiteral("Cartão de Crédito"), QStringLiteral("Cartão de Débito"), QStringLiteral("Crédito Loja"),
        QStringLiteral("Vale Alimentação"), QStringLiteral("Vale Refeição"), QStringLiteral("Vale Presente"),
        QStringLiteral("Vale Combustível"), QStringLiteral("Outros") });
    return Escrever(int(t), tab);
}

DFE_PAR(TdfeBandeiraCartao, BandeiraCartaoToStr, StrToBandeiraCartao, "01", "02", "03", "04", "05", "06", "07", "08",
    "09", "99")

QString BandeiraCartaoToDescStr(TdfeBandeiraCartao t)
{
    switch (t) {
    case bcVisa:
        return QStringLiteral("Visa");
    case bcMasterCard:
        return QStringLiteral("MasterCard");
    case bcAmericanExpress:
        return QStringLiteral("AmericanExpress");
    case bcSorocred:
        return QStringLiteral("Sorocred");
    case bcDinersClub:
        return QStringLiteral("Diners Club");
    case bcElo:
        return QStringLiteral("Elo");
    case bcHipercard:
        return QStringLiteral("Hipercard");
    case bcAura:
        return QStringLiteral("Aura");
    case bcCabal:
        return QStringLiteral("Cabal");
    case bcOutros:
        return QStringLiteral("Outros");
    }
    // Reached only by a value that matches no case, such as an integer cast to the enum.
    return QString();
}

namespace {
// Single table behind both TpEventoToStr and StrToTpEvento, so the two directions cannot drift
// apart. The position is the enum's number: "110110" is 0 and "110111" is 1. Inserting a code in
// the middle shifts the ones after it, so the enum must change in step.
const QStringList& TabelaEventos()
{
    static const QStringList t = { "110110", "110111", "210200", "210210", "210220", "210240", "110112", "110113",
        "110114", "110160", "310620", "510620", "110140", "610600", "610501", "610550", "610601", "610611", "990900",
        "111500", "111501", "111502", "111503", "411500", "411501", "411502", "411503", "610500", "990910", "000000",
        "610610", "610110", "110170", "310610" };
    return t;
}
} // namespace

QString TpEventoToStr(TdfeTpEvento t)
{
    return EnumeradoIndiceToStr(int(t), TabelaEventos());
}

TdfeTpEvento StrToTpEvento(bool& ok, const QString& s)
{
    // An unknown event code gives the value of "110110" with ok false, so acting on the result
    // without testing ok would treat it as that event.
    return TdfeTpEvento(StrToEnumeradoIndice(ok, s, TabelaEventos()));
}

QString TpEventoToDescStr(TdfeTpEvento t)
{
    // Follows the order of TabelaEventos: "CCe" goes with "110110" and "Cancelamento" with
    // "110111". "EPEC" stands for both "110113" and "110140", so a description cannot be turned
    // back into one event.
    static const TTabela tab = Ordinaria({ "CCe", "Cancelamento", "Confirmacao", "Ciencia", "Desconhecimento",
        "NaoRealizada", "Encerramento", "EPEC", "IncCondutor", "Multimodal", "RegPassagem", "RegPassagemBRId", "EPEC",
        "RegCTe", "RegPassagemNFeCancelado", "RegPassagemNFeRFID", "CTeCancelado", "MDFeCancelado", "VistoriaSuframa",
        "PedProrrog1", "PedProrrog2", "CanPedProrrog1", "CanPedProrrog2", "EventoFiscoPP1", "EventoFiscoPP2",
        "EventoFiscoCPP1", "EventoFiscoCPP2", "RegPassagemNFe", "ConfInternalizacao", "CTeAutorizado", "MDFeAutorizado",
        "PrestDesacordo", "GTV" });
    return Escrever(int(t), tab);
}

// The codes skip "4", "7" and "8", so a value's position is not its code: "5" is the fourth entry.
DFE_PAR(TdfeTipoAutor, TipoAutorToStr, StrToTipoAutor, "1", "2", "3", "5", "6", "9")

QString IndicadorEmissorToStr(TdfeIndicadorEmissor t)
{
    static const TTabela tab = Ordinaria({ "0", "1" });
    return Escrever(int(t), tab);
}

DFE_PAR(TdfeIndicadorContinuacao, IndicadorContinuacaoToStr, StrToIndicadorContinuacao, "0", "1")

TdfeSituacaoManifDest StrToSituacaoManifDest(bool& ok, const QString& s)
{
    static const TTabela tab = Ordinaria({ "0", "1", "2", "3", "4" });
    return TdfeSituacaoManifDest(Ler(ok, s, tab));
}

TSituacaoDFe StrToSituacaoDFe(bool& ok, const QString& s)
{
    // The codes start at "1" while positions start at 0, so the enum's number must not be written
    // out as the code.
    static const TTabela tab = Ordinaria({ "1", "2", "3", "4" });
    return TSituacaoDFe(Ler(ok, s, tab));
}

DFE_PAR(TdfeIndOperacao, IndOperacaoToStr, StrToIndOperacao, "1", "2", "3")

// ---- Transport-document codes

DFE_PAR(TpcteTipoRodado, TipoRodadoToStr, StrToTipoRodado, "00", "01", "02", "03", "04", "05", "06")
DFE_PAR(TpcteTipoCarroceria, TipoCarroceriaToStr, StrToTipoCarroceria, "00", "01", "02", "03", "04", "05")
DFE_PAR(TpcteModeloNF, ModeloNFToStr, StrToModeloNF, "01", "04")
DFE_PAR(TdfeUnidTransp, UnidTranspToStr, StrToUnidTransp, "1", "2", "3", "4", "5", "6", "7")
DFE_PAR(TdfeUnidCarga, UnidCargaToStr, StrToUnidCarga, "1", "2", "3", "4")
DFE_PAR(TpcteProp, TpPropToStr, StrToTpProp, "0", "1", "2")

QString UnidMedToStr(TUnidMed t)
{
    static const TTabela tab = Ordinaria({ "00", "01", "02", "03", "04", "05" });
    return Escrever(int(t), tab);
}

DFE_PAR(TpcteModal, ModalToStr, StrToModal, "01", "02", "03", "04", "05", "06")
DFE_PAR(TTipoNavegacao, TipoNavegacaoToStr, StrToTipoNavegacao, "0", "1")
