// Movies composed from streams of other files by packet copy, and the packet-copy muxer.
#include "QuorvinMedia/convert/LMFFMovieStreamOutput.h"
#include "QuorvinMedia/convert/LMMovieComposition.h"
#include "QuorvinMedia/demux/LMFFImage.h"
#include "convert/convert_support.h"
#include "output/output_probe.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace convtest;

namespace {

// Stream 0 of the fixture is the picture and stream 1 the sound; the track numbers used in the
// tests rest on that order. The length is part of the cached name, so clip(3) gives
// "composition-3s.mkv" and cannot be mistaken for the file of clip(5).
QString clip(int seconds)
{
    return fmtest::cachedFixture(QString("composition-%1s.mkv").arg(seconds),
        {"-f", "lavfi", "-i", QString("testsrc=size=64x48:rate=10:duration=%1").arg(seconds), "-f", "lavfi",
            "-i", QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds), "-c:v", "mpeg4",
            "-g", "10", "-c:a", "aac"});
}

} // namespace

TEST(MovieComposition, TracksLandAtTheirPositionsWithTheirOwnPackets)
{
    const QString three = clip(3);
    const QString five = clip(5);
    ASSERT_FALSE(three.isEmpty() || five.isEmpty());
    LMMovieComposition composition;
    composition.insert(three, 0.0, 1.0); // its video stream
    // A five-second file placed at 10 s ends at 15 s, while the first track is over at 3 s. The
    // late track therefore decides the total length checked below.
    auto late = composition.insert(five, 10.0, 1.0);
    late->setTrack(1); // the second file's sound
    late->setLanguageCode("fra");
    // The file has two streams, so track 7 cannot be found. The export has to succeed all the
    // same, leaving this track out and its map at -1.
    auto missing = composition.insert(five, 0.0, 1.0);
    missing->setTrack(7);

    fmtest::TempDir dir;
    const QString path = dir.file("composed.mkv");
    ASSERT_TRUE(composition.exportToFile(path)) << composition.lastError().toStdString();
    EXPECT_EQ(missing->map(), -1);
    EXPECT_EQ(late->map(), 1);
    EXPECT_NEAR(composition.total_duration(), 15.0, 0.1);
    EXPECT_LE(composition.progress(), 0.99);

    const auto written = packetsOf(path);
    const auto video = packetsOf(written, AVMEDIA_TYPE_VIDEO);
    const auto audio = packetsOf(written, AVMEDIA_TYPE_AUDIO);
    const auto sourceVideo = packetsOf(packetsOf(three), AVMEDIA_TYPE_VIDEO);
    const auto sourceAudio = packetsOf(packetsOf(five), AVMEDIA_TYPE_AUDIO);
    // Equal counts are required first, because the loops below index both lists with one counter.
    // Equal hashes in the same order then show that the packets were copied and not encoded anew.
    ASSERT_EQ(video.size(), sourceVideo.size());
    ASSERT_EQ(audio.size(), sourceAudio.size());
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(video[i].hash, sourceVideo[i].hash);
    }
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(audio[i].hash, sourceAudio[i].hash);
    }
    EXPECT_NEAR(video.front().pts, 0.0, 1e-3);
    // The sound's first packet at 10 s, give or take one of its frames.
    EXPECT_NEAR(audio.front().pts, 10.0 + sourceAudio.front().pts, 1024.0 / 44100);
    const outtest::FileProbe probe = outtest::probeFile(path);
    EXPECT_NEAR(probe.duration, 15.0, 0.2);

    // A second export starts every track from its beginning again.
    const QString again = dir.file("again.mkv");
    ASSERT_TRUE(composition.exportToFile(again)) << composition.lastError().toStdString();
    const auto second = packetsOf(again);
    // Had the second export gone on from where the first one stopped reading, it would have found
    // no packets left to write.
    EXPECT_EQ(second.size(), written.size());

    // Two tracks at 0: the export ends with the longer.
    LMMovieComposition pair;
    pair.insert(three, 0.0, 1.0);
    pair.insert(five, 0.0, 1.0);
    ASSERT_TRUE(pair.exportToFile(dir.file("pair.mkv")));
    EXPECT_NEAR(pair.total_duration(), 5.0, 0.1);
    EXPECT_NEAR(outtest::probeFile(dir.file("pair.mkv")).duration, 5.0, 0.2);
}

TEST(MovieComposition, TracksAreMadePerStreamAndArchivedByPathPositionAndRate)
{
    const QString five = clip(5);
    ASSERT_FALSE(five.isEmpty());
    const auto tracks = LMMovieCompositionTrack::tracksWithPath(five);
    // The lines below index both tracks, so a wrong count has to end the test here.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]->track_index(), 0);
    EXPECT_EQ(tracks[1]->track_index(), 1);
    // The two tracks come from one file, yet each must hold a source of its own.
    EXPECT_NE(tracks[0]->source(), tracks[1]->source());
    EXPECT_TRUE(tracks[0]->isVideo());
    EXPECT_TRUE(tracks[1]->isAudio());
    EXPECT_TRUE(LMMovieCompositionTrack::tracksWithPath("/no/such/file.mkv").empty());

    // 2.5 and 0.5 have exact binary forms, so the values read back can be compared with EXPECT_EQ.
    tracks[1]->setPosition(2.5);
    tracks[1]->setRate(0.5);
    const QByteArray data = fm::KeyedArchiver::archivedDataWithRootObject(tracks[1]);
    const auto back
        = std::dynamic_pointer_cast<LMMovieCompositionTrack>(fm::KeyedUnarchiver::unarchiveRootObject(data));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path(), five);
    EXPECT_EQ(back->position(), 2.5);
    EXPECT_EQ(back->rate(), 0.5);
    // The archived track had index 1 and comes back with 0. Whoever restores a track of another
    // stream has to set its index again.
    EXPECT_EQ(back->track_index(), 0); // not archived
}

TEST(StreamOutput, CopiedPacketsKeepTheirBytesAndStartAtZero)
{
    const QString source = h264AacMovie();
    ASSERT_FALSE(source.isEmpty());
    auto input = LMMediaSource::mediaWithPath(source);
    ASSERT_TRUE(input->open());
    AVFormatContext* ctx = input->formatContext();

    fmtest::TempDir dir;
    const QString path = dir.file("copy.m4r");
    auto out = LMFFMovieStreamOutput::outputWithPath(path);
    // Filled in the order of the input's streams, so that a packet's stream_index also finds its
    // output stream in the loop below.
    std::vector<LMFFMovieStream*> streams;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        streams.push_back(out->copyOutputStream(ctx->streams[i]));
        ASSERT_TRUE(streams.back());
    }
    // Nothing but the extension ".m4r" names the container here, and it must lead to FFmpeg's
    // "ipod" muxer.
    EXPECT_STREQ(out->formatContext()->oformat->name, "ipod");
    EXPECT_TRUE(streams[0]->isVideo());
    ASSERT_TRUE(out->startOutput()) << out->lastError().toStdString();
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(ctx, packet) >= 0) {
        auto image = LMFFImage::imageWithPacket(packet);
        // The packet's timestamps count in the time base of its input stream. The image has to
        // carry that base for them to be converted to the output's.
        image->setTime_base(ctx->streams[packet->stream_index]->time_base);
        ASSERT_TRUE(out->writeRawPacket(*image, streams[size_t(packet->stream_index)]));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Files of the MP4 family get their index when they are finished, so the copy can be read back
    // only after this call.
    ASSERT_TRUE(out->stopOutput()) << out->lastError().toStdString();

    const auto original = packetsOf(source);
    const auto copy = packetsOf(path);
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        // Compared stream by stream, because the muxer may interleave picture and sound
        // differently from the source.
        const auto a = packetsOf(original, type);
        const auto b = packetsOf(copy, type);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].hash, b[i].hash);
        }
    }
    EXPECT_NEAR(packetsOf(copy, AVMEDIA_TYPE_VIDEO).front().dts, 0.0, 1e-6);

    // Nothing can be started for a container that does not exist.
    auto none = LMFFMovieStreamOutput::outputWithPath(dir.file("copy.nothing"));
    // No container matches ".nothing", so there is no stream to be had, the start fails and
    // lastError() says why.
    EXPECT_FALSE(none->copyOutputStream(ctx->streams[0]));
    EXPECT_FALSE(none->startOutput());
    EXPECT_FALSE(none->lastError().isEmpty());
}

TEST(StreamOutput, PacketsAreRetimedOntoOneClockPerStream)
{
    // dts in 1/1000 from the source, an output in 1/1000, a movie offset of −1 s.
    struct Case {
        bool video;
        int64_t dts, pts;
        bool kept;
        int64_t outDts, outPts;
    };
    // The offset of -1000000 µs takes 1000 ms off each timestamp. In the second step 1040 and 1080
    // become 40 and 80. In the third, 1040 becomes 40 again, which is already taken, so dts moves
    // to 41 and pts is raised from 40 to 41 with it.
    const Case steps[] = {
        {true, 1000, 1040, true, 0, 0}, // the first picture starts the output at 0
        {true, 1040, 1080, true, 40, 80},
        {true, 1040, 1040, true, 41, 41}, // never back: one tick on, pts not before dts
    };
    LMFFMovieStream video;
    video.setIsVideo(true);
    LMFFMovieStream sound;
    // One flag is handed to the calls of both streams, and nothing else in the test sets it.
    bool started = false;
    const AVRational ms {1, 1000};
    AVPacket* p = av_packet_alloc();
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Case& c = steps[i];
        p->dts = c.dts;
        p->pts = c.pts;
        EXPECT_EQ(video.retimeCopiedPacket(p, ms, ms, -1000000, started), c.kept);
        EXPECT_EQ(p->dts, c.outDts) << i;
        EXPECT_EQ(p->pts, c.outPts) << i;
    }
    // Sound: kept from the clock on, dropped when the clock has passed it or it has no dts.
    // Two packets that meet at 0 (the first one began before it) are both kept.
    const struct {
        int64_t dts;
        bool kept;
        int64_t outDts;
    } sounds[] = {{-23, true, 1}, {0, true, 2}, {23, true, 23}, {20, false, 0}, {AV_NOPTS_VALUE, false, 0},
        {46, true, 46}};
    // With no offset, -23 is written at 1 and 0 at 2, each one tick past the last, and 23 stays as
    // it is. Then 20 lies behind 23 and is dropped, as is the packet without a dts, and 46 passes
    // unchanged.
    for (const auto& s : sounds) {
        p->dts = s.dts;
        p->pts = s.dts;
        EXPECT_EQ(sound.retimeCopiedPacket(p, ms, ms, 0, started), s.kept) << s.dts;
        // For a dropped packet outDts is only a filler; what the call leaves in its timestamps is
        // not checked.
        if (s.kept) {
            EXPECT_EQ(p->dts, s.outDts);
        }
    }
    // The clock stands at the last packet kept; the two dropped ones did not move it.
    EXPECT_EQ(sound.write_pts(), 46);
    av_packet_free(&p);
}
