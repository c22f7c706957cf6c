// A video's tile on the Media page at its pixels' shape: the first picture of a
// broadcast's, a DVD's, a DV or HDV camera's video is its shown picture (its stored
// pixels stretched by their shape, then turned as the file says) fitted into the tile,
// its disc round; a square-pixel video's as stored.

#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/ThumbnailFile.h"
#include "support/shaped_media.h"

#include <gtest/gtest.h>

namespace shapes = fmtest::shapes;

class ShapedThumbnails : public ::testing::TestWithParam<shapes::Shape> { };

TEST_P(ShapedThumbnails, AVideosTileIsItsPictureAsShown)
{
    const shapes::Shape& shape = GetParam();
    const QString path = shapes::movie(shape);
    ASSERT_FALSE(path.isEmpty());
    const QSize box = RecordBrowserModel::kThumbnailSize;
    const ThumbnailFile::Made made = ThumbnailFile::make(path, true, box);
    ASSERT_EQ(made.failure, ThumbnailFile::Failure::None);
    const QImage& picture = made.picture;
    ASSERT_FALSE(picture.isNull());

    // As large as the tile allows on one side, the other as the shown picture's aspect
    // asks (to the whole pixel).
    const QSizeF fitted = shape.shown().scaled(QSizeF(box), Qt::KeepAspectRatio);
    EXPECT_NEAR(picture.width(), fitted.width(), 1.0);
    EXPECT_NEAR(picture.height(), fitted.height(), 1.0);
    EXPECT_TRUE(picture.width() == box.width() || picture.height() == box.height())
        << picture.width() << " x " << picture.height();
    const shapes::Disc disc = shapes::discIn(picture);
    ASSERT_TRUE(disc.found());
    EXPECT_NEAR(disc.roundness(), 1.0, 0.015) << disc.width << " x " << disc.height;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapedThumbnails, ::testing::ValuesIn(shapes::table()),
    [](const ::testing::TestParamInfo<shapes::Shape>& info) { return std::string(info.param.name); });
