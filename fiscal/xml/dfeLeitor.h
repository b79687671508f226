#pragma once
// TLeitor: reads fiscal XML by cutting text. rExtrai cuts a group (tags included) out of the
// group cut one level up; rCampo and rAtributo pick values out of the current group.
//
// Arquivo, Grupo and Nivel hold UTF-8, as the writer's buffer does (dfeGerador.h).
// rCampo returns a QVariant holding: tcStr, tcEsp -> QString; tcInt -> qint64;
// decimals -> double; dates and times -> double (a TDateTime day count, 0 = absent).
// Absence is never an error: an absent group is '', an absent leaf '' or 0.

#include "fiscal/xml/dfeConversao.h"
#include "platform/sys/Currency.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

class TLeitor {
public:
    TLeitor();
    TLeitor(const TLeitor&) = delete;
    TLeitor& operator=(const TLeitor&) = delete;

    QByteArray Arquivo;
    QByteArray Grupo;
    QList<QByteArray> Nivel; // entries 0 to 9; 0 is always the whole document

    // Loads a file into UTF-8: UTF-8 or UTF-16 by a byte-order mark, UTF-8 also when the bytes
    // are valid UTF-8, else Windows-1252; lines joined with CR LF. File errors raise EInOutError.
    // A stream's bytes are taken the same way, without the mark and line handling.
    bool CarregarArquivo(const QString& CaminhoArquivo);
    bool CarregarArquivo(QIODevice& Stream);

    // The item-th group TagInicio..TagFim cut out of level nivel - 1 (1 <= nivel <= 9).
    QByteArray rExtrai(int nivel, const QString& TagInicio, const QString& TagFim = QString(), int item = 1);
    // The leaf TAG of Grupo (tag matched without regard to case), converted by Tipo. A
    // TAGparada found before TAG makes the leaf absent. Malformed dates raise EConvertError.
    QVariant rCampo(TdfeTipoCampo Tipo, const QString& TAG, const QString& TAGparada = QString());
    QString rCampoCNPJCPF(const QString& TAGparada = QString());
    // The value of the attribute named Atributo ("Id=", "versao", "Reference URI="), taken after
    // Tag when Tag occurs; the name is matched whole. Result: a QString, '' when absent.
    QVariant rAtributo(const QString& Atributo, const QString& Tag = QString());
    int PosLast(const QByteArray& SubStr, const QByteArray& S) const;

private:
    struct TSalto {
        QByteArray texto; // the text items were skipped in
        QByteArray fim;
        int item = 0;
        qsizetype de = 0; // where that item's search began
    };
    struct TAbertura {
        qsizetype pos; // of the '<'
        qsizetype tamanho; // of the name up to the '>'
    };
    void IndexarGrupo();
    qsizetype Abertura(QByteArrayView nome, qsizetype de) const;

    TSalto FSalto[10]; // per level
    QByteArray FGrupoCache; // the Grupo FAbertura describes
    std::vector<TAbertura> FAbertura;
};

// A decimal the reader gave (a double) as the fixed-point amount of at most four decimals it
// stands for.
Currency Moeda(const QVariant& v);
