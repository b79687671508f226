/*
 * Checks how the program folder is chosen and how a file name is matched, whatever its case, with
 * what is on the disk. The test builds a small temporary tree and changes state shared by the
 * whole process, the environment variable and the chosen folder, so it resets both at the end.
 */
#include "platform/sys/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ProgramFolder, OverridesAndCaseInsensitiveLookup)
{
    QTemporaryDir tmp;
    const QString root = QDir::cleanPath(tmp.path());
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("SAT/CFeVenda")));
    QFile f(root + QStringLiteral("/CONFIG.INI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    // A null array means the variable was not set, which differs from set but empty; the restore
    // at the end depends on it.
    const QByteArray oldHome = qgetenv("TIVENCO_HOME");
    qunsetenv("TIVENCO_HOME");
    EXPECT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath());
    // The slash at the end must be gone from the result.
    qputenv("TIVENCO_HOME", (root + QStringLiteral("/")).toUtf8());
    EXPECT_EQ(ProgramFolder(), root);
    qunsetenv("TIVENCO_HOME");
    SetProgramFolder(root);
    EXPECT_EQ(ProgramFolder(), root);

    EXPECT_EQ(ProgramFile(QStringLiteral("config.ini")), root + QStringLiteral("/CONFIG.INI"));
    // Backslashes separate folders too. SAT and CFeVenda take their case from the disk, while
    // cfe1.xml does not exist and stays as asked.
    EXPECT_EQ(ProgramFile(QStringLiteral("sat\\cfevenda\\cfe1.xml")), root + QStringLiteral("/SAT/CFeVenda/cfe1.xml"));
    EXPECT_EQ(ProgramFile(QStringLiteral("Imagens/fundosys.jpg")), root + QStringLiteral("/Imagens/fundosys.jpg"));
    EXPECT_EQ(FindFileNoCase(root + QStringLiteral("/sat"), QStringLiteral("CFEVENDA")),
        root + QStringLiteral("/sat/CFEVENDA")); // the folder given is taken as written
    // Below the root folder the path keeps one separator.
    EXPECT_EQ(FindFileNoCase(QStringLiteral("/"), QStringLiteral("TMP")), QStringLiteral("/tmp"));
    EXPECT_EQ(
        FindFileNoCase(QStringLiteral("/"), QStringLiteral("nada-aqui/x.ini")), QStringLiteral("/nada-aqui/x.ini"));

    SetProgramFolder(QString());
    if (!oldHome.isNull())
        qputenv("TIVENCO_HOME", oldHome);
}
