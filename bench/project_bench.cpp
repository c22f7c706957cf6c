// Project store benchmark: saving, opening and listing projects through the real store
// on one file system, and saves killed at random moments.
//
// Usage: project_bench [--dir FOLDER] [--kill-trials N]
//   --dir          where the projects are made (default: a new folder in the system's
//                  temporary folder); everything is removed at the end
//   --kill-trials  how many saves to kill (default 60)
// Prints:
//   save_500_clips_ms: a save of a project of 500 photo clips whose media are already in
//       the project, from the request to the store reporting it saved
//   save_500_clips_gui_ms: the part of it on the GUI thread (archiving the timeline)
//   open_500_clips_ms: switching to that project, until its tracks have their data
//   save_1gb_media_ms: a save of 200 media files of 5 MB each from outside the project
//       (the person's files): each gets the project's own copy, a reflink where the file
//       system can, else the bytes copied
//   save_1gb_media_reflinked: 1 when that file system made reflinks, 0 when it copied
//   save_1gb_media_in_project_ms: the next save of the same media, now the project's own
//       (hard-linked from the project folder)
//   list_500_projects_ms: the launch listing of 500 projects with preview pictures,
//       until the most recently modified one is open
//   kill_trials: child processes killed with SIGKILL while saving again and again
//   kill_lost: reopenings after a kill that were neither the complete version the
//       child last reported saved nor the complete next one
// The child mode (--kill-child PROJECTS STAGING) is the saving process of the kill test.

#include "BenchSupport.h"
#include "Fenmoor/Media/ProjectFolder.h"
#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "platform/foundation/FileClone.h"
#include "platform/foundation/NumericLocale.h"
#include "platform/foundation/SharedState.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

class Tracks : public ProjectTrackSource {
public:
    std::vector<std::shared_ptr<PhotoLineItemImage>> clips;
    void saveAllDateIntoDic(QVariantMap& dictionary) override
    {
        QVariantList items;
        const QString folder = fm::SharedState::instance().g_ProjectPath.get();
        for (const auto& clip : clips) {
            clip->setStrProjectPath(folder);
            items << QVariant::fromValue<fm::ArchivablePtr>(clip);
        }
        dictionary.insert(QStringLiteral("AllPhotoTemplateItems"), items);
    }
};

class Window : public ProjectStoreDelegate {
public:
    bool edited = false;
    int saved = 0;
    int failed = 0;
    QString version; // the record's name written by every save
    QVariantList opened;
    bool isProjectEdited() const override { return edited; }
    void willSaveProject(ProjectInfoItem& record) override
    {
        if (!version.isEmpty()) {
            record.setStrProjectName(version);
        }
    }
    void didSaveProject(bool ok) override
    {
        ok ? ++saved : ++failed;
        edited = !ok;
    }
    void willOpenProjectWith(const QVariantMap* tracks) override
    {
        opened = tracks ? tracks->value(QStringLiteral("AllPhotoTemplateItems")).toList() : QVariantList();
    }
};

bool waitIdle(ProjectStore& store, int timeoutMs = 600000)
{
    QElapsedTimer timer;
    timer.start();
    while (store.isBusy()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A new file at path. An existing one is removed first, never rewritten in place: it may
// be linked into a saved project.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Deterministic media content of clip `index` in version `version`.
QByteArray mediaBytes(int version, int index, int size)
{
    QByteArray bytes = QStringLiteral("version %1 clip %2 ").arg(version).arg(index).toUtf8();
    bytes = bytes.repeated(size / bytes.size() + 1);
    bytes.truncate(size);
    return bytes;
}

std::vector<std::shared_ptr<PhotoLineItemImage>> makeClips(
    const QString& folder, const QString& prefix, int count, int size, int version, int firstIndex = 0)
{
    QDir().mkpath(folder);
    std::vector<std::shared_ptr<PhotoLineItemImage>> clips;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/%2%3.jpg").arg(folder, prefix).arg(i);
        writeBytes(path, mediaBytes(version, firstIndex + i, size));
        clips.push_back(std::make_shared<PhotoLineItemImage>(path, path));
    }
    return clips;
}

std::unique_ptr<ProjectStore> launch(const QString& projects, Window& window, Tracks& tracks)
{
    auto store = std::make_unique<ProjectStore>();
    store->setDelegate(&window);
    store->setTrackSource(&tracks);
    store->updateProjectInfoDirecotry(projects);
    waitIdle(*store);
    return store;
}

double timedSave(ProjectStore& store, Window& window, double* guiMs = nullptr)
{
    window.edited = true;
    QElapsedTimer timer;
    timer.start();
    if (!store.saveProject()) {
        return -1;
    }
    if (guiMs) {
        *guiMs = timer.nsecsElapsed() / 1e6;
    }
    waitIdle(store);
    return window.edited ? -1 : timer.nsecsElapsed() / 1e6;
}

// --- the kill test ---

constexpr int kKillClips = 20;
constexpr int kKeptClips = 10; // the first ten stay from version to version
constexpr int kKillMediaBytes = 64 * 1024;

// The child: opens the one project and saves version after version, saying each.
int killChild(const QString& projects, const QString& staging)
{
    Window window;
    Tracks tracks;
    auto store = launch(projects, window, tracks);
    const auto record = store->oCurrentProjectInfoItem();
    if (!record) {
        return 2;
    }
    int version = record->strProjectName().startsWith('v') ? record->strProjectName().mid(1).toInt() : 0;
    // The kept clips, as the reopened project gives them, else made.
    for (const QVariant& item : window.opened) {
        if (auto clip = std::dynamic_pointer_cast<PhotoLineItemImage>(item.value<fm::ArchivablePtr>())) {
            clip->updateProjectPathAfterIniting(store->currentProjectFolder());
            if (static_cast<int>(tracks.clips.size()) < kKeptClips) {
                tracks.clips.push_back(clip);
            }
        }
    }
    if (tracks.clips.size() != kKeptClips) {
        tracks.clips = makeClips(staging, QStringLiteral("kept"), kKeptClips, kKillMediaBytes, 0);
    }
    const auto kept = tracks.clips;
    for (;;) {
        ++version;
        auto fresh = makeClips(
            staging, QStringLiteral("fresh"), kKillClips - kKeptClips, kKillMediaBytes, version, kKeptClips);
        tracks.clips = kept;
        tracks.clips.insert(tracks.clips.end(), fresh.begin(), fresh.end());
        window.version = QStringLiteral("v%1").arg(version);
        if (timedSave(*store, window) < 0) {
            return 3;
        }
        const QByteArray line = QStringLiteral("saved %1\n").arg(version).toUtf8();
        if (::write(1, line.constData(), static_cast<size_t>(line.size())) < 0) {
            return 4;
        }
    }
}

// The version of the project as it reopens, or -1 when it is not one whole version.
int reopenedVersion(const QString& projects, QString* why)
{
    Window window;
    Tracks tracks;
    auto store = launch(projects, window, tracks);
    if (store->numberOfProjectInfos() != 1 || !store->oCurrentProjectInfoItem()) {
        *why = QStringLiteral("%1 projects listed").arg(store->numberOfProjectInfos());
        return -1;
    }
    const QString name = store->oCurrentProjectInfoItem()->strProjectName();
    const QString folder = store->currentProjectFolder();
    if (name == QStringLiteral("New Project")) {
        return window.opened.isEmpty() ? 0 : -1;
    }
    const int version = name.mid(1).toInt();
    if (window.opened.size() != kKillClips) {
        *why = QStringLiteral("v%1 with %2 clips").arg(version).arg(window.opened.size());
        return -1;
    }
    QStringList expected = {QStringLiteral("ProjectData"), QStringLiteral("ProjectInfo")};
    for (int i = 0; i < kKillClips; ++i) {
        auto clip
            = std::dynamic_pointer_cast<PhotoLineItemImage>(window.opened[i].value<fm::ArchivablePtr>());
        if (!clip) {
            *why = QStringLiteral("v%1: clip %2 unreadable").arg(version).arg(i);
            return -1;
        }
        clip->updateProjectPathAfterIniting(folder);
        QFile file(clip->strSourceImagePath());
        const QByteArray want = mediaBytes(i < kKeptClips ? 0 : version, i, kKillMediaBytes);
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != want) {
            *why = QStringLiteral("v%1: clip %2 has the wrong picture").arg(version).arg(i);
            return -1;
        }
        expected << QFileInfo(clip->strSourceImagePath()).fileName();
    }
    QStringList present = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    expected.sort();
    present.sort();
    if (present != expected) {
        *why = QStringLiteral("v%1: the folder holds %2").arg(version).arg(present.join(", "));
        return -1;
    }
    return version;
}

void killTest(const QString& root, int trials, int* lost)
{
    const QString projects = root + "/kill/ProjectInfo";
    const QString staging = root + "/kill/staging";
    QDir().mkpath(projects);
    QDir().mkpath(staging);
    {
        Window window;
        Tracks tracks;
        launch(projects, window, tracks); // the one project, never saved
    }
    int known = 0;
    for (int trial = 0; trial < trials; ++trial) {
        QProcess child;
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(), {"--kill-child", projects, staging});
        if (!child.waitForStarted()) {
            std::fprintf(stderr, "the child did not start\n");
            ++*lost;
            continue;
        }
        QThread::msleep(QRandomGenerator::global()->bounded(30, 700));
        child.kill();
        child.waitForFinished();
        int lastSaved = -1;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("saved ")) {
                lastSaved = line.mid(6).toInt();
            }
        }
        const int before = lastSaved >= 0 ? lastSaved : known;
        QString why;
        const int version = reopenedVersion(projects, &why);
        if (version < 0 || (version != before && version != before + 1)) {
            std::fprintf(stderr, "trial %d: reopened %d after saved %d: %s\n", trial, version, before,
                qPrintable(why));
            ++*lost;
        }
        known = version >= 0 ? version : known;
    }
}

QImage previewPicture(int seed)
{
    QImage image(160, 90, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor::fromHsv(seed % 360, 160, 200));
    for (int i = 0; i < 12; ++i) {
        painter.fillRect((seed * 7 + i * 13) % 150, (seed * 3 + i * 11) % 80, 10, 10,
            QColor::fromHsv((seed + i * 30) % 360, 255, 255));
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("--kill-child")) {
        return killChild(args[2], args[3]);
    }
    QString root;
    int killTrials = 60;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("--dir")) {
            root = args[i + 1];
        } else if (args[i] == QStringLiteral("--kill-trials")) {
            killTrials = args[i + 1].toInt();
        }
    }
    QTemporaryDir temp(
        root.isEmpty() ? QDir::tempPath() + "/project_bench-XXXXXX" : root + "/project_bench-XXXXXX");
    if (!temp.isValid()) {
        std::fprintf(stderr, "cannot make a working folder\n");
        return 1;
    }
    const QString base = temp.path();

    // 500 clips, media already in the project after a first save.
    {
        const QString projects = base + "/clips/ProjectInfo";
        QDir().mkpath(projects);
        Window window;
        Tracks tracks;
        auto store = launch(projects, window, tracks);
        tracks.clips = makeClips(base + "/clips/media", QStringLiteral("clip"), 500, 100 * 1024, 1);
        timedSave(*store, window);
        double gui = 0;
        const double save = timedSave(*store, window, &gui);
        std::printf("save_500_clips_ms: %.1f\n", save);
        std::printf("save_500_clips_gui_ms: %.1f\n", gui);

        const auto big = store->oCurrentProjectInfoItem();
        store->createProject();
        waitIdle(*store);
        tracks.clips.clear();
        QElapsedTimer timer;
        timer.start();
        store->willOpenProjectItem(big);
        waitIdle(*store);
        const double open = timer.nsecsElapsed() / 1e6;
        std::printf("open_500_clips_ms: %.1f\n", window.opened.size() == 500 ? open : -1.0);
    }
    std::fflush(stdout);

    // 1 GB of media.
    {
        const QString projects = base + "/big/ProjectInfo";
        QDir().mkpath(projects);
        Window window;
        Tracks tracks;
        auto store = launch(projects, window, tracks);
        tracks.clips = makeClips(base + "/big/media", QStringLiteral("clip"), 200, 5 * 1024 * 1024, 1);
        ::sync(); // the media are on disk before the clock starts, as a person's files are
        std::printf("save_1gb_media_ms: %.1f\n", timedSave(*store, window));
        std::printf("save_1gb_media_reflinked: %d\n", fm::folderCanReflink(projects) ? 1 : 0);
        std::printf("save_1gb_media_in_project_ms: %.1f\n", timedSave(*store, window));
    }
    std::fflush(stdout);

    // 500 projects with preview pictures.
    {
        const QString projects = base + "/list/ProjectInfo";
        QDir().mkpath(projects);
        for (int i = 0; i < 500; ++i) {
            const QDateTime created = QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(i * 3600);
            const QString name = ProjectInfoItem::dateString(created);
            ProjectInfoItem record(created);
            record.setStrProjectName(QStringLiteral("Project %1").arg(i));
            record.setImgPreviewImage(previewPicture(i));
            QDir().mkpath(projects + "/" + name);
            writeBytes(projects + "/" + name + "/ProjectInfo", record.archivedData());
        }
        Window window;
        Tracks tracks;
        QElapsedTimer timer;
        timer.start();
        auto store = launch(projects, window, tracks);
        const double list = timer.nsecsElapsed() / 1e6;
        std::printf("list_500_projects_ms: %.1f\n", store->numberOfProjectInfos() == 500 ? list : -1.0);
    }
    std::fflush(stdout);

    int lost = 0;
    killTest(base, killTrials, &lost);
    std::printf("kill_trials: %d\n", killTrials);
    std::printf("kill_lost: %d\n", lost);
    return 0;
}
