/*
 * Settles which folder the program works from and finds files below it whatever the case of their
 * names. The folder is the override if set, then TIVENCO_HOME, then the executable's folder.
 * ProgramFile hands it to FindFileNoCase, which walks the relative path one component at a time.
 */
#include "platform/sys/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString gOverride;
}

QString ProgramFolder()
{
    if (!gOverride.isEmpty())
        return gOverride;
    QString env = qEnvironmentVariable("TIVENCO_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    // Without an application object Qt cannot tell the executable's folder, so the current one
    // serves.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void SetProgramFolder(const QString& folder)
{
    gOverride = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString FindFileNoCase(const QString& folder, const QString& relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = QDir::cleanPath(folder);
    bool exists = QFileInfo(path).isDir();
    for (const QString& part : parts) {
        // The root already ends with its separator.
        QString next = (path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/')) + part;
        // An exact match wins without listing the folder. After a component that is missing, the
        // rest is appended as written.
        if (exists && !QFileInfo::exists(next)) {
            const QStringList entries
                = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    next = next.left(next.size() - part.size()) + e;
                    break;
                }
            }
        }
        path = next;
        exists = QFileInfo::exists(path);
    }
    return path;
}

QString ProgramFile(const QString& relative)
{
    return FindFileNoCase(ProgramFolder(), relative);
}
