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
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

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
// same cache folder), given `waitMs` to end: what it found, and how many files it measured.
std::pair<QString, long long> openedByAnotherStart(const QString& path, int waitMs = 300000)
{
    QProcess start;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kOtherStartFile), path);
    environment.insert(QString::fromLatin1(fmtest::kKeepCacheHome), QStringLiteral("1"));
    start.setProcessEnvironment(environment);
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    start.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name())});
    if (!start.waitForFinished(waitMs) || start.exitStatus() != QProcess::NormalExit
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

// The part of the other start, in a test run as one: the file opened, what was found said.
// False in the test's own run.
bool openedAsAnotherStart()
{
    const QByteArray file = qgetenv(kOtherStartFile);
    if (file.isEmpty()) {
        return false;
    }
    const int64_t before = LMMeasureCache::measuredCount();
    const QString found = openedFacts(QFile::decodeName(file));
    std::printf("other start found: %s\nother start measured: %lld\n", found.toUtf8().constData(),
        static_cast<long long>(LMMeasureCache::measuredCount() - before));
    return true;
}

// The next start of the program finds a file measured before, as long as it stays the
// same: it opens with the same length, key pictures and clock steps, and is not read
// through again. Changed in place, it is measured anew.
TEST(KeptMeasurements, AFileMeasuredAtOneStartIsNotReadThroughAtTheNextWhileItStaysTheSame)
{
    if (openedAsAnotherStart()) {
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
// short, a byte changed, written by another version of the program, of its measuring rules
// or of FFmpeg, on another machine, for another file, or whose key pictures lie past the file's end) is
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
    LMMeasureStore::Tag otherRules = tag;
    --otherRules.rules;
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
        {"older measuring rules", under(otherRules), false},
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

// An entry's bytes with one of its streams' type read as `type`, its digest made again.
QByteArray withStreamType(const QByteArray& entry, const LMFileIdentity& id, qint32 type)
{
    const qsizetype digest = QCryptographicHash::hashLength(QCryptographicHash::Sha256);
    // An entry of no measurement holds its head, three stream numbers and five counts
    // (streams, key pictures, clock steps, successors, damaged stretches).
    const qsizetype head = LMMeasureStore::encode(id, LMFileMeasure {}, LMMeasureStore::Tag::current()).size()
        - digest - 8 * 4;
    QByteArray body = entry.chopped(digest);
    QDataStream out(&body, QIODevice::ReadWrite);
    out.device()->seek(head + 3 * 4 + 4);
    out << type;
    return body + QCryptographicHash::hash(body, QCryptographicHash::Sha256);
}

// An entry is input from disk. One that is no regular file (a pipe, a link to a device or
// to an entry of the file), or whose digest holds but whose values no file of its size
// holds (a timeline of 1e9 s, a stream's length near the top of 64 bits, a stream type
// that is none, a damaged stretch beyond its time or ending before it begins), is passed
// over by the next start, at once: the file is measured again as it reads, and a new entry
// takes the place of the one found.
TEST(KeptMeasurements, AnEntryThatIsNoFileOfOursOrHoldsWhatNoFileCouldIsPassedOverAtTheNextStart)
{
    if (openedAsAnotherStart()) {
        return;
    }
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
    ASSERT_TRUE(kept && kept->bestVideo >= 0 && kept->bestAudio >= 0);
    // The type is changed where the entry holds it: written as it was, the entry is the same.
    const QByteArray keptEntry = LMMeasureStore::encode(*originalId, *kept, tag);
    ASSERT_EQ(withStreamType(keptEntry, *originalId, qint32(kept->streams.front().type)), keptEntry);
    const auto with = [&kept](const std::function<void(LMFileMeasure&)>& change) {
        LMFileMeasure m = *kept;
        change(m);
        return m;
    };
    const LMFileMeasure aeon = with([](LMFileMeasure& m) {
        for (LMStreamFacts& s : m.streams) {
            s.claimed = s.readable = fftime(1e15);
        }
    });
    const LMFileMeasure nearTheTop = with([](LMFileMeasure& m) {
        m.streams[size_t(m.bestVideo)].readable = std::numeric_limits<fftime>::max() - 1000;
    });
    const LMFileMeasure damagedForAnAeon = with([](LMFileMeasure& m) {
        m.damaged = {{fftime(1e6), fftime(1e15)}};
    });
    const LMFileMeasure damagedBackwards = with([](LMFileMeasure& m) {
        m.damaged = {{fftime(3e6), fftime(2e6)}};
    });
    const QString elsewhere = dir.file(QStringLiteral("elsewhere.measure"));

    using Place = std::function<bool(const QString& entry, const LMFileIdentity& id)>;
    const auto bytes = [](const std::function<QByteArray(const LMFileIdentity&)>& make) {
        return Place([make](const QString& entry, const LMFileIdentity& id) {
            return writeContents(entry, make(id));
        });
    };
    const struct {
        const char* name;
        Place place;
    } cases[] = {
        {"a pipe",
            [](const QString& entry, const LMFileIdentity&) {
                return ::mkfifo(QFile::encodeName(entry).constData(), 0600) == 0;
            }},
        {"a link to a device",
            [](const QString& entry, const LMFileIdentity&) {
                return QFile::link(QStringLiteral("/dev/zero"), entry);
            }},
        {"a link to an entry of the file",
            [&](const QString& entry, const LMFileIdentity& id) {
                return writeContents(elsewhere, LMMeasureStore::encode(id, *kept, tag))
                    && QFile::link(elsewhere, entry);
            }},
        {"a timeline of 1e9 s",
            bytes([&](const LMFileIdentity& id) { return LMMeasureStore::encode(id, aeon, tag); })},
        {"a length near the top of 64 bits",
            bytes([&](const LMFileIdentity& id) { return LMMeasureStore::encode(id, nearTheTop, tag); })},
        {"a damaged stretch of 1e9 s", bytes([&](const LMFileIdentity& id) {
             return LMMeasureStore::encode(id, damagedForAnAeon, tag);
         })},
        {"a damaged stretch ending before it begins", bytes([&](const LMFileIdentity& id) {
             return LMMeasureStore::encode(id, damagedBackwards, tag);
         })},
        {"a stream type that is none", bytes([&](const LMFileIdentity& id) {
             return withStreamType(LMMeasureStore::encode(id, *kept, tag), id, 1000);
         })},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = dir.file(QStringLiteral("copy%1.mts").arg(n++));
        ASSERT_TRUE(QFile::copy(original, copy));
        const std::optional<LMFileIdentity> id = lm_file_identity(QFile::encodeName(copy).constData());
        ASSERT_TRUE(id);
        const QString entry = LMMeasureStore::entryPath(*id);
        ASSERT_TRUE(c.place(entry, *id));
        const QByteArray elsewhereBefore = contents(elsewhere);
        // A start held by its entry (a pipe never written, a device read without end)
        // does not end.
        const auto [again, measured] = openedByAnotherStart(copy, 120000);
        EXPECT_EQ(again.toStdString(), found.toStdString());
        EXPECT_EQ(measured, 1);
        const bool anew = QFileInfo(entry).isFile() && !QFileInfo(entry).isSymLink();
        EXPECT_TRUE(anew) << "the entry was not made anew";
        EXPECT_TRUE(anew && LMMeasureStore::decode(contents(entry), *id, tag))
            << "no entry that can be taken now";
        EXPECT_EQ(contents(elsewhere), elsewhereBefore) << "a link's target was written";
    }
}

// A stream whose data reaches near the top of the range is not cut short, nor is one whose
// header says nothing; one whose data ends before its header's length is.
TEST(KeptMeasurements, AStreamIsCutOnlyWhereItsDataEndsBeforeItsHeadersLength)
{
    constexpr fftime kTop = std::numeric_limits<fftime>::max();
    const struct {
        fftime claimed;
        fftime readable;
        bool cut;
    } cases[] = {
        {24000000, kTop - 1000, false},
        {24000000, kTop, false},
        {kTop, kTop - LMStreamLength::kSlack, false},
        {kTop, 12000000, true},
        {24000000, 12000000, true},
        {24000000, 24000000 - LMStreamLength::kSlack, false},
        {0, 12000000, false},
    };
    for (const auto& c : cases) {
        const LMStreamLength length {0, c.claimed, c.readable};
        EXPECT_EQ(length.cut(), c.cut) << c.claimed << " claimed, " << c.readable << " readable";
    }
}

// The measurements' folder a link (to a folder of the person's, open to others): nothing
// is kept there and nothing there changes, its mode included; files are measured and
// open as ever.
TEST(KeptMeasurements, AFolderThatIsALinkIsNeitherUsedNorChanged)
{
    const QString folder = LMMeasureStore::folder();
    ASSERT_TRUE(QDir().mkpath(folder));
    fmtest::TempDir dir;
    const QString pictures = dir.file(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    ASSERT_EQ(::chmod(QFile::encodeName(pictures).constData(), 0755), 0);
    ASSERT_TRUE(writeContents(pictures + QStringLiteral("/holiday.jpg"), "a picture"));
    const QString aside = folder + QStringLiteral(".aside");
    ASSERT_TRUE(QDir().rename(folder, aside));
    struct PutBack {
        QString folder;
        QString aside;
        ~PutBack()
        {
            QFile::remove(folder);
            QDir().rename(aside, folder);
        }
    } putBack {folder, aside};
    ASSERT_TRUE(QFile::link(pictures, folder));

    const QString recording = joinedRecording(dir, QStringLiteral("linked.mts"));
    ASSERT_FALSE(recording.isEmpty());
    const int64_t before = LMMeasureCache::measuredCount();
    const auto source = LMMediaSource::mediaWithPath(recording);
    ASSERT_TRUE(source->open());
    EXPECT_NEAR(lm_ff_time_to_double(source->duration()), 24.0, 0.1);
    EXPECT_EQ(LMMeasureCache::measuredCount(), before + 1);

    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(pictures).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u) << "the mode of the folder the link leads to was changed";
    EXPECT_EQ(
        QDir(pictures).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("holiday.jpg")});
}

// The entries stay within their bound at every entry written, whatever the folder held
// before (entries written by other starts), and a new entry stays among them.
TEST(KeptMeasurements, StayWithinTheirBoundAtEveryEntryWritten)
{
    const QString folder = LMMeasureStore::folder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto total = [&folder] {
        qint64 bytes = 0;
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            bytes += entry.size();
        }
        return bytes;
    };
    LMFileMeasure small;
    small.streams.resize(1);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Entries of earlier starts (of 0.92 MB, none of them used since) fill the folder
        // past its bound.
        for (int i = 0; total() <= LMMeasureStore::kMostBytes; ++i) {
            const QString filler = folder + QStringLiteral("/filler-%1-%2.measure").arg(round).arg(i);
            QFile file(filler);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(qint64(920) << 10));
            file.close();
            const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(filler).constData(), old, 0), 0);
        }
        LMFileIdentity id;
        id.device = 0xfd00'0000'0000'0000ULL;
        id.inode = uint64_t(round);
        id.size = 1000;
        id.changed = 1;
        LMMeasureStore::write(id, small);
        EXPECT_LE(total(), LMMeasureStore::kMostBytes);
        EXPECT_TRUE(LMMeasureStore::read(id)) << "the entry just written went";
    }
}

// A write that fails (a full disk, here a file size limit) leaves nothing in the folder,
// and the file is measured again by the next asking.
TEST(KeptMeasurements, AWriteThatFailsLeavesNothingBehind)
{
    const QString folder = LMMeasureStore::folder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    LMFileMeasure measure;
    measure.streams.resize(1);
    measure.keyStream = 0;
    measure.keys.resize(200);
    LMFileIdentity id;
    id.device = 0xfc00'0000'0000'0000ULL;
    id.inode = 1;
    id.size = 1000;
    id.changed = 1;
    {
        struct rlimit limit { };
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        const struct rlimit tight {
            200, limit.rlim_max
        };
        // Past the limit a write fails rather than ending the process.
        const auto signal = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
        LMMeasureStore::write(id, measure);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, signal);
    }
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : before) {
        left.removeOne(name);
    }
    EXPECT_TRUE(left.isEmpty()) << "left behind: " << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(LMMeasureStore::read(id));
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

// A file whose name the program changes while it is being measured (a save linking it
// as the import's check reads it through) takes the measurement once it is made: the
// file under its new identity is not measured again, and an asking for it meanwhile
// waits for that measurement.
TEST(KeptMeasurements, AFileCarriedOnWhileItIsMeasuredTakesTheMeasurementOnceMade)
{
    LMFileIdentity from;
    from.device = 0xfb00'0000'0000'0000ULL;
    from.inode = 7;
    from.size = 1000;
    from.changed = 1;
    LMFileIdentity to = from;
    to.changed = 2;
    std::atomic<bool> measuring {false};
    std::atomic<bool> release {false};
    std::atomic<int> measured {0};
    const auto measure = [&] {
        ++measured;
        measuring = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto m = std::make_shared<LMFileMeasure>();
        m->streams.resize(1);
        return std::shared_ptr<const LMFileMeasure>(m);
    };
    LMMeasureCache::Measure first;
    std::thread reading([&] { first = LMMeasureCache::obtain(from, measure); });
    while (!measuring) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    LMMeasureCache::carry(from, to);
    LMMeasureCache::Measure carried;
    std::thread asking([&] { carried = LMMeasureCache::obtain(to, measure); });
    release = true;
    reading.join();
    asking.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(carried.get(), first.get()) << "the measurement was made again";
    EXPECT_EQ(measured.load(), 1);
    EXPECT_TRUE(LMMeasureStore::read(to)) << "the carried measurement was not kept on disk";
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
