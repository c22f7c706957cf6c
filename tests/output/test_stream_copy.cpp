// Stream copy (compressed packets retimed into a new container) and subtitle streams.
#include "QuorvinMedia/demux/LMFFImage.h"
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"
#include "output/output_probe.h"
#include "output/output_writer_support.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace outtest;

namespace {

// Two seconds of H.264 and AAC in MPEG-TS, whose clock starts near 1.4 s.
QString transportStreamFixture()
{
    // 2 s at 25 frames a second make the 50 pictures counted at the end of the copy test; -g 10
    // puts a key frame at least every ten frames.
    return fmtest::cachedFixture("output-copy-source.ts",
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "libx264", "-g", "10", "-c:a", "aac"});
}

// Lets unique_ptr close the demuxer when an ASSERT leaves the test early. avformat_close_input
// wants the address of a pointer and nulls it, which here is just the parameter.
struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

} // namespace

// Reads the source's packets with libavformat, hands each to the writer with its time base and the
// source's start, and compares the new file with the source.
TEST(StreamCopy, PacketsAreRetimedFromZeroAndLateAudioIsDropped)
{
    const QString source = transportStreamFixture();
    ASSERT_FALSE(source.isEmpty());
    const FileProbe original = probeFile(source);
    ASSERT_TRUE(original.ok);

    auto media = std::make_shared<LMFFMedia>(LMMediaSource::mediaWithPath(source));
    ASSERT_TRUE(media->open());
    fmtest::TempDir dir;
    const QString path = dir.file("copy.mkv");
    LMFFMovieFileOutput out(path);
    // Both streams must be set up before startOutput, since the container's header describes them.
    // The media is declared before the output and so outlives it.
    out.copyVideoMedia(media.get());
    out.copyAudioMedia(media.get());
    ASSERT_TRUE(out.copy_video_stream());
    ASSERT_TRUE(out.copy_audio_stream());
    ASSERT_TRUE(out.startOutput()) << out.lastError().toStdString();

    // The packets come from a demuxer of the test's own, opened separately from the media given to
    // the writer.
    AVFormatContext* raw = nullptr;
    ASSERT_EQ(avformat_open_input(&raw, source.toUtf8().constData(), nullptr, nullptr), 0);
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    ASSERT_GE(avformat_find_stream_info(raw, nullptr), 0);
    // Counted in AV_TIME_BASE units (microseconds), unlike the packets' stamps.
    const fftime start = raw->start_time;
    AVPacket* packet = av_packet_alloc();
    LMFFImage::Ptr firstAudio;
    int audioWritten = 0;
    while (av_read_frame(raw, packet) >= 0) {
        const AVStream* st = raw->streams[packet->stream_index];
        LMFFImage::Ptr image = LMFFImage::imageWithPacket(packet);
        // Stamps are in the stream's own ticks, 90000 a second in MPEG-TS: a stamp of 126000 is
        // 1.4 s, and with a start of 1400000 it becomes 0.
        image->setTime_base(st->time_base);
        image->setPkt_time_offset(start); // the source's clock starts at zero in the copy
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            ASSERT_TRUE(out.writeImage(image.get()));
        } else {
            // The source holds one video and one audio stream, so whatever is not video is sound.
            ASSERT_TRUE(out.writeAudioPacket(*image));
            firstAudio = firstAudio ? firstAudio : image;
            ++audioWritten;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);

    // Audio the clock has passed is dropped; no picture is drawn into copied video.
    const fftime videoClock = out.video_output_time();
    // Dropping counts as success. The packet is not added to audioWritten, so the packet count
    // checked below would expose it if it reached the file.
    ASSERT_TRUE(out.writeAudioPacket(*firstAudio));
    ASSERT_TRUE(out.writeImage(nullptr));
    EXPECT_EQ(out.video_output_time(), videoClock);
    EXPECT_NEAR(double(out.video_output_time()) / AV_TIME_BASE, 2.0, 0.1);
    ASSERT_TRUE(out.stopOutput()) << out.lastError().toStdString();

    const FileProbe copy = probeFile(path);
    ASSERT_TRUE(copy.ok);
    const StreamProbe* video = copy.first(AVMEDIA_TYPE_VIDEO);
    const StreamProbe* audio = copy.first(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->packets(), original.first(AVMEDIA_TYPE_VIDEO)->packets());
    EXPECT_EQ(video->pts.front(), 0);
    EXPECT_EQ(audio->codec, "aac");
    EXPECT_EQ(audio->packets(), audioWritten);
    EXPECT_NEAR(copy.duration, 2.0, 0.1);
    int frames = 0;
    // Packets can be counted without being decodable; decoding all 50 pictures shows that the
    // codec's setup data came across too.
    ASSERT_TRUE(decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame*, double) { ++frames; }));
    EXPECT_EQ(frames, 50);
}

// Writes one second of black video and a title at half a second, then looks for the title's text
// and time in the file.
TEST(SubtitleOutput, SubtitleIsEncodedAtItsTime)
{
    // The script header of an ASS subtitle, which the encoder reads for its styles. Its length is
    // passed without the closing zero.
    static const char header[]
        = "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n"
          "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, Bold, Italic, "
          "Alignment\nStyle: Default,Arial,16,&Hffffff,0,0,2\n\n[Events]\n"
          "Format: Layer, Start, End, Style, Text\n";
    fmtest::TempDir dir;
    const QString path = dir.file("titled.mov");
    LMFFMovieFileOutput out(path);
    out.setMovieFormat(movieFormat(160, 120, 25));
    out.openVideo();
    // Like the video, the subtitle stream has to exist before startOutput writes the header.
    out.openSubtitle(
        AV_CODEC_ID_MOV_TEXT, reinterpret_cast<const uint8_t*>(header), int32_t(std::strlen(header)));
    ASSERT_TRUE(out.isSubtitleOpen());
    ASSERT_TRUE(out.startOutput()) << out.lastError().toStdString();
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(out.writeImage(nullptr));
    }
    // An ASS event as libavcodec passes it: read order, layer, style, name, three margins, effect,
    // text. Start and end are not in it; they come from the AVSubtitle. The array is writable
    // because rect.ass is a plain char pointer.
    char text[] = "0,0,Default,,0,0,0,,Hello there";
    AVSubtitleRect rect {};
    rect.type = SUBTITLE_ASS;
    rect.ass = text;
    // The rectangle, its text and this list live on the stack, so avsubtitle_free must not be
    // called on the subtitle.
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle subtitle {};
    subtitle.num_rects = 1;
    subtitle.rects = rects;
    subtitle.start_display_time = 0;
    subtitle.end_display_time = 400;
    // pts is in microseconds while the display times are milliseconds counted from it: the title
    // shows from 0.5 s to 0.9 s, inside the second of video.
    subtitle.pts = AV_TIME_BASE / 2;
    ASSERT_TRUE(out.writeSubtitle(&subtitle)) << out.lastError().toStdString();
    ASSERT_TRUE(out.stopOutput()) << out.lastError().toStdString();

    const FileProbe probe = probeFile(path);
    const StreamProbe* titles = probe.first(AVMEDIA_TYPE_SUBTITLE);
    ASSERT_TRUE(titles);
    EXPECT_EQ(titles->codec, "mov_text");
    ASSERT_FALSE(titles->pts.empty());
    // The muxer may fill the gap before the first title with an empty sample.
    const auto hello = std::find_if(titles->payloads.begin(), titles->payloads.end(),
        [](const std::string& p) { return p.find("Hello there") != std::string::npos; });
    ASSERT_NE(hello, titles->payloads.end());
    // Payloads and stamps share their index, so the position of the text found also picks its
    // time.
    const size_t at = size_t(hello - titles->payloads.begin());
    EXPECT_NEAR(double(titles->pts[at]) * av_q2d(titles->timeBase), 0.5, 0.001);
}
