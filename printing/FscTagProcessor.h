/*
 * Keeps the known tags and turns tagged text into bytes without knowing any printer. TFscTags owns
 * the tags and finds them by name, while TFscTagProcessor scans the text and asks its callbacks
 * what each tag stands for. Register the tags and set both callbacks before decoding.
 */
#pragma once
// The printer tag language: the registry of known tags and the scanner that replaces them.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TFscTag {
public:
    QByteArray Nome() const { return FNome; }
    // Lower-cased, trimmed and framed by "<" and ">".
    void SetNome(const QByteArray& Value);
    QString Ajuda;
    bool EhBloco = false;
    // Place in the registry counted from 1, set when the tag is added.
    int Sequencia = 0;
    int Tamanho() const { return int(FNome.size()); }

private:
    QByteArray FNome;
};

// The index holds plain pointers into the list; they stay valid as the list grows, because each
// tag is allocated on its own.
class TFscTags {
public:
    TFscTag* New();
    TFscTag* Add(std::unique_ptr<TFscTag> ATag);
    // The first tag of that name (any letter case), or null.
    TFscTag* AcharTag(const QByteArray& NomeTag) const;
    int Count() const { return int(FItems.size()); }
    // Counts from 0, and the index is not checked.
    TFscTag* operator[](int i) const { return FItems[size_t(i)].get(); }

private:
    std::vector<std::unique_ptr<TFscTag>> FItems;
    QHash<QByteArray, TFscTag*> FIndice;
};

using TFscTraduzirTag = std::function<void(const QByteArray& ATag, QByteArray& TagTraduzida)>;
using TFscTraduzirTagBloco
    = std::function<void(const QByteArray& ATag, const QByteArray& ConteudoBloco, QByteArray& BlocoTraduzido)>;

class TFscTagProcessor {
public:
    TFscTags& Tags() { return FTags; }
    const TFscTags& Tags() const { return FTags; }
    bool IgnorarTags = false;
    bool TraduzirTags = true;
    TFscTraduzirTag OnTraduzirTag;
    TFscTraduzirTagBloco OnTraduzirTagBloco;

    void AddTags(const QList<QByteArray>& ArrayTags, const QStringList& ArrayHelp, bool TagEhBloco);
    void RetornarTags(QStringList& AStringList, bool IncluiAjuda = true) const;
    QByteArray DecodificarTagsFormatacao(const QByteArray& AString);
    QByteArray TraduzirTag(const QByteArray& ATag);
    QByteArray TraduzirTagBloco(const QByteArray& ATag, const QByteArray& ConteudoBloco);

private:
    TFscTags FTags;
};
