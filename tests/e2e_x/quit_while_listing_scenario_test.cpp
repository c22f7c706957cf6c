// Quitting while the Media page lists a big folder ends the program well. The real
// program runs on the X server with a home whose Pictures holds 80,000 photos; xdotool
// opens the Media page as a person does (a click on its tab) and presses Ctrl+Q a moment
// after the page shows, at 0.2 to 2 s over the runs: each run must end with status 0, by
// itself (no signal, no core), and without Qt or a sanitizer saying that a thread
// outlived what it used. The same again while a copy into the folder runs, which the
// page's watch hears and lists again.
//
// Where the tab is comes from the same window made here, at the same screen's size.
#include "e2e_x/real_program.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <unistd.h>
#include <utime.h>

namespace {

constexpr int kPhotos = 80000;
constexpr int kRuns = 20;

// A scratch home whose Pictures holds kPhotos small photos: hard links of a few copies of
// one JPEG, written an hour ago.
class QuitWhileListing : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString pictures;
    QString program = QStringLiteral(FENMOOR_APP_BINARY);
    QString xdo = QStandardPaths::findExecutable(QStringLiteral("xdotool"));

    void SetUp() override
    {
        FM_REQUIRE_XSERVER();
        ASSERT_FALSE(xdo.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(home.isValid());
        pictures = home.filePath(QStringLiteral("Pictures"));
        ASSERT_TRUE(QDir().mkpath(pictures));
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor(70, 120, 180));
        QPainter(&picture).fillRect(QRect(100, 60, 120, 120), QColor(240, 200, 90));
        const QString photo = home.filePath(QStringLiteral("photo.jpg"));
        ASSERT_TRUE(picture.save(photo, "JPEG", 85));
        // A file takes only so many links: a copy of the photo for each 20,000.
        constexpr int kLinksPerCopy = 20000;
        const time_t hourAgo = std::time(nullptr) - 3600;
        const utimbuf stamp {hourAgo, hourAgo};
        QByteArray source;
        for (int i = 0; i < kPhotos; ++i) {
            if (i % kLinksPerCopy == 0) {
                const QString copy = QStringLiteral("%1.%2.jpg").arg(photo).arg(i / kLinksPerCopy);
                source = QFile::encodeName(copy);
                ASSERT_TRUE(QFile::copy(photo, copy));
                ASSERT_EQ(::utime(source.constData(), &stamp), 0);
            }
            const QByteArray link = QFile::encodeName(
                QStringLiteral("%1/IMG_%2.jpg").arg(pictures).arg(i, 6, 10, QLatin1Char('0')));
            ASSERT_EQ(::link(source.constData(), link.constData()), 0) << i;
        }
        ASSERT_TRUE(realprogram::measureTab(&place_));
    }

    // One run: the program started, its Media page opened, Ctrl+Q pressed `delayMs` after
    // the page shows; its end checked.
    void quitAfter(int run, int delayMs)
    {
        SCOPED_TRACE(
            QStringLiteral("run %1, quit %2 ms after the page shows").arg(run).arg(delayMs).toStdString());
        realprogram::Run session(program, xdo, place_);
        session.start(home.path());
        if (HasFatalFailure()) {
            return;
        }
        session.openMediaPage();
        if (HasFatalFailure()) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        session.quitAndCheckEnd();
    }

    // 0.2 s to 2 s over the runs.
    static int delayOf(int run) { return 200 + run * 1800 / (kRuns - 1); }

private:
    realprogram::TabPlace place_;
};

} // namespace

TEST_F(QuitWhileListing, TheProgramEndsWellAtEveryMomentOfTheListing)
{
    for (int run = 0; run < kRuns && !HasFatalFailure(); ++run) {
        quitAfter(run, delayOf(run));
    }
}

TEST_F(QuitWhileListing, TheProgramEndsWellWhileACopyIntoTheFolderRuns)
{
    // A slow copy, file after file, as a person's copy from a camera goes: the page's
    // watch hears each new file and lists the folder again, and looks again at the files
    // still being written.
    struct Copy {
        std::atomic<bool> stop {false};
        std::thread thread;
        ~Copy()
        {
            stop = true;
            if (thread.joinable()) {
                thread.join();
            }
        }
    } copy;
    copy.thread = std::thread([&stop = copy.stop, folder = QFile::encodeName(pictures)] {
        const QByteArray chunk(16 << 10, '\x5a');
        for (int n = 0; !stop.load(); ++n) {
            const QByteArray name = folder + "/copy_" + QByteArray::number(n) + ".jpg";
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) {
                return;
            }
            for (int i = 0; i < 16 && !stop.load(); ++i) {
                (void)!::write(fd, chunk.constData(), static_cast<size_t>(chunk.size()));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ::close(fd);
        }
    });
    for (int run = 0; run < kRuns && !HasFatalFailure(); ++run) {
        quitAfter(run, delayOf(run));
    }
}
