// DVD titles as media sources: pictures at times, runs laid one after another, the DVD
// frame size, and reading through scratches, cut-off files and encrypted titles.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/dvd/LMDVD.h"
#include "QuorvinMedia/dvd/LMDVDSource.h"
#include "QuorvinMedia/movie/LMSegmentMovie.h"
#include "dvd/dvd_fixtures.h"
#include "support/fixtures.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <thread>

namespace {

// The colour in the middle of the movie's picture at t (the movie's clock is moved
// there: it picks the media the picture comes from).
QColor colourAt(const LMFFMovie::Ptr& movie, fftime t)
{
    // Stays invalid when no picture arrives, and both isRed and isBlue then answer false.
    QColor colour;
    movie->setCurrentTime(t);
    // The callback writes to a local variable that is returned straight after the call, so it must
    // have run by the time the call returns.
    movie->decodeImageAtTime(
        t,
        [&](const LMMovieImage::Ptr& image) {
            const fm::EffectImage picture = image ? image->currentCIImage() : fm::EffectImage();
            if (!picture.isNull()) {
                const QImage rendered = picture.render(picture.extent());
                colour = rendered.pixelColor(rendered.width() / 2, rendered.height() / 2);
            }
        },
        true);
    return colour;
}

bool isRed(const QColor& c)
{
    // The limits leave room for MPEG-2 compression and the YUV conversion, which don't return
    // exactly 255 and 0.
    return c.isValid() && c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

bool isBlue(const QColor& c)
{
    return c.isValid() && c.blue() > 200 && c.red() < 60 && c.green() < 60;
}

} // namespace

TEST(DvdSource, TitlesPlayTheirOwnPicturesOnOneTimeLine)
{
    const auto disc = LMDVD::open(dvdtest::redBlueDisc());
    ASSERT_TRUE(disc);
    const auto sources = disc->titleSources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_TRUE(sources[1]->isDVD());
    // The name is made of the volume, the title set and the title: set 1, title 2.
    EXPECT_EQ(sources[1]->name(), disc->volume() + "_1_2");
    EXPECT_EQ(sources[1]->audioNames(), QStringList {"French"});

    // Title 2 through the segment movie: the DVD frame of a 4:3 title.
    const auto blue = LMSegmentMovie::movieWithSource(sources[1]);
    ASSERT_TRUE(blue);
    // The clip is stored as 720x480, but its pixels are not square. At 4:3, a height of 480 gives
    // a width of 480 x 4 / 3 = 640.
    EXPECT_EQ(blue->ffmovie()->effector()->outputVideoSize(), QSizeF(640, 480));
    EXPECT_EQ(blue->defaultZoomType(), 4);
    EXPECT_NEAR(lm_ff_time_to_double(blue->duration()), 3.0, 0.2);
    EXPECT_TRUE(isBlue(colourAt(blue->ffmovie(), 1000000)))
        << colourAt(blue->ffmovie(), 1000000).name().toStdString();
    EXPECT_EQ(blue->ffmovie()->audioStreams(), QStringList {"French"});

    // The title's bytes are its own sectors, also when read as one source.
    auto media = std::make_shared<LMFFMedia>(sources[1]);
    // This path opens the source directly, without a segment movie, so the title's start in the
    // VOB has to be applied by the source itself. If it were not, the red first title would show
    // up here.
    ASSERT_TRUE(media->open());
    media->seek(1000000);
    const ff::SharedFrame frame = media->videoFrameAtTime(1000000);
    ASSERT_TRUE(frame);
    const auto image = LMFFImage::imageWithSharedFrame(frame);
    const auto yuv = image->get_cached_yuv_image();
    ASSERT_TRUE(yuv);
    const QImage rgb = LMFFImage::yuvToRgba(*yuv);
    EXPECT_TRUE(isBlue(rgb.pixelColor(rgb.width() / 2, rgb.height() / 2)));
}

TEST(DvdSource, AChainOfTwoVobsBecomesTwoRunsInARow)
{
    const auto disc = LMDVD::open(dvdtest::chainDisc());
    ASSERT_TRUE(disc);
    const auto sources = disc->titleSources();
    ASSERT_EQ(sources.size(), 1u);
    // The two VOBs stay separate runs even if their sectors touch, since cells join only within
    // one VOB.
    ASSERT_EQ(sources[0]->title()->medias.size(), 2u);
    const auto medias = sources[0]->createMedias();
    ASSERT_EQ(medias.size(), 2u);
    EXPECT_EQ(medias[0]->movie_position(), 0);
    // The second run begins on the movie's time line where the first one ends, about 3 s in.
    EXPECT_NEAR(lm_ff_time_to_double(medias[1]->movie_position()), 3.0, 0.2);

    const auto movie = LMSegmentMovie::movieWithSource(sources[0]);
    ASSERT_TRUE(movie);
    EXPECT_NEAR(lm_ff_time_to_double(movie->duration()), 6.0, 0.3);
    EXPECT_TRUE(isRed(colourAt(movie->ffmovie(), 1000000)));
    // Times are in microseconds. 4 s falls about 1 s into the second run, well clear of the join.
    EXPECT_TRUE(isBlue(colourAt(movie->ffmovie(), 4000000)));
}

TEST(DvdSource, UnreadableSectorsReadAsZerosAndAreCounted)
{
    fmtest::TempDir dir;
    const QString disc = dir.file("cut");
    // The authored disc is shared with other tests and processes, and this test cuts a file short,
    // so it works on its own copy.
    ASSERT_TRUE(dvdtest::copyFolder(dvdtest::redBlueDisc(), disc));
    const auto dvd = LMDVD::open(disc);
    ASSERT_TRUE(dvd);
    const auto source = dvd->titleSources().at(0);
    AVIOContext* io = source->avio_context();
    ASSERT_TRUE(io);

    // The VOB file loses all but its first quarter (inside the first title) after the
    // disc was opened.
    const QString vob = disc + "/VIDEO_TS/VTS_01_1.VOB";
    // Rounds a quarter of the file down to a whole sector: 4000000 / 4 = 1000000, which becomes
    // 488 x 2048 = 999424. The loss then starts exactly on a sector boundary.
    const int64_t cut = QFile(vob).size() / 4 / 2048 * 2048;
    // The first title starts at byte 0 of the VOB, so an offset in the source is the same offset
    // in the file. The cut must lie inside that title for the later seek to reach lost sectors.
    ASSERT_LT(cut, source->filesize());
    ASSERT_TRUE(QFile::resize(vob, cut));

    std::vector<uint8_t> buffer(1 << 20, 0xAA);
    ASSERT_EQ(io->seek(io->opaque, 0, SEEK_SET), 0);
    ASSERT_EQ(io->read_packet(io->opaque, buffer.data(), 4096), 4096);
    EXPECT_FALSE(source->has_read_error());
    EXPECT_EQ(buffer[3], 0xBA); // a pack starts the title

    ASSERT_EQ(io->seek(io->opaque, cut, SEEK_SET), cut);
    // Refilled so that zeros can only have come from the read, not from what the buffer held
    // before.
    std::fill(buffer.begin(), buffer.end(), 0xAA);
    const int got = io->read_packet(io->opaque, buffer.data(), 8192);
    // The read may be shorter than the 8192 bytes asked for, so only the bytes reported are
    // checked.
    ASSERT_GT(got, 0);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + got, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(source->has_read_error());
    // The position moves past the lost sectors as after a good read. Without that, the demuxer
    // would meet the same sectors again and again.
    EXPECT_EQ(source->read_offset(), cut + got);

    // A seek clears the error mark, so it tells only of reads made since the last seek.
    ASSERT_EQ(io->seek(io->opaque, 0, SEEK_SET), 0);
    EXPECT_FALSE(source->has_read_error());

    // Demuxing runs over the lost part to the end instead of stopping there.
    auto media = std::make_shared<LMFFMedia>(source);
    ASSERT_TRUE(media->open());
    int packets = 0;
    // The limit stops a demuxer that never reaches the end, and the check below it then fails
    // instead of the test hanging.
    while (media->forwardNextPacket() && packets < 100000) {
        ++packets;
    }
    EXPECT_GT(packets, 10);
    EXPECT_LT(packets, 100000);
}

TEST(DvdSource, EncryptedTitlesFailToOpen)
{
    fmtest::TempDir dir;
    const QString disc = dir.file("scrambled");
    ASSERT_TRUE(dvdtest::copyFolder(dvdtest::redBlueDisc(), disc));
    // Mark every video packet of the first sectors as scrambled, as CSS leaves them.
    QFile vob(disc + "/VIDEO_TS/VTS_01_1.VOB");
    ASSERT_TRUE(vob.open(QIODevice::ReadWrite));
    QByteArray head = vob.read(64 * 2048);
    int marked = 0;
    // The length is given because the pattern begins with zero bytes and would be taken for an
    // empty string. Stream E0 is the first video stream.
    for (qsizetype at = head.indexOf(QByteArray("\x00\x00\x01\xE0", 4)); at >= 0 && at + 6 < head.size();
         at = head.indexOf(QByteArray("\x00\x00\x01\xE0", 4), at + 4)) {
        // The flags byte follows the 4-byte start code and the 2-byte packet length, hence + 6. A
        // value of 0x81 becomes 0x91, which sets one of the two scrambling bits.
        head[at + 6] = char(head[at + 6] | 0x10);
        ++marked;
    }
    ASSERT_GT(marked, 0);
    // Back to the start, so the same 64 sectors are overwritten in place and the file keeps its
    // size and layout.
    vob.seek(0);
    ASSERT_EQ(vob.write(head), head.size());
    vob.close();

    // Only the VOB was changed and the disc's tables are intact, so the disc itself still opens.
    // The refusal comes when a source is asked for its data.
    const auto dvd = LMDVD::open(disc);
    ASSERT_TRUE(dvd);
    const auto source = dvd->titleSources().at(0);
    EXPECT_FALSE(source->avio_context());
    EXPECT_FALSE(source->open());
    EXPECT_FALSE(LMSegmentMovie::movieWithSource(source));
}

TEST(DvdSource, SourcesOfOneDiscReadOnTwoThreads)
{
    const auto disc = LMDVD::open(dvdtest::redBlueDisc());
    ASSERT_TRUE(disc);
    const auto sources = disc->titleSources();
    ASSERT_EQ(sources.size(), 2u);
    // Each thread counts in its own element and the totals are read after both joins, so no lock
    // is needed here.
    int64_t packets[2] = {0, 0};
    auto readAll = [&](int i) {
        // Each thread has its own media and source, but both sources come from one disc, which is
        // the part being shared.
        auto media = std::make_shared<LMFFMedia>(sources[size_t(i)]);
        // A failed open leaves the count at 0, and the main thread's checks then report it.
        if (!media->open()) {
            return;
        }
        while (media->forwardNextPacket()) {
            ++packets[i];
        }
    };
    std::thread first(readAll, 0);
    std::thread second(readAll, 1);
    first.join();
    second.join();
    EXPECT_GT(packets[0], 50);
    EXPECT_GT(packets[1], 50);
}
