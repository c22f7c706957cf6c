// A movie or sound file whose reads fail part way (a failing disk, a dropped network
// share) is told so, in the words the import, the opening and the export say it in, and
// is read again at the next check: the disk healthy again, it is taken whole.
#include "Fenmoor/Shell/MissingMedia.h"
#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "support/clock_media.h"
#include "support/failing_reads.h"
#include "support/fixtures.h"
#include "support/unindexed_media.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

FMTEST_DEFINE_FAILING_READ()

TEST(ReadErrorVerdict, AFileWhoseReadsFailIsToldSoAndReadAgainAtTheNextCheck)
{
    fmtest::TempDir dir;
    const QString recording = dir.file(QStringLiteral("recording.ts"));
    ASSERT_TRUE(QFile::copy(fmtest::unindexed::transportStream(60, 25), recording));
    const int64_t failFrom = QFileInfo(recording).size() * 4 / 10;
    const double holds = fmtest::clocks::packetsAround(recording, failFrom, failFrom).from;
    ASSERT_GT(holds, 15.0);

    for (const fm::MediaKind kind : {fm::MediaKind::Movie, fm::MediaKind::Sound}) {
        fmtest::FailingReads& reads = fmtest::FailingReads::instance();
        ASSERT_TRUE(reads.failFrom(recording, failFrom));
        const fm::MediaVerdict failing = fm::mediaVerdict(kind, recording);
        reads.letGo();
        EXPECT_FALSE(failing.readable);
        static const QRegularExpression words(
            QStringLiteral("^the file could not be read from ([0-9]+) s: input/output error$"));
        const QRegularExpressionMatch said = words.match(failing.why);
        ASSERT_TRUE(said.hasMatch()) << failing.why.toStdString();
        EXPECT_NEAR(said.captured(1).toDouble(), holds, 1.5);
    }

    const int64_t measured = LMMeasureCache::measuredCount();
    const fm::MediaVerdict healthy = fm::mediaVerdict(fm::MediaKind::Movie, recording);
    EXPECT_TRUE(healthy.readable) << healthy.why.toStdString();
    EXPECT_NEAR(healthy.length, 60.0, 0.15);
    EXPECT_EQ(LMMeasureCache::measuredCount(), measured + 1);
}
