// The timeline export with a scripted main window: 25 audio pieces placed and mixed,
// numbered frames, progress bands, cancels in either phase, failing frames, and the
// picture and sound kept in step.
#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "Fenmoor/Source/Control/LengthWords.h"
#include "Fenmoor/Source/Convert/ExportSpace.h"
#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "Fenmoor/Source/Convert/VideoDecoding.h"
#include "Fenmoor/Timeline/Common/JpegPictureDecoder.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "export/export_support.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ParallelBands.h"
#include "platform/image/LayerPool.h"
#include "support/file_reads.h"
#include "support/short_media.h"
#include "support/small_disk.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <new>
#include <random>
#include <system_error>

#include <sys/statvfs.h>

using namespace exporttest;
using namespace std::chrono_literals;

namespace {

// A 1 kHz tone at 0.5, 10 s.
QString toneFile()
{
    return fmtest::cachedFixture("export-timeline-tone.wav",
        {"-f", "lavfi", "-i", "aevalsrc='0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t)':s=44100:d=10", "-c:a",
            "pcm_s16le"});
}

// Silence with a 10 ms click at 1.0 s.
QString clickFile()
{
    return fmtest::cachedFixture("export-timeline-click.wav",
        {"-f", "lavfi", "-i", "aevalsrc='if(between(t,1,1.01),0.8*sin(2*PI*2000*t),0)|0':s=44100:d=3", "-c:a",
            "pcm_s16le"});
}

std::shared_ptr<TimelineOutputMusicItem> piece(
    const QString& path, double mediaStart, double mediaDuration, double start, float volume = 1.0f)
{
    auto item = std::make_shared<TimelineOutputMusicItem>();
    item->path = path;
    item->mediaStart = mediaStart;
    item->mediaDuration = mediaDuration;
    item->start = start;
    item->volume = volume;
    return item;
}

// The main window as the export sees it: numbered grey frames (or a flash), a list of
// pieces, and a frame that throws on request.
class ScriptedTimeline : public TimelineConverterDelegate {
public:
    double duration = 8.0;
    MusicItems pieces;
    double throwFrom = -1;
    double nullFrom = -1; // frames from here on cannot be made
    double flashAt = -1;
    // Called on the work thread as each frame is described, with its time.
    std::function<void(double)> onFrame;
    std::atomic<int> frames {0};
    fm::Guarded<QSizeF> drawnAt; // the shared render size the last frame saw

    double videoDuration() override { return duration; }
    MusicItems getMusicItemArrays() override { return pieces; }
    QString clipAtTime(double seconds) override
    {
        return seconds >= 2.0 ? QStringLiteral("photo 2 of the photo track, \u201cboat.jpg\u201d")
                              : QString();
    }
    QImage getVideoImageAtTime(double seconds) override
    {
        frames.fetch_add(1);
        drawnAt.set(fm::SharedState::instance().renderSize());
        if (onFrame) {
            onFrame(seconds);
        }
        if (throwFrom >= 0 && seconds >= throwFrom) {
            throw std::runtime_error("renderer fell over");
        }
        if (nullFrom >= 0 && seconds >= nullFrom) {
            return {};
        }
        QImage frame(160, 120, QImage::Format_RGB32);
        if (flashAt >= 0) {
            frame.fill(std::fabs(seconds - flashAt) < 1e-6 ? Qt::white : Qt::black);
        } else {
            const int g = greyOfFrame(std::llround(seconds * 30));
            frame.fill(QColor(g, g, g));
        }
        return frame;
    }
};

struct Export {
    std::shared_ptr<TimelineConverter> converter = TimelineConverter::create();
    std::vector<double> progress;

    Export(ScriptedTimeline& timeline)
    {
        converter->setDelegate(&timeline);
        converter->setFormat(movFormat());
    }
    ~Export() { converter->setDelegate(nullptr); }
    // Polls like the progress window until the export ends; each value is kept with
    // whether the video phase had started.
    bool finish(std::vector<bool>* videoPhase = nullptr)
    {
        return waitUntil([&] {
            progress.push_back(converter->progress());
            if (videoPhase) {
                videoPhase->push_back(converter->videoConverter() != nullptr);
            }
            return converter->isConvertFinished();
        });
    }
};

// Times (seconds) where the left channel starts to sound after at least 50 ms of quiet.
std::vector<double> onsets(const std::vector<float>& left, int rate)
{
    std::vector<double> found;
    const int window = rate / 200;
    int quiet = 100;
    for (size_t at = 0; at + size_t(window) <= left.size(); at += size_t(window)) {
        const double level = rms(left, at, size_t(window));
        if (level > 0.05) {
            if (quiet >= 10) {
                // Refine to the first loud sample of the window.
                size_t i = at;
                while (i < at + size_t(window) && std::fabs(left[i]) < 0.05) {
                    ++i;
                }
                found.push_back(double(i) / rate);
            }
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

// Holds a thread (an export's hook) until the test opens it, or the test ends: shared, so
// that a thread still held when a test stops early finds it opened.
struct Gate {
    std::atomic<bool> reached {false};
    std::atomic<bool> open {false};

    void wait()
    {
        reached.store(true);
        while (!open.load()) {
            std::this_thread::sleep_for(1ms);
        }
    }
};

struct OpenAtTheEnd {
    std::shared_ptr<Gate> gate;
    ~OpenAtTheEnd() { gate->open.store(true); }
};

} // namespace

using TimelineExport = ExportTest;

TEST_F(TimelineExport, TwentyFivePiecesLandAtTheirOffsets)
{
    ScriptedTimeline timeline;
    std::vector<double> expected;
    // Piece 0 starts before the timeline and is placed at 0; piece 5 (0.08 s) is left
    // out, piece 6 (0.09 s) is kept; piece 10 plays at half volume.
    for (int k = 0; k < 25; ++k) {
        const double start = k == 0 ? -0.5 : 0.3 * k;
        const double length = k == 5 ? 0.08 : k == 6 ? 0.09 : 0.12;
        timeline.pieces.push_back(piece(toneFile(), 0.25 * k, length, start, k == 10 ? 0.5f : 1.0f));
        if (k != 5) {
            expected.push_back(std::max(0.0, start));
        }
    }
    const QString path = out.file("timeline.mov");
    Export run(timeline);
    run.converter->exportToFile(path);
    std::vector<bool> videoPhase;
    ASSERT_TRUE(run.finish(&videoPhase));
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    EXPECT_EQ(run.converter->progress(), 1.0);

    const outtest::DecodedAudio decoded = outtest::decodeAudio(path);
    const std::vector<double> found = onsets(decoded.left, decoded.sampleRate);
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_NEAR(found[i], expected[i], 0.025) << "piece onset " << i;
    }
    const auto levelAt = [&](double t) { return rms(decoded.left, size_t((t + 0.03) * kRate), 2000); };
    EXPECT_NEAR(levelAt(3.0) / levelAt(2.7), 0.5, 0.05);
    EXPECT_NEAR(lumaAt(path, 4.0), lumaOfGrey(greyOfFrame(120)), 4.0);
    EXPECT_EQ(outtest::probeFile(path).first(AVMEDIA_TYPE_VIDEO)->packets(), 240);

    // Progress only grows, stays at 0.1 or less before the video phase, below 1 until
    // the end.
    for (size_t i = 1; i < run.progress.size(); ++i) {
        EXPECT_GE(run.progress[i], run.progress[i - 1]);
    }
    for (size_t i = 0; i + 1 < run.progress.size(); ++i) {
        EXPECT_LE(run.progress[i], videoPhase[i] ? 0.99 : 0.1 + 1e-9);
    }
    EXPECT_TRUE(std::count(videoPhase.begin(), videoPhase.end(), false) > 0);
    EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
}

TEST_F(TimelineExport, FlashAndClickAtOneTimeStayTogether)
{
    ScriptedTimeline timeline;
    timeline.duration = 6.0;
    timeline.flashAt = 3.0;
    // The click lies 1 s into its file: a piece started at 2 s sounds it at 3 s.
    timeline.pieces = {piece(clickFile(), 0.0, 3.0, 2.0)};
    const QString path = out.file("sync.mov");
    Export run(timeline);
    run.converter->exportToFile(path);
    ASSERT_TRUE(run.finish());
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();

    double flash = -1;
    double brightest = 0;
    outtest::decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame, double time) {
        if (outtest::meanLuma(frame) > brightest) {
            brightest = outtest::meanLuma(frame);
            flash = time;
        }
    });
    const outtest::DecodedAudio decoded = outtest::decodeAudio(path);
    const std::vector<double> clicks = onsets(decoded.left, decoded.sampleRate);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_NEAR(flash, 3.0, 1.0 / 30);
    EXPECT_LT(std::fabs(clicks[0] + decoded.firstTime - flash), 1.0 / 30);
}

TEST_F(TimelineExport, TimelineWithoutSoundHasNoAudioTrack)
{
    ScriptedTimeline timeline;
    timeline.duration = 1.0;
    timeline.pieces = {piece(toneFile(), 0.0, 0.05, 0.2)};
    const QString path = out.file("mute.mov");
    Export run(timeline);
    run.converter->exportToFile(path);
    ASSERT_TRUE(run.finish());
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    const outtest::FileProbe probe = outtest::probeFile(path);
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_VIDEO)->packets(), 30);
}

// The buffers kept for the export's next frames and photos (the layers' pool, the photo
// decodes' pool) go back to the system once it has ended.
TEST_F(TimelineExport, TheBuffersKeptForFramesAndPhotosGoWhenItEnds)
{
    const QString photo = out.file("photo.jpg");
    ASSERT_TRUE(QImage(400, 300, QImage::Format_RGB32).save(photo, "JPG"));
    ASSERT_TRUE(JpegPictureDecoder::read(photo, std::nullopt).has_value());
    fm::detail::LayerPool::shared().scratchLayer(QSize(400, 300));
    ASSERT_GT(JpegPictureDecoder::decodePool().keptBuffers(), 0u);
    ASSERT_GT(fm::detail::LayerPool::shared().keptBuffers(), 0u);

    ScriptedTimeline timeline;
    timeline.duration = 0.5;
    Export run(timeline);
    run.converter->exportToFile(out.file("short.mov"));
    ASSERT_TRUE(run.finish());
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    ASSERT_TRUE(waitUntil([] { return fm::dispatch::globalQueueIdle(); }));
    EXPECT_EQ(JpegPictureDecoder::decodePool().keptBuffers(), 0u);
    EXPECT_EQ(fm::detail::LayerPool::shared().keptBuffers(), 0u);
}

// An export draws the show from its start to its end: while it runs, a clip drawn before
// keeps its movie only as the latest one used; the window's own limit is back at its end,
// failed or made.
TEST_F(TimelineExport, OnlyTheLatestClipKeepsItsMovieWhileTheShowIsDrawn)
{
    ASSERT_EQ(VideoDecoding::openLimit(), VideoDecoding::kOpenLimit);
    for (const bool fails : {false, true}) {
        ScriptedTimeline timeline;
        timeline.duration = 0.5;
        timeline.throwFrom = fails ? 0.2 : -1.0;
        fm::Guarded<std::vector<int>> limits;
        timeline.onFrame = [&](double) {
            limits.update([](std::vector<int>& all) { all.push_back(VideoDecoding::openLimit()); });
        };
        Export run(timeline);
        run.converter->exportToFile(out.file(fails ? "fails.mov" : "made.mov"));
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.converter->isFailed(), fails) << run.converter->errorString().toStdString();
        const std::vector<int> seen = limits.get();
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int limit) { return limit == 1; }));
        EXPECT_EQ(VideoDecoding::openLimit(), VideoDecoding::kOpenLimit) << (fails ? "failed" : "made");
    }
}

TEST_F(TimelineExport, CancelInTheAudioPhaseStartsNoVideo)
{
    ScriptedTimeline timeline;
    for (int k = 0; k < 25; ++k) {
        timeline.pieces.push_back(piece(toneFile(), 0.0, 5.0, 0.1 * k));
    }
    const QString path = out.file("cancel-audio.mov");
    Export run(timeline);
    run.converter->exportToFile(path);
    std::this_thread::sleep_for(30ms);
    run.converter->cancel();
    ASSERT_TRUE(run.finish());
    EXPECT_TRUE(run.converter->isCanceled());
    EXPECT_TRUE(run.converter->isConvertFinished());
    EXPECT_EQ(timeline.frames.load(), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
}

TEST_F(TimelineExport, CancelInTheVideoPhaseLeavesNoFile)
{
    ScriptedTimeline timeline;
    timeline.duration = 20.0;
    const QString path = out.file("cancel-video.mov");
    Export run(timeline);
    run.converter->exportToFile(path);
    ASSERT_TRUE(waitUntil([&] { return timeline.frames.load() > 30; }));
    run.converter->cancel();
    ASSERT_TRUE(run.finish());
    EXPECT_TRUE(run.converter->isCanceled());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
}

// The show's sound on a disk that stops answering: its music comes through a named pipe
// that stops giving data, so that a read of it waits in the kernel, where no cancel can end
// it, and the other pieces (of a file of their own) are held just before they open it.
// After a cancel no piece opens or reads its file, and the held read's piece ends once
// that read returns with a little more (less than it asked for): before, an open held
// this way read on, and the pieces held went on to read their whole file.
TEST_F(TimelineExport, AfterACancelNoPieceOfTheSoundIsReadAgain)
{
    QFile file(floatToneFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray tone = file.readAll();
    ASSERT_GT(tone.indexOf("data"), 0);
    const qsizetype header = tone.indexOf("data") + 8;
    // The other pieces' file is this test's own: the tests that run beside it read the
    // fixtures' folder.
    const QString other = out.file("other.wav");
    ASSERT_TRUE(QFile::copy(clickFile(), other));
    // The pieces encoded at once: the music's, and as many of the others as have threads.
    const size_t threads = std::min<size_t>(
        3, std::clamp<size_t>(size_t(fm::usableCores()), 1, TimelineConverter::kMostPieceThreads));

    const struct {
        const char* where;
        qsizetype given; // of the music's bytes, before its read is held
    } cases[] = {{"held in a read of its open", header},
        {"held in a read of its conversion", header + qsizetype(kRate) * 8 * 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const auto n = &c - cases;
        const QString music = out.file(QStringLiteral("stalled-%1.wav").arg(n));
        StalledPipe pipe(music, tone);
        ASSERT_TRUE(pipe.isOpen());
        ScriptedTimeline timeline;
        timeline.pieces
            = {piece(music, 0.0, 4.0, 0.0), piece(other, 0.0, 2.0, 1.0), piece(other, 0.0, 2.0, 2.0)};
        const QString path = out.file(QStringLiteral("held-%1.mov").arg(n));
        Export run(timeline);
        auto gate = std::make_shared<Gate>();
        const OpenAtTheEnd opened {gate};
        auto atGate = std::make_shared<std::atomic<size_t>>(0);
        run.converter->setPieceHook([gate, atGate](size_t index) {
            if (index > 0) {
                atGate->fetch_add(1);
                gate->wait();
            }
        });
        pipe.give(c.given);
        run.converter->exportToFile(path);
        ASSERT_TRUE(waitUntil([&] { return pipe.taken() && atGate->load() == threads - 1; }, 60s))
            << "the pieces were not all held (" << atGate->load() << " of " << threads - 1 << " at the gate)";

        fmtest::FileReads reads;
        ASSERT_TRUE(reads.watch(other));
        // The held read returns with what it is given: a read, but no open.
        ASSERT_TRUE(reads.watch(music, IN_OPEN));
        run.converter->cancel();
        gate->open.store(true);
        pipe.give(c.given + 64);
        EXPECT_TRUE(waitUntil([&] { return run.converter->isConvertFinished(); }, 30s))
            << "the cancelled export read on from the stalled music";
        const QStringList read = reads.since();
        EXPECT_TRUE(read.isEmpty()) << "after the cancel: " << read.join(", ").toStdString();
        // The pipe's end lets a reader still waiting go.
        pipe.close();
        ASSERT_TRUE(run.finish());
        EXPECT_TRUE(run.converter->isCanceled());
        EXPECT_EQ(timeline.frames.load(), 0);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
    }
}

TEST_F(TimelineExport, FrameThatThrowsFailsTheExportWithItsMessage)
{
    ScriptedTimeline timeline;
    timeline.duration = 3.0;
    timeline.throwFrom = 1.0;
    const QString path = out.file("throws.mov");
    Export run(timeline);
    run.converter->exportToFile(path);
    ASSERT_TRUE(run.finish());
    EXPECT_TRUE(run.converter->isFailed());
    EXPECT_TRUE(run.converter->errorString().contains("renderer fell over"))
        << run.converter->errorString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(run.converter->progress(), 1.0);
}

// A frame that cannot be made fails the export; the message names the clip there and its
// file when the timeline knows them.
TEST_F(TimelineExport, FrameThatCannotBeMadeNamesItsClip)
{
    const struct {
        double nullFrom;
        const char* named;
    } cases[] = {{1.0, nullptr}, {2.5, "photo 2 of the photo track, \u201cboat.jpg\u201d"}};
    for (const auto& c : cases) {
        ScriptedTimeline timeline;
        timeline.duration = 3.0;
        timeline.nullFrom = c.nullFrom;
        const QString path = out.file(QStringLiteral("null%1.mov").arg(c.nullFrom));
        Export run(timeline);
        run.converter->exportToFile(path);
        ASSERT_TRUE(run.finish());
        EXPECT_TRUE(run.converter->isFailed());
        const QString error = run.converter->errorString();
        EXPECT_TRUE(error.contains(QStringLiteral("no picture for"))) << error.toStdString();
        if (c.named) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << error.toStdString();
        } else {
            EXPECT_FALSE(error.contains(QStringLiteral("photo track"))) << error.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST_F(TimelineExport, EmptyTimelineOrTakenTargetFailsAtOnce)
{
    ScriptedTimeline empty;
    empty.duration = 0.0;
    Export first(empty);
    first.converter->exportToFile(out.file("empty.mov"));
    ASSERT_TRUE(first.finish());
    EXPECT_TRUE(first.converter->isFailed());
    EXPECT_FALSE(QFileInfo::exists(out.file("empty.mov")));

    ScriptedTimeline timeline;
    const QString taken = toneFile();
    const qint64 size = QFileInfo(taken).size();
    Export second(timeline);
    second.converter->exportToFile(taken);
    ASSERT_TRUE(second.finish());
    EXPECT_TRUE(second.converter->isFailed());
    EXPECT_EQ(QFileInfo(taken).size(), size);
    EXPECT_EQ(timeline.frames.load(), 0);
}

// A sound piece that cannot be made (no memory for it: the fault injected where each
// piece begins, on whichever of the pieces' threads takes it) ends the export with its
// reason; no exception leaves a thread, no frame is asked for, nothing is left behind.
TEST_F(TimelineExport, ASoundPieceWithoutMemoryEndsTheExportWithItsReason)
{
    const struct {
        const char* name;
        std::function<void(size_t)> hook;
        const char* reason;
    } cases[] = {
        {"the eighth piece",
            [](size_t k) {
                if (k == 7) {
                    throw std::bad_alloc();
                }
            },
            "there was not enough memory"},
        {"every piece after the second",
            [](size_t k) {
                if (k >= 2) {
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                }
            },
            "Resource temporarily unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTimeline timeline;
        for (int k = 0; k < 25; ++k) {
            timeline.pieces.push_back(piece(toneFile(), 0.0, 2.0, 0.2 * k));
        }
        const QString path = out.file(QStringLiteral("no-memory-%1.mov").arg(QString::fromLatin1(c.name)));
        Export run(timeline);
        run.converter->setPieceHook(c.hook);
        run.converter->exportToFile(path);
        ASSERT_TRUE(run.finish());
        EXPECT_TRUE(run.converter->isFailed());
        const QString error = run.converter->errorString();
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("export-timeline-tone.wav"))) << error.toStdString();
        EXPECT_EQ(timeline.frames.load(), 0);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
    }
}

// A piece (or a mix of pieces) that was written and cannot be read back whole when the
// pieces are placed for the mix, removed by something else, damaged or cut to half its
// length (its header still claiming all of it), fails the export in words that name the
// piece and say why: the movie is never made without its sound.
TEST_F(TimelineExport, AWrittenPieceThatCannotBeReadBackFailsTheExportByName)
{
    enum class Harm { Removed, Damaged, CutToHalf };
    const struct {
        const char* name;
        int pieces;
        int harmed; // the file read back that is harmed, from 1 (of 25 pieces, 22 is the first mix)
        Harm harm;
        const char* named;
        const char* reason;
        // The name the person knows the file by, where the piece reads the project
        // folder's copy of it (a video clip's sound reads "Video1").
        const char* known = nullptr;
    } cases[] = {
        {"the only piece removed", 1, 1, Harm::Removed,
            "the sound of \u201cexport-timeline-tone.wav\u201d (piece 1 of the show's sound)",
            "its file there is gone"},
        {"piece 3 of 25 damaged", 25, 3, Harm::Damaged,
            "the sound of \u201cexport-timeline-tone.wav\u201d (piece 3 of the show's sound)",
            "its file there cannot be read ("},
        {"the first mix removed", 25, 22, Harm::Removed, "the mix of pieces 1 to 21 of the show's sound",
            "its file there is gone"},
        {"the only piece cut to half", 1, 1, Harm::CutToHalf,
            "the sound of \u201cexport-timeline-tone.wav\u201d (piece 1 of the show's sound)",
            "its file there is cut short (it ends at 0.5 s of the 1.0 s written)"},
        {"the first mix cut to half", 25, 22, Harm::CutToHalf,
            "the mix of pieces 1 to 21 of the show's sound",
            "its file there is cut short (it ends at 2.5 s of the 5.0 s written)"},
        {"a video clip's sound removed", 1, 1, Harm::Removed,
            "the sound of \u201choliday.mp4\u201d (piece 1 of the show's sound)", "its file there is gone",
            "holiday.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTimeline timeline;
        timeline.duration = 6.0;
        for (int k = 0; k < c.pieces; ++k) {
            timeline.pieces.push_back(piece(toneFile(), 0.0, 1.0, 0.2 * k));
            if (c.known) {
                timeline.pieces.back()->name = QString::fromUtf8(c.known);
            }
        }
        const QString path = out.file(QStringLiteral("%1.mov").arg(QString::fromLatin1(c.name)));
        Export run(timeline);
        auto readBack = std::make_shared<std::atomic<int>>(0);
        run.converter->setPlaceHook([readBack, c](const QString& file) {
            if (readBack->fetch_add(1) + 1 != c.harmed) {
                return;
            }
            QFile written(file);
            if (c.harm == Harm::Removed) {
                written.remove();
            } else if (c.harm == Harm::CutToHalf) {
                written.resize(written.size() / 2);
            } else if (written.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                written.write(QByteArray(4096, 'x'));
            }
        });
        run.converter->exportToFile(path);
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(readBack->load(), c.harmed) << "nothing read back after the harmed file";
        ASSERT_TRUE(run.converter->isFailed()) << "a movie without its sound was made";
        const QString error = run.converter->errorString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("could not be read back"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_FALSE(error.contains(FileManagerExtention::temporaryRoot()))
            << "no temporary path in the words";
        if (c.known) {
            EXPECT_FALSE(error.contains(QStringLiteral("export-timeline-tone"))) << error.toStdString();
        }
        EXPECT_EQ(timeline.frames.load(), 0);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
    }
}

// A piece that read back whole and is cut to its header afterwards, while its sound is
// mixed (by another program writing into the temporary folder), fails the export by name:
// the sound that ran out is not written as silence. Cut while the first mix of 21 pieces
// reads it, and while the movie's own sound is written.
TEST_F(TimelineExport, APieceCutShortWhileItIsMixedFailsTheExportByName)
{
    const struct {
        const char* name;
        int pieces;
        double length; // of each piece
        int cutAtReadBack; // the read-back (from 1) at which piece 1 is cut, or 0
        double cutAtFrame; // the frame time at which piece 1 is cut, or -1
        const char* reason;
    } cases[] = {
        {"while the first mix reads it", 25, 1.0, 21, -1.0,
            "its file there runs out at 0.0 s of the 1.0 s written"},
        {"while the movie's sound is written", 1, 10.0, 0, 2.0, "its file there runs out at "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTimeline timeline;
        timeline.duration = 12.0;
        for (int k = 0; k < c.pieces; ++k) {
            timeline.pieces.push_back(piece(toneFile(), 0.0, c.length, 0.2 * k));
        }
        struct Cut {
            fm::Guarded<QString> first; // piece 1's file
            std::atomic<int> readBacks {0};
            std::atomic<bool> done {false};
            void toItsHeader()
            {
                if (!done.exchange(true)) {
                    QFile::resize(first.get(), 44);
                }
            }
        };
        const auto cut = std::make_shared<Cut>();
        const QString path = out.file(QStringLiteral("cut %1.mov").arg(QString::fromLatin1(c.name)));
        Export run(timeline);
        run.converter->setPlaceHook([cut, c](const QString& file) {
            const int n = cut->readBacks.fetch_add(1) + 1;
            if (n == 1) {
                cut->first.set(file);
            }
            if (n == c.cutAtReadBack) {
                cut->toItsHeader();
            }
        });
        timeline.onFrame = [cut, c](double seconds) {
            if (c.cutAtFrame >= 0 && seconds >= c.cutAtFrame) {
                cut->toItsHeader();
            }
        };
        run.converter->exportToFile(path);
        ASSERT_TRUE(run.finish());
        EXPECT_TRUE(cut->done.load());
        ASSERT_TRUE(run.converter->isFailed()) << "a movie whose sound was cut short was made";
        const QString error = run.converter->errorString();
        EXPECT_TRUE(error.contains(QStringLiteral(
            "the sound of \u201cexport-timeline-tone.wav\u201d (piece 1 of the show's sound)")))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("could not be read back"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
    }
}

// The silence a show really has is no shortfall: a piece whose source ends 1.5 s into it
// (as a video clip's sound that stops before the clip), a gap, the last partial chunk of
// each piece and a show that goes on after its sound make the movie, with its sound as
// long as the show.
TEST_F(TimelineExport, TheSilenceAShowReallyHasIsNoShortfall)
{
    ScriptedTimeline timeline;
    timeline.duration = 6.0;
    timeline.pieces = {piece(toneFile(), 8.5, 3.0, 0.0), piece(toneFile(), 0.0, 1.0, 4.0)};
    const QString path = out.file("silences.mov");
    Export run(timeline);
    run.converter->exportToFile(path);
    ASSERT_TRUE(run.finish());
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    const outtest::DecodedAudio decoded = outtest::decodeAudio(path);
    EXPECT_NEAR(double(decoded.left.size()) / decoded.sampleRate, 6.0, 0.1);
    const double tone = 0.5 / std::sqrt(2.0);
    const auto levelAt = [&](double t) { return rms(decoded.left, size_t(t * decoded.sampleRate), 4410); };
    EXPECT_NEAR(levelAt(1.0), tone, 0.05);
    EXPECT_LT(levelAt(2.5), 0.01);
    EXPECT_NEAR(levelAt(4.5), tone, 0.05);
    EXPECT_LT(levelAt(5.5), 0.01);
}

// A sound file cut short (an MP3 whose Xing header keeps its 12 s, cut at half) whose piece
// plays past what its data holds fails the export by name: the missing end is never
// written as silence. A file with zeros over its middle makes the movie, and the export
// keeps the stretch that did not decode for its end to name; the first of them, whole,
// leaves nothing to name, and so do a movie whose pictures, not its sound, are damaged and
// whole MPEG program streams.
TEST_F(TimelineExport, ASoundFileCutShortOrDamagedIsNamedNotExportedAsSilence)
{
    const QString whole = out.file("whole.mp3");
    ASSERT_TRUE(fmtest::makeMp3(whole));
    const QString half = out.file("half.mp3");
    ASSERT_TRUE(fmtest::cutAt(whole, half, 0.5));
    const QString zeroed = out.file("zeroed.mp3");
    ASSERT_TRUE(fmtest::zeroMiddle(whole, zeroed, 0.4, 0.6));
    // Whole files whose stated length passes their sound by their encoder's priming and the
    // padding of their last frame, more than a twentieth of a second: at 22.05 kHz and
    // 8 kHz, and at 44.1 kHz with a length that leaves nearly a whole frame of padding.
    const auto mp3 = [&](const char* name, int rate, int samples) {
        const QString path = out.file(QString::fromLatin1(name));
        const bool made = fmtest::runFfmpeg({"-f", "lavfi", "-i",
            QStringLiteral("sine=frequency=440:sample_rate=%1:duration=30").arg(rate), "-af",
            QStringLiteral("atrim=end_sample=%1").arg(samples), "-c:a", "libmp3lame", "-b:a", "64k", path});
        return made ? path : QString();
    };
    const QString slow = mp3("whole-22050.mp3", 22050, 22050 * 10);
    const QString low = mp3("whole-8000.mp3", 8000, 8000 * 7);
    const QString padded = mp3("whole-padded.mp3", 44100, 192 * 1152 - 1095);
    ASSERT_FALSE(slow.isEmpty() || low.isEmpty() || padded.isEmpty());
    // A movie whose pictures do not decode over its first 3 s, its sound whole: nothing of
    // its sound is missing.
    const QString movie = out.file("movie.mp4");
    const QString pictures = out.file("damaged-pictures.mp4");
    ASSERT_TRUE(
        fmtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=8", "-f", "lavfi",
            "-i", "sine=frequency=440:duration=8", "-c:v", "libx264", "-g", "30", "-c:a", "aac", movie}));
    ASSERT_TRUE(fmtest::damagePictures(movie, pictures, 0.0, 3.0));
    // Whole MPEG program streams, as a camcorder and a DVD write them: a read that begins
    // inside one starts with the rest of a frame its decoder refuses, which is no damage.
    const auto mpeg = [&](const char* name, const char* format, const char* codec) {
        const QString path = out.file(QString::fromLatin1(name));
        const bool made = fmtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=4",
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4", "-c:v", "mpeg2video",
            "-c:a", QString::fromLatin1(codec), "-b:a", "192k", "-f", QString::fromLatin1(format), path});
        return made ? path : QString();
    };
    const QString mp2 = mpeg("camcorder.mpg", "mpeg", "mp2");
    const QString ac3 = mpeg("disc.vob", "dvd", "ac3");
    ASSERT_FALSE(mp2.isEmpty() || ac3.isEmpty());
    const struct {
        const char* name;
        QString path;
        double from;
        double length;
        const char* failure; // empty: made
        double undecodedFrom; // < 0: nothing named
        double undecodedTo;
    } cases[] = {
        {"whole", whole, 0.0, 10.0, "", -1, -1},
        {"cut at half, the piece within what it holds", half, 1.0, 4.0, "", -1, -1},
        {"cut at half, the piece past it", half, 0.0, 10.0,
            "the sound of \u201chalf.mp3\u201d (piece 1 of the show's sound) could not be made: its file is "
            "6.0 s "
            "long, and the piece plays 0.0 s to 10.0 s of it",
            -1, -1},
        {"zeros over its middle", zeroed, 0.0, 9.5, "", 4.8, 7.2},
        // Played whole, for the length the file opens with, as an import places it.
        {"whole at 22.05 kHz", slow, 0.0, -1, "", -1, -1},
        {"whole at 8 kHz", low, 0.0, -1, "", -1, -1},
        {"whole with a frame of padding", padded, 0.0, -1, "", -1, -1},
        {"a movie whose pictures do not decode in its middle", pictures, 0.0, 7.5, "", -1, -1},
        {"a program stream with MP2 sound", mp2, 0.0, 3.5, "", -1, -1},
        {"a DVD program stream with AC-3 sound", ac3, 0.0, 3.5, "", -1, -1},
        {"a program stream's middle", ac3, 1.3, 2.0, "", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double length = c.length;
        if (length < 0) {
            const std::shared_ptr<LMMediaSource> source = LMMediaSource::mediaWithPath(c.path);
            ASSERT_TRUE(source->open());
            length = lm_ff_time_to_double(source->duration());
        }
        ASSERT_GT(length, 1.0);
        ScriptedTimeline timeline;
        timeline.duration = length;
        timeline.pieces = {piece(c.path, c.from, length, 0.0)};
        const QString path = out.file(QStringLiteral("%1.mov").arg(QString::fromLatin1(c.name)));
        Export run(timeline);
        run.converter->exportToFile(path);
        ASSERT_TRUE(run.finish());
        if (*c.failure) {
            EXPECT_TRUE(run.converter->isFailed());
            EXPECT_EQ(run.converter->errorString(), QString::fromUtf8(c.failure));
            EXPECT_FALSE(QFileInfo::exists(path));
            continue;
        }
        ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
        const std::vector<UndecodedSound> undecoded = run.converter->undecodedSound();
        if (c.undecodedFrom < 0) {
            EXPECT_TRUE(undecoded.empty());
            continue;
        }
        ASSERT_EQ(undecoded.size(), 1u);
        EXPECT_EQ(undecoded[0].path, c.path);
        ASSERT_EQ(undecoded[0].spans.size(), 1u);
        EXPECT_NEAR(undecoded[0].spans[0].first, c.undecodedFrom, 0.5);
        EXPECT_NEAR(undecoded[0].spans[0].second, c.undecodedTo, 0.5);
    }
}

// The end of an export removes its own pieces only: another export's, written and waiting
// to be placed, stay and make its sound, and so do the files of others under the same
// prefixes.
TEST_F(TimelineExport, AnExportsEndRemovesItsOwnPiecesOnly)
{
    const QString others = FileManagerExtention::tempFilePath(TimelineConverter::kTempPrefix);
    const QString othersAudio = FileManagerExtention::tempFilePath(TimelineConverter::kAudioTempPrefix);
    ASSERT_FALSE(others.isEmpty());
    ASSERT_FALSE(othersAudio.isEmpty());

    ScriptedTimeline waiting;
    waiting.duration = 2.0;
    waiting.pieces = {piece(toneFile(), 0.0, 2.0, 0.0)};
    Export held(waiting);
    const auto gate = std::make_shared<Gate>();
    const OpenAtTheEnd opener {gate};
    held.converter->setPlaceHook([gate](const QString&) { gate->wait(); });
    held.converter->exportToFile(out.file("held.mov"));
    ASSERT_TRUE(waitUntil([&] { return gate->reached.load(); }));

    // Another export, with a piece of its own, runs to its end meanwhile.
    ScriptedTimeline other;
    other.duration = 0.5;
    other.pieces = {piece(toneFile(), 0.0, 0.5, 0.0)};
    Export ended(other);
    ended.converter->exportToFile(out.file("ended.mov"));
    ASSERT_TRUE(ended.finish());
    ASSERT_FALSE(ended.converter->isFailed()) << ended.converter->errorString().toStdString();

    gate->open.store(true);
    ASSERT_TRUE(held.finish());
    ASSERT_FALSE(held.converter->isFailed()) << held.converter->errorString().toStdString();
    const outtest::DecodedAudio decoded = outtest::decodeAudio(out.file("held.mov"));
    EXPECT_NEAR(rms(decoded.left, size_t(1.0 * decoded.sampleRate), 4410), 0.5 / std::sqrt(2.0), 0.05);
    EXPECT_TRUE(QFileInfo::exists(others));
    EXPECT_TRUE(QFileInfo::exists(othersAudio));
    QFile::remove(others);
    QFile::remove(othersAudio);
    EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
}

// A show the disks cannot hold is refused before anything is written, in words that give
// its length and the room there is; one they hold goes on to its frames. (The room is
// told by a fake: no test writes a 72-hour movie.)
TEST_F(TimelineExport, AShowTheDiskCannotHoldIsRefusedBeforeTheFirstFrame)
{
    const qint64 gb = 1LL << 30;
    const struct {
        double length;
        qint64 free;
        bool refused;
    } cases[] = {
        {fm::bounds::kLongest, 20 * gb, true}, {fm::bounds::kLongest, 4096 * gb, false},
        {8.0, 20 * gb, false}, {8.0, 1 << 20, true}, // a megabyte: not even the pieces fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " s with " + std::to_string(c.free) + " bytes free");
        ScriptedTimeline timeline;
        timeline.duration = c.length;
        // A song looped under the whole show.
        for (double at = 0.0; at < std::min(c.length, 60.0); at += 10.0) {
            timeline.pieces.push_back(piece(toneFile(), 0.0, 10.0, at));
        }
        const QString path = out.file(QStringLiteral("room-%1-%2.mov").arg(c.length).arg(c.free));
        Export run(timeline);
        QStringList asked;
        run.converter->setFreeSpaceProbe([&](const QString& folder) {
            asked << folder;
            return c.free;
        });
        run.converter->exportToFile(path);
        if (c.refused) {
            ASSERT_TRUE(run.finish());
            ASSERT_TRUE(run.converter->isFailed());
            const QString error = run.converter->errorString();
            EXPECT_TRUE(
                error.contains(QStringLiteral("The show is %1 long").arg(fm::lengthInWords(c.length))))
                << error.toStdString();
            EXPECT_TRUE(error.contains(ExportSpace::sizeText(c.free) + QStringLiteral(" is free")))
                << error.toStdString();
            EXPECT_EQ(timeline.frames.load(), 0);
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
        } else {
            // It goes on: its frames are asked for (a long one is cancelled there).
            ASSERT_TRUE(
                waitUntil([&] { return timeline.frames.load() > 0 || run.converter->isConvertFinished(); }));
            EXPECT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
            run.converter->cancel();
            ASSERT_TRUE(run.finish());
        }
        EXPECT_FALSE(asked.isEmpty());
    }
    EXPECT_EQ(fm::lengthInWords(fm::bounds::kLongest), QStringLiteral("72 h 49 min"));
}

// Frames of noise, new at every frame (seeded by the frame's time): the encoder cannot
// write them in less than its bit rate, as it cannot a show of photos in motion.
class NoiseTimeline : public ScriptedTimeline {
public:
    QImage getVideoImageAtTime(double seconds) override
    {
        frames.fetch_add(1);
        QImage frame(320, 240, QImage::Format_RGB32);
        std::mt19937 random(static_cast<unsigned>(std::llround(seconds * 1000.0)));
        for (int y = 0; y < frame.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
            for (int x = 0; x < frame.width(); ++x) {
                line[x] = 0xff000000u | (random() & 0xffffffu);
            }
        }
        return frame;
    }
};

// The bytes taken on a disk, told every 2 ms on a thread of its own; the most of them.
class DiskUse {
public:
    explicit DiskUse(const QString& folder)
        : folder_(QFile::encodeName(folder))
        , thread_([this] {
            while (!stop_.load()) {
                struct statvfs st { };
                if (::statvfs(folder_.constData(), &st) == 0) {
                    peak_.store(
                        std::max(peak_.load(), qint64(st.f_blocks - st.f_bfree) * qint64(st.f_frsize)));
                }
                std::this_thread::sleep_for(2ms);
            }
        })
    { }
    ~DiskUse() { peak(); }
    qint64 peak()
    {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
        return peak_.load();
    }

private:
    QByteArray folder_;
    std::atomic<bool> stop_ {false};
    std::atomic<qint64> peak_ {0};
    std::thread thread_;
};

// The room the export says it needs against what it takes, on small disks of their own
// holding the temporary folder and the target: with the room it asks for, the show is
// exported (so that is no less than it takes) and took at least two thirds of that; with
// half of what it took, it is refused before anything is written, and the room it says
// it needs lies within 1.5 times what it took. A short show, a longer one, one whose
// 25 sound pieces are mixed down on the way.
TEST_F(TimelineExport, TheRoomItSaysItNeedsIsTheRoomItTakes)
{
    struct Case {
        const char* name;
        double length;
        int pieces; // of 2 s, 0.2 s apart; 0: the tone looped under the whole show
    };
    const Case cases[] = {{"10 s", 10.0, 0}, {"40 s", 40.0, 0}, {"25 pieces mixed", 8.0, 25}};
    LMFFMovieFileOutputFormat format = movFormat(320, 240);
    format.audio_bitrate = 128000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseTimeline timeline;
        timeline.duration = c.length;
        if (c.pieces > 0) {
            for (int k = 0; k < c.pieces; ++k) {
                timeline.pieces.push_back(piece(toneFile(), 0.0, 2.0, 0.2 * k));
            }
        } else {
            for (double at = 0.0; at < c.length; at += 10.0) {
                timeline.pieces.push_back(piece(toneFile(), 0.0, std::min(10.0, c.length - at), at));
            }
        }
        const qint64 need = ExportSpace::estimate(c.length, timeline.pieces, format, false).temporary();

        qint64 took = 0;
        {
            fmtest::SmallDisk disk(QStringLiteral("%1k").arg((need + 1023) / 1024));
            if (!disk.mounted()) {
                GTEST_SKIP() << "a small file system needs the right to mount one";
            }
            fm::SharedState::instance().g_TempPath.set(disk.file("tmp"));
            DiskUse use(disk.path());
            Export run(timeline);
            run.converter->setFormat(format);
            run.converter->exportToFile(disk.file("show.mov"));
            ASSERT_TRUE(run.finish());
            took = use.peak();
            ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
            EXPECT_NEAR(outtest::probeFile(disk.file("show.mov")).duration, c.length, 0.1);
            std::printf("[ room ] %s: needs %.2f MiB, took %.2f MiB at the most (%.2f)\n", c.name,
                double(need) / (1 << 20), double(took) / (1 << 20), double(need) / double(took));
            EXPECT_LE(double(need), 1.5 * double(took)) << "took " << took << " of " << need;
        }

        const qint64 halfKb = took / 2 / 4096 * 4; // whole pages
        fmtest::SmallDisk small(QStringLiteral("%1k").arg(halfKb));
        ASSERT_TRUE(small.mounted());
        fm::SharedState::instance().g_TempPath.set(small.file("tmp"));
        const QString path = small.file("show.mov");
        timeline.frames.store(0);
        Export run(timeline);
        run.converter->setFormat(format);
        run.converter->exportToFile(path);
        ASSERT_TRUE(run.finish());
        ASSERT_TRUE(run.converter->isFailed());
        const QString error = run.converter->errorString();
        EXPECT_TRUE(error.contains(QStringLiteral("it needs about %1 on the disk of %2")
                                       .arg(ExportSpace::sizeText(need), small.file("tmp"))))
            << error.toStdString();
        EXPECT_TRUE(error.contains(ExportSpace::sizeText(halfKb * 1024) + QStringLiteral(" is free")))
            << error.toStdString();
        EXPECT_EQ(timeline.frames.load(), 0);
        QStringList written;
        for (QDirIterator it(small.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();) {
            written << it.next();
        }
        EXPECT_TRUE(written.isEmpty()) << written.join(", ").toStdString();
    }
}

// The room an export needs: its pieces as they wait (float PCM up to three hours, AAC
// beyond), each mix written beside what it takes in, the movie at its bit rates, a DVD's
// build after its title; and which disk is short, in words.
TEST(ExportSpace, TheEstimateFollowsThePiecesTheirMixesTheMovieAndTheDVD)
{
    constexpr double kGB = 1e9;
    constexpr double kPcm = 44100.0 * 2 * 4; // bytes a second
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.video_bitrate = 8000000;
    format.audio_bitrate = 192000;
    const auto pieces = [](int count, double seconds) {
        TimelineConverterDelegate::MusicItems list;
        for (int k = 0; k < count; ++k) {
            list.push_back(piece(QStringLiteral("song.m4a"), 0.0, seconds, k * seconds));
        }
        return list;
    };
    // An hour of float PCM is 1.27 GB; four hours wait as AAC, a few hundred MB.
    const ExportSpace::Need hour = ExportSpace::estimate(3600.0, pieces(1, 3600.0), format, false);
    EXPECT_GT(double(hour.sound), 1.27 * kGB);
    EXPECT_LT(double(hour.sound), 1.33 * kGB);
    EXPECT_LT(
        double(ExportSpace::estimate(4 * 3600.0, pieces(1, 4 * 3600.0), format, false).sound), 0.5 * kGB);
    // An hour of movie at 8.192 Mbit/s is 3.7 GB, and the encoder runs a little over it.
    EXPECT_GT(double(hour.movie), 3.68 * kGB);
    EXPECT_LT(double(hour.movie), 3.95 * kGB);
    EXPECT_EQ(hour.target, 0);
    EXPECT_GT(ExportSpace::estimate(3600.0, {}, format, true).target, hour.movie);

    // No fixed room swamps a short show: 23.5 s is 24.6 MB of movie and 8.3 MB of sound
    // (and the 2 MB the encoder spends over its rate at first).
    const double shortShow = 23.5 * (8192000.0 / 8.0 + kPcm);
    const qint64 little = ExportSpace::estimate(23.5, pieces(1, 23.5), format, false).temporary();
    EXPECT_GT(double(little), shortShow);
    EXPECT_LT(double(little), 1.2 * shortShow);

    // Mixed on the way: the first mix is written beside the 21 pieces it takes in, then
    // they go. At a low bit rate that is the fullest moment: twice the show's sound.
    LMFFMovieFileOutputFormat low = format;
    low.video_bitrate = 100000;
    const qint64 mixed = ExportSpace::estimate(3780.0, pieces(21, 180.0), low, false).temporary();
    EXPECT_GT(double(mixed), 2 * 3780.0 * kPcm);
    EXPECT_LT(double(mixed), 1.05 * 2 * 3780.0 * kPcm);
    // At the movie's rate the movie beside the last mix is: the mixes add nothing.
    const ExportSpace::Need twenty = ExportSpace::estimate(3600.0, pieces(20, 180.0), format, false);
    const ExportSpace::Need many = ExportSpace::estimate(3780.0, pieces(21, 180.0), format, false);
    EXPECT_NEAR(double(many.sound) / double(twenty.sound), 3780.0 / 3600.0, 0.01);
    // 101 pieces: each mix takes in the last one and 20 pieces, which then go; at their
    // fullest the disk holds every piece not yet mixed, the last mix and the new one.
    const qint64 hundred = ExportSpace::estimate(101 * 36.0, pieces(101, 36.0), low, false).temporary();
    EXPECT_LT(double(hundred), 2.1 * 101 * 36.0 * kPcm);

    // A DVD: its title, then beside it its menus and its folder (the title and menus
    // again), and with an image the title once more; the DVD goes to the target.
    const LMFFMovieFileOutputFormat disc = [&] {
        LMFFMovieFileOutputFormat f = format;
        f.video_codec = lm_get_codec_id_by_name(QStringLiteral("mpeg2"));
        f.video_bitrate = 8000000;
        f.audio_bitrate = 448000;
        return f;
    }();
    const double title = 600.0 * 8448000.0 / 8.0;
    const double menus = 30.0 * 8448000.0 / 8.0;
    ExportSpace::DiscBuild build {true, false, 30.0, QStringLiteral("/movies/DVD")};
    const ExportSpace::Need folder = ExportSpace::estimate(600.0, pieces(1, 600.0), disc, true, build);
    EXPECT_GT(double(folder.temporary()), 2 * (title + menus));
    EXPECT_LT(double(folder.temporary()), 1.1 * 2 * (title + menus));
    EXPECT_GT(double(folder.target), title + menus);
    EXPECT_LT(double(folder.target), 1.1 * (title + menus));
    build.image = true;
    const ExportSpace::Need image = ExportSpace::estimate(600.0, pieces(1, 600.0), disc, false, build);
    EXPECT_GT(double(image.temporary()), 3 * title + 2 * menus);
    EXPECT_LT(double(image.temporary()), 1.1 * (3 * title + 2 * menus));
    EXPECT_EQ(image.target, 0);
    const QString said = ExportSpace::shortage(
        600.0, image, "/tmp-disk", "/movies", [](const QString&) { return qint64(1) << 30; });
    EXPECT_TRUE(said.contains(QStringLiteral("for the DVD's menus, folder and image"))) << said.toStdString();

    const qint64 enough = hour.temporary();
    const auto freeIs = [](qint64 temporary, qint64 target) {
        return
            [=](const QString& folder) { return folder == QStringLiteral("/tmp-disk") ? temporary : target; };
    };
    EXPECT_TRUE(ExportSpace::shortage(3600.0, hour, "/tmp-disk", "/movies", freeIs(enough, 0)).isEmpty());
    EXPECT_TRUE(ExportSpace::shortage(3600.0, hour, "/tmp-disk", "/movies", freeIs(-1, -1)).isEmpty())
        << "room that cannot be told refuses nothing";
    const QString temporary
        = ExportSpace::shortage(3600.0, hour, "/tmp-disk", "/movies", freeIs(enough - 1, 0));
    EXPECT_TRUE(temporary.startsWith(QStringLiteral("The show is 1 h long."))) << temporary.toStdString();
    EXPECT_TRUE(temporary.contains(QStringLiteral("/tmp-disk"))) << temporary.toStdString();
    ExportSpace::Need copied = hour;
    copied.target = hour.movie;
    const QString target
        = ExportSpace::shortage(3600.0, copied, "/tmp-disk", "/movies", freeIs(enough, 1 << 30));
    EXPECT_TRUE(target.contains(QStringLiteral("on the disk of /movies, and 1.0 GB is free")))
        << target.toStdString();
    EXPECT_TRUE(target.contains(QStringLiteral("choose a folder on another one"))) << target.toStdString();
    // The show's length as the project list counts it: 11.52 s is the list's 00:00:11.
    const QString short11 = ExportSpace::shortage(11.52, hour, "/tmp-disk", "/movies", freeIs(enough - 1, 0));
    EXPECT_TRUE(short11.startsWith(QStringLiteral("The show is 11 s long."))) << short11.toStdString();
}

// A shortage names every disk that is short, the temporary folder's and the target's
// alike, and says whether a movie or a DVD is made.
TEST(ExportSpace, AShortageNamesEachShortDiskAndWhatIsMade)
{
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.video_bitrate = 8000000;
    LMFFMovieFileOutputFormat disc = format;
    disc.video_codec = lm_get_codec_id_by_name(QStringLiteral("mpeg2"));
    const ExportSpace::Need movie = ExportSpace::estimate(3600.0, {}, format, true);
    const ExportSpace::Need dvd = ExportSpace::estimate(
        3600.0, {}, disc, true, ExportSpace::DiscBuild {true, true, 30.0, QStringLiteral("/films/Trip.iso")});
    const ExportSpace::Need dvdFolder = ExportSpace::estimate(
        3600.0, {}, disc, true, ExportSpace::DiscBuild {true, false, 30.0, QStringLiteral("/films/Trip")});
    ASSERT_GT(movie.target, 0);
    ASSERT_GT(dvd.target, 0);
    // An image needs the title's room once more than a folder while the DVD is made.
    const QString folderSaves = ExportSpace::sizeText(dvd.temporary() - dvdFolder.temporary());
    ASSERT_GT(dvd.temporary(), dvdFolder.temporary());
    constexpr qint64 kLittle = 1 << 20;
    const struct {
        const char* name;
        ExportSpace::Need need;
        bool temporaryShort, targetShort;
        QStringList said, unsaid;
    } cases[] = {
        {"a movie, the temporary disk short", movie, true, false,
            {"While its movie is made, it needs about", "on the disk of /tmp-disk",
                "Make room on that disk, or export at a lower bit rate"},
            {"/films", "DVD"}},
        {"a movie, both disks short", movie, true, true,
            {"While its movie is made, it needs about", "on the disk of /tmp-disk",
                "Its movie needs about " + ExportSpace::sizeText(movie.target) + " on the disk of /films",
                "Make room on both disks"},
            {"DVD"}},
        // A DVD has no bit rate to choose: its window offers a folder in place of an image.
        {"a DVD, the temporary disk short", dvd, true, false,
            {"While its DVD is made, it needs about", "for the DVD's menus, folder and image",
                "Make room on that disk, save the DVD as a folder rather than an image or a disc (it "
                "then needs about "
                    + folderSaves + " less there), or export a shorter show."},
            {"/films", "movie", "bit rate"}},
        {"a DVD, both disks short", dvd, true, true,
            {"While its DVD is made", "on the disk of /tmp-disk",
                "Its DVD needs about " + ExportSpace::sizeText(dvd.target) + " on the disk of /films",
                "Make room on both disks, save the DVD as a folder"},
            {"movie", "bit rate"}},
        {"a DVD folder, the temporary disk short", dvdFolder, true, false,
            {"While its DVD is made", "Make room on that disk, or export a shorter show."},
            {"bit rate", "as a folder", "movie"}},
        {"a DVD, the target's disk short", dvd, false, true,
            {"Its DVD needs about", "on the disk of /films", "choose a folder on another one"},
            {"/tmp-disk", "While", "movie", "bit rate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 temporaryFree = c.temporaryShort ? kLittle : c.need.temporary();
        const qint64 targetFree = c.targetShort ? kLittle : c.need.target;
        const QString text
            = ExportSpace::shortage(3600.0, c.need, "/tmp-disk", "/films", [&](const QString& folder) {
                  return folder == QStringLiteral("/tmp-disk") ? temporaryFree : targetFree;
              });
        EXPECT_TRUE(text.startsWith(QStringLiteral("The show is 1 h long. "))) << text.toStdString();
        for (const QString& words : c.said) {
            EXPECT_TRUE(text.contains(words)) << words.toStdString() << " not in: " << text.toStdString();
        }
        for (const QString& words : c.unsaid) {
            EXPECT_FALSE(text.contains(words)) << words.toStdString() << " in: " << text.toStdString();
        }
    }
}

// The timeline is drawn no larger than the output's picture shows it; a movie of the
// export size is drawn at that size.
TEST(TimelineRenderSize, FitsTheExportSizeIntoTheOutputsPicture)
{
    struct Case {
        QSizeF exportSize;
        int width, height;
        float aspect;
        QSizeF drawn; // empty: the export size
    };
    const std::vector<Case> cases {
        {{1280, 720}, 720, 480, 16.0f / 9.0f, {854, 480}}, // NTSC 16:9 disc
        {{1280, 720}, 720, 576, 16.0f / 9.0f, {1024, 576}}, // PAL 16:9 disc
        {{1280, 720}, 720, 480, 4.0f / 3.0f, {640, 360}}, // letterboxed on a 4:3 disc
        {{1440, 1080}, 720, 480, 16.0f / 9.0f, {640, 480}}, // a 4:3 show pillarboxed
        {{1280, 720}, 1280, 720, 0.0f, {}}, // a movie of the export size
        {{1920, 1080}, 1280, 720, 0.0f, {1280, 720}}, // a smaller movie
        {{640, 360}, 720, 480, 16.0f / 9.0f, {}}, // never drawn larger
        {{1280, 720}, 0, 0, 0.0f, {}}, // no picture
    };
    for (const Case& c : cases) {
        LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
        format.width = c.width;
        format.height = c.height;
        format.aspect = c.aspect;
        EXPECT_EQ(TimelineConverter::renderSizeFor(c.exportSize, format), c.drawn)
            << c.exportSize.width() << "x" << c.exportSize.height() << " to " << c.width << "x" << c.height;
    }
}

// A DVD-sized output: while it runs the timeline is drawn at the disc picture's size;
// once it ends, at the export size again.
TEST_F(TimelineExport, ASmallerOutputIsDrawnSmallerOnlyWhileItRuns)
{
    fm::SharedState& shared = fm::SharedState::instance();
    const QSizeF exportSize = shared.g_exportSize.get();
    shared.g_exportSize.set(QSizeF(1280, 720));
    shared.g_isConverting = true;
    ScriptedTimeline timeline;
    timeline.duration = 1.0;
    Export run(timeline);
    LMFFMovieFileOutputFormat format = movFormat(720, 480);
    format.aspect = 16.0f / 9.0f;
    run.converter->setFormat(format);
    run.converter->exportToFile(out.file("disc.mov"));
    ASSERT_TRUE(run.finish());
    EXPECT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    EXPECT_GT(timeline.frames.load(), 0);
    EXPECT_EQ(timeline.drawnAt.get(), QSizeF(854, 480));
    EXPECT_EQ(shared.renderSize(), QSizeF(1280, 720));
    shared.g_isConverting = false;
    shared.g_exportSize.set(exportSize);
}
