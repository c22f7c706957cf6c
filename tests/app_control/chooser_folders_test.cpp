// Where the choosers of photos, music and background pictures open: the folder last
// chosen through them while it exists, else Pictures or Music, else home; never the
// working folder.
#include "Fenmoor/Source/Control/ChooserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using fm::ChooserFolders;
using Kind = fm::ChooserFolders::Kind;

// Uses the overload that takes all three folders as arguments, so neither the stored settings nor
// the machine's own folders affect the result.
TEST(ChooserFolders, TheLastFolderWhileItExistsElseTheStandardOneElseHome)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString last = scratch.filePath(QStringLiteral("holiday"));
    const QString pictures = scratch.filePath(QStringLiteral("Pictures"));
    const QString home = scratch.filePath(QStringLiteral("home"));
    // Only these two folders are made. "gone", "Music" and "home" never exist, so the cases that
    // expect home also show that it is returned without being checked.
    ASSERT_TRUE(QDir().mkpath(last) && QDir().mkpath(pictures));
    const QString deleted = scratch.filePath(QStringLiteral("gone"));
    const QString aFile = scratch.filePath(QStringLiteral("note.txt"));
    QFile file(aFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        const char* name;
        QString last;
        QString standard;
        QString expected;
    };
    // The relative case uses ".", which does exist as a folder: a check for existence alone would
    // accept it and open the chooser in the working folder.
    const Case cases[] = {
        {"no last folder", QString(), pictures, pictures},
        {"last folder there", last, pictures, last},
        {"last folder deleted", deleted, pictures, pictures},
        {"last is a file", aFile, pictures, pictures},
        {"last is relative", QStringLiteral("."), pictures, pictures},
        {"no standard folder either", deleted, scratch.filePath(QStringLiteral("Music")), home},
        {"nothing at all", QString(), QString(), home},
    };
    for (const Case& c : cases) {
        const QString start = ChooserFolders::startFolder(c.last, c.standard, home);
        EXPECT_EQ(start, c.expected) << c.name;
        EXPECT_NE(start, QDir::currentPath()) << c.name;
    }
}

// The application's settings in a scratch folder, as a fresh start.
class ChooserSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config_.isValid());
        oldName_ = QCoreApplication::applicationName();
        // The application name is part of where QSettings stores its values, and setPath affects
        // only QSettings objects made later, so both come before any test code reads a setting.
        QCoreApplication::setApplicationName(QStringLiteral("ChooserFoldersTest"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
        oldCurrent_ = QDir::currentPath();
        QDir::setCurrent(config_.path()); // the working folder, never offered
    }
    void TearDown() override
    {
        // Leaves the scratch folder before config_ is destroyed and deletes it; some systems
        // refuse to remove a folder that is in use as the working folder.
        QDir::setCurrent(oldCurrent_);
        // QSettings has no call that returns the earlier path, so the usual per-user configuration
        // folder is set again instead of a saved value.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        QCoreApplication::setApplicationName(oldName_);
    }
    // Works out the expected fallback on the machine at hand, which may have no Pictures or Music
    // folder; then home is expected. Photos and background pictures share the Pictures folder.
    static QString standardFor(Kind kind)
    {
        const QString standard = QStandardPaths::writableLocation(
            kind == Kind::Music ? QStandardPaths::MusicLocation : QStandardPaths::PicturesLocation);
        return QFileInfo(standard).isDir() ? QDir::cleanPath(standard) : QDir::homePath();
    }

    QTemporaryDir config_;
    QTemporaryDir media_;
    QString oldName_;
    QString oldCurrent_;
};

TEST_F(ChooserSettings, EachKindRemembersItsOwnFolderUntilItIsGone)
{
    ASSERT_TRUE(media_.isValid());
    const QString photos = media_.filePath(QStringLiteral("photos"));
    const QString music = media_.filePath(QStringLiteral("music"));
    ASSERT_TRUE(QDir().mkpath(photos) && QDir().mkpath(music));

    // Runs before anything is remembered, so each kind has to give its standard folder.
    for (const Kind kind : {Kind::Photos, Kind::Music, Kind::BackgroundPicture}) {
        EXPECT_EQ(ChooserFolders::startFolder(kind), standardFor(kind))
            << ChooserFolders::key(kind).toStdString();
        EXPECT_NE(ChooserFolders::startFolder(kind), QDir::currentPath());
    }
    // The picture and the song are never created; only their folders have to exist.
    ChooserFolders::remember(Kind::Photos, {QDir(photos).filePath(QStringLiteral("a.jpg"))});
    ChooserFolders::remember(Kind::Music, {QDir(music).filePath(QStringLiteral("song.mp3"))});
    // A cancelled chooser and a relative name change nothing.
    ChooserFolders::remember(Kind::Music, {});
    ChooserFolders::remember(Kind::Music, {QStringLiteral("song.mp3")});
    EXPECT_EQ(ChooserFolders::startFolder(Kind::Photos), photos);
    EXPECT_EQ(ChooserFolders::startFolder(Kind::Music), music);
    // Photos and backgrounds fall back to the same folder, so a key shared by the two would show
    // up here as the photos folder.
    EXPECT_EQ(ChooserFolders::startFolder(Kind::BackgroundPicture), standardFor(Kind::BackgroundPicture))
        << "the background chooser keeps its own folder";
    // Reads the setting by its literal name, so renaming the key, which would lose folders already
    // stored, fails here.
    EXPECT_EQ(QSettings().value(QStringLiteral("LastPhotoFolder")).toString(), photos);

    // Deletes the folder but leaves the setting alone: startFolder has to look at the disk on each
    // call, not just when a folder is remembered.
    ASSERT_TRUE(QDir(photos).removeRecursively());
    EXPECT_EQ(ChooserFolders::startFolder(Kind::Photos), standardFor(Kind::Photos));
}

} // namespace
