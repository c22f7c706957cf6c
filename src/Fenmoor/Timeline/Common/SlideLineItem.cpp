/*
 * Holds the settings, clips and transition thumbnail of one slideshow block, and works out its
 * length from them. updateTheInfoDic writes a chosen template into the settings objects, and
 * syncBorderAndBack then carries the border and back settings on to the clips, which have items of
 * their own. The duration and ratio methods compute from the current settings at each call, so
 * nothing has to be refreshed after a change. Archiving covers the settings and the thumbnail, and
 * reading goes through the same setters as editing.
 */
#include "Fenmoor/Timeline/Common/SlideLineItem.h"

#include "Fenmoor/Timeline/Common/EditorServices.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

// These strings are the keys inside saved archives, shared by encodeWithCoder and initWithCoder.
// If one is changed, the object stored under the old key is no longer found, and a default takes
// its place.
const QString kTransitionThumb = QStringLiteral("SLI_TransitionThumb");
const QString kSlideshowItem = QStringLiteral("SLI_SlideshowItem");
const QString kTransitionItem = QStringLiteral("SLI_TransitionItem");
const QString kSlideshowBGItem = QStringLiteral("SLI_SlideshowBGItem");

const QString kQuartzType = QStringLiteral("QuartzType");
const QString kQuartzTypeSlideshow = QStringLiteral("QuartzType_Slideshow");
const QString kQuartzTypeTransition = QStringLiteral("QuartzType_Transition");
const QString kQuartzName = QStringLiteral("QuartzName");
const QString kQuartzIndex = QStringLiteral("QuartzIndex");
const QString kNormalDuration = QStringLiteral("NormalDuration");
const QString kFirstRatio = QStringLiteral("FirstRatio");
const QString kLastRatio = QStringLiteral("LastRatio");
const QString kVideoStartRatio = QStringLiteral("VideoStartRatio");
const QString kPhotoBorder = QStringLiteral("PhotoBorder");
const QString kPhotoBack = QStringLiteral("PhotoBack");
const QString kBestDuration = QStringLiteral("BestDuration");

// Keeps the settings pointers from ever being set to null through the setters. The rest of the
// class relies on it: the methods below dereference the getters' results without a check.
template <class T> std::shared_ptr<T> orDefault(std::shared_ptr<T> object)
{
    return object ? std::move(object) : std::make_shared<T>();
}

} // namespace

SlideLineItem::SlideLineItem()
    : oSlideshowItem_(std::make_shared<SlideshowItem>())
    , oTransitionItem_(std::make_shared<TransitionItem>())
    , oSlideshowBGItem_(std::make_shared<SlideshowBGItem>())
{
    // The callback holds a bare `this`, so the registration must not outlive the object; the token
    // member ties the two together.
    thumbnailObserver_
        = fm::NotificationCenter::defaultCenter().addObserver(kNotificationFlushTransitionThumbnails, nullptr,
            [this](const fm::Notification& n) { didUpdateTransitionThumbnail(n); });
}

// Read from an archive: the observer and the empty list from the start; initWithCoder
// replaces the settings.
SlideLineItem::SlideLineItem(fm::ArchiveDecoding)
    : SlideLineItem()
{ }

SlideLineItem::~SlideLineItem() = default;

void SlideLineItem::setOSlideshowItem(std::shared_ptr<SlideshowItem> v)
{
    oSlideshowItem_.set(orDefault(std::move(v)));
}

void SlideLineItem::setOTransitionItem(std::shared_ptr<TransitionItem> v)
{
    oTransitionItem_.set(orDefault(std::move(v)));
}

void SlideLineItem::setOSlideshowBGItem(std::shared_ptr<SlideshowBGItem> v)
{
    oSlideshowBGItem_.set(orDefault(std::move(v)));
}

void SlideLineItem::addPhotoLineItem(std::shared_ptr<PhotoLineItem> clip)
{
    // slideshowDuration and syncBorderAndBack dereference every clip in the list, so a null one is
    // not let in here.
    if (!clip) {
        return;
    }
    // The new clip goes last, so from two clips on its slot takes the last ratio and the former
    // last one becomes a middle slot. Its border and back are not set here; syncBorderAndBack does
    // that.
    mtAryPhotoLineItems_.update([&](ClipList& clips) { clips.push_back(std::move(clip)); });
}

void SlideLineItem::updateProjectPathAfterIniting(const QString& folder)
{
    oSlideshowBGItem()->updateProjectPathAfterIniting(folder);
}

bool SlideLineItem::canAcceptInfoDic(const QVariantMap& info) const
{
    const QString type = info.value(kQuartzType).toString();
    return type == kQuartzTypeSlideshow || type == kQuartzTypeTransition;
}

void SlideLineItem::updateTheInfoDic(const QVariantMap& info)
{
    // Any type other than the two that canAcceptInfoDic names falls through both branches and
    // changes nothing.
    const QString type = info.value(kQuartzType).toString();
    if (type == kQuartzTypeSlideshow) {
        const auto slideshow = oSlideshowItem();
        slideshow->setStrSlideshowName(info.value(kQuartzName).toString());
        slideshow->setStrValidIndexsName(info.value(kQuartzIndex).toString());
        // A template made by hand may ask for any slot; the block takes it within what
        // the slideshow panel makes, as a project reads it back.
        const double asked = info.value(kNormalDuration).toDouble();
        // std::clamp would hand a NaN straight through, since every comparison with it is false,
        // so finiteness is tested first. An infinite value also ends at the lower bound, not the
        // upper one.
        const double normal = std::isfinite(asked)
            ? std::clamp(asked, fm::bounds::kStillDuration.lo, fm::bounds::kStillDuration.hi)
            : fm::bounds::kStillDuration.lo;
        // Both durations get the same value, so slideshowMetaRatio starts at 1 for a new template
        // and moves away from it only when the slot duration is changed afterwards.
        slideshow->setDDuration(normal);
        slideshow->setDStandardDuration(normal);
        slideshow->setDFirstRatio(info.value(kFirstRatio).toDouble());
        slideshow->setDLastRatio(info.value(kLastRatio).toDouble());
        slideshow->setDVideoStartRatio(info.value(kVideoStartRatio).toDouble());
        slideshow->setBBorderEnable(info.value(kPhotoBorder).toBool());
        oSlideshowBGItem()->setBBackEnable(info.value(kPhotoBack).toBool());
        // Has to come after both enable flags are set: the clips are synchronised from the
        // settings as they stand at the call.
        syncBorderAndBack();
    } else if (type == kQuartzTypeTransition) {
        const auto transition = oTransitionItem();
        transition->setStrTransitionName(info.value(kQuartzName).toString());
        transition->takeTemplateDuration(info.value(kBestDuration).toDouble());
        // Taking a transition template also switches the transition on, so its duration counts in
        // renderDuration from here.
        transition->setBBeUsed(true);
    }
}

bool SlideLineItem::canAcceptPhotoLineItem(const PhotoLineItem& item) const
{
    // typeid looks at the object's run-time class, so a text card is recognised behind a
    // PhotoLineItem reference. The match is exact: a class derived from PhotoLineItemText would be
    // accepted.
    return typeid(item) != typeid(PhotoLineItemText);
}

QString SlideLineItem::slideshowName() const
{
    return oSlideshowItem()->strSlideshowName();
}

bool SlideLineItem::isTransitionUsed() const
{
    return oTransitionItem()->bBeUsed();
}

void SlideLineItem::useTransitionOrNot(bool used)
{
    oTransitionItem()->setBBeUsed(used);
}

QVariantMap SlideLineItem::transitionRenderInfoDic() const
{
    return {{kQuartzType, kQuartzTypeTransition}, {kQuartzName, oTransitionItem()->strTransitionName()}};
}

double SlideLineItem::transitionDuration() const
{
    // The pointer is fetched once, so the flag and the duration come from the same item even if
    // another is set meanwhile.
    const auto transition = oTransitionItem();
    return transition->bBeUsed() ? transition->dDuration() : 0.0;
}

// Works on one snapshot of the list, so the slots and the video lengths are summed over the same
// clips. With d = 4, first ratio 1.5, last ratio 0.5 and three clips, the slots are 6 + 4 + 2 = 12
// s; if one clip is a 10 s video the block lasts 22 s. An empty block gives 0.
double SlideLineItem::slideshowDuration() const
{
    const ClipList clips = mtAryPhotoLineItems();
    const auto slideshow = oSlideshowItem();
    const double d = slideshow->dDuration();
    const double first = slideshow->dFirstRatio();
    const double last = slideshow->dLastRatio();
    const size_t n = clips.size();
    double total = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // Tested before the last slot, so a single clip, both first and last, takes the first
        // ratio alone.
        if (i == 0) {
            total += first * d;
        } else if (i == n - 1) {
            total += last * d;
        } else {
            total += d;
        }
    }
    for (const auto& clip : clips) {
        total += clip->videoLength();
    }
    return total;
}

double SlideLineItem::slideshowMetaDuration() const
{
    return oSlideshowItem()->dDuration();
}

double SlideLineItem::slideshowMetaRatio() const
{
    const auto slideshow = oSlideshowItem();
    // A 6 s slot over a standard 3 s gives 2. A standard duration of 0 gives infinity, or NaN for
    // 0 / 0, and both become 1.
    const double ratio = slideshow->dDuration() / slideshow->dStandardDuration();
    return std::isfinite(ratio) ? ratio : 1.0;
}

double SlideLineItem::slideshowFirstRatio() const
{
    return oSlideshowItem()->dFirstRatio();
}

double SlideLineItem::slideshowLastRatio() const
{
    return oSlideshowItem()->dLastRatio();
}

double SlideLineItem::slideshowVideoStartRatio() const
{
    return oSlideshowItem()->dVideoStartRatio();
}

void SlideLineItem::syncBorderAndBack()
{
    const auto slideshow = oSlideshowItem();
    const auto background = oSlideshowBGItem();
    // One border and one back are built before the loop and serve for every clip. Only clips in
    // the list now are reached, so the call is needed again after clips are added or the settings
    // change.
    const auto border = PhotoBorderItem::photoBorderOf(
        slideshow->bBorderEnable(), slideshow->clBorderColor(), slideshow->dBorderRatio());
    const auto back = PhotoBackItem::photoBackOf(background->bBackEnable(), background->clBackColor());
    for (const auto& clip : mtAryPhotoLineItems()) {
        clip->oBorderItem()->synchronize(*border);
        clip->oBackItem()->synchronize(*back);
    }
}

void SlideLineItem::updateTransitionThumbnail(const QImage& image)
{
    // The picture given here is reduced first, whereas didUpdateTransitionThumbnail stores the
    // broadcast image as it comes.
    setImgTransitionThumb(thumbnailsOfImage(image));
}

QImage SlideLineItem::thumbnailsOfImage(const QImage& image) const
{
    return PhotoLineItem::thumbnailOfImage(image, true);
}

void SlideLineItem::didUpdateTransitionThumbnail(const fm::Notification& notification)
{
    // A notification without the key, or with something that is not an image, yields a null
    // QImage, and the thumbnail already held is kept.
    const QImage thumbnail = notification.userInfo.value(kKeyTransitionThumbnail).value<QImage>();
    if (!thumbnail.isNull()) {
        setImgTransitionThumb(thumbnail);
    }
}

void SlideLineItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    coder.encodeImage(kTransitionThumb, imgTransitionThumb());
    coder.encodeObject(kSlideshowItem, oSlideshowItem());
    coder.encodeObject(kTransitionItem, oTransitionItem());
    coder.encodeObject(kSlideshowBGItem, oSlideshowBGItem());
}

void SlideLineItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    // The block's values brought back (its slides', its transition's, its background's)
    // wait on it for the opening to name it.
    fm::bounds::BoundsNotes own;
    setImgTransitionThumb(coder.decodeImage(kTransitionThumb));
    // An object the archive lacks comes back null, and the setter puts a default one in its place.
    setOSlideshowItem(coder.decodeObjectOf<SlideshowItem>(kSlideshowItem));
    setOTransitionItem(coder.decodeObjectOf<TransitionItem>(kTransitionItem));
    setOSlideshowBGItem(coder.decodeObjectOf<SlideshowBGItem>(kSlideshowBGItem));
    // Read only after the last decode, so that the notes from all three settings objects are
    // included.
    valuesOnRead_.set(own.notes());
}
