/*
 * Turns one menu element into a picture, and its fields into archive entries and back. A request
 * for a picture passes imageAtTime, which screens the element with isValid and then chooses the
 * source by type. Buttons and texts hand over a finished image, while a title slot is painted in
 * layers by titleSlotImage. Loading and copying both end by pointing the text source at the
 * element that now holds it.
 */
#include "QuorvinDVDMake/DVDMenuItem.h"

#include "QuorvinDVDMake/DVDMenu.h"
#include "QuorvinDVDMake/DVDMenuTypes.h"
#include "QuorvinMedia/core/lm_geometry_text.h"

#include <QPainter>

namespace {

// Title pictures are clipped this far inside their slot, so the frame covers their edge.
constexpr double kTitleClipInset = 5;

// One key stores both kinds of target. The getter tries the page first and falls back to the
// title; the setter tells them apart by dynamic cast. A value of another type, or an object that
// is neither, answers false and leaves the jump as it was.
fm::KeyValueEntry<DVDMenuItem> jumpKey()
{
    return {QStringLiteral("jump"),
        [](const DVDMenuItem& item) {
            const DVDJump jump = item.jump();
            if (auto page = jump.menu()) {
                return QVariant::fromValue(fm::ArchivablePtr(page));
            }
            return dvd::coding::toVariant(jump.title());
        },
        [](DVDMenuItem& item, const QVariant& value) {
            // Nil is a legal value: it clears the jump and counts as read.
            if (fm::isNilValue(value)) {
                item.setJump({});
                return true;
            }
            if (value.metaType() != QMetaType::fromType<fm::ArchivablePtr>()) {
                return false;
            }
            const fm::ArchivablePtr object = value.value<fm::ArchivablePtr>();
            if (auto page = std::dynamic_pointer_cast<DVDMenu>(object)) {
                item.setJump(DVDJump::toMenu(page));
                return true;
            }
            if (auto title = std::dynamic_pointer_cast<DVDTitleSource>(object)) {
                item.setJump(DVDJump::toTitle(title));
                return true;
            }
            return false;
        }};
}

} // namespace

const fm::KeyValueTable<DVDMenuItem>& DVDMenuItem::keyValueTable()
{
    using I = DVDMenuItem;
    // Built on the first call and shared by all elements afterwards.
    static const fm::KeyValueTable<I> table {
        dvd::coding::key("frameObject", &I::frameObject, &I::setFrameObject),
        jumpKey(),
        dvd::coding::key("type", &I::type, &I::setType),
        dvd::coding::key("disabled", &I::disabled, &I::setDisabled),
        dvd::coding::key("frameResource", &I::frameResource, &I::setFrameResource),
        dvd::coding::key("buttonResource", &I::buttonResource, &I::setButtonResource),
        dvd::coding::key("textSource", &I::textSource, &I::setTextSource),
    };
    return table;
}

QString DVDMenuItem::frameObject() const
{
    return lm::stringFromRect(frame());
}

void DVDMenuItem::setFrameObject(const QString& text)
{
    setFrame(lm::rectFromString(text));
}

bool DVDMenuItem::isValid() const
{
    if (disabled()) {
        return false;
    }
    // Title text gets no exemption here: like a slot or a button it needs a jump, and only plain
    // text passes without one.
    return type() == DVDMenuItemTypeText || !jump().isNull();
}

QImage DVDMenuItem::imageAtTime(int64_t t) const
{
    // The menu thumbnail time lets disabled and unlinked elements through, so a template page can
    // show its empty slots. At other times they give a null image, which the page drawing skips.
    if (!isValid() && t != dvd::kMenuThumbnailTime) {
        return {};
    }
    switch (type()) {
    case DVDMenuItemTypeButton: {
        const auto button = buttonResource();
        return button ? button->image() : QImage();
    }
    case DVDMenuItemTypeText:
    case DVDMenuItemTypeTitleText: {
        const auto source = textSource();
        return source ? source->textSourceImage() : QImage();
    }
    case DVDMenuItemTypeTitleFrame:
        return titleSlotImage(t);
    default:
        return {};
    }
}

QImage DVDMenuItem::thumbnailImage() const
{
    return imageAtTime(dvd::kThumbnailTime);
}

QSize DVDMenuItem::titleSlotPixels() const
{
    const QRectF f = frame();
    // A slot larger than any page (a damaged project or template) is not drawn.
    if (f.width() > dvd::kMaxPageSide || f.height() > dvd::kMaxPageSide) {
        return {};
    }
    // Sizes round to the nearest pixel: 120.5 by 90.4 gives 121 by 90, while a width of 0.4 rounds
    // to 0 and makes the slot empty.
    const QSize size(qRound(f.width()), qRound(f.height()));
    return size.width() > 0 && size.height() > 0 ? size : QSize();
}

QImage DVDMenuItem::titleSlotImage(int64_t t) const
{
    const QSize size = titleSlotPixels();
    if (size.isEmpty()) {
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF whole(QPointF(0, 0), QSizeF(size));
    const auto resource = frameResource();
    const QImage framePicture = resource ? resource->frameImage() : QImage();

    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Layers go from back to front: black ground, title picture, mask, frame. The menu thumbnail
    // time skips the first three and shows the bare frame.
    if (t != dvd::kMenuThumbnailTime) {
        const auto title = jump().title();
        // Without a title this is false, so a slot that leads to a page comes out as a transparent
        // image of full size, not a null one.
        const bool useFrame = title && title->useVideoFrame();
        const QRectF clip
            = whole.adjusted(kTitleClipInset, kTitleClipInset, -kTitleClipInset, -kTitleClipInset);
        // A slot 10 pixels wide or less has no room left after the inset on both sides (10 - 5 - 5
        // = 0), so the title is not asked to draw.
        if (clip.isValid()) {
            painter.save();
            if (useFrame) {
                // Black shows wherever the title leaves part of the framed area unpainted; an
                // unframed title keeps those parts transparent.
                painter.fillRect(clip, Qt::black);
            }
            painter.setClipRect(clip);
            if (title) {
                title->fillImageAtTime(t, painter);
            }
            painter.restore();
        }
        if (!useFrame) {
            // The bare title picture: no mask, no frame.
            return image;
        }
        const QImage mask = resource ? resource->maskImage() : QImage();
        if (!mask.isNull()) {
            // This mode erases by the mask's alpha: opaque mask pixels clear the picture,
            // transparent ones leave it alone. The normal mode must come back before the frame is
            // drawn, or the frame would erase as well.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            painter.drawImage(whole, mask);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    if (!framePicture.isNull()) {
        painter.drawImage(whole, framePicture);
    }
    painter.end();
    return image;
}

std::shared_ptr<DVDMenuItem> DVDMenuItem::copyItem() const
{
    auto copy = std::make_shared<DVDMenuItem>();
    copy->setFrame(frame());
    copy->setJump(jump());
    copy->setType(type());
    copy->setDisabled(disabled());
    copy->setFrameResource(frameResource());
    copy->setButtonResource(buttonResource());
    if (const auto source = textSource()) {
        auto sourceCopy = source->copyTextResource();
        if (sourceCopy) {
            // The source gets a plain pointer to the copy, which owns it. Handing over the
            // original's source instead would leave two elements sharing one back pointer.
            sourceCopy->setMenuItem(copy.get());
        }
        copy->setTextSource(sourceCopy);
    }
    return copy;
}

// The back pointer is not among the archived keys, so it is set here, after the base class has
// read the fields; before that there is no text source to tell.
void DVDMenuItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    CodingBase::initWithCoder(coder);
    if (const auto source = textSource()) {
        source->setMenuItem(this);
    }
}
