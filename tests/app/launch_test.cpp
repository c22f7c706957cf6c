// The real program's launch, as a person starts it: a file left in the temporary folder
// is gone; a second instance leaves the first one's temporary folder alone, says so and
// exits; a lock left by an instance that died does not keep the next one out; a data
// folder the lock cannot be made in keeps the program from starting, with the reason (a
// full disk told as one, not as a folder to make writable).
#include "Fenmoor/Shell/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Whether the app ended by itself within 20 s; one that did not is killed.
    static bool runsToItsEnd(QProcess& app)
    {
        if (app.waitForFinished(20000)) {
            return true;
        }
        app.kill();
        app.waitForFinished(5000);
        return false;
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

TEST_F(Launch, ADataFolderTheLockCannotBeMadeInKeepsFenmoorFromStarting)
{
    // Read-only for this process: a read-only file system when running as root (which
    // permission bits do not bind), else the folder's own mode.
    ASSERT_TRUE(QDir().mkpath(data()));
    const QByteArray folder = QFile::encodeName(data());
    const bool root = ::getuid() == 0;
    if (root) {
        if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=1m") != 0) {
            GTEST_SKIP() << "running as root without the right to mount a read-only folder";
        }
        plant(data() + "/.tmp/imported.jpg");
        ASSERT_EQ(::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    } else {
        plant(temp() + "/imported.jpg");
        ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    }
    const QString planted = root ? data() + "/.tmp/imported.jpg" : temp() + "/imported.jpg";
    ASSERT_NE(::access(folder.constData(), W_OK), 0);

    QProcess app;
    start(app);
    const bool ended = runsToItsEnd(app);
    const QByteArray said = app.readAllStandardError();
    if (root) {
        ::umount(folder.constData());
    } else {
        ::chmod(folder.constData(), 0755);
    }
    ASSERT_TRUE(ended) << "Fenmoor started without its lock";
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_TRUE(said.contains("Fenmoor Cannot Start")) << said.toStdString();
    EXPECT_TRUE(said.contains(".Fenmoor.lock")) << said.toStdString();
    EXPECT_TRUE(said.contains(root ? "Read-only file system" : "Permission denied")) << said.toStdString();
    if (!root) {
        EXPECT_TRUE(QFileInfo::exists(planted));
        EXPECT_FALSE(projectMade());
    }
}

TEST_F(Launch, AFullDiskIsSaidToBeFullNotReadOnly)
{
    // A small disk of its own at the data folder, filled to the last byte.
    ASSERT_TRUE(QDir().mkpath(data()));
    const QByteArray folder = QFile::encodeName(data());
    if (::getuid() != 0 || ::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "needs the right to mount a small disk";
    }
    {
        QFile filler(data() + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) { }
    }
    ASSERT_EQ(::access(folder.constData(), W_OK), 0);

    QProcess app;
    start(app);
    const bool ended = runsToItsEnd(app);
    const QString said = QString::fromLocal8Bit(app.readAllStandardError());
    const QStringList left = QDir(data()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    ::umount(folder.constData());
    ASSERT_TRUE(ended) << "Fenmoor started without its lock";
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_TRUE(said.contains("Fenmoor Cannot Start")) << said.toStdString();
    EXPECT_TRUE(said.contains("No space left on device")) << said.toStdString();
    EXPECT_TRUE(said.contains("The disk that holds " + data() + " is full")) << said.toStdString();
    EXPECT_FALSE(said.contains("writable")) << said.toStdString();
    EXPECT_EQ(left, QStringList {"filler"}) << "the probe or the lock was left behind";
}
