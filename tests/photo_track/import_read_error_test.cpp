// A recording whose reads fail part way through its import's check (a failing disk, a
// dropped network share) is not taken for what was read before: the import says why, and
// taken again with the disk healthy it is whole.
#include "photo_track_support.h"

#include "support/failing_reads.h"
#include "support/unindexed_media.h"

#include <QFile>
#include <QFileInfo>

FMTEST_DEFINE_FAILING_READ()

using phototest::SharedScope;

TEST(PhotoImport, ARecordingWhoseReadsFailIsRefusedWithWhyAndTakenWholeOnceItReads)
{
    SharedScope shared;
    const QString recording = shared.input("recording.ts");
    ASSERT_TRUE(QFile::copy(fmtest::unindexed::transportStream(60, 25), recording));
    fmtest::FailingReads& reads = fmtest::FailingReads::instance();
    ASSERT_TRUE(reads.failFrom(recording, QFileInfo(recording).size() * 4 / 10));
    QString why;
    QString told;
    const auto refused = PhotoItemView::cellWithFile(recording, false, &why, &told);
    reads.letGo();
    EXPECT_FALSE(refused);
    EXPECT_TRUE(why.startsWith(QStringLiteral("the file could not be read from "))) << why.toStdString();
    EXPECT_TRUE(why.endsWith(QStringLiteral(": input/output error"))) << why.toStdString();

    why.clear();
    const auto cell = PhotoItemView::cellWithFile(recording, false, &why, &told);
    ASSERT_TRUE(cell) << why.toStdString();
    EXPECT_NEAR(cell->videoLength(), 60.0, 0.15);
    EXPECT_TRUE(told.isEmpty()) << told.toStdString();
}
