// Quitting while the Media page lists a big folder ends the program well. The real
// program runs on the X server with a home whose Pictures holds 80,000 photos; xdotool
// opens the Media page as a person does (a click on its tab) and presses Ctrl+Q a moment
// after the page shows, at 0.2 to 2 s over the runs: each run must end with status 0, by
// itself (no signal, no core), and without Qt or a sanitizer saying that a thread
// outlived what it used. The same again while a copy into the folder runs, which the
// page's watch hears and lists again.
//
// Where the tab is comes from the same window made here, at the same screen's size.
#include "support/widgets/show_window.h"
#include "support/widgets/widget_test_support.h"

#include "Fenmoor/Media/UniversalMediaViewController.h"
#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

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
// Generous bounds for a loaded machine: they only end a run that hangs.
constexpr int kStartMs = 120000;
constexpr int kShowMs = 60000;
constexpr int kEndMs = 120000;

// What the real program's window shows where, as this process's own window has it at the
// same screen's size.
struct TabPlace {
    QSize window;
    QPoint click; // the Media tab's button, in the window
    QRect tab; // the Media tab (button and title), in the window
};

bool measureTab(TabPlace* place)
{
    QTemporaryDir scratch;
    fmtest::ShowWindow show(scratch.path());
    if (!scratch.isValid() || !show.launch() || !QTest::qWaitForWindowExposed(&show.window())) {
        return false;
    }
    auto* panel = qobject_cast<UniversalMediaViewController*>(show.window().mediaPanel());
    if (!panel) {
        return false;
    }
    MainWndController& window = show.window();
    QWidget* back = panel->tabBack(UniversalMediaViewController::MediaBrowser);
    QToolButton* button = panel->tabButton(UniversalMediaViewController::MediaBrowser);
    place->window = window.size();
    place->click = button->mapTo(&window, button->rect().center());
    place->tab = QRect(back->mapTo(&window, QPoint(0, 0)), back->size());
    return true;
}

// Whether the Media tab shows as the chosen one at `tab` (screen coordinates): its title
// and glyph in the chosen colour.
bool tabShownChosen(const QRect& tab)
{
    const QImage seen = QGuiApplication::primaryScreen()
                            ->grabWindow(0, tab.x(), tab.y(), tab.width(), tab.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    const QColor chosen = UniversalMediaViewController::chosenLabelColour();
    int near = 0;
    for (int y = 0; y < seen.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(seen.constScanLine(y));
        for (int x = 0; x < seen.width(); ++x) {
            near += std::abs(qRed(line[x]) - chosen.red()) < 24
                    && std::abs(qGreen(line[x]) - chosen.green()) < 24
                    && std::abs(qBlue(line[x]) - chosen.blue()) < 24
                ? 1
                : 0;
        }
    }
    return near >= 12;
}

// Runs xdotool with `args`: whether it did, and its output, trimmed, in *out.
bool xdotool(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess run;
    run.start(program, args);
    if (!run.waitForFinished(30000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        run.kill();
        run.waitForFinished(5000);
        return false;
    }
    if (out) {
        *out = QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    }
    return true;
}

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
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("run"))));
        ASSERT_TRUE(QFile::setPermissions(
            home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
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
        ASSERT_TRUE(measureTab(&place_));
    }

    // One run: the program started, its Media page opened, Ctrl+Q pressed `delayMs` after
    // the page shows; its end checked.
    void quitAfter(int run, int delayMs)
    {
        SCOPED_TRACE(
            QStringLiteral("run %1, quit %2 ms after the page shows").arg(run).arg(delayMs).toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.remove(QStringLiteral("XDG_PICTURES_DIR"));
        env.remove(QStringLiteral("XDG_VIDEOS_DIR"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(program, {});
        ASSERT_TRUE(app.waitForStarted(kStartMs)) << app.errorString().toStdString();
        const QString pid = QString::number(app.processId());
        // The program ends with the test whatever happens to the run.
        struct Ended {
            QProcess& app;
            ~Ended()
            {
                if (app.state() != QProcess::NotRunning) {
                    app.kill();
                    app.waitForFinished(10000);
                }
            }
        } ended {app};

        QString window;
        ASSERT_TRUE(fmtest::spinUntil(
            [&] {
                QString found;
                window = xdotool(xdo, {"search", "--all", "--pid", pid, "--name", " - Fenmoor$"}, &found)
                    ? found.section('\n', 0, 0)
                    : QString();
                return !window.isEmpty() || app.state() == QProcess::NotRunning;
            },
            kStartMs));
        ASSERT_FALSE(window.isEmpty()) << "no window came up:\n" << app.readAll().toStdString();
        QString geometry;
        ASSERT_TRUE(xdotool(xdo, {"getwindowgeometry", "--shell", window}, &geometry));
        QRect at;
        for (const QString& line : geometry.split('\n')) {
            const QString value = line.section('=', 1);
            if (line.startsWith("X=")) {
                at.moveLeft(value.toInt());
            } else if (line.startsWith("Y=")) {
                at.moveTop(value.toInt());
            } else if (line.startsWith("WIDTH=")) {
                at.setWidth(value.toInt());
            } else if (line.startsWith("HEIGHT=")) {
                at.setHeight(value.toInt());
            }
        }
        ASSERT_EQ(at.size(), place_.window) << "the program's window is not laid out as the one made here";
        const QPoint click = at.topLeft() + place_.click;
        const QRect tab = place_.tab.translated(at.topLeft());

        // The tab clicked until the page shows (a click before the window takes input is
        // lost).
        ASSERT_TRUE(fmtest::spinUntil(
            [&] {
                if (tabShownChosen(tab)) {
                    return true;
                }
                xdotool(
                    xdo, {"mousemove", QString::number(click.x()), QString::number(click.y()), "click", "1"});
                return fmtest::spinUntil([&] { return tabShownChosen(tab); }, 2000);
            },
            kShowMs))
            << "the Media page did not show";
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ASSERT_EQ(app.state(), QProcess::Running) << app.readAll().toStdString();
        ASSERT_TRUE(xdotool(xdo, {"key", "--clearmodifiers", "ctrl+q"}));

        const bool finished = app.waitForFinished(kEndMs);
        const QByteArray said = app.readAll();
        ASSERT_TRUE(finished) << "the program did not end:\n" << said.toStdString();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "the program crashed:\n" << said.toStdString();
        EXPECT_EQ(app.exitCode(), 0) << said.toStdString();
        for (const char* fault : {"QThreadStorage", "Sanitizer", "runtime error", "QMutex: destroying",
                 "still at work", "Fenmoor ends while"}) {
            EXPECT_FALSE(said.contains(fault)) << said.toStdString();
        }
    }

    // 0.2 s to 2 s over the runs.
    static int delayOf(int run) { return 200 + run * 1800 / (kRuns - 1); }

private:
    TabPlace place_;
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
