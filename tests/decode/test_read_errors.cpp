// A read of a file that fails (EIO, as a failing disk or a dropped network share gives)
// is no end of the file: the open uses what was read before it, this time, and says so;
// the measurement is not kept, so that the next open, the disk healthy again, measures the
// file again, whole, and keeps that.
#include "QuorvinMedia/demux/LMFileMeasure.h"
#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "QuorvinMedia/demux/LMMeasureStore.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "support/clock_media.h"
#include "support/failing_reads.h"
#include "support/fixtures.h"
#include "support/unindexed_media.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

FMTEST_DEFINE_FAILING_READ()

namespace {

constexpr double kSecond = 1000000.0;

struct Opened {
    double length = 0;
    std::shared_ptr<const LMFileMeasure> measure;
};

Opened openOnce(const QString& path)
{
    const auto source = LMMediaSource::mediaWithPath(path);
    if (!source->open()) {
        return {};
    }
    return {double(source->duration()) / kSecond, source->measure()};
}

// A recording of its own (an identity no earlier test measured), and the byte 40 % in.
struct Recording {
    fmtest::TempDir dir;
    QString path = dir.file(QStringLiteral("recording.ts"));
    int64_t failFrom = 0;
    bool made = false;
    Recording()
    {
        made = QFile::copy(fmtest::unindexed::transportStream(60, 25), path);
        failFrom = QFileInfo(path).size() * 4 / 10;
    }
};

} // namespace

TEST(ReadErrors, AReadThatFailsIsNoEndOfTheFileAndItsMeasurementIsNotKept)
{
    Recording r;
    ASSERT_TRUE(r.made);
    // Where the data before the failing byte reaches, as its packets lie.
    const double holds = fmtest::clocks::packetsAround(r.path, r.failFrom, r.failFrom).from;
    ASSERT_GT(holds, 15.0);
    const int64_t measured = LMMeasureCache::measuredCount();
    fmtest::FailingReads& reads = fmtest::FailingReads::instance();
    ASSERT_TRUE(reads.failFrom(r.path, r.failFrom));
    const Opened failing = openOnce(r.path);
    reads.letGo();
    EXPECT_GT(reads.failed(), 0);
    ASSERT_TRUE(failing.measure);
    EXPECT_EQ(failing.measure->readError, AVERROR(EIO));
    EXPECT_NEAR(double(failing.measure->readErrorAt) / kSecond, holds, 1.0);
    // What was read is what the open has, this time.
    EXPECT_NEAR(failing.length, holds, 1.0);
    const std::optional<LMFileIdentity> id = lm_file_identity(QFile::encodeName(r.path).constData());
    ASSERT_TRUE(id);
    EXPECT_FALSE(QFile::exists(LMMeasureStore::entryPath(*id))) << "kept on disk";

    // The disk healthy again: measured again, whole, and kept from then on.
    const Opened healthy = openOnce(r.path);
    ASSERT_TRUE(healthy.measure);
    EXPECT_EQ(healthy.measure->readError, 0);
    EXPECT_NEAR(healthy.length, 60.0, 0.15);
    EXPECT_EQ(LMMeasureCache::measuredCount(), measured + 2);
    EXPECT_TRUE(QFile::exists(LMMeasureStore::entryPath(*id)));
    EXPECT_NEAR(openOnce(r.path).length, 60.0, 0.15);
    EXPECT_EQ(LMMeasureCache::measuredCount(), measured + 2);
}

// A file whose length is found by looks at its data, not by reading it through: a look
// that fails says so, and the measurement is not kept either.
TEST(ReadErrors, ALookThatFailsIsNoEndOfTheFile)
{
    fmtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("song.mp3"));
    ASSERT_TRUE(fmtest::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=30",
        "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "1", path}));
    const int64_t measured = LMMeasureCache::measuredCount();
    fmtest::FailingReads& reads = fmtest::FailingReads::instance();
    ASSERT_TRUE(reads.failFrom(path, QFileInfo(path).size() / 2));
    const Opened failing = openOnce(path);
    reads.letGo();
    ASSERT_TRUE(failing.measure);
    EXPECT_EQ(failing.measure->readError, AVERROR(EIO));
    // The bytes before the failing one hold half of it.
    EXPECT_NEAR(double(failing.measure->readErrorAt) / kSecond, 15.0, 1.0);
    const Opened healthy = openOnce(path);
    ASSERT_TRUE(healthy.measure);
    EXPECT_EQ(healthy.measure->readError, 0);
    EXPECT_NEAR(healthy.length, 30.0, 0.15);
    EXPECT_EQ(LMMeasureCache::measuredCount(), measured + 2);
}
