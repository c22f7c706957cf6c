// The project record and the folder names: what a record keeps through its archive,
// what a damaged or old archive reads as, and which names are project names.
#include "Fenmoor/Media/ProjectFolder.h"
#include "Fenmoor/Media/ProjectInfoItem.h"
#include "platform/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cmath>
#include <limits>

namespace {

// Archives the record and reads it back. The checks here are EXPECT because ASSERT needs a void
// function, so a refused archive comes back as null and the caller has to assert the result before
// using it.
std::shared_ptr<ProjectInfoItem> roundTrip(const ProjectInfoItem& record)
{
    QString error;
    const QByteArray data = record.archivedData(&error);
    EXPECT_FALSE(data.isEmpty()) << error.toStdString();
    auto back = ProjectInfoItem::fromArchivedData(data, &error);
    EXPECT_TRUE(back) << error.toStdString();
    return back;
}

// An archive of a ProjectInfoItem holding only the keys `write` puts.
class PartialRecord : public fm::Archivable {
public:
    // Must be set before archiving, since calling an empty std::function throws.
    std::function<void(fm::KeyedArchiver&)> write;
    // The archive carries the record's own class name, which lets fromArchivedData take a partial
    // archive for a ProjectInfoItem.
    QString archiveClassName() const override { return ProjectInfoItem::staticArchiveClassName(); }
    void encodeWithCoder(fm::KeyedArchiver& coder) const override { write(coder); }
    // Nothing to restore: the tests read these archives back as a ProjectInfoItem, not as this
    // class.
    void initWithCoder(fm::KeyedUnarchiver&) override { }
};

// Reads back a record whose archive has just the keys that write puts, so every other key is
// absent. Returns null if the archive is refused; callers assert that first.
std::shared_ptr<ProjectInfoItem> readPartial(std::function<void(fm::KeyedArchiver&)> write)
{
    auto partial = std::make_shared<PartialRecord>();
    partial->write = std::move(write);
    return ProjectInfoItem::fromArchivedData(fm::KeyedArchiver::archivedDataWithRootObject(partial));
}

} // namespace

TEST(ProjectRecord, NewRecordHasTheDefaultsAndItsDatesName)
{
    // Month, day, hour and minute below ten show the zero padding that the name's fixed width
    // depends on.
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 7, 41));
    const ProjectInfoItem record(when);
    EXPECT_EQ(record.strProjectCreationDate(), "2024-03-05 09:07:41");
    EXPECT_EQ(record.strProjectModificationDate(), "2024-03-05 09:07:41");
    EXPECT_EQ(record.strProjectName(), "New Project");
    EXPECT_EQ(record.iProjectLength(), 0);
    EXPECT_EQ(record.szProjectResolution(), QSizeF(1280, 720));
    EXPECT_TRUE(record.imgPreviewImage().isNull());
    EXPECT_FALSE(record.bKeepStandardRatio());
    EXPECT_EQ(record.dSlideZoomValue(), 1.0);
}

TEST(ProjectRecord, EveryFieldSurvivesItsArchiveAndArchivingStampsTheModificationDate)
{
    // A creation date well in the past, so that the stamp made by archiving has to differ from it.
    ProjectInfoItem record(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    record.setStrProjectName("Summer \u00e9t\u00e9 / 2023");
    // Larger in magnitude than 32 bits can hold, and negative, so a narrowed or unsigned value on
    // the way would show.
    record.setIProjectLength(-12345678901LL);
    record.setSzProjectResolution(QSizeF(1920, 1080));
    QImage preview(40, 30, QImage::Format_RGB32);
    preview.fill(Qt::darkCyan);
    // One odd pixel away from the centre: a flipped, shifted or lossily packed picture would no
    // longer compare equal, which a plain fill could hide.
    preview.setPixel(3, 4, qRgb(250, 10, 20));
    record.setImgPreviewImage(preview);
    record.setBKeepStandardRatio(true);
    record.setDSlideZoomValue(0.55);

    const auto back = roundTrip(record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->strProjectCreationDate(), "2020-01-02 03:04:05");
    EXPECT_EQ(back->strProjectName(), record.strProjectName());
    EXPECT_EQ(back->iProjectLength(), -12345678901LL);
    EXPECT_EQ(back->szProjectResolution(), QSizeF(1920, 1080));
    // QImage equality also compares the pixel format, and decoding may choose another one, so the
    // picture is converted back before the comparison.
    EXPECT_EQ(back->imgPreviewImage().convertToFormat(QImage::Format_RGB32), preview);
    EXPECT_TRUE(back->bKeepStandardRatio());
    EXPECT_EQ(back->dSlideZoomValue(), 0.55);

    // The stamp is the time of archiving, in memory and in the archive.
    const QString now = ProjectInfoItem::dateString(QDateTime::currentDateTime());
    // The clock is read after the archiving, so the stamp may be slightly older. Cut to 16
    // characters, "2024-03-05 09:07:41" becomes "2024-03-05 09:07", and a stamp from that same
    // minute still compares as greater.
    EXPECT_GE(record.strProjectModificationDate(), now.left(16));
    EXPECT_EQ(back->strProjectModificationDate(), record.strProjectModificationDate());
    EXPECT_NE(record.strProjectModificationDate(), record.strProjectCreationDate());
}

TEST(ProjectRecord, MissingOrUnusableValuesReadAsSafeDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // size and zoom are what the record must read as, not what was written.
    struct Case {
        const char* what;
        std::function<void(fm::KeyedArchiver&)> write;
        QSizeF size;
        double zoom;
    };
    const Case cases[] = {
        {"nothing", [](fm::KeyedArchiver&) {}, {1280, 720}, 1.0},
        {"zero size",
            [](fm::KeyedArchiver& c) {
                c.encodeDouble("PI_ProjectResolutionWidth", 0);
                c.encodeDouble("PI_ProjectResolutionHeight", 0);
            },
            {1280, 720}, 1.0},
        {"negative height",
            [](fm::KeyedArchiver& c) {
                // Width and height stand or fall together: the usable 640 is dropped along with
                // the bad height, giving 1280x720 and not 640x720.
                c.encodeDouble("PI_ProjectResolutionWidth", 640);
                c.encodeDouble("PI_ProjectResolutionHeight", -480);
            },
            {1280, 720}, 1.0},
        {"width only", [](fm::KeyedArchiver& c) { c.encodeDouble("PI_ProjectResolutionWidth", 640); },
            {1280, 720}, 1.0},
        {"NaN size and zoom",
            [nan](fm::KeyedArchiver& c) {
                // Every ordered comparison with NaN is false, so a test like "value <= 0" alone
                // would let it through.
                c.encodeDouble("PI_ProjectResolutionWidth", nan);
                c.encodeDouble("PI_ProjectResolutionHeight", 480);
                c.encodeDouble("PI_ProjectSlideZoomValue", nan);
            },
            {1280, 720}, 1.0},
        {"zero zoom", [](fm::KeyedArchiver& c) { c.encodeDouble("PI_ProjectSlideZoomValue", 0.0); },
            {1280, 720}, 1.0},
        {"good values",
            [](fm::KeyedArchiver& c) {
                // Values unlike the defaults, so a reader that fell back every time would fail
                // here.
                c.encodeDouble("PI_ProjectResolutionWidth", 720);
                c.encodeDouble("PI_ProjectResolutionHeight", 576);
                c.encodeDouble("PI_ProjectSlideZoomValue", 0.4);
            },
            {720, 576}, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto record = readPartial(c.write);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->szProjectResolution(), c.size);
        EXPECT_EQ(record->dSlideZoomValue(), c.zoom);
        // Compared as a string because == on two char pointers compares addresses.
        if (std::string(c.what) == "nothing") {
            EXPECT_EQ(record->strProjectCreationDate(), "");
            // The names a new record starts with are not filled in on reading: without its key the
            // name is empty, not "New Project". Of the values checked here, just the size and the
            // zoom fall back to a new record's defaults.
            EXPECT_EQ(record->strProjectName(), "");
            EXPECT_EQ(record->iProjectLength(), 0);
            EXPECT_FALSE(record->bKeepStandardRatio());
            EXPECT_TRUE(record->imgPreviewImage().isNull());
        }
    }
}

TEST(ProjectRecord, DamagedArchivesAreRefusedWithAReason)
{
    QString error;
    EXPECT_FALSE(ProjectInfoItem::fromArchivedData(QByteArray(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ProjectInfoItem::fromArchivedData(QByteArray("bplist00garbage"), &error));
    const QByteArray good = ProjectInfoItem().archivedData();
    // The first half of a real archive: it begins correctly and breaks off, as a partly written
    // file would.
    EXPECT_FALSE(ProjectInfoItem::fromArchivedData(good.left(good.size() / 2), &error));
    // A damaged preview picture is no picture, not a failure of the record.
    const auto record = readPartial([](fm::KeyedArchiver& c) {
        c.encodeString("PI_ProjectName", "p");
        // Starts like a PNG signature and then turns to junk, so the data is present but cannot be
        // decoded. The name beside it shows that the rest of the record is still read.
        c.encodeData("PI_ProjectPreviewImage", QByteArray("\x89PNG broken"));
    });
    ASSERT_TRUE(record);
    EXPECT_EQ(record->strProjectName(), "p");
    EXPECT_TRUE(record->imgPreviewImage().isNull());
}

TEST(ProjectFolderNames, OnlyTheExactDateFormIsAProjectName)
{
    // A name has to match in both shape and calendar: February 29 passes in 2024 and fails in
    // 2023, hour 24 fails, and so does one digit too few or too many.
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"2024-03-05 09:07:41", true}, {"1999-12-31 23:59:59", true}, {"2024-02-29 00:00:00", true},
        {"2023-02-29 00:00:00", false}, {"2024-13-01 00:00:00", false}, {"2024-03-05 24:00:00", false},
        {"2024-03-05 09:07:4", false}, {"2024-03-05 09:07:411", false}, {"2024-03-05T09:07:41", false},
        {"", false}, {"..", false}, {"../x", false}, {"../../2024-03-05 09:07:41", false},
        {"2024-03-05 09:07:41/..", false}, {"TemporarySaveDirectory", false},
        {"2024-03-05 09:07:41.backup", false},
        {"\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa4-03-05 09:07:41", false}, // other digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(ProjectFolder::isProjectName(name), c.ok);
        // A refused name gives an empty path, never a joined one, so "../x" cannot lead out of the
        // projects folder. Callers have to check for empty.
        EXPECT_EQ(ProjectFolder::projectPath("/p", name).isEmpty(), !c.ok);
        EXPECT_EQ(ProjectFolder::backupPath("/p", name).isEmpty(), !c.ok);
    }
    EXPECT_EQ(ProjectFolder::projectPath("/p", "2024-03-05 09:07:41"), "/p/2024-03-05 09:07:41");
    // With no parent folder the path is empty too, rather than "/2024-03-05 09:07:41" at the root
    // of the disk.
    EXPECT_EQ(ProjectFolder::projectPath("", "2024-03-05 09:07:41"), "");
    EXPECT_EQ(ProjectFolder::projectNameOfBackup("2024-03-05 09:07:41.backup"), "2024-03-05 09:07:41");
    // What remains once the suffix is taken off must itself be a project name; "../x" is not.
    EXPECT_EQ(ProjectFolder::projectNameOfBackup("../x.backup"), "");
    EXPECT_EQ(ProjectFolder::projectNameOfDeleting("2024-03-05 09:07:41.deleting"), "2024-03-05 09:07:41");
    EXPECT_EQ(ProjectFolder::projectsFolderPath("/d"), "/d/ProjectInfo");
}

TEST(ProjectFolderNames, OneSecondLaterCountsOnTheNamesOwnFields)
{
    EXPECT_EQ(ProjectFolder::nameOneSecondLater("2024-03-05 09:07:41"), "2024-03-05 09:07:42");
    // The carry runs through every field, from seconds up to the year.
    EXPECT_EQ(ProjectFolder::nameOneSecondLater("2024-12-31 23:59:59"), "2025-01-01 00:00:00");
    // The hour that repeats when the clocks go back, and the one they skip, move on
    // like any other.
    EXPECT_EQ(ProjectFolder::nameOneSecondLater("2024-10-27 02:59:59"), "2024-10-27 03:00:00");
    // Counting in local time, in a zone that jumps from 02:00 to 03:00 that night, would give
    // 03:00:00 instead.
    EXPECT_EQ(ProjectFolder::nameOneSecondLater("2024-03-31 01:59:59"), "2024-03-31 02:00:00");
    // A name that is not a project name has no successor, so a caller stepping through names must
    // stop on empty.
    EXPECT_EQ(ProjectFolder::nameOneSecondLater("../x"), "");
    // The text order of stamps is their time order.
    EXPECT_LT(ProjectInfoItem::dateString(QDateTime(QDate(2024, 9, 1), QTime(9, 0))),
        ProjectInfoItem::dateString(QDateTime(QDate(2024, 10, 1), QTime(8, 0))));
}
