#pragma once
// A small disk of the test's own: a tmpfs mounted on a temporary folder, which a filler file
// fills up as a full data folder would be. Mounting needs the right to mount (tests run as root
// in CI); without it Montado() is false and Motivo() says why, for the test to skip.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

// A mount namespace of this process's own (its children share it): a small disk mounted then is
// seen by them alone. False, with the reason, when it cannot be had.
inline bool MontagensProprias(QString& pMotivo)
{
    static const int erro = [] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return errno;
        return 0;
    }();
    if (erro != 0)
        pMotivo = QStringLiteral("namespace de montagem próprio: ") + QString::fromLocal8Bit(std::strerror(erro));
    return erro == 0;
}

class TDiscoPequeno {
public:
    explicit TDiscoPequeno(qint64 bytes)
    {
        if (!FPasta.isValid()) {
            FMotivo = QStringLiteral("pasta temporária indisponível");
            return;
        }
        const QByteArray opcoes = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tivenco-teste", QFile::encodeName(FPasta.path()).constData(), "tmpfs", 0, opcoes.constData())
            != 0) {
            FMotivo = QStringLiteral("montar um tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        FMontado = true;
    }
    ~TDiscoPequeno()
    {
        if (FMontado)
            ::umount2(QFile::encodeName(FPasta.path()).constData(), MNT_DETACH);
    }
    TDiscoPequeno(const TDiscoPequeno&) = delete;
    TDiscoPequeno& operator=(const TDiscoPequeno&) = delete;

    bool Montado() const { return FMontado; }
    QString Motivo() const { return FMotivo; }
    QString Pasta() const { return FPasta.path(); }

    qint64 Livre() const { return LivreEm(FPasta.path()); }
    static qint64 LivreEm(const QString& pPasta)
    {
        struct statvfs s { };
        if (::statvfs(QFile::encodeName(pPasta).constData(), &s) != 0)
            return -1;
        return qint64(s.f_bavail) * qint64(s.f_frsize);
    }

    // Fills the disk until about pResta bytes are left (0: until the disk refuses a byte more).
    void Enche(qint64 pResta = 0) { EnchePasta(FPasta.path(), pResta); }
    // The same for the disk of a folder, as another process on the machine would.
    static void EnchePasta(const QString& pPasta, qint64 pResta = 0)
    {
        QFile f(QDir(pPasta).filePath(QStringLiteral("enchimento")));
        if (!f.open(QIODevice::Append))
            return;
        const QByteArray bloco(64 * 1024, 'x');
        for (;;) {
            const qint64 falta = LivreEm(pPasta) - pResta;
            if (falta <= 0)
                break;
            if (f.write(bloco.constData(), qMin<qint64>(falta, bloco.size())) <= 0 || !f.flush())
                break;
        }
    }
    // Gives the filler's room back.
    void Libera() { QFile::remove(QDir(FPasta.path()).filePath(QStringLiteral("enchimento"))); }

private:
    QTemporaryDir FPasta;
    bool FMontado = false;
    QString FMotivo;
};
