// farmaciasim: a VidaLink benefit client answering the terminal's request files. See README.md
// for the folders, the state files and the script.

#include "farmaciasim_pedido.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>
#include <unistd.h>

namespace farmaciasim {

// Answers requests from one endless, single-threaded loop: roda polls the request folder for three
// file names, and atende handles a complete file. It numbers the request, keeps a copy, takes the
// next matching event from the script and lets teste, consulta or venda build the answer lines,
// which escreve puts in the answer folder under the same name. What must be remembered lives in
// files of the state folder, read again at each use, so the script can change while the client
// runs and recorded sales outlive a restart. Order matters: consulta accepts only the sequence
// that teste stored last, and venda refuses an authorisation already recorded as sold.
struct Medicamento {
    QString ean;
    int qtd = 0;
    QHash<QString, QString> valores; // medio, venda, vista, receber, subsidio, reembolso (cents); repos, vidalink
};

// Gathered from the script lines that carry the same number. A field the script leaves out is
// answered as blanks, or as zeros where it is numeric.
struct Autorizacao {
    QString numero;
    QHash<QString, QString> dados; // cnpj, plano, conveniado, nome, tipo
    QList<Medicamento> medicamentos;
    QString comprovante;
};

// windows-1252 uses one byte per character, so the fixed columns built from text keep their width
// in the file.
QByteArray Ansi(const QString& t)
{
    QStringEncoder e("windows-1252");
    return e.encode(t);
}

QString DeAnsi(const QByteArray& b)
{
    QStringDecoder d("windows-1252");
    return d.decode(b);
}

// A text to its width: cut, or padded with blanks on the right.
QString Largura(const QString& t, int n)
{
    return t.left(n).leftJustified(n, QLatin1Char(' '));
}

// Right-aligned in n places with zeros, keeping the last characters when the text is longer: in
// four places "7" becomes "0007" and "12345" becomes "2345".
QString Numero(const QString& t, int n)
{
    return t.right(n).rightJustified(n, QLatin1Char('0'));
}

class Cliente {
public:
    // The folders are created here because roda takes a missing request folder as the signal to
    // end.
    Cliente(const QString& envio, const QString& resposta, const QString& estado)
        : FEnvio(envio)
        , FResposta(resposta)
        , FEstado(estado)
    {
        QDir().mkpath(FEstado);
        QDir().mkpath(FEnvio);
        QDir().mkpath(FResposta);
    }

    // Leaves only through _exit, here or in atende, so no destructors run at the end.
    [[noreturn]] void roda()
    {
        for (;;) {
            // A client whose folders are gone has nothing left to serve (tests remove theirs).
            if (!QFileInfo::exists(FEnvio))
                _exit(0);
            bool atendeu = false;
            // The activity test comes first because a query needs the sequence it stores; with
            // both files waiting, this order lets the query pass.
            for (const char* nome : { "TesteDeAtividade.txt", "Consulta.txt", "Venda.txt" }) {
                const QString caminho = QDir(FEnvio).filePath(QLatin1String(nome));
                QFile f(caminho);
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray bytes = f.readAll();
                f.close();
                // A request is complete once its last line has its CR LF.
                if (!bytes.endsWith("\r\n"))
                    continue;
                // Removed before it is answered, so the same request isn't served twice and the
                // name is free for the next one.
                QFile::remove(caminho);
                atende(QLatin1String(nome), bytes);
                atendeu = true;
            }
            // Pauses only after a pass that found nothing, so waiting requests are taken without
            // delay.
            if (!atendeu)
                QThread::msleep(2);
        }
    }

private:
    QString FEnvio, FResposta, FEstado;

    QString estado(const QString& nome) const { return QDir(FEstado).filePath(nome); }
    // A missing file reads as empty, which the callers take as no state yet.
    QByteArray le(const QString& nome) const
    {
        QFile f(estado(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void anexa(const QString& nome, const QString& linha) const
    {
        QFile f(estado(nome));
        if (f.open(QIODevice::Append))
            f.write(linha.toUtf8() + '\n');
    }
    void grava(const QString& nome, const QByteArray& bytes) const
    {
        QFile f(estado(nome));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
    void log(const QString& linha) const { anexa(QStringLiteral("farmaciasim.log"), linha); }
    // The counter is kept in a file, so numbering goes on after a restart. A missing or
    // non-numeric one counts as 0, which makes the first request number 1.
    int proximoNumero()
    {
        const int n = le(QStringLiteral("contador")).trimmed().toInt() + 1;
        QFile f(estado(QStringLiteral("contador")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QByteArray::number(n));
        return n;
    }

    // The script: definitions stay, the lines for coming requests are taken off once used.
    QHash<QString, Autorizacao> autorizacoes() const
    {
        // Indexing by number creates the entry on first mention, so the lines of one authorisation
        // may come in any order. Lines for coming requests match none of the three kinds and are
        // passed over.
        QHash<QString, Autorizacao> r;
        for (const QString& linha : QString::fromUtf8(le(QStringLiteral("roteiro"))).split(QLatin1Char('\n'))) {
            const QStringList p = linha.trimmed().split(QLatin1Char(' '));
            if (p.size() < 2)
                continue;
            const QString tipo = p.at(0);
            const QString num = p.at(1);
            if (tipo == QLatin1String("autorizacao")) {
                r[num].numero = num;
                r[num].dados = chaves(linha.section(QLatin1Char(' '), 2));
            } else if (tipo == QLatin1String("medicamento") && p.size() >= 3) {
                Medicamento m;
                m.ean = p.at(2);
                m.valores = chaves(linha.section(QLatin1Char(' '), 3));
                // A medicine without qtd is authorised for one unit.
                m.qtd = m.valores.value(QStringLiteral("qtd"), QStringLiteral("1")).toInt();
                r[num].medicamentos << m;
            } else if (tipo == QLatin1String("comprovante"))
                r[num].comprovante = linha.section(QLatin1Char(' '), 2);
        }
        return r;
    }
    // Splits "recusa=SEM SALDO;lento=50" into recusa with "SEM SALDO" and lento with "50". A bare
    // word such as "morre" gets an empty value, so it must be tested with contains. Only the first
    // equals sign separates, so a value may hold others; names are trimmed, values are not.
    static QHash<QString, QString> chaves(const QString& texto)
    {
        QHash<QString, QString> r;
        for (const QString& par : texto.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype i = par.indexOf(QLatin1Char('='));
            if (i < 0)
                r.insert(par.trimmed(), QString());
            else
                r.insert(par.left(i).trimmed(), par.mid(i + 1));
        }
        return r;
    }
    // Takes the first line that starts with the operation or with "*", and rewrites the script
    // without it. Given "CONSULTA atraso=200" and then "* morre", a TESTE skips the first line and
    // takes the second, and the next CONSULTA still finds its own. No match gives an empty table,
    // meaning normal behaviour.
    QHash<QString, QString> evento(const QString& op)
    {
        QStringList linhas = QString::fromUtf8(le(QStringLiteral("roteiro"))).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < linhas.size(); ++i) {
            const QString l = linhas.at(i).trimmed();
            const QString cab = l.section(QLatin1Char(' '), 0, 0);
            if (cab != op && cab != QLatin1String("*"))
                continue;
            linhas.removeAt(i);
            QFile f(estado(QStringLiteral("roteiro")));
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(linhas.join(QLatin1Char('\n')).toUtf8());
            return chaves(l.section(QLatin1Char(' '), 1));
        }
        return {};
    }

    // 48 columns: sequence 4, function 2, result code 2 and message 40, longer messages being cut.
    QString cabecalho(const QString& seq, const QString& funcao, const QString& codigo, const QString& msg) const
    {
        return Numero(seq, 4) + Largura(funcao, 2) + Largura(codigo, 2) + Largura(msg, 40);
    }

    // The copy is saved and the event taken before the request is parsed, so the script acts on
    // malformed requests as well.
    void atende(const QString& nome, const QByteArray& bytes)
    {
        QElapsedTimer relogio;
        relogio.start();
        const int numero = proximoNumero();
        {
            QFile f(estado(QStringLiteral("pedido-%1.txt").arg(numero, 4, 10, QLatin1Char('0'))));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
        const QString op = nome == QLatin1String("TesteDeAtividade.txt") ? QStringLiteral("TESTE")
            : nome == QLatin1String("Consulta.txt")                      ? QStringLiteral("CONSULTA")
                                                                         : QStringLiteral("VENDA");
        log(QStringLiteral("pedido %1 %2").arg(numero).arg(op));
        const QHash<QString, QString> ev = evento(op);
        // By now the request file is gone and the event used up, so a client started again doesn't
        // stop on the same request.
        if (ev.contains(QStringLiteral("morre")))
            _exit(3);
        // Sleeps in the only thread, so other requests wait as well.
        if (ev.contains(QStringLiteral("atraso")))
            QThread::msleep(ev.value(QStringLiteral("atraso")).toULong());
        const Pedido p = LePedido(bytes);
        QStringList resposta;
        QString motivo;
        if (op == QLatin1String("TESTE"))
            resposta = teste(p, ev, motivo);
        else if (op == QLatin1String("CONSULTA"))
            resposta = consulta(p, ev, motivo);
        else
            resposta = venda(p, ev, motivo);
        // The answer carries just a short message; the detailed reason goes to the log.
        if (!motivo.isEmpty())
            log(QStringLiteral("recusado %1: %2").arg(op, motivo));
        // Cleared after the operation has run, so its effects stay: a sale left unanswered is
        // still recorded, and repeating it is refused as already used.
        if (ev.contains(QStringLiteral("semresposta")))
            resposta.clear();
        if (!resposta.isEmpty()) {
            // Overwrites the first four columns of the header, so "sequencia=7" sends 0007
            // whatever the request carried.
            if (ev.contains(QStringLiteral("sequencia")))
                resposta[0].replace(0, 4, Numero(ev.value(QStringLiteral("sequencia")), 4));
            escreve(nome, Ansi(resposta.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                ev.value(QStringLiteral("lento")).toInt());
        }
        // The time includes the scripted delay and any slow writing.
        log(QStringLiteral("respondido %1 %2 em %3 us").arg(numero).arg(op).arg(relogio.nsecsElapsed() / 1000));
    }

    // msg goes to the terminal in a header with code NK, while porque is passed back through
    // motivo for the log.
    QStringList recusa(
        const QString& seq, const QString& funcao, const QString& msg, QString& motivo, const QString& porque)
    {
        motivo = porque;
        return { cabecalho(seq, funcao, QStringLiteral("NK"), msg) };
    }

    QStringList teste(const Pedido& p, const QHash<QString, QString>& ev, QString& motivo)
    {
        const QString seq = p.linhas.value(0).left(4);
        if (const QString f = p.falhaTeste(); !f.isEmpty())
            return recusa(seq, QStringLiteral("11"), QStringLiteral("PEDIDO INVALIDO"), motivo, f);
        // Stored even if the script refuses the test just below; a malformed test leaves the
        // earlier sequence in place.
        grava(QStringLiteral("sequencia"), seq.toUtf8());
        if (ev.contains(QStringLiteral("recusa")))
            return recusa(
                seq, QStringLiteral("11"), ev.value(QStringLiteral("recusa")), motivo, QStringLiteral("roteiro"));
        return { cabecalho(seq, QStringLiteral("11"), QStringLiteral("OK"), QStringLiteral("SERVIDOR ATIVO")) };
    }

    QStringList consulta(const Pedido& p, const QHash<QString, QString>& ev, QString& motivo)
    {
        const QString seq = p.linhas.value(0).left(4);
        if (const QString f = p.falhaConsulta(); !f.isEmpty())
            return recusa(seq, QStringLiteral("12"), QStringLiteral("PEDIDO INVALIDO"), motivo, f);
        // The stored sequence isn't used up, so several queries may follow one activity test.
        if (seq != QString::fromUtf8(le(QStringLiteral("sequencia"))))
            return recusa(seq, QStringLiteral("12"), QStringLiteral("SEQUENCIA INVALIDA"), motivo,
                QStringLiteral("sequencia %1 sem teste de atividade").arg(seq));
        // Skips the four-digit sequence and two more characters: in "000712123456789012" the
        // authorisation is 123456789012.
        const QString aut = p.linhas.value(0).mid(6, 12);
        if (ev.contains(QStringLiteral("recusa")))
            return recusa(
                seq, QStringLiteral("12"), ev.value(QStringLiteral("recusa")), motivo, QStringLiteral("roteiro"));
        const QHash<QString, Autorizacao> auts = autorizacoes();
        if (!auts.contains(aut))
            return recusa(seq, QStringLiteral("12"), QStringLiteral("AUTORIZACAO NAO ENCONTRADA"), motivo,
                QStringLiteral("autorizacao %1 desconhecida").arg(aut));
        // value() returns a temporary; binding it to a const reference keeps it alive until the
        // method ends.
        const Autorizacao& a = auts.value(aut);
        auto d = [&](const char* k) { return a.dados.value(QLatin1String(k)); };
        // The first line is 153 columns: the 48 of the header, then 12, 14, 8, 30, 40 and 1. A
        // type left out of the script becomes "1".
        QStringList r { cabecalho(seq, QStringLiteral("12"), QStringLiteral("OK"), QStringLiteral("AUTORIZACAO OK"))
            + Largura(aut, 12) + Numero(d("cnpj"), 14) + Largura(d("plano"), 8) + Largura(d("conveniado"), 30)
            + Largura(d("nome"), 40) + Largura(d("tipo").isEmpty() ? QStringLiteral("1") : d("tipo"), 1) };
        for (const Medicamento& m : a.medicamentos) {
            auto v = [&](const char* k, int n) {
                return Numero(m.valores.value(QLatin1String(k), QStringLiteral("0")), n);
            };
            // 67 columns per medicine: 13 for the EAN, 2 for the quantity, six amounts of 7 and
            // two fields of 5. Amounts are in cents, so 12.34 is scripted as 1234 and sent as
            // 0001234.
            r << Numero(m.ean, 13) + Numero(QString::number(m.qtd), 2) + v("medio", 7) + v("venda", 7) + v("vista", 7)
                    + v("receber", 7) + v("subsidio", 7) + v("reembolso", 7) + v("repos", 5) + v("vidalink", 5);
        }
        return r;
    }

    QStringList venda(const Pedido& p, const QHash<QString, QString>& ev, QString& motivo)
    {
        const QString seq = p.linhas.value(0).left(4);
        if (const QString f = p.falhaVenda(); !f.isEmpty())
            return recusa(seq, QStringLiteral("13"), QStringLiteral("PEDIDO INVALIDO"), motivo, f);
        // In "0007130001000123123456789012" the ecf is 0001, the cupom 000123 and the rest is the
        // authorisation. Unlike in consulta, the sequence is echoed but not compared with the
        // stored one.
        const QString ecf = p.linhas.value(0).mid(6, 4);
        const QString cupom = p.linhas.value(0).mid(10, 6);
        const QString aut = p.linhas.value(0).mid(16);
        if (ev.contains(QStringLiteral("recusa")))
            return recusa(
                seq, QStringLiteral("13"), ev.value(QStringLiteral("recusa")), motivo, QStringLiteral("roteiro"));
        const QHash<QString, Autorizacao> auts = autorizacoes();
        if (!auts.contains(aut))
            return recusa(seq, QStringLiteral("13"), QStringLiteral("AUTORIZACAO NAO ENCONTRADA"), motivo,
                QStringLiteral("autorizacao %1 desconhecida").arg(aut));
        // The first field of a recorded sale is its authorisation, so one sale uses it up whatever
        // its items were.
        for (const QString& l : QString::fromUtf8(le(QStringLiteral("vendas"))).split(QLatin1Char('\n')))
            if (l.section(QLatin1Char(';'), 0, 0) == aut)
                return recusa(seq, QStringLiteral("13"), QStringLiteral("AUTORIZACAO JA UTILIZADA"), motivo,
                    QStringLiteral("autorizacao %1 ja informada").arg(aut));
        const Autorizacao& a = auts.value(aut);
        // All items are checked before anything is recorded, so a refused sale leaves the
        // authorisation usable.
        for (qsizetype i = 1; i < p.linhas.size(); ++i) {
            // The last two characters are the quantity and the rest is the EAN: "789123456789403"
            // asks for 3 units of 7891234567894. The EAN is compared as text with the one in the
            // script.
            const QString ean = p.linhas.at(i).left(p.linhas.at(i).size() - 2);
            const int qtd = p.linhas.at(i).right(2).toInt();
            const auto m = std::find_if(
                a.medicamentos.begin(), a.medicamentos.end(), [&](const Medicamento& x) { return x.ean == ean; });
            if (m == a.medicamentos.end())
                return recusa(seq, QStringLiteral("13"), QStringLiteral("PRODUTO NAO AUTORIZADO"), motivo,
                    QStringLiteral("EAN %1 fora da autorizacao").arg(ean));
            if (qtd > m->qtd)
                return recusa(seq, QStringLiteral("13"), QStringLiteral("QUANTIDADE NAO AUTORIZADA"), motivo,
                    QStringLiteral("EAN %1 quantidade %2 acima de %3").arg(ean).arg(qtd).arg(m->qtd));
        }
        anexa(QStringLiteral("vendas"), aut + QLatin1Char(';') + ecf + QLatin1Char(';') + cupom);
        log(QStringLiteral("venda %1 %2 %3").arg(aut, ecf, cupom));
        const QString comprovante
            = a.comprovante.isEmpty() ? QStringLiteral("COMPROVANTE VIDALINK@AUTORIZACAO ") + aut : a.comprovante;
        return { cabecalho(seq, QStringLiteral("13"), QStringLiteral("OK"), QStringLiteral("VENDA CONFIRMADA")),
            comprovante };
    }

    // Whole under another name and renamed; a slow answer is written straight in pieces instead.
    void escreve(const QString& nome, const QByteArray& bytes, int lentoMs)
    {
        const QString destino = QDir(FResposta).filePath(nome);
        if (lentoMs > 0) {
            QFile f(destino);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return;
            // Flushing after each piece of 16 bytes lets a reader meet a half-written answer. With
            // 50 bytes and lento=100 there are four writes and about 400 ms.
            for (qsizetype i = 0; i < bytes.size(); i += 16) {
                f.write(bytes.mid(i, 16));
                f.flush();
                QThread::msleep(ulong(lentoMs));
            }
            return;
        }
        const QString tmp = destino + QStringLiteral(".tmp");
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        f.write(bytes);
        // Closing writes out what is still buffered, so the file is whole before it gets its final
        // name.
        f.close();
        // QFile::rename doesn't replace an existing file, so an old answer has to go first.
        QFile::remove(destino);
        QFile::rename(tmp, destino);
    }
};

} // namespace farmaciasim

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Taken from argv[0], so the default folders depend on how the program was started.
    const QString base = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
    const QString envio
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir(base).filePath(QStringLiteral("PDV01/ENVIO"));
    const QString resposta
        = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir(base).filePath(QStringLiteral("PDV01/RESPOSTA"));
    QString estado = qEnvironmentVariable("TIVENCO_FARMACIASIM_DIR");
    if (estado.isEmpty())
        estado = QDir(base).filePath(QStringLiteral("farmaciasim"));
    // roda doesn't return, so nothing placed after this call would run.
    farmaciasim::Cliente(envio, resposta, estado).roda();
}
