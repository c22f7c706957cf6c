// Bitmap (DVD) subtitles: placed in y-up video coordinates, shown strictly after their
// start, coloured by a palette that a source supplies.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace {

constexpr fftime kMs = 1000;
constexpr int kX = 100, kY = 400, kW = 64, kH = 32; // top-left origin, as DVD subtitles count

// One 2 s subtitle from 1 s on: an opaque block of palette colour 1.
QByteArray encodeSubtitle(AVCodecContext* enc)
{
    AVSubtitle sub {};
    sub.start_display_time = 0;
    sub.end_display_time = 2000;
    sub.num_rects = 1;
    sub.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
    AVSubtitleRect* rect = sub.rects[0] = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    rect->type = SUBTITLE_BITMAP;
    rect->x = kX;
    rect->y = kY;
    rect->w = kW;
    rect->h = kH;
    rect->nb_colors = 4;
    rect->linesize[0] = kW;
    rect->data[0] = static_cast<uint8_t*>(av_malloc(kW * kH));
    memset(rect->data[0], 1, kW * kH);
    // The encoder maps every one of the 256 entries a palette may have to its four colours.
    rect->data[1] = static_cast<uint8_t*>(av_mallocz(AVPALETTE_SIZE));
    reinterpret_cast<uint32_t*>(rect->data[1])[1] = 0xffffffff; // opaque white
    QByteArray out(64 * 1024, '\0');
    const int size = avcodec_encode_subtitle(enc, reinterpret_cast<uint8_t*>(out.data()), out.size(), &sub);
    avsubtitle_free(&sub);
    out.resize(std::max(size, 0));
    return out;
}

// A Matroska file with the subtitle stream alone.
bool writeSubtitleFile(const QString& path)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    ff::CodecContext enc(avcodec_alloc_context3(codec));
    enc->width = 720;
    enc->height = 480;
    enc->time_base = {1, 1000};
    if (avcodec_open2(enc.get(), codec, nullptr) < 0) {
        return false;
    }
    const QByteArray payload = encodeSubtitle(enc.get());
    AVFormatContext* raw = nullptr;
    if (payload.isEmpty()
        || avformat_alloc_output_context2(&raw, nullptr, "matroska", path.toUtf8().constData()) < 0) {
        return false;
    }
    ff::FormatOutput out(raw);
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    avcodec_parameters_from_context(st->codecpar, enc.get());
    st->time_base = {1, 1000};
    if (avio_open(&out->pb, path.toUtf8().constData(), AVIO_FLAG_WRITE) < 0
        || avformat_write_header(out.get(), nullptr) < 0) {
        return false;
    }
    ff::Packet pkt = ff::allocPacket();
    av_new_packet(pkt.get(), static_cast<int>(payload.size()));
    memcpy(pkt->data, payload.constData(), static_cast<size_t>(payload.size()));
    pkt->pts = pkt->dts = av_rescale_q(1000, {1, 1000}, st->time_base);
    pkt->duration = av_rescale_q(2000, {1, 1000}, st->time_base);
    pkt->stream_index = st->index;
    return av_interleaved_write_frame(out.get(), pkt.get()) >= 0 && av_write_trailer(out.get()) >= 0;
}

// A movie of 720x480 pictures with the subtitle stream beside them.
QString subtitledMovie(const fmtest::TempDir& dir)
{
    const QString subs = dir.file("subs.mkv");
    const QString movie = dir.file("movie.mkv");
    if (!writeSubtitleFile(subs)
        || !fmtest::runFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=720x480:r=25:d=4", "-i", subs, "-map",
            "0:v", "-map", "1:s", "-c:v", "libx264", "-preset", "ultrafast", "-c:s", "copy", movie})) {
        return {};
    }
    return movie;
}

// Every palette entry the same 0x00YYCrCb colour.
class PaletteSource : public LMMediaSource {
public:
    PaletteSource(const QString& path, uint32_t entry)
        : LMMediaSource(path)
    {
        palette_.fill(entry);
    }
    const std::array<uint32_t, 16>* palette() const override { return &palette_; }

private:
    std::array<uint32_t, 16> palette_ {};
};

QRgb centreOf(const fm::EffectImage& image)
{
    const QRectF e = image.extent();
    const QImage px = image.render(QRectF(e.center().x() - 0.5, e.center().y() - 0.5, 1, 1), QSize(1, 1));
    return px.isNull() ? 0 : px.pixel(0, 0);
}

TEST(BitmapSubtitles, PlacedInVideoCoordinatesAndShownAfterTheirStart)
{
    fmtest::TempDir dir;
    const QString movie = subtitledMovie(dir);
    ASSERT_FALSE(movie.isEmpty());
    auto media = std::make_shared<LMFFMedia>(LMMediaSource::mediaWithPath(movie));
    ASSERT_TRUE(media->open());
    ASSERT_TRUE(media->hasSubtitle());
    media->seek(0);
    // Read until the subtitle is decoded (it is parked behind the pictures otherwise).
    media->videoFrameAtTime(1500 * kMs);
    while (media->subtitleStream()->subtitleImage().isNull() && media->forwardNextPacket()) { }
    EXPECT_TRUE(media->subtitleAtTime(500 * kMs).isNull());
    EXPECT_TRUE(media->subtitleAtTime(1000 * kMs).isNull()); // the start is excluded
    const fm::EffectImage shown = media->subtitleAtTime(1001 * kMs);
    ASSERT_FALSE(shown.isNull());
    EXPECT_FALSE(media->subtitleAtTime(2500 * kMs).isNull());
    EXPECT_TRUE(media->subtitleAtTime(3500 * kMs).isNull());
    // y-up: the block's bottom edge is 480 - 400 - 32 = 48 above the bottom of the video.
    EXPECT_EQ(shown.extent(), QRectF(kX, 480 - kY - kH, kW, kH));
    const QRgb c = centreOf(shown);
    EXPECT_EQ(qAlpha(c), 255);
    EXPECT_GT(qRed(c), 200);
}

TEST(BitmapSubtitles, SourcePaletteColoursThePicture)
{
    fmtest::TempDir dir;
    const QString movie = subtitledMovie(dir);
    ASSERT_FALSE(movie.isEmpty());
    // Y 81, Cr 240, Cb 90: R = 81 + 1.4075 * 112, G = 81 + 0.3455 * 38 - 0.7169 * 112,
    // B = 81 - 1.779 * 38.
    auto media = std::make_shared<LMFFMedia>(std::make_shared<PaletteSource>(movie, 0x0051f05a));
    ASSERT_TRUE(media->open());
    media->seek(0);
    media->videoFrameAtTime(1500 * kMs);
    while (media->subtitleStream()->subtitleImage().isNull() && media->forwardNextPacket()) { }
    const fm::EffectImage shown = media->subtitleAtTime(1500 * kMs);
    ASSERT_FALSE(shown.isNull());
    const QRgb c = centreOf(shown);
    EXPECT_NEAR(qRed(c), 238, 2);
    EXPECT_NEAR(qGreen(c), 13, 2);
    EXPECT_NEAR(qBlue(c), 13, 2);
}

} // namespace
