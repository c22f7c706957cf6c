/*
 * Checks the settings objects of a slideshow: their fresh values, their way through an archive and
 * back, and the image a background draws. The background tests follow a picture through a project
 * save: encoding puts it into the save folder under a numbered name, the saving notification then
 * moves the item's path to that copy, and reopening finds the copy by its stored name. The helpers
 * build banded pictures whose colours reveal a wrong crop, and run a save in the order it needs.
 * The items share one save counter, so the names depend on how many backgrounds were archived
 * before in the same save.
 */
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowItem.h"
#include "Fenmoor/Timeline/Edit/TemplateItem.h"
#include "Fenmoor/Timeline/Edit/TextItem.h"
#include "model/model_archive_support.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <sys/stat.h>

using modeltest::readFromKeys;
using modeltest::roundTrip;

namespace {

// A picture of three bands (red, green, blue) across `horizontal` or down the picture,
// the green one `middle` pixels wide, saved as PNG.
QString bandedPicture(const QString& path, int w, int h, int middle, bool horizontal)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter p(&image);
    // Splits what the middle band leaves evenly: 1200 rows with a middle of 900 give two edges of
    // 150. An odd rest would make the green band one pixel wider than asked.
    const int edge = ((horizontal ? w : h) - middle) / 2;
    if (horizontal) {
        p.fillRect(0, 0, edge, h, Qt::red);
        p.fillRect(w - edge, 0, edge, h, Qt::blue);
    } else {
        p.fillRect(0, 0, w, edge, Qt::red);
        p.fillRect(0, h - edge, w, edge, Qt::blue);
    }
    p.end();
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

void expectPixelNear(const QImage& image, int x, int y, const QColor& want, int tolerance = 2)
{
    const QColor got = image.pixelColor(x, y);
    EXPECT_NEAR(got.red(), want.red(), tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.green(), want.green(), tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.blue(), want.blue(), tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.alpha(), want.alpha(), tolerance) << "at " << x << "," << y;
}

// Sets what a save needs to take in a picture: the type, the source file, and as project path the
// folder that receives the copy.
std::shared_ptr<SlideshowBGItem> pictureBackground(const QString& picture, const QString& saveFolder)
{
    auto bg = std::make_shared<SlideshowBGItem>();
    bg->setEnumBackgroundType(SlideshowBGItem::kBackgroundPicture);
    bg->setStrImagePath(picture);
    bg->setStrProjectPath(saveFolder);
    return bg;
}

// Archives the blocks' backgrounds the way one project save does.
QByteArray saveBackgrounds(
    const std::vector<std::shared_ptr<SlideshowBGItem>>& items, QStringList* errors = nullptr)
{
    // Has to come before the encoding, because the numbers in the picture names start again at 1
    // with each save. The encoding itself then puts the pictures into the save folder.
    SlideshowBGItem::prepareToSave();
    fm::KeyedArchiver archiver;
    archiver.encodeObjects("blocks", items);
    const QByteArray data = archiver.finishEncoding();
    // A caller that passes a list expects errors and checks them itself; for the others an
    // archiver error fails the test here.
    if (errors) {
        *errors = archiver.errors();
    } else {
        EXPECT_FALSE(archiver.hasError()) << archiver.errorString().toStdString();
    }
    return data;
}

std::vector<std::shared_ptr<SlideshowBGItem>> loadBackgrounds(const QByteArray& data)
{
    auto unarchiver = fm::KeyedUnarchiver::fromData(data);
    EXPECT_NE(unarchiver, nullptr);
    // Data that cannot be opened gives an empty list after the recorded failure, so the null
    // pointer is not used.
    return unarchiver ? unarchiver->decodeObjectsOf<SlideshowBGItem>("blocks")
                      : std::vector<std::shared_ptr<SlideshowBGItem>> {};
}

// Two paths on one file system with the same number are the same file, which is how a hard link is
// told from a copy. A path that cannot be examined gives 0.
ino_t inodeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(SlideshowSettings, FreshValuesAndRenderInformation)
{
    SlideshowItem s;
    EXPECT_DOUBLE_EQ(s.dDuration(), 5);
    EXPECT_DOUBLE_EQ(s.dStandardDuration(), 5);
    EXPECT_DOUBLE_EQ(s.dMaxDuration(), 20);
    EXPECT_DOUBLE_EQ(s.dFirstRatio(), 1);
    EXPECT_DOUBLE_EQ(s.dLastRatio(), 1);
    EXPECT_DOUBLE_EQ(s.dVideoStartRatio(), 0.5);
    EXPECT_FALSE(s.bBorderEnable());
    EXPECT_EQ(s.clBorderColor(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(s.dBorderRatio(), 0.5);
    // Without a name the dictionary holds only the type; the name's key appears once a name is
    // set. The slideshow and its index composition each take their own name and type.
    EXPECT_EQ(s.slideshowRenderInfoDic(), (QVariantMap {{"QuartzType", "QuartzType_Slideshow"}}));
    s.setStrSlideshowName("Album.qtz");
    s.setStrValidIndexsName("AlbumIndex.qtz");
    EXPECT_EQ(s.slideshowRenderInfoDic(),
        (QVariantMap {{"QuartzType", "QuartzType_Slideshow"}, {"QuartzName", "Album.qtz"}}));
    EXPECT_EQ(s.validIndexsRenderInfoDic(),
        (QVariantMap {{"QuartzType", "QuartzType_Indexs"}, {"QuartzName", "AlbumIndex.qtz"}}));

    TemplateItem t;
    EXPECT_TRUE(t.strTemplateName().isNull());
    EXPECT_DOUBLE_EQ(t.dDuration(), 6);
    // One value lies above and one below the result, so standardize() must set both to 1 and not
    // just limit them on one side.
    t.setDMoveInDuration(3);
    t.setDMoveOutDuration(0.5);
    t.standardize();
    EXPECT_DOUBLE_EQ(t.dMoveInDuration(), 1);
    EXPECT_DOUBLE_EQ(t.dMoveOutDuration(), 1);

    TextItem text;
    EXPECT_EQ(text.makeInfoDictionary(),
        (QVariantMap {{"Content", "Text Here"}, {"FontName", "Lucida Grande"}, {"FontSize", 60.0},
            {"FontColor", QColor(Qt::white)}}));
    EXPECT_EQ(TextItem::makePreviewInfoDictionary().value("Content"), "Text");

    SlideshowBGItem bg;
    EXPECT_EQ(bg.enumBackgroundType(), 0);
    EXPECT_EQ(bg.enumColorType(), 0);
    EXPECT_EQ(bg.clGradientColorFrom(), QColor(Qt::yellow));
    EXPECT_EQ(bg.clGradientColorTo(), QColor(Qt::green));
    EXPECT_TRUE(bg.bBackEnable());
    // A fresh background has colour type 0, which draws nothing: the image stays null until a
    // colour type is chosen.
    EXPECT_TRUE(bg.backgroundImageOfSize(1280, 720).isNull());
}

TEST(SlideshowSettings, EveryClassRoundTrips)
{
    auto s = std::make_shared<SlideshowItem>();
    // The numbers and colours differ from the fresh ones, so a value that was not stored, or was
    // read into the wrong field, shows up.
    s->setStrSlideshowName("Album.qtz");
    s->setDDuration(7);
    s->setDStandardDuration(4);
    s->setDMaxDuration(15);
    s->setDFirstRatio(1.5);
    s->setDLastRatio(2);
    s->setDVideoStartRatio(0.25);
    s->setBBorderEnable(true);
    s->setClBorderColor(QColor(1, 2, 3));
    s->setDBorderRatio(0.75);
    auto s2 = roundTrip(s);
    EXPECT_EQ(s2->strSlideshowName(), "Album.qtz");
    // This name was never set and has to come back null, not as an empty string.
    EXPECT_TRUE(s2->strValidIndexsName().isNull());
    EXPECT_DOUBLE_EQ(s2->dDuration(), 7);
    EXPECT_DOUBLE_EQ(s2->dStandardDuration(), 4);
    EXPECT_DOUBLE_EQ(s2->dMaxDuration(), 15);
    EXPECT_DOUBLE_EQ(s2->dFirstRatio(), 1.5);
    EXPECT_DOUBLE_EQ(s2->dLastRatio(), 2);
    EXPECT_DOUBLE_EQ(s2->dVideoStartRatio(), 0.25);
    EXPECT_TRUE(s2->bBorderEnable());
    EXPECT_EQ(s2->clBorderColor(), QColor(1, 2, 3));
    EXPECT_DOUBLE_EQ(s2->dBorderRatio(), 0.75);

    auto t = std::make_shared<TemplateItem>();
    t->setStrTemplateName("Title.qtz");
    t->setDDuration(9);
    t->setDMoveInDuration(2);
    t->setDMoveOutDuration(0.5);
    auto t2 = roundTrip(t);
    EXPECT_EQ(t2->strTemplateName(), "Title.qtz");
    EXPECT_DOUBLE_EQ(t2->dDuration(), 9);
    EXPECT_DOUBLE_EQ(t2->dMoveInDuration(), 2);
    // Reading keeps the stored 2 and 0.5 as they are; standardize() would have made both 1.
    EXPECT_DOUBLE_EQ(t2->dMoveOutDuration(), 0.5);

    auto text = std::make_shared<TextItem>();
    // Letters outside ASCII, a line break and a partly transparent colour are what a careless
    // encoding would lose. The dictionaries compared below cover content, font, size and colour at
    // once.
    text->setStrContent(QString::fromUtf8("Grüße\nzwei Zeilen"));
    text->setStrFontName("DejaVu Sans");
    text->setClFontColor(QColor(255, 128, 0, 200));
    text->setDFontSize(24);
    auto text2 = roundTrip(text);
    EXPECT_EQ(text2->makeInfoDictionary(), text->makeInfoDictionary());

    auto bg = std::make_shared<SlideshowBGItem>();
    bg->setEnumColorType(SlideshowBGItem::kColorGradient);
    bg->setClSingleColor(Qt::red);
    bg->setClGradientColorFrom(Qt::cyan);
    bg->setClGradientColorTo(Qt::magenta);
    bg->setBBackEnable(false);
    bg->setClBackColor(Qt::gray);
    auto bg2 = roundTrip(bg);
    EXPECT_EQ(bg2->enumColorType(), SlideshowBGItem::kColorGradient);
    EXPECT_EQ(bg2->clSingleColor(), QColor(Qt::red));
    EXPECT_EQ(bg2->clGradientColorFrom(), QColor(Qt::cyan));
    EXPECT_EQ(bg2->clGradientColorTo(), QColor(Qt::magenta));
    EXPECT_FALSE(bg2->bBackEnable());
    EXPECT_EQ(bg2->clBackColor(), QColor(Qt::gray));
}

TEST(SlideshowSettings, MissingKeysAndTheirFallbacks)
{
    auto noKeys = [](fm::KeyedArchiver&) {};
    // An object read without its keys does not get the fresh values: the duration is 0, not 5, and
    // the video start ratio is 0, not 0.5. The border ratio has a fallback of its own, 1.0, which
    // also differs from the fresh 0.5.
    auto s = readFromKeys<SlideshowItem>(noKeys);
    EXPECT_DOUBLE_EQ(s->dBorderRatio(), 1.0);
    EXPECT_FALSE(s->bBorderEnable());
    EXPECT_EQ(s->clBorderColor(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(s->dDuration(), 0);
    EXPECT_DOUBLE_EQ(s->dVideoStartRatio(), 0);
    EXPECT_TRUE(s->strSlideshowName().isNull());

    auto bg = readFromKeys<SlideshowBGItem>(noKeys);
    // This flag falls back to true, unlike the border flag above, so an archive without the key
    // keeps the back colour enabled.
    EXPECT_TRUE(bg->bBackEnable());
    EXPECT_EQ(bg->clBackColor(), QColor(Qt::black));
    EXPECT_EQ(bg->enumBackgroundType(), 0);
    EXPECT_TRUE(bg->strImagePath().isNull());
    EXPECT_EQ(bg->clSingleColor(), QColor(Qt::black));

    auto t = readFromKeys<TemplateItem>(noKeys);
    EXPECT_DOUBLE_EQ(t->dDuration(), 0);
    EXPECT_DOUBLE_EQ(t->dMoveInDuration(), 0);

    auto text = readFromKeys<TextItem>(noKeys);
    // A missing text is null and its size 0; the fresh "Text Here" and 60 are not put in their
    // place. Only the colour falls back to white.
    EXPECT_TRUE(text->strContent().isNull());
    EXPECT_TRUE(text->strFontName().isNull());
    EXPECT_DOUBLE_EQ(text->dFontSize(), 0);
    EXPECT_EQ(text->clFontColor(), QColor(Qt::white));
}

TEST(SlideshowBackground, ColourBackgrounds)
{
    SlideshowBGItem bg;
    bg.setEnumColorType(SlideshowBGItem::kColorSingle);
    bg.setClSingleColor(Qt::red);
    const QImage flat = bg.backgroundImageOfSize(64, 36);
    ASSERT_EQ(flat.size(), QSize(64, 36));
    for (const QPoint p : {QPoint(0, 0), QPoint(63, 35), QPoint(31, 17)}) {
        expectPixelNear(flat, p.x(), p.y(), Qt::red, 0);
    }

    // Gradient: start colour at the top edge, end colour at the bottom.
    bg.setEnumColorType(SlideshowBGItem::kColorGradient);
    bg.setClGradientColorFrom(QColor(255, 0, 0));
    bg.setClGradientColorTo(QColor(0, 0, 255));
    // With 101 rows, row 50 is the exact middle, where red and blue meet at half strength, 127.5
    // each. The last check compares both ends of that row, so the colour may change only
    // downwards.
    const QImage vertical = bg.backgroundImageOfSize(40, 101);
    ASSERT_EQ(vertical.size(), QSize(40, 101));
    expectPixelNear(vertical, 0, 0, QColor(255, 0, 0));
    expectPixelNear(vertical, 39, 100, QColor(0, 0, 255));
    expectPixelNear(vertical, 20, 50, QColor(128, 0, 128), 3);
    expectPixelNear(vertical, 0, 50, vertical.pixelColor(39, 50), 0);

    // Any other colour type runs left to right.
    bg.setEnumColorType(7);
    // The corners are chosen crosswise, bottom left and top right, so a gradient that still ran
    // downwards would show the wrong colour at both.
    const QImage horizontal = bg.backgroundImageOfSize(101, 10);
    expectPixelNear(horizontal, 0, 9, QColor(255, 0, 0));
    expectPixelNear(horizontal, 100, 0, QColor(0, 0, 255));

    // A side that is zero, negative or below one whole pixel gives a null image, even if the other
    // side is fine.
    for (const QSizeF size : {QSizeF(0, 10), QSizeF(10, 0), QSizeF(0.5, 10), QSizeF(-5, 10)}) {
        EXPECT_TRUE(bg.backgroundImageOfSize(size.width(), size.height()).isNull());
    }
    // The colours are still set, but a background type that is neither colour nor picture draws
    // nothing.
    bg.setEnumBackgroundType(2);
    EXPECT_TRUE(bg.backgroundImageOfSize(64, 36).isNull());
}

TEST(SlideshowBackground, PictureIsCroppedToTheOutputAspectAtItsOwnPixelSize)
{
    fmtest::TempDir dir;
    SlideshowBGItem bg;
    bg.setEnumBackgroundType(SlideshowBGItem::kBackgroundPicture);
    EXPECT_TRUE(bg.backgroundImageOfSize(1280, 720).isNull()) << "no picture path";

    // 1600 x 1200 at 16:9: the middle 900 rows, green only.
    bg.setStrImagePath(bandedPicture(dir.file("tall.png"), 1600, 1200, 900, false));
    const QImage tall = bg.backgroundImageOfSize(1280, 720);
    // The requested 1280 x 720 gives only the proportions; the result is not scaled to it.
    ASSERT_EQ(tall.size(), QSize(1600, 900));
    for (const QPoint p :
        {QPoint(0, 0), QPoint(1599, 0), QPoint(800, 450), QPoint(0, 899), QPoint(1599, 899)}) {
        expectPixelNear(tall, p.x(), p.y(), Qt::green, 0);
    }

    // 4000 x 1000 at 16:9: 1777.8 x 1000, the middle columns.
    bg.setStrImagePath(bandedPicture(dir.file("wide.png"), 4000, 1000, 1778, true));
    const QImage wide = bg.backgroundImageOfSize(1280, 720);
    EXPECT_NEAR(wide.width(), 1777.8, 0.5);
    EXPECT_EQ(wide.height(), 1000);
    for (const QPoint p : {QPoint(0, 0), QPoint(wide.width() - 1, 999), QPoint(888, 500)}) {
        expectPixelNear(wide, p.x(), p.y(), Qt::green, 0);
    }

    // Same proportions: the picture at its own size; a zero height asks for nothing.
    bg.setStrImagePath(bandedPicture(dir.file("same.png"), 320, 180, 100, true));
    EXPECT_EQ(bg.backgroundImageOfSize(1280, 720).size(), QSize(320, 180));
    // The left band is 110 pixels wide here, and red in the corner shows that nothing was cut off.
    expectPixelNear(bg.backgroundImageOfSize(1280, 720), 0, 0, Qt::red, 0);
    EXPECT_TRUE(bg.backgroundImageOfSize(1280, 0).isNull());
    EXPECT_TRUE(bg.backgroundImageOfSize(0, 720).isNull());

    bg.setStrImagePath(dir.file("missing.png"));
    EXPECT_TRUE(bg.backgroundImageOfSize(1280, 720).isNull());
}

TEST(SlideshowBackground, SaveNamesPicturesByThisSavesCounterAndReopenUsesTheCopy)
{
    fmtest::TempDir dir;
    const QString original = bandedPicture(dir.file("holiday.png"), 64, 36, 20, true);
    const QString saveFolder = dir.file("save1");
    ASSERT_TRUE(QDir().mkpath(saveFolder));

    auto colour = std::make_shared<SlideshowBGItem>();
    colour->setStrProjectPath(saveFolder);
    auto pictureWithoutPath = std::make_shared<SlideshowBGItem>();
    pictureWithoutPath->setEnumBackgroundType(SlideshowBGItem::kBackgroundPicture);
    pictureWithoutPath->setStrProjectPath(saveFolder);
    auto picture = pictureBackground(original, saveFolder);

    // Each archived background takes a number, even one without a picture to copy. The colour
    // takes 1, the picture type without a path takes 2, and so the real picture becomes
    // Background3.
    const QByteArray data = saveBackgrounds({colour, pictureWithoutPath, picture});
    EXPECT_EQ(SlideshowBGItem::saveCounter(), 3);
    EXPECT_TRUE(colour->strImageName().isEmpty());
    EXPECT_TRUE(pictureWithoutPath->strImageName().isEmpty());
    EXPECT_EQ(picture->strImageName(), "Background3");
    const QString copy = saveFolder + "/Background3";
    EXPECT_EQ(inodeOf(copy), inodeOf(original)) << "same file system: a hard link";
    EXPECT_EQ(picture->strImagePath(), original) << "the path moves only when the save is done";

    // The stored path is the one before the copy; the copy's name is stored beside it.
    auto loaded = loadBackgrounds(data);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[2]->strImagePath(), original);
    EXPECT_EQ(loaded[2]->strImageName(), "Background3");
    EXPECT_TRUE(loaded[0]->strImageName().isEmpty());

    // Reopened after the user removed the original: the project's copy is used.
    ASSERT_TRUE(QFile::remove(original));
    for (const auto& bg : loaded) {
        bg->updateProjectPathAfterIniting(saveFolder);
    }
    // The new path is the project folder plus the stored name; the stored path now points to a
    // file that is gone.
    EXPECT_EQ(loaded[2]->strImagePath(), copy);
    EXPECT_EQ(loaded[2]->strProjectPath(), saveFolder);
    // This background had a project path when it was saved, so the null here also shows that the
    // archive does not bring that path back.
    EXPECT_TRUE(loaded[0]->strProjectPath().isNull()) << "no name: nothing to rebase";
    // The copy's name has no extension, so its format has to be recognised from the content.
    EXPECT_EQ(loaded[2]->backgroundImageOfSize(64, 36).size(), QSize(64, 36));
}

TEST(SlideshowBackground, SavingNotificationMovesNamedBackgroundsToTheNewFolder)
{
    fmtest::TempDir dir;
    const QString original = bandedPicture(dir.file("p.png"), 32, 18, 10, true);
    const QString saveFolder = dir.file("save");
    const QString projectFolder = dir.file("project");
    ASSERT_TRUE(QDir().mkpath(saveFolder));
    auto picture = pictureBackground(original, saveFolder);
    auto colour = std::make_shared<SlideshowBGItem>();
    saveBackgrounds({picture, colour});
    ASSERT_EQ(picture->strImageName(), "Background1");

    // The project store puts the save folder in place of the project's, then tells everyone.
    ASSERT_TRUE(QDir().rename(saveFolder, projectFolder));
    postSaveProject(projectFolder);
    // Read straight after the post with no event loop turned, so on this thread the notification
    // must be delivered before postSaveProject() returns.
    EXPECT_EQ(picture->strImagePath(), projectFolder + "/Background1");
    EXPECT_EQ(picture->strProjectPath(), projectFolder);
    EXPECT_TRUE(colour->strProjectPath().isNull());

    // Saving again from the project folder links the copy, not the user's file.
    const QString save2 = dir.file("save2");
    ASSERT_TRUE(QDir().mkpath(save2));
    // From here the two paths differ on purpose: the image path still names the copy in the
    // project folder, the source, and the project path names the folder the next copy goes to.
    picture->setStrProjectPath(save2);
    // The order is reversed against the first save, so the colour takes number 1 and the same
    // picture changes its name to Background2. Names hold for one save only.
    const QByteArray again = saveBackgrounds({colour, picture});
    EXPECT_EQ(picture->strImageName(), "Background2");
    EXPECT_TRUE(QFileInfo::exists(save2 + "/Background2"));
    // The archive holds the path the picture had before this save, not the new file in the second
    // folder.
    EXPECT_EQ(loadBackgrounds(again)[1]->strImagePath(), projectFolder + "/Background1");
}

// A save's notification moves only the backgrounds that save archived, without a look at
// the disk: one it did not archive (a block no longer on the track) keeps its picture,
// though it has a name from an earlier save that the new folder also holds, as another
// block's picture.
TEST(SlideshowBackground, TheSavingNotificationMovesOnlyTheBackgroundsThatSaveArchived)
{
    fmtest::TempDir dir;
    const QString first = dir.file("first");
    const QString second = dir.file("second");
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
    const QString left = bandedPicture(dir.file("left.png"), 32, 18, 10, true);
    auto gone = pictureBackground(left, first);
    auto kept = pictureBackground(bandedPicture(dir.file("kept.png"), 32, 18, 20, true), first);
    saveBackgrounds({gone, kept});
    ASSERT_EQ(gone->strImageName(), "Background1");

    kept->setStrProjectPath(second);
    // The first save named the two Background1 and Background2. With only one block left, this
    // save calls it Background1, the very name the other still carries, so a match by name alone
    // would give the removed block the wrong picture.
    saveBackgrounds({kept});
    ASSERT_EQ(kept->strImageName(), "Background1");
    postSaveProject(second);
    EXPECT_EQ(kept->strImagePath(), second + "/Background1");
    EXPECT_EQ(gone->strImagePath(), left);
    EXPECT_EQ(gone->strProjectPath(), first);
}

TEST(SlideshowBackground, CopyWhenTheLinkFailsAndSaveErrorWhenBothFail)
{
    fmtest::TempDir dir;
    // /dev/shm is another file system than the temporary folder here, so link(2) fails.
    QTemporaryDir otherFs("/dev/shm/fenmoor-test-XXXXXX");
    struct stat a {
    }, b {};
    // Compares device numbers, because a hard link cannot cross file systems. If a folder is
    // unavailable or both lie on one device, only the copy part is left out.
    const bool crossDevice = otherFs.isValid() && ::stat("/dev/shm", &a) == 0
        && ::stat(QFile::encodeName(dir.path()).constData(), &b) == 0 && a.st_dev != b.st_dev;
    if (crossDevice) {
        const QString source = bandedPicture(otherFs.filePath("bg.png"), 32, 18, 10, true);
        auto picture = pictureBackground(source, dir.path());
        saveBackgrounds({picture});
        const QString copy = dir.file("Background1");
        ASSERT_TRUE(QFileInfo::exists(copy));
        EXPECT_NE(inodeOf(copy), inodeOf(source));
        QFile s(source), c(copy);
        ASSERT_TRUE(s.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
        // Equal content under a separate file shows that the bytes were copied where no link could
        // be made.
        EXPECT_EQ(s.readAll(), c.readAll());
    }

    // No save folder at all is an error, never a file at the root.
    QStringList errors;
    auto nowhere = pictureBackground(bandedPicture(dir.file("here.png"), 32, 18, 10, true), QString());
    // Passing the list keeps the helper from failing the test over the error that is expected
    // here.
    saveBackgrounds({nowhere}, &errors);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains("Item Copy SourceImage"));

    // The skip ends the test at once, so it stands last, after the check of the missing folder,
    // which needs no second file system.
    if (!crossDevice) {
        GTEST_SKIP() << "no second file system to make link(2) fail";
    }
}

// A picture that is gone, or a file that is no picture: the save goes on without it and
// keeps its path, as a clip keeps its missing file's; nothing of it enters the project.
TEST(SlideshowBackground, APictureThatIsMissingOrNoPictureKeepsItsPathAndTheSaveGoesOn)
{
    fmtest::TempDir dir;
    const QString save = dir.file("save");
    ASSERT_TRUE(QDir().mkpath(save));
    ASSERT_TRUE(QDir().mkpath(dir.file("a folder")));
    QFile text(dir.file("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("not a picture\n") > 0);
    text.close();
    QFile zeros(dir.file("zeros.jpg"));
    // The name ends in .jpg but the content is a gigabyte of zeros, so the extension alone must
    // not make it count as a picture.
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly) && zeros.resize(1LL << 30)); // sparse
    zeros.close();
    for (const QString& path :
        {dir.file("gone.png"), dir.file("a folder"), dir.file("notes.txt"), dir.file("zeros.jpg")}) {
        SCOPED_TRACE(path.toStdString());
        auto background = pictureBackground(path, save);
        QStringList errors;
        const QByteArray data = saveBackgrounds({background}, &errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        // The empty name is what protects the path later: neither the notification nor reopening
        // has a copy to move it to.
        EXPECT_TRUE(background->strImageName().isEmpty());
        EXPECT_EQ(QDir(save).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        postSaveProject(save);
        EXPECT_EQ(background->strImagePath(), path);
        const auto loaded = loadBackgrounds(data);
        ASSERT_EQ(loaded.size(), 1u);
        loaded[0]->updateProjectPathAfterIniting(save);
        EXPECT_EQ(loaded[0]->strImagePath(), path);
        // The background stays a picture type and simply draws nothing; it does not turn into a
        // colour.
        EXPECT_EQ(loaded[0]->enumBackgroundType(), SlideshowBGItem::kBackgroundPicture);
        EXPECT_TRUE(loaded[0]->backgroundImageOfSize(64, 36).isNull());
    }
}

TEST(SlideshowBackground, AStoredNameWithAPathIsIgnored)
{
    for (const QString& name : {QString("../../etc/passwd"), QString(".hidden"), QString("a/b")}) {
        // The keys are written by hand, because a save of its own only produces names like
        // Background1.
        auto bg = readFromKeys<SlideshowBGItem>([&](fm::KeyedArchiver& a) {
            a.encodeInt("SBG_BackgroundType", 1);
            a.encodeString("SBG_ImagePath", "/pictures/p.png");
            a.encodeString("SBG_ImageName", name);
        });
        // A name is joined to the project folder on reopening, and "../../etc/passwd" would lead
        // out of it. A name with a separator or a leading dot is therefore read as empty, and the
        // stored picture path stays in use.
        EXPECT_TRUE(bg->strImageName().isEmpty());
        bg->updateProjectPathAfterIniting("/project");
        EXPECT_EQ(bg->strImagePath(), "/pictures/p.png");
    }
}
