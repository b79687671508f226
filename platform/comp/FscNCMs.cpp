/*
 * Answers which codes exist from a JSON list fetched over HTTP and held in memory. Validar asks
 * ObterNCMs for the code's chapter, ObterNCMs walks Lista, and Lista alone decides between the
 * kept copy and a new download. LerLista parses the bytes without touching any member, so a list
 * that fails to parse cannot disturb the one already kept. Comparisons use the digits-only form of
 * the codes.
 */
#include "platform/comp/FscNCMs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// The published list is a few megabytes; far beyond that it is not the list.
constexpr qsizetype kMaxListaNCM = 32 * 1024 * 1024;

QString SoDigitosNCM(const QString& Codigo)
{
    QString r = Codigo.trimmed();
    r.remove(QLatin1Char('.'));
    return r;
}

// Only the ASCII digits pass, and an empty text is refused.
bool TodosDigitos(const QString& Texto)
{
    for (QChar c : Texto)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !Texto.isEmpty();
}

[[noreturn]] void ListaIlegivel(const QString& Motivo)
{
    throw EFscNCMs(QStringLiteral("Lista NCM ilegível: %1").arg(Motivo));
}

} // namespace

TFscNCMs::TFscNCMs(TComponent* AOwner)
    : TFscComponent(AOwner)
{
}

std::vector<TFscNCM> TFscNCMs::LerLista(const QByteArray& AJson)
{
    if (AJson.size() > kMaxListaNCM)
        ListaIlegivel(QStringLiteral("%1 bytes, mais que o limite de %2").arg(AJson.size()).arg(kMaxListaNCM));
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(AJson, &erro);
    if (erro.error != QJsonParseError::NoError)
        ListaIlegivel(QStringLiteral("%1 na posição %2").arg(erro.errorString()).arg(erro.offset));
    const QJsonValue nomenclaturas = doc.object().value(QLatin1String("Nomenclaturas"));
    // QJsonDocument::object() gives an empty object when the root is something else, so the lookup
    // above can run before this test.
    if (!doc.isObject() || !nomenclaturas.isArray())
        ListaIlegivel(QStringLiteral("falta a lista \"Nomenclaturas\""));
    const QJsonArray itens = nomenclaturas.toArray();
    if (itens.isEmpty())
        ListaIlegivel(QStringLiteral("a lista \"Nomenclaturas\" está vazia"));
    std::vector<TFscNCM> lista;
    lista.reserve(size_t(itens.size()));
    for (qsizetype i = 0; i < itens.size(); ++i) {
        const QJsonObject item = itens.at(i).toObject();
        const QJsonValue codigo = item.value(QLatin1String("Codigo"));
        TFscNCM ncm;
        ncm.Codigo = codigo.toString();
        ncm.CodigoNcm = SoDigitosNCM(ncm.Codigo);
        // An item that is not an object also ends here, as its Codigo reads as undefined. One bad
        // item refuses the whole list.
        if (!codigo.isString() || !TodosDigitos(ncm.CodigoNcm))
            ListaIlegivel(QStringLiteral("o item %1 não tem um \"Codigo\" válido").arg(i + 1));
        ncm.DescricaoNcm = item.value(QLatin1String("Descricao")).toString();
        ncm.DataInicio = item.value(QLatin1String("Data_Inicio")).toString();
        ncm.DataFim = item.value(QLatin1String("Data_Fim")).toString();
        lista.push_back(std::move(ncm));
    }
    return lista;
}

const std::vector<TFscNCM>& TFscNCMs::Lista()
{
    const QString url = UrlConsulta.trimmed();
    // Changing UrlConsulta makes the kept list stale, and the next lookup downloads again.
    if (FCarregada && url == FUrlDaLista)
        return FLista;
    if (url.isEmpty())
        throw EFscNCMs(QStringLiteral("O endereço da lista NCM não foi informado!"));
    const THttpResposta r = HttpGet(url, *this);
    if (!r.Completa)
        throw EFscNCMs(QStringLiteral("Não foi possível obter a lista NCM de %1: %2").arg(url, r.Erro));
    if (r.HTTPResultCode != 200)
        throw EFscNCMs(QStringLiteral("Erro HTTP %1 ao obter a lista NCM de %2").arg(r.HTTPResultCode).arg(url));
    // Kept only once read whole: a failure leaves the next lookup to try again.
    FLista = LerLista(r.Corpo);
    FUrlDaLista = url;
    FCarregada = true;
    return FLista;
}

std::vector<TFscNCM> TFscNCMs::ObterNCMs(const QString& ACapitulo)
{
    const QString capitulo = SoDigitosNCM(ACapitulo).left(2);
    std::vector<TFscNCM> r;
    // With fewer than two characters there is no chapter, so the result is empty and nothing is
    // downloaded.
    if (capitulo.size() < 2)
        return r;
    for (const TFscNCM& ncm : Lista())
        if (ncm.CodigoNcm.startsWith(capitulo))
            r.push_back(ncm);
    return r;
}

bool TFscNCMs::Validar(const QString& ACodigo)
{
    const QString codigo = SoDigitosNCM(ACodigo);
    if (!TodosDigitos(codigo))
        return false;
    // The match is on the whole code: "2106" passes only if the list has an entry with exactly
    // those digits.
    for (const TFscNCM& ncm : ObterNCMs(codigo))
        if (ncm.CodigoNcm == codigo)
            return true;
    return false;
}
