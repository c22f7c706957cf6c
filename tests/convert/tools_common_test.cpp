// What every converter owes its caller: progress that stays below the finish, a cancel
// that leaves nothing behind, and refusals that leave the input as it was.
#include "QuorvinMedia/convert/LMMovieComposition.h"
#include "QuorvinMedia/convert/LMMusicConverter.h"
#include "QuorvinMedia/convert/LMSubtitleConverter.h"
#include "QuorvinMedia/convert/LMVideoConverter.h"
#include "convert/convert_support.h"
#include "support/fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace convtest;

namespace {

// One converter behind one face: run() blocks until the tool ends.
class Tool {
public:
    // Tools are held and deleted through pointers to this base, so the destructor has to be
    // virtual.
    virtual ~Tool() = default;
    // Called on a worker thread, while progress() and cancel() are called from the test's thread
    // during the run.
    virtual bool run(const QString& output) = 0;
    virtual double progress() const = 0;
    virtual void cancel() = 0;
    virtual QString error() const = 0;
};

class VideoTool : public Tool {
public:
    explicit VideoTool(const QString& input)
        : segment_(LMSegmentMovie::movieWithPath(input))
    { }
    bool run(const QString& output) override
    {
        converter_->setMovies({segment_});
        converter_->setPath(output);
        // Starts from the defaults and sets only the picture's size and rate.
        LMFFMovieFileOutputFormat f = lm_get_default_movie_file_ouput_format();
        f.width = 160;
        f.height = 120;
        f.framerate = 25;
        f.frameTime = 1;
        converter_->setMovieOutputFormat(f);
        converter_->startConvert();
        // The finish arrives through the main queue, which the test's thread turns.
        while (!converter_->isFinished()) {
            // Only sleeps and does not turn the event loop. Called on the main thread, run() would
            // wait for ever, because the finish could not be delivered.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A failed or cancelled conversion is finished too, so being finished does not by itself
        // mean success.
        return !converter_->isFailed() && !converter_->isCanceled();
    }
    double progress() const override { return converter_->progress(); }
    void cancel() override { converter_->cancel(); }
    QString error() const override { return converter_->errorString(); }

private:
    LMSegmentMovie::Ptr segment_;
    std::shared_ptr<LMVideoConverter> converter_ = LMVideoConverter::create();
};

class CompositionTool : public Tool {
public:
    explicit CompositionTool(const QString& input)
    {
        // One track for each stream of the input, so the export copies the whole file.
        for (const auto& track : LMMovieCompositionTrack::tracksWithPath(input)) {
            composition_.insertTrack(track);
        }
    }
    bool run(const QString& output) override { return composition_.exportToFile(output); }
    double progress() const override { return composition_.progress(); }
    void cancel() override { composition_.cancel(); }
    QString error() const override { return composition_.lastError(); }

private:
    LMMovieComposition composition_;
};

class MusicTool : public Tool {
public:
    explicit MusicTool(const QString& input)
        : segment_(LMSegmentMovie::movieWithPath(input))
    { }
    bool run(const QString& output) override { return converter_.convertAudios({segment_}, output); }
    double progress() const override { return converter_.progress(); }
    void cancel() override { converter_.cancel(); }
    QString error() const override { return converter_.lastError(); }

private:
    LMSegmentMovie::Ptr segment_;
    LMMusicConverter converter_;
};

class SubtitleTool : public Tool {
public:
    explicit SubtitleTool(const QString& input)
    {
        auto movie = LMFFMovie::create();
        movie->openMedias({std::make_shared<LMFFMedia>(LMMediaSource::mediaWithPath(input))});
        segment_ = LMSegmentMovie::movieWithFFmovie(movie);
        // 100000 s is well past the last cue of the long input, which starts at 2000.5 s.
        segment_->setStop(lm_double_to_ff_time(100000));
    }
    bool run(const QString& output) override { return converter_.convertSubtitles({segment_}, output); }
    double progress() const override { return converter_.progress(); }
    void cancel() override { converter_.cancel(); }
    QString error() const override { return converter_.lastError(); }

private:
    LMSegmentMovie::Ptr segment_;
    LMSubtitleConverter converter_;
};

// Ten minutes of packets: a copy that takes long enough to watch and to cancel.
QString longPackets()
{
    return fmtest::cachedFixture("convert-long-packets.mkv",
        {"-f", "lavfi", "-i", "testsrc=size=32x32:rate=5:duration=600", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=8000:duration=600", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
}

// Many short cues: enough to watch the converter at work.
QString manyCues()
{
    // The user's id is in the folder name, so users who share a temporary folder do not meet each
    // other's files.
    const QString path
        = QDir::tempPath() + QString("/fenmoor-fixtures-%1/convert-many-cues.srt").arg(getuid());
    if (!QFile::exists(path)) {
        QString text;
        for (int i = 0; i < 4000; ++i) {
            // Cues start every 500 ms and last 400. The last one, i = 3999, starts at 2000500 ms,
            // stamped 00:33:20,500.
            const int ms = 1000 + i * 500;
            auto stamp = [](int t) {
                return QString::asprintf(
                    "%02d:%02d:%02d,%03d", t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000);
            };
            text += QString("%1\n%2 --> %3\nCue number %1\n\n").arg(i + 1).arg(stamp(ms), stamp(ms + 400));
        }
        // Written under another name and renamed when complete. Otherwise a run broken off halfway
        // would leave a short file that the check for existence accepts from then on.
        QFile f(path + ".partial");
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        f.close();
        QFile::rename(path + ".partial", path);
    }
    return path;
}

struct Kind {
    const char* name;
    const char* extension;
    double cap; // the highest progress before the finish
    // A function and not a path, so a fixture is made only when a test asks for it.
    std::function<QString()> input;
    std::function<std::unique_ptr<Tool>(const QString&)> make;
};

const std::vector<Kind>& kinds()
{
    // The tests refer to entries by index, so a new entry also needs a larger range where the
    // suite is instantiated.
    static const std::vector<Kind> list {
        {"video converter", "mov", 0.99, longMovie,
            [](const QString& in) { return std::make_unique<VideoTool>(in); }},
        {"composition", "mkv", 0.99, longPackets,
            [](const QString& in) { return std::make_unique<CompositionTool>(in); }},
        {"music converter", "m4a", 0.999, longMovie,
            [](const QString& in) { return std::make_unique<MusicTool>(in); }},
        {"subtitle converter", "srt", 0.999, manyCues,
            [](const QString& in) { return std::make_unique<SubtitleTool>(in); }},
    };
    return list;
}

// `ok` is written by the worker and may be read only after the join; the other fields belong to
// the watching thread.
struct Outcome {
    bool ok = false;
    double highest = 0;
    bool cancelled = false;
};

// Runs the tool on a thread of its own while this thread, as a GUI thread would, turns
// the event loop and reads the progress; with `cancelAt` it cancels once progress has
// passed it.
Outcome runWatched(Tool& tool, const QString& output, double cancelAt = -1)
{
    Outcome outcome;
    std::atomic<bool> done {false};
    std::thread worker([&] {
        outcome.ok = tool.run(output);
        // Set last, once the result is stored, since it ends the watching loop.
        done.store(true);
    });
    while (!done.load()) {
        const double p = tool.progress();
        outcome.highest = std::max(outcome.highest, p);
        // The default of -1 never cancels. With 0.0 the cancel waits for the first progress above
        // zero, so it meets a tool already at work, and it is sent only once.
        if (cancelAt >= 0 && p > cancelAt && !outcome.cancelled) {
            tool.cancel();
            outcome.cancelled = true;
        }
        // Besides playing the GUI thread, this delivers the video converter's finish; without it
        // that tool's run() would not return and the loop would not end.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    worker.join();
    // A short run can end between two looks: its last progress counts too.
    outcome.highest = std::max(outcome.highest, tool.progress());
    return outcome;
}

} // namespace

class EveryTool : public ::testing::TestWithParam<size_t> {
protected:
    const Kind& kind() const { return kinds()[GetParam()]; }
};

TEST_P(EveryTool, ProgressStaysBelowTheFinish)
{
    const QString input = kind().input();
    ASSERT_FALSE(input.isEmpty());
    fmtest::TempDir dir;
    const QString output = dir.file(QString("out.") + kind().extension);
    auto tool = kind().make(input);
    const Outcome outcome = runWatched(*tool, output);
    ASSERT_TRUE(outcome.ok) << tool->error().toStdString();
    // Some progress must have been seen, or a tool that reports 0 throughout would pass the upper
    // limit as well.
    EXPECT_GT(outcome.highest, 0.0);
    EXPECT_LE(outcome.highest, kind().cap);
    EXPECT_LE(tool->progress(), kind().cap);
    EXPECT_GT(QFileInfo(output).size(), 0);
}

TEST_P(EveryTool, CancelLeavesNoFile)
{
    const QString input = kind().input();
    ASSERT_FALSE(input.isEmpty());
    fmtest::TempDir dir;
    const QString output = dir.file(QString("out.") + kind().extension);
    auto tool = kind().make(input);
    const Outcome outcome = runWatched(*tool, output, 0.0);
    // If the tool ended before any progress was seen, nothing was cancelled, and the checks below
    // would prove nothing.
    ASSERT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(QFile::exists(output));
}

TEST_P(EveryTool, RefusesOutputsItCannotOrMustNotWrite)
{
    fmtest::TempDir dir;
    const QString original = kind().input();
    ASSERT_FALSE(original.isEmpty());
    // Works on a copy, so a tool that does overwrite its input cannot spoil the cached fixture for
    // other tests.
    const QString input = dir.file(QString("input.") + QFileInfo(original).suffix());
    ASSERT_TRUE(QFile::copy(original, input));
    const QByteArray before = contentsOf(input);
    // The input under another name is still the input.
    const QString alias = dir.file(QString("alias.") + QFileInfo(original).suffix());
    // A hard link has a path of its own but is the same file on disk. Comparing path names would
    // not reveal it, and writing to it would destroy the input.
    ASSERT_EQ(::link(QFile::encodeName(input).constData(), QFile::encodeName(alias).constData()), 0);

    const QString unwritable = unwritableFolder(dir.path()) + QString("/out.") + kind().extension;
    for (const QString& output : {unwritable, input, alias}) {
        SCOPED_TRACE(output.toStdString());
        // A new tool for each output, so that the error checked below cannot be left over from the
        // refusal before.
        auto tool = kind().make(input);
        EXPECT_FALSE(runWatched(*tool, output).ok);
        EXPECT_FALSE(tool->error().isEmpty());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files' bytes on a
        // mismatch.
        EXPECT_TRUE(contentsOf(input) == before);
    }
    EXPECT_FALSE(QFile::exists(unwritable));
}

// The range leaves out its end, so the indexes are 0 to 3, one for each entry of kinds(). Test
// names may not contain spaces, so "video converter" becomes "video_converter".
INSTANTIATE_TEST_SUITE_P(Tools, EveryTool, ::testing::Range<size_t>(0, 4), [](const auto& info) {
    std::string name = kinds()[info.param].name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});
