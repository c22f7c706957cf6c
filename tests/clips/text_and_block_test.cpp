// The text clip and the slideshow-template block: positions, templates, durations,
// border and back for every clip, and their archives.

#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "model/model_archive_support.h"

#include <gtest/gtest.h>

namespace {

// A clip that stands for a video of a given length inside a block.
class LongClip : public PhotoLineItemImage {
public:
    explicit LongClip(double length)
        : PhotoLineItemImage("/nonexistent/v.jpg", "/nonexistent/v.jpg")
        , length_(length)
    { }
    // The block's durations depend on this value. 0 stands for a still photo, and a positive
    // length lengthens the clip's share of the show.
    double videoLength() const override { return length_; }

private:
    double length_;
};

// Each call makes a new clip, so a list built from several calls holds distinct objects whose
// settings can be compared.
std::shared_ptr<PhotoLineItem> photo(double videoLength = 0.0)
{
    return std::make_shared<LongClip>(videoLength);
}

// With this theme the first clip lasts 1.5 x 4 = 6 s and the last 0.5 x 4 = 2 s. The border is on
// and the back off, so a mix-up of the two switches would show.
const QVariantMap kTheme {{"QuartzType", "QuartzType_Slideshow"}, {"QuartzName", "Album"},
    {"QuartzIndex", "AlbumIndex"}, {"NormalDuration", 4.0}, {"FirstRatio", 1.5}, {"LastRatio", 0.5},
    {"VideoStartRatio", 0.25}, {"PhotoBorder", true}, {"PhotoBack", false}};

} // namespace

TEST(TextLineItem, PositionsTemplatesAndDuration)
{
    auto text = TextLineItem::itemWithText("Hello");
    EXPECT_EQ(text->textContent(), "Hello");
    EXPECT_DOUBLE_EQ(text->dPositionX(), 0.5);
    EXPECT_DOUBLE_EQ(text->dPositionY(), 0.5);

    struct Case {
        QVariantMap info;
        bool accepted;
    };
    // The type decides: a subtitle's is refused, and so is a dictionary that has a name but no
    // type.
    for (const Case& c : {Case {{{"QuartzType", "QuartzType_Text"}}, true},
             Case {{{"QuartzType", "QuartzType_Subtitle"}}, false}, Case {{{"QuartzName", "Rise"}}, false}}) {
        EXPECT_EQ(text->canAcceptInfoDic(c.info), c.accepted);
    }

    text->setRenderDuration(7.25);
    // Taking a template resets the move-in time, here from 3.0 to 1.0, but must leave the clip's
    // own duration of 7.25 alone.
    text->oTemplateItem()->setDMoveInDuration(3.0);
    text->updateTheInfoDic({{"QuartzType", "QuartzType_Text"}, {"QuartzName", "Rise"}});
    EXPECT_EQ(text->templateName(), "Rise");
    EXPECT_DOUBLE_EQ(text->oTemplateItem()->dMoveInDuration(), 1.0);
    EXPECT_DOUBLE_EQ(text->rendertDuration(), 7.25);
    // The dictionary comes back exactly as it was given; an extra key would fail the comparison.
    EXPECT_EQ(
        text->textRenderInfoDic(), (QVariantMap {{"QuartzType", "QuartzType_Text"}, {"QuartzName", "Rise"}}));

    // 0.25 is neither a new clip's 0.5 nor the 0 of a missing key, so the value read back can only
    // come from the archive.
    text->setDPositionX(0.25);
    auto back = modeltest::roundTrip(text);
    EXPECT_DOUBLE_EQ(back->dPositionX(), 0.25);
    EXPECT_DOUBLE_EQ(back->rendertDuration(), 7.25);
    EXPECT_EQ(back->textContent(), "Hello");

    // Without positions and settings: (0, 0) and fresh settings objects.
    auto bare = modeltest::readFromKeys<TextLineItem>([](fm::KeyedArchiver&) {});
    ASSERT_TRUE(bare);
    EXPECT_DOUBLE_EQ(bare->dPositionX(), 0.0);
    EXPECT_DOUBLE_EQ(bare->dPositionY(), 0.0);
    // A missing text falls back to the default one, while a missing position becomes 0 and not the
    // 0.5 of a new clip.
    EXPECT_EQ(bare->textContent(), kDefaultTextContent);
    EXPECT_TRUE(bare->oTemplateItem());
}

TEST(SlideLineItem, Durations)
{
    SlideLineItem block;
    block.updateTheInfoDic(kTheme);
    block.useTransitionOrNot(false);
    // Without clips the length is 0, even though the theme has already set a pace of 4 s.
    EXPECT_DOUBLE_EQ(block.slideshowDuration(), 0.0);
    struct Case {
        std::vector<double> videos; // one clip per entry, its video length
        double length;
    };
    // A clip in the middle takes d = 4, so three photos last 6 + 4 + 2 = 12. A 7 s video there
    // adds its whole length: 6 + (4 + 7) + 2 = 19.
    const Case cases[] = {
        {{0}, 6.0}, // f x d
        {{0, 0}, 8.0}, // f x d + l x d
        {{0, 0, 0}, 12.0},
        {{0, 7, 0}, 19.0},
    };
    for (const Case& c : cases) {
        SlideLineItem::ClipList clips;
        for (const double v : c.videos) {
            clips.push_back(photo(v));
        }
        // This replaces the clips of the case before; if it appended them, the second case would
        // hold three clips and last 12, not 8.
        block.setMtAryPhotoLineItems(clips);
        EXPECT_DOUBLE_EQ(block.slideshowDuration(), c.length) << c.videos.size();
    }
    block.updateTheInfoDic(
        {{"QuartzType", "QuartzType_Transition"}, {"QuartzName", "Wipe"}, {"BestDuration", 1.0}});
    // The block still holds the last case's clips, so the length is their 19 plus 1.0 for the
    // transition, even after the useTransitionOrNot(false) above.
    EXPECT_DOUBLE_EQ(block.renderDuration(), 20.0);
    EXPECT_EQ(block.transitionRenderInfoDic().value("QuartzName").toString(), "Wipe");

    EXPECT_DOUBLE_EQ(block.slideshowMetaDuration(), 4.0);
    // The ratio is the item's duration over the theme's "NormalDuration": 4 / 4 = 1 at first, then
    // 6 / 4 = 1.5.
    EXPECT_DOUBLE_EQ(block.slideshowMetaRatio(), 1.0);
    block.oSlideshowItem()->setDDuration(6.0);
    EXPECT_DOUBLE_EQ(block.slideshowMetaRatio(), 1.5);
    // A theme without "NormalDuration" has no pace of its own: not a NaN.
    block.updateTheInfoDic({{"QuartzType", "QuartzType_Slideshow"}, {"QuartzName", "Bare"}});
    EXPECT_DOUBLE_EQ(block.slideshowMetaRatio(), 1.0);
    // A new theme replaces the old one whole: the 1.5 of kTheme does not linger, and the absent
    // ratio reads as 0.
    EXPECT_DOUBLE_EQ(block.slideshowFirstRatio(), 0.0);
}

TEST(SlideLineItem, TemplatesBorderAndBack)
{
    SlideLineItem block;
    struct Case {
        QVariantMap info;
        bool accepted;
    };
    for (const Case& c : {Case {{{"QuartzType", "QuartzType_Slideshow"}}, true},
             Case {{{"QuartzType", "QuartzType_Transition"}}, true},
             Case {{{"QuartzType", "QuartzType_Motion"}}, false}, Case {{}, false}}) {
        EXPECT_EQ(block.canAcceptInfoDic(c.info), c.accepted);
    }
    EXPECT_FALSE(block.canAcceptPhotoLineItem(*PhotoLineItem::itemWithText("T")));
    EXPECT_TRUE(block.canAcceptPhotoLineItem(*photo()));

    const SlideLineItem::ClipList clips {photo(), photo(), photo()};
    block.setMtAryPhotoLineItems(clips);
    // Colour and ratio come from the block's item, the on/off switch from the theme's
    // "PhotoBorder"; each clip must end up with all three.
    block.oSlideshowItem()->setClBorderColor(Qt::yellow);
    block.oSlideshowItem()->setDBorderRatio(0.75);
    block.updateTheInfoDic(kTheme);
    EXPECT_EQ(block.slideshowName(), "Album");
    EXPECT_EQ(block.oSlideshowItem()->strValidIndexsName(), "AlbumIndex");
    EXPECT_DOUBLE_EQ(block.oSlideshowItem()->dStandardDuration(), 4.0);
    EXPECT_DOUBLE_EQ(block.slideshowVideoStartRatio(), 0.25);
    EXPECT_FALSE(block.oSlideshowBGItem()->bBackEnable());
    // The list shares its clips with the block, so what the block set on them is seen here
    // directly.
    for (const auto& clip : clips) {
        EXPECT_TRUE(clip->oBorderItem()->bEnable());
        EXPECT_EQ(clip->oBorderItem()->clColor(), QColor(Qt::yellow));
        EXPECT_DOUBLE_EQ(clip->oBorderItem()->dRatio(), 0.75);
        EXPECT_FALSE(clip->oBackItem()->bEnable());
    }
    // Each clip has its own copy, not the block's object.
    EXPECT_NE(clips[0]->oBorderItem(), clips[1]->oBorderItem());
}

TEST(SlideLineItem, ArchiveAndThumbnails)
{
    auto block = std::make_shared<SlideLineItem>();
    block->updateTheInfoDic(kTheme);
    block->addPhotoLineItem(photo());
    QImage picture(160, 70, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::cyan);
    block->updateTransitionThumbnail(picture);
    // Only the width changes, from 160 to 80. The picture is one flat colour, so its middle pixel
    // can be checked after the archive too.
    ASSERT_EQ(block->imgTransitionThumb().size(), QSize(80, 70));

    auto back = modeltest::roundTrip(block);
    // The one clip added above is not read back: a block's archive carries its settings and
    // thumbnail, not its clips.
    EXPECT_TRUE(back->mtAryPhotoLineItems().empty());
    EXPECT_EQ(back->slideshowName(), "Album");
    EXPECT_EQ(back->imgTransitionThumb().pixel(40, 35), QColor(Qt::cyan).rgb());

    auto bare = modeltest::readFromKeys<SlideLineItem>([](fm::KeyedArchiver&) {});
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->oSlideshowItem() && bare->oTransitionItem() && bare->oSlideshowBGItem());
    EXPECT_DOUBLE_EQ(bare->slideshowDuration(), 0.0);

    // The transition panel's broadcast reaches blocks, read back or new.
    QImage thumb(80, 70, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(Qt::magenta);
    // Only the address is used, as the identity of the sender.
    int panel = 0;
    fm::NotificationCenter::defaultCenter().postNotification(
        "Notification_Flush_Transition_Thumbnails", &panel, {{"Key_Transition_Thumbnail", thumb}});
    // Checked straight after the post with no event loop run, so delivery has to be synchronous.
    EXPECT_EQ(back->imgTransitionThumb(), thumb);
    EXPECT_EQ(bare->imgTransitionThumb(), thumb);
}
