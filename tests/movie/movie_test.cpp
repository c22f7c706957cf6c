// The movie facade: the clock, seeking, current medias, frames, mixed audio and
// thumbnails.

#include "QuorvinMedia/movie/LMFFMovie.h"
#include "movie/movie_fixtures.h"

#include <QFile>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace {

constexpr fftime kSecond = 1000000;

LMFFMovie::Ptr movieOf(const QString& path)
{
    auto movie = LMFFMovie::create();
    movie->openMedias(LMMediaSource::mediaWithPath(path)->createMedias());
    return movie;
}

// Video medias of `path` placed one after another at the given movie positions.
LMFFMovie::Ptr videosAt(const QString& path, std::initializer_list<fftime> positions)
{
    LMFFMovie::MediaList medias;
    for (fftime pos : positions) {
        auto media = std::make_shared<LMFFMedia>(LMMediaSource::mediaWithPath(path));
        media->setMovie_position(pos);
        medias.push_back(media);
    }
    auto movie = LMFFMovie::create();
    movie->openMedias(medias);
    return movie;
}

// The picture handed to an action at time t.
LMMovieImage::Ptr frameAt(const LMFFMovie::Ptr& movie, fftime t)
{
    LMMovieImage::Ptr got;
    movie->decodeImageAtTime(t, [&](const LMMovieImage::Ptr& image) { got = image; });
    return got;
}

TEST(LMFFMovie, EmptyMovieAnswersNothing)
{
    auto movie = LMFFMovie::create();
    EXPECT_EQ(movie->duration(), 0);
    EXPECT_FALSE(movie->hasAudio());
    EXPECT_FALSE(movie->hasVideo());
    EXPECT_EQ(movie->currentTime(), 0);
    EXPECT_EQ(movie->videoSize(), QSizeF(0, 0));
    EXPECT_FALSE(movie->isPlay());
    std::vector<float> buffer(2048, 1.0f);
    EXPECT_TRUE(movie->readSample(buffer, 1024));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](float v) { return v == 0.0f; }));
    // Without any media the action still runs, with no picture.
    bool called = false;
    movie->decodeImageAtTime(kLMCurrentTime, [&](const LMMovieImage::Ptr& image) {
        called = true;
        EXPECT_TRUE(movietest::pictureOf(image).isNull());
    });
    EXPECT_TRUE(called);
}

TEST(LMFFMovie, OpensMediasOnOneTimeLine)
{
    auto movie = movieOf(movietest::clockMovie());
    ASSERT_TRUE(movie->hasAudio());
    ASSERT_TRUE(movie->hasVideo());
    EXPECT_NEAR(static_cast<double>(movie->duration()), 11.0 * kSecond, 0.1 * kSecond);
    EXPECT_EQ(movie->videoSize(), QSizeF(64, 64));
    EXPECT_EQ(movie->videoDisplaySize(), QSizeF(64, 64));
    EXPECT_EQ(movie->effector()->outputVideoSize(), QSizeF(64, 64));
    EXPECT_EQ(movie->effector()->cropRect(), QRectF(0, 0, 64, 64));
    EXPECT_EQ(movie->defaultOutputFormat().sample_rate, 44100);
    // The output format cannot be changed.
    LMFFAudioFormat other = movie->defaultOutputFormat();
    other.sample_rate = 48000;
    movie->configOutputFormat(other);
    EXPECT_EQ(movie->defaultOutputFormat().sample_rate, 44100);
}

// Two seeks before the queue gets to them: the clock shows the second at once, and only
// the second touches the medias.
TEST(LMFFMovie, SeeksQueuedTogetherRunOnlyTheLast)
{
    auto movie = videosAt(movietest::shortVideo(), {0, 3 * kSecond});
    auto medias = movie->medias();
    ASSERT_EQ(medias.size(), 2u);
    std::latch gate(1);
    movie->decodeImage([&] { gate.wait(); }, false);
    movie->setCurrentTime(4 * kSecond); // would make the second media current
    movie->setCurrentTime(1 * kSecond);
    EXPECT_EQ(movie->currentTime(), 1 * kSecond);
    gate.count_down();
    ASSERT_TRUE(movie->flushOperation());
    EXPECT_TRUE(medias[0]->isCurrentSynced());
    EXPECT_FALSE(medias[1]->isCurrentSynced());
    EXPECT_FALSE(medias[1]->videoStream()->frameHasPicture()) << "the first seek reached the second media";
    EXPECT_EQ(movietest::frameNumberOf(frameAt(movie, kLMCurrentTime)), 10);
}

TEST(LMFFMovie, ClockAdvancesByTheAudioRead)
{
    auto movie = movieOf(movietest::clockMovie());
    movie->setExportMovie(true);
    movie->setCurrentTime(5 * kSecond);
    ASSERT_TRUE(movie->flushOperation());
    std::vector<float> buffer(44100 * 2);
    ASSERT_TRUE(movie->readSample(buffer, 0, 44100));
    EXPECT_EQ(movie->currentTime(), 6 * kSecond);
    // A buffer too small for the request is refused and the clock stays.
    EXPECT_FALSE(movie->readSample(std::span<float>(buffer.data(), 100), 0, 44100));
    EXPECT_EQ(movie->currentTime(), 6 * kSecond);
    // A request far larger than any block is fine: the mixing buffer is on the heap.
    std::vector<float> large(10 * 44100 * 2 * 2);
    ASSERT_TRUE(movie->readSample(large, 2, 10 * 44100));
    EXPECT_EQ(movie->currentTime(), 16 * kSecond);
}

// Preview audio decoded by an operation queued before a seek is dropped with the
// buffer when the seek runs: it must not stay counted in the clock.
TEST(LMFFMovie, SeekDropsAudioDecodedBeforeIt)
{
    auto movie = movieOf(movietest::clockMovie());
    auto graph = movie->audioOutputGraph();
    ASSERT_TRUE(graph);
    std::latch gate(1);
    movie->decodeImage([&] { gate.wait(); }, false);
    movie->decodeImage([&] { movie->decodeAudioToAudioOutput(); }, false);
    movie->setCurrentTime(5 * kSecond);
    gate.count_down();
    ASSERT_TRUE(movie->flushOperation());
    EXPECT_EQ(graph->bufferFrames(), 0u);
    EXPECT_EQ(movie->currentTime(), 5 * kSecond);
}

TEST(LMFFMovie, MixesAtTheMovieVolume)
{
    auto movie = movieOf(movietest::clockMovie());
    movie->setExportMovie(true);
    auto readAt = [&](double volume) {
        movie->setVolume(volume);
        movie->setCurrentTime(2 * kSecond);
        EXPECT_TRUE(movie->flushOperation());
        std::vector<float> buffer(4096 * 2);
        EXPECT_TRUE(movie->readSample(buffer, 4096));
        return buffer;
    };
    const auto full = readAt(1.0);
    const auto half = readAt(0.5);
    ASSERT_GT(*std::max_element(full.begin(), full.end()), 0.7f);
    size_t wrong = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        wrong += half[i] != full[i] * 0.5f;
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(LMFFMovie, ReadsSelectedStreamsIntoBlocks)
{
    auto movie = movieOf(movietest::threeAudioStreams());
    ASSERT_TRUE(movie->hasAudio());
    movie->setExportMovie(true);
    movie->setCurrentTime(kSecond / 2);
    ASSERT_TRUE(movie->flushOperation());
    constexpr int kFrames = 1024;
    std::vector<float> blocks(2 * kFrames * 2);
    ASSERT_TRUE(movie->readSample(blocks, 2, kFrames));
    EXPECT_NEAR(blocks[100], 0.1f, 1e-3);
    EXPECT_NEAR(blocks[kFrames * 2 + 100], 0.2f, 1e-3);
    // n = 0 mixes every stream.
    std::vector<float> mixed(kFrames * 2);
    ASSERT_TRUE(movie->readSample(mixed, 0, kFrames));
    EXPECT_NEAR(mixed[100], 0.6f, 1e-3);
}

TEST(LMFFMovie, CurrentMediasEndExclusive)
{
    struct Case {
        std::initializer_list<fftime> positions;
        fftime clock;
        int frame; // -1: no picture
    };
    const Case cases[] = {
        {{0}, 1 * kSecond, 10}, {{0}, 3 * kSecond, -1}, // exactly at the end: past it
        {{0}, 4 * kSecond, 29}, // the only video keeps showing its last frame
        {{0, 3 * kSecond}, 3 * kSecond, 0}, // the second one begins
        {{0, 3 * kSecond}, 7 * kSecond, -1}, // past both: nothing
    };
    for (const Case& c : cases) {
        auto movie = videosAt(movietest::shortVideo(), c.positions);
        movie->setCurrentTime(c.clock);
        const auto image = frameAt(movie, kLMCurrentTime);
        ASSERT_TRUE(image);
        EXPECT_EQ(movietest::frameNumberOf(image), c.frame) << c.clock;
        EXPECT_EQ(movie->currentVideoMedia() != nullptr, c.frame >= 0) << c.clock;
    }
}

TEST(LMFFMovie, ExplicitTimePicksTheFrameInTheClocksMedia)
{
    auto movie = movieOf(movietest::clockMovie());
    movie->setCurrentTime(1 * kSecond);
    // A few frames ahead of the clock (long jumps go through seeks).
    const auto image = frameAt(movie, 1 * kSecond + kSecond / 2 + kSecond / 20);
    EXPECT_EQ(movietest::frameNumberOf(image), 15);
}

TEST(LMFFMovie, ExportModeNeverCallsTheCurrentImageAction)
{
    auto movie = movieOf(movietest::clockMovie());
    movie->setExportMovie(true);
    bool called = false;
    movie->decodeCurrentImageWithAction([&](const LMMovieImage::Ptr&) { called = true; });
    movie->flushOperation();
    EXPECT_FALSE(called);
    movie->setExportMovie(false);
    movie->decodeCurrentImageWithAction([&](const LMMovieImage::Ptr&) { called = true; });
    EXPECT_TRUE(called);
}

// A frame handed out stays as it was while the movie decodes on.
TEST(LMFFMovie, HandedFramesNeverChange)
{
    auto movie = movieOf(movietest::clockMovie());
    movie->setExportMovie(true);
    movie->setCurrentTime(2 * kSecond);
    const auto first = frameAt(movie, kLMCurrentTime);
    const QImage picture = movietest::pictureOf(first);
    movie->setCurrentTime(3 * kSecond);
    const auto second = frameAt(movie, kLMCurrentTime);
    EXPECT_EQ(movietest::frameNumberOf(first), 20);
    EXPECT_EQ(movietest::frameNumberOf(second), 30);
    EXPECT_EQ(movietest::pictureOf(first), picture);
    // Settings frozen at hand-out as well.
    movie->effector()->setZoomType(1);
    EXPECT_EQ(first->zoomType(), 5);
}

// An action that decodes again runs inline instead of waiting for itself.
TEST(LMFFMovie, NestedDecodeRunsInline)
{
    auto movie = movieOf(movietest::clockMovie());
    int inner = -1;
    movie->decodeImageAtTime(kSecond, [&](const LMMovieImage::Ptr&) {
        movie->decodeImageAtTime(
            2 * kSecond, [&](const LMMovieImage::Ptr& image) { inner = movietest::frameNumberOf(image); });
    });
    EXPECT_EQ(inner, 20);
}

TEST(LMFFMovie, ThumbnailFitsAndLeavesTheMovieWhereItWas)
{
    auto movie = movieOf(movietest::fullHDMovie());
    ASSERT_EQ(movie->videoSize(), QSizeF(1920, 1080));
    movie->setCurrentTime(kSecond / 2);
    const auto before = frameAt(movie, kLMCurrentTime);
    const fftime clock = movie->currentTime();
    const QImage thumb = movie->thumbnailAtTime(1500000, QSizeF(160, 120));
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(160, 90));
    EXPECT_EQ(movie->currentTime(), clock);
    const auto after = frameAt(movie, kLMCurrentTime);
    EXPECT_EQ(movietest::pictureOf(after), movietest::pictureOf(before));
    // Not the frame of the clock: the picture at 1.5 s differs from the one at 0.5 s.
    const QImage small
        = movietest::pictureOf(before).scaled(160, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_NE(small.convertToFormat(thumb.format()), thumb);
    EXPECT_TRUE(movie->thumbnailAtTime(5 * kSecond, QSizeF(160, 120)).isNull()) << "no video there";
}

TEST(LMFFMovie, ScaleRectFitsAndCentres)
{
    EXPECT_EQ(LMFFMovie::scaleRect(QRectF(0, 0, 1920, 1080), QRectF(0, 0, 160, 120)), QRectF(0, 15, 160, 90));
    EXPECT_EQ(LMFFMovie::scaleRect(QRectF(0, 0, 40, 30), QRectF(10, 10, 160, 120)), QRectF(10, 10, 160, 120));
}

TEST(LMFFMovie, AudioPacketsMoveTheClock)
{
    auto movie = movieOf(movietest::clockMovie());
    movie->setExportMovie(true);
    movie->setCopy_audio_stream(true);
    movie->setCurrentTime(2 * kSecond);
    ASSERT_TRUE(movie->flushOperation());
    const LMFFImage::Ptr packet = movie->readNextAudioPacket();
    ASSERT_TRUE(packet);
    ASSERT_TRUE(packet->isPacket());
    // The clock goes to the packet's time, never backwards.
    EXPECT_GE(movie->currentTime(), 2 * kSecond);
    EXPECT_LT(movie->currentTime(), 2 * kSecond + kSecond / 2);
    const fftime t = movie->currentTime();
    movie->updateAudioPacketTime(nullptr);
    EXPECT_EQ(movie->currentTime(), t + 20000);
    // A packet reset also makes a seek still waiting on the queue skip itself.
    std::latch gate(1);
    movie->decodeImage([&] { gate.wait(); }, false);
    movie->setCurrentTime(8 * kSecond);
    movie->updateAudioPacketTime(nullptr);
    gate.count_down();
    ASSERT_TRUE(movie->flushOperation());
    EXPECT_EQ(movie->currentTime(), 8 * kSecond + 20000);
}

TEST(LMFFMovie, ExternalSubtitleTextReachesTheFrame)
{
    fmtest::TempDir dir;
    const QString srt = dir.file("clip.srt");
    {
        QFile f(srt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1\n00:00:01,000 --> 00:00:03,000\nHello there\n\n");
    }
    auto movie = movieOf(movietest::clockMovie());
    EXPECT_FALSE(movie->openSubtitle(movietest::clockMovie())) << "a file without subtitles";
    EXPECT_FALSE(movie->subtitle());
    EXPECT_FALSE(movie->hasSubtitle());
    ASSERT_TRUE(movie->openSubtitle(srt));
    EXPECT_TRUE(movie->hasSubtitle());
    movie->setCurrentTime(2 * kSecond);
    const auto during = frameAt(movie, kLMCurrentTime);
    EXPECT_EQ(during->subtitleCurrentString().value_or(QString()), "Hello there");
    movie->setCurrentTime(5 * kSecond);
    const auto after = frameAt(movie, kLMCurrentTime);
    EXPECT_FALSE(after->subtitleCurrentString().has_value());
}

// An effect that adds up what it has seen: a single instance shared by both channels
// would carry the left channel's sum into the right one.
class RunningSum : public LMMovieAudioEffect {
public:
    void processAudioChannelSamples(const float* input, int frames, float* output) override
    {
        for (int i = 0; i < frames; ++i) {
            sum_ += input[i];
            output[i] = sum_;
        }
    }

private:
    float sum_ = 0;
};

TEST(LMFFMovie, AudioEffectRunsOncePerChannel)
{
    auto movie = movieOf(movietest::threeAudioStreams());
    movie->setExportMovie(true);
    LMFFMovie::setAudioEffectFactory([](const QVariantMap&) { return std::make_unique<RunningSum>(); });
    movie->updateEffectAudioWithInfo({{"name", "sum"}});
    EXPECT_EQ(movie->effectAudioInfo().value("name").toString(), "sum");
    movie->setCurrentTime(kSecond / 2);
    ASSERT_TRUE(movie->flushOperation());
    std::vector<float> buffer(2 * 100);
    ASSERT_TRUE(movie->readSample(buffer, 100));
    // Every stream mixed: 0.6 a sample on each side, summed per channel.
    EXPECT_NEAR(buffer[2 * 99], 60.0f, 0.01f);
    EXPECT_NEAR(buffer[2 * 99 + 1], 60.0f, 0.01f);
    movie->updateEffectAudioWithInfo({});
    ASSERT_TRUE(movie->readSample(buffer, 100));
    EXPECT_NEAR(buffer[2 * 99 + 1], 0.6f, 1e-3f);
    LMFFMovie::setAudioEffectFactory(nullptr);
}

// Seeks on one thread while another reads audio: the medias are never read at once
// (run under ThreadSanitizer to see it).
TEST(LMFFMovie, SeeksBesideReadingAreSafe)
{
    auto movie = movieOf(movietest::clockMovie());
    movie->setExportMovie(true);
    std::atomic<bool> done {false};
    std::thread seeker([&] {
        for (int i = 0; i < 50; ++i) {
            movie->seek((i % 10) * kSecond);
            std::this_thread::yield();
        }
        done = true;
    });
    std::vector<float> buffer(1024 * 2);
    int reads = 0;
    while (!done || reads < 10) {
        ASSERT_TRUE(movie->readSample(buffer, 1024));
        EXPECT_GE(movie->currentTime(), 0);
        // Whole samples of the tone, never garbage from a read torn by a seek.
        const auto [lo, hi] = std::minmax_element(buffer.begin(), buffer.end());
        ASSERT_GE(*lo, -0.81f);
        ASSERT_LE(*hi, 0.81f);
        ++reads;
    }
    seeker.join();
    movie->flushOperation();
    movie->setCurrentTime(3 * kSecond);
    movie->flushOperation();
    EXPECT_EQ(movietest::frameNumberOf(frameAt(movie, kLMCurrentTime)), 30);
}

} // namespace
