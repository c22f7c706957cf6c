#pragma once
// The engine's format records, passed by value, and the lookups that go with them:
// defaults, the dictionary form of the output format, codec ids by name, channel
// layouts and the platform pixel-format codes. Pure functions, any thread.

#include <QString>
#include <QVariantMap>
#include <cstdint>

struct AVDictionary;

struct LMFFMovieFileOutputFormat {
    int32_t width = 0;
    int32_t height = 0;
    int32_t video_codec = 0;
    int32_t video_bitrate = 0;
    int32_t framerate = 0;
    int32_t frameTime = 0;
    float aspect = 0.0f;
    int64_t channel_layout = 0;
    int32_t sample_rate = 0;
    int32_t audio_codec = 0;
    int32_t audio_bitrate = 0;

    bool operator==(const LMFFMovieFileOutputFormat&) const = default;
};

struct LMFFAudioFormat {
    int32_t sample_fmt = 0;
    int64_t channel_layout = 0;
    int32_t sample_rate = 0;
};

struct LMFFVideoFormat {
    int32_t pix_fmt = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Video 20 Mbit/s, frameTime 1, stereo, 44100 Hz, audio 192 kbit/s; everything else 0.
LMFFMovieFileOutputFormat lm_get_default_movie_file_ouput_format();
void movieFileOutputFormatToDefaults(LMFFMovieFileOutputFormat* format);
QVariantMap lm_movie_file_ouput_format_to_dict(const LMFFMovieFileOutputFormat& format);
// A missing key gives 0 for its field, not the default.
LMFFMovieFileOutputFormat lm_movie_file_ouput_format_from_dict(const QVariantMap& dict);

// Interleaved float, stereo, 44100 Hz.
LMFFAudioFormat lm_get_default_audio_format();
bool isFFAudioFormatEqual(const LMFFAudioFormat& a, const LMFFAudioFormat& b);
int lm_get_default_sample_fmt();

int64_t lm_get_default_channel_layout(int channels);
int64_t lm_get_channel_layout_by_name(const QString& name);
int lm_get_channel_layout_nb_channels(int64_t layout);

// A platform pixel-format code (32, '2vuy', '420v', 'ABGR', 'BGRA', 'RGBA', 'yuvs') to
// an FFmpeg pixel format; AV_PIX_FMT_NONE (-1) for any other code.
int lm_get_pix_fmt_by_pix_code(uint32_t code);

// Codec id of the decoder of that name (aliases "mpeg2" → "mpeg2video", "ac-3" → "ac3"
// and so on, case-insensitive); 0 when there is none.
int lm_get_codec_id_by_name(const QString& name);
// Name of the decoder for that id; "" when there is none.
QString lm_get_codec_name_by_id(int codecId);

// Logs every entry as ":%s:%s:".
void lm_ff_dump_av_dict(const AVDictionary* dict);

// The engine's one-time FFmpeg set-up (log level fatal, or debug when
// FENMOOR_FFMPEG_DEBUG is set). Safe to call from any thread, any number of times.
void lm_ffmpeg_setup();
