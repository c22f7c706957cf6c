// A file is as long as its data: files cut short or damaged read as long as what they hold,
// in the check of the stream and in the source every reader of the file opens.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "QuorvinMedia/demux/LMReadableLength.h"
#include "support/fixtures.h"
#include "support/short_media.h"

#include <gtest/gtest.h>

namespace {

class ReadableLength : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new fmtest::TempDir;
        table_ = new std::vector<fmtest::ShortMedia>(fmtest::makeShortMedia(folder_->file("media")));
    }
    static void TearDownTestSuite()
    {
        delete table_;
        delete folder_;
    }
    static fmtest::TempDir* folder_;
    static std::vector<fmtest::ShortMedia>* table_;
};

fmtest::TempDir* ReadableLength::folder_ = nullptr;
std::vector<fmtest::ShortMedia>* ReadableLength::table_ = nullptr;

double seconds(fftime t)
{
    return lm_ff_time_to_double(t);
}

TEST_F(ReadableLength, EachStreamReadsForWhatItsDataHolds)
{
    ASSERT_FALSE(table_->empty()) << "the media could not be made";
    for (const fmtest::ShortMedia& c : *table_) {
        SCOPED_TRACE(c.name);
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, c.path.toUtf8().constData(), nullptr, nullptr) < 0) {
            EXPECT_FALSE(c.readable) << "does not open";
            continue;
        }
        const ff::FormatInput input(raw);
        avformat_find_stream_info(input.get(), nullptr);
        const int stream = lm_best_stream(input.get(), c.movie ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO);
        const LMStreamLength length = lm_readable_length(input.get(), stream);
        EXPECT_EQ(length.stream >= 0 && length.readable > 0, c.readable)
            << "stream " << length.stream << " reads " << seconds(length.readable) << " s";
        if (c.readable && c.claimed > 0.0) {
            EXPECT_NEAR(seconds(length.claimed), c.claimed, 0.2);
            EXPECT_NEAR(seconds(length.readable), c.holds, c.slack);
            EXPECT_EQ(length.cut(), c.shorter());
        }
    }
}

// The source every reader opens (the import's length, the preview, the export) lasts
// what the data holds, and the first packets of a cut file still read after the check.
TEST_F(ReadableLength, TheSourceOfACutFileLastsWhatItHolds)
{
    ASSERT_FALSE(table_->empty()) << "the media could not be made";
    for (const fmtest::ShortMedia& c : *table_) {
        if (!c.readable || c.claimed <= 0.0) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const auto source = LMMediaSource::mediaWithPath(c.path);
        ASSERT_TRUE(source->open());
        const auto medias = source->createMedias();
        ASSERT_FALSE(medias.empty());
        fftime longest = 0;
        for (const auto& media : medias) {
            if (c.movie ? media->hasVideo() : media->hasAudio()) {
                longest = std::max(longest, media->duration());
            }
        }
        EXPECT_NEAR(seconds(longest), c.holds, c.slack);
        // Read from its start as a player reads it: the check left nothing in the way.
        const auto media = medias.back();
        media->open();
        media->seek(0);
        std::vector<float> block(2 * 4096, 0.0f);
        if (!c.movie) {
            EXPECT_TRUE(media->readSample(block, 4096));
            EXPECT_TRUE(std::any_of(block.begin(), block.end(), [](float v) { return v != 0.0f; }));
        }
    }
}

// An MP3's cover is no video: the check finds none, and the file's sound is its stream.
TEST_F(ReadableLength, ACoverPictureIsNoVideo)
{
    const auto cover = std::find_if(table_->cbegin(), table_->cend(), [](const fmtest::ShortMedia& c) {
        return QString::fromLatin1(c.name) == "MP3 with a cover picture";
    });
    ASSERT_NE(cover, table_->cend());
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_open_input(&raw, cover->path.toUtf8().constData(), nullptr, nullptr), 0);
    const ff::FormatInput input(raw);
    avformat_find_stream_info(input.get(), nullptr);
    ASSERT_EQ(input->nb_streams, 2u);
    EXPECT_EQ(lm_best_stream(input.get(), AVMEDIA_TYPE_VIDEO), -1);
    EXPECT_EQ(input->streams[lm_best_stream(input.get(), AVMEDIA_TYPE_AUDIO)]->codecpar->codec_type,
        AVMEDIA_TYPE_AUDIO);
}

} // namespace
