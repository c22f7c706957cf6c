// The clip model: thumbnails, durations, templates, apply-to-all between kinds, defaults
// for missing settings, text cards and video thumbnail frames.

#include "Fenmoor/Timeline/Common/ClipPictureReader.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "clips/clip_fixtures.h"
#include "model/model_archive_support.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QVariantMap kMotion {{"QuartzType", "QuartzType_Motion"}};
const QVariantMap kSubtitle {{"QuartzType", "QuartzType_Subtitle"}};
const QVariantMap kTransition {{"QuartzType", "QuartzType_Transition"}};

std::shared_ptr<PhotoLineItemImage> photoWithoutFiles()
{
    return PhotoLineItem::itemWithSourceImagePath("/nonexistent/a.jpg", "/nonexistent/a-small.jpg");
}

QVariantMap state(double x, double y, double zoom)
{
    return {{"X", x}, {"Y", y}, {"Zoom", zoom}};
}

// Whether anything but black was drawn (a row at a time: the pictures can be large).
bool anyTextDrawn(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        if (std::any_of(row, row + rgb.width(), [](QRgb p) { return (p & 0xFFFFFF) != 0; })) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(ClipModel, ThumbnailsFillOrFitTheBox)
{
    const QImage wide = cliptest::bands(160, 70);
    // A photo fills the box: 160 x 70 drawn centred, its middle 80 shown.
    const QImage photo = PhotoLineItem::thumbnailOfImage(wide, true);
    ASSERT_EQ(photo.size(), QSize(80, 70));
    for (const QPoint p : {QPoint(1, 1), QPoint(40, 35), QPoint(78, 68)}) {
        EXPECT_TRUE(cliptest::near(photo.pixel(p), Qt::green)) << p.x() << "," << p.y();
    }
    // A text card fits it: 80 x 35 on black, all three bands seen.
    auto card = PhotoLineItem::itemWithText("A");
    const QImage fitted = card->thumbnailsOfImage(wide);
    ASSERT_EQ(fitted.size(), QSize(80, 70));
    EXPECT_TRUE(cliptest::near(fitted.pixel(40, 10), Qt::black));
    EXPECT_TRUE(cliptest::near(fitted.pixel(40, 60), Qt::black));
    EXPECT_TRUE(cliptest::near(fitted.pixel(5, 35), Qt::red));
    EXPECT_TRUE(cliptest::near(fitted.pixel(40, 35), Qt::green));
    EXPECT_TRUE(cliptest::near(fitted.pixel(75, 35), Qt::blue));
    EXPECT_TRUE(cliptest::near(fitted.pixel(40, 19), Qt::green));
    EXPECT_TRUE(cliptest::near(fitted.pixel(40, 16), Qt::black));
    // The photo kinds fill through their own thumbnailsOfImage as well.
    EXPECT_EQ(photoWithoutFiles()->thumbnailsOfImage(wide), photo);

    // A tall picture filling the box is cut at the top and bottom, never left with bars.
    const QImage tall = PhotoLineItem::thumbnailOfImage(
        cliptest::bands(40, 140).transformed(QTransform().rotate(90)), true);
    EXPECT_FALSE(cliptest::near(tall.pixel(40, 1), Qt::black));
    EXPECT_TRUE(PhotoLineItem::thumbnailOfImage(QImage(), true).isNull());

    // On a screen of ratio 2 the 80 x 70 box is drawn with twice the pixels.
    PhotoLineItem::setThumbnailScale(2.0);
    const QImage sharp = PhotoLineItem::thumbnailOfImage(wide, false);
    PhotoLineItem::setThumbnailScale(1.0);
    EXPECT_EQ(sharp.size(), QSize(160, 140));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_TRUE(cliptest::near(sharp.pixel(10, 70), Qt::red));
    EXPECT_TRUE(cliptest::near(sharp.pixel(80, 30), Qt::black));
}

TEST(ClipModel, RenderDurations)
{
    auto photo = photoWithoutFiles();
    photo->oMotionItem()->setDDuration(4.0);
    photo->oTransitionItem()->setDDuration(1.5);
    photo->useTransitionOrNot(true);
    EXPECT_DOUBLE_EQ(photo->renderDuration(), 5.5);
    photo->useTransitionOrNot(false);
    EXPECT_DOUBLE_EQ(photo->renderDuration(), 4.0);
    EXPECT_DOUBLE_EQ(photo->videoLength(), 0.0);

    struct Case {
        double seconds;
        double duration;
        double end;
    };
    for (const Case& c : {Case {3.0, 3.0, 3.0}, Case {12.0, 12.0, 5.0}}) {
        auto video = PhotoLineItem::itemWithVideoPath(cliptest::whiteMovie(64, 48, c.seconds));
        const auto motion = video->oMotionItem();
        EXPECT_NEAR(video->videoLength(), c.seconds, 0.05);
        EXPECT_NEAR(motion->dDuration(), c.duration, 0.05);
        EXPECT_NEAR(motion->dMaxDuration(), c.duration, 0.05);
        EXPECT_NEAR(motion->dMotionEndAt(), c.end, 0.05);
        EXPECT_DOUBLE_EQ(motion->dUIDuration(), motion->dDuration());
        EXPECT_DOUBLE_EQ(motion->dUIMotionEndAt(), motion->dMotionEndAt());
        EXPECT_FALSE(video->imgPhotoLineThumb().isNull());
    }
    EXPECT_DOUBLE_EQ(PhotoLineItem::itemWithText("x")->oMotionItem()->dMaxDuration(), 20.0);
}

TEST(ClipModel, TemplatesAcceptedAndApplied)
{
    auto photo = photoWithoutFiles();
    auto card = PhotoLineItem::itemWithText("T");
    struct Case {
        QVariantMap info;
        bool photo;
        bool card;
    };
    const Case cases[] = {
        {kMotion, true, true},
        {kSubtitle, false, true},
        {kTransition, true, true},
        {{{"QuartzType", "QuartzType_Slideshow"}}, false, false},
        {{{"QuartzName", "Fade"}}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(photo->canAcceptInfoDic(c.info), c.photo)
            << c.info.value("QuartzType").toString().toStdString();
        EXPECT_EQ(card->canAcceptInfoDic(c.info), c.card)
            << c.info.value("QuartzType").toString().toStdString();
    }

    QVariantMap motion = kMotion;
    motion.insert("Name", "PanLeft");
    motion.insert("FromInfo", state(0.5, -0.25, 1.2));
    motion.insert("ToInfo", state(-0.5, 0.25, 0.8));
    photo->updateTheInfoDic(motion);
    EXPECT_EQ(photo->oMotionItem()->strMotionName(), "PanLeft");
    EXPECT_EQ(photo->motionRenderInfoDic().value("FromInfo").toMap(), state(0.5, -0.25, 1.2));
    EXPECT_EQ(photo->motionRenderInfoDic().value("ToInfo").toMap(), state(-0.5, 0.25, 0.8));
    EXPECT_FALSE(photo->motionRenderInfoDic().contains("Name"));
    // Without both states only the name changes (a missing name clears it).
    photo->updateMotionInfoDic({{"FromInfo", state(0, 0, 2)}});
    EXPECT_TRUE(photo->oMotionItem()->strMotionName().isEmpty());
    EXPECT_EQ(photo->motionRenderInfoDic().value("FromInfo").toMap(), state(0.5, -0.25, 1.2));

    photo->useTransitionOrNot(false);
    photo->updateTheInfoDic(
        {{"QuartzType", "QuartzType_Transition"}, {"QuartzName", "Dissolve"}, {"BestDuration", 2.5}});
    EXPECT_EQ(photo->transitionRenderInfoDic(),
        (QVariantMap {{"QuartzType", "QuartzType_Transition"}, {"QuartzName", "Dissolve"}}));
    EXPECT_DOUBLE_EQ(photo->transitionDuration(), 2.5);
    EXPECT_TRUE(photo->isTransitionUsed());
    photo->updateTheInfoDic(kTransition);
    EXPECT_DOUBLE_EQ(photo->transitionDuration(), 0.0);

    const QVariantMap zoomIn = PhotoLineItem::zoomInMotionRenderInfoDic();
    EXPECT_EQ(zoomIn.value("Name").toString(), "ZoomIn");
    EXPECT_EQ(zoomIn.value("FromInfo").toMap(), state(0, 0, 1.0));
    EXPECT_EQ(zoomIn.value("ToInfo").toMap(), state(0, 0, 0.93));
    EXPECT_EQ(PhotoLineItem::zoomOutMotionRenderInfoDic().value("FromInfo").toMap(), state(0, 0, 0.93));

    for (const char* name : {"Custom", "Custom.qtz"}) {
        photo->oMotionItem()->setStrMotionName(name);
        EXPECT_TRUE(photo->isCustomMotion()) << name;
    }
    photo->oMotionItem()->setStrMotionName("Customer");
    EXPECT_FALSE(photo->isCustomMotion());
}

TEST(ClipModel, ApplyToAllFollowsTheKindRules)
{
    auto photoA = photoWithoutFiles();
    auto photoB = photoWithoutFiles();
    auto videoA = PhotoLineItem::itemWithVideoPath(cliptest::whiteMovie(64, 48, 3.0));
    auto videoB = PhotoLineItem::itemWithVideoPath(cliptest::whiteMovie(64, 48, 12.0));
    auto card = PhotoLineItem::itemWithText("T");
    const std::vector<std::shared_ptr<PhotoLineItem>> all {photoA, photoB, videoA, videoB, card};

    // Motion to all: every other clip, whatever its kind; never the sender.
    photoA->updateMotionInfoDic(
        {{"Name", "Sweep"}, {"FromInfo", state(0.1, 0.2, 1.5)}, {"ToInfo", state(0, 0, 1)}});
    photoA->applyMotionToAll();
    for (const auto& clip : all) {
        EXPECT_EQ(clip->oMotionItem()->strMotionName(), "Sweep");
        EXPECT_EQ(clip->motionRenderInfoDic().value("FromInfo").toMap(), state(0.1, 0.2, 1.5));
    }

    // Duration to all from a video: the other video only.
    for (const auto& clip : all) {
        clip->oMotionItem()->setDDuration(4.0);
        clip->oMotionItem()->setDMaxDuration(20.0);
    }
    videoA->oMotionItem()->setDDuration(2.0);
    videoA->oMotionItem()->setDUIDuration(2.0);
    videoA->applyMotionDurationToAll();
    EXPECT_DOUBLE_EQ(videoB->oMotionItem()->dDuration(), 2.0);
    for (const auto& clip : std::vector<std::shared_ptr<PhotoLineItem>> {photoA, photoB, card}) {
        EXPECT_DOUBLE_EQ(clip->oMotionItem()->dDuration(), 4.0);
    }

    // Max to all from a photo: the other photo only.
    for (const auto& clip : all) {
        clip->oMotionStatusItem()->setBSmall(true);
    }
    photoA->oMotionStatusItem()->setBSmall(false);
    photoA->applyMotionMaxToAll();
    EXPECT_FALSE(photoB->oMotionStatusItem()->bSmall());
    for (const auto& clip : std::vector<std::shared_ptr<PhotoLineItem>> {videoA, videoB, card}) {
        EXPECT_TRUE(clip->oMotionStatusItem()->bSmall());
    }

    // The same names posted by anything else change nothing.
    int notAClip = 0;
    fm::NotificationCenter::defaultCenter().postNotification(
        kNotificationApplyMotionToAll, &notAClip, {{"Name", "Stray"}});
    EXPECT_EQ(photoB->oMotionItem()->strMotionName(), "Sweep");

    // The transition thumbnail goes to every clip.
    QImage thumb(80, 70, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(Qt::yellow);
    fm::NotificationCenter::defaultCenter().postNotification(
        "Notification_Flush_Transition_Thumbnails", &notAClip, {{"Key_Transition_Thumbnail", thumb}});
    for (const auto& clip : all) {
        EXPECT_EQ(clip->imgTransitionThumb(), thumb);
    }
}

TEST(ClipModel, MissingSettingsKeysGiveDefaults)
{
    // An archive holding the kind's names only: no settings object anywhere.
    auto photo = modeltest::readFromKeys<PhotoLineItemImage>([](fm::KeyedArchiver& a) {
        a.encodeString("IPI_SourceImageName", "SourceImage1");
        a.encodeString("IPI_SmallImageName", "../../etc/passwd");
    });
    ASSERT_TRUE(photo);
    EXPECT_TRUE(photo->oTransitionItem() && photo->oMotionStatusItem() && photo->oMotionItem()
        && photo->oImageCropItem() && photo->oMaskItem() && photo->oFilterItem());
    EXPECT_FALSE(photo->oBorderItem()->bEnable());
    EXPECT_TRUE(photo->oBackItem()->bEnable());
    EXPECT_DOUBLE_EQ(photo->renderDuration(), photo->oTransitionItem()->dDuration() + 5.0);
    EXPECT_EQ(photo->enumPhotoLineType(), PhotoLineItem::kPhotoLinePhoto);
    // A name that is not a plain file name is not taken.
    EXPECT_EQ(photo->strSmallImageName(), "");
    photo->updateProjectPathAfterIniting("/project");
    EXPECT_EQ(photo->strSourceImagePath(), "/project/SourceImage1");
    EXPECT_EQ(photo->strSmallImagePath(), "");

    auto video = modeltest::readFromKeys<PhotoLineItemVideo>([](fm::KeyedArchiver&) {});
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->oFilterItem() && video->oMotionItem());
    EXPECT_EQ(video->enumPhotoLineType(), PhotoLineItem::kPhotoLineVideo);
    EXPECT_EQ(video->oVideoDecoder(), nullptr);
    EXPECT_TRUE(video->sourceMotionCIImageAtTime(0, QSizeF(640, 360)).isNull());
    EXPECT_DOUBLE_EQ(video->videoLength(), 0.0);

    auto card = modeltest::readFromKeys<PhotoLineItemText>([](fm::KeyedArchiver&) {});
    ASSERT_TRUE(card);
    EXPECT_EQ(card->oTextItem()->strContent(), kDefaultTextContent);
    EXPECT_FALSE(card->imgPhotoLineThumb().isNull());
}

TEST(ClipModel, TextCardPictures)
{
    auto card = PhotoLineItem::itemWithText("W");
    const auto text = card->oTextItem();
    EXPECT_EQ(text->strContent(), "W");
    EXPECT_DOUBLE_EQ(text->dFontSize(), 25.0);
    for (const double ratio : {1.0, 10.0}) {
        QFont font(text->strFontName());
        font.setPixelSize(static_cast<int>(25 * ratio));
        const QSizeF measured = QFontMetricsF(font).size(0, "W");
        const QImage picture = ratio == 1.0 ? card->smallImageAtTime(0) : card->sourceImageAtTime(0);
        EXPECT_EQ(picture.width(), static_cast<int>(std::ceil(measured.width() + 1))) << ratio;
        EXPECT_EQ(picture.height(), static_cast<int>(std::ceil(measured.height() + 1))) << ratio;
        EXPECT_TRUE(cliptest::near(picture.pixel(0, 0), Qt::black));
        EXPECT_FALSE(cliptest::brightBounds(picture).isEmpty()) << ratio;
    }
    EXPECT_FALSE(card->imgPhotoLineThumb().isNull());
    // The renderers get nothing from a text card.
    EXPECT_TRUE(card->smallMotionCIImageAtTime(0, QSizeF(640, 360)).isNull());
    EXPECT_TRUE(card->smallSlideshowCIImageAtTime(0, QSizeF(640, 360)).isNull());
    card->makeMotionUpToDown();
    EXPECT_EQ(card->oMotionItem()->strMotionName(), "UpToDown");
}

// A text card from a damaged or foreign project (found by fuzzing the archive reader: a
// font size of 15,360 asked for a 5 GB picture). The project still opens, with the size
// brought back to the text panel's largest; a picture that would be too large (at any
// size given to the model) is drawn smaller, within 8192 pixels a side and 32 million in
// all, and a text that fits at no size draws nothing.
TEST(ClipModel, TextCardPicturesFromAnArchiveStayBounded)
{
    const struct {
        const char* what;
        double fontSize;
        QString content;
        bool drawn;
    } cases[] = {
        {"the fuzzed size", 15360, QStringLiteral("Text Here"), true},
        {"a size near the largest double", 1e300, QStringLiteral("Text Here"), true},
        {"a long line at the usual size", 25, QString(4000, QLatin1Char('W')), true},
        {"a line too long for one pixel", 25, QString(60000, QLatin1Char('W')), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto card = PhotoLineItem::itemWithText(c.content);
        card->oTextItem()->setDFontSize(c.fontSize);
        QString error;
        const QByteArray data = fm::KeyedArchiver::archivedDataWithRootObject(card, &error);
        ASSERT_FALSE(data.isEmpty()) << error.toStdString();
        const auto back = std::dynamic_pointer_cast<PhotoLineItemText>(
            fm::KeyedUnarchiver::unarchiveRootObject(data, &error));
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_DOUBLE_EQ(back->oTextItem()->dFontSize(), std::min(c.fontSize, fm::bounds::kFontSize.hi));
        EXPECT_EQ(back->imgPhotoLineThumb().isNull(), !c.drawn);
        back->oTextItem()->setDFontSize(c.fontSize);
        for (const QImage& picture : {back->smallImageAtTime(0), back->sourceImageAtTime(0)}) {
            ASSERT_EQ(picture.isNull(), !c.drawn);
            if (c.drawn) {
                EXPECT_LE(picture.width(), 8192);
                EXPECT_LE(picture.height(), 8192);
                EXPECT_LE(qint64(picture.width()) * picture.height(), qint64(8192) * 4096);
                EXPECT_TRUE(anyTextDrawn(picture));
            }
        }
    }
}

TEST(ClipModel, VideoThumbnailFrameTimes)
{
    struct Case {
        double seconds;
        double frameAt;
    };
    for (const Case& c : {Case {12.0, 5.0}, Case {1.0, 0.8}, Case {0.1, 0.0}}) {
        auto video = PhotoLineItem::itemWithVideoPath(cliptest::whiteMovie(64, 48, c.seconds));
        EXPECT_FALSE(video->thumbnailFrame().isNull()) << c.seconds;
        EXPECT_NEAR(video->oVideoDecoder()->lastImageTime(), c.frameAt, 1e-6) << c.seconds;
        const fm::EffectImage small = video->smallFilterCIImageWith(1, QSizeF(640, 360));
        EXPECT_EQ(small.extent(), QRectF(0, 0, 47, 64)) << c.seconds; // a quarter turn drops a row
    }
}

TEST(ClipModel, PhotosHonourTheirOrientation)
{
    fmtest::TempDir dir;
    // Stored 120 x 60, left half red, tagged "rotate 90 clockwise to view".
    QImage stored(120, 60, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            stored.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    QImageWriter writer(dir.file("turned.jpg"));
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(stored));
    const QString path = dir.file("turned.jpg");
    ASSERT_EQ(ClipPictureReader::pictureSize(path), QSize(60, 120));

    auto photo = PhotoLineItem::itemWithSourceImagePath(path, path);
    const fm::EffectImage source = photo->sourceCIImageAtTime(0);
    EXPECT_EQ(source.extent(), QRectF(0, 0, 60, 120));
    // Upright, the red half is on top.
    const QImage upright = source.render(source.extent());
    EXPECT_TRUE(cliptest::near(upright.pixel(30, 10), Qt::red, 40));
    EXPECT_TRUE(cliptest::near(upright.pixel(30, 110), Qt::blue, 40));
    // The thumbnail (filled, 80 wide) and a decode at a reduced size agree.
    EXPECT_TRUE(cliptest::near(photo->imgPhotoLineThumb().pixel(40, 2), Qt::red, 40));
    EXPECT_TRUE(cliptest::near(photo->imgPhotoLineThumb().pixel(40, 67), Qt::blue, 40));
    const QImage reduced
        = ClipPictureReader::readPicture(path, [](const QSize& s) { return std::optional<QSize>(s / 2); });
    EXPECT_EQ(reduced.size(), QSize(30, 60));
    EXPECT_TRUE(cliptest::near(reduced.pixel(15, 5), Qt::red, 40));
}

// A picture read ahead serves the one read of the same file at the same decoded size;
// another size, a file changed since, a second read or a forgotten read-ahead decode the
// file as it is. A BMP keeps its byte count when its colour changes, and the time stamp
// is put back, so only the read-ahead can still show the old colour.
TEST(ClipModel, APictureReadAheadServesOneReadOfTheSameFileAndSize)
{
    fmtest::TempDir dir;
    const QString path = dir.file("photo.bmp");
    const auto write = [&](QSize size, Qt::GlobalColor colour, const QDateTime& stamp = {}) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(path, "BMP"));
        if (stamp.isValid()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
    };
    const auto half = [](const QSize& s) { return std::optional<QSize>(s / 2); };
    const auto quarter = [](const QSize& s) { return std::optional<QSize>(s / 4); };
    const auto prepareRed = [&] {
        write({200, 100}, Qt::red);
        ClipPictureReader::prepare(path, half);
        for (int i = 0; i < 500 && !ClipPictureReader::isPrepared(path); ++i) {
            QThread::msleep(10);
        }
        ASSERT_TRUE(ClipPictureReader::isPrepared(path));
        write({200, 100}, Qt::blue, QFileInfo(path).lastModified());
    };
    const auto colourOf = [&](const ClipPictureReader::Reduction& reduce, QSize size) {
        const QImage picture = ClipPictureReader::readPicture(path, reduce);
        EXPECT_EQ(picture.size(), size);
        return picture.isNull() ? QColor() : QColor(picture.pixel(0, 0));
    };

    prepareRed();
    EXPECT_EQ(colourOf(quarter, {50, 25}), QColor(Qt::blue)) << "another size";
    EXPECT_EQ(colourOf(half, {100, 50}), QColor(Qt::red)) << "the read-ahead";
    EXPECT_EQ(colourOf(half, {100, 50}), QColor(Qt::blue)) << "taken once";

    prepareRed();
    ClipPictureReader::forgetPrepared();
    EXPECT_EQ(colourOf(half, {100, 50}), QColor(Qt::blue)) << "forgotten";

    prepareRed();
    write({200, 100}, Qt::green, QFileInfo(path).lastModified().addSecs(2));
    EXPECT_EQ(colourOf(half, {100, 50}), QColor(Qt::green)) << "changed since";
}
