// A video's pictures at their pixels' shape: the grabber of a clip gives every picture of
// a broadcast's, a DVD's, a DV or HDV camera's video as it is shown (its stored pixels
// stretched by their shape, then turned as the file says), so the disc drawn round in
// each is read back round; square pixels come as they are stored.

#include "Fenmoor/Source/Convert/VideoDecoding.h"
#include "QuorvinMedia/movie/LMFFMovie.h"
#include "support/shaped_media.h"

#include <gtest/gtest.h>

namespace shapes = fmtest::shapes;

class ShapedPictures : public ::testing::TestWithParam<shapes::Shape> { };

TEST_P(ShapedPictures, TheGrabbersPictureIsTheVideoAsShown)
{
    const shapes::Shape& shape = GetParam();
    const QString path = shapes::movie(shape);
    ASSERT_FALSE(path.isEmpty());

    const LMFFMovie::Ptr movie = VideoDecoding::movieWithPath(path);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->videoSize(), QSizeF(shape.width, shape.height));
    EXPECT_NEAR(movie->sample_aspect_ratio(), shape.sar(), 1e-9);
    EXPECT_EQ(movie->videoShownSize(), shape.shown());

    VideoDecoding grabber;
    ASSERT_TRUE(grabber.loadMovieFromPath(path));
    for (const double t : {0.0, 0.5}) {
        SCOPED_TRACE(t);
        const QImage picture = grabber.getSourceImageForTime(t);
        ASSERT_EQ(QSizeF(picture.size()), shape.shown());
        EXPECT_NEAR(
            double(picture.width()) / picture.height(), shape.shownAspect(), 0.002 * shape.shownAspect());
        const shapes::Disc disc = shapes::discIn(picture);
        ASSERT_TRUE(disc.found());
        EXPECT_NEAR(disc.roundness(), 1.0, 0.01) << disc.width << " x " << disc.height;
        const double diameter = shapes::Shape::kDiscPart * shape.shaped().height();
        EXPECT_NEAR(disc.width, diameter, 0.01 * diameter);
        EXPECT_NEAR(disc.x, picture.width() / 2.0, 1.0);
        EXPECT_NEAR(disc.y, picture.height() / 2.0, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapedPictures, ::testing::ValuesIn(shapes::table()),
    [](const ::testing::TestParamInfo<shapes::Shape>& info) { return std::string(info.param.name); });

// A square-pixel video's picture is its stored pixels, untouched by any stretch: the same
// as the movie's own frame.
TEST(ShapedPictures, SquarePixelsAreDrawnAsStored)
{
    const QString path = shapes::movie(shapes::shape("square"));
    ASSERT_FALSE(path.isEmpty());
    const LMFFMovie::Ptr movie = VideoDecoding::movieWithPath(path);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->effector()->displaySize(), QSizeF(0, 0));
    EXPECT_EQ(movie->effector()->outputVideoSize(), QSizeF(640, 360));
}

// A pixel shape no camera or broadcast makes (a damaged header's 20:1) is taken for
// square: the picture is not stretched twentyfold into a frame of hundreds of megabytes.
TEST(ShapedPictures, AnAbsurdPixelShapeIsTakenForSquare)
{
    const QString path = fmtest::cachedFixture(QStringLiteral("shaped-absurd-20to1.mp4"),
        {"-f", "lavfi", "-i", "color=c=gray:s=320x180:r=25:d=1,setsar=20/1", "-c:v", "libx264", "-preset",
            "ultrafast"});
    ASSERT_FALSE(path.isEmpty());
    const LMFFMovie::Ptr movie = VideoDecoding::movieWithPath(path);
    ASSERT_TRUE(movie);
    EXPECT_NEAR(movie->sample_aspect_ratio(), 20.0, 1e-9);
    EXPECT_EQ(movie->videoShownSize(), QSizeF(320, 180));
    VideoDecoding grabber;
    ASSERT_TRUE(grabber.loadMovieFromPath(path));
    EXPECT_EQ(grabber.getSourceImageForTime(0.5).size(), QSize(320, 180));
}
