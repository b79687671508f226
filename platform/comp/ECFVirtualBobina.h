#pragma once
// The virtual fiscal printer's paper roll "bobina.txt" in the printer's folder, where every
// printed line is appended. The roll doubles as the detail memory: each document starts with a
// "#DOC|" line that names its COO, kind and moment, and the lines up to the next such line are
// what it printed. Installations keep the roll, so its layout stays as it is.

#include "platform/sys/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ECFVirtual {

struct TDocBobina {
    int COO = 0;
    QString Tipo;
    TDateTime Momento = 0;
    QStringList Linhas;
};

QString ArquivoBobina(const QString& pasta);
// The line that starts a document; a printed text cannot make one.
QString Marca(int coo, const QString& tipo, TDateTime momento);
// Appends the printed lines; nothing to print leaves the roll untouched.
void Imprime(const QString& pasta, const QStringList& linhas);
// The roll's documents (none before the first print); a damaged roll is refused naming its first
// line that is not the printer's.
QList<TDocBobina> Documentos(const QString& pasta);
// Reads a roll's content; EFscECF naming the first line that is not the printer's.
void ConfereBobina(const QByteArray& conteudo);

} // namespace ECFVirtual
