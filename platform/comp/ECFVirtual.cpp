/*
 * Keeps the printer's memory as a JSON state file and rebuilds it with strict checks. SalvaEstado
 * turns the memory into JSON and replaces the file; Carrega reads it back through LeMemoria, or
 * sets up and saves a factory memory when the folder holds neither state nor roll. The small Le*
 * readers refuse a missing, mistyped or out-of-range field by throwing ELeitura without a path,
 * which Carrega rethrows with the file's path. Writer and reader share key names and units, so a
 * field must change on both sides together.
 */
#include "platform/comp/ECFVirtual.h"

#include "platform/comp/ECFVirtualBobina.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

namespace ECFVirtual {

namespace {

// A state file beyond this is not one this printer wrote.
constexpr qint64 cMaxEstado = 16 * 1024 * 1024;

// ---- The state file

qint64 LeInt(const QJsonObject& o, const char* chave, qint64 min = 0, qint64 max = Q_INT64_C(1) << 52)
{
    // A missing key yields an undefined value, which fails the type test just as a text or a null
    // does, so no field silently falls back to a default.
    const QJsonValue v = o.value(QLatin1String(chave));
    if (!v.isDouble())
        throw ELeitura(QStringLiteral("campo %1 ausente ou não numérico").arg(QLatin1String(chave)));
    // JSON numbers arrive as doubles. Comparing with the floor refuses fractions (3.5 against 3),
    // and the range test comes before the cast, so callers that narrow the result to int rely on
    // the limits they pass.
    const double d = v.toDouble();
    if (d != std::floor(d) || d < double(min) || d > double(max))
        throw ELeitura(QStringLiteral("campo %1 fora da faixa").arg(QLatin1String(chave)));
    return qint64(d);
}

// An empty text is accepted here; a caller that needs content tests for it, as LeMemoria does with
// the serial number.
QString LeStr(const QJsonObject& o, const char* chave)
{
    const QJsonValue v = o.value(QLatin1String(chave));
    if (!v.isString())
        throw ELeitura(QStringLiteral("campo %1 ausente ou não texto").arg(QLatin1String(chave)));
    return v.toString();
}

bool LeBool(const QJsonObject& o, const char* chave)
{
    const QJsonValue v = o.value(QLatin1String(chave));
    if (!v.isBool())
        throw ELeitura(QStringLiteral("campo %1 ausente ou não lógico").arg(QLatin1String(chave)));
    return v.toBool();
}

// An empty list is valid, a missing one is not. All elements are checked before the list is
// returned, so callers may use toObject() on each without testing it again.
QJsonArray LeLista(const QJsonObject& o, const char* chave)
{
    const QJsonValue v = o.value(QLatin1String(chave));
    if (!v.isArray())
        throw ELeitura(QStringLiteral("lista %1 ausente").arg(QLatin1String(chave)));
    const QJsonArray a = v.toArray();
    for (const QJsonValue& e : a)
        if (!e.isObject())
            throw ELeitura(QStringLiteral("lista %1 com elemento inválido").arg(QLatin1String(chave)));
    return a;
}

constexpr qint64 cMaxValor = Q_INT64_C(1) << 50; // cents: far beyond any grand total

// Cents go out as doubles, which hold whole numbers exactly up to 2^53, well above the 2^50 that
// LeTotais accepts back.
QJsonObject Grava(const TTotal& t)
{
    return { { "indice", t.Indice }, { "descricao", t.Descricao }, { "valor", double(t.Valor) }, { "base", t.Base },
        { "contador", t.Contador }, { "flag", t.Flag } };
}

// Reads what GravaTotais wrote, in the same order. One bad field in one element refuses the whole
// list, since the exception leaves before anything is returned.
QList<TTotal> LeTotais(const QJsonObject& o, const char* chave)
{
    QList<TTotal> r;
    for (const QJsonValue& e : LeLista(o, chave)) {
        const QJsonObject x = e.toObject();
        TTotal t;
        t.Indice = LeStr(x, "indice");
        t.Descricao = LeStr(x, "descricao");
        // The amount may be negative, while the rate and the counter below may not.
        t.Valor = LeInt(x, "valor", -cMaxValor, cMaxValor);
        // Hundredths of a percent: 1800 is 18.00%, and the limit of 9999 is 99.99%.
        t.Base = int(LeInt(x, "base", 0, 9999));
        t.Contador = int(LeInt(x, "contador", 0, 999999));
        t.Flag = LeBool(x, "flag");
        r << t;
    }
    return r;
}

QJsonArray GravaTotais(const QList<TTotal>& l)
{
    QJsonArray a;
    for (const TTotal& t : l)
        a << Grava(t);
    return a;
}

QJsonArray GravaPagamentos(const QList<TPagamento>& l)
{
    QJsonArray a;
    for (const TPagamento& p : l)
        a << QJsonObject { { "forma", p.Forma }, { "valor", double(p.Valor) } };
    return a;
}

// Also reads "ultimoPorChave", whose elements have the same two fields although their "forma"
// holds a totaliser key there.
QList<TPagamento> LePagamentos(const QJsonObject& o, const char* chave)
{
    QList<TPagamento> r;
    for (const QJsonValue& e : LeLista(o, chave)) {
        const QJsonObject x = e.toObject();
        r << TPagamento { LeStr(x, "forma"), LeInt(x, "valor", -cMaxValor, cMaxValor) };
    }
    return r;
}

// Writes the ten totals straight into the given object, beside its other keys. The memory and each
// reduction both pass through here, so a key added to either object must not repeat one of these
// names.
void GravaTotaisDia(QJsonObject& o, const TTotaisDia& t)
{
    o["vb"] = double(t.VB);
    o["desc"] = double(t.Desc);
    o["canc"] = double(t.Canc);
    o["acresc"] = double(t.Acresc);
    o["descNF"] = double(t.DescNF);
    o["cancNF"] = double(t.CancNF);
    o["acrescNF"] = double(t.AcrescNF);
    o["f"] = double(t.F);
    o["i"] = double(t.I);
    o["n"] = double(t.N);
}

// Every key written here is required by LeMemoria. A new key that the reader demands would make it
// refuse state files already kept by installations, so such a change has to deal with "versao"
// too.
QByteArray GravaMemoria(const TFscECFMemoria& m)
{
    QJsonObject o;
    o["versao"] = 1;
    o["serie"] = m.NumSerie;
    o["coo"] = m.COO;
    o["ccf"] = m.CCF;
    o["gnf"] = m.GNF;
    o["grg"] = m.GRG;
    o["cdc"] = m.CDC;
    o["crz"] = m.CRZ;
    o["cro"] = m.CRO;
    o["gt"] = double(m.GT);
    o["diaAberto"] = m.DiaAberto;
    o["dataMovimento"] = double(m.DataMovimento);
    o["cooInicial"] = m.COOInicial;
    GravaTotaisDia(o, m);
    o["aliquotas"] = GravaTotais(m.Aliquotas);
    o["formas"] = GravaTotais(m.Formas);
    o["naoFiscais"] = GravaTotais(m.NaoFiscais);
    o["relatorios"] = GravaTotais(m.Relatorios);
    o["gaveta"] = m.Gaveta;
    o["doc"] = m.Doc;
    o["subtotalizado"] = m.Subtotalizado;
    o["ajusteSubtotal"] = double(m.AjusteSubtotal);
    QJsonArray itens;
    for (const TItem& i : m.Itens)
        itens << QJsonObject { { "numero", i.Numero }, { "chave", i.Chave }, { "bruto", double(i.Bruto) },
            { "desconto", double(i.Desconto) }, { "acrescimo", double(i.Acrescimo) }, { "cancelado", i.Cancelado } };
    o["itens"] = itens;
    o["pagamentos"] = GravaPagamentos(m.Pagamentos);
    o["ultimoTipo"] = m.UltimoTipo;
    o["ultimoCupomCOO"] = m.UltimoCupomCOO;
    // The map becomes a list of key and amount pairs, in the map's key order.
    QJsonArray porChave;
    for (auto it = m.UltimoPorChave.cbegin(); it != m.UltimoPorChave.cend(); ++it)
        porChave << QJsonObject { { "forma", it.key() }, { "valor", double(it.value()) } };
    o["ultimoPorChave"] = porChave;
    o["ultimosPagamentos"] = GravaPagamentos(m.UltimosPagamentos);
    o["ultimoLiquido"] = double(m.UltimoLiquido);
    QJsonArray reducoes;
    for (const TReducao& r : m.Reducoes) {
        QJsonObject z { { "crz", r.CRZ }, { "cro", r.CRO }, { "cooInicial", r.COOInicial }, { "cooFinal", r.COOFinal },
            { "ccf", r.CCF }, { "gnf", r.GNF }, { "grg", r.GRG }, { "cdc", r.CDC },
            { "dataMovimento", double(r.DataMovimento) }, { "dataHoraEmissao", double(r.DataHoraEmissao) },
            { "gt", double(r.GT) }, { "aliquotas", GravaTotais(r.Aliquotas) },
            { "naoFiscais", GravaTotais(r.NaoFiscais) }, { "formas", GravaTotais(r.Formas) } };
        // The reduction passes as its TTotaisDia base, so its totals get the same key names as the
        // open day's, but inside the reduction's own object.
        GravaTotaisDia(z, r);
        reducoes << z;
    }
    o["reducoes"] = reducoes;
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Dates are kept as day numbers whose fraction is the time, so unlike LeInt this accepts
// fractions. Zero passes, being the value of a date not yet set; anything above cMaxData is
// refused.
double LeData(const QJsonObject& o, const char* chave)
{
    const QJsonValue v = o.value(QLatin1String(chave));
    if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < 0 || v.toDouble() > double(cMaxData))
        throw ELeitura(QStringLiteral("campo %1 não é uma data").arg(QLatin1String(chave)));
    return v.toDouble();
}

void LeTotaisDia(const QJsonObject& o, TTotaisDia& t)
{
    t.VB = LeInt(o, "vb", -cMaxValor, cMaxValor);
    t.Desc = LeInt(o, "desc", -cMaxValor, cMaxValor);
    t.Canc = LeInt(o, "canc", -cMaxValor, cMaxValor);
    t.Acresc = LeInt(o, "acresc", -cMaxValor, cMaxValor);
    t.DescNF = LeInt(o, "descNF", -cMaxValor, cMaxValor);
    t.CancNF = LeInt(o, "cancNF", -cMaxValor, cMaxValor);
    t.AcrescNF = LeInt(o, "acrescNF", -cMaxValor, cMaxValor);
    t.F = LeInt(o, "f", -cMaxValor, cMaxValor);
    t.I = LeInt(o, "i", -cMaxValor, cMaxValor);
    t.N = LeInt(o, "n", -cMaxValor, cMaxValor);
}

// Reads a state file's content; EFscECF naming what is wrong.
TFscECFMemoria LeMemoria(const QByteArray& texto)
{
    // The first fault found ends the reading. The memory is built in a local variable, so a caller
    // never receives one that is half filled.
    QJsonParseError erro;
    const QJsonDocument d = QJsonDocument::fromJson(texto, &erro);
    if (erro.error != QJsonParseError::NoError)
        throw ELeitura(QStringLiteral("%1 na posição %2").arg(erro.errorString()).arg(erro.offset));
    if (!d.isObject())
        throw ELeitura(QStringLiteral("não é um objeto"));
    const QJsonObject o = d.object();
    // Tested before the other fields, so a file of another layout is reported as an unknown
    // version and not as a missing field.
    if (LeInt(o, "versao") != 1)
        throw ELeitura(QStringLiteral("versão desconhecida"));
    TFscECFMemoria m;
    m.NumSerie = LeStr(o, "serie");
    if (m.NumSerie.isEmpty() || m.NumSerie.size() > 20)
        throw ELeitura(QStringLiteral("número de série inválido"));
    // The upper limits match the digits of each counter: six for this one, four for "crz", three
    // for "cro".
    m.COO = int(LeInt(o, "coo", 0, 999999));
    m.CCF = int(LeInt(o, "ccf", 0, 999999));
    m.GNF = int(LeInt(o, "gnf", 0, 999999));
    m.GRG = int(LeInt(o, "grg", 0, 999999));
    m.CDC = int(LeInt(o, "cdc", 0, 9999));
    m.CRZ = int(LeInt(o, "crz", 0, 9999));
    m.CRO = int(LeInt(o, "cro", 0, 999));
    m.GT = LeInt(o, "gt", 0, cMaxValor);
    m.DiaAberto = LeBool(o, "diaAberto");
    m.DataMovimento = LeData(o, "dataMovimento");
    m.COOInicial = int(LeInt(o, "cooInicial", 0, 999999));
    // The memory passes as its TTotaisDia base; the totals lie at the top level of the file, next
    // to the counters.
    LeTotaisDia(o, m);
    m.Aliquotas = LeTotais(o, "aliquotas");
    m.Formas = LeTotais(o, "formas");
    m.NaoFiscais = LeTotais(o, "naoFiscais");
    m.Relatorios = LeTotais(o, "relatorios");
    m.Gaveta = LeBool(o, "gaveta");
    // The limits are the first and last kinds of TDocAberto. A kind added at the end must also
    // replace docNaoFiscal here, or a state saved with it open would be refused.
    m.Doc = int(LeInt(o, "doc", docNenhum, docNaoFiscal));
    m.Subtotalizado = LeBool(o, "subtotalizado");
    // Signed, because one field carries both cases: -500 is a discount of 5.00 and 500 a surcharge
    // of 5.00.
    m.AjusteSubtotal = LeInt(o, "ajusteSubtotal", -cMaxValor, cMaxValor);
    for (const QJsonValue& e : LeLista(o, "itens")) {
        const QJsonObject x = e.toObject();
        TItem i;
        i.Numero = int(LeInt(x, "numero", 1, 999));
        i.Chave = LeStr(x, "chave");
        // The three item amounts are never negative, since TItem::Liquido applies the sign itself:
        // 1000 - 100 + 50 gives 950 cents.
        i.Bruto = LeInt(x, "bruto", 0, cMaxValor);
        i.Desconto = LeInt(x, "desconto", 0, cMaxValor);
        i.Acrescimo = LeInt(x, "acrescimo", 0, cMaxValor);
        i.Cancelado = LeBool(x, "cancelado");
        m.Itens << i;
    }
    m.Pagamentos = LePagamentos(o, "pagamentos");
    m.UltimoTipo = LeStr(o, "ultimoTipo");
    m.UltimoCupomCOO = int(LeInt(o, "ultimoCupomCOO", 0, 999999));
    // A key that occurs twice keeps its last amount, as insert replaces the earlier one.
    for (const TPagamento& p : LePagamentos(o, "ultimoPorChave"))
        m.UltimoPorChave.insert(p.Forma, p.Valor);
    m.UltimosPagamentos = LePagamentos(o, "ultimosPagamentos");
    m.UltimoLiquido = LeInt(o, "ultimoLiquido", -cMaxValor, cMaxValor);
    for (const QJsonValue& e : LeLista(o, "reducoes")) {
        const QJsonObject x = e.toObject();
        TReducao r;
        r.CRZ = int(LeInt(x, "crz", 0, 9999));
        r.CRO = int(LeInt(x, "cro", 0, 999));
        r.COOInicial = int(LeInt(x, "cooInicial", 0, 999999));
        r.COOFinal = int(LeInt(x, "cooFinal", 0, 999999));
        r.CCF = int(LeInt(x, "ccf", 0, 999999));
        r.GNF = int(LeInt(x, "gnf", 0, 999999));
        r.GRG = int(LeInt(x, "grg", 0, 999999));
        r.CDC = int(LeInt(x, "cdc", 0, 9999));
        r.DataMovimento = LeData(x, "dataMovimento");
        r.DataHoraEmissao = LeData(x, "dataHoraEmissao");
        LeTotaisDia(x, r);
        r.GT = LeInt(x, "gt", 0, cMaxValor);
        r.Aliquotas = LeTotais(x, "aliquotas");
        r.NaoFiscais = LeTotais(x, "naoFiscais");
        r.Formas = LeTotais(x, "formas");
        m.Reducoes << r;
    }
    // The open document must be one the printer can go on with.
    if (m.Doc != docCupom && (!m.Itens.isEmpty() || !m.Pagamentos.isEmpty() || m.Subtotalizado))
        throw ELeitura(QStringLiteral("itens sem cupom aberto"));
    // An item must point to a totaliser that exists: one of the three fixed keys or the index of a
    // programmed rate. With the factory rates "01" to "03", an item on "02" passes and one on "04"
    // is refused. Cancelled items are checked as well.
    for (const TItem& i : m.Itens) {
        bool existe
            = i.Chave == QLatin1String("F1") || i.Chave == QLatin1String("I1") || i.Chave == QLatin1String("N1");
        for (const TTotal& a : m.Aliquotas)
            existe = existe || a.Indice == i.Chave;
        if (!existe)
            throw ELeitura(QStringLiteral("item com totalizador desconhecido"));
    }
    return m;
}

} // namespace

// Pads with zeros on the left but never cuts: Z(42, 6) is "000042", while 1234567 keeps its seven
// digits. The roll's reader takes a COO of exactly six characters, so the counter must stay within
// 999999.
QString Z(int v, int w)
{
    return QStringLiteral("%1").arg(v, w, 10, QLatin1Char('0'));
}

// The roll's reader parses its marks with this same format, so changing it here alone would make
// the roll unreadable.
QString Momento(TDateTime t)
{
    return t.ToQDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString PastaPadrao()
{
    // A variable set to an empty text counts as not set.
    const QString env = qEnvironmentVariable("TIVENCO_ECF_DIR");
    return env.isEmpty() ? ProgramFile(QStringLiteral("ECFVirtual")) : env;
}

QString ArquivoEstado(const QString& pasta)
{
    return QDir(pasta).filePath(QStringLiteral("estado.json"));
}

// Runs the full reading and drops the result. A fault leaves as the bare ELeitura, without a path,
// because the content need not come from a file.
void ConfereEstado(const QByteArray& conteudo)
{
    LeMemoria(conteudo);
}

// The folder must already exist, and nothing is checked against the reader's limits: a value
// outside them would be written here and refused at the next load.
void SalvaEstado(const QString& pasta, const TFscECFMemoria& m)
{
    // The steps below stop at the first failure. Without a successful commit() the temporary file
    // is discarded and the previous state stays in place.
    QSaveFile f(ArquivoEstado(pasta));
    if (!f.open(QIODevice::WriteOnly) || f.write(GravaMemoria(m)) < 0 || !f.commit())
        throw EFscECF(QStringLiteral("Não foi possível gravar o estado do ECF virtual: %1").arg(ArquivoEstado(pasta)));
}

std::unique_ptr<TFscECFMemoria> Carrega(const QString& pasta)
{
    const QString estado = ArquivoEstado(pasta);
    // Starts with the defaults of the structure, such as the serial number and a CRO of 1; the
    // factory branch adds just the programmed lists.
    auto mem = std::make_unique<TFscECFMemoria>();
    QFile f(estado);
    if (f.exists()) {
        // The size is tested before opening, so an oversized file is never read into memory.
        if (f.size() > cMaxEstado || !f.open(QIODevice::ReadOnly))
            throw EFscECF(QStringLiteral("Não foi possível ler o estado do ECF virtual: %1").arg(estado));
        try {
            *mem = LeMemoria(f.readAll());
        } catch (const ELeitura& e) {
            // Adds the path to the reason, for example a field outside its range. The damaged file
            // is left untouched and no new memory takes its place.
            throw EFscECF(QStringLiteral("Estado do ECF virtual danificado (%1): %2").arg(estado, e.Message()));
        }
    } else {
        // A roll without a state is a printer whose memory was lost, not a new printer.
        if (QFile::exists(ArquivoBobina(pasta)))
            throw EFscECF(QStringLiteral("Estado do ECF virtual não encontrado: %1").arg(estado));
        if (!QDir().mkpath(pasta))
            throw EFscECF(QStringLiteral("Não foi possível criar a pasta do ECF virtual: %1").arg(pasta));
        // A new printer leaves the factory with the usual programming.
        mem->Aliquotas = { TTotal { QStringLiteral("01"), QString(), 0, 1800, 0, true },
            TTotal { QStringLiteral("02"), QString(), 0, 1200, 0, true },
            TTotal { QStringLiteral("03"), QString(), 0, 700, 0, true } };
        // The values follow TTotal's field order: index, description, amount, base, counter, flag.
        // The false flag means that cash allows no linked voucher.
        mem->Formas = { TTotal { QStringLiteral("01"), QStringLiteral("DINHEIRO"), 0, 0, 0, false } };
        mem->NaoFiscais = { TTotal { QStringLiteral("01"), QStringLiteral("Sangria"), 0, 0, 0, false },
            TTotal { QStringLiteral("02"), QStringLiteral("Suprimento"), 0, 0, 0, true } };
        mem->Relatorios = { TTotal { QStringLiteral("01"), QStringLiteral("RELATORIO GERAL"), 0, 0, 0, true } };
        // Saved before anything can be printed: a roll without a state would be refused at the
        // next load as a lost memory.
        SalvaEstado(pasta, *mem);
    }
    return mem;
}

} // namespace ECFVirtual
