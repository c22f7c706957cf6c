/*
 * Checks the engine's conversions and lookups against fixed expected values: time units and
 * alignment, the output format and its dictionary form, codec and pixel format numbers, and
 * language codes with their display names. The tests share no state and can run in any order.
 * Larger sets of inputs sit in local tables, and each loop prints the input that failed. Expected
 * codec and pixel format ids come from the FFmpeg headers, so they follow the library in use.
 */
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/core/lm_language.h"
#include "QuorvinMedia/core/lm_time.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

TEST(EngineTime, ConversionsAndRoundToAlign)
{
    EXPECT_EQ(lm_default_time_base(), 1000000);
    EXPECT_DOUBLE_EQ(lm_ff_time_to_double(1500000), 1.5);
    // With an alignment of 16, 23.9 / 16 is about 1.49 and goes down to 16, while 24 / 16 is 1.5
    // and goes up to 32. With 2, 2.9999999 is just under one and a half steps and gives 2. Zero or
    // a negative alignment means plain rounding: 7.4 gives 7 and 2.5 gives 3.
    struct Case {
        int align;
        double value;
        int expected;
    } cases[] = {{0, 7.4, 7}, {16, 23.9, 16}, {16, 24.0, 32}, {-3, 2.5, 3}, {2, 2.9999999, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(lm_round_to_align(c.align, c.value), c.expected) << c.align << " " << c.value;
    }
    const fftime a = lm_wall_absolute_fftime();
    const fftime b = lm_wall_absolute_fftime();
    // Two quick calls may return the same tick, so equal times must pass.
    EXPECT_GE(b, a);
}

TEST(EngineFormats, DefaultsAndDictionaryForm)
{
    const auto def = lm_get_default_movie_file_ouput_format();
    EXPECT_EQ(def.video_bitrate, 20000000);
    EXPECT_EQ(def.frameTime, 1);
    EXPECT_EQ(def.sample_rate, 44100);
    EXPECT_EQ(def.audio_bitrate, 192000);
    EXPECT_EQ(lm_get_channel_layout_nb_channels(def.channel_layout), 2);
    EXPECT_EQ(def.channel_layout, lm_get_channel_layout_by_name("stereo"));

    // A missing key reads 0, not the default.
    const auto empty = lm_movie_file_ouput_format_from_dict({});
    EXPECT_EQ(empty, LMFFMovieFileOutputFormat {});
    EXPECT_EQ(empty.frameTime, 0);
    EXPECT_EQ(empty.video_bitrate, 0);

    LMFFMovieFileOutputFormat f = def;
    f.width = 720;
    f.height = 480;
    f.video_codec = AV_CODEC_ID_MPEG2VIDEO;
    // 30000 and 1001 are the usual whole-number form of about 29.97 frames a second.
    f.framerate = 30000;
    f.frameTime = 1001;
    f.aspect = 16.0f / 9.0f;
    f.audio_codec = AV_CODEC_ID_AC3;
    f.sample_rate = 48000;
    const QVariantMap dict = lm_movie_file_ouput_format_to_dict(f);
    EXPECT_EQ(dict.size(), 11);
    EXPECT_EQ(dict.value("channel_layout").typeId(), QMetaType::LongLong);
    // Kept as a float, so 16/9 comes back with the same bits and the formats compare equal.
    EXPECT_EQ(dict.value("aspect").typeId(), QMetaType::Float);
    EXPECT_EQ(lm_movie_file_ouput_format_from_dict(dict), f);

    const auto audio = lm_get_default_audio_format();
    EXPECT_EQ(audio.sample_fmt, lm_get_default_sample_fmt());
    EXPECT_TRUE(isFFAudioFormatEqual(audio, {audio.sample_fmt, audio.channel_layout, 44100}));
    EXPECT_FALSE(isFFAudioFormatEqual(audio, {audio.sample_fmt, audio.channel_layout, 48000}));
    // Zero means no layout, both for an unknown name and for a count of zero channels.
    EXPECT_EQ(lm_get_channel_layout_by_name("no such layout"), 0);
    EXPECT_EQ(lm_get_default_channel_layout(0), 0);
}

TEST(EngineFormats, CodecAndPixelFormatLookups)
{
    // Labels such as "AC-3" and short names such as "ac3" lead to the same id; an unknown name
    // gives 0.
    struct Case {
        const char* name;
        int id;
    } cases[] = {
        {"MPEG2", AV_CODEC_ID_MPEG2VIDEO},
        {"AC-3", AV_CODEC_ID_AC3},
        {"ac3", AV_CODEC_ID_AC3},
        {"h264", AV_CODEC_ID_H264},
        {"mpeg1", AV_CODEC_ID_MPEG1VIDEO},
        {"Animation", AV_CODEC_ID_QTRLE},
        {"wma2", AV_CODEC_ID_WMAV2},
        {"ffv", AV_CODEC_ID_FFV1},
        {"no-such-codec", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lm_get_codec_id_by_name(c.name), c.id) << c.name;
    }
    EXPECT_EQ(lm_get_codec_name_by_id(AV_CODEC_ID_AC3), "ac3");
    EXPECT_EQ(lm_get_codec_name_by_id(-5), "");

    EXPECT_EQ(lm_get_pix_fmt_by_pix_code(32), AV_PIX_FMT_ARGB);
    EXPECT_EQ(lm_get_pix_fmt_by_pix_code(0x42475241), AV_PIX_FMT_BGRA);
    EXPECT_EQ(lm_get_pix_fmt_by_pix_code(0x34323076), AV_PIX_FMT_NV12);
    EXPECT_EQ(lm_get_pix_fmt_by_pix_code(0x79757673), AV_PIX_FMT_YUYV422);
    EXPECT_EQ(lm_get_pix_fmt_by_pix_code(12345), AV_PIX_FMT_NONE);
}

TEST(EngineLanguages, TableAndDisplayNames)
{
    // Codes of two letters are filled up with a space to three characters, as in "hr " for 18. An
    // index without a code, such as 29 or -1, gives an empty string.
    struct Case {
        int code;
        const char* iso;
    } cases[] = {{0, "eng"}, {18, "hr "}, {29, ""}, {139, ""}, {-1, ""}, {138, "jav"}, {70, "pa "}};
    for (const auto& c : cases) {
        EXPECT_EQ(lm_get_mov_iso639_2_lang_code_by_index(c.code), c.iso) << c.code;
    }
    // The lookup needs the exact display name: this language is listed as Lettish, so Latvian is
    // unknown and falls back to English.
    EXPECT_EQ(lm_get_mov_iso639_2_lang_code("Latvian"), "eng");
    EXPECT_EQ(lm_get_mov_iso639_2_lang_code("Lettish"), "lav");
    EXPECT_EQ(lm_get_mov_iso639_2_lang_code("Azerbaijani"), "aze");

    const auto& map = lm_get_mov_iso639_2_lang_display_map();
    EXPECT_EQ(map.size(), 105);
    EXPECT_EQ(map.value("138"), "JavaneseRom");
    EXPECT_FALSE(map.contains("86"));

    const QStringList displays = lm_get_mov_iso639_2_lang_displays();
    EXPECT_EQ(displays.first(), "English");
    EXPECT_EQ(displays.last(), "JavaneseRom");
    for (const char* hidden :
        {"Sami", "Farsi", "Flemish", "MongolianCyr", "Sinhala", "Kinyarwanda", "Nyanja"}) {
        EXPECT_FALSE(displays.contains(hidden)) << hidden;
    }
    // 98 shown names and the seven hidden ones above add up to the 105 entries of the map.
    EXPECT_EQ(displays.size(), 98);

    EXPECT_EQ(LibMedia::displayStringForLanguage("fra"), "French");
    EXPECT_EQ(LibMedia::displayStringForLanguage("de"), "German");
    // An unknown code falls back to English, as an unknown name does.
    EXPECT_EQ(LibMedia::displayStringForLanguage("zz"), "English");
}
