#pragma once
// The application's main window with a show in it, made as a person makes one: the real
// launch (AppDelegate) with its data and temporary folders in a scratch folder, the
// outside world answered by the fakes of ui_fakes.h, and photos, a clip and music made
// here (Qt and FFmpeg) brought in through the window's own import commands. Shared by
// the gallery's main-window page and app_bench, which must not drift apart in how they
// set the window up. Header-only; needs ffmpeg on the PATH for clips and music.
//
// Threads: GUI thread only; the waits run the event loop, never block it.

#include "support/widgets/ui_fakes.h"

#include "Fenmoor/Editors/ItemEditViewController.h"
#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Shell/TimelinePorts.h"
#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/ExportController/ExportMenuViewController.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/WndController/AppDelegate.h"
#include "Fenmoor/Source/WndController/MainWnd/ImportProgressWndController.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndController.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"
#include "Fenmoor/Source/WndController/MainWnd/PlayShowWidget.h"
#include "platform/foundation/RandomSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace fmtest {

// How long a scenario waits for an export of its show to end: a minute or two on a quiet
// machine, many times that on one loaded several times over. The bound only ends an
// export that hangs.
constexpr int kExportWaitMs = 900000;

// Runs the event loop until done() holds or the time is up; done()'s last answer. The
// loop sleeps between events (a busy loop would take a core from what it waits for).
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Runs the event loop for a while.
inline void spinFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until the serial work thread has done everything queued on it so far, and the
// GUI thread has taken what those operations posted back (finished preview frames).
inline bool drainWorkThread(int timeoutMs = 30000)
{
    auto reached = std::make_shared<std::atomic<bool>>(false);
    OperationThreadQueue::share().addOperationWithBlock([reached] { reached->store(true); });
    const bool drained = spinUntil([&] { return reached->load(); }, timeoutMs);
    QCoreApplication::processEvents();
    return drained;
}

// `ffmpeg -hide_banner -loglevel error -nostdin -y <args>`, an argument list; false, with
// ffmpeg's error output on stderr, when it fails.
inline bool ffmpegMakes(const QStringList& args)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        QStringList {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit
        || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

// `count` JPEG photos of `size` in `folder` (photo1.jpg, ...), each a gradient of its own
// hue with rings and its number, so that pan, zoom and dissolves have detail to move;
// empty when one cannot be written.
inline QStringList makePhotos(const QString& folder, int count, const QSize& size)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage picture(size, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, QColor::fromHsv((i * 47) % 360, 190, 230));
        gradient.setColorAt(1, QColor::fromHsv((i * 47 + 140) % 360, 150, 80));
        painter.fillRect(picture.rect(), gradient);
        const double unit = size.width() / 40.0;
        painter.setPen(QPen(QColor(255, 255, 255, 160), unit / 4));
        for (int k = 0; k < 12; ++k) {
            painter.drawEllipse(
                QPointF(size.width() * (0.2 + 0.06 * k), size.height() * (0.5 + 0.3 * std::sin(k + i))),
                unit * (1 + k), unit * (1 + k));
        }
        QFont font = painter.font();
        font.setPixelSize(size.height() / 6);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(picture.rect(), Qt::AlignCenter, QString::number(i + 1));
        painter.end();
        paths << QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(i + 1));
        if (!picture.save(paths.back(), "JPG", 90)) {
            return {};
        }
    }
    return paths;
}

// A 320x240 H.264 clip with a 440 Hz tone, `seconds` long; empty when FFmpeg fails.
inline QString makeClip(const QString& folder, int seconds)
{
    const QString path = QDir(folder).filePath(QStringLiteral("clip.mp4"));
    const QString length = QString::number(seconds);
    const bool made = ffmpegMakes({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=" + length,
        "-f", "lavfi", "-i", "sine=frequency=440:duration=" + length, "-c:v", "libx264", "-pix_fmt",
        "yuv420p", "-c:a", "aac", "-shortest", path});
    return made ? path : QString();
}

// An AAC tone `seconds` long; empty when FFmpeg fails.
inline QString makeMusic(const QString& folder, int seconds)
{
    const QString path = QDir(folder).filePath(QStringLiteral("music.m4a"));
    return ffmpegMakes({"-f", "lavfi", "-i", "sine=frequency=330:duration=" + QString::number(seconds),
               "-c:a", "aac", path})
        ? path
        : QString();
}

// A template from the library (its information as the library's drag carries it) dropped
// on the middle of a block of the photo track (enter, move, drop, as a drag brings it);
// whether the block took it.
inline bool dropTemplate(QWidget* block, const QVariantMap& information)
{
    QMimeData payload;
    fm::drag::setTemplate(payload, information);
    const QPoint at = block->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &payload, Qt::LeftButton, {});
    QCoreApplication::sendEvent(block, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &payload, Qt::LeftButton, {});
    QCoreApplication::sendEvent(block, &move);
    QDropEvent drop(at, Qt::CopyAction, &payload, Qt::LeftButton, {});
    QCoreApplication::sendEvent(block, &drop);
    return drop.isAccepted();
}

// A slideshow theme of the library, by its file name, dropped on a block.
inline bool dropTheme(QWidget* block, const QString& themeName)
{
    return dropTemplate(block,
        {{QStringLiteral("QuartzType"), fm::drag::kQuartzTypeSlideshow},
            {QStringLiteral("QuartzName"), themeName}});
}

// The launched application in a scratch folder, and the steps a person takes in it.
// Every step waits for its work to end and says false (with the reason on stderr) when
// it did not within its time.
class ShowWindow {
public:
    FakeAsker asker;
    FakeFileChooser chooser;
    FakeColorChooser colors;
    SpyDesktopServices desktop;

    // `folder` holds the data folder ("Videos/org.fenmoor.Fenmoor") and the temporary one.
    // The voice-over window's input, for the launches from now on (none: SDL's).
    std::shared_ptr<AudioInputBackend> audioInput;
    // The project store's file operations, for the launches from now on (none: the real).
    std::shared_ptr<ProjectFileSystem> projectFiles;
    // New blocks draw their motion and transition from a generator seeded with this at
    // every launch, so that a show's length, frames and pictures are the same in every
    // run (the program draws them at random).
    quint32 randomSeed = 1;
    // How long the end waits for the work under way, for the launches from now on.
    std::chrono::milliseconds lastWorkWait = AppDelegate::kLastWorkWait;
    // The export's conversion and bounds, for the launches from now on (the real ones).
    ExportCoordinator::Services exportServices;
    // The asker of the launches from now on (none: the fake above, `asker`).
    fm::Asker* launchAsker = nullptr;

    explicit ShowWindow(QString folder)
        : folder_(std::move(folder))
    { }
    ~ShowWindow() { app_.reset(); }
    ShowWindow(const ShowWindow&) = delete;
    ShowWindow& operator=(const ShowWindow&) = delete;

    QString dataFolder() const
    {
        return QDir(folder_).filePath(QStringLiteral("Videos/org.fenmoor.Fenmoor"));
    }
    QString projectsFolder() const { return QDir(dataFolder()).filePath(QStringLiteral("ProjectInfo")); }

    // The launch, until the store has opened the latest project (or a new one) and the
    // opening's own layout passes are over.
    bool launch()
    {
        app_.reset();
        AppDelegate::Options options;
        options.asker = launchAsker ? launchAsker : &asker;
        options.chooser = &chooser;
        options.desktop = &desktop;
        options.colors = &colors;
        options.dataFolder = dataFolder();
        options.temporaryFolder = QDir(folder_).filePath(QStringLiteral("cache/tmp"));
        options.alertWhenAlreadyRunning = false;
        options.audioInput = audioInput;
        options.projectFiles = projectFiles;
        options.random = fm::seededRandomSource(randomSeed);
        options.lastWorkWait = lastWorkWait;
        options.exportServices = exportServices;
        app_ = std::make_unique<AppDelegate>(options);
        if (!app_->applicationDidFinishLaunching()) {
            return said("the launch failed");
        }
        if (!spinUntil(
                [this] { return storeIdle() && window().projectStore().oCurrentProjectInfoItem(); }, 30000)) {
            return said("no project was opened");
        }
        spinFor(MainWndController::kOpeningSettleMs + 100);
        return true;
    }

    AppDelegate& app() const { return *app_; }
    MainWndController& window() const { return *app_->mainWndController(); }
    // The window's option panel of `kind` as its own class; null when it is another.
    template <class Panel> Panel* editPanel(fm::editors::PanelKind kind) const
    {
        return dynamic_cast<Panel*>(window().itemEditViewController()->panel(kind));
    }
    bool storeIdle() const { return !window().projectStore().isBusy(); }
    int photoBlocks() const
    {
        const auto& photo = app_->mainWndController()->tracks().photo;
        return photo ? static_cast<int>(photo->trackBlocks()->snapshot()->size()) : 0;
    }

    // Photos and clips through the window's import (as a drop brings them), until all are
    // on the track and the progress sheet is down.
    bool importPhotos(const QStringList& paths, int timeoutMs = 120000)
    {
        const int want = photoBlocks() + static_cast<int>(paths.size());
        chooser.openAnswers = {paths};
        window().importPhotoAndVideo();
        if (!spinUntil([&] { return photoBlocks() == want && !window().importProgress().isStartProgress(); },
                timeoutMs)) {
            return said("the photo track holds " + QString::number(photoBlocks()) + " of "
                + QString::number(want) + " clips");
        }
        return true;
    }

    bool importMusic(const QString& path)
    {
        chooser.openAnswers = {{path}};
        window().importAudioItem();
        if (!spinUntil([this] { return window().tracks().music->getAudioLinePixelLength() > 0; }, 30000)) {
            return said("the music did not arrive");
        }
        return true;
    }

    // A text clip at the play head.
    bool addText()
    {
        window().addText();
        if (!spinUntil([this] { return window().tracks().text->getTextLinePixelLength() > 0; }, 5000)) {
            return said("no text clip");
        }
        return true;
    }

    // Saves the open project (marked edited first), until the store reports it saved.
    bool save(int timeoutMs = 120000)
    {
        // A change still waiting for its quiet time would mark the project edited again.
        if (!spinUntil([this] { return storeIdle() && window().pendingChanges() == 0; }, timeoutMs)) {
            return said("the store stayed busy");
        }
        window().setWindowModified(true);
        window().saveProject();
        if (!spinUntil([this] { return storeIdle() && !window().isWindowModified(); }, timeoutMs)) {
            return said(asker.asked.empty() ? QStringLiteral("the save did not end")
                                            : "the save failed: " + asker.asked.back().informative);
        }
        return true;
    }

    // The preview's frame at a time, until the play view shows it.
    bool showFrameAt(float seconds, int timeoutMs = 30000)
    {
        // A change still waiting for its quiet time would seek back to the play head.
        if (!spinUntil([this] { return window().pendingChanges() == 0; }, timeoutMs)) {
            return said("the changes never settled");
        }
        // A frame asked for earlier and still on its way would stand in for this one.
        if (!drainWorkThread(timeoutMs)) {
            return said("the work thread is stuck");
        }
        const qint64 before = window().playShowView()->imageShow().cacheKey();
        window().playControl().seekPlayTime(seconds);
        if (!spinUntil(
                [&] {
                    const QImage& shown = window().playShowView()->imageShow();
                    return shown.cacheKey() != before && !shown.isNull();
                },
                timeoutMs)) {
            return said("no frame at " + QString::number(seconds) + " s");
        }
        return true;
    }

    // A movie export as a person starts it: Export, "Movie...", the folder chosen, the
    // name typed, Share. True when the export runs.
    bool startMovieExport(const QString& folder, const QString& name)
    {
        auto* exporting = window().findChild<MainWndExport*>();
        if (!exporting) {
            return said("the window has no export");
        }
        ExportCoordinator& coordinator = exporting->coordinator();
        QTest::mouseClick(window().btnExport(), Qt::LeftButton);
        if (!coordinator.exportMenu().isVisible()) {
            return said("the export menu did not open");
        }
        QTest::mouseClick(coordinator.exportMenu().tileWithTitle(QStringLiteral("Movie...")), Qt::LeftButton);
        ExportWndController& w = coordinator.exportWindow();
        if (!w.isVisible()) {
            return said("the export window did not open");
        }
        chooser.directoryAnswers = {folder};
        w.changePath();
        w.edtVideoName()->setText(name);
        QTest::mouseClick(w.btnShare(), Qt::LeftButton);
        // The files are checked on a worker before the first frame.
        if (!spinUntil([&] { return !coordinator.isCheckingMedia(); }, kExportWaitMs)) {
            return said("the check of the files never ended");
        }
        if (!coordinator.isExporting()) {
            return said("the export did not start: " + asker.lastMessage());
        }
        return true;
    }

    // The same, waited for: the movie's path when the export ended well, empty otherwise.
    QString exportMovie(const QString& folder, const QString& name, int timeoutMs = kExportWaitMs)
    {
        QDir().mkpath(folder);
        auto* exporting = window().findChild<MainWndExport*>();
        if (!exporting) {
            said("the window has no export");
            return {};
        }
        QSignalSpy ended(&exporting->coordinator(), &ExportCoordinator::exportEnded);
        if (!startMovieExport(folder, name)) {
            return {};
        }
        if (!spinUntil([&] { return ended.count() == 1; }, timeoutMs)) {
            said("the export never ended");
            return {};
        }
        if (!ended.at(0).at(1).toBool()) {
            said("the export failed: " + asker.lastMessage());
            return {};
        }
        return ended.at(0).at(0).toString();
    }

private:
    static bool said(const QString& why)
    {
        std::fprintf(stderr, "show window: %s\n", qPrintable(why));
        return false;
    }

    QString folder_;
    std::unique_ptr<AppDelegate> app_;
};

} // namespace fmtest
