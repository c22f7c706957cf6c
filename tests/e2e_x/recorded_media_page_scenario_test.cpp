// The real program's Media page on a folder of recordings (support/recorded_media.h:
// Matroska and WebM files written to a pipe, with no length in their header, and
// recordings cut off): the page shows the person's Pictures, which hold them, and makes
// their thumbnails, each through the engine's opening of the file. The program runs on the
// X server, xdotool opens the page as a person does; once every movie has been opened and
// let go (seen by inotify on the folder, the program holding none of them open any more),
// the program still runs, and Ctrl+Q ends it well.
#include "e2e_x/real_program.h"

#include "support/recorded_media.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The names of the files in the watched folder closed since the last call, after being
// read (by any process).
class ClosedFiles {
public:
    explicit ClosedFiles(const QString& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0) {
            ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CLOSE_NOWRITE);
        }
    }
    ~ClosedFiles()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ClosedFiles(const ClosedFiles&) = delete;
    ClosedFiles& operator=(const ClosedFiles&) = delete;
    bool isOpen() const { return fd_ >= 0; }

    QStringList take()
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                return names;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    names << QFile::decodeName(event->name);
                }
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
    }

private:
    int fd_;
};

// Whether the process holds any of the files open.
bool holdsAny(qint64 pid, const QStringList& paths)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (paths.contains(QFile::symLinkTarget(fds.filePath(fd)))) {
            return true;
        }
    }
    return false;
}

TEST(RecordedMediaPage, TheRealProgramMakesTheRecordingsThumbnailsAndEndsWell)
{
    FM_REQUIRE_XSERVER();
    const QString xdo = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdo.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString pictures = home.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    QStringList movies;
    QStringList all;
    for (const fmtest::Recorded& c : fmtest::recordings()) {
        const QString path = fmtest::makeRecording(c, pictures);
        ASSERT_FALSE(path.isEmpty()) << c.label << " could not be made";
        all << QFileInfo(path).canonicalFilePath();
        if (c.video) {
            movies << QFileInfo(path).fileName();
        }
    }
    realprogram::TabPlace place;
    ASSERT_TRUE(realprogram::measureTab(&place));

    ClosedFiles closed(pictures);
    ASSERT_TRUE(closed.isOpen());
    realprogram::Run session(QStringLiteral(FENMOOR_APP_BINARY), xdo, place);
    session.start(home.path());
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    session.openMediaPage();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // Every movie opened for its thumbnail and let go (or the program gone).
    QSet<QString> seen;
    const qint64 pid = session.process().processId();
    const bool settled = fmtest::spinUntil(
        [&] {
            for (const QString& name : closed.take()) {
                seen.insert(name);
            }
            if (session.process().state() == QProcess::NotRunning) {
                return true;
            }
            for (const QString& name : movies) {
                if (!seen.contains(name)) {
                    return false;
                }
            }
            return !holdsAny(pid, all);
        },
        realprogram::kShowMs * 5);
    QStringList unseen;
    for (const QString& name : movies) {
        if (!seen.contains(name)) {
            unseen << name;
        }
    }
    EXPECT_TRUE(settled) << "never opened for a thumbnail: " << unseen.join(u' ').toStdString();
    session.quitAndCheckEnd();
}

} // namespace
