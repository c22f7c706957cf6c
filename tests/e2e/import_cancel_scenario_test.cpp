// A long recording added through File > Add Photos and Videos, and the import's Cancel
// pressed while its copy into the temporary folder is under way, in the real main window:
// the sheet goes, no clip comes, and once the import's work has ended nothing of it is
// left in the temporary folder. The same recording added again comes whole, its bar moved
// by the copy up to its end.
#include "support/widgets/show_window.h"

#include "platform/foundation/SharedState.h"
#include "platform/foundation/WorkUnderWay.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Every file under a folder, by its path below it, with its size.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files << QStringLiteral("%1 (%2 bytes)")
                     .arg(QDir(root).relativeFilePath(path))
                     .arg(QFileInfo(path).size());
    }
    files.sort();
    return files;
}

} // namespace

TEST(ImportCancel, CancelDuringARecordingsCopyLeavesNothingOfItBehind)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    fmtest::ShowWindow show(scratch.path());
    ASSERT_TRUE(show.launch());
    MainWndController& window = show.window();
    // 276 MB of pictures stored as they are: a copy of many chunks.
    const QString recording = QDir(scratch.path()).filePath(QStringLiteral("media/Recording.mkv"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(recording).path()));
    ASSERT_TRUE(fmtest::ffmpegMakes({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=8", "-c:v",
        "rawvideo", "-pix_fmt", "yuv420p", recording}));
    const QString temporary = fm::SharedState::instance().g_TempPath.get();
    ASSERT_FALSE(temporary.isEmpty());
    const QStringList before = filesUnder(temporary);
    const QString copy = QDir(temporary).filePath(QStringLiteral("Recording.mkv"));

    // Cancel as soon as the copy has begun.
    ImportProgressWndController& sheet = window.importProgress();
    show.chooser.openAnswers = {{recording}};
    window.importPhotoAndVideo();
    ASSERT_TRUE(fmtest::spinUntil(
        [&] { return QFileInfo::exists(copy) || (!sheet.isStartProgress() && show.photoBlocks() > 0); },
        300000));
    ASSERT_TRUE(sheet.isStartProgress()) << "the import ended before its copy was seen";
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(fmtest::spinUntil([&] { return !sheet.isStartProgress(); }, 60000)) << "the sheet stayed up";
    // The import's work ends (each file taken on the pool is work under way until it has
    // let go of what it held), and what it posted back is taken.
    ASSERT_TRUE(fmtest::spinUntil([] { return fm::workUnderWay(fm::WorkKind::PhotoImport) == 0; }, 300000));
    fmtest::spinFor(200);
    EXPECT_EQ(show.photoBlocks(), 0);
    EXPECT_EQ(filesUnder(temporary).join(", ").toStdString(), before.join(", ").toStdString())
        << "left behind by the cancelled import";

    // Added again and left to end: before the clip joins the track, the copy has moved
    // the bar most of the way, and the copy is whole.
    auto* bar = sheet.findChild<QProgressBar*>();
    ASSERT_TRUE(bar);
    int beforeTheClip = 0;
    QObject::connect(bar, &QProgressBar::valueChanged, &window, [&](int value) {
        if (show.photoBlocks() == 0) {
            beforeTheClip = std::max(beforeTheClip, value);
        }
    });
    ASSERT_TRUE(show.importPhotos({recording}, 300000));
    EXPECT_GT(beforeTheClip, bar->maximum() / 2) << "the bar did not move with the copy";
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(recording).size());
}
