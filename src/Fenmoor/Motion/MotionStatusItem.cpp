/*
 * Holds where a pan and zoom starts and ends, and fills the two states from a motion entry, a
 * reset, a text-card preset or an archive. Each state is replaced as one value, start before end,
 * so a reader on another thread can meet the new start with the old end. Reading an archive also
 * brings the older zoom order into the current one.
 */
#include "Fenmoor/Motion/MotionStatusItem.h"

#include "Fenmoor/Timeline/Common/ModelCoding.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

#include <cmath>

namespace {

// The two WidthRatio keys hold the zooms. Which of them belongs to the start depends on the
// archive's version, see initWithCoder.
const QString kVersion = QStringLiteral("MSI_Version");
const QString kStartX = QStringLiteral("MSI_StartXRatio");
const QString kStartY = QStringLiteral("MSI_StartYRatio");
const QString kStartZoom = QStringLiteral("MSI_StartWidthRatio");
const QString kEndX = QStringLiteral("MSI_EndXRatio");
const QString kEndY = QStringLiteral("MSI_EndYRatio");
const QString kEndZoom = QStringLiteral("MSI_EndWidthRatio");
const QString kRotation = QStringLiteral("MSI_RotationDegree");
const QString kSmall = QStringLiteral("MSI_Small");

constexpr int64_t kCurrentVersion = 1;
// In half-heights, with the picture's edge at 1. A frame as high as the picture, centred at 1.95,
// spans 0.95 to 2.95, so only a strip of 0.05 half-heights still shows the picture.
constexpr double kTextScrollY = 1.95;

double numberOf(const QVariantMap& info, const QString& key)
{
    const double v = info.value(key).toDouble();
    return std::isfinite(v) ? v : 0.0;
}

// A missing "Zoom" gives 0 here, not the 1 of a default state.
_MotionStatus_ statusFromInfo(const QVariantMap& info)
{
    return {numberOf(info, QStringLiteral("X")), numberOf(info, QStringLiteral("Y")),
        numberOf(info, QStringLiteral("Zoom"))};
}

} // namespace

MotionStatusItem::MotionStatusItem() = default;

// Overrides the members' own defaults of zoom 1 and bSmall true, so the item is blank until
// initWithCoder fills it.
MotionStatusItem::MotionStatusItem(fm::ArchiveDecoding)
    : sMotionStatusStart_(_MotionStatus_ {0, 0, 0})
    , sMotionStatusEnd_(_MotionStatus_ {0, 0, 0})
    , bSmall_(false)
{ }

void MotionStatusItem::updateWithStartInfo(const QVariantMap& startInfo, const QVariantMap& endInfo)
{
    sMotionStatusStart_.set(statusFromInfo(startInfo));
    sMotionStatusEnd_.set(statusFromInfo(endInfo));
}

void MotionStatusItem::standardize()
{
    sMotionStatusStart_.set(_MotionStatus_ {});
    sMotionStatusEnd_.set(_MotionStatus_ {});
    enumRotationDegree_ = 0;
}

// The frame travels down across the picture, so in the output the picture itself appears to move
// up.
void MotionStatusItem::makeMotionUpToDown()
{
    sMotionStatusStart_.set(_MotionStatus_ {0, kTextScrollY, 1});
    sMotionStatusEnd_.set(_MotionStatus_ {0, -kTextScrollY, 1});
}

void MotionStatusItem::makeMotionDownToUp()
{
    sMotionStatusStart_.set(_MotionStatus_ {0, -kTextScrollY, 1});
    sMotionStatusEnd_.set(_MotionStatus_ {0, kTextScrollY, 1});
}

void MotionStatusItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    // Each state is fetched once, so its three numbers belong together even if it is replaced
    // meanwhile.
    const _MotionStatus_ start = sMotionStatusStart();
    const _MotionStatus_ end = sMotionStatusEnd();
    coder.encodeInt(kVersion, kCurrentVersion);
    coder.encodeDouble(kStartX, start.dXRatio);
    coder.encodeDouble(kStartY, start.dYRatio);
    coder.encodeDouble(kStartZoom, start.dZoomRatio);
    coder.encodeDouble(kEndX, end.dXRatio);
    coder.encodeDouble(kEndY, end.dYRatio);
    coder.encodeDouble(kEndZoom, end.dZoomRatio);
    model_coding::encodeUInt32(coder, kRotation, enumRotationDegree());
    coder.encodeBool(kSmall, bSmall());
}

void MotionStatusItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    namespace bounds = fm::bounds;
    // The last two arguments are the values for a missing key and for a damaged number: a missing
    // zoom reads 0, a damaged one 1.
    const auto zoom
        = [&coder](const QString& key) { return bounds::decode(coder, key, bounds::kZoom, 0.0, 1.0); };
    const auto centre
        = [&coder](const QString& key) { return bounds::decode(coder, key, bounds::kCentre, 0.0, 0.0); };
    // Layouts before version 1 kept the end zoom under the start key and the other way
    // round; x and y were always in place.
    const bool swapped = coder.decodeInt(kVersion) != kCurrentVersion;
    // For an archive without version 1 that has 2 under the start key and 1 under the end key, the
    // start zoom is 1 and the end zoom 2.
    const double startZoom = zoom(swapped ? kEndZoom : kStartZoom);
    const double endZoom = zoom(swapped ? kStartZoom : kEndZoom);
    sMotionStatusStart_.set(_MotionStatus_ {centre(kStartX), centre(kStartY), startZoom});
    sMotionStatusEnd_.set(_MotionStatus_ {centre(kEndX), centre(kEndY), endZoom});
    enumRotationDegree_ = bounds::quarterTurns(model_coding::decodeUInt32(coder, kRotation), kRotation);
    bSmall_ = coder.decodeBool(kSmall, true);
    // The zooms are now in current order whatever the archive's version was, so the item counts as
    // version 1.
    iVersion_ = kCurrentVersion;
}
