#pragma once
// The real program on the X server, driven as a person drives it with xdotool: started
// with a scratch home, its Media page opened by a click on its tab, ended with Ctrl+Q; its
// end checked (status 0, by itself, no signal, and no word from Qt or a sanitizer that a
// thread outlived what it used).
//
// Where the tab is comes from the same window made in this process, at the same screen's
// size (measureTab).

#include "support/widgets/show_window.h"
#include "support/widgets/widget_test_support.h"

#include "Fenmoor/Media/UniversalMediaViewController.h"
#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace realprogram {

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

inline bool measureTab(TabPlace* place)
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
inline bool tabShownChosen(const QRect& tab)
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
inline bool xdotool(const QString& program, const QStringList& args, QString* out = nullptr)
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

// One run of the program. Its steps report through gtest; the caller stops at a fatal
// failure (HasFatalFailure). The program ends with the run whatever happens to it.
class Run {
public:
    Run(QString program, QString xdo, TabPlace place)
        : program_(std::move(program))
        , xdo_(std::move(xdo))
        , place_(place)
    { }
    ~Run()
    {
        if (app_.state() != QProcess::NotRunning) {
            app_.kill();
            app_.waitForFinished(10000);
        }
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    QProcess& process() { return app_; }

    // Started with `home` as its home (its XDG folders in it, none of the person's
    // folders named), until its main window is up, laid out as the one measured here.
    void start(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.remove(QStringLiteral("XDG_PICTURES_DIR"));
        env.remove(QStringLiteral("XDG_VIDEOS_DIR"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/run")));
        ASSERT_TRUE(QFile::setPermissions(
            home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        app_.setProcessEnvironment(env);
        app_.setProcessChannelMode(QProcess::MergedChannels);
        app_.start(program_, {});
        ASSERT_TRUE(app_.waitForStarted(kStartMs)) << app_.errorString().toStdString();
        const QString pid = QString::number(app_.processId());
        QString window;
        ASSERT_TRUE(fmtest::spinUntil(
            [&] {
                QString found;
                window = xdotool(xdo_, {"search", "--all", "--pid", pid, "--name", " - Fenmoor$"}, &found)
                    ? found.section('\n', 0, 0)
                    : QString();
                return !window.isEmpty() || app_.state() == QProcess::NotRunning;
            },
            kStartMs));
        ASSERT_FALSE(window.isEmpty()) << "no window came up:\n" << app_.readAll().toStdString();
        QString geometry;
        ASSERT_TRUE(xdotool(xdo_, {"getwindowgeometry", "--shell", window}, &geometry));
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
        click_ = at.topLeft() + place_.click;
        tab_ = place_.tab.translated(at.topLeft());
    }

    // The Media tab clicked until the page shows (a click before the window takes input
    // is lost).
    void openMediaPage()
    {
        ASSERT_TRUE(fmtest::spinUntil(
            [&] {
                if (tabShownChosen(tab_) || app_.state() == QProcess::NotRunning) {
                    return true;
                }
                xdotool(xdo_,
                    {"mousemove", QString::number(click_.x()), QString::number(click_.y()), "click", "1"});
                return fmtest::spinUntil([&] { return tabShownChosen(tab_); }, 2000);
            },
            kShowMs))
            << "the Media page did not show";
        ASSERT_EQ(app_.state(), QProcess::Running) << "the program ended:\n" << app_.readAll().toStdString();
    }

    // Ctrl+Q, and the program ends well.
    void quitAndCheckEnd()
    {
        ASSERT_EQ(app_.state(), QProcess::Running)
            << "the program ended by itself (exit status " << int(app_.exitStatus()) << ", code "
            << app_.exitCode() << "):\n"
            << app_.readAll().toStdString();
        ASSERT_TRUE(xdotool(xdo_, {"key", "--clearmodifiers", "ctrl+q"}));
        const bool finished = app_.waitForFinished(kEndMs);
        const QByteArray said = app_.readAll();
        ASSERT_TRUE(finished) << "the program did not end:\n" << said.toStdString();
        EXPECT_EQ(app_.exitStatus(), QProcess::NormalExit) << "the program crashed:\n" << said.toStdString();
        EXPECT_EQ(app_.exitCode(), 0) << said.toStdString();
        for (const char* fault : {"QThreadStorage", "Sanitizer", "runtime error", "QMutex: destroying",
                 "still at work", "Fenmoor ends while"}) {
            EXPECT_FALSE(said.contains(fault)) << said.toStdString();
        }
    }

private:
    QString program_;
    QString xdo_;
    TabPlace place_;
    QProcess app_;
    QPoint click_;
    QRect tab_;
};

} // namespace realprogram
