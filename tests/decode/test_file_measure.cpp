// A file is measured once: recordings written without their length open and last what
// they hold, and each file's measurement is kept until the file changes, across starts
// too (on disk, where an entry that cannot be taken is ignored), and in memory within a
// bound of what the measurements hold. A long recording's reading tells how far it has
// come and stops when told to. (An open interrupted while it measures:
// test_interrupted_open.cpp.)
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "QuorvinMedia/demux/LMMeasureStore.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "decode/decode_fixtures.h"
#include "support/fixtures.h"
#include "support/process_temporary_root.h"
#include "support/unindexed_media.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

constexpr fftime kSecond = 1000000;

// A recording written to a pipe: its container never got its length (nor, for Matroska,
// its index). `args` are ffmpeg's, its output standard output.
QString pipedRecording(const QString& path, const QStringList& args)
{
    QProcess ffmpeg;
    ffmpeg.setStandardOutputFile(path);
    ffmpeg.start("ffmpeg",
        QStringList {"-hide_banner", "-loglevel", "error", "-nostdin"} + args + QStringList {"pipe:1"});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg: " << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    return path;
}

const QStringList kPicture {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=5"};
QStringList tone(int frequency)
{
    return {"-f", "lavfi", "-i", QStringLiteral("sine=f=%1:r=48000:d=5").arg(frequency)};
}

struct Recording {
    const char* name;
    QStringList args;
    bool video;
    bool audio;
};

double loudness(LMFFMedia& media, fftime t)
{
    media.seek(t);
    std::vector<float> samples(4800 * 2, 0.0f);
    media.readSample(samples, 4800);
    double sum = 0.0;
    for (const float v : samples) {
        sum += double(v) * v;
    }
    return std::sqrt(sum / double(samples.size()));
}

// Matroska and WebM with sound and picture and no stored length ended the program at
// their first open; each opens, lasts its 5 s, shows its pictures and plays its sound.
TEST(FileMeasure, RecordingsWithoutAStoredLengthOpenAndLastWhatTheyHold)
{
    fmtest::TempDir dir;
    const Recording recordings[] = {
        {"vp8-opus.webm",
            kPicture + tone(440)
                + QStringList {"-c:v", "libvpx", "-b:v", "1M", "-c:a", "libopus", "-f", "webm"},
            true, true},
        {"vp9-opus.webm",
            kPicture + tone(440)
                + QStringList {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a",
                    "libopus", "-f", "webm"},
            true, true},
        {"h264-aac.mkv",
            kPicture + tone(440)
                + QStringList {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-f", "matroska"},
            true, true},
        {"three-streams.mkv",
            kPicture + tone(440) + tone(660)
                + QStringList {"-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-preset",
                    "ultrafast", "-c:a", "aac", "-f", "matroska"},
            true, true},
        {"sound.mka", tone(440) + QStringList {"-c:a", "libopus", "-f", "matroska"}, false, true},
        {"picture.mkv", kPicture + QStringList {"-c:v", "libx264", "-preset", "ultrafast", "-f", "matroska"},
            true, false},
    };
    for (const Recording& r : recordings) {
        SCOPED_TRACE(r.name);
        const QString path = pipedRecording(dir.file(r.name), r.args);
        ASSERT_FALSE(path.isEmpty());
        const auto source = LMMediaSource::mediaWithPath(path);
        ASSERT_TRUE(source->open()) << source->lastError().toStdString();
        EXPECT_NEAR(double(source->duration()), 5.0 * kSecond, 0.2 * kSecond);
        const auto medias = source->createMedias();
        ASSERT_EQ(medias.size(), size_t(r.video) + size_t(r.audio));
        for (const auto& media : medias) {
            EXPECT_NEAR(double(media->duration()), 5.0 * kSecond, 0.2 * kSecond);
            if (media->hasVideo()) {
                media->seek(3 * kSecond);
                const ff::SharedFrame frame = media->videoFrameAtTime(3 * kSecond);
                ASSERT_TRUE(frame);
                EXPECT_NEAR(double(av_rescale_q(frame->pts, media->videoStream()->timebase(), AV_TIME_BASE_Q)
                                - media->start_time()),
                    3.0 * kSecond, 0.05 * kSecond);
            } else {
                EXPECT_GT(loudness(*media, 4 * kSecond), 0.02);
            }
        }
    }
}

// A Matroska header that says 5 s over 60 s of data (written before its recording ended)
// is read on to the end of the data: the source lasts what the data holds.
TEST(FileMeasure, AHeaderWrittenBeforeItsEndLastsWhatItsDataHolds)
{
    fmtest::TempDir dir;
    const QString path = dir.file("early-header.mkv");
    ASSERT_TRUE(fmtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=60", "-f", "lavfi", "-i",
        "sine=d=60", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", path}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The segment's Duration element (0x4489, an 8-byte float of milliseconds) set to 5 s.
    const qsizetype at = bytes.indexOf(QByteArray::fromHex("448988"));
    ASSERT_GT(at, 0);
    const QByteArray fiveSeconds = QByteArray::fromHex("40b3880000000000"); // 5000.0
    bytes.replace(at + 3, 8, fiveSeconds);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const auto source = LMMediaSource::mediaWithPath(path);
    ASSERT_TRUE(source->open());
    EXPECT_NEAR(double(source->duration()), 60.0 * kSecond, 0.2 * kSecond);
    for (const auto& media : source->createMedias()) {
        EXPECT_NEAR(double(media->duration()), 60.0 * kSecond, 0.2 * kSecond);
    }
}

// Every open of a file asks its one measurement; a file changed is measured again.
TEST(FileMeasure, AFileIsMeasuredOnceUntilItChanges)
{
    fmtest::TempDir dir;
    const QString path = pipedRecording(dir.file("once.mkv"),
        kPicture + tone(440)
            + QStringList {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-f", "matroska"});
    ASSERT_FALSE(path.isEmpty());
    const int64_t before = LMMeasureCache::measuredCount();
    for (int i = 0; i < 3; ++i) {
        const auto source = LMMediaSource::mediaWithPath(path);
        ASSERT_TRUE(source->open());
        ASSERT_TRUE(source->measure());
        EXPECT_EQ(source->createMedias().size(), 2u);
    }
    EXPECT_EQ(LMMeasureCache::measuredCount(), before + 1);
    // Changed in place (its inode kept): measured anew, once.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(64);
    file.close();
    ASSERT_TRUE(fmtest::rewriteInPlace(path, head));
    for (int i = 0; i < 2; ++i) {
        const auto source = LMMediaSource::mediaWithPath(path);
        ASSERT_TRUE(source->open());
    }
    EXPECT_EQ(LMMeasureCache::measuredCount(), before + 2);
}

// Opens of one file on several threads at once share one measurement.
TEST(FileMeasure, OpensOnSeveralThreadsShareOneMeasurement)
{
    fmtest::TempDir dir;
    const QString path = pipedRecording(dir.file("shared.webm"),
        kPicture + tone(440) + QStringList {"-c:v", "libvpx", "-b:v", "1M", "-c:a", "libopus", "-f", "webm"});
    ASSERT_FALSE(path.isEmpty());
    const int64_t before = LMMeasureCache::measuredCount();
    std::vector<std::thread> threads;
    std::atomic<int> opened {0};
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
            const auto source = LMMediaSource::mediaWithPath(path);
            if (source->open() && source->createMedias().size() == 2) {
                ++opened;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(opened.load(), 6);
    EXPECT_EQ(LMMeasureCache::measuredCount(), before + 1);
}

// --- kept across starts, and within a bound ---

// A recording without an index whose measurement holds key pictures and a clock step: two
// parts of 12 s joined, each part's clock starting again.
QString joinedRecording(const fmtest::TempDir& dir, const QString& name)
{
    const QString path = dir.file(name);
    return fmtest::unindexed::writeJoined(fmtest::unindexed::transportStream(12, 25), path) ? path
                                                                                            : QString();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeContents(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// What an open of the file finds: its length, and the key pictures and clock steps its
// seeks go by.
QString openedFacts(const QString& path)
{
    const auto source = LMMediaSource::mediaWithPath(path);
    if (!source->open() || !source->measure()) {
        return QStringLiteral("not opened");
    }
    const LMFileMeasure& m = *source->measure();
    QStringList keys;
    for (const LMKeyPicture& k : m.keys) {
        keys << QStringLiteral("%1@%2").arg(k.time).arg(k.pos);
    }
    QStringList steps;
    for (const LMClockStep& step : m.steps) {
        steps << QStringLiteral("%1@%2").arg(step.offset).arg(step.pos);
    }
    return QStringLiteral("lasts %1, keys %2, steps %3")
        .arg(source->duration())
        .arg(keys.join(QLatin1Char(' ')), steps.join(QLatin1Char(' ')));
}

// Set in the environment of the test's second start: the file it opens.
constexpr char kOtherStartFile[] = "FENMOOR_TEST_OTHER_START_FILE";

// The file opened by another start (this test run again in a process of its own, with the
// same cache folder): what it found, and how many files it measured.
std::pair<QString, long long> openedByAnotherStart(const QString& path)
{
    QProcess start;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kOtherStartFile), path);
    environment.insert(QString::fromLatin1(fmtest::kKeepCacheHome), QStringLiteral("1"));
    start.setProcessEnvironment(environment);
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    start.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name())});
    if (!start.waitForFinished(300000) || start.exitStatus() != QProcess::NormalExit
        || start.exitCode() != 0) {
        ADD_FAILURE() << "the other start failed: " << start.readAllStandardError().toStdString();
        return {};
    }
    std::pair<QString, long long> found {QString(), -1};
    for (const QByteArray& line : start.readAllStandardOutput().split('\n')) {
        if (line.startsWith("other start found: ")) {
            found.first = QString::fromUtf8(line.mid(19));
        } else if (line.startsWith("other start measured: ")) {
            found.second = line.mid(22).toLongLong();
        }
    }
    return found;
}

// The next start of the program finds a file measured before, as long as it stays the
// same: it opens with the same length, key pictures and clock steps, and is not read
// through again. Changed in place, it is measured anew.
TEST(KeptMeasurements, AFileMeasuredAtOneStartIsNotReadThroughAtTheNextWhileItStaysTheSame)
{
    if (const QByteArray file = qgetenv(kOtherStartFile); !file.isEmpty()) {
        const int64_t before = LMMeasureCache::measuredCount();
        const QString found = openedFacts(QFile::decodeName(file));
        std::printf("other start found: %s\nother start measured: %lld\n", found.toUtf8().constData(),
            static_cast<long long>(LMMeasureCache::measuredCount() - before));
        return;
    }
    fmtest::TempDir dir;
    const QString recording = joinedRecording(dir, QStringLiteral("joined.mts"));
    ASSERT_FALSE(recording.isEmpty());
    const QString found = openedFacts(recording);
    ASSERT_FALSE(found.endsWith(QStringLiteral("steps ")))
        << "no clock step measured: " << found.toStdString();

    const auto [again, measured] = openedByAnotherStart(recording);
    EXPECT_EQ(again.toStdString(), found.toStdString());
    EXPECT_EQ(measured, 0) << "the next start read the file through again";

    ASSERT_TRUE(fmtest::rewriteInPlace(recording, contents(recording).left(188)));
    const auto [changed, measuredAgain] = openedByAnotherStart(recording);
    EXPECT_EQ(changed.toStdString(), found.toStdString());
    EXPECT_EQ(measuredAgain, 1) << "a file changed in place was taken as measured";
}

// An entry of the disk's cache decides where seeks land: one that cannot be taken (cut
// short, a byte changed, written by another version of the program or of FFmpeg, on
// another machine, for another file, or whose key pictures lie past the file's end) is
// ignored, the file measured again as it reads, and its entry made anew. One that can be
// taken is used as it is.
TEST(KeptMeasurements, AnEntryThatCannotBeTakenIsIgnoredAndTheFileMeasuredAgain)
{
    fmtest::TempDir dir;
    const QString original = joinedRecording(dir, QStringLiteral("original.mts"));
    ASSERT_FALSE(original.isEmpty());
    const QString found = openedFacts(original);
    const std::optional<LMFileIdentity> originalId
        = lm_file_identity(QFile::encodeName(original).constData());
    ASSERT_TRUE(originalId);
    const LMMeasureStore::Tag tag = LMMeasureStore::Tag::current();
    const auto kept
        = LMMeasureStore::decode(contents(LMMeasureStore::entryPath(*originalId)), *originalId, tag);
    ASSERT_TRUE(kept) << "the open kept no entry of its measurement";
    ASSERT_FALSE(kept->keys.empty());

    using Entry = std::function<QByteArray(const LMFileIdentity&)>;
    const auto under = [&](LMMeasureStore::Tag other) {
        return [&kept, other](const LMFileIdentity& id) { return LMMeasureStore::encode(id, *kept, other); };
    };
    LMMeasureStore::Tag otherFormat = tag;
    ++otherFormat.format;
    LMMeasureStore::Tag otherDemuxers = tag;
    ++otherDemuxers.demuxers;
    LMMeasureStore::Tag otherMachine = tag;
    otherMachine.machine += "-elsewhere";
    const struct {
        const char* name;
        Entry entry;
        bool taken;
    } cases[] = {
        {"as it was written", under(tag), true},
        {"cut short", [&](const LMFileIdentity& id) { return under(tag)(id).chopped(40); }, false},
        {"a byte changed",
            [&](const LMFileIdentity& id) {
                QByteArray bytes = under(tag)(id);
                bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
                return bytes;
            },
            false},
        {"another entry format", under(otherFormat), false},
        {"another FFmpeg", under(otherDemuxers), false},
        {"another machine", under(otherMachine), false},
        {"another file's", [&](const LMFileIdentity&) { return under(tag)(*originalId); }, false},
        {"a key picture past the end",
            [&](const LMFileIdentity& id) {
                LMFileMeasure past = *kept;
                past.keys.back().pos = past.keys.back().picturePos = id.size + 188;
                return LMMeasureStore::encode(id, past, tag);
            },
            false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy: the same bytes, another file.
        const QString copy = dir.file(QStringLiteral("copy%1.mts").arg(n++));
        ASSERT_TRUE(QFile::copy(original, copy));
        const std::optional<LMFileIdentity> id = lm_file_identity(QFile::encodeName(copy).constData());
        ASSERT_TRUE(id);
        const QString entry = LMMeasureStore::entryPath(*id);
        ASSERT_TRUE(writeContents(entry, c.entry(*id)));
        const int64_t before = LMMeasureCache::measuredCount();
        EXPECT_EQ(openedFacts(copy).toStdString(), found.toStdString());
        EXPECT_EQ(LMMeasureCache::measuredCount() - before, c.taken ? 0 : 1);
        EXPECT_TRUE(LMMeasureStore::decode(contents(entry), *id, tag)) << "no entry that can be taken now";
    }
}

// The measurements kept in memory are bounded by what they hold, not by their count: 600
// files asked for in turn, again and again, are each measured once; measurements of long
// recordings (tens of thousands of key pictures each) go, the least recently asked for
// first, once they hold more than the bound.
TEST(KeptMeasurements, AreBoundedByTheMemoryTheyHoldNotByTheirCount)
{
    // Identities of a device no file of this machine is on, new at each run of the test
    // in one process (the entries a run wrote to the cache folder stay there).
    static uint64_t run = 0;
    const uint64_t device = 0xfe00'0000'0000'0000ULL + run++;
    const auto identity = [device](int i) {
        LMFileIdentity id;
        id.device = device;
        id.inode = uint64_t(i);
        id.size = int64_t(1) << 30;
        id.changed = 1;
        return id;
    };
    int measured = 0;
    const auto small = [&measured] {
        ++measured;
        auto m = std::make_shared<LMFileMeasure>();
        m->streams.resize(2);
        return std::shared_ptr<const LMFileMeasure>(m);
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < 600; ++i) {
            ASSERT_TRUE(LMMeasureCache::obtain(identity(i), small));
        }
    }
    EXPECT_EQ(measured, 600);

    const auto large = [] {
        auto m = std::make_shared<LMFileMeasure>();
        m->streams.resize(2);
        m->keyStream = 0;
        m->keys.resize(40000);
        return std::shared_ptr<const LMFileMeasure>(m);
    };
    for (int i = 0; i < 24; ++i) {
        ASSERT_TRUE(LMMeasureCache::obtain(identity(1000 + i), large));
    }
    EXPECT_LE(LMMeasureCache::keptBytes(), LMMeasureCache::kMostKeptBytes);
    EXPECT_GT(LMMeasureCache::keptBytes(), LMMeasureCache::kMostKeptBytes / 2);
}

// --- a long recording's reading ---

ff::FormatInput openedWithStreams(const QString& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        return {};
    }
    ff::FormatInput input(raw);
    return avformat_find_stream_info(input.get(), nullptr) < 0 ? ff::FormatInput() : std::move(input);
}

bool ascendingWithin(const std::vector<double>& fractions, double most)
{
    return !fractions.empty() && std::is_sorted(fractions.begin(), fractions.end()) && fractions.front() > 0.0
        && fractions.back() <= most;
}

// A long recording without an index, read through to measure it, tells how far it has
// come, step by step; told to stop, it stops there, and nothing is kept: the next asking
// reads it whole.
TEST(FileMeasure, ALongRecordingsReadingTellsHowFarItHasComeAndStopsWhenTold)
{
    fmtest::TempDir dir;
    const QString recording = dir.file(QStringLiteral("long.mts"));
    ASSERT_TRUE(fmtest::unindexed::writeJoinedTo(
        fmtest::unindexed::transportStream(12, 25), recording, qint64 {24} << 20));
    const std::optional<LMFileIdentity> id = lm_file_identity(QFile::encodeName(recording).constData());
    const int64_t before = LMMeasureCache::measuredCount();

    std::vector<double> heard;
    LMMeasureControl control;
    control.progress = [&heard](double fraction) { heard.push_back(fraction); };
    control.interrupted = [&heard] { return !heard.empty() && heard.back() >= 0.25; };
    ff::FormatInput first = openedWithStreams(recording);
    ASSERT_TRUE(first);
    EXPECT_FALSE(lm_obtain_measure(
        id, [&] { return first.get(); }, control));
    EXPECT_TRUE(ascendingWithin(heard, 0.5)) << heard.size() << " steps told";
    EXPECT_EQ(LMMeasureCache::measuredCount(), before);

    heard.clear();
    control.interrupted = {};
    ff::FormatInput second = openedWithStreams(recording);
    ASSERT_TRUE(second);
    const auto whole = lm_obtain_measure(
        id, [&] { return second.get(); }, control);
    ASSERT_TRUE(whole);
    EXPECT_GT(whole->steps.size(), 10u);
    EXPECT_TRUE(ascendingWithin(heard, 1.0));
    EXPECT_GT(heard.size(), 10u);
    EXPECT_GT(heard.empty() ? 0.0 : heard.back(), 0.9);
    EXPECT_EQ(LMMeasureCache::measuredCount(), before + 1);
}

} // namespace
