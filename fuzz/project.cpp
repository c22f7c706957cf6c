// A project copied from another machine, opened, previewed and exported: one project
// folder whose "ProjectInfo" is the input up to a line "=====" and whose "ProjectData"
// (when the line is there) is the rest, beside media files named as a saved project names
// them (three photos, a clip, music; made once at start). The folder is listed, its
// record and its timeline read; the photo track's blocks are made as opening makes them;
// the preview frame at the start, middle and end of every block is rendered at a small
// output size; and the first second is exported to a movie in memory, sound included.
//
// Seeds: the scenario project of fuzz/seeds/project (made by the application: photos, a
// clip, music and a text, saved through the main window), and a fresh record alone and
// with empty tracks.
#include "Fenmoor/Media/ProjectDisk.h"
#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/ExportController/ExportAudioPieces.h"
#include "Fenmoor/Source/ExportController/MovieConversion.h"
#include "Fenmoor/Source/Play/TimelineFrameRoad.h"
#include "Fenmoor/Source/Play/VideoPlayControl.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineViewController.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTemplateView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/TransitionViewItem.h"
#include "Fenmoor/Source/ViewController/TextLineViewController/TextItemView.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "FuzzSupport.h"
#include "QuorvinMedia/core/lm_format.h"
#include "platform/foundation/ResourcePaths.h"
#include "platform/foundation/SharedState.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr char kProjectName[] = "2024-03-05 09:07:41";
constexpr char kSplit[] = "\n=====\n";

// Seeds: a fresh record, alone and with a timeline of each track's empty list.
void writeSeeds(const QDir& dir)
{
    ProjectInfoItem record(QDateTime::fromString(QString::fromLatin1(kProjectName), "yyyy-MM-dd HH:mm:ss"));
    const QByteArray info = record.archivedData();
    fuzz::writeFile(dir.filePath(QStringLiteral("record")), info);
    fm::KeyedArchiver coder;
    QVariantMap tracks;
    for (const char* key :
        {"AllPhotoTemplateItems", "TextAryTextViewItems", "AryMusicViewItems", "RecordAryMusicViewItems"}) {
        tracks.insert(QString::fromLatin1(key), QVariantList());
    }
    coder.encodeValue(QStringLiteral("root"), tracks);
    fuzz::writeFile(
        dir.filePath(QStringLiteral("record-and-timeline")), info + kSplit + coder.finishEncoding());
}

// The media a saved project holds, under the names it gives them.
void makeMedia(const QString& folder)
{
    for (int i = 1; i <= 3; ++i) {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 90, 200, 200));
        QPainter(&picture).drawEllipse(20 * i, 10, 60, 60);
        picture.save(folder + QStringLiteral("/SourceImage%1").arg(i), "JPG");
        picture.scaled(80, 60).save(folder + QStringLiteral("/SmallImage%1").arg(i), "JPG");
    }
    const auto ffmpeg = [](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("ffmpeg"),
            QStringList {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
        p.waitForFinished(60000);
    };
    ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
        "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
        "-f", "mp4", folder + QStringLiteral("/Video1")});
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=3", "-c:a", "aac",
        folder + QStringLiteral("/music.m4a")});
}

// The export's source: the road's frames and the music track's sound, up to one second.
class FirstSecond : public TimelineConverterDelegate {
public:
    FirstSecond(std::shared_ptr<TimelineFrameRoad> road, std::vector<fm::exporting::ExportAudioClip> clips,
        double length)
        : road_(std::move(road))
        , clips_(std::move(clips))
        , length_(length)
    { }
    double videoDuration() override { return length_; }
    QImage getVideoImageAtTime(double seconds) override
    {
        return road_->frameAtTime(static_cast<float>(seconds));
    }
    MusicItems getMusicItemArrays() override
    {
        return fm::exporting::ExportAudioPieces::build(clips_, length_);
    }

private:
    std::shared_ptr<TimelineFrameRoad> road_;
    std::vector<fm::exporting::ExportAudioClip> clips_;
    double length_;
};

// Runs `work` on the serial work thread, as the preview does, and waits for it.
void onWorkThread(const std::function<void()>& work)
{
    std::atomic<bool> done {false};
    OperationThreadQueue::share().addOperationWithBlock([&] {
        work();
        done.store(true);
    });
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Opening's part after reading: the photo track's blocks as the track makes them, their
// preview frames, and the first second exported.
void previewAndExport(const QVariantMap& timeline, const QString& scratch)
{
    std::vector<PhotoTrackBlocks::Block> blocks;
    for (const QVariant& value : timeline.value(kAllPhotoTemplateItemsKey).toList()) {
        auto block = std::dynamic_pointer_cast<PhotoTemplateView>(value.value<fm::ArchivablePtr>());
        if (block && !block->aryPhotoItems().empty()) {
            blocks.push_back({block, block->fSlideDuration_()});
        }
    }
    std::vector<fm::exporting::ExportAudioClip> clips;
    for (const QVariant& value : timeline.value(QStringLiteral("AryMusicViewItems")).toList()) {
        if (auto music = std::dynamic_pointer_cast<MusicItemView>(value.value<fm::ArchivablePtr>())) {
            clips.push_back({music->audioPath(), music->trimStart_(), music->trimEnd_(),
                music->itemStartTime_(), music->itemEndTime_(), music->fadeInTime_(), music->fadeOutTime_(),
                music->volumeValue()});
        }
    }
    auto track = std::make_shared<PhotoTrackBlocks>();
    std::vector<std::pair<float, float>> spans; // each block's start and end
    float start = 0.0f;
    for (const auto& block : blocks) {
        spans.emplace_back(start, start + block.fSlideDuration_);
        start += block.fSlideDuration_;
    }
    track->publish(std::move(blocks));
    auto road = std::make_shared<TimelineFrameRoad>(std::make_shared<VideoPlayControl>());
    road->setPhotoTrack(track);
    onWorkThread([&] {
        for (const auto& [from, to] : spans) {
            for (const float t : {from, (from + to) / 2, to}) {
                road->frameAtTime(t);
            }
        }
    });
    const double length = std::min(1.0, static_cast<double>(start));
    if (!(length > 0.1)) {
        return;
    }
    fm::SharedState& state = fm::SharedState::instance();
    state.g_isConverting.store(true);
    road->clearPlay();
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    const QSizeF size = state.g_exportSize.get();
    format.width = static_cast<int32_t>(size.width());
    format.height = static_cast<int32_t>(size.height());
    format.video_codec = lm_get_codec_id_by_name(QStringLiteral("h264"));
    format.video_bitrate = 200000;
    format.framerate = 10;
    format.frameTime = 1;
    const QString movie = scratch + QStringLiteral("/first-second.mov");
    QFile::remove(movie);
    TimelineMovieConversion conversion;
    conversion.setFormat(format);
    conversion.exportToFile(movie, std::make_shared<FirstSecond>(road, clips, length));
    // The conversion hands its steps over through the main queue, as in the application.
    while (!conversion.isConvertFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    state.g_isConverting.store(false);
    QFile::remove(movie);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end, never destroyed: what it holds stays reachable, not a leak at exit.
    [[maybe_unused]] static auto* app = new QGuiApplication(*argc, *argv);
    fuzz::quietLogs();
    fuzz::warmUpFonts();
    fuzz::writeSeedsIfAsked(writeSeeds);
    fm::SharedState& state = fm::SharedState::instance();
    state.g_renderController.set(std::make_shared<RenderController>(fm::ResourcePaths::resourceDirectory()));
    // A small output: frames are made at this size whatever the record asks for.
    state.g_exportSize.set(QSizeF(64, 36));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString projects = fuzz::scratch().path() + QStringLiteral("/ProjectInfo");
    static const QString folder = projects + u'/' + QString::fromLatin1(kProjectName);
    [[maybe_unused]] static const bool made = QDir().mkpath(folder) && (makeMedia(folder), true);
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype split = input.indexOf(kSplit);
    fuzz::writeFile(folder + QStringLiteral("/ProjectInfo"), split < 0 ? input : input.left(split));
    if (split >= 0) {
        fuzz::writeFile(
            folder + QStringLiteral("/ProjectData"), input.mid(split + qsizetype(sizeof kSplit) - 1));
    } else {
        QFile::remove(folder + QStringLiteral("/ProjectData"));
    }
    ProjectFileSystem fs;
    std::vector<ListedProject> listed;
    ProjectDisk::listProjects(fs, projects, &listed);
    for (const ListedProject& project : listed) {
        QVariantMap timeline;
        bool exists = false;
        project.record->imgPreviewImage();
        // The clips find their files in the folder being opened.
        fm::SharedState::instance().g_ProjectPath.set(folder);
        if (ProjectDisk::readProjectData(fs, projects, project.name, &timeline, &exists).ok && exists) {
            previewAndExport(timeline, fuzz::scratch().path());
        }
    }
    return 0;
}
