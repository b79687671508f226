// tefsim: a TEF payment manager answering the file exchange of the manager folder it serves.
// See README.md for the folder, the state files and the script.

#include "tefsim_pedido.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace tefsim {

// Polls a manager folder for a request file, parses it with lePedido, and leaves a status file and
// then an answer in the response folder. The polling loop hands each finished request to one
// serving routine, which takes a line off the script, checks the required fields, and then
// confirms, refuses or approves. What has to outlive a request sits in small files of the state
// directory (counter, NSU, transactions, script, log) and is read again when needed, so a
// restarted process carries on from there. Order matters: the request is removed before it is
// served, and a transaction is recorded before its answer appears.
struct Transacao {
    QString nsu;
    QString rede;
    // Settlement is accepted only from P and cancellation only from C. A cancellation turns the
    // old row to X and adds a new P row under its own NSU, so the cancellation itself then awaits
    // settlement too.
    QString estado; // P awaiting settlement, C confirmed, D undone, X cancelled
    QString valor;
};

// Serves its folder from a single thread, one request after another. The state files are read,
// changed and written back without a lock, which holds as long as one process uses the state
// directory.
class Gerenciador {
public:
    Gerenciador(const QString& pasta, int familia, const QString& estado)
        : FPasta(pasta)
        , FFamilia(familia)
        , FEstado(estado)
    {
        // The state directory has to exist before anything is logged or saved, since QFile creates
        // files but not the folders above them.
        QDir().mkpath(FEstado);
        // pastaReq() returns an existing folder whatever its case, so a folder called REQ is
        // reused here and no second one is made beside it.
        QDir().mkpath(pastaReq());
        QDir().mkpath(pastaResp());
        const QString f = config(QStringLiteral("familia"));
        // The config entry wins over the family derived from the program's name. Text that is not
        // a number gives 0, which the checks treat like every family other than 1.
        if (!f.isEmpty())
            FFamilia = f.toInt();
    }

    [[noreturn]] void roda()
    {
        for (;;) {
            // A manager whose folder is gone has nothing left to serve (tests remove theirs).
            if (!QFileInfo::exists(FPasta))
                _exit(0);
            // The listing is searched without regard to case, so INTPOS.001 and IntPos.001 are
            // both found on a file system that tells them apart.
            const QString req = achaSemCaixa(pastaReq(), QStringLiteral("IntPos.001"));
            if (!req.isEmpty()) {
                QFile f(req);
                if (f.open(QIODevice::ReadOnly)) {
                    const QByteArray bytes = f.readAll();
                    f.close();
                    const Pedido p = lePedido(bytes);
                    // A request still being written waits for its end line.
                    if (p.completo) {
                        // Removed before serving, so that a request which makes the process exit
                        // on purpose is not found again by the next start.
                        QFile::remove(req);
                        atende(bytes, p);
                        // Goes straight back to the folder, skipping the pause; an incomplete or
                        // absent request falls through to the sleep and is read afresh on the next
                        // turn.
                        continue;
                    }
                }
            }
            QThread::msleep(2);
        }
    }

private:
    QString FPasta;
    int FFamilia;
    QString FEstado;

    QString pastaReq() const { return subpasta(QStringLiteral("Req")); }
    QString pastaResp() const { return subpasta(QStringLiteral("Resp")); }
    QString subpasta(const QString& nome) const
    {
        const QString achada = achaSemCaixa(FPasta, nome);
        return achada.isEmpty() ? QDir(FPasta).filePath(nome) : achada;
    }
    // Lists the folder on each call and compares the names of files and subfolders alike. If two
    // differ only in case, the first listed is returned; an empty string means no match or no such
    // folder.
    static QString achaSemCaixa(const QString& pasta, const QString& nome)
    {
        const QDir d(pasta);
        for (const QString& e : d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (e.compare(nome, Qt::CaseInsensitive) == 0)
                return d.filePath(e);
        return QString();
    }
    QString arquivoEstado(const QString& nome) const { return QDir(FEstado).filePath(nome); }
    // A missing file reads the same as an empty one. The callers rely on this for a fresh state
    // directory: the counters start from 0, and there is no script, no config and no transaction.
    QByteArray le(const QString& nome) const
    {
        QFile f(arquivoEstado(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the whole file by writing a .tmp beside it and renaming that, so the final name
    // does not show contents still being written. The old file is removed first because
    // QFile::rename refuses an existing target.
    void grava(const QString& nome, const QByteArray& dados) const
    {
        QFile f(arquivoEstado(nome) + QStringLiteral(".tmp"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(dados);
            f.close();
            QFile::remove(arquivoEstado(nome));
            QFile::rename(f.fileName(), arquivoEstado(nome));
        }
    }
    void anexa(const QString& nome, const QByteArray& dados) const
    {
        QFile f(arquivoEstado(nome));
        if (f.open(QIODevice::Append))
            f.write(dados);
    }
    void log(const QString& linha) const
    {
        anexa(QStringLiteral("tefsim.log"),
            (QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz ")) + linha + QLatin1Char('\n'))
                .toLatin1());
    }
    // The first matching line wins. The value is everything after the first equals sign, trimmed
    // at both ends, so "familia = 2" gives "2" and a carriage return at the end does no harm. A
    // line that begins with the sign is skipped.
    QString config(const QString& chave) const
    {
        for (const QByteArray& l : le(QStringLiteral("config")).split('\n')) {
            const int i = l.indexOf('=');
            if (i > 0 && QString::fromLatin1(l.left(i)).trimmed() == chave)
                return QString::fromLatin1(l.mid(i + 1)).trimmed();
        }
        return QString();
    }

    // The first script line for this operation ("*" matches any), taken off the script.
    QHash<QString, QString> roteiro(const QString& operacao)
    {
        QHash<QString, QString> r;
        QList<QByteArray> linhas = le(QStringLiteral("roteiro")).split('\n');
        for (int i = 0; i < linhas.size(); ++i) {
            const QString l = QString::fromUtf8(linhas.at(i)).trimmed();
            if (l.isEmpty() || l.startsWith(QLatin1Char('#')))
                continue;
            const QString op = l.section(QLatin1Char(' '), 0, 0);
            if (op != operacao && op != QLatin1String("*"))
                continue;
            // For "CRT recusa=SEM SALDO;sem028" the operation is CRT and the options are recusa
            // with "SEM SALDO" and sem028 with no value. Options without a value must therefore be
            // tested with contains(). Keys are trimmed, while inner spaces of values are kept.
            for (const QString& par : l.section(QLatin1Char(' '), 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const int k = par.indexOf(QLatin1Char('='));
                r.insert(par.left(k < 0 ? par.size() : k).trimmed(), k < 0 ? QString() : par.mid(k + 1));
            }
            // The used line goes and the others are written back as they were, so one line shapes
            // one request. Leaving the loop at once keeps a second matching line for the next
            // request.
            linhas.removeAt(i);
            grava(QStringLiteral("roteiro"), linhas.join('\n'));
            break;
        }
        return r;
    }

    QList<Transacao> transacoes() const
    {
        QList<Transacao> t;
        for (const QByteArray& l : le(QStringLiteral("transacoes")).split('\n')) {
            const QStringList c = QString::fromLatin1(l).split(QLatin1Char(';'));
            // The empty piece after the last line break has one part and is dropped here. So is
            // any line without exactly four parts, which also means that it disappears from the
            // file at the next save; a semicolon inside a field would cause this.
            if (c.size() == 4)
                t.append({ c[0], c[1], c[2], c[3] });
        }
        return t;
    }
    void gravaTransacoes(const QList<Transacao>& t) const
    {
        QByteArray d;
        for (const Transacao& x : t)
            d += (x.nsu + ';' + x.rede + ';' + x.estado + ';' + x.valor + '\n').toLatin1();
        grava(QStringLiteral("transacoes"), d);
    }
    // The file holds the last number used, without padding. With no file the first result is
    // "000001", and after 41 it is "000042". Six is a minimum width, so numbers above 999999
    // simply grow longer.
    QString proximoNSU() const
    {
        const qint64 n = QString::fromLatin1(le(QStringLiteral("nsu"))).trimmed().toLongLong() + 1;
        grava(QStringLiteral("nsu"), QByteArray::number(n));
        return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
    }

    void escreveResposta(const QByteArray& dados) const
    {
        // The temporary file is in the response folder itself, which keeps the final rename within
        // one file system and lets the answer appear under its name already complete.
        const QString tmp = QDir(pastaResp()).filePath(QStringLiteral("tefsim.tmp"));
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        f.write(dados);
        f.close();
        // The rename replaces an answer of the same name at once; only one spelled otherwise
        // is removed first.
        const QString destino = QDir(pastaResp()).filePath(QStringLiteral("INTPOS.001"));
        const QString velho = achaSemCaixa(pastaResp(), QStringLiteral("INTPOS.001"));
        if (!velho.isEmpty() && QFileInfo(velho).fileName() != QLatin1String("INTPOS.001"))
            QFile::remove(velho);
        // std::rename is used because on POSIX systems it replaces an existing target in one step,
        // which QFile::rename does not do.
        std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(destino).constData());
    }
    void escreveSTS() const
    {
        QFile f(QDir(pastaResp()).filePath(QStringLiteral("INTPOS.STS")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("000-000 = STS\r\n");
    }

    // Builds one line in the layout lePedido reads: linha(3, 0, "1250") gives "003-000 = 1250",
    // with the value starting at offset 10. The value is substituted last, so a percent sign and
    // digit inside it are not taken for a placeholder.
    static QString linha(int codigo, int sub, const QString& valor)
    {
        return QStringLiteral("%1-%2 = %3")
            .arg(codigo, 3, 10, QLatin1Char('0'))
            .arg(sub, 3, 10, QLatin1Char('0'))
            .arg(valor);
    }

    // What a manager of this family requires of each operation; empty when the request holds it.
    QString falta(const QString& op, const Pedido& p) const
    {
        // Gives an empty string for a field that is present, otherwise its seven-character name
        // such as "003-000", cut from a line built with an empty value.
        auto exige = [&](int c, int s) { return p.acha(c, s) ? QString() : linha(c, s, QString()).left(7); };
        QList<QPair<int, int>> campos { { 1, 0 } };
        // True for 0 and 2 and for any other number that is not 1, so an unknown family follows
        // the 7xx field rules.
        const bool fam02 = FFamilia != 1;
        if (op == QLatin1String("CRT") || op == QLatin1String("CHQ")) {
            campos << std::pair(2, 0) << std::pair(3, 0) << std::pair(4, 0);
            if (fam02)
                campos << std::pair(701, 0) << std::pair(706, 0) << std::pair(716, 0);
            else
                campos << std::pair(210, 84) << std::pair(701, 34);
        } else if (op == QLatin1String("ADM")) {
            if (fam02)
                campos << std::pair(701, 0) << std::pair(706, 0) << std::pair(716, 0);
            else {
                // acha() would be satisfied with one such line, so the occurrences are counted;
                // one or three are refused just like none.
                if (p.conta(210, 84) != 2)
                    return QStringLiteral("210-084 (duas linhas)");
                campos << std::pair(701, 34);
            }
        } else if (op == QLatin1String("CNF") || op == QLatin1String("NCN") || op == QLatin1String("CNC")) {
            // Settlement and cancellation look a transaction up by network (010) and NSU (012), so
            // both have to be there.
            campos << std::pair(10, 0) << std::pair(12, 0);
        } else if (op == QLatin1String("CEL")) {
            campos << std::pair(150, 1) << std::pair(150, 2) << std::pair(210, 36);
        }
        // The fields are tried in the order they were added and the first one absent is reported,
        // so a request lacking several names just one.
        for (const auto& [c, s] : campos) {
            const QString f = exige(c, s);
            if (!f.isEmpty())
                return f;
        }
        // Applies to any operation but CNC that carries an amount, even where none is required.
        // "1250" passes and "12,50" stops at the comma. An empty value passes the digit loop
        // without a turn, hence the separate test after it.
        if (const Campo* v = p.acha(3, 0); v && op != QLatin1String("CNC")) {
            for (QChar ch : v->valor)
                if (!ch.isDigit())
                    return QStringLiteral("003-000 com valor não numérico");
            if (v->valor.isEmpty())
                return QStringLiteral("003-000 vazio");
        }
        return QString();
    }

    // A refusal puts XX in 009 and the reason in 030. It repeats the request's 001 and carries no
    // network or NSU, so it gives the terminal nothing to settle.
    QByteArray recusada(const Pedido& p, const QString& op, const QString& motivo) const
    {
        QStringList l { linha(0, 0, op), linha(1, 0, p.valor(1)), linha(9, 0, QStringLiteral("XX")),
            linha(30, 0, motivo) };
        return (l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
    }

    QStringList recibo(const QHash<QString, QString>& r, const QString& rede, const QString& nsu, const QString& valor,
        const QString& via) const
    {
        if (r.contains(QStringLiteral("recibo")))
            return r.value(QStringLiteral("recibo")).split(QLatin1Char('|'));
        // With linhas=5 the three base lines are followed by "LINHA 4" and "LINHA 5"; with
        // linhas=1 only the heading remains. Zero, or text that is not a number, gives an empty
        // receipt.
        const int n = r.value(QStringLiteral("linhas"), QStringLiteral("3")).toInt();
        QStringList base { QStringLiteral("COMPROVANTE ") + rede + QLatin1Char(' ') + via, QStringLiteral("NSU ") + nsu,
            QStringLiteral("VALOR ") + valor };
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << base.value(i, QStringLiteral("LINHA ") + QString::number(i + 1));
        return out;
    }

    QByteArray aprovada(const Pedido& p, const QString& op, const QHash<QString, QString>& r, const QString& nsu,
        const QString& rede, const QString& valor) const
    {
        auto v = [&](const QString& k, const QString& d) { return r.value(k, d); };
        QStringList l { linha(0, 0, op), linha(1, 0, p.valor(1)) };
        if (p.acha(2, 0))
            l << linha(2, 0, p.valor(2));
        // An operation without an amount, such as an ADM sent without 003, has neither this line
        // nor the amount fields further down.
        if (!valor.isEmpty())
            l << linha(3, 0, valor);
        l << linha(9, 0, r.contains(QStringLiteral("ff")) ? QStringLiteral("FF") : QStringLiteral("0"))
          << linha(10, 0, rede) << linha(11, 0, v(QStringLiteral("codigo"), QStringLiteral("10"))) << linha(12, 0, nsu);
        if (r.contains(QStringLiteral("parcelas")))
            l << linha(18, 0, r.value(QStringLiteral("parcelas")));
        const QDateTime agora = QDateTime::currentDateTime();
        l << linha(22, 0, agora.toString(QStringLiteral("ddMMyyyy")))
          << linha(23, 0, agora.toString(QStringLiteral("hhmmss"))) << linha(27, 0, QStringLiteral("FIN") + nsu);
        const bool sem028 = r.contains(QStringLiteral("sem028"));
        const QString rs = rede, vs = valor;
        if (FFamilia == 1) {
            const QStringList via1 = recibo(r, rs, nsu, vs, QStringLiteral("VIA CLIENTE"));
            const QStringList via2 = recibo(r, rs, nsu, vs, QStringLiteral("VIA ESTABELECIMENTO"));
            if (!sem028) {
                // Family 1 sends both copies as one run of 029 lines, and 028-001 says where the
                // first copy ends. With three lines each, 028-000 is 6, 028-001 is 3 and the lines
                // run from 029-001 to 029-006.
                l << linha(28, 0, QString::number(via1.size() + via2.size()));
                if (!via1.isEmpty())
                    l << linha(28, 1, QString::number(via1.size()));
                int i = 0;
                for (const QString& t : via1 + via2)
                    l << linha(29, ++i, QLatin1Char('"') + t + QLatin1Char('"'));
            }
            if (!valor.isEmpty()) {
                // For an amount of 10000 and desconto=500, 210-081 carries 9500: this family
                // reports the amount with the discount already taken off.
                const qlonglong total = valor.toLongLong();
                const qlonglong desconto = r.value(QStringLiteral("desconto"), QStringLiteral("0")).toLongLong();
                l << linha(200, 0, r.value(QStringLiteral("saque"), QStringLiteral("0")))
                  << linha(210, 81, QString::number(total - desconto));
            }
        } else {
            const QStringList linhas = recibo(r, rs, nsu, vs, QStringLiteral("VIA UNICA"));
            if (!sem028) {
                l << linha(28, 0, QString::number(linhas.size()));
                int i = 0;
                for (const QString& t : linhas)
                    l << linha(29, ++i, QLatin1Char('"') + t + QLatin1Char('"'));
            }
            // Family 2 adds the two copies as separate blocks, each with its own count and with
            // line numbers that restart at 1. The other families of this branch send just the
            // single copy in 028 and 029.
            if (FFamilia == 2 && !sem028) {
                const QStringList cli = recibo(r, rs, nsu, vs, QStringLiteral("VIA CLIENTE"));
                const QStringList est = recibo(r, rs, nsu, vs, QStringLiteral("VIA ESTABELECIMENTO"));
                l << linha(710, 0, QString::number(cli.size()));
                int i = 0;
                for (const QString& t : cli)
                    l << linha(711, ++i, QLatin1Char('"') + t + QLatin1Char('"'));
                l << linha(714, 0, QString::number(est.size()));
                i = 0;
                for (const QString& t : est)
                    l << linha(715, ++i, QLatin1Char('"') + t + QLatin1Char('"'));
            }
            // Here the amount stays whole and the discount goes beside it: 10000 with desconto=500
            // gives 707 = 10000 and 709 = 500, not 9500.
            if (!valor.isEmpty())
                l << linha(707, 0, valor) << linha(708, 0, r.value(QStringLiteral("saque"), QStringLiteral("0")))
                  << linha(709, 0, r.value(QStringLiteral("desconto"), QStringLiteral("0")));
        }
        l << linha(30, 0, v(QStringLiteral("mensagem"), QStringLiteral("TRANSACAO APROVADA")));
        return (l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
    }

    void atende(const QByteArray& bytes, const Pedido& p)
    {
        QElapsedTimer relogio;
        relogio.start();
        const QString op = p.valor(0);
        // The request is numbered and its bytes are saved before the script can end the process,
        // so pedido-0001.txt and its log line exist even for a request that gets no answer.
        const int numero = QString::fromLatin1(le(QStringLiteral("contador"))).trimmed().toInt() + 1;
        grava(QStringLiteral("contador"), QByteArray::number(numero));
        grava(QStringLiteral("pedido-%1.txt").arg(numero, 4, 10, QLatin1Char('0')), bytes);
        log(QStringLiteral("pedido %1 %2 %3").arg(numero).arg(op, p.valor(1)));
        // Taking the line also strikes it from the file, before any of the exits below. A
        // restarted process therefore does not meet the same "morre" line again.
        QHash<QString, QString> r = roteiro(op);
        const QString morre = r.value(QStringLiteral("morre"));
        if (morre == QLatin1String("antes"))
            _exit(3);
        if (r.contains(QStringLiteral("atraso")))
            QThread::msleep(r.value(QStringLiteral("atraso")).toULong());
        if (!r.contains(QStringLiteral("semsts")))
            escreveSTS();
        // At this point the status file is out but no transaction has been read or recorded, so
        // the terminal sees a request accepted and then silence.
        if (morre == QLatin1String("depois"))
            _exit(3);
        // A manager slow to act on a request it has taken: the status file is out, the record
        // and the answer come later.
        if (r.contains(QStringLiteral("lento")))
            QThread::msleep(r.value(QStringLiteral("lento")).toULong());

        QList<Transacao> ts = transacoes();
        // Both NSU and network must match. The pointer goes into ts, so it has to be finished with
        // before the append further down, which may move the elements.
        auto achaTransacao = [&]() -> Transacao* {
            for (Transacao& t : ts)
                if (t.nsu == p.valor(12) && t.rede == p.valor(10))
                    return &t;
            return nullptr;
        };
        // Left empty, it means that no answer file is written. CNF and NCN end that way whether
        // they succeed or not, and their outcome shows only in the transactions and the log.
        QByteArray resposta;
        const QString motivo = falta(op, p);
        if (r.contains(QStringLiteral("forjada"))) {
            // Bytes of the test's own in place of the answer; nothing is recorded as a transaction.
            resposta = le(r.value(QStringLiteral("forjada")));
            resposta.replace("@ID@", p.valor(1).toLatin1());
            log(QStringLiteral("forjada %1 %2").arg(op, r.value(QStringLiteral("forjada"))));
        } else if (!motivo.isEmpty()) {
            log(QStringLiteral("recusado %1: falta %2").arg(op, motivo));
            resposta = recusada(p, op, QStringLiteral("PEDIDO INVALIDO: ") + motivo);
        } else if (op == QLatin1String("CNF") || op == QLatin1String("NCN")) {
            Transacao* t = achaTransacao();
            // Requiring P means a settlement counts once: a second CNF, or an NCN after a CNF, is
            // logged as unknown and leaves the state alone.
            if (!t || t->estado != QLatin1String("P"))
                log(QStringLiteral("recusado %1: transacao desconhecida %2").arg(op, p.valor(12)));
            else {
                t->estado = op == QLatin1String("CNF") ? QStringLiteral("C") : QStringLiteral("D");
                gravaTransacoes(ts);
                log(QStringLiteral("%1 %2 %3").arg(op, t->rede, t->nsu));
            }
        } else if (op == QLatin1String("ATV")) {
            // Stands before the scripted refusal, so "recusa" has no effect on ATV, but after the
            // field check, so a request without 001 is still refused.
            resposta = (QStringList { linha(0, 0, op), linha(1, 0, p.valor(1)), linha(9, 0, QStringLiteral("0")) }.join(
                            QStringLiteral("\r\n"))
                + QStringLiteral("\r\n"))
                           .toLatin1();
        } else if (r.contains(QStringLiteral("recusa"))) {
            log(QStringLiteral("recusado %1: roteiro").arg(op));
            resposta = recusada(p, op, r.value(QStringLiteral("recusa")));
        } else if (op == QLatin1String("CNC") && (!achaTransacao() || achaTransacao()->estado != QLatin1String("C"))) {
            log(QStringLiteral("recusado CNC: transacao desconhecida %1").arg(p.valor(12)));
            resposta = recusada(p, op, QStringLiteral("TRANSACAO NAO ENCONTRADA"));
        } else if ((op == QLatin1String("CRT") || op == QLatin1String("CHQ")) && FFamilia != 1
            && std::any_of(ts.begin(), ts.end(), [](const Transacao& t) { return t.estado == QLatin1String("P"); })) {
            log(QStringLiteral("recusado %1: transacao anterior nao confirmada").arg(op));
            resposta = recusada(p, op, QStringLiteral("CONFIRME A TRANSACAO ANTERIOR"));
        } else {
            // Drawn only once the request has passed every refusal above, so refused requests
            // leave no gap in the numbering.
            const QString nsu = proximoNSU();
            QString rede = r.value(QStringLiteral("rede"), QStringLiteral("REDECARD"));
            QString valor = p.valor(3);
            if (op == QLatin1String("CNC")) {
                Transacao* t = achaTransacao();
                // The original row changes to X, and its amount and network are carried over.
                // Those in the request and in the script are ignored for a cancellation.
                t->estado = QStringLiteral("X");
                valor = t->valor;
                rede = t->rede;
            } else if (op == QLatin1String("CEL"))
                valor = r.value(QStringLiteral("valor"), QStringLiteral("2000"));
            else if (r.contains(QStringLiteral("valor")))
                // A manager that approves another amount than the one asked.
                valor = r.value(QStringLiteral("valor"));
            resposta = aprovada(p, op, r, nsu, rede, valor);
            if (op != QLatin1String("ATV"))
                ts.append({ nsu, rede, QStringLiteral("P"), valor });
            // Saved before the answer goes out. If the script then withholds the answer, the row
            // remains as P, and the next sale in a family other than 1 is refused until it is
            // settled.
            gravaTransacoes(ts);
            log(QStringLiteral("aprovado %1 %2 %3").arg(op, rede, nsu));
        }
        if (r.contains(QStringLiteral("semresposta")))
            resposta.clear();
        if (!resposta.isEmpty()) {
            if (r.contains(QStringLiteral("antiga"))) {
                // An answer to some earlier request first, left until the terminal removes it.
                QByteArray velha = resposta;
                // The stale copy differs from the real answer only in its identifier, so a
                // terminal has to compare 001 to tell them apart.
                velha.replace(("001-000 = " + p.valor(1)).toLatin1(), "001-000 = 999999");
                escreveResposta(velha);
                QElapsedTimer espera;
                espera.start();
                // Waits until the terminal has taken the stale answer away. After 30 seconds the
                // real one is written over it anyway.
                while (!achaSemCaixa(pastaResp(), QStringLiteral("INTPOS.001")).isEmpty() && espera.elapsed() < 30000)
                    QThread::msleep(2);
            }
            escreveResposta(resposta);
        }
        log(QStringLiteral("respondido %1 em %2 us").arg(numero).arg(relogio.nsecsElapsed() / 1000));
        if (morre == QLatin1String("resposta"))
            _exit(3);
    }
};

} // namespace tefsim

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The folder and the family come from the name it was started under (a link named after
    // the manager in the manager's folder), unless a folder is given.
    const QFileInfo proprio(QString::fromLocal8Bit(argv[0]));
    // The path is made absolute but a link is not followed, so it yields the folder holding the
    // link and not the folder of the program it points to.
    const QString pasta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : proprio.absolutePath();
    // The name can only select 1 or 0; family 2 is reached through the config file in the state
    // directory.
    const int familia = proprio.fileName().compare(QLatin1String("ClientSitef.exe"), Qt::CaseInsensitive) == 0 ? 1 : 0;
    QString estado = qEnvironmentVariable("TIVENCO_TEFSIM_DIR");
    if (estado.isEmpty())
        estado = QDir(pasta).filePath(QStringLiteral("tefsim"));
    tefsim::Gerenciador(pasta, familia, estado).roda();
}
