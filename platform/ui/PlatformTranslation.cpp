/*
 * At most one translator is kept, and gTranslator is set only after its file has loaded, so both
 * functions read it as the installed flag.
 */
#include "platform/ui/PlatformTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
QTranslator* gTranslator = nullptr;
}

bool InstallPlatformTranslation()
{
    if (gTranslator)
        return true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    auto* translator = new QTranslator(app);
    // qtbase holds the widgets' texts.
    if (!translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // gTranslator is still null here, so a later call tries the load again.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    gTranslator = translator;
    return true;
}

void RemovePlatformTranslation()
{
    if (!gTranslator)
        return;
    // Removed before deletion while the pointer is valid; clearing it afterwards lets a later
    // install start afresh.
    QCoreApplication::removeTranslator(gTranslator);
    delete gTranslator;
    gTranslator = nullptr;
}
