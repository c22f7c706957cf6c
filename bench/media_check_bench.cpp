// Media check benchmark: what the opening's check of a project's files costs (the one
// verdict that import, the opening, Share and the export ask: fm::checkMedia), on a
// project of 300 photos and 20 movie and sound clips, the files warm in the page cache as
// they are right after a person's last session.
//
// Usage: media_check_bench [--photos N] [--photo-size WxH] [--runs N]
//   --photos      photos of the project (default 300)
//   --photo-size  their size (default 1600x1200, JPEG)
//   --runs        checks timed; the median is printed (default 3)
// The clips: 10 MP3 of 3 min with their Xing header and 10 MP4 of 30 s with sound
// (320x240); one of each cut (the MP3 at half: its length is searched back; the MP4 at
// 95 %: its index entries past the end are counted off).
// Prints:
//   check_300_photos_20_clips_ms: the opening's check of every file of the project
//   check_20_clips_ms: the check of the 20 clips alone (the movies' and sounds' readable
//       lengths)
//   check_clip_worst_ms: the slowest clip's check (the cut MP3's search back, as a rule)
//   open_20_sources_ms: the engine's opening of the 20 clips' files (each stream's
//       readable length included), as the preview and the export open them
//   unreadable: the files the check found wanting (0 expected)
//   open_project_250mb_aac_ms: the opening of a project whose music is a 250 MB ADTS AAC
//       (no stated length: measured by reading its packets), cold: its check and three
//       engine opens of it
//   open_project_12s_aac_ms: the same with a 12 s ADTS AAC
//   reads_through_250mb_aac: how often the big file was read through for that (1)
//   reopen_250mb_aac_ms: the same project opened again by a second process (the bench
//       run again on the same file, with the same cache folder), as at the next start
//   reopen_reads_through: how often the second process read the big file through (0)
//   reopen_after_save_reads_through: a project holding a 250 MB recording (an MPEG
//       transport stream, measured by reading it through), imported into the temporary
//       folder and saved twice, then opened by a new process that empties the temporary
//       folder as a start does: how often that process read the recording through (0)
// Each file is measured once and its measurement kept while it is unchanged, across
// starts too: the checks after the first find their clips' lengths kept. The cache folder
// is one of the bench's own.
//
// Usage: media_check_bench --reopen FILE
// the second process: opens the project of FILE, prints the two figures of the reopening
// as "reopen_ms: N" and "reopen_reads_through: N".
// Usage: media_check_bench --reopen-after-save DATA TEMPORARY FILE
// the new process after the saves: makes the folders ready as a start does (DATA the data
// folder, TEMPORARY the temporary one, emptied), opens the project's FILE, prints
// "reopen_after_save_reads_through: N".
//
// Also printed, of a 1 GB recording's import (a video stored as it is, its bytes read from
// the disk, not the page cache) cancelled while its copy into the temporary folder is
// under way, once 64 MB of it are written (the import's work of that file, as the track's
// import runs it on a thread of its pool):
//   cancel_import_to_quiet_ms: from the Cancel to the last byte the import's thread read
//       (target: at most 500)
//   cancelled_import_left_mb: what the cancelled import left in the temporary folder (0)

#include "BenchSupport.h"
#include "Fenmoor/Media/ProjectDisk.h"
#include "Fenmoor/Media/ProjectFolder.h"
#include "Fenmoor/Shell/AppFolders.h"
#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemView.h"
#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "platform/foundation/FileClone.h"
#include "platform/foundation/NumericLocale.h"
#include "platform/foundation/SharedState.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool ffmpeg(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
        QStringList {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

bool cutCopy(const QString& source, const QString& target, double fraction)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray bytes = in.readAll();
    const qsizetype keep = qsizetype(double(bytes.size()) * fraction);
    return out.write(bytes.left(keep)) == keep;
}

QImage photo(const QSize& size, int i)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 180, 220));
    gradient.setColorAt(1, QColor::fromHsv((i * 37 + 150) % 360, 140, 70));
    painter.fillRect(picture.rect(), gradient);
    for (int k = 0; k < 40; ++k) {
        painter.setPen(QColor::fromHsv((i * 13 + k * 29) % 360, 200, 255));
        painter.drawEllipse(
            QPointF(size.width() * ((k * 7 + i) % 40) / 40.0, size.height() * ((k * 11) % 40) / 40.0),
            size.width() / 20.0, size.height() / 25.0);
    }
    return picture;
}

// The opening of a project whose music is `music`: its check, then the engine's opens of
// it (the music track, the preview, the export), each asking the one measurement; in ms.
double openProject(const QString& music)
{
    QElapsedTimer timer;
    timer.start();
    fm::checkMedia({{fm::musicPlace(1, false), QFileInfo(music).fileName(), {music}, fm::MediaKind::Sound}});
    for (int i = 0; i < 3; ++i) {
        const auto source = LMMediaSource::mediaWithPath(music);
        if (source->open()) {
            source->createMedias();
        }
    }
    return timer.nsecsElapsed() / 1e6;
}

// The project of `music` opened by a second run of this bench, as at the next start: its
// figures, or false when the run failed.
bool reopenInAnotherProcess(const QString& music, double* ms, long long* readsThrough)
{
    QProcess again;
    again.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--reopen"), music});
    if (!again.waitForFinished(600000) || again.exitStatus() != QProcess::NormalExit
        || again.exitCode() != 0) {
        std::fprintf(stderr, "the second run failed: %s\n", again.readAllStandardError().constData());
        return false;
    }
    bool gotMs = false;
    bool gotReads = false;
    for (const QByteArray& line : again.readAllStandardOutput().split('\n')) {
        if (line.startsWith("reopen_ms: ")) {
            *ms = line.mid(11).toDouble(&gotMs);
        } else if (line.startsWith("reopen_reads_through: ")) {
            *readsThrough = line.mid(22).toLongLong(&gotReads);
        }
    }
    return gotMs && gotReads;
}

// The bytes a thread of this process has read so far (its rchar: reads and kernel copies
// alike); -1 when it cannot be read.
long long threadReadBytes(long tid)
{
    QFile io(QStringLiteral("/proc/self/task/%1/io").arg(tid));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar: ")) {
            return line.mid(7).toLongLong();
        }
    }
    return -1;
}

struct CancelledImport {
    double quietMs = -1.0;
    double leftMb = -1.0;
};

// A 1 GB recording imported as the photo track imports a file, and cancelled once 64 MB
// of its copy are written: how long its thread still read after the Cancel, and what it
// left in the temporary folder.
bool cancelImport(const QDir& folder, CancelledImport* figures)
{
    const QString temporary = folder.filePath(QStringLiteral("import-tmp"));
    const QString recording = folder.filePath(QStringLiteral("Recording.mkv"));
    if (!QDir().mkpath(temporary)
        || !ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=30", "-c:v", "rawvideo",
            "-pix_fmt", "yuv420p", recording})) {
        std::fprintf(stderr, "cannot make the recording\n");
        return false;
    }
    if (fm::folderCanReflink(temporary)) {
        std::fprintf(stderr, "the temporary folder takes reflinks: an import's copy is made at once\n");
        return false;
    }
    {
        // Its bytes on the disk only, as a recording a person brings.
        const int fd = ::open(QFile::encodeName(recording).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fdatasync(fd) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
            std::fprintf(stderr, "cannot drop the recording from the page cache\n");
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    fm::SharedState::instance().g_TempPath.set(temporary);
    std::atomic<bool> cancelled {false};
    std::atomic<bool> done {false};
    std::atomic<bool> mayEnd {false};
    std::atomic<long> tid {0};
    std::thread import([&] {
        tid.store(static_cast<long>(::syscall(SYS_gettid)));
        LMMeasureControl control;
        control.interrupted = [&] { return cancelled.load(); };
        QString why;
        const auto cell = PhotoItemView::cellWithFile(recording, true, &why, nullptr, control);
        if (cell) {
            std::fprintf(stderr, "the import ended before its cancel\n");
        }
        done.store(true);
        // The thread's figures stay readable until the bench has taken them.
        while (!mayEnd.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    using Clock = std::chrono::steady_clock;
    const QString copy = QDir(temporary).filePath(QStringLiteral("Recording.mkv"));
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (!done.load() && QFileInfo(copy).size() < (qint64(64) << 20) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Clock::time_point cancel = Clock::now();
    cancelled.store(true);
    long long read = threadReadBytes(tid.load());
    Clock::time_point lastRead = cancel;
    while (!done.load()) {
        const long long now = threadReadBytes(tid.load());
        if (now != read) {
            read = now;
            lastRead = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (threadReadBytes(tid.load()) != read) {
        lastRead = Clock::now();
    }
    mayEnd.store(true);
    import.join();
    qint64 left = 0;
    for (const QFileInfo& file : QDir(temporary).entryInfoList(QDir::Files | QDir::Hidden)) {
        left += file.size();
    }
    figures->quietMs = std::chrono::duration<double, std::milli>(lastRead - cancel).count();
    figures->leftMb = double(left) / double(1 << 20);
    QFile::remove(recording);
    return true;
}

// A project holding `recording` (its clip's file, imported into `temporary`): saved
// twice, as Ctrl+S and the quit's save do, the second time from the project's own folder;
// the path of the recording in the project, empty when a save failed.
QString savedTwice(const QString& projects, const QString& recording)
{
    const QString name = QStringLiteral("2024-03-05 09:07:41");
    const QString project = ProjectFolder::projectPath(projects, name);
    const QString saved = project + QStringLiteral("/Video1");
    for (const QString& source : {recording, saved}) {
        ProjectInfoItem record(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 41)));
        ProjectSaveContent content;
        content.projectInfo = record.archivedData();
        content.media = {{source, QStringLiteral("Video1"), true}};
        const ProjectDisk::Outcome outcome
            = ProjectDisk::saveProject(*ProjectFileSystem::real(), projects, name, content);
        if (!outcome.ok) {
            std::fprintf(stderr, "the save failed: %s\n", qPrintable(outcome.message));
            return {};
        }
    }
    return saved;
}

// The project of `saved` opened by a new process after the saves: how often it read the
// recording through, -1 when it failed.
long long reopenedAfterSave(const QString& data, const QString& temporary, const QString& saved)
{
    QProcess again;
    again.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--reopen-after-save"), data, temporary, saved});
    if (!again.waitForFinished(600000) || again.exitStatus() != QProcess::NormalExit
        || again.exitCode() != 0) {
        std::fprintf(stderr, "the new process failed: %s\n", again.readAllStandardError().constData());
        return -1;
    }
    for (const QByteArray& line : again.readAllStandardOutput().split('\n')) {
        if (line.startsWith("reopen_after_save_reads_through: ")) {
            return line.mid(33).toLongLong();
        }
    }
    return -1;
}

// The recording of the saves: a transport stream of about 250 MB in `temporary`, as the
// import's copy lies there, measured as the import's check measures it.
QString importedRecording(const QDir& folder, const QString& temporary)
{
    const QString piece = folder.filePath(QStringLiteral("piece.ts"));
    const QString recording = temporary + QStringLiteral("/recording.ts");
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=20", "-f", "lavfi", "-i",
            "sine=frequency=440:duration=20", "-c:v", "mpeg2video", "-b:v", "12M", "-maxrate", "12M",
            "-bufsize", "4M", "-c:a", "mp2", "-f", "mpegts", piece})
        || !ffmpeg(
            {"-stream_loop", "-1", "-i", piece, "-c", "copy", "-fs", "250M", "-f", "mpegts", recording})) {
        std::fprintf(stderr, "ffmpeg could not make the recording\n");
        return {};
    }
    fm::mediaVerdict(fm::MediaKind::Movie, recording);
    return recording;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    int photos = 300;
    QSize photoSize(1600, 1200);
    int runs = 3;
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QStringLiteral("--reopen")) {
        const int64_t before = LMMeasureCache::measuredCount();
        const double ms = openProject(args[2]);
        std::printf("reopen_ms: %.1f\n", ms);
        std::printf(
            "reopen_reads_through: %lld\n", static_cast<long long>(LMMeasureCache::measuredCount() - before));
        return 0;
    }
    if (args.size() == 5 && args[1] == QStringLiteral("--reopen-after-save")) {
        fm::AppFolders folders;
        folders.prepare(args[2], args[3]);
        const int64_t before = LMMeasureCache::measuredCount();
        openProject(args[4]);
        std::printf("reopen_after_save_reads_through: %lld\n",
            static_cast<long long>(LMMeasureCache::measuredCount() - before));
        return folders.alreadyRunning() || !folders.lockError().isEmpty() ? 1 : 0;
    }
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("--photos")) {
            photos = args[i + 1].toInt();
        } else if (args[i] == QStringLiteral("--photo-size")) {
            const QStringList wh = args[i + 1].split(u'x');
            if (wh.size() == 2) {
                photoSize = QSize(wh[0].toInt(), wh[1].toInt());
            }
        } else if (args[i] == QStringLiteral("--runs")) {
            runs = std::max(1, args[i + 1].toInt());
        }
    }
    QTemporaryDir temp(QDir::tempPath() + "/media_check_bench-XXXXXX");
    if (!temp.isValid()) {
        std::fprintf(stderr, "cannot make a working folder\n");
        return 1;
    }
    const QDir folder(temp.path());
    // The measurements kept on disk go to a cache folder of the bench's own, which the
    // second run shares.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("cache"))));

    std::vector<fm::MediaEntry> entries;
    for (int i = 0; i < photos; ++i) {
        const QString path = folder.filePath(QStringLiteral("photo%1.jpg").arg(i));
        if (!photo(photoSize, i).save(path, "JPG", 90)) {
            std::fprintf(stderr, "cannot write the photos\n");
            return 1;
        }
        entries.push_back(
            {fm::photoTrackPlace(i + 1, false), QFileInfo(path).fileName(), {path}, fm::MediaKind::Picture});
    }
    const QString song = folder.filePath(QStringLiteral("song.mp3"));
    const QString movie = folder.filePath(QStringLiteral("movie.mp4"));
    if (!ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=180", "-c:a", "libmp3lame", "-b:a", "192k",
            song})
        || !ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=30", "-f", "lavfi", "-i",
            "sine=frequency=330:duration=30", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
            "-movflags", "+faststart", movie})) {
        std::fprintf(stderr, "ffmpeg could not make the clips\n");
        return 1;
    }
    std::vector<fm::MediaEntry> clips;
    for (int i = 0; i < 10; ++i) {
        const QString sound = folder.filePath(QStringLiteral("song%1.mp3").arg(i));
        const QString video = folder.filePath(QStringLiteral("movie%1.mp4").arg(i));
        if (!cutCopy(song, sound, i == 0 ? 0.5 : 1.0) || !cutCopy(movie, video, i == 0 ? 0.95 : 1.0)) {
            std::fprintf(stderr, "cannot copy the clips\n");
            return 1;
        }
        clips.push_back(
            {fm::musicPlace(i + 1, false), QFileInfo(sound).fileName(), {sound}, fm::MediaKind::Sound});
        clips.push_back({fm::photoTrackPlace(photos + i + 1, true), QFileInfo(video).fileName(), {video},
            fm::MediaKind::Movie});
    }
    entries.insert(entries.end(), clips.begin(), clips.end());

    // A first check reads every file once, as the person's last session left them cached.
    size_t unreadable = fm::checkMedia(entries).unreadable.size();
    std::vector<double> all;
    std::vector<double> clipsOnly;
    double worst = 0.0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        unreadable = std::max(unreadable, fm::checkMedia(entries).unreadable.size());
        all.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        fm::checkMedia(clips);
        clipsOnly.push_back(timer.nsecsElapsed() / 1e6);
        for (const fm::MediaEntry& clip : clips) {
            timer.restart();
            fm::mediaVerdict(clip.kind, clip.paths.front());
            worst = std::max(worst, timer.nsecsElapsed() / 1e6);
        }
    }
    std::vector<double> opens;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (const fm::MediaEntry& clip : clips) {
            LMMediaSource::mediaWithPath(clip.paths.front())->open();
        }
        opens.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The opening of a project whose music is an ADTS AAC, a file without a stated length
    // that is measured by reading it through: its check, then the engine's opens of it
    // (the music track, the preview, the export), each asking the one measurement.
    const QString piece = folder.filePath(QStringLiteral("piece.aac"));
    const QString shortAac = folder.filePath(QStringLiteral("short.aac"));
    const QString bigAac = folder.filePath(QStringLiteral("big.aac"));
    if (!ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=60:r=48000", "-c:a", "aac", "-b:a", "320k", "-f", "adts",
            piece})
        || !ffmpeg(
            {"-f", "lavfi", "-i", "sine=frequency=440:duration=12", "-c:a", "aac", "-f", "adts", shortAac})) {
        std::fprintf(stderr, "ffmpeg could not make the music\n");
        return 1;
    }
    {
        QFile in(piece);
        QFile out(bigAac);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
            return 1;
        }
        const QByteArray bytes = in.readAll();
        // ADTS frames stand alone: copies one after another are one long file.
        while (out.size() < (qint64(250) << 20)) {
            if (out.write(bytes) != bytes.size()) {
                std::fprintf(stderr, "cannot write the music\n");
                return 1;
            }
        }
    }
    const int64_t measuredBefore = LMMeasureCache::measuredCount();
    const double bigOpen = openProject(bigAac);
    const int64_t bigReads = LMMeasureCache::measuredCount() - measuredBefore;
    const double shortOpen = openProject(shortAac);
    double reopen = -1.0;
    long long reopenReads = -1;
    if (!reopenInAnotherProcess(bigAac, &reopen, &reopenReads)) {
        return 1;
    }
    // A project holding a recording imported into the temporary folder, saved twice, then
    // opened by a new process that empties the temporary folder as a start does.
    long long afterSaveReads = -1;
    {
        const QString data = folder.filePath(QStringLiteral("Videos/org.fenmoor.Fenmoor"));
        const QString temporary = folder.filePath(QStringLiteral("cache/org.fenmoor.Fenmoor/tmp"));
        fm::AppFolders folders;
        folders.prepare(data, temporary);
        const QString recording = importedRecording(folder, temporary);
        const QString saved
            = recording.isEmpty() ? QString() : savedTwice(folders.projectInfoDirectory(), recording);
        // The first process's lock goes, as at its end.
        folders.releaseLock();
        if (saved.isEmpty() || (afterSaveReads = reopenedAfterSave(data, temporary, saved)) < 0) {
            return 1;
        }
    }
    std::printf("open_project_250mb_aac_ms: %.1f\n", bigOpen);
    std::printf("open_project_12s_aac_ms: %.1f\n", shortOpen);
    std::printf("reads_through_250mb_aac: %lld\n", static_cast<long long>(bigReads));
    std::printf("reopen_250mb_aac_ms: %.1f\n", reopen);
    std::printf("reopen_reads_through: %lld\n", reopenReads);
    std::printf("reopen_after_save_reads_through: %lld\n", afterSaveReads);
    std::printf("check_%d_photos_20_clips_ms: %.1f\n", photos, median(all));
    std::printf("check_20_clips_ms: %.1f\n", median(clipsOnly));
    std::printf("check_clip_worst_ms: %.1f\n", worst);
    std::printf("open_20_sources_ms: %.1f\n", median(opens));
    std::printf("unreadable: %zu\n", unreadable);
    CancelledImport cancelled;
    if (!cancelImport(folder, &cancelled)) {
        return 1;
    }
    std::printf("cancel_import_to_quiet_ms: %.1f\n", cancelled.quietMs);
    std::printf("cancelled_import_left_mb: %.1f\n", cancelled.leftMb);
    return 0;
}
