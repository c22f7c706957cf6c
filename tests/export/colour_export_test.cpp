// Colour through the whole export: solid-colour photos on the timeline, rendered by the
// preview's frame road and written by the timeline export at 720p, at 1080p and as NTSC
// and PAL DVD titles. The movies are tagged as players expect (BT.709 for HD, SMPTE 170M
// or BT.470BG for DVD, video range), and decoded here by the stream's own tags with the
// textbook equations they come back as the photos' colours.

#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "export/export_support.h"
#include "export/track_timeline.h"
#include "preview/real_project.h"

#include <QFile>

namespace {

using namespace exporttest;

// Pure red, green and blue, a skin tone and a mid grey.
const QColor kPhotoColours[]
    = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(224, 172, 138), QColor(128, 128, 128)};
constexpr double kClipSeconds = 0.4;

// One solid-colour photo clip per colour.
std::vector<std::shared_ptr<IPhotoTemplateView>> colourClips(previewtest::RealProject& project)
{
    std::vector<std::shared_ptr<IPhotoTemplateView>> views;
    int i = 0;
    for (const QColor& colour : kPhotoColours) {
        QImage picture(480, 270, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = project.dir.file(QStringLiteral("solid%1.png").arg(i++));
        EXPECT_TRUE(picture.save(path));
        auto clip = PhotoLineItem::itemWithSourceImagePath(path, path);
        clip->updateTheInfoDic(PhotoLineItem::zoomInMotionRenderInfoDic());
        clip->oMotionItem()->setDDuration(kClipSeconds);
        clip->oMotionItem()->setDMotionEndAt(kClipSeconds);
        clip->useTransitionOrNot(false);
        views.push_back(std::make_shared<previewtest::ModelBlock>(clip));
    }
    return views;
}

struct Target {
    const char* name;
    const char* file;
    int width, height, framerate, frameTime;
    AVColorSpace matrix;
    AVColorPrimaries primaries;
    AVColorTransferCharacteristic transfer;
};

void PrintTo(const Target& t, std::ostream* os)
{
    *os << t.name;
}

LMFFMovieFileOutputFormat formatFor(const Target& t)
{
    LMFFMovieFileOutputFormat f = movFormat(t.width, t.height, t.framerate);
    f.frameTime = t.frameTime;
    f.video_bitrate = 6000000;
    if (QString(t.file).endsWith(".dvd")) {
        f.video_codec = AV_CODEC_ID_MPEG2VIDEO;
        f.audio_codec = AV_CODEC_ID_AC3;
        f.sample_rate = 48000;
        f.aspect = 4.0f / 3;
    }
    return f;
}

// The colour tags in the H.264 stream alone, without the container's.
outtest::StreamProbe elementaryStream(const QString& movie, const QString& scratch)
{
    const QString raw = scratch + "/video.h264";
    QString error;
    EXPECT_TRUE(fmtest::runFfmpeg(
        {"-i", movie, "-map", "0:v", "-c", "copy", "-bsf:v", "h264_mp4toannexb", raw}, &error))
        << error.toStdString();
    const outtest::FileProbe probe = outtest::probeFile(raw);
    const outtest::StreamProbe* video = probe.first(AVMEDIA_TYPE_VIDEO);
    return video ? *video : outtest::StreamProbe();
}

// The matrix, primaries and transfer of the first QuickTime "colr" box of a movie file.
std::array<int, 3> containerColour(const QString& movie)
{
    QFile file(movie);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf("colrnclc");
    if (at < 0 || at + 14 > bytes.size()) {
        return {};
    }
    auto u16 = [&](qsizetype i) { return (uint8_t(bytes[i]) << 8) | uint8_t(bytes[i + 1]); };
    // Primaries, transfer, matrix, in that order, after the box type and colour type.
    return {u16(at + 12), u16(at + 8), u16(at + 10)};
}

class ColourExport : public ExportTest, public ::testing::WithParamInterface<Target> { };

} // namespace

TEST_P(ColourExport, TaggedAndTheColoursOfThePhotos)
{
    const Target& t = GetParam();
    previewtest::RealProject project(QSizeF(t.width, t.height));
    TrackTimeline timeline(colourClips(project));
    const QString path = out.file(t.file);

    const std::string failure = timeline.exportMovie(path, formatFor(t));
    ASSERT_TRUE(failure.empty()) << failure;

    const outtest::FileProbe probe = outtest::probeFile(path);
    const outtest::StreamProbe* video = probe.first(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, t.width);
    EXPECT_EQ(video->colorSpace, t.matrix);
    EXPECT_EQ(video->colorPrimaries, t.primaries);
    EXPECT_EQ(video->colorTransfer, t.transfer);
    EXPECT_EQ(video->colorRange, AVCOL_RANGE_MPEG);
    if (video->codec == "h264") {
        // Both the stream and the container carry the tags.
        const outtest::StreamProbe stream = elementaryStream(path, out.path());
        EXPECT_EQ(stream.colorSpace, t.matrix);
        EXPECT_EQ(stream.colorPrimaries, t.primaries);
        EXPECT_EQ(stream.colorTransfer, t.transfer);
        EXPECT_EQ(stream.colorRange, AVCOL_RANGE_MPEG);
        EXPECT_EQ(containerColour(path), (std::array<int, 3> {t.primaries, t.transfer, t.matrix}));
    }

    // The frame in the middle of each photo's clip (a program stream starts its clock
    // late: times count from the first frame).
    std::vector<QColor> seen(std::size(kPhotoColours));
    std::vector<double> nearest(seen.size(), 1e9);
    std::optional<double> first;
    ASSERT_TRUE(outtest::decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame, double seconds) {
        first = first.value_or(seconds);
        for (size_t i = 0; i < seen.size(); ++i) {
            const double off = std::fabs(seconds - *first - (double(i) + 0.5) * kClipSeconds);
            if (off < nearest[i]) {
                nearest[i] = off;
                seen[i] = outtest::middleColour(frame);
            }
        }
    }));
    for (size_t i = 0; i < seen.size(); ++i) {
        const QColor& want = kPhotoColours[i];
        EXPECT_LE(std::max({std::abs(seen[i].red() - want.red()), std::abs(seen[i].green() - want.green()),
                      std::abs(seen[i].blue() - want.blue())}),
            3)
            << "photo " << i << ": " << seen[i].name().toStdString() << " for " << want.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ColourExport,
    ::testing::Values(
        Target {"hd720", "show-720.mov", 1280, 720, 30, 1, AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709},
        Target {
            "hd1080", "show-1080.mov", 1920, 1080, 30, 1, AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709},
        Target {"dvd_ntsc", "title-ntsc.dvd", 720, 480, 30000, 1001, AVCOL_SPC_SMPTE170M, AVCOL_PRI_SMPTE170M,
            AVCOL_TRC_SMPTE170M},
        Target {"dvd_pal", "title-pal.dvd", 720, 576, 25, 1, AVCOL_SPC_BT470BG, AVCOL_PRI_BT470BG,
            AVCOL_TRC_GAMMA28}),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });
