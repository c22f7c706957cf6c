// Discs authored with dvdauthor, opened as a folder, its VIDEO_TS, a lower-case copy and
// an ISO image: names, title sets, titles and the VIDEO_TS files.
#include "QuorvinMedia/dvd/LMDVD.h"
#include "QuorvinMedia/dvd/LMDVDFile.h"
#include "QuorvinMedia/dvd/LMDVDIO.h"
#include "dvd/dvd_fixtures.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(DvdDisc, RedBlueDiscOpensByEveryNameItGoesBy)
{
    const QString disc = dvdtest::redBlueDisc();
    const QString image = dvdtest::redBlueImage();
    const QString lower = dvdtest::lowerCaseCopy();
    // A fixture that failed to build gives an empty string. Going on would turn disc + "/VIDEO_TS"
    // into a path at the root of the file system.
    ASSERT_FALSE(disc.isEmpty() || image.isEmpty() || lower.isEmpty());
    const QString folderName = QFileInfo(disc).completeBaseName();
    struct Case {
        QString path;
        QString volume;
    };
    // A folder disc takes its volume name from the folder that holds VIDEO_TS, even when VIDEO_TS
    // itself is opened. The image carries its own label, which mkisofs wrote, so its file name
    // plays no part.
    const Case cases[] = {
        {disc, folderName},
        {disc + "/VIDEO_TS", folderName},
        {lower + "/video_ts", "lower"},
        {image, "FENTEST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto dvd = LMDVD::open(c.path);
        ASSERT_TRUE(dvd);
        EXPECT_EQ(dvd->volume(), c.volume);
        ASSERT_EQ(dvd->title_sets().size(), 1u);
        const LMDVDTitleSet& set = *dvd->title_sets().front();
        EXPECT_EQ(set.title_set, 1);
        EXPECT_EQ(set.dvdFormat, "ntsc");
        EXPECT_EQ(set.display_aspect_ratio, "4:3");
        // The job's lang="fr" comes back as a language name. The job declares no subtitles, hence
        // the empty list below.
        EXPECT_EQ(set.audioLanguages, QStringList {"French"});
        EXPECT_TRUE(set.subtitleLanguages.isEmpty());
        ASSERT_EQ(set.titles.size(), 2u);
        EXPECT_EQ(set.titles[0]->title_id, 1);
        EXPECT_EQ(set.titles[1]->title_id, 2);
        // Each chain plays its own VOB: one run each, the second after the first.
        ASSERT_EQ(set.titles[0]->medias.size(), 1u);
        ASSERT_EQ(set.titles[1]->medias.size(), 1u);
        EXPECT_EQ(set.titles[0]->medias[0].start_sector, 0);
        // If the first run is sectors 0 to 999, its count is 1000 and the second must start at
        // 1000, with no gap or overlap.
        EXPECT_EQ(set.titles[1]->medias[0].start_sector, set.titles[0]->medias[0].sector_count);
        EXPECT_EQ(dvd->titleSources().size(), 2u);
    }
}

TEST(DvdDisc, PalWideSetAndDiscsThatAreNot)
{
    const auto pal = LMDVD::open(dvdtest::palWideDisc());
    ASSERT_TRUE(pal);
    ASSERT_EQ(pal->title_sets().size(), 1u);
    EXPECT_EQ(pal->title_sets().front()->dvdFormat, "pal");
    EXPECT_EQ(pal->title_sets().front()->display_aspect_ratio, "16:9");

    fmtest::TempDir dir;
    EXPECT_FALSE(LMDVD::open(dir.file("missing")));
    EXPECT_FALSE(LMDVD::open(QString()));
    // Opening for writing is enough to create the file, so the folder is not empty but holds
    // nothing of a DVD.
    QFile(dir.file("notes.txt")).open(QIODevice::WriteOnly);
    // A plain folder: libdvdread may take it, but there is nothing on it.
    const auto plain = LMDVD::open(dir.path());
    // Both a null disc and an empty one are accepted; what matters is that no title set or source
    // is made up.
    if (plain) {
        EXPECT_TRUE(plain->title_sets().empty());
        EXPECT_TRUE(plain->titleSources().empty());
    }
    EXPECT_FALSE(LMDVDIO::test(dir.file("missing")));
    EXPECT_TRUE(LMDVDIO::test(dvdtest::palWideDisc()));
}

TEST(DvdDisc, EveryVideoTsFileReadsBackAsItIs)
{
    const QString disc = dvdtest::redBlueDisc();
    ASSERT_FALSE(disc.isEmpty());
    const auto dvd = LMDVD::open(disc);
    ASSERT_TRUE(dvd);
    const auto files = dvd->dvdFiles();

    // Names are relative to the disc folder and include "VIDEO_TS/", so they can be appended to
    // the disc path and compared with the directory listing below.
    QStringList listed;
    for (const auto& file : files) {
        SCOPED_TRACE(file->filename().toStdString());
        listed << file->filename();
        const QString path = disc + "/" + file->filename();
        EXPECT_EQ(file->filesize(), QFileInfo(path).size());
        QFile original(path);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray expected = original.readAll();
        ASSERT_TRUE(file->open());
        QByteArray read(file->filesize(), '\0');
        int64_t at = 0;
        // A read may return less than asked, so the loop goes on from the bytes received. A file
        // of 2.5 MiB takes at least three calls, as each asks for 1 MiB at most. An answer of 0 or
        // an error ends the test instead of looping forever.
        while (at < read.size()) {
            const int64_t got = file->read(reinterpret_cast<uint8_t*>(read.data()) + at, at,
                std::min<int64_t>(read.size() - at, 1 << 20));
            ASSERT_GT(got, 0);
            at += got;
        }
        // Comparing inside EXPECT_TRUE keeps gtest from printing whole files when they differ.
        EXPECT_TRUE(read == expected);
        file->close();
        EXPECT_FALSE(file->isOpen());
    }
    QStringList onDisc;
    for (const QString& name : QDir(disc + "/VIDEO_TS").entryList(QDir::Files)) {
        onDisc << "VIDEO_TS/" + name;
    }
    // The two lists come in different orders. Once sorted, equality catches a missing, an extra
    // and a doubled file alike.
    listed.sort();
    onDisc.sort();
    EXPECT_EQ(listed, onDisc);
}
