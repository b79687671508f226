/*
 * Copies a text from left to right and puts the bytes returned by two callbacks in place of the
 * known tags. DecodificarTagsFormatacao finds each tag, looks it up in the registry and treats it
 * as a single tag or as a block that runs to its closing tag. Block content goes through the same
 * scan before the block's own callback sees it, so nested tags are translated from the inside out.
 * Tags have to be registered and callbacks set before decoding, because a known single tag without
 * a callback simply disappears.
 */
#include "printing/FscTagProcessor.h"

namespace {
// Works on ASCII alone and does not depend on the locale; bytes of accented letters pass
// unchanged.
inline char Minuscula(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// The parameter is a copy, so the caller's array keeps its letter case.
QByteArray Minusculas(QByteArray s)
{
    for (char& c : s)
        c = Minuscula(c);
    return s;
}

// Position of Agulha (already lower-case) in Texto from From, ignoring the case of ASCII letters.
qsizetype AcharSemCaixa(const QByteArray& Texto, const QByteArray& Agulha, qsizetype From)
{
    const qsizetype n = Agulha.size();
    const char* t = Texto.constData();
    const char* a = Agulha.constData();
    // Agulha must begin with "<", since only those positions are tried. The length test keeps the
    // comparison below from reading past the end.
    for (qsizetype i = Texto.indexOf('<', From); i >= 0 && i + n <= Texto.size(); i = Texto.indexOf('<', i + 1)) {
        // The first character is already matched by indexOf.
        qsizetype k = 1;
        while (k < n && Minuscula(t[i + k]) == a[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

// The next tag at or after From: its position and length; false when there is none.
bool AcharTag(const QByteArray& Texto, qsizetype From, qsizetype& Pos, qsizetype& Len)
{
    const qsizetype ini = Texto.indexOf('<', From);
    if (ini < 0)
        return false;
    const qsizetype fim = Texto.indexOf('>', ini + 1);
    if (fim < 0)
        return false;
    // A stray "<" before the tag belongs to the text.
    const qsizetype ultimo = Texto.lastIndexOf('<', fim);
    // In "a < b <n>" the first "<" is at 2 and the ">" at 8; searching back from there gives 6, so
    // the tag is "<n>" with length 3.
    Pos = ultimo;
    Len = fim - ultimo + 1;
    return true;
}
} // namespace

// The brackets are part of the stored name because the scanner looks tags up with them: "N" is
// stored as "<n>".
void TFscTag::SetNome(const QByteArray& Value)
{
    QByteArray nome = Minusculas(Value.trimmed());
    if (!nome.startsWith('<'))
        nome.prepend('<');
    if (!Value.endsWith('>'))
        nome.append('>');
    FNome = nome;
}

// The tag is added without a name, so it stays out of the index and is found by the slower search
// once it is named.
TFscTag* TFscTags::New()
{
    return Add(std::make_unique<TFscTag>());
}

TFscTag* TFscTags::Add(std::unique_ptr<TFscTag> ATag)
{
    FItems.push_back(std::move(ATag));
    // Taken from the list because ATag is null after the move.
    TFscTag* tag = FItems.back().get();
    tag->Sequencia = int(FItems.size());
    // The first tag of a name keeps the index entry; a later duplicate is still listed but not
    // found by name.
    if (!tag->Nome().isEmpty() && !FIndice.contains(tag->Nome()))
        FIndice.insert(tag->Nome(), tag);
    return tag;
}

TFscTag* TFscTags::AcharTag(const QByteArray& NomeTag) const
{
    const QByteArray nome = Minusculas(NomeTag);
    if (TFscTag* tag = FIndice.value(nome, nullptr))
        return tag;
    // A tag named after it was added is not in the index.
    for (const auto& tag : FItems)
        if (tag->Nome() == nome)
            return tag.get();
    return nullptr;
}

void TFscTagProcessor::AddTags(const QList<QByteArray>& ArrayTags, const QStringList& ArrayHelp, bool TagEhBloco)
{
    for (int i = 0; i < ArrayTags.size(); ++i) {
        auto tag = std::make_unique<TFscTag>();
        // Named before it is added, so that it enters the index.
        tag->SetNome(ArrayTags[i]);
        // Help texts pair with tags by position; with three tags and two texts, the third tag has
        // no help.
        if (i < ArrayHelp.size())
            tag->Ajuda = ArrayHelp[i];
        tag->EhBloco = TagEhBloco;
        FTags.Add(std::move(tag));
    }
}

void TFscTagProcessor::RetornarTags(QStringList& AStringList, bool IncluiAjuda) const
{
    AStringList.clear();
    for (int i = 0; i < FTags.Count(); ++i) {
        const TFscTag* tag = FTags[i];
        QString linha = QString::fromLatin1(tag->Nome());
        if (IncluiAjuda) {
            if (tag->EhBloco)
                linha += QStringLiteral(" - Bloco");
            linha += QStringLiteral(" - ") + tag->Ajuda;
        }
        AStringList << linha;
    }
}

QByteArray TFscTagProcessor::DecodificarTagsFormatacao(const QByteArray& AString)
{
    if (!TraduzirTags)
        return AString;
    QByteArray saida;
    // Just a first guess to save reallocations; the output may grow beyond it.
    saida.reserve(AString.size() * 2);
    qsizetype lido = 0; // AString up to here is already in saida
    qsizetype pos = 0, len = 0;
    while (AcharTag(AString, lido, pos, len)) {
        const QByteArray nome = Minusculas(AString.mid(pos, len));
        const TFscTag* tag = FTags.AcharTag(nome);
        if (!tag) {
            // Unknown: stays as written.
            saida.append(AString.constData() + lido, pos + len - lido);
            // Moving past the unknown tag is what lets the loop go on.
            lido = pos + len;
            continue;
        }
        QByteArray troca;
        qsizetype fim = pos + len;
        if (!tag->EhBloco) {
            troca = TraduzirTag(nome);
        } else {
            // "<n>" gives "</n>".
            const QByteArray fecha = "</" + nome.mid(1);
            // The first closing tag ends the block, so a block cannot hold another of the same
            // name.
            const qsizetype q = AcharSemCaixa(AString, fecha, pos + len);
            if (q >= 0) {
                // For "<n>AB</n>" the closing tag is at 5, the content has 5 - 0 - 3 = 2 bytes and
                // fim becomes 9.
                troca = TraduzirTagBloco(nome, AString.mid(pos + len, q - pos - len));
                fim = q + fecha.size();
            }
        }
        // Text before the tag goes first to keep the order. For a block that is not closed troca
        // is empty, so its opening tag drops out and the text after it is scanned as usual.
        saida.append(AString.constData() + lido, pos - lido);
        saida.append(troca);
        lido = fim;
    }
    // The rest after the last tag, or the whole text when it has none.
    saida.append(AString.constData() + lido, AString.size() - lido);
    return saida;
}

QByteArray TFscTagProcessor::TraduzirTag(const QByteArray& ATag)
{
    QByteArray r;
    if (ATag.isEmpty() || IgnorarTags || !OnTraduzirTag)
        return r;
    OnTraduzirTag(ATag, r);
    return r;
}

QByteArray TFscTagProcessor::TraduzirTagBloco(const QByteArray& ATag, const QByteArray& ConteudoBloco)
{
    // The content of "<ignorar_tags>" comes back undecoded, which lets a text show tags literally.
    // The name is compared in lower case, as the scanner passes it.
    if (ATag.isEmpty() || IgnorarTags || ATag == "<ignorar_tags>")
        return ConteudoBloco;
    // The recursion ends because the content is shorter than the block around it.
    const QByteArray decodificado = DecodificarTagsFormatacao(ConteudoBloco);
    if (!OnTraduzirTagBloco)
        return ConteudoBloco;
    QByteArray r;
    OnTraduzirTagBloco(ATag, decodificado, r);
    return r;
}
