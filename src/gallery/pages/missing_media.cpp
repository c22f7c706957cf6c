// Missing media: a photo cell and a music clip whose files are missing, with the missing
// mark beside their plain neighbours on the timeline's ground, and the alert the opening
// raises naming them.
#include "gallery/AlertShot.h"
#include "gallery/Gallery.h"

#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/ClipTrackWidgets.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"

#include <QPainter>

namespace {

// An 80 x 70 thumbnail of a warm sky over a dark field.
QImage thumbnail()
{
    QImage image(160, 140, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 70);
    sky.setColorAt(0, QColor(230, 140, 80));
    sky.setColorAt(1, QColor(250, 210, 150));
    p.fillRect(QRectF(0, 0, 80, 70), sky);
    p.fillRect(QRectF(0, 48, 80, 22), QColor(60, 80, 50));
    return image;
}

std::shared_ptr<PhotoItemView> photoCell(const QString& name, bool missing)
{
    auto clip = PhotoLineItem::itemWithSourceImagePath(QStringLiteral("/Pictures/") + name, QString());
    if (!missing) {
        clip->setImgPhotoLineThumb(thumbnail());
    }
    clip->oMotionItem()->setDDuration(5);
    clip->setMediaMissing(missing);
    auto cell = std::make_shared<PhotoItemView>();
    cell->setPhotoLineItem(clip);
    cell->flushShowForDuration(3);
    return cell;
}

void cells(fm::gallery::Shots& shots)
{
    TimeLineBackView ground;
    ground.resize(420, 190);
    double x = 10;
    for (const auto& [name, missing] : {std::pair {"dunes.jpg", false}, std::pair {"blue.png", true}}) {
        auto cell = photoCell(QString::fromLatin1(name), missing);
        cell->setFrameOrigin(x, 6);
        new PhotoCellWidget(cell, &ground);
        x += cell->frame().width + 14;
    }
    double y = 190 - 6 - ClipItemView::kClipHeight; // y-up: the music clips above the cells
    for (const auto& [name, missing] : {std::pair {"waltz.m4a", false}, std::pair {"music.m4a", true}}) {
        auto clip = std::make_shared<MusicItemView>(fm::YRect {10, y, 380, ClipItemView::kClipHeight});
        clip->setAudioPath(QStringLiteral("/Music/") + QString::fromLatin1(name));
        clip->setTrimEnd_(30);
        clip->setMediaMissing(missing);
        new ClipItemWidget(clip, &ground);
        y -= ClipItemView::kClipHeight + 4;
    }
    shots.shot(QStringLiteral("missing-media-cells"), &ground);
}

void alert(fm::gallery::Shots& shots)
{
    // The project's own copies of a photo and of a music file are gone from its folder.
    const QString project = QStringLiteral("/Videos/org.fenmoor.Fenmoor/ProjectInfo/2024-05-01 12:00:00");
    const std::vector<fm::MediaEntry> own = {
        {fm::photoTrackPlace(3, false), QStringLiteral("blue.png"), {}, fm::MediaKind::Picture,
            QStringLiteral("the file does not exist"), project + QStringLiteral("/SourceImage3")},
        {fm::musicPlace(1, false), QStringLiteral("music.m4a"), {}, fm::MediaKind::Sound,
            QStringLiteral("the file does not exist"), project + QStringLiteral("/music.m4a")},
    };
    fm::gallery::shotAlert(shots, QStringLiteral("missing-media-alert"),
        fm::AskRequest {
            fm::kMissingMediaTitle, fm::missingMediaInformative(own, {}, project), {QStringLiteral("OK")}},
        QSize(520, 250));
    // A photo linked from outside, not yet saved into the project.
    const std::vector<fm::MediaEntry> outside = {
        {fm::photoTrackPlace(1, false), QStringLiteral("red.png"), {}, fm::MediaKind::Picture,
            QStringLiteral("the file does not exist"), QStringLiteral("/Pictures/red.png")},
    };
    fm::gallery::shotAlert(shots, QStringLiteral("missing-media-alert-outside"),
        fm::AskRequest {fm::kMissingMediaTitle, fm::missingMediaInformative(outside, {}, project),
            {QStringLiteral("OK")}},
        QSize(520, 200));
}

void missingMedia(fm::gallery::Shots& shots)
{
    cells(shots);
    alert(shots);
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("missing-media"), missingMedia);
