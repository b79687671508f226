/*
 * Cuts a request file into lines and checks them against one of three fixed-column layouts.
 * LePedido fills a Pedido and records whether the line endings were right. Each falha method then
 * runs comum first, which guards the line count and the header, and goes on to its own columns. An
 * empty string means the request passed; any other text is the reason of the first check that
 * failed.
 */
#pragma once
// The benefit client's reading of a request file: its lines and the checks of each layout. A
// pure function over the file's bytes, shared by the simulator and its fuzz target.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace farmaciasim {

struct Pedido {
    QStringList linhas; // without their CR LF
    bool soCrLf = true; // every line ended by CR LF, no stray CR or LF inside

    // ASCII digits only. Empty text fails, so a column cut from beyond the end of a line is
    // refused too.
    static bool Digitos(const QString& t)
    {
        if (t.isEmpty())
            return false;
        for (QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return true;
    }
    QString comum(int nLinhasMin, const char* funcao) const
    {
        if (!soCrLf)
            return QStringLiteral("linhas sem CR LF");
        if (linhas.size() < nLinhasMin)
            return QStringLiteral("linhas faltando");
        const QString l = linhas.value(0);
        // left(4) of a shorter line returns all of it, so "123" would pass as digits; the size
        // check refuses it. In "000113", "0001" is the sequence and "13" the function.
        if (!Digitos(l.left(4)) || l.size() < 6)
            return QStringLiteral("sequencia");
        if (l.mid(4, 2) != QLatin1String(funcao))
            return QStringLiteral("funcao %1 em vez de %2").arg(l.mid(4, 2), QLatin1String(funcao));
        return QString();
    }
    QString falhaTeste() const
    {
        if (QString f = comum(1, "11"); !f.isEmpty())
            return f;
        if (linhas.size() != 1 || linhas.at(0).size() != 6)
            return QStringLiteral("teste de atividade fora do leiaute");
        return QString();
    }
    QString falhaConsulta() const
    {
        if (QString f = comum(1, "12"); !f.isEmpty())
            return f;
        if (linhas.size() != 1 || linhas.at(0).size() != 18)
            return QStringLiteral("consulta fora do leiaute");
        if (!Digitos(linhas.at(0).mid(6, 12)))
            return QStringLiteral("autorizacao nao numerica");
        return QString();
    }
    QString falhaVenda() const
    {
        if (QString f = comum(2, "13"); !f.isEmpty())
            return f;
        const QString l = linhas.at(0);
        if (l.left(4) != QLatin1String("0001"))
            return QStringLiteral("sequencia da venda diferente de 0001");
        // 4 + 2 + 4 + 6 + 12 = 28 characters: with the size fixed, mid(16) is exactly the last 12.
        if (l.size() != 28 || !Digitos(l.mid(6, 4)) || !Digitos(l.mid(10, 6)) || !Digitos(l.mid(16)))
            return QStringLiteral("venda fora do leiaute");
        for (qsizetype i = 1; i < linhas.size(); ++i) {
            const QString m = linhas.at(i);
            if (m.size() != 15 || !Digitos(m))
                return QStringLiteral("medicamento %1 fora do leiaute").arg(i);
        }
        return QString();
    }
};

inline Pedido LePedido(const QByteArray& bytes)
{
    Pedido p;
    // An empty file fails here as well, and ends with no lines at all.
    if (!bytes.endsWith("\r\n"))
        p.soCrLf = false;
    const QList<QByteArray> partes = bytes.split('\n');
    for (qsizetype i = 0; i < partes.size(); ++i) {
        QByteArray l = partes.at(i);
        const bool ultima = i == partes.size() - 1;
        // The piece after the last LF is empty in a well-ended file; otherwise it is an unfinished
        // line, kept as it is because soCrLf is already false.
        if (ultima) {
            if (!l.isEmpty())
                p.linhas << QString::fromLatin1(l);
            break;
        }
        if (!l.endsWith('\r'))
            p.soCrLf = false;
        else
            l.chop(1);
        // The CR of the line ending is gone by now, so "a\r\r\n" is caught here.
        if (l.contains('\r'))
            p.soCrLf = false;
        // Latin-1 gives one character per byte, so the layouts' sizes count bytes.
        p.linhas << QString::fromLatin1(l);
    }
    return p;
}

} // namespace farmaciasim
