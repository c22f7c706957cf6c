// Names a document gives for files beside it: kept inside the document's folder.
#include "platform/foundation/FolderPath.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(FolderPath, NamesStayInsideTheirFolder)
{
    fmtest::TempDir dir;
    const QString folder = dir.file(QStringLiteral("doc"));
    QDir().mkpath(folder + QStringLiteral("/sub"));
    QFile outside(dir.file(QStringLiteral("outside.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("outside.txt")), folder + QStringLiteral("/out-link")));
    ASSERT_TRUE(QFile::link(dir.path(), folder + QStringLiteral("/up-link")));

    struct Case {
        const char* name;
        const char* expected; // relative to the folder; null: refused
    };
    const Case cases[] = {
        {"Main.qtz", "Main.qtz"},
        {"sub/Thumb.png", "sub/Thumb.png"},
        {"sub/../Main.qtz", "Main.qtz"},
        {"", nullptr},
        {"..", nullptr},
        {"../outside.txt", nullptr},
        {"sub/../../outside.txt", nullptr},
        {"/etc/hostname", nullptr},
        {"out-link", nullptr},
        {"up-link/outside.txt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = fm::fileInFolder(folder, QString::fromUtf8(c.name));
        EXPECT_EQ(path,
            c.expected ? QDir::cleanPath(folder + QLatin1Char('/') + QString::fromUtf8(c.expected))
                       : QString());
    }
    // A folder given with a trailing slash or a relative form reads the same.
    EXPECT_EQ(fm::fileInFolder(folder + QLatin1Char('/'), QStringLiteral("Main.qtz")),
        fm::fileInFolder(folder, QStringLiteral("Main.qtz")));
}

TEST(FolderPath, AFolderNotYetMadeIsOnTheDiskOfItsNearestParent)
{
    fmtest::TempDir dir;
    const long long here = fm::deviceOfPath(dir.path());
    ASSERT_GE(here, 0);
    EXPECT_EQ(fm::deviceOfPath(dir.file(QStringLiteral("not/yet/made"))), here);
    // /proc is its own file system wherever the temporary folder lies.
    EXPECT_NE(fm::deviceOfPath(QStringLiteral("/proc/self")), here);
    EXPECT_EQ(fm::deviceOfPath(QString()), -1);
}
