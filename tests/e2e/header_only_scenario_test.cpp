// A music file and a video clip's movie replaced between two launches by their own
// header (written index first, +faststart, and cut right after the index): the container
// still tells the whole length, but none of the sound or pictures reads. The opening names
// each in the words an empty file gets, and Share refuses it in the same words before
// anything is converted, instead of a movie with silence where the music was.
#include "e2e/damaged_project_fixture.h"

#include "Fenmoor/Shell/ExportCoordinator.h"
#include "support/cut_media.h"

using namespace damagedtest;

namespace {

QString missingMediaAlert(const fmtest::FakeAsker& asker)
{
    for (const auto& request : asker.asked) {
        if (request.message == fm::kMissingMediaTitle) {
            return request.informative;
        }
    }
    return {};
}

} // namespace

TEST_F(DamagedProject, AFileCutToItsHeaderIsNamedAtTheOpeningAndRefusedAtShareAsAnEmptyOneIs)
{
    const QString made = scratch.filePath(QStringLiteral("made"));
    ASSERT_TRUE(QDir().mkpath(made));
    const QString music = QDir(made).filePath(QStringLiteral("music.m4a"));
    const QString movie = QDir(made).filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(fmtest::ffmpegMakes({"-f", "lavfi", "-i", "sine=frequency=330:duration=12", "-c:a", "aac",
        "-movflags", "+faststart", music}));
    ASSERT_TRUE(fmtest::ffmpegMakes({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-c:v",
        "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", movie}));
    const struct {
        const char* name;
        QString source;
        QString stored;
        qint64 cut; // -1: right after its header
        QString line;
    } cases[] = {
        {"music cut to its header", music, file("music.m4a"), -1,
            QStringLiteral(
                "\u201cmusic.m4a\u201d (music clip 1): the file holds no sound that can be read.")},
        {"music emptied", music, file("music.m4a"), 0,
            QStringLiteral(
                "\u201cmusic.m4a\u201d (music clip 1): the file holds no sound that can be read.")},
        {"movie cut to its header", movie, file("Video1"), -1,
            QStringLiteral("\u201cclip.mp4\u201d (video clip 5 of the photo track): the file holds no video "
                           "that can be read.")},
    };
    const QString exports = scratch.filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(exports));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString kept = c.stored + QStringLiteral(".kept");
        ASSERT_TRUE(QFile::copy(c.stored, kept));
        const qint64 written = fmtest::writeCut(c.source, c.stored, c.cut);
        ASSERT_GE(written, 0);
        if (c.cut < 0) {
            EXPECT_LT(written, 16 * 1024);
        }
        show.reset();
        show = std::make_unique<fmtest::ShowWindow>(scratch.path());
        ASSERT_TRUE(show->launch());
        ASSERT_EQ(window().projectStore().currentProjectFolder(), folder);
        ASSERT_TRUE(fmtest::spinUntil([&] { return !window().isCheckingMedia(); }, 60000));
        const QString alert = missingMediaAlert(show->asker);
        EXPECT_TRUE(alert.contains(c.line)) << alert.toStdString();

        show->asker.asked.clear();
        EXPECT_FALSE(show->startMovieExport(exports, QStringLiteral("Silent")));
        ASSERT_FALSE(show->asker.asked.empty());
        EXPECT_EQ(show->asker.lastMessage(), ExportCoordinator::kCannotExport);
        EXPECT_TRUE(show->asker.asked.back().informative.contains(c.line))
            << show->asker.asked.back().informative.toStdString();
        EXPECT_TRUE(QDir(exports).entryList(QDir::Files).isEmpty());

        show.reset();
        ASSERT_TRUE(QFile::remove(c.stored));
        ASSERT_TRUE(QFile::rename(kept, c.stored));
    }
}
