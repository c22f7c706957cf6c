/*
 * Fills, converts and compares plain format records, and looks up FFmpeg codecs, channel layouts
 * and pixel formats by name, id or code. The lookups that answer with an integer give 0 when
 * nothing matches, or AV_PIX_FMT_NONE for a pixel format. Channel layouts travel as 64-bit masks;
 * an AVChannelLayout lives only inside one function, which releases it before returning. Both
 * codec lookups run the one-time log set-up first, so their callers need not.
 */
#include "QuorvinMedia/core/lm_format.h"

#include "platform/foundation/Log.h"

#include <QDebug>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

namespace {

// Packs four characters with the first in the highest byte: 'B', 'G', 'R', 'A' gives 0x42475241.
// Each goes through uint8_t first, so that a negative char cannot spread its sign bits over the
// other bytes.
constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8)
        | uint32_t(uint8_t(d));
}

} // namespace

void lm_ffmpeg_setup()
{
    static std::once_flag once;
    // The level is process-wide and is chosen at the first call; concurrent callers wait here
    // until it is set. The variable only has to exist, whatever its value, to turn debug on.
    std::call_once(once, [] {
        // 8 = fatal only; 48 = debug, for a developer chasing a decoder problem.
        av_log_set_level(qEnvironmentVariableIsSet("FENMOOR_FFMPEG_DEBUG") ? AV_LOG_DEBUG : AV_LOG_FATAL);
    });
}

LMFFMovieFileOutputFormat lm_get_default_movie_file_ouput_format()
{
    LMFFMovieFileOutputFormat f;
    movieFileOutputFormatToDefaults(&f);
    return f;
}

void movieFileOutputFormatToDefaults(LMFFMovieFileOutputFormat* f)
{
    if (!f) {
        return;
    }
    // Every field is written, so a record that was already in use keeps none of its old values.
    f->width = 0;
    f->height = 0;
    f->video_codec = 0;
    f->video_bitrate = 20000000;
    f->framerate = 0;
    f->frameTime = 1;
    f->aspect = 0.0f;
    f->channel_layout = lm_get_default_channel_layout(2);
    f->sample_rate = 44100;
    f->audio_codec = 0;
    f->audio_bitrate = 192000;
}

QVariantMap lm_movie_file_ouput_format_to_dict(const LMFFMovieFileOutputFormat& f)
{
    // The keys must stay the same as those read in lm_movie_file_ouput_format_from_dict, or a
    // field comes back as 0. The mask is cast because int64_t is not the same type as qlonglong on
    // every platform.
    return {
        {"width", f.width},
        {"height", f.height},
        {"video_codec", f.video_codec},
        {"video_bitrate", f.video_bitrate},
        {"framerate", f.framerate},
        {"frameTime", f.frameTime},
        {"aspect", f.aspect},
        {"channel_layout", static_cast<qlonglong>(f.channel_layout)},
        {"sample_rate", f.sample_rate},
        {"audio_codec", f.audio_codec},
        {"audio_bitrate", f.audio_bitrate},
    };
}

LMFFMovieFileOutputFormat lm_movie_file_ouput_format_from_dict(const QVariantMap& d)
{
    LMFFMovieFileOutputFormat f;
    f.width = d.value("width").toInt();
    f.height = d.value("height").toInt();
    f.video_codec = d.value("video_codec").toInt();
    f.video_bitrate = d.value("video_bitrate").toInt();
    f.framerate = d.value("framerate").toInt();
    f.frameTime = d.value("frameTime").toInt();
    f.aspect = d.value("aspect").toFloat();
    f.channel_layout = d.value("channel_layout").toLongLong();
    f.sample_rate = d.value("sample_rate").toInt();
    f.audio_codec = d.value("audio_codec").toInt();
    f.audio_bitrate = d.value("audio_bitrate").toInt();
    return f;
}

LMFFAudioFormat lm_get_default_audio_format()
{
    return {lm_get_default_sample_fmt(), lm_get_default_channel_layout(2), 44100};
}

bool isFFAudioFormatEqual(const LMFFAudioFormat& a, const LMFFAudioFormat& b)
{
    return a.sample_fmt == b.sample_fmt && a.channel_layout == b.channel_layout
        && a.sample_rate == b.sample_rate;
}

int lm_get_default_sample_fmt()
{
    return AV_SAMPLE_FMT_FLT;
}

int64_t lm_get_default_channel_layout(int channels)
{
    if (channels <= 0) {
        return 0;
    }
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    // The union holds a mask only in native order. A channel count without a default layout comes
    // back in unspecified order and gives 0; 2 channels give front left and front right, mask 3.
    const int64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<int64_t>(layout.u.mask) : 0;
    av_channel_layout_uninit(&layout);
    return mask;
}

int64_t lm_get_channel_layout_by_name(const QString& name)
{
    AVChannelLayout layout;
    if (av_channel_layout_from_string(&layout, name.toUtf8().constData()) < 0) {
        return 0;
    }
    // A name can also parse to an order that a mask cannot express; that gives 0, the same as a
    // name that does not parse.
    const int64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<int64_t>(layout.u.mask) : 0;
    av_channel_layout_uninit(&layout);
    return mask;
}

int lm_get_channel_layout_nb_channels(int64_t mask)
{
    AVChannelLayout layout;
    // FFmpeg rejects mask 0, so a layout the two functions above could not express counts as 0
    // channels.
    if (av_channel_layout_from_mask(&layout, static_cast<uint64_t>(mask)) < 0) {
        return 0;
    }
    const int n = layout.nb_channels;
    av_channel_layout_uninit(&layout);
    return n;
}

int lm_get_pix_fmt_by_pix_code(uint32_t code)
{
    switch (code) {
    case 32:
        return AV_PIX_FMT_ARGB;
    case fourcc('2', 'v', 'u', 'y'):
        return AV_PIX_FMT_UYVY422;
    case fourcc('4', '2', '0', 'v'):
        return AV_PIX_FMT_NV12;
    case fourcc('A', 'B', 'G', 'R'):
        return AV_PIX_FMT_ABGR;
    case fourcc('B', 'G', 'R', 'A'):
        return AV_PIX_FMT_BGRA;
    case fourcc('R', 'G', 'B', 'A'):
        return AV_PIX_FMT_RGBA;
    case fourcc('y', 'u', 'v', 's'):
        return AV_PIX_FMT_YUYV422;
    default:
        return AV_PIX_FMT_NONE;
    }
}

int lm_get_codec_id_by_name(const QString& name)
{
    lm_ffmpeg_setup();
    static const QMap<QString, QString> aliases = {
        {"mpeg1", "mpeg1video"},
        {"mpeg2", "mpeg2video"},
        {"animation", "qtrle"},
        {"ac-3", "ac3"},
        {"wma1", "wmav1"},
        {"wma2", "wmav2"},
        {"ffv", "ffv1"},
    };
    QString key = name.toLower();
    // A name without an alias stays as it is: "MPEG2" becomes "mpeg2" and then "mpeg2video", while
    // "h264" passes through.
    key = aliases.value(key, key);
    const AVCodec* codec = avcodec_find_decoder_by_name(key.toUtf8().constData());
    return codec ? codec->id : 0;
}

QString lm_get_codec_name_by_id(int codecId)
{
    lm_ffmpeg_setup();
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
    return codec ? QString::fromUtf8(codec->name) : QString();
}

void lm_ff_dump_av_dict(const AVDictionary* dict)
{
    const AVDictionaryEntry* e = nullptr;
    // The empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and handing the last entry
    // back in moves on to the next one.
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        qCInfo(fmLog).noquote() << QString::asprintf(":%s:%s:", e->key, e->value);
    }
}
