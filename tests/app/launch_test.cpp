// The real program's launch, as a person starts it: a file left in the temporary folder
// is gone; a second instance leaves the first one's temporary folder alone, says so and
// exits; a lock left by an instance that died does not keep the next one out.
#include "Fenmoor/Shell/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class Launch : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString data() const { return home.filePath("Videos/org.fenmoor.Fenmoor"); }
    QString temp() const { return home.filePath(".cache/org.fenmoor.Fenmoor/tmp"); }

    void start(QProcess& app)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        env.remove("XDG_VIDEOS_DIR");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SDL_AUDIODRIVER", "dummy");
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(FENMOOR_APP_BINARY), {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }
    void plant(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left over");
    }
    bool projectMade() const
    {
        return !QDir(data() + "/ProjectInfo").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
    }
};

} // namespace

TEST_F(Launch, ASecondInstanceExitsAndTheFirstOnesFilesStay)
{
    auto first = std::make_unique<fm::AppFolders>();
    first->prepare(data(), temp());
    ASSERT_FALSE(first->alreadyRunning());
    plant(temp() + "/imported.jpg");

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("Fenmoor Is Already Running"));
    EXPECT_TRUE(QFileInfo::exists(temp() + "/imported.jpg"));
}

TEST_F(Launch, ALaunchEmptiesTheTemporaryFolderEvenAfterACrash)
{
    for (int run = 0; run < 2; ++run) {
        plant(temp() + "/left-over.m4a");
        QProcess app;
        start(app);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !QFileInfo::exists(temp() + "/left-over.m4a") && projectMade(); }, 20000))
            << "run " << run;
        EXPECT_EQ(app.state(), QProcess::Running);
        app.kill(); // as a crash: the lock file stays behind
        app.waitForFinished(10000);
    }
}
