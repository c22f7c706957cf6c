#pragma once
// PhotoLineItemText: a text card on the photo/video track: the text drawn on black with
// its own font, size and colour (a TextItem, font size 25 for a new card), at most 20 s
// long. Its pictures are the text drawn at the font size times 10 (source, for export)
// or times 1 (small); it answers none of the pipeline requests, so the renderers get no
// picture from it.
//
// Archive: the base keys, then "TextItem"; a missing text item is made fresh. No media
// files. The thumbnail is made again after reading.
//
// Threads, ownership: as PhotoLineItem. Failure: a text whose picture would be narrower
// or lower than 1 pixel gives no picture and no thumbnail. A picture is at most 8192
// pixels a side and 32 million in all: a larger one (a font size from a damaged project)
// is drawn with the font made small enough to fit, and a text that would not fit even at
// one pixel gives no picture.

#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Edit/TextItem.h"

class PhotoLineItemText : public PhotoLineItem {
    FM_ARCHIVABLE_CLASS(PhotoLineItemText)
public:
    explicit PhotoLineItemText(const QString& text);
    explicit PhotoLineItemText(fm::ArchiveDecoding);
    ~PhotoLineItemText() override;

    // The text at the font size times `ratio`, on black, one pixel wider and higher than
    // it measures; the font is made smaller where that would pass the bounds above.
    QImage textImageOfResizeRatio(double ratio) const;

    QImage sourceImageAtTime(double seconds) const override;
    QImage smallImageAtTime(double seconds) const override;
    QImage smallFilterImageWith(int32_t quarterTurns) const;
    QImage sourceMotionImageAtTime(double seconds) const;
    QImage smallMotionImageAtTime(double seconds) const;
    void updateTextThumb();
    // The text-card motions, for the motion and the pan-and-zoom items.
    void makeMotionUpToDown();
    void makeMotionDownToUp();

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    std::shared_ptr<TextItem> oTextItem() const { return oTextItem_.get(); }
    void setOTextItem(std::shared_ptr<TextItem> v);

private:
    fm::Guarded<std::shared_ptr<TextItem>> oTextItem_;
};
FM_REGISTER_ARCHIVABLE(PhotoLineItemText)
