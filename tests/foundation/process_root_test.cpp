// The test main gives each test process a temporary root of its own.
#include "platform/foundation/TemporaryRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

// Test processes run side by side: each has a temporary root of its own, named with its
// process id, never the application's fallback under the system's temporary folder, which
// every process of the user shares (where one process's export removed another's pieces).
TEST(TestProcess, HasATemporaryRootOfItsOwn)
{
    const QString shared = QDir::tempPath() + QLatin1Char('/') + fm::TemporaryRoot::applicationId()
        + QLatin1Char('-') + QString::number(::geteuid());
    const QString root = fm::TemporaryRoot::path();
    ASSERT_FALSE(root.isEmpty());
    EXPECT_NE(root, shared);
    EXPECT_TRUE(QFileInfo(root).fileName().startsWith(
        QStringLiteral("fenmoor-test-%1-").arg(QCoreApplication::applicationPid())))
        << root.toStdString();
}
