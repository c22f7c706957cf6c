/*
 * Holds what the kinds of timeline clip share: the settings objects, the kept files, the
 * thumbnails, and the steps that turn a reduced picture into a motion or slideshow picture.
 * Templates arrive as maps through updateTheInfoDic(); apply-to-all posts such a map, or just the
 * sender, to the other observing clips. A clip read from an archive is made by the decoding
 * constructor, filled by initWithCoder(), and its kept files then get their folder from
 * rebaseKeptFiles(). Saving expects prepareToSave() on the coder before encodeWithCoder(), which
 * puts kept files in place only through that save context.
 */
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"

#include "Fenmoor/Timeline/Common/ClipImagePipeline.h"
#include "Fenmoor/Timeline/Common/ClipSaveContext.h"
#include "Fenmoor/Timeline/Common/EditorServices.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QDebug>
#include <QFileInfo>
#include <QPainter>
#include <QtMath>

#include <cmath>
#include <typeinfo>

namespace {

// These strings are the archive's format. Changing one makes decodeOrDefault() miss the stored
// object and quietly give the clip default settings instead, so the mixed prefixes have to stay as
// they are.
const QString kPhotoLineType = QStringLiteral("BPI_PhotoLineType");
const QString kTransitionItem = QStringLiteral("BPI_TransitionItem");
const QString kMotionStatusItem = QStringLiteral("BPI_MotionStatusItem");
const QString kMotionItem = QStringLiteral("BPI_MotionItem");
const QString kImageCropItem = QStringLiteral("IPI_ImageCropItem");
const QString kMaskItem = QStringLiteral("BPI_MaskItem");
const QString kBorderItem = QStringLiteral("BPI_BorderItem");
const QString kBackItem = QStringLiteral("BPI_BackItem");
const QString kOriginalName = QStringLiteral("BPI_OriginalName");
const QString kKeptFiles = QStringLiteral("BPI_KeptFiles");
const QString kKeptPrefix = QStringLiteral("Unread-");

// Keys of the template maps. A motion map carries its name under "Name", a transition map under
// "QuartzName"; the two are not interchangeable.
const QString kQuartzType = QStringLiteral("QuartzType");
const QString kQuartzTypeMotion = QStringLiteral("QuartzType_Motion");
const QString kQuartzTypeSubtitle = QStringLiteral("QuartzType_Subtitle");
const QString kQuartzTypeTransition = QStringLiteral("QuartzType_Transition");
const QString kQuartzName = QStringLiteral("QuartzName");
const QString kBestDuration = QStringLiteral("BestDuration");
const QString kName = QStringLiteral("Name");
const QString kFromInfo = QStringLiteral("FromInfo");
const QString kToInfo = QStringLiteral("ToInfo");
// The clip that posted an apply-to-all (the notification's object is untyped).
const QString kSenderKey = QStringLiteral("PhotoLineItemSender");

// The thumbnail box in logical units; thumbnailScale() turns it into pixels.
constexpr double kThumbWidth = 80.0;
constexpr double kThumbHeight = 70.0;
constexpr double kPresetZoom = 0.93;

// Atomic, as it may be set while another thread makes a thumbnail. Thumbnails already made keep
// the scale they were made with.
std::atomic<double> gThumbnailScale {1.0};

QVariantMap statusInfo(const _MotionStatus_& s)
{
    return {{QStringLiteral("X"), s.dXRatio}, {QStringLiteral("Y"), s.dYRatio},
        {QStringLiteral("Zoom"), s.dZoomRatio}};
}

// Carries the motion type and both states, so the result can go straight into updateTheInfoDic().
QVariantMap presetInfo(const QString& name, double fromZoom, double toZoom)
{
    return {{kQuartzType, kQuartzTypeMotion}, {kName, name}, {kFromInfo, statusInfo({0, 0, fromZoom})},
        {kToInfo, statusInfo({0, 0, toZoom})}};
}

// The object read under the key, or a fresh one when the archive lacks it: a clip never
// holds a null settings object, which the renderers and editors would dereference.
template <class T> std::shared_ptr<T> decodeOrDefault(fm::KeyedUnarchiver& coder, const QString& key)
{
    std::shared_ptr<T> object = coder.decodeObjectOf<T>(key);
    return object ? object : std::make_shared<T>();
}

template <class T> std::shared_ptr<T> orDefault(std::shared_ptr<T> object)
{
    return object ? std::move(object) : std::make_shared<T>();
}

} // namespace

// A new clip gets its seven settings objects at once, which is why the methods below dereference
// them without a check.
PhotoLineItem::PhotoLineItem(int32_t kind)
    : enumPhotoLineType_(kind)
    , oTransitionItem_(std::make_shared<TransitionItem>())
    , oMotionStatusItem_(std::make_shared<MotionStatusItem>())
    , oMotionItem_(std::make_shared<MotionItem>())
    , oImageCropItem_(std::make_shared<ImageCropItem>())
    , oMaskItem_(std::make_shared<MaskItem>())
    , oBorderItem_(std::make_shared<PhotoBorderItem>())
    , oBackItem_(std::make_shared<PhotoBackItem>())
{ }

// The settings are all read (or made fresh) by initWithCoder, which the unarchiver runs
// right after this.
PhotoLineItem::PhotoLineItem(int32_t kind, fm::ArchiveDecoding)
    : enumPhotoLineType_(kind)
{ }

PhotoLineItem::~PhotoLineItem()
{
    // The handlers hold a bare this, so they are let go before the settings they would touch are
    // destroyed.
    stopObserving();
}

// --- making clips ---

std::shared_ptr<PhotoLineItemImage> PhotoLineItem::itemWithSourceImagePath(
    const QString& sourcePath, const QString& smallPath)
{
    return std::make_shared<PhotoLineItemImage>(sourcePath, smallPath);
}

std::shared_ptr<PhotoLineItemVideo> PhotoLineItem::itemWithVideoPath(const QString& path)
{
    return std::make_shared<PhotoLineItemVideo>(path);
}

std::shared_ptr<PhotoLineItemText> PhotoLineItem::itemWithText(const QString& text)
{
    return std::make_shared<PhotoLineItemText>(text);
}

void PhotoLineItem::prepareToSave(fm::ArchiveCoder& coder, std::shared_ptr<MediaFileOperations> files)
{
    ClipSaveContext::install(coder, std::make_shared<ClipSaveContext>(std::move(files)));
}

QVariantMap PhotoLineItem::zoomInMotionRenderInfoDic()
{
    // The zoom ratio runs from 1 to 0.93 here and from 0.93 to 1 in the ZoomOut preset.
    return presetInfo(QStringLiteral("ZoomIn"), 1.0, kPresetZoom);
}

QVariantMap PhotoLineItem::zoomOutMotionRenderInfoDic()
{
    return presetInfo(QStringLiteral("ZoomOut"), kPresetZoom, 1.0);
}

// --- templates ---

bool PhotoLineItem::canAcceptInfoDic(const QVariantMap& info) const
{
    const QString type = info.value(kQuartzType).toString();
    if (type == kQuartzTypeMotion || type == kQuartzTypeTransition) {
        return true;
    }
    // The exact type is compared, so a class derived from PhotoLineItemText would not take
    // subtitles either.
    return type == kQuartzTypeSubtitle && typeid(*this) == typeid(PhotoLineItemText);
}

void PhotoLineItem::updateTheInfoDic(const QVariantMap& info)
{
    // A subtitle template is stored as a motion. The kind of clip is not looked at here, that is
    // the question canAcceptInfoDic() answers; a map of any other type changes nothing.
    const QString type = info.value(kQuartzType).toString();
    if (type == kQuartzTypeMotion || type == kQuartzTypeSubtitle) {
        updateMotionInfoDic(info);
    } else if (type == kQuartzTypeTransition) {
        updateTransitionInfoDic(info);
    }
}

void PhotoLineItem::updateMotionInfoDic(const QVariantMap& info)
{
    // The name is written even when the map has none, which leaves it empty: a sender must put
    // "Name" in, as applyMotionToAll() does.
    oMotionItem()->setStrMotionName(info.value(kName).toString());
    // Both ends or neither: a map with one state leaves the present start and end alone, so a new
    // start is never paired with an old end.
    if (info.contains(kFromInfo) && info.contains(kToInfo)) {
        oMotionStatusItem()->updateWithStartInfo(info.value(kFromInfo).toMap(), info.value(kToInfo).toMap());
    }
}

void PhotoLineItem::updateTransitionInfoDic(const QVariantMap& info)
{
    // One pointer serves all three calls, so they reach the same object even if the setting is
    // replaced meanwhile.
    const auto transition = oTransitionItem();
    transition->setStrTransitionName(info.value(kQuartzName).toString());
    // A map without "BestDuration" hands over 0 here.
    transition->takeTemplateDuration(info.value(kBestDuration).toDouble());
    transition->setBBeUsed(true);
}

QVariantMap PhotoLineItem::motionRenderInfoDic() const
{
    // The name is left out; these are only the type and the two states.
    const auto status = oMotionStatusItem();
    return {{kQuartzType, kQuartzTypeMotion}, {kFromInfo, statusInfo(status->sMotionStatusStart())},
        {kToInfo, statusInfo(status->sMotionStatusEnd())}};
}

QVariantMap PhotoLineItem::transitionRenderInfoDic() const
{
    return {{kQuartzType, kQuartzTypeTransition}, {kQuartzName, oTransitionItem()->strTransitionName()}};
}

// --- durations ---

double PhotoLineItem::motionDuration() const
{
    return oMotionItem()->dDuration();
}

double PhotoLineItem::transitionDuration() const
{
    const auto transition = oTransitionItem();
    // A transition switched off counts as 0 but keeps its stored duration, which counts again once
    // it is switched on.
    return transition->bBeUsed() ? transition->dDuration() : 0.0;
}

bool PhotoLineItem::isTransitionUsed() const
{
    return oTransitionItem()->bBeUsed();
}

void PhotoLineItem::useTransitionOrNot(bool used)
{
    oTransitionItem()->setBBeUsed(used);
}

bool PhotoLineItem::isCustomMotion() const
{
    const QString name = oMotionItem()->strMotionName();
    // Both spellings count, with and without the file ending; the comparison is case-sensitive.
    return name == QLatin1String("Custom") || name == QLatin1String("Custom.qtz");
}

bool PhotoLineItem::isEqualMotionWith(const QString& name) const
{
    return oMotionItem()->strMotionName() == name;
}

bool PhotoLineItem::isEqualTransitionWith(const QString& name) const
{
    return oTransitionItem()->strTransitionName() == name;
}

bool PhotoLineItem::isMasked() const
{
    return oMaskItem()->isMasked();
}

bool PhotoLineItem::isCropFree() const
{
    return oImageCropItem()->bIsFreeCroped();
}

void PhotoLineItem::setCropFreeOrNot(bool free)
{
    oImageCropItem()->setBIsFreeCroped(free);
}

// --- apply to all ---

void PhotoLineItem::postWithSender(const QString& name, QVariantMap userInfo)
{
    // Without an owner there is no sender to name: nobody would take the values.
    const std::shared_ptr<PhotoLineItem> self = weak_from_this().lock();
    // weak_from_this() gives nothing for a clip not held by a shared_ptr, and also inside a
    // constructor or destructor.
    if (!self) {
        qWarning("PhotoLineItem: a clip without an owner cannot apply to all");
        return;
    }
    // The map holds a shared pointer, so the sender stays alive as long as any copy of the
    // notification's values does.
    userInfo.insert(kSenderKey, QVariant::fromValue(fm::ArchivablePtr(self)));
    fm::NotificationCenter::defaultCenter().postNotification(name, self.get(), userInfo);
}

std::shared_ptr<PhotoLineItem> PhotoLineItem::senderOf(const fm::Notification& n)
{
    // Null when the key is absent or holds something other than a clip; the handlers then ignore
    // the notification.
    return std::dynamic_pointer_cast<PhotoLineItem>(n.userInfo.value(kSenderKey).value<fm::ArchivablePtr>());
}

void PhotoLineItem::applyMotionToAll()
{
    QVariantMap info = motionRenderInfoDic();
    // Without this the receivers would take the two states and lose their motion name, as
    // updateMotionInfoDic() writes the name in any case.
    info.insert(kName, oMotionItem()->strMotionName());
    postWithSender(kNotificationApplyMotionToAll, info);
}

void PhotoLineItem::applyMotionDurationToAll()
{
    // No value travels in the map: each receiver reads the duration from the sender itself, as it
    // is when the notification arrives. applyMotionMaxToAll() works the same way.
    postWithSender(kNotificationApplyMotionDurationToAll, {});
}

void PhotoLineItem::applyMotionMaxToAll()
{
    postWithSender(kNotificationApplyMotionMaxToAll, {});
}

void PhotoLineItem::didApplyMotionToAll(const fm::Notification& n)
{
    const auto sender = senderOf(n);
    // The sender observes the notification too and skips itself. Clips of every kind take the
    // motion, unlike the duration and the small flag below, which pass only between clips of one
    // kind.
    if (sender && sender.get() != this) {
        updateMotionInfoDic(n.userInfo);
    }
}

void PhotoLineItem::didApplyMotionDurationToAll(const fm::Notification& n)
{
    const auto sender = senderOf(n);
    if (sender && sender.get() != this && sender->enumPhotoLineType() == enumPhotoLineType()) {
        // Merged into the receiver's own object, not shared: two clips holding one MotionItem
        // would change together ever after.
        oMotionItem()->mergeDurationFrom(*sender->oMotionItem());
    }
}

void PhotoLineItem::didApplyMotionMaxToAll(const fm::Notification& n)
{
    const auto sender = senderOf(n);
    if (sender && sender.get() != this && sender->enumPhotoLineType() == enumPhotoLineType()) {
        oMotionStatusItem()->setBSmall(sender->oMotionStatusItem()->bSmall());
    }
}

void PhotoLineItem::didFlushTransitionThumbnails(const fm::Notification& n)
{
    const QImage thumbnail = n.userInfo.value(kKeyTransitionThumbnail).value<QImage>();
    // There is no sender to compare, so each observing clip takes the picture, as it comes and
    // without fitting it to the box. A null one keeps the present thumbnail.
    if (!thumbnail.isNull()) {
        setImgTransitionThumb(thumbnail);
    }
}

void PhotoLineItem::updateProjectPathAfterSaving(const fm::Notification& notification)
{
    const QString folder = notification.userInfo.value(kNewProjectPathKey).toString();
    // A notification without a folder must not move the clip's files to an empty path.
    if (!folder.isEmpty()) {
        rebaseAfterSave(folder);
    }
}

void PhotoLineItem::startObserving()
{
    // Neither constructor registers, so a clip hears nothing before this runs. Each handler
    // captures a bare this, and the returned tokens are what stopObserving() lets go of; they must
    // not outlive the clip.
    auto& center = fm::NotificationCenter::defaultCenter();
    motionObserver_ = center.addObserver(kNotificationApplyMotionToAll, nullptr,
        [this](const fm::Notification& n) { didApplyMotionToAll(n); });
    durationObserver_ = center.addObserver(kNotificationApplyMotionDurationToAll, nullptr,
        [this](const fm::Notification& n) { didApplyMotionDurationToAll(n); });
    maxObserver_ = center.addObserver(kNotificationApplyMotionMaxToAll, nullptr,
        [this](const fm::Notification& n) { didApplyMotionMaxToAll(n); });
    thumbnailObserver_ = center.addObserver(kNotificationFlushTransitionThumbnails, nullptr,
        [this](const fm::Notification& n) { didFlushTransitionThumbnails(n); });
    savingObserver_ = center.addObserver(kSavingProjectNotification, nullptr,
        [this](const fm::Notification& n) { updateProjectPathAfterSaving(n); });
}

void PhotoLineItem::stopObserving()
{
    // Let go in the reverse order of registration.
    savingObserver_.reset();
    thumbnailObserver_.reset();
    maxObserver_.reset();
    durationObserver_.reset();
    motionObserver_.reset();
}

// --- thumbnails ---

void PhotoLineItem::setThumbnailScale(double scale)
{
    // A scale below 1, infinite or NaN becomes 1, so the thumbnail's pixel size cannot fall below
    // the 80 x 70 box or overflow through an infinite factor.
    gThumbnailScale.store(std::isfinite(scale) && scale >= 1.0 ? scale : 1.0);
}

double PhotoLineItem::thumbnailScale()
{
    return gThumbnailScale.load();
}

void PhotoLineItem::updateTransitionThumbnail(const QImage& image)
{
    // Fitted to the box first, unlike a picture that comes with the flush notification. A null
    // image clears the thumbnail.
    setImgTransitionThumb(thumbnailsOfImage(image));
}

QImage PhotoLineItem::thumbnailsOfImage(const QImage& image) const
{
    // Text clips are fitted whole, so no words are cut off at the edges; the others fill the box
    // and lose what sticks out.
    return thumbnailOfImage(image, enumPhotoLineType() != kPhotoLineText);
}

QImage PhotoLineItem::thumbnailOfImage(const QImage& image, bool fill)
{
    // Guards the division below; the caller gets a null image.
    if (image.isNull() || image.height() == 0) {
        return {};
    }
    const double a = static_cast<double>(image.width()) / image.height();
    constexpr double kBoxRatio = kThumbWidth / kThumbHeight;
    // The box has a ratio of about 1.143. A 1600 x 900 picture (1.778) that fills gets h = 70 and
    // w = 124.4, cut at the sides; fitted, it gets w = 80 and h = 45. A 500 x 1000 picture (0.5)
    // that fills gets 80 x 160, fitted 35 x 70. A picture with exactly the box's ratio keeps 80 x
    // 70.
    double w = kThumbWidth;
    double h = kThumbHeight;
    // Filling: the side that would fall short sets the size; fitting: the one that would
    // overflow does.
    if ((a > kBoxRatio) == fill && a != kBoxRatio) {
        h = kThumbHeight;
        w = kThumbHeight * a;
    } else if (a != kBoxRatio) {
        w = kThumbWidth;
        h = kThumbWidth / a;
    }
    const double scale = thumbnailScale();
    QImage thumb(
        qRound(kThumbWidth * scale), qRound(kThumbHeight * scale), QImage::Format_ARGB32_Premultiplied);
    // Shows as bars beside a fitted picture, and through the transparent parts of any picture.
    thumb.fill(Qt::black);
    QPainter painter(&thumb);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // From here the drawing is in box units: at scale 2 the image has 160 x 140 pixels, but the
    // target is still reckoned in 80 x 70.
    painter.scale(scale, scale);
    // Centred. The offset is negative on a side that overflows: -22.2 for a width of 124.4, so the
    // same amount is cut left and right.
    const QRectF target((kThumbWidth - w) / 2, (kThumbHeight - h) / 2, w, h);
    // QPainter samples a large picture sparsely: shrink it properly first.
    const QSize pixels(qCeil(w * scale), qCeil(h * scale));
    // Both sides must be more than twice the target. At scale 2 a 4000 x 3000 picture that fills
    // needs 187 x 140 pixels, and 4000 > 374 and 3000 > 280, so it is shrunk first. Rounding the
    // size up keeps the shrunk copy from being enlarged again.
    const bool large = image.width() > 2 * pixels.width() && image.height() > 2 * pixels.height();
    painter.drawImage(
        target, large ? image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : image);
    painter.end();
    // Set after the painting, because QPainter applies an image's pixel ratio itself and the scale
    // above would then count twice. With it, 160 x 140 pixels at scale 2 show as 80 x 70.
    thumb.setDevicePixelRatio(scale);
    return thumb;
}

QImage PhotoLineItem::NSImageFromCIImage(const fm::EffectImage& image)
{
    // An infinite picture has no extent that could be rendered.
    if (image.isNull() || image.isInfinite()) {
        return {};
    }
    const QRectF e = image.extent();
    // Written as a negation so that a NaN side is turned away too. A side of exactly 1 also gives
    // a null image.
    if (!(e.width() > 1) || !(e.height() > 1)) {
        return {};
    }
    return image.render(e);
}

fm::EffectImage PhotoLineItem::precessImage(const fm::EffectImage& image, const QSizeF& size) const
{
    return precessCIImage(image, *oImageCropItem(), size);
}

// --- media files ---

void PhotoLineItem::updateProjectPathAfterIniting(const QString&)
{ }

// Nothing to move at this level; updateProjectPathAfterSaving() hands over the project's new
// folder here.
void PhotoLineItem::rebaseAfterSave(const QString&)
{ }

void PhotoLineItem::takeThumbnailRead(const QImage& thumbnail)
{
    setImgPhotoLineThumb(thumbnail);
    // The thumbnail is stored before the post, so an observer finds it. The block captures
    // nothing, so the clip may be gone by the time it runs; observers get neither a sender nor
    // values and have to look at the clips themselves.
    fm::dispatch::mainQueue([] {
        fm::NotificationCenter::defaultCenter().postNotification(kNotificationClipThumbnailRead, nullptr, {});
    });
}

std::shared_ptr<ClipSaveContext> PhotoLineItem::saveContextOf(fm::ArchiveCoder& coder)
{
    return ClipSaveContext::of(coder);
}

QString PhotoLineItem::originalFileName() const
{
    // The recorded name wins. Without one the name of the first media file serves, and a clip with
    // no media gives an empty string.
    const QString original = strOriginalName_.get();
    if (!original.isEmpty()) {
        return original;
    }
    const QStringList paths = mediaPaths();
    return paths.isEmpty() ? QString() : QFileInfo(paths.front()).fileName();
}

bool PhotoLineItem::saveMediaFile(fm::ArchiveCoder& coder, ClipSaveContext& save, const QString& source,
    const QString& name, const char* what) const
{
    // The file is only taken down here: the save's disk queue puts it in place, and skips
    // it when it is missing (the clip keeps its reference without a file). The window's
    // thread, which archives the clip, looks at no file.
    QString error;
    // False means the save would not take the file. The message then goes both to the log and to
    // the coder, so the code that runs the save can learn of it while the encoding carries on;
    // `what` only labels the message.
    if (save.putFile(source, strProjectPath(), name, &error)) {
        return true;
    }
    const QString message
        = QStringLiteral("\nError In: %1\nItem Copy %2\n%3")
              .arg(QStringLiteral("PhotoLineItem::encodeWithCoder"), QString::fromLatin1(what), error);
    qWarning().noquote() << message;
    coder.recordError(message);
    return false;
}

// --- pictures ---

QImage PhotoLineItem::sourceImageAtTime(double) const
{
    // This class has no picture of its own, so this and the picture getters below answer null.
    // MotionRenderer, for one, gives a null snapshot when it has no picture.
    return {};
}

QImage PhotoLineItem::smallImageAtTime(double) const
{
    return {};
}

fm::EffectImage PhotoLineItem::smallFilterCIImageWith(int32_t, const QSizeF&) const
{
    return {};
}

void PhotoLineItem::prepareSourceMotionPicture(const QSizeF&) const
{ }

fm::EffectImage PhotoLineItem::sourceMotionCIImageAtTime(double, const QSizeF&) const
{
    return {};
}

fm::EffectImage PhotoLineItem::smallMotionCIImageAtTime(double, const QSizeF&) const
{
    return {};
}

fm::EffectImage PhotoLineItem::sourceSlideshowCIImageAtTime(double, const QSizeF&) const
{
    return {};
}

fm::EffectImage PhotoLineItem::smallSlideshowCIImageAtTime(double, const QSizeF&) const
{
    return {};
}

fm::EffectImage PhotoLineItem::filteredPicture(
    const fm::EffectImage& reduced, int32_t quarterTurns, const FilterItem& filter) const
{
    // Turned, then filtered; materialize() comes last, over the whole chain.
    return clip_pipeline::materialize(filterCIImage(rotateCIImage(reduced, quarterTurns), filter));
}

fm::EffectImage PhotoLineItem::motionPicture(const fm::EffectImage& reduced, const FilterItem& filter) const
{
    // The turn comes from the motion settings, whereas slideshowPicture() takes its turn from the
    // crop settings: the two can differ within one clip.
    return filteredPicture(reduced, oMotionStatusItem()->enumRotationDegree(), filter);
}

fm::EffectImage PhotoLineItem::slideshowPicture(
    const fm::EffectImage& reduced, const QSizeF& size, const FilterItem& filter) const
{
    // The order matters: the crop is applied to the turned picture, and the filter runs before the
    // border and backdrop are added, so it does not colour them.
    const auto crop = oImageCropItem();
    const fm::EffectImage turned = rotateCIImage(reduced, crop->enumRotationDegree());
    const fm::EffectImage filtered = filterCIImage(cropCIImage(turned, *crop), filter);
    return clip_pipeline::materialize(standardRatioCIImage(
        filtered, bKeepStandardRatio(), *oBorderItem(), *oBackItem(), clip_pipeline::kStandardRatio, size));
}

std::optional<QSize> PhotoLineItem::reducedPictureSize(const QSize& picture, const QSizeF& size) const
{
    const auto crop = oImageCropItem();
    // The crop's two ratios go in with the picture's size, so a change of crop can change the
    // answer; the quarter turn is not passed on.
    return clip_pipeline::reducedSize(QSizeF(picture), crop->dWidthRatio(), crop->dHeightRatio(), size);
}

// --- archive ---

void PhotoLineItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    // Written but not read back by initWithCoder(), which keeps the kind its class gave it.
    coder.encodeInt(kPhotoLineType, enumPhotoLineType());
    coder.encodeObject(kTransitionItem, oTransitionItem());
    coder.encodeObject(kMotionStatusItem, oMotionStatusItem());
    coder.encodeObject(kMotionItem, oMotionItem());
    coder.encodeObject(kImageCropItem, oImageCropItem());
    coder.encodeObject(kMaskItem, oMaskItem());
    coder.encodeObject(kBorderItem, oBorderItem());
    coder.encodeObject(kBackItem, oBackItem());
    // Left out when empty, so that originalFileName() goes on deriving the name from the media
    // path after a reload.
    if (const QString original = strOriginalName_.get(); !original.isEmpty()) {
        coder.encodeString(kOriginalName, original);
    }
    if (const QStringList kept = keptFiles(); !kept.isEmpty()) {
        const auto save = saveContextOf(coder);
        QStringList names;
        QStringList moved;
        for (const QString& path : kept) {
            QString name = QFileInfo(path).fileName();
            // The prefix is added once: "a.jpg" becomes "Unread-a.jpg" and keeps that name through
            // later saves.
            if (!name.startsWith(kKeptPrefix)) {
                name.prepend(kKeptPrefix);
            }
            // Without a save context, or when the name cannot be claimed, the file is not put, but
            // its name is still listed below. A failed put does not stop the loop either;
            // saveMediaFile() has recorded it on the coder.
            if (save && save->claimName(name)) {
                saveMediaFile(coder, *save, path, name, "KeptFile");
            }
            names << name;
            moved << ClipSaveContext::pathInFolder(strProjectPath(), name);
        }
        // Where the files now are, as the other names are rewritten by a save.
        keptFiles_.set(moved);
        // Only bare names are archived, never paths, so the project folder can be moved.
        coder.encodeValue(kKeptFiles, names);
    }
}

void PhotoLineItem::rebaseKeptFiles(const QString& folder)
{
    // Only the last part of each entry is used, so this works on the bare names initWithCoder()
    // leaves and on full paths from an earlier folder, and running it twice with one folder
    // changes nothing more.
    keptFiles_.update([&](QStringList& kept) {
        for (QString& path : kept) {
            path = ClipSaveContext::pathInFolder(folder, QFileInfo(path).fileName());
        }
    });
}

void PhotoLineItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    // "BPI_PhotoLineType" is written for other readers; the kind is the class's own, so a
    // damaged archive cannot make a video clip answer as a photo.
    oTransitionItem_.set(decodeOrDefault<TransitionItem>(coder, kTransitionItem));
    // The decoding constructor left the settings null, so every one must be set here before any
    // other method uses the clip; a setting added to the class needs its line here as well as in
    // encodeWithCoder().
    oMotionStatusItem_.set(decodeOrDefault<MotionStatusItem>(coder, kMotionStatusItem));
    oMotionItem_.set(decodeOrDefault<MotionItem>(coder, kMotionItem));
    oImageCropItem_.set(decodeOrDefault<ImageCropItem>(coder, kImageCropItem));
    oMaskItem_.set(decodeOrDefault<MaskItem>(coder, kMaskItem));
    oBorderItem_.set(decodeOrDefault<PhotoBorderItem>(coder, kBorderItem));
    oBackItem_.set(decodeOrDefault<PhotoBackItem>(coder, kBackItem));
    strOriginalName_.set(coder.decodeString(kOriginalName));
    QStringList kept;
    for (const QVariant& name : coder.decodeValue(kKeptFiles).toList()) {
        // The stored text is reduced to a plain file name, and an entry that yields none is
        // dropped, so a kept file is looked for only by name within the project folder.
        if (const QString plain = ClipSaveContext::plainFileName(name.toString()); !plain.isEmpty()) {
            kept << plain;
        }
    }
    // Bare names for now: they are no usable paths until rebaseKeptFiles() has joined them to a
    // folder.
    keptFiles_.set(kept);
}

// --- settings setters: a null object would come back as a crash in a renderer ---

void PhotoLineItem::setOTransitionItem(std::shared_ptr<TransitionItem> v)
{
    // Null puts the setting back to its defaults, here and in the setters below. The object itself
    // is replaced, so code still holding the earlier pointer would go on changing settings the
    // clip no longer uses.
    oTransitionItem_.set(orDefault(std::move(v)));
}

void PhotoLineItem::setOMotionStatusItem(std::shared_ptr<MotionStatusItem> v)
{
    oMotionStatusItem_.set(orDefault(std::move(v)));
}

void PhotoLineItem::setOMotionItem(std::shared_ptr<MotionItem> v)
{
    oMotionItem_.set(orDefault(std::move(v)));
}

void PhotoLineItem::setOImageCropItem(std::shared_ptr<ImageCropItem> v)
{
    oImageCropItem_.set(orDefault(std::move(v)));
}

void PhotoLineItem::setOMaskItem(std::shared_ptr<MaskItem> v)
{
    oMaskItem_.set(orDefault(std::move(v)));
}

void PhotoLineItem::setOBorderItem(std::shared_ptr<PhotoBorderItem> v)
{
    oBorderItem_.set(orDefault(std::move(v)));
}

void PhotoLineItem::setOBackItem(std::shared_ptr<PhotoBackItem> v)
{
    oBackItem_.set(orDefault(std::move(v)));
}
