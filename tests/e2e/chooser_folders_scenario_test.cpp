// The main window's choosers of photos and music open where a person last chose from
// them: at the first start in Pictures and Music (else home), never in the folder the
// program was started from; after photos from one folder and music from another, each
// chooser opens in its own, also after a new start; a folder since deleted gives way to
// Pictures or Music again.
#include "editors/panel_test_support.h"
#include "support/widgets/show_window.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString standardOr(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    return QFileInfo(folder).isDir() ? QDir::cleanPath(folder) : QDir::homePath();
}

class ChooserFolders : public fmtest::ScratchSettings {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};

    // Where the last chooser opened.
    QString lastOffered() const
    {
        return show.chooser.requests.empty() ? QString() : show.chooser.requests.back().directory;
    }
};

TEST_F(ChooserFolders, PhotosAndMusicOpenInTheFolderUsedLast)
{
    const QString started = QDir::currentPath();
    const QString photoFolder = QDir::cleanPath(scratch.filePath(QStringLiteral("trip")));
    const QString musicFolder = QDir::cleanPath(scratch.filePath(QStringLiteral("songs")));
    const QStringList photos = fmtest::makePhotos(photoFolder, 2, QSize(320, 240));
    ASSERT_EQ(photos.size(), 2);
    ASSERT_TRUE(QDir().mkpath(musicFolder));
    const QString music = fmtest::makeMusic(musicFolder, 4);
    ASSERT_FALSE(music.isEmpty());

    ASSERT_TRUE(show.launch());
    // Cancelled first: Pictures and Music.
    show.window().importPhotoAndVideo();
    EXPECT_EQ(lastOffered(), standardOr(QStandardPaths::PicturesLocation));
    EXPECT_NE(lastOffered(), started);
    show.window().importAudioItem();
    EXPECT_EQ(lastOffered(), standardOr(QStandardPaths::MusicLocation));
    EXPECT_NE(lastOffered(), started);

    ASSERT_TRUE(show.importPhotos(photos));
    ASSERT_TRUE(show.importMusic(music));
    show.window().importPhotoAndVideo();
    EXPECT_EQ(lastOffered(), photoFolder);
    show.window().importAudioItem();
    EXPECT_EQ(lastOffered(), musicFolder);

    // Remembered across a new start.
    ASSERT_TRUE(show.save());
    ASSERT_TRUE(show.launch());
    show.window().importPhotoAndVideo();
    EXPECT_EQ(lastOffered(), photoFolder);

    // A folder deleted since: Pictures again.
    ASSERT_TRUE(QDir(photoFolder).removeRecursively());
    show.window().importPhotoAndVideo();
    EXPECT_EQ(lastOffered(), standardOr(QStandardPaths::PicturesLocation));
    show.window().importAudioItem();
    EXPECT_EQ(lastOffered(), musicFolder);
}

} // namespace
