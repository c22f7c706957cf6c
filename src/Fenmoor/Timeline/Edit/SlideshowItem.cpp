/*
 * Saves and restores a slideshow block's settings, and packs its two composition names into the
 * maps that describe them for rendering. Both maps come from one helper and differ only in type
 * string and name. Encoding and decoding share one set of key constants, so a value comes back
 * only while both sides use the same key. Encoding goes through the getters, while decoding stores
 * straight into the members and passes each number through a range from fm::bounds.
 */
#include "Fenmoor/Timeline/Edit/SlideshowItem.h"

#include "Fenmoor/Timeline/Common/ModelCoding.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

namespace {

// These strings are the stored format: changing one makes that value read as missing in existing
// projects. Constant and accessor names differ in places, as kBestDuration holds
// dStandardDuration.
const QString kSlideName = QStringLiteral("SI_SlideName");
const QString kIndexName = QStringLiteral("SI_IndexName");
const QString kSlideDuration = QStringLiteral("SI_SlideDuration");
const QString kBestDuration = QStringLiteral("SI_BestDuration");
const QString kMaxDuration = QStringLiteral("SI_MaxDuration");
const QString kFirstRatio = QStringLiteral("SI_FirstRatio");
const QString kLastRatio = QStringLiteral("SI_LastRatio");
const QString kVideoStartRatio = QStringLiteral("SI_VideoStartRatio");
const QString kBorderEnable = QStringLiteral("SI_BorderEnable");
const QString kBorderColor = QStringLiteral("SI_BorderColor");
const QString kBorderRatio = QStringLiteral("SI_BorderRatio");

QVariantMap renderInfo(const QString& type, const QString& name)
{
    QVariantMap info {{QStringLiteral("QuartzType"), type}};
    // Only a null name leaves the entry out; an empty but non-null string is still inserted.
    if (!name.isNull()) {
        info.insert(QStringLiteral("QuartzName"), name);
    }
    return info;
}

} // namespace

// Starts the numbers at zero in place of the header's defaults such as 5.0 and 20.0. The names,
// the border switch and the border colour keep their header initialisers.
SlideshowItem::SlideshowItem(fm::ArchiveDecoding)
    : dDuartion_(0.0)
    , dStandardDuration_(0.0)
    , dMaxDuration_(0.0)
    , dFirstRatio_(0.0)
    , dLastRatio_(0.0)
    , dVideoStartRatio_(0.0)
    , dBorderRatio_(0.0)
{ }

QVariantMap SlideshowItem::slideshowRenderInfoDic() const
{
    return renderInfo(QStringLiteral("QuartzType_Slideshow"), strSlideshowName());
}

QVariantMap SlideshowItem::validIndexsRenderInfoDic() const
{
    return renderInfo(QStringLiteral("QuartzType_Indexs"), strValidIndexsName());
}

void SlideshowItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    model_coding::encodeStringIfSet(coder, kSlideName, strSlideshowName());
    model_coding::encodeStringIfSet(coder, kIndexName, strValidIndexsName());
    coder.encodeDouble(kSlideDuration, dDuration());
    coder.encodeDouble(kBestDuration, dStandardDuration());
    coder.encodeDouble(kMaxDuration, dMaxDuration());
    coder.encodeDouble(kFirstRatio, dFirstRatio());
    coder.encodeDouble(kLastRatio, dLastRatio());
    coder.encodeDouble(kVideoStartRatio, dVideoStartRatio());
    coder.encodeBool(kBorderEnable, bBorderEnable());
    coder.encodeColor(kBorderColor, clBorderColor());
    coder.encodeDouble(kBorderRatio, dBorderRatio());
}

void SlideshowItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    namespace bounds = fm::bounds;
    strSlideshowName_.set(coder.decodeString(kSlideName));
    strValidIndexsName_.set(coder.decodeString(kIndexName));
    // The slot lengths divide one another (the slot's share of the template's own). A
    // slot is as long as the slideshow panel's slider goes.
    dDuartion_ = bounds::decode(coder, kSlideDuration, bounds::kStillDuration, 0.0, 5.0);
    dStandardDuration_ = bounds::decode(coder, kBestDuration, bounds::kDuration, 0.0, 5.0);
    dMaxDuration_ = bounds::decode(coder, kMaxDuration, bounds::kStillDuration, 0.0, bounds::kLongestStill);
    dFirstRatio_ = bounds::decode(coder, kFirstRatio, bounds::kSlotFactor, 0.0, 1.0);
    dLastRatio_ = bounds::decode(coder, kLastRatio, bounds::kSlotFactor, 0.0, 1.0);
    dVideoStartRatio_ = bounds::decode(coder, kVideoStartRatio, bounds::kFraction, 0.0, 0.5);
    bBorderEnable_ = coder.decodeBool(kBorderEnable, false);
    clBorderColor_.set(model_coding::decodeColorOr(coder, kBorderColor, Qt::white));
    // A new item starts at 0.5, but a project without this key gets 1.0; making the two equal
    // would change how old projects draw.
    dBorderRatio_ = bounds::decode(coder, kBorderRatio, bounds::kBorderRatio, 1.0, 0.5);
}
