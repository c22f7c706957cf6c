// Media panel benchmark: the video recordings page over 200 generated movies, and the
// project list over 500 generated projects through the real store, offscreen.
//
// Usage: media_panel_bench [--dir FOLDER]
// Prints:
//   list_200_videos_ms: the video page lists 200 3-s 640x360 H.264 files, until control
//       returns to the event loop
//   thumbnails_200_videos_s: from the listing until the last thumbnail has arrived
//   fds_leaked: descriptors open on files of the bench's folder (the movies) once the last
//       thumbnail has arrived, minus before the listing (the baseline taken after one
//       warm-up thumbnail); a movie's decoding thread may close its file a moment after
//       its picture was posted, so they get a bounded while to go. Descriptors the
//       process keeps for other things (pool threads, the display) are not counted.
//   list_500_projects_ms: the store lists 500 projects with previews, and the list builds,
//       lays out and paints its rows

#include "BenchSupport.h"
#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Media/ProjectInfoSetViewController.h"
#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/RecordMediaViewController.h"
#include "Fenmoor/Media/UniversalMediaViewController.h"
#include "platform/foundation/NumericLocale.h"
#include "support/open_descriptors.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using fmtest::descriptorsOpenIn;

namespace {

template <class Done> bool spinUntil(Done done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

bool makeProjects(const QString& projects, int count)
{
    QImage preview(320, 180, QImage::Format_RGB32);
    QPainter p(&preview);
    p.fillRect(preview.rect(), QColor(40, 90, 160));
    p.setBrush(QColor(240, 210, 110));
    p.drawEllipse(QPointF(230, 60), 30, 30);
    p.end();
    const QDateTime start(QDate(2023, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        ProjectInfoItem record(start.addSecs(i * 61));
        record.setStrProjectName(QStringLiteral("Project %1").arg(i));
        record.setIProjectLength(60 + i);
        record.setImgPreviewImage(preview);
        const QString folder = projects + QLatin1Char('/') + record.strProjectCreationDate();
        QFile file(folder + QStringLiteral("/ProjectInfo"));
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly)
            || file.write(record.archivedData()) <= 0) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    const QStringList args = app.arguments();
    QString root = QDir::tempPath();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--dir")) {
            root = args[i + 1];
        }
    }
    QTemporaryDir temp(root + QStringLiteral("/media_panel_bench-XXXXXX"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "cannot make a working folder\n");
        return 1;
    }

    // 200 recordings: one generated movie, copied.
    const QString videos = temp.filePath(QStringLiteral("RecordVideo"));
    QDir().mkpath(videos);
    const QString movie = temp.filePath(QStringLiteral("source.mp4"));
    if (!bench::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:d=3:r=30", "-c:v", "libx264", "-preset",
            "veryfast", "-pix_fmt", "yuv420p", movie})) {
        return 1;
    }
    for (int i = 0; i < 200; ++i) {
        if (!QFile::copy(
                movie, QStringLiteral("%1/Recording %2.mp4").arg(videos).arg(i, 3, 10, QLatin1Char('0')))) {
            std::fprintf(stderr, "cannot copy the movie\n");
            return 1;
        }
    }
    RecordBrowserModel::makeThumbnail(movie, true);
    // The warm-up's decoding thread, too, may still hold its movie for a moment.
    spinUntil([&] { return descriptorsOpenIn(temp.path()) == 0; }, 5000);
    const int baseline = descriptorsOpenIn(temp.path());

    RecordMediaViewController page(true);
    page.resize(600, 400);
    page.show();
    QElapsedTimer timer;
    timer.start();
    page.updateRecordDirectoryPath(videos);
    const double listMs = timer.nsecsElapsed() / 1e6;
    if (!spinUntil([&] { return page.model()->pendingThumbnails() == 0; }, 600000)) {
        std::fprintf(stderr, "thumbnails did not arrive\n");
        return 1;
    }
    const double thumbnailsS = timer.nsecsElapsed() / 1e9;
    std::printf("list_200_videos_ms: %.1f\n", listMs);
    std::printf("thumbnails_200_videos_s: %.2f\n", thumbnailsS);
    // What is still open after a bounded wait stays counted.
    spinUntil([&] { return descriptorsOpenIn(temp.path()) <= baseline; }, 5000);
    std::printf("fds_leaked: %d\n", descriptorsOpenIn(temp.path()) - baseline);

    // 500 projects through the real store into the list.
    const QString projects = temp.filePath(QStringLiteral("ProjectInfo"));
    if (!makeProjects(projects, 500)) {
        std::fprintf(stderr, "cannot write the projects\n");
        return 1;
    }
    ProjectStore store;
    UniversalMediaViewController panel(&store, nullptr);
    panel.resize(420, 700);
    panel.show();
    QCoreApplication::processEvents();
    auto* list = panel.vCtrlProjectInfoBrowserController();
    timer.restart();
    store.updateProjectInfoDirecotry(projects);
    if (!spinUntil([&] { return !store.isBusy(); }, 60000)) {
        std::fprintf(stderr, "the listing did not end\n");
        return 1;
    }
    list->repaint();
    const double projectsMs = timer.nsecsElapsed() / 1e6;
    if (list->rows().size() != 500) {
        std::fprintf(stderr, "listed %zu projects\n", list->rows().size());
        return 1;
    }
    std::printf("list_500_projects_ms: %.1f\n", projectsMs);
    return 0;
}
