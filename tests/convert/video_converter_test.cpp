// The video converter: packets copied where the table allows, decoded and encoded again
// where it does not, and the fades of its sound chunks.
#include "QuorvinMedia/convert/LMVideoConverter.h"
#include "convert/convert_support.h"
#include "output/output_probe.h"
#include "support/fixtures.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <set>

using namespace convtest;

namespace {

// Times are in seconds, converted by lm_double_to_ff_time. A negative stop leaves the stop as
// movieWithPath set it. A null movie is handed on as it is, so a caller that dereferences the
// result has to check it first.
LMSegmentMovie::Ptr segment(const QString& path, double start = 0, double stop = -1)
{
    auto m = LMSegmentMovie::movieWithPath(path);
    if (m) {
        m->setStart(lm_double_to_ff_time(start));
        if (stop >= 0) {
            m->setStop(lm_double_to_ff_time(stop));
        }
    }
    return m;
}

// Only the picture settings are fixed here; the sound settings stay at the library's defaults. The
// rate is the fraction framerate / frameTime, here 25 / 1.
LMFFMovieFileOutputFormat movFormat()
{
    LMFFMovieFileOutputFormat f = lm_get_default_movie_file_ouput_format();
    f.width = 320;
    f.height = 240;
    f.framerate = 25;
    f.frameTime = 1;
    f.video_bitrate = 1000000;
    return f;
}

// The format set here is not final: a test may set another one before it starts the conversion, as
// the 5.1 and DVD cases do.
std::shared_ptr<LMVideoConverter> converterFor(
    const LMVideoConverter::SegmentList& movies, const QString& path, bool fast, bool audio)
{
    auto c = LMVideoConverter::create();
    c->setMovies(movies);
    c->setPath(path);
    c->setMovieOutputFormat(movFormat());
    c->updateConverterSpeedFast(fast, audio);
    return c;
}

// A set loses order and repeats, so it only answers whether a packet's payload occurs in the
// source. Order has to be checked apart, as the copy test does with its index list.
std::set<std::size_t> hashesOf(const std::vector<Packet>& packets)
{
    std::set<std::size_t> out;
    for (const Packet& p : packets) {
        out.insert(p.hash);
    }
    return out;
}

} // namespace

TEST(VideoConverter, CopiesPacketsAndStartsEachSegmentAtAKeyPacket)
{
    const QString source = h264AacMovie();
    ASSERT_FALSE(source.isEmpty());
    const auto original = packetsOf(source);
    const auto sourceVideo = packetsOf(original, AVMEDIA_TYPE_VIDEO);
    const auto videoHashes = hashesOf(sourceVideo);
    const auto audioHashes = hashesOf(packetsOf(original, AVMEDIA_TYPE_AUDIO));

    // Both segments are built on this one movie object. Opening the path a second time would make
    // them segments of two movies, which are decoded, as the next test shows.
    auto whole = segment(source);
    ASSERT_TRUE(whole);
    // The second segment starts between key packets (one a second): its first second
    // is left out up to the key packet at 2 s.
    auto part = LMSegmentMovie::movieWithFFmovie(whole->ffmovie());
    // Times are set directly in microseconds here: 1400000 is 1.4 s and 3400000 is 3.4 s.
    part->setStart(1400000);
    part->setStop(3400000);
    fmtest::TempDir dir;
    const QString path = dir.file("copy.mov");
    auto c = converterFor({whole, part}, path, true, true);
    ASSERT_TRUE(runToFinish(c));
    ASSERT_FALSE(c->isFailed()) << c->errorString().toStdString();
    EXPECT_TRUE(c->skipDecodeImage());
    EXPECT_TRUE(c->skipDecodeAudio());

    const auto written = packetsOf(path);
    const auto video = packetsOf(written, AVMEDIA_TYPE_VIDEO);
    const auto audio = packetsOf(written, AVMEDIA_TYPE_AUDIO);
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(audio.empty());
    // Every packet is one of the source's, in source order within a segment.
    std::vector<int> index;
    for (const Packet& p : video) {
        // This has to be an ASSERT: for an unknown hash the search below would return end(), and
        // its index would later read past sourceVideo.
        ASSERT_TRUE(videoHashes.count(p.hash));
        const auto at = std::find_if(
            sourceVideo.begin(), sourceVideo.end(), [&](const Packet& s) { return s.hash == p.hash; });
        index.push_back(int(at - sourceVideo.begin()));
    }
    // For the sound only membership is checked, not order or count.
    for (const Packet& p : audio) {
        EXPECT_TRUE(audioHashes.count(p.hash));
    }
    EXPECT_TRUE(video.front().key);
    int jumps = 0;
    // Within a segment each index is one more than the last, so a lost, repeated or swapped packet
    // counts as a jump as well. The expected run is 0 to 99, then 50 onwards, which gives the
    // single jump 99 to 50.
    for (size_t i = 1; i < index.size(); ++i) {
        if (index[i] != index[i - 1] + 1) {
            ++jumps;
            EXPECT_TRUE(sourceVideo[size_t(index[i])].key) << "segment starts at packet " << index[i];
            EXPECT_EQ(index[i], 50); // the key packet at 2 s
        }
    }
    EXPECT_EQ(jumps, 1);
    // The whole movie, then 1.4 s from the key packet at 2 s to 3.4 s.
    EXPECT_EQ(index.front(), 0);
    // At 25 frames a second the whole movie gives 4 s * 25 = 100 packets, and the part from 2 s to
    // 3.4 s gives 1.4 * 25 = 35. The margin of 3 leaves room for packets at the cut.
    EXPECT_NEAR(double(video.size()), 100 + 35, 3);
    const outtest::FileProbe probe = outtest::probeFile(path);
    // The second segment counts with its full requested length, 3.4 - 1.4 = 2 s, though its
    // picture begins later: 4 + 2 = 6. A file cut down to the copied packets would last 5.4 s and
    // fail.
    EXPECT_NEAR(probe.duration, 6.0, 0.3);
}

TEST(VideoConverter, PacketsAreDecodedWhereTheyMayNotBeCopied)
{
    const QString source = h264AacMovie();
    ASSERT_FALSE(source.isEmpty());
    struct Case {
        const char* name;
        QString file;
        bool twoMovies;
        int channels;
        bool copyVideo;
        bool copyAudio;
    };
    // The last two columns say which streams should be copied although copying is requested for
    // both. The decision is made per stream: six channels rule out only the sound, while two
    // movies or the upper-case extension rule out both.
    const Case cases[] = {
        {"segments of two movies", "out.mov", true, 2, false, false},
        {"an upper-case extension", "out.MOV", false, 2, false, false},
        {"a 5.1 output", "out.mov", false, 6, true, false},
    };
    // Picture and sound hashes share one set, since the check below only asks whether a written
    // packet comes from the source at all.
    const auto sourceHashes = hashesOf(packetsOf(source));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fmtest::TempDir dir;
        const QString path = dir.file(c.file);
        LMVideoConverter::SegmentList movies;
        if (c.twoMovies) {
            // Each call to segment() opens the file anew, so these are two movies even though the
            // path is the same and the times join up.
            movies = {segment(source, 0, 1), segment(source, 1, 2)};
        } else {
            movies = {segment(source, 0, 1)};
        }
        auto conv = converterFor(movies, path, true, true);
        LMFFMovieFileOutputFormat format = movFormat();
        // This replaces the format after converterFor has already asked for copying, so the 5.1
        // case also checks that a layout given later still turns off the copying of sound.
        format.channel_layout = lm_get_default_channel_layout(c.channels);
        conv->setMovieOutputFormat(format);
        ASSERT_TRUE(runToFinish(conv));
        ASSERT_FALSE(conv->isFailed()) << conv->errorString().toStdString();
        EXPECT_EQ(conv->skipDecodeImage(), c.copyVideo);
        EXPECT_EQ(conv->skipDecodeAudio(), c.copyAudio);
        const auto written = packetsOf(path);
        for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
            const auto packets = packetsOf(written, type);
            ASSERT_FALSE(packets.empty());
            const bool copied = type == AVMEDIA_TYPE_VIDEO ? c.copyVideo : c.copyAudio;
            const auto copies = std::count_if(packets.begin(), packets.end(),
                [&](const Packet& p) { return sourceHashes.count(p.hash) > 0; });
            // All or nothing: a stream that mixes copied and newly encoded packets fails in either
            // case.
            EXPECT_EQ(copies, copied ? std::ptrdiff_t(packets.size()) : 0) << av_get_media_type_string(type);
        }
        const outtest::FileProbe probe = outtest::probeFile(path);
        ASSERT_TRUE(probe.first(AVMEDIA_TYPE_AUDIO));
        EXPECT_EQ(probe.first(AVMEDIA_TYPE_AUDIO)->channels, c.channels);
    }

    // Two audio streams in the movie: only the picture is copied.
    const QString two = twoAudioMovie();
    ASSERT_FALSE(two.isEmpty());
    fmtest::TempDir dir;
    auto conv = converterFor({segment(two)}, dir.file("two.mov"), true, true);
    ASSERT_TRUE(runToFinish(conv));
    ASSERT_FALSE(conv->isFailed()) << conv->errorString().toStdString();
    EXPECT_TRUE(conv->skipDecodeImage());
    EXPECT_FALSE(conv->skipDecodeAudio());
}

TEST(VideoConverter, SilentSourcesStillMakeSoundForDvdAndProgressForPictures)
{
    const QString silent = silentVideo();
    ASSERT_FALSE(silent.isEmpty());
    fmtest::TempDir dir;

    // A picture-only movie: the clock still runs.
    auto plain = converterFor({segment(silent)}, dir.file("plain.mov"), false, false);
    // The conversion is driven by hand instead of with runToFinish so that progress can be sampled
    // on the way. processEvents keeps the event loop turning, for at most 5 ms between samples.
    plain->startConvert();
    double seen = 0;
    while (!plain->isFinished()) {
        seen = std::max(seen, plain->progress());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_FALSE(plain->isFailed()) << plain->errorString().toStdString();
    EXPECT_FALSE(plain->hasAudio());
    // A value above 0.5 shows that progress moves without any sound to measure it by. After the
    // end it still may not exceed 0.99.
    EXPECT_GT(seen, 0.5);
    EXPECT_LE(plain->progress(), 0.99);
    const outtest::FileProbe picture = outtest::probeFile(dir.file("plain.mov"));
    ASSERT_TRUE(picture.first(AVMEDIA_TYPE_VIDEO));
    EXPECT_FALSE(picture.first(AVMEDIA_TYPE_AUDIO));
    // 50 packets at 25 frames a second make 2 s of picture.
    EXPECT_EQ(picture.first(AVMEDIA_TYPE_VIDEO)->packets(), 50);

    // A DVD title gets its sound track anyway.
    LMFFMovieFileOutputFormat dvd = lm_get_default_movie_file_ouput_format();
    dvd.width = 720;
    dvd.height = 480;
    // 30000 / 1001 is the NTSC rate of about 29.97 frames a second. The aspect is set apart
    // because 720x480 is not 4:3 in square pixels.
    dvd.framerate = 30000;
    dvd.frameTime = 1001;
    dvd.video_bitrate = 6000000;
    dvd.aspect = 4.0f / 3;
    dvd.sample_rate = 48000;
    dvd.audio_codec = AV_CODEC_ID_AC3;
    auto title = converterFor({segment(silent)}, dir.file("title.dvd"), false, false);
    title->setMovieOutputFormat(dvd);
    ASSERT_TRUE(runToFinish(title));
    ASSERT_FALSE(title->isFailed()) << title->errorString().toStdString();
    const outtest::FileProbe probe = outtest::probeFile(dir.file("title.dvd"));
    ASSERT_TRUE(probe.first(AVMEDIA_TYPE_AUDIO));
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_AUDIO)->codec, "ac3");
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_VIDEO)->codec, "mpeg2video");
    const outtest::DecodedAudio sound = outtest::decodeAudio(dir.file("title.dvd"));
    // More than 48000 samples is over 1 s at 48 kHz. This check is needed beside the next one,
    // because all_of is also true for an empty list. The limit of 1e-3 is used instead of exact
    // zero because AC-3 is lossy.
    EXPECT_GT(sound.samples, 48000);
    EXPECT_TRUE(
        std::all_of(sound.left.begin(), sound.left.end(), [](float v) { return std::fabs(v) < 1e-3f; }));
}

TEST(VideoConverter, ChunksFadeInStepsOf1024Frames)
{
    struct Case {
        int64_t hasRead, total, fadeIn, fadeOut;
        float gain;
    };
    // All columns but the gain count sample frames. A fade-in gives hasRead / fadeIn; a fade-out
    // gives (total - hasRead) / fadeOut, so 22050 frames before the end of a 44100-frame fade is
    // 0.5. In the last case the fade-out alone would give 440000 / 441000, and the result is
    // neither that nor the product of both.
    const Case cases[] = {
        {0, 441000, 44100, 0, 0.0f}, // the first chunk of a 1 s fade-in is silent
        {1024, 441000, 44100, 0, 1024.0f / 44100}, {43658, 441000, 44100, 0, 43658.0f / 44100},
        {100000, 441000, 0, 44100, 1.0f}, {441000 - 22050, 441000, 0, 44100, 0.5f},
        {441000, 441000, 0, 44100, 0.0f}, {450000, 441000, 0, 44100, 0.0f}, // past the end: never below 0
        {1000, 441000, 44100, 441000, 1000.0f / 44100}, // the fade-in wins
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(lmconvert::chunkFadeGain(c.hasRead, c.total, c.fadeIn, c.fadeOut), c.gain)
            << c.hasRead;
    }
    // From 43659 frames read the gain is 0.99 and the samples are left as they are.
    std::vector<float> samples(8, 0.5f);
    lmconvert::applyChunkGain(samples, lmconvert::chunkFadeGain(43659, 441000, 44100, 0));
    EXPECT_EQ(samples[0], 0.5f);
    // This works on the same vector, still at 0.5 after the call above. One frame less gives 43658
    // / 44100, just under 0.99, so now the samples are scaled to about 0.495.
    lmconvert::applyChunkGain(samples, lmconvert::chunkFadeGain(43658, 441000, 44100, 0));
    EXPECT_LT(samples[0], 0.5f);

    // readMovie fades what the movie gives.
    const auto movie = LMSegmentMovie::movieWithPath(tone(2));
    ASSERT_TRUE(movie);
    auto ff = movie->ffmovie();
    std::vector<float> plain(2048), faded(2048);
    ff->setExportMovie(true);
    ff->setCurrentTime(0);
    ff->flushOperation();
    // The vector holds 1024 stereo frames. The 100000 is only the position used for the gain, not
    // a place to read from: with both fades at 0 the gain is 1, so this is the unfaded reference.
    ASSERT_TRUE(LMVideoConverter::readMovie(ff.get(), plain, 1024, 100000, 441000, 0, 0));
    // The first read moved the movie on, so it is rewound and flushed again; otherwise the two
    // vectors would hold different parts of the tone.
    ff->setCurrentTime(0);
    ff->flushOperation();
    ASSERT_TRUE(LMVideoConverter::readMovie(ff.get(), faded, 1024, 1024, 441000, 44100, 0));
    // The step of 97 is odd, so the samples compared alternate between the left and right
    // channels.
    for (size_t i = 0; i < plain.size(); i += 97) {
        EXPECT_NEAR(faded[i], plain[i] * 1024.0f / 44100, 1e-6f);
    }
}
