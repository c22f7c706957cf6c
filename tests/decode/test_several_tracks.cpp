// Files with more than one track of a kind. Two video streams (a dual-lens camera, a screen
// recording with a camera track, a cover picture too): the clip decodes one, the best, and
// reads to its last picture and past it. Two sound tracks: tracks that are alternatives
// (other languages, a commentary, a description) are not heard over each other, the clip
// plays its main track; tracks of one language or none are mixed.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "QuorvinMedia/demux/LMTrackChoice.h"
#include "decode/decode_fixtures.h"
#include "support/track_media.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace nb = fmtest::numbered;
namespace tr = fmtest::tracks;

constexpr fftime kSecond = 1000000;
constexpr int kPictures = 60; // 2 s at 30 a second

int numberOf(const ff::SharedFrame& frame)
{
    return frame && frame->data[0]
        ? nb::frameNumber(frame->data[0], frame->linesize[0], frame->width, frame->height)
        : -1;
}

struct TwoPictures {
    const char* name;
    const char* container;
    bool cover;
};

void PrintTo(const TwoPictures& c, std::ostream* os)
{
    *os << c.name;
}

class SeveralPictures : public ::testing::TestWithParam<TwoPictures> { };

// The clip shows its first video stream (the larger, marked default), alone, every picture
// at its time, and its last picture at and past its end: reading to the end of the file
// does not wait for the pictures of the stream it does not show.
TEST_P(SeveralPictures, TheClipShowsOneStreamToItsLastPictureAndPast)
{
    const QString path = tr::twoPictures(QString::fromLatin1(GetParam().container), GetParam().cover);
    ASSERT_FALSE(path.isEmpty());
    decodetest::OpenedFile o = decodetest::openFile(path);
    ASSERT_TRUE(o.video) << o.source->lastError().toStdString();
    ASSERT_EQ(o.video->videos().size(), 1u);
    EXPECT_EQ(o.video->videoStream()->stream()->index, 0);
    EXPECT_EQ(o.video->videoFormat().width, 320);
    EXPECT_NEAR(double(o.video->duration()) / kSecond, tr::kSeconds, 0.05);

    o.video->seek(0);
    std::string wrong;
    for (int k = 0; k < kPictures; ++k) {
        const fftime t = av_rescale(k, kSecond, 30);
        if (const int got = numberOf(o.video->videoFrameAtTime(t)); got != k) {
            wrong += QStringLiteral(" %1: %2").arg(k).arg(got).toStdString();
        }
    }
    EXPECT_TRUE(wrong.empty()) << "pictures not the ones at their times:" << wrong;
    // Past the end, stepped on and from a seek: the last picture.
    for (const fftime t : {2 * kSecond, 2 * kSecond + kSecond / 2}) {
        EXPECT_EQ(numberOf(o.video->videoFrameAtTime(t)), kPictures - 1) << t;
    }
    o.video->seek(3 * kSecond);
    EXPECT_EQ(numberOf(o.video->videoFrameAtTime(3 * kSecond)), kPictures - 1);
}

INSTANTIATE_TEST_SUITE_P(Files, SeveralPictures,
    ::testing::Values(TwoPictures {"mkv", "mkv", false}, TwoPictures {"mp4", "mp4", false},
        TwoPictures {"mp4_with_cover", "mp4", true}),
    [](const ::testing::TestParamInfo<TwoPictures>& info) { return std::string(info.param.name); });

// A media reading both video streams (as a caller naming its streams may make it) still
// ends at the end of the file: the other stream's pictures, which nobody takes, are no
// reason to read on.
TEST(SeveralPictures, AMediaReadingBothEndsAtTheEndOfTheFile)
{
    const QString path = tr::twoPictures(QStringLiteral("mp4"));
    ASSERT_FALSE(path.isEmpty());
    auto media = std::make_shared<LMFFMedia>(LMMediaSource::mediaWithPath(path));
    media->setSelectStreams(std::set<int> {0, 1});
    ASSERT_TRUE(media->open());
    ASSERT_EQ(media->videos().size(), 2u);
    media->seek(0);
    for (int k = 0; k < kPictures; ++k) {
        media->videoFrameAtTime(av_rescale(k, kSecond, 30));
    }
    EXPECT_EQ(numberOf(media->videoFrameAtTime(3 * kSecond)), kPictures - 1);
}

// --- Sound tracks

// QLocale's default (the person's language) for one test.
class PersonLanguage {
public:
    explicit PersonLanguage(QLocale::Language language) { QLocale::setDefault(QLocale(language)); }
    ~PersonLanguage() { QLocale::setDefault(before_); }
    PersonLanguage(const PersonLanguage&) = delete;
    PersonLanguage& operator=(const PersonLanguage&) = delete;

private:
    QLocale before_;
};

struct Stream {
    const char* language;
    int disposition;
};

struct ChoiceCase {
    const char* name;
    std::vector<Stream> streams;
    QLocale::Language person;
    std::set<int> played;
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundTrackChoice : public ::testing::TestWithParam<ChoiceCase> { };

TEST_P(SoundTrackChoice, PlaysTheMainTrackOfAlternativesAndMixesTheRest)
{
    const ChoiceCase& c = GetParam();
    const ff::FormatInput context(avformat_alloc_context());
    ASSERT_TRUE(context);
    // Stream 0 is a picture; the sound tracks follow.
    ASSERT_TRUE(avformat_new_stream(context.get(), nullptr));
    context->streams[0]->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    std::set<int> audios;
    for (const Stream& s : c.streams) {
        AVStream* st = avformat_new_stream(context.get(), nullptr);
        ASSERT_TRUE(st);
        st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        st->disposition = s.disposition;
        if (*s.language) {
            av_dict_set(&st->metadata, "language", s.language, 0);
        }
        audios.insert(st->index);
    }
    EXPECT_EQ(lm_played_sound_tracks(context.get(), audios, c.person), c.played);
}

constexpr int kDefault = AV_DISPOSITION_DEFAULT;

INSTANTIATE_TEST_SUITE_P(Cases, SoundTrackChoice,
    ::testing::Values(ChoiceCase {"one_track", {{"deu", 0}}, QLocale::English, {1}},
        ChoiceCase {"none_said", {{"", 0}, {"", 0}}, QLocale::English, {1, 2}},
        ChoiceCase {"one_language", {{"eng", 0}, {"eng", 0}}, QLocale::German, {1, 2}},
        ChoiceCase {"one_language_two_codes", {{"ger", 0}, {"deu", 0}}, QLocale::English, {1, 2}},
        ChoiceCase {"one_said_one_undetermined", {{"fra", 0}, {"und", 0}}, QLocale::English, {1, 2}},
        ChoiceCase {"default_marked", {{"deu", 0}, {"eng", kDefault}}, QLocale::German, {2}},
        ChoiceCase {"persons_language", {{"deu", 0}, {"eng", 0}}, QLocale::English, {2}},
        ChoiceCase {"persons_language_other_code", {{"eng", 0}, {"ger", 0}}, QLocale::German, {2}},
        ChoiceCase {"neither_the_first", {{"deu", 0}, {"eng", 0}}, QLocale::French, {1}},
        ChoiceCase {
            "commentary", {{"eng", AV_DISPOSITION_COMMENT | kDefault}, {"eng", 0}}, QLocale::English, {2}},
        ChoiceCase {
            "description", {{"eng", 0}, {"eng", AV_DISPOSITION_VISUAL_IMPAIRED}}, QLocale::English, {1}},
        ChoiceCase {"descriptions_only", {{"eng", AV_DISPOSITION_DESCRIPTIONS}, {"", AV_DISPOSITION_COMMENT}},
            QLocale::English, {1}},
        ChoiceCase {"three_languages", {{"fra", 0}, {"ita", 0}, {"deu", 0}}, QLocale::German, {3}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// How loud each tone is in a second of the clip's sound from 0.5 s, as the movie mixes it.
std::vector<double> levelsHeard(LMFFMedia& audio, const std::vector<int>& tones)
{
    const int rate = audio.audioStream()->audioOutputFormat().sample_rate;
    std::vector<float> mix(size_t(rate) * 2, 0.0f);
    audio.seek(kSecond / 2);
    audio.readSample(mix, rate);
    std::vector<double> levels;
    for (const int hz : tones) {
        levels.push_back(tr::toneLevel(mix, 2, rate, hz));
    }
    return levels;
}

struct FileCase {
    const char* name;
    const char* container;
    std::vector<tr::Sound> sounds;
    QLocale::Language person;
    std::vector<bool> heard;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundTracksHeard : public ::testing::TestWithParam<FileCase> { };

// Through the engine, as every clip is read (its preview, its movie, its DVD): the tracks
// opened are the ones played, and only their tones are heard.
TEST_P(SoundTracksHeard, OnlyThePlayedTracksAreHeard)
{
    const FileCase& c = GetParam();
    const QString path
        = tr::withSounds(QString::fromLatin1(c.name), QString::fromLatin1(c.container), c.sounds);
    ASSERT_FALSE(path.isEmpty());
    const PersonLanguage person(c.person);
    decodetest::OpenedFile o = decodetest::openFile(path);
    ASSERT_TRUE(o.video && o.audio) << o.source->lastError().toStdString();
    std::vector<int> tones;
    size_t played = 0;
    for (size_t i = 0; i < c.sounds.size(); ++i) {
        tones.push_back(c.sounds[i].hz);
        played += c.heard[i] ? 1 : 0;
    }
    EXPECT_EQ(o.audio->audios().size(), played);
    const std::vector<double> levels = levelsHeard(*o.audio, tones);
    for (size_t i = 0; i < levels.size(); ++i) {
        if (c.heard[i]) {
            EXPECT_GT(levels[i], 0.08) << "the tone of track " << i + 1;
        } else {
            EXPECT_LT(levels[i], 0.005) << "the tone of track " << i + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SoundTracksHeard,
    ::testing::Values(FileCase {"ts_two_languages_persons_second", "ts",
                          {{440, "deu", "0"}, {660, "eng", "0"}}, QLocale::English, {false, true}},
        FileCase {"ts_two_languages_neither", "ts", {{440, "deu", "0"}, {660, "eng", "0"}}, QLocale::French,
            {true, false}},
        FileCase {"mkv_second_default", "mkv", {{440, "deu", "0"}, {660, "eng", "default"}}, QLocale::German,
            {false, true}},
        FileCase {"ts_description", "ts", {{440, "eng", "0"}, {660, "eng", "visual_impaired"}},
            QLocale::English, {true, false}},
        FileCase {"mkv_commentary_first", "mkv", {{440, "eng", "comment"}, {660, "eng", "0"}},
            QLocale::English, {false, true}},
        FileCase {"ts_one_language_mixed", "ts", {{440, "eng", "0"}, {660, "eng", "0"}}, QLocale::German,
            {true, true}}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

} // namespace
