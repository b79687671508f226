#include "platform/comp/ECFVirtualBobina.h"

#include "platform/comp/ECFVirtual.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace ECFVirtual {

namespace {

// A roll beyond this is not one this printer wrote.
constexpr qint64 cMaxBobina = 256 * 1024 * 1024;

const QString cMarca = QStringLiteral("#DOC|");

// Only the printer starts a document: its marks carry this flag until they reach the roll, and a
// printed text that looks like a mark is shifted.
const QChar cMarcaPropria = QChar(1);

// Reads the roll into its documents; EFscECF naming the first line that is not the printer's.
QList<TDocBobina> LeBobina(const QByteArray& bytes)
{
    QList<TDocBobina> docs;
    const QStringList linhas = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int i = 0; i < linhas.size(); ++i) {
        const QString& l = linhas[i];
        if (!l.startsWith(cMarca)) {
            if (docs.isEmpty()) {
                if (i == linhas.size() - 1 && l.isEmpty())
                    break;
                throw ELeitura(QStringLiteral("linha %1 fora de documento").arg(i + 1));
            }
            if (!(i == linhas.size() - 1 && l.isEmpty()))
                docs.last().Linhas << l;
            continue;
        }
        const QStringList c = l.split(QLatin1Char('|'));
        bool ok = c.size() == 4 && c[1].size() == 6;
        TDocBobina d;
        d.COO = ok ? c[1].toInt(&ok) : 0;
        ok = ok && d.COO >= 0;
        const QDateTime m = ok ? QDateTime::fromString(c[3], QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QDateTime();
        if (!ok || c[2].isEmpty() || c[2].size() > 4 || !m.isValid())
            throw ELeitura(QStringLiteral("linha %1: marca de documento inválida").arg(i + 1));
        d.Tipo = c[2];
        d.Momento = TDateTime::FromQDateTime(m);
        docs << d;
    }
    return docs;
}

} // namespace

QString ArquivoBobina(const QString& pasta)
{
    return QDir(pasta).filePath(QStringLiteral("bobina.txt"));
}

QString Marca(int coo, const QString& tipo, TDateTime momento)
{
    return cMarcaPropria + cMarca + Z(coo, 6) + QLatin1Char('|') + tipo + QLatin1Char('|') + Momento(momento);
}

void ConfereBobina(const QByteArray& conteudo)
{
    LeBobina(conteudo);
}

void Imprime(const QString& pasta, const QStringList& linhas)
{
    if (!linhas.isEmpty()) {
        QFile f(ArquivoBobina(pasta));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            throw EFscECF(QStringLiteral("Não foi possível gravar a bobina do ECF virtual: %1").arg(f.fileName()));
        QString texto;
        for (QString l : linhas) {
            if (l.startsWith(cMarcaPropria))
                l.remove(0, 1);
            else if (l.startsWith(cMarca))
                l.prepend(QLatin1Char(' '));
            // One printed line is one line of the roll.
            l.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            texto += l + QLatin1Char('\n');
        }
        f.write(texto.toUtf8());
    }
}

QList<TDocBobina> Documentos(const QString& pasta)
{
    QFile f(ArquivoBobina(pasta));
    QByteArray bytes;
    if (f.exists()) {
        if (f.size() > cMaxBobina || !f.open(QIODevice::ReadOnly))
            throw EFscECF(QStringLiteral("Não foi possível ler a fita-detalhe do ECF virtual: %1").arg(f.fileName()));
        bytes = f.readAll();
    }
    QList<TDocBobina> docs;
    try {
        docs = LeBobina(bytes);
    } catch (const ELeitura& e) {
        throw EFscECF(QStringLiteral("Fita-detalhe do ECF virtual danificada (%1): %2").arg(f.fileName(), e.Message()));
    }
    return docs;
}

} // namespace ECFVirtual
