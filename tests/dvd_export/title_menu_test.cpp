// DVD titles and menu videos: a title loops its video in its menu slot, seeks only when
// time goes back, and a menu page becomes a movie source of its length.

#include "dvd_export/dvd_export_support.h"

#include "Fenmoor/Source/Convert/LMImageMovieImage.h"
#include "Fenmoor/Source/Convert/MediaData.h"
#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "Fenmoor/Source/Convert/dvd/DVDLibraryExtention.h"
#include "Fenmoor/Source/Convert/dvd/DVDMenuVideo.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleData.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleRoad.h"
#include "QuorvinDVDMake/DVDGeometry.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDMenuItem.h"
#include "QuorvinDVDMake/DVDMenuTypes.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "platform/foundation/WorkUnderWay.h"
#include "support/fixtures.h"

#include <QPainter>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace dvdexport;

namespace {

struct TitledProject {
    std::shared_ptr<DVDLibrary> project;
    std::shared_ptr<DVDTitleData> title;
};

TitledProject projectWithTitle(const QString& titlePath, int64_t aspect = 1)
{
    TitledProject p;
    p.project = std::make_shared<DVDLibrary>();
    p.project->setAspectType(aspect);
    p.project->setCurrentMenu(defaultPage(aspect));
    p.title = DVDExporter::createNewTitleByPath(titlePath);
    if (p.title) {
        p.project->setTitles({p.title});
        p.project->updateDVDMenu();
    }
    return p;
}

// The colour at the centre of the page's first title slot.
QColor slotCentre(const QImage& page, const DVDMenu& menu)
{
    const auto slot = menu.itemsForType(DVDMenuItemTypeTitleFrame).front();
    const QRectF r = dvd::flipRect(slot->frame(), menu.menuSize().height());
    return page.pixelColor(r.center().toPoint());
}

} // namespace

TEST(DVDTitleData, TheMenuSlotLoopsTheTitleAndSeeksOnlyBackwards)
{
    fmtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("title.dvd"));
    ASSERT_TRUE(writeTimeCodedTitle(path, 10.0, true));
    TitledProject p = projectWithTitle(path);
    ASSERT_TRUE(p.title);
    ASSERT_EQ(p.project->menus().size(), 1u);
    const auto page = p.project->menus().front();

    // 25 s into the menu is 5 s into the 10 s title: frame 125 at 25 fps.
    const QColor at5 = timeCode(125, 25);
    const QImage picture = page->imageAtTime(25000000);
    const QColor seen = slotCentre(picture, *page);
    EXPECT_NEAR(seen.green(), at5.green(), 12) << "whole seconds";
    EXPECT_NEAR(seen.red(), at5.red(), 12) << "frame within the second";
    EXPECT_EQ(p.title->seekCount(), 1);

    // Forward within the movie decodes on; backward (the loop's start) seeks.
    const int64_t before = p.title->seekCount();
    page->imageAtTime(25500000);
    page->imageAtTime(26000000);
    EXPECT_EQ(p.title->seekCount(), before);
    page->imageAtTime(21000000);
    EXPECT_EQ(p.title->seekCount(), before + 1);
    // A new conversion forgets the last frame: the first frame seeks again.
    p.title->setCurrentTime(0);
    EXPECT_EQ(p.title->lastPlayTime(), DVDTitleData::kNoFrame);
    page->imageAtTime(22000000);
    EXPECT_EQ(p.title->seekCount(), before + 2);

    // A negative time draws the first frame.
    QImage slot(64, 36, QImage::Format_ARGB32_Premultiplied);
    slot.fill(Qt::white);
    {
        QPainter painter(&slot);
        p.title->fillImageAtTime(-5000000, painter);
    }
    EXPECT_NEAR(slot.pixelColor(32, 18).green(), timeCode(0, 25).green(), 12);
    EXPECT_NEAR(slot.pixelColor(32, 18).red(), timeCode(0, 25).red(), 12);

    // At the thumbnail time: the first media's preview, fitted whole and centred.
    QImage still(200, 100, QImage::Format_ARGB32_Premultiplied);
    still.fill(Qt::transparent);
    {
        QPainter painter(&still);
        p.title->fillImageAtTime(dvd::kThumbnailTime, painter);
    }
    EXPECT_GT(still.pixelColor(100, 50).alpha(), 200);
    EXPECT_EQ(still.pixelColor(2, 50).alpha(), 0)
        << "a preview narrower than the 2:1 slot leaves its sides empty";
}

TEST(DVDTitleData, TheConvertedTitleOpensAsWrittenWithoutAReadThrough)
{
    // The title the export has just written goes to the build at once: neither its
    // picture's reader nor its sound's reads it through to measure it first, and it lasts
    // what was written.
    fmtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("title.dvd"));
    ASSERT_TRUE(writeTimeCodedTitle(path, 3.0));
    const auto title = DVDExporter::createNewTitleByPath(path);
    ASSERT_TRUE(title);
    ASSERT_EQ(title->mediaArray().size(), 1u);
    const auto ff = title->mediaArray().front()->ffmovie();
    ASSERT_TRUE(ff);
    const auto medias = ff->medias();
    ASSERT_EQ(medias.size(), 2u) << "a picture and a sound, each read through a source of its own";
    for (const auto& media : medias) {
        ASSERT_TRUE(media->source());
        EXPECT_FALSE(media->source()->measure()) << media->source()->path().toStdString();
    }
    EXPECT_NEAR(lm_ff_time_to_double(ff->duration()), 3.0, 0.1);
}

TEST(DVDMenuVideo, APageIsAMovieOfItsLengthDrawnOnAThreadOfItsOwn)
{
    fmtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("title.dvd"));
    ASSERT_TRUE(writeTimeCodedTitle(path, 2.0));
    TitledProject p = projectWithTitle(path, 0);
    ASSERT_TRUE(p.title);
    auto video = std::make_shared<DVDMenuVideo>();
    video->setMenu(p.project->menus().front());

    EXPECT_EQ(video->trimDuration(), 15000000);
    EXPECT_EQ(video->trimStop(), 15000000);
    EXPECT_EQ(video->trimStart(), 0);
    EXPECT_EQ(video->movie().get(), video.get());
    ASSERT_EQ(video->vcmovies().size(), 1u);

    // Silent: no sound, no time, and the set-up calls reach the titles.
    std::vector<float> buffer(2048, 1.0f);
    EXPECT_FALSE(video->readSample(buffer, 0, 1024));
    EXPECT_EQ(video->currentTime(), 0);
    video->setDisableVideo(false);
    video->setExportMovie(true);
    video->setCurrentTime(0);
    EXPECT_EQ(p.title->lastPlayTime(), DVDTitleData::kNoFrame);

    // The pages come on the menu video's own thread, in the order asked, all of them
    // once flushOperation returns.
    std::mutex mutex;
    std::vector<std::pair<fftime, VCMovieImage::Ptr>> frames;
    std::set<std::thread::id> threads;
    for (fftime t = 0; t < 3000000; t += 500000) {
        video->decodeImageAtTime(
            t,
            [&, t](const VCMovieImage::Ptr& image) {
                std::lock_guard lock(mutex);
                frames.emplace_back(t, image);
                threads.insert(std::this_thread::get_id());
            },
            false);
    }
    video->flushOperation();
    std::lock_guard lock(mutex);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].first, fftime(i) * 500000);
        const auto picture = std::dynamic_pointer_cast<LMImageMovieImage>(frames[i].second);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->image().size(), QSize(640, 480));
    }
    EXPECT_NE(p.title->lastPlayTime(), DVDTitleData::kNoFrame) << "the slot's title was drawn";
}

TEST(DVDMenuVideo, PagesMadeAheadAreThePagesDrawnInTurn)
{
    // The slots' pictures are made on a thread ahead of the page: the frames must be the
    // pages drawn one by one and fitted to the disc, with the same seeks.
    fmtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("title.dvd"));
    ASSERT_TRUE(writeTimeCodedTitle(path, 2.0));
    TitledProject p = projectWithTitle(path, 0);
    ASSERT_TRUE(p.title);
    const auto page = p.project->menus().front();
    auto video = std::make_shared<DVDMenuVideo>();
    video->setMenu(page);
    video->setPictureSize({720, 480});
    video->setExportMovie(true);
    video->setCurrentTime(0);
    const int64_t seeks = p.title->seekCount();

    std::mutex mutex;
    std::vector<std::pair<fftime, QImage>> frames;
    for (fftime t = 0; t < 3000000; t += 100000) {
        video->decodeImageAtTime(
            t,
            [&, t](const VCMovieImage::Ptr& image) {
                const auto picture = std::dynamic_pointer_cast<LMImageMovieImage>(image);
                std::lock_guard lock(mutex);
                frames.emplace_back(t, picture ? picture->image() : QImage());
            },
            false);
    }
    video->flushOperation();
    EXPECT_EQ(p.title->seekCount() - seeks, 2) << "the first frame, and the loop back to the start";

    std::lock_guard lock(mutex);
    ASSERT_EQ(frames.size(), 30u);
    p.title->setCurrentTime(0);
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].first, fftime(i) * 100000) << "in the order asked";
        const QImage drawn
            = DVDExporter::fitFrameToDiscPicture(page->imageAtTime(frames[i].first), 4.0f / 3.0f, {720, 480});
        ASSERT_EQ(frames[i].second.size(), QSize(720, 480));
        EXPECT_TRUE(frames[i].second == drawn) << "the page at " << frames[i].first;
    }
}

namespace {

// A menu page whose title slot shows the title as it is drawn (its road), set up for its
// conversion and idle: a page asked for waits in the slots' thread for the title's frame
// until the road has it or is closed.
struct PageOnARoad {
    std::shared_ptr<DVDLibrary> project;
    std::shared_ptr<DVDTitleRoad> road;
    std::shared_ptr<DVDMenuVideo> video;
};

PageOnARoad pageOnARoad()
{
    PageOnARoad p;
    p.project = std::make_shared<DVDLibrary>();
    p.project->setAspectType(1);
    p.project->setCurrentMenu(defaultPage(1));
    auto title = std::make_shared<DVDTitleData>();
    p.project->setTitles({title});
    p.project->updateDVDMenu();
    const auto page = p.project->menus().front();
    const fftime menuLength = static_cast<fftime>(page->duration() * 1000000.0);
    std::vector<DVDTitleRoad::Slot> shownIn;
    for (const auto& item : page->titleItems()) {
        if (item->type() == DVDMenuItemTypeTitleFrame && item->isValid() && item->jump().title() == title) {
            shownIn.push_back({menuLength, item->titleSlotPixels()});
        }
    }
    if (shownIn.empty()) {
        return {};
    }
    p.road = std::make_shared<DVDTitleRoad>(DVDTitleRoad::Timing {10000000, 30000, 1001}, shownIn);
    title->setRoad(p.road);
    p.video = std::make_shared<DVDMenuVideo>();
    p.video->setMenu(page);
    p.video->setPictureSize({720, 480});
    p.video->setExportMovie(true);
    p.video->setCurrentTime(0);
    p.video->flushOperation();
    // (The flush's own marker may count as running for a moment after it returns.)
    if (!pumpUntil([&] { return p.video->isIdle(); }, 30000)) {
        return {};
    }
    return p;
}

// The converter's time of frame k of an NTSC title: to the nearest microsecond.
fftime frameAt(int64_t k)
{
    return (k * 1001 * 1000000 + 15000) / 30000;
}

} // namespace

TEST(DVDMenuVideo, ASeekDropsThePagesAskedForBeforeIt)
{
    // The slots' thread waits for the title's frame, and the pages asked for meanwhile
    // wait behind it, as when the converter stops in the middle of the page. Its seek back
    // must leave none of them to be drawn after it.
    const PageOnARoad p = pageOnARoad();
    ASSERT_TRUE(p.video);
    const auto& video = p.video;
    const auto& road = p.road;

    const auto drawn = std::make_shared<std::atomic<int>>(0);
    for (int64_t k = 1; k <= 40; ++k) {
        video->decodeImageAtTime(
            frameAt(k), [drawn](const VCMovieImage::Ptr&) { drawn->fetch_add(1); }, false);
    }
    EXPECT_FALSE(video->isIdle()) << "the slots' thread waits for the title's first frame";
    video->setCurrentTime(0); // the converter's seek back after a stop
    road->close(); // the title's end: the waiting slot goes on
    ASSERT_TRUE(pumpUntil([&] { return video->isIdle(); }, 30000));
    EXPECT_EQ(drawn->load(), 0) << "pages asked for before the seek were drawn after it";

    // Pages asked for after the seek are drawn.
    video->decodeImageAtTime(
        frameAt(1), [drawn](const VCMovieImage::Ptr&) { drawn->fetch_add(1); }, false);
    video->flushOperation();
    EXPECT_EQ(drawn->load(), 1);
    EXPECT_TRUE(pumpUntil([&] { return video->isIdle(); }, 30000));
}

TEST(DVDMenuVideo, APageInDrawingIsWorkUnderWayUntilItHasEnded)
{
    // A page held up in its drawing (its slot waits for the title's frame, as a slot's
    // read that does not return would) past the bound of those who stop its conversion:
    // they give up waiting, and the program's end still counts the page.
    const PageOnARoad p = pageOnARoad();
    ASSERT_TRUE(p.video);
    const int before = fm::workUnderWay();
    const auto drawn = std::make_shared<std::atomic<int>>(0);
    p.video->decodeImageAtTime(
        frameAt(1), [drawn](const VCMovieImage::Ptr&) { drawn->fetch_add(1); }, false);
    EXPECT_FALSE(p.video->waitUntilIdle(std::chrono::milliseconds(200)));
    EXPECT_GT(fm::workUnderWay(), before) << "a page being drawn does not count as work under way";
    p.road->close();
    EXPECT_TRUE(p.video->waitUntilIdle(std::chrono::seconds(30)));
    EXPECT_EQ(drawn->load(), 1);
    EXPECT_TRUE(pumpUntil([&] { return fm::workUnderWay() == before; }, 30000))
        << "the page's work is still counted once it has ended";
}

TEST(DVDExporter, DiscFormatFollowsTheProject)
{
    auto exporter = DVDExporter::create();
    EXPECT_EQ(exporter->dvdVideoFormat(), LMFFMovieFileOutputFormat {}) << "all zeros without a project";
    EXPECT_EQ(exporter->progress(), 0.0);
    EXPECT_TRUE(exporter->isFinished());

    struct Case {
        int aspect, format;
        int height, framerate, frameTime;
        float aspectValue;
    };
    const Case cases[] = {
        {1, 1, 576, 25, 1, 16.0f / 9.0f},
        {0, 1, 576, 25, 1, 4.0f / 3.0f},
        {1, 0, 480, 30000, 1001, 16.0f / 9.0f},
        {0, 0, 480, 30000, 1001, 4.0f / 3.0f},
    };
    for (const Case& c : cases) {
        exporter->buildDVDMenu(nullptr, c.aspect, c.format);
        EXPECT_FALSE(exporter->isFinished());
        const LMFFMovieFileOutputFormat f = exporter->dvdVideoFormat();
        EXPECT_EQ(f.width, 720);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.framerate, c.framerate);
        EXPECT_EQ(f.frameTime, c.frameTime);
        EXPECT_FLOAT_EQ(f.aspect, c.aspectValue);
        EXPECT_EQ(f.video_codec, lm_get_codec_id_by_name(QStringLiteral("mpeg2video")));
        EXPECT_EQ(f.video_bitrate, 8000000);
        EXPECT_EQ(f.audio_codec, lm_get_codec_id_by_name(QStringLiteral("ac3")));
        EXPECT_EQ(f.audio_bitrate, 448000);
        EXPECT_EQ(f.sample_rate, 48000);
        EXPECT_EQ(f.channel_layout, lm_get_default_movie_file_ouput_format().channel_layout);
        EXPECT_TRUE(exporter->dvd()->loopVideo());
    }
    EXPECT_TRUE(dvdext::defaultMenuForAspectType(DVDLibraryResource::share(), 0));
    EXPECT_TRUE(dvdext::defaultMenuForAspectType(DVDLibraryResource::share(), 1));
}

TEST(DVDExporter, AWideFrameIsLetterboxedOnAStandardDisc)
{
    // A circle drawn on a 16:9 frame, fitted into a 4:3 disc picture and shown at 4:3.
    QImage frame(1280, 720, QImage::Format_RGB32);
    frame.fill(Qt::white);
    {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(640, 360), 300, 300);
    }
    const QImage fitted = DVDExporter::fitFrameToDisc(frame, 4.0f / 3.0f);
    ASSERT_NEAR(double(fitted.width()) / fitted.height(), 4.0 / 3.0, 0.005);
    EXPECT_EQ(fitted.pixelColor(640, 5), QColor(Qt::black)) << "bars above";
    EXPECT_EQ(DVDExporter::fitFrameToDisc(frame, 16.0f / 9.0f), frame) << "a wide disc takes it as it is";

    // The disc stores 720x480 and shows it at 4:3: stretch the fitted picture as the disc
    // does, then measure the circle as a viewer sees it.
    const QImage stored = fitted.scaled(720, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage shown = stored.scaled(640, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int left = shown.width(), right = 0, top = shown.height(), bottom = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            const bool ink = c.red() < 64 && y > 70 && y < 410; // inside the picture, not the bars
            if (ink) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GT(right, left);
    EXPECT_NEAR(double(right - left) / double(bottom - top), 1.0, 0.03);
}

namespace {

// A frame with a little of everything a show has: smooth gradients, a sharp circle, and
// text-like fine lines.
QImage showFrame(const QSize& size)
{
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            row[x] = qRgb(255 * x / size.width(), 255 * y / size.height(), 128);
        }
    }
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.drawEllipse(
        QPointF(size.width() / 2.0, size.height() / 2.0), size.height() / 4.0, size.height() / 4.0);
    painter.setPen(QPen(Qt::black, 1));
    for (int x = 10; x < size.width() / 3; x += 4) {
        painter.drawLine(x, 10, x, size.height() / 5);
    }
    return frame;
}

// The frame as the converter made the disc's picture of it before: fitted at its own
// pixel size, then drawn smoothly over the whole picture.
QImage fittedThenDrawn(const QImage& frame, float discAspect, const QSize& picture)
{
    QImage drawn(picture, QImage::Format_RGBX8888);
    drawn.fill(Qt::black);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(picture)), DVDExporter::fitFrameToDisc(frame, discAspect));
    painter.end();
    return drawn.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(DVDExporter, TheDiscPictureIsTheFittedFrameScaledInOnePass)
{
    struct Case {
        QSize frame;
        float aspect;
        QSize picture;
        int barRows; // black rows above (and below) the picture
        int barColumns; // black columns left (and right)
    };
    const Case cases[] = {
        {{854, 480}, 16.0f / 9.0f, {720, 480}, 0, 0}, // the wide show on a wide NTSC disc
        {{640, 360}, 4.0f / 3.0f, {720, 480}, 60, 0}, // letterboxed on a standard disc
        {{1024, 576}, 4.0f / 3.0f, {720, 576}, 72, 0}, // the same on PAL
        {{640, 480}, 16.0f / 9.0f, {720, 480}, 0, 90}, // a 4:3 show pillarboxed on a wide disc
        {{720, 480}, 1.5f, {720, 480}, 0, 0}, // a frame of the picture's own size and aspect
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width() << "x" << c.frame.height() << " at " << c.aspect);
        const QImage frame = showFrame(c.frame);
        const QImage fitted = DVDExporter::fitFrameToDiscPicture(frame, c.aspect, c.picture);
        ASSERT_EQ(fitted.size(), c.picture);
        ASSERT_EQ(fitted.format(), QImage::Format_RGB32);
        const QImage before = fittedThenDrawn(frame, c.aspect, c.picture);
        double sum = 0.0;
        int far = 0;
        for (int y = 0; y < c.picture.height(); ++y) {
            for (int x = 0; x < c.picture.width(); ++x) {
                const QRgb a = fitted.pixel(x, y);
                const QRgb b = before.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b))});
                sum += d;
                far += d > 48 ? 1 : 0;
                const bool bar = y < c.barRows - 1 || y > c.picture.height() - c.barRows
                    || x < c.barColumns - 1 || x > c.picture.width() - c.barColumns;
                if (bar) {
                    ASSERT_EQ(a & 0xffffffu, 0u) << "bar pixel " << x << "," << y;
                }
            }
        }
        const double pixels = double(c.picture.width()) * c.picture.height();
        EXPECT_LT(sum / pixels, 2.0) << "on average as before";
        EXPECT_LT(far / pixels, 0.01) << "only at sharp edges can the filters differ much";
        // Inside the picture, next to the bars: the frame's own pixels, not black.
        const QRgb inside = fitted.pixel(c.barColumns + 1, c.barRows + 1);
        EXPECT_GT(qGreen(inside) + qBlue(inside), 64);
    }
    const QImage none;
    EXPECT_TRUE(DVDExporter::fitFrameToDiscPicture(none, 4.0f / 3.0f, {720, 480}).isNull());
    const QImage frame = showFrame({64, 36});
    EXPECT_EQ(DVDExporter::fitFrameToDiscPicture(frame, 4.0f / 3.0f, {}), frame) << "no picture: as it is";
}

TEST(DVDExporter, ATranslucentPixelReachesTheDiscAsIfDrawnOnBlack)
{
    for (const QSize size : {QSize(720, 480), QSize(854, 480)}) {
        QImage frame(size, QImage::Format_ARGB32_Premultiplied);
        frame.fill(qPremultiply(qRgba(200, 100, 50, 128)));
        const QImage fitted
            = DVDExporter::fitFrameToDiscPicture(frame, float(size.width()) / size.height(), {720, 480});
        const QRgb p = reinterpret_cast<const QRgb*>(fitted.constScanLine(240))[360];
        EXPECT_EQ(qAlpha(p), 255) << size.width();
        EXPECT_NEAR(qRed(p), 100, 2);
        EXPECT_NEAR(qGreen(p), 50, 2);
        EXPECT_NEAR(qBlue(p), 25, 2);
    }
}
